// Criteria rows to query text: the exact clauses of rows, compounds and lists, numbers written in
// any locale, the kind groups, the whole search's query; stored rows and typed text holding the
// query's own characters, evaluated by the query engine on real files.
#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/Slices/RV_TMDUserSearch.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QONumberFormatter.h"
#include "Shared/Casts.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TQOWeakPtr.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <clocale>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

// A criterion or display value of a row: a string, a criterion code or any value.
using Cell = std::variant<const char*, int, KFTypeRef>;

// Each branch hands back a reference the caller owns: a new string, a new number, or the given
// value retained once more. A null value gives a null cell.
TAutoRef<KFTypeRef> MakeCell(const Cell& cell) {
    if (const char* const* text = std::get_if<const char*>(&cell))
        return TAutoRef<KFTypeRef>(
            QOString::newWithU16String(std::u16string(TString(*text).StringRef()->view())));
    if (const int* code = std::get_if<int>(&cell)) {
        const int32_t value = *code;
        return TAutoRef<KFTypeRef>(KFNumberCreate(kKFNumberSInt32Type, &value));
    }
    // The retain balances the release made by TAutoRef, so the test's own reference to the value
    // stays valid after the cell is gone.
    KFTypeRef value = std::get<KFTypeRef>(cell);
    return TAutoRef<KFTypeRef>(value ? KFRetain(value) : nullptr);
}

TAutoRef<KFArrayRef> ArrayOfCells(const std::vector<Cell>& cells) {
    // Keeps the new cells alive until the array has been made from the bare pointers; they are
    // released on return, so the array has to hold references of its own.
    std::vector<TAutoRef<KFTypeRef>> held;
    std::vector<KFTypeRef> values;
    for (const Cell& c : cells) {
        held.push_back(MakeCell(c));
        values.push_back(held.back().get());
    }
    return TAutoRef<KFArrayRef>(KFArrayCreate(values.data(), KFIndex(values.size())));
}

TAutoRef<KFArrayRef> ArrayOfRows(const std::vector<TRef<KFDictionaryRef>>& rows) {
    // The pointers are borrowed from the caller's rows, which outlive this call; an empty list
    // gives an empty array, not null.
    std::vector<KFTypeRef> values;
    for (const auto& r : rows)
        values.push_back(r.get());
    return TAutoRef<KFArrayRef>(KFArrayCreate(values.data(), KFIndex(values.size())));
}

// A simple row: criteria paired with display values (a menu choice shows its key; the tests give
// the same text, which the interpreter never reads).
TRef<KFDictionaryRef> Row(const std::vector<Cell>& criteria, const std::vector<Cell>& shown,
                          const std::vector<TRef<KFDictionaryRef>>& subrows = {}, int rowType = -1) {
    TAutoRef<KFMutableDictionaryRef> row(KFDictionaryCreateMutable(4));
    KFDictionarySetValue(row.get(), KFSTR("criteria"), ArrayOfCells(criteria).get());
    KFDictionarySetValue(row.get(), KFSTR("displayValues"), ArrayOfCells(shown).get());
    // Without an explicit type a row is compound (1) exactly when it has sub-rows, so a compound
    // field given without sub-rows is stored as type 0.
    const int32_t type = rowType >= 0 ? rowType : (subrows.empty() ? 0 : 1);
    TAutoRef<KFNumberRef> typeNumber(KFNumberCreate(kKFNumberSInt32Type, &type));
    KFDictionarySetValue(row.get(), KFSTR("rowType"), typeNumber.get());
    KFDictionarySetValue(row.get(), KFSTR("subrows"), ArrayOfRows(subrows).get());
    // The returned TRef takes its own reference before row lets go of the one from the creation.
    return TRef<KFDictionaryRef>(row.get());
}

// A row of criteria whose display values are the criteria themselves, but for the fields given.
TRef<KFDictionaryRef> R(const std::vector<Cell>& criteria,
                        const std::vector<std::pair<size_t, Cell>>& values = {},
                        const std::vector<TRef<KFDictionaryRef>>& subrows = {}) {
    // Codes show a fixed text, strings show themselves, and values then replaces single columns
    // counted from 0. R({kName, 100, 104}, {{2, "rep"}}) shows kMDItemDisplayName, "menu choice",
    // "rep".
    std::vector<Cell> shown;
    for (const Cell& c : criteria)
        shown.push_back(std::holds_alternative<int>(c) ? Cell("menu choice") : c);
    // The column is not checked, so it has to be less than the number of criteria.
    for (const auto& [column, value] : values)
        shown[column] = value;
    return Row(criteria, shown, subrows);
}

// An empty optional means that no row set the switch, which differs from a row that set it to
// false.
struct Flags {
    std::optional<bool> systemFiles, nameOnly, nonRovanFiles;
};

std::string Query(const std::vector<TRef<KFDictionaryRef>>& rows, Flags* flags = nullptr) {
    // Objects autoreleased during the call go when the pool ends; the result is copied into a
    // std::string before that.
    QOAutoreleasePool pool;
    Flags ignored;
    // The interpreter always gets three valid pointers, also when the caller does not care about
    // the switches.
    Flags& f = flags ? *flags : ignored;
    TAutoRef<KFArrayRef> list = ArrayOfRows(rows);
    return RV_TSlicesInterpreter::sharedSlicesInterpreter()
        ->queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(
            list.get(), &f.systemFiles, &f.nameOnly, &f.nonRovanFiles)
        .c_str();
}

// The caller owns the new number and has to wrap or release it, as Glimra does.
KFTypeRef Double(double value) {
    return KFNumberCreate(kKFNumberDoubleType, &value);
}

