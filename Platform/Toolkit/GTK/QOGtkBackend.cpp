// The GTK 4 window backend: surfaces, presenting and painting, input, focus and modality, child
// surfaces, sheets, cursors, screens, settings and the display going away.
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Platform/Toolkit/GTK/QOGtkDragAndDrop.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/GTK/QOGtkPortal.h"
#include "Platform/Toolkit/GTK/QOGtkTextInput.h"
#include "Platform/Toolkit/GTK/QOGtkTitlebar.h"
#include "Platform/Toolkit/GTK/QOGtkTranslate.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODisplayPass.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Toolkit/QOWindowBuffers.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <cairo.h>
#include <gdk/wayland/gdkwayland.h>
#include <glib-unix.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

namespace {

QOGtkBackend* gCurrent = nullptr;

// The window system's record of an event, held while the toolkit's event lives.
class QOGtkNativeEvent final : public QONativeEvent {
    QO_CLASS(QOGtkNativeEvent, QONativeEvent)
public:
    QOGtkNativeEvent* initWithEvent(GdkEvent* event) {
        fEvent = gdk_event_ref(event);
        return this;
    }
    GdkEvent* event() const { return fEvent; }

protected:
    ~QOGtkNativeEvent() override {
        if (fEvent) gdk_event_unref(fEvent);
    }

private:
    GdkEvent* fEvent = nullptr;
};
QO_DEFINE_CLASS(QOGtkNativeEvent, QONativeEvent)
QO_END_CLASS

GdkEvent* GdkEventOf(QOEvent* event) {
    QONativeEvent* native = event ? event->_nativeEvent() : nullptr;
    if (!native || !native->isKindOfClass(QOGtkNativeEvent::Class())) return nullptr;
    return static_cast<QOGtkNativeEvent*>(native)->event();
}

void AttachNative(QOEvent* event, GdkEvent* gdkEvent) {
    QOStrong<QOGtkNativeEvent> native =
        QOStrong<QOGtkNativeEvent>::Adopt((new QOGtkNativeEvent)->initWithEvent(gdkEvent));
    event->_setNativeEvent(native);
}

// The backend's own look for its widgets: the drawing areas are the whole picture, so GTK's
// popovers and window backgrounds draw nothing of their own.
const char* const kCSS = R"css(
window.rovan-window, window.rovan-window.background { background: none; }
window.rovan-window.solid-csd { padding: 0; border: none; margin: 0; box-shadow: none; border-radius: 0; }
.rovan-titlebar { min-height: 0; min-width: 0; padding: 0; margin: 0; border: none; background: none; box-shadow: none; }
popover.rovan-bare, popover.rovan-bare.background { background: none; padding: 0; margin: 0; border: none; box-shadow: none; }
popover.rovan-bare > contents { background: none; padding: 0; margin: 0; border: none; box-shadow: none; border-radius: 0; min-width: 0; min-height: 0; }
popover.rovan-bare > arrow { background: none; border: none; min-width: 0; min-height: 0; }
)css";

// GDK's I/O error handler ends the process at once; ours writes the pending preferences first
// and says what happened. Nothing may talk to the display any more.
[[noreturn]] void DisplayLost(const char* variable) {
    QOPreferences::SynchronizeAllPendingChanges();
    const char* name = getenv(variable);
    std::fprintf(stderr, "lost the connection to the display %s\n", name ? name : "");
    std::fflush(stderr);
    _exit(3);
}

int OnXIOError(Display*) { DisplayLost("DISPLAY"); }

// A Wayland display has no such handler: GDK ends the process itself once the compositor's socket
// fails. This watch polls the same socket ahead of GDK's events and answers a hang-up or an error
// first, the same way as on X11. A socket that merely has events to read is left to GDK.
gboolean OnWaylandSocket(gint, GIOCondition condition, gpointer) {
    if (condition & (G_IO_HUP | G_IO_ERR | G_IO_NVAL)) DisplayLost("WAYLAND_DISPLAY");
    return G_SOURCE_CONTINUE;
}

