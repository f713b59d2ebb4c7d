// The operation engine (README.md, "Operations"): one worker thread per operation, every step on
// the kernel relative to folder descriptors, items built under a temporary name (or unnamed, with
// O_TMPFILE) and put in place with RENAME_NOREPLACE, replacements by RENAME_EXCHANGE.
#include "Platform/NodeServices/NodeOperations.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSTrash.h"
#include "Platform/NodeServices/NodePropertyList.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

static_assert(sizeof(OperationRecord) == 624, "an operation record is 624 bytes");
static_assert(offsetof(OperationRecord, fSource) == 0 && offsetof(OperationRecord, fDestination) == 8 &&
              offsetof(OperationRecord, fPropertyList) == 16 && offsetof(OperationRecord, fType) == 24 &&
              offsetof(OperationRecord, fOptions) == 28 && offsetof(OperationRecord, fOwned) == 544 &&
              offsetof(OperationRecord, fCompletion) == 568 && offsetof(OperationRecord, fConflict) == 572 &&
              offsetof(OperationRecord, fResolution) == 576);
static_assert(sizeof(OperationName) == 512);
static_assert(sizeof(OperationStatus) == 576, "a status record is 576 bytes");
static_assert(
    offsetof(OperationStatus, fCurrentName) == 4 && offsetof(OperationStatus, fTimeEstimate) == 520 &&
    offsetof(OperationStatus, fItemsTotal) == 528 && offsetof(OperationStatus, fItemsCompleted) == 536 &&
    offsetof(OperationStatus, fBytesTotal) == 544 && offsetof(OperationStatus, fBytesCompleted) == 552 &&
    offsetof(OperationStatus, fFSItemsTotal) == 560 && offsetof(OperationStatus, fFSItemsCompleted) == 568);
static_assert(sizeof(OperationMonitor) == 80, "a monitor is 80 bytes");
static_assert(offsetof(OperationMonitor, fStopWord) == 8 && offsetof(OperationMonitor, fStatus) == 16 &&
              offsetof(OperationMonitor, fStatusInterval) == 28 &&
              offsetof(OperationMonitor, fPendingEvent) == 32 && offsetof(OperationMonitor, fQueue) == 40 &&
              offsetof(OperationMonitor, fNameConflictProc) == 56 &&
              offsetof(OperationMonitor, fReserved64) == 64);
static_assert(sizeof(OperationMergeRecord) == 80, "a merge record is 80 bytes");
static_assert(offsetof(OperationMergeRecord, fSharedFiles) == 8 &&
              offsetof(OperationMergeRecord, fSharedFolders) == 12 &&
              offsetof(OperationMergeRecord, fSourceOnly) == 24 &&
              offsetof(OperationMergeRecord, fDestinationOnly) == 28 &&
              offsetof(OperationMergeRecord, fSourceItems) == 32 &&
              offsetof(OperationMergeRecord, fDestinationItems) == 48 &&
              offsetof(OperationMergeRecord, fURL) == 56 && offsetof(OperationMergeRecord, fExisting) == 64 &&
              offsetof(OperationMergeRecord, fSourceIsNewer) == 72);
static_assert(offsetof(OperationErrorRecord, fResolution) == 8 &&
              offsetof(OperationErrorRecord, fPath) == 12);
static_assert(sizeof(NodeEventReply) == 16);

namespace {

constexpr size_t kChunk = 8u << 20;     // bytes between two looks at a cancel
constexpr int64_t kFSItemBytes = 32768; // what an item counts for in the time estimate
constexpr int kUniqueNameRetries = 255;
constexpr size_t kStoreMovesBatch = 1024; // the store's entries of so many moved items at once

bool (*gAfterExchangeHook)() = nullptr;
void (*gAfterChunkHook)(uint64_t) = nullptr;
std::atomic<bool> gAcceleratorsOff{false};
std::atomic<int> gLastCopyMethod{0};

// A sub-operation waiting for the worker.
struct Request {
    uint32_t code = 0;
    QOStrong<QOString> string;
    NodeUniqueNameProc uniqueName = nullptr;
    NodeClientContext context;
    NodeRef target = nullptr;                 // +1
    NodePropertyListRef properties = nullptr; // a copy, the request's
};

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        reset();
        fd = o.fd;
        o.fd = -1;
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    explicit operator bool() const { return fd >= 0; }
};

// Thrown nowhere: every step answers a status; this carries the first failure up.
struct Failure {
    OSStatus status = 0;
    std::string path;
};

} // namespace

struct OpaqueNodeOperation {
    OperationSource source;
    OperationCallbacks callbacks;
    uint32_t flags = 0;
    uint32_t type = 0; // the first record's, for the end-of-records operations

    // fLock guards the state below; fClientLock is held around every touch of the caller's memory
    // (records, monitor, callbacks) so that NodeDisposeOperation can end those touches.
    std::mutex fLock;
    std::condition_variable fWake;
    std::recursive_mutex fClientLock;
    std::thread::id fWorkerThread;
    std::atomic<bool> fCancelled{false}; // also read without the lock, between chunks
    bool fDisposed = false;
    bool fEnded = false;
    bool fWorkerDone = false;
    std::deque<Request> fRequests;
    OperationStatus fStatus;
    // +1: the item whose name the status shows, not written into fStatus yet (made into a name only
    // when the status is read or reported, not for every record).
    NodeRef fNameSource = nullptr;
    uint64_t fEventId = 0; // the pending event, 0 when none
    bool fReplied = false;
    NodeEventReply fReply;
    std::deque<std::unique_ptr<OperationErrorRecord>> fErrorRecords;
    std::vector<QOStrong<QOError>> fErrorObjects; // what the warnings' records point at
    bool fAttributesWarned = false;               // worker only: asked once per operation
    // The moves of the per-user store's entries not made yet (old path, new path), worker only.
    std::vector<std::pair<std::string, std::string>> fStoreMoves;
    uid_t fOwner = 0; // the effective user and group: the owner of what the worker makes
    gid_t fGroup = 0;
    std::vector<OperationRecord*> fRecords;
    std::vector<OperationRecord*> fConflicting; // what the conflict iterator walks
    size_t fConflictIndex = 0;
    OperationIterator fConflictIterator;
    std::vector<char> fBuffer; // the read/write copy's chunk, made once
    bool fCloneRefused = false, fRangeRefused = false, fEmptyPathRefused = false; // worker only
    ns::DirFdRef fLastSrc, fLastDst; // the last pair of folders compared, worker only
    std::unique_ptr<ns::TrashFolders> fTrash; // the trash folders found, worker only
    bool fLastSame = false;

    // Progress: the interval is read from the monitor when the operation starts.
    double fStart = 0, fLastReport = -1e9, fInterval = 0.5;
};

