// The column browser over a small tree in memory, driven through the window's dispatch: columns
// made after the selection and announced through the subclass hooks, selection paths set to
// themselves rebuilding the columns and asking again for a leaf's column, the arrows between
// columns (and right to left), type-select, widths and the user's resize, drops validated with
// the arguments the delegate changes, a row drag through the dragging session, a delegate that
// only answers selectors, a large column, and the picture.

#include "tests/Platform/Toolkit/TableTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"

#include "Platform/Object/QOIndexPath.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserColumnView.h"
#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOViewController.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using tabletest::Name;
using tabletest::Str;
using toolkittest::Adopt;
using toolkittest::Key;
using toolkittest::MakeObject;

// A node of the test's tree.
class TBrwNode : public QOObject {
    QO_CLASS(TBrwNode, QOObject)
public:
    std::string name;
    std::vector<QOStrong<TBrwNode>> children;
    bool leaf = false;
    QOString* description() const override { return Str(name); }
};

QO_DEFINE_CLASS(TBrwNode, QOObject)
QO_END_CLASS

QOStrong<TBrwNode> BrwFolder(const std::string& name, std::vector<QOStrong<TBrwNode>> children = {}) {
    auto n = MakeObject<TBrwNode>();
    n->name = name;
    n->children = std::move(children);
    return n;
}

QOStrong<TBrwNode> BrwFile(const std::string& name) {
    auto n = MakeObject<TBrwNode>();
    n->name = name;
    n->leaf = true;
    return n;
}

std::string BrwNameOf(QOObject* item) {
    if (!item) return "(none)";
    if (auto* n = QOAsKind<TBrwNode>(item)) return n->name;
    if (auto* list = QOAsKind<QOArray>(item)) {
        std::string names;
        for (QOObject* o : *list)
            names += (names.empty() ? "" : ", ") + BrwNameOf(o);
        return "(" + names + ")";
    }
    return Name(item);
}

// The delegate: the tree, a log of what it is asked, and the answers the tests set.
class TBrwDelegate : public QOObject, public QOBrowserDelegate {
    QO_CLASS(TBrwDelegate, QOObject)
public:
    QOStrong<TBrwNode> root;
    std::vector<std::string> log;
    long childCalls = 0;
    // Leaves get a column of this controller when set.
    QOStrong<QOViewController> preview;
    long previewAsks = 0;
    bool refuseTypeSelect = false;
    // Sizing: the browser's own sizing answers 150 + 10 per column; the user's snaps to 230
    // within 10 points (strictly).
    bool answerSizing = false;
    // Drops: the answer, and the retargeting (-2: keep).
    QODragOperation dropAnswer = QODragOperationCopy;
    QOInteger retargetRow = -2;
    QOInteger retargetColumn = -2;
    bool refuseDropsOnLeaves = false;
    std::string written;
    bool refuseAutoExpand = false;
    bool browser_shouldAutoExpandItem(QOBrowser*, QOObject* item) override {
        log.push_back("autoExpand " + BrwNameOf(item));
        return !refuseAutoExpand;
    }

    TBrwNode* nodeOf(QOObject* item) { return item ? QOAsKind<TBrwNode>(item) : root.get(); }
    QOObject* rootItemForBrowser(QOBrowser*) override { return root.get(); }
    QOInteger browser_numberOfChildrenOfItem(QOBrowser*, QOObject* item) override {
        TBrwNode* n = nodeOf(item);
        return n ? static_cast<QOInteger>(n->children.size()) : 0;
    }
    QOObject* browser_child_ofItem(QOBrowser*, QOInteger index, QOObject* item) override {
        ++childCalls;
        TBrwNode* n = nodeOf(item);
        return n && static_cast<size_t>(index) < n->children.size()
                   ? n->children[static_cast<size_t>(index)].get()
                   : nullptr;
    }
    bool browser_isLeafItem(QOBrowser*, QOObject* item) override {
        TBrwNode* n = nodeOf(item);
        return !n || n->leaf;
    }
    QOObject* browser_objectValueForItem(QOBrowser*, QOObject* item) override { return Str(BrwNameOf(item)); }
    QOViewController* browser_previewViewControllerForLeafItem(QOBrowser*, QOObject* item) override {
        ++previewAsks;
        log.push_back("preview " + BrwNameOf(item));
        return preview.get();
    }
    bool browser_shouldTypeSelectForEvent_withCurrentSearchString(QOBrowser*, QOEvent*,
                                                                  QOString* s) override {
        log.push_back("typeSelect " + (s ? s->utf8() : std::string()));
        return !refuseTypeSelect;
    }
    std::vector<bool> sizedWithTable;
    double browser_shouldSizeColumn_forUserResize_toWidth(QOBrowser* browser, QOInteger column, bool user,
                                                          double width) override {
        if (!answerSizing) return width;
        if (!user) {
            // Whether the column being sized has its table already (a column without one is a
            // leaf's column).
            sizedWithTable.push_back(browser && browser->_tableViewInColumn(column) != nullptr);
            return 150 + 10 * static_cast<double>(column);
        }
        log.push_back("user " + std::to_string(column) + " " + std::to_string(static_cast<int>(width)));
        return width > 220 && width < 240 ? 230 : width;
    }
    QODragOperation
    browser_validateDrop_proposedRow_column_dropOperation(QOBrowser* browser, QODraggingInfo*, QOInteger* row,
                                                          QOInteger* column,
                                                          QOBrowserDropOperation* op) override {
        log.push_back("validate " + std::to_string(*row) + " " + std::to_string(*column) +
                      (*op == QOBrowserDropOn ? " on" : " above"));
        if (retargetRow != -2) *row = retargetRow;
        if (retargetColumn != -2) *column = retargetColumn;
        if (retargetRow == -1) *op = QOBrowserDropOn;
        if (refuseDropsOnLeaves) {
            QOObject* item = browser->itemAtRow_inColumn(*row, *column);
            if (*op != QOBrowserDropOn || (item && nodeOf(item)->leaf)) return QODragOperationNone;
        }
        return dropAnswer;
    }
    bool browser_acceptDrop_atRow_column_dropOperation(QOBrowser*, QODraggingInfo* info, QOInteger row,
                                                       QOInteger column, QOBrowserDropOperation op) override {
        std::string text;
        if (QOString* s = info->draggingPasteboard()->stringForType(QOPasteboardTypeString)) text = s->utf8();
        log.push_back("accept " + std::to_string(row) + " " + std::to_string(column) +
                      (op == QOBrowserDropOn ? " on " : " above ") + text);
        return true;
    }
    bool browser_writeRowsWithIndexes_inColumn_toPasteboard(QOBrowser* browser, QOIndexSet* rows,
                                                            QOInteger column,
                                                            QOPasteboard* pasteboard) override {
        std::string names;
        for (QOUInteger r : *rows)
            names += BrwNameOf(browser->itemAtRow_inColumn(static_cast<QOInteger>(r), column));
        log.push_back("write " + names);
        pasteboard->setString_forType(Str(names), QOPasteboardTypeString);
        return true;
    }
    std::vector<std::string> entries(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : log)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
};

