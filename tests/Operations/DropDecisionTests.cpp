// The drop decision over temporary folders: what a drop of the dragged items on a target would do
// (the drop-action code), which drag operation a view reports for it, whether a target takes the
// drag at all, and what a refused drop tells the user. Modifier keys as this platform's drags give
// them: Shift the command bit (move), Ctrl the option bit (copy), both (aliases).
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraLibraryMoves.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/TDropOperation.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Tags/TSidebarTags.h"
#include "support/AlertSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Operations/DropTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace drop_decision_test {

using droptest::FileItem;
using droptest::Item;
using droptest::TTestDrag;
using nodetest::NodeAt;

// Both together are 0x900, which the tables below treat as a request for aliases, not as a move or
// a copy.
constexpr short kShift = 0x100; // the command bit
constexpr short kCtrl = 0x800;  // the option bit
constexpr unsigned kAll = 0xFFFFFFFFu;
// Clears the bit of value 2 from the source's mask, the link operation, and leaves the others
// allowed.
constexpr unsigned kNoLink = kAll & ~2u;

// A new folder on another volume than the temporary folders (a memory file system), when the
// machine has one.
std::filesystem::path OtherVolumeFolder(const std::filesystem::path& near) {
    struct stat here {
    }, there{};
    // Volumes are told apart by device number. An empty path means there is no second volume here,
    // and the caller has to test for it before use.
    if (stat(near.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        return {};
    // mkdtemp writes the generated name over the X's, so the pattern must be a writable array and
    // not a pointer to a literal. The folder is outside the fixture's temporary folder, so the
    // caller removes it.
    char pattern[] = "/dev/shm/rovan-drop-XXXXXX";
    return mkdtemp(pattern) ? std::filesystem::path(pattern) : std::filesystem::path();
}

// The machine's root mount, as the mount table lists it.

class DropDecision : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        // The tree must exist before the nodes are looked up. Names ending in a slash are folders,
        // the others files.
        fDir.tree({"src/", "src/a", "src/b", "dst/", "dst/inner/", "file.txt"});
        fSrc = NodeAt(fDir / "src");
        fA = NodeAt(fDir / "src/a");
        fB = NodeAt(fDir / "src/b");
        fDst = NodeAt(fDir / "dst");
    }
    void TearDown() override {
        // Only the volume test sets fMnt. The test's mount table is dropped before the reload,
        // since a reload with the path still set would read that table again. This also runs when
        // the test is skipped halfway, so folders already made under /mnt are removed.
        if (!fMnt.empty()) {
            ns::SetMountInfoPathForTesting(nullptr);
            ns::ReloadVolumes();
            ns::ResetVolumesForTesting();
            std::filesystem::remove_all(fMnt);
            std::filesystem::remove_all(fMnt + "-ro");
        }
        // These hooks outlast a single test, and some tests leave theirs installed, so they are
        // cleared here for whichever test runs next.
        SetInNimbraDriveForTesting(nullptr);
        SetVTCanMoveNodeToNodeForTesting(nullptr);
        SetAppLibraryNodeAcceptsDropForTesting(nullptr);
        TDropOperation::SetDropStateForTesting(TRENode(), 0);
        // The drop state keeps nodes in static members, so it is finalized before the base fixture
        // takes down what the nodes depend on.
        TDropOperation::Finalize();
        NodeFactoryTest::TearDown();
    }
    // The code of a drop of the items on the target.
    int Code(const std::vector<Item>& items, const TRENode& target, short modifiers, unsigned allowed) {
        // Each call makes a drag of its own, so no answer cached for one row reaches the next. The
        // drag is declared first and therefore outlives the drop state that reads it.
        TTestDrag drag(items);
        TDropOperation drop(drag.Sequence(), drag.Info());
        return drop.AcceptableDropActionsForNode(target, modifiers, allowed);
    }
    // The same for nodes a pasteboard cannot name (the computer, a proxy): the state's caches
    // hold them as a drag of this process's views would.
    int CodeOfNodes(const TRENodeVector& nodes, const TRENode& target, short modifiers, unsigned allowed) {
        TTestDrag drag({});
        // The state has to exist before the caches are filled, because a state of a new drag
        // empties them. Both are set: the ordered set of dragged nodes and the list by item
        // position have to describe the same drag.
        TDropOperation drop(drag.Sequence(), drag.Info());
        TDropOperation::sCachedNodes = TRENodeOrderedSet(nodes);
        TDropOperation::sCachedNodesByDragIndex = nodes;
        return drop.AcceptableDropActionsForNode(target, modifiers, allowed);
    }

    QOAutoreleasePool fPool;
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    TRENode fSrc, fA, fB, fDst;
    std::string fMnt;
};

