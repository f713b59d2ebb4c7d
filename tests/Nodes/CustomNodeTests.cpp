// Custom nodes: attachment and lookup, the answers the node handle gets through the virtual
// operations, release on the disposing thread and destruction on the main thread, observation
// and the forwarding of events, typed properties and view settings, the fixed-list iterator and
// the empty custom node, and the termination watch of the set-up.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Nodes/TChildrenIterator.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TProxyNode.h"
#include "Nodes/TRENodePropertyList.h"
#include "Platform/Events/MEDesc.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace nodetest;

namespace {

// What happened to the test nodes, and on which thread.
struct Lifecycle {
    // Guards the list of calls. The two thread ids are written without it, but before the matching
    // Add, so a test that has seen the call through the lock can read the id.
    std::mutex lock;
    std::vector<std::string> calls;
    std::thread::id aboutToBeDeletedOn;
    std::thread::id destroyedOn;
    void Add(std::string call) {
        std::lock_guard guard(lock);
        calls.push_back(std::move(call));
    }
};

// A folder-like custom node; its source is its own client node unless it is given one.
class TTestNode : public TCustomNode {
public:
    // A node without a Lifecycle dies silently, which lets a test dispose of one by hand without
    // recording it.
    ~TTestNode() override {
        if (fLife) {
            fLife->destroyedOn = std::this_thread::get_id();
            fLife->Add("destroyed");
        }
    }
    // Answering with its own client node makes the object its own source, so it has no distinct
    // source whose events would need translating.
    TRENode GetSource() const override { return fSource ? fSource : ClientNode(); }
    TRENode FindChild(const TString& name) const override {
        return name == TString("child") ? fChild : TRENode();
    }
    // With a source the base class answers, which lets a test choose the kinds by choosing the
    // source. Without one the answer is a fixed set of container-like kinds, cut down to the
    // requested mask.
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        if (fSource) return TCustomNode::NodeIs(mask);
        return mask & (kNodeIsContainer | kNodeIsVisible | kNodeIsFullyFormed | 0x2);
    }
    TRENode GetParent() const override { return fParent; }
    TRENode GetVolume() const override { return TRENode(); }
    TString Name() const override { return TString("Test Node"); }
    TIconRef Icon(uint32_t, uint32_t, int16_t*, bool) const override { return TIconRef(); }
    bool IconIsFetched() const override { return true; }
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver*, FetchProperties, IterateOver scope,
                                                     std::atomic<bool>*) const override {
        // The list has one entry and is declared complete, so a count of this node's children
        // gives 1 once fChild is set.
        return std::make_unique<TChildrenIterator>(TRENodeVector{fChild}, scope, true);
    }
    void NodeAboutToBeDeleted() override {
        if (!fLife) return;
        fLife->aboutToBeDeletedOn = std::this_thread::get_id();
        fLife->Add("aboutToBeDeleted");
    }
    RegistryID ViewSettingsRegID() const override { return fSettingsID; }
    RegistryID PreGlacineViewOptionsRegID() const override { return fOldOptionsID; }

    // Not owned: it points into the fixture, which therefore has to outlive the node or let its
    // destruction run first.
    Lifecycle* fLife = nullptr;
    TRENode fSource, fParent, fChild;
    // Tests that need a stored settings record assign an ID after the node is made; the others
    // keep -1.
    RegistryID fSettingsID = RegistryID(-1);
    RegistryID fOldOptionsID = RegistryID(-1);

protected:
    // The constructors are protected, so tests obtain nodes through TCustomNode::MakeInstance,
    // which returns the client handle together with the object.
    TTestNode() = default;
    explicit TTestNode(const TRENode& source) : fSource(source) {}
};

// An observer that records each event it is given: kind, parent, children and property.
class EventRecorder : public TNodeObserver {
public:
    // An event becomes one line of text, such as "6 client [child] 'labl'": the kind as a number,
    // the parent, the children in brackets, and the property code unless it is 0.
    void DispatchEventDetails(const TNodeEvent& event) override {
        std::lock_guard lock(fLock);
        fEvents.push_back(std::to_string(event.Kind()) + " " + fL(event.Parent()) + " " +
                          fL(event.Children()) + (event.Property() ? " " + Code(event.Property()) : ""));
    }
    void NodeGoingAway(const TRENode& node) override { Add("goingAway " + fL(node)); }
    void GroupDefinitionChanged(const TRENode& node) override { Add("group " + fL(node)); }
    // Reading also empties the list, so each expectation covers just the events since the previous
    // read. Some tests call this merely to discard events.
    std::vector<std::string> Events() {
        std::lock_guard lock(fLock);
        return std::exchange(fEvents, {});
    }

protected:
    EventRecorder(TMakeSharedSteps& steps, const Labels& labels) : TNodeObserver(steps), fL(labels) {}
    void Add(std::string text) {
        std::lock_guard lock(fLock);
        fEvents.push_back(std::move(text));
    }
    // Every other operation records nothing.
    void NodeAdded(const TRENode&, const TRENode&) override {}
    void NodeChanged(const TRENode&, const TRENode&, unsigned int) override {}
    void NodeMoved(const TRENode&) override {}
    void NodeDeleted(const TRENode&, const TRENode&) override {}
    void VolumeMounted(const TRENode&) override {}
    void AliasTargetChanged(const TRENode&) override {}
    void NodesGoingAway(const TRENodeVector&) override {}
    void AliasesTargetChanged(const TRENodeVector&) override {}
    void ChildrenSpatialDataChanged(const TRENode&) override {}
    void NodeOpenSyncStarted(const TRENode&) override {}
    void NodeOpenSyncCompleted(const TRENode&) override {}
    void NodeSyncCompleted(const TRENode&) override {}
    void NodeOpenChildListUpdated(const TRENode&) override {}
    void NodeQueryStopped(const TRENode&) override {}
    void NodeQueryRedefined(const TRENode&) override {}
    void NodeGlimraAttrSyncComplete(const TRENode&) override {}
    void NodeMDAttrChanged(const TRENode&, KFDictionaryRef, bool) override {}

