// Criteria rows as stored searches hold them, display values and the text typed into the search
// field, to a query. The input's lines:
//   0  a text, typed into the field and held by a text row;
//   1  filter content types, separated by '|';
//   2  the scope ('f' within a filtered saved search, anything else everywhere), whether the search
//      filters a saved search ('1') and the search-when value (a digit);
//   3… rows: a leading '+' makes the row a sub-row of the row before it, each leading '-' goes one
//      level out first; then tab-separated pairs of a criterion (digits: a code, else an attribute)
//      and its display value ("n…" a number, "d…" a date, "b…" a boolean, else a string).
// For any input:
// - every query the rows, the field and the whole search give parses in the engine (a raw-query
//   row's predicate is the user's own query: when one does not parse alone, neither need the rest);
// - the text stays inside its quoted pattern: on real files, a row "file name is TEXT" matches the
//   file of that name (when the text can name one) and no other, "is not" the other, and the
//   field's query matches a name holding the text and not one without it.
#include "support/FuzzSupport.h"

#include "FindFile/RV_TSlicesInterpreter.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Shared/Casts.h"

#include <unicode/uchar.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::string gFolder;
MDItemRef gDecoy = nullptr;

bool Parses(const TString& query) {
    std::string error;
    return MDQueryParse(query.StringRef(), &error) != nullptr;
}

bool Matches(const TString& query, MDItemRef item) {
    auto expression = MDQueryParse(query.StringRef(), nullptr);
    QO_FATAL_CHECK(expression, "the query parses");
    return MDQueryExpressionMatchesItem(*expression, item, 800000000.0);
}

KFTypeRef NewValue(std::string_view field) {
    if (!field.empty() && field[0] == 'n') {
        const double value = double(rovanfuzz::Number(field.substr(1))) / 4.0;
        return KFNumberCreate(kKFNumberDoubleType, &value);
    }
    if (!field.empty() && field[0] == 'd') return KFDateCreate(double(rovanfuzz::Number(field.substr(1))));
    if (!field.empty() && field[0] == 'b') return KFRetain(field.size() > 1 && field[1] == '1' ? kKFBooleanTrue
                                                                                              : kKFBooleanFalse);
    return rovanfuzz::String(field)->retain();
}

KFTypeRef NewCriterion(std::string_view field) {
    bool digits = !field.empty() && field.size() < 10;
    for (const char c : field)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        const int32_t code = int32_t(rovanfuzz::Number(field));
        return KFNumberCreate(kKFNumberSInt32Type, &code);
    }
    return rovanfuzz::String(field)->retain();
}

// A row under construction: its pairs and sub-rows.
struct FuzzRow {
    TAutoRef<KFMutableArrayRef> criteria{KFArrayCreateMutable(0)};
    TAutoRef<KFMutableArrayRef> shown{KFArrayCreateMutable(0)};
    std::vector<FuzzRow> subrows;
};

KFDictionaryRef NewDictionary(const FuzzRow& row) {
    TAutoRef<KFMutableArrayRef> subrows(KFArrayCreateMutable(0));
    for (const FuzzRow& sub : row.subrows) {
        TAutoRef<KFDictionaryRef> made(NewDictionary(sub));
        KFArrayAppendValue(subrows.get(), made.get());
    }
    KFMutableDictionaryRef dictionary = KFDictionaryCreateMutable(4);
    KFDictionarySetValue(dictionary, KFSTR("criteria"), row.criteria.get());
    KFDictionarySetValue(dictionary, KFSTR("displayValues"), row.shown.get());
    const int32_t type = row.subrows.empty() ? 0 : 1;
    TAutoRef<KFNumberRef> typeNumber(KFNumberCreate(kKFNumberSInt32Type, &type));
    KFDictionarySetValue(dictionary, KFSTR("rowType"), typeNumber.get());
    KFDictionarySetValue(dictionary, KFSTR("subrows"), subrows.get());
    return dictionary;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == separator) {
            parts.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    return parts;
}

