// Command targets and validation of the base browser view controller: what each command acts on
// (the selection, the shown folder, the context menu's items), the sample validation looks at,
// replicas counted once, the commands that include the shown folder, opening, renaming, the sort
// and arrange items, and the held-back node changes applied before a command runs.
#include "Browser/RV_TBaseBrowserViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Commands/TContextMenuState.h"
#include "Nodes/NodeTestSupport.h"
#include "Nodes/TCoalescingNodeObserver.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/MakeShared.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Shared/Tavin/RV_TView.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nodetest::NodeAt;
using nodetest::VirtualNode;

// A browser controller whose shown folder, selection, pending selection and grouping the test
// sets, and which records the commands' effects.
class RVCommandsTestController : public RV_TBaseBrowserViewController {
    QO_CLASS(RVCommandsTestController, RV_TBaseBrowserViewController)
public:
    TRENode shown;
    TRENodeVector selection;
    TRENodeVector pending;
    bool desktop = false;
    bool byTag = false;
    std::vector<std::string> calls;
    TRENode edited;
    std::function<void()> onOpen;

    // Supplies a plain 200 by 100 view in code, because the controller is created with a null nib
    // name and has nothing else to load its view from.
    void loadView() override { setView(rvtabletest::MakeView<RV_TView>(QORect{{0, 0}, {200, 100}}).get()); }
    TRENode target() override { return shown; }
    bool isDesktopBrowser() override { return desktop; }
    bool groupingByTag() override { return byTag; }
    // Copies a prefix of the selection but returns the size of the whole, as callers need both.
    // With three nodes selected and a limit of 1, out holds the first node and the result is 3.
    // assign replaces whatever out held before, so a vector can be reused between calls.
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& out, uint64_t limit) override {
        out.assign(selection.begin(), selection.begin() + std::min<uint64_t>(limit, selection.size()));
        return selection.size();
    }
    // Unlike the selection getter above, this gives no total: a caller that gets exactly limit
    // nodes can't tell from the result whether more are waiting.
    TRENodeVector pendingNodesToSelectUpTo(uint64_t limit) override {
        TRENodeVector out(pending.begin(), pending.begin() + std::min<uint64_t>(limit, pending.size()));
        return out;
    }
    // Only the call is recorded. The pending nodes stay pending and the selection stays as the
    // test set it, so later checks don't depend on a move between the two.
    void attemptToSelectPendingNodes() override { calls.push_back("attemptToSelectPendingNodes"); }
    void selectAllNodes() override { calls.push_back("selectAllNodes"); }
    void deselectAllNodes() override { calls.push_back("deselectAllNodes"); }
    // Returning true reports that editing began. The node is kept in edited so that a test can
    // check which item was chosen; the rename operation is ignored.
    bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation*) override {
        edited = node;
        calls.push_back("startEditing");
        return true;
    }
    // The call is recorded before the hook runs. The hook is optional, and calling an empty
    // std::function would throw, hence the test.
    void cmdOpen(QOObject*) override {
        calls.push_back("cmdOpen");
        if (onOpen) onOpen();
    }

protected:
    // A protected destructor keeps tests from deleting the controller directly or putting it on
    // the stack; it is held through a TQORef instead.
    ~RVCommandsTestController() override = default;
};

QO_DEFINE_CLASS(RVCommandsTestController, RV_TBaseBrowserViewController)
QO_END_CLASS

TQORef<RVCommandsTestController> MakeCommandsController() {
    // The cast restores the derived type after the inherited initializer. Asking for the view
    // right after this makes loadView run before any command does.
    TQORef<RVCommandsTestController> controller = AdoptQORef(
        static_cast<RVCommandsTestController*>((new RVCommandsTestController)->initWithNibName(nullptr)));
    (void)controller->view();
    return controller;
}

TQORef<RV_TCommandKeyValidatedItem> ItemFor(const char* action) {
    return AdoptQORef((new RV_TCommandKeyValidatedItem)->initWithAction_andTag(QOSel(action), 0));
}