namespace {

std::mutex gEventsLock;
std::unordered_map<uint64_t, NodeOperationRef> gEvents; // pending events by id
uint64_t gNextEventId = 0;

double Now() {
    return ns::MonotonicNow();
}

void FreeIfDone(NodeOperationRef op, std::unique_lock<std::mutex>& lock) {
    if (!(op->fDisposed && op->fWorkerDone)) return;
    lock.unlock();
    DisposeNode(op->fNameSource);
    for (auto& r : op->fRequests) {
        DisposeNode(r.target);
        NodeDisposePropertyList(r.properties);
        if (r.context.fRelease) r.context.fRelease(r.context.fInfo);
    }
    delete op;
}

bool Cancelled(NodeOperationRef op) {
    return op->fCancelled.load(std::memory_order_relaxed);
}

// Runs `fn` on the caller's memory unless the operation was disposed (then false).
template <class F> bool WithClient(NodeOperationRef op, F&& fn) {
    std::lock_guard client(op->fClientLock);
    {
        std::lock_guard lock(op->fLock);
        if (op->fDisposed) return false;
    }
    fn();
    return true;
}

void SetName(OperationName& out, std::string_view bytes) {
    QOStrong<QOString> text = QOStrong<QOString>::Adopt(ns::NewDisplayText(bytes));
    const size_t n = std::min<size_t>(text ? text->length() : 0, 255);
    for (size_t i = 0; i < n; ++i)
        out.unicode[i] = text->characterAtIndex(i);
    out.length = uint16_t(n);
}

// Writes the name of the current item into the status (under fLock).
void FillCurrentName(NodeOperationRef op) {
    if (!op->fNameSource) return;
    SetName(op->fStatus.fCurrentName, ns::RawName(op->fNameSource));
    DisposeNode(op->fNameSource);
    op->fNameSource = nullptr;
}

void ReportStatus(NodeOperationRef op, bool force) {
    const double now = Now();
    if (!force && now - op->fLastReport < op->fInterval) return; // only the worker writes it
    OperationStatus status;
    {
        std::lock_guard lock(op->fLock);
        op->fLastReport = now;
        FillCurrentName(op);
        OperationStatus& s = op->fStatus;
        const double elapsed = now - op->fStart;
        const int64_t done = s.fBytesCompleted + kFSItemBytes * s.fFSItemsCompleted;
        const int64_t total = s.fBytesTotal + kFSItemBytes * s.fFSItemsTotal;
        if (elapsed < 1.0 || done <= 0)
            s.fTimeEstimate = -1;
        else
            s.fTimeEstimate = int64_t(double(std::max<int64_t>(total - done, 0)) * elapsed / double(done));
        status = s;
    }
    WithClient(op, [&] {
        if (op->source.fMonitor->fStatus) *op->source.fMonitor->fStatus = status;
        if (op->callbacks.fStatus) op->callbacks.fStatus(status);
    });
}

OperationErrorRecord* NewErrorRecord(NodeOperationRef op, OSStatus status, const std::string& path,
                                     bool folder) {
    auto record = std::make_unique<OperationErrorRecord>();
    record->fStatus = status;
    record->fWord = op->type;
    const size_t n = std::min(path.size(), sizeof(record->fPath) - 1);
    std::memcpy(record->fPath, path.data(), n);
    record->fFlag = folder;
    std::lock_guard lock(op->fLock);
    op->fErrorRecords.push_back(std::move(record));
    return op->fErrorRecords.back().get();
}

OperationRecord* ConflictFirst(void* data) {
    auto* op = static_cast<NodeOperationRef>(data);
    op->fConflictIndex = 0;
    return op->fConflictIndex < op->fConflicting.size() ? op->fConflicting[op->fConflictIndex++] : nullptr;
}

OperationRecord* ConflictNext(void* data) {
    auto* op = static_cast<NodeOperationRef>(data);
    return op->fConflictIndex < op->fConflicting.size() ? op->fConflicting[op->fConflictIndex++] : nullptr;
}

// Reports a conflict or a warning and waits for its reply (or a cancel). Answers the reply's
// status, or kNodeUserCanceledErr for a stop; otherwise the reply's resolution is the record's.
enum class Question { kConflict, kWarning };
OSStatus AwaitReply(NodeOperationRef op, OperationErrorRecord* record, Question question) {
    QO_DEBUG_CHECK(!QOIsMainThread(), "an operation never waits on the main thread");
    uint64_t id;
    {
        std::lock_guard events(gEventsLock);
        id = ++gNextEventId;
        gEvents[id] = op;
    }
    {
        std::lock_guard lock(op->fLock);
        op->fEventId = id;
        op->fReplied = false;
    }
    const auto event = reinterpret_cast<NodeOperationEventRef>(id);
    const bool told = WithClient(op, [&] {
        op->source.fMonitor->fPendingEvent = event;
        if (question == Question::kWarning)
            op->callbacks.fWarning(record);
        else if (op->callbacks.fConflict)
            op->callbacks.fConflict(record, &op->fConflictIterator);
    });
    NodeEventReply reply;
    bool cancelled;
    {
        std::unique_lock lock(op->fLock);
        if (told) op->fWake.wait(lock, [&] { return op->fReplied || op->fCancelled; });
        reply = op->fReply;
        cancelled = op->fCancelled || !told;
        op->fEventId = 0;
    }
    {
        std::lock_guard events(gEventsLock);
        gEvents.erase(id);
    }
    bool stopped = false;
    WithClient(op, [&] {
        if (op->source.fMonitor->fPendingEvent == event) op->source.fMonitor->fPendingEvent = nullptr;
        // The caller sets the stop word on its own thread.
        stopped = std::atomic_ref<uint64_t>(op->source.fMonitor->fStopWord).load(std::memory_order_relaxed) != 0;
    });
    if (cancelled || stopped || reply.fResolution == kNodeResolutionStop) return kNodeUserCanceledErr;
    if (reply.fStatus != 0) return reply.fStatus;
    record->fResolution = reply.fResolution;
    return 0;
}

// The engine's texts, from the library's "NodeOperations" table.
QOString* EngineText(const char* key) {
    QOString* k = QOString::stringWithUTF8String(key);
    return QOBundle::libraryBundle()->localizedStringForKey_value_table(k, k, QOSTR("NodeOperations"));
}

// The warning that attributes of the item at `path` cannot go with its copy: an error whose
// description names the item (its display name in place of "%@"), with a recovery suggestion and
// the two ways out, stop and go on, for the caller's alert. The record proposes going on.
OperationErrorRecord* NewAttributesWarning(NodeOperationRef op, OSStatus status, const std::string& path,
                                           bool folder) {
    QOAutoreleasePool pool;
    const size_t slash = path.rfind('/');
    QOStrong<QOString> name = QOStrong<QOString>::Adopt(ns::NewDisplayText(
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1)));
    QOString* format = EngineText("AttributesNotCopied");
    const QORange at = format->rangeOfString(QOSTR("%@"));
    QOString* description =
        at.location == QOUInteger(kQONotFound)
            ? format
            : format->substringWithRange(QORange{0, at.location})
                  ->stringByAppendingString(name ? name.get() : QOString::emptyString())
                  ->stringByAppendingString(format->substringWithRange(
                      QORange{at.location + at.length, format->length() - at.location - at.length}));
    QOMutableArray* options = QOMutableArray::mutableArray();
    options->addObject(EngineText("AttributesNotCopiedStop"));
    options->addObject(EngineText("AttributesNotCopiedContinue"));
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    info->setObject_forKey(description, QOLocalizedDescriptionKey);
    info->setObject_forKey(EngineText("AttributesNotCopiedSuggestion"),
                           QOLocalizedRecoverySuggestionErrorKey);
    info->setObject_forKey(options, QOLocalizedRecoveryOptionsErrorKey);
    QOStrong<QOError> error = QOStrong<QOError>::Adopt(
        (new QOError)->initWithDomain_code_userInfo(QOOSStatusErrorDomain, status, info));
    OperationErrorRecord* record = NewErrorRecord(op, status, path, folder);
    record->fResolution = kNodeResolutionNone;
    record->fError = error.get();
    std::lock_guard lock(op->fLock);
    op->fErrorObjects.push_back(std::move(error));
    return record;
}

// ---------------------------------------------------------------------------------------------
// File-system steps

std::string JoinPath(const std::string& a, std::string_view b) {
    std::string s = a;
    if (!s.empty() && s.back() != '/') s += '/';
    s += b;
    return s;
}

std::string TempName() {
    static std::atomic<uint64_t> counter{0};
    char buf[64];
    snprintf(buf, sizeof buf, ".rovan-op-%d-%llu", int(getpid()), (unsigned long long)++counter);
    return buf;
}

Failure Fail(int error, const std::string& path) {
    return Failure{ns::StatusFromErrno(error), path};
}

// Removes an item (a folder with everything inside) relative to its folder's descriptor.
int RemoveAt(int dirFd, const char* name) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return unlinkat(dirFd, name, 0) == 0 ? 0 : errno;
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int e = errno;
        close(fd);
        return e;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        names.emplace_back(e->d_name);
    }
    int result = 0;
    for (auto& n : names)
        if (int e = RemoveAt(dirfd(dir), n.c_str())) result = result ? result : e;
    closedir(dir);
    if (result) return result;
    return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// An attribute the destination refused: (name, value).
using Refused = std::vector<std::pair<std::string, std::string>>;

// Copies every user attribute; the layer's own (tags and settings) that the destination refuses
// are added to `refused`, for the per-user store. Answers the error of the first other attribute
// the destination refused (lost with this copy), else 0.
int CopyXattrs(int from, int to, Refused& refused) {
    char names[65536];
    ssize_t n = flistxattr(from, names, sizeof names);
    if (n <= 0) return 0;
    int lost = 0;
    std::vector<char> value;
    for (ssize_t i = 0; i < n; i += ssize_t(strlen(names + i)) + 1) {
        const char* name = names + i;
        if (strncmp(name, "user.", 5) != 0) continue;
        ssize_t size = fgetxattr(from, name, nullptr, 0);
        if (size < 0) continue;
        value.resize(size_t(size) + 1);
        size = fgetxattr(from, name, value.data(), value.size());
        if (size < 0) continue;
        const bool refusedAll = ns::XattrsRefused();
        if (!refusedAll && fsetxattr(to, name, value.data(), size_t(size), 0) == 0) continue;
        if (ns::StoredCodeOfAttribute(name))
            refused.emplace_back(name, std::string(value.data(), size_t(size)));
        else if (!lost)
            lost = refusedAll ? ENOTSUP : errno;
    }
    return lost;
}

