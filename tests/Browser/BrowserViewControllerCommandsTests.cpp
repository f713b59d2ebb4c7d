// The browser view controller's commands, keys and hooks over its container: validation narrowed
// by what the container allows, Return handed to the next responder, the preview-pane delay while
// arrow keys move, swipes through the history, the questions about single items, the preview
// panel's active controller and the dragged nodes.
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Tags/RV_TTagInfo.h"
#include "tests/Browser/BrowserViewControllerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bvctest;

namespace {

// The view shows as many items as the test says.
class CommandsController : public TestBrowserViewController {
    QO_CLASS(CommandsController, TestBrowserViewController)
public:
    // Set apart from the selection, so a test can claim any total, such as 5 items with 4
    // selected, without filling a view.
    uint64_t items = 0;
    uint64_t itemCount() override { return items; }
    // At most `limit` nodes, and the full count.
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& nodes, uint64_t limit) override {
        TestBrowserViewController::getSelectedNodesFromView_upTo(nodes, limit);
        // The base's own result is dropped. With five nodes selected and a limit of 2 the caller
        // still learns 5, so it can tell "more than the limit" from "exactly the limit".
        return fSelection.size();
    }

protected:
    ~CommandsController() override = default;
};

QO_DEFINE_CLASS(CommandsController, TestBrowserViewController)
QO_END_CLASS

// A responder that records the keys that reach it.
class KeyRecorder : public QOResponder {
    QO_CLASS(KeyRecorder, QOResponder)
public:
    std::vector<char16_t> keys;
    // Keeps the first character of each event and does not call the base, so a key ends its way
    // here. The event must have at least one character.
    void keyDown(QOEvent* event) override { keys.push_back(event->characters()->characterAtIndex(0)); }

protected:
    ~KeyRecorder() override = default;
};

QO_DEFINE_CLASS(KeyRecorder, QOResponder)
QO_END_CLASS

QOEvent* Key(char16_t c, QOEventModifierFlags flags = 0, bool repeat = false) {
    return rvtabletest::KeyDown(c, flags, nullptr, repeat);
}

TQORef<RV_TCommandKeyValidatedItem> ItemFor(const char* action) {
    // Enough for validators that look at the action. The tag test uses a real menu item instead,
    // because it also checks the title.
    return AdoptQORef((new RV_TCommandKeyValidatedItem)->initWithAction_andTag(QOSel(action), 0));
}

// Runs on a fake clock, so the time between key presses is exactly what a test advances it by.
class BrowserViewControllerCommandsTest : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        // Counted, so it is paired with finalizeCounted in TearDown; a set-up without its
        // counterpart would leave the count raised for later tests.
        RVRovanViewGutsController::initializeCounted();
        fDir.tree({"a", "b", "c", "d", "e"});
        fFolder = nodetest::NodeAt(fs::canonical(fDir.path()));
        for (const char* name : {"a", "b", "c", "d", "e"})
            fItems.push_back(nodetest::NodeAt(fDir / name));
        // The container comes first because the controller is given it on creation. The controller
        // gets no layout manager, and its view is asked for at once so that it exists before any
        // test starts.
        fContainer = MakeContainer(fFolder);
        auto* made = new CommandsController;
        fController = AdoptQORef(static_cast<CommandsController*>(
            made->initWithTargetPath_containerLayoutManager_containerController({fFolder}, nullptr,
                                                                                fContainer.get())));
        (void)fController->view();
    }
    void TearDown() override {
        // The order matters: the controller is torn down and released, then the main run loop is
        // drained so that work still queued runs before finalizeCounted and the base's tear-down.
        bvctest::TearDown(fController.get(), nullptr);
        fController = nullptr;
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
        FakeClockTest::TearDown();
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    TRENode fFolder;
    TRENodeVector fItems;
    TQORef<TestContainer> fContainer;
    TQORef<CommandsController> fController;
};

