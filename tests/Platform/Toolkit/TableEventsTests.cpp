// Table views, the user side: selection by scripted mouse and key events through the delegate's
// filters, the selection notifications, a bound array controller's selection, double clicks and
// editing, the clicked row of a context menu, and type-select on the fake clock.

#include "tests/Platform/Toolkit/TableTestSupport.h"

#include "Platform/Toolkit/QOArrayController.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace tabletest;
using toolkittest::Adopt;
using toolkittest::Key;
using toolkittest::MakeObject;

// The two masks are separate single bits, and each event in this file carries at most one of them.
constexpr QOEventModifierFlags kShift = 0x20000;
constexpr QOEventModifierFlags kCommand = 0x100000;

// Fixture for the selection and click tests: a two-column table of 20 rows with multiple selection
// allowed. The source logs each filter question and notification as one string, so a test can
// compare the exact order of calls.
class TableEventsTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    void SetUp() override {
        ToolkitFakeClockFixture::SetUp();
        source = MakeObject<TTblFilterSource>();
        source->setRows(Names(20));
        scene.make(NewTable(), source, 2, 400);
        scene.table->setAllowsMultipleSelection(true);
        // Building the scene may already have made the table talk to its source. Clearing the log
        // last means a test's first takeLog holds just what the test itself caused.
        source->clearLog();
    }
    QOTableView* table() { return scene.table; }
    // Returns the entries since the last call and empties the log, so successive expectations each
    // cover one gesture. The copy is taken before the clearing, because clearLog works on the
    // source's own log.
    std::vector<std::string> takeLog() {
        std::vector<std::string> log = source->log;
        source->clearLog();
        return log;
    }
    // Declared before the scene and the source, the pool is destroyed after them, since members
    // are torn down in reverse order. Keep it first, so that objects autoreleased while those two
    // go away still have a pool.
    QOAutoreleasePool pool;
    TableScene scene;
    QOStrong<TTblFilterSource> source;
};

using Log = std::vector<std::string>;

TEST_F(TableEventsTest, AClickMakesTheTableFirstResponderUnlessItRefuses) {
    // The release is queued before the press is sent. A tracking loop that runs inside sendEvent
    // then finds the mouse-up waiting; queued afterwards, it would come too late to end the loop.
    auto click = [&](QOInteger row) {
        QOApp->postEvent_atStart(MouseAt(scene, QOEventTypeLeftMouseUp, scene.centreOfRow(row)), false);
        QOApp->sendEvent(MouseAt(scene, QOEventTypeLeftMouseDown, scene.centreOfRow(row)));
    };
    // Start with no first responder. Otherwise a table that already had the keyboard would fail
    // the first check whatever the click did.
    scene.window->makeFirstResponder(nullptr);
    table()->setRefusesFirstResponder(true);
    click(1);
    EXPECT_NE(scene.window->firstResponder(), table());
    EXPECT_EQ(table()->selectedRow(), 1) << "the click still selects";
    table()->setRefusesFirstResponder(false);
    click(2);
    // With the refusal lifted, the same kind of click both selects row 2 and hands the table the
    // keyboard.
    EXPECT_EQ(scene.window->firstResponder(), table());
    // Keys then reach the table through the window.
    QOApp->sendEvent(Key(QODownArrowFunctionKey, 0, scene.window));
    // The click left row 2 selected, so one Down gives row 3. The key event carries the window and
    // not the table, so this holds just because the table is now first responder.
    EXPECT_EQ(table()->selectedRow(), 3);
}

