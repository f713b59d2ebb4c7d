// Virtual nodes over real folders: their children rebuilt in the library's order, the binding of
// an alias and the observers' registrations moving with it, the resolver binding a share point,
// the hits container of a search over one, the cancelled wait of a worker, sizes, and the lock
// order of observers registering with them from several threads.
#include "Nodes/TNodeResolver.h"
#include "Nodes/TVirtualNode.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Platform/NodeServices/NSInternal.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace nodetest;
using rovantest::SpinMainRunLoopUntil;

// Named, so that a unity batch of this folder meets no other file's helpers.
namespace vntest {

// A virtual node whose children are virtual nodes of the same class attached to the library's
// children; it records the calls that move observation of the bound node.
class TTestVirtualNode : public TVirtualNode {
public:
    // Counts the custom nodes made for children. The tests read the count to tell a child that
    // kept its node from one that was given a new one.
    std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const override {
        ++fCreated;
        auto made = MakeInstance<TTestVirtualNode>(child);
        return {made.first, made.second};
    }
    // Answers only the bits that were asked for: with fVirtualVolume local, a request for local
    // and read-only gives local.
    VolumeAttributes VirtualVolumeIs(VolumeAttributes mask) const override { return mask & fVirtualVolume; }
    // Logs before calling the base class, so entries stand in the order the calls were made,
    // whatever the base class then does.
    void StartObservingResolvedNode(NodeNotificationOptions options) override {
        Log("start " + std::to_string(options));
        TVirtualNode::StartObservingResolvedNode(options);
    }
    void StopObservingResolvedNode(NodeNotificationOptions options) override {
        Log("stop " + std::to_string(options));
        TVirtualNode::StopObservingResolvedNode(options);
    }
    // Empties the log as it returns it, so each call gives just the entries since the one before.
    std::vector<std::string> TakeLog() {
        std::lock_guard lock(fLogLock);
        return std::exchange(fLog, {});
    }
    using TVirtualNode::CopyChildren;

    // Mutable because CreateChild is const, and atomic because a listing can be started from a
    // worker thread.
    mutable std::atomic<int> fCreated{0};
    VolumeAttributes fVirtualVolume = 0;

protected:
    explicit TTestVirtualNode(const TRENode& node) : TVirtualNode(node) {}

private:
    void Log(std::string entry) {
        std::lock_guard lock(fLogLock);
        fLog.push_back(std::move(entry));
    }
    std::mutex fLogLock;
    std::vector<std::string> fLog;
};

// A query node that records the events handed to it.
class TRecordingQueryNode : public TEmptyCustomNode {
public:
    // Writes an event as its kind number followed by the names of all its children, for example "3
    // Alpine". A child that arrives together with others in one event is therefore visible in the
    // text.
    void ForwardNodeEvent(const TNodeEvent& event) override {
        std::string entry = std::to_string(event.Kind());
        for (const TRENode& child : event.Children())
            entry += std::string(" ") + child.Name().c_str();
        fEvents.push_back(entry);
    }
    std::vector<std::string> fEvents;
};

class TTestHitsContainer : public TVirtualNodeHitsContainer {
protected:
    TTestHitsContainer(TVirtualNode* node, const TRENode& query, const TString& text)
        : TVirtualNodeHitsContainer(node, query, text) {}
};

// A plain observer.
class TPlainObserver : public TNodeObserver {
protected:
    explicit TPlainObserver(TMakeSharedSteps& steps) : TNodeObserver(steps) {}
};

std::vector<std::string> Names(const TRENodeVector& nodes) {
    std::vector<std::string> names;
    for (const TRENode& node : nodes)
        names.push_back(node.Name().c_str());
    return names;
}

// Walks to the first empty node. An iterator whose First is empty gives an empty list.
std::vector<std::string> Names(ICustomNodeIterator& iterator) {
    std::vector<std::string> names;
    for (TRENode node = iterator.First(); node; node = iterator.Next())
        names.push_back(node.Name().c_str());
    return names;
}

// The names of the folder's children in the library's own order.
std::vector<std::string> LibraryOrder(const TRENode& folder) {
    std::vector<std::string> names;
    // If no iterator can be made, the result is an empty list, which then fails the comparison
    // with the children of a folder that has files.
    NodeIteratorRef it = nullptr;
    if (NodeNewIterator(folder.GetNodeRef(), nullptr, kNodeIteratorVisibleOnly, &it) != kNodeNoErr)
        return names;
    for (NodeRef n = NodeIteratorFirst(it); n; n = NodeIteratorNext(it))
        names.push_back(TRENode(n, true).Name().c_str());
    DisposeNodeIterator(it);
    return names;
}

// A file written by another thread, as another program would.
void WriteFromAnotherThread(const std::filesystem::path& path) {
    // The stream is a temporary, closed at the end of its statement, and join waits for the
    // thread, so the file is complete when this returns.
    std::thread([path] { std::ofstream(path) << "x"; }).join();
}

TRENode LibraryVirtualNode(const char* name, NodeKindFlags flags) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(nullptr, name, flags, 0, &made);
    return TRENode(made, false);
}

