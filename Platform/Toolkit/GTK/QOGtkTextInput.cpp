// The input method engine, the clipboard mirror and the text settings of the GTK backend.
#include "Platform/Toolkit/GTK/QOGtkTextInput.h"

#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Platform/Toolkit/GTK/QOGtkText.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace {

QOString* StringOf(const std::u16string& units) {
    return QOString::stringWithCharacters(units.data(), units.size());
}

class QOGtkInputMethod;

// One input method context per toplevel's drawing area, lent to the engine of the text view that
// has the focus there.
struct ImRecord {
    GtkWidget* area = nullptr; // borrowed: the record goes when the area does
    GtkIMContext* im = nullptr;
    QOGtkInputMethod* active = nullptr; // borrowed: the engine leaves before it goes
};
// RecordOf gives the raw address of a record to the signal handlers as their data. The record sits
// behind a unique_ptr so that this address holds from before the insertion until OnAreaGone
// disconnects the handlers and erases the entry.
std::map<GtkWidget*, std::unique_ptr<ImRecord>> gRecords;
QORect gLastCursorLocation{};

ImRecord* RecordOf(GtkWidget* area);

// The engine of one input context.
class QOGtkInputMethod final : public QOInputMethod {
    QO_CLASS(QOGtkInputMethod, QOInputMethod)
public:
    QOGtkInputMethod* init() { return this; }

    // False means the input method did not take the key. That is also the answer when the event
    // has no GDK event behind it or the client is in no window with a drawing area.
    bool filterKeyEvent(QOEvent* event) override {
        GdkEvent* native = QOGtkBackend::_gdkEventOf(event);
        if (!native) return false;
        ImRecord* r = bind();
        if (!r) return false;
        // The client may have moved to another toplevel, or another engine may have taken the
        // record, since focusIn last ran. Taking the focus here makes the signals the filter emits
        // reach this engine.
        if (r->active != this) focusIn();
        return gtk_im_context_filter_keypress(r->im, native);
    }
    void focusIn() override {
        ImRecord* r = bind();
        if (!r) return;
        // The engine losing the record forgets its area, so a late focusOut or reset from it finds
        // nothing through mine() and cannot disturb the new owner.
        if (r->active && r->active != this) r->active->fArea = nullptr;
        r->active = this;
        gtk_im_context_focus_in(r->im);
        // A context that activated before its window had a surface told its caret to no one.
        if (cursorLocation().size.height > 0) setCursorLocation(cursorLocation());
    }
    void focusOut() override {
        if (ImRecord* r = mine()) {
            // The context is told while `active` still points here, so a signal it emits during
            // this call is still delivered. Clearing `active` first would drop it.
            gtk_im_context_focus_out(r->im);
            r->active = nullptr;
        }
        fArea = nullptr;
    }
    void reset() override {
        if (ImRecord* r = mine()) gtk_im_context_reset(r->im);
    }
    void setCursorLocation(QORect rect) override {
        // The base class gets the rectangle even when no record is held yet. focusIn reads it back
        // from there and sends it again.
        QOInputMethod::setCursorLocation(rect);
        ImRecord* r = mine();
        QOWindow* top = toplevel();
        if (!r || !top) return;
        // Screen → the toplevel's base coordinates → its drawing area (top-left origin): a child
        // panel's field is placed through the model's frames, which follow the popup's place.
        const QORect base = top->convertRectFromScreen(rect);
        const double height = top->frame().size.height;
        GdkRectangle area;
        area.x = int(std::floor(base.origin.x));
        // The flip from bottom-left to top-left origin uses the rectangle's upper edge. In a
        // toplevel 600 high, a caret at y 100 with height 20 has its top at 120 and lands at 480.
        area.y = int(std::floor(height - QORectGetMaxY(base)));
        // A caret may have no width at all, and the rounded rectangle is kept at least one unit in
        // each direction.
        area.width = std::max(1, int(std::ceil(base.size.width)));
        area.height = std::max(1, int(std::ceil(base.size.height)));
        gtk_im_context_set_cursor_location(r->im, &area);
        gLastCursorLocation = QOMakeRect(area.x, area.y, area.width, area.height);
    }

