// Gesture recognizers: objects added to a view that watch the mouse events reaching it (and its
// subviews) and recognize a gesture in them, reporting each change of state to a target and
// their delegate. The views still receive every event; a recognizer only watches.
//
// The one kind here is the immediate-action recognizer: a firm press on the trackpad. Its stages
// come from the pressure events of the click (QOEvent::pressure and stage): the delegate is asked
// at the left mouse-down whether the recognizer may attempt the press; the first pressure event
// of stage 1 or above prepares it (a click without pressure never is); its animation begins once
// stage 1 reaches kQOImmediateActionBeginPressure; its progress follows the pressure up to stage
// 2, which completes it. Releasing the pressure back to stage 0, a drag of more than three points,
// the mouse-up, disabling the recognizer or taking it off its view before stage 2 cancels it.
// Every press that was prepared ends in a cancel or a completion.
//
// No device senses pressure on Linux (QOInertDevices.h): nothing real reaches a recognizer; tests
// post the events. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

#include <vector>

class QOEvent;
class QOGestureRecognizer;
class QOImmediateActionGestureRecognizer;
class QOView;
class QOWindow;

enum QOGestureRecognizerState : long {
    QOGestureRecognizerStatePossible = 0,
    QOGestureRecognizerStateBegan = 1,
    QOGestureRecognizerStateChanged = 2,
    QOGestureRecognizerStateEnded = 3,
    QOGestureRecognizerStateCancelled = 4,
    QOGestureRecognizerStateFailed = 5,
    QOGestureRecognizerStateRecognized = QOGestureRecognizerStateEnded,
};

// The delegate of any recognizer. Both members are optional.
class QOGestureRecognizerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOGestureRecognizerDelegate)
public:
    // "_gestureRecognizer:shouldAttemptToRecognizeWithEvent:": asked at the mouse-down that could
    // start a gesture; NO makes the recognizer fail for the rest of the click.
    virtual bool _gestureRecognizer_shouldAttemptToRecognizeWithEvent(QOGestureRecognizer* recognizer,
                                                                      QOEvent* event) {
        (void)recognizer;
        (void)event;
        return true;
    }
    // "gestureRecognizerShouldBegin:": asked when the gesture would begin; NO makes it fail.
    virtual bool gestureRecognizerShouldBegin(QOGestureRecognizer* recognizer) {
        (void)recognizer;
        return true;
    }
};

class QOGestureRecognizer : public QOObject {
    QO_CLASS(QOGestureRecognizer, QOObject)
public:
    QOGestureRecognizer();
    QOGestureRecognizer* init();
    // The action (may be null) goes to the target (weak) at each change of state from Began on.
    virtual QOGestureRecognizer* initWithTarget_action(QOObject* target, QOSel action);

    // The view it is added to (a back-pointer: the view holds the recognizer), or null.
    QOView* view() const { return fView; }
    QOObject* target() const;
    void setTarget(QOObject* target);
    QOSel action() const { return fAction; }
    void setAction(QOSel action) { fAction = action; }
    // Weak; the object should adopt QOGestureRecognizerDelegate (others are asked nothing).
    QOObject* delegate() const;
    void setDelegate(QOObject* delegate);
    QOGestureRecognizerState state() const { return fState; }
    // A disabled recognizer ignores events; disabling it during a gesture cancels the gesture.
    bool isEnabled() const { return fEnabled; }
    void setEnabled(bool enabled);
    // The location of the last event the recognizer saw, in the view's coordinates (the window's
    // base coordinates for null).
    QOPoint locationInView(QOView* view) const;

    // -- Event handling of subclasses. The base ignores them.
    virtual void mouseDown(QOEvent* event);
    virtual void mouseDragged(QOEvent* event);
    virtual void mouseUp(QOEvent* event);
    virtual void pressureChangeWithEvent(QOEvent* event);
    // Back to Possible, forgetting the gesture (at the end of every click).
    virtual void reset();
    // Ends a gesture under way as cancelled (disabling, removal from the view); the base does
    // nothing.
    virtual void _cancelGesture();