QO_DEFINE_CLASS(TBrwDelegate, QOObject)
QO_ADOPTS(QOBrowserDelegate)
QO_METHOD(rootItemForBrowser, "rootItemForBrowser:")
QO_METHOD(browser_numberOfChildrenOfItem, "browser:numberOfChildrenOfItem:")
QO_METHOD(browser_child_ofItem, "browser:child:ofItem:")
QO_METHOD(browser_isLeafItem, "browser:isLeafItem:")
QO_METHOD(browser_objectValueForItem, "browser:objectValueForItem:")
QO_METHOD(browser_previewViewControllerForLeafItem, "browser:previewViewControllerForLeafItem:")
QO_METHOD(browser_shouldTypeSelectForEvent_withCurrentSearchString,
          "browser:shouldTypeSelectForEvent:withCurrentSearchString:")
QO_METHOD(browser_shouldSizeColumn_forUserResize_toWidth, "browser:shouldSizeColumn:forUserResize:toWidth:")
QO_RESPONDS("browser:validateDrop:proposedRow:column:dropOperation:")
QO_METHOD(browser_acceptDrop_atRow_column_dropOperation, "browser:acceptDrop:atRow:column:dropOperation:")
QO_METHOD(browser_writeRowsWithIndexes_inColumn_toPasteboard,
          "browser:writeRowsWithIndexes:inColumn:toPasteboard:")
QO_METHOD(browser_shouldAutoExpandItem, "browser:shouldAutoExpandItem:")
QO_END_CLASS

// A browser that logs the column hooks the toolkit calls.
class TBrwBrowser : public QOBrowser {
    QO_CLASS(TBrwBrowser, QOBrowser)
public:
    std::vector<std::string> hooks;
    void setLastColumn(QOInteger column) override {
        hooks.push_back("last " + std::to_string(column));
        QOBrowser::setLastColumn(column);
    }
    void addColumnForItem(QOObject* item) override {
        hooks.push_back("add " + BrwNameOf(item));
        QOBrowser::addColumnForItem(item);
    }
};

QO_DEFINE_CLASS(TBrwBrowser, QOBrowser)
QO_END_CLASS

// The target of the browser's action.
class TBrwTarget : public QOObject {
    QO_CLASS(TBrwTarget, QOObject)
public:
    long clicks = 0;
    long doubleClicks = 0;
    void clicked(QOObject*) { ++clicks; }
    void doubleClicked(QOObject*) { ++doubleClicks; }
};

QO_DEFINE_CLASS(TBrwTarget, QOObject)
QO_METHOD(clicked, "clicked:")
QO_METHOD(doubleClicked, "doubleClicked:")
QO_END_CLASS

// The tree: Apps (Alpha (deep), Beta), Bin (empty), cat.txt, Docs (d1, d2, d3).
QOStrong<TBrwNode> BrwSmallTree() {
    return BrwFolder("root", {BrwFolder("Apps", {BrwFolder("Alpha", {BrwFile("deep")}), BrwFile("Beta")}),
                              BrwFolder("Bin"), BrwFile("cat.txt"),
                              BrwFolder("Docs", {BrwFile("d1"), BrwFile("d2"), BrwFile("d3")})});
}

class BrowserTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    void TearDown() override {
        QOTableView::_setDraggingSessionRunner(nullptr);
        if (browser) browser->setDelegate(nullptr);
        browser.reset();
        window.reset();
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        ToolkitFakeClockFixture::TearDown();
    }

    void make(QOStrong<TBrwNode> root = BrwSmallTree(), bool sizing = false) {
        window = toolkittest::MakeWindow({{100, 100}, {700, 300}});
        window->setBackgroundColor(QOColor::whiteColor());
        browser = Adopt(static_cast<TBrwBrowser*>((new TBrwBrowser)->initWithFrame({{0, 0}, {700, 300}})));
        browser->setDefaultColumnWidth(160);
        window->contentView()->addSubview(browser);
        target = MakeObject<TBrwTarget>();
        browser->setTarget(target);
        browser->setAction(QOSel("clicked:"));
        browser->setDoubleAction(QOSel("doubleClicked:"));
        delegate = MakeObject<TBrwDelegate>();
        delegate->root = root;
        delegate->answerSizing = sizing;
        browser->setDelegate(delegate);
        window->makeKeyAndOrderFront(nullptr);
        settle();
    }
    void settle() {
        rovantest::DrainMainRunLoop();
        for (QOInteger c = 0; c <= browser->lastColumn(); ++c)
            if (QOBrowserTableView* t = browser->_tableViewInColumn(c)) t->_tileIfNeeded();
    }
    QOBrowserTableView* table(QOInteger column) { return browser->_tableViewInColumn(column); }
    QOPoint rowPoint(QOInteger column, QOInteger row) {
        QOBrowserTableView* t = table(column);
        QORect r = t->rectOfRow(row);
        return t->convertPoint_toView({r.origin.x + 30, QORectGetMidY(r)}, nullptr);
    }
    void clickRow(QOInteger column, QOInteger row, QOEventModifierFlags flags = 0) {
        const QOPoint p = rowPoint(column, row);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, p, window.get(), flags), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, p, window.get(), flags));
        settle();
    }
    void key(char16_t c) {
        QOApp->sendEvent(Key(c, 0, window.get()));
        settle();
    }
    // The items of the columns, by name.
    std::vector<std::string> columns() {
        std::vector<std::string> out;
        for (QOInteger c = 0; c <= browser->lastColumn(); ++c)
            out.push_back(table(c) ? BrwNameOf(browser->parentForItemsInColumn(c))
                                   : "[" + BrwNameOf(browser->parentForItemsInColumn(c)) + "]");
        return out;
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (QOObject* o : *browser->selectionIndexPaths()) {
            auto* p = static_cast<QOIndexPath*>(o);
            std::string s;
            for (QOUInteger i = 0; i < p->length(); ++i)
                s += (i ? "." : "") + std::to_string(p->indexAtPosition(i));
            out.push_back(s);
        }
        return out;
    }
    QOInteger focused() { return browser->_columnWithFirstResponder(); }

    QOAutoreleasePool pool;
    QOStrong<QOWindow> window;
    QOStrong<TBrwBrowser> browser;
    QOStrong<TBrwDelegate> delegate;
    QOStrong<TBrwTarget> target;
};

