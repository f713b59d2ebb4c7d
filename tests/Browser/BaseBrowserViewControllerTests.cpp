// The base browser view controller: size rules, the ordered selection, zoom rectangles, icon
// position offsets, the window it follows, appearance and backing changes, the weak container,
// tear-down's order and what reaches a torn-down controller.
#include "Browser/RV_TBaseBrowserViewController.h"
#include "Commands/RV_TContextMenu.h"
#include "Commands/TContextMenuState.h"
#include "Nodes/NodeTestSupport.h"
#include "Operations/TUndoableAction.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOSharingServicePicker.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/RV_TScreen.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Platform/RunLoop/QOClock.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestBrowserContainerController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using nodetest::VirtualNode;

// A presentation whose view reports a scripted selection in view order and frames per node, and
// which records the hooks the base calls.
class RVBaseBrowserTestController : public RV_TBaseBrowserViewController {
    QO_CLASS(RVBaseBrowserTestController, RV_TBaseBrowserViewController)
public:
    // Scripted selection in view order. Tests change it through Select, because writing it alone
    // gives the base no notice that anything changed.
    TRENodeVector viewSelection;
    TRENode targetNode;
    // Stays empty in most tests; focusNode then answers the target, so a test that needs the two
    // told apart has to set this one too.
    TRENode focus;
    // Keyed by the address GetNodeRef gives, so a frame is found again only through the same
    // underlying node. A node without an entry gets the zero rectangle, which stands for "no icon
    // frame".
    std::map<const void*, QORect> frames;
    // One log in call order for the hooks whose sequence is compared; the other hooks only raise
    // the counters below. Adding an entry for another hook changes the exact vectors that several
    // tests expect.
    std::vector<std::string> calls;
    // Kept apart from nowOrLater and editedNode so that a test can tell which of the three entry
    // points the base chose, not only which nodes it passed.
    TRENodeVector selectedByCall;
    TRENodeVector nowOrLater;
    TRENode editedNode;
    // Already 1 when MakeBaseTestController returns, since configuring the view reads the
    // appearance once. Tests compare against that start or take a baseline first.
    int reloadIcons = 0;
    int didMoveToWindow = 0;
    int becameKey = 0;
    int resignedKey = 0;
    int monitorConfigured = 0;

    void loadView() override {
        // The 200 by 100 size is what the zoom test calculates its visible shares from; another
        // size here moves its 50 % boundary.
        TAutoRef<RV_TView*> view(
            static_cast<RV_TView*>((new RV_TView)->initWithFrame(QOMakeRect(0, 0, 200, 100))));
        setView(view.get());
    }
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& out, uint64_t limit) override {
        // assign drops whatever the caller had in the vector, and min keeps the end iterator
        // inside the selection. With three nodes selected and a limit of 2, two are copied and 3
        // is returned; a limit of 0 copies nothing and still returns 3.
        out.assign(viewSelection.begin(),
                   viewSelection.begin() + std::min<uint64_t>(limit, viewSelection.size()));
        return viewSelection.size();
    }
    TRENode target() override { return targetNode; }
    TRENode focusNode() override { return focus ? focus : target(); }
    QORect frameForNode(const TRENode& node) override {
        auto it = frames.find(node.GetNodeRef());
        return it == frames.end() ? QOZeroRect : it->second;
    }
    void reloadIconsInView() override { ++reloadIcons; }
    void browserViewDidMoveToWindow() override { ++didMoveToWindow; }
    void windowDidBecomeKey(QONotification*) override { ++becameKey; }
    void windowDidResignKey(QONotification*) override { ++resignedKey; }
    void becomeActiveOVWindowController() override { calls.push_back("becomeActive"); }
    void resignActiveOVWindowController() override { calls.push_back("resignActive"); }
    void clearTypeSelectBuffer() override { calls.push_back("clearTypeSelect"); }
    void tearDownModifierFlagsMonitor() override { calls.push_back("tearDownMonitor"); }
    void configureModifierFlagsEventMonitor() override { ++monitorConfigured; }
    void updatePreviewPanel() override { calls.push_back("updatePreviewPanel"); }
    void stopEditing(bool commit) override {
        // Notes whether a container is still reachable at the moment of the call. The tear-down
        // test reads this to show that the container is let go before editing is stopped.
        calls.push_back(std::string("stopEditing:") + (commit ? "YES" : "NO") +
                        (containerController() ? " with container" : " without container"));
    }
    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) override {
        calls.push_back(std::string("setSelectedNodes extend:") + (extend ? "YES" : "NO"));
        selectedByCall = nodes;
    }
    void selectNodesNowOrLater(const TRENodeVector& nodes) override { nowOrLater = nodes; }
    bool startEditingNodeNowOrLater_renameOp(const TRENode& node, RV_TRenameOperation*) override {
        // Only records the node and answers true; no edit field is opened, so nothing has to be
        // ended afterwards.
        editedNode = node;
        return true;
    }

    // The view's selection changed to `nodes` (in view order).
    void Select(const TRENodeVector& nodes) {
        // Set before selectionChanged runs, because the override above answers from this vector
        // when the base asks the view what is selected.
        viewSelection = nodes;
        selectionChanged();
    }
    // Writes the inherited member directly, so tear-down has a picker whose delegate it must clear
    // without a toolbar being built.
    void SetToolbarPicker(QOSharingServicePicker* picker) { _toolbarSharingServicePicker = picker; }

