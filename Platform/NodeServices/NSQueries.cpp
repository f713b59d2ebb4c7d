// Queries as nodes: a query node (a virtual node of kind kNodeIsQuery) runs a metadata query of
// Platform/Metadata and keeps its hits in a hits container, the virtual container that following
// the query node as an alias leads to. A hit is a node of its own, standing for its item as a
// replica does (every value read through it is the item's), whose parent as the library reports
// it is the hits container, and whose kind flags are the item's plus kNodeIsSearchHit.
//
// The hits container's registrations get kind 9 when a gathering starts, 3, 4 and 6 for the hits
// added, removed and changed, 8 when the gathering ends, and 32 when the query is cancelled.
//
// The query's callbacks run on the main run loop; the records are kept under gQueryLock, a leaf
// lock: no node is made, disposed of or posted about while it is held.
#include "Platform/NodeServices/NSInternal.h"

#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ns {

namespace {

// The engine's query class is declared only; a query is one object of the object model (its one
// base is QOObject), retained and released as such.
const QOObject* QueryObject(MDQueryRef query) {
    return reinterpret_cast<const QOObject*>(query);
}

// One reference to a query.
class QueryHold {
public:
    QueryHold() = default;
    static QueryHold Adopt(MDQueryRef query) {
        QueryHold h;
        h.fQuery = query;
        return h;
    }
    QueryHold(const QueryHold& other) : fQuery(other.fQuery) {
        if (fQuery) KFRetain(QueryObject(fQuery));
    }
    QueryHold& operator=(QueryHold other) {
        std::swap(fQuery, other.fQuery);
        return *this;
    }
    ~QueryHold() {
        if (fQuery) KFRelease(QueryObject(fQuery));
    }
    MDQueryRef get() const { return fQuery; }
    explicit operator bool() const { return fQuery != nullptr; }

private:
    MDQueryRef fQuery = nullptr;
};

struct QueryRecord {
    NodeRef node = nullptr;      // the query node (not retained: the record goes with it)
    NodeRef container = nullptr; // one reference
    QueryHold query;
    std::vector<NodeRef> hits; // one reference each, in the order they arrived
    std::unordered_map<const QOMDQueryHit*, NodeRef> byHit;
    int disabled = 0; // _NodeDisableQueryResults calls not yet matched by an enabling
    bool forgotten = false;
};

struct HitRecord {
    NodeRef container = nullptr; // borrowed: the hit is one of its children
    QOStrong<QOMDQueryHit> hit;
};

// Immortal (never destroyed): a query node may be disposed during the process's exit, and the
// searches kept for the whole process hold their records until then.
std::mutex& gQueryLock = *new std::mutex;
// query node -> record
std::unordered_map<NodeRef, std::shared_ptr<QueryRecord>>& gQueries =
    *new std::unordered_map<NodeRef, std::shared_ptr<QueryRecord>>;
std::unordered_map<NodeRef, std::shared_ptr<QueryRecord>>& gContainers =
    *new std::unordered_map<NodeRef, std::shared_ptr<QueryRecord>>;
// hit node -> its container and hit
std::unordered_map<NodeRef, HitRecord>& gHits = *new std::unordered_map<NodeRef, HitRecord>;

std::shared_ptr<QueryRecord> FindQuery(NodeRef node) {
    std::lock_guard lock(gQueryLock);
    auto it = gQueries.find(node);
    return it == gQueries.end() ? nullptr : it->second;
}

std::shared_ptr<QueryRecord> FindContainer(NodeRef node) {
    std::lock_guard lock(gQueryLock);
    auto it = gContainers.find(node);
    return it == gContainers.end() ? nullptr : it->second;
}

// Runs the work on the main run loop: at once on the main thread, posted from others.
void OnMain(std::function<void()> work) {
    if (QOIsMainThread())
        work();
    else
        QORunLoop::mainRunLoop()->performBlock(QOBlock(std::move(work)));
}

// Takes every hit out of the record (for the caller to announce and release).
std::vector<NodeRef> TakeHits(QueryRecord& record) {
    std::vector<NodeRef> taken;
    std::lock_guard lock(gQueryLock);
    taken.swap(record.hits);
    record.byHit.clear();
    for (NodeRef hit : taken)
        gHits.erase(hit);
    return taken;
}

void RemoveAllHits(QueryRecord& record) {
    const std::vector<NodeRef> gone = TakeHits(record);
    for (NodeRef hit : gone)
        PostEvent(kNodeEventChildDeleted, record.container, record.container, hit, 0, 0, false);
    if (!gone.empty()) TickleQueues();
    for (NodeRef hit : gone)
        DisposeNode(hit);
}

// The hit's node: the replica of its item for this record (+1), or null when the item is gone.
NodeRef MakeHitNode(const QueryRecord& record, MDQueryHitRef hit) {
    OSStatus status = kNodeNoErr;
    NodeRef item = CopyNodeForPath(hit->pathBytes(), false, &status);
    if (!item) return nullptr;
    NodeRef made = nullptr;
    NodeCreateNewReplicaNode(item, &record, &made);
    DisposeNode(item);
    if (made) made->setMark(kMarkHit, true, std::memory_order_release);
    return made;
}

void HandleBatch(const std::shared_ptr<QueryRecord>& record, MDQueryRef query, const MDQueryBatch& batch) {
    std::vector<NodeRef> added, changed, removed, unused;
    for (KFIndex i = 0, n = KFArrayGetCount(batch.added); i < n; ++i) {
        auto hit = static_cast<MDQueryHitRef>(KFArrayGetValueAtIndex(batch.added, i));
        NodeRef node = MakeHitNode(*record, hit);
        if (!node) continue;
        std::lock_guard lock(gQueryLock);
        if (record->forgotten || record->query.get() != query || record->byHit.count(hit)) {
            unused.push_back(node);
            continue;
        }
        record->hits.push_back(node);
        record->byHit[hit] = node;
        gHits[node] = HitRecord{record->container, QOStrong<QOMDQueryHit>(const_cast<QOMDQueryHit*>(hit))};
        added.push_back(node);
    }
    {
        std::lock_guard lock(gQueryLock);
        for (KFIndex i = 0, n = KFArrayGetCount(batch.changed); i < n; ++i) {
            auto it =
                record->byHit.find(static_cast<MDQueryHitRef>(KFArrayGetValueAtIndex(batch.changed, i)));
            if (it != record->byHit.end()) changed.push_back(it->second);
        }
        for (KFIndex i = 0, n = KFArrayGetCount(batch.removed); i < n; ++i) {
            auto it =
                record->byHit.find(static_cast<MDQueryHitRef>(KFArrayGetValueAtIndex(batch.removed, i)));
            if (it == record->byHit.end()) continue;
            NodeRef node = it->second;
            record->byHit.erase(it);
            std::erase(record->hits, node);
            gHits.erase(node);
            removed.push_back(node);
        }
    }
    NodeRef c = record->container;
    for (NodeRef node : added)
        PostEvent(kNodeEventChildAdded, c, c, node, 0, 0, false);
    for (NodeRef node : changed)
        PostEvent(kNodeEventChildChanged, c, c, node, 0, 0, false);
    for (NodeRef node : removed)
        PostEvent(kNodeEventChildDeleted, c, c, node, 0, 0, false);
    TickleQueues();
    for (NodeRef node : removed)
        DisposeNode(node);
    for (NodeRef node : unused)
        DisposeNode(node);
}

// Makes and starts a query for the record in place of the one it had (main thread).
void StartQuery(const std::shared_ptr<QueryRecord>& record, KFStringRef queryString, KFArrayRef values,
                KFArrayRef scopes, const NodeQueryBatching* batching, int64_t maximumCount,
                uint32_t options) {
    QueryHold previous;
    {
        std::lock_guard lock(gQueryLock);
        previous = record->query;
    }
    // Extending keeps the hits that still match.
    if ((options & kMDQueryOptionExtend) && previous && !MDQueryIsStopped(previous.get()) &&
        MDQuerySetQueryStringExtending(previous.get(), queryString))
        return;
    if (previous) MDQueryStop(previous.get());
    RemoveAllHits(*record);
    MDQueryBatchingParams params;
    if (batching) params = MDQueryBatchingParams::FromValues(batching->values);
    QueryHold query = QueryHold::Adopt(
        MDQueryCreate(queryString, values, scopes, &params, maximumCount, options & ~kMDQueryOptionExtend));
    if (!query) return;
    {
        std::lock_guard lock(gQueryLock);
        if (record->forgotten) return;
        record->query = query;
    }
    for (int i = 0; i < record->disabled; ++i)
        MDQueryDisableUpdates(query.get());
    std::weak_ptr<QueryRecord> weak = record;
    MDQueryCallbacks callbacks;
    callbacks.batch = [weak](MDQueryRef q, const MDQueryBatch& batch) {
        if (std::shared_ptr<QueryRecord> r = weak.lock()) HandleBatch(r, q, batch);
    };
    callbacks.gatheringFinished = [weak](MDQueryRef q) {
        std::shared_ptr<QueryRecord> r = weak.lock();
        if (!r || r->query.get() != q) return;
        PostEvent(kNodeEventOpenSyncCompleted, r->container, r->container, r->container, 0);
    };
    MDQuerySetCallbacks(query.get(), nullptr, std::move(callbacks));
    PostEvent(kNodeEventOpenSyncStarted, record->container, record->container, record->container, 0);
    MDQueryExecute(query.get(), kMDQueryWantsUpdates);
}

} // namespace

