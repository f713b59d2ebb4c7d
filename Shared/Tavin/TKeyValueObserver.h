// TKeyValueObserver: owns one key-value observation and removes it when it ends. The platform
// delivers to an observer object, so a small glue object is registered and calls a function
// object: one without arguments, or one that takes the change dictionary. Movable, not
// copyable; registrations are made and removed on the main thread, and the function object runs
// on the thread that changed the property.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/unique_function.h"

#include <unordered_set>

class QODictionary;

class RV_TKeyValueObserverGlue : public QOObject {
    QO_CLASS(RV_TKeyValueObserverGlue, QOObject)
public:
    RV_TKeyValueObserverGlue* initWithFunctor_observedObjects_observedKeyPath(
        rstd::unique_function<void()> functor, const std::unordered_set<const QOObject*>& observedObjects,
        const TString& keyPath);
    RV_TKeyValueObserverGlue* initWithFunctorWithChange_observedObjects_observedKeyPath(
        rstd::unique_function<void(QODictionary*)> functor,
        const std::unordered_set<const QOObject*>& observedObjects, const TString& keyPath);
    RV_TKeyValueObserverGlue*
    initCommon_observedKeyPath(const std::unordered_set<const QOObject*>& observedObjects,
                               const TString& keyPath);

    // Calls the function object for a change of the glue's key path on one of its objects (the
    // one without arguments when both are set); anything else goes to the default handling.
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject* object,
                                                        QODictionary* change, void* context) override;

private:
    rstd::unique_function<void()> _functor;
    rstd::unique_function<void(QODictionary*)> _functorWithChange;
    std::unordered_set<const QOObject*> _observedObjects; // not retained; compared by address
    TString _observedKeyPath;
};

class TKeyValueObserver {
public:
    using ObservedObjects = std::unordered_set<const QOObject*>;

    TKeyValueObserver() = default;
    TKeyValueObserver(TKeyValueObserver&& other) noexcept;
    TKeyValueObserver(const TKeyValueObserver&) = delete;
    TKeyValueObserver& operator=(const TKeyValueObserver&) = delete;
    TKeyValueObserver& operator=(TKeyValueObserver&&) = delete;
    ~TKeyValueObserver();

    // A glue that calls the function object for changes of `keyPath` on any of the objects.
    static TQORef<RV_TKeyValueObserverGlue> CreateObserver(rstd::unique_function<void()> functor,
                                                           const ObservedObjects& observedObjects,
                                                           const TString& keyPath);
    static TQORef<RV_TKeyValueObserverGlue> CreateObserver(rstd::unique_function<void(QODictionary*)> functor,
                                                           const ObservedObjects& observedObjects,
                                                           const TString& keyPath);

    // Keeps the glue, the object and the key path, then registers the glue as observer of the
    // object's key path with the options (passed on unchanged) and no context. Owners stop an
    // observer before starting it again.
    void StartObservingPriv(RV_TKeyValueObserverGlue* glue, QOObject* object, const TString& keyPath,
                            QOKeyValueObservingOptions options);
    // Unregisters from the observed object, then lets the glue go; on an empty observer it only
    // clears.
    void StopObserving();
    // For an observed object that is gone (its observations went with it): lets the glue go
    // without unregistering from it.
    void AbandonObservation();

private:
    TQORef<RV_TKeyValueObserverGlue> fObserver;
    QOObject* fObjectToObserve = nullptr; // not retained: the observer's owner keeps it alive
    TString fKeyPathToObserve;
};
