// The container's view style: the style a target opens in, switching style, building and
// destroying the browser view controller and its data source, and the sort answers by style.
#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TBrowserViewSwitchAnimator.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "Browser/TResponderPreserver.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TTagContainerNode.h"
#include "Nodes/UScriptRecording.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TOpenContainerManager.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TThread.h"

namespace {
// Node kinds of targets that the standard view styles do not apply to.
constexpr NodeKindFlags kNoStandardViewStyleKinds = 0x40000000000000ULL;

// Restores a flag at the end of a scope.
class StFlagSetter {
public:
    // Keeps the old value rather than assuming false, so nested setters on one flag unwind
    // properly: the inner one puts back true, the outer one false. Early returns are covered too.
    StFlagSetter(bool& flag, bool value) : fFlag(flag), fOld(flag) { fFlag = value; }
    ~StFlagSetter() { fFlag = fOld; }
    // A copy would restore the flag a second time, at the end of some other scope.
    StFlagSetter(const StFlagSetter&) = delete;
    StFlagSetter& operator=(const StFlagSetter&) = delete;

private:
    bool& fFlag;
    bool fOld;
};
} // namespace

// -- The style of the pane.

void RV_TBrowserContainerController::setViewStyle(TViewStyle style) {
    // The first style is simply stored: no view is rebuilt and no preference written. Once a style
    // is set, a change goes through the full switch.
    if (_viewStyle == 'none')
        _viewStyle = style;
    else
        switchToViewStyle(style);
}

void RV_TBrowserContainerController::setPreferredViewStyle(TViewStyle style) {
    // Updates both the container's default and the stored preference, which viewStyleFromState
    // reads as its last resort.
    setDefaultViewStyle(style);
    RV_TUserDefaults::setFourCharCode_forRegID(ViewStyleToFourCharCode(style), UDefaults::RegistryID(184));
}

// The first source that answers wins: the saved state's "ViewStyle", the node's custom style, the
// settings' style for certain volumes, then the user's preference.
TViewStyle RV_TBrowserContainerController::viewStyleFromState(QODictionary* state) const {
    if (state) {
        if (QOObject* name = state->objectForKey(QOSTR("ViewStyle")))
            return MapViewStyleStringToClassID(qo_cast<QOString>(name));
    }
    if (_viewSettings && _viewSettings->nodeHasCustomViewStyle()) return _viewSettings->customViewStyle();
    const TRENode node = target();
    // Disk images and read-only volumes use the style in their settings even when it is not marked
    // custom. The startup disk, system volumes of a group and the home node are left out, so they
    // follow the user's preference.
    if (node && node.IsVolume() && node != TRENodeFactory::StartupDisk() && !node.IsSystemVolumeOfGroup() &&
        node != TRENodeFactory::Home() && (node.IsDiskImage() || node.IsOnReadOnlyVolume()) && _viewSettings)
        return _viewSettings->viewStyle();
    return FourCharCodeToViewStyle(RV_TUserDefaults::fourCharCodeForRegID(UDefaults::RegistryID(184)));
}

