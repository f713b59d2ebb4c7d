// RV_TListViewController: the columns and their settings, the visibility switches and their
// commands, the bindings to the view settings and the write-back of the user's width changes, the
// date and size columns, sorting by a column title, and the name column's minimum width.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTableViewTypes.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TValueConverter.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Tags/TagImages.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The limits of the columns whose limits do not depend on the list's fonts.
struct FixedColumnLimits {
    TSortBy key;
    double minWidth;
    double maxWidth;
};

// A key listed here replaces the 70 to 300 default in updateWidthForColumn. A column whose key is
// missing from the table still gets limits, namely those defaults.
constexpr FixedColumnLimits kFixedColumnLimits[] = {
    {'logs', 75, 110}, {'kipl', 60, 500}, {'shvr', 75, 200}, {'cmmt', 100, 1000}, {'ftat', 70, 400},
    {'ubqt', 30, 300}, {'ishp', 70, 300}, {'lsed', 70, 300}, {'sinv', 70, 300},
};

// Any other column, metadata columns included.
constexpr double kOtherColumnMinWidth = 70;
constexpr double kOtherColumnMaxWidth = 300;
// The largest signed 32-bit integer, which in practice leaves the name column without an upper
// limit.
constexpr double kNameColumnMaxWidth = 2147483647;
// What a date column adds to its widest and narrowest date format.
constexpr double kDateColumnPadding = 14;

// The same four keys that isDateSortBy tests, and the two must stay in step. A date key missing
// here would still get its limits from the formatter sizes, but would not be measured again when
// the formatters change.
constexpr TSortBy kDateColumnKeys[] = {'modd', 'ascd', 'pAdd', 'ludt'};

// The outline's column of a key (none without an outline).
RV_TListTableColumn* ColumnOf(RV_TListView* outline, TSortBy key) {
    return outline ? outline->listTableColumnWithColumnProperty(key) : nullptr;
}

// The column's present position, found by identity, or -1 when the outline does not hold it. Any
// move of a column can make an earlier answer stale.
QOInteger IndexOfColumn(QOTableView* outline, const QOTableColumn* column) {
    const auto& columns = outline->_tableColumns();
    for (size_t i = 0; i < columns.size(); i++)
        if (columns[i].get() == column) return static_cast<QOInteger>(i);
    return -1;
}

// A list column carries its key itself. For any other kind of column the key is derived from the
// identifier, with 'dnam' as the fallback.
TSortBy MainPropertyOf(const QOTableColumn* column) {
    if (auto* listColumn = qo_cast<RV_TListTableColumn>(column)) return listColumn->mainProperty();
    return IdentifierToSortBy(column ? column->identifier() : nullptr, 'dnam');
}

// A value of any other type becomes null, so a malformed entry in the settings is handled like an
// absent one.
QODictionary* DictionaryValue(KFTypeRef value) {
    return qo_cast<QODictionary>(value);
}

// Accepts a null entry and then gives a null value, so callers can pass on the result of
// DictionaryValue unchecked.
KFTypeRef EntryValue(const QODictionary* entry, const char* key) {
    return entry ? entry->objectForKey(TString(key).StringRef()) : nullptr;
}

// A stored width: a finite number that is not negative; anything else counts as missing.
std::optional<double> StoredWidth(const QODictionary* entry, const char* key) {
    double width = 0;
    if (!RV_TValueConverter::object_doubleValue(EntryValue(entry, key), &width)) return std::nullopt;
    // The finite test is needed besides the sign test: NaN compares false with everything, so
    // `width < 0` alone would let it through.
    if (!std::isfinite(width) || width < 0) return std::nullopt;
    return width;
}

// The slot a stored "index" gives a column among `count`: only a whole number in [0, count), and
// 0 only for the name column. A missing or unreadable index (an entry that is no dictionary
// included) and any other value give none, and the column keeps its place; so no stored value
// takes position 0 from the name column, and none writes past the slots.
std::optional<size_t> StoredSlot(const QODictionary* entry, size_t count, bool isNameColumn) {
    KFTypeRef value = EntryValue(entry, "index");
    double index = 0;
    if (!RV_TValueConverter::object_doubleValue(value, &index)) return std::nullopt;
    // The range is tested before the cast, because converting a double that size_t cannot hold is
    // undefined. With a count of 4, an index of 3 passes, while 4, -1 and 2.5 are refused.
    if (!std::isfinite(index) || index != std::floor(index) || index < 0 ||
        index >= static_cast<double>(count))
        return std::nullopt;
    const size_t slot = static_cast<size_t>(index);
    // Refuses both mismatches: another column asking for 0, and the name column asking for
    // anything but 0.
    if ((slot == 0) != isNameColumn) return std::nullopt;
    return slot;
}