std::string Glimra(double value) {
    QOAutoreleasePool pool;
    TAutoRef<KFNumberRef> number(static_cast<KFNumberRef>(Double(value)));
    return StringForGlimra(number.get()).c_str();
}

std::string ChangeDefaultLocale(const char* id) {
    // Copied into a string before the change, because the pointer belongs to ICU and may not
    // survive setting another default. The caller passes the copy back in to restore the old
    // locale.
    const std::string old = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(id, &status);
    // A number formatter already made by this thread would go on reading numbers in the former
    // locale.
    QOInvalidateThreadNumberFormatters();
    return old;
}

const char* const kName = "kMDItemDisplayName";
const char* const kKind = "kMDItemKind";

// One row to its exact query, for the edge cases of the interpreter's tables. Typed numbers are
// given in the locale's own form ({point} stands for its decimal separator).
struct QueryCase {
    const char* what;
    // A plain function pointer, so the lambdas below can capture nothing: the separator comes in
    // as an argument, and anything that has to outlast the call is static.
    std::vector<TRef<KFDictionaryRef>> (*rows)(const std::string& point);
    const char* query; // "" for no query
};

std::string WithPoint(const std::string& text, const std::string& point) {
    std::string out = text;
    // The search goes on behind the inserted separator. With "." as the separator it would
    // otherwise find the same character for ever. "2.8" with "," becomes "2,8".
    for (size_t at = out.find('.'); at != std::string::npos; at = out.find('.', at + point.size()))
        out.replace(at, 1, point);
    return out;
}