    // Held by reference, so labels set after the observer was made still count when an event is
    // written down, and the labels must outlive the observer.
    const Labels& fL;
    std::mutex fLock;
    std::vector<std::string> fEvents;
};

class CustomNodes : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        // This callback is what tells a custom node that its last outside handle is gone; the
        // release tests below depend on it.
        NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
    }
    void TearDown() override {
        NodeEventsTest::TearDown();
        // The labels' handles go while the release callback is still installed.
        fLabels = Labels();
        // A node released on another thread is destroyed by work posted to the main thread.
        // Running that work now lets the destructor write to fLife while the fixture still exists.
        rovantest::DrainMainRunLoop();
        NodeSetCustomNodesCallBacks(nullptr, 1);
    }

    // A test node with a distinct source, or none.
    // (The labels hold a handle: nodes whose release a test watches go without one.)
    std::pair<TRENode, TTestNode*> Make(const TRENode& source = TRENode(), bool label = true) {
        auto made =
            source ? TCustomNode::MakeInstance<TTestNode>(source) : TCustomNode::MakeInstance<TTestNode>();
        // Set after construction, so nothing a constructor does is recorded.
        made.second->fLife = &fLife;
        if (label) fLabels.Set(made.first, "client");
        return made;
    }
    // Returns a copy taken under the lock, because another thread may be adding a call at the same
    // time.
    std::vector<std::string> LifeCalls() {
        std::lock_guard guard(fLife.lock);
        return fLife.calls;
    }

    Lifecycle fLife;
};

// -- Attachment, lookup and the handle's answers

TEST_F(CustomNodes, AttachedNodeIsFoundAndAnswersThroughItsOperations) {
    rovantest::TempDir dir;
    dir.tree({"parent/"});
    const TRENode parent = NodeAt(dir / "parent");
    // The raw object pointer is good only while the client node lives; the handle beside it is
    // what keeps it alive.
    auto [client, object] = Make();
    object->fParent = parent;
    object->fChild = VirtualNode("a child");

    ASSERT_TRUE(client);
    EXPECT_EQ(TCustomNode::Find(client), object);
    EXPECT_EQ(TCustomNode::FindWithType<TTestNode>(client), object);
    // A lookup by the wrong type gives null rather than a miscast pointer. The same holds below
    // for a plain folder, an empty handle and the proxy type, from which the test class does not
    // derive.
    EXPECT_EQ(TCustomNode::FindWithType<TEmptyCustomNode>(client), nullptr);
    EXPECT_EQ(TCustomNode::Find(parent), nullptr);
    EXPECT_EQ(TCustomNode::Find(TRENode()), nullptr);
    EXPECT_EQ(TCustomNode::FindWithType<TProxyNode>(client), nullptr);
    EXPECT_EQ(TProxyNode::FindProxyWithType<TProxyNode>(client).second, nullptr);
    EXPECT_FALSE(TNimbraNode::IsLiveNimbraNode(client));

    // The handle's queries reach the object.
    EXPECT_EQ(client.Name(), TString("Test Node"));
    EXPECT_EQ(client.GetParent(), parent);
    EXPECT_EQ(client.GetSource(), client);
    EXPECT_TRUE(client.IsContainer());
    EXPECT_TRUE(client.IsVisible());
    EXPECT_FALSE(client.IsVolume());
    EXPECT_EQ(client.PropertyAsString('dnam').value_or(TString()), TString("Test Node"));
    {
        // Read with others at once, the custom node still answers its own name.
        const TRENode* nodes[] = {&parent, &client, &object->fChild};
        TString names[3];
        // names[i] must belong to nodes[i]. The custom node sits between two others, so a result
        // written to the wrong slot would show.
        TRENode::CheapNames(nodes, 3, names);
        EXPECT_EQ(names[0], parent.CheapName());
        EXPECT_EQ(names[1], TString("Test Node"));
        EXPECT_EQ(names[2], TString("a child"));
    }
    EXPECT_FALSE(client.GetVolume());
    EXPECT_EQ(client.URL().get(), nullptr);
    MEDesc desc;
    EXPECT_EQ(client.GetAsMEDesc(desc, 'furl'), kNodeParamErr);

    // The base answers.
    EXPECT_TRUE(object->IsValid());
    EXPECT_FALSE(object->IsDimmed());
    // The test class overrides neither HasChild nor ChildrenCount, so these base answers have to
    // agree with its FindChild and its one-entry iterator.
    EXPECT_TRUE(object->HasChild(TString("child")));
    EXPECT_FALSE(object->HasChild(TString("other")));
    EXPECT_EQ(object->ChildrenCount(0), 1);
    EXPECT_EQ(object->GetType(), OSType('fldr'));
    EXPECT_EQ(object->GetNameSyntaxHint().maximumNameLength, 255u);
    EXPECT_EQ(object->GetNodesToEject(), TRENodeVector{client});
    // The output starts as a live handle so that the check after the failed call can show it was
    // cleared.
    TRENode created = client;
    EXPECT_EQ(object->CreateContainer(TString("x"), TRENodePropertyList(), created), kNodeInvalidNodeErr);
    EXPECT_FALSE(created);
    EXPECT_EQ(object->GetCapacity().error, kNodeParamErr);
    // The subclass named in the maker's type (this one lives in an unnamed namespace).
    EXPECT_EQ(object->TypeInfoName(), TString("(anonymous namespace)::TTestNode"));
}

