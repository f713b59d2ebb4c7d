// Folders: reading a folder's entries (getdents64 on the folder's descriptor, statx of each
// entry relative to it), iterators, background listings with the open-sync events, the cached
// listings of watched folders, child counts and folder sizes computed in the background.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/Object/QOError.h"
#include "Platform/RunLoop/QODispatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>

struct OpaqueNodeIterator {
    std::vector<NodeRef> children; // retained
    size_t next = 0;
    bool fullyPopulated = true;
};

namespace ns {

namespace {

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// How much of a folder a request-form listing reads before it hands the rest to the background:
// small folders are read at once, large or slow ones answer in parts.
std::atomic<size_t> gInlineEntryLimit{4096};
constexpr double kInlineSeconds = 0.02;

// The errno behind the calling thread's last failed reading of a folder (0: none).
thread_local int tListingErrno = 0;

// Tests: called after each reading of a folder's entries, before they are interned.
std::atomic<void (*)(NodeRef)> gListingReadHook{nullptr};

// The errno a failure of a folder's reading stands for: the one the failing call left when it is
// what the status was made from, else the status's own meaning.
int ListingErrno(OSStatus status, int saved) {
    if (status == kNodeNoErr) return 0;
    if (saved != 0 && StatusFromErrno(saved) == status) return saved;
    switch (status) {
    case kNodeNotFolderErr:
        return ENOTDIR;
    case kNodeNotFoundErr:
        return ENOENT;
    case kNodeAccessDeniedErr:
        return EACCES;
    default:
        return EIO;
    }
}

// Keeps the outcome of a listing of the folder for NodeCopyEnumeratorError.
void RecordListing(NodeRef folder, OSStatus status) {
    const int error = status == kNodeNoErr ? 0 : ListingErrno(status, tListingErrno);
    FolderState& f = Folder(folder);
    std::lock_guard lock(f.lock);
    f.lastListingError = error;
}

// An open folder for reading (its own descriptor, not the shared O_PATH one).
int OpenForReading(NodeRef folder, OSStatus* status) {
    errno = 0;
    DirFdRef dir = OpenDir(folder, status);
    if (!dir) {
        tListingErrno = errno;
        return -1;
    }
    const int fd = openat(dir->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        tListingErrno = errno;
        *status = StatusFromErrno(errno);
    }
    return fd;
}

// Reads entries from an open folder descriptor, interning each child (and statting it with
// `fetch`). Stops after `limit` entries or `seconds`, answering whether the end was reached.
bool ReadEntries(NodeRef folder, int fd, bool fetch, size_t limit, double seconds, std::vector<NodeRef>& out,
                 OSStatus* status) {
    static thread_local std::vector<char> buffer(256 * 1024);
    static thread_local std::vector<ChildEntry> entries;
    const double start = MonotonicNow();
    const bool assumeNew = HasNoChildren(folder);
    size_t read = 0;
    for (;;) {
        const uint64_t sequence = NextReadSequence();
        const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n < 0) {
            tListingErrno = errno;
            *status = StatusFromErrno(errno);
            return true;
        }
        if (n == 0) return true;
        entries.clear();
        bool stopped = false;
        for (long pos = 0; pos < n;) {
            auto* e = reinterpret_cast<linux_dirent64*>(buffer.data() + pos);
            pos += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            entries.push_back({name, e->d_type, e->d_ino});
            if (read + entries.size() >= limit && pos < n) {
                // Go on after this entry next time.
                lseek(fd, e->d_off, SEEK_SET);
                stopped = true;
                break;
            }
        }
        if (auto hook = gListingReadHook.load(std::memory_order_relaxed)) hook(folder);
        const size_t first = out.size();
        InternChildren(folder, entries, assumeNew, out, sequence);
        if (fetch) {
            // The entries' names may have been given to other items since they were read: what is
            // read under such a name now is not the node's, which is left to its next reader.
            for (size_t i = 0; i < entries.size(); ++i) {
                StatData data;
                if (StatAt(fd, entries[i].name.data(), data) == 0 && !OtherItem(out[first + i], data)) {
                    data.listed = true;
                    StoreStat(out[first + i], data);
                }
            }
        }
        read += entries.size();
        if (stopped || read >= limit || MonotonicNow() - start > seconds) return false;
    }
}

// The root's children: the volumes.
void ReadVolumes(std::vector<NodeRef>& out) {
    for (const Volume& v : ListedVolumes())
        if (NodeRef n = CopyNodeForPath(v.mountPoint, false, nullptr)) out.push_back(n);
}

void ReleaseAll(std::vector<NodeRef>& nodes) {
    DisposeNodes(nodes.data(), nodes.size());
    nodes.clear();
}

bool Contains(const std::vector<NodeRef>& nodes, NodeRef n) {
    return std::find(nodes.begin(), nodes.end(), n) != nodes.end();
}

bool WatchedForChildren(NodeRef folder) {
    FolderState* f = FindFolderState(folder);
    return f && f->childWatchers.load() > 0;
}

// A listing of the folder begins: until it ends, the event source notes the names of the records
// it handles (NoteRecordName). Answers where this listing's names begin.
size_t BeginListing(FolderState& f) {
    std::lock_guard lock(f.lock);
    f.listingsRunning.fetch_add(1);
    return f.seenWhileListing.size();
}

void EndListing(FolderState& f) {
    std::lock_guard lock(f.lock);
    if (f.listingsRunning.fetch_sub(1) == 1) f.seenWhileListing.clear();
}

// The folder's listing is handed out (under its lock): the children reported added before now
// have reached whoever takes it twice.
void MarkListedLocked(FolderState& f, std::vector<NodeRef>& release) {
    for (NodeRef c : f.addedSinceListed)
        if (!f.addedBeforeListed.insert(c).second) release.push_back(c);
    f.addedSinceListed.clear();
}

// Gives back the children reported added that the folder keeps (under its lock).
void ForgetAddedLocked(FolderState& f, std::vector<NodeRef>& release) {
    release.insert(release.end(), f.addedSinceListed.begin(), f.addedSinceListed.end());
    release.insert(release.end(), f.addedBeforeListed.begin(), f.addedBeforeListed.end());
    f.addedSinceListed.clear();
    f.addedBeforeListed.clear();
}

// Keeps a finished listing when the folder is watched for its children (the event source then
// keeps it current): what was read, less the children whose deletion was reported meanwhile.
// Then each name the event source handled since the listing began (`seenFrom`) is looked at again,
// until none is left: an entry read before it was removed or renamed, or made after its place was
// read. A child found is added and reported added when the watchers do not know of it; a name
// found empty retires its node, whose deletion the event source reports. `answer`, when given,
// receives the kept listing (each retained), which the caller hands out. Answers whether the
// listing was kept.
bool KeepListing(NodeRef folder, const std::vector<NodeRef>& children, size_t seenFrom,
                 std::vector<NodeRef>* answer) {
    FolderState& f = Folder(folder);
    std::vector<NodeRef> release;
    // The children the watchers were told of that this reading did not find (a listing kept or
    // children reported added meanwhile, by the event source or another listing): each is looked
    // at again.
    std::vector<NodeRef> unread;
    {
        std::lock_guard lock(f.lock);
        if (f.childWatchers.load() == 0) return false;
        release.swap(f.listing);
        f.listing.reserve(children.size());
        const bool knewSome = !release.empty() || !f.addedSinceListed.empty() || !f.addedBeforeListed.empty();
        const bool changedMeanwhile = f.seenWhileListing.size() > seenFrom;
        if (changedMeanwhile) RelistWhenQuiet(folder);
        if (knewSome || changedMeanwhile) {
            // Renamed while the folder was read, a child may have been read under both names: it
            // is kept once.
            std::unordered_set<NodeRef> kept;
            kept.reserve(children.size());
            for (NodeRef c : children)
                if (!c->hasMark(kMarkReportedGone) && kept.insert(c).second)
                    f.listing.push_back(CopyNodeRef(c));
            const auto look = [&](NodeRef c) {
                if (!c->hasMark(kMarkReportedGone) && kept.insert(c).second) unread.push_back(CopyNodeRef(c));
            };
            for (NodeRef c : release)
                look(c);
            for (NodeRef c : f.addedSinceListed)
                look(c);
            for (NodeRef c : f.addedBeforeListed)
                look(c);
        } else {
            for (NodeRef c : children)
                if (!c->hasMark(kMarkReportedGone)) f.listing.push_back(CopyNodeRef(c));
        }
        f.listingValid = true;
    }
    ReleaseAll(release);
    for (NodeRef c : unread) {
        // Still there under its name: the reading missed it (renamed while it read). Gone: its
        // deletion is reported, since the listing no longer names it.
        if (!c->fGone.load() && RefreshStat(c) == kNodeNoErr)
            ListingAdd(folder, c);
        else
            ReportRemoved(folder, c, true);
    }
    ReleaseAll(unread);
    std::vector<std::string> names;
    for (size_t next = seenFrom;;) {
        names.clear();
        {
            std::lock_guard lock(f.lock);
            if (next >= f.seenWhileListing.size()) {
                if (answer) {
                    for (NodeRef c : f.listing)
                        answer->push_back(CopyNodeRef(c));
                    MarkListedLocked(f, release);
                }
                break;
            }
            names.assign(f.seenWhileListing.begin() + static_cast<std::ptrdiff_t>(next),
                         f.seenWhileListing.end());
            next = f.seenWhileListing.size();
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names) {
            OSStatus status;
            if (NodeRef child = CopyChildForBytes(folder, name, &status)) {
                ReportAdded(folder, child);
                DisposeNode(child);
            }
        }
    }
    ReleaseAll(release);
    TickleQueues();
    return true;
}

// Posts kind 20 to the folder's watchers: they list it again, so that nothing reported before is
// counted twice.
void PostListUpdated(NodeRef folder) {
    FolderState& f = Folder(folder);
    std::vector<NodeRef> release;
    {
        std::lock_guard lock(f.lock);
        release.assign(f.addedBeforeListed.begin(), f.addedBeforeListed.end());
        f.addedBeforeListed.clear();
    }
    ReleaseAll(release);
    PostEvent(kNodeEventChildListUpdated, folder, folder, folder, 0, 0, false);
}

struct BackgroundListing {
    NodeRef folder; // retained
    int fd;         // -1: open it here
    bool fetch;
    size_t seenFrom;               // the listing's first name noted (BeginListing); it ends here
    std::vector<NodeRef> children; // retained: what the inline part read
};

void FinishListing(BackgroundListing* job) {
    OSStatus status = kNodeNoErr;
    if (job->fd < 0) job->fd = OpenForReading(job->folder, &status);
    if (job->fd >= 0) {
        ReadEntries(job->folder, job->fd, job->fetch, SIZE_MAX, 1e300, job->children, &status);
        close(job->fd);
    }
    FolderState& f = Folder(job->folder);
    if (status == kNodeNoErr) KeepListing(job->folder, job->children, job->seenFrom, nullptr);
    EndListing(f);
    RecordListing(job->folder, status);
    {
        std::lock_guard lock(f.lock);
        f.listingRunning = false;
    }
    PostEvent(kNodeEventOpenSyncCompleted, job->folder, job->folder, job->folder, 0, status);
    ReleaseAll(job->children);
    DisposeNode(job->folder);
    delete job;
}

void StartBackground(BackgroundListing* job) {
    PostEvent(kNodeEventOpenSyncStarted, job->folder, job->folder, job->folder, 0);
    QODispatchQueue::globalQueue(kQOQoSClassUserInitiated)->async([job] { FinishListing(job); });
}

bool OnRemoteVolume(NodeRef folder) {
    VolumeAttributes a = kVolumeIsLocal;
    return VolumeIs(folder, &a) == kNodeNoErr && !a;
}

} // namespace

