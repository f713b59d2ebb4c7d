// Proxy nodes and their registry, the package node that shows a package as a folder, and the
// tags container: their answers over real folders, the registry's order and its lookups racing
// the last release of a client node, and the routing of typed properties.
#include "Nodes/ISidebarNodeServices.h"
#include "Nodes/NewTargetPathForNode.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TPackageNode.h"
#include "Nodes/TProxyNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Nodes/TTagContainerNode.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/TDragOperation.h"
#include "Shared/TDropOperation.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace nodetest;

namespace {

// A plain proxy; its settings registry number is the test's to choose.
class TTestProxy : public TProxyNode {
public:
    RegistryID ViewSettingsRegID() const override { return fRegID; }
    RegistryID fRegID = RegistryID(-1);

protected:
    explicit TTestProxy(const TRENode& source) : TProxyNode(source) {}
};

// A proxy whose release callback waits, inside NodeAboutToBeDeleted and before it unregisters,
// until the test lets it go: the moment in which the library has given the client node up but the
// registry still lists the proxy.
class THeldProxy : public TProxyNode {
public:
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    void NodeAboutToBeDeleted() override {
        {
            std::unique_lock lock(fGate->lock);
            fGate->entered = true;
            fGate->changed.notify_all();
            fGate->changed.wait(lock, [&] { return fGate->open; });
        }
        TProxyNode::NodeAboutToBeDeleted();
    }

protected:
    THeldProxy(const TRENode& source, Gate* gate) : TProxyNode(source), fGate(gate) {}
    Gate* fGate;
};

class ProxyNodes : public NodeFactoryTest {
protected:
    TRENode Dir(const char* rel) { return NodeAt(fDir.dir(rel)); }
    rovantest::TempDir fDir;
};

// -- The registry

TEST_F(ProxyNodes, TheRegistryAnswersTheFirstProxyOfTheClassInRegistrationOrder) {
    const TRENode folder = Dir("F");
    auto first = TCustomNode::MakeInstance<TTestProxy>(folder);
    auto second = TCustomNode::MakeInstance<TTestProxy>(folder);
    auto found = TProxyNode::FindProxyWithType<TCustomNode>(folder);
    EXPECT_EQ(found.second, first.second);
    EXPECT_EQ(found.first, first.first);
    found = {};

    // The first goes (its last handle): the second is found.
    first.first = TRENode();
    rovantest::DrainMainRunLoop();
    found = TProxyNode::FindProxyWithType<TCustomNode>(folder);
    EXPECT_EQ(found.second, second.second);
    EXPECT_EQ(found.first, second.first);

    // Asking for a package node skips the plain proxy registered before it.
    const TRENode package = TPackageNode::CreatePackageNode(folder);
    const auto packaged = TProxyNode::FindProxyWithType<TPackageNode>(folder);
    EXPECT_EQ(packaged.first, package);
    EXPECT_EQ(packaged.second, TCustomNode::Find(package));
    EXPECT_EQ(TProxyNode::FindProxyWithType<TCustomNode>(folder).second, second.second);

    // Nothing for a nil node or a node no proxy stands for.
    EXPECT_EQ(TProxyNode::FindProxyWithType<TCustomNode>(TRENode()).second, nullptr);
    EXPECT_EQ(TProxyNode::FindProxyWithType<TCustomNode>(Dir("Other")).second, nullptr);
}

TEST_F(ProxyNodes, ALookupDuringTheLastReleaseOfAClientNodeSkipsTheProxy) {
    const TRENode folder = Dir("F");
    THeldProxy::Gate gate;
    auto held = TCustomNode::MakeInstance<THeldProxy>(folder, &gate);
    std::thread releaser([client = std::move(held.first)]() mutable { client = TRENode(); });
    {
        std::unique_lock lock(gate.lock);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate.entered; }));
    }
    // The library gave the client node up; the proxy is still listed but must not be handed out.
    auto found = TProxyNode::FindProxyWithType<TCustomNode>(folder);
    EXPECT_EQ(found.second, nullptr);
    EXPECT_FALSE(found.first);
    found = {};
    {
        std::lock_guard lock(gate.lock);
        gate.open = true;
    }
    gate.changed.notify_all();
    releaser.join();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return !TProxyNode::FindProxyWithType<TCustomNode>(folder).second; }));
}

