// The embeddable view shown over a real folder, for what only a shown browser can answer: the
// host's preselection by URL (which folder it shows, what it selects, and when it selects
// nothing), two reloads asked for in one turn, and a collapse that freezes the laid-out size.
#include "Shared/RV_TUserDefaults.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOWindow.h"
#include "tests/Browser/RovanViewTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace Sel = RVRovanViewDelegateSelectors;
using rovantest::PathsOf;
using rovantest::URLOf;

// An open panel's view over a folder of three files and a subfolder with two, expanded, in an
// offscreen window, with a recording host.
class RovanViewShown : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder.file("Alpha.txt", "alpha");
        fFolder.file("Beta.txt", "beta");
        fFolder.file("Gamma.txt", "gamma");
        fFolder.dir("Sub");
        fFolder.file("Sub/Inner.txt", "inner");
        fFolder.file("Sub/Other.txt", "other");

        QODictionary* options =
            QODictionary::dictionaryWithPairs({{QOSTR("saveMode"), QONumber::numberWithBool(false)},
                                               {QOSTR("viewStyle"), QONumber::numberWithInteger(1)},
                                               {QOSTR("defaultDirectory"), URLOf(fFolder.path())}});
        fWindow = rovantest::MakeHostWindow();
        fView = rovantest::MakeRovanView(options);
        fHost = rovantest::MakeRecordingDelegate();
        fView->setDelegate(fHost.get());
        fWindow->setContentView(fView.get());
        fView->setExpanded(true);
        fWindow->makeKeyAndOrderFront(nullptr);
        fView->windowOrderedIn();
        ASSERT_TRUE(Settled(fFolder.path()));
    }
    void TearDown() override {
        fView->windowOrderedOut();
        fWindow->orderOut(nullptr);
    }

    bool SpinUntil(const std::function<bool()>& condition, double seconds = 30.0) {
        return rovantest::SpinWithNodeEventsUntil(condition, seconds);
    }
    bool ShowsFolder(const std::filesystem::path& folder) { return rovantest::DirectoryIs(fView.get(), folder); }
    // The browser shows `folder`, listed whole, no URL or reload is still waiting (while a URL
    // resolves, directoryURL already answers it), and what was queued for this turn has run.
    bool Settled(const std::filesystem::path& folder) {
        const bool settled = SpinUntil([&] {
            RVRovanViewGutsController* guts = fView->controller();
            RVContainerController* container = fView->activeContainer();
            RV_TBrowserViewController* browser = container ? container->browserViewController() : nullptr;
            RV_TBrowserViewDataSource* source = container ? container->dataSource() : nullptr;
            if (!browser || !source || guts->pendingTargetURLCountForTesting() != 0 ||
                guts->forcedReloadIsPendingForTesting() || container->isPopulationInProgress())
                return false;
            TQORef<QOURL> shown = browser->target().FilePathURL();
            return shown && shown->path()->utf8() == folder.string() && ShowsFolder(folder) &&
                   source->containerNodeIsPopulated(browser->target()) && !source->isBusy();
        });
        rovantest::DrainMainRunLoop();
        return settled;
    }
    std::vector<std::string> Selected() { return PathsOf(fView->selectedRawURLs()); }

    rovantest::TempDir fFolder;
    TQORef<QOWindow> fWindow;
    TQORef<RVRovanView> fView;
    TQORef<RVRecordingRovanViewDelegate> fHost;
};

