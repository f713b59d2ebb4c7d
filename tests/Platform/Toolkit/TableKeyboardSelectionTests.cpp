// Keyboard selection of tables and outlines: Up and Down ask once whether the selection may
// change, then try the rows in their direction through the per-row filter and the proposal
// filter and take the first row the filtered answer holds. Rows refused on the way are passed
// over, a filter that strips a header row never stalls the keys on it, and the keys a table acts
// on itself never reach type-select.

#include "tests/Platform/Toolkit/TableTestSupport.h"

#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace tabletest;
using toolkittest::Adopt;
using toolkittest::Key;
using toolkittest::MakeObject;

// Runs keyboard selection tests against a real table and a real outline through one shared
// fixture. A test sets up rules that the delegate consults, sends key events to the view, then
// compares the resulting selection with the counters the delegate callbacks raised in those same
// rules. Because the table and outline delegates both forward to one rules type, a parameterised
// test body serves both kinds of view. Counters also rise during setup, so tests that check them
// reset them just before the key under test. A separate test at the end covers group rows on a
// plain table.
constexpr QOEventModifierFlags kShift = 0x20000;
constexpr QOInteger kRows = 10;

// The rules a host's filters follow, shared by the table and the outline delegates below.
struct TKbdRules {
    std::set<QOInteger> refused;  // refused by the per-row filter
    std::set<QOInteger> stripped; // taken out of every proposal by the proposal filter
    bool allowChange = true;
    // The counters are plain totals that grow until the fixture zeroes them; nothing in the
    // callbacks resets them.
    int shouldChangeAsked = 0;
    int didChange = 0;
    std::map<QOInteger, int> shouldSelectAsked;

    // Counts the question before answering it, so a refused row leaves a trace too. A test can
    // then tell a row that was tried and refused from one that was never tried.
    bool shouldSelect(QOInteger row) {
        shouldSelectAsked[row]++;
        return !refused.count(row);
    }
    // Builds a fresh set instead of editing the proposal. With row 0 stripped, a proposal of {0}
    // comes back empty and a proposal of {0, 1} comes back as {1}. Refused rows are not looked at
    // here, so the two filters stay independent.
    QOIndexSet* filter(QOIndexSet* proposed) {
        QOMutableIndexSet* kept = QOMutableIndexSet::indexSet();
        for (QOUInteger r : *proposed)
            if (!stripped.count(static_cast<QOInteger>(r))) kept->addIndex(r);
        return kept;
    }
};

class TKbdTableSource : public TTblSource {
    QO_CLASS(TKbdTableSource, TTblSource)
public:
    TKbdRules rules;
    bool selectionShouldChangeInTableView(QOTableView*) override {
        rules.shouldChangeAsked++;
        return rules.allowChange;
    }
    bool tableView_shouldSelectRow(QOTableView*, QOInteger row) override { return rules.shouldSelect(row); }
    QOIndexSet* tableView_selectionIndexesForProposedSelection(QOTableView*, QOIndexSet* proposed) override {
        return rules.filter(proposed);
    }
    void tableViewSelectionDidChange(QONotification*) override { rules.didChange++; }
};

QO_DEFINE_CLASS(TKbdTableSource, TTblSource)
QO_METHOD(selectionShouldChangeInTableView, "selectionShouldChangeInTableView:")
QO_METHOD(tableView_shouldSelectRow, "tableView:shouldSelectRow:")
QO_METHOD(tableView_selectionIndexesForProposedSelection, "tableView:selectionIndexesForProposedSelection:")
QO_END_CLASS

// Group rows are the rows the filter refuses.
class TKbdGroupSource : public TKbdTableSource {
    QO_CLASS(TKbdGroupSource, TKbdTableSource)
public:
    // Group rows and refused rows come from the same set, so a test fills it once and the
    // inherited per-row filter turns down exactly the rows reported as groups.
    bool tableView_isGroupRow(QOTableView*, QOInteger row) override { return rules.refused.count(row) > 0; }
};

QO_DEFINE_CLASS(TKbdGroupSource, TKbdTableSource)
QO_METHOD(tableView_isGroupRow, "tableView:isGroupRow:")
QO_END_CLASS

