/*
 * These functions give a flat, C-style surface to the object classes for strings, numbers, data,
 * dates, URLs and errors. A typical call tests for null, converts signed indexes, ranges and
 * option flags to the classes' own types, and forwards to one method, with a null object mostly
 * giving a neutral answer such as null, zero or false. Functions named Create or Copy give the
 * caller a reference to release, while the Get functions for strings and URLs return borrowed
 * ones. String edits first pass through AsMutable, so an edit on an immutable string has no
 * effect. No state is kept here between calls.
 */
#include "Platform/Object/KFTypes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Drops const so that a const reference can be passed where a class method takes a plain pointer;
// nothing is changed by the cast itself.
template <class T> T* Mut(const T* p) {
    return const_cast<T*>(p);
}

// Negative parts are raised to 0 before the cast, because a negative number cast to unsigned would
// become huge. The length is not shortened to match: {-3, 5} becomes {0, 5}. The upper end is not
// checked here, as the text length is not known.
inline QORange ToRange(KFRange r) {
    return {static_cast<QOUInteger>(std::max<KFIndex>(r.location, 0)),
            static_cast<QOUInteger>(std::max<KFIndex>(r.length, 0))};
}

// The two sides have their own not-found marks, so that case is mapped by hand and its length is
// set to 0. Callers need only test the location.
inline KFRange FromRange(QORange r) {
    if (r.location == static_cast<QOUInteger>(kQONotFound)) return {kKFNotFound, 0};
    return {static_cast<KFIndex>(r.location), static_cast<KFIndex>(r.length)};
}

// Only these three flags are carried over. Others, such as kKFCompareNumerically or
// kKFCompareWidthInsensitive, are dropped without an error and so have no effect on the plain
// compare and find functions; KFStringCompareWithOptionsAndLocale handles those two through the
// collators.
inline unsigned ToOptions(KFOptionFlags o) {
    unsigned out = 0;
    if (o & kKFCompareCaseInsensitive) out |= QOCaseInsensitiveSearch;
    if (o & kKFCompareBackwards) out |= QOBackwardsSearch;
    if (o & kKFCompareAnchored) out |= QOAnchoredSearch;
    return out;
}

// The mutable string behind a mutable reference, or null when the string is not mutable.
inline QOMutableString* AsMutable(KFMutableStringRef s) {
    // The static_cast does no check of its own, so isMutable must be asked first. Callers take
    // null to mean that there is nothing to edit.
    return s && s->isMutable() ? static_cast<QOMutableString*>(s) : nullptr;
}

