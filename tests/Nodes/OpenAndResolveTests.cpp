// What a node opens into and resolves to until alias nodes exist: the folder to open for a node,
// the path pop-up's nodes, the presentation node, and a custom node's resolution, alias chain and
// opening.
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace nodetest;

namespace {

// Runs the checks on real nodes over a small temporary tree and on custom nodes made inside the
// tests. Set-up goes from the base fixture to the node factory and then the tree, and tear-down
// ends with the base, so the factory lives wholly within the base fixture's set-up. The tests
// share only this fixture, and gtest builds a new one for each of them.
class OpenAndResolveTest : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        TRENodeFactory::Initialize();
        fDir.tree({"a/", "a/b/", "a/b/c"});
    }
    void TearDown() override {
        TRENodeFactory::AboutToTearDown();
        // Has to sit between the two factory calls, so that what is still queued runs before
        // Finalize.
        Drain();
        TRENodeFactory::Finalize();
        NodeEventsTest::TearDown();
    }
    rovantest::TempDir fDir;
};

TEST_F(OpenAndResolveTest, TheFolderToOpenForANode) {
    // The pair is the client node and the object behind it; holding placeholder keeps the object
    // attached while the cases run.
    auto [placeholder, custom] = TCustomNode::MakeInstance<TEmptyCustomNode>();
    ASSERT_TRUE(custom);
    struct Case {
        const char* what;
        TRENode node;
        TRENode expected;
    };
    const Case cases[] = {
        {"a file opens its folder", NodeAt(fDir / "a/b/c"), NodeAt(fDir / "a/b")},
        {"a folder opens its parent", NodeAt(fDir / "a/b"), NodeAt(fDir / "a")},
        {"the startup disk opens the computer", TRENodeFactory::StartupDisk(), TRENodeFactory::Computer()},
        {"the computer has none", TRENodeFactory::Computer(), TRENode()},
        {"a custom node without a parent has none", placeholder, TRENode()},
        {"the nil node has none", TRENode(), TRENode()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.node.ParentOriginalNodeToOpen(), c.expected) << c.what;
    // Until the document containers exist the documents folder is shown as itself.
    const TRENode documents = TRENodeFactory::Documents();
    ASSERT_TRUE(documents);
    EXPECT_EQ(documents.PresentationNode(), documents);
    EXPECT_FALSE(StorlinkContainerNode(documents)) << "no file-provider domains";
}

TEST_F(OpenAndResolveTest, ThePopUpPathRunsFromTheNodeUpToTheComputer) {
    const std::vector<TRENode> path = NodeAt(fDir / "a/b/c").GetOriginalPopupPath();
    // Stops the test on a short path, since the indexes below, up to path[2] and size() - 2, would
    // otherwise run out of range.
    ASSERT_GE(path.size(), 4u);
    EXPECT_EQ(path[0], NodeAt(fDir / "a/b/c"));
    EXPECT_EQ(path[1], NodeAt(fDir / "a/b"));
    EXPECT_EQ(path[2], NodeAt(fDir / "a"));
    EXPECT_EQ(path.back(), TRENodeFactory::Computer());
    // Counted from the end because the number of folders between a and the disk depends on where
    // the temporary directory lies.
    EXPECT_EQ(path[path.size() - 2], TRENodeFactory::StartupDisk());
    EXPECT_TRUE(TRENode().GetOriginalPopupPath().empty());
}

TEST_F(OpenAndResolveTest, ACustomNodeResolvesToItselfAndOpensNothing) {
    auto [client, custom] = TCustomNode::MakeInstance<TEmptyCustomNode>();
    ASSERT_TRUE(custom);
    int calls = 0;
    TAliasResolutionCallback callback;
    callback.onResolved = [&](const TRENode&, const TRENode&, const TRENode&) { ++calls; };
    callback.onFailed = [&](int32_t, const TRENode&, const TRENode&) { ++calls; };
    // Starts as an unrelated folder, so the comparison with client passes only if the call
    // overwrites it.
    TRENode out = NodeAt(fDir / "a");
    EXPECT_EQ(custom->GetResolvedNode(out, true, std::move(callback)), 0);
    EXPECT_EQ(out, client);
    // Cleared so that the second call cannot pass on the first one's result.
    out = TRENode();
    EXPECT_EQ(custom->GetResolvedNode(out, false), 0);
    EXPECT_EQ(out, client);
    TAliasResolutionCallback chain;
    chain.onResolved = [&](const TRENode&, const TRENode&, const TRENode&) { ++calls; };
    EXPECT_EQ(custom->FollowAliasChain(false, std::move(chain)), client);
    // One counter serves both callback sets, so zero covers GetResolvedNode and FollowAliasChain
    // together.
    EXPECT_EQ(calls, 0) << "nothing to resolve, nothing reported";

    struct Origin : ISpawnOrigin {};
    EXPECT_EQ(custom->Open(std::make_shared<Origin>()), 0);
    EXPECT_EQ(custom->Open(nullptr), 0);
}

} // namespace
