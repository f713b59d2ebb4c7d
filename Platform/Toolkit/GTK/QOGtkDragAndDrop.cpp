// Drags and drops between our windows and other programs. A drop target on each toplevel's
// drawing area reads what a drag offers before the model hears of it (QOGtkDropReader.h), then
// tells the model of the entry, every motion with the seat's modifiers, the leave and the drop,
// and finishes the drop with the action the model carried out. A drag the model begins becomes a
// GDK drag over a content provider whose values are made when a target asks (QOGtkDragSource.h).
#include "Platform/Toolkit/GTK/QOGtkDragAndDrop.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Platform/Toolkit/GTK/QOGtkDragData.h"
#include "Platform/Toolkit/GTK/QOGtkDragSource.h"
#include "Platform/Toolkit/GTK/QOGtkDropReader.h"
#include "Platform/Toolkit/GTK/QOGtkTranslate.h"
#include "Platform/Toolkit/QODraggingImage.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QODropData.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>

#include <memory>

namespace {

// Waits, turning the main context, until `done` or the deadline (seconds): a synchronous read of
// the model's (a promised file's URL) over an asynchronous one of GDK's.
bool GtkDndWaitUntil(const bool& done, double seconds) {
    const gint64 end = g_get_monotonic_time() + gint64(seconds * 1e6);
    while (!done && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
    return done;
}

} // namespace

// The promised types of a drag of another program, read when the model first asks for them
// (a drop that receives promised files): reading them asks the source to write its files.
class QOGtkPromiseProvider : public QOObject, public QOPasteboardItemDataProvider {
    QO_CLASS(QOGtkPromiseProvider, QOObject)
public:
    GdkDrop* drop = nullptr; // +1
    std::map<std::string, std::vector<std::string>> values; // per type, each item's bytes
    std::map<std::string, bool> read;

