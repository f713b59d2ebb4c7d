// Menu utilities the controllers share: a menu item that runs a stored function object when
// chosen, hiding an item while keeping its key equivalent, validating (and performing) one item
// along a responder chain, and the long-and-short-title rule of menus.
//
// Long and short titles: within one submenu at most one item whose long and short titles differ
// shows its long title, and it is the topmost such item; the others show their short titles. The
// long title is always the item's accessibility description. Callers call StartUpdatingMenu
// before they update the items of a menu, then SetLongAndShortTitle for each item, top to bottom.
//
// Main thread only.
#pragma once

#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/TString.h"

#include <functional>

class QOResponder;

class RV_TMenuItem : public QOMenuItem {
    QO_CLASS(RV_TMenuItem, QOMenuItem)
public:
    using ActionFunction = std::function<void()>;
    using ValidatorFunction = std::function<bool(RV_TMenuItem*)>;

    // The platform item with the title and key equivalent and the action invokeGlue:, its own
    // target, keeping the function object.
    RV_TMenuItem* initWithTitle_keyEquivalent_actionToInvoke(QOString* title, QOString* keyEquivalent,
                                                             ActionFunction action);
    RV_TMenuItem* initWithTitle_keyEquivalent_actionToInvoke_validator(QOString* title,
                                                                       QOString* keyEquivalent,
                                                                       ActionFunction action,
                                                                       ValidatorFunction validator);

    // Runs actionToInvoke when one is set.
    void invokeGlue(QOObject* sender);

    // Copies of the stored function objects.
    ActionFunction actionToInvoke() const { return fActionToInvoke; }
    // Also makes invokeGlue: the action and the item its own target.
    void setActionToInvoke(ActionFunction action);
    ValidatorFunction validator() const { return fValidator; }
    void setValidator(ValidatorFunction validator) { fValidator = std::move(validator); }

    // True without a validator; otherwise the validator's answer for the item taken as an
    // RV_TMenuItem (anything else, the null placeholder included, is passed as none).
    bool validateUserInterfaceItem(QOObject* item);

protected:
    ~RV_TMenuItem() override = default;

private:
    ActionFunction fActionToInvoke;
    ValidatorFunction fValidator;
};

// Hides the item; its key equivalent keeps working while it is hidden.
void HideMenuItemButAllowKeyEquivalent(QOMenuItem* item);

// From the responder along the next-responder links, the first responder that answers both the
// item's action and validateMenuItem: decides: the answer is its validateMenuItem: for the item.
// False for a null responder or item, and when the chain ends first.
bool ValidateMenuItem(QOMenuItem* item, QOResponder* responder);
// ValidateMenuItem; when it answers true, the deciding responder also performs the item's action
// with the starting responder as the sender.
bool ValidateAndPerformMenuItem(QOMenuItem* item, QOResponder* responder);

// Forgets the long-and-short-title state.
void StartUpdatingMenu();
// Applies the long-and-short-title rule to one item (see the header comment).
void SetLongAndShortTitle(QOMenuItem* item, const TString& longTitle, const TString& shortTitle);
