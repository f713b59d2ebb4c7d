// Preference-change observers.
//
// A class that must react when a preference changes derives from IPrefsObserver, names once the
// registry ids and the global preference keys it cares about, and implements the two callbacks:
//
// - PrefChanged(RegistryID): a registry preference changed. The store announces it with
//   kRovanPreferencesChangedNotification on the local centre and the registry's own key as the
//   object, so the observer of an id hears that id only. It is called synchronously on the
//   writing thread, or (for ids 171 and 172, whose changes travel between processes) later, on
//   the main run loop. An object that is no registry key gives -1.
// - PrefChanged(const TString&): a global preference changed, that is, a system-wide setting the
//   platform announces with a distributed notification of that name (delivered on the main run
//   loop, also while distributed notifications are suspended); or, once the bridge's reset
//   registration is started, kRovanPreferencesResetNotification: re-read every preference.
//
// The observer holds no notification machinery itself: its bridge, an object of the object model,
// keeps one registration per id and per key and calls back. Registrations reach the bridge only
// through weak pointers, so the centres keep neither bridge nor observer alive, and the
// observer's destructor tears the bridge down first, so no callback reaches a half-destroyed
// observer even while something else still holds the bridge.
//
// No locks: an observer is started, stopped and destroyed on one thread, and not while one of
// its callbacks runs on another.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/UDefaults.h"

#include <atomic>
#include <map>
#include <set>
#include <vector>

class IPrefsObserver;
class QONotification;

class RV_TPrefsObserverBridge : public QOObject, public TMarkTornDown {
    QO_CLASS(RV_TPrefsObserverBridge, QOObject)
public:
    // The observer is not owned; it owns the bridge.
    RV_TPrefsObserverBridge* initWithObserver(IPrefsObserver* observer);

    // Each start replaces an earlier registration for the same id or key.
    // The local change notification of the id (filtered by the registry's own key).
    void startObservingRegIDChanges(UDefaults::RegistryID id);
    void stopObservingRegIDChanges(UDefaults::RegistryID id);
    // The distributed notification named by the key, from any sender, delivered immediately.
    void startObservingGlobalPrefChanges(const TString& key);
    void stopObservingGlobalPrefChanges(const TString& key);
    // kRovanPreferencesResetNotification, from any object; idle until started.
    void startObservingRovanPrefsResetNotification();
    void stopObservingRovanPrefsResetNotification();
    // Ends every registration: ids, then keys, then the reset registration.
    void stopObservingAllPrefsChanges();

    // The handlers of the registrations.
    void rovanPrefChanged(QONotification* note);
    void globalPrefChanged(QONotification* note);

    // Runs once: marks the bridge torn down, ends every registration and forgets the observer.
    void aboutToTearDown() override;
    bool isTornDown() const override;
    void setTornDown(bool tornDown) override;

protected:
    ~RV_TPrefsObserverBridge() override = default;

private:
    IPrefsObserver* _observer = nullptr;
    std::map<TString, TNotificationCenterObserver> _globalKeysToObserverMap;
    std::map<UDefaults::RegistryID, TNotificationCenterObserver> _regIDsToObserverMap;
    TNotificationCenterObserver _rovanPrefsResetObserver;
    // Read by weak pointers on the posting thread of every delivery.
    std::atomic<bool> _isTornDown{false};
};

class IPrefsObserver {
public:
    // Starts the global keys in the vector's order, then the ids in ascending order; the reset
    // registration stays idle.
    IPrefsObserver(const std::vector<TString>& globalKeys, const std::set<UDefaults::RegistryID>& regIDs);
    IPrefsObserver(const IPrefsObserver&) = delete;
    IPrefsObserver& operator=(const IPrefsObserver&) = delete;

    // The name of a global key's notification, or kRovanPreferencesResetNotification.
    virtual void PrefChanged(const TString& key) = 0;
    // The id whose preference changed; -1 for an object that is no registry key.
    virtual void PrefChanged(UDefaults::RegistryID id) = 0;
    // Tears the bridge down, then lets it go.
    virtual ~IPrefsObserver();

protected:
    // Keys and ids are added or dropped later through the bridge.
    TQORef<RV_TPrefsObserverBridge> fBridge;
};
