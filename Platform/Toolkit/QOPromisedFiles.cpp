#include "Platform/Toolkit/QOPromisedFiles.h"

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

std::atomic<bool> gPromisedRenameOff{false};

// The next free name in the folder: `name`, then "stem 2.ext", "stem 3.ext", …
std::string PromisedCandidateName(const std::string& name, int n) {
    if (n < 2) return name;
    const size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string stem = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    return stem + " " + std::to_string(n) + ext;
}

// Data of an open regular file into another: a clone, else copy_file_range, else read and write.
int PromisedCopyData(int in, int out, off_t size) {
    if (ioctl(out, FICLONE, in) == 0) return 0;
    off_t pos = 0;
    bool useRange = true;
    std::vector<char> buffer;
    while (pos < size) {
        const size_t want = size_t(std::min<off_t>(size - pos, off_t(1) << 20));
        ssize_t got;
        if (useRange) {
            off_t inPos = pos, outPos = pos;
            got = copy_file_range(in, &inPos, out, &outPos, want, 0);
            if (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                useRange = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(size_t(1) << 20);
            got = pread(in, buffer.data(), want, pos);
            for (ssize_t done = 0; got > 0 && done < got;) {
                const ssize_t w = pwrite(out, buffer.data() + done, size_t(got - done), pos + done);
                if (w < 0) return errno;
                done += w;
            }
        }
        if (got < 0) return errno;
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
        if (renameat2(fromDir, from.c_str(), toDir, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            *placed = candidate;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

} // namespace

bool QOIsPromisedFileNameAcceptable(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string QOMakePromiseFolder(const std::string& parent, int* error) {
    std::string base = parent;
    if (base.empty()) {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        const char* tmp = getenv("TMPDIR");
        base = runtime && *runtime ? runtime : tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/rovan-promise-XXXXXX";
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
    if (fstatat(sourceDirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EPERM;
    std::string placed;
    if (!gPromisedRenameOff.load()) {
        const int e = PromisedRenameNoReplace(sourceDirFd, name, destinationDirFd, name, &placed);
        if (e == 0) {
            if (placedName) *placedName = placed;
            return 0;
        }
        if (e != EXDEV) return e;
    }
    // Across file systems: copy under a hidden name, flush, then rename into place.
    const int in = openat(sourceDirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat opened;
    if (fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino) {
        close(in);
        return EPERM;
    }
    static std::atomic<unsigned> counter{0};
    const std::string hidden =
        ".rovan-promise-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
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
        const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
        futimens(out, times);
        if (fsync(out) != 0) e = errno;
    }
    close(in);
    if (close(out) != 0 && !e) e = errno;
    if (!e) e = PromisedRenameNoReplace(destinationDirFd, hidden, destinationDirFd, name, &placed);
    if (e) {
        unlinkat(destinationDirFd, hidden.c_str(), 0);
        return e;
    }
    unlinkat(sourceDirFd, name.c_str(), 0);
    if (placedName) *placedName = placed;
    return 0;
}

void QOSetPromisedFileRenameOffForTesting(bool off) { gPromisedRenameOff = off; }