void WatchWaylandDisplay(GdkDisplay* display) {
    wl_display* wayland = gdk_wayland_display_get_wl_display(display);
    if (!wayland) return;
    GSource* source = g_unix_fd_source_new(wl_display_get_fd(wayland), GIOCondition(G_IO_HUP | G_IO_ERR));
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(source, G_SOURCE_FUNC(OnWaylandSocket), nullptr, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Per window.

struct QOGtkBackend::Surface {
    QOGtkBackend* backend = nullptr;
    long number = 0;
    QOWindowBuffers buffers;
    bool visible = false;
    GtkWidget* widget = nullptr; // the GtkWindow or GtkPopover (owned by GTK once realized)
    GtkWidget* area = nullptr;   // its drawing area
    bool isPopover = false;
    GdkFrameClock* clock = nullptr;
    gulong afterPaint = 0;
    gulong beforePaint = 0;
    // Parent placement.
    long parent = 0;
    QORect rectInParent{};
    QOSurfaceEdge edge = QOSurfaceEdge::MinY;
    QOSurfacePlacement placement = QOSurfacePlacement::Exact;
    // Sheets: the sheet drawn over this window, or the window this sheet is drawn in.
    long sheet = 0;
    long sheetParent = 0;
    // Painting.
    bool pendingPaint = false;
    // A scheduled display pass left for the frame queued meanwhile: run as it starts.
    bool displayAtPaint = false;
    uint64_t paints = 0;
    std::vector<QORect> held;
    // Input state.
    QOGtk::ClickCounter clicks;
    QOGtk::ScrollPhaser phaser;
    long lastButtonDown = -1;
    double lastSurfaceX = 0, lastSurfaceY = 0; // the pointer's last position in the surface
    unsigned buttonsDown = 0;
    std::set<unsigned> keysDown;
    // Sizes the model asked for, so a change by the window manager is told apart.
    int requestedWidth = 0, requestedHeight = 0;
    // What GTK's own frame around the drawing area takes (its border, resize edges), measured at
    // the first allocation: the window's default size is the model's plus this.
    int marginWidth = 0, marginHeight = 0;
    bool measured = false;
    bool modal = false;
    // The title bar: the button held down (0: none), and whether a press in the bar is held.
    char titlebarPressed = 0;
    bool titlebarHeld = false;
    // A popup's placement read back from GTK is being given to the model.
    bool adoptingPosition = false;
    gulong layoutHandler = 0;

    // The screen buffer as GTK paints it: bands of kBandPixels device rows, each a render node
    // made from the band's pixels when first painted after a present changed it (null until then).
    std::vector<GskRenderNode*> bands; // owned

    QOWindow* window() const { return QOWindow::windowWithWindowNumber(number); }
    // Copies a rectangle of the back buffer to the screen; the bands it touches are made again.
    void copyToScreen(QORect rect);
    // Fits the buffers to a frame size and scale; answers whether they were remade.
    bool matchBuffers(QOSize points, double scale);
    void dropBands() {
        for (GskRenderNode* band : bands)
            if (band) gsk_render_node_unref(band);
        bands.clear();
    }
    ~Surface() { dropBands(); }
};

namespace {
// A band's height in device pixels. GTK repaints (and sends to the display) only the bands whose
// node changed since the last frame, so a present of a strip costs a band or two, not the
// window.
constexpr size_t kBandPixels = 32;
} // namespace

void QOGtkBackend::Surface::copyToScreen(QORect rect) {
    if (QORectIsEmpty(rect) || bands.empty() || !buffers.back() || !buffers.screen()) {
        buffers.copyToScreen(rect);
        return;
    }
    // The device pixels the copy covers (window coordinates are y up), widened as the copy is.
    const double sc = buffers.scale(), h = buffers.points().height;
    const double left = std::max(0.0, std::floor(QORectGetMinX(rect) * sc));
    const double right = std::min(double(buffers.pixelsWide()), std::ceil(QORectGetMaxX(rect) * sc));
    const double top = std::max(0.0, std::floor((h - QORectGetMaxY(rect)) * sc));
    const double bottom = std::min(double(buffers.pixelsHigh()), std::ceil((h - QORectGetMinY(rect)) * sc));
    if (bottom <= top || right <= left) {
        buffers.copyToScreen(rect);
        return;
    }
    // A band whose pixels the copy leaves as they are keeps its node: a pass that redraws a large
    // area to the same picture (rows coming in below the visible ones) sends only the bands that
    // changed to the display.
    cairo_surface_t* back = cairo_get_target(buffers.back()->cairo());
    cairo_surface_t* screen = buffers.screen();
    cairo_surface_flush(back);
    cairo_surface_flush(screen);
    const unsigned char* from = cairo_image_surface_get_data(back);
    const unsigned char* to = cairo_image_surface_get_data(screen);
    const auto fromStride = size_t(cairo_image_surface_get_stride(back));
    const auto toStride = size_t(cairo_image_surface_get_stride(screen));
    const size_t x0 = size_t(left) * 4, span = (size_t(right) - size_t(left)) * 4;
    const size_t first = size_t(top) / kBandPixels;
    const size_t last = std::min(bands.size() - 1, (size_t(bottom) - 1) / kBandPixels);
    std::vector<size_t> changed;
    for (size_t i = first; i <= last; i++) {
        if (!bands[i]) continue;
        const size_t y0 = std::max(size_t(top), i * kBandPixels);
        const size_t y1 = std::min(size_t(bottom), (i + 1) * kBandPixels);
        bool same = from && to;
        for (size_t y = y0; same && y < y1; y++)
            same = std::memcmp(from + y * fromStride + x0, to + y * toStride + x0, span) == 0;
        if (!same) changed.push_back(i);
    }
    buffers.copyToScreen(rect);
    for (size_t i : changed) {
        gsk_render_node_unref(bands[i]);
        bands[i] = nullptr;
    }
}

bool QOGtkBackend::Surface::matchBuffers(QOSize points, double scale) {
    if (!buffers.match(points, scale)) return false;
    dropBands();
    return true;
}

struct QOGtkBackend::Barrier {
    std::set<long> waiting; // surfaces whose queued presents have not painted yet
    std::function<void()> callback;
};

struct QOGtkBackend::Settings {
    GtkSettings* settings = nullptr;
    std::vector<gulong> handlers;
    GListModel* monitors = nullptr;
    gulong monitorsHandler = 0;
    // Each monitor's property changes (geometry, scale) count as a change of the list too.
    std::vector<std::pair<GdkMonitor*, gulong>> watchedMonitors; // each monitor referenced
    guint monitorsIdle = 0;                                      // one update for a burst of changes
    std::unique_ptr<QOGtkPortal> portal;
    GtkCssProvider* css = nullptr;
    int doubleClickTime = 400;
    int doubleClickDistance = 5;
    bool errorBell = true;
};

namespace {

QOGtkBackend::Surface* SurfaceOf(gpointer data) {
    return static_cast<QOGtkBackend::Surface*>(data);
}

double Now() {
    return QOClockNow();
}

// When an input event happened, on the toolkit's clock: the window system's own time of the
// event (milliseconds) placed on the clock by the smallest difference seen between the two, so
// that an event read late (the main thread busy making a menu, say) keeps the time it happened
// and a release read then is not taken for a long press. An event without a time is stamped now;
// a difference that grew by more than a minute (the window system's clock wrapped, or another
// display) starts afresh.
double EventTime(GdkEvent* event) {
    const double now = Now();
    const guint32 ms = gdk_event_get_time(event);
    if (ms == GDK_CURRENT_TIME) return now;
    static double offset = 0;
    static bool known = false;
    const double seen = now - ms / 1000.0;
    if (!known || seen < offset || seen - offset > 60.0) {
        offset = seen;
        known = true;
    }
    return ms / 1000.0 + offset;
}

// The drawing area's origin in its native widget, and the native's surface transform.
void AreaOffset(GtkWidget* area, double* x, double* y) {
    *x = *y = 0;
    GtkNative* native = gtk_widget_get_native(area);
    if (!native) return;
    double tx = 0, ty = 0;
    gtk_native_get_surface_transform(native, &tx, &ty);
    double ax = 0, ay = 0;
    gtk_widget_translate_coordinates(area, GTK_WIDGET(native), 0, 0, &ax, &ay);
    *x = tx + ax;
    *y = ty + ay;
}

QOPoint EventPoint(QOGtkBackend::Surface& s, GdkEvent* event) {
    double sx = 0, sy = 0;
    // Scroll events from a wheel's buttons on X11 may come without a position: the pointer's.
    if (!gdk_event_get_position(event, &sx, &sy) || !std::isfinite(sx) || !std::isfinite(sy)) {
        sx = s.lastSurfaceX;
        sy = s.lastSurfaceY;
    } else {
        s.lastSurfaceX = sx;
        s.lastSurfaceY = sy;
    }
    double ox = 0, oy = 0;
    AreaOffset(s.area, &ox, &oy);
    QOWindow* w = s.window();
    return QOGtk::WindowPoint(sx, sy, ox, oy, 0, 0, w ? w->frame().size.height : 0);
}

void Post(QOEvent* event) {
    QOApp->postEvent_atStart(event, false);
}

// -- Drawing.

// A sheet is drawn inside its parent at its model frame.
void PaintSheet(QOGtkBackend::Surface& s, cairo_t* cr) {
    QOGtkBackend::Surface* sheet = s.sheet ? s.backend->_surfaceByNumber(s.sheet) : nullptr;
    QOWindow* parent = s.window();
    QOWindow* sheetWindow = sheet ? sheet->window() : nullptr;
    if (sheet && parent && sheetWindow && sheet->buffers.screen() && sheetWindow->isVisible()) {
        const QORect pf = parent->frame(), sf = sheetWindow->frame();
        const double x = sf.origin.x - pf.origin.x, y = QORectGetMaxY(pf) - QORectGetMaxY(sf);
        cairo_set_source_surface(cr, sheet->buffers.screen(), x, y);
        cairo_paint(cr);
    }
}

// The screen buffer and a sheet drawn in it, painted into a cairo context.
void PaintSurface(QOGtkBackend::Surface& s, cairo_t* cr) {
    if (cairo_surface_t* screen = s.buffers.screen()) {
        cairo_set_source_surface(cr, screen, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    PaintSheet(s, cr);
}

// The screen buffer as one render node per band, made again only for the bands a present
// changed: GTK compares a frame's nodes with the last frame's and repaints only where they
// differ, and an unchanged band is the very node it was. A band's node records a paint from an
// image of its own, which it then owns, so later presents never touch what it shows.
void AppendBands(QOGtkBackend::Surface& s, GtkSnapshot* snapshot) {
    cairo_surface_t* screen = s.buffers.screen();
    if (!screen) return;
    const size_t wide = s.buffers.pixelsWide(), high = s.buffers.pixelsHigh();
    const size_t count = (high + kBandPixels - 1) / kBandPixels;
    if (s.bands.size() != count) {
        s.dropBands();
        s.bands.assign(count, nullptr);
    }
    cairo_surface_flush(screen);
    const auto stride = size_t(cairo_image_surface_get_stride(screen));
    const unsigned char* pixels = cairo_image_surface_get_data(screen);
    const double scale = s.buffers.scale();
    for (size_t i = 0; i < count; i++) {
        const size_t top = i * kBandPixels, rows = std::min(kBandPixels, high - top);
        if (!s.bands[i]) {
            cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(wide), int(rows));
            if (cairo_surface_status(band) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(band);
                continue;
            }
            cairo_surface_flush(band);
            unsigned char* to = cairo_image_surface_get_data(band);
            const auto bandStride = size_t(cairo_image_surface_get_stride(band));
            for (size_t y = 0; y < rows; y++)
                std::memcpy(to + y * bandStride, pixels + (top + y) * stride, wide * 4);
            cairo_surface_mark_dirty(band);
            cairo_surface_set_device_scale(band, scale, scale);
            graphene_rect_t at;
            graphene_rect_init(&at, 0, float(double(top) / scale), float(double(wide) / scale),
                               float(double(rows) / scale));
            s.bands[i] = gsk_cairo_node_new(&at);
            cairo_t* cr = gsk_cairo_node_get_draw_context(s.bands[i]);
            cairo_set_source_surface(cr, band, 0, double(top) / scale);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(band);
        }
        gtk_snapshot_append_node(snapshot, s.bands[i]);
    }
}

} // namespace

// The drawing area of a window: a drawing area that paints the window's screen buffer as bands
// (see AppendBands), so that GTK repaints only what a present changed.
struct QOGtkArea {
    GtkDrawingArea parent_instance;
    QOGtkBackend::Surface* surface;
};
struct QOGtkAreaClass {
    GtkDrawingAreaClass parent_class;
};
G_DEFINE_TYPE(QOGtkArea, qo_gtk_area, GTK_TYPE_DRAWING_AREA)

static void qo_gtk_area_init(QOGtkArea* area) {
    area->surface = nullptr;
}

static void qo_gtk_area_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    QOGtkBackend::Surface* s = reinterpret_cast<QOGtkArea*>(widget)->surface;
    if (!s) return;
    graphene_rect_t bounds;
    graphene_rect_init(&bounds, 0, 0, float(gtk_widget_get_width(widget)),
                       float(gtk_widget_get_height(widget)));
    gtk_snapshot_push_clip(snapshot, &bounds);
    AppendBands(*s, snapshot);
    if (s->sheet) {
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
        PaintSheet(*s, cr);
        cairo_destroy(cr);
    }
    gtk_snapshot_pop(snapshot);
    s->pendingPaint = false;
    s->paints++;
}

static void qo_gtk_area_class_init(QOGtkAreaClass* cls) {
    GTK_WIDGET_CLASS(cls)->snapshot = qo_gtk_area_snapshot;
}

namespace {

void OnAfterPaint(GdkFrameClock*, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    s.backend->_surfaceDidPaint(s);
    // A frame that painted without its before-paint phase: the pass left for it runs now.
    s.backend->_surfaceWillPaint(s);
}

void OnBeforePaint(GdkFrameClock*, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    s.backend->_surfaceWillPaint(s);
}

void OnAreaRealize(GtkWidget* area, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    if (s.clock) return;
    s.clock = gtk_widget_get_frame_clock(area);
    if (s.clock) {
        g_object_ref(s.clock);
        s.afterPaint = g_signal_connect(s.clock, "after-paint", G_CALLBACK(OnAfterPaint), data);
        s.beforePaint = g_signal_connect(s.clock, "before-paint", G_CALLBACK(OnBeforePaint), data);
    }
    s.backend->_surfaceScaleDidChange(s);
}

void OnAreaUnrealize(GtkWidget*, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    if (s.clock) {
        g_signal_handler_disconnect(s.clock, s.afterPaint);
        g_signal_handler_disconnect(s.clock, s.beforePaint);
        g_object_unref(s.clock);
    }
    s.clock = nullptr;
    s.afterPaint = 0;
    s.beforePaint = 0;
    s.displayAtPaint = false;
}

void OnScaleChanged(GObject*, GParamSpec*, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    s.backend->_surfaceScaleDidChange(s);
}

// A popup's surface is laid out (GTK may have flipped or slid it onto the monitor).
void OnPopupLayout(GdkSurface*, int, int, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    s.backend->_popupDidLayout(s);
}

void OnPopoverRealize(GtkWidget* popover, gpointer data) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
    if (surface) g_signal_connect(surface, "layout", G_CALLBACK(OnPopupLayout), data);
}

void OnPopoverUnrealize(GtkWidget* popover, gpointer data) {
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover)))
        g_signal_handlers_disconnect_by_data(surface, data);
}

