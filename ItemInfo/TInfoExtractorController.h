// Item information extraction for a view that shows info lines: asked item by item on the main
// thread while the view draws, answered from the item-information cache without blocking.
//
// - `TInfoExtractorController`: the view's front end. It looks a record up in the cache, queues
//   an extraction when the record is missing or stale, registers the containers the view shows
//   with the cache, and tells its delegate which key nodes to redraw.
// - `TInfoExtractor`: owns the worker (made on the first request, gone after `Quit`) and the
//   function that receives the results.
// - `TInfoExtractorThread`: the worker. One main loop on the concurrent queue
//   "TInfoExtractorThread" sorts requests into up to seven per-class serial queues (newest request
//   first), where records are extracted, built, stored in the cache and handed to the main thread
//   in batches held about 1 ms per request of the largest burst (a class queue that runs dry
//   flushes). The main loop ends after 250 ms without requests.
//
// Locks: the worker's lock (its main queue's mutex), then a class queue's; extraction runs without
// them, and results reach the controller through run-soon calls, never under a lock. Blocks and
// results hold the worker and the controller only weakly.
#pragma once

#include "ItemInfo/TInfoExtractorData.h"
#include "ItemInfo/TNodeKeyCache.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TDispatchQueueRef.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TThreadSafeQueue.h"
#include "Shared/TTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QODispatchQueue;

// The view's side: the key nodes whose information changed; the view redraws them and asks again.
class TInfoExtractorDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TInfoExtractorDelegate)
public:
    virtual void invalidateInfoTextForKeyNodes(const TRENodeVector& nodes) = 0;
};

class TInfoExtractorThread : public std::enable_shared_from_this<TInfoExtractorThread> {
public:
    using TResultFunction = std::function<void(const std::vector<TInfoExtractorData>&)>;

    // The item classes, each with a queue of its own.
    enum ValidFileTypes : int32_t {
        kImage = 0,
        kAudio = 1,
        kVideo = 2,
        kVolume = 3,
        kFolder = 4,
        kArchive = 5,
        kUnknown = 6,
    };

    // One request: the node, the container it is shown in, and its record.
    struct TInfoQueuePayload {
        TRENode fNode;
        TRENode fContainer;
        TInfoExtractorData fData;
        // Requests are never merged by the queues themselves: the worker decides which it takes.
        friend bool operator==(const TInfoQueuePayload& a, const TInfoQueuePayload& b) { return &a == &b; }
    };

    // One class queue: a serial dispatch queue and its requests, newest first.
    struct TExtractInfoAsyncQueues {
        TAutoRef<QODispatchQueue*> fQueue;
        std::shared_ptr<TThreadSafeQueue<TInfoQueuePayload>> fPayloads;
    };

    static std::shared_ptr<TInfoExtractorThread> MakeInstance(const TResultFunction& function);
    ~TInfoExtractorThread();
    TInfoExtractorThread(const TInfoExtractorThread&) = delete;
    TInfoExtractorThread& operator=(const TInfoExtractorThread&) = delete;

    // Queues a request unless one of the node waits in a class queue (those in the main queue are
    // not checked). Nothing after Quit.
    void Enqueue(const TRENode& node, const TRENode& container);
    // Drops the waiting requests and the pending results of the nodes; running extractions finish.
    void Cancel(const TRENodeVector& nodes);
    // For good: running blocks stop at their next check and nothing more is delivered.
    void Quit();

    // "ExtractInfoAsync: " and the class's name ("ERROR" outside 0 to 6).
    static TString DispatchQueueName(ValidFileTypes type);

    // -- The extractions by item class: each fills the record from
    // the node whose information is shown and answers whether it may be built.
    static bool ExtractImageInfo(const TRENode& node, TInfoExtractorData& record);
    static bool ExtractAudioInfo(const TRENode& node, TInfoExtractorData& record);
    static bool ExtractVideoInfo(const TRENode& node, TInfoExtractorData& record);
    static bool ExtractVolumeInfo(const TRENode& node, TInfoExtractorData& record);
    static bool ExtractFolderInfo(const TRENode& node, TInfoExtractorData& record);
    static bool ExtractArchiveInfo(const TRENode& node, TInfoExtractorData& record);
    static bool ExtractUnknownInfo(const TRENode& node, TInfoExtractorData& record);
    // The shared steps, on the node's metadata item (null fails them).
    static bool ExtractWidthHeightInfo(KFTypeRef item, TInfoExtractorData& record);
    static bool ExtractDurationInfo(KFTypeRef item, TInfoExtractorData& record);

