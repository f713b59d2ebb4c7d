// A stat read that took a node's name just before the event source handled the node's rename: the
// node is the renamed item, not gone.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

// The rename the hook makes on disk and hands to the node, as the event source does when it reads
// the record: the read took the old name before it.
std::function<void(NodeRef)> gRenameDuringRead;

void RenameDuringRead(NodeRef node) {
    if (auto rename = std::exchange(gRenameDuringRead, nullptr)) rename(node);
}

// A node renamed while its stat data were read is the renamed item, not gone: its former name,
// found empty or holding another item, says nothing of it.
TEST(NodeStatRead, ARenameHandledWhileTheNodeIsReadKeepsTheNode) {
    const struct {
        const char* what;
        bool otherItemTakesTheName;
    } cases[] = {
        {"the former name found empty", false},
        {"another item under the former name", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        dir.file("a", "item");
        Node folder = FromPath(dir.path());
        Node item = FromPath(dir / "a");
        ASSERT_EQ(NodeValidate(item.get()), kNodeNoErr);
        gRenameDuringRead = [&](NodeRef node) {
            fs::rename(dir / "a", dir / "b");
            if (c.otherItemTakesTheName) dir.file("a", "other");
            ns::RekeyNode(node, folder.get(), "b");
        };
        ns::SetStatReadHookForTesting(RenameDuringRead);
        const OSStatus status = NodeValidate(item.get());
        ns::SetStatReadHookForTesting(nullptr);
        ASSERT_EQ(gRenameDuringRead, nullptr) << "the read did not run the hook";
        EXPECT_EQ(status, kNodeNoErr);
        EXPECT_EQ(FromPath(dir / "b").get(), item.get());
        EXPECT_EQ(StringProperty(item, kNodePropertyName), "b");
        if (c.otherItemTakesTheName) {
            EXPECT_NE(FromPath(dir / "a").get(), item.get());
        }
    }
}

} // namespace
