// Asynchronous undoable actions over node tasks on real folders: a copy performed by one task and
// removed again by another, CanUndo while the task runs and without a completed record, the
// post-perform work skipped by a trimmed action and the completion notice of a trimmed undo, and
// the items watched between perform and undo, invalidated by real file-system events.
#include "Operations/TUndoableAsyncAction.h"

#include "Platform/NodeServices/NSInternal.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A node task of the action: a copy into the target, or the removal of its sources.
class ActionTask : public TNodeTask {
public:
    uint32_t type = kNodeOperationCopy;
    // Null until the task meets a conflict, so a test can poll it to learn that the task is
    // waiting for an answer, then hand the record back with that answer.
    OperationErrorRecord* conflictRecord = nullptr;

    uint32_t GetOperationType() const override { return type; }
    uint32_t GetOperationOptions(const TOperationRecord&) const override { return 0; }
    int HandleConflictNotification(OperationErrorRecord* record) override {
        conflictRecord = record;
        return TNodeTask::HandleConflictNotification(record);
    }

protected:
    ActionTask(TMakeSharedSteps& steps, const TRENodeVector& sources, const TRENode& target,
               std::vector<TOperationRecord>* records, uint32_t operationType)
        : TNodeTask(steps, sources, target, {}, records, 0, false, nullptr) {
        // The base constructor has finished before this assignment, so the type is not yet
        // available to anything that constructor does.
        type = operationType;
    }
};

// Copies its sources into a folder; the undo removes the copies.
class CopyAction : public TUndoableAsyncAction {
public:
    TRENode destination;
    // Counts the end of performs and undos alike: 1 after a perform, 2 once its undo has ended as
    // well.
    int postCompleted = 0;
    // Held weakly so that watching the task does not prolong its life; lock it before use.
    std::weak_ptr<ActionTask> lastTask;
    std::vector<std::string> deliveredPaths;

    using TUndoableAsyncAction::FilesChanged;

protected:
    CopyAction(TMakeSharedSteps& steps, const TRENodeVector& sources, const TRENode& into, uint32_t mode)
        : TUndoableAsyncAction(steps, sources, {}, nullptr, false, mode, false, false, nullptr),
          destination(into) {}

    std::shared_ptr<TTask> CreateNewTask(const TRENodeVector& sources,
                                         const std::vector<TRENodePropertyList>&,
                                         std::vector<TOperationRecord>& records) override {
        // The task gets the address of the caller's record vector and fills it in place, so the
        // vector has to outlive the task. The property lists are not used.
        auto task = MakeShared<ActionTask>(sources, destination, &records, kNodeOperationCopy);
        lastTask = task;
        return task;
    }
    std::shared_ptr<TTask> CreateNewUndoTask(const TRENodeVector&, const std::vector<TRENodePropertyList>&,
                                             std::vector<TOperationRecord>&) override {
        // The vector is reused by each undo, so it is emptied before the new task gets its
        // address.
        fUndoRecords.clear();
        auto task =
            MakeShared<ActionTask>(GetActionTargets(), TRENode(), &fUndoRecords, kNodeOperationDeleteNow);
        lastTask = task;
        return task;
    }
    void PostActionCompletedNotification() override { ++postCompleted; }
    void FilesChanged(size_t count, const KFFileEventStreamEventFlags* flags,
                      const char* const* paths) override {
        // The paths are copied before the base class handles the events, so a test can later prove
        // that an event arrived even when it left the action valid.
        for (size_t i = 0; i < count; ++i)
            deliveredPaths.emplace_back(paths[i]);
        TUndoableAsyncAction::FilesChanged(count, flags, paths);
    }

private:
    // A member rather than a local, because the undo task goes on writing through its address
    // after CreateNewUndoTask has returned.
    std::vector<TOperationRecord> fUndoRecords;
};

// A synchronous action that does nothing, to fill the undo stack.
class FillerAction : public TUndoableAction {
protected:
    explicit FillerAction(TMakeSharedSteps& steps)
        : TUndoableAction(steps, false, LocalizationTable(1), TString("ME6"), TString("ME13"), false) {}
    void RedoSelf() override {}
    void UndoSelf() override {}
};

