// Unicode services over UTF-16 units: canonical decomposition (normalization form D), grapheme
// cluster boundaries and composed character ranges, and the bidirectional class of a character.
// Every index and length counts UTF-16 units. All functions may run on any thread.
#pragma once

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct QOTextRange {
    size_t location = 0;
    size_t length = 0;
    friend bool operator==(const QOTextRange&, const QOTextRange&) = default;
};

// -- Code points. Surrogate pairs are read with ICU's UTF-16 macros
// (U16_IS_LEAD, U16_IS_TRAIL, U16_NEXT, ...); these helpers add the one rule of the text layer
// for half a pair.

// The code point that begins at `index`, moving `index` past it: a surrogate pair gives its
// supplementary code point, an unpaired surrogate its own unit value. For orders and searches,
// where every unit counts.
inline char32_t QOTextNextCodePoint(std::u16string_view text, size_t& index) {
    UChar32 c;
    U16_NEXT(text.data(), index, text.size(), c);
    return static_cast<char32_t>(c);
}

// The same, with an unpaired surrogate read as U+FFFD: half a pair is no character, and it is
// shown and written (UTF-8) as the replacement character. For reading text as characters: UTF-8
// output, hashes of the UTF-8 text, character properties.
inline char32_t QOTextNextCharacter(std::u16string_view text, size_t& index) {
    const char32_t c = QOTextNextCodePoint(text, index);
    return U_IS_SURROGATE(c) ? char32_t(0xFFFD) : c;
}

// Appends the UTF-8 form of the text to `out`, an unpaired surrogate as U+FFFD.
void QOTextAppendUTF8(std::u16string_view text, std::string& out);

// The UTF-16 units of a text's simple case folding (Unicode's one-to-one folding, so "ß" stays),
// one at a time: each code point is folded and its UTF-16 form handed out; an unpaired surrogate
// folds to itself. Comparing two texts' folded units is the case-insensitive literal order.
class QOTextFoldedUnits {
public:
    explicit QOTextFoldedUnits(std::u16string_view text) : fText(text) {}
    bool done() const { return fPending == 0 && fIndex >= fText.size(); }
    // The next unit; only while not done().
    char16_t next() {
        if (fPending) {
            const char16_t u = fPending;
            fPending = 0;
            return u;
        }
        const char16_t c = fText[fIndex];
        if (c < 0x80) {
            ++fIndex;
            return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
        }
        const UChar32 folded =
            u_foldCase(static_cast<UChar32>(QOTextNextCodePoint(fText, fIndex)), U_FOLD_CASE_DEFAULT);
        if (U_IS_BMP(folded)) return static_cast<char16_t>(folded);
        fPending = U16_TRAIL(folded);
        return U16_LEAD(folded);
    }

private:
    std::u16string_view fText;
    size_t fIndex = 0;
    char16_t fPending = 0; // the low half of a folded supplementary code point (never 0)
};

// The text's full case folding (Unicode's folding with its one-to-many mappings, so "ß" and "SS"
// both fold to "ss", "Ä" and "ä" to "ä"), written to `out` (replacing it); an unpaired surrogate
// stays as it is. Two texts fold to the same units exactly when they are equal ignoring case
// (no normalization: "Ä" and "A" followed by a combining diaeresis stay apart).
void QOTextFoldCaseFull(std::u16string_view text, std::u16string& out);

// -- Normalization.

// Whether the text is already in normalization form D.
bool QOTextIsDecomposed(std::u16string_view text);
// The text in normalization form D, written to `out` (replacing it). Answers false, with `out`
// holding the text unchanged, when the normalizer is not available.
bool QOTextDecompose(std::u16string_view text, std::u16string& out);
// Whether the text is already in normalization form C (canonical composition).
bool QOTextIsComposed(std::u16string_view text);
// The text in normalization form C, written to `out` (replacing it). Answers false, with `out`
// holding the text unchanged, when the normalizer is not available.
bool QOTextCompose(std::u16string_view text, std::u16string& out);

// -- Grapheme clusters ("composed character sequences": a base with its combining marks, a
// surrogate pair, a flag, CR LF, a Hangul syllable of jamo). A lone surrogate is a cluster of its
// own; the text never splits inside a surrogate pair.

// The first cluster boundary after `index` (the text's length at or past its end).
size_t QOTextNextGraphemeBoundary(std::u16string_view text, size_t index);
// The last cluster boundary before `index` (0 at or before the start).
size_t QOTextPreviousGraphemeBoundary(std::u16string_view text, size_t index);
// The cluster that holds the unit at `index`; {length, 0} for an index at or past the end.
QOTextRange QOTextComposedCharacterRangeAt(std::u16string_view text, size_t index);
// The smallest range of whole clusters that covers `range` (clamped to the text). An empty range
// inside a cluster widens to that cluster; an empty range on a boundary stays empty.
QOTextRange QOTextComposedCharacterRangeFor(std::u16string_view text, QOTextRange range);

// -- Bidirectional classes (the values of the Unicode bidirectional algorithm's character
// types, in the numbering of the collation and text library in use).
enum class QOCharDirection : uint8_t {
    kLeftToRight = 0,
    kRightToLeft = 1,
    kEuropeanNumber = 2,
    kEuropeanNumberSeparator = 3,
    kEuropeanNumberTerminator = 4,
    kArabicNumber = 5,
    kCommonNumberSeparator = 6,
    kBlockSeparator = 7,
    kSegmentSeparator = 8,
    kWhiteSpaceNeutral = 9,
    kOtherNeutral = 10,
    kLeftToRightEmbedding = 11,
    kLeftToRightOverride = 12,
    kRightToLeftArabic = 13,
    kRightToLeftEmbedding = 14,
    kRightToLeftOverride = 15,
    kPopDirectionalFormat = 16,
    kNonSpacingMark = 17,
    kBoundaryNeutral = 18,
    kFirstStrongIsolate = 19,
    kLeftToRightIsolate = 20,
    kRightToLeftIsolate = 21,
    kPopDirectionalIsolate = 22,
};

// The bidirectional class of a code point (a value past U+10FFFF is left-to-right).
QOCharDirection QOTextCharDirection(char32_t codePoint);
