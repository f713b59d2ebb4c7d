// Node-keyed caches: one record per node, kept per volume, for the records that are costly to make
// (item information, thumbnails).
//
// - `TNodeKeyCache<T>` is the cache of one volume. It stores one record per key node
//   (`TRENode::GetNodeKeyNode`), remembers under which shown containers each record was stored or
//   retrieved, lets clients (the views' extraction controllers) register the containers they show,
//   tells clients later on the main thread which of their nodes became invalid, and drops the
//   records of containers that have not been shown for a while.
// - `TNodeKeyCachePerVolume<T, TInternal>` is the process-wide front: one `TInternal` (a
//   `TNodeKeyCache<T>` subclass) per volume, every client and container registration replayed
//   into each of them, a volume's cache dropped when the volume goes, and the periodic (every 24
//   hours, age 172800 s) and memory-pressure purges.
//
// There is no limit on the number of records: they leave only by removal, by the purges, or with
// their volume. Lock order: the front's mutex, then an internal cache's; neither is recursive, so
// the `WhileLocked` forms never lock and client update functions are posted to the main thread,
// never called under a lock. Records are added from background queues, retrieved and registered
// from the main thread.
#pragma once

#include "Nodes/TCoalescingNodeObserver.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Shared/MakeShared.h"
#include "Shared/TMemoryPressureMonitor.h"
#include "Shared/TRunAfter.h"
#include "Shared/TThread.h"
#include "Shared/TTime.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// A client of an internal cache: used only as an identity.
class INodeKeyCacheClient {
public:
    virtual ~INodeKeyCacheClient() = default;
};

// A client of the per-volume front; the front registers it with every internal cache under the
// same identity.
class INodeKeyCachePerVolumeClient : public INodeKeyCacheClient {};

// The record keys' hash and equality. A node of kind 0x40000 (one that stands for a metadata item)
// is represented by its item: hashed by the item reference's bits shifted right by 4, equal to
// another such node of the same item or of an equal one. Every other node is hashed by its
// reference's bits shifted right by 4 and is equal only to the same reference.
struct TRENodeKeyCacheHasher {
    size_t operator()(const TRENode& node) const;
};
struct TRENodeKeyCacheComparator {
    bool operator()(const TRENode& a, const TRENode& b) const;
};

using TNodeKeyCacheNodeSet = std::unordered_set<TRENode, TRENodeKeyCacheHasher, TRENodeKeyCacheComparator>;