class AsyncActions : public nodetest::NodeEventsTest {
protected:
    // Each test starts with two sources, a file and a folder with one file inside, and an empty
    // destination.
    void SetUp() override {
        NodeEventsTest::SetUp();
        fManager = TUndoableActionManager::MakeInstance();
        dir.file("src/file", "contents");
        dir.file("src/folder/inner", "inside");
        dir.dir("dst");
    }
    // Dropping the manager first turns starts still queued into no-ops when the run loop is
    // drained.
    void TearDown() override {
        fManager.reset();
        rovantest::DrainMainRunLoop();
        NodeEventsTest::TearDown();
    }
    std::shared_ptr<CopyAction> Post(const fs::path& into, uint32_t mode = TNodeTask::kConflictModeAsk) {
        // The order of the sources matters: the tests expect targets and source parents in this
        // same order.
        auto action = MakeShared<CopyAction>(
            TRENodeVector{nodetest::NodeAt(dir / "src/file"), nodetest::NodeAt(dir / "src/folder")},
            nodetest::NodeAt(into), mode);
        TUndoableActionManager::PostAnAction(action);
        return action;
    }
    bool WaitUntilIdle(const CopyAction& action) {
        // Both conditions are needed. An action waiting for its turn has no task running, so
        // completeness alone could hold too early, while the state alone could already say done
        // with the copy still under way.
        return rovantest::SpinMainRunLoopUntil(
            [&] { return action.IsComplete() && action.State() == TUndoableAction::kDone; }, 60);
    }
    static void FillUndoStack() {
        // Five is the stack's limit, so these posts push out whatever was there before. The
        // fillers are synchronous and reach the stack without a turn of the run loop, so the
        // action under test can be trimmed in the middle of its work.
        for (int i = 0; i < 5; ++i)
            TUndoableActionManager::PostAnAction(MakeShared<FillerAction>());
    }

    const nodetest::CustomNodeReleases releases;
    // Members are destroyed in reverse order, so the pool outlives the folder and the manager
    // declared below it.
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    std::shared_ptr<TUndoableActionManager> fManager;
};

TEST_F(AsyncActions, CanUndoOnlyOnceThePerformHasEndedWithACompletedRecord) {
    auto action = Post(dir / "dst");
    EXPECT_FALSE(action->IsPerforming()) << "it starts one turn after it was posted";
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return action->IsPerforming(); }, 30));
    EXPECT_FALSE(action->CanUndo());
    ASSERT_TRUE(WaitUntilIdle(*action));
    EXPECT_TRUE(action->IsValid());
    EXPECT_TRUE(action->CanUndo());
    EXPECT_EQ(action->postCompleted, 1);
    EXPECT_EQ(action->GetActionTargets(),
              (TRENodeVector{nodetest::NodeAt(dir / "dst/file"), nodetest::NodeAt(dir / "dst/folder")}));
    EXPECT_EQ(action->GetTargetForNode(nodetest::NodeAt(dir / "src/folder")),
              nodetest::NodeAt(dir / "dst/folder"));
    // The destination folder is not one of the sources, so the lookup answers the empty node.
    EXPECT_EQ(action->GetTargetForNode(nodetest::NodeAt(dir / "dst")), TRENode());
    ASSERT_EQ(action->UndoPropertyLists().size(), 2u);
    // One entry per source, without merging duplicates: both sources lie in src, so src appears
    // twice.
    EXPECT_EQ(action->SourceParents(),
              (TRENodeVector{nodetest::NodeAt(dir / "src"), nodetest::NodeAt(dir / "src")}));

    action->Undo();
    // Unlike a posted perform, the undo is under way as soon as Undo returns, with no turn in
    // between.
    EXPECT_TRUE(action->IsReversing());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !action->IsReversing(); }, 60));
    EXPECT_FALSE(fs::exists(dir / "dst/file"));
    EXPECT_FALSE(fs::exists(dir / "dst/folder"));
    // A finished undo leaves no records, which is what makes CanUndo false below; the action now
    // watches its sources instead of its targets.
    EXPECT_TRUE(action->Records().empty());
    EXPECT_TRUE(action->IsObservingSources());
    EXPECT_EQ(action->postCompleted, 2);
    EXPECT_FALSE(action->CanUndo()) << "no record left";
}

TEST_F(AsyncActions, APerformThatCompletesNoRecordCannotBeUndone) {
    // The destination is a file: the copy fails and no record is completed.
    dir.file("not-a-folder");
    auto action = Post(dir / "not-a-folder");
    ASSERT_TRUE(WaitUntilIdle(*action));
    EXPECT_FALSE(action->CanUndo());
    EXPECT_FALSE(action->IsValid());
    // An empty record list passes too; the rule is only that no record is marked completed.
    for (const TOperationRecord& record : action->Records())
        EXPECT_EQ(record.Record().fCompletion, 0u);
}

