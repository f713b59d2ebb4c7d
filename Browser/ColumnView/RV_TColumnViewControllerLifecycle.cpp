// The column lifecycle: optimizer scopes, delayed opening, the target path from the columns, the
// column view's start and stop announcements, and opening, trimming and closing the target.
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRunSoon.h"
#include "Shared/TThread.h"
#include "Shared/TTimer.h"
#include "Shared/UDefaults.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The delay of the opens while the up or down arrow repeats, in seconds.
constexpr UDefaults::RegistryID kColumnDelayedOpeningInterval = UDefaults::RegistryID(249);

// The size test comes first because std::equal reads as many elements from b as a holds.
bool SameNodesInOrder(const TRENodeVector& a, const TRENodeVector& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A scope that sets a flag and gives back the value it found.
class StColumnFlagSwitch {
public:
    StColumnFlagSwitch(bool& flag, bool value) : fFlag(flag), fSaved(flag) { fFlag = value; }
    // Puts back the saved value instead of a plain false, so a scope nested in another that raised
    // the same flag leaves it raised.
    ~StColumnFlagSwitch() { fFlag = fSaved; }
    StColumnFlagSwitch(const StColumnFlagSwitch&) = delete;
    StColumnFlagSwitch& operator=(const StColumnFlagSwitch&) = delete;

private:
    bool& fFlag;
    bool fSaved;
};

} // namespace

// Installs the optimizer that the column view's announcements are handed to and returns the one it
// replaces, so a nested scope can put the outer one back. Null means that containers are opened
// and closed directly.
StColumnOptimizer* RV_TColumnViewController::setOptimizer(StColumnOptimizer* optimizer) {
    StColumnOptimizer* previous = _optimizer;
    _optimizer = optimizer;
    return previous;
}

// Each entry of _delayedContainers has a count for its pair of column and node: above zero asks
// for an open, below zero for a close, and zero for neither. With delayOpening the opens wait for
// the timer. The result is that of syncTargetPath.
bool RV_TColumnViewController::syncPathWithColumns_delayOpening_forwardKeydownsToNextColumn(
    const TColumnOptimizerContainers& containers, bool delayOpening, bool forward) {
    // Stopping the timer loses nothing, as its entries are still in _delayedContainers and join
    // the new ones. A further delayed call thus restarts the wait for the opens gathered so far.
    killDelayedContainerSynchingTimer();
    _delayedContainers.Merge(containers);
    if (_delayedContainers.empty()) {
        _delayedContainers.clear();
        return syncTargetPath(false);
    }
    _forwardKeydownsToNextColumn = forward;
    if (!delayOpening) {
        unwindOpenCloseContainers();
        return syncTargetPath(false);
    }
    // Closes now, opens later.
    TRENodeVector closes;
    // erase gives the next entry, so the iterator is advanced just past entries that stay. Counts
    // of -1, 0 and 2 leave the entry with 2 for the timer.
    for (auto entry = _delayedContainers.begin(); entry != _delayedContainers.end();) {
        if (entry->second < 0) {
            closes.push_back(entry->first.second);
            entry = _delayedContainers.erase(entry);
        } else if (entry->second == 0) {
            entry = _delayedContainers.erase(entry);
        } else {
            ++entry;
        }
    }
    (void)closeContainers(closes);
    TQOWeakPtr<RV_TColumnViewController> weakThis(this);
    QOTimer* timer = TTimer::ScheduledTimer(
        RV_TUserDefaults::gxFloatForRegID(kColumnDelayedOpeningInterval),
        [weakThis] {
            if (TQORef<RV_TColumnViewController> self = weakThis.LockRef()) self->delayedContainerSynching();
        },
        false, nullptr);
    _delayedContainerSynchingTimer = timer;
    return syncTargetPath(false);
}

