// The core-object layer: C-style references and functions over the same objects as the value
// classes. A `KFStringRef` is a `const QOString*`, a `KFMutableStringRef` the non-const pointer
// to the same class, and so on. A function whose name contains Copy or Create hands the caller a
// reference it must release (KFRelease); every other function returns a borrowed reference.
#pragma once

#include "Platform/Object/QOData.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"

#include <cstdint>

class QOArray;
class QODictionary;
class QOSet;
class QOLocale;

// ---------------------------------------------------------------------------------------------
// Basic types.

using KFTypeRef = const QOObject*;
using KFStringRef = const QOString*;
using KFMutableStringRef = QOString*;
using KFNumberRef = const QONumber*;
using KFBooleanRef = const QOBoolean*;
using KFDataRef = const QOData*;
using KFMutableDataRef = QOData*;
using KFDateRef = const QODate*;
using KFURLRef = const QOURL*;
using KFErrorRef = const QOError*;
using KFNullRef = const QONull*;
using KFArrayRef = const QOArray*;
using KFMutableArrayRef = QOArray*;
using KFDictionaryRef = const QODictionary*;
using KFMutableDictionaryRef = QODictionary*;
using KFSetRef = const QOSet*;
using KFLocaleRef = const QOLocale*;

using KFIndex = long;
using KFHashCode = unsigned long;
using KFOptionFlags = unsigned long;
using UniChar = uint16_t;

struct KFRange {
    KFIndex location = 0;
    KFIndex length = 0;
    friend bool operator==(const KFRange&, const KFRange&) = default;
};
inline constexpr KFRange KFRangeMake(KFIndex location, KFIndex length) {
    return {location, length};
}
inline constexpr KFIndex kKFNotFound = -1;

enum KFComparisonResult : KFIndex {
    kKFCompareLessThan = -1,
    kKFCompareEqualTo = 0,
    kKFCompareGreaterThan = 1
};

// ---------------------------------------------------------------------------------------------
// Every object.

// Retains and answers the object (null allowed); releases (null allowed).
KFTypeRef KFRetain(KFTypeRef object);
void KFRelease(KFTypeRef object);
KFIndex KFGetRetainCount(KFTypeRef object);
// The kind of the object (its class's type id); 0 for null.
KFTypeID KFGetTypeID(KFTypeRef object);
// Value equality and hashing as the objects define them; two nulls are equal, null and an
// object are not.
bool KFEqual(KFTypeRef a, KFTypeRef b);
KFHashCode KFHash(KFTypeRef object);
// The object's description (+1); null for null.
KFStringRef KFCopyDescription(KFTypeRef object);

inline KFTypeID KFStringGetTypeID() {
    return kKFTypeIDString;
}
inline KFTypeID KFNumberGetTypeID() {
    return kKFTypeIDNumber;
}
inline KFTypeID KFBooleanGetTypeID() {
    return kKFTypeIDBoolean;
}
inline KFTypeID KFDataGetTypeID() {
    return kKFTypeIDData;
}
inline KFTypeID KFDateGetTypeID() {
    return kKFTypeIDDate;
}
inline KFTypeID KFURLGetTypeID() {
    return kKFTypeIDURL;
}
inline KFTypeID KFErrorGetTypeID() {
    return kKFTypeIDError;
}
inline KFTypeID KFNullGetTypeID() {
    return kKFTypeIDNull;
}
inline KFTypeID KFArrayGetTypeID() {
    return kKFTypeIDArray;
}
inline KFTypeID KFDictionaryGetTypeID() {
    return kKFTypeIDDictionary;
}
inline KFTypeID KFSetGetTypeID() {
    return kKFTypeIDSet;
}
inline KFTypeID KFUUIDGetTypeID() {
    return kKFTypeIDUUID;
}
inline KFTypeID KFLocaleGetTypeID() {
    return kKFTypeIDLocale;
}
inline KFTypeID KFTimeZoneGetTypeID() {
    return kKFTypeIDTimeZone;
}

