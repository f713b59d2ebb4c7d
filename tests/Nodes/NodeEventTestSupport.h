// Helpers for the tests of node events and observers: the process's event queue for the length of a
// test, an observer that records every event operation it reaches as text, and labels for nodes
// so that the recorded text reads like the expectations.
#pragma once

#include "Nodes/TCoalescingNodeObserver.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeObserver.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSInternal.h"
#include "support/RunLoopSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace nodetest {

// Short names for the nodes of a test; a node without one shows as "?".
class Labels {
public:
    void Set(const TRENode& node, std::string label) { fLabels[node] = std::move(label); }
    std::string operator()(const TRENode& node) const {
        if (!node) return "nil";
        auto it = fLabels.find(node);
        return it == fLabels.end() ? "?" : it->second;
    }
    std::string operator()(const TRENodeVector& nodes) const {
        std::string out = "[";
        for (size_t i = 0; i < nodes.size(); ++i)
            out += (i ? "," : "") + (*this)(nodes[i]);
        return out + "]";
    }

private:
    std::map<TRENode, std::string> fLabels;
};

inline std::string Code(unsigned int code) {
    if (code == 0) return "0";
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((code >> shift) & 0xFF);
    return "'" + s + "'";
}

// Records the event operations a plain observer reaches.
template <class Base = TNodeObserver> class RecordingObserverOf : public Base {
public:
    std::vector<std::string> Calls() {
        std::lock_guard lock(fLock);
        return fCalls;
    }
    void Clear() {
        std::lock_guard lock(fLock);
        fCalls.clear();
    }

    void NodeAdded(const TRENode& p, const TRENode& c) override { Record("NodeAdded", fL(p), fL(c)); }
    void NodeChanged(const TRENode& p, const TRENode& c, unsigned int property) override {
        Record("NodeChanged", fL(p), fL(c), Code(property));
    }
    void GroupDefinitionChanged(const TRENode& n) override { Record("GroupDefinitionChanged", fL(n)); }
    void NodeMoved(const TRENode& n) override { Record("NodeMoved", fL(n)); }
    void NodeDeleted(const TRENode& p, const TRENode& c) override {
        Record("NodeDeleted", fL(p), fL(c));
        Base::NodeDeleted(p, c);
    }
    void NodeGoingAway(const TRENode& n) override { Record("NodeGoingAway", fL(n)); }
    void VolumeMounted(const TRENode& n) override { Record("VolumeMounted", fL(n)); }
    void AliasTargetChanged(const TRENode& n) override { Record("AliasTargetChanged", fL(n)); }
    void NodesGoingAway(const TRENodeVector& nodes) override {
        Record("NodesGoingAway", fL(nodes));
        Base::NodesGoingAway(nodes);
    }
    void AliasesTargetChanged(const TRENodeVector& nodes) override {
        Record("AliasesTargetChanged", fL(nodes));
    }
    void ChildrenSpatialDataChanged(const TRENode& n) override {
        Record("ChildrenSpatialDataChanged", fL(n));
    }
    void NodeOpenSyncStarted(const TRENode& n) override { Record("NodeOpenSyncStarted", fL(n)); }
    void NodeOpenSyncCompleted(const TRENode& n) override { Record("NodeOpenSyncCompleted", fL(n)); }
    void NodeSyncCompleted(const TRENode& n) override { Record("NodeSyncCompleted", fL(n)); }
    void NodeOpenChildListUpdated(const TRENode& n) override { Record("NodeOpenChildListUpdated", fL(n)); }
    void NodeQueryStopped(const TRENode& n) override { Record("NodeQueryStopped", fL(n)); }
    void NodeQueryRedefined(const TRENode& n) override { Record("NodeQueryRedefined", fL(n)); }
    void NodeGlimraAttrSyncComplete(const TRENode& n) override {
        Record("NodeGlimraAttrSyncComplete", fL(n));
    }
    void NodeMDAttrChanged(const TRENode& n, KFDictionaryRef, bool display) override {
        Record("NodeMDAttrChanged", fL(n), display ? "display" : "plain");
    }

    using Base::ChangeNotifier;
    using Base::SetNormalizesNotificationOptions;

    const Labels& fL;

protected:
    RecordingObserverOf(TMakeSharedSteps& steps, const Labels& labels) : Base(steps), fL(labels) {}

    template <class... S> void Record(const char* op, const S&... args) {
        std::string call = op;
        call += "(";
        bool first = true;
        ((call += (first ? "" : ","), call += args, first = false), ...);
        call += ")";
        std::lock_guard lock(fLock);
        fCalls.push_back(call);
    }

    std::mutex fLock;
    std::vector<std::string> fCalls;
};

using RecordingObserver = RecordingObserverOf<TNodeObserver>;

// The library's registration counts of an observer for a node, as bits with a count: "0x3".
inline std::string LibraryOptions(const TRENode& node, TNodeChangeNotifier* notifier) {
    if (!notifier) return "none";
    const std::array<uint32_t, 7> counts =
        ns::RegistrationCountsForTesting(node.GetNodeRef(), notifier->Handler());
    std::string out;
    for (int bit = 0; bit < 7; ++bit)
        if (counts[bit])
            out += (out.empty() ? "" : " ") + std::to_string(1 << bit) + "x" + std::to_string(counts[bit]);
    return out.empty() ? "none" : out;
}

// The process's event queue for the length of a test; the observers' registry is finalised at
// its end.
class NodeEventsTest : public ::testing::Test {
protected:
    // Custom nodes (the factory's computer node among them) are released through the callback the
    // counted set-up installs; the tests install it themselves and serve the main run loop, where
    // a released custom node is destroyed, at the end. (It stays installed: handles a derived
    // fixture still holds go after this teardown.)
    void SetUp() override {
        TMainEventHandler::SetUpNodeEventHandling();
        NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
    }
    void TearDown() override {
        Drain();
        TMainEventHandler::ShutDownNodeEventHandling();
        TNodeObserver::Finalize();
        rovantest::DrainMainRunLoop();
    }
    // Serves what is ready on the main run loop and drains the queue.
    static void Drain() {
        rovantest::DrainMainRunLoop();
        TNodeEventHandler::HandleNodeEvents();
    }
    Labels fLabels;
};

// Node events with the node factory up for each test.
class NodeFactoryTest : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        TRENodeFactory::Initialize();
    }
    void TearDown() override {
        TRENodeFactory::AboutToTearDown();
        Drain();
        TRENodeFactory::Finalize();
        NodeEventsTest::TearDown();
    }
};

} // namespace nodetest