bool ListingKept(NodeRef folder) {
    FolderState* f = FindFolderState(folder);
    if (!f) return false;
    std::lock_guard lock(f->lock);
    return f->listingValid;
}

void DropListing(NodeRef folder, std::vector<NodeRef>* release) {
    FolderState* f = FindFolderState(folder);
    if (!f) return;
    std::vector<NodeRef> dropped;
    {
        std::lock_guard lock(f->lock);
        dropped.swap(f->listing);
        f->listingValid = false;
        ForgetAddedLocked(*f, dropped);
    }
    if (release)
        release->insert(release->end(), dropped.begin(), dropped.end());
    else
        ReleaseAll(dropped);
}

namespace {

// ListingAdd under the folder's lock.
bool ListingAddLocked(FolderState& f, NodeRef child) {
    if (child->hasMark(kMarkReportedGone)) return false;
    if (!f.listingValid) return true;
    if (Contains(f.listing, child)) return false;
    f.listing.push_back(CopyNodeRef(child));
    return true;
}

bool KnownLocked(const FolderState& f, NodeRef child) {
    return !f.listingValid || f.addedSinceListed.count(child) || f.addedBeforeListed.count(child) ||
           Contains(f.listing, child);
}

} // namespace

bool ListingAdd(NodeRef folder, NodeRef child) {
    FolderState& f = Folder(folder);
    std::lock_guard lock(f.lock);
    return ListingAddLocked(f, child);
}

