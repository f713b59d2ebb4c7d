#include "Shared/ICollator.h"

#include "Platform/Text/QOCollator.h"
#include "Shared/TString.h"

#include <algorithm>

namespace {

// The collation option bits: compose- and width-insensitive, punctuation significant, digits
// override; plus case-insensitive and digits as numbers as asked.
constexpr uint32_t kBaseCollationOptions = 0x18006;
static_assert(kBaseCollationOptions == (kQOCollateComposeInsensitiveMask | kQOCollateWidthInsensitiveMask |
                                        kQOCollatePunctuationSignificantMask | kQOCollateDigitsOverrideMask));

// A range of `a` kept inside it, so that a bad range never reads outside the string.
KFRange Clamped(const TString& a, KFRange r) {
    const KFIndex n = a.Length();
    KFIndex loc = std::clamp<KFIndex>(r.location, 0, n);
    KFIndex len = std::clamp<KFIndex>(r.length, 0, n - loc);
    return KFRangeMake(loc, len);
}

int RawRange(const ICollator& self, const TString& a, const TString& b, KFRange r, KFOptionFlags options) {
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
    return (*this)(a.SubString(rangeOfA.location, rangeOfA.length), b);
}

int TSystemLocaleCollator::operator()(const TString& a, const TString& b, bool caseSensitive,
                                      bool equivalenceIsEqual, bool digitsByValue) const {
    const long aLength = a.Length(), bLength = b.Length();
    if (aLength == 0 || bLength == 0) return aLength == bLength ? 0 : (bLength == 0 ? 1 : -1);
    StAutoReleaseUniChars aUnits(a), bUnits(b);
    uint32_t options = kBaseCollationOptions;
    if (!caseSensitive) options |= kQOCollateCaseInsensitiveMask;
    if (digitsByValue) options |= kQOCollateDigitsAsNumberMask;
    bool equivalent = false;
    int32_t order = 0;
    int32_t status = QOCollatorCompareStrings(
        QOCollatorForOptions(options), reinterpret_cast<const char16_t*>(aUnits.get()),
        static_cast<size_t>(aLength), reinterpret_cast<const char16_t*>(bUnits.get()),
        static_cast<size_t>(bLength), equivalenceIsEqual ? &equivalent : nullptr, &order);
    if (status != 0 || (equivalenceIsEqual && equivalent)) return 0;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int TTypeSelectCollator::operator()(const TString& a, const TString& b) const {
    return TSystemLocaleCollator::operator()(a, b, false, true, false);
}

int TCaseSensitiveSystemLocaleCollator::operator()(const TString& a, const TString& b) const {
    return TSystemLocaleCollator::operator()(a, b, true, true, true);
}

const TRawCollator& GRawCompare() {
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
