// The list's pressure clicks: which recognizers the preferences let the outline have, and the
// list's answers to the pressure-click handler, from presses posted on a real folder in a real
// pane, in both layout directions.
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListNameField.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/UDefaults.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using rovantest::ListViewHost;

namespace {

// The first test's table shows how the three ids combine: with the click preference false neither
// recognizer exists, whatever the other two say, while the optiv and rename preferences each
// remove just their own.
constexpr auto kPresselClickID = static_cast<UDefaults::RegistryID>(110);
constexpr auto kPresselOptivID = static_cast<UDefaults::RegistryID>(116);
constexpr auto kPresselRenameID = static_cast<UDefaults::RegistryID>(117);

// Answers the three tunables for its lifetime (they always read their defaults, all true).
class ScopedPresselPreferences {
public:
    // The three answers are captured by value, so the reader stays valid after the constructor
    // returns. Any id other than the three is answered true.
    ScopedPresselPreferences(bool click, bool optiv, bool rename) {
        RV_TListView::_setPresselPreferenceReaderForTesting([=](int32_t id) {
            return id == kPresselClickID    ? click
                   : id == kPresselOptivID  ? optiv
                   : id == kPresselRenameID ? rename
                                            : true;
        });
    }
    // Puts back an empty reader, not the one that was there before, so scopes of this class must
    // not be nested: the end of the inner one would also drop the outer one's answers.
    ~ScopedPresselPreferences() { RV_TListView::_setPresselPreferenceReaderForTesting({}); }
};

// A null node and a node without a name both give "<nil>", so comparing with that text checks for
// "no node" without dereferencing anything.
std::string NameOf(const TRENode& node) {
    KFStringRef name = node ? node.Name().StringRef() : nullptr;
    return name ? name->utf8() : std::string("<nil>");
}

// Keeps the order of the vector: two nodes give "Alpha.txt,Beta.txt". An empty vector gives "",
// which is why the cases below can write "" for no selection.
std::string Names(const TRENodeVector& nodes) {
    std::string out;
    for (const TRENode& node : nodes)
        out += (out.empty() ? "" : ",") + NameOf(node);
    return out;
}

// The midpoint in the rectangle's own coordinates: origin (10, 20) with size 100 by 16 gives (60,
// 28). The caller still has to convert it to the window.
QOPoint Center(QORect r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

QOImage* SolidImage(QOSize size) {
    // The drawing handler captures nothing and fills whatever rectangle it is handed, so it may
    // run long after this function has returned.
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect rect) {
        QOColor::colorWithSRGBRed_green_blue_alpha(0.2, 0.4, 0.8, 1)->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
}

// The target of the preview recognizer in these tests: what the list shows at each stage of a
// press (the press began, changed, ended or was cancelled).
class PressStageRecorder : public QOObject {
    QO_CLASS(PressStageRecorder, QOObject)
public:
    PressStageRecorder* init() { return this; }
    struct Stage {
        QOGestureRecognizerState state;
        std::string selection;
        std::string overrideNode;
        bool verticalMotionCanBeginDrag;
        bool activeIsList;
    };
    std::vector<Stage> stages;
    // Must be set before the first press arrives, because calling an empty std::function throws.
    // The fixture sets it in MakeRecorder.
    std::function<Stage(QOGestureRecognizerState)> snapshot;
    void pressed(QOObject* sender) {
        // The state is taken at the moment the action is sent, since selection and override node
        // may differ by the next stage. The cast is unchecked, so nothing but a gesture recognizer
        // may have this action.
        stages.push_back(snapshot(static_cast<QOGestureRecognizer*>(sender)->state()));
    }
};

// Registers the method under the selector "pressed:", the same text Open passes to setAction. The
// two strings have to agree for the press to reach the recorder.
QO_DEFINE_CLASS(PressStageRecorder, QOObject)
QO_METHOD(pressed, "pressed:")
QO_END_CLASS

enum class Spot { Name, Icon, Elsewhere, Triangle };

// The parameter is the layout direction, true for right-to-left. Each TEST_P runs once per
// direction with a new folder, and opens its own host through Open.
class ListPressureClick : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        // The direction is application-wide state. It is set before Open builds the window, and
        // TearDown returns it to left-to-right for whatever test runs next.
        QOSetApplicationUserInterfaceLayoutDirection(GetParam() ? QOUserInterfaceLayoutDirectionRightToLeft
                                                                : QOUserInterfaceLayoutDirectionLeftToRight);
        // The preview controller is shared by all tests in the process. A node or view controller
        // left in it would upset the checks for "<nil>" and for a null active controller.
        RV_TOVPreviewWindowController::controller()->setOverrideNode(TRENode());
        RV_TOVPreviewWindowController::controller()->setActiveViewController(nullptr);
        // canonical needs a path that exists, so it is applied to the temporary directory and
        // "shown" is appended afterwards.
        fFolder = fs::canonical(fDir.path()) / "shown";
        fs::create_directory(fFolder);
        for (const char* name : {"Alpha.txt", "Beta.txt"})
            std::ofstream(fFolder / name) << name;
        // Gamma gets a child so that the list can find it expandable and show a disclosure
        // triangle, which the triangle cases press.
        fs::create_directory(fFolder / "Gamma");
        std::ofstream(fFolder / "Gamma" / "inner.txt") << "inner";
    }
    // Call this first in each test, as the helpers below dereference fHost. A failed ASSERT in
    // here returns from Open alone, not from the test that called it.
    void Open(const ListViewHost::Options& options = {}) {
        fHost = std::make_unique<ListViewHost>(nodetest::NodeAt(fFolder), options);
        ASSERT_TRUE(fHost->OpenAndWait());
        fHost->window()->makeKeyAndOrderFront(nullptr);
        Realise();
        // Realise has run by now, so the rows can have their cells. Rows that have no name cell
        // are skipped, and the others get a fixed 16 by 16 icon instead of depending on a loaded
        // one.
        for (QOInteger row = 0; row < Outline()->numberOfRows(); ++row)
            if (RV_TListNameCellView* cell = Outline()->nameCellViewAtRow(row))
                cell->setIconImage(SolidImage({16, 16}));
        // MakeRecorder returns an autoreleased object, and this reference is what keeps it alive
        // while the recognizer has it as its target.
        fRecorder = TQORef<PressStageRecorder>(MakeRecorder());
        QOImmediateActionGestureRecognizer* optiv = Outline()->optivImmediateActionGestureRecognizer();
        ASSERT_NE(optiv, nullptr);
        // Replaces the list as the target. The list's own recognizer has no action, as the first
        // test checks, so the recorder takes no call away from it.
        optiv->setTarget(fRecorder.get());
        optiv->setAction(QOSel("pressed:"));
    }
    PressStageRecorder* MakeRecorder() {
        auto* recorder = (new PressStageRecorder)->init();
        recorder->autorelease();
        // Captures the fixture and reads fHost on each call, so it must not run once TearDown has
        // reset the host.
        recorder->snapshot = [this](QOGestureRecognizerState state) {
            auto* active = RV_TOVPreviewWindowController::controller()->activeViewController();
            // The selection is read from the outline's rows and not from the controller, which
            // hears of a click's change too late for the early stages. Both sides of the last
            // comparison are object pointers of the base class, after a null check on the active
            // controller.
            return PressStageRecorder::Stage{
                state, Names(SelectedRows()),
                NameOf(RV_TOVPreviewWindowController::controller()->overrideNode()),
                Outline()->verticalMotionCanBeginDrag(),
                active && active->qoObject() == static_cast<QOObject*>(fHost->controller())};
        };
        return recorder;
    }
    void TearDown() override {
        // The order matters: the window is closed while its host still exists, then the run loop
        // works off what closing queued, and the shared preview state is cleared last so that
        // nothing queued can fill it again.
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
        RV_TOVPreviewWindowController::controller()->setOverrideNode(TRENode());
        RV_TOVPreviewWindowController::controller()->setActiveViewController(nullptr);
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        toolkittest::ResetApplication();
    }
    void Realise() { fHost->Realise(); }
    RV_TListView* Outline() const { return fHost->outline(); }
    QOInteger RowOf(const std::string& name) const { return fHost->RowOf(name); }
    TRENode NodeOf(const std::string& name) const { return fHost->NodeOf(name); }
    bool IsLeftToRight() const { return !GetParam(); }
    // A point of the row in the window.
    QOPoint At(QOInteger row, Spot spot) {
        // Converting to a null view gives window coordinates, which is what the posted mouse
        // events need.
        auto inWindow = [](QOView* v, QOPoint p) { return v->convertPoint_toView(p, nullptr); };
        if (spot == Spot::Triangle)
            return inWindow(Outline(), Center(Outline()->frameOfOutlineCellAtRow(row)));
        if (spot == Spot::Elsewhere) {
            // Takes x from the last visible column and y from the row. An index above 0 keeps the
            // point out of the first column; with a single visible column the expectation fails.
            const QOInteger column = Outline()->lastVisibleColumnIndex();
            EXPECT_GT(column, 0);
            const QORect r = Outline()->rectOfColumn(column);
            return inWindow(Outline(), {r.origin.x + r.size.width / 2, Center(Outline()->rectOfRow(row)).y});
        }
        RV_TListNameCellView* cell = Outline()->nameCellViewAtRow(row);
        // ASSERT cannot be used in a function that returns a value, so a missing cell is reported
        // here and the next line leaves before it is dereferenced.
        EXPECT_TRUE(cell) << "row " << row << " has no name cell";
        if (!cell) return QOZeroPoint;
        if (spot == Spot::Icon)
            return inWindow(cell->iconImageView(), Center(cell->iconImageView()->bounds()));
        QOView* field = cell->nameTextField();
        const QORect b = field->bounds();
        // Stays 8 points inside the edge where the text starts, because a short name may not reach
        // the middle of a wide field. With bounds from 0 to 120 that is x = 8 left-to-right and x
        // = 112 right-to-left.
        const double x = IsLeftToRight() ? b.origin.x + 8 : QORectGetMaxX(b) - 8;
        return inWindow(field, {x, b.origin.y + b.size.height / 2});
    }
    // A press at the point: the mouse-down, the pressure up to the stage (0: a plain click), the
    // mouse-up, posted first and sent by the application.
    void PressAt(QOPoint at, long stage) {
        QOWindow* window = fHost->window();
        // Stage 2 makes four events: down, pressure at stage 1, pressure at stage 2, up. Stage 0
        // skips the loop and leaves down and up.
        std::vector<QOEvent*> events{toolkittest::Mouse(QOEventTypeLeftMouseDown, at, window)};
        for (long s = 1; s <= stage; ++s) {
            QOEvent* e = toolkittest::Mouse(QOEventTypePressure, at, window);
            e->_setPressure(1.0f, s);
            events.push_back(e);
        }
        events.push_back(toolkittest::Mouse(QOEventTypeLeftMouseUp, at, window));
        // Passing false appends each event, so they are delivered in the order built. The mouse-up
        // is already waiting when the mouse-down is handled, so code that tracks the mouse until
        // its release does not block.
        for (QOEvent* e : events)
            QOApp->postEvent_atStart(e, false);
        // An empty queue means the events were taken, not that their consequences are finished,
        // hence the drain that follows.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
        rovantest::DrainMainRunLoop();
    }
    // The rows the outline shows selected (the controller hears of a click's change at its end).
    TRENodeVector SelectedRows() const {
        TRENodeVector nodes;
        for (QOUInteger row : *Outline()->selectedRowIndexes())
            nodes.push_back(ListViewItemNode(Outline()->itemAtRow(QOInteger(row))));
        return nodes;
    }
    // The controller's view of the selection, for use after a press has ended. During a press
    // SelectedRows is the one to ask.
    TRENodeVector Selected() const {
        TRENodeVector nodes;
        fHost->controller()->getSelectedNodes(nodes);
        return nodes;
    }
    void Select(const std::string& name) {
        // Passing false replaces the selection instead of adding to it, so the check below expects
        // exactly one name. That check asks the controller, not the outline.
        fHost->controller()->setSelectedNodes_byExtendingSelection({NodeOf(name)}, false);
        ASSERT_EQ(Names(Selected()), name);
    }

