// The node factory: the well-known nodes from any thread, the locators, the volume list and its
// reference numbers, container paths mapped back, no factory before Initialize and after Finalize,
// and the lock order of the factory and its device list under load from several threads.
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TBootAndHomeDeviceList.h"
#include "Nodes/TComputerNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <thread>

using namespace nodetest;

namespace {

using nodetest::NodeFactoryTest;

TEST_F(NodeFactoryTest, WellKnownNodesResolveFromAnyThreadTsan) {
    const std::filesystem::path home = std::getenv("HOME");
    std::filesystem::create_directories(home / "Desktop");
    const TRENode homeNode = NodeAt(home);
    ASSERT_TRUE(homeNode);
    struct Answers {
        TRENode home, desktop, documents, downloads, computer, startup;
    };
    auto ask = [] {
        return Answers{TRENodeFactory::Home(),      TRENodeFactory::DesktopFolderNode(true),
                       TRENodeFactory::Documents(), TRENodeFactory::Downloads(),
                       TRENodeFactory::Computer(),  TRENodeFactory::StartupDisk()};
    };
    const Answers main = ask();
    EXPECT_EQ(main.home, homeNode);
    EXPECT_EQ(main.desktop, NodeAt(home / "Desktop"));
    // Documents and Downloads are made when missing.
    EXPECT_EQ(main.documents, NodeAt(home / "Documents"));
    EXPECT_EQ(main.downloads, NodeAt(home / "Downloads"));
    EXPECT_EQ(main.startup, NodeAt("/"));
    // The computer is a node of its own, above the volumes.
    ASSERT_NE(TCustomNode::FindWithType<TComputerNode>(main.computer), nullptr);
    EXPECT_TRUE(main.computer.IsComputerNode());
    EXPECT_EQ(main.startup.GetParent(), main.computer);
    // Its children: the shared network, then the volumes.
    TRENodeIterator children(main.computer, 0, 0);
    EXPECT_TRUE(children.IsFullyPopulated());
    EXPECT_EQ(children.First(), TRENodeFactory::SharedNetwork());
    bool startupListed = false;
    for (TRENode child = children.First(); child; child = children.Next())
        startupListed = startupListed || child == main.startup;
    EXPECT_TRUE(startupListed);
    EXPECT_FALSE(TRENodeFactory::Desktop());
    EXPECT_TRUE(TRENodeFactory::IsDesktopFolder(main.desktop));
    EXPECT_FALSE(TRENodeFactory::IsDesktopFolder(TRENode()));

    std::vector<std::future<Answers>> others;
    for (int i = 0; i < 6; ++i)
        others.push_back(std::async(std::launch::async, ask));
    for (auto& f : others) {
        const Answers a = f.get();
        EXPECT_EQ(a.home, main.home);
        EXPECT_EQ(a.desktop, main.desktop);
        EXPECT_EQ(a.documents, main.documents);
        EXPECT_EQ(a.downloads, main.downloads);
        EXPECT_EQ(a.computer, main.computer);
        EXPECT_EQ(a.startup, main.startup);
    }
}

// The standard folders by directory code follow the user's XDG directories.
TEST_F(NodeFactoryTest, StandardFoldersFollowTheUserDirectories) {
    const std::filesystem::path home = std::getenv("HOME");
    const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(config);
    const std::filesystem::path dirs = config / "user-dirs.dirs";
    ASSERT_FALSE(std::filesystem::exists(dirs));
    {
        std::ofstream out(dirs);
        out << "# written by a test\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_MUSIC_DIR=\"$HOME/\"\n"
            << "XDG_DESKTOP_DIR=\"$HOME/Not made\"\n"
            << "XDG_VIDEOS_DIR=\"" << (home / "Films").string() << "\"\n";
    }
    struct Case {
        uint32_t directory, domain;
        bool create;
        const char* expected; // under the home folder; null: none
    } cases[] = {
        {9, 0x10000, true, "Papers"},    {17, 0x10000, true, "Films"},
        {18, 0x10000, true, nullptr}, // set to the home folder itself: turned off
        {19, 0x10000, true, "Pictures"}, {103, 0x10000, false, ""},
        {12, 0x10000, false, nullptr}, // not made when missing
        {9, 2, true, nullptr},         // no local or system domains
        {4242, 0x10000, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.directory) + " in " + std::to_string(c.domain));
        const TRENode node =
            TRENodeFactory::NodeForSearchPathDirectory(c.directory, c.domain, c.create, true);
        if (!c.expected) {
            EXPECT_FALSE(node);
        } else {
            EXPECT_EQ(node, NodeAt(std::string(c.expected).empty() ? home : home / c.expected));
        }
    }
    std::filesystem::remove(dirs);
}

