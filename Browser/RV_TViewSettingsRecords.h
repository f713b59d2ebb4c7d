// The icon and list view settings of one folder, each as one property-list dictionary: what the
// global standard settings store under "IconViewSettings" and "ListViewSettings", and what a
// folder stores as a node property (see Browser/README.md): construction from a dictionary,
// from the legacy options and for a new user, the accessors, the integrity checks, the stored
// forms and each record's read order for a folder.
#pragma once

#include "Browser/ColumnDesc.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/TBrowserSettings.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"

#include <atomic>
#include <vector>

class QOColor;
class TRENode;

// Whether the dictionary holds `key` with a value that converts to a finite double between
// `low` and `high`, both included (a value that does not convert counts as high + 1). Both
// records check their numbers with it.
bool RVCheckNumberSettingForKey(KFDictionaryRef settings, const char* key, double low, double high);

class RV_TIconViewSettings : public QOObject {
    QO_CLASS(RV_TIconViewSettings, QOObject)
public:
    // Autoreleased constructors; nil for a nil dictionary.
    static RV_TIconViewSettings* settingsFromPList(KFDictionaryRef plist);
    static RV_TIconViewSettings* settingsFromBrowserSettings(const Browser::IIconBrowserSettings* record);
    static RV_TIconViewSettings* defaultSettingsForNewUser();
    // From legacy icon view options ("IconViewOptions"): the new-user defaults unless
    // "UseCustomViewOptions" is true, then the options over them.
    static RV_TIconViewSettings* settingsFromViewOptions(KFDictionaryRef options);
    // The settings of a folder: its class's 'icvp' when sound (an unsound one is removed), else
    // the standard settings adjusted for the folder when sound, else the legacy icon options.
    // A picture stored only as an alias record gains its bookmark data.
    static RV_TIconViewSettings* settingsForNode(const TRENode& folder);
    // The same; `adjusted` tells whether the settings carry adjustments made for the folder alone.
    static RV_TIconViewSettings* settingsForNode_adjusted(const TRENode& folder, bool* adjusted);
    // The same read without those adjustments: what the folder's class keeps, on top of which a
    // change made in the folder is saved.
    static RV_TIconViewSettings* storedSettingsForNode(const TRENode& folder);

    // A deep mutable copy of the dictionary.
    RV_TIconViewSettings* initWithPList(KFDictionaryRef plist);
    RV_TIconViewSettings* initWithIconBrowserSettings(const Browser::IIconBrowserSettings* record);

    KFMutableDictionaryRef settings() const { return fSettings.get(); }

    // Getters unbox plainly: a missing value reads 0, false or nil.
    double iconSize() const;
    void setIconSize(double size);
    double gridSpacing() const;
    void setGridSpacing(double spacing);
    double textSize() const;
    void setTextSize(double size);
    QOPoint gridOffset() const;
    void setGridOffset(QOPoint offset);
    bool labelOnBottom() const;
    void setLabelOnBottom(bool onBottom);
    bool showItemInfo() const;
    void setShowItemInfo(bool show);
    bool showIconPreview() const;
    void setShowIconPreview(bool show);
    // 'dnam' when missing, not a string or unlisted; an unlisted key is stored as "name".
    TSortBy sortBy() const;
    void setSortBy(TSortBy key);
    // 0 default, 1 colour, 2 picture; any other stored value reads 0.
    int backgroundType() const;
    void setBackgroundType(int type);
    void setBackgroundColorRed_green_blue(double red, double green, double blue);
    // Stored in the generic RGB space (a semantic colour resolved in the current appearance).
    void setBackgroundColor(const QOColor* colour);
    // A calibrated colour of the stored components, alpha 1 (autoreleased).
    QOColor* backgroundColor() const;
    // Flattened legacy alias record data ("backgroundImageAlias"); nil removes it.
    KFDataRef backgroundImageAlias() const;
    void setBackgroundImageAlias(KFDataRef data);
    // Bookmark data ("backgroundImageBoomark", the stored key); nil removes it. Every call
    // moves the generation count on.
    KFDataRef backgroundImageBookmark() const;
    void setBackgroundImageBookmark(KFDataRef data);
    // Read from any thread (a picture being loaded checks whether it is still wanted).
    int32_t backgroundImageGenerationCount() const { return fBackgroundImageGenerationCount.load(); }
    // Both picture forms of the node; the nil node removes both.
    void setBackgroundImageNode(const TRENode& node);
    // A coordinate that is NaN or infinite: the setter does nothing, the getter reads (0, 0).
    QOPoint scrollPosition() const;
    void setScrollPosition(QOPoint point);

