/*
 * Turns a received event into one operation of the node engine and reports the outcome. Perform
 * picks the operation by class and id, ItemsOf and BooleanOf read the parameters, and RunOperation
 * hands the nodes to the engine and blocks until it completes. Status codes travel back up as
 * plain return values, 0 for success, and FMPerformEvent passes a failure on to the user or only
 * to the log. Nodes and descriptors are held by owning structs, so an early return releases what
 * was gathered so far. The only state kept between requests is the log and the test sink.
 */
#include "Platform/FileManager/FMRequests.h"

#include "Platform/Events/MEEvents.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <gio/gio.h>

#include <condition_variable>
#include <deque>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t kEventNotHandledErr = -1708;
constexpr int32_t kNoSuchItemErr = -43;

QOLogRef Log() {
    static QOLogRef log = QOLogCreate("com.meridane.rovan", "FileManager");
    return log;
}

// Guards gFailureSink, and stays held while the sink runs: a sink must not call FMReportFailure or
// FMSetFailureSinkForTesting, as the mutex is not recursive.
std::mutex gSinkLock;
std::function<void(const std::string&, const std::string&)> gFailureSink;

// A descriptor disposed at the end of its scope. It is initialized first, so disposing is valid
// even when the call meant to fill it failed. Copying is barred because two copies would dispose
// the same data.
struct OwnedDesc : MEDesc {
    OwnedDesc() { MEInitializeDesc(this); }
    ~OwnedDesc() { MEDisposeDesc(this); }
    OwnedDesc(const OwnedDesc&) = delete;
    OwnedDesc& operator=(const OwnedDesc&) = delete;
};

// The nodes of a request (+1 each), released with it.
struct Nodes {
    std::vector<NodeRef> nodes;
    Nodes() = default;
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;
    ~Nodes() {
        for (NodeRef n : nodes)
            DisposeNode(n);
    }
};

// Whether the URL is of a file of this machine: scheme "file" and no host, "localhost" or this
// machine's name.
bool IsLocalFileURL(const QOURL* url) {
    if (!url || !url->isFileURL()) return false;
    const QOString* host = url->host();
    if (!host || host->length() == 0) return true;
    const std::string name = host->utf8();
    return g_ascii_strcasecmp(name.c_str(), "localhost") == 0 ||
           g_ascii_strcasecmp(name.c_str(), g_get_host_name()) == 0;
}

// The node of one 'furl' descriptor, looked up through the node layer; kNoSuchItemErr for a URL
// that is not a local file's or names nothing.
int32_t NodeOfURLDesc(const MEDesc& desc, NodeRef* out) {
    std::string text(MEGetDescDataSize(&desc), '\0');
    MEGetDescData(&desc, text.data(), text.size());
    // The bytes come from the sender, so an empty text or one with a NUL inside is refused before
    // a URL is made of it.
    if (text.empty() || text.find('\0') != std::string::npos) return kNoSuchItemErr;
    // The pool must outlive the last use of `url`, which is not owned here; `string` is owned and
    // releases itself.
    QOAutoreleasePool pool;
    QOStrong<QOString> string = QOStrong<QOString>::Adopt(QOString::newWithUTF8(text.data(), text.size()));
    if (!string) return kNoSuchItemErr;
    const QOURL* url = QOURL::URLWithString(string.get());
    if (!IsLocalFileURL(url)) return kNoSuchItemErr;
    NodeRef node = NodeCopyFromURL(url, nullptr, 0);
    if (!node) return kNoSuchItemErr;
    *out = node;
    return 0;
}

// The items of a parameter: one 'furl', or a list of them. Any other type, in the parameter or
// in the list, refuses the whole request (kMECoercionFailErr) before anything is looked up.
int32_t ItemsOf(const MEDesc& event, MEKeyword keyword, bool required, Nodes& items) {
    OwnedDesc param;
    // Asked for as stored, not converted, so that the type checks below see what the sender really
    // put in.
    int32_t status = MEGetParamDesc(&event, keyword, kMETypeWildCard, &param);
    // An absent optional parameter is a success that leaves `items` empty; the caller tells the
    // cases apart by that.
    if (status == kMEDescNotFoundErr && !required) return 0;
    if (status != 0) return status;
    std::deque<OwnedDesc> urls; // descriptors stay where they are made
    if (param.descriptorType == kMETypeFileURL) {
        urls.emplace_back();
        if (MEDuplicateDesc(&param, &urls.back()) != 0) return kMEMemFullErr;
    } else if (param.descriptorType == kMETypeList) {
        long count = 0;
        if ((status = MECountItems(&param, &count)) != 0) return status;
        // Descriptor lists count from 1: a list of 3 is read at 1, 2 and 3.
        for (long i = 1; i <= count; ++i) {
            urls.emplace_back();
            if ((status = MEGetNthDesc(&param, i, kMETypeWildCard, &urls.back())) != 0) return status;
            if (urls.back().descriptorType != kMETypeFileURL) return kMECoercionFailErr;
        }
    } else {
        return kMECoercionFailErr;
    }
    // Second pass, reached only when every type was right. If a lookup fails midway, the nodes
    // already found stay in `items` and are released by its owner.
    for (const OwnedDesc& url : urls) {
        NodeRef node = nullptr;
        if ((status = NodeOfURLDesc(url, &node)) != 0) return status;
        items.nodes.push_back(node);
    }
    return 0;
}

