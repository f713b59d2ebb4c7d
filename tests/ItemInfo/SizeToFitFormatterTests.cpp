// Formatting to fit a field, and the widest text of a date formatter: measured once per font,
// digits, styles, locale and pattern, and measured afresh after a locale change.
#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/RV_TSizeToFitFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QODateFormatter.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <string>

namespace {

// For ordinary digits the attribute is left out altogether and not set to false, so the two kinds
// of dictionary differ by a key.
QODictionary* AttributesWithFont(double size, bool monospacedDigits = false) {
    QOFont* font = QOFont::systemFontOfSize(size);
    if (!monospacedDigits) return QODictionary::dictionaryWithPairs({{QOFontAttributeName, font}});
    return QODictionary::dictionaryWithPairs(
        {{QOFontAttributeName, font}, {QOMonospacedDigitsAttributeName, QOBoolean::True()}});
}

// The formatter library is set up once for the whole suite, while the default locale is saved and
// put back around each test, because one of them changes it for the whole process.
class SizeToFitTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
    // Copied into a string because the pointer belongs to ICU and would not reliably hold the old
    // name once another default is set.
    void SetUp() override { fLocale = uloc_getDefault(); }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(fLocale.c_str(), &status);
        // Sent after the default has been put back, so that whatever is worked out again on this
        // signal uses the restored locale.
        QOSystemChangeSignalsLocaleChanged();
    }
    std::string fLocale;
};

TEST_F(SizeToFitTest, ATextFitsWhenTheStoredWidthHoldsIt) {
    QOAutoreleasePool pool;
    TAutoRef<RV_TSizeToFitFormatter*> formatter(
        static_cast<RV_TSizeToFitFormatter*>((new RV_TSizeToFitFormatter)->init()));
    const TString text("Wednesday, March 4, 2026");
    // The width of 1 is far too small on purpose: measure() below has to give the text's own
    // width, whatever width is stored.
    formatter->updatedSize_attributes(QOSize{1, 20}, AttributesWithFont(13));
    const double width = formatter->measure(text);
    EXPECT_GT(width, 10);
    EXPECT_EQ(formatter->size().height, 20);
    formatter->setSize(QOSize{width, 1});
    EXPECT_TRUE(formatter->fits(text)); // an equal width fits; the height is not compared
    // Half a point too narrow fails even with a height of 100, as the width alone decides.
    formatter->setSize(QOSize{width - 0.5, 100});
    EXPECT_FALSE(formatter->fits(text));
    QOObject* value = nullptr;
    // This formatter only writes texts; turning one back into a value is refused.
    EXPECT_FALSE(formatter->getObjectValue_forString_errorDescription(&value, QOSTR("x"), nullptr));
}

TEST_F(SizeToFitTest, TheWidestDateTextIsMeasuredOncePerFontAndStyle) {
    QOAutoreleasePool pool;
    QODictionary* attributes = AttributesWithFont(11.5);
    TQORef<RV_TValidatingDateFormatter> first = RV_TDateFormatter::fullDateOnlyFormatter(false);
    TQORef<RV_TValidatingDateFormatter> second = RV_TDateFormatter::fullDateOnlyFormatter(false);
    // The cache is shared by the whole process and may hold entries of other tests, so the checks
    // compare with this count and not with fixed numbers.
    const size_t before = MaxDateFormatterSizeCacheCountForTesting();
    const QOSize widest = MaxFormatterSizeForAttributes(first.get(), attributes);
    EXPECT_EQ(MaxDateFormatterSizeCacheCountForTesting(), before + 1);
    // The second formatter was asked for separately but has the same style, so it finds the first
    // one's entry and the count stays.
    const QOSize again = MaxFormatterSizeForAttributes(second.get(), attributes);
    EXPECT_EQ(MaxDateFormatterSizeCacheCountForTesting(), before + 1);
    EXPECT_EQ(widest, again);

    // The widest of 84 dates is at least as wide as any one of them.
    QOGregorianDate day = QOAbsoluteTimeGetGregorianDate(QOCalendarNow());
    // Only month and day are replaced; the year is the current one. Any date of the measured set
    // would do, because the widest text can't be narrower than a single one.
    day.month = 9;
    day.day = 23;
    const TString one(first->stringFromDate(
        QODate::dateWithTimeIntervalSinceReferenceDate(QOGregorianDateGetAbsoluteTime(day))));
    EXPECT_GE(widest.width, TextSizeWithAttributes(one, attributes).width);
    EXPECT_GT(widest.height, 0);

    // Another style, another font size and fixed-width digits are other keys.
    MaxFormatterSizeForAttributes(RV_TDateFormatter::shortDateOnlyFormatter(false).get(), attributes);
    MaxFormatterSizeForAttributes(first.get(), AttributesWithFont(12.5));
    MaxFormatterSizeForAttributes(first.get(), AttributesWithFont(11.5, true));
    // One entry from the full style at 11.5, and one each for the short style, the size 12.5 and
    // the fixed-width digits: four in all.
    EXPECT_EQ(MaxDateFormatterSizeCacheCountForTesting(), before + 4);
}

