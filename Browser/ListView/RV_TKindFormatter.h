// Kind texts that fit a narrow column. The string table carries, for a kind text that needs it, a
// group of ever shorter wordings of it ("KIND_FORMATTER_<group>_<variant>", the full text at
// variant 0); TruncationTable loads the groups once per process, and RV_TKindFormatter maps each
// text that has a shorter wording to itself and those wordings, and shows the longest one that
// fits its width. Lookups ignore case.
#pragma once

#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOCell.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

// One wording and its width drawn with the formatter's attributes (-1 until measured).
struct TruncationTableElement {
    TString fString;
    double fWidth = -1;
};

using TTruncationElementMap = std::unordered_map<TString, std::vector<TruncationTableElement>,
                                                 TStringCaseInsensitiveHash, TStringCaseInsensitiveCompare>;
using TTruncationStringMap = std::unordered_map<TString, std::vector<TString>, TStringCaseInsensitiveHash,
                                                TStringCaseInsensitiveCompare>;

class TruncationTable {
public:
    // The one table of the process, loaded from the base key on the first call; later calls
    // answer the same table whatever key they pass. Any thread.
    static const TruncationTable& Instance(const TString& baseKey);

    // Sets the name and reads the groups of the base key from the main string table, stopping at
    // the first group number that has no entry (a later group after a gap is not read).
    void Load(const TString& baseKey);

    // Every wording that has a shorter one maps to itself and the shorter ones after it; a text
    // met again (ignoring case) keeps its first entry. Groups of one text give nothing.
    void BuildFormatterTable(TTruncationElementMap& map) const;
    void BuildFormatterTable(TTruncationStringMap& map) const;

    // The base key ("KIND_FORMATTER"); empty until loaded.
    TString name;
    // The groups in table order, each the full text first and then its shorter wordings.
    std::vector<std::vector<TString>> lists;
};

class RV_TKindFormatter : public QOFormatter {
    QO_CLASS(RV_TKindFormatter, QOFormatter)
public:
    // The shared formatter while someone holds it; else a new one (autoreleased). Main thread.
    static RV_TKindFormatter* sharedFormatter();

    // Builds the map from the process's table of "KIND_FORMATTER".
    RV_TKindFormatter* init();
    // The same from a given table.
    RV_TKindFormatter* initWithTruncationTable(const TruncationTable& table);

    double width() const { return _width; }
    QODictionary* stringAttributes() const { return _stringAttributes.get(); }
    // Stores the width and a copy of the attributes and measures every wording; nothing when
    // both equal the current ones (the attributes compared by value).
    void setWidth_forAttributes(double width, QODictionary* attributes);
    // The width of the string drawn with the attributes.
    double measureTemplate_forAttributes(const TString& string, QODictionary* attributes) const;

    // The kind text and every shorter wording of it; the text alone when it has none.
    std::unordered_set<TString> kindStringSetForFullKindString(const TString& kind) const;
    // The first wording, from the full text on, whose measured width is at most the width; the
    // shortest when none fits. A text without wordings is answered unchanged, an empty one (or a
    // value that is not a string) as the missing-value text.
    QOString* stringForObjectValue(QOObject* value) override;
    // The same for a text.
    TString stringForKindString(const TString& kind) const;

private:
    double _width = 0;
    TQORef<QODictionary> _stringAttributes;
    TTruncationElementMap _truncationTables;
};