// The shared null placeholder and booleans.
inline const KFNullRef kKFNull = QONull::null();
inline const KFBooleanRef kKFBooleanTrue = QOBoolean::True();
inline const KFBooleanRef kKFBooleanFalse = QOBoolean::False();

// ---------------------------------------------------------------------------------------------
// Strings.

using KFStringEncoding = uint32_t;
enum : KFStringEncoding {
    kKFStringEncodingUTF8 = 1,
    kKFStringEncodingUTF16 = 2, // host byte order, no byte-order mark
    kKFStringEncodingISOLatin1 = 3,
    kKFStringEncodingASCII = 4,
};

enum : KFOptionFlags {
    kKFCompareCaseInsensitive = 1,
    kKFCompareBackwards = 4,
    kKFCompareAnchored = 8,
    // Locale comparison only (KFStringCompareWithOptionsAndLocale).
    kKFCompareNonliteral = 16,        // precomposed and decomposed forms are equal
    kKFCompareLocalized = 32,         // the locale's order (without it: the root order)
    kKFCompareNumerically = 64,       // a run of digits compares by its value ("file9" < "file10")
    kKFCompareWidthInsensitive = 256, // full-width and half-width forms are equal
    kKFCompareForcedOrdering = 512,   // different strings never compare equal
};

enum KFStringNormalizationForm { kKFStringNormalizationFormD = 0 };

// A constant string of a literal (immortal).
#define KFSTR(text) (static_cast<KFStringRef>(QOSTR(text)))

// The constant empty string.
inline KFStringRef KFStringGetEmpty() {
    return QOString::emptyString();
}

// Creation (+1). Bytes that are not valid in the encoding give null; NUL bytes are kept.
KFStringRef KFStringCreateWithBytes(const uint8_t* bytes, KFIndex numBytes, KFStringEncoding encoding);
KFStringRef KFStringCreateWithCString(const char* cString, KFStringEncoding encoding);
KFStringRef KFStringCreateWithCharacters(const UniChar* units, KFIndex count);
// An immutable copy: an immutable string answers itself, retained.
KFStringRef KFStringCreateCopy(KFStringRef s);
KFStringRef KFStringCreateWithSubstring(KFStringRef s, KFRange range);
KFMutableStringRef KFStringCreateMutable(KFIndex capacityHint);
KFMutableStringRef KFStringCreateMutableCopy(KFIndex capacityHint, KFStringRef s);

// The classes of the mutability test (the string must not be null), and the general class's
// own answer (false for null).
inline QOStringClassKind KFStringGetClassKind(KFStringRef s) {
    return s->stringClassKind();
}
inline bool KFStringIsMutable(KFStringRef s) {
    return s && s->isMutable();
}

// Reading. An index at or past the end reads as 0.
KFIndex KFStringGetLength(KFStringRef s);
UniChar KFStringGetCharacterAtIndex(KFStringRef s, KFIndex index);
// Direct access to the units, valid while the string lives unchanged; null when there is none
// (never for this layer's classes).
const UniChar* KFStringGetCharactersPtr(KFStringRef s);
// Copies the units of a range inside the string.
void KFStringGetCharacters(KFStringRef s, KFRange range, UniChar* buffer);
// Writes NUL-terminated text in the encoding into a buffer of `bufferSize` bytes; false when it
// does not fit or a character has no form in the encoding (the buffer then holds "").
bool KFStringGetCString(KFStringRef s, char* buffer, KFIndex bufferSize, KFStringEncoding encoding);
// UTF-8 text valid until the calling thread's current autorelease pool ends.
inline const char* KFStringGetUTF8CString(KFStringRef s) {
    return s ? s->UTF8String() : "";
}

// Comparison: -1, 0 or 1, literally (unit by unit), optionally ignoring case. The range form
// compares a range of the first string with the whole second one.
KFComparisonResult KFStringCompare(KFStringRef a, KFStringRef b, KFOptionFlags options);
KFComparisonResult KFStringCompareWithOptions(KFStringRef a, KFStringRef b, KFRange rangeOfA,
                                              KFOptionFlags options);
