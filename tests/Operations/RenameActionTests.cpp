// The undoable rename: posted by the entry layer, performed at once, reversed and performed again
// through the action on the undo stack (Undo and Redo, as nothing else undoes); what leaves the
// stack, and what ends undo and redo: a later rename, a deletion by another program.
#include "Operations/RV_IAsyncNodeOperation.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TRenameAction.h"
#include "Operations/TUndoableAction.h"

#include "Nodes/TNodeEvent.h"
#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/NodeServices/NSInternal.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace nodetest;

namespace {

class RenameAction : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        fManager = TUndoableActionManager::MakeInstance();
        fAlerts = std::make_unique<rovantest::AlertRecorder>();
    }
    void TearDown() override {
        fAlerts.reset();
        fManager.reset();
        NodeEventsTest::TearDown();
    }
    TRENode File(const char* name) {
        fDir.file((std::string("folder/") + name).c_str(), name);
        return NodeAt(fDir / "folder" / name);
    }
    bool WaitFor(const std::function<bool()>& condition) {
        return rovantest::SpinMainRunLoopUntil([&] {
            TNodeEventHandler::HandleNodeEvents();
            return condition();
        });
    }
    // Every rename of the action's perform or reverse has been reported done.
    bool WaitUntilDone(const std::shared_ptr<TRenameAction>& action) {
        return WaitFor([&] { return action->CompletedRenamesForTesting() == action->Nodes().size(); });
    }
    std::set<std::string> Listing() const { return rovantest::FolderListing(fDir / "folder"); }
    // Renames as the list's editor does (file names, interaction allowed); the action it posted.
    std::shared_ptr<TRenameAction> Rename(const TRENodeVector& nodes, const std::vector<TString>& names,
                                          bool isDisplayName = false) {
        TNodeOperations::RenameNodes(nodes, names, isDisplayName, false, true, nullptr);
        if (fManager->UndoStack().empty()) return nullptr;
        return std::dynamic_pointer_cast<TRenameAction>(fManager->UndoStack().back());
    }

    std::shared_ptr<TUndoableActionManager> fManager;
    rovantest::TempDir fDir;
    std::unique_ptr<rovantest::AlertRecorder> fAlerts;
};

