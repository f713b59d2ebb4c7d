// RV_TIconCollectionViewController: the browser view controller of the icon presentation (view
// style 'icnv'). Its view is an RV_TIconCollectionView built by the interface file
// "IconCollectionView"; each item is an RV_TIconViewController whose view is an RV_TIconView.
//
// The eleven icon settings of the folder's view settings are bound to the controller inside one
// layout suspender, so that binding them costs one layout update; each setter compares first and,
// outside the initial configuration, does what its setting needs (end an inline rename, lay out,
// reload icons). The layout is always an RV_TIconCollectionViewKeepArrangedLayout: reconfigured
// in place while the items are kept arranged, a fresh one at every update otherwise (this
// presentation has no free-form layout). Arrangement values: 0 free, 2 snap to grid, 4 to 12 kept
// arranged by a sort key (a re-sort of the data source), 1 and 3 kept arranged without one.
//
// The implementation is split by concern:
//   RV_TIconCollectionViewController.cpp             set-up, settings, arrangement, layout,
//                                                    background, sliders, scroll state
//   RV_TIconCollectionViewControllerItems.cpp        item configuration and refresh
//   RV_TIconCollectionViewControllerGroups.cpp       groups, selection, context menu, drag and drop
//   RV_TIconCollectionViewControllerNewDocument.cpp  the new-document item and the inline preview
//
// Main thread only; the data source's sort key is read under its read lock. Observers hold the
// controller weakly.
#pragma once

#include "Browser/IconView/RV_TIconOrGalleryCollectionViewController.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/RV_TDesktopInlinePreviewController.h"
#include "ItemInfo/TInfoExtractorController.h"
#include "Platform/Object/QOGeometry.h"
#include "Shared/TRef.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TriStateBool.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <memory>
#include <optional>

class QOColor;
class QOMenu;
class QOPasteboard;
class TDropOperation;
class QODictionary;
class QOImage;
class RV_TIconCollectionViewKeepArrangedLayout;

// What a layout suspender needs of the object whose layout updates it defers.
class TUpdateLayoutControllerSuspenderProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TUpdateLayoutControllerSuspenderProtocol)
public:
    virtual void updateLayoutController() = 0;
    virtual bool isUpdateLayoutControllerSuspended() const = 0;
    virtual void setIsUpdateLayoutControllerSuspended(bool suspended) = 0;
    virtual bool isUpdateLayoutControllerDirty() const = 0;
    virtual void setIsUpdateLayoutControllerDirty(bool dirty) = 0;
};

// Suspends the object's layout updates for its scope. Its end restores the suspension as it was
// and, when that leaves the object unsuspended with an update asked for meanwhile, runs one. So
// nested suspenders defer every update to the end of the outermost one, and a suspender in which
// nothing asked for an update updates nothing.
class StUpdateLayoutControllerSuspender {
public:
    explicit StUpdateLayoutControllerSuspender(TUpdateLayoutControllerSuspenderProtocol* object);
    ~StUpdateLayoutControllerSuspender();
    StUpdateLayoutControllerSuspender(const StUpdateLayoutControllerSuspender&) = delete;
    StUpdateLayoutControllerSuspender& operator=(const StUpdateLayoutControllerSuspender&) = delete;

private:
    TUpdateLayoutControllerSuspenderProtocol* fObject;
    std::optional<TSelectorValueSwitcher<bool>> fSwitcher;
};

// The picture behind the items of a picture background: it takes no drags, no first click and
// no multi-file drop, and is never hit (clicks go through to the items).
class RV_TBackgroundImageView : public RV_TImageView {
    QO_CLASS(RV_TBackgroundImageView, RV_TImageView)
public:
    void initCommon() override;
    QOView* hitTest(QOPoint point) override;

protected:
    ~RV_TBackgroundImageView() override = default;
};

// A background picture view of the frame, its picture at the top left and not scaled
// (autoreleased).
RV_TBackgroundImageView* CreateBackgroundImageView(QORect frame);

