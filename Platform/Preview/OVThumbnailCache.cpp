/*
 * Stores thumbnails as PNG files in the freedesktop cache layout, in one folder for each size, and
 * finds them again by a hash of the source's URI. Facts about the source are gathered first and
 * written into the PNG as text. A reader loads the file, parses its chunks and compares that text
 * with the current facts before the image is decoded, so an entry for a changed source is passed
 * over. Failed attempts are recorded the same way, as one-pixel images in a folder of their own.
 */
#include "Platform/Preview/OVThumbnailCache.h"

#include "Platform/Graphics/GXImage.h"

#include <glib.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Part of the failure folder's name, so after a change the marks written under the former value
// are no longer found.
const char* const kOVThumbnailSoftwareVersion = "1.0";
const char* const kOVThumbnailSoftware = "RovanKit 1.0";

namespace {

// The most bytes an entry may have to be read at all (an xx-large RGBA entry is ~4 MB).
constexpr size_t kMaxEntryBytes = 32u << 20;

// `level` is used as an index without a check, so it must be below the number of levels.
std::string LevelFolder(size_t level) {
    return OVThumbnailCacheRoot() + "/" + OVThumbnailCacheLevels()[level].folder;
}

std::string FailureFolder() {
    return OVThumbnailCacheRoot() + "/fail/rovankit-" + kOVThumbnailSoftwareVersion;
}

// PNG integers are big-endian: 00 00 01 00 reads as 256. The bytes are widened before the shift,
// as a plain int could not hold a high byte moved up by 24 bits. The caller must know that four
// bytes are there.
uint32_t ReadU32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Latin-1 (tEXt) to UTF-8.
std::string Latin1ToUTF8(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // ASCII passes through, and a higher byte becomes two: 0xE9 turns into 0xC3 0xA9.
        if (p[i] < 0x80) {
            out.push_back(static_cast<char>(p[i]));
        } else {
            out.push_back(static_cast<char>(0xC0 | (p[i] >> 6)));
            out.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
        }
    }
    return out;
}

// The whole text has to be one decimal number. Empty text, a leading space, trailing characters
// and overflow are all refused; `*out` may still have been written when trailing characters cause
// the refusal.
bool ParseInt64(const std::string& text, int64_t* out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
    // O_NOFOLLOW makes the open fail when the entry itself is a symbolic link. The type and size
    // are then taken from the open descriptor, so they describe the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxEntryBytes;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out->size()) {
            const ssize_t n = ::read(fd, out->data() + got, out->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank in the meantime yields fewer bytes and still answers true; the
        // missing end chunk is noticed when the entry is validated.
        out->resize(got);
    }
    ::close(fd);
    return ok;
}

// Makes the folder (and its parents) 0700 and checks that it is a real folder of this user, so
// that nothing is written through a link into someone else's files.
int PrepareFolder(const std::string& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return errno ? errno : EIO;
    struct stat st {};
    // lstat describes a link and not its target, so a link that leads to a folder fails the
    // S_ISDIR test and gives EPERM.
    if (::lstat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return EPERM;
    return 0;
}

// Answers 0 or an errno value. The bytes go to a temporary file that is then renamed over the
// entry, so a reader sees the former file or the whole new one, never a part.
int WriteAtomically(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    if (int err = PrepareFolder(folder)) return err;
    // The temporary file sits in the target folder because rename does not work across file
    // systems. mkostemp replaces the X's in place, which is why the string is not const.
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int err = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    size_t put = 0;
    while (!err && put < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            put += static_cast<size_t>(n);
    }
    // close can report a write error that came late, so it counts as a failure, but it does not
    // replace an earlier error.
    if (::close(fd) != 0 && !err) err = errno;
    // Reached with no error just when all bytes were written. If that or the rename fails, the
    // temporary file still exists and is removed below.
    if (!err && ::rename(temp.c_str(), (folder + "/" + name).c_str()) != 0) err = errno;
    if (err) ::unlink(temp.c_str());
    return err;
}

// These are the fields OVThumbnailValidateEntry compares later, so names and number format must
// stay in step with it. The MIME type is additional and is left out when empty or not valid UTF-8.
std::vector<std::pair<std::string, std::string>> EntryText(const OVThumbnailSourceFacts& facts) {
    std::vector<std::pair<std::string, std::string>> text = {
        {"Thumb::URI", facts.uri},
        {"Thumb::MTime", std::to_string(facts.mtime)},
        {"Thumb::Size", std::to_string(facts.size)},
    };
    if (!facts.mimeType.empty() && g_utf8_validate(facts.mimeType.c_str(), -1, nullptr))
        text.emplace_back("Thumb::Mimetype", facts.mimeType);
    text.emplace_back("Software", kOVThumbnailSoftware);
    return text;
}

} // namespace

