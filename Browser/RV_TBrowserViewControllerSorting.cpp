// RV_TBrowserViewController: the sort key bound to the view settings, re-sort requests to the
// data source, and the questions about grouping.
#include "Browser/RV_TBrowserViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Shared/TThread.h"

#include <functional>
#include <memory>
#include <utility>

namespace {

const TRENode& SortingNilNode() {
    // The static lives until the program ends, so callers can be handed a reference to it where
    // there is no group to return.
    static const TRENode nilNode;
    return nilNode;
}

} // namespace

void RV_TBrowserViewController::setSortBy(TSortBy sortBy) {
    // Setting the same value again sends no change notification and causes no re-sort, which also
    // stops a bound setting from echoing back.
    if (sortBy == _sortBy) return;
    QOChangeValueForKey(this, QOSTR("sortBy"), [&] { _sortBy = sortBy; });
    // During the initial configuration the new key is stored and announced, but observers and the
    // data source are left alone.
    if (isInitialConfigInProgress()) return;
    adjustObserverOptions();
    // Without groups the subclass re-sorts through its own arrangement.
    if (isGrouping()) resortDataSource(false);
}

void RV_TBrowserViewController::bindViewSettings() {
    // Ties this controller's own sortBy to the one in its view settings, so a change there arrives
    // through setSortBy.
    _sortByBinder.Bind(this, "sortBy", this, "viewSettings.sortBy", nullptr);
    privateBindSettings();
}

void RV_TBrowserViewController::unbindViewSettings() {
    // The earlier value is put back at the end instead of false, so a nested call does not end the
    // unbinding state of the outer one.
    const bool wasUnbinding = _unbindingViewSettings;
    _unbindingViewSettings = true;
    _sortByBinder.Unbind();
    // Each binder unbinds as it goes.
    _viewSettingsBinders.clear();
    _unbindingViewSettings = wasUnbinding;
}

void RV_TBrowserViewController::refreshNodeSettings(bool alreadyRefreshing) {
    if (RV_TNodeViewSettings* settings = viewSettings()) settings->refreshSettings(alreadyRefreshing);
}

void RV_TBrowserViewController::resortDataSource(bool reveal) {
    // Passes an empty completion, which is why the code that runs completions tests them first.
    resortDataSource_withSortBy_completionHandler(reveal, sortBy(), rstd::unique_function<void()>());
}

// Asks the data source to sort again only if the key, the direction or the folders-first rule
// differs. If all three match, the completion runs directly and nothing is revealed, even with
// reveal set. Without a data source the method returns and the completion is not called.
void RV_TBrowserViewController::resortDataSource_withSortBy_completionHandler(
    bool reveal, TSortBy sortBy, rstd::unique_function<void()>&& completion) {
    TQORef<RV_TBrowserViewDataSource> dataSource = _dataSource;
    if (!dataSource) return;
    // Direction and folder placement come from the container and are worked out before the lock is
    // taken, so the container is not called while the source is held.
    const bool increasing = shouldSortInIncreasingOrderForSortBy(sortBy);
    const bool foldersFirst = shouldSortFoldersFirstForSortBy_groupBy(sortBy, groupBy());
    bool unchanged = false;
    {
        // One hold covers the comparison and the request, so no worker result is installed
        // between them.
        StQOWriteLock lock(dataSource.get());
        unchanged = dataSource->sortBy() == sortBy && dataSource->isSortInIncreasingOrder() == increasing &&
                    dataSource->isSortFoldersFirst() == foldersFirst;
        if (!unchanged) {
            // Copies of the lambda share this one completion. It is moved out of the parameter
            // only on this path, so the parameter is still intact for the unchanged case below.
            auto callerCompletion = std::make_shared<rstd::unique_function<void()>>(std::move(completion));
            TQOWeakPtr<RV_TBrowserViewController> weakThis(this);
            dataSource->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler(
                sortBy, increasing, foldersFirst, [weakThis, reveal, callerCompletion]() {
                    TQORef<RV_TBrowserViewController> self = weakThis.LockRef();
                    // If the controller is gone by the time the sort finishes, the caller's
                    // completion is skipped along with the reveal.
                    if (!self) return;
                    if (*callerCompletion) (*callerCompletion)();
                    if (!reveal) return;
                    // The selection is read after the sort and after the caller's completion, so a
                    // selection made by that completion is the one revealed.
                    TRENodeVector selection;
                    self->getSelectedNodes(selection);
                    if (!selection.empty()) self->revealNodes_select(selection, false);
                });
        }
    }
    // Runs after the write lock is released, so the completion may use the data source without the
    // lock being held here.
    if (unchanged && completion) completion();
}

bool RV_TBrowserViewController::shouldSortInIncreasingOrderForSortBy(TSortBy sortBy) const {
    TQORef<RV_TBrowserContainerController> container = containerController();
    // Without a container the answer is false, which means decreasing order.
    return container && container->shouldSortInIncreasingOrderForSortBy(sortBy);
}

bool RV_TBrowserViewController::shouldSortFoldersFirstForSortBy_groupBy(TSortBy sortBy,
                                                                        TGroupBy groupBy) const {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->shouldSortFoldersFirstForSortBy_groupBy(sortBy, groupBy);
}

TGroupBy RV_TBrowserViewController::groupBy() const {
    TQORef<RV_TBrowserContainerController> container = containerController();
    // Without a container the result is 0, the same value whatever the view shows.
    return container ? container->groupBy() : 0;
}

bool RV_TBrowserViewController::groupingByTag() {
    return isGrouping() && groupBy() == 'ftat';
}

bool RV_TBrowserViewController::nodeIsGroupNode(const TRENode& node) const {
    return isGrouping() && bvds_internal::IsGroupNode(node);
}

const TRENode& RV_TBrowserViewController::groupNodeOfNode(const TRENode& node) {
    if (!isGrouping() || !_dataSource) return SortingNilNode();
    // Asks the groups in their sorted order and stops at the first one that contains the node. The
    // cost grows with the number of groups, which matters when this is called for many nodes.
    for (const TRENode& group : _dataSource->sortedGroupNodesForContainerNode(target()))
        if (_dataSource->isNode_childOfContainerNode(node, group)) return group;
    return SortingNilNode();
}
