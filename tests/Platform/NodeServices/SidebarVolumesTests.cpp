// The volumes container of the sidebar over a mount table of the test's (a removable stick, an
// NFS server, an optical disc, a disk image, a hidden memory file system): the items and their
// order, the categories the registry's lists hide (written here and by another process), mounts
// that come and go, an eject's dimming, and the requests the container keeps.
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Types/KRSharedFileList.h"
#include "support/ChildProcess.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace nstest;
namespace fs = std::filesystem;

namespace sidebarvolumestest {

// This machine's own line for "/", so that the boot volume is the one the table lists.
std::string RootLine() {
    // Fields four and five of a mountinfo line are the root inside the file system and the mount
    // point, so " / / " picks the mount whose own root sits at "/". A root that is a subdirectory
    // or subvolume does not match and leads to the fallback.
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
        if (line.find(" / / ") != std::string::npos) return line;
    // A made-up line of the same shape, so that every table the fixture writes still starts with a
    // mount for "/".
    return "1 0 254:1 / / rw - ext4 /dev/vda1 rw";
}

Node Volumes() {
    Node n;
    NodeCopySpecialFolder(kNodeSpecialFolderVolumes, n.out(), nullptr, 0);
    return n;
}

// The container's items with their targets' paths ("computer" for the layer's root).
struct Listed {
    // items[i] and targets[i] describe the same child: List pushes to both in each round, with an
    // empty string where no path could be had.
    std::vector<Node> items;
    std::vector<std::string> targets;
};

// Walks the container once and resolves each item to what it stands for. An iterator that can't be
// made gives an empty result, which shows up as a mismatch where a test compares paths.
Listed List(const Node& container) {
    Listed out;
    NodeIteratorRef it = nullptr;
    if (NodeNewIterator(container.get(), nullptr, 0, &it) != kNodeNoErr) return out;
    for (NodeRef child = NodeIteratorFirst(it); child; child = NodeIteratorNext(it)) {
        // Held as a Node of its own, because the item is used after the iterator is disposed of.
        Node item(CopyNodeRef(child));
        Node target;
        // The item is not the volume's folder but stands for it, so the path is asked of the
        // resolved target. Tests compare items by reference and targets by path.
        NodeCopyFromAlias(item.get(), false, true, target.out(), nullptr, kNodeOptionKnownOnly);
        std::string path;
        if (target.get() == GetRootNode()) {
            path = "computer";
        } else {
            KFStringRef text = nullptr;
            if (NodeCopyPathName(target.get(), 0, false, &text) == kNodeNoErr && text) {
                path = text->utf8();
                // The Copy call hands the string over, and its text is in path by now.
                KFRelease(text);
            }
        }
        out.items.push_back(item);
        out.targets.push_back(path);
    }
    DisposeNodeIterator(it);
    return out;
}

// Counts what the recorder has gathered since it was last cleared, not since the last call, so a
// test either expects running totals or compares with an earlier count. A null child and the
// property 0xFFFFFFFF match anything.
int Count(Recorder& r, NodeEventKind kind, NodeRef child = nullptr, OSType property = 0xFFFFFFFF) {
    r.Drain();
    int n = 0;
    for (const Recorded& e : r.events())
        if (e.kind == kind && (!child || e.child == child) &&
            (property == 0xFFFFFFFF || e.property == property))
            ++n;
    return n;
}

class ListHolder {
public:
    explicit ListHolder(QOString* name) : fList(KRSharedFileListCreate(name)) {}
    ~ListHolder() { KFRelease(fList); }
    void Set(QOString* key, bool value) {
        // A fatal assertion leaves this method but not the test that called it: the failure is
        // recorded and the test goes on.
        ASSERT_EQ(KRSharedFileListSetProperty(fList, key, QOBoolean::From(value)), 0);
    }

private:
    KRSharedFileListRef fList;
};

// Gives each test its own configuration directory, mount points and mount table, with fVolumes as
// the container under test. A test changes the table through ChangeTable and the lists through
// ListHolder, then reads the container again with Paths or List.
class SidebarVolumes : public ::testing::Test {
protected:
    void SetUp() override {
        // The lists have to live in the test's directory, so the variable is set before the
        // preferences are reset and before anything below reads them.
        fEnv =
            std::make_unique<rovantest::ScopedEnv>(std::initializer_list<std::pair<const char*, std::string>>{
                {"XDG_CONFIG_HOME", fConfig.path().string()}});
        QOPreferences::ResetForTesting();
        // Local volumes are shown under /mnt; a network mount anywhere.
        fMnt = "/mnt/rovan-sidebar-volumes-" + std::to_string(getpid());
        // "other" gets its directory here although no line mounts it yet;
        // MountsThatComeAndGoAreFollowed does so later. Creating these needs write access to /mnt,
        // and this overload throws when it fails.
        for (const char* d : {"stick", "disc", "image", "other"})
            fs::create_directories(fs::path(fMnt) / d);
        fServer = fDir.dir("server").string();
        // 8:209 is the device in the stick's line. The mark is what sets it apart from a fixed
        // disk: the unmarked 8:33 in the category test counts with the hard drives.
        ns::SetRemovableDeviceForTesting(8, 209, true);
        // Tests erase lines by index: 0 is the boot volume, 1 the stick, 2 the server, 3 the disc,
        // 4 the image, 5 the hidden file system. A new line belongs at the end, or those indexes
        // shift.
        fLines = {RootLine(),
                  "71 1 8:209 / " + fMnt + "/stick rw,nosuid - vfat /dev/sdz1 rw",
                  "72 1 0:72 / " + fServer + " rw - nfs4 host:/export rw",
                  "73 1 11:0 / " + fMnt + "/disc ro - iso9660 /dev/sr0 ro",
                  "74 1 7:9 / " + fMnt + "/image ro - ext4 /dev/loop9 ro",
                  "75 1 0:75 / /run/rovan-sidebar-hidden rw - tmpfs tmpfs rw"};
        // The file must be complete before the reload reads it, and the reload comes before the
        // container is fetched, so that the container starts from this table and not from the
        // machine's.
        WriteTable();
        ns::SetMountInfoPathForTesting(fTable.c_str());
        ns::ReloadVolumes();
        fVolumes = Volumes();
        ns::ResetVolumesForTesting();
    }
    void TearDown() override {
        // The table file lies in fDir, which is destroyed after TearDown, so the override is taken
        // off and the volumes are read again while the file still exists.
        ns::SetMountInfoPathForTesting(nullptr);
        ns::ReloadVolumes();
        ns::ResetVolumesForTesting();
        ns::SetRemovableDeviceForTesting(8, 209, false);
        // Work still queued runs here, with the test's environment in force, and not in the middle
        // of the next test.
        rovantest::DrainMainRunLoop();
        QOPreferences::ResetForTesting();
        fEnv.reset();
        // fMnt is a plain path outside the temporary directories, so nothing else removes it.
        fs::remove_all(fMnt);
    }

