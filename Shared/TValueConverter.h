// Turning loosely typed stored objects (preferences, stored view settings) into values of a fixed
// type, in three layers:
//
//   RV_TValueConverter   lenient conversions: each accepts several kinds of object (several text
//                        forms among them), writes its preset first, and answers whether it
//                        converted. The typed preference store reads every preference this way.
//   TryConvertingTo      the converted value directly, or the preset (or a caller's fallback)
//                        when the conversion fails.
//   Box / Unbox          strict conversions between a value and its stored object form.
//
// Stored objects are outside input: every conversion tests the object's kind before it reads it,
// and an object of another kind converts as described or fails; nothing is cast unchecked. Null
// and the null placeholder fail every conversion. Nothing here throws, logs or keeps state; any
// thread may call it.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOGeometry.h"
#include "Shared/TString.h"

#include <cstdint>

class QOBoolean;
class QOImage;
class QOString;

class RV_TValueConverter {
public:
    RV_TValueConverter() = delete;

    // Preset false. A non-empty string converts: true for "true", "yes", "si", "ja", "da",
    // "oui", "enabled", "on" and "enable" in any case, and for exactly "1"; false for every other
    // text (so a stored "NO" reads false). A boolean is its value; another number is true unless
    // it is zero.
    static bool object_boolValue(KFTypeRef object, bool* result);
    // Preset 0. A string that is wholly one unlocalized number (no blank before it, nothing after
    // it), or a number (booleans read 0 or 1).
    static bool object_doubleValue(KFTypeRef object, double* result);
    static bool object_floatValue(KFTypeRef object, float* result);
    static bool object_gxFloatValue(KFTypeRef object, QOFloat* result);
    // As object_doubleValue, read as a signed 64-bit integer (a floating value truncates).
    static bool object_sint64Value(KFTypeRef object, int64_t* result);
    static bool object_integerValue(KFTypeRef object, int64_t* result);
    // The low 32 bits of object_sint64Value.
    static bool object_sint32Value(KFTypeRef object, int32_t* result);
    // Preset 0. A string: exactly four characters of four-character-code text (with its %
    // escapes), or wholly one unlocalized integer not above 4294967295 (its low 32 bits; negative
    // ones too); the empty string gives 0. A number within the signed 32-bit range.
    static bool object_fourCharCodeValue(KFTypeRef object, uint32_t* result);
    // Preset zero. A non-empty string (its geometry text reading), or a boxed value.
    static bool object_sizeValue(KFTypeRef object, QOSize* result);
    // Preset zero. A string in geometry text ({x, y}) or as "x, y" (two integers, a comma and one
    // blank); a boxed value; a dictionary of older settings with "v" and "h" (x is "v", y the
    // primary screen's height minus "h").
    static bool object_pointValue(KFTypeRef object, QOPoint* result);
    // Preset zero. A string in geometry text ({{x, y}, {w, h}}) or as "left, top, right, bottom";
    // a boxed value; a dictionary of older settings with "top", "left", "bottom" and "right" (a
    // top-left screen rectangle, flipped against the primary screen).
    static bool object_rectValue(KFTypeRef object, QORect* result);
    // A string itself; a boolean as its localized word; a floating number as unlocalized text
    // with at most three fraction digits; another number as an unlocalized integer; an array as
    // its elements' texts joined with the localized list separator. Anything else fails and
    // leaves the empty string; until then the result is left as the caller set it.
    static bool object_stringValue(KFTypeRef object, TString* result);
};

// The converted value, or on failure the preset (the forms with one argument) or the fallback.
// Instances: bool, int64_t and double (with or without a fallback); uint64_t (the bits of the
// signed reading); uint16_t (the low 16 bits of object_sint32Value); QOPoint; QORect; QOString*
// (autoreleased; the empty string on failure); TString.
template <class T> T TryConvertingTo(KFTypeRef object) = delete;
template <class T> T TryConvertingTo(KFTypeRef object, T fallback) = delete;

template <> bool TryConvertingTo<bool>(KFTypeRef object);
template <> bool TryConvertingTo<bool>(KFTypeRef object, bool fallback);
template <> int64_t TryConvertingTo<int64_t>(KFTypeRef object);
template <> int64_t TryConvertingTo<int64_t>(KFTypeRef object, int64_t fallback);
template <> uint64_t TryConvertingTo<uint64_t>(KFTypeRef object);
template <> uint16_t TryConvertingTo<uint16_t>(KFTypeRef object);
template <> double TryConvertingTo<double>(KFTypeRef object);
template <> double TryConvertingTo<double>(KFTypeRef object, double fallback);
template <> QOPoint TryConvertingTo<QOPoint>(KFTypeRef object);
template <> QORect TryConvertingTo<QORect>(KFTypeRef object);
template <> QOString* TryConvertingTo<QOString*>(KFTypeRef object);
template <> TString TryConvertingTo<TString>(KFTypeRef object);

// object_fourCharCodeValue, or 0.
uint32_t TryConvertingToFourCharCode(KFTypeRef object);

// The stored forms: a shared boolean; the geometry text of a point or rectangle (autoreleased);
// the four-character-code text of a code.
QOBoolean* Box(bool value);
QOString* Box(const QOPoint& value);
QOString* Box(const QORect& value);
TString BoxFourCharCode(uint32_t code);

// The strict readings of a stored form. An object of another kind (and null, and the null
// placeholder) reads as false, 0, the zero geometry, null or the empty string.
//   bool, long, unsigned long, double, float   the number's own reading of that type
//   long long                                  the number's unsigned 64-bit reading, same bits
//   QOPoint, QORect                            the geometry text reading of a string
//   QOString*, QOImage*                        the object itself
//   TString                                    the string's text
// With a fallback (bool, long, double, long long, TString): the fallback when the object is null
// (not when it is the placeholder), moved into the result; otherwise the reading above.
template <class T> T Unbox(KFTypeRef object) = delete;
template <class T> T Unbox(KFTypeRef object, T fallback) = delete;

template <> bool Unbox<bool>(KFTypeRef object);
template <> long Unbox<long>(KFTypeRef object);
template <> unsigned long Unbox<unsigned long>(KFTypeRef object);
template <> double Unbox<double>(KFTypeRef object);
template <> float Unbox<float>(KFTypeRef object);
template <> long long Unbox<long long>(KFTypeRef object);
template <> QOPoint Unbox<QOPoint>(KFTypeRef object);
template <> QORect Unbox<QORect>(KFTypeRef object);
template <> QOString* Unbox<QOString*>(KFTypeRef object);
template <> QOImage* Unbox<QOImage*>(KFTypeRef object);
template <> TString Unbox<TString>(KFTypeRef object);

template <> bool Unbox<bool>(KFTypeRef object, bool fallback);
template <> long Unbox<long>(KFTypeRef object, long fallback);
template <> double Unbox<double>(KFTypeRef object, double fallback);
template <> long long Unbox<long long>(KFTypeRef object, long long fallback);
template <> TString Unbox<TString>(KFTypeRef object, TString fallback);
