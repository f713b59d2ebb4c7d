/*
 * Draws a table's header row and runs its mouse gestures: clicking a title, dragging a divider to
 * resize, and dragging a header to move its column. Column positions are asked of the table each
 * time, so drawing and hit testing follow the layout even in the middle of a drag. mouseDown
 * chooses the gesture; trackResize and trackMove then run their own event loops until the button
 * is released. During a move, fDraggedColumn and fDraggedDistance carry the progress to drawRect,
 * which also hands each cell its sort state and writing direction just before drawing it.
 */
#include "Platform/Toolkit/QOTableHeaderView.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOTableViewPrivate.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Horizontal travel that turns a press on a title into a column move; anything less can still end
// as a click.
constexpr double kColumnDragThreshold = 3;
// Reach on either side of a divider, which makes the zone that grabs it 6 wide.
constexpr double kDividerSlop = 3;
constexpr double kTitleInset = 4;
constexpr double kIndicatorSize = 7;

using QOControlSupport::NextTrackingEvent;

bool RightToLeft(const QOView* view) {
    return view->userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Header cells

QO_DEFINE_CLASS(QOTableHeaderCell, QOCell)
QO_END_CLASS

QOTableHeaderCell::QOTableHeaderCell() = default;
QOTableHeaderCell::~QOTableHeaderCell() = default;

QOTableHeaderCell* QOTableHeaderCell::init() {
    QOCell::init();
    setType(QOTextCellType);
    setStringValue(QOString::emptyString());
    setLineBreakMode(kQOLineBreakByTruncatingTail);
    setFont(QOFont::systemFontOfSize(QOFont::smallSystemFontSize()));
    return this;
}

void QOTableHeaderCell::copySettingsInto(QOCell* other) const {
    QOCell::copySettingsInto(other);
    // The target may be a plain cell, which has no sort state to receive.
    if (auto* header = QOAsKind<QOTableHeaderCell>(other)) {
        header->fSortShown = fSortShown;
        header->fSortAscending = fSortAscending;
    }
}

QOSize QOTableHeaderCell::cellSize() const {
    QOSize size = QOCell::cellSize();
    // Adds 8 for the two insets, and 11 more while the sort mark is shown. A natural width of 60
    // becomes 68 unsorted and 79 sorted, so fitting a column to its header depends on the sort
    // state at that moment.
    size.width += 2 * kTitleInset + (fSortShown ? kIndicatorSize + kTitleInset : 0);
    return size;
}

QORect QOTableHeaderCell::sortIndicatorRectForBounds(QORect bounds) const {
    const bool rtl = baseWritingDirection() == QOWritingDirectionRightToLeft;
    // In bounds from x 0, 100 wide and 21 high, the mark sits at x 89 and y 7; right to left it
    // sits at x 4.
    double x = rtl ? bounds.origin.x + kTitleInset : QORectGetMaxX(bounds) - kTitleInset - kIndicatorSize;
    double y = bounds.origin.y + (bounds.size.height - kIndicatorSize) / 2;
    return {{x, y}, {kIndicatorSize, kIndicatorSize}};
}

void QOTableHeaderCell::drawSortIndicatorWithFrame_inView_ascending_priority(QORect frame, QOView* view,
                                                                             bool ascending,
                                                                             QOInteger priority) {
    // Only priority 0, the first sort key, gets a mark.
    if (priority != 0) return;
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    QORect r = sortIndicatorRectForBounds(frame);
    // A null view counts as not flipped.
    const bool flipped = view && view->isFlipped();
    // Ascending points up: on screen, towards the smaller y of a flipped view.
    const bool tipAtMinY = ascending == flipped;
    GXContextRef gx = ctx->GXContext();
    QOColor::secondaryLabelColor()->setFill();
    GXContextBeginPath(gx);
    // For a mark at x 89, y 7 in a flipped view, ascending puts the base along y 14 and the tip at
    // (92.5, 7).
    double tip = tipAtMinY ? r.origin.y : QORectGetMaxY(r);
    double base = tipAtMinY ? QORectGetMaxY(r) : r.origin.y;
    GXContextMoveToPoint(gx, r.origin.x, base);
    GXContextAddLineToPoint(gx, QORectGetMaxX(r), base);
    GXContextAddLineToPoint(gx, QORectGetMidX(r), tip);
    GXContextClosePath(gx);
    GXContextFillPath(gx);
}

void QOTableHeaderCell::drawInteriorWithFrame_inView(QORect frame, QOView* view) {
    QORect text = QOInsetRect(frame, kTitleInset, 0);
    if (fSortShown) {
        // A frame 100 wide leaves 92 after the insets and 81 beside the mark. The text then ends
        // at x 85, 4 short of the mark at 89; right to left, it starts at x 15, 4 after the mark's
        // end.
        text.size.width -= kIndicatorSize + kTitleInset;
        if (baseWritingDirection() == QOWritingDirectionRightToLeft)
            text.origin.x += kIndicatorSize + kTitleInset;
    }
    QOString* title = stringValue();
    if (title && title->length()) {
        QOTextAttributes a = textAttributes();
        a.foregroundColor = QOColor::secondaryLabelColor();
        a.lineBreakMode = kQOLineBreakByTruncatingTail;
        QOSize size = QOTextSizeWithAttributes(title->utf8(), a);
        // Centres the line: 13 high text in a 23 high frame moves down by 5. In a frame lower than
        // the text the offset stays 0 and the height is cut to the frame, so the text does not
        // start above it.
        text.origin.y += std::max(0.0, (text.size.height - size.height) / 2);
        text.size.height = std::min(text.size.height, size.height);
        QOTextDrawInRect(title->utf8(), text, a);
    }
    // Gets the full frame, not the narrowed text rectangle, because the mark's position is
    // measured from the frame's own edge.
    if (fSortShown) drawSortIndicatorWithFrame_inView_ascending_priority(frame, view, fSortAscending, 0);
}

void QOTableHeaderCell::drawWithFrame_inView(QORect frame, QOView* view) {
    // No background or border is drawn here; the header view fills those itself.
    drawInteriorWithFrame_inView(frame, view);
}

// ---------------------------------------------------------------------------------------------
// The header view

QO_DEFINE_CLASS(QOTableHeaderView, QOView)
QO_END_CLASS

QOTableHeaderView::QOTableHeaderView() = default;
QOTableHeaderView::~QOTableHeaderView() = default;

QOTableHeaderView* QOTableHeaderView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}

