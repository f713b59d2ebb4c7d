// The lowest layer of every browser view controller: what every presentation of a folder shares
// and what does not depend on the data source. It holds the owning container weakly, the icon and
// text sizes, the dark-background flag and the selection in the order the user made it, follows
// the window its view sits in, and offers a long list of hooks with neutral answers that the
// presentations override.
//
// The ordered selection: views report their selection in view order (getSelectedNodesFromView:
// upTo:); the controller keeps up to 100 selected items in the order the user added them, and
// answers the selection in that order. A selection of more than 100 items, or of none, is
// answered in view order.
//
// Tear-down (aboutToTearDown) runs once: the container is let go, editing stops, the toolbar
// picker loses its delegate, the preview panel is resigned, the modifier-key monitor removed, and
// the observers stop in a fixed order. From then on weak references to the controller yield
// nothing, so late notifications and delayed calls do nothing.
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Browser/TBrowserViewDelegate.h"
#include "Browser/TTypeSelect.h"
#include "Commands/RV_TContextMenu.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeTypes.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TDropOperation.h"
#include "Operations/TNodeTask.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOPopover.h"
#include "Platform/Toolkit/QOSharingServicePicker.h"
#include "Platform/Toolkit/QOTouchStrip.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TFloatingInputWindow.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/TriStateBool.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

class QOArray;
class QODraggingInfo;
class QODraggingItem;
class QOImage;
class QOMenuItem;
class QONotification;
class QOScrollView;
class QOView;
class QOWindow;
class RV_TRenameOperation;
class TRENodePropertyList;

// The width-to-height ratio of the dragging item's icon component (0 without one, or when its
// height is 0).
double ImageAspectRatioFromDraggingItem(QODraggingItem* item);
// Fits the icon component of square frame (in an array of dragging image components) to the
// ratio: narrower or lower, centred in the old frame, its image drawn centred in the new frame.
// Nothing for a ratio of 0 or 1, or without an icon component.
void AdjustComponentsForAspectRatio(QOArray* components, double ratio);

// Sets how the dragged images gather, for a drag this process runs (other programs' drags keep
// their own).
void SetDraggingFormationOfDrag(QODraggingInfo* info, QODraggingFormation formation);

// The limit of an unlimited request of the operations whose names end in upTo.
inline constexpr uint64_t kUnlimitedNodeCount = std::numeric_limits<uint64_t>::max();

