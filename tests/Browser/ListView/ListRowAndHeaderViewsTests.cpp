// The list's row view (dimming handed to its cells, reuse, opening its node) and its small views:
// the table header view's rectangles, the group title field and cell, the column view's group
// header cell layout, and the header fonts.
#include "Browser/DataSource/RV_TColumnGroupHeaderCellView.h"
#include "Browser/ListView/RV_TGroupTitleTextField.h"
#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListHeaderMetrics.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListRowView.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TTableHeaderView.h"

#include "Nodes/NodeTestSupport.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Ten points square, a side the group header test counts on: right to left the image starts at 200
// - 19 - 10 = 171. It is autoreleased, so a caller needs a pool in place and must not release it.
QOImage* SquareImage() {
    return static_cast<QOImage*>((new QOImage)->initWithSize({10, 10})->autorelease());
}

} // namespace

// Base and name cells that count how often the row sets their dimming.
class RVCountingListCellView : public RV_TListBaseCellView {
    QO_CLASS(RVCountingListCellView, RV_TListBaseCellView)
public:
    // Counts calls, not changes: setting the same value twice adds two. That lets a test see
    // whether the row filtered out a repeat.
    int dimmings = 0;
    void setDimmed(bool flag) override {
        ++dimmings;
        // The inherited setter still runs, so isDimmed() answers for the cell as it would without
        // the counter.
        RV_TListBaseCellView::setDimmed(flag);
    }
};

QO_DEFINE_CLASS(RVCountingListCellView, RV_TListBaseCellView)
QO_END_CLASS

class RVCountingNameCellView : public RV_TListNameCellView {
    QO_CLASS(RVCountingNameCellView, RV_TListNameCellView)
public:
    int dimmings = 0;
    void setDimmed(bool flag) override {
        ++dimmings;
        RV_TListNameCellView::setDimmed(flag);
    }
};

QO_DEFINE_CLASS(RVCountingNameCellView, RV_TListNameCellView)
QO_END_CLASS

// A flat outline of nodes whose rows are list row views: a name cell in column 0 and a plain
// base cell in column 1.
class RVListRowTestSource : public QOObject, public QOOutlineViewDataSource, public QOOutlineViewDelegate {
    QO_CLASS(RVListRowTestSource, QOObject)
public:
    // To be filled before the list is loaded; rows are served by index from here.
    TRENodeVector nodes;

    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        // A null item stands for the root, whose children are the nodes. Any other item has none,
        // which keeps the outline flat.
        return item ? 0 : static_cast<QOInteger>(nodes.size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject*) override {
        // The index is not checked; it has to lie below the count reported above.
        return ListViewItemForNode(nodes[static_cast<size_t>(index)]);
    }
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                           QOObject* item) override {
        return item;
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView*, QOTableColumn* column, QOObject*) override {
        // A null column, or one with another identifier, falls through to the plain base cell.
        const bool name = column && column->identifier()->isEqual(QOSTR("name"));
        QOView* made =
            name ? static_cast<QOView*>((new RVCountingNameCellView)->initWithFrame({{0, 0}, {200, 20}}))
                 : static_cast<QOView*>((new RVCountingListCellView)->initWithFrame({{0, 0}, {80, 20}}));
        // A new cell is made on each request and handed over autoreleased, so the caller must
        // retain what it keeps. Each cell's count therefore starts at 0.
        return static_cast<QOView*>(made->autorelease());
    }
    QOTableRowView* outlineView_rowViewForItem(QOOutlineView*, QOObject* item) override {
        auto* rowView = static_cast<RV_TListRowView*>(
            (new RV_TListRowView)->initWithFrame({{0, 0}, {280, 20}})->autorelease());
        // The node is set before the row is handed over, so a row made by the list has one from
        // the start; the reuse test relies on that.
        rowView->setNode(ListViewItemNode(item));
        return rowView;
    }
};

QO_DEFINE_CLASS(RVListRowTestSource, QOObject)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_objectValueForTableColumn_byItem, "outlineView:objectValueForTableColumn:byItem:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_METHOD(outlineView_rowViewForItem, "outlineView:rowViewForItem:")
QO_END_CLASS

