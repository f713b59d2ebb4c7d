#include "Shared/RV_TUserDefaults.h"

#include "Shared/TBaseFormatter.h"
#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TValueConverter.h"

#include <memory>
#include <mutex>

QOString* const kRovanPreferencesChangedNotification =
    QOConstantString::Make("kRovanPreferencesChangedNotification", 36);
QOString* const kRovanPreferencesResetNotification =
    QOConstantString::Make("kRovanPreferencesResetNotification", 34);

QO_DEFINE_CLASS(RV_TUserDefaults, QOUserDefaults)
QO_METHOD(preferencesNeedToBeSynced, "preferencesNeedToBeSynced")
QO_METHOD(showAllExtensionsPrefsChangedByKindrel, "showAllExtensionsPrefsChangedByKindrel")
QO_END_CLASS

namespace {

using RegistryID = UDefaults::RegistryID;

constexpr RegistryID kShowAllExtensionsID = RegistryID(8);
constexpr RegistryID kShowAllFilesID = RegistryID(21);
constexpr RegistryID kSortFoldersFirstID = RegistryID(171);
constexpr RegistryID kSortFoldersFirstOnDesktopID = RegistryID(172);

// The cached show-all-files switch. Atomic, since rows on any thread read it while the main
// thread may change it.
std::atomic<bool> gShowAllFiles{false};

QOString* RovanDomainName() {
    static QOString* const name = QOConstantString::Make("com.meridane.rovan", 18);
    return name;
}

bool IsRegistryID(RegistryID id) {
    return id >= 0 && id < UDefaults::kRegistryCount;
}

// An id whose record has a key: the only ids that reach the domain.
bool IsKeyedID(RegistryID id) {
    return IsRegistryID(id) && UDefaults::StrKey(id).Length() != 0;
}

// An autoreleased string object of a text (the held string itself when it is immutable).
QOString* AutoreleasedString(const TString& text) {
    return static_cast<QOString*>(QOObjectOf(KFRetain(text.StringRef()))->autorelease());
}

// One typed read, without the typed table: the conversion of what objectForRegID gives, else the
// registry default.
template <class T, class Convert, class Default>
T Converted(const QOObject* object, RegistryID id, Convert convert, Default fallback) {
    T value{};
    if (convert(object, &value)) return value;
    return fallback(id);
}

inline RV_TUserDefaults* TheStore();

template <class T, class Convert, class Default>
T TypedRead(RegistryID id, Convert convert, Default fallback) {
    if (!IsRegistryID(id)) return T();
    return Converted<T>(TheStore()->objectForRegID(id), id, convert, fallback);
}

// -- The typed table. Rows read preferences while they draw, on many threads at once: each value
// the domain holds is decoded into every scalar type once per generation of the domain's
// snapshot, so that a typed read is an index and a load. A write or reload of the domain makes a
// new generation, and the first typed read after it builds the table again (one thread builds,
// the others take what it built). Each thread keeps the table it last used.

// What each scalar typed read of one id answers.
struct TypedValues {
    bool boolValue = false;
    // A point or rectangle read from a dictionary of older settings follows the primary screen:
    // those two are read afresh every time.
    bool liveGeometry = false;
    uint32_t code = 0;
    int64_t sint64 = 0;
    double doubleValue = 0;
    QOPoint point;
    QOSize size;
    QORect rect;
};

// Every scalar typed read of the id when `object` is stored (null: nothing is), the registry
// default wherever the conversion fails.
TypedValues Decode(const QOObject* object, RegistryID id) {
    TypedValues v;
    v.boolValue = Converted<bool>(object, id, &RV_TValueConverter::object_boolValue, &UDefaults::BoolValue);
    v.code = Converted<uint32_t>(object, id, &RV_TValueConverter::object_fourCharCodeValue,
                                 &UDefaults::OSTypeValue);
    v.sint64 =
        Converted<int64_t>(object, id, &RV_TValueConverter::object_sint64Value, &UDefaults::SInt64Value);
    v.doubleValue =
        Converted<double>(object, id, &RV_TValueConverter::object_doubleValue, &UDefaults::DoubleValue);
    v.size = Converted<QOSize>(object, id, &RV_TValueConverter::object_sizeValue, &UDefaults::SizeValue);
    v.liveGeometry = qo_cast<QODictionary>(object) != nullptr;
    if (!v.liveGeometry) {
        v.point =
            Converted<QOPoint>(object, id, &RV_TValueConverter::object_pointValue, &UDefaults::PointValue);
        v.rect = Converted<QORect>(object, id, &RV_TValueConverter::object_rectValue, &UDefaults::RectValue);
    }
    return v;
}

// Reading numbers from text depends on whether the text layer is set up (white space is known
// only then), so a table records the state it was built in.
bool StringsReady() {
    return TString::IsWhiteSpaceChar(u' ');
}

struct TypedTable {
    const QOPreferencesDomain* domain = nullptr;
    uint64_t generation = 0;
    bool stringsReady = false;
    TypedValues values[UDefaults::kRegistryCount];
    // The snapshot the table was decoded from, and the stored object of each entry (null: nothing
    // stored). The snapshot keeps the objects alive, so the next table can tell by identity which
    // entries hold the same object (a write changes one key; the others keep their objects) and
    // take those over instead of decoding them again.
    TQORef<QODictionary> snapshot;
    const QOObject* sources[UDefaults::kRegistryCount] = {};
};

// The thread's table: a plain pointer for the read, and the reference that keeps it, touched
// only when the table changes. The pointer is in the static TLS block (a small fixed slot, which
// a library loaded later also gets from the room the loader keeps for it), so that the read is a
// single load rather than a call into the dynamic TLS resolver.
struct ThreadTable {
    const TypedTable* table = nullptr;
    bool building = false; // a conversion that reads a preference while this thread builds
    bool gone = false;     // the thread is ending
};
thread_local ThreadTable tTable __attribute__((tls_model("initial-exec")));

struct ThreadTableHold {
    std::shared_ptr<const TypedTable> table;
    ~ThreadTableHold() {
        tTable.table = nullptr;
        tTable.gone = true;
    }
};
thread_local ThreadTableHold tTableHold;

std::mutex gTableLock; // builds one table at a time, and guards what follows
std::shared_ptr<const TypedTable> gTable;
// The reads with nothing stored (keyed ids: the registry defaults; tunables: their default
// objects decoded), by whether the text layer was set up.
std::unique_ptr<TypedValues[]> gUnstored[2];

const TypedValues* UnstoredLocked(bool stringsReady) {
    std::unique_ptr<TypedValues[]>& made = gUnstored[stringsReady];
    if (!made) {
        made.reset(new TypedValues[UDefaults::kRegistryCount]);
        for (int i = 0; i < UDefaults::kRegistryCount; ++i) {
            RegistryID id = RegistryID(i);
            made[i] = Decode(IsKeyedID(id) ? nullptr : UDefaults::Value(id), id);
        }
    }
    return made.get();
}

// A table of what the domain holds now; `previous` (the table of an earlier generation, or null)
// lends the entries whose stored object has not changed.
std::shared_ptr<const TypedTable> BuildLocked(QOPreferencesDomain* domain, const TypedTable* previous) {
    QOAutoreleasePool pool;
    auto table = std::make_shared<TypedTable>();
    table->domain = domain;
    table->stringsReady = StringsReady();
    const TypedValues* unstored = UnstoredLocked(table->stringsReady);
    table->snapshot = domain->dictionaryRepresentationAndGeneration(&table->generation);
    if (previous && (previous->domain != domain || previous->stringsReady != table->stringsReady))
        previous = nullptr;
    for (int i = 0; i < UDefaults::kRegistryCount; ++i) {
        RegistryID id = RegistryID(i);
        const QOObject* stored =
            IsKeyedID(id) ? table->snapshot->objectForKey(UDefaults::StrKey(id).StringRef()) : nullptr;
        table->sources[i] = stored;
        if (!stored)
            table->values[i] = unstored[i];
        else if (previous && previous->sources[i] == stored)
            table->values[i] = previous->values[i];
        else
            table->values[i] = Decode(stored, id);
    }
    return table;
}

bool Matches(const TypedTable* table, const QOPreferencesDomain* domain, uint64_t generation) {
    return table && table->domain == domain && table->generation == generation &&
           (table->stringsReady || !StringsReady());
}

const TypedTable* RefreshThreadTable(QOPreferencesDomain* domain, uint64_t generation) {
    if (tTable.building || tTable.gone) return nullptr;
    std::lock_guard<std::mutex> hold(gTableLock);
    if (!Matches(gTable.get(), domain, generation)) {
        tTable.building = true;
        gTable = BuildLocked(domain, gTable.get());
        tTable.building = false;
    }
    tTableHold.table = gTable;
    tTable.table = gTable.get();
    return tTable.table;
}

[[gnu::noinline]] const TypedValues* CurrentValuesAfterAChange(QOPreferencesDomain* domain, RegistryID id,
                                                               uint64_t generation) {
    const TypedTable* table = tTable.table;
    if (!Matches(table, domain, generation)) table = RefreshThreadTable(domain, generation);
    return table ? &table->values[id] : nullptr;
}

// The typed reads of an id as the domain holds them now; null for an id outside the registry
// (or while this thread builds the table): read without the table.
inline const TypedValues* CurrentValues(QOPreferencesDomain* domain, RegistryID id) {
    if (!IsRegistryID(id) || !domain) [[unlikely]]
        return nullptr;
    uint64_t generation = domain->generation();
    const TypedTable* table = tTable.table;
    if (table && table->domain == domain && table->generation == generation && table->stringsReady) [[likely]]
        return &table->values[id];
    return CurrentValuesAfterAChange(domain, id, generation);
}

// The shared store, made on first use (reached directly by the reads of this file).
inline RV_TUserDefaults* TheStore() {
    static RV_TUserDefaults* const sShared = (new RV_TUserDefaults)->init();
    return sShared;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The shared store

RV_TUserDefaults* RV_TUserDefaults::userDefaults() {
    return TheStore();
}

RV_TUserDefaults* RV_TUserDefaults::standardUserDefaults() {
    return userDefaults();
}

void RV_TUserDefaults::resetStandardUserDefaults() {
    resetUserDefaults();
}

void RV_TUserDefaults::resetUserDefaults() {
    QOUserDefaults::resetStandardUserDefaults();
}

RV_TUserDefaults* RV_TUserDefaults::init() {
    QOUserDefaults::init();
    QOAutoreleasePool pool;
    fRovanDomain.store(QOPreferencesDomain::domainNamed(RovanDomainName()), std::memory_order_release);

    TQOWeakPtr<RV_TUserDefaults> weakSelf(this);
    _prefsNeedToBeSyncedObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakSelf] {
            QOAutoreleasePool deliveryPool;
            if (RV_TUserDefaults* store = weakSelf.Lock()) store->preferencesNeedToBeSynced();
        })),
        TString(kQOPreferencesDidChangeNotification), QOPreferences::library());

    _showAllExtensionsObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakSelf] {
            QOAutoreleasePool deliveryPool;
            if (RV_TUserDefaults* store = weakSelf.Lock()) store->showAllExtensionsPrefsChangedByKindrel();
        })),
        TString(kKRShowAllExtensionsChangedNotification), nullptr);

    // The class operations cannot be used yet: this runs inside the shared store's creation.
    gShowAllFiles.store(_boolForRegID(kShowAllFilesID), std::memory_order_relaxed);

    _forwardingDistributedObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(
            rstd::unique_function<void(QONotification*)>(&RV_TUserDefaults::ForwardDistributedChange)),
        TString(kRovanPreferencesChangedNotification), TString(),
        QONotificationSuspensionBehaviorDeliverImmediately);
    return this;
}

