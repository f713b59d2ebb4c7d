// Node events: the routing of each kind to the observer's operations, the drain that never runs
// inside itself, library events end to end, and the program's own events.
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeObserver.h"
#include "Platform/Object/QOException.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace nodetest;

namespace {

using Calls = std::vector<std::string>;

class NodeEventRouting : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        fDir.tree({"folder/", "folder/item", "folder/other", "folder/third"});
        fFolder = NodeAt(fDir / "folder");
        fItem = NodeAt(fDir / "folder/item");
        fOther = NodeAt(fDir / "folder/other");
        fThird = NodeAt(fDir / "folder/third");
        fLabels.Set(fFolder, "folder");
        fLabels.Set(fItem, "item");
        fLabels.Set(fOther, "other");
        fLabels.Set(fThird, "third");
        fObserver = MakeShared<RecordingObserver>(fLabels);
    }
    // The calls one event reaches through the observer's routing.
    Calls Route(const TNodeEvent& event) {
        fObserver->Clear();
        fObserver->DispatchNodeEvent(event);
        return fObserver->Calls();
    }

    rovantest::TempDir fDir;
    TRENode fFolder, fItem, fOther, fThird;
    std::shared_ptr<RecordingObserver> fObserver;
};

TEST_F(NodeEventRouting, EachKindReachesItsOperation) {
    struct Case {
        NodeEventKind kind;
        OSType property;
        bool nilChild;
        Calls expected;
    };
    const Case cases[] = {
        {kNodeEventDeleted, 0, false, {"NodeDeleted(folder,item)"}},
        {kNodeEventDeleted, 0, true, {}},
        {kNodeEventChanged, 'icon', false, {"NodeChanged(folder,item,'icon')"}},
        {kNodeEventChanged, 'altg', false, {"AliasTargetChanged(item)"}},
        {kNodeEventChildAdded, 0, false, {"NodeAdded(folder,item)"}},
        {kNodeEventChildAdded, 0, true, {}},
        {kNodeEventChildDeleted, 0, false, {"NodeDeleted(folder,item)"}},
        {kNodeEventChildDeleted, 0, true, {}},
        {kNodeEventMoved, 0, true, {"NodeMoved(folder)"}},
        {kNodeEventChildChanged, 'altg', false, {"AliasTargetChanged(item)"}},
        {kNodeEventChildChanged, 'pnam', true, {}},
        {kNodeEventSyncCompleted, 0, false, {"NodeSyncCompleted(folder)"}},
        {kNodeEventOpenSyncCompleted, 0, false, {"NodeOpenSyncCompleted(folder)"}},
        {kNodeEventOpenSyncStarted, 0, false, {"NodeOpenSyncStarted(folder)"}},
        {kNodeEventVolumeMounted, 0, true, {"VolumeMounted(nil)"}},
        // The base observer takes an ejection as the volume going away.
        {kNodeEventVolumeEjected, 0, false, {"NodeGoingAway(item)"}},
        {kNodeEventChildListUpdated, 0, false, {"NodeOpenChildListUpdated(folder)"}},
        {kNodeEventMDAttributesChanged, 0, false, {"NodeMDAttrChanged(item,plain)"}},
        {kNodeEventMDDisplayAttributesChanged, 0, false, {"NodeMDAttrChanged(item,display)"}},
        {kNodeEventQueryStopped, 0, false, {"NodeQueryStopped(folder)"}},
        {kNodeEventMDAttributeSyncComplete, 0, false, {"NodeGlimraAttrSyncComplete(folder)"}},
        {kNodeEventQueryRedefined, 0, false, {"NodeQueryRedefined(folder)"}},
        {kNodeEventSpatialDataChanged, 0, false, {"ChildrenSpatialDataChanged(folder)"}},
        {0, 0, false, {}},
        {12, 0, false, {}},
        {21, 0, false, {}},
        {49, 0, false, {}},
        {51, 0, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Route(TNodeEvent(fFolder, c.nilChild ? TRENode() : fItem, c.kind, c.property)), c.expected)
            << "kind " << c.kind << " property " << Code(c.property) << (c.nilChild ? " nil child" : "");
}

TEST_F(NodeEventRouting, EventsWithSeveralChildren) {
    const TRENodeVector three{fItem, fOther, fThird};
    EXPECT_EQ(Route(TNodeEvent(fFolder, three, kNodeEventChildChanged, 'altg')),
              Calls({"AliasesTargetChanged([item,other,third])"}));
    EXPECT_EQ(Route(TNodeEvent(fFolder, TRENodeVector{fItem, fOther}, kNodeEventChanged, 'icon')),
              Calls({"NodeChanged(folder,item,'icon')", "NodeChanged(folder,other,'icon')"}));
    EXPECT_EQ(Route(TNodeEvent(fFolder, TRENodeVector{fItem, TRENode()}, kNodeEventChildAdded, 0)),
              Calls({"NodeAdded(folder,item)", "NodeAdded(folder,nil)"}));
    EXPECT_EQ(Route(TNodeEvent(fFolder, TRENodeVector{fItem, fOther}, kNodeEventMoved, 0)), Calls());
    EXPECT_EQ(Route(TNodeEvent(fFolder, TRENodeVector{}, kNodeEventChildAdded, 0)), Calls());
}

// Kind 1 ends the observation of the deleted node when the observer clears on deletion.
TEST_F(NodeEventRouting, ADeletedNodeIsNoLongerObserved) {
    ASSERT_EQ(fObserver->StartObservingNode(fItem, 0x1), kNodeNoErr);
    ASSERT_EQ(fObserver->StartObservingNode(fOther, 0x1), kNodeNoErr);
    fObserver->DispatchNodeEvent(TNodeEvent(fFolder, fItem, kNodeEventDeleted, 0));
    EXPECT_FALSE(fObserver->IsObservingNode(fItem));
    fObserver->DispatchNodeEvent(TNodeEvent(fFolder, fOther, kNodeEventChildDeleted, 0));
    EXPECT_TRUE(fObserver->IsObservingNode(fOther)); // kind 4 does not clear
    fObserver->SetClearObserversOnNodeDeleted(false);
    fObserver->DispatchNodeEvent(TNodeEvent(fFolder, fOther, kNodeEventDeleted, 0));
    EXPECT_TRUE(fObserver->IsObservingNode(fOther));
}

TEST_F(NodeEventRouting, ALibraryEventIsReadIntoItsFields) {
    ASSERT_EQ(fObserver->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    fObserver->Clear();
    ASSERT_EQ(fItem.SetPropertyAsInt16('labl', 2), kNodeNoErr);
    Drain();
    EXPECT_EQ(fObserver->Calls(), Calls({"NodeChanged(folder,item,'labl')"}));
}

// The program's own events: to the observers of the first child (kinds 2 and 6 rebuilt as kind 2
// of the child itself), to the observers of the parent and of the child's parent that asked for
// the children (0x2), as kind 6.
TEST_F(NodeEventRouting, ProgramMadeEventsReachTheObserversOfTheirNodes) {
    auto itemWatcher = MakeShared<RecordingObserver>(fLabels);
    auto folderWithChildren = MakeShared<RecordingObserver>(fLabels);
    auto folderAlone = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(itemWatcher->StartObservingNode(fItem, 0x1), kNodeNoErr);
    ASSERT_EQ(folderWithChildren->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    ASSERT_EQ(folderAlone->StartObservingNode(fFolder, 0x1), kNodeNoErr);
    const auto send = [&](const TNodeEvent& event) {
        for (auto* o : {itemWatcher.get(), folderWithChildren.get(), folderAlone.get()})
            o->Clear();
        TNodeEventHandler::SendNodeEvent(event);
    };

    send(TNodeEvent(fFolder, fItem, kNodeEventChildChanged, 'icon'));
    EXPECT_EQ(itemWatcher->Calls(), Calls({"NodeChanged(item,item,'icon')"}));
    EXPECT_EQ(folderWithChildren->Calls(), Calls({"NodeChanged(folder,item,'icon')"}));
    EXPECT_EQ(folderAlone->Calls(), Calls());

    // A move with one child reaches the child's observer; with two, no operation of it.
    send(TNodeEvent(fItem, fItem, kNodeEventMoved, 0));
    EXPECT_EQ(itemWatcher->Calls(), Calls({"NodeMoved(item)"}));
    EXPECT_EQ(folderWithChildren->Calls(), Calls({"NodeChanged(folder,item,0)"})); // as the child's parent
    send(TNodeEvent(fItem, TRENodeVector{fItem, fOther}, kNodeEventMoved, 'pnam'));
    EXPECT_EQ(itemWatcher->Calls(), Calls());
    send(TNodeEvent(fFolder, TRENodeVector{fItem, fOther}, kNodeEventMoved, 'pnam'));
    EXPECT_EQ(itemWatcher->Calls(), Calls());
    EXPECT_EQ(folderWithChildren->Calls(), Calls({"NodeChanged(folder,item,'pnam')"}));

    // A nil first child with a plain parent reaches nothing.
    send(TNodeEvent(fFolder, TRENode(), kNodeEventChildChanged, 'icon'));
    for (auto* o : {itemWatcher.get(), folderWithChildren.get(), folderAlone.get()})
        EXPECT_EQ(o->Calls(), Calls());
}

TEST_F(NodeEventRouting, SendingFromAnotherThreadDeliversOnTheMainThreadLaterTsan) {
    ASSERT_EQ(fObserver->StartObservingNode(fItem, 0x1), kNodeNoErr);
    fObserver->Clear();
    std::thread([&] {
        TNodeEventHandler::SendNodeEvent(TNodeEvent(fItem, fItem, kNodeEventChanged, 'dnam'));
    }).join();
    EXPECT_EQ(fObserver->Calls(), Calls()); // not on the sending thread
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !fObserver->Calls().empty(); }));
    EXPECT_EQ(fObserver->Calls(), Calls({"NodeChanged(item,item,'dnam')"}));
}