// Replaces the view with one of another style while carrying over the selection and, where
// possible, the data source. The order matters: the new style is stored first, the selection is
// read from the old view, the view is rebuilt, and only then is the selection put back.
void RV_TBrowserContainerController::switchToViewStyle(TViewStyle style) {
    // Requests for the current style, or made while _binding is set, are ignored.
    if (style == _viewStyle || _binding) return;
    StFlagSetter switching(_isSwitchingViewStyle, true);
    // Unlike the flag above, this is not undone by leaving the scope. The matching false call is
    // near the end, so a return added in between would leave the manager in the switching state.
    TOpenContainerManager::Instance()->SetSwitchingViewStyles(true);
    const TViewStyle oldStyle = _viewStyle;
    // Must change before the rebuild: the browser class, sort order and grouping of the new view
    // are all worked out from _viewStyle.
    _viewStyle = style;
    setupViewSwitchAnimator();
    setPreferredViewStyle(style);
    {
        QOWindow* win = const_cast<RV_TBrowserContainerController*>(this)->window();
        UScriptRecording::SetViewStyle(win ? win->windowNumber() : 0, style);
        // The new view's first display waits: the switch, the new view's layout pass (the old
        // view's constraints leaving the window's solver, the new one's going in) and its drawing
        // are three turns of the main run loop, not one long one.
        if (win) win->_deferScheduledDisplayLayingOutFirst();
    }
    // Has to be read before buildBrowserView, which destroys the view that holds the selection.
    // UINT64_MAX means no limit on the count.
    TRENodeVector selection;
    getSelectedNodes_upTo(selection, UINT64_MAX);
    // A selection still waiting for its rows (a list whose rows go in in slices) goes over as it
    // stands.
    if (selection.empty() && _browserViewController)
        selection = browserViewController()->pendingNodesToSelectUpTo(UINT64_MAX);
    // Leaving the column view with a search on the path: no path holds a search node, so there is
    // nothing to wait for.
    willChangeValueForKey(QOSTR("viewStyle"));
    {
        // While this is set, setGroupBy only stores its value, which avoids rebuilding a view that
        // is about to be replaced anyway.
        StFlagSetter installing(_switchingViewStyleBeforeRecreatingBrowserView, true);
        setViewSettings(nodeViewSettings());
        if (_viewSettings) _viewSettings->setViewStyle(_viewStyle);
    }
    // Holds the old source through the rebuild. destroyBrowserView may drop it, and if its memory
    // were freed a new source could get the same address and pass for the old one in the
    // comparison below.
    TQORef<RV_TBrowserViewDataSource> previous(_dataSource.get());
    // The data source's setters take its write lock themselves.
    if (previous) previous->setSwitchingViewStyles(RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(175)));
    // Passing false for sameStyle means the old view's transient state is neither saved nor
    // restored.
    buildBrowserView_previousViewStyle(false, oldStyle);
    const bool reused = previous && previous.get() == _dataSource.get();
    // If the mark stayed on, a later destroyBrowserView could keep the source outside a style
    // switch.
    if (reused) previous->setSwitchingViewStyles(false);
    didChangeValueForKey(QOSTR("viewStyle"));
    if (_browserViewController) {
        // Animations for selection changes stay off until the transition has been started, so
        // restoring the selection does not animate on its own.
        browserViewController()->setSelectionChangedAnimationsEnabled(false);
        selectNodesNowOrLater(selection);
    }
    viewSwitchAnimator()->animateTransition();
    if (_browserViewController) browserViewController()->setSelectionChangedAnimationsEnabled(true);
    notifyViewStyleChanged();
    TOpenContainerManager::Instance()->SetSwitchingViewStyles(false);
    // A kept source only needs the new view to be told about it; a replaced one is flushed.
    if (reused) {
        if (_browserViewController) browserViewController()->reusingDataSource();
    } else {
        flushDatasource();
    }
}

void RV_TBrowserContainerController::alwaysOpenWithChanged() {
    if (!_viewSettings) return;
    // Updates the default style only if the pane already shows the node's own custom style and
    // browsing with it is on. It does not go through setPreferredViewStyle, so the stored
    // preference is not written here.
    if (_viewStyle == _viewSettings->viewStyle() && _viewSettings->nodeHasCustomViewStyle() &&
        _viewSettings->browseWithCustomViewStyle())
        setDefaultViewStyle(_viewStyle);
    QOWindow* win = window();
    // For a node without a custom style, only the container in the main window writes its style to
    // the settings.
    if (!_viewSettings->nodeHasCustomViewStyle() && win && win->isMainWindow()) _viewSettings->setViewStyle(_viewStyle);
}

// -- The browser view controller.

QOClass* RV_TBrowserContainerController::browserClassForViewStyle(TViewStyle style) const {
    // Anything other than the three known codes, 'none' included, gets the icon view class.
    if (style == 'Nlsv') return RV_TListViewController::Class();
    if (style == 'clmv') return RV_TColumnViewController::Class();
    if (style == 'icnv') return iconBrowserClassForTarget();
    return RV_TIconCollectionViewController::Class();
}

QOClass* RV_TBrowserContainerController::iconBrowserClassForTarget() const {
    return RV_TIconCollectionViewController::Class();
}

void RV_TBrowserContainerController::buildBrowserView_previousViewStyle(bool sameStyle, TViewStyle previousStyle) {
    (void)previousStyle;
    // This dictionary is handed on through the build and create steps to
    // commonFinishInitialization.
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    state->setObject_forKey(QOBoolean::True(), QOSTR("MaintainPreviewPaneVisibility"));
    buildBrowserView_containerState(sameStyle, state);
}