TEST_F(CustomNodes, PermissionsAreReducedByTheNodesKind) {
    struct Case {
        NodeKindFlags kinds;
        uint32_t requested;
        uint32_t expected;
    } cases[] = {
        // A container loses 0x20 and keeps 0x4000, 0x1000, 0x800; never 0x80000000; no alias: no 0x400.
        {0x200000, 0x80005ea2, 0x5a82},
        // A plain file loses 0x4000, 0x1000, 0x800, and 0x200 and 0x80 (not a container, application or
        // alias).
        {0, 0x5ea2, 0x422 & ~0x400u},
        // Inside the trash: no 0x4000 even for a container; a volume loses 0x2.
        {0x200000 | 0x800000 | 0x4, 0x4006, 0x4},
        // An alias keeps 0x400, 0x200 and 0x80.
        {0x10, 0x680, 0x680},
    };
    // In the second case 0x5ea2 loses 0x4000, 0x1000, 0x800, 0x400, 0x200 and 0x80, which leaves
    // 0x22. The 0x20 survives there but is taken from the container in the first case.
    for (const Case& c : cases) {
        // The kinds under test belong to the source; the node built on it reports them through the
        // base class.
        const TRENode source = VirtualNode("kinds", c.kinds);
        auto [client, object] = Make(source);
        EXPECT_EQ(object->GetPermissions(c.requested), c.expected) << std::hex << c.kinds;
    }
}

// -- Release and destruction

TEST_F(CustomNodes, LastOutsideHandleReleasesOnItsThreadAndDestroysOnTheMainThreadTsan) {
    // Made without a label, since a label would hold another handle and the release would not
    // happen.
    auto [client, object] = Make(TRENode(), false);
    TRENode copy = client;
    client = TRENode();
    EXPECT_EQ(TCustomNode::Find(copy), object); // a copy keeps it
    EXPECT_TRUE(LifeCalls().empty());

    std::thread::id releasingThread;
    // The last outside handle moves into the thread's closure, so that thread alone can release
    // it. The closure is mutable because it assigns to its captured handle.
    std::thread releaser([&, held = std::move(copy)]() mutable {
        releasingThread = std::this_thread::get_id();
        held = TRENode();
    });
    releaser.join();
    // One call so far: the main run loop has not turned since the release, so the posted
    // destruction is still waiting.
    EXPECT_EQ(LifeCalls(), (std::vector<std::string>{"aboutToBeDeleted"}));
    EXPECT_EQ(fLife.aboutToBeDeletedOn, releasingThread);

    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return LifeCalls().size() == 2; }));
    EXPECT_EQ(LifeCalls(), (std::vector<std::string>{"aboutToBeDeleted", "destroyed"}));
    // The node was released on one thread and destroyed on this one, the thread that runs the test
    // and its run loop.
    EXPECT_EQ(fLife.destroyedOn, std::this_thread::get_id());
}

TEST_F(CustomNodes, AnEventPostedFromAnotherThreadKeepsTheNodeUntilItIsDeliveredTsan) {
    auto [client, object] = Make(TRENode(), false);
    // An empty set of labels stands in for the fixture's, so no label holds the node; unlabelled
    // nodes are written as "?".
    Labels labels;
    auto observer = MakeShared<EventRecorder>(labels);
    // This observation is not stopped before the handle goes, and the node is still destroyed
    // below: being observed does not keep it alive.
    ASSERT_EQ(observer->StartObservingNode(client, kNodeNotifyNode), kNodeNoErr);
    std::thread([&, node = object] {
        node->ForwardNodeEvent(TNodeEvent(client, client, kNodeEventChanged, 'dnam'));
    }).join();
    client = TRENode(); // the posted call still holds the client node
    EXPECT_TRUE(LifeCalls().empty());
    // Spinning delivers the posted event, which gives up its hold on the node; the release and the
    // destruction follow from that.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return LifeCalls().size() == 2; }));
    EXPECT_EQ(observer->Events(), (std::vector<std::string>{"2 ? [?] 'dnam'"}));
    EXPECT_EQ(LifeCalls(), (std::vector<std::string>{"aboutToBeDeleted", "destroyed"}));
}

TEST_F(CustomNodes, ReleaseOnTheMainThreadDestroysAtOnce) {
    auto made = Make(TRENode(), false);
    // No run loop turn follows. On the main thread both steps must be finished by the time the
    // assignment returns.
    made.first = TRENode();
    EXPECT_EQ(LifeCalls(), (std::vector<std::string>{"aboutToBeDeleted", "destroyed"}));
}