    // -- GTK's reports.
    void _preeditChanged(GtkIMContext* im) {
        char* text = nullptr;
        PangoAttrList* attrs = nullptr;
        int cursor = 0;
        // The text and the attribute list now belong to this method, which frees both below.
        gtk_im_context_get_preedit_string(im, &text, &attrs, &cursor);
        std::vector<QOGtk::PreeditRun> runs;
        if (attrs) {
            PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
            do {
                int start = 0, end = 0;
                pango_attr_iterator_range(it, &start, &end);
                // Pango reports an open-ended range as ending at G_MAXINT. It is cut to the text's
                // byte length, and a range left empty by that is skipped.
                if (end == G_MAXINT) end = text ? int(strlen(text)) : 0;
                if (start < end) {
                    QOGtk::PreeditRun run;
                    run.start = size_t(start);
                    run.end = size_t(end);
                    // The input method has no explicit flag for the clause being converted. A
                    // background colour on the run is taken as the sign of it.
                    run.selected = pango_attr_iterator_get(it, PANGO_ATTR_BACKGROUND) != nullptr;
                    runs.push_back(run);
                }
            } while (pango_attr_iterator_next(it));
            pango_attr_iterator_destroy(it);
            pango_attr_list_unref(attrs);
        }
        const QOGtk::Preedit p = QOGtk::PreeditFromGtk(text, runs, cursor);
        // The conversion has put its result in strings of its own, so GTK's text can go before the
        // engine is told.
        g_free(text);
        preeditChanged(StringOf(p.text), p.clauses, p.caret);
    }
    void _commit(const char* text) { commit(StringOf(QOGtk::TextFromClient(text, text ? strlen(text) : 0))); }
    void _preeditEnded() { preeditChanged(QOString::emptyString(), {}, 0); }
    bool _retrieveSurrounding(GtkIMContext* im) {
        size_t cursor = 0;
        QOString* text = surroundingText(&cursor);
        const std::u16string units(text->view());
        const std::string utf8 = text->utf8();
        // GTK wants the cursor as a byte offset, while the client answers in UTF-16 units.
        // Encoding the text before the cursor and taking its size converts it: with "éa" and the
        // cursor at 1, the prefix is 2 bytes long.
        const std::string before = StringOf(units.substr(0, std::min(cursor, units.size())))->utf8();
        // The cursor is passed as the selection's other end too, so the input method sees a plain
        // caret and no selection.
        gtk_im_context_set_surrounding_with_selection(im, utf8.c_str(), int(utf8.size()), int(before.size()),
                                                      int(before.size()));
        return true;
    }
    // GTK counts `offset` and `count` in characters from the cursor, the client in UTF-16 units.
    // Take "a😀b" with the cursor at unit 3, which is character 2. Offset -1 and count 1 give
    // character 1, so `from` is 1 and `to` is 3, and the client is asked to delete 2 units
    // starting at -2.
    bool _deleteSurrounding(int offset, int count) {
        if (count <= 0) return false;
        size_t cursor = 0;
        const std::u16string units(surroundingText(&cursor)->view());
        const long at = QOGtk::CharacterOfUtf16Offset(units, cursor) + offset;
        // A range starting before the text is refused as a whole, whereas one running past the end
        // is shortened by the clamping in Utf16OffsetOfCharacter.
        if (at < 0) return false;
        const size_t from = QOGtk::Utf16OffsetOfCharacter(units, at);
        const size_t to = QOGtk::Utf16OffsetOfCharacter(units, at + count);
        if (to <= from) return false;
        deleteSurrounding(long(from) - long(cursor), to - from);
        return true;
    }
    void _recordWillGo() { fArea = nullptr; }

protected:
    ~QOGtkInputMethod() override {
        // The record outlives the engine, and its handlers would call through this pointer on the
        // next signal.
        if (ImRecord* r = mine()) r->active = nullptr;
    }

private:
    // Climbs from the client's window through sheets and child windows to the outermost one, whose
    // drawing area keys the record. Null when there is no client, the client is not a view, or the
    // view is in no window.
    QOWindow* toplevel() const {
        QOTextInputContext* ctx = context();
        QOTextInputClient* client = ctx ? ctx->client() : nullptr;
        QOObject* object = client ? client->qoObject() : nullptr;
        if (!object || !object->isKindOfClass(QOView::Class())) return nullptr;
        QOWindow* w = static_cast<QOView*>(object)->window();
        while (w && (w->sheetParent() || w->parentWindow()))
            w = w->sheetParent() ? w->sheetParent() : w->parentWindow();
        return w;
    }
    // The record of the toplevel the client is in now.
    ImRecord* bind() {
        QOGtkBackend* backend = QOGtkBackend::Current();
        QOWindow* top = toplevel();
        GtkWidget* area = backend && top ? backend->drawingAreaOfWindow(top) : nullptr;
        if (!area) return nullptr;
        // The old record has to be left while fArea still names it, because focusOut finds it
        // through that field and then clears it.
        if (fArea && fArea != area) focusOut();
        fArea = area;
        return RecordOf(area);
    }
    // The record this engine holds the focus of, if any.
    ImRecord* mine() const {
        // fArea serves purely as a key here and is not dereferenced. The record counts as this
        // engine's only while `active` agrees, since another engine may have taken it over.
        auto it = fArea ? gRecords.find(fArea) : gRecords.end();
        return it != gRecords.end() && it->second->active == this ? it->second.get() : nullptr;
    }

