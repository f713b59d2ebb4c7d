/*
 * Keeps an arrange-by and a sort-by menu in step with the grouping and sorting of a view-settings
 * object. initWithViewSettings loads the menus, which arrive through setMenusFromLayout, then
 * marks the defaults and binds groupBy and sortBy to the settings. A menu command writes a
 * four-character code to the settings through setGroupBy_menuItem or setSortBy_menuItem. Values
 * coming from the settings enter through setGroupBy and setSortBy, which turn the code into a tag
 * and mark the item that carries it, so the row tables and the two tag functions have to agree.
 */
#include "Commands/RV_TArrangeByMenuController.h"

#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "Commands/RV_TContextMenuItem.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"

#include <mutex>

// MakeMenu builds selectors from the action text in the row tables, and setViewSettings binds by
// key text, so the strings here must match those exactly; a mismatch is not caught when compiling.
QO_DEFINE_CLASS(RV_TArrangeByMenuController, QOObject)
QO_PROPERTY("groupBy", groupBy, setGroupBy)
QO_PROPERTY("sortBy", sortBy, setSortBy)
QO_PROPERTY("viewSettings", viewSettings, setViewSettings)
QO_READONLY_PROPERTY("viewOptionsSettingsController", viewOptionsSettingsController)
QO_READONLY_PROPERTY("selectedGroupByTag", selectedGroupByTag)
QO_READONLY_PROPERTY("selectedSortByTag", selectedSortByTag)
QO_PROPERTY("inOpenSave", inOpenSave, setInOpenSave)
QO_METHOD(validateMenuItem, "validateMenuItem:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(cmdArrangeByName, "cmdArrangeByName:")
QO_METHOD(cmdArrangeByKind, "cmdArrangeByKind:")
QO_METHOD(cmdArrangeByApplication, "cmdArrangeByApplication:")
QO_METHOD(cmdArrangeByDateLastOpened, "cmdArrangeByDateLastOpened:")
QO_METHOD(cmdArrangeByDateAdded, "cmdArrangeByDateAdded:")
QO_METHOD(cmdArrangeByDateModified, "cmdArrangeByDateModified:")
QO_METHOD(cmdArrangeByDateCreated, "cmdArrangeByDateCreated:")
QO_METHOD(cmdArrangeBySize, "cmdArrangeBySize:")
QO_METHOD(cmdArrangeByLabel, "cmdArrangeByLabel:")
QO_METHOD(cmdArrangeByNone, "cmdArrangeByNone:")
QO_METHOD(cmdArrangeByApplicationCategory, "cmdArrangeByApplicationCategory:")
QO_METHOD(cmdArrangeByRovanTags, "cmdArrangeByRovanTags:")
QO_METHOD(cmdArrangeByVolume, "cmdArrangeByVolume:")
QO_METHOD(cmdSortByName, "cmdSortByName:")
QO_METHOD(cmdSortByKind, "cmdSortByKind:")
QO_METHOD(cmdSortByDateLastOpened, "cmdSortByDateLastOpened:")
QO_METHOD(cmdSortByDateAdded, "cmdSortByDateAdded:")
QO_METHOD(cmdSortByDateModified, "cmdSortByDateModified:")
QO_METHOD(cmdSortByDateCreated, "cmdSortByDateCreated:")
QO_METHOD(cmdSortBySize, "cmdSortBySize:")
QO_METHOD(cmdSortByLabel, "cmdSortByLabel:")
QO_METHOD(cmdSortByNone, "cmdSortByNone:")
QO_METHOD(cmdSortBySnapToGrid, "cmdSortBySnapToGrid:")
QO_END_CLASS

namespace {

struct TMenuRow {
    const char* title;
    const char* action; // null: no command
    // Has to equal what menuTagForGroupBy or menuTagForSortBy returns for the row's code, since
    // setGroupBy and setSortBy find the item to mark by this number alone.
    int32_t tag;
};

// The items of the two menus of "ArrangeByMenu", top to bottom.
constexpr TMenuRow kArrangeByRows[] = {
    {"None", "cmdArrangeByNone:", 10},
    {"Name", "cmdArrangeByName:", 1},
    {"Kind", "cmdArrangeByKind:", 2},
    {"Application", "cmdArrangeByApplication:", 3},
    {"Date Last Opened", "cmdArrangeByDateLastOpened:", 4},
    {"Date Added", "cmdArrangeByDateAdded:", 5},
    {"Date Modified", "cmdArrangeByDateModified:", 6},
    {"Date Created", "cmdArrangeByDateCreated:", 7},
    {"Size", "cmdArrangeBySize:", 8},
    {"Tags", "cmdArrangeByRovanTags:", 12},
    {"Shared By", nullptr, 15},
    {"Last Modified By", nullptr, 16},
    {"Invitation Status", nullptr, 17},
};

// Tags are looked up per menu and are not interchangeable: "Tags" is 9 here but 12 in the
// arrange-by rows, although both commands send the code 'ftat'.
constexpr TMenuRow kSortByRows[] = {
    {"None", "cmdSortByNone:", 10},
    {"Snap to Grid", "cmdSortBySnapToGrid:", 13},
    {"Name", "cmdSortByName:", 1},
    {"Kind", "cmdSortByKind:", 2},
    {"Date Last Opened", "cmdSortByDateLastOpened:", 4},
    {"Date Added", "cmdSortByDateAdded:", 5},
    {"Date Modified", "cmdSortByDateModified:", 6},
    {"Date Created", "cmdSortByDateCreated:", 7},
    {"Size", "cmdSortBySize:", 8},
    {"Tags", "cmdSortByLabel:", 9},
    {"Shared By", nullptr, 15},
    {"Last Modified By", nullptr, 16},
    {"Invitation Status", nullptr, 17},
};

// A menu of the rows: the item's keys as titles, the shortcuts of a menu bar's View menu where
// it offers them (removeCommandKeyEquivalents clears them in panels).
template <size_t N> TQORef<QOMenu> MakeMenu(const char* title, const TMenuRow (&rows)[N], bool withKeys) {
    TQORef<QOMenu> menu = AdoptQORef((new QOMenu)->initWithTitle(QOString::stringWithUTF8String(title)));
    int index = 0;
    for (const TMenuRow& row : rows) {
        // A row without an action gets an empty selector, so choosing it reaches no command of the
        // controller.
        TQORef<QOMenuItem> item = AdoptQORef((new QOMenuItem)->initWithTitle_action_keyEquivalent(
                QOString::stringWithUTF8String(row.title), row.action ? QOSel(row.action) : QOSel(), QOSTR("")));
        // The limit keeps the key to a single digit. In the arrange-by menu "None" (index 0) gets
        // 0, "Name" gets 1 and "Size" (index 8) gets 8, while "Tags" (index 9) gets no key. Moving
        // a row therefore changes the shortcuts of the rows after it.
        if (withKeys && row.action && index < 9) {
            char key[2] = {static_cast<char>('0' + index), 0};
            item->setKeyEquivalent(QOString::stringWithUTF8String(key));
            item->setKeyEquivalentModifierMask(QOEventModifierFlagCommand | QOEventModifierFlagControl);
        }
        item->setTag(row.tag);
        menu->addItem(item.get());
        // Counts rows without an action too, so a key digit is the item's position in the menu,
        // not its tag.
        ++index;
    }
    return menu;
}

// "ArrangeByMenu": the arrange-by and sort-by menus, connected to the owner.
QOArray* BuildArrangeByMenuNib(QOObject* owner, QOBundle*) {
    TQORef<QOMenu> arrange = MakeMenu("Arrange By", kArrangeByRows, true);
    TQORef<QOMenu> sort = MakeMenu("Sort By", kSortByRows, false);
    // For an owner of another class the menus are still built and returned, but nothing is
    // connected.
    if (auto* controller = qo_cast<RV_TArrangeByMenuController>(owner))
        controller->setMenusFromLayout(arrange.get(), sort.get());
    return QOArray::arrayWithObjects({arrange.get(), sort.get()});
}

void RegisterArrangeByMenuNib() {
    // Each controller's init comes through here; the flag lets the builder be registered once per
    // process, even when several threads arrive together.
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register("ArrangeByMenu", &BuildArrangeByMenuNib); });
}

