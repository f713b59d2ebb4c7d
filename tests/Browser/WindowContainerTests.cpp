// The browser window container: a pane over real folders in an offscreen window, with a recording
// delegate of its three protocols, shown by the list view controller.
#include "Browser/BrowserContainerProtocols.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TBrowserViewSwitchAnimator.h"
#include "Browser/RV_TSidebarSplitViewController.h"
#include "Browser/RV_TWindowHistory.h"
#include "Browser/TTypeSelect.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/UAlerts.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "WindowContainerSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace containertest;

// Counts the commands that reach the browser view controller by forwarding.
int gForwardedCommands = 0;

// A list controller with one command of its own, and a container that shows every style with it.
class RVProbeListViewController : public RV_TListViewController {
    QO_CLASS(RVProbeListViewController, RV_TListViewController)
public:
    void cmdProbe(QOObject*) { ++gForwardedCommands; }

protected:
    ~RVProbeListViewController() override = default;
};
QO_DEFINE_CLASS(RVProbeListViewController, RV_TListViewController)
QO_METHOD(cmdProbe, "cmdProbe:")
QO_END_CLASS

class RVProbeContainerController : public RV_TBrowserContainerController {
    QO_CLASS(RVProbeContainerController, RV_TBrowserContainerController)
public:
    QOClass* browserClassForViewStyle(TViewStyle) const override { return RVProbeListViewController::Class(); }

protected:
    ~RVProbeContainerController() override = default;
};
QO_DEFINE_CLASS(RVProbeContainerController, RV_TBrowserContainerController)
QO_END_CLASS

// Runs `seen` when the observed key changes.
class RVKeyChangeProbe : public QOObject {
    QO_CLASS(RVKeyChangeProbe, QOObject)
public:
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*, void*) override {
        if (seen) seen();
    }
    std::function<void()> seen;

protected:
    ~RVKeyChangeProbe() override = default;
};
QO_DEFINE_CLASS(RVKeyChangeProbe, QOObject)
QO_END_CLASS

class WindowContainer : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fRoot = fs::canonical(fDir.path());
        for (const char* name : {"A", "B", "C"}) fDir.dir(name);
        for (int i = 0; i < 30; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "file%02d.txt", i);
            fDir.file(std::string("A/") + name, "x");
        }
        fDir.file("B/bravo.txt", "b");
        fDir.file("C/charlie.txt", "c");
        fDir.file("plain.txt", "p");
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
    }
    void TearDown() override {
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        RVRovanViewGutsController::finalizeCounted();
    }
    // `count` empty files named by `format` (a path under the root with one number): the numbers
    // 0 to count - 1, made in the order of i * stride modulo count.
    void MakeEmptyFiles(const char* format, int count, int stride = 1) {
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, format, (i * stride) % count);
            fDir.file(name, "");
        }
    }
    TRENodeVector PathTo(const fs::path& path) const {
        const TRENode node = nodetest::NodeAt(path);
        return TRENodeVector(node.GetTargetPath());
    }

    rovantest::TempDir fDir{"rovan-container"};
    fs::path fRoot;
};

// -- Command forwarding.