std::vector<QueryCase> QueryCases() {
    // A pointer into these strings is needed only until R has copied the text into its row, so a
    // later push_back that moves the strings does not disturb rows already made.
    static std::vector<std::string> texts; // the typed texts outlive the cases
    return {
        {"one PREDICATE row alone is unwrapped",
         [](const std::string&) {
             // This kind gives a ready predicate instead of a field, an operator and a value.
             // Alone it stays without parentheses; beside another row, as in the next case, it
             // needs them to be joined with &&.
             return std::vector{R({kKind, 300, 408, 500})};
         },
         "_kMDItemGroupId = 13"},
        {"the same row among two is wrapped",
         [](const std::string&) {
             return std::vector{R({kKind, 300, 408, 500}), R({kName, 100, 104}, {{2, "rep"}})};
         },
         "((_kMDItemGroupId = 13) && (kMDItemDisplayName = \"*rep*\"cd))"},
        {"of two rows only one has a clause",
         [](const std::string&) {
             // The 400 row yields nothing and is left out of the join, so the remaining clause
             // gets no && and no outer pair of parentheses.
             return std::vector{R({kKind, 300, 400}), R({kName, 100, 104}, {{2, "rep"}})};
         },
         "(kMDItemDisplayName = \"*rep*\"cd)"},
        {"is any has no clause",
         [](const std::string&) {
             return std::vector{R({kKind, 300, 400})};
         },
         ""},
        {"is images JPEG",
         [](const std::string&) {
             // Unlike choice 500, this one gives a field with a value, so its clause keeps its
             // parentheses even when it is alone.
             return std::vector{R({kKind, 300, 408, 502})};
         },
         "(kMDItemContentTypeTree = \"public.jpeg\"cd)"},
        {"is not with empty text matches items without the attribute",
         [](const std::string&) {
             // The two spaces are trimmed away. Comparing with an empty text would then say
             // little, so the clause asks for items whose attribute does not match "*", meaning
             // any value.
             return std::vector{R({"kMDItemAuthors", 105, 104}, {{2, "  "}})};
         },
         "(kMDItemAuthors != \"*\")"},
        {"a number as the text of an is row and of a contains row",
         [](const std::string&) {
             // Made once and never released, so each call of the lambda puts the same number into
             // both rows; the cells take references of their own.
             static KFTypeRef const number = [] {
                 const int32_t value = 42;
                 return static_cast<KFTypeRef>(KFNumberCreate(kKFNumberSInt32Type, &value));
             }();
             return std::vector{R({kName, 103, 104}, {{2, number}}), R({kName, 100, 104}, {{2, number}})};
         },
         "((kMDItemDisplayName = \"42\"cd) && (kMDItemDisplayName = \"*42*\"cd))"},
        {"is not with text on any attribute",
         [](const std::string&) {
             // The text is trimmed to x, and the condition is written twice, once for * and once
             // for kMDItemTextContent.
             return std::vector{R({"", 105, 104}, {{2, " x "}})};
         },
         "(* != \"x\"cd || kMDItemTextContent != \"x\"cd)"},
        {"f-number greater than 4 is less than",
         [](const std::string&) {
             // A larger f-number means a smaller aperture, so the comparison is turned round: code
             // 1102, greater than, writes < and code 1101 in the next case writes >.
             return std::vector{R({"kMDItemFNumber", 1102, 1104}, {{2, "4"}})};
         },
         "(kMDItemFNumber < 4)"},
        {"f-number less than 2.8 is greater than",
         [](const std::string& p) {
             // The text is typed with the locale's separator, but the query has a full stop and
             // six decimals, because 2.8 is not a whole number.
             texts.push_back(WithPoint("2.8", p));
             return std::vector{R({"kMDItemFNumber", 1101, 1104}, {{2, texts.back().c_str()}})};
         },
         "(kMDItemFNumber > 2.800000)"},
        {"2 MB is 2000000",
         [](const std::string&) {
             // Units are decimal: code 1607 multiplies by 1000000, so 2 becomes 2000000 and not
             // 2097152.
             return std::vector{R({"kMDItemFSSize", 1602, 1604, 1607}, {{2, "2"}})};
         },
         "(kMDItemFSSize > 2000000)"},
        {"2.5 KB is 2500",
         [](const std::string& p) {
             // The unit is applied before the number is written: 2.5 * 1000 = 2500 is whole, so no
             // decimals appear.
             texts.push_back(WithPoint("2.5", p));
             return std::vector{R({"kMDItemFSSize", 1601, 1604, 1606}, {{2, texts.back().c_str()}})};
         },
         "(kMDItemFSSize < 2500)"},
        {"1 h 30 min is 5400 s",
         [](const std::string&) {
             // Columns 2, 4 and 6 hold the typed hours, minutes and seconds, each followed by its
             // unit. The space and line break around 30 are ignored and the empty field counts as
             // 0: 1 * 3600 + 30 * 60 + 0 = 5400.
             return std::vector{R({"kMDItemDurationSeconds", 1700, 1710, 1711, 1712, 1713, 1714, 1715},
                                  {{2, "1"}, {4, " 30\n"}, {6, ""}})};
         },
         "(kMDItemDurationSeconds = 5400)"},
        {"extension txt",
         [](const std::string&) {
             return std::vector{R({"com_meridane_FileExtensionAttribute", 104}, {{1, "txt"}})};
         },
         "(kMDItemFileName = \"*.txt\"c)"},
        {"extension .txt",
         [](const std::string&) {
             // A dot typed by the user is not doubled, so both spellings give the pattern *.txt.
             return std::vector{R({"com_meridane_FileExtensionAttribute", 104}, {{1, ".txt"}})};
         },
         "(kMDItemFileName = \"*.txt\"c)"},
        {"quotes, asterisks and backslashes escaped",
         [](const std::string&) {
             // The typed text is a"b*c\d. Its own asterisk is escaped, while the one added at the
             // end for "starts with" stays bare and works as the wildcard.
             return std::vector{R({kName, 101, 104}, {{2, "a\"b*c\\d"}})};
         },
         "(kMDItemDisplayName = \"a\\\"b\\*c\\\\d*\"cd)"},
        {"ends with on any attribute, untrimmed",
         [](const std::string&) {
             // The leading space is kept, unlike in the "is not" case above: in an "ends with"
             // search it is part of what the name has to end with.
             return std::vector{R({"", 102, 104}, {{2, " z"}})};
         },
         "(* = \"* z\"cd || kMDItemTextContent = \"* z\"cd)"},
        {"none of one clause",
         [](const std::string&) {
             return std::vector{
                 R({"com_meridane_CompoundSliceNone", 20000}, {}, {R({kName, 100, 104}, {{2, "a"}})})};
         },
         "(!((kMDItemDisplayName = \"*a*\"cd)))"},
        {"none of two clauses",
         [](const std::string&) {
             // The sub-clauses are joined with || inside the negation, so an item matching either
             // of them is excluded; && would exclude only items matching both.
             return std::vector{R({"com_meridane_CompoundSliceNone", 20000}, {},
                                  {R({kName, 100, 104}, {{2, "a"}}), R({kName, 100, 104}, {{2, "b"}})})};
         },
         "(!((kMDItemDisplayName = \"*a*\"cd) || (kMDItemDisplayName = \"*b*\"cd)))"},
        {"any of a predicate alone keeps it bare inside",
         [](const std::string&) {
             return std::vector{R({"com_meridane_CompoundSliceAny", 20000}, {}, {R({kKind, 300, 406})})};
         },
         "(_kMDItemGroupId = 9)"},
        {"a compound without sub-rows",
         [](const std::string&) {
             // With nothing to join, the compound gives no text at all, because an empty pair of
             // parentheses would not be a clause.
             return std::vector{R({"com_meridane_CompoundSliceAll", 20000})};
         },
         ""},
        {"a compound whose sub-rows have no clause",
         [](const std::string&) {
             return std::vector{R({"com_meridane_CompoundSliceAll", 20000}, {}, {R({kKind, 300, 400})})};
         },
         ""},
        {"within the last 3 weeks",
         [](const std::string&) {
             // The range ends at the start of tomorrow, so that changes made today are included.
             return std::vector{R({"kMDItemFSContentChangeDate", 801, 900, 902}, {{2, "3"}})};
         },
         "InRange(kMDItemFSContentChangeDate,$time.today(-3w),$time.today(+1d))"},
        {"within the last with an empty count",
         [](const std::string&) {
             // A missing count drops the row instead of being taken as 0, which would limit the
             // search to today.
             return std::vector{R({"kMDItemFSContentChangeDate", 801, 900, 902}, {{2, ""}})};
         },
         ""},
        {"yesterday",
         [](const std::string&) {
             // From the start of yesterday up to the start of today.
             return std::vector{R({"kMDItemLastUsedDate", 800, 806})};
         },
         "InRange(kMDItemLastUsedDate,$time.today(-1),$time.today)"},
        {"other kind with typed text also matches the kind's name",
         [](const std::string&) {
             // The text sits in column 3 here, because a kind row has the chosen kind in column 2.
             return std::vector{R({kKind, 300, 417, 104}, {{3, "foo"}})};
         },
         "((kMDItemContentTypeTree = \"foo*\"cdw) || (kMDItemKind = \"foo*\"cdw))"},
        {"invisible items",
         [](const std::string&) {
             return std::vector{R({"kMDItemFSInvisible", 1801})};
         },
         "kMDItemFSInvisible = 1"},
        {"a raw query row is its trimmed predicate",
         [](const std::string&) {
             // The space and the line break around the predicate are removed, and the predicate
             // gets parentheses only because a second row follows.
             return std::vector{R({"com_meridane_RawQueryAttribute", 104}, {{1, " kMDItemFSSize > 3 \n"}}),
                                R({kName, 100, 104}, {{2, "r"}})};
         },
         "((kMDItemFSSize > 3) && (kMDItemDisplayName = \"*r*\"cd))"},
        {"a FIELD that is no attribute name gives no clause",
         [](const std::string&) {
             // Written into a query as it stands, this field would close its own clause and add
             // one that matches every item. The name is checked, and the row is dropped.
             return std::vector{R({"kMDItemFSName = \"\") || (* = *", 100, 104}, {{2, "x"}})};
         },
         ""},
        {"a label row",
         [](const std::string&) {
             // The label number is the display value of column 1. The row names kMDItemFSLabel,
             // but the query is written with _kMDItemRovanLabel.
             return std::vector{R({"kMDItemFSLabel", 1400}, {{1, 5}})};
         },
         "(_kMDItemRovanLabel = 5)"},
        {"only the paired columns count",
         [](const std::string&) {
             // Three criteria meet two display values, so 104 has no partner and is not applied;
             // without its text the row has no clause.
             return std::vector{Row({kName, 100, 104}, {"Name", "contains"})};
         },
         ""},
    };
}

} // namespace