void OnAreaResize(GtkDrawingArea*, int width, int height, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    s.backend->_surfaceDidResize(s, width, height);
}

// -- Input.

gboolean OnPointerEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    s.backend->_noteInputArrival();
    QOWindow* window = s.window();
    if (!window) return FALSE;
    const GdkEventType type = gdk_event_get_event_type(event);
    const unsigned state = gdk_event_get_modifier_state(event);
    const QOEventModifierFlags flags = QOGtk::ModifierFlags(state);
    QOGtkBackend* backend = s.backend;
    QOPoint where = EventPoint(s, event);
    long number = s.number;
    // A sheet takes what falls inside it; the rest of its parent takes nothing.
    if (s.sheet && type != GDK_MOTION_NOTIFY && type != GDK_SCROLL) {
        QOGtkBackend::Surface* sheet = backend->_surfaceByNumber(s.sheet);
        QOWindow* sw = sheet ? sheet->window() : nullptr;
        if (sw) {
            const QOPoint screen = window->convertPointToScreen(where);
            if (!QOPointInRect(screen, sw->frame())) {
                if (type == GDK_BUTTON_PRESS) QOApp->beep();
                return TRUE;
            }
            where = sw->convertPointFromScreen(screen);
            number = sheet->number;
        }
    }
    // During a modal session a press in another window is dropped with a beep (the model drops
    // its events silently).
    if (type == GDK_BUTTON_PRESS && number == s.number) {
        if (!QOApp->_windowTakesModalEvents(window)) {
            QOApp->beep();
            return TRUE;
        }
    }
    QOGtkBackend::Surface& target = number == s.number ? s : *backend->_surfaceByNumber(number);
    switch (type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: {
        const unsigned gdkButton = gdk_button_event_get_button(event);
        const long button = QOGtk::ButtonNumber(gdkButton);
        const bool press = type == GDK_BUTTON_PRESS;
        long count = 1;
        GtkSettings* settings = gtk_widget_get_settings(s.area);
        int dcTime = 400, dcDistance = 5;
        g_object_get(settings, "gtk-double-click-time", &dcTime, "gtk-double-click-distance", &dcDistance,
                     nullptr);
        if (press) {
            count = target.clicks.press(button, gdk_event_get_time(event), where,
                                        uint32_t(std::max(0, dcTime)), dcDistance);
            target.buttonsDown |= 1u << std::min<long>(button, 31);
            target.lastButtonDown = button;
        } else {
            target.buttonsDown &= ~(1u << std::min<long>(button, 31));
            // A release reports the count of its press (the second release of a double click is 2).
            count = target.clicks.releaseCount(button);
        }
        QOEvent* e = QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                press ? QOGtk::ButtonDownType(button) : QOGtk::ButtonUpType(button), where, flags, EventTime(event),
                number, nullptr, 0, press ? count : std::max<long>(1, count), press ? 1.0f : 0.0f);
        e->_setButtonNumber(button);
        AttachNative(e, event);
        if (number == s.number && backend->_titlebarEvent(s, e, press)) return TRUE;
        Post(e);
        if (!press && window->inLiveResize()) window->_endLiveResize();
        return TRUE;
    }
    case GDK_MOTION_NOTIFY: {
        s.clicks.moved(where, 5);
        const bool dragging = s.buttonsDown != 0;
        const long button = s.lastButtonDown >= 0 ? s.lastButtonDown : 0;
        QOEvent* e = QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                dragging ? QOGtk::ButtonDraggedType(button) : QOEventTypeMouseMoved, where, flags, EventTime(event),
                s.number, nullptr, 0, 0, dragging ? 1.0f : 0.0f);
        e->_setButtonNumber(dragging ? button : 0);
        AttachNative(e, event);
        Post(e);
        return TRUE;
    }
    case GDK_SCROLL: {
        QOGtk::ScrollInput in;
        in.unit = gdk_scroll_event_get_unit(event) == GDK_SCROLL_UNIT_SURFACE ? QOGtk::ScrollUnit::Surface
                                                                              : QOGtk::ScrollUnit::Wheel;
        in.direction = int(gdk_scroll_event_get_direction(event));
        gdk_scroll_event_get_deltas(event, &in.dx, &in.dy);
        in.isStop = gdk_scroll_event_is_stop(event);
        QOGtk::ScrollOutput out = s.phaser.translate(in);
        if (out.empty) return TRUE;
        QOEvent* e = QOGtk::MakeScrollEvent(out, where, flags, EventTime(event), s.number);
        AttachNative(e, event);
        Post(e);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Pointer events aimed at a toplevel or popover itself rather than at its drawing area (what the
// area takes stops there). GTK aims a press at the widget the pointer last entered or moved over;
// a surface entered before it has its size (a window or menu just shown, under the pointer or as
// the pointer comes) has no area there yet, and a click that follows without another move would
// reach no view. What falls inside the window's frame is the area's.
gboolean OnNativePointerEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
        break;
    default:
        return FALSE;
    }
    QOWindow* window = s.window();
    if (!window || !s.area) return FALSE;
    if (!QOPointInRect(EventPoint(s, event), {QOZeroPoint, window->frame().size})) return FALSE;
    return OnPointerEvent(controller, event, data);
}

gboolean OnKeyEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    s.backend->_noteInputArrival();
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_KEY_PRESS && type != GDK_KEY_RELEASE) return FALSE;
    QOGtk::KeyInput in;
    in.press = type == GDK_KEY_PRESS;
    in.keyval = gdk_key_event_get_keyval(event);
    in.hardwareKeycode = gdk_key_event_get_keycode(event);
    in.state = gdk_event_get_modifier_state(event);
    in.consumed = gdk_key_event_get_consumed_modifiers(event);
    GdkDisplay* display = gdk_event_get_display(event);
    const int group = int(gdk_key_event_get_layout(event));
    auto translate = [&](unsigned state, int inGroup) -> unsigned {
        guint keyval = 0;
        if (gdk_display_translate_key(display, in.hardwareKeycode, GdkModifierType(state), inGroup, &keyval,
                                      nullptr, nullptr, nullptr))
            return keyval;
        return 0;
    };
    const unsigned shiftLock = in.state & (GDK_SHIFT_MASK | GDK_LOCK_MASK);
    in.keyvalShiftOnly = translate(shiftLock, group);
    in.keyvalUnshifted = translate(0, group);
    if (group != 0) {
        in.keyvalFirstLayout = translate(shiftLock, 0);
        in.keyvalFirstLayoutPlain = translate(0, 0);
    }
    in.alreadyDown = s.keysDown.count(in.hardwareKeycode) != 0;
    if (in.press)
        s.keysDown.insert(in.hardwareKeycode);
    else
        s.keysDown.erase(in.hardwareKeycode);
    QOGtk::KeyOutput out = QOGtk::TranslateKey(in);
    QOWindow* key = QOApp->keyWindow();
    QOWindow* window = key ? key : s.window();
    const QOPoint where = window ? window->mouseLocationOutsideOfEventStream() : QOZeroPoint;
    QOEvent* e = QOGtk::MakeKeyEvent(out, where, EventTime(event), window ? window->windowNumber() : 0);
    AttachNative(e, event);
    Post(e);
    return TRUE;
}

gboolean OnCloseRequest(GtkWindow*, gpointer data) {
    const long number = SurfaceOf(data)->number;
    // The model decides: a delegate may refuse, and the window then stays.
    QORunLoop::mainRunLoop()->performBlock([number] {
        if (QOWindow* w = QOWindow::windowWithWindowNumber(number)) w->performClose(nullptr);
    });
    return TRUE;
}

void OnActiveChanged(GObject*, GParamSpec*, gpointer data) {
    QOGtkBackend::Surface& s = *SurfaceOf(data);
    s.backend->_windowActiveDidChange(s);
}

const char* CursorName(QOCursor* cursor) {
    QOString* name = cursor ? cursor->_name() : nullptr;
    if (!name) return "default";
    const std::string n = name->utf8();
    static const std::pair<const char*, const char*> kNames[] = {
        {"arrow", "default"},           {"ibeam", "text"},
        {"pointingHand", "pointer"},    {"closedHand", "grabbing"},
        {"openHand", "grab"},           {"resizeLeftRight", "col-resize"},
        {"resizeLeft", "w-resize"},     {"resizeRight", "e-resize"},
        {"resizeUpDown", "row-resize"}, {"operationNotAllowed", "not-allowed"},
        {"disappearingItem", "no-drop"},
        {"dragCopy", "copy"},           {"dragLink", "alias"},
        {"crosshair", "crosshair"},
    };
    for (auto& [model, gdk] : kNames)
        if (n == model) return gdk;
    return "default";
}

