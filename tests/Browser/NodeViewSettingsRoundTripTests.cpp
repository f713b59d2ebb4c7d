// The node view settings through the real preference store and the real position store across
// two processes: one sets a folder's list, icon and column view settings and moves items, a
// second reads them back. Also the contexts of a search and of the applications folder.
//
// The helper processes are this test binary run again with ROVAN_VIEWSETTINGS_CHILD naming a
// role; the role runs while the binary starts, before the test framework, and the process ends
// with the number of its failed checks.
#include "Browser/RV_TIconSpatialDataController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOString.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/ChildProcess.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Browser/StoredRecordsTest.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using NVS = RV_TNodeViewSettings;
using LVS = RV_TListViewSettings;
using IVS = RV_TIconViewSettings;
using RegistryID = UDefaults::RegistryID;

using browsertest::kPNG;

// -- The helper processes' roles.

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The folders: the one the settings are set for, a second one of the same class, and one whose
// positions are written in memory only.
fs::path FolderPath(const char* which) {
    return fs::path(Env("ROVAN_VIEWSETTINGS_DIR")) / which;
}

IconSpatialData Position(int i) {
    IconSpatialData r;
    r.x = 10 + 7 * i, r.y = 300 - 11 * i, r.reserved = i, r.reservedShort = int16_t(100 + i);
    r.trailing[0] = uint8_t(0x10 + i), r.trailing[1] = uint8_t(0xA0 + i);
    return r;
}

const char* ItemName(int i) {
    static const char* names[] = {"a", "b", "c", "b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"};
    return names[i];
}
constexpr int kItems = 13;

