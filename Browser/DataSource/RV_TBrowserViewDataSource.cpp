// The data source's object, its readers and the small objects around it. The worker machinery is
// in RV_TBrowserViewDataSourceWorker.cpp, opening and closing in ...Containers.cpp, re-sorting,
// regrouping and tag rechecks in ...Resort.cpp.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"

#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Shared/TCountedSetUp.h"
#include "Platform/Object/QOCheck.h"

using namespace bvds_internal;

// A const at namespace scope has internal linkage by default; the extern declarations in the
// included header are what let other files link to these three names.
const char* const kBrowserViewDataSourceChangedNotification = "kBrowserViewDataSourceChangedNotification";
const char* const kBrowserViewDataSourceChangedNotificationDataKey =
    "kBrowserViewDataSourceChangedNotificationDataKey";
const char* const kBrowserViewDataSourceBusyStateChangedNotification =
    "kBrowserViewDataSourceBusyStateChangedNotification";

// ---------------------------------------------------------------------------------------------
// Busy tokens

QO_DEFINE_CLASS(RV_TBVDSBusyStateIncrementer, QOObject)
QO_END_CLASS

RV_TBVDSBusyStateIncrementer*
RV_TBVDSBusyStateIncrementer::initWithDataSource(RV_TBrowserViewDataSource* dataSource) {
    // Held weakly, so an outstanding token does not keep the data source alive. A null data source
    // makes a token that counts nothing.
    _weakDataSource = TQOWeakPtr<QOObject>(dataSource);
    if (dataSource) dataSource->_incrementBusyStateRefCount();
    return this;
}

void RV_TBVDSBusyStateIncrementer::aboutToTearDown() {
    // The strong reference keeps the data source alive while its count is lowered. If it is
    // already gone there is no count left to lower.
    if (TQORef<QOObject> dataSource = _weakDataSource.LockRef())
        static_cast<RV_TBrowserViewDataSource*>(dataSource.get())->_decrementBusyStateRefCount();
    // A second call finds nothing.
    _weakDataSource = nullptr;
}

// Covers a token that is released without an explicit teardown. After aboutToTearDown the weak
// pointer is cleared, so the count is not lowered a second time.
RV_TBVDSBusyStateIncrementer::~RV_TBVDSBusyStateIncrementer() {
    if (!_weakDataSource.Expired()) aboutToTearDown();
}

// ---------------------------------------------------------------------------------------------
// Bulk configuration state

QO_DEFINE_CLASS(RV_TBVDSBulkConfigChangedState, QOObject)
QO_END_CLASS

std::function<void()> RV_TBVDSBulkConfigChangedState::sortByCompletionHandler() const {
    // The handler is copied under the mutex, so the caller runs its own copy with the mutex
    // released and a concurrent set cannot change it halfway.
    std::lock_guard<std::mutex> lock(fHandlerMutex);
    return fSortByCompletionHandler;
}

void RV_TBVDSBulkConfigChangedState::setSortByCompletionHandler(const std::function<void()>& handler) {
    // Declared outside the locked block so that the old handler is destroyed after the mutex is
    // released. Destroying it can run destructors of captured objects, and one that came back to
    // this object would deadlock on the non-recursive mutex.
    std::function<void()> replaced;
    {
        std::lock_guard<std::mutex> lock(fHandlerMutex);
        replaced = std::exchange(fSortByCompletionHandler, handler);
    }
}

// ---------------------------------------------------------------------------------------------
// The data source

QO_DEFINE_CLASS(RV_TBrowserViewDataSource, QOObject)
QO_METHOD(coalescingNodeObserver_nodesAdded_toObservedNode,
          "coalescingNodeObserver:nodesAdded:toObservedNode:")
QO_METHOD(coalescingNodeObserver_nodesChanged_inObservedNode,
          "coalescingNodeObserver:nodesChanged:inObservedNode:")
QO_METHOD(coalescingNodeObserver_nodesDeleted_fromObservedNode,
          "coalescingNodeObserver:nodesDeleted:fromObservedNode:")
