// Alias resolution strengths and the nodes for browsing, dragging, dropping, opening and the
// sidebar, on real folders, links and virtual nodes of the node services.
#include "NodeTestSupport.h"
#include "Nodes/TAliasResolutionCallback.h"
#include "Nodes/TApplicationsNode.h"
#include "Nodes/TRENode.h"
#include "Shared/TDragOperation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace nodetest;

namespace {

struct TDragLoopScope {
    explicit TDragLoopScope(bool tracking) { TDragOperation::SetInTrackDragLoopForTesting(tracking); }
    ~TDragLoopScope() { TDragOperation::SetInTrackDragLoopForTesting(false); }
};

class NodeAliasResolution : public ::testing::Test {
protected:
    void SetUp() override {
        fDir.file("file.txt", "x");
        fDir.file("folder/inside.txt", "y");
        fDir.symlink("linkToFile", fDir / "file.txt");
        fDir.symlink("linkToFolder", fDir / "folder");
        fDir.symlink("dangling", fDir / "missing");
        fFile = NodeAt(fDir / "file.txt");
        fFolder = NodeAt(fDir / "folder");
        fLinkToFile = NodeAt(fDir / "linkToFile");
        fLinkToFolder = NodeAt(fDir / "linkToFolder");
        fDangling = NodeAt(fDir / "dangling");
        ASSERT_TRUE(fFile && fFolder && fLinkToFile && fLinkToFolder && fDangling);
    }
    rovantest::TempDir fDir;
    TRENode fFile, fFolder, fLinkToFile, fLinkToFolder, fDangling;
};

TEST_F(NodeAliasResolution, ResolvedNodeBrowsingAndOpeningOfEachKind) {
    struct Row {
        const char* what;
        TRENode node;
        TRENode resolved;
        TRENode forBrowsing;
        bool isResolved;
    };
    const Row rows[] = {
        {"nil", TRENode(), TRENode(), TRENode(), true},
        {"folder", fFolder, fFolder, fFolder, true},
        {"file", fFile, fFile, TRENode(), true},
        {"link to a folder", fLinkToFolder, fFolder, fFolder, true},
        {"link to a file: never browsed", fLinkToFile, fFile, TRENode(), true},
        {"dangling link", fDangling, TRENode(), TRENode(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.node.GetResolvedNode(false), row.resolved);
        EXPECT_EQ(row.node.GetResolvedNode(false, TAliasResolutionCallback()), row.resolved);
        // The library's own resolution answers only for links; other nodes are no alias to it.
        const bool link = row.node.IsSymLink();
        EXPECT_EQ(row.node.GetResolvedNodeSync(false).first, link ? row.resolved : TRENode());
        EXPECT_EQ(row.node.FollowAliasChain(false, TAliasResolutionCallback()), link ? row.resolved : TRENode());
        EXPECT_EQ(row.node.GetOpenNode(false, false), row.resolved);
        // No cloud place maps anywhere else here: the cloud mapping answers the node itself.
        EXPECT_EQ(row.node.GetOpenNode(false, true), row.node);
        EXPECT_EQ(row.node.GetContainerNodeForBrowsing(false), row.forBrowsing);
        EXPECT_EQ(row.node.GetNodeToOpen(true), row.resolved);
        EXPECT_EQ(row.node.GetNodeForSidebar(false), row.resolved);
        EXPECT_EQ(row.node.GetDropTargetNode(), row.resolved);
        if (row.node) { EXPECT_EQ(row.node.IsResolved(), row.isResolved); }
    }
}

TEST_F(NodeAliasResolution, ADragNeverAsksTheUserAndStillAnswersWhatIsKnown) {
    // During a tracked drag the resolution refuses interaction and answers only from what is
    // known; a link whose target exists is still resolved, a dangling one is not.
    TDragLoopScope drag(true);
    EXPECT_EQ(fLinkToFolder.GetResolvedNodeSync(true).first, fFolder);
    EXPECT_EQ(fLinkToFolder.GetResolvedNode(true), fFolder);
    const auto [target, status] = fDangling.GetResolvedNodeSync(true);
    EXPECT_FALSE(target);
    EXPECT_NE(status, kNodeNoErr);
}

TEST(NodeAliasResolutionVirtual, TheWirelessSharingNodeIsNeverResolved) {
    // A virtual node the library could not resolve answers another status: -8064 shows the
    // library was not asked. A stale out-parameter is cleared.
    const TRENode wireless = VirtualNode("wireless", kNodeIsWirelessSharing | kNodeIsAlias);
    const TRENode plain = VirtualNode("plain", kNodeIsAlias);
    ASSERT_TRUE(wireless && plain);
    for (bool interaction : {false, true}) {
        TRENode out = plain;
        EXPECT_EQ(wireless.CopyFromAlias(interaction, true, nullptr, 0, out), kNodeNotResolvableErr);
        EXPECT_FALSE(out);
    }
    TRENode out;
    EXPECT_NE(plain.CopyFromAlias(false, true, nullptr, 0, out), kNodeNotResolvableErr);
    EXPECT_EQ(wireless.GetAliasTargetIfResolved().second, kNodeNotResolvableErr);
    EXPECT_EQ(wireless.GetAliasTargetWithoutNetworkIO().second, kNodeNotResolvableErr);
}

TEST(NodeAliasResolutionVirtual, PackagesAreBrowsedOnlyWhenTheyCountAsFolders) {
    const TRENode package = VirtualNode("package", kNodeIsContainer | kNodeIsPackage);
    const TRENode folder = VirtualNode("folder", kNodeIsContainer);
    const TRENode query = VirtualNode("query", kNodeIsQuery);
    const TRENode savedSearch = VirtualNode("saved", kNodeIsSavedQuery);
    ASSERT_TRUE(package && folder && query && savedSearch);
    EXPECT_FALSE(package.GetContainerNodeForBrowsing(false));
    EXPECT_EQ(package.GetContainerNodeForBrowsingAllowingPackages(false, true), package);
    EXPECT_EQ(folder.GetContainerNodeForBrowsing(false), folder);
    EXPECT_EQ(query.GetContainerNodeForBrowsing(false), query);
    EXPECT_FALSE(savedSearch.GetContainerNodeForBrowsingAllowingPackages(false, true));
    // A search node is never in the sidebar, and drags its saved-search file (none yet).
    EXPECT_FALSE(query.GetNodeForSidebar(false));
    EXPECT_FALSE(query.GetDragNode(false));
    EXPECT_EQ(query.GetResolvedNode(false), query);
}

TEST(NodeAliasResolutionVirtual, ServersAndSharesAreDraggedAsThemselves) {
    for (NodeKindFlags kind : {NodeKindFlags(kNodeIsSharedServer), NodeKindFlags(kNodeIsSharePoint),
                               NodeKindFlags(kNodeIsSharedNetwork), NodeKindFlags(kNodeIsSharedNeighborhood)}) {
        const TRENode node = VirtualNode("share", kind);
        ASSERT_TRUE(node);
        EXPECT_EQ(node.GetDragNode(false), node) << std::hex << kind;
    }
    EXPECT_FALSE(TRENode().GetDragNode(false));
}

TEST(ApplicationsFolders, NoSystemFolderAndTheDesktopEntryFolder) {
    EXPECT_EQ(std::string(TApplicationsNode::LiveSystemPath().c_str()), "");
    TApplicationsNode::SetLiveSystemPathForTesting("/opt/system-apps");
    EXPECT_EQ(std::string(TApplicationsNode::LiveSystemPath().c_str()), "/opt/system-apps");
    TApplicationsNode::SetLiveSystemPathForTesting("");
    EXPECT_EQ(std::string(TApplicationsNode::LiveSystemPath().c_str()), "");

    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::string first = list.substr(0, list.find(':'));
    while (first.size() > 1 && first.back() == '/') first.pop_back();
    const std::string device(TApplicationsNode::LiveDevicePath().c_str());
    if (!first.empty()) { EXPECT_EQ(device, first + "/applications"); }
    EXPECT_EQ(device, std::string(TApplicationsNode::LiveDevicePath().c_str())) << "looked up once";
}

} // namespace
