// Collators: how two strings compare, for the comparisons that callers may vary (prefix, suffix
// and substring tests, search-field matching, type-to-select, extension tests, numbering rules).
//
// Five stateless collators, each with one shared instance that any thread may use:
//   GRawCompare                        literal, unit by unit
//   GCaseInsensitiveRawCompare         literal, ignoring case
//   GSystemLocaleCompare               the locale's collation, case-insensitive, digits by value
//   GTypeSelectCompare                 the locale's collation, case-insensitive, digits as characters
//   GCaseSensitiveSystemLocaleCompare  the locale's collation, case-sensitive, digits by value
// The locale collators also fold full-width into half-width forms and precomposed into decomposed
// letters. A comparison answers negative, 0 or positive.
//
// Sorting many names: every shared collator also makes sort keys, byte strings whose memcmp order
// is exactly its two-string order. SortByCollator (below) makes one key per name, sorts the keys
// on all processors and reorders the names; TCollationKeys holds the keys of a set of names for a
// caller that sorts them more than once.
#pragma once

#include "Platform/Object/KFTypes.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class TString;

class ICollator {
public:
    virtual ~ICollator() = default;
    virtual int operator()(const TString& a, const TString& b) const = 0;
    // Compares the range of `a` with the whole of `b`.
    virtual int operator()(const TString& a, const TString& b, KFRange rangeOfA) const = 0;
    // Appends the sort key of `s` to `key` and answers true: two keys compare (memcmp, a key that
    // is a prefix of the other first) as this collator's two-string slot compares the strings. A
    // collator without keys answers false and appends nothing; it is then asked to compare.
    virtual bool AppendSortKey(const TString& s, std::string& key) const;
};

class TRawCollator : public ICollator {
public:
    int operator()(const TString& a, const TString& b) const override;
    int operator()(const TString& a, const TString& b, KFRange rangeOfA) const override;
    // The units, high byte first.
    bool AppendSortKey(const TString& s, std::string& key) const override;
};

class TCaseInsensitiveRawCollator : public ICollator {
public:
    int operator()(const TString& a, const TString& b) const override;
    int operator()(const TString& a, const TString& b, KFRange rangeOfA) const override;
    // The units of the simple case folding, high byte first.
    bool AppendSortKey(const TString& s, std::string& key) const override;
};

class TSystemLocaleCollator : public ICollator {
public:
    int operator()(const TString& a, const TString& b) const override;
    // The range of `a` (as TString::SubString takes it) against `b`, with the options of the
    // receiving collator.
    int operator()(const TString& a, const TString& b, KFRange rangeOfA) const override;
    // The full comparison: an empty string orders first; otherwise the locale's collation with
    // width and composition folded and the given options. A failing collation compares equal.
    int operator()(const TString& a, const TString& b, bool caseSensitive, bool equivalenceIsEqual,
                   bool digitsByValue) const;
    // The same comparison of two unit sequences (any thread): the string form above compares the
    // strings' units through it, so a caller holding the units in a buffer of its own gets the
    // strings' answer without making them.
    static int CompareFullUnits(std::u16string_view a, std::u16string_view b, bool caseSensitive,
                                bool equivalenceIsEqual, bool digitsByValue);
    // The key of the full comparison with the same options: a first byte that puts the empty
    // string first, then the collation library's sort key (none when the collation fails, so that
    // failing names compare equal).
    bool AppendSortKey(const TString& s, std::string& key) const override;
    static void AppendFullSortKey(const TString& s, bool caseSensitive, bool digitsByValue, std::string& key);
    // The same key of a unit sequence (any thread), for a caller holding the units in a buffer.
    static void AppendFullSortKey(std::u16string_view units, bool caseSensitive, bool digitsByValue,
                                  std::string& key);
    // Makes the locale collator of the full comparison with these options now (any thread), so
    // that the first comparison finds it made (see QOCollatorReadEnvironment).
    static void PrepareFullComparison(bool caseSensitive, bool digitsByValue);
};

