// Folders disclosed by the user in a real pane's list: the stored 'fdsc' state, the folders the
// data source opens and closes, a pane that shows the folder again, expansions with
// subfolders, a folder the user cannot write, and a disclosed folder removed on disk.
#include "Browser/ListView/TListDisclosure.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"
#include "tests/Browser/WindowContainerSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using containertest::Pane;

TRENodeVector PathTo(const fs::path& path) {
    return TRENodeVector(nodetest::NodeAt(path).GetTargetPath());
}

// Whether anything was ever stored in the folder's attributes (a missing state reads as false
// through the node, so the attribute itself tells that nothing was written).
bool HasStoredAttribute(const fs::path& path) {
    return getxattr(path.c_str(), "user.rovan.fdsc", nullptr, 0) >= 0;
}

bool Disclosed(const TRENode& node) {
    return node.PropertyAsBool(kListDisclosedPropertyCode).value_or(false);
}

bool Shown(Pane& pane, const TRENode& node) {
    return pane.list()->indexForNode(node) != kBrowserViewNodeNotFound;
}

bool Expanded(Pane& pane, const TRENode& node) {
    RV_TListView* outline = pane.list()->listView();
    return outline->isItemExpanded(ListViewItemForNode(node));
}

// The user's disclosure triangle: a plain expansion, or one with every subfolder (Option).
void UserExpands(Pane& pane, const TRENode& node, bool withSubfolders = false) {
    pane.list()->listView()->expandItem_expandChildren(ListViewItemForNode(node), withSubfolders);
}

void UserCollapses(Pane& pane, const TRENode& node) {
    pane.list()->listView()->collapseItem_collapseChildren(ListViewItemForNode(node), false);
}

void StartListing() {
    RVRovanViewGutsController::initializeCounted();
    RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
}

void StopListing() {
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
    RVRovanViewGutsController::finalizeCounted();
}

// root: A/a.txt, A/B/b.txt, A/B/C/c.txt, Other/o.txt, z.txt.
class ListDisclosure : public ::testing::Test {
protected:
    void SetUp() override {
        StartListing();
        fRoot = fs::canonical(fDir.path());
        fDir.file("A/a.txt", "a");
        fDir.file("A/B/b.txt", "b");
        fDir.file("A/B/C/c.txt", "c");
        fDir.file("Other/o.txt", "o");
        fDir.file("z.txt", "z");
        a = nodetest::NodeAt(fRoot / "A");
        b = nodetest::NodeAt(fRoot / "A/B");
        c = nodetest::NodeAt(fRoot / "A/B/C");
        cFile = nodetest::NodeAt(fRoot / "A/B/C/c.txt");
    }
    void TearDown() override { StopListing(); }

    // A pane on the root with A and A/B disclosed by the user, C's row shown.
    void DiscloseAAndB(Pane& pane) {
        ASSERT_TRUE(pane.WaitPopulated());
        UserExpands(pane, a);
        ASSERT_TRUE(pane.SpinUntil([&] { return Shown(pane, b); }));
        UserExpands(pane, b);
        ASSERT_TRUE(pane.SpinUntil([&] { return Shown(pane, c); }));
    }

    rovantest::TempDir fDir{"rovan-list-disclosure"};
    fs::path fRoot;
    TRENode a, b, c, cFile;
};

