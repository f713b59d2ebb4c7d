// The date text field: the level it shows in the automatic and the cached-width modes (exact
// widths, too narrow, relative today and yesterday), the candidate table kept across width
// changes, the shared width cache (one measurement per attribute set), the formats-changed
// notification (every live field reformats; cached widths stay those of the attributes), and
// what is shown for no date, a date interval and a copied prototype.
#include "ItemInfo/RV_TDateTextField.h"

#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODateInterval.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QODateFormatter.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Shared/Tavin/TRelativeDates.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <string>

namespace {

// 2026-03-04 12:00:00 UTC, a Wednesday: now on the fake wall clock.
constexpr double kFieldNow = 794318400.0;
constexpr double kDfDay = 86400.0;
// 2025-11-20 14:30:00 UTC, far from now.
constexpr double kDfThursday = 785341800.0;

QODate* DfDate(double at) {
    return QODate::dateWithTimeIntervalSinceReferenceDate(at);
}

std::string DfS(const TString& s) {
    return s.c_str();
}

void DfSetDefaultLocale(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(id, &status);
}

TQORef<RV_TDateTextField> MakeField(double width, double fontSize = 13) {
    auto* field =
        static_cast<RV_TDateTextField*>((new RV_TDateTextField)->initWithFrame({{0, 0}, {width, 17}}));
    TQORef<RV_TDateTextField> held = AdoptQORef(field);
    held->setFont(QOFont::systemFontOfSize(fontSize));
    return held;
}

std::string Shown(RV_TDateTextField* field) {
    return field->stringValue() ? field->stringValue()->utf8() : "";
}

class DateTextFieldTest : public rovantest::FakeClockTest {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
    void SetUp() override {
        rovantest::FakeClockTest::SetUp();
        fLocale = uloc_getDefault();
        QOCalendarSetFakeWallTime(kFieldNow);
        DfSetDefaultLocale("en_US");
        QOTimeZoneSetDefaultName("UTC");
        RV_TDateFormatter::initDateFormatter();
        QOSystemChangeSignalsLocaleChanged();
        RecomputeCachedRelativeDates();
        TDateFormatMaxWidthsCache::_ResetForTesting();
    }
    void TearDown() override {
        DfSetDefaultLocale(fLocale.c_str());
        QOTimeZoneSetDefaultName(nullptr);
        QOSystemChangeSignalsLocaleChanged();
        rovantest::FakeClockTest::TearDown();
        RecomputeCachedRelativeDates();
        TDateFormatMaxWidthsCache::_ResetForTesting();
    }
    // The measured entry of a date at a level in the field's attributes.
    static TFormattedDateEntry Entry(RV_TDateTextField* field, double at, int level, bool relative = false) {
        return TFormattedDateEntry::Measured(DfDate(at), static_cast<TDateFormatDetailLevel>(level), relative,
                                             field->textAttributes());
    }
    static void SetWidth(RV_TDateTextField* field, double width) { field->setFrameSize({width, 17}); }
    QOAutoreleasePool pool;
    std::string fLocale;
};

TEST_F(DateTextFieldTest, AutomaticModeShowsTheMostDetailedLevelThatFits) {
    auto field = MakeField(2000);
    field->setDate(DfDate(kDfThursday));
    EXPECT_EQ(Shown(field.get()), DfS(Entry(field.get(), kDfThursday, 0).text));
    // A field exactly as wide as a level's text shows that level (width <= available).
    for (int level = 0; level < 5; level++) {
        SCOPED_TRACE(level);
        const TFormattedDateEntry e = Entry(field.get(), kDfThursday, level);
        SetWidth(field.get(), e.width);
        EXPECT_EQ(Shown(field.get()), DfS(e.text));
        if (level < 4) {
            SetWidth(field.get(), e.width - 1);
            EXPECT_EQ(Shown(field.get()), DfS(Entry(field.get(), kDfThursday, level + 1).text));
        }
    }
    // Too narrow for every level: the shortest text, which the field truncates.
    SetWidth(field.get(), 5);
    EXPECT_EQ(Shown(field.get()), DfS(RV_TDateFormatter::shortDateOnly(DfDate(kDfThursday))));
}

TEST_F(DateTextFieldTest, RelativeTodayTriesOnlyTheShortLevelsAndShowsTheTimeAlone) {
    struct Case {
        const char* what;
        double at;
        std::string shortest;
    };
    const double today = kFieldNow - 3600, yesterday = kFieldNow - kDfDay;
    const Case cases[] = {
        {"today", today, DfS(RV_TDateFormatter::timeOnly(DfDate(today)))},
        {"yesterday", yesterday, DfS(RV_TDateFormatter::shortDateOnly_relative(DfDate(yesterday), true))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto field = MakeField(2000);
        field->setUseRelativeDates(true);
        field->setDate(DfDate(c.at));
        const auto& table = field->_dateFormatTableForTesting();
        ASSERT_EQ(table.size(), 1u) << "the first level that fits is the only one made";
        EXPECT_EQ(table[0].level, kDateFormatShortDateTime);
        EXPECT_EQ(Shown(field.get()), DfS(RV_TDateFormatter::shortDateTime_relative(DfDate(c.at), true)));
        SetWidth(field.get(), 5);
        ASSERT_EQ(table.size(), 2u);
        EXPECT_EQ(table[1].level, kDateFormatShortDateOrTimeOnly);
        EXPECT_EQ(Shown(field.get()), c.shortest);
    }
    // Without relative dates today's date is dated at every level.
    auto plain = MakeField(5);
    plain->setDate(DfDate(today));
    EXPECT_EQ(plain->_dateFormatTableForTesting().size(), 5u);
    EXPECT_EQ(Shown(plain.get()), DfS(RV_TDateFormatter::shortDateOnly(DfDate(today))));
}

TEST_F(DateTextFieldTest, AWidthChangeKeepsTheTextsAlreadyMade) {
    auto field = MakeField(2000);
    field->setDate(DfDate(kDfThursday));
    EXPECT_EQ(field->_textsMadeForTesting() > 0, true);
    const uint64_t start = field->_textsMadeForTesting();
    EXPECT_EQ(field->_dateFormatTableForTesting().size(), 1u);
    SetWidth(field.get(), Entry(field.get(), kDfThursday, 2).width);
    EXPECT_EQ(field->_textsMadeForTesting(), start + 2) << "levels 1 and 2 are measured, level 0 kept";
    SetWidth(field.get(), 2000);
    SetWidth(field.get(), Entry(field.get(), kDfThursday, 1).width);
    EXPECT_EQ(field->_textsMadeForTesting(), start + 2) << "no level is formatted twice";
    EXPECT_EQ(Shown(field.get()), DfS(Entry(field.get(), kDfThursday, 1).text));
    // A change of what is shown starts the table again.
    field->setUseRelativeDates(true);
    EXPECT_GT(field->_textsMadeForTesting(), start + 2);
}

TEST_F(DateTextFieldTest, CachedModeNeedsAWidthStrictlyLargerThanALevelsWidest) {
    auto field = MakeField(2000);
    field->setAutoFormatToFit(false);
    field->setDate(DfDate(kDfThursday));
    const std::vector<TFormattedDateEntry> table = field->_dateFormatTableForTesting();
    ASSERT_EQ(table.size(), 5u);
    for (int level = 0; level < 4; level++)
        EXPECT_GT(table[level].width, table[level + 1].width) << level;
    EXPECT_EQ(Shown(field.get()), DfS(Entry(field.get(), kDfThursday, 0).text));
    const uint64_t made = field->_textsMadeForTesting();
    struct Case {
        double width;
        int level;
    };
    const Case cases[] = {
        {table[2].width + 1, 2}, // strictly wider: the level
        {table[2].width, 3},     // equal to its widest: the next narrower level
        {table[4].width, 4},     // narrower than every level: the last
        {3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SetWidth(field.get(), c.width);
        EXPECT_EQ(Shown(field.get()), DfS(Entry(field.get(), kDfThursday, c.level).text));
    }
    // Only the texts of the levels shown were made; the cache is measured once.
    EXPECT_EQ(field->_textsMadeForTesting(), made + 3) << "levels 2, 3 and 4, each once";
    EXPECT_EQ(TDateFormatMaxWidthsCache::_RebuildCountForTesting(), 1u);
    // The smallest width holds the widest level under the available width, the margins and 1.
    SetWidth(field.get(), table[1].width + 0.5);
    EXPECT_DOUBLE_EQ(field->smallestWidthForCurrentFormat(), table[1].width + 1);
    EXPECT_DOUBLE_EQ(field->calcIdealSizeImpl().width, table[0].width);
}

TEST_F(DateTextFieldTest, FieldsWithEqualAttributesShareOneMeasurement) {
    const uint64_t before = TDateFormatMaxWidthsCache::_RebuildCountForTesting();
    auto a = MakeField(200);
    a->setAutoFormatToFit(false);
    auto b = MakeField(120);
    b->setAutoFormatToFit(false);
    a->setDate(DfDate(kDfThursday));
    b->setDate(DfDate(kFieldNow));
    EXPECT_EQ(TDateFormatMaxWidthsCache::_RebuildCountForTesting(), before + 1);
    // Another font remeasures and replaces the cache; the first font then remeasures again.
    auto big = MakeField(200, 20);
    big->setAutoFormatToFit(false);
    EXPECT_EQ(TDateFormatMaxWidthsCache::_RebuildCountForTesting(), before + 2);
    EXPECT_GT(big->_dateFormatTableForTesting()[0].width, a->_dateFormatTableForTesting()[0].width);
    auto c = MakeField(200);
    c->setAutoFormatToFit(false);
    EXPECT_EQ(TDateFormatMaxWidthsCache::_RebuildCountForTesting(), before + 3);
    EXPECT_EQ(c->_dateFormatTableForTesting()[0].width, a->_dateFormatTableForTesting()[0].width);
}

TEST_F(DateTextFieldTest, AFormatsChangeReformatsEveryLiveFieldButKeepsTheCachedWidths) {
    auto automatic = MakeField(2000);
    automatic->setDate(DfDate(kDfThursday));
    auto cached = MakeField(2000);
    cached->setAutoFormatToFit(false);
    cached->setDate(DfDate(kDfThursday));
    const std::vector<TFormattedDateEntry> widthsBefore = cached->_dateFormatTableForTesting();
    const uint64_t rebuilds = TDateFormatMaxWidthsCache::_RebuildCountForTesting();
    {
        // A field that is gone by the time of the notice is skipped.
        auto gone = MakeField(300);
        gone->setDate(DfDate(kDfThursday));
    }
    const std::string englishShown = Shown(automatic.get());

    DfSetDefaultLocale("de_DE");
    QOSystemChangeSignalsLocaleChanged(); // the formatters start afresh and post the notice
    const std::string german = DfS(RV_TDateFormatter::fullDateTime(DfDate(kDfThursday)));
    ASSERT_NE(german, englishShown);
    EXPECT_EQ(Shown(automatic.get()), german);
    EXPECT_EQ(Shown(cached.get()), german);
    // The automatic field measured its own texts again; the cached one chose among the widths
    // measured for the attributes before the change.
    EXPECT_EQ(automatic->_dateFormatTableForTesting()[0].width, Entry(automatic.get(), kDfThursday, 0).width);
    EXPECT_EQ(TDateFormatMaxWidthsCache::_RebuildCountForTesting(), rebuilds);
    const auto& widthsAfter = cached->_dateFormatTableForTesting();
    ASSERT_EQ(widthsAfter.size(), widthsBefore.size());
    for (size_t i = 0; i < widthsAfter.size(); i++)
        EXPECT_EQ(widthsAfter[i].width, widthsBefore[i].width) << i;
}

TEST_F(DateTextFieldTest, NoDateIntervalsObjectValuesAndCopiedSettings) {
    auto field = MakeField(2000);
    field->setDate(nullptr);
    ASSERT_NE(field->date(), nullptr);
    EXPECT_TRUE(field->date()->isEqualToDate(QODate::distantPast()));
    EXPECT_EQ(Shown(field.get()), DfS(NoDateString()));

    TQORef<QODateInterval> interval =
        AdoptQORef((new QODateInterval)
                       ->initWithStartDate_endDate(DfDate(kDfThursday), DfDate(kDfThursday + 9 * kDfDay)));
    TQORef<QODateIntervalFormatter> formatter = AdoptQORef((new QODateIntervalFormatter)->init());
    formatter->setDateTemplate(QOSTR("yMMMd"));
    const std::string intervalText = formatter->stringFromDateInterval(interval.get())->utf8();
    field->setObjectValue(interval.get());
    EXPECT_EQ(field->date(), nullptr);
    EXPECT_EQ(field->dateInterval(), interval.get());
    EXPECT_EQ(Shown(field.get()), intervalText);
    // A date drops the interval, and the reverse.
    field->setObjectValue(DfDate(kDfThursday));
    EXPECT_EQ(field->dateInterval(), nullptr);
    EXPECT_EQ(Shown(field.get()), DfS(Entry(field.get(), kDfThursday, 0).text));
    field->setDateInterval(nullptr);
    EXPECT_TRUE(field->date()->isEqualToDate(DfDate(kDfThursday))) << "no interval to drop: nothing changes";
    // Anything else is a plain value.
    field->setObjectValue(QOSTR("plain"));
    EXPECT_EQ(Shown(field.get()), "plain");

    // A field made from a prototype takes its date settings and shows its interval.
    auto prototype = MakeField(2000);
    prototype->setUseRelativeDates(true);
    prototype->setAutoFormatToFit(false);
    prototype->setDateInterval(interval.get());
    auto copy = MakeField(300);
    copy->applySettingsFrom(prototype.get());
    EXPECT_TRUE(copy->useRelativeDates());
    EXPECT_FALSE(copy->autoFormatToFit());
    EXPECT_EQ(copy->dateInterval(), interval.get());
    EXPECT_FALSE(copy->suspendReformat());
    EXPECT_EQ(Shown(copy.get()), intervalText);
}

TEST_F(DateTextFieldTest, SuspensionDefersTheReformatToItsEnd) {
    auto field = MakeField(2000);
    field->setDate(DfDate(kDfThursday));
    field->setSuspendReformat(true);
    const uint64_t made = field->_textsMadeForTesting();
    field->setDate(DfDate(kFieldNow - 10 * kDfDay));
    field->setUseRelativeDates(true);
    EXPECT_EQ(field->_textsMadeForTesting(), made);
    EXPECT_EQ(Shown(field.get()), DfS(Entry(field.get(), kDfThursday, 0).text));
    field->setSuspendReformat(false);
    EXPECT_EQ(Shown(field.get()), DfS(Entry(field.get(), kFieldNow - 10 * kDfDay, 0, true).text));
}

} // namespace
