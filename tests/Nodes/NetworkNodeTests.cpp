// The network's nodes over the scripted network: how each container classifies its children, the
// share volume rule, the view settings seeded from the shared network's, disconnecting a server
// and drops on a share point that is not bound yet.
#include "Nodes/TNetworkNodes.h"
#include "Nodes/TNodeResolver.h"
#include "Nodes/TRENodeFactory.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/KFCollections.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TDropOperation.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace nodetest;

// Named, so that a unity batch of this folder meets no other file's helpers.
namespace netnodetest {

// Runs the custom nodes for shared networks, servers and share points against a scripted network
// instead of a real one. Tests build library nodes from kind flags or from scripted servers and
// shares, attach a custom node to them, and check its type, volume bits, view settings or drop
// answer. The script records the requests made of it; taking them also empties the record, so
// tests take once before the step they measure. Queued network work is drained before the script
// is switched off. The last fixture sets up the whole library, because the resolver mounts in the
// background and answers through the main run loop.
TRENode LibraryNode(const char* name, NodeKindFlags flags) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(nullptr, name, flags, 0, &made);
    return TRENode(made, false);
}

// The children the custom node lists.
TRENodeVector Children(const TCustomNode& node) {
    // The listing ends at the first empty node, and a custom node that gives no iterator counts as
    // having no children.
    TRENodeVector out;
    std::unique_ptr<ICustomNodeIterator> it = node.NewIterator(nullptr, 0, 0, nullptr);
    for (TRENode child = it ? it->First() : TRENode(); child; child = it->Next())
        out.push_back(child);
    return out;
}

enum class Made { kServer, kSharePoint, kProxy };

// The specific types are tried before the proxy, so a server or share point is reported as such
// even if it is also a proxy. A node of none of the three types fails the expectation but still
// returns kProxy, so the caller's comparison goes on.
Made KindOf(const std::pair<TRENode, TCustomNode*>& made) {
    if (dynamic_cast<TSharedServerNode*>(made.second)) return Made::kServer;
    if (dynamic_cast<TSharePointNode*>(made.second)) return Made::kSharePoint;
    EXPECT_TRUE(dynamic_cast<TProxyNode*>(made.second));
    return Made::kProxy;
}

class NetworkNodes : public NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        // The script goes on after the base set-up and comes off before the base teardown, so the
        // factory's nodes exist for as long as it is in use.
        ns::UseScriptedNetworkForTesting(true);
    }
    void TearDown() override {
        ns::DrainNetworkForTesting();
        ns::UseScriptedNetworkForTesting(false);
        NodeFactoryTest::TearDown();
    }
};

