// The observer adaptor (functions its owner installs, bound to the owner's lifetime) and the
// bridges that forward to controllers only what they implement, while they exist and are not torn
// down.
#include "Nodes/TEnableObserverAdaptor.h"
#include "Nodes/TNodeObserverTavinBridge.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace nodetest;

namespace {

using Calls = std::vector<std::string>;

// -- The adaptor

struct Owner {
    std::vector<std::string> calls;
};
using Adaptor = TEnableObserverAdaptor<TNodeObserver, Owner>;

// Supplies a real folder with three files to the adaptor tests and, through inheritance, to the
// bridge tests. The base SetUp has to run before any node is looked up or observed.
class ObserverAdaptor : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        fDir.tree({"folder/", "folder/a", "folder/b", "folder/c"});
        fFolder = NodeAt(fDir / "folder");
        fA = NodeAt(fDir / "folder/a");
        fB = NodeAt(fDir / "folder/b");
        fC = NodeAt(fDir / "folder/c");
    }
    rovantest::TempDir fDir;
    TRENode fFolder, fA, fB, fC;
};

// Neither a function nor an owner is set here. Each kind of event must then pass through without
// an attempt to call an empty function.
TEST_F(ObserverAdaptor, WithoutFunctionsEveryEventIsIgnored) {
    auto adaptor = MakeShared<Adaptor>();
    ASSERT_EQ(adaptor->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    ASSERT_EQ(fA.SetPropertyAsInt16('labl', 1), kNodeNoErr); // delivered through the queue
    adaptor->DispatchNodeEvent(TNodeEvent(fFolder, fA, kNodeEventVolumeEjected, 0));
    adaptor->NodesGoingAway(TRENodeVector{fA, fB});
    adaptor->AliasesTargetChanged(TRENodeVector{fA});
    // Delivers the first label change while no function is installed. Left in the queue, it would
    // reach the dispatch function set below and could spoil the count of 1.
    Drain();
    // An installed dispatch function replaces the routing.
    int dispatched = 0;
    // No owner has been bound, yet this function is expected to run: an adaptor that was never
    // given an owner is not treated as one whose owner has gone.
    adaptor->fDispatchFunction = [&](const TNodeEvent&) { ++dispatched; };
    ASSERT_EQ(fA.SetPropertyAsInt16('labl', 2), kNodeNoErr);
    Drain();
    EXPECT_EQ(dispatched, 1);
}

TEST_F(ObserverAdaptor, FunctionsReachTheOwnerWhileItLives) {
    auto owner = std::make_shared<Owner>();
    auto adaptor = MakeShared<Adaptor>();
    // The functions capture a plain pointer. A captured shared_ptr would keep the owner alive
    // through its own adaptor, and the reset further down would then destroy nothing.
    Owner* raw = owner.get();
    adaptor->fNodeAdded = [raw](const TRENode&, const TRENode&) { raw->calls.push_back("added"); };
    adaptor->fNodesGoingAway = [raw](const TRENodeVector& nodes) {
        raw->calls.push_back("going away " + std::to_string(nodes.size()));
    };
    // Installed next to the function for whole lists to show which one wins: three nodes going
    // away give the single entry "going away 3", and this one is not called.
    adaptor->fNodeGoingAway = [raw](const TRENode&) { raw->calls.push_back("one going away"); };
    adaptor->BindOwner(owner);
    ASSERT_EQ(adaptor->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    adaptor->DispatchNodeEvent(TNodeEvent(fFolder, fA, kNodeEventChildAdded, 0));
    TNodeObserver::NotifyNodesGoingAway(TRENodeVector{fA, fB, fC});
    EXPECT_EQ(owner->calls, Calls({"added", "going away 3"}));

    // Once the owner is gone, nothing is called (the functions would reach freed memory).
    owner.reset();
    adaptor->DispatchNodeEvent(TNodeEvent(fFolder, fB, kNodeEventChildAdded, 0));
    TNodeObserver::NotifyNodesGoingAway(TRENodeVector{fA});
}

// The adaptor must hold the owner for the length of a call, but no longer. A handler may drop the
// last outside reference and still use the owner's members until it returns.
TEST_F(ObserverAdaptor, TheOwnerOutlivesACallThatLetsItGo) {
    struct Destroyed {
        bool& flag;
        ~Destroyed() { flag = true; }
    };
    using OwnedAdaptor = TEnableObserverAdaptor<TNodeObserver, Destroyed>;
    // destroyedDuringCall starts as true, so the test also fails if the handler never runs.
    bool destroyed = false, destroyedDuringCall = true;
    // The object is built in place. A temporary copied into the pointer would set the flag through
    // its own destructor before the test had begun.
    std::shared_ptr<Destroyed> owner(new Destroyed{destroyed});
    auto adaptor = MakeShared<OwnedAdaptor>();
    adaptor->BindOwner(owner);
    adaptor->fNodeMoved = [&](const TRENode&) {
        owner.reset(); // its last user lets go inside its own handler
        // Read after the reset, while the call is still running: the flag is still false if the
        // adaptor holds the owner. It turns true once the call has returned and that hold is
        // released.
        destroyedDuringCall = destroyed;
    };
    adaptor->NodeMoved(fA);
    EXPECT_FALSE(destroyedDuringCall);
    EXPECT_TRUE(destroyed);
}

// -- The bridges

// A new platform object, held.
template <class T> TQORef<T> Made() {
    // The reference that creation gives is adopted, not added to, so the object dies with its last
    // TQORef. The test of a controller that goes away depends on this.
    return AdoptQORef(new T);
}

// A controller of single events: implements the operations named at creation.
class PlainController final : public QOObject, public Tavin::TNodeObserverProtocol, public TMarkTornDown {
    QO_CLASS(PlainController, QOObject)
public:
    void nodeObserver_nodeAdded_toObservedNode(TNodeObserver*, const TRENode* child,
                                               const TRENode*) override {
        calls.push_back("added " + (*labels)(*child));
    }
    void nodeObserver_nodeGoingAway(TNodeObserver*, const TRENode* node) override {
        calls.push_back("going away " + (*labels)(*node));
    }
    void nodeObserver_aliasTargetChanged(TNodeObserver*, const TRENode* node) override {
        calls.push_back("alias " + (*labels)(*node));
    }
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool value) override { tornDown = value; }

    // Borrowed from the fixture and read by the handlers without a null check, so it has to be set
    // before the first event. The labels belong to a base fixture and therefore outlive the
    // controllers held by the derived one.
    const Labels* labels = nullptr;
    std::vector<std::string> calls;
    bool tornDown = false;
};

// The registration, not the C++ override, is what tells a bridge which operations a controller
// implements. A new handler needs its own QO_METHOD entry here, or it is not called.
QO_DEFINE_CLASS(PlainController, QOObject)
QO_METHOD(nodeObserver_nodeAdded_toObservedNode, "nodeObserver:nodeAdded:toObservedNode:")
QO_METHOD(nodeObserver_nodeGoingAway, "nodeObserver:nodeGoingAway:")
QO_METHOD(nodeObserver_aliasTargetChanged, "nodeObserver:aliasTargetChanged:")
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_ADOPTS(Tavin::TNodeObserverProtocol)
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

// A controller of batches that implements only the additions and the aliases.
class AddingController final : public QOObject,
                               public Tavin::TCoalescingNodeObserverProtocol,
                               public TMarkTornDown {
    QO_CLASS(AddingController, QOObject)
public:
    void coalescingNodeObserver_nodesAdded_toObservedNode(TCoalescingNodeObserver*,
                                                          const TRENodeVector* added,
                                                          const TRENode* parent) override {
        calls.push_back("added " + (*labels)(*added) + " to " + (*labels)(*parent));
    }
    void coalescingNodeObserver_aliasesTargetChanged(TCoalescingNodeObserver*,
                                                     const TRENodeVector* aliases) override {
        calls.push_back("aliases " + (*labels)(*aliases));
    }
    // Implemented but not registered: never asked for.
    void coalescingNodeObserver_nodesDeleted_fromObservedNode(TCoalescingNodeObserver*, const TRENodeVector*,
                                                              const TRENode*) override {
        calls.push_back("deleted");
    }
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool value) override { tornDown = value; }

    const Labels* labels = nullptr;
    std::vector<std::string> calls;
    bool tornDown = false;
};