QOMenuItem* SenderItem(QOObject* sender) {
    // Gives null for a sender that is not a menu item; MoveMark then clears the old mark and sets
    // no new one.
    return qo_cast<QOMenuItem>(sender);
}

// Keeps at most one item marked per menu, with the caller's reference remembering which. Switching
// off comes before switching on, so passing the item that is already marked leaves it on; the
// reverse order would leave it off.
void MoveMark(TQORef<QOMenuItem>& marked, QOMenuItem* item) {
    if (marked) marked->setState(QOControlStateValueOff);
    marked = item;
    if (item) item->setState(QOControlStateValueOn);
}

} // namespace

RV_TArrangeByMenuController* RV_TArrangeByMenuController::initWithViewSettings(RV_TNodeViewSettings* settings) {
    if (!QOObject::init()) return nullptr;
    _weakViewOptionsSettingsController = RV_TViewOptionsSettingsController::sharedController();
    // The builder must be registered before the load below can find it by name.
    RegisterArrangeByMenuNib();
    QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(QOSTR("ArrangeByMenu"),
                                                                    QOBundle::bundleForClass(Class()), this, nullptr);
    // Needs the menus already loaded, because the setters look up the item to mark in them. The
    // defaults mark "None" (code 0, tag 10) and "Name" ('dnam', tag 1), and they stay in force
    // when the settings are null, as setViewSettings then returns at once.
    setGroupBy(0);
    setSortBy('dnam');
    setViewSettings(settings);
    return this;
}