class RV_TIconCollectionViewController : public RV_TIconOrGalleryCollectionViewController,
                                         public TUpdateLayoutControllerSuspenderProtocol,
                                         public TInfoExtractorDelegate,
                                         public TDesktopInlinePreviewDataSource {
    QO_CLASS(RV_TIconCollectionViewController, RV_TIconOrGalleryCollectionViewController)
public:
    // =========================================================================================
    // Life cycle

    // Icon size 64, text size 12, grid spacing 54, titles below, no item information, the
    // default background; the four slider observers; the item-information handle.
    void initCommon() override;
    // Inside the initial configuration: the inherited configuration, the background scrolling
    // with the content, the context menu, prefetching, the group header's interface file when
    // grouped, and the icon settings copied from the view settings in one suspender. Its end lays
    // out once.
    void configureView() override;
    void aboutToTearDown() override;

    // =========================================================================================
    // Fixed answers

    const QOString* nibName() const override;
    TViewStyle viewStyle() const override { return 'icnv'; }
    // The browser view as an icon collection view (nil while not loaded).
    RV_TIconCollectionView* iconCollectionView() const;
    const QOString* itemIdentifier() const override;
    void registerCollectionViewItemClassOrNib() override;
    // The collection view's layout when it is the keep-arranged layout, else nil.
    RV_TIconCollectionViewKeepArrangedLayout* iconCollectionViewKeepArrangedLayout() const;
    bool isInFreeFormLayout() const { return false; }
    // The zero size and the zero point.
    void getFreeFormLayoutGridSize_firstIconAnchorPoint(QOSize* outSize, QOPoint* outPoint) const;
    // After a change of the grid's geometry: the editor closes, the layout controller is updated
    // (and the inline preview's enabled state when asked), the spatial data follow the grid and
    // the layout is invalidated.
    void relayoutIconGrid(bool updatesInlinePreview);
    // Nothing in this presentation.
    void updateSpatialDataAfterGridSizeChange_oldFirstIconAnchorPoint(QOSize oldGridSize, QOPoint oldAnchor) {
        (void)oldGridSize;
        (void)oldAnchor;
    }
    void invalidateLayout() {}
    virtual void invalidateLayoutForNodes(const TRENodeVector& nodes) { (void)nodes; }
    void invalidateLayoutForIndexPaths(QOSet* indexPaths) { (void)indexPaths; }

    // The icon's frame of the node's item in the collection view; zero for a node without one.
    QORect iconFrameForNode(const TRENode& node);

    // {"IconViewScrollOrigin": "{x, y}"} of the current scroll position (autoreleased).
    QODictionary* browserViewState() override;
    // A state with "IconViewScrollOrigin" sets the scroll position from it (a text that is not
    // "{x, y}" of two finite numbers is ignored); other keys are ignored. The view scrolls there
    // once its items reach that far or the folder is listed, unless the user acted first.
    void restoreBrowserViewState(QODictionary* state) override;
    void applyRestoredScrollPositionIfReachable();
    // The origin such a state holds, each coordinate held to ±1e9; nothing without one.
    static std::optional<QOPoint> scrollOriginFromBrowserViewState(QODictionary* state);
    // The current scroll position to the view settings, unless the target is a search.
    void saveScrollPosition() override;
    // 2 (line) grouped or with a colour or picture background; otherwise 0 (automatic) with
    // overlay scrollers and 2 with legacy ones.
    QOInteger titleBarSeparatorStyle() const;

    // The view-option sliders of the folder shown: while one moves the inline preview does not
    // follow; its release updates it once. Other folders' sliders are ignored.
    void viewOptionSliderWillChangeForNode(const TRENode& node);
    void viewOptionSliderDidChangeForNode(const TRENode& node);

    // =========================================================================================
    // Settings (each compares first; during the initial configuration it only stores)

    void setIconSize(double size) override;
    void setTextSize(double size) override;
    double gridSpacing() const { return _gridSpacing; }
    void setGridSpacing(double spacing);
    bool isTitleOnBottom() const { return _isTitleOnBottom; }
    void setTitleOnBottom(bool onBottom);
    // Stores always; reloads the icons when the value changed.
    void setShowIconPreview(bool show) override;
    bool showItemInfo() const { return _showItemInfo; }
    void setShowItemInfo(bool show);
    // Item information shown, or the cloud mode.
    bool isSubtitleEnabled() const;

    // -- Arrangement.
    // Kept arranged: the icon arrangement of the data source's sort key; otherwise 2 snapping to
    // the grid, else 0.
    long arrangeBy() const;
    void setArrangeBy(long arrangeBy);
    bool isKeepArranged() const override { return _isKeepArranged; }
    void setKeepArranged(bool keepArranged);
    bool isSnapToGrid() const { return _isSnapToGrid; }
    // Stores always, nothing else.
    void setSnapToGrid(bool snap) { _isSnapToGrid = snap; }
    // Never when kept arranged; otherwise the snapping flag, inverted while Command alone is held.
    bool determineSnapToGridStateForDrag() const;

    // -- Background (these act during the initial configuration too).
    int32_t backgroundType() const { return _backgroundType; }
    void setBackgroundType(int32_t type);
    QOColor* backgroundColor() const { return _backgroundColor.get(); }
    void setBackgroundColor(QOColor* color);
    QOImage* backgroundImage() const { return _backgroundImage.get(); }
    void setBackgroundImage(QOImage* image);
    // With a picture; otherwise when the view's background colour is not the control colour.
    bool shouldDrawSelectionBordered() const;
    // nil with a picture; otherwise the view's background colour.
    QOColor* effectiveBackgroundColor() const;
    void updateDrawSelectionBordered();
    void updateIconsToBackgroundColor();

    // Its end lays out once and updates the inline preview.
    void setInitialConfigInProgress(bool inProgress) override;
    // The eleven icon settings, in one suspender.
    void privateBindSettings() override;

    // =========================================================================================
    // Layout

    // updateLayoutController(false).
    void updateLayoutController() override;
    // Suspended or in the initial configuration: only marks the layout dirty. Otherwise sets the
    // made item views' sizes, fonts, spacing, title position and subtitle flag, then installs a
    // new keep-arranged layout (none yet, not kept arranged, or forced) or configures the
    // current one in place.
    void updateLayoutController(bool force);
    bool isUpdateLayoutControllerSuspended() const override { return _isUpdateLayoutControllerSuspended; }
    void setIsUpdateLayoutControllerSuspended(bool suspended) override {
        _isUpdateLayoutControllerSuspended = suspended;
    }
    bool isUpdateLayoutControllerDirty() const override { return _isUpdateLayoutControllerDirty; }
    void setIsUpdateLayoutControllerDirty(bool dirty) override { _isUpdateLayoutControllerDirty = dirty; }
    // The layout updates that ran (past the suspension check) since the controller was made.
    uint64_t layoutControllerUpdateCount() const { return _layoutControllerUpdateCount; }
    // The layouts installed since the controller was made.
    uint64_t layoutObjectsMadeCount() const { return _layoutObjectsMadeCount; }
    // While a view-option slider of the folder moves.
    bool isUpdateInlinePreviewSuspended() const { return _isUpdateInlinePreviewSuspended; }

    // -- item configuration and refresh
    // The item is an RV_TIconViewController: its view is filled for the node.
    void configureCollectionViewItem_forNode(RV_TCollectionViewItem* item, const TRENode& node) override;
    // Fills everything the item view shows of the node, with synchronous icon making on the main
    // thread forbidden.
    void configureIconView_forNode(RV_TIconView* iconView, const TRENode& node);
    // The drawn new-document image for the new-document node, else the inherited image.
    QOImage* iconImageForNode(const TRENode& node) override;

    // One part of one item view. The subtitle: in cloud mode the cloud texts, else the sharing
    // texts and labels; with item information, when still empty, the badge labels, else the
    // cached information (queued when missing). Its accessibility annotations are set first.
    void updateSubtitleForIconView_node(RV_TIconView* iconView, const TRENode& node);
    // The icon decoration text, the cloud texts in cloud mode (and the provider labels as the icon's
    // tool tip), the longest information text; joined by "U31".
    void updateAccessibilityAnnotationsForIconView_node(RV_TIconView* iconView, const TRENode& node);
    // In cloud mode the node's badge; a click on state 12 unignores the item, on any other
    // downloads it unless its provider domain refuses.
    void updateNimbraBadgeForIconView_node(RV_TIconView* iconView, const TRENode& node);
    // The extension badge outside cloud mode; none in it.
    void updateSyncBadgeForIconView_node(RV_TIconView* iconView, const TRENode& node);
    void updateUsagardBadgeForIconView_node(RV_TIconView* iconView, const TRENode& node);
    // Dimmed nodes dim icon and title; applications blocked by usage limits the icon alone.
    void updateDimmedForIconView_node(RV_TIconView* iconView, const TRENode& node);
    void updateInlineProgressForIconView_node(RV_TIconView* iconView, const TRENode& node);

    // Every made item view shows its node's icon anew.
    void reloadIconsInView();
    // The made item views of the changed nodes refresh the parts their changed properties show.
    void dataSourceItemsDidChange(const TChangedPropertiesMap& changes) override;
    // invalidateKeyNodes_forThumbnails with true.
    void invalidateThumbnailForKeyNodes(const TRENodeVector& keyNodes) override;
    // invalidateKeyNodes_forThumbnails with false.
    void invalidateInfoTextForKeyNodes(const TRENodeVector& keyNodes) override;
    // The made items of the key nodes, or of the proxies that stand for them, show their icon
    // (thumbnails, while icon previews are shown) or subtitle (item information, while subtitles
    // are enabled) anew; the visit ends once every key node was found. Dragged ones update the
    // drag's images.
    void invalidateKeyNodes_forThumbnails(const TRENodeVector& keyNodes, bool forThumbnails);

    // The item-information cache keeps the entries of a registered folder (never of the wireless
    // sharing node).
    void registerContainerWithInfoExtractorCache(const TRENode& container);
    void unregisterContainerWithInfoExtractorCache(const TRENode& container);
    // The inherited registration, then the item-information cache's while item information is
    // shown.
    void registerContainerWithNodeKeyCache(const TRENode& container) override;
    void unregisterContainerWithNodeKeyCache(const TRENode& container) override;
    // An item leaving the view cancels its queued information and stops its inline preview
    // tracking.
    void collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                            QOCollectionViewItem* item,
                                                                            QOIndexPath* indexPath) override;

    // Item views filled whole, and partial refreshes of one made item view (one per item a
    // refresh reached), since the controller was made.
    uint64_t itemViewsFilledCount() const { return _itemViewsFilled; }
    uint64_t itemViewRefreshesCount() const { return _itemViewRefreshes; }

    // -- end of item configuration and refresh

    // -- groups, selection, context menu and drag and drop
    // -- Sections. A header of the section header kind is the group's header view (title, count,
    // collapsed state, the group's tag); any other kind a plain empty view.
    QOView* collectionView_viewForSupplementaryElementOfKind_atIndexPath(QOCollectionView* view, const QOString* kind,
                                                                        QOIndexPath* indexPath) override;
    // 100 × 32 grouped, else zero.
    QOSize collectionView_layout_referenceSizeForHeaderInSection(QOCollectionView* view, QOCollectionViewLayout* layout,
                                                                 QOInteger section) override;
    bool isGroupingByDate();
    bool sectionIsCollapsed(QOInteger section);
    // Sets the header's state and the layout's; whether the layout's state changed.
    bool collapse_section(bool collapse, QOInteger section);
    // The group nodes in section order; whether any section was collapsed.
    bool collapseNewSections_firstPopulation(const TRENodeVector& groupNodes, bool firstPopulation);
    // Lays the view out at once when new sections were collapsed.
    void configureGroupNodes_firstPopulation(const TRENodeVector& groupNodes, bool firstPopulation);
    void performBatchUpdatesCompletionHandler(const std::unordered_set<TRENode>& insertedNodes, bool inserted,
                                              const TInsertedNodesByContainer& insertedByContainer,
                                              bool targetChanged, bool selectionHit,
                                              uint64_t itemCountBefore) override;
    // Grouped, the groups listed already are treated as a first population once an empty batch
    // has finished.
    void reusingDataSource() override;

    // -- Selection and highlighting: never the new-document item or a dimmed item; with single
    // selection nothing once something is selected.
    QOSet* collectionView_shouldSelectItemsAtIndexPaths(QOCollectionView* view, QOSet* indexPaths) override;
    QOSet* collectionView_shouldChangeItemsAtIndexPaths_toHighlightState(QOCollectionView* view, QOSet* indexPaths,
                                                                         QOCollectionViewItemHighlightState state) override;
    void collectionView_didSelectItemsAtIndexPaths(QOCollectionView* view, QOSet* indexPaths) override;
    void collectionView_didDeselectItemsAtIndexPaths(QOCollectionView* view, QOSet* indexPaths) override;
    // The new-document item sends "newDocument:" along the responder chain; a click on a dimmed
    // item is reported when dimmed items may be clicked.
    bool handleMouseUp(QOEvent* event) override;
    // Only while kept arranged; the nil node otherwise.
    TRENode nextNodeInViewAfter(const TRENodeVector& nodes) override;

    // -- The context menu: a click on an item selects it (an empty menu when it may not be
    // selected) and the menu is the selection's; elsewhere it is the shown folder's.
    void menuNeedsUpdate(QOMenu* menu);
    void menu_prepareForLocation_inView(QOMenu* menu, QOPoint point, QOView* view);
    // Cancels an inline rename when the context menu opens.
    void menuWillOpen(QOMenu* menu) override;
    bool validateContextMenuSortByDate(QOObject* item);
    bool validateContextMenuSortByName(QOObject* item);
    bool validateContextMenuSortByTags(QOObject* item);
    void cmdContextMenuSortByDate(QOObject* sender);
    void cmdContextMenuSortByName(QOObject* sender);
    void cmdContextMenuSortByTags(QOObject* sender);

    // -- Dragging out.
    bool collectionView_writeItemsAtIndexPaths_toPasteboard(QOCollectionView* view, QOSet* indexPaths,
                                                            QOPasteboard* pasteboard) override;
    // The made item view when its icon shows; otherwise the one hidden drag image view, filled
    // for the node.
    QOView* makeDragImageIconViewForNode(const TRENode& node) override;
    RV_TIconView* iconViewForDragImage() const { return _iconViewForDragImage.get(); }
    // The inherited end, then the drag image view goes.
    void concludeDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) override;
    // Tears the drag image view down and lets it go; nothing without one.
    void releaseIconViewForDragImage();
    // Over the collection view the drag's formation: none free, pile titles below or icons above
    // 64, list otherwise.
    void updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) override;
    QODraggingFormation draggingFormationForDrop() const;

    // -- Dropping in. The view's own drags on the shown folder: refused kept arranged or grouped,
    // taken without a file operation otherwise.
    QODragOperation validateDrop_proposedIndexPath_dropOperation_dropTargetNode_outDropTargetNodeAcceptsDrop(
        QODraggingInfo* info, QOIndexPath** proposedIndexPath, QOCollectionViewDropOperation* proposedDropOperation,
        TRENode& dropTargetNode, bool* outDropTargetNodeAcceptsDrop) override;
    bool receiveDrop_draggingInfo(TDropOperation* drop, QODraggingInfo* info) override;
    bool receivePrivateDrag(QODraggingInfo* info);
    // A change registers the made item views' dragged types anew.
    void setAllowsDraggingFilesIn(bool allows) override;

    // -- end of groups, selection, context menu and drag and drop

    // -- new-document item and inline preview
    // Decides the new-document item once (while undecided): never grouped, outside a container
    // that allows it, for a controller made outside the cloud drive or on a folder without
    // permissions under mask 4; otherwise shown as item 0 once the folder's contents are known.
    void dataSourceChanged_buildInsert(const TRENode& container, const TBVDSChangedPayload& payload,
                                       TCollectionInsertionMap& containerInsertions,
                                       TCollectionInsertionMap& sectionInsertions) override;
    // 1 while the new-document item is shown, else 0.
    QOInteger insertOrResortIndexOffset() const override;
    TriStateBool hasNewDocumentButton() const { return _hasNewDocumentButton; }
    // A section's children: the new-document node first while it is shown.
    QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView* view, QOObject* object) override;
    QOObject* collectionView_child_ofRepresentedObject(QOCollectionView* view, QOInteger index,
                                                       QOObject* object) override;
    // The nodes of the made items in visiting order, without the new-document node.
    TRENodeVector nodesWithViews();

    // Enabled while the preview service is there, icon previews are shown and icons are at least
    // the preview's minimum size; each change starts or stops tracking every made item. Nothing
    // while a view-option slider moves.
    void updateInlinePreviewEnabledState();
    RV_TDesktopInlinePreviewController* inlinePreviewController() const { return _inlinePreviewController.get(); }
    void collectionView_willDisplayItem_forRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                       QOCollectionViewItem* item,
                                                                       QOIndexPath* indexPath) override;
    // Then the inline preview hears of the selected node objects.
    void selectionIndexPathsChanged(QOSet* previousSelection) override;
    // The event goes to the inline preview controller; no preview control takes it (false).
    bool inlinePreviewMouseDown(QOEvent* event) override;
    QOView* optivSharedPreviewView() override;

    // The inline preview's data source.
    bool inlinePreviewLayerIsInWindowServer() override;
    QODictionary* inlinePreviewPropertiesForItem(QOObject* item) override;
    int64_t inlinePreviewIconFlavorForItem(QOObject* item) override;
    QORect inlinePreviewFrameForItem_inHostingView(QOObject* item, QOView* view) override;
    QORect inlinePreviewContentFrameForItem_inHostingView(QOObject* item, QOView* view) override;
    // The item becomes the only selection, as the user's change.
    void inlinePreviewWillLoadForItem(QOObject* item) override;
    void inlinePreviewIsVisible_forItem(bool visible, QOObject* item) override;

    // The preview service's inline preview controller class, from its interface library loaded
    // on first use; null (and loaded again next time) while the library cannot be loaded.
    static TDesktopInlinePreviewControllerClass* inlinePreviewControllerClass();
    // Settings: the library's path and the class's name. Tests may change them (main thread);
    // a class found stays until forgotten.
    static TString inlinePreviewLibraryPath();
    static void setInlinePreviewLibraryPath(const TString& path);
    static TString inlinePreviewControllerClassName();
    static void setInlinePreviewControllerClassName(const TString& name);
    static void forgetInlinePreviewControllerClassForTesting();

    // -- end of new-document item and inline preview