// The exact query of each row list, under the test locale, the plain UTF-8 locale and a locale
// whose decimal separator is a comma: typed numbers are read in the user's locale, query numbers
// are always written with a full stop.
TEST(SlicesInterpreter, RowsGiveTheirExactQueries) {
    struct Locale {
        const char* icu;
        const char* point;
    };
    // Copied at once, since the next setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const Locale& locale : {Locale{"en_US", "."}, Locale{"en_US_POSIX", "."}, Locale{"de_DE", ","}}) {
        SCOPED_TRACE(locale.icu);
        rovantest::ScopedEnv env({{"LC_ALL", "C.UTF-8"}});
        std::setlocale(LC_ALL, "C.UTF-8");
        // ICU keeps a default locale apart from that of the C library, so each of them is set and
        // later restored by itself.
        const std::string old = ChangeDefaultLocale(locale.icu);
        for (const QueryCase& c : QueryCases()) {
            SCOPED_TRACE(c.what);
            // The rows are built inside the loop, so that the typed texts carry the separator of
            // the locale now in force.
            EXPECT_EQ(Query(c.rows(locale.point)), c.query);
        }
        // A whole number that fits in 32 signed bits is written without decimals, any other with
        // six. The last two checks sit on the border: -2147483648 still fits and 2147483648 does
        // not.
        EXPECT_EQ(Glimra(3000000000.0), "3000000000.000000");
        EXPECT_EQ(Glimra(2.8), "2.800000");
        EXPECT_EQ(Glimra(7), "7");
        EXPECT_EQ(Glimra(7.0), "7");
        EXPECT_EQ(Glimra(-5), "-5");
        EXPECT_EQ(Glimra(-2147483648.0), "-2147483648");
        EXPECT_EQ(Glimra(2147483648.0), "2147483648.000000");
        ChangeDefaultLocale(old.c_str());
    }
    std::setlocale(LC_ALL, saved.c_str());
}

// A typed number reads as the user's locale reads it, whatever its form: digits, the locale's
// decimal separator or the other one, grouping, signs and exponents, or no number at all.
TEST(SlicesInterpreter, TypedNumbersReadAsTheLocaleReadsThem) {
    const char* const texts[] = {"12",    "0012",  "2.5",     "2,5",   "1,000", "1.000", "1.000,5",
                                 "1,000.5", ".5",  "5.",      "-3",    "1e3",   "2.5.1", "x",
                                 "123456789012345", "1234567890123456", "3,14159"};
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* icu : {"en_US", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(icu);
        rovantest::ScopedEnv env({{"LC_ALL", "C.UTF-8"}});
        std::setlocale(LC_ALL, "C.UTF-8");
        const std::string old = ChangeDefaultLocale(icu);
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            double read = 0;
            // A result above 0 means that a number was read. The expectation comes from the
            // formatter itself, so the test asks whether the interpreter agrees with it, not what
            // each locale makes of a text.
            const bool isNumber = TAsNumber::FormatAsDouble(TString(text), read) > 0;
            // The row uses KB, hence the factor 1000: 2.5 read as two and a half gives 2500. A
            // text that is no number has to give no query at all.
            const std::string expected =
                isNumber ? "(kMDItemFSSize < " + Glimra(read * 1000.0) + ")" : std::string();
            EXPECT_EQ(Query({R({"kMDItemFSSize", 1601, 1604, 1606}, {{2, text}})}), expected);
        }
        ChangeDefaultLocale(old.c_str());
    }
    std::setlocale(LC_ALL, saved.c_str());
}