// What the record type provides: copy assignment, `Clear()`, `MarkAsStale()` (the stale
// mark invalidation sets), `UpdateMetaData()` (the node facts refreshed on the stored copy) and
// `IsMetaDataStale()`.
template <class T> class TNodeKeyCache : public TCoalescingNodeObserver {
public:
    using TUpdateFunction = std::function<void(const TRENodeVector&)>;
    // Last-access time of a container while a client has it registered.
    static constexpr uint64_t kRegisteredAccessTime = ~uint64_t(0);

    // One stored record and the containers it was stored or retrieved under.
    struct TCacheData {
        T fData;
        std::unordered_set<TRENode> fContainers;
    };

    // One container: the key nodes stored under it, its clients, and its last-access time in
    // seconds since launch (all ones while registered).
    struct TContainerData {
        TNodeKeyCacheNodeSet fNodes;
        std::unordered_set<INodeKeyCacheClient*> fClients;
        uint64_t fLastAccessTime = 0;
    };

    // One client: its update function and the pending calls of it, cancelled when the entry goes.
    class TClientData {
    public:
        explicit TClientData(TUpdateFunction function) : fFunction(std::move(function)) {}
        ~TClientData() { fPendingCalls.CancelAll(false); }
        TClientData(const TClientData&) = delete;
        TClientData& operator=(const TClientData&) = delete;

        // Posts a call of the function with a copy of the list to the main thread (delay 0);
        // nothing for an empty function or list.
        void CallUpdateNodesCallback(const TRENodeVector& nodes) {
            if (!fFunction || nodes.empty()) return;
            TRunAfterToken token =
                TRunAfter::Post(std::chrono::seconds(0), [function = fFunction, nodes] { function(nodes); });
            fPendingCalls.Add(token);
        }
        size_t PendingCallCount() const { return fPendingCalls.Count(); }

    private:
        TUpdateFunction fFunction;
        TRunAfterTokenList<TSpinLock> fPendingCalls;
    };

    ~TNodeKeyCache() override {
        std::lock_guard<std::mutex> lock(fMutex);
        ClearWhileLocked();
    }

    // -- Virtual operations, in slot order.
    virtual void Add(const TRENode& node, const TRENode& container, const T& record) {
        const TRENode key = node.GetNodeKeyNode();
        if (!key) return;
        std::lock_guard<std::mutex> lock(fMutex);
        AddWhileLocked(key, container, record);
    }

    virtual void Remove(const TRENodeVector& nodes) {
        TRENodeVector keys;
        for (const TRENode& node : nodes)
            if (TRENode key = node.GetNodeKeyNode()) keys.push_back(std::move(key));
        if (keys.empty()) return;
        std::lock_guard<std::mutex> lock(fMutex);
        RemoveWhileLocked(keys);
    }

    virtual void Invalidate(const TRENodeVector& nodes) {
        std::lock_guard<std::mutex> lock(fMutex);
        InvalidateWhileLocked(nodes);
    }

    virtual bool Retrieve(const TRENode& node, const TRENode& container, T& record) {
        const TRENode key = node.GetNodeKeyNode();
        if (!key) return false;
        std::lock_guard<std::mutex> lock(fMutex);
        return RetrieveWhileLocked(key, container, record);
    }

    virtual bool Contains(const TRENode& node) {
        const TRENode key = node.GetNodeKeyNode();
        if (!key) return false;
        std::lock_guard<std::mutex> lock(fMutex);
        return fRecords.find(key) != fRecords.end();
    }

    virtual void Clear() {
        std::lock_guard<std::mutex> lock(fMutex);
        ClearWhileLocked();
    }

    // Drops the containers idle for more than `maximumAge` seconds at `now` (all unregistered ones
    // with `force`) and those that no longer validate, then every record left without a container
    // or whose node no longer validates.
    virtual void Purge(uint64_t now, uint64_t maximumAge, bool force) {
        std::lock_guard<std::mutex> lock(fMutex);
        std::unordered_set<TRENode> purged;
        TNodeKeyCacheNodeSet collected;
        for (auto& [container, data] : fContainers) {
            if (data.fLastAccessTime == kRegisteredAccessTime && !data.fClients.empty()) continue;
            if (now - data.fLastAccessTime > maximumAge || force ||
                (container && NodeValidate(container.GetNodeRef()) != 0)) {
                purged.insert(container);
                collected.insert(data.fNodes.begin(), data.fNodes.end());
            }
        }
        TRENodeVector removals;
        for (auto& [key, entry] : fRecords) {
            if (key && NodeValidate(key.GetNodeRef()) != 0) {
                removals.push_back(key);
                continue;
            }
            if (collected.count(key))
                for (const TRENode& container : purged)
                    entry.fContainers.erase(container);
            if (entry.fContainers.empty()) removals.push_back(key);
        }
        for (const TRENode& container : purged)
            fContainers.erase(container);
        RemoveWhileLocked(removals);
    }

    virtual void AddWhileLocked(const TRENode& key, const TRENode& container, const T& record) {
        TCacheData& entry = fRecords[key];
        entry.fData = record;
        entry.fData.UpdateMetaData();
        auto found = fContainers.find(container);
        if (found == fContainers.end()) return;
        found->second.fNodes.insert(key);
        entry.fContainers.insert(container);
    }

    // A stale record is returned too: the caller decides.
    virtual bool RetrieveWhileLocked(const TRENode& key, const TRENode& container, T& record) {
        auto entry = fRecords.find(key);
        if (entry == fRecords.end()) {
            record.Clear();
            return false;
        }
        auto found = fContainers.find(container);
        if (found != fContainers.end()) {
            found->second.fNodes.insert(key);
            entry->second.fContainers.insert(container);
        }
        record = entry->second.fData;
        return true;
    }

    virtual void RemoveWhileLocked(const TRENodeVector& keys) {
        for (const TRENode& key : keys) {
            auto entry = fRecords.find(key);
            if (entry == fRecords.end()) continue;
            for (const TRENode& container : entry->second.fContainers) {
                auto found = fContainers.find(container);
                if (found == fContainers.end()) continue;
                TContainerData& data = found->second;
                data.fNodes.erase(key);
                const bool registered =
                    data.fLastAccessTime == kRegisteredAccessTime && !data.fClients.empty();
                if (data.fNodes.empty() && !registered) fContainers.erase(found);
            }
            fRecords.erase(entry);
        }
    }

    virtual void InvalidateWhileLocked(const TRENodeVector& nodes) {
        std::unordered_map<INodeKeyCacheClient*, TRENodeVector> lists;
        std::vector<INodeKeyCacheClient*> order;
        for (const TRENode& node : nodes) {
            const TRENode key = node.GetNodeKeyNode();
            if (!key) continue;
            auto entry = fRecords.find(key);
            if (entry == fRecords.end()) continue;
            entry->second.fData.MarkAsStale();
            for (const TRENode& container : entry->second.fContainers) {
                auto found = fContainers.find(container);
                if (found == fContainers.end()) continue;
                for (INodeKeyCacheClient* client : found->second.fClients) {
                    auto [list, made] = lists.try_emplace(client);
                    if (made) order.push_back(client);
                    list->second.push_back(key);
                }
            }
        }
        for (INodeKeyCacheClient* client : order) {
            auto found = fClients.find(client);
            if (found != fClients.end()) found->second.CallUpdateNodesCallback(lists[client]);
        }
    }

    virtual void ClearWhileLocked() {
        for (auto& [container, data] : fContainers)
            if (!data.fClients.empty()) StopObservingContainer(container);
        fRecords.clear();
        fContainers.clear();
        fClients.clear();
    }

    // Only a change of the modification date invalidates, unless a subclass says otherwise.
    virtual bool ShouldInvalidateNode(const TRENode&, unsigned int property) { return property == 'modd'; }

    virtual void StartObservingContainer(const TRENode& container) {
        if (container) StartObservingNode(container, 3);
    }
    virtual void StopObservingContainer(const TRENode& container) {
        if (container) StopObservingNode(container, 3);
    }

    // -- Node events (main thread).
    void NodesGoingAway(const TRENodeVector& nodes) override { Remove(nodes); }
    void NodesDeleted(const TRENode&, const TRENodeVector& nodes) override { Remove(nodes); }
    void NodesAdded(const TRENode&, const TRENodeVector&) override {}
    void NodesChanged(const TRENode&, const TNodeChanges& changes) override {
        TNodeKeyCacheNodeSet collected;
        TRENodeVector keys;
        for (const auto& [node, property] : changes) {
            const TRENode key = node.GetNodeKeyNode();
            if (!key || !key.IsVisible() || !ShouldInvalidateNode(key, property)) continue;
            if (collected.insert(key).second) keys.push_back(key);
        }
        Invalidate(keys);
    }
    void NodeQueryStopped(const TRENode& container) override { RemoveRecordsOfContainer(container); }
    void NodeQueryRedefined(const TRENode& container) override { RemoveRecordsOfContainer(container); }

    // -- Clients and containers.
    void RegisterClient(INodeKeyCacheClient* client, const TUpdateFunction& function) {
        std::lock_guard<std::mutex> lock(fMutex);
        fClients.erase(client);
        fClients.try_emplace(client, function);
    }

    // The client's containers are not touched: a client unregisters them first.
    void UnregisterClient(INodeKeyCacheClient* client) {
        std::lock_guard<std::mutex> lock(fMutex);
        fClients.erase(client);
    }

    // Registers the container and re-checks what is stored under it: records of nodes that no
    // longer validate go, records whose node changed since they were stored are invalidated.
    void RegisterContainer(INodeKeyCacheClient* client, const TRENode& container) {
        std::lock_guard<std::mutex> lock(fMutex);
        TContainerData& data = fContainers[container];
        if (data.fClients.empty()) StartObservingContainer(container);
        data.fClients.insert(client);
        data.fLastAccessTime = kRegisteredAccessTime;
        TRENodeVector removals;
        TRENodeVector invalidations;
        for (const TRENode& key : data.fNodes) {
            auto entry = fRecords.find(key);
            if (entry == fRecords.end()) continue;
            if (key && NodeValidate(key.GetNodeRef()) != 0)
                removals.push_back(key);
            else if (entry->second.fData.IsMetaDataStale())
                invalidations.push_back(key);
        }
        InvalidateWhileLocked(invalidations);
        RemoveWhileLocked(removals);
    }

    void UnregisterContainer(INodeKeyCacheClient* client, const TRENode& container) {
        std::lock_guard<std::mutex> lock(fMutex);
        auto found = fContainers.find(container);
        if (found == fContainers.end()) return;
        TContainerData& data = found->second;
        data.fClients.erase(client);
        if (!data.fClients.empty()) return;
        data.fLastAccessTime = TTime::SecondsSinceLaunch();
        StopObservingContainer(container);
        if (data.fNodes.empty()) fContainers.erase(found);
    }

    // -- Tests: what is stored, without stamping anything.
    size_t RecordCountForTesting() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fRecords.size();
    }
    bool HasContainerForTesting(const TRENode& container) {
        std::lock_guard<std::mutex> lock(fMutex);
        return fContainers.count(container) != 0;
    }
    size_t PendingClientCallsForTesting(INodeKeyCacheClient* client) {
        std::lock_guard<std::mutex> lock(fMutex);
        auto found = fClients.find(client);
        return found == fClients.end() ? 0 : found->second.PendingCallCount();
    }