// Writes refused attributes to the item at `path` through the layer's store.
void StoreRefused(const std::string& path, const Refused& refused) {
    OSStatus s = 0;
    NodeRef target = ns::CopyNodeForPath(path, false, &s);
    if (!target) return;
    for (auto& [name, value] : refused)
        ns::StoreWrite(target, ns::StoredCodeOfAttribute(name), &value);
    DisposeNode(target);
}

struct Walker {
    NodeOperationRef op = nullptr;
    bool sync = false; // flush each file and folder (a move across file systems)
    std::string top;   // the source item's path
    // Items (by their path below `top`) whose tags or settings the destination refused.
    std::vector<std::pair<std::string, Refused>> refused;

    // The item's attributes; the first that cannot go with the copy (of the whole operation)
    // asks the caller whether to go on without them. kNodeUserCanceledErr, or the reply's
    // status, when it answers stop.
    OSStatus copyAttributes(int from, int to, const std::string& srcPath, bool folder) {
        Refused list;
        const int lost = CopyXattrs(from, to, list);
        if (!list.empty())
            refused.emplace_back(srcPath.size() > top.size() ? srcPath.substr(top.size()) : std::string(),
                                 std::move(list));
        if (!lost || op->fAttributesWarned || !op->callbacks.fWarning) return 0;
        op->fAttributesWarned = true;
        OperationErrorRecord* record = NewAttributesWarning(op, ns::StatusFromErrno(lost), srcPath, folder);
        return AwaitReply(op, record, Question::kWarning);
    }
    void storeRefused(const std::string& placed) {
        for (auto& [rel, list] : refused)
            StoreRefused(placed + rel, list);
    }

    bool cancelled() { return Cancelled(op); }

    void addBytes(int64_t n) {
        {
            std::lock_guard lock(op->fLock);
            op->fStatus.fBytesCompleted += n;
        }
        ReportStatus(op, false);
    }
    void addItem() {
        {
            std::lock_guard lock(op->fLock);
            op->fStatus.fFSItemsCompleted += 1;
        }
        ReportStatus(op, false);
    }