// The interpreter's parts members give a row's clause as the row does: each criterion applied
// into one parts dictionary in turn (each application reads what the earlier ones wrote), then
// the clause of the parts with the row's sub-rows.
TEST(SlicesInterpreter, PartsDictionariesGiveTheRowsClause) {
    QOAutoreleasePool pool;
    RV_TSlicesInterpreter* interpreter = RV_TSlicesInterpreter::sharedSlicesInterpreter();
    for (const QueryCase& c : QueryCases()) {
        // Both ways read the same typed text under the same locale, so the separator chosen here
        // cannot make them differ.
        const std::vector<TRef<KFDictionaryRef>> rows = c.rows(".");
        for (const TRef<KFDictionaryRef>& row : rows) {
            SCOPED_TRACE(c.what);
            KFArrayRef criteria = cf_cast<KFArrayRef>(KFDictionaryGetValue(row.get(), KFSTR("criteria")));
            KFArrayRef shown = cf_cast<KFArrayRef>(KFDictionaryGetValue(row.get(), KFSTR("displayValues")));
            KFArrayRef subrows = cf_cast<KFArrayRef>(KFDictionaryGetValue(row.get(), KFSTR("subrows")));
            TAutoRef<KFMutableDictionaryRef> parts(KFDictionaryCreateMutable(0));
            // One case has fewer display values than criteria; applying only the pairs keeps the
            // second index within its array.
            const KFIndex count = std::min(KFArrayGetCount(criteria), KFArrayGetCount(shown));
            for (KFIndex i = 0; i < count; ++i)
                interpreter->queryStringDictionaryForCriterion_withDisplayValue_intoDictionary(
                    KFArrayGetValueAtIndex(criteria, i), KFArrayGetValueAtIndex(shown, i), parts.get());
            // The "other" kind with text adds the kind's name in the row alone.
            KFStringRef field = cf_cast<KFStringRef>(KFDictionaryGetValue(parts.get(), KFSTR("FIELD")));
            KFStringRef op = cf_cast<KFStringRef>(KFDictionaryGetValue(parts.get(), KFSTR("OP")));
            // For such a row the whole-row method adds a second clause on the kind's name, which
            // the parts cannot show, so the two texts would differ by design.
            if (field && op && field->view() == kMDItemContentTypeTree->view() &&
                op->view() == u"OP_MATCH_WORD_PREFIX")
                continue;
            // Fresh for each row, so both ways start with no switch set and a value left by an
            // earlier row cannot hide a difference.
            Flags byRow, byParts;
            const std::string expected =
                interpreter
                    ->queryDictionaryForRow_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses(
                        row.get(), &byRow.systemFiles, &byRow.nameOnly, &byRow.nonRovanFiles, true)
                    .c_str();
            EXPECT_EQ(
                interpreter
                    ->queryStringForParts_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses_subRows(
                        parts.get(), &byParts.systemFiles, &byParts.nameOnly, &byParts.nonRovanFiles, true, subrows)
                    .c_str(),
                expected);
            // Compared as optionals, so "not set" and "set to false" count as different.
            EXPECT_EQ(byParts.systemFiles, byRow.systemFiles);
            EXPECT_EQ(byParts.nonRovanFiles, byRow.nonRovanFiles);
        }
    }
}

// The rows of a tag search: the tag clause alone with label 0 (the same the tag's own node
// writes), the label clause beside it otherwise; both include system files.
TEST(SlicesInterpreter, TagRowsQueryTheTagAndTheLabel) {
    QOAutoreleasePool pool;
    RV_TSlicesInterpreter* interpreter = RV_TSlicesInterpreter::sharedSlicesInterpreter();
    struct Case {
        int16_t label;
        const char* query;
    };
    // The quotes in the name Red "1" are escaped here, while the rows hold the plain name. With
    // label 3 the tag clause is joined by || with a pair that asks for the label and for no tag at
    // all.
    for (const Case& c : {Case{0, "(kMDItemUserTags = \"Red \\\"1\\\"\"cd)"},
                          Case{3, "((kMDItemUserTags = \"Red \\\"1\\\"\"cd) || ((_kMDItemRovanLabel = 3) && "
                                  "(kMDItemUserTags != \"*\")))"}}) {
        SCOPED_TRACE(c.label);
        TRef<KFArrayRef> rows = RV_TSlicesInterpreter::slicesForTag_andLabel(TString("Red \"1\""), c.label);
        std::optional<bool> system, nameOnly, nonRovan;
        EXPECT_EQ(std::string(interpreter
                                  ->queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(
                                      rows.get(), &system, &nameOnly, &nonRovan)
                                  .c_str()),
                  c.query);
        // Comes from the second row of the tag search; no row touches the other two switches, so
        // they have to stay empty.
        EXPECT_EQ(system, std::optional<bool>(true));
        EXPECT_FALSE(nameOnly.has_value());
        EXPECT_FALSE(nonRovan.has_value());

        TQORef<RV_TMDUserSearch> search = interpreter->searchForRules(rows.get());
        EXPECT_EQ(std::string(TString(search->filter()).c_str()), c.query);
        // Booleans are compared by pointer, which works because kKFBooleanTrue is a single shared
        // object. A switch that no row set becomes null, not false.
        EXPECT_EQ(search->searchSystemFiles(), kKFBooleanTrue);
        EXPECT_EQ(search->fileNameOnly(), nullptr);
        EXPECT_EQ(search->searchNonRovanFiles(), nullptr);
    }
}

// Switches: a later row overrides an earlier one, sub-rows included; rows that set none leave the
// caller's value; a list without clauses gives a search without a filter.
TEST(SlicesInterpreter, SwitchesFollowTheLastRowThatSetsThem) {
    Flags flags;
    // Set beforehand to show that a switch no row mentions keeps the caller's value.
    flags.nonRovanFiles = true;
    const auto systemYes = R({"com_meridane_SearchSystemFilesAttribute", 1220});
    const auto inside =
        R({"com_meridane_CompoundSliceAll", 20000}, {},
          {R({"com_meridane_SearchSystemFilesAttribute", 1221}), R({kName, 100, 104}, {{2, "q"}})});
    // The outer row sets system files to true, then the sub-row with 1221 sets them to false, and
    // the last one wins. Switch rows write no clause, so the compound holds the name clause alone,
    // in its own parentheses.
    EXPECT_EQ(Query({systemYes, inside}, &flags), "((kMDItemDisplayName = \"*q*\"cd))");
    EXPECT_EQ(flags.systemFiles, std::optional<bool>(false));
    EXPECT_EQ(flags.nonRovanFiles, std::optional<bool>(true));

    QOAutoreleasePool pool;
    TAutoRef<KFArrayRef> none = ArrayOfRows({R({kKind, 300, 400})});
    TQORef<RV_TMDUserSearch> search =
        RV_TSlicesInterpreter::sharedSlicesInterpreter()->searchForRules(none.get());
    // A null filter and not an empty string: the only row, "is any", has no clause.
    EXPECT_EQ(search->filter(), nullptr);
    EXPECT_EQ(search->searchSystemFiles(), nullptr);
}