TEST_F(CustomNodes, NothingHappensToAReleasedNodeWhileTheApplicationExits) {
    auto [client, object] = Make(TRENode(), false);
    TCustomNode::sApplicationIsExiting.store(true);
    client = TRENode();
    // The run loop is drained while the flag is still set, so a destruction that had been posted
    // by mistake would run and be recorded.
    rovantest::DrainMainRunLoop();
    // The flag is static and would otherwise stop the nodes of later tests from being destroyed.
    TCustomNode::sApplicationIsExiting.store(false);
    EXPECT_TRUE(LifeCalls().empty());
    // Left alive; the test itself disposes of it.
    object->fLife = nullptr;
    // The release did nothing, so no one else will delete the object. Its Lifecycle is detached
    // first to keep this deletion out of the record.
    delete object;
}

TEST_F(CustomNodes, TheTerminationWatchMarksTheApplicationAsExiting) {
    RVRovanViewGutsController::watchForApplicationTermination();
    RVRovanViewGutsController::watchForApplicationTermination(); // no second observer
    // The flag has to start clear, or finding it set after the notification would prove nothing.
    ASSERT_FALSE(TCustomNode::sApplicationIsExiting.load());
    int heard = 0;
    // A second listener of the test's own counts the notification, which shows that it was really
    // delivered once.
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOApplicationWillTerminateNotification, nullptr, [&] { ++heard; });
    QONotificationCenter::defaultCenter()->postNotificationName_object(QOApplicationWillTerminateNotification,
                                                                       nullptr);
    QONotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(TCustomNode::sApplicationIsExiting.load());
    // Cleared again because the flag is shared by the whole process.
    TCustomNode::sApplicationIsExiting.store(false);
}

// -- Observation and forwarding