    // Data of a regular file, holes kept.
    OSStatus copyData(int in, int out, const struct stat& st, const std::string& path, Failure& f) {
        const off_t size = st.st_size;
        if (!gAcceleratorsOff && !op->fCloneRefused) {
            if (ioctl(out, FICLONE, in) == 0) {
                gLastCopyMethod = 1;
                addBytes(size);
                return 0;
            }
            // Not between these file systems: not asked again in this operation.
            if (errno == EXDEV || errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL)
                op->fCloneRefused = true;
        }
        // A file without holes is copied in one run, without looking for them.
        const bool sparse = off_t(st.st_blocks) * 512 < size;
        bool useRange = !gAcceleratorsOff && !op->fRangeRefused;
        int method = useRange ? 2 : 3;
        off_t pos = 0, counted = 0;
        while (pos < size) {
            off_t data = sparse ? lseek(in, pos, SEEK_DATA) : pos;
            if (data < 0) {
                if (errno == ENXIO) break; // only a hole is left
                data = pos;                // no SEEK_DATA: copy everything
            }
            off_t hole = sparse ? lseek(in, data, SEEK_HOLE) : size;
            if (hole < 0) hole = size;
            pos = data;
            while (pos < hole) {
                if (cancelled()) return kNodeUserCanceledErr;
                const size_t want = size_t(std::min<off_t>(hole - pos, off_t(kChunk)));
                ssize_t got = -1;
                if (useRange) {
                    off_t inPos = pos, outPos = pos;
                    got = copy_file_range(in, &inPos, out, &outPos, want, 0);
                    if (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                    errno == EOPNOTSUPP || errno == EBADF)) {
                        useRange = false;
                        op->fRangeRefused = true;
                        method = 3;
                        continue;
                    }
                } else {
                    if (op->fBuffer.empty()) op->fBuffer.resize(kChunk);
                    got = pread(in, op->fBuffer.data(), want, pos);
                    if (got > 0) {
                        ssize_t written = 0;
                        while (written < got) {
                            ssize_t w = pwrite(out, op->fBuffer.data() + written, size_t(got - written),
                                               pos + written);
                            if (w < 0) {
                                f = Fail(errno, path);
                                return f.status;
                            }
                            written += w;
                        }
                    }
                }
                if (got < 0) {
                    f = Fail(errno, path);
                    return f.status;
                }
                if (got == 0) break; // the file shrank meanwhile
                pos += got;
                counted += got;
                addBytes(got);
                if (gAfterChunkHook) gAfterChunkHook(uint64_t(pos));
            }
            pos = std::max(pos, hole);
        }
        if (sparse && ftruncate(out, size) != 0) {
            f = Fail(errno, path);
            return f.status;
        }
        if (size > counted) addBytes(size - counted); // the holes count as done
        gLastCopyMethod = method;
        return 0;
    }

    // `made`: the owner and group the item got when it was made, where known; an item that
    // already has the source's is not given them again.
    void applyMetadata(int fd, const struct stat& st, const gid_t* madeGroup = nullptr) {
        const bool owned = madeGroup && st.st_uid == op->fOwner && st.st_gid == *madeGroup;
        if (!owned && fchown(fd, st.st_uid, st.st_gid) != 0) (void)fchown(fd, uid_t(-1), st.st_gid);
        fchmod(fd, st.st_mode & 07777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(fd, times);
    }

    // Copies the item `name` of `srcDir` to `dstName` in `dstDir`. On failure nothing is left.
    // The last steps of a copied item before it is put in place: the source's attributes and
    // times, flushed to the disk when asked (a file's data, a folder's entries), then the cancel
    // check. A failure's status (the caller abandons the item), else 0.
    OSStatus finishCopy(int from, int to, const struct stat& st, const std::string& srcPath, bool folder,
                        Failure& f, const gid_t* madeGroup = nullptr) {
        if (OSStatus s = copyAttributes(from, to, srcPath, folder)) {
            f = Failure{s, srcPath};
            return s;
        }
        applyMetadata(to, st, madeGroup);
        if (sync && (folder ? fsync(to) : fdatasync(to)) != 0) {
            f = Fail(errno, srcPath);
            return f.status;
        }
        return cancelled() ? kNodeUserCanceledErr : 0;
    }

    // `inHidden`: `dstDir` is a folder being built under a hidden name, so what is made in it is
    // not under its final name until that folder is put in place; its items are made under their
    // own names at once. `newGroup`: the group items made in `dstDir` get, where it is known.
    OSStatus copyItem(int srcDir, const std::string& name, int dstDir, const std::string& dstName,
                      const std::string& srcPath, Failure& f, bool inHidden = false,
                      const gid_t* newGroup = nullptr) {
        if (cancelled()) return kNodeUserCanceledErr;
        struct stat st;
        if (fstatat(srcDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            f = Fail(errno, srcPath);
            return f.status;
        }
        if (S_ISREG(st.st_mode))
            return copyFile(srcDir, name, st, dstDir, dstName, srcPath, f, inHidden, newGroup);
        if (S_ISLNK(st.st_mode)) {
            std::string target(size_t(st.st_size) + 256, '\0');
            ssize_t n = readlinkat(srcDir, name.c_str(), target.data(), target.size());
            if (n < 0) {
                f = Fail(errno, srcPath);
                return f.status;
            }
            target.resize(size_t(n));
            if (symlinkat(target.c_str(), dstDir, dstName.c_str()) != 0) {
                f = Fail(errno, srcPath);
                return f.status;
            }
            fchownat(dstDir, dstName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
            const timespec times[2] = {st.st_atim, st.st_mtim};
            utimensat(dstDir, dstName.c_str(), times, AT_SYMLINK_NOFOLLOW);
            addItem();
            return 0;
        }
        if (S_ISDIR(st.st_mode)) return copyFolder(srcDir, name, st, dstDir, dstName, srcPath, f, inHidden);
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
            if (mknodat(dstDir, dstName.c_str(), st.st_mode, st.st_rdev) != 0) {
                f = Fail(errno, srcPath);
                return f.status;
            }
            addItem();
            return 0;
        }
        f = Failure{kNodeParamErr, srcPath};
        return f.status;
    }

    OSStatus copyFile(int srcDir, const std::string& name, const struct stat& st, int dstDir,
                      const std::string& dstName, const std::string& srcPath, Failure& f, bool inHidden,
                      const gid_t* newGroup) {
        Fd in(openat(srcDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in) {
            f = Fail(errno, srcPath);
            return f.status;
        }
        if (inHidden) {
            Fd out(
                openat(dstDir, dstName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!out) {
                f = Fail(errno, srcPath);
                return f.status;
            }
            OSStatus s = copyData(in.fd, out.fd, st, srcPath, f);
            if (s == 0) s = finishCopy(in.fd, out.fd, st, srcPath, false, f, newGroup);
            if (s != 0) {
                unlinkat(dstDir, dstName.c_str(), 0);
                return s;
            }
            addItem();
            return 0;
        }
        // Unnamed until complete where the file system allows it, else under a hidden name.
        std::string tmp;
        Fd out(openat(dstDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!out) {
            tmp = TempName();
            out = Fd(openat(dstDir, tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!out) {
                f = Fail(errno, srcPath);
                return f.status;
            }
        }
        auto abandon = [&] {
            if (!tmp.empty()) unlinkat(dstDir, tmp.c_str(), 0);
        };
        OSStatus s = copyData(in.fd, out.fd, st, srcPath, f);
        if (s != 0) {
            abandon();
            return s;
        }
        if (OSStatus done = finishCopy(in.fd, out.fd, st, srcPath, false, f)) {
            abandon();
            return done;
        }
        if (tmp.empty()) {
            // The unnamed file by its descriptor where the kernel allows it, else through /proc.
            int linked = -1;
            if (!op->fEmptyPathRefused) {
                linked = linkat(out.fd, "", dstDir, dstName.c_str(), AT_EMPTY_PATH);
                if (linked != 0 && (errno == ENOENT || errno == EPERM || errno == EINVAL))
                    op->fEmptyPathRefused = true;
            }
            if (linked != 0 && op->fEmptyPathRefused) {
                char proc[64];
                snprintf(proc, sizeof proc, "/proc/self/fd/%d", out.fd);
                linked = linkat(AT_FDCWD, proc, dstDir, dstName.c_str(), AT_SYMLINK_FOLLOW);
            }
            if (linked != 0) {
                f = Fail(errno, srcPath);
                return f.status;
            }
        } else if (renameat2(dstDir, tmp.c_str(), dstDir, dstName.c_str(), RENAME_NOREPLACE) != 0) {
            f = Fail(errno, srcPath);
            abandon();
            return f.status;
        }
        addItem();
        return 0;
    }

    OSStatus copyFolder(int srcDir, const std::string& name, const struct stat& st, int dstDir,
                        const std::string& dstName, const std::string& srcPath, Failure& f, bool inHidden) {
        Fd src(openat(srcDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!src) {
            f = Fail(errno, srcPath);
            return f.status;
        }
        const std::string tmp = inHidden ? dstName : TempName();
        if (mkdirat(dstDir, tmp.c_str(), 0700) != 0) {
            f = Fail(errno, srcPath);
            return f.status;
        }
        auto abandon = [&] { RemoveAt(dstDir, tmp.c_str()); };
        Fd dst(openat(dstDir, tmp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dst) {
            f = Fail(errno, srcPath);
            abandon();
            return f.status;
        }
        // What the folder's items get when made: its group, where every rule for new items'
        // groups gives it (it passes its group on, or has the user's own).
        struct stat made;
        const bool known = fstat(dst.fd, &made) == 0;
        const bool passesGroup = known && ((made.st_mode & S_ISGID) || made.st_gid == op->fGroup);
        std::vector<std::string> names;
        {
            int listFd = dup(src.fd);
            DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
            if (!dir) {
                if (listFd >= 0) close(listFd);
                f = Fail(errno, srcPath);
                abandon();
                return f.status;
            }
            while (dirent* e = readdir(dir)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                names.emplace_back(e->d_name);
            }
            closedir(dir);
        }
        for (auto& child : names) {
            OSStatus s = copyItem(src.fd, child, dst.fd, child, JoinPath(srcPath, child), f, true,
                                  passesGroup ? &made.st_gid : nullptr);
            if (s != 0) {
                abandon();
                return s;
            }
        }
        if (OSStatus done =
                finishCopy(src.fd, dst.fd, st, srcPath, true, f, known ? &made.st_gid : nullptr)) {
            abandon();
            return done;
        }
        if (!inHidden && renameat2(dstDir, tmp.c_str(), dstDir, dstName.c_str(), RENAME_NOREPLACE) != 0) {
            f = Fail(errno, srcPath);
            abandon();
            return f.status;
        }
        addItem();
        return 0;
    }
};

// Bytes and items an item holds (for the totals).
void Measure(int dirFd, const char* name, int64_t& bytes, int64_t& items) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    items += 1;
    if (S_ISREG(st.st_mode)) bytes += st.st_size;
    if (!S_ISDIR(st.st_mode)) return;
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (dirent* e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        Measure(dirfd(dir), e->d_name, bytes, items);
    }
    closedir(dir);
}

// A name for a duplicate or a kept-both item: the monitor's procedure's, else " 2", " 3", ...
// before the extension, the first that is free.
std::string FreeName(NodeOperationRef op, int dirFd, const std::string& name, bool useProc) {
    NodeNameConflictProc proc = nullptr;
    if (useProc) WithClient(op, [&] { proc = op->source.fMonitor->fNameConflictProc; });
    if (proc) {
        OperationName in, other, out;
        SetName(in, name);
        SetName(other, name);
        NodeNameSyntaxHint hint{255, 2, {0, 0}};
        bool called = false;
        OSStatus s = -1;
        WithClient(op, [&] {
            s = proc(&in, &other, &hint, &out);
            called = true;
        });
        if (called && s == 0 && out.length > 0) {
            QOStrong<QOString> text =
                QOStrong<QOString>::Adopt(QOString::newWithCharacters(out.unicode, out.length));
            std::string bytes = text->utf8();
            struct stat st;
            if (fstatat(dirFd, bytes.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return bytes;
        }
    }
    const size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0 && name.find('/') == std::string::npos;
    const std::string stem = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    for (int i = 2; i < 100000; ++i) {
        std::string candidate = stem + " " + std::to_string(i) + ext;
        struct stat st;
        if (fstatat(dirFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return candidate;
    }
    return TempName();
}

// ---------------------------------------------------------------------------------------------
// One record of a copy, move, duplicate, delete or property write

struct Place {
    ns::DirFdRef srcDir, dstDir;
    std::string name; // the source's name, bytes
    std::string srcPath;
    std::string dstPath; // the destination folder
};

OSStatus PlaceOf(const OperationRecord& r, bool needDestination, Place& p, Failure& f) {
    OSStatus s = 0;
    p.srcDir = ns::OpenParentDir(r.fSource, &s);
    if (!p.srcDir) {
        f = Failure{s ? s : kNodeNotFoundErr, ns::AbsolutePath(r.fSource)};
        return f.status;
    }
    p.name = ns::RawName(r.fSource);
    p.srcPath = ns::AbsolutePath(r.fSource);
    if (needDestination) {
        p.dstDir = ns::OpenDir(r.fDestination, &s);
        if (!p.dstDir) {
            f = Failure{s ? s : kNodeNotFoundErr, ns::AbsolutePath(r.fDestination)};
            return f.status;
        }
        p.dstPath = ns::AbsolutePath(r.fDestination);
    }
    return 0;
}

bool SameFileSystem(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The same, remembered for the last pair of folders (records of one operation mostly share them).
bool SameFileSystem(NodeOperationRef op, const ns::DirFdRef& a, const ns::DirFdRef& b) {
    if (a != op->fLastSrc || b != op->fLastDst) {
        op->fLastSame = SameFileSystem(a->fd(), b->fd());
        op->fLastSrc = a;
        op->fLastDst = b;
    }
    return op->fLastSame;
}

NodeRef TargetNode(NodeRef folder, const std::string& name) {
    NodeRef child = nullptr;
    NodeCopyChildFromRawName(folder, name.data(), name.size(), &child);
    return child;
}

// Moves the per-user store's entries of the items moved so far.
void FlushStoreMoves(NodeOperationRef op) {
    ns::StoreRenames(op->fStoreMoves);
    op->fStoreMoves.clear();
}

// A record of type 5: the item into its trash, or, lying directly in a trash's `files` with its
// info file, back to its recorded place. Like a move within a file system: one rename, the store's
// entries carried along, the item's node made at its new place.
OSStatus TrashRecord(NodeOperationRef op, OperationRecord& r, const Place& p, Failure& f) {
    if (!op->fTrash) op->fTrash = std::make_unique<ns::TrashFolders>();
    const int src = p.srcDir->fd();
    const std::string folderPath = p.srcPath.substr(0, p.srcPath.size() - p.name.size() - 1);
    NodeRef parent = ns::CopyParent(r.fSource);
    const bool inTrash = parent && parent->hasMark(ns::kMarkTrashFolder) && ns::IsTrashedItem(src, p.name);
    DisposeNode(parent);
    std::string newPath;
    OSStatus s = 0;
    if (inTrash) {
        s = op->fTrash->PutBack(src, folderPath.empty() ? "/" : folderPath, p.name, newPath);
    } else {
        int64_t bytes = -1, items = 0;
        struct stat st;
        if (fstatat(src, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            bytes = 0;
            Measure(src, p.name.c_str(), bytes, items);
        }
        s = op->fTrash->Trash(src, folderPath.empty() ? "/" : folderPath, p.name, bytes, newPath);
    }
    if (s) {
        f = Failure{s, p.srcPath};
        return s;
    }
    op->fStoreMoves.emplace_back(p.srcPath, newPath);
    if (op->fStoreMoves.size() >= kStoreMovesBatch) FlushStoreMoves(op);
    {
        std::lock_guard lock(op->fLock);
        op->fStatus.fFSItemsCompleted += 1;
    }
    const size_t slash = newPath.rfind('/');
    OSStatus found = 0;
    NodeRef folder = ns::CopyNodeForPath(newPath.substr(0, slash ? slash : 1), false, &found);
    ns::StatData data;
    if (folder && ns::GetStat(r.fSource, data, true) == 0 && data.valid)
        r.fOwned[2] =
            ns::InternChild(folder, newPath.substr(slash + 1), uint8_t(IFTODT(data.mode)), data.ino);
    ns::InvalidateStat(r.fSource);
    if (folder && !r.fOwned[2]) r.fOwned[2] = TargetNode(folder, newPath.substr(slash + 1));
    DisposeNode(folder);
    return 0;
}

OSStatus DoRecord(NodeOperationRef op, OperationRecord& r, Failure& f) {
    const uint32_t type = r.fType;
    if (type == kNodeOperationSetProperties) {
        OSStatus s = r.fPropertyList ? NodeSetPropertyList(r.fSource, r.fPropertyList) : 0;
        if (s) f = Failure{s, ns::AbsolutePath(r.fSource)};
        return s;
    }
    Place p;
    const bool needDst = type == kNodeOperationMove || type == kNodeOperationCopy;
    if (OSStatus s = PlaceOf(r, needDst, p, f)) return s;
    if (type == kNodeOperationDeleteNow) {
        int64_t bytes = 0, items = 0;
        Measure(p.srcDir->fd(), p.name.c_str(), bytes, items);
        if (int e = RemoveAt(p.srcDir->fd(), p.name.c_str())) {
            f = Fail(e, p.srcPath);
            return f.status;
        }
        {
            std::lock_guard lock(op->fLock);
            op->fStatus.fFSItemsCompleted += items;
        }
        ns::InvalidateStat(r.fSource);
        NodeValidate(r.fSource);
        return 0;
    }
    if (type == kNodeOperationMoveToTrash) return TrashRecord(op, r, p, f);
    if (type == kNodeOperationDuplicate) {
        Walker w;
        w.op = op;
        w.top = p.srcPath;
        const std::string name = FreeName(op, p.srcDir->fd(), p.name, true);
        if (OSStatus s = w.copyItem(p.srcDir->fd(), p.name, p.srcDir->fd(), name, p.srcPath, f)) return s;
        const std::string folderPath = p.srcPath.substr(0, p.srcPath.size() - p.name.size());
        w.storeRefused(folderPath + name);
        NodeRef parent = ns::CopyParent(r.fSource);
        r.fOwned[2] = TargetNode(parent, name);
        DisposeNode(parent);
        return 0;
    }
    if (!needDst) {
        f = Failure{kNodeParamErr, p.srcPath};
        return f.status;
    }
    // Never into itself: the copy would list what it is making.
    if (p.dstPath == p.srcPath || p.dstPath.compare(0, p.srcPath.size() + 1, p.srcPath + "/") == 0) {
        f = Failure{kNodeParamErr, p.srcPath};
        return f.status;
    }
    const int src = p.srcDir->fd(), dst = p.dstDir->fd();
    std::string dstName = p.name;
    bool replace = false;
    if (r.fConflict & kNodeConflictNameExists) {
        switch (r.fResolution) {
        case kNodeResolutionReplace:
            replace = true;
            break;
        case kNodeResolutionKeepBoth:
            dstName = FreeName(op, dst, p.name, true);
            break;
        case kNodeResolutionSkip:
        case kNodeResolutionSkipAll:
            r.fStatus = 0;
            return 0;
        default:
            f = Failure{kNodeDuplicateNameErr, JoinPath(p.dstPath, p.name)};
            return f.status;
        }
    }
    const bool same = SameFileSystem(op, p.srcDir, p.dstDir);
    if (type == kNodeOperationMove && same) {
        if (!replace) {
            if (renameat2(src, p.name.c_str(), dst, dstName.c_str(), RENAME_NOREPLACE) != 0) {
                f = Fail(errno, p.srcPath);
                return f.status;
            }
        } else {
            // The old item comes to the source's place, then goes: a failure leaves one of them.
            if (renameat2(src, p.name.c_str(), dst, dstName.c_str(), RENAME_EXCHANGE) != 0) {
                f = Fail(errno, p.srcPath);
                return f.status;
            }
            if (gAfterExchangeHook && !gAfterExchangeHook()) {
                f = Failure{kNodeUserCanceledErr, p.srcPath};
                return f.status;
            }
            RemoveAt(src, p.name.c_str());
        }
        // The store's entries follow in batches (and before the operation reports its end).
        op->fStoreMoves.emplace_back(p.srcPath, JoinPath(p.dstPath, dstName));
        if (op->fStoreMoves.size() >= kStoreMovesBatch) FlushStoreMoves(op);
        {
            std::lock_guard lock(op->fLock);
            op->fStatus.fFSItemsCompleted += 1;
        }
        // The item is the one the source's data describe: its node is made without another look
        // into the (possibly large) destination folder.
        ns::StatData data;
        if (ns::GetStat(r.fSource, data, true) == 0 && data.valid)
            r.fOwned[2] = ns::InternChild(r.fDestination, dstName, uint8_t(IFTODT(data.mode)), data.ino);
        ns::InvalidateStat(r.fSource);
        if (!r.fOwned[2]) r.fOwned[2] = TargetNode(r.fDestination, dstName);
        return 0;
    }
    Walker w;
    w.op = op;
    w.top = p.srcPath;
    w.sync = type == kNodeOperationMove;
    const std::string buildName = replace ? TempName() : dstName;
    if (OSStatus s = w.copyItem(src, p.name, dst, buildName, p.srcPath, f)) return s;
    if (replace) {
        if (renameat2(dst, buildName.c_str(), dst, dstName.c_str(), RENAME_EXCHANGE) != 0) {
            f = Fail(errno, p.srcPath);
            RemoveAt(dst, buildName.c_str());
            return f.status;
        }
        if (gAfterExchangeHook && !gAfterExchangeHook()) {
            f = Failure{kNodeUserCanceledErr, p.srcPath};
            return f.status;
        }
        RemoveAt(dst, buildName.c_str());
    }
    if (w.sync) {
        Fd folder(openat(dst, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder && fsync(folder.fd) != 0) {
            f = Fail(errno, p.dstPath);
            return f.status;
        }
    }
    w.storeRefused(JoinPath(p.dstPath, dstName));
    if (type == kNodeOperationMove) {
        // Across file systems: the copy is flushed; only now does the source go.
        if (int e = RemoveAt(src, p.name.c_str())) {
            f = Fail(e, p.srcPath);
            return f.status;
        }
        ns::InvalidateStat(r.fSource);
        NodeValidate(r.fSource);
    }
    r.fOwned[2] = TargetNode(r.fDestination, dstName);
    return 0;
}

// Finds the conflicts of a copy or move record.
// What the preflight reads of a record (its own references, so that no lock is held meanwhile).
struct Preflight {
    NodeRef source = nullptr, destination = nullptr;
    uint32_t type = 0;
    uint32_t conflict = 0;
};

// The conflict bits of a copy or move of `name` from `src` into `dst`.
uint32_t FindConflict(int src, int dst, const std::string& name) {
    struct stat existing, source;
    if (fstatat(dst, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (fstatat(src, name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) return 0; // the item itself
    uint32_t bits = kNodeConflictNameExists;
    const auto newer = [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    if (newer(existing.st_mtim, source.st_mtim)) bits |= kNodeConflictExistingNewer;
    if (S_ISDIR(existing.st_mode) && S_ISDIR(source.st_mode)) bits |= kNodeConflictFolderMerge;
    return bits;
}

// ---------------------------------------------------------------------------------------------
// Workers

void Complete(NodeOperationRef op, OSStatus status, const std::string& path, bool folder) {
    FlushStoreMoves(op);
    if (status != 0) {
        OperationErrorRecord* record = NewErrorRecord(op, status, path, folder);
        record->fResolution = kNodeResolutionStop;
        WithClient(op, [&] {
            if (status == kNodeUserCanceledErr)
                std::atomic_ref<uint64_t>(op->source.fMonitor->fStopWord).store(1, std::memory_order_relaxed);
            if (op->callbacks.fError) op->callbacks.fError(record, &op->fConflictIterator);
        });
    }
    {
        std::lock_guard lock(op->fLock);
        op->fStatus.fStage = kNodeStageFinished;
        op->fEnded = true;
    }
    ReportStatus(op, true);
    WithClient(op, [&] {
        if (op->callbacks.fCompleted) op->callbacks.fCompleted();
    });
}

// Pulls every record (first, then next until null).
void PullRecords(NodeOperationRef op) {
    op->fRecords.clear();
    WithClient(op, [&] {
        const OperationIterator& it = op->source.fIterator;
        if (!it.fFirst) return;
        for (OperationRecord* r = it.fFirst(it.fData); r; r = it.fNext ? it.fNext(it.fData) : nullptr)
            op->fRecords.push_back(r);
    });
}

void RunBulk(NodeOperationRef op) {
    PullRecords(op);
    int64_t bytes = 0, items = 0;
    op->fConflicting.clear();
    bool ask = false;
    std::vector<Preflight> looks(op->fRecords.size());
    WithClient(op, [&] {
        for (size_t i = 0; i < looks.size(); ++i) {
            looks[i].source = CopyNodeRef(op->fRecords[i]->fSource);
            looks[i].destination = CopyNodeRef(op->fRecords[i]->fDestination);
            looks[i].type = op->fRecords[i]->fType;
        }
    });
    ns::DirFdRef lastSrc, lastDst;
    bool lastSame = false;
    for (Preflight& look : looks) {
        if (!look.source || look.type == kNodeOperationSetProperties) continue;
        OSStatus s = 0;
        ns::DirFdRef dir = ns::OpenParentDir(look.source, &s);
        if (!dir) continue;
        const std::string name = ns::RawName(look.source);
        ns::DirFdRef dst;
        if ((look.type == kNodeOperationMove || look.type == kNodeOperationCopy) && look.destination)
            dst = ns::OpenDir(look.destination, &s);
        if (dst) {
            if (dir != lastSrc || dst != lastDst) {
                lastSame = SameFileSystem(dir->fd(), dst->fd());
                lastSrc = dir;
                lastDst = dst;
            }
            look.conflict = FindConflict(dir->fd(), dst->fd(), name);
        }
        // A move within a file system is one rename: one item, no bytes; so is the way into or
        // out of the trash.
        if ((look.type == kNodeOperationMove && dst && lastSame) || look.type == kNodeOperationMoveToTrash)
            items += 1;
        else
            Measure(dir->fd(), name.c_str(), bytes, items);
    }
    WithClient(op, [&] {
        for (size_t i = 0; i < looks.size(); ++i) {
            OperationRecord* r = op->fRecords[i];
            if (looks[i].conflict) r->fConflict = looks[i].conflict;
            if (r->fConflict) {
                op->fConflicting.push_back(r);
                if (r->fResolution == kNodeResolutionNone) ask = true;
            }
        }
    });
    for (Preflight& look : looks) {
        DisposeNode(look.source);
        DisposeNode(look.destination);
    }
    {
        std::lock_guard lock(op->fLock);
        op->fStatus.fItemsTotal = int64_t(op->fRecords.size());
        op->fStatus.fBytesTotal = bytes;
        op->fStatus.fFSItemsTotal = items;
        op->fStatus.fStage = kNodeStagePreflight;
    }
    ReportStatus(op, true);
    if (Cancelled(op)) return Complete(op, kNodeUserCanceledErr, {}, false);
    if (ask) {
        OperationRecord* first = op->fConflicting.front();
        std::string path;
        bool folder = false;
        WithClient(op, [&] {
            path = JoinPath(ns::AbsolutePath(first->fDestination), ns::RawName(first->fSource));
            folder = first->fConflict & kNodeConflictFolderMerge;
        });
        OperationErrorRecord* record = NewErrorRecord(op, kNodeDuplicateNameErr, path, folder);
        if (OSStatus s = AwaitReply(op, record, Question::kConflict)) return Complete(op, s, path, folder);
        // A resolution the reply gives applies to the records the caller left without one.
        bool stop = false;
        WithClient(op, [&] {
            for (OperationRecord* r : op->fConflicting) {
                if (r->fResolution == kNodeResolutionNone) r->fResolution = record->fResolution;
                if (r->fResolution == kNodeResolutionStop) stop = true;
            }
        });
        if (stop) return Complete(op, kNodeUserCanceledErr, path, folder);
    }
    {
        std::lock_guard lock(op->fLock);
        op->fStatus.fStage = kNodeStageRunning;
    }
    for (size_t i = 0; i < op->fRecords.size(); ++i) {
        if (Cancelled(op)) return Complete(op, kNodeUserCanceledErr, {}, false);
        OperationRecord* r = op->fRecords[i];
        // The work runs on a copy holding its own references, so that a dispose never waits
        // for a whole item.
        OperationRecord local;
        if (!WithClient(op, [&] { std::memcpy(static_cast<void*>(&local), r, sizeof local); }))
            return Complete(op, kNodeUserCanceledErr, {}, false);
        local.fOwned[0] = local.fOwned[1] = local.fOwned[2] = nullptr;
        // The caller may clear the bits of a conflict it has decided; the resolution still
        // applies to the item the preflight found.
        local.fConflict |= looks[i].conflict;
        CopyNodeRef(local.fSource);
        CopyNodeRef(local.fDestination);
        NodePropertyListRef list =
            local.fPropertyList ? NodePropertyListCreateCopy(local.fPropertyList) : nullptr;
        local.fPropertyList = list;
        if (local.fSource) {
            NodeRef named = CopyNodeRef(local.fSource);
            std::lock_guard lock(op->fLock);
            DisposeNode(op->fNameSource);
            op->fNameSource = named;
        }
        Failure f;
        OSStatus s = local.fSource ? DoRecord(op, local, f) : kNodeParamErr;
        const bool alive = WithClient(op, [&] {
            r->fStatus = s;
            if (s == 0) r->fCompletion = 1;
            if (local.fOwned[2]) {
                DisposeNode(r->fOwned[2]);
                r->fOwned[2] = CopyNodeRef(local.fOwned[2]);
            }
        });
        DisposeNode(local.fOwned[2]);
        DisposeNode(local.fSource);
        DisposeNode(local.fDestination);
        NodeDisposePropertyList(list);
        if (!alive) return Complete(op, kNodeUserCanceledErr, {}, false);
        if (s != 0) return Complete(op, s, f.path, false);
        {
            std::lock_guard lock(op->fLock);
            op->fStatus.fItemsCompleted += 1;
        }
        ReportStatus(op, false);
    }
    Complete(op, 0, {}, false);
}

QOString* CopyListText(NodePropertyListRef list, OSType code) {
    KFStringRef text = nullptr;
    if (!list || NodePropertyListCopyAsKFString(list, code, &text) != 0) return nullptr;
    return const_cast<QOString*>(text);
}

// The extension of a name, with its dot ("" for none, and for a name that starts with its only dot).
QOString* CopyNameExtension(const QOString* name) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(name->characters()), name->length());
    const size_t dot = units.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0) return QOString::newWithUTF8String("");
    return QOString::newWithCharacters(name->characters() + dot, units.size() - dot);
}

// Asks the unique-name procedure for a name to try in place of the one just refused (+1), or null.
// The seed suffix offered is the refused name's extension.
QOString* NextUniqueName(const Request& q, const QOString* name) {
    if (!q.uniqueName) return nullptr;
    QOStrong<QOString> suffix = QOStrong<QOString>::Adopt(CopyNameExtension(name));
    QOMutableString* out = nullptr;
    OSStatus s = q.uniqueName(name, suffix.get(), &q.context, &out);
    QOStrong<QOString> held = QOStrong<QOString>::Adopt(out);
    if (s != 0 || !held || held->length() == 0) return nullptr;
    return QOString::newWithCharacters(held->characters(), held->length());
}

void Started(NodeOperationRef op, uint32_t code) {
    WithClient(op, [&] {
        if (op->callbacks.fSuboperationStarted) op->callbacks.fSuboperationStarted(code);
    });
}

void Finished(NodeOperationRef op, uint32_t code, NodeRef node) {
    const bool told = WithClient(op, [&] {
        if (op->callbacks.fSuboperationCompleted)
            op->callbacks.fSuboperationCompleted(code, CopyNodeRef(node));
    });
    (void)told;
}

void ReportItemError(NodeOperationRef op, OSStatus status, const std::string& path) {
    OperationErrorRecord* record = NewErrorRecord(op, status, path, false);
    WithClient(op, [&] {
        if (op->callbacks.fError) op->callbacks.fError(record, &op->fConflictIterator);
    });
}

// Runs `attempt(name)` with the name, then with the unique-name procedure's names while it
// answers kNodeDuplicateNameErr (at most 255 times). The procedure is handed the name that was
// just refused, so that a numbering procedure counts on from it.
template <class F> OSStatus WithUniqueNames(const Request& q, const QOStrong<QOString>& name, F&& attempt) {
    OSStatus s = attempt(name.get());
    QOStrong<QOString> refused = name;
    for (int i = 0; s == kNodeDuplicateNameErr && i < kUniqueNameRetries; ++i) {
        QOStrong<QOString> next = QOStrong<QOString>::Adopt(NextUniqueName(q, refused.get()));
        if (!next) break;
        s = attempt(next.get());
        refused = next;
    }
    return s;
}

// The destination of the first record (+1), or null: where a new folder requested without a
// target goes.
NodeRef FirstRecordDestination(NodeOperationRef op) {
    PullRecords(op);
    NodeRef destination = nullptr;
    WithClient(op, [&] {
        if (!op->fRecords.empty()) destination = CopyNodeRef(op->fRecords.front()->fDestination);
    });
    return destination;
}

void RunRequest(NodeOperationRef op, Request& q) {
    if (q.code == kNodeSuboperationNewFolder) {
        NodeRef parent = q.target ? CopyNodeRef(q.target) : FirstRecordDestination(op);
        Started(op, q.code);
        NodeRef folder = nullptr;
        OSStatus s = !parent ? kNodeParamErr : WithUniqueNames(q, q.string, [&](const QOString* name) {
            DisposeNode(folder);
            folder = nullptr;
            return NodeCreateNewFolder(parent, name, nullptr, q.properties, &folder);
        });
        if (s) ReportItemError(op, s, parent ? ns::AbsolutePath(parent) : std::string());
        Finished(op, q.code, folder);
        DisposeNode(folder);
        DisposeNode(parent);
        return;
    }
    PullRecords(op);
    for (OperationRecord* r : op->fRecords) {
        if (Cancelled(op)) return;
        NodeRef source = nullptr, destination = nullptr;
        QOStrong<QOString> name, hextUnused;
        bool hasHext = false, hext = false;
        KFArrayRef tagging = nullptr;
        // An alias record with a destination and no source: the request's target is the item
        // linked to, into the record's destination.
        const bool aliasOfTarget = q.code == kNodeSuboperationAlias && q.target;
        if (!WithClient(op, [&] {
                const bool intoDestination = aliasOfTarget && !r->fSource;
                source = CopyNodeRef(intoDestination ? q.target : r->fSource);
                destination = CopyNodeRef(q.target && !intoDestination ? q.target : r->fDestination);
                NodePropertyListRef list = r->fPropertyList ? r->fPropertyList : q.properties;
                name = QOStrong<QOString>::Adopt(CopyListText(list, 'pnam'));
                hasHext = list && NodePropertyListGetAsBool(list, 'hext', &hext) == 0;
                if (list && q.code == kNodeSuboperationStampTags)
                    NodePropertyListCopyAsKFArray(list, 'ftgl', &tagging);
            }))
            return;
        Started(op, q.code);
        OSStatus s = 0;
        NodeRef result = nullptr;
        if (q.code == kNodeSuboperationRename) {
            if (!name) name = q.string;
            s = !name
                    ? kNodeParamErr
                    : WithUniqueNames(q, name, [&](const QOString* n) { return ns::RenameItem(source, n); });
            if (s == 0 && hasHext) s = NodeSetPropertyAsBool(source, 'hext', hext, nullptr, 0);
            if (s == 0) result = CopyNodeRef(source);
        } else if (q.code == kNodeSuboperationAlias) {
            const std::string target = ns::AbsolutePath(source);
            QOStrong<QOString> first = q.string ? q.string : QOStrong<QOString>::Adopt(ns::CopyName(source));
            OSStatus os = 0;
            ns::DirFdRef dir = ns::OpenDir(destination, &os);
            if (target.empty())
                s = kNodeParamErr; // no item of the file system: nothing to link to
            else if (!dir)
                s = os ? os : kNodeNotFoundErr;
            else
                s = WithUniqueNames(q, first, [&](const QOString* n) {
                    std::string bytes;
                    if (OSStatus v = ns::ValidNewName(n, bytes)) return v;
                    if (symlinkat(target.c_str(), dir->fd(), bytes.c_str()) != 0)
                        return ns::StatusFromErrno(errno);
                    result = TargetNode(destination, bytes);
                    return OSStatus(0);
                });
            // The request's values go to the new link, as a new folder's go to the folder.
            if (s == 0 && result && q.properties) NodeSetPropertyList(result, q.properties);
        } else if (q.code == kNodeSuboperationStampTags) {
            auto* pair = reinterpret_cast<const QOArray*>(tagging);
            if (pair && pair->count() >= 1) {
                auto* tags = dynamic_cast<QOArray*>(pair->objectAtIndex(0));
                s = ns::WriteTags(source, tags && tags->count() ? tags : nullptr);
                if (s == 0 && pair->count() >= 2)
                    if (auto* label = dynamic_cast<QONumber*>(pair->objectAtIndex(1)))
                        s = NodeSetPropertyAsInt16(source, 'labl', label->shortValue(), nullptr, 0);
            }
            if (s == 0) result = CopyNodeRef(source);
        } else {
            s = kNodeParamErr;
        }
        if (tagging) KFRelease(tagging);
        WithClient(op, [&] {
            r->fStatus = s;
            if (s == 0) {
                r->fCompletion = 1;
                if (r->fOwned[2]) DisposeNode(r->fOwned[2]);
                r->fOwned[2] = CopyNodeRef(result);
            }
        });
        if (s) ReportItemError(op, s, ns::AbsolutePath(source));
        Finished(op, q.code, result);
        DisposeNode(result);
        DisposeNode(source);
        DisposeNode(destination);
    }
}

void RunRequests(NodeOperationRef op) {
    {
        std::lock_guard lock(op->fLock);
        op->fStatus.fStage = kNodeStageRunning;
    }
    for (;;) {
        Request q;
        {
            std::unique_lock lock(op->fLock);
            op->fWake.wait(lock, [&] { return op->fCancelled || !op->fRequests.empty(); });
            if (op->fRequests.empty()) break; // cancelled
            q = std::move(op->fRequests.front());
            op->fRequests.pop_front();
        }
        const bool end = q.code == kNodeSuboperationEnd;
        if (!end && !Cancelled(op)) RunRequest(op, q);
        DisposeNode(q.target);
        NodeDisposePropertyList(q.properties);
        if (q.context.fRelease) q.context.fRelease(q.context.fInfo);
        if (end) return Complete(op, 0, {}, false);
    }
    Complete(op, kNodeUserCanceledErr, {}, false);
}

void Work(NodeOperationRef op) {
    op->fStart = Now();
    if (op->type == kNodeOperationFileSystem || op->type == kNodeOperationStampTags)
        RunRequests(op);
    else
        RunBulk(op);
    std::unique_lock lock(op->fLock);
    op->fWorkerDone = true;
    FreeIfDone(op, lock);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Calls

OSStatus NodeTLCreateOperation(const OperationSource* source, NodeOperationRef* outOperation,
                               const OperationCallbacks* callbacks, KFStringRef, uint32_t, uint32_t flags) {
    if (outOperation) *outOperation = nullptr;
    if (!source || !source->fMonitor || !outOperation || !callbacks || callbacks->fVersion != 64)
        return kNodeParamErr;
    auto* op = new OpaqueNodeOperation;
    op->source = *source;
    op->callbacks = *callbacks;
    op->flags = flags;
    op->fConflictIterator = OperationIterator{op, ConflictFirst, ConflictNext};
    op->fOwner = geteuid();
    op->fGroup = getegid();
    if (source->fMonitor->fStatus) op->fStatus = *source->fMonitor->fStatus;
    op->fInterval = source->fMonitor->fStatusInterval / 60.0;
    op->fStatus.fTimeEstimate = -1;
    // The type is the first record's; the records themselves are pulled by the worker.
    const OperationIterator& it = source->fIterator;
    OperationRecord* first = it.fFirst ? it.fFirst(it.fData) : nullptr;
    op->type = first ? first->fType : kNodeOperationFileSystem;
    *outOperation = op;
    std::thread worker(Work, op);
    op->fWorkerThread = worker.get_id();
    worker.detach();
    return 0;
}

OSStatus NodeRequestSuboperationWithStringAndNode(NodeOperationRef op, uint32_t code, KFStringRef string,
                                                  NodeUniqueNameProc uniqueName,
                                                  const NodeClientContext* context, NodeRef target,
                                                  NodePropertyListRef properties) {
    if (!op) return kNodeParamErr;
    if (code != kNodeSuboperationRename && code != kNodeSuboperationNewFolder &&
        code != kNodeSuboperationAlias && code != kNodeSuboperationStampTags && code != kNodeSuboperationEnd)
        return kNodeParamErr;
    if (code == kNodeSuboperationNewFolder && !string) return kNodeParamErr;
    Request q;
    q.code = code;
    if (string)
        q.string =
            QOStrong<QOString>::Adopt(QOString::newWithCharacters(string->characters(), string->length()));
    q.uniqueName = uniqueName;
    if (context) {
        q.context = *context;
        if (q.context.fRetain) q.context.fRetain(q.context.fInfo);
    }
    q.target = CopyNodeRef(target);
    q.properties = properties ? NodePropertyListCreateCopy(properties) : nullptr;
    std::lock_guard lock(op->fLock);
    if (op->fEnded || op->fCancelled || op->fDisposed) {
        DisposeNode(q.target);
        NodeDisposePropertyList(q.properties);
        if (q.context.fRelease) q.context.fRelease(q.context.fInfo);
        return kNodeNoSuchOperationErr;
    }
    op->fRequests.push_back(std::move(q));
    op->fWake.notify_all();
    return 0;
}

OSStatus NodeRequestTagStampingOperation(NodeOperationRef op, uint32_t code) {
    if (code != kNodeSuboperationStampTags && code != kNodeSuboperationEnd) return kNodeParamErr;
    return NodeRequestSuboperationWithStringAndNode(op, code, nullptr, nullptr, nullptr, nullptr, nullptr);
}

OSStatus NodeEventPostReply(const NodeEventReply* reply) {
    if (!reply || !reply->fEvent) return kNodeParamErr;
    const uint64_t id = reinterpret_cast<uint64_t>(reply->fEvent);
    std::lock_guard events(gEventsLock);
    auto it = gEvents.find(id);
    if (it == gEvents.end()) return kNodeNoSuchOperationErr;
    NodeOperationRef op = it->second;
    std::lock_guard lock(op->fLock);
    if (op->fEventId != id || op->fReplied || op->fCancelled || op->fDisposed) return kNodeNoSuchOperationErr;
    op->fReply = *reply;
    op->fReplied = true;
    gEvents.erase(it);
    op->fWake.notify_all();
    return 0;
}

OSStatus NodeGetStatus(NodeOperationRef op, OperationStatus* outStatus) {
    if (!op) return kNodeParamErr;
    std::lock_guard lock(op->fLock);
    FillCurrentName(op);
    if (outStatus) *outStatus = op->fStatus;
    return op->fCancelled ? kNodeUserCanceledErr : 0;
}

OSStatus NodeCopyMergeRecord(NodeOperationRef op, const OperationRecord* record, OperationMergeRecord* out) {
    if (!op || !record || !out || !record->fSource || !record->fDestination) return kNodeParamErr;
    *out = OperationMergeRecord{};
    if (!(record->fConflict & kNodeConflictFolderMerge)) return kNodePropertyNotFoundErr;
    OSStatus s = 0;
    ns::DirFdRef src = ns::OpenDir(record->fSource, &s);
    ns::DirFdRef dstParent = ns::OpenDir(record->fDestination, &s);
    if (!src || !dstParent) return s ? s : kNodeNotFoundErr;
    const std::string name = ns::RawName(record->fSource);
    Fd existing(openat(dstParent->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!existing) return ns::StatusFromErrno(errno);
    auto list = [](int fd) {
        std::unordered_map<std::string, bool> names; // name → is a folder
        int copy = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
        if (!dir) {
            if (copy >= 0) close(copy);
            return names;
        }
        while (dirent* e = readdir(dir)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            struct stat st;
            names[e->d_name] =
                fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        closedir(dir);
        return names;
    };
    const auto mine = list(src->fd()), theirs = list(existing.fd);
    for (auto& [n, folder] : mine) {
        if (theirs.count(n))
            (folder ? out->fSharedFolders : out->fSharedFiles) += 1;
        else
            out->fSourceOnly += 1;
    }
    for (auto& [n, folder] : theirs)
        if (!mine.count(n)) out->fDestinationOnly += 1;
    out->fSourceItems = int32_t(mine.size());
    out->fDestinationItems = int32_t(theirs.size());
    KFURLRef url = nullptr;
    if (GetNodeAsURL(record->fDestination, &url) == 0 && url)
        out->fURL = static_cast<KFURLRef>(KFRetain(url));
    out->fExisting = TargetNode(record->fDestination, name);
    out->fSourceIsNewer = !(record->fConflict & kNodeConflictExistingNewer);
    return 0;
}

void NodeDisposeMergeRecord(OperationMergeRecord* record) {
    if (!record) return;
    if (record->fURL) KFRelease(record->fURL);
    DisposeNode(record->fExisting);
    record->fURL = nullptr;
    record->fExisting = nullptr;
}

OSStatus NodeCancelOperation(NodeOperationRef op) {
    if (!op) return kNodeParamErr;
    std::lock_guard lock(op->fLock);
    if (op->fEnded) return kNodeNoSuchOperationErr;
    op->fCancelled = true;
    op->fWake.notify_all();
    return 0;
}

void NodeDisposeOperation(NodeOperationRef op) {
    if (!op) return;
    const bool onWorker = std::this_thread::get_id() == op->fWorkerThread;
    std::unique_lock<std::recursive_mutex> client(op->fClientLock, std::defer_lock);
    if (!onWorker) client.lock(); // ends the worker's current touch of the caller's memory
    std::unique_lock lock(op->fLock);
    op->fCancelled = true;
    op->fDisposed = true;
    op->fWake.notify_all();
    if (client.owns_lock()) client.unlock();
    FreeIfDone(op, lock);
}

NodeEventQueueRef NodeNewEventQueue() {
    return NodeNewEventQueueWithTickleBlock(nullptr);
}

void NodeClientContextRetain(const NodeClientContext* context) {
    if (context && context->fRetain) context->fRetain(context->fInfo);
}

void NodeClientContextRelease(const NodeClientContext* context) {
    if (context && context->fRelease) context->fRelease(context->fInfo);
}

namespace ns {
void SetAfterExchangeHookForTesting(bool (*hook)()) {
    gAfterExchangeHook = hook;
}
void SetAfterChunkHookForTesting(void (*hook)(uint64_t)) {
    gAfterChunkHook = hook;
}
void SetCopyAcceleratorsOffForTesting(bool off) {
    gAcceleratorsOff = off;
}
int LastCopyMethodForTesting() {
    return gLastCopyMethod;
}
} // namespace ns
