/*
 * Checks who hears about a preference change, at what moment, and for how long. A
 * RecordingObserver copies each callback into a Heard that the test owns, so the result can be
 * read during the observer's life or after it. Changes to registry ids come from RV_TUserDefaults
 * writes, global keys from the distributed centre, and resets from the local centre once the
 * bridge has been told to listen. Distributed deliveries need the main run loop, so those tests
 * spin it until the expected entry appears or, where silence is the point, until a marker posted
 * afterwards arrives.
 */
#include "Shared/IPrefsObserver.h"

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "PreferenceStoreTestSupport.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace rovantest::prefs;
using rovantest::DrainMainRunLoop;
using rovantest::SpinMainRunLoopUntil;
using RegistryID = UDefaults::RegistryID;

using PreferenceObserversTest = PreferenceStoreFixture;

// Registry ids kept as plain ints so that they compare directly with Heard::ids; ID() turns them
// into the enum. 24 is the record keyed SpringingEnabled and 171 the one keyed
// _RXSortFoldersFirst.
constexpr int kSpringing = 24;
constexpr int kExtensionWarning = 25;
constexpr int kFoldersFirst = 171;

// What an observer heard; kept outside the observer so that it outlives it.
struct Heard {
    // Entries stay in arrival order with duplicates kept, so comparing a whole vector checks both
    // the sequence and the number of callbacks. Each PrefChanged overload fills its own list,
    // which exposes a callback made through the wrong one.
    std::vector<std::string> keys;
    std::vector<int> ids;
};

class RecordingObserver final : public IPrefsObserver {
public:
    // The base class registers for the keys and ids, so the observer is listening as soon as it is
    // built. fHeard is bound only after that, so nothing may be delivered until construction is
    // complete.
    RecordingObserver(Heard& heard, const std::vector<TString>& keys, const std::set<RegistryID>& ids)
        : IPrefsObserver(keys, ids), fHeard(heard) {}

    void PrefChanged(const TString& key) override { fHeard.keys.push_back(key.c_str()); }
    // An object that names no registry record arrives here as -1, and the cast keeps it visible in
    // the list.
    void PrefChanged(RegistryID id) override { fHeard.ids.push_back(int(id)); }

    // A borrowed pointer: the observer owns the reference. A caller that needs the bridge after
    // the observer is gone must take its own reference first.
    RV_TPrefsObserverBridge* bridge() const { return fBridge.get(); }

private:
    // The Heard must outlive the observer. Declaring it first is enough, because locals are
    // destroyed in reverse order.
    Heard& fHeard;
};

// Builds a notification without posting it, so that a bridge handler can be called directly,
// bypassing the centre and its filters.
QONotification* Note(const QOString* name, const QOObject* object) {
    return QONotification::notificationWithName_object(name, object);
}

// Posts a marker on the distributed centre and waits for it: what was posted before has been
// delivered by then.
bool WaitForDistributedDeliveries(const std::string& name) {
    QODistributedNotificationCenter* centre = QODistributedNotificationCenter::defaultCenter();
    bool marker = false;
    // The block writes to a local through a reference, so the token has to be removed before this
    // function returns, also when the wait times out. Immediate delivery keeps a suspended centre
    // from holding the marker back.
    QOObject* token = centre->addObserverForName_object_suspensionBehavior_usingBlock(
        Str(name + ".marker"), nullptr, QONotificationSuspensionBehaviorDeliverImmediately,
        [&] { marker = true; });
    centre->postNotificationName_object(Str(name + ".marker"), nullptr);
    bool delivered = SpinMainRunLoopUntil([&] { return marker; }, 30.0);
    centre->removeObserver(token);
    return delivered;
}

TEST_F(PreferenceObserversTest, IdObserverHearsItsOwnIdOnceBeforeTheWriteReturns) {
    Heard heard;
    RecordingObserver observer(heard, {}, {ID(kSpringing)});

    RV_TUserDefaults::setBool_forRegID(false, ID(kSpringing));
    EXPECT_EQ(heard.ids, std::vector<int>{kSpringing}) << "called synchronously, inside the write";
    // This write repeats the stored value and the next one goes to an id that is not observed.
    // Neither may add to the single 24 left by the first write.
    RV_TUserDefaults::setBool_forRegID(false, ID(kSpringing));
    RV_TUserDefaults::setBool_forRegID(false, ID(kExtensionWarning));
    // An equal key text posted by someone else is not the registry's key object.
    QONotificationCenter::defaultCenter()->postNotificationName_object(kRovanPreferencesChangedNotification,
                                                                       Str("SpringingEnabled"));
    EXPECT_EQ(heard.ids, std::vector<int>{kSpringing});
    EXPECT_TRUE(heard.keys.empty());
}

