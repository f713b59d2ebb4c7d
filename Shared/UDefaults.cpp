/*
 * Answers default-value and key lookups from one table of records that is built on first use and
 * only read afterwards. An id indexes the record list directly, while a key is first turned into
 * its id through a hash map. The typed getters all reach their record through RecordOf and convert
 * the object it holds. Points and rectangles are held as text, so their getters go through
 * StringValue and parse that text on each call.
 */
#include "Shared/UDefaults.h"

#include "Shared/TBaseFormatter.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/UDefaultsRegistry.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct TRegistry {
    std::vector<TDefaultsRecord> records;
    // Key units -> id, over the keys' own immortal strings; tunables are not in it.
    std::unordered_map<std::u16string_view, int32_t> idsByKey;
};

// The view borrows the string's own storage, so the string must outlive it. It is empty when the
// string offers no direct pointer to its UTF-16 units.
std::u16string_view UnitsOf(KFStringRef s) {
    const UniChar* units = KFStringGetCharactersPtr(s);
    KFIndex length = KFStringGetLength(s);
    if (!units || length <= 0) return {};
    return {reinterpret_cast<const char16_t*>(units), size_t(length)};
}

// Builds the table once; every later call only checks it. A record whose id is not its index is
// a fault of the built-in table, and the process cannot go on with it.
const TRegistry& Registry_Details() {
    // Allocated with new and never deleted, so references and views into the table stay valid even
    // while static objects are destroyed at exit.
    static const TRegistry* const registry = [] {
        QOAutoreleasePool pool; // the geometry texts and numbers are made autoreleased
        auto* made = new TRegistry;
        made->records.reserve(UDefaults::kRegistryCount);
        rovan_defaults_details::AppendRegistryRecords(made->records);
        made->idsByKey.reserve(made->records.size());
        for (const TDefaultsRecord& record : made->records) {
            // When two records share a key, emplace keeps the first, so the lookup answers the
            // lower id.
            if (record.key.Length() != 0) made->idsByKey.emplace(UnitsOf(record.key.StringRef()), record.id);
        }
        return made;
    }();

    const std::vector<TDefaultsRecord>& records = registry->records;
    for (size_t index = 0; index < records.size(); ++index) {
        // RecordOf uses the id as an index, so one gap would shift every later default. If record
        // 5 were left out, index 5 would hold id 6 and the process would stop here.
        QO_FATAL_CHECK(size_t(records[index].id) == index,
                       "\n\nUDefaults::gRegistry is out of sync.  Expected ID: " + std::to_string(index) +
                           "  Received: " + std::to_string(records[index].id) + "\nBailing.\n\n\n");
    }
    // Records missing at the end pass the loop above: ids 0 to 353 all match their index, and only
    // the count, 354 instead of 355, gives them away.
    QO_FATAL_CHECK(records.size() == size_t(UDefaults::kRegistryCount),
                   "\n\nUDefaults::gRegistry has " + std::to_string(records.size()) + " records, not " +
                       std::to_string(int(UDefaults::kRegistryCount)) + ".\nBailing.\n\n\n");
    return *registry;
}

// Keeps the checked reference in a second static, so the loop over all records runs once and not
// on every lookup.
const TRegistry& TheRegistry() {
    static const TRegistry& registry = Registry_Details();
    return registry;
}

// The id must lie between 0 and kRegistryCount - 1. The index is not range-checked, and
// kNoPreference (-1) would become a huge size_t, which is why StrKey handles that id before coming
// here.
const TDefaultsRecord& RecordOf(UDefaults::RegistryID id) {
    return TheRegistry().records[size_t(id)];
}

