// The computer in the list view, offscreen, over a mount table of the test's: the shared network
// (when the node layer offers one) and the volumes shown in the user interface are its rows, and
// the mounts hidden from it are not.
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TComputerNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSInternal.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace listcomputertest {

using nodetest::NodeAt;
using rovantest::ListViewHost;

// This machine's own line for "/", so that the startup disk is the volume the table lists.
std::string RootMountLine() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
        if (line.find(" / / ") != std::string::npos) return line;
    return "1 0 254:1 / / rw - ext4 /dev/vda1 rw";
}

class ListComputer : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        // "/", a network share mounted on a folder of the test's, and a memory file system under
        // /run that is not shown.
        fShare = fDir.dir("share");
        fTable = fDir.path() / "mountinfo";
        std::ofstream table(fTable);
        table << RootMountLine() << "\n"
              << "50 1 0:51 / " << fShare.string() << " rw - cifs //server/share rw\n"
              << "60 1 0:61 / /run/rovan-test-hidden rw - tmpfs tmpfs rw\n";
        table.close();
        ns::SetMountInfoPathForTesting(fTable.c_str());
        ns::ReloadVolumes();
        RVRovanViewGutsController::initializeCounted();
    }
    void TearDown() override {
        RVRovanViewGutsController::finalizeCounted();
        ns::SetMountInfoPathForTesting(nullptr);
        ns::ReloadVolumes();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    std::filesystem::path fShare, fTable;
};

TEST_F(ListComputer, ListsTheSharedNetworkAndTheVolumesOfTheMountTable) {
    const TRENode computer = TRENodeFactory::Computer();
    ASSERT_TRUE(TCustomNode::FindWithType<TComputerNode>(computer));
    ListViewHost host(computer);
    ASSERT_TRUE(host.OpenAndWait());
    const TRENodeVector all = host.RowNodes();
    EXPECT_EQ(all, host.ExpectedRowNodes());
    // The rows below the header row's.
    ASSERT_FALSE(all.empty());
    TRENodeVector rows;
    rows.assign(all.begin() + 1, all.end());

    // The shared network (empty without gvfs, but there) and the volumes, in the list's order.
    const TRENode network = TRENodeFactory::SharedNetwork();
    ASSERT_TRUE(network);
    TRENodeVector expected{network};
    expected.push_back(TRENodeFactory::StartupDisk());
    expected.push_back(NodeAt(fShare));
    auto sorted = [](TRENodeVector nodes) {
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    };
    EXPECT_EQ(sorted(rows), sorted(expected));
    host.Close();
}

} // namespace listcomputertest