    bool checkNumberSettingForKey_lowValue_highValue(const char* key, double low, double high) const {
        return RVCheckNumberSettingForKey(fSettings.get(), key, low, high);
    }
    // 0 when sound, -1 otherwise (the node is not used).
    int checkIntegrity(const TRENode& node) const;
    // Scroll position and alias data are not compared.
    bool isEquivalentTo(const RV_TIconViewSettings* other) const;

private:
    static RV_TIconViewSettings* readSettingsForNode(const TRENode& folder, bool adjust, bool* adjusted);

    TRef<KFMutableDictionaryRef> fSettings;
    std::atomic<int32_t> fBackgroundImageGenerationCount{0};
};

// A new mutable deep copy of a record's dictionary `stored` (owned by the caller) with the
// changes from `before` to `after` on top: each value `after` adds, changes or removes, and the
// dictionaries inside (a list's column entries) key by key; what the two agree on stays as
// stored. So a change made where the record was adjusted in memory carries the change, never
// the adjustment. A list's column order counts as one value: when any column's "index" changed,
// each column of `after` takes its index from `after`.
KFMutableDictionaryRef CreateSettingsWithChanges(KFDictionaryRef stored, KFDictionaryRef before,
                                                 KFDictionaryRef after);

// The keyed form of an extended list dictionary (owned by the caller): every element of
// "columns" counts for the index, an element that is no dictionary is skipped (so its gap fails
// the integrity check), one without "visible" is visible, one without a string "identifier" is
// stored under "".
KFMutableDictionaryRef MakeGlacineColumnSettings(KFDictionaryRef extended);

// Bookmark data (owned by the caller) of the picture a flattened alias record names; null when
// it names none. Only looks the file up.
KFDataRef CreateBookmarkDataFromAliasData(KFDataRef aliasData);

class RV_TListViewSettings : public QOObject {
    QO_CLASS(RV_TListViewSettings, QOObject)
public:
    static RV_TListViewSettings* settingsFromPList(KFDictionaryRef plist);
    static RV_TListViewSettings* settingsFromBrowserSettings(const Browser::TListBrowserSettings* record);
    static RV_TListViewSettings* defaultSettingsForNewUser();
    // From legacy list view options ("ListViewOptions"): the new-user defaults unless
    // "UseCustomViewOptions" is true, then its sort column, columns, sizes, scroll position and
    // flags over them.
    static RV_TListViewSettings* settingsFromViewOptions(KFDictionaryRef options);
    // The settings of a folder, never nil: its class's stored extended settings ('lsvC', else
    // 'lsvP') when sound, else the standard settings when sound, else the legacy options, with
    // the added columns and the adjustments of Downloads, the cloud drive and shared searches.
    // Reading writes no settings (the Downloads adjustment is made in memory only).
    static RV_TListViewSettings* settingsForNode(const TRENode& folder);
    // The same; `adjusted` tells whether the settings carry the adjustments of Downloads or of a
    // shared search.
    static RV_TListViewSettings* settingsForNode_adjusted(const TRENode& folder, bool* adjusted);
    // The same read without those adjustments (and without marking the Downloads adjustment
    // made): what the folder's class keeps, on top of which a change made in the folder is saved.
    static RV_TListViewSettings* storedSettingsForNode(const TRENode& folder);
    // The saving rule: 'lsvP' removed, the extended form written to 'lsvC' of the folder's
    // class, and 'lsvp' given the backward-compatible form (or the keyed one when every column
    // is a base column). Nothing is written for nil settings.
    static void saveSettings_forNode(const RV_TListViewSettings* settings, const TRENode& folder);
    // Restoring the defaults: 'lsvp', 'lsvP' and 'lsvC' removed.
    static void removeSettingsForNode(const TRENode& folder);
    // The stored forms (new dictionaries, owned by the caller): only the base columns,
    // renumbered, with a sort column outside them read as "name"; and "columns" as an array of
    // entries carrying "identifier" in index order, without "index".
    static KFDictionaryRef backwardCompatibleSettings(KFDictionaryRef settings);
    static KFDictionaryRef extendedSettings(KFDictionaryRef settings);
    // Whether the columns hold one that is not a base column.
    static bool useExtendedSettings(KFDictionaryRef settings);
    static RV_TListViewSettings* settingsFromExtendedSettings(KFDictionaryRef extended);
    // A new mutable column entry (owned by the caller).
    static KFMutableDictionaryRef
    columnDictionaryForWidth_index_sortOrder_visibility(long width, long index, bool ascending, bool visible);
    // A new mutable column dictionary (owned by the caller): one entry per description, at its
    // position (a later one with the same identifier replaces the earlier), then
    // "dateLastOpened" hidden at the end.
    static KFMutableDictionaryRef
    columnDictionaryFromColumnArray(const std::vector<Browser::ColumnDesc>& columns);
    // The nine base columns (the only ones the backward-compatible form can hold).
    static bool isGlacineColumn(TSortBy key);
    // The base columns and the date-added, cloud status and share columns.
    static bool columnIsBuiltInColumn(TSortBy key);
    static bool columnIsGlimraAttribute(TSortBy key) { return SortByIsGlimraAttribute(key); }