TQORef<QODictionary> DateAttributes(QOFont* font, bool monospacedDigits) {
    QOMutableDictionary* attributes = QOMutableDictionary::dictionary();
    // Without a font the attributes hold only the digit setting.
    if (font) attributes->setObject_forKey(font, QOFontAttributeName);
    attributes->setObject_forKey(Box(monospacedDigits), QOMonospacedDigitsAttributeName);
    return TQORef<QODictionary>(attributes);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Column settings

void RV_TListViewController::setColumnSettings(KFDictionaryRef settings) {
    // The identity test also covers null against null. Settings with equal content stop here too,
    // so a binding that delivers the same values again causes neither a change notice nor a new
    // layout pass.
    if (settings == _columnSettings.get() ||
        (settings && _columnSettings && _columnSettings->isEqual(settings)))
        return;
    {
        // The inner braces end the helper's life right after the assignment, before the layout
        // pass starts.
        StChangeValueForKeyHelper helper(this, "columnSettings");
        _columnSettings = settings;
    }
    columnSettingsDidChange();
}

// Applies the stored settings to the outline in a fixed order: missing metadata columns and
// visibility, then widths, then positions, then the room left for the name column, and last the
// header. Each step relies on the ones before: the slots count the columns just added, and the
// name column's share needs the final widths and visibility of the others.
void RV_TListViewController::columnSettingsDidChange() {
    if (updatingColumns()) return;
    RV_TListView* outline = listView();
    // Settings that arrive during the initial configuration stay stored in _columnSettings.
    // setInitialConfigInProgress runs this pass once the configuration ends.
    if (!outline || outline->inLiveResize() || isInitialConfigInProgress() || unbindingViewSettings()) return;
    // The widths set below come back as resize notifications. With the flag up,
    // outlineViewColumnDidResize ignores them, so they are not stored as if the user had dragged a
    // column, and a nested call of this method returns at its first line.
    TSelectorValueSwitcher<bool> updating([this] { return updatingColumns(); },
                                          [this](bool on) { setUpdatingColumns(on); }, true);
    // Held for the pass: what it calls may store new settings.
    TRef<KFDictionaryRef> settings = _columnSettings;

    // Visibility, and the metadata columns the settings name.
    if (settings) {
        // The entries are copied out with references of their own, so adding and hiding columns
        // below does not happen while the dictionary is being walked. Keys that are not strings
        // are dropped here.
        std::vector<std::pair<TRef<KFStringRef>, TQORef<QODictionary>>> entries;
        for (const auto& [key, value] : settings->entries())
            if (auto* identifier = qo_cast<QOString>(key))
                entries.emplace_back(identifier, TQORef<QODictionary>(DictionaryValue(value)));
        for (const auto& [identifier, entry] : entries) {
            // Built-in identifiers are tried first; only a name unknown among them is looked up as
            // a metadata key.
            TSortBy key = BuiltinIdentifierToSortBy(identifier.get());
            if (key == 'none') {
                key = IdentifierToSortBy(identifier.get(), 'none');
                if (key == 'none') continue; // neither built in nor a metadata key: ignored
                if (UGlimraAttribute::IsGlimraAttribute(TString(identifier.get())))
                    addGlimraColumnWithColumnPropertyIfNeeded_withSettings(key, entry.get());
            }
            // Only columns named in the settings are touched. One without an entry keeps the
            // visibility it has.
            if (QOTableColumn* column = ColumnOf(outline, key))
                column->setHidden(!TryConvertingTo<bool>(EntryValue(entry.get(), "visible")));
        }
    }

    // Order and widths.
    std::vector<TQORef<QOTableColumn>> columns;
    // Taken after the metadata columns were added, so that they count too. The list holds its own
    // references because the moves below reorder the outline's list.
    for (const auto& column : outline->_tableColumns())
        columns.emplace_back(column.get());
    const size_t count = columns.size();
    RV_TListTableColumn* nameColumn = ColumnOf(outline, 'dnam');
    // Indexed by target position; null means that no column claimed it. If two entries store the
    // same index, the column that comes later in the outline's present order takes the slot and
    // the other gets no move of its own.
    std::vector<QOTableColumn*> slots(count, nullptr);
    double othersWidth = 0;
    for (const TQORef<QOTableColumn>& column : columns) {
        QODictionary* entry =
            settings ? DictionaryValue(settings->objectForKey(column->identifier())) : nullptr;
        const bool isNameColumn = column.get() == nameColumn;
        if (std::optional<size_t> slot = StoredSlot(entry, count, isNameColumn)) slots[*slot] = column.get();
        // The width has to be settled before it is summed: othersWidth must hold the clamped
        // widths, not those from before this pass. Hidden columns take no room and are left out of
        // the sum.
        updateWidthForColumn(column.get());
        if (!isNameColumn && !column->isHidden()) othersWidth += column->width();
    }
    for (size_t i = 0; i < count; i++) {
        if (!slots[i]) continue;
        // Looked up afresh for each slot, since every move shifts the columns in between. Take the
        // order dnam, A, B, C and the stored order dnam, C, A, B: moving C from 3 to 1 already
        // puts A at 2 and B at 3, so neither is moved again.
        const QOInteger from = IndexOfColumn(outline, slots[i]);
        if (from >= 0 && from != static_cast<QOInteger>(i))
            outline->moveColumn_toColumn(from, static_cast<QOInteger>(i));
    }

    // A name column that would push the columns past the visible area fills what the others
    // leave, never below its minimum. The outline's autoresizing only follows later changes of
    // the visible width, so columns left wider than the clip view here would stay wider (and
    // scroll sideways) at every window width.
    if (nameColumn) {
        // This is the stored width, not the one the column has now. Without view settings it is 0,
        // and the name column is then changed only if the others already overfill the clip view.
        const double storedNameWidth =
            viewSettings() ? double(viewSettings()->widthForColumnByProperty('dnam')) : 0;
        QOScrollView* scrollView = outline->enclosingScrollView();
        QOClipView* clipView = scrollView ? scrollView->contentView() : nullptr;
        if (clipView) {
            const double clipWidth = clipView->frame().size.width;
            // Every visible column, the name column too, takes the inter-cell spacing.
            double visibleCount = nameColumn->isHidden() ? 0 : 1;
            for (const TQORef<QOTableColumn>& column : columns)
                if (column.get() != nameColumn && !column->isHidden()) visibleCount++;
            // For example, with a clip width of 800, 450 for the other columns and three visible
            // columns at a spacing of 10, 800 - 450 - 30 leaves 320. A stored name width of 400 is
            // cut to 320, while one of 300 stays as it is. With a minimum of 350 the column would
            // get 350 and the list would scroll sideways.
            const double leftWidth = clipWidth - othersWidth - visibleCount * outline->intercellSpacing().width;
            if (storedNameWidth > leftWidth)
                nameColumn->setWidth(std::floor(std::max(nameColumn->minWidth(), leftWidth)));
        }
    }
    // The columns are in their stored order and visibility now: the header marks the sort
    // column where it stands (the mark set with the sort column came from its place before).
    if (RV_TListHeaderRowView* header = headerRowView())
        header->setSortColumnIndex(outline->columnIndexWithColumnProperty(_sortColumn));
    updateHeaderRowView();
}

// Does nothing when the outline already has a column for the key, so repeated settings passes add
// it once. The settings may be null; the new column then keeps its own default width and limits.
void RV_TListViewController::addGlimraColumnWithColumnPropertyIfNeeded_withSettings(
    TSortBy key, KFDictionaryRef settings) {
    RV_TListView* outline = listView();
    if (!outline || ColumnOf(outline, key)) return;
    KFStringRef identifier = SortByToIdentifier(key, 'dnam');
    TAutoRef<RV_TListTableColumn*> column((new RV_TListTableColumn)->initWithIdentifier(identifier));
    column->setTitle(const_cast<QOString*>(UGlimraAttribute::DisplayName(TString(identifier)).StringRef()));
    if (column->headerCell()) column->headerCell()->setAlignment(kQOTextAlignmentNatural);
    const QODictionary* entry = settings;
    // These values are only a start: columnSettingsDidChange later runs every column through
    // updateWidthForColumn, which puts its own limits over the stored ones.
    column->setWidth(StoredWidth(entry, "width").value_or(column->width()));
    column->setMinWidth(StoredWidth(entry, "min_width").value_or(column->minWidth()));
    column->setMaxWidth(StoredWidth(entry, "max_width").value_or(column->maxWidth()));
    // setColumnAutoResizing sets the mask only on the columns present when it runs, so a column
    // added later while grouping needs it set here.
    if (isGrouping()) column->setResizingMask(QOTableColumnAutoresizingMask);
    // The column goes in without a stored place or visibility; columnSettingsDidChange applies
    // both right after this call.
    outline->addTableColumn(column.get());
}

// Sets a column's limits by its key and then its width from the view settings. It runs for every
// column in a settings pass, and again for the date columns whenever their formatters change.
void RV_TListViewController::updateWidthForColumn(QOTableColumn* column) {
    if (!column) return;
    const TSortBy key = MainPropertyOf(column);
    double minWidth = kOtherColumnMinWidth;
    double maxWidth = kOtherColumnMaxWidth;
    if (key == 'dnam') {
        minWidth = std::trunc(minNameColumnWidth());
        maxWidth = kNameColumnMaxWidth;
    } else if (isDateSortBy(key)) {
        const std::shared_ptr<TBestFitFormatterSelector>& selector = dateFormatterSelector();
        // The limits follow the narrowest and the widest date format, so they are only as current
        // as the formatter selector. The fraction is cut after the padding is added: 61.6 + 14
        // gives 75.
        minWidth = std::trunc(selector->MinFormatterSize().width + kDateColumnPadding);
        maxWidth = std::trunc(selector->MaxFormatterSize().width + kDateColumnPadding);
    } else {
        for (const FixedColumnLimits& limits : kFixedColumnLimits)
            if (limits.key == key) {
                minWidth = limits.minWidth;
                maxWidth = limits.maxWidth;
            }
    }
    // Without view settings the stored width is 0, which the clamping below turns into the
    // column's minimum.
    const double stored = viewSettings() ? double(viewSettings()->widthForColumn(column)) : 0;
    column->setWidth(stored);
    column->setMinWidth(minWidth);
    column->setMaxWidth(maxWidth);
    // The width was clamped to the old limits before the new ones came: the stored width within
    // the new limits is what the column shows.
    const double clamped = std::max(minWidth, std::min(stored, maxWidth));
    if (column->width() != clamped) column->setWidth(clamped);
}

// Switches between two exclusive modes: either the first column takes up changes of the list's
// width and the user cannot drag column edges, or the user sizes the columns and nothing resizes
// by itself. The outline's style and every column's mask have to change together.
void RV_TListViewController::setColumnAutoResizing(bool autoResizing) {
    RV_TListView* outline = listView();
    if (!outline) return;
    outline->setAllowsColumnResizing(!autoResizing);
    outline->setAutoresizesOutlineColumn(false);
    outline->setColumnAutoresizingStyle(autoResizing ? QOTableViewFirstColumnOnlyAutoresizingStyle
                                                     : QOTableViewNoColumnAutoresizing);
    if (autoResizing) outline->setAutoresizingMask(QOViewWidthSizable | QOViewHeightSizable);
    for (const auto& column : outline->_tableColumns())
        column->setResizingMask(autoResizing ? QOTableColumnAutoresizingMask : QOTableColumnUserResizingMask);
}

// Shows or hides a column. Hiding the one the list is sorted by also moves the sorting to the name
// column, as the list would otherwise be ordered by something the user cannot see.
void RV_TListViewController::setColumnVisibility_visible(TSortBy key, bool visible) {
    RV_TListView* outline = listView();
    QOTableColumn* column = ColumnOf(outline, key);
    if (!column) return;
    column->setHidden(!visible);
    // During the initial configuration the sort column is left alone, so a half-applied set of
    // switches does not overwrite the stored sorting.
    if (isInitialConfigInProgress() || visible) return;
    auto* listColumn = qo_cast<RV_TListTableColumn>(column);
    // If the list is sorted by 'logs' and that column is hidden, the simulated click stores 'dnam'
    // as the sort column in the view settings, and the binding then calls setSortColumn with it.
    // The name column itself is excluded, since a click on it while it is the sort column would
    // reverse the order.
    if ((listColumn && listColumn->isSortColumn()) || key == _sortColumn) {
        // As if the user had clicked the name column's title.
        if (RV_TListTableColumn* nameColumn = ColumnOf(outline, 'dnam'); nameColumn && nameColumn != column)
            outlineView_didClickTableColumn(outline, nameColumn);
    }
}

bool RV_TListViewController::isColumnVisible(TSortBy key) {
    QOTableColumn* column = ColumnOf(listView(), key);
    return column && !column->isHidden();
}

void RV_TListViewController::reloadColumnWithColumnProperty(TSortBy key) {
    RV_TListView* outline = listView();
    QOTableColumn* column = ColumnOf(outline, key);
    // A hidden column has no cells to refresh, and without rows the range below would be empty.
    if (!column || column->isHidden()) return;
    const QOInteger index = IndexOfColumn(outline, column);
    if (index < 0 || outline->numberOfRows() <= 0) return;
    outline->reloadDataForRowIndexes_columnIndexes(
        QOIndexSet::indexSetWithIndexesInRange(QORange{0, static_cast<QOUInteger>(outline->numberOfRows())}),
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(index)));
}