NodeRef HitContainer(NodeRef hit) {
    std::lock_guard lock(gQueryLock);
    auto it = gHits.find(hit);
    return it == gHits.end() ? nullptr : it->second.container;
}

bool ListQueryHits(NodeRef container, std::vector<NodeRef>& out) {
    std::shared_ptr<QueryRecord> record = FindContainer(container);
    if (!record) return false;
    std::lock_guard lock(gQueryLock);
    for (NodeRef hit : record->hits)
        out.push_back(CopyNodeRef(hit));
    return true;
}

void ForgetQuery(NodeRef node, std::vector<NodeRef>& held) {
    std::shared_ptr<QueryRecord> record;
    {
        std::lock_guard lock(gQueryLock);
        auto it = gQueries.find(node);
        if (it == gQueries.end()) return;
        record = it->second;
        gQueries.erase(it);
        gContainers.erase(record->container);
        record->forgotten = true;
        for (NodeRef hit : record->hits)
            gHits.erase(hit);
        record->byHit.clear();
        held.insert(held.end(), record->hits.begin(), record->hits.end());
        record->hits.clear();
        held.push_back(record->container);
    }
    if (QueryHold query = record->query) OnMain([query] { MDQueryStop(query.get()); });
}

bool CopyHitItem(NodeRef node, KFTypeRef* outItem) {
    QOStrong<QOMDQueryHit> hit;
    {
        std::lock_guard lock(gQueryLock);
        auto it = gHits.find(node);
        if (it == gHits.end()) return false;
        hit = it->second.hit;
    }
    MDItemRef item = hit->item();
    if (item) item->retain();
    *outItem = item;
    return true;
}

