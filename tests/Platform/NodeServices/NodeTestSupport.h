// Helpers for the node-services tests: an owning node holder, lookups by file-system path, and an
// event recorder that drains its queue on the test thread.
#pragma once

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "support/RunLoopSupport.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace nstest {

// Owns one node reference.
class Node {
public:
    Node() = default;
    explicit Node(NodeRef adopted) : fRef(adopted) {}
    Node(const Node& o) : fRef(CopyNodeRef(o.fRef)) {}
    Node& operator=(const Node& o) {
        NodeRef r = CopyNodeRef(o.fRef);
        DisposeNode(fRef);
        fRef = r;
        return *this;
    }
    ~Node() { DisposeNode(fRef); }
    NodeRef get() const { return fRef; }
    NodeRef* out() {
        DisposeNode(fRef);
        fRef = nullptr;
        return &fRef;
    }
    explicit operator bool() const { return fRef != nullptr; }

private:
    NodeRef fRef = nullptr;
};

// The node of a path, through a file URL.
inline Node FromPath(const std::filesystem::path& path) {
    QOAutoreleasePool pool;
    QOString* s = QOString::stringWithUTF8String(path.c_str());
    return Node(NodeCopyFromURL(QOURL::fileURLWithPath(s), nullptr, 0));
}

// The node of a path through NodeCopyFromPathName.
inline Node FromPathName(const std::string& path) {
    QOString* s = QOString::newWithUTF8(path.data(), path.size());
    Node n(NodeCopyFromPathName(s, nullptr, 0));
    if (s) s->release();
    return n;
}

inline Node Child(const Node& parent, const char* name, OSStatus* status = nullptr) {
    QOString* s = QOString::newWithUTF8String(name);
    Node child;
    OSStatus st = NodeCopyChildFromName(parent.get(), s, child.out(), nullptr, 0);
    if (status) *status = st;
    s->release();
    return child;
}

// A string property as UTF-8 ("" when it cannot be read).
inline std::string StringProperty(const Node& n, OSType code, OSStatus* status = nullptr) {
    KFStringRef s = nullptr;
    OSStatus st = NodeCopyPropertyAsKFString(n.get(), code, &s, nullptr, 0);
    if (status) *status = st;
    std::string out = s ? s->utf8() : std::string();
    if (s) s->release();
    return out;
}

inline NodeKindFlags Kinds(const Node& n, NodeKindFlags mask = ~NodeKindFlags(0)) {
    NodeIs(n.get(), &mask);
    return mask;
}

// One event as recorded. The recorder keeps the event's nodes, so that a node reached later by
// a lookup is the same reference while the recorder holds it.
struct Recorded {
    NodeEventKind kind;
    NodeRef parent; // retained by the recorder
    NodeRef child;  // retained by the recorder
    OSType property;
};

// A queue with a handler that records every event dispatched to it. Drain() takes the queued
// events and dispatches them on the calling thread, as the system's drain does.
class Recorder {
public:
    Recorder() {
        fQueue = NodeNewEventQueueWithTickleBlock([this](NodeEventQueueRef) { fTickles.fetch_add(1); });
        fHandler = NodeNewChangeHandlerOnQueue(
            fQueue,
            [this](NodeEventRef e) {
                Recorded r{};
                NodeEventGetKind(e, &r.kind);
                NodeEventGetParent(e, &r.parent);
                NodeEventGetChild(e, &r.child);
                NodeEventGetProperty(e, &r.property);
                CopyNodeRef(r.parent);
                CopyNodeRef(r.child);
                std::lock_guard lock(fLock);
                fEvents.push_back(r);
            },
            0, nullptr);
    }
    ~Recorder() {
        NodeDisposeNotifier(fHandler);
        Drain();
        NodeDisposeEventQueue(fQueue);
        clear();
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    NodeChangeHandlerRef handler() const { return fHandler; }
    NodeEventQueueRef queue() const { return fQueue; }
    int tickles() const { return fTickles.load(); }

    OSStatus Register(const Node& n, NodeNotificationOptions options) {
        return NodeRegisterChangeNotification(n.get(), fHandler, options);
    }
    OSStatus Unregister(const Node& n, NodeNotificationOptions options) {
        return NodeUnregisterChangeNotification(n.get(), fHandler, options);
    }

    void Drain() {
        std::vector<NodeEventRef> taken;
        NodeEventRef e = nullptr;
        while (NodeEventBlockUntilNextEventNew(&e, fQueue)) {
            taken.push_back(e);
            NodeDispatchEvent(e);
        }
        NodeEventsRelease(taken.data(), taken.size());
    }

    std::vector<Recorded> events() {
        std::lock_guard lock(fLock);
        return fEvents;
    }
    void clear() {
        std::vector<Recorded> events;
        {
            std::lock_guard lock(fLock);
            events.swap(fEvents);
        }
        for (const Recorded& r : events) {
            DisposeNode(r.parent);
            DisposeNode(r.child);
        }
    }
    bool has(NodeEventKind kind, NodeRef parent, NodeRef child, OSType property = 0xFFFFFFFF) {
        for (const Recorded& r : events())
            if (r.kind == kind && r.parent == parent && r.child == child &&
                (property == 0xFFFFFFFF || r.property == property))
                return true;
        return false;
    }
    // Drains, then counts the events of a kind (of one child, of one property, when given).
    int count(NodeEventKind kind, NodeRef child = nullptr, OSType property = 0xFFFFFFFF) {
        Drain();
        int n = 0;
        for (const Recorded& r : events())
            if (r.kind == kind && (!child || r.child == child) && (property == 0xFFFFFFFF || r.property == property))
                ++n;
        return n;
    }
    // Drains until an event matches or the real-time deadline passes.
    bool WaitFor(NodeEventKind kind, NodeRef parent, NodeRef child, OSType property = 0xFFFFFFFF,
                 double seconds = 30) {
        return rovantest::SpinMainRunLoopUntil(
            [&] {
                Drain();
                return has(kind, parent, child, property);
            },
            seconds);
    }

private:
    NodeEventQueueRef fQueue = nullptr;
    NodeChangeHandlerRef fHandler = nullptr;
    std::atomic<int> fTickles{0};
    std::mutex fLock;
    std::vector<Recorded> fEvents;
};

// The children an iterator of the container gives, in its order.
inline std::vector<Node> IteratedChildren(const Node& container) {
    std::vector<Node> out;
    NodeIteratorRef it = nullptr;
    if (NodeNewIterator(container.get(), nullptr, 0, &it) != kNodeNoErr) return out;
    for (NodeRef child = NodeIteratorFirst(it); child; child = NodeIteratorNext(it))
        out.emplace_back(CopyNodeRef(child));
    DisposeNodeIterator(it);
    return out;
}

// The known target of an alias item (its status in *status).
inline Node AliasTargetOf(const Node& item, OSStatus* status = nullptr) {
    Node target;
    const OSStatus s = NodeCopyFromAlias(item.get(), false, true, target.out(), nullptr, kNodeOptionKnownOnly);
    if (status) *status = s;
    return target;
}

} // namespace nstest
