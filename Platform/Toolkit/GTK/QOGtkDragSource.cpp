/*
 * Begins a GDK drag from a widget, supplies its data on request and reports its end once. The
 * provider object lists the MIME types of a DragContent and passes each request to its make
 * function, whose answer is written to the stream GDK gave. BeginDrag attaches a DragWatch to the
 * new drag; the drag's signals feed the watch's report, which runs the caller's callback and
 * leaves the last release to the run loop. On X11 the watch also holds grabs of Escape with
 * modifiers, given back when the drag ends or is destroyed.
 */
#include "Platform/Toolkit/GTK/QOGtkDragSource.h"

#include <gtk/gtk.h>

#include <gdk/x11/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

// GObject allocates this as plain memory and runs no C++ constructors or destructors, so the
// shared pointer is itself kept on the heap: init creates it and finalize deletes it. The parent
// must stay the first field for the casts to work.
struct QOGtkDragProvider {
    GdkContentProvider parent;
    std::shared_ptr<QOGtk::DragContent>* content;
};
struct QOGtkDragProviderClass {
    GdkContentProviderClass parent_class;
};
G_DEFINE_TYPE(QOGtkDragProvider, qo_gtk_drag_provider, GDK_TYPE_CONTENT_PROVIDER)

static void qo_gtk_drag_provider_init(QOGtkDragProvider* provider) {
    provider->content = new std::shared_ptr<QOGtk::DragContent>();
}

static void qo_gtk_drag_provider_finalize(GObject* object) {
    delete reinterpret_cast<QOGtkDragProvider*>(object)->content;
    G_OBJECT_CLASS(qo_gtk_drag_provider_parent_class)->finalize(object);
}

static GdkContentFormats* qo_gtk_drag_provider_ref_formats(GdkContentProvider* provider) {
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    // A provider without content offers an empty set of formats.
    if (auto& content = *reinterpret_cast<QOGtkDragProvider*>(provider)->content)
        for (const std::string& type : content->mimeTypes) gdk_content_formats_builder_add_mime_type(builder, type.c_str());
    return gdk_content_formats_builder_free_to_formats(builder);
}

namespace {

// Ends the request once the stream has taken all the bytes or failed. The task takes over the
// error, and the unref drops the reference held since the task was created, which also frees the
// bytes attached to it.
void OnDragValueWritten(GObject* stream, GAsyncResult* result, gpointer data) {
    GTask* task = G_TASK(data);
    GError* error = nullptr;
    if (g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error))
        g_task_return_boolean(task, TRUE);
    else
        g_task_return_error(task, error);
    g_object_unref(task);
}

} // namespace

static void qo_gtk_drag_provider_write_mime_type_async(GdkContentProvider* provider, const char* mimeType,
                                                       GOutputStream* stream, int priority, GCancellable* cancellable,
                                                       GAsyncReadyCallback callback, gpointer data) {
    GTask* task = g_task_new(provider, cancellable, callback, data);
    g_task_set_priority(task, priority);
    std::shared_ptr<QOGtk::DragContent> content = *reinterpret_cast<QOGtkDragProvider*>(provider)->content;
    bool offered = false;
    if (content)
        for (const std::string& type : content->mimeTypes) offered = offered || type == mimeType;
    // A refusal is also reported through the task, so GDK's callback still runs for the request.
    if (!offered || !content->make) {
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "cannot give \"%s\"", mimeType);
        g_object_unref(task);
        return;
    }
    // The answer may come after this function has returned, so the stream needs a reference of its
    // own. The callback gives up both that reference and the task's, so make has to call it
    // exactly once: a second call would use released objects, and no call would leave the request
    // pending.
    g_object_ref(stream);
    content->make(mimeType, [task, stream, priority](bool ok, std::string bytes) {
        if (!ok) {
            g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "the dragged item gave no data");
            g_object_unref(task);
            g_object_unref(stream);
            return;
        }
        // The bytes live with the task until the write completes.
        auto* held = new std::string(std::move(bytes));
        g_task_set_task_data(task, held, [](gpointer p) { delete static_cast<std::string*>(p); });
        g_output_stream_write_all_async(stream, held->data(), held->size(), priority, g_task_get_cancellable(task),
                                        OnDragValueWritten, task);
        // The pending write keeps its own reference to the stream.
        g_object_unref(stream);
    });
}

