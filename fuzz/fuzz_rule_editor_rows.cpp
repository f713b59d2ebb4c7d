// Criteria rows as a saved search stores them ("RXCriteriaSlices"), from a file of any origin:
// dictionaries whose keys hold values of any kind, nested to any depth, restored into the criteria
// rows (`showCriteria`, which restores each row's value controls and hands the rows to the rule
// editor) and stored again. For any input:
// - nothing crashes, and the rule editor and the stored form nest rows at most 32 levels below the
//   top level;
// - the editor shows a row at least (an empty list gets its first row);
// - the query of the rows as given, of the rows stored back and of the rows' user search parses
//   in the engine (a raw-query row's predicate is the user's own query: when one does not parse
//   alone, neither need the rest);
// - the stored form, shown again and stored again, gives the same query.
//
// The input's lines:
//   0  a count: that many compound rows, each inside the one before, end the list (the innermost
//      holding a name row), so that deep nesting is reached without a line per level;
//   1… rows: each leading '+' makes the row a sub-row of the row before it at that level, each
//      leading '-' goes one level out first; then these marks, in any order:
//        '~' "criteria" a string, '%' "displayValues" a number, '^' "subrows" a dictionary,
//        '#' the row a string instead of a dictionary;
//      then tab-separated fields: the row type, then pairs of a criterion and its display value.
//      A field is typed by its first character: 'n' a number (a full stop makes it fractional),
//      'd' a date, 'b' a boolean, 'a' an array of the comma-separated strings after it, 'k' a
//      dictionary of the rest as its one key and value, '_' nothing (the row type: no key; a pair:
//      the criterion alone); digits alone a criterion code; anything else a string.
#include "support/FuzzSupport.h"

#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/Slices/RV_TMDUserSearch.h"
#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QORuleEditor.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

TQORef<QOWindow> gRuleRowsWindow;

bool RuleRowsParse(const TString& query) {
    return !query.Length() || MDQueryParse(query.StringRef(), nullptr) != nullptr;
}

// The text trimmed of Unicode white space, as a text row trims it.
TString RuleRowsTrimmed(const QOString* text) {
    const std::u16string_view units = text->view();
    size_t start = 0, end = units.size();
    while (start < end && u_isUWhiteSpace(units[start]))
        ++start;
    while (end > start && u_isUWhiteSpace(units[end - 1]))
        --end;
    return TString(QOString::stringWithCharacters(units.data() + start, end - start));
}

