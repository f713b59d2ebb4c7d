// The favourites container on the desktop's bookmarks file: the default places and the
// bookmarks of a real home, a bookmark into a disk whose mount goes, a deleted bookmarked folder,
// requests that rewrite the file atomically (other lines kept byte for byte, the mode kept),
// outside edits (a shell append, a rename-over rewrite, another process adding a favourite) and
// bad input (binary bytes, long lines, URIs that name no local folder, labels that are not UTF-8,
// a damaged list of the layer's own, a file too large to read whole).
#include "Platform/NodeServices/NSFavorites.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOString.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace favoritestest {

namespace fs = std::filesystem;
using namespace nstest;
using rovantest::TempDir;

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

fs::path ConfigHome() {
    return Env("XDG_CONFIG_HOME");
}
fs::path BookmarksPath() {
    return ConfigHome() / "gtk-3.0" / "bookmarks";
}
fs::path ListPath() {
    return fs::path(Env("XDG_DATA_HOME")) / "rovan" / "sidebar-favorites.plist";
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Uri(const fs::path& path) {
    return ns::FileURIOfPath(path.string());
}

// One test's favourites: they start from no files, and the store leaves the container when the
// test ends (before its folders are removed).
struct Session {
    Session() {
        ns::UseScriptedSidebarContainerForTesting(kNodeSpecialFolderFavorites, true);
        fs::remove(BookmarksPath());
        fs::remove(ListPath());
        fs::remove(ListPath().string() + ".damaged");
    }
    ~Session() { ns::UseScriptedSidebarContainerForTesting(kNodeSpecialFolderFavorites, true); }
};

// The favourites read again from the files as they are now (the container emptied and its store
// attached again).
Node Favorites() {
    ns::UseScriptedSidebarContainerForTesting(kNodeSpecialFolderFavorites, false);
    Node n;
    NodeCopySpecialFolder(kNodeSpecialFolderFavorites, n.out(), nullptr, 0);
    return n;
}

std::vector<std::string> Names(const Node& container) {
    std::vector<std::string> out;
    for (const Node& item : IteratedChildren(container))
        out.push_back(StringProperty(item, kNodePropertyDisplayName));
    return out;
}

Node ItemNamed(const Node& container, const std::string& name) {
    for (const Node& item : IteratedChildren(container))
        if (StringProperty(item, kNodePropertyDisplayName) == name) return item;
    return Node();
}

Node AddFavorite(const Node& container, const Node& target, int32_t index, OSStatus* status = nullptr) {
    Node child;
    NodeRequestRef request = NodeCreateNewRequest(0);
    const OSStatus s = NodeCreateNewVirtualChildAtIndexWithProperties(container.get(), target.get(), index,
                                                                      nullptr, child.out(), request, 0);
    NodeDisposeRequest(request);
    if (status) *status = s;
    return child;
}

// This machine's own line for "/" of its mount table.
std::string RootMountLine() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
        if (line.find(" / / ") != std::string::npos) return line;
    return "1 0 254:1 / / rw - ext4 /dev/vda1 rw";
}

// A mount table of "/" and, when given, a removable stick mounted on a folder of the test's.
struct MountTable {
    explicit MountTable(const TempDir& dir) : path(dir / "mountinfo") {}
    ~MountTable() {
        ns::SetMountInfoPathForTesting(nullptr);
        ns::ReloadVolumes();
    }
    void Write(const fs::path& stick) {
        std::string text = RootMountLine() + "\n";
        if (!stick.empty()) text += "70 1 8:17 / " + stick.string() + " rw - vfat /dev/sdb1 rw\n";
        WriteFile(path, text);
        ns::SetMountInfoPathForTesting(path.c_str());
        ns::ReloadVolumes();
    }
    fs::path path;
};

// The desktop's folders of the test home, as user-dirs.dirs names them.
void MakeUserDirs(bool withDownloads) {
    const fs::path home = rovantest::TestHome();
    WriteFile(ConfigHome() / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                               "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                               "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "Documents");
    if (withDownloads)
        fs::create_directories(home / "Downloads");
    else
        fs::remove_all(home / "Downloads");
}

