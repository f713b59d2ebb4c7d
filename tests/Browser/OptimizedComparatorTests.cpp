// The fast ASCII name comparison and the name digests: their byte rules, the switch, and their
// agreement with the locale comparison over many generated names.
#include "Browser/DataSource/TOptimizedComparator.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto kFastSortID = static_cast<UDefaults::RegistryID>(107);

class OptimizedComparatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeOptimizedComparator();
        PrepareOptimizedComparator();
        ASSERT_TRUE(OptimizedComparatorEnabled()) << "the tests run under an English locale";
    }
    void TearDown() override { PrepareOptimizedComparator(); }
};

TString Name(const std::string& utf8) {
    return TString(utf8.c_str(), utf8.size());
}

int Sign(int c) {
    return (c > 0) - (c < 0);
}

uint64_t Digest(const std::string& s) {
    return StringCompareForSortingDigester(s.c_str(), 0, 64);
}

TEST_F(OptimizedComparatorTest, GlyphWeightsFollowTheLocaleOrder) {
    // A letter and its capital share one weight; punctuation before digits before letters.
    EXPECT_EQ(GlyphWeight('a'), GlyphWeight('A'));
    EXPECT_EQ(GlyphWeight('z'), GlyphWeight('Z'));
    EXPECT_LT(GlyphWeight('a'), GlyphWeight('b'));
    EXPECT_LT(GlyphWeight('-'), GlyphWeight('0'));
    EXPECT_LT(GlyphWeight(' '), GlyphWeight('_'));
    EXPECT_LT(GlyphWeight('9'), GlyphWeight('a'));
    EXPECT_EQ(GlyphWeight(0), 0); // the end of a text orders first
}

// The glyph weights are read once per process from the environment's locale: each locale's
// table is checked in a fresh process of this binary against the sort of the 128 one-character
// texts by the locale's full comparison.
constexpr const char* kGlyphLocaleVariable = "ROVAN_TEST_GLYPH_LOCALE";

TEST(OptimizedComparatorGlyphs, WeightsAreTheFullComparisonsOrderInEveryLocale) {
    for (const char* locale :
         {"en_US.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8", "ja_JP.UTF-8", "tr_TR.UTF-8", "C.UTF-8", "POSIX"}) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv(kGlyphLocaleVariable, locale, 1);
            execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=OptimizedComparatorGlyphsInLocale.*",
                  nullptr);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << locale;
    }
}

TEST(OptimizedComparatorGlyphsInLocale, WeightsMatchTheFullComparison) {
    const char* locale = std::getenv(kGlyphLocaleVariable);
    if (!locale) GTEST_SKIP() << "runs in the child processes of the test above";
    // The test main pins LC_ALL: the case's locale before the first collation.
    setenv("LC_ALL", locale, 1);
    InitializeOptimizedComparator();
    // The weights as a sort of the characters by the full comparison places them.
    std::array<char16_t, 128> chars{};
    std::array<TString, 128> strings;
    for (size_t i = 0; i < chars.size(); ++i) {
        chars[i] = static_cast<char16_t>(i);
        const unsigned short unit = static_cast<unsigned short>(i);
        if (i > 0) strings[i].SetFromUniChars(&unit, 1);
    }
    std::sort(chars.begin(), chars.end(), [&](char16_t a, char16_t b) {
        return GSystemLocaleCompare()(strings[a], strings[b], false, false, true) < 0;
    });
    std::array<int, 128> expected{};
    for (size_t p = 0; p < chars.size(); ++p) {
        const unsigned c = chars[p];
        if (c >= 'A' && c <= 'Z') continue;
        expected[c] = static_cast<int>(p);
        if (c >= 'a' && c <= 'z') expected[c - ('a' - 'A')] = static_cast<int>(p);
    }
    for (unsigned c = 0; c < 128; ++c)
        EXPECT_EQ(GlyphWeight(static_cast<unsigned char>(c)), expected[c]) << locale << ": character " << c;
}

TEST_F(OptimizedComparatorTest, TrivialComparability) {
    const struct {
        std::string name;
        bool trivial;
    } cases[] = {
        {"", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"x" + std::string(17, '7') + "y", true},
        {"x" + std::string(18, '7') + "y", false},
        {"12345678901234567-12345678901234567", true},
        {"caf\xC3\xA9", false},
        {"a\x7F", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTriviallyComparable(Name(c.name)), c.trivial) << c.name;
    EXPECT_FALSE(IsTriviallyComparable(nullptr));
}

TEST_F(OptimizedComparatorTest, SwitchFollowsTheLocaleLanguage) {
    // Preference 107 is an in-memory setting, on here; the language decides.
    EXPECT_TRUE(RV_TUserDefaults::boolForRegID(kFastSortID));
    const TString plain = Name("abc");
    const std::string old = uloc_getDefault();
    for (const char* id : {"de_DE", "fr_CA"}) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(id, &status);
        PrepareOptimizedComparator();
        EXPECT_FALSE(OptimizedComparatorEnabled()) << id;
        EXPECT_FALSE(IsTriviallyComparable(plain)) << id;
    }
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_GB", &status);
    PrepareOptimizedComparator();
    EXPECT_TRUE(IsTriviallyComparable(plain));
    status = U_ZERO_ERROR;
    uloc_setDefault(old.c_str(), &status);
}

