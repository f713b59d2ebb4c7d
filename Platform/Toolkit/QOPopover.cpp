/*
 * Shows a rounded panel with an arrow beside a rectangle of a view, and takes it down again.
 * Showing, moving and resizing all end in place(), which works in screen coordinates, picks the
 * edge, lays out the window and, on the first show, announces it. Closing ends in closeNow(),
 * reached directly from close() or through userClose(), which lets the delegate refuse. Shown()
 * lists the popovers on screen so that a mouse-down can be offered to them. The popover owns its
 * window, built on the first show and reused later, while the window and the list hold plain
 * back-pointers that the destructor clears.
 */
#include "Platform/Toolkit/QOPopover.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_PROTOCOL(QOPopoverDelegate, {})

QO_DEFINE_CLASS(QOPopoverWindow, QOWindow)
QO_METHOD(cancelOperation, "cancelOperation:")
QO_END_CLASS

QO_DEFINE_CLASS(QOPopover, QOResponder)
QO_METHOD(performClose, "performClose:")
QO_METHOD(parentWillClose, "_popoverParentWillClose:")
QO_METHOD(applicationDidResignActive, "_popoverApplicationDidResignActive:")
QO_END_CLASS

namespace {

// The popovers shown now (main thread; each removes itself when it closes or goes).
std::vector<QOPopover*>& Shown() {
    // The vector is allocated once and never freed, so a popover destroyed during program exit
    // still finds a live list to remove itself from.
    static auto* sShown = new std::vector<QOPopover*>;
    return *sShown;
}

// The view of the popover window: the rounded body with its arrow, and the content inside.
class QOPopoverFrameView : public QOView {
    QO_CLASS(QOPopoverFrameView, QOView)
public:
    // The default only matters while place() builds the window and calls body() for the first
    // time. It then sets the real edge and lays the body out again.
    QOInteger fEdge = 3;     // the top-down edge the popover stands on
    double fArrowAt = 0;     // the arrow's middle along its side, from the side's start (points)
    QOView* fBody = nullptr; // the subview holding the content (a back-pointer to a subview)
    // The body's rectangle within the bounds.
    QORect body() const {
        // Takes the arrow's strip off the side that faces the rectangle. With bounds of 200 by 110
        // and edge 1, the body is 200 by 100 starting at y 10, which is again the content size
        // place() began with.
        QORect b = bounds();
        const double a = QOPopover::kArrowHeight;
        switch (fEdge) {
        case 1: // above the rectangle: the arrow points down
            return {{b.origin.x, b.origin.y + a}, {b.size.width, b.size.height - a}};
        case 3: // below: the arrow points up
            return {b.origin, {b.size.width, b.size.height - a}};
        case 0: // left of it: the arrow points right
            return {b.origin, {b.size.width - a, b.size.height}};
        default: // right of it: the arrow points left
            return {{b.origin.x + a, b.origin.y}, {b.size.width - a, b.size.height}};
        }
    }
    void drawRect(QORect) override {
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        if (!ctx || !ctx->GXContext()) return;
        GXContextRef gx = ctx->GXContext();
        const QORect r = body();
        const double a = QOPopover::kArrowHeight, half = QOPopover::kArrowWidth / 2;
        QOColor* fill = QOColor::windowBackgroundColor();
        QOControlSupport::FillRoundedRect(r, QOPopover::kCornerRadius, fill);
        // The arrow is a second fill in the body's colour. Its base lies exactly on the body's
        // edge, so the two shapes read as one outline.
        fill->setFill();
        GXContextBeginPath(gx);
        switch (fEdge) {
        case 1:
            // With the body's lower edge at y 10 and fArrowAt 50, the triangle runs from (40, 10)
            // to the tip at (50, 0) and back to (60, 10). The other cases do the same on their own
            // side.
            GXContextMoveToPoint(gx, fArrowAt - half, QORectGetMinY(r));
            GXContextAddLineToPoint(gx, fArrowAt, QORectGetMinY(r) - a);
            GXContextAddLineToPoint(gx, fArrowAt + half, QORectGetMinY(r));
            break;
        case 3:
            GXContextMoveToPoint(gx, fArrowAt - half, QORectGetMaxY(r));
            GXContextAddLineToPoint(gx, fArrowAt, QORectGetMaxY(r) + a);
            GXContextAddLineToPoint(gx, fArrowAt + half, QORectGetMaxY(r));
            break;
        case 0:
            GXContextMoveToPoint(gx, QORectGetMaxX(r), fArrowAt - half);
            GXContextAddLineToPoint(gx, QORectGetMaxX(r) + a, fArrowAt);
            GXContextAddLineToPoint(gx, QORectGetMaxX(r), fArrowAt + half);
            break;
        default:
            GXContextMoveToPoint(gx, QORectGetMinX(r), fArrowAt - half);
            GXContextAddLineToPoint(gx, QORectGetMinX(r) - a, fArrowAt);
            GXContextAddLineToPoint(gx, QORectGetMinX(r), fArrowAt + half);
            break;
        }
        GXContextClosePath(gx);
        GXContextFillPath(gx);
    }
};

// Whether a view of the content can take the keyboard focus (a field, a table, ...).
bool TakesKeyboard(QOView* view) {
    // A hidden view ends the search for its whole subtree, so a field inside a hidden group does
    // not make the popover take the keyboard.
    if (!view || view->isHidden()) return false;
    if (view->acceptsFirstResponder()) return true;
    for (QOView* sub : view->_subviews())
        if (TakesKeyboard(sub)) return true;
    // The search is depth first and stops at the first view that accepts. It only answers yes or
    // no and does not choose the first responder.
    return false;
}

} // namespace

