/*
 * Lays out, draws and tracks a row of path components, each an icon with an optional title,
 * separated by chevrons. QOPathLayout does the arithmetic on title widths alone. The path cell
 * measures its component cells, calls it afresh for drawing, hit testing and component rectangles,
 * and stores no layout, so these agree as long as they are given the same frame and view. The
 * control passes its components to the cell and turns clicks and accessibility actions into action
 * messages, recording the clicked component before it sends them.
 */
#include "Platform/Toolkit/QOPathControl.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <string>

QO_DEFINE_CLASS(QOPathComponentCell, QOActionCell)
QO_END_CLASS

QO_DEFINE_CLASS(QOPathCell, QOActionCell)
QO_END_CLASS

QO_DEFINE_CLASS(QOPathControl, QOControl)
QO_END_CLASS

// -- Layout

namespace {

// Turns NaN, infinite, negative and zero widths into 0. An infinite available width therefore
// means no room at all, not unlimited room.
double Sane(double w) {
    return std::isfinite(w) && w > 0 ? w : 0;
}

// The gap before the title counts only while the title shows, so hiding a title frees its width
// and the gap.
double ComponentWidth(const QOPathComponentLayout& c) {
    return 2 * kQOPathComponentPad + kQOPathIconSize + (c.showsTitle ? kQOPathIconGap + c.titleWidth : 0);
}

} // namespace

std::vector<QOPathComponentLayout> QOPathLayout(const std::vector<double>& titleWidths, double available,
                                                bool rightToLeft) {
    std::vector<QOPathComponentLayout> row(titleWidths.size());
    if (row.empty()) return row;
    available = Sane(available);
    // Rounding up to whole units keeps a title from being given slightly less room than it
    // measured.
    for (size_t i = 0; i < row.size(); ++i)
        row[i].titleWidth = std::ceil(Sane(titleWidths[i]));
    // Recomputed from the row at each call, since the steps below change it. There is one chevron
    // fewer than components; the early return for an empty row keeps size() - 1 from wrapping
    // round.
    auto total = [&] {
        double sum = 2 * kQOPathInset + kQOPathChevronWidth * double(row.size() - 1);
        for (const QOPathComponentLayout& c : row)
            sum += ComponentWidth(c);
        return sum;
    };
    // The titles before the last collapse to their icons, the first one first.
    for (size_t i = 0; i + 1 < row.size() && total() > available; ++i) {
        // Collapsing stops as soon as the row fits: if it is 30 too wide and the first title with
        // its gap takes 50, only the first collapses. An empty title is hidden too but not marked
        // truncated, as nothing of it is lost.
        row[i].showsTitle = false;
        row[i].truncated = row[i].titleWidth > 0;
        row[i].titleWidth = 0;
    }
    // Then the last title gives up what is still missing, at its end.
    QOPathComponentLayout& last = row.back();
    // An excess of 12 cuts a title of 40 to 28. An excess of 50 leaves nothing, so the title is
    // hidden along with its gap. Icons and chevrons never shrink, so a row with many components
    // can remain wider than the room available.
    if (const double excess = total() - available; excess > 0) {
        const double kept = std::max(0.0, last.titleWidth - excess);
        last.truncated = kept < last.titleWidth;
        last.titleWidth = kept;
        if (kept == 0) last.showsTitle = false;
    }
    // Positions are assigned only now, when the widths are final.
    double x = kQOPathInset;
    for (QOPathComponentLayout& c : row) {
        c.width = ComponentWidth(c);
        c.x = x;
        x += c.width + kQOPathChevronWidth;
    }
    // With a width of 200, a component at 10 that is 50 wide moves to 200 - 10 - 50 = 140. Taking
    // the larger of the two widths keeps the last components from landing left of zero when the
    // row does not fit.
    if (rightToLeft) {
        // The row starts at the right edge: mirrored within the width it would need or has.
        const double width = std::max(available, total());
        for (QOPathComponentLayout& c : row)
            c.x = width - c.x - c.width;
    }
    return row;
}

// Makes a title fit for a single line: U+2068 and U+2069 isolate its text direction from its
// surroundings, and control characters, line and paragraph separators and unpaired surrogates each
// become U+FFFD. "a", newline, "b" turns into the opening mark, "a", U+FFFD, "b" and the closing
// mark. A null title gives just the two marks. Measuring and drawing must both use this form, or
// the widths would not match the text.
QOString* QOPathDisplayTitle(QOString* title) {
    std::u16string s;
    s.reserve((title ? title->length() : 0) + 2);
    s.push_back(u'\u2068');
    if (title) {
        const std::u16string_view v = title->view();
        for (size_t i = 0; i < v.size();) {
            UChar32 c;
            const size_t start = i;
            // Moves i past a whole code point, so a valid surrogate pair is copied as two units
            // below, while a lone surrogate comes back as itself and is replaced.
            U16_NEXT(v.data(), i, v.size(), c);
            const int8_t type = u_charType(c);
            if (U_IS_SURROGATE(c) || type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR ||
                type == U_PARAGRAPH_SEPARATOR)
                s.push_back(u'\uFFFD');
            else
                s.append(v.substr(start, i - start));
        }
    }
    s.push_back(u'\u2069');
    return static_cast<QOString*>(QOString::newWithU16String(std::move(s))->autorelease());
}