// Called by BuildArrangeByMenuNib during the load, so both menus are in place before init marks
// its first items.
void RV_TArrangeByMenuController::setMenusFromLayout(QOMenu* arrangeByMenu, QOMenu* sortByMenu) {
    _arrangeByMenu = arrangeByMenu;
    _sortByMenu = sortByMenu;
}

QOMenu* RV_TArrangeByMenuController::arrangeByMenu() {
    return _arrangeByMenu.get();
}

QOMenu* RV_TArrangeByMenuController::sortByMenu() {
    return _sortByMenu.get();
}

RV_TViewOptionsSettingsController* RV_TArrangeByMenuController::viewOptionsSettingsController() const {
    // Held weakly, so this controller does not keep the shared one alive; callers have to expect
    // null once it is gone.
    return _weakViewOptionsSettingsController.Lock();
}

void RV_TArrangeByMenuController::setViewSettings(RV_TNodeViewSettings* settings) {
    RV_TNodeViewSettings* current = _viewSettings.get();
    // An equal but distinct settings object is not adopted: the present one stays held and bound.
    if (current == settings || (current && settings && current->isEqual(settings))) return;
    StChangeValueForKeyHelper change(this, "viewSettings");
    // The old bindings go while _viewSettings still holds the object they observe. With null
    // settings no new ones are made, and the last code, tag and mark remain.
    _keyValueBinders.clear();
    _viewSettings = settings;
    if (!settings) return;
    TKeyValueBinder::Bind(_keyValueBinders, this, "groupBy", settings, "groupBy", nullptr);
    TKeyValueBinder::Bind(_keyValueBinders, this, "sortBy", settings, "sortBy", nullptr);
}