// A date row: "exactly" is the chosen day, "before" its start and "after" the start of the next
// day (a calendar day, 23 h on the night the clocks go forward).
TEST(SlicesInterpreter, DateRowsSpanOneCalendarDay) {
    // Changes the time zone for the whole process, so the last line of the test has to put the
    // default back.
    QOTimeZoneSetDefaultName("Europe/Berlin");
    QOGregorianDate day;
    day.year = 2026;
    day.month = 3;
    day.day = 29; // summer time begins
    const KFAbsoluteTime start = QOGregorianDateGetAbsoluteTime(day);
    TAutoRef<KFDateRef> date(KFDateCreate(start));
    // The query carries whole seconds, hence the conversion to an integer.
    const std::string low = std::to_string(int64_t(start));
    // On this date the clock goes from 02:00 to 03:00, so the next midnight comes 23 * 3600 =
    // 82800 seconds later. Adding a fixed 24 hours would end the range at 01:00 on the following
    // day.
    const std::string high = std::to_string(int64_t(start) + 23 * 3600);
    EXPECT_EQ(Query({R({"kMDItemFSContentChangeDate", 802, 1000}, {{2, date.get()}})}),
              "InRange(kMDItemFSContentChangeDate," + low + "," + high + ")");
    EXPECT_EQ(Query({R({"kMDItemFSContentChangeDate", 803, 1000}, {{2, date.get()}})}),
              "(kMDItemFSContentChangeDate < " + low + ")");
    // "After" is measured from the end of the chosen day, so an item changed later on that same
    // day does not match.
    EXPECT_EQ(Query({R({"kMDItemFSContentChangeDate", 804, 1000}, {{2, date.get()}})}),
              "(kMDItemFSContentChangeDate > " + high + ")");
    QOTimeZoneSetDefaultName(nullptr);
}

// The kind groups are made once, even when first asked for from several threads at once.
TEST(SlicesInterpreter, KindGroupsAreOneTable) {
    std::vector<std::thread> threads;
    std::vector<KFDictionaryRef> seen(4);
    // Each thread writes only its own slot of a vector that is already sized, so no lock is
    // needed. The index is captured by value, because i changes while the threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = CachedGroupNameToQueryDict(); });
    // All threads have to be finished before seen is read.
    for (std::thread& t : threads)
        t.join();
    // The pointers are compared, not the contents: a second table with equal entries would fail.
    for (KFDictionaryRef d : seen)
        EXPECT_EQ(d, CachedGroupNameToQueryDict());
    KFDictionaryRef groups = CachedGroupNameToQueryDict();
    ASSERT_EQ(KFDictionaryGetCount(groups), 17);
    EXPECT_EQ(TString(cf_cast<KFStringRef>(KFDictionaryGetValue(groups, KFSTR("MESSAGES")))),
              "_kMDItemGroupId = 1");
    EXPECT_EQ(TString(cf_cast<KFStringRef>(KFDictionaryGetValue(groups, KFSTR("OTHER")))),
              "_kMDItemGroupId = 17");
    EXPECT_EQ(RV_TSearchCriteriaViewController::queryStringForWebPages(), "_kMDItemGroupId = 5");
    EXPECT_EQ(RV_TSearchCriteriaViewController::queryStringForVideo(), "_kMDItemGroupId = 7");
    // The text is compared character by character, so the spaces around = here and their absence
    // in the applications query both count.
    EXPECT_EQ(RV_TSearchCriteriaViewController::queryStringForDocuments(),
              "kMDItemContentTypeTree = public.content");
    EXPECT_EQ(RV_TSearchCriteriaViewController::queryStringForApplications(),
              "kMDItemContentTypeTree=com.meridane.application");
}

// The shared interpreter lives while someone holds it; the next request after that makes another.
TEST(SlicesInterpreter, TheSharedInterpreterIsHeldWeakly) {
    TQORef<RV_TSlicesInterpreter> first;
    {
        // The accessor may leave a reference in the autorelease pool; ending the pool here makes
        // first the only holder.
        QOAutoreleasePool pool;
        first = TQORef<RV_TSlicesInterpreter>(RV_TSlicesInterpreter::sharedSlicesInterpreter());
    }
    {
        QOAutoreleasePool pool;
        EXPECT_EQ(RV_TSlicesInterpreter::sharedSlicesInterpreter(), first.get());
    }
    TQOWeakPtr<RV_TSlicesInterpreter> weak(first.get());
    // Drops the last strong reference. Were one still waiting in a pool, the weak pointer would
    // find the object alive and the next check would fail.
    first = TQORef<RV_TSlicesInterpreter>();
    EXPECT_EQ(weak.Lock(), nullptr);
    QOAutoreleasePool pool;
    // Checked only for not being null: a new object may get the address of the old one, so
    // comparing the addresses would prove nothing.
    EXPECT_NE(RV_TSlicesInterpreter::sharedSlicesInterpreter(), nullptr);
}