// -- Component cells

QOPathComponentCell::QOPathComponentCell() = default;
QOPathComponentCell::~QOPathComponentCell() = default;

QOPathComponentCell* QOPathComponentCell::init() {
    QOActionCell::init();
    setType(QOTextCellType);
    setLineBreakMode(kQOLineBreakByTruncatingTail);
    return this;
}

QOURL* QOPathComponentCell::URL() const {
    return fURL.get();
}

void QOPathComponentCell::setURL(QOURL* url) {
    fURL = url;
}

QOArray* QOPathComponentCell::accessibilityActionNames() const {
    return QOArray::arrayWithObjects({QOAccessibilityOpenAction, QOAccessibilityShowMenuAction});
}

// Role, title and value are answered here, the value being the component's URL; other attributes
// go to the superclass.
QOObject* QOPathComponentCell::accessibilityAttributeValue(QOString* attribute) const {
    if (attribute->isEqualToString(QOAccessibilityRoleAttribute)) return QOSTR("pathComponent");
    if (attribute->isEqualToString(QOAccessibilityTitleAttribute)) return title();
    if (attribute->isEqualToString(QOAccessibilityValueAttribute)) return URL();
    return QOActionCell::accessibilityAttributeValue(attribute);
}

void QOPathComponentCell::accessibilityPerformAction(QOString* action) {
    // The cell relies on its control view, which setPathComponentCells hands it, to carry out the
    // action. Without a path control there the action is ignored.
    auto* control = QOAsKind<QOPathControl>(controlView());
    if (!control) return;
    if (action->isEqualToString(QOAccessibilityOpenAction))
        control->_openPathComponentCell(this);
    else if (action->isEqualToString(QOAccessibilityShowMenuAction))
        control->_showMenuForPathComponentCell(this);
}

// -- The path cell

QOPathCell::QOPathCell() = default;
QOPathCell::~QOPathCell() = default;

QOPathCell* QOPathCell::init() {
    QOActionCell::init();
    setControlSize(kQOControlSizeSmall);
    setFont(QOFont::systemFontOfSize(QOFont::smallSystemFontSize()));
    return this;
}

QOClass* QOPathCell::pathComponentCellClass() const {
    return QOPathComponentCell::Class();
}

QOArray* QOPathCell::pathComponentCells() const {
    return QOArrayOf(fCells);
}

// Takes over the components in order. Objects of another kind are left out, and a null array
// empties the row. Each component gets the cell's current control view, which its accessibility
// actions need.
void QOPathCell::setPathComponentCells(QOArray* cells) {
    std::vector<QOStrong<QOPathComponentCell>> list;
    const size_t n = cells ? cells->count() : 0;
    list.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (auto* c = QOAsKind<QOPathComponentCell>(cells->objectAtIndex(i))) list.emplace_back(c);
    QOView* view = controlView();
    for (QOPathComponentCell* c : list)
        c->setControlView(view);
    fCells = std::move(list);
    // A click record survives when its component is also in the new row, and is dropped otherwise.
    if (QOPathComponentCell* clicked = fClicked.lock().get();
        clicked && std::find(fCells.begin(), fCells.end(), clicked) == fCells.end())
        fClicked = nullptr;
}

// The recorded component counts only while it is in the row, so a cell that was recorded without
// belonging to the row answers null.
QOPathComponentCell* QOPathCell::clickedPathComponentCell() const {
    QOPathComponentCell* clicked = fClicked.lock().get();
    return clicked && std::find(fCells.begin(), fCells.end(), clicked) != fCells.end() ? clicked : nullptr;
}

// Gives one entry per component, at the same index as in fCells; the callers rely on that to pair
// the two. The x values include the frame's origin.
std::vector<QOPathComponentLayout> QOPathCell::layoutWithFrame_inView(QORect frame, QOView* view) const {
    std::vector<double> widths;
    widths.reserve(fCells.size());
    for (QOPathComponentCell* c : fCells) {
        QOTextAttributes a = c->textAttributes();
        // Drawing falls back to the path cell's font in the same way, and the two must agree for
        // the measured widths to hold.
        if (!a.font) a.font = font();
        widths.push_back(QOTextSizeWithAttributes(QOPathDisplayTitle(c->title())->utf8(), a).width);
    }
    const bool rtl = (view ? view->userInterfaceLayoutDirection() : userInterfaceLayoutDirection()) ==
                     QOUserInterfaceLayoutDirectionRightToLeft;
    std::vector<QOPathComponentLayout> row = QOPathLayout(widths, frame.size.width, rtl);
    for (QOPathComponentLayout& c : row)
        c.x += frame.origin.x;
    return row;
}