TRef<KFDictionaryRef> SimpleRow(KFStringRef attribute, int32_t op, KFStringRef text) {
    FuzzRow row;
    TAutoRef<KFNumberRef> opNumber(KFNumberCreate(kKFNumberSInt32Type, &op));
    const int32_t field = 104;
    TAutoRef<KFNumberRef> fieldNumber(KFNumberCreate(kKFNumberSInt32Type, &field));
    for (KFTypeRef c : {static_cast<KFTypeRef>(attribute), static_cast<KFTypeRef>(opNumber.get()),
                        static_cast<KFTypeRef>(fieldNumber.get())})
        KFArrayAppendValue(row.criteria.get(), c);
    for (KFTypeRef v : {static_cast<KFTypeRef>(attribute), static_cast<KFTypeRef>(KFSTR("is")),
                        static_cast<KFTypeRef>(text)})
        KFArrayAppendValue(row.shown.get(), v);
    TAutoRef<KFDictionaryRef> made(NewDictionary(row));
    return TRef<KFDictionaryRef>(made.get());
}

TString RulesQuery(KFArrayRef rules) {
    std::optional<bool> a, b, c;
    return RV_TSlicesInterpreter::sharedSlicesInterpreter()
        ->queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(rules, &a, &b, &c);
}

TString OneRowQuery(const TRef<KFDictionaryRef>& row) {
    const KFTypeRef one = row.get();
    TAutoRef<KFArrayRef> rules(KFArrayCreate(&one, 1));
    return RulesQuery(rules.get());
}

// The text trimmed as a text row trims it.
std::u16string Trimmed(std::u16string_view units) {
    size_t start = 0, end = units.size();
    while (start < end && u_isUWhiteSpace(units[start])) ++start;
    while (end > start && u_isUWhiteSpace(units[end - 1])) --end;
    return std::u16string(units.substr(start, end - start));
}

// Whether the units can be one file's name here: valid UTF-16, no '/' or NUL, not "." or "..",
// at most 200 bytes.
bool CanNameAFile(const QOString* name, std::string& utf8) {
    const std::u16string_view units = name->view();
    if (units.empty() || units == u"." || units == u"..") return false;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u == u'/' || u == 0) return false;
        if (U16_IS_LEAD(u)) {
            if (i + 1 >= units.size() || !U16_IS_TRAIL(units[i + 1])) return false;
            ++i;
        } else if (U16_IS_TRAIL(u)) {
            return false;
        }
    }
    utf8 = TString(name).c_str();
    return utf8.size() <= 200;
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    gFolder = home + "/names";
    const std::string decoy = home + "/decoy";
    WriteFile(decoy, "");
    gDecoy = MDItemCreate(QOString::stringWithUTF8String(decoy.c_str()));
    QO_FATAL_CHECK(gDecoy, "the decoy is there");
    mkdir(gFolder.c_str(), 0700);
}

