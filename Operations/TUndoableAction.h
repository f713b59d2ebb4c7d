// The undo stack: undoable actions and the one manager of the process.
//
// An action knows how to perform itself (Redo, the first time included), how to reverse itself
// (Undo) and whether either is possible now. Actions are made with MakeShared and started by
// TUndoableActionManager::PostAnAction, the one way to start one; the manager keeps the five most
// recent on its undo stack. An action that leaves a stack while it still runs (IsComplete false)
// stays alive in the manager's kept-alive list until it reports its end with CompletedAction.
// Nothing undoes or redoes an action from the stacks. Main thread only, except
// PerformUnderWriteCoordinationLock.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/MakeShared.h"
#include "Shared/TString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TUndoableAction : public std::enable_shared_from_this<TUndoableAction> {
public:
    enum EState : int32_t { kNotDone = 1, kDone = 2 };

    // Performs the action when CanRedo holds (sudden termination off around it), then marks it
    // done whether or not it held.
    virtual void Redo();
    // Reverses the action when CanUndo holds, then marks it not done whether or not it held.
    virtual void Undo();
    // No part of the action still runs.
    virtual bool IsComplete() const { return true; }
    virtual bool IsAsync() const { return false; }
    virtual bool CanRedo() const { return IsComplete() && fState == kNotDone; }
    virtual bool CanUndo() const { return IsComplete() && fState == kDone; }
    // The undo title, then the redo title: each key's text in the action's table, or the key.
    virtual std::pair<TString, TString> UndoDescription() const;
    virtual ~TUndoableAction() = default;

    EState State() const { return fState; }

protected:
    TUndoableAction(TMakeSharedSteps& steps, bool flag, LocalizationTable table, const TString& undoKey,
                    const TString& redoKey, bool alreadyPerformed);

    // Run before every perform and undo; nothing here.
    virtual void FinishCreatingActionIfNeeded() {}
    // Run when an asynchronous perform or undo has finished; nothing here.
    virtual void PostActionCompletedNotification() {}
    virtual void RedoSelf() = 0;
    virtual void UndoSelf() = 0;

    // The creator's flag, kept for subclasses.
    bool fFlag = false;
    LocalizationTable fTable{};
    TString fUndoKey;
    TString fRedoKey;
    EState fState = kNotDone;
};

class TUndoableActionManager : public std::enable_shared_from_this<TUndoableActionManager> {
public:
    using ActionRef = std::shared_ptr<TUndoableAction>;
    using ActionStack = std::vector<ActionRef>;

    // A new manager with limit 5 and empty stacks; the global keeps only a weak reference to it
    // and the caller (the process-wide set-up) holds it.
    static std::shared_ptr<TUndoableActionManager> MakeInstance();
    // The manager, while one exists (for tests and the class operations).
    static std::shared_ptr<TUndoableActionManager> Instance() { return gSingleton.lock(); }

    // Starts an action: a synchronous one before this returns, an asynchronous one at the next
    // turn of the main run loop. Nothing when there is no manager.
    static void PostAnAction(const ActionRef& action);
    // Removes the action from the kept-alive list (by identity) and answers whether it was
    // there; false when there is no manager.
    static bool CompletedAction(const TUndoableAction* action);
    // Empties the redo stack, then the undo stack; their running actions are kept alive.
    static void ClearUndoStack();
    // Removes the newest entry of the undo stack (flag set) or of the redo stack.
    static void RemoveAction(const TUndoableAction* action, bool fromUndoStack);

    void HandleStartAction(const ActionRef& action);
    void TrimUndoStack();
    void ClearActionStack(ActionStack& stack);

    const ActionStack& UndoStack() const { return fUndoStack; }
    const ActionStack& RedoStack() const { return fRedoStack; }
    const ActionStack& KeptAliveActions() const { return fKeptAlive; }
    // Nothing in the library fills the redo stack (no undo command reverses an action): tests do.
    ActionStack& _RedoStackForTesting() { return fRedoStack; }

    static std::weak_ptr<TUndoableActionManager> gSingleton;

protected:
    explicit TUndoableActionManager(TMakeSharedSteps& steps);

private:
    unsigned fUndoLimit = 5;
    ActionStack fUndoStack; // oldest first
    ActionStack fRedoStack;
    ActionStack fKeptAlive;
};

// Runs `work` while holding a coordinated write of the node's file, for at most `timeout`
// seconds (a timer on the default global queue then cancels the coordination). Any thread.
void PerformUnderWriteCoordinationLock(const TRENode& node, unsigned long options,
                                       const std::function<void()>& work, double timeout);
