/*
 * Records requests to open and launch, asks the desktop's file manager to reveal items, and moves
 * items to the trash or empties it in the background. Opening and launching start nothing here:
 * they append a QOWorkspaceRequest to a shared list, which QOWorkspaceTakeRecordedRequests hands
 * over and clears. Trash work goes through one serial queue with a count of unfinished blocks,
 * which QOWorkspaceWaitForQueuedWork watches. Results of a move to the trash are delivered on the
 * main queue, after the background block has collected them.
 */
#include "Platform/Workspace/QOWorkspace.h"

#include "Platform/Events/MEEvents.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"

#include <gio/gio.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

QO_DEFINE_CLASS(QOWorkspaceOpenConfiguration, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOWorkspace, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOOrvixScript, QOObject)
QO_END_CLASS

namespace {

// The requests made so far, oldest first; lock guards the vector, since requests can come from
// several threads.
struct Recorder {
    std::mutex lock;
    std::vector<QOWorkspaceRequest> requests;
};

// Never deleted, so recording still works while static objects are being destroyed at exit.
Recorder& TheRecorder() {
    static Recorder* const sRecorder = new Recorder;
    return *sRecorder;
}

// Takes over the request's strings instead of copying them; the caller's object should not be read
// afterwards.
void Record(QOWorkspaceRequest&& request) {
    Recorder& r = TheRecorder();
    std::lock_guard<std::mutex> guard(r.lock);
    r.requests.push_back(std::move(request));
}

// Gives an independent copy of the URL's text, made before the pool drains the temporary string. A
// null URL and a URL without text both give an empty string.
std::string TextOf(const QOURL* url) {
    if (!url) return std::string();
    QOAutoreleasePool pool;
    QOString* s = url->absoluteString();
    return s ? s->utf8() : std::string();
}

// Asks for the size first and then fills a buffer of exactly that size. The bytes may include
// NULs, so the string's length counts, not a terminator.
std::string DataOf(const MEDesc& descriptor) {
    std::string data(MEGetDescDataSize(&descriptor), '\0');
    // An empty descriptor skips the copy. When the copy fails the buffer is cleared, so that its
    // zero bytes are not mistaken for real data.
    if (!data.empty() && MEGetDescData(&descriptor, data.data(), data.size()) != kMENoErr) data.clear();
    return data;
}

} // namespace

QOWorkspaceOpenConfiguration* QOWorkspaceOpenConfiguration::configuration() {
    return static_cast<QOWorkspaceOpenConfiguration*>((new QOWorkspaceOpenConfiguration)->autorelease());
}

// Copies the descriptor's bytes, so the caller may dispose of it afterwards. There is room for one
// parameter: a second call replaces the first, even with a different keyword.
void QOWorkspaceOpenConfiguration::setLaunchEventParameter(uint32_t keyword, const MEDesc& descriptor) {
    fKeyword = keyword;
    fType = descriptor.descriptorType;
    fData = DataOf(descriptor);
}

// The initializer runs once even if threads race to the first call, and the object is made
// immortal before its pointer is given to anyone.
QOWorkspace* QOWorkspace::sharedWorkspace() {
    static QOWorkspace* const sWorkspace = [] {
        auto* w = new QOWorkspace;
        w->makeImmortal();
        return w;
    }();
    return sWorkspace;
}

// Answers false because the request is recorded and no application is started. A null URL is
// recorded too, with empty text.
bool QOWorkspace::openURL(const QOURL* url) {
    QOWorkspaceRequest request;
    request.url = TextOf(url);
    Record(std::move(request));
    return false;
}

// Like openURL, but copies the launch parameter into the record, so later changes to the
// configuration do not reach it. Without a configuration the parameter fields keep their initial
// values.
void QOWorkspace::openURL_configuration(const QOURL* url, QOWorkspaceOpenConfiguration* configuration) {
    QOWorkspaceRequest request;
    request.url = TextOf(url);
    if (configuration) {
        request.parameterKeyword = configuration->launchEventParameterKeyword();
        request.parameterType = configuration->launchEventParameterType();
        request.parameterData = configuration->launchEventParameterData();
    }
    Record(std::move(request));
}

