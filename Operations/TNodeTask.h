// Node tasks: a task (TTask) that runs one operation of the node layer over a list of source
// nodes. It hands the layer one record per source as the layer asks for them, receives the
// layer's reports on the main thread (each report hops there without waiting and is dropped when
// the task is gone), keeps the progress counters, answers warnings and name conflicts, and fills
// the operation records its creator owns (an undoable action keeps them for the undo). Concrete
// tasks say which operation they run and with which options. Main thread, except the source and
// name-conflict procedures, which the layer calls on its worker.
#pragma once

#include "Nodes/TRENodePropertyList.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TOperationRecord.h"
#include "Operations/TTask.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TNodeTaskDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TNodeTaskDelegateProtocol)
public:
    // Required ("selectNodesForTask:startEditing:"): the task's resulting items are to be
    // selected, or the first one renamed.
    virtual void selectNodesForTask_startEditing(const TRENodeVector& nodes, bool startEditing) = 0;
};

// What the creator of a task does with the target nodes afterwards; the task only stores it.
using ActionsOnTargetNodes = uint32_t;

// The parameter record the task hands the layer, followed by the source provider (the task and
// its two procedures), the operation flags and the index of the next record to hand out.
struct TOperationMonitor {
    OperationMonitor fMonitor;
    OperationIterator fSourceProvider;
    uint32_t fOperationFlags = 0;
    size_t fRecordIndex = 0;
};

class TNodeTask : public TTask, public std::enable_shared_from_this<TNodeTask> {
public:
    // The conflict modes: wait for a resolution, or (scripting requests) replace, stop, or skip
    // plain name conflicts and stop at any other.
    static constexpr uint32_t kConflictModeAsk = 'ask ';
    static constexpr uint32_t kConflictModeYes = 'yes ';
    static constexpr uint32_t kConflictModeNo = 'no  ';
    static constexpr uint32_t kConflictModeAllYes = 'ayes';
    // The statuses of the scripting modes: a stop by 'no  ', a conflict they cannot decide.
    static constexpr OSStatus kScriptingStopErr = -15267;
    static constexpr OSStatus kScriptingConflictErr = -15266;

    // The process's progress event queue (from the counted set-up to its teardown).
    static NodeEventQueueRef sProgressNotificationQueue;
    static void SetUpProgressNotificationHandling();
    static void ShutDownProgressNotificationHandling();

    // The answer of the warning algorithm to a warning whose record carries an error object: an
    // alert with the error's texts and its one or two recovery options as buttons. Yes (stop)
    // when the second button was pressed or there was one option, no (go on) otherwise, nothing
    // when no alert was shown (no error, no sub text, or not one or two options). Main thread.
    static std::optional<bool> WarningNotification(const OperationErrorRecord& errorRecord);

    // The layer's procedures: `data` is the task (null yields no record).
    static OperationRecord* MySourceFirstProc(void* data);
    static OperationRecord* MySourceNextProc(void* data);
    // Writes a unique name for an item whose name meets another into `outName`; answers 0.
    static OSStatus NameConflictProc(const OperationName* name, const OperationName* otherName,
                                     const NodeNameSyntaxHint* syntaxHint, OperationName* outName);

    ~TNodeTask() override;

    // -- TTask
    TString GetNameConflictMessage(const TOperationRecord& record, bool compare, int viewKind,
                                   int comparison) const override;
    void StartTask() override;
    int CancelOperation() override;
    void UpdatePreflightStatus() override {}
    void UpdateOperationStatus() override {}
    void ShowStatus() override {}
    std::pair<double, double> ApplicationProgress() const override;
    bool RequiresVolume(const TRENode& volume) const override;
    TString GetDestinationName() const override { return fDestinationName; }
    uint32_t GetCurrentOperationStage() const override { return fStatus.fStage; }
    TString ItemsString() const override { return TString(); }
    int FinalizeErrorNotification(int status) override { return status; }
    int FinalizeConflictNotification(uint32_t resolution, const void* errorRecord) override;
    std::shared_ptr<TTask> SharedFromThis() override { return shared_from_this(); }
    void TaskCompletedCleanup() override;
    int CompletionSound() const override;
    int ProgressWindowKind() const override { return 2; }
    NodeOperationRef Operation() const { return fOperation; }

    // -- Progress, from the status record.
    virtual TString GetCurrentItemName() const;
    virtual int64_t GetTotalBytes() const { return fStatus.fBytesTotal; }
    virtual int64_t GetBytesCopied() const { return fStatus.fBytesCompleted; }
    virtual int64_t GetTotalItems() const { return fStatus.fItemsTotal; }
    virtual int64_t GetItemsCompleted() const { return fStatus.fItemsCompleted; }
    virtual int64_t GetFSTotalItems() const { return fStatus.fFSItemsTotal; }
    virtual int64_t GetFSItemsCompleted() const { return fStatus.fFSItemsCompleted; }
    virtual double GetTimeRemaining() const { return static_cast<double>(fStatus.fTimeEstimate); }
    // Bytes plus 32768 per file-system item, done over total; 0 with nothing done, at most 1.
    virtual double GetPercentageDone() const;
    // The target of every record in record order; nil ones left out when `onlyExisting`.
    virtual void GetTargetNodes(TRENodeVector& nodes, bool onlyExisting) const;
    virtual void GetSourceNodes(TRENodeVector& nodes) const { nodes = fSources; }
    virtual size_t NumberOfItems() const { return fSources.size(); }