QO_DEFINE_CLASS(QOPopoverFrameView, QOView)
QO_END_CLASS

// -- The window

void QOPopoverWindow::keyDown(QOEvent* event) {
    QOString* chars = event ? event->charactersIgnoringModifiers() : nullptr;
    // Only a key event of exactly one character, Escape, is taken here. Everything else, including
    // a null event, goes on to QOWindow.
    if (chars && chars->length() == 1 && chars->characterAtIndex(0) == 0x1B) {
        cancelOperation(this);
        return;
    }
    QOWindow::keyDown(event);
}

void QOPopoverWindow::cancelOperation(QOObject*) {
    // fPopover is null once the popover has been destroyed, since its destructor clears it. The
    // close goes through performClose(), so the delegate can still refuse an Escape.
    QOPopover* p = fPopover;
    if (p && p->behavior() != QOPopoverBehaviorApplicationDefined) p->performClose(this);
}

// -- The popover

QOPopover::QOPopover() = default;

QOPopover::~QOPopover() {
    // A popover destroyed while shown goes away silently: no will-close or did-close is sent. What
    // must happen is that each plain pointer to it (the shown list, the observer entries, the
    // window's back-pointer) is dropped before the memory goes.
    auto& shown = Shown();
    shown.erase(std::remove(shown.begin(), shown.end(), this), shown.end());
    QONotificationCenter::defaultCenter()->removeObserver(this);
    if (fWindow) {
        fWindow->_setPopover(nullptr);
        fWindow->orderOut(nullptr);
        if (QOWindow* parent = fWindow->parentWindow()) parent->removeChildWindow(fWindow);
    }
}

QOPopover* QOPopover::init() {
    QOResponder::init();
    return this;
}

QOViewController* QOPopover::contentViewController() const {
    return fContentViewController.get();
}

void QOPopover::setContentViewController(QOViewController* controller) {
    fContentViewController = controller;
}

QOSize QOPopover::contentSize() const {
    // An explicit size wins for good, as nothing resets fContentSizeSet. Without one the content
    // view's current frame decides, and with no controller or view the result is the zero size.
    if (fContentSizeSet) return fContentSize;
    if (fContentViewController)
        if (QOView* view = fContentViewController->view()) return view->frame().size;
    return fContentSize;
}

void QOPopover::setContentSize(QOSize size) {
    // Negative and NaN sides become 0, because std::max keeps its first argument when the
    // comparison is false.
    fContentSize = {std::max(0.0, size.width), std::max(0.0, size.height)};
    fContentSizeSet = true;
    // A shown popover is laid out again from the edge it stands on now, not the one first asked
    // for, so one that had flipped to the opposite side stays there while it fits.
    if (fShown)
        if (QOStrong<QOView> anchor = fAnchorView.lock()) place(fPositioningRect, anchor, fTopDownEdge);
}

QOAppearance* QOPopover::appearance() const {
    return fAppearance.get();
}