    // -- Tests.
    size_t MainQueueCountForTesting();
    // The requests waiting in class queues, all classes together.
    size_t ClassQueueCountForTesting();
    bool IsIdleForTesting();
    // While a test holds one of these, main-loop passes (or class-queue steps) wait at their start.
    static std::mutex& MainPassGateForTesting();
    static std::mutex& ClassStepGateForTesting();

private:
    explicit TInfoExtractorThread(const TResultFunction& function);

    void Main();
    void ExtractInfoAsync(QODispatchQueue* queue, ValidFileTypes type);
    // One class queue's steps, until it runs dry or the worker quits.
    void RunClassQueue(ValidFileTypes type);
    // The caller holds the worker's lock.
    void SendDataToClient(bool force);
    // False when the request is to be skipped (the node whose information is shown is not fully
    // formed).
    static bool PreProcessNodeAndData(TRENode& node, TInfoExtractorData& record);
    static ValidFileTypes Classify(const TRENode& node);
    static bool Extract(ValidFileTypes type, const TRENode& node, TInfoExtractorData& record);
    void QuitWhileLocked();

    TAutoRef<QODispatchQueue*> fWorkerQueue;
    TThreadSafeQueue<TInfoQueuePayload> fMainQueue{kFIFOQueueStyle};
    // Under the worker's lock (the main queue's mutex).
    TResultFunction fResultFunction;
    bool fQuit = false;
    bool fIdle = true;
    uint64_t fDeepestDequeue = 0;
    std::vector<TInfoExtractorData> fPendingResults;
    TStopWatchTimer fBatchTimer;
    std::unordered_map<int32_t, TExtractInfoAsyncQueues> fClassQueues;
};

class TInfoExtractor {
public:
    using TResultFunction = TInfoExtractorThread::TResultFunction;

    TInfoExtractor() = default;
    virtual ~TInfoExtractor();
    TInfoExtractor(const TInfoExtractor&) = delete;
    TInfoExtractor& operator=(const TInfoExtractor&) = delete;

    // A worker that already exists keeps the function it was made with.
    void SetCallback(const TResultFunction& function);
    // Makes the worker when there is none.
    void Enqueue(const TRENode& node, const TRENode& container);
    void Cancel(const TRENodeVector& nodes);
    // Ends and releases the worker; the next request makes a new one.
    void Quit();

    // Tests: the worker, while there is one.
    std::shared_ptr<TInfoExtractorThread> WorkerForTesting();

private:
    std::mutex fMutex;
    std::shared_ptr<TInfoExtractorThread> fWorker;
    TResultFunction fResultFunction;
};

class TInfoExtractorController : public TInfoExtractor, public INodeKeyCachePerVolumeClient {
public:
    // A controller of the delegate (held weakly), registered with the item-information cache while
    // the cache exists.
    static std::shared_ptr<TInfoExtractorController> MakeInstance(TInfoExtractorDelegate* delegate);
    ~TInfoExtractorController() override;

    // Fills `record` from the cache and answers whether a record was found; unless one was found
    // that is not stale (or `noQueue` is set), queues the node's extraction. A stale record is
    // returned with true while its replacement is queued.
    bool GetOrCreateInfo(const TRENode& node, const TRENode& container, TInfoExtractorData& record,
                         bool noQueue);
    void Cancel(const TRENodeVector& nodes) { TInfoExtractor::Cancel(nodes); }
    void RegisterContainerWithInfoCache(const TRENode& container);
    // Also ends all pending extraction of the view.
    void UnregisterContainerWithInfoCache(const TRENode& container);

    // Main thread: the nodes of the records that verify, told to the delegate in one call.
    void UpdateInfoCallback(const std::vector<TInfoExtractorData>& records);
    void InvalidateInfo(const TRENodeVector& nodes);

private:
    explicit TInfoExtractorController(TInfoExtractorDelegate* delegate) : fDelegate(delegate) {}

    TQOWeakPtr<TInfoExtractorDelegate> fDelegate;
};