protected:
    // Protected because the object is reference counted: a stack instance or a plain delete from a
    // test does not compile, and the last release ends it.
    ~RVBaseBrowserTestController() override = default;
};

QO_DEFINE_CLASS(RVBaseBrowserTestController, RV_TBaseBrowserViewController)
QO_END_CLASS

TQORef<RVBaseBrowserTestController> MakeBaseTestController() {
    // AdoptQORef takes over the reference that new and init hand out, without adding one, so the
    // returned pointer is the sole owner the tests count on. The null nib name leaves the view to
    // loadView.
    TQORef<RVBaseBrowserTestController> controller = AdoptQORef(static_cast<RVBaseBrowserTestController*>(
        (new RVBaseBrowserTestController)->initWithNibName(nullptr)));
    controller->view(); // loads and configures the view
    return controller;
}

TAutoRef<QOWindow*> MakeWindow(QOPoint origin = QOMakePoint(0, 0)) {
    // The window is deferred and not ordered front; the tests need only its content view, scale
    // factor and notifications. The origin matters where window and screen coordinates have to
    // differ, as in the zoom test with (100, 50).
    return TAutoRef<QOWindow*>((new QOWindow)
                                   ->initWithContentRect_styleMask_backing_defer(
                                       QOMakeRect(origin.x, origin.y, 400, 300), QOWindowStyleMaskTitled,
                                       QOBackingStoreBuffered, true));
}

void Post(QOString* name, QOObject* object) {
    // Callers check the result on the next line without turning the run loop, so they depend on
    // the observers having run by the time this returns.
    QONotificationCenter::defaultCenter()->postNotificationName_object(name, object);
}

TRENodeVector Nodes(const char* names) {
    TRENodeVector nodes;
    // One node per letter, and its position is what Letters and Pick go by. Names must therefore
    // run from A without a gap: nodes made from "AC" would be read back by Letters as "AB".
    for (const char* c = names; *c; ++c)
        nodes.push_back(VirtualNode(std::string(1, *c).c_str()));
    return nodes;
}

// The letters of `nodes`, looked up in `all` (named "A", "B", ... by position).
std::string Letters(const TRENodeVector& nodes, const TRENodeVector& all) {
    // A node that is not in `all` adds no letter, so an unexpected node shows up as a string that
    // is too short. A node listed twice gives its letter twice.
    std::string out;
    for (const TRENode& node : nodes)
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == node) out += char('A' + i);
    return out;
}

TRENodeVector Pick(const TRENodeVector& all, const char* letters) {
    TRENodeVector picked;
    // The letter is turned into an index: "CA" gives all[2], then all[0]. Nothing checks the
    // range, so each letter must belong to a node in `all`.
    for (const char* c = letters; *c; ++c)
        picked.push_back(all[size_t(*c - 'A')]);
    return picked;
}

// -- Sizes.

TEST(BaseBrowserViewController, IconAndTextSizesAreFlooredAndKeptInRange) {
    auto controller = MakeBaseTestController();
    // Each number goes to both setters. Icons keep to 16 through 512 and text to 10 through 16:
    // 15.9 floors to 15, which text accepts and icons raise to 16, while 511.99 becomes 511 and so
    // is cut, not rounded.
    struct Case {
        double given;
        double iconStored;
        double textStored;
    } cases[] = {
        {15.9, 16, 15}, {600, 512, 16},    {64.7, 64, 16},  {9, 16, 10},  {16.9, 16, 16},
        {12.5, 16, 12}, {511.99, 511, 16}, {10.99, 16, 10}, {-3, 16, 10},
    };
    for (const Case& c : cases) {
        controller->setIconSize(c.given);
        controller->setTextSize(c.given);
        EXPECT_EQ(controller->iconSize(), c.iconStored) << c.given;
        EXPECT_EQ(controller->textSize(), c.textStored) << c.given;
    }
}

TEST(BaseBrowserViewController, ScaleFactorIsTheWindowsElseThePrimaryScreens) {
    auto controller = MakeBaseTestController();
    // The view is in no window yet, so there is no window to ask and the primary screen's factor
    // has to be the answer.
    EXPECT_EQ(controller->scaleFactor(), RV_TScreen::primaryScreenGXScaleFactor());
    auto window = MakeWindow();
    window->contentView()->addSubview(controller->browserView());
    EXPECT_EQ(controller->scaleFactor(), window->backingScaleFactor());
    // The window is declared after the controller and so is released first; taking the view out
    // beforehand keeps the two ends of life apart.
    controller->browserView()->removeFromSuperview();
}

