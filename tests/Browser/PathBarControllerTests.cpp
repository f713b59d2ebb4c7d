// The path bar of a pane: which nodes it shows for a target and a selection (a table of cases on
// real folders), its clicks and double clicks through the window's dispatch, the component menu,
// and how it follows renames, additions and deletions of the nodes it shows (coalesced 0.2 s on
// the fake clock, and nothing after tear-down).
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TPathBarController.h"
#include "Browser/RV_TPathControl.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QONavBannerView.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Shared/RV_TUserDefaults.h"
#include "WindowContainerSupport.h"
#include "support/TestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace containertest;

// Copies the target path of the node at `path` into the vector form that the Pane constructor and
// setTargetPath take, so a test can name a location by its folder on disk.
TRENodeVector PathTo(const fs::path& path) {
    return TRENodeVector(nodetest::NodeAt(path).GetTargetPath());
}

// Builds a mouse event for `window` with the location in that window's coordinates, which is what
// Centre returns. The event carries the window's number, and that is how QOApp->sendEvent can tell
// where it belongs. `clicks` is the running click count: 1 for a first press, 2 for the second
// press of a double click.
QOEvent* MouseAt(QOEventType type, QOPoint at, QOWindow* window, long clicks = 1) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, at, 0, QOClockNow(), window->windowNumber(), nullptr, 0, clicks, 1.0f);
}

class PathBar : public ::testing::Test {
protected:
    // Puts the same small tree on disk for each test before a pane exists. initializeCounted is
    // balanced by finalizeCounted in TearDown, so the two calls have to stay paired.
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        // Resolves symbolic links in the temporary folder's path, so a path built from fRoot holds
        // no link even where the system's temporary folder is one. Tests should build their paths
        // from fRoot and not from fDir.path().
        fRoot = fs::canonical(fDir.path());
        fDir.dir("A/B");
        fDir.file("A/one.txt", "1");
        fDir.file("A/two.txt", "2");
        fDir.file("A/B/deep.txt", "d");
        fDir.file("outside.txt", "o");
        // Both preferences are set before Show builds the pane, and TearDown removes them again so
        // they don't carry over into the next test.
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        RV_TUserDefaults::setBool_forRegID(true, UDefaults::RegistryID(43));
    }
    void TearDown() override {
        // The pane goes first, while the preferences and the counted initialization it was built
        // under are still in place.
        fPane.reset();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        // Only the root-at-home test sets this one. Removing it here also covers that test leaving
        // early on a failed ASSERT.
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(64));
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(43));
        RVRovanViewGutsController::finalizeCounted();
    }
    // A pane over `folder` with its path bar shown (the state's "ShowPathbar").
    RV_TPathBarController* Show(const fs::path& folder) {
        // Builds the pane from a saved state, waits until it is populated and returns its path
        // bar, or null when there is no view container, so callers check the result first. The
        // pointer is borrowed: a second call in one test, or TearDown, destroys the pane it came
        // from. The wait uses EXPECT because ASSERT needs a function that returns void.
        QOAutoreleasePool pool;
        QODictionary* state =
            QODictionary::dictionaryWithObject_forKey(QOBoolean::From(true), QOSTR("ShowPathbar"));
        fPane = std::make_unique<Pane>(PathTo(folder), state);
        EXPECT_TRUE(fPane->WaitPopulated());
        RV_TBrowserViewContainerController* box = (*fPane)->browserViewContainerController();
        return box ? box->pathBarController() : nullptr;
    }
    TRENode Node(const fs::path& p) const { return nodetest::NodeAt(p); }
    // The titles the control shows.
    static std::vector<std::string> Titles(RV_TPathBarController* bar) {
        // Reads the cells and not the nodes, one title per component in path order. Comparing it
        // with commonPath therefore shows whether the cells were rebuilt to match the path.
        std::vector<std::string> titles;
        for (QOPathComponentCell* c : bar->pathControl()->pathCell()->componentList())
            titles.push_back(c->title()->utf8());
        return titles;
    }
    // The centre of component i in window coordinates.
    static QOPoint Centre(RV_TPathBarController* bar, size_t i) {
        // The rectangle is worked out from the control's present bounds and components, so call
        // this again after a selection or size change. The index isn't checked; callers assert the
        // path's size beforehand. Converting to a null view gives window coordinates.
        RV_TPathControl* control = bar->pathControl();
        QOPathCell* cell = control->pathCell();
        const QORect r = cell->rectOfPathComponentCell_withFrame_inView(cell->componentList()[i].get(),
                                                                        control->bounds(), control);
        return control->convertPoint_toView({QORectGetMidX(r), QORectGetMidY(r)}, nullptr);
    }
    // Whether the path runs down from its first node, each node the parent of the next.
    static bool IsChain(const TRENodeVector& path) {
        // For {root, A, one.txt} this checks that A's parent is root and that one.txt's parent is
        // A. An empty path or a single node passes, so tests check the size or the ends
        // separately.
        for (size_t i = 1; i < path.size(); ++i)
            if (path[i].GetParent() != path[i - 1]) return false;
        return true;
    }

    // Declared before fPane, so it is destroyed after it, even if a pane were still there when the
    // fixture goes away.
    rovantest::TempDir fDir{"rovan-path-bar"};
    fs::path fRoot;
    std::unique_ptr<Pane> fPane;
};

} // namespace

