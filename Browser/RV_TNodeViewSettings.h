// The view settings of one folder as the list, icon and column views bind to them: the folder's
// icon and list settings records merged into flat observable properties, the process-wide
// column view values, the grouping and sort key, and what the folder allows. The class
// operations translate between sort keys and the small numbers and identifier strings under
// which the view-options pane and the stored settings keep an arrangement.
#pragma once

#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Browser/TBrowserSettings.h"
#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TViewStyle.h"

#include <vector>

class QOTableColumn;

class RV_TNodeViewSettings : public QOObject {
    QO_CLASS(RV_TNodeViewSettings, QOObject)
public:
    // Icon arrangement index (0 'none', 2 'grid', 4 'dnam' ... 12 'mdSi'); a key not in the table
    // gives 4, the index of 'dnam'.
    static long iconViewArrangeByForSortBy(TSortBy key);
    // The key at an icon arrangement index; 1, 3 and every index below 2 or above 12 give 'none'.
    static TSortBy sortByForIconViewArrangeBy(long index);
    // Column arrangement index (0 'dnam' ... 8 'mdSi'); a key not listed gives 0.
    static long columnViewArrangeByForSortBy(TSortBy key);
    // The key at a column arrangement index; an index outside 1 to 8 gives 'dnam'.
    static TSortBy sortByForColumnViewArrangeBy(long index);
    // The list column identifier of a node property code: the name-like codes give the name
    // column's, 'inpr' the size column's, anything else its key's (the name column's when none).
    static KFStringRef listViewColumnIdentifierForProperty(uint32_t property);

    // -- The view settings of tag windows, kept per tag name in registry 348: a settings
    // dictionary under name + "_Tag_ViewSettings", the view style's four-character text under
    // name + "_Tag_ViewStyle". A value of another kind reads as none.
    static KFMutableDictionaryRef settingsDictionaryFromPrefsForName(KFStringRef name); // autoreleased
    static void setSettingsDictionaryInPrefs_forName(KFDictionaryRef settings, KFStringRef name);
    static TViewStyle viewStyleFromPrefsForName(KFStringRef name);
    static void setViewStyleInPrefs_forName(TViewStyle style, KFStringRef name);
    // The registry is written only when one of the old name's values existed.
    static void renameTagViewSettings_to(KFStringRef oldName, KFStringRef newName);
    // The registry is written only when an entry went.
    static void deleteTagViewSettings(KFStringRef name);

    // -- Creation. The settings of a folder (autoreleased); the nil node is the desktop.
    static RV_TNodeViewSettings* settingsForNode(const TRENode& node);
    RV_TNodeViewSettings* initWithNode(const TRENode& node);
    static long columnViewArrangeByForNode(const TRENode& node);
    ~RV_TNodeViewSettings() override;

    // -- What the folder is and allows.
    const TRENode& node() const { return fNode; }
    RV_TIconViewSettings* iconViewSettings() const { return fIconViewSettings.get(); }
    RV_TListViewSettings* listViewSettings() const { return fListViewSettings.get(); }
    bool isGrouping() const { return fGroupBy != 0 && fGroupBy != 'pnam'; }
    bool isSearch() const;
    bool isDesktop() const { return !fNode; }
    bool isAllMyFilesTarget() const;
    // The folder's display name; the window's name is never set from here.
    TString windowName() const;
    void setWindowName(const TString&) {}
    bool disabledViewOptionsForTarget() const;
    bool showDefaultsButton() const;
    bool nodeCanSort() const;
    bool nodeCanArrange() const { return nodeCanSort(); }
    bool nodeCanArrangeByName() const { return nodeCanSort() && !isDesktop(); }
    bool nodeCanArrangeBySize() const { return nodeCanArrangeByName(); }
    bool nodeCanArrangeByKind() const;
    bool nodeCanArrangeByDateModified() const { return nodeCanArrangeByKind(); }
    bool nodeCanArrangeByDateCreated() const { return nodeCanArrangeByKind(); }
    bool nodeCanArrangeByApplication() const { return nodeCanArrangeByKind() && !isDesktop(); }
    bool nodeCanArrangeByAppCategory() const;
    bool nodeCanArrangeByTags() const;
    bool nodeCanArrangeByDateLastOpened() const { return nodeCanSort(); }
    bool nodeCanArrangeByDateAdded() const { return nodeCanSort(); }
    bool nodeCanArrangeByLabel() const { return nodeCanSort(); }
    bool nodeCanArrangeByVolume() const;
    bool canBeSortedByName() const { return nodeCanSort(); }
    bool canBeSortedByLabel() const { return nodeCanSort(); }
    bool canBeSortedByKind() const { return true; }
    bool canBeSortedByNone() const;
    bool canBeSortedBySnapToGrid() const;
    bool canBeSortedByDate() const;
    bool canBeSortedByDateAdded() const { return canBeSortedByDate(); }
    bool canBeSortedBySize() const { return canBeSortedByDate(); }
    bool canBeSortedByNimbraStatus() const;
    bool sortByNoneSupported() const { return false; }
    bool showGroupByPopup() const { return true; }
    double iconViewMinIconSize() const { return 16; }
    double iconViewMaxIconSize() const { return 512; }
    bool isValidSortBy(TSortBy key) const;

