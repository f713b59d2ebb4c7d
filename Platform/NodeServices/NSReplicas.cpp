// Replicas: a replica is a node of its own that stands for an original item where the item is
// shown a second time (a grouping that lists one item in several groups). It names the same item
// (the original's parent and name, so every value read through it is the item's), carries the
// data pointer its maker gave it, and holds a reference to its original. The original knows its
// replicas without holding them: a replica lives as long as a reference to it does, and leaves
// the original's list when its last reference goes.
//
// The replica table is a leaf lock taken under the tree lock (never the other way round).
#include "Platform/NodeServices/NSInternal.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ns {

namespace {

struct ReplicaRecord {
    NodeRef original = nullptr; // one reference, given back when the replica is destroyed
    const void* data = nullptr;
};

// Immortal (never destroyed): a replica may be disposed during the process's exit, and the
// replicas kept for the whole process (the hits of its searches) hold their originals until then.
std::mutex& gReplicaLock = *new std::mutex;
// replica -> its record
std::unordered_map<NodeRef, ReplicaRecord>& gRecords = *new std::unordered_map<NodeRef, ReplicaRecord>;
// original -> replicas (not retained)
std::unordered_map<NodeRef, std::vector<NodeRef>>& gReplicasByItem =
    *new std::unordered_map<NodeRef, std::vector<NodeRef>>;

// Points the replica at the original's current parent and name (after a rename of the item).
// Under the exclusive tree lock; answers the former parent to give back, or null, and sets
// *renamed when the replica's cached names must go.
NodeRef FollowOriginal(NodeRef replica, NodeRef original, bool* renamed) {
    NodeRef former = nullptr;
    if (replica->fParent != original->fParent) {
        former = replica->fParent;
        replica->fParent = CopyNodeRef(original->fParent);
    }
    if (replica->fRawName != original->fRawName) {
        replica->fRawName = original->fRawName;
        *renamed = true;
        std::lock_guard stripe(StripeLock(replica));
        replica->fStat.valid = false;
    }
    replica->setMark(kMarkTrashFolder, original->hasMark(kMarkTrashFolder));
    replica->fEntryType.store(original->fEntryType.load());
    replica->fEntryIno.store(original->fEntryIno.load());
    replica->fIdentIno.store(original->fIdentIno.load());
    replica->fIdentDev.store(original->fIdentDev.load());
    replica->fIdentBirth.store(original->fIdentBirth.load());
    replica->setMark(kMarkMountRoot, original->hasMark(kMarkMountRoot));
    return former;
}

} // namespace

NodeRef ReplicaOriginal(NodeRef node) {
    if (!node || !node->hasMark(kMarkReplica)) return node;
    std::lock_guard lock(gReplicaLock);
    auto it = gRecords.find(node);
    return it == gRecords.end() ? node : it->second.original;
}

NodeRef ForgetReplica(NodeRef replica) {
    std::lock_guard lock(gReplicaLock);
    auto it = gRecords.find(replica);
    if (it == gRecords.end()) return nullptr;
    NodeRef original = it->second.original;
    gRecords.erase(it);
    auto list = gReplicasByItem.find(original);
    if (list != gReplicasByItem.end()) {
        std::erase(list->second, replica);
        if (list->second.empty()) gReplicasByItem.erase(list);
    }
    return original;
}

} // namespace ns

using namespace ns;

OSStatus NodeResolveReplicaNode(NodeRef node, NodeRef* outOriginal) {
    if (!outOriginal) return kNodeParamErr;
    *outOriginal = node ? CopyNodeRef(ReplicaOriginal(node)) : nullptr;
    return node ? kNodeNoErr : kNodeInvalidNodeErr;
}

OSStatus NodeCopyReplicaNodes(NodeRef node, uint32_t* ioCount, NodeRef* outNodes) {
    if (!ioCount) return kNodeParamErr;
    const uint32_t room = *ioCount;
    *ioCount = 0;
    if (!node) return kNodeInvalidNodeErr;
    if (node->hasMark(kMarkReplica)) return kNodeNoErr; // a replica has none of its own
    // Under the shared tree lock a replica's count cannot fall to zero: one seen at zero is
    // being destroyed and is left out.
    std::shared_lock tree(TreeLock());
    std::lock_guard lock(gReplicaLock);
    auto it = gReplicasByItem.find(node);
    if (it == gReplicasByItem.end()) return kNodeNoErr;
    std::vector<NodeRef> live;
    for (NodeRef r : it->second)
        if (r->fRefCount.load(std::memory_order_acquire) > 0) live.push_back(r);
    *ioCount = uint32_t(live.size());
    if (!outNodes) return kNodeNoErr;
    if (live.size() > room) return kNodeBufferTooSmallErr;
    for (size_t i = 0; i < live.size(); ++i)
        outNodes[i] = CopyNodeRef(live[i]);
    return kNodeNoErr;
}

OSStatus NodeCreateNewReplicaNode(NodeRef node, const void* data, NodeRef* outReplica) {
    if (!outReplica) return kNodeParamErr;
    *outReplica = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    // A replica of a replica stands for the same item.
    NodeRef original = ReplicaOriginal(node);
    // Only items have replicas: not the root, "/" or virtual nodes.
    if (!IsFileNode(original) || original == Boot()) return kNodeParamErr;
    if (original->fGone.load()) return kNodeNotFoundErr;
    NodeRef former = nullptr;
    bool renamed = false;
    {
        std::unique_lock tree(TreeLock());
        if (!original->fParent) return kNodeParamErr;
        std::lock_guard lock(gReplicaLock);
        std::vector<NodeRef>& replicas = gReplicasByItem[original];
        // One replica per item and data: asking again answers the one already made.
        for (NodeRef r : replicas) {
            if (gRecords[r].data != data || r->fRefCount.load() == 0) continue;
            former = FollowOriginal(r, original, &renamed);
            *outReplica = CopyNodeRef(r);
            break;
        }
        if (!*outReplica) {
            NodeRef r = new OpaqueNodeRef;
            r->fType = NodeType::kFile;
            r->setMark(kMarkReplica, true, std::memory_order_relaxed);
            FollowOriginal(r, original, &renamed);
            gRecords[r] = ReplicaRecord{CopyNodeRef(original), data};
            replicas.push_back(r);
            *outReplica = r;
        }
    }
    if (renamed) ClearNames(*outReplica);
    if (former) DisposeNode(former);
    return kNodeNoErr;
}