class VirtualNodes : public NodeEventsTest {
protected:
    // A virtual node over a new folder holding the files.
    std::pair<TRENode, TTestVirtualNode*> OverFolder(const char* name,
                                                     std::initializer_list<const char*> files) {
        // Returns two views of one thing: the node that clients and observers use, and the test
        // class behind it that the tests question directly.
        const std::filesystem::path dir = fDir.dir(name);
        for (const char* file : files)
            fDir.file(std::string(name) + "/" + file, "x");
        return TCustomNode::MakeInstance<TTestVirtualNode>(NodeAt(dir));
    }
    std::shared_ptr<TPlainObserver> Observer() { return MakeShared<TPlainObserver>(); }

    rovantest::TempDir fDir;
};

// -- Children

TEST_F(VirtualNodes, AnAddedChildInTheListCausesNoRebuildAndANewOneRebuildsInLibraryOrder) {
    auto [client, node] = OverFolder("share", {"b", "d"});
    auto observer = Observer();
    // The options given here have to be given again at the stop below, which is what lets the node
    // drop its children.
    ASSERT_EQ(observer->StartObservingNode(client, 3), kNodeNoErr);
    // Called to fill the list; the iterator itself is thrown away. CopyChildren reads the list as
    // it stands, as the empty result at the end of the test shows.
    node->NewIterator(nullptr, 0, 0, nullptr);
    // Compared with the library's own listing and not with a fixed list, because the order is the
    // library's to choose.
    ASSERT_EQ(Names(node->CopyChildren()), LibraryOrder(client.GetSource()));
    ASSERT_EQ(node->fCreated.load(), 2);

    // The list without d: adding b, which is in it, leaves it so; adding d reads it all again.
    const TRENode b = node->FindChild(TString("b")), d = node->FindChild(TString("d"));
    ASSERT_TRUE(b && d);
    // The folder on disk still holds d; just the list loses it. Whether d comes back then tells a
    // rebuild from no rebuild: adding b leaves the list at b alone, adding d brings both back.
    node->RemoveChild(d);
    EXPECT_EQ(Names(node->CopyChildren()), (std::vector<std::string>{"b"}));
    node->AddChild(b);
    EXPECT_EQ(Names(node->CopyChildren()), (std::vector<std::string>{"b"}));
    node->AddChild(d);
    EXPECT_EQ(Names(node->CopyChildren()), LibraryOrder(client.GetSource()));
    EXPECT_EQ(node->fCreated.load(), 2) << "children that have a custom node keep it";

    // Another program adds c: the list is rebuilt in the library's order, c with a new node.
    WriteFromAnotherThread(fDir.path() / "share" / "c");
    // News of the file arrives later, so events are handled again and again until the third child
    // shows up or the time limit of 30 runs out.
    ASSERT_TRUE(SpinMainRunLoopUntil(
        [&] {
            TNodeEventHandler::HandleNodeEvents();
            return node->CopyChildren().size() == 3;
        },
        30));
    EXPECT_EQ(Names(node->CopyChildren()), LibraryOrder(client.GetSource()));
    // Two nodes from the first listing and one for c, so b and d kept theirs through this rebuild
    // as well.
    EXPECT_EQ(node->fCreated.load(), 3);
    observer->StopObservingNode(client, 3);
    EXPECT_TRUE(node->CopyChildren().empty()) << "the last observer of the children drops them";
}

TEST_F(VirtualNodes, FindChildComparesNamesExactly) {
    auto [client, node] = OverFolder("server", {"Server", "Alpha"});
    node->NewIterator(nullptr, 0, 0, nullptr);
    // The misses are near ones: "server" and "ALPHA" differ in case alone, and "Serv" is the start
    // of a name that is there.
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"Server", true}, {"server", false}, {"Serv", false}, {"Alpha", true}, {"ALPHA", false}};
    for (const auto& c : cases) {
        const TRENode found = node->FindChild(TString(c.name));
        EXPECT_EQ(bool(found), c.found) << c.name;
        if (found) {
            EXPECT_EQ(found.Name(), TString(c.name));
        }
    }
}

