// The list's selection by scripted keys, type-select, and the selection and navigation
// questions of its controller, on real folders shown as the window container shows them.
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListNameField.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/TTypeSelect.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <filesystem>
#include <initializer_list>
#include <cstdio>
#include <string>
#include <vector>

// Records the key-downs that reach it and passes them on.
class RVKeyRecordingResponder : public QOResponder {
    QO_CLASS(RVKeyRecordingResponder, QOResponder)
public:
    std::vector<uint16_t> keys;
    void keyDown(QOEvent* event) override {
        QOString* characters = event->charactersIgnoringModifiers();
        keys.push_back(characters && characters->length() ? characters->characterAtIndex(0) : 0);
    }

protected:
    ~RVKeyRecordingResponder() override = default;
};

QO_DEFINE_CLASS(RVKeyRecordingResponder, QOResponder)
QO_END_CLASS

namespace {

using nodetest::NodeAt;
namespace fs = std::filesystem;

constexpr char16_t kUp = 0xF700, kDown = 0xF701, kLeft = 0xF702, kRight = 0xF703;
constexpr char16_t kHome = 0xF729, kEnd = 0xF72B, kPageUp = 0xF72C, kPageDown = 0xF72D;
constexpr QOEventModifierFlags kShift = 0x20000;

QOEvent* Key(char16_t c, QOEventModifierFlags flags = 0, double timestamp = 1) {
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, timestamp, 0, nullptr, s, s, false, 0);
}

std::vector<QOInteger> SelectedRows(QOOutlineView* outline) {
    std::vector<QOInteger> rows;
    for (QOUInteger row : *outline->selectedRowIndexes())
        rows.push_back(static_cast<QOInteger>(row));
    return rows;
}

std::string NameOf(const TRENode& node) {
    return node ? std::string(node.Name().c_str()) : std::string("(none)");
}

// Names sorted by name: Box (a folder holding "inside"), Receipts, Recent, Report, Reptile,
// Zebra.
class ListKeys : public ::testing::Test {
protected:
    void SetUp() override {
        fDir.file("Box/inside", "");
        for (const char* name : {"Receipts", "Recent", "Report", "Reptile", "Zebra"})
            fDir.file(name, "");
        fFolder = NodeAt(fDir.path());
    }
    TRENode Item(const char* name) { return NodeAt(fDir / name); }
    // Sends one key-down to the list as its window would.
    static void Press(rovantest::ListViewHost& host, char16_t key, QOEventModifierFlags flags = 0,
                      double timestamp = 1) {
        host.window()->makeFirstResponder(host.outline());
        host.outline()->keyDown(Key(key, flags, timestamp));
        rovantest::DrainMainRunLoop();
    }
    // Types the text at the time, one key per character.
    static void Type(rovantest::ListViewHost& host, const std::u16string& text, double timestamp) {
        for (char16_t c : text) {
            Press(host, c, 0, timestamp);
            timestamp += 0.01;
        }
    }
    static TTypeSelectController* TypeSelect(rovantest::ListViewHost& host) {
        return RV_TBaseBrowserViewController::typeSelectControllerWithDelegate(host.controller());
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    TRENode fFolder;
};

TEST_F(ListKeys, ArrowsSelectTheRowsTheListAllowsAndNeverTheHeaderRow) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    QOOutlineView* outline = host.outline();
    ASSERT_EQ(outline->numberOfRows(), 7);
    const struct {
        char16_t key;
        QOEventModifierFlags flags;
        std::vector<QOInteger> rows;
    } steps[] = {
        {kDown, 0, {1}},         // from no selection: the first item, not the header row
        {kDown, 0, {2}},         //
        {kDown, kShift, {2, 3}}, // extending
        {kUp, 0, {1}},           // one row above the extended selection
        {kUp, 0, {1}},           // Up on row 1 keeps row 1
        {kUp, kShift, {1}},      // nor does Shift reach the header row
    };
    int step = 0;
    for (const auto& s : steps) {
        Press(host, s.key, s.flags);
        EXPECT_EQ(SelectedRows(outline), s.rows) << "step " << step;
        ++step;
    }
    // Up from no selection lands on the last row.
    host.controller()->deselectAllNodes();
    Press(host, kUp);
    EXPECT_EQ(SelectedRows(outline), std::vector<QOInteger>{6});
}

