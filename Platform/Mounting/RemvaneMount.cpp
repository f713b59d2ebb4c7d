/*
 * Mounts a network address through GIO without blocking the caller, and reports the outcome on a
 * dispatch queue. RemvaneMountURLAsync numbers a request, puts it in a table and starts it on the
 * main context; from there callbacks carry the number and look the request up again, so one that
 * has ended is simply not found. A scripted server can take GIO's place for tests, and both ways
 * end in FinishMountRequest, which removes the entry before it queues the completion. The lock is
 * held for brief access to the shared state, not while a provider, GIO or a completion runs.
 */
#include "Platform/Mounting/RemvaneMount.h"

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// One request under way. Made and ended on the main context; only the table is shared.
struct MountRequest {
    RemvaneRequestID id = 0;
    std::string uri;
    GFile* file = nullptr;
    GCancellable* cancellable = nullptr;
    // Null when no provider is set or it gives none. The request owns the reference the provider
    // returned and drops it in its destructor.
    GMountOperation* operation = nullptr;
    QOStrong<QODispatchQueue> queue;
    RemvaneMountCompletion completion;
    // The stand-in's: the server it plays, and whether the request waits (held, or on a question).
    RemvaneScriptedServer script;
    bool scripted = false;
    // True while a scripted request has nothing queued that would end it: it needs an answer to
    // its question, or a test to release it.
    bool waiting = false;
    RemvaneRecordedRequest record;

    MountRequest() = default;
    MountRequest(const MountRequest&) = delete;
    MountRequest& operator=(const MountRequest&) = delete;
    ~MountRequest() {
        if (operation) g_object_unref(operation);
        if (cancellable) g_object_unref(cancellable);
        if (file) g_object_unref(file);
    }
};

struct MountState {
    std::mutex lock;
    std::map<RemvaneRequestID, std::shared_ptr<MountRequest>> pending;
    // Begins at 1, so that 0 can tell a caller that no request was made.
    RemvaneRequestID next = 1;
    RemvaneMountOperationProvider provider;
    bool standIn = false;
    std::map<std::string, RemvaneScriptedServer> scripts;
    std::vector<RemvaneRecordedRequest> records;
};

MountState& TheMountState() {
    static MountState* const sState = new MountState; // used until the process ends
    return *sState;
}

bool StandInIsOn() {
    MountState& s = TheMountState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.standIn;
}

// The copy of the shared pointer keeps the request alive even if another thread ends it right
// after. Null means that it has ended or never existed.
std::shared_ptr<MountRequest> PendingRequest(RemvaneRequestID id) {
    MountState& s = TheMountState();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.pending.find(id);
    return it == s.pending.end() ? nullptr : it->second;
}

int32_t StatusOfMountError(const GError* error) {
    if (!error) return 0;
    // Codes have meaning only within their domain; the same number from another one would be
    // misread by the switch.
    if (error->domain != G_IO_ERROR) return kRemvaneIOErr;
    switch (error->code) {
    case G_IO_ERROR_ALREADY_MOUNTED:
        return kRemvaneAlreadyMounted;
    case G_IO_ERROR_CANCELLED:
    // GIO reports FAILED_HANDLED when the user has already dealt with the matter, for instance by
    // closing the password window, so it counts as a cancel rather than an error to show.
    case G_IO_ERROR_FAILED_HANDLED:
        return kRemvaneCancelledErr;
    case G_IO_ERROR_PERMISSION_DENIED:
        return kRemvaneAccessDeniedErr;
    case G_IO_ERROR_NOT_FOUND:
    case G_IO_ERROR_HOST_NOT_FOUND:
        return kRemvaneServerNotFoundErr;
    case G_IO_ERROR_NOT_SUPPORTED:
    case G_IO_ERROR_NOT_MOUNTABLE_FILE:
    case G_IO_ERROR_INVALID_ARGUMENT:
        return kRemvaneParamErr;
    default:
        return kRemvaneIOErr;
    }
}