TEST_F(PathBar, ShowsTheChainDownToTheSelectionOrItsCommonFolder) {
    // The cases share one bar, so each one also shows that the path of the case before was
    // replaced. The path is read straight after setTarget_selection, without running the loop:
    // that call has to update the path and the cells before it returns.
    RV_TPathBarController* bar = Show(fRoot / "A");
    ASSERT_NE(bar, nullptr);
    const TRENode a = Node(fRoot / "A"), one = Node(fRoot / "A/one.txt"), two = Node(fRoot / "A/two.txt");
    const TRENode outside = Node(fRoot / "outside.txt");

    // A single file: from the top of its location down to the folder, ending with the file.
    bar->setTarget_selection(a, {one});
    TRENodeVector path = bar->commonPath();
    // Guards the indexing below, which reads the last two entries. The size is a lower bound
    // because the number of folders above the temporary folder depends on the machine.
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.back(), one);
    EXPECT_EQ(path[path.size() - 2], a);
    EXPECT_TRUE(IsChain(path));
    // The first node either has no parent or has the computer as its parent. With the check after
    // it, this fixes the start of the path as the topmost folder below the computer.
    EXPECT_FALSE(path.front().GetParent() && !path.front().GetParent().IsComputerNode())
        << "the path starts at the top of the location";
    EXPECT_FALSE(path.front().IsComputerNode()) << "the computer is dropped from a longer path";
    std::vector<std::string> titles = Titles(bar);
    ASSERT_EQ(titles.size(), path.size());
    EXPECT_EQ(titles.back(), "one.txt");
    EXPECT_EQ(titles[titles.size() - 2], "A");

    // Two files of one folder: the path ends with the folder.
    bar->setTarget_selection(a, {one, two});
    EXPECT_EQ(bar->commonPath().back(), a);
    EXPECT_EQ(Titles(bar).back(), "A");

    // No selection: the target itself.
    bar->setTarget_selection(a, {});
    EXPECT_EQ(bar->commonPath().back(), a);
    // With nothing selected, the bar observes the target in place of the selection, so the list is
    // {A} and not empty.
    EXPECT_EQ(bar->observedSelection(), TRENodeVector{a});

    // Files in two folders: their common folder.
    bar->setTarget_selection(a, {one, outside});
    // one.txt lies in A and outside.txt beside A, so the nearest folder holding both is fRoot. The
    // path ends above the target: the selection decides it, not the target.
    EXPECT_EQ(bar->commonPath().back(), Node(fRoot));

    // The computer alone: its one component.
    const TRENode computer = TRENodeFactory::Computer();
    ASSERT_TRUE(computer);
    bar->setTarget_selection(a, {computer});
    // The exception to dropping the computer: here it is the whole path, and dropping it would
    // leave nothing to show.
    EXPECT_EQ(bar->commonPath(), TRENodeVector{computer});
    EXPECT_EQ(Titles(bar).size(), 1u);
}

TEST_F(PathBar, BadSelectionsEmptyTheBar) {
    RV_TPathBarController* bar = Show(fRoot / "A");
    ASSERT_NE(bar, nullptr);
    const TRENode a = Node(fRoot / "A"), one = Node(fRoot / "A/one.txt");

    // One item in the trash and one outside: no common folder, no bar.
    const fs::path trash = rovantest::TestHome() / ".local/share/Trash/files";
    // Creating the folder succeeds when it already exists, so the test doesn't depend on whether
    // something has used the test home's trash before.
    fs::create_directories(trash);
    {
        std::FILE* f = std::fopen((trash / "gone.txt").c_str(), "w");
        if (f) std::fclose(f);
    }
    const TRENode gone = Node(trash / "gone.txt");
    ASSERT_TRUE(gone.IsInsideTrash());
    // Fills the bar first, so the empty path afterwards comes from the mixed selection and not
    // from a bar that had nothing in it yet.
    bar->setTarget_selection(a, {one});
    ASSERT_FALSE(bar->commonPath().empty());
    bar->setTarget_selection(a, {gone, one});
    EXPECT_TRUE(bar->commonPath().empty());
    EXPECT_TRUE(Titles(bar).empty());

    // A search target without a selection: empty.
    const TRENode search = nodetest::VirtualNode("Search", kNodeIsQuery | kNodeIsContainer);
    // An ordinary folder without a selection falls back to the folder itself, as A does in the
    // first test. A query node is a container too but gets no such fallback, so the observed
    // selection stays empty as well.
    bar->setTarget_selection(search, {});
    EXPECT_TRUE(bar->commonPath().empty());
    EXPECT_TRUE(bar->observedSelection().empty());
}

TEST_F(PathBar, AThousandNodesEmptyTheBarWithoutLookingForACommonFolder) {
    // Makes f0000 to f0999 on disk before the pane opens on the folder. The same format string
    // builds the node paths further down, so the two have to change together.
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "A/B/f%04d", i);
        fDir.file(name, "");
    }
    RV_TPathBarController* bar = Show(fRoot / "A/B");
    ASSERT_NE(bar, nullptr);
    TRENodeVector many;
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "A/B/f%04d", i);
        many.push_back(Node(fRoot / name));
    }
    const TRENode b = Node(fRoot / "A/B");
    // The first 999 nodes, one below the limit. Together with the full 1,000 this pins the
    // boundary from both sides.
    const TRENodeVector nines(many.begin(), many.begin() + 999);
    // Showing the pane may already have asked for common folders, so the test compares with this
    // starting value and not with zero.
    uint64_t asked = bar->_preflightCount();
    bar->setTarget_selection(b, nines);
    // One question for the whole selection, not one per node. The 999 files all lie in B, so the
    // path ends with B.
    EXPECT_EQ(bar->_preflightCount(), asked + 1);
    EXPECT_EQ(bar->commonPath().back(), b);
    // The same selection again: nothing analysed, nothing rebuilt.
    const uint64_t rebuilt = bar->_componentRebuildCount();
    bar->setTarget_selection(b, nines);
    EXPECT_EQ(bar->_preflightCount(), asked + 1);
    EXPECT_EQ(bar->_componentRebuildCount(), rebuilt);
    // 1,000: emptied at once, no common folder asked for.
    bar->setTarget_selection(b, many);
    // The counter stands still although the selection is new, so the size alone decided. The path
    // is emptied even though the target B is a perfectly ordinary folder.
    EXPECT_EQ(bar->_preflightCount(), asked + 1);
    EXPECT_TRUE(bar->commonPath().empty());
    EXPECT_TRUE(bar->observedSelection().empty());
    EXPECT_TRUE(Titles(bar).empty());
}