TEST_F(TableEventsTest, ClicksRunTheFiltersInOrderAndPostOneChangeEach) {
    Click(scene, scene.centreOfRow(2));
    // From an empty selection one row joins, so there is one per-row question. The order is the
    // veto, the row, the whole proposed set, then the two notifications.
    EXPECT_EQ(takeLog(), (Log{"shouldChange", "shouldSelect 2", "proposed 2", "isChanging", "didChange"}));
    EXPECT_EQ(table()->clickedRow(), 2);
    EXPECT_EQ(table()->clickedColumn(), 0);

    // A click on the selected row changes nothing and says nothing.
    Click(scene, scene.centreOfRow(2));
    // The filters may be asked again for an unchanged selection, so the loop rules out the two
    // notifications and does not demand an empty log.
    for (const std::string& e : takeLog())
        EXPECT_TRUE(e != "didChange" && e != "isChanging") << e;

    Click(scene, scene.centreOfRow(5), kShift);
    // Row 2 is already selected, so the per-row question goes to the joining rows 3, 4 and 5,
    // while the proposal lists the complete new selection, row 2 included.
    EXPECT_EQ(takeLog(), (Log{"shouldChange", "shouldSelect 3", "shouldSelect 4", "shouldSelect 5",
                              "proposed 2 3 4 5", "isChanging", "didChange"}));
    Click(scene, scene.centreOfRow(3), kCommand);
    // Command-click on a selected row takes it out. No row joins, so no shouldSelect entry
    // appears, yet the smaller set still passes through the proposal filter.
    EXPECT_EQ(takeLog(), (Log{"shouldChange", "proposed 2 4 5", "isChanging", "didChange"}));
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), (std::vector<QOUInteger>{2, 4, 5}));

    // A veto of the change keeps the selection.
    source->allowChange = false;
    Click(scene, scene.centreOfRow(9));
    // Row 9 would have replaced the selection. With shouldChange answering no, rows 2, 4 and 5
    // stay and no didChange follows.
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), (std::vector<QOUInteger>{2, 4, 5}));
    EXPECT_TRUE(source->entries("didChange").empty());
}

// Select-all asks each row joining the selection, then the proposal filter; an owner whose
// proposal filter refuses what the per-row question refuses lets it ask the filter alone, once,
// with the same selection as the result. Clicks keep asking per row.
TEST_F(TableEventsTest, SelectAllAsksEachRowUnlessTheProposalFilterCoversIt) {
    // Two refused rows in the middle of the range show that a refusal drops just its own row: 18
    // of the 20 rows end up selected.
    source->refused = {3, 7};
    std::vector<QOUInteger> allowed;
    // The loop below builds two proposals: one with all 20 rows for the pass where the filter
    // stands in for the per-row question, and one with the 18 rows left after asking each.
    std::string proposedAll = "proposed", proposedAllowed = "proposed";
    Log perRow{"shouldChange"};
    for (QOUInteger r = 0; r < 20; r++) {
        proposedAll += " " + std::to_string(r);
        perRow.push_back("shouldSelect " + std::to_string(r));
        // The skip comes after the shouldSelect entry is added: rows 3 and 7 are asked about like
        // the rest, but reach neither the expected selection nor the per-row proposal.
        if (r == 3 || r == 7) continue;
        allowed.push_back(r);
        proposedAllowed += " " + std::to_string(r);
    }
    perRow.push_back(proposedAllowed);
    // Select-all ends in didChange with no isChanging before it, unlike a click. The per-row log
    // therefore has 1 + 20 + 1 + 1 = 23 entries.
    perRow.push_back("didChange");
    for (bool covers : {false, true}) {
        SCOPED_TRACE(covers ? "the filter covers the per-row question" : "asked per row");
        table()->_setSelectionFilterCoversShouldSelectRow(covers);
        // Both passes must start from an empty selection. The pass before ends with row 2
        // selected, which would then not be asked about as a joining row.
        table()->deselectAll(nullptr);
        takeLog();
        table()->selectAll(nullptr);
        // In the covering pass the filter is handed all 20 rows. It must remove 3 and 7 itself for
        // the next check, which is the same in both passes, to hold.
        EXPECT_EQ(takeLog(), covers ? (Log{"shouldChange", proposedAll, "didChange"}) : perRow);
        EXPECT_EQ(Rows(table()->selectedRowIndexes()), allowed);
        // Nothing new to select: no change, no notice.
        table()->selectAll(nullptr);
        // The log was emptied by takeLog two checks earlier, so a didChange found here could come
        // just from the second select-all.
        EXPECT_TRUE(source->entries("didChange").empty());
        takeLog();
        table()->deselectAll(nullptr);
        takeLog();
        Click(scene, scene.centreOfRow(2));
        // The covering setting applies to select-all alone: in both passes the click still
        // produces its shouldSelect entry.
        EXPECT_EQ(takeLog(), (Log{"shouldChange", "shouldSelect 2", "proposed 2", "isChanging", "didChange"}));
    }
}

