// A column's table on its own: its row mirror through sequences of insertions, removals and
// moves (row i shows node i after every step; a change naming a node already shown, a node
// without a row or indexes that do not fit changes no row), which pressure-click recognizers the
// preferences give it, and which clicks delay window ordering, for the table and the column view.
#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"

#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Shared/TRef.h"
#include "Shared/UDefaults.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The rows the table is told of: as many as its mirror holds.
class RVColumnRowsSource : public QOObject, public QOTableViewDataSource {
    // Counts rows from the mirror itself, so the table's row count and its mirror can be compared
    // after each change.
    QO_CLASS(RVColumnRowsSource, QOObject)
public:
    // A plain pointer that does not keep the table alive. MakeTable sets it, and while it is null
    // the source reports 0 rows.
    RV_TBrowserTableView* table = nullptr;
    QOInteger numberOfRowsInTableView(QOTableView*) override {
        return table ? static_cast<QOInteger>(table->nodeToRowSet().Size()) : 0;
    }

protected:
    ~RVColumnRowsSource() override = default;
};

// The set keeps its indexes in order and drops duplicates, so which node goes with which index
// depends on the order of the nodes, not on the order written here.
QOIndexSet* Indexes(std::initializer_list<QOUInteger> indexes) {
    QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
    for (QOUInteger i : indexes) set->addIndex(i);
    return set;
}

// Joins the names with no separator, so one-letter nodes read as one word such as "dabec". A row
// with no node, or with a node that has no name, shows as "?".
std::string Names(RV_TBrowserTableView* table) {
    std::string out;
    for (QOInteger row = 0; row < table->numberOfRows(); ++row) {
        const TRENode& node = table->nodeAtRow(row);
        KFStringRef name = node ? node.Name().StringRef() : nullptr;
        out += name ? name->utf8() : std::string("?");
    }
    return out;
}

// The source goes back through the parameter so that the caller holds it. Callers declare it
// before the table, so the table is released first and the source last.
TQORef<RV_TBrowserTableView> MakeTable(TQORef<RVColumnRowsSource>& source) {
    TQORef<RV_TBrowserTableView> table = AdoptQORef(
        static_cast<RV_TBrowserTableView*>((new RV_TBrowserTableView)->initWithFrame({{0, 0}, {200, 400}})));
    source = AdoptQORef(static_cast<RVColumnRowsSource*>((new RVColumnRowsSource)->init()));
    // Set before the source is attached, so a row count asked for while attaching already reads
    // the mirror.
    source->table = table.get();
    table->setDataSource(source.get());
    return table;
}

constexpr auto kColumnPresselClickID = static_cast<UDefaults::RegistryID>(110);
constexpr auto kColumnPresselOptivID = static_cast<UDefaults::RegistryID>(116);
constexpr auto kColumnPresselRenameID = static_cast<UDefaults::RegistryID>(117);

} // namespace