TEST_F(RenameAction, TwoNodesOneUnchangedAreUndoneAndRedone) {
    const TRENode a = File("a.txt"), b = File("b.txt");
    const std::shared_ptr<TRenameAction> action = Rename({a, b}, {TString("c.txt"), TString("b.txt")});
    ASSERT_TRUE(action);
    // Neither undo nor redo while the rename is in flight.
    EXPECT_FALSE(action->CanUndo());
    ASSERT_TRUE(WaitUntilDone(action));
    EXPECT_TRUE(action->CanUndo());
    EXPECT_EQ(Listing(), (std::set<std::string>{"b.txt", "c.txt"}));
    EXPECT_EQ(action->AppliedNames(), (std::vector<TString>{TString("c.txt"), TString("b.txt")}));
    EXPECT_FALSE(action->CanRedo());
    EXPECT_EQ(action->UndoDescription().second, "Redo Rename");

    action->Undo();
    ASSERT_TRUE(WaitUntilDone(action));
    EXPECT_TRUE(action->CanRedo());
    EXPECT_EQ(Listing(), (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(WaitFor([&] { return a.RawName() == "a.txt"; }));
    EXPECT_FALSE(action->CanUndo());
    EXPECT_EQ(action->UndoDescription().first, "Undo Rename");

    action->Redo();
    ASSERT_TRUE(WaitUntilDone(action));
    EXPECT_TRUE(action->CanUndo());
    EXPECT_EQ(Listing(), (std::set<std::string>{"b.txt", "c.txt"}));
    EXPECT_EQ(rovantest::FileContents(fDir / "folder/c.txt"), "a.txt");
    EXPECT_TRUE(fAlerts->Records().empty());
}

TEST_F(RenameAction, AllUnchangedRequestsNothingAndLeavesTheStack) {
    const TRENode a = File("a.txt"), b = File("b.txt");
    const unsigned before = ns::RenamesReachingFileSystemForTesting();
    EXPECT_FALSE(Rename({a, b}, {TString("a.txt"), TString("b.txt")}));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(ns::RenamesReachingFileSystemForTesting(), before);
    EXPECT_TRUE(fManager->UndoStack().empty());
    EXPECT_TRUE(fAlerts->Records().empty());
}

// The second of three asks about its extension and is cancelled: nothing is renamed, the views
// show that node's name again, and the action leaves the stack.
TEST_F(RenameAction, CancellingTheSecondOfThreeQuestionsStopsThePerform) {
    const TRENode a = File("a.txt"), b = File("b.jpg"), c = File("c.txt");
    fLabels.Set(b, "b");
    auto observer = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(b, 0x1), kNodeNoErr);
    fAlerts->Push(QOAlertAnswer::Key(u'\x1b'));
    const unsigned before = ns::RenamesReachingFileSystemForTesting();
    EXPECT_FALSE(Rename({a, b, c}, {TString("x.txt"), TString("b.png"), TString("z.txt")}));
    TNodeEventHandler::HandleNodeEvents();
    ASSERT_EQ(fAlerts->Count(), 1u);
    EXPECT_EQ(fAlerts->MainTexts()[0],
              "Are you sure you want to change the extension from “.jpg” to “.png”?");
    EXPECT_EQ(fAlerts->Records()[0].suppressionTitle, "Apply to all"); // a bulk rename
    EXPECT_EQ(observer->Calls(), (std::vector<std::string>{"NodeChanged(b,b,'pnam')"}));
    EXPECT_TRUE(fManager->UndoStack().empty());
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(ns::RenamesReachingFileSystemForTesting(), before);
    EXPECT_EQ(Listing(), (std::set<std::string>{"a.txt", "b.jpg", "c.txt"}));
    observer->StopObservingNode(b, 0x1);
}

TEST_F(RenameAction, ALaterRenameEndsUndoAndADeletionEndsBoth) {
    const TRENode a = File("a.txt"), b = File("b.txt");
    const std::shared_ptr<TRenameAction> first = Rename({a}, {TString("c.txt")});
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitFor([&] { return first->CanUndo(); }));
    ASSERT_EQ(NodeSetPropertyAsKFString(a.GetNodeRef(), kNodePropertyName, TString("d.txt"), nullptr, 0),
              kNodeNoErr);
    EXPECT_FALSE(first->CanUndo());
    EXPECT_FALSE(first->CanRedo());
    // Undo does nothing now: the item keeps the name it was given since.
    first->Undo();
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(Listing(), (std::set<std::string>{"b.txt", "d.txt"}));

    // The folder is listed (as a view lists it) while another program deletes the item.
    const TRENode folder = NodeAt(fDir / "folder");
    fLabels.Set(folder, "folder");
    auto listing = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(listing->StartObservingNode(folder, 3), kNodeNoErr);
    TNodeEventHandler::HandleNodeEvents();
    const std::shared_ptr<TRenameAction> second = Rename({b}, {TString("e.txt")});
    ASSERT_TRUE(second);
    ASSERT_TRUE(WaitUntilDone(second));
    second->Undo();
    ASSERT_TRUE(WaitUntilDone(second));
    EXPECT_TRUE(second->CanRedo());
    std::thread([&] { std::filesystem::remove(fDir / "folder/b.txt"); }).join();
    EXPECT_TRUE(WaitFor([&] { return !second->IsValid(); }));
    EXPECT_FALSE(second->CanRedo());
    EXPECT_FALSE(second->CanUndo());
    listing->StopObservingNode(folder, 3);
}

