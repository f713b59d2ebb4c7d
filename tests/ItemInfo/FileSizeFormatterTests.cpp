/*
 * Checks how byte counts become text: the option word behind the setters, the plain, mini and
 * kilobyte formatters, and the rounded texts of a size. Most checks go through Text, which wraps a
 * size in a number object and reads back the formatted string. The kilobyte formatter owns a
 * second formatter for zero, so several tests check both option words. The shared formatters
 * outlive a single test, so tests that change options do so on instances made for them.
 */
#include "ItemInfo/RV_TFileSizeFormatter.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOFileSizeText.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

class FileSizeFormatterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
    // Made before each test body and destroyed after it, so the formatters, numbers and strings
    // that tests hold as raw pointers last for the whole test.
    QOAutoreleasePool fPool;
};

// A null string becomes a visible marker, so a missing text fails the comparison instead of
// crashing.
std::string S(const QOString* s) {
    return s ? s->utf8() : std::string("(null)");
}

std::string Text(RV_TFileSizeFormatter* f, long long size) {
    return S(f->stringForObjectValue(QONumber::numberWithLongLong(size)));
}

// Plain strings let a whole list be compared at once and printed readably on failure.
std::vector<std::string> Strings(const std::vector<TString>& v) {
    std::vector<std::string> out;
    for (const TString& s : v)
        out.emplace_back(s.c_str());
    return out;
}

// Each setter must leave the other bits alone, so the steps build on one another and their order
// matters. Stable width is a single bit, 0x1000000, that turning off clears. Special zero handling
// has two states besides untouched: on gives 0x8000000 and off gives 0x10000000, so turning it off
// does not restore the starting word.
TEST_F(FileSizeFormatterTest, SettersChangeOnlyTheirPartsOfTheOptionWord) {
    RV_TFileSizeFormatter* f = RV_TFileSizeFormatter::fileSizeFormatter();
    EXPECT_EQ(f->optionWord(), 0x200000u);
    f->setStableWidth(true);
    EXPECT_EQ(f->optionWord(), 0x1200000u);
    f->setStableWidth(false);
    f->setSpecialZeroHandling(true);
    EXPECT_EQ(f->optionWord(), 0x8200000u);
    f->setSpecialZeroHandling(false);
    EXPECT_EQ(f->optionWord(), 0x10200000u);
    f->setSizeInBytes(true);
    EXPECT_EQ(f->optionWord(), 0x10200001u);
    f->setUseKBOnly(true); // the whole low field: size in bytes goes
    EXPECT_EQ(f->optionWord(), 0x10200002u);
    // This setter adds only bit 0 to the low field: 2 becomes 3, where setUseKBOnly(true) above
    // replaced 1 with 2.
    f->setSizeInBytes(true);
    EXPECT_EQ(f->optionWord(), 0x10200003u);
    // Turning it off clears the whole low field, 3 to 0, so the size-in-bytes bit goes too.
    f->setUseKBOnly(false);
    EXPECT_EQ(f->optionWord(), 0x10200000u);

    // The shared formatters must still have their initial options here, which holds only while no
    // test calls a setter on them. The mini formatter is the base word 0x200000 plus special zero
    // handling, 0x8000000; the zero formatter adds size in bytes, 1.
    EXPECT_EQ(RV_TMiniFileSizeFormatter::sharedFormatter()->optionWord(), 0x8200000u);
    EXPECT_EQ(RV_TFileSizeAsKBFormatter::sharedFormatter()->optionWord(), 0x200000u);
    EXPECT_EQ(RV_TFileSizeAsKBFormatter::sharedFormatter()->zeroValueFormatter()->optionWord(), 0x8200001u);
}

