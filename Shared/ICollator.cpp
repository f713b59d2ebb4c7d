/*
 * Compares strings and makes byte keys, so that many strings can be sorted by memcmp instead of by
 * repeated collation. The literal collators use the KFString comparisons, while the locale ones go
 * through CompareFullUnits and AppendFullSortKey and differ in the options they pass.
 * TCollationKeys gathers the keys of a set of names in one buffer, large sets partly on the
 * concurrent queue, and answers comparisons, a sorted order and binary searches from it. When the
 * collator makes no key for the first name, the names themselves are compared throughout.
 */
#include "Shared/ICollator.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Text/QOCollator.h"
#include "Platform/Text/QOUnicodeText.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/parallel_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace {

// The collation option bits: compose- and width-insensitive, punctuation significant, digits
// override; plus case-insensitive and digits as numbers as asked.
constexpr uint32_t kBaseCollationOptions = 0x18006;
static_assert(kBaseCollationOptions == (kQOCollateComposeInsensitiveMask | kQOCollateWidthInsensitiveMask |
                                        kQOCollatePunctuationSignificantMask | kQOCollateDigitsOverrideMask));

// A range of `a` kept inside it, so that a bad range never reads outside the string.
KFRange Clamped(const TString& a, KFRange r) {
    // The location is clamped first, so that n - loc is never negative and the second clamp has
    // valid bounds. For a string of 5 units, (3, 10) becomes (3, 2) and (9, 1) becomes (5, 0). A
    // negative location moves to 0 without shortening the length.
    const KFIndex n = a.Length();
    KFIndex loc = std::clamp<KFIndex>(r.location, 0, n);
    KFIndex len = std::clamp<KFIndex>(r.length, 0, n - loc);
    return KFRangeMake(loc, len);
}

// Comparisons and sort keys both take their options from here, which keeps the two in the same
// order.
uint32_t CollationOptions(bool caseSensitive, bool digitsByValue) {
    uint32_t options = kBaseCollationOptions;
    if (!caseSensitive) options |= kQOCollateCaseInsensitiveMask;
    // Numbers that differ only in leading zeros order as the fast name order takes them.
    if (digitsByValue) options |= kQOCollateDigitsAsNumberMask | kQOCollateLeadingZerosMask;
    return options;
}

// The high byte must come first for memcmp to agree with the units: 0x0102 and 0x0201 become 01 02
// and 02 01, in the right order, while low byte first would give 02 01 and 01 02 and reverse them.
void AppendBigEndian(char16_t unit, std::string& key) {
    key.push_back(static_cast<char>(unit >> 8));
    key.push_back(static_cast<char>(unit & 0xFF));
}

int RawRange(const ICollator& self, const TString& a, const TString& b, KFRange r, KFOptionFlags options) {
    // A range that covers all of `a` takes the collator's own two-string comparison. `options`
    // must therefore be the ones `self` uses there, or whole strings and parts would be compared
    // by different rules.
    if (r.location == 0 && r.length >= a.Length()) return self(a, b);
    return static_cast<int>(KFStringCompareWithOptions(a, b, Clamped(a, r), options));
}

} // namespace

int TRawCollator::operator()(const TString& a, const TString& b) const {
    return static_cast<int>(KFStringCompare(a, b, 0));
}

int TRawCollator::operator()(const TString& a, const TString& b, KFRange rangeOfA) const {
    return RawRange(*this, a, b, rangeOfA, 0);
}

int TCaseInsensitiveRawCollator::operator()(const TString& a, const TString& b) const {
    return static_cast<int>(KFStringCompare(a, b, kKFCompareCaseInsensitive));
}

int TCaseInsensitiveRawCollator::operator()(const TString& a, const TString& b, KFRange rangeOfA) const {
    return RawRange(*this, a, b, rangeOfA, kKFCompareCaseInsensitive);
}

int TSystemLocaleCollator::operator()(const TString& a, const TString& b) const {
    return (*this)(a, b, false, true, true);
}

int TSystemLocaleCollator::operator()(const TString& a, const TString& b, KFRange rangeOfA) const {
    // The two-string call is virtual, so a derived collator that inherits this body compares the
    // part with its own options.
    return (*this)(a.SubString(rangeOfA.location, rangeOfA.length), b);
}

int TSystemLocaleCollator::operator()(const TString& a, const TString& b, bool caseSensitive,
                                      bool equivalenceIsEqual, bool digitsByValue) const {
    const long aLength = a.Length(), bLength = b.Length();
    // Settled before any units are fetched: two empty strings are equal, "" against "a" gives -1
    // and "a" against "" gives 1.
    if (aLength == 0 || bLength == 0) return aLength == bLength ? 0 : (bLength == 0 ? 1 : -1);
    // The views passed below point into these two buffers, which must live until the comparison
    // has returned.
    StAutoReleaseUniChars aUnits(a), bUnits(b);
    return CompareFullUnits(
        std::u16string_view(reinterpret_cast<const char16_t*>(aUnits.get()), static_cast<size_t>(aLength)),
        std::u16string_view(reinterpret_cast<const char16_t*>(bUnits.get()), static_cast<size_t>(bLength)),
        caseSensitive, equivalenceIsEqual, digitsByValue);
}