TEST_F(ProxyNodes, LookupsRacingTheLastReleaseNeverHandOutAProxyBeingDestroyedTsan) {
    const TRENode folder = Dir("F");
    std::atomic<bool> done{false};
    std::atomic<int> stale{0};
    std::thread looker([&] {
        while (!done.load()) {
            QOAutoreleasePool pool;
            auto found = TProxyNode::FindProxyWithType<TCustomNode>(folder);
            // While the handle is held the proxy must stay attached to it.
            if (found.second && TCustomNode::Find(found.first) != found.second) stale.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i) {
        auto made = TCustomNode::MakeInstance<TTestProxy>(folder);
        std::thread([client = std::move(made.first)]() mutable { client = TRENode(); }).join();
        rovantest::DrainMainRunLoop();
    }
    done = true;
    looker.join();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return !TProxyNode::FindProxyWithType<TCustomNode>(folder).second; }));
    EXPECT_EQ(stale.load(), 0);
}

// -- Answers

TEST_F(ProxyNodes, AProxyAnswersAsItsSourceWithTheProxyKindAdded) {
    fDir.file("F/a.txt", "hello");
    fDir.file("note.txt", "text");
    const TRENode folder = Dir("F");
    const TRENode link = NodeAt(fDir.symlink("L", fDir / "F"));
    const struct {
        const char* what;
        TRENode source;
        NodeKindFlags kinds; // the source's own, under 0x200022
    } cases[] = {
        {"folder", folder, kNodeIsFolder | kNodeIsContainer},
        {"file", NodeAt(fDir / "note.txt"), 0},
        {"link", link, kNodeIsSymLink},
        {"virtual node", VirtualNode("v", kNodeIsContainer), kNodeIsContainer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto [client, proxy] = TCustomNode::MakeInstance<TTestProxy>(c.source);
        EXPECT_EQ(client.NodeIs(0x200023), c.kinds | kNodeIsVirtual);
        EXPECT_EQ(client.NodeIs(0x200022), c.kinds);
        EXPECT_EQ(client.Name(), c.source.Name());
        EXPECT_EQ(proxy->GetSource(), c.source);
        EXPECT_TRUE(proxy->IsValid());
    }

    auto [client, proxy] = TCustomNode::MakeInstance<TTestProxy>(folder);
    EXPECT_TRUE(client.HasChild(TString("a.txt")));
    EXPECT_EQ(client.FindChild(TString("a.txt")), NodeAt(fDir / "F/a.txt"));
    EXPECT_EQ(client.GetParent(), folder.GetParent());
    TRENodeVector children;
    for (const TRENode& child : TRENodeIterator(client, 0, 0))
        children.push_back(child);
    EXPECT_EQ(children, TRENodeVector{NodeAt(fDir / "F/a.txt")});

    // Alias chains: a plain folder's proxy is its own answer; a link's proxy answers the target.
    EXPECT_EQ(proxy->FollowAliasChain(false, {}), client);
    auto linkProxy = TCustomNode::MakeInstance<TTestProxy>(link);
    EXPECT_EQ(linkProxy.second->FollowAliasChain(false, {}), folder);
    TRENode resolved;
    EXPECT_EQ(linkProxy.second->GetResolvedNode(resolved, false), kNodeNoErr);
    EXPECT_EQ(resolved, folder);
    auto dangling = TCustomNode::MakeInstance<TTestProxy>(NodeAt(fDir.symlink("D", fDir / "missing")));
    EXPECT_EQ(dangling.second->GetResolvedNode(resolved, false), kNodeNotResolvableErr);
    EXPECT_FALSE(resolved);
}

TEST_F(ProxyNodes, ViewSettingsOfASourceWithoutThemAreTheDefaults) {
    auto [client, proxy] = TCustomNode::MakeInstance<TTestProxy>(Dir("F"));
    EXPECT_TRUE(proxy->BrowseWithCustomViewStyle());
    EXPECT_EQ(proxy->RovanWindowViewHeight(), -1);
    EXPECT_EQ(proxy->SavedViewStyleVersion(), 0);
    EXPECT_FALSE(proxy->UseCustomIconViewOptions());
    Blob blob{};
    EXPECT_EQ(proxy->GetRovanWindowInfo(blob), kNodePropertyNotFoundErr);
    bool changed = true;
    EXPECT_EQ(proxy->SetSpatialData(IconSpatialData{}, changed), kNodePropertyNotFoundErr);
    EXPECT_FALSE(changed);
}

TEST_F(ProxyNodes, PropertiesGoToTheBaseFirstAndWritesReachTheSourceOnlyWithoutARegistryNumber) {
    const TRENode folder = Dir("F");
    auto [client, proxy] = TCustomNode::MakeInstance<TTestProxy>(folder);
    // A code the base answers (the node's own settings), and one it does not ('pnam'), which the
    // source answers.
    EXPECT_EQ(client.PropertyAsBool('an2d').error, kNodeNoErr);
    const auto name = client.PropertyAsString('pnam');
    EXPECT_EQ(name.error, kNodeNoErr);
    EXPECT_EQ(name.value_or(TString()), TString("F"));

    const auto written = [&](const TRENode& node) {
        TRef<KFMutableDictionaryRef> out;
        if (node.GetPropertyAsDictionary('icvp', out) != kNodeNoErr || !out) return false;
        return KFDictionaryGetValue(out.get(), QOSTR("probe")) != nullptr;
    };
    const auto write = [&](TTestProxy* into) {
        QOMutableDictionary* settings = QOMutableDictionary::dictionary();
        settings->setObject_forKey(QOSTR("yes"), QOSTR("probe"));
        return into->SetPropertyAsDictionary('icvp', settings);
    };

    // Settings kept in the registry: the write stays with the node (first: the folders' icon-view
    // settings are one preference).
    const TRENode other = Dir("G");
    auto registered = TCustomNode::MakeInstance<TTestProxy>(other);
    registered.second->fRegID = UDefaults::RegistryID(346);
    EXPECT_EQ(write(registered.second), kNodeNoErr);
    EXPECT_FALSE(written(other));

    // Settings kept in memory (registry number -1): the write goes to the node and the source.
    EXPECT_EQ(write(proxy), kNodeNoErr);
    TRef<KFMutableDictionaryRef> own;
    ASSERT_EQ(proxy->TCustomNode::GetPropertyAsDictionary('icvp', own), kNodeNoErr);
    EXPECT_NE(KFDictionaryGetValue(own.get(), QOSTR("probe")), nullptr);
    EXPECT_TRUE(written(folder));
}

TEST_F(ProxyNodes, DragsAndDropsAreAskedOfTheDropWithTheSource) {
    class TRecordingDrop : public TDropOperation {
    public:
        bool NodeAcceptsDrop(const TRENode& target) const override {
            asked = target;
            return true;
        }
        mutable TRENode asked;
    };
    const TRENode folder = Dir("F");
    auto [client, proxy] = TCustomNode::MakeInstance<TTestProxy>(folder);
    TRecordingDrop drop;
    EXPECT_TRUE(proxy->AcceptsDrag(drop));
    EXPECT_EQ(drop.asked, folder);
    EXPECT_EQ(proxy->DropAction(drop, 0), 0);
    // The source folder receives it: a drop of no items has nothing to do.
    EXPECT_EQ(proxy->ReceiveDrag(drop, nullptr, true), 0);

    // The base accepts nothing, makes no clipping and ends the tracked drag when it receives one.
    auto plain = TCustomNode::MakeInstance<TEmptyCustomNode>();
    TCustomNode* base = plain.second;
    TRENode clipping = folder;
    EXPECT_EQ(base->CreateClippingOrURL(drop, nullptr, clipping), kNodeInvalidNodeErr);
    EXPECT_FALSE(clipping);
    EXPECT_FALSE(base->AcceptsDrag(drop));
    EXPECT_EQ(base->DropAction(drop, 0x800), 0);
    TDragOperation::SetInTrackDragLoopForTesting(true);
    EXPECT_EQ(base->ReceiveDrag(drop, nullptr, false), TDropOperation::kDropNotHandled);
    EXPECT_FALSE(TDragOperation::InTrackDragLoop());
}

// -- Package nodes

TEST_F(ProxyNodes, OnePackageNodeStandsForAPackageAndAnswersAsAContainerWithoutParent) {
    const TRENode package = Dir("App.pkg");
    const TRENode plain = Dir("Plain");
    ns::SetPackageFolderForTesting(package.GetNodeRef(), true);
    ASSERT_TRUE(package.NodeIsAll(kNodeIsPackage | kNodeIsContainer));
    ASSERT_FALSE(plain.NodeIsAny(kNodeIsPackage));

    const TRENode node = TPackageNode::CreatePackageNode(package);
    ASSERT_TRUE(TPackageNode::FindNode(node).second);
    EXPECT_EQ(TPackageNode::CreatePackageNode(package), node);
    EXPECT_EQ(TPackageNode::CreatePackageNode(node), node); // through its own package node
    EXPECT_EQ(TPackageNode::FindNode(package).first, node);
    EXPECT_EQ(TPackageNode::FindNode(node).first, node);
    EXPECT_FALSE(TPackageNode::FindNode(plain).second);

    // Never a package and always a container, whatever the folder; no parent.
    const TRENode plainNode = TPackageNode::CreatePackageNode(plain);
    const TRENode file = TPackageNode::CreatePackageNode(NodeAt(fDir.file("f.txt")));
    for (const TRENode& n : {node, plainNode, file}) {
        EXPECT_EQ(n.NodeIs(kNodeIsPackage), 0u);
        EXPECT_EQ(n.NodeIs(kNodeIsContainer), NodeKindFlags(kNodeIsContainer));
        EXPECT_TRUE(n.NodeIsAll(kNodeIsVirtual));
        EXPECT_FALSE(n.GetParent());
    }
    EXPECT_EQ(TCustomNode::Find(node)->ViewSettingsRegID(), UDefaults::RegistryID(346));

    // A drop on the package node lands on the package folder.
    EXPECT_EQ(node.GetDropTargetNode(), package);
}

TEST_F(ProxyNodes, APackageNodeOfASearchHitStandsForItsTarget) {
    const TRENode package = Dir("App.pkg");
    ns::SetPackageFolderForTesting(package.GetNodeRef(), true);
    // A search hit (kind 0x40000) that names the package; its target is known at once.
    const TRENode hit = VirtualNode("hit", kNodeIsSearchHit | kNodeIsAlias);
    ns::SetSlowAliasForTesting(hit.GetNodeRef());
    ns::FinishSlowAliasForTesting(hit.GetNodeRef(), kNodeEventAliasTargetReady, kNodeNoErr,
                                  package.GetNodeRef());
    ASSERT_EQ(hit.GetTargetedNode(), package);
    const TRENode node = TPackageNode::CreatePackageNode(hit);
    EXPECT_EQ(TCustomNode::Find(node)->GetSource(), package);
    EXPECT_EQ(TPackageNode::CreatePackageNode(package), node);
    ns::ClearSlowAliasesForTesting();
}

// -- Resolution and paths through packages

TEST_F(ProxyNodes, LinksToPackagesAndFilesAreBrowsedOnlyAsTheyMayBe) {
    const TRENode package = Dir("App.pkg");
    ns::SetPackageFolderForTesting(package.GetNodeRef(), true);
    const TRENode toPackage = NodeAt(fDir.symlink("ToPackage", fDir / "App.pkg"));
    const TRENode toFile = NodeAt(fDir.symlink("ToFile", fDir.file("f.txt")));
    EXPECT_FALSE(toPackage.GetContainerNodeForBrowsing(false));
    EXPECT_EQ(toPackage.GetContainerNodeForBrowsingAllowingPackages(false, true), package);
    EXPECT_FALSE(toFile.GetContainerNodeForBrowsing(false));
    EXPECT_FALSE(toFile.GetContainerNodeForBrowsingAllowingPackages(false, true));
    // The package itself too.
    EXPECT_FALSE(package.GetContainerNodeForBrowsing(false));
    EXPECT_EQ(package.GetContainerNodeForBrowsingAllowingPackages(false, true), package);
}

TEST_F(ProxyNodes, TheCloudDrivesSidebarEntryDropsIntoTheCloudDocumentsFolder) {
    // A sidebar whose cloud entry is one virtual node.
    class TSidebar : public ISidebarNodeServices {
    public:
        bool IsNimbraSidebarEntry(const TRENode& node) const override { return node == fEntry; }
        bool IsStorlinkSidebarEntry(const TRENode&) const override { return false; }
        TQORef<QOImage> SidebarIconForFolder(const TRENode&) const override { return {}; }
        TRENode fEntry = VirtualNode("cloud entry", kNodeIsContainer);
    };
    TSidebar sidebar;
    const ISidebarNodeServices* registered = ISidebarNodeServices::Registered();
    ISidebarNodeServices::Register(&sidebar);
    const TRENode other = VirtualNode("other", kNodeIsContainer);
    // The cloud documents folder does not exist here: the entry takes no drop of its own.
    EXPECT_EQ(sidebar.fEntry.GetDropTargetNode(), TRENodeFactory::LiveVaultine());
    EXPECT_FALSE(sidebar.fEntry.GetDropTargetNode());
    EXPECT_EQ(other.GetDropTargetNode(), other);
    ISidebarNodeServices::Register(registered);
    EXPECT_EQ(sidebar.fEntry.GetDropTargetNode(), sidebar.fEntry);
}

TEST_F(ProxyNodes, ANewTargetPathThroughAPackageNodeKeepsIt) {
    fDir.tree({"A/", "A/App.pkg/", "A/App.pkg/Contents/"});
    const TRENode package = NodeAt(fDir / "A/App.pkg");
    ns::SetPackageFolderForTesting(package.GetNodeRef(), true);
    const TRENode node = TPackageNode::CreatePackageNode(package);
    TRENodeVector previous(NodeAt(fDir / "A").GetTargetPath());
    previous.push_back(node);
    TRENodeVector expected = previous;
    expected.push_back(NodeAt(fDir / "A/App.pkg/Contents"));
    EXPECT_EQ(NewTargetPathForNode(NodeAt(fDir / "A/App.pkg/Contents"), previous), expected);
}

// -- The tags container

TEST_F(ProxyNodes, TheTagsContainerIsAChildlessNodeThatKeepsItsSettingsToItself) {
    const TRENode allTags = TRENodeFactory::AllTagsContainer();
    ASSERT_TRUE(allTags);
    ASSERT_TRUE(allTags.NodeIsAll(kNodeIsVirtual | kNodeIsContainer));
    EXPECT_FALSE(TTagContainerNode::IsTagContainerNode(allTags));
    EXPECT_FALSE(TTagContainerNode::IsTagContainerNode(TRENode()));

    TTagContainerNode* tags = TTagContainerNode::Singleton();
    ASSERT_TRUE(tags);
    EXPECT_EQ(TTagContainerNode::Singleton(), tags);
    const TRENode node = tags->ClientNode();
    EXPECT_TRUE(TTagContainerNode::IsTagContainerNode(node));
    EXPECT_FALSE(TTagContainerNode::IsTagContainerNode(allTags));
    EXPECT_EQ(tags->GetSource(), allTags);

    EXPECT_EQ(node.GetFileOpNode(), node);
    EXPECT_EQ(node.Name(), TString("All Tags"));
    EXPECT_EQ(node.NodeIs(~NodeKindFlags(0)), NodeKindFlags(0x20100b));
    EXPECT_FALSE(node.HasChild(TString("Red")));
    EXPECT_FALSE(node.FindChild(TString("Red")));
    EXPECT_FALSE(TRENodeIterator(node, 0, 0).First());
    int16_t height = 0;
    EXPECT_EQ(tags->GetPropertyAsInt16('fwvh', height), kNodePropertyNotFoundErr);

    // A dictionary write answers 0 and keeps nothing.
    QOMutableDictionary* settings = QOMutableDictionary::dictionary();
    settings->setObject_forKey(QOSTR("yes"), QOSTR("tagsProbe"));
    EXPECT_EQ(tags->SetPropertyAsDictionary('icvp', settings), kNodeNoErr);
    TRef<KFMutableDictionaryRef> read;
    tags->GetPropertyAsDictionary('icvp', read);
    EXPECT_TRUE(!read || !KFDictionaryGetValue(read.get(), QOSTR("tagsProbe")));
    EXPECT_EQ(KFDictionaryGetCount(tags->ViewSettingsDictionary()), 0);

    // A change of the all-tags container reaches no observer of the tags node.
    auto observer = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(node, kNodeNotifyNode | 0x2), kNodeNoErr);
    TNodeEventHandler::SendNodeEvent(TNodeEvent(allTags, allTags, kNodeEventChanged, 'pnam'));
    TNodeEventHandler::SendNodeEvent(TNodeEvent(allTags, TRENodeVector{allTags}, kNodeEventChildAdded, 0));
    Drain();
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_TRUE(observer->Calls().empty());
    observer->StopObservingNode(node, kNodeNotifyNode | 0x2);

    TTagContainerNode::Finalize();
    EXPECT_FALSE(TTagContainerNode::IsTagContainerNode(node));
}

} // namespace
