#include "Commands/RV_TContextMenuItem.h"

#include "Platform/Object/QOString.h"
#include "Shared/TRef.h"

QO_DEFINE_CLASS(RV_TContextMenuItem, QOMenuItem)
QO_END_CLASS

RV_TContextMenuItem* RV_TContextMenuItem::initWithTitle_action(QOString* title, QOSel action) {
    if (!initWithTitle_action_keyEquivalent(title ? title : QOSTR(""), action, QOSTR(""))) return nullptr;
    ignoreKeyEquivalent();
    return this;
}

RV_TContextMenuItem* RV_TContextMenuItem::itemWithAction(QOSel action) {
    auto* item = (new RV_TContextMenuItem)->initWithTitle_action(QOSTR(""), action);
    return item ? static_cast<RV_TContextMenuItem*>(item->autorelease()) : nullptr;
}

void RV_TContextMenuItem::ignoreKeyEquivalent() {
    setKeyEquivalent(QOSTR(""));
    setKeyEquivalentModifierMask(QOEventModifierFlags{});
}