using TBrwNames = std::vector<std::string>;

// Each click in a column removes the columns after it (through setLastColumn:) and adds the
// column of the item it selected (through addColumnForItem:); a leaf adds none without a preview
// controller; the action follows each click.
TEST_F(BrowserTest, ColumnsAreMadeAfterTheSelectionThroughTheHooks) {
    make();
    EXPECT_EQ(columns(), (TBrwNames{"root"}));
    EXPECT_EQ(browser->hooks, (TBrwNames{"last -1", "add root"}));

    const struct {
        const char* name;
        QOInteger column, row;
        TBrwNames columns, hooks, paths;
    } steps[] = {
        {"Apps", 0, 0, {"root", "Apps"}, {"last 0", "add Apps"}, {"0"}},
        {"Alpha", 1, 0, {"root", "Apps", "Alpha"}, {"last 1", "add Alpha"}, {"0.0"}},
        {"Docs, from the first column", 0, 3, {"root", "Docs"}, {"last 0", "add Docs"}, {"3"}},
        {"an empty folder", 0, 1, {"root", "Bin"}, {"last 0", "add Bin"}, {"1"}},
        {"a leaf, no preview", 0, 2, {"root"}, {"last 0", "add cat.txt"}, {"2"}},
    };
    long clicks = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        browser->hooks.clear();
        clickRow(s.column, s.row);
        EXPECT_EQ(columns(), s.columns);
        EXPECT_EQ(browser->hooks, s.hooks);
        EXPECT_EQ(paths(), s.paths);
        EXPECT_EQ(target->clicks, ++clicks);
        EXPECT_EQ(browser->clickedColumn(), s.column);
        EXPECT_EQ(browser->clickedRow(), s.row);
    }
    // A double click sends the double action.
    const QOPoint p = rowPoint(0, 3);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, p, window.get(), 0, 2), false);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, p, window.get(), 0, 2));
    settle();
    EXPECT_EQ(target->doubleClicks, 1);
}

// The branch column shows an arrow for items with children (empty folders too), none for leaves.
TEST_F(BrowserTest, TheBranchColumnShowsAnArrowOnlyForItemsWithChildren) {
    make();
    QOBrowserTableView* t = table(0);
    ASSERT_EQ(t->numberOfColumns(), 2);
    EXPECT_EQ(t->columnWithIdentifier(QOBrowserTableViewNameColumnIdentifier), 0);
    EXPECT_EQ(t->columnWithIdentifier(QOBrowserTableViewBranchColumnIdentifier), 1);
    const bool arrows[] = {true, true, false, true};
    for (QOInteger row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(t->viewAtColumn_row_makeIfNecessary(1, row, false) != nullptr, arrows[row]);
        auto* cell = QOAsKind<QOTableCellView>(t->viewAtColumn_row_makeIfNecessary(0, row, false));
        ASSERT_TRUE(cell && cell->textField());
        EXPECT_EQ(cell->textField()->stringValue()->utf8(), BrwNameOf(t->itemAtRow(row)));
    }
    EXPECT_EQ(t->rowForItem(delegate->root->children[3].get()), 3);
    EXPECT_EQ(t->itemAtRow(4), nullptr);
}

// Setting the selection paths selects along them and rebuilds the columns after the selection;
// set to its own value it rebuilds them again and asks again for the leaf's column, which has no
// table. Bad paths select what they can.
TEST_F(BrowserTest, SelectionPathsSetToThemselvesRebuildAndAskAgainForTheLeafsColumn) {
    make();
    delegate->preview = Adopt((new QOViewController)->init());
    delegate->preview->setView(toolkittest::MakeView({{0, 0}, {100, 100}}));
    browser->setSelectionIndexPath(QOIndexPath::indexPathWithIndexes({0, 1}));
    settle();
    EXPECT_EQ(columns(), (TBrwNames{"root", "Apps", "[Beta]"}));
    EXPECT_EQ(delegate->previewAsks, 1);
    EXPECT_EQ(browser->_tableViewInColumn(2), nullptr);
    EXPECT_EQ(browser->_viewInColumn(2), delegate->preview->view());
    EXPECT_EQ(browser->_previewViewControllerInColumn(2), delegate->preview.get());
    EXPECT_EQ(paths(), (TBrwNames{"0.1"}));

    browser->hooks.clear();
    QOStrong<QOArray> same(browser->selectionIndexPaths());
    browser->setSelectionIndexPaths(same);
    settle();
    EXPECT_EQ(browser->hooks, (TBrwNames{"last 0", "add Apps", "last 1", "add Beta"}));
    EXPECT_EQ(delegate->previewAsks, 2);
    EXPECT_EQ(columns(), (TBrwNames{"root", "Apps", "[Beta]"}));
    EXPECT_EQ(paths(), (TBrwNames{"0.1"}));

    const struct {
        const char* name;
        std::vector<std::vector<QOUInteger>> paths;
        bool junk;
        TBrwNames columns, selected;
    } cases[] = {
        {"two items of one column: no column after them",
         {{0, 0}, {0, 1}},
         false,
         {"root", "Apps"},
         {"0.0", "0.1"}},
        {"a row past the end selects nothing there", {{3, 9}}, false, {"root", "Docs"}, {"3"}},
        {"a first row past the end", {{7}}, false, {"root"}, {}},
        {"no paths clears the selection", {}, false, {"root"}, {}},
        {"objects that are no paths are passed over", {{1}}, true, {"root", "Bin"}, {"1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QOMutableArray* list = QOMutableArray::mutableArray();
        if (c.junk) list->addObject(Str("junk"));
        for (const auto& p : c.paths)
            list->addObject(QOIndexPath::indexPathWithIndexes_length(p.data(), p.size()));
        browser->setSelectionIndexPaths(list);
        settle();
        EXPECT_EQ(columns(), c.columns);
        EXPECT_EQ(paths(), c.selected);
    }
}

// Up and Down move in the focused column and the columns follow; the arrow into the tree
// (Right, or Left right to left) moves the focus into the next column and selects its first
// row; the arrow back moves it to the column before, which keeps its selection.
TEST_F(BrowserTest, ArrowsWalkTheColumnsAndSwapRightToLeft) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        make();
        const char16_t into = rtl ? QOLeftArrowFunctionKey : QORightArrowFunctionKey;
        const char16_t back = rtl ? QORightArrowFunctionKey : QOLeftArrowFunctionKey;
        clickRow(0, 0);
        EXPECT_EQ(focused(), 0);
        const struct {
            const char* name;
            char16_t key;
            TBrwNames columns, paths;
            QOInteger focus;
        } steps[] = {
            {"down to the empty folder", QODownArrowFunctionKey, {"root", "Bin"}, {"1"}, 0},
            {"down to a leaf", QODownArrowFunctionKey, {"root"}, {"2"}, 0},
            {"into a leaf: nothing", into, {"root"}, {"2"}, 0},
            {"up", QOUpArrowFunctionKey, {"root", "Bin"}, {"1"}, 0},
            {"into an empty folder: nothing", into, {"root", "Bin"}, {"1"}, 0},
            {"up again", QOUpArrowFunctionKey, {"root", "Apps"}, {"0"}, 0},
            {"into Apps", into, {"root", "Apps", "Alpha"}, {"0.0"}, 1},
            {"into Alpha", into, {"root", "Apps", "Alpha"}, {"0.0.0"}, 2},
            {"back: the column left loses its selection", back, {"root", "Apps", "Alpha"}, {"0.0"}, 1},
            {"down in Apps", QODownArrowFunctionKey, {"root", "Apps"}, {"0.1"}, 1},
            {"back to the first column", back, {"root", "Apps"}, {"0"}, 0},
            {"back at the first column: nothing", back, {"root", "Apps"}, {"0"}, 0},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.name);
            key(s.key);
            EXPECT_EQ(columns(), s.columns);
            EXPECT_EQ(paths(), s.paths);
            EXPECT_EQ(focused(), s.focus);
        }
        // Column 0 stands at the leading edge.
        const QORect first = browser->frameOfColumn(0);
        EXPECT_DOUBLE_EQ(rtl ? QORectGetMaxX(first) : first.origin.x, rtl ? browser->bounds().size.width : 0);
        EXPECT_DOUBLE_EQ(first.size.width, 160);
        TearDown();
        SetUp();
    }
}