// Writes `value` only on success with the parameter present, so the caller must set its default
// beforehand.
int32_t BooleanOf(const MEDesc& event, MEKeyword keyword, bool* value) {
    OwnedDesc param;
    const int32_t status = MEGetParamDesc(&event, keyword, kMETypeWildCard, &param);
    if (status == kMEDescNotFoundErr) return 0; // the default stands
    if (status != 0) return status;
    if (param.descriptorType != kMETypeBoolean || MEGetDescDataSize(&param) != 1) return kMECoercionFailErr;
    uint8_t byte = 0;
    MEGetDescData(&param, &byte, 1);
    if (byte > 1) return kMECoercionFailErr;
    *value = byte == 1;
    return 0;
}

// One engine operation of the type over the items, into `destination` when given; a name in use
// keeps both (the engine numbers the new item "name 2.ext", "name 3.ext", …, the form of the
// library's "N1" numbering). Answers the first failure's status.
int32_t RunOperation(uint32_t type, const std::vector<NodeRef>& items, NodeRef destination) {
    if (items.empty()) return 0;
    // Sized once and never grown: the engine is given pointers to the elements, which a
    // reallocation would invalidate.
    std::vector<OperationRecord> records(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        records[i].fSource = items[i];
        records[i].fDestination = destination;
        records[i].fType = type;
    }
    // Position of the engine's walk over the records. With 3 records, `first` gives index 0 and
    // sets next to 1, then `next` gives 1 and 2, then null. The lambdas capture nothing, so they
    // convert to plain function pointers and get the cursor through `data`.
    struct Cursor {
        std::vector<OperationRecord>* records;
        size_t next = 0;
    } cursor{&records};
    auto first = [](void* data) -> OperationRecord* {
        auto* c = static_cast<Cursor*>(data);
        c->next = 1;
        return c->records->empty() ? nullptr : &(*c->records)[0];
    };
    auto next = [](void* data) -> OperationRecord* {
        auto* c = static_cast<Cursor*>(data);
        return c->next < c->records->size() ? &(*c->records)[c->next++] : nullptr;
    };
    OperationStatus status;
    OperationMonitor monitor;
    monitor.fStatus = &status;
    // Guards `completed` and `failure`. The callbacks refer to these locals, so this function must
    // not return between creating the operation and its completion.
    std::mutex lock;
    std::condition_variable done;
    bool completed = false;
    int32_t failure = 0;
    OperationCallbacks callbacks;
    callbacks.fCompleted = [&] {
        // Notifying under the lock keeps the waiter from returning, and destroying `done`, while
        // notify_all is still running.
        std::lock_guard guard(lock);
        completed = true;
        done.notify_all();
    };
    callbacks.fConflict = [&](OperationErrorRecord*, const OperationIterator*) {
        // Answers the pending event at once with "keep both", so no conflict is put to the user.
        NodeEventReply reply{monitor.fPendingEvent, kNodeResolutionKeepBoth, 0};
        NodeEventPostReply(&reply);
    };
    callbacks.fError = [&](OperationErrorRecord* record, const OperationIterator*) {
        std::lock_guard guard(lock);
        // Keeps the first error only. An error record with status 0 is stored as -1, so that it
        // cannot pass for success.
        if (failure == 0) failure = record->fStatus ? record->fStatus : -1;
    };
    OperationSource source{{&cursor, first, next}, &monitor};
    NodeOperationRef op = nullptr;
    if (OSStatus s = NodeTLCreateOperation(&source, &op, &callbacks, nullptr, 0, 0); s != 0) return s;
    {
        std::unique_lock guard(lock);
        // The predicate covers a completion that came before the wait began.
        done.wait(guard, [&] { return completed; });
    }
    NodeDisposeOperation(op);
    // Releases the nodes the records own, for every record even after a failure. A record's status
    // counts only if the error callback reported nothing: statuses 0, -43, -1 then answer -43.
    for (OperationRecord& r : records) {
        for (NodeRef& owned : r.fOwned) {
            if (owned) DisposeNode(owned);
            owned = nullptr;
        }
        if (failure == 0 && r.fStatus != 0) failure = r.fStatus;
    }
    return failure;
}

