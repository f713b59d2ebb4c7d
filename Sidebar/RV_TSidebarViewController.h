// RV_TSidebarViewController: the view controller of a pane's sidebar column. It shows the
// process-wide sidebar model (TSidebarController) in one window's sidebar outline
// (RV_TSidebarView) and answers the outline only from a local copy of the model's lists, one list
// per zone, so the outline never sees a list change between two of its questions. The model's
// notifications, preference changes and the expansion of zones refresh the copy and the outline
// one zone at a time where they can, keeping the scroll position, every zone's expanded state and
// the selection. Its delegate is the window's container controller, held weakly (a torn-down
// delegate counts as gone).
//
// Outline items: one header per shown zone (a number object holding the zone), and below it the
// node objects (RVNode) of the zone's nodes.
//
// Main thread only.
#pragma once

#include "Cloud/RV_TNimbraProgressObserver.h"
#include "Nodes/ISpawnOriginDelegateProtocol.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "ItemInfo/WellKnownSidebarIcon.h"
#include "Platform/Preview/OVSeamlessCloserDelegate.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/TSidebarController.h"
#include "Sidebar/TSidebarViewControllerDelegate.h"

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

class QONotification;
class QONumber;
class QOURL;

// The identifier of the sidebar's template and of the builder that makes it: a scroll view whose
// document view is the sidebar outline with its one column.
inline constexpr const char* kSidebarViewNibName = "SidebarView";
// Registers the "SidebarView" builder (once; later calls do nothing).
void RegisterSidebarViewNib();

