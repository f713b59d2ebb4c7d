/*
 * Folds case, writes UTF-8, normalizes, and finds grapheme clusters and bidirectional classes,
 * mostly by handing the text to ICU. ICU counts in int32_t, so normalization leaves a longer text
 * unchanged and the cluster functions only keep its surrogate pairs whole; they do the same when
 * ICU fails. The composed range functions rest on the two boundary functions, which share one
 * break iterator per thread. That iterator is given its text anew on each call, so callers need no
 * setup and no order of calls.
 */
#include "Platform/Text/QOUnicodeText.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

namespace {

// The instance belongs to ICU and is not closed here. The static is set once, on the first call
// from any thread, and a failure stays as null, which the helpers below take as no normalizer.
const UNormalizer2* NFD() {
    static const UNormalizer2* const sNFD = [] {
        UErrorCode err = U_ZERO_ERROR;
        const UNormalizer2* n = unorm2_getNFDInstance(&err);
        return U_SUCCESS(err) ? n : nullptr;
    }();
    return sNFD;
}

const UNormalizer2* NFC() {
    static const UNormalizer2* const sNFC = [] {
        UErrorCode err = U_ZERO_ERROR;
        const UNormalizer2* n = unorm2_getNFCInstance(&err);
        return U_SUCCESS(err) ? n : nullptr;
    }();
    return sNFC;
}

// ICU takes lengths as int32_t; the casts of sizes and indexes in the normalizing and cluster code
// rely on this check.
bool Fits(std::u16string_view text) {
    return text.size() <= size_t(INT32_MAX);
}

// Answers true when nothing can be checked, so a caller that normalizes only on false leaves such
// a text alone, just as QOTextNormalizeBy would.
bool QOTextIsNormalizedBy(const UNormalizer2* n, std::u16string_view text) {
    if (!n || !Fits(text)) return true;
    UErrorCode err = U_ZERO_ERROR;
    UBool yes = unorm2_isNormalized(n, text.data(), static_cast<int32_t>(text.size()), &err);
    return U_FAILURE(err) || yes;
}

// The text normalized by `n`; text whose units are all below `unchangedBelow` is its own form.
bool QOTextNormalizeBy(const UNormalizer2* n, char16_t unchangedBelow, std::u16string_view text,
                       std::u16string& out) {
    if (!n || !Fits(text)) {
        out.assign(text);
        return false;
    }
    // Spares plain texts the ICU call; an empty text passes too. The limit itself is excluded: for
    // form D it is 0xC0, and U+00C0 already decomposes, to A and U+0300.
    if (std::all_of(text.begin(), text.end(), [&](char16_t c) { return c < unchangedBelow; })) {
        out.assign(text);
        return true;
    }
    // A first guess: 3 units get room for 14. If that is too small, ICU reports the length it
    // needs and the second attempt runs with exactly that. Building the result apart from `out`
    // leaves `out` untouched until there is an answer.
    std::u16string result(text.size() * 2 + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t got =
            unorm2_normalize(n, text.data(), static_cast<int32_t>(text.size()), result.data(),
                             static_cast<int32_t>(std::min<size_t>(result.size(), INT32_MAX)), &err);
        // Overflow is a failure code as well, so it has to be tested before U_FAILURE or the retry
        // would never happen.
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            result.assign(static_cast<size_t>(got), u'\0');
            continue;
        }
        if (U_FAILURE(err)) break;
        result.resize(static_cast<size_t>(got));
        out = std::move(result);
        return true;
    }
    out.assign(text);
    return false;
}

// One character break iterator per thread, reused: opening one is costly, resetting its text is
// cheap.
struct ThreadBreaks {
    UBreakIterator* it = nullptr;
    // Remembers a failed open, so that later calls in this thread go straight to the fallback.
    bool failed = false;
    ~ThreadBreaks() {
        if (it) ubrk_close(it);
    }
    // Null tells the caller to fall back. The iterator refers to the text's units without copying
    // them, so it is good only while they live and until the next call in this thread.
    UBreakIterator* On(std::u16string_view text) {
        if (!it && !failed) {
            UErrorCode err = U_ZERO_ERROR;
            it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &err);
            if (U_FAILURE(err)) {
                if (it) ubrk_close(it);
                it = nullptr;
                failed = true;
            }
        }
        if (!it || !Fits(text)) return nullptr;
        UErrorCode err = U_ZERO_ERROR;
        ubrk_setText(it, text.data(), static_cast<int32_t>(text.size()), &err);
        return U_SUCCESS(err) ? it : nullptr;
    }
};

UBreakIterator* BreaksOn(std::u16string_view text) {
    thread_local ThreadBreaks tBreaks;
    return tBreaks.On(text);
}

// Without a break iterator, at least surrogate pairs stay whole.
size_t NextCodePointBoundary(std::u16string_view text, size_t index) {
    // Needs index < text.size(). For a pair at 0 and 1, both index 0 and index 1 give 2.
    size_t i = index + 1;
    if (i < text.size() && U16_IS_LEAD(text[index]) && U16_IS_TRAIL(text[i])) ++i;
    return i;
}

size_t PreviousCodePointBoundary(std::u16string_view text, size_t index) {
    // Needs index > 0, or the subtraction wraps. For a pair at 0 and 1, index 2 steps to the trail
    // at 1 and then on to 0.
    size_t i = index - 1;
    if (i > 0 && U16_IS_TRAIL(text[i]) && U16_IS_LEAD(text[i - 1])) --i;
    return i;
}

} // namespace