void ListingRemove(NodeRef folder, NodeRef child) {
    FolderState& f = Folder(folder);
    NodeRef release = nullptr;
    {
        std::lock_guard lock(f.lock);
        auto it = std::find(f.listing.begin(), f.listing.end(), child);
        if (it != f.listing.end()) {
            release = *it;
            f.listing.erase(it);
        }
    }
    DisposeNode(release);
}

bool ChildKnown(NodeRef folder, NodeRef child) {
    FolderState& f = Folder(folder);
    std::lock_guard lock(f.lock);
    return KnownLocked(f, child);
}

bool ReportAdded(NodeRef folder, NodeRef child) {
    FolderState& f = Folder(folder);
    {
        std::lock_guard lock(f.lock);
        // New to the listing (added to it), and reported once: a child reported added while no
        // listing was kept (or while one was read) is in one of the two sets until it goes.
        if (!ListingAddLocked(f, child) || f.addedSinceListed.count(child) ||
            f.addedBeforeListed.count(child))
            return false;
        if (f.childWatchers.load() > 0 && f.addedSinceListed.insert(child).second) CopyNodeRef(child);
    }
    PostEvent(kNodeEventChildAdded, folder, folder, child, 0, 0, false);
    return true;
}

void ReportRemoved(NodeRef folder, NodeRef child, bool deleted) {
    FolderState& f = Folder(folder);
    std::vector<NodeRef> release;
    bool relist = false;
    {
        std::lock_guard lock(f.lock);
        if (deleted && child->setMark(kMarkReportedGone, true)) return;
        auto it = std::find(f.listing.begin(), f.listing.end(), child);
        if (it != f.listing.end()) {
            release.push_back(*it);
            f.listing.erase(it);
        }
        if (f.addedSinceListed.erase(child)) release.push_back(child);
        if (f.addedBeforeListed.erase(child)) {
            release.push_back(child);
            relist = true;
        }
    }
    ReleaseAll(release);
    PostEvent(kNodeEventChildDeleted, folder, folder, child, 0, 0, false);
    if (deleted) PostEvent(kNodeEventDeleted, child, folder, child, 0, 0, false);
    if (relist) PostListUpdated(folder);
}