// Flat items "i0" … "i9" (strings); the outline's filters work on items.
class TKbdOutlineSource : public QOObject, public QOOutlineViewDataSource, public QOOutlineViewDelegate {
    QO_CLASS(TKbdOutlineSource, QOObject)
public:
    TKbdRules rules;
    // The strong references keep the strings alive while the outline works with the raw pointers
    // handed out below. The same pointers identify rows in rowOf, so the entries must not be
    // replaced while an outline uses them.
    std::vector<QOStrong<QOString>> items;
    // Appends without clearing, so call it once per source: a second call would leave twenty
    // items.
    void fill() {
        for (QOInteger i = 0; i < kRows; i++)
            items.emplace_back(Str("i" + std::to_string(i)));
    }
    // Finds an item by pointer identity, not by its text, and returns -1 for one that is not in
    // the list. The index equals the outline row only because the list is flat and nothing can
    // expand.
    QOInteger rowOf(QOObject* item) const {
        for (size_t i = 0; i < items.size(); i++)
            if (items[i].get() == item) return static_cast<QOInteger>(i);
        return -1;
    }
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        // A null item means the root, which holds all the rows; a real item reports no children.
        return item ? 0 : static_cast<QOInteger>(items.size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject*) override {
        return items[static_cast<size_t>(index)].get();
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject*) override { return false; }
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                           QOObject* item) override {
        // The item is already the string to display, so it serves as its own value.
        return item;
    }
    bool selectionShouldChangeInOutlineView(QOOutlineView*) override {
        rules.shouldChangeAsked++;
        return rules.allowChange;
    }
    bool outlineView_shouldSelectItem(QOOutlineView*, QOObject* item) override {
        return rules.shouldSelect(rowOf(item));
    }
    // Unlike the per-row filter, this one receives row indexes, so the proposal goes to the rules
    // without a lookup through rowOf.
    QOIndexSet* outlineView_selectionIndexesForProposedSelection(QOOutlineView*,
                                                                 QOIndexSet* proposed) override {
        return rules.filter(proposed);
    }
    void outlineViewSelectionDidChange(QONotification*) override { rules.didChange++; }
};

QO_DEFINE_CLASS(TKbdOutlineSource, QOObject)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_objectValueForTableColumn_byItem, "outlineView:objectValueForTableColumn:byItem:")
QO_METHOD(selectionShouldChangeInOutlineView, "selectionShouldChangeInOutlineView:")
QO_METHOD(outlineView_shouldSelectItem, "outlineView:shouldSelectItem:")
QO_METHOD(outlineView_selectionIndexesForProposedSelection,
          "outlineView:selectionIndexesForProposedSelection:")
QO_METHOD(outlineViewSelectionDidChange, "outlineViewSelectionDidChange:")
QO_END_CLASS

// Tables and outlines that record what reaches their type-select hook.
class TKbdTable : public QOTableView {
    QO_CLASS(TKbdTable, QOTableView)
public:
    int typeSelectCalls = 0;
    // Counts the call and then hands the event to the base class, so recording does not alter how
    // typed text is handled.
    bool _typeSelectInterpretKeyEvent(QOEvent* event) override {
        typeSelectCalls++;
        return QOTableView::_typeSelectInterpretKeyEvent(event);
    }
};
QO_DEFINE_CLASS(TKbdTable, QOTableView)
QO_END_CLASS

class TKbdOutline : public QOOutlineView {
    QO_CLASS(TKbdOutline, QOOutlineView)
public:
    int typeSelectCalls = 0;
    bool _typeSelectInterpretKeyEvent(QOEvent* event) override {
        typeSelectCalls++;
        return QOOutlineView::_typeSelectInterpretKeyEvent(event);
    }
};
QO_DEFINE_CLASS(TKbdOutline, QOOutlineView)
QO_END_CLASS

enum class Kind { Table, Outline };