// Typing selects the first row whose name starts with the typed text, unless the delegate
// refuses the event.
TEST_F(BrowserTest, TypeSelectPicksTheRowUnlessTheDelegateRefuses) {
    make();
    clickRow(0, 0);
    key(u'd');
    EXPECT_EQ(paths(), (TBrwNames{"3"}));
    EXPECT_EQ(columns(), (TBrwNames{"root", "Docs"}));
    EXPECT_EQ(delegate->entries("typeSelect").size(), 1u);

    clock().advance(5);
    delegate->refuseTypeSelect = true;
    key(u'a');
    EXPECT_EQ(paths(), (TBrwNames{"3"}));
}

// Widths: the browser's own sizing asks the delegate (not as a user resize) and never goes below
// the minimum; a drag of a column's trailing edge asks the delegate for each proposal when
// delegate sizing is on, and its end records the preferred width and posts it.
TEST_F(BrowserTest, WidthsAndTheUsersResize) {
    make(BrwSmallTree(), true);
    clickRow(0, 0);
    EXPECT_DOUBLE_EQ(browser->widthOfColumn(0), 150);
    EXPECT_DOUBLE_EQ(browser->widthOfColumn(1), 160);
    EXPECT_EQ(delegate->sizedWithTable, (std::vector<bool>{true, true})) << "a column of items is sized with its table";
    browser->setWidth_ofColumn(20, 1);
    EXPECT_DOUBLE_EQ(browser->widthOfColumn(1), browser->minColumnWidth());
    browser->setWidth_ofColumn(200, 1);
    EXPECT_DOUBLE_EQ(browser->frameOfColumn(1).origin.x, 150);
    EXPECT_DOUBLE_EQ(browser->frameOfColumn(1).size.width, 200);
    EXPECT_DOUBLE_EQ(
        browser->columnWidthForColumnContentWidth(browser->columnContentWidthForColumnWidth(180)), 180);

    std::vector<double> posted;
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOBrowserColumnConfigurationDidChangeNotification, browser.get(), [&](QONotification* note) {
            auto* n = QOAsKind<QONumber>(note->userInfo()->objectForKey(QOBrowserPreferredColumnWidthKey));
            posted.push_back(n ? n->doubleValue() : -1);
        });

    // Drags the trailing edge of column 0 by the offsets (the last one where the mouse goes up).
    auto dragEdge = [&](std::vector<double> offsets) {
        const QORect frame = browser->frameOfColumn(0);
        const QOPoint edge = browser->convertPoint_toView({QORectGetMaxX(frame) - 1, 100}, nullptr);
        for (size_t i = 0; i + 1 < offsets.size(); ++i)
            QOApp->postEvent_atStart(
                toolkittest::Mouse(QOEventTypeLeftMouseDragged, {edge.x + offsets[i], edge.y}, window.get()),
                false);
        QOApp->postEvent_atStart(
            toolkittest::Mouse(QOEventTypeLeftMouseUp, {edge.x + offsets.back(), edge.y}, window.get()),
            false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, edge, window.get()));
        settle();
    };
    const struct {
        const char* name;
        QOBrowserColumnResizingType type;
        bool delegateSizing;
        std::vector<double> offsets;
        double width;
        TBrwNames asked;
        std::vector<double> posted;
    } cases[] = {
        {"without delegate sizing, the proposal",
         QOBrowserUserColumnResizing,
         false,
         {30, 75},
         225,
         {},
         {225}},
        {"snapped by the delegate",
         QOBrowserUserColumnResizing,
         true,
         {-10, 2},
         230,
         {"user 0 215", "user 0 227"},
         {230}},
        {"no resizing: the edge does not drag", QOBrowserNoColumnResizing, true, {40, 50}, 230, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser->setColumnResizingType(c.type);
        browser->_setAllowsDelegateSizingForUserResize(c.delegateSizing);
        delegate->log.clear();
        posted.clear();
        dragEdge(c.offsets);
        EXPECT_DOUBLE_EQ(browser->widthOfColumn(0), c.width);
        EXPECT_EQ(delegate->entries("user"), c.asked);
        EXPECT_EQ(posted, c.posted);
        if (!c.posted.empty()) {
            EXPECT_DOUBLE_EQ(browser->_preferredColumnWidth(), c.posted.back());
        }
    }
    QONotificationCenter::defaultCenter()->removeObserver(token);
}

