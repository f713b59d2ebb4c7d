// TNotificationCenterObserver: owns at most one registration with a notification centre (the
// process's local default centre, or the distributed one across processes) and removes it when
// it ends. The centre delivers to an object and selector, so a small glue object is registered
// and calls a function object: one without arguments, or one that takes the notification.
//
// Movable, not copyable. Starting an observer that is still registered, or moving another onto
// it, first ends its own registration, so no registration is ever left without an owner.
// Registrations are made and removed on the main thread; the function object runs on the thread
// that posted (for the distributed centre, the main thread).
#pragma once

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

class RV_TNotificationCenterObserverGlue : public QOObject {
    QO_CLASS(RV_TNotificationCenterObserverGlue, QOObject)
public:
    RV_TNotificationCenterObserverGlue* initSimple(rstd::unique_function<void()> functor);
    RV_TNotificationCenterObserverGlue* initWithNote(rstd::unique_function<void(QONotification*)> functor);

    // The centre's callback ("invoke:"): the function object without arguments when it is set,
    // else the one that takes the notification.
    void invoke(QONotification* note);

private:
    rstd::unique_function<void()> _invokeSimple;
    rstd::unique_function<void(QONotification*)> _invokeWithNote;
};

class TNotificationCenterObserver {
public:
    TNotificationCenterObserver() = default;
    TNotificationCenterObserver(TNotificationCenterObserver&& other) noexcept;
    // Ends this observer's own registration, then takes over the other's; the other is left idle.
    TNotificationCenterObserver& operator=(TNotificationCenterObserver&& other) noexcept;
    TNotificationCenterObserver(const TNotificationCenterObserver&) = delete;
    TNotificationCenterObserver& operator=(const TNotificationCenterObserver&) = delete;
    ~TNotificationCenterObserver();

    static TQORef<RV_TNotificationCenterObserverGlue>
    CreateObserverGlue(rstd::unique_function<void()> functor);
    static TQORef<RV_TNotificationCenterObserverGlue>
    CreateObserverGlue(rstd::unique_function<void(QONotification*)> functor);

    // The distributed centre when this observer observes across processes, else the local
    // default centre.
    QONotificationCenter* NotificationCenter() const;

    // Registers the glue with the observer's centre for the name from the object (null: any).
    void StartObservingPriv(RV_TNotificationCenterObserverGlue* glue, const TString& name, QOObject* object);
    // Registers the glue with the distributed centre for the name from the sender (empty: any)
    // with the centre's suspension behaviour, passed on unchanged.
    void StartObservingPriv(RV_TNotificationCenterObserverGlue* glue, const TString& name,
                            const TString& objectString, QONotificationSuspensionBehavior suspensionBehavior);
    // Ends the registration and clears object, name and glue; nothing when idle.
    void StopObserving();

private:
    void ConfigureObserver(RV_TNotificationCenterObserverGlue* glue, const TString& name, QOObject* object);

    QOObject* fObservedObject = nullptr; // not retained: the observer's owner keeps it alive
    TString fNotificationName;
    TQORef<RV_TNotificationCenterObserverGlue> fFunctorGlue;
    bool fIsDistributedObserving = false;
    // The sender filter of a distributed registration (fObservedObject points at its string).
    TString fObservedSender;
};

// Makes an observer that calls `functor` for `name` from `sender` (null: any) on the local
// centre, and appends it to `observers`.
template <class F>
void StartObserving(std::vector<TNotificationCenterObserver>& observers, const TString& name, F&& functor,
                    QOObject* sender) {
    TNotificationCenterObserver observer;
    TQORef<RV_TNotificationCenterObserverGlue> glue;
    if constexpr (std::is_invocable_v<std::decay_t<F>&, QONotification*>)
        glue = TNotificationCenterObserver::CreateObserverGlue(
            rstd::unique_function<void(QONotification*)>(std::forward<F>(functor)));
    else
        glue = TNotificationCenterObserver::CreateObserverGlue(
            rstd::unique_function<void()>(std::forward<F>(functor)));
    observer.StartObservingPriv(glue, name, sender);
    observers.push_back(std::move(observer));
}
