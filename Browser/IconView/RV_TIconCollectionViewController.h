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
                                         public TInfoExtractorDelegate {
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
    // Nothing in this presentation.
    void updateSpatialDataAfterGridSizeChange_oldFirstIconAnchorPoint(QOSize oldGridSize, QOPoint oldAnchor) {
        (void)oldGridSize;
        (void)oldAnchor;
    }
    void invalidateLayout() {}
    void invalidateLayoutForNodes(const TRENodeVector& nodes) { (void)nodes; }
    void invalidateLayoutForIndexPaths(QOSet* indexPaths) { (void)indexPaths; }

    // The icon's frame of the node's item in the collection view; zero for a node without one.
    QORect iconFrameForNode(const TRENode& node);

    // {"IconViewScrollOrigin": "{x, y}"} of the current scroll position (autoreleased).
    QODictionary* browserViewState() override;
    // A state with "IconViewScrollOrigin" sets the scroll position from it (a point that does
    // not read as two finite numbers is ignored); other keys are ignored.
    void restoreBrowserViewState(QODictionary* state) override;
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

    // -- item configuration and refresh
    void reloadIconsInView() {}
    void updateSubtitleForIconView_node(RV_TIconView* iconView, const TRENode& node) {
        (void)iconView;
        (void)node;
    }
    void updateSyncBadgeForIconView_node(RV_TIconView* iconView, const TRENode& node) {
        (void)iconView;
        (void)node;
    }
    void registerContainerWithInfoExtractorCache(const TRENode& container) { (void)container; }
    void unregisterContainerWithInfoExtractorCache(const TRENode& container) { (void)container; }
    void invalidateInfoTextForKeyNodes(const TRENodeVector& nodes) override { (void)nodes; }

    // -- end of item configuration and refresh

    // -- groups, selection, context menu and drag and drop

    // -- end of groups, selection, context menu and drag and drop

    // -- new-document item and inline preview
    void updateInlinePreviewEnabledState() {}

    // -- end of new-document item and inline preview

protected:
    ~RV_TIconCollectionViewController() override;

private:
    double _gridSpacing = 54.0;
    bool _isTitleOnBottom = true;
    bool _showItemInfo = false;
    bool _isKeepArranged = false;
    bool _isSnapToGrid = false;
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

    // -- end of item configuration and refresh fields

    // -- groups, selection, context menu and drag and drop fields

    // -- end of groups, selection, context menu and drag and drop fields

    // -- new-document item and inline preview fields

    // -- end of new-document item and inline preview fields
};