    // -- The custom view style: never used by this class.
    bool nodeHasCustomViewStyle() const { return false; }
    bool nodeCanHaveCustomViewStyle() const { return false; }
    void setNodeCanHaveCustomViewStyle(bool) {}
    void setNodeHasCustomViewStyle(bool has);
    TViewStyle customViewStyle() const { return fCustomViewStyle; }
    void setCustomViewStyle(TViewStyle style);
    TViewStyle loadCustomViewStyle() const { return 'none'; }
    TViewStyle viewStyleForViewOptions() const { return 'none'; }
    TViewStyleIndex nodeCustomViewStyleIndex() const;
    void setNodeCustomViewStyleIndex(TViewStyleIndex index);
    bool browseWithCustomViewStyle() const { return nodeHasCustomViewStyle() && fBrowseWithCustomViewStyle; }
    void setBrowseWithCustomViewStyle(bool on);

    // -- The model.
    TViewStyle viewStyle() const { return fViewStyle; }
    void setViewStyle(TViewStyle style);
    void setViewStyleForViewOptions(TViewStyle style);
    TSortBy sortBy() const { return fSortBy; }
    void setSortBy(TSortBy key);
    TGroupBy groupBy() const { return fGroupBy; }
    void setGroupBy(TGroupBy grouping);
    void updateIconViewArrangeByAfterGroupByChange();
    bool isAppCentric() const { return fIsAppCentric; }
    void setIsAppCentric(bool on);
    bool isLinen() const { return fIsLinen; }
    bool refreshing() const { return fRefreshing; }
    void setRefreshing(bool on) { fRefreshing = on; }
    bool settingsChanged() const { return fSettingsChanged; }
    void setSettingsChanged(bool changed);
    void refreshSettings(bool alreadyRefreshing);
    void refreshIconViewSettings();
    void refreshListViewSettings();
    void refreshColumnViewSettings();

    // -- Flat icon view properties. The arrangement reads a stored 0 or 2 as 4 (5 in the cloud
    // drive); the background type reads 0 while grouping.
    long iconViewArrangeBy() const;
    void setIconViewArrangeBy(long index);
    int iconViewBackgroundType() const { return isGrouping() ? 0 : fIconViewBackgroundType; }
    void setIconViewBackgroundType(int type);
    double iconViewIconSize() const { return fIconViewIconSize; }
    void setIconViewIconSize(double size);
    double iconViewGridSpacing() const { return fIconViewGridSpacing; }
    void setIconViewGridSpacing(double spacing);
    double iconViewTextSize() const { return fIconViewTextSize; }
    void setIconViewTextSize(double size);
    QOPoint iconViewGridOffset() const { return fIconViewGridOffset; }
    void setIconViewGridOffset(QOPoint offset);
    QOPoint iconViewScrollPosition() const { return fIconViewScrollPosition; }
    void setIconViewScrollPosition(QOPoint point);
    bool iconViewLabelOnBottom() const { return fIconViewLabelOnBottom; }
    void setIconViewLabelOnBottom(bool on);
    bool iconViewShowItemInfo() const { return fIconViewShowItemInfo; }
    void setIconViewShowItemInfo(bool on);
    bool iconViewShowIconPreview() const { return fIconViewShowIconPreview; }
    void setIconViewShowIconPreview(bool on);
    // The node of the background picture; setting a new one stores its picture forms.
    const TRENode& iconViewBackgroundImageNode() const { return fIconViewBackgroundImageNode; }
    void setIconViewBackgroundImageNode(const TRENode& node);
    QOColor* iconViewBackgroundColor() const { return fIconViewBackgroundColor.get(); }
    void setIconViewBackgroundColor(QOColor* colour);
    QOImage* iconViewBackgroundImage() const { return fIconViewBackgroundImage.get(); }
    void setIconViewBackgroundImage(QOImage* image);
    bool iconViewHideImageWell() const { return fIconViewHideImageWell; }
    void setIconViewHideImageWell(bool on);
    bool iconViewHideColorWell() const { return fIconViewHideColorWell; }
    void setIconViewHideColorWell(bool on);

