// The coalescing observer: batches that net additions against deletions, the order of delivery,
// the back-off and holds on the fake clock, the events that pass straight through, and a storm of
// ten thousand changes in a real folder.
#include "Nodes/TCoalescingNodeObserver.h"
#include "Shared/TTime.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace nodetest;

namespace {

using Calls = std::vector<std::string>;

// Records what a coalescing observer delivers: node lists sorted by label (their order is the
// hash map's), changes in arrival order.
class CoalescingRecorder : public TCoalescingNodeObserver {
public:
    void NodesAdded(const TRENode& parent, const TRENodeVector& children) override {
        fCalls.push_back("NodesAdded(" + fL(parent) + "," + Sorted(children) + ")");
        fAdded.push_back(children);
    }
    void NodesChanged(const TRENode& parent, const TNodeChanges& changes) override {
        std::string text;
        for (const auto& [child, property] : changes)
            text += (text.empty() ? "" : ",") + fL(child) + ":" + Code(property);
        fCalls.push_back("NodesChanged(" + fL(parent) + ",[" + text + "])");
    }
    void NodesDeleted(const TRENode& parent, const TRENodeVector& children) override {
        fCalls.push_back("NodesDeleted(" + fL(parent) + "," + Sorted(children) + ")");
        fDeleted.push_back(children);
    }
    void BulkNodesAdded(const std::map<TRENode, const TRENodeVector*>& added) override {
        Bulk("BulkNodesAdded", added);
    }
    void BulkNodesDeleted(const std::map<TRENode, const TRENodeVector*>& deleted) override {
        Bulk("BulkNodesDeleted", deleted);
    }
    void BulkNodesChanged(const std::map<TRENode, const TNodeChanges*>& changed) override {
        std::string text;
        for (const auto& [parent, changes] : changed)
            text += fL(parent) + ":" + std::to_string(changes->size()) + " ";
        fCalls.push_back("BulkNodesChanged(" + text + ")");
    }
    void NodeOpenChildListUpdated(const TRENode& node) override {
        fCalls.push_back("NodeOpenChildListUpdated(" + fL(node) + ")");
    }
    void NodeGlimraAttrSyncComplete(const TRENode& node) override {
        fCalls.push_back("NodeGlimraAttrSyncComplete(" + fL(node) + ")");
    }
    void NodeMoved(const TRENode& node) override { fCalls.push_back("NodeMoved(" + fL(node) + ")"); }

    Calls Take() { return std::exchange(fCalls, {}); }

    Calls fCalls;
    std::vector<TRENodeVector> fAdded, fDeleted;

protected:
    CoalescingRecorder(TMakeSharedSteps& steps, const Labels& labels)
        : TCoalescingNodeObserver(steps), fL(labels) {}

private:
    std::string Sorted(const TRENodeVector& nodes) const {
        std::vector<std::string> labels;
        for (const TRENode& n : nodes)
            labels.push_back(fL(n));
        std::sort(labels.begin(), labels.end());
        std::string out;
        for (const std::string& l : labels)
            out += (out.empty() ? "" : ",") + l;
        return "[" + out + "]";
    }
    void Bulk(const char* op, const std::map<TRENode, const TRENodeVector*>& map) {
        std::string text;
        for (const auto& [parent, nodes] : map)
            text += fL(parent) + ":" + Sorted(*nodes) + " ";
        fCalls.push_back(std::string(op) + "(" + text + ")");
    }