// Ends a request once: out of the table, its completion on its queue. A mount (or one found
// already there) without a local folder fails: nothing could browse it.
void FinishMountRequest(RemvaneRequestID id, int32_t status, const std::vector<std::string>& folders) {
    std::shared_ptr<MountRequest> request;
    {
        MountState& s = TheMountState();
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.pending.find(id);
        if (it == s.pending.end()) return;
        // Taking the entry out under the lock is what makes the end happen once: when a cancel and
        // a result meet, the second finds no entry and returns above.
        request = std::move(it->second);
        s.pending.erase(it);
    }
    if ((status == 0 || status == kRemvaneAlreadyMounted) && folders.empty())
        status = kRemvaneNoLocalFolderErr;
    // The completion receives an array in every case; on failure it is empty, not null.
    QOStrong<QOArray> points = QOStrong<QOArray>::Adopt(KFArrayCreateMutable(0));
    if (status == 0 || status == kRemvaneAlreadyMounted) {
        for (const std::string& folder : folders) {
            KFStringRef path = KFStringCreateWithCString(folder.c_str(), kKFStringEncodingUTF8);
            if (!path) continue;
            KFArrayAppendValue(points.get(), path);
            KFRelease(path);
        }
    }
    RemvaneMountCompletion completion = std::move(request->completion);
    // The block holds all it needs by value, since the request may be destroyed as soon as this
    // function returns.
    request->queue->async([completion = std::move(completion), status, id, points = std::move(points)] {
        completion(status, id, static_cast<KFArrayRef>(points.get()));
    });
}

// -- GIO.

struct MountOutcome {
    RemvaneRequestID id;
    int32_t status;
};

void FoundEnclosingMount(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the outcome allocated by MountedEnclosingVolume, so it is freed on every way out.
    std::unique_ptr<MountOutcome> outcome(static_cast<MountOutcome*>(data));
    std::vector<std::string> folders;
    if (GMount* mount = g_file_find_enclosing_mount_finish(G_FILE(source), result, nullptr)) {
        GFile* root = g_mount_get_root(mount);
        // A mount can have a root without a local path. The list then stays empty, as it does when
        // no mount is found, and FinishMountRequest turns the success into
        // kRemvaneNoLocalFolderErr.
        if (char* path = root ? g_file_get_path(root) : nullptr) {
            folders.emplace_back(path);
            g_free(path);
        }
        if (root) g_object_unref(root);
        g_object_unref(mount);
    }
    FinishMountRequest(outcome->id, outcome->status, folders);
}

void MountedEnclosingVolume(GObject* source, GAsyncResult* result, gpointer data) {
    // The number itself travels in the pointer; there is nothing to free.
    const RemvaneRequestID id = reinterpret_cast<uintptr_t>(data);
    GError* error = nullptr;
    g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error);
    const int32_t status = StatusOfMountError(error);
    g_clear_error(&error);
    // GIO reports a place already mounted as an error, but its folder is just as useful, so that
    // status goes on to the lookup. The lookup has no cancellable: a cancel that comes after the
    // mount is done does not change the outcome.
    if (status != 0 && status != kRemvaneAlreadyMounted) {
        FinishMountRequest(id, status, {});
        return;
    }
    // The mount's local folder: gvfs's FUSE folder, or a kernel mount's point.
    g_file_find_enclosing_mount_async(G_FILE(source), G_PRIORITY_DEFAULT, nullptr, FoundEnclosingMount,
                                      new MountOutcome{id, status});
}

// -- The stand-in.

