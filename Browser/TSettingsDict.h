// TSettingsDict: the typed reader and writer over a stored settings dictionary (the legacy view
// options and the browser settings records). Every read takes the caller's default: a missing
// key, a value of another type or a number that does not convert exactly gives the default, and
// one kind of value is never read as another (a number is not a boolean, a boolean is not a
// number). Scalars are stored as numbers, four-character codes as their four-character text,
// colours as dictionaries of "red", "green" and "blue", lists of records as arrays of
// dictionaries.
//
// Copies share one dictionary: a write through either copy is seen by both. Only CopyInto and
// construction from a plain dictionary make a new one. A TSettingsDict without a dictionary, or
// with an empty one, is nil.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/FourCharCodeText.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TDrawingUtils.h"

#include <cstdint>
#include <vector>

class TSettingsDict {
public:
    TSettingsDict() = default;
    TSettingsDict(const TSettingsDict& other) = default;
    TSettingsDict& operator=(const TSettingsDict& other) = default;
    // A new mutable shallow copy of the dictionary; null gives nil.
    explicit TSettingsDict(KFDictionaryRef dictionary);

    // `out` holds a deep mutable copy of the dictionary (nested containers mutable too).
    static void CopyInto(KFDictionaryRef dictionary, TSettingsDict& out);
    // The same from this object's dictionary; into itself it makes a shared dictionary private.
    void CopyInto(TSettingsDict& out) const;
    // A new deep immutable copy, owned by the caller; null when there is no dictionary.
    KFDictionaryRef CopyAsDictionary() const;
    // The held dictionary (borrowed), or null.
    KFMutableDictionaryRef Dictionary() const { return fDict.get(); }

    bool IsNil() const;

    // -- Reading.
    KFTypeRef GetValue(const TString& key) const;
    bool IsKeyPresent(const TString& key) const { return GetValue(key) != nullptr; }
    static bool Contains(const TString& key, const std::vector<TSettingsDict>& dicts);

    bool GetKeyAsBoolIfPresent(const TString& key, bool& out) const;
    bool GetKeyAsBool(const TString& key, bool defaultValue) const;
    int16_t GetKeyAsSInt16(const TString& key, int16_t defaultValue) const;
    uint16_t GetKeyAsUInt16(const TString& key, uint16_t defaultValue) const;
    int32_t GetKeyAsSInt32(const TString& key, int32_t defaultValue) const;
    uint32_t GetKeyAsUInt32(const TString& key, uint32_t defaultValue) const;
    bool GetKeyAsOSTypeIfPresent(const TString& key, OSType& out) const;
    OSType GetKeyAsOSType(const TString& key, OSType defaultValue) const;
    bool GetKeyAsStringIfPresent(const TString& key, TString& out) const;
    // All three components must be present and convert exactly to 16 bits.
    bool GetKeyAsRGBColorIfPresent(const TString& key, RGBColor& out) const;
    RGBColor GetKeyAsRGBColor(const TString& key, RGBColor& inout) const;
    bool GetKeyAsDictIfPresent(const TString& key, TSettingsDict& out) const;
    void GetKeyAsDict(const TString& key, TSettingsDict& out) const { GetKeyAsDictIfPresent(key, out); }
    // One shallow mutable copy per dictionary element; an element of another kind is skipped.
    bool GetKeyAsArrayIfPresent(const TString& key, std::vector<TSettingsDict>& out) const;
    void GetKeyAsArray(const TString& key, std::vector<TSettingsDict>& out) const {
        GetKeyAsArrayIfPresent(key, out);
    }
    static void CopyInto(KFArrayRef array, std::vector<TSettingsDict>& out);
    // The stored object with one reference for the caller, or null.
    KFTypeRef CopyKeyAsCFObject(const TString& key) const;

    // -- Writing: a nil TSettingsDict first gets an empty dictionary.
    void SetKeyToCFObject(const TString& key, KFTypeRef object);
    void SetKeyToBool(const TString& key, bool value);
    void SetKeyToSInt16(const TString& key, int16_t value);
    void SetKeyToUInt16(const TString& key, uint16_t value); // stored as the same 16 bits, signed
    void SetKeyToSInt32(const TString& key, int32_t value);
    void SetKeyToOSType(const TString& key, OSType code);
    void SetKeyToString(const TString& key, const TString& value);
    void SetKeyToDict(const TString& key, const TSettingsDict& value); // the other's own dictionary
    void SetKeyToArray(const TString& key, const std::vector<TSettingsDict>& values);
    void RemoveKey(const TString& key);

private:
    KFMutableDictionaryRef EnsureDictionary();
    bool GetNumber(const TString& key, int bits, int32_t& out) const;

    TRef<KFMutableDictionaryRef> fDict;
};