TEST(WindowContainerForwarding, WhichSelectorsGoToTheBrowserView) {
    const struct {
        const char* selector;
        bool forwarded;
    } cases[] = {
        {"validateMenuItem:", false},   {"validateUserInterfaceItem:", false}, {"validateToolbarItem:", false},
        {"validateViewAsList:", true},  {"cmdNewFolder:", true},               {"cut:", true},
        {"copy:", true},                {"paste:", true},                      {"delete:", true},
        {"selectAll:", true},           {"openSelection", false},              {"cmd", true},
        {"canRenameItems", false},      {"xcmdThing:", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RV_TBrowserContainerController::shouldForwardSelectorToViewController(QOSel(c.selector)), c.forwarded)
            << c.selector;
}

TEST(WindowContainerForwarding, SignaturesOfForwardedSelectorsComeFromTheBrowserViewClass) {
    // Its own member first.
    EXPECT_NE(RV_TBrowserContainerController::instanceMethodSignatureForSelector(QOSel("cmdBack:")), nullptr);
    // Neither its own nor forwarded.
    EXPECT_EQ(RV_TBrowserContainerController::instanceMethodSignatureForSelector(QOSel("noSuchThing:")), nullptr);
}

// -- Style choice.

TEST(WindowContainerStyle, ViewStyleFromStateRules) {
    RVRovanViewGutsController::initializeCounted();
    {
        TQORef<RV_TBrowserContainerController> container = AdoptQORef(
            static_cast<RV_TBrowserContainerController*>((new RV_TBrowserContainerController)->init()));
        const struct {
            const char* name; // null: no "ViewStyle" key
            TViewStyle expected;
        } cases[] = {
            {"Column", 'clmv'}, {"List", 'Nlsv'}, {"Icon", 'icnv'}, {"MediaBrowser", 'medv'}, {"column", 'icnv'},
            {"Gallery", 'icnv'}, {nullptr, 'Nlsv'},
        };
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        for (const auto& c : cases) {
            QOMutableDictionary* state = QOMutableDictionary::dictionary();
            if (c.name) state->setObject_forKey(QOString::stringWithUTF8String(c.name), QOSTR("ViewStyle"));
            EXPECT_EQ(container->viewStyleFromState(state), c.expected) << (c.name ? c.name : "(none)");
        }
        // No state at all: preference 184.
        EXPECT_EQ(container->viewStyleFromState(nullptr), TViewStyle('Nlsv'));
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        EXPECT_EQ(container->viewStyleFromState(nullptr), TViewStyle('icnv'));
        container->aboutToTearDown();
    }
    RVRovanViewGutsController::finalizeCounted();
}

TEST(WindowContainerStyle, FoldersFirstRules) {
    RVRovanViewGutsController::initializeCounted();
    {
        TQORef<RV_TBrowserContainerController> container = AdoptQORef(
            static_cast<RV_TBrowserContainerController*>((new RV_TBrowserContainerController)->init()));
        const struct {
            bool pref171;
            TSortBy sort;
            TGroupBy group;
            bool expected;
        } cases[] = {
            {false, 'dnam', 0, false}, {true, 'dnam', 0, true},     {false, 'kipl', 0, true},
            {true, 'kipl', 0, true},   {false, 'phys', 'kind', true}, {true, 'phys', 0, false},
            {false, 'dnam', 'kind', true},
        };
        for (const auto& c : cases) {
            RV_TUserDefaults::setBool_forRegID(c.pref171, UDefaults::RegistryID(171));
            EXPECT_EQ(container->shouldSortFoldersFirstForSortBy_groupBy(c.sort, c.group), c.expected)
                << c.pref171 << " " << c.sort << " " << c.group;
        }
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(171));
        container->aboutToTearDown();
    }
    RVRovanViewGutsController::finalizeCounted();
}

// -- The pane.

TEST_F(WindowContainer, APaneOverThirtyFilesShowsThemInTheList) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_NE(pane.list(), nullptr);
    EXPECT_EQ(pane->viewStyle(), TViewStyle('Nlsv'));
    EXPECT_EQ(pane.delegate().connectBackup, 1);
    // Construction announced no style change.
    EXPECT_EQ(pane.delegate().viewStyleChanged, 0);
    ASSERT_TRUE(pane.WaitPopulated());
    EXPECT_TRUE(pane.SpinUntil([&] { return pane.Rows().size() == 30; })) << pane.Rows().size();
    ASSERT_NE(pane->history(), nullptr);
    EXPECT_EQ(pane->history()->entryCount(), 1);
    // The list fills the pane: its clip view takes the scroll view's whole height and all of its
    // width but the vertical scroller's.
    QOScrollView* scroll = pane.list()->listView()->enclosingScrollView();
    ASSERT_NE(scroll, nullptr);
    const QORect column = scroll->superview()->bounds(), clip = scroll->contentView()->frame();
    EXPECT_EQ(scroll->frame().size.width, column.size.width);
    EXPECT_EQ(clip.size.height, scroll->bounds().size.height);
    EXPECT_GE(clip.size.width, scroll->bounds().size.width - 20);
}

TEST_F(WindowContainer, SetTargetPathEqualityForceAndRebuild) {
    const TRENodeVector a = PathTo(fRoot / "A");
    Pane pane(a);
    ASSERT_TRUE(pane.WaitPopulated());
    RecordingContainerDelegate& d = pane.delegate();
    RV_TBrowserViewController* first = pane->browserViewController();

    // The current path again, rebuilding: nothing at all.
    const int will = d.targetWillChange, did = d.targetDidChange;
    pane->setTargetPath(a);
    EXPECT_EQ(d.targetWillChange, will);
    EXPECT_EQ(d.targetDidChange, did);
    EXPECT_EQ(pane->browserViewController(), first);
    EXPECT_EQ(pane->history()->entryCount(), 1);

    // Forced: applied again, with a new browser view.
    pane->forceSetTargetPath_withViewStyle(a, pane->viewStyle());
    EXPECT_EQ(d.targetWillChange, will + 1);
    EXPECT_EQ(d.targetDidChange, did + 1);
    EXPECT_NE(pane->browserViewController(), first);
    TQORef<RV_TBrowserViewController> second(pane->browserViewController());
    ASSERT_TRUE(pane.WaitPopulated());

    // Without rebuilding: notified, recorded in the history, the browser view kept.
    const int windowChanges = d.windowDidChange;
    const TRENodeVector b = PathTo(fRoot / "B");
    pane->setTargetPath_withViewStyle_rebuildView(b, pane->viewStyle(), false);
    EXPECT_EQ(d.targetDidChange, did + 2);
    EXPECT_EQ(d.windowDidChange, windowChanges + 1);
    EXPECT_EQ(pane->browserViewController(), second.get());
    EXPECT_EQ(pane->targetPath(), b);
    EXPECT_EQ(pane->history()->currentEntry()->targetPath(), b);
}