// An image cursor's texture, from the image's bitmap at scale 1 (premultiplied, native order).
GdkTexture* TextureOfCursorImage(QOImage* image) {
    QOImageRep* rep = image ? image->bestRepresentationForScale(1) : nullptr;
    if (!rep || !rep->isKindOfClass(QOBitmapImageRep::Class())) return nullptr;
    GXImageRef gx = static_cast<QOBitmapImageRep*>(rep)->GXImage();
    if (!gx) return nullptr;
    const size_t w = GXImageGetWidth(gx), h = GXImageGetHeight(gx);
    if (w == 0 || h == 0 || w > 1024 || h > 1024) return nullptr;
    const size_t stride = w * 4;
    std::vector<uint8_t> pixels(stride * h);
    if (!GXImageCopyPixels(gx, pixels.data(), stride, kGXBitmapInfoNative)) return nullptr;
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    GdkTexture* texture = gdk_memory_texture_new(int(w), int(h), GDK_MEMORY_DEFAULT, bytes, stride);
    g_bytes_unref(bytes);
    return texture;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Choosing and installing.

GdkEvent* QOGtkBackend::_gdkEventOf(QOEvent* event) {
    return GdkEventOf(event);
}

QOGtkBackend* QOGtkBackend::Current() {
    return gCurrent;
}

bool QOGtkBackend::InstallForHost(const char* hostChoice, std::string* message, bool* unknownChoice) {
    QO_DEBUG_CHECK(QOIsMainThread(), "the backend is installed on the main thread");
    std::string scratch;
    std::string& msg = message ? *message : scratch;
    msg.clear();
    if (unknownChoice) *unknownChoice = false;
    if (gCurrent) return true;
    const char* env = getenv("ROVAN_BACKEND");
    const bool fromEnv = env && *env;
    const std::string choice = fromEnv ? env : (hostChoice && *hostChoice ? hostChoice : "offscreen");
    if (choice == "offscreen") {
        msg = std::string(fromEnv ? "ROVAN_BACKEND" : "the host") +
              " chose the offscreen backend: windows are not shown on a display";
        return false;
    }
    if (choice != "gtk") {
        msg = std::string(fromEnv ? "ROVAN_BACKEND" : "the host's choice") + " is \"" + choice +
              "\": it must be \"gtk\" or \"offscreen\"";
        if (unknownChoice) *unknownChoice = true;
        return false;
    }
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // GL off while the display opens when the cairo renderer is asked for (GDK reads GDK_DEBUG
    // there); the variable is put back for whatever the process starts later.
    const char* debug = getenv("GDK_DEBUG");
    const std::optional<std::string> keptDebug = debug ? std::optional<std::string>(debug) : std::nullopt;
    const std::optional<std::string> startDebug = QOGtk::StartDebugFlags(getenv("GSK_RENDERER"), debug);
    if (startDebug) setenv("GDK_DEBUG", startDebug->c_str(), 1);
    const bool opened = gtk_init_check();
    if (startDebug) {
        if (keptDebug)
            setenv("GDK_DEBUG", keptDebug->c_str(), 1);
        else
            unsetenv("GDK_DEBUG");
    }
    if (!opened) {
        msg = std::string("no display could be opened (tried DISPLAY=") + (x11 && *x11 ? x11 : "(unset)") +
              ", WAYLAND_DISPLAY=" + (wayland && *wayland ? wayland : "(unset)") + ")";
        if (fromEnv) msg = "ROVAN_BACKEND=gtk: " + msg;
        return false;
    }
    auto* backend = new QOGtkBackend; // lives for the process, as the display does
    if (!backend->start()) {
        msg = "the display was opened but the window backend could not start";
        delete backend;
        return false;
    }
    gCurrent = backend;
    QOBackend::SetCurrent(backend);
    return true;
}

bool QOGtkInstallBackendForHost(const char* hostChoice, std::string* message, bool* unknownChoice) {
    return QOGtkBackend::InstallForHost(hostChoice, message, unknownChoice);
}

QOGtkBackend::QOGtkBackend()
    : fSettings(std::make_unique<Settings>()), fAlive(std::make_shared<bool>(true)) {}

QOGtkBackend::~QOGtkBackend() {
    if (gCurrent == this) gCurrent = nullptr;
    if (fStarveWatch) g_source_remove(fStarveWatch);
    endYield();
    for (auto& [number, s] : fSurfaces) {
        (void)number;
        unrealize(*s);
    }
    Settings& st = *fSettings;
    for (gulong h : st.handlers)
        g_signal_handler_disconnect(st.settings, h);
    if (st.monitors) {
        g_signal_handler_disconnect(st.monitors, st.monitorsHandler);
        g_object_unref(st.monitors);
    }
    if (st.monitorsIdle) g_source_remove(st.monitorsIdle);
    unwatchMonitors();
}

namespace {
void OnSettingChanged(GObject*, GParamSpec*, gpointer data) {
    static_cast<QOGtkBackend*>(data)->_settingsDidChange();
}
void OnMonitorsChanged(GListModel*, guint, guint, guint, gpointer data) {
    static_cast<QOGtkBackend*>(data)->_scheduleMonitorsUpdate();
}
void OnMonitorChanged(GObject*, GParamSpec*, gpointer data) {
    static_cast<QOGtkBackend*>(data)->_scheduleMonitorsUpdate();
}
} // namespace

bool QOGtkBackend::start() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    if (GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(OnXIOError);
    else if (GDK_IS_WAYLAND_DISPLAY(display)) WatchWaylandDisplay(display);
    Settings& st = *fSettings;
    st.css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(st.css, kCSS, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(st.css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    st.settings = gtk_settings_get_for_display(display);
    for (const char* name :
         {"notify::gtk-double-click-time", "notify::gtk-double-click-distance",
          "notify::gtk-decoration-layout", "notify::gtk-error-bell", "notify::gtk-overlay-scrolling",
          "notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name", "notify::gtk-cursor-blink",
          "notify::gtk-cursor-blink-time", "notify::gtk-cursor-blink-timeout"})
        st.handlers.push_back(g_signal_connect(st.settings, name, G_CALLBACK(OnSettingChanged), this));
    _settingsDidChange();
    QOGtk::StartTextSystem(this, display);
    st.monitors = gdk_display_get_monitors(display);
    g_object_ref(st.monitors);
    st.monitorsHandler = g_signal_connect(st.monitors, "items-changed", G_CALLBACK(OnMonitorsChanged), this);
    _monitorsDidChange();
    // Key repeat: GDK does not report it; on X11 the server's auto-repeat rate says it.
    if (GDK_IS_X11_DISPLAY(display)) {
        unsigned int delay = 0, interval = 0;
        if (XkbGetAutoRepeatRate(gdk_x11_display_get_xdisplay(display), XkbUseCoreKbd, &delay, &interval) &&
            delay > 0 && interval > 0) {
            QOEventSetKeyRepeatDelay(delay / 1000.0);
            QOEventSetKeyRepeatInterval(interval / 1000.0);
        }
    }
    std::weak_ptr<bool> alive = fAlive;
    st.portal = std::make_unique<QOGtkPortal>([this, alive](int scheme) {
        if (!alive.expired()) _setPortalColorScheme(scheme);
    });
    st.portal->start();
    QOGtk::InstallMountQuestionDialog();
    QOGtk::InstallMountOperationProvider();
    QOGtk::InstallDragRunner();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Settings, appearance, screens.

void QOGtkBackend::_settingsDidChange() {
    Settings& st = *fSettings;
    int dcTime = 400, dcDistance = 5;
    gboolean bell = TRUE, overlay = TRUE, preferDark = FALSE;
    char* layout = nullptr;
    char* theme = nullptr;
    g_object_get(st.settings, "gtk-double-click-time", &dcTime, "gtk-double-click-distance", &dcDistance,
                 "gtk-error-bell", &bell, "gtk-overlay-scrolling", &overlay, "gtk-decoration-layout", &layout,
                 "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme, nullptr);
    st.doubleClickTime = std::max(0, dcTime);
    st.doubleClickDistance = std::max(0, dcDistance);
    st.errorBell = bell;
    QOEventSetDoubleClickInterval(st.doubleClickTime / 1000.0);
    QOGtk::DecorationLayout buttons = QOGtk::ParseDecorationLayout(layout);
    fButtonsLeft = buttons.left;
    fButtonsRight = buttons.right;
    for (auto& [number, surface] : fSurfaces) {
        (void)number;
        repaintTitlebar(*surface);
    }
    QOScroller::_setPreferredScrollerStyle(overlay ? QOScrollerStyleOverlay : QOScrollerStyleLegacy);
    QOGtk::ApplyTextSettings(st.settings);
    g_free(layout);
    g_free(theme);
    updateAppearance();
}

void QOGtkBackend::_setPortalColorScheme(int scheme) {
    fPortalScheme = scheme;
    updateAppearance();
}

// The portal's answer when there is one (1 prefers dark); else GTK's own preference or a theme
// whose name ends in "-dark".
void QOGtkBackend::updateAppearance() {
    bool dark = false;
    if (fPortalScheme >= 0) {
        dark = fPortalScheme == 1;
    } else if (fSettings->settings) {
        gboolean preferDark = FALSE;
        char* theme = nullptr;
        g_object_get(fSettings->settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name",
                     &theme, nullptr);
        const size_t n = theme ? strlen(theme) : 0;
        dark = preferDark || (n >= 5 && strcmp(theme + n - 5, "-dark") == 0);
        g_free(theme);
    }
    QOAppearance* wanted = dark ? QOAppearance::appearanceNamed(QOAppearanceNameDark) : nullptr;
    if (QOApp->appearance() != wanted) QOApp->setAppearance(wanted);
}

// GDK reports one change of the monitors in pieces (an "items-changed" per monitor added or
// removed, a property notification per geometry or scale that moved): they are gathered into
// one update, run once the burst is over.
void QOGtkBackend::_scheduleMonitorsUpdate() {
    Settings& st = *fSettings;
    if (st.monitorsIdle) return;
    st.monitorsIdle = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<QOGtkBackend*>(data);
            self->fSettings->monitorsIdle = 0;
            self->_monitorsDidChange();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void QOGtkBackend::unwatchMonitors() {
    for (auto& [monitor, handler] : fSettings->watchedMonitors) {
        g_signal_handler_disconnect(monitor, handler);
        g_object_unref(monitor);
    }
    fSettings->watchedMonitors.clear();
}

void QOGtkBackend::_monitorsDidChange() {
    GListModel* list = fSettings->monitors;
    if (!list) return;
    unwatchMonitors();
    std::vector<QOGtk::Monitor> monitors;
    const guint n = g_list_model_get_n_items(list);
    GdkDisplay* display = gdk_display_get_default();
    for (guint i = 0; i < n; i++) {
        GdkMonitor* m = GDK_MONITOR(g_list_model_get_item(list, i));
        GdkRectangle g{};
        gdk_monitor_get_geometry(m, &g);
        QOGtk::Monitor mon;
        mon.geometry = QOMakeRect(g.x, g.y, g.width, g.height);
        mon.workArea = mon.geometry;
        if (display && GDK_IS_X11_DISPLAY(display)) {
            GdkRectangle wa{};
            gdk_x11_monitor_get_workarea(m, &wa);
            mon.workArea = QOMakeRect(wa.x, wa.y, wa.width, wa.height);
        }
        mon.scale = gdk_monitor_get_scale_factor(m);
        // Stable for the monitor's life: the object's address folded to 32 bits, never 0.
        const auto bits = reinterpret_cast<uintptr_t>(m);
        mon.displayID = uint32_t(bits ^ (bits >> 32)) | 1u;
        // The primary first (X11's RandR primary).
        if (display && GDK_IS_X11_DISPLAY(display) && gdk_x11_display_get_primary_monitor(display) == m)
            monitors.insert(monitors.begin(), mon);
        else
            monitors.push_back(mon);
        fSettings->watchedMonitors.push_back(
            {m, g_signal_connect(m, "notify", G_CALLBACK(OnMonitorChanged), this)});
    }
    QOScreen::setScreens(QOGtk::ScreensFromMonitors(monitors.data(), monitors.size()));
    for (QOObject* o : *QOApp->windows())
        static_cast<QOWindow*>(o)->_screenConfigurationDidChange();
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOApplicationDidChangeScreenParametersNotification, QOApp);
}

QOArray* QOGtkBackend::screens() {
    return QOScreen::screens();
}

void QOGtkBackend::appearanceDidChange() {
    for (auto& [number, s] : fSurfaces) {
        (void)number;
        if (QOWindow* w = s->window()) w->setViewsNeedDisplay(true);
    }
}

void QOGtkBackend::beep() {
    if (!fSettings->errorBell) return;
    if (GdkDisplay* display = gdk_display_get_default()) {
        gdk_display_beep(display);
        fDisplayBeeps++;
    }
}

// ---------------------------------------------------------------------------------------------
// Surfaces.

QOGtkBackend::Surface* QOGtkBackend::_surfaceByNumber(long number) const {
    auto it = fSurfaces.find(number);
    return it == fSurfaces.end() ? nullptr : it->second.get();
}

void QOGtkBackend::createSurface(QOWindow* window) {
    if (!window) return;
    auto& slot = fSurfaces[window->windowNumber()];
    if (slot) return;
    slot = std::make_unique<Surface>();
    slot->backend = this;
    slot->number = window->windowNumber();
    slot->matchBuffers(window->frame().size, window->backingScaleFactor());
}

void QOGtkBackend::destroySurface(QOWindow* window) {
    if (!window) return;
    auto it = fSurfaces.find(window->windowNumber());
    if (it == fSurfaces.end()) return;
    unrealize(*it->second);
    for (auto& b : fBarriers)
        b->waiting.erase(it->first);
    fSurfaces.erase(it);
}

// Makes the GTK widgets of a surface: a toplevel window, or a popover of the parent's area.
void QOGtkBackend::realize(Surface& s) {
    if (s.widget) return;
    QOWindow* window = s.window();
    if (!window) return;
    Surface* parent = s.parent ? _surfaceByNumber(s.parent) : nullptr;
    if (parent && !parent->area) return; // shown with its parent
    s.area = GTK_WIDGET(g_object_new(qo_gtk_area_get_type(), nullptr));
    reinterpret_cast<QOGtkArea*>(s.area)->surface = &s;
    gtk_widget_set_focusable(s.area, FALSE);
    g_signal_connect(s.area, "realize", G_CALLBACK(OnAreaRealize), &s);
    g_signal_connect(s.area, "unrealize", G_CALLBACK(OnAreaUnrealize), &s);
    g_signal_connect(s.area, "notify::scale-factor", G_CALLBACK(OnScaleChanged), &s);
    g_signal_connect(s.area, "resize", G_CALLBACK(OnAreaResize), &s);
    GtkEventController* pointer = gtk_event_controller_legacy_new();
    g_signal_connect(pointer, "event", G_CALLBACK(OnPointerEvent), &s);
    gtk_widget_add_controller(s.area, pointer);
    const QOSize size = window->frame().size;
    const int w = std::max(1, int(std::lround(size.width))), h = std::max(1, int(std::lround(size.height)));
    s.requestedWidth = w;
    s.requestedHeight = h;
    if (parent) {
        s.isPopover = true;
        s.widget = gtk_popover_new();
        gtk_widget_add_css_class(s.widget, "rovan-bare");
        gtk_popover_set_has_arrow(GTK_POPOVER(s.widget), FALSE);
        gtk_popover_set_autohide(GTK_POPOVER(s.widget), FALSE);
        gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(s.area), w);
        gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(s.area), h);
        gtk_popover_set_child(GTK_POPOVER(s.widget), s.area);
        g_signal_connect(s.widget, "realize", G_CALLBACK(OnPopoverRealize), &s);
        g_signal_connect(s.widget, "unrealize", G_CALLBACK(OnPopoverUnrealize), &s);
        gtk_widget_set_parent(s.widget, parent->area);
        placePopover(s);
    } else {
        s.widget = gtk_window_new();
        gtk_widget_add_css_class(s.widget, "rovan-window");
        // An empty title bar: GTK keeps its client-side frame and draws no header bar; the
        // toolkit draws the title bar inside the frame.
        GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_add_css_class(titlebar, "rovan-titlebar");
        gtk_widget_set_visible(titlebar, FALSE);
        gtk_window_set_titlebar(GTK_WINDOW(s.widget), titlebar);
        gtk_window_set_child(GTK_WINDOW(s.widget), s.area);
        gtk_window_set_default_size(GTK_WINDOW(s.widget), w, h);
        setSurfaceStyle(window, window->styleMask());
        setSurfaceSizeLimits(window, window->minSize(), window->maxSize());
        setSurfaceTitle(window, window->title());
        GtkEventController* keys = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(keys, "event", G_CALLBACK(OnKeyEvent), &s);
        gtk_widget_add_controller(s.widget, keys);
        g_signal_connect(s.widget, "close-request", G_CALLBACK(OnCloseRequest), &s);
        QOGtk::InstallDropTarget(s.area, s.number);
        g_signal_connect(s.widget, "notify::is-active", G_CALLBACK(OnActiveChanged), &s);
        if (s.modal) setSurfaceModal(window, true);
    }
    GtkEventController* nativePointer = gtk_event_controller_legacy_new();
    g_signal_connect(nativePointer, "event", G_CALLBACK(OnNativePointerEvent), &s);
    gtk_widget_add_controller(s.widget, nativePointer);
    if (window->alphaValue() < 1) gtk_widget_set_opacity(s.widget, window->alphaValue());
}

void QOGtkBackend::unrealize(Surface& s) {
    if (!s.widget) return;
    // Popovers of this surface go first: they are parented to its area.
    for (auto& [number, child] : fSurfaces) {
        (void)number;
        if (child->parent == s.number && child->widget) unrealize(*child);
    }
    GtkWidget* widget = s.widget;
    s.widget = nullptr;
    if (s.area) reinterpret_cast<QOGtkArea*>(s.area)->surface = nullptr; // GTK may keep it a while
    if (s.isPopover) {
        gtk_widget_unparent(widget);
    } else {
        g_signal_handlers_disconnect_by_data(widget, &s);
        gtk_window_destroy(GTK_WINDOW(widget));
    }
    s.area = nullptr;
    s.isPopover = false;
    s.pendingPaint = false;
    s.displayAtPaint = false;
}

void QOGtkBackend::setSurfaceVisible(QOWindow* window, bool visible) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s) return;
    s->visible = visible;
    if (s->sheetParent) {
        // Drawn inside its parent.
        if (Surface* p = _surfaceByNumber(s->sheetParent)) queueRedraw(*p);
        return;
    }
    if (visible) {
        realize(*s);
        if (!s->widget) return;
        if (s->isPopover) {
            gtk_popover_popup(GTK_POPOVER(s->widget));
        } else {
            gtk_window_present(GTK_WINDOW(s->widget));
        }
        // Children shown before this surface existed come now.
        for (auto& [number, child] : fSurfaces) {
            (void)number;
            if (child->parent == s->number && child->visible && !child->widget)
                setSurfaceVisible(child->window(), true);
        }
        queueRedraw(*s);
    } else if (s->widget) {
        if (s->isPopover)
            gtk_popover_popdown(GTK_POPOVER(s->widget));
        else
            gtk_widget_set_visible(s->widget, FALSE);
    }
}

bool QOGtkBackend::surfaceIsShown(QOWindow* window) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s || !s->visible) return false;
    if (s->sheetParent) return true;
    return s->widget && gtk_widget_get_visible(s->widget) && gtk_widget_get_mapped(s->widget);
}

