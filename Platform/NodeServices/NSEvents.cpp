// Change events: event queues and their tickle blocks, events, change handlers and their
// registrations (counted per option bit), and the event source: one thread that reads inotify
// for the folders whose items someone registered for, and the mount table for volumes.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOThread.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>
#include <unordered_map>

struct OpaqueEventQueue {
    std::atomic<int32_t> refs{1};
    std::mutex lock;
    std::deque<NodeEventRef> events;
    NodeTickleBlock tickle;
    bool disposed = false;
};

struct OpaqueNodeChangeHandler {
    std::atomic<int32_t> refs{1};
    OpaqueEventQueue* queue = nullptr; // retained
    NodeChangeHandlerBlock block;
    std::string name;
    std::atomic<bool> disposed{false};
};

struct OpaqueNodeEventRef {
    std::atomic<int32_t> refs{1};
    NodeEventKind kind = 0;
    OSType property = 0;
    OSStatus status = 0;
    NodeNotificationOptions needs = 0; // the registration options that receive it
    NodeRef target = nullptr;          // retained: whose handlers receive it
    NodeRef parent = nullptr;          // retained
    NodeRef child = nullptr;           // retained
    OpaqueEventQueue* queue = nullptr; // retained
    KFDictionaryRef attributes = nullptr; // retained: the values of a metadata event
};

namespace ns {

namespace {

void RetainQueue(OpaqueEventQueue* q) {
    q->refs.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseQueue(OpaqueEventQueue* q) {
    if (q && q->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete q;
}

void ReleaseHandler(OpaqueNodeChangeHandler* h) {
    if (h && h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ReleaseQueue(h->queue);
        delete h;
    }
}

void ReleaseEvent(NodeEventRef e) {
    if (!e || e->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    DisposeNode(e->target);
    DisposeNode(e->parent);
    DisposeNode(e->child);
    ReleaseQueue(e->queue);
    if (e->attributes) KFRelease(e->attributes);
    delete e;
}

// The registration options an event needs.
NodeNotificationOptions Needs(NodeEventKind kind, OSType property) {
    switch (kind) {
    case kNodeEventChildAdded:
    case kNodeEventChildDeleted:
    case kNodeEventOpenSyncCompleted:
    case kNodeEventOpenSyncStarted:
    case kNodeEventVolumeMounted:
    case kNodeEventVolumeEjected:
    case kNodeEventChildListUpdated:
    case kNodeEventSpatialDataChanged:
        return kNodeNotifyChildren;
    case kNodeEventChildChanged:
        if (property == kNodePropertyPhysicalSize || property == kNodePropertyLogicalSize ||
            property == kNodePropertyDeepVisibleCount)
            return kNodeNotifySizes;
        return kNodeNotifyChildren;
    case kNodeEventMDAttributesChanged:
    case kNodeEventMDDisplayAttributesChanged:
        return kNodeNotifyMetadata;
    default:
        return kNodeNotifyNode;
    }
}

// ---------------------------------------------------------------------------------------------
// Registrations

constexpr NodeNotificationOptions kCountedOptions = 0x7F;

struct Registration {
    OpaqueNodeChangeHandler* handler; // not retained: the handler ends its registrations first
    uint32_t counts[7] = {};
    NodeNotificationOptions mask = 0;
};

struct NodeRegistrations {
    std::vector<Registration> entries;
    bool childWatch = false;
    NodeRef selfWatchParent = nullptr; // retained while it is watched for this node
    bool followed = false;             // a folder whose moves are followed (FollowFolder)
};

struct Registry {
    std::mutex lock;
    std::unordered_map<NodeRef, NodeRegistrations> byNode; // each key retained
    std::unordered_map<OpaqueNodeChangeHandler*, std::unordered_set<NodeRef>> byHandler;
};

Registry& TheRegistry() {
    static Registry* r = new Registry;
    return *r;
}

std::atomic<OSStatus> gRegistrationFailure{kNodeNoErr};

// Queues that this thread added events to since it last tickled them: each thread tickles the
// queues of its own events, before its call returns.
thread_local std::vector<OpaqueEventQueue*> tTicklePending; // retained

bool IsFolderNode(NodeRef node) {
    if (!IsFileNode(node)) return false;
    uint8_t type = node->fEntryType.load();
    if (!type) {
        StatData data;
        if (GetStat(node, data, true) != kNodeNoErr) return false;
        type = node->fEntryType.load();
    }
    return type == DT_DIR;
}

// Brings the event source's watches in line with the node's registrations (under the registry
// lock). References to give back are added to `release` (given back after the lock).
void UpdateWatches(NodeRef node, NodeRegistrations& regs, std::vector<NodeRef>& release) {
    NodeNotificationOptions all = 0;
    for (const Registration& r : regs.entries)
        all |= r.mask;
    const bool wantChildren =
        (all & (kNodeNotifyChildren | kNodeNotifySizes | kNodeNotifyMetadata)) && IsFolderNode(node);
    const bool wantSelf = (all & kNodeNotifyNode) && IsFileNode(node) && node != Boot();
    if (wantChildren != regs.childWatch) {
        regs.childWatch = wantChildren;
        if (wantChildren)
            WatchFolder(node, true);
        else
            UnwatchFolder(node, true, release);
    }
    if (wantSelf && !regs.selfWatchParent) {
        NodeRef parent = CopyParent(node);
        if (IsFileNode(parent)) {
            regs.selfWatchParent = parent;
            WatchFolder(parent, false);
        } else {
            release.push_back(parent);
        }
    } else if (!wantSelf && regs.selfWatchParent) {
        UnwatchFolder(regs.selfWatchParent, false, release);
        release.push_back(regs.selfWatchParent);
        regs.selfWatchParent = nullptr;
    }
    // A folder someone is told about is followed when it moves where nobody watches.
    const bool wantFollow = regs.selfWatchParent && IsFolderNode(node);
    if (wantFollow != regs.followed) {
        regs.followed = wantFollow;
        if (wantFollow)
            FollowFolder(node);
        else
            UnfollowFolder(node);
    }
}

void ReleaseAll(std::vector<NodeRef>& nodes) {
    for (NodeRef n : nodes)
        DisposeNode(n);
    nodes.clear();
}

// A node registered for itself is being moved to another folder (seen by the event source): its
// watch goes to the new folder first, so that what happens to it there once it is moved is heard.
void WatchNewParent(NodeRef node, NodeRef newParent) {
    std::vector<NodeRef> release;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        auto it = r.byNode.find(node);
        NodeRegistrations* regs = it != r.byNode.end() ? &it->second : nullptr;
        if (regs && regs->selfWatchParent && regs->selfWatchParent != newParent && IsFileNode(newParent)) {
            WatchFolder(newParent, false);
            UnwatchFolder(regs->selfWatchParent, false, release);
            release.push_back(regs->selfWatchParent);
            regs->selfWatchParent = CopyNodeRef(newParent);
        }
    }
    ReleaseAll(release);
}

void RemoveRegistrationsLocked(Registry& r, OpaqueNodeChangeHandler* handler, std::vector<NodeRef>& release) {
    auto hit = r.byHandler.find(handler);
    if (hit == r.byHandler.end()) return;
    for (NodeRef node : hit->second) {
        auto nit = r.byNode.find(node);
        if (nit == r.byNode.end()) continue;
        auto& entries = nit->second.entries;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Registration& reg) { return reg.handler == handler; }),
                      entries.end());
        UpdateWatches(node, nit->second, release);
        if (entries.empty()) {
            release.push_back(node);
            r.byNode.erase(nit);
        }
    }
    r.byHandler.erase(hit);
}

// ---------------------------------------------------------------------------------------------
// The event source

struct Source {
    std::mutex lock; // the descriptors and the watch table
    int inotifyFd = -1;
    int stopFd = -1;
    int wakeFd = -1; // tells the thread to look at its state again
    int mountFd = -1;
    std::thread thread;
    bool running = false;
    std::unordered_map<int, std::vector<NodeRef>> byWatch; // each folder retained
    std::unordered_set<NodeRef> watched;                   // folders with watchers (not retained)
    // Folders with watchers that have no kernel watch (the watch limit was reached, or the folder
    // could not be opened): polled instead (not retained; a subset of `watched`).
    std::unordered_set<NodeRef> unwatched;
    std::unordered_map<int, int> streamUses;           // kernel watches used by event streams
    std::vector<std::pair<uint64_t, NodeRef>> volumes; // listed volumes (retained)
    // The folders whose moves are followed: those watched here and those registered for
    // themselves (not retained: their watchers and registrations hold them). Each keeps a
    // descriptor of the folder, which stays on it wherever it is moved, so that its path tells
    // where it went when no record of its arrival comes; null when none could be had (then a
    // move away is seen as a deletion). Closed while the source is stopped.
    struct Followed {
        DirFdRef dir;
        int uses = 0;
    };
    std::unordered_map<NodeRef, Followed> followed;
    size_t followedOpen = 0; // entries holding a descriptor
};

// Tests' settings.
std::atomic<int> gWatchLimit{-1};
std::atomic<double> gPollSeconds{2.0};
std::atomic<bool> gDropping{false};
std::atomic<bool> gOverflowPending{false};
std::atomic<int> gFollowLimit{-1}; // descriptors kept for followed folders (-1: a share of the limit)

// Holding the records (tests): while set, the event source does not read them; `held` says that
// its thread has seen the setting.
struct Hold {
    std::mutex lock; // a leaf
    std::condition_variable changed;
    bool wanted = false;
    bool held = false;
};
Hold& TheHold() {
    static Hold* h = new Hold;
    return *h;
}

// The wake descriptor, made with the first start and kept for the process, so that a thread that
// holds none of the source's locks may write to it (NoteUnreportedChange).
std::atomic<int> gWakeFd{-1};

// Set by a test that changed its mount table: the loop reads it again as on the kernel's signal.
std::atomic<bool> gMountTableChangedForTesting{false};

void Wake(const Source&) {
    const int fd = gWakeFd.load(std::memory_order_acquire);
    if (fd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

Source& TheSource() {
    static Source* s = new Source;
    return *s;
}

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                                IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

QOLogRef EventsLog() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "NodeServices");
    return sLog;
}

// Adds the kernel watch of a folder (under the source lock). A folder the kernel refuses to watch
// (ENOSPC: the user's watch limit; or a folder that cannot be opened) is polled instead, and its
// watch is tried again at every poll; so is every folder while the event source has no inotify
// descriptor (the user's limit of inotify instances was reached).
void AddWatchLocked(Source& s, NodeRef folder) {
    FolderState& f = Folder(folder);
    if (f.watch >= 0) return;
    int wd = -1;
    const int limit = gWatchLimit.load();
    if (s.inotifyFd >= 0 && (limit < 0 || s.byWatch.size() < size_t(limit))) {
        if (DirFdRef dir = OpenDir(folder, nullptr)) {
            char path[64];
            snprintf(path, sizeof path, "/proc/self/fd/%d", dir->fd());
            wd = inotify_add_watch(s.inotifyFd, path, kWatchMask);
        }
    }
    if (wd < 0) {
        if (s.unwatched.insert(folder).second && s.unwatched.size() == 1) Wake(s);
        return;
    }
    s.unwatched.erase(folder);
    // From here on the kernel reports every change of the folder's children: what was read of
    // them before is read again (StillTrusted).
    f.watchSequence.store(NextReadSequence(), std::memory_order_release);
    f.watch = wd;
    s.byWatch[wd].push_back(CopyNodeRef(folder));
}

void RemoveWatchLocked(Source& s, NodeRef folder, std::vector<NodeRef>& release) {
    FolderState& f = Folder(folder);
    s.unwatched.erase(folder);
    if (f.watch < 0) return;
    auto it = s.byWatch.find(f.watch);
    if (it != s.byWatch.end()) {
        auto& folders = it->second;
        auto pos = std::find(folders.begin(), folders.end(), folder);
        if (pos != folders.end()) {
            release.push_back(*pos);
            folders.erase(pos);
        }
        if (folders.empty()) {
            if (s.inotifyFd >= 0 && !s.streamUses.count(f.watch)) inotify_rm_watch(s.inotifyFd, f.watch);
            s.byWatch.erase(it);
        }
    }
    f.watch = -1;
}

// How many descriptors followed folders may keep: the test's setting, else a quarter of the
// process's descriptor limit.
size_t FollowBudget() {
    const int limit = gFollowLimit.load();
    if (limit >= 0) return size_t(limit);
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 256;
    return r.rlim_cur == RLIM_INFINITY ? size_t(1) << 20 : size_t(r.rlim_cur / 4);
}

// Opens the descriptor of a followed folder (under the source lock), when the budget allows.
void OpenFollowedLocked(Source& s, NodeRef folder, Source::Followed& entry) {
    if (entry.dir || !s.running || s.followedOpen >= FollowBudget()) return;
    entry.dir = OpenDir(folder, nullptr); // the cache's descriptor, kept open while followed
    if (entry.dir) ++s.followedOpen;
}

void FollowLocked(Source& s, NodeRef folder) {
    Source::Followed& entry = s.followed[folder];
    if (entry.uses++ == 0) OpenFollowedLocked(s, folder, entry);
}

void UnfollowLocked(Source& s, NodeRef folder) {
    auto it = s.followed.find(folder);
    if (it == s.followed.end() || --it->second.uses > 0) return;
    if (it->second.dir) --s.followedOpen;
    s.followed.erase(it);
}

// Lets a process with a small soft limit of descriptors use what its hard limit allows (once),
// since followed folders keep one each.
void RaiseDescriptorLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit r{};
        if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    });
}