const std::vector<OVThumbnailCacheLevel>& OVThumbnailCacheLevels() {
    // Never freed: the generator's threads read it until the process is gone.
    static const auto* const levels = new std::vector<OVThumbnailCacheLevel>{
        {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    return *levels;
}

// Picks the smallest level that is large enough, which relies on the table being in ascending
// order. 128 gives index 0, 200 gives index 1 (256 pixels), and 5000 falls back to the last index,
// 3.
size_t OVThumbnailCacheLevelIndexForPixels(double pixels) {
    const auto& levels = OVThumbnailCacheLevels();
    for (size_t i = 0; i < levels.size(); ++i)
        if (pixels <= levels[i].pixels) return i;
    return levels.size() - 1;
}

std::string OVThumbnailCacheRoot() {
    // GLib reads XDG_CACHE_HOME once per process; the cache follows the environment as it is now.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    // A relative XDG_CACHE_HOME is ignored as if it were unset. HOME comes next, and GLib's own
    // answer serves when HOME is missing or empty.
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : g_get_home_dir()) + "/.cache";
    }
    return base + "/thumbnails";
}

std::string OVThumbnailCanonicalURI(const std::string& path) {
    // A path with an embedded NUL would be cut short by the C calls below and name another file.
    if (path.empty() || path.find('\0') != std::string::npos) return {};
    gchar* canonical = g_canonicalize_filename(path.c_str(), nullptr);
    gchar* uri = g_filename_to_uri(canonical, nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    g_free(canonical);
    return out;
}

std::string OVThumbnailCacheFileName(const std::string& uri) {
    gchar* md5 =
        g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(uri.data()), uri.size());
    std::string out = std::string(md5) + ".png";
    g_free(md5);
    return out;
}

std::string OVThumbnailCacheEntryPath(const std::string& uri, size_t level) {
    return LevelFolder(level) + "/" + OVThumbnailCacheFileName(uri);
}

std::string OVThumbnailCacheFailurePath(const std::string& uri) {
    return FailureFolder() + "/" + OVThumbnailCacheFileName(uri);
}

bool OVThumbnailPathIsInsideCache(const std::string& path) {
    gchar* canonical = g_canonicalize_filename(path.c_str(), nullptr);
    gchar* root = g_canonicalize_filename(OVThumbnailCacheRoot().c_str(), nullptr);
    const std::string p = canonical, r = root;
    g_free(canonical);
    g_free(root);
    // The separator must follow the root, so with the root "/c/thumbnails" the path
    // "/c/thumbnails-old/x" is outside. The root itself is not inside either.
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

std::optional<OVThumbnailSourceFacts> OVThumbnailSourceFactsForPath(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link is described by its target's time and size, while the URI
    // still names the link's own path.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    OVThumbnailSourceFacts facts;
    facts.path = path;
    facts.uri = OVThumbnailCanonicalURI(path);
    if (facts.uri.empty()) return std::nullopt;
    // Whole seconds, the same unit that goes into the entry's text. The MIME type is not filled in
    // here.
    facts.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
    facts.size = static_cast<int64_t>(st.st_size);
    return facts;
}

bool OVThumbnailReadPNGInfo(const uint8_t* bytes, size_t length, OVThumbnailPNGInfo* out) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    *out = {};
    // 33 bytes is the least that can hold the signature (8), the framing of one chunk (12) and the
    // header data (13).
    if (!bytes || length < 8 + 12 + 13 || std::memcmp(bytes, kSignature, 8) != 0) return false;
    size_t offset = 8;
    bool first = true;
    // The subtraction cannot wrap, because the offset moves just past chunks already found to fit.
    while (length - offset >= 12) {
        const uint32_t chunkLength = ReadU32(bytes + offset);
        const uint8_t* type = bytes + offset + 4;
        // Written as a subtraction so that a huge length field cannot overflow a sum.
        if (chunkLength > length - offset - 12) break; // runs past the end: truncated
        const uint8_t* data = bytes + offset + 8;
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || chunkLength != 13) return false;
            out->width = ReadU32(data);
            out->height = ReadU32(data + 4);
            out->bitDepth = data[8];
            out->colorType = data[9];
            first = false;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            out->complete = true;
            break;
        } else if (std::memcmp(type, "tEXt", 4) == 0) {
            // A NUL ends the keyword and the rest is the value. A chunk without one is skipped,
            // and the reading goes on.
            const void* nul = std::memchr(data, 0, chunkLength);
            if (nul) {
                const size_t keyLength = static_cast<const uint8_t*>(nul) - data;
                out->text.emplace(Latin1ToUTF8(data, keyLength),
                                  Latin1ToUTF8(data + keyLength + 1, chunkLength - keyLength - 1));
            }
        } else if (std::memcmp(type, "iTXt", 4) == 0) {
            // key NUL, compression flag, method, language NUL, translated key NUL, text (UTF-8)
            const uint8_t* end = data + chunkLength;
            const uint8_t* key = static_cast<const uint8_t*>(std::memchr(data, 0, chunkLength));
            // Three bytes must be present for the NUL, the compression flag and the method. Just
            // uncompressed text (flag 0) is taken.
            if (key && end - key >= 3 && key[1] == 0) {
                const uint8_t* p = key + 3;
                const uint8_t* lang = static_cast<const uint8_t*>(std::memchr(p, 0, end - p));
                const uint8_t* tkey =
                    lang ? static_cast<const uint8_t*>(std::memchr(lang + 1, 0, end - lang - 1)) : nullptr;
                if (tkey) {
                    // The value has no NUL at its end, so its length runs to the end of the chunk.
                    std::string value(reinterpret_cast<const char*>(tkey + 1), end - tkey - 1);
                    if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr))
                        out->text.emplace(Latin1ToUTF8(data, key - data), std::move(value));
                }
            }
        }
        // The 12 covers the length, type and checksum fields, four bytes each. A 13-byte header
        // chunk at offset 8 thus leads to offset 33.
        offset += 12 + static_cast<size_t>(chunkLength);
    }
    // True once a header has been read, even if the end chunk never came. Callers that need a
    // whole file must look at `complete`, as the validation does.
    return !first;
}

