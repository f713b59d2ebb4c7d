// File-system event streams on the event source: each started stream adds kernel watches on the
// folders of its paths (folders with everything below them, files through their folder), turns
// the event source's records into path events, collects them for the stream's latency and hands
// each batch to its callback on the stream's queue.
#include "Platform/NodeServices/KFFileEventStream.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOThread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <thread>

namespace {

struct PathEvent {
    std::string path;
    KFFileEventStreamEventFlags flags;
    KFFileEventStreamEventId id;
};

enum class StreamState : uint8_t { kCreated, kStarted, kStopped, kInvalidated };

} // namespace

struct OpaqueKFFileEventStream {
    std::atomic<int32_t> refs{1};
    KFFileEventStreamCallback callback = nullptr;
    KFFileEventStreamContext context;
    std::vector<std::string> roots;      // without a trailing "/" (except "/" itself)
    std::vector<std::string> exclusions; // likewise
    double latency = 0;
    KFFileEventStreamCreateFlags flags = 0;

    // Under `lock` (a leaf).
    std::mutex lock;
    QOConditionVariable idle;
    StreamState state = StreamState::kCreated;
    QOStrong<QODispatchQueue> queue;
    std::vector<PathEvent> pending;
    bool scheduled = false;  // a delivery is posted for the pending events
    bool delivering = false; // the callback runs
    std::thread::id deliveringThread;
    KFFileEventStreamEventId lastId = 0;

    // Under the streams' table lock: the kernel watches the stream took.
    std::vector<int> watches;
};