static gboolean qo_gtk_drag_provider_write_mime_type_finish(GdkContentProvider*, GAsyncResult* result, GError** error) {
    return g_task_propagate_boolean(G_TASK(result), error);
}

static void qo_gtk_drag_provider_class_init(QOGtkDragProviderClass* cls) {
    G_OBJECT_CLASS(cls)->finalize = qo_gtk_drag_provider_finalize;
    GdkContentProviderClass* provider = GDK_CONTENT_PROVIDER_CLASS(cls);
    provider->ref_formats = qo_gtk_drag_provider_ref_formats;
    provider->write_mime_type_async = qo_gtk_drag_provider_write_mime_type_async;
    provider->write_mime_type_finish = qo_gtk_drag_provider_write_mime_type_finish;
}

namespace QOGtk {

// The caller owns the returned reference.
GdkContentProvider* NewDragContentProvider(std::shared_ptr<DragContent> content) {
    auto* provider = static_cast<QOGtkDragProvider*>(g_object_new(qo_gtk_drag_provider_get_type(), nullptr));
    *provider->content = std::move(content);
    return GDK_CONTENT_PROVIDER(provider);
}

namespace {

// Holds the drag until its end has been reported, then lets it go from the run loop (never
// from inside GDK's own signal).
struct DragWatch {
    // Moved out when the end is reported, so it runs at most once.
    std::function<void(const DragEnd&)> ended;
    GdkDrag* drag = nullptr; // +1 until the end
    bool dropped = false;
    bool reported = false;
    // The X display's event hook that sees Escape during the drag (0: none).
    GdkDisplay* keyDisplay = nullptr;
    gulong keyHook = 0;
    int inputOpcode = 0;
    bool keysGrabbed = false;
    void stopWatchingKeys();
    // The first end to arrive wins and later ones are ignored. A performed drop that then finishes
    // gives dropped true and the selected action; a performed drop that is then cancelled gives
    // dropped false and action 0.
    void report(bool cancelled, bool byUser = false) {
        if (reported) return;
        reported = true;
        stopWatchingKeys();
        DragEnd end;
        end.dropped = dropped && !cancelled;
        end.userCancelled = cancelled && byUser;
        end.action = cancelled ? 0 : gdk_drag_get_selected_action(drag);
        // Releasing the drag can destroy this watch, which is stored on it, so the release waits
        // for the run loop.
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer d) -> gboolean {
            g_object_unref(d);
            return G_SOURCE_REMOVE;
        }, drag, nullptr);
        // The callback is moved to a local first, so it stays alive even if it spins the run loop
        // and the watch is deleted meanwhile.
        if (auto e = std::move(ended)) e(end);
    }
};

// On X11 the drag's own grab of Escape (without modifiers) keeps the key from every window while
// GDK never reads it, and Escape with a modifier held goes to whichever window has the keyboard's
// focus, which need not be ours. For the drag's length this process grabs Escape with the
// modifiers too, looks for the key among the display's events, and cancels the drag as the
// user's cancel, from the run loop.
constexpr unsigned kDragEscapeModifiers[] = {ShiftMask, ControlMask, ShiftMask | ControlMask, Mod1Mask,
                                             Mod1Mask | ShiftMask, Mod1Mask | ControlMask, Mod4Mask};
// X matches a key grab against the exact modifier state, so each combination is repeated with Caps
// Lock, the Mod2 modifier (usually Num Lock) and both. Seven combinations times four lock states
// make 28 grabs; Alt+Escape with Caps Lock on matches Mod1Mask | LockMask.
constexpr unsigned kDragEscapeLocks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

