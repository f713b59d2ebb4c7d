// Strings: immutable sequences of UTF-16 code units (QOString), their mutable form
// (QOMutableString) and immortal literals (QOConstantString, made with QOSTR("...")).
//
// Every length, index and range counts UTF-16 units. Equality and hashing are by content, so a
// mutable and an immutable string with the same units are equal and hash alike.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QOArray;
class QOMutableString;

// Options of comparison and search (bit set).
enum QOStringCompareOptions : unsigned {
    QOCaseInsensitiveSearch = 1, // compare by Unicode simple case folding
    QOLiteralSearch = 2,         // unit by unit (the only mode; accepted for clarity)
    QOBackwardsSearch = 4,       // find: the last occurrence
    QOAnchoredSearch = 8,        // find: only at the start (or, backwards, at the end) of the range
};

enum QOComparisonResult : int { QOOrderedAscending = -1, QOOrderedSame = 0, QOOrderedDescending = 1 };

// The classes a string can belong to, as the string type's mutability test sees them. No inline
// (tagged) string class is built, so kInline is never answered.
enum class QOStringClassKind : uint8_t { kConstant, kInline, kGeneral, kOther };

class QOString : public QOObject {
    QO_CLASS(QOString, QOObject)
public:
    // -- Creation. `new…` hands the caller a reference (+1); `string…` answers an autoreleased one.
    // UTF-8 creation fails (null) when the bytes are not valid UTF-8; embedded NUL bytes are kept.
    static QOString* newWithUTF8(const char* bytes, size_t byteCount);
    static QOString* newWithUTF8String(const char* cString);
    static QOString* newWithCharacters(const char16_t* units, size_t count);
    static QOString* newWithU16String(std::u16string&& units);
    static QOString* stringWithUTF8String(const char* cString);
    static QOString* stringWithCharacters(const char16_t* units, size_t count);
    // The constant empty string (immortal).
    static QOString* emptyString();

    // Initialisers. A failing initialiser releases the receiver and answers null.
    QOString* init() { return this; }
    QOString* initWithUTF8(const char* bytes, size_t byteCount);
    QOString* initWithCharacters(const char16_t* units, size_t count);
    QOString* initWithString(const QOString* other);

    // -- Reading.
    size_t length() const { return fLength & kLengthMask; }
    // The unit at an index; 0 for an index at or past the end.
    char16_t characterAtIndex(size_t index) const { return index < length() ? fChars[index] : 0; }
    // Direct access to the units (never null; a 0 unit follows the last one, so an empty string
    // answers a pointer to a 0 unit).
    const char16_t* characters() const { return fChars; }
    std::u16string_view view() const { return {fChars, length()}; }
    // Copies the units of a range (which must lie inside the string) into a buffer.
    void getCharacters_range(char16_t* buffer, QORange range) const;
    // The text as NUL-terminated UTF-8, valid until the current autorelease pool of the calling
    // thread ends. An unpaired surrogate is written as U+FFFD.
    const char* UTF8String() const;
    // The text as UTF-8 in a new std::string (same rule for unpaired surrogates).
    std::string utf8() const;

    // -- Mutability.
    bool isMutable() const { return fLength & kMutableBit; }
    QOStringClassKind stringClassKind() const;

    // -- Comparison and search. Results are -1, 0 or 1. A null `other` compares as empty.
    QOComparisonResult compare(const QOString* other) const { return compare_options(other, 0); }
    QOComparisonResult compare_options(const QOString* other, unsigned options) const;
    // Compares the range of this string (which must lie inside it) with the whole of `other`.
    QOComparisonResult compare_options_range(const QOString* other, unsigned options, QORange range) const;
    // The order of names as people read them: the locale's collation without regard to case,
    // with runs of digits compared by their value ("File 2" before "file 10"). A null `other`
    // compares as empty. Defined with the sort descriptors (QOSortDescriptor.cpp).
    QOComparisonResult localizedStandardCompare(const QOString* other) const;
    bool isEqualToString(const QOString* other) const;
    bool hasPrefix(const QOString* prefix) const;
    bool hasSuffix(const QOString* suffix) const;
    // The first (or with QOBackwardsSearch the last) occurrence; {kQONotFound, 0} when there is
    // none or `other` is empty.
    QORange rangeOfString(const QOString* other) const { return rangeOfString_options(other, 0); }
    QORange rangeOfString_options(const QOString* other, unsigned options) const;
    QORange rangeOfString_options_range(const QOString* other, unsigned options, QORange range) const;

    // -- Derived strings (autoreleased).
    QOString* substringWithRange(QORange range) const;
    QOString* stringByAppendingString(const QOString* other) const;
    // Unicode canonical decomposition (normalization form D).
    QOString* decomposedStringWithCanonicalMapping() const;
    // The range of the composed character sequence (a grapheme cluster: a base with its
    // combining marks, a surrogate pair, ...) that contains the unit at an index.
    QORange rangeOfComposedCharacterSequenceAtIndex(size_t index) const;
    // The smallest range of whole composed character sequences that covers the range.
    QORange rangeOfComposedCharacterSequencesForRange(QORange range) const;

