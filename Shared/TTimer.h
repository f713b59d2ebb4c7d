// Run-loop timers that call a function, and the target/action glue object behind them.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/unique_function.h"

class QOArray;
class QOTimer;

// Turns a timer's firing (or a control's action) into a call of a stored function.
class RV_TTargetActionFunctor final : public QOObject {
    QO_CLASS(RV_TTargetActionFunctor, QOObject)
public:
    // A new glue object (autoreleased) that takes over `*functor`.
    static RV_TTargetActionFunctor* targetActionGlue(rstd::unique_function<void()>* functor);
    // A glue object bound (bindTarget) to a control-like object.
    static RV_TTargetActionFunctor* targetActionGlue_withFunctor(QOObject* object,
                                                                 rstd::unique_function<void()>* functor);
    RV_TTargetActionFunctor* initWithFunctor(rstd::unique_function<void()>* functor);
    // When the object is a control, a menu item or an action cell (tested in that order), makes
    // this glue its target with the action `action:`; any other object is left alone.
    void bindTarget(QOObject* object);
    // Calls the function when it is not empty; the sender is ignored.
    void action(QOObject* sender);

private:
    rstd::unique_function<void()> _functor;
};

namespace TTimer {

// A timer on the current thread's run loop that calls `functor` after `interval` seconds (and
// every interval after, when repeating), in each of `modes` (an array of mode-name strings, or
// null) and in the common modes. Answered autoreleased: hold it in order to invalidate it.
QOTimer* ScheduledTimer(double interval, rstd::unique_function<void()>&& functor, bool repeats,
                        const QOArray* modes);

// Adds the timer to the current thread's run loop in each given mode, then in the common modes.
void AddTimerToCurrentRunLoop(QOTimer* timer, const QOArray* modes);

} // namespace TTimer