void FinishScripted(RemvaneRequestID id) {
    // The request may have been cancelled between queueing and running; then there is nothing left
    // to do.
    std::shared_ptr<MountRequest> request = PendingRequest(id);
    if (!request) return;
    request->waiting = false;
    if (!request->scripted) {
        FinishMountRequest(id, kRemvaneServerNotFoundErr, {});
        return;
    }
    GError* error = nullptr;
    // A negative value stands for success. Zero could not, because it is the code of
    // G_IO_ERROR_FAILED. The error goes through StatusOfMountError so that scripted codes are
    // mapped just as real ones are.
    if (request->script.gioError >= 0)
        error = g_error_new_literal(G_IO_ERROR, request->script.gioError, "scripted");
    const int32_t status = StatusOfMountError(error);
    g_clear_error(&error);
    FinishMountRequest(id, status, request->script.mountPoints);
}

// Ends the request from the main loop rather than within the call that started or answered it, as
// a real mount would.
void FinishScriptedSoon(RemvaneRequestID id) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            FinishScripted(reinterpret_cast<uintptr_t>(data));
            return G_SOURCE_REMOVE;
        },
        reinterpret_cast<gpointer>(static_cast<uintptr_t>(id)), nullptr);
}

void FailScriptedSoon(RemvaneRequestID id, GIOErrorEnum code) {
    // The number and the finished status are all that waits in the loop. The callback only borrows
    // them; the destroy function frees them once the source is removed.
    auto* outcome = new MountOutcome{id, 0};
    GError* error = g_error_new_literal(G_IO_ERROR, code, "scripted");
    outcome->status = StatusOfMountError(error);
    g_error_free(error);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            const MountOutcome* o = static_cast<MountOutcome*>(data);
            FinishMountRequest(o->id, o->status, {});
            return G_SOURCE_REMOVE;
        },
        outcome, [](gpointer data) { delete static_cast<MountOutcome*>(data); });
}

void ProceedScripted(const std::shared_ptr<MountRequest>& request) {
    // A held request has nothing queued from here on: it ends through
    // RemvaneFinishHeldMountForTesting or a cancel.
    if (request->script.held)
        request->waiting = true;
    else
        FinishScriptedSoon(request->id);
}

// The answer of the mount operation to the scripted server's question.
void ScriptedQuestionAnswered(GMountOperation* operation, GMountOperationResult result, gpointer data) {
    const RemvaneRequestID id = reinterpret_cast<uintptr_t>(data);
    // Matched by function and data, so only the handler of this request goes and a later reply on
    // the same operation does not reach it.
    g_signal_handlers_disconnect_by_func(operation, reinterpret_cast<gpointer>(ScriptedQuestionAnswered),
                                         data);
    std::shared_ptr<MountRequest> request = PendingRequest(id);
    if (!request || !request->waiting) return;
    request->waiting = false;
    // Aborted and unhandled replies are treated alike, as a cancel by the user.
    if (result != G_MOUNT_OPERATION_HANDLED) {
        FailScriptedSoon(id, G_IO_ERROR_FAILED_HANDLED);
        return;
    }
    const char* given = g_mount_operation_get_password(operation);
    // A handled reply without a password counts as a wrong one.
    if (!given || request->script.password != given) {
        FailScriptedSoon(id, G_IO_ERROR_PERMISSION_DENIED);
        return;
    }
    ProceedScripted(request);
}

void StartScripted(const std::shared_ptr<MountRequest>& request) {
    if (!request->scripted || !request->script.asksPassword) {
        ProceedScripted(request);
        return;
    }
    // Without a mount operation nobody can answer: the question counts as cancelled.
    if (!request->operation) {
        FailScriptedSoon(request->id, G_IO_ERROR_FAILED_HANDLED);
        return;
    }
    // Set, and the handler connected, before the question is emitted: the operation may reply
    // during the emission, and ScriptedQuestionAnswered ignores a request that is not waiting.
    request->waiting = true;
    g_signal_connect(request->operation, "reply", G_CALLBACK(ScriptedQuestionAnswered),
                     reinterpret_cast<gpointer>(static_cast<uintptr_t>(request->id)));
    g_signal_emit_by_name(request->operation, "ask-password", "The server asks for a password.", "", "",
                          G_ASK_PASSWORD_NEED_PASSWORD);
}

// -- Requests.