// -- The ordered selection.

// Each step is the view's selection (view order A, B, C, ...) after a click, and the selection
// the controller answers.
TEST(BaseBrowserViewController, SelectionIsAnsweredInTheOrderTheUserMadeIt) {
    auto controller = MakeBaseTestController();
    const TRENodeVector all = Nodes("ABCD");
    // The rows run on one controller and build on each other, so they can't be reordered alone.
    // Nodes still selected keep their old order and new ones are appended in view order: after
    // "CA", a view of "ABC" keeps C and A and adds B, giving "CAB".
    struct Step {
        const char* view;
        const char* answered;
    } steps[] = {
        {"C", "C"},     // one item
        {"AC", "CA"},   // grown one click at a time: click order, not view order
        {"ABC", "CAB"}, //
        {"BC", "CB"},   // a deselected item leaves, the others keep their order
        {"BCD", "CBD"}, //
        {"D", "D"},     // one item replaces the order
        {"", ""},       // nothing selected empties it
        {"AB", "AB"},   // a selection made at once (nothing ordered) is taken in view order
        {"ABD", "ABD"}, //
    };
    for (const Step& step : steps) {
        controller->Select(Pick(all, step.view));
        TRENodeVector answered;
        // The length of the expected string doubles as the expected count, so the empty string
        // also checks that an empty selection answers 0.
        EXPECT_EQ(controller->getSelectedNodes(answered), std::string(step.answered).size()) << step.view;
        EXPECT_EQ(Letters(answered, all), step.answered) << step.view;
        EXPECT_EQ(controller->selectedNodesCount(), std::string(step.answered).size()) << step.view;
    }
}

TEST(BaseBrowserViewController, MoreThanAHundredSelectedItemsAreAnsweredInViewOrder) {
    auto controller = MakeBaseTestController();
    TRENodeVector all;
    for (int i = 0; i < 101; ++i)
        all.push_back(VirtualNode(("n" + std::to_string(i)).c_str()));
    // These references point into `all`, which must not grow from here on, as a push_back could
    // move its elements.
    const TRENode& last = all.back();
    const TRENode& hundredth = all[99];

    // 100 items: the first-clicked item stays first.
    controller->Select({hundredth});
    // Exactly at the limit: all[99] was already in the order and stays first, and the other 99
    // follow in view order. That is why the second answer is all[0].
    controller->Select(TRENodeVector(all.begin(), all.begin() + 100));
    TRENodeVector answered;
    ASSERT_EQ(controller->getSelectedNodes(answered), 100u);
    EXPECT_EQ(answered.front(), hundredth);
    EXPECT_EQ(answered[1], all[0]);

    // 101 items: the order is dropped; the view's order is answered.
    controller->Select(all);
    // An empty order while 101 nodes are selected is a valid state: getSelectedNodes then has to
    // take its answer from the view, not report an empty selection.
    EXPECT_TRUE(controller->orderedSelection().empty());
    ASSERT_EQ(controller->getSelectedNodes(answered), 101u);
    EXPECT_EQ(answered, all);
    EXPECT_EQ(answered.back(), last);
}

TEST(BaseBrowserViewController, ALimitedRequestCopiesAtMostTheLimitAndAnswersTheFullCount) {
    auto controller = MakeBaseTestController();
    const TRENodeVector all = Nodes("ABC");
    controller->Select(Pick(all, "B"));
    controller->Select(Pick(all, "AB"));
    // The three clicks leave the order B, A, C. As it differs from the view's A, B, C, a limited
    // copy shows which of the two orders was cut.
    controller->Select(Pick(all, "ABC"));
    // The limit bounds only what is copied; the returned count stays 3 in each row. A caller can
    // thus ask with limit 0 just to learn how many items are selected.
    struct Case {
        uint64_t limit;
        const char* copied;
    } cases[] = {{1, "B"}, {0, ""}, {2, "BA"}, {3, "BAC"}, {kUnlimitedNodeCount, "BAC"}};
    for (const Case& c : cases) {
        // Four nodes are more than the largest answer of three, so anything left over from before
        // would show as an extra C.
        TRENodeVector out = Pick(all, "CCCC"); // whatever was there goes
        EXPECT_EQ(controller->getSelectedNodes_upTo(out, c.limit), 3u) << c.limit;
        EXPECT_EQ(Letters(out, all), c.copied) << c.limit;
        EXPECT_EQ(controller->getSelectedNodesInFocus_upTo(out, c.limit), 3u) << c.limit;
        EXPECT_EQ(Letters(out, all), c.copied) << c.limit;
    }
}

