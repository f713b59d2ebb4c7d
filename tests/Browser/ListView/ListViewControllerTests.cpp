// The list view controller over real folders: the rows follow the data source, and each change
// list becomes outline operations on the affected rows only.
#include "Browser/ListView/RV_TListViewController.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using rovantest::ListViewHost;
using Kind = rovantest::RecordingListView::Kind;

namespace {

std::string NameOf(const TRENode& node) {
    KFStringRef name = node ? node.Name().StringRef() : nullptr;
    return name ? name->utf8() : std::string("<nil>");
}

std::vector<std::string> Names(const TRENodeVector& nodes) {
    std::vector<std::string> names;
    for (const TRENode& node : nodes)
        names.push_back(NameOf(node));
    return names;
}

class ListViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        fRoot = fs::canonical(fDir.path());
        fs::create_directory(fRoot / "shown");
        fFolder = nodetest::NodeAt(fRoot / "shown");
        ASSERT_TRUE(fFolder);
    }
    void TearDown() override {
        fHost.reset();
        fFolder = TRENode();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    fs::path Shown(const std::string& name) const { return fRoot / "shown" / name; }
    void Make(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            fDir.file("shown/" + name, name);
    }
    ListViewHost& Host(const ListViewHost::Options& options = {}) {
        fHost = std::make_unique<ListViewHost>(fFolder, options);
        return *fHost;
    }

    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder;
    std::unique_ptr<ListViewHost> fHost;
};

TEST_F(ListViewControllerTest, PopulatesRowsInTheDataSourcesOrderUnderTheHeaderRow) {
    Make({"b.txt", "a.txt", "c.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    const TRENodeVector rows = host.RowNodes();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], host.controller()->fakeHeaderRowNode());
    EXPECT_EQ(Names({rows.begin() + 1, rows.end()}), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(rows, host.ExpectedRowNodes());
    EXPECT_EQ(host.MirrorMapInconsistency(), "");
}

} // namespace
