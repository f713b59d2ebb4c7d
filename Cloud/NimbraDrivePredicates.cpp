#include "Cloud/NimbraDrivePredicates.h"

#include <atomic>
#include <mutex>
#include <set>

namespace {

std::mutex& InvisibleNimbraNodesLock() {
    static std::mutex* const sMutex = new std::mutex;
    return *sMutex;
}

// The hidden cloud nodes, ordered by reference; guarded by InvisibleNimbraNodesLock().
std::set<TRENode>& NimbraInvisibleNodes() {
    static std::set<TRENode>* const sNodes = new std::set<TRENode>;
    return *sNodes;
}

// Whether the set has members: NodeIs asks for every visible node, mostly while sorting, so the
// empty set costs no lock.
std::atomic<bool> gHasInvisibleNodes{false};

} // namespace

bool IsNimbraNodeVisible(const TRENode& node) {
    if (!gHasInvisibleNodes.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(InvisibleNimbraNodesLock());
    return NimbraInvisibleNodes().count(node) == 0;
}

bool OriginalNimbraNodeIsUserVisible(const TRENode& node) {
    return IsNimbraNodeVisible(node);
}

void SetNimbraNodeHiddenForTesting(const TRENode& node, bool hidden) {
    std::lock_guard<std::mutex> lock(InvisibleNimbraNodesLock());
    if (hidden)
        NimbraInvisibleNodes().insert(node);
    else
        NimbraInvisibleNodes().erase(node);
    gHasInvisibleNodes.store(!NimbraInvisibleNodes().empty(), std::memory_order_release);
}

TRENode ResolveIfNimbraContainer(const TRENode& node) {
    if (!node.NodeIsAny(kNodeIsCloudLibrary)) return node;
    // A container's alias target is known only once alias resolution has run, which the node
    // layer does not do: the target counts as not resolved.
    return TRENode();
}

TRENode ResolveForPreview(const TRENode& node) {
    if (!node.NodeIsAny(NodeKindFlags(0x4000000000000))) return node;
    auto [target, status] = node.GetAliasTargetIfResolved();
    return status == 0 && target ? target : node;
}

bool NodeIsAnOriginalNimbraRoot(const TRENode& node) {
    if (!node.IsContainer()) return false;
    // Cloud library containers are roots. The other roots (the cloud's own folders, synced
    // Desktop and Documents, file-provider items) need the cloud libraries, which are missing.
    return node.NodeIsAll(kNodeIsCloudLibrary);
}

namespace {
std::atomic<bool (*)(const TRENode&)> gInNimbraDriveForTesting{nullptr};
std::atomic<TRENode (*)(const TRENode&)> gOriginalCloudContainerForTesting{nullptr};
} // namespace

void SetOriginalCloudContainerForTesting(TRENode (*answer)(const TRENode&)) {
    gOriginalCloudContainerForTesting.store(answer, std::memory_order_release);
}

TRENode OriginalCloudContainerForNode(const TRENode& node) {
    if (auto answer = gOriginalCloudContainerForTesting.load(std::memory_order_acquire)) return answer(node);
    // The drive's own tree (its libraries, and Desktop and Documents kept in the cloud) is the
    // cloud documents library's, which is not on this platform: no node lies in it.
    return TRENode();
}

void SetInNimbraDriveForTesting(bool (*predicate)(const TRENode& node)) {
    gInNimbraDriveForTesting.store(predicate, std::memory_order_release);
}

bool IsInNimbraDrive(const TRENode& node) {
    bool (*predicate)(const TRENode&) = gInNimbraDriveForTesting.load(std::memory_order_acquire);
    return predicate && predicate(node);
}

bool LogicalParentIsNimbraDrive(const TRENode& node) {
    (void)node;
    return false;
}

TRENode MapToUserVisibleCloudLocation(const TRENode& node) {
    return node;
}

namespace {
// Never destroyed: nodes outlive the factory's teardown at exit. The factory reads them from any
// thread, so under their own lock.
std::mutex& CloudFoldersLock() {
    static std::mutex* const sMutex = new std::mutex;
    return *sMutex;
}
CloudFoldersForTesting& CloudFoldersStorage() {
    static auto* const sFolders = new CloudFoldersForTesting;
    return *sFolders;
}
} // namespace

void SetCloudFoldersForTesting(const CloudFoldersForTesting& folders) {
    std::lock_guard<std::mutex> lock(CloudFoldersLock());
    CloudFoldersStorage() = folders;
}

CloudFoldersForTesting CloudFoldersSetForTesting() {
    std::lock_guard<std::mutex> lock(CloudFoldersLock());
    return CloudFoldersStorage();
}

namespace {
TRENode& AppCloudDocumentsStorage() {
    static auto* const sFolder = new TRENode;
    return *sFolder;
}
} // namespace

void SetAppCloudDocumentsForTesting(const TRENode& folder) {
    std::lock_guard<std::mutex> lock(CloudFoldersLock());
    AppCloudDocumentsStorage() = folder;
}

TRENode AppCloudDocumentsSetForTesting() {
    std::lock_guard<std::mutex> lock(CloudFoldersLock());
    return AppCloudDocumentsStorage();
}