TEST_F(CustomNodes, ForwardedEventsReachObserversByTheirOptionsTsan) {
    auto [client, object] = Make();
    const TRENode child = VirtualNode("child");
    fLabels.Set(child, "child");
    auto nodeOnly = MakeShared<EventRecorder>(fLabels);
    auto children = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(nodeOnly->StartObservingNode(client, kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(children->StartObservingNode(client, kNodeNotifyNode | kNodeNotifyChildren), kNodeNoErr);
    EXPECT_TRUE(nodeOnly->IsObservingNode(client));
    EXPECT_EQ(object->NotificationOptionsForObserver(*children), kNodeNotifyNode | kNodeNotifyChildren);
    // The node's combined options are the union over its observers: node from one, node and
    // children from the other.
    EXPECT_EQ(object->NotificationOptions(), kNodeNotifyNode | kNodeNotifyChildren);

    // A change of a child needs the children bit, so it reaches one observer; the move of the node
    // itself, sent next, reaches both.
    object->ForwardNodeEvent(TNodeEvent(client, child, kNodeEventChildChanged, 'labl'));
    object->ForwardNodeEvent(TNodeEvent(client, client, kNodeEventMoved, 0));
    EXPECT_EQ(nodeOnly->Events(), (std::vector<std::string>{"5 client [client]"}));
    EXPECT_EQ(children->Events(), (std::vector<std::string>{"6 client [child] 'labl'", "5 client [client]"}));

    // One observer at a time, by the same rule.
    object->ForwardNodeEvent(std::shared_ptr<TNodeObserver>(nodeOnly),
                             TNodeEvent(client, child, kNodeEventChildAdded, 0));
    object->ForwardNodeEvent(std::shared_ptr<TNodeObserver>(children),
                             TNodeEvent(client, child, kNodeEventChildAdded, 0));
    EXPECT_TRUE(nodeOnly->Events().empty());
    EXPECT_EQ(children->Events(), (std::vector<std::string>{"3 client [child]"}));

    // Going away and group changes reach every observer, on the caller's thread.
    object->NodeGoingAway(child);
    object->NodeGoingAway(client);
    object->ForwardGroupDefinitionChanged();
    // The list holds nothing about the child: the notice for it left no trace with this observer,
    // while the two about the node itself arrived in order.
    EXPECT_EQ(nodeOnly->Events(), (std::vector<std::string>{"goingAway client", "group client"}));

    // From another thread the event is posted to the main thread.
    std::thread([&] {
        object->ForwardNodeEvent(TNodeEvent(client, client, kNodeEventChanged, 'dnam'));
    }).join();
    // Still empty after the join, because the event waits for the main run loop.
    EXPECT_TRUE(nodeOnly->Events().empty());
    // The predicate empties the list as it checks it, so the event is consumed here and no later
    // check sees it.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !nodeOnly->Events().empty(); }));

    // Stopping with the last bits erases the entry.
    nodeOnly->StopObservingNode(client, kNodeNotifyNode);
    EXPECT_FALSE(object->IsObservedBy(*nodeOnly));
    EXPECT_EQ(object->NotificationOptionsForObserver(*nodeOnly), 0u);
    // This observer held both bits. Dropping one leaves its entry in place with the other, and
    // only the next stop removes the entry.
    children->StopObservingNode(client, kNodeNotifyChildren);
    EXPECT_EQ(object->NotificationOptionsForObserver(*children), kNodeNotifyNode);
    children->StopObservingNode(client, kNodeNotifyNode);
    EXPECT_TRUE(object->Observers().empty());
}

TEST_F(CustomNodes, ALateOpenSyncIsAnnouncedOnceToANewChildObserver) {
    auto [client, object] = Make();
    auto first = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(first->StartObservingNode(client, kNodeNotifyChildren), kNodeNoErr);
    // The start of the sync is sent before the later observers exist. The node has to remember it
    // in order to tell them.
    object->ForwardNodeEvent(TNodeEvent(client, client, kNodeEventOpenSyncStarted, 0));
    EXPECT_EQ(first->Events(), (std::vector<std::string>{"9 client [client]"}));

    auto late = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(late->StartObservingNode(client, kNodeNotifyNode), kNodeNoErr);
    EXPECT_TRUE(late->Events().empty()); // without the children bit: nothing
    // The announcement is tied to gaining the children bit, not to the first registration: this
    // observer was already registered for the node itself.
    ASSERT_EQ(late->StartObservingNode(client, kNodeNotifyChildren), kNodeNoErr);
    EXPECT_EQ(late->Events(), (std::vector<std::string>{"9 client [client]"}));
    ASSERT_EQ(late->StartObservingNode(client, kNodeNotifyChildren), kNodeNoErr);
    EXPECT_TRUE(late->Events().empty()); // a second registration does not repeat it

    // After the completion nobody new hears of it.
    object->ForwardNodeEvent(TNodeEvent(client, client, kNodeEventOpenSyncCompleted, 0));
    auto after = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(after->StartObservingNode(client, kNodeNotifyChildren), kNodeNoErr);
    EXPECT_TRUE(after->Events().empty());

    // The flag also goes when the last observer of the children stops.
    object->ForwardNodeEvent(TNodeEvent(client, client, kNodeEventOpenSyncStarted, 0));
    // Two stops each, as one of them registered for the children twice; for the others the second
    // stop finds the bit already gone. The late observer keeps its node bit, so it is the loss of
    // the last children bit, not of the last observer, that clears the flag.
    for (auto* o : {first.get(), late.get(), after.get()}) {
        o->StopObservingNode(client, kNodeNotifyChildren);
        o->StopObservingNode(client, kNodeNotifyChildren);
    }
    auto last = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(last->StartObservingNode(client, kNodeNotifyChildren), kNodeNoErr);
    EXPECT_TRUE(last->Events().empty());
}

TEST_F(CustomNodes, EventsOfTheSourceArriveTranslatedToTheClientNode) {
    rovantest::TempDir dir;
    dir.tree({"folder/", "folder/a"});
    const TRENode folder = NodeAt(dir / "folder");
    const TRENode a = NodeAt(dir / "folder/a");
    fLabels.Set(folder, "folder");
    fLabels.Set(a, "a");
    // With the folder as a distinct source, the node's observers also hear what the library
    // reports about that folder, rewritten to name the client node.
    auto [client, object] = Make(folder);
    auto observer = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(client, kNodeNotifyNode | kNodeNotifyChildren), kNodeNoErr);
    EXPECT_TRUE(object->IsObservedBy(*observer));
    // A node with a distinct source announces no late open sync.
    object->ForwardNodeEvent(TNodeEvent(client, client, kNodeEventOpenSyncStarted, 0));
    // The forwarded event did reach this observer; it is thrown away so that the checks below
    // start from an empty list.
    observer->Events();
    auto late = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(late->StartObservingNode(client, kNodeNotifyChildren), kNodeNoErr);
    EXPECT_TRUE(late->Events().empty());
    object->ForwardNodeEvent(TNodeEvent(client, client, kNodeEventOpenSyncCompleted, 0));
    observer->Events();
    late->Events();

    // A change in the folder, through the library.
    ASSERT_EQ(a.SetPropertyAsInt16('labl', 2), kNodeNoErr);
    // The library's event is not expected to be there until the pending work has run.
    Drain();
    std::vector<std::string> events = observer->Events();
    // Searched for rather than compared with the whole list, since the library may report more
    // than this one event for the change.
    EXPECT_NE(std::find(events.begin(), events.end(), "6 client [a] 'labl'"), events.end())
        << ::testing::PrintToString(events);

    // Children: the source becomes the client node, nil children are dropped; a deletion of the
    // node itself names the translated child as its parent.
    object->DispatchNodeEvent(
        TNodeEvent(folder, TRENodeVector{folder, TRENode(), a}, kNodeEventChildChanged, 0));
    object->DispatchNodeEvent(TNodeEvent(folder, folder, kNodeEventDeleted, 0));
    // From {folder, null, a} the folder turns into the client and the null entry goes, leaving
    // [client,a]. The deletion had the folder as both parent and child, and the client now stands
    // in both places.
    EXPECT_EQ(observer->Events(), (std::vector<std::string>{"6 client [client,a]", "1 client [client]"}));

    observer->StopObservingNode(client, kNodeNotifyNode | kNodeNotifyChildren);
    late->StopObservingNode(client, kNodeNotifyChildren);
    EXPECT_FALSE(object->IsObservedBy(*observer));
}

// -- Typed properties and view settings

class CustomNodeSettings : public CustomNodes {
protected:
    static constexpr int kSettingsID = 342, kOldOptionsID = 341;
    void SetUp() override {
        CustomNodes::SetUp();
        Forget();
    }
    // Stored records outlive the node that wrote them, so they are cleared on both sides of a
    // test: nothing is inherited from an earlier run and nothing is left for the next.
    void TearDown() override {
        Forget();
        CustomNodes::TearDown();
    }
    static void Forget() {
        for (int id : {kSettingsID, kOldOptionsID, 314})
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(id));
        // The standard view settings live apart from the records removed above, so clearing the
        // records alone would not be enough.
        RV_TStandardViewSettings::finalize();
    }
    // The property events the observer saw.
    std::vector<std::string> Changes(EventRecorder& observer) { return observer.Events(); }
};