class RV_TBaseBrowserViewController : public RV_TViewController,
                                      public TBrowserViewDelegate,
                                      public TDropOperationDelegateProtocol,
                                      public TNodeTaskDelegateProtocol,
                                      public TOVPreviewWindowControllerProtocol,
                                      public TTypeSelectDelegate,
                                      public TMarkTornDown,
                                      public TFloatingInputWindowDelegateProtocol,
                                      public TContextMenuDelegate,
                                      public QODraggingSource,
                                      public QOSharingServiceDelegate,
                                      public QOSharingServicePickerDelegate,
                                      public QOTouchStripDelegate {
    QO_CLASS(RV_TBaseBrowserViewController, RV_TViewController)
public:
    // The most items the ordered selection follows; a larger selection is answered in view order.
    static constexpr size_t kMaxOrderedSelectionCount = 100;
    // The delay before the modifier-key monitor is installed, in seconds.
    static constexpr double kModifierFlagsMonitorDelay = 0.5;

    // -- Views and container.
    // The controller's view.
    QOView* browserView() override;
    // The browser view's enclosing scroll view.
    QOScrollView* scrollView();
    // The owning container, held weakly: null once it is gone or torn down.
    RV_TBrowserContainerController* containerController() const;
    virtual void setContainerController(RV_TBrowserContainerController* container);
    // Whether the container is a browse-by-size container (tested by class name).
    bool isBrowseBySize() override;
    bool isLTRLocalization();
    // The platform's line separator style.
    int titleBarSeparatorStyle() const { return 2; }

    // -- Hooks. Subclasses override them; these are the neutral answers.
    TRENode target() override;
    // target.
    TRENode focusNode() override;
    virtual TRENodeVector resolvedTargetPath();
    virtual TString searchString();
    virtual uint64_t itemCount();
    bool isDesktopBrowser() override;
    virtual bool isChronarBrowser();
    bool isBackupBrowser() override;
    // YES.
    bool inBrowseMode() override;
    virtual bool includeBadgeInIconImage();
    bool useSpecialInFlightAnimation() override;
    virtual bool groupingByTag();
    // Whether one item can be listed more than once (as replicas): while grouping by tags.
    virtual bool canHaveRedundantReplicaNodes() { return groupingByTag(); }
    virtual TRENode nodeAtPoint_includeTarget(QOPoint point, bool includeTarget);
    virtual TRENode nextNodeInViewAfter(const TRENodeVector& nodes);
    virtual QORect frameForNode(const TRENode& node);
    virtual QOView* popoverAnchorViewForNode(const TRENode& node);
    virtual TRENodeVector pendingNodesToSelectUpTo(uint64_t limit);
    // The view's selection in view order: at most `limit` nodes in `outNodes`, and the full count.
    // The base empties the vector and answers 0.
    virtual uint64_t getSelectedNodesFromView_upTo(TRENodeVector& outNodes, uint64_t limit);
    virtual bool startEditingNodeNowOrLater_renameOp(const TRENode& node, RV_TRenameOperation* renameOp);
    virtual bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp);
    virtual bool waitingForThumbnailForNode(const TRENode& node);
    bool ignoreModifierKeysForDraggingSession(QODraggingSession* session) override;
    // Begins a drag of the nodes from the mouse-down through the process's drag source, from the
    // browser view or from `view`; the items' frames and images come from the flocking hooks,
    // which hold the controller (and the view) weakly. Answers the session, or null.
    QODraggingSession* beginDraggingNodes_mouseDownEvent(const TRENodeVector& nodes, QOEvent* event);
    virtual QODraggingSession* beginDraggingNodes_mouseDownEvent_dragSourceView(const TRENodeVector& nodes,
                                                                                QOEvent* event, QOView* view);
    // The end of a drag this view began: the drag source's end.
    void draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint point,
                                                QODragOperation operation) override;
    // The drag source's operations for the context (0 outside the application, 1 inside).
    QODragOperation draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession* session,
                                                                          QODraggingContext context) override;
    QOView* optivSharedPreviewView() override;
    virtual QOView* anchoringViewForSharingService_showRelativeToRect_preferredEdge(QOSharingService* service,
                                                                                    QORect* rect,
                                                                                    QORectEdge* edge);
    virtual void reloadIconsInView();
    virtual void browserViewDidMoveToWindow();
    virtual void windowDidBecomeKey(QONotification* note);
    virtual void windowDidResignKey(QONotification* note);
    virtual void updateSTFEditorLocation();
    virtual void attemptToSelectPendingNodes();
    virtual void openSelectionWithModifiers_allowTabs(QOEventModifierFlags modifiers, bool allowTabs);
    virtual void openSelectedNodes_modifiers_allowTabs(const TRENodeVector& nodes,
                                                       QOEventModifierFlags modifiers, bool allowTabs);
    virtual void delayNodeEventHandling(double seconds);
    virtual void cancelDelayedNodeEventHandling();
    virtual void addSpatialDataForLocationInView_toPropertyList(QOPoint location,
                                                                TRENodePropertyList& propertyList);
    virtual void
    addOffsetSpatialDataFromNodes_toPropertyList(const TRENodeVector& nodes,
                                                 std::vector<TRENodePropertyList>& propertyLists);
    virtual void prepareSnapToGridForNode(const TRENode& node);
    virtual void stopEditing(bool commit);
    virtual void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend);
    virtual void selectNodesNowOrLater(const TRENodeVector& nodes);
    virtual void selectAllNodes();
    virtual void deselectAllNodes();
    virtual void revealNodes_select(const TRENodeVector& nodes, bool select);
    void openOptivNode(const TRENode& node) override;

    // -- Node events.
    // flushNodeEventsWithCompletion with an empty function.
    void flushNodeEvents();
    // The base runs the function at once (when there is one).
    virtual void flushNodeEventsWithCompletion(rstd::unique_function<void()> completion);

    // -- Opening.
    TRENode parentNodeToOpen(const TRENode& node);
    // openSelectionWithModifiers:allowTabs: with the current modifier keys, tabs allowed.
    void openSelection();
    // The view's accessibility URL becomes the node's URL.
    void setAccessibilityForNode_inView(const TRENode& node, QOView* view);
    // The target is a search (kind flag 0x10000).
    bool targetIsSearch();
    // The focus node is a search or its result (kind flags 0x10000 or 0x40000).
    bool focusedOnSearchResults();

    // -- Sizes and appearance.
    double iconSize() const { return _iconSize; }
    // Rounded down to a whole number, then kept in 16 to 512.
    virtual void setIconSize(double size);
    double textSize() const { return _textSize; }
    // Rounded down to a whole number, then kept in 10 to 16.
    virtual void setTextSize(double size);
    // The backing scale of the view's window; without a window the primary screen's.
    double scaleFactor();
    bool isDarkBackground() const { return _darkBackground; }
    void checkDarkBackground();
    virtual void browserViewBackingPropertiesChanged();
    virtual void browserViewEffectiveAppearanceChanged();

    // -- The window the view sits in.
    // Moves the four window observers to the new window (none for null).
    virtual void browserViewWillMoveToWindow(QOWindow* window);
    virtual void windowDidBecomeMain(QONotification* note);
    virtual void windowDidResignMain(QONotification* note);

    // -- Selection (see the header comment).
    // Subclasses call it whenever the view's selection changes.
    virtual void selectionChanged();
    void updateOrderedSelection();
    // A view may answer its own count without listing the nodes.
    virtual uint64_t selectedNodesCount();
    uint64_t getSelectedNodes(TRENodeVector& outNodes);
    // At most `limit` nodes in `outNodes`; answers the full count, which may be larger.
    uint64_t getSelectedNodes_upTo(TRENodeVector& outNodes, uint64_t limit);
    virtual uint64_t selectedNodesCountInFocus();
    uint64_t getSelectedNodesInFocus(TRENodeVector& outNodes);
    virtual uint64_t getSelectedNodesInFocus_upTo(TRENodeVector& outNodes, uint64_t limit);
    // The selection; with includeTarget, the target alone when nothing is selected.
    uint64_t getTargetSelection_includeTarget(TRENodeVector& outNodes, bool includeTarget);
    // The target selection for the preview, the ordered selection's last item first.
    uint64_t getSelectedNodesForOptiv_includeTarget(TRENodeVector& outNodes, bool includeTarget);
    uint64_t getSelectedNodesForOptiv_includeTarget_upTo(TRENodeVector& outNodes, bool includeTarget,
                                                         uint64_t limit);
    virtual uint64_t getTargetSelection_includeTarget_upTo(TRENodeVector& outNodes, bool includeTarget,
                                                           uint64_t limit);
    void selectNodesForTask_startEditing(const TRENodeVector& nodes, bool startEditing) override;
    // With a context menu open, selects exactly the nodes the command acts on from it.
    void selectContextMenuTargetNodesForCommand(QOSel command);
    // The selection in the order the user made it (empty when answered in view order).
    const TRENodeVector& orderedSelection() const { return _orderedSelection; }

    // -- Rename.
    virtual void titleOfNode_didChangeTo_renameOp(const TRENode& node, const TString& name,
                                                  RV_TRenameOperation* renameOp);

    // -- Geometry: in the browser view's coordinates, those named global in screen coordinates.
    QORect globalFrameForNode(const TRENode& node);
    // frameForNode.
    virtual QORect iconFrameForNode(const TRENode& node);
    QORect globalIconFrameForNode(const TRENode& node);
    // The icon frame when at least half of it is visible, else the zero rectangle (also without a
    // window or an icon frame).
    QORect zoomRectForNode(const TRENode& node);
    QORect globalZoomRectForNode(const TRENode& node) override;
    // Moves a set icon position by half the icon size, rounded up; an unset one is left.
    void offsetSpatialData(IconSpatialData* spatialData) override;

    // -- Context menus.
    QOObject* contextMenuItemTarget() override;
    QOArray* appCustomMenuItemsForNodes(const TRENodeVector& nodes) override;

    // -- Type-select.
    // NO for a space without search text; otherwise YES.
    virtual bool shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event, QOString* searchString);
    TRENodeVector typeSelectCandidateNodes() override;
    uint64_t typeSelectGetSelectedNodes(TRENodeVector& outNodes) override;
    void typeSelectNode(const TRENode& node) override;
    bool handleUnicodeTextInput_atTime(QOString* text, double timestamp) override;

    // Empties the shared type-select buffer (this controller becomes its delegate).
    virtual void clearTypeSelectBuffer();
    // -- Drag and drop.
    // The modifier-key monitor: on every change of the modifier keys, dropping files in is
    // allowed exactly while Command or Option is held (during a drag the toolkit's flags follow
    // the desktop's drag keys: Shift gives Command, Control gives Option). While installed, the
    // monitor holds one reference to the controller. Nothing when one is installed.
    virtual void configureModifierFlagsEventMonitor();
    // Removes the monitor and lets its reference to the controller go; nothing without one.
    virtual void tearDownModifierFlagsMonitor();
    // The browser view's drag types anew: draggedTypesForDropTargetView of the view.
    virtual void configureDraggedTypes();
    // The types a browser view takes while dropping files in is allowed (content, promised
    // files, file names, nodes, item URLs, URLs, in that order); else none.
    virtual QOArray* draggedTypesForDropTargetView(QOView* view);
    // The operation for items moved within the folder they are in, from the modifier keys held
    // (Shift, Control, Option, Command): Option alone copies, Command alone moves, any other set
    // with Option or Command links; otherwise none.
    QODragOperation dragOperationWhenMovingInsideTargetAndCheckingModifiers();
    // A drag over the view: the process's drop begins (its answer), or ends.
    virtual QODragOperation draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual void draggingExited_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual void draggingEnded_dropTargetView(QODraggingInfo* info, QOView* view);
    // Dragged items that stand for no node take the view's item size around the drop location;
    // YES (the drop itself is the presentation's and the drop front end's).
    virtual bool performDragOperation_dropTargetView(QODraggingInfo* info, QOView* view);
    // The drop target: the shown folder for the browser view itself; for another view the node
    // under the drag when the current drop accepts it, else the shown folder.
    void getDropTargetNode_fromDraggingInfo_inDropTargetView(TRENode& outNode, QODraggingInfo* info,
                                                             QOView* view) override;
    // Flocking: items dragged over a view take the size of its items. The frame of a node's icon
    // in `view` (the frame size when the node has none), and that size: the icon size squared.
    QORect dragFlockingFrameForNode_dropTargetView(const TRENode& node, QOView* view);
    QOSize dragFlockingFrameSizeForDropTargetView(QOView* view);
    // The images of a node dragged over `view` (an array of dragging image components): none
    // here; the presentations draw their items.
    virtual QOArray* dragFlockingImageComponentsForNode_dropTargetView(const TRENode& node, QOView* view);
    // The node a dragging item stands for (the nil node for other items).
    TRENode nodeForDraggingItem(QODraggingItem* item);
    // A frame of the flocking size for an item dragged over `view`, placed so that the pointer
    // (`mouseLocation`, in the view) stays over the same relative point of the item (its centre
    // when the item's frame has no width or height).
    QORect dragFlockingFrameForDraggingItem_dropTargetView_mouseLocationInView(QODraggingItem* item, QOView* view,
                                                                               QOPoint mouseLocation);
    // A drag from elsewhere over `view`: its items take the view's item size and images (the
    // nodes in the set only, when one is given); promised files pile up; sidebar items, and this
    // view's own drags, are left as they are.
    virtual void updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual void
    updateDraggingItemsForDrag_dropTargetView_nodesToUpdate(QODraggingInfo* info, QOView* view,
                                                            const std::unordered_set<TRENode>* nodes);
    virtual void becomeActiveOVWindowController();
    virtual void resignActiveOVWindowController();
    virtual bool isActiveOVWindowController();
    virtual void updatePreviewPanel();
    // nil, with the rectangle's size made zero and its origin kept.
    QOImage* zoomImageForNode_contentRect(const TRENode& node, QORect* contentRect) override;
    // What a command acts on (see RV_TBaseBrowserViewControllerCommands.cpp): at most `limit`
    // nodes in `outNodes`, and the full count.
    TRENodeVector commandTarget(QOSel command) override;
    uint64_t getCommandTarget_outNodes_upTo(QOSel command, TRENodeVector& outNodes, uint64_t limit) override;

    // -- Properties.
    RV_TNodeViewSettings* viewSettings() override;
    virtual void setViewSettings(RV_TNodeViewSettings* settings);
    bool showIconPreview() const { return _showIconPreview; }
    virtual void setShowIconPreview(bool show) { _showIconPreview = show; }
    bool isEditingTags() const { return _isEditingTags; }
    bool allowsDraggingFilesIn() const { return _allowsDraggingFilesIn; }
    // A change registers the browser view's drag types anew.
    virtual void setAllowsDraggingFilesIn(bool allows);
    QOEvent* mouseDownEventForDrag() const { return _mouseDownEventForDrag.get(); }
    void setMouseDownEventForDrag(QOEvent* event);
    // The node pressed at the last mouse-down, held (its own reference) for the double-click
    // interval, so that the second click finds it though the view made its node object for that
    // press alone; the nil node after the interval, and at once for a null object. The hold ends
    // in the run loop's default and modal-panel modes, never inside a click's tracking loop.
    TRENode nodeToDoubleClick() const;
    void setNodeToDoubleClick(RVNode* nodeObject);
    // "_dropNodeToDoubleClick:": the end of the double-click interval.
    void _dropNodeToDoubleClick(QOObject* sender);
    QOView* anchoringViewForSharingService() override;
    void setAnchoringViewForSharingService(QOView* view) override;

    // -- Life cycle.
    void configureView() override;
    void aboutToTearDown() override;
    bool isTornDown() const override { return _isTornDown; }
    // Announces "tornDown": the views that hold the controller weakly read it again.
    void setTornDown(bool tornDown) override;

    // -- begin: keys
    // Type-select (see Browser/TTypeSelect.h). The process-wide controller after SetDelegate.
    static TTypeSelectController* typeSelectControllerWithDelegate(TTypeSelectDelegate* delegate);
    // The shared controller, with this controller as its delegate, takes the text.
    bool typeSelectEvent_atTime(const TString& text, double time);
    bool isTypeSelectInProgressWithTime(double time);
    // The first look at every key-down; subclasses call it first and pass unhandled keys on to
    // their view. YES when handled.
    virtual bool handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey);
    // Opens the preview panel (nothing while no preview panel exists).
    virtual void togglePreviewPanelWithFullScreen(bool fullScreen);

    // Command targets and validation. Commands are selectors named "cmd" plus a verb; a command
    // performed through performSelector_withObject first applies the node changes held back for
    // smooth display.
    bool validateMenuItem(QOMenuItem* item);
    QOArg performSelector_withObject(QOSel sel, QOArg object) override;
    uint64_t getCommandTarget_outNodes(QOSel command, TRENodeVector& outNodes);
    TRENodeVector commandTarget_upTo(QOSel command, uint64_t limit);
    // At most 10 nodes; `isPartial` (may be null) says whether more would have been there.
    TRENodeVector commandValidationTarget_isPartial(QOSel command, bool* isPartial);
    TRENodeVector commandValidationTarget(QOSel command);
    // 1 (on) makes the command act on the shown folder when nothing is selected.
    virtual TriStateBool includeTargetForCommandSelector(QOSel command);

    // The commands of this class and their validations (the validated item is a menu item,
    // toolbar item or key item; its action is the command).
    virtual void selectAll(QOObject* sender);
    virtual bool validateSelectAll(QOObject* item);
    virtual void cmdDeselectAll(QOObject* sender);
    virtual bool validateDeselectAll(QOObject* item);
    virtual void cmdOpen(QOObject* sender);
    virtual bool validateOpen(QOObject* item);
    bool commonValidateOpen(QOObject* item);
    bool handleValidateOpen(const TRENodeVector& nodes);
    virtual void cmdOpenParent(QOObject* sender);
    virtual bool validateOpenParent(QOObject* item);
    bool validateOpenParentCommon(QOObject* item);
    virtual void cmdRename(QOObject* sender);
    virtual bool validateRename(QOObject* item);
    virtual void cmdSortBy(QOObject* sender);
    virtual bool validateSortBy(QOObject* item);
    virtual void cmdArrange(QOObject* sender);
    virtual bool validateArrange(QOObject* item);
    bool validateImportFromDevice();

    // Duplicating: each item of the command target beside itself (the file manager does it).
    // Validation samples at most 10 items, each of which must be one that can be duplicated.
    virtual void cmdDuplicate(QOObject* sender);
    virtual bool validateDuplicate(QOObject* item);
    // Duplicates the file-operation nodes of `nodes`; `exactly` is handed on.
    void handleDuplicateCommand_exactly(const TRENodeVector& nodes, bool exactly);
    // The Trash: moving the command target there (inside a trash, putting it back), from the
    // menu, the toolbar or the keyboard; deleting it at once. Validations sample at most 10
    // items; a menu item is titled "N153" (to the Trash) or "N153.1" (put back inside a trash).
    virtual void cmdMoveToTrash(QOObject* sender);
    virtual bool validateMoveToTrash(QOObject* item);
    virtual void cmdMoveToTrashFromToolbar(QOObject* sender);
    virtual bool validateMoveToTrashFromToolbar(QOObject* item);
    virtual void cmdDeleteImmediately(QOObject* sender);
    virtual bool validateDeleteImmediately(QOObject* item);
    void handleMoveToTrashOrPutBackCommand(const TRENodeVector& nodes);
    // Ends an inline rename, then asks for the nodes to go to the Trash (or to be deleted at once
    // when `immediately`); the item after them is the one selected once they are gone.
    virtual void handleMoveToTrashCommand_immediately(const TRENodeVector& nodes, bool immediately);
    // The other file and tag commands: neutral (the validations answer NO, the commands do
    // nothing).
    virtual bool validateShare(QOObject* item);
    virtual void cmdRemoveTag(QOObject* sender);
    virtual bool validateRemoveTag(QOObject* item);
    void handleCmdEditTags(QOObject* sender);
    bool handleValidateEditTags(QOObject* item);
    void showingTagsPopover(QOObject* popoverController);
    // -- end: keys

    // -- begin: pressure
    // -- end: pressure

