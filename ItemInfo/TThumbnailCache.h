// The thumbnail caches: one process-wide node-keyed per-volume cache (TNodeKeyCache.h) of
// `TThumbnailExtractorData` records per cache type, made on first use while the library is set up
// and finalized by its teardown.
//
// What they add to the generic cache: an arriving record is merged into the stored one (its
// entries replace those of the same size and scale, and keep the stale mark they arrived with);
// the sizes a caller names are stamped on retrieval and image entries not stamped within the
// purge age are dropped; 12 node properties invalidate thumbnails; the type-1 cache (images that
// depend on the application's appearance) is dropped at every appearance change.
#pragma once

#include "ItemInfo/TNodeKeyCache.h"
#include "ItemInfo/TThumbnailExtractorData.h"

#include <memory>
#include <mutex>
#include <unordered_map>

enum TThumbnailCacheType : int32_t {
    kThumbnailCacheTypeThumbnails = 0,
    kThumbnailCacheTypeAppearanceDependent = 1,
};

class TThumbnailInternalCache : public TNodeKeyCache<TThumbnailExtractorData> {
public:
    void Purge(uint64_t now, uint64_t maximumAge, bool force) override;
    void AddWhileLocked(const TRENode& key, const TRENode& container,
                        const TThumbnailExtractorData& record) override;
    bool RetrieveWhileLocked(const TRENode& key, const TRENode& container,
                             TThumbnailExtractorData& record) override;
    void RemoveWhileLocked(const TRENodeVector& keys) override;
    // 'dnam', 'dwld', 'isfl', 'ispk', 'modd', 'ownr', 'pnam', 'prSc', 'prvs', 'usac', 'usgr', 'utid'.
    bool ShouldInvalidateNode(const TRENode& node, unsigned int property) override;

protected:
    explicit TThumbnailInternalCache(TMakeSharedSteps& steps) : TNodeKeyCache(steps) {}
};

class TThumbnailCache : public TNodeKeyCachePerVolume<TThumbnailExtractorData, TThumbnailInternalCache> {
public:
    // The cache of the type; empty before the library's set-up when none exists. Any thread.
    static std::shared_ptr<TThumbnailCache> GlobalThumbnailCache(TThumbnailCacheType type);
    // At the library's teardown: stops the appearance observation, tears every cache down and
    // forgets them.
    static void Finalize();

    // Guards the caches' map and the appearance observation.
    static std::mutex gCachesLock;

protected:
    explicit TThumbnailCache(TMakeSharedSteps& steps) : TNodeKeyCachePerVolume(steps) {}
};