// The second process's role: adds the folder of ROVAN_FAVS_CHILD_FOLDER to the favourites through
// the layer and ends with the request's status (0 for success).
struct RoleDispatch {
    RoleDispatch() {
        const char* role = std::getenv("ROVAN_FAVS_CHILD");
        if (!role || std::string(role) != "add") return;
        Node favs;
        NodeCopySpecialFolder(kNodeSpecialFolderFavorites, favs.out(), nullptr, 0);
        const Node folder = FromPathName(Env("ROVAN_FAVS_CHILD_FOLDER"));
        OSStatus status = -1;
        AddFavorite(favs, folder, -1, &status);
        _exit(status == kNodeNoErr ? 0 : 1);
    }
} gRoleDispatch;

} // namespace

TEST(NodeFavorites, ARealHomeListsItsPlacesAndBookmarksAndKeepsTheFileAsOtherProgramsWroteIt) {
    MakeUserDirs(true);
    TempDir dir;
    Session session;
    const fs::path projects = dir.dir("Projects"), cafe = dir.dir("Café Menu"), stick = dir.dir("stick");
    const fs::path photos = dir.dir("stick/Photos");
    MountTable table(dir);
    table.Write(stick);
    const std::string projectsLine = Uri(projects) + " Work Stuff\n";
    const std::string cafeLine = "file://" + dir.path().string() + "/Caf%C3%A9%20Menu\n";
    const std::string rest =
        cafeLine + "sftp://example.org/srv/share\n\n" + Uri(dir / "Missing") + "\n" + Uri(photos) + "\n";
    WriteFile(BookmarksPath(), projectsLine + rest);

    const Node favs = Favorites();
    const std::string homeName = rovantest::TestHome().filename().string();
    EXPECT_EQ(Names(favs), (std::vector<std::string>{homeName, "Desktop", "Documents", "Downloads",
                                                     "Work Stuff", "Café Menu", "Missing", "Photos"}));
    bool populated = false;
    NodeIteratorRef it = nullptr;
    ASSERT_EQ(NodeNewIterator(favs.get(), nullptr, 0, &it), kNodeNoErr);
    populated = NodeIteratorFullyPopulated(it);
    DisposeNodeIterator(it);
    EXPECT_TRUE(populated);
    EXPECT_EQ(AliasTargetOf(ItemNamed(favs, "Café Menu")).get(), FromPath(cafe).get());
    EXPECT_EQ(AliasTargetOf(ItemNamed(favs, "Documents")).get(),
              FromPath(rovantest::TestHome() / "Documents").get());
    OSStatus status = 0;
    AliasTargetOf(ItemNamed(favs, "Missing"), &status);
    EXPECT_EQ(status, kNodeNotFoundErr);
    Node found;
    EXPECT_EQ(NodeFindVirtualChild(favs.get(), FromPath(projects).get(), found.out()), kNodeNoErr);
    EXPECT_EQ(found.get(), ItemNamed(favs, "Work Stuff").get());
    EXPECT_EQ(rovantest::FileContents(BookmarksPath()), projectsLine + rest) << "reading writes nothing";

    Recorder rec;
    ASSERT_EQ(rec.Register(favs, kNodeNotifyChildren), kNodeNoErr);

    // The stick's mount goes (and its folder with it): the bookmark stays, without an alias event.
    const Node photosItem = ItemNamed(favs, "Photos");
    table.Write({});
    fs::remove(photos);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        AliasTargetOf(photosItem, &status);
        return status == kNodeNotFoundErr;
    }));
    ns::RefreshFavoritesForTesting();
    EXPECT_EQ(ItemNamed(favs, "Photos").get(), photosItem.get());
    EXPECT_EQ(rec.count(kNodeEventChildDeleted), 0);
    EXPECT_EQ(rec.count(kNodeEventChildChanged, photosItem.get(), kNodePropertyAliasTargetChanged), 0);

    // A bookmarked folder deleted from a volume still mounted: the alias event, then the item and
    // its line go; every other line stays as it was.
    const Node projectsItem = ItemNamed(favs, "Work Stuff");
    fs::remove(projects);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return rovantest::FileContents(BookmarksPath()) == rest && !ItemNamed(favs, "Work Stuff"); }));
    EXPECT_EQ(rovantest::FileContents(BookmarksPath()), rest);
    EXPECT_EQ(rec.count(kNodeEventChildChanged, projectsItem.get(), kNodePropertyAliasTargetChanged), 1);
    EXPECT_EQ(rec.count(kNodeEventChildDeleted, projectsItem.get()), 1);
    EXPECT_TRUE(ItemNamed(favs, "Photos")) << "the unplugged disk's bookmark is still there";
}

