// The folders this user shares: the Samba user shares, one file each in the user-share folder
// (written by `net usershare add`). Only files owned by the user count: the folder is writable by
// a group, so anyone in it could name a folder of someone else's. The folders are the children of
// the published folders container ('pubf') and carry the published-folder mark.
#include "Platform/NodeServices/KFFileEventStream.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace ns {

namespace {

constexpr size_t kMaxShareFileSize = 64 * 1024;

struct UserShares {
    std::mutex lock; // a leaf
    std::string folder = "/var/lib/samba/usershares";
    // What was read, and the folder's times it was read at (read again when they change).
    bool read = false;
    timespec mtime = {}, ctime = {};
    bool racy = false; // read so soon after the folder changed that a change in the same tick could be missed
    std::vector<std::string> paths;
    // What the container's registrations were last told of, while the folder is watched: each
    // share file's folder, and the listed folders (retained); unset until the watch's first read.
    std::optional<std::map<std::string, std::string>> announcedFiles;
    std::map<std::string, NodeRef> announcedFolders;
};

UserShares& TheShares() {
    static auto* const sShares = new UserShares;
    return *sShares;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

double Seconds(const struct timespec& t) {
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Whether the folder changed so shortly before now that a later change could carry the same
// time stamp (file times move in clock ticks of a few milliseconds).
bool ChangedJustNow(const struct stat& st) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const double latest = std::max(Seconds(st.st_mtim), Seconds(st.st_ctim));
    return Seconds(now) - latest < 0.05;
}

// The contents of a share file owned by the user, or none.
std::optional<std::string> ReadOwnedFile(int dirFd, const char* name) {
    const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        size_t(st.st_size) <= kMaxShareFileSize) {
        std::string text(size_t(st.st_size), '\0');
        const ssize_t got = read(fd, text.data(), text.size());
        if (got >= 0) {
            text.resize(size_t(got));
            out = std::move(text);
        }
    }
    close(fd);
    return out;
}

// The folder named by each share file the user owns, by the file's name.
std::map<std::string, std::string> ReadShareFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return files;
    DIR* dir = fdopendir(dup(dirFd));
    if (dir) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            if (std::optional<std::string> text = ReadOwnedFile(dirFd, e->d_name))
                if (std::optional<std::string> path = UserSharePath(*text))
                    files[e->d_name] = std::move(*path);
        }
        closedir(dir);
    }
    close(dirFd);
    return files;
}

std::vector<std::string> SharedFoldersOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> paths;
    for (const auto& [name, path] : files)
        paths.push_back(path);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

// The folders the share files name that exist, in path order (+1 each).
std::vector<std::pair<std::string, NodeRef>> CopyExistingFolders(const std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, NodeRef>> out;
    for (const std::string& path : paths) {
        OSStatus status = kNodeNoErr;
        NodeRef node = CopyNodeForPath(path, false, &status);
        if (!node) continue;
        NodeKindFlags mask = kNodeIsFolder;
        if (NodeIs(node, &mask) == kNodeNoErr && mask)
            out.emplace_back(path, node);
        else
            DisposeNode(node);
    }
    return out;
}

std::atomic<NodeRef> gPublishedContainer{nullptr};

NodeRef PublishedContainer() {
    static NodeRef const sNode = [] {
        NodeRef made = nullptr;
        NodeCreateNewVirtualNode(nullptr, "Shared Folders",
                                 kNodeIsContainer | kNodeIsFolder | kNodeIsVisible | kNodeIsFullyFormed, 0,
                                 &made);
        gPublishedContainer.store(made);
        return made;
    }();
    return sNode;
}

} // namespace