// An observer whose handler wakes the queue on the main thread while a drain runs, and records
// how deep in the dispatch each event arrived.
class NestingObserver : public TNodeObserver {
public:
    void NodeAdded(const TRENode&, const TRENode&) override {
        fLog.push_back("enter " + std::to_string(TNodeEventHandler::sNodeEventLevel));
        TMainEventHandler::NodeTickleProc(TNodeEventHandler::sNodeEventQueue.load());
        fLog.push_back("exit");
    }
    std::vector<std::string> fLog;

protected:
    using TNodeObserver::TNodeObserver;
};

TEST_F(NodeEventRouting, AWakeUpDuringADrainStartsNoSecondDrainTsan) {
    auto observer = MakeShared<NestingObserver>();
    ASSERT_EQ(observer->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    // Two events made on another thread: both wait in the queue when the posted drain runs.
    std::thread([&] {
        NodeRef made = nullptr;
        NodeCreateNewFolder(fFolder.GetNodeRef(), QOSTR("one"), nullptr, nullptr, &made);
        DisposeNode(made);
        NodeCreateNewFolder(fFolder.GetNodeRef(), QOSTR("two"), nullptr, nullptr, &made);
        DisposeNode(made);
    }).join();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return observer->fLog.size() >= 4; }));
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_EQ(observer->fLog, Calls({"enter 1", "exit", "enter 1", "exit"}));
    EXPECT_EQ(TNodeEventHandler::sNodeEventLevel, 0);
}