void NoteListedName(NodeRef folder, const std::string& name) {
    if (FolderState* f = FindFolderState(folder); f && f->listingsRunning.load() > 0) {
        std::lock_guard lock(f->lock);
        if (f->listingsRunning.load() > 0) f->seenWhileListing.push_back(name);
    }
}

void NoteRecordName(NodeRef folder, const std::string& name) {
    NoteListedName(folder, name);
    if (name != ".hidden") return;
    // Which names the file hides changed: the children named in it, added to it or taken out of it
    // are shown or hidden now.
    for (const std::string& hidden : ReloadHiddenNames(folder))
        if (NodeRef child = FindChild(folder, hidden)) {
            PostChange(child, kNodePropertyVisibility, false);
            DisposeNode(child);
        }
}

bool RelistAndReport(NodeRef folder, bool always) {
    OSStatus status = kNodeNoErr;
    const int fd = OpenForReading(folder, &status);
    if (fd < 0) {
        RecordListing(folder, status);
        return false;
    }
    FolderState& state = Folder(folder);
    const size_t seenFrom = BeginListing(state);
    // What was known of the folder: its kept listing, or else the children that have nodes (the
    // ones anybody was told about and still holds). These are taken before the reading, which
    // retires the nodes whose names it finds given to other items: such a node is known, and its
    // deletion is reported below (once the listing is kept, nothing else would report it).
    std::vector<NodeRef> before;
    if (!ListingKept(folder)) before = CopyInternedChildren(folder);
    std::vector<NodeRef> now;
    ReadEntries(folder, fd, false, SIZE_MAX, 1e300, now, &status);
    close(fd);
    RecordListing(folder, status);
    if (status != kNodeNoErr) {
        EndListing(state);
        ReleaseAll(now);
        ReleaseAll(before);
        return false;
    }
    {
        // Kept meanwhile (by a listing that ended during the reading): that listing is what the
        // watchers know.
        std::vector<NodeRef> kept;
        bool listed = false;
        {
            std::lock_guard lock(state.lock);
            if (state.listingValid) {
                listed = true;
                for (NodeRef c : state.listing)
                    kept.push_back(CopyNodeRef(c));
            }
        }
        if (listed) {
            ReleaseAll(before);
            before.swap(kept);
        }
    }
    const std::unordered_set<NodeRef> known(before.begin(), before.end());
    // Read while its entries were renamed, the folder may answer a child under two names, or under
    // none: each child counts once, and one that was not read is looked at before it counts as
    // gone.
    std::unordered_set<NodeRef> present;
    {
        std::vector<NodeRef> once;
        once.reserve(now.size());
        for (NodeRef c : now)
            if (present.insert(c).second)
                once.push_back(c);
            else
                DisposeNode(c);
        now.swap(once);
    }
    bool changed = false;
    // A child that stayed: its own change is reported when its stat data differs from what was
    // known. Answers whether the child is still there.
    const auto stayed = [&](NodeRef c) {
        StatData was, is;
        const OSStatus status = RefreshStat(c, &is, StatStore::kReporter, &was);
        if (std::optional<StatData> unreported = TakeUnreportedChange(c)) was = *unreported;
        if (status != kNodeNoErr) return false;
        if (!was.valid || was.sameContent(is)) return true;
        if (S_ISDIR(is.mode)) ForgetFolderSizes(c);
        PostStatChange(c, folder, was, is, false);
        changed = true;
        return true;
    };
    for (NodeRef c : now) {
        if (!known.count(c)) {
            if (ReportAdded(folder, c)) changed = true;
            continue;
        }
        stayed(c);
    }
    for (NodeRef c : before) {
        if (present.count(c)) continue;
        if (!c->fGone.load() && stayed(c)) {
            now.push_back(CopyNodeRef(c));
            continue;
        }
        ReportRemoved(folder, c, true);
        RetireNode(c);
        changed = true;
    }
    KeepListing(folder, now, seenFrom, nullptr);
    EndListing(state);
    if (always || changed) PostListUpdated(folder);
    TickleQueues();
    ReleaseAll(now);
    ReleaseAll(before);
    return changed;
}

