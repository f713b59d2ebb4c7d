// Node observers: counting registrations per option bit against what the library is asked,
// normalising options by kind, clearing, the registry and its walks, the network browsing mode,
// and a failed registration that leaves everything as it was.
#include "Nodes/TNodeObserver.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodetest;

namespace {

using Calls = std::vector<std::string>;

// Counts the stops that reach it.
class CountingObserver : public RecordingObserver {
public:
    // ClearObservedNode comes through this override too, so fStops shows how many stops a clear
    // takes. The base call has to stay, because it does the actual unregistering.
    void StopObservingNode(const TRENode& node, NodeNotificationOptions options) override {
        ++fStops;
        RecordingObserver::StopObservingNode(node, options);
    }
    int fStops = 0;

protected:
    using RecordingObserver::RecordingObserver;
};

class NodeObservers : public NodeEventsTest {
protected:
    // The base set-up runs first. The labels are what the recorded calls print, so expectations
    // can read "folder" and "file" instead of temporary paths.
    void SetUp() override {
        NodeEventsTest::SetUp();
        fDir.tree({"folder/", "folder/file"});
        fFolder = NodeAt(fDir / "folder");
        fFile = NodeAt(fDir / "folder/file");
        fLabels.Set(fFolder, "folder");
        fLabels.Set(fFile, "file");
    }
    void TearDown() override {
        // Runs even when an ASSERT ended the test early, so an injected failure cannot make the
        // registrations of later tests fail.
        ns::SetRegistrationFailureForTesting(kNodeNoErr);
        NodeEventsTest::TearDown();
    }
    // The registry holds weak references, so an entry whose observer is gone locks to null and
    // matches no live observer. Pass a non-null pointer: null would compare equal to such an
    // expired entry.
    static bool Listed(const std::shared_ptr<TNodeObserver>& observer) {
        for (const auto& weak : GObserverRegistry().Observers())
            if (weak.lock() == observer) return true;
        return false;
    }