// Rebuilds the view in three stages: read what must survive from the old view, destroy it and
// create the new one, then apply what was read. Anything else that should outlive a rebuild has to
// be read before destroyBrowserView.
void RV_TBrowserContainerController::buildBrowserView_containerState(bool sameStyle, QODictionary* state) {
    if (sameStyle && _browserViewController) browserViewController()->saveTransientViewState();
    bool restoreScroll = false;
    double scrollDistance = 0;
    bool forceScrollToTop = false;
    if (_browserViewController && browserViewController()->shouldSaveAndRestoreScrollDistanceFromTop()) {
        restoreScroll = true;
        scrollDistance = browserViewController()->scrollDistanceFromTop();
        forceScrollToTop = browserViewController()->forceScrollToTop();
    }
    // Focus has to be judged while the old view is still in the window. It is not kept for a tag
    // container or when _doNotResetFirstResponder is set.
    const bool keepFocus =
        !_doNotResetFirstResponder && browserViewHasFocus() && !TTagContainerNode::IsTagContainerNode(target());
    TResponderPreserver focus(this, keepFocus);
    const bool wasActivePreview = _browserViewController && browserViewController()->isActiveOVWindowController();
    destroyBrowserView(false);
    // The source is still there only if destroyBrowserView judged it reusable. Otherwise the
    // target counts as unpopulated, because its contents have to be loaded again.
    if (!_dataSource) setTargetIsPopulated(false);
    createBrowserViewWithViewStyle_containerState(_viewStyle, state);
    RV_TViewOptionsSettingsController::sharedController()->setViewStyleForViewOptions(_viewStyle);
    if (wasActivePreview && _browserViewController) browserViewController()->becomeActiveOVWindowController();
    if (restoreScroll && _browserViewController) {
        browserViewController()->setScrollDistanceFromTop(scrollDistance);
        // Either view can ask for the top: with the old one true and the new one false, the result
        // is still true.
        browserViewController()->setForceScrollToTop(forceScrollToTop || browserViewController()->forceScrollToTop());
        browserViewController()->setShouldRestoreScrollDistance(true);
    }
    if (!_containerIsBeingCreated) containerContentChanged();
    // Counterpart of the save at the start, under the same condition.
    if (sameStyle && _browserViewController) browserViewController()->restoreTransientViewState();
}

void RV_TBrowserContainerController::createBrowserViewWithViewStyle_containerState(TViewStyle style,
                                                                                   QODictionary* state) {
    // Until this scope ends, setGroupBy stores a new value without starting another rebuild from
    // within this one.
    StFlagSetter creating(_browserViewIsBeingCreated, true);
    // A counter, so nested creations can each inhibit recording. The decrement is the last
    // statement, and a return added before it would leave recording off.
    ++UScriptRecording::sInhibitAllRecording;
    RV_TViewOptionsSettingsController::sharedController()->setTargetedViewOptionsSettings(_viewSettings.get());
    QOClass* cls = browserClassForViewStyle(style);
    // The static_cast below is valid only for subclasses of RV_TBrowserViewController, so any
    // other class is replaced by the icon view's.
    if (!cls || !cls->isSubclassOfClass(RV_TBrowserViewController::Class())) cls = iconBrowserClassForTarget();
    TAutoRef<RV_TBrowserViewController*> controller(
        static_cast<RV_TBrowserViewController*>(cls->createInstance())
            ->initWithTargetPath_containerLayoutManager_containerController(_targetPath, _containerLayoutManager.get(),
                                                                             this));
    _browserViewController = controller.get();
    // These come from the same methods that destroyBrowserView compares a source against, so a
    // source kept for a switch already agrees on sort, direction, folders first and group. The tag
    // check is not part of that comparison and can differ, for example when moving to columns.
    const TSortBy sort = sortBy();
    const TGroupBy group = calculatedGroupBy();
    const bool ascending = shouldSortInIncreasingOrderForSortBy(sort);
    const bool checkTags = shouldCheckChildrenForTags();
    const bool foldersFirst = shouldSortFoldersFirstForSortBy_groupBy(sort, group);
    // Taken before _dataSource is assigned below, since it is needed again after that.
    const bool isNew = !_dataSource;
    if (!isNew) {
        {
            RV_TBrowserViewDataSource* source = _dataSource.get();
            // Marks the source as being configured in bulk while the three setters run. The inner
            // scope ends this before the loading UI is updated.
            TSelectorValueSwitcher<bool> bulk([source] { return source->bulkConfigInProgress(); },
                                              [source](const bool& value) { source->setBulkConfigInProgress(value); },
                                              true);
            _dataSource->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler(sort, ascending, foldersFirst,
                                                                                      nullptr);
            _dataSource->setGroupBy(group);
            _dataSource->setCheckChildrenForTags(checkTags);
        }
        // A kept source may still be filling, so the loading UI follows the current flag. A new
        // source starts with the flag cleared, further down.
        configureLoadingUI(_isPopulationInProgress);
    } else {
        TAutoRef<RV_TBrowserViewDataSource*> source(
            (new RV_TBrowserViewDataSource)
                ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                    sort, ascending, foldersFirst, group, checkTags));
        _dataSource = source.get();
        // The busy observer was cleared along with the previous source, so a new one has to be
        // observed afresh.
        observeDataSourceBusyState();
    }
    browserViewController()->setDataSource(_dataSource.get());
    if (isNew) setIsPopulationInProgress(false);
    commonFinishInitialization(state);
    --UScriptRecording::sInhibitAllRecording;
}