TEST_F(NetworkNodes, EachContainerClassifiesItsChildren) {
    TRENode network = TRENodeFactory::SharedNetwork();
    TRENode sidebar = TRENodeFactory::SidebarSharedNetwork();
    ASSERT_TRUE(network && sidebar);
    EXPECT_FALSE(TRENodeFactory::NetworkOpticalDisc()) << "no such service here";
    auto* networkNode = TCustomNode::FindWithType<TSharedNetworkNode>(network);
    auto* sidebarNode = TCustomNode::FindWithType<TSharedNetworkSidebarNode>(sidebar);
    ASSERT_TRUE(networkNode && sidebarNode);
    EXPECT_EQ(TRENodeFactory::SharedNetwork(), network) << "one container for the process";

    // The two containers disagree just in the rows with kNodeIsSharedNetwork, the third and the
    // fifth. In the third, the network's list goes by the neighbourhood bit and makes a server,
    // while the sidebar's makes a share point.
    const struct {
        NodeKindFlags flags;
        Made inNetwork, inSidebar;
    } cases[] = {
        {kNodeIsSharedServer, Made::kServer, Made::kServer},
        {kNodeIsSharedNeighborhood, Made::kServer, Made::kServer},
        // A neighbourhood that is a shared network: a share point in the sidebar's list.
        {kNodeIsSharedNeighborhood | kNodeIsSharedNetwork, Made::kServer, Made::kSharePoint},
        {kNodeIsSharePoint | kNodeIsAlias, Made::kSharePoint, Made::kSharePoint},
        // An alias to a shared network: a plain proxy in the sidebar's list.
        {kNodeIsAlias | kNodeIsSharedNetwork, Made::kSharePoint, Made::kProxy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // One library node for each container: a library node carries one custom node.
        const TRENode inNetwork = LibraryNode("child", c.flags | kNodeIsVisible | kNodeIsFullyFormed);
        const TRENode inSidebar = LibraryNode("child", c.flags | kNodeIsVisible | kNodeIsFullyFormed);
        EXPECT_EQ(KindOf(networkNode->CreateChild(inNetwork)), c.inNetwork);
        EXPECT_EQ(KindOf(sidebarNode->CreateChild(inSidebar)), c.inSidebar);
    }

    // Through the listing: the network's children are the scripted servers, each a shared server
    // whose children are share points.
    ns::ScriptedServer s;
    s.name = "files";
    s.shares = {{"public", "", 0}};
    ns::AddServer(s);
    const TRENodeVector servers = Children(*networkNode);
    // One child, although ten nodes were classified above: CreateChild wraps a node but does not
    // add it to the container's listing.
    ASSERT_EQ(servers.size(), 1u);
    auto* server = TCustomNode::FindWithType<TSharedServerNode>(servers[0]);
    ASSERT_TRUE(server);
    const TRENodeVector shares = Children(*server);
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_TRUE(TCustomNode::FindWithType<TSharePointNode>(shares[0]));
}

TEST_F(NetworkNodes, TheShareVolumeRuleReadsKindFlagsOnlyForTheBitsTheyDecide) {
    const TRENode share = LibraryNode("share", kNodeIsSharePoint | kNodeIsAlias | kNodeIsMountedSharePoint);
    const TRENode server = LibraryNode("server", kNodeIsSharedServer | kNodeIsRemoteDiscNode);
    const auto [shareClient, sharePoint] = TCustomNode::MakeInstance<TSharePointNode>(share);
    const auto [serverClient, serverNode] = TCustomNode::MakeInstance<TSharedServerNode>(server);
    // The bits of 0x46 depend on the node's kind; the rest have a fixed answer. In the first row
    // the mask leaves out 0x46, and 0x1b83b0 has none of those bits, so it comes back whole
    // without a look at the kinds. For the mask 0x46 the mounted share answers 0x6 and the remote
    // disc server 0x40, each after reading its kinds. Bit 0x1 is in neither group and gives 0.
    const struct {
        TVirtualNode* node;
        VolumeAttributes mask, answer;
        bool readsKinds;
    } cases[] = {
        {sharePoint, 0xffffffff & ~VolumeAttributes(0x46), 0x1b83b0 & ~VolumeAttributes(0x46), false},
        {sharePoint, 0x30, 0x30, false},
        {sharePoint, 0x46, 0x6, true},
        {serverNode, 0x46, 0x40, true},
        {serverNode, 0x1, 0x0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // The counter keeps running across cases, so the difference is what counts. A mask with
        // three kind bits must still cost a single read.
        const int before = TNetworkNodes::ShareVolumeKindReadsForTesting();
        EXPECT_EQ(c.node->VirtualVolumeIs(c.mask), c.answer);
        EXPECT_EQ(TNetworkNodes::ShareVolumeKindReadsForTesting() - before, c.readsKinds ? 1 : 0);
    }
}

TEST_F(NetworkNodes, AServerOrShareStartsFromTheNetworksStoredViewSettingsWithTheIconPositionReset) {
    // None stored: empty.
    RV_TUserDefaults::setDictionary_forRegID(nullptr, TCustomNode::RegistryID(337));
    const auto [bareClient, bare] =
        TCustomNode::MakeInstance<TSharePointNode>(LibraryNode("a", kNodeIsSharePoint));
    KFMutableDictionaryRef empty = bare->ViewSettingsDictionary();
    EXPECT_TRUE(!empty || KFDictionaryGetCount(empty) == 0);

    // The network's stored settings, with an icon position (made by a node of the same kind).
    const auto [donorClient, donor] =
        TCustomNode::MakeInstance<TSharePointNode>(LibraryNode("d", kNodeIsSharePoint));
    IconSpatialData placed;
    placed.x = 10;
    placed.y = 20;
    bool changed = false;
    donor->SetSpatialData(placed, changed);
    // The returned dictionary is the donor's live one: the style set here goes along when the same
    // dictionary is stored on the next line, together with the icon position.
    KFDictionarySetValue(donor->ViewSettingsDictionary(), QOSTR("ViewStyle"), QOSTR("list"));
    RV_TUserDefaults::setDictionary_forRegID(donor->ViewSettingsDictionary(), TCustomNode::RegistryID(337));

    const auto [shareClient, share] =
        TCustomNode::MakeInstance<TSharePointNode>(LibraryNode("b", kNodeIsSharePoint));
    KFMutableDictionaryRef seeded = share->ViewSettingsDictionary();
    ASSERT_TRUE(seeded);
    EXPECT_TRUE(KFEqual(KFDictionaryGetValue(seeded, QOSTR("ViewStyle")), QOSTR("list")));
    IconSpatialData after;
    share->GetSpatialData(after);
    EXPECT_FALSE(after.IsSet()) << "the icon position is reset";
    IconSpatialData stored;
    // The donor must still have its position after the new share's was reset. Resetting in a
    // dictionary shared between the two would lose the 10.
    donor->GetSpatialData(stored);
    EXPECT_EQ(stored.x, 10) << "the stored settings keep theirs";
    // The share was seeded from id 337 but does not take that id as its own.
    EXPECT_EQ(share->ViewSettingsRegID(), TCustomNode::RegistryID(-1));
    RV_TUserDefaults::setDictionary_forRegID(nullptr, TCustomNode::RegistryID(337));
}

TEST_F(NetworkNodes, DisconnectRefusesWhatIsNoServerAndADropWaitsForTheBinding) {
    ns::ScriptedServer s;
    s.name = "files";
    s.state = kNodeConnectionUser;
    s.shares = {{"public", "", 0}};
    const TRENode server(CopyNodeRef(ns::AddServer(s)), false);
    const TRENode share(CopyNodeRef(ns::AddShare("files", {"public", "", 0})), false);
    // Empties the record, so that the checks below see just what Disconnect asks for.
    ns::TakeNetworkRequestsForTesting();
    // A server answers its state from the library.
    const auto [serverClient, serverNode] = TCustomNode::MakeInstance<TSharedServerNode>(server);
    int32_t state = -1;
    EXPECT_EQ(serverNode->GetPropertyAsInt32(kNodePropertyConnectionState, state), kNodeNoErr);
    EXPECT_EQ(state, kNodeConnectionUser);

    // A share on that server and a local disk are both turned away with an error before a request
    // is made, which the empty record below confirms.
    EXPECT_EQ(TSharedServerNode::Disconnect(share), kNodeParamErr);
    EXPECT_EQ(TSharedServerNode::Disconnect(TRENodeFactory::StartupDisk()), kNodeParamErr);
    EXPECT_TRUE(ns::TakeNetworkRequestsForTesting().empty()) << "nothing reached the network";
    EXPECT_EQ(TSharedServerNode::Disconnect(server), kNodeNoErr);
    EXPECT_EQ(ns::TakeNetworkRequestsForTesting(), std::vector<std::string>{"disconnect smb://files/"});
    // The request is on record as soon as Disconnect returns, but the state is read only after the
    // drain has let the scripted work finish.
    ns::DrainNetworkForTesting();
    EXPECT_EQ(serverNode->GetPropertyAsInt32(kNodePropertyConnectionState, state), kNodeNoErr);
    EXPECT_EQ(state, kNodeConnectionNone);

    const auto [sharePointClient, sharePoint] = TCustomNode::MakeInstance<TSharePointNode>(share);
    TDropOperation drop;
    EXPECT_EQ(sharePoint->DropAction(drop, 0), 2) << "unbound";
    // Binds the share by hand, with no mount, to show that the binding alone changes the answer
    // from 2 to 0 for the same drop.
    sharePoint->SetResolvedVirtualNode(TRENodeFactory::StartupDisk());
    EXPECT_EQ(sharePoint->DropAction(drop, 0), 0);
    // Takes the binding off again, so the share does not go into teardown still pointing at the
    // startup disk.
    sharePoint->SetResolvedVirtualNode(TRENode());
}

// The resolver with the library set up, over the scripted network.
class NetworkSharePoints : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        ns::UseScriptedNetworkForTesting(true);
    }
    void TearDown() override {
        ns::DrainNetworkForTesting();
        ns::UseScriptedNetworkForTesting(false);
        RVRovanViewGutsController::finalizeCounted();
        // The library finishes shutting down on the main run loop after finalizeCounted has
        // returned. Without this wait the next test could begin while it is still being torn down.
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([] { return !RovanKitInitialized(); }, 30));
    }
};

