// A Samba user-share file (any bytes): the folder it names is an absolute path without NUL or
// line break that the file holds on its "path=" line, and exactly that folder is this user's share
// when the file is in the share-file folder.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOCheck.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string gFolder;

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gFolder = (fs::path(home) / "usershares").string();
    fs::create_directories(gFolder);
    ns::SetUserShareFolderForTesting(gFolder.c_str());
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> path = ns::UserSharePath(text);
    if (path) {
        QO_FATAL_CHECK(!path->empty() && (*path)[0] == '/', "a share names a path that is not absolute");
        QO_FATAL_CHECK(path->find('\0') == std::string::npos && path->find('\n') == std::string::npos &&
                           path->find('\r') == std::string::npos,
                       "a share's path holds a NUL or a line break");
        QO_FATAL_CHECK(path->size() == 1 || path->back() != '/', "a share's path keeps a trailing slash");
        QO_FATAL_CHECK(text.find("path=" + *path) != std::string::npos, "a share's path is not in its file");
    }
    // Through the folder: the one file gives exactly its path. (The folder is read again for each
    // input: inputs follow each other faster than the folder's time stamps move.)
    rovanfuzz::WriteFile(gFolder + "/share", text);
    ns::SetUserShareFolderForTesting(gFolder.c_str());
    const std::vector<std::string> folders = ns::UserShareFolders();
    QO_FATAL_CHECK(folders == (path ? std::vector<std::string>{*path} : std::vector<std::string>{}),
                   "the share folder does not give the file's path");
    fs::remove(gFolder + "/share");
    ns::SetUserShareFolderForTesting(gFolder.c_str());
    QO_FATAL_CHECK(ns::UserShareFolders().empty(), "a removed share stayed");
}
