/*
 * Ties a list column's sort key to its identifier, builds the built-in columns from a constant
 * table and measures the short cloud status texts. Both initializers, nib loading and a changed
 * identifier end in updateMainPropertyFromIdentifier, which goes through the observable setter.
 * The measured size lives in function statics shared by all callers.
 */
#include "Browser/ListView/RV_TListTableColumn.h"

#include "Cloud/NimbraStatusTexts.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Shared/TString.h"

QO_DEFINE_CLASS(RV_TListTableColumn, QOTableColumn)
QO_PROPERTY("mainProperty", mainProperty, setMainProperty)
QO_PROPERTY("isSortColumn", isSortColumn, setIsSortColumn)
QO_METHOD(awakeFromNib, "awakeFromNib")
QO_METHOD(copyColumn, "copyColumn")
QO_END_CLASS

RV_TListTableColumn* RV_TListTableColumn::initWithIdentifier(const QOString* identifier) {
    QOTableColumn::initWithIdentifier(identifier);
    updateMainPropertyFromIdentifier();
    return this;
}

RV_TListTableColumn* RV_TListTableColumn::initWithCoder(QOCoder* coder) {
    QOTableColumn::initWithCoder(coder);
    updateMainPropertyFromIdentifier();
    return this;
}

void RV_TListTableColumn::awakeFromNib() {
    updateMainPropertyFromIdentifier();
}

void RV_TListTableColumn::setIdentifier(const QOString* identifier) {
    const QOString* current = this->identifier();
    // The pointer test covers the same object and two nulls. A null on one side only fails both
    // tests and counts as a change.
    if (current == identifier || (current && identifier && current->isEqualToString(identifier))) return;
    QOTableColumn::setIdentifier(identifier);
    updateMainPropertyFromIdentifier();
}

void RV_TListTableColumn::setMainProperty(TSortBy key) {
    if (key == _mainProperty) return;
    // The early return above keeps observers from hearing of a change when the key stays the same.
    QOChangeValueForKey(this, QOSTR("mainProperty"), [&] { _mainProperty = key; });
}

void RV_TListTableColumn::setIsSortColumn(bool isSortColumn) {
    if (isSortColumn == _isSortColumn) return;
    QOChangeValueForKey(this, QOSTR("isSortColumn"), [&] { _isSortColumn = isSortColumn; });
}

RV_TListTableColumn* RV_TListTableColumn::copyColumn() {
    // CopyColumn makes a column of the receiver's class, so the copy is a list column.
    auto* column = static_cast<RV_TListTableColumn*>(CopyColumn(this));
    if (column) column->setMainProperty(_mainProperty);
    return column;
}

void RV_TListTableColumn::updateMainPropertyFromIdentifier() {
    // The fallback 'dnam' is also the field's initial value, so a new column that resolves to it
    // announces no change.
    setMainProperty(IdentifierToSortBy(identifier(), 'dnam'));
}

// ---------------------------------------------------------------------------------------------
// The built-in columns

namespace {

struct BuiltinColumn {
    const char* identifier;
    const char* titleKey;
    // Applied to the header cell only; the alignment of the cells in the rows is not set from
    // here.
    bool alignRight;
};

// The default table's eight first, in its order, then the six the column menu adds.
constexpr BuiltinColumn kBuiltinColumns[] = {
    {"name", "N220", false},
    {"dateModified", "N221", false},
    {"dateCreated", "N222", false},
    {"size", "N223", true},
    {"kind", "N224", false},
    {"label", "N225", false},
    {"version", "N226", false},
    {"comments", "N227", false},
    {"dateLastOpened", "N169.32", false},
    {"dateAdded", "N169.38", false},
    {"ubiquity", "N169.39", false},
    {"shareOwner", "N169.29", false},
    {"shareLastEditor", "N169.28", false},
    {"invitationStatus", "N169.40", false},
};

} // namespace

std::vector<TQORef<RV_TListTableColumn>> MakeBuiltinListTableColumns() {
    std::vector<TQORef<RV_TListTableColumn>> columns;
    columns.reserve(std::size(kBuiltinColumns));
    for (const BuiltinColumn& spec : kBuiltinColumns) {
        TAutoRef<RV_TListTableColumn*> made(
            (new RV_TListTableColumn)->initWithIdentifier(TString(spec.identifier).StringRef()));
        TQORef<RV_TListTableColumn> column(made.get());
        column->setTitle(
            const_cast<QOString*>(LocalizedStringOrKey(TString(spec.titleKey).StringRef()).StringRef()));
        if (spec.alignRight && column->headerCell())
            column->headerCell()->setAlignment(kQOTextAlignmentRight);
        columns.push_back(column);
    }
    return columns;
}

// ---------------------------------------------------------------------------------------------
// Short cloud status texts

QOSize ShortNimbraStatusTextPreferredSize(QOFont* font) {
    static TQORef<QOFont> sLastFont;
    static QOSize sLastSize{0, 0};
    // The kept size answers only for an equal, non-null font, and only if it is not 0 by 0. A null
    // font is therefore measured on every call.
    if (font && sLastFont && font->isEqual(sLastFont.get()) &&
        (sLastSize.width != 0 || sLastSize.height != 0))
        return sLastSize;
    // Every state but 10, in the order the status column lists them.
    static constexpr TQuillfaneBadge kStates[] = {0, 1, 13, 2, 3, 11, 4, 5, 6, 7, 14, 8, 15, 9, 12};
    TQORef<QODictionary> attributes;
    if (font) attributes = QODictionary::dictionaryWithObject_forKey(font, QOFontAttributeName);
    QOSize widest{0, 0};
    for (TQuillfaneBadge state : kStates) {
        const TString text = NimbraStatusTextForVTBadge(state, true);
        const QOSize size = QOStringSizeWithAttributes(text.StringRef(), attributes.get());
        // The height is that of the widest text, not the greatest height found. With widths 40, 62
        // and 62 the first 62 is kept, because the comparison is strict.
        if (size.width > widest.width) widest = size;
    }
    // One font is remembered, so callers that alternate between two fonts cause a measurement at
    // each switch.
    sLastFont = font;
    sLastSize = widest;
    return widest;
}