std::optional<std::string> UserSharePath(std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 5) == "path=") {
            std::string_view path = line.substr(5);
            // An absolute path without NUL or a carriage return inside it; trailing slashes (but
            // the root's) dropped.
            if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos ||
                path.find('\r') != std::string_view::npos)
                return std::nullopt;
            while (path.size() > 1 && path.back() == '/')
                path.remove_suffix(1);
            return std::string(path);
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<std::string> UserShareFolders() {
    UserShares& s = TheShares();
    std::string folder;
    {
        std::lock_guard lock(s.lock);
        folder = s.folder;
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::lock_guard lock(s.lock);
        s.read = false;
        s.paths.clear();
        return {};
    }
    {
        std::lock_guard lock(s.lock);
        if (s.read && !s.racy && s.folder == folder && SameTime(s.mtime, st.st_mtim) &&
            SameTime(s.ctime, st.st_ctim))
            return s.paths;
    }
    const bool racy = ChangedJustNow(st);
    std::vector<std::string> paths = SharedFoldersOf(ReadShareFiles(folder));
    std::lock_guard lock(s.lock);
    if (s.folder == folder) {
        s.read = true;
        s.mtime = st.st_mtim;
        s.ctime = st.st_ctim;
        s.racy = racy;
        s.paths = paths;
    }
    return paths;
}

bool IsUserShareFolder(NodeRef node) {
    if (!IsFileNode(node)) return false;
    const std::vector<std::string> paths = UserShareFolders();
    if (paths.empty()) return false;
    const std::string path = AbsolutePath(node);
    return std::binary_search(paths.begin(), paths.end(), path);
}

NodeRef CopyPublishedFoldersContainer() {
    return CopyNodeRef(PublishedContainer());
}

bool ListPublishedFolders(NodeRef folder, std::vector<NodeRef>& out) {
    if (folder != PublishedContainer()) return false;
    for (const auto& [path, node] : CopyExistingFolders(UserShareFolders()))
        out.push_back(node);
    return true;
}

namespace {

// The watch of the share-file folder, kept while the published folders container has
// registrations for its children. A missing folder is watched through its parent (as a file
// event stream watches a path that does not exist yet), and watched itself again once it appears.
struct ShareWatch {
    std::mutex lock; // taken with no other lock held: the stream's callback never takes it
    KFFileEventStreamRef stream = nullptr; // owned
    std::string folder;
};

std::atomic<bool> gShareWatchRuns{false}; // a stream is kept (read without the watch's lock)

ShareWatch& TheWatch() {
    static auto* const sWatch = new ShareWatch;
    return *sWatch;
}

// Reads the share files again and tells the container's registrations what differs from what
// they were told: kind 3 for a folder that is now shared, 4 for one no longer shared, 6 for a
// folder still shared whose share file was written (`touched` names the files).
void AnnounceShares(const std::vector<std::string>& touched) {
    UserShares& s = TheShares();
    std::string folder;
    {
        std::lock_guard lock(s.lock);
        folder = s.folder;
    }
    std::map<std::string, std::string> files = ReadShareFiles(folder);
    std::vector<std::pair<std::string, NodeRef>> existing = CopyExistingFolders(SharedFoldersOf(files));
    std::vector<NodeRef> added, removed, changed, release;
    {
        std::lock_guard lock(s.lock);
        if (s.folder != folder) {
            for (auto& [path, node] : existing)
                release.push_back(node);
            existing.clear();
        } else {
            // The cached listing is stale: a file written in place leaves the folder's times.
            s.read = false;
            const bool first = !s.announcedFiles;
            std::map<std::string, NodeRef> now;
            for (auto& [path, node] : existing) {
                auto before = s.announcedFolders.find(path);
                if (before == s.announcedFolders.end()) {
                    if (!first) added.push_back(CopyNodeRef(node));
                } else if (!first) {
                    for (const std::string& name : touched) {
                        auto file = files.find(name);
                        if (file != files.end() && file->second == path) {
                            changed.push_back(CopyNodeRef(node));
                            break;
                        }
                    }
                }
                now.emplace(path, node);
            }
            for (auto& [path, node] : s.announcedFolders) {
                if (!now.count(path)) removed.push_back(CopyNodeRef(node));
                release.push_back(node);
            }
            s.announcedFolders = std::move(now);
            s.announcedFiles = std::move(files);
        }
    }
    NodeRef container = PublishedContainer();
    for (NodeRef n : removed)
        PostEvent(kNodeEventChildDeleted, container, container, n, 0, 0, false);
    for (NodeRef n : added)
        PostEvent(kNodeEventChildAdded, container, container, n, 0, 0, false);
    for (NodeRef n : changed)
        PostEvent(kNodeEventChildChanged, container, container, n, 0, 0, false);
    TickleQueues();
    for (std::vector<NodeRef>* list : {&added, &removed, &changed, &release})
        for (NodeRef n : *list)
            DisposeNode(n);
}

void ForgetAnnounced() {
    UserShares& s = TheShares();
    std::map<std::string, NodeRef> folders;
    {
        std::lock_guard lock(s.lock);
        s.announcedFiles.reset();
        folders.swap(s.announcedFolders);
    }
    for (auto& [path, node] : folders)
        DisposeNode(node);
}

void ShareFilesChanged(KFFileEventStreamRef stream, void* info, size_t count, const char* const* paths,
                       const KFFileEventStreamEventFlags*, const KFFileEventStreamEventId*) {
    const std::string& folder = *static_cast<const std::string*>(info);
    std::vector<std::string> touched;
    bool folderItself = false;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view path = paths[i];
        if (path == folder)
            folderItself = true;
        else if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                 path[folder.size()] == '/')
            touched.emplace_back(path.substr(folder.size() + 1));
    }
    // The folder appeared, went or was replaced: the stream watches what is there now.
    if (folderItself) {
        KFFileEventStreamStop(stream);
        KFFileEventStreamStart(stream);
    }
    AnnounceShares(touched);
}