// The number default, or null when the record holds another kind (booleans are numbers too).
const QONumber* NumberOf(UDefaults::RegistryID id) {
    return qo_cast<QONumber>(RecordOf(id).value.value.get());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDefaultValue

TDefaultValue::TDefaultValue(KFTypeRef v, int32_t t) : value(v), type(t) {}

TDefaultValue::TDefaultValue(float v)
    : value(QONumber::numberWithDouble(double(v))), type(UDefaults::kValueTypeFloat) {}

TDefaultValue::TDefaultValue(double v)
    : value(QONumber::numberWithDouble(v)), type(UDefaults::kValueTypeDouble) {}

TDefaultValue::TDefaultValue(const QOPoint& point)
    : value(QOStringFromPoint(point)), type(UDefaults::kValueTypePoint) {}

TDefaultValue::TDefaultValue(const QORect& rect)
    : value(QOStringFromRect(rect)), type(UDefaults::kValueTypeRect) {}

QOString* TDefaultValue::StringValue() const {
    KFTypeRef object = value.get();
    if (!object) return nullptr;
    if (QOString* string = qo_cast<QOString>(object)) return string;
    TString text;
    if (KFNumberRef number = cf_cast<KFNumberRef>(object)) {
        if (type == UDefaults::kValueTypeFloat || type == UDefaults::kValueTypeDouble) {
            text = TAsUnlocalizedSimpleNumber::FloatAsString(number->doubleValue());
        } else if (type == UDefaults::kValueTypeCode) {
            // The casts keep the low 32 bits and widen them without a sign: a stored -1 is
            // formatted as 4294967295, not as a negative number.
            text = TAsOSType().FormatAsString((long long)uint32_t(uint64_t(number->longLongValue())));
        } else {
            text = TAsUnlocalizedSimpleNumber().FormatAsString((long long)number->longLongValue());
        }
    } else {
        text.SetFromKFTypeRef(object);
    }
    // The local text gives up its reference on return. The extra retain is handed to the
    // autorelease pool, which keeps the string alive for the caller.
    return static_cast<QOString*>(QOObjectOf(KFRetain(text.StringRef()))->autorelease());
}

// ---------------------------------------------------------------------------------------------
// UDefaults

const TDefaultsRecord* UDefaults::Registry() {
    return TheRegistry().records.data();
}

const TString& UDefaults::StrKey(RegistryID id) {
    if (id == kNoPreference) return TString::KEmptyString();
    return RecordOf(id).key;
}

UDefaults::RegistryID UDefaults::GetRegistryID(const TString& key) {
    if (key.Length() == 0) return kNoPreference;
    // Must stay in scope until the find is done, because the view below only borrows its
    // characters.
    StAutoReleaseUniChars units(key.StringRef());
    std::u16string_view wanted(reinterpret_cast<const char16_t*>(units.get()), size_t(key.Length()));
    const auto& index = TheRegistry().idsByKey;
    auto found = index.find(wanted);
    return found == index.end() ? kNoPreference : RegistryID(found->second);
}

int32_t UDefaults::GetValueType(RegistryID id) {
    return RecordOf(id).value.type;
}

// Casts to the boolean class, not to a number, so a record holding the number 1 answers false, as
// does one without an object.
bool UDefaults::BoolValue(RegistryID id) {
    const QOBoolean* boolean = qo_cast<QOBoolean>(Value(id));
    return boolean && boolean->value();
}

int64_t UDefaults::SInt64Value(RegistryID id) {
    const QONumber* number = NumberOf(id);
    return number ? number->longLongValue() : 0;
}

uint32_t UDefaults::OSTypeValue(RegistryID id) {
    return uint32_t(uint64_t(SInt64Value(id)));
}

double UDefaults::DoubleValue(RegistryID id) {
    const QONumber* number = NumberOf(id);
    return number ? number->doubleValue() : 0;
}

QOPoint UDefaults::PointValue(RegistryID id) {
    return QOPointFromString(StringValue(id));
}

QOSize UDefaults::SizeValue(RegistryID id) {
    return QOSizeFromString(StringValue(id));
}

QORect UDefaults::RectValue(RegistryID id) {
    return QORectFromString(StringValue(id));
}

QOString* UDefaults::StringValue(RegistryID id) {
    return RecordOf(id).value.StringValue();
}

KFArrayRef UDefaults::ArrayValue(RegistryID id) {
    return cf_cast<KFArrayRef>(Value(id));
}

KFDictionaryRef UDefaults::DictionaryValue(RegistryID id) {
    return cf_cast<KFDictionaryRef>(Value(id));
}

KFTypeRef UDefaults::Value(RegistryID id) {
    return RecordOf(id).value.value.get();
}
