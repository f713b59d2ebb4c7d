#include "Platform/Object/QOString.h"
#include "Platform/Text/QOUnicodeText.h"

#include "Platform/Object/QOData.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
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

namespace qo_utf8 {

size_t DecodeInto(const char* bytes, size_t count, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // ASCII, the common case of file names, is widened unit by unit, eight bytes at a time.
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) break;
        for (size_t k = 0; k < 8; ++k)
            out[i + k] = p[i + k];
    }
    while (i < count && p[i] < 0x80) {
        out[i] = p[i];
        ++i;
    }
    size_t written = i;
    // The rest goes through the strict converter of the collation library, which refuses
    // overlong forms, surrogate code points, values past U+10FFFF and truncated sequences. Its
    // lengths are 32-bit: a very long text goes in pieces cut before a character's first byte.
    while (i < count) {
        size_t end = count - i > (size_t(1) << 30) ? i + (size_t(1) << 30) : count;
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

QOString* QOString::newWithUTF8(const char* bytes, size_t byteCount) {
    return (new QOString)->initWithUTF8(bytes, byteCount);
}

QOString* QOString::newWithUTF8String(const char* cString) {
    return newWithUTF8(cString, cString ? std::strlen(cString) : 0);
}

QOString* QOString::newWithCharacters(const char16_t* units, size_t count) {
    return (new QOString)->initWithCharacters(units, count);
}

QOString* QOString::newWithU16String(std::u16string&& units) {
    auto* s = new QOString;
    s->fUnits = std::move(units);
    return s;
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

QOString* QOString::initWithUTF8(const char* bytes, size_t byteCount) {
    fUnits.clear();
    if (byteCount && (!bytes || !qo_utf8::Decode(bytes, byteCount, fUnits))) {
        release();
        return nullptr;
    }
    return this;
}

QOString* QOString::initWithCharacters(const char16_t* units, size_t count) {
    if (units && count) fUnits.assign(units, count);
    return this;
}

QOString* QOString::initWithString(const QOString* other) {
    if (other) fUnits = other->fUnits;
    return this;
}

QOString::~QOString() {
    delete[] fUTF8.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Reading

void QOString::getCharacters_range(char16_t* buffer, QORange range) const {
    if (!buffer || range.location >= fUnits.size()) return;
    size_t n = std::min<size_t>(range.length, fUnits.size() - range.location);
    std::memcpy(buffer, fUnits.data() + range.location, n * sizeof(char16_t));
}

std::string QOString::utf8() const {
    std::string out;
    qo_utf8::Encode(fUnits, out);
    return out;
}

const char* QOString::UTF8String() const {
    if (fMutable) {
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

// The units of a text's simple case folding, one at a time: each code point is folded and its
// UTF-16 form handed out (an unpaired surrogate folds to itself).
class FoldedUnits {
public:
    explicit FoldedUnits(std::u16string_view s) : fText(s) {}
    bool done() const { return fPending == 0 && fIndex >= fText.size(); }
    char16_t next() {
        if (fPending) return std::exchange(fPending, char16_t(0));
        const char16_t c = fText[fIndex];
        if (c < 0x80) {
            ++fIndex;
            return FoldASCII(c);
        }
        const auto folded = static_cast<char32_t>(
            u_foldCase(static_cast<UChar32>(QOTextNextCodePoint(fText, fIndex)), U_FOLD_CASE_DEFAULT));
        if (U_IS_BMP(folded)) return static_cast<char16_t>(folded);
        fPending = U16_TRAIL(folded);
        return U16_LEAD(folded);
    }

private:
    std::u16string_view fText;
    size_t fIndex = 0;
    char16_t fPending = 0; // the low half of a folded supplementary code point (never 0)
};

// Literal comparison is unit by unit; case-insensitive comparison is the same over the two
// texts' simple case foldings, so with nothing to fold both orders agree.
int CompareViews(std::u16string_view a, std::u16string_view b, unsigned options) {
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
        const char16_t fa = FoldASCII(a[i]), fb = FoldASCII(b[i]);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    // Restart at a code point boundary: a low half is never reached as ASCII, so i is one.
    FoldedUnits x(a.substr(i)), y(b.substr(i));
    while (!x.done() && !y.done()) {
        const char16_t ux = x.next(), uy = y.next();
        if (ux != uy) return ux < uy ? -1 : 1;
    }
    return x.done() && y.done() ? 0 : (x.done() ? -1 : 1);
}

inline bool EqualAt(std::u16string_view hay, size_t at, std::u16string_view needle, unsigned options) {
    if (!(options & QOCaseInsensitiveSearch))
        return std::memcmp(hay.data() + at, needle.data(), needle.size() * sizeof(char16_t)) == 0;
    return CompareViews(hay.substr(at, needle.size()), needle, options) == 0;
}

std::u16string_view ViewOf(const QOString* s) {
    return s ? s->view() : std::u16string_view();
}

} // namespace

QOComparisonResult QOString::compare_options(const QOString* other, unsigned options) const {
    return static_cast<QOComparisonResult>(CompareViews(fUnits, ViewOf(other), options));
}

QOComparisonResult QOString::compare_options_range(const QOString* other, unsigned options,
                                                   QORange range) const {
    std::u16string_view v(fUnits);
    size_t loc = std::min<size_t>(range.location, v.size());
    size_t len = std::min<size_t>(range.length, v.size() - loc);
    return static_cast<QOComparisonResult>(CompareViews(v.substr(loc, len), ViewOf(other), options));
}

bool QOString::isEqualToString(const QOString* other) const {
    if (other == this) return true;
    if (!other || other->fUnits.size() != fUnits.size()) return false;
    return std::memcmp(fUnits.data(), other->fUnits.data(), fUnits.size() * sizeof(char16_t)) == 0;
}

bool QOString::hasPrefix(const QOString* prefix) const {
    std::u16string_view p = ViewOf(prefix);
    return p.size() <= fUnits.size() && EqualAt(fUnits, 0, p, 0);
}

bool QOString::hasSuffix(const QOString* suffix) const {
    std::u16string_view p = ViewOf(suffix);
    return p.size() <= fUnits.size() && EqualAt(fUnits, fUnits.size() - p.size(), p, 0);
}

QORange QOString::rangeOfString_options(const QOString* other, unsigned options) const {
    return rangeOfString_options_range(other, options, QORange{0, fUnits.size()});
}

QORange QOString::rangeOfString_options_range(const QOString* other, unsigned options, QORange range) const {
    const QORange none{static_cast<QOUInteger>(kQONotFound), 0};
    std::u16string_view hay(fUnits), needle = ViewOf(other);
    size_t loc = std::min<size_t>(range.location, hay.size());
    size_t end = loc + std::min<size_t>(range.length, hay.size() - loc);
    if (needle.empty() || needle.size() > end - loc) return none;
    const size_t last = end - needle.size();
    const bool anchored = options & QOAnchoredSearch;
    if (options & QOBackwardsSearch) {
        for (size_t i = last + 1; i-- > loc;) {
            if (EqualAt(hay, i, needle, options)) return {i, needle.size()};
            if (anchored) break;
        }
        return none;
    }
    if (anchored) return EqualAt(hay, loc, needle, options) ? QORange{loc, needle.size()} : none;
    if (!(options & QOCaseInsensitiveSearch)) {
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
    size_t loc = std::min<size_t>(range.location, fUnits.size());
    size_t len = std::min<size_t>(range.length, fUnits.size() - loc);
    if (loc == 0 && len == fUnits.size() && !fMutable) return static_cast<QOString*>(retain()->autorelease());
    return static_cast<QOString*>(QOString::newWithCharacters(fUnits.data() + loc, len)->autorelease());
}

QOString* QOString::stringByAppendingString(const QOString* other) const {
    std::u16string units;
    units.reserve(fUnits.size() + (other ? other->length() : 0));
    units = fUnits;
    if (other) units += other->fUnits;
    return static_cast<QOString*>(QOString::newWithU16String(std::move(units))->autorelease());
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
    if (!fMutable && TriviallyDecomposed(fUnits)) return static_cast<QOString*>(retain()->autorelease());
    std::u16string out;
    QOTextDecompose(fUnits, out); // leaves the text unchanged when it cannot decompose
    return static_cast<QOString*>(QOString::newWithU16String(std::move(out))->autorelease());
}

QORange QOString::rangeOfComposedCharacterSequenceAtIndex(size_t index) const {
    const std::u16string_view v = fUnits;
    const size_t n = v.size();
    if (index >= n) return {static_cast<QOUInteger>(kQONotFound), 0};
    char16_t c = v[index];
    // A printable ASCII unit between units that cannot join it is a sequence of its own.
    if (c >= 0x20 && c < 0x7F && (index == 0 || v[index - 1] < 0x600) &&
        (index + 1 == n || v[index + 1] < 0x300))
        return {index, 1};
    QOTextRange r = QOTextComposedCharacterRangeAt(v, index);
    return {r.location, r.length};
}

QORange QOString::rangeOfComposedCharacterSequencesForRange(QORange range) const {
    QOTextRange r = QOTextComposedCharacterRangeFor(fUnits, {range.location, range.length});
    return {r.location, r.length};
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

constexpr char16_t kSlash = u'/';

// The range of the last path component, ignoring trailing slashes.
std::u16string_view LastComponent(std::u16string_view v) {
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
    std::u16string_view last = LastComponent(fUnits);
    size_t dot = last.find_last_of(u'.');
    if (dot == std::u16string_view::npos || dot == 0 || dot + 1 == last.size()) return emptyString();
    return Autoreleased(std::u16string(last.substr(dot + 1)));
}

QOString* QOString::lastPathComponent() const {
    std::u16string_view last = LastComponent(fUnits);
    if (last.size() == fUnits.size() && !fMutable) return static_cast<QOString*>(retain()->autorelease());
    return Autoreleased(std::u16string(last));
}

QOString* QOString::stringByAppendingPathComponent(const QOString* component) const {
    std::u16string p;
    std::u16string_view c = ViewOf(component);
    p.reserve(fUnits.size() + 1 + c.size());
    p = fUnits;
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
    Standardize(p);
    return Autoreleased(std::move(p));
}

// ---------------------------------------------------------------------------------------------
// QOObject

bool QOString::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOString::Class())) return false;
    return isEqualToString(static_cast<const QOString*>(other));
}

size_t QOString::hash() const {
    if (fMutable) return std::hash<std::u16string_view>()(fUnits);
    size_t h = fHash.load(std::memory_order_relaxed);
    if (h) return h;
    h = std::hash<std::u16string_view>()(fUnits);
    if (!h) h = 1;
    fHash.store(h, std::memory_order_relaxed);
    return h;
}

QOString* QOString::description() const {
    if (fMutable) return static_cast<QOString*>(copy()->autorelease());
    return const_cast<QOString*>(this); // borrowed: it lives as long as the caller's reference
}

QOObject* QOString::copy() const {
    if (!fMutable) return retain();
    return QOString::newWithCharacters(fUnits.data(), fUnits.size());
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
    if (capacity) s->fUnits.reserve(capacity);
    return s;
}

QOMutableString* QOMutableString::mutableString() {
    return static_cast<QOMutableString*>(newMutableString()->autorelease());
}

QOMutableString* QOMutableString::newWithString(const QOString* other) {
    return (new QOMutableString)->initWithString(other);
}

QOMutableString* QOMutableString::initWithString(const QOString* other) {
    if (other) fUnits = other->view();
    return this;
}

void QOMutableString::setString(const QOString* other) {
    if (other == this) return;
    fUnits.assign(ViewOf(other));
    didMutate();
}

void QOMutableString::appendString(const QOString* other) {
    if (!other) return;
    if (other == this) {
        std::u16string copy = fUnits;
        fUnits += copy;
    } else {
        fUnits.append(other->view());
    }
    didMutate();
}

void QOMutableString::appendCharacters(const char16_t* units, size_t count) {
    if (!units || !count) return;
    fUnits.append(units, count);
    didMutate();
}

void QOMutableString::appendCharacter(char16_t unit) {
    fUnits.push_back(unit);
    didMutate();
}

bool QOMutableString::appendUTF8(const char* bytes, size_t byteCount) {
    if (!byteCount) return true;
    if (!bytes || !qo_utf8::Decode(bytes, byteCount, fUnits)) return false;
    didMutate();
    return true;
}

void QOMutableString::setCharacterAtIndex(size_t index, char16_t unit) {
    if (index >= fUnits.size()) return;
    fUnits[index] = unit;
    didMutate();
}

void QOMutableString::replaceCharactersInRange_withString(QORange range, const QOString* replacement) {
    size_t loc = std::min<size_t>(range.location, fUnits.size());
    size_t len = std::min<size_t>(range.length, fUnits.size() - loc);
    if (replacement == this) {
        std::u16string copy = fUnits;
        fUnits.replace(loc, len, copy);
    } else {
        fUnits.replace(loc, len, ViewOf(replacement));
    }
    didMutate();
}

void QOMutableString::deleteCharactersInRange(QORange range) {
    replaceCharactersInRange_withString(range, nullptr);
}

size_t QOMutableString::replaceOccurrencesOfCharacter_withCharacter(char16_t from, char16_t to) {
    size_t count = 0;
    for (char16_t& c : fUnits)
        if (c == from) {
            c = to;
            ++count;
        }
    if (count) didMutate();
    return count;
}

void QOMutableString::decomposeCanonically() {
    if (TriviallyDecomposed(fUnits)) return;
    std::u16string out;
    if (QOTextDecompose(fUnits, out)) {
        fUnits.swap(out);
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
    std::lock_guard<std::mutex> g(sTable->lock);
    QOConstantString*& slot = sTable->byText[key];
    if (!slot) {
        auto* s = new QOConstantString;
        if (!qo_utf8::Decode(key.data(), key.size(), s->fUnits)) {
            // Not expected for the program's own literals: keep what can be read.
            for (unsigned char b : key)
                s->fUnits.push_back(b < 0x80 ? b : 0xFFFD);
        }
        s->makeImmortal();
        slot = s;
    }
    return slot;
}
