/*
 * Keeps one cache per type in a process-wide map and merges each arriving record into the one
 * already stored. A request goes through GlobalThumbnailCache, which makes the map and the slot
 * under gCachesLock and, for the appearance-dependent type, starts watching the application's
 * appearance. A change of appearance drops that cache and the watch together, and the next request
 * makes both again. Inside a cache the "WhileLocked" methods read, merge, stamp and write back
 * through the base class, and expect its mutex to be held already. Objects to be destroyed are
 * moved out under gCachesLock and released after it.
 */
#include "ItemInfo/TThumbnailCache.h"

#include "Platform/Toolkit/QOApplication.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/DebugPrint.h"
#include "Shared/TCountedSetUp.h"
#include "Shared/Tavin/TKeyValueObserver.h"

#include <cstdio>
#include <string>

namespace {

// How many node names a removal's log line lists.
constexpr size_t kLoggedNodeNames = 10;

bool InfoLoggingEnabled() {
    return QOLogLevelEnabled(QOLogLevel::Info);
}

void LogInfo(const std::string& message) {
    QOLogInfo(__RovanLogGeneral(), message);
}

std::string Pointer(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// Takes the highest byte first, so the code reads in the order it is written in the source:
// 0x6D6F6464 gives "modd".
std::string FourCharacters(unsigned int code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>((code >> shift) & 0xFF));
    return text;
}

using TCacheMap = std::unordered_map<int32_t, std::shared_ptr<TThumbnailCache>>;

// Under TThumbnailCache::gCachesLock.
std::unique_ptr<TCacheMap>& gCaches() {
    // The holder is allocated once and never freed, so no static destructor destroys the caches at
    // process exit; Finalize empties it instead.
    static auto* const sCaches = new std::unique_ptr<TCacheMap>;
    return *sCaches;
}

std::unique_ptr<TKeyValueObserver>& gEffectiveAppearanceObserver() {
    static auto* const sObserver = new std::unique_ptr<TKeyValueObserver>;
    return *sObserver;
}

// Stops the observation; the observer itself goes on a later turn, since this may run inside its
// own callback. The caller holds gCachesLock.
void StopAppearanceObservationWhileLocked() {
    std::unique_ptr<TKeyValueObserver>& observer = gEffectiveAppearanceObserver();
    if (!observer) return;
    std::shared_ptr<TKeyValueObserver> ending(observer.release());
    // Observation ends here, under the lock; only the destruction of the observer is put off.
    ending->StopObserving();
    // The empty block exists to hold a reference: when this runs inside the observer's callback on
    // the main thread, the observer outlives that callback.
    QODispatchQueue::mainQueue()->async([ending] {});
}

// Tears down the appearance-dependent cache and forgets it. Callers that still hold the old shared
// pointer keep that object alive, while the next request for the type finds no slot and builds a
// new cache.
void AppearanceChanged() {
    std::shared_ptr<TThumbnailCache> dropped; // released after the lock
    std::lock_guard<std::mutex> lock(TThumbnailCache::gCachesLock);
    if (std::unique_ptr<TCacheMap>& caches = gCaches()) {
        auto found = caches->find(kThumbnailCacheTypeAppearanceDependent);
        if (found != caches->end() && found->second) {
            found->second->AboutToTearDown();
            dropped = std::move(found->second);
            caches->erase(found);
        }
    }
    // The watch is needed only while such a cache exists; GlobalThumbnailCache starts it again
    // with the next one.
    StopAppearanceObservationWhileLocked();
}

void StartAppearanceObservationWhileLocked() {
    std::unique_ptr<TKeyValueObserver>& observer = gEffectiveAppearanceObserver();
    if (observer) return;
    QOApplication* application = QOApp;
    if (!application) return;
    observer = std::make_unique<TKeyValueObserver>();
    TQORef<RV_TKeyValueObserverGlue> glue = TKeyValueObserver::CreateObserver(
        [] { AppearanceChanged(); }, {application}, TString("effectiveAppearance"));
    observer->StartObservingPriv(glue.get(), application, TString("effectiveAppearance"), 0);
}

} // namespace

// -- The internal cache

void TThumbnailInternalCache::AddWhileLocked(const TRENode& key, const TRENode& container,
                                             const TThumbnailExtractorData& record) {
    if (InfoLoggingEnabled())
        LogInfo("ThumbnailCache (" + Pointer(this) + ") -- Adding: " + QuotedNodeNameForLog(key));
    TThumbnailExtractorData stored;
    TThumbnailExtractorData result;
    // This calls the override below. `stored` names no sizes yet, so the lookup stamps no access
    // times.
    if (RetrieveWhileLocked(key, container, stored)) {
        stored.Merge(record);
        // The merge makes what it copies fresh; an entry that arrived stale (a low-quality
        // answer) stays stale, so that the full one is still asked for.
        for (const auto& [size, scale] : record.ThumbnailSizeAndScaleFactors())
            if (record.IsStale(size, scale)) stored.MarkEntryAsStale(size, scale);
        result = std::move(stored);
    } else {
        result = record;
    }
    // Just the sizes that arrived are stamped as used; entries that were already stored keep their
    // older times and can still age out.
    for (const auto& [size, scale] : record.ThumbnailSizeAndScaleFactors())
        result.UpdateAccessTime(size, scale);
    TNodeKeyCache::AddWhileLocked(key, container, result);
}

