/*
 * Passes preference changes on to an IPrefsObserver through a bridge object. The bridge keeps one
 * registration per registry ID, one per global key and one for the reset notification. A delivery
 * runs through the registration's glue to rovanPrefChanged or globalPrefChanged, which calls
 * PrefChanged with a registry ID or a name. The bridge does not keep its observer alive, so the
 * IPrefsObserver destructor has to tear the bridge down.
 */
#include "Shared/IPrefsObserver.h"

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"

#include <utility>

QO_DEFINE_CLASS(RV_TPrefsObserverBridge, QOObject)
QO_METHOD(startObservingRegIDChanges, "startObservingRegIDChanges:")
QO_METHOD(stopObservingRegIDChanges, "stopObservingRegIDChanges:")
QO_METHOD(startObservingRovanPrefsResetNotification, "startObservingRovanPrefsResetNotification")
QO_METHOD(stopObservingRovanPrefsResetNotification, "stopObservingRovanPrefsResetNotification")
QO_METHOD(stopObservingAllPrefsChanges, "stopObservingAllPrefsChanges")
QO_METHOD(rovanPrefChanged, "rovanPrefChanged:")
QO_METHOD(globalPrefChanged, "globalPrefChanged:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

namespace {

using Handler = void (RV_TPrefsObserverBridge::*)(QONotification*);

// The glue of one registration: it holds the bridge weakly, and a bridge that is gone or torn
// down drops the delivery.
TQORef<RV_TNotificationCenterObserverGlue> MakeGlue(RV_TPrefsObserverBridge* bridge, Handler handler) {
    // The bridge holds its registrations and they hold this glue, so a strong reference here would
    // close a cycle and keep the bridge alive.
    TQOWeakPtr<RV_TPrefsObserverBridge> weakBridge(bridge);
    return TNotificationCenterObserver::CreateObserverGlue(
        rstd::unique_function<void(QONotification*)>([weakBridge, handler](QONotification* note) {
            QOAutoreleasePool pool;
            if (RV_TPrefsObserverBridge* target = weakBridge.Lock()) (target->*handler)(note);
        }));
}

} // namespace

RV_TPrefsObserverBridge* RV_TPrefsObserverBridge::initWithObserver(IPrefsObserver* observer) {
    QOObject::init();
    _observer = observer;
    return this;
}

void RV_TPrefsObserverBridge::startObservingRegIDChanges(UDefaults::RegistryID id) {
    // IDs outside the registry are ignored without a word. kNoPreference itself is accepted,
    // kRegistryCount is not.
    if (id < UDefaults::kNoPreference || id >= UDefaults::kRegistryCount) return;
    // The store announces with the registry's own key object, the one filtered by here.
    QOObject* key = const_cast<QOString*>(UDefaults::StrKey(id).StringRef());
    _regIDsToObserverMap[id].StartObservingPriv(MakeGlue(this, &RV_TPrefsObserverBridge::rovanPrefChanged),
                                                TString(kRovanPreferencesChangedNotification), key);
}

void RV_TPrefsObserverBridge::stopObservingRegIDChanges(UDefaults::RegistryID id) {
    // Erasing the entry destroys its observer object; an ID that was never registered changes
    // nothing.
    _regIDsToObserverMap.erase(id);
}

void RV_TPrefsObserverBridge::startObservingGlobalPrefChanges(const TString& key) {
    // Here the key is itself the notification's name, which is why globalPrefChanged reads it back
    // from note->name().
    _globalKeysToObserverMap[key].StartObservingPriv(
        MakeGlue(this, &RV_TPrefsObserverBridge::globalPrefChanged), key, TString(),
        QONotificationSuspensionBehaviorDeliverImmediately);
}

void RV_TPrefsObserverBridge::stopObservingGlobalPrefChanges(const TString& key) {
    _globalKeysToObserverMap.erase(key);
}

void RV_TPrefsObserverBridge::startObservingRovanPrefsResetNotification() {
    // Shares its handler with the single-preference changes; rovanPrefChanged tells the two apart
    // by the notification's name.
    _rovanPrefsResetObserver.StartObservingPriv(MakeGlue(this, &RV_TPrefsObserverBridge::rovanPrefChanged),
                                                TString(kRovanPreferencesResetNotification), nullptr);
}

void RV_TPrefsObserverBridge::stopObservingRovanPrefsResetNotification() {
    _rovanPrefsResetObserver.StopObserving();
}

void RV_TPrefsObserverBridge::stopObservingAllPrefsChanges() {
    _regIDsToObserverMap.clear();
    _globalKeysToObserverMap.clear();
    stopObservingRovanPrefsResetNotification();
}

void RV_TPrefsObserverBridge::rovanPrefChanged(QONotification* note) {
    // _observer is null once the bridge is torn down, and a late delivery then ends here.
    if (!_observer || !note) return;
    TString name(note->name());
    // A reset concerns no single preference, so it is reported by name and returns before the
    // object is looked up as a key.
    if (name == TString(kRovanPreferencesResetNotification)) {
        _observer->PrefChanged(name);
        return;
    }
    // The object is only a key to look up: anything but a string is no key.
    TString key;
    if (QOString* text = qo_cast<QOString>(note->object())) key = TString(text);
    _observer->PrefChanged(UDefaults::GetRegistryID(key));
}

void RV_TPrefsObserverBridge::globalPrefChanged(QONotification* note) {
    if (!_observer || !note) return;
    _observer->PrefChanged(TString(note->name()));
}

void RV_TPrefsObserverBridge::aboutToTearDown() {
    // A true answer ends the call, so that the registrations are dropped and the observer cleared
    // only once.
    if (MarkTornDown(this)) return;
    stopObservingAllPrefsChanges();
    _observer = nullptr;
}

bool RV_TPrefsObserverBridge::isTornDown() const {
    // Pairs with the release store in setTornDown: a thread that reads true also sees what the
    // storing thread wrote before it.
    return _isTornDown.load(std::memory_order_acquire);
}

void RV_TPrefsObserverBridge::setTornDown(bool tornDown) {
    _isTornDown.store(tornDown, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// IPrefsObserver

IPrefsObserver::IPrefsObserver(const std::vector<TString>& globalKeys,
                               const std::set<UDefaults::RegistryID>& regIDs) {
    TAutoRef<RV_TPrefsObserverBridge*, ObjectRetainReleasePolicy<RV_TPrefsObserverBridge*>> bridge(
        new RV_TPrefsObserverBridge);
    // The observer is set before the first registration, because both handlers drop notifications
    // while it is null.
    bridge->initWithObserver(this);
    fBridge = bridge.get();
    for (const TString& key : globalKeys)
        fBridge->startObservingGlobalPrefChanges(key);
    for (UDefaults::RegistryID id : regIDs)
        fBridge->startObservingRegIDChanges(id);
}

IPrefsObserver::~IPrefsObserver() {
    // Letting go of the bridge would not be enough: a delivery under way can still hold it through
    // weakBridge.Lock(), and its observer pointer would then outlive this object.
    if (fBridge) fBridge->aboutToTearDown();
    fBridge = nullptr;
}