namespace ns {

namespace {

std::atomic<KFFileEventStreamEventId> gNextEventId{1};

// One folder watched for a stream.
struct WatchUse {
    KFFileEventStreamRef stream; // not retained: a stream leaves the table when it stops
    std::string folder;          // its path
    bool recursive;              // false: the folder of a file path (only that path is reported)
};

struct Streams {
    std::mutex lock; // above the event source's lock
    std::unordered_map<int, std::vector<WatchUse>> byWatch;
    std::vector<KFFileEventStreamRef> started; // not retained, as above
};

Streams& TheStreams() {
    static Streams* s = new Streams;
    return *s;
}

// This process's own changes through the layer, for a few seconds.
struct OwnChanges {
    std::mutex lock; // a leaf
    std::deque<std::pair<double, std::string>> recent;
};

OwnChanges& TheOwnChanges() {
    static OwnChanges* o = new OwnChanges;
    return *o;
}

constexpr double kOwnChangeSeconds = 5.0;

void Prune(OwnChanges& o, double now) {
    while (!o.recent.empty() && now - o.recent.front().first > kOwnChangeSeconds)
        o.recent.pop_front();
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Whether `path` is `base` or inside it.
bool IsAtOrBelow(const std::string& path, const std::string& base) {
    if (base == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, base.size(), base) == 0 &&
           (path.size() == base.size() || path[base.size()] == '/');
}

bool Excluded(const OpaqueKFFileEventStream& s, const std::string& path) {
    for (const std::string& e : s.exclusions)
        if (IsAtOrBelow(path, e)) return true;
    return false;
}

bool UnderARoot(const OpaqueKFFileEventStream& s, const std::string& path) {
    for (const std::string& r : s.roots)
        if (IsAtOrBelow(path, r)) return true;
    return false;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The kernel watches that the streams of this process take together. The user's watch limit
// (fs.inotify.max_user_watches) is shared by all the user's programs: a stream over a large tree
// (a search of the whole computer) would otherwise take all of it, and then no other program of
// the user, nor the layer's own folders, could watch anything. -1: not decided yet.
std::atomic<long> gStreamWatchBudget{-1};
constexpr long kStreamWatchShare = 16;    // a sixteenth of the user's limit
constexpr long kStreamWatchMost = 65536;  // and never more than this
constexpr long kStreamWatchLeast = 512;

long UserWatchLimit() {
    long limit = 8192; // the kernel's old default
    if (FILE* f = fopen("/proc/sys/fs/inotify/max_user_watches", "re")) {
        long read = 0;
        if (fscanf(f, "%ld", &read) == 1 && read > 0) limit = read;
        fclose(f);
    }
    return limit;
}

size_t StreamWatchBudget() {
    long budget = gStreamWatchBudget.load(std::memory_order_relaxed);
    if (budget < 0) {
        budget = std::clamp(UserWatchLimit() / kStreamWatchShare, kStreamWatchLeast, kStreamWatchMost);
        gStreamWatchBudget.store(budget, std::memory_order_relaxed);
    }
    return size_t(budget);
}

// Said once per process, when the streams first have more folders than their budget.
void SayOverBudget(size_t budget) {
    static std::atomic<bool> sSaid{false};
    if (sSaid.exchange(true)) return;
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "NodeServices");
    QOLogError(sLog, "file event streams watch at most " + std::to_string(budget) +
                         " folders in this process: changes in the folders beyond them are not reported");
}

// Adds the watch of an open folder for a stream (under the table lock); false once the streams'
// watches have reached their budget.
bool WatchOpenFolder(Streams& t, KFFileEventStreamRef stream, int fd, const std::string& path,
                     bool recursive) {
    const size_t budget = StreamWatchBudget();
    if (t.byWatch.size() >= budget) {
        SayOverBudget(budget);
        return false;
    }
    const int wd = AddStreamWatch(fd);
    if (wd < 0) return true;
    stream->watches.push_back(wd);
    t.byWatch[wd].push_back(WatchUse{stream, path, recursive});
    return true;
}

// Watches a folder and every folder below it that is not excluded, without following symbolic
// links (under the table lock), breadth first: when the budget runs out, the folders nearest the
// top are the ones watched. Folders over the budget or refused by the kernel (the user's watch
// limit) are not reported.
void WatchTree(Streams& t, KFFileEventStreamRef stream, const std::string& top) {
    std::deque<std::string> todo{top};
    while (!todo.empty()) {
        const std::string path = std::move(todo.front());
        todo.pop_front();
        if (Excluded(*stream, path)) continue;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (!WatchOpenFolder(t, stream, fd, path, true)) {
            close(fd);
            return;
        }
        const int listing = dup(fd);
        close(fd);
        DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
        if (!dir) {
            if (listing >= 0) close(listing);
            continue;
        }
        while (dirent* e = readdir(dir)) {
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir) todo.push_back(Join(path, name));
        }
        closedir(dir);
    }
}

// Takes the watches of a started stream's paths (under the table lock).
void WatchStream(Streams& t, KFFileEventStreamRef stream) {
    for (const std::string& root : stream->roots) {
        struct stat st;
        if (lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            WatchTree(t, stream, root);
            continue;
        }
        // A file (or a path that does not exist yet): its folder, for that path only.
        const size_t slash = root.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string folder = slash == 0 ? "/" : root.substr(0, slash);
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        WatchOpenFolder(t, stream, fd, folder, false);
        close(fd);
    }
}

void UnwatchStream(Streams& t, KFFileEventStreamRef stream) {
    for (int wd : stream->watches) {
        auto it = t.byWatch.find(wd);
        if (it != t.byWatch.end()) {
            std::erase_if(it->second, [&](const WatchUse& u) { return u.stream == stream; });
            if (it->second.empty()) t.byWatch.erase(it);
        }
        RemoveStreamWatch(wd);
    }
    stream->watches.clear();
}

// What kind of item a record's path is. A record of a watched folder itself (no name) is a
// folder's, also once the folder is gone.
KFFileEventStreamEventFlags KindFlags(const std::string& path, uint32_t mask, bool exists,
                                      bool watchedFolder) {
    if ((mask & IN_ISDIR) || watchedFolder) return kKFFileEventStreamEventFlagItemIsDir;
    struct stat st;
    if (exists && lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return kKFFileEventStreamEventFlagItemIsSymlink;
        if (S_ISDIR(st.st_mode)) return kKFFileEventStreamEventFlagItemIsDir;
    }
    return kKFFileEventStreamEventFlagItemIsFile;
}

// What a record says happened to its path; 0 for records the streams do not report.
KFFileEventStreamEventFlags ChangeFlags(uint32_t mask) {
    if (mask & IN_CREATE) return kKFFileEventStreamEventFlagItemCreated;
    if (mask & (IN_DELETE | IN_DELETE_SELF)) return kKFFileEventStreamEventFlagItemRemoved;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) return kKFFileEventStreamEventFlagItemRenamed;
    // An item's attributes (mode, owner, times, extended attributes such as tags and labels)
    // change as much of what it is as its contents do.
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) return kKFFileEventStreamEventFlagItemModified;
    return 0;
}

