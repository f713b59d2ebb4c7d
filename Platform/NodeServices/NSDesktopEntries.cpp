// Application categories ('apct') of desktop entries: an entry's freedesktop Categories mapped to
// "public.app-category.*" identifiers, read through the entry's folder like every other file read.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace ns {

namespace {

// An entry larger than this is not read (desktop entries are a few kilobytes).
constexpr size_t kMaxDesktopEntrySize = 1 << 20;

// Freedesktop categories (main and additional) and the identifiers they stand for. Categories
// that name no kind of application on their own ("Network", "Player", "Viewer", ...) are left out,
// so the next category of the entry decides.
const std::unordered_map<std::string_view, const char*>& CategoryTable() {
    static const auto* table = [] {
        struct Row {
            const char* identifier;
            std::initializer_list<std::string_view> categories;
        };
        const Row rows[] = {
            {"public.app-category.productivity",
             {"Office", "WordProcessor", "Spreadsheet", "Presentation", "Calendar", "ContactManagement",
              "ProjectManagement", "Publishing", "Email", "WebBrowser"}},
            {"public.app-category.social-networking",
             {"Chat", "InstantMessaging", "IRCClient", "VideoConference", "Telephony"}},
            {"public.app-category.video", {"AudioVideo", "Video", "TV", "AudioVideoEditing"}},
            {"public.app-category.music", {"Audio", "Music", "Midi", "Mixer", "Sequencer", "Tuner"}},
            {"public.app-category.board-games", {"BoardGame", "CardGame"}},
            {"public.app-category.games",
             {"Game", "ActionGame", "AdventureGame", "ArcadeGame", "BlocksGame", "KidsGame", "LogicGame",
              "RolePlaying", "Shooter", "Simulation", "SportsGame", "StrategyGame", "Amusement"}},
            {"public.app-category.utilities",
             {"Utility",          "System",         "Settings",   "DesktopSettings",
              "HardwareSettings", "Accessibility",  "Archiving",  "Compression",
              "Calculator",       "Clock",          "TextEditor", "FileManager",
              "FileTools",        "Filesystem",     "Monitor",    "Security",
              "TerminalEmulator", "PackageManager", "Emulator",   "DiscBurning",
              "FileTransfer",     "RemoteAccess",   "P2P"}},
            {"public.app-category.developer-tools",
             {"Development", "IDE", "Building", "Debugger", "GUIDesigner", "Profiling", "RevisionControl",
              "Translation", "WebDevelopment"}},
            {"public.app-category.education",
             {"Education", "Science", "Math", "Astronomy", "Biology", "Chemistry", "Physics", "Geography",
              "Geology", "Geoscience", "ComputerScience", "Languages", "Literature", "History"}},
            {"public.app-category.graphics-design",
             {"Graphics", "2DGraphics", "3DGraphics", "VectorGraphics", "RasterGraphics"}},
            {"public.app-category.photography", {"Photography"}},
            {"public.app-category.finance", {"Finance"}},
            {"public.app-category.news", {"News", "Feed"}},
        };
        auto* map = new std::unordered_map<std::string_view, const char*>;
        for (const Row& row : rows)
            for (std::string_view category : row.categories)
                map->emplace(category, row.identifier);
        return map;
    }();
    return *table;
}

} // namespace

bool DesktopEntryCategories(std::string_view bytes, std::vector<std::string>& out) {
    out.clear();
    GKeyFile* file = g_key_file_new();
    bool application = false;
    if (g_key_file_load_from_data(file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
        // The entry's group comes first; only applications have categories.
        gchar* start = g_key_file_get_start_group(file);
        if (start && std::strcmp(start, G_KEY_FILE_DESKTOP_GROUP) == 0) {
            gchar* type =
                g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr);
            application = type && std::strcmp(type, G_KEY_FILE_DESKTOP_TYPE_APPLICATION) == 0;
            g_free(type);
        }
        g_free(start);
    }
    if (application) {
        gsize count = 0;
        gchar** categories = g_key_file_get_string_list(file, G_KEY_FILE_DESKTOP_GROUP,
                                                        G_KEY_FILE_DESKTOP_KEY_CATEGORIES, &count, nullptr);
        const auto& table = CategoryTable();
        // The umbrella categories come after the entry's others: an entry lists them first
        // ("Game;BoardGame;", "AudioVideo;Audio;"), yet the category that names its kind is the
        // specific one.
        for (const bool umbrellas : {false, true}) {
            for (gsize i = 0; categories && i < count; ++i) {
                const std::string_view category = categories[i];
                if ((category == "AudioVideo" || category == "Game") != umbrellas) continue;
                const auto it = table.find(category);
                if (it == table.end()) continue;
                if (std::find(out.begin(), out.end(), it->second) == out.end()) out.emplace_back(it->second);
            }
        }
        g_strfreev(categories);
    }
    g_key_file_free(file);
    return application;
}

OSStatus ReadApplicationCategories(NodeRef node, const StatData& data, Value& out) {
    // Only a regular file whose name makes it a desktop entry is read.
    if (!S_ISREG(data.mode)) return kNodePropertyNotFoundErr;
    QOStrong<QOString> name = QOStrong<QOString>::Adopt(CopyDisplayName(node));
    QOString* extension = name ? name->pathExtension() : nullptr;
    if (!extension || !extension->length() ||
        !QOTypeConformsTo(QOTypeIdentifierForFilenameExtension(extension), kQOTypeApplicationFile))
        return kNodePropertyNotFoundErr;
    std::string bytes;
    OSStatus status = ReadRegularFileOfNode(node, kMaxDesktopEntrySize, bytes, kNodePropertyNotFoundErr, kNodePropertyNotFoundErr);
    if (status) return status;
    std::vector<std::string> categories;
    if (!DesktopEntryCategories(bytes, categories)) return kNodePropertyNotFoundErr;
    QOStrong<QOMutableArray> array =
        QOStrong<QOMutableArray>::Adopt(QOMutableArray::newMutableArray(categories.size()));
    for (const std::string& category : categories) {
        QOStrong<QOString> text = QOStrong<QOString>::Adopt(QOString::newWithUTF8String(category.c_str()));
        array->addObject(text.get());
    }
    out = Value::Of(Value::kArray, array.get());
    return kNodeNoErr;
}

// Reads the regular file of the node, of at most `limit` bytes, through its folder with no link
// followed: `notRegular` for anything but a regular file, `tooLarge` past the limit (also when it
// grows past it while read).
OSStatus ReadRegularFileOfNode(NodeRef node, size_t limit, std::string& out, OSStatus notRegular, OSStatus tooLarge) {
    OSStatus status = kNodeNoErr;
    DirFdRef dir = OpenParentDir(node, &status);
    if (!dir) return status;
    const std::string name = RawName(node);
    const int fd = openat(dir->fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return StatusFromErrno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0)
        status = StatusFromErrno(errno);
    else if (!S_ISREG(st.st_mode))
        status = notRegular;
    else if (size_t(st.st_size) > limit)
        status = tooLarge;
    char buffer[16384];
    while (status == kNodeNoErr) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) status = StatusFromErrno(errno);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
        if (out.size() > limit) status = tooLarge;
    }
    close(fd);
    return status;
}

} // namespace ns