// Sizes of a virtual node are unknown, never 0 bytes.
TEST_F(VirtualNodes, SizesAreUnknown) {
    // The folder holds a file of one byte, so 0 would be a wrong answer here and not just a vague
    // one. The answer -1 stands for unknown.
    auto [client, node] = OverFolder("sized", {"a"});
    EXPECT_EQ(client.GetPhysicalSizeAsync(), -1);
    EXPECT_EQ(client.GetLogicalSizeAsync(), -1);
}

// -- Binding

TEST_F(VirtualNodes, DeletingTheBoundNodeUnbindsTheAliasAndMovesItsObserversOffIt) {
    const TRENode alias = LibraryVirtualNode("alias", kNodeIsAlias | kNodeIsContainer);
    auto [client, node] = TCustomNode::MakeInstance<TTestVirtualNode>(alias);
    const TRENode target = NodeAt(fDir.dir("target")), other = NodeAt(fDir.dir("other"));
    EXPECT_FALSE(node->ResolvedVirtualNode());
    EXPECT_TRUE(node->IsPopulated()) << "an unbound alias is complete, and empty";

    auto first = Observer(), second = Observer();
    ASSERT_EQ(first->StartObservingNode(client, 1), kNodeNoErr);
    ASSERT_EQ(second->StartObservingNode(client, 1), kNodeNoErr);
    // Observes the bound node on behalf of the alias's observers. It is held by reference, so the
    // later checks see its current state.
    const TNodeObserver& adaptor = node->ObserverAdaptor();
    node->SetResolvedVirtualNode(target);
    EXPECT_EQ(node->ResolvedVirtualNode(), target);
    // Two observers with option 1 show up on the target as option 1.
    EXPECT_EQ(adaptor.GetObservedSourceNodeOptions(target), NodeNotificationOptions(1));

    // The target itself goes away.
    TNodeEventHandler::SendNodeEvent(TNodeEvent(target, target, kNodeEventDeleted, 0));
    // The event was sent by hand and the folder is still on disk, so the event alone caused the
    // unbinding. It has taken effect by the time the send returns.
    EXPECT_FALSE(node->ResolvedVirtualNode());
    EXPECT_FALSE(adaptor.IsObservingSourceNode(target));
    // The observers stay registered with the alias itself, which is what allows the next binding
    // to take them along.
    EXPECT_TRUE(first->IsObservingNode(client) && second->IsObservingNode(client));

    // Bound again, the observers' registrations follow.
    node->SetResolvedVirtualNode(other);
    EXPECT_EQ(adaptor.GetObservedSourceNodeOptions(other), NodeNotificationOptions(1));
    first->StopObservingNode(client, 1);
    second->StopObservingNode(client, 1);
    // With the last observer gone, the bound node is no longer observed either.
    EXPECT_FALSE(adaptor.IsObservingSourceNode(other));
}

TEST_F(VirtualNodes, EachRebindingMovesEveryRegistrationOfEachBit) {
    const TRENode container = LibraryVirtualNode("network", kNodeIsContainer);
    auto [client, node] = TCustomNode::MakeInstance<TTestVirtualNode>(container);
    auto observer = Observer();
    ASSERT_EQ(observer->StartObservingNode(client, 1), kNodeNoErr);
    // The same observer registers twice with the same bit. Registrations are counted and not
    // merged, so this one has to be moved and stopped separately.
    ASSERT_EQ(observer->StartObservingNode(client, 1), kNodeNoErr);
    ASSERT_EQ(observer->StartObservingNode(client, 4), kNodeNoErr);
    EXPECT_EQ(node->TakeLog(), (std::vector<std::string>{"start 1", "start 1", "start 4"}));

    // The stops run from the highest bit down and the starts from the lowest up, with one entry
    // for each registration: two for bit 1 and one for bit 4. All stops come before the first
    // start, so the old node is left completely before the new one is observed.
    const std::vector<std::string> moved = {"stop 4", "stop 1", "stop 1", "start 1", "start 1", "start 4"};
    node->SetResolvedVirtualNode(NodeAt(fDir.dir("one")));
    EXPECT_EQ(node->TakeLog(), moved);
    node->SetResolvedVirtualNode(NodeAt(fDir.dir("two")));
    EXPECT_EQ(node->TakeLog(), moved);
    // A newly made node for the same folder. It counts as the node already bound, so no
    // registration moves.
    node->SetResolvedVirtualNode(NodeAt(fDir.path() / "two"));
    EXPECT_TRUE(node->TakeLog().empty()) << "the node already bound";
    // Each call takes back one registration, so bit 1 needs two.
    for (int i = 0; i < 2; ++i)
        observer->StopObservingNode(client, 1);
    observer->StopObservingNode(client, 4);
}