    GtkWidget* fArea = nullptr;
};
QO_DEFINE_CLASS(QOGtkInputMethod, QOInputMethod)
QO_END_CLASS

QOGtkInputMethod* ActiveOf(gpointer data) {
    return static_cast<ImRecord*>(data)->active;
}

void OnPreeditChanged(GtkIMContext* im, gpointer data) {
    if (QOGtkInputMethod* e = ActiveOf(data)) e->_preeditChanged(im);
}
void OnPreeditEnd(GtkIMContext*, gpointer data) {
    if (QOGtkInputMethod* e = ActiveOf(data)) e->_preeditEnded();
}
void OnCommit(GtkIMContext*, const char* text, gpointer data) {
    if (QOGtkInputMethod* e = ActiveOf(data)) e->_commit(text);
}
gboolean OnRetrieveSurrounding(GtkIMContext* im, gpointer data) {
    QOGtkInputMethod* e = ActiveOf(data);
    return e && e->_retrieveSurrounding(im);
}
gboolean OnDeleteSurrounding(GtkIMContext*, int offset, int count, gpointer data) {
    QOGtkInputMethod* e = ActiveOf(data);
    return e && e->_deleteSurrounding(offset, count);
}

// Runs as the area's weak notification, when the widget is already being disposed of, so its
// address is used for the lookup and nothing else.
void OnAreaGone(gpointer, GObject* area) {
    auto it = gRecords.find(reinterpret_cast<GtkWidget*>(area));
    if (it == gRecords.end()) return;
    ImRecord& r = *it->second;
    if (r.active) r.active->_recordWillGo();
    // The context may live on if someone else holds a reference. Its handlers must go before the
    // record they were given as data is erased.
    g_signal_handlers_disconnect_by_data(r.im, &r);
    g_object_unref(r.im);
    gRecords.erase(it);
}

// Answers the area's record, creating and wiring it on first use. The later calls for the same
// area find it in the map.
ImRecord* RecordOf(GtkWidget* area) {
    auto it = gRecords.find(area);
    if (it != gRecords.end()) return it->second.get();
    auto r = std::make_unique<ImRecord>();
    r->area = area;
    r->im = gtk_im_multicontext_new();
    gtk_im_context_set_client_widget(r->im, area);
    ImRecord* p = r.get();
    g_signal_connect(r->im, "preedit-changed", G_CALLBACK(OnPreeditChanged), p);
    g_signal_connect(r->im, "preedit-end", G_CALLBACK(OnPreeditEnd), p);
    g_signal_connect(r->im, "commit", G_CALLBACK(OnCommit), p);
    g_signal_connect(r->im, "retrieve-surrounding", G_CALLBACK(OnRetrieveSurrounding), p);
    g_signal_connect(r->im, "delete-surrounding", G_CALLBACK(OnDeleteSurrounding), p);
    g_object_weak_ref(G_OBJECT(area), OnAreaGone, nullptr);
    gRecords.emplace(area, std::move(r));
    return p;
}

// -- The clipboard mirror.
GdkClipboard* gClipboard = nullptr;
// Raised by each read started and each write made. A read that finishes with an older number is
// out of date, and its text is thrown away.
unsigned long gReadGeneration = 0;
long gArrivals = 0, gWrites = 0;
unsigned gEmptyClaim = 0; // the idle that empties the desktop's clipboard