void Deliver(KFFileEventStreamRef stream);

// Posts the delivery of the pending events (under the stream's lock): after the latency, or now.
void ScheduleLocked(KFFileEventStreamRef stream, bool now) {
    if (stream->scheduled || !stream->queue) return;
    stream->scheduled = true;
    KFFileEventStreamRetain(stream); // given back by the posted delivery
    auto block = [stream] {
        Deliver(stream);
        KFFileEventStreamRelease(stream);
    };
    if (now || stream->latency <= 0)
        stream->queue->async(block);
    else
        stream->queue->after(stream->latency, block);
}

void Deliver(KFFileEventStreamRef stream) {
    std::unique_lock lock(stream->lock);
    stream->scheduled = false;
    // One batch at a time: a delivery that finds another running leaves the events to it.
    if (stream->delivering) return;
    while (stream->state == StreamState::kStarted && !stream->pending.empty()) {
        std::vector<PathEvent> batch;
        batch.swap(stream->pending);
        stream->delivering = true;
        stream->deliveringThread = std::this_thread::get_id();
        lock.unlock();
        {
            std::vector<const char*> paths;
            std::vector<KFFileEventStreamEventFlags> flags;
            std::vector<KFFileEventStreamEventId> ids;
            paths.reserve(batch.size());
            flags.reserve(batch.size());
            ids.reserve(batch.size());
            for (const PathEvent& e : batch) {
                paths.push_back(e.path.c_str());
                flags.push_back(e.flags);
                ids.push_back(e.id);
            }
            QOAutoreleasePool pool;
            stream->callback(stream, stream->context.info, batch.size(), paths.data(), flags.data(),
                             ids.data());
        }
        lock.lock();
        stream->delivering = false;
        stream->idle.notify_all();
        // Events that came meanwhile wait for their own latency.
        if (!stream->pending.empty()) {
            ScheduleLocked(stream, false);
            break;
        }
    }
}

void Free(KFFileEventStreamRef stream) {
    KFFileEventStreamStop(stream);
    if (stream->context.release) stream->context.release(stream->context.info);
    delete stream;
}

} // namespace

void StreamRecords(const std::vector<InotifyRecord>& batch) {
    struct Hit {
        KFFileEventStreamRef stream; // retained
        PathEvent event;
    };
    std::vector<Hit> hits;
    Streams& t = TheStreams();
    {
        std::lock_guard lock(t.lock);
        if (t.byWatch.empty()) return;
        for (const InotifyRecord& r : batch) {
            auto it = t.byWatch.find(r.wd);
            if (it == t.byWatch.end()) continue;
            const KFFileEventStreamEventFlags change = ChangeFlags(r.mask);
            if (!change) continue;
            // A copy: watching a new folder below may add to this list.
            const std::vector<WatchUse> uses = it->second;
            for (const WatchUse& use : uses) {
                // A record of a watched folder itself is reported for the top of a watched tree
                // only: the folders below are reported through their parent's records.
                const auto& roots = use.stream->roots;
                if (r.name.empty() && std::find(roots.begin(), roots.end(), use.folder) == roots.end())
                    continue;
                const std::string path = r.name.empty() ? use.folder : Join(use.folder, r.name);
                if (!UnderARoot(*use.stream, path) || Excluded(*use.stream, path)) continue;
                const bool exists =
                    !(change & kKFFileEventStreamEventFlagItemRemoved) && !(r.mask & IN_MOVED_FROM);
                KFFileEventStreamEventFlags flags = change | KindFlags(path, r.mask, exists, r.name.empty());
                if ((use.stream->flags & kKFFileEventStreamCreateFlagMarkSelf) && IsOwnChange(path))
                    flags |= kKFFileEventStreamEventFlagOwnEvent;
                // A folder that arrives inside a watched tree is watched with everything in it.
                if (use.recursive && (r.mask & IN_ISDIR) && (r.mask & (IN_CREATE | IN_MOVED_TO)))
                    WatchTree(t, use.stream, path);
                KFFileEventStreamRetain(use.stream);
                hits.push_back(Hit{use.stream, PathEvent{path, flags, gNextEventId.fetch_add(1)}});
            }
        }
    }
    for (Hit& h : hits) {
        {
            std::lock_guard lock(h.stream->lock);
            if (h.stream->state == StreamState::kStarted) {
                h.stream->lastId = h.event.id;
                h.stream->pending.push_back(std::move(h.event));
                ScheduleLocked(h.stream, false);
            }
        }
        KFFileEventStreamRelease(h.stream);
    }
}