TEST_F(OptimizedComparatorTest, ComparisonsByTheByteRules) {
    const struct {
        const char* a;
        const char* b;
        bool numeric; // which comparison the pair takes
        int order;
    } cases[] = {
        {"a.b", "A.B", false, 0},   {"a.b", "ab", false, -1}, {"abc", "ab", false, 1},
        {"a-b", "A-B", true, 0},    {"x9", "x10", true, -1},  {"file2", "file10", true, -1},
        {"File", "file", false, 0}, {"a7", "a07", true, -1},  {"a007", "a08", true, -1},
        {"a b", "ab", true, -1},    {"a_b", "a-b", true, -1}, {"v1.10", "v1.9", true, 1},
        {"", "a", false, -1},       {"a1", "a", true, 1},     {"a00", "a0b", true, -1},
    };
    for (const auto& c : cases) {
        const TString a = Name(c.a), b = Name(c.b);
        EXPECT_EQ(NeedsNumericCompare(a) || NeedsNumericCompare(b), c.numeric) << c.a << " / " << c.b;
        EXPECT_EQ(FastCompareNames(a, b), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(FastCompareNames(b, a), -c.order) << c.b << " / " << c.a;
    }
    // A missing name comes last.
    const TString a = Name("a");
    EXPECT_EQ(CompareAsUTF8String(nullptr, a), 1);
    EXPECT_EQ(CompareAsNumericUTF8String(a, nullptr), -1);
    EXPECT_EQ(CompareAsNumericUTF8String(nullptr, nullptr), 0);
    EXPECT_FALSE(NeedsNumericCompare(nullptr));
    EXPECT_FALSE(NeedsNumericCompare(Name("")));
}

TEST_F(OptimizedComparatorTest, LongOrForeignRunsAreLeftToTheLocaleComparison) {
    // Runs longer than a 64-bit value holds, and characters the weights do not cover, do not
    // decide (and read nothing out of range).
    const TString longA = Name("a" + std::string(40, '9')), longB = Name("a" + std::string(40, '8'));
    EXPECT_EQ(CompareAsNumericUTF8String(longA, longB), 0);
    EXPECT_EQ(CompareAsNumericUTF8String(Name("a\xC3\xA9"), Name("a\xC3\xA8")), 0);
}

TEST_F(OptimizedComparatorTest, Digests) {
    // Digests with no name part.
    for (const char* s : {"img40000", "a0000000001", "a\x01", "caf\xC3\xA9", ""})
        EXPECT_EQ(Digest(s), kNoNameDigest) << s;
    EXPECT_NE(Digest("img30207"), kNoNameDigest);
    EXPECT_NE(Digest("a000000001"), kNoNameDigest);
    // A run far too long for the digest ends it without overflow.
    EXPECT_EQ(Digest("a" + std::string(100, '9')), kNoNameDigest);
    // Both stop at the byte 9 after "abc".
    EXPECT_EQ(Digest("abc def"), Digest("abc-def"));
    EXPECT_EQ(Digest("abc def"), 0xE1E2E30900000000ull);
    EXPECT_EQ(Digest("x9"), 0xF80A090000000000ull);
    EXPECT_LT(Digest("x9"), Digest("x10"));
    EXPECT_LT(Digest("a7"), Digest("a07"));
    EXPECT_LT(Digest("a-"), Digest("a0"));
    EXPECT_LT(Digest("a9"), Digest("aa"));
    EXPECT_EQ(Digest("ABC"), Digest("abc"));
    // Past 64 bits the name is cut; a run that finds only 8 free bits keeps its high byte.
    EXPECT_EQ(Digest("abcdefghijk"), Digest("abcdefghXYZ"));
    EXPECT_EQ(Digest("abcdefg12"), 0xE1E2E3E4E5E6E70Aull);
    // The UTF-8 and the platform-string forms agree.
    for (const char* s : {"Report 2024.txt", "x10", "a07b", "abc"})
        EXPECT_EQ(StringCompareForSortingDigester(Name(s), 0, 64), Digest(s)) << s;
    // A prefix above the top bits.
    EXPECT_EQ(StringCompareForSortingDigester("a", 1, 63), 0x8000000000000000ull | (0xE1ull << 55));
}

TEST_F(OptimizedComparatorTest, NodeDigestsPutFoldersFirstInBothDirections) {
    const TString name = Name("zeta"), other = Name("alpha");
    const uint64_t folderUp = NodeNameDigest(&name, true, true, true);
    const uint64_t fileUp = NodeNameDigest(&other, false, true, true);
    EXPECT_LT(folderUp, fileUp); // increasing: the smaller digest first
    const uint64_t folderDown = NodeNameDigest(&other, true, true, false);
    const uint64_t fileDown = NodeNameDigest(&name, false, true, false);
    EXPECT_GT(folderDown, fileDown); // decreasing: the larger digest first
    EXPECT_EQ(NodeNameDigest(&name, true, false, true), Digest("zeta"));
    EXPECT_EQ(NodeNameDigest(nullptr, false, false, true), kNoNameDigest);
    EXPECT_TRUE(NameDigestsSupported('dnam', false, 0));
    EXPECT_FALSE(NameDigestsSupported('dnam', true, 0));
    EXPECT_FALSE(NameDigestsSupported('dnam', false, 3));
    EXPECT_FALSE(NameDigestsSupported('modd', false, 0));
}

// Names of the kinds a folder holds, with many near neighbours: stems in mixed case, digit runs
// with leading zeros and long runs, punctuation, a few control and non-ASCII characters.
std::string GenerateName(std::mt19937_64& rng) {
    static const char* const kStems[] = {"a", "A", "file", "File", "IMG_", "img", "x", "Report ", "v", "b.c"};
    static const char* const kPunct[] = {" ", "-", "_", ".", "(", ")", ",", "~",
                                         "+", "#", "'", "!", "@", "=", "[", "{"};
    static const char* const kForeign[] = {"\xC3\xA9", "\xC3\x9F", "\xE6\x97\xA5", "\xC3\x85"};
    std::string s;
    const int parts = 1 + static_cast<int>(rng() % 5);
    for (int p = 0; p < parts; ++p) {
        switch (rng() % 10) {
        case 0:
        case 1:
        case 2:
            s += kStems[rng() % std::size(kStems)];
            break;
        case 3:
        case 4: {
            s += std::string(rng() % 4 == 0 ? rng() % 10 : 0, '0');
            const size_t digits = rng() % 8 == 0 ? 1 + rng() % 22 : 1 + rng() % 5;
            for (size_t d = 0; d < digits; ++d)
                s += static_cast<char>('0' + rng() % 10);
            break;
        }
        case 5:
        case 6:
            s += kPunct[rng() % std::size(kPunct)];
            break;
        case 7:
            s += static_cast<char>(rng() % 2 ? 'a' + rng() % 26 : 'A' + rng() % 26);
            break;
        case 8:
            s += rng() % 4 == 0 ? kForeign[rng() % std::size(kForeign)] : "e";
            break;
        default:
            if (rng() % 8 == 0)
                s += static_cast<char>(1 + rng() % 31);
            else
                s += static_cast<char>(0x20 + rng() % 95);
            break;
        }
    }
    if (rng() % 16 == 0) s += std::string(60, 'q');
    return s;
}

// A neighbour of a name (never with a NUL, which no file name holds): one character changed in
// case or value, a zero put in, or cut short.
std::string Neighbour(std::string s, std::mt19937_64& rng) {
    if (s.empty()) return "a";
    const size_t i = rng() % s.size();
    switch (rng() % 4) {
    case 0:
        if (std::isalpha(static_cast<unsigned char>(s[i]))) s[i] = static_cast<char>(s[i] ^ 0x20);
        break;
    case 1:
        s.insert(i, "0");
        break;
    case 2:
        s.resize(i);
        break;
    default:
        s[i] = static_cast<char>(0x20 + rng() % 95);
        break;
    }
    return s;
}

void ExpectAgreement(const TString& a, const TString& b, const std::string& ta, const std::string& tb,
                     int& faults) {
    const int full = Sign(GSystemLocaleCompare()(a, b));
    const int fast = FastCompareNames(a, b);
    if (fast != 0 && fast != full && faults++ < 10)
        ADD_FAILURE() << "fast " << fast << " locale " << full << ": \"" << ta << "\" / \"" << tb << "\"";
    const uint64_t da = StringCompareForSortingDigester(a, 0, 64),
                   db = StringCompareForSortingDigester(b, 0, 64);
    if (da != 0 && db != 0 && da != db && (da < db ? -1 : 1) != full && faults++ < 10)
        ADD_FAILURE() << "digest " << (da < db ? -1 : 1) << " locale " << full << ": \"" << ta << "\" / \""
                      << tb << "\"";
}

// 10^6 names in chunks, each compared with a neighbour and with the next name.
class OptimizedComparatorAgreementTest : public OptimizedComparatorTest,
                                         public ::testing::WithParamInterface<int> {};

TEST_P(OptimizedComparatorAgreementTest, FastPathAndDigestsAgreeWithTheLocaleComparison) {
    constexpr int kNamesPerChunk = 250000;
    std::mt19937_64 rng(0x5EED0000u + static_cast<uint64_t>(GetParam()));
    int faults = 0;
    std::string previousText;
    TString previous;
    for (int n = 0; n < kNamesPerChunk; ++n) {
        QOAutoreleasePool pool;
        const std::string text = GenerateName(rng);
        const std::string near = Neighbour(text, rng);
        const TString name = Name(text), neighbour = Name(near);
        ExpectAgreement(name, neighbour, text, near, faults);
        if (n > 0) ExpectAgreement(previous, name, previousText, text, faults);
        previous = name;
        previousText = text;
    }
    EXPECT_EQ(faults, 0);
}

INSTANTIATE_TEST_SUITE_P(Chunks, OptimizedComparatorAgreementTest, ::testing::Range(0, 4));

} // namespace