void GrabDragEscape(Display* xdisplay, bool grab) {
    const KeyCode code = XKeysymToKeycode(xdisplay, XK_Escape);
    // Key code 0 means AnyKey to XGrabKey, so going on without an Escape key in the keymap would
    // grab the whole keyboard.
    if (!code) return;
    const Window root = DefaultRootWindow(xdisplay);
    for (unsigned modifiers : kDragEscapeModifiers)
        for (unsigned locks : kDragEscapeLocks) {
            if (grab)
                XGrabKey(xdisplay, code, modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
            else
                XUngrabKey(xdisplay, code, modifiers | locks, root);
        }
}

// Called from report and again when the watch is destroyed; the cleared fields make the second
// call do nothing.
void DragWatch::stopWatchingKeys() {
    if (keyHook) g_signal_handler_disconnect(keyDisplay, keyHook);
    keyHook = 0;
    if (keysGrabbed) {
        // Another client's grab of one of the keys is no fault: that key stays its own.
        gdk_x11_display_error_trap_push(keyDisplay);
        GrabDragEscape(gdk_x11_display_get_xdisplay(keyDisplay), false);
        gdk_x11_display_error_trap_pop_ignored(keyDisplay);
        keysGrabbed = false;
    }
}

// The key code of a key press among the display's events (0: none): a core event of the grab,
// or an input extension event.
unsigned DragWatchPressedKey(const DragWatch& watch, const XEvent* xevent) {
    if (xevent->type == KeyPress) return xevent->xkey.keycode;
    if (xevent->type != GenericEvent) return 0;
    const XGenericEventCookie& cookie = xevent->xcookie;
    // Generic events are shared by all X extensions, so the opcode has to match before the event
    // type means anything. The data is null when the event's cookie has not been fetched.
    if (cookie.extension != watch.inputOpcode || cookie.evtype != XI_KeyPress || !cookie.data) return 0;
    const auto* key = static_cast<const XIDeviceEvent*>(cookie.data);
    // Auto-repeat counts as no key, so holding Escape down does not ask for a cancel again and
    // again.
    return key->flags & XIKeyRepeat ? 0 : unsigned(key->detail);
}

gboolean OnDragWatchXEvent(GdkX11Display*, const XEvent* xevent, gpointer data) {
    auto* watch = static_cast<DragWatch*>(data);
    if (watch->reported) return FALSE;
    const unsigned code = DragWatchPressedKey(*watch, xevent);
    Display* xdisplay = gdk_x11_display_get_xdisplay(watch->keyDisplay);
    // The key is looked up in group 0 at level 0, so held modifiers do not change the symbol
    // compared.
    if (!code || XkbKeycodeToKeysym(xdisplay, KeyCode(code), 0, 0) != XK_Escape) return FALSE;
    // The idle call holds its own reference to the drag, but the drag may end before it runs, so
    // the watch is looked up again and its reported flag checked. Two quick presses queue two
    // calls, and the second finds the end already reported.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer d) -> gboolean {
        auto* drag = static_cast<GdkDrag*>(d);
        auto* w = static_cast<DragWatch*>(g_object_get_data(G_OBJECT(drag), "rovan-drag-watch"));
        // This runs the same cancel handler that BeginDrag connected, so the end goes through
        // report as the user's cancel.
        if (w && !w->reported) g_signal_emit_by_name(drag, "cancel", GDK_DRAG_CANCEL_USER_CANCELLED);
        return G_SOURCE_REMOVE;
    }, g_object_ref(watch->drag), g_object_unref);
    // TRUE stops GDK from handling the event any further.
    return TRUE;
}