void StreamsNoteStoredChange(const std::string& path) {
    std::vector<KFFileEventStreamRef> covering; // retained
    {
        Streams& t = TheStreams();
        std::lock_guard lock(t.lock);
        for (KFFileEventStreamRef stream : t.started)
            if (UnderARoot(*stream, path) && !Excluded(*stream, path)) {
                KFFileEventStreamRetain(stream);
                covering.push_back(stream);
            }
    }
    if (covering.empty()) return;
    const KFFileEventStreamEventFlags kind = KindFlags(path, 0, true, false);
    const bool own = IsOwnChange(path);
    for (KFFileEventStreamRef stream : covering) {
        KFFileEventStreamEventFlags flags = kKFFileEventStreamEventFlagItemModified | kind;
        if ((stream->flags & kKFFileEventStreamCreateFlagMarkSelf) && own)
            flags |= kKFFileEventStreamEventFlagOwnEvent;
        {
            std::lock_guard lock(stream->lock);
            if (stream->state == StreamState::kStarted) {
                const KFFileEventStreamEventId id = gNextEventId.fetch_add(1);
                stream->lastId = id;
                stream->pending.push_back(PathEvent{path, flags, id});
                ScheduleLocked(stream, false);
            }
        }
        KFFileEventStreamRelease(stream);
    }
}

void StreamsRewatch() {
    Streams& t = TheStreams();
    std::lock_guard lock(t.lock);
    for (KFFileEventStreamRef stream : t.started)
        if (stream->watches.empty()) WatchStream(t, stream);
}

void StreamsForgetWatches() {
    Streams& t = TheStreams();
    std::lock_guard lock(t.lock);
    t.byWatch.clear();
    for (KFFileEventStreamRef stream : t.started)
        stream->watches.clear();
}

void SetStreamWatchBudgetForTesting(long count) {
    gStreamWatchBudget.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}

size_t StreamWatchCountForTesting() {
    Streams& t = TheStreams();
    std::lock_guard lock(t.lock);
    return t.byWatch.size();
}

void NoteOwnChange(const std::string& path) {
    OwnChanges& o = TheOwnChanges();
    const double now = MonotonicNow();
    std::lock_guard lock(o.lock);
    Prune(o, now);
    o.recent.emplace_back(now, path);
}

bool IsOwnChange(const std::string& path) {
    OwnChanges& o = TheOwnChanges();
    std::lock_guard lock(o.lock);
    Prune(o, MonotonicNow());
    for (const auto& [when, p] : o.recent)
        if (p == path) return true;
    return false;
}

} // namespace ns

using namespace ns;

namespace {

// The paths of an array of strings and file URLs (a URL gives its path's bytes, which a string
// cannot hold for a name that is not valid UTF-8), each without a trailing "/"; false when
// something else is in it.
bool PathsOf(KFArrayRef array, std::vector<std::string>& out) {
    const KFIndex count = array ? KFArrayGetCount(array) : 0;
    for (KFIndex i = 0; i < count; ++i) {
        KFTypeRef value = KFArrayGetValueAtIndex(array, i);
        std::string path;
        if (KFGetTypeID(value) == KFStringGetTypeID()) {
            path = static_cast<const QOString*>(value)->utf8();
        } else if (KFGetTypeID(value) == KFURLGetTypeID()) {
            std::optional<std::string> bytes = PathBytesOfURL(static_cast<KFURLRef>(value));
            if (!bytes) return false;
            path = std::move(*bytes);
        } else {
            return false;
        }
        if (path.empty()) continue;
        out.push_back(WithoutTrailingSlash(std::move(path)));
    }
    return true;
}

} // namespace