void SourceLoop();

void StartLocked(Source& s) {
    if (s.running) return;
    s.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s.inotifyFd < 0) {
        // Said once: every watched folder is polled from now on.
        static std::atomic<bool> sSaid{false};
        if (!sSaid.exchange(true))
            QOLogError(EventsLog(), std::string("no inotify instance for the node event source (") +
                                        strerror(errno) + "): watched folders are looked at every " +
                                        std::to_string(int(gPollSeconds.load())) + " s instead");
    }
    s.stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s.wakeFd < 0) {
        s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        gWakeFd.store(s.wakeFd, std::memory_order_release);
    }
    s.mountFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    for (const Volume& v : ListedVolumes())
        if (NodeRef n = CopyNodeForPath(v.mountPoint, false, nullptr)) s.volumes.emplace_back(v.mountId, n);
    s.running = true;
    RaiseDescriptorLimit();
    for (NodeRef folder : s.watched)
        AddWatchLocked(s, folder);
    for (auto& [folder, entry] : s.followed)
        OpenFollowedLocked(s, folder, entry);
    s.thread = std::thread(SourceLoop);
}

} // namespace

void StartEventSource() {
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    StartLocked(s);
}

void MountTableChangedForTesting() {
    StartEventSource();
    gMountTableChangedForTesting.store(true);
    Wake(TheSource());
}

void StopEventSource() {
    Source& s = TheSource();
    std::thread thread;
    std::vector<NodeRef> release;
    {
        std::lock_guard lock(s.lock);
        if (!s.running) return;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(s.stopFd, &one, sizeof one);
        thread = std::move(s.thread);
    }
    thread.join();
    {
        std::lock_guard lock(s.lock);
        for (auto& [wd, folders] : s.byWatch)
            for (NodeRef f : folders) {
                Folder(f).watch = -1;
                release.push_back(f);
            }
        s.byWatch.clear();
        s.unwatched.clear();
        s.streamUses.clear();
        for (auto& [folder, entry] : s.followed)
            entry.dir.reset();
        s.followedOpen = 0;
        for (auto& [id, n] : s.volumes)
            release.push_back(n);
        s.volumes.clear();
        close(s.inotifyFd);
        close(s.stopFd);
        if (s.mountFd >= 0) close(s.mountFd);
        s.inotifyFd = s.stopFd = s.mountFd = -1;
        s.running = false;
    }
    ReleaseAll(release);
    StreamsForgetWatches();
}

int AddStreamWatch(int dirFd) {
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    if (!s.running || s.inotifyFd < 0) return -1;
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", dirFd);
    const int wd = inotify_add_watch(s.inotifyFd, path, kWatchMask);
    if (wd >= 0) ++s.streamUses[wd];
    return wd;
}

void RemoveStreamWatch(int wd) {
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    auto it = s.streamUses.find(wd);
    if (it == s.streamUses.end() || --it->second > 0) return;
    s.streamUses.erase(it);
    if (s.inotifyFd >= 0 && !s.byWatch.count(wd)) inotify_rm_watch(s.inotifyFd, wd);
}

void WatchFolder(NodeRef folder, bool forChildren) {
    FolderState& f = Folder(folder);
    (forChildren ? f.childWatchers : f.selfWatchers).fetch_add(1);
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    StartLocked(s);
    if (s.watched.insert(folder).second) FollowLocked(s, folder);
    AddWatchLocked(s, folder);
}

void UnwatchFolder(NodeRef folder, bool forChildren, std::vector<NodeRef>& release) {
    FolderState& f = Folder(folder);
    const int left = (forChildren ? f.childWatchers : f.selfWatchers).fetch_sub(1) - 1;
    QO_DEBUG_CHECK(left >= 0, "a folder unwatched more often than watched");
    if (f.childWatchers.load() == 0 && f.selfWatchers.load() == 0) {
        Source& s = TheSource();
        std::lock_guard lock(s.lock);
        if (s.watched.erase(folder)) UnfollowLocked(s, folder);
        RemoveWatchLocked(s, folder, release);
    }
    // The listing is kept current only while someone watches the children; without that, the
    // listing (whose children name the folder) would only keep the folder alive.
    if (forChildren && f.childWatchers.load() == 0) DropListing(folder, &release);
}

void FollowFolder(NodeRef folder) {
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    StartLocked(s);
    FollowLocked(s, folder);
}

void UnfollowFolder(NodeRef folder) {
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    UnfollowLocked(s, folder);
}

// ---------------------------------------------------------------------------------------------
// Posting

void TickleQueues() {
    std::vector<OpaqueEventQueue*> queues;
    queues.swap(tTicklePending);
    for (OpaqueEventQueue* q : queues) {
        NodeTickleBlock tickle;
        {
            std::lock_guard lock(q->lock);
            if (!q->disposed) tickle = q->tickle;
        }
        if (tickle) tickle(q);
        ReleaseQueue(q);
    }
}