    void WriteTable() {
        // Opening truncates the old table, and the stream is closed when the function returns, so
        // a reload right after it sees the whole new one.
        std::ofstream out(fTable);
        for (const std::string& line : fLines)
            out << line << "\n";
    }
    // The table changed as the kernel would say, and the container followed.
    void ChangeTable(std::vector<std::string> lines, Recorder& rec, NodeEventKind kind) {
        // The lines come in by value, so a caller can go on editing its own vector for the next
        // change.
        fLines = std::move(lines);
        WriteTable();
        // Earlier events of this kind are still in the recorder, so the wait below is for one more
        // than there were. The kind must be one that the change causes on the node `rec` watches,
        // or the wait fails.
        const int before = Count(rec, kind);
        ns::MountTableChangedForTesting();
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Count(rec, kind) > before; }));
    }
    std::vector<std::string> Paths() { return List(fVolumes).targets; }

    rovantest::TempDir fConfig{"rovan-sidebar-config"};
    rovantest::TempDir fDir{"rovan-sidebar-volumes"};
    std::unique_ptr<rovantest::ScopedEnv> fEnv;
    std::string fMnt, fServer;
    // Initialised from fDir, which therefore has to be declared above it.
    fs::path fTable = fDir / "mountinfo";
    std::vector<std::string> fLines;
    Node fVolumes;
};