TEST_F(BrowserViewControllerCommandsTest, SelectAllAndDeselectAllFollowTheItemsAndTheSelection) {
    struct Case {
        uint64_t items;
        size_t selected;
        bool selectAll;
        bool deselectAll;
    };
    // Select All needs fewer items selected than there are, Deselect All needs at least one. So 4
    // of 5 allows both, 5 of 5 only Deselect All, 0 of 5 only Select All, and an empty view
    // neither.
    for (const Case& c : {Case{5, 5, false, true}, Case{5, 4, true, true}, Case{5, 0, true, false},
                          Case{0, 0, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.selected << " of " << c.items);
        fController->items = c.items;
        // Selects the first `selected` items; the count must not exceed the five the fixture made.
        fController->fSelection.assign(fItems.begin(), fItems.begin() + static_cast<ptrdiff_t>(c.selected));
        EXPECT_EQ(fController->validateSelectAll(ItemFor("selectAll:").get()), c.selectAll);
        EXPECT_EQ(fController->validateDeselectAll(ItemFor("cmdDeselectAll:").get()), c.deselectAll);
    }
}

TEST_F(BrowserViewControllerCommandsTest, RenameAndTrashNeedTheContainersConsent) {
    fController->fSelection = {fItems[0]};
    fContainer->answers.canRenameItems = false;
    EXPECT_FALSE(fController->validateRename(ItemFor("cmdRename:").get()));
    fContainer->answers.canRenameItems = true;
    EXPECT_TRUE(fController->validateRename(ItemFor("cmdRename:").get()));
    // The container still consents here, so the refusal comes from the number of items: renaming
    // takes exactly one.
    fController->fSelection = {fItems[0], fItems[1]};
    EXPECT_FALSE(fController->validateRename(ItemFor("cmdRename:").get()));

    // Two items stay selected from the rename check, so the accepted case also shows that the
    // trash takes several at once. Focus and consent are then each withdrawn in turn, and either
    // one missing is enough to refuse.
    fContainer->answers.canMoveItemsToTrash = true;
    fContainer->answers.browserViewHasFocus = false;
    EXPECT_FALSE(fController->validateMoveToTrash(ItemFor("cmdMoveToTrash:").get()));
    fContainer->answers.browserViewHasFocus = true;
    EXPECT_TRUE(fController->validateMoveToTrash(ItemFor("cmdMoveToTrash:").get()));
    fContainer->answers.canMoveItemsToTrash = false;
    EXPECT_FALSE(fController->validateMoveToTrash(ItemFor("cmdMoveToTrash:").get()));
    // Not grouped by tags: the base's answer.
    EXPECT_FALSE(fController->validateRemoveTag(ItemFor("cmdRemoveTag:").get()));
}

TEST_F(BrowserViewControllerCommandsTest, RemoveTagWhileGroupedByTagsNamesTheItemsTagGroup) {
    const TRENode tagged = nodetest::NodeAt(fDir.file("tagged.txt", "x"));
    QOMutableArray* tags = QOMutableArray::mutableArray();
    tags->addObject(RV_TTagInfo::tagAttributes_withLabel(TString("Work"), 2));
    // Written before the data source is made, so the tag is already there when the folder is
    // listed and grouped.
    ASSERT_EQ(NodeSetPropertyAsKFArray(tagged.GetNodeRef(), 'ftat', tags, nullptr, 0), 0);

    // The fixture's controller is not grouped, so this test makes its own container, controller
    // and data source, and tears them down itself at the end.
    TQORef<TestContainer> container = MakeContainer(fFolder, 'ftat');
    TQORef<TestBrowserViewController> controller = MakeController({fFolder}, container.get());
    TQORef<RV_TBrowserViewDataSource> dataSource = MakeDataSource('dnam', 'ftat');
    // The data source is set before the target is opened, so that opening the folder fills it.
    controller->setDataSource(dataSource.get());
    controller->openTarget();
    ASSERT_TRUE(controller->groupingByTag());
    // The tagged item as the "Work" group lists it.
    TRENode listed;
    // The groups fill in while the main run loop turns, so the search is repeated until it finds
    // the node. The read lock is taken anew for each pass and released between passes, which lets
    // the listing go on.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        StQOReadLock lock(dataSource.get());
        for (const TRENode& group : dataSource->sortedGroupNodesForContainerNode(fFolder))
            for (const TRENode& member : dataSource->sortedChildrenForContainerNode(group))
                if (member.GetOriginalNodeForReplica() == tagged && group.Name() == TString("Work"))
                    listed = member;
        return static_cast<bool>(listed);
    }));

    struct Case {
        const char* what;
        TRENodeVector selection;
        bool enabled;
        const char* title; // "" when the item keeps its title
    };
    // The group lists a replica of the file, not the node made above, so the selection has to use
    // `listed`: the replica is what ties the item to the "Work" group. Two items or an untagged
    // one turn the command off and leave its title alone.
    const std::vector<Case> cases = {
        {"the tagged item in its group", {listed}, true, "Remove Tag \u201CWork\u201D"},
        {"two items", {listed, fItems[0]}, false, ""},
        {"an untagged item", {fItems[0]}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->fSelection = c.selection;
        // A new menu item for each case, because validation writes to the title. A shared one
        // would carry the tag's name from the first case into the next.
        TQORef<QOMenuItem> item = AdoptQORef(static_cast<QOMenuItem*>(
            (new QOMenuItem)
                ->initWithTitle_action_keyEquivalent(const_cast<QOString*>(QOSTR("Remove Tag")),
                                                     QOSel("cmdRemoveTag:"),
                                                     const_cast<QOString*>(QOSTR("")))));
        EXPECT_EQ(controller->validateRemoveTag(item.get()), c.enabled);
        EXPECT_EQ(std::string(TString(item->title()).c_str()),
                  std::string(*c.title ? c.title : "Remove Tag"));
    }
    bvctest::TearDown(controller.get(), dataSource.get());
}

