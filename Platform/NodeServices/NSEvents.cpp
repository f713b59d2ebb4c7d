// Change events: event queues and their tickle blocks, events, change handlers and their
// registrations (counted per option bit), and the event source: one thread that reads inotify
// for the folders whose items someone registered for, and the mount table for volumes.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>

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

void ReleaseAll(std::vector<NodeRef>& nodes) {
    for (NodeRef n : nodes)
        DisposeNode(n);
    nodes.clear();
}

// ---------------------------------------------------------------------------------------------
// The event source

struct Source {
    std::mutex lock; // the descriptors and the watch table
    int inotifyFd = -1;
    int stopFd = -1;
    int mountFd = -1;
    std::thread thread;
    bool running = false;
    std::unordered_map<int, std::vector<NodeRef>> byWatch; // each folder retained
    std::unordered_set<NodeRef> watched;                   // folders with watchers (not retained)
    std::vector<std::pair<uint64_t, NodeRef>> volumes;     // listed volumes (retained)
};

Source& TheSource() {
    static Source* s = new Source;
    return *s;
}

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                                IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Adds the kernel watch of a folder (under the source lock).
void AddWatchLocked(Source& s, NodeRef folder) {
    FolderState& f = Folder(folder);
    if (f.watch >= 0 || s.inotifyFd < 0) return;
    DirFdRef dir = OpenDir(folder, nullptr);
    if (!dir) return;
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", dir->fd());
    const int wd = inotify_add_watch(s.inotifyFd, path, kWatchMask);
    if (wd < 0) return;
    f.watch = wd;
    s.byWatch[wd].push_back(CopyNodeRef(folder));
}

void RemoveWatchLocked(Source& s, NodeRef folder, std::vector<NodeRef>& release) {
    FolderState& f = Folder(folder);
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
            if (s.inotifyFd >= 0) inotify_rm_watch(s.inotifyFd, f.watch);
            s.byWatch.erase(it);
        }
    }
    f.watch = -1;
}

void SourceLoop();

void StartLocked(Source& s) {
    if (s.running) return;
    s.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    s.stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    s.mountFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    for (const Volume& v : ListedVolumes())
        if (NodeRef n = CopyNodeForPath(v.mountPoint, false, nullptr)) s.volumes.emplace_back(v.mountId, n);
    s.running = true;
    for (NodeRef folder : s.watched)
        AddWatchLocked(s, folder);
    s.thread = std::thread(SourceLoop);
}

} // namespace

void StartEventSource() {
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    StartLocked(s);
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
}

void WatchFolder(NodeRef folder, bool forChildren) {
    FolderState& f = Folder(folder);
    (forChildren ? f.childWatchers : f.selfWatchers).fetch_add(1);
    Source& s = TheSource();
    std::lock_guard lock(s.lock);
    s.watched.insert(folder);
    StartLocked(s);
    AddWatchLocked(s, folder);
}

