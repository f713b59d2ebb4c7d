// Receiving files that a dragging application promised: the receiver names the folder the source
// is to write into (the drag pasteboard's paste location), watches that folder for the promised
// names, has a worker wait through file coordination until each file is whole, and reports each
// file as it shows up and all of them at the end.
//
// - RV_TPromiseDragReceiver (main thread): the target folder, its observation, the names still
//   awaited and the caller's callbacks.
// - TPromiseDragReceiverThread (its own thread): a first-in first-out queue of file URLs, the
//   coordinated reading of each, and the time-out (60 s after the last file).
#pragma once

#include <atomic>

#include "Nodes/TNodeObserverTavinBridge.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TError.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/TThread.h"
#include "Shared/TThreadSafeQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QOArray;
class QOURL;
class TDropOperation;

// A new folder named by a new UUID inside `parent` (made unique when taken), or the nil node.
TRENode CreateUniqueFolder(const TRENode& parent);

class TPromiseDragReceiverThread final : public TThread {
public:
    using Completion = std::function<void(const TRENodeVector& nodes, const TError& error)>;

    // A thread object, not yet running, that holds itself until its routine has reported.
    static std::shared_ptr<TPromiseDragReceiverThread> MakeInstance(Completion completion);
    // Asks the thread to quit first.
    ~TPromiseDragReceiverThread() override;

    // Queues the file-path URLs of the nodes (nodes without one are skipped) and wakes the thread;
    // false when the thread is done or quitting, or nothing was queued.
    bool Enqueue(const TRENodeVector& nodes);
    // No more URLs will come: the thread ends once the queue is empty.
    void RunUntilDone();
    // Asks the thread to stop: the queue is emptied and the thread woken.
    void Quit() override;
    void Main() override;

    // The nodes of the URLs that could be read in coordination, and the first error (the
    // preparation's error wins over the reads').
    void WaitForPromisedURLsToBeWrittenToDisk(QOArray* urls, TRENodeVector& nodes, TError& error);

    // The wait for the next file: 60 s.
    static constexpr int64_t kTimeoutMicroseconds = 60'000'000;
    // Tests: the wait for the next file (0 or less: the standard 60 s).
    static void SetTimeoutForTesting(int64_t microseconds);

private:
    explicit TPromiseDragReceiverThread(Completion completion);

    TThreadSafeQueue<TQORef<QOURL>> fQueue{kFIFOQueueStyle};
    Completion fCompletion;
    bool fDone = false;     // guarded by fQueue.Mutex()
    bool fQuitting = false; // guarded by fQueue.Mutex()
    std::shared_ptr<TPromiseDragReceiverThread> fSelf;
};

class RV_TPromiseDragReceiver : public QOObject, public Tavin::TCoalescingNodeObserverProtocol {
    QO_CLASS(RV_TPromiseDragReceiver, QOObject)
public:
    using NodeAddedCallback = std::function<void(const TRENode& node)>;
    using CompletionCallback = std::function<void(const TRENodeVector& nodes, const TError& error)>;

    // The target is the node that receives drops on `node`; for the nil node a new folder in the
    // caches temporary folder (that folder itself when none can be made).
    RV_TPromiseDragReceiver* initWithDropTargetNode(const TRENode& node);
    RV_TPromiseDragReceiver* init();

    // Names the target folder as the drag's paste location, observes it, starts the worker and
    // reads the promised names from the drop; returns at once. `nodeAdded` is called on the main
    // thread for each promised file as it shows up; `completion` once, on the worker thread.
    void receivePromiseDrag_nodeAddedCallback_completionCallback(TDropOperation& drop, NodeAddedCallback nodeAdded,
                                                                 CompletionCallback completion);
    // Creates and starts the worker thread.
    void waitForPromisedNodesAsync();
    // Stops observing and asks the worker to quit.
    void aboutToTearDown();

    const TRENode& dropTargetNode() const { return _dropTargetNode; }

    // The observed folder's events (main thread).
    void coalescingNodeObserver_nodesAdded_toObservedNode(TCoalescingNodeObserver* observer,
                                                          const TRENodeVector* added,
                                                          const TRENode* parent) override;
    void coalescingNodeObserver_nodesChanged_inObservedNode(TCoalescingNodeObserver* observer,
                                                            const TNodeChanges* changes,
                                                            const TRENode* parent) override;
    void coalescingNodeObserver_openSyncCompleted(TCoalescingNodeObserver* observer, const TRENode* node) override;

protected:
    ~RV_TPromiseDragReceiver() override;

private:
    void handleAddedNodes(const TRENodeVector& nodes);
    void stopObserving();

    NodeAddedCallback _promiseDragNodeAddedCallback;
    CompletionCallback _promiseDragCompletionCallback;
    // Set when the owner tears the receiver down: the worker then calls none of the owner's code.
    std::atomic<bool> _tornDown{false};
    std::shared_ptr<TCoalescingNodeObserverTavinBridge> _nodeObserver;
    TRENode _dropTargetNode;
    std::vector<TString> _rawNamesOfPendingPromisedNodes;
    std::shared_ptr<TPromiseDragReceiverThread> _receiverThread;
};