TEST_F(PathBar, RootAtHomeStartsAtTheHomeFolderOnlyInsideIt) {
    const fs::path homeFolder = rovantest::TestHome() / "Projects";
    fs::create_directories(homeFolder);
    RV_TPathBarController* bar = Show(fRoot / "A");
    ASSERT_NE(bar, nullptr);
    const TRENode home = TRENodeFactory::Home(), inside = Node(homeFolder), a = Node(fRoot / "A");
    ASSERT_TRUE(home);
    // Three cases: the preference off inside the home folder, on inside it, and on for a folder
    // outside it. Only the second may start at home; the third shows that the preference leaves
    // other locations alone.
    struct Case {
        bool rootAtHome;
        TRENode node;
        bool homeFirst;
    } cases[] = {{false, inside, false}, {true, inside, true}, {true, a, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rootAtHome) + " " + c.node.Name().StringRef()->utf8());
        // The preference is written before the target is set. The explicit refresh below is what
        // makes the bar read it when target and selection are the ones it already has.
        RV_TUserDefaults::setBool_forRegID(c.rootAtHome, UDefaults::RegistryID(64));
        bar->setTarget_selection(c.node, {});
        bar->refresh(); // the same selection again changes nothing by itself
        const TRENodeVector& path = bar->commonPath();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), c.node);
        EXPECT_EQ(path.front() == home, c.homeFirst);
        // These checks are for a path that isn't shortened. One that starts at the home folder
        // begins part of the way down, so its first node need not sit directly below the computer.
        if (!c.homeFirst) {
            EXPECT_TRUE(IsChain(path));
            EXPECT_FALSE(path.front().GetParent() && !path.front().GetParent().IsComputerNode());
        }
    }
}

TEST_F(PathBar, ClicksAndDoubleClicksGoToTheComponentsFolder) {
    RV_TPathBarController* bar = Show(fRoot / "A/B");
    ASSERT_NE(bar, nullptr);
    Pane& pane = *fPane;
    const TRENode a = Node(fRoot / "A"), b = Node(fRoot / "A/B"), deep = Node(fRoot / "A/B/deep.txt");
    bar->setTarget_selection(b, {deep});
    ASSERT_GE(bar->commonPath().size(), 3u);
    QOWindow* window = pane.window();
    // The release is queued before the press is sent. A control that tracks the mouse runs its own
    // event loop inside the press and waits there for the release, so the other order could leave
    // sendEvent waiting. The centre is worked out anew for each click because the row changes with
    // the path.
    auto click = [&](size_t component, long clicks) {
        const QOPoint at = Centre(bar, component);
        QOApp->postEvent_atStart(MouseAt(QOEventTypeLeftMouseUp, at, window, clicks), false);
        QOApp->sendEvent(MouseAt(QOEventTypeLeftMouseDown, at, window, clicks));
    };
    // A folder's component, one click: that folder is shown.
    const size_t aIndex = bar->commonPath().size() - 3;
    // The path ends A, B, deep.txt, so with n entries A sits at n - 3. The size of at least 3
    // asserted above keeps that subtraction from wrapping round.
    ASSERT_EQ(bar->commonPath()[aIndex], a);
    click(aIndex, 1);
    // Navigation finishes later on the run loop, so the new target is waited for and not read
    // right after the click.
    ASSERT_TRUE(pane.SpinUntil([&] { return pane->target() == a; }));
    ASSERT_TRUE(pane.WaitPopulated());
    // The bar follows the new target.
    EXPECT_TRUE(
        pane.SpinUntil([&] { return !bar->commonPath().empty() && bar->commonPath().back() == a; }, 3))
        << (bar->commonPath().empty() ? std::string("empty")
                                      : bar->commonPath().back().Name().StringRef()->utf8())
        << " sel " << bar->observedSelection().size();

    // A file's component, double click: its folder, with the file selected.
    pane->setTargetPath(PathTo(fRoot / "A/B"));
    ASSERT_TRUE(pane.WaitPopulated());
    // Hands the file to the bar directly. The check below reads the selection back from the pane's
    // list, which is where the double click has to have put it.
    bar->setTarget_selection(b, {deep});
    // A real double click arrives as a press with count 1 followed by one with count 2, so both
    // are sent, in that order.
    click(bar->commonPath().size() - 1, 1);
    click(bar->commonPath().size() - 1, 2);
    EXPECT_TRUE(pane.SpinUntil([&] {
        TRENodeVector selected;
        // The limit of 10 leaves room for more than the one expected node, so a stray second
        // selected item makes the comparison fail instead of being cut off.
        pane->getSelectedNodes_upTo(selected, 10);
        return pane->target() == b && selected == TRENodeVector{deep};
    }));
    EXPECT_TRUE(
        pane.SpinUntil([&] { return !bar->commonPath().empty() && bar->commonPath().back() == deep; }));

    // A package: its parent is shown.
    NodeRef made = nullptr;
    // A virtual package made inside A, while the pane is showing B. A double click that opened the
    // package itself, or stayed in B, could not reach the target A waited for below.
    ASSERT_EQ(NodeCreateNewVirtualNode(a.GetNodeRef(), "Bundle.pkg",
                                       kNodeIsContainer | kNodeIsPackage | kNodeIsFullyFormed, 0, &made),
              0);
    const TRENode package(made, false);
    ASSERT_TRUE(package.IsPackage());
    bar->setTarget_selection(b, {package});
    ASSERT_EQ(bar->commonPath().back(), package);
    click(bar->commonPath().size() - 1, 2);
    EXPECT_TRUE(pane.SpinUntil([&] { return pane->target() == a; }));
}

