// The attribute chooser of the criteria rows: a sheet listing every attribute the metadata schema
// knows and the program's own four, sorted by display name, in which the user ticks the
// attributes of the criteria menu and picks one. Also the display name of an attribute, which the
// rows use too, and the table that widens its columns to fit translated headers.
//
// The sheet's window comes from the nib "SearchCriteriaSheet", built in code. Main thread only.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TTableView.h"
#include "Shared/Tavin/RV_TTableViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <cstdint>

// The display name of an attribute: the entry of the table "SlicesAttributeNameOverrides" when it
// differs from the name, else the schema's display name (empty when the schema has none).
TString LocalizedSearchAttributeName(const TString& name);

// One row of the chooser. `inMenu` and `localizedAttributeName` are also the item's data under
// their names, which the table's columns show.
class RV_TSearchCriteriaTableViewItem : public RV_TTableViewItem {
    QO_CLASS(RV_TSearchCriteriaTableViewItem, RV_TTableViewItem)
public:
    // The program's four attributes take their texts from the main string table and their fixed
    // types; any other its display name, the schema's description and the schema's value type.
    // inMenu starts false.
    RV_TSearchCriteriaTableViewItem* initWithAttributeName(const TString& name);

    bool inMenu() const;
    void setInMenu(bool inMenu);
    QOString* attributeName() const { return _attributeName.get(); }
    void setAttributeName(const QOString* name);
    QOString* localizedAttributeName() const { return _localizedAttributeName.get(); }
    void setLocalizedAttributeName(const QOString* name);
    QOString* localizedAttributeDescription() const { return _localizedAttributeDescription.get(); }
    void setLocalizedAttributeDescription(const QOString* description);
    uint64_t dataType() const { return _dataType; }
    void setDataType(uint64_t type) { _dataType = type; }

protected:
    ~RV_TSearchCriteriaTableViewItem() override = default;

private:
    TQORef<QOString> _attributeName;
    TQORef<QOString> _localizedAttributeName;
    TQORef<QOString> _localizedAttributeDescription;
    uint64_t _dataType = 0;
};

class RV_TSearchCriteriaSheetController;

class TSearchCriteriaSheetDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TSearchCriteriaSheetDelegate)
public:
    // The sheet ended (return code 1 for OK or a double click, 0 for Cancel): the attributes
    // ticked, in the table's content order, and the last one selected (empty for none).
    virtual void searchCriteriaSheetDidEnd_attributeNamesInMenu_selectedAttributeName_returnCode_contextInfo(
        RV_TSearchCriteriaSheetController* sheet, QOArray* attributeNamesInMenu, QOString* selectedAttributeName,
        unsigned long returnCode, void* contextInfo) = 0;
};

class RV_TSearchCriteriaSheetController : public QOWindowController, public TMarkTornDown {
    QO_CLASS(RV_TSearchCriteriaSheetController, QOWindowController)
public:
    // For the window nib "SearchCriteriaSheet"; the menu's names are copied.
    RV_TSearchCriteriaSheetController* initWithParentWindow_attributeNamesInMenu_isBackupBrowserWindow(
        QOWindow* parentWindow, QOArray* attributeNamesInMenu, bool isBackupBrowserWindow);
    static QOString* windowNibName();
    void loadWindow() override;
    // The table's double click picks the attribute (okButtonPressed:); the table lists every
    // attribute but the path and the size, those with a display name, sorted by it.
    void windowDidLoad() override;

    // Begins the sheet on the parent window; its end goes to sheetDidEnd_returnCode_contextInfo.
    void showSheet(void* contextInfo);
    void showWindow(QOObject* sender) override;
    // As Cancel.
    void close() override;
    void okButtonPressed(QOObject* sender);
    void cancelButtonPressed(QOObject* sender);
    // Orders the sheet out, reports to the delegate (when it still exists) and tears down.
    void sheetDidEnd_returnCode_contextInfo(QOWindow* sheet, unsigned long returnCode, void* contextInfo);
    // The first time: the table lets go of its target and double action.
    void aboutToTearDown() override;

    TSearchCriteriaSheetDelegate* delegate() const;
    void setDelegate(TSearchCriteriaSheetDelegate* delegate);
    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }

    RV_TTableViewController* tableViewController() const { return _tableViewController.get(); }
    RV_TTableViewDataSource* tableViewDataSource() const { return _tableViewDataSource.get(); }
    QOWindow* parentWindow() const { return _parentWindow.get(); }
    QOArray* attributeNamesInMenu() const { return _attributeNamesInMenu.get(); }
    bool isBackupBrowserWindow() const { return _isBackupBrowserWindow; }

protected:
    ~RV_TSearchCriteriaSheetController() override;

private:
    friend class TSearchCriteriaSheetBuilder;

    TQORef<RV_TTableViewController> _tableViewController;
    TQORef<RV_TTableViewDataSource> _tableViewDataSource;
    TQOWeakPtr<TSearchCriteriaSheetDelegate> _weakDelegate;
    TQORef<QOWindow> _parentWindow;
    TQORef<QOArray> _attributeNamesInMenu;
    bool _isBackupBrowserWindow = false;
    bool _tornDown = false;
};

// A table whose columns are at least as wide as their (translated) header titles.
class RV_TLocAwareTableView : public RV_TTableView {
    QO_CLASS(RV_TLocAwareTableView, RV_TTableView)
public:
    // The base's set-up, then sizeTableHeaderCellsToFit.
    void awakeCommon() override;
    // Each column's header width (its title's, plus room for the sort indicator) raises the
    // column's maximum, lowers its minimum and widens the column where they are below or above it.
    void sizeTableHeaderCellsToFit();

protected:
    ~RV_TLocAwareTableView() override = default;
};
