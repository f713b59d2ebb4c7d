// RV_TListViewController: the browser view controller of the list. It shows the target folder's
// children, as the data source sorts and groups them, in an outline (RV_TListView), one row per
// item, and keeps the outline in step with every change the data source announces.
//
// The implementation is split by concern:
//   RV_TListViewController.cpp            data model, set-up, the outline's data source and row
//                                         views, change application and property refresh
//   RV_TListViewControllerColumns.cpp     columns and their settings, date and size columns,
//                                         sorting by column, column sizing
//   RV_TListViewControllerCells.cpp       cell population, name cell title and subtitle, icon and
//                                         text size, the master layout guide
//   RV_TListViewControllerNavigation.cpp  disclosure of subfolders, selection and navigation,
//                                         the selection filter and the view state
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserViewController.h"

class RV_TListViewController : public RV_TBrowserViewController {
    QO_CLASS(RV_TListViewController, RV_TBrowserViewController)
public:
    // =========================================================================================
    // Data model, set-up, outline data source, row views, change application
    // -- begin: controller

    // -- end: controller

    // =========================================================================================
    // Columns, column settings, date and size columns, sorting by column, column sizing
    // -- begin: columns

    // -- Column settings: the view settings' "listViewColumnSettings" as last applied. Setting a
    // dictionary equal (by value) to the current one changes nothing; any other is applied to the
    // outline (visibility, order, widths, metadata columns made on demand).
    KFDictionaryRef columnSettings() const { return _columnSettings.get(); }
    void setColumnSettings(KFDictionaryRef settings);
    void columnSettingsDidChange();
    // Makes a metadata column for the key, once: nothing when the outline has one.
    void addGlimraColumnWithColumnPropertyIfNeeded_withSettings(TSortBy key, KFDictionaryRef settings);
    // The stored width, clamped to the column's limits.
    void updateWidthForColumn(QOTableColumn* column);
    // On: only the name column absorbs width changes and the header row resizes columns; off:
    // the user resizes columns freely.
    void setColumnAutoResizing(bool autoResizing);
    // Shows or hides the outline's column of the key (nothing without one); hiding the sort
    // column sorts by name.
    void setColumnVisibility_visible(TSortBy key, bool visible);
    bool isColumnVisible(TSortBy key);
    // Redraws one column's cells in every row when it is present and shown.
    void reloadColumnWithColumnProperty(TSortBy key);

    // -- The visibility switches, bound to the view settings' "listViewShow..." properties.
    bool showDateModified() const { return _showDateModified; }
    void setShowDateModified(bool show);
    bool showDateCreated() const { return _showDateCreated; }
    void setShowDateCreated(bool show);
    bool showDateLastOpened() const { return _showDateLastOpened; }
    void setShowDateLastOpened(bool show);
    bool showDateAdded() const { return _showDateAdded; }
    void setShowDateAdded(bool show);
    bool showSize() const { return _showSize; }
    void setShowSize(bool show);
    bool showKind() const { return _showKind; }
    void setShowKind(bool show);
    bool showVersion() const { return _showVersion; }
    void setShowVersion(bool show);
    bool showComments() const { return _showComments; }
    void setShowComments(bool show);
    bool showLabel() const { return _showLabel; }
    void setShowLabel(bool show);
    bool showNimbraStatus() const { return _showNimbraStatus; }
    void setShowNimbraStatus(bool show);
    bool showShareLastModifiedBy() const { return _showShareLastModifiedBy; }
    void setShowShareLastModifiedBy(bool show);
    // These two only store the flag: the column settings show and hide their columns.
    bool showShareOwner() const { return _showShareOwner; }
    void setShowShareOwner(bool show);
    bool showShareInvitationStatus() const { return _showShareInvitationStatus; }
    void setShowShareInvitationStatus(bool show);