TEST_F(TableEventsTest, DragSelectionPostsIsChangingThenOneDidChangeAndSkipsRefusedRows) {
    source->refused = {6};
    ClickDrag(scene, scene.centreOfRow(4), scene.centreOfRow(8), 0, 4);
    // The drag spans rows 4 to 8. Row 6 is left out, but the selection goes on beyond it to 7 and
    // 8.
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), (std::vector<QOUInteger>{4, 5, 7, 8}));
    Log log = takeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "didChange"), 1);
    // A lower bound, because the number of intermediate changes depends on how the drag's moves
    // fall on the rows. The single didChange and its place at the end are exact.
    EXPECT_GE(std::count(log.begin(), log.end(), "isChanging"), 3);
    EXPECT_EQ(log.back(), "didChange");
    // The filters run in order before each change.
    EXPECT_EQ(log[0], "shouldChange");
    // The press itself selects row 4 before any movement, so the first round of questions concerns
    // that row alone.
    EXPECT_EQ(log[1], "shouldSelect 4");
    EXPECT_EQ(log[2], "proposed 4");
}

TEST_F(TableEventsTest, ArrowsMoveToTheNextRowTheFiltersAccept) {
    source->refused = {0, 3};
    table()->keyDown(Key(QODownArrowFunctionKey));
    // With nothing selected, Down starts at the top. Row 0 is refused, so the table goes on to row
    // 1.
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), (std::vector<QOUInteger>{1}));
    takeLog();
    // Up on the first selectable row keeps it and says nothing.
    table()->keyDown(Key(QOUpArrowFunctionKey));
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), (std::vector<QOUInteger>{1}));
    EXPECT_TRUE(source->entries("didChange").empty());
    table()->keyDown(Key(QODownArrowFunctionKey));
    table()->keyDown(Key(QODownArrowFunctionKey));
    // Row 3 is refused: the table tries the row after it.
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), (std::vector<QOUInteger>{4}));
    takeLog();
    table()->keyDown(Key(QODownArrowFunctionKey, kShift));
    table()->keyDown(Key(QODownArrowFunctionKey, kShift));
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), (std::vector<QOUInteger>{4, 5, 6}));
    // Each Shift-Down that adds a row is a change of its own: 5 and then 6 join, which makes two
    // notices.
    EXPECT_EQ(source->entries("didChange").size(), 2u);
    table()->keyDown(Key(QOUpArrowFunctionKey, kShift));
    // Shift-Up takes back the row at the moving end. Row 4, where the extension began, stays the
    // fixed end.
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), (std::vector<QOUInteger>{4, 5}));
}