// A drop over a row goes to the delegate with the proposed row, column and operation; what it
// changes them to is the target the table shows and the browser records, and what it accepts.
TEST_F(BrowserTest, ADropIsValidatedWithTheArgumentsTheDelegateChanges) {
    make();
    clickRow(0, 0);
    auto info = MakeObject<TTestDraggingInfo>();
    info->window = window.get();
    const struct {
        const char* name;
        QOInteger row; // the row under the drag (4: below the last row)
        QOInteger retargetRow, retargetColumn;
        QODragOperation answer;
        std::string asked;
        QOInteger candidate0, candidate1, targetColumn, targetRow;
    } cases[] = {
        {"on a folder row", 3, -2, -2, QODragOperationCopy, "validate 3 0 on", 3, -1, 0, 3},
        {"below the last row", 4, -2, -2, QODragOperationCopy, "validate 4 0 above", -1, -1, 0, 4},
        {"retargeted onto the column", 2, -1, -2, QODragOperationMove, "validate 2 0 on", -1, -1, 0, -1},
        {"retargeted into the next column", 3, 1, 1, QODragOperationCopy, "validate 3 0 on", -1, -1, 1, 1},
        {"refused", 3, -2, -2, QODragOperationNone, "validate 3 0 on", -1, -1, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->log.clear();
        delegate->retargetRow = c.retargetRow;
        delegate->retargetColumn = c.retargetColumn;
        delegate->dropAnswer = c.answer;
        QOBrowserTableView* t = table(0);
        const QORect rowRect = t->rectOfRow(std::min<QOInteger>(c.row, 3));
        const QOPoint at = {20, c.row < 4 ? QORectGetMidY(rowRect) : QORectGetMaxY(t->rectOfRow(3)) + 30};
        info->location = t->convertPoint_toView(at, nullptr);
        const QODragOperation op = t->draggingEntered(info);
        EXPECT_EQ(op, c.answer);
        EXPECT_EQ(delegate->entries("validate"), (TBrwNames{c.asked}));
        EXPECT_EQ(t->_dropCandidateRow(), c.candidate0);
        EXPECT_EQ(table(1)->_dropCandidateRow(), c.candidate1);
        EXPECT_EQ(browser->_dropTargetColumn(), c.targetColumn);
        EXPECT_EQ(browser->_dropTargetRow(), c.targetRow);
        EXPECT_EQ(browser->_dropDragOperation(), c.answer);
        if (c.answer != QODragOperationNone) {
            QOPasteboard::pasteboardWithName(QOPasteboardNameDrag)->clearContents();
            EXPECT_TRUE(t->performDragOperation(info));
            ASSERT_EQ(delegate->entries("accept").size(), 1u);
            EXPECT_EQ(delegate->entries("accept")[0], "accept " + std::to_string(c.targetRow) + " " +
                                                          std::to_string(c.targetColumn) +
                                                          (c.targetRow == 4 ? " above " : " on "));
        } else {
            t->draggingExited(info);
        }
        EXPECT_EQ(browser->_dropDragOperation(), QODragOperationNone);
        EXPECT_EQ(t->_dropCandidateRow(), -1);
    }
}

// A row dragged from one column onto a folder row of another runs through the table's own
// dragging session: the delegate writes the rows, refuses the leaf rows and the gaps on the way,
// and accepts the folder row it ends on.
TEST_F(BrowserTest, ARowDragRunsThroughTheSessionOntoAFolderRowOfAnotherColumn) {
    make();
    browser->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeString));
    clickRow(0, 0);
    delegate->refuseDropsOnLeaves = true;
    delegate->log.clear();
    table(1)->setDraggingSourceOperationMask_forLocal(QODragOperationMove, true);
    // The leaf Beta (column 1, row 1) onto Docs (column 0, row 3), over cat.txt on the way.
    const QOPoint from = rowPoint(1, 1);
    const QOPoint over = rowPoint(0, 2);
    const QOPoint onto = rowPoint(0, 3);
    QOWindow* w = window.get();
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {from.x + 10, from.y}, w),
                             false);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, over, w), false);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, onto, w), false);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, onto, w), false);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, from, w));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return !delegate->entries("accept").empty() && QOApp->_queuedEventCount() == 0; }, 30))
        << ::testing::PrintToString(delegate->log);
    settle();
    EXPECT_EQ(delegate->entries("write"), (TBrwNames{"write Beta"}));
    EXPECT_EQ(delegate->entries("accept"), (TBrwNames{"accept 3 0 on Beta"}));
    EXPECT_FALSE(delegate->entries("validate 2 0").empty());
    EXPECT_EQ(QODraggingSession::_current(), nullptr);
    EXPECT_EQ(browser->_dropDragOperation(), QODragOperationNone);
}

// A drag that rests over a folder row for a second opens its column (when the delegate lets it);
// when the drag ends, the column that opened goes back to the selection it had.
TEST_F(BrowserTest, ADragRestingOverAFolderOpensItUntilTheDragEnds) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "allowed");
        make();
        clickRow(0, 0);
        delegate->refuseAutoExpand = refuse;
        delegate->log.clear();
        auto info = MakeObject<TTestDraggingInfo>();
        info->window = window.get();
        info->location = rowPoint(0, 3);
        browser->draggingEntered(info);
        clock().advance(0.5);
        browser->draggingUpdated(info);
        EXPECT_EQ(columns(), (TBrwNames{"root", "Apps"}));
        clock().advance(0.6);
        browser->draggingUpdated(info);
        settle();
        EXPECT_EQ(delegate->entries("autoExpand"), (TBrwNames{"autoExpand Docs"}));
        EXPECT_EQ(columns(), refuse ? (TBrwNames{"root", "Apps"}) : (TBrwNames{"root", "Docs"}));
        browser->draggingEnded(info);
        settle();
        EXPECT_EQ(columns(), (TBrwNames{"root", "Apps"}));
        EXPECT_EQ(paths(), (TBrwNames{"0"}));
        TearDown();
        SetUp();
    }
}

// A browser whose subclass turns the toolkit's own correction off.
class TBrwKeepingBrowser : public TBrwBrowser {
    QO_CLASS(TBrwKeepingBrowser, TBrwBrowser)
public:
    void _ensureValidSelection() override {}
};

QO_DEFINE_CLASS(TBrwKeepingBrowser, TBrwBrowser)
QO_END_CLASS

