// Nodes inside the generic facilities: value-or-error results, callables, value switchers and
// the whole-container algorithms.
#include "NodeTestSupport.h"
#include "Nodes/TRENode.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/optional_err.h"
#include "Shared/rovan_algorithm_extras.h"
#include "Shared/unique_function.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using nodetest::CountedNode;
using nodetest::NodeAt;

namespace {

TEST(NodeValueInstances, ResultsCallablesAndSwitchersHoldTheirOwnReference) {
    CountedNode counted;
    {
        const TRENode node(counted.TakeCreatedReference(), false);

        // A failed result still carries a value; the fallback is what callers read.
        rstd::optional_err<TRENode> failed(TRENode(node), kNodeInvalidNodeErr);
        EXPECT_THROW(failed.value(), const char*);
        EXPECT_FALSE(failed.value_or(TRENode()));
        rstd::optional_err<TRENode> found{TRENode(node)};
        EXPECT_EQ(std::move(found).value_or(TRENode()), node);

        TRENode seen;
        rstd::unique_function<void(const TRENode&)> remember = [&seen](const TRENode& n) { seen = n; };
        remember(node);
        EXPECT_EQ(seen, node);

        // The switcher keeps a copy of the node it saved and writes it back at the end.
        TRENode beingReloaded;
        {
            TSelectorValueSwitcher<TRENode> switcher([&] { return beingReloaded; },
                                                     [&](const TRENode& n) { beingReloaded = n; }, node);
            EXPECT_EQ(beingReloaded, node);
        }
        EXPECT_FALSE(beingReloaded);
        {
            beingReloaded = node;
            TSelectorValueSwitcher<TRENode> switcher([&] { return beingReloaded; },
                                                     [&](const TRENode& n) { beingReloaded = n; }, TRENode());
            beingReloaded = TRENode(); // the saved copy alone keeps the item
            EXPECT_EQ(CountedNode::Releases(), 0);
        }
        EXPECT_EQ(beingReloaded, node);
        beingReloaded = TRENode();
        seen = TRENode();
    }
    EXPECT_EQ(CountedNode::Releases(), 1);
}

TEST(NodeValueInstances, AlgorithmsCompareNodesByIdentity) {
    rovantest::TempDir dir;
    dir.tree({"a", "b"});
    namespace rae = rovan_algorithm_extras;
    std::vector<TRENode> nodes{NodeAt(dir / "a"), NodeAt(dir / "b"), NodeAt(dir / "a")};
    // A separate lookup of the same file is the same node.
    EXPECT_EQ(rae::find(nodes, NodeAt(dir / "b")) - nodes.begin(), 1);
    auto it = rae::erase_first(nodes, NodeAt(dir / "a"));
    EXPECT_EQ(it, nodes.begin());
    EXPECT_EQ(nodes, (std::vector<TRENode>{NodeAt(dir / "b"), NodeAt(dir / "a")}));
    EXPECT_EQ(rae::erase_first(nodes, TRENode()), nodes.end());
    std::map<TRENode, int> counts{{NodeAt(dir / "a"), 1}};
    EXPECT_TRUE(rae::contains(counts, NodeAt(dir / "a")));
    EXPECT_FALSE(rae::contains(counts, NodeAt(dir / "b")));
}

} // namespace