TEST_F(NetworkSharePoints, AShareMountedInTheBackgroundIsBoundToItsRootAndListsItsItemsBehindProxies) {
    rovantest::TempDir dir;
    dir.tree({"mount/", "mount/a.txt", "mount/b/"});
    ns::ScriptedServer s;
    s.name = "files";
    s.shares = {{"public", (dir / "mount").string(), 0}};
    ns::AddServer(s);
    const TRENode share(CopyNodeRef(ns::AddShare("files", {"public", "", 0})), false);
    const auto [client, sharePoint] = TCustomNode::MakeInstance<TSharePointNode>(share);
    EXPECT_FALSE(sharePoint->ResolvedVirtualNode());
    TDropOperation drop;
    EXPECT_EQ(sharePoint->DropAction(drop, 0), 2);

    // The resolver starts the mount in the background and binds the share before its callback.
    const TRENode root = NodeAt(dir / "mount");
    std::vector<std::string> seen;
    TAliasResolutionCallback callback;
    callback.onResolved = [&](const TRENode&, const TRENode&, const TRENode& resolved) {
        // The binding is read inside the callback because its timing matters: a check after the
        // wait would also pass if the share were bound only after the callback.
        seen.push_back(sharePoint->ResolvedVirtualNode() == resolved && resolved == root ? "bound to the root"
                                                                                         : "other");
    };
    // A failure is recorded too, so it ends the wait at once and shows up as "failed" in the
    // comparison instead of as a timeout.
    callback.onFailed = [&](int32_t, const TRENode&, const TRENode&) { seen.push_back("failed"); };
    TRENode placeholder;
    TNodeResolver::Instance()->ResolveNode(client, false, true, false, 0.02, std::move(callback),
                                           placeholder);
    EXPECT_TRUE(placeholder.IsPlaceholderAliasTarget());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !seen.empty(); }, 30));
    EXPECT_EQ(seen, std::vector<std::string>{"bound to the root"});
    // The same drop as before is now accepted with 0, this time because the resolver did the
    // binding.
    EXPECT_EQ(sharePoint->DropAction(drop, 0), 0);

    std::vector<std::string> names;
    for (const TRENode& child : Children(*sharePoint)) {
        names.push_back(child.Name().c_str());
        // The names are those of the folder's items, but each listed node carries the share
        // point's own child type, so callers get a proxy and not the folder's node itself.
        EXPECT_TRUE(TCustomNode::FindWithType<TSharePointNode::TSharePointChildNode>(child));
    }
    std::sort(names.begin(), names.end()); // the library's order is the folder's
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b"}));

    // Ejecting unmounts it on the network.
    ns::TakeNetworkRequestsForTesting();
    // The record was emptied just before, so the mount's own requests cannot mix with the single
    // unmount expected here.
    EXPECT_EQ(sharePoint->EjectSync(), kNodeNoErr);
    EXPECT_EQ(ns::TakeNetworkRequestsForTesting(), std::vector<std::string>{"unmount smb://files/public/"});
}

} // namespace netnodetest
