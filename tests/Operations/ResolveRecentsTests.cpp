// Recent-items proxies in a selection stand for the items they resolve to; everything else stays.
#include "Nodes/NodeTestSupport.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Operations/TNodeOperations.h"

#include <gtest/gtest.h>

namespace {

using nodetest::RecentsProxy;

} // namespace

TEST(ResolveRecents, ProxiesBecomeTheirTargetsInPlaceAndOtherNodesStay) {
    const nodetest::CustomNodeReleases releases;
    const TRENode first = nodetest::VirtualNode("first");
    const TRENode target = nodetest::VirtualNode("target");
    const TRENode alias = nodetest::VirtualNode("alias", 0x10);
    auto [proxy, custom] = TCustomNode::MakeInstance<RecentsProxy>();
    custom->target = target;
    ASSERT_TRUE(proxy.NodeIsAny(0x4000000000000));

    const TRENodeVector selection{first, proxy, alias, proxy};
    EXPECT_EQ(TNodeOperations::ResolveRecents(selection), (TRENodeVector{first, target, alias, target}));
    EXPECT_TRUE(TNodeOperations::ResolveRecents(TRENodeVector{}).empty());
    // Over ranges: a part of the selection in order, and the whole of it reversed.
    EXPECT_EQ(TNodeOperations::ResolveRecents(selection.begin() + 1, selection.end() - 1),
              (TRENodeVector{target, alias}));
    EXPECT_EQ(TNodeOperations::ResolveRecents(selection.crbegin(), selection.crend()),
              (TRENodeVector{target, alias, target, first}));
}
