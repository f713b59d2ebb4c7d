// The desktop's bookmarks file (any bytes): read, written and read again. Writing what was read
// gives the bytes back exactly; a bookmark is a local absolute path without NUL whose label is
// UTF-8, on a line of at most 64 KiB; a rewrite that reverses the bookmarks, drops the first (each
// of its lines) and adds one gives them in that order, and keeps every other line after the
// bookmark it followed (a bookmark's later lines after it), in their order; a name given to the
// first bookmark is its line's label, or is refused, with every other line as it was.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSFavorites.h"
#include "Platform/Object/QOCheck.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The bookmarks of a text: each path once, in order.
std::vector<std::string> Bookmarks(const ns::BookmarksText& text) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const ns::BookmarkLine& line : text.lines)
        if (line.understood && seen.insert(line.path).second) out.push_back(line.path);
    return out;
}

// The lines that are neither the first bookmark line of a path of `paths` nor a line of a path
// of `removed`, by the bookmark of `paths` they follow ("" for the lines before the first; a
// later line of a bookmark by that bookmark).
std::map<std::string, std::vector<std::string>> OtherLines(const ns::BookmarksText& text,
                                                           const std::unordered_set<std::string>& paths,
                                                           const std::unordered_set<std::string>& removed) {
    std::map<std::string, std::vector<std::string>> out;
    std::unordered_set<std::string> seen;
    std::string anchor;
    for (const ns::BookmarkLine& line : text.lines) {
        if (line.understood && removed.count(line.path)) continue;
        if (line.understood && paths.count(line.path) && seen.insert(line.path).second)
            anchor = line.path;
        else if (line.understood && paths.count(line.path))
            out[line.path].push_back(line.raw); // a later line of a bookmark goes with it
        else
            out[anchor].push_back(line.raw);
    }
    return out;
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ns::BookmarksText text = ns::ParseBookmarks(bytes);
    QO_FATAL_CHECK(ns::WriteBookmarks(text) == bytes, "a file written as it was read changed");
    for (const ns::BookmarkLine& line : text.lines) {
        QO_FATAL_CHECK(line.raw.find('\n') == std::string::npos, "a line holds a newline");
        if (!line.understood) continue;
        QO_FATAL_CHECK(line.raw.size() <= ns::kBookmarkLineMaxBytes, "a line too long was read");
        QO_FATAL_CHECK(!line.path.empty() && line.path[0] == '/' && line.path.find('\0') == std::string::npos,
                       "a bookmark's path is not absolute or holds a NUL");
        QO_FATAL_CHECK(ns::IsValidUTF8(line.label), "a bookmark's label is not UTF-8");
        // A line written for the bookmark reads back as it.
        const ns::BookmarksText again = ns::ParseBookmarks(ns::BookmarkLineFor(line.path, line.label));
        QO_FATAL_CHECK(again.lines.size() == 1 && again.lines[0].understood &&
                           again.lines[0].path == line.path && again.lines[0].label == line.label,
                       "a bookmark's own line reads as another");
    }

    // The rewrite of requests: reversed, the first dropped, a new one added.
    std::vector<std::string> paths = Bookmarks(text);
    std::unordered_set<std::string> removed;
    if (!paths.empty()) {
        removed.insert(paths.front());
        paths.erase(paths.begin());
    }
    std::reverse(paths.begin(), paths.end());
    std::string added = "/added";
    while (std::find(paths.begin(), paths.end(), added) != paths.end() || removed.count(added))
        added += "/x";
    paths.push_back(added);
    const ns::BookmarksText rewritten = ns::RewriteBookmarks(text, paths, removed);
    const ns::BookmarksText read = ns::ParseBookmarks(ns::WriteBookmarks(rewritten));
    const std::unordered_set<std::string> wanted(paths.begin(), paths.end());
    std::vector<std::string> order;
    std::unordered_set<std::string> seen;
    for (const ns::BookmarkLine& line : read.lines) {
        QO_FATAL_CHECK(!line.understood || !removed.count(line.path), "a removed bookmark's line stayed");
        if (line.understood && wanted.count(line.path) && seen.insert(line.path).second)
            order.push_back(line.path);
    }
    QO_FATAL_CHECK(order == paths, "the rewritten bookmarks are not in the order asked");
    QO_FATAL_CHECK(OtherLines(read, wanted, removed) == OtherLines(text, wanted, removed),
                   "a line not understood was lost or left its bookmark");

    // A name given to the first bookmark (the bytes of the input's last line, any bytes): taken,
    // it is that line's label with its URI as written and every other line as it was; refused,
    // nothing changed.
    const std::vector<std::string> before = Bookmarks(text);
    if (before.empty() || text.lines.empty()) return;
    const std::string label = text.lines.back().raw;
    ns::BookmarksText relabelled = text;
    const bool taken = ns::RelabelBookmark(relabelled, before.front(), label);
    const ns::BookmarksText back = ns::ParseBookmarks(ns::WriteBookmarks(relabelled));
    QO_FATAL_CHECK(back.lines.size() == text.lines.size(), "a name changed the number of lines");
    QO_FATAL_CHECK(Bookmarks(back) == before, "a name changed the bookmarks");
    bool first = true;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const bool named = taken && first && text.lines[i].understood && text.lines[i].path == before.front();
        if (!named) {
            QO_FATAL_CHECK(back.lines[i].raw == text.lines[i].raw, "a name changed another line");
            continue;
        }
        first = false;
        const std::string& raw = text.lines[i].raw;
        const std::string uri = raw.substr(0, raw.find(' '));
        QO_FATAL_CHECK(back.lines[i].understood && back.lines[i].label == label &&
                           back.lines[i].raw.compare(0, uri.size(), uri) == 0,
                       "a name taken is not the line's label, or its URI changed");
    }
    QO_FATAL_CHECK(taken || ns::WriteBookmarks(relabelled) == bytes, "a refused name changed the file");
}