// A table or an outline of ten rows in a window, with the rules of its delegate.
class KeyboardSelection : public toolkittest::ToolkitFakeClockFixture,
                          public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        ToolkitFakeClockFixture::SetUp();
        if (GetParam() == Kind::Table) {
            tableSource = MakeObject<TKbdTableSource>();
            tableSource->setRows(Names(kRows));
            table = Adopt(static_cast<TKbdTable*>((new TKbdTable)->initWithFrame({{0, 0}, {400, 100}})));
            scene.make(table, tableSource, 1, 100);
            view = table.get();
            rules = &tableSource->rules;
        } else {
            outlineSource = MakeObject<TKbdOutlineSource>();
            outlineSource->fill();
            outline =
                Adopt(static_cast<TKbdOutline*>((new TKbdOutline)->initWithFrame({{0, 0}, {400, 100}})));
            window = toolkittest::MakeWindow({{100, 100}, {500, 300}});
            scroll = Adopt((new QOScrollView)->initWithFrame({{0, 0}, {400, 124}}));
            window->contentView()->addSubview(scroll);
            auto column = Adopt((new QOTableColumn)->initWithIdentifier(Str("c0")));
            outline->addTableColumn(column);
            outline->setOutlineTableColumn(column);
            scroll->setDocumentView(outline);
            outline->setDataSource(outlineSource);
            outline->setDelegate(outlineSource);
            window->makeKeyAndOrderFront(nullptr);
            // Lets work queued by showing the window run before a test starts sending keys or
            // measuring scroll positions.
            rovantest::DrainMainRunLoop();
            // An outline is also a table view, so from here on the tests use this base pointer and
            // need not know which kind they drive.
            view = outline.get();
            rules = &outlineSource->rules;
        }
        // The Shift cases need this: a result such as {4, 6} cannot exist in a single-selection
        // view.
        view->setAllowsMultipleSelection(true);
    }
    // SetUp creates just one of the two views, so a null table means the outline is in use.
    int typeSelectCalls() const { return table ? table->typeSelectCalls : outline->typeSelectCalls; }
    // Passing false replaces the current selection instead of adding to it. An empty list
    // therefore leaves nothing selected, which the table of cases relies on for its "nothing
    // selected" entries.
    void select(const std::vector<QOUInteger>& rows) {
        QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
        for (QOUInteger r : rows)
            set->addIndex(r);
        view->selectRowIndexes_byExtendingSelection(set, false);
    }
    // Clears the counters only. The refused and stripped rows and the allowChange flag survive, so
    // a test may set them before calling this.
    void resetCounts() {
        rules->shouldChangeAsked = 0;
        rules->didChange = 0;
        rules->shouldSelectAsked.clear();
    }

    // Declared first so that it is destroyed last: members go in reverse order, and the views and
    // sources below are released while the pool still exists.
    QOAutoreleasePool pool;
    TableScene scene;
    QOStrong<TKbdTableSource> tableSource;
    QOStrong<TKbdTable> table;
    QOStrong<TKbdOutlineSource> outlineSource;
    QOStrong<TKbdOutline> outline;
    QOStrong<QOWindow> window;
    QOStrong<QOScrollView> scroll;
    // This pointer and the next do not own anything; they point into the view and source held by
    // the strong references above.
    QOTableView* view = nullptr;
    TKbdRules* rules = nullptr;
};

struct ArrowCase {
    const char* what;
    std::vector<QOUInteger> initial; // selected first (programmatically: anchor on the last row)
    std::vector<char16_t> before;    // Shift-arrows pressed before the key under test
    char16_t key;
    bool shift;
    std::set<QOInteger> refused;
    std::set<QOInteger> stripped;
    // The whole selection after the key, in ascending order, not just the row that was reached.
    std::vector<QOUInteger> expected;
};

// Two traces. For the shrinking case, {4} and two Shift-Downs give {4, 5, 6}, and Shift-Up then
// drops 6, leaving {4, 5}. For the last case, {5} and Shift-Up give {4, 5}, and Shift-Down moves
// back toward the anchor at 5, leaving {5}.
const ArrowCase kArrowCases[] = {
    {"Down with nothing selected lands past a stripped header row",
     {},
     {},
     QODownArrowFunctionKey,
     false,
     {},
     {0},
     {1}},
    {"Up with nothing selected starts at the last row", {}, {}, QOUpArrowFunctionKey, false, {}, {0}, {9}},
    {"Up from the first row under a stripped header keeps the selection",
     {1},
     {},
     QOUpArrowFunctionKey,
     false,
     {},
     {0},
     {1}},
    {"Down passes over refused rows", {2}, {}, QODownArrowFunctionKey, false, {3, 4}, {}, {5}},
    {"Up passes over refused rows", {5}, {}, QOUpArrowFunctionKey, false, {3, 4}, {}, {2}},
    {"Down with only refused rows below keeps the selection",
     {7},
     {},
     QODownArrowFunctionKey,
     false,
     {8, 9},
     {},
     {7}},
    {"Down with nothing selected passes a refused row and a stripped one",
     {},
     {},
     QODownArrowFunctionKey,
     false,
     {0},
     {1},
     {2}},
    {"Shift-Down extends past a refused row, leaving it out",
     {4},
     {},
     QODownArrowFunctionKey,
     true,
     {5},
     {},
     {4, 6}},
    {"Shift-Up shrinks an extension back toward its anchor",
     {4},
     {QODownArrowFunctionKey, QODownArrowFunctionKey},
     QOUpArrowFunctionKey,
     true,
     {},
     {},
     {4, 5}},
    {"Shift-Up from row 1 never takes a stripped header row",
     {1},
     {},
     QOUpArrowFunctionKey,
     true,
     {},
     {0},
     {1}},
    {"Shift-Down past the anchor's other side",
     {5},
     {QOUpArrowFunctionKey},
     QODownArrowFunctionKey,
     true,
     {},
     {},
     {5}},
};

