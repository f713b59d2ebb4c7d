#include "Nodes/TBookmarkCreator.h"
#include "Nodes/TNodeResolver.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Platform/NodeServices/NSInternal.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nodetest::NodeAt;
using rovantest::DrainMainRunLoop;
using rovantest::SpinMainRunLoopUntil;

// A quick wait that a slow alias always outlasts, short enough to keep the tests quick.
constexpr double kShortWait = 0.02;

// The library set up for each test, with an alias (a link) whose resolution the node services'
// stand-in holds back until the test reports its outcome, and the folder it resolves to.
class NodeResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fResolver = TNodeResolver::Instance();
        ASSERT_TRUE(fResolver);
        fTargetPath = fDir.dir("target");
        fAlias = NodeAt(fDir.symlink("alias", fTargetPath));
        fTarget = NodeAt(fTargetPath);
        ASSERT_TRUE(fAlias && fTarget);
        ns::SetSlowAliasForTesting(fAlias.GetNodeRef());
    }
    void TearDown() override {
        // Ends the quick resolutions still waiting; each holds a count of the set-up until it ends.
        ns::ClearSlowAliasesForTesting();
        fResolver.reset();
        RVRovanViewGutsController::finalizeCounted();
        EXPECT_TRUE(SpinMainRunLoopUntil([] { return !RovanKitInitialized(); }));
    }

    // A callback that records "<tag> resolved|failed ..." with the nodes it is handed.
    TAliasResolutionCallback Recording(std::string tag) {
        TAliasResolutionCallback callback;
        callback.onResolved = [this, tag](const TRENode& alias, const TRENode& placeholder,
                                          const TRENode& target) {
            fCalls.push_back(tag + " resolved" + Check(alias, placeholder) +
                             (target == fTarget ? " target" : " ?"));
        };
        callback.onFailed = [this, tag](int32_t status, const TRENode& alias, const TRENode& placeholder) {
            fCalls.push_back(tag + " failed " + std::to_string(status) + Check(alias, placeholder));
        };
        return callback;
    }
    std::string Check(const TRENode& alias, const TRENode& placeholder) const {
        return std::string(alias == fAlias ? "" : " (other alias)") +
               (placeholder == fPlaceholder ? "" : " (other placeholder)");
    }
    int Tasks() const { return ns::SlowAliasTasksStartedForTesting(fAlias.GetNodeRef()); }
    void Finish(NodeEventKind kind, OSStatus status, const TRENode& target) {
        ns::FinishSlowAliasForTesting(fAlias.GetNodeRef(), kind, status, target.GetNodeRef());
    }
    // The first caller: the quick resolution times out and the library's resolution starts.
    void StartSlowResolution(std::string tag) {
        fResolver->ResolveNode(fAlias, false, true, false, kShortWait, Recording(std::move(tag)),
                               fPlaceholder);
        ASSERT_TRUE(fPlaceholder);
        ASSERT_TRUE(fPlaceholder.IsPlaceholderAliasTarget());
        ASSERT_EQ(Tasks(), 1);
    }

    rovantest::TempDir fDir;
    std::filesystem::path fTargetPath;
    std::shared_ptr<TNodeResolver> fResolver;
    TRENode fAlias, fTarget, fPlaceholder;
    std::vector<std::string> fCalls;
};

TEST_F(NodeResolverTest, TwoCallersOfOneSlowAliasShareOneTaskAndThePlaceholder) {
    StartSlowResolution("first");
    TRENode second;
    TNodeResolver::GetTargetForAlias(fAlias, false, true, Recording("second"), second);
    EXPECT_EQ(second, fPlaceholder);
    EXPECT_EQ(Tasks(), 1);
    EXPECT_EQ(fResolver->PendingRequestCountForTesting(), 1u);
    EXPECT_TRUE(fCalls.empty());

    Finish(kNodeEventAliasTargetReady, 0, fTarget);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fCalls.size() == 2; }));
    EXPECT_EQ(fCalls, (std::vector<std::string>{"first resolved target", "second resolved target"}));
    EXPECT_EQ(fResolver->PendingRequestCountForTesting(), 0u);
    // The request's observation of the alias ended with it.
    EXPECT_FALSE(fResolver->IsObservingNode(fAlias));
}