QO_DEFINE_CLASS(RVColumnRowsSource, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_END_CLASS

TEST(ColumnBrowserTableView, RowMirrorFollowsEveryChangeAndRefusesChangesThatDoNotFit) {
    // Declared before the nodes, so it is destroyed after them.
    nodetest::CustomNodeReleases releases;
    const TRENode a = nodetest::VirtualNode("a"), b = nodetest::VirtualNode("b"), c = nodetest::VirtualNode("c"),
                  d = nodetest::VirtualNode("d"), e = nodetest::VirtualNode("e");
    TQORef<RVColumnRowsSource> source;
    TQORef<RV_TBrowserTableView> table = MakeTable(source);

    // One change and the names expected after it. Steps build on each other: each starts from the
    // rows the step before it left, so adding or reordering one alters the expectations that
    // follow.
    struct Step {
        const char* what;
        std::function<void(RV_TBrowserTableView*)> change;
        const char* rows;
    };
    // Insert indexes are positions in the finished list: from "abc", d at 0 and e at 3 give
    // "dabec". A move's target counts after the node is taken out: d leaves "dabec" as "abec" and
    // lands at 2, giving "abdec", so with five rows 4 is the last valid target and 5 is refused.
    // Removal indexes are rows before the removal: 1 and 3 of "cabde" are a and d. The last step
    // names e, c, b for rows holding c, b, e, so the order of removed nodes need not match the
    // order of the rows.
    const std::vector<Step> steps = {
        {"insert three at the end",
         [&](RV_TBrowserTableView* t) { t->insertSortedNodes_atIndexes_withAnimation({a, b, c}, Indexes({0, 1, 2}), 0); },
         "abc"},
        {"insert two apart",
         [&](RV_TBrowserTableView* t) { t->insertSortedNodes_atIndexes_withAnimation({d, e}, Indexes({0, 3}), 0); },
         "dabec"},
        {"a node already shown changes no row",
         [&](RV_TBrowserTableView* t) { t->insertSortedNodes_atIndexes_withAnimation({a}, Indexes({0}), 0); },
         "dabec"},
        {"more indexes than nodes change no row",
         [&](RV_TBrowserTableView* t) { t->insertSortedNodes_atIndexes_withAnimation({}, Indexes({0}), 0); },
         "dabec"},
        {"move down past two rows",
         [&](RV_TBrowserTableView* t) { t->moveNode_atIndex_toIndex(d, 0, 2); }, "abdec"},
        {"a move from a row the node is not on changes nothing",
         [&](RV_TBrowserTableView* t) { t->moveNode_atIndex_toIndex(d, 0, 4); }, "abdec"},
        {"a move past the end changes nothing",
         [&](RV_TBrowserTableView* t) { t->moveNode_atIndex_toIndex(d, 2, 5); }, "abdec"},
        {"move up to the top", [&](RV_TBrowserTableView* t) { t->moveNode_atIndex_toIndex(c, 4, 0); }, "cabde"},
        {"remove two apart",
         [&](RV_TBrowserTableView* t) { t->removeNodes_atIndexes_withAnimation({a, d}, Indexes({1, 3}), 0); },
         "cbe"},
        {"a removal naming a node not on those rows changes no row",
         [&](RV_TBrowserTableView* t) { t->removeNodes_atIndexes_withAnimation({a}, Indexes({0}), 0); }, "cbe"},
        {"a removal past the end changes no row",
         [&](RV_TBrowserTableView* t) { t->removeNodes_atIndexes_withAnimation({e}, Indexes({7}), 0); }, "cbe"},
        {"remove the rest",
         [&](RV_TBrowserTableView* t) { t->removeNodes_atIndexes_withAnimation({e, c, b}, Indexes({0, 1, 2}), 0); },
         ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(table.get());
        EXPECT_EQ(Names(table.get()), step.rows);
        // Stops the test on a mismatch, because the later steps would only repeat the failure.
        ASSERT_EQ(static_cast<size_t>(table->numberOfRows()), table->nodeToRowSet().Size());
        // Looks up each row's node and then that node's row, which catches a stored row number
        // that was not shifted when rows above it changed.
        for (QOInteger row = 0; row < table->numberOfRows(); ++row)
            EXPECT_EQ(table->rowForNode(table->nodeAtRow(row)), row);
    }
    // The last step emptied the table, so even row 0 is out of range here, and a, shown earlier,
    // must no longer be found.
    EXPECT_EQ(table->rowForNode(a), kQONotFound);
    EXPECT_FALSE(table->nodeAtRow(-1));
    EXPECT_FALSE(table->nodeAtRow(0));
    EXPECT_EQ(table->itemAtRow(0), nullptr);
}

TEST(ColumnBrowserTableView, PressureClickRecognizersFollowTheirPreferences) {
    // The click preference governs the other two: with it off, neither recognizer exists although
    // both of their own preferences are on. With it on, each recognizer follows its own preference
    // and not the other's.
    struct Case {
        bool click, optiv, rename;
        bool hasOptiv, hasRename;
    };
    for (const Case& c : std::vector<Case>{{true, true, true, true, true},
                                           {true, false, true, false, true},
                                           {true, true, false, true, false},
                                           {false, true, true, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.click << c.optiv << c.rename);
        // The reader is shared by the whole class, so it goes in before the table is made. It
        // holds a copy of the case and answers true for any other preference.
        RV_TBrowserTableView::_setPresselPreferenceReaderForTesting([c](int32_t id) {
            return id == kColumnPresselClickID    ? c.click
                   : id == kColumnPresselOptivID  ? c.optiv
                   : id == kColumnPresselRenameID ? c.rename
                                                  : true;
        });
        TQORef<RVColumnRowsSource> source;
        TQORef<RV_TBrowserTableView> table = MakeTable(source);
        // Cleared before the recognizers are looked at, so the expectations hold only if the
        // preferences were read while the table was being made. It also keeps this case's answers
        // from reaching tables made later.
        RV_TBrowserTableView::_setPresselPreferenceReaderForTesting({});
        EXPECT_EQ(table->optivImmediateActionGestureRecognizer() != nullptr, c.hasOptiv);
        EXPECT_EQ(table->renameImmediateActionGestureRecognizer() != nullptr, c.hasRename);
        // Expected in all four cases, even when there is no recognizer for it to serve.
        ASSERT_NE(table->immediateActionGestureRecognizerDelegate(), nullptr);
        // Null in the two cases without a rename recognizer, so the style is checked only where
        // one exists.
        if (QOImmediateActionGestureRecognizer* rename = table->renameImmediateActionGestureRecognizer()) {
            EXPECT_EQ(rename->recognizerStyle(), 1);
        }
    }
}

TEST(ColumnBrowserTableView, OnlyCommandAloneClicksThroughWithoutDelayingWindowOrdering) {
    TQORef<RVColumnRowsSource> source;
    TQORef<RV_TBrowserTableView> table = MakeTable(source);
    TQORef<RV_TColumnView> view =
        AdoptQORef(static_cast<RV_TColumnView*>((new RV_TColumnView)->initWithFrame({{0, 0}, {600, 400}})));
    // The flags must equal Command once the low device bits are left out; having the Command bit
    // set is not enough. 0x100008 reduces to 0x100000 and is not delayed, while 0x110000 still
    // carries Caps Lock and is.
    struct Case {
        const char* what;
        QOEventModifierFlags flags;
        bool delayed;
    };
    for (const Case& c : std::vector<Case>{{"no modifier", 0, true},
                                           {"Command", 0x100000, false},
                                           {"Command with Caps Lock", 0x110000, true},
                                           {"Shift", 0x20000, true},
                                           {"Command and Shift", 0x120000, true},
                                           {"Command with a device bit", 0x100008, false}}) {
        SCOPED_TRACE(c.what);
        QOEvent* click = QOEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeLeftMouseDown, {10, 10}, c.flags, 1, 0, nullptr, 0, 1, 1);
        // The table and the column view are asked about the same event, since a click may reach
        // either and both must keep the same rule.
        EXPECT_EQ(table->shouldDelayWindowOrderingForEvent(click), c.delayed);
        EXPECT_EQ(view->shouldDelayWindowOrderingForEvent(click), c.delayed);
    }
}