namespace {

void PostEventFor(NodeNotificationOptions needs, NodeEventKind kind, NodeRef target, NodeRef parent,
                  NodeRef child, OSType property, OSStatus status, bool tickle,
                  KFDictionaryRef attributes = nullptr) {
    if (!target) return;
    std::vector<OpaqueEventQueue*> queues;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        auto it = r.byNode.find(target);
        if (it != r.byNode.end())
            for (const Registration& reg : it->second.entries) {
                if (!(reg.mask & needs) || reg.handler->disposed.load()) continue;
                if (std::find(queues.begin(), queues.end(), reg.handler->queue) != queues.end()) continue;
                RetainQueue(reg.handler->queue);
                queues.push_back(reg.handler->queue);
            }
    }
    for (OpaqueEventQueue* q : queues) {
        auto* e = new OpaqueNodeEventRef;
        e->kind = kind;
        e->property = property;
        e->status = status;
        e->needs = needs;
        e->target = CopyNodeRef(target);
        e->parent = CopyNodeRef(parent);
        e->child = CopyNodeRef(child);
        e->queue = q; // the reference taken above
        e->attributes = attributes ? static_cast<KFDictionaryRef>(KFRetain(attributes)) : nullptr;
        bool added = false;
        {
            std::lock_guard lock(q->lock);
            if (!q->disposed) {
                q->events.push_back(e);
                added = true;
            }
        }
        if (!added) {
            ReleaseEvent(e);
            continue;
        }
        if (std::find(tTicklePending.begin(), tTicklePending.end(), q) == tTicklePending.end()) {
            RetainQueue(q);
            tTicklePending.push_back(q);
        }
    }
    if (tickle) TickleQueues();
}

bool IsSizeProperty(OSType property) {
    return property == kNodePropertyPhysicalSize || property == kNodePropertyLogicalSize;
}

} // namespace

void PostEvent(NodeEventKind kind, NodeRef target, NodeRef parent, NodeRef child, OSType property,
               OSStatus status, bool tickle) {
    PostEventFor(Needs(kind, property), kind, target, parent, child, property, status, tickle);
}

void PostMDAttributesEvent(NodeRef node, KFDictionaryRef values) {
    NodeRef parent = CopyParent(node);
    PostEventFor(kNodeNotifyMetadata, kNodeEventMDAttributesChanged, node, parent, node, 0, 0, false, values);
    if (parent)
        PostEventFor(kNodeNotifyMetadata, kNodeEventMDAttributesChanged, parent, parent, node, 0, 0, false, values);
    DisposeNode(parent);
    TickleQueues();
}

void PostChange(NodeRef node, OSType property, bool tickle) {
    PostEvent(kNodeEventChanged, node, node, node, property, 0, false);
    NodeRef parent = CopyParent(node);
    if (parent) PostEvent(kNodeEventChildChanged, parent, parent, node, property, 0, false);
    DisposeNode(parent);
    if (tickle) TickleQueues();
}

namespace {

bool InGroup(uint32_t gid) {
    if (getegid() == gid) return true;
    gid_t groups[256];
    const int n = getgroups(256, groups);
    return std::find(groups, groups + std::max(n, 0), gid) != groups + std::max(n, 0);
}

// The user's access to an item as its mode, owner and group give it (read 4, write 2, search or
// execute 1). The superuser passes every check but the execution of a file nobody may execute.
unsigned ModeAccess(const StatData& d) {
    const uid_t me = geteuid();
    if (me == 0) return 4 | 2 | ((S_ISDIR(d.mode) || (d.mode & 0111)) ? 1 : 0);
    if (me == d.uid) return (d.mode >> 6) & 7;
    if (InGroup(d.gid)) return (d.mode >> 3) & 7;
    return d.mode & 7;
}

// Whether the user may list a folder (read and search).
bool CanListFolder(const StatData& d) {
    return S_ISDIR(d.mode) && (ModeAccess(d) & 5) == 5;
}

} // namespace

std::vector<OSType> PropertiesOfStatChange(const StatData& before, const StatData& after) {
    std::vector<OSType> properties;
    const bool everything = !before.valid || before.ino != after.ino;
    const auto touch = [&](bool changed, std::initializer_list<OSType> codes) {
        if (everything || changed) properties.insert(properties.end(), codes);
    };
    touch(before.mtimeSec != after.mtimeSec || before.mtimeNsec != after.mtimeNsec,
          {kNodePropertyModificationDate});
    touch(before.size != after.size || before.blocks != after.blocks,
          {kNodePropertyLogicalSize, kNodePropertyPhysicalSize});
    touch(before.mode != after.mode, {kNodePropertyMode});
    touch(before.uid != after.uid, {kNodePropertyOwner});
    touch(before.gid != after.gid, {kNodePropertyGroupOwner});
    touch(before.attributes != after.attributes, {kNodePropertyLocked});
    touch(before.birth() != after.birth(), {kNodePropertyCreationDate});
    const bool statusChanged = before.ctimeSec != after.ctimeSec || before.ctimeNsec != after.ctimeNsec ||
                               before.nlink != after.nlink;
    touch(statusChanged, {kNodePropertyAttributeModificationDate});
    // Only the status-change time moved: what changed is kept in extended attributes (tags, an
    // access control list).
    const bool onlyStatus = statusChanged && properties.size() == 1;
    if (everything || onlyStatus)
        properties.insert(properties.end(), {kNodePropertyTags, kNodePropertyLabel, kNodePropertyComment});
    // The permission codes whose values changed (the owner's is 'ownr' above).
    const bool bitsChanged = (before.mode & 07777) != (after.mode & 07777);
    touch(bitsChanged, {kNodePropertyPermissionsForm});
    touch(before.gid != after.gid, {kNodePropertyUserGroup});
    touch(bitsChanged || before.uid != after.uid || before.gid != after.gid || onlyStatus,
          {kNodePropertySecurity});
    touch(ModeAccess(before) != ModeAccess(after), {kNodePropertyPrivileges, kNodePropertyUserAccess});
    // A folder the user can no longer list (or can list again) shows another icon.
    if (!everything && S_ISDIR(after.mode) && CanListFolder(before) != CanListFolder(after))
        properties.push_back(kNodePropertyIcon);
    return properties;
}

void PostStatChange(NodeRef node, NodeRef parent, const StatData& before, const StatData& after,
                    bool tickle) {
    NodeRef folder = parent ? CopyNodeRef(parent) : CopyParent(node);
    // A file's size is part of its listing, like its date: the folder's child watchers hear of it.
    // A folder's size is everything inside it, computed apart and sent to the size watchers alone.
    const bool fileSize = !S_ISDIR(after.mode);
    for (OSType property : PropertiesOfStatChange(before, after)) {
        PostEvent(kNodeEventChanged, node, node, node, property, 0, false);
        if (!folder) continue;
        NodeNotificationOptions needs = Needs(kNodeEventChildChanged, property);
        if (fileSize && IsSizeProperty(property)) needs |= kNodeNotifyChildren;
        PostEventFor(needs, kNodeEventChildChanged, folder, folder, node, property, 0, false);
    }
    DisposeNode(folder);
    if (tickle) TickleQueues();
}

namespace {

// The names of items the layer is making itself, and of those it made in the last seconds whose
// record the event source has not read yet: the source reads a folder's records on its own thread
// and may come to one long after the layer reported the item (and after the item's node went), so
// the first record of such a name is the layer's own, not a new arrival. A name leaves the list at
// its first record. Each making is its own entry (a name may be made again, renamed back, before
// the record of the first making is read), ended by the one who began it; ended entries leave in
// the order they ended, kOwnArrivalKept after their end.
struct OwnArrivals {
    struct Key {
        NodeRef folder;
        std::string name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<std::string>()(k.name) ^ (std::hash<const void*>()(k.folder) * 31);
        }
    };
    struct Entry {
        uint64_t id;
        bool making; // between Begin and End
        bool seen;   // its record was read while it was being made
    };
    struct Ended {
        std::chrono::steady_clock::time_point at;
        Key key;
        uint64_t id;
    };
    std::mutex lock; // a leaf
    // Each name's entries in the order they began.
    std::unordered_map<Key, std::vector<Entry>, KeyHash> byName;
    std::deque<Ended> ended; // in the order they ended
    uint64_t nextId = 1;
};

constexpr std::chrono::seconds kOwnArrivalKept{5};

// Takes out the entry of `id` under `key` (nothing when it left already).
void EraseArrival(OwnArrivals& o, const OwnArrivals::Key& key, uint64_t id) {
    auto it = o.byName.find(key);
    if (it == o.byName.end()) return;
    std::erase_if(it->second, [id](const OwnArrivals::Entry& e) { return e.id == id; });
    if (it->second.empty()) o.byName.erase(it);
}

// Lets go of the entries that ended more than kOwnArrivalKept ago.
void ExpireArrivals(OwnArrivals& o) {
    if (o.ended.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    while (!o.ended.empty() && now - o.ended.front().at > kOwnArrivalKept) {
        EraseArrival(o, o.ended.front().key, o.ended.front().id);
        o.ended.pop_front();
    }
}

OwnArrivals& TheOwnArrivals() {
    static OwnArrivals* o = new OwnArrivals;
    return *o;
}

} // namespace

uint64_t BeginOwnArrival(NodeRef folder, const std::string& name) {
    OwnArrivals& o = TheOwnArrivals();
    std::lock_guard lock(o.lock);
    ExpireArrivals(o);
    const uint64_t id = o.nextId++;
    o.byName[{folder, name}].push_back({id, true, false});
    return id;
}

void EndOwnArrival(NodeRef folder, const std::string& name, uint64_t arrival, bool arrived) {
    OwnArrivals& o = TheOwnArrivals();
    std::lock_guard lock(o.lock);
    OwnArrivals::Key key{folder, name};
    auto it = o.byName.find(key);
    if (it == o.byName.end()) return;
    auto entry = std::find_if(it->second.begin(), it->second.end(),
                              [arrival](const OwnArrivals::Entry& e) { return e.id == arrival; });
    if (entry == it->second.end()) return;
    // Nothing arrived (the call failed), or its record was read already: no record is to come.
    if (!arrived || entry->seen) {
        it->second.erase(entry);
        if (it->second.empty()) o.byName.erase(it);
    } else {
        entry->making = false;
        o.ended.push_back({std::chrono::steady_clock::now(), std::move(key), arrival});
    }
    ExpireArrivals(o);
}