namespace {

constexpr const char* kFileManagerBusName = "org.freedesktop.FileManager1";

// The file URLs of an array, in order.
std::vector<QOURL*> FileURLsOf(const QOArray* urls) {
    // The pointers are borrowed from the array and not retained, so they are good only while the
    // array keeps its items. From a file URL, a string and an https URL only the first is kept; a
    // null array gives an empty list.
    std::vector<QOURL*> files;
    if (!urls) return files;
    for (QOUInteger i = 0; i < urls->count(); ++i) {
        QOObject* item = urls->objectAtIndex(i);
        // The class test has to come before the cast, since an array can hold objects of other
        // classes.
        if (item && item->isKindOfClass(QOURL::Class()) && static_cast<QOURL*>(item)->isFileURL())
            files.push_back(static_cast<QOURL*>(item));
    }
    return files;
}

// Whether the bus name has an owner now.
bool BusNameHasOwner(GDBusConnection* bus, const char* name) {
    // Blocks the calling thread until the bus answers, for at most 2000 milliseconds. A failed or
    // late call counts as no owner, which sends the caller to its fallback.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    // GLib writes a gboolean, which is as wide as an int, for the format "b"; a C++ bool here
    // would be overrun.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// The work the workspace queued (trashing, emptying), for the tests' waits.
struct WorkspaceWork {
    std::mutex lock;
    std::condition_variable idle;
    // Blocks queued or running and not yet finished; read and changed under lock.
    long pending = 0;
    // A serial queue runs its blocks one at a time in order, so emptying the trash after a move
    // waits until that move is done.
    QODispatchQueue* queue = QODispatchQueue::Create("QOWorkspaceQueue", QODispatchQueueAttr::Serial(kQOQoSClassUtility));
};

// Never deleted, because a queued block may still lock the mutex and lower the count while the
// process is ending.
WorkspaceWork& TheWorkspaceWork() {
    static WorkspaceWork* const sWork = new WorkspaceWork;
    return *sWork;
}

// Runs the block on the workspace queue and counts it from before it is queued until after it has
// run.
void QueueWorkspaceWork(QOBlock block) {
    WorkspaceWork& work = TheWorkspaceWork();
    {
        // The count must go up before async: otherwise a quick block could lower it from 0 to -1,
        // or a waiter could see 0 while work was about to start.
        std::lock_guard<std::mutex> guard(work.lock);
        ++work.pending;
    }
    // The queued lambda holds the block through a shared pointer, so copies of the lambda share
    // one block and do not duplicate what it captured.
    auto shared = std::make_shared<QOBlock>(std::move(block));
    work.queue->async([shared] {
        (*shared)();
        WorkspaceWork& w = TheWorkspaceWork();
        std::lock_guard<std::mutex> guard(w.lock);
        // Waiters are woken only when the last block ends: with two pending, the first to finish
        // takes the count to 1 and wakes nobody.
        if (--w.pending == 0) w.idle.notify_all();
    });
}

} // namespace

// Sends the file URLs to the file manager on the session bus. Without a bus, without any file URL,
// or when nobody owns the name, it records a reveal request instead; a call sent over the bus
// leaves no record.
void QOWorkspace::activateFileViewerSelectingURLs(const QOArray* urls) {
    std::vector<QOURL*> files = FileURLsOf(urls);
    GDBusConnection* bus = MESessionBusConnection();
    if (bus && !files.empty() && BusNameHasOwner(bus, kFileManagerBusName)) {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        // The builder copies each string, so the temporary text may go at the end of the
        // statement.
        for (QOURL* url : files) g_variant_builder_add(&uris, "s", TextOf(url).c_str());
        // Building the "(ass)" tuple also consumes the builder, so it needs no clearing. The call
        // does not wait and has no callback, so its outcome is not known here. The flag keeps the
        // bus from starting a file manager if the owner has left since the check.
        g_dbus_connection_call(bus, kFileManagerBusName, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                               "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
        return;
    }
    // Reached with an empty list as well; the request is then recorded with no items.
    QOWorkspaceRequest request;
    request.kind = QOWorkspaceRequest::kRevealInFileViewer;
    for (QOURL* url : files) request.items.push_back(TextOf(url));
    Record(std::move(request));
}

namespace {

// One trashing operation: its records, and what the worker reports.
struct RecycleRun {
    OperationMonitor monitor;
    OperationStatus status;
    // Next gives out pointers into this vector, so it must not grow or be moved once the operation
    // has started.
    std::vector<OperationRecord> records;
    size_t next = 0;
    // Guards completed and firstError, which the operation's callbacks write and the queue block
    // reads.
    std::mutex lock;
    std::condition_variable done;
    bool completed = false;
    // The first nonzero status reported; 0 while there has been no error.
    int32_t firstError = 0;

    // Restarts the walk, so the records can be gone through more than once from the beginning.
    static OperationRecord* First(void* data) {
        static_cast<RecycleRun*>(data)->next = 0;
        return Next(data);
    }
    // Steps through the records and answers null at the end: with three records it gives indexes
    // 0, 1 and 2, then null until First resets it.
    static OperationRecord* Next(void* data) {
        auto* run = static_cast<RecycleRun*>(data);
        return run->next < run->records.size() ? &run->records[run->next++] : nullptr;
    }
};

} // namespace

// Moves the file URLs to the trash on the workspace queue and returns at once. The handler later
// gets, on the main queue, a dictionary from each old URL to its new one, and an error or null.
// Both can carry something: if one of two items fails, the other may still be listed.
void QOWorkspace::recycleURLs_completionHandler(const QOArray* urls, RecycleCompletionHandler handler) {
    std::vector<std::string> texts;
    // The texts are copied now because the block runs later, when the array and its URLs may be
    // gone.
    for (QOURL* url : FileURLsOf(urls)) texts.push_back(TextOf(url));
    auto completion = std::make_shared<RecycleCompletionHandler>(std::move(handler));
    QueueWorkspaceWork([texts, completion] {
        QOAutoreleasePool pool;
        std::vector<NodeRef> sources;
        std::vector<std::string> kept;
        for (const std::string& text : texts) {
            QOURL* url = QOURL::URLWithString(QOString::stringWithUTF8String(text.c_str()));
            NodeRef node = url ? NodeCopyFromURL(url, nullptr, 0) : nullptr;
            if (!node) {
                QOLogError(QOLogDefault(), "Cannot move to the trash: no item at " + text);
                continue;
            }
            // sources, kept and, below, the records share their indexes. If the second of a, b and
            // c has no node, kept is {a, c} and records[1] belongs to c. An item skipped here is
            // logged but does not set the status.
            sources.push_back(node);
            kept.push_back(text);
        }
        auto run = std::make_unique<RecycleRun>();
        // The monitor points into the same heap object, so the RecycleRun has to stay at one
        // address for the whole operation.
        run->monitor.fStatus = &run->status;
        for (NodeRef node : sources) {
            OperationRecord record;
            record.fSource = node;
            record.fType = kNodeOperationMoveToTrash;
            run->records.push_back(record);
        }
        int32_t status = 0;
        NodeOperationRef operation = nullptr;
        // With no records no operation is started: the status stays 0 and the handler gets an
        // empty dictionary and no error.
        if (!run->records.empty()) {
            OperationSource source{{run.get(), &RecycleRun::First, &RecycleRun::Next}, &run->monitor};
            OperationCallbacks callbacks;
            RecycleRun* r = run.get();
            // The callbacks hold a plain pointer to the run. After a successful start this block
            // waits for completion before it lets the run go, which keeps the pointer valid.
            callbacks.fCompleted = [r] {
                std::lock_guard<std::mutex> guard(r->lock);
                r->completed = true;
                r->done.notify_all();
            };
            callbacks.fError = [r](OperationErrorRecord* record, const OperationIterator*) {
                QOLogError(QOLogDefault(), std::string("Cannot move to the trash: ") + record->fPath + " (" +
                                               std::to_string(record->fStatus) + ")");
                std::lock_guard<std::mutex> guard(r->lock);
                // Later errors are logged but do not replace the first: statuses 5 and then 7
                // leave 5.
                if (!r->firstError) r->firstError = record->fStatus;
            };
            status = NodeTLCreateOperation(&source, &operation, &callbacks, nullptr, 0, 0);
            if (status == 0) {
                std::unique_lock<std::mutex> guard(run->lock);
                // The condition is tested before sleeping, so a completion that came before this
                // line is not missed, and a spurious wakeup goes back to waiting.
                run->done.wait(guard, [&] { return run->completed; });
                status = run->firstError;
            } else {
                QOLogError(QOLogDefault(), "Cannot move to the trash: the operation did not start (" + std::to_string(status) + ")");
            }
        }
        QOMutableDictionary* moved = QOMutableDictionary::dictionary();
        for (size_t i = 0; i < run->records.size(); ++i) {
            // The node the operation left in the record, from which the new URL is read. An item
            // without one, or whose URL can't be made, is left out of the dictionary.
            NodeRef made = run->records[i].fOwned[2];
            KFURLRef newURL = nullptr;
            if (made && GetNodeAsURL(made, &newURL) == 0 && newURL)
                moved->setObject_forKey(const_cast<QOURL*>(static_cast<const QOURL*>(newURL)),
                                        QOURL::URLWithString(QOString::stringWithUTF8String(kept[i].c_str())));
        }
        // Clean-up comes after the loop above because the new URLs are read from these nodes. The
        // records only borrow fSource, so each source node is disposed of once, through sources.
        NodeDisposeOperation(operation);
        for (OperationRecord& record : run->records) DisposeNode(record.fOwned[2]);
        for (NodeRef node : sources) DisposeNode(node);
        // Tested after the clean-up, so that a call without a handler frees the same things.
        if (!*completion) return;
        // The pool of this block may drain before the main queue gets to the handler; the extra
        // references keep the dictionary and the error alive until then.
        moved->retain();
        // Whatever the nonzero status was, the handler sees EIO; the actual number appears in the
        // log.
        QOError* error = status ? QOError::posixError(EIO) : nullptr;
        if (error) error->retain();
        QODispatchQueue::mainQueue()->async([completion, moved, error] {
            (*completion)(moved, error);
            moved->release(); // balances the retain that carried it to the main thread
            if (error) error->release();
        });
    });
}

// -- The script runner.

namespace {

// Whether the text is the one script known: `tell app "Rovan" to empty trash`, words separated by
// any white space, white space around it ignored.
bool IsEmptyTrashScript(const std::string& text) {
    // Splits the text by hand and compares whole words. Case counts, and the quotation marks are
    // part of the third word, so Rovan without them does not match.
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // Stores the word and empties it in one step; the test for an empty word makes a run
            // of blanks count as one separator.
            if (!word.empty()) words.push_back(std::exchange(word, std::string()));
        } else {
            word += c;
        }
    }
    // Text that doesn't end in white space leaves its last word unsaved by the loop.
    if (!word.empty()) words.push_back(word);
    static const std::vector<std::string> kScript = {"tell", "app", "\"Rovan\"", "to", "empty", "trash"};
    // Number and order must agree too: the script with "now" added has seven words instead of six
    // and is refused.
    return words == kScript;
}

} // namespace

