// Tables and outlines on screen: a window with a table (header, columns one of them hidden, a
// group row, alternating rows, a selected row) and an outline (disclosure triangles, two levels of
// indentation, a floating group row after scrolling), drawn left to right and right to left to
// PNG files, checked by pixels.

#include "tests/Platform/Toolkit/TableTestSupport.h"

#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace tabletest;
using drawingtest::Near;
using drawingtest::PixelAt;
using drawingtest::RGBA;
using toolkittest::Adopt;
using toolkittest::MakeObject;

QOColor* Colour(double r, double g, double b) {
    return QOColor::colorWithSRGBRed_green_blue_alpha(r, g, b, 1);
}

// Marks each cell with its column's colour; row 0 is a group row.
class TDrwTableSource : public TTblSource {
    QO_CLASS(TDrwTableSource, TTblSource)
public:
    bool tableView_isGroupRow(QOTableView*, QOInteger row) { return row == 0; }
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                             QOInteger row) override {
        auto* cell =
            static_cast<TTblCellView*>(TTblSource::tableView_viewForTableColumn_row(table, column, row));
        // The cell marks only its leading corner, which leaves the rest of the row's background
        // visible for the pixel checks on stripes and selection.
        cell->markOnly = true;
        // A group row is asked for without a column, so a null column gets an identifier of its
        // own and ends up with the last colour, purple.
        const std::string id = column ? column->identifier()->utf8() : "group";
        cell->fill = id == "c0"   ? Colour(1, 0, 0)
                     : id == "c1" ? Colour(0, 0.6, 0)
                     : id == "c3" ? Colour(0, 0, 1)
                                  : Colour(0.5, 0, 0.5);
        return cell;
    }
};

QO_DEFINE_CLASS(TDrwTableSource, TTblSource)
QO_METHOD(tableView_isGroupRow, "tableView:isGroupRow:")
QO_END_CLASS

// An outline of two groups, each with folders holding files; the groups are group rows.
class TDrwItem : public QOObject {
    QO_CLASS(TDrwItem, QOObject)
public:
    std::string name;
    bool group = false;
    std::vector<QOStrong<TDrwItem>> children;
};

QO_DEFINE_CLASS(TDrwItem, QOObject)
QO_END_CLASS

class TDrwOutlineSource : public QOObject, public QOOutlineViewDataSource, public QOOutlineViewDelegate {
    QO_CLASS(TDrwOutlineSource, QOObject)
public:
    // Owns the tree. The outline is handed plain pointers into it, so the items must stay here
    // while the outline shows them.
    std::vector<QOStrong<TDrwItem>> top;
    // A null item stands for the root, whose children are the top items. The other methods go
    // through here and need no root case for listing children.
    const std::vector<QOStrong<TDrwItem>>& childrenOf(QOObject* item) {
        return item ? static_cast<TDrwItem*>(item)->children : top;
    }
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        return static_cast<QOInteger>(childrenOf(item).size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger i, QOObject* item) override {
        return childrenOf(item)[static_cast<size_t>(i)].get();
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject* item) override {
        // Files have no children, so only groups and folders can be expanded.
        return !childrenOf(item).empty();
    }
    bool outlineView_isGroupItem(QOOutlineView*, QOObject* item) override {
        // There is no root case here: the item must not be null.
        return static_cast<TDrwItem*>(item)->group;
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView* outline, QOTableColumn* column,
                                                QOObject*) override {
        QOString* identifier = column ? column->identifier() : QOSTR("group");
        auto* cell = static_cast<TTblCellView*>(outline->makeViewWithIdentifier_owner(identifier, this));
        // A cell is created only when there is none to reuse. It gets the identifier it was asked
        // for by, so that a later request can find it again.
        if (!cell) {
            cell = static_cast<TTblCellView*>((new TTblCellView)->initWithFrame(QOZeroRect)->autorelease());
            cell->setIdentifier(identifier);
        }
        cell->markOnly = true;
        cell->fill = column ? Colour(1, 0.5, 0) : Colour(0.5, 0, 0.5);
        return cell;
    }
};

QO_DEFINE_CLASS(TDrwOutlineSource, QOObject)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_isGroupItem, "outlineView:isGroupItem:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_END_CLASS

QOStrong<TDrwItem> Item(const std::string& name, bool group = false) {
    auto item = MakeObject<TDrwItem>();
    item->name = name;
    item->group = group;
    return item;
}

class TableDrawingTest : public toolkittest::ToolkitFixture {
protected:
    // The last pass of the test leaves the application right to left, so the direction is put back
    // for whatever runs next.
    void TearDown() override {
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        ToolkitFixture::TearDown();
    }
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
};

