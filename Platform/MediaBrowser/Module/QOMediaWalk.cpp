// The media browser's folders and their walk: the user's XDG directory of a type, and the files
// of that type inside it, read with openat and getdents64 so that no link is ever followed.
#include "Platform/MediaBrowser/QOMediaBrowserView.h"

#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <glib.h>

#include <cstring>
#include <string_view>

namespace {

constexpr off_t kMediaUserDirsLimit = 64 * 1024;
constexpr int kMediaWalkDepthLimit = 16;

// The kernel's record of getdents64.
struct MediaDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

const QOString* MediaTypeForBrowserType(uint64_t type) {
    switch (type) {
    case kQOMediaBrowserTypeMusic:
        return kQOTypeAudio;
    case kQOMediaBrowserTypePhotos:
        return kQOTypeImage;
    case kQOMediaBrowserTypeMovies:
        return kQOTypeMovie;
    default:
        return nullptr;
    }
}

// The value of `XDG_<key>_DIR` in the text of a user-dirs.dirs file, as the desktop's format has
// it: lines `XDG_NAME_DIR="$HOME/rest"` or `XDG_NAME_DIR="/absolute"`, white space before the
// name and around "=" allowed, a backslash taking the next character as it is, the last line of a
// name winning; anything else is skipped. "" when the file names none.
std::string MediaUserDirFromText(std::string_view text, std::string_view key, const std::string& home) {
    std::string found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::string name = "XDG_" + std::string(key) + "_DIR";
        if (line.compare(i, name.size(), name) != 0) continue;
        i += name.size();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] != '"') continue;
        ++i;
        std::string value;
        bool relative = false;
        if (line.compare(i, 5, "$HOME") == 0 && (i + 5 >= line.size() || line[i + 5] == '/' || line[i + 5] == '"')) {
            relative = true;
            i += 5;
        } else if (i >= line.size() || line[i] != '/') {
            continue;
        }
        bool closed = false;
        for (; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        if (!closed || value.find('\0') != std::string::npos) continue;
        found = relative ? home + value : value;
    }
    return found;
}

std::string MediaUserFolderForType(uint64_t type) {
    const char* key = nullptr;
    switch (type) {
    case kQOMediaBrowserTypeMusic:
        key = "MUSIC";
        break;
    case kQOMediaBrowserTypePhotos:
        key = "PICTURES";
        break;
    case kQOMediaBrowserTypeMovies:
        key = "VIDEOS";
        break;
    default:
        return std::string();
    }
    // Read here rather than through GLib's cache of the special folders, which would have to be
    // reloaded for each question: its reload is not safe beside other threads and leaks what a
    // file naming a folder twice gave.
    const std::string file = std::string(g_get_user_config_dir()) + "/user-dirs.dirs";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::string();
    struct stat st {};
    // Only a small regular file is read: a missing, odd or large one gives no folder.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= kMediaUserDirsLimit) {
        ::close(fd);
        return std::string();
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    std::string home = g_get_home_dir();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    std::string path = MediaUserDirFromText(text, key, home);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A directory set to the home folder itself is switched off.
    if (path.empty() || path[0] != '/' || path == home || path == "/") return std::string();
    return path;
}

bool MediaNameIsOfType(const char* name, uint64_t type) {
    const QOString* wanted = MediaTypeForBrowserType(type);
    if (!wanted || !name || name[0] == '.') return false;
    const char* dot = std::strrchr(name, '.');
    if (!dot || !dot[1]) return false;
    QOAutoreleasePool pool;
    QOString* extension = QOString::stringWithUTF8String(dot + 1);
    if (!extension) return false;
    QOString* identifier = QOTypeIdentifierForFilenameExtension(extension);
    return identifier && QOTypeConformsTo(identifier, wanted);
}

struct MediaWalkState {
    uint64_t type;
    size_t batchSize;
    const std::function<void(std::vector<QOMediaWalkEntry>&&)>& onBatch;
    const std::function<void(const std::string&)>& onFolder;
    const std::atomic<bool>* cancel;
    std::vector<QOMediaWalkEntry> batch;
    size_t found = 0;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void flush() {
        if (batch.empty()) return;
        if (onBatch) onBatch(std::move(batch));
        batch.clear();
    }
};

void MediaWalkDescriptor(int fd, const std::string& path, int depth, MediaWalkState& state) {
    if (state.onFolder) state.onFolder(path);
    alignas(8) char buffer[32768];
    for (;;) {
        if (state.cancelled()) return;
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) return;
        for (long offset = 0; offset < n;) {
            auto* entry = reinterpret_cast<MediaDirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.') continue; // hidden, "." and ".."
            unsigned char kind = entry->d_type;
            if (kind == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                kind = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            if (kind == DT_REG) {
                if (!MediaNameIsOfType(name, state.type)) continue;
                state.batch.push_back({path + "/" + name, name});
                ++state.found;
                if (state.batch.size() >= state.batchSize) state.flush();
            } else if (kind == DT_DIR && depth < kMediaWalkDepthLimit) {
                const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0) continue;
                MediaWalkDescriptor(child, path + "/" + name, depth + 1, state);
                ::close(child);
            }
        }
    }
}

size_t MediaWalkFolder(const std::string& folder, uint64_t type, size_t batchSize,
                       const std::function<void(std::vector<QOMediaWalkEntry>&&)>& onBatch,
                       const std::function<void(const std::string&)>& onFolder,
                       const std::atomic<bool>* cancel) {
    if (folder.empty() || !MediaTypeForBrowserType(type)) return 0;
    // The folder itself is the user's choice and may be a link; nothing below it is followed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    MediaWalkState state{type, batchSize ? batchSize : 1, onBatch, onFolder, cancel, {}, 0};
    MediaWalkDescriptor(fd, folder, 0, state);
    ::close(fd);
    if (!state.cancelled()) state.flush();
    return state.found;
}

const QOMediaWalkFunctions kMediaWalkFunctions = {&MediaUserFolderForType, &MediaNameIsOfType,
                                                  &MediaWalkFolder};

} // namespace

extern "C" __attribute__((visibility("default"))) const QOMediaWalkFunctions*
RovanMediaBrowserWalkFunctions() {
    return &kMediaWalkFunctions;
}