// Keeps its own copy of the source, and Adopt takes over the reference that copyString gives. A
// null source is accepted here and refused when the script is run.
QOOrvixScript* QOOrvixScript::initWithSource(const QOString* source) {
    QOObject::init();
    fSource = QOStrong<QOString>::Adopt(source ? source->copyString() : nullptr);
    return this;
}

QOOrvixScript::~QOOrvixScript() = default;

// True means that the script was recognized and the work queued, not that the trash is empty
// already. A failure while emptying reaches the log, not errorInfo, which is set to null first and
// filled only for a refused script.
bool QOOrvixScript::executeAndReturnError(QODictionary** errorInfo) {
    if (errorInfo) *errorInfo = nullptr;
    if (!fSource || !IsEmptyTrashScript(fSource->utf8())) {
        QOLogError(QOLogDefault(), "A script other than emptying the trash was refused");
        if (errorInfo) {
            QOMutableDictionary* info = QOMutableDictionary::dictionary();
            info->setObject_forKey(QONumber::numberWithInt(-2741), QOSTR("QOOrvixScriptErrorNumber"));
            info->setObject_forKey(QOSTR("Only emptying the trash can be run."), QOSTR("QOOrvixScriptErrorMessage"));
            *errorInfo = info;
        }
        return false;
    }
    // Uses the same serial queue as the moves to the trash, so items from earlier calls are in the
    // trash before it is emptied.
    QueueWorkspaceWork([] {
        if (const int error = NodeEmptyTrashes())
            QOLogError(QOLogDefault(), std::string("The trash was not emptied completely: ") + std::strerror(error));
    });
    return true;
}