    // Members are destroyed in reverse order, so the temporary directory outlives the host and the
    // recorder declared after it.
    rovantest::TempDir fDir;
    fs::path fFolder;
    std::unique_ptr<ListViewHost> fHost;
    TQORef<PressStageRecorder> fRecorder;
};

} // namespace

TEST(ListPressureClickSetUp, ThePreferencesDecideWhichRecognizersTheOutlineHas) {
    struct Case {
        bool click, optiv, rename;
        bool hasOptiv, hasRename;
    } cases[] = {
        {true, true, true, true, true},
        {true, false, true, false, true},
        {true, true, false, true, false},
        {false, true, true, false, false},
    };
    // Without a reader, the registry's defaults: both.
    {
        // Nothing has installed a reader at this point, so this block has to stay outside the
        // scope of any ScopedPresselPreferences.
        QOAutoreleasePool pool;
        TQORef<RV_TListView> list = AdoptQORef((new RV_TListView)->initWithFrame({{0, 0}, {300, 200}}));
        EXPECT_NE(list->optivImmediateActionGestureRecognizer(), nullptr);
        EXPECT_NE(list->renameImmediateActionGestureRecognizer(), nullptr);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.click << c.optiv << c.rename);
        QOAutoreleasePool pool;
        // In place before the list is created, because the recognizers are already expected to be
        // there or missing right after initWithFrame.
        ScopedPresselPreferences prefs(c.click, c.optiv, c.rename);
        TQORef<RV_TListView> list = AdoptQORef((new RV_TListView)->initWithFrame({{0, 0}, {300, 200}}));
        RV_TBrowserImmediateActionGestureRecognizerDelegate* delegateObject =
            list->immediateActionGestureRecognizerDelegate();
        ASSERT_NE(delegateObject, nullptr) << "the delegate and its handler are always made";
        EXPECT_NE(delegateObject->handler(), nullptr);
        QOImmediateActionGestureRecognizer* optiv = list->optivImmediateActionGestureRecognizer();
        QOImmediateActionGestureRecognizer* rename = list->renameImmediateActionGestureRecognizer();
        EXPECT_EQ(optiv != nullptr, c.hasOptiv);
        EXPECT_EQ(rename != nullptr, c.hasRename);
        // Counts the bools as 0 or 1, which also rules out any further recognizer on the list:
        // true, false, true expects 0 + 1 = 1.
        EXPECT_EQ(list->gestureRecognizers()->count(), size_t(c.hasOptiv) + size_t(c.hasRename));
        if (optiv) {
            EXPECT_EQ(optiv->view(), list.get());
            EXPECT_EQ(optiv->target(), list.get());
            // The list is the target but no action is set, so by default no message is sent. The
            // fixture puts its own target and action here.
            EXPECT_FALSE(optiv->action());
            EXPECT_EQ(optiv->delegate(), delegateObject);
            EXPECT_EQ(optiv->animationController(), QOMenuItem::standardOptivMenuItem());
        }
        if (rename) {
            EXPECT_EQ(rename->view(), list.get());
            EXPECT_EQ(rename->delegate(), delegateObject);
            // The delegate object plays both roles for renaming, whereas the other recognizer is
            // animated by the standard menu item.
            EXPECT_EQ(rename->animationController(), delegateObject);
            EXPECT_EQ(rename->recognizerStyle(), 1);
        }
    }
}