void QOPopover::setAppearance(QOAppearance* appearance) {
    fAppearance = appearance;
    // The effective appearance is applied rather than the argument, so passing null to a popover
    // with a window falls back to the anchor view's appearance instead of leaving none.
    if (fWindow) fWindow->setAppearance(effectiveAppearance());
}

QOAppearance* QOPopover::effectiveAppearance() const {
    if (fAppearance) return fAppearance.get();
    // The anchor is held weakly. Before the first show, or after the view has gone, the
    // application's appearance is the last resort.
    if (QOStrong<QOView> anchor = fAnchorView.lock()) return anchor->effectiveAppearance();
    return QOApp->effectiveAppearance();
}

QOObject* QOPopover::delegate() const {
    return fDelegate.lock().get();
}

void QOPopover::setDelegate(QOObject* delegate) {
    fDelegate = delegate;
}

QOView* QOPopover::_anchorView() const {
    return fShown ? fAnchorView.lock().get() : nullptr;
}

void QOPopover::setPositioningRect(QORect rect) {
    fPositioningRect = rect;
    // While the popover is closed the rectangle is only stored. While it is shown, place() moves
    // the window at once and sends no show notifications.
    if (fShown)
        if (QOStrong<QOView> anchor = fAnchorView.lock()) place(rect, anchor, fTopDownEdge);
}

void QOPopover::sendToDelegate(const char* selector, QONotification* note) {
    // The delegate is weak, so a strong reference is held across the call in case the method
    // releases the delegate. A delegate that does not respond to the selector is skipped.
    QOStrong<QOObject> d = fDelegate.lock();
    const QOSel sel(selector);
    if (d && d->respondsToSelector(sel)) d->performSelector_withObject(sel, note);
}

void QOPopover::showRelativeToRect_ofView_preferredEdge(QORect rect, QOView* view, QORectEdge edge) {
    rect = QORectStandardize(rect);
    QOWindow* parent = view ? view->window() : nullptr;
    // Each refusal is a silent return before any state changes, so calling this with bad arguments
    // on a popover already shown leaves it where it is.
    if (!view || !parent || !parent->isVisible() || view->isHiddenOrHasHiddenAncestor() ||
        QORectIsEmpty(rect) || edge < QORectEdgeMinX || edge > QORectEdgeMaxY)
        return;
    // The edge on screen, top-down: 1 above the rectangle, 3 below.
    QOInteger topDown = edge;
    // MinY is the top only in a flipped view. Flipped and MinY gives 1 (above), unflipped and MinY
    // gives 3 (below), and MaxY gives the reverse of each. The horizontal edges need no
    // translation.
    if (edge == QORectEdgeMinY || edge == QORectEdgeMaxY)
        topDown = ((edge == QORectEdgeMinY) == view->isFlipped()) ? 1 : 3;
    place(rect, view, topDown);
}

