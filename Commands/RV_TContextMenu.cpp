#include "Commands/RV_TContextMenu.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QODate.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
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

void RV_TContextMenu::configureFromMenuNeedsUpdate_clickedView_container_event_selectedNodes(
    TContextMenuDelegate* delegate, QOView* clickedView, bool container, QOEvent* event, const TRENodeVector& nodes) {
    (void)event;
    removeAllItems();
    if (delegate) setContextMenuDelegate(delegate);
    fConfiguredNodes = nodes;
    fConfiguredForContainer = container;
    fConfiguredClickedView = TQOWeakPtr<QOView>(clickedView);
    ++fConfigurationCount;
}

void RV_TContextMenu::showContextMenuInView_atPoint(QOView* view, const QOPoint* point) {
    if (!view || !point) return;
    QOWindow* window = view->window();
    QOEvent* event = QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeRightMouseDown, view->convertPoint_toView(*point, nullptr), 0,
            QODate::timeIntervalSinceReferenceDateNow(), window ? window->windowNumber() : 0,
            QOGraphicsContext::currentContext(), 0, 1, 1.0f);
    QOApp->postEvent_atStart(event, false);
}

bool RV_TContextMenu::allowContextualMenuForEvent(QOEvent* event) {
    constexpr QOEventModifierFlags kRefusing =
        QOEventModifierFlagShift | QOEventModifierFlagOption | QOEventModifierFlagCommand;
    return !event || !(event->modifierFlags() & kRefusing);
}

bool RV_TContextMenu::handleMouseDownAsRightMouseDown(QOEvent* event) {
    constexpr QOEventModifierFlags kMask = QOEventModifierFlagShift | QOEventModifierFlagControl |
                                           QOEventModifierFlagOption | QOEventModifierFlagCommand;
    if (!event || event->type() != QOEventTypeLeftMouseDown) return false;
    if ((event->modifierFlags() & kMask) != QOEventModifierFlagControl) return false;
    QOEvent* rightMouseDown = QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeRightMouseDown, event->locationInWindow(), event->modifierFlags(), event->timestamp(),
            event->windowNumber(), nullptr, event->eventNumber(), event->clickCount(), event->pressure());
    if (QOApp) QOApp->sendEvent(rightMouseDown);
    return true;
}