QO_METHOD(coalescingNodeObserver_glimraAttrSyncCompleted, "coalescingNodeObserver:glimraAttrSyncCompleted:")
QO_METHOD(coalescingNodeObserver_groupDefinitionChanged, "coalescingNodeObserver:groupDefinitionChanged:")
QO_METHOD(coalescingNodeObserver_openSyncStarted, "coalescingNodeObserver:openSyncStarted:")
QO_METHOD(coalescingNodeObserver_openSyncCompleted, "coalescingNodeObserver:openSyncCompleted:")
QO_METHOD(coalescingNodeObserver_openChildListUpdated, "coalescingNodeObserver:openChildListUpdated:")
QO_METHOD(lockForRead, "lockForRead")
QO_METHOD(unlockForRead, "unlockForRead")
QO_METHOD(lockForWrite, "lockForWrite")
QO_METHOD(unlockForWrite, "unlockForWrite")
QO_ADOPTS(TReadWriteLockingProtocol)
QO_ADOPTS(Tavin::TCoalescingNodeObserverProtocol)
QO_END_CLASS

namespace {

// The answers for a node without an entry; the group readers have their own.
const TRENodeVector& EmptyChildren() {
    // Allocated once and never deleted, so a reference handed out earlier remains valid even
    // during static destruction at exit.
    static const TRENodeVector* const sEmpty = new TRENodeVector;
    return *sEmpty;
}

const TRENodeVector& EmptyGroupNodes() {
    static const TRENodeVector* const sEmpty = new TRENodeVector;
    return *sEmpty;
}

} // namespace

// Sets up the observer, the worker queue and the callback queue, then the default settings. The
// maps start empty and nothing is scheduled here.
RV_TBrowserViewDataSource* RV_TBrowserViewDataSource::init() {
    _nodeObserver = MakeShared<TCoalescingNodeObserverTavinBridge>(
        static_cast<Tavin::TCoalescingNodeObserverProtocol*>(this));
    // A deleted node stays observed: the data source stops its observations itself.
    _nodeObserver->SetClearObserversOnNodeDeleted(false);
    // The queue must be serial: steps then run one at a time in the order they were scheduled, so
    // a close requested after an open is worked out after it.
    _workerSerialQueue = TAutoRef<QODispatchQueue*>(QODispatchQueue::Create(
        "TBrowserViewDataSource", QODispatchQueueAttr::Serial(kQOQoSClassUserInteractive, -1)));
    _callBackQueue = std::make_unique<TBlockingQueue>();
    // Starts as an empty set rather than null, so readers can use the pointer without a check.
    _alwaysVisibleNodes = std::make_shared<const TAlwaysVisibleNodeSet>();
    _sortBy = 'dnam';
    _isSortInIncreasingOrder = true;
    _isSortFoldersFirst = false;
    _groupBy = 0;
    // Balanced by Finalize in the destructor, so init has to run once for each object.
    TCountedSetUp::Initialize();
    return this;
}

// Runs init first, because init writes its own defaults over the same fields. The values are then
// stored directly instead of through the setters: no container is open yet, so there is nothing to
// re-sort or regroup.
RV_TBrowserViewDataSource*
RV_TBrowserViewDataSource::initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
    TSortBy sortBy, bool increasing, bool foldersFirst, TGroupBy groupBy, bool checkChildrenForTags) {
    init();
    _sortBy = sortBy;
    _isSortInIncreasingOrder = increasing;
    _isSortFoldersFirst = foldersFirst;
    _groupBy = groupBy;
    _checkChildrenForTags = checkChildrenForTags;
    return this;
}

// May run on any thread. On the main thread the observer is simply released with the other
// members; elsewhere it is moved into a closure, which becomes its owner until it is destroyed.
RV_TBrowserViewDataSource::~RV_TBrowserViewDataSource() {
    // The last owner may be a worker step. The observer's deliveries and their scheduling belong to
    // the main thread, so it is let go there; it holds this object only weakly, and a weak
    // reference to an object being destroyed yields nothing.
    if (_nodeObserver && !IsMainThread())
        CallOnMainThreadHelper(rstd::unique_function<void()>([observer = std::move(_nodeObserver)]() {}),
                               true);
    TCountedSetUp::Finalize();
}

// ---------------------------------------------------------------------------------------------
// Readers

