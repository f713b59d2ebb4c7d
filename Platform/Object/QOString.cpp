/*
 * Stores text as UTF-16 units and converts, compares, searches and edits it. An immutable string
 * made by a factory keeps its units in the same allocation as the object, one filled by an init
 * method owns a separate buffer flagged by kOwnsUnitsBit, and a mutable string edits fBuffer and
 * calls didMutate after a change so that the shared reading methods see the new text. The hash and
 * UTF-8 form of an immutable string are computed on first use and cached. Constant strings are
 * interned by their bytes and live for the rest of the process.
 */
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOUnicodeText.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOData.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>

QO_DEFINE_CLASS_META(QOString, QOObject, QOClass, kKFTypeIDString)
QO_END_CLASS

QO_DEFINE_CLASS(QOMutableString, QOString)
QO_END_CLASS

QO_DEFINE_CLASS(QOConstantString, QOString)
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// UTF-8

namespace {

// The length of the ASCII text at the start of a UTF-8 text, eight bytes at a time.
size_t ASCIIPrefix(const unsigned char* p, size_t count) {
    // Whole words are tested for a set top bit, which no ASCII byte has; the byte loop then finds
    // the exact end. For eight ASCII bytes followed by 0xC3, the first word passes, the byte loop
    // stops at once and the result is 8.
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < count && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace

namespace qo_utf8 {

// Writes to out and returns the number of units, or kInvalid, in which case out may already hold
// part of the text. The caller provides room for count units, which is enough because a UTF-8
// sequence of 1 to 3 bytes gives one unit and one of 4 bytes gives two.
size_t DecodeInto(const char* bytes, size_t count, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // ASCII, the common case of file names, is widened unit by unit.
    size_t i = ASCIIPrefix(p, count);
    for (size_t k = 0; k < i; ++k)
        out[k] = p[k];
    size_t written = i;
    // The rest goes through ICU's strict converter, which refuses
    // overlong forms, surrogate code points, values past U+10FFFF and truncated sequences. Its
    // lengths are 32-bit: a very long text goes in pieces cut before a character's first byte.
    while (i < count) {
        size_t end = count - i > (size_t(1) << 30) ? i + (size_t(1) << 30) : count;
        // A cut that lands on a continuation byte moves back to the start of that character. Three
        // steps suffice, as a sequence has at most four bytes; the last piece ends at count and
        // needs no adjustment.
        for (int back = 0; back < 3 && end < count && (p[end] & 0xC0) == 0x80; ++back)
            --end;
        UErrorCode err = U_ZERO_ERROR;
        int32_t produced = 0;
        const auto capacity = static_cast<int32_t>(end - i); // UTF-16 needs no more units than bytes
        u_strFromUTF8(reinterpret_cast<UChar*>(out + written), capacity, &produced, bytes + i, capacity,
                      &err);
        if (U_FAILURE(err)) return kInvalid;
        written += static_cast<size_t>(produced);
        i = end;
    }
    return written;
}

bool Decode(const char* bytes, size_t count, std::u16string& out) {
    // Appends to out. The text is grown to the largest possible size, filled, then cut to what was
    // written; on failure it returns to its old length, so the caller's text is unchanged.
    const size_t start = out.size();
    out.resize(start + count);
    const size_t written = DecodeInto(bytes, count, out.data() + start);
    if (written == kInvalid) {
        out.resize(start);
        return false;
    }
    out.resize(start + written);
    return true;
}

void Encode(std::u16string_view units, std::string& out) {
    QOTextAppendUTF8(units, out);
}

} // namespace qo_utf8

// ---------------------------------------------------------------------------------------------
// Creation

size_t QOString::CheckedLength(size_t length) {
    // The limit keeps a length from running into the flag bit stored in fLength, and is checked
    // before NewInline and adoptUnits compute an allocation size from it.
    QO_FATAL_CHECK(length <= kMaxLength, "a string cannot hold more than 2^30 - 1 UTF-16 units");
    return length;
}

// Makes the object and its units in one allocation: a length of 5 adds 12 bytes after the object,
// for 5 units and a terminator. kOwnsUnitsBit stays clear, so the destructor does not free fChars
// separately. Only the terminator is written here; the caller must fill the units before handing
// the string out, and owns the reference.
template <class S> S* QOString::NewInline(size_t length, char16_t** units) {
    static_assert(sizeof(S) == sizeof(QOString), "the units follow the object");
    CheckedLength(length);
    void* memory = ::operator new(sizeof(S) + (length + 1) * sizeof(char16_t));
    S* s = ::new (memory) S;
    auto* chars = reinterpret_cast<char16_t*>(static_cast<char*>(memory) + sizeof(S));
    chars[length] = 0;
    s->fChars = chars;
    s->fLength = static_cast<uint32_t>(length);
    *units = chars;
    return s;
}

QOString* QOString::newWithUTF8(const char* bytes, size_t byteCount) {
    if (byteCount && !bytes) return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    char16_t* units;
    if (ASCIIPrefix(p, byteCount) == byteCount) {
        // ASCII: one unit per byte, written straight into the string.
        QOString* s = NewInline<QOString>(byteCount, &units);
        for (size_t i = 0; i < byteCount; ++i)
            units[i] = p[i];
        return s;
    }
    // Otherwise decoded first (UTF-16 needs at most one unit per byte), then copied into a string
    // of the right size.
    char16_t stack[256];
    std::u16string heap;
    char16_t* decoded = stack;
    if (byteCount > std::size(stack)) {
        heap.resize(byteCount);
        decoded = heap.data();
    }
    const size_t length = qo_utf8::DecodeInto(bytes, byteCount, decoded);
    if (length == qo_utf8::kInvalid) return nullptr;
    QOString* s = NewInline<QOString>(length, &units);
    std::memcpy(units, decoded, length * sizeof(char16_t));
    return s;
}

QOString* QOString::newWithUTF8String(const char* cString) {
    // Null gives an empty string here, whereas invalid UTF-8 gives null.
    return newWithUTF8(cString, cString ? std::strlen(cString) : 0);
}

QOString* QOString::newWithCharacters(const char16_t* units, size_t count) {
    if (!units) count = 0;
    char16_t* chars;
    QOString* s = NewInline<QOString>(count, &chars);
    if (count) std::memcpy(chars, units, count * sizeof(char16_t));
    return s;
}

QOString* QOString::newWithU16String(std::u16string&& units) {
    // The units are copied despite the rvalue, because an inline string cannot take over another
    // buffer.
    return newWithCharacters(units.data(), units.size());
}

QOString* QOString::stringWithUTF8String(const char* cString) {
    QOString* s = newWithUTF8String(cString);
    return s ? static_cast<QOString*>(s->autorelease()) : nullptr;
}

QOString* QOString::stringWithCharacters(const char16_t* units, size_t count) {
    return static_cast<QOString*>(newWithCharacters(units, count)->autorelease());
}

QOString* QOString::emptyString() {
    static QOString* const sEmpty = QOConstantString::Make("", 0);
    return sEmpty;
}

// The initialisers serve strings made with `new` (the class's factory, subclasses): those have
// no room after the object, so their units get a buffer of their own (a mutable string's is its
// edit buffer).
void QOString::adoptUnits(std::u16string_view units) {
    if (isMutable()) {
        auto* m = static_cast<QOMutableString*>(this);
        m->fBuffer.assign(units);
        m->didMutate();
        return;
    }
    if (fLength & kOwnsUnitsBit) delete[] fChars;
    // The string is put into a valid empty state before the new buffer is allocated, so it does
    // not point at freed units if the allocation throws.
    fChars = kNoUnits;
    fLength = 0;
    if (units.empty()) return;
    const size_t n = CheckedLength(units.size());
    auto* buffer = new char16_t[n + 1];
    std::memcpy(buffer, units.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    fChars = buffer;
    fLength = static_cast<uint32_t>(n) | kOwnsUnitsBit;
    fHash.store(0, std::memory_order_relaxed);
}

QOString* QOString::initWithUTF8(const char* bytes, size_t byteCount) {
    std::u16string units;
    if (byteCount && (!bytes || !qo_utf8::Decode(bytes, byteCount, units))) {
        // A failed init gives up the caller's reference and returns null, so the caller must go on
        // with the returned pointer and drop the one it had.
        release();
        return nullptr;
    }
    adoptUnits(units);
    return this;
}

QOString* QOString::initWithCharacters(const char16_t* units, size_t count) {
    adoptUnits(units ? std::u16string_view(units, count) : std::u16string_view());
    return this;
}

QOString* QOString::initWithString(const QOString* other) {
    if (other) adoptUnits(other->view());
    return this;
}

QOString::~QOString() {
    delete[] fUTF8.load(std::memory_order_relaxed);
    // Inline units go with the object's own memory and kNoUnits is shared; a buffer from
    // adoptUnits carries the bit and is freed here.
    if (fLength & kOwnsUnitsBit) delete[] fChars;
}

// ---------------------------------------------------------------------------------------------
// Reading

void QOString::getCharacters_range(char16_t* buffer, QORange range) const {
    if (!buffer || range.location >= length()) return;
    // The count is clamped to the end: for a length of 5 and a range of {3, 10}, two units are
    // copied. No terminator is added.
    size_t n = std::min<size_t>(range.length, length() - range.location);
    std::memcpy(buffer, fChars + range.location, n * sizeof(char16_t));
}

std::string QOString::utf8() const {
    std::string out;
    qo_utf8::Encode(view(), out);
    return out;
}

const char* QOString::UTF8String() const {
    if (isMutable()) {
        // A mutable string may change after this call: hand out a private, pooled copy.
        std::string text = utf8();
        QOData* d = QOData::newWithBytes(text.c_str(), text.size() + 1);
        d->autorelease();
        return reinterpret_cast<const char*>(d->bytes());
    }
    char* cached = fUTF8.load(std::memory_order_acquire);
    if (!cached) {
        std::string text = utf8();
        auto* fresh = new char[text.size() + 1];
        std::memcpy(fresh, text.c_str(), text.size() + 1);
        // Threads may race to build the text. One exchange succeeds; a failed one loads the
        // winner's pointer into cached, so the loser frees its own copy and returns the shared
        // one.
        if (fUTF8.compare_exchange_strong(cached, fresh, std::memory_order_acq_rel))
            cached = fresh;
        else
            delete[] fresh;
    }
    // The buffer lives as long as the string; keep the string until the pool ends.
    if (!isImmortal()) retain()->autorelease();
    return cached;
}

QOStringClassKind QOString::stringClassKind() const {
    const QOClass* c = qoClass();
    if (c == QOConstantString::Class()) return QOStringClassKind::kConstant;
    if (c == QOString::Class() || c == QOMutableString::Class()) return QOStringClassKind::kGeneral;
    return QOStringClassKind::kOther;
}

// ---------------------------------------------------------------------------------------------
// Comparison and search

namespace {

inline char16_t FoldASCII(char16_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Literal comparison is unit by unit; case-insensitive comparison is the same over the two
// texts' simple case foldings, so with nothing to fold both orders agree.
int CompareViews(std::u16string_view a, std::u16string_view b, unsigned options) {
    // The result is exactly -1, 0 or 1, since callers cast it to QOComparisonResult. Units are
    // compared as numbers, so the surrogate pair of U+1F600, starting with 0xD83D, sorts before
    // U+FF01. When one text is a prefix of the other, the shorter comes first.
    if (!(options & QOCaseInsensitiveSearch)) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    // The common ASCII prefix without the folding machinery.
    size_t i = 0;
    const size_t n = std::min(a.size(), b.size());
    for (; i < n && a[i] < 0x80 && b[i] < 0x80; ++i) {
        // Folding to lower case affects the order as well as equality: "A" becomes 0x61 and sorts
        // after "_" at 0x5F, while the literal comparison puts it before.
        const char16_t fa = FoldASCII(a[i]), fb = FoldASCII(b[i]);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    // Restart at a code point boundary: a low half is never reached as ASCII, so i is one.
    QOTextFoldedUnits x(a.substr(i)), y(b.substr(i));
    while (!x.done() && !y.done()) {
        const char16_t ux = x.next(), uy = y.next();
        if (ux != uy) return ux < uy ? -1 : 1;
    }
    // The text that runs out first is the smaller: "File" against "fILE2" shares four units, then
    // only x is done, giving -1.
    return x.done() && y.done() ? 0 : (x.done() ? -1 : 1);
}

inline bool EqualAt(std::u16string_view hay, size_t at, std::u16string_view needle, unsigned options) {
    // The caller guarantees that at plus the needle's length stays within hay. The
    // case-insensitive form looks at a window as long as the needle, so a match has the needle's
    // length in both forms.
    if (!(options & QOCaseInsensitiveSearch))
        return std::memcmp(hay.data() + at, needle.data(), needle.size() * sizeof(char16_t)) == 0;
    return CompareViews(hay.substr(at, needle.size()), needle, options) == 0;
}

std::u16string_view ViewOf(const QOString* s) {
    return s ? s->view() : std::u16string_view();
}

} // namespace

QOComparisonResult QOString::compare_options(const QOString* other, unsigned options) const {
    return static_cast<QOComparisonResult>(CompareViews(view(), ViewOf(other), options));
}

QOComparisonResult QOString::compare_options_range(const QOString* other, unsigned options,
                                                   QORange range) const {
    std::u16string_view v = view();
    size_t loc = std::min<size_t>(range.location, v.size());
    size_t len = std::min<size_t>(range.length, v.size() - loc);
    return static_cast<QOComparisonResult>(CompareViews(v.substr(loc, len), ViewOf(other), options));
}

bool QOString::isEqualToString(const QOString* other) const {
    if (other == this) return true;
    if (!other || other->length() != length()) return false;
    // Equality is by unit: a precomposed é and an e followed by U+0301 are different strings.
    return std::memcmp(fChars, other->fChars, length() * sizeof(char16_t)) == 0;
}

bool QOString::hasPrefix(const QOString* prefix) const {
    std::u16string_view p = ViewOf(prefix);
    // An empty or null prefix matches, unlike in the range searches, which report an empty needle
    // as not found.
    return p.size() <= length() && EqualAt(view(), 0, p, 0);
}

bool QOString::hasSuffix(const QOString* suffix) const {
    std::u16string_view p = ViewOf(suffix);
    return p.size() <= length() && EqualAt(view(), length() - p.size(), p, 0);
}

QORange QOString::rangeOfString_options(const QOString* other, unsigned options) const {
    return rangeOfString_options_range(other, options, QORange{0, length()});
}

QORange QOString::rangeOfString_options_range(const QOString* other, unsigned options, QORange range) const {
    const QORange none{static_cast<QOUInteger>(kQONotFound), 0};
    std::u16string_view hay = view(), needle = ViewOf(other);
    size_t loc = std::min<size_t>(range.location, hay.size());
    size_t end = loc + std::min<size_t>(range.length, hay.size() - loc);
    if (needle.empty() || needle.size() > end - loc) return none;
    const size_t last = end - needle.size();
    const bool anchored = options & QOAnchoredSearch;
    if (options & QOBackwardsSearch) {
        // Runs from last down to loc and tests before it decrements, so it ends correctly at loc 0
        // with an unsigned index. With a range of 10 units starting at 0 and a needle of 3,
        // positions 7 down to 0 are tried; an anchored search tries 7 alone.
        for (size_t i = last + 1; i-- > loc;) {
            if (EqualAt(hay, i, needle, options)) return {i, needle.size()};
            if (anchored) break;
        }
        return none;
    }
    if (anchored) return EqualAt(hay, loc, needle, options) ? QORange{loc, needle.size()} : none;
    if (!(options & QOCaseInsensitiveSearch)) {
        // Cutting hay at end stops a match from reaching past the range, and keeping its start at
        // 0 means the position found is already an index into the whole string.
        size_t at = hay.substr(0, end).find(needle, loc);
        return at == std::u16string_view::npos ? none : QORange{at, needle.size()};
    }
    for (size_t i = loc; i <= last; ++i)
        if (EqualAt(hay, i, needle, options)) return {i, needle.size()};
    return none;
}

// ---------------------------------------------------------------------------------------------
// Derived strings

QOString* QOString::substringWithRange(QORange range) const {
    size_t loc = std::min<size_t>(range.location, length());
    size_t len = std::min<size_t>(range.length, length() - loc);
    if (loc == 0 && len == length() && !isMutable()) return static_cast<QOString*>(retain()->autorelease());
    return static_cast<QOString*>(QOString::newWithCharacters(fChars + loc, len)->autorelease());
}

QOString* QOString::stringByAppendingString(const QOString* other) const {
    const std::u16string_view a = view(), b = ViewOf(other);
    char16_t* units;
    QOString* s = NewInline<QOString>(a.size() + b.size(), &units);
    std::memcpy(units, a.data(), a.size() * sizeof(char16_t));
    std::memcpy(units + a.size(), b.data(), b.size() * sizeof(char16_t));
    return static_cast<QOString*>(s->autorelease());
}

namespace {

// Below U+00C0 nothing decomposes.
bool TriviallyDecomposed(std::u16string_view v) {
    for (char16_t c : v)
        if (c >= 0xC0) return false;
    return true;
}

} // namespace

QOString* QOString::decomposedStringWithCanonicalMapping() const {
    if (!isMutable() && TriviallyDecomposed(view())) return static_cast<QOString*>(retain()->autorelease());
    std::u16string out;
    QOTextDecompose(view(), out); // leaves the text unchanged when it cannot decompose
    return static_cast<QOString*>(QOString::newWithU16String(std::move(out))->autorelease());
}

QORange QOString::rangeOfComposedCharacterSequenceAtIndex(size_t index) const {
    const std::u16string_view v = view();
    const size_t n = v.size();
    if (index >= n) return {static_cast<QOUInteger>(kQONotFound), 0};
    // For "e" followed by U+0301 the shortcut below fails on the next unit, since combining marks
    // start at U+0300, and the full lookup decides. Control characters are excluded too, as CR and
    // LF may belong together.
    char16_t c = v[index];
    // A printable ASCII unit between units that cannot join it is a sequence of its own.
    if (c >= 0x20 && c < 0x7F && (index == 0 || v[index - 1] < 0x600) &&
        (index + 1 == n || v[index + 1] < 0x300))
        return {index, 1};
    QOTextRange r = QOTextComposedCharacterRangeAt(v, index);
    return {r.location, r.length};
}

QORange QOString::rangeOfComposedCharacterSequencesForRange(QORange range) const {
    QOTextRange r = QOTextComposedCharacterRangeFor(view(), {range.location, range.length});
    return {r.location, r.length};
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

constexpr char16_t kSlash = u'/';

// The range of the last path component, ignoring trailing slashes.
std::u16string_view LastComponent(std::u16string_view v) {
    // For "/a/b//" the end moves back to 4, the last slash before it is at 2 and the result is
    // "b". A text of slashes alone stops at length 1 and gives "/"; an empty text gives an empty
    // view. The result points into v and is valid only while those units are.
    size_t end = v.size();
    while (end > 1 && v[end - 1] == kSlash)
        --end;
    if (end == 1 && v[0] == kSlash) return v.substr(0, 1);
    size_t start = v.substr(0, end).find_last_of(kSlash);
    start = start == std::u16string_view::npos ? 0 : start + 1;
    return v.substr(start, end - start);
}

// Collapses runs of slashes and drops a trailing slash (except for the root).
void Standardize(std::u16string& p) {
    // Compacts in place, with w at or behind r, so a unit is read before it can be overwritten:
    // "//a//b/" becomes "/a/b". Components such as ".." are left as they are.
    size_t w = 0;
    for (size_t r = 0; r < p.size(); ++r) {
        if (p[r] == kSlash && w > 0 && p[w - 1] == kSlash) continue;
        p[w++] = p[r];
    }
    p.resize(w);
    if (p.size() > 1 && p.back() == kSlash) p.pop_back();
}

QOString* Autoreleased(std::u16string&& units) {
    return static_cast<QOString*>(QOString::newWithU16String(std::move(units))->autorelease());
}

} // namespace

QOString* QOString::pathExtension() const {
    std::u16string_view last = LastComponent(view());
    size_t dot = last.find_last_of(u'.');
    // "a.tar.gz" gives "gz", while ".profile" (dot at 0), "a." and "a" have no extension.
    if (dot == std::u16string_view::npos || dot == 0 || dot + 1 == last.size()) return emptyString();
    return Autoreleased(std::u16string(last.substr(dot + 1)));
}

QOString* QOString::lastPathComponent() const {
    std::u16string_view last = LastComponent(view());
    if (last.size() == length() && !isMutable()) return static_cast<QOString*>(retain()->autorelease());
    return Autoreleased(std::u16string(last));
}

QOString* QOString::stringByAppendingPathComponent(const QOString* component) const {
    std::u16string p;
    std::u16string_view c = ViewOf(component);
    p.reserve(length() + 1 + c.size());
    p = view();
    // Extra slashes do no harm because Standardize collapses them: "a/" and "/b" make "a///b" and
    // then "a/b". Without the emptiness test, an empty receiver would turn "b" into the absolute
    // path "/b".
    if (!p.empty() && !c.empty()) p.push_back(kSlash);
    p.append(c);
    Standardize(p);
    return Autoreleased(std::move(p));
}

QOString* QOString::pathWithComponents(const std::vector<const QOString*>& components) {
    std::u16string p;
    bool first = true;
    for (const QOString* c : components) {
        if (!first) p.push_back(kSlash);
        first = false;
        p.append(ViewOf(c));
    }
    // The components "/", "a" and "b" join to "//a/b", which becomes "/a/b", so a list that starts
    // with the root still gives a normal path.
    Standardize(p);
    return Autoreleased(std::move(p));
}

QOArray* QOString::pathComponents() const {
    const std::u16string_view v = view();
    std::vector<QOStrong<QOString>> parts;
    size_t i = 0;
    if (!v.empty() && v[0] == kSlash) {
        parts.push_back(QOSTR("/"));
        i = 1;
    }
    bool trailingSlash = false;
    // "/a//b/" gives "/", "a", "b" and "/": the empty stretch between two slashes adds nothing,
    // and the slash after "b" is remembered in trailingSlash, which a further component would
    // clear.
    while (i < v.size()) {
        size_t next = v.find(kSlash, i);
        if (next == std::u16string_view::npos) next = v.size();
        if (next > i) {
            parts.push_back(QOStrong<QOString>::Adopt(newWithCharacters(v.data() + i, next - i)));
            trailingSlash = false;
        }
        if (next < v.size()) trailingSlash = true;
        i = next + 1;
    }
    // A last "/" stands for the trailing slash only after a component that is not the root.
    if (trailingSlash && !(parts.size() == 1 && v[0] == kSlash)) parts.push_back(QOSTR("/"));
    std::vector<const QOObject*> objects;
    objects.reserve(parts.size());
    for (const QOStrong<QOString>& part : parts)
        objects.push_back(part.get());
    return QOArray::arrayWithObjects_count(objects.data(), objects.size());
}

QOString* QOString::stringByDeletingLastPathComponent() const {
    std::u16string_view v = view();
    size_t end = v.size();
    while (end > 1 && v[end - 1] == kSlash)
        --end;
    if (end == 1 && v[0] == kSlash) return Autoreleased(u"/");
    const size_t slash = v.substr(0, end).find_last_of(kSlash);
    if (slash == std::u16string_view::npos) return emptyString();
    // A slash at 0 is kept as the root, so "/a" gives "/", and "a//b" is cut to "a/", which
    // Standardize reduces to "a".
    std::u16string p(v.substr(0, slash == 0 ? 1 : slash));
    Standardize(p);
    return Autoreleased(std::move(p));
}

// ---------------------------------------------------------------------------------------------
// QOObject

bool QOString::isEqual(const QOObject* other) const {
    if (other == this) return true;
    // Mutable, constant and ordinary strings can be equal to each other, which is why hash uses
    // the same function for them.
    if (!other || !other->isKindOfClass(QOString::Class())) return false;
    return isEqualToString(static_cast<const QOString*>(other));
}

namespace {

// A 32-bit hash of the units, never 0 (0 marks a hash not yet computed): eight bytes at a time
// through a multiply and fold.
uint32_t HashUnits(std::u16string_view v) {
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    size_t n = v.size() * sizeof(char16_t);
    // The length is part of the seed because the last partial word is padded with zeros: "a" and
    // "a" followed by a zero unit would otherwise feed in the same word.
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    auto mix = [&h](uint64_t word) {
        h ^= word;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    };
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (n) {
        uint64_t word = 0;
        std::memcpy(&word, p, n);
        mix(word);
    }
    h *= 0xC4CEB9FE1A85EC53ULL;
    const auto folded = static_cast<uint32_t>(h ^ (h >> 32));
    return folded ? folded : 1;
}

} // namespace

size_t QOString::hash() const {
    if (isMutable()) return HashUnits(view());
    // Relaxed ordering is enough: threads that race compute the same value from unchanging units,
    // and nothing else is published through the field.
    uint32_t h = fHash.load(std::memory_order_relaxed);
    if (h) return h;
    h = HashUnits(view());
    fHash.store(h, std::memory_order_relaxed);
    return h;
}

QOString* QOString::description() const {
    if (isMutable()) return static_cast<QOString*>(copy()->autorelease());
    return const_cast<QOString*>(this); // borrowed: it lives as long as the caller's reference
}

QOObject* QOString::copy() const {
    if (!isMutable()) return retain();
    return QOString::newWithCharacters(fChars, length());
}

QOObject* QOString::mutableCopy() const {
    return QOMutableString::newWithString(this);
}

QOMutableString* QOString::mutableCopyString() const {
    return QOMutableString::newWithString(this);
}

// ---------------------------------------------------------------------------------------------
// Mutable strings

QOMutableString* QOMutableString::newMutableString(size_t capacity) {
    auto* s = new QOMutableString;
    if (capacity) {
        s->fBuffer.reserve(capacity);
        // Reserving can move the buffer, so the pointer the string reads through is brought up to
        // date although the text is still empty.
        s->didMutate();
    }
    return s;
}

QOMutableString* QOMutableString::mutableString() {
    return static_cast<QOMutableString*>(newMutableString()->autorelease());
}

QOMutableString* QOMutableString::newWithString(const QOString* other) {
    return (new QOMutableString)->initWithString(other);
}

QOMutableString* QOMutableString::initWithString(const QOString* other) {
    if (other) {
        fBuffer = other->view();
        didMutate();
    }
    return this;
}

void QOMutableString::setString(const QOString* other) {
    if (other == this) return;
    fBuffer.assign(ViewOf(other));
    didMutate();
}

void QOMutableString::appendString(const QOString* other) {
    if (!other) return;
    if (other == this) {
        std::u16string copy = fBuffer;
        fBuffer += copy;
    } else {
        fBuffer.append(other->view());
    }
    didMutate();
}

void QOMutableString::appendCharacters(const char16_t* units, size_t count) {
    if (!units || !count) return;
    fBuffer.append(units, count);
    didMutate();
}

void QOMutableString::appendCharacter(char16_t unit) {
    fBuffer.push_back(unit);
    didMutate();
}

bool QOMutableString::appendUTF8(const char* bytes, size_t byteCount) {
    if (!byteCount) return true;
    if (!bytes) return false;
    // Decoded in place only when the buffer has room for it: growing it would move the units
    // the string answers, and a failed append must leave the text and its buffer as they were.
    if (fBuffer.capacity() - fBuffer.size() >= byteCount) {
        if (!qo_utf8::Decode(bytes, byteCount, fBuffer)) return false;
    } else {
        std::u16string decoded;
        if (!qo_utf8::Decode(bytes, byteCount, decoded)) return false;
        fBuffer += decoded;
    }
    didMutate();
    return true;
}

void QOMutableString::setCharacterAtIndex(size_t index, char16_t unit) {
    if (index >= fBuffer.size()) return;
    fBuffer[index] = unit;
    didMutate();
}

void QOMutableString::replaceCharactersInRange_withString(QORange range, const QOString* replacement) {
    // A location past the end is clamped to it, so the replacement is appended, and a zero length
    // inserts. "abc" with {1, 1} and "XY" becomes "aXYc".
    size_t loc = std::min<size_t>(range.location, fBuffer.size());
    size_t len = std::min<size_t>(range.length, fBuffer.size() - loc);
    if (replacement == this) {
        std::u16string copy = fBuffer;
        fBuffer.replace(loc, len, copy);
    } else {
        fBuffer.replace(loc, len, ViewOf(replacement));
    }
    didMutate();
}

void QOMutableString::deleteCharactersInRange(QORange range) {
    replaceCharactersInRange_withString(range, nullptr);
}

size_t QOMutableString::replaceOccurrencesOfCharacter_withCharacter(char16_t from, char16_t to) {
    size_t count = 0;
    for (char16_t& c : fBuffer)
        if (c == from) {
            c = to;
            ++count;
        }
    if (count) didMutate();
    return count;
}

void QOMutableString::decomposeCanonically() {
    if (TriviallyDecomposed(fBuffer)) return;
    std::u16string out;
    // The result goes to a separate buffer and is swapped in on success, so a failed decomposition
    // leaves the text as it was.
    if (QOTextDecompose(fBuffer, out)) {
        fBuffer.swap(out);
        didMutate();
    }
}

// ---------------------------------------------------------------------------------------------
// Constant strings

QOString* QOConstantString::Make(const char* utf8, size_t byteCount) {
    struct Table {
        std::mutex lock;
        std::unordered_map<std::string, QOConstantString*> byText;
    };
    static Table* const sTable = new Table; // never destroyed: constants outlive statics
    std::string key(utf8 ? utf8 : "", utf8 ? byteCount : 0);
    // Held from lookup to insertion, so two threads asking for the same text get the same object.
    std::lock_guard<std::mutex> g(sTable->lock);
    QOConstantString*& slot = sTable->byText[key];
    if (!slot) {
        std::u16string units;
        // A failed Decode leaves units empty, so the fallback starts afresh: the bytes 0x61 0xC3
        // give "a" and U+FFFD.
        if (!qo_utf8::Decode(key.data(), key.size(), units)) {
            // Not expected for the program's own literals: keep what can be read.
            for (unsigned char b : key)
                units.push_back(b < 0x80 ? b : 0xFFFD);
        }
        char16_t* chars;
        QOConstantString* s = NewInline<QOConstantString>(units.size(), &chars);
        std::memcpy(chars, units.data(), units.size() * sizeof(char16_t));
        // Made immortal because the table hands the same pointer to callers for the life of the
        // process.
        s->makeImmortal();
        slot = s;
    }
    return slot;
}