// The deletion handler is overridden above but has no entry here, so the bridge must treat this
// class as not implementing it.
QO_DEFINE_CLASS(AddingController, QOObject)
QO_METHOD(coalescingNodeObserver_nodesAdded_toObservedNode,
          "coalescingNodeObserver:nodesAdded:toObservedNode:")
QO_METHOD(coalescingNodeObserver_aliasesTargetChanged, "coalescingNodeObserver:aliasesTargetChanged:")
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_ADOPTS(Tavin::TCoalescingNodeObserverProtocol)
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

class ObserverBridges : public ObserverAdaptor {
protected:
    void SetUp() override {
        // The base goes first because the labels are attached to the nodes that it looks up.
        ObserverAdaptor::SetUp();
        fLabels.Set(fFolder, "folder");
        fLabels.Set(fA, "a");
        fLabels.Set(fB, "b");
        fLabels.Set(fC, "c");
        fPlain = Made<PlainController>();
        fPlain->labels = &fLabels;
        fAdding = Made<AddingController>();
        fAdding->labels = &fLabels;
    }
    TQORef<PlainController> fPlain;
    TQORef<AddingController> fAdding;
};

TEST_F(ObserverBridges, ControllersReceiveOnlyWhatTheyImplement) {
    auto plain =
        MakeShared<TNodeObserverTavinBridge>(static_cast<Tavin::TNodeObserverProtocol*>(fPlain.get()));
    auto coalescing = MakeShared<TCoalescingNodeObserverTavinBridge>(
        static_cast<Tavin::TCoalescingNodeObserverProtocol*>(fAdding.get()));
    // Each registered observer method gives one bit: three for the plain controller, 0x411 in all,
    // and two for the batch controller, 0x11. The methods for being torn down and the unregistered
    // deletion add none.
    EXPECT_EQ(plain->RespondsToFlags(), 0x1u | 0x10u | 0x400u);
    EXPECT_EQ(coalescing->RespondsToFlags(), 0x1u | 0x10u);
    ASSERT_EQ(plain->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    ASSERT_EQ(coalescing->StartObservingNode(fFolder, 0x3), kNodeNoErr);

    // Both bridges get the same four events directly, without the queue. The plain controller has
    // no method for the deletion of b, so that event leaves no trace, and the ejected volume
    // reaches it as c going away.
    for (TNodeObserver* o :
         {static_cast<TNodeObserver*>(plain.get()), static_cast<TNodeObserver*>(coalescing.get())}) {
        o->DispatchNodeEvent(TNodeEvent(fFolder, fA, kNodeEventChildAdded, 0));
        o->DispatchNodeEvent(TNodeEvent(fFolder, fB, kNodeEventChildDeleted, 0));
        o->DispatchNodeEvent(TNodeEvent(fFolder, fC, kNodeEventChanged, 'altg'));
        o->DispatchNodeEvent(TNodeEvent(fFolder, fC, kNodeEventVolumeEjected, 0));
    }
    // The alias change reaches the coalescing bridge's controller at once, as a list of one.
    EXPECT_EQ(fAdding->calls, Calls({"aliases [c]"}));
    // Additions are collected until this flush, which is why "added" comes after "aliases" for the
    // batch controller although it was sent first.
    coalescing->FlushEvents();
    EXPECT_EQ(fPlain->calls, Calls({"added a", "alias c", "going away c"}));
    EXPECT_EQ(fAdding->calls, Calls({"aliases [c]", "added [a] to folder"}));

    // Deletions are still counted and cleared by the observer itself.
    coalescing->DispatchNodeEvent(TNodeEvent(fFolder, fFolder, kNodeEventDeleted, 0));
    coalescing->FlushEvents();
    EXPECT_FALSE(coalescing->IsObservingNode(fFolder));
    EXPECT_EQ(fAdding->calls.size(), 2u);
}

TEST_F(ObserverBridges, AGoneOrTornDownControllerReceivesNothing) {
    auto plain =
        MakeShared<TNodeObserverTavinBridge>(static_cast<Tavin::TNodeObserverProtocol*>(fPlain.get()));
    auto coalescing = MakeShared<TCoalescingNodeObserverTavinBridge>(
        static_cast<Tavin::TCoalescingNodeObserverProtocol*>(fAdding.get()));
    // The bridges already exist when the controllers are marked, so the state has to be checked at
    // delivery and not just when a bridge is made.
    MarkTornDown(fPlain.get());
    MarkTornDown(fAdding.get());
    plain->NodeAdded(fFolder, fA);
    coalescing->NodesAdded(fFolder, TRENodeVector{fA});
    EXPECT_TRUE(fPlain->calls.empty());
    EXPECT_TRUE(fAdding->calls.empty());

    auto orphan = MakeShared<TNodeObserverTavinBridge>(nullptr);
    {
        auto controller = Made<PlainController>();
        controller->labels = &fLabels;
        // Setting a controller works out the flags again: a bridge created with none now reports
        // some, and going back to null below returns them to 0.
        orphan->SetController(controller.get());
        EXPECT_NE(orphan->RespondsToFlags(), 0u);
    }
    // The block above held the only owning reference. The bridge must not have kept the controller
    // alive, and has to notice that it is gone before forwarding.
    orphan->NodeAdded(fFolder, fA); // its controller is gone
    orphan->SetController(nullptr);
    EXPECT_EQ(orphan->RespondsToFlags(), 0u);
}

} // namespace
