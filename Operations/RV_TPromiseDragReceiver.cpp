#include "Operations/RV_TPromiseDragReceiver.h"

#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Operations/TDropOperation.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TPasteboard.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOFileCoordinator.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOUUID.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Shared/CallOnMainThread.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

// The observation of the target folder: the folder and its children.
constexpr NodeNotificationOptions kPromiseObservationOptions = 3;
// The raw-name property, whose change finds a file renamed to its promised name.
constexpr unsigned int kPromiseRawNameProperty = 'pnam';

std::atomic<int64_t>& PromiseTimeoutForTesting() {
    static std::atomic<int64_t> sTimeout{0};
    return sTimeout;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CreateUniqueFolder

TRENode CreateUniqueFolder(const TRENode& parent) {
    QOUUID* uuid = QOUUID::UUID();
    QOString* text = uuid ? uuid->UUIDString() : nullptr;
    if (!text) return TRENode();
    TRENode folder;
    if (TNodeOperations::CreateContainer(parent, TString(text), true, TRENodePropertyList(), false, folder) != 0)
        return TRENode();
    return folder;
}

// ---------------------------------------------------------------------------------------------
// TPromiseDragReceiverThread

TPromiseDragReceiverThread::TPromiseDragReceiverThread(Completion completion)
    : TThread(false), fCompletion(std::move(completion)) {}

std::shared_ptr<TPromiseDragReceiverThread> TPromiseDragReceiverThread::MakeInstance(Completion completion) {
    std::shared_ptr<TPromiseDragReceiverThread> thread(new TPromiseDragReceiverThread(std::move(completion)));
    thread->fSelf = thread;
    return thread;
}

TPromiseDragReceiverThread::~TPromiseDragReceiverThread() {
    Quit();
}

void TPromiseDragReceiverThread::SetTimeoutForTesting(int64_t microseconds) {
    PromiseTimeoutForTesting().store(microseconds);
}

bool TPromiseDragReceiverThread::Enqueue(const TRENodeVector& nodes) {
    std::lock_guard lock(fQueue.Mutex());
    if (fDone || fQuitting) return false;
    std::vector<TQORef<QOURL>> urls;
    for (const TRENode& node : nodes)
        if (TQORef<QOURL> url = node.FilePathURL()) urls.push_back(std::move(url));
    if (urls.empty()) return false;
    return fQueue.Enqueue(urls);
}

void TPromiseDragReceiverThread::RunUntilDone() {
    std::lock_guard lock(fQueue.Mutex());
    if (fDone || fQuitting) return;
    fDone = true;
    fQueue.Signal();
}

void TPromiseDragReceiverThread::Quit() {
    std::lock_guard lock(fQueue.Mutex());
    if (fQuitting) return;
    fQuitting = true;
    fQueue.Clear();
}

void TPromiseDragReceiverThread::Main() {
    TRENodeVector result;
    TError error;
    bool haveError = false;
    for (;;) {
        QOAutoreleasePool pool;
        std::unique_lock lock(fQueue.Mutex());
        bool timedOut = false;
        if (!fDone && !fQuitting && fQueue.Empty()) {
            const int64_t forTesting = PromiseTimeoutForTesting().load();
            timedOut = fQueue.WaitForChange(forTesting > 0 ? forTesting : kTimeoutMicroseconds);
            if (timedOut && !fQuitting && !haveError) {
                error = TError(QOError::errorWithDomain_code_userInfo(QOURLErrorDomain, QOURLErrorTimedOut, nullptr));
                haveError = true;
            }
        }
        std::vector<TQORef<QOURL>> taken;
        fQueue.Dequeue(taken);
        if (timedOut || fQuitting) break;
        if (taken.empty()) {
            if (fDone) break;
            continue;
        }
        lock.unlock();
        std::vector<const QOObject*> objects;
        objects.reserve(taken.size());
        for (const TQORef<QOURL>& url : taken)
            objects.push_back(url.get());
        QOArray* urls = QOArray::arrayWithObjects_count(objects.data(), objects.size());
        TRENodeVector nodes;
        TError batchError;
        WaitForPromisedURLsToBeWrittenToDisk(urls, nodes, batchError);
        result.insert(result.end(), nodes.begin(), nodes.end());
        if (!haveError && batchError.GetErrorRef()) {
            error = batchError;
            haveError = true;
        }
    }
    if (fCompletion) fCompletion(result, error);
    // The last thing this routine does: the object may go with its own reference.
    std::shared_ptr<TPromiseDragReceiverThread> self = std::move(fSelf);
}

void TPromiseDragReceiverThread::WaitForPromisedURLsToBeWrittenToDisk(QOArray* urls, TRENodeVector& nodes,
                                                                      TError& error) {
    TQORef<QOFileCoordinator> coordinator = AdoptQORef((new QOFileCoordinator)->initWithFilePresenter(nullptr));
    TError firstReadError;
    QOError* preparationError = nullptr;
    coordinator->prepareForReadingItemsAtURLs_options_writingItemsAtURLs_options_error_byAccessor(
        urls, 0, nullptr, 0, &preparationError, [&](const std::function<void()>& completionHandler) {
            const QOUInteger count = urls ? urls->count() : 0;
            for (QOUInteger i = 0; i < count; ++i) {
                {
                    std::lock_guard lock(fQueue.Mutex());
                    if (fQuitting) break;
                }
                auto* url = qo_cast<QOURL>(urls->objectAtIndex(i));
                QOError* readError = nullptr;
                coordinator->coordinateReadingItemAtURL_options_error_byAccessor(
                    url, QOFileCoordinatorReadingWithoutChanges, &readError, [&](QOURL* readURL) {
                        if (TRENode node{readURL}) nodes.push_back(node);
                    });
                if (readError && !firstReadError.GetErrorRef()) firstReadError = TError(readError);
            }
            if (completionHandler) completionHandler();
        });
    if (preparationError)
        error = TError(preparationError);
    else if (firstReadError.GetErrorRef())
        error = firstReadError;
    else
        error = TError();
}

// ---------------------------------------------------------------------------------------------
// RV_TPromiseDragReceiver

QO_DEFINE_CLASS(RV_TPromiseDragReceiver, QOObject)
QO_ADOPTS(Tavin::TCoalescingNodeObserverProtocol)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(coalescingNodeObserver_nodesAdded_toObservedNode, "coalescingNodeObserver:nodesAdded:toObservedNode:")
QO_METHOD(coalescingNodeObserver_nodesChanged_inObservedNode, "coalescingNodeObserver:nodesChanged:inObservedNode:")
QO_METHOD(coalescingNodeObserver_openSyncCompleted, "coalescingNodeObserver:openSyncCompleted:")
QO_END_CLASS

RV_TPromiseDragReceiver::~RV_TPromiseDragReceiver() = default;

RV_TPromiseDragReceiver* RV_TPromiseDragReceiver::initWithDropTargetNode(const TRENode& node) {
    QOObject::init();
    if (node) {
        _dropTargetNode = node.GetDropTargetNode();
    } else {
        const TRENode caches = TRENodeFactory::CachesTemporaryFolder();
        TRENode folder = CreateUniqueFolder(caches);
        _dropTargetNode = folder ? folder : caches;
    }
    return this;
}

RV_TPromiseDragReceiver* RV_TPromiseDragReceiver::init() {
    return initWithDropTargetNode(TRENode());
}

void RV_TPromiseDragReceiver::receivePromiseDrag_nodeAddedCallback_completionCallback(TDropOperation& drop,
                                                                                    NodeAddedCallback nodeAdded,
                                                                                    CompletionCallback completion) {
    _promiseDragNodeAddedCallback = std::move(nodeAdded);
    _promiseDragCompletionCallback = std::move(completion);

    // The paste location tells the dragging application where to write the files.
    TPasteboard dragPasteboard(drop.GetDragRef());
    TPasteboard named(dragPasteboard.GetQOPasteboard());
    named.SetPasteLocation(_dropTargetNode);

    _nodeObserver = MakeShared<TCoalescingNodeObserverTavinBridge>(
        static_cast<Tavin::TCoalescingNodeObserverProtocol*>(this));
    _nodeObserver->StartObservingNode(_dropTargetNode, kPromiseObservationOptions);

    waitForPromisedNodesAsync();

    _rawNamesOfPendingPromisedNodes.clear();
    drop.GetRawNamesOfPromisedNodes(_rawNamesOfPendingPromisedNodes);

    // A file the source wrote before the watch began is never reported as added, and a folder
    // listed before reports no listing completed: the promised names are looked for once.
    if (!_rawNamesOfPendingPromisedNodes.empty())
        handleAddedNodes(_dropTargetNode.FindChildren(_rawNamesOfPendingPromisedNodes));
}

void RV_TPromiseDragReceiver::waitForPromisedNodesAsync() {
    TQORef<RV_TPromiseDragReceiver> receiver(this);
    auto thread = TPromiseDragReceiverThread::MakeInstance(
        [receiver](const TRENodeVector& nodes, const TError& error) {
            if (receiver->_promiseDragCompletionCallback && !receiver->_tornDown.load(std::memory_order_acquire))
                receiver->_promiseDragCompletionCallback(nodes, error);
            TQORef<RV_TPromiseDragReceiver> again = receiver;
            CallOnMainThreadHelper([again]() mutable {
                again->aboutToTearDown();
                again = nullptr;
            }, true);
        });
    _receiverThread = thread;
    thread->Run();
}

void RV_TPromiseDragReceiver::handleAddedNodes(const TRENodeVector& nodes) {
    // The names are taken off the pending list before any callback runs: a callback may bring
    // node events that come back here, and must find its node's name already gone.
    TRENodeVector batch;
    for (const TRENode& node : nodes) {
        if (_rawNamesOfPendingPromisedNodes.empty()) break;
        const TString name = node.RawName();
        auto found = std::find(_rawNamesOfPendingPromisedNodes.begin(), _rawNamesOfPendingPromisedNodes.end(), name);
        if (found == _rawNamesOfPendingPromisedNodes.end()) continue;
        batch.push_back(node);
        _rawNamesOfPendingPromisedNodes.erase(found);
    }
    if (batch.empty()) return;
    TQORef<RV_TPromiseDragReceiver> keep(this);
    const bool lastOnes = _rawNamesOfPendingPromisedNodes.empty();
    if (_receiverThread) _receiverThread->Enqueue(batch);
    if (NodeAddedCallback nodeAdded = _promiseDragNodeAddedCallback)
        for (const TRENode& node : batch)
            nodeAdded(node);
    if (lastOnes) {
        if (_receiverThread) _receiverThread->RunUntilDone();
        stopObserving();
    }
}

void RV_TPromiseDragReceiver::stopObserving() {
    if (!_nodeObserver) return;
    _nodeObserver->StopObservingNode(_dropTargetNode, kPromiseObservationOptions);
    _nodeObserver.reset();
}

void RV_TPromiseDragReceiver::coalescingNodeObserver_nodesAdded_toObservedNode(TCoalescingNodeObserver*,
                                                                               const TRENodeVector* added,
                                                                               const TRENode*) {
    if (added) handleAddedNodes(*added);
}

void RV_TPromiseDragReceiver::coalescingNodeObserver_nodesChanged_inObservedNode(TCoalescingNodeObserver*,
                                                                                 const TNodeChanges* changes,
                                                                                 const TRENode*) {
    if (!changes) return;
    TRENodeVector renamed;
    for (const auto& [node, property] : *changes)
        if (property == kPromiseRawNameProperty) renamed.push_back(node);
    if (!renamed.empty()) handleAddedNodes(renamed);
}

void RV_TPromiseDragReceiver::coalescingNodeObserver_openSyncCompleted(TCoalescingNodeObserver* observer,
                                                                       const TRENode* node) {
    if (!node || !*node) return;
    TRENodeVector children;
    if (observer) {
        TRENodeIterator iterator(*observer, *node, 0);
        for (TRENode child = iterator.First(); child; child = iterator.Next())
            children.push_back(child);
    }
    handleAddedNodes(children);
}

void RV_TPromiseDragReceiver::aboutToTearDown() {
    _tornDown.store(true, std::memory_order_release);
    stopObserving();
    if (_receiverThread) {
        _receiverThread->Quit();
        _receiverThread.reset();
    }
}