// Shift-click selects the span from the anchor to the row, replacing the span the last Shift
// gesture made from that anchor; rows added with Command-click outside the span stay. Shift-arrows
// follow the same rule. Clicks and keys go through the window, the run loop turning between them.
TEST_F(TableEventsTest, ShiftClicksReplaceTheSpanFromTheAnchorAndKeepCommandClickedRows) {
    // One gesture and the selection expected after it. When `key` is set it is sent and `row` is
    // ignored; when it is 0 the step is a click on `row`.
    struct Step {
        char16_t key; // 0: a click on `row`
        QOInteger row;
        QOEventModifierFlags flags;
        std::vector<QOUInteger> selected;
    };
    // Builds the sorted list of rows a to b, both included, merged with `more`. It does not remove
    // duplicates, so the ranges must not overlap: span(12, 15, span(2, 8)) is 2 to 8 and 12 to 15.
    auto span = [](QOUInteger a, QOUInteger b, std::vector<QOUInteger> more = {}) {
        for (QOUInteger r = a; r <= b; r++)
            more.push_back(r);
        std::sort(more.begin(), more.end());
        return more;
    };
    const char16_t up = QOUpArrowFunctionKey, down = QODownArrowFunctionKey;
    // In the third sequence, Command-click on 6 takes that row out and anchors there. Shift-click
    // on 11 selects 6 to 11, giving 3 to 11. Shift-click on 5 then replaces that span with 5 to 6:
    // rows 10 and 11 leave, but 7 to 9 stay, because they were selected before the span was made.
    // So a span gives back just the rows it added, which is also why 8 leaves and 9 stays in the
    // last step of the fourth sequence.
    const std::vector<std::pair<const char*, std::vector<Step>>> sequences = {
        {"the span shrinks and turns about the anchor",
         {{0, 2, 0, {2}},
          {0, 8, kShift, span(2, 8)},
          {0, 4, kShift, span(2, 4)},
          {0, 0, kShift, span(0, 2)},
          {0, 6, kShift, span(2, 6)}}},
        {"rows added with Command-click stay beside the span",
         {{0, 2, 0, {2}},
          {0, 8, kShift, span(2, 8)},
          {0, 12, kCommand, span(2, 8, {12})},
          {0, 15, kShift, span(12, 15, span(2, 8))},
          {0, 10, kShift, span(10, 12, span(2, 8))},
          {0, 14, kCommand, span(10, 12, span(2, 8, {14}))},
          {0, 17, kShift, span(14, 17, span(10, 12, span(2, 8)))},
          {0, 16, kShift, span(14, 16, span(10, 12, span(2, 8)))}}},
        {"a Command-click that takes a row out anchors there",
         {{0, 3, 0, {3}},
          {0, 9, kShift, span(3, 9)},
          {0, 6, kCommand, {3, 4, 5, 7, 8, 9}},
          {0, 11, kShift, span(3, 11)},
          {0, 5, kShift, span(3, 9)}}},
        {"Shift-arrows and Shift-clicks share the span",
         {{0, 2, 0, {2}},
          {0, 8, kShift, span(2, 8)},
          {up, 0, kShift, span(2, 7)},
          {0, 4, kShift, span(2, 4)},
          {down, 0, kShift, span(2, 5)},
          {0, 9, kCommand, span(2, 5, {9})},
          {down, 0, kShift, {2, 3, 4, 5, 9, 10}},
          {up, 0, kShift, {2, 3, 4, 5, 9}},
          {up, 0, kShift, {2, 3, 4, 5, 8, 9}},
          {0, 12, kShift, span(9, 12, span(2, 5))}}},
    };
    // Plays one step through the application, as a user's event would arrive. For a click the
    // release is queued first, so that it is there when the press is tracked.
    auto send = [&](const Step& step) {
        if (step.key) {
            QOApp->sendEvent(Key(step.key, step.flags, scene.window));
        } else {
            QOApp->postEvent_atStart(
                MouseAt(scene, QOEventTypeLeftMouseUp, scene.centreOfRow(step.row), step.flags), false);
            QOApp->sendEvent(
                MouseAt(scene, QOEventTypeLeftMouseDown, scene.centreOfRow(step.row), step.flags));
        }
        // Turning the run loop after each step checks that the anchor and the last span are kept
        // between events and not just within one.
        scene.settle();
    };
    for (const auto& [name, steps] : sequences) {
        SCOPED_TRACE(name);
        // Empties the selection left by the sequence before. Each sequence also opens with a plain
        // click, which sets a fresh anchor.
        table()->deselectAll(nullptr);
        scene.settle();
        for (size_t i = 0; i < steps.size(); i++) {
            send(steps[i]);
            EXPECT_EQ(Rows(table()->selectedRowIndexes()), steps[i].selected) << "after step " << i;
        }
        // The key steps are addressed to the window, so they reach the table just while it holds
        // the keyboard.
        EXPECT_EQ(scene.window->firstResponder(), table());
    }
    // A selection the program made: a Shift-click adds the span from its last row.
    table()->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(1), false);
    // Passing true adds row 5 to row 1 instead of replacing it. No gesture has set an anchor for
    // this selection.
    table()->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(5), true);
    // `send` does not look at the step's expected rows, so they are left empty and the result is
    // checked on the next line: 5 to 8 from the last row, with row 1 kept beside them.
    send({0, 8, kShift, {}});
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), span(5, 8, {1}));
}

TEST_F(TableEventsTest, SelectAllPageKeysAndTheMenusClickedRow) {
    // With 20 rows there would be little to page through; 100 rows make the document much taller
    // than the view. The reload is needed for the table to take up the new count.
    source->setRows(Names(100));
    table()->reloadData();
    table()->keyDown(Key(u'a', kCommand));
    EXPECT_EQ(table()->numberOfSelectedRows(), 100);
    // One notice for the whole select-all, however many rows join.
    EXPECT_EQ(source->entries("didChange").size(), 1u);
    // Read after the select-all, so that the comparison below measures the effect of Page Down
    // alone.
    const double before = scene.clip()->bounds().origin.y;
    table()->keyDown(Key(QOPageDownFunctionKey));
    EXPECT_GT(scene.clip()->bounds().origin.y, before);
    table()->keyDown(Key(QOHomeFunctionKey));
    EXPECT_EQ(scene.clip()->bounds().origin.y, 0);

    auto menu = Adopt((new QOMenu)->initWithTitle(Str("m")));
    table()->setMenu(menu);
    EXPECT_EQ(table()->menuForEvent(MouseAt(scene, QOEventTypeRightMouseDown, scene.centreOfRow(7, 1))),
              menu.get());
    // Asking for the menu is enough to record the clicked row and column; no menu is shown and no
    // click is sent. An action of the menu can then tell which cell it was opened on.
    EXPECT_EQ(table()->clickedRow(), 7);
    EXPECT_EQ(table()->clickedColumn(), 1);
}

