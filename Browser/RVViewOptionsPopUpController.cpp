/*
 * Builds the menus of two toolbar pop-ups: one for view options, one for arranging and sorting.
 * The view options controller rebuilds its whole menu when it gets a container or the save panel
 * state changes, while a change of style only redraws the button's icon. The arrange controller
 * takes its menus from its base and adds a heading to each once. Menu commands are aimed at the
 * container, which both controllers look up anew at each use and which may be null. The arrange
 * pop-up picks its menu at each mouse press.
 */
#include "Browser/RVViewOptionsPopUpController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Commands/RV_TContextMenuItem.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/Casts.h"
#include "Shared/TString.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TMenuItem.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <algorithm>

QO_DEFINE_CLASS(RVViewOptionsPopUp, RV_TPopUpButton)
QO_END_CLASS

QO_DEFINE_CLASS(RVViewOptionsPopUpController, RV_TViewController)
QO_PROPERTY("viewStyle", viewStyle, setViewStyle)
QO_PROPERTY("inSavePanel", inSavePanel, setInSavePanel)
QO_END_CLASS

QO_DEFINE_CLASS(RVArrangeByMenuController, RV_TArrangeByMenuController)
QO_END_CLASS

QO_DEFINE_CLASS(RVArrangeByPopUp, RV_TPopUpButton)
QO_END_CLASS

namespace {

// The main string table's text of a key, or the key itself when the table has none.
QOString* LocalizedTitle(const char* key) {
    // The text object drops its own reference on return, so the string is retained and
    // autoreleased to outlive it.
    TString text = LocalizedStringOrKey(TString(key).StringRef());
    return static_cast<QOString*>(QOObjectOf(KFRetain(text.StringRef()))->autorelease());
}

// A null key gives an empty title and a null action an empty selector, which TargetItemsAt skips.
// The returned pointer carries no reference of its own.
QOMenuItem* AddItem(QOMenu* menu, const char* key, const char* action) {
    TQORef<RV_TContextMenuItem> item = AdoptQORef((new RV_TContextMenuItem)->initWithTitle_action(
            key ? LocalizedTitle(key) : QOSTR(""), action ? QOSel(action) : QOSel()));
    menu->addItem(item.get());
    return item.get();
}

// Aims every item with an action and no target at the container.
void TargetItemsAt(QOMenu* menu, QOObject* container) {
    if (!menu || !container) return;
    for (long i = 0; i < menu->numberOfItems(); ++i) {
        QOMenuItem* item = menu->itemAtIndex(i);
        // Items that already have a target keep it, so aiming at another container takes fresh
        // items, as configureMenu makes.
        if (!item->action().isNull() && !item->target()) item->setTarget(container);
    }
}

} // namespace

// -- RVViewOptionsPopUp

void RVViewOptionsPopUp::setImage(QOImage* image) {
    RV_TPopUpButton::setImage(image);
    // The first menu item carries the button's image too, so configureMenu has to keep its blank
    // item at index 0.
    if (QOMenu* menu = this->menu(); menu && menu->numberOfItems() > 0) menu->itemAtIndex(0)->setImage(image);
}

// -- RVViewOptionsPopUpController

QOImage* RVViewOptionsPopUpController::imageForViewStyle(TViewStyle style) {
    switch (style) {
    case 'Nlsv': return ImageWithGSSymbolID(kGSSymbolListBullet);
    case 'clmv': return ImageWithGSSymbolID(kGSSymbolRectangleSplit3x1);
    case 'icnv':
    case 'medv':
    case 'none': return ImageWithGSSymbolID(kGSSymbolSquareGrid2x2);
    // An unknown style has no image, and updateViewOptionsMenuIcon then passes null to the button.
    default: return nullptr;
    }
}

RVViewOptionsPopUp* RVViewOptionsPopUpController::popUp() const {
    return qo_cast<RVViewOptionsPopUp>(viewNoLoad());
}