// Feeds single lines to the parser, apart from the fixture's table. Both network types share
// 'SDB5', and optical discs share 'SDB6' with the loop device, although that one holds ext4 like
// the hard drives.
TEST_F(SidebarVolumes, EachShownMountHasTheCategoryOfItsKind) {
    struct Case {
        const char* line;
        OSType category;
    } cases[] = {
        {"1 0 8:1 / / rw - ext4 /dev/sda1 rw", 'SDB2'},
        {"71 1 8:209 / /media/u/STICK rw - vfat /dev/sdz1 rw", 'SD10'},
        {"72 1 0:72 / /home/u/net rw - nfs4 host:/export rw", 'SDB5'},
        {"73 1 0:73 / /mnt/share rw - cifs //host/share rw", 'SDB5'},
        {"74 1 11:0 / /media/u/DISC ro - iso9660 /dev/sr0 ro", 'SDB6'},
        {"75 1 11:1 / /media/u/DVD ro - udf /dev/sr1 ro", 'SDB6'},
        {"76 1 7:9 / /run/media/u/Image ro - ext4 /dev/loop9 ro", 'SDB6'},
        {"77 1 8:33 / /mnt/data rw - ext4 /dev/sdc1 rw", 'SDB2'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<ns::Volume> parsed = ns::ParseMountInfo(c.line);
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_TRUE(parsed[0].listed);
        EXPECT_EQ(ns::SidebarVolumeCategory(parsed[0]), c.category);
    }
}

TEST_F(SidebarVolumes, ListsTheShownVolumesBootFirstAndTheComputerWhenTheListShowsIt) {
    bool populated = false;
    NodeIteratorRef it = nullptr;
    ASSERT_EQ(NodeNewIterator(fVolumes.get(), nullptr, 0, &it), kNodeNoErr);
    // Asked before the first step: the container is complete as soon as an iterator exists, which
    // is why List doesn't wait for children.
    populated = NodeIteratorFullyPopulated(it);
    DisposeNodeIterator(it);
    EXPECT_TRUE(populated);
    // A new user's lists: every category shown, the computer not; the memory file system under
    // /run is no volume.
    const std::vector<std::string> volumes = {"/", fMnt + "/stick", fServer, fMnt + "/disc", fMnt + "/image"};
    EXPECT_EQ(Paths(), volumes);

    Recorder rec;
    ASSERT_EQ(rec.Register(fVolumes, kNodeNotifyChildren), kNodeNoErr);
    ListHolder favourites(kKRSharedFileListFavoriteVolumes);
    favourites.Set(kKRSharedFileListVolumesComputerVisible, true);
    std::vector<std::string> withComputer = {"computer"};
    withComputer.insert(withComputer.end(), volumes.begin(), volumes.end());
    // Nothing spins the run loop between Set and this reading, so a change made in this process
    // has to show at once.
    EXPECT_EQ(Paths(), withComputer);
    const Listed listed = List(fVolumes);
    EXPECT_EQ(Kinds(listed.items[0], kNodeIsComputer), kNodeIsComputer);
    EXPECT_EQ(Kinds(listed.items[1], kNodeIsComputer), 0u);
    EXPECT_EQ(Count(rec, kNodeEventChildAdded, listed.items[0].get()), 1);
    // The item of a volume is found for its root folder.
    Node stick = FromPath(fMnt + "/stick"), found;
    // Index 2, because the computer and "/" now come before the stick.
    EXPECT_EQ(NodeFindVirtualChild(fVolumes.get(), stick.get(), found.out()), kNodeNoErr);
    EXPECT_EQ(found.get(), listed.items[2].get());
}

TEST_F(SidebarVolumes, TheListsHideWholeCategoriesLive) {
    struct Case {
        QOString* const* list;
        QOString* const* key;
        std::vector<std::string> hidden;
    } cases[] = {
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesShowHardDrives, {"/"}},
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesShowRemovableVolumes, {fMnt + "/stick"}},
        {&kKRSharedFileListFavoriteVolumes,
         &kKRSharedFileListVolumesShowEjectableVolumes,
         {fMnt + "/disc", fMnt + "/image"}},
        {&kKRSharedFileListNetworkBrowser, &kGSBrowserPreferencesConnectedEnabled, {fServer}},
    };
    const std::vector<std::string> all = Paths();
    ASSERT_EQ(all.size(), 5u);
    Recorder rec;
    ASSERT_EQ(rec.Register(fVolumes, kNodeNotifyChildren), kNodeNoErr);
    for (const Case& c : cases) {
        SCOPED_TRACE((*c.key)->utf8());
        // The first three cases write to the favourite volumes and the last to the network
        // browser's list, so each opens the list it names.
        ListHolder list(*c.list);
        // Events from the previous case's showing again may still be queued. They are delivered
        // first and then cleared, or they would count in this case.
        rec.Drain();
        rec.clear();
        list.Set(*c.key, false);
        std::vector<std::string> shown;
        for (const std::string& p : all)
            if (std::find(c.hidden.begin(), c.hidden.end(), p) == c.hidden.end()) shown.push_back(p);
        EXPECT_EQ(Paths(), shown);
        EXPECT_EQ(Count(rec, kNodeEventChildDeleted), int(c.hidden.size()));
        // One update for the whole change, however many items go: hiding the ejectable volumes
        // deletes two, the disc and the image, and still gives one.
        EXPECT_EQ(Count(rec, kNodeEventChildListUpdated), 1);
        list.Set(*c.key, true);
        EXPECT_EQ(Paths(), all) << "shown again in their places";
        EXPECT_EQ(Count(rec, kNodeEventChildAdded), int(c.hidden.size()));
    }
}

