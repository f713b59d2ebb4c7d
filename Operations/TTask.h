// TTask: the base of every long-running file operation the user sees. A task keeps itself alive
// from its creation (through MakeShared) until one main run-loop turn after its completion has
// been handled; it decides when its status may show (one second after it started) and which text
// an error or a name conflict gets. Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Operations/TOperationRecord.h"
#include "Shared/MakeShared.h"
#include "Shared/TNotifier.h"
#include "Shared/TString.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QOError;

class TTask : public TNotifier {
public:
    // What a task announces to its receivers when its completion is handled.
    static constexpr uint32_t kTaskCompletedCode = 0x54736B20; // 'Tsk '

    // Every task created, weakly and in creation order; pruned whenever a task is destroyed.
    static std::vector<std::weak_ptr<TTask>> sTasks;

    virtual ~TTask();
    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;

    // The text for the name conflict of one record: between its source and the existing item of
    // its destination; the record's conflict bit 0x400 says the existing item is the newer.
    // `compare` says whether `comparison` (-1, 0 or 1) applies; view kind 9 is the long form of
    // a folder merge's text.
    virtual TString GetNameConflictMessage(const TOperationRecord& record, bool compare, int viewKind,
                                           int comparison) const;
    virtual void StartTask() {}
    virtual int CancelOperation() { return 0; }
    virtual bool CanShowStatus() const { return !fStopped; }
    // The preflight variant while the stage is 1, else the operation variant.
    virtual void UpdateStatus();
    virtual void UpdatePreflightStatus() {}
    virtual void UpdateOperationStatus() {}
    virtual void ShowStatus() {}
    // The completed and the total progress units.
    virtual std::pair<double, double> ApplicationProgress() const { return {0.0, 0.0}; }
    virtual bool RequiresVolume(const TRENode&) const { return false; }
    virtual TString GetDestinationName() const = 0;
    virtual uint32_t GetCurrentOperationStage() const = 0;
    virtual TString ItemsString() const = 0;
    virtual TString PreflightString() const { return TString(); }
    virtual TString CancelOperationString() const { return TString(); }
    // Announces kTaskCompletedCode to the receivers, then drops the self reference at the next
    // main run-loop turn (when the task still exists then).
    virtual void HandleCompletedNotification();
    virtual int FinalizeErrorNotification(int status) { return status; }
    // `errorRecord` starts with the 32-bit status of the error; that status is the answer here.
    virtual int FinalizeConflictNotification(uint32_t resolution, const void* errorRecord);
    virtual uint32_t GetResolutionForContinue() const { return 0; }
    virtual uint32_t GetResolutionForStop() const { return 5; }
    virtual bool MustConfirmCancel() const { return true; }
    virtual double DelayBeforeShowingStatus() const { return 1.0; }
    // Whether at least DelayBeforeShowingStatus has passed since the task was created.
    virtual bool IsTimeToShowStatus() const;
    virtual bool HasStopButton() const { return false; }
    virtual std::shared_ptr<TTask> SharedFromThis() = 0;
    virtual void TaskCompletedCleanup() {}
    virtual int CompletionSound() const { return 0; }
    // The error object's localized description when there is one, else the standard message.
    virtual TString GetErrorMessage(int status, QOError* error, uint32_t operationType, const TRENode& node,
                                    const TString& name, uint32_t flags) const;
    virtual int ProgressWindowKind() const { return 2; }
    virtual int ProgressStatusKind() const { return 0; }

    // Drops the self reference.
    void TaskCompleted();
    bool IsStopped() const { return fStopped; }
    // When the task was created, on the run loops' clock.
    double StartTime() const { return fStartTime; }

    // Removes the references of destroyed tasks from sTasks, keeping the others' order.
    static void ClearAnyExpiredInstances();

    // -- The texts of errors and conflicts (class operations).

    // The standard main text for an error of an operation of `operationType` about `node`;
    // `name`, when not empty, names the item instead of the node's name.
    static TString GetStandardErrorMessage(int status, uint32_t operationType, const TRENode& node,
                                           const TString& name, uint32_t flags);
    // The text for the storage-provider codes -8017 to -8013 (any other code: the generic one).
    static TString GetSLErrorMessage(int status, const TRENode& node, const TString& name);
    // The existing item of the record's destination that conflicts with its source, or the nil
    // node.
    static TRENode NameConflictNode(const TOperationRecord& record);
    // The kind (0 to 11) of a folder merge, from the node layer's 80-byte merge record: signed
    // 32-bit counts at offsets 8, 12, 24, 28, 32 and 48 and a byte flag at 72.
    static int MergeConflictKind(const void* mergeRecord);

protected:
    explicit TTask(TMakeSharedSteps& steps);
    void SetStopped(bool stopped) { fStopped = stopped; }

private:
    double fStartTime = 0;
    bool fStopped = false;
    std::shared_ptr<TTask> fSelf;
};