class RV_TSidebarViewController : public RV_TViewController,
                                  public QOOutlineViewDataSource,
                                  public QOOutlineViewDelegate,
                                  public TSidebarViewDelegate,
                                  public ISpawnOriginDelegateProtocol,
                                  public OVSeamlessCloserDelegate,
                                  public TMarkTornDown {
    QO_CLASS(RV_TSidebarViewController, RV_TViewController)
public:
    using TLocalCopy = std::map<TSidebarZone, TRENodeVector>;

    // The sidebar's width, in points, before the user sets one.
    static double defaultSidebarWidth() { return 200; }

    // -- Creation and lifetime.
    // The controller of a window's sidebar: the delegate weakly, the layout manager strongly; the
    // view at the frame, the outline configured, the observations started. Nothing is loaded until
    // initialSidebarPopulation.
    RV_TSidebarViewController* init_frame_containerLayoutManager(QOObject* delegate, QORect frame,
                                                                 RV_TContainerLayoutManager* layoutManager);
    // Called once by the creator after set-up: the first load from the model.
    void initialSidebarPopulation();
    void aboutToTearDown() override;
    void configureView() override;
    RV_TSidebarView* sidebar() const { return _sidebarView.get(); }
    // The outline the "SidebarView" builder made for this controller.
    void _setSidebarView(RV_TSidebarView* view) { _sidebarView = view; }
    bool isSidebarCachingBrowser() const { return false; }

    // -- Accessors.
    // The delegate (an object adopting TSidebarViewControllerDelegate), or null when it is gone,
    // torn down or adopts no such protocol.
    TSidebarViewControllerDelegate* delegate() const;
    void setDelegate(QOObject* delegate) { _delegate = delegate; }
    RV_TContainerLayoutManager* containerLayoutManager() const { return _containerLayoutManager.get(); }
    void setContainerLayoutManager(RV_TContainerLayoutManager* manager);
    bool restoringExpandedState() const { return _restoringExpandedState; }
    void setRestoringExpandedState(bool flag) { _restoringExpandedState = flag; }
    bool isTornDown() const override { return _isTornDown; }
    void setTornDown(bool tornDown) override { _isTornDown = tornDown; }
    // Called after every added, removed or reordered notification has been handled.
    void setSidebarUpdateCallback(std::function<void()> callback) {
        _sidebarUpdateCallback = std::move(callback);
    }
    const std::vector<TSidebarZone>& localZones() const { return _localDataSourceCopyZones; }
    const TLocalCopy& localDataSourceCopy() const { return _localDataSourceCopy; }
    unsigned long mediaBrowserShownTypes() const { return _mediaBrowserShownTypes; }
    // A new mask reloads the media browser zone; the same mask does nothing.
    void setMediaBrowserShownTypes(unsigned long mask);
    bool hidesSharedItems() const;
    void setHidesSharedItems(bool hides);
    bool validateMenuItem(QOMenuItem* item);
    bool repopulationSuspended() const { return _suspendRepopulation; }
    bool suspendedRepopulationPending() const { return _suspendedRepopulationPending; }
    bool isRepopulating() const { return _repopulating; }

    // -- Outline data source.
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView* outline, QOObject* item) override;
    QOObject* outlineView_child_ofItem(QOOutlineView* outline, QOInteger index, QOObject* item) override;
    bool outlineView_isItemExpandable(QOOutlineView* outline, QOObject* item) override;
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView* outline, QOTableColumn* column,
                                                           QOObject* item) override;
    // -- Outline delegate.
    bool outlineView_isGroupItem(QOOutlineView* outline, QOObject* item) override;
    bool outlineView_shouldEditTableColumn_item(QOOutlineView* outline, QOTableColumn* column,
                                                QOObject* item) override;
    QOView* outlineView_viewForTableColumn_item(QOOutlineView* outline, QOTableColumn* column,
                                                QOObject* item) override;
    QOTintConfiguration* outlineView_tintConfigurationForItem(QOOutlineView* outline,
                                                              QOObject* item) override;
    bool outlineView_shouldSelectItem(QOOutlineView* outline, QOObject* item) override;
    void outlineViewSelectionDidChange(QONotification* note) override;
    void outlineViewItemWillExpand(QONotification* note) override;
    void outlineViewItemDidExpand(QONotification* note) override;
    void outlineViewItemDidCollapse(QONotification* note) override;

    // -- Items.
    // The nil node for a header item, else the node of the node object.
    TRENode nodeForItem(QOObject* item) const;
    // A header's zone; for a node item the first shown zone whose list holds the node; 0 for none.
    TSidebarZone zoneForItem(QOObject* item) const;
    // Whether the item is a zone header (a number object).
    static bool itemIsZoneHeader(QOObject* item);

    // -- Zone order, zone lookup and disclosure.
    void updateZoneListToMatchPrefs(bool force);
    // The number of showing zones before the zone in the zone order; -1 when it is not in it.
    int32_t zoneIndexInController(TSidebarZone zone) const;
    // The zone's position among the shown zones, -1 when absent.
    int32_t zoneIndexInDataSourceCopy(TSidebarZone zone) const;
    // A new header item (autoreleased) for a shown zone, else null.
    QONumber* zoneItemForKind(TSidebarZone zone) const;
    // The zone's local list; one shared empty list for a zone without an entry.
    const TRENodeVector& zoneList(TSidebarZone zone) const;
    TRENode nodeForItemAt_inZone(int64_t index, TSidebarZone zone) const;
    // True for a zone that is not shown (the outline's root counts as expanded).
    bool isZoneExpanded(TSidebarZone zone) const;
    void expandCollapseZone_expand(QOObject* item, bool expand);
    void expandCollapseZoneKind_expand(TSidebarZone zone, bool expand);
    static int32_t preferenceKeyForZone(TSidebarZone zone);
    void saveGlobalDisclosedState(TSidebarZone zone);
    static bool globalDisclosedStateForZone(TSidebarZone zone);
    // Expands or collapses every shown zone to its stored state, as the controller's own change.
    void updateZoneExpandedState();

    // -- Reloading.
    void reloadZone(TSidebarZone zone);
    void reloadOneZone_zoneKind(const TRENodeVector& list, TSidebarZone zone);
    TRENodeVector locationsNodes() const;
    void loadContentsReadZoneOrderFromPrefs(bool force);
    void unloadContents();
    void unloadContentsForZone(TSidebarZone zone);
    void reloadContentsReadZoneOrderFromPrefs_zone(bool force, TSidebarZone zone);
    void repopulateReadZoneOrderFromPrefs(bool force);
    void repopulateReadZoneOrderFromPrefs_zone(bool force, TSidebarZone zone);
    // Holds repopulation back, or lifts the hold; lifting it repopulates once when one was owed.
    void setSuspendRepopulation(bool suspend);

    // -- Notification handlers.
    void handleItemsAddedRemovedReordered(QONotification* note);
    void handleItemsChanged(QONotification* note);
    void preferencesUpdated(QONotification* note);
    void sharedSectionVisibilityChanged();

    // -- Selection and targeting.
    TRENode selectedNode() const;
    void setSelectedNode(const TRENode& node);
    void updateSelectionForCurrentTarget();
    QOInteger rowForNode(const TRENode& node) const;
    bool isDimmed(QOObject* item) const;
    bool handleOptivWithEvent(QOEvent* event);
    void rowHit(QOInteger row) override;
    void axRowHit(QOInteger row) override;

    // -- Rows, selection, dimming, removal and zoom origins.
    // Rows come from the local copy alone: each shown zone's header, then, when it is expanded, a
    // row per item. Zone 0 means any zone. -1 for no row.
    QOInteger rowIndexForNode_inZone(const TRENode& node, TSidebarZone zone) const;
    // With `proxy`, a node that is no item gets the row of the model's proxy item for it (asked of
    // the cloud drive, the favourites, then the devices for zone 0; none in tags or media).
    QOInteger rowIndexForItem_inZone_includeProxyNodeMatch(QOObject* item, TSidebarZone zone, bool proxy) const;
    QOInteger rowForNode_inZone(const TRENode& node, TSidebarZone zone) const;
    // The item cell at the row, made when needed; null for no row or another kind of view.
    RV_TSidebarItemCell* cellAtRow(QOInteger row) const;
    RV_TSidebarItemCell* cellForNode(const TRENode& node) const;
    // The outline's frame of the node's cell; the zero rectangle for no row.
    QORect cellFrameForNode(const TRENode& node) const;
    // The node the cell at the node's row in the zone holds (perhaps the model's proxy item).
    TRENode sidebarNode_inZone(const TRENode& node, TSidebarZone zone) const;
    // The node the selection follows: the delegate's sidebar target (in a backup browser, a tag
    // search's tag item of the same name).
    TRENode containerSidebarTarget() const;
    void updateSelectionForTarget(const TRENode& target);
    TRENode nodeForClick() const;
    bool canTarget(QOObject* item) const;
    // Whether the node's kind answers the dimming question without the full check; the answer
    // goes to `dimmed`.
    static bool quicklyCheckIfNode_isDimmed(const TRENode& node, bool& dimmed);
    // A backup or snapshot image browser.
    bool isBackupBrowser() const;
    bool isSnapshotImageBrowser() const;
    // Removes the dragged item from the zone its drag started in, when the model allows it.
    void removeNode(const TRENode& node);
    QORect globalZoomRectForNode(const TRENode& node) override;
    QOImage* zoomImageForNode_contentRect(const TRENode& node, QORect contentRect) override;
    QOWindow* window() override;
    QORect seamlessCloserSourceFrameOnScreenForPreviewItem(QOObject* item) override;
    QOImage* seamlessCloserTransitionImageForPreviewItem_contentRect(QOObject* item, QORect* contentRect) override;
    // Asks the preview service's seamless opener to forget this controller (nothing without it).
    void invalidateSeamlessCloserDelegate();

    // -- Actions, progress and icons.
    // The model's kind, filtered: none on dimmed rows, in backup browsers and for the nil node;
    // the cloud's progress only while it is online, within quota and the node's progress is known.
    TSidebarActionKind actionForNode_dimmed(const TRENode& node, bool dimmed) const;
    // The icon getter of a row, bound to its node and zone.
    RV_TSidebarItemCell::IconGetter iconGetterForNode_zone(const TRENode& node, TSidebarZone zone);
    void finishUpdatingCell_forAction(RV_TSidebarItemCell* cell, TSidebarActionKind kind);
    // With kind 4 the pie shows 5 % + 95 % of the fraction (a negative fraction as it is).
    void finishUpdatingCellAndAddProgressIfNeeded_forAction_progress(RV_TSidebarItemCell* cell,
                                                                     TSidebarActionKind kind, float progress);
    QOImage* buttonImage_forActionKind_mouseState_node(QOView* view, TSidebarActionKind kind, MouseState state,
                                                       const TRENode& node);
    // Sets the fraction on every shown row the predicate accepts; rows of another kind, and every
    // row for a negative fraction, lose their pie. Animated unless `initial`.
    void setProgressPercentage_ifApplies_initial(double progress,
                                                 const std::function<bool(const TRENode&)>& applies, bool initial);
    double NimbraCompletionPercentage() const { return _NimbraCompletionPercentage; }
    void setNimbraCompletionPercentage(double fraction);
    // The icon of a well-known item (for drag pictures); the size is not used.
    static QOImage* iconForCategory_optionalSize(TWellKnownSidebarItem code, QOSize size);

    // -- Widths (RV_TSidebarViewControllerWidths.cpp).
    void invalidateOptimalWidthCache() { _optimalWidthCache = 0; }
    // 128 points beside the room a legacy scroller takes.
    double minimumSidebarWidth();
    // 0 for an overlay scroller, else the room the vertical scroller takes.
    double optionalScrollbarWidth();
    // The width the widest item row needs, measured once per row size style until invalidated.
    double optimalWidthNoScrollbar();
    double optimalWidth();
    // The widest item row of the zone, 5 % wider, and the scroller's room.
    double optimalWidthForZone(TSidebarZone zone);
    // The bottom of the last row and 2 points (2 points with no rows).
    double optimalHeight();
    QOSize idealContentSize();
    // The width the item's row needs, as optimalWidthForHeight of its cell answers: the row's own
    // cell when it is made, else a cell kept for measuring that is given only what the width
    // depends on (the name, the row size style, whether the row has an action button), not the
    // icon.
    double widthOfItemRow(QOObject* item, QOInteger row);
    // Empties the measuring cell after a measure.
    void finishMeasuringItemRows();

    // -- Drags (RV_TSidebarViewControllerDrag.cpp).
    // The drag source: only the first item counts; a header, or an item the model lets move.
    bool outlineView_writeItems_toPasteboard(QOOutlineView* outline, QOArray* items,
                                             QOPasteboard* pasteboard) override;
    void outlineView_draggingSession_willBeginAtPoint_forItems(QOOutlineView* outline, QOObject* session,
                                                               QOPoint screenPoint, QOArray* items) override;
    void outlineView_draggedImage_movedTo(QOOutlineView* outline, QOImage* image, QOPoint screenPoint) override;
    // A cancelled drag (512) removes nothing; any other end removes the item when the rule says so.
    void outlineView_draggingEndedAt_operation(QOOutlineView* outline, QOPoint screenPoint,
                                               QODragOperation operation) override;
    bool outlineViewShouldSlideBackAfterDragFailed(QOOutlineView* outline) override;
    // Writes the item form (the node's file and the sidebar-item type) or, while removing or
    // without a node, the removal form (the sidebar-item type alone, no data).
    void updatePasteboardToMatchDragState_dropNode_dragRemove(QOPasteboard* pasteboard, const TRENode& dropNode,
                                                              bool dragRemove);
    void updatePasteboardToMatchDragStateIfNeeded();
    // The removal rule: an item (not a header) dragged without Command more than 80 points
    // sideways or 150 up or down, more than 60 points outside the sidebar, for more than 0.5 s,
    // over no launcher bar, outside the sidebar's visible rectangle and the menu bar, and one the
    // model lets go.
    bool dragShouldRemove();
    bool dragPastRemovalThresholdDistance(QOPoint point) const;
    bool dragPastSidebarEdgeThresholdDistance(QOPoint point) const;
    bool draggingLongEnough() const;
    bool isDragOverQuayline() const;
    bool isDragInsideView() const;
    bool isDragOverMenuBar() const;
    void updateCursorToMatchDragPoofState();
    bool privateDrag() const { return _privateDrag; }
    // The mouse where it is now, in screen coordinates.
    QOPoint dragMouseScreenPoint() const;

    QODragOperation sidebarView_draggingEntered(RV_TSidebarView* view, QODraggingInfo* info) override;
    void sidebarView_draggingExited(RV_TSidebarView* view, QODraggingInfo* info) override;
    void sidebarView_draggingEnded(RV_TSidebarView* view, QODraggingInfo* info) override;
    QODragOperation outlineView_validateDrop_proposedItem_proposedChildIndex(QOOutlineView* outline,
                                                                             QODraggingInfo* info, QOObject* item,
                                                                             QOInteger childIndex) override;
    bool outlineView_acceptDrop_item_childIndex(QOOutlineView* outline, QODraggingInfo* info, QOObject* item,
                                                QOInteger childIndex) override;
    // Moves the dragged zone after the shown zone before the drop index (first at 0), for every
    // process's sidebar.
    bool acceptHeaderDrop_childIndex(QODraggingInfo* info, QOInteger childIndex);
    // A drop that would add to a zone not shown: retargeted to where that zone would stand.
    QODragOperation validateNoZoneDrop();
    // A dragged header: before the proposed zone (on its header, at its top or in its upper
    // half), after it (its lower half), refused at its middle ((n + 1) / 2) and next to itself.
    QODragOperation validateZoneMove(QOOutlineView* outline, QOObject* item, QOInteger childIndex);
    // The one node the drag stands for (nil for none, or for several).
    TRENode draggedNode();
    // The tag URL of a drag of one tag, else null.
    TQORef<QOURL> tagURLForSingleTagOnPasteboard(QODraggingInfo* info);
    // The tag name of a tag URL; empty (a refused drop) for a name that may not become a tag.
    TString tagNameFromURL(QOURL* url);
    bool isSingleTagOnPasteboard(QODraggingInfo* info);
    // A cell showing the node, for the picture of a drag.
    RV_TSidebarItemCell* makeCellViewForDrag(const TRENode& node);