TEST_F(WindowContainer, TheDelegatesRewrittenPathIsTheOneAppliedAndCompared) {
    const TRENodeVector a = PathTo(fRoot / "A");
    const TRENodeVector c = PathTo(fRoot / "C");
    Pane pane(a);
    ASSERT_TRUE(pane.WaitPopulated());
    RecordingContainerDelegate& d = pane.delegate();
    d.rewrite = [&](TRENodeVector& path) { path = c; };
    pane->setTargetPath(PathTo(fRoot / "B"));
    EXPECT_EQ(pane->targetPath(), c);
    ASSERT_TRUE(pane.WaitPopulated());
    // B again is rewritten to C, which is current: nothing happens.
    const int did = d.targetDidChange;
    pane->setTargetPath(PathTo(fRoot / "B"));
    EXPECT_EQ(d.targetDidChange, did);
}

TEST_F(WindowContainer, CommandsSentToTheContainerReachTheBrowserView) {
    Pane pane(PathTo(fRoot / "A"), nullptr, RVProbeContainerController::Class());
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_NE(qo_cast<RVProbeListViewController>(pane->browserViewController()), nullptr);
    // The container does not answer cmdProbe: itself; it forwards it.
    EXPECT_FALSE(RV_TBrowserContainerController::Class()->instancesRespondToSelector(QOSel("cmdProbe:")));
    EXPECT_TRUE(pane->respondsToSelector(QOSel("cmdProbe:")));
    EXPECT_EQ(pane->forwardingTargetForSelector(QOSel("cmdProbe:")), pane->browserViewController());
    // Its own validation stays its own; an unrelated selector is not forwarded.
    EXPECT_NE(pane->forwardingTargetForSelector(QOSel("validateMenuItem:")), pane->browserViewController());
    EXPECT_FALSE(pane->respondsToSelector(QOSel("probeWithoutPrefix:")));
    gForwardedCommands = 0;
    pane->performSelector_withObject(QOSel("cmdProbe:"), QOArg(static_cast<QOObject*>(nullptr)));
    EXPECT_EQ(gForwardedCommands, 1);
}

TEST_F(WindowContainer, TeardownRunsOnce) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    TQORef<RV_TBrowserViewDataSource> source(pane->dataSource());
    pane->aboutToTearDown();
    EXPECT_TRUE(pane->isTornDown());
    EXPECT_EQ(pane->browserViewController(), nullptr);
    EXPECT_EQ(pane->dataSource(), nullptr);
    EXPECT_EQ(pane->history(), nullptr);
    EXPECT_EQ(pane->delegate(), nullptr);
    EXPECT_TRUE(source->isTornDown());
    // The second call finds it torn down and does nothing.
    pane->aboutToTearDown();
    EXPECT_TRUE(pane->isTornDown());
    // Node events and timers afterwards do nothing.
    fs::remove_all(fRoot / "A");
    rovantest::SpinMainRunLoopFor(0.2);
    TNodeEventHandler::HandleNodeEvents();
}

// -- History.