KFFileEventStreamRef KFFileEventStreamCreate(KFFileEventStreamCallback callback,
                                             const KFFileEventStreamContext* context, KFArrayRef pathsToWatch,
                                             KFFileEventStreamEventId, KFTimeInterval latency,
                                             KFFileEventStreamCreateFlags flags) {
    if (!callback) return nullptr;
    std::vector<std::string> roots;
    if (!PathsOf(pathsToWatch, roots) || roots.empty()) return nullptr;
    auto* stream = new OpaqueKFFileEventStream;
    stream->callback = callback;
    if (context) stream->context = *context;
    if (stream->context.retain) stream->context.retain(stream->context.info);
    stream->roots = std::move(roots);
    stream->latency = latency > 0 ? latency : 0;
    stream->flags = flags;
    return stream;
}

bool KFFileEventStreamSetExclusionPaths(KFFileEventStreamRef stream, KFArrayRef pathsToExclude) {
    if (!stream) return false;
    std::vector<std::string> exclusions;
    if (!PathsOf(pathsToExclude, exclusions)) return false;
    std::lock_guard lock(stream->lock);
    if (stream->state != StreamState::kCreated) return false;
    stream->exclusions = std::move(exclusions);
    return true;
}

void KFFileEventStreamSetDispatchQueue(KFFileEventStreamRef stream, QODispatchQueue* queue) {
    if (!stream) return;
    std::lock_guard lock(stream->lock);
    if (stream->state != StreamState::kInvalidated) stream->queue = queue;
}

bool KFFileEventStreamStart(KFFileEventStreamRef stream) {
    if (!stream) return false;
    {
        std::lock_guard lock(stream->lock);
        if (stream->state == StreamState::kStarted) return true;
        if (stream->state == StreamState::kInvalidated || !stream->queue) return false;
        stream->state = StreamState::kStarted;
    }
    StartEventSource();
    Streams& t = TheStreams();
    std::lock_guard lock(t.lock);
    t.started.push_back(stream);
    WatchStream(t, stream);
    return true;
}

KFFileEventStreamEventId KFFileEventStreamFlushAsync(KFFileEventStreamRef stream) {
    if (!stream) return 0;
    std::lock_guard lock(stream->lock);
    if (stream->state == StreamState::kStarted && !stream->pending.empty()) {
        // A delivery posted for later is left to run (it finds nothing); this one runs now.
        stream->scheduled = false;
        ScheduleLocked(stream, true);
    }
    return stream->lastId;
}

void KFFileEventStreamStop(KFFileEventStreamRef stream) {
    if (!stream) return;
    {
        std::lock_guard lock(stream->lock);
        if (stream->state == StreamState::kStarted) stream->state = StreamState::kStopped;
        stream->pending.clear();
    }
    {
        Streams& t = TheStreams();
        std::lock_guard lock(t.lock);
        std::erase(t.started, stream);
        UnwatchStream(t, stream);
    }
    // A callback running on another thread ends before the stop returns; the stream's own
    // callback may stop it without waiting for itself.
    std::unique_lock lock(stream->lock);
    if (stream->delivering && stream->deliveringThread != std::this_thread::get_id())
        stream->idle.wait(lock, [&] { return !stream->delivering; });
}

void KFFileEventStreamInvalidate(KFFileEventStreamRef stream) {
    if (!stream) return;
    KFFileEventStreamStop(stream);
    QOStrong<QODispatchQueue> queue;
    {
        std::lock_guard lock(stream->lock);
        stream->state = StreamState::kInvalidated;
        queue = std::move(stream->queue);
    }
}

void KFFileEventStreamRetain(KFFileEventStreamRef stream) {
    if (stream) stream->refs.fetch_add(1, std::memory_order_relaxed);
}

void KFFileEventStreamRelease(KFFileEventStreamRef stream) {
    if (stream && stream->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Free(stream);
}