// The walk over the host's URLs: the first one handled decides the folder shown (a folder is
// gone into, a file's parent is shown); a refused first URL still moves the browser and, without
// multiple selection, ends the walk; a collapsed panel moves the browser but selects nothing.
TEST_F(RovanViewShown, SetSelectedURLsMovesTheBrowserAndSelectsWhatTheRulesAllow) {
    struct Case {
        const char* what;
        std::vector<const char*> urls; // relative to the folder
        std::vector<const char*> refused;
        bool multiple;
        bool collapsed;
        const char* shows; // "" is the folder itself
        std::vector<const char*> selects;
    };
    const std::vector<Case> cases{
        {"a folder is gone into", {"Sub"}, {}, false, false, "Sub", {}},
        {"a file shows its parent, selected", {"Sub/Inner.txt"}, {}, false, false, "Sub", {"Sub/Inner.txt"}},
        {"three URLs, one selection: the first only",
         {"Gamma.txt", "Alpha.txt", "Beta.txt"}, {}, false, false, "", {"Gamma.txt"}},
        {"a first URL refused still moves the browser, then the walk ends",
         {"Sub/Inner.txt", "Sub/Other.txt"}, {"Sub/Inner.txt"}, false, false, "Sub", {}},
        {"with multiple selection the walk goes on past a refused first URL",
         {"Sub/Inner.txt", "Sub/Other.txt"}, {"Sub/Inner.txt"}, true, false, "Sub", {"Sub/Other.txt"}},
        {"a collapsed panel moves the browser and selects nothing",
         {"Sub/Inner.txt"}, {}, false, true, "Sub", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts in the folder, nothing selected, expanded.
        fView->setExpanded(true);
        fHost->unselectablePaths.clear();
        fView->setDirectoryURL(URLOf(fFolder.path()));
        ASSERT_TRUE(Settled(fFolder.path()));
        fView->activeContainer()->browserViewController()->setSelectedNodes_byExtendingSelection(TRENodeVector(), false);
        ASSERT_TRUE(Selected().empty());

        fView->setAllowsMultipleSelection(c.multiple);
        for (const char* refused : c.refused)
            fHost->unselectablePaths.insert((fFolder / refused).string());
        if (c.collapsed) fView->setExpanded(false);
        QOMutableArray* urls = QOMutableArray::mutableArray();
        for (const char* url : c.urls)
            urls->addObject(URLOf(fFolder / url));
        fView->setSelectedURLs(urls);

        const std::filesystem::path shown = *c.shows ? fFolder / c.shows : fFolder.path();
        std::vector<std::string> expected;
        for (const char* path : c.selects)
            expected.push_back((fFolder / path).string());
        ASSERT_TRUE(Settled(shown));
        if (!expected.empty()) {
            EXPECT_TRUE(SpinUntil([&] { return Selected() == expected; }, 30.0));
        }
        EXPECT_EQ(Selected(), expected);
    }
}

// Two reloads asked for in one turn queue one: the host hears the folder as often as for a
// single reload, no second pass is left to shadow the shown folder with a remembered URL, and
// once it is over a new reload can be queued.
TEST_F(RovanViewShown, TwoReloadsInATurnReloadOnce) {
    RVRovanViewGutsController* guts = fView->controller();
    auto noticesOfReloads = [&](int reloads) {
        const size_t before = fHost->Count(Sel::kDidChangeToDirectoryURL);
        for (int i = 0; i < reloads; ++i)
            guts->reloadView();
        EXPECT_TRUE(guts->forcedReloadIsPendingForTesting());
        EXPECT_TRUE(Settled(fFolder.path()));
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(guts->lastTargetedURLForTesting(), nullptr) << reloads << " reloads";
        return fHost->Count(Sel::kDidChangeToDirectoryURL) - before;
    };
    const size_t one = noticesOfReloads(1);
    ASSERT_GT(one, 0u); // a reload applies the folder again
    EXPECT_EQ(noticesOfReloads(2), one);
    EXPECT_EQ(noticesOfReloads(1), one);
}

// Collapsing freezes the guts' view at the size the window laid out: the width required, the
// height at 748 and at least the view's height at 749, so a resized window leaves the guts as
// they were; expanding removes the three and the guts follow the view again.
TEST_F(RovanViewShown, CollapseFreezesTheLaidOutSizeAndExpandingLetsItFollow) {
    QOView* gutsView = fView->controller()->view();
    ASSERT_TRUE(gutsView);
    fWindow->layoutIfNeeded();
    const QOSize shown = gutsView->frame().size;
    ASSERT_GT(shown.width, 0);
    ASSERT_GT(shown.height, 0);

    fView->setExpanded(false);
    QOArray* frozen = fView->gutsViewFrozenCollapsedSizeConstraints();
    ASSERT_TRUE(frozen);
    ASSERT_EQ(frozen->count(), 3u);
    auto at = [&](QOUInteger i) { return static_cast<QOLayoutConstraint*>(frozen->objectAtIndex(i)); };
    EXPECT_EQ(at(0)->constant(), shown.width);
    EXPECT_EQ(at(0)->priority(), QOLayoutPriorityRequired);
    EXPECT_EQ(at(1)->constant(), shown.height);
    EXPECT_EQ(at(1)->priority(), 748);
    EXPECT_EQ(at(2)->priority(), 749);
    TQORef<QOArray> kept(frozen);

    // A wider window leaves the collapsed guts at their frozen width.
    fWindow->setContentSize(QOSize{shown.width + 120, shown.height});
    fWindow->layoutIfNeeded();
    EXPECT_EQ(gutsView->frame().size.width, shown.width);

    fView->setExpanded(true);
    EXPECT_EQ(fView->gutsViewFrozenCollapsedSizeConstraints(), nullptr);
    for (QOUInteger i = 0; i < 3; ++i)
        EXPECT_FALSE(static_cast<QOLayoutConstraint*>(kept->objectAtIndex(i))->isActive()) << i;
    fWindow->layoutIfNeeded();
    EXPECT_EQ(gutsView->frame().size.width, fView->frame().size.width);
    EXPECT_GT(gutsView->frame().size.width, shown.width);
}

// Not made here: the placeholder cases of the selection (selectedURLs with a cloud placeholder
// selected, for a host answering false and true to items needing download) and the deferred open
// after a download. A node is a placeholder only when its name is a placeholder's, and no name is
// one until the cloud subsystem exists, so no such node can be listed in a folder.

} // namespace

// The embeddable view on an ordinary folder shows no path bar, even with preference 43 on: its
// sense of place is the location pop-up.
TEST_F(RovanViewShown, AFolderShowsNoPathBarEvenWithThePreferenceOn) {
    RV_TUserDefaults::setBool_forRegID(true, UDefaults::RegistryID(43));
    fView->setDirectoryURL(URLOf(fFolder.path() / "Sub"));
    ASSERT_TRUE(Settled(fFolder.path() / "Sub"));
    RVContainerController* container = fView->activeContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_FALSE(container->isPathBarVisible());
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(43));
}