void QOPopover::place(QORect rect, QOView* view, QOInteger topDown) {
    QOWindow* parent = view->window();
    // The delegate and observers run in the middle of this method and may drop other references to
    // the popover or the view, so both are held until the end.
    QOStrong<QOPopover> keep(this);
    QOStrong<QOView> anchor(view);
    const bool wasShown = fShown;
    const QORect inWindow = view->convertRect_toView(rect, nullptr);
    const QORect target = parent->convertRectToScreen(inWindow);
    const QOSize content = contentSize();
    const bool vertical = topDown == 1 || topDown == 3;
    // The arrow adds to the side that faces the rectangle: content of 200 by 100 needs a window of
    // 200 by 110 above or below, and 210 by 100 to the left or right.
    const QOSize size = vertical ? QOSize{content.width, content.height + kArrowHeight}
                                 : QOSize{content.width + kArrowHeight, content.height};
    QOScreen* screen = parent->screen();
    // Without a screen the visible frame is practically unbounded, so the flip, shrink and slide
    // steps below change nothing for ordinary sizes.
    const QORect visible = screen ? screen->visibleFrame() : QORect{{-1e9, -1e9}, {2e9, 2e9}};
    auto placeOn = [&](QOInteger e) -> QORect {
        switch (e) {
        case 1:
            return {{QORectGetMidX(target) - size.width / 2, QORectGetMaxY(target)}, size};
        case 3:
            return {{QORectGetMidX(target) - size.width / 2, QORectGetMinY(target) - size.height}, size};
        case 0:
            return {{QORectGetMinX(target) - size.width, QORectGetMidY(target) - size.height / 2}, size};
        default:
            return {{QORectGetMaxX(target), QORectGetMidY(target) - size.height / 2}, size};
        }
    };
    // Tests only the direction in which the popover stands away from the rectangle. Overflow along
    // the edge is no reason to change sides, since sliding cures it.
    auto fits = [&](QORect f) {
        return vertical ? (QORectGetMinY(f) >= QORectGetMinY(visible) &&
                           QORectGetMaxY(f) <= QORectGetMaxY(visible))
                        : (QORectGetMinX(f) >= QORectGetMinX(visible) &&
                           QORectGetMaxX(f) <= QORectGetMaxX(visible));
    };
    QORect frame = placeOn(topDown);
    if (!fits(frame)) {
        // Adding 2 modulo 4 swaps 1 with 3 and 0 with 2. If neither side has room, the edge asked
        // for is kept and the steps below force the frame inside.
        const QOInteger opposite = (topDown + 2) % 4;
        if (fits(placeOn(opposite))) {
            topDown = opposite;
            frame = placeOn(topDown);
        }
    }
    // A popover larger than the screen's visible frame shrinks to it (its content with it); then
    // it slides along the edge, and off the rectangle where it must, to stay inside.
    frame.size.width = std::min(frame.size.width, visible.size.width);
    frame.size.height = std::min(frame.size.height, visible.size.height);
    // The shrink has to come first, because std::clamp requires a low bound no greater than its
    // high bound. With the visible frame starting at x 0, a target centred on x 50 and a width of
    // 200, the origin of -50 becomes 0.
    frame.origin.x =
        std::clamp(frame.origin.x, QORectGetMinX(visible), QORectGetMaxX(visible) - frame.size.width);
    frame.origin.y =
        std::clamp(frame.origin.y, QORectGetMinY(visible), QORectGetMaxY(visible) - frame.size.height);
    // The arrow points at the middle of the rectangle's edge, clear of the corners.
    const double lo = kCornerRadius + kArrowWidth / 2;
    // Measured from the frame after it has slid, so the arrow stays on the target: in the example
    // above it sits at 50 - 0 = 50, not in the middle at 100.
    double arrowAt =
        vertical ? QORectGetMidX(target) - frame.origin.x : QORectGetMidY(target) - frame.origin.y;
    const double side = vertical ? frame.size.width : frame.size.height;
    // The margin is 8 + 20 / 2 = 18 points, so a side of 200 allows 18 to 182. On a side of 30
    // both limits become 15, which centres the arrow and keeps the bounds in order.
    arrowAt = std::clamp(arrowAt, std::min(lo, side / 2), std::max(side - lo, side / 2));
    switch (topDown) {
    case 1:
        fArrowTip = {frame.origin.x + arrowAt, frame.origin.y};
        break;
    case 3:
        fArrowTip = {frame.origin.x + arrowAt, QORectGetMaxY(frame)};
        break;
    case 0:
        fArrowTip = {QORectGetMaxX(frame), frame.origin.y + arrowAt};
        break;
    default:
        fArrowTip = {frame.origin.x, frame.origin.y + arrowAt};
        break;
    }

    // Only a closed popover announces itself; moving one that is shown sends nothing. The delegate
    // hears first, then the observers, with the same notification object.
    if (!wasShown) {
        QONotification* note = QONotification::notificationWithName_object_userInfo(
            QOPopoverWillShowNotification, this, nullptr);
        sendToDelegate("popoverWillShow:", note);
        QONotificationCenter::defaultCenter()->postNotification(note);
    }
    if (!fWindow) {
        fWindow = QOStrong<QOPopoverWindow>::Adopt(static_cast<QOPopoverWindow*>(
            (new QOPopoverWindow)
                ->initWithContentRect_styleMask_backing_defer(frame, QOWindowStyleMaskBorderless,
                                                              QOBackingStoreBuffered, false)));
        fWindow->_setPopover(this);
        // fWindow owns the window and reuses it for later shows, so closing must not release it.
        fWindow->setReleasedWhenClosed(false);
        fWindow->setOpaque(false);
        fWindow->setBackgroundColor(QOColor::clearColor());
        auto frameView = QOStrong<QOPopoverFrameView>::Adopt(
            static_cast<QOPopoverFrameView*>((new QOPopoverFrameView)->initWithFrame({{0, 0}, frame.size})));
        fWindow->setContentView(frameView);
        // The content lies in the rounded body, clipped to its corners.
        auto bodyView = QOStrong<QOView>::Adopt((new QOView)->initWithFrame(frameView->body()));
        bodyView->setWantsLayer(true);
        bodyView->layer()->setCornerRadius(kCornerRadius);
        bodyView->layer()->setMasksToBounds(true);
        frameView->addSubview(bodyView);
        frameView->fBody = bodyView.get();
    }
    // The anchor is recorded before the appearance is set, because effectiveAppearance() reads it.
    // The edge stored is the one actually used, after a possible flip.
    fAnchorView = view;
    fPositioningRect = rect;
    fTopDownEdge = topDown;
    fWindow->setAppearance(effectiveAppearance());
    fWindow->setFrame_display(frame, true);
    auto* frameView = static_cast<QOPopoverFrameView*>(fWindow->contentView());
    frameView->setFrame({{0, 0}, frame.size});
    // body() depends on both the bounds and fEdge, so the frame and the edge must be set before
    // the body view takes its rectangle from it.
    frameView->fEdge = topDown;
    frameView->fArrowAt = arrowAt;
    QOView* bodyView = frameView->fBody;
    bodyView->setFrame(frameView->body());
    if (fContentViewController)
        if (QOView* contentView = fContentViewController->view()) {
            // The view is moved in only when it is not there yet, so repositioning leaves the
            // hierarchy alone. Its frame is always set again, which makes it follow a shrunken
            // body.
            if (contentView->superview() != bodyView) bodyView->addSubview(contentView);
            contentView->setFrame(bodyView->bounds());
        }
    frameView->setNeedsDisplay(true);
    // The same window can be shown later from a view in another window, and it then has to leave
    // its old parent before joining the new one.
    if (fWindow->parentWindow() != parent) {
        if (QOWindow* old = fWindow->parentWindow()) old->removeChildWindow(fWindow);
        parent->addChildWindow_ordered(fWindow, QOWindowAbove);
    }
    observeParent(parent);
    fWindow->orderFront(nullptr);
    // Content that takes the keyboard gets it at once: Escape and typing reach the popover.
    if (!wasShown && TakesKeyboard(bodyView)) fWindow->makeKeyWindow();
    if (!wasShown) {
        // Set before the did-show messages, so that the delegate sees the popover as shown and can
        // close it from there; closeNow() does nothing while fShown is false.
        fShown = true;
        Shown().push_back(this);
        QONotification* note =
            QONotification::notificationWithName_object_userInfo(QOPopoverDidShowNotification, this, nullptr);
        sendToDelegate("popoverDidShow:", note);
        QONotificationCenter::defaultCenter()->postNotification(note);
    }
}

