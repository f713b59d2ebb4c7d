// Drags and drops between our windows and other programs. A drop target on each toplevel's
// drawing area reads what a drag offers before the model hears of it (QOGtkDropReader.h), then
// tells the model of the entry, every motion with the seat's modifiers in the drag mapping, the
// leave and the drop, and finishes the drop with the action the model told. A drag the model
// begins becomes a GDK drag over a content provider whose values are made when a target asks.
#include "Platform/Toolkit/GTK/QOGtkDragAndDrop.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Toolkit/GTK/QOGtkDropReader.h"
#include "Platform/Toolkit/GTK/QOGtkTranslate.h"
#include "Platform/Toolkit/QODropData.h"
#include "Platform/Toolkit/QOWindow.h"

#include <gtk/gtk.h>

#include <memory>

namespace {

// The state of one drag of another program over one of our windows.
struct GtkDropState {
    long windowNumber = 0;
    GtkWidget* area = nullptr;
    GdkDrop* drop = nullptr; // +1
    std::unique_ptr<QOGtk::DropReader> reader;
    QOGtk::DropHandler::Drag drag;
    bool told = false;        // the model heard of the entry
    bool dropAsked = false;   // the drop came before the reads ended
    bool dropped = false;     // performed: a leave after it is not an exit
    double x = 0, y = 0;      // the last place, area coordinates (top-left origin)
    ~GtkDropState() {
        if (drop) g_object_unref(drop);
    }
};

QOGtk::DropHandler* gDropHandler = nullptr;

QOPoint GtkDropWindowPoint(GtkDropState& s) {
    const int height = gtk_widget_get_height(s.area);
    return {s.x, double(height) - s.y};
}

QOEventModifierFlags GtkDropSeatModifiers(GdkDrop* drop) {
    GdkDisplay* display = gdk_drop_get_display(drop);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    return keyboard ? QOGtk::ModifierFlags(gdk_device_get_modifier_state(keyboard)) : 0;
}

GtkDropState* GtkDropStateOf(GtkDropTargetAsync* target, GdkDrop* drop) {
    auto* s = static_cast<GtkDropState*>(g_object_get_data(G_OBJECT(target), "rovan-drop-state"));
    return s && s->drop == drop ? s : nullptr;
}

void GtkDropStatus(GtkDropState& s, QOUInteger operation) {
    const unsigned action = QOGtk::DragActionOfOperation(operation) & gdk_drop_get_actions(s.drop);
    gdk_drop_status(s.drop, GdkDragAction(action), GdkDragAction(action));
}

void GtkDropPerform(GtkDropState& s) {
    QOUInteger operation = 0;
    if (gDropHandler && s.told && !s.drag.offer.refused()) {
        s.drag.location = GtkDropWindowPoint(s);
        s.drag.modifiers = GtkDropSeatModifiers(s.drop);
        operation = gDropHandler->dropped(s.drag);
    }
    s.dropped = true;
    gdk_drop_finish(s.drop, GdkDragAction(QOGtk::DragActionOfOperation(operation) & gdk_drop_get_actions(s.drop)));
}

// The reads ended: the model hears of the entry (and of the drop, when it came meanwhile).
void GtkDropReady(GtkDropState& s, const QOGtk::DropOffer& offer) {
    s.drag.offer = offer;
    for (const std::string& message : offer.refusals) QOLogMessage(message);
    s.drag.windowNumber = s.windowNumber;
    s.drag.allowedOperations = QOGtk::OperationMaskOfDragActions(gdk_drop_get_actions(s.drop));
    s.drag.fromThisProcess = gdk_drop_get_drag(s.drop) != nullptr;
    s.drag.location = GtkDropWindowPoint(s);
    s.drag.modifiers = GtkDropSeatModifiers(s.drop);
    QOUInteger operation = 0;
    if (gDropHandler && !offer.refused()) {
        s.told = true;
        operation = gDropHandler->entered(s.drag);
    }
    if (s.dropAsked)
        GtkDropPerform(s);
    else
        GtkDropStatus(s, operation);
}

gboolean OnGtkDropAccept(GtkDropTargetAsync*, GdkDrop* drop, gpointer) {
    gsize n = 0;
    const char* const* types = gdk_content_formats_get_mime_types(gdk_drop_get_formats(drop), &n);
    for (gsize i = 0; i < n; i++)
        if (QOGtk::DropTypeIsReadAtEntry(types[i]) || std::string(types[i]).rfind("com.meridane.", 0) == 0)
            return TRUE;
    return FALSE;
}

GdkDragAction OnGtkDropEnter(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer data) {
    auto* s = new GtkDropState;
    s->windowNumber = GPOINTER_TO_SIZE(data) ? long(GPOINTER_TO_SIZE(data)) : 0;
    s->area = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(target));
    s->drop = GDK_DROP(g_object_ref(drop));
    s->x = x;
    s->y = y;
    g_object_set_data_full(G_OBJECT(target), "rovan-drop-state", s,
                           [](gpointer p) { delete static_cast<GtkDropState*>(p); });
    s->reader = std::make_unique<QOGtk::DropReader>(drop, 1.0, [s](const QOGtk::DropOffer& offer) { GtkDropReady(*s, offer); });
    return GdkDragAction(0);
}