    // -- Paths (slash-separated).
    // The text after the last full stop of the last path component, without the full stop; the
    // empty string when there is none, when the stop is the component's first unit (".profile")
    // or its last one.
    QOString* pathExtension() const;
    // The last path component: trailing slashes are ignored; "/" for the root, "" for "".
    QOString* lastPathComponent() const;
    // The path with a component appended, one slash between them; trailing slashes of the result
    // are dropped (except for the root) and runs of slashes are collapsed.
    QOString* stringByAppendingPathComponent(const QOString* component) const;
    // The components joined with slashes, as appending them one by one does.
    static QOString* pathWithComponents(const std::vector<const QOString*>& components);
    // The components of the path (an autoreleased array of strings): a leading "/" is a component
    // of its own, a trailing "/" after any other component gives a last component "/", and the
    // empty components between slashes are dropped ("/a//b/" gives "/", "a", "b", "/"; "//" gives
    // "/"; "" gives none). Joined again by PathWithComponents (Shared/FileNames.h) they give the
    // path back, with runs of slashes collapsed.
    QOArray* pathComponents() const;
    // The path without its last component, trailing slashes ignored; the result ends in "/" only
    // when it is the root ("/a/b/" gives "/a", "/a" gives "/", "a" gives ""; "/" stays "/").
    QOString* stringByDeletingLastPathComponent() const;

    // -- QOObject.
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;
    // An immutable string answers itself retained; a mutable one an immutable copy.
    QOObject* copy() const override;
    QOObject* mutableCopy() const override;
    // Typed forms of the copies (owned).
    QOString* copyString() const { return static_cast<QOString*>(copy()); }
    QOMutableString* mutableCopyString() const;

    // Strings made by the factories keep their units in the same allocation, after the object
    // (one allocation per string), so the deallocation never passes a size.
    static void operator delete(void* p) { ::operator delete(p); }

    // The longest string: 2^30 - 1 units (the top bits of the length word say how the units are
    // kept).
    static constexpr size_t kMaxLength = (size_t(1) << 30) - 1;

protected:
    ~QOString() override;
    // A string of class S (QOString or QOConstantString) with room for `length` units after the
    // object, already counted in its length and followed by a 0 unit; `*units` is where to write
    // them.
    template <class S> static S* NewInline(size_t length, char16_t** units);
    // Where the units of a mutable string now are (after every edit of its buffer).
    void setMutableUnits(const char16_t* chars, size_t length) {
        fChars = chars;
        fLength = static_cast<uint32_t>(CheckedLength(length)) | kMutableBit;
    }
    static size_t CheckedLength(size_t length);

private:
    static constexpr uint32_t kLengthMask = (uint32_t(1) << 30) - 1;
    static constexpr uint32_t kMutableBit = uint32_t(1) << 31;   // a QOMutableString
    static constexpr uint32_t kOwnsUnitsBit = uint32_t(1) << 30; // fChars is a buffer of its own

    // Units that were given to an initialiser of a string made with `new` (no room after it).
    void adoptUnits(std::u16string_view units);

    static constexpr char16_t kNoUnits[1] = {0};
    const char16_t* fChars = kNoUnits;         // the units, never null
    uint32_t fLength = 0;                      // the unit count and the two bits above
    mutable std::atomic<uint32_t> fHash{0};    // 0: not computed yet (immutable strings only)
    mutable std::atomic<char*> fUTF8{nullptr}; // cached UTF-8 text (immutable strings only)
};

class QOMutableString : public QOString {
    QO_CLASS(QOMutableString, QOString)
public:
    QOMutableString() { didMutate(); }
    // An empty mutable string, owned (+1) or autoreleased.
    static QOMutableString* newMutableString(size_t capacity = 0);
    static QOMutableString* mutableString();
    static QOMutableString* newWithString(const QOString* other);

    QOMutableString* init() { return this; }
    QOMutableString* initWithString(const QOString* other);

    void setString(const QOString* other);
    void appendString(const QOString* other);
    void appendCharacters(const char16_t* units, size_t count);
    void appendCharacter(char16_t unit);
    // Appends UTF-8 text; answers false (and appends nothing) when it is not valid UTF-8.
    bool appendUTF8(const char* bytes, size_t byteCount);
    // Replaces the unit at an index inside the string.
    void setCharacterAtIndex(size_t index, char16_t unit);
    // The range is clamped to the string.
    void replaceCharactersInRange_withString(QORange range, const QOString* replacement);
    void deleteCharactersInRange(QORange range);
    // Replaces every occurrence of one unit by another; answers how many were replaced.
    size_t replaceOccurrencesOfCharacter_withCharacter(char16_t from, char16_t to);
    // Normalizes in place to Unicode normalization form D.
    void decomposeCanonically();

private:
    friend class QOString;
    // Points the string at its buffer again after an edit.
    void didMutate() { setMutableUnits(fBuffer.c_str(), fBuffer.size()); }

    std::u16string fBuffer;
};

class QOConstantString final : public QOString {
    QO_CLASS(QOConstantString, QOString)
public:
    // The immortal constant of a UTF-8 text (interned: the same text gives the same object).
    // Literals are the program's own text; invalid UTF-8 in one is replaced by U+FFFD.
    static QOString* Make(const char* utf8, size_t byteCount);
};

// A constant string of a literal, made once per call site: QOSTR("Name").
#define QOSTR(text)                                                                                          \
    ([]() -> QOString* {                                                                                     \
        static QOString* const qoConstant = QOConstantString::Make(text, sizeof(text) - 1);                  \
        return qoConstant;                                                                                   \
    }())

// UTF-8 helpers shared by the value classes.
namespace qo_utf8 {
inline constexpr size_t kInvalid = ~size_t(0);
// Decodes UTF-8 into `out`, which has room for `count` units (UTF-16 never needs more units than
// UTF-8 has bytes); answers the units written, or kInvalid for invalid input: overlong forms,
// surrogate code points, values past U+10FFFF, truncated sequences.
size_t DecodeInto(const char* bytes, size_t count, char16_t* out);
// Decodes UTF-8 into UTF-16 appended to `out`; answers false (out unchanged) for invalid input.
bool Decode(const char* bytes, size_t count, std::u16string& out);
// Encodes UTF-16 as UTF-8 appended to `out`; an unpaired surrogate becomes U+FFFD.
void Encode(std::u16string_view units, std::string& out);
} // namespace qo_utf8
