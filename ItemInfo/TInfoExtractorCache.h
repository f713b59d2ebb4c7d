// The item-information cache: the node-keyed per-volume cache (TNodeKeyCache.h) of
// `TInfoExtractorData` records, one process-wide instance from the first use after the library's
// set-up until its teardown.
//
// The internal cache also watches the volumes it holds records of, so that a change of a volume's
// free space invalidates the volume's record; only the changes that alter an info line invalidate.
#pragma once

#include "ItemInfo/TInfoExtractorData.h"
#include "ItemInfo/TNodeKeyCache.h"

#include <memory>
#include <mutex>
#include <unordered_set>

class TInfoExtractorInternalCache : public TNodeKeyCache<TInfoExtractorData> {
public:
    void AddWhileLocked(const TRENode& key, const TRENode& container,
                        const TInfoExtractorData& record) override;
    void RemoveWhileLocked(const TRENodeVector& keys) override;
    void ClearWhileLocked() override;
    // 'frsp' on a volume; 'chct', 'dwld', 'isfl', 'ispk', 'modd' and 'utid' on anything else; 'logs'
    // on an archive file (not an alias, not a container).
    bool ShouldInvalidateNode(const TRENode& node, unsigned int property) override;

    ~TInfoExtractorInternalCache() override;

protected:
    explicit TInfoExtractorInternalCache(TMakeSharedSteps& steps);

private:
    std::unordered_set<TRENode> fVolumes; // under the cache's mutex
};

class TInfoExtractorCache : public TNodeKeyCachePerVolume<TInfoExtractorData, TInfoExtractorInternalCache> {
public:
    // The process-wide cache, made on first use while the library is set up; empty before the
    // set-up and after Finalize until the library is set up again. Any thread.
    static std::shared_ptr<TInfoExtractorCache> GlobalInfoExtractorCache();
    // At the library's teardown: tears the cache down and forgets it.
    static void Finalize();

    // Guards the creation, lookup and destruction of the process-wide instance.
    static std::mutex gInfoExtractorCacheLock;

protected:
    explicit TInfoExtractorCache(TMakeSharedSteps& steps) : TNodeKeyCachePerVolume(steps) {}
};