TEST_F(ListDisclosure, ExpandingStoresTheStateAndTheFolderIsShownDisclosedAgain) {
    {
        Pane pane(PathTo(fRoot));
        DiscloseAAndB(pane);
        EXPECT_TRUE(Disclosed(a));
        EXPECT_TRUE(Disclosed(b));
        EXPECT_FALSE(Disclosed(c));
        if (!HasStoredAttribute(fRoot / "A")) GTEST_SKIP() << "this file system keeps no user attributes";
        EXPECT_FALSE(HasStoredAttribute(fRoot / "A/B/C")) << "never disclosed";
        EXPECT_TRUE(pane.list()->isContainerOpen(a));
        EXPECT_TRUE(pane.list()->isContainerOpen(b));
        EXPECT_FALSE(pane.list()->isContainerOpen(c));

        // Back in the pane's history: both disclosed again as their contents arrive.
        pane->setTargetPath(PathTo(fRoot / "Other"));
        ASSERT_TRUE(pane.WaitPopulated());
        EXPECT_FALSE(Shown(pane, b));
        pane->cmdBack(nullptr);
        ASSERT_TRUE(pane.WaitPopulated());
        EXPECT_TRUE(pane.SpinUntil([&] { return Shown(pane, c) && Expanded(pane, a) && Expanded(pane, b); }));
        EXPECT_FALSE(Expanded(pane, c));
        EXPECT_TRUE(pane.list()->isContainerOpen(b));
    }
    // A new pane on the folder: the same.
    Pane again(PathTo(fRoot));
    ASSERT_TRUE(again.WaitPopulated());
    EXPECT_TRUE(again.SpinUntil([&] { return Shown(again, c) && Expanded(again, a) && Expanded(again, b); }));
    EXPECT_FALSE(Shown(again, cFile));
    // Showing the folder again stores nothing.
    EXPECT_FALSE(HasStoredAttribute(fRoot / "A/B/C"));
}

TEST_F(ListDisclosure, CollapsingStoresFalseForTheCollapsedFolderOnlyAndClosesItsSubfolders) {
    Pane pane(PathTo(fRoot));
    DiscloseAAndB(pane);
    UserCollapses(pane, a);
    EXPECT_FALSE(Disclosed(a));
    EXPECT_TRUE(Disclosed(b)) << "a plain collapse stores nothing for the subfolders";
    EXPECT_FALSE(pane.list()->isContainerOpen(a));
    EXPECT_FALSE(pane.list()->isContainerOpen(b)) << "closed in the data source with its parent";
    EXPECT_FALSE(Shown(pane, b));
    EXPECT_EQ(pane.list()->listView()->mirrorMapInconsistency(), "");

    // Disclosing A again shows B disclosed, as stored.
    UserExpands(pane, a);
    EXPECT_TRUE(pane.SpinUntil([&] { return Shown(pane, c) && Expanded(pane, b); }));
    EXPECT_TRUE(Disclosed(a));
}

TEST_F(ListDisclosure, AnExpansionWithSubfoldersStoresNothingAndExpandsThemAsTheyArrive) {
    Pane pane(PathTo(fRoot));
    ASSERT_TRUE(pane.WaitPopulated());
    UserExpands(pane, a, true);
    EXPECT_TRUE(pane.SpinUntil([&] { return Shown(pane, cFile); }));
    EXPECT_TRUE(Expanded(pane, b));
    EXPECT_TRUE(Expanded(pane, c));
    for (const char* path : {"A", "A/B", "A/B/C"})
        EXPECT_FALSE(HasStoredAttribute(fRoot / path)) << path;
    EXPECT_EQ(pane.list()->listView()->mirrorMapInconsistency(), "");

    // The expansion ends once its folders are listed (the files it reached never count as
    // pending), so the user's next disclosure is stored again.
    EXPECT_TRUE(pane.SpinUntil([&] { return !pane.list()->isRecursivelyExpanding(); }));
    const TRENode other = nodetest::NodeAt(fRoot / "Other");
    UserExpands(pane, other);
    EXPECT_TRUE(Disclosed(other));
}

// A click on a row's disclosure triangle, through the window.
void ClickTriangle(Pane& pane, const TRENode& node) {
    RV_TListView* outline = pane.list()->listView();
    outline->window()->layoutIfNeeded();
    const QOInteger row = outline->rowForItem(ListViewItemForNode(node));
    ASSERT_GE(row, 0);
    const QORect triangle = outline->frameOfOutlineCellAtRow(row);
    ASSERT_FALSE(QORectIsEmpty(triangle));
    const QOPoint at = outline->convertPoint_toView({QORectGetMidX(triangle), QORectGetMidY(triangle)}, nullptr);
    toolkittest::Click(at, outline->window());
}