// Locale comparison of a range of the first string with the whole second one, with the flags
// above, under the locale's collation (null: the root order); -1, 0 or 1. Punctuation and blanks
// take part. With kKFCompareForcedOrdering, strings that compare equal but differ are ordered by
// a comparison that keeps case and width, then unit by unit, so only equal strings answer 0. A
// null string compares as empty. Made once per locale and flag set; no allocation per call.
KFComparisonResult KFStringCompareWithOptionsAndLocale(KFStringRef a, KFStringRef b, KFRange rangeOfA,
                                                       KFOptionFlags options, KFLocaleRef locale);
bool KFStringHasPrefix(KFStringRef s, KFStringRef prefix);
bool KFStringHasSuffix(KFStringRef s, KFStringRef suffix);
// The range of the first (or, with kKFCompareBackwards, the last) occurrence; {kKFNotFound, 0}
// when there is none.
KFRange KFStringFind(KFStringRef s, KFStringRef find, KFOptionFlags options);
bool KFStringFindWithOptions(KFStringRef s, KFStringRef find, KFRange searchRange, KFOptionFlags options,
                             KFRange* result);
// The range of the composed character sequence that contains the unit at an index.
KFRange KFStringGetRangeOfComposedCharactersAtIndex(KFStringRef s, KFIndex index);

// Editing a mutable string (a string that is not mutable is left unchanged).
void KFStringAppend(KFMutableStringRef s, KFStringRef appended);
void KFStringAppendCharacters(KFMutableStringRef s, const UniChar* units, KFIndex count);
// Appends NUL-terminated text; invalid text appends nothing.
void KFStringAppendCString(KFMutableStringRef s, const char* cString, KFStringEncoding encoding);
void KFStringReplace(KFMutableStringRef s, KFRange range, KFStringRef replacement);
void KFStringDelete(KFMutableStringRef s, KFRange range);
// Replaces every occurrence of `find` inside the range; answers how many were replaced.
KFIndex KFStringFindAndReplace(KFMutableStringRef s, KFStringRef find, KFStringRef replacement, KFRange range,
                               KFOptionFlags options);
void KFStringNormalize(KFMutableStringRef s, KFStringNormalizationForm form);

// ---------------------------------------------------------------------------------------------
// Numbers and booleans.

enum KFNumberType : KFIndex {
    kKFNumberSInt8Type = 1,
    kKFNumberSInt16Type = 2,
    kKFNumberSInt32Type = 3,
    kKFNumberSInt64Type = 4,
    kKFNumberFloat32Type = 5,
    kKFNumberFloat64Type = 6,
    kKFNumberUInt64Type = 7,
    kKFNumberCharType = kKFNumberSInt8Type,
    kKFNumberShortType = kKFNumberSInt16Type,
    kKFNumberIntType = kKFNumberSInt32Type,
    kKFNumberLongType = kKFNumberSInt64Type,
    kKFNumberLongLongType = kKFNumberSInt64Type,
    kKFNumberFloatType = kKFNumberFloat32Type,
    kKFNumberDoubleType = kKFNumberFloat64Type,
    kKFNumberKFIndexType = kKFNumberSInt64Type,
};

// A number of the type from the value at `valuePtr` (+1); null for an unknown type.
KFNumberRef KFNumberCreate(KFNumberType type, const void* valuePtr);
// The stored type (a boolean answers kKFNumberSInt8Type: it reads as 0 or 1).
KFNumberType KFNumberGetType(KFNumberRef n);
bool KFNumberIsFloatType(KFNumberRef n);
// Writes the value converted to the type; answers whether the conversion was exact.
bool KFNumberGetValue(KFNumberRef n, KFNumberType type, void* valuePtr);
KFComparisonResult KFNumberCompare(KFNumberRef a, KFNumberRef b);
inline bool KFBooleanGetValue(KFBooleanRef b) {
    return b && b->value();
}