    void pasteboard_item_provideDataForType(QOPasteboard* pasteboard, QOPasteboardItem* item, QOString* type) override {
        const std::string name = type->utf8();
        if (!read[name] && drop) {
            bool done = false;
            std::string bytes;
            bool ok = false;
            const std::string wire = QOGtk::WireNameOfOwnType(name);
            QOGtk::ReadDropType(drop, wire, QODropByteCapForType(wire), [&](bool good, std::string b) {
                ok = good;
                bytes = std::move(b);
                done = true;
            });
            // A source writes each promised file before it answers; a minute bounds a stuck one.
            GtkDndWaitUntil(done, 60);
            read[name] = true;
            if (ok) {
                int32_t status = 0;
                QOObject* plist = QOPropertyList::newFromBytes(bytes.data(), bytes.size(), 0, &status, nullptr);
                if (plist && plist->isKindOfClass(QOArray::Class())) {
                    QOArray* array = static_cast<QOArray*>(plist);
                    for (QOUInteger i = 0; i < array->count(); i++) {
                        QOObject* v = array->objectAtIndex(i);
                        values[name].push_back(v->isKindOfClass(QOData::Class())
                                                   ? std::string(reinterpret_cast<const char*>(static_cast<QOData*>(v)->bytes()),
                                                                 static_cast<QOData*>(v)->length())
                                                   : std::string());
                    }
                }
                if (plist) plist->release();
            }
        }
        QOArray* items = pasteboard ? pasteboard->pasteboardItems() : nullptr;
        QOUInteger index = 0;
        while (items && index < items->count() && items->objectAtIndex(index) != item) index++;
        const auto& list = values[name];
        if (index < list.size() && !list[index].empty())
            item->setData_forType(QOData::dataWithBytes(list[index].data(), list[index].size()), type);
    }
    void pasteboardFinishedWithDataProvider(QOPasteboard*) override { letGo(); }
    void letGo() {
        if (drop) g_object_unref(drop);
        drop = nullptr;
    }

protected:
    ~QOGtkPromiseProvider() override { letGo(); }
};
QO_DEFINE_CLASS(QOGtkPromiseProvider, QOObject)
QO_ADOPTS(QOPasteboardItemDataProvider)
QO_END_CLASS

namespace {

// -- Drops.



// The state of one drag over one of our windows.
struct GtkDropState {
    long windowNumber = 0;
    GtkWidget* area = nullptr;
    GdkDrop* drop = nullptr; // +1
    std::unique_ptr<QOGtk::DropReader> reader;
    QOInteger drag = 0;       // the model's number for it (0: not told)
    bool dropAsked = false;   // the drop came before the reads ended
    bool dropped = false;     // performed: a leave after it is no exit
    bool left = false;        // the pointer left; forgotten unless it comes back at once
    double x = 0, y = 0;      // the last place, area coordinates (top-left origin)
    ~GtkDropState() {
        if (drop) g_object_unref(drop);
    }
};

QOPoint GtkDropWindowPoint(GtkDropState& s) {
    return {s.x, double(gtk_widget_get_height(s.area)) - s.y};
}

// The seat's modifiers in the backend's own mapping (the model applies the drag's).
QOEventModifierFlags GtkDropSeatModifiers(GdkDrop* drop) {
    GdkDisplay* display = gdk_drop_get_display(drop);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    return keyboard ? QOGtk::ModifierFlags(gdk_device_get_modifier_state(keyboard)) : 0;
}

unsigned GtkDropAction(GdkDrop* drop, QODragOperation operation) {
    return QOGtk::DragActionOfOperation(operation) & gdk_drop_get_actions(drop);
}

GtkDropState* GtkDropStateOf(GtkDropTargetAsync* target, GdkDrop* drop) {
    auto* s = static_cast<GtkDropState*>(g_object_get_data(G_OBJECT(target), "rovan-drop-state"));
    return s && s->drop == drop ? s : nullptr;
}

void GtkDropPerform(GtkDropState& s) {
    QODragOperation operation = 0;
    if (s.drag) {
        operation = QODraggingBackend::dragDropped(s.drag, GtkDropWindowPoint(s), GtkDropSeatModifiers(s.drop));
        QODraggingBackend::dragFinished(s.drag);
    }
    s.dropped = true;
    gdk_drop_finish(s.drop, GdkDragAction(GtkDropAction(s.drop, operation)));
}

// The session of a real drag of our own that is over one of our windows, or null.
QODraggingSession* GtkDropOwnSession(GdkDrop* drop);

// The reads ended: the model hears of the entry (and of the drop, when it came meanwhile).
void GtkDropReady(GtkDropState& s, const QOGtk::DropOffer& offer) {
    QOWindow* window = QOWindow::windowWithWindowNumber(s.windowNumber);
    std::string refusal = offer.refused() ? offer.refusals.front() : std::string();
    QOArray* items = nullptr;
    QODraggingSession* own = GtkDropOwnSession(s.drop);
    if (!own && refusal.empty() && !QOGtk::DropItemsOfOffer(offer.data, &items, &refusal)) items = nullptr;
    if (!refusal.empty()) QOLogMessage(refusal);
    QODragOperation operation = 0;
    if (window && refusal.empty()) {
        QOPasteboard* pasteboard = nullptr;
        if (!own) {
            pasteboard = QOPasteboard::pasteboardWithUniqueName();
            // The promised types, offered but not read: the model reads them from the drop only
            // when it receives promised files.
            QOGtkPromiseProvider* promises = nullptr;
            for (const std::string& wire : offer.offeredTypes) {
                const std::string type = QOGtk::OwnTypeOfWireName(wire);
                if (type.find("promised-file-url") == std::string::npos) continue;
                if (!promises) {
                    promises = new QOGtkPromiseProvider;
                    promises->drop = GDK_DROP(g_object_ref(s.drop));
                }
                // One promise per item that carries its content type, else one.
                QOString* name = QOString::stringWithUTF8String(type.c_str());
                QOMutableArray* list = QOMutableArray::mutableArray();
                if (!items || items->count() == 0) {
                    QOPasteboardItem* item = new QOPasteboardItem;
                    QOMutableArray* one = QOMutableArray::mutableArray();
                    one->addObject(item);
                    item->release();
                    items = one;
                }
                list->addObject(name);
                for (QOUInteger i = 0; i < items->count(); i++) {
                    auto* item = static_cast<QOPasteboardItem*>(items->objectAtIndex(i));
                    if (i == 0 || item->types()->count() == 0 ||
                        item->availableTypeFromArray(QOArray::arrayWithObject(QOPasteboardTypeFilePromiseContent)))
                        item->setDataProvider_forTypes(promises, list);
                }
            }
            pasteboard->_replaceItemsFromOutside(items ? items : QOArray::array());
            if (promises) promises->release();
        }
        s.drag = QODraggingBackend::dragEntered(window, GtkDropWindowPoint(s), GtkDropSeatModifiers(s.drop), pasteboard,
                                                QOGtk::OperationMaskOfDragActions(gdk_drop_get_actions(s.drop)), own,
                                                &operation);
    }
    if (s.dropAsked)
        GtkDropPerform(s);
    else
        gdk_drop_status(s.drop, gdk_drop_get_actions(s.drop), GdkDragAction(GtkDropAction(s.drop, operation)));
    if (!s.drag && !s.dropAsked) gdk_drop_status(s.drop, GdkDragAction(0), GdkDragAction(0));
}

gboolean OnGtkDropAccept(GtkDropTargetAsync*, GdkDrop* drop, gpointer) {
    if (GtkDropOwnSession(drop)) return TRUE;
    gsize n = 0;
    const char* const* types = gdk_content_formats_get_mime_types(gdk_drop_get_formats(drop), &n);
    for (gsize i = 0; i < n; i++)
        if (QOGtk::DropTypeIsReadAtEntry(types[i]) || !QOGtk::OwnTypeOfWireName(types[i]).empty()) return TRUE;
    return FALSE;
}

GdkDragAction OnGtkDropMotion(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer);

GdkDragAction OnGtkDropEnter(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer data) {
    // The same drag coming back (GTK leaves and enters again as a drop begins): its state and
    // what was read stay.
    if (GtkDropState* again = GtkDropStateOf(target, drop)) {
        again->left = false;
        return OnGtkDropMotion(target, drop, x, y, nullptr);
    }
    auto* s = new GtkDropState;
    s->windowNumber = long(GPOINTER_TO_SIZE(data));
    s->area = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(target));
    s->drop = GDK_DROP(g_object_ref(drop));
    s->x = x;
    s->y = y;
    g_object_set_data_full(G_OBJECT(target), "rovan-drop-state", s, [](gpointer p) {
        auto* state = static_cast<GtkDropState*>(p);
        if (state->drag && !state->dropped) QODraggingBackend::dragLeft(state->drag);
        delete state;
    });
    s->reader = std::make_unique<QOGtk::DropReader>(drop, 1.0,
                                                    [s](const QOGtk::DropOffer& offer) { GtkDropReady(*s, offer); });
    return GdkDragAction(0);
}

GdkDragAction OnGtkDropMotion(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer) {
    GtkDropState* s = GtkDropStateOf(target, drop);
    if (!s) return GdkDragAction(0);
    s->x = x;
    s->y = y;
    if (!s->drag) return GdkDragAction(0);
    const QODragOperation operation =
        QODraggingBackend::dragMoved(s->drag, GtkDropWindowPoint(*s), GtkDropSeatModifiers(drop));
    return GdkDragAction(GtkDropAction(drop, operation));
}

void OnGtkDropLeave(GtkDropTargetAsync* target, GdkDrop* drop, gpointer) {
    GtkDropState* s = GtkDropStateOf(target, drop);
    if (!s || (s->dropAsked && !s->dropped)) return; // the drop is still to be performed
    // Forgotten from the run loop, unless the same drag enters again first.
    s->left = true;
    g_object_ref(target);
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* t = static_cast<GtkDropTargetAsync*>(data);
            auto* state = static_cast<GtkDropState*>(g_object_get_data(G_OBJECT(t), "rovan-drop-state"));
            if (state && state->left) g_object_set_data(G_OBJECT(t), "rovan-drop-state", nullptr);
            g_object_unref(t);
            return G_SOURCE_REMOVE;
        },
        target);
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