    // -- The toggle commands (sender ignored): each flips its view-settings property; the binding
    // brings the change back.
    void cmdToggleDateModified(QOObject* sender);
    void cmdToggleDateCreated(QOObject* sender);
    void cmdToggleDateLastOpened(QOObject* sender);
    void cmdToggleDateAdded(QOObject* sender);
    void cmdToggleSize(QOObject* sender);
    void cmdToggleKind(QOObject* sender);
    void cmdToggleVersion(QOObject* sender);
    void cmdToggleComments(QOObject* sender);
    void cmdToggleLabels(QOObject* sender);
    void cmdToggleQuillfaneStatus(QOObject* sender);
    void cmdToggleShareOwner(QOObject* sender);
    void cmdToggleShareLastModifiedBy(QOObject* sender);
    void cmdToggleShareInvitationStatus(QOObject* sender);
    // Enabled only for a target in the cloud drive.
    bool validateToggleQuillfaneStatus(QOObject* item);

    void resetNimbraMode(bool nimbraMode) override;
    // At the end of the configuration: row height, observer options, then the column settings.
    void setInitialConfigInProgress(bool inProgress) override;
    // The twenty-one bindings to the view settings.
    void privateBindSettings() override;

    // -- Width write-back: a finished width change of the user goes to the view settings.
    void outlineViewColumnDidResize(QONotification* notification);
    void didChangeColumnWidthForColumn(QOTableColumn* column);

    // -- Date and size columns.
    // The selector the date cells share, made on first use.
    // (The class is named with its key word: the header's includes are not this section's.)
    const std::shared_ptr<class TBestFitFormatterSelector>& dateFormatterSelector();
    // Rebuilds the four date formatters with their attributes, then the date columns' limits.
    void updateDateFormattersAndAttributes();
    bool useRelativeDates() const { return _useRelativeDates; }
    void setUseRelativeDates(bool use);
    // On "kRovanDateTimeFormattersChangedNotification": the date cells redraw; nothing is
    // measured again.
    void handleDateFormatterChange();
    bool calculateAllSizes() const { return _calculateAllSizes; }
    void setCalculateAllSizes(bool calculate);
    bool shouldCalculateFolderSizes(const TRENode& container);

    // -- Sorting by column.
    TSortBy sortColumn() const { return _sortColumn; }
    void setSortColumn(TSortBy key);
    bool isDateSortBy(TSortBy key) const;
    // A click on a column title: the sort column inverts its order, another becomes the sort
    // column in its stored direction.
    void outlineView_didClickTableColumn(class QOOutlineView* outlineView, QOTableColumn* column);
    void invertSortOrder(QOTableColumn* column);

    // -- Column sizing.
    double minNameColumnWidth();
    void updateHeaderRowView();

    // -- end: columns

    // =========================================================================================
    // Cell population, name cell title and subtitle, icon and text size, master layout guide
    // -- begin: cells

    // -- end: cells

    // =========================================================================================
    // Disclosure, selection and navigation, selection filter, view state
    // -- begin: navigation

    // -- end: navigation

protected:
    ~RV_TListViewController() override;

    // -- begin: controller fields

    // -- end: controller fields

    // -- begin: columns fields
    TRef<KFDictionaryRef> _columnSettings;
    std::shared_ptr<class TBestFitFormatterSelector> _dateFormatterSelector;
    TSortBy _sortColumn = 'none';
    bool _showDateModified = false;
    bool _showDateCreated = false;
    bool _showDateLastOpened = false;
    bool _showDateAdded = false;
    bool _showSize = false;
    bool _showKind = false;
    bool _showVersion = false;
    bool _showComments = false;
    bool _showLabel = false;
    bool _showNimbraStatus = false;
    bool _showShareOwner = false;
    bool _showShareLastModifiedBy = false;
    bool _showShareInvitationStatus = false;
    bool _useRelativeDates = false;
    bool _calculateAllSizes = false;
    // -- end: columns fields

    // -- begin: cells fields

    // -- end: cells fields

    // -- begin: navigation fields

    // -- end: navigation fields
};
