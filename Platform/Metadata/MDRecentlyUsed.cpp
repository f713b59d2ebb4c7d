// The desktop's recently used list ($XDG_DATA_HOME/recently-used.xbel), read with GLib's
// bookmark-file reader: the last-used date of each local file it names.
#include "Platform/Metadata/MDQueryInternal.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace mdq {

namespace {

// Seconds between 1970 and 2001.
constexpr double kUnixTo2001 = 978307200.0;

// A relative XDG_DATA_HOME is ignored just like an unset one. With HOME=/home/u the result is then
// /home/u/.local/share/recently-used.xbel; an empty HOME falls through to GLib's home directory.
std::string ListPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/recently-used.xbel";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : g_get_home_dir()) + "/.local/share/recently-used.xbel";
}

// The entries of a loaded list: each local file's path and the latest of its dates.
std::unordered_map<std::string, double> EntriesOf(GBookmarkFile* file) {
    std::unordered_map<std::string, double> entries;
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(file, &count);
    for (gsize i = 0; i < count; ++i) {
        gchar* path = g_filename_from_uri(uris[i], nullptr, nullptr);
        // Null for a URI that names no local file, such as an http one; it is skipped.
        if (!path) continue;
        // -1 marks "no date yet". An entry with no dates, or only dates before 1970, stays below
        // zero and is left out.
        double latest = -1;
        for (auto get : {g_bookmark_file_get_visited_date_time, g_bookmark_file_get_modified_date_time,
                         g_bookmark_file_get_added_date_time}) {
            // GLib keeps ownership of the date, so it must not be unreferenced here.
            GDateTime* at = get(file, uris[i], nullptr);
            if (!at) continue;
            const double seconds = double(g_date_time_to_unix(at)) + g_date_time_get_microsecond(at) / 1e6;
            if (seconds > latest) latest = seconds;
        }
        if (latest >= 0) {
            const double used = latest - kUnixTo2001;
            // Two URIs can decode to the same path, so a later one replaces the date only if it is
            // newer. A Unix time of 978307260 is stored as 60.
            auto [it, inserted] = entries.emplace(path, used);
            if (!inserted && used > it->second) it->second = used;
        }
        g_free(path);
    }
    g_strfreev(uris);
    return entries;
}

// The last list read and the file stamp it was read under, all guarded by the lock. A missing file
// is stamped -1, -1, 0.
struct Recents {
    std::mutex lock;
    std::string path;
    int64_t mtime = -1;
    int64_t size = -1;
    uint64_t inode = 0;
    std::unordered_map<std::string, double> entries;
};

Recents& TheRecents() {
    static Recents* recents = new Recents;
    return *recents;
}

} // namespace

std::optional<double> RecentlyUsedDate(const std::string& path) {
    Recents& r = TheRecents();
    const std::string listPath = ListPath();
    struct stat st;
    // Taken before the load: if the file changes in between, the older stamp no longer matches at
    // the next call and the list is read again.
    const bool present = ::stat(listPath.c_str(), &st) == 0;
    std::lock_guard lock(r.lock);
    const int64_t mtime = present ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : -1;
    const int64_t size = present ? int64_t(st.st_size) : -1;
    const uint64_t inode = present ? uint64_t(st.st_ino) : 0;
    if (listPath != r.path || mtime != r.mtime || size != r.size || inode != r.inode) {
        // The stamp is recorded even if loading fails, so an unreadable list counts as empty and
        // is not parsed again until it changes.
        r.path = listPath;
        r.mtime = mtime;
        r.size = size;
        r.inode = inode;
        r.entries.clear();
        if (present) {
            GBookmarkFile* file = g_bookmark_file_new();
            if (g_bookmark_file_load_from_file(file, listPath.c_str(), nullptr)) r.entries = EntriesOf(file);
            g_bookmark_file_free(file);
        }
    }
    const auto found = r.entries.find(path);
    if (found == r.entries.end()) return std::nullopt;
    return found->second;
}

size_t RecentlyUsedParseForTesting(const char* bytes, size_t length) {
    GBookmarkFile* file = g_bookmark_file_new();
    size_t count = 0;
    // Counts distinct paths with a usable date, not bookmarks; bytes that don't parse give 0.
    if (g_bookmark_file_load_from_data(file, bytes, length, nullptr)) count = EntriesOf(file).size();
    g_bookmark_file_free(file);
    return count;
}

} // namespace mdq