// Reloading a column whose selected item went away: the toolkit's correction removes the columns
// after it, unless a subclass turns the correction off; the selected items that remain stay.
TEST_F(BrowserTest, ReloadingAColumnKeepsTheRemainingSelectionAndCorrectsTheColumns) {
    make();
    clickRow(0, 3);
    ASSERT_EQ(columns(), (TBrwNames{"root", "Docs"}));
    // Docs moves to the front: still selected, its column stays.
    auto& children = delegate->root->children;
    std::rotate(children.begin(), children.begin() + 3, children.end());
    browser->reloadColumn(0);
    settle();
    EXPECT_EQ(paths(), (TBrwNames{"0"}));
    EXPECT_EQ(columns(), (TBrwNames{"root", "Docs"}));
    // Docs goes away: nothing selected, no column after the first.
    children.erase(children.begin());
    browser->reloadColumn(0);
    settle();
    EXPECT_EQ(paths(), (TBrwNames{}));
    EXPECT_EQ(columns(), (TBrwNames{"root"}));

    // The same with the correction off: the column stays as it was.
    browser->setDelegate(nullptr);
    window->contentView()->subviews();
    auto keeping =
        Adopt(static_cast<TBrwBrowser*>((new TBrwKeepingBrowser)->initWithFrame({{0, 0}, {700, 300}})));
    browser->removeFromSuperview();
    browser = keeping;
    window->contentView()->addSubview(browser);
    delegate->root = BrwSmallTree();
    browser->setDelegate(delegate);
    settle();
    clickRow(0, 3);
    delegate->root->children.erase(delegate->root->children.begin() + 3);
    browser->reloadColumn(0);
    settle();
    EXPECT_EQ(paths(), (TBrwNames{}));
    EXPECT_EQ(columns(), (TBrwNames{"root", "Docs"}));
}

// A path's columns made before their rows arrive, as a view opening a deep path makes them: the
// rows then inserted into each column keep their items (the column's items shift with inserted
// and removed rows), and selecting in a column the item the next column already shows keeps every
// column after it; selecting another item still rebuilds them.
TEST_F(BrowserTest, ColumnsMadeBeforeTheirRowsStayWhenTheArrivingRowsSelectThePath) {
    QOStrong<TBrwNode> alpha = BrwFolder("Alpha", {BrwFile("deep")});
    QOStrong<TBrwNode> apps = BrwFolder("Apps", {BrwFile("Beta")});
    QOStrong<TBrwNode> root = BrwFolder("root");
    make(root);
    browser->addColumnForItem(apps);
    browser->addColumnForItem(alpha);
    settle();
    ASSERT_EQ(columns(), (TBrwNames{"root", "Apps", "Alpha"}));
    EXPECT_EQ(table(0)->numberOfRows(), 0);

    auto itemNames = [&](QOInteger column) {
        TBrwNames names;
        for (QOInteger row = 0; row < table(column)->numberOfRows(); ++row)
            names.push_back(BrwNameOf(table(column)->itemAtRow(row)));
        return names;
    };
    auto indexes = [](std::initializer_list<QOUInteger> rows) {
        QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
        for (QOUInteger r : rows) set->addIndex(r);
        return set;
    };

    // The first column's rows arrive, then the path's next folder is selected in it.
    root->children = {BrwFolder("Aardvark"), apps, BrwFile("cat.txt"), BrwFolder("Docs")};
    table(0)->insertRowsAtIndexes_withAnimation(indexes({0, 1, 2, 3}), QOTableViewAnimationEffectNone);
    settle();
    EXPECT_EQ(itemNames(0), (TBrwNames{"Aardvark", "Apps", "cat.txt", "Docs"}));
    browser->hooks.clear();
    table(0)->selectRowIndexes_byExtendingSelection(indexes({1}), false);
    settle();
    EXPECT_EQ(columns(), (TBrwNames{"root", "Apps", "Alpha"})) << "the path's columns stay";
    EXPECT_EQ(browser->hooks, TBrwNames{});

    // The second column gets its rows in two turns around a removal, then selects the next folder.
    apps->children = {BrwFile("Beta"), alpha};
    table(1)->insertRowsAtIndexes_withAnimation(indexes({1}), QOTableViewAnimationEffectNone);
    EXPECT_EQ(itemNames(1), (TBrwNames{"Beta", "Alpha"}));
    apps->children = {BrwFile("Amber"), alpha, BrwFile("Zed")};
    table(1)->removeRowsAtIndexes_withAnimation(indexes({0}), QOTableViewAnimationEffectNone);
    table(1)->insertRowsAtIndexes_withAnimation(indexes({0, 2}), QOTableViewAnimationEffectNone);
    settle();
    EXPECT_EQ(itemNames(1), (TBrwNames{"Amber", "Alpha", "Zed"}));
    table(1)->selectRowIndexes_byExtendingSelection(indexes({1}), false);
    settle();
    EXPECT_EQ(columns(), (TBrwNames{"root", "Apps", "Alpha"}));
    EXPECT_EQ(paths(), (TBrwNames{"1.1"}));
    EXPECT_EQ(browser->hooks, TBrwNames{});

    // Another folder selected in the first column rebuilds the columns after it.
    table(0)->selectRowIndexes_byExtendingSelection(indexes({3}), false);
    settle();
    EXPECT_EQ(columns(), (TBrwNames{"root", "Docs"}));
    EXPECT_EQ(browser->hooks, (TBrwNames{"last 0", "add Docs"}));

    // The selected row removed: the table's correction goes to the browser's own correction,
    // which closes the columns after it here, and adds no column of a new choice.
    root->children.pop_back();
    browser->hooks.clear();
    table(0)->removeRowsAtIndexes_withAnimation(indexes({3}), QOTableViewAnimationEffectNone);
    settle();
    EXPECT_EQ(columns(), (TBrwNames{"root"}));
    EXPECT_EQ(browser->hooks, (TBrwNames{"last 0"}));
}

// A browser that leaves the correction to its owner keeps the columns after a column whose
// selected row went away (its owner selects the row again when it comes back).
TEST_F(BrowserTest, ARemovedSelectedRowIsACorrectionThatABrowserMayLeaveToItsOwner) {
    make();
    browser->setDelegate(nullptr);
    browser->removeFromSuperview();
    browser = Adopt(static_cast<TBrwBrowser*>((new TBrwKeepingBrowser)->initWithFrame({{0, 0}, {700, 300}})));
    window->contentView()->addSubview(browser);
    browser->setDelegate(delegate);
    settle();
    clickRow(0, 0);
    clickRow(1, 0);
    ASSERT_EQ(columns(), (TBrwNames{"root", "Apps", "Alpha"}));
    QOStrong<TBrwNode> apps = delegate->root->children[0];
    delegate->root->children.erase(delegate->root->children.begin());
    browser->hooks.clear();
    table(0)->removeRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(0), QOTableViewAnimationEffectNone);
    settle();
    EXPECT_EQ(columns(), (TBrwNames{"root", "Apps", "Alpha"}));
    EXPECT_EQ(browser->hooks, TBrwNames{});
    // Back in its place and selected again: the columns after it are still the path's.
    delegate->root->children.insert(delegate->root->children.begin(), apps);
    table(0)->insertRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(0), QOTableViewAnimationEffectNone);
    table(0)->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(0), false);
    settle();
    EXPECT_EQ(columns(), (TBrwNames{"root", "Apps", "Alpha"}));
    EXPECT_EQ(paths(), (TBrwNames{"0.0"}));
    EXPECT_EQ(browser->hooks, TBrwNames{});
}