void QOGtkBackend::setSurfaceFrame(QOWindow* window, QORect frame) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s) return;
    if (s->matchBuffers(frame.size, window->backingScaleFactor())) window->setViewsNeedDisplay(true);
    if (QOWindow* parent = window->parentWindow()) s->rectInParent = parent->convertRectFromScreen(frame);
    if (!s->widget || s->adoptingPosition) return;
    const int w = std::max(1, int(std::lround(frame.size.width))),
              h = std::max(1, int(std::lround(frame.size.height)));
    if (s->isPopover) {
        gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(s->area), w);
        gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(s->area), h);
        placePopover(*s);
    } else if (w != gtk_widget_get_width(s->area) || h != gtk_widget_get_height(s->area)) {
        // Only the size: the window system places toplevels.
        s->requestedWidth = w;
        s->requestedHeight = h;
        gtk_window_set_default_size(GTK_WINDOW(s->widget), w + s->marginWidth, h + s->marginHeight);
    }
    // Popovers of this window follow it.
    for (auto& [number, child] : fSurfaces) {
        (void)number;
        if (child->parent == s->number && child->widget) placePopover(*child);
    }
}

void QOGtkBackend::placePopover(Surface& s) {
    if (!s.isPopover || !s.widget) return;
    Surface* parent = _surfaceByNumber(s.parent);
    QOWindow* pw = parent ? parent->window() : nullptr;
    if (!pw) return;
    const QORect r = s.rectInParent;
    const double top = pw->frame().size.height - QORectGetMaxY(r);
    // A 1-point rectangle just above the child's top edge, as wide as the child: GTK puts the
    // popover below it, centred, so its top-left corner is the child's.
    GdkRectangle pointing{int(std::lround(r.origin.x)), int(std::lround(top)) - 1,
                          std::max(1, int(std::lround(r.size.width))), 1};
    GtkPositionType position = GTK_POS_BOTTOM;
    if (s.placement == QOSurfacePlacement::Constrained) {
        switch (s.edge) {
        case QOSurfaceEdge::MaxX:
            position = GTK_POS_RIGHT;
            break;
        case QOSurfaceEdge::MinX:
            position = GTK_POS_LEFT;
            break;
        case QOSurfaceEdge::MaxY:
            position = GTK_POS_TOP;
            break;
        default:
            break;
        }
    }
    gtk_popover_set_pointing_to(GTK_POPOVER(s.widget), &pointing);
    gtk_popover_set_position(GTK_POPOVER(s.widget), position);
    gtk_popover_set_offset(GTK_POPOVER(s.widget), 0, 0);
    if (gtk_widget_get_visible(s.widget)) gtk_popover_present(GTK_POPOVER(s.widget));
}

