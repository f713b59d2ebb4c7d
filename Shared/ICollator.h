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
#pragma once

#include "Platform/Object/KFTypes.h"

class TString;

class ICollator {
public:
    virtual ~ICollator() = default;
    virtual int operator()(const TString& a, const TString& b) const = 0;
    // Compares the range of `a` with the whole of `b`.
    virtual int operator()(const TString& a, const TString& b, KFRange rangeOfA) const = 0;
};

class TRawCollator : public ICollator {
public:
    int operator()(const TString& a, const TString& b) const override;
    int operator()(const TString& a, const TString& b, KFRange rangeOfA) const override;
};

class TCaseInsensitiveRawCollator : public ICollator {
public:
    int operator()(const TString& a, const TString& b) const override;
    int operator()(const TString& a, const TString& b, KFRange rangeOfA) const override;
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
};

class TTypeSelectCollator : public TSystemLocaleCollator {
public:
    using TSystemLocaleCollator::operator();
    int operator()(const TString& a, const TString& b) const override;
};

class TCaseSensitiveSystemLocaleCollator : public TSystemLocaleCollator {
public:
    using TSystemLocaleCollator::operator();
    int operator()(const TString& a, const TString& b) const override;
};

const TRawCollator& GRawCompare();
const TCaseInsensitiveRawCollator& GCaseInsensitiveRawCompare();
const TSystemLocaleCollator& GSystemLocaleCompare();
const TTypeSelectCollator& GTypeSelectCompare();
const TCaseSensitiveSystemLocaleCollator& GCaseSensitiveSystemLocaleCompare();