void UnwatchFolder(NodeRef folder, bool forChildren, std::vector<NodeRef>& release) {
    FolderState& f = Folder(folder);
    const int left = (forChildren ? f.childWatchers : f.selfWatchers).fetch_sub(1) - 1;
    QO_DEBUG_CHECK(left >= 0, "a folder unwatched more often than watched");
    if (f.childWatchers.load() == 0 && f.selfWatchers.load() == 0) {
        Source& s = TheSource();
        std::lock_guard lock(s.lock);
        s.watched.erase(folder);
        RemoveWatchLocked(s, folder, release);
    }
    // The listing is kept current only while someone watches the children; without that, the
    // listing (whose children name the folder) would only keep the folder alive.
    if (forChildren && f.childWatchers.load() == 0) {
        std::lock_guard lock(f.lock);
        release.insert(release.end(), f.listing.begin(), f.listing.end());
        f.listing.clear();
        f.listingValid = false;
    }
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

void PostEvent(NodeEventKind kind, NodeRef target, NodeRef parent, NodeRef child, OSType property,
               OSStatus status, bool tickle) {
    if (!target) return;
    const NodeNotificationOptions needs = Needs(kind, property);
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

void PostChange(NodeRef node, OSType property, bool tickle) {
    PostEvent(kNodeEventChanged, node, node, node, property, 0, false);
    NodeRef parent = CopyParent(node);
    if (parent) PostEvent(kNodeEventChildChanged, parent, parent, node, property, 0, false);
    DisposeNode(parent);
    if (tickle) TickleQueues();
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

namespace {

struct Raw {
    int wd;
    uint32_t mask;
    uint32_t cookie;
    std::string name;
};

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

void Appeared(NodeRef folder, const std::string& name) {
    OSStatus status;
    NodeRef child = CopyChildForBytes(folder, name, &status);
    if (!child) return;
    ListingAdd(folder, child);
    // What the layer made or renamed itself it has reported already.
    if (!child->fAnnounced.exchange(false))
        PostEvent(kNodeEventChildAdded, folder, folder, child, 0, 0, false);
    DisposeNode(child);
}

void Vanished(NodeRef folder, const std::string& name) {
    NodeRef child = FindChild(folder, name);
    if (!child) return;
    DirFdRef dir = OpenDir(folder, nullptr);
    StatData now;
    if (dir && StatAt(dir->fd(), name.c_str(), now) == 0 && now.ino == child->fIdentIno.load()) {
        DisposeNode(child); // still there: an old event
        return;
    }
    RetireNode(child);
    ListingRemove(folder, child);
    PostEvent(kNodeEventChildDeleted, folder, folder, child, 0, 0, false);
    PostEvent(kNodeEventDeleted, child, folder, child, 0, 0, false);
    DisposeNode(child);
}

void Moved(NodeRef fromFolder, const std::string& fromName, NodeRef toFolder, const std::string& toName) {
    NodeRef child = FindChild(fromFolder, fromName);
    if (!child) {
        Appeared(toFolder, toName);
        return;
    }
    const std::string oldPath = AbsolutePath(child);
    RekeyNode(child, toFolder, toName);
    if (RefreshStat(child) != kNodeNoErr) {
        ListingRemove(fromFolder, child);
        PostEvent(kNodeEventChildDeleted, fromFolder, fromFolder, child, 0, 0, false);
        PostEvent(kNodeEventDeleted, child, fromFolder, child, 0, 0, false);
        DisposeNode(child);
        return;
    }
    StoreRename(oldPath, AbsolutePath(child));
    if (fromFolder == toFolder) {
        PostEvent(kNodeEventChildChanged, fromFolder, fromFolder, child, kNodePropertyName, 0, false);
        PostEvent(kNodeEventChanged, child, child, child, kNodePropertyName, 0, false);
    } else {
        ListingRemove(fromFolder, child);
        ListingAdd(toFolder, child);
        PostEvent(kNodeEventChildDeleted, fromFolder, fromFolder, child, 0, 0, false);
        PostEvent(kNodeEventChildAdded, toFolder, toFolder, child, 0, 0, false);
        PostEvent(kNodeEventMoved, child, child, child, 0, 0, false);
    }
    DisposeNode(child);
}

void Changed(NodeRef folder, const std::string& name) {
    if (name == ".hidden") {
        FolderState& f = Folder(folder);
        std::lock_guard lock(f.lock);
        f.hiddenCheckedAt = -1;
    }
    NodeRef child = FindChild(folder, name);
    if (!child) return;
    StatData before, after;
    {
        std::lock_guard lock(StripeLock(child));
        before = child->fStat;
    }
    if (RefreshStat(child, &after) == kNodeNoErr && (!before.valid || !before.sameContent(after))) {
        if (S_ISDIR(after.mode)) ForgetFolderSizes(child);
        PostEvent(kNodeEventChildChanged, folder, folder, child, 0, 0, false);
        PostEvent(kNodeEventChanged, child, child, child, 0, 0, false);
    }
    DisposeNode(child);
}

void Process(std::vector<Raw>& batch) {
    std::vector<bool> done(batch.size(), false);
    for (size_t i = 0; i < batch.size(); ++i) {
        if (done[i]) continue;
        Raw& e = batch[i];
        if (e.mask & IN_Q_OVERFLOW) {
            std::vector<NodeRef> all;
            {
                Source& s = TheSource();
                std::lock_guard lock(s.lock);
                for (auto& [wd, folders] : s.byWatch)
                    for (NodeRef f : folders)
                        all.push_back(CopyNodeRef(f));
            }
            for (NodeRef f : all)
                RelistAndReport(f);
            ReleaseAll(all);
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
        } else if (e.mask & IN_MOVED_FROM) {
            // The other half of a move within the watched folders comes with the same cookie.
            size_t j = i + 1;
            while (j < batch.size() && !((batch[j].mask & IN_MOVED_TO) && batch[j].cookie == e.cookie))
                ++j;
            if (j < batch.size()) {
                done[j] = true;
                std::vector<NodeRef> to = FoldersOf(batch[j].wd);
                if (!to.empty()) Moved(folders[0], e.name, to[0], batch[j].name);
                ReleaseAll(to);
            } else {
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
    TickleQueues();
}

bool HasUnpairedMove(const std::vector<Raw>& batch) {
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!(batch[i].mask & IN_MOVED_FROM)) continue;
        bool paired = false;
        for (size_t j = i + 1; j < batch.size() && !paired; ++j)
            paired = (batch[j].mask & IN_MOVED_TO) && batch[j].cookie == batch[i].cookie;
        if (!paired) return true;
    }
    return false;
}

void SourceLoop() {
    Source& s = TheSource();
    int inotifyFd, stopFd, mountFd;
    {
        std::lock_guard lock(s.lock);
        inotifyFd = s.inotifyFd;
        stopFd = s.stopFd;
        mountFd = s.mountFd;
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        pollfd fds[3] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}, {mountFd, POLLPRI, 0}};
        if (poll(fds, mountFd >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        QOAutoreleasePool pool;
        if (mountFd >= 0 && (fds[2].revents & (POLLPRI | POLLERR))) VolumesChanged();
        if (!(fds[0].revents & POLLIN)) continue;
        std::vector<Raw> batch;
        for (int wait = 0;; ++wait) {
            for (;;) {
                const ssize_t n = read(inotifyFd, buffer.data(), buffer.size());
                if (n <= 0) break;
                for (ssize_t pos = 0; pos < n;) {
                    auto* ev = reinterpret_cast<inotify_event*>(buffer.data() + pos);
                    pos += ssize_t(sizeof(inotify_event) + ev->len);
                    if (ev->mask & IN_IGNORED) continue;
                    batch.push_back(
                        {ev->wd, ev->mask, ev->cookie, ev->len ? std::string(ev->name) : std::string()});
                }
            }
            // The two halves of a move may come in two reads: a half without its other one waits
            // a little for it, so that the move is seen as a move.
            if (wait == 3 || !HasUnpairedMove(batch)) break;
            pollfd more = {inotifyFd, POLLIN, 0};
            if (poll(&more, 1, 10) <= 0) break;
        }
        Process(batch);
    }
}

} // namespace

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
    for (OpaqueNodeChangeHandler* h : handlers) {
        if (!h->disposed.load() && h->block) h->block(event);
        ReleaseHandler(h);
    }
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
    *outValues = nullptr;
    return kNodePropertyNotFoundErr;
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
    ReleaseHandler(handler);
}

OSStatus NodeRegisterChangeNotification(NodeRef node, NodeChangeHandlerRef handler,
                                        NodeNotificationOptions options) {
    if (!node) return kNodeInvalidNodeErr;
    if (!handler || handler->disposed.load()) return kNodeParamErr;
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
    return kNodeNoErr;
}
