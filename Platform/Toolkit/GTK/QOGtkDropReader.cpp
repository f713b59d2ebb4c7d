/*
 * Reads the data of a GTK drop as asynchronous streams, one per type, and gathers it into one
 * offer. Each read is a heap-allocated DropTypeRead that goes from StartDropTypeRead to
 * OnDropStream, then circles between DropReadChunk and OnDropChunk until DropReadFinish deletes it
 * and reports. DropReader starts such a read for each offered type allowed at entry, counts them
 * down in its State, and finishes when the count reaches zero or the deadline timer fires. The
 * reads hold State weakly, so they may outlive the reader. ReadDropType takes the same path for a
 * single type, without a deadline.
 */
#include "Platform/Toolkit/GTK/QOGtkDropReader.h"

#include "Platform/Toolkit/QODropData.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace {

// One type being read: its bytes so far, within its cap. Owned by the GIO callbacks; it reaches
// whoever asked through `done`, which the owner makes inert when it goes away.
struct DropTypeRead {
    // Each of these three pointers carries a reference of its own, dropped by the destructor;
    // `stream` stays null until the drop has opened it.
    GdkDrop* drop = nullptr;
    GCancellable* cancellable = nullptr;
    GInputStream* stream = nullptr;
    size_t cap = 0;
    bool overCap = false;
    std::string bytes;
    std::function<void(bool ok, bool overCap, std::string)> done;
    ~DropTypeRead() {
        if (stream) g_object_unref(stream);
        if (cancellable) g_object_unref(cancellable);
        if (drop) g_object_unref(drop);
    }
};

// Ends a read and frees it, so no caller may touch `read` afterwards. The callback and the bytes
// are moved out first, because `done` runs after the delete. On failure the part already received
// is dropped.
void DropReadFinish(DropTypeRead* read, bool ok) {
    auto done = std::move(read->done);
    std::string bytes = ok ? std::move(read->bytes) : std::string();
    const bool overCap = read->overCap;
    delete read;
    if (done) done(ok, overCap, std::move(bytes));
}

void DropReadChunk(DropTypeRead* read);

void OnDropChunk(GObject* source, GAsyncResult* result, gpointer data) {
    auto* read = static_cast<DropTypeRead*>(data);
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    // Null means an error or a cancelled read; only the failure is passed on, not its text.
    if (!chunk) {
        g_clear_error(&error);
        DropReadFinish(read, false);
        return;
    }
    gsize size = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    // An empty chunk is how GIO marks the end of a stream, so the bytes are complete here. A
    // source that sends nothing thus succeeds with an empty string.
    if (size == 0) {
        g_bytes_unref(chunk);
        DropReadFinish(read, true);
        return;
    }
    // Tested before the append, so `bytes` never grows past the cap. With a cap of 100 and 90
    // bytes held, a chunk of 10 is kept and one of 11 ends the read.
    if (read->bytes.size() + size > read->cap) {
        g_bytes_unref(chunk);
        read->overCap = true;
        DropReadFinish(read, false);
        return;
    }
    read->bytes.append(bytes, size);
    g_bytes_unref(chunk);
    DropReadChunk(read);
}

void DropReadChunk(DropTypeRead* read) {
    // Asks for at most 65536 bytes. The next request is made only after the last chunk was
    // appended, which keeps the bytes in order.
    g_input_stream_read_bytes_async(read->stream, 1 << 16, G_PRIORITY_DEFAULT, read->cancellable, OnDropChunk, read);
}

void OnDropStream(GObject* source, GAsyncResult* result, gpointer data) {
    auto* read = static_cast<DropTypeRead*>(data);
    GError* error = nullptr;
    const char* mime = nullptr;
    read->stream = gdk_drop_read_finish(GDK_DROP(source), result, &mime, &error);
    if (!read->stream) {
        g_clear_error(&error);
        DropReadFinish(read, false);
        return;
    }
    DropReadChunk(read);
}

void StartDropTypeRead(GdkDrop* drop, const std::string& mimeType, size_t cap, GCancellable* cancellable,
                       std::function<void(bool, bool, std::string)> done) {
    auto* read = new DropTypeRead;
    // The read takes its own references, so the caller may release the drop and the cancellable as
    // soon as this returns.
    read->drop = GDK_DROP(g_object_ref(drop));
    read->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
    read->cap = cap;
    read->done = std::move(done);
    const char* types[] = {mimeType.c_str(), nullptr};
    gdk_drop_read_async(drop, types, G_PRIORITY_DEFAULT, cancellable, OnDropStream, read);
}

std::string DropCapMessage(const std::string& type) {
    // The shift turns bytes into whole MiB for the message: 16777216 gives 16.
    const size_t cap = QODropByteCapForType(type);
    return "dropped data of type \"" + type + "\" over " + std::to_string(cap >> 20) + " MiB was refused";
}

} // namespace