void RV_TColumnViewController::unwindOpenCloseContainers() {
    TColumnOptimizerContainers pending;
    // The map is emptied before anything opens, so changes merged in meanwhile start a fresh map
    // and are neither lost nor mixed into the loop below.
    pending.swap(_delayedContainers);
    TRENodeVector opens;
    std::vector<int64_t> openColumns;
    TRENodeVector closes;
    for (const auto& [key, count] : pending) {
        if (count > 0) {
            opens.push_back(key.second);
            openColumns.push_back(key.first);
        } else if (count < 0) {
            closes.push_back(key.second);
        }
    }
    const TRENodeVector opened = openContainers(opens);
    if (opened.empty()) {
        // An alias folder opened again while its target is already open shows its target anew.
        for (size_t i = 0; i < opens.size(); ++i)
            if (ColumnNodeIsAlias(opens[i]))
                if (QOBrowser* browser = columnBrowser()) browser->reloadColumn(openColumns[i]);
    }
    (void)closeContainers(closes);
}

// Reached from the timer and from the task posted by deferOptimizerContainers. Whichever runs
// first stops the timer and takes all entries gathered by then.
void RV_TColumnViewController::delayedContainerSynching() {
    killDelayedContainerSynchingTimer();
    if (!_delayedContainers.empty()) unwindOpenCloseContainers();
    syncTargetPath(false);
}

void RV_TColumnViewController::killDelayedContainerSynchingTimer() {
    if (!_delayedContainerSynchingTimer) return;
    _delayedContainerSynchingTimer->invalidate();
    _delayedContainerSynchingTimer = nullptr;
}

// Gathers changes for one posted task: three calls before it runs merge into the same map and post
// once.
void RV_TColumnViewController::deferOptimizerContainers(const TColumnOptimizerContainers& containers) {
    _delayedContainers.Merge(containers);
    if (_deferredContainerSynchingPending) return;
    _deferredContainerSynchingPending = true;
    TQOWeakPtr<RV_TColumnViewController> weakThis(this);
    TRunSoon::Post([weakThis] {
        TQORef<RV_TColumnViewController> self = weakThis.LockRef();
        if (!self) return;
        // Lowered before the work, so a call made during the synching posts a new task for its own
        // changes.
        self->_deferredContainerSynchingPending = false;
        self->delayedContainerSynching();
    });
}

// Reads the path back from the columns and hands it on if it differs from targetPath(), or in any
// case with force. Returns true once a path has been set.
bool RV_TColumnViewController::syncTargetPath(bool force) {
    // While _configuring is set the columns are still being built from a path, and reading them
    // back could cut that path short.
    if (_configuring || lastColumn() == -1 || lastContainerColumn() < 0) return false;
    QOBrowser* browser = columnBrowser();
    if (!browser) return false;
    TRENodeVector path;
    const int64_t last = lastContainerColumn();
    for (int64_t i = 0; i <= last; ++i) {
        QOBrowserTableView* table = browser->_tableViewInColumn(i);
        auto* controller = table ? qo_cast<QOBrowserTableColumnViewController>(table->delegate()) : nullptr;
        const TRENodeVector nodes = TRENodeVectorFromItem(controller ? controller->representedObject() : nullptr);
        // The path ends at the first column without a node: with nodes in columns 0, 1 and 3 but
        // none in 2, it has two entries.
        if (nodes.empty()) break;
        path.push_back(nodes.front());
    }
    if (path.empty()) return false;
    if (!force && SameNodesInOrder(path, targetPath())) return false;
    setInternalTargetPath(path);
    if (RV_TBrowserContainerController* container = containerController())
        container->setTargetPath_withViewStyle_rebuildView(path, 'none', false);
    return true;
}

bool RV_TColumnViewController::shouldObserveOrUnobserveNode_forColumn(const TRENode& node, long column) {
    if (column > lastContainerColumn() || node == _brokenAlias) return false;
    return shouldShowChildrenForNode(containerNodeForTarget(node));
}

void RV_TColumnViewController::columnView_willStartUsingItem_forColumn(RV_TColumnView* view, QOObject* item,
                                                                       int64_t column) {
    for (const TRENode& node : TRENodeVectorFromItem(item)) columnView_willStartUsingNode_forColumn(view, node, column);
}

