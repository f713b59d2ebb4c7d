// RV_TUserDefaults: the one place where the library reads and writes preferences.
//
// A preference is named by its registry id (UDefaults). A read fetches what is stored under the
// id's key in the domain "com.meridane.rovan", converts it leniently to the requested type
// (RV_TValueConverter) and falls back to the registry default whenever nothing usable is stored.
// A write goes to the same domain only when the value really changes, and is then announced with
// kRovanPreferencesChangedNotification, whose object is the registry's own key string of the id
// (observers filter by identity, so they register with UDefaults::StrKey of the id).
//
// - The shared store is made on the first class operation, from any thread, and lives for the
//   life of the process. It is also what this class answers for the standard store; its by-key
//   operations work on the library's domain, not on the host application's.
// - Changes of "_RXSortFoldersFirst" (171) and "_RXSortFoldersFirstOnDesktop" (172) are announced
//   across processes: the store posts them on the distributed centre only, and every process's
//   store (this one's included) re-posts what arrives on its local centre. Any other change is
//   announced only in the process that made it; other processes see it after the preference
//   library's did-change signal, which the store turns into kRovanPreferencesResetNotification.
// - What arrives from another process carries no value: its object is only a key, kind-tested
//   and mapped through the registry. Handlers re-read the store.
// - Reads answer from memory without a lock and may run on any thread (rows read preferences
//   while they draw). A returned object is borrowed: valid until the calling thread's current
//   autorelease pool ends. The elements of a returned array or dictionary are whatever was
//   stored: callers kind-test each element they use and skip the wrong kinds.
// - The scalar typed reads (bool, double, float, integer, code, point, size, rectangle) answer
//   from a table that holds every id's readings, decoded from the domain's snapshot once per
//   generation of it (a write or reload makes a new one), so a read is an index and a load; the
//   answers are those of the conversions, read for read. A point or rectangle stored as a
//   dictionary of older settings follows the primary screen and is converted at every read.
// - A change is announced synchronously on the writing thread; a distributed one arrives later,
//   on the main run loop.
// - Ids outside the registry are ignored by writes and read as the zero value of the type.
#pragma once

#include "Platform/Defaults/QOUserDefaults.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOGeometry.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/UDefaults.h"

#include <atomic>
#include <cstdint>

class QONotification;
class QOPreferencesDomain;
class QOString;

// Local (and, for ids 171 and 172, distributed): a registry preference changed; the object is the
// registry's key string of the id.
extern QOString* const kRovanPreferencesChangedNotification; // "kRovanPreferencesChangedNotification"
// Local: preferences were changed outside this process; listeners re-read everything. No object.
extern QOString* const kRovanPreferencesResetNotification; // "kRovanPreferencesResetNotification"

class RV_TUserDefaults : public QOUserDefaults {
    QO_CLASS(RV_TUserDefaults, QOUserDefaults)
public:
    using RegistryID = UDefaults::RegistryID;

    // -- The shared store.
    static RV_TUserDefaults* userDefaults();
    static RV_TUserDefaults* standardUserDefaults();
    // Resets the base class's own standard store; the shared store and the cached switch stay.
    static void resetStandardUserDefaults();
    static void resetUserDefaults();

    // Base initialisation, then the store's observers and the cached show-all-files switch.
    RV_TUserDefaults* init();

    // -- Instance operations of the shared store.
    // The domain itself, by any key; nothing is announced.
    QOObject* _rovanObjectForKey(const QOString* key);
    void _rovanSetObject_forKey(const QOObject* object, const QOString* key);

    // The by-key operations: registry keys go through the registry (ids, announcements), other
    // keys straight to the domain.
    QOObject* objectForKey(const QOString* key) override;
    void setObject_forKey(const QOObject* value, const QOString* key) override;
    void removeObjectForKey(const QOString* key) override;

    // A keyed id: what is stored (null when nothing is); a tunable: its registry default object.
    QOObject* objectForRegID(RegistryID id);
    // A tunable is ignored; otherwise setObjectIfDifferent_forKey with the id's key.
    void setObject_forRegID(const QOObject* object, RegistryID id);
    // Writes only a change (null removes), then announces it.
    void setObjectIfDifferent_forKey(const QOObject* object, const TString& key);
    // Deletes the stored value; a deletion that removed something is announced.
    void removeObjectForRegID(RegistryID id);
    // Whether the domain holds a value for a keyed id; false for -1 and tunables.
    bool regIDExists(RegistryID id);
    bool _boolForRegID(RegistryID id);