TEST_F(SidebarVolumes, AnotherProcessHidingRemovableDisksReachesTheContainer) {
    ASSERT_EQ(Paths().size(), 5u);
    Recorder rec;
    ASSERT_EQ(rec.Register(fVolumes, kNodeNotifyChildren), kNodeNoErr);
    rovantest::ChildProcess child(
        "ROVAN_SHAREDFILELIST_CHILD", "write",
        {{"ROVAN_SHAREDFILELIST_KEY", "ShowRemovableVolumes"}, {"ROVAN_SHAREDFILELIST_VALUE", "false"}});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 0);
    // Unlike a Set in this process, the other process's change arrives through the main run loop,
    // which has to be spun.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Count(rec, kNodeEventChildDeleted) > 0; }));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/", fServer, fMnt + "/disc", fMnt + "/image"}));
}

TEST_F(SidebarVolumes, MountsThatComeAndGoAreFollowed) {
    Recorder rec;
    ASSERT_EQ(rec.Register(fVolumes, kNodeNotifyChildren), kNodeNoErr);
    // Keeping the item alive lets the test match its deletion by reference once the container has
    // dropped it.
    const Node stickItem = List(fVolumes).items[1];
    // The stick goes, another disk comes.
    std::vector<std::string> lines = fLines;
    lines.erase(lines.begin() + 1);
    lines.push_back("80 1 8:49 / " + fMnt + "/other rw - ext4 /dev/sdd1 rw");
    ChangeTable(lines, rec, kNodeEventChildAdded);
    EXPECT_EQ(Count(rec, kNodeEventChildDeleted, stickItem.get()), 1);
    EXPECT_EQ(Paths(),
              (std::vector<std::string>{"/", fServer, fMnt + "/disc", fMnt + "/image", fMnt + "/other"}));
    // The NFS server's mount goes too.
    lines.erase(lines.begin() + 1);
    ChangeTable(lines, rec, kNodeEventChildDeleted);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/", fMnt + "/disc", fMnt + "/image", fMnt + "/other"}));
}

TEST_F(SidebarVolumes, AnEjectDimsTheVolumeWhileItRuns) {
    Recorder rec;
    ASSERT_EQ(rec.Register(fVolumes, kNodeNotifyChildren), kNodeNoErr);
    // The computer is not listed here, so the disc is the fourth item, as in the table.
    const Node disc = List(fVolumes).items[3];
    bool dimmed = false;
    ASSERT_EQ(NodeGetPropertyAsBool(disc.get(), 'aumt', &dimmed, nullptr, 0), kNodeNoErr);
    EXPECT_FALSE(dimmed);
    // An eject that fails: dimmed at its start, not at its end, and the disc stays.
    ASSERT_TRUE(ns::RunEjectForTesting(fMnt + "/disc", [&] {
        // This callback runs while the eject is under way and takes the place of the unmounting,
        // so the property is read in mid-eject.
        bool during = false;
        NodeGetPropertyAsBool(disc.get(), 'aumt', &during, nullptr, 0);
        EXPECT_TRUE(during);
    }));
    // One event for the dimming and one for its end.
    EXPECT_EQ(Count(rec, kNodeEventChildChanged, disc.get(), 'aumt'), 2);
    ASSERT_EQ(NodeGetPropertyAsBool(disc.get(), 'aumt', &dimmed, nullptr, 0), kNodeNoErr);
    EXPECT_FALSE(dimmed);
    // One that takes the disc away: dimmed, then gone.
    std::vector<std::string> lines = fLines;
    lines.erase(lines.begin() + 3);
    ASSERT_TRUE(
        ns::RunEjectForTesting(fMnt + "/disc", [&] { ChangeTable(lines, rec, kNodeEventChildDeleted); }));
    // The total rises from 2 to 3: the second eject reports its start, and the item is then
    // deleted without a change back.
    EXPECT_EQ(Count(rec, kNodeEventChildChanged, disc.get(), 'aumt'), 3);
    EXPECT_EQ(Count(rec, kNodeEventChildDeleted, disc.get()), 1);
    EXPECT_FALSE(ns::RunEjectForTesting(fMnt + "/disc", nullptr)) << "no item stands for it now";
}