// An installed optimizer takes the open, and the path is left alone here. Without one the
// container opens at once and the node is appended: [root, A] becomes [root, A, B] when B starts.
void RV_TColumnViewController::columnView_willStartUsingNode_forColumn(RV_TColumnView*, const TRENode& node,
                                                                       long column) {
    if (!shouldObserveOrUnobserveNode_forColumn(node, column)) return;
    if (_optimizer) {
        _optimizer->OpenContainer(column, node);
        return;
    }
    openContainer(node);
    // While the controller builds or removes columns itself, the path is the one it builds.
    if (_configuring) return;
    TRENodeVector path = targetPath();
    path.push_back(node);
    setInternalTargetPath(path);
}

void RV_TColumnViewController::columnView_willStopUsingItem_forColumn(RV_TColumnView* view, QOObject* item,
                                                                      int64_t column) {
    columnView_willStopUsingNodes_forColumn(view, TRENodeVectorFromItem(item), column);
}

// Counterpart of the start announcement. Without an optimizer each node closes its container and
// takes one entry off the end of the path; while _configuring is set the container still closes
// but the path keeps its entries.
void RV_TColumnViewController::columnView_willStopUsingNodes_forColumn(RV_TColumnView*, const TRENodeVector& nodes,
                                                                       long column) {
    if (column <= lastContainerColumn()) {
        for (const TRENode& node : nodes) {
            if (_optimizer) {
                _optimizer->CloseContainer(column, node);
                continue;
            }
            closeContainer(node);
            if (_configuring) continue;
            TRENodeVector path = targetPath();
            if (!path.empty()) path.pop_back();
            setInternalTargetPath(path);
        }
        return;
    }
    // The preview column stops; no preview pane is kept here.
}

// Makes the columns match the target path. _configuring stays set to the end, so the announcements
// made on the way do not change the path being built, and syncTargetPath returns at once.
void RV_TColumnViewController::openTarget() {
    StColumnFlagSwitch configuring(_configuring, true);
    QOBrowser* browser = columnBrowser();
    if (!_resolvedTargetPath.empty() && browser) {
        const TRENodeVector opened = openedContainers();
        const std::unordered_set<TRENode> openSet(opened.begin(), opened.end());
        // Size and membership are compared, not order. Opened {A, B} against the path [A, C]
        // differs by the missing C; opened {A, B, C} against [A, B] differs by size.
        bool differs = opened.size() != _resolvedTargetPath.size();
        for (const TRENode& node : _resolvedTargetPath)
            if (!openSet.count(node)) differs = true;
        if (differs) {
            // The data source takes its write lock for this itself (the lock is not recursive).
            if (RV_TBrowserViewDataSource* source = dataSource()) source->setAlwaysVisibleNodes(_unResolvedTargetPath);
            // A column the view made before (its root's, when it got its delegate) goes first, so
            // that the path's containers open with the data source they are listed by.
            if (browser->lastColumn() >= 0) browser->setLastColumn(-1);
            {
                StColumnOptimizer optimizer(this, false, false);
                StColumnFlagSwitch settingPath(_settingSelectionPath, true);
                // Column 0 shows the root (the browser's root item), each later column the path's
                // next node.
                const TRENodeVector path = _unResolvedTargetPath;
                if (browser->lastColumn() < 0 || TRENode(qo_cast<RVNode>(browser->parentForItemsInColumn(0))) != path.front())
                    browser->loadColumnZero();
                if (browser->lastColumn() > 0) browser->setLastColumn(0);
                for (size_t i = 1; i < path.size(); ++i) browser->addColumnForItem(path[i].GetRVNode());
                // A container listed already shows its rows at once: the path's next folder is
                // selected in it now, as the change lists select it in a container still listed.
                for (size_t i = 0; i + 1 < path.size(); ++i) {
                    RV_TBrowserTableView* table = tableForColumn(static_cast<int64_t>(i));
                    if (!table || table->numberOfSelectedRows() > 0) continue;
                    const int64_t row = table->rowForNode(path[i + 1]);
                    if (row >= 0)
                        table->selectRowIndexes_byExtendingSelection(
                            QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)), false);
                }
            }
            setBrowserIsShowingNimbra();
        }
    }
    // Set even if the columns already matched: the next key that handleKeyDown_currentKey passes
    // on then moves the focus to the last container column first.
    _forwardKeydownsToNextColumn = true;
    configureRowHeight();
    if (browser) browser->scrollColumnToVisible(browser->lastColumn());
}