// -- Drags this process begins.

struct GtkRunningDrag {
    QOStrong<QODraggingSession> session;
    GdkDrag* drag = nullptr;
    GtkWidget* area = nullptr;
    long windowNumber = 0;
    guint poll = 0;
    QOPoint last{};
};
GtkRunningDrag* gRunningDrag = nullptr;

QODraggingSession* GtkDropOwnSession(GdkDrop* drop) {
    GdkDrag* drag = gdk_drop_get_drag(drop);
    return drag && gRunningDrag && gRunningDrag->drag == drag ? gRunningDrag->session.get() : nullptr;
}

// Where the pointer is, in screen coordinates of the model: through the source window.
bool GtkDragPointer(GtkRunningDrag& r, QOPoint* screen) {
    QOWindow* window = QOWindow::windowWithWindowNumber(r.windowNumber);
    GtkNative* native = r.area ? gtk_widget_get_native(r.area) : nullptr;
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkDisplay* display = surface ? gdk_surface_get_display(surface) : nullptr;
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0;
    if (!window || !pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return false;
    double ax = 0, ay = 0, tx = 0, ty = 0;
    gtk_widget_translate_coordinates(r.area, GTK_WIDGET(native), 0, 0, &ax, &ay);
    gtk_native_get_surface_transform(native, &tx, &ty);
    const QOPoint inWindow{x - ax - tx, window->frame().size.height - (y - ay - ty)};
    *screen = window->convertPointToScreen(inWindow);
    return true;
}

QODragOperation GtkDragOperationOfAction(unsigned action) {
    if (action & GDK_ACTION_COPY) return QODragOperationCopy;
    if (action & GDK_ACTION_MOVE) return QODragOperationMove;
    if (action & GDK_ACTION_LINK) return QODragOperationLink;
    return QODragOperationNone;
}

// The drag's picture (QODraggingImage.h) as a texture whose hot spot is the pointer. Null when no
// item has a picture.
GdkPaintable* GtkDragIcon(QODraggingSession* session, QOPoint pointerInWindow, int scale, int* hotX, int* hotY) {
    QORect bounds{};
    GXContextRef ctx = QODraggingImageCreate(session, scale, &bounds);
    if (!ctx) return nullptr;
    const size_t w = GXBitmapContextGetWidth(ctx), h = GXBitmapContextGetHeight(ctx);
    // The bitmap's pixels are premultiplied native-endian ARGB (cairo's layout).
    GBytes* bytes = g_bytes_new(GXBitmapContextGetData(ctx), GXBitmapContextGetBytesPerRow(ctx) * h);
    GdkPaintable* paintable = GDK_PAINTABLE(
        gdk_memory_texture_new(int(w), int(h), GDK_MEMORY_DEFAULT, bytes, GXBitmapContextGetBytesPerRow(ctx)));
    g_bytes_unref(bytes);
    *hotX = int(std::lround((pointerInWindow.x - bounds.origin.x) * scale));
    *hotY = int(std::lround((QORectGetMaxY(bounds) - pointerInWindow.y) * scale));
    GXContextRelease(ctx);
    return paintable;
}

class GtkDragRunner final : public QODraggingRunner {
public:
    bool beginDraggingSession(QODraggingSession* session, QOWindow* window, QOEvent* event) override {
        QOGtkBackend* backend = QOGtkBackend::Current();
        GtkWidget* area = backend && window ? backend->drawingAreaOfWindow(window) : nullptr;
        GdkEvent* native = event ? QOGtkBackend::_gdkEventOf(event) : nullptr;
        if (!area || !native || gRunningDrag) return false;
        QOPasteboard* pasteboard = session->draggingPasteboard();
        auto content = std::make_shared<QOGtk::DragContent>();
        content->mimeTypes = QOGtk::DragMIMETypesOfPasteboard(pasteboard);
        QOStrong<QOPasteboard> held(pasteboard);
        content->make = [held](const std::string& mime, std::function<void(bool, std::string)> reply) {
            std::string bytes;
            const bool ok = QOGtk::DragValueOfPasteboard(held.get(), mime, &bytes);
            reply(ok, std::move(bytes));
        };
        const QODragOperation mask = QODraggingBackend::sessionOperationMask(session, false) |
                                     QODraggingBackend::sessionOperationMask(session, true);
        const unsigned actions = QOGtk::DragActionsOfOperationMask(mask);
        if (!actions || content->mimeTypes.empty()) return false;
        const QOPoint at = event->locationInWindow();
        const double x = at.x, y = window->frame().size.height - at.y;
        GdkContentProvider* provider = QOGtk::NewDragContentProvider(content);
        auto* running = new GtkRunningDrag;
        running->session = QOStrong<QODraggingSession>(session);
        running->area = area;
        running->windowNumber = window->windowNumber();
        int hotX = 0, hotY = 0;
        GdkPaintable* icon = GtkDragIcon(session, at, gtk_widget_get_scale_factor(area), &hotX, &hotY);
        GdkDrag* drag = QOGtk::BeginDrag(area, native, provider, actions, x, y, icon, hotX, hotY, [running](const QOGtk::DragEnd& end) {
            if (running->poll) g_source_remove(running->poll);
            running->poll = 0;
            QOPoint screen = running->last;
            GtkDragPointer(*running, &screen);
            if (gRunningDrag == running) gRunningDrag = nullptr;
            QOStrong<QODraggingSession> s = std::move(running->session);
            delete running;
            QODraggingBackend::sessionEndedAt(s.get(), screen, end.dropped ? GtkDragOperationOfAction(end.action) : 0,
                                              end.userCancelled);
        });
        g_object_unref(provider);
        if (icon) g_object_unref(icon);
        if (!drag) {
            delete running;
            return false;
        }
        running->drag = drag;
        gRunningDrag = running;
        // GDK reports no moves to a drag's source: the pointer is looked at every 50 ms.
        running->poll = g_timeout_add(50, [](gpointer data) -> gboolean {
            auto* r = static_cast<GtkRunningDrag*>(data);
            QOPoint screen;
            if (GtkDragPointer(*r, &screen) && (screen.x != r->last.x || screen.y != r->last.y)) {
                r->last = screen;
                QODraggingBackend::sessionMovedTo(r->session.get(), screen);
            }
            return G_SOURCE_CONTINUE;
        }, running);
        return true;
    }
};

} // namespace

namespace QOGtk {

void InstallDragRunner() {
    static GtkDragRunner* runner = new GtkDragRunner; // immortal: drags may end during exit
    QODraggingBackend::setRunner(runner);
}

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