// The classes a browser subclass's class object names for its columns.
class TBrwColumnView : public QOBrowserColumnView {
    QO_CLASS(TBrwColumnView, QOBrowserColumnView)
};
QO_DEFINE_CLASS(TBrwColumnView, QOBrowserColumnView)
QO_END_CLASS

class TBrwTable : public QOBrowserTableView {
    QO_CLASS(TBrwTable, QOBrowserTableView)
};
QO_DEFINE_CLASS(TBrwTable, QOBrowserTableView)
QO_END_CLASS

// Asks for a column after a selection of several items.
class TBrwColumnController : public QOBrowserTableColumnViewController {
    QO_CLASS(TBrwColumnController, QOBrowserTableColumnViewController)
public:
    bool shouldAddColumnForSelection() override { return selectedItems()->count() >= 2; }
};
QO_DEFINE_CLASS(TBrwColumnController, QOBrowserTableColumnViewController)
QO_END_CLASS

class TBrwHookedClass : public QOBrowserClass {
public:
    using QOBrowserClass::QOBrowserClass;
    QOClass* browserColumnViewClass() const override { return TBrwColumnView::Class(); }
    QOClass* browserTableViewClass() const override { return TBrwTable::Class(); }
    QOClass* tableColumnViewControllerClass() const override { return TBrwColumnController::Class(); }
};

class TBrwHookedBrowser : public TBrwBrowser {
    QO_CLASS(TBrwHookedBrowser, TBrwBrowser)
};
QO_DEFINE_CLASS_META(TBrwHookedBrowser, TBrwBrowser, TBrwHookedClass, ::qo_detail::InheritTypeID)
QO_END_CLASS