namespace QOGtk {

bool DropTypeIsReadAtEntry(const std::string& mimeType) {
    if (mimeType == kQODropURIListMIMEType || mimeType == kQODropTextMIMEType) return true;
    // The system's own types are reverse-DNS names; a promised file's URL waits for the drop.
    if (mimeType.rfind("com.meridane.", 0) != 0) return false;
    // A type with the right prefix is still refused if it contains this text anywhere in its name.
    return mimeType.find("promised-file-url") == std::string::npos;
}

// Shared by the reader, its reads and its timer. `pending` counts the reads not yet ended,
// `deadline` is 0 when no timer is set, and `finished` never goes back to false.
struct DropReader::State {
    GdkDrop* drop = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    DropOffer offer;
    int pending = 0;
    bool finished = false;
    guint deadline = 0;
    std::function<void(const DropOffer&)> done;

    // Runs `done` at most once. `finished` is set before the cancel, so the cancelled reads find
    // it set and change nothing in the offer. Both callers hold a shared_ptr to State during the
    // call, so it stays alive even if `done` destroys the reader.
    void finish() {
        if (finished) return;
        finished = true;
        if (deadline) g_source_remove(deadline);
        deadline = 0;
        g_cancellable_cancel(cancellable); // what has not come counts as absent
        if (auto d = std::move(done)) d(offer);
    }
};

DropReader::DropReader(GdkDrop* drop, double deadlineSeconds, std::function<void(const DropOffer&)> done)
    : fState(std::make_shared<State>()) {
    State& s = *fState;
    s.drop = GDK_DROP(g_object_ref(drop));
    s.done = std::move(done);
    gsize n = 0;
    const char* const* types = gdk_content_formats_get_mime_types(gdk_drop_get_formats(drop), &n);
    for (gsize i = 0; i < n; i++) s.offer.offeredTypes.emplace_back(types[i]);
    std::weak_ptr<State> weak = fState;
    for (const std::string& type : s.offer.offeredTypes) {
        if (!DropTypeIsReadAtEntry(type)) continue;
        // GIO delivers results from the main loop, not inside the starting call, so the count is
        // complete before any read lowers it.
        s.pending++;
        StartDropTypeRead(drop, type, QODropByteCapForType(type), s.cancellable,
                          [weak, type](bool ok, bool overCap, std::string bytes) {
                              auto state = weak.lock();
                              if (!state || state->finished) return;
                              // A failed source leaves the type absent; more than its cap refuses
                              // the drop.
                              if (ok)
                                  state->offer.data[type] = std::move(bytes);
                              else if (overCap)
                                  state->offer.refusals.push_back(DropCapMessage(type));
                              // Failed and refused reads count down too. With two types being
                              // read, the first to end leaves 1 and the second, whatever its
                              // outcome, calls finish().
                              if (--state->pending == 0) state->finish();
                          });
    }
    // Done at once: still answered from the run loop, never from inside the constructor.
    auto* timeoutState = new std::weak_ptr<State>(weak);
    // A deadline of 1.5 becomes 1500 ms; with nothing to read the interval is 0. The last argument
    // frees the weak reference, whether the timer fires or is removed early.
    s.deadline = g_timeout_add_full(
        G_PRIORITY_DEFAULT, s.pending ? guint(deadlineSeconds * 1000) : 0,
        [](gpointer data) -> gboolean {
            auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
            if (state) {
                // Cleared first, because returning G_SOURCE_REMOVE already ends this source;
                // otherwise finish() would remove it as well.
                state->deadline = 0;
                state->finish();
            }
            return G_SOURCE_REMOVE;
        },
        timeoutState, [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
}

// Drops `done` before cancelling, so nothing is reported any more. Reads still under way end later
// through their own callbacks and free themselves.
DropReader::~DropReader() {
    fState->done = nullptr;
    if (fState->deadline) g_source_remove(fState->deadline);
    fState->deadline = 0;
    fState->finished = true;
    g_cancellable_cancel(fState->cancellable);
    g_object_unref(fState->cancellable);
    g_object_unref(fState->drop);
}

bool DropReader::finished() const { return fState->finished; }
const DropOffer& DropReader::offer() const { return fState->offer; }

// Nothing else holds this cancellable, so the read ends only with the stream, an error or the cap.
// Going over the cap is reported as a plain false.
void ReadDropType(GdkDrop* drop, const std::string& mimeType, size_t cap,
                  std::function<void(bool ok, std::string bytes)> done) {
    GCancellable* cancellable = g_cancellable_new();
    StartDropTypeRead(drop, mimeType, cap, cancellable,
                      [done = std::move(done)](bool ok, bool, std::string bytes) { done(ok, std::move(bytes)); });
    g_object_unref(cancellable);
}

} // namespace QOGtk
