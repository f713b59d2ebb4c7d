#include "Shared/Tavin/TKeyValueObserver.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"

#include <utility>

QO_DEFINE_CLASS(RV_TKeyValueObserverGlue, QOObject)
QO_END_CLASS

RV_TKeyValueObserverGlue* RV_TKeyValueObserverGlue::initWithFunctor_observedObjects_observedKeyPath(
    rstd::unique_function<void()> functor, const std::unordered_set<const QOObject*>& observedObjects,
    const TString& keyPath) {
    _functor = std::move(functor);
    return initCommon_observedKeyPath(observedObjects, keyPath);
}

RV_TKeyValueObserverGlue* RV_TKeyValueObserverGlue::initWithFunctorWithChange_observedObjects_observedKeyPath(
    rstd::unique_function<void(QODictionary*)> functor,
    const std::unordered_set<const QOObject*>& observedObjects, const TString& keyPath) {
    _functorWithChange = std::move(functor);
    return initCommon_observedKeyPath(observedObjects, keyPath);
}

RV_TKeyValueObserverGlue* RV_TKeyValueObserverGlue::initCommon_observedKeyPath(
    const std::unordered_set<const QOObject*>& observedObjects, const TString& keyPath) {
    _observedObjects = observedObjects;
    _observedKeyPath = keyPath;
    return this;
}

void RV_TKeyValueObserverGlue::observeValueForKeyPath_ofObject_change_context(const QOString* keyPath,
                                                                              QOObject* object,
                                                                              QODictionary* change,
                                                                              void* context) {
    if (keyPath && keyPath->isEqual(_observedKeyPath.StringRef()) && _observedObjects.count(object) != 0) {
        if (_functor)
            _functor();
        else if (_functorWithChange)
            _functorWithChange(change);
        return;
    }
    QOObject::observeValueForKeyPath_ofObject_change_context(keyPath, object, change, context);
}

TKeyValueObserver::TKeyValueObserver(TKeyValueObserver&& other) noexcept
    : fObserver(std::move(other.fObserver)), fObjectToObserve(std::exchange(other.fObjectToObserve, nullptr)),
      fKeyPathToObserve(std::exchange(other.fKeyPathToObserve, TString())) {}

TKeyValueObserver::~TKeyValueObserver() {
    StopObserving();
}

TQORef<RV_TKeyValueObserverGlue> TKeyValueObserver::CreateObserver(rstd::unique_function<void()> functor,
                                                                   const ObservedObjects& observedObjects,
                                                                   const TString& keyPath) {
    TAutoRef<RV_TKeyValueObserverGlue*> glue(new RV_TKeyValueObserverGlue);
    glue->initWithFunctor_observedObjects_observedKeyPath(std::move(functor), observedObjects, keyPath);
    return TQORef<RV_TKeyValueObserverGlue>(glue.get());
}

TQORef<RV_TKeyValueObserverGlue>
TKeyValueObserver::CreateObserver(rstd::unique_function<void(QODictionary*)> functor,
                                  const ObservedObjects& observedObjects, const TString& keyPath) {
    TAutoRef<RV_TKeyValueObserverGlue*> glue(new RV_TKeyValueObserverGlue);
    glue->initWithFunctorWithChange_observedObjects_observedKeyPath(std::move(functor), observedObjects,
                                                                    keyPath);
    return TQORef<RV_TKeyValueObserverGlue>(glue.get());
}

void TKeyValueObserver::StartObservingPriv(RV_TKeyValueObserverGlue* glue, QOObject* object,
                                           const TString& keyPath, QOKeyValueObservingOptions options) {
    fObserver = glue;
    fObjectToObserve = object;
    fKeyPathToObserve = keyPath;
    if (object && glue) object->addObserver_forKeyPath_options_context(glue, keyPath, options, nullptr);
}

void TKeyValueObserver::StopObserving() {
    if (fObjectToObserve) {
        QOObject* object = std::exchange(fObjectToObserve, nullptr);
        if (fObserver) object->removeObserver_forKeyPath(fObserver, fKeyPathToObserve);
    }
    fObserver = nullptr;
    fKeyPathToObserve = TString();
}

void TKeyValueObserver::AbandonObservation() {
    fObjectToObserve = nullptr;
    fObserver = nullptr;
    fKeyPathToObserve = TString();
}
