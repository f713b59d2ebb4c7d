// Slow aliases: the test stand-in for aliases whose original must first be reached on a server.

#include "Platform/NodeServices/NSInternal.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace ns {

namespace {

struct SlowAlias {
    NodeRef placeholder = nullptr; // owned
    NodeRef target = nullptr;      // owned, once finished
    OSStatus status = kNodeNotFoundErr;
    bool finished = false;
    int tasksStarted = 0;

    ~SlowAlias() {
        DisposeNode(placeholder);
        DisposeNode(target);
    }
};

struct SlowAliases {
    std::atomic<bool> any{false}; // whether byNode may hold an entry: every other read skips the lock
    std::mutex lock;              // a leaf: nothing calls out while it is held
    std::condition_variable finished;
    std::map<NodeRef, std::shared_ptr<SlowAlias>> byNode; // keys retained
};

SlowAliases& TheSlowAliases() {
    static auto* const sAliases = new SlowAliases;
    return *sAliases;
}

OSStatus AnswerOutcome(const SlowAlias& alias, NodeRef* outTarget) {
    if (alias.status != kNodeNoErr || !alias.target)
        return alias.status != kNodeNoErr ? alias.status : kNodeNotFoundErr;
    *outTarget = CopyNodeRef(alias.target);
    return kNodeNoErr;
}

} // namespace

bool AnswerSlowAlias(NodeRef node, NodeRequestRef request, NodeRequestOptions options, NodeRef* outTarget,
                     OSStatus* status) {
    SlowAliases& s = TheSlowAliases();
    if (!s.any.load(std::memory_order_acquire)) return false;
    std::shared_ptr<SlowAlias> alias; // let go of after the lock (it may be the last reference)
    std::unique_lock lock(s.lock);
    auto it = s.byNode.find(node);
    if (it == s.byNode.end()) return false;
    alias = it->second;
    if (!alias->finished && (options & 0x40000000)) {
        *status = kNodeNotFoundErr;
    } else if (!alias->finished && request) {
        if (!alias->placeholder)
            NodeCreateNewVirtualNode(nullptr, "placeholder", kNodeIsPlaceholderAliasTarget, 0,
                                     &alias->placeholder);
        ++alias->tasksStarted;
        SetRequestTask(request, NewTask());
        *outTarget = CopyNodeRef(alias->placeholder);
        *status = kNodeNoErr;
    } else {
        s.finished.wait(lock, [&] { return alias->finished; });
        *status = AnswerOutcome(*alias, outTarget);
    }
    return true;
}

void SetSlowAliasForTesting(NodeRef alias) {
    if (!alias) return;
    SlowAliases& s = TheSlowAliases();
    std::shared_ptr<SlowAlias> previous; // let go of after the lock
    {
        std::lock_guard lock(s.lock);
        auto it = s.byNode.find(alias);
        if (it == s.byNode.end()) {
            s.byNode.emplace(CopyNodeRef(alias), std::make_shared<SlowAlias>());
            s.any.store(true, std::memory_order_release);
            return;
        }
        // Slow again: a new resolution, with a new placeholder and count. A quick resolution
        // still waiting for the previous one ends as a failure.
        previous = std::exchange(it->second, std::make_shared<SlowAlias>());
        previous->finished = true;
    }
    s.finished.notify_all();
}

void FinishSlowAliasForTesting(NodeRef alias, NodeEventKind kind, OSStatus status, NodeRef target) {
    SlowAliases& s = TheSlowAliases();
    NodeRef previous = nullptr;
    {
        std::lock_guard lock(s.lock);
        auto it = s.byNode.find(alias);
        if (it == s.byNode.end()) return;
        SlowAlias& entry = *it->second;
        previous = std::exchange(entry.target, CopyNodeRef(target));
        entry.status = status;
        entry.finished = true;
    }
    DisposeNode(previous);
    s.finished.notify_all();
    PostEvent(kind, alias, alias, alias, 0, status);
}

int SlowAliasTasksStartedForTesting(NodeRef alias) {
    SlowAliases& s = TheSlowAliases();
    std::lock_guard lock(s.lock);
    auto it = s.byNode.find(alias);
    return it == s.byNode.end() ? 0 : it->second->tasksStarted;
}

void ClearSlowAliasesForTesting() {
    SlowAliases& s = TheSlowAliases();
    std::map<NodeRef, std::shared_ptr<SlowAlias>> forgotten;
    {
        std::lock_guard lock(s.lock);
        forgotten.swap(s.byNode);
        s.any.store(false, std::memory_order_release);
        for (auto& [node, alias] : forgotten)
            alias->finished = true;
    }
    s.finished.notify_all();
    for (auto& [node, alias] : forgotten)
        DisposeNode(node);
}

} // namespace ns