// The title "x" and the empty key equivalent are neutral starting values, so a title seen after
// validation must have been set by the validation itself.
TQORef<QOMenuItem> MenuItemFor(const char* action) {
    return AdoptQORef(static_cast<QOMenuItem*>(
        (new QOMenuItem)
            ->initWithTitle_action_keyEquivalent(const_cast<QOString*>(QOSTR("x")), QOSel(action),
                                                 const_cast<QOString*>(QOSTR("")))));
}

class BrowserCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The nodes sit at two depths: a, b and c lie directly in Folder, while d lies in
        // Folder/Sub. A test can thus tell the nearest container of d, which is Sub, from the
        // outer folder.
        fDir.tree({"Folder/", "Folder/a", "Folder/b", "Folder/c", "Folder/Sub/", "Folder/Sub/d"});
        fFolder = NodeAt(fDir / "Folder");
        fSub = NodeAt(fDir / "Folder/Sub");
        fA = NodeAt(fDir / "Folder/a");
        fB = NodeAt(fDir / "Folder/b");
        fC = NodeAt(fDir / "Folder/c");
        fD = NodeAt(fDir / "Folder/Sub/d");
        fController = MakeCommandsController();
        fController->shown = fFolder;
    }
    // The context menu state is reached through static functions and outlives a single test, so it
    // is cleared here even when a test stopped early on a failed assertion. The controller is told
    // about its teardown while the nodes it refers to still exist.
    void TearDown() override {
        TContextMenuState::Done();
        fController->aboutToTearDown();
    }

    // Members are destroyed in reverse order of declaration: first the controller, then the nodes,
    // and the directory last. Keep fDir on top so that the files outlast everything that refers to
    // them.
    rovantest::TempDir fDir;
    TRENode fFolder, fSub, fA, fB, fC, fD;
    TQORef<RVCommandsTestController> fController;
};

