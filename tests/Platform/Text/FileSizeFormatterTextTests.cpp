/*
 * Checks the text made from byte counts and the number formatter whose separators it shares.
 * Text() turns each result of QOCreateFileSizeText into a std::string, so the first two tests
 * compare plain text. The third test drives a QONumberFormatter directly, from number to string
 * and back. The expected commas and points hold only while the process runs under en_US.
 */
#include "Platform/Text/QOFileSizeText.h"

#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QONumberFormatter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// A null result becomes "(null)", which no expectation here contains, so a failed creation shows
// as an ordinary mismatch instead of a null dereference.
std::string Text(long long size, uint64_t options) {
    QOStrong<QOString> s = QOStrong<QOString>::Adopt(QOCreateFileSizeText(size, options));
    return s ? s->utf8() : std::string("(null)");
}

TEST(FileSizeFormatterText, UnitsRoundingAndZeroForms) {
    const uint64_t word = kQOFileSizeZeroAsWord;
    // 999949999 is 999.949999 MB and rounds to 999.9, while 999950000 would round to 1000.0 MB and
    // so moves up to 1 GB. With the zero word, the smallest allowed unit is named: MB out of MB
    // and GB. The magnitude of LLONG_MIN does not fit in a long long, so its row covers the
    // negation edge.
    const struct {
        long long size;
        uint64_t options;
        const char* text;
    } cases[] = {
        {0, 0, "0 bytes"},
        {0, kQOFileSizeZeroAsNumber, "0 bytes"},
        {0, word, "Zero bytes"},
        {0, word | kQOFileSizeUnitKB, "Zero KB"},
        {0, word | kQOFileSizeUnitMB | kQOFileSizeUnitGB, "Zero MB"},
        {1, 0, "1 byte"},
        {-1, 0, "-1 bytes"},
        {999, 0, "999 bytes"},
        {999999, 0, "1 MB"},
        {999950000, 0, "1 GB"},
        {999949999, 0, "999.9 MB"},
        {1000, kQOFileSizeUnitBytes, "1,000 bytes"},
        // A unit that is not allowed is skipped, and rounding moves only to allowed units.
        {999999, kQOFileSizeUnitBytes | kQOFileSizeUnitMB, "999,999 bytes"},
        {1000000, kQOFileSizeUnitBytes | kQOFileSizeUnitMB, "1 MB"},
        {1, kQOFileSizeUnitMB, "0.1 MB"}, // never 0 of a unit for a size above 0
        {2500000000LL, kQOFileSizeUnitKB, "2,500,000 KB"},
        {1500000000000LL, 0, "1.5 TB"},
        {1500000000000000LL, 0, "1.5 PB"},
        {LLONG_MAX, 0, "9.2 EB"},
        {LLONG_MIN, 0, "-9.2 EB"},
        {3000000, kQOFileSizeStableWidth, "3.0 MB"},
        {3000000, kQOFileSizeDecimalUnits, "3 MB"}, // the passed-through bit changes nothing
        // Bits outside the unit field and the named options are ignored.
        {3000000, 0x80, "3 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.size, c.options), c.text) << c.size << " options " << std::hex << c.options;
}

TEST(FileSizeFormatterText, NumbersFollowTheFormatterLocale) {
    // The size text uses the current locale's separators, as the number formatter of that locale
    // writes them (the test main pins en_US).
    QOStrong<QONumberFormatter> f = QOStrong<QONumberFormatter>::Adopt(
        (new QONumberFormatter)->initWithLocaleIdentifier_style(nullptr, QONumberFormatterDecimalStyle));
    std::u16string grouped;
    ASSERT_TRUE(f->formatInt64(1234567, grouped));
    EXPECT_EQ(grouped, u"1,234,567");
    // Limiting the unit to bytes keeps all seven digits, so the grouping can be compared with the
    // formatter's own output above.
    EXPECT_EQ(Text(1234567, kQOFileSizeUnitBytes), "1,234,567 bytes");
}

TEST(FileSizeFormatterText, NumberFormatterObjectForms) {
    // Declared first so that it is destroyed last, after the formatter.
    QOAutoreleasePool pool;
    QOStrong<QONumberFormatter> system = QOStrong<QONumberFormatter>::Adopt(
        (new QONumberFormatter)
            ->initWithLocaleIdentifier_style(QOString::emptyString(), QONumberFormatterNoStyle));
    EXPECT_EQ(system->localeIdentifier()->utf8(), "");
    EXPECT_EQ(system->maximumFractionDigits(), 0);
    EXPECT_EQ(system->stringForObjectValue(QONumber::numberWithLongLong(-12345))->utf8(), "-12345");
    // Only number objects are formatted; a string gives null even when its text is numeric.
    EXPECT_EQ(system->stringForObjectValue(QOSTR("12")), nullptr);
    QONumber* n = system->numberFromString(QOSTR("42"));
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->isFloatType());
    EXPECT_EQ(n->longLongValue(), 42);
    n = system->numberFromString(QOSTR("2.5"));
    ASSERT_NE(n, nullptr);
    EXPECT_DOUBLE_EQ(n->doubleValue(), 2.5);
    // Trailing characters reject the whole string; the valid prefix 2.5 is not returned.
    EXPECT_EQ(system->numberFromString(QOSTR("2.5x")), nullptr);
    EXPECT_EQ(system->numberFromString(QOSTR("")), nullptr);
    // Both start at 9 so that the zeros expected below prove that a failed parse resets its
    // outputs.
    size_t read = 9;
    long long v = 9;
    EXPECT_FALSE(system->parseInt64(u"x1", 2, v, read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(v, 0);
}

} // namespace