// The library's outcome, as its event and the target it then knows.
struct OutcomeCase {
    const char* name;
    NodeEventKind kind;
    OSStatus status;
    bool targetIsPlaceholder; // the target read back is the placeholder itself
    const char* expected;
};

TEST_F(NodeResolverTest, OnlyAReadyTargetThatIsNoPlaceholderResolves) {
    const OutcomeCase cases[] = {
        {"ready", kNodeEventAliasTargetReady, 0, false, "caller resolved target"},
        {"ready but still a placeholder", kNodeEventAliasTargetReady, 0, true, "caller failed 0"},
        {"failed", kNodeEventAliasTargetFailed, -43, false, "caller failed -43"},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        fCalls.clear();
        ns::SetSlowAliasForTesting(fAlias.GetNodeRef());
        StartSlowResolution("caller");
        Finish(c.kind, c.status, c.targetIsPlaceholder ? fPlaceholder : fTarget);
        ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !fCalls.empty(); }));
        EXPECT_EQ(fCalls, std::vector<std::string>{c.expected});
        EXPECT_EQ(fResolver->PendingRequestCountForTesting(), 0u);
    }
}

TEST_F(NodeResolverTest, AFailureCallbackAskingAgainGetsNilAndALaterRequestStartsAnew) {
    StartSlowResolution("first");
    TRENode askedAgain = fTarget;
    size_t pendingWhileFailing = 99;
    TAliasResolutionCallback retrying;
    retrying.onFailed = [&](int32_t, const TRENode& alias, const TRENode&) {
        TNodeResolver::GetTargetForAlias(alias, false, true, Recording("inner"), askedAgain);
        pendingWhileFailing = fResolver->PendingRequestCountForTesting();
    };
    TRENode joined;
    fResolver->ResolveNode(fAlias, false, true, false, kShortWait, std::move(retrying), joined);

    Finish(kNodeEventAliasTargetFailed, -36, TRENode());
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return pendingWhileFailing != 99; }));
    EXPECT_FALSE(askedAgain);
    EXPECT_EQ(pendingWhileFailing, 0u);
    EXPECT_EQ(fCalls, std::vector<std::string>{"first failed -36"}); // the inner callback is dropped

    // Once the callbacks are done, the alias resolves normally again.
    ns::SetSlowAliasForTesting(fAlias.GetNodeRef());
    TRENode later;
    fResolver->ResolveNode(fAlias, false, true, false, kShortWait, {}, later);
    EXPECT_TRUE(later.IsPlaceholderAliasTarget());
    EXPECT_EQ(Tasks(), 1);
    EXPECT_EQ(fResolver->PendingRequestCountForTesting(), 1u);
}

TEST_F(NodeResolverTest, ATimeOutShorterThanTheResolutionGivesNilAndStartsNoTask) {
    TRENode out = fTarget;
    TNodeResolver::GetTargetForAliasWithTimeOut(fAlias, false, true, kShortWait, out);
    EXPECT_FALSE(out);
    EXPECT_EQ(Tasks(), 0);
    EXPECT_EQ(fResolver->PendingRequestCountForTesting(), 0u);
}

TEST_F(NodeResolverTest, AReadyEventWithoutARequestChangesNothing) {
    StartSlowResolution("pending");
    const TRENode other = NodeAt(fDir.symlink("other", fTargetPath));
    fResolver->DispatchSingleNodeEventDetails(TNodeEvent(other, other, kNodeEventAliasTargetReady, 0));
    fResolver->DispatchSingleNodeEventDetails(TNodeEvent(other, other, kNodeEventAliasTargetFailed, 0));
    DrainMainRunLoop();
    DrainMainRunLoop();
    EXPECT_TRUE(fCalls.empty());
    EXPECT_EQ(fResolver->PendingRequestCountForTesting(), 1u);
    EXPECT_EQ(fResolver->PlaceholderForTesting(fAlias), fPlaceholder);
}

// Aliases the quick resolution settles: a link that resolves at once is answered without a
// request, and one whose target is missing fails at once and starts nothing either.
TEST_F(NodeResolverTest, AQuickAnswerNeedsNoRequest) {
    ns::ClearSlowAliasesForTesting();
    const TRENode file = NodeAt(fDir.file("file"));
    const TRENode link = NodeAt(fDir.symlink("to-file", fDir / "file"));
    const TRENode broken = NodeAt(fDir.symlink("broken", fDir / "missing"));

    TRENode out;
    TNodeResolver::GetTargetForAlias(link, false, true, Recording("link"), out);
    EXPECT_EQ(out, file);
    TNodeResolver::GetTargetForAlias(broken, false, true, Recording("broken"), out);
    EXPECT_FALSE(out);
    EXPECT_EQ(fResolver->PendingRequestCountForTesting(), 0u);
    DrainMainRunLoop();
    EXPECT_TRUE(fCalls.empty());
}