void RV_TArrangeByMenuController::setGroupBy(TGroupBy groupBy) {
    // An unchanged code is skipped only if an item is marked already; otherwise the call goes on,
    // so that a first call with the value the field already holds still places the mark.
    if (groupBy == _groupBy && _selectedGroupMenuItem) return;
    StChangeValueForKeyHelper changeCode(this, "groupBy");
    // The tag has no setter of its own, so its change is announced here with that of the code.
    // Both helpers live to the end of the method and so enclose the field updates and the moved
    // mark.
    StChangeValueForKeyHelper changeTag(this, "selectedGroupByTag");
    _groupBy = groupBy;
    _selectedGroupByTag = menuTagForGroupBy(groupBy);
    // With no menu, or no item carrying the tag, the old mark is cleared and none is set.
    MoveMark(_selectedGroupMenuItem, _arrangeByMenu ? _arrangeByMenu->itemWithTag(_selectedGroupByTag) : nullptr);
}

void RV_TArrangeByMenuController::setSortBy(TSortBy sortBy) {
    // Same rule as in setGroupBy: equal codes return early only once an item is marked.
    if (sortBy == _sortBy && _selectedSortMenuItem) return;
    StChangeValueForKeyHelper changeCode(this, "sortBy");
    StChangeValueForKeyHelper changeTag(this, "selectedSortByTag");
    _sortBy = sortBy;
    _selectedSortByTag = menuTagForSortBy(sortBy);
    MoveMark(_selectedSortMenuItem, _sortByMenu ? _sortByMenu->itemWithTag(_selectedSortByTag) : nullptr);
}

void RV_TArrangeByMenuController::setGroupBy_menuItem(TGroupBy groupBy, QOMenuItem* item) {
    // The local reference keeps the settings alive through the calls below, even if a change
    // notification replaces _viewSettings meanwhile.
    TQORef<RV_TNodeViewSettings> settings = _viewSettings;
    if (settings) {
        TGroupBy before = settings->groupBy();
        settings->setGroupBy(groupBy);
        // Compares with what the settings hold after the call, not with the requested code, so the
        // icon view is rearranged only when the grouping really changed.
        if (settings->viewStyle() == 'icnv' && settings->groupBy() != before)
            settings->updateIconViewArrangeByAfterGroupByChange();
    }
    // Runs without settings too; then only the mark moves, while _groupBy and its tag stay as they
    // were.
    MoveMark(_selectedGroupMenuItem, item);
}

void RV_TArrangeByMenuController::setSortBy_menuItem(TSortBy sortBy, QOMenuItem* item) {
    TQORef<RV_TNodeViewSettings> settings = _viewSettings;
    // Choosing the current order again writes nothing to the settings and leaves the mark alone,
    // unlike setGroupBy_menuItem, which goes through in that case.
    if (settings && settings->sortBy() == sortBy) return;
    if (settings) settings->setSortBy(sortBy);
    MoveMark(_selectedSortMenuItem, item);
}

// Example: 'kind' gives 2, the "Kind" row. The codes 'labl' (9) and 'apcp' (11) have no row in the
// arrange-by menu, so setGroupBy marks nothing for them. Code 0 and unlisted codes fall to 10,
// "None".
int32_t RV_TArrangeByMenuController::menuTagForGroupBy(TGroupBy groupBy) {
    switch (groupBy) {
    case 'pnam': return 1;
    case 'kind': return 2;
    case 'pOpn': return 3;
    case 'ludt': return 4;
    case 'pAdd': return 5;
    case 'modd': return 6;
    case 'ascd': return 7;
    case 'logs': return 8;
    case 'labl': return 9;
    case 'apcp': return 11;
    case 'ftat': return 12;
    case 'ishp': return 15;
    case 'lsed': return 16;
    case 'sinv': return 17;
    default: return 10;
    }
}

// Sorting has codes of its own for some rows: name is 'dnam' here but 'pnam' for grouping, and
// kind is 'kipl' instead of 'kind'. The code 'none' is not listed and reaches 10 through the
// default.
int32_t RV_TArrangeByMenuController::menuTagForSortBy(TSortBy sortBy) {
    switch (sortBy) {
    case 'dnam': return 1;
    case 'kipl': return 2;
    case 'ludt': return 4;
    case 'pAdd': return 5;
    case 'modd': return 6;
    case 'ascd': return 7;
    case 'logs': return 8;
    case 'ftat': return 9;
    case 'grid': return 13;
    case 'ishp': return 15;
    case 'lsed': return 16;
    case 'sinv': return 17;
    default: return 10;
    }
}

