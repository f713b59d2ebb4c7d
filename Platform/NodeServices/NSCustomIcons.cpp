// Custom icons: the icon other programs give an item through the desktop's metadata store (GIO's
// "metadata::custom-icon" attribute, a file URI). The attribute is outside input: only a URI of a
// local file is followed, only a regular file of bounded size is read, without blocking, and only
// a picture of at most kCustomIconMaxPixels a side is decoded. Anything else is ignored.
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/NSInternal.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace ns {

namespace {

constexpr const char* kCustomIconAttribute = "metadata::custom-icon";

// The attributes tests give, by node (each node retained while it has one).
std::mutex gTestingIconsMutex;
std::map<NodeRef, std::string>& TestingIcons() {
    static auto* sIcons = new std::map<NodeRef, std::string>;
    return *sIcons;
}

// Whether the desktop's metadata store exists for this user: asked once. Without it no item has
// a custom icon, and the store is never asked.
bool HasMetadataStore() {
    static const bool sHas = [] {
        const char* dataHome = getenv("XDG_DATA_HOME");
        std::string folder = dataHome && dataHome[0] == '/' ? dataHome : std::string();
        if (folder.empty()) {
            const char* home = getenv("HOME");
            if (!home || home[0] != '/') return false;
            folder = std::string(home) + "/.local/share";
        }
        struct stat st;
        return stat((folder + "/gvfs-metadata").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }();
    return sHas;
}

// The attribute's text for the node: the tests' first, else the store's; none without one.
std::optional<std::string> CustomIconAttribute(NodeRef node) {
    {
        std::lock_guard lock(gTestingIconsMutex);
        auto found = TestingIcons().find(node);
        if (found != TestingIcons().end()) return found->second;
    }
    if (!HasMetadataStore() || !IsFileNode(node)) return std::nullopt;
    GFile* file = g_file_new_for_path(AbsolutePath(node).c_str());
    GFileInfo* info =
        g_file_query_info(file, kCustomIconAttribute, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    std::optional<std::string> text;
    if (info) {
        if (const char* value = g_file_info_get_attribute_string(info, kCustomIconAttribute)) text = value;
        g_object_unref(info);
    }
    g_object_unref(file);
    return text;
}

// The bytes of an open regular file of the given size.
std::optional<std::vector<uint8_t>> ReadIconFile(int fd, size_t size) {
    std::vector<uint8_t> read(size);
    size_t done = 0;
    while (done < read.size()) {
        const ssize_t n = ::read(fd, read.data() + done, read.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    read.resize(done);
    if (read.empty()) return std::nullopt;
    return read;
}

// The pictures decoded, by file (its path and identity: device, inode, size and modification
// time), so that an item's icon read again is the same picture, which the icon services key
// their prepared images by, and a file is decoded once while it is unchanged. At most
// kKeptPictures are kept, the oldest dropped first.
constexpr size_t kKeptPictures = 256;
struct KeptPictures {
    std::mutex mutex;
    std::map<std::string, QOImage*> byFile;
    std::deque<std::string> order;
};
KeptPictures& Pictures() {
    static auto* sPictures = new KeptPictures;
    return *sPictures;
}

std::string FileKey(const std::string& path, const struct stat& st) {
    return path + "|" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

QOImage* KeptPicture(const std::string& key) {
    KeptPictures& kept = Pictures();
    std::lock_guard lock(kept.mutex);
    auto found = kept.byFile.find(key);
    return found == kept.byFile.end() ? nullptr
                                      : static_cast<QOImage*>(found->second->retain()->autorelease());
}

void KeepPicture(const std::string& key, QOImage* image) {
    KeptPictures& kept = Pictures();
    std::lock_guard lock(kept.mutex);
    if (!kept.byFile.emplace(key, static_cast<QOImage*>(image->retain())).second) {
        image->release();
        return;
    }
    kept.order.push_back(key);
    while (kept.order.size() > kKeptPictures) {
        auto oldest = kept.byFile.find(kept.order.front());
        if (oldest != kept.byFile.end()) {
            oldest->second->release();
            kept.byFile.erase(oldest);
        }
        kept.order.pop_front();
    }
}

} // namespace

std::optional<std::string> CustomIconPathFromAttribute(std::string_view text) {
    if (text.empty() || text.size() > 4096 || text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string uri(text);
    // Only the file scheme: g_filename_from_uri refuses every other one.
    if (g_ascii_strncasecmp(uri.c_str(), "file:", 5) != 0) return std::nullopt;
    char* hostname = nullptr;
    char* path = g_filename_from_uri(uri.c_str(), &hostname, nullptr);
    std::optional<std::string> answer;
    const bool local = !hostname || g_ascii_strcasecmp(hostname, "localhost") == 0;
    if (path && local && path[0] == '/') answer = std::string(path);
    g_free(path);
    g_free(hostname);
    return answer;
}

QOImage* CustomIconImageFromBytes(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0 || length > kCustomIconMaxBytes) return nullptr;
    GXImageSourceRef source = GXImageSourceCreateWithData(bytes, length);
    if (!source) return nullptr;
    QOImage* image = nullptr;
    size_t width = 0, height = 0;
    if (GXImageSourceGetStatus(source) == 0 && GXImageSourceGetPixelSize(source, 0, &width, &height) &&
        width > 0 && height > 0 && width <= kCustomIconMaxPixels && height <= kCustomIconMaxPixels) {
        if (GXImageRef decoded = GXImageSourceCreateImageAtIndex(source, 0)) {
            if (GXImageGetWidth(decoded) <= kCustomIconMaxPixels &&
                GXImageGetHeight(decoded) <= kCustomIconMaxPixels) {
                image = (new QOImage)->initWithGXImage_size(decoded, {0, 0});
                if (image) image->autorelease();
            }
            GXImageRelease(decoded);
        }
    }
    GXImageSourceRelease(source);
    return image;
}

QOImage* CustomIconImage(NodeRef node) {
    if (!node) return nullptr;
    const std::optional<std::string> attribute = CustomIconAttribute(node);
    if (!attribute) return nullptr;
    const std::optional<std::string> path = CustomIconPathFromAttribute(*attribute);
    if (!path) return nullptr;
    // A regular file of at most kCustomIconMaxBytes, opened without waiting on a FIFO or a device.
    const int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > kCustomIconMaxBytes) {
        close(fd);
        return nullptr;
    }
    const std::string key = FileKey(*path, st);
    if (QOImage* kept = KeptPicture(key)) {
        close(fd);
        return kept;
    }
    const std::optional<std::vector<uint8_t>> bytes = ReadIconFile(fd, static_cast<size_t>(st.st_size));
    close(fd);
    if (!bytes) return nullptr;
    QOImage* image = CustomIconImageFromBytes(bytes->data(), bytes->size());
    if (image) KeepPicture(key, image);
    return image;
}

OSStatus RemoveCustomIcon(NodeRef node) {
    if (!node) return kNodeInvalidNodeErr;
    bool hadTestingIcon = false;
    {
        std::lock_guard lock(gTestingIconsMutex);
        auto found = TestingIcons().find(node);
        if (found != TestingIcons().end()) {
            TestingIcons().erase(found);
            hadTestingIcon = true;
        }
    }
    if (hadTestingIcon) DisposeNode(node);
    if (!HasMetadataStore() || !IsFileNode(node)) return kNodeNoErr;
    GFile* file = g_file_new_for_path(AbsolutePath(node).c_str());
    // Clearing an attribute the item does not have is no failure.
    g_file_set_attribute(file, kCustomIconAttribute, G_FILE_ATTRIBUTE_TYPE_INVALID, nullptr,
                         G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    g_object_unref(file);
    return kNodeNoErr;
}

void SetCustomIconForTesting(NodeRef node, const char* attribute) {
    if (!node) return;
    bool retain = false, release = false;
    {
        std::lock_guard lock(gTestingIconsMutex);
        auto found = TestingIcons().find(node);
        if (attribute) {
            if (found == TestingIcons().end()) {
                TestingIcons().emplace(node, attribute);
                retain = true;
            } else {
                found->second = attribute;
            }
        } else if (found != TestingIcons().end()) {
            TestingIcons().erase(found);
            release = true;
        }
    }
    if (retain) CopyNodeRef(node);
    if (release) DisposeNode(node);
}

} // namespace ns
