// The desktop's shared thumbnail cache: one PNG per file and size level under
// `$XDG_CACHE_HOME/thumbnails/<level>/`, named by the MD5 of the file's canonical URI, carrying
// the file's URI and modification time in its text chunks. Any program's entry is used when it
// matches the file; ours are written so that every other program accepts them. Failures are
// recorded under `fail/rovankit-<version>/` so that a file that cannot be thumbnailed is not
// tried again until it changes.
//
// Everything here is a plain function of its arguments and the environment; nothing is cached
// in memory, so an entry another program writes or removes is seen at once.
#pragma once

#include "Platform/Graphics/GXBase.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The levels, smallest first.
struct OVThumbnailCacheLevel {
    const char* folder; // "normal", "large", "x-large", "xx-large"
    uint32_t pixels;    // 128, 256, 512, 1024
};
const std::vector<OVThumbnailCacheLevel>& OVThumbnailCacheLevels();
// The index of the smallest level whose side holds `pixels` (the largest level beyond 1024).
size_t OVThumbnailCacheLevelIndexForPixels(double pixels);

// The version our fail records are filed under and the "Software" our entries name.
extern const char* const kOVThumbnailSoftwareVersion;
extern const char* const kOVThumbnailSoftware;

// `$XDG_CACHE_HOME/thumbnails` (`~/.cache/thumbnails` without it).
std::string OVThumbnailCacheRoot();
// The canonical "file://" URI of a path (made absolute, "." and ".." removed, no link
// followed); empty for an empty path.
std::string OVThumbnailCanonicalURI(const std::string& path);
// The MD5 of the URI in lower-case hex, plus ".png".
std::string OVThumbnailCacheFileName(const std::string& uri);
std::string OVThumbnailCacheEntryPath(const std::string& uri, size_t level);
std::string OVThumbnailCacheFailurePath(const std::string& uri);
// Whether the canonical path lies inside the cache root: such files get no thumbnail (thumbnails
// of thumbnails would multiply without end).
bool OVThumbnailPathIsInsideCache(const std::string& path);

// What an entry must match: the file's URI, its modification time in whole seconds, and its
// size, which is checked only when the entry states one.
struct OVThumbnailSourceFacts {
    std::string path;
    std::string uri;
    int64_t mtime = 0;
    int64_t size = 0;
    std::string mimeType;
};
// The facts of a regular file at the path (by `stat`); none for anything else.
std::optional<OVThumbnailSourceFacts> OVThumbnailSourceFactsForPath(const std::string& path);

// A PNG's header and text chunks, read without decoding pixels. `complete` when the chunks run
// to the IEND chunk within the bytes, each chunk's length in bounds.
struct OVThumbnailPNGInfo {
    uint32_t width = 0, height = 0;
    uint8_t bitDepth = 0, colorType = 0;
    std::map<std::string, std::string> text; // tEXt and uncompressed iTXt chunks; first wins
    bool complete = false;
};
// False when the bytes are not a PNG (signature, IHDR first).
bool OVThumbnailReadPNGInfo(const uint8_t* bytes, size_t length, OVThumbnailPNGInfo* out);

enum class OVThumbnailEntryVerdict {
    kValid,
    kNotPNG,     // not a PNG, or its header is unreadable
    kTruncated,  // the chunks end before IEND
    kTooLarge,   // wider or higher than the level, or of no size
    kOtherURI,   // Thumb::URI missing or another file's
    kOtherMTime, // Thumb::MTime missing, unreadable or another time
    kOtherSize,  // Thumb::Size stated and another size
};
// Whether an entry's bytes stand for the file at a level of `maxPixels` a side.
OVThumbnailEntryVerdict OVThumbnailValidateEntry(const uint8_t* bytes, size_t length,
                                                 const OVThumbnailSourceFacts& facts, uint32_t maxPixels);

// The level's entry for the file, decoded, when one is valid (whoever made it); null otherwise.
// Owned by the caller.
GXImageRef OVThumbnailCacheCopyValidEntry(const OVThumbnailSourceFacts& facts, size_t level);
// Writes the image (at most the level's size a side) as the file's entry: 8-bit RGBA with
// Thumb::URI, Thumb::MTime, Thumb::Size, Thumb::Mimetype and Software, through a temporary file
// of the folder renamed into place (folders 0700, the file 0600). 0 on success, else an errno.
int OVThumbnailCacheWriteEntry(GXImageRef image, const OVThumbnailSourceFacts& facts, size_t level);
// Records that making a thumbnail of the file failed (a 1 by 1 entry with its URI and time).
int OVThumbnailCacheWriteFailure(const OVThumbnailSourceFacts& facts);
// Whether a failure is recorded for the file as it is now.
bool OVThumbnailCacheHasFailure(const OVThumbnailSourceFacts& facts);
