// The desktop's Trash: info files, `directorysizes`, the trash of an item's file system, and the
// engine's two steps (into the trash, back from it). Every step is relative to the trash's folder
// descriptors; a name is reserved by its info file (O_EXCL) before the item is renamed in.
#include "Platform/NodeServices/NSTrash.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOLog.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ns {

namespace {

// Moves items into and out of the per-file-system trash and empties all of the user's trashes.
// When trashing, a `Place` is found or built for the item's device and cached, an info file with
// the original path is written under a free name, and a no-replace rename then moves the item in.
// Putting back reads that info file, checks the recorded path, renames the item out and drops its
// bookkeeping. Emptying builds its own list of trash roots from the home trash and the mount
// points and does not use the cache. `directorysizes` is rewritten under a lock shared by trashing
// and putting back.
constexpr size_t kTrashInfoMaxBytes = 64 * 1024;
constexpr size_t kDirectorySizesMaxBytes = 16u << 20;
constexpr size_t kTrashNameMaxBytes = 255;
constexpr const char* kTrashInfoSuffix = ".trashinfo";
// With `n` up to 1048576 the number in a candidate name has at most seven digits, which is what
// the room reserved in `TrashBaseName` counts on. Raising this limit past 9999999 means changing
// that reserve too.
constexpr int kTrashNameAttempts = 1 << 20;

// Zero means the clock is used; any other value is written as the deletion date by
// `TrashFolders::Trash`.
std::atomic<time_t> gTrashTime{0};
std::mutex gDirectorySizesLock; // read, change and write of a `directorysizes` at a time

QOLogRef TrashLog() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "NodeServices");
    return sLog;
}

// The carriage return is trimmed at the end only, so info files with CRLF line ends parse like
// those with plain newlines.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Checks the shape and not the calendar: `want` is the separator due at position `i`, or '0'
// standing for any digit. At i = 10 it is 'T', at i = 13 and 16 it is ':'.
bool IsDeletionDate(std::string_view s) {
    // YYYY-MM-DDThh:mm:ss
    if (s.size() != 19) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
        if (want == '0' ? (c < '0' || c > '9') : c != want) return false;
    }
    return true;
}

// Accepts what can be one entry directly inside a folder. Names decoded from files on disk pass
// through here, so an encoded slash such as `%2F` cannot turn a name into a path.
bool IsTrashComponent(std::string_view s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos &&
           s.find('\0') == std::string_view::npos;
}