TEST_F(FileSizeFormatterTest, ClassOperationsAnswerTheReceivingClass) {
    // The factory is called through the base type but must create the class it was looked up for;
    // a subclass made as a plain formatter would have no zero formatter.
    RV_TFileSizeFormatter* kb =
        RV_TFileSizeFormatterClass::Of(RV_TFileSizeAsKBFormatter::Class())->fileSizeFormatter();
    EXPECT_TRUE(kb->isMemberOfClass(RV_TFileSizeAsKBFormatter::Class()));
    ASSERT_NE(static_cast<RV_TFileSizeAsKBFormatter*>(kb)->zeroValueFormatter(),
              nullptr); // its initCommon ran
    EXPECT_TRUE(RV_TFileSizeFormatter::fileSizeFormatter()->isMemberOfClass(RV_TFileSizeFormatter::Class()));
    EXPECT_EQ(RV_TMiniFileSizeFormatter::sharedFormatter(), RV_TMiniFileSizeFormatter::sharedFormatter());
    EXPECT_EQ(RV_TFileSizeAsKBFormatter::sharedFormatter(), RV_TFileSizeAsKBFormatter::sharedFormatter());
    // A class outside the formatter family has no such operations, so the lookup gives null.
    EXPECT_EQ(RV_TFileSizeFormatterClass::Of(QOString::Class()), nullptr);
}

// Decoding from a coder with no values must run the same setup as the factory. For each class the
// option word, the invalid-size text and sample outputs are compared with a new formatter,
// including 0 and -1, which take the special paths.
TEST_F(FileSizeFormatterTest, ADecodedFormatterIsConfiguredLikeANewOne) {
    for (const QOClass* cls : {RV_TFileSizeFormatter::Class(), RV_TMiniFileSizeFormatter::Class(),
                               RV_TFileSizeAsKBFormatter::Class()}) {
        RV_TFileSizeFormatter* made = RV_TFileSizeFormatterClass::Of(cls)->fileSizeFormatter();
        TAutoRef<RV_TFileSizeFormatter*, ObjectRetainReleasePolicy<RV_TFileSizeFormatter*>> decoded(
            static_cast<RV_TFileSizeFormatter*>(cls->createInstance())
                ->initWithCoder(QOCoder::coderWithDictionary(nullptr)));
        ASSERT_NE(decoded.get(), nullptr) << cls->name();
        EXPECT_TRUE(decoded->isMemberOfClass(cls)) << cls->name();
        EXPECT_EQ(decoded->optionWord(), made->optionWord()) << cls->name();
        EXPECT_EQ(S(decoded->invalidSizeStr()), NoValueString().c_str()) << cls->name();
        for (long long size : {0LL, 1LL, 1234567LL, -1LL})
            EXPECT_EQ(Text(decoded.get(), size), Text(made, size)) << cls->name() << " " << size;
    }
    // Even a null coder must leave the kilobyte formatter with its zero formatter, fully
    // configured.
    TAutoRef<RV_TFileSizeFormatter*, ObjectRetainReleasePolicy<RV_TFileSizeFormatter*>> kb(
        static_cast<RV_TFileSizeFormatter*>(RV_TFileSizeAsKBFormatter::Class()->createInstance())
            ->initWithCoder(nullptr));
    ASSERT_NE(static_cast<RV_TFileSizeAsKBFormatter*>(kb.get())->zeroValueFormatter(), nullptr);
    EXPECT_EQ(static_cast<RV_TFileSizeAsKBFormatter*>(kb.get())->zeroValueFormatter()->optionWord(),
              0x8200001u);
}