bool OwnArrivalPending(NodeRef folder, const std::string& name) {
    OwnArrivals& o = TheOwnArrivals();
    std::lock_guard lock(o.lock);
    ExpireArrivals(o);
    return !o.byName.empty() && o.byName.count({folder, name});
}

bool IsOwnArrival(NodeRef folder, const std::string& name) {
    OwnArrivals& o = TheOwnArrivals();
    std::lock_guard lock(o.lock);
    ExpireArrivals(o);
    if (o.byName.empty()) return false;
    auto it = o.byName.find({folder, name});
    if (it == o.byName.end()) return false;
    OwnArrivals::Entry& first = it->second.front();
    if (first.making) {
        first.seen = true;
    } else {
        it->second.erase(it->second.begin());
        if (it->second.empty()) o.byName.erase(it);
    }
    return true;
}

std::array<uint32_t, 7> RegistrationCountsForTesting(NodeRef node, NodeChangeHandlerRef handler) {
    std::array<uint32_t, 7> counts{};
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    auto it = r.byNode.find(node);
    if (it == r.byNode.end()) return counts;
    for (const Registration& reg : it->second.entries)
        if (reg.handler == handler)
            for (int bit = 0; bit < 7; ++bit)
                counts[bit] = reg.counts[bit];
    return counts;
}

void SetRegistrationFailureForTesting(OSStatus status) {
    gRegistrationFailure = status;
}

StOwnChange::StOwnChange(NodeRef node) : fNode(IsFileNode(node) ? node : nullptr) {
    if (fNode) NodeExtrasOf(fNode).changing.fetch_add(1);
}

StOwnChange::~StOwnChange() {
    if (!fNode) return;
    RefreshStat(fNode, nullptr, StatStore::kReporter);
    // The layer reports its change with its own event; what a reader saw of it meanwhile is part
    // of it.
    TakeUnreportedChange(fNode);
    NodeExtrasOf(fNode).changing.fetch_sub(1);
}

bool HasRegistrations(NodeRef node, NodeNotificationOptions options) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    auto it = r.byNode.find(node);
    if (it == r.byNode.end()) return false;
    for (const Registration& reg : it->second.entries)
        if (reg.mask & options) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// What the event source does with what it reads

size_t ParseInotifyRecords(const char* data, size_t size, std::vector<InotifyRecord>& out) {
    constexpr size_t kHeader = sizeof(inotify_event);
    size_t pos = 0;
    while (size - pos >= kHeader) {
        inotify_event header;
        memcpy(&header, data + pos, kHeader);
        if (header.len > size - pos - kHeader) break;
        const char* name = data + pos + kHeader;
        pos += kHeader + header.len;
        if (header.mask & IN_IGNORED) continue;
        InotifyRecord r;
        r.wd = header.wd;
        r.mask = header.mask;
        r.cookie = header.cookie;
        // The name is padded with NUL bytes up to its length.
        r.name.assign(name, strnlen(name, header.len));
        if (r.name == "." || r.name == ".." || r.name.find('/') != std::string::npos) continue;
        out.push_back(std::move(r));
    }
    return pos;
}

bool SplitFollowedPath(std::string_view path, std::string& outParent, std::string& outName) {
    // The kernel answers "/" and a name for each component; anything else (a relative or
    // unreachable path, an empty or "." component) is not a place in this file system.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/' ||
        path.find('\0') != std::string_view::npos || path.find("//") != std::string_view::npos)
        return false;
    const size_t slash = path.rfind('/');
    const std::string_view name = path.substr(slash + 1);
    if (name == "." || name == "..") return false;
    const std::string_view parent = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    for (size_t at = 0; at < parent.size();) {
        const size_t next = std::min(parent.find('/', at + 1), parent.size());
        const std::string_view component = parent.substr(at + 1, next - at - 1);
        if (component == "." || component == "..") return false;
        at = next;
    }
    outParent.assign(parent);
    outName.assign(name);
    return true;
}