TEST_F(CustomNodeSettings, ScalarPropertiesSendAnEventOnlyWhenTheyChange) {
    auto [client, object] = Make();
    auto observer = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(client, kNodeNotifyNode), kNodeNoErr);

    // Here and below, the fallback is the opposite of the expected value, so a failed read cannot
    // pass for the right answer.
    EXPECT_TRUE(client.PropertyAsBool('bRsV').value_or(false)); // true when never set
    // Writing the value that an unset property already reads as counts as no change, so no event
    // is sent.
    EXPECT_EQ(object->SetPropertyAsBool('bRsV', true), kNodeNoErr);
    EXPECT_TRUE(Changes(*observer).empty());
    EXPECT_EQ(object->SetPropertyAsBool('bRsV', false), kNodeNoErr);
    EXPECT_EQ(Changes(*observer), (std::vector<std::string>{"2 client [client] 'bRsV'"}));
    EXPECT_FALSE(client.PropertyAsBool('bRsV').value_or(true));

    // The result here is not an error code: 1 says that the value changed, 0 that it was already
    // stored.
    EXPECT_EQ(object->SetPropertyAsInt32('vSrn', 3), 1);
    EXPECT_EQ(object->SetPropertyAsInt32('vSrn', 3), 0);
    int32_t version = 0;
    EXPECT_EQ(object->GetPropertyAsInt32('vSrn', version), kNodeNoErr);
    EXPECT_EQ(version, 3);
    EXPECT_TRUE(Changes(*observer).empty()); // no event for the version

    EXPECT_EQ(object->SetPropertyAsOSType('vstl', 'clmv'), kNodeNoErr);
    uint32_t style = 0;
    EXPECT_EQ(object->GetPropertyAsOSType('vstl', style), kNodeNoErr);
    EXPECT_EQ(style, uint32_t('clmv'));
    EXPECT_EQ(object->SetPropertyAsString('GRP0', TString("Kind")), kNodeNoErr);
    EXPECT_EQ(object->PropertyAsString('GRP0').value_or(TString()), TString("Kind"));
    // Two events for the two changed properties, in the order of the writes.
    EXPECT_EQ(Changes(*observer),
              (std::vector<std::string>{"2 client [client] 'vstl'", "2 client [client] 'GRP0'"}));

    // Removal sends an event only when something was stored.
    object->RemovePropertyValue('GRP0');
    object->RemovePropertyValue('GRP0');
    EXPECT_EQ(Changes(*observer), (std::vector<std::string>{"2 client [client] 'GRP0'"}));
    // After removal the read does not fail; it falls back to "None".
    EXPECT_EQ(object->PropertyAsString('GRP0').value_or(TString()), TString("None"));

    // Unknown codes and the neutral answers.
    int16_t height = 0;
    // The output is overwritten even though the code is unknown: it starts at 0 and comes back as
    // -1. A known code without a value gives the same -1 but no error.
    EXPECT_EQ(object->GetPropertyAsInt16('xxxx', height), kNodePropertyNotFoundErr);
    EXPECT_EQ(height, -1);
    EXPECT_EQ(object->GetPropertyAsInt16('fwvh', height), kNodeNoErr);
    EXPECT_EQ(height, -1);
    EXPECT_EQ(object->SetPropertyAsInt16('labl', 1), kNodePropertyNotFoundErr);
    EXPECT_EQ(object->SetPropertyAsBool('ICVO', true), kNodeNoErr);
    EXPECT_EQ(object->SetPropertyAsBool('zzzz', true), kNodePropertyNotFoundErr);
    EXPECT_EQ(object->PropertyAsBool('an2d').value_or(true), false);
    EXPECT_EQ(object->PropertyAsString('zzzz').error, kNodePropertyNotFoundErr);
    observer->StopObservingNode(client, kNodeNotifyNode);
}

TEST_F(CustomNodeSettings, IconPositionsTravelBigEndianThroughTheIconViewSettings) {
    auto [client, object] = Make();
    IconSpatialData data;
    EXPECT_EQ(object->GetSpatialData(data), kNodeNoErr); // the standard icon view settings
    EXPECT_FALSE(data.IsSet());

    uint8_t small[12] = {};
    Blob tooSmall{sizeof small, 0, small};
    EXPECT_EQ(client.GetPropertyAsData('Iloc', tooSmall), kNodeBufferTooSmallErr);
    // A buffer that is too small is answered with the size needed, so a caller can retry with 16
    // bytes.
    EXPECT_EQ(tooSmall.length, 16u);

    auto observer = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(client, kNodeNotifyNode), kNodeNoErr);
    // Two 32-bit big-endian numbers, 10 and 20, are followed by eight more bytes. The distinct
    // last pair makes it visible where the trailing part begins: its first byte, 0xAB, is byte 14.
    uint8_t stored[16] = {0, 0, 0, 10, 0, 0, 0, 20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAB, 0xCD};
    Blob in{16, 16, stored};
    EXPECT_EQ(object->SetPropertyAsData('Iloc', in), kNodeNoErr);
    EXPECT_EQ(object->SetPropertyAsData('Iloc', in), kNodeNoErr); // unchanged: no second event
    EXPECT_EQ(Changes(*observer), (std::vector<std::string>{"2 client [client] 'Iloc'"}));
    ASSERT_EQ(object->GetSpatialData(data), kNodeNoErr);
    EXPECT_EQ(data.x, 10);
    EXPECT_EQ(data.y, 20);
    EXPECT_EQ(data.trailing[0], 0xAB);

    uint8_t back[16] = {};
    Blob out{16, 0, back};
    EXPECT_EQ(object->GetPropertyAsData('Iloc', out), kNodeNoErr);
    // All 16 bytes must come back as written, including those that no field checked above shows.
    EXPECT_EQ(std::memcmp(back, stored, 16), 0);

    // Malformed writes.
    Blob empty{16, 0, stored};
    EXPECT_EQ(object->SetPropertyAsData('Iloc', empty), kNodeBufferTooSmallErr);
    Blob shortWrite{16, 8, stored};
    // The buffer could hold 16 bytes, but the length says that 8 are filled. The length decides,
    // and a short or empty write is refused with the same error as a short read.
    EXPECT_EQ(object->SetPropertyAsData('Iloc', shortWrite), kNodeBufferTooSmallErr);
    EXPECT_EQ(object->SetPropertyAsData('xxxx', in), kNodePropertyNotFoundErr);
    observer->StopObservingNode(client, kNodeNotifyNode);
}

