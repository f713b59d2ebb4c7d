/*
 * Brings files that a drag source wrote into a private folder into the folder of a drop.
 * QOReceivePromisedFiles turns pasteboard items into local paths, QOMovePromisedFilesInto checks
 * and opens the folder of each path, and QOMovePromisedFile moves one file between two open
 * directories, by rename or else by copy. Errors rise as errno values as far as the list step,
 * which turns them into a count. The mutable state shared between calls is two atomics: the test
 * switch and the counter behind the hidden names.
 */
#include "Platform/Toolkit/QOPromisedFiles.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODropData.h"
#include "Platform/Toolkit/QOPasteboard.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// While true, a move skips the rename and goes straight to the copy, as if the rename had answered
// EXDEV.
std::atomic<bool> gPromisedRenameOff{false};

// The next free name in the folder: `name`, then "stem 2.ext", "stem 3.ext", …
std::string PromisedCandidateName(const std::string& name, int n) {
    if (n < 2) return name;
    const size_t dot = name.rfind('.');
    // A dot at index 0 starts a hidden name, not an extension: ".profile" gives ".profile 2",
    // while "a.tar.gz" splits at its last dot and gives "a.tar 2.gz".
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string stem = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    return stem + " " + std::to_string(n) + ext;
}

// Data of an open regular file into another: a clone, else copy_file_range, else read and write.
int PromisedCopyData(int in, int out, off_t size) {
    // A clone shares the whole file's blocks at once. Any failure falls through to the loop, which
    // starts at offset 0.
    if (ioctl(out, FICLONE, in) == 0) return 0;
    off_t pos = 0;
    bool useRange = true;
    std::vector<char> buffer;
    while (pos < size) {
        // At most 1 MiB a turn, which is also the size of the buffer below, so a read can't
        // overrun it.
        const size_t want = size_t(std::min<off_t>(size - pos, off_t(1) << 20));
        ssize_t got;
        if (useRange) {
            // The call advances the offsets it is given, so it gets copies, and pos moves only by
            // the count answered. The descriptors' own positions stay unused, which lets the other
            // way of copying take over at pos.
            off_t inPos = pos, outPos = pos;
            got = copy_file_range(in, &inPos, out, &outPos, want, 0);
            // These errors mean that this pair of files can't be copied this way. The same
            // position is tried again with pread, which then serves for the rest of the file;
            // other errors end the copy below.
            if (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                useRange = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(size_t(1) << 20);
            got = pread(in, buffer.data(), want, pos);
            // A write may take less than it is offered: with 1000 bytes read and 600 written, the
            // next turn writes 400 at pos + 600.
            for (ssize_t done = 0; got > 0 && done < got;) {
                const ssize_t w = pwrite(out, buffer.data() + done, size_t(got - done), pos + done);
                if (w < 0) return errno;
                done += w;
            }
        }
        if (got < 0) return errno;
        // The input ended before `size`; without this stop the loop would turn for ever.
        if (got == 0) break;
        pos += got;
    }
    return 0;
}

// Renames `from` of `fromDir` into `toDir` under `name` or the first free numbered name, without
// replacing anything.
int PromisedRenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& name,
                            std::string* placed) {
    for (int n = 1; n < 100000; n++) {
        const std::string candidate = PromisedCandidateName(name, n);
        // The kernel tests for the name and takes it in one step, so nobody can claim it in
        // between. With "a.txt" and "a 2.txt" taken, the third turn places "a 3.txt".
        if (renameat2(fromDir, from.c_str(), toDir, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            *placed = candidate;
            return 0;
        }
        // Only a taken name is worth another number. EXDEV in particular must come out at once,
        // since the caller chooses the copy by it.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// A folder QOMakePromiseFolder makes: "rovan-promise-" and mkdtemp's six letters or digits.
bool PromiseFolderNameIsOurs(const std::string& name) {
    static const std::string kPrefix = "rovan-promise-";
    // The exact length, 14 + 6 = 20 characters, also keeps the comparison and the loop within the
    // name.
    if (name.size() != kPrefix.size() + 6 || name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    for (size_t i = kPrefix.size(); i < name.size(); i++) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

} // namespace

// The view keeps an embedded NUL visible; once passed on as a C string, the name would end there
// and mean another file.
bool QOIsPromisedFileNameAcceptable(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string QOMakePromiseFolder(const std::string& parent, int* error) {
    std::string base = parent;
    if (base.empty()) {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        const char* tmp = getenv("TMPDIR");
        // A variable that is set but empty counts as unset.
        base = runtime && *runtime ? runtime : tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/rovan-promise-XXXXXX";
    // mkdtemp writes over the six X's in place, so `pattern` becomes the folder's path.
    // PromiseFolderNameIsOurs depends on this prefix and length: change them together.
    if (!mkdtemp(pattern.data())) {
        if (error) *error = errno;
        return {};
    }
    // mkdtemp makes it 0700 already; the umask cannot widen it, but say it plainly.
    chmod(pattern.c_str(), 0700);
    if (error) *error = 0;
    return pattern;
}

int QOMovePromisedFile(int sourceDirFd, const std::string& name, int destinationDirFd, std::string* placedName) {
    if (!QOIsPromisedFileNameAcceptable(name)) return EINVAL;
    struct stat st;
    // Links are not followed, so a symbolic link is judged as a link and refused, whatever it
    // points to.
    if (fstatat(sourceDirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EPERM;
    std::string placed;
    if (!gPromisedRenameOff.load()) {
        const int e = PromisedRenameNoReplace(sourceDirFd, name, destinationDirFd, name, &placed);
        if (e == 0) {
            if (placedName) *placedName = placed;
            return 0;
        }
        // EXDEV is the one rename error that a copy can get round.
        if (e != EXDEV) return e;
    }
    // Across file systems: copy under a hidden name, flush, then rename into place.
    const int in = openat(sourceDirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat opened;
    // The name may have come to mean something else since the first look, so the open file is
    // judged again; size, mode and times are taken from it.
    if (fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino) {
        close(in);
        return EPERM;
    }
    static std::atomic<unsigned> counter{0};
    const std::string hidden =
        ".rovan-promise-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // O_EXCL turns an existing entry of this name into an error instead of writing over it. Mode
    // 0600 keeps the unfinished copy to its owner until fchmod gives it the source's mode.
    const int out = openat(destinationDirFd, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600);
    if (out < 0) {
        const int e = errno;
        close(in);
        return e;
    }
    int e = PromisedCopyData(in, out, opened.st_size);
    if (!e && fchmod(out, opened.st_mode & 07777) != 0) e = errno;
    if (!e) {
        // Times are set after the data, because writing would change them again. A refusal here
        // doesn't stop the move, but a failed flush does, so the final name appears only after the
        // flush.
        const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
        futimens(out, times);
        if (fsync(out) != 0) e = errno;
    }
    close(in);
    // Closing can report a late write error; an earlier error takes precedence.
    if (close(out) != 0 && !e) e = errno;
    // Both ends are in the destination folder, so this rename can't cross file systems.
    if (!e) e = PromisedRenameNoReplace(destinationDirFd, hidden, destinationDirFd, name, &placed);
    if (e) {
        unlinkat(destinationDirFd, hidden.c_str(), 0);
        return e;
    }
    // The source goes last, so a failure in any earlier step leaves it in place.
    unlinkat(sourceDirFd, name.c_str(), 0);
    if (placedName) *placedName = placed;
    return 0;
}

std::vector<std::string> QOMovePromisedFilesInto(const std::vector<std::string>& promisedPaths, int destinationDirFd,
                                                 size_t* failures) {
    std::vector<std::string> names;
    size_t failed = 0;
    for (const std::string& path : promisedPaths) {
        const size_t slash = path.rfind('/');
        // "/run/rovan-promise-Ab12Cd/a.txt" gives the folder "/run/rovan-promise-Ab12Cd" and the
        // name "a.txt". A file directly under the root gives an empty folder, which the prefix
        // check refuses.
        const std::string folder = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        const size_t folderSlash = folder.rfind('/');
        const std::string folderName = folderSlash == std::string::npos ? folder : folder.substr(folderSlash + 1);
        if (path.empty() || path.front() != '/' || !PromiseFolderNameIsOurs(folderName) ||
            !QOIsPromisedFileNameAcceptable(name)) {
            failed++;
            continue;
        }
        const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        // Owner and mode are read from the open descriptor that the move then uses, so the folder
        // checked is the folder read from.
        if (dirFd < 0 || fstat(dirFd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 0777) != 0700) {
            if (dirFd >= 0) close(dirFd);
            failed++;
            continue;
        }
        std::string placed;
        if (QOMovePromisedFile(dirFd, name, destinationDirFd, &placed) == 0)
            names.push_back(placed);
        else
            failed++;
        close(dirFd);
    }
    if (failures) *failures = failed;
    return names;
}

QOArray* QOReceivePromisedFiles(QOPasteboard* pasteboard, QOURL* destination) {
    QOMutableArray* names = QOMutableArray::mutableArray();
    QOString* folder = destination && destination->isFileURL() ? destination->path() : nullptr;
    QOArray* items = pasteboard ? pasteboard->pasteboardItems() : nullptr;
    // Early exits answer the empty array, not null.
    if (!folder || !items) return names;
    std::vector<std::string> paths;
    for (QOUInteger i = 0; i < items->count(); i++) {
        auto* item = static_cast<QOPasteboardItem*>(items->objectAtIndex(i));
        if (!item->availableTypeFromArray(QOArray::arrayWithObject(QOPasteboardTypeFilePromiseURL))) continue;
        QOData* data = item->dataForType(QOPasteboardTypeFilePromiseURL);
        if (!data) continue;
        std::string path;
        // The view borrows the bytes of `data` and is used only within this turn.
        const std::string_view uri(reinterpret_cast<const char*>(data->bytes()), data->length());
        if (QOLocalPathOfFileURI(uri, QODropLocalHostName(), &path)) paths.push_back(std::move(path));
    }
    // One descriptor serves all the files, so they land in the same folder even if its path is
    // renamed meanwhile.
    const int dirFd = open(folder->utf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return names;
    for (const std::string& name : QOMovePromisedFilesInto(paths, dirFd, nullptr))
        names->addObject(QOString::stringWithUTF8String(name.c_str()));
    close(dirFd);
    return names;
}

// Holds for the whole process until set back.
void QOSetPromisedFileRenameOffForTesting(bool off) { gPromisedRenameOff = off; }
