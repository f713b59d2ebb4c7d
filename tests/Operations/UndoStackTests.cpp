// The undo stack: posting, trimming to five, the kept-alive list of running actions, the redo
// stack emptied by a post, asynchronous starts one turn later, and Redo/Undo marking the state
// whether or not they could run. On the fake clock, so that "one turn later" is a turn, not time.
#include "Operations/TUndoableAction.h"

#include "Platform/Defaults/QOProcessInfo.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A test decides what this action reports: IsComplete and IsAsync answer from plain fields, so
// clearing complete makes the manager treat the action as still running although no work is under
// way.
class UndoTestAction : public TUndoableAction {
public:
    int redone = 0;
    int undone = 0;
    // Nothing in the class changes this flag; a test that clears it ends the "run" only by setting
    // it again or by calling CompletedAction.
    bool complete = true;
    bool async = false;
    bool throwOnRedo = false;
    // Sampled inside RedoSelf. The -1 tells "never ran" apart from a real count of zero.
    long suddenTerminationHeldWhileRunning = -1;

    bool IsComplete() const override { return complete; }
    bool IsAsync() const override { return async; }

protected:
    UndoTestAction(TMakeSharedSteps& steps, bool performed, const char* undoKey = "UNDO_TEST_KEY",
                   const char* redoKey = "REDO_TEST_KEY")
        : TUndoableAction(steps, false, LocalizationTable(1), TString(undoKey), TString(redoKey), performed) {
    }
    // The counter and the sample are taken before the throw, so a failing run still counts as one
    // call in redone.
    void RedoSelf() override {
        ++redone;
        suddenTerminationHeldWhileRunning = QOProcessInfo::processInfo()->suddenTerminationDisableCount();
        if (throwOnRedo) throw std::runtime_error("the perform failed");
    }
    void UndoSelf() override { ++undone; }
};

// With performed true the action starts out as done, so its CanRedo is false; tests use this for
// entries they put on the redo stack by hand.
std::shared_ptr<UndoTestAction> NewAction(bool performed = false) {
    return MakeShared<UndoTestAction>(performed);
}

class UndoStack : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        fManager = TUndoableActionManager::MakeInstance();
    }
    // The manager goes before the drain: an asynchronous start still queued then finds no manager
    // and runs nothing. Both steps come before the base teardown, while the fixture's clock is
    // still in place.
    void TearDown() override {
        fManager.reset();
        rovantest::DrainMainRunLoop();
        FakeClockTest::TearDown();
    }
    // The positions (in `all`) of the actions in a stack, in stack order.
    static std::vector<int> Positions(const TUndoableActionManager::ActionStack& stack,
                                      const std::vector<std::shared_ptr<UndoTestAction>>& all) {
        // Matching is by address, and the outer loop walks the stack, so the result follows stack
        // order: a stack holding all[2] then all[0] gives {2, 0}. An entry that is not in `all`
        // adds nothing, so a stack size has to be checked separately.
        std::vector<int> positions;
        for (const auto& entry : stack)
            for (size_t i = 0; i < all.size(); ++i)
                if (entry.get() == all[i].get()) positions.push_back(int(i));
        return positions;
    }
    // This is the owning reference. The global one is weak, so resetting this pointer is how a
    // test makes the manager disappear.
    std::shared_ptr<TUndoableActionManager> fManager;
};

