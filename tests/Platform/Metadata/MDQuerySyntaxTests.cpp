// The query syntax against real files with known attributes: every operator form the system
// writes, match and no match; the `$time` forms at midnight, month and year ends and week starts
// on the fake clock; malformed text; query text building and escaping.
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCalendar.h"

#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unicode/uloc.h>

#include <string>
#include <vector>

namespace {

using rovantest::TempDir;

// Days from the start of 1970 to the start of 2001: 31 years of 365 plus 8 leap days make 11323,
// and 11323 * 86400 gives this value. Adding it turns a time counted from 2001 into the Unix time
// that utimensat takes.
constexpr double kUnixTo2001 = 978307200.0;

// Reads up to the first NUL, since only c_str() is passed on. Callers here never release the
// result, unlike the strings they get from the Create functions.
QOString* Str(const std::string& text) {
    return QOString::stringWithUTF8String(text.c_str());
}

// Sets access and modification time alike. The ASSERT needs a void function and leaves only this
// helper, so a failure is recorded while the calling test runs on. Expects a time from 1970 on,
// because the whole seconds are cut off towards zero.
void SetModificationTime(const std::filesystem::path& path, double since2001) {
    struct timespec times[2];
    const double unix = since2001 + kUnixTo2001;
    times[0].tv_sec = times[1].tv_sec = time_t(unix);
    // The fraction becomes nanoseconds: a time ending in 59.5 seconds gives 500000000 here, which
    // lets a test place a file between two whole seconds.
    times[0].tv_nsec = times[1].tv_nsec = long((unix - double(time_t(unix))) * 1e9);
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Whether `query` parses and matches the item at `path` (now: the wall clock).
bool Matches(const std::string& query, const std::filesystem::path& path, double now = NAN) {
    std::string error;
    auto expression = MDQueryParse(Str(query), &error);
    EXPECT_NE(expression, nullptr) << query << ": " << error;
    // The EXPECT above has already failed the test, so this false cannot let a caller's
    // EXPECT_FALSE pass unnoticed; it only keeps the null expression from being dereferenced
    // below.
    if (!expression) return false;
    MDItemRef item = MDItemCreate(Str(path.string()));
    EXPECT_NE(item, nullptr) << path;
    const bool matches = item && MDQueryExpressionMatchesItem(*expression, item, now);
    KFRelease(item);
    return matches;
}

// Builds a fresh set of items for each test, chosen so that they differ in name, extension, size,
// visibility and kind. The queries depend on these exact names and contents, so a change here can
// turn a match into a miss in the tables below.
class QuerySyntaxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The content is 11 bytes long, which the size clauses rely on, and its two words serve
        // the content searches. The accent and the capitals in the name serve the case and
        // diacritic modifiers.
        report = dir.file("Report Café.txt", "hello world");
        // The extension is in capitals to exercise "*.jpg"c, and the bytes are no JPEG, yet the
        // cases below expect public.jpeg for this item.
        photo = dir.file("photo.JPG", "not really a photo");
        archive = dir.file("bundle.zip", "");
        folder = dir.dir("Projects");
        hidden = dir.file(".secret", "x");
        quoted = dir.file("a\"b*c.txt", "");
        // Has an x where the quoted name has its quote and a y where that has its asterisk, so it
        // must stay unmatched when those two characters are escaped.
        lookalike = dir.file("axbyc.txt", "");
        // Three million bytes, above the 2000000 limit in the "greater than" case; the other files
        // are at most 18 bytes long.
        big = dir.file("big.bin", std::string(3000000, 'z'));
    }

public:
    // These members must be public: TEST_F bodies belong to derived classes, and from there a
    // pointer written as &QuerySyntaxTest::report may not name a protected member.
    TempDir dir;
    std::filesystem::path report, photo, archive, folder, hidden, quoted, lookalike, big;
};