void QOPopover::observeParent(QOWindow* parent) {
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    // Repeated placement over the same parent returns here, which keeps the observers from being
    // registered again each time the popover moves.
    if (fObservedParent == parent) return;
    if (fObservedParent)
        center->removeObserver_name_object(this, QOWindowWillCloseNotification, fObservedParent);
    fObservedParent = parent;
    center->addObserver_selector_name_object(this, QOSel("_popoverParentWillClose:"),
                                             QOWindowWillCloseNotification, parent);
    // This registration does not depend on the parent, so it is removed first to avoid a second
    // one when only the parent changes.
    center->removeObserver_name_object(this, QOApplicationDidResignActiveNotification, nullptr);
    center->addObserver_selector_name_object(this, QOSel("_popoverApplicationDidResignActive:"),
                                             QOApplicationDidResignActiveNotification, nullptr);
}

QONotification* QOPopover::_closeNotificationNamed(QOString* name) {
    QODictionary* info =
        QODictionary::dictionaryWithObject_forKey(QOPopoverCloseReasonStandard, QOPopoverCloseReasonKey);
    return QONotification::notificationWithName_object_userInfo(name, this, info);
}

void QOPopover::_willCloseWithNotification(QONotification* notification) {
    sendToDelegate("popoverWillClose:", notification);
}