// Decodes n bytes into a new string that the caller owns. A negative count, an encoding not listed
// or bytes rejected below give null, and no partial string is returned. The bytes pointer may be
// null only when n is 0.
QOString* FromBytes(const uint8_t* bytes, KFIndex n, KFStringEncoding encoding) {
    if (n < 0) return nullptr;
    auto count = static_cast<size_t>(n);
    switch (encoding) {
    case kKFStringEncodingUTF8:
        return QOString::newWithUTF8(reinterpret_cast<const char*>(bytes), count);
    case kKFStringEncodingUTF16: {
        // Each unit takes two bytes, so 6 bytes make 3 units and 7 are refused. The bytes are
        // taken in the machine's own order, and a byte order mark is not looked for here.
        if (count % 2) return nullptr;
        std::u16string u(count / 2, u'\0');
        // Copying with memcpy avoids reading 16-bit units through a pointer that may not be
        // aligned for them. The count test keeps a null pointer out of memcpy.
        if (count) std::memcpy(u.data(), bytes, count);
        return QOString::newWithU16String(std::move(u));
    }
    case kKFStringEncodingISOLatin1:
    case kKFStringEncodingASCII: {
        std::u16string u;
        u.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            // ASCII ends at 0x7F, so one higher byte fails the whole conversion. Latin-1 needs no
            // table, since its byte values equal the Unicode code points: 0xE9 becomes U+00E9.
            if (encoding == kKFStringEncodingASCII && bytes[i] >= 0x80) return nullptr;
            u.push_back(bytes[i]);
        }
        return QOString::newWithU16String(std::move(u));
    }
    default:
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Every object

KFTypeRef KFRetain(KFTypeRef object) {
    return object ? object->retain() : nullptr;
}
void KFRelease(KFTypeRef object) {
    if (object) object->release();
}
KFIndex KFGetRetainCount(KFTypeRef object) {
    return object ? object->retainCount() : 0;
}
KFTypeID KFGetTypeID(KFTypeRef object) {
    return object ? object->qoClass()->typeID() : 0;
}

// Identity is tested first, which also makes two nulls equal. After the second test both pointers
// are real, so isEqual is never reached with a null on either side.
bool KFEqual(KFTypeRef a, KFTypeRef b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(b);
}

// Null hashes to 0, which fits KFEqual treating two nulls as equal.
KFHashCode KFHash(KFTypeRef object) {
    return object ? object->hash() : 0;
}

// A null object gives null, but an object whose description is null gives the empty string, so
// callers can tell the two apart.
KFStringRef KFCopyDescription(KFTypeRef object) {
    if (!object) return nullptr;
    QOString* d = object->description();
    return d ? d->copyString() : QOString::emptyString();
}

// ---------------------------------------------------------------------------------------------
// Strings

KFStringRef KFStringCreateWithBytes(const uint8_t* bytes, KFIndex numBytes, KFStringEncoding encoding) {
    // A null pointer is accepted only with a count of 0, which then makes an empty string for the
    // supported encodings.
    if (!bytes && numBytes) return nullptr;
    return FromBytes(bytes, numBytes, encoding);
}

// The length runs up to the first zero byte, so the encoding must be one whose text holds no zero
// bytes before its end.
KFStringRef KFStringCreateWithCString(const char* cString, KFStringEncoding encoding) {
    if (!cString) return nullptr;
    return FromBytes(reinterpret_cast<const uint8_t*>(cString), static_cast<KFIndex>(std::strlen(cString)),
                     encoding);
}

KFStringRef KFStringCreateWithCharacters(const UniChar* units, KFIndex count) {
    // Missing units or a count of zero or less give an empty string, not null as
    // KFStringCreateWithBytes does for a missing buffer.
    if (count <= 0 || !units) return QOString::newWithCharacters(nullptr, 0);
    std::u16string u(static_cast<size_t>(count), u'\0');
    std::memcpy(u.data(), units, static_cast<size_t>(count) * sizeof(UniChar));
    return QOString::newWithU16String(std::move(u));
}

KFStringRef KFStringCreateCopy(KFStringRef s) {
    return s ? s->copyString() : nullptr;
}

// The range is clamped to the string, the location first, so that the subtraction for the length
// cannot wrap below zero. With 5 units, {3, 10} yields the last 2 and {9, 2} yields an empty
// string.
KFStringRef KFStringCreateWithSubstring(KFStringRef s, KFRange range) {
    if (!s) return nullptr;
    QORange r = ToRange(range);
    size_t loc = std::min<size_t>(r.location, s->length());
    size_t len = std::min<size_t>(r.length, s->length() - loc);
    // A range covering the whole string goes to copyString, leaving it to the object how a copy is
    // made.
    if (loc == 0 && len == s->length()) return s->copyString();
    return QOString::newWithCharacters(s->characters() + loc, len);
}

KFMutableStringRef KFStringCreateMutable(KFIndex capacityHint) {
    return QOMutableString::newMutableString(static_cast<size_t>(std::max<KFIndex>(capacityHint, 0)));
}

// The larger of the hint and the source length is requested, so a low hint never cuts the text: a
// hint of 4 with 10 units asks for 10.
KFMutableStringRef KFStringCreateMutableCopy(KFIndex capacityHint, KFStringRef s) {
    QOMutableString* m = QOMutableString::newMutableString(
        std::max<size_t>(static_cast<size_t>(std::max<KFIndex>(capacityHint, 0)), s ? s->length() : 0));
    m->appendString(s);
    return m;
}

KFIndex KFStringGetLength(KFStringRef s) {
    return s ? static_cast<KFIndex>(s->length()) : 0;
}

// An answer of 0 can also be a real U+0000 in the text, so use KFStringGetLength to find the end,
// not this value.
UniChar KFStringGetCharacterAtIndex(KFStringRef s, KFIndex index) {
    if (!s || index < 0) return 0;
    return s->characterAtIndex(static_cast<size_t>(index));
}

// The units remain the string's own and must not be freed by the caller; their count comes from
// KFStringGetLength.
const UniChar* KFStringGetCharactersPtr(KFStringRef s) {
    return s ? reinterpret_cast<const UniChar*>(s->characters()) : nullptr;
}

// Writes no terminator and does not report how many units were copied. The buffer must hold the
// range after clamping: for 5 units, {3, 10} writes 2.
void KFStringGetCharacters(KFStringRef s, KFRange range, UniChar* buffer) {
    if (!s || !buffer) return;
    QORange r = ToRange(range);
    // Besides skipping an empty copy, this keeps the subtraction below from wrapping when the
    // location lies past the end.
    if (r.location >= s->length()) return;
    size_t n = std::min<size_t>(r.length, s->length() - r.location);
    std::memcpy(buffer, s->characters() + r.location, n * sizeof(UniChar));
}

bool KFStringGetCString(KFStringRef s, char* buffer, KFIndex bufferSize, KFStringEncoding encoding) {
    if (!buffer || bufferSize <= 0) return false;
    // Written before anything can fail, so each later failure leaves an empty C string in the
    // buffer.
    buffer[0] = '\0';
    if (!s) return false;
    std::string out;
    std::u16string_view v = s->view();
    switch (encoding) {
    case kKFStringEncodingUTF8:
        out = s->utf8();
        break;
    case kKFStringEncodingISOLatin1:
    case kKFStringEncodingASCII:
        out.reserve(v.size());
        for (char16_t c : v) {
            // One character outside the encoding fails the whole call; nothing is replaced or
            // skipped.
            if (c >= (encoding == kKFStringEncodingASCII ? 0x80 : 0x100)) return false;
            out.push_back(static_cast<char>(c));
        }
        break;
    default:
        return false;
    }
    // The comparison is >= because the terminator needs a byte too: 5 bytes of text need a buffer
    // of at least 6. Text that does not fit is refused, not cut short.
    if (static_cast<KFIndex>(out.size()) >= bufferSize) return false;
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return true;
}

KFComparisonResult KFStringCompare(KFStringRef a, KFStringRef b, KFOptionFlags options) {
    // A null first string is compared as an empty one, so there is an object to call the method
    // on.
    if (!a) a = QOString::emptyString();
    return static_cast<KFComparisonResult>(a->compare_options(b, ToOptions(options)));
}

// The range narrows only the first string; the second is passed whole.
KFComparisonResult KFStringCompareWithOptions(KFStringRef a, KFStringRef b, KFRange rangeOfA,
                                              KFOptionFlags options) {
    if (!a) a = QOString::emptyString();
    return static_cast<KFComparisonResult>(
        a->compare_options_range(b, ToOptions(options), ToRange(rangeOfA)));
}

bool KFStringHasPrefix(KFStringRef s, KFStringRef prefix) {
    return s && s->hasPrefix(prefix);
}
bool KFStringHasSuffix(KFStringRef s, KFStringRef suffix) {
    return s && s->hasSuffix(suffix);
}

KFRange KFStringFind(KFStringRef s, KFStringRef find, KFOptionFlags options) {
    if (!s) return {kKFNotFound, 0};
    return FromRange(s->rangeOfString_options(find, ToOptions(options)));
}

// The result is written on failure too, as kKFNotFound with length 0, so a caller never reads an
// old value from it.
bool KFStringFindWithOptions(KFStringRef s, KFStringRef find, KFRange searchRange, KFOptionFlags options,
                             KFRange* result) {
    KFRange r{kKFNotFound, 0};
    if (s) r = FromRange(s->rangeOfString_options_range(find, ToOptions(options), ToRange(searchRange)));
    if (result) *result = r;
    return r.location != kKFNotFound;
}

KFRange KFStringGetRangeOfComposedCharactersAtIndex(KFStringRef s, KFIndex index) {
    if (!s || index < 0) return {kKFNotFound, 0};
    return FromRange(s->rangeOfComposedCharacterSequenceAtIndex(static_cast<size_t>(index)));
}

void KFStringAppend(KFMutableStringRef s, KFStringRef appended) {
    if (QOMutableString* m = AsMutable(s)) m->appendString(appended);
}

// The units are copied to a separate buffer before the append, so they may even point into the
// string being extended.
void KFStringAppendCharacters(KFMutableStringRef s, const UniChar* units, KFIndex count) {
    QOMutableString* m = AsMutable(s);
    if (!m || !units || count <= 0) return;
    std::u16string u(static_cast<size_t>(count), u'\0');
    std::memcpy(u.data(), units, static_cast<size_t>(count) * sizeof(UniChar));
    m->appendCharacters(u.data(), u.size());
}

// UTF-8 is appended directly. Other encodings go through a temporary string that is released here;
// if the bytes cannot be decoded, nothing is appended.
void KFStringAppendCString(KFMutableStringRef s, const char* cString, KFStringEncoding encoding) {
    QOMutableString* m = AsMutable(s);
    if (!m || !cString) return;
    if (encoding == kKFStringEncodingUTF8) {
        m->appendUTF8(cString, std::strlen(cString));
        return;
    }
    if (KFStringRef t = KFStringCreateWithCString(cString, encoding)) {
        m->appendString(t);
        t->release();
    }
}

void KFStringReplace(KFMutableStringRef s, KFRange range, KFStringRef replacement) {
    if (QOMutableString* m = AsMutable(s))
        m->replaceCharactersInRange_withString(ToRange(range), replacement);
}

void KFStringDelete(KFMutableStringRef s, KFRange range) {
    if (QOMutableString* m = AsMutable(s)) m->deleteCharactersInRange(ToRange(range));
}

// Replaces matches from front to back inside the range and returns how many there were. The search
// resumes after each inserted text, so a replacement that contains the searched text is not
// matched again.
KFIndex KFStringFindAndReplace(KFMutableStringRef s, KFStringRef find, KFStringRef replacement, KFRange range,
                               KFOptionFlags options) {
    QOMutableString* m = AsMutable(s);
    // An empty search text is turned away because a match of no length would give the loop nothing
    // to consume.
    if (!m || !find || !find->length()) return 0;
    // The loop moves forward from loc. A backwards search would find the last match first and skip
    // the earlier ones, and an anchored one would stop at the first place without a match, so both
    // flags are cleared.
    const unsigned opts = ToOptions(options) & ~(QOBackwardsSearch | QOAnchoredSearch);
    QORange r = ToRange(range);
    size_t loc = std::min<size_t>(r.location, m->length());
    size_t end = loc + std::min<size_t>(r.length, m->length() - loc);
    // One unit for another, literally: in place.
    if (!opts && find->length() == 1 && replacement && replacement->length() == 1 && loc == 0 &&
        end == m->length())
        return static_cast<KFIndex>(m->replaceOccurrencesOfCharacter_withCharacter(
            find->characterAtIndex(0), replacement->characterAtIndex(0)));
    KFIndex count = 0;
    const size_t replLen = replacement ? replacement->length() : 0;
    while (loc < end) {
        QORange hit = m->rangeOfString_options_range(find, opts, QORange{loc, end - loc});
        if (hit.location == static_cast<QOUInteger>(kQONotFound)) break;
        m->replaceCharactersInRange_withString(hit, replacement);
        ++count;
        // The string has changed length, so the end moves with it. Replacing "X" by "YY" in "aXbX"
        // starts with loc 0 and end 4; the hit at 1 makes end 5 and loc 3, the hit at 4 makes both
        // 6, and the loop stops with a count of 2. The length of the hit is used, not that of the
        // searched text.
        end = end - hit.length + replLen;
        loc = hit.location + replLen;
    }
    return count;
}

void KFStringNormalize(KFMutableStringRef s, KFStringNormalizationForm form) {
    QOMutableString* m = AsMutable(s);
    if (m && form == kKFStringNormalizationFormD) m->decomposeCanonically();
}

// ---------------------------------------------------------------------------------------------
// Numbers

namespace {
// Returns false, with out untouched, for a value that is not one of the listed types. The switch
// has no default, so compilers can warn when a new enumerator is not handled.
bool ToNumberType(KFNumberType t, QONumber::Type& out) {
    switch (t) {
    case kKFNumberSInt8Type:
        out = QONumber::Type::kSInt8;
        return true;
    case kKFNumberSInt16Type:
        out = QONumber::Type::kSInt16;
        return true;
    case kKFNumberSInt32Type:
        out = QONumber::Type::kSInt32;
        return true;
    case kKFNumberSInt64Type:
        out = QONumber::Type::kSInt64;
        return true;
    case kKFNumberUInt64Type:
        out = QONumber::Type::kUInt64;
        return true;
    case kKFNumberFloat32Type:
        out = QONumber::Type::kFloat32;
        return true;
    case kKFNumberFloat64Type:
        out = QONumber::Type::kFloat64;
        return true;
    }
    return false;
}
} // namespace

// The type decides how many bytes are read from valuePtr, so it must match what the caller stored
// there. The memcpy calls allow an unaligned pointer. What the init method returns is handed out,
// not the freshly allocated pointer.
KFNumberRef KFNumberCreate(KFNumberType type, const void* valuePtr) {
    if (!valuePtr) return nullptr;
    auto* n = new QONumber;
    switch (type) {
    case kKFNumberSInt8Type: {
        int8_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        return n->initWithChar(v);
    }
    case kKFNumberSInt16Type: {
        int16_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        return n->initWithShort(v);
    }
    case kKFNumberSInt32Type: {
        int32_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        return n->initWithInt(v);
    }
    case kKFNumberSInt64Type: {
        int64_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        return n->initWithLongLong(v);
    }
    case kKFNumberUInt64Type: {
        uint64_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        return n->initWithUnsignedLongLong(v);
    }
    case kKFNumberFloat32Type: {
        float v;
        std::memcpy(&v, valuePtr, sizeof v);
        return n->initWithFloat(v);
    }
    case kKFNumberFloat64Type: {
        double v;
        std::memcpy(&v, valuePtr, sizeof v);
        return n->initWithDouble(v);
    }
    }
    // Reached only when the type matches no case; the number allocated above must be dropped or it
    // would leak.
    n->release();
    return nullptr;
}

KFNumberType KFNumberGetType(KFNumberRef n) {
    if (!n) return kKFNumberSInt32Type;
    switch (n->numberType()) {
    case QONumber::Type::kSInt8:
    // Booleans are reported as 8-bit integers, so this answer alone does not tell the two apart.
    case QONumber::Type::kBoolean:
        return kKFNumberSInt8Type;
    case QONumber::Type::kSInt16:
        return kKFNumberSInt16Type;
    case QONumber::Type::kSInt32:
        return kKFNumberSInt32Type;
    case QONumber::Type::kSInt64:
        return kKFNumberSInt64Type;
    case QONumber::Type::kUInt64:
        return kKFNumberUInt64Type;
    case QONumber::Type::kFloat32:
        return kKFNumberFloat32Type;
    case QONumber::Type::kFloat64:
        return kKFNumberFloat64Type;
    }
    return kKFNumberSInt32Type;
}

bool KFNumberIsFloatType(KFNumberRef n) {
    return n && n->isFloatType();
}

bool KFNumberGetValue(KFNumberRef n, KFNumberType type, void* valuePtr) {
    QONumber::Type t;
    // The variable t has a value only once ToNumberType has returned true, so the call below must
    // stay behind this test.
    if (!n || !ToNumberType(type, t)) return false;
    return n->getValue_exact(t, valuePtr);
}

// Null sorts before a number, and two nulls are equal.
KFComparisonResult KFNumberCompare(KFNumberRef a, KFNumberRef b) {
    if (!a) return b ? kKFCompareLessThan : kKFCompareEqualTo;
    return static_cast<KFComparisonResult>(a->compare(b));
}

// ---------------------------------------------------------------------------------------------
// Data

KFDataRef KFDataCreate(const uint8_t* bytes, KFIndex length) {
    // A negative length counts as 0; cast directly to size_t it would become an enormous size.
    return QOData::newWithBytes(bytes, length > 0 ? static_cast<size_t>(length) : 0);
}

KFMutableDataRef KFDataCreateMutable(KFIndex capacityHint) {
    return QOMutableData::newMutableData(capacityHint > 0 ? static_cast<size_t>(capacityHint) : 0);
}

KFIndex KFDataGetLength(KFDataRef d) {
    return d ? static_cast<KFIndex>(d->length()) : 0;
}
const uint8_t* KFDataGetBytePtr(KFDataRef d) {
    return d ? d->bytes() : nullptr;
}

void KFDataAppendBytes(KFMutableDataRef d, const uint8_t* bytes, KFIndex length) {
    // The mutability test must come before the cast, as in AsMutable. Read-only data and lengths
    // of zero or less are left without effect.
    if (d && d->isMutable() && length > 0)
        static_cast<QOMutableData*>(d)->appendBytes(bytes, static_cast<size_t>(length));
}

// ---------------------------------------------------------------------------------------------
// Dates

KFAbsoluteTime KFAbsoluteTimeGetCurrent() {
    return QODate::timeIntervalSinceReferenceDateNow();
}
KFDateRef KFDateCreate(KFAbsoluteTime at) {
    return (new QODate)->initWithTimeIntervalSinceReferenceDate(at);
}
// The 0 given for null is also the valid time of the reference date itself, so a caller that must
// tell them apart has to test the pointer.
KFAbsoluteTime KFDateGetAbsoluteTime(KFDateRef d) {
    return d ? d->timeIntervalSinceReferenceDate() : 0;
}

// ---------------------------------------------------------------------------------------------
// URLs

KFURLRef KFURLCreateWithFileSystemPath(KFStringRef path, KFURLPathStyle style, bool isDirectory) {
    // Only POSIX paths are supported; another style gives null before a URL is allocated.
    if (style != kKFURLPOSIXPathStyle) return nullptr;
    return (new QOURL)->initFileURLWithPath_isDirectory(path, isDirectory);
}

KFURLRef KFURLCreateWithString(KFStringRef s, KFURLRef base) {
    return (new QOURL)->initWithString_relativeToURL(s, base);
}

KFStringRef KFURLGetString(KFURLRef url) {
    return url ? url->relativeString() : nullptr;
}
KFURLRef KFURLGetBaseURL(KFURLRef url) {
    return url ? url->baseURL() : nullptr;
}

KFURLRef KFURLCopyAbsoluteURL(KFURLRef url) {
    // The absolute URL comes back borrowed, so it is retained to give the caller a reference of
    // its own.
    return url ? static_cast<QOURL*>(url->absoluteURL()->retain()) : nullptr;
}

namespace {
// Turns a borrowed string into one the caller owns and lets null through, which is what the URL
// and error Copy functions below rely on.
KFStringRef Retained(QOString* s) {
    return s ? static_cast<QOString*>(s->retain()) : nullptr;
}
} // namespace

KFStringRef KFURLCopyFileSystemPath(KFURLRef url, KFURLPathStyle style) {
    return url && style == kKFURLPOSIXPathStyle ? Retained(url->path()) : nullptr;
}
KFStringRef KFURLCopyLastPathComponent(KFURLRef url) {
    return url ? Retained(url->lastPathComponent()) : nullptr;
}
KFStringRef KFURLCopyPathExtension(KFURLRef url) {
    return url ? Retained(url->pathExtension()) : nullptr;
}
KFStringRef KFURLCopyScheme(KFURLRef url) {
    return url ? Retained(url->scheme()) : nullptr;
}
bool KFURLHasDirectoryPath(KFURLRef url) {
    return url && url->hasDirectoryPath();
}

KFURLRef KFURLCreateCopyAppendingPathComponent(KFURLRef url, KFStringRef component, bool isDirectory) {
    if (!url) return nullptr;
    QOURL* u = url->URLByAppendingPathComponent_isDirectory(component, isDirectory);
    return u ? static_cast<QOURL*>(u->retain()) : nullptr;
}

// Writes the path as UTF-8 with its terminator. On failure the buffer is left untouched, unlike in
// KFStringGetCString, so the result must be checked before reading it.
bool KFURLGetFileSystemRepresentation(KFURLRef url, bool resolveAgainstBase, uint8_t* buffer,
                                      KFIndex maxBufLen) {
    if (!url || !buffer || maxBufLen <= 0) return false;
    // This pointer is borrowed in both cases, so it is not released here.
    const QOURL* u = resolveAgainstBase ? url->absoluteURL() : url;
    QOString* p = u->path();
    if (!p) return false;
    std::string text = p->utf8();
    // Room for the terminator is required: a path of 10 bytes needs a buffer of 11.
    if (static_cast<KFIndex>(text.size()) >= maxBufLen) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool KFURLResourceIsReachable(KFURLRef url, KFErrorRef* error) {
    // Cleared first, so the caller never sees an old error. A null URL returns false with the
    // error still null, so false does not promise an error object.
    if (error) *error = nullptr;
    if (!url) return false;
    QOError* e = nullptr;
    bool ok = url->checkResourceIsReachableAndReturnError(error ? &e : nullptr);
    // The method's error is borrowed; the retain makes it the caller's to release.
    if (!ok && error && e) *error = static_cast<QOError*>(e->retain());
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Errors

KFErrorRef KFErrorCreate(KFStringRef domain, KFIndex code, KFDictionaryRef userInfo) {
    return (new QOError)->initWithDomain_code_userInfo(domain, code, Mut(userInfo));
}

KFStringRef KFErrorGetDomain(KFErrorRef e) {
    return e ? e->domain() : nullptr;
}
KFIndex KFErrorGetCode(KFErrorRef e) {
    return e ? e->code() : 0;
}

KFDictionaryRef KFErrorCopyUserInfo(KFErrorRef e) {
    // An error without user info answers null, not an empty dictionary.
    if (!e || !e->userInfoObject()) return nullptr;
    e->userInfoObject()->retain();
    return e->userInfo();
}

KFStringRef KFErrorCopyDescription(KFErrorRef e) {
    return e ? Retained(e->localizedDescription()) : nullptr;
}
KFStringRef KFErrorCopyFailureReason(KFErrorRef e) {
    return e ? Retained(e->localizedFailureReason()) : nullptr;
}