TEST_F(PreferenceObserversTest, FoldersFirstObserverHearsAfterTheDistributedRoundTrip) {
    Heard heard;
    RecordingObserver observer(heard, {}, {ID(kFoldersFirst)});
    RV_TUserDefaults::setBool_forRegID(true, ID(kFoldersFirst));
    EXPECT_TRUE(heard.ids.empty()) << "not during the write";
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !heard.ids.empty(); }, 30.0));
    // Only the first entry is compared: the wait ends at the first arrival, and the test does not
    // fix how many may follow.
    EXPECT_EQ(heard.ids.front(), kFoldersFirst);
}

TEST_F(PreferenceObserversTest, GlobalKeyObserverHearsItsDistributedNotificationWithAnyObject) {
    std::string name = UniqueName("global");
    Heard heard;
    RecordingObserver observer(heard, {TString(name.c_str())}, {});
    QODistributedNotificationCenter* centre = QODistributedNotificationCenter::defaultCenter();

    // One post carries a string and the next carries null. The registration matches on the name
    // alone, so both must count towards the two entries awaited.
    centre->postNotificationName_object(Str(name), Str("anyone"));
    centre->postNotificationName_object(Str(name), nullptr);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return heard.keys.size() >= 2; }, 30.0));

    // Delivered even while the process's distributed notifications are suspended.
    centre->setSuspended(true);
    centre->postNotificationName_object(Str(name), nullptr);
    // The result is stored and checked only after the centre has been resumed, so a failure does
    // not leave the process suspended for later tests.
    bool arrived = SpinMainRunLoopUntil([&] { return heard.keys.size() >= 3; }, 30.0);
    centre->setSuspended(false);
    EXPECT_TRUE(arrived);
    for (const std::string& key : heard.keys)
        EXPECT_EQ(key, name);
    EXPECT_TRUE(heard.ids.empty());
}

TEST_F(PreferenceObserversTest, ObserverWithNothingToObserveHearsNothing) {
    Heard heard;
    {
        RecordingObserver observer(heard, {}, {});
        RV_TUserDefaults::setBool_forRegID(false, ID(kSpringing));
        QONotificationCenter::defaultCenter()->postNotificationName_object(kRovanPreferencesResetNotification,
                                                                           nullptr);
    }
    EXPECT_TRUE(heard.ids.empty());
    EXPECT_TRUE(heard.keys.empty());
}

TEST_F(PreferenceObserversTest, DestroyedObserverHearsNothingWhileSomethingStillHoldsItsBridge) {
    std::string name = UniqueName("global");
    Heard heard;
    auto observer = std::make_unique<RecordingObserver>(heard, std::vector<TString>{TString(name.c_str())},
                                                        std::set<RegistryID>{ID(kSpringing)});
    observer->bridge()->startObservingRovanPrefsResetNotification();
    // This extra reference keeps the bridge alive when the observer goes. Destroying the observer
    // must therefore tear the bridge down itself and not rely on the bridge being freed.
    TQORef<RV_TPrefsObserverBridge> bridge(observer->bridge());
    observer.reset();

    EXPECT_TRUE(bridge->isTornDown());
    RV_TUserDefaults::setBool_forRegID(false, ID(kSpringing));
    QONotificationCenter::defaultCenter()->postNotificationName_object(kRovanPreferencesResetNotification,
                                                                       nullptr);
    QODistributedNotificationCenter::defaultCenter()->postNotificationName_object(Str(name), nullptr);
    // Even the handlers called straight find no observer.
    bridge->rovanPrefChanged(Note(kRovanPreferencesChangedNotification, UDefaults::StrKey(ID(kSpringing))));
    bridge->globalPrefChanged(Note(Str(name), nullptr));
    // Without this wait the empty lists could merely mean that the distributed post above was
    // still on its way.
    EXPECT_TRUE(WaitForDistributedDeliveries(name));
    EXPECT_TRUE(heard.ids.empty());
    EXPECT_TRUE(heard.keys.empty());
}

TEST_F(PreferenceObserversTest, ResetNotificationArrivesOnlyWhileItsRegistrationIsStarted) {
    Heard heard;
    RecordingObserver observer(heard, {}, {ID(kSpringing)});
    auto postReset = [] {
        QONotificationCenter::defaultCenter()->postNotificationName_object(kRovanPreferencesResetNotification,
                                                                           nullptr);
    };
    // Observing an id does not bring resets with it: this post goes unheard because the reset
    // registration has not been started.
    postReset();
    EXPECT_TRUE(heard.keys.empty());

    observer.bridge()->startObservingRovanPrefsResetNotification();
    observer.bridge()->startObservingRovanPrefsResetNotification(); // still one registration
    postReset();
    // A reset comes through the key overload, with the notification's own name as the key. Two
    // starts still give one entry.
    EXPECT_EQ(heard.keys, std::vector<std::string>{"kRovanPreferencesResetNotification"});

    observer.bridge()->stopObservingRovanPrefsResetNotification();
    observer.bridge()->stopObservingRovanPrefsResetNotification(); // idle: nothing happens
    postReset();
    EXPECT_EQ(heard.keys.size(), 1u);
    EXPECT_TRUE(heard.ids.empty());
}