// Takes down the view controller and, unless it can be reused, the data source. Without a view
// controller it does nothing, so the source stays as well.
void RV_TBrowserContainerController::destroyBrowserView(bool tearingDown) {
    if (!_browserViewController) return;
    StFlagSetter destroying(_browserViewIsBeingDestroyed, true);
    unbindViewSettings();
    bool keep = false;
    if (!tearingDown && _dataSource) {
        // The lock covers only the comparison and is released before the source may be torn down.
        StQOReadLock lock(_dataSource.get());
        const TSortBy sort = sortBy();
        const TGroupBy group = calculatedGroupBy();
        // The source survives only a style switch in which all four parameters still fit. A list
        // sorted by 'dnam' in descending order does not fit the icon view, where 'dnam' ascends,
        // so the source is dropped; the same list in ascending order with the same grouping and
        // folder order keeps it.
        keep = _dataSource->isSwitchingViewStyles() && _dataSource->sortBy() == sort &&
               _dataSource->groupBy() == group &&
               _dataSource->isSortInIncreasingOrder() == shouldSortInIncreasingOrderForSortBy(sort) &&
               _dataSource->isSortFoldersFirst() == shouldSortFoldersFirstForSortBy_groupBy(sort, group);
    }
    if (!keep && _dataSource) {
        // Cleared first, so that the source's own teardown is not reported as a change in its busy
        // state.
        _dataSourceBusyObserver.clear();
        _dataSource->aboutToTearDown();
        _dataSource = nullptr;
    }
    // Keeps the controller alive to the end of the method, even if one of the calls below leads to
    // the member being cleared.
    TQORef<RV_TBrowserViewController> controller(browserViewController());
    controller->stopEditing(false);
    controller->closeTarget();
    controller->aboutToTearDown();
    // Uses viewNoLoad so that a view that was never loaded is not created just to be removed.
    if (QOView* view = controller->viewNoLoad()) view->removeFromSuperview();
    // Closing a search's query waits for search.
    _browserViewController = nullptr;
}

RV_TBrowserViewSwitchAnimator* RV_TBrowserContainerController::viewSwitchAnimator() {
    // Created on first use and then kept for later switches.
    if (!_viewSwitchAnimator) {
        TAutoRef<RV_TBrowserViewSwitchAnimator*> animator(
            static_cast<RV_TBrowserViewSwitchAnimator*>((new RV_TBrowserViewSwitchAnimator)->init()));
        _viewSwitchAnimator = animator.get();
    }
    return _viewSwitchAnimator.get();
}

void RV_TBrowserContainerController::setupViewSwitchAnimator() {}

bool RV_TBrowserContainerController::makeBrowserViewFirstResponder() {
    return _browserViewController && browserViewController()->makeBrowserViewFirstResponder();
}

// -- Sort and grouping parameters.

TSortBy RV_TBrowserContainerController::sortBy() const {
    // Without settings the answer is 'dnam' in each style.
    RV_TNodeViewSettings* settings = _viewSettings.get();
    switch (_viewStyle) {
    case 'Nlsv':
        return settings ? settings->listViewSortColumn() : TSortBy('dnam');
    case 'clmv':
        return settings ? RV_TNodeViewSettings::sortByForColumnViewArrangeBy(settings->columnViewArrangeBy())
                        : TSortBy('dnam');
    case 'icnv': {
        if (!settings) return 'dnam';
        const TSortBy sort = RV_TNodeViewSettings::sortByForIconViewArrangeBy(settings->iconViewArrangeBy());
        // 'grid' and 'none' give no order to sort by, so the source gets 'dnam' instead.
        return (sort == 'grid' || sort == 'none') ? TSortBy('dnam') : sort;
    }
    default:
        return 'dnam';
    }
}

bool RV_TBrowserContainerController::shouldSortInIncreasingOrderForSortBy(TSortBy sortBy) const {
    // Only the list view has a stored direction. In the other styles the three codes below ascend
    // and the rest descend.
    if (_viewStyle == 'Nlsv') return _viewSettings ? _viewSettings->listViewSortOrderAscending() : true;
    return sortBy == 'dnam' || sortBy == 'kipl' || sortBy == 'ftat';
}