TEST_F(ListKeys, ArrowsPassOverDimmedRowsAndGroupRows) {
    {
        rovantest::ListViewHost host(fFolder);
        const TRENode recent = Item("Recent");
        host.container()->answers.nodeIsDimmed = [&](const TRENode& node) { return node == recent; };
        ASSERT_TRUE(host.OpenAndWait());
        RV_TListViewController* controller = host.controller();
        controller->setSelectedNodes_byExtendingSelection({Item("Receipts")}, false);
        Press(host, kDown);
        EXPECT_EQ(NameOf(controller->nodeAtIndex(host.outline()->selectedRow())), "Report");
        Press(host, kUp);
        EXPECT_EQ(NameOf(controller->nodeAtIndex(host.outline()->selectedRow())), "Receipts");
        // A dimmed row is refused (and the selection goes: nothing was allowed), and left out of
        // a larger proposal.
        EXPECT_FALSE(controller->setSelectedNodeIfAllowed(recent));
        EXPECT_EQ(controller->selectedNodesCount(), 0u) << "nothing allowed selects nothing";
        EXPECT_TRUE(controller->setSelectedNodeIfAllowed(Item("Zebra")));
        EXPECT_TRUE(controller->nodeIsSelected(Item("Zebra")));
        EXPECT_FALSE(controller->setSelectedNodeIfAllowed(controller->fakeHeaderRowNode()));
        controller->selectAllNodes();
        EXPECT_EQ(controller->selectedNodesCount(), 5u) << "every row but the header row and the dimmed one";
        EXPECT_FALSE(controller->nodeIsSelected(recent));
        // The standard select-all action changes nothing.
        controller->deselectAllNodes();
        controller->selectAll(nullptr);
        EXPECT_EQ(controller->selectedNodesCount(), 0u);
    }
    // Grouped by kind: the folder's group, then the documents' group.
    rovantest::ListViewHost::Options options;
    options.groupBy = 'kind';
    rovantest::ListViewHost host(fFolder, options);
    ASSERT_TRUE(host.OpenAndWait());
    QOOutlineView* outline = host.outline();
    RV_TListViewController* controller = host.controller();
    ASSERT_TRUE(controller->isGrouping());
    auto isGroupRow = [&](QOInteger row) { return outline->levelForRow(row) == 0; };
    ASSERT_TRUE(isGroupRow(0));
    Press(host, kDown);
    ASSERT_EQ(SelectedRows(outline), std::vector<QOInteger>{1}) << "the first item, below its group row";
    // Walking down never stops on a group row and reaches every item.
    int items = 1;
    for (QOInteger previous = 1;; ++items) {
        Press(host, kDown);
        const QOInteger row = outline->selectedRow();
        ASSERT_FALSE(isGroupRow(row));
        if (row == previous) break;
        previous = row;
    }
    EXPECT_EQ(uint64_t(items), controller->itemCount());
    controller->selectAllNodes();
    EXPECT_EQ(controller->selectedNodesCount(), controller->itemCount());
    for (QOUInteger row : *outline->selectedRowIndexes())
        EXPECT_FALSE(isGroupRow(QOInteger(row)));
    // After the last item of the first group comes the first item of the next one.
    QOInteger secondGroup = -1;
    for (QOInteger row = 1; row < outline->numberOfRows() && secondGroup < 0; ++row)
        if (isGroupRow(row)) secondGroup = row;
    ASSERT_GT(secondGroup, 1);
    EXPECT_EQ(controller->nextNodeInViewAfter({controller->nodeAtIndex(secondGroup - 1)}),
              controller->nodeAtIndex(secondGroup + 1));
    EXPECT_EQ(controller->nextNodeInViewAfter({controller->nodeAtIndex(outline->numberOfRows() - 1)}),
              TRENode());
    EXPECT_EQ(controller->nextNodeInViewAfter({}), TRENode());
}