void OnClipboardText(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
    const unsigned long generation = GPOINTER_TO_UINT(data);
    if (error) g_error_free(error);
    // A later change is being read: that one has the clipboard's contents.
    if (generation == gReadGeneration && !gdk_clipboard_is_local(GDK_CLIPBOARD(source))) {
        // Counted before the pasteboard is replaced, and also when the read brought no text. A
        // stale read is not counted.
        ++gArrivals;
        // No text (another type, or the owner went away) empties the pasteboard.
        QOPasteboard::generalPasteboard()->_replaceStringFromOutside(
            text ? StringOf(QOGtk::TextFromClient(text, strlen(text))) : nullptr);
    }
    g_free(text);
}

void ReadClipboard() {
    // Contents this process put on the clipboard came from the pasteboard, so reading them back
    // would just echo the model's own text.
    if (!gClipboard || gdk_clipboard_is_local(gClipboard)) return;
    ++gReadGeneration;
    gdk_clipboard_read_text_async(gClipboard, nullptr, OnClipboardText, GUINT_TO_POINTER(gReadGeneration));
}

void OnClipboardChanged(GdkClipboard*, gpointer) {
    ReadClipboard();
}

} // namespace

// The model changed the general pasteboard: the desktop gets its text at once. An emptied
// pasteboard is told at the end of the turn, and only when no text followed: a copy clears and
// then writes, and two claims in a row leave other clients' reads of the first one unanswered.
void QOGtk::WritePasteboardToClipboard(QOPasteboard* pasteboard) {
    if (!gClipboard || pasteboard != QOPasteboard::generalPasteboard()) return;
    ++gReadGeneration; // a read still under way is older than this
    if (QOString* s = pasteboard->stringForType(QOPasteboardTypeString)) {
        ++gWrites;
        gdk_clipboard_set_text(gClipboard, s->utf8().c_str());
        return;
    }
    // One pending idle is enough for several clears in the same turn.
    if (gEmptyClaim) return;
    gEmptyClaim = g_idle_add(
        [](gpointer) -> gboolean {
            // Reset first, so that the pasteboard being emptied again later can schedule a new
            // idle.
            gEmptyClaim = 0;
            // Text may have been written since the idle was scheduled. Without this second look
            // the claim would wipe it from the desktop.
            if (gClipboard && !QOPasteboard::generalPasteboard()->stringForType(QOPasteboardTypeString)) {
                ++gWrites;
                gdk_clipboard_set_content(gClipboard, nullptr);
            }
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

namespace {

void OnKeyboardDirection(GObject*, GParamSpec*, gpointer) {
    QOTextInputContext::_keyboardSelectionDidChange();
}

} // namespace

namespace QOGtk {

// Needs the display open. The clipboard has to be stored before ReadClipboard, which does nothing
// without it.
void StartTextSystem(QOGtkBackend*, GdkDisplay* display) {
    QOInputMethod::SetFactory([]() -> QOInputMethod* { return (new QOGtkInputMethod)->init(); });
    QOKeyBindingTable::SetCurrent(TextKeyBindings());
    gClipboard = gdk_display_get_clipboard(display);
    g_signal_connect(gClipboard, "changed", G_CALLBACK(OnClipboardChanged), nullptr);
    QOPasteboard::_setChangeObserver(WritePasteboardToClipboard);
    // No "changed" signal comes for what another client copied before the start, so it is fetched
    // once here.
    ReadClipboard();
    // GTK 4.8 tells of a layout switch only when the keyboard's direction changes.
    if (GdkSeat* seat = gdk_display_get_default_seat(display))
        if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat))
            g_signal_connect(keyboard, "notify::direction", G_CALLBACK(OnKeyboardDirection), nullptr);
}

void ApplyTextSettings(GtkSettings* settings) {
    gboolean blink = TRUE;
    // These values stand for any property that g_object_get leaves unwritten.
    int cycle = 1200, timeout = 10;
    g_object_get(settings, "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &cycle,
                 "gtk-cursor-blink-timeout", &timeout, nullptr);
    const CaretBlink b = CaretBlinkFromSettings(blink, cycle, timeout);
    QOTextView::_setInsertionPointBlink(b.blinks, b.interval, b.steadyAfter);
}

QORect LastCursorLocation() {
    return gLastCursorLocation;
}
// Looks the record up without creating one, unlike RecordOf, so asking has no effect on the input
// method.
GtkIMContext* InputMethodContextOfArea(GtkWidget* area) {
    auto it = gRecords.find(area);
    return it != gRecords.end() ? it->second->im : nullptr;
}
long ClipboardArrivals() {
    return gArrivals;
}
long ClipboardWrites() {
    return gWrites;
}

} // namespace QOGtk
