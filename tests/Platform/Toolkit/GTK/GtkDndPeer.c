/* A plain GTK 4 program that drags and takes file lists as the desktop's file managers do: the
 * display tests' other program. Its window is two halves side by side: the left one is a drag
 * source (a file list, a text or an address, as the command line chooses), the right one a drop
 * target for file lists with copy, move and link. It prints, one line each, to standard output:
 *
 *   ready WIDTH HEIGHT          the window is mapped (its size in pixels)
 *   drop ACTION URI             a file of a list dropped on the right half
 *   drop-end COUNT              the end of that list
 *   drag-end ACTION             a drag from the left half ended with ACTION (none, copy, move, link)
 *
 * Usage: rovan-dnd-peer [--title TITLE] [--files URI...] [--text TEXT] [--address URL]
 */
#include <gtk/gtk.h>

#include <stdio.h>
#include <string.h>

static GPtrArray* gFiles;
static const char* gText;
static const char* gAddress;

static const char* PeerActionName(GdkDragAction action) {
    if (action & GDK_ACTION_COPY) return "copy";
    if (action & GDK_ACTION_MOVE) return "move";
    if (action & GDK_ACTION_LINK) return "link";
    return "none";
}

static GdkContentProvider* PeerPrepare(GtkDragSource* source, double x, double y, gpointer data) {
    (void)source, (void)x, (void)y, (void)data;
    if (gFiles && gFiles->len) {
        GSList* list = NULL;
        for (guint i = gFiles->len; i > 0; i--) list = g_slist_prepend(list, g_file_new_for_uri(gFiles->pdata[i - 1]));
        GdkFileList* files = gdk_file_list_new_from_list(list);
        g_slist_free_full(list, g_object_unref);
        GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
        g_boxed_free(GDK_TYPE_FILE_LIST, files);
        return provider;
    }
    if (gAddress) {
        /* An address as browsers offer it: a one-line URI list and its text. */
        char* list = g_strconcat(gAddress, "\r\n", NULL);
        GBytes* bytes = g_bytes_new_take(list, strlen(list));
        GdkContentProvider* providers[2] = {gdk_content_provider_new_for_bytes("text/uri-list", bytes),
                                            gdk_content_provider_new_typed(G_TYPE_STRING, gAddress)};
        g_bytes_unref(bytes);
        return gdk_content_provider_new_union(providers, 2);
    }
    if (gText) return gdk_content_provider_new_typed(G_TYPE_STRING, gText);
    return NULL;
}

static void PeerDragEnd(GtkDragSource* source, GdkDrag* drag, gboolean deleteData, gpointer data) {
    (void)source, (void)deleteData, (void)data;
    printf("drag-end %s\n", PeerActionName(gdk_drag_get_selected_action(drag)));
}

static gboolean PeerDragCancel(GtkDragSource* source, GdkDrag* drag, GdkDragCancelReason reason, gpointer data) {
    (void)source, (void)drag, (void)data;
    (void)reason;
    printf("drag-end none\n");
    return FALSE;
}

/* The action a drop is finished with: the first of copy, move and link the source allows. */
static GdkDragAction PeerChooseAction(GdkDrop* drop) {
    const GdkDragAction offered = gdk_drop_get_actions(drop);
    if (offered & GDK_ACTION_COPY) return GDK_ACTION_COPY;
    if (offered & GDK_ACTION_MOVE) return GDK_ACTION_MOVE;
    if (offered & GDK_ACTION_LINK) return GDK_ACTION_LINK;
    return 0;
}

static gboolean PeerDrop(GtkDropTarget* target, const GValue* value, double x, double y, gpointer data) {
    (void)x, (void)y, (void)data;
    GdkDrop* drop = gtk_drop_target_get_current_drop(target);
    const char* action = PeerActionName(drop ? PeerChooseAction(drop) : 0);
    if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
    GSList* files = gdk_file_list_get_files(g_value_get_boxed(value));
    int count = 0;
    for (GSList* l = files; l; l = l->next, count++) {
        char* uri = g_file_get_uri(l->data);
        printf("drop %s %s\n", action, uri);
        g_free(uri);
    }
    g_slist_free(files);
    printf("drop-end %d\n", count);
    return TRUE;
}

static void PeerMapped(GtkWidget* window, gpointer data) {
    (void)data;
    printf("ready %d %d\n", gtk_widget_get_width(window), gtk_widget_get_height(window));
}

static void PeerActivate(GtkApplication* app, gpointer title) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 200);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    GtkWidget* left = gtk_label_new("drag from here");
    GtkWidget* right = gtk_label_new("drop here");
    gtk_widget_set_hexpand(left, TRUE);
    gtk_widget_set_vexpand(left, TRUE);
    gtk_widget_set_hexpand(right, TRUE);
    gtk_box_append(GTK_BOX(box), left);
    gtk_box_append(GTK_BOX(box), right);
    gtk_window_set_child(GTK_WINDOW(window), box);

    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
    g_signal_connect(source, "prepare", G_CALLBACK(PeerPrepare), NULL);
    g_signal_connect(source, "drag-end", G_CALLBACK(PeerDragEnd), NULL);
    g_signal_connect(source, "drag-cancel", G_CALLBACK(PeerDragCancel), NULL);
    gtk_widget_add_controller(left, GTK_EVENT_CONTROLLER(source));

    GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
    g_signal_connect(target, "drop", G_CALLBACK(PeerDrop), NULL);
    gtk_widget_add_controller(right, GTK_EVENT_CONTROLLER(target));

    g_signal_connect_after(window, "map", G_CALLBACK(PeerMapped), NULL);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    const char* title = "rovan-dnd-peer";
    gFiles = g_ptr_array_new();
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--title") && i + 1 < argc) {
            title = argv[++i];
        } else if (!strcmp(argv[i], "--text") && i + 1 < argc) {
            gText = argv[++i];
        } else if (!strcmp(argv[i], "--address") && i + 1 < argc) {
            gAddress = argv[++i];
        } else if (!strcmp(argv[i], "--files")) {
            while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0) g_ptr_array_add(gFiles, argv[++i]);
        } else {
            fprintf(stderr, "usage: rovan-dnd-peer [--title TITLE] [--files URI...] [--text TEXT] [--address URL]\n");
            return 2;
        }
    }
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(PeerActivate), (gpointer)title);
    const int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    return status;
}