TEST_F(PathBar, AComponentsRightClickGivesTheControlsMenuAndTheControlNeverTakesTheFocus) {
    RV_TPathBarController* bar = Show(fRoot / "A");
    ASSERT_NE(bar, nullptr);
    // Every component but the all-tags container's gives the control's menu.
    bar->setTarget_selection(Node(fRoot / "A"), {Node(fRoot / "A/one.txt")});
    ASSERT_FALSE(bar->commonPath().empty());
    RV_TPathControl* control = bar->pathControl();
    // The menu records its pop-ups, and the count runs through the whole test: it becomes 1 with
    // the first right click and has to stay 1 in the two cases after it.
    TQORef<QOMenu> menu = AdoptQORef((new QOMenu)->initWithTitle(QOSTR("")));
    control->setMenu(menu.get());
    QOWindow* window = fPane->window();
    QOApp->sendEvent(MouseAt(QOEventTypeRightMouseDown, Centre(bar, bar->commonPath().size() - 1), window));
    EXPECT_EQ(menu->_lastPopUp().count, 1);
    EXPECT_EQ(menu->_lastPopUp().view, control);
    const TRENode tags = TRENodeFactory::AllTagsContainer();
    ASSERT_TRUE(tags);
    bar->setTarget_selection(tags, {});
    ASSERT_EQ(bar->commonPath().size(), 1u);
    ASSERT_EQ(bar->commonPath().front(), tags);
    QOApp->sendEvent(MouseAt(QOEventTypeRightMouseDown, Centre(bar, 0), window));
    EXPECT_EQ(menu->_lastPopUp().count, 1) << "the all-tags container's component gives no menu";
    // Back to a path whose component did give the menu, so only the missing delegate can keep the
    // count at 1 in the next step.
    bar->setTarget_selection(Node(fRoot / "A"), {Node(fRoot / "A/one.txt")});
    // Without a delegate, none.
    control->setDelegate(nullptr);
    QOApp->sendEvent(MouseAt(QOEventTypeRightMouseDown, Centre(bar, 0), window));
    EXPECT_EQ(menu->_lastPopUp().count, 1);
    control->setDelegate(bar);
    // Takes the menu off the control before the local reference to it ends.
    control->setMenu(nullptr);
    EXPECT_FALSE(control->acceptsFirstResponder());
    EXPECT_FALSE(control->canBecomeKeyView());
}

TEST_F(PathBar, ChangesRefreshOnce0_2sLaterAndNothingAfterTearDown) {
    RV_TPathBarController* bar = Show(fRoot / "A/B");
    ASSERT_NE(bar, nullptr);
    const TRENode a = Node(fRoot / "A"), b = Node(fRoot / "A/B"), deep = Node(fRoot / "A/B/deep.txt");
    bar->setTarget_selection(b, {deep});
    ASSERT_GE(bar->commonPath().size(), 3u);
    // A list still filling could send changes of its own and add refreshes to the count, so the
    // test waits for it to finish before the clock is replaced.
    ASSERT_TRUE(fPane->SpinUntil([&] { return !(*fPane)->isPopulationInProgress(); }));
    // What the node layer still sends for the nodes just observed reaches the bar first, and a
    // refresh it asked for is made before the counting starts.
    ASSERT_TRUE(QODispatchWaitUntilQuiet(30));
    rovantest::DrainMainRunLoop();
    // From here time moves only as far as the test spins it, so the margins of 0.01 s below don't
    // depend on the speed of the machine.
    rovantest::ScopedFakeClock clock;
    // Longer than the 0.2 s delay, so a refresh still pending from the set-up fires now, before
    // `before` is read.
    rovantest::SpinMainRunLoopUntilDate(QOClockNow() + 0.25);
    const QOTimeInterval start = QOClockNow();
    const uint64_t before = bar->_componentRebuildCount();
    // Sends the event as the node layer would, with the node standing for both arguments. The
    // property decides whether the bar asks for a refresh.
    auto changed = [](const TRENode& node, uint32_t property) {
        TNodeEventHandler::SendNodeEvent(TNodeEvent(node, node, kNodeEventChanged, property));
    };

    // Three renames within 0.2 s: one refresh, 0.2 s after the last.
    changed(a, 'pnam');
    rovantest::SpinMainRunLoopUntilDate(start + 0.1);
    changed(a, 'dnam');
    rovantest::SpinMainRunLoopUntilDate(start + 0.15);
    changed(b, 'icon');
    // The changes come at 0, 0.1 and 0.15 s, and each one starts the delay again, so the refresh
    // is due at 0.15 + 0.2 = 0.35 s. The checks at 0.34 and 0.36 s enclose that moment; a delay
    // counted from the first change would already have fired at 0.2 s.
    rovantest::SpinMainRunLoopUntilDate(start + 0.34);
    EXPECT_EQ(bar->_componentRebuildCount(), before);
    rovantest::SpinMainRunLoopUntilDate(start + 0.36);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 1);
    // Far past the delays of all three changes, so a second refresh left over from an earlier one
    // would show here.
    rovantest::SpinMainRunLoopUntilDate(start + 2);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 1);

    // 'pAdd' on any observed node: one; another property: none.
    changed(deep, 'pAdd');
    // Sent at 2 s and due at 2.2 s, so it has been made by 2.3 s.
    rovantest::SpinMainRunLoopUntilDate(start + 2.3);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 2);
    changed(a, 'phys');
    // A refresh asked for at 2.3 s would be due at 2.5 s; at 2.6 s the count is unchanged, so the
    // property was ignored and not merely delayed.
    rovantest::SpinMainRunLoopUntilDate(start + 2.6);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 2);

    // A deleted component leaves both lists and the bar refreshes.
    TNodeEventHandler::SendNodeEvent(TNodeEvent(b, deep, kNodeEventDeleted, 0));
    // Checked before the loop runs again: the node leaves the path and the selection while the
    // event is being delivered. Only the rebuild of the cells waits, from 2.6 to 2.8 s, and is
    // counted at 2.9 s.
    EXPECT_TRUE(std::find(bar->commonPath().begin(), bar->commonPath().end(), deep) ==
                bar->commonPath().end());
    EXPECT_TRUE(bar->observedSelection().empty());
    rovantest::SpinMainRunLoopUntilDate(start + 2.9);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 3);

    // A refresh due after tear-down does nothing.
    TQORef<RV_TPathBarController> kept(bar);
    bar->setTarget_selection(b, {deep});
    // Read after setTarget_selection, which may rebuild the components itself, and before the
    // change that schedules the last refresh. That one is due at 3.1 s, after the bar has been
    // torn down. `kept` holds the controller, so its counters can still be read then.
    const uint64_t atTearDown = bar->_componentRebuildCount();
    changed(a, 'pnam');
    (*fPane)->configurePathBar(false);
    EXPECT_TRUE(kept->isTornDown());
    rovantest::SpinMainRunLoopUntilDate(start + 4);
    EXPECT_EQ(kept->_componentRebuildCount(), atTearDown);
    EXPECT_TRUE(kept->commonPath().empty());
}