    const Labels& fL;
};

// The event queue and a fake clock; nodes a, b, c in folders p, q.
class Coalescing : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        TMainEventHandler::SetUpNodeEventHandling();
        fDir.tree({"p/", "q/", "p/a", "p/b", "p/c"});
        fP = NodeAt(fDir / "p");
        fQ = NodeAt(fDir / "q");
        fA = NodeAt(fDir / "p/a");
        fB = NodeAt(fDir / "p/b");
        fC = NodeAt(fDir / "p/c");
        for (auto [node, label] : {std::pair{&fP, "p"}, {&fQ, "q"}, {&fA, "a"}, {&fB, "b"}, {&fC, "c"}})
            fLabels.Set(*node, label);
        fObserver = MakeShared<CoalescingRecorder>(fLabels);
    }
    void TearDown() override {
        fObserver.reset();
        TMainEventHandler::ShutDownNodeEventHandling();
        TNodeObserver::Finalize();
        rovantest::DrainMainRunLoop();
        FakeClockTest::TearDown();
    }
    uint64_t Now() const { return TTime::MicrosecondsSinceStartup(); }
    // Microseconds from now to the observer's due time.
    int64_t DueIn() const { return int64_t(fObserver->DueTimeForTesting()) - int64_t(Now()); }
    void Advance(uint64_t microseconds) { clock().advance(double(microseconds) / 1e6); }

    rovantest::TempDir fDir;
    Labels fLabels;
    TRENode fP, fQ, fA, fB, fC;
    std::shared_ptr<CoalescingRecorder> fObserver;
};

TEST_F(Coalescing, AdditionsAndDeletionsOfAChildNetOut) {
    fObserver->NodeAdded(fP, fA);
    fObserver->NodeDeleted(fP, fA);
    fObserver->NodeAdded(fP, fB);
    fObserver->NodeAdded(fP, fB);
    fObserver->NodeDeleted(fP, fB);
    fObserver->NodeAdded(fP, fC);
    fObserver->NodeChanged(fP, fC, 'pnam');
    fObserver->NodeChanged(fP, fC, 0);
    fObserver->NodeChanged(fP, fC, 'labl');
    fObserver->NodeChanged(fP, fB, 'pnam');
    fObserver->NodeChanged(fP, fC, 'pnam');
    EXPECT_TRUE(fObserver->Take().empty()); // nothing before delivery
    fObserver->FlushEvents();
    EXPECT_EQ(fObserver->Take(),
              Calls({"NodesAdded(p,[b,c])", "NodesChanged(p,[c:'pnam',c:'labl',b:'pnam',c:'pnam'])"}));
    fObserver->FlushEvents(); // nothing waits any more
    EXPECT_TRUE(fObserver->Take().empty());
}

TEST_F(Coalescing, ParentsWithDeletionsAreDeliveredFirst) {
    std::vector<TRENode> folders;
    for (int i = 0; i < 6; ++i) {
        folders.push_back(NodeAt(fDir.dir("f" + std::to_string(i))));
        fLabels.Set(folders.back(), "f" + std::to_string(i));
        fObserver->NodeAdded(folders.back(), fA);
    }
    fObserver->NodeDeleted(folders[3], fB);
    fObserver->FlushEvents();
    const Calls calls = fObserver->Take();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0], "NodesAdded(f3,[a])");
    EXPECT_EQ(calls[1], "NodesDeleted(f3,[b])");
}

TEST_F(Coalescing, AParentAmongItsRemovedChildrenIsNoLongerObserved) {
    ASSERT_EQ(fObserver->StartObservingNode(fP, 0x3), kNodeNoErr);
    ASSERT_EQ(fObserver->StartObservingNode(fQ, 0x3), kNodeNoErr);
    fObserver->DispatchNodeEvent(TNodeEvent(fP, fP, kNodeEventDeleted, 0)); // kind 1: itself
    EXPECT_TRUE(fObserver->IsObservingNode(fP));                            // clearing follows delivery
    fObserver->FlushEvents();
    EXPECT_EQ(fObserver->Take(), Calls({"NodesDeleted(p,[p])"}));
    EXPECT_FALSE(fObserver->IsObservingNode(fP));
    fObserver->SetClearObserversOnNodeDeleted(false);
    fObserver->NodeDeleted(fQ, fQ);
    fObserver->FlushEvents();
    EXPECT_TRUE(fObserver->IsObservingNode(fQ));
}

