/*
 * Reads and writes typed settings through one reference-counted mutable dictionary, fDict. Reads
 * go through GetValue, which checks for nil, and then a checked cast, so an absent key and a value
 * of the wrong kind fail in the same way. The IfPresent readers leave their output untouched on
 * failure, and the readers with defaults build on that. Writes go through SetKeyToCFObject, which
 * creates the dictionary on first use. Because copies of the object share fDict, code that needs a
 * private dictionary must call CopyInto first.
 */
#include "Browser/TSettingsDict.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"

namespace {

// Holds an owned (+1) copy when it is a mutable dictionary; the reference is given up in every case.
TRef<KFMutableDictionaryRef> AdoptDictionary(QOObject* owned) {
    QODictionary* dict = qo_cast<QODictionary>(owned);
    TRef<KFMutableDictionaryRef> result(dict && dict->isMutable() ? dict : nullptr);
    // Released only after the TRef has taken its own reference; the other way round, the sole
    // reference could go and the object be freed before it is held.
    if (owned) owned->release();
    return result;
}

TRef<KFMutableDictionaryRef> ShallowMutableCopy(KFDictionaryRef dictionary) {
    return dictionary ? AdoptDictionary(dictionary->mutableCopy()) : TRef<KFMutableDictionaryRef>();
}

} // namespace

TSettingsDict::TSettingsDict(KFDictionaryRef dictionary) : fDict(ShallowMutableCopy(dictionary)) {}

void TSettingsDict::CopyInto(KFDictionaryRef dictionary, TSettingsDict& out) {
    // Gives out a different dictionary instead of changing its present one, so objects that shared
    // the old one with out keep it unchanged.
    out.fDict =
        dictionary ? AdoptDictionary(QOPropertyList::newDeepCopy(dictionary, QOPropertyListMutableContainers))
                   : TRef<KFMutableDictionaryRef>();
}

void TSettingsDict::CopyInto(TSettingsDict& out) const {
    TRef<KFMutableDictionaryRef> keep = fDict; // `out` may be this object
    CopyInto(keep.get(), out);
}

KFDictionaryRef TSettingsDict::CopyAsDictionary() const {
    if (!fDict) return nullptr;
    QOObject* copy = QOPropertyList::newDeepCopy(fDict.get(), QOPropertyListImmutable);
    // The caller would own the copy, so one of the wrong kind is released here before null is
    // returned. A failed copy is already null and falls through to the return.
    if (copy && !qo_cast<QODictionary>(copy)) {
        copy->release();
        return nullptr;
    }
    return static_cast<KFDictionaryRef>(copy);
}

bool TSettingsDict::IsNil() const {
    return !fDict || fDict->count() == 0;
}

// The result is borrowed from the dictionary. Use CopyKeyAsCFObject when it must outlive a later
// write to the same key.
KFTypeRef TSettingsDict::GetValue(const TString& key) const {
    if (IsNil()) return nullptr;
    return fDict->objectForKey(key.StringRef());
}

bool TSettingsDict::Contains(const TString& key, const std::vector<TSettingsDict>& dicts) {
    for (const TSettingsDict& dict : dicts)
        if (dict.IsKeyPresent(key)) return true;
    return false;
}

bool TSettingsDict::GetKeyAsBoolIfPresent(const TString& key, bool& out) const {
    KFBooleanRef value = cf_cast<KFBooleanRef>(GetValue(key));
    if (!value) return false;
    out = value->value();
    return true;
}

bool TSettingsDict::GetKeyAsBool(const TString& key, bool defaultValue) const {
    // Seeded with the default, which survives because a failed read does not write to it.
    bool value = defaultValue;
    GetKeyAsBoolIfPresent(key, value);
    return value;
}

// A width of 16 asks for an exact signed 16-bit value; any other width reads 32 bits. A stored
// 70000 therefore fails at 16 but reads as 70000 at 32. On failure out is not written.
bool TSettingsDict::GetNumber(const TString& key, int bits, int32_t& out) const {
    KFNumberRef number = cf_cast<KFNumberRef>(GetValue(key));
    if (!number) return false;
    if (bits == 16) {
        int16_t value = 0;
        if (!number->getValue_exact(QONumber::Type::kSInt16, &value)) return false;
        out = value;
        return true;
    }
    int32_t value = 0;
    if (!number->getValue_exact(QONumber::Type::kSInt32, &value)) return false;
    out = value;
    return true;
}

int16_t TSettingsDict::GetKeyAsSInt16(const TString& key, int16_t defaultValue) const {
    int32_t value = 0;
    return GetNumber(key, 16, value) ? static_cast<int16_t>(value) : defaultValue;
}

uint16_t TSettingsDict::GetKeyAsUInt16(const TString& key, uint16_t defaultValue) const {
    int32_t value = 0;
    // Undoes the signed storage of SetKeyToUInt16: 40000 is stored as -25536, and the casts turn
    // that back into 40000.
    return GetNumber(key, 16, value) ? static_cast<uint16_t>(static_cast<int16_t>(value)) : defaultValue;
}

int32_t TSettingsDict::GetKeyAsSInt32(const TString& key, int32_t defaultValue) const {
    int32_t value = 0;
    return GetNumber(key, 32, value) ? value : defaultValue;
}

uint32_t TSettingsDict::GetKeyAsUInt32(const TString& key, uint32_t defaultValue) const {
    int32_t value = 0;
    // Keeps the bit pattern, so a stored -1 reads as 4294967295.
    return GetNumber(key, 32, value) ? static_cast<uint32_t>(value) : defaultValue;
}