// A share point is observed with its server and neighbourhood ancestors (both kinds of event),
// and stopping undoes exactly that; an ordinary alias is observed alone.
TEST_F(NodeResolverTest, ASharePointIsObservedWithItsServerAncestors) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(nullptr, "neighbourhood", kNodeIsSharedNeighborhood | kNodeIsContainer, 0,
                             &made);
    const TRENode neighbourhood(made, false);
    NodeCreateNewVirtualNode(neighbourhood.GetNodeRef(), "server", kNodeIsSharedServer | kNodeIsContainer, 0,
                             &made);
    const TRENode server(made, false);
    NodeCreateNewVirtualNode(server.GetNodeRef(), "share", kNodeIsSharePoint | kNodeIsContainer, 0, &made);
    const TRENode share(made, false);
    ASSERT_EQ(share.GetParent(), server);

    EXPECT_EQ(fResolver->StartObservingNode(share, kNodeNotifyNode), kNodeNoErr);
    EXPECT_EQ(fResolver->GetObservedNodeOptions(share), NodeNotificationOptions(kNodeNotifyNode));
    EXPECT_EQ(fResolver->GetObservedNodeOptions(server),
              NodeNotificationOptions(kNodeNotifyNode | kNodeNotifyChildren));
    EXPECT_EQ(fResolver->GetObservedNodeOptions(neighbourhood),
              NodeNotificationOptions(kNodeNotifyNode | kNodeNotifyChildren));
    fResolver->StopObservingNode(share, kNodeNotifyNode);
    EXPECT_FALSE(fResolver->IsObservingNode(share));
    EXPECT_FALSE(fResolver->IsObservingNode(server));
    EXPECT_FALSE(fResolver->IsObservingNode(neighbourhood));

    EXPECT_EQ(fResolver->StartObservingNode(fAlias, kNodeNotifyNode), kNodeNoErr);
    EXPECT_FALSE(fResolver->IsObservingNode(fTarget.GetParent()));
    fResolver->StopObservingNode(fAlias, kNodeNotifyNode);
    EXPECT_FALSE(fResolver->IsObservingNode(fAlias));
}

// A bookmark-data event completes the node's request: every callback in order, with the failure
// status when the event carries no data; a node without a request is left alone.
TEST_F(NodeResolverTest, ABookmarkEventCompletesTheNodesRequest) {
    std::shared_ptr<TBookmarkCreator> creator = TBookmarkCreator::Instance();
    ASSERT_TRUE(creator);
    std::vector<std::string> calls;
    auto recording = [&](std::string tag) {
        TBookmarkCreationCallback callback;
        callback.onCreated = [&calls, tag](const TRENode&, const QOData*) {
            calls.push_back(tag + " created");
        };
        callback.onFailed = [&calls, tag](const TRENode&, int32_t status) {
            calls.push_back(tag + " failed " + std::to_string(status));
        };
        return callback;
    };
    creator->AddRequestForTesting(fTarget, nullptr, recording("one"));
    creator->AddRequestForTesting(fTarget, nullptr, recording("two"));
    creator->DispatchSingleNodeEventDetails(TNodeEvent(fAlias, fAlias, kNodeEventBookmarkData, 0));
    EXPECT_TRUE(calls.empty());

    creator->DispatchSingleNodeEventDetails(TNodeEvent(fTarget, fTarget, kNodeEventBookmarkData, 0));
    // A program-made event holds no bookmark data: the library's parameter error.
    EXPECT_EQ(calls, (std::vector<std::string>{"one failed " + std::to_string(kNodeParamErr),
                                               "two failed " + std::to_string(kNodeParamErr)}));
    calls.clear();
    creator->DispatchSingleNodeEventDetails(TNodeEvent(fTarget, fTarget, kNodeEventBookmarkData, 0));
    EXPECT_TRUE(calls.empty());
}

} // namespace
