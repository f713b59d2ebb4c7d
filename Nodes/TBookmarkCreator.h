// TBookmarkCreator: the process's one completer of bookmark-creation requests. A request waits for
// the library to report the node's bookmark data with a node event, then its callbacks are called
// in order with the data or with the failure status.
//
// Made by the first process-wide set-up (Initialize), dropped by the last teardown (Finalize).
#pragma once

#include "Nodes/TNodeObserver.h"
#include "Nodes/TNodeServicesRefs.h"
#include "Nodes/TRENode.h"
#include "Shared/unique_function.h"

#include <memory>
#include <mutex>
#include <vector>

class QOData;

struct TBookmarkCreationCallback {
    // The data is borrowed for the call.
    rstd::unique_function<void(const TRENode& node, const QOData* data)> onCreated;
    rstd::unique_function<void(const TRENode& node, int32_t status)> onFailed;
};

class TBookmarkCreator : public TNodeObserver {
public:
    struct TPendingRequest {
        TRENode fNode;
        TRef<NodeTaskRef> fTask; // one retained reference (adopted)
        std::vector<TBookmarkCreationCallback> fCallbacks;
    };

    static void Initialize();
    static void Finalize();
    static std::shared_ptr<TBookmarkCreator> Instance();

    // The first pending request of the node (end() when none). Under the mutex.
    std::vector<TPendingRequest>::iterator FindNode(const TRENode& node);

    // Bookmark-data events are handled at once; every other event goes to the base.
    void DispatchSingleNodeEventDetails(const TNodeEvent& event) override;

    // Tests: queues a request as the operation that starts a bookmark creation would (it also
    // observes the node with option 1).
    void AddRequestForTesting(const TRENode& node, NodeTaskRef task, TBookmarkCreationCallback&& callback);

protected:
    explicit TBookmarkCreator(TMakeSharedSteps& steps);

private:
    std::recursive_mutex fMutex;
    std::vector<TPendingRequest> fPendingRequests;
};
