// The path shown for a new target: what it keeps of the previous path.
#include "Nodes/NewTargetPathForNode.h"
#include "Nodes/TRENodeFactory.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using nodetest::NodeAt;

namespace {

class NewTargetPath : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        fDir.tree({"A/", "A/B/", "A/B/C/", "P/", "P/X/", "Other/"});
        fDir.symlink("A/L", fDir / "P");
    }
    TRENodeVector Chain(const char* rel) { return TRENodeVector(NodeAt(fDir / rel).GetTargetPath()); }
    rovantest::TempDir fDir;
};

TEST_F(NewTargetPath, KeepsThePreviousPathUpToWhereTheNewTargetMeetsIt) {
    // The previous path ends at A/B; the new target is below it.
    TRENodeVector previous = Chain("A/B");
    TRENodeVector expected = previous;
    expected.push_back(NodeAt(fDir / "A/B/C"));
    EXPECT_EQ(NewTargetPathForNode(NodeAt(fDir / "A/B/C"), previous), expected);

    // A target above the previous one: the previous path cut back to it.
    EXPECT_EQ(NewTargetPathForNode(NodeAt(fDir / "A"), previous), Chain("A"));

    // The previous path's last entry is a link to the new target's parent: the link stays, and
    // the target follows it.
    TRENodeVector throughLink = Chain("A");
    throughLink.push_back(NodeAt(fDir / "A/L"));
    ASSERT_EQ(throughLink.back().GetTargetedNode(), NodeAt(fDir / "P"));
    TRENodeVector expectedLink = throughLink;
    expectedLink.push_back(NodeAt(fDir / "P/X"));
    EXPECT_EQ(NewTargetPathForNode(NodeAt(fDir / "P/X"), throughLink), expectedLink);

    // A previous path that a node with no ancestor in it never meets, and none at all: the whole
    // chain from the top.
    const TRENodeVector unrelated{NodeAt(fDir / "A/B/C")};
    EXPECT_EQ(NewTargetPathForNode(NodeAt(fDir / "Other"), unrelated), Chain("Other"));
    EXPECT_EQ(NewTargetPathForNode(NodeAt(fDir / "Other"), TRENodeVector()), Chain("Other"));
    EXPECT_EQ(NewTargetPathForNode(NodeAt(fDir / "Other"), TRENodeVector()).back(), NodeAt(fDir / "Other"));
}

} // namespace