// Undo puts back each node's former hidden-extension state while extensions are not all shown;
// with them all shown it leaves the state as the rename left it.
TEST_F(RenameAction, UndoRestoresTheFormerHiddenExtensionStates) {
    const TRENode hidden = File("one.txt"), shown = File("two.txt");
    ASSERT_EQ(hidden.SetExtensionHidden(true), kNodeNoErr);
    ASSERT_EQ(_KRGetShowAllExtensionsPreference(), 0);
    // Display names: "one" is the hidden item's name; "two.txt" loses its extension, which a
    // known extension keeps, now hidden.
    const std::shared_ptr<TRenameAction> action =
        Rename({hidden, shown}, {TString("first.txt"), TString("second")}, true);
    ASSERT_TRUE(action);
    ASSERT_TRUE(WaitUntilDone(action));
    EXPECT_EQ(Listing(), (std::set<std::string>{"first.txt", "second.txt"}));
    EXPECT_TRUE(hidden.IsExtensionHidden()); // a bulk rename keeping an extension leaves its state
    EXPECT_TRUE(shown.IsExtensionHidden());

    action->Undo();
    ASSERT_TRUE(WaitUntilDone(action));
    EXPECT_TRUE(action->CanRedo());
    EXPECT_EQ(Listing(), (std::set<std::string>{"one.txt", "two.txt"}));
    EXPECT_TRUE(hidden.IsExtensionHidden());
    EXPECT_FALSE(shown.IsExtensionHidden());

    action->Redo();
    ASSERT_TRUE(WaitUntilDone(action));
    EXPECT_TRUE(action->CanUndo());
    EXPECT_TRUE(shown.IsExtensionHidden());
    _KRSetShowAllExtensionsPreference(1);
    action->Undo();
    const bool undone = WaitUntilDone(action);
    _KRSetShowAllExtensionsPreference(0);
    ASSERT_TRUE(undone);
    EXPECT_EQ(Listing(), (std::set<std::string>{"one.txt", "two.txt"}));
    EXPECT_TRUE(hidden.IsExtensionHidden());
    EXPECT_TRUE(shown.IsExtensionHidden()); // left as the rename set it
}

// The asynchronous operation's own edges: no nodes, an invalid record, the layer operation made
// by the first request, cancelling one that ended or never began, and the delegate's bits.
TEST_F(RenameAction, TheAsynchronousOperationsEdges) {
    TQORef<RV_IAsyncNodeOperation> empty(RV_IAsyncNodeOperation::operationWithNodes(TRENodeVector{}));
    EXPECT_EQ(empty->firstNodeName(), "");
    EXPECT_EQ(empty->_statusForTesting().fItemsTotal, 0);
    EXPECT_EQ(empty->operationIterFirst(), nullptr);
    EXPECT_EQ(empty->cancelOperation(), -50);

    const TRENode a = File("a.txt"), b = File("b.txt");
    TQORef<RV_TRenameOperation> op(RV_TRenameOperation::operationWithNodes_delegate({a, b}, nullptr));
    EXPECT_EQ(op->firstNodeName(), "a.txt");
    EXPECT_EQ(op->_statusForTesting().fItemsTotal, 2);
    EXPECT_NE(op->operationIterFirst(), nullptr);
    EXPECT_NE(op->operationIterNext(), nullptr);
    EXPECT_EQ(op->operationIterNext(), nullptr);
    // A record without a source ends the iteration there.
    op->operationRecordList()[0].SetSourceNode(TRENode());
    EXPECT_EQ(op->operationIterFirst(), nullptr);
    op->configureForNodes(op->nodes());
    EXPECT_NE(op->operationIterFirst(), nullptr);

    // The rename delegate answers the error and completion bits, not status or start.
    const uint32_t bits = op->_respondsToFlagsForTesting();
    EXPECT_EQ(bits, 2u | 8u | 16u);
    op->setDelegate(op->RV_IAsyncNodeOperation::delegate());
    EXPECT_EQ(op->_respondsToFlagsForTesting(), bits);

    EXPECT_EQ(op->cancelOperation(), 0); // never began
    EXPECT_FALSE(op->_hasLayerOperationForTesting());
    TRENodePropertyList none;
    op->setUpOperationRecordForIndex_withName_andExtensionState(0, TString("c.txt"), kTriStateNotSet);
    op->setUpOperationRecordForIndex_withName_andExtensionState(1, TString("b.txt"), kTriStateNotSet);
    op->operationRecordList()[1].SetSourceNode(TRENode()); // only the first is renamed
    EXPECT_EQ(op->startSuboperation_string_propertyList(RV_TFileSystemOperation::kRename, nullptr, none), 0);
    EXPECT_TRUE(op->_hasLayerOperationForTesting());
    ASSERT_TRUE(WaitFor([&] { return Listing() == std::set<std::string>{"b.txt", "c.txt"}; }));
    EXPECT_EQ(op->cancelOperation(), 0);
    EXPECT_FALSE(op->_hasLayerOperationForTesting());
    EXPECT_EQ(op->cancelOperation(), 0); // ended
    op->setDelegate(nullptr);
    EXPECT_EQ(op->_respondsToFlagsForTesting(), 0u);
}

} // namespace