    // -- Flat list view properties.
    double listViewIconSize() const { return fListViewIconSize; }
    void setListViewIconSize(double size);
    double listViewTextSize() const { return fListViewTextSize; }
    void setListViewTextSize(double size);
    bool listViewUseRelativeDates() const { return fListViewUseRelativeDates; }
    void setListViewUseRelativeDates(bool on);
    bool listViewCalculateAllSizes() const { return fListViewCalculateAllSizes; }
    void setListViewCalculateAllSizes(bool on);
    bool listViewShowIconPreview() const { return fListViewShowIconPreview; }
    void setListViewShowIconPreview(bool on);
    bool listViewSortOrderAscending() const { return fListViewSortOrderAscending; }
    void setListViewSortOrderAscending(bool on);
    bool userHasChangedListViewSort() const { return fUserHasChangedListViewSort; }
    void setUserHasChangedListViewSort(bool on);
    TSortBy listViewSortColumn() const { return fListViewSortColumn; }
    void setListViewSortColumn(TSortBy key);
    QOPoint listViewScrollPosition() const { return fListViewScrollPosition; }
    void setListViewScrollPosition(QOPoint point);
    KFDictionaryRef listViewColumnSettings() const { return fListViewColumnSettings.get(); }
    void setListViewColumnSettings(KFDictionaryRef columns);
    // Visibility of a list column by sort key ('modd', 'ascd', ... the thirteen columns).
    bool listViewShowColumn(TSortBy key) const;
    void setListViewShowColumn(TSortBy key, bool visible);
#define RV_LIST_COLUMN_FLAG(Name)                                                                            \
    bool listViewShow##Name() const;                                                                         \
    void setListViewShow##Name(bool visible);
    RV_LIST_COLUMN_FLAG(DateModified)
    RV_LIST_COLUMN_FLAG(DateCreated)
    RV_LIST_COLUMN_FLAG(DateLastOpened)
    RV_LIST_COLUMN_FLAG(DateAdded)
    RV_LIST_COLUMN_FLAG(Size)
    RV_LIST_COLUMN_FLAG(Kind)
    RV_LIST_COLUMN_FLAG(Version)
    RV_LIST_COLUMN_FLAG(Comments)
    RV_LIST_COLUMN_FLAG(Label)
    RV_LIST_COLUMN_FLAG(NimbraStatus)
    RV_LIST_COLUMN_FLAG(ShareOwner)
    RV_LIST_COLUMN_FLAG(ShareLastModifiedBy)
    RV_LIST_COLUMN_FLAG(ShareInvitationStatus)
#undef RV_LIST_COLUMN_FLAG

    // -- Column view properties: process-wide, shared by every instance.
    double columnViewTextSize() const;
    void setColumnViewTextSize(double size);
    double columnViewPreferredColumnWidth() const;
    void setColumnViewPreferredColumnWidth(double width);
    bool columnViewShowIcons() const;
    void setColumnViewShowIcons(bool on);
    bool columnViewShowIconPreview() const;
    void setColumnViewShowIconPreview(bool on);
    bool columnViewShowPreviewColumn() const;
    void setColumnViewShowPreviewColumn(bool on);
    long columnViewArrangeBy() const {
        return columnViewArrangeByForNode(fNode);
    }
    void setColumnViewArrangeBy(long index);
    // Forgets the loaded column values (tests only).
    static void ForgetColumnViewValuesForTesting();

    // -- List columns, each change saved. A table column names its list column by identifier
    // (an unknown one names the name column).
    void setColumnWidth_forColumnByProp(TSortBy key, double width);
    void setColumnWidth_forColumn(double width, const QOTableColumn* column);
    unsigned long widthForColumnByProperty(TSortBy key) const;
    unsigned long widthForColumn(const QOTableColumn* column) const;
    void setColumnVisibility_visible(TSortBy key, bool visible);
    bool columnVisibility(TSortBy key) const;
    void setColumnsOrder(const std::vector<TSortBy>& keys);
    void setColumnSortOrderAscending_ascending(TSortBy key, bool ascending);
    bool columnSortOrderAscending(TSortBy key) const;
    unsigned long indexForColumn(const QOTableColumn* column) const;
    unsigned long indexForColumnByProperty(TSortBy key) const;
    TSortBy columnPropertyAtIndex(long index) const;
    unsigned long columnCount() const;
    // Empty without list settings.
    std::vector<TSortBy> columnPropertiesInOrder() const;
    // Adds a metadata attribute column once.
    void addGlimraListViewColumn(TSortBy key);