void EndWatchLocked(ShareWatch& w) {
    if (!w.stream) return;
    KFFileEventStreamInvalidate(w.stream); // waits for a callback running on another thread
    KFFileEventStreamRelease(w.stream);
    w.stream = nullptr;
    w.folder.clear();
    gShareWatchRuns.store(false);
    ForgetAnnounced();
}

void UpdateShareWatch() {
    ShareWatch& w = TheWatch();
    std::lock_guard lock(w.lock);
    NodeRef container = gPublishedContainer.load();
    const bool wanted = container && HasRegistrations(container, kNodeNotifyChildren);
    std::string folder;
    {
        UserShares& s = TheShares();
        std::lock_guard sharesLock(s.lock);
        folder = s.folder;
    }
    if (w.stream && (!wanted || w.folder != folder)) EndWatchLocked(w);
    if (!wanted || w.stream) return;
    QOStrong<QOMutableArray> roots = QOStrong<QOMutableArray>::Adopt(QOMutableArray::newMutableArray(1));
    roots->addObject(QOStrong<QOString>::Adopt(QOString::newWithUTF8String(folder.c_str())).get());
    // The stream owns the folder's copy: its release frees it with the stream.
    auto* info = new std::string(folder);
    KFFileEventStreamContext context;
    context.info = info;
    context.release = [](const void* p) { delete static_cast<const std::string*>(p); };
    KFFileEventStreamRef stream =
        KFFileEventStreamCreate(&ShareFilesChanged, &context, roots.get(), kKFFileEventStreamEventIdSinceNow,
                                0.05, kKFFileEventStreamCreateFlagFileEvents);
    if (!stream) {
        delete info;
        return;
    }
    KFFileEventStreamSetDispatchQueue(stream, QODispatchQueue::globalQueue(kQOQoSClassUtility));
    w.stream = stream;
    w.folder = folder;
    gShareWatchRuns.store(true);
    KFFileEventStreamStart(stream);
    // What the registrations are told of from now on differs from this first reading.
    AnnounceShares({});
}

} // namespace

void UserShareRegistrationsChanged(NodeRef node) {
    if (node ? node == gPublishedContainer.load() : gShareWatchRuns.load()) UpdateShareWatch();
}

void SetUserShareFolderForTesting(const char* path) {
    UserShares& s = TheShares();
    {
        std::lock_guard lock(s.lock);
        s.folder = path ? path : "/var/lib/samba/usershares";
        s.read = false;
        s.paths.clear();
    }
    UpdateShareWatch();
}

} // namespace ns
