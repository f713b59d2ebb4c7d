// The pieces the registry's record list (UDefaultsRegistry.cpp) is written with. Internal to the
// registry.
#pragma once

#include "Shared/UDefaults.h"

#include <cstdint>
#include <vector>

namespace rovan_defaults_details {

// Appends the records in id order.
void AppendRegistryRecords(std::vector<TDefaultsRecord>& records);

inline void Add(std::vector<TDefaultsRecord>& records, int32_t id, KFStringRef key, TDefaultValue value) {
    records.push_back(TDefaultsRecord{TString(key), std::move(value), UDefaults::RegistryID(id)});
}

// A shared boolean.
inline TDefaultValue BoolDefault(bool value) {
    return TDefaultValue(value ? kKFBooleanTrue : kKFBooleanFalse, UDefaults::kValueTypeBool);
}
// A 64-bit number whose bytes, high to low, are the code's four characters.
inline TDefaultValue CodeDefault(uint32_t code) {
    return TDefaultValue(QONumber::numberWithLongLong(int64_t(code)), UDefaults::kValueTypeCode);
}
inline TDefaultValue IntDefault(int64_t value) {
    return TDefaultValue(QONumber::numberWithLongLong(value), UDefaults::kValueTypeInt);
}
// The literal string object itself.
inline TDefaultValue StringDefault(KFStringRef value) {
    return TDefaultValue(value, UDefaults::kValueTypeString);
}
// No default object (arrays and dictionaries).
inline TDefaultValue NoDefault(UDefaults::ValueType type) {
    return TDefaultValue(nullptr, type);
}

} // namespace rovan_defaults_details
