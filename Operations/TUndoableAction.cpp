/*
 * Starts undoable actions, keeps them on a stack, and runs work under a coordinated file write.
 * PostAnAction passes an action to HandleStartAction, at once or through TRunSoon; that empties
 * the redo stack, pushes the action, performs it with Redo and trims the oldest entries. Running
 * actions that trimming or clearing takes off a stack move to the kept-alive list, from which
 * CompletedAction releases them. The class operations reach the manager through the weak
 * gSingleton, so they do nothing once its owner has let go.
 */
#include "Operations/TUndoableAction.h"

#include "Nodes/TCoalescingNodeObserver.h"
#include "Platform/Object/QOFileCoordinator.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QODispatchTimer.h"
#include "Shared/TRef.h"
#include "Shared/TRunSoon.h"
#include "Shared/UInstantOff.h"

#include <algorithm>

namespace {

TString LocalizedOrKey(const TString& key, LocalizationTable table) {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(key, table));
    return text.get() ? TString(text.get()) : key;
}

} // namespace

// -- Actions.

TUndoableAction::TUndoableAction(TMakeSharedSteps&, bool flag, LocalizationTable table,
                                 const TString& undoKey, const TString& redoKey, bool alreadyPerformed)
    : fFlag(flag), fTable(table), fUndoKey(undoKey), fRedoKey(redoKey),
      fState(alreadyPerformed ? kDone : kNotDone) {}

void TUndoableAction::Redo() {
    if (CanRedo()) {
        UInstantOff::Disable();
        FinishCreatingActionIfNeeded();
        // For an asynchronous action this returns while the task still runs, so the Disable and
        // Enable here cover the start alone; TUndoableAsyncAction::RedoSelf takes a Disable of its
        // own for the rest.
        RedoSelf();
        UInstantOff::Enable();
    }
    fState = kDone;
}

void TUndoableAction::Undo() {
    if (CanUndo()) {
        UInstantOff::Disable();
        FinishCreatingActionIfNeeded();
        UndoSelf();
        UInstantOff::Enable();
    }
    fState = kNotDone;
}

std::pair<TString, TString> TUndoableAction::UndoDescription() const {
    return {LocalizedOrKey(fUndoKey, fTable), LocalizedOrKey(fRedoKey, fTable)};
}

// -- The manager.

std::weak_ptr<TUndoableActionManager> TUndoableActionManager::gSingleton;

TUndoableActionManager::TUndoableActionManager(TMakeSharedSteps&) {}

std::shared_ptr<TUndoableActionManager> TUndoableActionManager::MakeInstance() {
    std::shared_ptr<TUndoableActionManager> manager = MakeShared<TUndoableActionManager>();
    // A second call redirects the class operations to the new manager; actions held by the earlier
    // one stay there.
    gSingleton = manager;
    return manager;
}

void TUndoableActionManager::PostAnAction(const ActionRef& action) {
    TCoalescingNodeObserver::CancelAllDelayedNodeEventHandling();
    if (action && action->IsAsync()) {
        // The block holds its own reference to the action, so the caller may drop its one at once.
        // The manager is looked up when the block runs, since it may have gone by then.
        TRunSoon::Post([action] {
            if (std::shared_ptr<TUndoableActionManager> manager = gSingleton.lock())
                manager->HandleStartAction(action);
        });
        return;
    }
    if (std::shared_ptr<TUndoableActionManager> manager = gSingleton.lock())
        manager->HandleStartAction(action);
}

void TUndoableActionManager::HandleStartAction(const ActionRef& action) {
    if (!action) return;
    try {
        ClearActionStack(fRedoStack);
        // The action goes on the stack before it is performed, so a start that throws still leaves
        // it there. Trimming comes after Redo because IsComplete then tells whether the action is
        // still running.
        fUndoStack.push_back(action);
        action->Redo();
        TrimUndoStack();
    } catch (...) {
        // A failing start leaves the action on the undo stack and tells no one.
    }
}

void TUndoableActionManager::TrimUndoStack() {
    if (fUndoStack.size() <= fUndoLimit) return;
    // The test above keeps this unsigned subtraction from wrapping. With the limit 5 and 6 entries
    // the surplus is 1, and the front entry, the oldest, goes.
    const size_t surplus = fUndoStack.size() - fUndoLimit;
    for (size_t i = 0; i < surplus; ++i) {
        if (!fUndoStack.front()->IsComplete()) fKeptAlive.push_back(fUndoStack.front());
        fUndoStack.erase(fUndoStack.begin());
    }
}

// Must not be given fKeptAlive itself: the loop appends to that list while it walks `stack`.
void TUndoableActionManager::ClearActionStack(ActionStack& stack) {
    for (const ActionRef& action : stack)
        if (!action->IsComplete()) fKeptAlive.push_back(action);
    stack.clear();
}

// The list's reference is dropped as this returns. If it was the last one, the action no longer
// exists when the caller sees true.
bool TUndoableActionManager::CompletedAction(const TUndoableAction* action) {
    std::shared_ptr<TUndoableActionManager> manager = gSingleton.lock();
    if (!manager) return false;
    ActionStack& kept = manager->fKeptAlive;
    auto it =
        std::find_if(kept.begin(), kept.end(), [action](const ActionRef& a) { return a.get() == action; });
    if (it == kept.end()) return false;
    // The action may be freed with its entry: it goes after the list is consistent again.
    ActionRef released = std::move(*it);
    kept.erase(it);
    return true;
}

void TUndoableActionManager::ClearUndoStack() {
    std::shared_ptr<TUndoableActionManager> manager = gSingleton.lock();
    if (!manager) return;
    manager->ClearActionStack(manager->fRedoStack);
    manager->ClearActionStack(manager->fUndoStack);
}

void TUndoableActionManager::RemoveAction(const TUndoableAction*, bool fromUndoStack) {
    std::shared_ptr<TUndoableActionManager> manager = gSingleton.lock();
    if (!manager) return;
    ActionStack& stack = fromUndoStack ? manager->fUndoStack : manager->fRedoStack;
    if (stack.empty()) return;
    // Moved out first, so that an action freed here is destroyed after the stack has been
    // shortened.
    ActionRef released = std::move(stack.back());
    stack.pop_back();
}

// -- Coordinated writes.

void PerformUnderWriteCoordinationLock(const TRENode& node, unsigned long options,
                                       const std::function<void()>& work, double timeout) {
    TQORef<QOURL> url = node.URL();
    TAutoRef<QOFileCoordinator*> coordinator((new QOFileCoordinator)->initWithFilePresenter(nullptr));
    coordinator->setPurposeIdentifier(QOSTR("com.meridane.tolvane.copyengine"));
    // The timer's block gets a reference of its own, so the coordinator is still there if the
    // block runs late on the global queue.
    TQORef<QOFileCoordinator> forTimer(coordinator.get());
    TAutoRef<QODispatchTimer*> timer(
        QODispatchTimer::Create(QODispatchQueue::globalQueue(kQOQoSClassDefault), timeout, 1.0,
                                [forTimer = std::move(forTimer)] { forTimer->cancel(); }));
    // The accessor refers to the caller's `work` without copying it, so it must run before this
    // call returns. No error is collected; a caller that has to know whether `work` ran must
    // record that inside it.
    coordinator->coordinateWritingItemAtURL_options_error_byAccessor(url.get(), options, nullptr,
                                                                     [&work](QOURL*) {
                                                                         if (work) work();
                                                                     });
    timer->cancel();
}
