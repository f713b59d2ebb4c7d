#include "Shared/ICollator.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOString.h"
#include "Shared/TString.h"
#include "TStringTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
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

// The comparison of unit sequences is the strings' comparison: type-select compares candidate
// strings it writes into a buffer of its own instead of making them.
TEST_F(CollatorTest, TypeSelectUnitsCompareAsTheirStrings) {
    const char* const names[] = {"",
                                 "Report",
                                 "report",
                                 "REPORT",
                                 "R\xC3\xA9port",
                                 "Re\xCC\x81port",
                                 "Report\t0x1F",
                                 "Report\t0x1f",
                                 "Report 10\t0x2",
                                 "Report 9\t0xA",
                                 "Report1\t0x10",
                                 "report\t0x3",
                                 "Reportage\t0x0",
                                 "\xEF\xBD\x92" "eport\t0x4",
                                 "\xE6\x97\xA5\xE6\x9C\xAC\t0x5",
                                 "a.b\t0x6",
                                 "a-b\t0x6",
                                 " \t0x7",
                                 "reportreportreport"};
    const TTypeSelectCollator& collator = GTypeSelectCompare();
    for (const char* a : names)
        for (const char* b : names) {
            SCOPED_TRACE(testing::Message() << '"' << a << "\" against \"" << b << '"');
            const TString sa(a), sb(b);
            EXPECT_EQ(Sign(TTypeSelectCollator::CompareUnits(sa.StringRef()->view(), sb.StringRef()->view())),
                      Sign(collator(sa, sb)));
        }
}

// Names as folders hold them: words in either case, camera names, numbered copies, accents
// (precomposed and decomposed), a few CJK and full-width names, punctuation and blanks, and
// repeats that differ only in case or composition.
std::vector<TString> RealisticNames(size_t count) {
    static const char* const kWords[] = {"notes",
                                         "Budget",
                                         "report",
                                         "Report",
                                         "photo",
                                         "IMG",
                                         "draft",
                                         "r\xC3\xA9sum\xC3\xA9",
                                         "re\xCC\x81sume\xCC\x81",
                                         "caf\xC3\xA9",
                                         "\xC3\x85ngstr\xC3\xB6m",
                                         "na\xC3\xAFve",
                                         "\xC3\xA9lan",
                                         "Zebra",
                                         "zebra",
                                         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                         "\xE5\x86\x99\xE7\x9C\x9F",
                                         "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3",
                                         "ABC",
                                         "a-b",
                                         "a b",
                                         "_old",
                                         ".hidden",
                                         "Stra\xC3\x9F"
                                         "e",
                                         "STRASSE"};
    static const char* const kExtensions[] = {".pdf", ".txt", ".JPG", ".jpg", ".docx", ""};
    std::vector<TString> names;
    names.reserve(count);
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state](uint64_t bound) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state % bound;
    };
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        switch (next(5)) {
        case 0:
            name = "IMG_" + std::to_string(1000 + next(9000)) + (next(2) ? ".JPG" : ".jpg");
            break;
        case 1:
            name = std::string(kWords[next(std::size(kWords))]) + " " + std::to_string(next(120)) +
                   kExtensions[next(std::size(kExtensions))];
            break;
        case 2:
            name = std::string(kWords[next(std::size(kWords))]) + " " + kWords[next(std::size(kWords))];
            break;
        case 3:
            name = std::string(kWords[next(std::size(kWords))]) + kExtensions[next(std::size(kExtensions))];
            break;
        default:
            name = "Report " + std::to_string(next(30)) + ".pdf";
        }
        names.emplace_back(name.c_str());
    }
    names.emplace_back(""); // the empty name orders first under every collator
    return names;
}

const ICollator* const kAllCollators[] = {&GRawCompare(), &GCaseInsensitiveRawCompare(),
                                          &GSystemLocaleCompare(), &GTypeSelectCompare(),
                                          &GCaseSensitiveSystemLocaleCompare()};

// Large enough for the keys to be made in pieces on several threads (and the sort to split).
TEST_F(CollatorTest, SortingThroughKeysGivesTheOrderOfTheComparisonTsan) {
    const std::vector<TString> folder = RealisticNames(12000);
    for (const ICollator* collator : kAllCollators) {
        std::vector<TString> byCompare = folder;
        std::stable_sort(byCompare.begin(), byCompare.end(),
                         [&](const TString& a, const TString& b) { return (*collator)(a, b) < 0; });
        std::vector<TString> byKeys = folder;
        SortByCollator(byKeys, *collator);
        ASSERT_EQ(byKeys.size(), byCompare.size());
        size_t firstDifference = byKeys.size();
        for (size_t i = 0; i < byKeys.size() && firstDifference == byKeys.size(); ++i)
            if (!(byKeys[i] == byCompare[i])) firstDifference = i;
        EXPECT_EQ(firstDifference, byKeys.size()) << "first difference at " << firstDifference;
    }
}