bool BooleanOption(KFDictionaryRef options, const char* key) {
    if (!options) return false;
    KFTypeRef value = KFDictionaryGetValue(options, QOString::stringWithUTF8String(key));
    return value && KFGetTypeID(value) == KFBooleanGetTypeID() &&
           KFBooleanGetValue(static_cast<KFBooleanRef>(value));
}

// Answers 0 for anything missing, of another type or not convertible, so an absent option looks
// like a 0. A negative number keeps its bits: -1 becomes 0xFFFFFFFF.
uint32_t NumberOption(KFDictionaryRef options, const char* key) {
    if (!options) return 0;
    KFTypeRef value = KFDictionaryGetValue(options, QOString::stringWithUTF8String(key));
    int32_t number = 0;
    if (!value || KFGetTypeID(value) != KFNumberGetTypeID() ||
        !KFNumberGetValue(static_cast<KFNumberRef>(value), kKFNumberSInt32Type, &number))
        return 0;
    return static_cast<uint32_t>(number);
}

} // namespace

// An error returned here means that no request exists: the number stays 0 and the completion is
// not called. After a return of 0 the outcome comes through the completion. A null queue means the
// main queue.
int32_t RemvaneMountURLAsync(KFURLRef url, KFURLRef mountPath, KFStringRef user, KFStringRef password,
                             KFMutableDictionaryRef openOptions, KFMutableDictionaryRef mountOptions,
                             RemvaneRequestID* requestID, QODispatchQueue* queue,
                             RemvaneMountCompletion completion) {
    if (requestID) *requestID = 0;
    // A mount path, user or password is refused rather than ignored; credentials are left to the
    // mount operation.
    if (!url || !completion || mountPath || user || password) return kRemvaneParamErr;
    QOAutoreleasePool pool;
    QOString* text = url->absoluteString();
    QOString* scheme = url->scheme();
    if (!text || !scheme || scheme->length() == 0 || url->isFileURL()) return kRemvaneParamErr;
    const std::string uri = text->utf8();
    // GIO gets the address as a C string, which would end at an embedded zero and name another
    // place.
    if (uri.find('\0') != std::string::npos) return kRemvaneParamErr;

    auto request = std::make_shared<MountRequest>();
    request->uri = uri;
    request->completion = std::move(completion);
    request->queue = queue ? queue : QODispatchQueue::mainQueue();
    RemvaneRecordedRequest record;
    record.url = uri;
    record.mountFlags = NumberOption(mountOptions, "MountFlags");
    record.allowSubMounts = BooleanOption(mountOptions, "AllowSubMounts");
    record.softMount = BooleanOption(mountOptions, "SoftMount");
    record.openURLMount = BooleanOption(mountOptions, "OpenURLMount");
    record.sourceIsRisky = BooleanOption(openOptions, "SourceIsRisky");

    // Made before the request enters the table, because a cancel from another thread may use it as
    // soon as the number can be found.
    request->cancellable = g_cancellable_new();
    {
        MountState& s = TheMountState();
        std::lock_guard<std::mutex> guard(s.lock);
        request->id = s.next++;
        request->record = record;
        s.pending.emplace(request->id, request);
    }
    // Written before the start, since g_main_context_invoke_full may run the function at once when
    // called on the main thread.
    if (requestID) *requestID = request->id;

    // Started on the main context, where the mount operation's windows live and GIO completes it.
    auto* start = new std::shared_ptr<MountRequest>(request);
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            const std::shared_ptr<MountRequest>& r = *static_cast<std::shared_ptr<MountRequest>*>(data);
            // The request may have been cancelled and ended before its turn came.
            if (!PendingRequest(r->id)) return G_SOURCE_REMOVE;
            RemvaneMountOperationProvider provider;
            bool standIn = false;
            {
                MountState& s = TheMountState();
                std::lock_guard<std::mutex> guard(s.lock);
                provider = s.provider;
                standIn = s.standIn;
                if (standIn) {
                    auto it = s.scripts.find(r->uri);
                    r->scripted = it != s.scripts.end();
                    if (r->scripted) r->script = it->second;
                }
            }
            // Called without the lock: a provider that came back into this code, say to set
            // another provider, would otherwise block on a mutex its own thread holds.
            r->operation = provider ? provider() : nullptr;
            // Known only now, which is why the record is filed here and not when the request is
            // made.
            r->record.hadMountOperation = r->operation != nullptr;
            if (standIn) {
                {
                    MountState& s = TheMountState();
                    std::lock_guard<std::mutex> guard(s.lock);
                    s.records.push_back(r->record);
                }
                StartScripted(r);
            } else {
                r->file = g_file_new_for_uri(r->uri.c_str());
                g_file_mount_enclosing_volume(r->file, G_MOUNT_MOUNT_NONE, r->operation, r->cancellable,
                                              MountedEnclosingVolume,
                                              reinterpret_cast<gpointer>(static_cast<uintptr_t>(r->id)));
            }
            return G_SOURCE_REMOVE;
        },
        start, [](gpointer data) { delete static_cast<std::shared_ptr<MountRequest>*>(data); });
    return 0;
}