TEST(BaseBrowserViewController, TargetSelectionGivesTheTargetAloneForAnEmptySelectionWithInclude) {
    auto controller = MakeBaseTestController();
    const TRENodeVector all = Nodes("AB");
    controller->targetNode = VirtualNode("target");

    TRENodeVector out;
    EXPECT_EQ(controller->getTargetSelection_includeTarget(out, true), 1u);
    EXPECT_EQ(out, TRENodeVector{controller->targetNode});
    // The vector still holds the target from the call before, so the check after this one also
    // proves that an answer of 0 empties it.
    EXPECT_EQ(controller->getTargetSelection_includeTarget(out, false), 0u);
    EXPECT_TRUE(out.empty());

    controller->Select(Pick(all, "B"));
    controller->Select(Pick(all, "AB"));
    EXPECT_EQ(controller->getTargetSelection_includeTarget(out, true), 2u);
    EXPECT_EQ(Letters(out, all), "BA");
    // The count is that of the whole selection, 2, even though the limit lets only B, the first
    // clicked, be copied.
    EXPECT_EQ(controller->getTargetSelection_includeTarget_upTo(out, true, 1), 2u);
    EXPECT_EQ(Letters(out, all), "B");
}

TEST(BaseBrowserViewController, SelectionChangeUpdatesTheOrderBeforeThePreviewPanel) {
    auto controller = MakeBaseTestController();
    const TRENodeVector all = Nodes("AB");
    controller->Select(Pick(all, "B"));
    // The log must hold exactly this one entry: one selection change asks for one preview panel
    // update and calls no other logged hook.
    EXPECT_EQ(controller->calls, std::vector<std::string>{"updatePreviewPanel"});
    EXPECT_EQ(Letters(controller->orderedSelection(), all), "B");
}

TEST(BaseBrowserViewController, TasksSelectOrRenameTheirNodes) {
    auto controller = MakeBaseTestController();
    const TRENodeVector all = Nodes("AB");
    controller->selectNodesForTask_startEditing(all, false);
    EXPECT_EQ(controller->nowOrLater, all);
    EXPECT_FALSE(controller->editedNode);
    // Emptied so that the check at the end can show that the editing branch takes all[0] alone and
    // leaves the select-now-or-later path untouched.
    controller->nowOrLater.clear();
    controller->selectNodesForTask_startEditing(all, true);
    EXPECT_EQ(controller->editedNode, all[0]);
    EXPECT_TRUE(controller->nowOrLater.empty());
}

TEST(BaseBrowserViewController, ContextMenuTargetsAreSelectedOnlyWhileAMenuIsOpen) {
    auto controller = MakeBaseTestController();
    const TRENodeVector all = Nodes("AB");
    controller->selectContextMenuTargetNodesForCommand(QOSel("cmdOpen:"));
    EXPECT_TRUE(controller->calls.empty());

    // The menu state is reached through static calls and so is shared by the whole process. It is
    // ended right after the one command, before the expectations, so that later tests start
    // without an open menu.
    TContextMenuState::SetCurrentForTesting(Pick(all, "B"));
    controller->selectContextMenuTargetNodesForCommand(QOSel("cmdOpen:"));
    TContextMenuState::Done();
    EXPECT_EQ(controller->calls, std::vector<std::string>{"setSelectedNodes extend:NO"});
    EXPECT_EQ(Letters(controller->selectedByCall, all), "B");
}

// -- Geometry.

TEST(BaseBrowserViewController, ZoomRectangleNeedsHalfTheIconVisible) {
    auto controller = MakeBaseTestController();
    // Away from the screen's origin on purpose: at (0, 0) a rectangle that was not converted could
    // pass for a converted one.
    auto window = MakeWindow(QOMakePoint(100, 50));
    const TRENode node = VirtualNode("icon");
    // The view is 200 wide: an icon frame 20 wide at x = 190 shows exactly half of itself.
    struct Case {
        // Every frame fits the height of 100, so only the width decides. At x = 190 the view shows
        // 10 of 20 points, which is 50 % and enough; at 190.2 it shows 9.8, which is 49 % and
        // gives the zero rectangle.
        const char* what;
        QORect frame;
        bool inWindow;
        bool zooms;
    } cases[] = {
        {"fully visible", QOMakeRect(10, 10, 20, 10), true, true},
        {"exactly 50 % visible", QOMakeRect(190, 0, 20, 10), true, true},
        {"49 % visible", QOMakeRect(190.2, 0, 20, 10), true, false},
        {"scrolled out", QOMakeRect(300, 0, 20, 10), true, false},
        {"no icon frame", QOZeroRect, true, false},
        {"no window", QOMakeRect(10, 10, 20, 10), false, false},
    };
    for (const Case& c : cases) {
        // All rows use the same node, so each assignment replaces the frame of the row before.
        controller->frames[node.GetNodeRef()] = c.frame;
        if (c.inWindow) window->contentView()->addSubview(controller->browserView());
        const QORect zoom = controller->zoomRectForNode(node);
        const QORect global = controller->globalZoomRectForNode(node);
        if (c.zooms) {
            EXPECT_EQ(zoom, c.frame) << c.what;
            EXPECT_EQ(global, ConvertRectToScreen(controller->browserView(), c.frame)) << c.what;
            EXPECT_NE(global, c.frame) << c.what; // the window is not at the screen's origin
        } else {
            EXPECT_EQ(zoom, QOZeroRect) << c.what;
            EXPECT_EQ(global, QOZeroRect) << c.what; // zero stays zero, never converted
        }
        // Every row must start with the view outside a window; otherwise the "no window" row would
        // still be in the window of the row before it and would zoom.
        controller->browserView()->removeFromSuperview();
    }
}