    // Synchronises, then posts kRovanPreferencesResetNotification.
    void preferencesNeedToBeSynced();
    // Announces the key of id 8.
    void showAllExtensionsPrefsChangedByKindrel();
    // The base store's synchronisation, then the domain's; answers whether both wrote their
    // changes (false when either could not: they stay pending and are tried again).
    bool synchronize() override;

    // -- Class operations (on the shared store).
    static QOObject* objectForRegID(QOClassMsg, RegistryID id);
    static void setObject_forRegID(QOClassMsg, const QOObject* object, RegistryID id);
    static void removeObjectForRegID(QOClassMsg, RegistryID id);
    static bool regIDExists(QOClassMsg, RegistryID id);
    static bool synchronize(QOClassMsg);

    // Typed reads: the stored value converted, else the registry default.
    static bool boolForRegID(RegistryID id);
    static double doubleForRegID(RegistryID id);
    static float floatForRegID(RegistryID id);
    static QOFloat gxFloatForRegID(RegistryID id);
    static int64_t sint64ForRegID(RegistryID id);
    static int64_t integerForRegID(RegistryID id);
    static uint32_t fourCharCodeForRegID(RegistryID id);
    static QOPoint pointForRegID(RegistryID id);
    static QOSize sizeForRegID(RegistryID id);
    static QORect rectForRegID(RegistryID id);
    // A number stored for a four-character-code preference reads as its code text.
    static QOString* stringForRegID(RegistryID id);
    // The stored collection when it is one of the kind, else the registry default (none).
    static KFArrayRef arrayForRegID(RegistryID id);
    static KFDictionaryRef dictionaryForRegID(RegistryID id);

    // Typed writes, in the stored forms: shared booleans; 64-bit integers and doubles as numbers
    // (a float widened); codes, points, sizes and rectangles as their texts; collections and
    // strings as they are.
    static void setBool_forRegID(bool value, RegistryID id);
    static void setDouble_forRegID(double value, RegistryID id);
    static void setFloat_forRegID(float value, RegistryID id);
    static void setGXFloat_forRegID(QOFloat value, RegistryID id);
    static void setSInt64_forRegID(int64_t value, RegistryID id);
    static void setInteger_forRegID(int64_t value, RegistryID id);
    static void setFourCharCode_forRegID(uint32_t code, RegistryID id);
    static void setPoint_forRegID(QOPoint value, RegistryID id);
    static void setSize_forRegID(QOSize value, RegistryID id);
    static void setRect_forRegID(QORect value, RegistryID id);
    static void setString_forRegID(KFStringRef value, RegistryID id);
    static void setArray_forRegID(KFArrayRef value, RegistryID id);
    static void setDictionary_forRegID(KFDictionaryRef value, RegistryID id);

    // -- The cached show-all-files switch (id 21), read without touching the domain.
    static bool showAllFiles();
    // Set the switch only: nothing is stored or announced.
    static void _setShowAllFiles(bool show);
    static void setShowAllFiles(bool show);
    // Inverts the switch for this process and announces id 21; the stored value is not touched.
    static void toggleShowAllFilesWithoutWritingPref();
    static bool showSystemFiles();

    // The system-wide show-all-extensions setting (nothing is stored in the domain).
    static bool showAllExtensions();
    static void setShowAllExtensions(bool show);

    // Announce a change: id 21 reloads the cached switch; ids 171 and 172 go to the distributed
    // centre; every other key to the local centre, synchronously.
    static void sendRegIDChangedNotification(RegistryID id);
    static void sendKeyChangedNotification(const TString& key);

    // Tests: looks the library's domain up again (after QOPreferences::ResetForTesting moved the
    // preference folders) and reloads the cached switch from it.
    static void ReattachDomainForTesting();

protected:
    ~RV_TUserDefaults() override = default;

private:
    QOPreferencesDomain* rovanDomain() const { return fRovanDomain.load(std::memory_order_acquire); }
    static void ForwardDistributedChange(QONotification* note);

    std::atomic<QOPreferencesDomain*> fRovanDomain{nullptr}; // immortal

    TNotificationCenterObserver _prefsNeedToBeSyncedObserver;
    TNotificationCenterObserver _showAllExtensionsObserver;
    TNotificationCenterObserver _forwardingDistributedObserver;
};