int TSystemLocaleCollator::CompareFullUnits(std::u16string_view a, std::u16string_view b, bool caseSensitive,
                                            bool equivalenceIsEqual, bool digitsByValue) {
    // Tested again here because callers with their own buffers, such as
    // TTypeSelectCollator::CompareUnits, do not pass through the string form.
    if (a.empty() || b.empty()) return a.size() == b.size() ? 0 : (b.empty() ? 1 : -1);
    const uint32_t options = CollationOptions(caseSensitive, digitsByValue);
    bool equivalent = false;
    int32_t order = 0;
    // Equivalence is requested only when it is to count as equal. Otherwise `equivalent` stays
    // false and the strict order alone decides.
    int32_t status = QOCollatorCompareStrings(QOCollatorForOptions(options), a.data(), a.size(), b.data(),
                                              b.size(), equivalenceIsEqual ? &equivalent : nullptr, &order);
    if (status != 0 || (equivalenceIsEqual && equivalent)) return 0;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int TTypeSelectCollator::operator()(const TString& a, const TString& b) const {
    // With digits taken as characters "10" comes before "9", whereas the by-value collators put
    // "9" first.
    return TSystemLocaleCollator::operator()(a, b, false, true, false);
}

int TCaseSensitiveSystemLocaleCollator::operator()(const TString& a, const TString& b) const {
    return TSystemLocaleCollator::operator()(a, b, true, true, true);
}

// ---------------------------------------------------------------------------------------------
// Sort keys

bool ICollator::AppendSortKey(const TString&, std::string&) const {
    // TCollationKeys takes this false as the sign to keep the names and call the comparison
    // operator instead.
    return false;
}

// The literal order is the order of the units, and big-endian bytes order as their units do.
bool TRawCollator::AppendSortKey(const TString& s, std::string& key) const {
    const std::u16string_view units = s.StringRef()->view();
    key.reserve(key.size() + units.size() * 2);
    for (char16_t u : units)
        AppendBigEndian(u, key);
    return true;
}

// The case-insensitive literal order is the order of the simple case foldings' units.
bool TCaseInsensitiveRawCollator::AppendSortKey(const TString& s, std::string& key) const {
    QOTextFoldedUnits folded(s.StringRef()->view());
    // Only a first capacity, taken from the unfolded length; the loop runs until the folding is
    // done, whatever its length.
    key.reserve(key.size() + static_cast<size_t>(s.Length()) * 2);
    while (!folded.done())
        AppendBigEndian(folded.next(), key);
    return true;
}

void TSystemLocaleCollator::PrepareFullComparison(bool caseSensitive, bool digitsByValue) {
    (void)QOCollatorForOptions(CollationOptions(caseSensitive, digitsByValue));
}

void TSystemLocaleCollator::AppendFullSortKey(const TString& s, bool caseSensitive, bool digitsByValue,
                                              std::string& key) {
    if (s.Length() == 0) {
        AppendFullSortKey(std::u16string_view(), caseSensitive, digitsByValue, key);
        return;
    }
    StAutoReleaseUniChars units(s);
    AppendFullSortKey(
        std::u16string_view(reinterpret_cast<const char16_t*>(units.get()), static_cast<size_t>(s.Length())),
        caseSensitive, digitsByValue, key);
}

void TSystemLocaleCollator::AppendFullSortKey(std::u16string_view units, bool caseSensitive,
                                              bool digitsByValue, std::string& key) {
    // An empty string orders before every other one, whatever the collation says of it.
    key.push_back(units.empty() ? '\0' : '\1');
    // The single zero byte is the whole key here. It sorts before every key that starts with 1,
    // just as CompareFullUnits puts an empty string first.
    if (units.empty()) return;
    // A failing collation appends nothing more: failing names then compare equal.
    (void)QOCollatorAppendSortKey(QOCollatorForOptions(CollationOptions(caseSensitive, digitsByValue)),
                                  units.data(), units.size(), key);
}

bool TSystemLocaleCollator::AppendSortKey(const TString& s, std::string& key) const {
    // The two flags must stay those that the two-string operator passes. Changing one side alone
    // would make sorted lists disagree with direct comparisons.
    AppendFullSortKey(s, false, true, key);
    return true;
}

bool TTypeSelectCollator::AppendSortKey(const TString& s, std::string& key) const {
    AppendFullSortKey(s, false, false, key);
    return true;
}

bool TCaseSensitiveSystemLocaleCollator::AppendSortKey(const TString& s, std::string& key) const {
    AppendFullSortKey(s, true, true, key);
    return true;
}

namespace {

// Below this many names a second thread costs more than it saves.
constexpr size_t kKeysPerTask = 4096;

} // namespace

TCollationKeys::TCollationKeys(const ICollator& collator, std::vector<const TString*> names)
    : fCollator(&collator), fCount(names.size()) {
    // SortedOrder keeps each name's position in a 32-bit field, so the count has to fit.
    QO_FATAL_CHECK(fCount < UINT32_MAX, "too many names for one sort");
    fStarts.reserve(fCount + 1);
    fStarts.push_back(0);
    if (fCount == 0) return;
    // Key 0 is made on the calling thread and also shows whether the collator has keys at all. Its
    // answer stands for every name; the results for the others are not looked at.
    if (!collator.AppendSortKey(*names[0], fBytes)) {
        // No keys: the collator compares the names themselves.
        fHasKeys = false;
        fNames = std::move(names);
        return;
    }
    // If key 0 takes 6 bytes, fStarts is now 0, 6. AppendOtherKeys relies on this state and adds
    // one end per further key.
    fStarts.push_back(static_cast<uint32_t>(fBytes.size()));
    AppendOtherKeys(
        [&collator, &names](size_t i, std::string& bytes) { collator.AppendSortKey(*names[i], bytes); });
}

// fHasKeys stays true and no names are kept, so `appendKey` has to produce the same bytes as the
// collator's AppendSortKey: LowerBound compares them with a key made by the collator.
TCollationKeys::TCollationKeys(const ICollator& collator, size_t count,
                               const std::function<void(size_t, std::string&)>& appendKey)
    : fCollator(&collator), fCount(count) {
    QO_FATAL_CHECK(fCount < UINT32_MAX, "too many names for one sort");
    fStarts.reserve(fCount + 1);
    fStarts.push_back(0);
    if (fCount == 0) return;
    appendKey(0, fBytes);
    fStarts.push_back(static_cast<uint32_t>(fBytes.size()));
    AppendOtherKeys(appendKey);
}

void TCollationKeys::AppendOtherKeys(const std::function<void(size_t, std::string&)>& appendKey) {
    // The other keys in pieces, one per processor, on the concurrent queue; the pieces are then
    // joined in order. (The shared collators make keys without changing any state.)
    int32_t processors = 1;
    if (!QOReadActiveProcessorCount(&processors) || processors < 1) processors = 1;
    // With 20000 names and 8 processors, 20000 / 4096 gives 4 pieces, and `per` is 19999 / 4
    // rounded up, 5000. Piece 0 takes names 1 to 5000 and piece 3 takes 15001 to 19999. Below 8192
    // names there is one piece and no task is queued.
    const size_t pieces = std::clamp<size_t>(fCount / kKeysPerTask, 1, static_cast<size_t>(processors));
    const size_t per = (fCount - 1 + pieces - 1) / pieces;
    // Sized before any task starts, and each task writes only its own element, so the pieces need
    // no lock.
    std::vector<std::string> bytes(pieces);
    std::vector<std::vector<uint32_t>> ends(pieces);
    auto piece = [&](size_t p) {
        const size_t from = 1 + p * per, to = std::min(fCount, from + per);
        // With a single name `per` is 0 and both bounds are 1, as key 0 is already made.
        if (from >= to) return;
        bytes[p].reserve((to - from) * 24);
        ends[p].reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            appendKey(i, bytes[p]);
            QO_FATAL_CHECK(bytes[p].size() < UINT32_MAX, "too many bytes of keys for one sort");
            // Ends count from the start of this piece's own buffer, because its place in the
            // joined buffer is not known yet.
            ends[p].push_back(static_cast<uint32_t>(bytes[p].size()));
        }
    };
    if (pieces > 1) {
        TAutoRef<QOGroup*> group(QOGroup::Create());
        QODispatchQueue* queue = QODispatchQueue::globalQueue(kQOQoSClassUserInitiated);
        for (size_t p = 1; p < pieces; ++p)
            group->async(queue, [&piece, p] { piece(p); });
        // The calling thread does a share itself and then waits. The tasks refer to locals of this
        // function and to the caller's names, so none may outlast the wait.
        piece(0);
        group->wait(kQOWaitForever);
    } else {
        piece(0);
    }
    size_t total = fBytes.size();
    for (const std::string& b : bytes)
        total += b.size();
    // Each piece may be within the limit while their sum is not. The sum is checked before any
    // offset is narrowed to 32 bits.
    QO_FATAL_CHECK(total < UINT32_MAX, "too many bytes of keys for one sort");
    fBytes.reserve(total);
    for (size_t p = 0; p < pieces; ++p) {
        // Moves the piece's ends to their final place: with 6 bytes already joined, ends 4 and 9
        // become 10 and 15.
        const size_t base = fBytes.size();
        fBytes += bytes[p];
        // Swapping with an empty string gives the piece's memory back at once, where clear() could
        // keep it until the end.
        std::string().swap(bytes[p]);
        for (uint32_t end : ends[p])
            fStarts.push_back(static_cast<uint32_t>(base + end));
    }
}