// Under a continuous stream each new cycle waits one step longer, up to the cap; events while the
// observer waits add nothing; the first delivery after a quiet interval starts again at once.
TEST_F(Coalescing, TheBackOffGrowsWhileEventsKeepComingAndResetsAfterAQuietInterval) {
    fObserver->NodeAdded(fP, fA);
    EXPECT_EQ(DueIn(), 0); // after a quiet period: at once
    TCoalescingNodeObserver::RunDeferredHandlers();
    EXPECT_EQ(fObserver->Take(), Calls({"NodesAdded(p,[a])"}));
    // An event every 100 ms, each followed by a pass as after a drain; the retries that the passes
    // post deliver on the run loop meanwhile.
    uint64_t cycle = 1;
    size_t deliveries = 0;
    while (cycle <= 24) {
        rovantest::SpinMainRunLoopFor(0.1);
        deliveries += fObserver->Take().size();
        const bool waiting = fObserver->HasRegisteredForDeferredEvents();
        const int64_t dueBefore = DueIn();
        fObserver->NodeChanged(fP, fA, 'labl');
        if (waiting) {
            ASSERT_EQ(DueIn(), dueBefore); // while waiting, events add nothing
        } else {
            const uint64_t expected = std::min(cycle * TCoalescingNodeObserver::kBackOffStepMicroseconds,
                                               TCoalescingNodeObserver::kBackOffCapMicroseconds);
            ASSERT_EQ(uint64_t(DueIn()), expected) << "cycle " << cycle;
            ++cycle;
        }
        TCoalescingNodeObserver::RunDeferredHandlers();
    }
    EXPECT_EQ(deliveries, 23u); // one per cycle delivered so far
    EXPECT_EQ(fObserver->BackOffForTesting(), TCoalescingNodeObserver::kBackOffCapMicroseconds);
    // The first delivery that finds the storm over ends the back-off.
    rovantest::SpinMainRunLoopFor(4);
    EXPECT_EQ(fObserver->Take().size(), 1u);
    EXPECT_EQ(fObserver->BackOffForTesting(), 0u);
    fObserver->NodeChanged(fP, fA, 'labl');
    EXPECT_EQ(DueIn(), 0);
}