TEST_F(VirtualNodes, VolumeAnswersComeFromTheBoundNode) {
    const TRENode alias = LibraryVirtualNode("share", kNodeIsAlias | kNodeIsContainer);
    auto [aliasClient, aliasNode] = TCustomNode::MakeInstance<TTestVirtualNode>(alias);
    auto [plainClient, plainNode] = TCustomNode::MakeInstance<TTestVirtualNode>(
        LibraryVirtualNode("server", kNodeIsContainer | kNodeIsVisible | kNodeIsFullyFormed));
    plainNode->fVirtualVolume = kVolumeIsLocal;
    aliasNode->fVirtualVolume = kVolumeIsLocal; // never asked: an alias answers for its target

    // Unbound: no attributes, so remote and forced to synchronise.
    EXPECT_EQ(aliasClient.VolumeIs(~VolumeAttributes(0)), 0u);
    EXPECT_TRUE(aliasNode->IsRemote());
    EXPECT_TRUE(aliasNode->RequiresForcedSynching());
    // Bound to a local folder: its volume's.
    const TRENode folder = NodeAt(fDir.dir("mounted"));
    aliasNode->SetResolvedVirtualNode(folder);
    // Compared with the folder's own answer, because the temporary folder may lie on any kind of
    // volume.
    EXPECT_EQ(aliasClient.VolumeIs(kVolumeIsLocal), folder.VolumeIs(kVolumeIsLocal));
    EXPECT_EQ(aliasNode->IsRemote(), !folder.VolumeIsAll(kVolumeIsLocal));
    // Not an alias: the subclass answers.
    EXPECT_EQ(plainClient.VolumeIs(kVolumeIsLocal | kVolumeIsReadOnly), VolumeAttributes(kVolumeIsLocal));
    // The subclass reports a local volume, and that alone makes the node not remote; nothing is
    // bound to it.
    EXPECT_FALSE(plainNode->IsRemote());
    // This node was made with both the visible and the fully formed flag, while the alias below
    // has neither.
    EXPECT_FALSE(plainNode->IsDimmed());
    EXPECT_TRUE(aliasNode->IsDimmed()) << "not visible and fully formed";
}

// -- A worker waiting for a population

// Listings with a request read nothing before they go on in the background.
struct BackgroundListings {
    // A guard object, so the limit is set to 4096 again even when an ASSERT leaves the test early.
    BackgroundListings() { ns::SetInlineListingLimitForTesting(0); }
    ~BackgroundListings() { ns::SetInlineListingLimitForTesting(4096); }
};

TEST_F(VirtualNodes, ACancelledWaitForAPopulationGivesNoChildren) {
    auto [client, node] = OverFolder("slow", {"a", "b"});
    const BackgroundListings background;
    std::atomic<bool> cancel{false};
    // 0 means that the thread has not started yet; the wait below tests this first, so it does not
    // ask about a thread with no id.
    std::atomic<int> worker{0};
    // Filled beforehand, so an empty list at the end proves that the worker got its iterator and
    // found nothing in it.
    std::vector<std::string> names = {"not listed"};
    std::thread thread([&, node = node] {
        worker = rovantest::CurrentThreadKernelID();
        std::unique_ptr<ICustomNodeIterator> it = node->NewIterator(nullptr, 0, 0, &cancel);
        names = Names(*it);
    });
    // Cancels once the worker is asleep, so that the flag meets a thread that is already waiting
    // and not one still on its way there.
    ASSERT_TRUE(rovantest::WaitUntil([&] { return worker && rovantest::ThreadIsAsleep(worker); }, 30));
    cancel = true;
    // The worker writes names without a lock, so it may be read only after the join.
    thread.join();
    EXPECT_TRUE(names.empty());
    // A cancelled listing must not count as a finished one, or the node would pass for an empty
    // folder.
    EXPECT_FALSE(node->IsPopulated());
}

// -- The hits container