void SetInlineListingLimitForTesting(size_t entries) {
    gInlineEntryLimit = entries;
}

void SetListingReadHookForTesting(void (*hook)(NodeRef folder)) {
    gListingReadHook = hook;
}

// ---------------------------------------------------------------------------------------------
// Folder sizes

namespace {

struct Totals {
    int64_t physical = 0, logical = 0, visible = 0;
};

// Adds up everything inside the folder open at `fd`, staying on its file system.
void AddUp(int fd, uint64_t dev, int depth, bool visible, Totals& t) {
    std::vector<char> buffer(32 * 1024);
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n <= 0) return;
        for (long pos = 0; pos < n;) {
            auto* e = reinterpret_cast<linux_dirent64*>(buffer.data() + pos);
            pos += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const bool shown = visible && name[0] != '.';
            t.physical += int64_t(st.st_blocks) * 512;
            if (shown) ++t.visible;
            if (!S_ISDIR(st.st_mode)) {
                t.logical += int64_t(st.st_size);
                continue;
            }
            if (st.st_dev != dev || depth > 1000) continue;
            const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            AddUp(sub, dev, depth + 1, shown, t);
            close(sub);
        }
    }
}

void ComputeSizes(NodeRef folder) {
    OSStatus status = kNodeNoErr;
    StatData data;
    if (GetStat(folder, data) != kNodeNoErr) return;
    const int fd = OpenForReading(folder, &status);
    Totals t;
    if (fd >= 0) {
        struct stat st;
        fstat(fd, &st);
        AddUp(fd, st.st_dev, 0, true, t);
        close(fd);
    }
    FolderState& f = Folder(folder);
    std::lock_guard lock(f.lock);
    f.physicalSize = fd >= 0 ? t.physical : -1;
    f.logicalSize = fd >= 0 ? t.logical : -1;
    f.visibleCount = fd >= 0 ? t.visible : -1;
    f.sizesKnown = fd >= 0;
    f.sizesAt = MonotonicNow();
    f.sizesMtimeSec = data.mtimeSec;
    f.sizesMtimeNsec = data.mtimeNsec;
}

constexpr double kSizesSeconds = 30;

} // namespace

void ForgetFolderSizes(NodeRef folder) {
    FolderState* f = FindFolderState(folder);
    if (!f) return;
    std::lock_guard lock(f->lock);
    f->sizesKnown = false;
}

// The size value of a folder ('phys', 'logs' or 'dvct'): computed now without a request; with
// one, the known value (or kNodeValuePendingErr) while a background computation runs.
OSStatus FolderSize(NodeRef folder, OSType code, bool withRequest, int64_t& out) {
    out = -1;
    StatData data;
    if (OSStatus s = GetStat(folder, data); s != kNodeNoErr) return s;
    FolderState& f = Folder(folder);
    bool start = false;
    {
        std::lock_guard lock(f.lock);
        // Changes deep inside do not touch the folder's own date: known sizes are asked for again
        // after a while.
        const bool current = f.sizesKnown && f.sizesMtimeSec == data.mtimeSec &&
                             f.sizesMtimeNsec == data.mtimeNsec && MonotonicNow() - f.sizesAt < kSizesSeconds;
        if (f.sizesKnown) {
            out = code == kNodePropertyPhysicalSize  ? f.physicalSize
                  : code == kNodePropertyLogicalSize ? f.logicalSize
                                                     : f.visibleCount;
        }
        if (current) return kNodeNoErr;
        if (withRequest) {
            if (!f.sizeJobRunning) f.sizeJobRunning = start = true;
        }
    }
    if (!withRequest) {
        ComputeSizes(folder);
        std::lock_guard lock(f.lock);
        out = code == kNodePropertyPhysicalSize  ? f.physicalSize
              : code == kNodePropertyLogicalSize ? f.logicalSize
                                                 : f.visibleCount;
        return f.sizesKnown ? kNodeNoErr : kNodeIOErr;
    }
    if (start) {
        CopyNodeRef(folder);
        QODispatchQueue::globalQueue(kQOQoSClassUtility)->async([folder] {
            int64_t before[3];
            FolderState& fs = Folder(folder);
            bool known;
            {
                std::lock_guard lock(fs.lock);
                known = fs.sizesKnown;
                before[0] = fs.physicalSize;
                before[1] = fs.logicalSize;
                before[2] = fs.visibleCount;
            }
            ComputeSizes(folder);
            int64_t after[3];
            {
                std::lock_guard lock(fs.lock);
                fs.sizeJobRunning = false;
                after[0] = fs.physicalSize;
                after[1] = fs.logicalSize;
                after[2] = fs.visibleCount;
            }
            const OSType codes[3] = {kNodePropertyPhysicalSize, kNodePropertyLogicalSize,
                                     kNodePropertyDeepVisibleCount};
            bool any = false;
            for (int i = 0; i < 3; ++i) {
                if (known && before[i] == after[i]) continue;
                PostChange(folder, codes[i], false);
                any = true;
            }
            if (any) TickleQueues();
            DisposeNode(folder);
        });
    }
    return out >= 0 ? kNodeNoErr : kNodeValuePendingErr;
}