std::vector<std::string_view> RuleRowsSplit(std::string_view text, char separator) {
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

// The value a field names (null for '_').
QOObject* RuleRowsValue(std::string_view field) {
    if (field == "_") return nullptr;
    bool digits = !field.empty() && field.size() < 10;
    for (const char c : field)
        digits = digits && c >= '0' && c <= '9';
    if (digits) return QONumber::numberWithInt(int32_t(rovanfuzz::Number(field)));
    const char kind = field.empty() ? 's' : field[0];
    const std::string_view rest = field.empty() ? field : field.substr(1);
    switch (kind) {
    case 'n':
        if (rest.find('.') != std::string_view::npos)
            return QONumber::numberWithDouble(double(rovanfuzz::Number(rest.substr(0, rest.find('.')))) +
                                              double(rovanfuzz::Number(rest.substr(rest.find('.') + 1))) / 1000.0);
        return QONumber::numberWithLongLong(rovanfuzz::Number(rest));
    case 'd':
        return QODate::dateWithTimeIntervalSinceReferenceDate(double(rovanfuzz::Number(rest)));
    case 'b':
        return QONumber::numberWithBool(!rest.empty() && rest[0] == '1');
    case 'a': {
        QOMutableArray* array = QOMutableArray::mutableArray();
        for (std::string_view part : RuleRowsSplit(rest, ','))
            array->addObject(rovanfuzz::String(part));
        return array;
    }
    case 'k': {
        QOMutableDictionary* dictionary = QOMutableDictionary::dictionary();
        dictionary->setObject_forKey(rovanfuzz::String(rest), rovanfuzz::String(rest));
        return dictionary;
    }
    default:
        return rovanfuzz::String(field);
    }
}

// A row under construction: its keys' forms, its pairs and its sub-rows.
struct RuleRowsRow {
    bool criteriaString = false, valuesNumber = false, subrowsDictionary = false, notADictionary = false;
    QOObject* rowType = nullptr;
    std::vector<QOObject*> criteria, values;
    std::vector<RuleRowsRow> subrows;
    bool raw = false;
};

QOObject* RuleRowsMake(const RuleRowsRow& row) {
    if (row.notADictionary) return QOSTR("row");
    QOMutableDictionary* out = QOMutableDictionary::dictionary();
    QOMutableArray* criteria = QOMutableArray::mutableArray();
    for (QOObject* c : row.criteria)
        if (c) criteria->addObject(c);
    QOMutableArray* values = QOMutableArray::mutableArray();
    for (QOObject* v : row.values)
        if (v) values->addObject(v);
    QOMutableArray* subrows = QOMutableArray::mutableArray();
    for (const RuleRowsRow& sub : row.subrows)
        subrows->addObject(RuleRowsMake(sub));
    out->setObject_forKey(row.criteriaString ? static_cast<QOObject*>(QOSTR("criteria")) : criteria, QOSTR("criteria"));
    out->setObject_forKey(row.valuesNumber ? static_cast<QOObject*>(QONumber::numberWithInt(7)) : values,
                          QOSTR("displayValues"));
    if (row.subrowsDictionary) {
        QOMutableDictionary* notRows = QOMutableDictionary::dictionary();
        notRows->setObject_forKey(subrows, QOSTR("subrows"));
        out->setObject_forKey(notRows, QOSTR("subrows"));
    } else {
        out->setObject_forKey(subrows, QOSTR("subrows"));
    }
    if (row.rowType) out->setObject_forKey(row.rowType, QOSTR("rowType"));
    return out;
}

// The deepest nesting below the top level of stored rows (0 for top-level rows only, -1 for none).
int RuleRowsStoredDepth(const QOArray* rows, int depth) {
    int deepest = -1;
    if (!rows) return deepest;
    for (QOUInteger i = 0; i < rows->count(); ++i) {
        auto* row = QOAsKind<QODictionary>(rows->objectAtIndex(i));
        if (!row) continue;
        deepest = std::max(deepest, depth);
        if (depth < 64)
            deepest = std::max(deepest, RuleRowsStoredDepth(QOAsKind<QOArray>(row->objectForKey(QOSTR("subrows"))), depth + 1));
        else
            deepest = 64;
    }
    return deepest;
}

TString RuleRowsQuery(const QOArray* rows) {
    std::optional<bool> a, b, c;
    return RV_TSlicesInterpreter::sharedSlicesInterpreter()
        ->queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(rows, &a, &b, &c);
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string&) {
    gRuleRowsWindow = AdoptQORef((new QOWindow)->initWithContentRect_styleMask_backing_defer(
        {{100, 100}, {700, 300}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
}

void TestInput(const uint8_t* data, size_t size) {
    const Lines lines(data, size);

    // The rows; whether every raw query they hold parses on its own.
    bool rawQueriesParse = true;
    std::vector<RuleRowsRow> top;
    std::vector<std::vector<RuleRowsRow>*> levels{&top};
    for (size_t i = 1; i < lines.count() && i < 1 + 300; ++i) {
        std::string_view line = lines[i];
        while (!line.empty() && line[0] == '-') {
            if (levels.size() > 1) levels.pop_back();
            line.remove_prefix(1);
        }
        while (!line.empty() && line[0] == '+') {
            line.remove_prefix(1);
            std::vector<RuleRowsRow>& current = *levels.back();
            if (!current.empty()) levels.push_back(&current.back().subrows);
        }
        RuleRowsRow row;
        for (; !line.empty() && std::string_view("~%^#").find(line[0]) != std::string_view::npos; line.remove_prefix(1)) {
            row.criteriaString |= line[0] == '~';
            row.valuesNumber |= line[0] == '%';
            row.subrowsDictionary |= line[0] == '^';
            row.notADictionary |= line[0] == '#';
        }
        const std::vector<std::string_view> fields = RuleRowsSplit(line, '\t');
        row.rowType = RuleRowsValue(fields[0]);
        for (size_t f = 1; f < fields.size(); f += 2) {
            row.criteria.push_back(RuleRowsValue(fields[f]));
            row.values.push_back(f + 1 < fields.size() ? RuleRowsValue(fields[f + 1]) : nullptr);
            if (fields[f] == "com_meridane_RawQueryAttribute") row.raw = true;
        }
        // The predicate of a raw-query row: any string display value of the row, trimmed as the
        // interpreter trims it, must parse alone for the rest to be held to parsing.
        if (row.raw)
            for (QOObject* v : row.values)
                if (auto* text = QOAsKind<QOString>(v))
                    rawQueriesParse = rawQueriesParse && RuleRowsParse(RuleRowsTrimmed(text));
        levels.back()->push_back(std::move(row));
    }
    QOMutableArray* rows = QOMutableArray::mutableArray();
    for (const RuleRowsRow& row : top)
        rows->addObject(RuleRowsMake(row));
    // The chain of nested compound rows.
    const long chain = std::min(std::max(Number(lines[0]), 0L), 200L);
    if (chain > 0) {
        QOMutableDictionary* inner = QOMutableDictionary::dictionary();
        inner->setObject_forKey(QOArray::arrayWithObjects({QOSTR("kMDItemDisplayName"), QONumber::numberWithInt(100),
                                                           QONumber::numberWithInt(104)}),
                                QOSTR("criteria"));
        inner->setObject_forKey(QOArray::arrayWithObjects({QOSTR("Name"), QOSTR("contains"), QOSTR("deep")}),
                                QOSTR("displayValues"));
        inner->setObject_forKey(QONumber::numberWithInt(0), QOSTR("rowType"));
        inner->setObject_forKey(QOArray::array(), QOSTR("subrows"));
        QODictionary* current = inner;
        for (long level = 0; level < chain; ++level) {
            QOMutableDictionary* outer = QOMutableDictionary::dictionary();
            outer->setObject_forKey(QOArray::arrayWithObjects({QOSTR("com_meridane_CompoundSliceAll"),
                                                               QONumber::numberWithInt(20000)}),
                                    QOSTR("criteria"));
            outer->setObject_forKey(QOArray::arrayWithObjects({QOSTR("All"), QOSTR("")}), QOSTR("displayValues"));
            outer->setObject_forKey(QONumber::numberWithInt(1), QOSTR("rowType"));
            outer->setObject_forKey(QOArray::arrayWithObjects({current}), QOSTR("subrows"));
            current = outer;
        }
        rows->addObject(current);
    }

    const TString given = RuleRowsQuery(rows);
    QO_FATAL_CHECK(!rawQueriesParse || RuleRowsParse(given), "the rows' query parses: " + Show(given));

    // Restored into the criteria rows and the rule editor, then stored again.
    TQORef<RV_TSearchCriteriaViewController> criteria = AdoptQORef(
        static_cast<RV_TSearchCriteriaViewController*>((new RV_TSearchCriteriaViewController)->initWithNibName(nullptr)));
    QOView* view = criteria->view();
    view->setFrame({{0, 0}, {700, 200}});
    gRuleRowsWindow->contentView()->addSubview(view);
    criteria->showCriteria(rows);

    QORuleEditor* editor = criteria->criteriaRuleEditor();
    QO_FATAL_CHECK(editor && editor->numberOfRows() >= 1, "the editor shows a row");
    for (long r = 0; r < editor->numberOfRows(); ++r) {
        int depth = 0;
        for (long p = editor->parentRowForRow(r); p >= 0 && depth <= kMaximumCriteriaNesting + 1;
             p = editor->parentRowForRow(p))
            ++depth;
        QO_FATAL_CHECK(depth <= kMaximumCriteriaNesting, "a row of the editor nests " + std::to_string(depth) + " deep");
    }

    TRef<KFArrayRef> stored = criteria->slicesAsPlist();
    QO_FATAL_CHECK(RuleRowsStoredDepth(stored.get(), 0) <= kMaximumCriteriaNesting,
                   "the stored rows nest deeper than the limit");
    const TString storedQuery = RuleRowsQuery(stored.get());
    QO_FATAL_CHECK(!rawQueriesParse || RuleRowsParse(storedQuery),
                   "the stored rows' query parses: " + Show(storedQuery));
    const TString filter = criteria->filter();
    QO_FATAL_CHECK(!rawQueriesParse || RuleRowsParse(filter), "the user search's query parses: " + Show(filter));

    // Stored, shown again and stored again: the same query.
    criteria->showCriteria(stored.get());
    TRef<KFArrayRef> again = criteria->slicesAsPlist();
    const TString againQuery = RuleRowsQuery(again.get());
    QO_FATAL_CHECK(againQuery == storedQuery,
                   "the stored rows shown again give another query: " + Show(storedQuery) + " then " + Show(againQuery));

    criteria->aboutToTearDown();
    view->removeFromSuperview();
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(302));
}

} // namespace rovanfuzz