int TCollationKeys::Compare(size_t i, size_t j) const {
    if (!fHasKeys) {
        const int c = (*fCollator)(*fNames[i], *fNames[j]);
        return (c > 0) - (c < 0);
    }
    return QOCollatorCompareSortKeys(Key(i), Key(j));
}

std::vector<size_t> TCollationKeys::SortedOrder() const {
    std::vector<size_t> order(fCount);
    if (!fHasKeys) {
        std::iota(order.begin(), order.end(), size_t(0));
        const ICollator& collator = *fCollator;
        const std::vector<const TString*>& names = fNames;
        rstd::parallel_sort(
            order.begin(), order.end(),
            [&collator, &names](size_t a, size_t b) {
                const int c = collator(*names[a], *names[b]);
                // Equal names fall back to their positions, so no two items tie and input order is
                // kept even if the sort is not stable.
                return c != 0 ? c < 0 : a < b;
            },
            nullptr);
        return order;
    }
    // Sorted as small records (where the key is, how long, whose), compared by memcmp.
    struct Record {
        // Points into fBytes, which must not change while the records are in use.
        const unsigned char* key = nullptr;
        uint32_t length = 0;
        uint32_t index = 0;
    };
    std::vector<Record> records(fCount);
    const auto* bytes = reinterpret_cast<const unsigned char*>(fBytes.data());
    for (size_t i = 0; i < fCount; ++i)
        records[i] = {bytes + fStarts[i], static_cast<uint32_t>(fStarts[i + 1] - fStarts[i]),
                      static_cast<uint32_t>(i)};
    rstd::parallel_sort(
        records.begin(), records.end(),
        [](const Record& a, const Record& b) {
            // Only the common length is compared, then the shorter key goes first: 01 41 comes
            // before 01 41 42.
            const int c = std::memcmp(a.key, b.key, std::min(a.length, b.length));
            if (c != 0) return c < 0;
            if (a.length != b.length) return a.length < b.length;
            return a.index < b.index;
        },
        nullptr);
    for (size_t i = 0; i < fCount; ++i)
        order[i] = records[i].index;
    return order;
}