TEST_F(PathBar, AFolderOfAProviderDomainStartsAtTheDomainsRoot) {
    fDir.dir("Cloud/Work/Notes");
    RV_TPathBarController* bar = Show(fRoot / "A");
    ASSERT_NE(bar, nullptr);
    const TRENode root = Node(fRoot / "Cloud"), notes = Node(fRoot / "Cloud/Work/Notes");
    TQORef<SLProviderDomain> domain =
        AdoptQORef((new SLProviderDomain)->initWithIdentifier_displayName(QOSTR("acct"), nullptr));
    // Both this switch and the domain on the node are set for the whole process. They are put back
    // before the expectation, so a failed check leaves nothing behind for later tests. That works
    // because setTarget_selection builds the path before it returns.
    SetUseStorlinkFrameworkForTesting(1);
    ns::SetFPDomainForTesting(root.GetNodeRef(), domain.get());
    bar->setTarget_selection(notes, {});
    ns::SetFPDomainForTesting(root.GetNodeRef(), nullptr);
    SetUseStorlinkFrameworkForTesting(-1);
    // The folders above Cloud are missing, fRoot among them: the node that carries the domain
    // counts as the top of its location. Without the domain the path would start further up, as in
    // the first test.
    EXPECT_EQ(bar->commonPath(), (TRENodeVector{root, Node(fRoot / "Cloud/Work"), notes}));
}