// The records' dictionaries as process A leaves them, for process B's comparison.
fs::path DumpPath(const char* what) {
    return fs::path(Env("ROVAN_VIEWSETTINGS_DIR")) / what;
}
void Dump(KFDictionaryRef d, const char* what) {
    QOData* data = QOPropertyList::dataWithPropertyList_format_options_error(d, QOPropertyListXMLFormat_v1_0,
                                                                             0, nullptr);
    std::ofstream(DumpPath(what), std::ios::binary)
        .write(reinterpret_cast<const char*>(data->bytes()), std::streamsize(data->length()));
}
KFDictionaryRef Undump(const char* what) {
    std::ifstream in(DumpPath(what), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QOData* data = QOData::dataWithBytes(bytes.data(), bytes.size());
    return qo_cast<QODictionary>(
        QOPropertyList::propertyListWithData_options_format_error(data, 0, nullptr, nullptr));
}

int SetInProcessA() {
    TRENode folder = nodetest::NodeAt(FolderPath("first"));
    NVS* s = NVS::settingsForNode(folder);
    s->setViewStyle('Nlsv');
    s->setColumnWidth_forColumnByProp('dnam', 301);
    s->setColumnWidth_forColumnByProp('logs', 88);
    s->addGlimraListViewColumn('athr');
    // The order of every column, as the list view gives it: the size column second, the new one
    // third.
    std::vector<TSortBy> order = s->columnPropertiesInOrder();
    std::erase(order, TSortBy('logs'));
    std::erase(order, TSortBy('athr'));
    order.insert(order.begin() + 1, {TSortBy('logs'), TSortBy('athr')});
    s->setColumnsOrder(order);
    s->setListViewSortColumn('logs');
    s->setColumnSortOrderAscending_ascending('logs', false);
    s->setListViewShowComments(true);
    s->setListViewShowKind(false);
    s->setListViewScrollPosition({0, 77});
    s->setViewStyle('icnv');
    s->setIconViewIconSize(96);
    s->setIconViewGridSpacing(70);
    s->setIconViewLabelOnBottom(false);
    s->setIconViewBackgroundColor(QOColor::colorWithCalibratedRed_green_blue_alpha(0.2, 0.4, 0.6, 1));
    s->setIconViewBackgroundImageNode(nodetest::NodeAt(FolderPath("first") / "picture.png"));
    s->setIconViewBackgroundType(2);
    s->setColumnViewTextSize(15);
    s->setColumnViewArrangeBy(2);
    int failures = s->iconViewBackgroundImage() ? 0 : 1;

    TQORef<RV_TIconSpatialDataController> positions = AdoptQORef(new RV_TIconSpatialDataController);
    positions->setWriteSpatialDataToDisk(true);
    for (int i = 0; i < 3; ++i)
        positions->saveSpatialData_forNode(Position(i), nodetest::NodeAt(FolderPath("first") / ItemName(i)));
    positions->setSpatialDataBulkMode_forParent(true, folder);
    for (int i = 3; i < kItems; ++i)
        positions->saveSpatialData_forNode(Position(i), nodetest::NodeAt(FolderPath("first") / ItemName(i)));
    positions->setSpatialDataBulkMode_forParent(false, folder);
    // Positions kept in memory only.
    TQORef<RV_TIconSpatialDataController> inMemory = AdoptQORef(new RV_TIconSpatialDataController);
    for (int i = 0; i < 3; ++i)
        inMemory->saveSpatialData_forNode(Position(i), nodetest::NodeAt(FolderPath("memory") / ItemName(i)));

    Dump(s->listViewSettings()->settings(), "list.plist");
    Dump(s->iconViewSettings()->settings(), "icon.plist");
    return failures + (RV_TUserDefaults::synchronize(QOClassMsg{}) ? 0 : 1);
}

int ReadInProcessB() {
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "round trip: %s\n", what);
            ++failures;
        }
    };
    NVS* s = NVS::settingsForNode(nodetest::NodeAt(FolderPath("first")));
    check(s->listViewSettings()->widthForColumn('dnam') == 301, "name width");
    check(s->listViewSettings()->widthForColumn('logs') == 88, "size width");
    std::vector<TSortBy> order = s->columnPropertiesInOrder();
    check(s->listViewSortColumn() == 'logs', "sort column");
    check(!s->listViewSortOrderAscending() && !s->columnSortOrderAscending('logs'), "sort direction");
    check(s->listViewShowComments() && !s->listViewShowKind(), "visibility");
    check(s->listViewScrollPosition() == QOPoint{0, 77}, "list scroll position");
    check(s->iconViewIconSize() == 96, "icon size");
    check(s->iconViewGridSpacing() == 70, "grid spacing");
    check(!s->iconViewLabelOnBottom(), "labels at the side");
    check(s->iconViewBackgroundType() == 2, "background type");
    QOColor* colour = s->iconViewBackgroundColor();
    check(colour && std::abs(colour->greenComponent() - 0.4) < 1e-6, "background colour");
    check(s->columnViewTextSize() == 15, "column text size");
    check(s->columnViewArrangeBy() == 2, "column arrangement");
    check(rovantest::SpinMainRunLoopUntil([&] { return s->iconViewBackgroundImage() != nullptr; }),
          "the picture arrives");
    check(s->iconViewBackgroundImageNode() == nodetest::NodeAt(FolderPath("first") / "picture.png"),
          "picture node");
    check(s->listViewSettings()->isEquivalentTo(LVS::settingsFromPList(Undump("list.plist"))),
          "list equivalent");
    check(s->iconViewSettings()->isEquivalentTo(IVS::settingsFromPList(Undump("icon.plist"))),
          "icon equivalent");

    TQORef<RV_TIconSpatialDataController> positions = AdoptQORef(new RV_TIconSpatialDataController);
    for (int i = 0; i < kItems; ++i) {
        IconSpatialData read, expected = Position(i);
        positions->loadSpatialData_forNode(read, nodetest::NodeAt(FolderPath("first") / ItemName(i)));
        check(std::memcmp(&read, &expected, sizeof read) == 0, ItemName(i));
        IconSpatialData none;
        check(!positions->loadSpatialData_forNode(none, nodetest::NodeAt(FolderPath("second") / ItemName(i))),
              "no position in the second folder");
    }
    for (int i = 0; i < 3; ++i) {
        IconSpatialData none;
        check(!positions->loadSpatialData_forNode(none, nodetest::NodeAt(FolderPath("memory") / ItemName(i))),
              "positions kept in memory stay there");
    }
    NVS* second = NVS::settingsForNode(nodetest::NodeAt(FolderPath("second")));
    check(second->listViewSettings()->isEquivalentTo(s->listViewSettings()), "second folder's list");
    check(second->iconViewSettings()->isEquivalentTo(s->iconViewSettings()), "second folder's icons");
    return failures;
}

struct RunRole {
    RunRole() {
        const std::string role = Env("ROVAN_VIEWSETTINGS_CHILD");
        if (role.empty()) return;
        const std::string home = Env("ROVAN_VIEWSETTINGS_HOME");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
        // Off the test's bus, so that nothing the test process announces reaches the helper.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home + "/no-bus").c_str(), 1);
        int status = 2;
        {
            QOAutoreleasePool pool;
            if (role == "set") status = SetInProcessA();
            if (role == "read") status = ReadInProcessB();
        }
        std::fflush(nullptr);
        _exit(status);
    }
} gRunRole;

// -- The tests.

class NodeViewSettingsRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"first", "second", "memory"}) {
            fs::create_directories(fDir.path() / folder);
            for (int i = 0; i < kItems; ++i)
                std::ofstream(fDir.path() / folder / ItemName(i)) << "x";
        }
        std::ofstream(fDir.path() / "first" / "picture.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(kPNG), sizeof kPNG);
        for (const char* sub : {".config", ".local/share", ".cache", ".local/state"})
            fs::create_directories(fHome.path() / sub);
    }
    int Run(const char* role) {
        // The helper's home comes under a variable of its own (the child's variables follow this
        // process's own ones, which would win), and the role points the usual ones at it.
        rovantest::ChildProcess child("ROVAN_VIEWSETTINGS_CHILD", role,
                                      {{"ROVAN_VIEWSETTINGS_HOME", fHome.path().string()},
                                       {"ROVAN_VIEWSETTINGS_DIR", fDir.path().string()}});
        return child.started() ? child.wait(60) : -1;
    }
    rovantest::TempDir fHome{"view-settings-home"};
    rovantest::TempDir fDir{"view-settings-folders"};
    QOAutoreleasePool fPool;
};

TEST_F(NodeViewSettingsRoundTrip, SettingsAndPositionsReachAnotherProcess) {
    ASSERT_EQ(Run("set"), 0);
    ASSERT_EQ(Run("read"), 0);
    // The domain file holds the folder class's records in their stored forms.
    const fs::path file = fHome.path() / ".config" / "rovan" / "com.meridane.rovan.plist";
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    auto* domain = qo_cast<QODictionary>(QOPropertyList::propertyListWithData_options_format_error(
        QOData::dataWithBytes(bytes.data(), bytes.size()), 0, nullptr, nullptr));
    ASSERT_NE(domain, nullptr);
    auto* list = qo_cast<QODictionary>(domain->objectForKey(QOSTR("RK_DefaultListViewSettingsV2")));
    ASSERT_NE(list, nullptr);
    auto* columns = qo_cast<QOArray>(list->objectForKey(QOSTR("columns")));
    ASSERT_NE(columns, nullptr);
    ASSERT_GT(columns->count(), 5u);
    for (QOUInteger i = 0; i < columns->count(); ++i) {
        auto* column = qo_cast<QODictionary>(columns->objectAtIndex(i));
        ASSERT_NE(column, nullptr);
        EXPECT_NE(qo_cast<QOString>(column->objectForKey(QOSTR("identifier"))), nullptr) << i;
        EXPECT_EQ(column->objectForKey(QOSTR("index")), nullptr) << i;
    }
    auto* icon = qo_cast<QODictionary>(domain->objectForKey(QOSTR("RK_DefaultIconViewSettings")));
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(qo_cast<QOData>(icon->objectForKey(QOSTR("backgroundImageBoomark"))), nullptr);
    auto* options = qo_cast<QODictionary>(domain->objectForKey(QOSTR("RK_StandardViewOptions2")));
    ASSERT_NE(options, nullptr);
    EXPECT_NE(qo_cast<QODictionary>(options->objectForKey(QOSTR("ColumnViewOptions"))), nullptr);
}

// -- Contexts.

class NodeViewSettingsContexts : public browsertest::StoredRecordsTest {
protected:
    NodeViewSettingsContexts()
        : StoredRecordsTest({246, 293, 294, 295, 313, 314, 318, 319, 320, 324, 325, 326},
                            "node-view-settings-contexts") {}
    void Forget() override {
        StoredRecordsTest::Forget();
        NVS::ForgetColumnViewValuesForTesting();
    }
};

// A search (a node with the query kind flag): its own records 318 to 320 and grouping
// preference 294, the icon view, no arrangement by none or snapping to the grid, no defaults
// button.
TEST_F(NodeViewSettingsContexts, ASearch) {
    RV_TUserDefaults::setString_forRegID(QOSTR("Kind"), RegistryID(294));
    TRENode search = nodetest::VirtualNode("search", kNodeIsQuery);
    NVS* s = NVS::settingsForNode(search);
    EXPECT_TRUE(s->isSearch());
    EXPECT_EQ(s->groupBy(), TGroupBy('kind'));
    EXPECT_EQ(s->viewStyle(), TViewStyle('icnv'));
    EXPECT_FALSE(s->showDefaultsButton());
    EXPECT_FALSE(s->canBeSortedByNone());
    EXPECT_FALSE(s->canBeSortedBySnapToGrid());
    s->setGroupBy(0);
    for (TSortBy key : {TSortBy('none'), TSortBy('grid')}) {
        s->setSortBy('modd');
        s->setSortBy(key);
        EXPECT_EQ(s->sortBy(), TSortBy('dnam')) << key;
    }
    EXPECT_EQ(std::string(RV_TUserDefaults::stringForRegID(RegistryID(294))->UTF8String()), "None");
    EXPECT_FALSE(Stored(295));
    s->setIconViewIconSize(80);
    s->setListViewTextSize(15);
    EXPECT_TRUE(Stored(320));
    EXPECT_TRUE(Stored(319));
    EXPECT_FALSE(Stored(326));
    EXPECT_FALSE(Stored(325));
    EXPECT_EQ(NVS::settingsForNode(nodetest::VirtualNode("another search", kNodeIsQuery))->iconViewIconSize(),
              80);
    EXPECT_NE(NVS::settingsForNode(Folder())->iconViewIconSize(), 80);
}