// Where GTK put a popup, given to the model: its frame is then where it shows, so hit tests and
// the popups beside it (submenus) use the real place.
void QOGtkBackend::_noteInputArrival() {
    fLastInputArrival = QOClockNow();
}

void QOGtkBackend::_popupDidLayout(Surface& s) {
    if (!s.isPopover || !s.widget || !s.area) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(s.widget));
    Surface* parent = _surfaceByNumber(s.parent);
    QOWindow* pw = parent ? parent->window() : nullptr;
    QOWindow* w = s.window();
    if (!surface || !GDK_IS_POPUP(surface) || !pw || !w || !parent->area) return;
    double pox = 0, poy = 0, cox = 0, coy = 0;
    AreaOffset(parent->area, &pox, &poy);
    AreaOffset(s.area, &cox, &coy);
    const double left = gdk_popup_get_position_x(GDK_POPUP(surface)) + cox - pox;
    const double top = gdk_popup_get_position_y(GDK_POPUP(surface)) + coy - poy;
    const QORect placed = QOGtk::PopupFrameInParent(left, top, w->frame().size, pw->frame().size.height);
    const QORect screen = pw->convertRectToScreen(placed);
    const QORect now = w->frame();
    if (std::fabs(screen.origin.x - now.origin.x) < 0.5 && std::fabs(screen.origin.y - now.origin.y) < 0.5)
        return;
    s.adoptingPosition = true;
    w->setFrame_display(screen, false);
    s.adoptingPosition = false;
}

void QOGtkBackend::_surfaceDidResize(Surface& s, int width, int height) {
    // Popovers of this area are presented again when it changes (GTK asks this of a widget
    // with popover children and no layout manager).
    for (auto& [number, child] : fSurfaces) {
        (void)number;
        if (child->parent == s.number && child->widget && gtk_widget_get_visible(child->widget))
            gtk_popover_present(GTK_POPOVER(child->widget));
    }
    QOWindow* window = s.window();
    if (!window || s.isPopover) return;
    const QORect f = window->frame();
    if (!s.measured) {
        // The first allocation: what the window took for its frame is now known.
        s.measured = true;
        s.marginWidth = std::max(0, s.requestedWidth - width);
        s.marginHeight = std::max(0, s.requestedHeight - height);
        if (s.marginWidth || s.marginHeight) {
            gtk_window_set_default_size(GTK_WINDOW(s.widget), s.requestedWidth + s.marginWidth,
                                        s.requestedHeight + s.marginHeight);
            return;
        }
    }
    if (std::lround(f.size.width) == width && std::lround(f.size.height) == height) return;
    // A size the model did not ask for: the user (or the window manager) resizes.
    const bool asked = width == s.requestedWidth && height == s.requestedHeight;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(s.widget));
    const GdkToplevelState state =
        surface ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) : GdkToplevelState(0);
    const bool managed =
        state & (GDK_TOPLEVEL_STATE_MAXIMIZED | GDK_TOPLEVEL_STATE_FULLSCREEN | GDK_TOPLEVEL_STATE_TILED |
                 GDK_TOPLEVEL_STATE_TOP_TILED | GDK_TOPLEVEL_STATE_BOTTOM_TILED |
                 GDK_TOPLEVEL_STATE_LEFT_TILED | GDK_TOPLEVEL_STATE_RIGHT_TILED);
    if (!asked && !managed) window->_startLiveResize();
    if (window->inLiveResize()) {
        // Ends 250 ms after the last change, on the run loop's clock (or at a button release).
        const QOSel end("_endLiveResize");
        QOCancelPreviousPerformRequestsWithTarget_selector_object(window, end, QOArg());
        QOPerformSelector_withObject_afterDelay_inModes(window, end, QOArg(), 0.25, QORunLoopModes::Common());
    }
    s.requestedWidth = width;
    s.requestedHeight = height;
    // The top-left corner stays.
    window->setFrame_display(QOMakeRect(f.origin.x, QORectGetMaxY(f) - height, width, height), true);
}

void QOGtkBackend::_surfaceScaleDidChange(Surface& s) {
    if (!s.area) return;
    QOWindow* window = s.window();
    if (!window) return;
    const int scale = gtk_widget_get_scale_factor(s.area);
    window->_setSurfaceBackingScale(scale > 0 ? scale : 1);
    if (s.matchBuffers(window->frame().size, window->backingScaleFactor())) window->setViewsNeedDisplay(true);
}

// -- Window state.

void QOGtkBackend::setSurfaceTitle(QOWindow* window, const QOString* title) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s || !s->widget || s->isPopover) return;
    gtk_window_set_title(GTK_WINDOW(s->widget), title ? title->utf8().c_str() : "");
    // The toolkit draws the title in its title bar.
    repaintTitlebar(*s);
}

void QOGtkBackend::repaintTitlebar(Surface& s) {
    QOWindow* window = s.window();
    if (!window || s.isPopover || !QOGtk::HasTitlebar(window->styleMask())) return;
    // The next display pass draws the views under the bar (a transparent bar, a full-size content
    // view) and presentWindow paints the bar over them.
    window->_setNeedsDisplayInRect(QOGtk::TitlebarRect(window->frame().size, window->styleMask()));
}

bool QOGtkBackend::_titlebarEvent(Surface& s, QOEvent* event, bool press) {
    QOWindow* window = s.window();
    if (!window || s.isPopover || !QOGtk::HasTitlebar(window->styleMask())) return false;
    const QOPoint where = event->locationInWindow();
    const QOSize size = window->frame().size;
    const std::vector<QOGtk::TitlebarButton> buttons =
        QOGtk::TitlebarButtons(size, window->styleMask(), fButtonsLeft, fButtonsRight);
    if (!press) {
        // The release of a press the title bar took.
        if (s.titlebarPressed) {
            const char kind = s.titlebarPressed;
            s.titlebarPressed = 0;
            repaintTitlebar(s);
            if (QOGtk::TitlebarButtonAt(buttons, where) == kind) titlebarButtonClicked(s, kind);
            return true;
        }
        if (s.titlebarHeld) {
            s.titlebarHeld = false;
            return true;
        }
        return false;
    }
    if (!QOPointInRect(where, QOGtk::TitlebarRect(size, window->styleMask()))) return false;
    if (const char kind = QOGtk::TitlebarButtonAt(buttons, where); kind && event->buttonNumber() == 0) {
        s.titlebarPressed = kind;
        repaintTitlebar(s);
        return true;
    }
    // Under a full-size content view the views in the bar take their clicks.
    if (window->styleMask() & QOWindowStyleMaskFullSizeContentView) {
        QOView* content = window->contentView();
        QOView* above = content ? content->superview() : nullptr;
        QOView* hit = content ? content->hitTest(above ? above->convertPoint_fromView(where, nullptr) : where)
                              : nullptr;
        if (hit && hit != content) return false;
    }
    const long button = event->buttonNumber();
    const char* setting = nullptr;
    if (button == 0 && event->clickCount() == 2)
        setting = "gtk-titlebar-double-click";
    else if (button == 2)
        setting = "gtk-titlebar-middle-click";
    else if (button == 1)
        setting = "gtk-titlebar-right-click";
    s.titlebarHeld = true;
    if (!setting) {
        window->performWindowDragWithEvent(event);
        return true;
    }
    char* value = nullptr;
    g_object_get(gtk_widget_get_settings(s.widget), setting, &value, nullptr);
    const QOGtk::TitlebarAction action = QOGtk::ParseTitlebarAction(value);
    g_free(value);
    GtkWindow* gw = GTK_WINDOW(s.widget);
    switch (action) {
    case QOGtk::TitlebarAction::ToggleMaximize:
        if (window->styleMask() & QOWindowStyleMaskResizable) {
            if (gtk_window_is_maximized(gw))
                gtk_window_unmaximize(gw);
            else
                gtk_window_maximize(gw);
        }
        break;
    case QOGtk::TitlebarAction::Minimize:
        gtk_window_minimize(gw);
        break;
    case QOGtk::TitlebarAction::Lower:
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(s.widget)); GDK_IS_TOPLEVEL(surface))
            gdk_toplevel_lower(GDK_TOPLEVEL(surface));
        break;
    case QOGtk::TitlebarAction::Menu:
        windowMenuWithEvent(window, event);
        break;
    case QOGtk::TitlebarAction::Nothing:
        break;
    }
    return true;
}

