/*
 * Turns an action selector into the name of a validator, asks the target through that validator,
 * and then lets the policy manager confirm or refuse. Menu items, bare selectors and the perform
 * operation all end in the one virtual check, so overriding that check changes every path. The
 * static functions at the end only find the class object and forward to it. The selector table is
 * the only state kept between calls, and each thread has its own.
 */
#include "Shared/Tavin/RV_TCommandValidation.h"

#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/TRef.h"
#include "Shared/TUIPolicyManager.h"

#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>

QO_DEFINE_CLASS(RV_TCommandKeyValidatedItem, QOObject)
QO_METHOD(action, "action")
QO_METHOD(tag, "tag")
QO_ADOPTS(QOValidatedUserInterfaceItem)
QO_END_CLASS

QO_DEFINE_CLASS_META(RV_TCommandValidation, QOObject, RV_TCommandValidationClass, ::qo_detail::InheritTypeID)
QO_END_CLASS

namespace {

// The prefix test is case-sensitive and what follows "cmd" is kept as it is, while other names get
// a capital: "cmdCopy:" and "copy:" both give "validateCopy:", so a target that answers both
// validates them with one method.
QOSel BuildValidatorName(QOSel action) {
    std::string_view name = action.name();
    std::string result = "validate";
    if (name.substr(0, 3) == "cmd") {
        result.append(name.substr(3));
    } else if (!name.empty()) {
        // The cast matters because toupper is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
        result.append(name.substr(1));
    }
    return QOSel(result);
}

} // namespace

QOSel ValidatorForCommand(QOSel action) {
    // A menu validates every item each time it opens: each action's name is built once per
    // thread and then looked up. Selectors live as long as the process, so the table never
    // holds a stale one.
    thread_local std::unordered_map<QOSel, QOSel> tValidators;
    if (auto found = tValidators.find(action); found != tValidators.end()) return found->second;
    const QOSel validator = BuildValidatorName(action);
    tValidators.emplace(action, validator);
    return validator;
}

// ---------------------------------------------------------------------------------------------
// RV_TCommandKeyValidatedItem

RV_TCommandKeyValidatedItem* RV_TCommandKeyValidatedItem::initWithAction_andTag(QOSel action, int64_t tag) {
    fAction = action;
    fTag = tag;
    return this;
}

// ---------------------------------------------------------------------------------------------
// RV_TCommandValidationClass

const RV_TCommandValidationClass* RV_TCommandValidationClass::Of(const QOClass* cls) {
    // The walk starts at the class itself, so the most derived class object of this kind wins.
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* v = dynamic_cast<const RV_TCommandValidationClass*>(c)) return v;
    return nullptr;
}

bool RV_TCommandValidationClass::validateUserInterfaceItem_forTarget(QOValidatedUserInterfaceItem* item,
                                                                     QOObject* target) const {
    // The tests run in this order because each one uses what the one before has checked.
    if (!item || !target) return false;
    const QOSel action = item->action();
    if (!action || !target->respondsToSelector(action)) return false;
    const QOSel validator = ValidatorForCommand(action);
    // The validator receives the item as its argument, so it can read the tag or tell a menu item
    // from a key item.
    if (target->respondsToSelector(validator) &&
        !target->performSelector_withObject(validator, item->qoObject()).asBool())
        return false;
    return TUIPolicyManager::IsCommandAllowed(action);
}

bool RV_TCommandValidationClass::validateMenuItem_forTarget(QOMenuItem* item, QOObject* target) const {
    // Set even when the command turns out to be disabled; a null item skips this and is answered
    // false by the check.
    if (item) item->_setIgnoresKeyRepeat(true);
    return validateUserInterfaceItem_forTarget(item, target);
}

bool RV_TCommandValidationClass::validateCommand_forTarget(QOSel action, QOObject* target) const {
    TAutoRef<RV_TCommandKeyValidatedItem*, ObjectRetainReleasePolicy<RV_TCommandKeyValidatedItem*>> item(
        (new RV_TCommandKeyValidatedItem)->initWithAction_andTag(action, 0));
    return validateUserInterfaceItem_forTarget(item.get(), target);
}

bool RV_TCommandValidationClass::performIfValidated_target(QOSel action, QOObject* target) const {
    // A null target or action has already failed here, so the calls below can use both unchecked.
    if (!validateCommand_forTarget(action, target)) return false;
    if (QOResponder* responder = qo_cast<QOResponder>(target))
        responder->tryToPerform_with(action, nullptr);
    else
        target->performSelector_withObject(action, nullptr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// RV_TCommandValidation

namespace {
const RV_TCommandValidationClass* Validation() {
    // The callers dereference this result unchecked, relying on the class definition above to give
    // the class object the type that Of looks for.
    return RV_TCommandValidationClass::Of(RV_TCommandValidation::Class());
}
} // namespace

bool RV_TCommandValidation::validateUserInterfaceItem_forTarget(QOValidatedUserInterfaceItem* item,
                                                                QOObject* target) {
    return Validation()->validateUserInterfaceItem_forTarget(item, target);
}

bool RV_TCommandValidation::validateMenuItem_forTarget(QOMenuItem* item, QOObject* target) {
    return Validation()->validateMenuItem_forTarget(item, target);
}

bool RV_TCommandValidation::validateCommand_forTarget(QOSel action, QOObject* target) {
    return Validation()->validateCommand_forTarget(action, target);
}

bool RV_TCommandValidation::performIfValidated_target(QOSel action, QOObject* target) {
    return Validation()->performIfValidated_target(action, target);
}