// ---------------------------------------------------------------------------------------------
// Visibility switches

#define RV_LIST_SHOW_SETTER(Name, field, key, after)                                                         \
    void RV_TListViewController::setShow##Name(bool show) {                                                  \
        if (show == field) return;                                                                           \
        {                                                                                                    \
            StChangeValueForKeyHelper helper(this, "show" #Name);                                            \
            field = show;                                                                                    \
        }                                                                                                    \
        setColumnVisibility_visible(key, show);                                                              \
        if (!isInitialConfigInProgress()) after;                                                             \
    }
// Each setter returns early on an unchanged value, stores the flag and then switches its column.
// The step in the last argument is skipped during the initial configuration, because
// setInitialConfigInProgress calls adjustObserverOptions itself when that ends.
RV_LIST_SHOW_SETTER(DateModified, _showDateModified, 'modd', (void)0)
RV_LIST_SHOW_SETTER(DateCreated, _showDateCreated, 'ascd', (void)0)
RV_LIST_SHOW_SETTER(DateLastOpened, _showDateLastOpened, 'ludt', adjustObserverOptions())
RV_LIST_SHOW_SETTER(DateAdded, _showDateAdded, 'pAdd', (void)0)
RV_LIST_SHOW_SETTER(Size, _showSize, 'logs', (void)0)
RV_LIST_SHOW_SETTER(Kind, _showKind, 'kipl', (void)0)
RV_LIST_SHOW_SETTER(Version, _showVersion, 'shvr', (void)0)
RV_LIST_SHOW_SETTER(Comments, _showComments, 'cmmt', (void)0)
RV_LIST_SHOW_SETTER(Label, _showLabel, 'ftat', (void)0)
#undef RV_LIST_SHOW_SETTER