// Twenty digits is the length of the largest 64-bit unsigned number. The digits can still exceed
// the range, so the caller must check the conversion as well; signs and blanks are refused here.
bool IsDigits(std::string_view s) {
    if (s.empty() || s.size() > 20) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Works on the text alone: `/a/b` gives `/a`, while `/a`, `/` and a name without a slash give `/`.
// A trailing slash is not skipped, so `/a/b/` gives `/a/b`.
std::string TrashParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The check for a final slash keeps the root folder from producing `//name`.
std::string TrashChild(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// A folder descriptor of the layer's kind (O_PATH), or -1 with errno.
int OpenTrashFolder(int at, const char* path, bool follow) {
    // An O_PATH descriptor serves as a base for the `*at` calls and for `fstat`, but it cannot be
    // read or listed. The emptying code therefore opens its folders with O_RDONLY instead.
    return openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

// Makes `name` in `at` (0700) unless it is there; answers a descriptor of it when it is a folder
// of this user's own that is no link, else -1.
int TrashOwnFolder(int at, const char* name) {
    if (mkdirat(at, name, 0700) != 0 && errno != EEXIST) return -1;
    const int fd = OpenTrashFolder(at, name, false);
    if (fd < 0) return -1;
    struct stat st;
    // Ownership is checked on the opened descriptor and not on the name, so the folder that was
    // checked is the one later steps work in.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        close(fd);
        // Set after `close`, which may change errno; `OpenTrash` and `PlaceFor` read errno to
        // choose the status they report.
        errno = EACCES;
        return -1;
    }
    return fd;
}

// The all-ones value on failure stands for "no device", so a comparison with the device of an open
// folder comes out unequal.
uint64_t DeviceOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? uint64_t(st.st_dev) : ~uint64_t(0);
}

// Gives two errno values of the rename their own status: EXDEV means the item and the trash are
// not on the same mount, and EINVAL is what `renameat2` answers when the file system does not
// support the no-replace flag.
OSStatus TrashStatus(int error) {
    return error == EXDEV    ? kNodeTrashUnavailableErr
           : error == EINVAL ? kNodeFlagRefusedErr
                             : StatusFromErrno(error);
}

// Why a file system has no trash: read-only, else no trash folder of the user's own could be had.
OSStatus NoTrashStatus(int error, const std::string& where) {
    QOLogError(TrashLog(),
               "no trash can be used on the file system of " + where + " (" + strerror(error) + ")");
    return error == EROFS ? kNodeWritePermissionErr : kNodeTrashUnavailableErr;
}

// A name in the trash that leaves room for ".NNNNNNN.trashinfo": a long name is cut (never inside
// a UTF-8 sequence); the info file records the whole one.
std::string TrashBaseName(const std::string& name) {
    // The room is 255 - 8 - 10 = 237 bytes: 8 for the dot and seven digits, 10 for `.trashinfo`.
    constexpr size_t kRoom = kTrashNameMaxBytes - 8 - std::char_traits<char>::length(kTrashInfoSuffix);
    if (name.size() <= kRoom) return name;
    size_t cut = kRoom;
    // `name[cut]` is the first byte dropped. If it is a continuation byte, the cut moves back to
    // the lead byte, so the whole character goes. With a three-byte character at 236 to 238, the
    // cut moves from 237 to 236.
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

// Reading stops once the limit is passed, so the result may be longer than `limit`. That is how
// callers recognise a file that is too large: they compare the size again before parsing. An
// absent value means the file could not be opened, with errno telling why.
std::optional<std::string> ReadTrashFile(int at, const std::string& name, size_t limit) {
    const int fd = openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
        if (bytes.size() > limit) break;
    }
    close(fd);
    return bytes;
}

// Sets (size >= 0) or removes the line of `name` in the trash's `directorysizes`.
void UpdateDirectorySizes(int rootFd, const std::string& rootPath, const std::string& name, int64_t size,
                          int64_t mtime) {
    // Covers the whole read, change and write; without it two threads could each start from the
    // same old text and the later write would lose the other's line. It does not reach other
    // processes.
    std::lock_guard lock(gDirectorySizesLock);
    const std::optional<std::string> old = ReadTrashFile(rootFd, "directorysizes", kDirectorySizesMaxBytes);
    if (!old && size < 0) return;
    // A file over the limit is treated as empty, so the next write replaces it with the new entry
    // alone.
    std::vector<TrashDirectorySize> entries = old && old->size() <= kDirectorySizesMaxBytes
                                                  ? ParseDirectorySizes(*old)
                                                  : std::vector<TrashDirectorySize>{};
    // Dropping the old line first keeps one line per name, and it is the whole job when `size` is
    // negative.
    std::erase_if(entries, [&](const TrashDirectorySize& e) { return e.name == name; });
    if (size >= 0) entries.push_back({uint64_t(size), mtime, name});
    const std::string text = DirectorySizesText(entries);
    // Removing a name that has no line usually leaves the text as it was, which spares a rewrite
    // of the file.
    if (old && *old == text) return;
    // A failure is logged and not returned: by this time the item has already been moved, and the
    // move still counts as done.
    if (int e = ReplaceFileAtomically(TrashChild(rootPath, "directorysizes"), text, 0600))
        QOLogError(TrashLog(),
                   "the trash's directorysizes could not be written (" + std::string(strerror(e)) + ")");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Formats

std::string TrashEncode(std::string_view bytes) {
    // Works byte by byte, so a space becomes `%20` and a two-byte UTF-8 character becomes two
    // escapes. Newlines and spaces are escaped too, which lets the info file hold a path on one
    // line and `directorysizes` split its fields at spaces. Slashes stay as they are.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // The unsigned conversion matters: a negative `char` shifted right would index outside
        // `kHex`.
        const auto c = uint8_t(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Takes the first `Path` and the first well-formed `DeletionDate`; later ones are ignored. A
// missing or malformed date is tolerated, but a path that is missing, empty or cannot be decoded
// makes the whole file unparsable.
std::optional<TrashInfo> ParseTrashInfo(std::string_view bytes) {
    bool inGroup = false, seenGroup = false, havePath = false, haveDate = false;
    TrashInfo info;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = TrimSpaces(bytes.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // The first group must be the info's; what follows it is not read.
            if (seenGroup) break;
            if (line != "[Trash Info]") return std::nullopt;
            seenGroup = inGroup = true;
            continue;
        }
        // Any content before the group header, other than blank lines and comments, means this is
        // not an info file.
        if (!inGroup) return std::nullopt;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = TrimSpaces(line.substr(0, equals));
        const std::string_view value = TrimSpaces(line.substr(equals + 1));
        if (key == "Path" && !havePath) {
            if (value.find('\0') != std::string_view::npos) return std::nullopt;
            std::optional<std::string> path = PercentDecode(value);
            if (!path || path->empty()) return std::nullopt;
            info.path = std::move(*path);
            havePath = true;
        } else if (key == "DeletionDate" && !haveDate && IsDeletionDate(value)) {
            info.deletionDate = std::string(value);
            haveDate = true;
        }
    }
    if (!havePath) return std::nullopt;
    return info;
}

std::string TrashInfoText(std::string_view path, time_t when) {
    tm local{};
    localtime_r(&when, &local);
    char date[32];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + TrashEncode(path) + "\nDeletionDate=" + date + "\n";
}

// Decides whether a recorded path may be used for putting back. The home trash needs an absolute
// path, the others a relative one, and the last part must name an item: `docs/a.txt` passes for a
// file system's trash, `/docs/a.txt` and `docs/` do not.
bool TrashPathAllowed(std::string_view path, bool homeTrash) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    if (homeTrash != (path.front() == '/')) return false;
    std::string_view rest = path;
    std::string_view last;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // A relative path is joined to the top folder, and a `..` part could lead out of it.
        if (!homeTrash && part == "..") return false;
        last = part;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // A trailing slash leaves no item name, so `last` is cleared and the final check refuses
        // the path.
        if (slash != std::string_view::npos && rest.empty()) last = {};
    }
    return IsTrashComponent(last);
}

// Each line is `size mtime name`, for example `4096 1700000000 My%20Docs`. Lines that do not fit
// are skipped and the rest are kept, so a damaged line disappears the next time the file is
// rewritten.
std::vector<TrashDirectorySize> ParseDirectorySizes(std::string_view bytes) {
    std::vector<TrashDirectorySize> out;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        const size_t a = line.find(' ');
        if (a == std::string_view::npos) continue;
        const size_t b = line.find(' ', a + 1);
        if (b == std::string_view::npos) continue;
        const std::string_view size = line.substr(0, a), mtime = line.substr(a + 1, b - a - 1),
                               name = line.substr(b + 1);
        // An encoded name holds no raw space, so a third space marks a malformed line.
        if (!IsDigits(size) || !IsDigits(mtime) || name.find(' ') != std::string_view::npos) continue;
        TrashDirectorySize entry;
        // Numbers beyond their type's range make the line one that does not parse.
        if (std::from_chars(size.data(), size.data() + size.size(), entry.size).ec != std::errc{} ||
            std::from_chars(mtime.data(), mtime.data() + mtime.size(), entry.mtime).ec != std::errc{})
            continue;
        std::optional<std::string> decoded = PercentDecode(name);
        if (!decoded || !IsTrashComponent(*decoded)) continue;
        entry.name = std::move(*decoded);
        out.push_back(std::move(entry));
    }
    return out;
}