// Changes the layer sees, end to end: the tickle from the event source's thread, the posted
// drain, the handler, the routing; a registration itself delivers nothing.
TEST_F(NodeEventRouting, OutsideChangesReachTheObserverOnTheMainThreadTsan) {
    ASSERT_EQ(fObserver->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    ASSERT_EQ(fObserver->StartObservingNode(fItem, 0x1), kNodeNoErr);
    Drain();
    EXPECT_EQ(fObserver->Calls(), Calls());
    fDir.file("folder/new", "");
    fs::remove(fDir / "folder/item");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        const Calls calls = fObserver->Calls();
        return std::count(calls.begin(), calls.end(), "NodeAdded(folder,?)") == 1 &&
               std::count(calls.begin(), calls.end(), "NodeDeleted(folder,item)") == 2;
    }));
    // The item's own deletion (kind 1) ended its observation.
    EXPECT_FALSE(fObserver->IsObservingNode(fItem));
    EXPECT_TRUE(fObserver->IsObservingNode(fFolder));
}

class ThrowingObserver : public TNodeObserver {
public:
    void NodeAdded(const TRENode&, const TRENode&) override {
        ++fCalls;
        QOException::raise_reason("QOGenericException", "a handler failed");
    }
    int fCalls = 0;

protected:
    using TNodeObserver::TNodeObserver;
};