TEST(ListPressureClickSetUp, AGoneOutlineLeavesItsRecognizersWithoutAnimationControllerOrView) {
    // Strong references held outside the block, so the recognizers can still be questioned after
    // the outline has gone.
    TQORef<QOImmediateActionGestureRecognizer> optiv, rename;
    {
        QOAutoreleasePool pool;
        TQORef<RV_TListView> list = AdoptQORef((new RV_TListView)->initWithFrame({{0, 0}, {300, 200}}));
        optiv = list->optivImmediateActionGestureRecognizer();
        rename = list->renameImmediateActionGestureRecognizer();
        ASSERT_TRUE(optiv && rename);
        TQOWeakPtr<RV_TListView> weak(list.get());
        list = nullptr;
        // Checked while the pool is still open: dropping the one strong reference must be enough,
        // so neither a retain cycle nor a pending autorelease may hold the outline.
        ASSERT_TRUE(weak.Expired()) << "the handler's answers do not keep the outline alive";
    }
    EXPECT_EQ(optiv->animationController(), nullptr);
    EXPECT_EQ(rename->animationController(), nullptr);
    EXPECT_EQ(optiv->view(), nullptr);
    EXPECT_EQ(optiv->delegate(), nullptr) << "the delegate object went with the outline";
}

// Bool() yields false and then true, so each TEST_P above this fixture runs twice. The generator
// replaces the default /0 and /1 with readable endings; they must be unique and free of spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Directions, ListPressureClick, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("RightToLeft") : std::string("LeftToRight");
                         });