// Every column is built from the classes of the browser's class object; a column controller that
// asks for a column after a selection of several items gets one for the list of those items.
TEST_F(BrowserTest, ColumnsAreBuiltFromTheClassObjectsClassesAndSeveralItemsMayGetAColumn) {
    make();
    browser->setDelegate(nullptr);
    browser->removeFromSuperview();
    browser = Adopt(static_cast<TBrwBrowser*>((new TBrwHookedBrowser)->initWithFrame({{0, 0}, {700, 300}})));
    window->contentView()->addSubview(browser);
    delegate->preview = Adopt((new QOViewController)->init());
    delegate->preview->setView(toolkittest::MakeView({{0, 0}, {100, 100}}));
    browser->setDelegate(delegate);
    settle();
    clickRow(0, 0);
    for (QOInteger c = 0; c <= browser->lastColumn(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(browser->_columnViewAtIndex(c)->isKindOfClass(TBrwColumnView::Class()));
        EXPECT_TRUE(table(c)->isKindOfClass(TBrwTable::Class()));
        EXPECT_TRUE(browser->_columnControllerAtIndex(c)->isKindOfClass(TBrwColumnController::Class()));
        EXPECT_EQ(table(c)->columnController(), browser->_columnControllerAtIndex(c));
        EXPECT_EQ(table(c)->browser(), browser.get());
        EXPECT_EQ(table(c)->columnIndex(), c);
        EXPECT_EQ(browser->_columnControllerAtIndex(c)->representedObject(),
                  browser->parentForItemsInColumn(c));
    }
    // Command-click adds Beta to Alpha: the column after them is asked for the two as one leaf.
    clickRow(1, 0);
    delegate->log.clear();
    browser->hooks.clear();
    clickRow(1, 1, 0x100000);
    EXPECT_EQ(paths(), (TBrwNames{"0.0", "0.1"}));
    EXPECT_EQ(delegate->entries("preview"), (TBrwNames{"preview (Alpha, Beta)"}));
    ASSERT_EQ(browser->lastColumn(), 2);
    EXPECT_TRUE(browser->parentForItemsInColumn(2)->isKindOfClass(QOArray::Class()));
    EXPECT_EQ(browser->_tableViewInColumn(2), nullptr);
}

// A delegate that answers selectors without adopting the protocol is asked by performing them.
class TBrwSelectorDelegate : public QOObject {
    QO_CLASS(TBrwSelectorDelegate, QOObject)
public:
    QOStrong<TBrwNode> root = BrwSmallTree();
    TBrwNode* nodeOf(QOObject* item) { return item ? QOAsKind<TBrwNode>(item) : root.get(); }
    QOInteger count(QOBrowser*, QOObject* item) {
        return static_cast<QOInteger>(nodeOf(item)->children.size());
    }
    QOObject* child(QOBrowser*, QOInteger index, QOObject* item) {
        return nodeOf(item)->children[static_cast<size_t>(index)].get();
    }
    bool leaf(QOBrowser*, QOObject* item) { return nodeOf(item)->leaf; }
    QOObject* value(QOBrowser*, QOObject* item) { return Str("~" + BrwNameOf(item)); }
    double height(QOBrowser*, QOInteger row, QOInteger) { return row == 0 ? 30 : 20; }
};

QO_DEFINE_CLASS(TBrwSelectorDelegate, QOObject)
QO_METHOD(count, "browser:numberOfChildrenOfItem:")
QO_METHOD(child, "browser:child:ofItem:")
QO_METHOD(leaf, "browser:isLeafItem:")
QO_METHOD(value, "browser:objectValueForItem:")
QO_METHOD(height, "browser:heightOfRow:inColumn:")
QO_END_CLASS

TEST_F(BrowserTest, ADelegateThatOnlyAnswersSelectorsIsAskedByPerformingThem) {
    make();
    auto plain = MakeObject<TBrwSelectorDelegate>();
    browser->setDelegate(plain);
    settle();
    QOBrowserTableView* t = table(0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->numberOfRows(), 4);
    EXPECT_EQ(BrwNameOf(t->itemAtRow(3)), "Docs");
    EXPECT_DOUBLE_EQ(t->rectOfRow(0).size.height, 30 + t->intercellSpacing().height);
    EXPECT_DOUBLE_EQ(t->rectOfRow(1).size.height, 20 + t->intercellSpacing().height);
    auto* cell = QOAsKind<QOTableCellView>(t->viewAtColumn_row_makeIfNecessary(0, 3, false));
    ASSERT_TRUE(cell && cell->textField());
    EXPECT_EQ(cell->textField()->stringValue()->utf8(), "~Docs");
    clickRow(0, 3);
    EXPECT_EQ(columns(), (TBrwNames{"(none)", "Docs"}));
    browser->setDelegate(nullptr);
}

// A delegate's answers that make no sense: a negative count, no child, widths and heights that
// are no numbers. The browser shows what it can and loses nothing.
class TBrwBadDelegate : public QOObject {
    QO_CLASS(TBrwBadDelegate, QOObject)
public:
    QOStrong<TBrwNode> root = BrwSmallTree();
    TBrwNode* nodeOf(QOObject* item) { return item ? QOAsKind<TBrwNode>(item) : root.get(); }
    QOInteger count(QOBrowser*, QOObject* item) {
        TBrwNode* n = nodeOf(item);
        return n == root.get() ? 4 : -5;
    }
    QOObject* child(QOBrowser*, QOInteger index, QOObject* item) {
        return index == 1 ? nullptr : nodeOf(item)->children[static_cast<size_t>(index)].get();
    }
    bool leaf(QOBrowser*, QOObject* item) { return nodeOf(item)->leaf; }
    double size(QOBrowser*, QOInteger, bool, double) { return std::nan(""); }
    double height(QOBrowser*, QOInteger, QOInteger) { return -3; }
};

QO_DEFINE_CLASS(TBrwBadDelegate, QOObject)
QO_METHOD(count, "browser:numberOfChildrenOfItem:")
QO_METHOD(child, "browser:child:ofItem:")
QO_METHOD(leaf, "browser:isLeafItem:")
QO_METHOD(size, "browser:shouldSizeColumn:forUserResize:toWidth:")
QO_METHOD(height, "browser:heightOfRow:inColumn:")
QO_END_CLASS

TEST_F(BrowserTest, SenselessAnswersOfTheDelegateShowWhatTheyCan) {
    make();
    auto bad = MakeObject<TBrwBadDelegate>();
    browser->setDelegate(bad);
    settle();
    QOBrowserTableView* t = table(0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->numberOfRows(), 4);
    EXPECT_DOUBLE_EQ(browser->widthOfColumn(0), 160);
    EXPECT_DOUBLE_EQ(t->rectOfRow(0).size.height, t->rowHeight() + t->intercellSpacing().height);
    // The row without an item shows nothing and opens nothing.
    EXPECT_EQ(t->itemAtRow(1), nullptr);
    EXPECT_EQ(t->viewAtColumn_row_makeIfNecessary(0, 1, false), nullptr);
    clickRow(0, 1);
    EXPECT_EQ(browser->lastColumn(), 0);
    // A folder whose count is negative shows an empty column.
    clickRow(0, 0);
    ASSERT_EQ(browser->lastColumn(), 1);
    EXPECT_EQ(table(1)->numberOfRows(), 0);
    // Widths that are no numbers change nothing.
    browser->setWidth_ofColumn(std::nan(""), 0);
    browser->setDefaultColumnWidth(-1);
    browser->setMinColumnWidth(std::nan(""));
    EXPECT_DOUBLE_EQ(browser->widthOfColumn(0), 160);
    EXPECT_DOUBLE_EQ(browser->defaultColumnWidth(), 160);
    browser->setDelegate(nullptr);
    EXPECT_EQ(browser->lastColumn(), 0);
    EXPECT_EQ(table(0)->numberOfRows(), 0);
}

// A column of 100,000 items asks for and makes only the rows it shows.
TEST_F(BrowserTest, ALargeColumnFetchesAndMakesOnlyTheVisibleRows) {
    auto root = BrwFolder("root");
    root->children.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        root->children.push_back(BrwFile("item " + std::to_string(i)));
    make(root);
    QOBrowserTableView* t = table(0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->numberOfRows(), 100000);
    EXPECT_LT(delegate->childCalls, 60);
    EXPECT_LT(t->_viewsMade(), 120u);
}

// The picture: the columns side by side from the leading edge with a divider each, the branch
// arrows only on folder rows, and the selection of the path in each column.
TEST_F(BrowserTest, ThePictureShowsArrowsOnFoldersAndThePathsSelectionInBothDirections) {
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_TRUE(backend);
    rovantest::TempDir dir;
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        make();
        browser->setSelectionIndexPath(QOIndexPath::indexPathWithIndexes({0, 0}));
        browser->_focusColumn(1);
        settle();
        ASSERT_EQ(columns(), (TBrwNames{"root", "Apps", "Alpha"}));
        ASSERT_EQ(drawingtest::WriteSnapshot(backend, window.get(), dir.path(),
                                             rtl ? "browser-rtl.png" : "browser-ltr.png"),
                  0);
        QOBitmapImageRep* picture = backend->imageOfWindow(window.get());
        ASSERT_TRUE(picture);
        auto at = [&](QOView* view, QOPoint p) {
            const QOPoint w = view->convertPoint_toView(p, nullptr);
            return drawingtest::PixelAt(picture, w.x, w.y);
        };
        auto isWhite = [](const drawingtest::RGBA& p) {
            return drawingtest::Near(p, drawingtest::kWhite, 8);
        };
        for (QOInteger c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            QOBrowserTableView* t = table(c);
            const QORect branch = t->rectOfColumn(1);
            // An unselected row: an arrow only where the item has children.
            for (QOInteger row = 0; row < t->numberOfRows(); ++row) {
                if (t->isRowSelected(row)) continue;
                const QORect r = t->rectOfRow(row);
                bool dark = false;
                for (double dx = 2; dx < branch.size.width - 2 && !dark; dx += 1)
                    for (double dy = -3; dy <= 3 && !dark; dy += 1)
                        dark = !isWhite(at(t, {branch.origin.x + dx, QORectGetMidY(r) + dy}));
                EXPECT_EQ(dark, !browser->_isLeafItem(t->itemAtRow(row))) << "row " << row;
            }
            // The path's row is drawn selected (the focused column emphasized), the others not.
            const QORect name = t->rectOfColumn(0);
            const QOInteger selected = t->selectedRow();
            ASSERT_EQ(selected, 0);
            const auto mark = at(t, {QORectGetMaxX(name) - 6, QORectGetMidY(t->rectOfRow(selected)) + 5});
            EXPECT_FALSE(isWhite(mark)) << mark;
            if (c == 1) {
                EXPECT_TRUE(drawingtest::Near(mark, {10, 107, 217, 255}, 8)) << mark;
            }
            EXPECT_TRUE(isWhite(at(t, {QORectGetMaxX(name) - 6, QORectGetMidY(t->rectOfRow(1)) + 5})));
        }
        // A divider at each column's trailing edge.
        QOBrowserColumnView* first = browser->_columnViewAtIndex(0);
        const QORect b = first->bounds();
        EXPECT_FALSE(isWhite(at(first, {rtl ? 0.5 : b.size.width - 0.5, b.size.height - 10})));
        TearDown();
        SetUp();
    }
}

} // namespace