TEST(NodeFavorites, RequestsRewriteTheFileAtomicallyAndOutsideEditsAreSeen) {
    MakeUserDirs(true);
    TempDir dir;
    Session session;
    const fs::path a = dir.dir("a"), b = dir.dir("b"), c = dir.dir("c");
    const std::string other = "sftp://example.org/srv\n";
    WriteFile(BookmarksPath(), Uri(a) + " Alpha\n" + other + "\n" + Uri(b) + "\n");
    chmod(BookmarksPath().c_str(), 0640);
    const Node favs = Favorites();
    ASSERT_EQ(Names(favs).size(), 6u);
    const ino_t before = rovantest::InodeOf(BookmarksPath());

    // Added at the end: its line at the end; the mode kept; a new file in its place.
    OSStatus status = -1;
    const Node ic = AddFavorite(favs, FromPath(c), -1, &status);
    ASSERT_EQ(status, kNodeNoErr);
    EXPECT_EQ(rovantest::FileContents(BookmarksPath()),
              Uri(a) + " Alpha\n" + other + "\n" + Uri(b) + "\n" + Uri(c) + "\n");
    struct stat st {};
    ASSERT_EQ(stat(BookmarksPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(rovantest::InodeOf(BookmarksPath()), before) << "replaced by a rename, not written over";
    AddFavorite(favs, FromPath(c), -1, &status);
    EXPECT_EQ(status, kNodeDuplicateNameErr);

    // Moved before "Alpha": the line first, the other lines after the line they followed.
    ASSERT_EQ(NodeSetVirtualNodeIndex(ic.get(), 4), kNodeNoErr);
    EXPECT_EQ(rovantest::FileContents(BookmarksPath()),
              Uri(c) + "\n" + Uri(a) + " Alpha\n" + other + "\n" + Uri(b) + "\n");
    // Removed: its line goes; a hidden place stays in the list of the layer's own.
    ASSERT_EQ(NodeRemoveVirtualNode(ItemNamed(favs, "Alpha").get()), kNodeNoErr);
    EXPECT_EQ(rovantest::FileContents(BookmarksPath()), Uri(c) + "\n" + other + "\n" + Uri(b) + "\n");
    ASSERT_EQ(NodeSetPropertyAsBool(ItemNamed(favs, "Desktop").get(), 'ivsb', true, nullptr, 0), kNodeNoErr);
    const Node again = Favorites();
    const std::string homeName = rovantest::TestHome().filename().string();
    EXPECT_EQ(Names(again),
              (std::vector<std::string>{homeName, "Desktop", "Documents", "Downloads", "c", "b"}));
    bool hidden = false;
    EXPECT_EQ(NodeGetPropertyAsBool(ItemNamed(again, "Desktop").get(), 'ivsb', &hidden, nullptr, 0),
              kNodeNoErr);
    EXPECT_TRUE(hidden);

    // A plain append by a shell, and a rewrite renamed over the file as the desktop's chooser
    // makes it: each reaches the container's registrations.
    Recorder rec;
    ASSERT_EQ(rec.Register(again, kNodeNotifyChildren), kNodeNoErr);
    const fs::path d = dir.dir("d"), e = dir.dir("e");
    ASSERT_EQ(std::system(("printf '%s\\n' '" + Uri(d) + "' >> '" + BookmarksPath().string() + "'").c_str()),
              0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        rec.Drain();
        return ItemNamed(again, "d") && rec.count(kNodeEventChildAdded) == 1;
    }));
    const std::string rewritten = rovantest::FileContents(BookmarksPath()) + Uri(e) + " Echo\n";
    WriteFile(BookmarksPath().string() + ".new", rewritten);
    fs::rename(BookmarksPath().string() + ".new", BookmarksPath());
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return bool(ItemNamed(again, "Echo")); }));
    EXPECT_EQ(Names(again).back(), "Echo");
}

