/*
 * Follows one left-button click at a time and feeds its events to the gesture recognizers found
 * under the mouse, then resets them. A mouse-down gathers the enabled recognizers from the hit
 * view up through its superviews; drags, pressure changes and the mouse-up go to that same list.
 * Events arrive both from window routing and from the application's dequeue, and the last event is
 * remembered so that neither path delivers it twice. The immediate action recognizer builds on
 * this as a small state machine: armed by the mouse-down, prepared and animated by pressure, then
 * done until the reset that ends the click. All of it belongs to the main thread.
 */
#include "Platform/Toolkit/QOGestureRecognizer.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_PROTOCOL(QOGestureRecognizerDelegate, {})
QO_DEFINE_PROTOCOL(QOImmediateActionAnimationController, {})
QO_DEFINE_PROTOCOL(QOImmediateActionGestureRecognizerDelegate, {}, {QOGestureRecognizerDelegate::Protocol()})

QO_DEFINE_CLASS(QOGestureRecognizer, QOObject)
QO_METHOD(initWithTarget_action, "initWithTarget:action:")
QO_METHOD(setDelegate, "setDelegate:")
QO_METHOD(setEnabled, "setEnabled:")
QO_END_CLASS

QO_DEFINE_CLASS(QOImmediateActionGestureRecognizer, QOGestureRecognizer)
QO_METHOD(setAnimationController, "setAnimationController:")
QO_END_CLASS

namespace {

// The click the recognizers follow: from a left mouse-down to its mouse-up. One mouse, one click.
struct FollowedClick {
    // Weak, so following a click does not keep its window alive; once the window is gone, its
    // events no longer match.
    QOWeak<QOWindow> window;
    std::vector<QOStrong<QOGestureRecognizer>> recognizers;
    // The last event handed out, so that an event a tracking loop took and routed again is seen
    // once.
    QOStrong<QOEvent> lastEvent;
    bool following = false;
};

FollowedClick& Followed() {
    static FollowedClick* sClick = new FollowedClick; // main thread only; lives for the process
    return *sClick;
}

void Dispatch(const std::vector<QOStrong<QOGestureRecognizer>>& recognizers, QOEvent* event) {
    for (const QOStrong<QOGestureRecognizer>& r : recognizers) {
        // A callback of an earlier recognizer may have taken this one off its view; it then gets
        // no more events, but is still reset when the click ends.
        if (!r->view()) continue;
        switch (event->type()) {
        case QOEventTypeLeftMouseDragged:
            r->mouseDragged(event);
            break;
        case QOEventTypeLeftMouseUp:
            r->mouseUp(event);
            break;
        case QOEventTypePressure:
            r->pressureChangeWithEvent(event);
            break;
        default:
            break;
        }
    }
}

// The followed click ends: every recognizer goes back to Possible.
void EndClick() {
    FollowedClick& click = Followed();
    // The list is moved out and the click marked as over before any reset runs, so code reached
    // from a reset finds no click being followed.
    std::vector<QOStrong<QOGestureRecognizer>> recognizers = std::move(click.recognizers);
    click.recognizers.clear();
    click.following = false;
    click.window = nullptr;
    for (const QOStrong<QOGestureRecognizer>& r : recognizers)
        r->reset();
}

// Whether the event belongs to the followed click and has not been handed out yet.
bool TakeEvent(QOEvent* event) {
    FollowedClick& click = Followed();
    // Comparing addresses is enough because the click holds the last event strongly: a new event
    // cannot reuse that address meanwhile.
    if (click.lastEvent.get() == event) return false;
    click.lastEvent = event;
    return true;
}

void HandFollowed(QOEvent* event) {
    FollowedClick& click = Followed();
    if (!click.following) return;
    // Keep the recognizers for the length of the delivery: a callback may end the click.
    std::vector<QOStrong<QOGestureRecognizer>> recognizers = click.recognizers;
    Dispatch(recognizers, event);
    // The reset comes after delivery, so each recognizer handles the mouse-up with the state it
    // built during the click.
    if (event->type() == QOEventTypeLeftMouseUp) EndClick();
}

} // namespace

