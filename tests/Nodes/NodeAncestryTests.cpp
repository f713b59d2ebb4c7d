// Related nodes on real temporary trees: browsing and file ancestry, target paths, POSIX paths
// (through symbolic links, a link loop, an unreadable parent), children by name, volumes and
// volume groups; the folder to open for a node, and what a custom node resolves to and opens
// until alias nodes exist.
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace nodetest;

namespace {

// Each test gets a fresh temporary tree, an initialised factory and ready handles to the tree's
// items, so tests compare nodes by equality instead of by path text. The base fixture is set up
// first and torn down last, which keeps the factory's whole life inside it.
class NodeAncestryTest : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        TRENodeFactory::Initialize();
        fDir.tree({"a/", "a/b/", "a/b/c", "d/"});
        fDir.symlink("a/loop", fDir / "a");  // a link to its own folder
        // At this point 'pong' does not exist yet. A symbolic link stores its target as text, so
        // the pair can be made in either order, and following either one never ends at a real
        // item.
        fDir.symlink("ping", fDir / "pong"); // two links that name each other
        fDir.symlink("pong", fDir / "ping");
        fRoot = NodeAt(fDir.path());
        fA = NodeAt(fDir / "a");
        fB = NodeAt(fDir / "a/b");
        fC = NodeAt(fDir / "a/b/c");
        fD = NodeAt(fDir / "d");
        fLoop = NodeAt(fDir / "a/loop");
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use these handles without checking them again.
        ASSERT_TRUE(fA && fB && fC && fD && fLoop);
    }
    void TearDown() override {
        // The factory is told of the end first, Drain runs while the factory still exists, and
        // only then is it finalised.
        TRENodeFactory::AboutToTearDown();
        Drain();
        TRENodeFactory::Finalize();
        NodeEventsTest::TearDown();
    }
    // Declared before the handles: members are destroyed in reverse order, so the handles go
    // before the directory does. Both live on past TearDown.
    rovantest::TempDir fDir;
    TRENode fRoot, fA, fB, fC, fD, fLoop;
};