// Fixes the button's width at that of its widest icon, so switching styles does not resize it.
// With icons measuring 30, 34 and 28, for example, the constraint is 34.
void RVViewOptionsPopUpController::configureView() {
    RV_TViewController::configureView();
    RVViewOptionsPopUp* button = popUp();
    if (!button) return;
    // The counted reference keeps the current image alive while the loop replaces it for
    // measuring.
    TQORef<QOImage> setAside = button->image();
    double width = 0;
    for (TViewStyle style : {TViewStyle('icnv'), TViewStyle('Nlsv'), TViewStyle('clmv'), TViewStyle('medv')}) {
        button->setImage(imageForViewStyle(style));
        width = std::max(width, button->intrinsicContentSize().width);
    }
    button->setImage(setAside.get());
    // The earlier constraint is switched off before its pointer is replaced; otherwise a second
    // configuration would leave two active widths.
    if (_widthConstraint) _widthConstraint->setActive(false);
    _widthConstraint = button->widthAnchor()->constraintEqualToConstant(width);
    _widthConstraint->setActive(true);
}

RV_TBrowserContainerController* RVViewOptionsPopUpController::containerController() const {
    return _containerController.Lock();
}

void RVViewOptionsPopUpController::setContainerController(RV_TBrowserContainerController* container) {
    _containerController = container;
    // A null container is stored but does not rebuild the menu.
    if (container) configureMenu();
}

void RVViewOptionsPopUpController::setInSavePanel(bool inSavePanel) {
    if (inSavePanel == _inSavePanel) return;
    _inSavePanel = inSavePanel;
    configureMenu();
}

void RVViewOptionsPopUpController::setViewStyle(TViewStyle style) {
    if (style == _viewStyle) return;
    _viewStyle = style;
    // The style is stored before the icon is drawn, and if there is no view yet the stored value
    // is used when configureMenu runs.
    updateViewOptionsMenuIcon();
}

void RVViewOptionsPopUpController::configureMenu() {
    // Asks for view() where the icon update uses viewNoLoad(), because the menu needs a button to
    // live on.
    RVViewOptionsPopUp* button = qo_cast<RVViewOptionsPopUp>(view());
    if (!button) return;
    QOMenu* menu = button->menu();
    // Holds a newly made menu until the function ends, since the plain pointer used below owns
    // nothing.
    TQORef<QOMenu> made;
    if (!menu) {
        made = AdoptQORef((new QOMenu)->init());
        button->setMenu(made.get());
        menu = made.get();
    }
    menu->removeAllItems();
    // This blank entry is the one that setImage decorates; the commands start at index 1.
    AddItem(menu, nullptr, nullptr);
    AddItem(menu, "RV37", "cmdOpenSaveToggleSidebar:");
    menu->addItem(QOMenuItem::separatorItem());
    // Has no action, so it is left without a target and serves as a heading for the three view
    // commands.
    AddItem(menu, "RV40", nullptr);
    AddItem(menu, "RV41", "cmdViewAsIcons:");
    AddItem(menu, "RV42", "cmdViewAsList:");
    AddItem(menu, "RV43", "cmdViewAsColumns:");
    menu->addItem(QOMenuItem::separatorItem());
    if (_inSavePanel) {
        menu->addItem(QOMenuItem::separatorItem());
        AddItem(menu, "RV46", "cmdToggleHideExtension:");
    }
    // Runs after the last item is added, so the optional save panel item is aimed as well.
    TargetItemsAt(menu, containerController());
    // Clearing the menu also threw away the first item that carried the icon, so it is set again.
    updateViewOptionsMenuIcon();
}

void RVViewOptionsPopUpController::updateViewOptionsMenuIcon() {
    if (RVViewOptionsPopUp* button = qo_cast<RVViewOptionsPopUp>(viewNoLoad()))
        button->setImage(imageForViewStyle(_viewStyle));
}

// -- RVArrangeByMenuController