std::string DirectorySizesText(const std::vector<TrashDirectorySize>& entries) {
    std::string out;
    for (const TrashDirectorySize& e : entries)
        out += std::to_string(e.size) + " " + std::to_string(e.mtime) + " " + TrashEncode(e.name) + "\n";
    return out;
}

// ---------------------------------------------------------------------------------------------
// The trash of a file system

struct TrashFolders::Place {
    OSStatus refused = 0; // non-zero: this file system has no trash that can be used
    bool home = false;
    std::string root;   // the trash folder (bytes)
    std::string topdir; // the file system's top folder (not for the home's trash)
    int rootFd = -1, filesFd = -1, infoFd = -1;
    // Descriptors start at -1, so a place whose setup stopped halfway closes just what it opened.
    ~Place() {
        for (int fd : {rootFd, filesFd, infoFd})
            if (fd >= 0) close(fd);
    }
};

// Defined here and not in the header because destroying the cached places needs the complete
// `Place` type.
TrashFolders::TrashFolders() = default;
TrashFolders::~TrashFolders() = default;

namespace {

// Opens `files` and `info` of a trash folder (made 0700 when missing) on the device `dev`.
OSStatus OpenTrash(TrashFolders::Place& place, int rootFd, uint64_t dev) {
    // Stored before anything can fail, so `place` owns the descriptor from here on and the caller
    // must not close it, whatever the status.
    place.rootFd = rootFd;
    place.filesFd = TrashOwnFolder(rootFd, "files");
    place.infoFd = place.filesFd >= 0 ? TrashOwnFolder(rootFd, "info") : -1;
    if (place.infoFd < 0) return NoTrashStatus(errno, place.root);
    // `files` or `info` may itself be a mount point. A rename into it would then fail with EXDEV,
    // so the place is refused up front.
    if (DeviceOf(place.filesFd) != dev || DeviceOf(place.infoFd) != dev) return kNodeTrashUnavailableErr;
    return 0;
}

// The top folder of the file system of `dirPath` (on `dev`): the highest folder above it on the
// same device.
std::string TrashTopFolder(const std::string& dirPath, uint64_t dev) {
    // With `/media/usb/docs` on one device and `/media` on another, the walk stops at
    // `/media/usb`. Each step shortens the path, so it ends at `/` at the latest.
    std::string top = dirPath.empty() ? "/" : dirPath;
    while (top != "/") {
        const std::string up = TrashParentOf(top);
        struct stat st;
        if (stat(up.c_str(), &st) != 0 || uint64_t(st.st_dev) != dev) break;
        top = up;
    }
    return top;
}

} // namespace

