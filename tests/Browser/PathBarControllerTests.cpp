// The path bar of a pane: which nodes it shows for a target and a selection (a table of cases on
// real folders), its clicks and double clicks through the window's dispatch, the component menu,
// and how it follows renames, additions and deletions of the nodes it shows (coalesced 0.2 s on
// the fake clock, and nothing after tear-down).
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TPathBarController.h"
#include "Browser/RV_TPathControl.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Shared/RV_TUserDefaults.h"
#include "WindowContainerSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace containertest;

TRENodeVector PathTo(const fs::path& path) {
    return TRENodeVector(nodetest::NodeAt(path).GetTargetPath());
}

QOEvent* MouseAt(QOEventType type, QOPoint at, QOWindow* window, long clicks = 1) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, at, 0, QOClockNow(), window->windowNumber(), nullptr, 0, clicks, 1.0f);
}

class PathBar : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fRoot = fs::canonical(fDir.path());
        fDir.dir("A/B");
        fDir.file("A/one.txt", "1");
        fDir.file("A/two.txt", "2");
        fDir.file("A/B/deep.txt", "d");
        fDir.file("outside.txt", "o");
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        RV_TUserDefaults::setBool_forRegID(true, UDefaults::RegistryID(43));
    }
    void TearDown() override {
        fPane.reset();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(64));
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(43));
        RVRovanViewGutsController::finalizeCounted();
    }
    // A pane over `folder` with its path bar shown (the state's "ShowPathbar").
    RV_TPathBarController* Show(const fs::path& folder) {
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
        std::vector<std::string> titles;
        for (QOPathComponentCell* c : bar->pathControl()->pathCell()->componentList())
            titles.push_back(c->title()->utf8());
        return titles;
    }
    // The centre of component i in window coordinates.
    static QOPoint Centre(RV_TPathBarController* bar, size_t i) {
        RV_TPathControl* control = bar->pathControl();
        QOPathCell* cell = control->pathCell();
        const QORect r = cell->rectOfPathComponentCell_withFrame_inView(cell->componentList()[i].get(),
                                                                        control->bounds(), control);
        return control->convertPoint_toView({QORectGetMidX(r), QORectGetMidY(r)}, nullptr);
    }
    // Whether the path runs down from its first node, each node the parent of the next.
    static bool IsChain(const TRENodeVector& path) {
        for (size_t i = 1; i < path.size(); ++i)
            if (path[i].GetParent() != path[i - 1]) return false;
        return true;
    }

    rovantest::TempDir fDir{"rovan-path-bar"};
    fs::path fRoot;
    std::unique_ptr<Pane> fPane;
};

} // namespace

TEST_F(PathBar, ShowsTheChainDownToTheSelectionOrItsCommonFolder) {
    RV_TPathBarController* bar = Show(fRoot / "A");
    ASSERT_NE(bar, nullptr);
    const TRENode a = Node(fRoot / "A"), one = Node(fRoot / "A/one.txt"), two = Node(fRoot / "A/two.txt");
    const TRENode outside = Node(fRoot / "outside.txt");

    // A single file: from the top of its location down to the folder, ending with the file.
    bar->setTarget_selection(a, {one});
    TRENodeVector path = bar->commonPath();
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.back(), one);
    EXPECT_EQ(path[path.size() - 2], a);
    EXPECT_TRUE(IsChain(path));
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
    EXPECT_EQ(bar->observedSelection(), TRENodeVector{a});

    // Files in two folders: their common folder.
    bar->setTarget_selection(a, {one, outside});
    EXPECT_EQ(bar->commonPath().back(), Node(fRoot));

    // The computer alone: its one component.
    const TRENode computer = TRENodeFactory::Computer();
    ASSERT_TRUE(computer);
    bar->setTarget_selection(a, {computer});
    EXPECT_EQ(bar->commonPath(), TRENodeVector{computer});
    EXPECT_EQ(Titles(bar).size(), 1u);
}

TEST_F(PathBar, BadSelectionsEmptyTheBar) {
    RV_TPathBarController* bar = Show(fRoot / "A");
    ASSERT_NE(bar, nullptr);
    const TRENode a = Node(fRoot / "A"), one = Node(fRoot / "A/one.txt");

    // One item in the trash and one outside: no common folder, no bar.
    const fs::path trash = rovantest::TestHome() / ".local/share/Trash/files";
    fs::create_directories(trash);
    {
        std::FILE* f = std::fopen((trash / "gone.txt").c_str(), "w");
        if (f) std::fclose(f);
    }
    const TRENode gone = Node(trash / "gone.txt");
    ASSERT_TRUE(gone.IsInsideTrash());
    bar->setTarget_selection(a, {one});
    ASSERT_FALSE(bar->commonPath().empty());
    bar->setTarget_selection(a, {gone, one});
    EXPECT_TRUE(bar->commonPath().empty());
    EXPECT_TRUE(Titles(bar).empty());

    // A search target without a selection: empty.
    const TRENode search = nodetest::VirtualNode("Search", kNodeIsQuery | kNodeIsContainer);
    bar->setTarget_selection(search, {});
    EXPECT_TRUE(bar->commonPath().empty());
    EXPECT_TRUE(bar->observedSelection().empty());
}