TEST_F(BrowserViewControllerCommandsTest, ReturnAndEnterGoToTheNextResponderAndOpenNothing) {
    TQORef<KeyRecorder> recorder = AdoptQORef(static_cast<KeyRecorder*>((new KeyRecorder)->init()));
    // The recorder takes the place after the browser view in the responder chain, so it sees what
    // the controller hands on.
    fController->browserView()->setNextResponder(recorder.get());
    EXPECT_TRUE(
        fController->handleKeyDown_currentKey(Key(QOCarriageReturnCharacter), QOCarriageReturnCharacter));
    // True means the controller has dealt with the key, although dealing with it here is passing
    // it to the next responder.
    EXPECT_TRUE(fController->handleKeyDown_currentKey(Key(QOEnterCharacter), QOEnterCharacter));
    EXPECT_EQ(recorder->keys, (std::vector<char16_t>{QOCarriageReturnCharacter, QOEnterCharacter}));
    EXPECT_EQ(fContainer->notices.openSelection, 0);
    // Other keys go on to the base, which leaves a plain letter alone.
    EXPECT_FALSE(fController->handleKeyDown_currentKey(Key(u'q'), u'q'));
    // The letter was neither handled nor handed on by the controller, so the recorder still holds
    // just Return and Enter.
    EXPECT_EQ(recorder->keys.size(), 2u);
}