void RV_TListViewController::setShowNimbraStatus(bool show) {
    if (show == _showNimbraStatus) return;
    {
        StChangeValueForKeyHelper helper(this, "showNimbraStatus");
        _showNimbraStatus = show;
    }
    // The column is switched even during the initial configuration; only the observers and the
    // refresh of existing rows are left out then.
    setColumnVisibility_visible('ubqt', show);
    if (isInitialConfigInProgress()) return;
    adjustObserverOptions();
    RV_TListView* outline = listView();
    if (!outline) return;
    const bool grouping = isGrouping();
    // Reaches only rows that have a view at present. Their sync badges and progress are brought up
    // to date with the new flag, except for row 0 when the list is not grouped.
    outline->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger row) {
        if (row == 0 && !grouping) return;
        const TRENode node = outlineNodeFromRVNode(outline->itemAtRow(row));
        updateSyncBadgeForRowView_node(rowView, node);
        updateProgressForRowView_node(rowView, node);
    });
}

void RV_TListViewController::setShowShareLastModifiedBy(bool show) {
    if (show == _showShareLastModifiedBy) return;
    {
        StChangeValueForKeyHelper helper(this, "showShareLastModifiedBy");
        _showShareLastModifiedBy = show;
    }
    setColumnVisibility_visible('lsed', show);
    if (isInitialConfigInProgress()) return;
    RV_TListView* outline = listView();
    if (!outline) return;
    const bool grouping = isGrouping();
    outline->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView*, QOInteger row) {
        // As with the sync badges, row 0 is passed over unless the list is grouped.
        if (row == 0 && !grouping) return;
        if (RV_TListNameCellView* cell = outline->nameCellViewAtRow(row))
            updateTitleForNode_node(cell, outlineNodeFromRVNode(outline->itemAtRow(row)));
    });
}

