// Cloud flags ('ubqt') set by tests in place of a cloud drive: read back as an int64, one change
// event per change of the value, none for the value the node already has, and removed by 0.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace nstest;

namespace {

int CloudFlagChanges(Recorder& recorder, NodeRef node) {
    recorder.Drain();
    int n = 0;
    for (const Recorded& r : recorder.events())
        if (r.kind == kNodeEventChanged && r.parent == node && r.property == kNodePropertyCloudFlags) ++n;
    return n;
}

TEST(NodeCloudFlags, SetFlagsReadBackAndEachChangeOfTheValuePostsOnce) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.file("synced.txt", "x");
    dir.file("other.txt", "y");
    Node item = FromPath(dir / "synced.txt");
    Node other = FromPath(dir / "other.txt");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(item, kNodeNotifyNode), kNodeNoErr);

    int64_t flags = -1;
    EXPECT_EQ(GetNodePropertyAsInt64(item.get(), kNodePropertyCloudFlags, &flags, nullptr, 0),
              kNodePropertyNotFoundErr);

    const struct {
        int64_t set;
        OSStatus status; // of the read afterwards
        int64_t read;
        int changes; // change events so far
    } steps[] = {
        {0x10, kNodeNoErr, 0x10, 1},
        {0x10, kNodeNoErr, 0x10, 1}, // the same value is no change
        {0x800 | 0x2, kNodeNoErr, 0x802, 2},
        {int64_t(1) << 40 | 0x1, kNodeNoErr, int64_t(1) << 40 | 0x1, 3}, // kept whole
        {0, kNodePropertyNotFoundErr, 0, 4},                             // removed
        {0, kNodePropertyNotFoundErr, 0, 4},
    };
    for (const auto& s : steps) {
        ns::SetCloudFlagsForTesting(item.get(), s.set);
        flags = 0;
        EXPECT_EQ(GetNodePropertyAsInt64(item.get(), kNodePropertyCloudFlags, &flags, nullptr, 0), s.status)
            << "after setting " << s.set;
        if (s.status == kNodeNoErr) {
            EXPECT_EQ(flags, s.read);
        }
        EXPECT_EQ(CloudFlagChanges(recorder, item.get()), s.changes) << "after setting " << s.set;
    }
    // Another node keeps none of them.
    EXPECT_EQ(GetNodePropertyAsInt64(other.get(), kNodePropertyCloudFlags, &flags, nullptr, 0),
              kNodePropertyNotFoundErr);
}

TEST(NodeCloudFlags, TheFolderHearsTheChangeOfItsItem) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.file("a.txt", "x");
    Node folder = FromPath(dir.path());
    Node item = FromPath(dir / "a.txt");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ns::SetCloudFlagsForTesting(item.get(), 0x1);
    recorder.Drain();
    bool heard = false;
    for (const Recorded& r : recorder.events())
        if (r.property == kNodePropertyCloudFlags && r.parent == folder.get() && r.child == item.get())
            heard = true;
    EXPECT_TRUE(heard);
    ns::SetCloudFlagsForTesting(item.get(), 0);
}

} // namespace