void TestInput(const uint8_t* data, size_t size) {
    const Lines lines(data, size);
    QOString* text = String(lines[0]);

    // The stored rows; whether every raw query they hold parses on its own.
    bool rawQueriesParse = true;
    std::vector<FuzzRow> top;
    std::vector<std::vector<FuzzRow>*> levels{&top};
    for (size_t i = 3; i < lines.count() && i < 3 + 400; ++i) {
        std::string_view line = lines[i];
        while (!line.empty() && line[0] == '-') {
            if (levels.size() > 1) levels.pop_back();
            line.remove_prefix(1);
        }
        if (!line.empty() && line[0] == '+') {
            line.remove_prefix(1);
            std::vector<FuzzRow>& current = *levels.back();
            if (!current.empty()) levels.push_back(&current.back().subrows);
        }
        FuzzRow row;
        const std::vector<std::string_view> fields = Split(line, '\t');
        bool raw = false;
        for (size_t f = 0; f < fields.size(); f += 2)
            raw = raw || fields[f] == "com_meridane_RawQueryAttribute";
        for (size_t f = 1; raw && f < fields.size(); f += 2) {
            const std::u16string units = Units(fields[f] == "@" ? lines[0] : fields[f]);
            const std::u16string trimmed = Trimmed(units);
            if (trimmed.empty()) continue;
            QOString* predicate = QOString::stringWithCharacters(trimmed.data(), trimmed.size());
            rawQueriesParse = rawQueriesParse && MDQueryParse(predicate, nullptr) != nullptr;
        }
        for (size_t f = 0; f + 1 < fields.size(); f += 2) {
            TAutoRef<KFTypeRef> criterion(NewCriterion(fields[f]));
            TAutoRef<KFTypeRef> value(fields[f + 1] == "@" ? KFRetain(text) : NewValue(fields[f + 1]));
            KFArrayAppendValue(row.criteria.get(), criterion.get());
            KFArrayAppendValue(row.shown.get(), value.get());
        }
        levels.back()->push_back(std::move(row));
    }
    TAutoRef<KFMutableArrayRef> rules(KFArrayCreateMutable(0));
    for (const FuzzRow& row : top) {
        TAutoRef<KFDictionaryRef> made(NewDictionary(row));
        KFArrayAppendValue(rules.get(), made.get());
    }
    const TString criteria = RulesQuery(rules.get());
    QO_FATAL_CHECK(!rawQueriesParse || !criteria.Length() || Parses(criteria),
                   "the rows' query parses: " + Show(criteria));

    // The whole search, with the field's text and the filter types.
    TAutoRef<KFMutableArrayRef> types(KFArrayCreateMutable(0));
    for (std::string_view type : Split(lines[1], '|'))
        if (!type.empty()) KFArrayAppendValue(types.get(), String(type));
    const std::string_view options = lines[2];
    const uint32_t scope = !options.empty() && options[0] == 'f' ? 'SCsf' : 'SCev';
    const bool filtered = options.size() > 1 && options[1] == '1';
    const int when = options.size() > 2 ? options[2] - '0' : 0;
    TAutoRef<KFStringRef> field(_MDQueryCreateQueryStringToMatchDisplayName(text));
    const TString whole = SlicesSearchQueryString(criteria, TString(field.get()), scope, filtered, types.get(), when);
    if (when >= 0 && when <= 5) {
        QO_FATAL_CHECK(!rawQueriesParse || Parses(whole), "the search's query parses: " + Show(whole));
    } else {
        QO_FATAL_CHECK(!whole.Length(), "an unknown search-when value gives no query");
    }

    // The text inside its quotes, on real files.
    const std::u16string trimmed = Trimmed(text->view());
    QOString* name = QOString::stringWithCharacters(trimmed.data(), trimmed.size());
    const TString is = OneRowQuery(SimpleRow(kMDItemFileName, 103, text));
    const TString isNot = OneRowQuery(SimpleRow(kMDItemFileName, 105, text));
    const TString contains = OneRowQuery(SimpleRow(kMDItemFileName, 100, text));
    QO_FATAL_CHECK(trimmed.empty() == !is.Length(), "an empty text gives no clause");
    if (!is.Length()) return;
    QO_FATAL_CHECK(Parses(is) && Parses(isNot) && Parses(contains), "the text rows parse");
    // A text with an ASCII character that is no letter can be no part of "decoy", however case and
    // diacritics fold: a query that matched the decoy would have left its quotes.
    bool foreign = false;
    for (const char16_t u : trimmed)
        foreign = foreign || (u < 0x80 && !((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')));
    TAutoRef<KFStringRef> named(_MDQueryCreateQueryStringToMatchDisplayName(name));
    QO_FATAL_CHECK(Parses(TString(named.get())), "the field's query parses");
    if (foreign) {
        QO_FATAL_CHECK(!Matches(is, gDecoy), "'is' matches only its text: " + Show(is));
        QO_FATAL_CHECK(Matches(isNot, gDecoy), "'is not' matches the other: " + Show(isNot));
        QO_FATAL_CHECK(!Matches(contains, gDecoy), "'contains' matches only its text: " + Show(contains));
        QO_FATAL_CHECK(!Matches(TString(named.get()), gDecoy), "the field's query holds its text");
    }
    std::string utf8;
    if (!CanNameAFile(name, utf8)) return;
    const std::string path = gFolder + "/" + utf8;
    WriteFile(path, "");
    MDItemRef item = MDItemCreate(QOString::stringWithUTF8String(path.c_str()));
    if (item) {
        QO_FATAL_CHECK(Matches(is, item), "'is' matches the file of its text: " + Show(is));
        QO_FATAL_CHECK(!Matches(isNot, item), "'is not' does not");
        QO_FATAL_CHECK(Matches(contains, item) || trimmed != text->view(), "'contains' matches it");
        TAutoRef<KFTypeRef> shown(MDItemCopyAttribute(item, kMDItemDisplayName));
        KFStringRef display = cf_cast<KFStringRef>(shown.get());
        if (display && display->isEqualToString(name))
            QO_FATAL_CHECK(Matches(TString(named.get()), item), "the field's query matches the name");
        KFRelease(item);
    }
    unlink(path.c_str());
}

} // namespace rovanfuzz