TEST_F(PreferenceObserversTest, NotificationObjectIsOnlyAKeyToLookUp) {
    Heard heard;
    RecordingObserver observer(heard, {}, {});
    RV_TPrefsObserverBridge* bridge = observer.bridge();
    QOAutoreleasePool pool;
    struct Case {
        const QOObject* object;
        int id;
    } cases[] = {
        {Str("SpringingEnabled"), kSpringing}, // looked up by its text
        {Str("NotARegistryKey"), -1},
        {QOSTR(""), -1},
        {QONumber::numberWithInt(kSpringing), -1}, // not a string
        {nullptr, -1},
    };
    // The observer was built without ids, yet each direct call reaches it: filtering by id belongs
    // to the registration, not to the handler. An object that is no known key still causes a
    // callback, with -1, so the five cases give 24 followed by four times -1.
    for (const Case& c : cases)
        bridge->rovanPrefChanged(Note(kRovanPreferencesChangedNotification, c.object));
    EXPECT_EQ(heard.ids, (std::vector<int>{kSpringing, -1, -1, -1, -1}));

    // The forwarder re-posts an unknown key with the empty string, which an id's filter ignores.
    Heard forwarded;
    RecordingObserver springing(forwarded, {}, {ID(kSpringing)});
    QODistributedNotificationCenter::defaultCenter()->deliverLocally(kRovanPreferencesChangedNotification,
                                                                     Str("NotARegistryKey"));
    QODistributedNotificationCenter::defaultCenter()->deliverLocally(kRovanPreferencesChangedNotification,
                                                                     Str("SpringingEnabled"));
    // The known key is delivered second, so its arrival ends the wait at a point where the unknown
    // one has already been handed over. The drain then lets through whatever is still queued
    // before the list is compared.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !forwarded.ids.empty(); }, 30.0));
    DrainMainRunLoop();
    EXPECT_EQ(forwarded.ids, std::vector<int>{kSpringing});
}

TEST_F(PreferenceObserversTest, TearDownRunsOnceAndEndsEveryRegistration) {
    std::string name = UniqueName("global");
    Heard heard;
    RecordingObserver observer(heard, {TString(name.c_str())}, {ID(kSpringing), ID(kExtensionWarning)});
    RV_TPrefsObserverBridge* bridge = observer.bridge();
    bridge->startObservingRovanPrefsResetNotification();

    bridge->aboutToTearDown();
    bridge->aboutToTearDown();
    EXPECT_TRUE(bridge->isTornDown());
    // The method must be reachable by selector as well as by a direct call.
    EXPECT_TRUE(bridge->respondsToSelector(QOSel("isTornDown")));

    RV_TUserDefaults::setBool_forRegID(false, ID(kSpringing));
    RV_TUserDefaults::setBool_forRegID(false, ID(kExtensionWarning));
    QONotificationCenter::defaultCenter()->postNotificationName_object(kRovanPreferencesResetNotification,
                                                                       nullptr);
    QODistributedNotificationCenter::defaultCenter()->postNotificationName_object(Str(name), nullptr);
    EXPECT_TRUE(WaitForDistributedDeliveries(name));
    EXPECT_TRUE(heard.ids.empty());
    EXPECT_TRUE(heard.keys.empty());
    // The observer's destructor tears down again: nothing happens.
}

TEST_F(PreferenceObserversTest, StartingAnIdOrKeyAgainKeepsOneRegistrationAndStoppingEndsIt) {
    std::string name = UniqueName("global");
    Heard heard;
    // The name is passed twice and the id is started again below, so repeats are tried both within
    // the constructor's lists and after construction.
    RecordingObserver observer(heard, {TString(name.c_str()), TString(name.c_str())}, {ID(kSpringing)});
    RV_TPrefsObserverBridge* bridge = observer.bridge();
    bridge->startObservingRegIDChanges(ID(kSpringing));

    RV_TUserDefaults::setBool_forRegID(false, ID(kSpringing));
    EXPECT_EQ(heard.ids, std::vector<int>{kSpringing});
    QODistributedNotificationCenter* centre = QODistributedNotificationCenter::defaultCenter();
    centre->postNotificationName_object(Str(name), nullptr);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !heard.keys.empty(); }, 30.0));

    // One stop is enough although the id was started twice: starts are not counted.
    bridge->stopObservingRegIDChanges(ID(kSpringing));
    bridge->stopObservingRegIDChanges(ID(kExtensionWarning)); // never started: ignored
    bridge->stopObservingGlobalPrefChanges(TString(name.c_str()));
    // Written as true because the last value was false. Repeating false would stay silent anyway
    // and prove nothing about the stop.
    RV_TUserDefaults::setBool_forRegID(true, ID(kSpringing));
    centre->postNotificationName_object(Str(name), nullptr);
    EXPECT_TRUE(WaitForDistributedDeliveries(name));
    EXPECT_EQ(heard.ids, std::vector<int>{kSpringing});
    EXPECT_EQ(heard.keys, std::vector<std::string>{name});
}

} // namespace