namespace {

// Uses find rather than operator[], which would insert an entry for an unknown node and so change
// the map under a mere read lock. The pointer is good only until the entry is erased.
const TChildrenData* FindEntry(const TNodeToChildrenDataMap& map, const TRENode& node) {
    auto it = map.find(node);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

// The reference points into the live entry, so it is only good under the read lock. In group mode
// a container gives its group nodes and a group node gives its members.
const TRENodeVector&
RV_TBrowserViewDataSource::sortedChildrenForContainerNode(const TRENode& container) const {
    const TChildrenData* entry = FindEntry(_nodeToChildrenDataMap, container);
    return entry ? entry->sortedChildren.Order() : EmptyChildren();
}

size_t RV_TBrowserViewDataSource::numberOfSortedChildrenForContainerNode(const TRENode& container) const {
    const TChildrenData* entry = FindEntry(_nodeToChildrenDataMap, container);
    return entry ? entry->sortedChildren.Size() : 0;
}

const TRENode& RV_TBrowserViewDataSource::childOfContainerNode_atIndex(const TRENode& container,
                                                                       size_t index) const {
    const TChildrenData* entry = FindEntry(_nodeToChildrenDataMap, container);
    return entry ? entry->sortedChildren.NodeAtIndex(index) : TRENode::kNilNode;
}

// Passes on the sorted map's answer for a missing child unchanged, so the callers that compare
// with kBVDSNotFound depend on the two values being equal.
int64_t RV_TBrowserViewDataSource::indexForChild_forContainerNode(const TRENode& child,
                                                                  const TRENode& container) const {
    const TChildrenData* entry = FindEntry(_nodeToChildrenDataMap, container);
    return entry ? static_cast<int64_t>(entry->sortedChildren.IndexForNode(child)) : kBVDSNotFound;
}

bool RV_TBrowserViewDataSource::isNode_childOfContainerNode(const TRENode& child,
                                                            const TRENode& container) const {
    return indexForChild_forContainerNode(child, container) != kBVDSNotFound;
}

// True for every node that has an entry, which in group mode includes group nodes.
// _isContainerNode leaves those out.
bool RV_TBrowserViewDataSource::isContainerNode(const TRENode& node) const {
    return _nodeToChildrenDataMap.find(node) != _nodeToChildrenDataMap.end();
}

const TRENodeVector&
RV_TBrowserViewDataSource::sortedGroupNodesForContainerNode(const TRENode& container) const {
    // The group data lookup tells a container from a group node. Both have entries, and without
    // the check a group node would answer its members as if they were groups.
    if (isInGroupMode() && _containerNodeToGroupDataMap.count(container))
        return sortedChildrenForContainerNode(container);
    return EmptyGroupNodes();
}

// Counts from the group data, not from the container's entry, so a group node, which has no group
// data of its own, answers 0.
size_t RV_TBrowserViewDataSource::numberOfGroupNodesForContainerNode(const TRENode& container) const {
    if (!isInGroupMode()) return 0;
    auto it = _containerNodeToGroupDataMap.find(container);
    return it == _containerNodeToGroupDataMap.end() ? 0 : it->second.groupToClientNodeMap.size();
}

int64_t RV_TBrowserViewDataSource::indexForGroupNode_forContainerNode(const TRENode& groupNode,
                                                                      const TRENode& container) const {
    if (!isInGroupMode()) return kBVDSNotFound;
    return indexForChild_forContainerNode(groupNode, container);
}

const TRENode& RV_TBrowserViewDataSource::groupNodeOfContainerNode_atIndex(const TRENode& container,
                                                                           size_t index) const {
    if (!isInGroupMode()) return TRENode::kNilNode;
    return childOfContainerNode_atIndex(container, index);
}

// Flattens the groups in display order. With group A holding a1 and a2 and group B holding b1, the
// result is A, a1, a2, B, b1, or a1, a2, b1 without countGroups. The vector is emptied first in
// every case, so outside group mode it comes back empty.
void RV_TBrowserViewDataSource::getGroupedChildren_forContainerNode_countGroups(TRENodeVector& children,
                                                                                const TRENode& container,
                                                                                bool countGroups) const {
    children.clear();
    if (!isInGroupMode()) return;
    for (const TRENode& group : sortedChildrenForContainerNode(container)) {
        if (countGroups) children.push_back(group);
        const TRENodeVector& members = sortedChildrenForContainerNode(group);
        children.insert(children.end(), members.begin(), members.end());
    }
}

// The length of the list that getGroupedChildren builds. Two groups with 2 and 1 members give 2 +
// 2 + 1 = 5 with countGroups and 3 without. Only a sum is needed, so the groups are taken from the
// group data without regard to display order.
size_t
RV_TBrowserViewDataSource::numberOfGroupedChildrenForContainerNode_countGroups(const TRENode& container,
                                                                               bool countGroups) const {
    if (!isInGroupMode()) return 0;
    auto it = _containerNodeToGroupDataMap.find(container);
    if (it == _containerNodeToGroupDataMap.end()) return 0;
    const TRENodeVector groups = it->second.groupToClientNodeMap.ClientNodes();
    size_t count = countGroups ? groups.size() : 0;
    for (const TRENode& group : groups) {
        // A group that has no entry adds no members, though it is still counted as a group.
        if (const TChildrenData* entry = FindEntry(_nodeToChildrenDataMap, group))
            count += entry->sortedChildren.Size();
    }
    return count;
}

// Finds the row without building the flat list, by taking each group's rows off the index until it
// falls inside one. With A (a1, a2), B (b1) and countGroups, index 3 becomes 2 after A's own row
// and 0 after its two members, so B is the answer. An index past the end gives the nil node.
const TRENode& RV_TBrowserViewDataSource::groupedChildOfContainerNode_atIndex_countGroups(
    const TRENode& container, size_t index, bool countGroups) const {
    if (!isInGroupMode()) return TRENode::kNilNode;
    size_t i = index;
    for (const TRENode& group : sortedChildrenForContainerNode(container)) {
        if (countGroups) {
            // Testing for 0 before the decrement keeps the unsigned index from wrapping round.
            if (i == 0) return group;
            --i;
        }
        const TChildrenData* entry = FindEntry(_nodeToChildrenDataMap, group);
        const size_t members = entry ? entry->sortedChildren.Size() : 0;
        // A missing entry has 0 members, so this test fails for it and the null pointer is never
        // followed. When the test fails i is at least members, so the subtraction below cannot
        // wrap.
        if (i < members) return entry->sortedChildren.NodeAtIndex(i);
        i -= members;
    }
    return TRENode::kNilNode;
}

// The inverse of groupedChildOfContainerNode_atIndex_countGroups; both must be given the same
// countGroups. For b1 in A (a1, a2), B (b1), the total is 3 after group A and 4 after B's own row,
// and index 0 in B gives 4. Without countGroups the answer is 2, and a group node is not found as
// a row.
int64_t RV_TBrowserViewDataSource::indexForGroupedChild_forContainerNode_countGroups(const TRENode& node,
                                                                                     const TRENode& container,
                                                                                     bool countGroups) const {
    if (!isInGroupMode()) return kBVDSNotFound;
    int64_t total = 0;
    for (const TRENode& group : sortedChildrenForContainerNode(container)) {
        if (countGroups) {
            if (node == group) return total;
            ++total;
        }
        if (const TChildrenData* entry = FindEntry(_nodeToChildrenDataMap, group)) {
            const int64_t index = static_cast<int64_t>(entry->sortedChildren.IndexForNode(node));
            // The comparison must come before the addition: kBVDSNotFound is the largest int64_t,
            // and adding a positive total to it would overflow.
            if (index != kBVDSNotFound) return total + index;
            total += static_cast<int64_t>(entry->sortedChildren.Size());
        }
    }
    return kBVDSNotFound;
}

bool RV_TBrowserViewDataSource::isNode_groupedChildOfContainerNode(const TRENode& node,
                                                                   const TRENode& container) const {
    // Passes true so that group nodes are accepted as well as members.
    return indexForGroupedChild_forContainerNode_countGroups(node, container, true) != kBVDSNotFound;
}

// The first test turns away ordinary nodes before any lookup. The mode needs no check, since the
// group data map is empty outside group mode.
bool RV_TBrowserViewDataSource::isGroupNode_inContainerNode(const TRENode& node,
                                                            const TRENode& container) const {
    if (!IsGroupNode(node)) return false;
    auto it = _containerNodeToGroupDataMap.find(container);
    return it != _containerNodeToGroupDataMap.end() &&
           it->second.groupToClientNodeMap.GroupForClientNode(node);
}

// Gathers the children of all open containers into a copy, which stays usable after the read lock
// is released. Children of one entry keep their display order, but the entries come in the
// unspecified order of the hash map.
TRENodeVector RV_TBrowserViewDataSource::typeSelectCandidates() const {
    TRENodeVector candidates;
    const bool grouped = isInGroupMode();
    for (const auto& [node, entry] : _nodeToChildrenDataMap) {
        // In group mode a container's entry holds only group nodes, which are not candidates. Its
        // members are picked up from the groups' own entries.
        if (grouped && _isContainerNode(node)) continue;
        const TRENodeVector& children = entry.sortedChildren.Order();
        candidates.insert(candidates.end(), children.begin(), children.end());
    }
    return candidates;
}

// The tag sets are kept only while tags are being checked, so the setting is tested before they
// are read. In group mode they belong to the groups' entries, and the search stops at the first
// group with a tagged member.
bool RV_TBrowserViewDataSource::atLeastOneTaggedChildInContainerNode(const TRENode& container) const {
    if (!checkChildrenForTags()) return false;
    if (!isInGroupMode()) {
        const TChildrenData* entry = FindEntry(_nodeToChildrenDataMap, container);
        return entry && !entry->childrenWithColorTags.empty();
    }
    auto it = _containerNodeToGroupDataMap.find(container);
    if (it == _containerNodeToGroupDataMap.end()) return false;
    for (const TRENode& group : it->second.groupToClientNodeMap.ClientNodes()) {
        const TChildrenData* entry = FindEntry(_nodeToChildrenDataMap, group);
        if (entry && !entry->childrenWithColorTags.empty()) return true;
    }
    return false;
}

bool RV_TBrowserViewDataSource::containerNodeIsPopulated(const TRENode& container) const {
    return _firstPopBusyStateIncrementers.find(container) == _firstPopBusyStateIncrementers.end();
}

// The copied pointer keeps its set alive, so a caller can go on using it after the lock is
// released, even if the set is replaced meanwhile.
std::shared_ptr<const TAlwaysVisibleNodeSet> RV_TBrowserViewDataSource::alwaysVisibleNodes() const {
    return _alwaysVisibleNodes;
}

// Only swaps the set: nothing is scheduled here, so containers already listed do not change
// through this call itself. The new set is built before the lock is taken, which keeps the write
// lock down to a pointer exchange.
void RV_TBrowserViewDataSource::setAlwaysVisibleNodes(const TRENodeVector& nodes) {
    QO_DEBUG_CHECK(IsMainThread(), "main thread only");
    // Readers copy the snapshot under the read lock; the replaced one ends outside the lock.
    std::shared_ptr<const TAlwaysVisibleNodeSet> replacement =
        std::make_shared<const TAlwaysVisibleNodeSet>(nodes.begin(), nodes.end());
    std::shared_ptr<const TAlwaysVisibleNodeSet> replaced;
    {
        StQOWriteLock lock(this);
        replaced = std::exchange(_alwaysVisibleNodes, std::move(replacement));
    }
}

// ---------------------------------------------------------------------------------------------
// Internal readers of the worker steps

bool RV_TBrowserViewDataSource::_isContainerNode(const TRENode& node) const {
    // In group mode the children map also has entries for group nodes, so only the group data map
    // identifies the real containers.
    if (isInGroupMode()) return _containerNodeToGroupDataMap.find(node) != _containerNodeToGroupDataMap.end();
    return _nodeToChildrenDataMap.find(node) != _nodeToChildrenDataMap.end();
}

// Asks the group data of each open container in turn, so the cost grows with the number of
// containers. The IsGroupNode test spares ordinary nodes that walk.
bool RV_TBrowserViewDataSource::_isGroupNode(const TRENode& node) const {
    if (!IsGroupNode(node)) return false;
    for (const auto& [container, groupData] : _containerNodeToGroupDataMap) {
        (void)container;
        if (groupData.groupToClientNodeMap.GroupForClientNode(node)) return true;
    }
    return false;
}

// Uses the grouping in force at the time of the call. The manager is not owned by the caller and
// must not be deleted.
TGroupManager*
RV_TBrowserViewDataSource::_groupManagerForNode_calculateFolderSizes(const TRENode& node,
                                                                     bool calculateFolderSizes) const {
    return TGroupManager::GroupManagerForGroupBy(groupBy(), node, calculateFolderSizes);
}

// The comparator is built from the settings as they stand now. A later change of sort order does
// not reach it, so a re-sort needs a new one.
std::shared_ptr<TRENodeComparator>
RV_TBrowserViewDataSource::_newSortComparatorForContainerNode_calculateFolderSizes(
    const TRENode& container, bool calculateFolderSizes) const {
    return std::make_shared<TRENodeComparator>(TRENodeComparatorParameters(
        sortBy(), isSortInIncreasingOrder(), isSortFoldersFirst(), container, calculateFolderSizes));
}

// Orders the group nodes themselves, not their members. The second argument is fixed at true
// instead of following isSortInIncreasingOrder(), so reversing the sort direction does not alter
// what is passed here; the folders-first setting is passed on.
std::shared_ptr<TRENodeComparator>
RV_TBrowserViewDataSource::_newGroupComparatorForContainerNode_withGroupManager(
    const TRENode& /*container*/, TGroupManager* groupManager) const {
    return std::make_shared<TRENodeComparator>(
        TRENodeComparatorParameters(groupManager, true, isSortFoldersFirst()));
}
