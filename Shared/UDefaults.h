// The preference registry: one fixed table that names every preference by a small number and
// tells, for each, the key under which its value lives in the preference domain, the kind of the
// value and the default that applies whenever nothing usable is stored.
//
// A record with an empty key is an in-memory tunable: nothing is ever stored for it, so every
// reader gets its default. The table holds defaults only; stored values and writes belong to the
// typed preference store, which asks the registry for keys, kinds and fallbacks.
//
// The table is built once, on first use from any thread, and is read without locks afterwards.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOGeometry.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>

class TDefaultsRecord;

class UDefaults {
public:
    UDefaults() = delete;

    // The number of a preference: 0 to kRegistryCount - 1, or kNoPreference.
    enum RegistryID : int32_t {
        kNoPreference = -1,
        kRegistryCount = 355,
    };

    // The kind of a record's value. Codes 1, 4 and 8 belong to no record.
    enum ValueType : int32_t {
        kValueTypeBool = 0,   // default: a shared boolean
        kValueTypeCode = 2,   // default: a 64-bit number holding a four-character code
        kValueTypeInt = 3,    // default: a 64-bit number
        kValueTypeFloat = 5,  // default: a double number holding a single-precision value
        kValueTypeDouble = 6, // default: a double number
        kValueTypePoint = 7,  // default: the geometry text of a point
        kValueTypeRect = 9,   // default: the geometry text of a rectangle
        kValueTypeString = 10,
        kValueTypeArray = 11, // no default object
        kValueTypeDict = 12,  // no default object
    };

    // The first of the kRegistryCount records, in id order; builds the table on the first call.
    static const TDefaultsRecord* Registry();

    // The record's key; the shared empty string for kNoPreference and for a tunable. The string
    // object behind it is the registry's own, the same on every call.
    static const TString& StrKey(RegistryID id);
    // The id whose key equals `key` exactly (case-sensitive); kNoPreference for an empty key (so
    // tunables cannot be found by key) and for a key that is not in the table.
    static RegistryID GetRegistryID(const TString& key);
    // One of the ValueType codes.
    static int32_t GetValueType(RegistryID id);

    // Typed defaults. Each is meant for the records of its own kind (the store picks the one
    // that matches GetValueType); asked of another kind, it answers the zero value of its type.
    static bool BoolValue(RegistryID id);                  // bool
    static int64_t SInt64Value(RegistryID id);             // int, code
    static uint32_t OSTypeValue(RegistryID id);            // int, code: the low 32 bits of the number
    static double DoubleValue(RegistryID id);              // float, double
    static QOPoint PointValue(RegistryID id);              // read from StringValue's geometry text
    static QOSize SizeValue(RegistryID id);                // read from StringValue's geometry text
    static QORect RectValue(RegistryID id);                // read from StringValue's geometry text
    static QOString* StringValue(RegistryID id);           // TDefaultValue::StringValue of the record
    static KFArrayRef ArrayValue(RegistryID id);           // null for every record of the table
    static KFDictionaryRef DictionaryValue(RegistryID id); // null for every record of the table
    // The default object itself (not retained); null for arrays and dictionaries.
    static KFTypeRef Value(RegistryID id);
};

// One default: the value object (a shared boolean, a number, a string, or none) and the kind.
class TDefaultValue {
public:
    TDefaultValue() = default;
    // Retains `value`.
    TDefaultValue(KFTypeRef value, int32_t type);
    // A double number holding the float widened to double (104.55f reads back as
    // 104.55000305175781); kind float.
    explicit TDefaultValue(float value);
    explicit TDefaultValue(double value);         // kind double
    explicit TDefaultValue(const QOPoint& point); // its geometry text; kind point
    explicit TDefaultValue(const QORect& rect);   // its geometry text; kind rect

    // The text form of the default (autoreleased or immortal; the caller does not own it): null
    // without an object; a string itself; a number as unlocalized text by the kind (at most three
    // fraction digits for float and double, four-character-code text for a code, a plain integer
    // otherwise); a boolean as its localized word.
    QOString* StringValue() const;

    TRef<KFTypeRef> value;
    int32_t type = UDefaults::kValueTypeBool;
};

// One record of the registry. `id` always equals the record's index.
class TDefaultsRecord {
public:
    TString key; // empty for an in-memory tunable
    TDefaultValue value;
    UDefaults::RegistryID id = UDefaults::kNoPreference;
};