// ---------------------------------------------------------------------------------------------
// Data.

KFDataRef KFDataCreate(const uint8_t* bytes, KFIndex length);
KFMutableDataRef KFDataCreateMutable(KFIndex capacityHint);
KFIndex KFDataGetLength(KFDataRef d);
const uint8_t* KFDataGetBytePtr(KFDataRef d);
void KFDataAppendBytes(KFMutableDataRef d, const uint8_t* bytes, KFIndex length);

// ---------------------------------------------------------------------------------------------
// Dates.

using KFAbsoluteTime = double; // seconds since 2001-01-01 00:00:00 UTC
using KFTimeInterval = double;
inline constexpr KFTimeInterval kKFAbsoluteTimeIntervalSince1970 = kQOTimeIntervalSince1970;

KFAbsoluteTime KFAbsoluteTimeGetCurrent();
KFDateRef KFDateCreate(KFAbsoluteTime at);
KFAbsoluteTime KFDateGetAbsoluteTime(KFDateRef d);

// ---------------------------------------------------------------------------------------------
// URLs.

// Path styles of file-system paths: slash-separated is the only one.
enum KFURLPathStyle : KFIndex { kKFURLPOSIXPathStyle = 0 };

// A file URL of a path (+1); a relative path is taken against the current directory.
KFURLRef KFURLCreateWithFileSystemPath(KFStringRef path, KFURLPathStyle style, bool isDirectory);
// A URL from its text, relative to a base (or null); null when the text is not a valid URL.
KFURLRef KFURLCreateWithString(KFStringRef s, KFURLRef base);
// The URL's own text, relative to its base when it has one (borrowed).
KFStringRef KFURLGetString(KFURLRef url);
KFURLRef KFURLGetBaseURL(KFURLRef url);
KFURLRef KFURLCopyAbsoluteURL(KFURLRef url);
// The decoded path without a trailing slash (+1); null when there is none.
KFStringRef KFURLCopyFileSystemPath(KFURLRef url, KFURLPathStyle style);
KFStringRef KFURLCopyLastPathComponent(KFURLRef url);
KFStringRef KFURLCopyPathExtension(KFURLRef url);
KFStringRef KFURLCopyScheme(KFURLRef url);
bool KFURLHasDirectoryPath(KFURLRef url);
KFURLRef KFURLCreateCopyAppendingPathComponent(KFURLRef url, KFStringRef component, bool isDirectory);
// The path as NUL-terminated UTF-8 into a buffer; false when there is no path or it does not fit.
bool KFURLGetFileSystemRepresentation(KFURLRef url, bool resolveAgainstBase, uint8_t* buffer,
                                      KFIndex maxBufLen);
// Whether the file of a file URL exists; on failure `*error` (when given) receives an owned
// error (+1) of the POSIX domain.
bool KFURLResourceIsReachable(KFURLRef url, KFErrorRef* error);

// ---------------------------------------------------------------------------------------------
// Errors.

inline const KFStringRef kKFErrorDomainOSStatus = QOOSStatusErrorDomain;
inline const KFStringRef kKFErrorDomainPOSIX = QOPOSIXErrorDomain;
inline const KFStringRef kKFErrorLocalizedDescriptionKey = QOLocalizedDescriptionKey;
inline const KFStringRef kKFErrorLocalizedFailureReasonKey = QOLocalizedFailureReasonErrorKey;

// An error (+1); the user info (a dictionary or null) is retained.
KFErrorRef KFErrorCreate(KFStringRef domain, KFIndex code, KFDictionaryRef userInfo);
KFStringRef KFErrorGetDomain(KFErrorRef e);
KFIndex KFErrorGetCode(KFErrorRef e);
// The user info (+1), or null.
KFDictionaryRef KFErrorCopyUserInfo(KFErrorRef e);
// The localized description (+1; never null for an error) and failure reason (+1, or null).
KFStringRef KFErrorCopyDescription(KFErrorRef e);
KFStringRef KFErrorCopyFailureReason(KFErrorRef e);
