// The node model's cloud questions on flags the node-services layer was given in place of a cloud
// drive: the flags keep their low 31 bits, and each flag picks its badge (in the drive only).
#include "Nodes/NodeTestSupport.h"
#include "Platform/NodeServices/NSInternal.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nodetest::NodeAt;

TEST(NodeCloudFlags, TheFlagsTheLayerHoldsGiveTheBadgeOfTheirStrongestState) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir{"cloud-flags"};
    std::ofstream(dir.path() / "item") << "x";
    const TRENode item = NodeAt(dir.path() / "item");
    EXPECT_EQ(item.QuillfaneFlags(false), 0u);
    EXPECT_EQ(item.QuillfaneBadge(true), 0);

    const struct {
        int64_t flags;
        uint32_t read;
        int badge; // in the drive; never a storage-provider item here
    } cases[] = {
        {0x1, 0x1, 11}, // not in the drive by the node's own answer
        {0x2, 0x2, 7},
        {0x200, 0x200, 4},
        {0x8, 0x8, 8},
        {0x400, 0x400, 5},
        {0x2000, 0x2000, 6},
        {0x20, 0x20, 2},
        {0x10, 0x10, 1},
        {0x800 | 0x10 | 0x1, 0x811, 10},            // the first state that applies wins
        {(int64_t(1) << 40) | 0x80000010, 0x10, 1}, // only the low 31 bits count
    };
    for (const auto& c : cases) {
        ns::SetCloudFlagsForTesting(item.GetNodeRef(), c.flags);
        EXPECT_EQ(item.QuillfaneFlags(false), c.read) << std::hex << c.flags;
        EXPECT_EQ(item.QuillfaneBadge(true), c.badge) << std::hex << c.flags;
        EXPECT_EQ(item.QuillfaneBadge(false), 0) << "outside the drive, no badge";
    }
    ns::SetCloudFlagsForTesting(item.GetNodeRef(), 0);
    EXPECT_EQ(item.QuillfaneFlags(false), 0u);
}

} // namespace