NodeRef CopyQueryContainer(NodeRef node) {
    std::shared_ptr<QueryRecord> record = FindQuery(node);
    return record ? CopyNodeRef(record->container) : nullptr;
}

} // namespace ns

using namespace ns;

OSStatus _NodeCreateNewVirtualQueryNodePlus(const char16_t* name, size_t nameLength, KFStringRef query,
                                            KFArrayRef values, KFArrayRef scopes,
                                            const NodeQueryBatching* batching, int64_t maximumCount,
                                            uint32_t options, NodeRef* outNode) {
    if (!outNode) return kNodeParamErr;
    *outNode = nullptr;
    if (!query || (nameLength && !name)) return kNodeParamErr;
    QOStrong<QOString> text = QOStrong<QOString>::Adopt(QOString::newWithCharacters(name, nameLength));
    NodeRef node = nullptr;
    NodeCreateNewVirtualNode(nullptr, text ? text->utf8().c_str() : "",
                             kNodeIsQuery | kNodeIsContainer | kNodeIsVisible | kNodeIsFullyFormed, 0, &node);
    NodeRef container = nullptr;
    NodeCreateNewVirtualNode(nullptr, "", kNodeIsContainer | kNodeIsVisible | kNodeIsFullyFormed, 0,
                             &container);
    auto record = std::make_shared<QueryRecord>();
    record->node = node;
    record->container = container;
    {
        std::lock_guard lock(gQueryLock);
        gQueries[node] = record;
        gContainers[container] = record;
    }
    OnMain([record, q = QOStrong<QOString>(const_cast<QOString*>(query)),
            v = QOStrong<QOObject>(const_cast<QOObject*>(static_cast<const QOObject*>(values))),
            s = QOStrong<QOObject>(const_cast<QOObject*>(static_cast<const QOObject*>(scopes))),
            b = batching ? *batching : NodeQueryBatching{}, maximumCount, options] {
        StartQuery(record, q.get(), static_cast<KFArrayRef>(v.get()), static_cast<KFArrayRef>(s.get()), &b,
                   maximumCount, options);
    });
    *outNode = node;
    return kNodeNoErr;
}

