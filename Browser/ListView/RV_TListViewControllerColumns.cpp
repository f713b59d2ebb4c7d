// RV_TListViewController: the columns and their settings, the visibility switches and their
// commands, the bindings to the view settings and the write-back of the user's width changes, the
// date and size columns, sorting by a column title, and the name column's minimum width.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/ListView/RV_TListTableColumn.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"

void RV_TListViewController::setColumnSettings(KFDictionaryRef settings) {
    if (settings == _columnSettings.get() || (settings && _columnSettings && _columnSettings->isEqual(settings)))
        return;
    _columnSettings = settings;
    columnSettingsDidChange();
}

void RV_TListViewController::columnSettingsDidChange() {}
void RV_TListViewController::addGlimraColumnWithColumnPropertyIfNeeded_withSettings(TSortBy, KFDictionaryRef) {}
void RV_TListViewController::updateWidthForColumn(QOTableColumn*) {}
void RV_TListViewController::setColumnAutoResizing(bool) {}
void RV_TListViewController::setColumnVisibility_visible(TSortBy, bool) {}
bool RV_TListViewController::isColumnVisible(TSortBy) { return false; }
void RV_TListViewController::reloadColumnWithColumnProperty(TSortBy) {}

#define RV_LIST_SHOW_SETTER(Name, field)                                                                     \
    void RV_TListViewController::setShow##Name(bool show) { field = show; }
RV_LIST_SHOW_SETTER(DateModified, _showDateModified)
RV_LIST_SHOW_SETTER(DateCreated, _showDateCreated)
RV_LIST_SHOW_SETTER(DateLastOpened, _showDateLastOpened)
RV_LIST_SHOW_SETTER(DateAdded, _showDateAdded)
RV_LIST_SHOW_SETTER(Size, _showSize)
RV_LIST_SHOW_SETTER(Kind, _showKind)
RV_LIST_SHOW_SETTER(Version, _showVersion)
RV_LIST_SHOW_SETTER(Comments, _showComments)
RV_LIST_SHOW_SETTER(Label, _showLabel)
RV_LIST_SHOW_SETTER(NimbraStatus, _showNimbraStatus)
RV_LIST_SHOW_SETTER(ShareOwner, _showShareOwner)
RV_LIST_SHOW_SETTER(ShareLastModifiedBy, _showShareLastModifiedBy)
RV_LIST_SHOW_SETTER(ShareInvitationStatus, _showShareInvitationStatus)
#undef RV_LIST_SHOW_SETTER

void RV_TListViewController::cmdToggleDateModified(QOObject*) {}
void RV_TListViewController::cmdToggleDateCreated(QOObject*) {}
void RV_TListViewController::cmdToggleDateLastOpened(QOObject*) {}
void RV_TListViewController::cmdToggleDateAdded(QOObject*) {}
void RV_TListViewController::cmdToggleSize(QOObject*) {}
void RV_TListViewController::cmdToggleKind(QOObject*) {}
void RV_TListViewController::cmdToggleVersion(QOObject*) {}
void RV_TListViewController::cmdToggleComments(QOObject*) {}
void RV_TListViewController::cmdToggleLabels(QOObject*) {}
void RV_TListViewController::cmdToggleQuillfaneStatus(QOObject*) {}
void RV_TListViewController::cmdToggleShareOwner(QOObject*) {}
void RV_TListViewController::cmdToggleShareLastModifiedBy(QOObject*) {}
void RV_TListViewController::cmdToggleShareInvitationStatus(QOObject*) {}
bool RV_TListViewController::validateToggleQuillfaneStatus(QOObject*) { return false; }

void RV_TListViewController::resetNimbraMode(bool nimbraMode) {
    RV_TBrowserViewController::resetNimbraMode(nimbraMode);
}
void RV_TListViewController::setInitialConfigInProgress(bool inProgress) {
    RV_TBrowserViewController::setInitialConfigInProgress(inProgress);
}
void RV_TListViewController::privateBindSettings() {}
void RV_TListViewController::outlineViewColumnDidResize(QONotification*) {}
void RV_TListViewController::didChangeColumnWidthForColumn(QOTableColumn*) {}

const std::shared_ptr<TBestFitFormatterSelector>& RV_TListViewController::dateFormatterSelector() {
    if (!_dateFormatterSelector) _dateFormatterSelector = std::make_shared<TBestFitFormatterSelector>();
    return _dateFormatterSelector;
}
void RV_TListViewController::updateDateFormattersAndAttributes() {}
void RV_TListViewController::setUseRelativeDates(bool use) { _useRelativeDates = use; }
void RV_TListViewController::handleDateFormatterChange() {}
void RV_TListViewController::setCalculateAllSizes(bool calculate) { _calculateAllSizes = calculate; }
bool RV_TListViewController::shouldCalculateFolderSizes(const TRENode&) { return false; }

void RV_TListViewController::setSortColumn(TSortBy key) { _sortColumn = key; }
bool RV_TListViewController::isDateSortBy(TSortBy key) const {
    return key == 'ascd' || key == 'ludt' || key == 'modd' || key == 'pAdd';
}
void RV_TListViewController::outlineView_didClickTableColumn(QOOutlineView*, QOTableColumn*) {}
void RV_TListViewController::invertSortOrder(QOTableColumn*) {}
double RV_TListViewController::minNameColumnWidth() { return 0; }
void RV_TListViewController::updateHeaderRowView() {}