namespace {

std::vector<NodeRef> FoldersOf(int wd) {
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    std::vector<NodeRef> out;
    auto it = s.byWatch.find(wd);
    if (it != s.byWatch.end())
        for (NodeRef f : it->second)
            out.push_back(CopyNodeRef(f));
    return out;
}

// A child the layer found gone (its node retired) while handling another record, or that a reader
// found gone: the folder's watchers hear of it now, since its own deletion record will no longer
// find it by name. Only a child they knew of is reported (ChildKnown).
void ReportGone(NodeRef folder, NodeRef child) {
    if (ChildKnown(folder, child)) ReportRemoved(folder, child, true);
}

// The name of a node just reported gone may hold another item by now, one that no record will
// announce: an item made again under the name before the folder was watched can even have the
// former item's inode number (some file systems reuse one at once), so that a listing handed out
// the former node until a reader told them apart by the birth time. That item is reported added
// when the folder's watchers do not know of it, after the deletion; one the layer is making or
// made itself it reports itself. A listing under way looks at the name again before it is kept.
void ReportArrivalUnder(NodeRef folder, const std::string& name) {
    const FolderState* f = FindFolderState(folder);
    if (!f || f->childWatchers.load() == 0) return;
    NoteListedName(folder, name);
    OSStatus status;
    NodeRef child = CopyChildForBytes(folder, name, &status);
    if (!child) return;
    if (!child->hasMark(kMarkAnnounced) && !OwnArrivalPending(folder, name)) ReportAdded(folder, child);
    DisposeNode(child);
}

void Appeared(NodeRef folder, const std::string& name) {
    NoteRecordName(folder, name);
    OSStatus status;
    // The item known by the name before: looking at the name again may find it gone or replaced.
    NodeRef before = FindChild(folder, name);
    NodeRef child = CopyChildForBytes(folder, name, &status);
    if (before) {
        if (before != child && before->fGone.load()) ReportGone(folder, before);
        DisposeNode(before);
    }
    if (!child) return;
    // What the layer made or renamed itself it reports itself; a child the folder's listing
    // already holds (an earlier record of the batch, a relisting) is not new.
    const bool announcedByNode = child->setMark(kMarkAnnounced, false);
    const bool announced = IsOwnArrival(folder, name) || announcedByNode; // both consumed
    if (announced)
        ListingAdd(folder, child);
    else
        ReportAdded(folder, child);
    DisposeNode(child);
}

void Vanished(NodeRef folder, const std::string& name) {
    NoteRecordName(folder, name);
    NodeRef child = FindChild(folder, name);
    if (!child) {
        // Found gone earlier (a stat of another record or of a reader): reported from the retired
        // nodes.
        ReportRetired();
        return;
    }
    DirFdRef dir = OpenDir(folder, nullptr);
    StatData now;
    if (dir && StatAt(dir->fd(), name.c_str(), now) == 0 && now.ino == child->fIdentIno.load()) {
        DisposeNode(child); // still there: an old event
        return;
    }
    if (const NodeExtras* extras = FindNodeExtras(child); extras && extras->renaming.load() > 0) {
        DisposeNode(child); // renamed by the layer, which gives the node its new name
        return;
    }
    ReportRemoved(folder, child, true);
    RetireNode(child);
    DisposeNode(child);
}

// Tests: run by Moved between finding the moved node and moving it.
std::atomic<void (*)(NodeRef)> gMoveHook{nullptr};

void Moved(NodeRef fromFolder, const std::string& fromName, NodeRef toFolder, const std::string& toName) {
    NoteRecordName(fromFolder, fromName);
    NodeRef child = FindChild(fromFolder, fromName);
    if (!child) {
        ReportRetired();
        Appeared(toFolder, toName);
        return;
    }
    // Still under its first name, or there again (moved back before the record was read): the
    // record is old and the node stays where it is; what has the new name now is an arrival.
    if (const uint64_t ino = child->fIdentIno.load()) {
        DirFdRef dir = OpenDir(fromFolder, nullptr);
        StatData now;
        if (dir && StatAt(dir->fd(), fromName.c_str(), now) == 0 && now.ino == ino) {
            DisposeNode(child);
            Appeared(toFolder, toName);
            return;
        }
    }
    NoteRecordName(toFolder, toName);
    const std::string oldPath = AbsolutePath(child);
    if (fromFolder != toFolder) WatchNewParent(child, toFolder);
    if (auto hook = gMoveHook.load(std::memory_order_relaxed)) hook(child);
    // The item that had the new name is replaced by the move: its deletion is reported before the
    // moved item's change, as any deletion is.
    NodeRef replaced = nullptr;
    bool visibilityChanged = false;
    if (!RekeyNode(child, toFolder, toName, &replaced, &visibilityChanged)) {
        // A reader looked at the node under its first name after the item had moved, and retired
        // it, before the node could follow: its deletion is reported from the retired nodes, and
        // the item under the new name is an arrival.
        DisposeNode(child);
        ReportRetired();
        Appeared(toFolder, toName);
        return;
    }
    if (replaced) {
        ReportRemoved(toFolder, replaced, true);
        DisposeNode(replaced);
    }
    if (RefreshStat(child, nullptr, StatStore::kReporter) != kNodeNoErr) {
        // Not the item under the new name: the record is read late, and the first name had been
        // taken again (the node found there was another item's), or the new name has changed
        // since. The item there now, perhaps the one moved, is looked at as an arrival.
        ReportRemoved(fromFolder, child, true);
        RetireNode(child);
        DisposeNode(child);
        Appeared(toFolder, toName);
        return;
    }
    StoreRename(oldPath, AbsolutePath(child));
    if (IsOwnArrival(toFolder, toName)) {
        // A rename through the layer, seen before the layer moved the node: the layer reports the
        // name, which it no longer finds changed in the node's visibility.
        if (visibilityChanged) PostChange(child, kNodePropertyVisibility, false);
    } else if (fromFolder == toFolder) {
        PostEvent(kNodeEventChildChanged, fromFolder, fromFolder, child, kNodePropertyName, 0, false);
        PostEvent(kNodeEventChanged, child, child, child, kNodePropertyName, 0, false);
        // A name that starts or stops being hidden shows or hides the item.
        if (visibilityChanged) PostChange(child, kNodePropertyVisibility, false);
    } else {
        ReportRemoved(fromFolder, child, false);
        ReportAdded(toFolder, child);
        PostEvent(kNodeEventMoved, child, child, child, 0, 0, false);
    }
    DisposeNode(child);
}

// Where a followed folder is now, from its kept descriptor: its folder (retained) and name, when
// the descriptor is the node's item, the item still exists, and a lookup of its path from "/"
// finds that item there. False when the folder is not followed, is gone, or is out of reach.
bool LocateFollowed(NodeRef folder, NodeRef& outParent, std::string& outName) {
    DirFdRef dir;
    {
        Source& s = TheSource();
        std::lock_guard lock(s.lock);
        auto it = s.followed.find(folder);
        if (it != s.followed.end()) dir = it->second.dir;
    }
    if (!dir) return false;
    struct stat st;
    if (fstat(dir->fd(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink == 0) return false;
    const uint64_t identIno = folder->fIdentIno.load();
    const uint64_t identDev = folder->fIdentDev.load();
    if ((identIno && identIno != st.st_ino) ||
        (identDev && identDev != (makedev(major(st.st_dev), minor(st.st_dev)) | (uint64_t(1) << 63))))
        return false;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dir->fd());
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink(link, path.data(), path.size());
    if (n <= 0 || size_t(n) >= path.size()) return false;
    path.resize(size_t(n));
    std::string parentPath;
    if (!SplitFollowedPath(path, parentPath, outName)) return false;
    NodeRef parent = CopyNodeForPath(parentPath, false, nullptr);
    DirFdRef parentDir = parent ? OpenDir(parent, nullptr) : nullptr;
    StatData there;
    if (!parentDir || StatAt(parentDir->fd(), outName.c_str(), there) != 0 || there.ino != st.st_ino ||
        makedev(there.devMajor, there.devMinor) != st.st_dev) {
        DisposeNode(parent);
        return false;
    }
    outParent = parent;
    return true;
}

// The other half of a move out of a watched folder did not come (the folder it went to is not
// watched): a followed child is moved to where it is now, as a paired move would. False when the
// move is not followed (the child is gone, out of reach, or not followed).
bool FollowMoveAway(const std::vector<NodeRef>& folders, const std::string& name) {
    for (NodeRef f : folders) {
        NodeRef child = FindChild(f, name);
        if (!child) continue;
        NodeRef to = nullptr;
        std::string toName;
        const bool found = LocateFollowed(child, to, toName);
        DisposeNode(child);
        if (!found) continue;
        const bool moved = to != f || toName != name;
        if (moved) Moved(f, name, to, toName);
        DisposeNode(to);
        if (moved) return true;
    }
    return false;
}

// A followed folder with a watch of its own was moved (IN_MOVE_SELF). A move out of a watched
// folder was handled by that folder's record; one into a watched folder was reported by that
// folder's record as an arrival. Otherwise nobody told of it: the node follows it now.
void FollowMoveSelf(NodeRef folder) {
    NodeRef from = CopyParent(folder);
    const std::string fromName = RawName(folder);
    NodeRef to = nullptr;
    std::string toName;
    if (!folder->fGone.load() && IsFileNode(from) && LocateFollowed(folder, to, toName) &&
        (to != from || toName != fromName)) {
        FolderState* target = FindFolderState(to);
        const bool toWatched = target && (HasKernelWatch(*target) || target->childWatchers.load() > 0 ||
                                          target->selfWatchers.load() > 0);
        NodeRef interned = FindChild(from, fromName);
        if (!toWatched && interned == folder) Moved(from, fromName, to, toName);
        DisposeNode(interned);
    }
    DisposeNode(to);
    DisposeNode(from);
}

void Changed(NodeRef folder, const std::string& name) {
    NoteRecordName(folder, name);
    NodeRef child = FindChild(folder, name);
    if (!child) return;
    if (const NodeExtras* extras = FindNodeExtras(child); extras && extras->changing.load() > 0) {
        DisposeNode(child); // the layer reports its own change
        return;
    }
    // Compared with what the read replaced (not with a copy taken before it, which a reader may
    // replace meanwhile and report itself), or with what a reader replaced unreported before.
    StatData before, after;
    const OSStatus status = RefreshStat(child, &after, StatStore::kReporter, &before);
    if (std::optional<StatData> unreported = TakeUnreportedChange(child)) before = *unreported;
    if (status == kNodeNoErr && (!before.valid || !before.sameContent(after))) {
        if (S_ISDIR(after.mode)) ForgetFolderSizes(child);
        PostStatChange(child, folder, before, after, false);
    } else if (child->fGone.load()) {
        // Gone (or another item has the name now) before its change was looked at: its deletion
        // record will not find it by name any more.
        ReportGone(folder, child);
        DisposeNode(child);
        Appeared(folder, name);
        return;
    }
    DisposeNode(child);
}

// Looks at a watched folder again: its whole listing when it is watched for its children, else
// the items in it that are registered for themselves.
void Rescan(NodeRef folder, bool always) {
    if (Folder(folder).childWatchers.load() > 0)
        RelistAndReport(folder, always);
    else
        RecheckRegisteredItems(folder);
}

// The kernel dropped records: every watched folder is looked at again and compared with what is
// known of it, so that nothing is lost; the records that follow find their changes known already,
// so that nothing is reported twice.
void HandleOverflow() {
    std::vector<NodeRef> folders;
    {
        Source& s = TheSource();
        std::lock_guard lock(s.lock);
        for (NodeRef f : s.watched)
            folders.push_back(CopyNodeRef(f));
    }
    for (NodeRef f : folders) {
        Rescan(f, true);
        // Listed while records were being dropped: listed again once the storm is over.
        if (Folder(f).childWatchers.load() > 0) RelistWhenQuiet(f);
    }
    ReleaseAll(folders);
}

// Whether `node` is `top` or lies inside it (its parents read under the tree lock).
bool IsSameOrInside(NodeRef node, NodeRef top) {
    if (node == top) return true;
    NodeRef parent = CopyParent(node);
    while (parent && parent != top) {
        NodeRef next = CopyParent(parent);
        DisposeNode(parent);
        parent = next;
    }
    const bool inside = parent != nullptr;
    DisposeNode(parent);
    return inside;
}

// The kernel watches of the node and of the watched folders inside it are made again, and each
// is looked at again (a folder watched for its children is listed again and what differs is
// reported); the registrations stay as they are.
void RestartWatchesUnder(NodeRef top) {
    std::vector<NodeRef> folders, release;
    {
        Source& s = TheSource();
        std::lock_guard lock(s.lock);
        for (NodeRef f : s.watched)
            if (IsSameOrInside(f, top)) folders.push_back(CopyNodeRef(f));
        for (NodeRef f : folders) {
            RemoveWatchLocked(s, f, release);
            AddWatchLocked(s, f);
        }
    }
    ReleaseAll(release);
    for (NodeRef f : folders)
        Rescan(f, true);
    ReleaseAll(folders);
}

// The folders to list again once quiet (each retained), and when the last record was read.
struct QuietRelists {
    std::mutex lock; // a leaf
    std::vector<NodeRef> folders;
    double lastRecordAt = 0;
};

QuietRelists& TheQuietRelists() {
    static QuietRelists* q = new QuietRelists;
    return *q;
}

constexpr double kQuietSeconds = 1.0;

// The seconds until the folders waiting for quiet are due (-1: none waits).
double QuietRelistDue() {
    QuietRelists& q = TheQuietRelists();
    std::lock_guard lock(q.lock);
    if (q.folders.empty()) return -1;
    return std::max(0.0, q.lastRecordAt + kQuietSeconds - MonotonicNow());
}

// Lists again the folders waiting for quiet, once no record came for a second.
void RelistQuietFolders() {
    std::vector<NodeRef> folders;
    {
        QuietRelists& q = TheQuietRelists();
        std::lock_guard lock(q.lock);
        if (q.folders.empty() || MonotonicNow() - q.lastRecordAt < kQuietSeconds) return;
        folders.swap(q.folders);
    }
    for (NodeRef f : folders) {
        FindFolderState(f)->relistWhenQuiet = false;
        if (!f->fGone.load() && Folder(f).childWatchers.load() > 0) RelistAndReport(f, false);
    }
    ReleaseAll(folders);
    TickleQueues();
}

// The folders without a kernel watch: each poll tries their watch again and looks at each of
// them (also at one that has its watch now: what changed since the last poll came before it).
void PollUnwatched() {
    std::vector<NodeRef> folders;
    {
        Source& s = TheSource();
        std::lock_guard lock(s.lock);
        const std::vector<NodeRef> waiting(s.unwatched.begin(), s.unwatched.end());
        for (NodeRef f : waiting) {
            AddWatchLocked(s, f);
            folders.push_back(CopyNodeRef(f));
        }
    }
    for (NodeRef f : folders) {
        // A polled folder that is gone is reported as its own watch reports it.
        const bool wasGone = f->fGone.load();
        if (!wasGone && RefreshStat(f) == kNodeNotFoundErr) {
            NodeRef parent = CopyParent(f);
            RetireNode(f);
            PostEvent(kNodeEventDeleted, f, parent, f, 0, 0, false);
            DisposeNode(parent);
            continue;
        }
        if (!wasGone) Rescan(f, false);
    }
    ReleaseAll(folders);
    TickleQueues();
}

void VolumesChanged() {
    ReloadVolumes();
    Source& s = TheSource();
    std::vector<std::pair<uint64_t, NodeRef>> before;
    {
        std::lock_guard lock(s.lock);
        before.swap(s.volumes);
    }
    std::vector<std::pair<uint64_t, NodeRef>> after;
    for (const Volume& v : ListedVolumes()) {
        auto it = std::find_if(before.begin(), before.end(), [&](auto& p) { return p.first == v.mountId; });
        if (it != before.end()) {
            after.push_back(*it);
            before.erase(it);
            continue;
        }
        NodeRef n = CopyNodeForPath(v.mountPoint, false, nullptr);
        if (!n) continue;
        after.emplace_back(v.mountId, n);
        PostEvent(kNodeEventChildAdded, Root(), Root(), n, 0, 0, false);
        PostEvent(kNodeEventVolumeMounted, Root(), Root(), n, 0, 0, false);
    }
    for (auto& [id, n] : before) {
        RetireNode(n);
        PostEvent(kNodeEventChildDeleted, Root(), Root(), n, 0, 0, false);
        PostEvent(kNodeEventVolumeEjected, Root(), Root(), n, 0, 0, false);
        PostEvent(kNodeEventDeleted, n, Root(), n, 0, 0, false);
        DisposeNode(n);
    }
    {
        std::lock_guard lock(s.lock);
        s.volumes.swap(after);
    }
    // The sidebar's volumes follow before anyone hears of the change.
    SidebarVolumesChanged();
    TickleQueues();
}

bool HasUnpairedMove(const std::vector<InotifyRecord>& batch) {
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!(batch[i].mask & IN_MOVED_FROM)) continue;
        bool paired = false;
        for (size_t j = i + 1; j < batch.size() && !paired; ++j)
            paired = (batch[j].mask & IN_MOVED_TO) && batch[j].cookie == batch[i].cookie;
        if (!paired) return true;
    }
    return false;
}

