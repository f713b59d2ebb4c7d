// Asynchronous undoable actions: an undoable action (TUndoableAction) performed by one node task
// and reversed by another. The action keeps the operation records the tasks fill, and between a
// perform and an undo it watches the paths of what the task produced (after an undo, its
// sources): when anything else touches them, the action can neither be undone nor redone any
// more. Main thread (path changes arrive on the main queue).
#pragma once

#include "Nodes/TRENodePropertyList.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TNodeTask.h"
#include "Operations/TOperationRecord.h"
#include "Operations/TUndoableAction.h"
#include "Shared/TNotifier.h"
#include "Shared/TPathObserver.h"
#include "Shared/TQOWeakPtr.h"

#include <cstdint>
#include <memory>
#include <vector>

class TTask;

// What a caller of a file operation may pass to learn of the operation's end. It announces
// kGoneCode to its receivers when it goes away.
class IOperationCompletionNotification : public TNotifier {
public:
    static constexpr uint32_t kGoneCode = 'Gone';

    virtual ~IOperationCompletionNotification();
    // The operation has ended: its task has finished, or (null) it ended without one, as a
    // request the file manager was not asked to perform does.
    virtual void OperationCompleted(TNodeTask* task) = 0;
};

class TUndoableAsyncAction : public TUndoableAction, private TPathObserver, public TNotificationReceiver {
public:
    ~TUndoableAsyncAction() override;

    // -- TUndoableAction
    bool IsComplete() const override { return !fPerforming && !fReversing; }
    bool IsAsync() const override { return true; }
    bool CanRedo() const override { return !fReversing && fValid && TUndoableAction::CanRedo(); }
    // Not while performing; only when a record was completed and the action is valid.
    bool CanUndo() const override;

    // The target of the record of the node's place among the sources (by identity), or nil.
    virtual TRENode GetTargetForNode(const TRENode& node) const;
    // Every record's target, in record order, nil ones left out.
    virtual TRENodeVector GetActionTargets() const;
    // A node task gets the action's conflict mode and task flag.
    virtual void SetUpTask(TTask& task);
    // Each source's file parent and an undo property list holding the name its source has.
    virtual void CreateSourceParentList();
    virtual std::shared_ptr<TTask> CreateNewTask(const TRENodeVector& sources,
                                                 const std::vector<TRENodePropertyList>& propertyLists,
                                                 std::vector<TOperationRecord>& records) = 0;
    virtual std::shared_ptr<TTask>
    CreateNewUndoTask(const TRENodeVector& sourceParents,
                      const std::vector<TRENodePropertyList>& undoPropertyLists,
                      std::vector<TOperationRecord>& records) = 0;
    virtual void StartObservingDestinations() {}
    virtual void StopObservingDestinations() {}
    virtual bool ShouldSelectSourceNodesAfterUndo() const { return true; }
    // 1 when no record replaced an existing item; otherwise the button of the "N37" alert.
    virtual int AlertPartialUndo();
    void Notice(TNotifier* sender, unsigned int code) override;
    std::shared_ptr<TNotificationReceiver> SharedReceiver() const override;
    // For each record with a target: its destination (when not nil), then the target.
    virtual TRENodeVector GetDestinationsAndTargets() const;

    const TRENodeVector& Sources() const { return fSources; }
    const std::vector<TOperationRecord>& Records() const { return fRecords; }
    const TRENodeVector& SourceParents() const { return fSourceParents; }
    const std::vector<TRENodePropertyList>& UndoPropertyLists() const { return fUndoPropertyLists; }
    const std::shared_ptr<IOperationCompletionNotification>& Completion() const { return fCompletion; }
    bool IsValid() const { return fValid; }
    bool IsPerforming() const { return fPerforming; }
    bool IsReversing() const { return fReversing; }
    bool IsObservingSources() const { return fObservingSources; }
    uint32_t ConflictMode() const { return fConflictMode; }

protected:
    // `ignored` is accepted and not used; `baseFlag` is the base class's.
    TUndoableAsyncAction(TMakeSharedSteps& steps, const TRENodeVector& sources,
                         const std::vector<TRENodePropertyList>& propertyLists,
                         const std::shared_ptr<IOperationCompletionNotification>& completion, bool ignored,
                         uint32_t conflictMode, bool taskFlag, bool baseFlag,
                         TNodeTaskDelegateProtocol* delegate);

    void RedoSelf() override;
    void UndoSelf() override;

    // The path watcher's deliveries (on the main queue).
    void FilesChanged(size_t count, const KFFileEventStreamEventFlags* flags,
                      const char* const* paths) override;
    QODispatchQueue* ObserverQueue() const override;

    TQORef<TNodeTaskDelegateProtocol> Delegate() const { return fDelegate.LockRef(); }

private:
    void HandlePerformEnded();
    void HandleUndoEnded();
    void DiscardRecordsAndReport();
    void WatchSources();

    TRENodeVector fSources;
    std::vector<TRENodePropertyList> fPropertyLists;
    std::vector<TOperationRecord> fRecords;
    TString fFirstSourceName;
    bool fValid = true;
    bool fObservingSources = false;
    std::vector<TRENodePropertyList> fUndoPropertyLists;
    TRENodeVector fSourceParents;
    bool fPerforming = false;
    bool fReversing = false;
    std::shared_ptr<IOperationCompletionNotification> fCompletion;
    uint32_t fConflictMode = TNodeTask::kConflictModeAsk;
    bool fTaskFlag = false;
    TQOWeakPtr<TNodeTaskDelegateProtocol> fDelegate;
};