TEST_F(Coalescing, DeliveringImmediatelyAddsNoBackOff) {
    fObserver->DeliverEventImmediately();
    for (int i = 0; i < 5; ++i) {
        Advance(10'000);
        fObserver->NodeAdded(fP, fA);
        EXPECT_EQ(DueIn(), 0);
        TCoalescingNodeObserver::RunDeferredHandlers();
        EXPECT_EQ(fObserver->Take().size(), 1u);
    }
}

// A hold keeps the observer from delivery in every pass, without retries of its own: the pass
// posts no retry for a held observer, so no pass runs on every turn of the loop while it lasts.
TEST_F(Coalescing, AHoldDelaysDeliveryUntilItEndsWithoutBusyPasses) {
    auto other = MakeShared<CoalescingRecorder>(fLabels);
    fObserver->NodeAdded(fP, fA);
    fObserver->DelayNodeEventHandling(std::chrono::milliseconds(500));
    fObserver->NodeAdded(fP, fB);
    TCoalescingNodeObserver::RunDeferredHandlers();
    EXPECT_TRUE(fObserver->Take().empty());
    const double held = clock().now();
    EXPECT_NEAR(rovantest::NextDueDate() - held, 0.5, 1e-3); // only the hold's own end is pending

    // Another observer that is due later gets its retry.
    Advance(100'000);
    other->NodeAdded(fQ, fC);
    Advance(100'000);
    other->NodeAdded(fQ, fA); // within the quiet interval: back-off for its next cycle
    TCoalescingNodeObserver::RunDeferredHandlers();
    EXPECT_EQ(other->Take(), Calls({"NodesAdded(q,[a,c])"}));
    Advance(100'000);
    other->NodeAdded(fQ, fB);
    TCoalescingNodeObserver::RunDeferredHandlers();
    EXPECT_NEAR(rovantest::NextDueDate() - clock().now(),
                double(TCoalescingNodeObserver::kBackOffStepMicroseconds) / 1e6, 1e-3);

    rovantest::SpinMainRunLoopUntilDate(held + 0.49);
    EXPECT_TRUE(fObserver->Take().empty());
    EXPECT_EQ(other->Take(), Calls({"NodesAdded(q,[b])"}));
    rovantest::SpinMainRunLoopUntilDate(held + 0.55);
    EXPECT_EQ(fObserver->Take(), Calls({"NodesAdded(p,[a,b])"}));
    EXPECT_EQ(fObserver->DelayCountForTesting(), 0u);

    // Cancelling ends every hold and delivers at once.
    fObserver->DelayNodeEventHandling(std::chrono::seconds(5));
    fObserver->DelayNodeEventHandling(std::chrono::seconds(5));
    fObserver->NodeAdded(fP, fC);
    TCoalescingNodeObserver::RunDeferredHandlers();
    EXPECT_TRUE(fObserver->Take().empty());
    fObserver->CancelDelayedNodeEventHandling();
    EXPECT_EQ(fObserver->Take(), Calls({"NodesAdded(p,[c])"}));
    EXPECT_EQ(fObserver->DelayCountForTesting(), 0u);
    rovantest::SpinMainRunLoopFor(6); // the holds' own timers end nothing more
    EXPECT_TRUE(fObserver->Take().empty());
}

TEST_F(Coalescing, ChildListUpdatesWaitForDeliveryAndQueriesCancelThem) {
    const TRENode query = VirtualNode("query", kNodeIsQuery | kNodeIsContainer);
    fLabels.Set(query, "query");
    fObserver->DispatchNodeEvent(TNodeEvent(fP, fP, kNodeEventChildListUpdated, 0));
    fObserver->DispatchNodeEvent(TNodeEvent(query, query, kNodeEventChildListUpdated, 0));
    fObserver->DispatchNodeEvent(TNodeEvent(query, query, kNodeEventOpenSyncCompleted, 0));
    EXPECT_TRUE(fObserver->HasRegisteredForDeferredEvents());
    EXPECT_TRUE(fObserver->Take().empty());
    fObserver->FlushEvents();
    EXPECT_EQ(fObserver->Take(), Calls({"NodeOpenChildListUpdated(p)"}));
}

TEST_F(Coalescing, OtherEventsPassThroughAndASyncOfAttributesDeliversFirst) {
    fObserver->NodeAdded(fP, fA);
    fObserver->DispatchNodeEvent(TNodeEvent(fB, fB, kNodeEventMoved, 0));
    EXPECT_EQ(fObserver->Take(), Calls({"NodeMoved(b)"}));
    fObserver->DispatchNodeEvent(TNodeEvent(fP, fP, kNodeEventMDAttributeSyncComplete, 0));
    EXPECT_EQ(fObserver->Take(), Calls({"NodesAdded(p,[a])", "NodeGlimraAttrSyncComplete(p)"}));
    // Several children of a kind 1 event are counted, nothing more.
    fObserver->DispatchNodeEvent(TNodeEvent(fP, TRENodeVector{fA, fB}, kNodeEventDeleted, 0));
    fObserver->FlushEvents();
    EXPECT_EQ(fObserver->Take(), Calls({"NodesDeleted(p,[a,b])"}));
}

TEST_F(Coalescing, StoppingTheObservationOfAParentDropsItsBatch) {
    ASSERT_EQ(fObserver->StartObservingNode(fP, 0x3), kNodeNoErr);
    ASSERT_EQ(fObserver->StartObservingNode(fP, 0x1), kNodeNoErr);
    ASSERT_EQ(fObserver->StartObservingNode(fQ, 0x3), kNodeNoErr);
    fObserver->NodeAdded(fP, fA);
    fObserver->NodeAdded(fQ, fA);
    fObserver->StopObservingNode(fP, 0x3); // still observed with 0x1: the batch stays
    fObserver->StopObservingNode(fQ, 0x3);
    fObserver->FlushEvents();
    EXPECT_EQ(fObserver->Take(), Calls({"NodesAdded(p,[a])"}));
}

TEST_F(Coalescing, BulkHandlingDeliversAllParentsInThreeCalls) {
    fObserver->SetSupportsBulkEventHandling(true);
    ASSERT_EQ(fObserver->StartObservingNode(fQ, 0x3), kNodeNoErr);
    fObserver->NodeAdded(fP, fA);
    fObserver->NodeAdded(fQ, fB);
    fObserver->NodeChanged(fP, fC, 'labl');
    fObserver->NodeDeleted(fQ, fQ);
    fObserver->FlushEvents();
    const Calls calls = fObserver->Take();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0] == "BulkNodesAdded(p:[a] q:[b] )" || calls[0] == "BulkNodesAdded(q:[b] p:[a] )")
        << calls[0];
    EXPECT_EQ(calls[1], "BulkNodesChanged(p:1 )");
    EXPECT_EQ(calls[2], "BulkNodesDeleted(q:[q] )");
    EXPECT_FALSE(fObserver->IsObservingNode(fQ));
}

// Ten thousand creations, renames and deletions in an observed folder: what the batches add and
// remove, applied in order, is the folder's final contents, with no child added twice or removed
// without having been added.
TEST(CoalescingStorm, TenThousandChangesArriveWithNothingLostOrDuplicated) {
    rovantest::TempDir dir;
    const fs::path folderPath = dir.dir("storm");
    TMainEventHandler::SetUpNodeEventHandling();
    Labels labels;
    const TRENode folder = NodeAt(folderPath);
    auto observer = MakeShared<CoalescingRecorder>(labels);
    ASSERT_EQ(observer->StartObservingNode(folder, 0x3), kNodeNoErr);
    {
        // Listed once, as a data source does: the folder's listing is kept from now on.
        NodeIteratorRef it = nullptr;
        ASSERT_EQ(NodeNewIterator(folder.GetNodeRef(), nullptr, 0, &it), kNodeNoErr);
        DisposeNodeIterator(it);
    }
    const auto path = [&](const char* prefix, int i) {
        return (folderPath / (prefix + std::to_string(i))).string();
    };
    for (int i = 0; i < 5000; ++i)
        close(open(path("f", i).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    for (int i = 0; i < 3000; ++i)
        rename(path("f", i).c_str(), path("g", i).c_str());
    for (int i = 0; i < 1000; ++i) {
        unlink(path("g", i).c_str());
        unlink(path("f", 3000 + i).c_str());
    }
    std::set<std::string> expected;
    for (const auto& e : fs::directory_iterator(folderPath))
        expected.insert(e.path().filename().string());
    ASSERT_EQ(expected.size(), 3000u);

    std::set<TRENode> known;
    std::string faults;
    size_t applied = 0;
    const auto names = [&] {
        for (; applied < observer->fCalls.size(); ++applied) {
            const std::string& call = observer->fCalls[applied];
            const bool added = call.rfind("NodesAdded", 0) == 0, deleted = call.rfind("NodesDeleted", 0) == 0;
            if (!added && !deleted) continue;
            const TRENodeVector& nodes = added ? observer->fAdded.front() : observer->fDeleted.front();
            for (const TRENode& n : nodes)
                if (added ? !known.insert(n).second : !known.erase(n))
                    faults += (added ? "added twice: " : "removed unknown: ") +
                              std::string(n.Name().c_str()) + "\n";
            (added ? observer->fAdded : observer->fDeleted)
                .erase((added ? observer->fAdded : observer->fDeleted).begin());
        }
        std::set<std::string> now;
        for (const TRENode& n : known)
            now.insert(std::string(n.Name().c_str()));
        return now;
    };
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return names() == expected; }, 60)) << faults << [&] {
        std::string diff;
        const std::set<std::string> now = names();
        for (const std::string& n : now)
            if (!expected.count(n)) diff += " known, not on disk: " + n;
        for (const std::string& n : expected)
            if (!now.count(n)) diff += " on disk, not known: " + n;
        return diff;
    }();
    EXPECT_EQ(faults, "");
    // Nothing more comes once the folder is quiet.
    rovantest::SpinMainRunLoopFor(1.5);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(faults, "");
    observer.reset();
    TMainEventHandler::ShutDownNodeEventHandling();
    TNodeObserver::Finalize();
}

} // namespace
