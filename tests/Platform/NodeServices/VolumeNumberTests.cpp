// Volume reference numbers: distinct 16-bit values, the boot volume's number for "/" only, never
// 0, also when mounts come and go often enough for the numbering to start again.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

// Writes a mount table with "/" (id 1) and the mounts `first` .. `first + count - 1` under /mnt.
void WriteTable(const std::filesystem::path& file, uint64_t first, int count) {
    std::ofstream out(file);
    out << "1 0 254:1 / / rw - ext4 /dev/vda1 rw\n";
    for (int i = 0; i < count; ++i) {
        const uint64_t id = first + uint64_t(i);
        out << id << " 1 0:" << (100 + i % 50) << " / /mnt/m" << id << " rw - ext4 /dev/x rw\n";
    }
}

TEST(VolumeNumbers, StayDistinctAndNeverTheBootNumberWhenTheNumberingWraps) {
    rovantest::TempDir dir;
    const std::filesystem::path table = dir / "mountinfo";
    // Two tables of 40,000 mounts one after the other: the second's numbers pass 32767 and start
    // again at -32767, skipping the ones still in use.
    for (uint64_t first : {uint64_t(100), uint64_t(50000)}) {
        WriteTable(table, first, 40000);
        ns::SetMountInfoPathForTesting(table.c_str());
        ns::ReloadVolumes();
        ASSERT_EQ(ns::VolumeForMount(1)->refNum, kNodeBootVolumeRefNum);
        std::set<int16_t> seen{kNodeBootVolumeRefNum};
        for (uint64_t id = first; id < first + 40000; ++id) {
            const std::optional<ns::Volume> v = ns::VolumeForMount(id);
            ASSERT_TRUE(v);
            ASSERT_NE(v->refNum, kNodeBootVolumeRefNum) << id;
            ASSERT_NE(v->refNum, 0) << id;
            ASSERT_TRUE(seen.insert(v->refNum).second) << "number " << v->refNum << " given twice";
        }
    }
    ns::SetMountInfoPathForTesting(nullptr);
    ns::ReloadVolumes();
    EXPECT_EQ(NodeGetVRefNum(GetBootNode()), kNodeBootVolumeRefNum);
}

} // namespace