// What a row view asks of its controller, recorded; it can be torn down.
class RVListRowTestDelegate : public QOObject, public TListRowViewDelegate, public TMarkTornDown {
    QO_CLASS(RVListRowTestDelegate, QOObject)
public:
    // One log for both calls, so that their order can be checked as well as their number.
    std::vector<std::string> heard;
    TRENodeVector selected;
    // Once this is true a row view answers null for its delegate, though the object is still
    // alive.
    bool tornDown = false;

    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) override {
        // Replaced rather than appended to: it holds the nodes of the latest call.
        selected = nodes;
        heard.push_back(extend ? "select extending" : "select");
    }
    void openSelection() override { heard.push_back("open"); }
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }
};

QO_DEFINE_CLASS(RVListRowTestDelegate, QOObject)
QO_ADOPTS(TListRowViewDelegate)
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

// A list delegate that has a header row view or not.
class RVHeaderTestDelegate : public QOObject, public TListViewDelegate {
    QO_CLASS(RVHeaderTestDelegate, QOObject)
public:
    // Null until a test sets it, which gives both cases, without and with a header row, from one
    // delegate.
    TQORef<QOTableRowView> header;
    QOTableRowView* headerRowView() const override { return header.get(); }
};

QO_DEFINE_CLASS(RVHeaderTestDelegate, QOObject)
QO_ADOPTS(TListViewDelegate)
QO_END_CLASS

namespace {

// The list is declared after its source, so it is destroyed first and its data source and delegate
// are still held while it goes.
struct RowScene {
    TQORef<RVListRowTestSource> source;
    TQORef<RV_TListView> list;

