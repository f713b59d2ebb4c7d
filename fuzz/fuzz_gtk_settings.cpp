// What the desktop tells the window backend: the settings portal's replies and "SettingChanged"
// values (any variant type, in any serialised bytes), "gtk-decoration-layout" texts and the title
// bar click settings. A colour scheme is one of 0, 1, 2 or none (-1); a layout lists each known
// title bar button at most once, and the buttons laid out from it stand inside the title bar
// without overlapping.
//
// Input, by lines: 0 is a decoration layout text, 1 a title bar click setting; the whole input is
// also read as a serialised variant, given to the portal's readers as a reply and as a signal's
// value.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Toolkit/GTK/QOGtkPortal.h"
#include "Platform/Toolkit/GTK/QOGtkTitlebar.h"
#include "Platform/Toolkit/GTK/QOGtkTranslate.h"

#include "Platform/Toolkit/QOWindow.h"

#include <glib.h>

#include <string>

namespace {
void CheckScheme(int scheme) {
    QO_FATAL_CHECK(scheme >= -1 && scheme <= 2, "a colour scheme out of range: " + std::to_string(scheme));
}
} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string layoutText(rovanfuzz::Lines(data, size)[0]);
    const QOGtk::DecorationLayout layout = QOGtk::ParseDecorationLayout(layoutText.c_str());
    const std::string all = layout.left + layout.right;
    for (size_t i = 0; i < all.size(); i++) {
        QO_FATAL_CHECK(all[i] == 'm' || all[i] == 'x' || all[i] == 'c', "an unknown button in " + layoutText);
        QO_FATAL_CHECK(all.find(all[i], i + 1) == std::string::npos, "a button listed twice: " + layoutText);
    }
    const QOSize frame{240, 120};
    const unsigned long style = QOWindowStyleMaskTitled | QOWindowStyleMaskClosable |
                                QOWindowStyleMaskMiniaturizable | QOWindowStyleMaskResizable;
    const auto buttons = QOGtk::TitlebarButtons(frame, style, layout.left, layout.right);
    const QORect bar = QOGtk::TitlebarRect(frame, style);
    QO_FATAL_CHECK(buttons.size() == all.size(), "a listed button not laid out: " + layoutText);
    for (size_t i = 0; i < buttons.size(); i++) {
        QO_FATAL_CHECK(QORectContainsRect(bar, buttons[i].rect), "a button outside the bar: " + layoutText);
        for (size_t j = i + 1; j < buttons.size(); j++)
            QO_FATAL_CHECK(!QOIntersectsRect(buttons[i].rect, buttons[j].rect),
                           "buttons overlap: " + layoutText);
    }
    const std::string setting(rovanfuzz::Lines(data, size)[1]);
    const QOGtk::TitlebarAction action = QOGtk::ParseTitlebarAction(setting.c_str());
    QO_FATAL_CHECK(action >= QOGtk::TitlebarAction::Nothing && action <= QOGtk::TitlebarAction::Menu,
                   "an unknown title bar action");

    // Bytes from another process: any serialised variant, made trusted only in its normal form.
    GBytes* bytes = g_bytes_new(data, size);
    GVariant* raw = g_variant_new_from_bytes(G_VARIANT_TYPE_VARIANT, bytes, FALSE);
    g_bytes_unref(bytes);
    GVariant* value = g_variant_get_normal_form(raw);
    g_variant_unref(raw);
    GVariant* reply = g_variant_ref_sink(g_variant_new("(v)", value));
    CheckScheme(QOGtkColorSchemeFromReply(reply));
    GVariant* inner = g_variant_get_variant(value);
    GVariant* direct = g_variant_ref_sink(g_variant_new("(v)", inner));
    CheckScheme(QOGtkColorSchemeFromReply(direct));
    GVariant* signal =
        g_variant_ref_sink(g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", inner));
    CheckScheme(QOGtkColorSchemeFromSettingChanged(signal));
    CheckScheme(QOGtkColorSchemeFromSettingChanged(value));
    CheckScheme(QOGtkColorSchemeFromReply(inner));
    g_variant_unref(signal);
    g_variant_unref(direct);
    g_variant_unref(reply);
    g_variant_unref(inner);
    g_variant_unref(value);
}