TEST_F(CustomNodeSettings, DictionariesAreStoredSavedAndRemovedTogether) {
    auto [client, object] = Make();
    // Assigned before the first read or write, so that the settings belong to a stored record.
    object->fSettingsID = UDefaults::RegistryID(kSettingsID);
    auto observer = MakeShared<EventRecorder>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(client, kNodeNotifyNode), kNodeNoErr);

    QOMutableDictionary* list = QOMutableDictionary::dictionary();
    list->setObject_forKey(QOSTR("value"), QOSTR("key"));
    EXPECT_EQ(object->SetPropertyAsDictionary('lsvp', list), kNodeNoErr);
    EXPECT_EQ(object->SetPropertyAsDictionary('lsvp', list), kNodeNoErr); // an event even when equal
    EXPECT_EQ(object->SetPropertyAsDictionary('lsvC', list), kNodeNoErr);
    EXPECT_EQ(object->SetPropertyAsDictionary('xxxx', list), kNodePropertyNotFoundErr);
    // Three accepted writes give three events, the repeated one included; the refused code sends
    // none.
    EXPECT_EQ(Changes(*observer).size(), 3u);

    // Saved under the class's record and read back by a new node of the class.
    auto [other, otherObject] = Make();
    otherObject->fSettingsID = UDefaults::RegistryID(kSettingsID);
    TRef<KFMutableDictionaryRef> read;
    EXPECT_EQ(otherObject->GetPropertyAsDictionary('lsvC', read), kNodeNoErr);
    // The second node was given nothing but the ID, so the key can have reached it only through
    // the stored record.
    EXPECT_TRUE(read && KFDictionaryGetValue(read.get(), QOSTR("key")));
    EXPECT_NE(read.get(), static_cast<KFMutableDictionaryRef>(list)); // a copy

    // Removing the list settings takes the extended ones along.
    object->RemovePropertyValue('lsvp');
    // Two dictionaries go but one event is sent, so an observer must not expect a separate notice
    // for the extended settings.
    EXPECT_EQ(Changes(*observer).size(), 1u);
    EXPECT_EQ(object->GetPropertyAsDictionary('lsvC', read), kNodePropertyNotFoundErr);
    // Without list settings nothing is removed (the extended ones stay).
    EXPECT_EQ(object->SetPropertyAsDictionary('lsvP', list), kNodeNoErr);
    Changes(*observer);
    object->RemovePropertyValue('lsvp');
    // The list settings act as the gate: they are already gone, so this removal stops without an
    // event and without touching 'lsvP'.
    EXPECT_TRUE(Changes(*observer).empty());
    EXPECT_EQ(object->GetPropertyAsDictionary('lsvP', read), kNodeNoErr);

    // A reset reads the stored record again.
    object->ResetViewSettings();
    // The dictionary is still found after the reset because its write had been saved, not just
    // kept in the node.
    EXPECT_EQ(object->GetPropertyAsDictionary('lsvP', read), kNodeNoErr);
    observer->StopObservingNode(client, kNodeNotifyNode);
}

