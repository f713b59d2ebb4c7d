// RV_TArrangeByMenuController: the arrange-by and sort-by menus of a folder. It keeps the check
// mark on the item of the folder's current grouping and sorting, bound to one
// RV_TNodeViewSettings ("groupBy", "sortBy"), so that a change made anywhere else moves the marks,
// and turns a chosen item into a change of those settings.
//
// The two menus come from the menu layout "ArrangeByMenu" (a builder of the library, this file):
// the items of the tag tables below, with their commands. A controller without view settings
// marks no grouping (tag 10) and name (tag 1); its commands then have nothing to write.
//
// Main thread only.
#pragma once

#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TKeyValueBinder.h"

#include <cstdint>
#include <vector>


class RV_TArrangeByMenuController : public QOObject {
    QO_CLASS(RV_TArrangeByMenuController, QOObject)
public:
    // Takes the shared view-options controller (weakly), loads "ArrangeByMenu" with the receiver
    // as owner, marks no grouping and 'dnam', then binds to the settings (null: unbound).
    virtual RV_TArrangeByMenuController* initWithViewSettings(RV_TNodeViewSettings* settings);

    // The menus; subclasses adjust them on first use.
    virtual QOMenu* arrangeByMenu();
    virtual QOMenu* sortByMenu();
    RV_TNodeViewSettings* viewSettings() const { return _viewSettings.get(); }
    // Equal settings do nothing; otherwise the bindings move to the new settings (none for null),
    // which copies their grouping and sorting into the receiver at once.
    void setViewSettings(RV_TNodeViewSettings* settings);
    RV_TViewOptionsSettingsController* viewOptionsSettingsController() const;

    TGroupBy groupBy() const { return _groupBy; }
    TSortBy sortBy() const { return _sortBy; }
    // Move the check mark to the item of the code's tag (also reached through the bindings).
    void setGroupBy(TGroupBy groupBy);
    void setSortBy(TSortBy sortBy);
    int32_t selectedGroupByTag() const { return _selectedGroupByTag; }
    int32_t selectedSortByTag() const { return _selectedSortByTag; }
    bool inOpenSave() const { return _inOpenSave; }
    void setInOpenSave(bool inOpenSave) { _inOpenSave = inOpenSave; }
    QOMenuItem* selectedGroupMenuItem() const { return _selectedGroupMenuItem.get(); }
    QOMenuItem* selectedSortMenuItem() const { return _selectedSortMenuItem.get(); }

    // The commands' common work: write the code into the view settings and mark the item.
    void setGroupBy_menuItem(TGroupBy groupBy, QOMenuItem* item);
    void setSortBy_menuItem(TSortBy sortBy, QOMenuItem* item);

    // The tag tables.
    static int32_t menuTagForGroupBy(TGroupBy groupBy);
    static int32_t menuTagForSortBy(TSortBy sortBy);

    // Empty key equivalent and no modifiers on every item of both menus.
    void removeCommandKeyEquivalents();
    // RV_TCommandValidation with the receiver as target.
    bool validateMenuItem(QOMenuItem* item);
    // Drops both menus and marked items and every binding.
    void aboutToTearDown();

    void cmdArrangeByName(QOObject* sender);
    void cmdArrangeByKind(QOObject* sender);
    void cmdArrangeByApplication(QOObject* sender);
    void cmdArrangeByDateLastOpened(QOObject* sender);
    void cmdArrangeByDateAdded(QOObject* sender);
    void cmdArrangeByDateModified(QOObject* sender);
    void cmdArrangeByDateCreated(QOObject* sender);
    void cmdArrangeBySize(QOObject* sender);
    void cmdArrangeByLabel(QOObject* sender);
    void cmdArrangeByNone(QOObject* sender);
    void cmdArrangeByApplicationCategory(QOObject* sender);
    void cmdArrangeByRovanTags(QOObject* sender);
    // Nothing: volumes have no group code here; the item only exists for validation.
    void cmdArrangeByVolume(QOObject* sender);

    void cmdSortByName(QOObject* sender);
    void cmdSortByKind(QOObject* sender);
    void cmdSortByDateLastOpened(QOObject* sender);
    void cmdSortByDateAdded(QOObject* sender);
    void cmdSortByDateModified(QOObject* sender);
    void cmdSortByDateCreated(QOObject* sender);
    void cmdSortBySize(QOObject* sender);
    void cmdSortByLabel(QOObject* sender);
    void cmdSortByNone(QOObject* sender);
    void cmdSortBySnapToGrid(QOObject* sender);

    // The layout's connections (the builder of "ArrangeByMenu").
    void setMenusFromLayout(QOMenu* arrangeByMenu, QOMenu* sortByMenu);

protected:
    ~RV_TArrangeByMenuController() override = default;
    QOMenu* baseArrangeByMenu() const { return _arrangeByMenu.get(); }
    QOMenu* baseSortByMenu() const { return _sortByMenu.get(); }

private:
    TQORef<QOMenu> _arrangeByMenu;
    TQORef<QOMenu> _sortByMenu;
    TQORef<QOMenuItem> _selectedGroupMenuItem;
    TQORef<QOMenuItem> _selectedSortMenuItem;
    int32_t _selectedGroupByTag = 0;
    int32_t _selectedSortByTag = 0;
    TGroupBy _groupBy = 0;
    TSortBy _sortBy = 0;
    bool _inOpenSave = false;
    TQOWeakPtr<RV_TViewOptionsSettingsController> _weakViewOptionsSettingsController;
    std::vector<TKeyValueBinder> _keyValueBinders;
    TQORef<RV_TNodeViewSettings> _viewSettings;
};
