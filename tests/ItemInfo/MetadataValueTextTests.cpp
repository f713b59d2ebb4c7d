// What the browser knows of metadata attributes, and the text of one value: durations, photographic
// values, coordinates, scaled units, coded values, arrays, dimensions and dates.
#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// No schema answers are set in this suite, so value types and display names come from the schema
// as it stands.
class MetadataValueTextTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
};

// Returning a std::string copies the characters before a temporary TString is destroyed, and lets
// a failed comparison print the text.
std::string S(const TString& s) {
    return s.c_str();
}

QONumber* N(double v) {
    return QONumber::numberWithDouble(v);
}

// Integers need their own helper because a double can't hold every long long: 9007199254740993,
// used below, would be rounded to 9007199254740992.
QONumber* I(long long v) {
    return QONumber::numberWithLongLong(v);
}

// The defaults ask for format 0 and, with -1, for the attribute's own number of digits. The null
// units pointer means that each text carries its unit.
std::string Text(KFStringRef attribute, const QOObject* value, const QOObject* second = nullptr,
                 int32_t digits = -1) {
    return S(UGlimraAttribute::ValueAsString(TString(attribute), value, second, 0, digits, nullptr));
}

// Hours appear from 3600 seconds on and are never folded into days: 1000000000 seconds are 277777
// hours (999997200 seconds), leaving 2800 seconds, which are 46 minutes and 40 seconds. A negative
// duration has no text.
TEST_F(MetadataValueTextTest, DurationsInMinutesAndSecondsThenHours) {
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},
        {7, "00:07"},
        {3599, "59:59"},
        {3600, "01:00:00"},
        {359999, "99:59:59"},
        {360000, "100:00:00"},
        {1000000000, "277777:46:40"},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(TAsDuration().FormatAsString(c.seconds)), c.text) << c.seconds;
    EXPECT_EQ(S(TAsDuration::FormatAsTwoDigits(7)), "07");
    EXPECT_EQ(S(TAsDuration::FormatAsTwoDigits(42)), "42");
}

