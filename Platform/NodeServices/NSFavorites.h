// The favourites container's store (NSFavorites.cpp): the desktop's bookmarks file
// ($XDG_CONFIG_HOME/gtk-3.0/bookmarks, one "URI[ label]" a line) and a list of the layer's own
// ($XDG_DATA_HOME/rovan/sidebar-favorites.plist) for what a line cannot hold. Inside the layer
// (and its tests, fuzz target and benchmark).
#pragma once

#include "Platform/NodeServices/NSInternal.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ns {

// Limits of outside input: a longer line is kept as it is but not read as a bookmark; a larger
// file is read no further, and is then never rewritten.
inline constexpr size_t kBookmarkLineMaxBytes = 64 * 1024;
inline constexpr size_t kBookmarksFileMaxBytes = 4u << 20;

// One line of a bookmarks file.
struct BookmarkLine {
    std::string raw;         // the line's bytes, without its newline
    bool understood = false; // a bookmark of a local item: a file URI of an absolute path
    std::string path;        // understood: the path's bytes (the URI decoded by the layer's rules)
    std::string label;       // understood: the label after the first space (valid UTF-8), or empty
};

struct BookmarksText {
    std::vector<BookmarkLine> lines;
    bool finalNewline = true; // the last line ended with a newline (or there was none)
};

// Reads the lines of a bookmarks file's bytes: every line kept, the understood ones decoded. A
// line longer than kBookmarkLineMaxBytes, with a URI that is not a local file's, with a label
// that is not UTF-8, or with NUL bytes is kept and not understood.
BookmarksText ParseBookmarks(std::string_view bytes);
// The lines of a bookmarks file (at most kBookmarksFileMaxBytes of it, opened without following a
// final link); *whole false when there was more or it could not be read. A missing file has no
// lines and is whole.
BookmarksText ReadBookmarksFile(const std::string& path, bool* whole);
// The bytes of the lines, each ending with a newline (the last one as it was read).
std::string WriteBookmarks(const BookmarksText& text);
// A new line for a path: its file URI (escaped as the desktop escapes them) and the label after a
// space when there is one.
std::string BookmarkLineFor(std::string_view path, std::string_view label);
// Whether a line can hold the label for the bookmark of `uri`: valid UTF-8 without a line break
// or NUL, the line within kBookmarkLineMaxBytes.
bool IsUsableBookmarkLabel(std::string_view uri, std::string_view label);
// The first line of the bookmark of `path` gets `label` (empty: none) in place of its own, its URI
// as it was written; false, with nothing changed, when no line is that bookmark's or the label is
// not usable.
bool RelabelBookmark(BookmarksText& text, std::string_view path, std::string_view label);

// The lines of `text` with its bookmarks in the order of `paths` and without those of `removed`
// (paths' bytes; every line of a removed path goes): a wanted path's later lines go with its
// first, every other line (bookmarks of paths in neither included) stays after the bookmark line
// it followed (a removed line's followers go to the line before it), a path the text lacks gets
// a new line where it stands. The rewrite of a request.
BookmarksText RewriteBookmarks(const BookmarksText& text, const std::vector<std::string>& paths,
                               const std::unordered_set<std::string>& removed);

// The bytes the store writes for its own list as read from `bytes`; nothing for bytes that are
// no list of entries (the store reads such a list as empty and keeps the file aside).
std::optional<std::string> FavoritesListAsWritten(std::string_view bytes);

// Tests: the store reads its files again now and posts what changed (it also does on every event
// of the files' folders, the mounts and the favourites' folders); returns once it has.
void RefreshFavoritesForTesting();

} // namespace ns