TEST_F(ListKeys, PagingKeysScrollWithoutSelectingAndNoNavigationKeyFeedsTypeSelect) {
    for (int i = 0; i < 80; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "filler%02d", i);
        fDir.file(name, "");
    }
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();
    Press(host, kDown);
    ASSERT_EQ(SelectedRows(outline), std::vector<QOInteger>{1});
    Type(host, u"r", 1);
    ASSERT_EQ(TypeSelect(host)->Buffer(), TString("r"));
    const TRENode selected = controller->nodeAtIndex(outline->selectedRow());
    auto scrollY = [&] { return outline->visibleRect().origin.y; };

    Press(host, kPageDown, 0, 1.01);
    EXPECT_GT(scrollY(), 0);
    Press(host, kEnd, 0, 1.02);
    const double bottom = scrollY();
    EXPECT_GT(bottom, 0);
    EXPECT_GE(outline->visibleRect().origin.y + outline->visibleRect().size.height + 1,
              outline->frame().size.height);
    Press(host, kPageUp, 0, 1.03);
    EXPECT_LT(scrollY(), bottom);
    Press(host, kHome, 0, 1.04);
    EXPECT_EQ(scrollY(), 0);
    EXPECT_EQ(controller->nodeAtIndex(outline->selectedRow()), selected) << "scrolling selects nothing";
    EXPECT_EQ(controller->selectedNodesCount(), 1u);
    for (char16_t key : {kLeft, kRight, kDown, kUp})
        Press(host, key, 0, 1.05);
    EXPECT_EQ(TypeSelect(host)->Buffer(), TString("r")) << "no navigation key joins the typed text";
}

TEST_F(ListKeys, TypeSelectFindsTheFirstNameFromTheTypedTextWhateverTheCase) {
    const double savedDelay = QOEvent::keyRepeatDelay();
    QOEventSetKeyRepeatDelay(0.25); // the typed text expires after 0.5 s
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    const struct {
        const char16_t* typed;
        const char* selects;
    } cases[] = {
        {u"rep", "Report"},   {u"REP", "Report"},   {u"rept", "Reptile"},
        {u"rec", "Receipts"}, {u"recen", "Recent"}, {u"z", "Zebra"},
        {u"b", "Box"},        {u"zz", "(none)"}, // past every name: nothing is selected
    };
    double time = 100;
    for (const auto& c : cases) {
        time += 10; // a fresh search
        Type(host, c.typed, time);
        EXPECT_EQ(NameOf(controller->nodeAtIndex(host.outline()->selectedRow())), c.selects)
            << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)).size();
        EXPECT_EQ(controller->selectedNodesCount(), std::string(c.selects) == "(none)" ? 0u : 1u);
    }
    // "rep" then "t" within the pause: "rept"; "b" after it: a new search for "b".
    time += 10;
    Type(host, u"rep", time);
    Press(host, u't', 0, time + 0.1);
    EXPECT_EQ(NameOf(controller->nodeAtIndex(host.outline()->selectedRow())), "Reptile");
    Press(host, u'b', 0, time + 0.2);
    EXPECT_EQ(NameOf(controller->nodeAtIndex(host.outline()->selectedRow())), "Reptile")
        << "\"reptb\": nothing";
    Press(host, u'b', 0, time + 0.2 + 0.6);
    EXPECT_EQ(NameOf(controller->nodeAtIndex(host.outline()->selectedRow())), "Box") << "after the pause";

    // The candidates: every row but the header row, in row order; the name column's text.
    const TRENodeVector candidates = controller->typeSelectCandidateNodes();
    ASSERT_EQ(candidates.size(), 6u);
    EXPECT_EQ(NameOf(candidates.front()), "Box");
    EXPECT_EQ(NameOf(candidates.back()), "Zebra");
    QOOutlineView* outline = host.outline();
    QOTableColumn* nameColumn = outline->outlineTableColumn();
    QOString* text = controller->outlineView_typeSelectStringForTableColumn_item(
        outline, nameColumn, ListViewItemForNode(candidates[1]));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf8(), "Receipts");
    for (const auto& held : outline->_tableColumns()) {
        QOTableColumn* column = held.get();
        if (column == nameColumn) continue;
        EXPECT_EQ(controller->outlineView_typeSelectStringForTableColumn_item(
                      outline, column, ListViewItemForNode(candidates[1])),
                  nullptr);
    }
    QOEventSetKeyRepeatDelay(savedDelay);
}