TEST_F(CollatorTest, KeysOrderTheCaseTablesAsTheComparisonDoes) {
    // The pairs of the tables above and the folder's names, under every collator.
    std::vector<TString> names = {"x",
                                  "",
                                  "file 9",
                                  "file 10",
                                  "Report",
                                  "report",
                                  "REPORT",
                                  "rEPORT",
                                  "\xEF\xBC\xA1\xEF\xBC\xA2",
                                  "AB",
                                  "ab",
                                  "caf\xC3\xA9",
                                  "cafe\xCC\x81",
                                  "resume",
                                  "r\xC3\xA9sum\xC3\xA9",
                                  "a-b",
                                  "a b",
                                  "v9",
                                  "v10",
                                  "\x01",
                                  "\x01\x02"};
    for (const std::string& n : kFolder)
        names.emplace_back(n.c_str());
    names.push_back(TString::KEmptyString());
    std::vector<const TString*> pointers;
    for (const TString& n : names)
        pointers.push_back(&n);
    for (const ICollator* collator : kAllCollators) {
        const TCollationKeys keys(*collator, pointers);
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = 0; j < names.size(); ++j)
                EXPECT_EQ(keys.Compare(i, j), Sign((*collator)(names[i], names[j])))
                    << names[i].c_str() << " vs " << names[j].c_str();
    }
}

// Keys made from units (in pieces on several threads past a few thousand names) are the strings'
// keys: the same order, the same search answers, the empty name first.
TEST_F(CollatorTest, KeysMadeFromUnitsAreTheStringsKeys) {
    std::vector<TString> names = RealisticNames(12000);
    names.push_back(TString::KEmptyString());
    names.emplace_back("caf\xC3\xA9");
    names.emplace_back("cafe\xCC\x81");
    std::vector<const TString*> pointers;
    for (const TString& n : names)
        pointers.push_back(&n);
    const TTypeSelectCollator& collator = GTypeSelectCompare();
    const TCollationKeys fromStrings(collator, pointers);
    const TCollationKeys fromUnits(collator, names.size(), [&names](size_t i, std::string& key) {
        TTypeSelectCollator::AppendUnitsSortKey(names[i].StringRef()->view(), key);
    });
    ASSERT_EQ(fromUnits.Count(), names.size());
    const std::vector<size_t> order = fromStrings.SortedOrder();
    EXPECT_EQ(fromUnits.SortedOrder(), order);
    EXPECT_EQ(names[order.front()].Length(), 0) << "the empty name sorts first";
    for (const char* probe : {"", "r", "Rep", "report 2", "caf\xC3\xA9", "zz", "\xE5\x86\x99"})
        EXPECT_EQ(fromUnits.LowerBound(order, TString(probe)), fromStrings.LowerBound(order, TString(probe)))
            << probe;
    for (size_t k = 1; k < order.size(); k += 997)
        EXPECT_EQ(fromUnits.Compare(order[k - 1], order[k]), fromStrings.Compare(order[k - 1], order[k]));
}

// A collator without keys: by length, then literally.
class ByLengthCollator : public ICollator {
public:
    int operator()(const TString& a, const TString& b) const override {
        if (a.Length() != b.Length()) return a.Length() < b.Length() ? -1 : 1;
        return GRawCompare()(a, b);
    }
    int operator()(const TString& a, const TString& b, KFRange) const override { return (*this)(a, b); }
};

TEST_F(CollatorTest, SortingItemsThatCarryNamesAndCollatorsWithoutKeys) {
    struct Item {
        TString name;
        int id = 0;
    };
    const std::vector<TString> folder = RealisticNames(1500);
    std::vector<Item> items;
    for (size_t i = 0; i < folder.size(); ++i)
        items.push_back({folder[i], static_cast<int>(i)});
    const ByLengthCollator byLength;
    const ICollator* const collators[] = {&GSystemLocaleCompare(), &byLength};
    for (const ICollator* collator : collators) {
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const Item& a, const Item& b) { return (*collator)(a.name, b.name) < 0; });
        std::vector<Item> sorted = items;
        SortByCollator(sorted.begin(), sorted.end(), *collator,
                       [](const Item& item) -> const TString& { return item.name; });
        std::vector<int> expectedIds, sortedIds;
        for (size_t i = 0; i < items.size(); ++i) {
            expectedIds.push_back(expected[i].id);
            sortedIds.push_back(sorted[i].id);
        }
        EXPECT_EQ(sortedIds, expectedIds);
    }
    // Nothing and one item stay as they are.
    std::vector<TString> none, one = {"only"};
    SortByCollator(none, GSystemLocaleCompare());
    SortByCollator(one, GSystemLocaleCompare());
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(one, std::vector<TString>{"only"});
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