// A target for the table's actions.
class TTblTarget : public QOObject {
    QO_CLASS(TTblTarget, QOObject)
public:
    // Keeps the order of the calls, so a stray extra action shows as well as a lacking one.
    std::vector<std::string> actions;
    void single(QOObject*) { actions.push_back("single"); }
    void twice(QOObject*) { actions.push_back("double"); }
};

// The registered names are what QOSel looks up: setDoubleAction(QOSel("twice:")) ends in `twice`,
// which records "double".
QO_DEFINE_CLASS(TTblTarget, QOObject)
QO_METHOD(single, "single:")
QO_METHOD(twice, "twice:")
QO_END_CLASS

TEST_F(TableEventsTest, DoubleClicksSendTheDoubleActionOrEditAnEditableCell) {
    auto target = MakeObject<TTblTarget>();
    table()->setTarget(target);
    table()->setAction(QOSel("single:"));
    table()->setDoubleAction(QOSel("twice:"));
    Click(scene, scene.centreOfRow(3));
    Click(scene, scene.centreOfRow(3), 0, 2);
    // The click with a count of 2 sends just the double action; a further "single" in the list
    // would fail here.
    EXPECT_EQ(target->actions, (std::vector<std::string>{"single", "double"}));
    // While a double action is set it takes the double click, and no edit begins.
    EXPECT_EQ(table()->editedRow(), -1);
    // Without a double action, a double click on an editable column edits the cell.
    table()->setDoubleAction(QOSel());
    Click(scene, scene.centreOfRow(4, 1), 0, 2);
    EXPECT_EQ(table()->editedRow(), 4);
    EXPECT_EQ(table()->editedColumn(), 1);
    // The first call ends a running edit and says so. The second finds none and returns false, so
    // the result tells whether there was an edit to abort.
    EXPECT_TRUE(table()->abortEditing());
    EXPECT_FALSE(table()->abortEditing());
    table()->_columnAtIndex(1)->setEditable(false);
    Click(scene, scene.centreOfRow(4, 1), 0, 2);
    // The same double click on the same cell starts no edit once its column is not editable.
    EXPECT_EQ(table()->editedRow(), -1);
}

// Cells holding an editable text field that shows the row's name; the fields' delegate records
// how each edit ended ("end <movement> <value>").
class TTblEditSource : public TTblSource, public QOTextFieldDelegate {
    QO_CLASS(TTblEditSource, TTblSource)
public:
    std::vector<std::string> heard;
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                             QOInteger row) override {
        // Asks the table for a cell it can reuse under the column's identifier. A null answer, or
        // a view of another class, leads to building a new one.
        auto* cell =
            QOAsKind<QOTableCellView>(table->makeViewWithIdentifier_owner(column->identifier(), this));
        if (!cell) {
            cell = static_cast<QOTableCellView*>((new QOTableCellView)->initWithFrame({{0, 0}, {100, 17}}));
            cell->autorelease();
            // The identifier is the key of the reuse request above; without it a cell that
            // scrolled away could not be found again for this column.
            cell->setIdentifier(column->identifier());
            auto* field = static_cast<QOTextField*>((new QOTextField)->initWithFrame(cell->bounds()));
            field->autorelease();
            field->setBezeled(false);
            field->setDrawsBackground(false);
            field->setDelegate(this);
            cell->addSubview(field);
            // addSubview puts the field on the screen, while setTextField makes it the one that
            // textField() returns. Both the line that sets the text and the test's fieldAt rely on
            // the second.
            cell->setTextField(field);
        }
        // Set for new and reused cells alike, since a reused one still shows the text of its
        // former row. `row` must be a valid index into `rows`.
        cell->textField()->setStringValue(Str(Name(rows[static_cast<size_t>(row)])));
        return cell;
    }
    void controlTextDidEndEditing(QONotification* note) override {
        auto* field = static_cast<QOTextField*>(note->object());
        auto* movement = QOAsKind<QONumber>(note->userInfo()->objectForKey(QOTextMovementUserInfoKey));
        // The value is read from the field when the notice arrives, so it shows whether the typed
        // text was taken: the tests expect "end 16 typed" after Return and "end 23 r4" after an
        // abort. A note without a movement number is recorded as -1.
        heard.push_back("end " + std::to_string(movement ? movement->integerValue() : -1) + " " +
                        field->stringValue()->utf8());
    }
};

