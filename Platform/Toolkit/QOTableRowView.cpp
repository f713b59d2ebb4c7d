/*
 * Keeps the state of one row and paints it. The setters return early when the value is unchanged,
 * the ones with a property key report the change to observers, and they ask for a redraw where the
 * look can change. drawRect then paints from that state in layers: background, selection, drop
 * feedback. The table pushes the state in when it realises a row and reads interiorBackgroundStyle
 * back to tell the cell views how to draw, so selection, emphasis and highlight style have to be
 * set before that read.
 */
#include "Platform/Toolkit/QOTableRowView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOControlSupport.h"

QO_DEFINE_CLASS(QOTableRowView, QOView)
QO_PROPERTY("selected", isSelected, setSelected)
QO_PROPERTY("emphasized", isEmphasized, setEmphasized)
QO_PROPERTY("floating", isFloating, setFloating)
QO_PROPERTY("targetForDropOperation", isTargetForDropOperation, setTargetForDropOperation)
QO_END_CLASS

QOTableRowView::QOTableRowView() = default;
QOTableRowView::~QOTableRowView() = default;

QOTableRowView* QOTableRowView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}

void QOTableRowView::setSelected(bool selected) {
    if (selected == fSelected) return;
    QOChangeValueForKey(this, QOSTR("selected"), [&] { fSelected = selected; });
    setNeedsDisplay(true);
}

// Emphasis alters just the colour of the selection, so an unselected row changes its flag without
// a redraw.
void QOTableRowView::setEmphasized(bool emphasized) {
    if (emphasized == fEmphasized) return;
    QOChangeValueForKey(this, QOSTR("emphasized"), [&] { fEmphasized = emphasized; });
    if (fSelected) setNeedsDisplay(true);
}

void QOTableRowView::setGroupRowStyle(QOInteger style) {
    if (style == fGroupRowStyle) return;
    fGroupRowStyle = style;
    setNeedsDisplay(true);
}

void QOTableRowView::setFloating(bool floating) {
    if (floating == fFloating) return;
    QOChangeValueForKey(this, QOSTR("floating"), [&] { fFloating = floating; });
    setNeedsDisplay(true);
}

void QOTableRowView::setTargetForDropOperation(bool target) {
    if (target == fTargetForDropOperation) return;
    QOChangeValueForKey(this, QOSTR("targetForDropOperation"), [&] { fTargetForDropOperation = target; });
    setNeedsDisplay(true);
}

void QOTableRowView::setSelectionHighlightStyle(QOTableViewSelectionHighlightStyle style) {
    if (style == fHighlightStyle) return;
    fHighlightStyle = style;
    if (fSelected) setNeedsDisplay(true);
}

// The three conditions go together: a selected row in a window that is not key, or one whose style
// draws no highlight, keeps normal text, since there is no strong colour behind it.
QOBackgroundStyle QOTableRowView::interiorBackgroundStyle() const {
    if (fSelected && fEmphasized && fHighlightStyle != QOTableViewSelectionHighlightStyleNone)
        return QOBackgroundStyleEmphasized;
    return QOBackgroundStyleNormal;
}

void QOTableRowView::setBackgroundColor(QOColor* color) {
    if (color == fBackgroundColor.get()) return;
    fBackgroundColor = color;
    setNeedsDisplay(true);
}

QOView* QOTableRowView::viewAtColumn(QOInteger column) const {
    if (column < 0 || static_cast<size_t>(column) >= fCellViews.size()) return nullptr;
    return fCellViews[static_cast<size_t>(column)].get();
}

// A colour with an alpha of 0.5, or no colour, leaves the row non-opaque, so that what lies behind
// it is drawn too.
bool QOTableRowView::isOpaque() const {
    return fBackgroundColor && fBackgroundColor->alphaComponent() >= 1;
}

void QOTableRowView::drawRect(QORect dirtyRect) {
    drawBackgroundInRect(dirtyRect);
    if (fSelected && fHighlightStyle != QOTableViewSelectionHighlightStyleNone)
        drawSelectionInRect(dirtyRect);
    if (fTargetForDropOperation) drawDraggingDestinationFeedbackInRect(dirtyRect);
}

void QOTableRowView::drawBackgroundInRect(QORect dirtyRect) {
    if (fBackgroundColor) QOControlSupport::FillRoundedRect(dirtyRect, 0, fBackgroundColor.get());
}

// Fills the whole bounds and not the dirty rectangle, because the rounded ends of the source-list
// shape depend on the full row.
void QOTableRowView::drawSelectionInRect(QORect) {
    QOColor* colour = fEmphasized ? QOColor::selectedContentBackgroundColor()
                                  : QOColor::unemphasizedSelectedContentBackgroundColor();
    QORect b = bounds();
    if (fHighlightStyle == QOTableViewSelectionHighlightStyleSourceList)
        QOControlSupport::FillRoundedRect(QOInsetRect(b, 4, 0), 4, colour);
    else
        QOControlSupport::FillRoundedRect(b, 0, colour);
}

void QOTableRowView::drawDraggingDestinationFeedbackInRect(QORect) {
    QOControlSupport::StrokeRoundedRect(QOInsetRect(bounds(), 1, 1), 3, 2, QOColor::controlAccentColor());
}

// Goes through the setters so that observers hear of the reset. Emphasis, highlight style and
// background are not reset here; the table's applyRowState sets them for the next row.
void QOTableRowView::prepareForReuse() {
    QOView::prepareForReuse();
    setSelected(false);
    setFloating(false);
    setTargetForDropOperation(false);
    setGroupRowStyle(0);
    setAlphaValue(1);
    fAccessibilityIndex = -1;
}