TEST(BaseBrowserViewController, ZoomImageIsNoneWithTheRectanglesOriginKept) {
    auto controller = MakeBaseTestController();
    // The position is kept and only the size is cleared: (5, 7, 30, 40) comes back as (5, 7, 0,
    // 0). A null rectangle is accepted as well.
    QORect rect = QOMakeRect(5, 7, 30, 40);
    EXPECT_EQ(controller->zoomImageForNode_contentRect(VirtualNode("x"), &rect), nullptr);
    EXPECT_EQ(rect, QOMakeRect(5, 7, 0, 0));
    EXPECT_EQ(controller->zoomImageForNode_contentRect(VirtualNode("x"), nullptr), nullptr);
}

IconSpatialData Record(int32_t x, int32_t y, int32_t reserved = -1, int16_t reservedShort = -1) {
    // The two trailing bytes are left as the type's own construction makes them, and the offset
    // test expects to find 0xFF in both after the call.
    IconSpatialData r;
    r.x = x, r.y = y, r.reserved = reserved, r.reservedShort = reservedShort;
    return r;
}

TEST(BaseBrowserViewController, OffsetSpatialDataMovesSetPositionsByHalfTheIconSizeRoundedUp) {
    auto controller = MakeBaseTestController();
    // Half the size is rounded up: 33 gives 17, so 10 becomes 27 and -1 becomes 16. A record
    // counts as unset only if all four fields are -1. With size 16 the offset is 8, and INT32_MAX
    // - 4 + 8 wraps round to INT32_MIN + 3.
    struct Case {
        const char* what;
        double iconSize;
        IconSpatialData given;
        int32_t x, y;
    } cases[] = {
        {"no position", 33, Record(-1, -1), -1, -1},
        {"icon size 33", 33, Record(10, 20), 27, 37},
        {"icon size 64", 64, Record(10, 20), 42, 52},
        {"set by a field other than x and y", 33, Record(-1, -1, 0), 16, 16},
        {"set by the short field", 16, Record(-1, -1, -1, 3), 7, 7},
        {"kept to 32 bits", 16, Record(INT32_MAX - 4, 0), INT32_MIN + 3, 8},
    };
    for (const Case& c : cases) {
        controller->setIconSize(c.iconSize);
        // The call changes its argument in place, so it works on a copy and `c.given` stays
        // available for the fields that must not change.
        IconSpatialData record = c.given;
        controller->offsetSpatialData(&record);
        EXPECT_EQ(record.x, c.x) << c.what;
        EXPECT_EQ(record.y, c.y) << c.what;
        EXPECT_EQ(record.reserved, c.given.reserved) << c.what;
        EXPECT_EQ(record.reservedShort, c.given.reservedShort) << c.what;
        EXPECT_EQ(record.trailing[0], 0xFF) << c.what;
        EXPECT_EQ(record.trailing[1], 0xFF) << c.what;
    }
    // A null record has to be accepted without effect; getting past this line is the whole check.
    controller->offsetSpatialData(nullptr);
}

// -- Searches and type-select.

TEST(BaseBrowserViewController, SearchKindFlagsOfTargetAndFocus) {
    auto controller = MakeBaseTestController();
    struct Case {
        // Each flag is set on one node at a time. A query counts for both answers, depending on
        // which node carries it, while the search-hit row has it on the focus only.
        NodeKindFlags target, focus;
        bool targetIsSearch, focusedOnResults;
    } cases[] = {
        {0, 0, false, false},
        {kNodeIsQuery, 0, true, false},
        {0, kNodeIsQuery, false, true},
        {0, kNodeIsSearchHit, false, true},
    };
    for (const Case& c : cases) {
        // Both nodes are replaced in every row. The focus needs a node of its own even with no
        // flags, because an empty one falls back to the target and the second row would then see
        // the target's query flag as the focus's.
        controller->targetNode = VirtualNode("target", c.target);
        controller->focus = VirtualNode("focus", c.focus);
        EXPECT_EQ(controller->targetIsSearch(), c.targetIsSearch) << c.target << " " << c.focus;
        EXPECT_EQ(controller->focusedOnSearchResults(), c.focusedOnResults) << c.target << " " << c.focus;
    }
}