TEST_F(PathBar, InsideTheMailApplicationsContainerLibraryTheApplicationComesFirst) {
    // The desktop's default mail handler, as the application registry reads it.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(dataHome && configHome);
    fs::create_directories(fs::path(dataHome) / "applications");
    fs::create_directories(configHome);
    {
        std::FILE* f =
            std::fopen((fs::path(dataHome) / "applications/org.example.Mail.desktop").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The entry declares itself a handler for mailto links, and mimeapps.list below makes it
        // the default one. Its command is `true`, which does nothing if it is ever launched.
        std::fputs("[Desktop Entry]\nType=Application\nName=Mail\nExec=true %u\n"
                   "MimeType=x-scheme-handler/mailto;\n",
                   f);
        std::fclose(f);
        f = std::fopen((fs::path(configHome) / "mimeapps.list").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[Default Applications]\nx-scheme-handler/mailto=org.example.Mail.desktop\n", f);
        std::fclose(f);
    }
    // The registry notices new desktop entries through its folder monitors.
    TQORef<QOURL> mailURL;
    rovantest::SpinMainRunLoopUntil(
        [&] {
            // Forgets the remembered answer on each turn, so an early lookup that found no
            // application isn't returned again once the registry has seen the new entry.
            RV_TPathBarController::_forgetMailApplicationForTesting();
            mailURL = RV_TPathBarController::mailApplicationURL();
            return bool(mailURL);
        },
        30.0);
    ASSERT_TRUE(mailURL) << "no default mail handler";
    const TRENode library = TRENodeFactory::UserLibrary();
    ASSERT_TRUE(library);
    TQORef<QOURL> libraryURL = library.URL();
    // The container folder is named after the desktop entry without its suffix:
    // org.example.Mail.desktop gives org.example.Mail. The two names have to agree for the bar to
    // connect the folder with the application.
    const fs::path mailLibrary =
        fs::path(libraryURL->path()->utf8()) / "Containers/org.example.Mail/Data/Library";
    fs::create_directories(mailLibrary / "Mail");
    {
        std::FILE* f = std::fopen((mailLibrary / "Mail/message.eml").c_str(), "w");
        if (f) std::fclose(f);
    }
    // Lets the bar look the application up afresh now that its container library exists.
    RV_TPathBarController::_forgetMailApplicationForTesting();

    RV_TPathBarController* bar = Show(fRoot / "A");
    ASSERT_NE(bar, nullptr);
    const TRENode message = Node(mailLibrary / "Mail/message.eml");
    bar->setTarget_selection(Node(mailLibrary / "Mail"), {message});
    // Two entries stand for the whole way down: the application, then the file. Library and Mail,
    // the folders between them, are left out.
    ASSERT_EQ(bar->commonPath().size(), 2u);
    EXPECT_EQ(bar->commonPath()[1], message);
    TQORef<QOURL> first = bar->commonPath()[0].URL();
    EXPECT_TRUE(first && first->isEqual(mailURL.get()));
    // The application's component is titled with its identifier, not with the Name=Mail of its
    // desktop entry.
    EXPECT_EQ(Titles(bar), (std::vector<std::string>{"org.example.Mail", "message.eml"}));
    // A folder there (not a file): the application alone.
    bar->setTarget_selection(Node(mailLibrary / "Mail"), {});
    EXPECT_EQ(bar->commonPath().size(), 1u);
    // Keeps this test's mail application from being remembered in the tests that run after it.
    RV_TPathBarController::_forgetMailApplicationForTesting();
}

namespace {

// Draws one thing over the path bar's strip, for a picture of it alone.
class TAloneView : public QOView {
    QO_CLASS(TAloneView, QOView)
public:
    // Called with the view's whole bounds and not with the part being redrawn, so the drawing
    // doesn't depend on what was invalidated. Left empty, the view draws nothing.
    std::function<void(QORect)> draw;
    void drawRect(QORect) override {
        if (draw) draw(bounds());
    }
};
QO_DEFINE_CLASS(TAloneView, QOView)
QO_END_CLASS

// The pixels of `draw` alone on the strip's background, in a window of the region's size.
std::vector<drawingtest::RGBA> DrawnAlone(QOSize size, const std::function<void(QORect)>& draw) {
    QOAutoreleasePool pool;
    TQORef<QOWindow> window = AdoptQORef((new QOWindow)
                                             ->initWithContentRect_styleMask_backing_defer(
                                                 QOMakeRect(0, 0, size.width, size.height),
                                                 QOWindowStyleMaskBorderless, QOBackingStoreBuffered, false));
    // The white window and the banner strip of style 1 repeat what lies behind the real bar. Soft
    // edges of icons and glyphs blend with the background, so a different one would change their
    // pixels and break the exact comparison.
    window->setBackgroundColor(QOColor::whiteColor());
    TQORef<QONavBannerView> strip = AdoptQORef(static_cast<QONavBannerView*>(
        (new QONavBannerView)->initWithFrame(QOMakeRect(0, 0, size.width, size.height))));
    strip->setBannerStyle(1);
    TQORef<TAloneView> alone = AdoptQORef(
        static_cast<TAloneView*>((new TAloneView)->initWithFrame(QOMakeRect(0, 0, size.width, size.height))));
    alone->draw = draw;
    strip->addSubview(alone);
    window->contentView()->addSubview(strip);
    window->orderFront(nullptr);
    QOBitmapImageRep* picture = QOOffscreenBackend::Current()->imageOfWindow(window);
    // The pixels are copied out before the window and the pool go away. Without a picture the
    // result is empty, which callers see as a mismatch with what the bar shows.
    std::vector<drawingtest::RGBA> pixels =
        picture ? drawingtest::RegionPixels(picture, QOMakeRect(0, 0, size.width, size.height))
                : std::vector<drawingtest::RGBA>{};
    window->orderOut(nullptr);
    return pixels;
}

} // namespace

// The real stack offscreen: a pane with preference 43 over a tree eight levels deep ending in a
// 200-character name. Every component's icon and title in the window's picture equal, pixel for
// pixel, the icon and the title drawn alone; narrowed, the middle components keep only their icons
// and the last title is cut at its end; right to left the row is mirrored.
TEST_F(PathBar, ThePictureShowsEachIconAndTitleAsDrawnAloneWideNarrowAndMirrored) {
    fs::path deep = fRoot;
    for (const char* level : {"l1", "l2", "l3", "l4", "l5", "l6", "l7"})
        deep /= level;
    fs::create_directories(deep);
    // 196 letters and the 4 characters of ".txt" make 200, long enough to be cut at 640 points and
    // still allowed as a file name.
    const std::string longName = std::string(196, 'n') + ".txt";
    {
        std::FILE* f = std::fopen((deep / longName).c_str(), "w");
        if (f) std::fclose(f);
    }
    RV_TPathBarController* bar = Show(deep);
    ASSERT_NE(bar, nullptr);
    const TRENode file = Node(deep / longName);
    bar->setTarget_selection(Node(deep), {file});
    // Seven folders and the file make eight; the ninth is at least one folder above them.
    ASSERT_GE(bar->commonPath().size(), 9u);
    RV_TPathControl* control = bar->pathControl();
    QOPathCell* cell = control->pathCell();
    QOWindow* window = fPane->window();
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_NE(backend, nullptr);

    // Compares one picture of the window with each part drawn alone, at places worked out here
    // from the layout. Size and direction have to be set before the call. A failed ASSERT inside
    // leaves only this lambda, and the test goes on with the next step.
    auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        control->setNeedsDisplay(true);
        window->displayIfNeeded();
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, window, fDir.path(), "path-bar-" + step + ".png"), 0);
        QOBitmapImageRep* picture = backend->imageOfWindow(window);
        ASSERT_NE(picture, nullptr);
        const bool rtl = control->userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
        const std::vector<QOPathComponentLayout> row =
            cell->layoutWithFrame_inView(control->bounds(), control);
        const double midY = control->bounds().size.height / 2;
        for (size_t i = 0; i < row.size(); ++i) {
            QOPathComponentCell* component = cell->componentList()[i].get();
            const std::string title = component->title()->utf8();
            SCOPED_TRACE(title.substr(0, 12));
            const QOPathComponentLayout& c = row[i];
            // Left to right, the icon follows the component's left padding; right to left, it sits
            // the same padding in from the right edge. The title is then placed from the icon, on
            // its right or on its left.
            const double iconX =
                rtl ? c.x + c.width - kQOPathComponentPad - kQOPathIconSize : c.x + kQOPathComponentPad;
            // Rounded to a whole position, because a half one would smear the icon over two rows
            // of pixels while the copy drawn alone starts exactly at 0.
            const QORect icon =
                QOMakeRect(iconX, std::round(midY - kQOPathIconSize / 2), kQOPathIconSize, kQOPathIconSize);
            QOImage* image = component->image();
            ASSERT_NE(image, nullptr);
            const std::vector<drawingtest::RGBA> shownIcon =
                drawingtest::RegionPixels(picture, control->convertRect_toView(icon, nullptr));
            const std::vector<drawingtest::RGBA> aloneIcon = DrawnAlone(icon.size, [&](QORect r) {
                image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
                    r, QOZeroRect, kQOCompositingOperationSourceOver, 1, true, nullptr);
            });
            EXPECT_EQ(shownIcon, aloneIcon) << "icon " << i;
            // Two blank areas would compare equal, so at least one pixel has to differ from the
            // first.
            EXPECT_TRUE(std::any_of(aloneIcon.begin(), aloneIcon.end(),
                                    [&](const drawingtest::RGBA& p) { return !(p == aloneIcon.front()); }))
                << "nothing of icon " << i << " was drawn";
            if (!c.showsTitle) continue;
            QOTextAttributes a = component->textAttributes();
            // A component without a font of its own is drawn in the cell's font, and the copy
            // drawn alone has to use the same one.
            if (!a.font) a.font = cell->font();
            a.lineBreakMode = kQOLineBreakByTruncatingTail;
            const std::string text = QOPathDisplayTitle(component->title())->utf8();
            const double h = QOTextSizeWithAttributes(text, a).height;
            const double titleX =
                rtl ? iconX - kQOPathIconGap - c.titleWidth : iconX + kQOPathIconSize + kQOPathIconGap;
            // As wide as the layout gave the title, so a shortened one is cut at the same
            // character in both drawings. The height is rounded up to take in the last partly
            // covered row of pixels.
            const QORect titleRect = QOMakeRect(titleX, std::round(midY - h / 2), c.titleWidth, std::ceil(h));
            const std::vector<drawingtest::RGBA> shownTitle =
                drawingtest::RegionPixels(picture, control->convertRect_toView(titleRect, nullptr));
            const std::vector<drawingtest::RGBA> aloneTitle = DrawnAlone(titleRect.size, [&](QORect r) {
                QOTextDrawInRect(text, QOMakeRect(0, 0, r.size.width, h), a);
            });
            EXPECT_EQ(shownTitle, aloneTitle) << "title " << i;
            EXPECT_TRUE(std::any_of(aloneTitle.begin(), aloneTitle.end(),
                                    [&](const drawingtest::RGBA& p) { return !(p == aloneTitle.front()); }))
                << "nothing of title " << i << " was drawn";
        }
    };

    // Icons are never made on the main thread for the bar: each arrives later, and the bar
    // shows it once its node's icon change has reached it.
    auto iconsReady = [&] {
        // An image that exists but draws a single flat colour counts as not ready yet, the same
        // measure check uses for a blank icon.
        for (QOPathComponentCell* component : cell->componentList()) {
            QOImage* image = component->image();
            if (!image) return false;
            const std::vector<drawingtest::RGBA> alone = DrawnAlone({16, 16}, [&](QORect r) {
                image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
                    r, QOZeroRect, kQOCompositingOperationSourceOver, 1, true, nullptr);
            });
            if (std::all_of(alone.begin(), alone.end(),
                            [&](const drawingtest::RGBA& p) { return p == alone.front(); }))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(fPane->SpinUntil(iconsReady));

    // Wide: the window grows until the whole row fits.
    window->setContentSize(QOMakeSize(2400, 480));
    // The control gets its new width only when the window is laid out, so this has to come before
    // its bounds are read.
    window->layoutIfNeeded();
    std::vector<QOPathComponentLayout> row = cell->layoutWithFrame_inView(control->bounds(), control);
    ASSERT_EQ(row.size(), bar->commonPath().size());
    EXPECT_TRUE(
        std::all_of(row.begin(), row.end(), [](const auto& c) { return c.showsTitle && !c.truncated; }));
    check("wide");

    // Narrowed: the middle components show icons only and the last title is cut.
    window->setContentSize(QOMakeSize(640, 480));
    window->layoutIfNeeded();
    row = cell->layoutWithFrame_inView(control->bounds(), control);
    // Every component but the last, the first included. Writing i + 1 < size avoids size - 1,
    // which would wrap round for an empty row.
    for (size_t i = 0; i + 1 < row.size(); ++i)
        EXPECT_FALSE(row[i].showsTitle) << i;
    EXPECT_TRUE(row.back().showsTitle);
    EXPECT_TRUE(row.back().truncated);
    check("narrow");

    // Right to left: mirrored.
    control->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
    control->setNeedsDisplay(true);
    row = cell->layoutWithFrame_inView(control->bounds(), control);
    // The row keeps its path order and only the positions turn round: each component lies left of
    // the one before, and the first starts in the right half.
    for (size_t i = 1; i < row.size(); ++i)
        EXPECT_LT(row[i].x, row[i - 1].x) << "component " << i << " is not left of the one before";
    EXPECT_GT(row.front().x, control->bounds().size.width / 2);
    check("mirrored");
}