// On other display systems, or without the input extension, nothing is hooked or grabbed, and
// stopWatchingKeys later finds nothing to undo.
void WatchDragKeys(DragWatch* watch, GdkSurface* surface) {
    GdkDisplay* display = gdk_surface_get_display(surface);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    int event = 0, error = 0;
    if (!XQueryExtension(gdk_x11_display_get_xdisplay(display), "XInputExtension", &watch->inputOpcode, &event,
                         &error))
        return;
    watch->keyDisplay = display;
    watch->keyHook = g_signal_connect(display, "xevent", G_CALLBACK(OnDragWatchXEvent), watch);
    // A combination another client has already grabbed raises an X error; the trap discards it and
    // the other grabs still hold.
    gdk_x11_display_error_trap_push(display);
    GrabDragEscape(gdk_x11_display_get_xdisplay(display), true);
    gdk_x11_display_error_trap_pop_ignored(display);
    watch->keysGrabbed = true;
}

} // namespace

// Returns null when the drag cannot start, and `ended` is then never called. Otherwise the result
// is borrowed: the watch holds the reference and drops it after the end, so a caller that keeps
// the drag longer needs its own.
GdkDrag* BeginDrag(GtkWidget* area, GdkEvent* event, GdkContentProvider* provider, unsigned actions, double x,
                   double y, GdkPaintable* icon, int hotX, int hotY, std::function<void(const DragEnd&)> ended) {
    GtkNative* native = area ? gtk_widget_get_native(area) : nullptr;
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkDevice* device = event ? gdk_event_get_device(event) : nullptr;
    if (!surface || !device) return nullptr;
    // A drag follows a pointer, so an event from a keyboard is replaced by the pointer of the same
    // seat.
    if (gdk_device_get_source(device) == GDK_SOURCE_KEYBOARD) device = gdk_seat_get_pointer(gdk_device_get_seat(device));
    double ax = 0, ay = 0, tx = 0, ty = 0;
    // Two steps lead from the widget to the surface: into the native widget's coordinates, then
    // past the offset at which that widget sits in its surface. For a point (100, 50) in an area
    // 40 below the window's top, with an offset of (12, 12), this gives (100, 90) and then (112,
    // 102).
    gtk_widget_translate_coordinates(area, GTK_WIDGET(native), x, y, &ax, &ay);
    gtk_native_get_surface_transform(native, &tx, &ty);
    const double sx = ax + tx, sy = ay + ty;
    GdkDrag* drag = gdk_drag_begin(surface, device, provider, GdkDragAction(actions), sx, sy);
    if (!drag) return nullptr;
    if (icon) gtk_drag_icon_set_from_paintable(drag, icon, hotX, hotY);
    // The braces fill the first two fields by position, so `ended` and `drag` must stay first in
    // DragWatch.
    auto* watch = new DragWatch{std::move(ended), drag};
    g_signal_connect(drag, "drop-performed",
                     G_CALLBACK(+[](GdkDrag*, gpointer data) { static_cast<DragWatch*>(data)->dropped = true; }),
                     watch);
    g_signal_connect(drag, "dnd-finished",
                     G_CALLBACK(+[](GdkDrag* d, gpointer data) { (void)d;
                         static_cast<DragWatch*>(data)->report(false); }),
                     watch);
    g_signal_connect(
        drag, "cancel",
        G_CALLBACK(+[](GdkDrag* d, GdkDragCancelReason reason, gpointer data) { (void)d;
            static_cast<DragWatch*>(data)->report(true, reason == GDK_DRAG_CANCEL_USER_CANCELLED); }),
        watch);
    // The watch goes with the drag, which the watch's reference keeps until its end.
    g_object_set_data_full(G_OBJECT(drag), "rovan-drag-watch", watch, [](gpointer data) {
        auto* w = static_cast<DragWatch*>(data);
        // Covers a drag destroyed before any end was reported: the event hook holds a bare pointer
        // to the watch and has to be gone before the delete.
        w->stopWatchingKeys();
        delete w;
    });
    WatchDragKeys(watch, surface);
    return drag;
}

} // namespace QOGtk