TEST_F(BrowserViewControllerCommandsTest, ArrowKeysDelayThePreviewPaneWhileTheyRepeatOrComeQuickly) {
    // The local delay (preference 247) is 0 s: only presses at the same moment or repeats delay.
    struct Step {
        const char* what;
        char16_t key;
        QOEventModifierFlags flags;
        bool repeat;
        double advance; // before the press
        bool delayed;
    };
    // The steps share one controller and build on each other, so their order matters: each is
    // judged by the time since the press before it. With a delay of 0 s, 0 s after the last press
    // counts as quick and 0.5 s does not. Shift or Command wins over both reasons, so even a
    // repeat is not delayed.
    const Step steps[] = {
        {"a first press", QODownArrowFunctionKey, 0, false, 0, false},
        {"a repeat", QODownArrowFunctionKey, 0, true, 0.5, true},
        {"a press at once after it", QOUpArrowFunctionKey, 0, false, 0, true},
        {"a press later", QORightArrowFunctionKey, 0, false, 0.5, false},
        {"Shift with a repeat", QODownArrowFunctionKey, QOEventModifierFlagShift, true, 0, false},
        // Shift's press still counts as the last one.
        {"a press at once after Shift", QOLeftArrowFunctionKey, 0, false, 0, true},
        {"Command", QOUpArrowFunctionKey, QOEventModifierFlagCommand, true, 0, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Advanced before the press, so the value is the gap between the previous step and this
        // one.
        clock().advance(s.advance);
        EXPECT_EQ(fController->shouldDelayNextPreviewPaneRetargetForKeyDownEvent_currentKey(
                      Key(s.key, s.flags, s.repeat), s.key),
                  s.delayed);
    }
    // A letter is never delayed and does not count as a press.
    clock().advance(0.5);
    EXPECT_FALSE(fController->shouldDelayNextPreviewPaneRetargetForKeyDownEvent_currentKey(Key(u'x'), u'x'));
    // This arrow comes at the same moment as the letter. Had the letter counted as a press, the
    // gap would be 0 s and the answer true.
    EXPECT_FALSE(fController->shouldDelayNextPreviewPaneRetargetForKeyDownEvent_currentKey(
        Key(QODownArrowFunctionKey), QODownArrowFunctionKey));

    // The key handling records the answer.
    fController->handleKeyDown_currentKey(Key(QODownArrowFunctionKey, 0, true), QODownArrowFunctionKey);
    EXPECT_TRUE(fController->delayNextPreviewPaneRetarget());
    fController->handleKeyDown_currentKey(Key(u'x'), u'x');
    // Each key replaces the recorded answer, so the letter clears the delay that the repeated
    // arrow had set.
    EXPECT_FALSE(fController->delayNextPreviewPaneRetarget());
    EXPECT_DOUBLE_EQ(fController->previewPaneDisplayDelay(), 0.0);

    for (char16_t key :
         {QOUpArrowFunctionKey, QODownArrowFunctionKey, QOLeftArrowFunctionKey, QORightArrowFunctionKey})
        EXPECT_TRUE(fController->shouldDelayNextPreviewPaneRetargetForCurrentKey(key));
    // Two private-use characters and a letter are refused, so being in the private-use area is not
    // enough to count as an arrow key.
    for (char16_t key : {char16_t(0xF704), char16_t(0xF6FF), char16_t(u'a')})
        EXPECT_FALSE(fController->shouldDelayNextPreviewPaneRetargetForCurrentKey(key));
}

TEST_F(BrowserViewControllerCommandsTest, ASwipeOfExactlyOneGoesBackOrForward) {
    // Of the six swipes just 1.0 and -1.0 count, one for each direction. Going by the sign alone
    // would give 3 one way and 2 the other, and the counts below would fail.
    for (double delta : {1.0, -1.0, 0.5, -0.5, 0.0, 2.0}) {
        fController->swipeWithEvent(
            QOEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
                QOZeroPoint, 0, 0, 0, delta, 0));
    }
    EXPECT_EQ(fContainer->notices.cmdBack, 1);
    EXPECT_EQ(fContainer->notices.cmdForward, 1);
}