// Another program renames and deletes folders of the path on disk while the bar shows them.
TEST_F(PathBar, FollowsAFolderRenamedAndDeletedOnDisk) {
    RV_TPathBarController* bar = Show(fRoot / "A/B");
    ASSERT_NE(bar, nullptr);
    const TRENode b = Node(fRoot / "A/B"), deep = Node(fRoot / "A/B/deep.txt");
    bar->setTarget_selection(b, {deep});
    ASSERT_GE(Titles(bar).size(), 3u);
    ASSERT_EQ(Titles(bar)[Titles(bar).size() - 3], "A");
    // The rename is made on another thread, not through the node layer, so the bar can learn of it
    // only by noticing the change on disk. Joining at once means the rename is complete before the
    // waiting starts.
    std::thread renamer([&] { fs::rename(fRoot / "A", fRoot / "Renamed"); });
    renamer.join();
    EXPECT_TRUE(fPane->SpinUntil([&] {
        const std::vector<std::string> titles = Titles(bar);
        return titles.size() >= 3 && titles[titles.size() - 3] == "Renamed";
    })) << Titles(bar)[Titles(bar).size() - 3];
    // The file goes: it leaves the path and the selection, and the bar refreshes without it.
    std::thread deleter([&] { fs::remove(fRoot / "Renamed/B/deep.txt"); });
    deleter.join();
    // Both conditions are needed: the node leaves the path when its deletion arrives, but the
    // titles change only with the delayed refresh after it.
    EXPECT_TRUE(fPane->SpinUntil([&] {
        return std::find(bar->commonPath().begin(), bar->commonPath().end(), deep) ==
                   bar->commonPath().end() &&
               (Titles(bar).empty() || Titles(bar).back() != "deep.txt");
    }));
}

