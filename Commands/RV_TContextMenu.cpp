#include "Commands/RV_TContextMenu.h"

#include "Shared/TRef.h"

QO_DEFINE_PROTOCOL(TContextMenuDelegate,
                   {"browserView", "viewSettings", "contextMenuItemTarget",
                    "commandTarget:", "getCommandTarget:outNodes:upTo:", "target", "focusNode",
                    "appCustomMenuItemsForNodes:", "isDesktopBrowser", "inBrowseMode", "isBrowseBySize",
                    "anchoringViewForSharingService", "setAnchoringViewForSharingService:"})

QO_DEFINE_CLASS(RV_TContextMenu, QOMenu)
QO_END_CLASS

RV_TContextMenu* RV_TContextMenu::contextMenuWithDelegate(TContextMenuDelegate* delegate) {
    RV_TContextMenu* menu = static_cast<RV_TContextMenu*>((new RV_TContextMenu)->init());
    menu->setContextMenuDelegate(delegate);
    menu->autorelease();
    return menu;
}

TContextMenuDelegate* RV_TContextMenu::contextMenuDelegate() const {
    return fContextMenuDelegate.Lock();
}

void RV_TContextMenu::setContextMenuDelegate(TContextMenuDelegate* delegate) {
    fContextMenuDelegate = TQOWeakPtr<TContextMenuDelegate>(delegate);
}