    RowScene() {
        source = AdoptQORef(static_cast<RVListRowTestSource*>((new RVListRowTestSource)->init()));
        // Two nodes, so that a test can change the first row and check that the second stayed as
        // it was.
        source->nodes = {nodetest::VirtualNode("one"), nodetest::VirtualNode("two")};
        list = AdoptQORef((new RV_TListView)->initWithFrame({{0, 0}, {280, 200}}));
        for (const char* identifier : {"name", "size"}) {
            TQORef<QOTableColumn> column = AdoptQORef(
                (new QOTableColumn)->initWithIdentifier(QOString::stringWithUTF8String(identifier)));
            // The widths add up to the list's own: 200 + 80 = 280.
            column->setWidth(identifier[0] == 'n' ? 200 : 80);
            list->addTableColumn(column.get());
        }
        list->setDataSource(source.get());
        list->setDelegate(source.get());
        // Loading comes last, when the columns, the nodes, the data source and the delegate are
        // all in place to be asked.
        list->reloadData();
    }
    // Passing true makes the row if it does not exist yet, so no window or display pass is needed
    // to get one.
    RV_TListRowView* row(QOInteger index) { return list->listRowViewAtRow_makeIfNecessary(index, true); }
};

// Column 0 because "name" is added first. The result is null when the row has no cell there of the
// counting class, which the first test asserts against before using it.
RVCountingNameCellView* NameCell(RV_TListRowView* row) {
    return qo_cast<RVCountingNameCellView>(row->viewAtColumn(0));
}
RVCountingListCellView* SizeCell(RV_TListRowView* row) {
    return qo_cast<RVCountingListCellView>(row->viewAtColumn(1));
}

// -- Row view.

TEST(ListRowView, DimmingReachesTheCellsOncePerChange) {
    // Declared before the scene, so it is drained after the scene has let go of its list and
    // source.
    QOAutoreleasePool pool;
    RowScene scene;
    RV_TListRowView* row = scene.row(0);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(NameCell(row), nullptr);
    ASSERT_NE(SizeCell(row), nullptr);
    // Taken as a baseline because filling the row may already have set the dimming; the checks
    // below count from here.
    const int nameBefore = NameCell(row)->dimmings;
    const int sizeBefore = SizeCell(row)->dimmings;

    row->setTextDimmed(true);
    EXPECT_TRUE(NameCell(row)->isDimmed());
    EXPECT_TRUE(SizeCell(row)->isDimmed());
    EXPECT_FALSE(NameCell(row)->iconImageView()->isDimmed()); // the icon is apart
    // The value is unchanged, so the row must not pass it on. After two calls each count stands at
    // one more than its baseline, not two.
    row->setTextDimmed(true);
    EXPECT_EQ(NameCell(row)->dimmings, nameBefore + 1);
    EXPECT_EQ(SizeCell(row)->dimmings, sizeBefore + 1);

    row->setIconDimmed(true);
    EXPECT_TRUE(NameCell(row)->iconImageView()->isDimmed());
    // Text and icon are separate states: undimming the icon leaves the name's text dimmed, as the
    // last check of this row shows.
    row->setIconDimmed(false);
    EXPECT_FALSE(NameCell(row)->iconImageView()->isDimmed());
    EXPECT_TRUE(NameCell(row)->isDimmed());

    // The other row is untouched.
    EXPECT_FALSE(SizeCell(scene.row(1))->isDimmed());
}

TEST(ListRowView, ACellAddedToADimmedRowShowsDimmedAtOnce) {
    QOAutoreleasePool pool;
    RowScene scene;
    RV_TListRowView* row = scene.row(0);
    // Both states are set before the new cells exist. As a repeat of the same value is not passed
    // on, setting it again later would not reach them; they must take it on being added.
    row->setTextDimmed(true);
    row->setIconDimmed(true);
    TQORef<RVCountingListCellView> late = AdoptQORef(static_cast<RVCountingListCellView*>(
        (new RVCountingListCellView)->initWithFrame({{0, 0}, {50, 20}})));
    TQORef<RVCountingNameCellView> lateName = AdoptQORef(static_cast<RVCountingNameCellView*>(
        (new RVCountingNameCellView)->initWithFrame({{0, 0}, {50, 20}})));
    // Adding the subview is the moment the row hands over its state. Nothing else is called before
    // the checks.
    row->addSubview(late.get());
    row->addSubview(lateName.get());
    EXPECT_TRUE(late->isDimmed());
    EXPECT_TRUE(lateName->isDimmed());
    EXPECT_TRUE(lateName->iconImageView()->isDimmed());
}

TEST(ListRowView, AReusedRowShowsNothingAndHasNoNodeOrDelegate) {
    QOAutoreleasePool pool;
    RowScene scene;
    RV_TListRowView* row = scene.row(0);
    TQORef<RVListRowTestDelegate> delegate =
        AdoptQORef(static_cast<RVListRowTestDelegate*>((new RVListRowTestDelegate)->init()));
    row->setDelegate(delegate.get());
    row->setTextDimmed(true);
    row->setIconDimmed(true);
    // Makes sure there is a node to lose; without it the check after the reuse would prove
    // nothing.
    ASSERT_TRUE(row->node());

    row->prepareForReuse();
    EXPECT_FALSE(row->node());
    EXPECT_EQ(row->delegate(), nullptr);
    EXPECT_FALSE(row->isTextDimmed());
    EXPECT_FALSE(row->isIconDimmed());
    // The cells stay in the row through the reuse, so the row must clear their dimming along with
    // its own flags, or the next item would start out dimmed.
    EXPECT_FALSE(SizeCell(row)->isDimmed());
    EXPECT_FALSE(NameCell(row)->isDimmed());
    EXPECT_FALSE(NameCell(row)->iconImageView()->isDimmed());
}

TEST(ListRowView, OpenNodeSelectsItAloneAndOpensUnlessTheControllerIsTornDown) {
    QOAutoreleasePool pool;
    const TRENode node = nodetest::VirtualNode("item");
    // No list is involved: opening a node needs just the row, its node and its delegate.
    TQORef<RV_TListRowView> row = AdoptQORef((new RV_TListRowView)->initWithFrame({{0, 0}, {100, 20}}));
    TQORef<RVListRowTestDelegate> delegate =
        AdoptQORef(static_cast<RVListRowTestDelegate*>((new RVListRowTestDelegate)->init()));
    row->setNode(node);
    row->setDelegate(delegate.get());
    row->openNode();
    // The order matters: openSelection() takes no node and acts on the selection, so the node must
    // be selected first. "select" rather than "select extending" shows that it replaces the
    // selection.
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"select", "open"}));
    EXPECT_EQ(delegate->selected, TRENodeVector{node});

    // Emptied so that the last check speaks for the second openNode() alone.
    delegate->heard.clear();
    // The test still holds the delegate, so the null that follows comes from the torn-down mark
    // and not from the object having gone.
    MarkTornDown(delegate.get());
    EXPECT_EQ(row->delegate(), nullptr);
    row->openNode();
    EXPECT_TRUE(delegate->heard.empty());
}

// -- Table header view.