// -- QOGestureRecognizer.

QOGestureRecognizer::QOGestureRecognizer() = default;
QOGestureRecognizer::~QOGestureRecognizer() = default;

QOGestureRecognizer* QOGestureRecognizer::init() {
    return initWithTarget_action(nullptr, QOSel());
}

QOGestureRecognizer* QOGestureRecognizer::initWithTarget_action(QOObject* target, QOSel action) {
    fTarget = target;
    fAction = action;
    return this;
}

QOObject* QOGestureRecognizer::target() const {
    // The strong reference from the lock ends with this call; the caller gets a plain pointer that
    // does not keep the target alive.
    return fTarget.lock().get();
}

void QOGestureRecognizer::setTarget(QOObject* target) {
    fTarget = target;
}

QOObject* QOGestureRecognizer::delegate() const {
    return fDelegate.lock().get();
}

void QOGestureRecognizer::setDelegate(QOObject* delegate) {
    fDelegate = delegate;
}

QOGestureRecognizerDelegate* QOGestureRecognizer::delegateProtocol() const {
    QOObject* d = delegate();
    return d ? qo_protocol_cast<QOGestureRecognizerDelegate>(d) : nullptr;
}

void QOGestureRecognizer::setEnabled(bool enabled) {
    if (fEnabled == enabled) return;
    fEnabled = enabled;
    // The recognizer stays in the followed click's list, so a subclass must make its cancel hold
    // until reset. The flag is already false when cancel callbacks run.
    if (!enabled) _cancelGesture();
}

QOPoint QOGestureRecognizer::locationInView(QOView* view) const {
    // With no view the answer stays in window coordinates.
    return view ? view->convertPoint_fromView(fLocationInWindow, nullptr) : fLocationInWindow;
}

void QOGestureRecognizer::noteEvent(QOEvent* event) {
    if (event) fLocationInWindow = event->locationInWindow();
}

void QOGestureRecognizer::setState(QOGestureRecognizerState state) {
    fState = state;
    // Possible and Failed are silent; any other state, such as Began, Changed, Ended or Cancelled,
    // sends the action. The state is stored first, so the action can read it from the recognizer
    // it is passed.
    if (state == QOGestureRecognizerStatePossible || state == QOGestureRecognizerStateFailed) return;
    if (!fAction) return;
    QOStrong<QOObject> target = fTarget.lock();
    if (target && target->respondsToSelector(fAction)) {
        // The action may drop the last other reference to this recognizer.
        QOStrong<QOGestureRecognizer> keep(this);
        target->performSelector_withObject(fAction, this);
    }
}

void QOGestureRecognizer::mouseDown(QOEvent* event) {
    noteEvent(event);
}

void QOGestureRecognizer::mouseDragged(QOEvent* event) {
    noteEvent(event);
}

void QOGestureRecognizer::mouseUp(QOEvent* event) {
    noteEvent(event);
}

void QOGestureRecognizer::pressureChangeWithEvent(QOEvent* event) {
    noteEvent(event);
}

void QOGestureRecognizer::reset() {
    fState = QOGestureRecognizerStatePossible;
}

void QOGestureRecognizer::_cancelGesture() {}

void QOGestureRecognizer::_setView(QOView* view) {
    if (fView == view) return;
    // Cancelling comes before the view changes, so callbacks still see the old view.
    if (fView) _cancelGesture();
    fView = view;
}