TEST_F(ListKeys, TypeSelectFollowsRenamesAddedAndRemovedRowsAndDisclosure) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();
    double time = 100;
    auto selects = [&](const std::u16string& typed) {
        time += 10; // a fresh search
        Type(host, typed, time);
        return NameOf(controller->nodeAtIndex(outline->selectedRow()));
    };
    auto shows = [&](const char* name) {
        for (const TRENode& node : host.RowNodes())
            if (NameOf(node) == name) return true;
        return false;
    };
    EXPECT_EQ(selects(u"rep"), "Report");
    TTypeSelectKeyCache* keys = controller->typeSelectKeyCache();
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->IsValid()) << "the keys are kept after a keystroke";
    EXPECT_EQ(selects(u"z"), "Zebra");

    // Renamed in its place (still the last row): the kept keys would find nothing for "zu".
    fs::rename(fDir / "Zebra", fDir / "Zulu");
    // (Until the list has shown the new name: the node has it before the change reaches the list.)
    ASSERT_TRUE(host.SpinUntil([&] {
        RV_TListNameCellView* cell = host.outline()->nameCellViewAtRow(outline->numberOfRows() - 1);
        QOString* title = cell ? cell->nameTextField()->stringValue() : nullptr;
        return title && title->utf8() == "Zulu";
    }));
    EXPECT_EQ(selects(u"zu"), "Zulu");
    // Added and removed rows.
    fDir.file("Repair", "");
    ASSERT_TRUE(host.SpinUntil([&] { return shows("Repair"); }));
    EXPECT_EQ(selects(u"rep"), "Repair");
    fs::remove(fDir / "Repair");
    ASSERT_TRUE(host.SpinUntil([&] { return !shows("Repair"); }));
    EXPECT_EQ(selects(u"rep"), "Report");
    // Rows shown and hidden by disclosure: once the folder is closed its child is no candidate.
    const TRENode box = Item("Box");
    outline->expandItem(ListViewItemForNode(box));
    ASSERT_TRUE(host.SpinUntil([&] { return shows("inside"); }));
    EXPECT_EQ(selects(u"ins"), "inside");
    outline->collapseItem(ListViewItemForNode(box));
    ASSERT_FALSE(shows("inside"));
    EXPECT_EQ(selects(u"ins"), "Receipts");
    EXPECT_FALSE(outline->isItemExpanded(ListViewItemForNode(box)));
}

// The items the list lends type-select hold, in order, the nodes it gathers as the candidates
// (rows 1 to the last, an expanded folder's child among them); grouped, it lends none.
TEST_F(ListKeys, TheLentItemsHoldTheCandidatesAndNoneAreLentWhenGrouped) {
    auto lentNodes = [](RV_TListViewController* controller) {
        std::vector<QOObject*> items;
        TRENodeVector nodes;
        if (!controller->typeSelectLendCandidateItems(items)) return std::optional<TRENodeVector>();
        for (QOObject* item : items) {
            RVNode* object = qo_cast<RVNode>(item);
            nodes.push_back(object ? TRENode(object) : TRENode());
        }
        return std::optional<TRENodeVector>(nodes);
    };
    {
        rovantest::ListViewHost host(fFolder);
        ASSERT_TRUE(host.OpenAndWait());
        host.outline()->expandItem(ListViewItemForNode(Item("Box")));
        ASSERT_TRUE(host.SpinUntil([&] { return host.outline()->numberOfRows() == 8; }));
        const std::optional<TRENodeVector> lent = lentNodes(host.controller());
        ASSERT_TRUE(lent.has_value());
        EXPECT_TRUE(*lent == host.controller()->typeSelectCandidateNodes());
        EXPECT_EQ(lent->size(), 7u);
    }
    rovantest::ListViewHost::Options options;
    options.groupBy = 'kind';
    rovantest::ListViewHost host(fFolder, options);
    ASSERT_TRUE(host.OpenAndWait());
    ASSERT_TRUE(host.controller()->isGrouping());
    EXPECT_FALSE(lentNodes(host.controller()).has_value());
}