// Each pass builds a window with both views, settles the layout, takes one picture and compares
// single pixels with expected colours. Sample points are computed from the views' own geometry, so
// the same checks serve both directions.
TEST_F(TableDrawingTest, TablesAndOutlinesDrawInBothDirections) {
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_TRUE(backend);
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        // Set before any view of this pass is created, so that all of them are built for this
        // direction.
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        auto window = toolkittest::MakeWindow({{50, 50}, {940, 470}}, QOWindowStyleMaskResizable);
        window->setBackgroundColor(QOColor::whiteColor());

        // The table: four columns, the third hidden; row 0 a group row; row 3 selected.
        auto tableScroll = Adopt((new QOScrollView)->initWithFrame({{10, 10}, {440, 448}}));
        window->contentView()->addSubview(tableScroll);
        auto table = Adopt((new QOTableView)->initWithFrame({{0, 0}, {440, 100}}));
        for (int c = 0; c < 4; c++) {
            auto column = Adopt((new QOTableColumn)->initWithIdentifier(Str("c" + std::to_string(c))));
            column->setTitle(Str("Col " + std::to_string(c)));
            column->setWidth(100);
            // The hidden column keeps its place in the numbering, so the last column is still
            // index 3 in the checks below.
            column->setHidden(c == 2);
            table->addTableColumn(column);
        }
        table->setColumnAutoresizingStyle(QOTableViewNoColumnAutoresizing);
        table->setUsesAlternatingRowBackgroundColors(true);
        auto tableSource = MakeObject<TDrwTableSource>();
        std::vector<std::string> names;
        for (int i = 0; i < 30; i++)
            names.push_back("row " + std::to_string(i));
        tableSource->setRows(names);
        tableScroll->setDocumentView(table);
        table->setDataSource(tableSource);
        table->setDelegate(tableSource);
        // Passing false replaces the selection instead of adding to it.
        table->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(3), false);

        // The outline: groups with folders (expanded) holding files.
        auto outlineScroll = Adopt((new QOScrollView)->initWithFrame({{480, 10}, {440, 448}}));
        window->contentView()->addSubview(outlineScroll);
        auto outline =
            Adopt(static_cast<QOOutlineView*>((new QOOutlineView)->initWithFrame({{0, 0}, {440, 100}})));
        auto column = Adopt((new QOTableColumn)->initWithIdentifier(Str("name")));
        column->setWidth(400);
        outline->addTableColumn(column);
        outline->setColumnAutoresizingStyle(QOTableViewNoColumnAutoresizing);
        outline->setIndentationPerLevel(16);
        auto outlineSource = MakeObject<TDrwOutlineSource>();
        for (int g = 0; g < 2; g++) {
            auto group = Item("group " + std::to_string(g), true);
            for (int f = 0; f < 3; f++) {
                auto folder = Item("folder");
                for (int k = 0; k < 4; k++)
                    folder->children.push_back(Item("file"));
                group->children.push_back(folder);
            }
            outlineSource->top.push_back(group);
        }
        outlineScroll->setDocumentView(outline);
        outline->setDataSource(outlineSource);
        outline->setDelegate(outlineSource);
        // A null item expands from the root; the loop after it then expands each group explicitly
        // as well.
        outline->expandItem_expandChildren(nullptr, true);
        for (auto& group : outlineSource->top)
            outline->expandItem_expandChildren(group, true);
        // Each group takes one row plus three folders of five rows, the folder itself and its four
        // files: 16 rows per group and 32 in all. A smaller count would mean that something stayed
        // collapsed, and the row numbers used below would be wrong.
        ASSERT_EQ(outline->numberOfRows(), 2 * (1 + 3 * 5));
        // The window has to be key, since the selection colour checked below depends on it.
        window->makeKeyAndOrderFront(nullptr);
        // Scroll the outline so that the first group floats.
        outlineScroll->contentView()->scrollToPoint({0, 50});
        // Pending work from the set-up and the scrolling runs first, then both views are tiled, so
        // the picture and the rectangles read later describe the same layout.
        rovantest::DrainMainRunLoop();
        table->_tileIfNeeded();
        outline->_tileIfNeeded();

        const std::string name = rtl ? "tables-rtl.png" : "tables-ltr.png";
        ASSERT_EQ(drawingtest::WriteSnapshot(backend, window, dir.path(), name), 0);
        // All pixel checks read this one picture, so it must be taken after the layout has
        // settled.
        QOBitmapImageRep* picture = backend->imageOfWindow(window);
        ASSERT_TRUE(picture);
        // Points are given in a view's own coordinates and turned into window coordinates, which
        // is how the picture is sampled.
        auto at = [&](QOView* view, QOPoint p) {
            QOPoint w = view->convertPoint_toView(p, nullptr);
            return PixelAt(picture, w.x, w.y);
        };
        // The selected row in the selected-content colour of a key window.
        QORect selected = table->rectOfRow(3);
        // The middle of column 1 lies away from the cells' corner marks, so these samples show the
        // row's background.
        QORect c1 = table->rectOfColumn(1);
        EXPECT_TRUE(
            Near(at(table, {QORectGetMidX(c1), QORectGetMidY(selected)}), RGBA{10, 107, 217, 255}, 4));
        // Alternating rows: row 1 on the stripe, row 2 on the background.
        EXPECT_TRUE(Near(at(table, {QORectGetMidX(c1), QORectGetMidY(table->rectOfRow(1))}),
                         RGBA{245, 245, 245, 255}, 2));
        EXPECT_TRUE(
            Near(at(table, {QORectGetMidX(c1), QORectGetMidY(table->rectOfRow(2))}), drawingtest::kWhite, 2));
        // Cells mark their leading corner; the hidden column takes no width, so column 3 follows 1.
        QORect cell3 = table->frameOfCellAtColumn_row(3, 5);
        const double lead3 = rtl ? QORectGetMaxX(cell3) - 4 : cell3.origin.x + 4;
        EXPECT_TRUE(Near(at(table, {lead3, cell3.origin.y + 4}), RGBA{0, 0, 255, 255}, 2));
        // Left to right, column 3 starts where column 1 ends. Right to left it lies one column
        // further left: 100 of width plus 3 of spacing.
        EXPECT_EQ(QORectGetMinX(table->rectOfColumn(3)), rtl ? QORectGetMinX(c1) - 103 : QORectGetMaxX(c1));
        // Header dividers at each shown column's trailing edge, not beside it.
        QOTableHeaderView* header = table->headerView();
        for (QOInteger c : {0, 1, 3}) {
            QORect h = header->headerRectOfColumn(c);
            // Half a point inside the edge is the middle of a line one point wide. The second
            // sample, 8 points in, must be plain background, which catches a divider drawn too
            // wide or in the wrong place.
            const double edge = rtl ? h.origin.x + 0.5 : QORectGetMaxX(h) - 0.5;
            const double inside = rtl ? h.origin.x + 8 : QORectGetMaxX(h) - 8;
            EXPECT_TRUE(Near(at(header, {edge, 6}), RGBA{230, 230, 230, 255}, 4))
                << "divider of column " << c;
            EXPECT_TRUE(Near(at(header, {inside, 6}), drawingtest::kWhite, 2))
                << "beside the divider of " << c;
        }
        // The second level is indented one step further than the first.
        const QOInteger folderRow = 6, fileRow = 7;
        ASSERT_EQ(outline->levelForRow(fileRow), 2);
        QORect folderCell = outline->frameOfCellAtColumn_row(0, folderRow);
        QORect fileCell = outline->frameOfCellAtColumn_row(0, fileRow);
        // Indentation is taken from the leading side. Left to right the file's cell starts 16
        // further in; right to left its left edge stays put and its right edge moves.
        EXPECT_EQ(std::fabs(fileCell.origin.x - folderCell.origin.x), rtl ? 0 : 16);
        // Right to left the gap on the right includes two levels of 16, as the file is at level 2.
        // Left to right that side is trailing, and only the 1.5 points remain.
        EXPECT_EQ(QORectGetMaxX(outline->rectOfColumn(0)) - QORectGetMaxX(fileCell),
                  rtl ? 1.5 + 2 * 16 + 16 : 1.5);
        const double fileLead = rtl ? QORectGetMaxX(fileCell) - 4 : fileCell.origin.x + 4;
        const double folderLeadInFileRow = rtl ? QORectGetMaxX(folderCell) - 4 : folderCell.origin.x + 4;
        EXPECT_TRUE(Near(at(outline, {fileLead, fileCell.origin.y + 4}), RGBA{255, 128, 0, 255}, 3));
        // At the folder's leading position the file's row must not show the mark, or the extra
        // indentation was not drawn. The wide tolerance of 40 makes this check stricter, since
        // even a roughly similar colour fails it.
        EXPECT_FALSE(
            Near(at(outline, {folderLeadInFileRow, fileCell.origin.y + 4}), RGBA{255, 128, 0, 255}, 40));
        // The first group floats at the top of the scrolled outline.
        QORect visible = outlineScroll->contentView()->documentVisibleRect();
        const double groupLead = rtl ? QORectGetMaxX(outline->rectOfRow(0)) - 4 : 4;
        // The outline is scrolled by 50, so this samples 4 points below the visible top, at about
        // 54. Finding the group's purple there shows that its row is drawn at the top of the view
        // and not at its own place.
        EXPECT_TRUE(Near(at(outline, {groupLead, visible.origin.y + 4}), RGBA{128, 0, 128, 255}, 3));
        // Takes this window off the screen before the next pass builds and shows its own.
        window->orderOut(nullptr);
    }
}

} // namespace