TEST_F(NodeFactoryTest, ADesktopFolderThatGoesIsLookedUpAgain) {
    const std::filesystem::path home = std::getenv("HOME");
    std::filesystem::create_directories(home / "Desktop");
    const TRENode first = TRENodeFactory::DesktopFolderNode(true);
    ASSERT_TRUE(first);
    std::filesystem::remove(home / "Desktop");
    EXPECT_FALSE(TRENodeFactory::DesktopFolderNode(true)) << "the desktop is not made";
    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EQ(TRENodeFactory::DesktopFolderNode(true), NodeAt(home / "Desktop"));
}

TEST_F(NodeFactoryTest, WellKnownNodeLocators) {
    struct Case {
        const char* locator;
        int32_t symbol;
        bool known;
    } cases[] = {
        {"x-rovan:Trash", 90, true},  {"x-rovan:OnMySolen", 37, true},
        {"x-rovan:trash", -1, false}, // the match is exact
        {"x-rovan:Other", -1, false}, {"", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locator);
        EXPECT_EQ(TRENodeFactory::SymbolForIdentityURL(TString(c.locator)), c.symbol);
        const std::optional<TRENode> node = TRENodeFactory::NodeForIdentityURL(TString(c.locator));
        EXPECT_EQ(node.has_value(), c.known);
        // The Trash has no node here; the folder of the containers on this computer comes with
        // the cloud nodes.
        if (node) {
            EXPECT_FALSE(*node);
        }
    }
    EXPECT_EQ(TRENodeFactory::IdentityURLForNode(TRENode()), TString());
    EXPECT_EQ(TRENodeFactory::IdentityURLForNode(TRENodeFactory::Home()), TString());
}

TEST_F(NodeFactoryTest, TheVolumeListHasDistinctReferenceNumbers) {
    const std::vector<TRENode> volumes = TRENodeFactory::VolumeList();
    ASSERT_FALSE(volumes.empty());
    std::set<int16_t> numbers;
    bool hasStartup = false;
    for (const TRENode& volume : volumes) {
        EXPECT_TRUE(volume.IsVolume());
        const int16_t n = volume.GetVRefNum();
        EXPECT_TRUE(numbers.insert(n).second) << "number " << n << " twice";
        // Only the startup disk carries the boot volume's number.
        EXPECT_EQ(n == kNodeBootVolumeRefNum, volume == TRENodeFactory::StartupDisk());
        hasStartup |= volume == TRENodeFactory::StartupDisk();
        EXPECT_EQ(TRENodeFactory::VolumeForVRefNum(n, true), volume);
    }
    EXPECT_TRUE(hasStartup);
    EXPECT_EQ(TRENodeFactory::VolumeForVRefNum(kNodeBootVolumeRefNum, false), TRENodeFactory::StartupDisk());
    EXPECT_FALSE(TRENodeFactory::VolumeForVRefNum(12345, false));
}

TEST_F(NodeFactoryTest, TheDeviceListFollowsAdditionsDeletionsAndOpenSyncs) {
    auto list = TRENodeFactory::DeviceListForTesting();
    ASSERT_TRUE(list);
    const TRENode root = TRENodeFactory::TolvaneRoot();
    const TRENode startup = TRENodeFactory::StartupDisk();
    auto count = [&] {
        std::vector<TRENode> v;
        list->GetVolumeList(v);
        return v.size();
    };
    const size_t all = count();
    list->NodeDeleted(root, startup);
    EXPECT_EQ(count(), all - 1);
    // A second addition of the same node, or a non-volume, adds nothing.
    list->NodeAdded(root, startup);
    list->NodeAdded(root, startup);
    list->NodeAdded(root, TRENodeFactory::Home());
    EXPECT_EQ(count(), all);
    // The end of the root's open sync builds the list again from the root's children.
    list->NodeDeleted(root, startup);
    list->NodeOpenSyncCompleted(root);
    EXPECT_EQ(count(), all);
}