QORect QOPathCell::rectOfPathComponentCell_withFrame_inView(QOPathComponentCell* cell, QORect frame,
                                                            QOView* view) {
    auto it = std::find(fCells.begin(), fCells.end(), cell);
    if (!cell || it == fCells.end()) return QOZeroRect;
    const QOPathComponentLayout c = layoutWithFrame_inView(frame, view)[size_t(it - fCells.begin())];
    return {{c.x, frame.origin.y}, {c.width, frame.size.height}};
}

QOPathComponentCell* QOPathCell::pathComponentCellAtPoint_withFrame_inView(QOPoint point, QORect frame,
                                                                           QOView* view) {
    // Lower edges count as inside and upper edges as outside, here and for x below. A point on a
    // chevron or in the inset lies in no component and answers null.
    if (point.y < frame.origin.y || point.y >= QORectGetMaxY(frame)) return nullptr;
    const std::vector<QOPathComponentLayout> row = layoutWithFrame_inView(frame, view);
    for (size_t i = 0; i < row.size(); ++i)
        if (point.x >= row[i].x && point.x < row[i].x + row[i].width) return fCells[i].get();
    return nullptr;
}

// The size with every title in full. The frame is made very wide so that nothing collapses;
// infinity would not do, as the layout treats it as 0. Only the widths are used, so mirrored
// positions do not matter.
QOSize QOPathCell::cellSize() const {
    double width = 2 * kQOPathInset;
    for (const QOPathComponentLayout& c : layoutWithFrame_inView({{0, 0}, {1e9, 0}}, controlView()))
        width += c.width + kQOPathChevronWidth;
    // The loop adds a chevron after each component, but the last has none: three components need
    // two.
    if (!fCells.empty()) width -= kQOPathChevronWidth;
    return {width, 22};
}

namespace {

void DrawChevron(QOPoint centre, bool pointsLeft, QOColor* color) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    GXContextRef gx = ctx->GXContext();
    GXContextSaveGState(gx);
    color->set();
    GXContextSetLineWidth(gx, 1.25);
    // The sign of dx flips the shape. Pointing left around x = 100, the arms start at 102.5 and
    // meet at 97.5.
    const double dx = pointsLeft ? -2.5 : 2.5;
    GXContextBeginPath(gx);
    GXContextMoveToPoint(gx, centre.x - dx, centre.y + 4);
    GXContextAddLineToPoint(gx, centre.x + dx, centre.y);
    GXContextAddLineToPoint(gx, centre.x - dx, centre.y - 4);
    GXContextStrokePath(gx);
    GXContextRestoreGState(gx);
}

} // namespace

void QOPathCell::drawInteriorWithFrame_inView(QORect frame, QOView* view) {
    const std::vector<QOPathComponentLayout> row = layoutWithFrame_inView(frame, view);
    const bool rtl = (view ? view->userInterfaceLayoutDirection() : userInterfaceLayoutDirection()) ==
                     QOUserInterfaceLayoutDirectionRightToLeft;
    const double midY = frame.origin.y + frame.size.height / 2;
    for (size_t i = 0; i < row.size(); ++i) {
        const QOPathComponentLayout& c = row[i];
        QOPathComponentCell* cell = fCells[i].get();
        // Icon and title in reading order within the component.
        const double iconX =
            rtl ? c.x + c.width - kQOPathComponentPad - kQOPathIconSize : c.x + kQOPathComponentPad;
        if (QOImage* image = cell->image())
            image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
                {{iconX, std::round(midY - kQOPathIconSize / 2)}, {kQOPathIconSize, kQOPathIconSize}},
                QOZeroRect, kQOCompositingOperationSourceOver, 1, true, nullptr);
        if (c.showsTitle && c.titleWidth > 0) {
            QOTextAttributes a = cell->textAttributes();
            if (!a.font) a.font = font();
            // A shortened title is drawn into less width than it measures, so the tail is what
            // gets cut.
            a.lineBreakMode = kQOLineBreakByTruncatingTail;
            const std::string text = QOPathDisplayTitle(cell->title())->utf8();
            const double h = QOTextSizeWithAttributes(text, a).height;
            const double titleX =
                rtl ? iconX - kQOPathIconGap - c.titleWidth : iconX + kQOPathIconSize + kQOPathIconGap;
            const double y = std::round(midY - h / 2);
            QOTextDrawInRect(text, {{titleX, y}, {c.titleWidth, h}}, a);
        }
        // The chevron is centred in the space before the next component, which lies to the left in
        // a right-to-left row.
        if (i + 1 < row.size()) {
            const double chevronX =
                rtl ? c.x - kQOPathChevronWidth / 2 : c.x + c.width + kQOPathChevronWidth / 2;
            DrawChevron({chevronX, midY}, rtl, QOColor::secondaryLabelColor());
        }
    }
}

