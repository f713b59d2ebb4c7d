/*
 * Keeps the bounds origin of a view inside the range its document and content insets allow, and
 * reports changes to the enclosing scroll view. Scroll requests pass through constrainBoundsRect,
 * then setBoundsOrigin, then reflect. Changes of the document's frame, of the view's own size or
 * of the insets go through reconstrain, which clamps the current position again. The document is a
 * borrowed pointer, so it must be cleared, and its frame observation ended, whenever the document
 * leaves the view.
 */
#include "Platform/Toolkit/QOClipView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOScrollView.h"

#include <algorithm>
#include <cmath>

// The method text must equal the selector that setDocumentView registers with the notification
// center, or frame changes of the document would not arrive.
QO_DEFINE_CLASS(QOClipView, QOView)
QO_METHOD(viewFrameChanged, "viewFrameChanged:")
QO_END_CLASS

QOClipView::QOClipView() = default;

QOClipView::~QOClipView() = default;

void QOClipView::dealloc() {
    // Ends all observations before the base class tears the view down, so that no notification
    // reaches a half-destroyed object.
    QONotificationCenter::defaultCenter()->removeObserver(this);
    QOView::dealloc();
}

QOClipView* QOClipView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    setPostsBoundsChangedNotifications(true);
    // The document keeps its own size when the clip view is resized; only the visible part
    // changes.
    setAutoresizesSubviews(false);
    return this;
}

void QOClipView::setDocumentView(QOView* view) {
    if (view == fDocumentView) return;
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    if (fDocumentView) {
        center->removeObserver_name_object(this, QOViewFrameDidChangeNotification, fDocumentView);
        // Holds the old document through its removal, since the view tree may own the last
        // reference. The pointer is cleared first, so willRemoveSubview finds nothing left to do.
        QOStrong<QOView> old(fDocumentView);
        fDocumentView = nullptr;
        old->removeFromSuperview();
    }
    if (view) {
        // Keeps the new document alive while addSubview moves it, in case it leaves another parent
        // on the way.
        QOStrong<QOView> keep(view);
        addSubview(view);
        fDocumentView = view;
        view->setPostsFrameChangedNotifications(true);
        center->addObserver_selector_name_object(this, QOSel("viewFrameChanged:"),
                                                 QOViewFrameDidChangeNotification, view);
    }
    // A new document shows from its origin (the top of a flipped one).
    QORect doc = documentRect();
    QOPoint start = view ? QOPoint{doc.origin.x - fContentInsets.left,
                                   doc.origin.y - (isFlipped() ? fContentInsets.top : fContentInsets.bottom)}
                         : QOPoint{};
    setBoundsOrigin(constrainBoundsRect({start, bounds().size}).origin);
    // Needed even after setBoundsOrigin, which returns early when the origin is unchanged: the
    // scroll view must still learn of the new document.
    reflect();
}

QORect QOClipView::documentRect() const {
    return fDocumentView ? fDocumentView->frame() : QOZeroRect;
}

QORect QOClipView::documentVisibleRect() const {
    if (!fDocumentView) return QOZeroRect;
    // The intersection is taken in clip coordinates, where the document's frame lies, and only
    // then converted into the document's own.
    QORect visible = QOIntersectionRect(bounds(), documentRect());
    return fDocumentView->convertRect_fromView(visible, this);
}

bool QOClipView::isFlipped() const {
    return fDocumentView && fDocumentView->isFlipped();
}

QORect QOClipView::constrainBoundsRect(QORect proposed) const {
    QORect r = proposed;
    if (!fDocumentView) return r;
    QORect doc = documentRect();
    const QOEdgeInsets& in = fContentInsets;
    // The insets at the low and high ends of y depend on which way y grows.
    double lowY = isFlipped() ? in.top : in.bottom;
    double highY = isFlipped() ? in.bottom : in.top;
    // For a document from 0 to 1000 and a length of 300, the highest origin is 700: 900 becomes
    // 700 and -20 becomes 0. A low inset of 20 lowers the minimum to -20. The negated comparison
    // also sends a NaN origin to the minimum.
    auto clampAxis = [](double origin, double length, double min, double max) {
        double hi = max - length;
        if (hi < min) return min; // the document is smaller than the view: keep its start
        if (!(origin >= min)) return min;
        return std::min(origin, hi);
    };
    r.origin.x = clampAxis(r.origin.x, r.size.width, doc.origin.x - in.left, QORectGetMaxX(doc) + in.right);
    r.origin.y = clampAxis(r.origin.y, r.size.height, doc.origin.y - lowY, QORectGetMaxY(doc) + highY);
    return r;
}

QORect QOClipView::insetBounds() const {
    const QORect b = bounds();
    const QOEdgeInsets& in = fContentInsets;
    const double lowY = isFlipped() ? in.top : in.bottom;
    const double highY = isFlipped() ? in.bottom : in.top;
    // Insets larger than the view give a zero size, never a negative one.
    return {{b.origin.x + in.left, b.origin.y + lowY},
            {std::max(0.0, b.size.width - in.left - in.right), std::max(0.0, b.size.height - lowY - highY)}};
}

void QOClipView::scrollToPoint(QOPoint point) {
    QORect r = constrainBoundsRect({point, bounds().size});
    setBoundsOrigin(r.origin);
}

