// The peer of the benchmarks of the collection and icon views: GTK 4's GtkGridView over a
// GtkSortListModel of a GtkDirectoryList of a folder (the GTK library only), an icon and a label
// per item, 100 x 100, in an 800 x 600 window. Its sorter compares display names (either way) or
// sizes (largest first) as a re-sort asks.
#pragma once

#include "bench/BenchDataSourceSupport.h"

#include <gtk/gtk.h>

#include <string>

namespace rovanbench {

// Builds a GTK window that shows a folder as a grid and lets a benchmark drive it frame by frame.
// Constructing PeerGrid starts the directory read and chains the models into the view; present()
// must come before nextFrame(), because it connects the handler that advances the paint count
// nextFrame() waits on. Waiting goes through spinUntil(), which runs the default main context on
// the calling thread and answers false once the deadline has passed. The comparers order the
// items: PeerCompare takes its direction in the user-data pointer, where nonzero flips the sign.
inline int PeerCompare(gconstpointer a, gconstpointer b, gpointer reversed) {
    const char* na = g_file_info_get_display_name(G_FILE_INFO(const_cast<gpointer>(a)));
    const char* nb = g_file_info_get_display_name(G_FILE_INFO(const_cast<gpointer>(b)));
    const int c = g_utf8_collate(na, nb);
    return GPOINTER_TO_INT(reversed) ? -c : c;
}

// Largest first, then by name.
inline int PeerCompareSize(gconstpointer a, gconstpointer b, gpointer) {
    const goffset sa = g_file_info_get_size(G_FILE_INFO(const_cast<gpointer>(a)));
    const goffset sb = g_file_info_get_size(G_FILE_INFO(const_cast<gpointer>(b)));
    // Compared rather than subtracted, since a goffset difference may not fit an int. Sizes 500
    // and 200 give -1, so the 500 comes first.
    if (sa != sb) return sa > sb ? -1 : 1;
    return PeerCompare(a, b, GINT_TO_POINTER(0));
}

// Setup and AfterPaint hold this object's address, so it must stay where it was constructed until
// it is destroyed.
struct PeerGrid {
    GtkWidget* window = nullptr;
    GtkWidget* scrolled = nullptr;
    GtkDirectoryList* list = nullptr;
    GtkCustomSorter* sorter = nullptr;
    // Counts the cells built, not the items shown: the view reuses a cell by binding it to another
    // item.
    size_t made = 0;
    long paints = 0;
    gulong paintHandler = 0;

    static void Setup(GtkSignalListItemFactory*, GtkListItem* item, gpointer self) {
        static_cast<PeerGrid*>(self)->made++;
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_widget_set_size_request(box, 100, 100);
        GtkWidget* icon = gtk_image_new_from_icon_name("text-x-generic");
        gtk_image_set_pixel_size(GTK_IMAGE(icon), 64);
        gtk_box_append(GTK_BOX(box), icon);
        gtk_box_append(GTK_BOX(box), gtk_label_new(""));
        gtk_list_item_set_child(item, box);
    }
    // Relies on Setup appending the label after the icon. A reused cell still has its previous
    // name until this replaces it.
    static void Bind(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
        GtkWidget* box = gtk_list_item_get_child(item);
        GtkWidget* label = gtk_widget_get_last_child(box);
        gtk_label_set_text(GTK_LABEL(label),
                           g_file_info_get_display_name(G_FILE_INFO(gtk_list_item_get_item(item))));
    }
    static void AfterPaint(GdkFrameClock*, gpointer self) { static_cast<PeerGrid*>(self)->paints++; }

    explicit PeerGrid(const std::string& path) {
        GFile* dir = g_file_new_for_path(path.c_str());
        // The comparers and Bind can read only what is asked for here, so a new sort key needs its
        // attribute added.
        list = gtk_directory_list_new("standard::display-name,standard::icon,standard::size", dir);
        g_object_unref(dir);
        sorter = gtk_custom_sorter_new(PeerCompare, GINT_TO_POINTER(0), nullptr);
        GtkSortListModel* sorted = gtk_sort_list_model_new(G_LIST_MODEL(list), GTK_SORTER(sorter));
        // The sort model took over the reference from the constructor; this one belongs to the
        // member and is dropped in the destructor. The list gets the same below.
        g_object_ref(sorter);
        GtkNoSelection* selection = gtk_no_selection_new(G_LIST_MODEL(sorted));
        GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
        g_signal_connect(factory, "setup", G_CALLBACK(Setup), this);
        g_signal_connect(factory, "bind", G_CALLBACK(Bind), this);
        GtkWidget* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(selection), factory);
        // GTK's default limit of 7 columns is below the 8 cells of 100 that could fit in 800
        // pixels; with 64 the width decides.
        gtk_grid_view_set_max_columns(GTK_GRID_VIEW(grid), 64);
        scrolled = gtk_scrolled_window_new();
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), grid);
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        gtk_window_set_child(GTK_WINDOW(window), scrolled);
        g_object_ref(list);
    }
    // Presents the window (first) and waits until the directory is read and a frame drew it.
    bool present() {
        gtk_window_present(GTK_WINDOW(window));
        if (!spinUntil([&] { return gtk_widget_get_mapped(window); })) return false;
        // The frame clock exists only once the window is realized, hence the wait for mapping
        // above.
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
        paintHandler = g_signal_connect(clock, "after-paint", G_CALLBACK(AfterPaint), this);
        if (!spinUntil([&] { return !gtk_directory_list_is_loading(list); })) return false;
        // Asked for after loading ends, so the frame waited for comes after the last item arrived.
        return nextFrame();
    }
    bool nextFrame() {
        // Read before the draw is queued, so that only a later paint ends the wait.
        const long before = paints;
        gtk_widget_queue_draw(window);
        return spinUntil([&] { return paints > before; });
    }
    template <class F> bool spinUntil(F done) {
        const double deadline = rovanbench::NowMs() + 120000;
        while (!done()) {
            if (rovanbench::NowMs() > deadline) return false;
            // TRUE sleeps until a source is ready instead of burning CPU.
            g_main_context_iteration(nullptr, TRUE);
        }
        return true;
    }
    ~PeerGrid() {
        // Must precede the destroy, while the window still has its clock. Zero means present()
        // never got as far as connecting.
        if (paintHandler) g_signal_handler_disconnect(gtk_widget_get_frame_clock(window), paintHandler);
        gtk_window_destroy(GTK_WINDOW(window));
        g_object_unref(list);
        g_object_unref(sorter);
        // Runs what the teardown left pending, without blocking, so it does not spill into the
        // next measurement.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
};

} // namespace rovanbench