// Units step by 1000, not 1024. Bytes and KB are whole numbers; from MB up there is one fraction
// digit, rounded half up, so 5,250,000,000 gives 5.3 GB. A zero fraction is dropped unless stable
// width keeps it: 2 MB against 2.0 MB.
TEST_F(FileSizeFormatterTest, SizeTextsFollowTheOptions) {
    RV_TFileSizeFormatter* plain = RV_TFileSizeFormatter::fileSizeFormatter();
    RV_TFileSizeFormatter* stable = RV_TFileSizeFormatter::fileSizeFormatter();
    stable->setStableWidth(true);
    RV_TFileSizeFormatter* kbOnly = RV_TFileSizeFormatter::fileSizeFormatter();
    kbOnly->setUseKBOnly(true);
    RV_TFileSizeFormatter* bytes = RV_TFileSizeFormatter::fileSizeFormatter();
    bytes->setSizeInBytes(true);
    RV_TFileSizeFormatter* mini = RV_TMiniFileSizeFormatter::sharedFormatter();
    const struct {
        RV_TFileSizeFormatter* formatter;
        long long size;
        const char* text;
    } cases[] = {
        {plain, 0, "0 bytes"},
        {mini, 0, "Zero bytes"},
        {plain, 1, "1 byte"},
        {plain, 999, "999 bytes"},
        {plain, 1000, "1 KB"},
        {plain, 1499, "1 KB"},
        {plain, 1500, "2 KB"},
        {plain, 999499, "999 KB"},
        {plain, 999500, "1 MB"}, // rounds up into the next unit, not to "1,000 KB"
        {plain, 1234567, "1.2 MB"},
        {plain, 2000000, "2 MB"},
        {stable, 2000000, "2.0 MB"},
        {stable, 1234, "1 KB"}, // whole units have no fraction digit to keep
        {plain, 5250000000LL, "5.3 GB"},
        {plain, LLONG_MAX, "9.2 EB"},
        {kbOnly, 0, "0 KB"},
        {kbOnly, 1, "1 KB"}, // a size above 0 never reads as 0 KB
        {kbOnly, 1234567, "1,235 KB"},
        {bytes, 1234567, "1,234,567 bytes"},
    };
    // The option word is printed in hex to tell which formatter failed; the size comes before
    // std::hex and stays decimal.
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.formatter, c.size), c.text)
            << c.size << " " << std::hex << c.formatter->optionWord();
}

// A negative number, null and a string that merely looks like a number all give the same text,
// which is the no-value string until the caller sets another. Parsing is not supported: even "12
// KB" gives null.
TEST_F(FileSizeFormatterTest, AnythingButANonNegativeNumberShowsTheInvalidSizeText) {
    RV_TFileSizeFormatter* f = RV_TFileSizeFormatter::fileSizeFormatter();
    const std::string invalid = NoValueString().c_str();
    EXPECT_EQ(Text(f, -5), invalid);
    EXPECT_EQ(S(f->stringForObjectValue(nullptr)), invalid);
    EXPECT_EQ(S(f->stringForObjectValue(QOSTR("12"))), invalid);
    f->setInvalidSizeStr(QOSTR("--"));
    EXPECT_EQ(Text(f, -1), "--");
    EXPECT_EQ(f->numberFromString(QOSTR("12 KB")), nullptr);
}

// Zero, whether an integer or a double, is passed to the inner formatter, which spells it out.
// Other sizes are not forced into KB despite the class name: 1 reads as "1 byte".
TEST_F(FileSizeFormatterTest, TheKilobyteFormatterShowsZeroThroughItsZeroValueFormatter) {
    RV_TFileSizeAsKBFormatter* kb = RV_TFileSizeAsKBFormatter::sharedFormatter();
    EXPECT_EQ(Text(kb, 0), "Zero bytes");
    EXPECT_EQ(S(kb->stringForObjectValue(QONumber::numberWithDouble(0.0))), "Zero bytes");
    EXPECT_EQ(Text(kb, 1), "1 byte");
    EXPECT_EQ(Text(kb, -1), NoValueString().c_str());

    // A separate instance, because setting stable width on the shared one would alter what other
    // tests see.
    RV_TFileSizeAsKBFormatter* own = static_cast<RV_TFileSizeAsKBFormatter*>(
        RV_TFileSizeFormatterClass::Of(RV_TFileSizeAsKBFormatter::Class())->fileSizeFormatter());
    own->setStableWidth(true);
    EXPECT_EQ(own->optionWord(), 0x1200000u);
    EXPECT_EQ(own->zeroValueFormatter()->optionWord(), 0x9200001u);
    EXPECT_EQ(S(TAsKB::FormatAsStringDetails(2000000, true).StringRef()), "2.0 MB");
    EXPECT_EQ(S(TAsKB::FormatAsStringDetails(2000000, false).StringRef()), "2 MB");
    EXPECT_EQ(S(TAsKB::FormatAsStringDetails(0, true).StringRef()), "Zero bytes");
}