TrashFolders::Place* TrashFolders::PlaceFor(int dirFd, const std::string& dirPath, OSStatus& status) {
    const uint64_t dev = DeviceOf(dirFd);
    auto found = fPlaces.find(dev);
    // Refusals are cached too: once a file system has been found to have no usable trash, this
    // object answers the same status for it without trying or logging again.
    if (found != fPlaces.end()) {
        status = found->second->refused;
        return found->second.get();
    }
    auto place = std::make_unique<Place>();
    Place& p = *place;
    NodeRef homeFiles = nullptr;
    NodeFindFolder(0, kNodeFolderTrash, true, &homeFiles);
    const std::string homeRoot = homeFiles ? TrashParentOf(AbsolutePath(homeFiles)) : std::string{};
    DisposeNode(homeFiles);
    const int homeFd = homeRoot.empty() ? -1 : OpenTrashFolder(AT_FDCWD, homeRoot.c_str(), true);
    // Items on the same device as the home trash go there, since a rename works only within one
    // file system. Other devices need a trash of their own.
    if (homeFd >= 0 && DeviceOf(homeFd) == dev) {
        p.home = true;
        p.root = homeRoot;
        p.refused = OpenTrash(p, homeFd, dev);
    } else {
        if (homeFd >= 0) close(homeFd);
        p.topdir = TrashTopFolder(dirPath, dev);
        const std::string uid = std::to_string(geteuid());
        const int topFd = OpenTrashFolder(AT_FDCWD, p.topdir.c_str(), true);
        // The path is opened anew, so its device is compared with the one the item is on before
        // anything is created there.
        if (topFd < 0 || DeviceOf(topFd) != dev) {
            p.refused = NoTrashStatus(topFd < 0 ? errno : EXDEV, dirPath);
        } else {
            // The administrator's shared `.Trash` is used only when it is a real folder with the
            // sticky bit; otherwise the user's own `.Trash-$uid`.
            struct stat shared;
            int rootFd = -1;
            if (fstatat(topFd, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
                (shared.st_mode & S_ISVTX)) {
                const int sharedFd = OpenTrashFolder(topFd, ".Trash", false);
                if (sharedFd >= 0) {
                    rootFd = TrashOwnFolder(sharedFd, uid.c_str());
                    close(sharedFd);
                }
                if (rootFd >= 0) p.root = TrashChild(TrashChild(p.topdir, ".Trash"), uid);
            }
            // Reached both when there is no suitable `.Trash` and when the user's folder inside it
            // could not be had, so a failure there still leaves the second choice.
            if (rootFd < 0) {
                const std::string own = ".Trash-" + uid;
                rootFd = TrashOwnFolder(topFd, own.c_str());
                if (rootFd >= 0) p.root = TrashChild(p.topdir, own);
            }
            p.refused = rootFd < 0 ? NoTrashStatus(errno, dirPath) : OpenTrash(p, rootFd, dev);
            close(topFd);
        }
    }
    status = p.refused;
    return fPlaces.emplace(dev, std::move(place)).first->second.get();
}

OSStatus TrashFolders::Trash(int dirFd, const std::string& dirPath, const std::string& name,
                             int64_t folderSize, std::string& outPath) {
    OSStatus status = 0;
    Place* p = PlaceFor(dirFd, dirPath, status);
    if (status) return status;
    const std::string full = TrashChild(dirPath, name);
    std::string recorded = full;
    // Strips the top folder and the slash after it. With `/media/usb` (10 bytes),
    // `/media/usb/docs/a.txt` is cut at 11 and records `docs/a.txt`. The root folder already ends
    // in its slash, so there just one byte goes.
    if (!p->home) recorded = p->topdir == "/" ? full.substr(1) : full.substr(p->topdir.size() + 1);
    const time_t stamp = gTrashTime.load();
    const std::string text = TrashInfoText(recorded, stamp ? stamp : time(nullptr));
    const std::string base = TrashBaseName(name);
    // The first try uses the plain name, the next ones `name.2`, `name.3` and so on. Both an
    // existing info file and an existing item in `files` move on to the next number; any other
    // error ends the search.
    for (int n = 1; n <= kTrashNameAttempts; ++n) {
        const std::string candidate = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoName = candidate + kTrashInfoSuffix;
        const int fd =
            openat(p->infoFd, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return TrashStatus(errno);
        }
        int error = 0;
        // `write` may take part of the text, so the loop goes on from `done`; a result of zero is
        // turned into EIO to keep it from spinning.
        for (size_t done = 0; done < text.size();) {
            const ssize_t w = write(fd, text.data() + done, text.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = w < 0 ? errno : EIO;
                break;
            }
            done += size_t(w);
        }
        struct stat st {};
        // Taken after the last write, because the info file's modification time goes into the
        // item's `directorysizes` line.
        if (!error && folderSize >= 0 && fstat(fd, &st) != 0) error = errno;
        // `close` can report a late write error. It is checked before the rename so that the item
        // is not moved on the strength of an incomplete info file.
        if (close(fd) != 0 && !error) error = errno;
        if (!error && renameat2(dirFd, name.c_str(), p->filesFd, candidate.c_str(), RENAME_NOREPLACE) != 0)
            error = errno;
        if (error) {
            // Gives the reserved name back, so a failed move leaves no info file without an item.
            unlinkat(p->infoFd, infoName.c_str(), 0);
            if (error == EEXIST) continue; // an item of the name without its info file
            return TrashStatus(error);
        }
        if (folderSize >= 0)
            UpdateDirectorySizes(p->rootFd, p->root, candidate, folderSize, st.st_mtim.tv_sec);
        outPath = TrashChild(TrashChild(p->root, "files"), candidate);
        return 0;
    }
    return kNodeDuplicateNameErr;
}

namespace {

// The recorded place of the trashed item `name` of a trash's `files` (the folder `filesFd` at
// `filesPath`): 0 with the place (a path of this machine) and the trash's own folder (open in
// `rootFd`, closed by the caller; -1 on failure), kNodeNoTrashPlaceErr for an info file that does
// not parse or a place that may not be put back, else the status of the failing read.
OSStatus TrashedItemPlace(int filesFd, const std::string& filesPath, const std::string& name, int& rootFd,
                          std::string& outPlace, bool logRefusal) {
    const std::string root = TrashParentOf(filesPath);
    // Reached through the open `files` folder and not by path, so the info file read belongs to
    // the same trash as the item.
    rootFd = OpenTrashFolder(filesFd, "..", false);
    if (rootFd < 0) return StatusFromErrno(errno);
    // The home's trash records absolute places; a file system's, places below its top folder.
    bool home = false;
    NodeRef homeFiles = nullptr;
    if (NodeFindFolder(0, kNodeFolderTrash, false, &homeFiles) == 0 && homeFiles) {
        struct stat a, b;
        const std::string homeRoot = TrashParentOf(AbsolutePath(homeFiles));
        // Device and inode are compared, not the text, so another spelling of the home trash's
        // path is still recognised.
        home = stat(homeRoot.c_str(), &a) == 0 && fstat(rootFd, &b) == 0 && a.st_dev == b.st_dev &&
               a.st_ino == b.st_ino;
    }
    DisposeNode(homeFiles);
    std::string topdir;
    if (!home) {
        const std::string rootName = root.substr(root.rfind('/') + 1);
        // `/media/usb/.Trash-1000` is one level below the top folder, `/media/usb/.Trash/1000`
        // two; both give `/media/usb`.
        topdir = rootName.rfind(".Trash-", 0) == 0 ? TrashParentOf(root) : TrashParentOf(TrashParentOf(root));
    }
    const std::string infoName = "info/" + name + kTrashInfoSuffix;
    const std::optional<std::string> bytes = ReadTrashFile(rootFd, infoName, kTrashInfoMaxBytes);
    if (!bytes) return StatusFromErrno(errno);
    const std::optional<TrashInfo> info =
        bytes->size() <= kTrashInfoMaxBytes ? ParseTrashInfo(*bytes) : std::nullopt;
    if (!info || !TrashPathAllowed(info->path, home)) {
        if (logRefusal)
            QOLogError(TrashLog(),
                   "the trashed item " + TrashChild(filesPath, name) + " has " +
                       (info ? "a place that may not be put back" : "an info file that does not parse") +
                       ": it stays in the trash");
        return kNodeNoTrashPlaceErr;
    }
    outPlace = home ? info->path : TrashChild(topdir, info->path);
    return 0;
}

} // namespace

// Checks the info file and the recorded path without logging a refusal. It does not look at the
// destination, so `PutBack` can still fail when the old folder is gone or the name is taken.
bool TrashedItemCanBePutBack(int filesFd, const std::string& filesPath, const std::string& name) {
    int rootFd = -1;
    std::string place;
    const OSStatus status = TrashedItemPlace(filesFd, filesPath, name, rootFd, place, false);
    if (rootFd >= 0) close(rootFd);
    return status == 0;
}

OSStatus TrashFolders::PutBack(int filesFd, const std::string& filesPath, const std::string& name,
                               std::string& outPath) {
    const std::string root = TrashParentOf(filesPath);
    int rootFd = -1;
    std::string place;
    const OSStatus found = TrashedItemPlace(filesFd, filesPath, name, rootFd, place, true);
    // A negative descriptor means the trash folder itself could not be opened. Past this point it
    // is open even if `found` is an error, so the closer has to be set up before `found` is
    // returned.
    if (rootFd < 0) return found;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closeRoot{rootFd};
    if (found != 0) return found;
    const std::string infoName = "info/" + name + kTrashInfoSuffix;
    while (place.size() > 1 && place.back() == '/')
        place.pop_back();
    const std::string folder = TrashParentOf(place);
    const std::string itemName = place.substr(place.rfind('/') + 1);
    const int folderFd = OpenTrashFolder(AT_FDCWD, folder.c_str(), true);
    if (folderFd < 0) return StatusFromErrno(errno);
    // An item that now has the old name is not overwritten; the call fails and the trashed item
    // stays. The old folder must still exist, as it is not made again.
    const int renamed = renameat2(filesFd, name.c_str(), folderFd, itemName.c_str(), RENAME_NOREPLACE);
    // Saved before `close`, which may change errno.
    const int error = errno;
    close(folderFd);
    if (renamed != 0) return TrashStatus(error);
    // Removed after the rename has succeeded, so a failed attempt keeps the recorded place and can
    // be repeated.
    unlinkat(rootFd, infoName.c_str(), 0);
    UpdateDirectorySizes(rootFd, root, name, -1, 0);
    outPath = place;
    return 0;
}

// Answers from the info file alone: it must be a regular file, not a link, in the `info` folder
// beside `filesFd`.
bool IsTrashedItem(int filesFd, const std::string& name) {
    const std::string info = "../info/" + name + kTrashInfoSuffix;
    struct stat st;
    return fstatat(filesFd, info.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

void SetTrashTimeForTesting(time_t when) {
    gTrashTime = when;
}

// ---------------------------------------------------------------------------------------------
// Emptying

namespace {

// Removes everything inside the folder `fd` (its device `dev`): folders are emptied through
// descriptors opened without following links, then removed; anything else (links included) is
// unlinked. Entries on another device are left. Answers the first errno met, else 0.
int EmptyTrashFolderContents(int fd, uint64_t dev, const std::string& path, int depth) {
    int first = 0;
    // `closedir` closes the descriptor it was given, so the listing gets a duplicate and `fd`
    // stays usable for the removals below.
    DIR* dir = fdopendir(dup(fd));
    if (!dir) return errno;
    // Names are gathered before anything is removed, since changing a folder while it is being
    // read can disturb the listing. It also closes the listing before the recursion, leaving one
    // descriptor held per level.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        names.emplace_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A mount inside the trash keeps its contents. If it lies in a subfolder, removing that
        // folder then fails, and this is the error reported.
        if (uint64_t(st.st_dev) != dev) continue;
        int error = 0;
        if (S_ISDIR(st.st_mode)) {
            // Each level holds an open descriptor and a stack frame, so nesting is limited;
            // folders deeper than that stay and are reported as ELOOP.
            const int child = depth < 256 ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
            if (child < 0) {
                error = depth < 256 ? errno : ELOOP;
            } else {
                error = EmptyTrashFolderContents(child, dev, path + "/" + name, depth + 1);
                close(child);
                // Tried even after an error inside, but the earlier error is kept because it names
                // the cause better than "not empty" would.
                if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && !error) error = errno;
            }
        } else if (unlinkat(fd, name.c_str(), 0) != 0) {
            error = errno;
        }
        if (error) {
            QOLogError(QOLogDefault(), "Could not remove " + path + "/" + name + " from the trash: " + std::strerror(error));
            if (!first) first = error;
        }
    }
    return first;
}

// Empties one trash folder (the folder holding `files` and `info`).
int EmptyOneTrash(const std::string& root) {
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0) return 0; // no trash there
    int first = 0;
    // `files` is emptied first, so if the process stops during that pass, the items still there
    // have their info files.
    for (const char* part : {"files", "info"}) {
        const int fd = openat(rootFd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0) {
            const int error = EmptyTrashFolderContents(fd, uint64_t(st.st_dev), root + "/" + part, 0);
            if (error && !first) first = error;
        }
        close(fd);
    }
    // Without O_CREAT, so a trash that has no `directorysizes` does not gain one.
    const int sizes = openat(rootFd, "directorysizes", O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (sizes >= 0) close(sizes);
    close(rootFd);
    return first;
}

std::mutex gTrashMountPointsLock;
std::optional<std::vector<std::string>> gTrashMountPointsForTesting;

// The mount points of /proc/self/mountinfo (octal escapes decoded).
std::vector<std::string> TrashMountPoints() {
    {
        std::lock_guard<std::mutex> guard(gTrashMountPointsLock);
        // An empty list given by a test counts as an answer and means no mount points; only an
        // absent value leads to the real file.
        if (gTrashMountPointsForTesting) return *gTrashMountPointsForTesting;
    }
    std::vector<std::string> points;
    FILE* f = fopen("/proc/self/mountinfo", "re");
    if (!f) return points;
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, f) > 0) {
        std::string_view text(line);
        size_t start = 0;
        // Skips four space-separated fields to reach the fifth, the mount point. In `36 35 98:0 /
        // /media/my\040usb rw` the scan stops at `/media/my\040usb`.
        for (int field = 0; field < 4 && start != std::string_view::npos; ++field) {
            start = text.find(' ', start);
            if (start != std::string_view::npos) ++start;
        }
        if (start == std::string_view::npos) continue;
        const size_t end = text.find(' ', start);
        std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string point;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 3 < raw.size()) {
                // Three octal digits form one byte: `\040` is 0 * 64 + 4 * 8 + 0 = 32, a space.
                const int value = (raw[i + 1] - '0') * 64 + (raw[i + 2] - '0') * 8 + (raw[i + 3] - '0');
                point += static_cast<char>(value);
                i += 3;
            } else {
                point += raw[i];
            }
        }
        if (!point.empty() && point[0] == '/') points.push_back(point);
    }
    // `getline` reuses and grows one buffer over all lines, so it is freed once, after the loop.
    free(line);
    fclose(f);
    return points;
}

} // namespace