TEST_F(MetadataValueTextTest, AttributeKnowledge) {
    // An empty substitute means that the attribute is dropped. Of each width and height pair only
    // the height maps to the combined dimensions, so the pair is offered once.
    EXPECT_EQ(S(UGlimraAttribute::SubstituteAttribute(TString(kMDItemPixelWidth))), "");
    EXPECT_EQ(S(UGlimraAttribute::SubstituteAttribute(TString(kMDItemResolutionWidthDPI))), "");
    EXPECT_EQ(S(UGlimraAttribute::SubstituteAttribute(TString(kMDItemPixelHeight))),
              "kMDItemPixelDimensions");
    EXPECT_EQ(S(UGlimraAttribute::SubstituteAttribute(TString(kMDItemPageHeight))), "kMDItemPageDimensions");
    EXPECT_EQ(S(UGlimraAttribute::SubstituteAttribute(TString(kMDItemTitle))), "kMDItemTitle");

    // The browser's own names come from its table; two share one text.
    EXPECT_EQ(S(UGlimraAttribute::DisplayName(TString(kMDItemPageDimensions))),
              S(LocalizedStringOrKey(KFSTR("IN_MD4"))));
    EXPECT_EQ(S(UGlimraAttribute::DisplayName(TString(kMDItemResolutionDimensions))),
              S(UGlimraAttribute::DisplayName(TString(kMDItemPageDimensions))));
    EXPECT_EQ(S(UGlimraAttribute::DisplayName(TString(kMDItemPixelDimensions))), "Dimensions");
    EXPECT_EQ(S(UGlimraAttribute::DisplayName(TString(kMDItemTitle))), "Title");
    // An attribute without a display name falls back to its raw name, so callers can't use an
    // empty string to detect it.
    EXPECT_EQ(S(UGlimraAttribute::DisplayName(TString("kMDItemNoSuchThing"))), "kMDItemNoSuchThing");

    // A file size can be both totalled and averaged, so PrefersTotal has to decide between the
    // two. The ISO speed below can only be averaged.
    EXPECT_TRUE(UGlimraAttribute::CanBeTotaled(TString(kMDItemFSSize)));
    EXPECT_TRUE(UGlimraAttribute::CanBeAveraged(TString(kMDItemFSSize)));
    EXPECT_TRUE(UGlimraAttribute::PrefersTotal(TString(kMDItemFSSize)));
    EXPECT_TRUE(UGlimraAttribute::CanBeAveraged(TString(kMDItemISOSpeed)));
    EXPECT_FALSE(UGlimraAttribute::CanBeTotaled(TString(kMDItemISOSpeed)));
    EXPECT_TRUE(UGlimraAttribute::CanBeRanged(TString(kMDItemContentCreationDate)));
    EXPECT_TRUE(UGlimraAttribute::CanBeRanged(TString(kMDItemFNumber)));
    EXPECT_FALSE(UGlimraAttribute::CanBeRanged(TString(kMDItemAuthors)));

    EXPECT_EQ(UGlimraAttribute::MaxUniqueValuesToDisplay(TString(kMDItemAuthors)), 10u);
    EXPECT_EQ(UGlimraAttribute::MaxUniqueValuesToDisplay(TString(kMDItemCopyright)), 2u);
    EXPECT_EQ(UGlimraAttribute::MaxUniqueValuesToDisplay(TString(kMDItemWhereFroms)), 3u);
    EXPECT_EQ(UGlimraAttribute::MaxUniqueValuesToDisplay(TString(kMDItemAlternateNames)), 5u);

    EXPECT_TRUE(UGlimraAttribute::HasNumericValues(TString(kMDItemPixelHeight)));
    EXPECT_TRUE(UGlimraAttribute::HasBoolValues(TString(kMDItemFlashOnOff)));
    EXPECT_TRUE(UGlimraAttribute::HasDateValues(TString(kMDItemLastUsedDate)));
    EXPECT_TRUE(UGlimraAttribute::IsMultiValued(TString(kMDItemAuthors)));
    EXPECT_FALSE(UGlimraAttribute::IsMultiValued(TString(kMDItemTitle)));
    // An attribute the schema does not know has no value type.
    for (const char* unknown : {"kMDItemPixelDimensions", "rovanNoSuchThing"}) {
        EXPECT_FALSE(UGlimraAttribute::HasNumericValues(TString(unknown)));
        EXPECT_FALSE(UGlimraAttribute::HasDateValues(TString(unknown)));
        EXPECT_FALSE(UGlimraAttribute::IsMultiValued(TString(unknown)));
        // Type 0 stands for no known type, which is why the three checks above answer false
        // instead of guessing.
        EXPECT_EQ(SchemaKFType(TString(unknown)), 0);
    }
    EXPECT_TRUE(UGlimraAttribute::IsGlimraAttribute(TString(kMDItemPixelDimensions)));
    EXPECT_FALSE(UGlimraAttribute::IsGlimraAttribute(TString("rovanNoSuchThing")));
    // The combined name is the dimension attribute, while the schema's height, which it replaces,
    // is the master. The two predicates must not be mixed up.
    EXPECT_TRUE(UGlimraAttribute::IsDimensionAttribute(TString(kMDItemPageDimensions)));
    EXPECT_FALSE(UGlimraAttribute::IsDimensionAttribute(TString(kMDItemPageHeight)));
    EXPECT_TRUE(UGlimraAttribute::IsMasterHeightAttribute(TString(kMDItemPageHeight)));
}