bool RV_TBrowserContainerController::shouldSortFoldersFirstForSortBy_groupBy(TSortBy sortBy, TGroupBy groupBy) const {
    // Any one of three conditions is enough: with the preference off and the sort at 'dnam',
    // grouping by 'kind' still puts folders first.
    return (RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(171)) && sortBy == 'dnam') || sortBy == 'kipl' || groupBy == 'kind';
}

TGroupBy RV_TBrowserContainerController::calculatedGroupBy() const {
    // Columns take the group from the view settings when the preference is on; in other cases the
    // container's own group applies. 'pnam' becomes 0 either way, so callers don't have to handle
    // it.
    TGroupBy group = (_viewStyle == 'clmv' && RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(120)) && _viewSettings)
                         ? _viewSettings->groupBy()
                         : groupBy();
    return group == 'pnam' ? TGroupBy(0) : group;
}

bool RV_TBrowserContainerController::shouldCheckChildrenForTags() const {
    return _viewStyle == 'clmv';
}

void RV_TBrowserContainerController::setGroupBy(TGroupBy group) {
    if (group == _groupBy) return;
    _groupBy = group;
    // The value is already stored at this point. Rebuilding now would re-enter a creation,
    // teardown or switch that is still under way.
    if (_containerIsBeingCreated || _browserViewIsBeingCreated || _browserViewIsBeingDestroyed ||
        _switchingViewStyleBeforeRecreatingBrowserView)
        return;
    // Comes before the reload because the new view controller is initialized with _targetPath.
    resolveReplicaNodesInTargetPath();
    reloadGroupView();
}

void RV_TBrowserContainerController::resolveReplicaNodesInTargetPath() {
    // Changes the nodes in place without going through setTargetPath_withViewStyle, so no path
    // change is announced from here.
    for (TRENode& node : _targetPath) node = node.GetOriginalNodeForReplica();
}

void RV_TBrowserContainerController::reloadGroupView() {
    // Saved before the rebuild destroys the view that holds it. The style stays the same, so the
    // transient view state is carried over as well.
    TRENodeVector selection;
    getSelectedNodes_upTo(selection, UINT64_MAX);
    buildBrowserView_previousViewStyle(true, 'none');
    selectNodesNowOrLater(selection);
    if (QOWindow* win = window()) win->displayIfNeeded();
}

bool RV_TBrowserContainerController::browserDefaultsToGroupView() const {
    return RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(127));
}

// -- View-style commands.

void RV_TBrowserContainerController::cmdViewAsIcons(QOObject* sender) {
    (void)sender;
    switchToViewStyle('icnv');
}

void RV_TBrowserContainerController::cmdViewAsList(QOObject* sender) {
    (void)sender;
    switchToViewStyle('Nlsv');
}

void RV_TBrowserContainerController::cmdViewAsColumns(QOObject* sender) {
    (void)sender;
    switchToViewStyle('clmv');
}

void RV_TBrowserContainerController::cmdViewAsSubmenu(QOObject* sender) {
    (void)sender;
}

bool RV_TBrowserContainerController::validateViewAsIcons(QOObject* sender) {
    // Validation also updates the item's check mark. A sender that is not a menu item still gets
    // the answer below.
    if (auto* item = qo_cast<QOMenuItem>(sender)) computeMarkForMenuItem_viewStyle(item, 'icnv');
    return targetAllowsStandardViewStyles();
}

bool RV_TBrowserContainerController::validateViewAsList(QOObject* sender) {
    if (auto* item = qo_cast<QOMenuItem>(sender)) computeMarkForMenuItem_viewStyle(item, 'Nlsv');
    return targetAllowsStandardViewStyles();
}

bool RV_TBrowserContainerController::validateViewAsColumns(QOObject* sender) {
    if (auto* item = qo_cast<QOMenuItem>(sender)) computeMarkForMenuItem_viewStyle(item, 'clmv');
    return targetAllowsStandardViewStyles();
}

void RV_TBrowserContainerController::computeMarkForMenuItem_viewStyle(QOMenuItem* item, TViewStyle style) const {
    item->setState(_viewStyle == style ? 1 : 0);
}

bool RV_TBrowserContainerController::targetAllowsStandardViewStyles() const {
    const TRENode node = target();
    // The kinds are tested only for a target that exists, so an empty target is not ruled out by
    // them.
    return !(node.IsWaveloNode() || (node && node.NodeIsAll(kNoStandardViewStyleKinds)));
}
