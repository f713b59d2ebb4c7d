// The keyboard focus ring: which view carries it, where it lies, and marking it for display when
// it changes. The window's display pass draws it (QOViewDrawing.cpp), once per pass over the
// views, so it costs the views under it nothing.
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

QORect QOView::focusRingMaskBounds() const {
    return bounds();
}

void QOView::setFocusRingType(QOFocusRingType type) {
    if (type == fFocusRingType) return;
    fFocusRingType = type;
    if (QOWindow* w = window()) w->_focusRingMayHaveChanged();
}

QOView* QOWindow::_focusRingView() const {
    if (!isKeyWindow()) return nullptr;
    auto* focused = QOAsKind<QOView>(fFirstResponder);
    if (!focused || focused->window() != this || focused->isHiddenOrHasHiddenAncestor()) return nullptr;
    if (focused->focusRingType() == QOFocusRingTypeNone) return nullptr;
    QOView* carrier = focused;
    // A field editor edits for the field it lies in: the field carries the ring.
    if (auto* editor = QOAsKind<QOTextView>(focused); editor && editor->isFieldEditor())
        if (auto* field = QOAsKind<QOView>(editor->_delegateObject()); field && editor->isDescendantOf(field))
            carrier = field;
    // The document view of a scroll view: the scroll view, around what shows of it.
    if (QOScrollView* scroll = carrier->enclosingScrollView(); scroll && scroll->documentView() == carrier)
        carrier = scroll;
    if (carrier->focusRingType() == QOFocusRingTypeNone || carrier->isHiddenOrHasHiddenAncestor())
        return nullptr;
    return carrier;
}

QORect QOWindow::_focusRingRect(QORect* clip) const {
    QOView* carrier = _focusRingView();
    const QORect mask = carrier ? QORectStandardize(carrier->focusRingMaskBounds()) : QOZeroRect;
    if (QORectIsEmpty(mask)) return QOZeroRect;
    const QORect inWindow = carrier->convertRect_toView(mask, nullptr);
    const QORect ring = QOInsetRect(inWindow, -kFocusRingWidth, -kFocusRingWidth);
    // The ring reaches outside the view, over its neighbours, but not out of a clip view around it.
    QORect visible = {{0, 0}, fFrame.size};
    for (QOView* v = carrier->superview(); v; v = v->superview())
        if (QOAsKind<QOClipView>(v))
            visible = QOIntersectionRect(visible, v->convertRect_toView(v->bounds(), nullptr));
    if (clip) *clip = visible;
    return QORectIsEmpty(QOIntersectionRect(ring, visible)) ? QOZeroRect : ring;
}

void QOWindow::_focusRingMayHaveChanged() {
    const QORect now = _focusRingRect();
    if (QOEqualRects(now, fFocusRingShown)) return;
    if (!QORectIsEmpty(fFocusRingShown)) _setNeedsDisplayInRect(fFocusRingShown);
    if (!QORectIsEmpty(now)) _setNeedsDisplayInRect(now);
}