TEST_F(WindowContainer, BackAndForwardAcrossThreeFolders) {
    const TRENodeVector a = PathTo(fRoot / "A"), b = PathTo(fRoot / "B"), c = PathTo(fRoot / "C");
    Pane pane(a);
    ASSERT_TRUE(pane.WaitPopulated());
    pane->setTargetPath(b);
    ASSERT_TRUE(pane.WaitPopulated());
    pane->setTargetPath(c);
    ASSERT_TRUE(pane.WaitPopulated());
    RecordingContainerDelegate& d = pane.delegate();
    // Every visit added moved the history's position once.
    const int added = d.historyDidChange;
    EXPECT_TRUE(pane->validateBack(nullptr));
    EXPECT_FALSE(pane->validateForward(nullptr));
    pane->cmdBack(nullptr);
    pane->cmdBack(nullptr);
    EXPECT_EQ(pane->targetPath(), a);
    EXPECT_EQ(d.historyDidChange, added + 2);
    EXPECT_FALSE(pane->validateBack(nullptr));
    EXPECT_TRUE(pane->validateForward(nullptr));
    ASSERT_TRUE(pane.WaitPopulated());
    pane->cmdForward(nullptr);
    EXPECT_EQ(pane->targetPath(), b);
    EXPECT_EQ(d.historyDidChange, added + 3);
    // A position from a stale menu changes nothing.
    TQORef<QOMenuItem> stale = AdoptQORef((new QOMenuItem)->init());
    for (long position : {-1L, 3L, 99L}) {
        stale->setTag(position);
        pane->cmdGotoHistoryPosition(stale);
        EXPECT_EQ(pane->targetPath(), b) << position;
    }
    // A new target while back drops the forward entries.
    pane->setTargetPath(a);
    EXPECT_FALSE(pane->validateForward(nullptr));
    ASSERT_TRUE(pane.WaitPopulated());
}

// -- View style switching.

TEST_F(WindowContainer, StyleSwitchesFollowPreferenceAndReuseTheDataSource) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    RecordingContainerDelegate& d = pane.delegate();
    TQORef<RV_TBrowserViewDataSource> source(pane->dataSource());
    const TRENode pick = pane.Rows().at(3);
    pane->selectNodesNowOrLater(TRENodeVector{pick});
    pane.SpinUntil([&] {
        TRENodeVector s;
        pane->getSelectedNodes_upTo(s, 10);
        return s.size() == 1;
    });
    const struct {
        TViewStyle style;
        const char* preference;
    } steps[] = {{'icnv', "icnv"}, {'clmv', "clmv"}, {'Nlsv', "Nlsv"}};
    int switches = 0;
    for (const auto& step : steps) {
        pane->switchToViewStyle(step.style);
        auto* stored = qo_cast<QOString>(RV_TUserDefaults::objectForRegID(QOClassMsg{}, UDefaults::RegistryID(184)));
        EXPECT_EQ(stored ? std::string(TString(stored).c_str()) : std::string(), step.preference);
        EXPECT_EQ(pane->defaultViewStyle(), step.style);
        ++switches;
        EXPECT_EQ(pane->viewStyle(), step.style);
        EXPECT_EQ(pane->viewSettings()->viewStyle(), step.style) << step.preference;
        EXPECT_EQ(d.viewStyleChanged, switches);
        // Name order in every style: the same data source, not listed again.
        EXPECT_EQ(pane->dataSource(), source.get()) << step.preference;
        ASSERT_TRUE(pane.WaitPopulated());
        TRENodeVector selected;
        pane->getSelectedNodes_upTo(selected, 10);
        EXPECT_EQ(selected, TRENodeVector{pick}) << step.preference;
    }
    // The current style again, or while binding: nothing.
    pane->switchToViewStyle('Nlsv');
    pane->setBinding(true);
    pane->switchToViewStyle('icnv');
    pane->setBinding(false);
    EXPECT_EQ(d.viewStyleChanged, switches);
    EXPECT_EQ(pane->viewStyle(), TViewStyle('Nlsv'));
}

// A reused switch at more rows than a slice holds hands the rows to the new list in slices, the
// first on the turn after the switch's: the selection of rows in the first and the last slices
// waits for the last, and a switch back before the first slice ends the slices and starts the
// next list's own.
TEST_F(WindowContainer, ReusedSwitchOfALargeFolderGoesInSlicesAndKeepsTheSelection) {
    constexpr int kFiles = 2600;
    MakeEmptyFiles("Many/f%05d", kFiles);
    Pane pane(PathTo(fRoot / "Many"), nullptr, RVProbeContainerController::Class());
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_TRUE(pane.WaitSlicesDone());
    const TRENodeVector rows = pane.Rows();
    ASSERT_EQ(rows.size(), size_t(kFiles));
    TQORef<RV_TBrowserViewDataSource> source(pane->dataSource());
    // A row of the first slice and one of the last: selected together, once both are in.
    const TRENodeVector picked{rows[1], rows.back()};
    pane->selectNodesNowOrLater(picked);
    const auto selected = [&] {
        TRENodeVector s;
        pane->getSelectedNodes_upTo(s, 10);
        return s;
    };
    ASSERT_TRUE(pane.SpinUntil([&] { return selected().size() == 2; }));

    pane->switchToViewStyle('icnv');
    ASSERT_EQ(pane->dataSource(), source.get());
    // The switch's own turn took no row: the list is empty and the selection waits.
    ASSERT_TRUE(pane.list()->populationOpeningPending());
    EXPECT_TRUE(pane.Rows().empty());
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(pane.list()->pendingNodesToSelectUpTo(10), picked);
    ASSERT_TRUE(pane.WaitSlicesDone());
    EXPECT_EQ(pane.Rows(), rows);
    EXPECT_EQ(selected(), picked);

    // Back and again before the first slice's turn: the list left ends its slices, the next one
    // takes every row.
    pane->switchToViewStyle('Nlsv');
    TQORef<RV_TListViewController> first(pane.list());
    ASSERT_TRUE(first->populationOpeningPending());
    pane->switchToViewStyle('icnv');
    EXPECT_TRUE(first->isTornDown());
    EXPECT_FALSE(first->populationSlicesPending());
    ASSERT_NE(pane.list(), first.get());
    ASSERT_TRUE(pane.WaitSlicesDone());
    EXPECT_EQ(pane->dataSource(), source.get());
    EXPECT_EQ(pane.Rows(), rows);
    EXPECT_EQ(selected(), picked);
    // A whole reload afterwards gives the same rows: the slices left the mirror whole.
    pane.list()->listView()->reloadData();
    EXPECT_EQ(pane.Rows(), rows);
}