TEST_F(ListKeys, TheKeptKeysAreMadeAheadOnceTheRowsSettleAndABuildOvertakenByAChangeKeepsNothing) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();
    TTypeSelectKeyCache* keys = controller->typeSelectKeyCache();
    ASSERT_TRUE(keys);
    double time = 100;
    auto selects = [&](const std::u16string& typed) {
        time += 10; // a fresh search
        Type(host, typed, time);
        return NameOf(controller->nodeAtIndex(outline->selectedRow()));
    };
    auto holds = [&](const char* name) {
        for (const TRENode& node : keys->Candidates())
            if (NameOf(node) == name) return true;
        return false;
    };
    // Made without a keystroke once the listing has settled, with the keystroke's answers.
    ASSERT_TRUE(host.SpinUntil([&] { return keys->IsValid() && !keys->IsBuildingAhead(); }));
    EXPECT_EQ(keys->Candidates().size(), 6u);
    EXPECT_EQ(selects(u"rep"), "Report");
    EXPECT_EQ(selects(u"z"), "Zebra");

    const TRENode box = Item("Box");
    outline->expandItem(ListViewItemForNode(box));
    ASSERT_TRUE(
        host.SpinUntil([&] { return keys->IsValid() && holds("inside") && !keys->IsBuildingAhead(); }));

    // The rows change while a build is under way: what it made is not kept (it would still hold
    // the hidden child).
    keys->Invalidate();
    controller->buildTypeSelectKeysAhead();
    ASSERT_TRUE(keys->IsBuildingAhead());
    outline->collapseItem(ListViewItemForNode(box));
    ASSERT_TRUE(host.SpinUntil([&] { return !keys->IsBuildingAhead(); }));
    EXPECT_FALSE(keys->IsValid() && holds("inside"));
    // Then made ahead again, for the rows as they are now.
    ASSERT_TRUE(host.SpinUntil([&] { return keys->IsValid(); }));
    EXPECT_EQ(keys->Candidates().size(), 6u);
    EXPECT_EQ(selects(u"ins"), "Receipts");

    // A keystroke while a build is under way answers at once, from the rows as they are; the
    // build that arrives later changes nothing.
    outline->expandItem(ListViewItemForNode(box));
    ASSERT_TRUE(host.SpinUntil([&] { return controller->typeSelectCandidateNodes().size() == 7u; }));
    keys->Invalidate();
    controller->buildTypeSelectKeysAhead();
    ASSERT_TRUE(keys->IsBuildingAhead());
    EXPECT_EQ(selects(u"ins"), "inside");
    ASSERT_TRUE(host.SpinUntil([&] { return !keys->IsBuildingAhead(); }));
    EXPECT_TRUE(keys->IsValid());
    EXPECT_EQ(keys->Candidates().size(), 7u);
    EXPECT_EQ(selects(u"ins"), "inside");
    EXPECT_EQ(selects(u"rec"), "Receipts");
}

TEST_F(ListKeys, PropertyChangesThatCanChangeADisplayNameMakeTheKeptKeysStale) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    const TRENode report = Item("Report");
    const struct {
        uint32_t code;
        bool stale;
    } cases[] = {{'dnam', true},  {'pnam', true},  {'hext', true}, {'ispk', true},
                 {'logs', false}, {'modd', false}, {'labl', false}};
    double time = 100;
    for (const auto& c : cases) {
        const std::string code{char(c.code >> 24), char(c.code >> 16), char(c.code >> 8), char(c.code)};
        SCOPED_TRACE(code);
        time += 10;
        Type(host, u"rep", time);
        TTypeSelectKeyCache* keys = controller->typeSelectKeyCache();
        ASSERT_TRUE(keys && keys->IsValid());
        controller->dataSourceItemsDidChange({{report, {c.code}}});
        EXPECT_EQ(controller->typeSelectKeyCache()->IsValid(), !c.stale);
    }

    // Grouped, the candidates are gathered at every keystroke.
    rovantest::ListViewHost::Options options;
    options.groupBy = 'kind';
    rovantest::ListViewHost grouped(fFolder, options);
    ASSERT_TRUE(grouped.OpenAndWait());
    EXPECT_EQ(grouped.controller()->typeSelectKeyCache(), nullptr);
}

