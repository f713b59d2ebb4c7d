#include "Shared/ICollator.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Shared/TString.h"
#include "TStringTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class CollatorTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
};

std::vector<std::string> SortedWith(const ICollator& collator, std::vector<std::string> names) {
    std::vector<TString> values;
    for (auto& n : names)
        values.emplace_back(n.c_str());
    std::stable_sort(values.begin(), values.end(),
                     [&](const TString& a, const TString& b) { return collator(a, b) < 0; });
    std::vector<std::string> out;
    for (auto& v : values)
        out.emplace_back(v.c_str());
    return out;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// A folder as a user sees it: names with numbers, mixed case, accents and punctuation.
const std::vector<std::string> kFolder = {"file 10", "File 2", "file 1", "file 100",          "file 9",
                                          "Zebra",   "amber",  "Amber",  "\xC3\xA9t\xC3\xA9", "ete"};

TEST_F(CollatorTest, SharedCollatorsOrderAFolderAsAUserExpects) {
    using V = std::vector<std::string>;
    // Digits by value, case folded (equal names keep their order), accents after plain letters.
    EXPECT_EQ(SortedWith(GSystemLocaleCompare(), kFolder),
              (V{"amber", "Amber", "ete", "\xC3\xA9t\xC3\xA9", "file 1", "File 2", "file 9", "file 10",
                 "file 100", "Zebra"}));
    // Type-select: digits as characters.
    EXPECT_EQ(SortedWith(GTypeSelectCompare(), kFolder),
              (V{"amber", "Amber", "ete", "\xC3\xA9t\xC3\xA9", "file 1", "file 10", "file 100", "File 2",
                 "file 9", "Zebra"}));
    // Case-sensitive: small before capital for otherwise equal names, digits by value.
    EXPECT_EQ(SortedWith(GCaseSensitiveSystemLocaleCompare(), kFolder),
              (V{"amber", "Amber", "ete", "\xC3\xA9t\xC3\xA9", "file 1", "File 2", "file 9", "file 10",
                 "file 100", "Zebra"}));
    // Literal: units in order, capitals first, digits as characters.
    EXPECT_EQ(SortedWith(GRawCompare(), kFolder), (V{"Amber", "File 2", "Zebra", "amber", "ete", "file 1",
                                                     "file 10", "file 100", "file 9", "\xC3\xA9t\xC3\xA9"}));
    EXPECT_EQ(SortedWith(GCaseInsensitiveRawCompare(), kFolder),
              (V{"amber", "Amber", "ete", "file 1", "file 10", "file 100", "File 2", "file 9", "Zebra",
                 "\xC3\xA9t\xC3\xA9"}));
}

TEST_F(CollatorTest, PairsUnderEachCollator) {
    const ICollator& sys = GSystemLocaleCompare();
    const ICollator& type = GTypeSelectCompare();
    const ICollator& cs = GCaseSensitiveSystemLocaleCompare();
    const ICollator& raw = GRawCompare();
    const ICollator& rawCI = GCaseInsensitiveRawCompare();
    const struct {
        const ICollator* collator;
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        // Empty strings order first, before any collation.
        {&sys, "x", "", 1},
        {&sys, "", "", 0},
        {&sys, "", "x", -1},
        {&type, "x", "", 1},
        {&cs, "", "x", -1},
        // Numbers by value or as characters.
        {&sys, "file 9", "file 10", -1},
        {&type, "file 10", "file 9", -1},
        {&cs, "file 9", "file 10", -1},
        // Case.
        {&sys, "Report", "report", 0},
        {&type, "REPORT", "report", 0},
        {&cs, "Report", "report", 1},
        {&raw, "Report", "report", -1},
        {&rawCI, "Report", "rEPORT", 0},
        // Width: full-width A and B against A and B, in every locale collator.
        {&sys, "\xEF\xBC\xA1\xEF\xBC\xA2", "AB", 0},
        {&type, "\xEF\xBC\xA1\xEF\xBC\xA2", "ab", 0},
        {&cs, "\xEF\xBC\xA1\xEF\xBC\xA2", "AB", 0},
        {&cs, "\xEF\xBC\xA1\xEF\xBC\xA2", "ab", 1},
        // Composition: precomposed and decomposed e with acute accent.
        {&sys, "caf\xC3\xA9", "cafe\xCC\x81", 0},
        {&cs, "caf\xC3\xA9", "cafe\xCC\x81", 0},
        {&type, "caf\xC3\xA9", "cafe\xCC\x81", 0},
        {&raw, "caf\xC3\xA9", "cafe\xCC\x81", 1},
        // Accents and punctuation still count.
        {&sys, "resume", "r\xC3\xA9sum\xC3\xA9", -1},
        {&sys, "a-b", "ab", -1},
        {&sys, "a b", "ab", -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(Sign((*c.collator)(TString(c.a), TString(c.b))), c.sign) << c.a << " vs " << c.b;
}

TEST_F(CollatorTest, RangeSlots) {
    const TString a("xxABC"), b("abc");
    // The raw range slot with the whole first string is the two-string slot.
    for (const char* other : {"xxABC", "xxABD", "xx", ""}) {
        EXPECT_EQ(GRawCompare()(a, other, KFRangeMake(0, a.Length())), GRawCompare()(a, other)) << other;
        EXPECT_EQ(GCaseInsensitiveRawCompare()(a, other, KFRangeMake(0, 99)),
                  GCaseInsensitiveRawCompare()(a, other));
    }
    EXPECT_EQ(GRawCompare()(a, "AB", KFRangeMake(2, 2)), 0);
    EXPECT_NE(GRawCompare()(a, "ab", KFRangeMake(2, 2)), 0);
    EXPECT_EQ(GCaseInsensitiveRawCompare()(a, "ab", KFRangeMake(2, 2)), 0);
    // The locale range slot takes the substring and applies the receiving collator's options.
    EXPECT_EQ(GSystemLocaleCompare()(a, b, KFRangeMake(2, 3)), 0);
    EXPECT_EQ(GTypeSelectCompare()(a, b, KFRangeMake(2, 3)), 0);
    EXPECT_NE(GCaseSensitiveSystemLocaleCompare()(a, b, KFRangeMake(2, 3)), 0);
    EXPECT_EQ(GSystemLocaleCompare()(TString("file 10x"), "FILE 10", KFRangeMake(0, 7)), 0);
    // A range past the end is kept inside the string.
    EXPECT_EQ(GRawCompare()(a, "ABC", KFRangeMake(2, 50)), 0);
}

TEST_F(CollatorTest, FullComparisonFlags) {
    const TSystemLocaleCollator& c = GSystemLocaleCompare();
    EXPECT_EQ(c(TString("Name"), TString("name"), false, true, true), 0);
    EXPECT_NE(c(TString("Name"), TString("name"), true, true, true), 0);
    EXPECT_LT(c(TString("v9"), TString("v10"), false, true, true), 0);
    EXPECT_GT(c(TString("v9"), TString("v10"), false, true, false), 0);
    EXPECT_EQ(&GRawCompare(), &GRawCompare());
}

TEST_F(CollatorTest, EqualNamesCompareZeroFromManyThreadsTsan) {
    const std::vector<std::pair<TString, TString>> equal = {
        {"R\xC3\xA9sum\xC3\xA9 12.pdf", "r\xC3\xA9sum\xC3\xA9 12.PDF"},
        {"Photo 0042.jpg", "PHOTO 0042.JPG"},
        {"\xEF\xBC\xA1"
         "bc",
         "Abc"},
        {"cafe\xCC\x81", "caf\xC3\xA9"},
    };
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const auto& [a, b] = equal[static_cast<size_t>(i + t) % equal.size()];
                if (GSystemLocaleCompare()(a, b) != 0) ++wrong;
                if (GTypeSelectCompare()(a, b) != 0) ++wrong;
                if (GCaseSensitiveSystemLocaleCompare()(a, a) != 0) ++wrong;
                if (GCaseInsensitiveRawCompare()(a, a) != 0) ++wrong;
                if (GSystemLocaleCompare()(TString("file 9"), TString("file 10")) >= 0) ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