TEST_F(PathBar, AThousandNodesEmptyTheBarWithoutLookingForACommonFolder) {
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
    const TRENodeVector nines(many.begin(), many.begin() + 999);
    uint64_t asked = bar->_preflightCount();
    bar->setTarget_selection(b, nines);
    EXPECT_EQ(bar->_preflightCount(), asked + 1);
    EXPECT_EQ(bar->commonPath().back(), b);
    // The same selection again: nothing analysed, nothing rebuilt.
    const uint64_t rebuilt = bar->_componentRebuildCount();
    bar->setTarget_selection(b, nines);
    EXPECT_EQ(bar->_preflightCount(), asked + 1);
    EXPECT_EQ(bar->_componentRebuildCount(), rebuilt);
    // 1,000: emptied at once, no common folder asked for.
    bar->setTarget_selection(b, many);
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
    struct Case {
        bool rootAtHome;
        TRENode node;
        bool homeFirst;
    } cases[] = {{false, inside, false}, {true, inside, true}, {true, a, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rootAtHome) + " " + c.node.Name().StringRef()->utf8());
        RV_TUserDefaults::setBool_forRegID(c.rootAtHome, UDefaults::RegistryID(64));
        bar->setTarget_selection(c.node, {});
        bar->refresh(); // the same selection again changes nothing by itself
        const TRENodeVector& path = bar->commonPath();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), c.node);
        EXPECT_EQ(path.front() == home, c.homeFirst);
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
    auto click = [&](size_t component, long clicks) {
        const QOPoint at = Centre(bar, component);
        QOApp->postEvent_atStart(MouseAt(QOEventTypeLeftMouseUp, at, window, clicks), false);
        QOApp->sendEvent(MouseAt(QOEventTypeLeftMouseDown, at, window, clicks));
    };
    // A folder's component, one click: that folder is shown.
    const size_t aIndex = bar->commonPath().size() - 3;
    ASSERT_EQ(bar->commonPath()[aIndex], a);
    click(aIndex, 1);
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
    bar->setTarget_selection(b, {deep});
    click(bar->commonPath().size() - 1, 1);
    click(bar->commonPath().size() - 1, 2);
    EXPECT_TRUE(pane.SpinUntil([&] {
        TRENodeVector selected;
        pane->getSelectedNodes_upTo(selected, 10);
        return pane->target() == b && selected == TRENodeVector{deep};
    }));
    EXPECT_TRUE(
        pane.SpinUntil([&] { return !bar->commonPath().empty() && bar->commonPath().back() == deep; }));

    // A package: its parent is shown.
    NodeRef made = nullptr;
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
    // This platform makes no all-tags container, so every component stands for a node that is
    // not it: each gives the control's menu (the menu is refused for that container alone).
    ASSERT_FALSE(TRENodeFactory::AllTagsContainer());
    bar->setTarget_selection(Node(fRoot / "A"), {Node(fRoot / "A/one.txt")});
    ASSERT_FALSE(bar->commonPath().empty());
    RV_TPathControl* control = bar->pathControl();
    TQORef<QOMenu> menu = AdoptQORef((new QOMenu)->initWithTitle(QOSTR("")));
    control->setMenu(menu.get());
    QOWindow* window = fPane->window();
    QOApp->sendEvent(MouseAt(QOEventTypeRightMouseDown, Centre(bar, bar->commonPath().size() - 1), window));
    EXPECT_EQ(menu->_lastPopUp().count, 1);
    EXPECT_EQ(menu->_lastPopUp().view, control);
    // Without a delegate, none.
    control->setDelegate(nullptr);
    QOApp->sendEvent(MouseAt(QOEventTypeRightMouseDown, Centre(bar, 0), window));
    EXPECT_EQ(menu->_lastPopUp().count, 1);
    control->setDelegate(bar);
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
    ASSERT_TRUE(fPane->SpinUntil([&] { return !(*fPane)->isPopulationInProgress(); }));
    rovantest::ScopedFakeClock clock;
    const QOTimeInterval start = QOClockNow();
    const uint64_t before = bar->_componentRebuildCount();
    auto changed = [](const TRENode& node, uint32_t property) {
        TNodeEventHandler::SendNodeEvent(TNodeEvent(node, node, kNodeEventChanged, property));
    };

    // Three renames within 0.2 s: one refresh, 0.2 s after the last.
    changed(a, 'pnam');
    rovantest::SpinMainRunLoopUntilDate(start + 0.1);
    changed(a, 'dnam');
    rovantest::SpinMainRunLoopUntilDate(start + 0.15);
    changed(b, 'icon');
    rovantest::SpinMainRunLoopUntilDate(start + 0.34);
    EXPECT_EQ(bar->_componentRebuildCount(), before);
    rovantest::SpinMainRunLoopUntilDate(start + 0.36);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 1);
    rovantest::SpinMainRunLoopUntilDate(start + 2);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 1);

    // 'pAdd' on any observed node: one; another property: none.
    changed(deep, 'pAdd');
    rovantest::SpinMainRunLoopUntilDate(start + 2.3);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 2);
    changed(a, 'phys');
    rovantest::SpinMainRunLoopUntilDate(start + 2.6);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 2);

    // A deleted component leaves both lists and the bar refreshes.
    TNodeEventHandler::SendNodeEvent(TNodeEvent(b, deep, kNodeEventDeleted, 0));
    EXPECT_TRUE(std::find(bar->commonPath().begin(), bar->commonPath().end(), deep) ==
                bar->commonPath().end());
    EXPECT_TRUE(bar->observedSelection().empty());
    rovantest::SpinMainRunLoopUntilDate(start + 2.9);
    EXPECT_EQ(bar->_componentRebuildCount(), before + 3);

    // A refresh due after tear-down does nothing.
    TQORef<RV_TPathBarController> kept(bar);
    bar->setTarget_selection(b, {deep});
    const uint64_t atTearDown = bar->_componentRebuildCount();
    changed(a, 'pnam');
    (*fPane)->configurePathBar(false);
    EXPECT_TRUE(kept->isTornDown());
    rovantest::SpinMainRunLoopUntilDate(start + 4);
    EXPECT_EQ(kept->_componentRebuildCount(), atTearDown);
    EXPECT_TRUE(kept->commonPath().empty());
}