QOEvent* KeyDown(const char* characters) {
    QOString* text = QOString::stringWithUTF8String(characters);
    // The same text is given with and without modifiers and the key code is 0 for every key, so
    // only the characters can tell a space from a letter.
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOMakePoint(0, 0), 0, 0, 0, nullptr, text, text, false, 0);
}

TEST(BaseBrowserViewController, TypeSelectSkipsASpaceOnlyWithoutSearchText) {
    QOAutoreleasePool pool;
    auto controller = MakeBaseTestController();
    // An empty search string counts as none. A space is taken only as part of a search under way:
    // after "re" it type-selects, while with "" or null it does not. A letter type-selects in each
    // case given.
    struct Case {
        const char* key;
        const char* search; // null: none
        bool typeSelects;
    } cases[] = {
        {" ", nullptr, false}, {" ", "", false}, {" ", "re", true}, {"a", nullptr, true}, {"a", "", true},
    };
    for (const Case& c : cases) {
        QOString* search = c.search ? QOString::stringWithUTF8String(c.search) : nullptr;
        EXPECT_EQ(controller->shouldTypeSelectForEvent_withCurrentSearchString(KeyDown(c.key), search),
                  c.typeSelects)
            << "'" << c.key << "' " << (c.search ? c.search : "(none)");
    }
}

// -- The window and the view.

TEST(BaseBrowserViewController, WindowObserversMoveWithTheView) {
    auto controller = MakeBaseTestController();
    auto first = MakeWindow();
    auto second = MakeWindow();
    std::vector<std::string> expected;

    first->contentView()->addSubview(controller->browserView());
    EXPECT_EQ(controller->didMoveToWindow, 1);
    Post(QOWindowDidBecomeMainNotification, first.get());
    Post(QOWindowDidResignMainNotification, first.get());
    Post(QOWindowDidBecomeKeyNotification, first.get());
    Post(QOWindowDidResignKeyNotification, first.get());
    // The two main-window notices end up in the log, the two key-window notices only in the
    // counters, so four posts give two entries here.
    expected = {"becomeActive", "clearTypeSelect"};
    EXPECT_EQ(controller->calls, expected);
    EXPECT_EQ(controller->becameKey, 1);
    EXPECT_EQ(controller->resignedKey, 1);

    // In the second window, only the second window's notices count.
    second->contentView()->addSubview(controller->browserView());
    // The view went straight from one window to the other without being removed first, so the move
    // itself must drop the first window's observers.
    Post(QOWindowDidBecomeMainNotification, first.get());
    Post(QOWindowDidBecomeKeyNotification, first.get());
    EXPECT_EQ(controller->calls, expected);
    EXPECT_EQ(controller->becameKey, 1);
    Post(QOWindowDidBecomeMainNotification, second.get());
    expected.push_back("becomeActive");
    EXPECT_EQ(controller->calls, expected);

    // Out of every window, none.
    controller->browserView()->removeFromSuperview();
    // Posted to the window the view was in last, as that is the one whose observers could still be
    // in place.
    Post(QOWindowDidBecomeMainNotification, second.get());
    Post(QOWindowDidResignKeyNotification, second.get());
    EXPECT_EQ(controller->calls, expected);
    EXPECT_EQ(controller->resignedKey, 1);
}

TEST(BaseBrowserViewController, AMoveNoticeWithoutAWindowStopsTheWindowObservers) {
    auto controller = MakeBaseTestController();
    auto window = MakeWindow();
    QOAutoreleasePool pool;
    // Nothing under "New Window", or something that is not a window: a move to no window.
    QODictionary* infos[] = {
        nullptr,
        QODictionary::dictionaryWithObject_forKey(QOSTR("not a window"),
                                                  kViewWillMoveToWindowNotificationNewWindowKey),
    };
    for (QODictionary* info : infos) {
        controller->calls.clear();
        window->contentView()->addSubview(controller->browserView());
        Post(QOWindowDidBecomeMainNotification, window.get());
        // Fatal on purpose: it proves that the observers were installed, without which an
        // unchanged count further down would mean nothing.
        ASSERT_EQ(controller->calls.size(), 1u);
        // Posted by hand while the view really stays in the window, so the notice's user info is
        // the only thing that can have stopped the observers.
        QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
            kViewWillMoveToWindowNotification, controller->browserView(), info);
        Post(QOWindowDidBecomeMainNotification, window.get());
        EXPECT_EQ(controller->calls.size(), 1u) << (info ? "not a window" : "no user info");
        // Taking the view out lets the next round add it again, which installs the observers
        // afresh.
        controller->browserView()->removeFromSuperview();
    }
}

