/*
 * Implements a text field with a search mark at its start and a cancel button at its end. The cell
 * works out both button squares from the bounds, and drawing, text layout and the field's hit test
 * all use those same rectangles, so they stay in step. A press on the cancel square goes from the
 * field's mouseDown to the button cell, whose action comes back to the search cell to clear the
 * text and send the actions. Presses elsewhere, and the editing itself, are left to the text field
 * classes.
 */
#include "Platform/Toolkit/QOSearchField.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(QOSearchFieldCell, QOTextFieldCell)
QO_METHOD(_searchFieldCancel, "_searchFieldCancel:")
QO_END_CLASS

QO_DEFINE_CLASS(QOSearchField, QOTextField)
QO_END_CLASS

namespace {
// The buttons: square, a margin from the ends and from the text.
constexpr double kButtonMargin = 4;
constexpr double kButtonSize = 16;
} // namespace

double QOSearchFieldCell::ButtonsWidth() {
    // Each button takes its square and a margin on both sides: 2 * (4 + 16 + 4) = 48.
    return 2 * (kButtonMargin + kButtonSize + kButtonMargin);
}

QOSearchFieldCell* QOSearchFieldCell::init() {
    // The base init runs first, so that the settings below have the last word.
    QOTextFieldCell::init();
    setBezeled(true);
    setBezelStyle(QOTextFieldRoundedBezel);
    setEditable(true);
    setSelectable(true);
    setDrawsBackground(true);
    setUsesSingleLineMode(true);
    setLineBreakMode(kQOLineBreakByClipping);
    _setVerticallyCentered(true);
    fCancelButtonCell = QOStrong<QOButtonCell>::Adopt(static_cast<QOButtonCell*>((new QOButtonCell)->init()));
    fCancelButtonCell->setBordered(false);
    fCancelButtonCell->setTarget(this);
    fCancelButtonCell->setAction(QOSel("_searchFieldCancel:"));
    return this;
}

void QOSearchFieldCell::_searchFieldCancel(QOObject*) {
    // The actions sent below run client code that may drop the field and its cell; both are held
    // until the method ends.
    QOStrong<QOSearchFieldCell> keep(this);
    QOControl* control = QOAsKind<QOControl>(controlView());
    if (!control) {
        // Without a control there is no action or target to use, so just the cell's own text is
        // cleared.
        setStringValue(QOSTR(""));
        return;
    }
    QOStrong<QOControl> keepControl(control);
    // A running edit is ended before the text is replaced, so that no editor is open over the new
    // empty string.
    if (auto* field = QOAsKind<QOTextField>(control); field && field->currentEditor()) field->abortEditing();
    control->setStringValue(QOSTR(""));
    control->sendAction_to(control->action(), control->target());
    // Read after the first action has returned, so a cancel action set or removed by that handler
    // already counts here.
    if (fCancelAction) control->sendAction_to(fCancelAction, control->target());
    control->setNeedsDisplay(true);
}

QORect QOSearchFieldCell::searchButtonRectForBounds(QORect bounds) const {
    // The square shrinks in low bounds and is never negative: a height of 22 gives 16, a height of
    // 10 gives 8, a height of 1 gives 0.
    const double size = std::min(kButtonSize, std::max(0.0, bounds.size.height - 2));
    return {{bounds.origin.x + kButtonMargin, bounds.origin.y + (bounds.size.height - size) / 2},
            {size, size}};
}

QORect QOSearchFieldCell::cancelButtonRectForBounds(QORect bounds) const {
    const double size = std::min(kButtonSize, std::max(0.0, bounds.size.height - 2));
    return {{QORectGetMaxX(bounds) - kButtonMargin - size, bounds.origin.y + (bounds.size.height - size) / 2},
            {size, size}};
}