TEST_F(SidebarVolumes, RequestsOnItemsStayOverLaterReadings) {
    ListHolder favourites(kKRSharedFileListFavoriteVolumes);
    favourites.Set(kKRSharedFileListVolumesComputerVisible, true);
    Listed listed = List(fVolumes);
    ASSERT_EQ(listed.targets.size(), 6u);
    const Node computer = listed.items[0], stick = listed.items[2], server = listed.items[3];
    // The computer hidden by its item, the server moved to the front, the stick removed.
    EXPECT_EQ(NodeSetPropertyAsBool(computer.get(), kNodePropertyIconViewVisible, true, nullptr, 0),
              kNodeNoErr);
    // Starting from computer, "/", stick, server, disc, image, the move puts the server first, and
    // removing the stick leaves the five in `after`.
    EXPECT_EQ(NodeSetVirtualNodeIndex(server.get(), 0), kNodeNoErr);
    EXPECT_EQ(NodeRemoveVirtualNode(stick.get()), kNodeNoErr);
    const std::vector<std::string> after = {fServer, "computer", "/", fMnt + "/disc", fMnt + "/image"};
    EXPECT_EQ(Paths(), after);
    // A reading of the lists and of the mount table keeps all three.
    favourites.Set(kKRSharedFileListVolumesShowHardDrives, false);
    favourites.Set(kKRSharedFileListVolumesShowHardDrives, true);
    ns::SidebarVolumesChanged();
    EXPECT_EQ(Paths(), after);
    // Setting this property to true hides the item but leaves it in the container, so the computer
    // is still at index 1 and reads back true.
    bool hidden = false;
    ASSERT_EQ(NodeGetPropertyAsBool(List(fVolumes).items[1].get(), kNodePropertyIconViewVisible, &hidden,
                                    nullptr, 0),
              kNodeNoErr);
    EXPECT_TRUE(hidden);

    // The stick removed comes back, in the place it had, when it is mounted again. (The volumes,
    // the root's children, say when the table was read.)
    Recorder rec;
    // The root is watched and not the container: the stick's item is already removed, so its
    // unmounting gives the container no deletion to report and ChangeTable would wait in vain.
    ASSERT_EQ(rec.Register(Node(CopyNodeRef(GetRootNode())), kNodeNotifyChildren), kNodeNoErr);
    const std::vector<std::string> lines = fLines;
    std::vector<std::string> without = lines;
    without.erase(without.begin() + 1);
    ChangeTable(without, rec, kNodeEventChildDeleted);
    // The root's event says nothing of the container, so its state is waited for separately.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Paths() == after; }));
    ChangeTable(lines, rec, kNodeEventChildAdded);
    const std::vector<std::string> back = {fServer,         "computer",     "/",
                                           fMnt + "/stick", fMnt + "/disc", fMnt + "/image"};
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Paths() == back; }))
        << ::testing::PrintToString(Paths());
    // The computer removed is the computer hidden in the favourite volumes.
    EXPECT_EQ(NodeRemoveVirtualNode(List(fVolumes).items[1].get()), kNodeNoErr);
    // Read back through a second reference to the list, which shows that the removal was written
    // to the list and not just to the container.
    KRSharedFileListRef list = KRSharedFileListCreate(kKRSharedFileListFavoriteVolumes);
    KFTypeRef visible = KRSharedFileListCopyProperty(list, kKRSharedFileListVolumesComputerVisible);
    EXPECT_EQ(visible, kKFBooleanFalse);
    KFRelease(visible);
    KFRelease(list);
    EXPECT_EQ(Paths().size(), 5u);
    favourites.Set(kKRSharedFileListVolumesComputerVisible, true);
    // Index 1 and not 0, since the server is still at the front.
    EXPECT_EQ(Paths()[1], "computer") << "shown again in its place";
}

} // namespace sidebarvolumestest