protected:
    ~RV_TSidebarViewController() override;

    // Fields in the order they are declared for the whole controller.
    TQORef<RV_TSidebarView> _sidebarView;
    TQOWeakPtr<QOObject> _delegate;
    std::vector<TSidebarZone> _localDataSourceCopyZones;
    TLocalCopy _localDataSourceCopy;
    // Each node of the local copy with the first shown zone holding it (`zoneForItem` per row
    // stays constant-time); made when first asked after a change of the local copy.
    mutable std::unordered_map<TRENode, TSidebarZone> fZoneOfNode;
    mutable bool fZoneOfNodeValid = false;
    bool _observingShared = false;
    bool _repopulating = false;
    bool _suppressSelectionUpdate = false;
    bool _selectionChangingProgrammatically = false;
    bool _suspendRepopulation = false;
    bool _suspendedRepopulationPending = false;
    bool _restoringExpandedState = false;
    TSidebarZone _dragClickStartZone = 0;
    TRENode _privateDragNode;
    bool _privateDrag = false;
    // The sidebar's own drag by its number (Tessen.h), whose keys the removal rule reads; 0 none.
    QOInteger _privateDragNumber = 0;
    QOPoint _dragStartGlobalPoint{};
    double _dragStartTime = 0;
    TRENode _nodeToIncludeInDrop;
    bool _isCurrentDragARemove = false;
    double _optimalWidthCache = 0;
    TQORef<RV_TSidebarItemCell> _widthMeasuringCell;
    std::function<void()> _sidebarUpdateCallback;
    int64_t _rowSizeStyleForOptimalWidthCache = -1;
    unsigned long _mediaBrowserShownTypes = 0;
    TRENode _nodeBeingClicked;
    std::vector<TNotificationCenterObserver> _notificationCenterObservers;
    TQORef<RV_TNimbraProgressObserver> _NimbraObserver;
    TKeyValueBinder _NimbraStatusBinder;
    double _NimbraCompletionPercentage = -1.0;
    bool _isTornDown = false;
    TQORef<RV_TContainerLayoutManager> _containerLayoutManager;
};

// Remembers the bounds origin of the clip view of the view's enclosing scroll view (the zero
// point without one) and scrolls the view back to it when the scope ends.
class StRestoreScrollPosition {
public:
    explicit StRestoreScrollPosition(QOView* view);
    ~StRestoreScrollPosition();
    StRestoreScrollPosition(const StRestoreScrollPosition&) = delete;
    StRestoreScrollPosition& operator=(const StRestoreScrollPosition&) = delete;

private:
    TQORef<QOView> fView;
    QOPoint fOrigin{};
};

// Records, for the zones 1, 3, 4, 2 and 5, whether each must end up expanded (the stored state
// for a zone without items, else its current state), and puts them back when the scope ends, as
// the controller's own change inside one grouped outline update.
class StRestoreExpandedState {
public:
    explicit StRestoreExpandedState(RV_TSidebarViewController* controller);
    ~StRestoreExpandedState();
    StRestoreExpandedState(const StRestoreExpandedState&) = delete;
    StRestoreExpandedState& operator=(const StRestoreExpandedState&) = delete;

private:
    TQORef<RV_TSidebarViewController> fController;
    bool fDevices = true;
    bool fTags = true;
    bool fNimbra = true;
    bool fFavorites = true;
    bool fMedia = true;
};