// A name written to a bookmark's item ('pnam') is its line's label in the file: the rest of the
// line and the other lines byte for byte, the file replaced whole; a label that a line cannot
// hold is refused and changes nothing.
TEST(NodeFavorites, ANameWrittenToABookmarkIsItsLabelInTheFile) {
    MakeUserDirs(true);
    TempDir dir;
    Session session;
    const fs::path a = dir.dir("a"), b = dir.dir("Caf\xc3\xa9");
    // The second line is percent-encoded by another program in its own way ("%c3%a9", lower
    // case), which the rewrite keeps.
    const std::string bLine = "file://" + dir.path().string() + "/Caf%c3%a9";
    const std::string other = "sftp://example.org/srv Server\n\n";
    WriteFile(BookmarksPath(), Uri(a) + " Alpha\n" + other + bLine + "\n");
    chmod(BookmarksPath().c_str(), 0640);
    const Node favs = Favorites();
    ASSERT_TRUE(ItemNamed(favs, "Alpha"));
    ASSERT_TRUE(ItemNamed(favs, "Caf\xc3\xa9"));
    const ino_t before = rovantest::InodeOf(BookmarksPath());

    auto rename = [&](const Node& item, const char* name) {
        QOString* text = QOString::newWithUTF8String(name);
        const OSStatus status = NodeSetPropertyAsKFString(item.get(), kNodePropertyName, text, nullptr, 0);
        text->release();
        return status;
    };
    struct Case {
        const char* what;
        const char* item;
        const char* name;
        OSStatus status;
        std::string file;
    } cases[] = {
        {"a labelled line gets the new label", "Alpha", "First Things", kNodeNoErr,
         Uri(a) + " First Things\n" + other + bLine + "\n"},
        {"a line without a label gets one", "Caf\xc3\xa9", "Menu  du jour", kNodeNoErr,
         Uri(a) + " First Things\n" + other + bLine + " Menu  du jour\n"},
        {"a name that would break the line is refused", "First Things", "two\nlines", kNodeParamErr,
         Uri(a) + " First Things\n" + other + bLine + " Menu  du jour\n"},
    };
    for (const Case& c : cases) {
        const Node item = ItemNamed(favs, c.item);
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(rename(item, c.name), c.status) << c.what;
        EXPECT_EQ(rovantest::FileContents(BookmarksPath()), c.file) << c.what;
    }
    struct stat st {};
    ASSERT_EQ(stat(BookmarksPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(rovantest::InodeOf(BookmarksPath()), before) << "replaced by a rename, not written over";

    // Read again from the files, the names are the labels.
    const Node again = Favorites();
    const std::string homeName = rovantest::TestHome().filename().string();
    EXPECT_EQ(Names(again), (std::vector<std::string>{homeName, "Desktop", "Documents", "Downloads",
                                                      "First Things", "Menu  du jour"}));
}

TEST(NodeFavorites, AFavouriteAddedByAnotherProcessReachesThisOne) {
    MakeUserDirs(true);
    TempDir dir;
    Session session;
    const fs::path a = dir.dir("a"), shared = dir.dir("Shared Work");
    WriteFile(BookmarksPath(), Uri(a) + "\n");
    const Node favs = Favorites();
    Recorder rec;
    ASSERT_EQ(rec.Register(favs, kNodeNotifyChildren), kNodeNoErr);
    {
        rovantest::ChildProcess child("ROVAN_FAVS_CHILD", "add",
                                      {{"ROVAN_FAVS_CHILD_FOLDER", shared.string()},
                                       {"XDG_CONFIG_HOME", Env("XDG_CONFIG_HOME")},
                                       {"XDG_DATA_HOME", Env("XDG_DATA_HOME")},
                                       {"HOME", Env("HOME")}});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(30), 0);
    }
    EXPECT_EQ(rovantest::FileContents(BookmarksPath()), Uri(a) + "\n" + Uri(shared) + "\n");
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        rec.Drain();
        return bool(ItemNamed(favs, "Shared Work"));
    }));
    const Node item = ItemNamed(favs, "Shared Work");
    EXPECT_EQ(AliasTargetOf(item).get(), FromPath(shared).get());
    EXPECT_EQ(rec.count(kNodeEventChildAdded, item.get()), 1);
}