TEST_F(ListKeys, NamesThatAreNotUTF8AreReachedByArrowsAndByTypingWhatTheyShow) {
    const std::string raw = std::string("Rez") + '\xff' + "x";
    fDir.file(raw, "");
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    TRENode odd;
    for (const TRENode& node : host.RowNodes())
        if (node && NameOf(node).rfind("Rez", 0) == 0) odd = node;
    ASSERT_TRUE(odd) << "the item with the odd name is listed";
    const int64_t row = controller->indexForNode(odd);
    ASSERT_NE(row, kBrowserViewNodeNotFound);
    const TString name = odd.Name();
    std::u16string shown;
    for (long i = 0; i < name.Length(); ++i)
        shown.push_back(char16_t(name.GetUniChar(i)));
    ASSERT_FALSE(shown.empty());
    Type(host, shown, 50);
    EXPECT_EQ(controller->nodeAtIndex(host.outline()->selectedRow()), odd);
    Press(host, kUp, 0, 60);
    Press(host, kDown, 0, 60);
    EXPECT_EQ(host.outline()->selectedRow(), row);
}

TEST_F(ListKeys, LeftAndRightDiscloseWherePossibleAndTabLeavesTheList) {
    const TRENode box = Item("Box");
    {
        rovantest::ListViewHost host(fFolder);
        ASSERT_TRUE(host.OpenAndWait());
        RV_TListViewController* controller = host.controller();
        QOOutlineView* outline = host.outline();
        controller->setSelectedNodes_byExtendingSelection({box}, false);
        Press(host, kRight);
        EXPECT_TRUE(outline->isItemExpanded(ListViewItemForNode(box)));
        ASSERT_TRUE(host.SpinUntil(
            [&] { return controller->indexForNode(Item("Box/inside")) != kBrowserViewNodeNotFound; }));
        Press(host, kLeft);
        EXPECT_FALSE(outline->isItemExpanded(ListViewItemForNode(box)));
        EXPECT_TRUE(controller->nodeIsSelected(box));

        // Tab, back tab and Escape go to the responder after the list's superview.
        QOView* superview = outline->superview();
        TQORef<RVKeyRecordingResponder> recorder = TQORef<RVKeyRecordingResponder>(
            static_cast<RVKeyRecordingResponder*>((new RVKeyRecordingResponder)->init()));
        recorder->release();
        QOResponder* next = superview->nextResponder();
        recorder->setNextResponder(next);
        superview->setNextResponder(recorder.get());
        for (char16_t key : {u'\t', char16_t(25), char16_t(27)})
            Press(host, key);
        superview->setNextResponder(next);
        EXPECT_EQ(recorder->keys, (std::vector<uint16_t>{9, 25, 27}));
        EXPECT_TRUE(controller->nodeIsSelected(box)) << "the list keeps its selection";
    }
    // Grouped, nothing can be disclosed: the keys do nothing, not even move the selection.
    rovantest::ListViewHost::Options options;
    options.groupBy = 'kind';
    rovantest::ListViewHost host(fFolder, options);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    controller->setSelectedNodes_byExtendingSelection({box}, false);
    const std::vector<QOInteger> before = SelectedRows(host.outline());
    for (char16_t key : {kRight, kLeft}) {
        Press(host, key);
        EXPECT_FALSE(host.outline()->isItemExpanded(ListViewItemForNode(box)));
        EXPECT_EQ(SelectedRows(host.outline()), before);
    }
}