QORect QOSearchFieldCell::searchTextRectForBounds(QORect bounds) const {
    // The text field's title rectangle supplies the vertical position and height; just the
    // horizontal extent is replaced. With bounds 200 wide and 22 high, the text runs from 24 to
    // 176.
    QORect r = QOTextFieldCell::titleRectForBounds(bounds);
    const double left = QORectGetMaxX(searchButtonRectForBounds(bounds)) + kButtonMargin;
    const double right = cancelButtonRectForBounds(bounds).origin.x - kButtonMargin;
    r.origin.x = left;
    // Bounds too narrow for both buttons give an empty width instead of a negative one.
    r.size.width = std::max(0.0, right - left);
    return r;
}

QORect QOSearchFieldCell::titleRectForBounds(QORect bounds) const {
    return searchTextRectForBounds(bounds);
}

void QOSearchFieldCell::drawInteriorWithFrame_inView(QORect frame, QOView* view) {
    QOTextFieldCell::drawInteriorWithFrame_inView(frame, view);
    // The buttons as simple marks: a lens, and a cross while there is text.
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    GXContextRef gx = ctx->GXContext();
    QOColor::secondaryLabelColor()->setStroke();
    // An inset of 4 on each side leaves a mark 8 across in a full button of 16.
    const QORect lens = QOInsetRect(searchButtonRectForBounds(frame), 4, 4);
    GXContextStrokeEllipseInRect(gx, lens);
    // The same condition as in mouseDown, so the cross shows just when a press on it would be
    // taken.
    if (stringValue()->length()) {
        const QORect x = QOInsetRect(cancelButtonRectForBounds(frame), 4, 4);
        GXContextBeginPath(gx);
        GXContextMoveToPoint(gx, x.origin.x, x.origin.y);
        GXContextAddLineToPoint(gx, QORectGetMaxX(x), QORectGetMaxY(x));
        GXContextMoveToPoint(gx, QORectGetMaxX(x), x.origin.y);
        GXContextAddLineToPoint(gx, x.origin.x, QORectGetMaxY(x));
        GXContextStrokePath(gx);
    }
}

QOSearchField* QOSearchField::initWithFrame(QORect frame) {
    QOTextField::initWithFrame(frame);
    return this;
}

QOClass* QOSearchField::cellClass() const {
    return QOSearchFieldCell::Class();
}

QOSearchFieldCell* QOSearchField::searchFieldCell() const {
    // Null when the cell is of another class; the callers here check for that.
    return QOAsKind<QOSearchFieldCell>(cell());
}

QOSel QOSearchField::cancelAction() const {
    QOSearchFieldCell* c = searchFieldCell();
    return c ? c->cancelAction() : QOSel();
}

void QOSearchField::setCancelAction(QOSel action) {
    if (QOSearchFieldCell* c = searchFieldCell()) c->setCancelAction(action);
}

void QOSearchField::mouseDown(QOEvent* event) {
    QOSearchFieldCell* c = searchFieldCell();
    if (c && isEnabled() && stringValue()->length()) {
        // The event's point is in window coordinates and the button rectangle in the view's, so
        // the point is converted before the test.
        const QOPoint p = convertPoint_fromView(event->locationInWindow(), nullptr);
        const QORect button = c->cancelButtonRectForBounds(bounds());
        if (QOPointInRect(p, button) && c->cancelButtonCell()) {
            QOStrong<QOButtonCell> cancel(c->cancelButtonCell());
            // The button cell is tied to this view before it starts tracking the press in it.
            cancel->setControlView(this);
            cancel->trackMouse_inRect_ofView_untilMouseUp(event, button, this, true);
            return;
        }
    }
    QOTextField::mouseDown(event);
}

QOSize QOSearchField::intrinsicContentSize() const {
    QOSize s = QOTextField::intrinsicContentSize();
    // The text field's width covers the text and the bezel; the buttons come on top of that.
    s.width = std::max(s.width + QOSearchFieldCell::ButtonsWidth(), QOSearchFieldCell::ButtonsWidth() + 6);
    return s;
}