// The columns go while _configuring is set, so their stop announcements leave the target path
// alone. The loop at the end still needs that path to drop the alias target of each node.
void RV_TColumnViewController::closeTarget() {
    _closingTarget = true;
    {
        StColumnFlagSwitch configuring(_configuring, true);
        StColumnOptimizer optimizer(this, false, false);
        if (QOBrowser* browser = columnBrowser()) browser->setLastColumn(-1);
    }
    for (const TRENode& node : _unResolvedTargetPath) _resolvedAliasTable.RemoveAliasTarget(node);
}

// Cuts the columns back to path, which must be a leading part of _unResolvedTargetPath. Returns
// false, with the columns untouched, if path is longer or differs, or if node is an alias.
bool RV_TColumnViewController::trimPath_forNode(TRENodeVector& path, const TRENode& node) {
    if (path.size() > _unResolvedTargetPath.size()) return false;
    if (ColumnNodeIsAlias(node)) {
        // This node now counts as a leaf and its start announcements are refused, so the alias
        // gets no column of its own.
        _brokenAlias = node;
        return false;
    }
    if (!std::equal(path.begin(), path.end(), _unResolvedTargetPath.begin())) return false;
    StColumnOptimizer optimizer(this, false, false);
    if (QOBrowser* browser = columnBrowser()) {
        // Column indexes start at 0, so a path of two nodes keeps columns 0 and 1. An empty path
        // gives -1, the value closeTarget uses to remove all columns.
        browser->setLastColumn(static_cast<int64_t>(path.size()) - 1);
        if (QOBrowserTableView* table = tableViewForColumn(lastContainerColumn()))
            table->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSet(), false);
    }
    return true;
}

// The optimizer is emptied and detached before the base class tears down, so later announcements
// take the direct route instead of reaching it.
void RV_TColumnViewController::aboutToDestroyBrowserView() {
    if (_optimizer) {
        _optimizer->ClearStack();
        setOptimizer(nullptr);
    }
    RV_TBrowserViewController::aboutToDestroyBrowserView();
}

// One qualifying node sets the flag for the whole path. The loop goes on after a hit, since the
// tables of the later columns still have to get their modes.
void RV_TColumnViewController::setBrowserIsShowingNimbra() {
    _isShowingNimbraDriveContent = false;
    const TRENode home = TRENodeFactory::Home();
    for (size_t i = 0; i < _resolvedTargetPath.size(); ++i) {
        const TRENode& node = _resolvedTargetPath[i];
        if (RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(node) ||
            (node == home &&
             (RV_TNimbraAccountManager::desktopIsInTheCloud() || RV_TNimbraAccountManager::documentsIsInTheCloud())))
            _isShowingNimbraDriveContent = true;
        if (RV_TBrowserTableView* table = tableForColumn(static_cast<int64_t>(i))) {
            if (node.IsSLItem(true)) table->setStorlinkMode(true);
            table->setComputedNimbraAndStorlinkModes(true);
        }
    }
}

bool RV_TColumnViewController::shouldDelayNextPreviewPaneRetargetForCurrentKey(uint16_t currentKey) {
    return currentKey == 0xF700 || currentKey == 0xF701;
}

void RV_TColumnViewController::selectionChangedByUserAction(bool byUser) {
    if (_optimizer) {
        _optimizer->SelectionChanged(byUser);
        return;
    }
    RV_TBrowserViewController::selectionChangedByUserAction(byUser);
}