// A symbolic link to a folder discloses that folder under its row; the folder's own row then
// does not show its items a second time (an item is shown once), and closing the link's row
// closes the folder.
TEST_F(ListDisclosure, ALinkToAFolderDisclosesTheFolderUnderItsRowOnce) {
    fDir.symlink("Link", "Other");
    const TRENode link = nodetest::NodeAt(fRoot / "Link");
    const TRENode other = nodetest::NodeAt(fRoot / "Other");
    const TRENode inside = nodetest::NodeAt(fRoot / "Other/o.txt");
    ASSERT_TRUE(link.IsSymLink());
    Pane pane(PathTo(fRoot));
    ASSERT_TRUE(pane.WaitPopulated());
    RV_TListViewController* list = pane.list();
    RV_TListView* outline = list->listView();
    EXPECT_TRUE(list->nodeCanBeDisclosed(link));
    EXPECT_FALSE(list->nodeCanBeDisclosed(nodetest::NodeAt(fRoot / "z.txt")));
    ClickTriangle(pane, link);
    ASSERT_TRUE(pane.SpinUntil([&] { return Shown(pane, inside); }));
    EXPECT_TRUE(Expanded(pane, link));
    auto* parent = qo_cast<RVNode>(outline->parentForItem(ListViewItemForNode(inside)));
    EXPECT_TRUE(parent && TRENode(parent) == link) << "shown under another row";
    EXPECT_TRUE(list->isContainerOpen(other));
    EXPECT_TRUE(outline->isExpandable(ListViewItemForNode(link)));
    EXPECT_FALSE(outline->isExpandable(ListViewItemForNode(other)))
        << "the folder's items are shown under the link";
    EXPECT_EQ(outline->mirrorMapInconsistency(), "");
    UserCollapses(pane, link);
    EXPECT_TRUE(pane.SpinUntil([&] { return !Shown(pane, inside); }));
    EXPECT_FALSE(list->isContainerOpen(other));
    EXPECT_TRUE(outline->isExpandable(ListViewItemForNode(other)));
    EXPECT_EQ(outline->mirrorMapInconsistency(), "");
}

TEST_F(ListDisclosure, ADisclosedSubfolderRemovedOnDiskClosesAndStoresNothing) {
    Pane pane(PathTo(fRoot));
    DiscloseAAndB(pane);
    fs::remove_all(fRoot / "A/B");
    ASSERT_TRUE(pane.SpinUntil([&] { return !Shown(pane, b); }));
    EXPECT_FALSE(Shown(pane, c));
    EXPECT_FALSE(pane.list()->isContainerOpen(b));
    EXPECT_TRUE(pane.list()->isContainerOpen(a));
    EXPECT_TRUE(Expanded(pane, a));
    EXPECT_TRUE(Disclosed(a)) << "the parent keeps its state";
    // A folder made again in its place has no state: nothing was written for the removed one
    // (a write to the gone folder would have gone to the per-user store, under the same path).
    fs::create_directories(fRoot / "A/B");
    EXPECT_FALSE(Disclosed(nodetest::NodeAt(fRoot / "A/B")));
}

TEST_F(ListDisclosure, NoticesInsideTheItemBeingReloadedAreLeftAlone) {
    Pane pane(PathTo(fRoot));
    DiscloseAAndB(pane);
    RV_TListViewController* list = pane.list();
    ASSERT_TRUE(list->isContainerOpen(b));

    // Which nodes count as inside the reloaded item: it and its descendants in the outline.
    list->setNodeBeingReloaded(a);
    const struct {
        TRENode node;
        bool inside;
    } cases[] = {{a, true}, {b, true}, {c, true}, {nodetest::NodeAt(fRoot / "z.txt"), false},
                 {nodetest::NodeAt(fRoot / "Other"), false}, {TRENode(), false}};
    for (const auto& k : cases)
        EXPECT_EQ(list->isNodeBeingReloaded(k.node), k.inside) << (k.node ? k.node.GetPOSIXPath(false).c_str() : "nil");

    // The toolkit's notices for B (inside A) store nothing and close nothing.
    auto notice = [&](QOString* name, const TRENode& node) {
        QOMutableDictionary* info = QOMutableDictionary::dictionary();
        info->setObject_forKey(ListViewItemForNode(node), QOOutlineViewItemKey);
        return QONotification::notificationWithName_object_userInfo(name, list->listView(), info);
    };
    list->willCollapseNode_recursively(b, false);
    list->outlineViewItemWillCollapse(notice(QOOutlineViewItemWillCollapseNotification, b));
    list->outlineViewItemDidCollapse(notice(QOOutlineViewItemDidCollapseNotification, b));
    EXPECT_TRUE(Disclosed(b));
    EXPECT_TRUE(list->isContainerOpen(b));
    // Elsewhere the notices act as usual.
    const TRENode other = nodetest::NodeAt(fRoot / "Other");
    list->willExpandNode_recursively(other, false);
    list->outlineViewItemWillExpand(notice(QOOutlineViewItemWillExpandNotification, other));
    list->outlineViewItemDidExpand(notice(QOOutlineViewItemDidExpandNotification, other));
    EXPECT_TRUE(Disclosed(other));
    EXPECT_TRUE(list->isContainerOpen(other));
    list->setNodeBeingReloaded(TRENode());
    EXPECT_FALSE(list->isNodeBeingReloaded(b)) << "nothing is being reloaded";

    // A notice without an item stands for the header row's item (not grouped), whose state is
    // never stored, any more than the target's.
    QONotification* bare =
        QONotification::notificationWithName_object(QOOutlineViewItemWillExpandNotification, list->listView());
    EXPECT_EQ(list->parentForNotificationHelper(bare), list->fakeHeaderRowNode());
    EXPECT_FALSE(list->shouldSaveDisclosureState(list->fakeHeaderRowNode()));
    EXPECT_FALSE(list->shouldSaveDisclosureState(list->target()));
    EXPECT_TRUE(list->shouldSaveDisclosureState(a));
}