// Stores the flag and announces it, but switches no column and refreshes no cell, unlike
// setShowShareLastModifiedBy.
void RV_TListViewController::setShowShareOwner(bool show) {
    if (show == _showShareOwner) return;
    StChangeValueForKeyHelper helper(this, "showShareOwner");
    _showShareOwner = show;
}

void RV_TListViewController::setShowShareInvitationStatus(bool show) {
    if (show == _showShareInvitationStatus) return;
    StChangeValueForKeyHelper helper(this, "showShareInvitationStatus");
    _showShareInvitationStatus = show;
}

// Each command flips the view settings' property; the binding brings the flag and the new column
// settings back.
#define RV_LIST_TOGGLE(Command, Property, flag)                                                              \
    void RV_TListViewController::cmdToggle##Command(QOObject*) {                                             \
        if (RV_TNodeViewSettings* settings = viewSettings()) settings->setListViewShow##Property(!flag);     \
    }
// The flag is not changed here, so without view settings a command has no effect. Two commands are
// named differently from their property: Labels flips Label, and QuillfaneStatus flips
// NimbraStatus.
RV_LIST_TOGGLE(DateModified, DateModified, _showDateModified)
RV_LIST_TOGGLE(DateCreated, DateCreated, _showDateCreated)
RV_LIST_TOGGLE(DateLastOpened, DateLastOpened, _showDateLastOpened)
RV_LIST_TOGGLE(DateAdded, DateAdded, _showDateAdded)
RV_LIST_TOGGLE(Size, Size, _showSize)
RV_LIST_TOGGLE(Kind, Kind, _showKind)
RV_LIST_TOGGLE(Version, Version, _showVersion)
RV_LIST_TOGGLE(Comments, Comments, _showComments)
RV_LIST_TOGGLE(Labels, Label, _showLabel)
RV_LIST_TOGGLE(QuillfaneStatus, NimbraStatus, _showNimbraStatus)
RV_LIST_TOGGLE(ShareOwner, ShareOwner, _showShareOwner)
RV_LIST_TOGGLE(ShareLastModifiedBy, ShareLastModifiedBy, _showShareLastModifiedBy)
RV_LIST_TOGGLE(ShareInvitationStatus, ShareInvitationStatus, _showShareInvitationStatus)
#undef RV_LIST_TOGGLE

bool RV_TListViewController::validateToggleQuillfaneStatus(QOObject*) {
    return RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(target());
}

void RV_TListViewController::resetNimbraMode(bool nimbraMode) {
    if (nimbraMode == NimbraMode()) return;
    RV_TBrowserViewController::resetNimbraMode(nimbraMode);
    // The column is hidden whichever way the mode changes. The _showNimbraStatus flag stays as it
    // was, so the column returns only when its setter or a settings pass shows it.
    if (QOTableColumn* column = ColumnOf(listView(), 'ubqt')) column->setHidden(true);
}

void RV_TListViewController::setInitialConfigInProgress(bool inProgress) {
    if (inProgress == isInitialConfigInProgress()) return;
    // The base class has to take the new state first: columnSettingsDidChange below returns at
    // once while isInitialConfigInProgress is still true.
    RV_TBrowserViewController::setInitialConfigInProgress(inProgress);
    if (inProgress) return;
    configureRowHeight();
    adjustObserverOptions();
    columnSettingsDidChange();
}

