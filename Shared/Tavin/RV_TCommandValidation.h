// Command validation: every command of the browser is an action selector sent along the responder
// chain, and the object that implements the action also decides whether it is enabled.
//
// The convention: the validator of an action "cmdFoo:" is "validateFoo:", of any other action
// "bar:" it is "validateBar:" (first character upper-cased as one byte, so only ASCII letters
// change; the colon stays). A target that answers the action but no validator enables the command;
// a validator's false disables it. Whatever the target says, the managed policy
// (TUIPolicyManager::IsCommandAllowed) has the last word: a locked command never runs.
//
// RV_TCommandValidation has class operations only. They are sent to the receiving class, so a
// subclass whose class object derives from RV_TCommandValidationClass and overrides
// validateUserInterfaceItem_forTarget changes what the other operations answer. Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOResponder.h"

#include <cstdint>

class QOMenuItem;

// The validator selector of an action (see the header comment). A null action gives "validate".
// Each thread builds the name of an action once and keeps it.
QOSel ValidatorForCommand(QOSel action);

// The validated item of a command that has no menu item or button (a key handled in code).
class RV_TCommandKeyValidatedItem : public QOObject, public QOValidatedUserInterfaceItem {
    QO_CLASS(RV_TCommandKeyValidatedItem, QOObject)
public:
    RV_TCommandKeyValidatedItem* initWithAction_andTag(QOSel action, int64_t tag);

    QOSel action() const override { return fAction; }
    long tag() const override { return static_cast<long>(fTag); }

private:
    QOSel fAction;
    int64_t fTag = 0;
};

// The class object of RV_TCommandValidation and its subclasses: the operations live here so that
// they go to the receiving class.
class RV_TCommandValidationClass : public QOClass {
public:
    using QOClass::QOClass;

    // False when the target does not answer the item's action, or when the action's validator
    // answers false; otherwise the managed policy's answer for the action.
    virtual bool validateUserInterfaceItem_forTarget(QOValidatedUserInterfaceItem* item,
                                                     QOObject* target) const;
    // Stops the item from firing again for repeated keys, then validateUserInterfaceItem_forTarget
    // of this class.
    bool validateMenuItem_forTarget(QOMenuItem* item, QOObject* target) const;
    // validateUserInterfaceItem_forTarget for a key item with the action and tag 0.
    bool validateCommand_forTarget(QOSel action, QOObject* target) const;
    // When validateCommand_forTarget answers true, the target tries to perform the action (with no
    // argument, walking on along the responder chain) and the answer is true whether or not some
    // responder performed it; otherwise false and nothing is performed.
    bool performIfValidated_target(QOSel action, QOObject* target) const;

    // The class object that answers for `cls` (the nearest ancestor of this kind; null for none).
    static const RV_TCommandValidationClass* Of(const QOClass* cls);
};

class RV_TCommandValidation : public QOObject {
    QO_CLASS(RV_TCommandValidation, QOObject)
public:
    // The class operations of RV_TCommandValidation itself; a subclass reaches its own through
    // RV_TCommandValidationClass::Of(Sub::Class()).
    static bool validateUserInterfaceItem_forTarget(QOValidatedUserInterfaceItem* item, QOObject* target);
    static bool validateMenuItem_forTarget(QOMenuItem* item, QOObject* target);
    static bool validateCommand_forTarget(QOSel action, QOObject* target);
    static bool performIfValidated_target(QOSel action, QOObject* target);

protected:
    ~RV_TCommandValidation() override = default;
};