void QOPopover::_didCloseWithNotification(QONotification* notification) {
    sendToDelegate("popoverDidClose:", notification);
}

void QOPopover::performClose(QOObject*) {
    userClose();
}

void QOPopover::userClose() {
    if (!fShown || fClosing) return;
    QOStrong<QOPopover> keep(this);
    QOStrong<QOObject> d = fDelegate.lock();
    const QOSel should("popoverShouldClose:");
    // A delegate without the method counts as agreeing. If it closes the popover itself while
    // answering, closeNow() sees fShown false and does nothing more.
    if (d && d->respondsToSelector(should) && !d->performSelector_withObject(should, this).asBool()) return;
    closeNow();
}

void QOPopover::close() {
    closeNow();
}

void QOPopover::closeNow() {
    // fClosing stops a second sequence when the delegate or an observer calls close() again from
    // the will-close step, where fShown is still true.
    if (!fShown || fClosing) return;
    // Alive to the end of the sequence, whatever the delegate releases meanwhile.
    QOStrong<QOPopover> keep(this);
    fClosing = true;
    QONotification* willClose = _closeNotificationNamed(QOPopoverWillCloseNotification);
    _willCloseWithNotification(willClose);
    QONotificationCenter::defaultCenter()->postNotification(willClose);
    auto& shown = Shown();
    shown.erase(std::remove(shown.begin(), shown.end(), this), shown.end());
    // Cleared before the did-close messages, so that those who receive them see a closed popover
    // that is no longer in the list.
    fShown = false;
    if (fWindow) {
        // The keyboard goes back to the window the popover stands over.
        QOWindow* parent = fWindow->parentWindow();
        // Must run before orderOut(), while the popover's window can still be key. A parent that
        // is no longer visible is not given the keyboard.
        if (fWindow->isKeyWindow() && parent && parent->isVisible()) parent->makeKeyWindow();
        fWindow->orderOut(nullptr);
        if (QOWindow* parent = fWindow->parentWindow()) parent->removeChildWindow(fWindow);
    }
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    if (fObservedParent)
        center->removeObserver_name_object(this, QOWindowWillCloseNotification, fObservedParent);
    center->removeObserver_name_object(this, QOApplicationDidResignActiveNotification, nullptr);
    // Forgetting the parent makes observeParent() register afresh at the next show, even over the
    // same window.
    fObservedParent = nullptr;
    fTopDownEdge = -1;
    QONotification* didClose = _closeNotificationNamed(QOPopoverDidCloseNotification);
    _didCloseWithNotification(didClose);
    center->postNotification(didClose);
    fClosing = false;
}

void QOPopover::parentWillClose(QONotification*) {
    // Uses close() rather than userClose(), so the delegate is not asked: it cannot keep the
    // popover open over a closing window.
    close();
}

void QOPopover::applicationDidResignActive(QONotification*) {
    if (fBehavior == QOPopoverBehaviorTransient) userClose();
}

bool QOPopover::_offerMouseDown(QOEvent* event, QOWindow* window) {
    if (!event || Shown().empty()) return false;
    const QOEventType type = event->type();
    if (type != QOEventTypeLeftMouseDown && type != QOEventTypeRightMouseDown &&
        type != QOEventTypeOtherMouseDown)
        return false;
    bool closedOne = false;
    // A copy with strong references, because userClose() edits the list during the loop and a
    // delegate may release a popover that is still to be visited.
    std::vector<QOStrong<QOPopover>> shown(Shown().begin(), Shown().end());
    for (QOPopover* p : shown) {
        if (!p->fShown || p->fBehavior == QOPopoverBehaviorApplicationDefined) continue;
        // A click in the popover's window (or a window of its own) is inside it.
        bool inside = false;
        // Walks up from the clicked window through its parents. With popover B anchored in popover
        // A's window, a click in B is inside both, while a click in A closes only B.
        for (QOWindow* w = window; w && !inside; w = w->parentWindow())
            inside = w == p->fWindow.get();
        if (inside || !window) continue;
        p->userClose();
        // Reads the result instead of assuming it: if the delegate refused, fShown is still true
        // and this popover does not cause the click to be swallowed.
        closedOne |= !p->fShown;
    }
    return closedOne;
}

std::vector<QOPopover*> QOPopover::_shownPopovers() {
    return Shown();
}
