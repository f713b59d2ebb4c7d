// The base pane's answers to its browser view controllers, the answers that follow other answers
// when a subclass overrides them, and its tear-down.
#include "Browser/RV_TBrowserContainerController.h"
#include "Nodes/NodeTestSupport.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TUIPolicyManager.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "support/TestBrowserContainerController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using nodetest::VirtualNode;

// Asks a container with no answers set each policy question and compares the reply with a fixed
// table. Every row holds its question as a closure, so a single loop can put them all, whatever
// their arguments, and name the row that fails. Changing a default in the base pane means changing
// its row here.
TEST(BrowserContainerController, BasePolicyAnswers) {
    auto made = rovantest::MakeTestContainer(); // with nothing set, the base answers
    // The closures below reach the pane through this raw pointer, so `made` has to stay alive
    // until the loop has finished.
    RV_TBrowserContainerController* c = made.get();
    const TRENode node = VirtualNode("item");
    const struct {
        const char* what;
        std::function<bool()> ask;
        bool answer;
    } cases[] = {
        {"canDuplicateItems", [&] { return c->canDuplicateItems(); }, true},
        {"canRenameItems", [&] { return c->canRenameItems(); }, true},
        {"canMoveItemsToTrash", [&] { return c->canMoveItemsToTrash(); }, true},
        {"canSelectNode:", [&] { return c->canSelectNode(node); }, true},
        {"allowsMultipleSelection", [&] { return c->allowsMultipleSelection(); }, true},
        {"canShare", [&] { return c->canShare(); }, true},
        {"optivShouldShowOpenButtonForNode:", [&] { return c->optivShouldShowOpenButtonForNode(node); },
         true},
        {"targetHasCloudLibraries", [&] { return c->targetHasCloudLibraries(); }, true},
        {"showScopeBar", [&] { return c->showScopeBar(); }, true},
        {"canClickDimmedNodes", [&] { return c->canClickDimmedNodes(); }, false},
        {"isBackupBrowser", [&] { return c->isBackupBrowser(); }, false},
        {"isSnapshotImageBrowser", [&] { return c->isSnapshotImageBrowser(); }, false},
        {"isChronarBrowser", [&] { return c->isChronarBrowser(); }, false},
        {"isDesktop", [&] { return c->isDesktop(); }, false},
        {"allowsNewDocumentButton", [&] { return c->allowsNewDocumentButton(); }, false},
        {"isAppCentric", [&] { return c->isAppCentric(); }, false},
        {"shouldTypeSelectForEvent:",
         [&] { return c->shouldTypeSelectForEvent_withCurrentSearchString(nullptr, nullptr); }, false},
        {"downloadsUbiquitousContents", [&] { return c->downloadsUbiquitousContents(); }, false},
        {"allowsBrowsingPackages", [&] { return c->allowsBrowsingPackages(); }, false},
        {"nodeIsExcluded:", [&] { return c->nodeIsExcluded(node); }, false},
        // What the pane learns from its settings, search and cloud locations: nothing yet.
        {"inBrowseMode", [&] { return c->inBrowseMode(); }, false},
        {"isNimbra", [&] { return c->isNimbra(); }, false},
        {"nodeIsInNimbra:", [&] { return c->nodeIsInNimbra_allowQueryHits(node, true); }, false},
        // Without a style the name order is ascending (the icon and column views' rule).
        {"shouldSortInIncreasingOrderForSortBy:",
         [&] { return c->shouldSortInIncreasingOrderForSortBy('dnam'); }, true},
        {"shouldSortFoldersFirstForSortBy:groupBy:",
         [&] { return c->shouldSortFoldersFirstForSortBy_groupBy('dnam', 0); }, false},
    };
    // The expectation does not stop the test, so one run reports every row that differs.
    for (const auto& test : cases)
        EXPECT_EQ(test.ask(), test.answer) << test.what;

    // With no override the three node mappings are the identity: the node passed in comes back.
    EXPECT_EQ(c->originalNodeForNode(node), node);
    EXPECT_EQ(c->targetForOriginalNode(node), node);
    EXPECT_EQ(c->liveViewSettingsNodeForNode(node), node);
    EXPECT_FALSE(c->snapshotNode());
    EXPECT_EQ(c->viewSettings(), nullptr);
    EXPECT_EQ(c->groupBy(), 0u);
    EXPECT_EQ(c->searchFieldText().Length(), 0);
    EXPECT_EQ(c->browserViewController(), nullptr);
}

