#include "Shared/Tavin/TNotificationCenterObserver.h"

#include "Platform/Object/QOString.h"

QO_DEFINE_CLASS(RV_TNotificationCenterObserverGlue, QOObject)
QO_METHOD(invoke, "invoke:")
QO_END_CLASS

RV_TNotificationCenterObserverGlue*
RV_TNotificationCenterObserverGlue::initSimple(rstd::unique_function<void()> functor) {
    _invokeSimple = std::move(functor);
    return this;
}

RV_TNotificationCenterObserverGlue*
RV_TNotificationCenterObserverGlue::initWithNote(rstd::unique_function<void(QONotification*)> functor) {
    _invokeWithNote = std::move(functor);
    return this;
}

void RV_TNotificationCenterObserverGlue::invoke(QONotification* note) {
    if (_invokeSimple)
        _invokeSimple();
    else if (_invokeWithNote)
        _invokeWithNote(note);
}

TNotificationCenterObserver::TNotificationCenterObserver(TNotificationCenterObserver&& other) noexcept
    : fObservedObject(std::exchange(other.fObservedObject, nullptr)),
      fNotificationName(std::exchange(other.fNotificationName, TString())),
      fFunctorGlue(std::move(other.fFunctorGlue)), fIsDistributedObserving(other.fIsDistributedObserving),
      fObservedSender(std::exchange(other.fObservedSender, TString())) {}

TNotificationCenterObserver&
TNotificationCenterObserver::operator=(TNotificationCenterObserver&& other) noexcept {
    if (this == &other) return *this;
    StopObserving();
    fObservedObject = std::exchange(other.fObservedObject, nullptr);
    fNotificationName = std::exchange(other.fNotificationName, TString());
    fFunctorGlue = std::move(other.fFunctorGlue);
    fIsDistributedObserving = other.fIsDistributedObserving;
    fObservedSender = std::exchange(other.fObservedSender, TString());
    return *this;
}

TNotificationCenterObserver::~TNotificationCenterObserver() {
    StopObserving();
}

TQORef<RV_TNotificationCenterObserverGlue>
TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()> functor) {
    TAutoRef<RV_TNotificationCenterObserverGlue*> glue(new RV_TNotificationCenterObserverGlue);
    glue->initSimple(std::move(functor));
    return TQORef<RV_TNotificationCenterObserverGlue>(glue.get());
}

TQORef<RV_TNotificationCenterObserverGlue>
TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void(QONotification*)> functor) {
    TAutoRef<RV_TNotificationCenterObserverGlue*> glue(new RV_TNotificationCenterObserverGlue);
    glue->initWithNote(std::move(functor));
    return TQORef<RV_TNotificationCenterObserverGlue>(glue.get());
}

QONotificationCenter* TNotificationCenterObserver::NotificationCenter() const {
    if (fIsDistributedObserving) return QODistributedNotificationCenter::defaultCenter();
    return QONotificationCenter::defaultCenter();
}

void TNotificationCenterObserver::ConfigureObserver(RV_TNotificationCenterObserverGlue* glue,
                                                    const TString& name, QOObject* object) {
    fFunctorGlue = glue;
    fNotificationName = name;
    fObservedObject = object;
}

void TNotificationCenterObserver::StartObservingPriv(RV_TNotificationCenterObserverGlue* glue,
                                                     const TString& name, QOObject* object) {
    StopObserving();
    ConfigureObserver(glue, name, object);
    if (glue) NotificationCenter()->addObserver_selector_name_object(glue, QOSel("invoke:"), name, object);
}

void TNotificationCenterObserver::StartObservingPriv(RV_TNotificationCenterObserverGlue* glue,
                                                     const TString& name, const TString& objectString,
                                                     QONotificationSuspensionBehavior suspensionBehavior) {
    StopObserving();
    fIsDistributedObserving = true;
    // The sender string is kept here, so the filter stays valid for as long as the registration.
    fObservedSender = objectString;
    QOString* sender =
        objectString.Length() > 0 ? const_cast<QOString*>(fObservedSender.StringRef()) : nullptr;
    ConfigureObserver(glue, name, sender);
    if (glue)
        QODistributedNotificationCenter::defaultCenter()->addObserver_selector_name_object_suspensionBehavior(
            glue, QOSel("invoke:"), name, sender, suspensionBehavior);
}

void TNotificationCenterObserver::StopObserving() {
    if (fFunctorGlue)
        NotificationCenter()->removeObserver_name_object(fFunctorGlue, fNotificationName, fObservedObject);
    fFunctorGlue = nullptr;
    fNotificationName = TString();
    fObservedObject = nullptr;
    fObservedSender = TString();
}