void QOTableHeaderView::setTableView(QOTableView* tableView) {
    fTableView = tableView;
    setNeedsDisplay(true);
}

void QOTableHeaderView::_setAlignTitleWithDataCell(bool flag) {
    fAlignTitleWithDataCell = flag;
    setNeedsDisplay(true);
}

QORect QOTableHeaderView::headerRectOfColumn(QOInteger column) {
    if (!fTableView) return QOZeroRect;
    // The table's x positions are used unchanged, so the header must share the table's horizontal
    // coordinates. A column without width gives the zero rectangle, which drawRect skips.
    QORect c = fTableView->rectOfColumn(column);
    if (c.size.width <= 0) return QOZeroRect;
    return {{c.origin.x, 0}, {c.size.width, bounds().size.height}};
}

QOInteger QOTableHeaderView::columnAtPoint(QOPoint point) const {
    if (!fTableView) return -1;
    for (QOInteger i = 0; i < fTableView->numberOfColumns(); i++) {
        QORect c = fTableView->rectOfColumn(i);
        // The y coordinate is ignored, which lets trackMove ask with y 0. The right edge is
        // excluded: with columns at 0 to 100 and 100 to 180, x 100 belongs to the second. Columns
        // without width cannot be hit.
        if (c.size.width > 0 && point.x >= c.origin.x && point.x < QORectGetMaxX(c)) return i;
    }
    return -1;
}