// A reused switch that fades from a picture of the old view (the switch animator's cover window
// shown) draws the new list at once: its first slice is in when the new view is; without the
// fade the first slice waits for the next turn. Either way the rows end whole.
TEST_F(WindowContainer, AFadingReusedSwitchHasTheFirstRowsInWhenItDraws) {
    constexpr int kFiles = 2600;
    MakeEmptyFiles("Many/f%05d", kFiles);
    Pane pane(PathTo(fRoot / "Many"), nullptr, RVProbeContainerController::Class());
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_TRUE(pane.WaitSlicesDone());
    const TRENodeVector rows = pane.Rows();
    // The state of the new list as the switch notes the new style (the fade's drawing follows).
    bool openingPending = false;
    size_t rowsIn = 0;
    TQORef<RVKeyChangeProbe> probe =
        AdoptQORef(static_cast<RVKeyChangeProbe*>((new RVKeyChangeProbe)->init()));
    probe->seen = [&] {
        openingPending = pane.list()->populationOpeningPending();
        rowsIn = pane.Rows().size();
    };
    pane->addObserver_forKeyPath_options_context(probe.get(), QOSTR("viewStyle"), 0, nullptr);
    const struct {
        bool fades;
        TViewStyle style;
    } cases[] = {{true, 'icnv'}, {false, 'Nlsv'}, {true, 'Nlsv'}, {false, 'icnv'}};
    TViewStyle current = 'Nlsv';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fades ? "fading" : "not fading");
        if (c.style == current) {
            pane->switchToViewStyle(c.style == TViewStyle('Nlsv') ? 'icnv' : 'Nlsv');
            ASSERT_TRUE(pane.WaitSlicesDone());
        }
        RV_TBrowserViewSwitchAnimator* animator = pane->viewSwitchAnimator();
        if (c.fades) {
            animator->setParentWindow(pane.window());
            animator->showCoverWindowWithFrame(pane.window()->frame());
        }
        openingPending = true;
        rowsIn = 0;
        pane->switchToViewStyle(c.style);
        current = c.style;
        EXPECT_EQ(openingPending, !c.fades);
        if (c.fades) {
            EXPECT_GT(rowsIn, 0u);
        }
        else
            EXPECT_EQ(rowsIn, 0u);
        EXPECT_FALSE(animator->coverWindow());
        ASSERT_TRUE(pane.WaitSlicesDone());
        EXPECT_EQ(pane.Rows(), rows);
    }
    pane->removeObserver_forKeyPath(probe.get(), QOSTR("viewStyle"));
}

// The reused switch of a large folder hands the type-select keys the rows the slices take, in
// their order: the keys made ahead are the list's own once the slices are in (not made again).
TEST_F(WindowContainer, ReusedSwitchOfALargeFolderMakesTheTypeSelectKeysOfItsRows) {
    constexpr int kFiles = 2600;
    MakeEmptyFiles("Keys/k%05d", kFiles, 7919);
    Pane pane(PathTo(fRoot / "Keys"), nullptr, RVProbeContainerController::Class());
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_TRUE(pane.WaitSlicesDone());
    const TRENodeVector rows = pane.Rows();
    ASSERT_EQ(rows.size(), size_t(kFiles));
    TQORef<RV_TBrowserViewDataSource> source(pane->dataSource());

    pane->switchToViewStyle('icnv');
    ASSERT_EQ(pane->dataSource(), source.get());
    TQORef<RV_TListViewController> list(pane.list());
    ASSERT_TRUE(list->populationSlicesPending());
    TTypeSelectKeyCache* keys = list->typeSelectKeyCache();
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->IsBuildingAhead());
    ASSERT_TRUE(pane.SpinUntil([&] { return !list->populationSlicesPending() && keys->HoldsKeys(); }));
    const uint64_t arrived = keys->arrivedBuildsForTesting();
    EXPECT_EQ(pane.Rows(), rows);
    EXPECT_EQ(keys->Candidates(), rows);
    list->buildTypeSelectKeysAhead();
    EXPECT_TRUE(keys->IsValid());
    EXPECT_FALSE(keys->IsBuildingAhead());
    EXPECT_EQ(keys->Candidates(), rows);
    EXPECT_EQ(keys->AnsweringCount(), size_t(kFiles));
    EXPECT_EQ(keys->arrivedBuildsForTesting(), arrived);
}