bool TThumbnailInternalCache::RetrieveWhileLocked(const TRENode& key, const TRENode& container,
                                                  TThumbnailExtractorData& record) {
    // The sizes must be read before the base call, because that call fills the same object.
    const std::vector<std::pair<uint32_t, double>> named = record.ThumbnailSizeAndScaleFactors();
    if (!TNodeKeyCache::RetrieveWhileLocked(key, container, record)) return false;
    if (named.empty()) return true;
    for (const auto& [size, scale] : named)
        record.UpdateAccessTime(size, scale);
    // The stamps were made in the caller's record, so it is written back. The base version is
    // called on purpose: the override would retrieve and merge the record once more.
    TNodeKeyCache::AddWhileLocked(key, container, record);
    return true;
}

void TThumbnailInternalCache::RemoveWhileLocked(const TRENodeVector& keys) {
    if (!keys.empty() && InfoLoggingEnabled()) {
        std::string names;
        for (size_t i = 0; i < keys.size() && i < kLoggedNodeNames; ++i) {
            if (i) names += ", ";
            names += QuotedNodeNameForLog(keys[i]);
        }
        // With 13 keys the line lists 10 names and ends in " and 3 more".
        if (keys.size() > kLoggedNodeNames)
            names += " and " + std::to_string(keys.size() - kLoggedNodeNames) + " more";
        LogInfo("ThumbnailCache (" + Pointer(this) + ") -- Removing " + std::to_string(keys.size()) +
                " nodes: " + names);
    }
    TNodeKeyCache::RemoveWhileLocked(keys);
}

void TThumbnailInternalCache::Purge(uint64_t now, uint64_t maximumAge, bool force) {
    if (InfoLoggingEnabled()) LogInfo("ThumbnailCache (" + Pointer(this) + ") -- Purging");
    // The base purge runs before this method takes the mutex, which is not recursive.
    TNodeKeyCache::Purge(now, maximumAge, force);
    std::lock_guard<std::mutex> lock(Mutex());
    TRENodeVector emptied;
    ForEachRecordWhileLocked([&](const TRENode& key, TThumbnailExtractorData& record) {
        // Emptied records are collected and removed after the walk, so the records are not changed
        // while they are being iterated. `force` reaches the base purge alone; single images go by
        // age.
        if (record.Purge(now, maximumAge)) emptied.push_back(key);
    });
    RemoveWhileLocked(emptied);
}

// The property alone decides the answer; the node serves the log line.
bool TThumbnailInternalCache::ShouldInvalidateNode(const TRENode& node, unsigned int property) {
    switch (property) {
    case 'dnam':
    case 'dwld':
    case 'isfl':
    case 'ispk':
    case 'modd':
    case 'ownr':
    case 'pnam':
    case 'prSc':
    case 'prvs':
    case 'usac':
    case 'usgr':
    case 'utid':
        break;
    default:
        return false;
    }
    if (InfoLoggingEnabled())
        LogInfo("ThumbnailCache (" + Pointer(this) + ") -- Invalidating " + QuotedNodeNameForLog(node) +
                ", Property: '" + FourCharacters(property) + "'");
    return true;
}

// -- The process-wide caches

std::mutex TThumbnailCache::gCachesLock;

std::shared_ptr<TThumbnailCache> TThumbnailCache::GlobalThumbnailCache(TThumbnailCacheType type) {
    // Read before the lock: the teardown holds the set-up mutex while it finalizes under the lock.
    const bool initialized = TCountedSetUp::Count() > 0;
    std::lock_guard<std::mutex> lock(gCachesLock);
    std::unique_ptr<TCacheMap>& caches = gCaches();
    if (!caches) {
        if (!initialized) return nullptr;
        caches = std::make_unique<TCacheMap>();
        caches->max_load_factor(1.0f);
    }
    // Indexing inserts an empty slot for a type not seen before, and the reference lets the new
    // cache be stored in place. An existing map is used whatever the set-up count is.
    std::shared_ptr<TThumbnailCache>& slot = (*caches)[type];
    if (slot) return slot;
    slot = MakeShared<TThumbnailCache>();
    // Started under the same lock that published the cache, so a change of appearance cannot slip
    // in between the two on the map.
    if (type == kThumbnailCacheTypeAppearanceDependent) StartAppearanceObservationWhileLocked();
    return slot;
}

void TThumbnailCache::Finalize() {
    std::unique_ptr<TCacheMap> released; // destroyed after the lock
    std::lock_guard<std::mutex> lock(gCachesLock);
    StopAppearanceObservationWhileLocked();
    std::unique_ptr<TCacheMap>& caches = gCaches();
    if (!caches) return;
    for (auto& [type, cache] : *caches)
        if (cache) cache->AboutToTearDown();
    // The move leaves the global pointer null, so later requests get no cache until the library is
    // set up again.
    released = std::move(caches);
}