TEST_F(SizeToFitTest, WithoutAFontOrADateFormatterThereIsNothingToMeasure) {
    QOAutoreleasePool pool;
    TQORef<RV_TValidatingDateFormatter> formatter = RV_TDateFormatter::mediumDateTimeFormatter(false);
    const size_t before = MaxDateFormatterSizeCacheCountForTesting();
    // Neither an empty dictionary nor a null one names a font. The answer is a zero size, and the
    // count below shows that this answer is not cached.
    EXPECT_EQ(MaxFormatterSizeForAttributes(formatter.get(), QODictionary::dictionary()), QOSize{});
    EXPECT_EQ(MaxFormatterSizeForAttributes(formatter.get(), nullptr), QOSize{});
    EXPECT_EQ(MaxDateFormatterSizeCacheCountForTesting(), before);
    EXPECT_EQ(MaxFormatterSizeForAttributes(nullptr, AttributesWithFont(13)), QOSize{});
    // Any other formatter measures nothing.
    TAutoRef<QOFormatter*> other(static_cast<QOFormatter*>((new QOFormatter)->init()));
    EXPECT_EQ(MaxFormatterSizeForAttributes(other.get(), AttributesWithFont(13)), QOSize{});
}

TEST_F(SizeToFitTest, TheWidestDateTextFollowsALocaleChange) {
    QOAutoreleasePool pool;
    QODictionary* attributes = AttributesWithFont(14.5);
    UErrorCode status = U_ZERO_ERROR;
    // Both locales are set explicitly, so the comparison does not depend on the one the tests are
    // started with.
    uloc_setDefault("en_US", &status);
    QOSystemChangeSignalsLocaleChanged();
    TQORef<RV_TValidatingDateFormatter> formatter = RV_TDateFormatter::fullDateOnlyFormatter(false);
    const QOSize english = MaxFormatterSizeForAttributes(formatter.get(), attributes);

    // ICU calls return at once when the status passed in already holds an error, so it is cleared
    // before it is used again.
    status = U_ZERO_ERROR;
    uloc_setDefault("de_DE", &status);
    QOSystemChangeSignalsLocaleChanged();
    // The same formatter, its styles and font unchanged: the German texts are measured.
    const QOSize german = MaxFormatterSizeForAttributes(formatter.get(), attributes);
    // Equal widths would mean that the English entry was found again after the change.
    EXPECT_NE(english.width, german.width);
    QOGregorianDate day = QOAbsoluteTimeGetGregorianDate(QOCalendarNow());
    day.month = 9;
    day.day = 24; // a Mittwoch in some year, a long weekday name beside the longest month names
    const TString text(formatter->stringFromDate(
        QODate::dateWithTimeIntervalSinceReferenceDate(QOGregorianDateGetAbsoluteTime(day))));
    EXPECT_GE(german.width, TextSizeWithAttributes(text, attributes).width);
    // A formatter obtained after the change agrees with the one made before it, so both now stand
    // for the German texts.
    EXPECT_EQ(
        MaxFormatterSizeForAttributes(RV_TDateFormatter::fullDateOnlyFormatter(false).get(), attributes),
        german);
}

} // namespace
