#include "ItemInfo/TInfoExtractorCache.h"

#include "Nodes/TRENodeIdentifier.h"
#include "Shared/TCountedSetUp.h"

namespace {

// The volume observation's options.
constexpr NodeNotificationOptions kVolumeObservingOptions = 5;

std::shared_ptr<TInfoExtractorCache>& GlobalInstance() {
    static auto* const sInstance = new std::shared_ptr<TInfoExtractorCache>;
    return *sInstance;
}

} // namespace

// -- The internal cache

TInfoExtractorInternalCache::TInfoExtractorInternalCache(TMakeSharedSteps& steps) : TNodeKeyCache(steps) {}

TInfoExtractorInternalCache::~TInfoExtractorInternalCache() {
    // The base's destructor clears too, but by then this class's part is gone: its volumes are
    // let go here.
    std::lock_guard<std::mutex> lock(Mutex());
    ClearWhileLocked();
}

void TInfoExtractorInternalCache::AddWhileLocked(const TRENode& key, const TRENode& container,
                                                 const TInfoExtractorData& record) {
    if (key.IsVolume() && fVolumes.insert(key).second) StartObservingNode(key, kVolumeObservingOptions);
    TNodeKeyCache::AddWhileLocked(key, container, record);
}

void TInfoExtractorInternalCache::RemoveWhileLocked(const TRENodeVector& keys) {
    for (const TRENode& key : keys)
        if (key.IsVolume() && fVolumes.erase(key)) StopObservingNode(key, kVolumeObservingOptions);
    TNodeKeyCache::RemoveWhileLocked(keys);
}

void TInfoExtractorInternalCache::ClearWhileLocked() {
    for (const TRENode& volume : fVolumes)
        StopObservingNode(volume, kVolumeObservingOptions);
    fVolumes.clear();
    TNodeKeyCache::ClearWhileLocked();
}

bool TInfoExtractorInternalCache::ShouldInvalidateNode(const TRENode& node, unsigned int property) {
    switch (property) {
    case 'frsp':
        return node.IsVolume();
    case 'modd':
        return !node.IsVolume();
    case 'chct':
    case 'dwld':
    case 'isfl':
    case 'ispk':
    case 'utid':
        return true;
    case 'logs':
        return !node.IsAlias() && !node.IsContainer() && TRENodeIdentifier::IsArchive(node);
    default:
        return false;
    }
}

// -- The process-wide front

std::mutex TInfoExtractorCache::gInfoExtractorCacheLock;

std::shared_ptr<TInfoExtractorCache> TInfoExtractorCache::GlobalInfoExtractorCache() {
    // The library counts as set up while its counted set-up is raised. Read before the lock: the
    // teardown holds the set-up mutex while it finalizes this cache under the lock.
    const bool initialized = TCountedSetUp::Count() > 0;
    std::lock_guard<std::mutex> lock(gInfoExtractorCacheLock);
    std::shared_ptr<TInfoExtractorCache>& instance = GlobalInstance();
    if (instance) return instance;
    if (!initialized) return nullptr;
    instance = MakeShared<TInfoExtractorCache>();
    return instance;
}

void TInfoExtractorCache::Finalize() {
    std::shared_ptr<TInfoExtractorCache> released;
    {
        std::lock_guard<std::mutex> lock(gInfoExtractorCacheLock);
        std::shared_ptr<TInfoExtractorCache>& instance = GlobalInstance();
        if (!instance) return;
        instance->AboutToTearDown();
        released = std::move(instance);
        instance.reset();
    }
}