void ReadAvailable(int fd, std::vector<char>& buffer, std::vector<InotifyRecord>& batch) {
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        if (gDropping.load()) continue;
        ParseInotifyRecords(buffer.data(), size_t(n), batch);
    }
}

// Changes readers found before the event source read their records (each item retained, with the
// stat data the reader replaced). A leaf lock.
struct Unreported {
    std::mutex lock;
    std::unordered_map<NodeRef, StatData> changes;
    std::atomic<bool> any{false};
};

Unreported& TheUnreported() {
    static Unreported* u = new Unreported;
    return *u;
}

// Reports the changes readers found (the event source's thread).
void ReportUnreported() {
    Unreported& u = TheUnreported();
    if (!u.any.exchange(false)) return;
    std::unordered_map<NodeRef, StatData> changes;
    {
        std::lock_guard lock(u.lock);
        changes.swap(u.changes);
    }
    for (auto& [node, before] : changes) {
        StatData now;
        {
            std::lock_guard lock(StripeLock(node));
            now = node->fStat;
        }
        if (!node->fGone.load() && now.valid && !before.sameContent(now)) {
            if (S_ISDIR(now.mode)) ForgetFolderSizes(node);
            PostStatChange(node, nullptr, before, now, false);
        }
        DisposeNode(node);
    }
    TickleQueues();
}

// Retired nodes whose deletion the event source is to report (each retained). `lock` is a leaf;
// `reporting` is held by the one thread that reports them (ReportRetired, which holds no other
// lock), so that a caller finds every deletion taken before it posted when it returns.
struct Retired {
    std::mutex lock;
    std::mutex reporting;
    std::vector<NodeRef> nodes;
    std::atomic<bool> any{false};
};

Retired& TheRetired() {
    static Retired* r = new Retired;
    return *r;
}

// ---------------------------------------------------------------------------------------------
// Folders kept current for blocking syncs
//
// A folder given a blocking sync (NodeSynchronize) is watched for its children for a while after
// its last sync, so that the listing that follows the sync is kept and the event source keeps it
// current. The next sync of the folder then answers at once, and the next listing answers the
// kept listing, instead of reading the folder and every child's stat data again.

// The newest synced folders kept; an older one is let go.
constexpr size_t kSyncedFoldersKept = 8;
// How long a sync waits for the event source to handle the records the kernel has queued.
constexpr double kCatchUpSeconds = 0.05;
std::atomic<double> gSyncedFolderSeconds{30.0};

struct SyncedFolders {
    std::mutex lock; // taken before the event source's lock, never under it
    // Each folder retained, with the monotonic time of its last sync; the oldest sync first.
    std::vector<std::pair<NodeRef, double>> folders;
};

SyncedFolders& TheSyncedFolders() {
    static SyncedFolders* s = new SyncedFolders;
    return *s;
}

// Set by the event source's thread from its waking until it is done with what woke it (the
// records it read handled, the relists due made), and the turns it has finished, which a sync
// waiting for it to catch up is told of.
std::atomic<bool> gSourceBusy{false};
struct Turns {
    std::mutex lock; // a leaf
    std::condition_variable done;
    uint64_t count = 0;
};

Turns& TheTurns() {
    static Turns* t = new Turns;
    return *t;
}

void EndTurn() {
    Turns& t = TheTurns();
    {
        std::lock_guard lock(t.lock);
        ++t.count;
    }
    t.done.notify_all();
}

// The seconds until the oldest synced folder is let go (-1: none is kept).
double SyncedFoldersDue() {
    SyncedFolders& s = TheSyncedFolders();
    std::lock_guard lock(s.lock);
    if (s.folders.empty()) return -1;
    return std::max(0.0, s.folders.front().second + gSyncedFolderSeconds.load() - MonotonicNow());
}

// Lets go of the synced folders whose last sync is older than the time they are kept.
void LetGoOfSyncedFolders() {
    std::vector<NodeRef> release;
    {
        SyncedFolders& s = TheSyncedFolders();
        std::lock_guard lock(s.lock);
        const double before = MonotonicNow() - gSyncedFolderSeconds.load();
        while (!s.folders.empty() && s.folders.front().second <= before) {
            NodeRef folder = s.folders.front().first;
            s.folders.erase(s.folders.begin());
            UnwatchFolder(folder, true, release);
            release.push_back(folder);
        }
    }
    ReleaseAll(release);
}

enum class Currency { kCurrent, kRecordsPending, kNotCurrent };

// Whether the event source has handled every record the kernel queued before this call: none
// waits in the kernel's queue, and the event source is not busy with what it read (it is marked
// busy before it reads, so a queue found empty and then a source found idle mean that what it
// read is handled).
bool RecordsHandled() {
    Source& s = TheSource();
    {
        std::lock_guard lock(s.lock);
        if (!s.running || s.inotifyFd < 0) return false;
        int queued = 0;
        if (ioctl(s.inotifyFd, FIONREAD, &queued) != 0 || queued > 0) return false;
    }
    return !gSourceBusy.load() && !gOverflowPending.load() && !gDropping.load() && !TheRetired().any.load();
}

// Whether the folder's kept listing is current: it has a kernel watch and a complete listing
// kept, nothing is to list it again, and every record the kernel queued has been handled.
Currency FolderCurrency(NodeRef folder) {
    FolderState* f = FindFolderState(folder);
    if (!f || !HasKernelWatch(*f) || f->childWatchers.load() == 0) return Currency::kNotCurrent;
    // The records first: what handling them changed of the folder is then seen below.
    const bool handled = RecordsHandled();
    if (f->relistWhenQuiet.load()) return Currency::kNotCurrent;
    {
        std::lock_guard lock(f->lock);
        if (!f->listingValid || f->prefetching || f->listingRunning) return Currency::kNotCurrent;
    }
    if (f->listingsRunning.load() > 0) return Currency::kRecordsPending;
    return handled ? Currency::kCurrent : Currency::kRecordsPending;
}