// `order` must be sorted by this same collator, or the binary search has no single turning point.
// For names a, c, c, e, searching c gives 1 and searching f gives 4.
size_t TCollationKeys::LowerBound(const std::vector<size_t>& order, const TString& s) const {
    if (!fHasKeys) {
        const ICollator& collator = *fCollator;
        return static_cast<size_t>(
            std::partition_point(order.begin(), order.end(),
                                 [&](size_t i) { return collator(*fNames[i], s) < 0; }) -
            order.begin());
    }
    std::string probe;
    fCollator->AppendSortKey(s, probe);
    return static_cast<size_t>(
        std::partition_point(order.begin(), order.end(),
                             [&](size_t i) { return QOCollatorCompareSortKeys(Key(i), probe) < 0; }) -
        order.begin());
}

void SortByCollator(std::vector<TString>& names, const ICollator& collator) {
    // The return type is spelled out because a plain lambda would return a copy, which the
    // template's static_assert rejects.
    SortByCollator(names.begin(), names.end(), collator,
                   [](const TString& s) -> const TString& { return s; });
}

// ---------------------------------------------------------------------------------------------
// Shared instances

const TRawCollator& GRawCompare() {
    // Initialised once even when several threads call first, and never deleted, so the reference
    // stays valid while other static objects are destroyed at exit. The four functions below work
    // the same way.
    static const TRawCollator* const sCollator = new TRawCollator;
    return *sCollator;
}

const TCaseInsensitiveRawCollator& GCaseInsensitiveRawCompare() {
    static const TCaseInsensitiveRawCollator* const sCollator = new TCaseInsensitiveRawCollator;
    return *sCollator;
}

const TSystemLocaleCollator& GSystemLocaleCompare() {
    static const TSystemLocaleCollator* const sCollator = new TSystemLocaleCollator;
    return *sCollator;
}

const TTypeSelectCollator& GTypeSelectCompare() {
    static const TTypeSelectCollator* const sCollator = new TTypeSelectCollator;
    return *sCollator;
}

const TCaseSensitiveSystemLocaleCollator& GCaseSensitiveSystemLocaleCompare() {
    static const TCaseSensitiveSystemLocaleCollator* const sCollator = new TCaseSensitiveSystemLocaleCollator;
    return *sCollator;
}