// Names from disk with bidirectional overrides, a newline, 255 bytes and bytes that are not
// UTF-8: each is one component, in path order, drawn as text in its own isolate.
TEST_F(PathBar, HostileNamesStayInTheirComponentsAndNeverReorderTheBar) {
    // The first name is split into two literals because a hex escape takes in every hex digit that
    // follows, and the f and d of "fdp" are hex digits. The third is 251 + 4 = 255 bytes, the
    // longest name common file systems allow.
    const std::vector<std::string> names = {"\xe2\x80\xae"
                                            "fdp.exe",
                                            "two\nlines", std::string(251, 'w') + ".dir",
                                            "\xe2\x80\xad\xe2\x81\xa9 closer"};
    fs::path folder = fRoot;
    for (const std::string& name : names) {
        folder /= name;
        ASSERT_TRUE(fs::create_directory(folder)) << name;
    }
    {
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so this name can't be decoded as
        // it stands.
        std::FILE* f = std::fopen((folder / "bad \xff\xfe bytes").c_str(), "w");
        if (f) std::fclose(f);
    }
    RV_TPathBarController* bar = Show(folder);
    ASSERT_NE(bar, nullptr);
    // The file whose name is not UTF-8, as the list found it.
    TRENode bad;
    // Takes the node from the pane's rows instead of building it from a path. The folder holds
    // this one file, so a row whose parent is the folder must be it.
    ASSERT_TRUE(fPane->SpinUntil([&] {
        for (const TRENode& row : fPane->Rows())
            if (row.GetParent() == Node(folder)) bad = row;
        return bool(bad);
    }));
    bar->setTarget_selection(Node(folder), {bad});
    const TRENodeVector& path = bar->commonPath();
    // Five entries at least, which keeps the index below in range. With n entries the four folders
    // sit at n - 5 to n - 2 and the file at n - 1.
    ASSERT_GE(path.size(), names.size() + 1);
    EXPECT_TRUE(IsChain(path));
    EXPECT_EQ(path.back(), bad);
    // The four folders, top down, then the file.
    fs::path expected = fRoot;
    for (size_t i = 0; i < names.size(); ++i) {
        expected /= names[i];
        EXPECT_EQ(path[path.size() - 1 - names.size() + i], Node(expected)) << i;
    }
    RV_TPathControl* control = bar->pathControl();
    QOPathCell* cell = control->pathCell();
    const std::vector<QOPathComponentLayout> row = cell->layoutWithFrame_inView(control->bounds(), control);
    ASSERT_EQ(row.size(), path.size());
    // Strictly rising positions show that no name's text direction has moved a component past its
    // neighbour.
    for (size_t i = 1; i < row.size(); ++i)
        EXPECT_GT(row[i].x, row[i - 1].x) << "component " << i << " out of order";
    for (QOPathComponentCell* component : cell->componentList()) {
        // Looks at the title as it is drawn, not the stored one. It opens with U+2068 and closes
        // with U+2069, the Unicode pair that isolates a run of text, so its direction can't spill
        // into the next title. A size of at least 2 makes sure the first and last characters are
        // two different ones.
        const std::u16string shown(QOPathDisplayTitle(component->title())->view());
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.front(), u'\u2068');
        EXPECT_EQ(shown.back(), u'\u2069');
        EXPECT_EQ(shown.find(u'\n'), std::u16string::npos);
    }
    fPane->window()->display(); // drawing any of it is safe
}