TEST(BaseBrowserViewController, AppearanceAndBackingChangesReloadTheIcons) {
    auto controller = MakeBaseTestController();
    // The appearance is read at once when the view is configured.
    EXPECT_EQ(controller->reloadIcons, 1);
    EXPECT_FALSE(controller->isDarkBackground());

    controller->browserView()->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameDark));
    EXPECT_TRUE(controller->isDarkBackground());
    EXPECT_EQ(controller->reloadIcons, 2);

    // The appearance is the same as before this notice, so the third reload comes from the backing
    // change alone.
    Post(kViewDidChangeBackingPropertiesNotification, controller->browserView());
    EXPECT_EQ(controller->reloadIcons, 3);
}

TEST(BaseBrowserViewController, TheModifierKeyMonitorIsInstalledHalfASecondLater) {
    // In place before any controller is made, because the half second starts to run when the view
    // is configured.
    rovantest::ScopedFakeClock clock;
    auto controller = MakeBaseTestController();
    // Read after the view was configured, so the bound of exactly 0.5 s below relies on no clock
    // time passing in between.
    const QOTimeInterval start = QOClockNow();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return controller->monitorConfigured == 1; }));
    EXPECT_GE(QOClockNow(), start + 0.5);

    // Torn down before it is due: never installed.
    auto early = MakeBaseTestController();
    early->aboutToTearDown();
    // Twice the delay, so an installation that was still pending would have come due within it.
    rovantest::SpinMainRunLoopFor(1.0);
    EXPECT_EQ(early->monitorConfigured, 0);
}

// -- The container and tear-down.

TEST(BaseBrowserViewController, TheContainerIsHeldWeakly) {
    auto controller = MakeBaseTestController();
    {
        // Reading a weak reference may leave a borrowed one in the pool. Draining it with the
        // block keeps such a reference from prolonging the container's life into the next part.
        QOAutoreleasePool pool;
        auto container = rovantest::MakeTestContainer();
        controller->setContainerController(container.get());
        EXPECT_EQ(controller->containerController(), container.get());
        EXPECT_FALSE(controller->isBrowseBySize());
        EXPECT_EQ(controller->contextMenuItemTarget(), controller.get());
        // The local pointer still owns the container here, so the null answer comes from its
        // tear-down and not from its release.
        container->aboutToTearDown(); // a torn-down container counts as gone
        EXPECT_EQ(controller->containerController(), nullptr);
    }
    {
        // Declared before the container, so it is drained after the container's own reference has
        // gone; nothing borrowed is left when the controller is asked again.
        QOAutoreleasePool pool;
        auto container = rovantest::MakeTestContainer();
        controller->setContainerController(container.get());
    }
    QOAutoreleasePool pool;
    EXPECT_EQ(controller->containerController(), nullptr);
}

TEST(BaseBrowserViewController, TearDownRunsOnceInOrderAndSilencesEverything) {
    auto controller = MakeBaseTestController();
    auto container = rovantest::MakeTestContainer();
    auto window = MakeWindow();
    TAutoRef<QOSharingServicePicker*> picker(
        static_cast<QOSharingServicePicker*>((new QOSharingServicePicker)->init()));
    picker->setDelegate(controller.get());
    controller->SetToolbarPicker(picker.get());
    controller->setContainerController(container.get());
    window->contentView()->addSubview(controller->browserView());
    const TQOWeakPtr<RVBaseBrowserTestController> weak(controller.get());
    // Baselines, since configuring the view and adding it to the window have already raised both
    // counters.
    const int reloads = controller->reloadIcons;
    const int moves = controller->didMoveToWindow;

    controller->aboutToTearDown();
    // The exact order is part of the contract: editing ends without committing once the container
    // is gone, then the window controller resigns, then the monitor goes. A step added to
    // tear-down that reaches another logged hook has to be entered here.
    const std::vector<std::string> expected{"stopEditing:NO without container", "resignActive",
                                            "tearDownMonitor"};
    EXPECT_EQ(controller->calls, expected);
    EXPECT_TRUE(controller->isTornDown());
    EXPECT_EQ(picker->delegate(), nullptr);
    {
        QOAutoreleasePool pool;
        // `controller` still owns the object, so null here means that tear-down itself cuts weak
        // references, without waiting for the last release.
        EXPECT_EQ(weak.Lock(), nullptr);
    }

    // Late notices reach nothing.
    Post(QOWindowDidBecomeMainNotification, window.get());
    Post(QOWindowDidBecomeKeyNotification, window.get());
    Post(kViewDidChangeBackingPropertiesNotification, controller->browserView());
    // The view does turn dark, but the controller no longer reads it: isDarkBackground keeps its
    // earlier answer of false.
    controller->browserView()->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameDark));
    controller->browserView()->removeFromSuperview();
    EXPECT_EQ(controller->calls, expected);
    EXPECT_EQ(controller->becameKey, 0);
    EXPECT_EQ(controller->reloadIcons, reloads);
    EXPECT_EQ(controller->didMoveToWindow, moves);
    EXPECT_FALSE(controller->isDarkBackground());

    // A second tear-down does nothing.
    controller->aboutToTearDown();
    EXPECT_EQ(controller->calls, expected);
}