void SourceLoop() {
    Source& s = TheSource();
    int inotifyFd, stopFd, wakeFd, mountFd;
    {
        std::lock_guard lock(s.lock);
        inotifyFd = s.inotifyFd;
        stopFd = s.stopFd;
        wakeFd = s.wakeFd;
        mountFd = s.mountFd;
    }
    StreamsRewatch();
    std::vector<char> buffer(64 * 1024);
    double lastPoll = MonotonicNow();
    for (;;) {
        bool polling;
        {
            std::lock_guard lock(s.lock);
            polling = !s.unwatched.empty();
        }
        bool holding;
        {
            Hold& h = TheHold();
            std::lock_guard lock(h.lock);
            holding = h.held = h.wanted;
        }
        TheHold().changed.notify_all();
        const double interval = gPollSeconds.load();
        int timeout = -1;
        if (polling) timeout = std::max(0, int((lastPoll + interval - MonotonicNow()) * 1000) + 1);
        for (const double left : {QuietRelistDue(), SyncedFoldersDue()}) {
            if (left < 0) continue;
            const int due = int(left * 1000) + 1;
            timeout = timeout < 0 ? due : std::min(timeout, due);
        }
        pollfd fds[4] = {{holding ? -1 : inotifyFd, POLLIN, 0},
                         {stopFd, POLLIN, 0},
                         {wakeFd, POLLIN, 0},
                         {mountFd, POLLPRI, 0}};
        if (poll(fds, mountFd >= 0 ? 4 : 3, timeout) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        gSourceBusy.store(true);
        QOAutoreleasePool pool;
        if (fds[2].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
        }
        if ((mountFd >= 0 && (fds[3].revents & (POLLPRI | POLLERR))) || gMountTableChangedForTesting.exchange(false))
            VolumesChanged();
        ReportUnreported();
        ReportRetired();
        TickleQueues();
        if (fds[0].revents & POLLIN) {
            std::vector<InotifyRecord> batch;
            for (int wait = 0;; ++wait) {
                ReadAvailable(inotifyFd, buffer, batch);
                // The two halves of a move may come in two reads: a half without its other one
                // waits a little for it, so that the move is seen as a move.
                if (wait == 3 || !HasUnpairedMove(batch)) break;
                pollfd more = {inotifyFd, POLLIN, 0};
                if (poll(&more, 1, 10) <= 0) break;
            }
            ProcessRecords(batch);
            QuietRelists& q = TheQuietRelists();
            std::lock_guard lock(q.lock);
            q.lastRecordAt = MonotonicNow();
        }
        RelistQuietFolders();
        if (gOverflowPending.exchange(false)) {
            HandleOverflow();
            TickleQueues();
        }
        if (polling && MonotonicNow() - lastPoll >= interval) {
            PollUnwatched();
            lastPoll = MonotonicNow();
        } else if (!polling) {
            lastPoll = MonotonicNow();
        }
        LetGoOfSyncedFolders();
        gSourceBusy.store(false);
        EndTurn();
    }
}

} // namespace

void ProcessRecords(std::vector<InotifyRecord>& batch) {
    StreamRecords(batch);
    std::vector<bool> done(batch.size(), false);
    for (size_t i = 0; i < batch.size(); ++i) {
        if (done[i]) continue;
        // What readers found gone before this record is reported before it.
        ReportRetired();
        InotifyRecord& e = batch[i];
        if (e.mask & IN_Q_OVERFLOW) {
            HandleOverflow();
            continue;
        }
        std::vector<NodeRef> folders = FoldersOf(e.wd);
        if (folders.empty()) continue;
        if (e.name.empty()) {
            if (e.mask & IN_DELETE_SELF)
                for (NodeRef f : folders) {
                    NodeRef parent = CopyParent(f);
                    RetireNode(f);
                    PostEvent(kNodeEventDeleted, f, parent, f, 0, 0, false);
                    DisposeNode(parent);
                }
            else if (e.mask & IN_MOVE_SELF)
                for (NodeRef f : folders)
                    FollowMoveSelf(f);
        } else if (e.mask & IN_MOVED_FROM) {
            // The other half of a move within the watched folders comes with the same cookie.
            size_t j = i + 1;
            while (j < batch.size() && !((batch[j].mask & IN_MOVED_TO) && batch[j].cookie == e.cookie))
                ++j;
            if (j < batch.size()) {
                done[j] = true;
                std::vector<NodeRef> to = FoldersOf(batch[j].wd);
                if (!to.empty() && !batch[j].name.empty()) Moved(folders[0], e.name, to[0], batch[j].name);
                ReleaseAll(to);
            } else if (!FollowMoveAway(folders, e.name)) {
                for (NodeRef f : folders)
                    Vanished(f, e.name);
            }
        } else if (e.mask & (IN_CREATE | IN_MOVED_TO)) {
            for (NodeRef f : folders)
                Appeared(f, e.name);
        } else if (e.mask & IN_DELETE) {
            for (NodeRef f : folders)
                Vanished(f, e.name);
        } else if (e.mask & (IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE)) {
            // One look per name and batch: later changes of the same name in this batch are the
            // same change.
            for (size_t j = i + 1; j < batch.size(); ++j)
                if (batch[j].wd == e.wd && batch[j].name == e.name &&
                    !(batch[j].mask & ~(IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE | IN_ISDIR)))
                    done[j] = true;
            for (NodeRef f : folders)
                Changed(f, e.name);
        }
        ReleaseAll(folders);
    }
    TickleQueues();
}

bool KeepSyncedFolderCurrent(NodeRef folder) {
    if (!folder || !IsFolderNode(folder)) return false;
    bool added = false;
    std::vector<NodeRef> release;
    {
        SyncedFolders& s = TheSyncedFolders();
        std::lock_guard lock(s.lock);
        const double now = MonotonicNow();
        auto it = std::find_if(s.folders.begin(), s.folders.end(),
                               [&](auto& entry) { return entry.first == folder; });
        if (it != s.folders.end()) {
            s.folders.erase(it);
            s.folders.emplace_back(folder, now);
        } else {
            WatchFolder(folder, true);
            // The first kept gives the event source's wait an end.
            added = s.folders.empty();
            s.folders.emplace_back(CopyNodeRef(folder), now);
            if (s.folders.size() > kSyncedFoldersKept) {
                NodeRef oldest = s.folders.front().first;
                s.folders.erase(s.folders.begin());
                UnwatchFolder(oldest, true, release);
                release.push_back(oldest);
            }
        }
    }
    ReleaseAll(release);
    if (added) Wake(TheSource());
    // Records queued and not handled yet may change the kept listing: the event source, which is
    // at them, is given a moment to catch up before the folder is read again instead (not on the
    // main thread, which reads it again at once).
    const double until = MonotonicNow() + (QOIsMainThread() ? 0 : kCatchUpSeconds);
    Turns& t = TheTurns();
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(t.lock);
            seen = t.count;
        }
        switch (FolderCurrency(folder)) {
        case Currency::kCurrent:
            return true;
        case Currency::kNotCurrent:
            return false;
        case Currency::kRecordsPending:
            break;
        }
        if (MonotonicNow() >= until) return false;
        std::unique_lock lock(t.lock);
        t.done.wait_for(lock, std::chrono::milliseconds(5), [&] { return t.count != seen; });
    }
}

void SetSyncedFolderSecondsForTesting(double seconds) {
    gSyncedFolderSeconds = seconds;
    Wake(TheSource());
}

bool NoteRetired(NodeRef node) {
    // A mount root is not the folder's entry going (the entry stays, its mount went), and a replica
    // stands for its original.
    if (node->fMarks.load() & (kMarkReportedGone | kMarkMountRoot | kMarkReplica)) return false;
    NodeRef parent = node->fParent;
    if (!IsFileNode(parent)) return false;
    FolderState* f = FindFolderState(parent);
    if (!f || f->childWatchers.load() == 0) return false;
    node->fRefCount.fetch_add(1); // under the tree lock, as a lookup takes one
    Retired& r = TheRetired();
    std::lock_guard lock(r.lock);
    r.nodes.push_back(node);
    r.any = true;
    return true;
}

void WakeForRetired() {
    Wake(TheSource());
}

void RelistWhenQuiet(NodeRef folder) {
    if (Folder(folder).relistWhenQuiet.exchange(true)) return;
    QuietRelists& q = TheQuietRelists();
    {
        std::lock_guard lock(q.lock);
        q.folders.push_back(CopyNodeRef(folder));
        q.lastRecordAt = MonotonicNow();
    }
    Wake(TheSource());
}

void ReportRetired() {
    Retired& r = TheRetired();
    if (!r.any.load()) {
        // Another thread may be reporting what it took: wait for it.
        std::lock_guard reporting(r.reporting);
        return;
    }
    std::vector<NodeRef> nodes, parents;
    {
        std::lock_guard reporting(r.reporting);
        if (!r.any.exchange(false)) return;
        {
            std::lock_guard lock(r.lock);
            nodes.swap(r.nodes);
        }
        for (NodeRef node : nodes) {
            NodeRef parent = CopyParent(node);
            if (IsFileNode(parent) && !node->hasMark(kMarkReportedGone)) {
                ReportGone(parent, node);
                ReportArrivalUnder(parent, RawName(node));
            }
            parents.push_back(parent);
        }
    }
    // Given back outside the lock: a last reference may call the release callback.
    DisposeNodes(nodes.data(), nodes.size());
    DisposeNodes(parents.data(), parents.size());
}

void NoteUnreportedChange(NodeRef node, const StatData& before) {
    // Only an item someone may be told about: in a folder watched for its children, or registered
    // for itself.
    NodeRef parent = CopyParent(node);
    FolderState* f = parent ? FindFolderState(parent) : nullptr;
    const bool watched = f && (f->childWatchers.load() > 0 || f->selfWatchers.load() > 0);
    DisposeNode(parent);
    if (!watched) return;
    Unreported& u = TheUnreported();
    {
        std::lock_guard lock(u.lock);
        if (!u.changes.try_emplace(node, before).second) return; // the oldest is kept
        CopyNodeRef(node);
        u.any = true;
    }
    Wake(TheSource());
}

std::optional<StatData> TakeUnreportedChange(NodeRef node) {
    Unreported& u = TheUnreported();
    std::optional<StatData> taken;
    {
        std::lock_guard lock(u.lock);
        auto it = u.changes.find(node);
        if (it == u.changes.end()) return std::nullopt;
        taken = it->second;
        u.changes.erase(it);
    }
    DisposeNode(node);
    return taken;
}

void RecheckRegisteredItems(NodeRef folder) {
    std::vector<NodeRef> items;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        for (auto& [node, regs] : r.byNode)
            if (regs.selfWatchParent == folder) items.push_back(CopyNodeRef(node));
    }
    for (NodeRef item : items) {
        StatData was, is;
        const OSStatus status = RefreshStat(item, &is, StatStore::kReporter, &was);
        if (std::optional<StatData> unreported = TakeUnreportedChange(item)) was = *unreported;
        if (status == kNodeNotFoundErr) {
            ReportRemoved(folder, item, true);
            RetireNode(item);
        } else if (status == kNodeNoErr && was.valid && !was.sameContent(is)) {
            PostStatChange(item, folder, was, is, false);
        }
    }
    ReleaseAll(items);
    TickleQueues();
}