TEST_P(KeyboardSelection, ArrowsTakeTheFirstRowTheFilteredAnswerHolds) {
    for (const ArrowCase& c : kArrowCases) {
        SCOPED_TRACE(c.what);
        // All cases share one view and one set of rules, so the previous case's filters must go
        // before the new starting selection is built.
        rules->refused.clear();
        rules->stripped.clear();
        select(c.initial);
        for (char16_t k : c.before)
            view->keyDown(Key(k, kShift));
        // The filters go in only after the starting selection and the preparatory Shift keys, so
        // they act on the key under test alone.
        rules->refused = c.refused;
        rules->stripped = c.stripped;
        // Keeps the selection from before the key, so the notification count can be checked
        // against whether anything really changed.
        QOStrong<QOIndexSet> before(view->selectedRowIndexes());
        resetCounts();
        view->keyDown(Key(c.key, c.shift ? kShift : 0));
        EXPECT_EQ(Rows(view->selectedRowIndexes()), c.expected);
        EXPECT_EQ(rules->shouldChangeAsked, 1) << "asked once per key";
        // The map holds only rows that were asked about, so this checks that no row is asked twice
        // for one key, without fixing which rows are tried.
        for (auto& [row, times] : rules->shouldSelectAsked)
            EXPECT_EQ(times, 1) << "row " << row;
        // A key that ends where it began must stay silent. Up from {1} with row 0 stripped still
        // asks permission once but sends no change notification.
        const bool changed = !before->isEqualToIndexSet(view->selectedRowIndexes());
        EXPECT_EQ(rules->didChange, changed ? 1 : 0);
    }
}

TEST_P(KeyboardSelection, AVetoAsksOnceAndChangesNothing) {
    select({3});
    // Set after the starting selection is made, so the veto applies only to the two keys below.
    rules->allowChange = false;
    resetCounts();
    view->keyDown(Key(QODownArrowFunctionKey));
    view->keyDown(Key(QOUpArrowFunctionKey, kShift));
    EXPECT_EQ(Rows(view->selectedRowIndexes()), (std::vector<QOUInteger>{3}));
    // Two keys were pressed, one plain and one with Shift, and each asks once.
    EXPECT_EQ(rules->shouldChangeAsked, 2);
    EXPECT_TRUE(rules->shouldSelectAsked.empty()) << "no row is tried after a veto";
    EXPECT_EQ(rules->didChange, 0);
}

TEST_P(KeyboardSelection, ARowTakenIsScrolledIntoView) {
    // Ten rows of 19 points in a 100-point clip view: Up from nothing reaches the last row.
    view->keyDown(Key(QOUpArrowFunctionKey));
    // Stops here on the wrong row, since the geometry below means something only if row 9 was
    // taken.
    ASSERT_EQ(view->selectedRow(), 9);
    QORect visible = view->visibleRect();
    QORect row = view->rectOfRow(9);
    // Row 9 spans 171 to 190 points, so a 100-point visible area must have scrolled down by at
    // least 90 for its lower edge to reach the row's.
    EXPECT_GE(visible.origin.y + visible.size.height, row.origin.y + row.size.height);
}

