/*
 * Wraps a stored function in a glue object that answers to the selector `action:`, so that timers
 * and toolkit controls can call it. ScheduledTimer makes the glue, gives it to a new timer as
 * target and puts the timer on the calling thread's run loop. Each firing then arrives in
 * `action`, which runs the function.
 */
#include "Shared/TTimer.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/Casts.h"

// Makes `action:` and `bindTarget:` callable by selector; timers and controls reach the glue only
// through the selector `action:`.
QO_DEFINE_CLASS(RV_TTargetActionFunctor, QOObject)
QO_METHOD(action, "action:")
QO_METHOD(bindTarget, "bindTarget:")
QO_END_CLASS

RV_TTargetActionFunctor* RV_TTargetActionFunctor::targetActionGlue(rstd::unique_function<void()>* functor) {
    RV_TTargetActionFunctor* glue = (new RV_TTargetActionFunctor)->initWithFunctor(functor);
    glue->autorelease();
    return glue;
}

RV_TTargetActionFunctor* RV_TTargetActionFunctor::targetActionGlue_withFunctor(
    QOObject* object, rstd::unique_function<void()>* functor) {
    RV_TTargetActionFunctor* glue = targetActionGlue(functor);
    glue->bindTarget(object);
    return glue;
}

void RV_TTargetActionFunctor::bindTarget(QOObject* object) {
    if (!object) return;
    // The toolkit's control classes, found by name so that the glue works with whichever
    // toolkit classes are present.
    for (const char* name : {"QOControl", "QOMenuItem", "QOActionCell"}) {
        QOClass* cls = QOClass::Lookup(name);
        if (!cls || !object->isKindOfClass(cls)) continue;
        object->performSelector_withObject(QOSel("setAction:"), QOSel("action:"));
        object->performSelector_withObject(QOSel("setTarget:"), this);
        return;
    }
}

// Moves the function out of `*functor`, which must not be null; the caller's object no longer
// holds it afterwards.
RV_TTargetActionFunctor* RV_TTargetActionFunctor::initWithFunctor(rstd::unique_function<void()>* functor) {
    _functor = std::move(*functor);
    return this;
}

void RV_TTargetActionFunctor::action(QOObject* /*sender*/) {
    if (_functor) _functor();
}

namespace TTimer {

QOTimer* ScheduledTimer(double interval, rstd::unique_function<void()>&& functor, bool repeats,
                        const QOArray* modes) {
    RV_TTargetActionFunctor* glue = RV_TTargetActionFunctor::targetActionGlue(&functor);
    // The timer keeps its target (the glue) until it is invalidated.
    QOTimer* timer = QOTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
        interval, glue, QOSel("action:"), nullptr, repeats);
    AddTimerToCurrentRunLoop(timer, modes);
    return timer;
}

// Call this on the thread whose run loop should fire the timer. Elements of `modes` that are not
// strings are skipped, and the common modes are added even when `modes` is null or empty.
void AddTimerToCurrentRunLoop(QOTimer* timer, const QOArray* modes) {
    QORunLoop* loop = QORunLoop::currentRunLoop();
    if (modes) {
        for (QOUInteger i = 0; i < modes->count(); ++i)
            if (const QOString* mode = qo_cast<QOString>(modes->objectAtIndex(i)))
                loop->addTimer_forMode(timer, mode->UTF8String());
    }
    loop->addTimer_forMode(timer, kQORunLoopCommonModes);
}

} // namespace TTimer