    // -- The view-options pane's commands. Restoring drops the folder's own settings of the
    // current style and reads the standard ones; using as defaults makes this folder's settings
    // of the current style the standard ones.
    void restoreToDefaults();
    void useAsDefaults();
    void saveBrowseWithCustomViewStyle(bool on);

    // -- The icon browser record's background: 0 default, 1 colour, 2 picture.
    int backgroundType() const;
    // Gives the record the colour of the stored type (grey for a picture, light grey for a
    // colour) or the default background.
    void setBackgroundType();

    // -- Write-back: the icon record to the folder's 'icvp', the list record by the list saving
    // rule, the column view values to the legacy column options. Nothing is written while
    // values are loaded or by an object without a folder. A record is written as its class keeps
    // it with what changed here since it was read or last saved: never what was adjusted for
    // this folder alone (Downloads, the applications folder, disk images and read-only volumes).
    void saveIconViewSettings();
    void saveListViewSettings();
    void saveColumnViewSettings();
    // settingsChanged: whether the current style's settings differ from the standard ones.
    void checkIfUsingDefaultSettings();

    KFStringRef arrangeBy() const {
        return fArrangeBy.get();
    }
    void setArrangeBy(KFStringRef name);

private:
    bool savesSuppressed() const;
    void loadBackgroundPicture();
    TSortBy columnKey(const QOTableColumn* column) const;
    template <class T> void change(T& field, const T& value, const char* key);
    // Keeps each record's dictionary as read or just saved.
    void noteSavedIconViewSettings();
    void noteSavedListViewSettings();

    TRENode fNode;
    TRENode fIconViewBackgroundImageNode;
    Browser::TIconBrowserSettings fIconBrowserSettings;
    TQORef<RV_TIconViewSettings> fIconViewSettings;
    TQORef<RV_TListViewSettings> fListViewSettings;
    // For a record read adjusted for the folder alone, its dictionary as read or last saved: a
    // save stores what changed since then on top of what the folder's class keeps. Null for a
    // record without adjustments, which is saved whole.
    TQORef<QODictionary> fIconViewSettingsAsSaved;
    TQORef<QODictionary> fListViewSettingsAsSaved;
    TQORef<QOColor> fIconViewBackgroundColor;
    TQORef<QOImage> fIconViewBackgroundImage;
    TRef<KFDictionaryRef> fListViewColumnSettings;
    TRef<KFStringRef> fArrangeBy;
    uint32_t fListColumnFlags = 0;
    int fIconViewBackgroundType = 0;
    long fIconViewArrangeBy = 0;
    TViewStyle fViewStyle = 'none';
    TViewStyle fCustomViewStyle = 'none';
    TSortBy fSortBy = 'none';
    TSortBy fListViewSortColumn = 'none';
    TGroupBy fGroupBy = 0;
    double fIconViewIconSize = 16;
    double fIconViewGridSpacing = 0;
    double fIconViewTextSize = 0;
    double fListViewIconSize = 0;
    double fListViewTextSize = 0;
    QOPoint fIconViewGridOffset{0, 0};
    QOPoint fIconViewScrollPosition{0, 0};
    QOPoint fListViewScrollPosition{0, 0};
    bool fBrowseWithCustomViewStyle = false;
    bool fIconViewHideImageWell = false;
    bool fIsLinen = false;
    bool fIsAppCentric = false;
    bool fRefreshing = false;
    bool fSavesSuppressed = false; // while opening: what it chooses is stored with the next change
    bool fSettingsChanged = true;
    bool fIconViewLabelOnBottom = false;
    bool fIconViewShowItemInfo = false;
    bool fIconViewShowIconPreview = false;
    bool fIconViewHideColorWell = false;
    bool fListViewUseRelativeDates = false;
    bool fListViewCalculateAllSizes = false;
    bool fListViewShowIconPreview = false;
    bool fListViewSortOrderAscending = false;
    bool fUserHasChangedListViewSort = false;
};