TEST_F(MetadataValueTextTest, CodedValuesHaveTheirTextsByIntegerValue) {
    QOAutoreleasePool pool;
    TQORef<QODictionary> metering = UGlimraAttribute::EnumerationDictionary(TString(kMDItemMeteringMode));
    ASSERT_TRUE(metering);
    EXPECT_EQ(metering->count(), 8u);
    // The codes are not contiguous: 7 is absent while 255 is present, so the dictionary has to be
    // searched by key and a missing code has to be expected.
    EXPECT_EQ(metering->objectForKey(I(7)), nullptr);
    EXPECT_NE(metering->objectForKey(I(255)), nullptr);
    // Made anew on each call.
    EXPECT_NE(UGlimraAttribute::EnumerationDictionary(TString(kMDItemMeteringMode)).get(), metering.get());
    EXPECT_FALSE(UGlimraAttribute::EnumerationDictionary(TString(kMDItemTitle)));
    EXPECT_EQ(Text(kMDItemOrientation, I(1)), "Portrait");
    // The value is a double here and still finds its text, because the lookup goes by integer
    // value.
    EXPECT_EQ(Text(kMDItemExposureProgram, N(3.0)), "Aperture priority");
    // A value without a text is written as a number.
    EXPECT_EQ(Text(kMDItemExposureProgram, I(0)), "0");
}

// Durations are rounded to whole seconds before they are split, so 59.5 becomes 60 and reads
// 01:00, never 00:60. Exposure times use a fraction only when the reciprocal is close to whole: 1
// / 0.004 is 250, but 1 / 0.3 is 3.33 and stays decimal.
TEST_F(MetadataValueTextTest, NumbersByAttribute) {
    QOAutoreleasePool pool;
    // For -33.8568 the fraction .8568 × 60 gives 51.408 minutes, and .408 × 60 gives 24.48
    // seconds. Seconds that round up to 60 must carry: 10.9999999 reads 11° 0' 0", not 10° 59'
    // 60". For -0.5 the whole degrees are 0 and lose the sign, so the letter W has to come from
    // the original value. Expected texts assume a locale with a decimal point, comma grouping and
    // feet; the year is written without grouping.
    const struct {
        KFStringRef attribute;
        double value;
        const char* text;
    } cases[] = {
        {kMDItemExposureTimeSeconds, 0.004, "1/250"},
        {kMDItemExposureTimeSeconds, 0.3, "0.3"},
        {kMDItemExposureTimeSeconds, 2.5, "2.5"},
        {kMDItemExposureTimeSeconds, 7, "00:07"},
        {kMDItemExposureTimeSeconds, 0, "0"},
        {kMDItemExposureTimeSeconds, -2, "-2"},
        {kMDItemFNumber, 2.8, "f/2.8"},
        {kMDItemFNumber, 4, "f/4"},
        {kMDItemRecordingYear, 1969, "1969"},
        {kMDItemDurationSeconds, 3600.4, "01:00:00"},
        {kMDItemDurationSeconds, 59.5, "01:00"},
        {kMDItemAudioSampleRate, 44100, "44.1 kHz"},
        {kMDItemAudioSampleRate, 800, "800 Hz"},
        {kMDItemAudioBitRate, 256000, "256 kbit/s"},
        {kMDItemAudioBitRate, 1411200, "1.4 Mbit/s"},
        {kMDItemAudioBitRate, 900, "900 bit/s"},
        {kMDItemPixelCount, 12000000, "12.0 MP"},
        {kMDItemPixelCount, 80000, "80,000 pixels"},
        {kMDItemFSSize, 1, "1 byte"},
        {kMDItemFSSize, 999, "999 bytes"},
        {kMDItemFSSize, 1000, "1 KB"},
        {kMDItemFSSize, 1500000, "1.5 MB"},
        {kMDItemLogicalSize, 2.5e12, "2.5 TB"},
        {kMDItemTempo, 120.5, "120.5 BPM"},
        {kMDItemFocalLength, 35, "35 mm"},
        {kMDItemISOSpeed, 1.23456, "1.2346"},
        {kMDItemLatitude, -33.8568, "33° 51' 24.48\" S"},
        {kMDItemLatitude, 10.9999999, "11° 0' 0\" N"},
        {kMDItemLongitude, -0.5, "0° 30' 0\" W"},
        {kMDItemLongitude, 151.2153, "151° 12' 55.08\" E"},
        // Altitudes in feet where the locale does not measure in metres.
        {kMDItemAltitude, 100, "328.1 ft"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.attribute, N(c.value)), c.text) << c.attribute->utf8() << " " << c.value;
    EXPECT_EQ(Text(kMDItemFlashOnOff, QOBoolean::True()), "Yes");
    EXPECT_EQ(Text(kMDItemFlashOnOff, QOBoolean::False()), "No");
    // The digits argument replaces the attribute's own.
    EXPECT_EQ(Text(kMDItemTempo, N(120.6), nullptr, 0), "121 BPM");
    // Three digits are allowed here but no zeros are added to fill them: 1.5, not 1.500.
    EXPECT_EQ(Text(kMDItemFSSize, N(1500000), nullptr, 3), "1.5 MB");
}