void QOGestureRecognizer::_windowWillRouteEvent(QOWindow* window, QOEvent* event, QOView* hitView) {
    if (!event) return;
    const QOEventType type = event->type();
    if (type != QOEventTypeLeftMouseDown && type != QOEventTypeLeftMouseDragged &&
        type != QOEventTypeLeftMouseUp && type != QOEventTypePressure)
        return;
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    FollowedClick& click = Followed();
    if (type != QOEventTypeLeftMouseDown) {
        // Drags, releases and pressure count only for the window where the click began.
        if (!click.following || click.window.lock().get() != window) return;
        if (TakeEvent(event)) HandFollowed(event);
        return;
    }
    // A mouse-down routed a second time must not restart the click it already began.
    if (!TakeEvent(event)) return;
    // A click whose mouse-up never came ends before the next one starts.
    if (click.following) {
        // A copy, since a cancel callback may end the click and empty the original list.
        std::vector<QOStrong<QOGestureRecognizer>> stale = click.recognizers;
        for (const QOStrong<QOGestureRecognizer>& r : stale)
            r->_cancelGesture();
        EndClick();
    }
    std::vector<QOStrong<QOGestureRecognizer>> found;
    // The order is deepest view first: for a button inside a box, the button's recognizers get
    // each event before the box's.
    for (QOView* v = hitView; v; v = v->superview()) {
        if (const auto* list = v->_gestureRecognizers())
            for (const QOStrong<QOGestureRecognizer>& r : *list)
                if (r->isEnabled()) found.push_back(r);
    }
    if (found.empty()) return;
    // The click is recorded before any mouse-down is delivered, so events handled by a nested loop
    // inside a callback already reach these recognizers. The loop below walks the local list,
    // which such a loop cannot clear.
    click.recognizers = found;
    click.window = window;
    click.following = true;
    for (const QOStrong<QOGestureRecognizer>& r : found)
        if (r->view()) r->mouseDown(event);
}

void QOGestureRecognizer::_applicationDidDequeueEvent(QOEvent* event) {
    // A mouse-down is left to window routing, which knows the hit view. Other events pass through
    // here so that recognizers still see those a tracking loop takes from the queue.
    if (!event || event->type() == QOEventTypeLeftMouseDown) return;
    FollowedClick& click = Followed();
    if (!click.following) return;
    QOStrong<QOWindow> window = click.window.lock();
    if (!window || event->window() != window.get()) return;
    _windowWillRouteEvent(window.get(), event, nullptr);
}

bool QOGestureRecognizer::_isFollowingClick() {
    return Followed().following;
}

// -- QOImmediateActionGestureRecognizer.

QOImmediateActionGestureRecognizer::~QOImmediateActionGestureRecognizer() = default;

QOImmediateActionGestureRecognizer*
QOImmediateActionGestureRecognizer::initWithTarget_action(QOObject* target, QOSel action) {
    if (!QOGestureRecognizer::initWithTarget_action(target, action)) return nullptr;
    return this;
}

QOObject* QOImmediateActionGestureRecognizer::animationController() const {
    return fAnimationController.lock().get();
}

void QOImmediateActionGestureRecognizer::setAnimationController(QOObject* controller) {
    fAnimationController = controller;
}

QOImmediateActionGestureRecognizerDelegate* QOImmediateActionGestureRecognizer::immediateDelegate() const {
    QOObject* d = delegate();
    return d ? qo_protocol_cast<QOImmediateActionGestureRecognizerDelegate>(d) : nullptr;
}

void QOImmediateActionGestureRecognizer::setProgress(double progress) {
    // Stored before the controller is told, so it reads the new value from the recognizer.
    fAnimationProgress = progress;
    QOStrong<QOObject> controller = fAnimationController.lock();
    if (!controller || !controller->respondsToSelector(QOSel("immediateActionRecognizerDidUpdateAnimation:")))
        return;
    if (auto* animator = qo_protocol_cast<QOImmediateActionAnimationController>(controller.get()))
        animator->immediateActionRecognizerDidUpdateAnimation(this);
}