TEST_F(ListKeys, SelectionQuestions) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();

    // A selection the controller already applied is not changed again by the same event.
    controller->setSelectionHasBeenHandled(true);
    EXPECT_FALSE(controller->selectionShouldChangeInOutlineView(outline));
    EXPECT_TRUE(controller->selectionShouldChangeInOutlineView(outline)) << "the flag is cleared";

    // The visible rows, the header row's item included.
    TRENodeVector visible;
    controller->getVisibleNodes(visible);
    ASSERT_EQ(visible.size(), 7u);
    EXPECT_EQ(visible.front(), controller->fakeHeaderRowNode());
    EXPECT_EQ(NameOf(visible.back()), "Zebra");

    const struct {
        uint16_t key;
        bool delays;
    } keys[] = {{0xF700, true}, {0xF701, true}, {0xF702, false}, {0xF703, false}, {u'a', false}, {13, false}};
    for (const auto& k : keys)
        EXPECT_EQ(controller->shouldDelayNextPreviewPaneRetargetForCurrentKey(k.key), k.delays) << k.key;

    // Spring-loading: folders, never the header row's item, the target or a file.
    EXPECT_TRUE(controller->nodeIsSpringable(Item("Box")));
    EXPECT_TRUE(controller->outlineView_shouldAutoExpandItem(outline, ListViewItemForNode(Item("Box"))));
    EXPECT_FALSE(controller->nodeIsSpringable(Item("Zebra")));
    EXPECT_FALSE(controller->nodeIsSpringable(controller->fakeHeaderRowNode()));
    EXPECT_FALSE(controller->nodeIsSpringable(fFolder));
    // Spring-loaded expansion goes at most three levels below where it began.
    RV_TListView* listView = host.controller()->listView();
    for (QOInteger began : {1, 2}) {
        for (QOInteger deeper = 0; deeper <= 4; ++deeper)
            EXPECT_EQ(listView->_shouldContinueExpandAtLevel_beganAtLevel(began + deeper, began), deeper < 3)
                << began << " + " << deeper;
    }

    // The left margin: the list scrolled sideways comes back to x = 0.
    QOClipView* clip = outline->enclosingScrollView()->contentView();
    outline->setFrameSize(QOSize{2000, outline->frame().size.height});
    clip->scrollToPoint(QOPoint{300, 0});
    ASSERT_GT(outline->visibleRect().origin.x, 0);
    controller->scrollToLeftMargin();
    EXPECT_EQ(outline->visibleRect().origin.x, 0);
}

QOEvent* MouseOnRow(QOOutlineView* outline, QOEventType type, QOInteger row, long clicks, double dx = 0) {
    const QORect rect = outline->rectOfRow(row);
    const QOPoint inOutline{rect.origin.x + 60 + dx, rect.origin.y + rect.size.height / 2};
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, outline->convertPoint_toView(inOutline, nullptr), 0, QOClockNow(),
            outline->window()->windowNumber(), nullptr, 0, clicks, 1.0f);
}