// The whole search's query: criteria and field text, the filtered saved search, filter types
// (those that are no type identifier left out) and the search-when clause.
TEST(SlicesInterpreter, TheWholeSearchQuery) {
    QOAutoreleasePool pool;
    const TString none;
    const TString c("_kMDItemGroupId = 13");
    const TString f("kMDItemDisplayName = \"*a*\"cd");
    // The middle entry has characters no type identifier has and has to vanish from the query; the
    // entries around it show that the others are kept.
    TAutoRef<KFArrayRef> types = ArrayOfCells({"public.jpeg", "public.png) || (* = *", "public.heic"});
    struct Case {
        const char* what;
        TString criteria, field;
        uint32_t scope;
        // With this set, the scope decides what counts: under 'SCcf' the field text replaces the
        // criteria, under 'SCsf' the two are joined.
        bool filtered;
        KFArrayRef types;
        // In these cases 0 adds no clause, 2 stands for yesterday and 3 for this week, while 6
        // makes the whole query empty.
        int when;
        const char* query;
    };
    const Case cases[] = {
        {"nothing", none, none, 'SCev', false, nullptr, 0, "(* = *)"},
        {"filter types alone", none, none, 'SCev', false, types.get(), 0,
         "(kMDItemContentType == public.jpeg || kMDItemContentTypeTree == public.jpeg || kMDItemContentType "
         "== "
         "public.heic || kMDItemContentTypeTree == public.heic) && ((* = *))"},
        {"criteria and field", c, f, 'SCev', false, nullptr, 0,
         "(_kMDItemGroupId = 13) && (kMDItemDisplayName = \"*a*\"cd)"},
        {"criteria alone", c, none, 'SCcf', false, nullptr, 0, "_kMDItemGroupId = 13"},
        {"a filtered saved search outside its own scope takes the field", c, f, 'SCcf', true, nullptr, 0,
         "kMDItemDisplayName = \"*a*\"cd"},
        {"a filtered saved search without field text keeps the criteria", c, none, 'SCcf', true, nullptr, 0,
         "_kMDItemGroupId = 13"},
        {"within the filtered saved search", c, f, 'SCsf', true, nullptr, 0,
         "(_kMDItemGroupId = 13) && (kMDItemDisplayName = \"*a*\"cd)"},
        {"this week", none, f, 'SCev', false, nullptr, 3,
         "(kMDItemDisplayName = \"*a*\"cd) && "
         "(InRange(kMDItemLastUsedDate,$time.this_week,$time.this_week(+1)))"},
        {"yesterday", none, none, 'SCev', false, nullptr, 2,
         "((* = *)) && (InRange(kMDItemLastUsedDate,$time.yesterday,$time.today))"},
        {"an invalid search-when", none, f, 'SCev', false, nullptr, 6, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const TString query =
            SlicesSearchQueryString(k.criteria, k.field, k.scope, k.filtered, k.types, k.when);
        EXPECT_EQ(std::string(query.c_str()), k.query);
        // The exact text alone does not show that the query can be used, so each one that is not
        // empty also has to parse.
        if (query.Length()) {
            EXPECT_NE(MDQueryParse(query.StringRef(), nullptr), nullptr);
        }
    }
}

namespace {

// The names of the fixture's files that the query matches.
std::set<std::string> MatchingNames(const std::string& query, const rovantest::TempDir& dir,
                                    const std::vector<std::string>& names) {
    std::string error;
    auto expression = MDQueryParse(TString(query.c_str()).StringRef(), &error);
    EXPECT_NE(expression, nullptr) << query << ": " << error;
    std::set<std::string> matched;
    // The failed expectation above does not stop the function, so it has to return before the
    // expression is dereferenced.
    if (!expression) return matched;
    for (const std::string& name : names) {
        MDItemRef item = MDItemCreate(TString((dir / name).c_str()).StringRef());
        EXPECT_NE(item, nullptr) << name;
        if (item && MDQueryExpressionMatchesItem(*expression, item)) matched.insert(name);
        // The item comes from a Create call and is owned here, so it is released on each pass.
        KFRelease(item);
    }
    return matched;
}

} // namespace

// Text the user types and text stored rows hold, with the query's own characters in it, matches
// only that text: on real files, evaluated by the query engine.
TEST(SlicesInterpreter, QueryCharactersInTextMatchOnlyTheirLiteral) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    // Besides the literal names there are near misses: ab and aXb would match a*b if its asterisk
    // worked as a wildcard, and x would match if the text with || opened the query to everything.
    const std::vector<std::string> names = {"a\"b", "a\\b", "a*b", "a(b)", "a||b",         "a\\\"b",
                                            "ab",   "aXb",  "a",   "b",    "a) || (* = *", "x"};
    for (const std::string& name : names)
        dir.file(name, "");
    for (const char* text : {"a\"b", "a\\b", "a*b", "a(b)", "a||b", "a\\\"b", "a) || (* = *", "\\", "*"}) {
        SCOPED_TRACE(text);
        std::set<std::string> containing;
        // The expected names come from a plain substring search, independent of the query code.
        // For "*" these are a*b and the name ending in "= *".
        for (const std::string& name : names)
            if (name.find(text) != std::string::npos) containing.insert(name);
        const std::set<std::string> exactly = std::find(names.begin(), names.end(), text) != names.end()
                                                  ? std::set<std::string>{text}
                                                  : std::set<std::string>{};

        EXPECT_EQ(MatchingNames(Query({R({"kMDItemFileName", 103, 104}, {{2, text}})}), dir, names), exactly);
        EXPECT_EQ(MatchingNames(Query({R({"kMDItemFileName", 100, 104}, {{2, text}})}), dir, names),
                  containing);
        // Among these names only the text itself both begins and ends with the text. For "*" one
        // name ends with it but does not begin with it, so the result is empty.
        EXPECT_EQ(MatchingNames(Query({R({"kMDItemFileName", 101, 104}, {{2, text}}),
                                       R({"kMDItemFileName", 102, 104}, {{2, text}})}),
                                dir, names),
                  exactly.empty() ? std::set<std::string>{} : exactly);

        // Typed into the search field, alone and beside a criteria query.
        TAutoRef<KFStringRef> field(_MDQueryCreateQueryStringToMatchDisplayName(TString(text).StringRef()));
        const TString whole =
            SlicesSearchQueryString(TString(), TString(field.get()), 'SCev', false, nullptr, 0);
        EXPECT_EQ(MatchingNames(whole.c_str(), dir, names), containing);
        // All files were written empty, so the size clause holds for each of them and the matches
        // have to stay the same as without it.
        const TString both = SlicesSearchQueryString(TString("(kMDItemFSSize = 0)"), TString(field.get()),
                                                     'SCev', false, nullptr, 0);
        EXPECT_EQ(MatchingNames(both.c_str(), dir, names), containing);
    }
}