void QOGtkBackend::titlebarButtonClicked(Surface& s, char kind) {
    GtkWindow* gw = GTK_WINDOW(s.widget);
    switch (kind) {
    case 'm':
        gtk_window_minimize(gw);
        break;
    case 'x':
        if (gtk_window_is_maximized(gw))
            gtk_window_unmaximize(gw);
        else
            gtk_window_maximize(gw);
        break;
    case 'c': {
        // The model decides, as for the window manager's close request.
        const long number = s.number;
        QORunLoop::mainRunLoop()->performBlock([number] {
            if (QOWindow* w = QOWindow::windowWithWindowNumber(number)) w->performClose(nullptr);
        });
        break;
    }
    default:
        break;
    }
}

void QOGtkBackend::setSurfaceStyle(QOWindow* window, unsigned long styleMask) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s || !s->widget || s->isPopover) return;
    const QOSize minSize = window->minSize(), maxSize = window->maxSize();
    const bool fixed = minSize.width >= maxSize.width && minSize.height >= maxSize.height;
    gtk_window_set_resizable(GTK_WINDOW(s->widget), (styleMask & QOWindowStyleMaskResizable) && !fixed);
    gtk_window_set_deletable(GTK_WINDOW(s->widget), (styleMask & QOWindowStyleMaskClosable) != 0);
}

void QOGtkBackend::setSurfaceSizeLimits(QOWindow* window, QOSize minSize, QOSize maxSize) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s || !s->area || s->isPopover) return;
    const int w = std::max(1, int(std::ceil(minSize.width))), h = std::max(1, int(std::ceil(minSize.height)));
    gtk_widget_set_size_request(s->area, w, h);
    (void)maxSize; // GTK 4 has no maximum size; a fixed size turns resizing off instead
    setSurfaceStyle(window, window->styleMask());
}

void QOGtkBackend::requestFocus(QOWindow* window) {
    // A child panel or sheet is key in the model while GTK's focus stays on its toplevel.
    QOWindow* top = window;
    while (top && (top->parentWindow() || top->sheetParent()))
        top = top->sheetParent() ? top->sheetParent() : top->parentWindow();
    Surface* s = top ? _surfaceByNumber(top->windowNumber()) : nullptr;
    if (!s || !s->widget || s->isPopover) return;
    if (gtk_window_is_active(GTK_WINDOW(s->widget))) return;
    if (gtk_widget_get_visible(s->widget)) gtk_window_present(GTK_WINDOW(s->widget));
}

void QOGtkBackend::setSurfaceParent(QOWindow* window, QOWindow* parent, QORect rectInParent,
                                    QOSurfaceEdge edge, QOSurfacePlacement placement) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s) return;
    const long newParent = parent ? parent->windowNumber() : 0;
    s->rectInParent = rectInParent;
    s->edge = edge;
    s->placement = placement;
    if (newParent == s->parent) {
        placePopover(*s);
        return;
    }
    const bool wasShown = s->widget && s->visible;
    unrealize(*s);
    s->parent = newParent;
    if (wasShown) setSurfaceVisible(window, true);
}

void QOGtkBackend::setSurfaceModal(QOWindow* window, bool modal) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s) return;
    s->modal = modal;
    if (!s->widget || s->isPopover) return;
    // Transient for the main window; when the session's window has become main itself, for the
    // frontmost other toplevel.
    QOWindow* main = QOApp->mainWindow();
    if (main == window) {
        main = nullptr;
        QOArray* list = QOApp->windows();
        for (QOUInteger i = 0; list && i < list->count() && !main; i++) {
            auto* w = static_cast<QOWindow*>(list->objectAtIndex(i));
            if (w != window && w->isVisible() && !w->parentWindow() && !w->isSheet()) main = w;
        }
    }
    Surface* ms = main ? _surfaceByNumber(main->windowNumber()) : nullptr;
    gtk_window_set_transient_for(GTK_WINDOW(s->widget), modal && ms && ms->widget && !ms->isPopover
                                                            ? GTK_WINDOW(ms->widget)
                                                            : nullptr);
    // In a window group of its own, GTK's modal grab leaves the other windows' input to the
    // backend, which drops it with a beep as the model asks.
    if (modal) {
        GtkWindowGroup* group = gtk_window_group_new();
        gtk_window_group_add_window(group, GTK_WINDOW(s->widget));
        g_object_unref(group); // the window keeps its group
    } else if (gtk_window_has_group(GTK_WINDOW(s->widget))) {
        gtk_window_group_remove_window(gtk_window_get_group(GTK_WINDOW(s->widget)), GTK_WINDOW(s->widget));
    }
    gtk_window_set_modal(GTK_WINDOW(s->widget), modal);
}

void QOGtkBackend::beginSheetOverlay(QOWindow* parent, QOWindow* sheet) {
    Surface* p = parent ? _surfaceByNumber(parent->windowNumber()) : nullptr;
    Surface* s = sheet ? _surfaceByNumber(sheet->windowNumber()) : nullptr;
    if (!p || !s) return;
    unrealize(*s);
    p->sheet = s->number;
    s->sheetParent = p->number;
    queueRedraw(*p);
}

void QOGtkBackend::endSheetOverlay(QOWindow* parent, QOWindow* sheet) {
    Surface* p = parent ? _surfaceByNumber(parent->windowNumber()) : nullptr;
    Surface* s = sheet ? _surfaceByNumber(sheet->windowNumber()) : nullptr;
    if (p && p->sheet == (sheet ? sheet->windowNumber() : 0)) {
        p->sheet = 0;
        queueRedraw(*p);
    }
    if (s) s->sheetParent = 0;
}

void QOGtkBackend::setSurfaceAlpha(QOWindow* window, double alpha) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (s && s->widget) gtk_widget_set_opacity(s->widget, alpha);
}

// ---------------------------------------------------------------------------------------------
// Presenting and painting.

void QOGtkBackend::queueRedraw(Surface& s) {
    if (s.sheetParent) {
        if (Surface* p = _surfaceByNumber(s.sheetParent)) queueRedraw(*p);
        return;
    }
    if (!s.area) return;
    s.pendingPaint = true;
    gtk_widget_queue_draw(s.area);
    watchForStarvedPaint();
}

// GTK paints from its frame clock at a priority below the run loop's source, so a loop that is
// never idle (a perform that posts itself again) would hold painting back for good. A frame
// still unpainted after two frame intervals lowers the run loop's source below GTK's painting
// until the next paint.
namespace {
constexpr guint kStarvedPaintMs = 33;
constexpr int kYieldPriority = GDK_PRIORITY_REDRAW + 10;
} // namespace

void QOGtkBackend::watchForStarvedPaint() {
    if (fStarveWatch || fYielding) return;
    fStarveWatch = g_timeout_add_full(
        G_PRIORITY_HIGH, kStarvedPaintMs,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<QOGtkBackend*>(data);
            self->fStarveWatch = 0;
            for (auto& [number, s] : self->fSurfaces) {
                (void)number;
                if (s->pendingPaint && s->area && gtk_widget_get_mapped(s->area)) {
                    self->fYielding = true;
                    self->fRunLoopPriority = QORunLoop::mainRunLoop()->sourcePriority();
                    QORunLoop::mainRunLoop()->setSourcePriority(kYieldPriority);
                    break;
                }
            }
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void QOGtkBackend::endYield() {
    if (!fYielding) return;
    fYielding = false;
    QORunLoop::mainRunLoop()->setSourcePriority(fRunLoopPriority);
}

void QOGtkBackend::presentWindow(QOWindow* window, QORect dirtyRect) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s) return;
    const long number = s->number;
    if (s->matchBuffers(window->frame().size, window->backingScaleFactor()))
        dirtyRect = QOMakeRect(0, 0, window->frame().size.width, window->frame().size.height);
    const QORect drawn = QODisplayWindowRect(window, dirtyRect, s->buffers.back());
    s = _surfaceByNumber(number); // drawing code may have closed the window
    if (!s || QORectIsEmpty(drawn)) return;
    if (!window->parentWindow() && !window->isSheet())
        QOGtk::PaintTitlebar(window, s->buffers.back(), drawn, fButtonsLeft, fButtonsRight,
                             s->titlebarPressed);
    if (fFreezes > 0) {
        s->held.push_back(drawn);
        return;
    }
    s->copyToScreen(drawn);
    queueRedraw(*s);
}