TEST_F(CustomNodeSettings, OldFormatOptionsAreConvertedOnceAndFeedTheWindowInformation) {
    QOMutableDictionary* iconOptions = QOMutableDictionary::dictionary();
    iconOptions->setObject_forKey(QOBoolean::True(), TCustomNode::keyUseCustomViewOptions());
    // The number object is created from a 64-bit integer, so the variable must have that width.
    int64_t size = 64;
    TAutoRef<KFNumberRef> iconSize(KFNumberCreate(kKFNumberSInt64Type, &size));
    iconOptions->setObject_forKey(iconSize.get(), QOSTR("IconSize"));
    QOMutableDictionary* old = QOMutableDictionary::dictionary();
    old->setObject_forKey(iconOptions, QOSTR("IconViewOptions"));
    int64_t height = 120;
    TAutoRef<KFNumberRef> viewHeight(KFNumberCreate(kKFNumberSInt64Type, &height));
    old->setObject_forKey(viewHeight.get(), TCustomNode::keyViewHeight());
    old->setObject_forKey(QOBoolean::False(), TCustomNode::keyToolbarVisible());
    // The old record is stored before the node exists, so it is there whenever the node first
    // looks for its settings.
    RV_TUserDefaults::setDictionary_forRegID(old, UDefaults::RegistryID(kOldOptionsID));

    auto [client, object] = Make();
    object->fSettingsID = UDefaults::RegistryID(kSettingsID);
    object->fOldOptionsID = UDefaults::RegistryID(kOldOptionsID);
    EXPECT_TRUE(object->UseCustomIconViewOptions());
    // The old record has no list view entry, so nothing from the icon view's flag may leak into
    // this answer.
    EXPECT_FALSE(object->UseCustomListViewOptions()); // the class default
    EXPECT_EQ(object->RovanWindowViewHeight(), 120);

    TRef<KFMutableDictionaryRef> icon;
    // The fixture had removed the record under the new ID, so what is found there below was
    // written on behalf of this node.
    ASSERT_EQ(object->GetIconViewSettings(icon), kNodeNoErr);
    // Converted and stored at once: the saved record now holds it.
    KFDictionaryRef saved = RV_TUserDefaults::dictionaryForRegID(UDefaults::RegistryID(kSettingsID));
    ASSERT_TRUE(saved);
    // The conversion also renames: the old record's "IconViewOptions" is saved under
    // "IconViewSettings".
    EXPECT_TRUE(KFDictionaryGetValue(saved, QOSTR("IconViewSettings")));

    uint8_t info[16] = {};
    Blob blob{16, 0, info};
    ASSERT_EQ(client.GetPropertyAsData('fwi0', blob), kNodeNoErr);
    EXPECT_EQ(blob.length, 16u);
    // The two bytes are joined high byte first. A visible toolbar would give a value other than 0
    // here.
    EXPECT_EQ(info[12] << 8 | info[13], 0); // toolbar hidden
    uint8_t little[8] = {};
    Blob tooSmall{8, 0, little};
    EXPECT_EQ(client.GetPropertyAsData('fwi0', tooSmall), kNodeBufferTooSmallErr);
    EXPECT_EQ(tooSmall.length, 16u);
}

// -- Iterators and the empty custom node

TEST(CustomNodeIterators, TheFixedListSkipsInvisibleNodesWhenAskedForVisibleOnes) {
    // Hidden nodes on both sides of the visible one test the skip at the start of the list as well
    // as at its end.
    const TRENode hidden1 = VirtualNode("h1", 0), shown = VirtualNode("s", kNodeIsVisible),
                  hidden2 = VirtualNode("h2", 0);
    struct Case {
        IterateOver scope;
        TRENodeVector nodes;
        TRENodeVector expected;
    } cases[] = {
        {kIterateOverVisible, {hidden1, shown, hidden2}, {shown}},
        {0, {hidden1, shown, hidden2}, {hidden1, shown, hidden2}},
        {kIterateOverVisible, {hidden1, hidden2}, {}},
        {kIterateOverVisible, {}, {}},
        {2, {hidden1}, {hidden1}},
    };
    for (const Case& c : cases) {
        // The last argument is the iterator's answer to whether it is fully populated; passing
        // false shows that it is handed through and not worked out from the list.
        TChildrenIterator iterator(c.nodes, c.scope, false);
        TRENodeVector seen;
        for (TRENode n = iterator.First(); n; n = iterator.Next())
            seen.push_back(n);
        EXPECT_EQ(seen, c.expected);
        EXPECT_FALSE(iterator.Next()); // stays at the end
        // The estimate is taken before filtering: the first case yields one node but reports 3. It
        // is an upper bound, not a count.
        EXPECT_EQ(iterator.EstimatedSize(), c.nodes.size());
        EXPECT_FALSE(iterator.IsFullyPopulated());
        // First starts again.
        EXPECT_EQ(iterator.First(), c.expected.empty() ? TRENode() : c.expected.front());
    }
}

TEST_F(CustomNodes, TheEmptyCustomNodeIsAChildlessNamedFolder) {
    auto [client, empty] = TCustomNode::MakeInstance<TEmptyCustomNode>();
    EXPECT_EQ(TCustomNode::FindWithType<TEmptyCustomNode>(client), empty);
    // With every bit requested, the comparison covers the whole set of kinds, so one more or one
    // fewer fails.
    EXPECT_EQ(empty->NodeIs(0xFFFFFFFF), NodeKindFlags(0x820100b));
    EXPECT_TRUE(client.IsContainer());
    EXPECT_EQ(empty->TypeInfoName(), TString("TEmptyCustomNode"));
    std::unique_ptr<ICustomNodeIterator> children = empty->NewIterator(nullptr, 0, 0, nullptr);
    EXPECT_FALSE(children->First());
    // An empty listing counts as complete, so a caller waiting for children to load does not wait
    // here.
    EXPECT_TRUE(children->IsFullyPopulated());
    EXPECT_EQ(children->EstimatedSize(), 0u);
    EXPECT_FALSE(empty->FindChild(TString("x")));
    EXPECT_FALSE(client.GetParent());
    EXPECT_EQ(client.Name(), TString());
    empty->SetEmptyName(TString("Placeholder"));
    // Named twice on purpose: the later name must replace the first, and the handle must read it
    // from the object.
    empty->SetEmptyName(TString("Later"));
    EXPECT_EQ(client.Name(), TString("Later"));
    EXPECT_TRUE(empty->IconIsFetched());
    // The two sizes must give the same icon reference.
    EXPECT_EQ(empty->Icon(32, 0, nullptr, false), empty->Icon(16, 0, nullptr, false));
}

} // namespace