int WatchOfFolderForTesting(NodeRef folder) {
    FolderState* f = folder ? FindFolderState(folder) : nullptr;
    return f ? f->watch.load() : -1;
}

void SetWatchLimitForTesting(int count) {
    gWatchLimit = count;
}

void SetPollIntervalForTesting(double seconds) {
    gPollSeconds = seconds > 0 ? seconds : 2.0;
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    Wake(s);
}

void SetHoldingRecordsForTesting(bool holding) {
    Hold& h = TheHold();
    {
        std::lock_guard lock(h.lock);
        h.wanted = holding;
    }
    Source& s = TheSource();
    bool running;
    {
        std::lock_guard lock(s.lock);
        running = s.running;
        Wake(s);
    }
    if (!running || !holding) return;
    // Until the source's thread is between reads and has seen the setting.
    std::unique_lock lock(h.lock);
    h.changed.wait_for(lock, std::chrono::seconds(10), [&] { return h.held || !h.wanted; });
}

void SetMoveHookForTesting(void (*hook)(NodeRef node)) {
    gMoveHook = hook;
}

void SetFollowDescriptorLimitForTesting(int count) {
    gFollowLimit = count;
}

bool IsFollowedForTesting(NodeRef folder) {
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    auto it = s.followed.find(folder);
    return it != s.followed.end() && it->second.dir;
}

void SetDroppingRecordsForTesting(bool dropping) {
    const bool was = gDropping.exchange(dropping);
    if (!was || dropping) return;
    gOverflowPending = true;
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    Wake(s);
}

} // namespace ns

using namespace ns;

// ---------------------------------------------------------------------------------------------
// Queues and events

NodeEventQueueRef NodeNewEventQueueWithTickleBlock(NodeTickleBlock tickle) {
    auto* q = new OpaqueEventQueue;
    q->tickle = std::move(tickle);
    return q;
}

void NodeDisposeEventQueue(NodeEventQueueRef queue) {
    if (!queue) return;
    std::deque<NodeEventRef> events;
    {
        std::lock_guard lock(queue->lock);
        queue->disposed = true;
        events.swap(queue->events);
        queue->tickle = nullptr;
    }
    for (NodeEventRef e : events)
        ReleaseEvent(e);
    ReleaseQueue(queue);
}

bool NodeEventBlockUntilNextEventNew(NodeEventRef* outEvent, NodeEventQueueRef queue) {
    if (!outEvent || !queue) return false;
    std::lock_guard lock(queue->lock);
    if (queue->events.empty()) {
        *outEvent = nullptr;
        return false;
    }
    *outEvent = queue->events.front();
    queue->events.pop_front();
    return true;
}

void NodeDispatchEvent(NodeEventRef event) {
    if (!event) return;
    std::vector<OpaqueNodeChangeHandler*> handlers;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        auto it = r.byNode.find(event->target);
        if (it != r.byNode.end())
            for (const Registration& reg : it->second.entries) {
                OpaqueNodeChangeHandler* h = reg.handler;
                if (!(reg.mask & event->needs) || h->queue != event->queue || h->disposed.load()) continue;
                h->refs.fetch_add(1);
                handlers.push_back(h);
            }
    }
    // Each handler is given back also when one of them throws.
    struct Release {
        std::vector<OpaqueNodeChangeHandler*>& handlers;
        size_t next = 0;
        ~Release() {
            for (; next < handlers.size(); ++next)
                ReleaseHandler(handlers[next]);
        }
    } release{handlers};
    for (OpaqueNodeChangeHandler* h : handlers)
        if (!h->disposed.load() && h->block) h->block(event);
}

void NodeEventsRelease(NodeEventRef* events, size_t count) {
    if (!events) return;
    for (size_t i = 0; i < count; ++i)
        ReleaseEvent(events[i]);
}

NodeEventRef NodeEventCopyEvent(NodeEventRef event) {
    if (event) event->refs.fetch_add(1, std::memory_order_relaxed);
    return event;
}

void NodeEventRelease(NodeEventRef event) {
    ReleaseEvent(event);
}

OSStatus NodeEventGetParent(NodeEventRef event, NodeRef* outParent) {
    if (!event || !outParent) return kNodeParamErr;
    *outParent = event->parent;
    return event->parent ? kNodeNoErr : kNodeInvalidNodeErr;
}

OSStatus NodeEventGetChild(NodeEventRef event, NodeRef* outChild) {
    if (!event || !outChild) return kNodeParamErr;
    *outChild = event->child;
    return event->child ? kNodeNoErr : kNodeInvalidNodeErr;
}

OSStatus NodeEventGetKind(NodeEventRef event, NodeEventKind* outKind) {
    if (!event || !outKind) return kNodeParamErr;
    *outKind = event->kind;
    return kNodeNoErr;
}

OSStatus NodeEventGetProperty(NodeEventRef event, OSType* outProperty) {
    if (!event || !outProperty) return kNodeParamErr;
    *outProperty = event->property;
    return kNodeNoErr;
}

OSStatus NodeEventGetStatus(NodeEventRef event, OSStatus* outStatus) {
    if (!event || !outStatus) return kNodeParamErr;
    *outStatus = event->status;
    return kNodeNoErr;
}

OSStatus NodeEventGetMDAttributeValues(NodeEventRef event, KFDictionaryRef* outValues) {
    if (!event || !outValues) return kNodeParamErr;
    *outValues = event->attributes;
    return event->attributes ? kNodeNoErr : kNodePropertyNotFoundErr;
}

OSStatus NodeEventGetBookmarkData(NodeEventRef event, KFDataRef* outData) {
    if (!event || !outData) return kNodeParamErr;
    *outData = nullptr;
    return kNodePropertyNotFoundErr;
}

// ---------------------------------------------------------------------------------------------
// Handlers and registration

NodeChangeHandlerRef NodeNewChangeHandlerOnQueue(NodeEventQueueRef queue, NodeChangeHandlerBlock handler,
                                                 uint32_t, KFStringRef name) {
    if (!queue) return nullptr;
    auto* h = new OpaqueNodeChangeHandler;
    RetainQueue(queue);
    h->queue = queue;
    h->block = std::move(handler);
    if (name) h->name = name->utf8();
    return h;
}

void NodeDisposeNotifier(NodeChangeHandlerRef handler) {
    if (!handler) return;
    std::vector<NodeRef> release;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        handler->disposed = true;
        RemoveRegistrationsLocked(r, handler, release);
    }
    ReleaseAll(release);
    UserShareRegistrationsChanged(nullptr);
    ReleaseHandler(handler);
}

OSStatus NodeRegisterChangeNotification(NodeRef node, NodeChangeHandlerRef handler,
                                        NodeNotificationOptions options) {
    if (!node) return kNodeInvalidNodeErr;
    if (!handler || handler->disposed.load()) return kNodeParamErr;
    if (OSStatus refused = gRegistrationFailure.load()) return refused;
    std::vector<NodeRef> release;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        auto [it, inserted] = r.byNode.try_emplace(node);
        if (inserted) CopyNodeRef(node);
        auto& entries = it->second.entries;
        auto reg = std::find_if(entries.begin(), entries.end(),
                                [&](const Registration& e) { return e.handler == handler; });
        if (reg == entries.end()) {
            entries.push_back(Registration{handler});
            reg = entries.end() - 1;
            r.byHandler[handler].insert(node);
        }
        for (int bit = 0; bit < 7; ++bit)
            if (options & (1u << bit)) {
                ++reg->counts[bit];
                reg->mask |= 1u << bit;
            }
        UpdateWatches(node, it->second, release);
    }
    ReleaseAll(release);
    UserShareRegistrationsChanged(node);
    return kNodeNoErr;
}

OSStatus NodeUnregisterChangeNotification(NodeRef node, NodeChangeHandlerRef handler,
                                          NodeNotificationOptions options) {
    if (!node) return kNodeInvalidNodeErr;
    if (!handler) return kNodeParamErr;
    std::vector<NodeRef> release;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        auto it = r.byNode.find(node);
        if (it == r.byNode.end()) return kNodeNoErr;
        auto& entries = it->second.entries;
        auto reg = std::find_if(entries.begin(), entries.end(),
                                [&](const Registration& e) { return e.handler == handler; });
        if (reg == entries.end()) return kNodeNoErr;
        for (int bit = 0; bit < 7; ++bit)
            if ((options & (1u << bit)) && reg->counts[bit] > 0 && --reg->counts[bit] == 0)
                reg->mask &= ~(1u << bit);
        if (!(reg->mask & kCountedOptions)) {
            entries.erase(reg);
            auto& nodes = r.byHandler[handler];
            nodes.erase(node);
            if (nodes.empty()) r.byHandler.erase(handler);
        }
        UpdateWatches(node, it->second, release);
        if (entries.empty()) {
            release.push_back(node);
            r.byNode.erase(it);
        }
    }
    ReleaseAll(release);
    UserShareRegistrationsChanged(node);
    return kNodeNoErr;
}

OSStatus NodeRestartObserving(NodeRef node, uint32_t options) {
    if (!node) return kNodeInvalidNodeErr;
    if ((options & kNodeRestartProviderObservation) && IsFileNode(node)) RestartWatchesUnder(node);
    return kNodeNoErr;
}