bool TSettingsDict::GetKeyAsOSTypeIfPresent(const TString& key, OSType& out) const {
    KFStringRef text = cf_cast<KFStringRef>(GetValue(key));
    if (!text) return false;
    out = StringAsOSType(text->utf8().c_str());
    return true;
}

OSType TSettingsDict::GetKeyAsOSType(const TString& key, OSType defaultValue) const {
    OSType value = defaultValue;
    GetKeyAsOSTypeIfPresent(key, value);
    return value;
}

bool TSettingsDict::GetKeyAsStringIfPresent(const TString& key, TString& out) const {
    KFStringRef text = cf_cast<KFStringRef>(GetValue(key));
    if (!text) return false;
    out = TString(text);
    return true;
}

bool TSettingsDict::GetKeyAsRGBColorIfPresent(const TString& key, RGBColor& out) const {
    KFDictionaryRef value = cf_cast<KFDictionaryRef>(GetValue(key));
    if (!value) return false;
    TSettingsDict colour(value);
    int32_t red = 0, green = 0, blue = 0;
    // Components are read into locals so that out changes only when all three succeed, never in
    // part.
    if (!colour.GetNumber("red", 16, red) || !colour.GetNumber("green", 16, green) ||
        !colour.GetNumber("blue", 16, blue))
        return false;
    // Each component is the signed form of 16 unsigned bits: a stored -1 becomes 65535.
    out = {static_cast<uint16_t>(static_cast<int16_t>(red)),
           static_cast<uint16_t>(static_cast<int16_t>(green)),
           static_cast<uint16_t>(static_cast<int16_t>(blue))};
    return true;
}

// The incoming colour serves as the default: it is both left in place and returned when the read
// fails.
RGBColor TSettingsDict::GetKeyAsRGBColor(const TString& key, RGBColor& inout) const {
    GetKeyAsRGBColorIfPresent(key, inout);
    return inout;
}

bool TSettingsDict::GetKeyAsDictIfPresent(const TString& key, TSettingsDict& out) const {
    KFDictionaryRef value = cf_cast<KFDictionaryRef>(GetValue(key));
    if (!value) return false;
    // Setting a key in out leaves the stored record alone, but containers nested inside it are
    // still shared, since this copy is shallow.
    out = TSettingsDict(value);
    return true;
}

bool TSettingsDict::GetKeyAsArrayIfPresent(const TString& key, std::vector<TSettingsDict>& out) const {
    KFArrayRef value = cf_cast<KFArrayRef>(GetValue(key));
    // A missing key keeps what out held, whereas CopyInto with a null array empties it.
    if (!value) return false;
    CopyInto(value, out);
    return true;
}

void TSettingsDict::CopyInto(KFArrayRef array, std::vector<TSettingsDict>& out) {
    out.clear();
    if (!array) return;
    out.reserve(array->count());
    for (QOObject* element : *array) {
        // An element that is not a dictionary has no settings to give: it is left out rather
        // than read as one.
        if (KFDictionaryRef dict = cf_cast<KFDictionaryRef>(element)) out.emplace_back(dict);
    }
}

KFTypeRef TSettingsDict::CopyKeyAsCFObject(const TString& key) const {
    KFTypeRef value = GetValue(key);
    if (value) KFRetain(value);
    return value;
}

// A dictionary made here belongs to this object alone. Copies taken while it had none do not see
// later writes and stay nil.
KFMutableDictionaryRef TSettingsDict::EnsureDictionary() {
    if (!fDict) fDict = AdoptDictionary(QOMutableDictionary::newMutableDictionary());
    return fDict.get();
}

void TSettingsDict::SetKeyToCFObject(const TString& key, KFTypeRef object) {
    // The cast holds because AdoptDictionary accepts only mutable dictionaries.
    static_cast<QOMutableDictionary*>(EnsureDictionary())->setObject_forKey(object, key.StringRef());
}

void TSettingsDict::SetKeyToBool(const TString& key, bool value) {
    SetKeyToCFObject(key, QOBoolean::From(value));
}

void TSettingsDict::SetKeyToSInt16(const TString& key, int16_t value) {
    SetKeyToCFObject(key, QONumber::numberWithShort(value));
}

void TSettingsDict::SetKeyToUInt16(const TString& key, uint16_t value) {
    SetKeyToSInt16(key, static_cast<int16_t>(value));
}

void TSettingsDict::SetKeyToSInt32(const TString& key, int32_t value) {
    SetKeyToCFObject(key, QONumber::numberWithInt(value));
}

void TSettingsDict::SetKeyToOSType(const TString& key, OSType code) {
    SetKeyToString(key, TString(OSTypeAsString(code).c_str()));
}

void TSettingsDict::SetKeyToString(const TString& key, const TString& value) {
    SetKeyToCFObject(key, value.StringRef());
}

void TSettingsDict::SetKeyToDict(const TString& key, const TSettingsDict& value) {
    SetKeyToCFObject(key, value.fDict.get());
}

void TSettingsDict::SetKeyToArray(const TString& key, const std::vector<TSettingsDict>& values) {
    QOMutableArray* array = QOMutableArray::newMutableArray(values.size());
    // Values without a dictionary are skipped, so positions can shift: three values with the
    // middle one unset store two elements. An empty dictionary is still stored, as the test is on
    // fDict and not IsNil.
    for (const TSettingsDict& value : values)
        if (value.fDict) array->addObject(value.fDict.get());
    SetKeyToCFObject(key, array);
    array->release();
}

// Removing from an object without a dictionary does nothing and does not create one.
void TSettingsDict::RemoveKey(const TString& key) {
    if (fDict) static_cast<QOMutableDictionary*>(fDict.get())->removeObjectForKey(key.StringRef());
}
