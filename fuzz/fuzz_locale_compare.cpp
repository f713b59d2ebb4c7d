// The locale comparison of names from the file system: for any two strings, under every flag set
// of the comparison (each of the six flags on or off) and in English and Swedish, the comparison
// never fails, is antisymmetric, compares a string with itself as equal, and with forced ordering
// answers equal only for equal strings. The collation keys of the two strings under the same flags
// and locale, where they differ, order them as the comparison does.
//
// Input, by lines: 0 and 1 are the two strings.
#include "support/FuzzSupport.h"

#include "Platform/Object/KFCollationKey.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCollator.h"

#include <string>

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const Lines lines(data, size);
    QOString* a = String(lines[0]);
    QOString* b = String(lines[1]);
    static const KFOptionFlags kFlags[] = {kKFCompareCaseInsensitive,  kKFCompareNonliteral,
                                           kKFCompareLocalized,        kKFCompareNumerically,
                                           kKFCompareWidthInsensitive, kKFCompareForcedOrdering};
    QOLocale* locales[] = {QOLocale::localeWithLocaleIdentifier(QOSTR("en_US")),
                           QOLocale::localeWithLocaleIdentifier(QOSTR("sv_SE"))};
    const KFRange ra = KFRangeMake(0, KFIndex(a->length()));
    const KFRange rb = KFRangeMake(0, KFIndex(b->length()));
    const bool same = a->isEqualToString(b);
    for (QOLocale* locale : locales)
        for (unsigned set = 0; set < 64; ++set) {
            KFOptionFlags flags = 0;
            for (unsigned bit = 0; bit < 6; ++bit)
                if (set & (1u << bit)) flags |= kFlags[bit];
            const int ab = KFStringCompareWithOptionsAndLocale(a, b, ra, flags, locale);
            const int ba = KFStringCompareWithOptionsAndLocale(b, a, rb, flags, locale);
            QO_FATAL_CHECK(ab >= -1 && ab <= 1, "a result outside -1, 0, 1");
            QO_FATAL_CHECK(ab == -ba, "the comparison is not antisymmetric");
            QO_FATAL_CHECK(KFStringCompareWithOptionsAndLocale(a, a, ra, flags, locale) == 0,
                           "a string differs from itself");
            if (same) QO_FATAL_CHECK(ab == 0, "equal strings compare unequal");
            if (flags & kKFCompareForcedOrdering)
                QO_FATAL_CHECK((ab == 0) == same, "forced ordering answers equal");
            std::string ka, kb;
            if (KFStringAppendCollationKey(a, flags, locale, ka) &&
                KFStringAppendCollationKey(b, flags, locale, kb)) {
                const int keys = QOCollatorCompareSortKeys(ka, kb);
                QO_FATAL_CHECK(keys == 0 || keys == ab, "the keys order otherwise than the comparison");
                if (same) QO_FATAL_CHECK(keys == 0, "equal strings have different keys");
            }
        }
}
