// The question of a network mount (a server asking for a user, a password, a domain) as a dialog
// of the GTK backend. The node layer calls the handler on its network thread; the dialog is made
// and answered on the main thread, and its answer goes back exactly once (Return in a field or
// the connect button answers; Escape, the cancel button or closing it cancels).
#include "Platform/Mounting/RemvaneMount.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/GTK/QOGtkBackend.h"

#include <gtk/gtk.h>

#include <memory>

namespace {

std::string Text(const char* key) {
    QOString* k = QOString::stringWithUTF8String(key);
    QOString* text = QOBundle::libraryBundle()->localizedStringForKey_value_table(k, k, nullptr);
    return text ? text->utf8() : key;
}

struct Dialog {
    GtkWidget* window = nullptr;
    GtkWidget* user = nullptr;
    GtkWidget* domain = nullptr;
    GtkWidget* password = nullptr;
    std::function<void(const NodeMountAnswer&)> reply;

    void finish(bool answered) {
        if (!reply) return;
        NodeMountAnswer a;
        a.answered = answered;
        if (answered) {
            if (user) a.user = gtk_editable_get_text(GTK_EDITABLE(user));
            if (domain) a.domain = gtk_editable_get_text(GTK_EDITABLE(domain));
            if (password) a.password = gtk_editable_get_text(GTK_EDITABLE(password));
        }
        auto done = std::move(reply);
        reply = nullptr;
        done(a);
        // The password leaves the entry with the answer.
        if (password) gtk_editable_set_text(GTK_EDITABLE(password), "");
        gtk_window_destroy(GTK_WINDOW(window));
    }
};

GtkWidget* AddRow(GtkWidget* grid, int row, const char* key, GtkWidget* field) {
    // Return in a field answers the question (the dialog's default button).
    g_object_set(field, "activates-default", TRUE, nullptr);
    GtkWidget* label = gtk_label_new(Text(key).c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
    gtk_widget_set_hexpand(field, true);
    gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
    return field;
}

void Ask(const NodeMountQuestion& q, std::function<void(const NodeMountAnswer&)> reply) {
    auto* d = new Dialog;
    d->reply = std::move(reply);
    d->window = gtk_window_new();
    gtk_window_set_modal(GTK_WINDOW(d->window), true);
    gtk_window_set_title(GTK_WINDOW(d->window), Text("NS_MOUNT_TITLE").c_str());
    g_object_set_data_full(G_OBJECT(d->window), "rovan-dialog", d, [](gpointer p) {
        auto* dialog = static_cast<Dialog*>(p);
        if (dialog->reply) dialog->reply(NodeMountAnswer{}); // closed: cancelled
        delete dialog;
    });
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    for (auto margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                        gtk_widget_set_margin_end})
        margin(box, 18);
    // The server's name is shown as text: whatever bytes it has are not markup.
    std::string title = Text("NS_MOUNT_PROMPT");
    const size_t at = title.find("^0");
    gchar* shown = g_utf8_make_valid(q.serverName.data(), gssize(q.serverName.size()));
    if (at != std::string::npos) title.replace(at, 2, shown);
    g_free(shown);
    GtkWidget* prompt = gtk_label_new(title.c_str());
    gtk_label_set_wrap(GTK_LABEL(prompt), true);
    gtk_box_append(GTK_BOX(box), prompt);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    int row = 0;
    if (q.asksUserName) {
        d->user = AddRow(grid, row++, "NS_MOUNT_USER", gtk_entry_new());
        gtk_editable_set_text(GTK_EDITABLE(d->user), q.defaultUser.c_str());
    }
    if (q.asksDomain) {
        d->domain = AddRow(grid, row++, "NS_MOUNT_DOMAIN", gtk_entry_new());
        gtk_editable_set_text(GTK_EDITABLE(d->domain), q.defaultDomain.c_str());
    }
    if (q.asksPassword) d->password = AddRow(grid, row++, "NS_MOUNT_PASSWORD", gtk_password_entry_new());
    gtk_box_append(GTK_BOX(box), grid);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* cancel = gtk_button_new_with_label(Text("NS_MOUNT_CANCEL").c_str());
    GtkWidget* connect = gtk_button_new_with_label(Text("NS_MOUNT_CONNECT").c_str());
    g_signal_connect(cancel, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer p) { static_cast<Dialog*>(p)->finish(false); }), d);
    g_signal_connect(connect, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer p) { static_cast<Dialog*>(p)->finish(true); }), d);
    gtk_box_append(GTK_BOX(buttons), cancel);
    gtk_box_append(GTK_BOX(buttons), connect);
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(GTK_WINDOW(d->window), box);
    gtk_window_set_default_widget(GTK_WINDOW(d->window), connect);
    // Escape cancels, wherever the focus is.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                         gtk_callback_action_new(
                             +[](GtkWidget*, GVariant*, gpointer p) -> gboolean {
                                 static_cast<Dialog*>(p)->finish(false);
                                 return TRUE;
                             },
                             d, nullptr)));
    gtk_widget_add_controller(d->window, keys);
    gtk_window_present(GTK_WINDOW(d->window));
}

} // namespace

namespace QOGtk {

void InstallMountQuestionDialog() {
    NodeSetMountQuestionHandler([](const NodeMountQuestion& q,
                                   std::function<void(const NodeMountAnswer&)> reply) {
        // To the main thread, where the display is.
        auto* call = new std::pair<NodeMountQuestion, std::function<void(const NodeMountAnswer&)>>(
            q, std::move(reply));
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer p) -> gboolean {
                auto* c =
                    static_cast<std::pair<NodeMountQuestion, std::function<void(const NodeMountAnswer&)>>*>(
                        p);
                Ask(c->first, std::move(c->second));
                return G_SOURCE_REMOVE;
            },
            call,
            [](gpointer p) {
                delete static_cast<
                    std::pair<NodeMountQuestion, std::function<void(const NodeMountAnswer&)>>*>(p);
            });
    });
}

void InstallMountOperationProvider() {
    RemvaneSetMountOperationProvider([]() -> GMountOperation* {
        // Called on the main thread: GTK's own credentials dialog, over the active window.
        GtkWindow* parent = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w && !parent; w = w->next)
            if (gtk_window_is_active(GTK_WINDOW(w->data))) parent = GTK_WINDOW(w->data);
        g_list_free(windows);
        return gtk_mount_operation_new(parent);
    });
}

} // namespace QOGtk