TEST_P(ListPressureClick, EachPlaceOfARowGetsItsAnswers) {
    Open();
    using S = QOGestureRecognizerState;
    struct Case {
        const char* what;
        std::string row;
        Spot spot;
        std::string selectedBefore; // "" for none
        // At the beginning of the animation: the rows shown selected, the panel's override node,
        // whether up-and-down motion may start a drag; then the selection at the end.
        std::string beganSelection, beganOverride;
        bool beganVerticalDrag;
        std::string finalSelection;
    };
    // The click itself selects the row it lands on (the icon or the empty part) before the device
    // reports the pressure, so a press there previews what it is on. A click on a disclosure
    // triangle selects nothing: the press selects the row only while nothing else is selected.
    const std::vector<Case> cases = {
        {"the icon of an unselected row", "Beta.txt", Spot::Icon, "Alpha.txt", "Beta.txt", "Beta.txt", true,
         "Beta.txt"},
        {"beside name and icon of an unselected row", "Beta.txt", Spot::Elsewhere, "Alpha.txt", "Beta.txt",
         "Beta.txt", true, "Beta.txt"},
        {"the triangle of an unselected row in a list with a selection", "Gamma", Spot::Triangle, "Alpha.txt",
         "Alpha.txt", "<nil>", false, "Alpha.txt"},
        {"the triangle of a row in a list without a selection", "Gamma", Spot::Triangle, "", "Gamma", "<nil>",
         false, "Gamma"},
    };
    // All cases share one open list, so each begins by undoing what the one before left behind:
    // the expanded folder, the selection and the recorded stages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A press on the triangle before expanded the folder, perhaps still listing it: the folder
        // is collapsed once that has settled.
        rovantest::DrainMainRunLoop();
        Outline()->collapseItem_collapseChildren(ListViewItemForNode(NodeOf("Gamma")), false);
        rovantest::DrainMainRunLoop();
        ASSERT_FALSE(Outline()->isItemExpanded(ListViewItemForNode(NodeOf("Gamma"))));
        if (c.selectedBefore.empty())
            fHost->controller()->deselectAllNodes();
        else
            Select(c.selectedBefore);
        ASSERT_EQ(Names(Selected()), c.selectedBefore);
        const QOInteger row = RowOf(c.row);
        // Row 0 is the header row in an ungrouped list, as the next test asserts, so a file or
        // folder has to be further down.
        ASSERT_GT(row, 0);
        // The triangle shows once the list knows the folder has children (it may learn it late).
        if (c.spot == Spot::Triangle) {
            // The row is looked up again on every pass and once more for the press, since a
            // listing that arrives late can move rows. An empty triangle frame would put the press
            // in the wrong place.
            ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
                return Outline()->isExpandable(Outline()->itemAtRow(RowOf(c.row))) &&
                       !QORectIsEmpty(Outline()->frameOfOutlineCellAtRow(RowOf(c.row)));
            }, 30));
        }
        fRecorder->stages.clear();
        PressAt(At(RowOf(c.row), c.spot), 2);
        // Has to be an ASSERT, as stages[0] and back() below are undefined on an empty vector.
        ASSERT_EQ(fRecorder->stages.size(), 3u) << "began, changed, ended";
        const PressStageRecorder::Stage& began = fRecorder->stages[0];
        EXPECT_EQ(began.state, S::QOGestureRecognizerStateBegan);
        EXPECT_EQ(began.selection, c.beganSelection);
        EXPECT_EQ(began.overrideNode, c.beganOverride);
        EXPECT_EQ(began.verticalMotionCanBeginDrag, c.beganVerticalDrag);
        EXPECT_TRUE(began.activeIsList) << "a preview press makes the list the panel's controller";
        EXPECT_EQ(fRecorder->stages.back().state, S::QOGestureRecognizerStateEnded);
        EXPECT_EQ(Names(Selected()), c.finalSelection);
        // The override node lasts no longer than the press: for the icon case it is Beta.txt when
        // the press begins and "<nil>" here.
        EXPECT_EQ(NameOf(RV_TOVPreviewWindowController::controller()->overrideNode()), "<nil>");
        EXPECT_EQ(fHost->outline()->stfEditorController(), nullptr) << "a completed preview does not rename";
    }
}