TEST_F(WindowContainer, AListSortedBySizeGetsANewDataSourceForIcons) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    pane->viewSettings()->setListViewSortColumn('logs');
    pane->forceSetTargetPath_withViewStyle(pane->targetPath(), 'Nlsv');
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_EQ(pane->sortBy(), TSortBy('logs'));
    TQORef<RV_TBrowserViewDataSource> source(pane->dataSource());
    // The icon view arranges by grid, which sorts by name.
    pane->switchToViewStyle('icnv');
    EXPECT_EQ(pane->sortBy(), TSortBy('dnam'));
    EXPECT_NE(pane->dataSource(), source.get());
    EXPECT_TRUE(source->isTornDown());
    ASSERT_TRUE(pane.WaitPopulated());
}

TEST_F(WindowContainer, SortOrderByStyle) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    pane->viewSettings()->setListViewSortOrderAscending(false);
    // The list follows its settings; the other styles are ascending for name, kind and tags only.
    EXPECT_FALSE(pane->shouldSortInIncreasingOrderForSortBy('dnam'));
    pane->switchToViewStyle('icnv');
    const struct {
        TSortBy sort;
        bool ascending;
    } cases[] = {{'dnam', true}, {'kipl', true}, {'ftat', true}, {'phys', false}, {'modd', false}};
    for (const auto& c : cases) EXPECT_EQ(pane->shouldSortInIncreasingOrderForSortBy(c.sort), c.ascending) << c.sort;
    ASSERT_TRUE(pane.WaitPopulated());
}

TEST_F(WindowContainer, MenuMarksFollowTheStyle) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    TQORef<QOMenuItem> icons = AdoptQORef((new QOMenuItem)->init());
    TQORef<QOMenuItem> list = AdoptQORef((new QOMenuItem)->init());
    TQORef<QOMenuItem> columns = AdoptQORef((new QOMenuItem)->init());
    EXPECT_TRUE(pane->validateViewAsIcons(icons));
    EXPECT_TRUE(pane->validateViewAsList(list));
    EXPECT_TRUE(pane->validateViewAsColumns(columns));
    EXPECT_EQ(icons->state(), 0);
    EXPECT_EQ(list->state(), 1);
    EXPECT_EQ(columns->state(), 0);
}

TEST_F(WindowContainer, KeyboardFocusStaysAcrossARebuild) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_TRUE(pane->makeBrowserViewFirstResponder());
    ASSERT_TRUE(pane->browserViewHasFocus());
    pane->switchToViewStyle('icnv');
    EXPECT_TRUE(pane->browserViewHasFocus());
    pane->forceSetTargetPath_withViewStyle(PathTo(fRoot / "B"), 'icnv');
    EXPECT_TRUE(pane->browserViewHasFocus());
    ASSERT_TRUE(pane.WaitPopulated());
}

// -- State.

TEST_F(WindowContainer, TheStateDictionary) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    QODictionary* state = pane->containerState(nullptr);
    ASSERT_NE(state, nullptr);
    auto* style = qo_cast<QOString>(state->objectForKey(QOSTR("ViewStyle")));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(std::string(TString(style).c_str()), "List");
    EXPECT_NE(state->objectForKey(QOSTR("ShowPathbar")), nullptr);
    EXPECT_NE(state->objectForKey(QOSTR("ShowSidebar")), nullptr);
    EXPECT_NE(qo_cast<QODictionary>(state->objectForKey(QOSTR("BrowserViewState"))), nullptr);
    // The search field's state: no text typed.
    auto* search = qo_cast<QODictionary>(state->objectForKey(QOSTR("SearchViewState")));
    ASSERT_NE(search, nullptr);
    auto* text = qo_cast<QOString>(search->objectForKey(QOSTR("SearchText")));
    EXPECT_TRUE(!text || text->length() == 0);
}

