// RV_TContextMenuItem: an item of the library's menus made in code. Its key equivalent is
// ignored: it never has one (setting one is dropped), so it only ever acts by being chosen or
// validated.
// Main thread only.
#pragma once

#include "Platform/Toolkit/QOMenuItem.h"

class RV_TContextMenuItem : public QOMenuItem {
    QO_CLASS(RV_TContextMenuItem, QOMenuItem)
public:
    // The platform item with the title and action and no key equivalent.
    RV_TContextMenuItem* initWithTitle_action(QOString* title, QOSel action);
    // An item with an empty title and the action (the scratch items of validation).
    static RV_TContextMenuItem* itemWithAction(QOSel action);
    // Clears the key equivalent and its modifiers again (whatever was set since).
    void ignoreKeyEquivalent();
};