TEST_F(DropDecision, TheCodeOfEachKindOfDrop) {
    const std::vector<Item> ab = {FileItem(fA), FileItem(fB)};
    const Item promise = {{QOSTR("com.meridane.pasteboard.promised-file-url"), "file:///nowhere/p.txt"}};
    const Item text = {{droptest::Code('TEXT'), "words to keep"}};
    const Item address = {{droptest::Code('url '), "https://example.org/page"}};
    const TRENode tag = FindOrCreateSidebarNodeForTagName(TString("Blue"), 4, TString());
    // The tag row below needs a tag that exists; otherwise its 0 could come from a name that finds
    // no node and not from the refusal of a tag.
    ASSERT_TRUE(tag);
    struct Case {
        const char* what;
        std::vector<Item> items;
        TRENode target;
        short modifiers;
        unsigned allowed;
        int code;
    };
    // The codes read as follows: 1 move, 2 copy, 3 copy or move as the source decides, 4 alias, 5
    // forced move, 6 forced copy, 7 clipping or location file, 8 stay in place, 0 refused. A
    // forced code comes from a key or from a source that permits one operation only, such as mask
    // 16 for move or 1 for copy.
    const Case cases[] = {
        {"onto their own folder without keys: they stay (generic)", ab, fSrc, 0, kAll, 8},
        {"into another folder of the volume without keys: move", ab, fDst, 0, kAll, 1},
        {"with Shift: move, forced", ab, fDst, kShift, kAll, 5},
        {"with Ctrl: copy, forced", ab, fDst, kCtrl, kAll, 6},
        {"with both: aliases", ab, fDst, kShift | kCtrl, kAll, 4},
        {"with both when the source does not link: refused", ab, fDst, kShift | kCtrl, kNoLink, 0},
        {"Ctrl onto their own folder: copies", ab, fSrc, kCtrl, kAll, 6},
        {"a source that only moves: move, forced", ab, fDst, 0, 16, 5},
        {"a source that only copies: copy, forced", ab, fDst, 0, 1, 6},
        {"onto a file: the file's own answer", ab, NodeAt(fDir / "file.txt"), 0, kAll, 1},
        {"a tag onto a folder: refused",
         {{{QOPasteboardTypeURL, "x-meridane-rovantag:Blue"}}},
         fDst,
         0,
         kAll,
         0},
        {"a promise onto a folder: copy or move, as the source decides", {promise}, fDst, 0, kAll, 3},
        {"a promise onto nothing: refused", {promise}, TRENode(), 0, kAll, 0},
        {"text onto a folder: clipping files", {text}, fDst, 0, kAll, 7},
        {"text with Ctrl: clipping files still", {text}, fDst, kCtrl, kAll, 7},
        {"an address with Shift: a location file", {address}, fDst, kShift, kAll, 7},
        {"text and a file: the file's move, the text skipped", {text, FileItem(fA)}, fDst, 0, kAll, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Code(c.items, c.target, c.modifiers, c.allowed), c.code);
    }
}

