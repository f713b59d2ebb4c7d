// Inline progress ('inpr'): the values an operation publishes for the item it works on, kept in
// memory, with the operation's cancel handler.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QODictionary.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace ns {
namespace {

struct Progress {
    QOStrong<QODictionary> values;
    NodeInlineProgressCancelHandler cancel; // empty once it ran
};

struct Registry {
    std::mutex lock;
    // Each node is retained while it carries progress.
    std::unordered_map<NodeRef, Progress> entries;
    // How many nodes carry progress: a read of a node without progress looks no further when 0.
    std::atomic<size_t> count{0};
};

Registry& Progresses() {
    static Registry* const sRegistry = new Registry; // never destroyed: nodes may outlive statics
    return *sRegistry;
}

QOStrong<QODictionary> Copy(KFDictionaryRef d) {
    return QOStrong<QODictionary>::Adopt(static_cast<QODictionary*>(d->copy()));
}

} // namespace

OSStatus ReadInlineProgress(NodeRef node, Value& out) {
    Registry& r = Progresses();
    if (r.count.load(std::memory_order_acquire) == 0) return kNodePropertyNotFoundErr;
    std::lock_guard hold(r.lock);
    auto it = r.entries.find(node);
    if (it == r.entries.end()) return kNodePropertyNotFoundErr;
    out = Value::Of(Value::kObject, it->second.values.get());
    return kNodeNoErr;
}

} // namespace ns

using namespace ns;

OSStatus NodeBeginInlineProgress(NodeRef node, KFDictionaryRef progress,
                                 NodeInlineProgressCancelHandler cancel) {
    if (!node) return kNodeInvalidNodeErr;
    if (!progress) return kNodeParamErr;
    Registry& r = Progresses();
    QOStrong<QODictionary> values = Copy(progress);
    NodeInlineProgressCancelHandler previous;
    {
        std::lock_guard hold(r.lock);
        auto [it, inserted] = r.entries.try_emplace(node);
        if (inserted) {
            CopyNodeRef(node);
            r.count.fetch_add(1, std::memory_order_release);
        }
        previous = std::move(it->second.cancel);
        it->second.values = values;
        it->second.cancel = std::move(cancel);
    }
    PostChange(node, kNodePropertyInlineProgress);
    return kNodeNoErr;
}

OSStatus NodeUpdateInlineProgress(NodeRef node, KFDictionaryRef progress) {
    if (!node) return kNodeInvalidNodeErr;
    if (!progress) return kNodeParamErr;
    Registry& r = Progresses();
    QOStrong<QODictionary> values = Copy(progress);
    QOStrong<QODictionary> previous;
    {
        std::lock_guard hold(r.lock);
        auto it = r.entries.find(node);
        if (it == r.entries.end()) return kNodeNoSuchOperationErr;
        previous = std::move(it->second.values);
        it->second.values = values;
    }
    PostChange(node, kNodePropertyInlineProgress);
    return kNodeNoErr;
}

OSStatus NodeEndInlineProgress(NodeRef node) {
    if (!node) return kNodeInvalidNodeErr;
    Registry& r = Progresses();
    Progress ended;
    {
        std::lock_guard hold(r.lock);
        auto it = r.entries.find(node);
        if (it == r.entries.end()) return kNodeNoSuchOperationErr;
        ended = std::move(it->second);
        r.entries.erase(it);
        r.count.fetch_sub(1, std::memory_order_release);
    }
    PostChange(node, kNodePropertyInlineProgress);
    // The reference the entry held, given back outside the lock (its last disposal may call out).
    DisposeNode(node);
    return kNodeNoErr;
}

OSStatus NodeCancelInlineProgress(NodeRef node) {
    if (!node) return kNodeInvalidNodeErr;
    Registry& r = Progresses();
    if (r.count.load(std::memory_order_acquire) == 0) return kNodeNoSuchOperationErr;
    NodeInlineProgressCancelHandler cancel;
    {
        std::lock_guard hold(r.lock);
        auto it = r.entries.find(node);
        if (it == r.entries.end() || !it->second.cancel) return kNodeNoSuchOperationErr;
        // Taken out before it runs, so a handler that asks to cancel again finds nothing to run.
        cancel = std::move(it->second.cancel);
        it->second.cancel = nullptr;
    }
    cancel();
    return kNodeNoErr;
}
