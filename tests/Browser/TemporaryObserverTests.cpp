/*
 * Checks that a scoped observer adds its options to a list of nodes and takes them back when its
 * scope ends.
 */
#include "Browser/StTemporaryObserver.h"

#include "Nodes/TBootAndHomeDeviceList.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using TemporaryObserver = nodetest::NodeEventsTest;

// The nodes are observed for the scope only, and an observation made before it stays.
TEST_F(TemporaryObserver, ObservesTheNodesForItsScope) {
    rovantest::TempDir dir;
    dir.tree({"a/", "b/"});
    const TRENode a = nodetest::NodeAt(dir / "a"), b = nodetest::NodeAt(dir / "b");
    const std::shared_ptr<TNodeObserver> observer = TNullObserver::NullObserver();
    // Only b is observed beforehand, with an option that the scope's 3 includes, so the two nodes
    // must end differently.
    ASSERT_EQ(observer->StartObservingNode(b, 0x1), kNodeNoErr);
    {
        StTemporaryObserver keep(observer, TRENodeVector{a, b}, 3);
        EXPECT_TRUE(observer->IsObservingNode(a));
        EXPECT_EQ(observer->GetObservedNodeOptions(b) & 3u, 3u);
    }
    EXPECT_FALSE(observer->IsObservingNode(a));
    EXPECT_TRUE(observer->IsObservingNode(b));
    // Stopping the earlier option leaves b unobserved, so the scope left nothing of its own
    // behind.
    observer->StopObservingNode(b, 0x1);
    EXPECT_FALSE(observer->IsObservingNode(b));
}

} // namespace
