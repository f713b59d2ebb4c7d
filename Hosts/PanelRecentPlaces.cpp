/*
 * Turns the desktop's recently-used list into a short list of the folders holding those files.
 * Control runs from PanelRecentPlaceURLs through PanelRecentPlacesFromFile, which reads the list
 * under a size limit, to PanelRecentPlacesFromBookmarkData, which parses, sorts and filters it. A
 * list that cannot be read or parsed gives an empty result, not an error. Folders travel as path
 * strings and become URLs only at the end.
 */
#include "Hosts/PanelRecentPlaces.h"

#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <set>

namespace {

// The time is in Unix seconds; an entry without a modification date keeps 0 and so sorts behind
// those dated after 1970.
struct RecentEntry {
    int64_t modified = 0;
    std::string path;
};

// The local path of a `file://` URI without a host (or with "localhost"), else nothing.
std::string RecentLocalPathOfURI(const char* uri) {
    if (!uri || !g_str_has_prefix(uri, "file://")) return {};
    gchar* host = nullptr;
    // Gives null for a malformed URI and undoes percent escapes, so the path is raw file name
    // bytes that need not be UTF-8. Both strings belong to the caller, and g_free accepts null.
    gchar* path = g_filename_from_uri(uri, &host, nullptr);
    std::string result;
    if (path && path[0] == '/' && (!host || g_strcmp0(host, "localhost") == 0)) result = path;
    g_free(host);
    g_free(path);
    return result;
}

bool RecentIsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::vector<std::string> PanelRecentPlacesFromBookmarkData(std::string_view bytes) {
    std::vector<std::string> places;
    if (bytes.empty()) return places;
    std::unique_ptr<GBookmarkFile, void (*)(GBookmarkFile*)> file(g_bookmark_file_new(),
                                                                  g_bookmark_file_free);
    if (!g_bookmark_file_load_from_data(file.get(), bytes.data(), bytes.size(), nullptr)) return places;
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(file.get(), &count);
    std::vector<RecentEntry> entries;
    for (gsize i = 0; i < count; ++i) {
        std::string path = RecentLocalPathOfURI(uris[i]);
        if (path.empty()) continue;
        RecentEntry entry;
        // The date belongs to the bookmark file, so it is not released here.
        if (GDateTime* modified = g_bookmark_file_get_modified_date_time(file.get(), uris[i], nullptr))
            entry.modified = g_date_time_to_unix(modified);
        entry.path = std::move(path);
        entries.push_back(std::move(entry));
    }
    g_strfreev(uris);
    // Entries with equal times keep the list's own order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RecentEntry& a, const RecentEntry& b) { return a.modified > b.modified; });
    std::set<std::string> taken;
    for (const RecentEntry& entry : entries) {
        // Only accepted folders count towards the limit. Files /a/x, /b/y and /a/z, newest first,
        // give /a and /b: the second /a is found in the taken set and uses up no place.
        if (places.size() >= kPanelRecentPlacesLimit) break;
        gchar* parent = g_path_get_dirname(entry.path.c_str());
        std::string folder(parent);
        g_free(parent);
        // A URL here names a path by its UTF-8 text, so a folder whose name is not UTF-8 is passed
        // over.
        if (folder.empty() || folder[0] != '/' || taken.count(folder) ||
            !g_utf8_validate(folder.data(), static_cast<gssize>(folder.size()), nullptr) ||
            !RecentIsFolder(folder))
            continue;
        taken.insert(folder);
        places.push_back(std::move(folder));
    }
    return places;
}

std::string PanelRecentlyUsedFilePath() {
    gchar* path = g_build_filename(g_get_user_data_dir(), "recently-used.xbel", nullptr);
    std::string result(path);
    g_free(path);
    return result;
}

std::vector<std::string> PanelRecentPlacesFromFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    std::string bytes;
    bool tooLarge = false;
    // Examines the descriptor already open, so the check and the read concern the same file.
    // Anything but a regular file leaves the bytes empty and gives no places.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (static_cast<uint64_t>(st.st_size) >= kPanelRecentPlacesMaxFileBytes) {
            tooLarge = true;
        } else {
            // Read at most the limit even when the file grows meanwhile.
            bytes.resize(kPanelRecentPlacesMaxFileBytes);
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                done += static_cast<size_t>(got);
            }
            // A full buffer means the file reached the limit while it was being read; its text may
            // be cut off, so it is treated like one that was too large from the start.
            if (done >= kPanelRecentPlacesMaxFileBytes) tooLarge = true;
            bytes.resize(done);
        }
    }
    ::close(fd);
    if (tooLarge) {
        static std::atomic<bool> sLogged{false};
        // The atomic exchange lets exactly one caller see false, even when several threads get
        // here together.
        if (!sLogged.exchange(true))
            QOLogMessage(
                "rovan-panel: the recently-used list is 4 MiB or larger; no recent places are shown");
        return {};
    }
    return PanelRecentPlacesFromBookmarkData(bytes);
}

QOArray* PanelRecentPlaceURLs() {
    QOMutableArray* urls = QOMutableArray::mutableArray();
    for (const std::string& folder : PanelRecentPlacesFromFile(PanelRecentlyUsedFilePath())) {
        // A folder for which no URL can be made is left out, so the array may be shorter than the
        // list of places.
        if (QOURL* url = QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())))
            urls->addObject(url);
    }
    return urls;
}