TEST_F(DropDecision, BetweenVolumes) {
    const std::vector<Item> ab = {FileItem(fA), FileItem(fB)};
    // Without a second volume only these rows are left out; the mounted-disk rows below still run.
    if (const std::filesystem::path other = OtherVolumeFolder(fDir.path()); !other.empty()) {
        const TRENode there = NodeAt(other);
        ASSERT_TRUE(there);
        ASSERT_NE(there.GetVolume(), fDst.GetVolume());
        // The same drag within one volume gives 1: crossing volumes changes the default to copy,
        // while a key or a single permitted operation still forces its own result.
        EXPECT_EQ(Code(ab, there, 0, kAll), 2) << "without keys: copy";
        EXPECT_EQ(Code(ab, there, 0, 16), 5) << "a source that only moves";
        EXPECT_EQ(Code(ab, there, kShift, kAll), 5) << "Shift moves";
        EXPECT_EQ(Code(ab, there, kCtrl, kAll), 6) << "Ctrl copies";
        std::filesystem::remove_all(other);
    }

    // A disk mounted under /mnt, as the test's mount table says.
    fMnt = "/mnt/rovan-drop-" + std::to_string(getpid());
    // Errors go into the code instead of being thrown. The second folder is tried only if the
    // first was made, so one check covers both, for example when /mnt is not writable.
    std::error_code made;
    std::filesystem::create_directories(fMnt, made);
    if (!made) std::filesystem::create_directories(fMnt + "-ro", made);
    if (made) GTEST_SKIP() << "the volume rows need a folder under /mnt: " << made.message();
    const std::string table = (fDir / "mountinfo").string();
    // The temporary stream closes at the end of this statement, so the table is completely on disk
    // before the reload reads it. The two disks have different device numbers, 8:209 and 8:210,
    // and differ in rw and ro.
    std::ofstream(table) << droptest::RootMountLine() << "\n"
                         << "71 1 8:209 / " << fMnt << " rw - vfat /dev/sdz1 rw\n"
                         << "72 1 8:210 / " << fMnt << "-ro ro - vfat /dev/sdz2 ro\n";
    ns::SetMountInfoPathForTesting(table.c_str());
    ns::ReloadVolumes();
    ns::ResetVolumesForTesting();
    const TRENode volume = NodeAt(fMnt);
    // Checks that the test's table took effect; with an ordinary folder here the rows below would
    // test something else.
    ASSERT_TRUE(volume.IsVolume());
    ASSERT_NE(fDst.GetVolume(), volume);

    // The volume dragged onto another volume's folder makes an alias (or nothing without
    // linking); onto the Desktop it stays where it is.
    const std::vector<Item> vol = {FileItem(volume)};
    EXPECT_EQ(Code(vol, fDst, 0, kAll), 4);
    // An alias is the only result for a volume here: without linking the answer is 0, with no
    // fallback to a copy.
    EXPECT_EQ(Code(vol, fDst, 0, kNoLink), 0);
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home);
    // The Desktop folder is created before its node is asked for; create_directories does nothing
    // when it is already there.
    std::filesystem::create_directories(std::filesystem::path(home) / "Desktop");
    const TRENode desktop = TRENodeFactory::DesktopFolderNode(false);
    ASSERT_TRUE(TRENodeFactory::IsDesktopFolder(desktop));
    EXPECT_EQ(Code(vol, desktop, 0, kAll), 8);

    // A disk that cannot be written to takes nothing, whatever the code.
    const TRENode readOnly = NodeAt(fMnt + "-ro");
    ASSERT_TRUE(readOnly.IsOnReadOnlyVolume());
    TTestDrag drag(ab);
    TDropOperation drop(drag.Sequence(), drag.Info());
    // The check is on the operation and not on the code, because the read-only refusal is applied
    // when the code is turned into an operation.
    EXPECT_EQ(drop.DropActionsForNode(readOnly, QODragOperationEvery), QODragOperationNone);
}

TEST_F(DropDecision, ApplicationManagedItemsAreCopied) {
    // A search hit of an item an application manages (hidden from the user).
    static int sData = 0;
    // The replica gets the address of a static, which stays valid however long the replica lives.
    const TRENode hit = fA.CreateNewReplica(&sData);
    ASSERT_TRUE(hit);
    hit.GetNodeRef()->setMark(ns::kMarkHit, true);
    ns::SetApplicationManagedForTesting(hit.GetNodeRef(), true);
    SetNimbraNodeHiddenForTesting(hit, true);
    ASSERT_TRUE(hit.IsApplicationManaged());
    // The folder is on the same volume, where an ordinary file gives 1, so the 6 comes from the
    // item being managed. Keys are still considered first.
    EXPECT_EQ(CodeOfNodes({hit}, fDst, 0, kAll), 6);
    EXPECT_EQ(CodeOfNodes({hit}, fDst, kShift, kAll), 5) << "Shift still moves";
    EXPECT_EQ(CodeOfNodes({hit}, fDst, kShift | kCtrl, kAll), 4) << "both still make aliases";
    SetNimbraNodeHiddenForTesting(hit, false);
}