void SetTrashMountPointsForTesting(std::optional<std::vector<std::string>> points) {
    std::lock_guard<std::mutex> guard(gTrashMountPointsLock);
    gTrashMountPointsForTesting = std::move(points);
}

} // namespace ns

int NodeEmptyTrashes() {
    using namespace ns;
    std::vector<std::string> roots;
    NodeRef homeFiles = nullptr;
    NodeFindFolder(0, kNodeFolderTrash, false, &homeFiles);
    if (homeFiles) roots.push_back(TrashParentOf(AbsolutePath(homeFiles)));
    DisposeNode(homeFiles);
    const std::string uid = std::to_string(geteuid());
    for (const std::string& point : TrashMountPoints()) {
        // The root mount becomes an empty prefix, giving `/.Trash-1000` and not `//.Trash-1000`,
        // which the duplicate check would see as a different path.
        const std::string top = point == "/" ? std::string() : point;
        roots.push_back(top + "/.Trash/" + uid);
        // Both forms are listed for every mount point without checking that they exist;
        // `EmptyOneTrash` answers 0 for a folder it cannot open.
        roots.push_back(top + "/.Trash-" + uid);
    }
    std::sort(roots.begin(), roots.end());
    // A mount point can appear more than once in the list, and `unique` removes neighbours only,
    // hence the sort before it.
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    int first = 0;
    for (const std::string& root : roots) {
        const int error = EmptyOneTrash(root);
        // One trash that fails does not stop the others; the result is the first errno in sorted
        // order, or 0.
        if (error && !first) first = error;
    }
    return first;
}
