/*
 * Gives cells their mouse loop, the sending of their actions and the rounded shapes they draw,
 * with no state kept between calls. Track asks the cell whether to start, then pulls events until
 * a mouse up, a refusal by the cell, an exit from the frame or a stopped queue ends it. Actions go
 * out through SendFromCell, which chooses between the cell's action and its control's. The drawing
 * helpers share one path builder and work on the current graphics context.
 */
#include "Platform/Toolkit/QOControlSupport.h"

#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>

namespace QOControlSupport {

QOView* LockView(const QOWeak<QOView>& weak) {
    // The view owns its cell, so a live view outlives the borrowed answer.
    return weak.lock().get();
}

QOWeak<QOView> WeakView(QOView* view) {
    return QOWeak<QOView>(view);
}

bool IsFlipped(QOView* view) {
    return view && view->isFlipped();
}

void SetNeedsDisplay(QOView* view) {
    if (view) view->setNeedsDisplay(true);
}

// A null event gives the zero point; without a view the point stays in window coordinates.
QOPoint LocationInView(QOEvent* event, QOView* view) {
    if (!event) return {};
    QOPoint p = event->locationInWindow();
    return view ? view->convertPoint_fromView(p, nullptr) : p;
}

namespace {

QOControl* ControlOf(QOView* view) {
    return QOAsKind<QOControl>(view);
}

// Action and target are taken as a pair, so the control's action is not sent to the cell's target.
// Within a control the control is the sender, elsewhere the cell.
void SendFromCell(QOCell* cell, QOView* view) {
    QOControl* control = ControlOf(view);
    QOSel action = cell->action();
    QOObject* target = cell->target();
    if (control && !action) {
        action = control->action();
        target = control->target();
    }
    if (!action) return;
    if (control) {
        control->sendAction_to(action, target);
    } else {
        QOApp->sendAction_to_from(action, target, cell);
    }
}

} // namespace

QOEvent* NextTrackingEvent(QOView* view) {
    return NextTrackingEvent(view, QOEventMaskLeftMouseUp | QOEventMaskLeftMouseDragged);
}

QOEvent* NextTrackingEvent(QOView* view, uint64_t mask) {
    QOWindow* window = view ? view->window() : nullptr;
    return window ? window->nextEventMatchingMask_untilDate_inMode_dequeue(mask, kQODistantFuture,
                                                                           kQOEventTrackingRunLoopMode, true)
                  : QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(mask, kQODistantFuture,
                                                                          kQOEventTrackingRunLoopMode, true);
}

bool Track(QOCell* cell, QOEvent* event, QORect frame, QOView* view, bool untilMouseUp) {
    // Actions sent from the loop run code that may drop the cell or the view, so both are held
    // until the loop returns.
    QOStrong<QOCell> keepCell(cell);
    QOStrong<QOView> keepView(view);
    const bool flipped = IsFlipped(view);
    QOPoint last = LocationInView(event, view);
    if (!cell->startTrackingAt_inView(last, view)) return false;
    const QOUInteger mask = cell->sendActionOnMask();
    if (mask & QOEventMaskLeftMouseDown) SendFromCell(cell, view);
    cell->highlight_withFrame_inView(true, frame, view);
    for (;;) {
        QOEvent* next = NextTrackingEvent(view);
        if (!next) {
            // The queue ended without a mouse up (the loop was stopped): no click.
            cell->highlight_withFrame_inView(false, frame, view);
            cell->stopTracking_at_inView_mouseIsUp(last, last, view, false);
            return false;
        }
        QOPoint point = LocationInView(next, view);
        bool inside = QOMouseInRect(point, frame, flipped);
        if (next->type() == QOEventTypeLeftMouseUp) {
            // Highlight and tracking end before the state changes and the action goes out, so the
            // receiver finds the new state in place. A release outside the frame still returns
            // true, but changes no state and sends nothing.
            cell->highlight_withFrame_inView(false, frame, view);
            cell->stopTracking_at_inView_mouseIsUp(last, point, view, true);
            if (inside) {
                if (cell->_clickChangesState()) cell->setNextState();
                if (mask & QOEventMaskLeftMouseUp) SendFromCell(cell, view);
            }
            return true;
        }
        // With untilMouseUp the loop outlives the exit: for a frame from x 0 to 20, a drag to 25
        // turns the highlight off, a return to 10 turns it on again, and a release there counts as
        // a click.
        if (!inside && !untilMouseUp) {
            cell->highlight_withFrame_inView(false, frame, view);
            cell->stopTracking_at_inView_mouseIsUp(last, point, view, false);
            return false;
        }
        cell->highlight_withFrame_inView(inside, frame, view);
        if (!cell->continueTracking_at_inView(last, point, view)) {
            cell->highlight_withFrame_inView(false, frame, view);
            cell->stopTracking_at_inView_mouseIsUp(last, point, view, false);
            return false;
        }
        if (inside && cell->isContinuous() && (mask & QOEventMaskLeftMouseDragged)) SendFromCell(cell, view);
        last = point;
    }
}

void SendAction(QOCell* cell, QOView* view) {
    if (cell) SendFromCell(cell, view);
}

void PerformClick(QOCell* cell, QOView* view, QOObject* sender) {
    // A control that has this cell as its own runs the click itself; for other cells the steps
    // below do it.
    if (QOControl* control = ControlOf(view); control && control->cell() == cell) {
        control->performClick(sender);
        return;
    }
    // The action may release the cell, which is still needed to clear the highlight.
    QOStrong<QOCell> keep(cell);
    cell->setHighlighted(true);
    if (cell->_clickChangesState()) cell->setNextState();
    SendFromCell(cell, view);
    cell->setHighlighted(false);
}

namespace {

void AddRoundedRect(GXContextRef gx, QORect rect, double radius) {
    // Limits the radius to half the shorter side, so that corners cannot overlap: a 10 by 4
    // rectangle with radius 5 gets 2.
    radius = std::max(0.0, std::min({radius, rect.size.width / 2, rect.size.height / 2}));
    if (radius <= 0) {
        GXContextAddRect(gx, rect);
        return;
    }
    GXPathRef path = GXPathCreateWithRoundedRect(rect, radius, radius, nullptr);
    GXContextAddPath(gx, path);
    GXPathRelease(path);
}

} // namespace

void FillRoundedRect(QORect rect, double radius, const QOColor* color) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !color || QORectIsEmpty(rect)) return;
    GXContextRef gx = ctx->GXContext();
    color->setFill();
    GXContextBeginPath(gx);
    AddRoundedRect(gx, rect, radius);
    GXContextFillPath(gx);
}

void ClipToRoundedRect(QORect rect, double radius) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    GXContextRef gx = ctx->GXContext();
    GXContextBeginPath(gx);
    AddRoundedRect(gx, rect, radius);
    GXContextClip(gx);
}

void StrokeRoundedRect(QORect rect, double radius, double width, const QOColor* color) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !color || QORectIsEmpty(rect) || width <= 0) return;
    GXContextRef gx = ctx->GXContext();
    color->setStroke();
    GXContextSetLineWidth(gx, width);
    GXContextBeginPath(gx);
    // A stroke lies half on each side of its path, hence the inset: with width 2 on a rectangle
    // from 0 to 10, the path runs from 1 to 9 and the line covers 0 to 10.
    AddRoundedRect(gx, QOInsetRect(rect, width / 2, width / 2), radius);
    GXContextStrokePath(gx);
}

} // namespace QOControlSupport