OVThumbnailEntryVerdict OVThumbnailValidateEntry(const uint8_t* bytes, size_t length,
                                                 const OVThumbnailSourceFacts& facts, uint32_t maxPixels) {
    OVThumbnailPNGInfo info;
    if (!OVThumbnailReadPNGInfo(bytes, length, &info)) return OVThumbnailEntryVerdict::kNotPNG;
    if (!info.complete) return OVThumbnailEntryVerdict::kTruncated;
    // An empty dimension gets the same verdict as one above the limit.
    if (info.width == 0 || info.height == 0 || info.width > maxPixels || info.height > maxPixels)
        return OVThumbnailEntryVerdict::kTooLarge;
    auto uri = info.text.find("Thumb::URI");
    // The stored URI is compared in full, so a file whose name matches but which was made for
    // another source is not used.
    if (uri == info.text.end() || uri->second != facts.uri) return OVThumbnailEntryVerdict::kOtherURI;
    auto mtime = info.text.find("Thumb::MTime");
    int64_t value = 0;
    if (mtime == info.text.end() || !ParseInt64(mtime->second, &value) || value != facts.mtime)
        return OVThumbnailEntryVerdict::kOtherMTime;
    auto size = info.text.find("Thumb::Size");
    // The size is optional: an entry without it passes, but one that is unreadable or different is
    // refused.
    if (size != info.text.end() && (!ParseInt64(size->second, &value) || value != facts.size))
        return OVThumbnailEntryVerdict::kOtherSize;
    return OVThumbnailEntryVerdict::kValid;
}

// Answers null for a missing, unreadable, stale or oversized entry, without telling them apart. A
// returned image belongs to the caller, and `level` must be a valid index.
GXImageRef OVThumbnailCacheCopyValidEntry(const OVThumbnailSourceFacts& facts, size_t level) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(OVThumbnailCacheEntryPath(facts.uri, level), &bytes)) return nullptr;
    if (OVThumbnailValidateEntry(bytes.data(), bytes.size(), facts, OVThumbnailCacheLevels()[level].pixels) !=
        OVThumbnailEntryVerdict::kValid)
        return nullptr;
    GXImageSourceRef source = GXImageSourceCreateWithData(bytes.data(), bytes.size());
    GXImageRef image = GXImageSourceCreateImageAtIndex(source, 0);
    GXImageSourceRelease(source);
    return image;
}

int OVThumbnailCacheWriteEntry(GXImageRef image, const OVThumbnailSourceFacts& facts, size_t level) {
    if (!image || facts.uri.empty() || level >= OVThumbnailCacheLevels().size()) return EINVAL;
    const uint32_t max = OVThumbnailCacheLevels()[level].pixels;
    // Images are not scaled here. A larger one is refused with EINVAL, since validation at this
    // level would turn the entry down later.
    if (GXImageGetWidth(image) > max || GXImageGetHeight(image) > max) return EINVAL;
    std::vector<uint8_t> png;
    if (GXImageCreatePNGDataWithText(image, EntryText(facts), &png) != 0) return EIO;
    return WriteAtomically(LevelFolder(level), OVThumbnailCacheFileName(facts.uri), png);
}

int OVThumbnailCacheWriteFailure(const OVThumbnailSourceFacts& facts) {
    if (facts.uri.empty()) return EINVAL;
    const uint32_t clear = 0;
    // The picture carries no information; the text written with it does. Using the ordinary entry
    // form lets the same validation code read the mark.
    GXImageRef pixel = GXImageCreateWithPixels(1, 1, 4, kGXBitmapInfoNative, &clear);
    if (!pixel) return ENOMEM;
    std::vector<uint8_t> png;
    const int32_t status = GXImageCreatePNGDataWithText(pixel, EntryText(facts), &png);
    GXImageRelease(pixel);
    if (status != 0) return EIO;
    return WriteAtomically(FailureFolder(), OVThumbnailCacheFileName(facts.uri), png);
}

bool OVThumbnailCacheHasFailure(const OVThumbnailSourceFacts& facts) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(OVThumbnailCacheFailurePath(facts.uri), &bytes)) return false;
    // The limit of 1 matches the one-pixel mark. When the source's time or size changes, the mark
    // stops being valid and the answer is false, so a caller can try the file again.
    return OVThumbnailValidateEntry(bytes.data(), bytes.size(), facts, 1) == OVThumbnailEntryVerdict::kValid;
}
