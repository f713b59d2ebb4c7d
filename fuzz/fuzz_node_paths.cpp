// Paths and path components given to the node handle, as a user types them in Go to Folder or a
// host passes them in. Whatever the text, a lookup either answers nothing or an item that exists;
// a path text that begins with "~" is never looked up as a path; components under a folder never
// name an item outside it unless they climb with ".."; "~user" names that user's home folder or
// nothing, and a user name holding a NUL or a "/" names nothing.
//
// Input, by lines: 0 is a path text; 1 says which base the components use ("home" for none, so
// that "~" and "~user" count; anything else for the test folder); the lines from 2 on are the
// components.
#include "support/FuzzSupport.h"

#include "Nodes/TRENode.h"
#include "Platform/Object/QOCheck.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using rovanfuzz::Show;

namespace {

std::string gFolder; // a small tree: a/, a/b/, c.txt

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string HomeOf(std::string_view user) {
    if (user.find('\0') != std::string_view::npos) return {};
    std::string name(user);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return found->pw_dir;
}

void CheckPathText(std::string_view field) {
    const TString path = rovanfuzz::Text(field);
    const TRENode node(path, kKFURLPOSIXPathStyle, 0);
    if (path.Length() > 0 && path.GetUniChar(0) == u'~')
        QO_FATAL_CHECK(!node, "a path beginning with \"~\" was looked up: " + Show(path));
    if (node) {
        const std::string found = node.GetPOSIXPath(true).c_str();
        QO_FATAL_CHECK(Exists(found), "the path " + Show(path) + " answered a missing item " + found);
    }
}

void CheckComponents(const rovanfuzz::Lines& lines) {
    const bool fromHome = lines[1] == "home";
    std::vector<TString> components;
    bool climbs = false;
    for (size_t i = 2; i < lines.count(); ++i) {
        components.push_back(rovanfuzz::Text(lines[i]));
        climbs = climbs || lines[i] == "..";
    }
    const TRENode base = fromHome ? TRENode() : TRENode(TString(gFolder.c_str()), kKFURLPOSIXPathStyle, 0);
    QO_FATAL_CHECK(fromHome || base, "the test folder has no node");
    const TRENode node(components, base);
    if (!node || components.empty()) return;
    const std::string found = node.GetPOSIXPath(true).c_str();
    std::string what = "the components";
    for (const TString& c : components)
        what += " " + Show(c);
    QO_FATAL_CHECK(found.empty() || found[0] != '/' || Exists(found),
                   what + " answered a missing item " + found);

    const std::string_view first = lines[2];
    if (fromHome && !first.empty() && first[0] == '~') {
        if (first.size() == 1 || node == base) return;
        const std::string user(first.substr(1));
        const std::string home = HomeOf(user);
        QO_FATAL_CHECK(user.find_first_of(std::string_view("/\0", 2)) == std::string::npos,
                       what + ": a user name holding a NUL or \"/\" named " + found);
        QO_FATAL_CHECK(!home.empty(), what + ": no such user, yet it named " + found);
        if (!climbs)
            QO_FATAL_CHECK(found.rfind(home, 0) == 0, what + " left the home folder " + home + ": " + found);
    } else if (!fromHome && !first.empty() && !climbs) {
        QO_FATAL_CHECK(found == gFolder || found.rfind(gFolder + "/", 0) == 0,
                       what + " left the folder they were under: " + found);
    }
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gFolder = home + "/paths";
    mkdir(gFolder.c_str(), 0700);
    mkdir((gFolder + "/a").c_str(), 0700);
    mkdir((gFolder + "/a/b").c_str(), 0700);
    rovanfuzz::WriteFile(gFolder + "/c.txt", "c");
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    CheckPathText(lines[0]);
    if (lines.count() > 2) CheckComponents(lines);
}