// The number of texts depends on the size: four for zero, one for a negative size or one below
// 1,000,000, and three from there up. The three are the size itself, then the size rounded to a
// fine and to a coarse step. For LLONG_MAX, adding half of a 1e18 step before dividing would pass
// the signed limit, so the rounding has to avoid that.
TEST_F(FileSizeFormatterTest, RoundedTextsOfASize) {
    const struct {
        long long size;
        std::vector<std::string> texts;
    } cases[] = {
        {0, {"Zero bytes", "Zero bytes", "0 bytes", "0 KB"}},
        {999999, {"1 MB"}},
        {1000000, {"1 MB", "1 MB", "1 MB"}},     // steps 100 and 1000
        {1234567, {"1.2 MB", "1.2 MB", "1 MB"}}, // 1,200,000 and 1,000,000
        {1500000, {"1.5 MB", "1.5 MB", "2 MB"}}, // rounds up to 2,000,000
        {1049999, {"1 MB", "1 MB", "1 MB"}},     // 1,000,000 at both steps
        {1050000, {"1.1 MB", "1.1 MB", "1 MB"}}, // half up: 1,100,000
        {1000001, {"1 MB", "1 MB", "1 MB"}},     // magnitude 1e6: steps 1e5 and 1e6
        {-5, {NoValueString().c_str()}},
        {LLONG_MAX, {"9.2 EB", "9.2 EB", "9 EB"}}, // no overflow near the largest size
    };
    for (const auto& c : cases)
        EXPECT_EQ(Strings(SizeToRoundedStrs(c.size)), c.texts) << c.size;
}

// The steps are a tenth of the unit and the whole unit, so they follow the thousands group, not
// the digit count. 987,654,321 is still in the millions: at 100,000 it rounds to 987,700,000 and
// at 1,000,000 to 988,000,000. 4,567,890,123 uses 1e8 and 1e9.
TEST_F(FileSizeFormatterTest, RoundingStepsOfLargeSizes) {
    // The texts come from the kilobyte formatter; sizes in bytes show the rounded values exactly.
    const struct {
        long long size;
        long long roundedFine;
        long long roundedCoarse;
    } cases[] = {
        {1234567, 1200000, 1000000},
        {1500000, 1500000, 2000000},
        {987654321, 987700000, 988000000},
        {1000000001, 1000000000, 1000000000},
        {4567890123LL, 4600000000LL, 5000000000LL},
    };
    for (const auto& c : cases) {
        std::vector<TString> texts = SizeToRoundedStrs(c.size);
        // Must stop here on a wrong count, since the lines below index the list.
        ASSERT_EQ(texts.size(), 3u) << c.size;
        EXPECT_EQ(texts[1], TAsKB::FormatAsStringDetails(c.roundedFine, false)) << c.size;
        EXPECT_EQ(texts[2], TAsKB::FormatAsStringDetails(c.roundedCoarse, false)) << c.size;
    }
}

// Eight threads format at once, and mismatches are counted in an atomic and checked after the
// join, so no test assertion runs off the main thread.
TEST_F(FileSizeFormatterTest, KilobyteTextsFromManyThreadsTsan) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop changes it; the counter can be a
        // reference because every thread is joined before it goes away.
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                // A pool for each pass frees that pass's temporary objects on the thread that made
                // them.
                QOAutoreleasePool pool;
                // Neighbouring threads ask for opposite widths on the same pass, so a stable-width
                // setting leaking from one call to another would show up as the wrong text.
                const bool stable = (i + t) % 2 == 0;
                if (TAsKB::FormatAsStringDetails(2000000, stable) != TString(stable ? "2.0 MB" : "2 MB"))
                    ++wrong;
                if (SizeToRoundedStrs(0).size() != 4) ++wrong;
                if (SizeToRoundedStrs(1234567).size() != 3) ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
