// The media browser's folders: the user's `user-dirs.dirs` (any bytes) and the names inside the
// Pictures folder (any bytes, one a line after a line "--"; a line beginning ">" is a link to a
// picture outside, one beginning "+" a subfolder holding a picture). For any input:
// - the Pictures folder named is none or an absolute path that is not the home folder, and none
//   for a file of 64 KiB or more;
// - the walk of the folder hands over exactly the pictures of the names made that are regular
//   files inside it (or inside a subfolder), none hidden, none a link, none outside it.
#include "support/FuzzSupport.h"

#include "Platform/MediaBrowser/QOMediaBrowserView.h"
#include "Platform/Object/QOCheck.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string gUserDirs, gPictures, gOutside, gHome;
const QOMediaWalkFunctions* gWalk = nullptr;

bool MediaFuzzNameIsUsable(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.size() < 200;
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    gHome = home;
    gUserDirs = std::string(g_get_user_config_dir()) + "/user-dirs.dirs";
    fs::create_directories(fs::path(gUserDirs).parent_path());
    gPictures = home + "/Pictures";
    gOutside = home + "/outside";
    fs::create_directories(gOutside);
    WriteFile(gOutside + "/away.png", "x");
    gWalk = QOMediaBrowserWalkFunctions();
    QO_FATAL_CHECK(gWalk != nullptr, "the media browser module loads");
}

void TestInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n--\n");
    const std::string dirs = input.substr(0, split);
    WriteFile(gUserDirs, dirs);
    const std::string folder = gWalk->userFolderForType(kQOMediaBrowserTypePhotos);
    if (!folder.empty()) {
        QO_FATAL_CHECK(folder[0] == '/', "an absolute folder");
        QO_FATAL_CHECK(fs::path(folder) != fs::path(gHome), "never the home folder");
    }
    if (dirs.size() >= 64 * 1024) QO_FATAL_CHECK(folder.empty(), "a large file names no folder");

    std::error_code ec;
    fs::remove_all(gPictures, ec);
    fs::create_directories(gPictures);
    std::set<std::string> expected;
    if (split != std::string::npos) {
        std::string rest = input.substr(split + 4);
        size_t start = 0;
        while (start <= rest.size()) {
            size_t end = rest.find('\n', start);
            if (end == std::string::npos) end = rest.size();
            std::string line = rest.substr(start, end - start);
            start = end + 1;
            if (line.empty()) continue;
            const char kind = line[0];
            if (kind == '>' || kind == '+') line = line.substr(1);
            if (!MediaFuzzNameIsUsable(line)) continue;
            const std::string path = gPictures + "/" + line;
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0) continue; // a name already made
            if (kind == '>') {
                if (::symlink((gOutside + "/away.png").c_str(), path.c_str()) != 0) continue;
            } else if (kind == '+') {
                if (::mkdir(path.c_str(), 0700) != 0) continue;
                WriteFile(path + "/in.png", "x");
                if (line[0] != '.') expected.insert(path + "/in.png");
            } else {
                WriteFile(path, "x");
                if (line[0] != '.' && gWalk->nameIsOfType(line.c_str(), kQOMediaBrowserTypePhotos))
                    expected.insert(path);
            }
        }
    }
    std::set<std::string> found;
    const size_t count = gWalk->walkFolder(
        gPictures, kQOMediaBrowserTypePhotos, 3,
        [&](std::vector<QOMediaWalkEntry>&& batch) {
            QO_FATAL_CHECK(!batch.empty() && batch.size() <= 3, "batches of at most the size asked");
            for (const QOMediaWalkEntry& entry : batch) {
                QO_FATAL_CHECK(entry.path.rfind(gPictures + "/", 0) == 0,
                               "only objects from inside the folder");
                QO_FATAL_CHECK(!entry.name.empty() && entry.name[0] != '.', "no hidden names");
                struct stat st {};
                QO_FATAL_CHECK(::lstat(entry.path.c_str(), &st) == 0 && S_ISREG(st.st_mode),
                               "a regular file, no link");
                QO_FATAL_CHECK(found.insert(entry.path).second, "each object once");
            }
        },
        nullptr, nullptr);
    QO_FATAL_CHECK(count == found.size(), "the count of the objects handed over");
    QO_FATAL_CHECK(found == expected, "exactly the pictures made inside the folder");
}

} // namespace rovanfuzz
