// The folders this user shares: the Samba user shares, one file each in the user-share folder
// (written by `net usershare add`). Only files owned by the user count: the folder is writable by
// a group, so anyone in it could name a folder of someone else's. The folders are the children of
// the published folders container ('pubf') and carry the published-folder mark.
#include "Platform/NodeServices/NSInternal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

std::vector<std::string> ReadShareFolder(const std::string& folder) {
    std::vector<std::string> paths;
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return paths;
    DIR* dir = fdopendir(dup(dirFd));
    if (dir) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            if (std::optional<std::string> text = ReadOwnedFile(dirFd, e->d_name))
                if (std::optional<std::string> path = UserSharePath(*text)) paths.push_back(std::move(*path));
        }
        closedir(dir);
    }
    close(dirFd);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

NodeRef PublishedContainer() {
    static NodeRef const sNode = [] {
        NodeRef made = nullptr;
        NodeCreateNewVirtualNode(nullptr, "Shared Folders",
                                 kNodeIsContainer | kNodeIsFolder | kNodeIsVisible | kNodeIsFullyFormed, 0,
                                 &made);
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
    std::vector<std::string> paths = ReadShareFolder(folder);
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
    for (const std::string& path : UserShareFolders()) {
        OSStatus status = kNodeNoErr;
        NodeRef node = CopyNodeForPath(path, false, &status);
        if (!node) continue;
        NodeKindFlags mask = kNodeIsFolder;
        if (NodeIs(node, &mask) == kNodeNoErr && mask)
            out.push_back(node);
        else
            DisposeNode(node);
    }
    return true;
}

void SetUserShareFolderForTesting(const char* path) {
    UserShares& s = TheShares();
    std::lock_guard lock(s.lock);
    s.folder = path ? path : "/var/lib/samba/usershares";
    s.read = false;
    s.paths.clear();
}

} // namespace ns
