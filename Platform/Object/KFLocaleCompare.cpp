// Locale comparison of strings with comparison flags, over the shared collators of the text layer.
#include "Platform/Object/KFCollationKey.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCollator.h"

#include <algorithm>
#include <cstring>

namespace {

// The collator options of the flags. Names are compared with their punctuation and blanks.
uint32_t CollatorOptions(KFOptionFlags flags) {
    uint32_t options = kQOCollatePunctuationSignificantMask;
    if (flags & kKFCompareCaseInsensitive) options |= kQOCollateCaseInsensitiveMask;
    if (flags & kKFCompareNonliteral) options |= kQOCollateComposeInsensitiveMask;
    if (flags & kKFCompareNumerically) options |= kQOCollateDigitsAsNumberMask;
    if (flags & kKFCompareWidthInsensitive) options |= kQOCollateWidthInsensitiveMask;
    return options;
}

const QOCollatorLocaleTable* RootTable() {
    static const QOCollatorLocaleTable* const sRoot = QOCollatorTableForLocale("");
    return sRoot;
}

int UnitOrder(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) {
    const size_t n = std::min(aLength, bLength);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

} // namespace

// The C and POSIX locales ("en_US_POSIX", as the Unicode library names them when the environment
// sets them) collate in the root order, as the shared collators of the environment's locale do:
// their own tailoring tells capitals from small letters at the first level, which no name order
// that folds case (the fast name order of every English locale) can agree with.
const QOCollatorLocaleTable* QOLocale::collatorTable() const {
    const QOCollatorLocaleTable* t = fCollatorTable.load(std::memory_order_acquire);
    if (!t) {
        QOAutoreleasePool pool;
        const char* identifier = fIdentifier ? fIdentifier->UTF8String() : "";
        for (const char* posix : {"en_US_POSIX", "c", "posix"})
            if (std::strcmp(identifier, posix) == 0) identifier = "";
        t = QOCollatorTableForLocale(identifier);
        fCollatorTable.store(t, std::memory_order_release);
    }
    return t;
}

KFComparisonResult KFStringCompareWithOptionsAndLocale(KFStringRef a, KFStringRef b, KFRange rangeOfA,
                                                       KFOptionFlags options, KFLocaleRef locale) {
    const char16_t* aUnits = a ? a->characters() : u"";
    const size_t aAll = a ? a->length() : 0;
    const size_t start = std::min<size_t>(aAll, static_cast<size_t>(std::max<KFIndex>(0, rangeOfA.location)));
    const size_t aLength =
        std::min<size_t>(aAll - start, static_cast<size_t>(std::max<KFIndex>(0, rangeOfA.length)));
    aUnits += start;
    const char16_t* bUnits = b ? b->characters() : u"";
    const size_t bLength = b ? b->length() : 0;

    const QOCollatorLocaleTable* table =
        (options & kKFCompareLocalized) && locale ? locale->collatorTable() : RootTable();
    const uint32_t collatorOptions = CollatorOptions(options);
    int32_t order = 0;
    const QOCollator* collator = QOCollatorForLocaleAndOptions(table, collatorOptions);
    if (QOCollatorCompareStrings(collator, aUnits, aLength, bUnits, bLength, nullptr, &order) != 0)
        order = UnitOrder(aUnits, aLength, bUnits, bLength); // no collator: unit order
    if (order != 0 || !(options & kKFCompareForcedOrdering)) return static_cast<KFComparisonResult>(order);
    // Equal numbers written with different leading zeros: the fewer zeros first, as the fast name
    // order and the shared collators have it.
    if ((collatorOptions & kQOCollateDigitsAsNumberMask) &&
        QOCollatorCompareStrings(
            QOCollatorForLocaleAndOptions(table, collatorOptions | kQOCollateLeadingZerosMask), aUnits,
            aLength, bUnits, bLength, nullptr, &order) == 0 &&
        order != 0)
        return static_cast<KFComparisonResult>(order);
    // Equal under the flags: keep case and width, then the units.
    const uint32_t strict =
        collatorOptions & ~(kQOCollateCaseInsensitiveMask | kQOCollateWidthInsensitiveMask);
    if (strict != collatorOptions &&
        QOCollatorCompareStrings(QOCollatorForLocaleAndOptions(table, strict), aUnits, aLength, bUnits,
                                 bLength, nullptr, &order) == 0 &&
        order != 0)
        return static_cast<KFComparisonResult>(order);
    return static_cast<KFComparisonResult>(UnitOrder(aUnits, aLength, bUnits, bLength));
}

bool KFStringAppendCollationKey(KFStringRef s, KFOptionFlags options, KFLocaleRef locale, std::string& key) {
    const QOCollatorLocaleTable* table =
        (options & kKFCompareLocalized) && locale ? locale->collatorTable() : RootTable();
    const QOCollator* collator = QOCollatorForLocaleAndOptions(table, CollatorOptions(options));
    return QOCollatorAppendSortKey(collator, s ? s->characters() : u"", s ? s->length() : 0, key) == 0;
}