OSStatus ChildrenCount(NodeRef folder, bool visibleOnly, int64_t& out) {
    out = -1;
    if (folder->fType == NodeType::kRoot) {
        out = int64_t(ListedVolumes().size());
        return kNodeNoErr;
    }
    OSStatus status = kNodeNoErr;
    const int fd = OpenForReading(folder, &status);
    if (fd < 0) return status;
    std::vector<char> buffer(64 * 1024);
    int64_t count = 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            auto* e = reinterpret_cast<linux_dirent64*>(buffer.data() + pos);
            pos += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (visibleOnly && IsHiddenName(folder, name)) continue;
            ++count;
        }
    }
    close(fd);
    out = count;
    return kNodeNoErr;
}

} // namespace ns

using namespace ns;

OSStatus NodeNewIterator(NodeRef folder, NodeRequestRef request, NodeIteratorFlags flags,
                         NodeIteratorRef* outIterator) {
    if (!outIterator) return kNodeParamErr;
    *outIterator = nullptr;
    if (!folder) return kNodeInvalidNodeErr;
    auto* it = new OpaqueNodeIterator;
    const bool fetch = (flags & kNodeIteratorFetchProperties) != 0;
    OSStatus status = kNodeNoErr;
    if (folder->fType == NodeType::kRoot) {
        ReadVolumes(it->children);
    } else if (folder->fType == NodeType::kVirtual) {
        // A virtual node has no children of its own in the library, except the network's
        // containers, servers, the published folders container, the hits containers and the
        // sidebar containers.
        bool populated = true;
        if (ListSidebarChildren(folder, it->children, &populated))
            it->fullyPopulated = populated;
        else if (!ListNetworkChildren(folder, request, it->children) &&
                 !ListPublishedFolders(folder, it->children))
            ListQueryHits(folder, it->children);
    } else {
        FolderState& f = Folder(folder);
        bool cached = false;
        size_t seenFrom = 0;
        std::vector<NodeRef> release;
        {
            std::unique_lock lock(f.lock);
            // A complete listing joins a prefetch under way: it reads what this would read.
            if (!request) f.prefetchEnded.wait(lock, [&f] { return !f.prefetching; });
            if (f.listingValid) {
                for (NodeRef c : f.listing)
                    it->children.push_back(CopyNodeRef(c));
                cached = true;
                f.lastListingError = 0;
                MarkListedLocked(f, release);
            } else {
                // Counted from before the folder is opened, so that no record handled meanwhile is
                // missed.
                f.listingsRunning.fetch_add(1);
                seenFrom = f.seenWhileListing.size();
            }
        }
        ReleaseAll(release);
        if (!cached) {
            const int fd = OpenForReading(folder, &status);
            if (fd < 0) {
                EndListing(f);
                RecordListing(folder, status);
                delete it;
                return status;
            }
            const bool partly = request != nullptr;
            bool running;
            {
                std::lock_guard lock(f.lock);
                running = f.listingRunning;
                if (partly && !running) f.listingRunning = true;
            }
            if (partly && running) {
                // A background listing is under way: its end sends the open-sync event.
                close(fd);
                EndListing(f);
                it->fullyPopulated = false;
            } else if (partly && OnRemoteVolume(folder)) {
                it->fullyPopulated = false;
                StartBackground(new BackgroundListing{CopyNodeRef(folder), fd, fetch, seenFrom, {}});
            } else {
                const bool done = ReadEntries(folder, fd, fetch, partly ? gInlineEntryLimit.load() : SIZE_MAX,
                                              partly ? kInlineSeconds : 1e300, it->children, &status);
                if (done) {
                    close(fd);
                    if (partly) {
                        std::lock_guard lock(f.lock);
                        f.listingRunning = false;
                    }
                    RecordListing(folder, status);
                    if (status != kNodeNoErr) {
                        EndListing(f);
                        ReleaseAll(it->children);
                        delete it;
                        return status;
                    }
                    // A watched folder answers the listing it keeps: what was read, brought up to
                    // date with what the event source handled meanwhile.
                    if (WatchedForChildren(folder)) {
                        std::vector<NodeRef> kept;
                        if (KeepListing(folder, it->children, seenFrom, &kept)) {
                            ReleaseAll(it->children);
                            it->children.swap(kept);
                        }
                    }
                    EndListing(f);
                } else {
                    it->fullyPopulated = false;
                    auto* job = new BackgroundListing{CopyNodeRef(folder), fd, fetch, seenFrom, {}};
                    for (NodeRef c : it->children)
                        job->children.push_back(CopyNodeRef(c));
                    {
                        // What the inline part read is handed out now.
                        std::lock_guard lock(f.lock);
                        MarkListedLocked(f, release);
                    }
                    ReleaseAll(release);
                    StartBackground(job);
                }
            }
        }
    }
    if (flags & kNodeIteratorVisibleOnly) {
        std::vector<NodeRef> shown;
        for (NodeRef c : it->children) {
            if (KindFlags(c, kNodeIsVisible))
                shown.push_back(c);
            else
                DisposeNode(c);
        }
        it->children.swap(shown);
    }
    *outIterator = it;
    return kNodeNoErr;
}