TEST_F(NodeEventRouting, AnExceptionThroughTheDrainRestoresTheLevel) {
    auto observer = MakeShared<ThrowingObserver>();
    ASSERT_EQ(observer->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    // Made on another thread, so that the drain runs here and not inside the layer's call.
    std::thread([&] {
        NodeRef made = nullptr;
        NodeCreateNewFolder(fFolder.GetNodeRef(), QOSTR("made"), nullptr, nullptr, &made);
        DisposeNode(made);
    }).join();
    EXPECT_THROW(TNodeEventHandler::HandleNodeEvents(), QORaisedException);
    EXPECT_EQ(observer->fCalls, 1);
    EXPECT_EQ(TNodeEventHandler::sNodeEventLevel, 0);
    NodeEventRef left = nullptr;
    EXPECT_FALSE(NodeEventBlockUntilNextEventNew(&left, TNodeEventHandler::sNodeEventQueue.load()));
    observer->StopObservingNode(fFolder, 0x3);
    Drain(); // the posted drain finds nothing
}

TEST(NodeEventValues, CopiesHoldTheirOwnReferenceToTheLibraryEvent) {
    rovantest::TempDir dir;
    TRENode folder = NodeAt(dir.path());
    NodeEventQueueRef queue = NodeNewEventQueueWithTickleBlock(nullptr);
    NodeChangeHandlerRef handler = NodeNewChangeHandlerOnQueue(
        queue, [](NodeEventRef) {}, 0, nullptr);
    ASSERT_EQ(NodeRegisterChangeNotification(folder.GetNodeRef(), handler, 0x1), kNodeNoErr);
    ASSERT_EQ(folder.SetPropertyAsInt16('labl', 3), kNodeNoErr);
    NodeEventRef taken = nullptr;
    ASSERT_TRUE(NodeEventBlockUntilNextEventNew(&taken, queue));
    std::optional<TNodeEvent> copy;
    {
        TNodeEvent event(taken);
        NodeEventRelease(taken); // the value keeps its own reference
        copy = event;
        EXPECT_EQ(event.Ref(), copy->Ref());
    }
    EXPECT_EQ(copy->Kind(), kNodeEventChanged);
    EXPECT_EQ(copy->Parent(), folder);
    EXPECT_EQ(copy->Children(), TRENodeVector{folder});
    EXPECT_EQ(copy->Property(), OSType('labl'));
    EXPECT_EQ(copy->Status(), 0);
    NodeRef parent = nullptr;
    EXPECT_EQ(NodeEventGetParent(copy->Ref(), &parent), kNodeNoErr);
    copy.reset();
    NodeDisposeNotifier(handler);
    NodeDisposeEventQueue(queue);
}

} // namespace