TEST(ListTableHeaderView, HeaderRectanglesAreAsTallAsTheListsHeaderRow) {
    QOAutoreleasePool pool;
    TQORef<RV_TTableHeaderView> header = AdoptQORef(
        static_cast<RV_TTableHeaderView*>((new RV_TTableHeaderView)->initWithFrame({{0, 0}, {300, 23}})));
    TQORef<QOTableColumn> column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
    column->setWidth(120);

    // A table that is not a list, and a list without a delegate: the toolkit's rectangles.
    TQORef<QOTableView> table = AdoptQORef((new QOTableView)->initWithFrame({{0, 0}, {300, 100}}));
    table->addTableColumn(column.get());
    table->setHeaderView(header.get());
    // The qualified call goes past the override to the toolkit's own rectangle, which is the value
    // to compare with.
    const QORect plain = header->QOTableHeaderView::headerRectOfColumn(0);
    EXPECT_EQ(header->headerRectOfColumn(0).size.height, plain.size.height);
    // Detached here because the same header view is given to the list next.
    table->setHeaderView(nullptr);

    TQORef<RV_TListView> list = AdoptQORef((new RV_TListView)->initWithFrame({{0, 0}, {300, 100}}));
    TQORef<QOTableColumn> listColumn = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
    listColumn->setWidth(120);
    list->addTableColumn(listColumn.get());
    list->setHeaderView(header.get());
    // Asked again now that the header belongs to the list, since the x and width checks below
    // compare with this table's column.
    const QORect inherited = header->QOTableHeaderView::headerRectOfColumn(0);
    EXPECT_EQ(header->headerRectOfColumn(0).size.height, inherited.size.height);

    // A delegate without a header row view: 0 high; with one: its height. x and width stay.
    TQORef<RVHeaderTestDelegate> delegate =
        AdoptQORef(static_cast<RVHeaderTestDelegate*>((new RVHeaderTestDelegate)->init()));
    list->setDelegate(delegate.get());
    QORect rect = header->headerRectOfColumn(0);
    EXPECT_EQ(rect.size.height, 0);
    EXPECT_EQ(rect.origin.x, inherited.origin.x);
    EXPECT_EQ(rect.size.width, inherited.size.width);
    // The header row is added after the delegate was set and nothing is reloaded, so the height
    // must be asked of the delegate at each call. A height remembered from the check above would
    // still be 0.
    delegate->header =
        AdoptQORef((new QOTableRowView)->initWithFrame({{0, 0}, {300, ListHeaderRowHeight()}}));
    // The height of the header row view, not the 23 of the header view's own frame.
    EXPECT_EQ(header->headerRectOfColumn(0).size.height, 28);
    // The delegate is declared after the list and so is released before it; clearing it first
    // leaves the list nothing to reach for while it is destroyed.
    list->setDelegate(nullptr);
}

// -- Group title field and cell.

TEST(ListGroupTitle, TheFieldIsInTheHeaderStyleAndTheCellRefusesValueAndSelection) {
    QOAutoreleasePool pool;
    TQORef<RV_TGroupTitleTextField> field = AdoptQORef(static_cast<RV_TGroupTitleTextField*>(
        (new RV_TGroupTitleTextField)->initWithFrame({{0, 0}, {200, 20}})));
    // The field makes its own cell, and qo_cast gives null if that cell is of another class.
    auto* cell = qo_cast<RV_TGroupTitleTextCell>(field->cell());
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(field->font()->isEqual(ListHeaderTextFont()));
    EXPECT_TRUE(field->textColor()->isEqual(ListHeaderTextColor()));
    EXPECT_EQ(field->alignment(), kQOTextAlignmentNatural);
    EXPECT_EQ(cell->lineBreakMode(), kQOLineBreakByTruncatingMiddle);
    EXPECT_FALSE(cell->centerVertically());

    // An editable, enabled plain text cell lets its value be set; the group title's does not.
    TQORef<RV_TTextCell> plain = AdoptQORef(static_cast<RV_TTextCell*>((new RV_TTextCell)->init()));
    // Both cells are brought to the same state, so a difference in their answers below can only
    // come from their classes.
    for (QOCell* c : {static_cast<QOCell*>(plain.get()), static_cast<QOCell*>(cell)}) {
        c->setEditable(true);
        c->setEnabled(true);
        c->setStringValue(QOSTR("Today"));
    }
    // The control: if the plain cell refused too, the refusal on the next line would say nothing
    // about the group title's cell.
    ASSERT_TRUE(plain->accessibilityIsAttributeSettable(QOAccessibilityValueAttribute));
    EXPECT_FALSE(cell->accessibilityIsAttributeSettable(QOAccessibilityValueAttribute));
    EXPECT_FALSE(cell->accessibilityIsAttributeSettable(QOAccessibilitySelectedAttribute));
    // Compared with the plain cell instead of a fixed value, because the focused attribute keeps
    // the ordinary behaviour.
    EXPECT_EQ(cell->accessibilityIsAttributeSettable(QOAccessibilityFocusedAttribute),
              plain->accessibilityIsAttributeSettable(QOAccessibilityFocusedAttribute));
    // A caller may set a value without asking first whether it can, so the setter itself has to
    // ignore it; the text stays "Today".
    cell->accessibilitySetValue_forAttribute(QOSTR("Changed"), QOAccessibilityValueAttribute);
    cell->accessibilitySetValue_forAttribute(QOBoolean::True(), QOAccessibilitySelectedAttribute);
    EXPECT_TRUE(cell->stringValue()->isEqual(QOSTR("Today")));
}