QO_DEFINE_CLASS(TTblEditSource, TTblSource)
QO_ADOPTS(QOTextFieldDelegate)
QO_METHOD(controlTextDidEndEditing, "controlTextDidEndEditing:")
QO_END_CLASS

class TableEditingTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    // One column here, and the editable-field source instead of the filtering one, so each row has
    // exactly one field to follow.
    void SetUp() override {
        ToolkitFakeClockFixture::SetUp();
        source = MakeObject<TTblEditSource>();
        source->setRows(Names(20));
        scene.make(NewTable(), source, 1, 400);
    }
    QOTableView* table() { return scene.table; }
    // Every event goes through the application and is followed by a settle, so that work put off
    // to the run loop is done before the next check.
    void send(QOEvent* event) {
        QOApp->sendEvent(event);
        scene.settle();
    }
    // `clicks` is the click count that both the press and the release carry; 2 is what the table
    // takes as a double click.
    void click(QOInteger row, long clicks) {
        QOApp->postEvent_atStart(MouseAt(scene, QOEventTypeLeftMouseUp, scene.centreOfRow(row), 0, clicks),
                                 false);
        send(MouseAt(scene, QOEventTypeLeftMouseDown, scene.centreOfRow(row), 0, clicks));
    }
    // One key event per character, addressed to the window. The text goes to whatever is first
    // responder, which during an edit is the field's editor.
    void type(const std::u16string& text) {
        for (char16_t c : text)
            send(Key(c, 0, scene.window));
    }
    // The text field of the realised cell at the row.
    QOTextField* fieldAt(QOInteger row) {
        // Asks with makeIfNecessary false, so looking never creates a cell. A row with no realised
        // cell gives null, and callers must allow for that.
        auto* cell = QOAsKind<QOTableCellView>(table()->viewAtColumn_row_makeIfNecessary(0, row, false));
        return cell ? cell->textField() : nullptr;
    }
    QOAutoreleasePool pool;
    TableScene scene;
    QOStrong<TTblEditSource> source;
};

