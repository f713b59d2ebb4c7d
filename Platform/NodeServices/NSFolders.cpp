// Folders: reading a folder's entries (getdents64 on the folder's descriptor, statx of each
// entry relative to it), iterators, background listings with the open-sync events, the cached
// listings of watched folders, child counts and folder sizes computed in the background.
#include "Platform/NodeServices/NSInternal.h"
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
        const size_t first = out.size();
        InternChildren(folder, entries, assumeNew, out);
        if (fetch) {
            for (size_t i = 0; i < entries.size(); ++i) {
                StatData data;
                if (StatAt(fd, entries[i].name.data(), data) == 0) StoreStat(out[first + i], data);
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
    FolderState* f = folder->fFolder.load(std::memory_order_acquire);
    return f && f->childWatchers.load() > 0;
}

// Stores a finished listing when the folder is watched for its children (the event source then
// keeps it current), after applying the names the event source reported meanwhile.
void KeepListing(NodeRef folder, const std::vector<NodeRef>& children) {
    FolderState& f = Folder(folder);
    std::vector<NodeRef> release;
    std::vector<std::string> seen;
    {
        std::lock_guard lock(f.lock);
        seen.swap(f.seenWhileListing);
        if (f.childWatchers.load() == 0) return;
        release.swap(f.listing);
        for (NodeRef c : children)
            f.listing.push_back(CopyNodeRef(c));
        f.listingValid = true;
    }
    ReleaseAll(release);
    // The entries that changed while the folder was read: look each one up again.
    for (const std::string& name : seen) {
        OSStatus status;
        NodeRef child = CopyChildForBytes(folder, name, &status);
        if (child) {
            ListingAdd(folder, child);
            DisposeNode(child);
        } else if (NodeRef stale = FindChild(folder, name)) {
            ListingRemove(folder, stale);
            DisposeNode(stale);
        }
    }
}

struct BackgroundListing {
    NodeRef folder; // retained
    int fd;         // -1: open it here
    bool fetch;
    std::vector<NodeRef> children; // retained: what the inline part read
};

void FinishListing(BackgroundListing* job) {
    OSStatus status = kNodeNoErr;
    if (job->fd < 0) job->fd = OpenForReading(job->folder, &status);
    if (job->fd >= 0) {
        ReadEntries(job->folder, job->fd, job->fetch, SIZE_MAX, 1e300, job->children, &status);
        close(job->fd);
    }
    if (status == kNodeNoErr) KeepListing(job->folder, job->children);
    RecordListing(job->folder, status);
    {
        FolderState& f = Folder(job->folder);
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

void DropListing(NodeRef folder) {
    FolderState* f = folder->fFolder.load(std::memory_order_acquire);
    if (!f) return;
    std::vector<NodeRef> release;
    {
        std::lock_guard lock(f->lock);
        release.swap(f->listing);
        f->listingValid = false;
    }
    ReleaseAll(release);
}

bool ListingAdd(NodeRef folder, NodeRef child) {
    FolderState& f = Folder(folder);
    std::lock_guard lock(f.lock);
    if (f.listingRunning) f.seenWhileListing.push_back(RawName(child));
    if (!f.listingValid) return true;
    if (Contains(f.listing, child)) return false;
    f.listing.push_back(CopyNodeRef(child));
    return true;
}

void ListingRemove(NodeRef folder, NodeRef child) {
    FolderState& f = Folder(folder);
    NodeRef release = nullptr;
    {
        std::lock_guard lock(f.lock);
        if (f.listingRunning) f.seenWhileListing.push_back(RawName(child));
        auto it = std::find(f.listing.begin(), f.listing.end(), child);
        if (it != f.listing.end()) {
            release = *it;
            f.listing.erase(it);
        }
    }
    DisposeNode(release);
}

bool RelistAndReport(NodeRef folder, bool always) {
    OSStatus status = kNodeNoErr;
    const int fd = OpenForReading(folder, &status);
    if (fd < 0) {
        RecordListing(folder, status);
        return false;
    }
    std::vector<NodeRef> now;
    ReadEntries(folder, fd, false, SIZE_MAX, 1e300, now, &status);
    close(fd);
    RecordListing(folder, status);
    if (status != kNodeNoErr) {
        ReleaseAll(now);
        return false;
    }
    // What was known of the folder: its kept listing, or else the children that have nodes (the
    // ones anybody was told about and still holds).
    std::vector<NodeRef> before;
    bool listed = false;
    {
        FolderState& f = Folder(folder);
        std::lock_guard lock(f.lock);
        if (f.listingValid) {
            listed = true;
            for (NodeRef c : f.listing)
                before.push_back(CopyNodeRef(c));
        }
    }
    if (!listed) before = CopyInternedChildren(folder);
    const std::unordered_set<NodeRef> known(before.begin(), before.end());
    const std::unordered_set<NodeRef> present(now.begin(), now.end());
    bool changed = false;
    for (NodeRef c : now) {
        if (!known.count(c)) {
            PostEvent(kNodeEventChildAdded, folder, folder, c, 0, 0, false);
            changed = true;
            continue;
        }
        // A child that stayed: its own change is reported when its stat data differs from what
        // was known.
        StatData was, is;
        const OSStatus status = RefreshStat(c, &is, StatStore::kReporter, &was);
        if (std::optional<StatData> unreported = TakeUnreportedChange(c)) was = *unreported;
        if (!was.valid || status != kNodeNoErr || was.sameContent(is)) continue;
        if (S_ISDIR(is.mode)) ForgetFolderSizes(c);
        PostStatChange(c, folder, was, is, false);
        changed = true;
    }
    for (NodeRef c : before) {
        if (present.count(c)) continue;
        RetireNode(c);
        PostEvent(kNodeEventChildDeleted, folder, folder, c, 0, 0, false);
        PostEvent(kNodeEventDeleted, c, folder, c, 0, 0, false);
        changed = true;
    }
    KeepListing(folder, now);
    if (always || changed) PostEvent(kNodeEventChildListUpdated, folder, folder, folder, 0, 0, false);
    TickleQueues();
    ReleaseAll(now);
    ReleaseAll(before);
    return changed;
}

void SetInlineListingLimitForTesting(size_t entries) {
    gInlineEntryLimit = entries;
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
    FolderState* f = folder->fFolder.load(std::memory_order_acquire);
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
        // A virtual node has no children of its own in the library.
    } else {
        bool cached = false;
        if (FolderState* f = folder->fFolder.load(std::memory_order_acquire)) {
            std::unique_lock lock(f->lock);
            // A complete listing joins a prefetch under way: it reads what this would read.
            if (!request) f->prefetchEnded.wait(lock, [f] { return !f->prefetching; });
            if (f->listingValid) {
                for (NodeRef c : f->listing)
                    it->children.push_back(CopyNodeRef(c));
                cached = true;
                f->lastListingError = 0;
            }
        }
        if (!cached) {
            const int fd = OpenForReading(folder, &status);
            if (fd < 0) {
                RecordListing(folder, status);
                delete it;
                return status;
            }
            const bool partly = request != nullptr;
            FolderState& f = Folder(folder);
            bool running;
            {
                std::lock_guard lock(f.lock);
                running = f.listingRunning;
                if (partly && !running) f.listingRunning = true;
            }
            if (partly && running) {
                // A background listing is under way: its end sends the open-sync event.
                close(fd);
                it->fullyPopulated = false;
            } else if (partly && OnRemoteVolume(folder)) {
                it->fullyPopulated = false;
                StartBackground(new BackgroundListing{CopyNodeRef(folder), fd, fetch, {}});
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
                        ReleaseAll(it->children);
                        delete it;
                        return status;
                    }
                    if (WatchedForChildren(folder)) KeepListing(folder, it->children);
                } else {
                    it->fullyPopulated = false;
                    auto* job = new BackgroundListing{CopyNodeRef(folder), fd, fetch, {}};
                    for (NodeRef c : it->children)
                        job->children.push_back(CopyNodeRef(c));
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
    FolderState* f = node->fFolder.load(std::memory_order_acquire);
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
            const uint64_t identDev = node->fIdentDev.load();
            const uint64_t dev = makedev(data.devMajor, data.devMinor) | (uint64_t(1) << 63);
            const uint64_t entry = node->fEntryIno.load();
            const uint64_t birth = node->fIdentBirth.load();
            const bool mountRoot = (data.attributes & STATX_ATTR_MOUNT_ROOT) != 0;
            const bool otherItem =
                identDev ? identDev != dev || node->fIdentIno.load() != data.ino || (birth && birth != data.birth())
                         : entry && !mountRoot && entry != data.ino;
            if (!otherItem) StoreStat(node, data);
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
            InternChildren(folder, entries, assumeNew, children);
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
            KeepListing(folder, children);
            RecordListing(folder, status);
        }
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