TEST(ListHeaderMetrics, TheSortedFontIsTheHeaderStyleInBold) {
    QOAutoreleasePool pool;
    QOFont* plain = ListHeaderTextFont();
    QOFont* sorted = ListHeaderSortedTextFont();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(plain->pointSize(), QOFont::standardSizeForTextStyle(kListHeaderFontTextStyle));
    // Bold changes the weight and not the size, so a title keeps its point size when its column
    // becomes the sorted one.
    EXPECT_EQ(sorted->pointSize(), plain->pointSize());
    EXPECT_EQ(plain->symbolicTraits() & kQOFontBoldTrait, 0u);
    EXPECT_NE(sorted->symbolicTraits() & kQOFontBoldTrait, 0u);
    EXPECT_TRUE(ListHeaderRowViewBackgroundColor(true, false)->isEqual(QOColor::clearColor()));
    EXPECT_TRUE(ListHeaderRowViewBackgroundColor(false, true)->isEqual(QOColor::clearColor()));
}

// -- The column view's group header cell.

struct GroupHeaderCase {
    bool leftToRight;
    bool image;
    // Set, it removes the one-point shift in y that the image and title otherwise have.
    bool floating;
};

TEST(ColumnGroupHeaderCellView, PlacesTheImageAndTitleByDirectionImageAndFloating) {
    constexpr double kW = 200, kH = 24;
    // Six of the eight combinations: floating is tried with an image, in both directions.
    const GroupHeaderCase cases[] = {
        {true, false, false},  {true, true, false},  {true, true, true},
        {false, false, false}, {false, true, false}, {false, true, true},
    };
    for (const GroupHeaderCase& c : cases) {
        SCOPED_TRACE(std::string(c.leftToRight ? "LTR" : "RTL") + (c.image ? " image" : "") +
                     (c.floating ? " floating" : ""));
        // One pool for each case, so its views and image are gone before the next begins.
        QOAutoreleasePool pool;
        TQORef<RV_TGroupTitleTextField> field = AdoptQORef(static_cast<RV_TGroupTitleTextField*>(
            (new RV_TGroupTitleTextField)->initWithFrame({{0, 0}, {kW, kH}})));
        field->setStringValue(QOSTR("Red"));
        TQORef<RV_TColumnGroupHeaderCellView> cell =
            AdoptQORef((new RV_TColumnGroupHeaderCellView)
                           ->initWithFrame_withGroupTextField({{0, 0}, {kW, kH}}, field.get()));
        cell->setUserInterfaceLayoutDirection(c.leftToRight ? QOUserInterfaceLayoutDirectionLeftToRight
                                                            : QOUserInterfaceLayoutDirectionRightToLeft);
        ASSERT_EQ(cell->textField(), field.get());
        ASSERT_NE(cell->imageView(), nullptr);
        EXPECT_TRUE(cell->imageView()->isHidden());
        if (c.image) cell->setTagImage(SquareImage());
        cell->setInFloatingHeader(c.floating);
        // Called directly, after direction, image and floating state are set, since the frames
        // below depend on all three.
        cell->layout();

        // In a floating header the content is centred; elsewhere its y is one less.
        const double dy = c.floating ? 0 : -1;
        const QORect image = cell->imageView()->frame();
        EXPECT_EQ(cell->imageView()->isHidden(), !c.image);
        // The position holds for a hidden image view too. Left to right it is 19; right to left
        // 200 - 19 - 10 = 171.
        EXPECT_EQ(image.origin.x, c.leftToRight ? 19 : kW - 19 - 10);
        // With a height of 24 the centred y is floor(14 * 0.5) = 7, so 7 when floating and 6
        // otherwise.
        EXPECT_EQ(image.origin.y, std::floor((kH - 10) * 0.5) + dy);

        const double th = field->idealSize().height;
        // These are distances from the left and right edges in both directions, despite the names.
        // Left to right without an image the title starts at 19 and is 200 - 19 - 5 = 176 wide;
        // with one it starts at 32 and is 163 wide.
        double leading = 19, trailing = 5;
        if (c.leftToRight && c.image) leading = 19 + 10 + 3;
        if (!c.leftToRight) {
            leading = 5;
            // The mirror image: with the image at 171 the right distance is 200 - 171 + 3 = 32,
            // and the width 200 - 5 - 32 = 163, the same as left to right.
            trailing = c.image ? kW - image.origin.x + 3 : 19;
        }
        const QORect title = field->frame();
        EXPECT_EQ(title.origin.x, leading);
        EXPECT_EQ(title.size.width, kW - leading - trailing);
        EXPECT_EQ(title.origin.y, std::floor((kH - th) * 0.5) + dy);
        EXPECT_EQ(title.size.height, th);
    }
}