// Connects the controller's properties to the view settings, in the order of the table, and that
// order matters. "textSize" must stay directly before "useRelativeDates" for the shared measuring
// to work, and "columnSettings" comes last so that its pass finds the sort column and the date
// column sizes already in place.
void RV_TListViewController::privateBindSettings() {
    static constexpr std::pair<const char*, const char*> kBindings[] = {
        {"showDateModified", "viewSettings.listViewShowDateModified"},
        {"showDateCreated", "viewSettings.listViewShowDateCreated"},
        {"showDateLastOpened", "viewSettings.listViewShowDateLastOpened"},
        {"showDateAdded", "viewSettings.listViewShowDateAdded"},
        {"showSize", "viewSettings.listViewShowSize"},
        {"showKind", "viewSettings.listViewShowKind"},
        {"showVersion", "viewSettings.listViewShowVersion"},
        {"showComments", "viewSettings.listViewShowComments"},
        {"showLabel", "viewSettings.listViewShowLabel"},
        {"showNimbraStatus", "viewSettings.listViewShowNimbraStatus"},
        {"showShareOwner", "viewSettings.listViewShowShareOwner"},
        {"showShareLastModifiedBy", "viewSettings.listViewShowShareLastModifiedBy"},
        {"showShareInvitationStatus", "viewSettings.listViewShowShareInvitationStatus"},
        {"iconSize", "viewSettings.listViewIconSize"},
        {"textSize", "viewSettings.listViewTextSize"},
        {"useRelativeDates", "viewSettings.listViewUseRelativeDates"},
        {"calculateAllSizes", "viewSettings.listViewCalculateAllSizes"},
        {"showIconPreview", "viewSettings.listViewShowIconPreview"},
        {"sortColumn", "viewSettings.listViewSortColumn"},
        {"scrollPosition", "viewSettings.listViewScrollPosition"},
        {"columnSettings", "viewSettings.listViewColumnSettings"},
    };
    for (const auto& [binding, keyPath] : kBindings) {
        // A new text size and a new relative-dates setting each rebuild the date formatters and
        // measure them: the two are bound one after the other and measured once, after both.
        const bool dateSizing = std::strcmp(binding, "textSize") == 0;
        // Raised before the binding is made, because the setter may ask for new formatters while
        // Bind is still running.
        if (dateSizing) _dateFormattersUpdateDeferred = true;
        TKeyValueBinder::Bind(_viewSettingsBinders, this, binding, this, keyPath, nullptr);
        if (std::strcmp(binding, "useRelativeDates") == 0) finishDeferredDateFormattersUpdate();
    }
    // Normally does nothing, as the loop has already ended the deferral. It makes sure that the
    // flag cannot stay up after binding, which would block every later update of the formatters.
    finishDeferredDateFormattersUpdate();
}

void RV_TListViewController::finishDeferredDateFormattersUpdate() {
    if (!_dateFormattersUpdateDeferred) return;
    // Lowered before the update is called; otherwise updateDateFormattersAndAttributes would only
    // note the request once more and return.
    _dateFormattersUpdateDeferred = false;
    // Reads and clears the request in one step. If neither setting asked for new formatters,
    // nothing is measured.
    if (!std::exchange(_dateFormattersUpdateWanted, false)) return;
    updateDateFormattersAndAttributes();
    // The cells the two settings refilled picked their formats from the sizes before.
    updateDateCellViews();
}

// ---------------------------------------------------------------------------------------------
// Width write-back

void RV_TListViewController::outlineViewColumnDidResize(QONotification* notification) {
    // Resizes made by a settings pass are not the user's, and that pass refreshes the header
    // itself when it is done.
    if (updatingColumns()) return;
    // The titles follow their columns at every resize, also while the window is resized live
    // (the columns share its width out as it goes); only the widths wait for the end of it.
    updateHeaderRowView();
    if (QOView* view = viewIfLoaded(); view && view->inLiveResize()) return;
    QODictionary* info = notification ? notification->userInfo() : nullptr;
    auto* column = info ? qo_cast<QOTableColumn>(info->objectForKey(QOTableViewColumnKey)) : nullptr;
    if (!column) return;
    double oldWidth = 0;
    // If the old width cannot be read it stays 0, and any column with a width then counts as
    // changed.
    RV_TValueConverter::object_doubleValue(info->objectForKey(QOTableViewOldWidthKey), &oldWidth);
    if (column->width() != oldWidth) didChangeColumnWidthForColumn(column);
}

void RV_TListViewController::didChangeColumnWidthForColumn(QOTableColumn* column) {
    RV_TListView* outline = listView();
    if (!outline || !column || outline->columnAutoresizingStyle() == QOTableViewNoColumnAutoresizing ||
        isInitialConfigInProgress() || outline->isAutoSizingColumns())
        return;
    RV_TNodeViewSettings* settings = viewSettings();
    if (!settings) return;
    // Storing a width changes the column settings, which the binding hands back to
    // setColumnSettings. With the flag up they are stored without a layout pass, so the column is
    // not resized again while the user is sizing it.
    TSelectorValueSwitcher<bool> updating([this] { return updatingColumns(); },
                                          [this](bool on) { setUpdatingColumns(on); }, true);
    // The fraction is dropped, so a width of 123.7 is stored as 123.
    settings->setColumnWidth_forColumn(std::trunc(column->width()), column);
}

// ---------------------------------------------------------------------------------------------
// Date and size columns