TEST_F(VirtualNodes, AHitsContainerListsAndForwardsOnlyTheChildrenMatchingTheSearch) {
    auto [client, node] = OverFolder("network", {"Alpha", "Beta"});
    auto [queryClient, query] = TCustomNode::MakeInstance<TRecordingQueryNode>();
    auto [hitsClient, hits] =
        TCustomNode::MakeInstance<TTestHitsContainer>(node, queryClient, TString("Alp"));
    std::unique_ptr<ICustomNodeIterator> it =
        TCustomNode::Find(hitsClient)->NewIterator(nullptr, 0, 0, nullptr);
    // "Alp" begins Alpha and does not occur in Beta, so one of the two children is listed.
    EXPECT_EQ(Names(*it), (std::vector<std::string>{"Alpha"}));
    EXPECT_EQ(hits->FindChild(TString("Beta")).Name(), TString("Beta")) << "the virtual node's own lookup";
    EXPECT_EQ(hits->Name(), node->Name());

    // Gamma does not match and is not forwarded; Alpine, added after it, is.
    WriteFromAnotherThread(fDir.path() / "network" / "Gamma");
    WriteFromAnotherThread(fDir.path() / "network" / "Alpine");
    // Stops at the first forwarded event. Gamma was written first, so if it were forwarded it
    // would be expected ahead of Alpine or in the same event, and the exact comparison below would
    // show it.
    ASSERT_TRUE(SpinMainRunLoopUntil(
        [&] {
            TNodeEventHandler::HandleNodeEvents();
            return !query->fEvents.empty();
        },
        30));
    EXPECT_EQ(query->fEvents, (std::vector<std::string>{"3 Alpine"}));
}

// -- The resolver

class VirtualSharePoints : public ::testing::Test {
protected:
    void SetUp() override { RVRovanViewGutsController::initializeCounted(); }
    void TearDown() override {
        ns::ClearSlowAliasesForTesting();
        RVRovanViewGutsController::finalizeCounted();
        // Finalizing is not complete when the call returns; the main run loop has to turn until
        // the kit reports that it is down, so that the next test starts from a clean state.
        EXPECT_TRUE(SpinMainRunLoopUntil([] { return !RovanKitInitialized(); }, 30));
    }
    rovantest::TempDir fDir;
};

TEST_F(VirtualSharePoints, TheResolverBindsTheSharePointsVirtualNodeBeforeEachCallback) {
    const struct {
        const char* name;
        NodeEventKind kind;
        bool bound;
    } cases[] = {{"mounted", kNodeEventAliasTargetReady, true},
                 {"failed", kNodeEventAliasTargetFailed, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRENode share =
            LibraryVirtualNode("share", kNodeIsSharePoint | kNodeIsAlias | kNodeIsContainer);
        auto [client, node] = TCustomNode::MakeInstance<TTestVirtualNode>(share);
        const TRENode target = NodeAt(fDir.dir(c.name));
        // Bound to something else first, so that a failure shows as an unbinding.
        node->SetResolvedVirtualNode(NodeAt(fDir.dir(std::string(c.name) + "-before")));
        // Holds the alias back, so ResolveNode can only hand out a placeholder and the outcome has
        // to come through the callback.
        ns::SetSlowAliasForTesting(share.GetNodeRef());

        // Records the binding as it stands at the moment of the callback. A node that was bound
        // just after it would give "resolved, unbound", which checks made at the end would miss.
        std::vector<std::string> seen;
        auto callback = [&] {
            TAliasResolutionCallback made;
            // Compares with the resolved node and not just with empty, because the earlier binding
            // to the "-before" folder would also pass as bound.
            made.onResolved = [&](const TRENode&, const TRENode&, const TRENode& resolved) {
                seen.push_back(node->ResolvedVirtualNode() == resolved ? "resolved, bound"
                                                                       : "resolved, unbound");
            };
            made.onFailed = [&](int32_t, const TRENode&, const TRENode&) {
                seen.push_back(node->ResolvedVirtualNode() ? "failed, bound" : "failed, unbound");
            };
            return made;
        };
        TRENode placeholder;
        TNodeResolver::Instance()->ResolveNode(client, false, true, false, 0.02, callback(), placeholder);
        ASSERT_TRUE(placeholder.IsPlaceholderAliasTarget());
        // Ends the resolution by hand. Success passes status 0 and the target, failure passes -36
        // and no target.
        ns::FinishSlowAliasForTesting(share.GetNodeRef(), c.kind, c.bound ? 0 : -36,
                                      c.bound ? target.GetNodeRef() : nullptr);
        ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !seen.empty(); }, 30));
        EXPECT_EQ(seen.front(), c.bound ? "resolved, bound" : "failed, unbound");
        // After a failure the node has to be empty, so the binding made before the resolution is
        // gone as well.
        EXPECT_EQ(node->ResolvedVirtualNode(), c.bound ? target : TRENode());
    }
}

} // namespace vntest