TEST_P(ListPressureClick, APressOnTheNameOrTheHeaderRowOrNoRowPreviewsNothing) {
    Open();
    Select("Alpha.txt");
    struct Case {
        const char* what;
        QOPoint at;
    };
    // All points are worked out once, before the first press, and remain valid because none of
    // these presses is expected to move a row.
    const QORect lastRow = Outline()->rectOfRow(Outline()->numberOfRows() - 1);
    const std::vector<Case> cases = {
        {"the name's text (and renaming by a press is not allowed)", At(RowOf("Beta.txt"), Spot::Name)},
        {"the header row", Outline()->convertPoint_toView(Center(Outline()->rectOfRow(0)), nullptr)},
        {"below the last row",
         Outline()->convertPoint_toView({Center(lastRow).x, QORectGetMaxY(lastRow) + 40}, nullptr)},
    };
    // Confirms that the point taken from row 0 above really lies on the header. Without it the
    // case could pass or fail on an ordinary row.
    ASSERT_TRUE(fHost->controller()->isFakeHeaderNode(ListViewItemNode(Outline()->itemAtRow(0))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fRecorder->stages.clear();
        PressAt(c.at, 2);
        EXPECT_TRUE(fRecorder->stages.empty());
        // SetUp cleared the active controller and no case may set it, so null here shows that the
        // press did not even begin a preview.
        EXPECT_EQ(RV_TOVPreviewWindowController::controller()->activeViewController(), nullptr);
        EXPECT_EQ(fHost->outline()->stfEditorController(), nullptr);
    }
}

TEST_P(ListPressureClick, APressOnAGroupRowNeverSelectsTheGroup) {
    ListViewHost::Options options;
    // A multi-character literal, packed on the usual compilers into one integer, 0x6B696E64 for k,
    // i, n, d. It has to be set before Open, which hands the options to the host.
    options.groupBy = 'kind';
    Open(options);
    ASSERT_TRUE(fHost->controller()->isGrouping());
    // With grouping on, row 0 is expected to be a group at the top level, not the header row, so
    // the press below lands on a group.
    ASSERT_EQ(Outline()->levelForRow(0), 0);
    const QOPoint groupRow = Outline()->convertPoint_toView(Center(Outline()->rectOfRow(0)), nullptr);
    fRecorder->stages.clear();
    PressAt(groupRow, 2);
    ASSERT_FALSE(fRecorder->stages.empty()) << "a group row is an item the press acts on";
    EXPECT_EQ(fRecorder->stages.back().state, QOGestureRecognizerStateEnded);
    // Passes for an empty selection as well: the rule is that no group is ever among the selected
    // nodes, not that something is selected.
    for (const TRENode& node : Selected())
        EXPECT_FALSE(fHost->controller()->nodeIsGroupNode(node)) << NameOf(node);
}

TEST_P(ListPressureClick, ACompletedRenamePressOpensTheEditorOnTheSelectedItem) {
    Open();
    QOImmediateActionGestureRecognizer* rename = Outline()->renameImmediateActionGestureRecognizer();
    ASSERT_NE(rename, nullptr);
    // The managed policy keeps the press from starting: a press on the name renames nothing.
    PressAt(At(RowOf("Beta.txt"), Spot::Name), 2);
    EXPECT_EQ(Outline()->stfEditorController(), nullptr);
    // Still in the possible state, so the recognizer never began; this tells a press that was
    // refused from one that started and was cancelled.
    EXPECT_EQ(rename->state(), QOGestureRecognizerStatePossible);
    // Were it allowed, the completed press would select the item and open its editor: the stage
    // as the recognizer would call it, placed by that press.
    Outline()->immediateActionGestureRecognizerDelegate()->immediateActionRecognizerDidCompleteAnimation(
        rename);
    // The editor may open some turns of the run loop later, so the selection and the edited node
    // are checked only after it exists.
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return Outline()->stfEditorController() != nullptr; }, 30));
    EXPECT_EQ(Names(Selected()), "Beta.txt");
    EXPECT_EQ(fHost->controller()->nodeBeingEdited(), NodeOf("Beta.txt"));
    // Ends the editing session while the list is still open, before TearDown closes the host.
    Outline()->stopEditing(true);
}
