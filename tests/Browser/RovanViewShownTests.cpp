// The embeddable view shown over a real folder, for what only a shown browser can answer: the
// host's preselection by URL (which folder it shows, what it selects, and when it selects
// nothing), two reloads asked for in one turn, a collapse that freezes the laid-out size, and
// the host's changed mind about which items are enabled: refreshed rows, a click on a dimmed one.
#include "Shared/RV_TUserDefaults.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Platform/Defaults/QOUserDefaults.h"
#include "Sidebar/TSidebarController.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListNameField.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOWindow.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Browser/RovanViewTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// A recording host that also answers which items are enabled (the one-argument form).
class RVDimmingRovanViewDelegate : public RVRecordingRovanViewDelegate {
    QO_CLASS(RVDimmingRovanViewDelegate, RVRecordingRovanViewDelegate)
public:
    std::set<std::string> disabledPaths;
    bool rovanView_shouldEnableURL(RVRovanView* view, QOURL* url) override {
        (void)view;
        QOString* path = url ? url->path() : nullptr;
        return !path || !disabledPaths.count(path->utf8());
    }

protected:
    ~RVDimmingRovanViewDelegate() override = default;
};

QO_DEFINE_CLASS(RVDimmingRovanViewDelegate, RVRecordingRovanViewDelegate)
QO_METHOD(rovanView_shouldEnableURL, "rovanView:shouldEnableURL:")
QO_END_CLASS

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

namespace {

QOPoint CentreOf(QOView* view) {
    const QORect b = view->bounds();
    return view->convertPoint_toView({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
}

void PostAndSend(const std::vector<QOEvent*>& events) {
    for (QOEvent* event : events)
        QOApp->postEvent_atStart(event, false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
    rovantest::DrainMainRunLoop();
}

} // namespace

// The host changes its mind: refreshContents makes every shown row ask again (Beta's drawn
// dimmed, then enabled), keeps of the selection only what the host lets be selected, and a
// click on the dimmed row's name is handed to the host as its URL while dimmed rows may be
// clicked (and selects nothing).
TEST_F(RovanViewShown, RefreshContentsRedrawsTheShownRowsAndADimmedRowsClickReachesTheHost) {
    TQORef<RVDimmingRovanViewDelegate> host = AdoptQORef(new RVDimmingRovanViewDelegate);
    fView->setDelegate(host.get());
    auto* list = qo_cast<RV_TListViewController>(fView->activeContainer()->browserViewController());
    ASSERT_TRUE(list);
    RV_TListView* outline = list->listView();
    auto rowOf = [&](const std::string& name) -> QOInteger {
        const std::string path = (fFolder / name).string();
        for (QOInteger row = 0; row < outline->numberOfRows(); ++row) {
            TQORef<QOURL> url = ListViewItemNode(outline->itemAtRow(row)).FilePathURL();
            if (url && url->path()->utf8() == path) return row;
        }
        return -1;
    };
    auto dimmed = [&](const std::string& name) {
        const QOInteger row = rowOf(name);
        RV_TListNameCellView* cell = row >= 0 ? outline->nameCellViewAtRow(row) : nullptr;
        return cell && cell->isDimmed();
    };
    ASSERT_GE(rowOf("Beta.txt"), 0);
    ASSERT_FALSE(dimmed("Beta.txt"));

    // Beta and Gamma selected; the host now dims Beta and refuses to let Gamma be selected.
    list->setSelectedNodes_byExtendingSelection(
        {TRENode(URLOf(fFolder / "Beta.txt")), TRENode(URLOf(fFolder / "Gamma.txt"))}, false);
    ASSERT_TRUE(SpinUntil([&] { return Selected().size() == 2; }));
    host->disabledPaths = {(fFolder / "Beta.txt").string()};
    host->unselectablePaths = {(fFolder / "Gamma.txt").string()};
    fView->refreshContents();
    EXPECT_TRUE(SpinUntil([&] { return dimmed("Beta.txt"); })) << "the shown row is not drawn again";
    EXPECT_FALSE(dimmed("Alpha.txt"));
    EXPECT_EQ(Selected(), (std::vector<std::string>{(fFolder / "Beta.txt").string()}));

    // Only Gamma selected, which the host refuses: nothing stays selected.
    list->setSelectedNodes_byExtendingSelection({TRENode(URLOf(fFolder / "Gamma.txt"))}, false);
    ASSERT_TRUE(SpinUntil([&] { return Selected().size() == 1; }));
    fView->refreshContents();
    EXPECT_TRUE(SpinUntil([&] { return Selected().empty(); }));

    // A click on the dimmed row's name while dimmed rows may be clicked.
    fView->setCanClickDisabledFiles(true);
    RV_TListNameCellView* cell = outline->nameCellViewAtRow(rowOf("Beta.txt"));
    ASSERT_TRUE(cell);
    const QOPoint at = CentreOf(cell->nameTextField());
    PostAndSend({toolkittest::Mouse(QOEventTypeLeftMouseDown, at, fWindow.get()),
                 toolkittest::Mouse(QOEventTypeLeftMouseUp, at, fWindow.get())});
    EXPECT_EQ(host->Count("rovanView:clickedOnDisabledURL:"), 1u);
    ASSERT_FALSE(host->calls.empty());
    EXPECT_EQ(host->calls.back().argument, (fFolder / "Beta.txt").string());
    EXPECT_TRUE(Selected().empty());

    // The host enables Beta again: the row is drawn enabled after the next refresh.
    host->disabledPaths.clear();
    fView->refreshContents();
    EXPECT_TRUE(SpinUntil([&] { return !dimmed("Beta.txt"); }));
    fView->setDelegate(fHost.get());
}

// The media browser style asked for over a plain folder: the panel goes to it when the sidebar
// has the media node of the last media type chosen in an open panel, and otherwise keeps to the
// style it had.
TEST_F(RovanViewShown, TheMediaStyleOverAPlainFolderNeedsTheLastMediaTypesNode) {
    nodetest::CustomNodeReleases releases;
    std::shared_ptr<TSidebarController> sidebar = TSidebarController::Instance(true);
    ASSERT_TRUE(sidebar);
    sidebar->SetMediaBrowserShownTypes(1ul << 1); // photos only
    QOUserDefaults* defaults = QOUserDefaults::standardUserDefaults();
    RVContainerController* container = fView->activeContainer();
    ASSERT_TRUE(container);
    const TViewStyle before = container->viewStyle();
    ASSERT_NE(before, TViewStyle('medv'));

    _QONavSaveMediaBrowserType(2); // movies: no node for it
    container->setViewStyle('medv');
    EXPECT_EQ(container->viewStyle(), before);

    _QONavSaveMediaBrowserType(1);
    container->setViewStyle('medv');
    EXPECT_EQ(container->viewStyle(), TViewStyle('medv'));
    container->setViewStyle(before);
    defaults->removeObjectForKey(QOSTR(kQONavPanelMediaBrowserTypeForOpenModeKey));
}