TEST_F(WindowContainer, ASidebarNoticeReachesOnlyItsOwnPane) {
    Pane one(PathTo(fRoot / "A"));
    Pane two(PathTo(fRoot / "B"));
    ASSERT_TRUE(one.WaitPopulated());
    ASSERT_TRUE(two.WaitPopulated());
    const int oneBefore = one.delegate().contentChanged, twoBefore = two.delegate().contentChanged;
    RV_TUserDefaults::setBool_forRegID(true, UDefaults::RegistryID(39));
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOSTR("SidebarDidChangeCollapsedStateNotification"), one->sidebarSplitViewController());
    EXPECT_EQ(one.delegate().contentChanged, oneBefore + 1);
    EXPECT_EQ(two.delegate().contentChanged, twoBefore);
    // The pane that heard it wrote its own state: shown unless its sidebar is collapsed.
    EXPECT_EQ(RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(39)),
              !one->sidebarSplitViewController()->isSidebarColumnCollapsed());
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(39));
}

// -- Population and loading.

TEST_F(WindowContainer, LoadingIndicatorTimeline) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    RV_TBrowserViewController* browser = pane->browserViewController();
    // A change the folder's files still announce (their writing just ended) makes the data source
    // busy for a moment, and its end rightly cancels a pending start: the timeline is read while
    // the data source stays quiet, and read again when it did not.
    int busyNotices = 0;
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    QOObject* busyToken = center->addObserverForName_object_usingBlock(
        QOString::stringWithUTF8String(kBrowserViewDataSourceBusyStateChangedNotification),
        pane->dataSource(), [&] { ++busyNotices; });
    struct Timeline {
        bool startPending, shownAt1_9, startPendingAfterUnwanted, shownAt5;
        bool shownAt2_1, endCheckPending, shownWhenUnwanted, shownAt2_39, shownAt2_41;
        bool endCheckPendingAtEnd, startPendingAtEnd;
    } t{};
    bool quiet = false;
    for (int attempt = 0; attempt < 5 && !quiet; ++attempt) {
        // The data source's idle notice arrives a main-loop turn after it went idle; arriving
        // during the timeline, it would end the wait being timed.
        ASSERT_TRUE(pane.SpinUntil([&] { return !pane->isPopulationInProgress(); }));
        rovantest::SpinMainRunLoopFor(0.05);
        busyNotices = 0;
        rovantest::ScopedFakeClock clock;
        const QOTimeInterval start = QOClockNow();

        // Wanted for less than 2 s: never shown.
        pane->configureLoadingUI(true);
        t.startPending = pane->loadingUIStartTimerPending();
        rovantest::SpinMainRunLoopUntilDate(start + 1.9);
        t.shownAt1_9 = browser->showingLoadingUI();
        pane->configureLoadingUI(false);
        t.startPendingAfterUnwanted = pane->loadingUIStartTimerPending();
        rovantest::SpinMainRunLoopUntilDate(start + 5);
        t.shownAt5 = browser->showingLoadingUI();

        // Wanted for 2.1 s: shown, and kept for 0.4 s although no longer wanted.
        const QOTimeInterval second = QOClockNow();
        pane->configureLoadingUI(true);
        rovantest::SpinMainRunLoopUntilDate(second + 2.1);
        t.shownAt2_1 = browser->showingLoadingUI();
        t.endCheckPending = pane->loadingUIEndCheckTimerPending();
        pane->configureLoadingUI(false);
        t.shownWhenUnwanted = browser->showingLoadingUI();
        rovantest::SpinMainRunLoopUntilDate(second + 2.0 + 0.39);
        t.shownAt2_39 = browser->showingLoadingUI();
        rovantest::SpinMainRunLoopUntilDate(second + 2.0 + 0.41);
        t.shownAt2_41 = browser->showingLoadingUI();
        t.endCheckPendingAtEnd = pane->loadingUIEndCheckTimerPending();
        t.startPendingAtEnd = pane->loadingUIStartTimerPending();
        quiet = busyNotices == 0;
    }
    center->removeObserver(busyToken);
    ASSERT_TRUE(quiet) << "the data source never stayed quiet for the timeline";
    EXPECT_TRUE(t.startPending);
    EXPECT_FALSE(t.shownAt1_9);
    EXPECT_FALSE(t.startPendingAfterUnwanted);
    EXPECT_FALSE(t.shownAt5);
    EXPECT_TRUE(t.shownAt2_1);
    EXPECT_TRUE(t.endCheckPending);
    EXPECT_TRUE(t.shownWhenUnwanted);
    EXPECT_TRUE(t.shownAt2_39);
    EXPECT_FALSE(t.shownAt2_41);
    EXPECT_FALSE(t.endCheckPendingAtEnd);
    EXPECT_FALSE(t.startPendingAtEnd);
}