void QOImmediateActionGestureRecognizer::mouseDown(QOEvent* event) {
    QOGestureRecognizer::mouseDown(event);
    // Any of these flags means this click has already been handled; only reset opens the
    // recognizer to another one.
    if (fArmed || fPrepared || fDone || !view()) return;
    QOStrong<QOImmediateActionGestureRecognizer> keep(this);
    QOStrong<QOObject> d(delegate());
    if (d && d->respondsToSelector(QOSel("_gestureRecognizer:shouldAttemptToRecognizeWithEvent:"))) {
        auto* p = qo_protocol_cast<QOGestureRecognizerDelegate>(d.get());
        if (p && !p->_gestureRecognizer_shouldAttemptToRecognizeWithEvent(this, event)) {
            // Done makes the rest of the click's events pass without effect.
            fDone = true;
            setState(QOGestureRecognizerStateFailed);
            return;
        }
    }
    fArmed = true;
    fDownLocation = event->locationInWindow();
}

void QOImmediateActionGestureRecognizer::prepare() {
    // The flags change before the delegate is told, so a cancel made from that callback takes the
    // prepared path and reports the cancellation.
    fArmed = false;
    fPrepared = true;
    QOStrong<QOObject> d(delegate());
    if (d && d->respondsToSelector(QOSel("immediateActionRecognizerWillPrepare:")))
        if (auto* p = immediateDelegate()) p->immediateActionRecognizerWillPrepare(this);
}

// A click that was never pressed ends without a word: only a prepared press is cancelled.
void QOImmediateActionGestureRecognizer::disarm() {
    fArmed = false;
    fDone = true;
    setState(QOGestureRecognizerStateFailed);
}

void QOImmediateActionGestureRecognizer::mouseDragged(QOEvent* event) {
    QOGestureRecognizer::mouseDragged(event);
    if (!(fArmed || fPrepared) || fDone) return;
    const QOPoint p = event->locationInWindow();
    // Measured from the mouse-down, not from the previous event: 3 across and 4 down counts as 5,
    // and moving back shortens it. A distance equal to the slop is still allowed.
    if (std::hypot(p.x - fDownLocation.x, p.y - fDownLocation.y) <= kQOImmediateActionDragSlop) return;
    if (fArmed)
        disarm();
    else
        _cancelGesture();
}

void QOImmediateActionGestureRecognizer::mouseUp(QOEvent* event) {
    QOGestureRecognizer::mouseUp(event);
    if (fDone) return;
    if (fArmed)
        disarm();
    else if (fPrepared)
        _cancelGesture();
}

void QOImmediateActionGestureRecognizer::pressureChangeWithEvent(QOEvent* event) {
    QOGestureRecognizer::pressureChangeWithEvent(event);
    if (!(fArmed || fPrepared) || fDone) return;
    // The delegate, controller and target are called below, and any of them may release this
    // recognizer; the helpers called from here rely on this reference.
    QOStrong<QOImmediateActionGestureRecognizer> keep(this);
    const long stage = event->stage();
    const double pressure = event->pressure();
    // The press is prepared when the device first reports it (stage 1 or above); a click of a
    // device that senses no pressure never is.
    if (fArmed) {
        if (stage <= 0) return;
        prepare();
        // The delegate may have cancelled while being told of the preparation.
        if (fDone || !fPrepared) return;
    }
    // One event can go the whole way: an armed recognizer that first hears stage 2 is prepared,
    // begins at progress 0, then ends at progress 1, all in this call.
    if (stage >= 2) {
        if (!fAnimating) beginAnimation();
        if (fAnimating && !fDone) complete();
        return;
    }
    if (stage <= 0) {
        // Letting up before the animation began leaves the press prepared, so pressing again in
        // the same click can still begin it.
        if (fAnimating) _cancelGesture();
        return;
    }
    // The threshold only gates the beginning. Once animating, a lighter stage 1 pressure does not
    // cancel; its progress is clamped to 0.
    if (!fAnimating && pressure >= kQOImmediateActionBeginPressure) beginAnimation();
    if (!fAnimating || fDone) return;
    // A pressure that is not a number reads as none.
    const double progress = std::isnan(pressure) ? 0.0
                                                 : std::clamp((pressure - kQOImmediateActionBeginPressure) /
                                                                  (1.0 - kQOImmediateActionBeginPressure),
                                                              0.0, 1.0);
    // Progress runs from 0 at the begin pressure to 1 at full pressure, so a pressure midway
    // between them gives 0.5.
    setProgress(progress);
    setState(QOGestureRecognizerStateChanged);
}