// `text` must not be a view of `out`, which is cleared and resized before `text` is read for the
// last time.
void QOTextFoldCaseFull(std::u16string_view text, std::u16string& out) {
    out.clear();
    const size_t n = text.size();
    // ASCII folds unit for unit, without ICU.
    size_t i = 0;
    while (i < n && text[i] < 0x80)
        ++i;
    if (i == n || n > size_t(INT32_MAX)) {
        out.assign(text);
        if (i == n)
            for (char16_t& c : out)
                if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        return;
    }
    // A folding grows a text by at most three times (U+0390 and its kind fold to three units).
    out.resize(n + 16);
    // Twenty times U+0390 needs 60 units but finds 36, so ICU reports 60 and the second attempt
    // has the room.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(
            reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
            reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(n), U_FOLD_CASE_DEFAULT, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<size_t>(length));
            continue;
        }
        if (U_FAILURE(err)) break;
        out.resize(static_cast<size_t>(length));
        return;
    }
    // ICU failed: fold code point by code point (simple folding) rather than answer nothing.
    out.clear();
    for (QOTextFoldedUnits units(text); !units.done();)
        out.push_back(units.next());
}

void QOTextAppendUTF8(std::u16string_view text, std::string& out) {
    const size_t n = text.size();
    // A lower bound: a unit on its own gives at least one byte, and a pair gives four for its two
    // units.
    out.reserve(out.size() + n);
    size_t i = 0;
    while (i < n) {
        if (text[i] < 0x80) {
            out.push_back(static_cast<char>(text[i++]));
            continue;
        }
        // Moves `i` past one unit or a whole pair. The result is never a surrogate, which matters
        // because U8_APPEND_UNSAFE checks nothing.
        const char32_t c = QOTextNextCharacter(text, i);
        uint8_t bytes[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, c);
        out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
}

bool QOTextIsDecomposed(std::u16string_view text) {
    return QOTextIsNormalizedBy(NFD(), text);
}

bool QOTextDecompose(std::u16string_view text, std::u16string& out) {
    // Below U+00C0 nothing decomposes.
    return QOTextNormalizeBy(NFD(), 0xC0, text, out);
}

bool QOTextIsComposed(std::u16string_view text) {
    return QOTextIsNormalizedBy(NFC(), text);
}

bool QOTextCompose(std::u16string_view text, std::u16string& out) {
    // Below U+0300 (the first combining mark) nothing composes.
    return QOTextNormalizeBy(NFC(), 0x300, text, out);
}

size_t QOTextNextGraphemeBoundary(std::u16string_view text, size_t index) {
    const size_t n = text.size();
    if (index >= n) return n;
    UBreakIterator* it = BreaksOn(text);
    if (!it) return NextCodePointBoundary(text, index);
    int32_t b = ubrk_following(it, static_cast<int32_t>(index));
    // UBRK_DONE is negative and would become a huge index if cast.
    return b == UBRK_DONE ? n : static_cast<size_t>(b);
}

size_t QOTextPreviousGraphemeBoundary(std::u16string_view text, size_t index) {
    const size_t n = text.size();
    if (index == 0 || n == 0) return 0;
    if (index > n) return n;
    UBreakIterator* it = BreaksOn(text);
    if (!it) return PreviousCodePointBoundary(text, index);
    int32_t b = ubrk_preceding(it, static_cast<int32_t>(index));
    return b == UBRK_DONE ? 0 : static_cast<size_t>(b);
}

QOTextRange QOTextComposedCharacterRangeAt(std::u16string_view text, size_t index) {
    const size_t n = text.size();
    if (index >= n) return {n, 0};
    // The boundary after the index, then the one before it: asking first for the boundary before
    // an index inside a surrogate pair would move the index to the pair's start.
    size_t end = QOTextNextGraphemeBoundary(text, index);
    // For e, U+0301, x and index 1, the end is 2 and the boundary before it is 0, which gives {0,
    // 2}.
    size_t start = QOTextPreviousGraphemeBoundary(text, end);
    // Keeps the unit at `index` inside the range, and with it start below end.
    if (start > index) start = index;
    return {start, end - start};
}

QOTextRange QOTextComposedCharacterRangeFor(std::u16string_view text, QOTextRange range) {
    const size_t n = text.size();
    size_t loc = std::min(range.location, n);
    // Clamping the length before adding keeps a huge length from wrapping past the end.
    size_t end = loc + std::min(range.length, n - loc);
    if (loc >= n) return {n, 0};
    QOTextRange first = QOTextComposedCharacterRangeAt(text, loc);
    // An empty range has no last unit, so `end - 1` below would name a unit before it.
    if (end == loc) {
        if (first.location == loc) return {loc, 0};
        return first;
    }
    // For e, U+0301, x and the range {1, 2}, the first cluster is {0, 2} and the last {2, 1}, so
    // the answer is {0, 3}.
    QOTextRange last = QOTextComposedCharacterRangeAt(text, end - 1);
    return {first.location, last.location + last.length - first.location};
}

QOCharDirection QOTextCharDirection(char32_t codePoint) {
    if (codePoint > 0x10FFFF) return QOCharDirection::kLeftToRight;
    // The cast carries ICU's number over as it is; the assertions below stop the build if one of
    // the values they compare differs.
    return static_cast<QOCharDirection>(u_charDirection(static_cast<UChar32>(codePoint)));
}

// The enumeration follows the library's numbering.
static_assert(int(QOCharDirection::kRightToLeftArabic) == U_RIGHT_TO_LEFT_ARABIC);
static_assert(int(QOCharDirection::kNonSpacingMark) == U_DIR_NON_SPACING_MARK);
static_assert(int(QOCharDirection::kPopDirectionalIsolate) == U_POP_DIRECTIONAL_ISOLATE);
static_assert(int(QOCharDirection::kArabicNumber) == U_ARABIC_NUMBER);
static_assert(int(QOCharDirection::kBoundaryNeutral) == U_BOUNDARY_NEUTRAL);