NodeRef NodeIteratorFirst(NodeIteratorRef iterator) {
    if (!iterator) return nullptr;
    iterator->next = 0;
    return NodeIteratorNext(iterator);
}

NodeRef NodeIteratorNext(NodeIteratorRef iterator) {
    if (!iterator || iterator->next >= iterator->children.size()) return nullptr;
    return iterator->children[iterator->next++];
}

bool NodeIteratorFullyPopulated(NodeIteratorRef iterator) {
    return iterator && iterator->fullyPopulated;
}

size_t NodeIteratorSize(NodeIteratorRef iterator) {
    return iterator ? iterator->children.size() : 0;
}

KFErrorRef NodeCopyEnumeratorError(NodeRef node) {
    if (!node) return nullptr;
    if (FindNodeExtras(node))
        if (QOStrong<QOObject> reported = ProviderListingError(node))
            return static_cast<KFErrorRef>(static_cast<const QOError*>(reported.detach()));
    FolderState* f = FindFolderState(node);
    if (!f) return nullptr;
    int error;
    {
        std::lock_guard lock(f->lock);
        error = f->lastListingError;
    }
    if (error == 0) return nullptr;
    return (new QOError)->initWithDomain_code_userInfo(QOPOSIXErrorDomain, error, nullptr);
}

void DisposeNodeIterator(NodeIteratorRef iterator) {
    if (!iterator) return;
    ReleaseAll(iterator->children);
    delete iterator;
}

// ---------------------------------------------------------------------------------------------
// Prefetching a folder's children

struct OpaqueNodePrefetch {
    NodeRef folder = nullptr; // retained
    std::thread reader;
    bool watching = false; // written by the reader, read after it is joined
};

