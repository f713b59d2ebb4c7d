#include "Shared/Tavin/RV_TMenuItem.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOResponder.h"
#include "Shared/TRef.h"

QO_DEFINE_CLASS(RV_TMenuItem, QOMenuItem)
QO_METHOD(invokeGlue, "invokeGlue:")
QO_METHOD(validateUserInterfaceItem, "validateUserInterfaceItem:")
QO_END_CLASS

namespace {

const QOSel kInvokeGlue("invokeGlue:");
const QOSel kValidateMenuItem("validateMenuItem:");

QOString* StringOf(const TString& text) {
    return const_cast<QOString*>(text.StringRef());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RV_TMenuItem

RV_TMenuItem* RV_TMenuItem::initWithTitle_keyEquivalent_actionToInvoke(QOString* title,
                                                                       QOString* keyEquivalent,
                                                                       ActionFunction action) {
    if (!QOMenuItem::initWithTitle_action_keyEquivalent(title, kInvokeGlue, keyEquivalent)) return nullptr;
    setTarget(this); // weak: the item is its own target without keeping itself alive
    fActionToInvoke = std::move(action);
    return this;
}

RV_TMenuItem* RV_TMenuItem::initWithTitle_keyEquivalent_actionToInvoke_validator(
    QOString* title, QOString* keyEquivalent, ActionFunction action, ValidatorFunction validator) {
    if (!initWithTitle_keyEquivalent_actionToInvoke(title, keyEquivalent, std::move(action))) return nullptr;
    fValidator = std::move(validator);
    return this;
}

void RV_TMenuItem::invokeGlue(QOObject*) {
    if (!fActionToInvoke) return;
    // The action may replace the function object (or drop the last reference to the item).
    TQORef<RV_TMenuItem> keep(this);
    ActionFunction action = fActionToInvoke;
    action();
}

void RV_TMenuItem::setActionToInvoke(ActionFunction action) {
    setAction(kInvokeGlue);
    setTarget(this);
    fActionToInvoke = std::move(action);
}

bool RV_TMenuItem::validateUserInterfaceItem(QOObject* item) {
    if (!fValidator) return true;
    return fValidator(qo_cast<RV_TMenuItem>(item));
}

// ---------------------------------------------------------------------------------------------
// Free functions

void HideMenuItemButAllowKeyEquivalent(QOMenuItem* item) {
    if (!item) return;
    item->setHidden(true);
    item->setAllowsKeyEquivalentWhenHidden(true);
}

namespace {

// The first responder from `responder` on that answers the action and validateMenuItem:.
QOResponder* DecidingResponder(QOMenuItem* item, QOResponder* responder) {
    if (!item) return nullptr;
    const QOSel action = item->action();
    if (!action) return nullptr;
    for (QOResponder* r = responder; r; r = r->nextResponder())
        if (r->respondsToSelector(action) && r->respondsToSelector(kValidateMenuItem)) return r;
    return nullptr;
}

} // namespace

bool ValidateMenuItem(QOMenuItem* item, QOResponder* responder) {
    QOResponder* decider = DecidingResponder(item, responder);
    return decider && decider->performSelector_withObject(kValidateMenuItem, item).asBool();
}

bool ValidateAndPerformMenuItem(QOMenuItem* item, QOResponder* responder) {
    QOResponder* decider = DecidingResponder(item, responder);
    if (!decider) return false;
    TQORef<QOResponder> keep(decider);
    if (!decider->performSelector_withObject(kValidateMenuItem, item).asBool()) return false;
    decider->performSelector_withObject(item->action(), responder);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Long and short titles

namespace {

struct LongAndShortTitleState {
    // The parent item whose submenu is being updated, or none.
    TQORef<QOMenuItem> currentMenu;
    // The index (in that submenu) of the item that shows its long title, or not found.
    long indexWithFullTitle = kQONotFound;
    // The number of items of that submenu when the state was set up.
    long currentMenuItemCount = 0;
    // Whether an item without a parent item has shown its long title.
    bool alreadyUsedLongTitle = false;
    // The short title of the item at indexWithFullTitle, which it shows again when a higher item
    // takes the long title over. Clearing an attributed title alone would leave the long text as
    // the item's plain title.
    TString holderShortTitle;
};

LongAndShortTitleState& TitleState() {
    static LongAndShortTitleState* const sState = new LongAndShortTitleState;
    return *sState;
}

long ItemCountOfSubmenu(QOMenuItem* parent) {
    QOMenu* submenu = parent ? parent->submenu() : nullptr;
    return submenu ? submenu->numberOfItems() : 0;
}

void ShowLongTitle(QOMenuItem* item, const TString& longTitle) {
    QOMenu* menu = item->menu();
    TQORef<QOMenu> emptyMenu;
    if (!menu) {
        emptyMenu = AdoptQORef((new QOMenu)->init());
        menu = emptyMenu.get();
    }
    QOFont* font = menu->font();
    QODictionary* attributes = font ? QODictionary::dictionaryWithObject_forKey(font, QOFontAttributeName)
                                    : QODictionary::dictionary();
    TQORef<QOAttributedString> title =
        AdoptQORef((new QOAttributedString)->initWithString_attributes(longTitle.StringRef(), attributes));
    item->setAttributedTitle(title.get());
}

} // namespace

void StartUpdatingMenu() {
    TitleState() = LongAndShortTitleState();
}

void SetLongAndShortTitle(QOMenuItem* item, const TString& longTitle, const TString& shortTitle) {
    if (!item) return;
    TQORef<QOMenuItem> keep(item);
    item->setTitle(StringOf(shortTitle));
    bool showLong = false;
    if (!(longTitle == shortTitle)) {
        LongAndShortTitleState& state = TitleState();
        QOMenuItem* parent = item->parentItem();
        if (parent != state.currentMenu.get() || ItemCountOfSubmenu(parent) != state.currentMenuItemCount) {
            state = LongAndShortTitleState();
            state.currentMenu = parent;
            state.currentMenuItemCount = ItemCountOfSubmenu(parent);
        }
        constexpr QOEventModifierFlags kHeldModifiers = 0xE0000; // Shift, Control, Option
        if ((item->keyEquivalentModifierMask() & kHeldModifiers) &&
            (item->isAlternate() || item->_requiresModifiersToBeVisible())) {
            showLong = true;
        } else if (state.currentMenu) {
            const long index = state.currentMenu->submenu()->indexOfItem(item);
            if (index == state.indexWithFullTitle) {
                showLong = true;
            } else if (index < state.indexWithFullTitle) {
                if (state.indexWithFullTitle != kQONotFound) {
                    if (QOMenuItem* previous =
                            state.currentMenu->submenu()->itemAtIndex(state.indexWithFullTitle))
                        previous->setTitle(StringOf(state.holderShortTitle));
                }
                state.indexWithFullTitle = index;
                state.holderShortTitle = shortTitle;
                showLong = true;
            }
        } else if (!state.alreadyUsedLongTitle) {
            state.alreadyUsedLongTitle = true;
            showLong = true;
        }
    }
    if (showLong)
        ShowLongTitle(item, longTitle);
    else
        item->setAttributedTitle(nullptr);
    item->setAccessibilityDescription(StringOf(longTitle));
}