TEST_F(MetadataValueTextTest, AltitudeInMetresWhereTheLocaleIsMetric) {
    QOAutoreleasePool pool;
    // The name is copied because the pointer belongs to ICU and the default locale is about to
    // change.
    const std::string old = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("de_DE", &status);
    // Formatters made earlier still hold the former locale, so they have to be discarded after
    // each change of the default.
    InvalidateFormatters();
    EXPECT_EQ(Text(kMDItemAltitude, N(100.256)), "100,26 m");
    // ICU functions do nothing when the status passed in already holds an error, so without this
    // reset a failed first call would also prevent the restore.
    status = U_ZERO_ERROR;
    uloc_setDefault(old.c_str(), &status);
    // The checks above use EXPECT, which doesn't leave the test, so the locale and formatters are
    // restored even when one fails. Later tests rely on the old separators and units.
    InvalidateFormatters();
}

TEST_F(MetadataValueTextTest, NumbersFromFilesThatAreNoMeasureHaveNoText) {
    QOAutoreleasePool pool;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e300 is finite and so passes a test for infinity or NaN, but it doesn't fit an integer.
    // Converting it would be undefined behaviour in C++, so the range has to be checked before the
    // value is split into units.
    for (double bad : {inf, -inf, nan, 1e300}) {
        EXPECT_EQ(Text(kMDItemDurationSeconds, N(bad)), "") << bad;
        EXPECT_EQ(Text(kMDItemLatitude, N(bad)), "") << bad;
    }
    // Long exposures are written as durations, as 7 seconds is above, so the same limit on size
    // applies to them.
    EXPECT_EQ(Text(kMDItemExposureTimeSeconds, N(1e300)), "");
    // A reciprocal too large to count is written as the number.
    EXPECT_EQ(Text(kMDItemExposureTimeSeconds, N(1e-300)), "0");
    // A duration beyond what a double holds exactly is not read.
    EXPECT_EQ(Text(kMDItemDurationSeconds, I(9007199254740993LL)), "");
}

TEST_F(MetadataValueTextTest, StringsArraysDimensionsAndValuesOfNoKnownKind) {
    QOAutoreleasePool pool;
    EXPECT_EQ(Text(kMDItemTitle, QOSTR("Minutes")), "Minutes");
    EXPECT_EQ(Text(kMDItemAuthors, QOArray::arrayWithObjects({QOSTR("Ann"), QOSTR("Bo"), QOSTR("Cy")})),
              "Ann, Bo, Cy");
    // Each element is written on its own.
    EXPECT_EQ(Text(kMDItemFSSize, QOArray::arrayWithObjects({I(1000), I(1)})), "1 KB, 1 byte");
    // A two-element array for a height attribute is read as a pair and joined with a
    // multiplication sign, unlike the comma-separated list that other arrays produce.
    EXPECT_EQ(Text(kMDItemPixelHeight, QOArray::arrayWithObjects({I(4000), I(3000)})), "4000 × 3000");
    EXPECT_EQ(Text(kMDItemPixelDimensions, I(4000), I(3000)), "4000 × 3000");
    // Both halves have to be numbers. A string that looks like one is not converted, and one half
    // alone is not written.
    EXPECT_EQ(Text(kMDItemPixelDimensions, I(4000), QOSTR("3000")), "");
    EXPECT_EQ(Text(kMDItemPixelDimensions, I(4000), nullptr), "");
    // A pair that is not one has no dimensions, and nothing past its end is read.
    EXPECT_EQ(Text(kMDItemPixelHeight, QOArray::arrayWithObjects({I(4000)})), "");
    EXPECT_EQ(Text(kMDItemPixelHeight, QOArray::array()), "");
    // A null object inside the array is not counted as zero; the whole pair loses its text.
    EXPECT_EQ(Text(kMDItemPixelHeight, QOArray::arrayWithObjects({QONull::null(), I(3000)})), "");

    EXPECT_EQ(Text(kMDItemTitle, nullptr), "");
    EXPECT_EQ(Text(kMDItemTitle, QONull::null()), "");
    // A dictionary is no kind of value that can be written, and gives an empty text like a null
    // value does.
    EXPECT_EQ(Text(kMDItemTitle, QODictionary::dictionary()), "");
    // Without an attribute name even a plain string has no text.
    EXPECT_EQ(S(UGlimraAttribute::ValueAsString(TString(), QOSTR("x"), nullptr, 0, -1, nullptr)), "");
}