TEST_P(KeyboardSelection, KeysTheViewActsOnNeverReachTypeSelect) {
    std::vector<char16_t> keys = {QOUpArrowFunctionKey,  QODownArrowFunctionKey, QOPageUpFunctionKey,
                                  QOPageDownFunctionKey, QOHomeFunctionKey,      QOEndFunctionKey};
    // Left and Right are added for the outline only; the table run makes no claim about them.
    if (GetParam() == Kind::Outline) {
        keys.push_back(QOLeftArrowFunctionKey);
        keys.push_back(QORightArrowFunctionKey);
    }
    for (bool withSelection : {false, true})
        for (char16_t k : keys)
            for (QOEventModifierFlags flags : {QOEventModifierFlags(0), kShift}) {
                // The starting state is rebuilt before every key, because an arrow moves the
                // selection: Down from row 4 would otherwise leave the next key starting at row 5.
                if (withSelection)
                    select({4});
                else
                    view->deselectAll(nullptr);
                view->keyDown(Key(k, flags));
            }
    EXPECT_EQ(typeSelectCalls(), 0);
    // Typed text still does.
    view->keyDown(Key(u'i'));
    // This shows that the counter works; without it, the zero above would also pass if the hook
    // were never called at all.
    EXPECT_EQ(typeSelectCalls(), 1);
}

TEST_P(KeyboardSelection, PageDownAndEndScrollWithoutSelecting) {
    select({2});
    resetCounts();
    // Measured after the selection is made, so any scrolling that caused is not credited to Page
    // Down.
    const double top = view->visibleRect().origin.y;
    view->keyDown(Key(QOPageDownFunctionKey));
    EXPECT_GT(view->visibleRect().origin.y, top);
    // Home comes before End so that the second scroll check does not simply rest on the offset
    // Page Down left behind.
    view->keyDown(Key(QOHomeFunctionKey));
    view->keyDown(Key(QOEndFunctionKey));
    EXPECT_GT(view->visibleRect().origin.y, top);
    EXPECT_EQ(Rows(view->selectedRowIndexes()), (std::vector<QOUInteger>{2}));
    EXPECT_EQ(rules->shouldChangeAsked, 0);
    EXPECT_EQ(rules->didChange, 0);
}

// Each parameterised test runs once per kind, and the lambda puts Table or Outline in the test
// name instead of an index.
INSTANTIATE_TEST_SUITE_P(TableAndOutline, KeyboardSelection, ::testing::Values(Kind::Table, Kind::Outline),
                         [](const auto& info) { return info.param == Kind::Table ? "Table" : "Outline"; });

// Group rows a host refuses (a sidebar's section titles): the arrows step over them both ways and
// stop at the ends.
TEST(KeyboardSelectionGroups, ArrowsStepOverRefusedGroupRows) {
    // This test does not use the fixture, so it sets up the fake clock and resets the application
    // itself.
    rovantest::ScopedFakeClock clock;
    toolkittest::ResetApplication();
    {
        // The inner block releases the table, scene and source, then the pool, before the
        // application is reset at the end.
        QOAutoreleasePool pool;
        auto source = MakeObject<TKbdGroupSource>();
        source->setRows(Names(kRows));
        // Set before the table is attached to its source, so rows 0 and 5 are group rows from the
        // first time it asks.
        source->rules.refused = {0, 5};
        TableScene scene;
        auto table = Adopt(static_cast<QOTableView*>((new QOTableView)->initWithFrame({{0, 0}, {400, 100}})));
        scene.make(table, source, 1, 400);
        struct Step {
            char16_t key;
            QOInteger expected;
        };
        // The steps run in sequence, each starting from the last result. Down from nothing skips 0
        // and takes 1; Up finds only row 0 above and stays at 1. Later, Down from 4 skips 5 and
        // lands on 6, and Up skips it again to return to 4.
        const Step steps[] = {{QODownArrowFunctionKey, 1}, {QOUpArrowFunctionKey, 1},
                              {QODownArrowFunctionKey, 2}, {QODownArrowFunctionKey, 3},
                              {QODownArrowFunctionKey, 4}, {QODownArrowFunctionKey, 6},
                              {QOUpArrowFunctionKey, 4}};
        for (const Step& s : steps) {
            table->keyDown(Key(s.key));
            EXPECT_EQ(table->selectedRow(), s.expected);
        }
    }
    toolkittest::ResetApplication();
}

} // namespace