// Runs each pair through two hierarchies: the one a user browses, which has the computer on top,
// and the file system's own. Both questions are strict, so a node is not its own ancestor.
TEST_F(NodeAncestryTest, BrowsingAndFileAncestry) {
    const TRENode computer = TRENodeFactory::Computer();
    const TRENode volume = fC.GetVolume();
    ASSERT_TRUE(volume);
    struct Case {
        const char* name;
        // 'node' is the supposed ancestor and 'other' the item that should lie below it.
        TRENode node, other;
        bool browsing, file;
    } cases[] = {
        {"a folder above an item", fA, fC, true, true},
        {"the direct parent", fB, fC, true, true},
        {"an item below", fC, fA, false, false},
        {"a node and itself", fA, fA, false, false},
        {"a sibling folder", fD, fC, false, false},
        {"a file is no ancestor", fC, fC, false, false},
        {"a link to a folder is no container", fLoop, fB, false, false},
        {"the computer above everything, not on the file system", computer, fC, true, false},
        {"nothing is above the computer", fA, computer, false, false},
        {"a volume is a file ancestor of what is on it", volume, fC, true, true},
        {"the nil node", TRENode(), fC, false, false},
        {"of the nil node", fA, TRENode(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node.IsAncestorOf(c.other), c.browsing);
        EXPECT_EQ(c.node.IsFileAncestorOf(c.other), c.file);
    }
    // This variant adds equality to the strict question: the pair fA and fA is false in the table
    // and true here. The nil node stays false even against itself.
    EXPECT_TRUE(fA.IsOrIsAncestorOf(fA));
    EXPECT_FALSE(TRENode().IsOrIsAncestorOf(TRENode()));

    // "/" shows above a folder of another mount, but is not its file ancestor.
    const TRENode dev = NodeAt("/dev");
    const TRENode startup = TRENodeFactory::StartupDisk();
    // Runs only where /dev exists and is a volume of its own; elsewhere the two checks are passed
    // over without a failure.
    if (dev && dev.GetVolume() != startup) {
        EXPECT_TRUE(startup.IsAncestorOf(dev));
        EXPECT_FALSE(startup.IsFileAncestorOf(dev));
    }
}

TEST_F(NodeAncestryTest, ParentsAndTargetPaths) {
    const TRENode computer = TRENodeFactory::Computer();
    const TRENode startup = TRENodeFactory::StartupDisk();
    // The top of the library's root is the computer, never the root itself.
    EXPECT_EQ(startup.GetParent(), computer);
    // The three kinds of parent part ways at the startup disk: the browsing parent is the
    // computer, the file parent is the library's root, and there is no physical parent. For a
    // plain file such as c, the browsing and physical parents agree.
    EXPECT_EQ(startup.GetFileParent(), TRENodeFactory::TolvaneRoot());
    EXPECT_FALSE(startup.GetPhysicalParent());
    EXPECT_EQ(fC.GetParent(1), fB);
    EXPECT_EQ(fC.GetPhysicalParent(), fB);

    const std::vector<TRENode> target = fC.GetTargetPath();
    // The shortest possible path is computer, startup disk, a, b, c, which makes five; the folders
    // above the temporary directory lengthen it in the middle. The guard also keeps the indexing
    // below in range: with five entries, size - 3 is index 2.
    ASSERT_GE(target.size(), 5u);
    EXPECT_EQ(target.front(), computer);
    EXPECT_EQ(target[1], startup);
    EXPECT_EQ(target[target.size() - 3], fA);
    EXPECT_EQ(target.back(), fC);
    EXPECT_EQ(startup.GetTargetPath(), (std::vector<TRENode>{computer, startup}));
    EXPECT_TRUE(TRENode().GetTargetPath().empty());

    // The popup path runs the other way from the target path: the item comes first and the
    // computer last.
    const std::vector<TRENode> popup = fC.GetOriginalPopupPath();
    ASSERT_GE(popup.size(), 3u);
    EXPECT_EQ(popup[0], fC);
    EXPECT_EQ(popup[1], fB);
    EXPECT_EQ(popup.back(), computer);

    EXPECT_EQ(fC.ParentOriginalNodeToOpen(), fB);
    EXPECT_FALSE(computer.ParentOriginalNodeToOpen());
    // The predicate is asked of the node itself and of what lies above it. From c the walk goes up
    // through b to a and matches; from a it never meets b, which lies below.
    EXPECT_TRUE(fC.IsOrAnyAncestorIs([&](const TRENode& n) { return n == fA; }));
    EXPECT_FALSE(fA.IsOrAnyAncestorIs([&](const TRENode& n) { return n == fB; }));
    // There are no packages on this file system.
    EXPECT_FALSE(fC.IsInsidePackage());
    EXPECT_FALSE(fC.PBF());
    EXPECT_EQ(fC.GetNodeKeyNode(), fC);
    EXPECT_EQ(fC.GetOriginalNodeForReplica(), fC);
    EXPECT_EQ(fC.PresentationNode(), fC);
}

// Links in the middle of a path are followed, while a link in the last place is returned as
// itself. So a/loop/loop/loop/b/c goes back to a three times and ends at a/b/c, but a/loop alone
// stays a/loop.
TEST_F(NodeAncestryTest, POSIXPathsThroughLinks) {
    const std::string dir = fDir.path().string();
    struct Case {
        const char* name;
        std::string lookup; // the path looked up
        bool found;
        std::string path; // the node's POSIX path
    } cases[] = {
        {"a file", dir + "/a/b/c", true, dir + "/a/b/c"},
        {"a folder", dir + "/a/b", true, dir + "/a/b"},
        {"through a link to an ancestor", dir + "/a/loop/b", true, dir + "/a/b"},
        {"around the link loop twice", dir + "/a/loop/loop/loop/b/c", true, dir + "/a/b/c"},
        {"a link itself", dir + "/a/loop", true, dir + "/a/loop"},
        {"a final link of a loop is the link", dir + "/ping", true, dir + "/ping"},
        {"through two links that name each other", dir + "/ping/x", false, ""},
        {"a missing item", dir + "/a/none", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRENode node = NodeAt(c.lookup);
        EXPECT_EQ(static_cast<bool>(node), c.found);
        // For the rows that find nothing this asks the nil node, whose path has to be an empty
        // string and not a null pointer, since std::string cannot be built from null.
        EXPECT_EQ(std::string(node.GetPOSIXPath(true).c_str()), c.path);
    }
    // The way through the link gives a node equal to the one found directly, so a folder does not
    // get a second identity for each path that reaches it.
    EXPECT_EQ(NodeAt(dir + "/a/loop/b"), fB);
    EXPECT_FALSE(fLoop.IsContainer());
}

// As a user the permission checks apply to (a child drops to another user when run as root).
void UnreadableParentInChild() {
    // The group is changed first, because a process that has given up root may no longer change
    // its group. Status 77 tells the waiting test to skip.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    // A writable array, since mkdtemp fills in the X's in place. The folder is made after the
    // change of user, so that user owns it and may change its modes.
    char dir[] = "/tmp/rovan-ancestry-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const std::string base = dir;
    mkdir((base + "/locked").c_str(), 0700);
    mkdir((base + "/locked/inner").c_str(), 0700);
    // Failures are counted here because the exit status is what the test looks at.
    int failures = 0;
    {
        TRENodeFactory::Initialize();
        // Has to be looked up before the chmod: afterwards the path through 'locked' can no longer
        // be searched.
        const TRENode known = NodeAt(base + "/locked/inner");
        chmod((base + "/locked").c_str(), 0);
        // A node found before keeps its parents and path; a new lookup under the locked folder
        // finds nothing.
        failures += !known;
        // The locked folder itself can still be looked up, as that needs search permission on its
        // parent and not on the folder.
        failures += known.GetParent() != NodeAt(base + "/locked");
        failures += std::string(known.GetPOSIXPath(true).c_str()) != base + "/locked/inner";
        failures += !NodeAt(base + "/locked").IsAncestorOf(known);
        failures += static_cast<bool>(NodeAt(base + "/locked/other"));
        failures += static_cast<bool>(NodeAt(base + "/locked").FindChild(TString("other")));
        // Without its permissions back, 'inner' could not be removed from the locked folder.
        chmod((base + "/locked").c_str(), 0700);
    }
    rmdir((base + "/locked/inner").c_str());
    rmdir((base + "/locked").c_str());
    rmdir(dir);
    // The count is reduced to 1 or 0: an exit status keeps only eight bits, so 256 failures would
    // read as success and 77 as a skip.
    _exit(failures ? 1 : 0);
}

TEST(NodeAncestry, AnUnreadableParent) {
    const int status = rovantest::RunInChild(UnreadableParentInChild);
    if (status == 77) GTEST_SKIP() << "cannot act as another user here";
    EXPECT_EQ(status, 0);
}

TEST_F(NodeAncestryTest, ChildrenByNameAndVolumes) {
    // A name that is not found leaves no nil gap in the result: three names are asked for and two
    // nodes come back.
    const std::vector<TRENode> found = fA.FindChildren({TString("b"), TString("missing"), TString("loop")});
    EXPECT_EQ(found, (std::vector<TRENode>{fB, fLoop}));
    EXPECT_EQ(fA.FindChild(TString("b")), fB);
    EXPECT_FALSE(fA.FindChild(TString("missing")));
    EXPECT_TRUE(fB.HasChild(TString("c")));
    EXPECT_TRUE(TRENode().FindChildren({TString("b")}).empty());
    EXPECT_TRUE(TRENodeFactory::Home().ChildrenCanBeCustomNodes());
    EXPECT_FALSE(fA.ChildrenCanBeCustomNodes());

    const TRENode startup = TRENodeFactory::StartupDisk();
    EXPECT_EQ(startup.GetVolume(), startup);
    // Compares two answers with each other, so it holds on any disk layout: with /usr on the
    // startup disk both sides are true, and with /usr on its own mount both are false.
    EXPECT_EQ(NodeAt("/usr").GetVolume() == startup, NodeAt("/usr").GetVRefNum() == kNodeBootVolumeRefNum);
    for (const TRENode& other : startup.GetOtherVolumesOnSameDevice()) {
        EXPECT_NE(other, startup);
        EXPECT_TRUE(NodeOnSamePhysicalDevice(other.GetNodeRef(), startup.GetNodeRef()));
    }
    // Linux volumes have no roles and no groups.
    EXPECT_FALSE(startup.VolumeGroupSiblingWithRole(2));
    EXPECT_FALSE(startup.VolumeGroupSiblingWithRole(kVolumeRoleSystem));
    EXPECT_FALSE(startup.VolumeGroupSystemNode());
    EXPECT_FALSE(startup.IsSystemVolumeOfGroup());
    EXPECT_EQ(startup.VolumeGroupIdentifier(), TString());
    EXPECT_FALSE(startup.IsRemote());
    EXPECT_FALSE(fC.IsRemote());
    EXPECT_FALSE(TRENodeFactory::Computer().IsRemote());
    EXPECT_FALSE(fC.IsRecentsSearch());
}

TEST_F(NodeAncestryTest, TheFolderToOpenForANode) {
    auto [placeholder, custom] = TCustomNode::MakeInstance<TEmptyCustomNode>();
    ASSERT_TRUE(custom);
    // Made before the table, whose rows look nodes up as they are built. The canned search is
    // recognised at this place inside the bundle: its parent folder is MyLibraries, yet the home
    // folder is what opens.
    fDir.tree({"Rovan.app/", "Rovan.app/Contents/", "Rovan.app/Contents/Resources/",
               "Rovan.app/Contents/Resources/MyLibraries/",
               "Rovan.app/Contents/Resources/MyLibraries/myDocuments.cannedSearch"});
    struct Case {
        const char* what;
        TRENode node;
        TRENode expected;
    };
    const Case cases[] = {
        {"a folder opens its parent", fB, fA},
        {"the Recents search opens the home folder",
         NodeAt(fDir / "Rovan.app/Contents/Resources/MyLibraries/myDocuments.cannedSearch"),
         TRENodeFactory::Home()},
        {"the startup disk opens the computer", TRENodeFactory::StartupDisk(), TRENodeFactory::Computer()},
        {"the computer has none", TRENodeFactory::Computer(), TRENode()},
        {"a custom node without a parent has none", placeholder, TRENode()},
        {"the nil node has none", TRENode(), TRENode()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.node.ParentOriginalNodeToOpen(), c.expected) << c.what;
    // Until the document containers exist the documents folder is shown as itself.
    const TRENode documents = TRENodeFactory::Documents();
    ASSERT_TRUE(documents);
    EXPECT_EQ(documents.PresentationNode(), documents);
    EXPECT_FALSE(StorlinkContainerNode(documents)) << "no file-provider domains";
}

TEST_F(NodeAncestryTest, ACustomNodeResolvesToItselfAndOpensNothing) {
    auto [client, custom] = TCustomNode::MakeInstance<TEmptyCustomNode>();
    ASSERT_TRUE(custom);
    // Shared by the callbacks below, for success and for failure alike, so a single unexpected
    // report shows.
    int calls = 0;
    TAliasResolutionCallback callback;
    callback.onResolved = [&](const TRENode&, const TRENode&, const TRENode&) { ++calls; };
    callback.onFailed = [&](int32_t, const TRENode&, const TRENode&) { ++calls; };
    // Starts as another node, and later as nil, to prove that the call writes the result in both
    // cases and does not leave the old value.
    TRENode out = fA;
    EXPECT_EQ(custom->GetResolvedNode(out, true, std::move(callback)), 0);
    EXPECT_EQ(out, client);
    out = TRENode();
    EXPECT_EQ(custom->GetResolvedNode(out, false), 0);
    EXPECT_EQ(out, client);
    TAliasResolutionCallback chain;
    chain.onResolved = [&](const TRENode&, const TRENode&, const TRENode&) { ++calls; };
    EXPECT_EQ(custom->FollowAliasChain(false, std::move(chain)), client);
    EXPECT_EQ(calls, 0) << "nothing to resolve, nothing reported";

    struct Origin : ISpawnOrigin {};
    // An origin is optional: with one or with null, the answer is 0.
    EXPECT_EQ(custom->Open(std::make_shared<Origin>()), 0);
    EXPECT_EQ(custom->Open(nullptr), 0);
}

} // namespace
