/*
 * Lays out and draws a header row of the list and handles its mouse events, both for the row of
 * column titles and for group headers that can float. The row takes its columns, cells and outline
 * from a weakly held delegate and keeps its cells in column order. A layout pass matches the cells
 * to the columns and then fills and places them; a display pass decides which cells and separators
 * show. A row that starts to float becomes the delegate's current header row and turns the earlier
 * one off. A press is sorted into a resize, a click or a column drag, and during a drag the titles
 * and triangles shift between cells while a separate cell follows the pointer.
 */
#include "Browser/ListView/RV_TListHeaderRowView.h"

#include "Browser/DataSource/TSortBy.h"
#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Browser/ListView/RV_TListHeaderMetrics.h"
#include "Browser/ListView/RV_TListRowView.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Commands/RV_TContextMenu.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/TTrackingLoop.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Tags/TagImages.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_PROTOCOL(TListHeaderRowViewDelegate,
                   {"headerRowView:viewForTableColumn:", "headerRowView:updateCellView:forTableColumn:",
                    "headerRowViewColumns", "listView", "isGrouping", "indexForNode:",
                    "setResizeCursorForColumn:", "resizeColumnFromRight:withEvent:", "menuForColumnHeaders",
                    "headerRowView", "setHeaderRowView:"})

RV_TListHeaderCellView* TListHeaderRowViewDelegate::headerRowView_viewForTableColumn(RV_TListHeaderRowView*,
                                                                                     QOTableColumn*) {
    // Without a cell from the delegate, updateCellViews() stops adding cells, so a row can have
    // fewer cells than columns. The loops that walk both take the smaller count.
    return nullptr;
}

std::vector<TQORef<QOTableColumn>> TListHeaderRowViewDelegate::headerRowViewColumns() {
    return {};
}

int64_t TListHeaderRowViewDelegate::indexForNode(const TRENode&) const {
    // This value makes updateNextFloatingHeader() return before it works out a row.
    return kBrowserViewNodeNotFound;
}

QO_DEFINE_CLASS(RV_TListHeaderRowView, QOTableRowView)
QO_METHOD(updateNextFloatingHeader, "updateNextFloatingHeader")
QO_METHOD(setNeedsDisplayForColumn_draggedDelta, "setNeedsDisplayForColumn:draggedDelta:")
QO_END_CLASS