// The applications folder: arranged by name, and the only folder arranged by application
// category.
TEST_F(NodeViewSettingsContexts, TheApplicationsFolder) {
    NodeRef made = nullptr;
    ASSERT_EQ(NodeFindFolder(0, kNodeFolderApplications, true, &made), 0);
    TRENode applications(made, false);
    IVS* icon = IVS::defaultSettingsForNewUser();
    icon->setSortBy('kipl');
    RV_TStandardViewSettings::standardViewSettings()->setIconViewSettings(icon);
    RV_TStandardViewSettings::finalize();
    NVS* s = NVS::settingsForNode(applications);
    EXPECT_EQ(s->sortBy(), TSortBy('dnam'));
    EXPECT_EQ(s->iconViewArrangeBy(), NVS::iconViewArrangeByForSortBy('dnam'));
    EXPECT_TRUE(s->nodeCanArrangeByAppCategory());
    EXPECT_FALSE(s->nodeCanArrangeByKind());
    EXPECT_FALSE(s->nodeCanArrangeByApplication());
    NVS* folder = NVS::settingsForNode(Folder());
    EXPECT_EQ(folder->sortBy(), TSortBy('kipl'));
    EXPECT_FALSE(folder->nodeCanArrangeByAppCategory());
    EXPECT_TRUE(folder->nodeCanArrangeByKind());
}

// The trash has no context of its own: it reads the ordinary folders' records.
TEST_F(NodeViewSettingsContexts, TheTrashReadsTheOrdinaryRecords) {
    NodeRef made = nullptr;
    ASSERT_EQ(NodeCopySpecialFolder(kNodeSpecialFolderTrash, &made, nullptr, 0), 0);
    ASSERT_NE(made, nullptr);
    TRENode trash(made, false);
    IVS* icon = IVS::defaultSettingsForNewUser();
    icon->setIconSize(112);
    Store(326, icon->settings());
    NVS* s = NVS::settingsForNode(trash);
    EXPECT_EQ(s->iconViewIconSize(), 112);
    EXPECT_EQ(std::string(s->windowName().c_str()), std::string(trash.Name().c_str()));
    EXPECT_EQ(std::string(NVS::settingsForNode(Folder("Reports"))->windowName().c_str()), "Reports");
    EXPECT_TRUE(s->showDefaultsButton());
    s->setListViewTextSize(15);
    EXPECT_TRUE(Stored(325));
}

// A read-only volume other than the startup disk (a read-only bind mount in a mount namespace
// of a child's own): the smaller icons and wider grid of such volumes, shown as icons whatever
// its window information says; a change made there reaches other folders without them.
void ReadOnlyVolumeInChild() {
    if (unshare(CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    char source[] = "/tmp/rovan-ro-volume-XXXXXX";
    if (!mkdtemp(source)) _exit(77);
    const std::string target = "/mnt/rovan-ro-volume-" + std::to_string(getpid());
    mkdir("/mnt", 0755);
    if (mkdir(target.c_str(), 0755) != 0) {
        rmdir(source);
        _exit(77);
    }
    auto leave = [&](int status) {
        ns::ForgetAllDirs();
        umount2(target.c_str(), MNT_DETACH);
        rmdir(target.c_str());
        rmdir(source);
        _exit(status);
    };
    if (mount(source, target.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        leave(77);
    ns::ForgetAllDirs(); // descriptors opened before the new namespace do not see its mounts
    int failures = 0;
    {
        QOAutoreleasePool pool;
        TRENode volume = nodetest::NodeAt(target);
        if (!volume.IsVolume() || !volume.IsOnReadOnlyVolume()) leave(78);
        NVS* s = NVS::settingsForNode(volume);
        failures += s->iconViewIconSize() != 48;
        failures += s->iconViewGridSpacing() != 100;
        failures += s->viewStyle() != TViewStyle('icnv');
        // A change there reaches the other folders of the class without the volume's icons.
        s->setIconViewTextSize(14);
        NVS* other = NVS::settingsForNode(nodetest::NodeAt(source));
        failures += other->iconViewIconSize() == 48;
        failures += other->iconViewGridSpacing() == 100;
        failures += other->iconViewTextSize() != 14;
        failures += s->iconViewIconSize() != 48;
    }
    leave(failures);
}

TEST_F(NodeViewSettingsContexts, AReadOnlyVolume) {
    const int status = rovantest::RunInChild(ReadOnlyVolumeInChild);
    if (status == 77) GTEST_SKIP() << "this machine cannot make a read-only bind mount";
    EXPECT_NE(status, 78) << "the bind mount is not seen as a read-only volume";
    EXPECT_EQ(status, 0);
}

} // namespace