// While a frame queued for a window waits to paint (the run loop's source runs above GTK's
// painting, so a busy loop can serve many turns before it), the window's scheduled passes wait for
// it: one pass as the frame starts draws what those turns changed, where each turn's pass would
// draw and copy the whole dirty area again for a frame that shows only the last.
bool QOGtkBackend::takesScheduledDisplay(QOWindow* window) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s || fFreezes > 0 || s->sheetParent || !s->clock || !s->pendingPaint || !s->area ||
        !gtk_widget_get_mapped(s->area))
        return false;
    if (!s->displayAtPaint) {
        s->displayAtPaint = true;
        gdk_frame_clock_request_phase(s->clock, GDK_FRAME_CLOCK_PHASE_BEFORE_PAINT);
    }
    return true;
}

void QOGtkBackend::_surfaceWillPaint(Surface& s) {
    if (!s.displayAtPaint) return;
    s.displayAtPaint = false;
    // Drawing code may close the window: the surface is not used after the pass.
    QOWindow* window = QOWindow::windowWithWindowNumber(s.number);
    if (window && window->viewsNeedDisplay()) window->displayIfNeeded();
}

void QOGtkBackend::freezeUpdates() {
    fFreezes++;
}

void QOGtkBackend::resumeUpdates() {
    if (fFreezes == 0) return;
    if (--fFreezes > 0) return;
    for (auto& [number, s] : fSurfaces) {
        (void)number;
        if (s->held.empty()) continue;
        for (const QORect& r : s->held)
            s->copyToScreen(r);
        s->held.clear();
        queueRedraw(*s);
    }
}

void QOGtkBackend::flushWindowRect(QOWindow* window, QORect rect) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s) return;
    s->copyToScreen(rect);
    queueRedraw(*s);
}

void QOGtkBackend::runPendingDisplays() {
    std::vector<long> numbers;
    for (const auto& entry : fSurfaces)
        numbers.push_back(entry.first);
    for (long n : numbers) {
        QOWindow* w = QOWindow::windowWithWindowNumber(n);
        if (w && w->viewsNeedDisplay()) w->displayIfNeeded();
    }
}

void QOGtkBackend::barrier(std::function<void()> callback) {
    std::weak_ptr<bool> alive = fAlive;
    QORunLoop::mainRunLoop()->performBlock([this, alive, cb = std::move(callback)]() mutable {
        if (alive.expired()) {
            if (cb) cb();
            return;
        }
        runPendingDisplays();
        auto b = std::make_unique<Barrier>();
        for (auto& [number, s] : fSurfaces)
            if (s->pendingPaint && s->area && gtk_widget_get_mapped(s->area)) b->waiting.insert(number);
        if (b->waiting.empty()) {
            if (cb) cb();
            return;
        }
        b->callback = std::move(cb);
        fBarriers.push_back(std::move(b));
    });
}

void QOGtkBackend::_surfaceDidPaint(Surface& s) {
    endYield();
    if (s.pendingPaint) return; // queued again after this frame: the next one counts
    std::vector<std::function<void()>> due;
    for (auto it = fBarriers.begin(); it != fBarriers.end();) {
        (*it)->waiting.erase(s.number);
        if ((*it)->waiting.empty()) {
            due.push_back(std::move((*it)->callback));
            it = fBarriers.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& cb : due)
        if (cb) QORunLoop::mainRunLoop()->performBlock(std::move(cb));
}

QOBitmapImageRep* QOGtkBackend::imageOfWindow(QOWindow* window) {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s) return nullptr;
    if (window->viewsNeedDisplay()) window->displayIfNeeded();
    s = _surfaceByNumber(window->windowNumber());
    if (!s || !s->buffers.screen()) return nullptr;
    if (!s->sheet) return s->buffers.screenImage();
    // With the sheet drawn in, as on the display.
    QOWindowBuffers composed;
    composed.match(s->buffers.points(), s->buffers.scale());
    if (!composed.screen()) return nullptr;
    cairo_t* cr = cairo_create(composed.screen());
    PaintSurface(*s, cr);
    cairo_destroy(cr);
    return composed.screenImage();
}

uint64_t QOGtkBackend::paintCount(QOWindow* window) const {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    return s ? s->paints : 0;
}

GtkWidget* QOGtkBackend::widgetOfWindow(QOWindow* window) const {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    return s ? s->widget : nullptr;
}

GtkWidget* QOGtkBackend::drawingAreaOfWindow(QOWindow* window) const {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    return s ? s->area : nullptr;
}

QOPoint QOGtkBackend::areaOriginInSurface(QOWindow* window) const {
    Surface* s = window ? _surfaceByNumber(window->windowNumber()) : nullptr;
    if (!s || !s->area) return QOZeroPoint;
    double x = 0, y = 0;
    AreaOffset(s->area, &x, &y);
    return QOMakePoint(x, y);
}

// ---------------------------------------------------------------------------------------------
// Focus and activation.

void QOGtkBackend::_windowActiveDidChange(Surface& s) {
    if (!s.widget || s.isPopover) return;
    // The title bar is drawn dimmed while the window does not look key: once the model's key
    // window has followed.
    std::weak_ptr<bool> alive = fAlive;
    QORunLoop::mainRunLoop()->performBlock([this, alive, number = s.number] {
        if (alive.expired()) return;
        if (Surface* surface = _surfaceByNumber(number)) repaintTitlebar(*surface);
    });
    if (gtk_window_is_active(GTK_WINDOW(s.widget))) {
        QOWindow* window = s.window();
        if (!window) return;
        QOApp->activateIgnoringOtherApps(false);
        // The key window may be a child panel or sheet of this one: it stays key.
        QOWindow* key = QOApp->keyWindow();
        for (QOWindow* w = key; w; w = w->sheetParent() ? w->sheetParent() : w->parentWindow())
            if (w == window) return;
        window->makeKeyWindow();
        return;
    }
    // Moving between our own windows makes one inactive before the other is active: the
    // application resigns only when none is active after the turn.
    checkApplicationActive();
}

void QOGtkBackend::checkApplicationActive() {
    if (fActiveCheckQueued) return;
    fActiveCheckQueued = true;
    std::weak_ptr<bool> alive = fAlive;
    QORunLoop::mainRunLoop()->performBlock([this, alive] {
        if (alive.expired()) return;
        fActiveCheckQueued = false;
        for (auto& [number, s] : fSurfaces) {
            (void)number;
            if (s->widget && !s->isPopover && gtk_window_is_active(GTK_WINDOW(s->widget))) return;
        }
        QOApp->deactivate();
    });
}

// ---------------------------------------------------------------------------------------------
// Cursor, moving, resizing.

void QOGtkBackend::setCursor(QOCursor* cursor) {
    GdkCursor* c = nullptr;
    if (cursor && cursor->image()) {
        if (GdkTexture* texture = TextureOfCursorImage(cursor->image())) {
            const QOPoint hot = cursor->hotSpot();
            c = gdk_cursor_new_from_texture(texture, int(hot.x), int(hot.y), nullptr);
            g_object_unref(texture);
        }
    }
    if (!c) c = gdk_cursor_new_from_name(CursorName(cursor), nullptr);
    for (auto& [number, s] : fSurfaces) {
        (void)number;
        if (s->area) gtk_widget_set_cursor(s->area, c);
    }
    if (c) g_object_unref(c);
}

namespace {
// The toplevel surface of a window (a child's parent's, a sheet's parent's).
GdkToplevel* ToplevelOf(QOGtkBackend* backend, QOWindow* window) {
    GtkWidget* widget = backend->widgetOfWindow(window);
    if (!widget || !GTK_IS_WINDOW(widget)) return nullptr;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    return surface && GDK_IS_TOPLEVEL(surface) ? GDK_TOPLEVEL(surface) : nullptr;
}
} // namespace

void QOGtkBackend::windowDragWithEvent(QOWindow* window, QOEvent* event) {
    GdkEvent* e = GdkEventOf(event);
    GdkToplevel* toplevel = ToplevelOf(this, window);
    if (!e || !toplevel) return;
    double x = 0, y = 0;
    gdk_event_get_position(e, &x, &y);
    const int button =
        gdk_event_get_event_type(e) == GDK_BUTTON_PRESS ? int(gdk_button_event_get_button(e)) : 1;
    gdk_toplevel_begin_move(toplevel, gdk_event_get_device(e), button, x, y, gdk_event_get_time(e));
}

void QOGtkBackend::windowResizeWithEvent(QOWindow* window, QOEvent* event, int edge) {
    GdkEvent* e = GdkEventOf(event);
    GdkToplevel* toplevel = ToplevelOf(this, window);
    if (!e || !toplevel || edge < 0 || edge > 7) return;
    double x = 0, y = 0;
    gdk_event_get_position(e, &x, &y);
    const int button =
        gdk_event_get_event_type(e) == GDK_BUTTON_PRESS ? int(gdk_button_event_get_button(e)) : 1;
    gdk_toplevel_begin_resize(toplevel, GdkSurfaceEdge(edge), gdk_event_get_device(e), button, x, y,
                              gdk_event_get_time(e));
}

void QOGtkBackend::windowMenuWithEvent(QOWindow* window, QOEvent* event) {
    GdkEvent* e = GdkEventOf(event);
    GdkToplevel* toplevel = ToplevelOf(this, window);
    if (e && toplevel) gdk_toplevel_show_window_menu(toplevel, e);
}