TEST_F(WindowContainer, PopulationWhileItemsShowCancelsAPendingStart) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_GT(pane->browserViewController()->itemCountForLoadingUI(), 0u);
    // The data source's idle notice arrives a main-loop turn after it went idle.
    ASSERT_TRUE(pane.SpinUntil([&] { return !pane->isPopulationInProgress(); }));
    rovantest::ScopedFakeClock clock;
    pane->configureLoadingUI(true);
    ASSERT_TRUE(pane->loadingUIStartTimerPending());
    pane->setIsPopulationInProgress(true);
    EXPECT_FALSE(pane->loadingUIStartTimerPending());
    EXPECT_FALSE(pane->browserViewController()->showingLoadingUI());
    pane->setIsPopulationInProgress(false);
}

// -- Bad input.

TEST_F(WindowContainer, AFolderThatVanishesShowsItsParent) {
    Pane pane(PathTo(fRoot / "B"));
    ASSERT_TRUE(pane.WaitPopulated());
    pane->setTargetPath(PathTo(fRoot / "C"));
    ASSERT_TRUE(pane.WaitPopulated());
    const TRENode root = nodetest::NodeAt(fRoot);
    fs::remove_all(fRoot / "C");
    EXPECT_TRUE(pane.SpinUntil([&] { return pane->target() == root; }));
    TRENodeVector selected;
    pane->getSelectedNodes_upTo(selected, 10);
    EXPECT_TRUE(selected.empty());
}

TEST_F(WindowContainer, AFileAsTargetShowsNoRowsAndRetargetsAfterwards) {
    rovantest::AlertRecorder alerts;
    Pane pane(PathTo(fRoot / "plain.txt"));
    rovantest::SpinMainRunLoopFor(0.3);
    TNodeEventHandler::HandleNodeEvents();
    EXPECT_TRUE(pane.Rows().empty());
    pane->setTargetPath(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    EXPECT_TRUE(pane.SpinUntil([&] { return pane.Rows().size() == 30; }));
    // The user is told once that the file is no folder.
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_NE(alerts.Records()[0].messageText.find("plain.txt"), std::string::npos);
}

// Root passes every access check: the unreadable folder is shown to another user, in a child.
void UnreadableFolderInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/rovan-unreadable-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const fs::path root(dir);
    fs::create_directory(root / "open");
    fs::create_directory(root / "locked");
    std::FILE* file = std::fopen((root / "locked" / "inside.txt").c_str(), "w");
    if (file) std::fclose(file);
    chmod((root / "locked").c_str(), 0300); // may be entered, not listed
    int failures = 0;
    rovantest::AlertRecorder alerts;
    {
        QOAutoreleasePool pool;
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        {
            const TRENode open = nodetest::NodeAt(root / "open");
            const TRENode locked = nodetest::NodeAt(root / "locked");
            Pane pane(TRENodeVector(open.GetTargetPath()));
            failures += !pane.WaitPopulated();
            pane->setTargetPath(TRENodeVector(locked.GetTargetPath()));
            failures += !pane.WaitPopulated(10.0) * 2;
            failures += !pane.SpinUntil([&] { return alerts.Count() >= 1; }, 30.0) * 4;
            rovantest::SpinMainRunLoopFor(0.2);
            // One message, naming the folder and the reason.
            failures += (alerts.Count() != 1) * 10;
            if (alerts.Count() > 0) {
                failures += (alerts.Records()[0].messageText.find("locked") == std::string::npos) * 100;
                failures +=
                    (alerts.Records()[0].informativeText.find("permission") == std::string::npos) * 100;
            }
            // The pane is on it, empty, with no loading indicator, and still usable.
            failures += (pane->target() != locked) * 1000;
            failures += !pane.Rows().empty() * 1000;
            failures += (pane->loadingUIStartTimerPending() || pane->browserViewController()->showingLoadingUI()) * 1000;
            pane->cmdBack(nullptr);
            failures += (pane->target() != open) * 10000;
        }
        RVRovanViewGutsController::finalizeCounted();
    }
    chmod((root / "locked").c_str(), 0700);
    fs::remove_all(root);
    if (failures) std::fprintf(stderr, "failures %d\n", failures);
    _exit(failures ? 1 : 0);
}

// Not on the fixture: the child starts from a process that has made no node and no window.
TEST(WindowContainerChild, AnUnreadableFolderIsReportedOnceAndShownEmpty) {
    const int status = rovantest::RunInChild(UnreadableFolderInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

} // namespace