TEST_F(BrowserCommandsTest, CommandsActOnTheSelectionTheShownFolderOrNothing) {
    struct Case {
        const char* command;
        TRENodeVector selection;
        TRENode shown;
        TRENodeVector expected;
    };
    // Two rows show {fA, fB} and {fB, fA} coming back in the order selected. In the last two rows
    // the shown item is a file, so the target climbs one level: from d to Sub, and from a to
    // Folder.
    const std::vector<Case> cases = {
        // Nothing selected: the info commands include the shown folder, trash acts on nothing.
        {"cmdShowStaticInfo:", {}, fFolder, {fFolder}},
        {"cmdOpen:", {}, fFolder, {fFolder}},
        {"cmdMoveToTrash:", {}, fFolder, {}},
        {"cmdRename:", {}, fFolder, {}},
        {"cmdShowStaticInfo:", {fA, fB}, fFolder, {fA, fB}},
        {"cmdMoveToTrash:", {fB, fA}, fFolder, {fB, fA}},
        // The folder commands act on the nearest container at or above the shown item, whatever
        // is selected.
        {"paste:", {fA, fB}, fFolder, {fFolder}},
        {"cmdNewFolder:", {fA}, fSub, {fSub}},
        {"selectAll:", {fA}, fFolder, {fFolder}},
        {"cmdDeselectAll:", {}, fFolder, {fFolder}},
        {"paste:", {}, fD, {fSub}},
        {"importFromDevice:", {fA}, fA, {fFolder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        fController->selection = c.selection;
        fController->shown = c.shown;
        TRENodeVector out;
        // No limit is passed here, so the returned count and the number of nodes in out must
        // agree. The last check asks the same question through commandTarget, which returns only
        // the nodes.
        EXPECT_EQ(fController->getCommandTarget_outNodes(QOSel(c.command), out), c.expected.size());
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(fController->commandTarget(QOSel(c.command)), c.expected);
    }
}

TEST_F(BrowserCommandsTest, ALimitShortensTheNodesButNotTheCount) {
    fController->selection = {fA, fB, fC};
    TRENodeVector out;
    // The result 3 is the full selection although out receives one node, so a caller can learn
    // that there is more than it asked for.
    EXPECT_EQ(fController->getCommandTarget_outNodes_upTo(QOSel("cmdMoveToTrash:"), out, 1), 3u);
    EXPECT_EQ(out, TRENodeVector{fA});
    EXPECT_EQ(fController->commandTarget_upTo(QOSel("cmdMoveToTrash:"), 2), (TRENodeVector{fA, fB}));
    // commandTarget first gives waiting selections their chance.
    EXPECT_EQ(fController->calls.back(), "attemptToSelectPendingNodes");
}

TEST_F(BrowserCommandsTest,
       WhileTheShownFolderIsTheLiveCloudDriveRootItsFolderCommandsGoToTheDocumentsFolder) {
    static TRENode sLiveRoot;
    // Assigned rather than initialized, because a static's initializer runs once per process while
    // the fixture makes a new folder node for each run. Static storage also lets the lambda below
    // use the node without capturing it.
    sLiveRoot = fFolder;
    RVStandardViewSettingsSeams::SetNimbraTestHooks(
        {nullptr, nullptr, [](const TRENode& node) { return node == sLiveRoot; }});
    // The cloud folders are shared by the whole process, so the current set is saved before it is
    // replaced and put back at the end.
    const CloudFoldersForTesting saved = CloudFoldersSetForTesting();
    SetCloudFoldersForTesting({TRENode(), fSub, TRENode()});
    // Folder is both the shown item and the live root, so without the redirection paste would
    // target Folder itself, as it does in the table of the first test.
    EXPECT_EQ(fController->commandTarget(QOSel("paste:")), TRENodeVector{fSub});
    EXPECT_EQ(fController->commandTarget(QOSel("cmdNewFolder:")), TRENodeVector{fSub});
    // Selecting and deselecting stay with the root itself.
    EXPECT_EQ(fController->commandTarget(QOSel("selectAll:")), TRENodeVector{fFolder});
    // The checks above are EXPECTs, which carry on after a failure, so this clean-up is reached
    // either way. Clearing the static node keeps it from holding on to a node of a deleted
    // directory.
    SetCloudFoldersForTesting(saved);
    RVStandardViewSettingsSeams::SetNimbraTestHooks({});
    sLiveRoot = TRENode();
}

TEST_F(BrowserCommandsTest, EjectingDocumentsInsideAVolumesRootEjectsTheVolume) {
    const TRENode volume = NodeAt("/");
    // An assertion rather than an expectation: if the root node were not a volume, the rows below
    // would test nothing useful.
    ASSERT_TRUE(volume.IsVolume());
    fController->selection = {fA, fB};
    struct Case {
        TRENode shown;
        bool desktop;
        TRENodeVector expected;
    };
    // The selection is the same in the three rows, so only the shown folder and the desktop flag
    // decide. With the volume shown outside the desktop, two selected files become one target and
    // the count is 1; in the other two rows the files themselves remain the target.
    for (const Case& c :
         {Case{volume, false, {volume}}, Case{volume, true, {fA, fB}}, Case{fFolder, false, {fA, fB}}}) {
        SCOPED_TRACE(testing::Message() << (c.shown == volume ? "a volume" : "a folder")
                                        << (c.desktop ? " on the desktop" : ""));
        fController->shown = c.shown;
        fController->desktop = c.desktop;
        for (const char* command : {"cmdEjectAll:", "cmdEject:"}) {
            TRENodeVector out;
            EXPECT_EQ(fController->getCommandTarget_outNodes(QOSel(command), out), c.expected.size());
            EXPECT_EQ(out, c.expected);
        }
    }
}

TEST_F(BrowserCommandsTest, AnOpenContextMenuFixesTheTargetOfEveryCommand) {
    fController->selection = {fA, fB, fC};
    // d is not in the selection, so a result of d can only come from the menu. For paste it also
    // shows that the menu's item is taken as it is: d is a file, yet the target does not climb to
    // Sub as it does for a shown file.
    TContextMenuState::SetCurrentForTesting({fD});
    for (const char* command : {"cmdRename:", "cmdMoveToTrash:", "paste:", "cmdShowStaticInfo:"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(fController->commandTarget(QOSel(command)), TRENodeVector{fD});
        EXPECT_EQ(fController->commandValidationTarget(QOSel(command)), TRENodeVector{fD});
    }
    // The one command the context menu does not answer.
    EXPECT_EQ(fController->commandTarget(QOSel("cmdDummyCommandForTivra:")), (TRENodeVector{fA, fB, fC}));
    // Ending the menu state is enough to bring the selection back as the target; the selection
    // itself was not changed meanwhile.
    TContextMenuState::Done();
    EXPECT_EQ(fController->commandTarget(QOSel("cmdRename:")), (TRENodeVector{fA, fB, fC}));
}

TEST_F(BrowserCommandsTest, ValidationLooksAtTenNodesAtMostAndSaysWhenItLeftSomeOut) {
    struct Case {
        size_t selected;
        bool contextMenu;
        size_t expected;
        bool partial;
    };
    // Virtual nodes named n0 to n24 stand in for files, which makes a large selection cheap; the
    // names differ so that the order of the sample can be checked.
    TRENodeVector many;
    for (int i = 0; i < 25; ++i)
        many.push_back(VirtualNode(("n" + std::to_string(i)).c_str()));
    // The rows sit on both sides of the limit: 10 nodes fit and the sample is complete, while 11
    // give a sample of 10 that is partial.
    for (const Case& c : {Case{25, false, 10, true}, Case{11, false, 10, true}, Case{10, false, 10, false},
                          Case{3, false, 3, false}, Case{25, true, 10, true}, Case{10, true, 10, false}}) {
        SCOPED_TRACE(testing::Message() << c.selected << (c.contextMenu ? " in a context menu" : ""));
        const TRENodeVector nodes(many.begin(), many.begin() + static_cast<ptrdiff_t>(c.selected));
        // In the menu rows the selection is left empty, so the sample must have come from the
        // menu.
        fController->selection = c.contextMenu ? TRENodeVector{} : nodes;
        if (c.contextMenu) TContextMenuState::SetCurrentForTesting(nodes);
        // Starts as the opposite of the expected value, so the check fails unless the call writes
        // the flag, for a complete sample as well as for a partial one.
        bool partial = !c.partial;
        const TRENodeVector sample =
            fController->commandValidationTarget_isPartial(QOSel("cmdMoveToTrash:"), &partial);
        EXPECT_EQ(sample.size(), c.expected);
        EXPECT_EQ(partial, c.partial);
        // The sample must be the first nodes in their original order, not just any ten of them.
        EXPECT_EQ(sample, TRENodeVector(nodes.begin(), nodes.begin() + static_cast<ptrdiff_t>(c.expected)));
        // Without this the menu's nodes would still be the target in the next row and hide its
        // selection.
        TContextMenuState::Done();
    }
    // Items selected but not shown yet are what trash validation looks at first.
    fController->selection = {fA};
    fController->pending = {fB, fC};
    // The pending nodes replace the selection here rather than joining it: a is not in the sample.
    // Rename, checked next, ignores the pending nodes and looks at a.
    EXPECT_EQ(fController->commandValidationTarget(QOSel("cmdMoveToTrash:")), (TRENodeVector{fB, fC}));
    EXPECT_EQ(fController->commandValidationTarget(QOSel("cmdRename:")), TRENodeVector{fA});
    // Nothing selected: the info command's sample is the shown folder.
    fController->selection = {};
    fController->pending = {};
    EXPECT_EQ(fController->commandValidationTarget(QOSel("cmdShowStaticInfo:")), TRENodeVector{fFolder});
}

TEST_F(BrowserCommandsTest, WhileGroupingByTagsAnItemShownInTwoGroupsCountsOnce) {
    // Both variables hold 0, so only their addresses differ. These addresses are passed as the
    // keys that make the two replicas of a distinct.
    static int sRed = 0, sBlue = 0;
    const TRENode red = fA.CreateNewReplica(&sRed);
    const TRENode blue = fA.CreateNewReplica(&sBlue);
    ASSERT_TRUE(red && blue);
    fController->selection = {red, blue, fB};
    fController->byTag = true;
    TRENodeVector out;
    EXPECT_EQ(fController->getCommandTarget_outNodes(QOSel("cmdMoveToTrash:"), out), 2u);
    // Of the two replicas the first in selection order is kept, so three selected nodes shrink to
    // {red, b} and the count drops to 2 with them.
    EXPECT_EQ(out, (TRENodeVector{red, fB}));
    EXPECT_EQ(fController->commandValidationTarget(QOSel("cmdMoveToTrash:")), (TRENodeVector{red, fB}));
    // The selection is unchanged, so the count of 3 shows that replicas are merged because of the
    // grouping and not because they belong to the same file.
    fController->byTag = false;
    EXPECT_EQ(fController->getCommandTarget_outNodes(QOSel("cmdMoveToTrash:"), out), 3u);
}

TEST_F(BrowserCommandsTest, WhichCommandsIncludeTheShownFolder) {
    struct Case {
        const char* command;
        bool desktop;
        // The answer has three values because "no" and "no say" are kept apart. Rename and trash
        // give kTriStateNotSet, and the first test shows that with nothing selected they end up
        // with an empty target.
        TriStateBool expected;
    };
    const Case cases[] = {
        {"cmdOpen:", false, kTriStateOn},
        {"cmdShowInspector:", false, kTriStateOn},
        {"cmdCopyAsPathname:", false, kTriStateOn},
        {"cmdEjectAll:", false, kTriStateOn},
        {"cmdDummyCommandForPlugIns:", false, kTriStateOff},
        {"cmdRename:", false, kTriStateNotSet},
        {"cmdMoveToTrash:", false, kTriStateNotSet},
        // The preview commands: on the desktop only while the preview panel shows (never here).
        {"cmdOptiv:", false, kTriStateOn},
        {"cmdSlideshow:", false, kTriStateOn},
        {"cmdOptiv:", true, kTriStateOff},
        {"cmdSlideshow:", true, kTriStateOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << (c.desktop ? " on the desktop" : ""));
        // Set in each row, since the controller is shared by the whole loop and the preview
        // commands answer differently on the desktop.
        fController->desktop = c.desktop;
        EXPECT_EQ(fController->includeTargetForCommandSelector(QOSel(c.command)), c.expected);
    }
}

TEST_F(BrowserCommandsTest, OpenIsEnabledForOpenableItemsAndNeverWithAnUnresolvedAliasPlaceholder) {
    const TRENode placeholder = VirtualNode("missing original", kNodeIsPlaceholderAliasTarget);
    struct Case {
        const char* what;
        TRENodeVector selection;
        bool expected;
    };
    // One placeholder is enough to disable the command, whether it stands between two folders or
    // after a file that could be opened by itself.
    const std::vector<Case> cases = {
        {"two folders", {fFolder, fSub}, true},
        {"two folders and an alias placeholder", {fFolder, placeholder, fSub}, false},
        {"a placeholder after a file", {fA, placeholder}, false},
        {"a file", {fA}, true},
        {"nothing: the shown folder", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fController->selection = c.selection;
        EXPECT_EQ(fController->validateOpen(ItemFor("cmdOpen:").get()), c.expected);
    }
    // An explicitly empty list is not openable. The row with nothing selected passes only because
    // the shown folder is put in as the target before the check.
    EXPECT_FALSE(fController->handleValidateOpen({}));
    // Without a shown folder nothing is openable.
    fController->selection = {};
    fController->shown = TRENode();
    EXPECT_FALSE(fController->validateOpen(ItemFor("cmdOpen:").get()));
}

TEST_F(BrowserCommandsTest, OpeningTheEnclosingFolderAndImportingNeedAFolderToGoTo) {
    struct Case {
        const char* what;
        TRENode shown;
        bool openParent;
        bool import;
    };
    // For the file d the enclosing folder is Sub, which is also where an import would go, so a
    // shown file is as good as a shown folder. With an empty node there is no such folder and both
    // are disabled.
    const std::vector<Case> cases = {
        {"a folder", fSub, true, true},
        {"a file", fD, true, true},
        {"nothing shown", TRENode(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fController->shown = c.shown;
        EXPECT_EQ(fController->validateOpenParent(ItemFor("cmdOpenParent:").get()), c.openParent);
        EXPECT_EQ(fController->validateImportFromDevice(), c.import);
    }
    // Inside the cloud drive's own tree the enclosing folder must be one the user sees.
    static TRENode sInside;
    sInside = fSub;
    // This is the second hook, which answers whether a node lies inside the cloud drive; the test
    // of the live root sets the third. Here only Sub counts as inside.
    RVStandardViewSettingsSeams::SetNimbraTestHooks(
        {nullptr, [](const TRENode& node) { return node == sInside; }, nullptr});
    fController->shown = fSub;
    EXPECT_TRUE(fController->validateOpenParent(ItemFor("cmdOpenParent:").get()));
    // Folder is the parent of Sub, so hiding it changes the answer for the shown Sub from true to
    // false while everything else stays the same.
    SetNimbraNodeHiddenForTesting(fFolder, true);
    EXPECT_FALSE(fController->validateOpenParent(ItemFor("cmdOpenParent:").get()));
    // Outside it a hidden enclosing folder does not matter.
    RVStandardViewSettingsSeams::SetNimbraTestHooks({});
    EXPECT_TRUE(fController->validateOpenParent(ItemFor("cmdOpenParent:").get()));
    // The hidden mark and the static node are both undone, so that neither carries over into a
    // later test.
    SetNimbraNodeHiddenForTesting(fFolder, false);
    sInside = TRENode();
}

TEST_F(BrowserCommandsTest, RenameActsOnExactlyOneItemThatCanBeRenamed) {
    struct Case {
        const char* what;
        TRENodeVector selection;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"one file", {fA}, true},
        {"one folder", {fSub}, true},
        {"two files", {fA, fB}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fController->selection = c.selection;
        // Cleared in each row; otherwise the node from an earlier row could remain and be taken
        // for a result of this one.
        fController->edited = TRENode();
        EXPECT_EQ(fController->validateRename(ItemFor("cmdRename:").get()), c.enabled);
        // Called even in the rows where validation says no. The command must itself decline zero
        // or two items, leaving edited empty.
        fController->cmdRename(nullptr);
        EXPECT_TRUE(fController->edited == (c.selection.size() == 1 ? c.selection.front() : TRENode()));
    }
    // Sent as a command, validated through the convention.
    fController->selection = {fA, fB};
    EXPECT_FALSE(RV_TCommandValidation::validateCommand_forTarget(QOSel("cmdRename:"), fController.get()));
    fController->selection = {fB};
    // The last row of the table left edited empty, so finding b there proves that this call both
    // validated and ran the command.
    EXPECT_TRUE(RV_TCommandValidation::performIfValidated_target(QOSel("cmdRename:"), fController.get()));
    EXPECT_TRUE(fController->edited == fB);
}

TEST_F(BrowserCommandsTest, SelectAllAndDeselectAllGoToTheViewAndAreDisabledInTheBase) {
    fController->selectAll(nullptr);
    fController->cmdDeselectAll(nullptr);
    // Comparing the whole list checks the order and also that neither command caused any other
    // recorded call.
    EXPECT_EQ(fController->calls, (std::vector<std::string>{"selectAllNodes", "deselectAllNodes"}));
    EXPECT_FALSE(fController->validateSelectAll(ItemFor("selectAll:").get()));
    EXPECT_FALSE(fController->validateDeselectAll(ItemFor("cmdDeselectAll:").get()));
    // The Trash commands validate, through the convention, on the item they would act on.
    fController->selection = {fA};
    EXPECT_TRUE(
        RV_TCommandValidation::validateCommand_forTarget(QOSel("cmdMoveToTrash:"), fController.get()));
    EXPECT_TRUE(
        RV_TCommandValidation::validateCommand_forTarget(QOSel("cmdDeleteImmediately:"), fController.get()));
}

TEST_F(BrowserCommandsTest, TheSortAndArrangeItemsFollowTheGrouping) {
    TQORef<RV_TNodeViewSettings> settings = AdoptQORef((new RV_TNodeViewSettings)->initWithNode(fFolder));
    fController->setViewSettings(settings.get());
    // New menu items are made in each pass, so nothing set in the ungrouped pass can be mistaken
    // for a result of the grouped one.
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "not grouped");
        // A grouping of 0 stands for no grouping; the other value is a four-character code.
        settings->setGroupBy(grouped ? TGroupBy('kind') : TGroupBy(0));
        TQORef<QOMenuItem> sortBy = MenuItemFor("cmdSortBy:");
        EXPECT_TRUE(fController->validateSortBy(sortBy.get()));
        // Grouping changes three things on the sort item together: it becomes an alternate, takes
        // the Option modifier and gets the longer title. Without grouping, each must have its
        // plain value.
        EXPECT_EQ(sortBy->isAlternate(), grouped);
        EXPECT_EQ(sortBy->keyEquivalentModifierMask(),
                  grouped ? QOEventModifierFlags(QOEventModifierFlagOption) : QOEventModifierFlags(0));
        EXPECT_EQ(std::string(TString(sortBy->title()).c_str()),
                  grouped ? "Sort Within Groups By" : "Sort By");
        TQORef<QOMenuItem> arrange = MenuItemFor("cmdArrange:");
        EXPECT_TRUE(fController->validateArrange(arrange.get()));
        // Arrange validates as enabled in both passes; without grouping it is hidden rather than
        // disabled.
        EXPECT_EQ(arrange->isHidden(), !grouped);
    }
    fController->setViewSettings(nullptr);
}

// An observer that holds back what it hears until its hold ends.
class HeldObserver : public TCoalescingNodeObserver {
public:
    // Counts the children delivered, not the calls, so several additions merged into one call
    // would still be counted one by one.
    int delivered = 0;
    void NodesAdded(const TRENode&, const TRENodeVector& children) override {
        delivered += static_cast<int>(children.size());
    }

protected:
    // The constructor needs a TMakeSharedSteps, so the observer is made through MakeShared rather
    // than directly.
    explicit HeldObserver(TMakeSharedSteps& steps) : TCoalescingNodeObserver(steps) {}
};

class BrowserCommandsClockTest : public rovantest::FakeClockTest {};

TEST_F(BrowserCommandsClockTest, ACommandSeesTheItemsOfNodeChangesHeldBackForDisplay) {
    rovantest::TempDir dir;
    dir.tree({"p/", "p/new"});
    const TRENode parent = NodeAt(dir / "p");
    const TRENode child = NodeAt(dir / "p/new");
    std::shared_ptr<HeldObserver> observer = MakeShared<HeldObserver>();
    // The hold must be in place before NodeAdded is called, or the addition might be delivered at
    // once.
    observer->DelayNodeEventHandling(std::chrono::seconds(5));
    observer->NodeAdded(parent, child);
    // Running the deferred handlers does not end the five-second hold, so nothing has arrived yet.
    // The assertion stops the test otherwise, since the later checks rest on the change still
    // being held.
    TCoalescingNodeObserver::RunDeferredHandlers();
    ASSERT_EQ(observer->delivered, 0);

    TQORef<RVCommandsTestController> controller = MakeCommandsController();
    // Starting at -1 tells a command that did not run from one that ran and saw 0 items.
    int seenByCommand = -1;
    // The count is read while the command runs. Reading it afterwards would not show whether the
    // held change was applied before the command or after it.
    controller->onOpen = [&] { seenByCommand = observer->delivered; };
    // A selector that is no command applies nothing.
    controller->performSelector_withObject(QOSel("selectAll:"), QOArg(static_cast<QOObject*>(nullptr)));
    EXPECT_EQ(observer->delivered, 0);
    controller->performSelector_withObject(QOSel("cmdOpen:"), QOArg(static_cast<QOObject*>(nullptr)));
    EXPECT_EQ(seenByCommand, 1);
    // This controller is not the fixture's, so the test has to tear it down itself.
    controller->aboutToTearDown();
    observer.reset();
    // Lets work still queued on the main run loop finish while the directory and its nodes exist.
    rovantest::DrainMainRunLoop();
}

} // namespace