TEST_F(DropDecision, NodesThatAreNeverMovedAnswerForThemselves) {
    auto [proxy, recents] = TCustomNode::MakeInstance<nodetest::RecentsProxy>();
    // The proxy points at a file that would move by itself, as the last row shows, so its 0
    // belongs to the proxy and not to its target.
    recents->target = fA;
    struct Case {
        const char* what;
        TRENodeVector nodes;
        int code;
    };
    // One node that is never moved refuses the whole drag, even when it comes second.
    const Case cases[] = {
        {"the computer", {TRENodeFactory::Computer()}, 0},
        {"a recent-items proxy", {proxy}, 0},
        {"a file, then the computer", {fA, TRENodeFactory::Computer()}, 0},
        {"a file alone", {fA}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CodeOfNodes(c.nodes, fDst, 0, kAll), c.code);
    }
}

// The cloud drive's move check: an item it forbids to move loses the move, so a plain drag copies.
bool DropTestInCloud(const TRENode& node) {
    // Goes by name alone, so fA counts as a cloud item and fB does not.
    return node.Name() == TString("a");
}
bool DropTestNeverMoves(const TRENode&, const TRENode&) {
    return false;
}
// Global because the hook is a plain function and has nowhere else to keep a count.
int gDropTestMoveChecks = 0;
bool DropTestCountedNeverMoves(const TRENode&, const TRENode&) {
    ++gDropTestMoveChecks;
    return false;
}

TEST_F(DropDecision, ACloudItemTheMoveCheckRefusesIsCopied) {
    SetInNimbraDriveForTesting(DropTestInCloud);
    EXPECT_EQ(Code({FileItem(fA)}, fDst, 0, kAll), 1) << "the check allows by default";
    SetVTCanMoveNodeToNodeForTesting(DropTestNeverMoves);
    // The move is lost but the drop is not: the code falls from 1 to 2, the unforced copy.
    EXPECT_EQ(Code({FileItem(fA)}, fDst, 0, kAll), 2);
    EXPECT_EQ(Code({FileItem(fB)}, fDst, 0, kAll), 1) << "not in the cloud drive";

    // The answer is kept per target and item for the drag: later moves do not ask again.
    SetVTCanMoveNodeToNodeForTesting(DropTestCountedNeverMoves);
    // One drag and one state serve all three questions. The Code helper would make a new drag for
    // each, and the kept answer could not be seen.
    TTestDrag drag({FileItem(fA)});
    TDropOperation drop(drag.Sequence(), drag.Info());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(drop.AcceptableDropActionsForNode(fDst, 0, kAll), 2);
    EXPECT_EQ(gDropTestMoveChecks, 1);
}

TEST_F(DropDecision, WhichTargetsTakeTheDrag) {
    TTestDrag drag({FileItem(fA), FileItem(fB)});
    TDropOperation drop(drag.Sequence(), drag.Info());
    EXPECT_TRUE(drop.NodeAcceptsDrop(fDst));
    EXPECT_TRUE(TDropOperation::sAcceptedNodes.count(fDst)) << "kept for the next mouse move";
    EXPECT_FALSE(drop.NodeAcceptsDrop(fA)) << "a dragged item itself";
    EXPECT_FALSE(drop.NodeAcceptsDrop(NodeAt(fDir / "file.txt"))) << "a file is no folder";
    // Code 8 counts as acceptance, although nothing would change folder.
    EXPECT_TRUE(drop.NodeAcceptsDrop(fSrc)) << "their own folder (the drop only repositions)";

    // A promise: only folders.
    TTestDrag promises({{{QOSTR("com.meridane.pasteboard.promised-file-url"), "file:///nowhere/p"}}});
    TDropOperation promised(promises.Sequence(), promises.Info());
    EXPECT_TRUE(promised.NodeAcceptsDrop(fDst));
    EXPECT_FALSE(promised.NodeAcceptsDrop(NodeAt(fDir / "file.txt")));

    // A library that refuses an item: the target is refused for the rest of the drag.
    static TRENode sRefusing;
    sRefusing = fDst;
    SetAppLibraryNodeAcceptsDropForTesting(
        [](const TRENode& target, const TRENode&) { return target != sRefusing; });
    TTestDrag third({FileItem(fA)});
    TDropOperation refused(third.Sequence(), third.Info());
    EXPECT_FALSE(refused.NodeAcceptsDrop(fDst));
    EXPECT_TRUE(TDropOperation::sRefusingNodes.count(fDst));
    SetAppLibraryNodeAcceptsDropForTesting(nullptr);
    // With the hook gone nothing objects any more, so this refusal can only come from the set of
    // refusing nodes.
    EXPECT_FALSE(refused.NodeAcceptsDrop(fDst)) << "kept for the drag";
    // Lets go of the node, which the static would otherwise hold beyond the end of the test.
    sRefusing = TRENode();
}