OSStatus _NodeSetVirtualQueryPlus(NodeRef node, KFStringRef query, KFArrayRef values, KFArrayRef scopes,
                                  const NodeQueryBatching* batching, int64_t maximumCount, uint32_t options) {
    if (!node) return kNodeInvalidNodeErr;
    if (!query) return kNodeParamErr;
    std::shared_ptr<QueryRecord> record = FindQuery(node);
    if (!record) return kNodeParamErr;
    OnMain([record, q = QOStrong<QOString>(const_cast<QOString*>(query)),
            v = QOStrong<QOObject>(const_cast<QOObject*>(static_cast<const QOObject*>(values))),
            s = QOStrong<QOObject>(const_cast<QOObject*>(static_cast<const QOObject*>(scopes))),
            b = batching ? *batching : NodeQueryBatching{}, maximumCount, options] {
        StartQuery(record, q.get(), static_cast<KFArrayRef>(v.get()), static_cast<KFArrayRef>(s.get()), &b,
                   maximumCount, options);
    });
    return kNodeNoErr;
}

OSStatus NodeCancelQuery(NodeRef node) {
    if (!node) return kNodeInvalidNodeErr;
    std::shared_ptr<QueryRecord> record = FindQuery(node);
    if (!record) return kNodeParamErr;
    QueryHold query;
    {
        std::lock_guard lock(gQueryLock);
        query = record->query;
    }
    if (query) MDQueryStop(query.get());
    PostEvent(kNodeEventQueryStopped, record->container, record->container, record->container, 0);
    return kNodeNoErr;
}

OSStatus _NodeDisableQueryResults(NodeRef node) {
    if (!node) return kNodeInvalidNodeErr;
    std::shared_ptr<QueryRecord> record = FindQuery(node);
    if (!record) return kNodeParamErr;
    QueryHold query;
    {
        std::lock_guard lock(gQueryLock);
        ++record->disabled;
        query = record->query;
    }
    if (query) MDQueryDisableUpdates(query.get());
    return kNodeNoErr;
}

OSStatus _NodeEnableQueryResults(NodeRef node) {
    if (!node) return kNodeInvalidNodeErr;
    std::shared_ptr<QueryRecord> record = FindQuery(node);
    if (!record) return kNodeParamErr;
    QueryHold query;
    {
        std::lock_guard lock(gQueryLock);
        if (record->disabled == 0) return kNodeNoErr;
        --record->disabled;
        query = record->query;
    }
    if (query) MDQueryEnableUpdates(query.get());
    return kNodeNoErr;
}

OSStatus NodeCopyMDQueryRef(NodeRef node, KFTypeRef* outQuery) {
    if (!outQuery) return kNodeParamErr;
    *outQuery = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    std::shared_ptr<QueryRecord> record = FindQuery(node);
    if (!record) return kNodePropertyNotFoundErr;
    std::lock_guard lock(gQueryLock);
    // A cancelled query is no longer the node's running query.
    if (!record->query || MDQueryIsStopped(record->query.get())) return kNodePropertyNotFoundErr;
    *outQuery = KFRetain(QueryObject(record->query.get()));
    return kNodeNoErr;
}

OSStatus NodeCopyMDAttributeForHit(NodeRef node, KFStringRef name, KFTypeRef* outValue) {
    if (!outValue) return kNodeParamErr;
    *outValue = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    QOStrong<QOMDQueryHit> hit;
    {
        std::lock_guard lock(gQueryLock);
        auto it = gHits.find(node);
        if (it == gHits.end()) return kNodeNotAHitErr;
        hit = it->second.hit;
    }
    if (!name || !hit->copyFetchedValue(name, outValue)) return kNodeNotAHitErr;
    return kNodeNoErr;
}
