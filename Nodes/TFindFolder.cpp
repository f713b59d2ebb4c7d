#include "Nodes/TFindFolder.h"

#include "Platform/NodeServices/NodeServices.h"
#include "Shared/MakeShared.h"

namespace {

// The shared instance; guarded by TFindFolder::FindFolderLock(). Lives for the process.
std::shared_ptr<TFindFolder>& FindFolderSharedInstance() {
    static auto* sHolder = new std::shared_ptr<TFindFolder>;
    return *sHolder;
}

} // namespace

size_t TFindFolder::TFindFolderPairHasher::operator()(const TKey& key) const {
    return static_cast<uint32_t>(key.second + static_cast<uint32_t>(static_cast<int32_t>(key.first)));
}

std::mutex& TFindFolder::FindFolderLock() {
    static std::mutex sLock;
    return sLock;
}

TFindFolder::TFindFolder(TMakeSharedSteps& steps) : TNodeObserver(steps) {
    fFolders.max_load_factor(1.0f);
}

TFindFolder::~TFindFolder() {
    for (const auto& [key, node] : fFolders)
        if (node) StopObservingNode(node, 1);
    fFolders.clear();
}

std::shared_ptr<TFindFolder> TFindFolder::Instance() {
    std::shared_ptr<TFindFolder>& holder = FindFolderSharedInstance();
    if (!holder) holder = MakeShared<TFindFolder>();
    return holder;
}

TRENode TFindFolder::FindFolder(int16_t domain, OSType folderType, bool create) {
    std::lock_guard lock(FindFolderLock());
    return Instance()->FindFolderPriv({domain, folderType}, create);
}

TRENode TFindFolder::FindUserFolder(OSType folderType, bool create) {
    return FindFolder(kNodeUserDomain, folderType, create);
}

void TFindFolder::Finalize() {
    std::shared_ptr<TFindFolder> dropped;
    std::lock_guard lock(FindFolderLock());
    dropped.swap(FindFolderSharedInstance());
    // Destroyed here, under the mutex, unless an event being delivered still holds it.
    dropped.reset();
}

TRENode TFindFolder::FindFolderPriv(const TKey& key, bool create) {
    if (auto kept = fFolders.find(key); kept != fFolders.end() && kept->second) {
        if (NodeValidate(kept->second.GetNodeRef()) == kNodeNoErr) return kept->second;
        RemoveFolderFromCache(kept->second);
    }
    TRENode found;
    if (key.first == kNodeUserDomain) {
        NodeRef folder = nullptr;
        OSStatus status = NodeFindFolder(0, key.second, create, &folder);
        if (status == kNodeNotFoundErr) {
            if (folder) DisposeNode(folder);
            folder = nullptr;
            InvalidateFolderDescriptorCache(0, 0);
            status = NodeFindFolder(0, key.second, create, &folder);
        }
        if (status == kNodeNoErr)
            found = TRENode(folder, false);
        else if (folder)
            DisposeNode(folder);
    } else {
        FSRef ref;
        OSStatus status = FSFindFolder(key.first, key.second, create, &ref);
        if (status == kNodeNotFoundErr) {
            InvalidateFolderDescriptorCache(0, 0);
            status = FSFindFolder(key.first, key.second, create, &ref);
        }
        if (status == kNodeNoErr) found = TRENode(ref);
    }
    if (!found) return TRENode();
    AddFolderToCache(found, key);
    return found;
}

void TFindFolder::AddFolderToCache(const TRENode& node, const TKey& key) {
    auto [entry, inserted] = fFolders.try_emplace(key, node);
    if (inserted) {
        StartObservingNode(node, 1);
        return;
    }
    if (entry->second == node) return;
    if (entry->second) StopObservingNode(entry->second, 1);
    entry->second = node;
    StartObservingNode(node, 1);
}

void TFindFolder::RemoveFolderFromCache(const TRENode& node) {
    const TRENode source = node.GetSource();
    for (auto entry = fFolders.begin(); entry != fFolders.end(); ++entry) {
        if (entry->second != source) continue;
        StopObservingNode(entry->second, 1);
        fFolders.erase(entry);
        return;
    }
}

void TFindFolder::NodeChanged(const TRENode&, const TRENode& node, unsigned int property) {
    if (property != 'pnam') return;
    std::lock_guard lock(FindFolderLock());
    RemoveFolderFromCache(node);
}

void TFindFolder::NodeDeleted(const TRENode&, const TRENode& node) {
    std::lock_guard lock(FindFolderLock());
    RemoveFolderFromCache(node);
}