TEST_F(UndoStack, TrimmingKeepsTheNewestFiveAndKeepsRunningOnesAlive) {
    struct Case {
        const char* name;
        int posted;
        std::vector<int> running; // positions still running when trimmed
        std::vector<int> undo;
        std::vector<int> kept;
    };
    // With seven posted and 0 and 1 running, the sixth post pushes out 0 and the seventh pushes
    // out 1. That leaves 2 to 6 on the stack, and 0 and 1 on the kept-alive list in the order they
    // were trimmed. In the last row only 0 is pushed out, so the running 3 needs no keeping.
    const std::vector<Case> cases = {
        {"five stay", 5, {}, {0, 1, 2, 3, 4}, {}},
        {"a sixth drops the oldest", 6, {}, {1, 2, 3, 4, 5}, {}},
        {"a sixth keeps the running oldest alive", 6, {0}, {1, 2, 3, 4, 5}, {0}},
        {"a seventh, two running trimmed in order", 7, {0, 1}, {2, 3, 4, 5, 6}, {0, 1}},
        {"a running action on the stack stays there", 6, {3}, {1, 2, 3, 4, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs empty stacks, so it gets its own manager; the earlier one is released by
        // the assignment.
        fManager = TUndoableActionManager::MakeInstance();
        std::vector<std::shared_ptr<UndoTestAction>> all;
        // Weak references let the end of the case see which actions were destroyed without keeping
        // one alive.
        std::vector<std::weak_ptr<UndoTestAction>> weak;
        for (int i = 0; i < c.posted; ++i) {
            auto action = NewAction();
            all.push_back(action);
            weak.push_back(action);
            TUndoableActionManager::PostAnAction(action);
            EXPECT_EQ(action->redone, 1) << "a synchronous action runs before the post returns";
            EXPECT_EQ(action->State(), TUndoableAction::kDone);
            // The flag is cleared only after the action's own post, so the run checked above
            // happens normally. It is still in time for trimming, which for position 0 comes with
            // the post of position 5.
            for (int r : c.running)
                if (r == i) action->complete = false;
        }
        EXPECT_EQ(Positions(fManager->UndoStack(), all), c.undo);
        EXPECT_EQ(Positions(fManager->KeptAliveActions(), all), c.kept);
        EXPECT_LE(fManager->UndoStack().size(), 5u);
        // Only the manager holds the actions now: the trimmed complete ones are gone.
        all.clear();
        // An action must survive exactly when the stack or the kept-alive list is expected to hold
        // it. This catches both a complete action that leaks and a running one that is dropped too
        // early.
        for (int i = 0; i < c.posted; ++i) {
            const bool held = std::find(c.undo.begin(), c.undo.end(), i) != c.undo.end() ||
                              std::find(c.kept.begin(), c.kept.end(), i) != c.kept.end();
            EXPECT_EQ(!weak[size_t(i)].expired(), held) << "action " << i;
        }
    }
}

TEST_F(UndoStack, ARunningTrimmedActionReportsItsEndOnce) {
    std::vector<std::shared_ptr<UndoTestAction>> all;
    for (int i = 0; i < 6; ++i) {
        all.push_back(NewAction());
        if (i == 0) all[0]->complete = false;
        TUndoableActionManager::PostAnAction(all.back());
    }
    std::weak_ptr<UndoTestAction> oldest = all[0];
    // CompletedAction identifies an action by raw pointer, and taking the address here avoids a
    // strong reference that would hide the release checked below.
    const UndoTestAction* raw = all[0].get();
    all.clear();
    ASSERT_FALSE(oldest.expired()) << "the kept-alive list holds it";
    // An action the list does not hold changes nothing.
    auto stranger = NewAction();
    EXPECT_FALSE(TUndoableActionManager::CompletedAction(stranger.get()));
    EXPECT_EQ(fManager->KeptAliveActions().size(), 1u);
    EXPECT_TRUE(TUndoableActionManager::CompletedAction(raw));
    EXPECT_TRUE(oldest.expired()) << "its end lets it go";
    // The action is destroyed by now, so raw serves only as an address to look up; it must not be
    // dereferenced. The second report finds no entry and answers false.
    EXPECT_FALSE(TUndoableActionManager::CompletedAction(raw));
    EXPECT_EQ(fManager->UndoStack().size(), 5u);
}

TEST_F(UndoStack, PostingEmptiesTheRedoStackAndKeepsItsRunningEntries) {
    auto done = NewAction(true);
    auto running = NewAction(true);
    running->complete = false;
    // The redo stack is filled directly, which spares the test from undoing actions first. Of the
    // two entries only the incomplete one should reach the kept-alive list.
    fManager->_RedoStackForTesting() = {done, running};
    auto posted = NewAction();
    TUndoableActionManager::PostAnAction(posted);
    EXPECT_TRUE(fManager->RedoStack().empty());
    ASSERT_EQ(fManager->KeptAliveActions().size(), 1u);
    EXPECT_EQ(fManager->KeptAliveActions()[0].get(), running.get());
    ASSERT_EQ(fManager->UndoStack().size(), 1u);
    EXPECT_EQ(fManager->UndoStack()[0].get(), posted.get());
}

TEST_F(UndoStack, ClearingEmptiesBothStacksAndKeepsRunningActionsAlive) {
    auto onRedo = NewAction(true);
    onRedo->complete = false;
    fManager->_RedoStackForTesting() = {onRedo};
    auto finished = NewAction();
    auto running = NewAction();
    TUndoableActionManager::PostAnAction(finished);
    TUndoableActionManager::PostAnAction(running);
    // Cleared after the post, so the action is on the undo stack as a running one when the stacks
    // are emptied. The complete `finished` is simply dropped, which is why two actions are kept
    // and not three.
    running->complete = false;
    TUndoableActionManager::ClearUndoStack();
    EXPECT_TRUE(fManager->UndoStack().empty());
    EXPECT_TRUE(fManager->RedoStack().empty());
    ASSERT_EQ(fManager->KeptAliveActions().size(), 2u);
    EXPECT_EQ(fManager->KeptAliveActions()[0].get(), onRedo.get()) << "the redo stack is cleared first";
    EXPECT_EQ(fManager->KeptAliveActions()[1].get(), running.get());
}

TEST_F(UndoStack, AnAsynchronousActionStartsOneTurnAfterItsPost) {
    auto action = NewAction();
    action->async = true;
    TUndoableActionManager::PostAnAction(action);
    EXPECT_EQ(action->redone, 0);
    // An asynchronous action joins the undo stack when it starts, not when it is posted, so
    // between the two the stack does not show it.
    EXPECT_TRUE(fManager->UndoStack().empty());
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(action->redone, 1);
    ASSERT_EQ(fManager->UndoStack().size(), 1u);

    // A manager gone before the turn starts nothing.
    auto late = NewAction();
    late->async = true;
    TUndoableActionManager::PostAnAction(late);
    // The start is already queued here. The test's own pointer keeps `late` alive, so its counter
    // can still be read after the drain.
    fManager.reset();
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(late->redone, 0);
}

TEST_F(UndoStack, RedoAndUndoMarkTheStateEvenWhenTheyCannotRun) {
    struct Case {
        const char* name;
        bool performed;
        bool complete;
        int redone;      // RedoSelf calls by Redo
        int undoneAfter; // UndoSelf calls by the Undo that follows
    };
    // In the last row Redo is refused because the action is incomplete, yet the state becomes
    // done; Undo is refused for the same reason and still sets it back to not done. State
    // therefore records the last request, not proof that RedoSelf or UndoSelf ran.
    const std::vector<Case> cases = {
        {"not done and complete: both run", false, true, 1, 1},
        {"already done: Redo cannot run, Undo can", true, true, 0, 1},
        {"still running: neither runs", false, false, 0, 0},
    };
    // The count belongs to the whole process and may not start at zero, so the checks compare
    // against this baseline: one more during RedoSelf, and back to it after Redo and Undo.
    const long heldBefore = QOProcessInfo::processInfo()->suddenTerminationDisableCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto action = NewAction(c.performed);
        action->complete = c.complete;
        EXPECT_EQ(action->CanRedo(), c.complete && !c.performed);
        action->Redo();
        EXPECT_EQ(action->redone, c.redone);
        EXPECT_EQ(action->State(), TUndoableAction::kDone) << "marked done whether or not it ran";
        if (c.redone) {
            EXPECT_EQ(action->suddenTerminationHeldWhileRunning, heldBefore + 1);
        }
        action->Undo();
        EXPECT_EQ(action->undone, c.undoneAfter);
        EXPECT_EQ(action->State(), TUndoableAction::kNotDone);
        EXPECT_EQ(QOProcessInfo::processInfo()->suddenTerminationDisableCount(), heldBefore);
    }
}

TEST_F(UndoStack, AFailingStartIsSwallowedAndStaysOnTheStack) {
    auto action = NewAction();
    action->throwOnRedo = true;
    // The action is synchronous, so RedoSelf throws inside this call; the post has to absorb the
    // exception and leave the entry in place.
    EXPECT_NO_THROW(TUndoableActionManager::PostAnAction(action));
    ASSERT_EQ(fManager->UndoStack().size(), 1u);
    EXPECT_EQ(fManager->UndoStack()[0].get(), action.get());
}

TEST_F(UndoStack, WithoutAManagerNothingIsStartedOrKept) {
    fManager.reset();
    EXPECT_EQ(TUndoableActionManager::Instance(), nullptr) << "the global holds it weakly";
    auto action = NewAction();
    TUndoableActionManager::PostAnAction(action);
    EXPECT_EQ(action->redone, 0);
    EXPECT_FALSE(TUndoableActionManager::CompletedAction(action.get()));
    // These two calls have no result to check; the test passes if they return normally without a
    // manager.
    TUndoableActionManager::ClearUndoStack();
    TUndoableActionManager::RemoveAction(action.get(), true);
}

TEST_F(UndoStack, RemoveActionWithdrawsTheNewestEntryOfTheStackNamed) {
    auto first = NewAction();
    auto second = NewAction();
    TUndoableActionManager::PostAnAction(first);
    TUndoableActionManager::PostAnAction(second);
    auto redo = NewAction(true);
    // The redo stack must be filled after both posts, since a post empties it.
    fManager->_RedoStackForTesting() = {redo};
    // The flag names the stack: true searches the undo stack, false the redo stack.
    TUndoableActionManager::RemoveAction(second.get(), true);
    ASSERT_EQ(fManager->UndoStack().size(), 1u);
    EXPECT_EQ(fManager->UndoStack()[0].get(), first.get());
    TUndoableActionManager::RemoveAction(redo.get(), false);
    EXPECT_TRUE(fManager->RedoStack().empty());
}

TEST(UndoDescription, EachKeyIsLocalizedOrStandsForItself) {
    // The first key is found in the localization table and yields its text; the second is not, and
    // comes back unchanged.
    auto known = MakeShared<UndoTestAction>(false, "AL1", "REDO_TEST_KEY");
    const auto [undo, redo] = known->UndoDescription();
    EXPECT_EQ(undo, TString("Cancel"));
    EXPECT_EQ(redo, TString("REDO_TEST_KEY"));
}

} // namespace