// The node to double-click outlives the node object it was given (the views make one for each
// press and let it go with the turn), for the double-click interval: then it is let go.
TEST(BaseBrowserViewController, TheNodeToDoubleClickIsHeldForTheDoubleClickInterval) {
    auto controller = MakeBaseTestController();
    const TRENode node = VirtualNode("double-clicked");
    // The interval is a global setting; it is remembered here and put back at the end so that
    // other tests keep theirs.
    const double was = QOEventDoubleClickInterval();
    QOEventSetDoubleClickInterval(0.05);
    {
        QOAutoreleasePool pool;
        TQORef<RVNode> object = node.CopyRVNode();
        controller->setNodeToDoubleClick(object.get());
    }
    EXPECT_EQ(controller->nodeToDoubleClick(), node) << "its object is gone";
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !controller->nodeToDoubleClick(); }, 30.0))
        << "still held after the interval";
    // Cleared at once by the nil node.
    QOEventSetDoubleClickInterval(60);
    {
        QOAutoreleasePool pool;
        controller->setNodeToDoubleClick(node.CopyRVNode().get());
    }
    EXPECT_EQ(controller->nodeToDoubleClick(), node);
    // With the interval at 60 seconds, the timer can't be what empties the node before the next
    // line; only the null argument can.
    controller->setNodeToDoubleClick(nullptr);
    EXPECT_FALSE(controller->nodeToDoubleClick());
    QOEventSetDoubleClickInterval(was);
}

TEST(BaseBrowserViewController, FlushingNodeEventsRunsTheCompletionOnce) {
    auto controller = MakeBaseTestController();
    int runs = 0;
    controller->flushNodeEventsWithCompletion([&] { ++runs; });
    // Checked without turning the run loop, so the completion must have run before the call
    // returned.
    EXPECT_EQ(runs, 1);
    // A flush without a completion must not run the earlier one again, which also captures a local
    // by reference.
    controller->flushNodeEvents();
    EXPECT_EQ(runs, 1);
}

// The new name reaches the node layer's rename as typed (an undoable action, performed on the
// layer's thread); a name of an existing sibling is refused by it and the sibling stays.
TEST(BaseBrowserViewController, ANewTitleRenamesTheItemInPlace) {
    auto controller = MakeBaseTestController();
    // Made only if the process has no action manager yet, and held to the end of the test, since
    // the rename is carried out as an action after the call returns. With one already there, this
    // stays null and owns nothing.
    const auto manager =
        TUndoableActionManager::Instance() ? nullptr : TUndoableActionManager::MakeInstance();
    rovantest::TempDir dir("base-rename");
    const auto original = dir.file("Draft.txt", "draft");
    const auto sibling = dir.file("Kept.txt", "kept");
    struct stat before {};
    ASSERT_EQ(::stat(original.c_str(), &before), 0);
    const TRENode node = nodetest::NodeAt(original);

    rovantest::AlertRecorder alerts;
    controller->titleOfNode_didChangeTo_renameOp(node, TString("Report.txt"), nullptr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return std::filesystem::exists(dir / "Report.txt"); }));
    EXPECT_TRUE(alerts.Messages().empty());
    struct stat after {};
    ASSERT_EQ(::stat((dir / "Report.txt").c_str(), &after), 0);
    // The same inode under the new name shows that the file was renamed, not copied and deleted.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(std::filesystem::exists(original));

    // The node is looked up again by its new path, and the new name is that of the sibling, so
    // this rename has to fail.
    controller->titleOfNode_didChangeTo_renameOp(nodetest::NodeAt(dir / "Report.txt"), TString("Kept.txt"),
                                                 nullptr);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return alerts.Count() >= 1; }));
    // The wait above ends at the first alert. Draining gives a second report of the same refusal
    // the chance to arrive before the count is compared with 1.
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(std::filesystem::exists(dir / "Report.txt"));
    EXPECT_EQ(alerts.Count(), 1u); // the refusal is reported once
    std::ifstream kept(sibling);
    std::string contents;
    kept >> contents;
    EXPECT_EQ(contents, "kept");
}

TEST(ContextMenu, HoldsItsDelegateWeaklyAndHasNoItems) {
    auto controller = MakeBaseTestController();
    QOAutoreleasePool pool;
    RV_TContextMenu* menu = RV_TContextMenu::contextMenuWithDelegate(controller.get());
    // The cast matters because the delegate is a base of the controller and its address may differ
    // from that of the object itself.
    EXPECT_EQ(menu->contextMenuDelegate(), static_cast<TContextMenuDelegate*>(controller.get()));
    EXPECT_EQ(menu->numberOfItems(), 0);
    // The controller is still owned by the test here, so the menu loses its delegate through
    // tear-down and not through release.
    controller->aboutToTearDown();
    EXPECT_EQ(menu->contextMenuDelegate(), nullptr);
}

} // namespace