TEST(NodeFavorites, BadInputGivesTheGoodLinesAndLosesNothing) {
    // Under the plain UTF-8 locale.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C.UTF-8");
    MakeUserDirs(false);
    TempDir dir;
    Session session;
    const fs::path good = dir.dir("good"), more = dir.dir("more"), added = dir.dir("added");
    const std::string bad = std::string("\x01\x02\xff\x00\x7f binary\n", 13) + // binary bytes and a NUL
                            Uri(dir.dir("long")) + " " + std::string(1 << 20, 'x') + "\n" + // a 1 MB line
                            "relative/folder\n"                                             // no URI
                            "file://%zz/broken\n"                   // a malformed escape
                            "file://otherhost/srv\n"                // another machine's
                            + Uri(dir.dir("latin")) + " Caf\xe9\n"; // a label not UTF-8
    WriteFile(BookmarksPath(), Uri(good) + "\n" + bad + Uri(more) + " More\n");
    const Node favs = Favorites();
    const std::string homeName = rovantest::TestHome().filename().string();
    EXPECT_EQ(Names(favs), (std::vector<std::string>{homeName, "Desktop", "Documents", "good", "More"}));
    EXPECT_FALSE(fs::exists(rovantest::TestHome() / "Downloads")) << "a missing folder is not made";

    // A rewrite keeps every line it did not understand, byte for byte.
    OSStatus status = -1;
    AddFavorite(favs, FromPath(added), -1, &status);
    ASSERT_EQ(status, kNodeNoErr);
    EXPECT_EQ(rovantest::FileContents(BookmarksPath()),
              Uri(good) + "\n" + bad + Uri(more) + " More\n" + Uri(added) + "\n");

    // A damaged list of the layer's own reads as empty and is kept aside.
    WriteFile(ListPath(), "<?xml version=\"1.0\"?><plist><array><dict><key>url</key>");
    const Node again = Favorites();
    EXPECT_EQ(Names(again), (std::vector<std::string>{"good", "More", "added"}));
    EXPECT_EQ(rovantest::FileContents(ListPath().string() + ".damaged"),
              "<?xml version=\"1.0\"?><plist><array><dict><key>url</key>");

    // A file too large to read whole: what was read is listed, and it is never rewritten.
    std::string huge = Uri(good) + "\n";
    while (huge.size() <= ns::kBookmarksFileMaxBytes)
        huge += "sftp://example.org/" + std::string(1000, 'y') + "\n";
    WriteFile(BookmarksPath(), huge);
    const Node large = Favorites();
    EXPECT_TRUE(ItemNamed(large, "good"));
    AddFavorite(large, FromPath(more), -1, &status);
    EXPECT_EQ(status, kNodeIOErr);
    EXPECT_EQ(rovantest::FileContents(BookmarksPath()), huge);
    std::setlocale(LC_ALL, locale.c_str());
}

TEST(NodeFavorites, AFavouriteFollowsItsFolderRenamedAndItsLineNamesTheNewPlace) {
    MakeUserDirs(true);
    TempDir dir;
    Session session;
    const fs::path old = dir.dir("Old Name"), other = dir.dir("other");
    const std::string tail = "sftp://example.org/srv\n" + Uri(other) + "\n";
    WriteFile(BookmarksPath(), Uri(old) + " Label Kept\n" + tail);
    const Node favs = Favorites();
    const Node item = ItemNamed(favs, "Label Kept");
    ASSERT_TRUE(item);
    const Node folder = AliasTargetOf(item);
    ASSERT_TRUE(folder);

    // Renamed by another program: the same item, the same folder node, its line rewritten.
    fs::rename(old, dir / "New Name");
    const std::string moved = Uri(dir / "New Name") + " Label Kept\n" + tail;
    EXPECT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return rovantest::FileContents(BookmarksPath()) == moved; }));
    EXPECT_EQ(rovantest::FileContents(BookmarksPath()), moved);
    EXPECT_EQ(ItemNamed(favs, "Label Kept").get(), item.get());
    EXPECT_EQ(AliasTargetOf(item).get(), folder.get());
    EXPECT_EQ(IteratedChildren(favs).size(), 6u);
}

} // namespace favoritestest