namespace {

// The size of one getdents64 reading of the prefetch; the entries of each reading make one part
// (some 2,500 entries with names of 20 to 30 bytes), whose stat data is read on other threads
// while the next parts are listed.
constexpr size_t kPrefetchReadBytes = 128 * 1024;
// The threads that read the parts' stat data: as many as keep up with the listing of a large
// folder (the kernel's reading on one thread, the interning on another): half the processors, at
// least three and at most six, since the main thread goes on meanwhile (the host opens its
// display and makes its window).
unsigned PrefetchReaders() {
    return std::clamp(std::thread::hardware_concurrency() / 2, 3u, 6u);
}

// Items handed from one of the reading's threads to others, taken in order.
template <class Item>
class PrefetchQueue {
public:
    void push(Item item) {
        {
            std::lock_guard lock(fLock);
            fItems.push_back(std::move(item));
        }
        fChanged.notify_one();
    }
    void close() {
        {
            std::lock_guard lock(fLock);
            fClosed = true;
        }
        fChanged.notify_all();
    }
    // The next item; false once closed and empty.
    bool pop(Item& item) {
        std::unique_lock lock(fLock);
        fChanged.wait(lock, [this] { return fClosed || !fItems.empty(); });
        if (fItems.empty()) return false;
        item = std::move(fItems.front());
        fItems.pop_front();
        return true;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<Item> fItems;
    bool fClosed = false;
};

// The parts listed and not read yet, taken by the readers in order.
using PrefetchParts = PrefetchQueue<std::vector<NodeRef>>;

// The folder's entries as getdents64 answers them, read on a thread of their own while the
// entries read before are interned: for a large folder the kernel's reading and the making of
// the nodes take about as long each. Every reading that answered entries is pushed; the first
// failure's errno (0: the end was reached) is kept in `error`, written before `buffers` is
// closed.
void ReadEntryBuffers(int fd, PrefetchQueue<std::vector<char>>& buffers, int& error) {
    for (;;) {
        std::vector<char> buffer(kPrefetchReadBytes);
        const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        buffer.resize(static_cast<size_t>(n));
        buffers.push(std::move(buffer));
    }
    buffers.close();
}

// Reads the stat data of each part's children relative to the folder's descriptor and stores
// it, as a listing that fetches it does. The tree lock is taken once per part, for the names: a
// reader holding it at every node would keep out, for the whole reading, everyone who makes a
// node (the listing itself, and the host's own lookups). A name that stands for another item by
// now is left to the next reader of that node. The nodes are the reading's, held until every
// reader is done.
void ReadParts(PrefetchParts& parts, int fd) {
    std::vector<NodeRef> part;
    std::vector<std::string> names;
    while (parts.pop(part)) {
        names.resize(part.size());
        {
            std::shared_lock tree(TreeLock());
            for (size_t i = 0; i < part.size(); ++i)
                names[i] = part[i]->fRawName;
        }
        for (size_t i = 0; i < part.size(); ++i) {
            NodeRef node = part[i];
            StatData data;
            if (StatAt(fd, names[i].c_str(), data) != 0) continue;
            data.listed = true;
            if (!OtherItem(node, data)) StoreStat(node, data);
        }
    }
}

// The prefetch's reading: the watch first, so that what is read after it is trusted and every
// later change is reported, then the listing, part by part (the entries read by one thread and
// interned by this one), each part's stat data read by other threads while the next is listed; the listing is kept for the next iterator once every
// part is read.
void ReadAhead(OpaqueNodePrefetch* prefetch) {
    NodeRef folder = prefetch->folder;
    FolderState& f = Folder(folder);
    bool ownsRunning = false;
    OSStatus status = kNodeNoErr;
    const int fd = OpenForReading(folder, &status);
    std::vector<NodeRef> children;
    if (fd >= 0) {
        WatchFolder(folder, true);
        prefetch->watching = true;
        const size_t seenFrom = BeginListing(f);
        {
            std::lock_guard lock(f.lock);
            // A background listing under way sends its own open-sync events.
            if (!f.listingRunning) ownsRunning = f.listingRunning = true;
        }
        if (ownsRunning) PostEvent(kNodeEventOpenSyncStarted, folder, folder, folder, 0);
        PrefetchParts parts;
        std::vector<std::thread> readers;
        // The entries read by one thread, interned here part by part, each part's stat data read by
        // the readers.
        PrefetchQueue<std::vector<char>> buffers;
        int readError = 0;
        // Before any reading: a node read after it is newer than the entry read for its name.
        const uint64_t readSequence = NextReadSequence();
        std::thread lister([fd, &buffers, &readError] { ReadEntryBuffers(fd, buffers, readError); });
        // Asked once: the later parts are new names too (the interning still finds a node made
        // meanwhile by a lookup or the event source, and keeps it).
        const bool assumeNew = HasNoChildren(folder);
        const unsigned readerCount = PrefetchReaders();
        std::vector<char> buffer;
        std::vector<ChildEntry> entries;
        while (buffers.pop(buffer)) {
            entries.clear();
            for (size_t pos = 0; pos < buffer.size();) {
                const auto* e = reinterpret_cast<const linux_dirent64*>(buffer.data() + pos);
                pos += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                entries.push_back({name, e->d_type, e->d_ino});
            }
            if (entries.empty()) continue;
            const size_t first = children.size();
            InternChildren(folder, entries, assumeNew, children, readSequence);
            parts.push(std::vector<NodeRef>(children.begin() + static_cast<std::ptrdiff_t>(first), children.end()));
            if (readers.size() < readerCount) readers.emplace_back([&parts, fd] { ReadParts(parts, fd); });
        }
        lister.join();
        if (readError) {
            tListingErrno = readError;
            status = StatusFromErrno(readError);
        }
        parts.close();
        for (std::thread& t : readers)
            t.join();
        close(fd);
        if (status == kNodeNoErr) {
            KeepListing(folder, children, seenFrom, nullptr);
            RecordListing(folder, status);
        }
        EndListing(f);
    }
    // Given back first: whoever ends the prefetch (the main thread, say) then waits for nothing.
    ReleaseAll(children);
    {
        std::lock_guard lock(f.lock);
        if (ownsRunning) f.listingRunning = false;
        f.prefetching = false;
    }
    f.prefetchEnded.notify_all();
    if (ownsRunning) PostEvent(kNodeEventOpenSyncCompleted, folder, folder, folder, 0, status);
}

} // namespace

NodePrefetchRef NodeStartPrefetch(NodeRef folder) {
    if (!folder || !IsFileNode(folder)) return nullptr;
    auto* prefetch = new OpaqueNodePrefetch;
    prefetch->folder = CopyNodeRef(folder);
    {
        FolderState& f = Folder(folder);
        std::lock_guard lock(f.lock);
        f.prefetching = true;
    }
    prefetch->reader = std::thread([prefetch] { ReadAhead(prefetch); });
    return prefetch;
}

void NodeEndPrefetch(NodePrefetchRef prefetch) {
    if (!prefetch) return;
    prefetch->reader.join();
    std::vector<NodeRef> release;
    if (prefetch->watching) UnwatchFolder(prefetch->folder, true, release);
    ReleaseAll(release);
    DisposeNode(prefetch->folder);
    delete prefetch;
}
