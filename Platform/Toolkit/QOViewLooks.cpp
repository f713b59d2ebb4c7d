// Views: the shadow cast through a layer, accessibility hit testing and the standard role
// descriptions.
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <cstring>

// Without a shadow only the opacity is cleared: the old colour, offset and radius stay on the
// layer but can't be seen at zero opacity.
void QOView::_applyShadowToLayer() {
    QOLayer* l = layer();
    if (!l) return;
    const QOShadow* s = shadow();
    if (!s) {
        l->setShadowOpacity(0);
        return;
    }
    // The layer's radius blurs as the context's blur radius does.
    const QOColor::Components c = s->shadowColor()->components();
    // The colour's alpha goes into the opacity instead, and the colour itself is made opaque. A
    // black shadow with alpha 0.3 becomes opaque black at opacity 0.3; keeping the alpha in both
    // places would apply it twice, for about 0.09.
    l->setShadowColor(QOColor::colorWithSRGBRed_green_blue_alpha(c[0], c[1], c[2], 1));
    l->setShadowOpacity(float(c[3]));
    l->setShadowOffset(s->shadowOffset());
    l->setShadowRadius(s->shadowBlurRadius());
}

// Takes a screen point, converts it to window coordinates and then to those of the superview,
// which is the space hitTest is given. A view without a superview is given the window point
// itself. A view that is hidden or in no window is never hit.
QOObject* QOView::accessibilityHitTest(QOPoint point) {
    QOWindow* w = window();
    if (!w || isHiddenOrHasHiddenAncestor()) return nullptr;
    const QOPoint inWindow = w->convertPointFromScreen(point);
    QOView* parent = superview();
    const QOPoint inParent = parent ? parent->convertPoint_fromView(inWindow, nullptr) : inWindow;
    QOView* hit = hitTest(inParent);
    if (!hit) return nullptr;
    // The nearest accessibility element from the hit view up to this one.
    for (QOView* v = hit; v; v = v->superview()) {
        // Stops before testing this view, which is returned below whether or not it is an
        // accessibility element itself.
        if (v == this) break;
        if (v->isAccessibilityElement()) return v;
    }
    return this;
}

// A missing or unlisted role gives an empty string, never null. The key doubles as the fallback
// value, so a slider without a translation reads AXRoleSlider.
QOString* QOView::accessibilityRoleDescription() const {
    struct Entry {
        const char* role;
        const char* key;
    };
    static constexpr Entry kRoles[] = {
        {"button", "AXRoleButton"},
        {"checkBox", "AXRoleCheckBox"},
        {"radioButton", "AXRoleRadioButton"},
        {"popUpButton", "AXRolePopUpButton"},
        {"slider", "AXRoleSlider"},
        {"group", "AXRoleGroup"},
        {"image", "AXRoleImage"},
        {"textField", "AXRoleTextField"},
        {"progressIndicator", "AXRoleProgressIndicator"},
    };
    QOString* role = accessibilityRole();
    if (!role) return QOString::emptyString();
    const std::string r = role->utf8();
    for (const Entry& e : kRoles)
        if (r == e.role) {
            QOString* key = QOString::stringWithUTF8String(e.key);
            return QOBundle::libraryBundle()->localizedStringForKey_value_table(key, key, QOSTR("Toolkit"));
        }
    return QOString::emptyString();
}

// The event goes on to the responder's own handling only if no view up the chain offered a menu.
void QOView::rightMouseDown(QOEvent* event) {
    if (_popUpContextMenuForEvent(event)) return;
    QOResponder::rightMouseDown(event);
}

// The nearest menu wins, searching from this view outwards. The view, the menu and the menu's
// owner are held across the pop-up, so that none is freed if something done while it is open
// removes them.
bool QOView::_popUpContextMenuForEvent(QOEvent* event) {
    QOStrong<QOView> keep(this);
    for (QOView* v = this; v; v = v->superview()) {
        if (QOMenu* menu = v->menuForEvent(event)) {
            QOStrong<QOMenu> held(menu);
            QOStrong<QOView> owner(v);
            QOMenu::popUpContextMenu_withEvent_forView(menu, event, v);
            return true;
        }
    }
    return false;
}