// Does not clamp: callers pass an origin that constrainBoundsRect has already limited. An
// unchanged origin neither reaches the base class nor notifies the scroll view.
void QOClipView::setBoundsOrigin(QOPoint origin) {
    if (origin == bounds().origin) return;
    QOView::setBoundsOrigin(origin);
    reflect();
}

void QOClipView::setFrameSize(QOSize size) {
    // The size must change first, as the limits depend on it. At origin 700 of a 1000-point
    // document, growing from 300 to 400 moves the origin back to 600.
    QOView::setFrameSize(size);
    reconstrain();
}

bool QOClipView::_scrollClipToMakeRectVisible(QORect rect) {
    const QORect b = bounds();
    // The rectangle shows in the part the content insets leave, not under the bars over them.
    const QORect v = insetBounds();
    QOPoint origin = v.origin;
    // Each axis moves as little as it can: a rectangle larger than the view shows its start.
    auto axis = [](double pos, double len, double rmin, double rlen) {
        // With 0 to 100 showing, a 20-long rectangle at 130 ends at 150, so the position becomes
        // 50.
        if (rlen >= len || rmin < pos) return rmin;
        if (rmin + rlen > pos + len) return rmin + rlen - len;
        return pos;
    };
    origin.x = axis(v.origin.x, v.size.width, rect.origin.x, rect.size.width);
    if (isFlipped()) {
        origin.y = axis(v.origin.y, v.size.height, rect.origin.y, rect.size.height);
    } else {
        // Unflipped: the top of the rectangle (its max y) shows first when it is too tall.
        double top = QORectGetMaxY(rect);
        if (rect.size.height >= v.size.height || top > QORectGetMaxY(v)) {
            origin.y = top - v.size.height;
        } else if (rect.origin.y < v.origin.y) {
            origin.y = rect.origin.y;
        }
    }
    // So far the origin is that of the inset area; this shifts it back to the bounds origin. With
    // a low inset of 20, an inset origin of 50 means a bounds origin of 30.
    origin.x += b.origin.x - v.origin.x;
    origin.y += b.origin.y - v.origin.y;
    QORect constrained = constrainBoundsRect({origin, b.size});
    if (constrained.origin == b.origin) return false;
    setBoundsOrigin(constrained.origin);
    return true;
}

bool QOClipView::autoscroll(QOEvent* event) {
    if (!event) return false;
    QOPoint p = convertPoint_fromView(event->locationInWindow(), nullptr);
    // A one-point rectangle at the mouse: inside the inset bounds nothing moves, outside them the
    // view scrolls just far enough to reach it.
    return _scrollClipToMakeRectVisible({p, {1, 1}});
}

void QOClipView::setContentInsets(QOEdgeInsets insets) {
    if (fContentInsets == insets) return;
    // The document's top under the old insets: a bar that comes, goes or grows over it leaves
    // the top in sight, where keeping the position would hide the document's first lines.
    const QORect b = bounds();
    // An origin far past either end is clamped to the limit there, which gives the top position:
    // the minimum y when flipped, the maximum otherwise.
    const double beyond = isFlipped() ? -1e300 : 1e300;
    const bool atTop =
        fDocumentView && constrainBoundsRect({{b.origin.x, beyond}, b.size}).origin.y == b.origin.y;
    // Must follow the test above, which needs the old insets. When flipped at origin 0, a top
    // inset going from 0 to 30 then moves the origin to -30.
    fContentInsets = insets;
    if (atTop) {
        const QORect top = constrainBoundsRect({{b.origin.x, beyond}, b.size});
        if (top.origin != b.origin) {
            setBoundsOrigin(top.origin);
            return;
        }
    }
    reconstrain();
}

void QOClipView::setDrawsBackground(bool v) {
    fDrawsBackground = v;
    setNeedsDisplay(true);
}

QOColor* QOClipView::backgroundColor() const {
    return fBackgroundColor ? fBackgroundColor.get() : QOColor::controlBackgroundColor();
}

void QOClipView::setBackgroundColor(QOColor* color) {
    fBackgroundColor = color;
    setNeedsDisplay(true);
}

void QOClipView::drawRect(QORect dirtyRect) {
    if (fDrawsBackground) QOControlSupport::FillRoundedRect(dirtyRect, 0, backgroundColor());
}

void QOClipView::viewFrameChanged(QONotification*) {
    reconstrain();
}

// Also covers a document that is removed directly or moved to another parent, so the borrowed
// pointer does not outlive its place in the tree.
void QOClipView::willRemoveSubview(QOView* subview) {
    QOView::willRemoveSubview(subview);
    if (!subview || subview != fDocumentView) return;
    QONotificationCenter::defaultCenter()->removeObserver_name_object(this, QOViewFrameDidChangeNotification,
                                                                      subview);
    fDocumentView = nullptr;
}

// Tells the scroll view in both cases, because the document or visible size may have changed
// though the position did not; setBoundsOrigin does so itself when the origin moves.
void QOClipView::reconstrain() {
    QORect b = bounds();
    QORect c = constrainBoundsRect(b);
    if (c.origin != b.origin) {
        setBoundsOrigin(c.origin);
    } else {
        reflect();
    }
}

void QOClipView::reflect() {
    // Does nothing when the parent is not a scroll view, so a clip view can also stand alone.
    if (QOScrollView* scrollView = QOAsKind<QOScrollView>(superview()))
        scrollView->reflectScrolledClipView(this);
}