GdkDragAction OnGtkDropMotion(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer) {
    GtkDropState* s = GtkDropStateOf(target, drop);
    if (!s) return GdkDragAction(0);
    s->x = x;
    s->y = y;
    if (!s->told || !gDropHandler) return GdkDragAction(0);
    s->drag.location = GtkDropWindowPoint(*s);
    s->drag.modifiers = GtkDropSeatModifiers(drop);
    const QOUInteger operation = gDropHandler->moved(s->drag);
    return GdkDragAction(QOGtk::DragActionOfOperation(operation) & gdk_drop_get_actions(drop));
}

void OnGtkDropLeave(GtkDropTargetAsync* target, GdkDrop* drop, gpointer) {
    GtkDropState* s = GtkDropStateOf(target, drop);
    if (!s) return;
    if (s->told && !s->dropped && !s->dropAsked && gDropHandler) gDropHandler->exited(s->drag);
    if (!s->dropAsked || s->dropped) g_object_set_data(G_OBJECT(target), "rovan-drop-state", nullptr);
}

gboolean OnGtkDrop(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer) {
    GtkDropState* s = GtkDropStateOf(target, drop);
    if (!s) {
        gdk_drop_finish(drop, GdkDragAction(0));
        return TRUE;
    }
    s->x = x;
    s->y = y;
    if (s->reader && !s->reader->finished()) {
        s->dropAsked = true; // performed once the reads end
        return TRUE;
    }
    GtkDropPerform(*s);
    return TRUE;
}

} // namespace

namespace QOGtk {

void SetDropHandler(DropHandler* handler) { gDropHandler = handler; }
DropHandler* CurrentDropHandler() { return gDropHandler; }

void InstallDropTarget(GtkWidget* area, long windowNumber) {
    GtkDropTargetAsync* target =
        gtk_drop_target_async_new(nullptr, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    g_signal_connect(target, "accept", G_CALLBACK(OnGtkDropAccept), nullptr);
    g_signal_connect(target, "drag-enter", G_CALLBACK(OnGtkDropEnter), GSIZE_TO_POINTER(gsize(windowNumber)));
    g_signal_connect(target, "drag-motion", G_CALLBACK(OnGtkDropMotion), nullptr);
    g_signal_connect(target, "drag-leave", G_CALLBACK(OnGtkDropLeave), nullptr);
    g_signal_connect(target, "drop", G_CALLBACK(OnGtkDrop), nullptr);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(target));
}

} // namespace QOGtk