const std::shared_ptr<TBestFitFormatterSelector>& RV_TListViewController::dateFormatterSelector() {
    // Created on first use, so updateWidthForColumn can ask for sizes before any formatters have
    // been set.
    if (!_dateFormatterSelector) _dateFormatterSelector = std::make_shared<TBestFitFormatterSelector>();
    return _dateFormatterSelector;
}

void RV_TListViewController::updateDateFormattersAndAttributes() {
    // While the bindings for text size and relative dates are being made, the request is only
    // noted; finishDeferredDateFormattersUpdate then carries it out once for both.
    if (_dateFormattersUpdateDeferred) {
        _dateFormattersUpdateWanted = true;
        return;
    }
    const bool relative = _useRelativeDates;
    // The two short formats are measured and drawn with digits of equal width, the two longer ones
    // with the proportional cell font. Each formatter has to be paired with the attributes it is
    // shown in, or the measured column limits would not fit the text.
    TQORef<QODictionary> monospaced = DateAttributes(monospacedDigitsCellViewFont(), true);
    TQORef<QODictionary> proportional = DateAttributes(cellViewFont(), false);
    TFormattersAndAttributes table;
    table.emplace_back(TQORef<QOObject>(RV_TDateFormatter::shortDateOnlyFormatter(relative).get()),
                       monospaced);
    table.emplace_back(TQORef<QOObject>(RV_TDateFormatter::shortDateTimeFormatter(relative).get()),
                       monospaced);
    table.emplace_back(TQORef<QOObject>(RV_TDateFormatter::mediumDateTimeFormatter(relative).get()),
                       proportional);
    table.emplace_back(TQORef<QOObject>(RV_TDateFormatter::longDateTimeFormatter(relative).get()),
                       proportional);
    dateFormatterSelector()->SetFormattersAndAttributes(table);
    RV_TListView* outline = listView();
    // Has to follow the new table, since the limits of the date columns are read from the
    // selector. Without an outline ColumnOf finds nothing and only the selector is updated.
    for (TSortBy key : kDateColumnKeys)
        if (QOTableColumn* column = ColumnOf(outline, key)) updateWidthForColumn(column);
}

void RV_TListViewController::setUseRelativeDates(bool use) {
    if (use == _useRelativeDates) return;
    {
        StChangeValueForKeyHelper helper(this, "useRelativeDates");
        _useRelativeDates = use;
    }
    if (isInitialConfigInProgress()) return;
    // The formatters come first: the cells choose their format by the measured sizes, so refilling
    // them earlier would use the old ones.
    updateDateFormattersAndAttributes();
    updateDateCellViews();
}

void RV_TListViewController::updateDateCellViews() {
    RV_TListView* outline = listView();
    if (!outline) return;
    const auto& columns = outline->_tableColumns();
    outline->enumerateAvailableBaseCellViewsUsingBlock(
        [&](RV_TListBaseCellView* cell, QOInteger row, QOInteger column) {
            // The column index is checked against the list before it is used as a subscript; cells
            // outside it and cells of other columns are passed over.
            if (column < 0 || size_t(column) >= columns.size() ||
                !isDateSortBy(MainPropertyOf(columns[size_t(column)].get())))
                return;
            updateCellView_node(cell, outlineNodeFromRVNode(outline->itemAtRow(row)));
        });
}

// Lighter than updateDateCellViews: the date cells are only marked for redrawing. Neither their
// content nor the formatter table and the column widths are touched.
void RV_TListViewController::handleDateFormatterChange() {
    RV_TListView* outline = listView();
    if (!outline) return;
    const auto& columns = outline->_tableColumns();
    outline->enumerateAvailableBaseCellViewsUsingBlock(
        [&](RV_TListBaseCellView* cell, QOInteger, QOInteger column) {
            if (column >= 0 && size_t(column) < columns.size() &&
                isDateSortBy(MainPropertyOf(columns[size_t(column)].get())))
                cell->setTitleNeedsDisplay();
        });
}

void RV_TListViewController::setCalculateAllSizes(bool calculate) {
    if (calculate == _calculateAllSizes) return;
    {
        StChangeValueForKeyHelper helper(this, "calculateAllSizes");
        _calculateAllSizes = calculate;
    }
    if (isInitialConfigInProgress()) return;
    RV_TNodeViewSettings* settings = viewSettings();
    if (settings && settings->groupBy() == 'logs') {
        // Grouping by size again rebuilds the size groups with the new setting. The container
        // answers "setGroupBy:" once the window container has it.
        if (RV_TBrowserContainerController* container = containerController()) {
            const QOSel setGroupBy("setGroupBy:");
            // The selector is looked up at run time, and a container that does not answer it is
            // left alone.
            if (container->respondsToSelector(setGroupBy))
                container->performSelector_withObject(setGroupBy, QOArg(TGroupBy('logs')));
        }
        return;
    }
    adjustObserverOptions();
    // The observers above are adjusted even when the size column is hidden, but there is then no
    // cell to refresh.
    if (!isColumnVisible('logs')) return;
    // When the list is sorted by size, new values can change the order of the rows, so the whole
    // list is sorted again. Otherwise reloading the cells of this one column is enough.
    if (sortColumn() != 'logs')
        reloadColumnWithColumnProperty('logs');
    else
        resortDataSource(true);
}