    RV_TListViewSettings* initWithPList(KFDictionaryRef plist);
    RV_TListViewSettings* initWithListBrowserSettings(const Browser::TListBrowserSettings* record);

    KFMutableDictionaryRef settings() const { return fSettings.get(); }
    // The dictionary held under "columns" (the same object); nil when "columns" holds no
    // dictionary.
    KFMutableDictionaryRef columnSettings() const { return fColumnSettings.get(); }

    // Lenient getters: a missing or ill-typed value reads 0 or false.
    double iconSize() const;
    void setIconSize(double size);
    double textSize() const;
    void setTextSize(double size);
    bool useRelativeDates() const;
    void setUseRelativeDates(bool on);
    bool calculateAllSizes() const;
    void setCalculateAllSizes(bool on);
    bool showIconPreview() const;
    void setShowIconPreview(bool on);
    bool userDidChangeSort() const;
    void setUserDidChangeSort(bool on);
    // 'dnam' when missing or unlisted; an unlisted key is stored as "name".
    TSortBy sortColumn() const;
    void setSortColumn(TSortBy key);
    QOPoint scrollPosition() const;
    void setScrollPosition(QOPoint point);

    // Column operations on the entry of the key's identifier. A setter for a column without an
    // entry adds nothing; a getter for it reads 0 or false. Widths saturate to 0 ... 65535.
    unsigned long widthForColumn(TSortBy key) const;
    void setWidthForColumn_width(TSortBy key, unsigned long width);
    bool sortOrderAscendingForColumn(TSortBy key) const;
    void setSortOrderAscendingForColumn_ascending(TSortBy key, bool ascending);
    bool visibleForColumn(TSortBy key) const;
    void setVisibleForColumn_visible(TSortBy key, bool visible);
    unsigned long indexForColumn(TSortBy key) const;
    unsigned long columnCount() const;
    // The key of the first entry at that index; 'none' when there is none.
    TSortBy columnPropertyAtIndex(long index) const;
    // One key per entry at the position of its index; unclaimed positions hold 'none'.
    std::vector<TSortBy> columnPropertiesInOrder() const;
    // The key at position i gets index i; keys without an entry are skipped.
    void setColumnsOrder(const std::vector<TSortBy>& keys);
    // Adds a metadata attribute column (width 100, at the end, ascending, visible) once.
    void addGlimraListViewColumn(TSortBy key);
    // Adds "dateAdded" (width 181, at the end, descending, hidden) once.
    void addDateAddedSettingsIfNeeded();
    // Adds the cloud status column at index 1 and the three share columns at the end, hidden;
    // outside the cloud drive, existing ones are hidden.
    void addQuillfaneStatusSettingsIfNeeded(const TRENode& node);

    bool checkNumberSettingForKey_lowValue_highValue(const char* key, double low, double high) const {
        return RVCheckNumberSettingForKey(fSettings.get(), key, low, high);
    }
    // 0 when the record is sound, -1 otherwise.
    int checkIntegrity() const;
    // Sizes, flags, sort column and columns equal (scroll position and "userDidChangeSort" are
    // not compared).
    bool isEquivalentTo(const RV_TListViewSettings* other) const;

private:
    static RV_TListViewSettings* readSettingsForNode(const TRENode& folder, bool adjust, bool* adjusted);
    void setColumnSettings(KFMutableDictionaryRef columns);
    void setColumnValue(TSortBy key, const char* name, const QOObject* value);
    KFTypeRef columnValue(TSortBy key, const char* name) const;

    TRef<KFMutableDictionaryRef> fSettings;
    TRef<KFMutableDictionaryRef> fColumnSettings;
};