// True once no block is pending, false if that has not happened within the time; 0 seconds merely
// asks. Completion handlers are outside the count: they may still be waiting on the main queue
// after this answers true. Calling it from a block on the workspace queue can't succeed, since
// that block counts as pending itself.
bool QOWorkspaceWaitForQueuedWork(double seconds) {
    WorkspaceWork& work = TheWorkspaceWork();
    std::unique_lock<std::mutex> guard(work.lock);
    return work.idle.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return work.pending == 0; });
}

// Records the launch and answers kQOLaunchNoLauncherErr, since no application is started;
// *launchedURL therefore stays null. A null request is refused and leaves no record.
int32_t QOLaunchWithRequest(const QOLaunchRequest* launch, QOURL** launchedURL) {
    if (launchedURL) *launchedURL = nullptr;
    if (!launch) return kMEParamErr;
    QOWorkspaceRequest request;
    request.kind = QOWorkspaceRequest::kLaunch;
    request.url = TextOf(launch->appURL);
    // Unlike revealing and trashing, a launch keeps URLs of any scheme; objects that are not URLs
    // are skipped.
    if (launch->itemURLs) {
        for (QOUInteger i = 0; i < launch->itemURLs->count(); ++i) {
            QOObject* item = launch->itemURLs->objectAtIndex(i);
            if (item && item->isKindOfClass(QOURL::Class()))
                request.items.push_back(TextOf(static_cast<QOURL*>(item)));
        }
    }
    // Copies the type and bytes of the parameter; the record's keyword keeps its initial value, as
    // none is given here.
    if (launch->passThruParams) {
        request.parameterType = launch->passThruParams->descriptorType;
        request.parameterData = DataOf(*launch->passThruParams);
    }
    request.launchFlags = launch->launchFlags;
    Record(std::move(request));
    return kQOLaunchNoLauncherErr;
}

// Hands over the list and leaves an empty one in a single step under the lock, so each request is
// returned once and none recorded meanwhile is lost. A second call gives only what came after the
// first.
std::vector<QOWorkspaceRequest> QOWorkspaceTakeRecordedRequests() {
    Recorder& r = TheRecorder();
    std::lock_guard<std::mutex> guard(r.lock);
    return std::exchange(r.requests, {});
}