protected:
    explicit TNodeKeyCache(TMakeSharedSteps& steps) : TCoalescingNodeObserver(steps) {
        SetClearObserversOnNodeDeleted(false);
    }

    std::mutex& Mutex() { return fMutex; }
    // The stored records by key node; the caller holds Mutex().
    template <class F> void ForEachRecordWhileLocked(F&& function) {
        for (auto& [key, entry] : fRecords)
            function(key, entry.fData);
    }

private:
    void RemoveRecordsOfContainer(const TRENode& container) {
        std::lock_guard<std::mutex> lock(fMutex);
        auto found = fContainers.find(container);
        if (found == fContainers.end()) return;
        const TRENodeVector keys(found->second.fNodes.begin(), found->second.fNodes.end());
        RemoveWhileLocked(keys);
    }

    std::unordered_map<TRENode, TCacheData, TRENodeKeyCacheHasher, TRENodeKeyCacheComparator> fRecords;
    std::unordered_map<TRENode, TContainerData> fContainers;
    std::unordered_map<INodeKeyCacheClient*, TClientData> fClients;
    std::mutex fMutex;
};

// The process-wide front: routes each key node to the internal cache of its volume.
template <class T, class TInternal> class TNodeKeyCachePerVolume : public TCoalescingNodeObserver {
public:
    using TUpdateFunction = std::function<void(const TRENodeVector&)>;
    static constexpr uint64_t kPurgeAge = 172800;
    static constexpr double kPurgeInterval = 24 * 60 * 60;

    struct TClientData {
        TUpdateFunction fFunction;
    };

    // -- Virtual operations, in slot order.
    // Whether the record could be routed (the node has a key node and the key node a volume).
    virtual bool Add(const TRENode& node, const TRENode& container, const T& record) {
        const TRENode key = node.GetNodeKeyNode();
        if (!key) return false;
        const TRENode volume = key.GetVolume();
        if (!volume) return false;
        std::lock_guard<std::mutex> lock(fMutex);
        FindOrCreateCacheForVolume(volume)->Add(key, container, record);
        return true;
    }

    virtual void Remove(const TRENodeVector& nodes) {
        const auto groups = GroupByVolume(nodes);
        std::lock_guard<std::mutex> lock(fMutex);
        for (const auto& [volume, keys] : groups)
            if (auto found = fVolumes.find(volume); found != fVolumes.end()) found->second->Remove(keys);
    }

    virtual void Invalidate(const TRENodeVector& nodes) {
        const auto groups = GroupByVolume(nodes);
        std::lock_guard<std::mutex> lock(fMutex);
        for (const auto& [volume, keys] : groups)
            if (auto found = fVolumes.find(volume); found != fVolumes.end()) found->second->Invalidate(keys);
    }

    // Without a cache of the node's volume, false and the record untouched.
    virtual bool Retrieve(const TRENode& node, const TRENode& container, T& record) {
        std::shared_ptr<TInternal> cache = ExistingCacheOfNode(node);
        return cache && cache->Retrieve(node, container, record);
    }

    virtual bool Contains(const TRENode& node) {
        std::shared_ptr<TInternal> cache = ExistingCacheOfNode(node);
        return cache && cache->Contains(node);
    }

    virtual void Clear() {
        std::lock_guard<std::mutex> lock(fMutex);
        fVolumes.clear();
        fClients.clear();
        fRegisteredContainers.clear();
    }

    // Stops the purges, the root observation and the memory-pressure registration, then clears.
    virtual void AboutToTearDown() {
        if (fMemoryPressureClientID < 0) return;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            TRunAfter::Cancel(fPeriodicPurge, true);
        }
        StopObservingNode(TRENodeFactory::TolvaneRoot(), 3);
        TMemoryPressureMonitor::UnregisterClient(fMemoryPressureClientID);
        fMemoryPressureClientID = -1;
        Clear();
    }

    // -- Node events: a volume deleted or gone under the root takes its records with it.
    void NodesGoingAway(const TRENodeVector& nodes) override { DropVolumes(nodes); }
    void NodesDeleted(const TRENode&, const TRENodeVector& nodes) override { DropVolumes(nodes); }
    void NodesAdded(const TRENode&, const TRENodeVector&) override {}
    void NodesChanged(const TRENode&, const TNodeChanges&) override {}

    // -- Clients and containers, replayed into every internal cache.
    void HandleClientRegistration(INodeKeyCachePerVolumeClient* client, const TUpdateFunction& function,
                                  bool doRegister) {
        std::lock_guard<std::mutex> lock(fMutex);
        if (doRegister)
            fClients[client].fFunction = function;
        else
            fClients.erase(client);
        for (auto& [volume, cache] : fVolumes) {
            if (doRegister)
                cache->RegisterClient(client, function);
            else
                cache->UnregisterClient(client);
        }
    }
    void UnregisterClient(INodeKeyCachePerVolumeClient* client) {
        HandleClientRegistration(client, {}, false);
    }

    void HandleContainerRegistration(INodeKeyCachePerVolumeClient* client, const TRENode& container,
                                     bool doRegister) {
        std::lock_guard<std::mutex> lock(fMutex);
        if (doRegister) {
            fRegisteredContainers[container].insert(client);
        } else if (auto found = fRegisteredContainers.find(container); found != fRegisteredContainers.end()) {
            found->second.erase(client);
            if (found->second.empty()) fRegisteredContainers.erase(found);
        }
        for (auto& [volume, cache] : fVolumes) {
            if (doRegister)
                cache->RegisterContainer(client, container);
            else
                cache->UnregisterContainer(client, container);
        }
    }

    // The caller holds the front's mutex.
    std::shared_ptr<TInternal> FindOrCreateCacheForVolume(const TRENode& volume) {
        if (auto found = fVolumes.find(volume); found != fVolumes.end()) return found->second;
        std::shared_ptr<TInternal> cache = MakeShared<TInternal>();
        for (const auto& [client, data] : fClients)
            cache->RegisterClient(client, data.fFunction);
        for (const auto& [container, clients] : fRegisteredContainers)
            for (INodeKeyCachePerVolumeClient* client : clients)
                cache->RegisterContainer(client, container);
        fVolumes.emplace(volume, cache);
        return cache;
    }

    // Each warning within 60 s of the previous one halves how long an unshown container may stay
    // idle; otherwise the age starts again at min(now, 172800).
    void MemoryPressureCallback() {
        std::lock_guard<std::mutex> lock(fMutex);
        const uint64_t now = TTime::SecondsSinceLaunch();
        uint64_t age;
        if (now - fLastMemoryPressureTime < 60) {
            age = fMemoryPressureAge == 0 ? std::min<uint64_t>(now, kPurgeAge) : fMemoryPressureAge / 2;
        } else {
            fMemoryPressureAge = 0;
            age = std::min<uint64_t>(now, kPurgeAge);
        }
        fMemoryPressureAge = age;
        PurgeWhileLocked(age, false);
        fLastMemoryPressureTime = now;
    }

    void RunPeriodicPurge() {
        std::lock_guard<std::mutex> lock(fMutex);
        PurgeWhileLocked(kPurgeAge, false);
        PostPeriodicPurgeWhileLocked();
    }

    void PurgeWhileLocked(uint64_t maximumAge, bool force) {
        const uint64_t now = TTime::SecondsSinceLaunch();
        for (auto& [volume, cache] : fVolumes)
            cache->Purge(now, maximumAge, force);
    }

    // -- Tests.
    std::shared_ptr<TInternal> CacheForVolumeForTesting(const TRENode& volume) {
        std::lock_guard<std::mutex> lock(fMutex);
        auto found = fVolumes.find(volume);
        return found == fVolumes.end() ? nullptr : found->second;
    }
    uint64_t MemoryPressureAgeForTesting() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fMemoryPressureAge;
    }
    bool IsRegisteredForMemoryPressureForTesting() const { return fMemoryPressureClientID >= 0; }