TEST_F(DropDecision, ADragOfSidebarItems) {
    Item sidebar = FileItem(fA);
    // The sidebar type carries empty data: its presence is enough. The file URL beside it would
    // give a move to this folder, but the sidebar type takes precedence.
    sidebar.push_back({kRovanSidebarItemPasteboardType, ""});
    TTestDrag drag({sidebar});
    TDropOperation drop(drag.Sequence(), drag.Info());
    EXPECT_EQ(drop.DropActionsForNode(fDst, QODragOperationEvery), QODragOperationGeneric);
    EXPECT_FALSE(drop.NodeAcceptsDrop(fDst));
}

TEST_F(DropDecision, TheOperationAViewReports) {
    const std::vector<Item> ab = {FileItem(fA), FileItem(fB)};
    struct Case {
        const char* what;
        TRENode target;
        short modifiers;
        uint64_t operation;
    };
    // These are the codes seen as operations: 8 becomes generic, 1 and 5 move, 6 copy and 4 link.
    const Case cases[] = {
        {"their own folder", fSrc, 0, QODragOperationGeneric},
        {"another folder", fDst, 0, QODragOperationMove},
        {"Shift", fDst, kShift, QODragOperationMove},
        {"Ctrl", fDst, kCtrl, QODragOperationCopy},
        {"both", fDst, kShift | kCtrl, QODragOperationLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTestDrag drag(ab);
        TDropOperation drop(drag.Sequence(), drag.Info());
        // The two calls below take no modifiers, so the keys reach them through this shared state,
        // set together with the target they apply to.
        TDropOperation::SetDropStateForTesting(c.target, c.modifiers);
        EXPECT_EQ(drop.DropActionsForNode(c.target, QODragOperationEvery), c.operation);
        EXPECT_EQ(drop.IndicateDropActionsForNode(c.target, QODragOperationEvery), c.operation);
    }
    // Clears the static target, so that neither the node nor the keys of the last row carry over.
    TDropOperation::SetDropStateForTesting(TRENode(), 0);
}

TEST_F(DropDecision, ARefusedDropIsExplainedOnlyForItsStatuses) {
    rovantest::AlertRecorder alerts;
    TTestDrag one({FileItem(fA)});
    TDropOperation drop(one.Sequence(), one.Info());
    TString main, sub;
    // Both halves are checked for each status: no strings are produced, and reporting it raises no
    // alert, so the count below is still zero.
    for (int32_t silent : {0, 4, 6, 7}) {
        EXPECT_FALSE(drop.StringsForStatus(fDst, silent, main, sub)) << silent;
        drop.ReportStatus(fDst, silent);
    }
    EXPECT_EQ(alerts.Count(), 0u);
    ASSERT_TRUE(drop.StringsForStatus(fDst, 1, main, sub));
    EXPECT_EQ(main, TString("“a” can’t be put into “dst”."));
    drop.ReportStatus(fDst, 1);
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_EQ(alerts.Messages()[0],
              "“a” can’t be put into “dst”. | “dst” is locked, or on a disk that can’t be written to.");

    // Several items: no item name.
    TTestDrag two({FileItem(fA), FileItem(fB)});
    // With two items the message cannot name one, so the wording changes to the plural while the
    // target is still named.
    TDropOperation both(two.Sequence(), two.Info());
    ASSERT_TRUE(both.StringsForStatus(fDst, 1, main, sub));
    EXPECT_EQ(main, TString("The items can’t be put into “dst”."));
}

} // namespace drop_decision_test