    // -- The layer's reports (main thread).
    virtual int HandleErrorNotification(OperationErrorRecord*) { return 0; }
    virtual int HandleWarningNotification(OperationErrorRecord* errorRecord);
    // Walks the conflicting records; answers the status of the status query.
    virtual int HandleConflictNotification(OperationErrorRecord* errorRecord);
    virtual int HandleStatusNotification() { return 0; }
    // Remembers the resolution for every later record of the current record's conflict (when
    // `applyToAll` and the conflict allows it).
    virtual void SetResolutionForCurrentConflict(uint32_t resolution, bool applyToAll);
    virtual void SetResolutionForAllRemainingConflicts(uint32_t resolution, uint32_t conflict);
    virtual bool IsSkipApplicable(uint32_t) const { return fSources.size() > 1; }
    virtual int InitializeOperationStatus(size_t count);
    virtual TString AuthorizationPrompt() const { return TString(); }
    virtual uint32_t GetOperationType() const = 0;
    virtual uint32_t GetOperationOptions(const TOperationRecord& record) const = 0;
    // What the target stands for (its source node), whatever the source.
    virtual TRENode GetDestinationForSource(const TRENode& source) const;
    virtual uint32_t GetMostImportantConflict(const OperationRecord& record) const {
        return record.fConflict;
    }
    virtual void InitializeOperationRecord(TOperationRecord& record, size_t index);
    virtual void SetInitialResolution(OperationRecord& record, uint32_t) { record.fResolution = 0; }
    virtual bool AllowContinueAfterConflict(uint32_t) const { return false; }
    virtual OperationRecord* SourceFirstProc();
    virtual OperationRecord* SourceNextProc();
    virtual void ResetOperationRecordIndex() { fOperationMonitor.fRecordIndex = 0; }
    virtual bool IsApplyToAllApplicable(uint32_t conflict) const { return (conflict & 0x1980561u) != 0; }
    virtual void PreflightEnded() {}
    virtual void GetNodesToSelectOrReveal(TRENodeVector& nodes) const { GetTargetNodes(nodes, true); }
    virtual void UpdateClosingFileStatus() {}

    // -- Conflicts (main thread).
    // The next record of the stored iterator that needs attention, or null.
    OperationRecord* GetNextConflictingOperationRecord();
    // Among the first 100 records: those with bit 0x1 whose source is not a container. Once.
    void ComputeNumberOfFileConflicts();
    int HandleSpecificConflict(OperationRecord* record, uint32_t conflict, OperationErrorRecord* errorRecord);
    int ResolveConflictsForOrvix(OperationRecord* record, uint32_t conflict,
                                 OperationErrorRecord* errorRecord);
    int PromptUserForConflictResolution(OperationRecord* record, uint32_t conflict,
                                        OperationErrorRecord* errorRecord);
    int ProcessNextConflict(OperationErrorRecord* errorRecord);
    // A replacement (resolution 2 of conflict 0x1, 0x800000 or 0x2000000) announces the existing
    // item of the current record's destination as going away.
    void NotifyObserversOfNodeChange(uint32_t conflict, uint32_t resolution);

    // -- What the creator sets and reads.
    uint32_t ConflictMode() const { return fConflictMode; }
    void SetConflictMode(uint32_t mode) { fConflictMode = mode; }
    bool Flag() const { return fFlag; }
    void SetFlag(bool flag) { fFlag = flag; }
    ActionsOnTargetNodes GetActionsOnTargetNodes() const { return fActionsOnTargets; }
    const TRENode& NodeToSelect() const { return fNodeToSelect; }
    int NumberOfFileConflicts() const { return fNumberOfFileConflicts; }
    OperationRecord* CurrentConflictingRecord() const { return fCurrentConflict; }
    const std::vector<std::pair<uint32_t, uint32_t>>& ApplyToAllList() const { return fApplyToAll; }
    const OperationStatus& Status() const { return fStatus; }
    const OperationMonitor& Monitor() const { return fOperationMonitor.fMonitor; }
    TQORef<TNodeTaskDelegateProtocol> Delegate() const;

protected:
    // `records` is the creator's: the task fills it, one record per source, as the layer asks.
    TNodeTask(TMakeSharedSteps& steps, const TRENodeVector& sources, const TRENode& target,
              const std::vector<TRENodePropertyList>& propertyLists, std::vector<TOperationRecord>* records,
              ActionsOnTargetNodes actionsOnTargets, bool flag, TNodeTaskDelegateProtocol* delegate);

    // Replies to the layer's pending event: the resolution and a failure status.
    OSStatus PostReply(uint32_t resolution, OSStatus status);
    void MarkStopped();

private:
    // The library's callbacks, each holding the weak reference and hopping to the main thread.
    OperationCallbacks MakeCallbacks();

    uint32_t fConflictMode = kConflictModeAsk;
    NodeOperationRef fOperation = nullptr;
    TOperationMonitor fOperationMonitor;
    OperationStatus fStatus;
    // What the layer writes on its own thread: the task's record is written on the main thread.
    OperationStatus fLayerStatus;
    TString fDestinationName;
    TRENodeVector fSources;
    TRENode fTarget;
    std::vector<TRENodePropertyList> fPropertyLists;
    std::vector<TOperationRecord>* fRecords = nullptr;
    ActionsOnTargetNodes fActionsOnTargets = 0;
    bool fFlag = true;
    int fNumberOfFileConflicts = -1;
    OperationIterator fOperationIterator;
    NodeOperationEventRef fPendingEvent = nullptr; // as the conflict report named it
    OperationRecord* fCurrentConflict = nullptr;
    TRENode fNodeToSelect;
    TQOWeakPtr<TNodeTaskDelegateProtocol> fDelegate;
    std::vector<std::pair<uint32_t, uint32_t>> fApplyToAll;
};