// A reload, a reload of the edited row or a removal of it aborts the edit: the typed text is not
// taken, the field's delegate hears an end by cancel, and the table keeps the keyboard. A change
// elsewhere keeps the edit on its item, whose row follows; Return then commits it there.
TEST_F(TableEditingTest, ChangesOfTheDataAbortTheEditOfTheirRowOnlyAndTheTableKeepsTheKeyboard) {
    struct Case {
        const char* name;
        // Changes the source's rows where needed and then tells the table, in that order, because
        // the table asks the source again for what it has to show.
        std::function<void()> change;
        QOInteger editedAfter; // -1: the edit is aborted
    };
    // The edit starts on row 4 in each case. A row inserted at 1 moves it to 5, and one removed at
    // 1 moves it to 3. Removing row 9 leaves it at 4.
    const std::vector<Case> cases = {
        {"a reload", [&] { table()->reloadData(); }, -1},
        {"a reload of the edited row",
         [&] {
             table()->reloadDataForRowIndexes_columnIndexes(QOIndexSet::indexSetWithIndex(4),
                                                            QOIndexSet::indexSetWithIndex(0));
         },
         -1},
        {"the edited row removed",
         [&] {
             source->rows.erase(source->rows.begin() + 4);
             table()->removeRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(4), 0);
         },
         -1},
        {"a row inserted above",
         [&] {
             source->rows.insert(source->rows.begin() + 1, QOStrong<QOObject>(Str("new")));
             table()->insertRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(1), 0);
         },
         5},
        {"a row removed above",
         [&] {
             source->rows.erase(source->rows.begin() + 1);
             table()->removeRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(1), 0);
         },
         3},
        {"a row removed below and another reloaded",
         [&] {
             source->rows.erase(source->rows.begin() + 9);
             table()->beginUpdates();
             table()->removeRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(9), 0);
             // Row 2 lies above the removed row 9, so its index means the same row before and
             // after the removal in this update block.
             table()->reloadDataForRowIndexes_columnIndexes(QOIndexSet::indexSetWithIndex(2),
                                                            QOIndexSet::indexSetWithIndex(0));
             table()->endUpdates();
         },
         4},
        {"a row moved across",
         [&] {
             // Rotating the first nine entries by one puts entry 0 at index 8 and moves entries 1
             // to 8 up by one. This matches the table's move from 0 to 8 and takes the edited row
             // from 4 to 3.
             std::rotate(source->rows.begin(), source->rows.begin() + 1, source->rows.begin() + 9);
             table()->moveRowAtIndex_toIndex(0, 8);
         },
         3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases alter the source's rows, so each starts again from the same 20 names.
        source->setRows(Names(20));
        table()->reloadData();
        scene.window->makeFirstResponder(table());
        scene.settle();
        // Cleared after the reload, so that an edit ended by the preparation cannot be counted as
        // the case's own.
        source->heard.clear();
        click(4, 1);
        // A double click arrives as a single click followed by one with a count of 2; both are
        // sent, as from a real mouse.
        click(4, 2);
        ASSERT_EQ(table()->editedRow(), 4);
        // Kept to compare identity later: a change elsewhere must leave this very field in place
        // and not an equal new one.
        QOTextField* edited = fieldAt(4);
        ASSERT_NE(edited, nullptr);
        ASSERT_NE(edited->currentEditor(), nullptr) << "a double click edits the cell";
        EXPECT_EQ(scene.window->firstResponder(), edited->currentEditor());
        // Selects the old text first, so that typing replaces "r4" instead of adding to it.
        edited->currentEditor()->selectAll(nullptr);
        type(u"typed");
        k.change();
        scene.settle();
        if (k.editedAfter < 0) {
            EXPECT_EQ(table()->editedRow(), -1);
            EXPECT_EQ(scene.window->firstResponder(), table());
            // Exactly one end is heard, and the field already shows its old text again at that
            // moment.
            EXPECT_EQ(source->heard, (std::vector<std::string>{"end 23 r4"}));
            // Looks over the rows around the edit, where a reused cell might still hold the editor
            // or the typed text. When row 4 was removed, it must now show "r5". Rows without a
            // realised cell are passed over.
            for (QOInteger r = 0; r < 8; r++)
                if (QOTextField* f = fieldAt(r)) {
                    EXPECT_EQ(f->currentEditor(), nullptr) << r;
                    EXPECT_EQ(f->stringValue()->utf8(), Name(source->rows[static_cast<size_t>(r)])) << r;
                }
            continue;
        }
        EXPECT_EQ(table()->editedRow(), k.editedAfter);
        ASSERT_EQ(fieldAt(k.editedAfter), edited) << "the edited field stays on its item";
        ASSERT_NE(edited->currentEditor(), nullptr);
        EXPECT_EQ(scene.window->firstResponder(), edited->currentEditor());
        EXPECT_EQ(edited->currentEditor()->string()->utf8(), "typed");
        // No end has been reported, so the edit went on through the change and was not ended and
        // begun anew.
        EXPECT_TRUE(source->heard.empty());
        send(Key(QOCarriageReturnCharacter, 0, scene.window));
        // Return ends the edit once, this time with the typed text taken.
        EXPECT_EQ(source->heard, (std::vector<std::string>{"end 16 typed"}));
        EXPECT_EQ(fieldAt(k.editedAfter)->stringValue()->utf8(), "typed");
    }
}

TEST_F(TableEventsTest, ABoundArrayControllersSelectionFollowsBothWays) {
    auto controller = Adopt((new QOArrayController)->initWithContent(nullptr));
    QOMutableArray* content = QOMutableArray::mutableArray();
    for (int i = 0; i < 10; i++)
        content->addObject(Str("item " + std::to_string(i)));
    controller->setContent(content);
    // Without a data source, the row count and the values have to come from the content binding.
    table()->setDataSource(nullptr);
    table()->bind_toObject_withKeyPath_options(QOSTR("content"), controller, QOSTR("arrangedObjects"),
                                               nullptr);
    table()->bind_toObject_withKeyPath_options(QOSTR("selectionIndexes"), controller,
                                               QOSTR("selectionIndexes"), nullptr);
    scene.settle();
    EXPECT_EQ(table()->numberOfRows(), 10);
    EXPECT_EQ(scene.realisedName(3), "item 3");
    Click(scene, scene.centreOfRow(3));
    // One direction: a click in the table reaches the controller through the selectionIndexes
    // binding.
    EXPECT_EQ(Rows(controller->selectionIndexes()), (std::vector<QOUInteger>{3}));
    // The other direction: the range starts at 5 and has length 2, so it stands for rows 5 and 6.
    controller->setSelectionIndexes(QOIndexSet::indexSetWithIndexesInRange({5, 2}));
    EXPECT_EQ(Rows(table()->selectedRowIndexes()), (std::vector<QOUInteger>{5, 6}));
    // New content reloads the rows.
    controller->addObject(Str("item 10"));
    // No settle is needed between the addition and this check; the table answers the new count at
    // once.
    EXPECT_EQ(table()->numberOfRows(), 11);
}