// Each clause form the system writes, against the item it should and one it should not match.
TEST_F(QuerySyntaxTest, OperatorFormsMatchTheItemsTheyName) {
    // One query with an item it must match and one it must not. The items are pointers to members,
    // resolved later against the running fixture with this->*, and nullptr leaves that side
    // unchecked.
    struct Case {
        std::string query;
        std::filesystem::path QuerySyntaxTest::*yes;
        std::filesystem::path QuerySyntaxTest::*no;
    };
    // With "w" a pattern is tried at the start of each word: "caf*" finds the second word of
    // "Report Café.txt", while "port*" sits inside the first and fails. A "!=" pair joined by "||"
    // can match the very item it names: photo.JPG has that name, but its content is a different
    // text, so the second half holds.
    const Case cases[] = {
        // "EQUALS", "NOT_EQUALS" and their any-attribute forms.
        {"(kMDItemDisplayName = \"report café.txt\"cd)", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"(kMDItemDisplayName = \"REPORT CAFE.TXT\"cd)", &QuerySyntaxTest::report,
         &QuerySyntaxTest::lookalike},
        {"(kMDItemDisplayName != \"photo.jpg\"cd)", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"(* = \"photo.jpg\"cd || kMDItemTextContent = \"photo.jpg\"cd)", &QuerySyntaxTest::photo,
         &QuerySyntaxTest::report},
        {"(* != \"photo.jpg\"cd)", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"(* != \"photo.jpg\"cd || kMDItemTextContent != \"photo.jpg\"cd)", &QuerySyntaxTest::photo, nullptr},
        // Items without any value of an attribute.
        {"(kMDItemFSSize != \"*\")", &QuerySyntaxTest::folder, &QuerySyntaxTest::report},
        {"(kMDItemUserTags != \"*\")", &QuerySyntaxTest::report, nullptr},
        // Word prefixes (what _MDQueryCreateQueryString writes).
        {"kMDItemDisplayName = \"caf*\"cdw", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"kMDItemDisplayName = \"port*\"cdw", nullptr, &QuerySyntaxTest::report},
        {"kMDItemDisplayName = \"txt*\"cdw", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"(* = \"hello*\"cdw || kMDItemTextContent = \"hello*\"cdw)", &QuerySyntaxTest::report,
         &QuerySyntaxTest::photo},
        {"(* = \"wor*\"cdw || kMDItemTextContent = \"wor*\"cdw)", &QuerySyntaxTest::report,
         &QuerySyntaxTest::lookalike},
        {"(* = \"orld*\"cdw || kMDItemTextContent = \"orld*\"cdw)", nullptr, &QuerySyntaxTest::report},
        // "OP_STRING_EXTENSION", begins with, ends with, contains.
        {"(kMDItemFileName = \"*.txt\"c)", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"(kMDItemFileName = \"*.jpg\"c)", &QuerySyntaxTest::photo, &QuerySyntaxTest::report},
        {"(kMDItemDisplayName = \"rep*\"cd)", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"(kMDItemDisplayName = \"*fé.txt\"cd)", &QuerySyntaxTest::report, &QuerySyntaxTest::lookalike},
        {"(kMDItemDisplayName = \"*ort c*\"cd)", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"kMDItemDisplayName = \"*TEXT*\"cd", nullptr, &QuerySyntaxTest::report},
        // Case and diacritics count unless the modifiers say otherwise.
        {"kMDItemDisplayName = \"Report*\"", &QuerySyntaxTest::report, nullptr},
        {"kMDItemDisplayName = \"report*\"", nullptr, &QuerySyntaxTest::report},
        {"kMDItemDisplayName = \"*cafe*\"c", nullptr, &QuerySyntaxTest::report},
        {"kMDItemDisplayName = \"*café*\"c", &QuerySyntaxTest::report, nullptr},
        {"kMDItemDisplayName = \"*CAFE*\"d", nullptr, &QuerySyntaxTest::report},
        {"kMDItemDisplayName = \"*Cafe*\"d", &QuerySyntaxTest::report, nullptr},
        // Escapes: a quote, a literal asterisk, a backslash.
        {"kMDItemDisplayName = \"a\\\"b\\*c.txt\"", &QuerySyntaxTest::quoted, &QuerySyntaxTest::lookalike},
        {"kMDItemDisplayName = \"a\\\"b\\**\"", &QuerySyntaxTest::quoted, &QuerySyntaxTest::lookalike},
        {"kMDItemDisplayName = \"a\\\\*\"", nullptr, &QuerySyntaxTest::quoted},
        // Numbers, booleans and "has a value".
        {"(kMDItemFSSize = 11)", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"(kMDItemFSSize != 11)", &QuerySyntaxTest::photo, &QuerySyntaxTest::report},
        {"(kMDItemFSSize < 12)", &QuerySyntaxTest::report, &QuerySyntaxTest::big},
        {"(kMDItemFSSize > 2000000)", &QuerySyntaxTest::big, &QuerySyntaxTest::report},
        {"kMDItemFSSize >= 11 && kMDItemFSSize <= 11", &QuerySyntaxTest::report, &QuerySyntaxTest::photo},
        {"kMDItemFSSize == 3000000.000000", &QuerySyntaxTest::big, &QuerySyntaxTest::report},
        {"kMDItemFSInvisible = 0", &QuerySyntaxTest::report, &QuerySyntaxTest::hidden},
        {"kMDItemFSInvisible = 1", &QuerySyntaxTest::hidden, &QuerySyntaxTest::report},
        {"kMDItemFSInvisible = *", &QuerySyntaxTest::hidden, nullptr},
        {"kMDItemFSSize = *", &QuerySyntaxTest::report, &QuerySyntaxTest::folder},
        // Types without quotes, the kind groups.
        {"kMDItemContentTypeTree=public.archive", &QuerySyntaxTest::archive, &QuerySyntaxTest::report},
        {"kMDItemContentTypeTree = public.text", &QuerySyntaxTest::report, &QuerySyntaxTest::archive},
        {"kMDItemContentType == public.jpeg || kMDItemContentTypeTree == public.jpeg",
         &QuerySyntaxTest::photo, &QuerySyntaxTest::report},
        {"kMDItemContentType != com.meridane.mail.emlx", &QuerySyntaxTest::report, nullptr},
        {"_kMDItemGroupId = 13", &QuerySyntaxTest::photo, &QuerySyntaxTest::report},
        {"kMDItemContentTypeTree = public.calendar-event || kMDItemContentTypeTree = "
         "com.meridane.datrel.bookmark",
         nullptr, &QuerySyntaxTest::report},
        {"(kMDItemContentTypeTree=com.meridane.application)", nullptr, &QuerySyntaxTest::archive},
        {"_kMDItemGroupId = 9", &QuerySyntaxTest::folder, &QuerySyntaxTest::photo},
        {"_kMDItemGroupId = 14", &QuerySyntaxTest::report, &QuerySyntaxTest::folder},
        // A raw query with a top-level "||" inside the exclusion suffix's parentheses.
        {"(kMDItemDisplayName = \"photo*\"cd || kMDItemDisplayName = \"bundle*\"cd) && kMDItemContentType != "
         "com.meridane.mail.emlx && kMDItemContentType != com.meridane.ledgeron.person && kMDItemContentType "
         "!= "
         "com.meridane.parlo.parlo",
         &QuerySyntaxTest::photo, &QuerySyntaxTest::report},
        // Connectives and constants.
        {"true", &QuerySyntaxTest::report, nullptr},
        {"false", nullptr, &QuerySyntaxTest::report},
        {"(* = *)", &QuerySyntaxTest::folder, nullptr},
        {"!(kMDItemFSInvisible = 1)", &QuerySyntaxTest::report, &QuerySyntaxTest::hidden},
        {"!!(kMDItemFSInvisible = 1)", &QuerySyntaxTest::hidden, &QuerySyntaxTest::report},
        {"(!(kMDItemDisplayName = \"photo*\"cd || kMDItemDisplayName = \"bundle*\"cd))",
         &QuerySyntaxTest::report, &QuerySyntaxTest::archive},
        {"kMDItemFSSize = 11 || kMDItemFSSize = 0 && kMDItemDisplayName = \"bundle*\"",
         &QuerySyntaxTest::archive, &QuerySyntaxTest::hidden},
        {"kMDItemFSSize=11&&kMDItemDisplayName=\"Report*\"", &QuerySyntaxTest::report,
         &QuerySyntaxTest::lookalike},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the message
    // carries the query and file name because the line number is the same for the whole table.
    for (const Case& c : cases) {
        if (c.yes) {
            EXPECT_TRUE(Matches(c.query, this->*c.yes)) << c.query << " on " << (this->*c.yes).filename();
        }
        if (c.no) {
            EXPECT_FALSE(Matches(c.query, this->*c.no)) << c.query << " on " << (this->*c.no).filename();
        }
    }
}

// Tags through the node layer: a tag search, and the tag-or-label form.
TEST_F(QuerySyntaxTest, TagClausesReadTheItemsTags) {
    // Eight is the length of "Red,Work" without its terminating NUL. The test is skipped, not
    // failed, where the file system refuses the attribute.
    if (lsetxattr(photo.c_str(), "user.xdg.tags", "Red,Work", 8, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    // The stored value is one comma-separated string, yet "red" must equal a tag by itself, so the
    // list has to be split before comparing.
    EXPECT_TRUE(Matches("(kMDItemUserTags = \"red\"cd)", photo));
    EXPECT_FALSE(Matches("(kMDItemUserTags = \"red\"cd)", report));
    // A "!=" against "*" means "has no value", so an item with tags must fail it.
    EXPECT_FALSE(Matches("(kMDItemUserTags != \"*\")", photo));
    // The photo has tags, which makes the right-hand branch false; the match has to come from the
    // first clause.
    EXPECT_TRUE(Matches(
        "(kMDItemUserTags = \"Red\"cd) || ((_kMDItemRovanLabel = 6) && (kMDItemUserTags != \"*\"))", photo));
    // Neither the name nor the content of the photo has a word beginning with "work", so this
    // checks that the any-attribute form reaches the tags.
    EXPECT_TRUE(Matches("(* = \"work*\"cdw || kMDItemTextContent = \"work*\"cdw)", photo));
}

// Covers text that ends too early, stray tokens, single "|" and "&", and bad `$time` offsets. An
// offset needs a sign and a known unit: (+1) and (-3d) are accepted elsewhere in these tests, (3)
// and (+3q) are not. The "a\\nb" entry reaches the parser as a backslash followed by n, which is
// not one of the accepted escapes.
TEST_F(QuerySyntaxTest, MalformedTextIsAParseError) {
    const char* bad[] = {
        "",
        "   ",
        "kMDItemDisplayName",
        "kMDItemDisplayName =",
        "= \"x\"",
        "kMDItemDisplayName = \"x",
        "kMDItemDisplayName = \"x\"q",
        "kMDItemDisplayName = \"a\\nb\"",
        "\"x\" = y",
        "(kMDItemFSSize = 1",
        "kMDItemFSSize = 1)",
        "kMDItemFSSize = 1 &&",
        "kMDItemFSSize = 1 | kMDItemFSSize = 2",
        "kMDItemFSSize = 1 & kMDItemFSSize = 2",
        "kMDItemFSSize ~ 1",
        "kMDItemFSSize = 1e",
        "kMDItemFSSize = *x",
        "kMDItemFSContentChangeDate > $time.tomorrow",
        "kMDItemFSContentChangeDate > $time.today(3)",
        "kMDItemFSContentChangeDate > $time.today(+3q)",
        "kMDItemFSContentChangeDate > $time.today(+)",
        "kMDItemFSContentChangeDate > $time.today(+1",
        "InRange(kMDItemFSSize, 1)",
        "InRange(kMDItemFSSize, \"a\", 2)",
        "InRange(kMDItemFSSize 1, 2)",
        "!",
        "()",
        "true false",
        "kMDItemFSSize = 1 kMDItemFSSize = 2",
    };
    for (const char* text : bad) {
        std::string error;
        // A refusal has two parts: a null expression and a message that is not empty.
        EXPECT_EQ(MDQueryParse(Str(text), &error), nullptr) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // A query made of a text that does not parse matches nothing.
    MDQueryRef query = MDQueryCreate(Str("kMDItemFSSize ="), nullptr, nullptr, nullptr, 0, 0);
    // Creation still hands back an object for bad text; the failure shows only through
    // MDQueryIsValid, and the object has to be released like any other.
    ASSERT_NE(query, nullptr);
    EXPECT_FALSE(MDQueryIsValid(query));
    KFRelease(query);
}

// Deep nesting is refused without exhausting the stack; long flat chains parse.
TEST_F(QuerySyntaxTest, AMillionParenthesesAreRefusedAndLongChainsParse) {
    // Well formed apart from its depth: the parentheses balance around a valid clause, so nesting
    // alone can be the reason for the refusal.
    std::string deep(1000000, '(');
    deep += "* = *";
    deep += std::string(1000000, ')');
    EXPECT_EQ(MDQueryParse(Str(deep), nullptr), nullptr);
    // A run of "!" nests just as parentheses do, and "!!" is valid on its own, so the depth limit
    // has to count negations too.
    EXPECT_EQ(MDQueryParse(Str(std::string(1000000, '!') + "true"), nullptr), nullptr);
    // Never closed and never reaching a clause, so the parser must give up on the way down.
    EXPECT_EQ(MDQueryParse(Str(std::string(1000000, '(')), nullptr), nullptr);

    // The report has 11 bytes. "Size = 1" is false for it, and so is each "size = 1 && size = 11"
    // link, so the whole chain is false until the final "|| size = 11" is added, which alone makes
    // it true.
    std::string chain = "kMDItemFSSize = 1";
    for (int i = 0; i < 20000; ++i)
        chain += " || kMDItemFSSize = 1 && kMDItemFSSize = 11";
    EXPECT_FALSE(Matches(chain, report));
    EXPECT_TRUE(Matches(chain + " || kMDItemFSSize = 11", report));
    // Nesting of 150 must still parse, which bounds the depth limit from below.
    EXPECT_TRUE(Matches(std::string(150, '(') + "true" + std::string(150, ')'), report));
}

// -- `$time` on the fake clock, in a zone of its own.

class QueryTimeTest : public ::testing::Test {
protected:
    // A fixed zone makes local midnight the same on any machine. The default locale is saved
    // because the week test replaces it.
    void SetUp() override {
        QOTimeZoneSetDefaultName("Europe/Paris");
        char saved[ULOC_FULLNAME_CAPACITY] = {};
        // ICU functions return at once when handed a status that already holds a failure, so it
        // must start at U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        uloc_getName(nullptr, saved, sizeof saved, &status);
        fSavedLocale = saved;
    }
    // The locale and the zone are process-wide defaults. Without this step later tests would
    // inherit whatever the last one set; it runs even when a test body stops at a failed ASSERT.
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(fSavedLocale.c_str(), &status);
        QOTimeZoneSetDefaultName(nullptr);
    }
    // The absolute time of a local time in the zone.
    static double At(int year, int month, int day, int hour = 0, int minute = 0, double second = 0) {
        // Takes no zone, so the result depends on the default set in SetUp. With the hour, minute
        // and second left out it is local midnight at the start of that day.
        QOGregorianDate date;
        date.year = year;
        date.month = int8_t(month);
        date.day = int8_t(day);
        date.hour = int8_t(hour);
        date.minute = int8_t(minute);
        date.second = second;
        return QOGregorianDateGetAbsoluteTime(date);
    }
    // Whether a file modified at `modified` falls in the query's range when the wall clock reads `now`.
    bool InRange(const std::string& low, const std::string& high, double modified, double now) {
        // The counter gives each call a new file name, so no call meets a file left by an earlier
        // one.
        const auto file = fDir.file("f" + std::to_string(++fCount), "");
        SetModificationTime(file, modified);
        // Must come before Matches, which leaves its `now` at NAN and so evaluates `$time` against
        // this clock.
        QOCalendarSetFakeWallTime(now);
        // The bounds are pasted in as query text, so they may be `$time` forms or plain numbers.
        // The tests below expect the low bound to be included and the high one excluded.
        return Matches("InRange(kMDItemFSContentChangeDate," + low + "," + high + ")", file);
    }

    // A member, so that it lives through SetUp, the test body and TearDown.
    rovantest::ScopedFakeClock fClock;
    TempDir fDir;
    int fCount = 0;
    std::string fSavedLocale;
};

TEST_F(QueryTimeTest, TodayEndsAtLocalMidnight) {
    const double now = At(2026, 3, 31, 23, 59, 59); // the last second of March
    EXPECT_TRUE(InRange("$time.today", "$time.today(+1)", At(2026, 3, 31), now));
    // Half a second later than `now`, and still today: the range ends with the calendar day, not
    // at the current moment.
    EXPECT_TRUE(InRange("$time.today", "$time.today(+1)", At(2026, 3, 31, 23, 59, 59.5), now));
    // Midnight belongs to the next day, since the upper bound is excluded.
    EXPECT_FALSE(InRange("$time.today", "$time.today(+1)", At(2026, 4, 1), now));
    EXPECT_FALSE(InRange("$time.today", "$time.today(+1)", At(2026, 3, 30, 23, 59, 59), now));
    EXPECT_TRUE(InRange("$time.yesterday", "$time.today", At(2026, 3, 30, 12), now));
    // A bare offset counts in the unit of its name: days for today, months for this_month, years
    // for this_year. So today(-1) is the same start as yesterday.
    EXPECT_TRUE(InRange("$time.today(-1)", "$time.today", At(2026, 3, 30), now));
    EXPECT_TRUE(InRange("$time.today(+1)", "$time.today(+2)", At(2026, 4, 1), now));
    // "within the last 3 days", as the criteria write it.
    EXPECT_TRUE(InRange("$time.today(-3d)", "$time.today(+1d)", At(2026, 3, 28), now));
    // Paris went to summer time on 29 March, so three calendar days back from 31 March are only 71
    // hours. Subtracting 72 hours would put the start at exactly 23:00 on 27 March and wrongly
    // take this file in.
    EXPECT_FALSE(InRange("$time.today(-3d)", "$time.today(+1d)", At(2026, 3, 27, 23), now));
    // Plain numbers are seconds since 2001.
    EXPECT_TRUE(InRange("0", "1000000000", 5, now));
    EXPECT_FALSE(InRange("10", "1000000000", 5, now));
}

TEST_F(QueryTimeTest, MonthsAndYearsEndWhereTheCalendarSays) {
    const double march = At(2026, 3, 31, 23, 59, 59);
    EXPECT_TRUE(InRange("$time.this_month", "$time.this_month(+1)", At(2026, 3, 1), march));
    // Local midnight on 1 April is 22:00 UTC on 31 March, so a month reckoned in UTC would include
    // this file.
    EXPECT_FALSE(InRange("$time.this_month", "$time.this_month(+1)", At(2026, 4, 1), march));
    EXPECT_FALSE(InRange("$time.this_month", "$time.this_month(+1)", At(2026, 2, 28, 23, 59, 59), march));
    // The previous month runs from 1 February up to 1 March, whatever its length.
    EXPECT_TRUE(InRange("$time.this_month(-1)", "$time.this_month", At(2026, 2, 28, 12), march));
    EXPECT_TRUE(InRange("$time.today(-1M)", "$time.today", At(2026, 3, 3), march)); // Feb 31 is Mar 3
    const double newYearsEve = At(2026, 12, 31, 23, 30);
    EXPECT_TRUE(InRange("$time.this_year", "$time.this_year(+1)", At(2026, 1, 1), newYearsEve));
    EXPECT_FALSE(
        InRange("$time.this_year", "$time.this_year(+1)", At(2025, 12, 31, 23, 59, 59), newYearsEve));
    // The first moment of 2027 in Paris is still 23:00 UTC on 31 December, so this also fails if
    // the year is reckoned in UTC.
    EXPECT_FALSE(InRange("$time.this_year", "$time.this_year(+1)", At(2027, 1, 1), newYearsEve));
    EXPECT_TRUE(InRange("$time.this_year(+1)", "$time.this_year(+2)", At(2027, 1, 1), newYearsEve));
    EXPECT_TRUE(InRange("$time.today(-1Y)", "$time.today(+1)", At(2025, 12, 31, 12), newYearsEve));
    EXPECT_FALSE(InRange("$time.today(-1Y)", "$time.today(+1)", At(2025, 12, 30, 23), newYearsEve));
    // One month on from December has to carry into the next year: the range is 1 January to 1
    // February 2027.
    EXPECT_TRUE(InRange("$time.this_month(+1)", "$time.this_month(+2)", At(2027, 1, 15), newYearsEve));
}

// `now` is Sunday 29 March. Under en_US a new week began that morning, so Saturday the 28th
// belongs to the week before; under de_DE and fr_FR the week began on Monday the 23rd and holds
// both days.
TEST_F(QueryTimeTest, WeeksStartOnTheLocalesFirstWeekday) {
    const double sunday = At(2026, 3, 29, 10); // a Sunday
    const double saturday = At(2026, 3, 28, 12);
    struct Case {
        const char* locale;
        bool saturdayInThisWeek;
    };
    for (const Case c : {Case{"en_US", false}, Case{"de_DE", true}, Case{"fr_FR", true}}) {
        UErrorCode status = U_ZERO_ERROR;
        // Changes the default for the whole process, and must precede the queries because the week
        // start is taken from it; TearDown puts the saved locale back.
        uloc_setDefault(c.locale, &status);
        EXPECT_EQ(InRange("$time.this_week", "$time.this_week(+1)", saturday, sunday), c.saturdayInThisWeek)
            << c.locale;
        EXPECT_TRUE(InRange("$time.this_week", "$time.this_week(+1)", sunday, sunday)) << c.locale;
        // The two weeks meet without a gap or an overlap, so Saturday must fall in exactly one of
        // them; hence the negation.
        EXPECT_EQ(InRange("$time.this_week(-1)", "$time.this_week", saturday, sunday), !c.saturdayInThisWeek)
            << c.locale;
        // An offset of a week is seven days back from the start of today, 29 - 7 = 22 March at
        // midnight, and does not depend on the locale's first weekday.
        EXPECT_EQ(InRange("$time.today(-1w)", "$time.today(+1d)", At(2026, 3, 22, 0), sunday), true)
            << c.locale;
    }
}

// -- Query text.

TEST(QueryTextTest, WordPrefixAndDisplayNameClausesEscapeTheText) {
    struct Case {
        KFStringRef attribute;
        const char* text;
        const char* query;
    };
    // Spaces and punctuation separate words, and each word gets a clause of its own, joined by
    // "&&". A null attribute gives the same any-attribute-or-content pair as the named constant,
    // while a single attribute gives one clause per word. Text without any word becomes "false",
    // which parses and matches nothing.
    const Case cases[] = {
        {nullptr, "foo bar",
         "(* = \"foo*\"cdw || kMDItemTextContent = \"foo*\"cdw) && (* = \"bar*\"cdw || kMDItemTextContent = "
         "\"bar*\"cdw)"},
        {kMDQueryStringMatchAllMetadataOrContent, "  Été ",
         "(* = \"Été*\"cdw || kMDItemTextContent = \"Été*\"cdw)"},
        {kMDItemUserTags, "red, work!", "kMDItemUserTags = \"red*\"cdw && kMDItemUserTags = \"work*\"cdw"},
        {nullptr, " ,;", "false"},
    };
    for (const Case& c : cases) {
        KFStringRef made = _MDQueryCreateQueryString(c.attribute, Str(c.text));
        EXPECT_EQ(made->utf8(), c.query) << c.text;
        // The generated text must also be accepted by the parser, not merely look as expected.
        EXPECT_NE(MDQueryParse(made, nullptr), nullptr) << made->utf8();
        KFRelease(made);
    }
    // The quote, the asterisk and the backslash in the text each gain a backslash. The outer
    // asterisks are added unescaped, so they stay wildcards and the clause means "contains".
    KFStringRef name = _MDQueryCreateQueryStringToMatchDisplayName(Str("a\"b*c\\"));
    EXPECT_EQ(name->utf8(), "kMDItemDisplayName = \"*a\\\"b\\*c\\\\*\"cd");
    KFRelease(name);
}

// A name ending in a backslash (a tag written by another program) cannot end the quoted value.
TEST(QueryTextTest, EscapedTextMatchesItselfAndNothingElse) {
    TempDir dir;
    const char* names[] = {"tag\\", "a\"b", "star*", "back\\\"quote", "plain"};
    for (const char* name : names)
        dir.file(name, "");
    for (const char* name : names) {
        KFStringRef escaped = MDQueryCreateEscapedString(Str(name));
        // The files are empty, so the size clause is false for all of them and only the name
        // decides. It stands after the closing quote on purpose: if the backslash ending "tag\\"
        // escaped that quote, the value would run on into this clause.
        const std::string query = "kMDItemDisplayName = \"" + escaped->utf8() + "\" || kMDItemFSSize = 12345";
        KFRelease(escaped);
        // Tries each query on all five files, and only the file whose name was escaped may match.
        for (const char* other : names)
            EXPECT_EQ(Matches(query, dir / other), std::string(name) == other) << query << " on " << other;
    }
    KFStringRef escaped = MDQueryCreateEscapedString(Str("x\\"));
    EXPECT_EQ(escaped->utf8(), "x\\\\");
    KFRelease(escaped);
}

} // namespace