// A change announced by some process (this one included). Only the notification's object is
// used, and only as a lookup key: nothing from it is stored or believed, and the local
// notification carries the registry's own key, so observers re-read the store.
void RV_TUserDefaults::ForwardDistributedChange(QONotification* note) {
    QOAutoreleasePool pool;
    // The sender wrote its change to the file before posting; read it now, so that handlers of
    // the local notification see it.
    if (QOPreferencesDomain* domain = userDefaults()->rovanDomain()) domain->reloadNow();
    TString key;
    if (QOString* text = qo_cast<QOString>(note ? note->object() : nullptr)) key = TString(text);
    RegistryID id = UDefaults::GetRegistryID(key);
    QONotificationCenter::defaultCenter()->postNotificationName_object(kRovanPreferencesChangedNotification,
                                                                       UDefaults::StrKey(id).StringRef());
}

void RV_TUserDefaults::ReattachDomainForTesting() {
    RV_TUserDefaults* store = userDefaults();
    QOAutoreleasePool pool;
    store->fRovanDomain.store(QOPreferencesDomain::domainNamed(RovanDomainName()), std::memory_order_release);
    gShowAllFiles.store(store->_boolForRegID(kShowAllFilesID), std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Instance operations

QOObject* RV_TUserDefaults::_rovanObjectForKey(const QOString* key) {
    QOPreferencesDomain* domain = rovanDomain();
    return domain ? domain->objectForKey(key) : nullptr;
}

void RV_TUserDefaults::_rovanSetObject_forKey(const QOObject* object, const QOString* key) {
    if (QOPreferencesDomain* domain = rovanDomain()) domain->setObject_forKey(object, key);
}

QOObject* RV_TUserDefaults::objectForKey(const QOString* key) {
    RegistryID id = UDefaults::GetRegistryID(TString(key));
    if (id == UDefaults::kNoPreference) return _rovanObjectForKey(key);
    return objectForRegID(id);
}

void RV_TUserDefaults::setObject_forKey(const QOObject* value, const QOString* key) {
    if (!key) return;
    TString text(key);
    RegistryID id = UDefaults::GetRegistryID(text);
    if (id == UDefaults::kNoPreference)
        setObjectIfDifferent_forKey(value, text);
    else
        setObject_forRegID(value, id);
}

void RV_TUserDefaults::removeObjectForKey(const QOString* key) {
    if (!key) return;
    TString text(key);
    RegistryID id = UDefaults::GetRegistryID(text);
    if (id == UDefaults::kNoPreference)
        setObjectIfDifferent_forKey(nullptr, text);
    else
        removeObjectForRegID(id);
}

QOObject* RV_TUserDefaults::objectForRegID(RegistryID id) {
    if (!IsRegistryID(id)) return nullptr;
    const TString& key = UDefaults::StrKey(id);
    // A tunable is never stored: every reader gets its default. The registry's objects are
    // immutable and live for the life of the process.
    if (key.Length() == 0) return const_cast<QOObject*>(UDefaults::Value(id));
    return _rovanObjectForKey(key.StringRef());
}

void RV_TUserDefaults::setObject_forRegID(const QOObject* object, RegistryID id) {
    if (!IsKeyedID(id)) return;
    // The registry's own key, so that the announcement carries the object observers filter by.
    setObjectIfDifferent_forKey(object, UDefaults::StrKey(id));
}

void RV_TUserDefaults::setObjectIfDifferent_forKey(const QOObject* object, const TString& key) {
    QOAutoreleasePool pool;
    const QOObject* stored = _rovanObjectForKey(key.StringRef());
    if (!stored && !object) return;
    if (stored && object && stored->isEqual(object)) return;
    _rovanSetObject_forKey(object, key.StringRef());
    sendKeyChangedNotification(key);
}

void RV_TUserDefaults::removeObjectForRegID(RegistryID id) {
    if (!IsKeyedID(id)) return;
    // Removing a stored value is a change like any other: observers must learn that the default
    // applies again (and, for the folders-first ids, so must the other processes).
    setObjectIfDifferent_forKey(nullptr, UDefaults::StrKey(id));
}

bool RV_TUserDefaults::regIDExists(RegistryID id) {
    if (!IsKeyedID(id)) return false;
    return _rovanObjectForKey(UDefaults::StrKey(id).StringRef()) != nullptr;
}

bool RV_TUserDefaults::_boolForRegID(RegistryID id) {
    if (const TypedValues* values = CurrentValues(rovanDomain(), id)) return values->boolValue;
    if (!IsRegistryID(id)) return false;
    bool value = false;
    if (RV_TValueConverter::object_boolValue(objectForRegID(id), &value)) return value;
    return UDefaults::BoolValue(id);
}

void RV_TUserDefaults::preferencesNeedToBeSynced() {
    synchronize();
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kRovanPreferencesResetNotification, nullptr, nullptr);
}

void RV_TUserDefaults::showAllExtensionsPrefsChangedByKindrel() {
    sendKeyChangedNotification(UDefaults::StrKey(kShowAllExtensionsID));
}

bool RV_TUserDefaults::synchronize() {
    const bool base = QOUserDefaults::synchronize();
    QOPreferencesDomain* domain = rovanDomain();
    const bool written = !domain || domain->synchronize();
    return base && written;
}

// ---------------------------------------------------------------------------------------------
// Class operations

QOObject* RV_TUserDefaults::objectForRegID(QOClassMsg, RegistryID id) {
    return userDefaults()->objectForRegID(id);
}

void RV_TUserDefaults::setObject_forRegID(QOClassMsg, const QOObject* object, RegistryID id) {
    userDefaults()->setObject_forRegID(object, id);
}

void RV_TUserDefaults::removeObjectForRegID(QOClassMsg, RegistryID id) {
    userDefaults()->removeObjectForRegID(id);
}

bool RV_TUserDefaults::regIDExists(QOClassMsg, RegistryID id) {
    return userDefaults()->regIDExists(id);
}

bool RV_TUserDefaults::synchronize(QOClassMsg) {
    return userDefaults()->synchronize();
}

// -- Typed reads

bool RV_TUserDefaults::boolForRegID(RegistryID id) {
    RV_TUserDefaults* store = TheStore();
    if (const TypedValues* values = CurrentValues(store->rovanDomain(), id)) return values->boolValue;
    return store->_boolForRegID(id);
}

double RV_TUserDefaults::doubleForRegID(RegistryID id) {
    if (const TypedValues* values = CurrentValues(TheStore()->rovanDomain(), id)) return values->doubleValue;
    return TypedRead<double>(id, &RV_TValueConverter::object_doubleValue, &UDefaults::DoubleValue);
}

float RV_TUserDefaults::floatForRegID(RegistryID id) {
    return float(doubleForRegID(id));
}

QOFloat RV_TUserDefaults::gxFloatForRegID(RegistryID id) {
    return QOFloat(doubleForRegID(id));
}

int64_t RV_TUserDefaults::sint64ForRegID(RegistryID id) {
    if (const TypedValues* values = CurrentValues(TheStore()->rovanDomain(), id)) return values->sint64;
    return TypedRead<int64_t>(id, &RV_TValueConverter::object_sint64Value, &UDefaults::SInt64Value);
}

int64_t RV_TUserDefaults::integerForRegID(RegistryID id) {
    return sint64ForRegID(id);
}

uint32_t RV_TUserDefaults::fourCharCodeForRegID(RegistryID id) {
    if (const TypedValues* values = CurrentValues(TheStore()->rovanDomain(), id)) return values->code;
    return TypedRead<uint32_t>(id, &RV_TValueConverter::object_fourCharCodeValue, &UDefaults::OSTypeValue);
}

QOPoint RV_TUserDefaults::pointForRegID(RegistryID id) {
    const TypedValues* values = CurrentValues(TheStore()->rovanDomain(), id);
    if (values && !values->liveGeometry) return values->point;
    return TypedRead<QOPoint>(id, &RV_TValueConverter::object_pointValue, &UDefaults::PointValue);
}

QOSize RV_TUserDefaults::sizeForRegID(RegistryID id) {
    if (const TypedValues* values = CurrentValues(TheStore()->rovanDomain(), id)) return values->size;
    return TypedRead<QOSize>(id, &RV_TValueConverter::object_sizeValue, &UDefaults::SizeValue);
}

QORect RV_TUserDefaults::rectForRegID(RegistryID id) {
    const TypedValues* values = CurrentValues(TheStore()->rovanDomain(), id);
    if (values && !values->liveGeometry) return values->rect;
    return TypedRead<QORect>(id, &RV_TValueConverter::object_rectValue, &UDefaults::RectValue);
}

QOString* RV_TUserDefaults::stringForRegID(RegistryID id) {
    if (!IsRegistryID(id)) return nullptr;
    QOObject* object = userDefaults()->objectForRegID(id);
    if (QONumber* number = qo_cast<QONumber>(object)) {
        if (UDefaults::GetValueType(id) == UDefaults::kValueTypeCode)
            return AutoreleasedString(
                TAsOSType().FormatAsString((long long)uint32_t(number->longLongValue())));
    }
    TString text;
    if (RV_TValueConverter::object_stringValue(object, &text)) return AutoreleasedString(text);
    return UDefaults::StringValue(id);
}

KFArrayRef RV_TUserDefaults::arrayForRegID(RegistryID id) {
    if (!IsRegistryID(id)) return nullptr;
    KFArrayRef result = UDefaults::ArrayValue(id);
    if (QOArray* stored = qo_cast<QOArray>(userDefaults()->objectForRegID(id))) result = stored;
    return result;
}

KFDictionaryRef RV_TUserDefaults::dictionaryForRegID(RegistryID id) {
    if (!IsRegistryID(id)) return nullptr;
    KFDictionaryRef result = UDefaults::DictionaryValue(id);
    if (QODictionary* stored = qo_cast<QODictionary>(userDefaults()->objectForRegID(id))) result = stored;
    return result;
}

// -- Typed writes

void RV_TUserDefaults::setBool_forRegID(bool value, RegistryID id) {
    userDefaults()->setObject_forRegID(Box(value), id);
}

void RV_TUserDefaults::setDouble_forRegID(double value, RegistryID id) {
    QOAutoreleasePool pool;
    userDefaults()->setObject_forRegID(QONumber::numberWithDouble(value), id);
}

void RV_TUserDefaults::setFloat_forRegID(float value, RegistryID id) {
    setDouble_forRegID(double(value), id);
}

void RV_TUserDefaults::setGXFloat_forRegID(QOFloat value, RegistryID id) {
    setDouble_forRegID(double(value), id);
}

void RV_TUserDefaults::setSInt64_forRegID(int64_t value, RegistryID id) {
    QOAutoreleasePool pool;
    userDefaults()->setObject_forRegID(QONumber::numberWithLongLong(value), id);
}

void RV_TUserDefaults::setInteger_forRegID(int64_t value, RegistryID id) {
    setSInt64_forRegID(value, id);
}

void RV_TUserDefaults::setFourCharCode_forRegID(uint32_t code, RegistryID id) {
    QOAutoreleasePool pool;
    TString text = BoxFourCharCode(code);
    userDefaults()->setObject_forRegID(text.StringRef(), id);
}

void RV_TUserDefaults::setPoint_forRegID(QOPoint value, RegistryID id) {
    QOAutoreleasePool pool;
    userDefaults()->setObject_forRegID(Box(value), id);
}

void RV_TUserDefaults::setSize_forRegID(QOSize value, RegistryID id) {
    QOAutoreleasePool pool;
    userDefaults()->setObject_forRegID(QOStringFromSize(value), id);
}

void RV_TUserDefaults::setRect_forRegID(QORect value, RegistryID id) {
    QOAutoreleasePool pool;
    userDefaults()->setObject_forRegID(Box(value), id);
}

void RV_TUserDefaults::setString_forRegID(KFStringRef value, RegistryID id) {
    userDefaults()->setObject_forRegID(value, id);
}

void RV_TUserDefaults::setArray_forRegID(KFArrayRef value, RegistryID id) {
    userDefaults()->setObject_forRegID(value, id);
}

void RV_TUserDefaults::setDictionary_forRegID(KFDictionaryRef value, RegistryID id) {
    userDefaults()->setObject_forRegID(value, id);
}

// -- The cached switch and the system settings

bool RV_TUserDefaults::showAllFiles() {
    userDefaults();
    return gShowAllFiles.load(std::memory_order_relaxed);
}

void RV_TUserDefaults::_setShowAllFiles(bool show) {
    userDefaults();
    gShowAllFiles.store(show, std::memory_order_relaxed);
}

void RV_TUserDefaults::setShowAllFiles(bool show) {
    _setShowAllFiles(show);
}

void RV_TUserDefaults::toggleShowAllFilesWithoutWritingPref() {
    userDefaults();
    bool current = gShowAllFiles.load(std::memory_order_relaxed);
    while (!gShowAllFiles.compare_exchange_weak(current, !current, std::memory_order_relaxed)) {
    }
    // Posted directly: sendKeyChangedNotification would reload the switch from the unchanged
    // stored value and undo the toggle.
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kRovanPreferencesChangedNotification, UDefaults::StrKey(kShowAllFilesID).StringRef(), nullptr);
}