// A table that records what reaches its type-select hook.
class TTblTypeSelectTable : public QOTableView {
    QO_CLASS(TTblTypeSelectTable, QOTableView)
public:
    std::vector<std::string> seen;
    bool _typeSelectInterpretKeyEvent(QOEvent* event) override {
        // Recorded before the base class decides, so keys that end up refused are listed too.
        seen.push_back(event->characters()->utf8());
        return QOTableView::_typeSelectInterpretKeyEvent(event);
    }
};

QO_DEFINE_CLASS(TTblTypeSelectTable, QOTableView)
QO_END_CLASS

// Refuses type-select while `refuse` is set.
class TTblTypeSelectSource : public TTblSource {
    QO_CLASS(TTblTypeSelectSource, TTblSource)
public:
    bool refuse = false;
    std::vector<std::string> searches;
    bool tableView_shouldTypeSelectForEvent_withCurrentSearchString(QOTableView*, QOEvent*,
                                                                    QOString* s) override {
        // A null search string is written as "(none)", which keeps the start of a search apart
        // from a continued one.
        searches.push_back(s ? s->utf8() : "(none)");
        return !refuse;
    }
};

QO_DEFINE_CLASS(TTblTypeSelectSource, TTblSource)
QO_METHOD(tableView_shouldTypeSelectForEvent_withCurrentSearchString,
          "tableView:shouldTypeSelectForEvent:withCurrentSearchString:")
QO_END_CLASS

TEST(TableTypeSelect, APrefixSelectsTheBufferExpiresAndTheHookCanRefuse) {
    // This test uses no fixture, so it sets up its own clock, application state and pool. The
    // clock comes first and therefore outlives the table, whose search text expires by it.
    rovantest::ScopedFakeClock clock;
    toolkittest::ResetApplication();
    QOAutoreleasePool pool;
    TableScene s;
    auto source = MakeObject<TTblTypeSelectSource>();
    // The rows mix upper and lower case on purpose. Two start with b, so a second letter is needed
    // to tell "banana" from "Blueberry".
    source->setRows({"Apricot", "banana", "Blueberry", "cherry", "date"});
    auto table = Adopt(
        static_cast<TTblTypeSelectTable*>((new TTblTypeSelectTable)->initWithFrame({{0, 0}, {400, 100}})));
    s.make(table, source, 1);
    auto selected = [&] { return table->selectedRow(); };
    table->keyDown(Key(u'b'));
    EXPECT_EQ(selected(), 1);
    // Short enough for the search to go on: the next key is joined to the "b".
    clock.advance(0.3);
    table->keyDown(Key(u'L'));
    EXPECT_EQ(selected(), 2) << "\"bl\" continues the search, without regard to case";
    // The buffer keeps the letters as typed; case is set aside just in the comparison.
    EXPECT_EQ(table->_typeSelectBuffer()->utf8(), "bL");
    // After a pause of twice the key-repeat delay the text starts again.
    clock.advance(2 * QOEvent::keyRepeatDelay() + 0.01);
    EXPECT_EQ(table->_typeSelectBuffer()->utf8(), "");
    table->keyDown(Key(u'c'));
    EXPECT_EQ(selected(), 3);
    clock.advance(1.5);
    table->keyDown(Key(u'a'));
    // The search starts near row 3, passes "date" and comes round to "Apricot" at row 0.
    EXPECT_EQ(selected(), 0) << "the search runs from the selection on and wraps round";
    // One question per key. Just the second key came while text was pending, and the string passed
    // is the text before the new key is added.
    EXPECT_EQ(source->searches, (std::vector<std::string>{"(none)", "b", "(none)", "(none)"}));
    // Navigation keys never reach the hook.
    table->seen.clear();
    table->keyDown(Key(QODownArrowFunctionKey));
    table->keyDown(Key(QOPageDownFunctionKey));
    EXPECT_TRUE(table->seen.empty());
    // A refusal leaves the key to the responder chain and the selection alone.
    clock.advance(1.5);
    source->refuse = true;
    // The navigation keys moved the selection, so it is set back to row 0. A "c" that slipped
    // through would move it to row 3.
    table->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(0), false);
    // Calls the hook directly to see its answer: false means that the key was not used up here.
    EXPECT_FALSE(table->_typeSelectInterpretKeyEvent(Key(u'c')));
    EXPECT_EQ(selected(), 0);
    toolkittest::ResetApplication();
}

} // namespace
