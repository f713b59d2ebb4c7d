#include "Nodes/TBookmarkCreator.h"

#include "Platform/Object/QOData.h"

#include <algorithm>
#include <utility>

namespace {

std::mutex& gBookmarkCreatorLock() {
    static auto* const sLock = new std::mutex;
    return *sLock;
}

std::shared_ptr<TBookmarkCreator>& gBookmarkCreator() {
    static auto* const sCreator = new std::shared_ptr<TBookmarkCreator>;
    return *sCreator;
}

} // namespace

TBookmarkCreator::TBookmarkCreator(TMakeSharedSteps& steps) : TNodeObserver(steps) {}

void TBookmarkCreator::Initialize() {
    std::shared_ptr<TBookmarkCreator> creator = MakeShared<TBookmarkCreator>();
    std::shared_ptr<TBookmarkCreator> previous;
    {
        std::lock_guard lock(gBookmarkCreatorLock());
        previous = std::exchange(gBookmarkCreator(), std::move(creator));
    }
}

void TBookmarkCreator::Finalize() {
    std::shared_ptr<TBookmarkCreator> previous;
    {
        std::lock_guard lock(gBookmarkCreatorLock());
        previous = std::exchange(gBookmarkCreator(), nullptr);
    }
}

std::shared_ptr<TBookmarkCreator> TBookmarkCreator::Instance() {
    std::lock_guard lock(gBookmarkCreatorLock());
    return gBookmarkCreator();
}

std::vector<TBookmarkCreator::TPendingRequest>::iterator TBookmarkCreator::FindNode(const TRENode& node) {
    return std::find_if(fPendingRequests.begin(), fPendingRequests.end(),
                        [&](const TPendingRequest& request) { return request.fNode == node; });
}

void TBookmarkCreator::DispatchSingleNodeEventDetails(const TNodeEvent& event) {
    if (event.Kind() != kNodeEventBookmarkData) {
        TNodeObserver::DispatchSingleNodeEventDetails(event);
        return;
    }
    const TRENode& child = event.Children().empty() ? TRENode::kNilNode : event.Children().front();
    const TRENode node = child ? child : event.Parent();

    OSStatus status = event.Status();
    TRef<KFDataRef> data;
    if (status == kNodeNoErr) {
        KFDataRef bookmark = nullptr;
        status = NodeEventGetBookmarkData(event.Ref(), &bookmark);
        data = TAutoRef<KFDataRef>(bookmark);
    }
    StopObservingNode(node, kNodeNotifyNode);

    std::vector<TBookmarkCreationCallback> callbacks;
    std::lock_guard lock(fMutex);
    auto pending = FindNode(node);
    if (pending == fPendingRequests.end()) return;
    callbacks = std::move(pending->fCallbacks);
    fPendingRequests.erase(pending);
    for (TBookmarkCreationCallback& callback : callbacks) {
        if (data && callback.onCreated)
            callback.onCreated(node, data.get());
        else if (callback.onFailed)
            callback.onFailed(node, status);
    }
}

void TBookmarkCreator::AddRequestForTesting(const TRENode& node, NodeTaskRef task,
                                            TBookmarkCreationCallback&& callback) {
    std::lock_guard lock(fMutex);
    StartObservingNode(node, kNodeNotifyNode);
    auto pending = FindNode(node);
    if (pending == fPendingRequests.end()) {
        fPendingRequests.push_back(
            {node, TRef<NodeTaskRef>(TAutoRef<NodeTaskRef>(NodeRetainTask(task))), {}});
        pending = std::prev(fPendingRequests.end());
    }
    pending->fCallbacks.push_back(std::move(callback));
}