bool RV_TUserDefaults::showSystemFiles() {
    userDefaults();
    return false;
}

bool RV_TUserDefaults::showAllExtensions() {
    userDefaults();
    return _KRGetShowAllExtensionsPreference() != 0;
}

void RV_TUserDefaults::setShowAllExtensions(bool show) {
    userDefaults();
    _KRSetShowAllExtensionsPreference(show ? 1 : 0);
}

// -- Announcements

void RV_TUserDefaults::sendRegIDChangedNotification(RegistryID id) {
    if (!IsRegistryID(id)) return;
    sendKeyChangedNotification(UDefaults::StrKey(id));
}

void RV_TUserDefaults::sendKeyChangedNotification(const TString& key) {
    userDefaults();
    QOAutoreleasePool pool;
    if (key == UDefaults::StrKey(kShowAllFilesID)) setShowAllFiles(boolForRegID(kShowAllFilesID));

    if (key == UDefaults::StrKey(kSortFoldersFirstID) ||
        key == UDefaults::StrKey(kSortFoldersFirstOnDesktopID)) {
        // Every process's forwarder (this one's too) posts the local notification when it arrives.
        QODistributedNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
            kRovanPreferencesChangedNotification, key.StringRef(), nullptr);
        return;
    }

    // Observers filter by identity: a registry key is announced with the registry's own string,
    // whichever equal text the caller passed.
    KFStringRef object = key.StringRef();
    RegistryID id = UDefaults::GetRegistryID(key);
    if (id != UDefaults::kNoPreference) object = UDefaults::StrKey(id).StringRef();
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kRovanPreferencesChangedNotification, object, nullptr);
}