TEST_F(AsyncActions, ATrimmedPerformSkipsItsPostPerformWork) {
    // This file has the name of a source, so in the ask mode the copy stops at a conflict and the
    // perform stays running for as long as the test needs.
    dir.file("dst/file", "older");
    auto action = Post(dir / "dst");
    // The conflict holds the task until it is answered.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return !action->lastTask.expired() && action->lastTask.lock()->conflictRecord; }, 30));
    FillUndoStack();
    ASSERT_EQ(fManager->KeptAliveActions().size(), 1u);
    EXPECT_EQ(fManager->KeptAliveActions()[0].get(), action.get());
    // The strong reference keeps the task alive while its conflict is answered.
    const std::shared_ptr<ActionTask> task = action->lastTask.lock();
    task->FinalizeConflictNotification(kNodeResolutionReplace, task->conflictRecord);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !action->IsPerforming(); }, 60));
    // The end of the task reports the action as completed, which takes it off the kept-alive list.
    EXPECT_TRUE(fManager->KeptAliveActions().empty());
    // The copy itself is carried through, as the replaced contents show; only the notice is left
    // out because the action was trimmed.
    EXPECT_EQ(action->postCompleted, 0);
    EXPECT_EQ(rovantest::FileContents(dir / "dst/file"), "contents");
}

TEST_F(AsyncActions, AnUndoOfATrimmedActionStillPostsItsCompletionNotice) {
    auto action = Post(dir / "dst");
    ASSERT_TRUE(WaitUntilIdle(*action));
    ASSERT_EQ(action->postCompleted, 1);
    // Undo is called on the action itself, so the entry stays on the undo stack and the fillers
    // can push it out.
    action->Undo();
    // The undo must still be running when the fillers are posted; a finished action would be
    // dropped instead of kept alive.
    ASSERT_TRUE(action->IsReversing());
    FillUndoStack();
    ASSERT_EQ(fManager->KeptAliveActions().size(), 1u);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !action->IsReversing(); }, 60));
    EXPECT_EQ(action->postCompleted, 2);
    EXPECT_TRUE(fManager->KeptAliveActions().empty());
    EXPECT_FALSE(action->IsObservingSources()) << "a trimmed action watches nothing";
}

TEST_F(AsyncActions, WatchedTargetsAreInvalidatedByOtherChangesOnly) {
    struct Case {
        const char* name;
        const char* into;                                   // the destination folder, under dir
        std::function<std::string(const fs::path&)> change; // answers the path of its event
        bool valid;
    };
    // Each change gets the destination folder and returns the path whose event the test looks for;
    // for a rename that is the new name.
    const std::vector<Case> cases = {
        {"our own rename of a target", "dst",
         [](const fs::path& d) {
             QOAutoreleasePool inner;
             // The same kind of rename as in the next case, but made through the node layer, which
             // is how it is recognized as our own.
             EXPECT_EQ(ns::RenameItem(nodetest::NodeAt(d / "file").GetNodeRef(), QOSTR("renamed")), 0);
             return (d / "renamed").string();
         },
         true},
        {"another program's rename of a target", "dst",
         [](const fs::path& d) {
             fs::rename(d / "file", d / "moved");
             return (d / "moved").string();
         },
         false},
        {"a change of a target's contents", "dst",
         [](const fs::path& d) {
             // The temporary stream closes at the end of the statement, so the added text is
             // written out before the path is returned.
             std::ofstream(d / "file", std::ios::app) << "more";
             return (d / "file").string();
         },
         false},
        {"a removal inside a target folder", "dst",
         [](const fs::path& d) {
             fs::remove(d / "folder/inner");
             return (d / "folder/inner").string();
         },
         false},
        {"the removal of the folder holding the targets", "dst",
         [](const fs::path& d) {
             fs::remove_all(d);
             return d.string();
         },
         false},
        {"a removal under a hidden folder", "dst/.stash",
         [](const fs::path& d) {
             // The file removed is a target of the copy, yet the action stays valid because the
             // path runs through a folder whose name starts with a dot.
             fs::remove(d / "file");
             return (d / "file").string();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path into = dir / c.into;
        // The previous case removed dst, and .stash does not exist beforehand, so the whole path
        // is created here.
        fs::create_directories(into);
        auto action = Post(into);
        ASSERT_TRUE(WaitUntilIdle(*action));
        ASSERT_TRUE(action->IsValid());
        const std::string path = c.change(into);
        // Still being valid proves nothing until the event has come in, so these cases first wait
        // for the exact path. The others wait for the action to turn invalid, which shows by
        // itself that an event was handled.
        if (c.valid) {
            // The event has been seen, and left the action as it was.
            ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
                [&] {
                    return std::find(action->deliveredPaths.begin(), action->deliveredPaths.end(), path) !=
                           action->deliveredPaths.end();
                },
                30))
                << path;
            EXPECT_TRUE(action->IsValid());
            EXPECT_TRUE(action->CanUndo());
        } else {
            EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !action->IsValid(); }, 30))
                << "paths delivered: " << testing::PrintToString(action->deliveredPaths);
            EXPECT_FALSE(action->CanUndo());
        }
        // The order matters: the manager still holds the action after this reset, and clearing the
        // stack lets it go. Only then is the folder removed, so that the removal does not reach an
        // action still watching it.
        action.reset();
        TUndoableActionManager::ClearUndoStack();
        fs::remove_all(dir / "dst");
    }
}

} // namespace