// A folder the user may not write keeps its state in the node layer's per-user store. Root
// writes anywhere, so the child runs as another user.
void ReadOnlyFolderInChild() {
    // The per-user store lives under the test's data folder, which becomes the other user's.
    if (const char* data = getenv("XDG_DATA_HOME"); data && geteuid() == 0) {
        const fs::path store = fs::path(data) / "rovan";
        std::error_code ec;
        fs::create_directories(store, ec);
        // Its ancestors (the test's home) become passable.
        for (fs::path up = fs::path(data).parent_path(); up != up.root_path(); up = up.parent_path()) {
            struct stat st;
            if (stat(up.c_str(), &st) == 0) chmod(up.c_str(), (st.st_mode & 07777) | 0111);
        }
        for (const fs::path& p : {fs::path(data), store})
            if (chown(p.c_str(), 65534, 65534) != 0) _exit(77);
        for (const auto& entry : fs::directory_iterator(store, ec))
            if (chown(entry.path().c_str(), 65534, 65534) != 0) _exit(77);
    }
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    // The parent's connection to the store does not survive the fork: the child opens its own.
    ns::CloseStore();
    char dir[] = "/tmp/rovan-list-ro-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const fs::path root(dir);
    fs::create_directories(root / "list" / "A" / "B");
    chmod((root / "list" / "A").c_str(), 0555);
    int failures = 0;
    {
        QOAutoreleasePool pool;
        StartListing();
        {
            const TRENode a = nodetest::NodeAt(root / "list" / "A");
            const TRENode b = nodetest::NodeAt(root / "list" / "A" / "B");
            {
                Pane pane(PathTo(root / "list"));
                failures += !pane.WaitPopulated();
                UserExpands(pane, a);
                failures += !pane.SpinUntil([&] { return Shown(pane, b); }, 30.0) * 2;
                failures += !Disclosed(a) * 4;
                // Not in the folder's attributes, which the user may not write.
                failures += HasStoredAttribute(root / "list" / "A") * 8;
            }
            Pane again(PathTo(root / "list"));
            failures += !again.WaitPopulated() * 16;
            failures += !again.SpinUntil([&] { return Shown(again, b) && Expanded(again, a); }, 30.0) * 32;
            UserCollapses(again, a);
            failures += Disclosed(a) * 64;
        }
        StopListing();
    }
    chmod((root / "list" / "A").c_str(), 0755);
    std::error_code ec;
    fs::remove_all(root, ec);
    if (failures) std::fprintf(stderr, "failures %d\n", failures);
    _exit(failures ? 1 : 0);
}

TEST(ListDisclosureChild, AFolderTheUserCannotWriteKeepsItsState) {
    const int status = rovantest::RunInChildWithNodeEvents(ReadOnlyFolderInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

} // namespace