// The factory forwards to the device list and the device list's events rebuild it: neither path
// takes the other's mutex in the opposite order, so they run together from many threads.
TEST_F(NodeFactoryTest, TheFactoryAndTheDeviceListNeverWaitForEachOtherTsan) {
    auto list = TRENodeFactory::DeviceListForTesting();
    ASSERT_TRUE(list);
    const TRENode root = TRENodeFactory::TolvaneRoot();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        // The factory's path: its mutex (held across nested accessors), then the list's.
        threads.emplace_back([&] {
            while (!stop) {
                std::lock_guard lock(TRENodeFactory::LocalNodeMutex());
                TRENodeFactory::VolumeList();
                TRENodeFactory::VolumeForVRefNum(-32767, true);
                TRENodeFactory::Home();
            }
        });
        // The list's event path: its mutex, then what the rebuild needs.
        threads.emplace_back([&] {
            while (!stop) {
                list->NodeOpenSyncCompleted(root);
                list->NodeAdded(root, TRENodeFactory::StartupDisk());
                TRENodeFactory::RemoteVolumeMounted();
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    auto joined = std::async(std::launch::async, [&] {
        for (auto& t : threads)
            t.join();
    });
    ASSERT_EQ(joined.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "deadlock";
}

TEST(NodeFactoryPaths, ContainerPathsMapBackToTheUsersFolders) {
    struct Case {
        const char* path;
        uint32_t directory;
        std::optional<std::string> expected;
    } cases[] = {
        {"/Users/ann/Library/Containers/app1/Data/Documents", 9, "/Users/ann/Documents"},
        {"/Users/ann/Library/Containers/app1/Data/Documents", 103, "/Users/ann"},
        {"/Users/ann/Library/Containers/app1/Data/Desktop", 12, "/Users/ann/Desktop"},
        {"/Users/ann/Library/Containers/app1/Data/Anything/Else", 5, "/Users/ann/Library"},
        {"/Users/ann/Library/Containers/app1/Data", 9, "/Users/ann/"},
        {"/Users/ann/Documents", 9, std::nullopt},
        {"/Library/Containers/app1/Data/Documents", 9, std::nullopt},
        {"/Users/ann/Library/Containers/app1/Documents", 9, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.directory));
        const std::optional<TString> got = TRENodeFactory::RemapContainerPath(TString(c.path), c.directory);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(std::string(got->c_str()), *c.expected);
        }
    }
}

using NodeFactoryLife = NodeEventsTest;

TEST_F(NodeFactoryLife, NoFactoryAnswersNil) {
    ASSERT_FALSE(TRENodeFactory::Exists());
    EXPECT_FALSE(TRENodeFactory::Volumes());
    EXPECT_FALSE(TRENodeFactory::Documents());
    EXPECT_FALSE(TRENodeFactory::Downloads());
    EXPECT_TRUE(TRENodeFactory::VolumeList().empty());
    EXPECT_FALSE(TRENodeFactory::VolumeForVRefNum(kNodeBootVolumeRefNum, true));
    EXPECT_FALSE(TRENodeFactory::RemoteVolumeMounted());
    // The node handle's own four are looked up on each call.
    EXPECT_EQ(TRENodeFactory::StartupDisk(), TRENode(GetBootNode(), true));
    TRENodeFactory::Initialize();
    EXPECT_TRUE(TRENodeFactory::Exists());
    TRENodeFactory::AboutToTearDown();
    Drain();
    TRENodeFactory::Finalize();
    EXPECT_FALSE(TRENodeFactory::Exists());
    EXPECT_TRUE(TRENodeFactory::VolumeList().empty());
}

// The counted set-up makes the factory and its last teardown ends it; a second round makes a new
// one.
TEST(NodeFactoryInTheSetUp, MadeBySetUpEndedByTheLastTeardown) {
    ASSERT_FALSE(TRENodeFactory::Exists());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RVRovanViewGutsController::initializeCounted();
        EXPECT_TRUE(TRENodeFactory::Exists());
        EXPECT_TRUE(TCustomNode::FindWithType<TComputerNode>(TRENodeFactory::Computer()));
        EXPECT_FALSE(TRENodeFactory::VolumeList().empty());
        RVRovanViewGutsController::finalizeCounted();
        EXPECT_FALSE(TRENodeFactory::Exists());
        EXPECT_TRUE(TRENodeFactory::VolumeList().empty());
    }
    rovantest::DrainMainRunLoop();
}

} // namespace