void RV_TArrangeByMenuController::removeCommandKeyEquivalents() {
    for (QOMenu* menu : {_arrangeByMenu.get(), _sortByMenu.get()}) {
        // A menu is null after aboutToTearDown, so a late call does nothing.
        if (!menu) continue;
        for (long i = 0; i < menu->numberOfItems(); ++i) {
            QOMenuItem* item = menu->itemAtIndex(i);
            item->setKeyEquivalent(QOSTR(""));
            // The modifiers are cleared along with the key, as MakeMenu sets the two together.
            item->setKeyEquivalentModifierMask(QOEventModifierFlags{});
        }
    }
}

bool RV_TArrangeByMenuController::validateMenuItem(QOMenuItem* item) {
    return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
}

// Once the menus are gone, a setter still updates its code and tag but finds no item to mark.
// Dropping the binders ends the flow of values from the settings.
void RV_TArrangeByMenuController::aboutToTearDown() {
    _arrangeByMenu = nullptr;
    _sortByMenu = nullptr;
    _selectedGroupMenuItem = nullptr;
    _selectedSortMenuItem = nullptr;
    _keyValueBinders.clear();
}

// The arrange-by commands differ only in their code, which must be one menuTagForGroupBy maps to
// the chosen row; otherwise the mark set from the settings' value would land on another item.
void RV_TArrangeByMenuController::cmdArrangeByName(QOObject* s) { setGroupBy_menuItem('pnam', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeByKind(QOObject* s) { setGroupBy_menuItem('kind', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeByApplication(QOObject* s) { setGroupBy_menuItem('pOpn', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeByDateLastOpened(QOObject* s) { setGroupBy_menuItem('ludt', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeByDateAdded(QOObject* s) { setGroupBy_menuItem('pAdd', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeByDateModified(QOObject* s) { setGroupBy_menuItem('modd', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeByDateCreated(QOObject* s) { setGroupBy_menuItem('ascd', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeBySize(QOObject* s) { setGroupBy_menuItem('logs', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeByLabel(QOObject* s) { setGroupBy_menuItem('labl', SenderItem(s)); }
// No grouping is the code 0, the same value init starts with, whereas the sort command for "None"
// sends 'none'.
void RV_TArrangeByMenuController::cmdArrangeByNone(QOObject* s) { setGroupBy_menuItem(0, SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeByApplicationCategory(QOObject* s) {
    setGroupBy_menuItem('apcp', SenderItem(s));
}
void RV_TArrangeByMenuController::cmdArrangeByRovanTags(QOObject* s) { setGroupBy_menuItem('ftat', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdArrangeByVolume(QOObject*) {}

// The sort commands follow the same pattern, with the codes of menuTagForSortBy.
void RV_TArrangeByMenuController::cmdSortByName(QOObject* s) { setSortBy_menuItem('dnam', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdSortByKind(QOObject* s) { setSortBy_menuItem('kipl', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdSortByDateLastOpened(QOObject* s) { setSortBy_menuItem('ludt', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdSortByDateAdded(QOObject* s) { setSortBy_menuItem('pAdd', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdSortByDateModified(QOObject* s) { setSortBy_menuItem('modd', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdSortByDateCreated(QOObject* s) { setSortBy_menuItem('ascd', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdSortBySize(QOObject* s) { setSortBy_menuItem('logs', SenderItem(s)); }
// Serves the "Tags" row of the sort menu: 'ftat' maps to tag 9 there, so the mark returns to the
// item that was chosen.
void RV_TArrangeByMenuController::cmdSortByLabel(QOObject* s) { setSortBy_menuItem('ftat', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdSortByNone(QOObject* s) { setSortBy_menuItem('none', SenderItem(s)); }
void RV_TArrangeByMenuController::cmdSortBySnapToGrid(QOObject* s) { setSortBy_menuItem('grid', SenderItem(s)); }
