/*
 * Checks number formatters in both directions: values written as text, and text read from a start
 * position with the end position as the answer. The suite starts the formatters once before its
 * first test and shuts them down after its last, so the tests share process-wide state, above all
 * the ICU default locale. The two tests that switch to de_DE therefore restore the old locale and
 * invalidate the formatters; otherwise later tests would get "1.234.567" for "1,234,567". The last
 * two use worker threads, one across a change signal, one with invalidations in between.
 */
#include "ItemInfo/TBaseFormatter.h"

#include "ItemInfo/TFormatterPrefsMonitor.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Shared/TString.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// The formatters' set-up starts the string services (white space); the test main pins en_US.
class NumberFormatterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
};

// Copies the text into a std::string, so it outlives the temporary TString and EXPECT_EQ compares
// characters, not pointers.
std::string S(const TString& s) {
    return s.c_str();
}

TEST_F(NumberFormatterTest, IntegersInEachForm) {
    EXPECT_EQ(S(TAsNumber().FormatAsString(1234567LL)), "1,234,567");
    EXPECT_EQ(S(TAsNumber().FormatAsString(-1234)), "-1,234");
    EXPECT_EQ(S(TAsSimpleNumber().FormatAsString(1234567LL)), "1234567");
    EXPECT_EQ(S(TAsUnlocalizedSimpleNumber().FormatAsString(-1LL)), "-1");
    EXPECT_EQ(S(TAsUnlocalizedSimpleNumber().FormatAsString(668LL)), "668");
    // LLONG_MIN has no positive counterpart in 64 bits, so a formatter that negated the value
    // before writing its digits would overflow here.
    EXPECT_EQ(S(TAsUnlocalizedSimpleNumber().FormatAsString(LLONG_MIN)), "-9223372036854775808");
    // An int64_t (long) argument reaches the 64-bit operation.
    EXPECT_EQ(S(TAsUnlocalizedSimpleNumber().FormatAsString(int64_t{5000000000})), "5000000000");
}

TEST_F(NumberFormatterTest, FractionDigitsApplyToOneCallOnly) {
    EXPECT_EQ(S(TAsUnlocalizedSimpleNumber::FloatAsString(0.3)), "0.3");
    // The argument is the float nearest to 104.55 widened to double; the digits that come from the
    // widening must not show.
    EXPECT_EQ(S(TAsUnlocalizedSimpleNumber::FloatAsString(104.55000305175781)), "104.55");
    EXPECT_EQ(S(TAsUnlocalizedSimpleNumber::FloatAsString(1)), "1");
    // The flag decides what the count means: with true it is an exact number of digits, padded
    // with zeros (1.50); with false it is only a maximum (1.5).
    EXPECT_EQ(S(TAsNumber::FloatAsString(1.5, 2, true)), "1.50");
    EXPECT_EQ(S(TAsNumber::FloatAsString(1.5, 2, false)), "1.5");
    EXPECT_EQ(S(TAsNumber::FloatAsString(1234.5678, 1, false)), "1,234.6");
    EXPECT_EQ(S(TAsNumber::FloatAsString(2.5, -1, false)), "2"); // a negative count is no digit
    // The digits were put back: integers still have none, and the stored forms are unchanged.
    EXPECT_EQ(S(TAsNumber::FloatAsString(2, 5, true)), "2.00000");
    EXPECT_EQ(S(TAsNumber().FormatAsString(1234LL)), "1,234");
    EXPECT_EQ(S(TAsUnlocalizedSimpleNumber().FormatAsString(7LL)), "7");
    EXPECT_EQ(S(TAsUnlocalizedSimpleNumber::FloatAsString(2.5)), "2.5");
}