// A return of 0 says that the request was found, not that it was stopped: its completion still
// comes, and may report success if the mount finished first. A request already ended gives
// kRemvaneParamErr.
int32_t RemvaneMountURLCancel(RemvaneRequestID requestID) {
    std::shared_ptr<MountRequest> request = PendingRequest(requestID);
    if (!request) return kRemvaneParamErr;
    g_cancellable_cancel(request->cancellable);
    // GIO answers a cancelled mount itself; the stand-in's waiting requests end here.
    if (StandInIsOn()) FailScriptedSoon(requestID, G_IO_ERROR_CANCELLED);
    return 0;
}

void RemvaneSetMountOperationProvider(RemvaneMountOperationProvider provider) {
    MountState& s = TheMountState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.provider = std::move(provider);
}

// Refuses every call with the same status and looks at none of the arguments.
int32_t RemvaneSetVolumeQuarantineProperties(KFURLRef, const void*, size_t) {
    return -4;
}

void RemvaneUseStandInForTesting(bool on) {
    MountState& s = TheMountState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.standIn = on;
    // Turning it off drops the scripts and the records not yet taken; pending requests and the
    // provider stay.
    if (!on) {
        s.scripts.clear();
        s.records.clear();
    }
}

void RemvaneScriptServerForTesting(const std::string& urlText, const RemvaneScriptedServer& server) {
    MountState& s = TheMountState();
    std::lock_guard<std::mutex> guard(s.lock);
    // Replaces an earlier script for the same text. The text must equal the absolute address of
    // the request exactly; a trailing slash makes it another server.
    s.scripts[urlText] = server;
}

int RemvaneFinishHeldMountForTesting(const std::string& urlText) {
    // Numbers are collected under the lock and finished after it is released, because
    // FinishScripted takes the same lock.
    std::vector<RemvaneRequestID> held;
    {
        MountState& s = TheMountState();
        std::lock_guard<std::mutex> guard(s.lock);
        for (auto& [id, request] : s.pending)
            if (request->uri == urlText && request->waiting && request->script.held) held.push_back(id);
    }
    for (RemvaneRequestID id : held)
        FinishScripted(id);
    return static_cast<int>(held.size());
}

std::vector<RemvaneRecordedRequest> RemvaneTakeRequestsForTesting() {
    MountState& s = TheMountState();
    std::lock_guard<std::mutex> guard(s.lock);
    // Leaves the list empty, so each record is handed out once.
    return std::exchange(s.records, {});
}

size_t RemvanePendingRequestsForTesting() {
    MountState& s = TheMountState();
    std::lock_guard<std::mutex> guard(s.lock);
    // A request counts from its acceptance until FinishMountRequest removes it, even if its
    // completion has not run yet.
    return s.pending.size();
}