protected:
    ~RV_TBaseBrowserViewController() override = default;

    // Observers that follow the browser view's window.
    void stopWindowObservers();

    TQOWeakPtr<RV_TBrowserContainerController> _weakContainerController;
    // The modifier-key monitor and its run-loop source: empty while not installed.
    TQORef<QOObject> _modifierFlagsEventMonitor;
    TQORef<QOObject> _modifierFlagsEventSource;
    TQORef<QOEvent> _mouseDownEventForDrag;
    TRENode _nodeToDoubleClick;
    TRENodeVector _orderedSelection;
    TQORef<QOSharingServicePicker> _toolbarSharingServicePicker;
    TQORef<QOView> _anchoringViewForSharingService;
    TNotificationCenterObserver _browserViewWillMoveToWindowObserver;
    TNotificationCenterObserver _browserViewDidMoveToWindowObserver;
    TKeyValueObserver _browserViewEffectiveAppearanceObserver;
    TNotificationCenterObserver _browserViewBackingPropertiesObserver;
    TNotificationCenterObserver _browserWindowDidBecomeMainObserver;
    TNotificationCenterObserver _browserWindowDidResignMainObserver;
    TNotificationCenterObserver _browserWindowDidBecomeKeyObserver;
    TNotificationCenterObserver _browserWindowDidResignKeyObserver;
    TNotificationCenterObserver _tagsPopoverDidCloseObserver;
    bool _isTornDown = false;
    bool _darkBackground = false;
    bool _showIconPreview = false;
    bool _isEditingTags = false;
    bool _allowsDraggingFilesIn = false;
    TQORef<RV_TNodeViewSettings> _viewSettings;
    double _iconSize = 16;
    double _textSize = 12;
    // -- begin: keys fields
    // -- end: keys fields

    // -- begin: pressure fields
    // -- end: pressure fields
};