// Sends the events through the application's dispatch and lets the run loop turn until all are
// sent (a press's tracking loop takes those after it).
void Dispatch(std::initializer_list<QOEvent*> events) {
    for (QOEvent* event : events)
        QOApp->postEvent_atStart(event, false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
    rovantest::DrainMainRunLoop();
}

// One click of the given count on the row, dragged by `dx` while pressed.
void ClickRow(QOOutlineView* outline, QOInteger row, long clicks, double dx = 0) {
    if (dx == 0) {
        Dispatch({MouseOnRow(outline, QOEventTypeLeftMouseDown, row, clicks),
                  MouseOnRow(outline, QOEventTypeLeftMouseUp, row, clicks)});
    } else {
        Dispatch({MouseOnRow(outline, QOEventTypeLeftMouseDown, row, clicks),
                  MouseOnRow(outline, QOEventTypeLeftMouseDragged, row, clicks, dx),
                  MouseOnRow(outline, QOEventTypeLeftMouseUp, row, clicks, dx)});
    }
}

// The double-click interval for a scope.
class ScopedDoubleClickInterval {
public:
    explicit ScopedDoubleClickInterval(double seconds) : fWas(QOEventDoubleClickInterval()) {
        QOEventSetDoubleClickInterval(seconds);
    }
    ~ScopedDoubleClickInterval() { QOEventSetDoubleClickInterval(fWas); }

private:
    double fWas;
};

TEST_F(ListKeys, ADoubleClickOpensTheClickedItemUnlessTheMouseWasDraggedFromIt) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();
    const QOInteger row = controller->indexForNode(Item("Zebra"));
    int& opened = host.container()->notices.openSelection;
    // Long enough that no click here comes after the interval on a loaded machine.
    const ScopedDoubleClickInterval interval(60);
    const int before = opened;
    // The run loop turns between the clicks (each turn frees what it made): the node pressed
    // first is still the node to double-click.
    ClickRow(outline, row, 1);
    EXPECT_EQ(controller->nodeToDoubleClick(), Item("Zebra")) << "held between the clicks";
    ClickRow(outline, row, 2);
    EXPECT_EQ(opened, before + 1);
    EXPECT_EQ(controller->nodeToDoubleClick(), TRENode()) << "cleared after the double click";

    // Dragged from the row between the clicks (the outline forgets the node on a drag):
    // nothing opens.
    ClickRow(outline, row, 1);
    outline->mouseDragged(MouseOnRow(outline, QOEventTypeLeftMouseDragged, row, 1, 10));
    ClickRow(outline, row, 2);
    EXPECT_EQ(opened, before + 1);

    // The same with the drag inside the press, as the outline's own tracking takes it: a drag
    // past the threshold is no double click; a tremble below it still is.
    const struct {
        double dx;
        bool opens;
    } presses[] = {{10, false}, {1, true}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.dx);
        const int was = opened;
        ClickRow(outline, row, 1, press.dx);
        ClickRow(outline, row, 2);
        EXPECT_EQ(opened, was + (press.opens ? 1 : 0));
    }

    // A dimmed item is not opened by a double click either.
    const int beforeDimmed = opened;
    host.container()->answers.nodeIsDimmed = [&](const TRENode& node) { return node == Item("Zebra"); };
    host.container()->answers.canClickDimmedNodes = false;
    controller->setSelectedNodes_byExtendingSelection({Item("Zebra")}, false);
    ClickRow(outline, row, 1);
    ClickRow(outline, row, 2);
    EXPECT_EQ(opened, beforeDimmed);
}

// The node pressed is held for the double-click interval only, then let go.
TEST_F(ListKeys, TheNodeToDoubleClickIsLetGoWhenTheIntervalEnds) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();
    const QOInteger row = controller->indexForNode(Item("Zebra"));
    const ScopedDoubleClickInterval interval(0.05);
    ClickRow(outline, row, 1);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !controller->nodeToDoubleClick(); }, 30.0))
        << "still held after the interval";
}

TEST_F(ListKeys, AWindowStateFarOutsideTheDocumentLeavesTheListWithinIt) {
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "filler%02d", i);
        fDir.file(name, "");
    }
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();
    const struct {
        const char* what;
        QOObject* value;
    } cases[] = {
        {"a number", QONumber::numberWithInt(3)},
        {"far below", QOSTR("{0, 1e300}")},
        {"far above and aside", QOSTR("{-1e300, -1e300}")},
        {"past the end", QOSTR("{0, 1e7}")},
    };
    int made = 0;
    for (const auto& c : cases) {
        QOMutableDictionary* state = QOMutableDictionary::dictionary();
        state->setObject_forKey(c.value, QOSTR("ListViewScrollOrigin"));
        controller->restoreBrowserViewState(state);
        EXPECT_LE(std::fabs(controller->scrollPosition().y), 1e9) << c.what;
        // A change arriving now works out its rows from the restored origin.
        char name[32];
        std::snprintf(name, sizeof name, "new%d", made++);
        fDir.file(name, "");
        const TRENode added = NodeAt(fDir / name);
        ASSERT_TRUE(host.SpinUntil([&] {
            return controller->indexForNode(added) != kBrowserViewNodeNotFound;
        })) << c.what;
        const QORect visible = outline->visibleRect();
        EXPECT_GE(visible.origin.y, 0) << c.what;
        EXPECT_GE(visible.origin.x, 0) << c.what;
        EXPECT_LE(visible.origin.y + visible.size.height, outline->frame().size.height + 0.5) << c.what;
        EXPECT_EQ(host.MirrorMapInconsistency(), "") << c.what;
    }
}

} // namespace