void QOImmediateActionGestureRecognizer::beginAnimation() {
    QOStrong<QOObject> d(delegate());
    if (d && d->respondsToSelector(QOSel("gestureRecognizerShouldBegin:"))) {
        auto* p = qo_protocol_cast<QOGestureRecognizerDelegate>(d.get());
        if (p && !p->gestureRecognizerShouldBegin(this)) {
            // A refusal ends the attempt for the whole click, or the next pressure event would ask
            // again. As nothing is animating yet, the state becomes Failed and no action is sent.
            _cancelGesture();
            return;
        }
    }
    fAnimating = true;
    setProgress(0);
    if (d && d->respondsToSelector(QOSel("immediateActionRecognizerWillBeginAnimation:")))
        if (auto* p = immediateDelegate()) p->immediateActionRecognizerWillBeginAnimation(this);
    // The controller or the delegate may have cancelled during the calls above; Began must not
    // follow that.
    if (!fDone) setState(QOGestureRecognizerStateBegan);
}

void QOImmediateActionGestureRecognizer::complete() {
    // Set before any callback, so disabling or removing the recognizer from one of them no longer
    // cancels a finished action.
    fDone = true;
    fPrepared = false;
    setProgress(1);
    setState(QOGestureRecognizerStateEnded);
    QOStrong<QOObject> d(delegate());
    if (d && d->respondsToSelector(QOSel("immediateActionRecognizerDidCompleteAnimation:")))
        if (auto* p = immediateDelegate()) p->immediateActionRecognizerDidCompleteAnimation(this);
}

void QOImmediateActionGestureRecognizer::_cancelGesture() {
    // Not yet pressed: it fails quietly, with no progress update and no delegate message.
    if (fArmed && !fDone) {
        disarm();
        return;
    }
    if (!fPrepared || fDone) return;
    QOStrong<QOImmediateActionGestureRecognizer> keep(this);
    // Remembered because the flag is cleared before the callbacks, and it picks the final state:
    // Cancelled sends the action, Failed does not.
    const bool wasAnimating = fAnimating;
    // A callback that cancels again returns at the check above, so the delegate hears of it once.
    fDone = true;
    fPrepared = false;
    fAnimating = false;
    setProgress(0);
    setState(wasAnimating ? QOGestureRecognizerStateCancelled : QOGestureRecognizerStateFailed);
    QOStrong<QOObject> d(delegate());
    if (d && d->respondsToSelector(QOSel("immediateActionRecognizerDidCancelAnimation:")))
        if (auto* p = immediateDelegate()) p->immediateActionRecognizerDidCancelAnimation(this);
}

void QOImmediateActionGestureRecognizer::reset() {
    // Called as the click ends. The down location is left alone because the next arming overwrites
    // it.
    QOGestureRecognizer::reset();
    fAnimationProgress = 0;
    fArmed = false;
    fPrepared = false;
    fAnimating = false;
    fDone = false;
}

// -- The standard preview item.

QOMenuItem* QOMenuItem::standardOptivMenuItem() {
    // Built on the first call; later calls return the same item, so a change made to it shows
    // everywhere it is used.
    static QOMenuItem* sItem = (new QOMenuItem)->init(); // kept for the process
    return sItem;
}