TEST(BrowserContainerController, DerivedAnswersFollowTheOverriddenOnes) {
    auto c = rovantest::MakeTestContainer();
    // The rows are the full truth table of an "or": backup alone, snapshot alone or both give
    // true, and only neither gives false.
    const struct {
        bool backup, snapshot, chronar;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& test : cases) {
        // Both answers are written for every row, because the container is shared and a value left
        // from the row before would change the result.
        c->answers.isBackupBrowser = test.backup;
        c->answers.isSnapshotImageBrowser = test.snapshot;
        // The two flags are printed one after the other, so "truefalse" marks the row with backup
        // set and snapshot clear.
        EXPECT_EQ(c->isChronarBrowser(), test.chronar) << test.backup << test.snapshot;
    }

    // An item the pane dims is disabled in a panel.
    const TRENode dimmed = VirtualNode("dimmed"), plain = VirtualNode("plain");
    // The closure holds `dimmed` by reference, so it may be asked only while this test's locals
    // exist.
    c->answers.nodeIsDimmed = [&](const TRENode& node) { return node == dimmed; };
    EXPECT_TRUE(c->panelDisableNode(dimmed));
    EXPECT_FALSE(c->panelDisableNode(plain));
}

TEST(BrowserContainerController, TheShareButtonIsOffWhileBrowsingBackups) {
    auto c = rovantest::MakeTestContainer();
    // The interface level is static state shared with other tests, so it is saved here and put
    // back on the last line. The checks between are EXPECTs: a failing ASSERT would return early
    // and leave the changed level behind.
    const uint32_t level = TUIPolicyManager::GetInterfaceLevel();
    TUIPolicyManager::SetInterfaceLevelForTesting(TUIPolicyManager::kInterfaceLevelBackup);
    EXPECT_FALSE(c->shouldEnableShareButton());
    TUIPolicyManager::SetInterfaceLevelForTesting(TUIPolicyManager::kInterfaceLevelFull);
    // The same container now answers the other way, which shows that the level is read at each
    // call and not remembered from the first one.
    EXPECT_TRUE(c->shouldEnableShareButton());
    TUIPolicyManager::SetInterfaceLevelForTesting(level);
}

TEST(BrowserContainerController, TearDownRunsOnceAndWeakReferencesLetGo) {
    auto c = rovantest::MakeTestContainer();
    const TQOWeakPtr<RV_TBrowserContainerController> weak(c.get());
    c->aboutToTearDown();
    EXPECT_TRUE(c->isTornDown());
    // A repeated tear-down must be harmless: the call returns and the pane still counts as torn
    // down.
    c->aboutToTearDown();
    EXPECT_TRUE(c->isTornDown());
    QOAutoreleasePool pool;
    // `c` still owns the pane here, so the empty result comes from the tear-down and not from the
    // object's destruction.
    EXPECT_EQ(weak.Lock(), nullptr);
}

// The sidebar asks its window's pane through the delegate protocol, until the pane is torn down.
TEST(BrowserContainerController, TheSidebarsDelegateIsThePaneUntilItIsTornDown) {
    auto c = rovantest::MakeTestContainer();
    TQORef<RV_TSidebarViewController> sidebar = AdoptQORef(new RV_TSidebarViewController);
    sidebar->setDelegate(c.get());
    TSidebarViewControllerDelegate* d = sidebar->delegate();
    // Stops the test on null, since `d` is dereferenced below.
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(c->respondsToSelector(QOSel("sidebarTarget")));
    EXPECT_TRUE(c->respondsToSelector(QOSel("openLocation:origin:")));
    // The expected values are the pane's own answers, not constants, so these checks hold whatever
    // the defaults are, as long as the delegate gives the same ones.
    EXPECT_EQ(d->target(), c->target());
    EXPECT_EQ(d->sidebarTarget(), c->sidebarTarget());
    EXPECT_EQ(d->viewStyle(), c->viewStyle());
    EXPECT_EQ(d->shouldShowRecents(), c->shouldShowRecents());
    EXPECT_FALSE(d->handleOptivWithEvent(nullptr));
    c->aboutToTearDown();
    QOAutoreleasePool pool;
    // The sidebar is asked afresh, because `d` is a plain pointer from before the tear-down and
    // would not turn null. The pane itself is still alive through `c`.
    EXPECT_EQ(sidebar->delegate(), nullptr);
}

} // namespace