TEST_F(BrowserViewControllerCommandsTest, QuestionsAboutSingleItemsFollowTheDimming) {
    const TRENode dimmed = fItems[1];
    // The node is captured by value because the container keeps this function after the test body,
    // and its local variables, are gone.
    fContainer->answers.nodeIsDimmed = [dimmed](const TRENode& node) { return node == dimmed; };
    // An empty list has no node that cannot be opened, so the answer is true.
    EXPECT_TRUE(fController->canAllNodesBeOpened({}));
    EXPECT_TRUE(fController->canAllNodesBeOpened({fItems[0], fItems[2]}));
    // A single dimmed node is enough to refuse the whole list.
    EXPECT_FALSE(fController->canAllNodesBeOpened({fItems[0], dimmed}));
    // The null node is not dimmed by the function above, so it has to be refused on its own
    // account.
    EXPECT_FALSE(fController->canDoubleClick(TRENode()));
    EXPECT_FALSE(fController->canDoubleClick(dimmed));
    EXPECT_TRUE(fController->canDoubleClick(fItems[0]));
    // A plain file has nothing to eject.
    EXPECT_FALSE(fController->showEjectButtonForNode(fItems[0]));

    // The controller opens nothing itself: the container is told, once for the selection and with
    // the very node for openOptivNode.
    fController->openSelectionWithModifiers_allowTabs(QOEventModifierFlagCommand, false);
    EXPECT_EQ(fContainer->notices.openSelection, 1);
    fController->openOptivNode(fItems[2]);
    EXPECT_EQ(fContainer->notices.openOptivNode, TRENodeVector{fItems[2]});
}

TEST_F(BrowserViewControllerCommandsTest, ThePreviewPanelGetsOnlyArrowKeysAndTheControllerThatOpensIt) {
    struct Case {
        QOEventType type;
        char16_t key;
    };
    for (const Case& c : {Case{QOEventTypeKeyDown, u'a'}, Case{QOEventTypeKeyDown, QODownArrowFunctionKey},
                          Case{QOEventTypeKeyUp, QOUpArrowFunctionKey}, Case{QOEventTypeLeftMouseDown, 0}}) {
        QOString* s = QOString::stringWithCharacters(&c.key, 1);
        // A mouse event carries no characters, so that case is built by its own helper and its key
        // of 0 goes unused.
        QOEvent* event =
            c.type == QOEventTypeLeftMouseDown
                ? rvtabletest::MouseDownIn(fController->browserView(), QOZeroPoint)
                : QOEvent::
                      keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                          c.type, QOZeroPoint, 0, 0, 0, nullptr, s, s, false, 0);
        // The base hands nothing on while there is no preview panel.
        EXPECT_FALSE(fController->optivHandleEvent(event));
    }

    fController->openPreviewPanelInFullScreen(true);
    EXPECT_TRUE(RV_TOVPreviewWindowController::isActiveViewController(fController.get()));
    // Becoming the active controller and showing the panel are separate: after the call the first
    // holds and the second does not.
    EXPECT_FALSE(RV_TOVPreviewWindowController::panelIsShowing());
    // The panel's controller is reached statically and outlasts the test, so the active controller
    // is cleared before the fixture tears it down.
    RV_TOVPreviewWindowController::controller()->setActiveViewController(nullptr);
}

TEST_F(BrowserViewControllerCommandsTest, TheDraggedNodesAreKeptUntilTheDragEnds) {
    fController->setNodesBeingDragged({fItems[0], fItems[3]});
    EXPECT_EQ(fController->nodesBeingDragged(), (TRENodeVector{fItems[0], fItems[3]}));
    // No drag begins and no drop is accepted before drag and drop.
    EXPECT_EQ(fController->beginDraggingNodes_mouseDownEvent_dragSourceView(fItems, nullptr, nullptr),
              nullptr);
    // Neither this nor the attempt to begin a drag may disturb the nodes set above; they are
    // cleared by the end of the session.
    EXPECT_FALSE(fController->performDrop());
    // The operation is none, meaning nothing was dropped, and the nodes are still forgotten. A
    // cancelled drag must not leave old nodes behind for the next one.
    fController->draggingSession_endedAtPoint_operation(nullptr, QOZeroPoint, QODragOperationNone);
    EXPECT_TRUE(fController->nodesBeingDragged().empty());
}

} // namespace