TEST_F(NumberFormatterTest, IntegerReadersAnswerTheEndOfWhatTheyRead) {
    enum Reader { kGrouping, kSimple, kUnlocalized };
    // Both start and end are positions in the whole text, so "Report 12" read from 7 ends at 9,
    // not 2. An end equal to the start means nothing was read, and the value is then 0.
    const struct {
        Reader reader;
        const char* text;
        long start;
        long end;
        long long value;
    } cases[] = {
        {kGrouping, "1,234", 0, 5, 1234},
        {kGrouping, "Report 12", 7, 9, 12},
        {kGrouping, "Report 12", 6, 6, 0},   // white space at the start reads nothing
        {kGrouping, "Report 12", 9, 9, 0},   // at the end
        {kGrouping, "Report 12", 40, 40, 0}, // beyond the end
        {kGrouping, "Report 12", -1, -1, 0}, // before the start
        {kGrouping, "abc", 0, 0, 0},
        {kGrouping, "-17x", 0, 3, -17},
        {kSimple, "1,234", 0, 1, 1}, // no grouping without style
        {kUnlocalized, "10, 20", 0, 2, 10},
        {kUnlocalized, "10, 20", 4, 6, 20},
        {kUnlocalized, "99999999999999999999", 0, 0, 0}, // does not fit 64 bits
        {kUnlocalized, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starts at 99, which no row expects, so a reader that leaves the value untouched on
        // failure is caught by the rows that want 0.
        long long value = 99;
        long end = 0;
        switch (c.reader) {
        case kGrouping:
            end = TAsNumber().FormatAsNumber(TString(c.text), c.start, value);
            break;
        case kSimple:
            end = TAsSimpleNumber().FormatAsNumber(TString(c.text), c.start, value);
            break;
        case kUnlocalized:
            end = TAsUnlocalizedSimpleNumber().FormatAsNumber(TString(c.text), c.start, value);
            break;
        }
        EXPECT_EQ(end, c.end) << c.text << " at " << c.start;
        EXPECT_EQ(value, c.value) << c.text << " at " << c.start;
    }
}

TEST_F(NumberFormatterTest, NarrowAndFractionalReaders) {
    int narrow = 0;
    // 4294967297 is 2^32 + 1. The int reader still consumes all ten characters and cuts the value,
    // whereas the 64-bit reader above refuses a number that does not fit.
    EXPECT_EQ(TAsUnlocalizedSimpleNumber().FormatAsNumber(TString("4294967297"), 0, narrow), 10);
    EXPECT_EQ(narrow, 1); // the low 32 bits

    double d = 9;
    EXPECT_EQ(TAsUnlocalizedSimpleNumber().FormatAsNumber(TString("x104.55"), 1, d), 7);
    EXPECT_DOUBLE_EQ(d, 104.55);
    // A leading tab stops the reader at once, and d, still 104.55 from the read before, must be
    // set to 0.
    EXPECT_EQ(TAsUnlocalizedSimpleNumber().FormatAsNumber(TString("\t3"), 0, d), 0);
    EXPECT_EQ(d, 0);

    // This reader takes no start position. It consumes the seven characters of "1,234.5" and stops
    // at the space before the unit.
    EXPECT_EQ(TAsNumber::FormatAsDouble(TString("1,234.5 KB"), d), 7);
    EXPECT_DOUBLE_EQ(d, 1234.5);
    EXPECT_EQ(TAsNumber::FormatAsDouble(TString(" 5"), d), 0);
    EXPECT_EQ(TAsNumber::FormatAsDouble(TString(""), d), 0);
    EXPECT_EQ(d, 0);

    // The base readers read nothing.
    UTCDateTime t{1, 2, 3};
    EXPECT_EQ(TAsHexNumber().FormatAsNumber(TString("12"), 0, t), 0);
    EXPECT_EQ(t.highSeconds + t.lowSeconds + t.fraction, 0u);
}

TEST_F(NumberFormatterTest, Hexadecimal) {
    EXPECT_EQ(S(TAsHexNumber().FormatAsString(255LL)), "0xFF");
    // The argument's type sets the width: -1 as an int gives 8 digits, as a long long 16.
    EXPECT_EQ(S(TAsHexNumber().FormatAsString(-1)), "0xFFFFFFFF");
    EXPECT_EQ(S(TAsHexNumber().FormatAsString(-1LL)), "0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(S(TAsHexNumber().FormatAsString(0)), "0x0");
    // A date-time as its absolute time: 2001-01-01 is 0, one and a half seconds later 1.5.
    UTCDateTime reference{0, 3061152000u, 0};
    EXPECT_EQ(S(TAsHexNumber().FormatAsString(reference)), "0x0p+0");
    // The fraction counts 65536ths of a second: 0x8000 is 32768, so half a second. 1.5 is 1.8 in
    // hexadecimal, hence 0x1.8p+0.
    UTCDateTime later{0, 3061152001u, 0x8000};
    EXPECT_EQ(S(TAsHexNumber().FormatAsString(later)), "0x1.8p+0");
    // Other classes write no date-time.
    EXPECT_EQ(S(TAsNumber().FormatAsString(reference)), "");
}

TEST_F(NumberFormatterTest, FourCharacterCodesAsText) {
    EXPECT_EQ(S(TAsOSType().FormatAsString(static_cast<int>('ab c'))), "ab%20c");
    EXPECT_EQ(S(TAsOSType().FormatAsString(static_cast<int>('%abc'))), "%%abc");
    // The code is written from its highest byte: 0xFF becomes %FF, then 0x41, 0x42 and 0x43 are
    // the letters ABC. As an int this code is negative and still accepted.
    EXPECT_EQ(S(TAsOSType().FormatAsString(static_cast<int>(0xFF414243u))), "%FFABC");
    EXPECT_EQ(S(TAsOSType().FormatAsString(static_cast<long long>('icnv'))), "icnv");
    // 4294967295 is the largest value that fits four bytes. In the 64-bit form the next number up
    // and negative numbers give an empty text.
    EXPECT_EQ(S(TAsOSType().FormatAsString(4294967295LL)), "%FF%FF%FF%FF");
    EXPECT_EQ(S(TAsOSType().FormatAsString(4294967296LL)), "");
    EXPECT_EQ(S(TAsOSType().FormatAsString(-1LL)), "");
}

TEST_F(NumberFormatterTest, FourCharacterCodesRead) {
    // The end counts characters of text, not bytes of code: "ab%20c" makes four bytes from six
    // characters. Exactly four characters are a code even when all are digits, while a longer text
    // that is a number as a whole is read as that number.
    const struct {
        const char* text;
        long start;
        long end;
        uint32_t code;
    } cases[] = {
        {"1234", 0, 4, '1234'},
        {"12345", 0, 5, 12345}, // the whole text as a number
        {"ab%20c", 0, 6, 'ab c'},
        {"%%abc", 0, 5, '%abc'},
        {"xxicnv", 2, 6, 'icnv'},
        {"abc", 0, 0, 0},             // too short
        {"icnv", 1, 1, 0},            // too short from the start
        {"abcd-", 0, 4, 'abcd'},      // the rest is no number: the code stands
        {"4294967296", 0, 4, '4294'}, // a number above 32 bits: the code stands
        {"-12345", 0, 6, static_cast<uint32_t>(-12345)},
        // A per cent sign near the end never takes the reading past the end of the text.
        {"abc%", 0, 4, 'abc%'},
        {"ab%4", 0, 4, 'ab%4'},
    };
    for (const auto& c : cases) {
        // Starts at 7 so that the rows that are too short prove the code is set to 0.
        uint32_t code = 7;
        EXPECT_EQ(TAsOSType().FormatAsNumber(TString(c.text), c.start, code), c.end) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
    long long wide = 0;
    EXPECT_EQ(TAsOSType().FormatAsNumber(TString("-12345"), 0, wide), 6);
    EXPECT_EQ(wide, -12345); // the 32-bit code, widened with its sign
    // The byte 0xFF never occurs in valid UTF-8; such a text reads nothing and the start position
    // comes back.
    EXPECT_EQ(TAsOSType().FormatAsNumber(TString("\xFF\xFF"), 0, wide), 0);
}

TEST_F(NumberFormatterTest, PointsAndRectanglesFromTheirStoredForms) {
    // The separator is a comma and exactly one space, and nothing may follow the last number. On
    // failure the point must come back as zero, not as the {3, 4} it held before.
    const struct {
        const char* text;
        bool ok;
        QOPoint point;
    } points[] = {
        {"10, 20", true, {10, 20}}, {"-5, 7", true, {-5, 7}}, {"10,20", false, {}},
        {"10, ", false, {}},        {"10, 20 ", false, {}},   {"10,  20", false, {}},
        {"10", false, {}},          {"", false, {}},          {"x, 2", false, {}},
    };
    for (const auto& c : points) {
        QOPoint p{3, 4};
        EXPECT_EQ(PointFromString(TString(c.text), p), c.ok) << c.text;
        EXPECT_EQ(p, c.point) << c.text;
    }
    // The text holds left, top, right and bottom, while QOMakeRect takes an origin and a size:
    // "10, 20, 110, 220" is 100 wide and 200 high. In the row with 65546 and 65556, the cut leaves
    // 10 and 20, so the width is 10.
    const struct {
        const char* text;
        bool ok;
        QORect rect;
    } rects[] = {
        {"10, 20, 110, 220", true, QOMakeRect(10, 20, 100, 200)},
        {"10,20,110,220", false, {}},
        {"10, 20, 110", false, {}},
        {"10, 20, 110, 220, 5", false, {}},
        {"10, 20, 110, ", false, {}},
        // Each number is cut to its low 16 bits as a signed value.
        {"65546, 0, 65556, 10", true, QOMakeRect(10, 0, 10, 10)},
        {"32768, 0, 0, 0", true, QOMakeRect(-32768, 0, 32768, 0)},
    };
    for (const auto& c : rects) {
        QORect r = QOMakeRect(1, 2, 3, 4);
        EXPECT_EQ(RectFromString(TString(c.text), r), c.ok) << c.text;
        EXPECT_EQ(r, c.rect) << c.text;
    }
}

TEST_F(NumberFormatterTest, MissingValueText) {
    // Compares addresses: both functions must answer the same object, not just equal texts.
    EXPECT_EQ(&NoDateString(), &NoValueString());
    EXPECT_GT(NoDateString().Length(), 0);
    // The expected text is looked up rather than written out, with the key itself as the fallback,
    // so the test holds whether or not the table has an entry.
    KFStringRef found = TString::CopyLocalizedString(KFSTR("U12"), LocalizationTable(1));
    EXPECT_EQ(NoDateString(), found ? TString(found) : TString("U12"));
    KFRelease(found);
}

// Stands in for the user changing the number format: the default locale changes, and the change
// signal invalidates the formatters.
class ScopedDefaultLocale {
public:
    // The old locale is saved in the initializer, before Set replaces the default.
    explicit ScopedDefaultLocale(const char* id) : fOld(uloc_getDefault()) { Set(id); }
    ~ScopedDefaultLocale() { Set(fOld.c_str()); }

private:
    // The locale must change before the invalidation; in the reverse order a formatter made in
    // between would keep the old separators.
    static void Set(const char* id) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(id, &status);
        InvalidateFormatters();
    }
    std::string fOld;
};

TEST_F(NumberFormatterTest, AfterANumberFormatChangeTheNextNumberUsesTheNewSeparator) {
    EXPECT_EQ(S(TAsNumber().FormatAsString(1234567LL)), "1,234,567");
    {
        ScopedDefaultLocale german("de_DE");
        EXPECT_EQ(S(TAsNumber().FormatAsString(1234567LL)), "1.234.567");
        long long value = 0;
        EXPECT_EQ(TAsNumber().FormatAsNumber(TString("1.234"), 0, value), 5);
        EXPECT_EQ(value, 1234);
        // The stored forms do not follow the user's locale.
        EXPECT_EQ(S(TAsUnlocalizedSimpleNumber::FloatAsString(104.55)), "104.55");
        // All three characters are consumed, so the dot is still a decimal point here, although
        // the locale is German and the target is an integer.
        EXPECT_EQ(TAsUnlocalizedSimpleNumber().FormatAsNumber(TString("1.5"), 0, value), 3);
    }
    EXPECT_EQ(S(TAsNumber().FormatAsString(1234567LL)), "1,234,567");
}

// The texts a worker thread makes with its own formatters.
struct WorkerTexts {
    std::string grouped, fraction, kilobytes;
    // Runs on the calling thread. The test reads the results only after joining the worker, so the
    // strings need no lock.
    void Make() {
        grouped = TAsNumber().FormatAsString(1234567LL).c_str();
        fraction = TAsNumber::FloatAsString(1.5, 2, true).c_str();
        kilobytes = TAsKB::FormatAsStringDetails(1234567, false).c_str();
    }
};

TEST_F(NumberFormatterTest, TheNumberFormatChangeSignalReachesFormattersAlreadyMadeOnOtherThreadsTsan) {
    // This thread's formatter exists too, so that only the signal can make it follow.
    ASSERT_EQ(S(TAsNumber().FormatAsString(1234567LL)), "1,234,567");

    // Two hand-shakes fix the order: "made" says the worker has used its formatters under the old
    // locale, "changed" lets it format again once this thread has finished waiting for the signal.
    std::promise<void> made, changed;
    std::future<void> madeFuture = made.get_future(), changedFuture = changed.get_future();
    WorkerTexts before, after;
    std::thread worker([&] {
        before.Make();
        made.set_value();
        // If the wait times out, the after texts stay empty and the expectations below fail
        // instead of the test hanging.
        if (changedFuture.wait_for(std::chrono::seconds(10)) == std::future_status::ready) after.Make();
    });
    ASSERT_EQ(madeFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // The user picks another number format: the locale changes, then the signal comes.
    const std::string old = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("de_DE", &status);
    // Posts the signal instead of using ScopedDefaultLocale, which calls InvalidateFormatters
    // itself and would hide whether the signal does it.
    QODistributedNotificationCenter::defaultCenter()->postNotificationName_object(
        QOString::stringWithUTF8String(kMeridaneNumberPreferencesChangedNotification), nullptr);
    const bool heard = rovantest::SpinMainRunLoopUntil(
        [] { return TAsNumber().FormatAsString(1234567LL) == TString("1.234.567"); }, 30.0);
    // Set even when the signal was not heard, so that the worker is released and can be joined.
    changed.set_value();
    worker.join();
    status = U_ZERO_ERROR;
    uloc_setDefault(old.c_str(), &status);
    // Drops the formatters made under de_DE; the last expectation needs the commas back.
    InvalidateFormatters();

    EXPECT_TRUE(heard);
    EXPECT_EQ(before.grouped, "1,234,567");
    EXPECT_EQ(before.fraction, "1.50");
    EXPECT_EQ(before.kilobytes, "1.2 MB");
    EXPECT_EQ(after.grouped, "1.234.567");
    EXPECT_EQ(after.fraction, "1,50");
    EXPECT_EQ(after.kilobytes, "1,2 MB");
    EXPECT_EQ(S(TAsNumber().FormatAsString(1234567LL)), "1,234,567");
}

TEST_F(NumberFormatterTest, SharedFormattersFromManyThreadsTsan) {
    // The threads only count mismatches; the one expectation runs on the main thread after all
    // joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                // One thread invalidates in rounds 0, 20, 40 and so on, ten times in all, while
                // the others are formatting.
                if (t == 0 && i % 20 == 0) InvalidateFormatters();
                if (TAsNumber().FormatAsString(1234567LL) != TString("1,234,567")) ++wrong;
                if (TAsUnlocalizedSimpleNumber::FloatAsString(0.25) != TString("0.25")) ++wrong;
                // Asks the same class for two forced digits that the integer line above must never
                // show, as in "1,234,567.00".
                if (TAsNumber::FloatAsString(1, 2, true) != TString("1.00")) ++wrong;
                long long v = 0;
                if (TAsSimpleNumber().FormatAsNumber(TString("x42"), 1, v) != 3 || v != 42) ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