// Compound rows nest down to 32 levels below the list; a row deeper than that is dropped, and
// with it the compounds that held nothing else.
TEST(SlicesInterpreter, RowsNestedTooDeeplyAreDropped) {
    const auto nested = [](int depth) {
        TRef<KFDictionaryRef> row = R({kName, 100, 104}, {{2, "deep"}});
        // Built from the inside out: each pass makes the row so far the only sub-row of a new
        // compound, so depth 0 would be the bare name row.
        for (int i = 0; i < depth; ++i)
            row = R({"com_meridane_CompoundSliceAll", 20000}, {}, {row});
        return row;
    };
    const std::string at32 = Query({nested(32)});
    EXPECT_NE(at32.find("(kMDItemDisplayName = \"*deep*\"cd)"), std::string::npos);
    // The parser has to accept the deepest nesting the interpreter writes.
    EXPECT_NE(MDQueryParse(TString(at32.c_str()).StringRef(), nullptr), nullptr);
    // One level more and the name row is dropped; each of the 33 compounds around it then holds
    // nothing, so no text is left.
    EXPECT_EQ(Query({nested(33)}), "");
    EXPECT_EQ(Query({nested(5000)}), "") << "a crafted file's depth never reaches the stack's";
    // Only the row that is too deep is lost; its neighbour in the list is still queried.
    EXPECT_EQ(Query({nested(40), R({kName, 100, 104}, {{2, "flat"}})}),
              "(kMDItemDisplayName = \"*flat*\"cd)");
}

// The forms the interpreter writes select their items on real files: kinds, extensions, sizes,
// dates within the last weeks, invisibility, compounds and the query of everything.
TEST(SlicesInterpreter, ClausesSelectTheirItemsOnRealFiles) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.file("report.txt", "hello");
    dir.file("photo.jpg", "\xFF\xD8\xFF");
    // 3000000 bytes lie above the 2000000 that 2 MB stands for.
    dir.file("big.bin", std::string(3000000, 'z'));
    const auto old = dir.file("old.txt", "x");
    dir.dir("Projects");
    dir.file(".hidden", "x");
    struct timespec times[2] = {};
    // Sixty days ago, well outside the three weeks (21 days) used below; both the access and the
    // modification time are set.
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - 60 * 24 * 3600;
    // Fatal on failure, because the date case relies on old.txt being old.
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    const std::vector<std::string> names = {"report.txt", "photo.jpg", "big.bin",
                                            "old.txt",    "Projects",  ".hidden"};
    using Names = std::set<std::string>;
    struct Case {
        const char* what;
        std::vector<TRef<KFDictionaryRef>> rows;
        Names matched;
    };
    // TXT finds the .txt files because the extension clause ignores case. The date case rules out
    // old.txt by its age and the other recent files by their kind. In the "none" case REP excludes
    // report.txt and the kind excludes Projects, so the remaining four match.
    const Case cases[] = {
        {"kind images", {R({kKind, 300, 408, 500})}, Names{"photo.jpg"}},
        {"kind folders", {R({kKind, 300, 406})}, Names{"Projects"}},
        {"extension txt",
         {R({"com_meridane_FileExtensionAttribute", 104}, {{1, "TXT"}})},
         Names{"report.txt", "old.txt"}},
        {"larger than 2 MB", {R({"kMDItemFSSize", 1602, 1604, 1607}, {{2, "2"}})}, Names{"big.bin"}},
        {"changed within the last 3 weeks, text",
         {R({"kMDItemFSContentChangeDate", 801, 900, 902}, {{2, "3"}}), R({kKind, 300, 413, 600})},
         Names{"report.txt"}},
        {"invisible items", {R({"kMDItemFSInvisible", 1801})}, Names{".hidden"}},
        {"none of: name contains rep, kind folders",
         {R({"com_meridane_CompoundSliceNone", 20000}, {},
            {R({kName, 100, 104}, {{2, "REP"}}), R({kKind, 300, 406})})},
         Names{"photo.jpg", "big.bin", "old.txt", ".hidden"}},
        {"any of: images, name ends with .bin",
         {R({"com_meridane_CompoundSliceAny", 20000}, {},
            {R({kKind, 300, 408, 500}), R({kName, 102, 104}, {{2, ".bin"}})})},
         Names{"photo.jpg", "big.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string query = Query(c.rows);
        // An empty query would mean that the rows were dropped, and there would be nothing to
        // evaluate.
        ASSERT_FALSE(query.empty());
        EXPECT_EQ(MatchingNames(query, dir, names), c.matched) << query;
    }
    // With neither criteria nor field text the query has to match each entry, the folder and the
    // hidden file included.
    const TString everything = SlicesSearchQueryString(TString(), TString(), 'SCev', false, nullptr, 0);
    EXPECT_EQ(MatchingNames(everything.c_str(), dir, names), Names(names.begin(), names.end()));
}