protected:
    explicit TNodeKeyCachePerVolume(TMakeSharedSteps& steps) : TCoalescingNodeObserver(steps) {
        steps.push_back([this] {
            std::weak_ptr<TNodeKeyCachePerVolume> weak =
                std::static_pointer_cast<TNodeKeyCachePerVolume>(weak_from_this().lock());
            StartObservingNode(TRENodeFactory::TolvaneRoot(), 3);
            fMemoryPressureClientID = TMemoryPressureMonitor::RegisterClient([weak] {
                if (auto front = weak.lock()) front->MemoryPressureCallback();
            });
            std::lock_guard<std::mutex> lock(fMutex);
            PostPeriodicPurgeWhileLocked();
        });
    }

private:
    void PostPeriodicPurgeWhileLocked() {
        std::weak_ptr<TNodeKeyCachePerVolume> weak =
            std::static_pointer_cast<TNodeKeyCachePerVolume>(weak_from_this().lock());
        fPeriodicPurge = TRunAfter::Post(std::chrono::duration<double>(kPurgeInterval), [weak] {
            if (auto front = weak.lock()) front->RunPeriodicPurge();
        });
    }

    std::unordered_map<TRENode, TRENodeVector> GroupByVolume(const TRENodeVector& nodes) const {
        std::unordered_map<TRENode, TRENodeVector> groups;
        for (const TRENode& node : nodes) {
            const TRENode key = node.GetNodeKeyNode();
            if (!key) continue;
            if (TRENode volume = key.GetVolume()) groups[volume].push_back(key);
        }
        return groups;
    }

    std::shared_ptr<TInternal> ExistingCacheOfNode(const TRENode& node) {
        const TRENode key = node.GetNodeKeyNode();
        if (!key) return nullptr;
        const TRENode volume = key.GetVolume();
        if (!volume) return nullptr;
        std::lock_guard<std::mutex> lock(fMutex);
        auto found = fVolumes.find(volume);
        return found == fVolumes.end() ? nullptr : found->second;
    }

    void DropVolumes(const TRENodeVector& nodes) {
        std::vector<std::shared_ptr<TInternal>> dropped; // destroyed after the lock
        std::lock_guard<std::mutex> lock(fMutex);
        for (const TRENode& node : nodes) {
            if (!node.IsVolume()) continue;
            if (auto found = fVolumes.find(node); found != fVolumes.end()) {
                dropped.push_back(std::move(found->second));
                fVolumes.erase(found);
            }
        }
    }

    TRunAfterToken fPeriodicPurge;
    uint64_t fLastMemoryPressureTime = 0;
    uint64_t fMemoryPressureAge = 0;
    int64_t fMemoryPressureClientID = -1;
    std::unordered_map<TRENode, std::shared_ptr<TInternal>> fVolumes;
    std::unordered_map<INodeKeyCachePerVolumeClient*, TClientData> fClients;
    std::unordered_map<TRENode, std::unordered_set<INodeKeyCachePerVolumeClient*>> fRegisteredContainers;
    std::mutex fMutex;
};