    rovantest::TempDir fDir;
    TRENode fFolder, fFile;
};

TEST_F(NodeObservers, TheLibraryIsAskedOnlyForBitsNewToANode) {
    auto observer = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    ASSERT_EQ(observer->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    observer->StopObservingNode(fFolder, 0x3);
    // Two starts and one stop leave both bits at a count of one, so 0x3 is still observed. The
    // library heard of the first start alone: the second brought no new bit, and the stop took
    // none to zero.
    EXPECT_EQ(observer->GetObservedNodeOptions(fFolder), 0x3u);
    EXPECT_EQ(LibraryOptions(fFolder, observer->ChangeNotifier()), "1x1 2x1"); // one registration

    // 0x1, then 0x3: registered twice, with 0x1 and with the whole 0x3.
    auto second = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(second->StartObservingNode(fFolder, 0x1), kNodeNoErr);
    EXPECT_EQ(LibraryOptions(fFolder, second->ChangeNotifier()), "1x1");
    ASSERT_EQ(second->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    // Each item reads bit, then "x", then its count in the library. The 0x1 registration gives bit
    // 1 one count and the later 0x3 gives bits 1 and 2 one each, hence 1x2 and 2x1.
    EXPECT_EQ(LibraryOptions(fFolder, second->ChangeNotifier()), "1x2 2x1");
    // Stopping the 0x3 lets go of bit 0x2 in the library, with the whole options.
    second->StopObservingNode(fFolder, 0x3);
    // The observer's own counts were two for bit 0x1 and one for 0x2. The stop lowers them to one
    // and zero, so 0x1 remains.
    EXPECT_EQ(second->GetObservedNodeOptions(fFolder), 0x1u);
    EXPECT_EQ(LibraryOptions(fFolder, second->ChangeNotifier()), "1x1");
    second->StopObservingNode(fFolder, 0x1);
    // With its last entry gone the observer also gives up its notifier and its place in the
    // registry.
    EXPECT_FALSE(second->IsObservingNode(fFolder));
    EXPECT_EQ(second->ChangeNotifier(), nullptr);
    EXPECT_FALSE(Listed(second));
    // Stopping what is not observed changes nothing.
    second->StopObservingNode(fFolder, 0x3);
    EXPECT_FALSE(second->IsObservingNode(fFolder));
}

TEST_F(NodeObservers, OptionsAreNormalisedByTheNodesKind) {
    const TRENode package = VirtualNode("package", kNodeIsPackage);
    // Being a container does not help an alias: it gets the reduced options of a plain file unless
    // it is also a query.
    const TRENode aliasToFolder = VirtualNode("alias", kNodeIsAlias | kNodeIsContainer);
    const TRENode queryAlias = VirtualNode("query", kNodeIsAlias | kNodeIsContainer | kNodeIsQuery);
    struct Case {
        const char* what;
        const TRENode& node;
        // The result of normalising 0xFF. 0x7F keeps the seven bits from 0x1 to 0x40, while 0x41
        // keeps just 0x40 and 0x1. Bit 0x80 is dropped in every case.
        NodeNotificationOptions expected;
    };
    const Case cases[] = {
        {"a plain file", fFile, 0x41},
        {"a folder", fFolder, 0x7F},
        {"a package", package, 0x7F},
        {"an alias to a folder", aliasToFolder, 0x41},
        {"an alias that is a query", queryAlias, 0x7F},
        {"the nil node", TRENode::kNilNode, 0x41},
    };
    for (const Case& c : cases) {
        auto observer = MakeShared<RecordingObserver>(fLabels);
        EXPECT_EQ(observer->NormalizeNotificationOptionsForNode(c.node, 0xFF), c.expected) << c.what;
        // The nil node can be normalised but not registered, so its case ends here.
        if (!c.node) continue;
        ASSERT_EQ(observer->StartObservingNode(c.node, 0x7F), kNodeNoErr) << c.what;
        // StartObservingNode was given the full 0x7F, so finding the reduced value here shows that
        // it normalises before it records the entry.
        EXPECT_EQ(observer->GetObservedNodeOptions(c.node), c.expected) << c.what;
    }
    // Without normalising, the library gets the options as given.
    auto plain = MakeShared<RecordingObserver>(fLabels);
    plain->SetNormalizesNotificationOptions(false);
    ASSERT_EQ(plain->StartObservingNode(fFile, 0x7F), kNodeNoErr);
    // The bits are printed in decimal, from 1 to 64. All seven arrive for a plain file, which
    // would otherwise have been cut to 0x41.
    EXPECT_EQ(LibraryOptions(fFile, plain->ChangeNotifier()), "1x1 2x1 4x1 8x1 16x1 32x1 64x1");
}

TEST_F(NodeObservers, ClearingStopsEachOutstandingRegistration) {
    auto observer = MakeShared<CountingObserver>(fLabels);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(observer->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    ASSERT_EQ(observer->StartObservingNode(fFolder, 0x1), kNodeNoErr);
    ASSERT_EQ(observer->StartObservingNode(fFile, 0x1), kNodeNoErr);
    observer->ClearObservedNode(fFolder);
    // The starts left bit 0x1 at four (three times 0x3, once 0x1) and bit 0x2 at three, so it
    // takes four stops to bring both to zero. The file's registration is not among them.
    EXPECT_EQ(observer->fStops, 4);
    EXPECT_FALSE(observer->IsObservingNode(fFolder));
    EXPECT_TRUE(observer->IsObservingNode(fFile));
    EXPECT_EQ(LibraryOptions(fFolder, observer->ChangeNotifier()), "none");
    observer->ClearAllObservedNodes();
    EXPECT_FALSE(observer->IsObservingNode(fFile));
    EXPECT_FALSE(Listed(observer));
}

// A failed registration: the entry only when this call made it; the notifier and the registry's
// entry only when the map is empty again; the network count this call raised.
TEST_F(NodeObservers, AFailedRegistrationLeavesEverythingAsItWas) {
    const TRENode network = VirtualNode("network", kNodeBrowsesNetwork | kNodeIsContainer);
    // The count is static and shared by the whole process, so the test compares with its value on
    // entry instead of assuming zero.
    const int32_t networkBefore = TNodeObserver::sAllNetworkExpanded;
    auto observer = MakeShared<RecordingObserver>(fLabels);

    ns::SetRegistrationFailureForTesting(kNodeParamErr);
    EXPECT_EQ(observer->StartObservingNode(network, 0x3), kNodeParamErr);
    EXPECT_FALSE(observer->IsObservingNode(network));
    EXPECT_EQ(observer->ChangeNotifier(), nullptr);
    EXPECT_FALSE(Listed(observer));
    EXPECT_EQ(TNodeObserver::sAllNetworkExpanded, networkBefore);
    // Mode 0 belongs to a network count above zero. With none, the mode is 1 as long as the
    // sidebar's shared section is collapsed, which the browsing mode test restores before it ends.
    EXPECT_EQ(TNodeObserver::sLastNetworkBrowserMode, networkBefore ? 0 : 1);

    // An observer that already observes something keeps it, its notifier and its listing.
    ns::SetRegistrationFailureForTesting(kNodeNoErr);
    ASSERT_EQ(observer->StartObservingNode(fFolder, 0x1), kNodeNoErr);
    // Kept for comparing addresses: the failed calls below must leave this same notifier in place,
    // not a new one.
    TNodeChangeNotifier* notifier = observer->ChangeNotifier();
    ns::SetRegistrationFailureForTesting(kNodeParamErr);
    EXPECT_EQ(observer->StartObservingNode(fFolder, 0x3), kNodeParamErr); // bit 0x2 is new
    EXPECT_EQ(observer->GetObservedNodeOptions(fFolder), 0x1u);           // its entry stays
    EXPECT_EQ(observer->StartObservingNode(fFile, 0x1), kNodeParamErr);
    EXPECT_FALSE(observer->IsObservingNode(fFile)); // this call's entry goes
    EXPECT_EQ(observer->ChangeNotifier(), notifier);
    EXPECT_TRUE(Listed(observer));
    // No registration is needed for bits already there.
    EXPECT_EQ(observer->StartObservingNode(fFolder, 0x1), kNodeNoErr);
    ns::SetRegistrationFailureForTesting(kNodeNoErr);
    // Two stops answer the two successful starts with 0x1. Had the failed 0x3 left a count behind,
    // the observer would still be listed after them.
    observer->StopObservingNode(fFolder, 0x1);
    observer->StopObservingNode(fFolder, 0x1);
    EXPECT_FALSE(Listed(observer));
    // The nil node fails in the library itself, and changes nothing either.
    EXPECT_EQ(observer->StartObservingNode(TRENode(), 0x3), kNodeInvalidNodeErr);
    EXPECT_FALSE(Listed(observer));
    EXPECT_EQ(observer->ChangeNotifier(), nullptr);
}

TEST_F(NodeObservers, TheNetworkBrowsingModeFollowsObservedNetworkNodesAndTheSidebar) {
    const TRENode network = VirtualNode("network", kNodeBrowsesNetwork | kNodeIsContainer);
    // No real mode is -1, so the next update counts as a change whatever earlier tests left
    // behind.
    TNodeObserver::sLastNetworkBrowserMode = -1;
    // The pair holds the mode last set and the number of sets so far. That number runs on across
    // tests, so it is compared relative to this start.
    const int setsBefore = ns::NetworkBrowserModeForTesting().second;
    TNodeObserver::UpdateNetworkBrowserMode();
    EXPECT_EQ(ns::NetworkBrowserModeForTesting(),
              std::make_pair(1, setsBefore + 1)); // the first is always sent
    TNodeObserver::UpdateNetworkBrowserMode();
    EXPECT_EQ(ns::NetworkBrowserModeForTesting().second, setsBefore + 1); // later ones only on change

    TNodeObserver::SetSidebarSharedSectionIsExpanded(true);
    EXPECT_EQ(ns::NetworkBrowserModeForTesting().first, 2);
    auto observer = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(network, 0x1), kNodeNoErr);
    EXPECT_EQ(ns::NetworkBrowserModeForTesting().first, 2); // without 0x2 nothing widens
    // Bit 0x1 was there already; it is the new bit 0x2 on a network node that raises the network
    // count and brings mode 0.
    ASSERT_EQ(observer->StartObservingNode(network, 0x3), kNodeNoErr);
    EXPECT_EQ(ns::NetworkBrowserModeForTesting().first, 0); // whatever the sidebar says
    observer->StopObservingNode(network, 0x3);
    // The node is still observed with 0x1, but bit 0x2 is gone, so the sidebar decides again.
    EXPECT_EQ(ns::NetworkBrowserModeForTesting().first, 2);
    TNodeObserver::SetSidebarSharedSectionIsExpanded(false);
    EXPECT_EQ(ns::NetworkBrowserModeForTesting().first, 1);
    observer->StopObservingNode(network, 0x1);
}

TEST_F(NodeObservers, NodesGoingAwayReachEachObserverOnceWithWhatItWatches) {
    // The temporary directory itself, the parent of the folder. No observer watches it, so it must
    // drop out of what they are told.
    const TRENode other = NodeAt(fDir.path());
    fLabels.Set(other, "top");
    auto ofFile = MakeShared<RecordingObserver>(fLabels);
    auto ofChildren = MakeShared<RecordingObserver>(fLabels);
    auto ofFolderAlone = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(ofFile->StartObservingNode(fFile, 0x1), kNodeNoErr);
    ASSERT_EQ(ofChildren->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    ASSERT_EQ(ofFolderAlone->StartObservingNode(fFolder, 0x1), kNodeNoErr);
    // The file is listed twice and must be reported once, and the nil node must be skipped. The
    // first observer hears of the file because it watches it, the second because it watches the
    // parent folder with 0x2. The third watches the same folder without 0x2 and hears nothing.
    TNodeObserver::NotifyNodesGoingAway(TRENodeVector{fFile, TRENode(), fFile, other});
    EXPECT_EQ(ofFile->Calls(), Calls({"NodesGoingAway([file])", "NodeGoingAway(file)"}));
    EXPECT_EQ(ofChildren->Calls(), Calls({"NodesGoingAway([file])", "NodeGoingAway(file)"}));
    EXPECT_EQ(ofFolderAlone->Calls(), Calls());
    // Neither an empty list nor a nil node makes a call, so the count stays at the two from above.
    TNodeObserver::NotifyNodesGoingAway(TRENodeVector{});
    TNodeObserver::NotifyNodeGoingAway(TRENode());
    EXPECT_EQ(ofFile->Calls().size(), 2u);
}

// An observer whose own destruction walks the registry while it is still listed (expired).
class WalkingOnDestruction : public RecordingObserver {
public:
    // This body runs before the base destructors, so fNode is still valid and the observer is
    // still listed. Its shared count is already zero, though, so locking its weak entry gives null
    // and the walk has to pass over it.
    ~WalkingOnDestruction() override { TNodeObserver::NotifyGroupDefinitionChanged(TRENodeVector{fNode}); }
    TRENode fNode;

protected:
    using RecordingObserver::RecordingObserver;
};

TEST_F(NodeObservers, GoneObserversAreSkippedByTheWalks) {
    auto live = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(live->StartObservingNode(fFolder, 0x1), kNodeNoErr);
    {
        auto dying = MakeShared<WalkingOnDestruction>(fLabels);
        dying->fNode = fFolder;
        ASSERT_EQ(dying->StartObservingNode(fFolder, 0x1), kNodeNoErr);
        EXPECT_TRUE(Listed(dying));
    }
    // The one call comes from the walk in the dying observer's destructor, made for the folder
    // that the live observer watches.
    EXPECT_EQ(live->Calls(), Calls({"GroupDefinitionChanged(folder)"}));
    EXPECT_EQ(GObserverRegistry().Observers().size(), 1u);

    // The final teardown clears every live observer and empties the registry.
    auto another = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(another->StartObservingNode(fFile, 0x1), kNodeNoErr);
    // Both observers are still held by this test, so the checks below show that they were cleared,
    // not destroyed.
    TNodeObserver::Finalize();
    EXPECT_TRUE(GObserverRegistry().Observers().empty());
    EXPECT_FALSE(live->IsObservingNode(fFolder));
    EXPECT_FALSE(another->IsObservingNode(fFile));
    EXPECT_EQ(another->ChangeNotifier(), nullptr);
}

TEST_F(NodeObservers, ADestroyedObserverLeavesNoRegistrationBehind) {
    NodeChangeHandlerRef handler = nullptr;
    {
        auto observer = MakeShared<RecordingObserver>(fLabels);
        ASSERT_EQ(observer->StartObservingNode(fFolder, 0x3), kNodeNoErr);
        ASSERT_EQ(observer->StartObservingNode(fFile, 0x1), kNodeNoErr);
        // Fetched while the observer lives, because its notifier cannot be asked afterwards. The
        // library's counts are looked up by node and handler.
        handler = observer->ChangeNotifier()->Handler();
        EXPECT_EQ(LibraryOptions(fFolder, observer->ChangeNotifier()), "1x1 2x1");
    }
    // One count per option bit, seven in all; the value-initialised array is all zeros.
    EXPECT_EQ(ns::RegistrationCountsForTesting(fFolder.GetNodeRef(), handler), (std::array<uint32_t, 7>{}));
    EXPECT_TRUE(GObserverRegistry().Observers().empty());
}

// Observers start and stop observing on several threads while the main thread sends events to
// them and walks the registry.
TEST_F(NodeObservers, RegistrationFromManyThreadsTsan) {
    std::vector<TRENode> nodes;
    for (int i = 0; i < 8; ++i)
        nodes.push_back(NodeAt(fDir.dir("n" + std::to_string(i))));
    // Filled before any thread starts and not resized afterwards, as is the node list, so the
    // threads can index both without a lock.
    std::vector<std::shared_ptr<RecordingObserver>> observers;
    for (int i = 0; i < 4; ++i)
        observers.push_back(MakeShared<RecordingObserver>(fLabels));
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const TRENode& node = nodes[(t + round) % nodes.size()];
                // Eight is a multiple of four, so node k always meets observer k % 4. Thread 0 in
                // round 6 and thread 1 in round 5 both use node 6 with observer 2, the first with
                // 0x1 and the second with 0x3, so overlapping starts and stops hit the same entry
                // with different options.
                auto& observer = observers[(t + round) % observers.size()];
                observer->StartObservingNode(node, round % 2 ? 0x3 : 0x1);
                observer->StopObservingNode(node, round % 2 ? 0x3 : 0x1);
            }
        });
    // Joining happens on a thread of its own, which leaves the main thread free to send events
    // until the last worker has finished.
    std::thread stopper([&] {
        for (auto& t : threads)
            t.join();
        done = true;
    });
    while (!done.load()) {
        TNodeEventHandler::SendNodeEvent(TNodeEvent(nodes[0], nodes[0], kNodeEventChanged, 'icon'));
        TNodeObserver::NotifyGroupDefinitionChanged(TRENodeVector{nodes[1]});
        rovantest::DrainMainRunLoop();
    }
    // A std::thread destroyed while still joinable terminates the process, so this join is needed
    // even though done is already set.
    stopper.join();
    // Every start was paired with a stop of the same options, so however the threads interleaved,
    // all counts must be back at zero.
    for (auto& observer : observers)
        for (const TRENode& node : nodes)
            EXPECT_FALSE(observer->IsObservingNode(node));
    EXPECT_TRUE(GObserverRegistry().Observers().empty());
}

} // namespace
