// Symbolic links and packages on a real folder, through the data source and the list view in an
// offscreen window: a link to a folder is browsed as the folder it names and stays in the target
// path, links to files, to nothing and in a loop are not browsed, and a folder marked as a package
// lists as one item and, opened as its package node, as a folder without a parent.
#include "Browser/ListView/RV_TListViewController.h"

#include "Nodes/NewTargetPathForNode.h"
#include "Nodes/TPackageNode.h"
#include "Platform/NodeServices/NSInternal.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using nodetest::NodeAt;

namespace {

class ListLinksAndPackages : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        fRoot = fs::canonical(fDir.path());
        fDir.tree({"Real/", "Real/a.txt", "Real/b.txt", "App.pkg/", "App.pkg/Contents/", "note.txt"});
        fDir.symlink("ToFolder", fRoot / "Real");
        fDir.symlink("ToFile", fRoot / "note.txt");
        fDir.symlink("ToLink", fRoot / "ToFolder");
        fDir.symlink("Dangling", fRoot / "missing");
        fDir.symlink("Loop1", fRoot / "Loop2");
        fDir.symlink("Loop2", fRoot / "Loop1");
        fPackage = NodeAt(fRoot / "App.pkg");
        ns::SetPackageFolderForTesting(fPackage.GetNodeRef(), true);
    }
    void TearDown() override {
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    // The names of the item rows (the header row's item has none).
    static std::vector<std::string> Names(const TRENodeVector& rows) {
        std::vector<std::string> names;
        for (const TRENode& row : rows)
            if (row && row.Name().Length() > 0) names.push_back(row.Name().c_str());
        return names;
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fPackage;
};

TEST_F(ListLinksAndPackages, EachLinkIsBrowsedAsWhatItNames) {
    const TRENode real = NodeAt(fRoot / "Real");
    const struct {
        const char* link;
        TRENode browsed; // nil: not browsed
    } cases[] = {
        {"ToFolder", real},      {"ToLink", real},     {"ToFile", TRENode()},
        {"Dangling", TRENode()}, {"Loop1", TRENode()}, {"App.pkg", TRENode()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(NodeAt(fRoot / c.link).GetContainerNodeForBrowsing(false), c.browsed);
    }
    EXPECT_EQ(fPackage.GetContainerNodeForBrowsingAllowingPackages(false, true), fPackage);
}

TEST_F(ListLinksAndPackages, ALinkToAFolderOpensAsItsTargetsListingAndStaysInThePath) {
    const TRENode link = NodeAt(fRoot / "ToFolder");
    const TRENode target = link.GetContainerNodeForBrowsing(false);
    ASSERT_EQ(target, NodeAt(fRoot / "Real"));
    TRENodeVector previous(NodeAt(fRoot).GetTargetPath());
    previous.push_back(link);
    const TRENodeVector path = NewTargetPathForNode(target, previous);
    EXPECT_EQ(path, previous); // the link stands for its target at the end of the path

    rovantest::ListViewHost host(target);
    ASSERT_TRUE(host.OpenAndWait());
    host.Realise();
    EXPECT_EQ(Names(host.RowNodes()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
}

TEST_F(ListLinksAndPackages, APackageListsAsOneItemAndOpensAsAFolderWithoutParent) {
    {
        rovantest::ListViewHost host(NodeAt(fRoot));
        ASSERT_TRUE(host.OpenAndWait());
        host.Realise();
        EXPECT_EQ(Names(host.RowNodes()),
                  (std::vector<std::string>{"App.pkg", "Dangling", "Loop1", "Loop2", "note.txt", "Real",
                                            "ToFile", "ToFolder", "ToLink"}));
        const TRENode row = host.NodeOf("App.pkg");
        EXPECT_EQ(row, fPackage);
        EXPECT_TRUE(row.NodeIsAny(kNodeIsPackage));
    }

    const TRENode node = TPackageNode::CreatePackageNode(fPackage);
    EXPECT_FALSE(node.GetParent());
    EXPECT_TRUE(node.NodeIsAny(kNodeIsContainer));
    EXPECT_FALSE(node.NodeIsAny(kNodeIsPackage));
    rovantest::ListViewHost host(node);
    ASSERT_TRUE(host.OpenAndWait());
    host.Realise();
    EXPECT_EQ(Names(host.RowNodes()), (std::vector<std::string>{"Contents"}));
}

} // namespace