class TTypeSelectCollator : public TSystemLocaleCollator {
public:
    using TSystemLocaleCollator::operator();
    int operator()(const TString& a, const TString& b) const override;
    // The two-string comparison of the strings whose units these are.
    static int CompareUnits(std::u16string_view a, std::u16string_view b) {
        return CompareFullUnits(a, b, false, true, false);
    }
    bool AppendSortKey(const TString& s, std::string& key) const override;
    // The key AppendSortKey makes of the string whose units these are.
    static void AppendUnitsSortKey(std::u16string_view units, std::string& key) {
        AppendFullSortKey(units, false, false, key);
    }
};

class TCaseSensitiveSystemLocaleCollator : public TSystemLocaleCollator {
public:
    using TSystemLocaleCollator::operator();
    int operator()(const TString& a, const TString& b) const override;
    bool AppendSortKey(const TString& s, std::string& key) const override;
};

const TRawCollator& GRawCompare();
const TCaseInsensitiveRawCollator& GCaseInsensitiveRawCompare();
const TSystemLocaleCollator& GSystemLocaleCompare();
const TTypeSelectCollator& GTypeSelectCompare();
const TCaseSensitiveSystemLocaleCollator& GCaseSensitiveSystemLocaleCompare();

// -- Sorting names through keys.

// The sort keys of a sequence of names under one collator, made once (in pieces on all
// processors for a large sequence, so AppendSortKey must only read shared state), in one buffer.
// The names must outlive the object only when the collator makes no keys (it then compares the
// names).
class TCollationKeys {
public:
    TCollationKeys(const ICollator& collator, std::vector<const TString*> names);
    // The keys of `count` names that are not strings: `appendKey(i, bytes)` appends name i's key
    // under `collator` (which must make keys) to `bytes`, for many i at once on several threads.
    TCollationKeys(const ICollator& collator, size_t count,
                   const std::function<void(size_t, std::string&)>& appendKey);

    size_t Count() const { return fCount; }
    // Names i and j in the collator's order: negative, 0 or positive.
    int Compare(size_t i, size_t j) const;
    // The positions of the names in the collator's order, on all processors (rstd::parallel_sort);
    // names that compare equal keep their order, so the result is the stable sort's.
    std::vector<size_t> SortedOrder() const;
    // The first position of `order` (this object's SortedOrder) whose name is not below `s` in
    // the collator's order, or order.size(): a binary search that makes the key of `s` once.
    size_t LowerBound(const std::vector<size_t>& order, const TString& s) const;

private:
    std::string_view Key(size_t i) const {
        return std::string_view(fBytes).substr(fStarts[i], fStarts[i + 1] - fStarts[i]);
    }
    // Keys [1, fCount) by `appendKey`, in pieces on the concurrent queue, after key 0.
    void AppendOtherKeys(const std::function<void(size_t, std::string&)>& appendKey);

    const ICollator* fCollator;
    size_t fCount;
    bool fHasKeys = true;
    std::string fBytes;                 // the keys, one after the other
    std::vector<uint32_t> fStarts;      // where key i begins; one more entry for the end
    std::vector<const TString*> fNames; // kept only for a collator without keys
};

// Sorts items that carry names (`nameOf(item)` answers a reference to the item's name) by a
// collator, through one key per name: stable, and the order of the collator's own comparison.
template <class RandomIt, class NameOf>
void SortByCollator(RandomIt first, RandomIt last, const ICollator& collator, NameOf&& nameOf) {
    using Value = typename std::iterator_traits<RandomIt>::value_type;
    static_assert(std::is_lvalue_reference_v<decltype(nameOf(*first))>,
                  "nameOf answers a reference to the name");
    const size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    std::vector<const TString*> names;
    names.reserve(n);
    for (RandomIt it = first; it != last; ++it)
        names.push_back(&static_cast<const TString&>(nameOf(*it)));
    const std::vector<size_t> order = TCollationKeys(collator, std::move(names)).SortedOrder();
    std::vector<Value> sorted;
    sorted.reserve(n);
    for (size_t i : order)
        sorted.push_back(std::move(first[static_cast<std::ptrdiff_t>(i)]));
    std::move(sorted.begin(), sorted.end(), first);
}

// Sorts names by a collator (as above).
void SortByCollator(std::vector<TString>& names, const ICollator& collator);