// -- The control

QOPathControl::QOPathControl() = default;
QOPathControl::~QOPathControl() = default;

QOClass* QOPathControl::cellClass() const {
    return QOPathCell::Class();
}

// Null when the control has been given a cell of another kind, which is why the callers check.
QOPathCell* QOPathControl::pathCell() const {
    return QOAsKind<QOPathCell>(cell());
}

QOObject* QOPathControl::delegate() const {
    return fDelegate.lock().get();
}

void QOPathControl::setDelegate(QOObject* delegate) {
    fDelegate = delegate;
}

QOArray* QOPathControl::pathComponentCells() const {
    QOPathCell* c = pathCell();
    return c ? c->pathComponentCells() : QOArray::array();
}

void QOPathControl::setPathComponentCells(QOArray* cells) {
    QOPathCell* c = pathCell();
    if (!c) return;
    c->setPathComponentCells(cells);
    // The children come from the cell's list, not the argument, so objects the cell left out are
    // not exposed.
    setAccessibilityChildren(c->pathComponentCells());
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

QOPathComponentCell* QOPathControl::clickedPathComponentCell() const {
    QOPathCell* c = pathCell();
    return c ? c->clickedPathComponentCell() : nullptr;
}

// Tracks a press until the button goes up, and counts it as a click only when both happen over the
// same component. A press outside the components does nothing and leaves the earlier click record
// in place.
void QOPathControl::mouseDown(QOEvent* event) {
    QOPathCell* c = pathCell();
    if (!c || !isEnabled()) return;
    // Event handling in the loop and the action sent at the end may drop the last outside
    // reference to the control; this keeps it alive until the method returns. The hit component is
    // held for the same reason.
    QOStrong<QOView> keep(this);
    const QOPoint at = QOControlSupport::LocationInView(event, this);
    QOStrong<QOPathComponentCell> hit(c->pathComponentCellAtPoint_withFrame_inView(at, bounds(), this));
    if (!hit) return;
    const long clicks = event->clickCount();
    for (;;) {
        QOEvent* next = QOControlSupport::NextTrackingEvent(this);
        // Tracking that ends without an event cancels the click: nothing is recorded or sent.
        if (!next) return;
        if (next->type() != QOEventTypeLeftMouseUp) continue;
        const QOPoint up = QOControlSupport::LocationInView(next, this);
        if (c->pathComponentCellAtPoint_withFrame_inView(up, bounds(), this) != hit.get()) return;
        break;
    }
    // Recorded before sending, so that the action can ask clickedPathComponentCell which component
    // was meant.
    c->_setClickedPathComponentCell(hit.get());
    // In a double click the first press has a count of 1 and sends the plain action; the second
    // has 2 and sends the double action. Without a double action, both send the plain one.
    if (clicks >= 2 && fDoubleAction)
        sendAction_to(fDoubleAction, target());
    else
        sendAction_to(action(), target());
}

QOMenu* QOPathControl::menuForEvent(QOEvent* event) {
    return QOControl::menuForEvent(event);
}

void QOPathControl::_openPathComponentCell(QOPathComponentCell* cell) {
    QOPathCell* c = pathCell();
    if (!c) return;
    c->_setClickedPathComponentCell(cell);
    // Opening stands for a double click, so the double action is preferred and the plain action is
    // used only when there is none.
    sendAction_to(fDoubleAction ? fDoubleAction : action(), target());
}

void QOPathControl::_showMenuForPathComponentCell(QOPathComponentCell* cell) {
    QOPathCell* c = pathCell();
    QOWindow* w = window();
    if (!c || !w) return;
    const QORect r = c->rectOfPathComponentCell_withFrame_inView(cell, bounds(), this);
    // The rectangle is also empty when the component is not in the row, so no menu appears for a
    // stale one.
    if (QORectIsEmpty(r)) return;
    const QOPoint at = convertPoint_toView({QORectGetMidX(r), QORectGetMidY(r)}, nullptr);
    // The menu is asked for with a made-up right click at the middle of the component, converted
    // from the control's coordinates to the window's.
    _popUpContextMenuForEvent(
        QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                QOEventTypeRightMouseDown, at, 0, 0, w->windowNumber(), nullptr, 0, 1, 1.0f));
}

// Only the height is fixed. The width is left to the surrounding layout, and the titles collapse
// to suit whatever it gives.
QOSize QOPathControl::intrinsicContentSize() const {
    return {QOViewNoIntrinsicMetric, 22};
}