TEST_F(MetadataValueTextTest, SharedUnitsAreWrittenOnce) {
    QOAutoreleasePool pool;
    // The units string is both input and output: it carries the last unit written from one call to
    // the next, so the three calls below depend on their order.
    TString units;
    const TString attribute(kMDItemFSSize);
    EXPECT_EQ(S(ValueAsStringDetails(attribute, I(3200000), nullptr, 1, -1, &units)), "3.2 MB");
    // The unit is still MB from the call before, so only the number is written.
    EXPECT_EQ(S(ValueAsStringDetails(attribute, I(1500000), nullptr, 1, -1, &units)), "1.5");
    // The unit changes, so it is written again and stored. Kilobytes take no decimals, so 1.5 is
    // rounded to 2, while megabytes keep one.
    EXPECT_EQ(S(ValueAsStringDetails(attribute, I(1500), nullptr, 1, -1, &units)), "2 KB");
    EXPECT_EQ(S(units), "KB");
}

TEST_F(MetadataValueTextTest, DatesByFormat) {
    QOAutoreleasePool pool;
    QODate* date = QODate::dateWithTimeIntervalSinceReferenceDate(785341800.0);
    const TString attribute(kMDItemContentCreationDate);
    // The lambda varies only the format, so any difference between the texts comes from that
    // argument.
    auto text = [&](TFormat format) {
        return S(ValueAsStringDetails(attribute, date, nullptr, format, -1, nullptr));
    };
    // Expected texts come from the date formatter and not from literals, since they vary with the
    // locale, the time zone and the current day.
    EXPECT_EQ(text(0), S(RV_TDateFormatter::relativeFullDateTime(date)));
    EXPECT_EQ(text(1), S(RV_TDateFormatter::relativeShortDateTime(date)));
    EXPECT_EQ(text(2), S(RV_TDateFormatter::relativeShortDateOnly(date)));
    EXPECT_EQ(text(3), S(RV_TDateFormatter::timeOnly(date)));
    // If the long and the short form were equal, the comparisons above couldn't tell whether
    // formats 0 and 1 had been swapped.
    EXPECT_NE(text(0), text(1));
    // Formats past 3 have no date form and give an empty text.
    EXPECT_EQ(text(4), "");
    // Elements of an array are written in the short date-and-time form.
    EXPECT_EQ(S(ValueAsStringDetails(attribute, QOArray::arrayWithObject(date), nullptr, 0, -1, nullptr)),
              text(1));
}

TEST_F(MetadataValueTextTest, TheDarkBackgroundFollowsTheApplicationsAppearance) {
    QOApplication* app = QOApplication::sharedApplication();
    // The application object is shared by the whole process, so its appearance is kept here and
    // put back at the end; otherwise later tests would run with the light one.
    QOAppearance* old = app->appearance();
    app->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameDark));
    // The answer has to follow each change at once, so a result cached from the first call would
    // fail the second check.
    EXPECT_TRUE(AppUsesDarkBackground());
    app->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameLight));
    EXPECT_FALSE(AppUsesDarkBackground());
    app->setAppearance(old);
}

} // namespace