    // -- The toolkit's routing (QOWindow, QOApplication).
    // Before a window routes a mouse or pressure event: a left mouse-down offers itself to the
    // enabled recognizers of the hit view and of its superviews, which follow the click; every
    // later event of the click goes to those. Each event is seen once, even when routed again.
    static void _windowWillRouteEvent(QOWindow* window, QOEvent* event, QOView* hitView);
    // An event a tracking loop took from the queue: the recognizers following the click see it.
    static void _applicationDidDequeueEvent(QOEvent* event);
    // Whether a recognizer follows a click: tracking loops then let pressure events through.
    static bool _isFollowingClick();
    // Called by QOView.
    void _setView(QOView* view);

protected:
    ~QOGestureRecognizer() override;
    // Sets the state, then sends the action from Began on.
    void setState(QOGestureRecognizerState state);
    QOGestureRecognizerDelegate* delegateProtocol() const;
    void noteEvent(QOEvent* event);

private:
    QOView* fView = nullptr;
    QOWeak<QOObject> fTarget;
    QOSel fAction;
    QOWeak<QOObject> fDelegate;
    QOGestureRecognizerState fState = QOGestureRecognizerStatePossible;
    bool fEnabled = true;
    QOPoint fLocationInWindow{};
};

// The animation controller of an immediate action: told each change of the press's progress.
class QOImmediateActionAnimationController : public virtual QOProtocol {
    QO_PROTOCOL(QOImmediateActionAnimationController)
public:
    // "immediateActionRecognizerDidUpdateAnimation:" (optional).
    virtual void immediateActionRecognizerDidUpdateAnimation(QOImmediateActionGestureRecognizer* recognizer) {
        (void)recognizer;
    }
};

// The delegate of an immediate action: the stages of the press. Every member is optional.
class QOImmediateActionGestureRecognizerDelegate : public virtual QOGestureRecognizerDelegate {
    QO_PROTOCOL(QOImmediateActionGestureRecognizerDelegate)
public:
    // "immediateActionRecognizerWillPrepare:": the press may become an immediate action.
    virtual void immediateActionRecognizerWillPrepare(QOImmediateActionGestureRecognizer* recognizer) {
        (void)recognizer;
    }
    // "immediateActionRecognizerWillBeginAnimation:".
    virtual void immediateActionRecognizerWillBeginAnimation(QOImmediateActionGestureRecognizer* recognizer) {
        (void)recognizer;
    }
    // "immediateActionRecognizerDidCancelAnimation:": the prepared press ended without the action.
    virtual void immediateActionRecognizerDidCancelAnimation(QOImmediateActionGestureRecognizer* recognizer) {
        (void)recognizer;
    }
    // "immediateActionRecognizerDidCompleteAnimation:": the press reached stage 2.
    virtual void
    immediateActionRecognizerDidCompleteAnimation(QOImmediateActionGestureRecognizer* recognizer) {
        (void)recognizer;
    }
};

// The pressure at stage 1 from which a prepared press begins its animation.
inline constexpr float kQOImmediateActionBeginPressure = 0.5f;
// How far the mouse may move during a press before it becomes a drag (points).
inline constexpr double kQOImmediateActionDragSlop = 3;

class QOImmediateActionGestureRecognizer : public QOGestureRecognizer {
    QO_CLASS(QOImmediateActionGestureRecognizer, QOGestureRecognizer)
public:
    QOImmediateActionGestureRecognizer* initWithTarget_action(QOObject* target, QOSel action) override;

    // Weak: usually the view's delegate object or a shared menu item value.
    QOObject* animationController() const;
    void setAnimationController(QOObject* controller);
    // The recognizer style, kept as a value (the system sets 1 for a rename press).
    long recognizerStyle() const { return fRecognizerStyle; }
    void setRecognizerStyle(long style) { fRecognizerStyle = style; }
    // The progress of the press: 0 until its animation begins, 1 at completion.
    double animationProgress() const { return fAnimationProgress; }
    // Whether the press was prepared and has not ended yet.
    bool _isPrepared() const { return fPrepared; }

    void mouseDown(QOEvent* event) override;
    void mouseDragged(QOEvent* event) override;
    void mouseUp(QOEvent* event) override;
    void pressureChangeWithEvent(QOEvent* event) override;
    void reset() override;
    void _cancelGesture() override;

protected:
    ~QOImmediateActionGestureRecognizer() override;

private:
    QOImmediateActionGestureRecognizerDelegate* immediateDelegate() const;
    void setProgress(double progress);
    void prepare();
    void disarm();
    void beginAnimation();
    void complete();

    QOWeak<QOObject> fAnimationController;
    long fRecognizerStyle = 0;
    double fAnimationProgress = 0;
    QOPoint fDownLocation{};
    bool fArmed = false; // attempted at the mouse-down, waiting for the first pressure
    bool fPrepared = false;
    bool fAnimating = false;
    bool fDone = false; // failed, cancelled or completed: the rest of the click is ignored
};