TEST(ColumnGroupHeaderCellView, OnlyAChangeOfImageVisibilityAsksForLayoutAndFloatingBoldsTheTitle) {
    QOAutoreleasePool pool;
    TQORef<RV_TGroupTitleTextField> field = AdoptQORef(static_cast<RV_TGroupTitleTextField*>(
        (new RV_TGroupTitleTextField)->initWithFrame({{0, 0}, {200, 24}})));
    TQORef<RV_TColumnGroupHeaderCellView> cell =
        AdoptQORef((new RV_TColumnGroupHeaderCellView)
                       ->initWithFrame_withGroupTextField({{0, 0}, {200, 24}}, field.get()));
    // Two separate images of one size, so that swapping them changes the picture but not the space
    // it takes.
    QOImage* red = SquareImage();
    QOImage* blue = SquareImage();

    // Cleared before each step, so that a request for layout found afterwards comes from that
    // step.
    cell->setNeedsLayout(false);
    cell->setTagImage(red);
    EXPECT_TRUE(cell->needsLayout());
    EXPECT_EQ(cell->tagImage(), red);
    cell->setNeedsLayout(false);
    cell->setTagImage(red); // the same image again
    EXPECT_FALSE(cell->needsLayout());
    cell->setTagImage(blue); // another image, still shown
    // The title's place depends on whether an image is shown, not on which one, so a swap need not
    // move anything.
    EXPECT_FALSE(cell->needsLayout());
    EXPECT_EQ(cell->tagImage(), blue);
    cell->setTagImage(nullptr);
    EXPECT_TRUE(cell->needsLayout());
    EXPECT_TRUE(cell->imageView()->isHidden());

    cell->setNeedsLayout(false);
    cell->setInFloatingHeader(false); // unchanged
    EXPECT_FALSE(cell->needsLayout());
    // Floating shifts the image and title by a point, hence the layout.
    cell->setInFloatingHeader(true);
    EXPECT_TRUE(cell->needsLayout());
    // Called by hand, as no display pass runs here; the font is checked after it has had its
    // chance to follow the floating state.
    cell->updateLayer();
    EXPECT_TRUE(field->font()->isEqual(ListHeaderSortedTextFont()));
    cell->setInFloatingHeader(false);
    cell->updateLayer();
    EXPECT_TRUE(field->font()->isEqual(ListHeaderTextFont()));
}

TEST(ListOutlineClass, ResponsiveScrollingFollowsItsTunable) {
    // The question goes to the class and not to a view, so no list has to be made.
    const auto* cls = QOTableViewClass::Of(RV_TListView::Class());
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->isCompatibleWithResponsiveScrolling());
    // The toolkit's own outline class answers no, so the list's yes is its own and not inherited.
    EXPECT_FALSE(QOTableViewClass::Of(QOOutlineView::Class())->isCompatibleWithResponsiveScrolling());
}

} // namespace