protected:
    ~RV_TIconCollectionViewController() override;

private:
    double _gridSpacing = 54.0;
    bool _isTitleOnBottom = true;
    bool _showItemInfo = false;
    bool _isKeepArranged = false;
    bool _isSnapToGrid = false;
    bool _restoredScrollPositionPending = false;
    int32_t _backgroundType = 0;
    TQORef<QOColor> _backgroundColor;
    TQORef<QOImage> _backgroundImage;
    bool _isUpdateLayoutControllerSuspended = false;
    bool _isUpdateLayoutControllerDirty = false;
    TriStateBool _hasNewDocumentButton = kTriStateNotSet;
    TQORef<RV_TIconView> _iconViewForDragImage;
    bool _isUpdateInlinePreviewSuspended = false;
    std::shared_ptr<TInfoExtractorController> _infoController;
    TNotificationCenterObserver _iconSizeSliderWillChangeObserver;
    TNotificationCenterObserver _iconSizeSliderDidChangeObserver;
    TNotificationCenterObserver _gridSpacingSliderWillChangeObserver;
    TNotificationCenterObserver _gridSpacingSliderDidChangeObserver;
    uint64_t _layoutControllerUpdateCount = 0;
    uint64_t _layoutObjectsMadeCount = 0;

    // -- item configuration and refresh fields
    uint64_t _itemViewsFilled = 0;
    uint64_t _itemViewRefreshes = 0;
    // The node's cached information (queued when missing); false without it.
    bool infoForNode(const TRENode& node, TInfoExtractorData& record);
    // The cloud codes' inline preview tracking of one made item view.
    void updateInlinePreviewTrackingForIconView_node(RV_TIconView* iconView, const TRENode& node);

    // -- end of item configuration and refresh fields

    // -- groups, selection, context menu and drag and drop fields

    // -- end of groups, selection, context menu and drag and drop fields

    // -- new-document item and inline preview fields
    TQORef<RV_TDesktopInlinePreviewController> _inlinePreviewController;

    // -- end of new-document item and inline preview fields
};

// The new-document item's image, drawn when shown at `size` × `size` points: a blank page with a
// plus sign in the accent colour (autoreleased).
QOImage* NewDocumentButtonImage(double size);

// Starts the inline preview's tracking of an item view, unless the preview service cannot handle
// the node or its data is absent.
void StartTrackingIconViewForInlinePreview(RV_TDesktopInlinePreviewController* controller, RV_TIconView* iconView,
                                           const TRENode& node, bool dataAbsent);
// Ends the tracking and any preview of the node.
void StopTrackingIconViewForInlinePreview(RV_TDesktopInlinePreviewController* controller, RV_TIconView* iconView,
                                          const TRENode& node);