RVArrangeByMenuController* RVArrangeByMenuController::initWithViewSettings_containerController(
        RV_TNodeViewSettings* settings, RV_TBrowserContainerController* container) {
    // The container is stored only once the base initialiser has succeeded; on failure the caller
    // gets null.
    if (!initWithViewSettings(settings)) return nullptr;
    _containerController = container;
    return this;
}

RV_TBrowserContainerController* RVArrangeByMenuController::containerController() const {
    return _containerController.Lock();
}

QOMenu* RVArrangeByMenuController::arrangeByMenu() {
    QOMenu* menu = RV_TArrangeByMenuController::arrangeByMenu();
    // The flag stops a second heading from being inserted if the base hands back the same menu.
    // Without a container the flag stays unset, so the menu is returned as the base made it and a
    // later call tries again.
    if (menu && !_configuredArrangeByMenu && containerController()) {
        _configuredArrangeByMenu = true;
        configureMenu_forArrange(menu, true);
    }
    return menu;
}

QOMenu* RVArrangeByMenuController::sortByMenu() {
    QOMenu* menu = RV_TArrangeByMenuController::sortByMenu();
    // Has a flag of its own, because the two menus are asked for separately and each needs its
    // heading.
    if (menu && !_configuredSortByMenu && containerController()) {
        _configuredSortByMenu = true;
        configureMenu_forArrange(menu, false);
    }
    return menu;
}

void RVArrangeByMenuController::configureMenu_forArrange(QOMenu* menu, bool arrange) {
    if (!menu) return;
    TQORef<RV_TContextMenuItem> header =
            AdoptQORef((new RV_TContextMenuItem)->initWithTitle_action(LocalizedTitle(arrange ? "RV44" : "RV45"), QOSel()));
    // The heading goes in at index 1, behind the existing first item; in an empty menu the minimum
    // gives index 0 and avoids an insert past the end.
    menu->insertItem_atIndex(header.get(), std::min<long>(1, menu->numberOfItems()));
    TargetItemsAt(menu, containerController());
}

// -- RVArrangeByPopUp

void RVArrangeByPopUp::setArrangeByMenuController(RVArrangeByMenuController* controller) {
    _arrangeByMenuController = controller;
}

// Prefers the arrange menu and falls back to sorting when arranging does not validate. Option held
// alone skips the arrange menu, and if sorting does not validate then, there is no menu, even if
// arranging would have been allowed.
void RVArrangeByPopUp::chooseMenuForEvent(QOEvent* event) {
    constexpr QOEventModifierFlags kMask = QOEventModifierFlagShift | QOEventModifierFlagControl |
                                           QOEventModifierFlagOption | QOEventModifierFlagCommand;
    // Flags outside the four are masked off before comparing. Option with Shift leaves two bits,
    // which differ from Option, so it counts as an ordinary press, as does a null event.
    bool optionAlone = event && (event->modifierFlags() & kMask) == QOEventModifierFlagOption;
    RV_TContextMenuItem* arrangeItem = RV_TContextMenuItem::itemWithAction(QOSel("cmdArrange:"));
    RV_TContextMenuItem* sortItem = RV_TContextMenuItem::itemWithAction(QOSel("cmdSortBy:"));
    RVArrangeByMenuController* controller = _arrangeByMenuController.get();
    if (!optionAlone && ValidateMenuItem(arrangeItem, this)) {
        setMenu(controller ? controller->arrangeByMenu() : nullptr);
    } else if (ValidateMenuItem(sortItem, this)) {
        setMenu(controller ? controller->sortByMenu() : nullptr);
    } else {
        setMenu(nullptr);
    }
}

void RVArrangeByPopUp::mouseDown(QOEvent* event) {
    // The menu is chosen before the base handles the press, so that the press meets the menu
    // matching its own modifiers.
    chooseMenuForEvent(event);
    RV_TPopUpButton::mouseDown(event);
}