// The key is also passed as the fallback value. The result is copied into a std::string before the
// pool drains.
std::string Text(const char* key) {
    QOAutoreleasePool pool;
    QOString* k = QOString::stringWithUTF8String(key);
    const QOString* text = QOBundle::libraryBundle()->localizedStringForKey_value_table(
        k, k, QOString::stringWithUTF8String("FileManager"));
    return text ? text->utf8() : std::string(key);
}

// Replaces the first "%@" only: "%@ failed" with "Move" gives "Move failed". A format without one
// comes back unchanged.
std::string Filled(const std::string& format, const std::string& value) {
    std::string out = format;
    const size_t at = out.find("%@");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

// The request's key in the texts, and its status.
int32_t Perform(const MEDesc& event, const char** requestKey) {
    // `requestKey` is set before the parameters are read, so a malformed request is still reported
    // under its name. It stays null for an event that is not recognized.
    MEEventAttributes attributes;
    if (int32_t s = MEGetEventAttributes(&event, &attributes); s != 0) return s;
    const MEEventClass c = attributes.eventClass;
    const MEEventID id = attributes.eventID;
    Nodes items;
    if (c == kMECoreEventClass && (id == kMEMoveEventID || id == kMECloneEventID)) {
        Nodes destination;
        *requestKey = id == kMEMoveEventID ? "RequestMove" : "RequestCopy";
        if (int32_t s = ItemsOf(event, kMEKeyDirectObject, true, items); s != 0) return s;
        // A move must have 'insh'; a clone may omit it, and is then a duplicate with no
        // destination given to the engine.
        if (int32_t s = ItemsOf(event, kMEInsertHereKey, id == kMEMoveEventID, destination); s != 0) return s;
        // 'lrdy', 'rmfl' and the placement 'pplt' are accepted and not applied.
        if (destination.nodes.size() > 1) return kMECoercionFailErr;
        if (destination.nodes.empty()) {
            *requestKey = "RequestDuplicate";
            return RunOperation(kNodeOperationDuplicate, items.nodes, nullptr);
        }
        return RunOperation(id == kMEMoveEventID ? kNodeOperationMove : kNodeOperationCopy, items.nodes,
                            destination.nodes.front());
    }
    if (c == kMECoreEventClass && id == kMEDeleteEventID) {
        bool immediately = false;
        *requestKey = "RequestTrash";
        // Without 'immd' the items go to the trash; only an explicit true deletes at once. A
        // malformed value fails here, still under the trash key.
        if (int32_t s = BooleanOf(event, kMEImmediatelyKey, &immediately); s != 0) return s;
        if (immediately) *requestKey = "RequestDelete";
        if (int32_t s = ItemsOf(event, kMEKeyDirectObject, true, items); s != 0) return s;
        return RunOperation(immediately ? kNodeOperationDeleteNow : kNodeOperationMoveToTrash, items.nodes,
                            nullptr);
    }
    if (c == kMEEventsEventClass && id == kMEDownloadEventID) {
        // No placeholders here: nothing to download. The items are still checked.
        *requestKey = "RequestDownload";
        return ItemsOf(event, kMEKeyDirectObject, false, items);
    }
    return kEventNotHandledErr;
}

} // namespace

int32_t FMPerformEvent(const MEDesc& event) {
    const char* requestKey = nullptr;
    const int32_t status = Perform(event, &requestKey);
    if (status != 0) {
        // No key means no request was recognized, so there is nothing to name to the user and only
        // the log is told.
        if (requestKey)
            FMReportFailure(requestKey, status);
        else
            QOLogError(Log(), "an event that is no request was dropped (" + std::to_string(status) + ")");
    }
    return status;
}

void FMReportFailure(const std::string& request, int32_t status) {
    // `request` is a key of the text table, such as "RequestMove", not the text shown.
    const std::string summary = Filled(Text("RequestFailed"), Text(request.c_str()));
    const std::string body = Filled(Text("RequestFailedBody"), std::to_string(status));
    QOLogError(Log(), summary + " " + body);
    {
        std::lock_guard guard(gSinkLock);
        if (gFailureSink) {
            gFailureSink(summary, body);
            return;
        }
    }
    // The desktop's notification service, only where it runs: it is never started for this.
    GDBusConnection* bus = MESessionBusConnection();
    // Without a bus, the log line above is the only report.
    if (!bus) return;
    // Sent without waiting: no callback is given, so a failed or timed-out call (5000 ms) goes
    // unnoticed. The 0 replaces no earlier notification, the null builders make empty arrays of
    // actions and hints, and -1 leaves the display time to the service.
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", "rovan-file-manager", 0u, "dialog-error",
                                         summary.c_str(), body.c_str(), nullptr, nullptr, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr, nullptr);
}

// An empty function restores the notifications.
void FMSetFailureSinkForTesting(
    std::function<void(const std::string& summary, const std::string& body)> sink) {
    std::lock_guard guard(gSinkLock);
    gFailureSink = std::move(sink);
}