bool RV_TListViewController::shouldCalculateFolderSizes(const TRENode&) {
    // Asks the view settings directly instead of _calculateAllSizes, and gives the same answer for
    // every node. Without settings the answer is no.
    RV_TNodeViewSettings* settings = viewSettings();
    return settings && settings->listViewCalculateAllSizes();
}

// ---------------------------------------------------------------------------------------------
// Sorting by column

void RV_TListViewController::setSortColumn(TSortBy key) {
    // During the initial configuration an unchanged key goes on, so that the column and the header
    // get their marks even if the stored key equals the one already set.
    if (key == _sortColumn && !isInitialConfigInProgress()) return;
    RV_TListView* outline = listView();
    auto* newColumn = qo_cast<RV_TListTableColumn>(ColumnOf(outline, key));
    // A key without a column is refused, and the previous sort column stays in force.
    if (!newColumn) return;
    // The old mark is cleared before the new one is set. During the initial configuration both can
    // be the same column, and the reverse order would leave it unmarked.
    if (auto* oldColumn = qo_cast<RV_TListTableColumn>(ColumnOf(outline, _sortColumn)))
        oldColumn->setIsSortColumn(false);
    newColumn->setIsSortColumn(true);
    {
        StChangeValueForKeyHelper helper(this, "sortColumn");
        _sortColumn = key;
    }
    if (RV_TListHeaderRowView* header = headerRowView()) {
        header->setSortColumnIndex(outline->columnIndexWithColumnProperty(key));
        if (RV_TNodeViewSettings* settings = viewSettings())
            header->setSortAscending(settings->columnSortOrderAscending(key));
    }
    // Up to here only marks and the stored key have changed; sorting the data and recording a
    // choice by the user are left out while the controller is being configured.
    if (isInitialConfigInProgress()) return;
    resortDataSource(true);
    RV_TNodeViewSettings* settings = viewSettings();
    if (settings && RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(settings->node()))
        settings->setUserHasChangedListViewSort(true);
}

bool RV_TListViewController::isDateSortBy(TSortBy key) const {
    return key == 'ascd' || key == 'ludt' || key == 'modd' || key == 'pAdd';
}

// A click on the present sort column reverses its direction. A click on any other one only stores
// its key in the view settings, from where the binding leads to setSortColumn, which marks the
// column and sorts.
void RV_TListViewController::outlineView_didClickTableColumn(QOOutlineView*, QOTableColumn* column) {
    if (!column) return;
    auto* listColumn = qo_cast<RV_TListTableColumn>(column);
    if (listColumn && listColumn->isSortColumn()) {
        invertSortOrder(column);
        return;
    }
    // The view settings take the column's stored direction; the binding brings the key back.
    if (RV_TNodeViewSettings* settings = viewSettings())
        settings->setListViewSortColumn(IdentifierToSortBy(column->identifier(), 'dnam'));
}

void RV_TListViewController::invertSortOrder(QOTableColumn* column) {
    RV_TNodeViewSettings* settings = viewSettings();
    if (!column || !settings) return;
    const bool ascending = settings->listViewSortOrderAscending();
    {
        // Keeps the changed settings that come back through the binding from starting a layout
        // pass; a new direction alters no width or position.
        TSelectorValueSwitcher<bool> updating([this] { return updatingColumns(); },
                                              [this](bool on) { setUpdatingColumns(on); }, true);
        settings->setColumnSortOrderAscending_ascending(IdentifierToSortBy(column->identifier(), 'dnam'),
                                                        !ascending);
        if (RV_TListHeaderRowView* header = headerRowView()) header->setSortAscending(!ascending);
    }
    // Runs after the block, when the new direction is stored and the switcher's scope has ended.
    resortDataSource(true);
    if (RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(settings->node()))
        settings->setUserHasChangedListViewSort(true);
}

// ---------------------------------------------------------------------------------------------
// Column sizing

double RV_TListViewController::minNameColumnWidth() {
    // A grouped list uses a fixed minimum that depends on neither the icon and text size nor the
    // depth of the open folders.
    if (isGrouping()) return 200;
    RV_TListView* outline = listView();
    const double indentation = outline ? outline->indentationPerLevel() : 0;
    // The minimum grows with the deepest open level. With 16 per level and a depth of 1, the
    // indentation takes 16 * 3 = 48.
    double width = indentation * double(maximumDisclosedDepth() + 2);
    width += iconSize();
    // Room for some text, at five times the text size with the fraction cut off: a size of 13
    // gives 65 and 12.5 gives 62.
    width += double(static_cast<uint64_t>(textSize() * 5));
    width += 2 * RV_TListNameCellView::interItemSpacing();
    width += TagItemCompositeImageMaxSize(kBrowserTagImageSize).width;
    width += 16;
    width += RV_TListNameCellView::contentInsets().right;
    return width;
}

// Only marks the header, so calling it at every step of a live resize is cheap. Without a header
// row view it does nothing.
void RV_TListViewController::updateHeaderRowView() {
    if (RV_TListHeaderRowView* rowView = headerRowView()) {
        rowView->setNeedsLayout(true);
        rowView->setNeedsDisplay(true);
    }
}