QOInteger QOTableHeaderView::_columnForDividerAtPoint(QOPoint point) const {
    if (!fTableView) return -1;
    const bool rtl = RightToLeft(fTableView);
    QOInteger best = -1;
    // Starts above the slop so that a divider exactly 3 away still qualifies.
    double bestDistance = kDividerSlop + 1;
    for (QOInteger i = 0; i < fTableView->numberOfColumns(); i++) {
        QORect c = fTableView->rectOfColumn(i);
        if (c.size.width <= 0) continue;
        // A divider belongs to the column it ends, which right to left means the column's left
        // edge.
        double edge = rtl ? c.origin.x : QORectGetMaxX(c);
        double d = std::fabs(point.x - edge);
        // The nearest divider wins: with edges at 100 and 104, x 103 picks the second. On a tie,
        // as at x 102, the column with the lower index is kept.
        if (d <= kDividerSlop && d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool QOTableHeaderView::acceptsFirstMouse(QOEvent*) {
    return true;
}

void QOTableHeaderView::_drawHeaderDragImageForColumn(QOInteger column) {
    if (!fTableView) return;
    QOTableColumn* tc = fTableView->_columnAtIndex(column);
    if (!tc || !tc->headerCell()) return;
    // The slot is the column's current place in the table; adding the dragged distance puts the
    // header under the pointer.
    QORect r = QOOffsetRect(headerRectOfColumn(column), fDraggedDistance, 0);
    QOControlSupport::FillRoundedRect(r, 0, QOColor::controlColor()->colorWithAlphaComponent(0.9));
    tc->headerCell()->drawWithFrame_inView(r, this);
}

void QOTableHeaderView::drawRect(QORect dirtyRect) {
    QOControlSupport::FillRoundedRect(dirtyRect, 0, QOColor::controlBackgroundColor());
    if (!fTableView) return;
    const bool rtl = RightToLeft(fTableView);
    QOSortDescriptor* first = nullptr;
    // Only the first sort descriptor is looked at, so at most one sort key is marked however many
    // the table has.
    if (QOArray* descriptors = fTableView->sortDescriptors(); descriptors && descriptors->count())
        first = QOAsKind<QOSortDescriptor>(descriptors->objectAtIndex(0));
    for (QOInteger i = 0; i < fTableView->numberOfColumns(); i++) {
        QOTableColumn* tc = fTableView->_columnAtIndex(i);
        QORect r = headerRectOfColumn(i);
        // The dragged column leaves its slot empty here and is painted at the end of the pass.
        if (QORectIsEmpty(r) || !QOIntersectsRect(r, dirtyRect) || i == fDraggedColumn) continue;
        if (QOTableHeaderCell* cell = tc->headerCell()) {
            QOSortDescriptor* prototype = tc->sortDescriptorPrototype();
            // Columns match by sort key, while the direction comes from the table's descriptor and
            // not from the column's prototype. A column without a prototype or key shows no mark.
            const bool sorted = first && prototype && first->key() && prototype->key() &&
                                first->key()->isEqualToString(prototype->key());
            cell->_setSortIndicator(sorted, sorted && first->ascending());
            cell->setBaseWritingDirection(rtl ? QOWritingDirectionRightToLeft
                                              : QOWritingDirectionLeftToRight);
            QORect title = r;
            if (fAlignTitleWithDataCell) {
                // The title starts where the column's cells start.
                const double inset = fTableView->intercellSpacing().width / 2;
                // The cell adds its own inset of 4, so only the difference is applied. With a
                // spacing of 17 the inset is 4.5 and the title starts 8.5 in; with a spacing of 3
                // the difference is negative and 0 is used.
                title = QOInsetRect(r, inset - kTitleInset > 0 ? inset - kTitleInset : 0, 0);
            }
            cell->drawWithFrame_inView(title, this);
        }
        // The divider at the column's trailing edge.
        double x = rtl ? r.origin.x : QORectGetMaxX(r) - 1;
        // Stops 3 short of the top and bottom; in a header lower than 6 the height becomes 0
        // instead of negative.
        QOControlSupport::FillRoundedRect({{x, 3}, {1, std::max(0.0, r.size.height - 6)}}, 0,
                                          QOColor::separatorColor());
    }
    // The line under the header.
    QORect b = bounds();
    QOControlSupport::FillRoundedRect({{b.origin.x, QORectGetMaxY(b) - 1}, {b.size.width, 1}}, 0,
                                      QOColor::separatorColor());
    // Painted last, so the dragged header lies over its neighbours, their dividers and the bottom
    // line.
    if (fDraggedColumn >= 0) _drawHeaderDragImageForColumn(fDraggedColumn);
}

void QOTableHeaderView::mouseDown(QOEvent* event) {
    if (!event || !fTableView) return;
    // The tracking loops below let other code run before this method returns, so the header and
    // its table are held until then.
    QOStrong<QOTableHeaderView> keep(this);
    QOStrong<QOTableView> table(fTableView);
    const QOPoint start = convertPoint_fromView(event->locationInWindow(), nullptr);
    const QOInteger divider = _columnForDividerAtPoint(start);
    // Dividers are tested before titles because their zones reach into both neighbours: 2 to the
    // right of an edge at 100, a press resizes the column ending there. If resizing is off for the
    // table or that column, the press goes on as an ordinary title press.
    if (divider >= 0 && table->allowsColumnResizing()) {
        QOTableColumn* tc = table->_columnAtIndex(divider);
        if (tc && (tc->resizingMask() & QOTableColumnUserResizingMask)) {
            // A double click on a divider fits the column to its content.
            if (event->clickCount() >= 2)
                table->_sizeColumnToFit(divider);
            else
                trackResize(divider, event);
            return;
        }
    }
    const QOInteger column = columnAtPoint(start);
    if (column < 0) return;
    for (;;) {
        QOEvent* next = NextTrackingEvent(this);
        if (!next) return;
        QOPoint p = convertPoint_fromView(next->locationInWindow(), nullptr);
        if (next->type() == QOEventTypeLeftMouseUp) {
            // A release over another column does nothing, so a press can be abandoned by moving
            // away.
            if (columnAtPoint(p) == column) table->_clickedHeaderOfColumn(column);
            return;
        }
        // Vertical travel does not count. When reordering is not allowed the loop goes on, and the
        // press can still end as a click. The original point is passed along so the travel so far
        // is included in the move.
        if (std::fabs(p.x - start.x) >= kColumnDragThreshold && table->allowsColumnReordering()) {
            trackMove(column, next, start);
            return;
        }
    }
}

void QOTableHeaderView::trackResize(QOInteger column, QOEvent* event) {
    QOStrong<QOTableView> table(fTableView);
    QOStrong<QOTableColumn> tc(table->_columnAtIndex(column));
    const bool rtl = RightToLeft(table);
    const double startX = convertPoint_fromView(event->locationInWindow(), nullptr).x;
    const double before = tc->width();
    std::vector<double> widths;
    QOMutableArray* original = QOMutableArray::mutableArray();
    // Widths are recorded twice, as plain numbers for the comparison at the end and as objects for
    // the table's own call.
    for (const QOStrong<QOTableColumn>& c : table->_tableColumns()) {
        widths.push_back(c->width());
        original->addObject(QONumber::numberWithDouble(c->width()));
    }
    fResizedColumn = column;
    // A counter, so suppression can nest. It has to be lowered again on each way out, which is why
    // the loop leaves by break and not by return.
    table->fImpl->suppressResizeNotes++;
    for (;;) {
        QOEvent* next = NextTrackingEvent(this);
        if (!next || next->type() == QOEventTypeLeftMouseUp) break;
        const double x = convertPoint_fromView(next->locationInWindow(), nullptr).x;
        // Measured from the start of the drag, not from the last event, so clamping does not build
        // up an offset. From 100, dragging 95 left gives 10 at the default minimum; coming back 20
        // gives 25, with the edge under the pointer again. Right to left, moving left widens.
        tc->setWidth(before + (rtl ? startX - x : x - startX));
        table->_tileIfNeeded();
    }
    // Done while notes are still suppressed, as it can change the widths of other columns too.
    table->_sizeToFitForUserColumnResizeWithOriginalWidths(original);
    table->fImpl->suppressResizeNotes--;
    // One notification for the whole drag, with the width it started from; then the columns
    // that followed it.
    if (tc->width() != before) table->columnWidthDidChange(tc, before);
    const auto& columns = table->_tableColumns();
    // Columns are paired with their recorded widths by position, and the shorter list sets the end
    // in case the number of columns changed during the drag.
    for (size_t i = 0; i < columns.size() && i < widths.size(); i++)
        if (columns[i].get() != tc.get() && columns[i]->width() != widths[i])
            table->columnWidthDidChange(columns[i], widths[i]);
    fResizedColumn = -1;
    setNeedsDisplay(true);
}

void QOTableHeaderView::_reorderColumn_withEvent(QOInteger column, QOEvent* event) {
    if (!event || !fTableView || column < 0 || column >= fTableView->numberOfColumns()) return;
    QOStrong<QOTableHeaderView> keep(this);
    // The offsets count from the press the drag grew out of: the mouse-down being handled, when
    // it is this window's; else from the event handed over.
    const QOEvent* press = QOApp ? QOApp->currentEvent() : nullptr;
    const bool fromPress = press && press->type() == QOEventTypeLeftMouseDown &&
                           press->windowNumber() == event->windowNumber();
    // If the press was at x 50 and the event handed over is at x 58, the header starts out already
    // shifted by 8.
    trackMove(column, event,
              convertPoint_fromView((fromPress ? press : event)->locationInWindow(), nullptr));
}

void QOTableHeaderView::trackMove(QOInteger column, QOEvent* event, QOPoint start) {
    QOStrong<QOTableView> table(fTableView);
    // Held as an object because the column's index changes with each move.
    QOStrong<QOTableColumn> moving(table->_columnAtIndex(column));
    fDraggedColumn = column;
    double originX = start.x;
    QOEvent* current = event;
    for (;;) {
        // The first pass uses the event handed in, so a mouse-up given at the start ends the drag
        // without moving anything.
        if (!current || current->type() == QOEventTypeLeftMouseUp) break;
        const double x = convertPoint_fromView(current->locationInWindow(), nullptr).x;
        fDraggedDistance = x - originX;
        QORect slot = headerRectOfColumn(fDraggedColumn);
        const double centre = QORectGetMidX(slot) + fDraggedDistance;
        QOInteger target = columnAtPoint({centre, 0});
        if (target >= 0 && target != fDraggedColumn) {
            QORect targetSlot = headerRectOfColumn(target);
            // The dragged header must pass the middle of its neighbour.
            bool passed = fDraggedDistance > 0 ? centre >= QORectGetMidX(targetSlot)
                                               : centre <= QORectGetMidX(targetSlot);
            // The table can refuse a swap; the header then keeps following the pointer while the
            // order stays as it is.
            if (passed && table->_shouldReorderColumn_toColumn(fDraggedColumn, target)) {
                table->moveColumn_toColumn(fDraggedColumn, target);
                fDraggedColumn = target;
                QORect moved = headerRectOfColumn(fDraggedColumn);
                // Shifts the origin by as much as the slot moved, so the header does not jump.
                // Take columns at 0 to 100 and 100 to 160, the first pressed at x 50: at x 130 its
                // centre reaches the neighbour's middle, its slot moves to 60, the origin becomes
                // 110 and the distance 20. The header is drawn at 80 both before and after.
                originX += moved.origin.x - slot.origin.x;
                fDraggedDistance = x - originX;
            }
        }
        // Uses the index after any move, so the table shifts the same column by the same distance
        // as the header.
        table->_setNeedsDisplayForColumn_draggedDelta(fDraggedColumn, fDraggedDistance);
        setNeedsDisplay(true);
        current = NextTrackingEvent(this);
    }
    // Reset before the table is told, so a repaint it causes shows the headers in their slots.
    // This also runs when the loop ended for lack of an event.
    fDraggedColumn = -1;
    fDraggedDistance = 0;
    table->_didDragTableColumn(moving);
    setNeedsDisplay(true);
}