namespace {

// The band of the header at the top of the visible list, and the margin within which the last
// column's separator gives way to the row's edge.
constexpr double kTopStripHeight = 28;
constexpr double kLastSeparatorEdgeMargin = 8;
// A press becomes a drag once the pointer has moved more than this (squared, in points).
constexpr double kClickSlopSquared = 9;
// Tracking: left mouse up or dragged (68).
constexpr QOEventMask kTrackingMask = QOEventMaskLeftMouseUp | QOEventMaskLeftMouseDragged;
constexpr QOTrackingAreaOptions kHeaderTrackingOptions =
    QOTrackingMouseEnteredAndExited | QOTrackingMouseMoved | QOTrackingActiveInActiveApp |
    QOTrackingAssumeInside | QOTrackingInVisibleRect; // 835
// The tag circle of a tag group's header.
constexpr QOSize kGroupTagImageSize{10, 10};

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

RV_TListHeaderRowView* RV_TListHeaderRowView::initWithFrame_delegate(QORect frame,
                                                                     TListHeaderRowViewDelegate* delegate) {
    if (!QOTableRowView::initWithFrame(frame)) return nullptr;
    return commonInit(delegate, frame);
}

RV_TListHeaderRowView*
RV_TListHeaderRowView::initAsGroupHeader_node_delegate(QORect frame, const TRENode& node,
                                                       TListHeaderRowViewDelegate* delegate) {
    if (!initWithFrame_delegate(frame, delegate)) return nullptr;
    // Stored directly, without the layout and display requests that setNode() makes for a row
    // already in use.
    _node = node;
    return this;
}

// The delegate has to be set before updateCellViews(), which gets the columns and cells from it.
// The drag cell is made before that call as well, so that it can be added as a subview above the
// new column cells.
RV_TListHeaderRowView* RV_TListHeaderRowView::commonInit(TListHeaderRowViewDelegate* delegate, QORect frame) {
    // The outline places its rows by their frames, and the layout engine would take a row that
    // left its frame untranslated for one of its own: the row keeps the translation. It draws
    // through its layer, so that each display decides which cells show (updateLayer).
    setWantsLayer(true);
    // -1 means that there is no sort column; setSortColumnIndex() also takes it, to remove the
    // triangle.
    _sortColumnIndex = -1;
    _isSortAscending = true;
    setDelegate(delegate);
    // -1 means that no drag is under way; only then does performLayout() write the column titles.
    _columnBeingDragged = -1;
    _cellViews.clear();
    double firstWidth = 0;
    if (RV_TListView* outline = delegate ? delegate->listView() : nullptr)
        if (QOTableColumn* first = outline->_columnAtIndex(0)) firstWidth = first->width();
    // The drag cell starts with the first column's width, or 0 when there is no outline or column.
    // The drag steps later give it the frame of the cell it stands for.
    TAutoRef<RV_TListHeaderCellView*> dragCell(
        (new RV_TListHeaderCellView)->initWithFrame(QORect{{0, 0}, {firstWidth, frame.size.height}}));
    _cellViewForDrag = dragCell.get();
    _cellViewForDrag->setSortTriangleHidden(true);
    _cellViewForDrag->setHidden(true);
    _cellViewForDrag->setDragging(true);
    _cellViewForDrag->setPressed(true);
    updateCellViews();
    setGroupRowStyle(1);
    setSelectionHighlightStyle(QOTableViewSelectionHighlightStyleNone);
    return this;
}

RV_TListHeaderRowView::~RV_TListHeaderRowView() = default;

void RV_TListHeaderRowView::dealloc() {
    // The tracking area has this row as its owner, so it is taken off before the row goes away.
    if (_headerTrackingArea) {
        removeTrackingArea(_headerTrackingArea.get());
        _headerTrackingArea = nullptr;
    }
    _delegate = nullptr;
    QOTableRowView::dealloc();
}

TListHeaderRowViewDelegate* RV_TListHeaderRowView::delegate() const {
    return _delegate.Lock();
}

void RV_TListHeaderRowView::setDelegate(TListHeaderRowViewDelegate* delegate) {
    if (delegate == _delegate.Lock()) return;
    _delegate = delegate;
    // The inset is read once, here, and kept for performLayout(). A null delegate, or one that has
    // no outline yet, leaves the earlier inset in place.
    if (RV_TListView* outline = delegate ? delegate->listView() : nullptr)
        _tableInset = TableViewRowInset(outline);
}

void RV_TListHeaderRowView::setNode(const TRENode& node) {
    if (node == _node) return;
    _node = node;
    // Layout writes the new node's name and tag into the name cell; display works out again which
    // cells show.
    setNeedsLayout(true);
    setNeedsDisplay(true);
}

// The triangle leaves the old cell before the index changes. For an index other than -1 the cells
// are then matched to the columns, so that a column just added already has a cell to carry the
// triangle. An index beyond the cells is still stored, but no cell shows a triangle for it.
void RV_TListHeaderRowView::setSortColumnIndex(QOInteger index) {
    if (index == _sortColumnIndex) return;
    if (_sortColumnIndex >= 0 && size_t(_sortColumnIndex) < _cellViews.size())
        _cellViews[size_t(_sortColumnIndex)]->setSortTriangleHidden(true);
    _sortColumnIndex = index;
    if (index == -1) return;
    updateCellViews();
    if (index < 0 || size_t(index) >= _cellViews.size()) return;
    RV_TListHeaderCellView* cell = _cellViews[size_t(index)].get();
    cell->setSortAscending(_isSortAscending);
    cell->setSortTriangleHidden(false);
}

void RV_TListHeaderRowView::setSortAscending(bool ascending) {
    if (ascending == _isSortAscending) return;
    // The direction is kept even without a sort column; setSortColumnIndex() hands it to the next
    // cell that takes the triangle.
    _isSortAscending = ascending;
    if (_sortColumnIndex >= 0 && size_t(_sortColumnIndex) < _cellViews.size())
        _cellViews[size_t(_sortColumnIndex)]->setSortAscending(ascending);
}

// ---------------------------------------------------------------------------------------------
// Cells and layout

void RV_TListHeaderRowView::updateCellViews() {
    // Cells and columns are matched by index alone, and the row grows or shrinks at its end. With
    // 5 columns and 3 cells, cells 3 and 4 are asked for; with 2 columns and 3 cells, cell 2 is
    // removed. When columns merely change places the cells stay, and the next layout gives them
    // new titles and widths.
    TListHeaderRowViewDelegate* owner = delegate();
    if (!owner) return;
    const std::vector<TQORef<QOTableColumn>> columns = owner->headerRowViewColumns();
    const size_t before = _cellViews.size();
    while (_cellViews.size() < columns.size()) {
        TQORef<RV_TListHeaderCellView> cell(
            owner->headerRowView_viewForTableColumn(this, columns[_cellViews.size()].get()));
        // Trying the same index again could go on for ever, so a missing cell ends the loop.
        if (!cell) break;
        DisableTAMIC_Workaround27089186(cell.get());
        addSubview(cell.get());
        _cellViews.push_back(cell);
    }
    while (_cellViews.size() > columns.size()) {
        _cellViews.back()->removeFromSuperview();
        _cellViews.pop_back();
    }
    // After a change in the number of cells the drag cell is taken out and added again. That makes
    // it the last subview, so it draws above the column cells.
    if (_cellViews.size() != before && _cellViewForDrag) {
        DisableTAMIC_Workaround27089186(_cellViewForDrag.get());
        _cellViewForDrag->removeFromSuperview();
        addSubview(_cellViewForDrag.get());
    }
}

void RV_TListHeaderRowView::layout() {
    // performLayout() places no more cells than there are, so new columns must get theirs first.
    updateCellViews();
    performLayout();
    QOTableRowView::layout();
}

void RV_TListHeaderRowView::performLayout() {
    TListHeaderRowViewDelegate* owner = delegate();
    RV_TListView* outline = owner ? owner->listView() : nullptr;
    if (!outline) return;
    const std::vector<TQORef<QOTableColumn>> columns = owner->headerRowViewColumns();
    // Hidden columns are passed over, so that the inset goes to the outermost columns that show.
    // Both stay -1 when none shows.
    QOInteger firstVisible = -1;
    QOInteger lastVisible = -1;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i] || columns[i]->isHidden()) continue;
        if (firstVisible < 0) firstVisible = QOInteger(i);
        lastVisible = QOInteger(i);
    }
    const double inset = _tableInset;
    const bool leftToRight = IsLTRLocalization(this);
    const double height = bounds().size.height;
    // x is the edge at which the next cell begins, and it moves away from the leading side. With
    // widths 200 and 80, an inset of 10 and a row 300 wide, the cells take 210 and 90 points: from
    // the left they start at 0 and 210, from the right at 90 and 0.
    double x = leftToRight ? 0 : bounds().size.width;
    const size_t count = std::min(columns.size(), _cellViews.size());
    for (size_t i = 0; i < count; ++i) {
        QOTableColumn* column = columns[i].get();
        RV_TListHeaderCellView* cell = _cellViews[i].get();
        double width = outline->rectOfColumn(QOInteger(i)).size.width;
        // A single visible column is both first and last, and gets the inset once.
        if (QOInteger(i) == firstVisible)
            width += inset;
        else if (QOInteger(i) == lastVisible)
            width += inset;
        double cellX = x;
        // A hidden column leaves x alone, so the cells after it close the gap, though its own cell
        // still gets a frame.
        if (!column->isHidden()) {
            if (leftToRight) {
                x += width;
            } else {
                x -= width;
                cellX = x;
            }
        }
        cell->setFrame(QORect{{cellX, 0}, {width, height}});
        // The delegate goes first, so the margins, title and tag set below have the last word.
        owner->headerRowView_updateCellView_forTableColumn(this, cell, column);

        const TSortBy key = IdentifierToSortBy(column->identifier(), 'dnam');
        if (key == 'ubqt') {
            cell->setLeftTextMargin(7);
            cell->setRightTextMargin(7);
        } else if (key == 'dnam') {
            cell->setLeftTextMargin(45);
            cell->setRightTextMargin(5);
        } else {
            cell->setLeftTextMargin(5);
            cell->setRightTextMargin(5);
        }

        RV_TTextField* title = cell->titleTextField();
        // In a group header the name cell shows the node's name instead of the column's title. The
        // tag is looked up when the property call returns 0; in other cases it stays null, which
        // hides the circle.
        if (isGroupHeader() && key == 'dnam') {
            const TString name = _node.Name();
            if (title) title->setStringValue(const_cast<QOString*>(name.StringRef()));
            int16_t label = 0;
            QOImage* tag = nullptr;
            if (_node.GetPropertyAsInt16('labl', label) == 0)
                tag = TagItemCompositeImage(kGroupTagImageSize, {int32_t(label)}, kTagImageVariantOutlined,
                                            false, false);
            cell->setTagImage(tag);
        } else {
            cell->setTagImage(nullptr);
            // During a drag the titles belong to the drag steps: the dragged column's place is
            // blank and the cells it passed have their new titles. A layout in between must not
            // write over them.
            if (_columnBeingDragged < 0 && title) title->setStringValue(column->title());
        }
        if (title) title->setAlignment(kQOTextAlignmentNatural);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void RV_TListHeaderRowView::updateLayer() {
    performUpdateLayer();
    QOTableRowView::updateLayer();
    // The background is set after the base class has run, so that this colour is the one that
    // stays.
    const bool windowIsKey = window() && window()->isKeyWindow();
    setBackgroundColor(ListHeaderRowViewBackgroundColor(isFloating(), windowIsKey));
}

void RV_TListHeaderRowView::performUpdateLayer() {
    TListHeaderRowViewDelegate* owner = delegate();
    RV_TListView* outline = owner ? owner->listView() : nullptr;
    if (!outline) return;
    RV_TListHeaderRowView* current = owner->headerRowView();

    // 1. The band the header takes at the top of the visible list.
    QORect strip = outline->visibleRect();
    if (QOWindow* win = window()) {
        const QORect content =
            outline->superview()
                ? outline->superview()->convertRect_fromView(win->contentLayoutRect(), nullptr)
                : win->contentLayoutRect();
        strip = QOIntersectionRect(content, strip);
    }
    // The height alone is replaced: the band begins where the visible part does, and a row that
    // touches its 28 points counts as at the top.
    strip.size.height = kTopStripHeight;

    // 2. Whether this row covers the header band: floating, or at the top under a shown header row.
    const bool atTop = !isFloating() && current && !current->isHidden() && QOIntersectsRect(frame(), strip);
    const bool covering = isFloating() || atTop;

    const std::vector<TQORef<QOTableColumn>> columns = owner->headerRowViewColumns();
    const size_t count = std::min(columns.size(), _cellViews.size());
    for (size_t i = 0; i < count; ++i) {
        RV_TListHeaderCellView* cell = _cellViews[i].get();
        const bool isNameColumn = IdentifierToSortBy(columns[i]->identifier(), 'dnam') == 'dnam';
        // 3.1 The titles of a group header fade in as the header above it scrolls away. Without
        // a header row view (nothing to divide by) they show fully.
        double fade = 1;
        // With a header 28 points high of which 7 are still visible, the fade is (28 - 7) / 28 =
        // 0.75, and it reaches 1 when none of it is visible. The current header row itself keeps
        // 1.
        if (current != this && atTop && current) {
            const double full = current->bounds().size.height;
            if (full > 0) fade = (full - current->visibleRect().size.height) / full;
        }
        // At full strength the next group's header is asked to display, so that it works out its
        // own cells and fade again.
        if (atTop && fade == 1) updateNextFloatingHeader();
        // A covering row shows a cell for each column that is not hidden. The name cell is left
        // out of the fade, because it also shows while the row is further down the list, where it
        // stands alone without triangle or separator.
        if (covering) {
            cell->setHidden(columns[i]->isHidden());
            if (!isNameColumn) cell->setAlphaValue(fade);
            cell->setSeparatorHidden(false);
        } else {
            cell->setHidden(!isNameColumn);
            cell->setSortTriangleHidden(true);
            cell->setSeparatorHidden(true);
        }
    }

    // 4. The last visible column's separator gives way to the row's edge.
    if (!covering) return;
    // Walks back from the last column, past hidden ones, and stops at the first that shows, so at
    // most one separator is hidden here. This has to follow the loop above, which turns the
    // separators on.
    for (size_t i = count; i-- > 0;) {
        if (columns[i]->isHidden()) continue;
        RV_TListHeaderCellView* cell = _cellViews[i].get();
        const QORect cellFrame = cell->frame();
        const QORect rowBounds = bounds();
        // In a row 600 points wide the line is at 592: a cell that ends at 595 loses its
        // separator, one that ends at 590 keeps it. From right to left the cell's left edge is
        // tested instead, and a cell that starts less than 8 points in loses it.
        if (IsLTRLocalization(this)) {
            if (QORectGetMaxX(cellFrame) > QORectGetMaxX(rowBounds) - kLastSeparatorEdgeMargin)
                cell->setSeparatorHidden(true);
        } else if (rowBounds.origin.x + kLastSeparatorEdgeMargin > cellFrame.origin.x) {
            cell->setSeparatorHidden(true);
        }
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Floating

void RV_TListHeaderRowView::setFloating(bool floating) {
    // Turning one row on turns others off through this same method. For a row that does not float,
    // this test ends the call at once.
    if (floating == isFloating()) return;
    QOTableRowView::setFloating(floating);
    TListHeaderRowViewDelegate* owner = delegate();
    if (floating) {
        // The area lets a floating row follow the pointer and show the resize cursor over its
        // dividers. It goes away again when the row stops floating.
        TAutoRef<QOTrackingArea*> area(
            (new QOTrackingArea)
                ->initWithRect_options_owner_userInfo(visibleRect(), kHeaderTrackingOptions, this, nullptr));
        if (_headerTrackingArea) removeTrackingArea(_headerTrackingArea.get());
        _headerTrackingArea = area.get();
        addTrackingArea(_headerTrackingArea.get());
        if (owner) {
            // The earlier header row stops floating before this one is recorded in its place.
            // Ending the floating state does not clear the record here, so a row can be the
            // current header row without floating.
            RV_TListHeaderRowView* current = owner->headerRowView();
            if (current && current != this) current->setFloating(false);
            owner->setHeaderRowView(this);
        }
    } else if (_headerTrackingArea) {
        removeTrackingArea(_headerTrackingArea.get());
        _headerTrackingArea = nullptr;
    }
    for (const TQORef<RV_TListHeaderCellView>& cell : _cellViews)
        cell->setInFloatingHeader(floating);
    if (!floating) return;
    RV_TListView* outline = owner ? owner->listView() : nullptr;
    // The list's row 0 need not be the row the delegate had recorded, so it is turned off as well.
    // It is looked up without being made, since a row that has no view has no floating state to
    // end.
    if (outline && outline->rowForView(this) != 0)
        if (auto* first = qo_cast<RV_TListHeaderRowView>(outline->rowViewAtRow_makeIfNecessary(0, false)))
            if (first != this) first->setFloating(false);
}

void RV_TListHeaderRowView::setFrameOrigin(QOPoint origin) {
    QOTableRowView::setFrameOrigin(origin);
    TListHeaderRowViewDelegate* owner = delegate();
    // A move of the floating header changes how much of it still covers the band, so the next
    // group's header must display again to keep its fade in step.
    if (owner && owner->isGrouping() && isFloating() && !isHidden()) updateNextFloatingHeader();
}

void RV_TListHeaderRowView::updateNextFloatingHeader() {
    TListHeaderRowViewDelegate* owner = delegate();
    if (!owner || !owner->isGrouping()) return;
    RV_TListView* outline = owner->listView();
    if (!outline) return;
    const int64_t row = owner->indexForNode(_node);
    if (row == kBrowserViewNodeNotFound || row < 0) return;
    QOObject* item = ListViewItemForNode(_node);
    // A group at row 4 with 3 children has the next header at 4 + 3 + 1 = 8 when it is expanded,
    // and at 5 when it is collapsed.
    const QOInteger shown = outline->isItemExpanded(item) ? outline->numberOfChildrenOfItem(item) : 0;
    const QOInteger next = QOInteger(row) + shown + 1;
    // Nothing follows the last group.
    if (next >= outline->numberOfRows()) return;
    if (QOTableRowView* view = outline->rowViewAtRow_makeIfNecessary(next, false))
        view->setNeedsDisplay(true);
}

// ---------------------------------------------------------------------------------------------
// Column drags

void RV_TListHeaderRowView::setNeedsDisplayForColumn_draggedDelta(QOInteger column, double delta) {
    // One step of a drag: column is the place the dragged column now has, and delta is the drag
    // cell's distance from it. The first part runs when that place has changed, and relies on the
    // delegate's columns being in their new order already. The second part moves the drag cell on
    // each step with a valid column.
    TListHeaderRowViewDelegate* owner = delegate();
    if (_columnBeingDragged >= 0 && column != _columnBeingDragged && column >= 0 &&
        size_t(column) < _cellViews.size() && size_t(_columnBeingDragged) < _cellViews.size()) {
        setNeedsLayout(true);
        setNeedsDisplay(true);
        // The cells between take the titles of the columns now at their places, and the dragged
        // column's triangle moves with it. A step can pass hidden columns too (they take no
        // room), so the triangles and directions rotate as the columns did, rather than the
        // two ends swapping, which would leave the triangle on a column the drag passed.
        const size_t from = size_t(_columnBeingDragged);
        const size_t to = size_t(column);
        std::vector<TQORef<QOTableColumn>> columns;
        if (owner) columns = owner->headerRowViewColumns();
        const size_t low = std::min(from, to), high = std::max(from, to);
        for (size_t i = low; i <= high; ++i) {
            RV_TTextField* title = _cellViews[i]->titleTextField();
            if (!title) continue;
            // The place under the drag cell stays blank, because the drag cell carries the title.
            if (i == to)
                title->setStringValue(QOSTR(""));
            else if (i < columns.size())
                title->setStringValue(columns[i]->title());
        }
        // The looks are copied out before a cell changes, so that none is read after it has been
        // overwritten.
        std::vector<std::pair<bool, bool>> looks;
        for (size_t i = low; i <= high; ++i)
            looks.emplace_back(_cellViews[i]->isSortTriangleHidden(), _cellViews[i]->isSortAscending());
        // A drag from 1 to 3 turns the looks A, B, C of cells 1 to 3 into B, C, A. A drag from 3
        // to 1 rotates through the reverse iterators and gives C, A, B.
        if (from < to)
            std::rotate(looks.begin(), looks.begin() + 1, looks.end());
        else
            std::rotate(looks.rbegin(), looks.rbegin() + 1, looks.rend());
        for (size_t i = low; i <= high; ++i) {
            _cellViews[i]->setSortTriangleHidden(looks[i - low].first);
            _cellViews[i]->setSortAscending(looks[i - low].second);
        }
        // The next step starts from this place, and trackColumnDrag() reads it as the final one
        // once the drag is over.
        _columnBeingDragged = column;
    }
    if (column < 0 || size_t(column) >= _cellViews.size() || !_cellViewForDrag) return;
    QORect frame = _cellViews[size_t(column)]->frame();
    frame.origin.x += delta;
    // In a row 600 points wide, a 100-point cell can move between 0 and 500. The upper limit is
    // applied first, so a cell wider than the row ends at 0 and not at a negative place.
    const double limit = bounds().size.width - frame.size.width;
    frame.origin.x = std::max(0.0, std::min(frame.origin.x, limit));
    _cellViewForDrag->setFrame(frame);
}

void RV_TListHeaderRowView::trackColumnDrag(QOInteger column, QOEvent* dragEvent) {
    TListHeaderRowViewDelegate* owner = delegate();
    RV_TListView* outline = owner ? owner->listView() : nullptr;
    if (!outline || column < 0 || size_t(column) >= _cellViews.size()) return;
    // Put back at the end. Outside a drag this is -1, which lets the next layout write the titles
    // again.
    const QOInteger previous = _columnBeingDragged;
    _columnBeingDragged = column;
    RV_TListHeaderCellView* clicked = _cellViews[size_t(column)].get();
    // The look is copied before the clicked cell is emptied below, so that the drag cell has its
    // title and triangle. The dragging and pressed states are set after the copy, and so hold
    // whatever the clicked cell's own states are.
    _cellViewForDrag->cloneFrom(clicked);
    _cellViewForDrag->setDragging(true);
    _cellViewForDrag->setPressed(true);
    // Held here because the cell's title is about to be replaced by an empty one.
    TQORef<QOString> keptTitle(clicked->titleTextField() ? clicked->titleTextField()->stringValue()
                                                         : nullptr);
    {
        // The drag cell shows for the length of this block. The switcher reads the hidden state,
        // sets it to false and puts the old value back at the block's end.
        TSelectorValueSwitcher<bool> shown([this] { return _cellViewForDrag->isHidden(); },
                                           [this](bool hidden) { _cellViewForDrag->setHidden(hidden); },
                                           false);
        clicked->setSortTriangleHidden(true);
        if (clicked->titleTextField()) clicked->titleTextField()->setStringValue(QOSTR(""));
        // The drag runs inside this call. Drag steps that arrive meanwhile can change
        // _columnBeingDragged, so it may differ from column afterwards.
        if (QOTableHeaderView* header = outline->headerView())
            header->_reorderColumn_withEvent(column, dragEvent);
    }
    QOInteger found = -1;
    // The sort column is found by its triangle. If the drag cell shows one, the dragged column is
    // the sort column, and its index is where the drag ended. Otherwise the triangle is on one of
    // the row's cells, perhaps shifted by the drag steps. With no triangle at all the result is
    // -1.
    if (!_cellViewForDrag->isSortTriangleHidden()) {
        found = _columnBeingDragged;
    } else {
        for (size_t i = 0; i < _cellViews.size(); ++i)
            if (!_cellViews[i]->isSortTriangleHidden()) {
                found = QOInteger(i);
                break;
            }
    }
    // An equal index means that the sort column has kept its place, as when a column is dropped
    // where it began; the clicked cell then gets back its title, and its triangle if it had one.
    // If the sort column went from 2 to 4, found is 4 and setSortColumnIndex() moves the triangle
    // there.
    if (found == _sortColumnIndex) {
        if (clicked->titleTextField()) clicked->titleTextField()->setStringValue(keptTitle.get());
        if (found == column) clicked->setSortTriangleHidden(false);
    } else {
        setSortColumnIndex(found);
    }
    clicked->setNeedsDisplay(true);
    // This layout comes after the drag state is put back, so it gives the cells the titles of
    // their columns.
    setNeedsLayout(true);
    _columnBeingDragged = previous;
}

// ---------------------------------------------------------------------------------------------
// Dividers and the cursor

QOInteger RV_TListHeaderRowView::mouseInDivider(QOEvent* event) {
    if (!event) return -1;
    const QOPoint point = convertPoint_fromView(event->locationInWindow(), nullptr);
    // The result counts visible cells, not columns: with column 1 hidden, the divider after column
    // 2 is number 1. columnForDivider() turns it back by counting visible columns, so the two
    // agree as long as a cell is hidden exactly when its column is.
    QOInteger counted = 0;
    for (const TQORef<RV_TListHeaderCellView>& cell : _cellViews) {
        if (cell->isHiddenOrHasHiddenAncestor()) continue;
        const bool shown = !cell->isSeparatorHidden();
        // A separator that is hidden counts too, so the last column can still be resized at the
        // row's edge, where performUpdateLayer() hides its separator.
        if ((shown && cell->hitTestInSeparator_evenIfHidden(point, false)) ||
            (!shown && cell->hitTestInSeparator_evenIfHidden(point, true)))
            return counted;
        ++counted;
    }
    return -1;
}

QOTableColumn* RV_TListHeaderRowView::columnForDivider(QOInteger index) {
    TListHeaderRowViewDelegate* owner = delegate();
    if (!owner || index < 0) return nullptr;
    QOInteger counted = 0;
    for (const TQORef<QOTableColumn>& column : owner->headerRowViewColumns()) {
        if (column->isHidden()) continue;
        if (counted++ == index) return column.get();
    }
    return nullptr;
}

void RV_TListHeaderRowView::updateCursor(QOEvent* event) {
    QOWindow* win = window();
    if (!win || !win->isKeyWindow()) return;
    QOTableColumn* column = columnForDivider(mouseInDivider(event));
    if (!column) {
        // The arrow is set just once, on leaving a divider, so that moves elsewhere over the row
        // do not override a cursor set by another view.
        if (_isCursorOverDivider) {
            _isCursorOverDivider = false;
            QOCursor::arrowCursor()->set();
        }
        return;
    }
    _isCursorOverDivider = true;
    // Asked again on each move over a divider, since the pointer can pass straight from one
    // column's divider to another's.
    if (TListHeaderRowViewDelegate* owner = delegate()) owner->setResizeCursorForColumn(column);
}

void RV_TListHeaderRowView::mouseEntered(QOEvent* event) {
    updateCursor(event);
}

void RV_TListHeaderRowView::mouseExited(QOEvent* event) {
    updateCursor(event);
}

void RV_TListHeaderRowView::mouseMoved(QOEvent* event) {
    updateCursor(event);
}

// ---------------------------------------------------------------------------------------------
// Clicks

void RV_TListHeaderRowView::mouseDown(QOEvent* event) {
    // A click that stands for a secondary click shows the menu instead.
    if (RV_TContextMenu::handleMouseDownAsRightMouseDown(event)) return;
    handleMouseDown(event);
}

// The columns' menu, for a right click on the header or on any of its title cells: the click's
// view asks its superviews in turn, and the header answers before the list below it.
QOMenu* RV_TListHeaderRowView::menuForEvent(QOEvent* event) {
    TListHeaderRowViewDelegate* owner = delegate();
    if (QOMenu* menu = owner ? owner->menuForColumnHeaders() : nullptr) return menu;
    return QOTableRowView::menuForEvent(event);
}

void RV_TListHeaderRowView::handleMouseDown(QOEvent* event) {
    // The resize, the click and the drag run code outside this row that may drop it from the list,
    // and its cells are used afterwards. The outline is held below for the same reason.
    TQORef<RV_TListHeaderRowView> keep(this);
    TListHeaderRowViewDelegate* owner = delegate();
    RV_TListView* outline = owner ? owner->listView() : nullptr;
    if (!event || !outline) return;
    // 1. Only the list's header row and the floating group header take clicks.
    if (outline->rowForView(this) != 0 && owner->headerRowView() != this) return;
    TQORef<RV_TListView> keepOutline(outline);
    auto* outlineDelegate = qo_protocol_cast<QOOutlineViewDelegate>(owner->qoObject());

    // 2. A press on a divider resizes, a double click fits.
    const QOInteger divider = mouseInDivider(event);
    if (divider >= 0) {
        TQORef<QOTableColumn> column(columnForDivider(divider));
        if (!column) return;
        // The first press of a double click has a count of 1 and goes to the resize; the second
        // has 2 and fits the column. The fitted width is cut to whole points, 83.7 to 83.
        if (event->clickCount() == 1) {
            owner->resizeColumnFromRight_withEvent(column.get(), event);
        } else if (outlineDelegate) {
            const QOInteger index = outline->columnWithIdentifier(column->identifier());
            if (index < 0) return;
            column->setWidth(std::floor(outlineDelegate->outlineView_sizeToFitWidthOfColumn(outline, index)));
        }
        return;
    }

    // 3. The column under the press.
    const QOPoint start = outline->convertPoint_fromView(event->locationInWindow(), nullptr);
    const QOInteger clicked = outline->columnAtPoint(start);
    if (clicked < 0) return;
    TQORef<QOTableColumn> clickedColumn(outline->_columnAtIndex(clicked));

    // 4. The pressed look, on the clicked cell and the trailing separator before it.
    auto setPressedLook = [this](QOInteger pressedIndex) {
        // The cell before is the nearest one that shows: with cell 2 hidden and cell 3 pressed,
        // cell 1 is told that its neighbour is pressed. It is known only after the first pass,
        // hence the second. An index of -1 clears both states on each cell.
        QOInteger before = -1;
        for (size_t i = 0; i < _cellViews.size(); ++i) {
            _cellViews[i]->setPressed(QOInteger(i) == pressedIndex);
            if (QOInteger(i) < pressedIndex && !_cellViews[i]->isHidden()) before = QOInteger(i);
        }
        for (size_t i = 0; i < _cellViews.size(); ++i)
            _cellViews[i]->setNextCellViewPressed(pressedIndex >= 0 && QOInteger(i) == before);
    };
    setPressedLook(clicked);

    // 5. A release within 3 points is a click; further is a drag.
    for (;;) {
        QOEvent* next = NextEventForTrackingLoop(this, kTrackingMask);
        // No further event ends the press without a click; the pressed look is still cleared after
        // the loop.
        if (!next) break;
        if (next->type() == QOEventTypeLeftMouseUp) {
            if (outlineDelegate)
                outlineDelegate->outlineView_didClickTableColumn(outline, clickedColumn.get());
            break;
        }
        const QOPoint p = outline->convertPoint_fromView(next->locationInWindow(), nullptr);
        // The distance is taken from the press itself and not added up over moves. 2 across and 2
        // down gives 8, still a click; 3 across and 1 down gives 10, a drag.
        const double dx = p.x - start.x;
        const double dy = p.y - start.y;
        if (dx * dx + dy * dy <= kClickSlopSquared) continue;
        // Cleared before the drag starts, so that the drag cell alone looks pressed.
        setPressedLook(-1);
        // The name column never moves: its drag ends here, with no click.
        if (clicked != 0) trackColumnDrag(clicked, next);
        return;
    }
    setPressedLook(-1);
}

QOTableRowView* RV_TListHeaderRowView::firstRowViewIfAvailable() {
    TListHeaderRowViewDelegate* owner = delegate();
    RV_TListView* outline = owner ? owner->listView() : nullptr;
    if (!outline) return nullptr;
    // The search starts below row 0 and passes over rows of other kinds, such as group headers,
    // until it meets a list row. No views are made here, so the first row without one ends the
    // search with null, even if a list row further down has a view.
    for (QOInteger row = 1; row < outline->numberOfRows(); ++row) {
        QOTableRowView* view = outline->rowViewAtRow_makeIfNecessary(row, false);
        if (!view) return nullptr;
        if (qo_cast<RV_TListRowView>(view)) return view;
    }
    return nullptr;
}
