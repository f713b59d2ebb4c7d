// TMountTask: mounting one server URL as a task. The task starts when it is made and keeps
// itself alive until its completion has been handled: after a successful mount, once
// TMountCompletion has found the mounted volumes (first on a background queue, then on the main
// thread); after a failure or a cancellation, at once. Main thread only, but for the completion's
// first step, which reads only the mount points (fixed once the mount has completed).
#pragma once

#include "Nodes/TRENode.h"
#include "Operations/StMEDesc.h"
#include "Operations/TTask.h"
#include "Platform/Mounting/RemvaneMount.h"
#include "Shared/IAsynchronousOperation.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Who asked for the mount: 0 for every mount of this system; 1 marks a source that is not risky.
using MountTaskContext = uint32_t;

class TMountTask : public TTask, public std::enable_shared_from_this<TMountTask> {
public:
    // The states.
    enum : uint32_t { kNotStarted = 0, kMounting = 1, kDone = 2 };

    ~TMountTask() override;

    void StartTask() override;
    // Cancels a mount under way; in every state the task is done with -128. Answers 0.
    int CancelOperation() override;
    void UpdateStatus() override { UpdateOperationStatus(); }
    void ShowStatus() override {}
    TString GetDestinationName() const override { return fDisplayDestination; }
    uint32_t GetCurrentOperationStage() const override { return 4; }
    TString ItemsString() const override;
    TString CancelOperationString() const override;
    uint32_t GetResolutionForStop() const override { return 5; }
    std::shared_ptr<TTask> SharedFromThis() override { return shared_from_this(); }
    void TaskCompletedCleanup() override {}
    int CompletionSound() const override { return fStatus == 0 ? 1 : 0; }
    // The text of the task's own status; the code given is not looked at.
    TString GetErrorMessage(int status, QOError* error, uint32_t operationType, const TRENode& node,
                            const TString& name, uint32_t flags) const override;
    int ProgressWindowKind() const override { return 1; }
    int ProgressStatusKind() const override { return 0; }

    // The second step of the completion, on the main thread, with the mounted volumes.
    void MountCompletedCallback(const std::set<TRENode>& volumes);

    // A mount that fails after its request was accepted is told in the alert MountServerAtURL
    // shows for a request refused at once (set by it, for the requests that show errors).
    void SetShowsLaterFailures(bool shows) { fShowsLaterFailures = shows; }

    KFURLRef URL() const { return fURL.get(); }
    uint32_t State() const { return fState; }
    int32_t Status() const { return fStatus; }
    const std::vector<TString>& MountPoints() const { return fMountPoints; }
    bool HasRequest() const { return fRequestID.has_value(); }

protected:
    TMountTask(TMakeSharedSteps& steps, KFURLRef url, KFStringRef user, KFStringRef password, bool openURL,
               MountTaskContext context, const StMEDesc& requestDescriptor);

private:
    // The mount's result: the status (17 counts as success) and the mount points reported.
    void MountsCompleted(int32_t status, RemvaneRequestID request, KFArrayRef mountPoints);
    // Runs once: the volume work after a success, else the completion.
    void MountCompleted();
    void TellLaterFailure() const;

    TRef<KFURLRef> fURL;
    TRef<KFStringRef> fUser;
    TRef<KFStringRef> fPassword;
    std::optional<RemvaneRequestID> fRequestID;
    std::vector<TString> fMountPoints;
    MountTaskContext fContext = 0;
    bool fCompleted = false;
    bool fOpenURL = false;
    uint32_t fState = kNotStarted;
    int32_t fStatus = 0;
    TString fDisplayDestination;
    StMEDesc fRequestDescriptor;
    // Our own: whether the completion was handled (a request refused at once completes too), and
    // whether a later failure shows its alert.
    bool fCompletionHandled = false;
    bool fShowsLaterFailures = false;
};

// The volume work after a successful mount: the volumes node synchronized and each mount point's
// node found (its folder settings opened) on a background queue, then the task told on the main
// thread.
class TMountCompletion : public IAsynchronousOperation {
protected:
    TMountCompletion(TMakeSharedSteps& steps, std::shared_ptr<TMountTask> task);

    bool FirstStepOnSecondaryThread() override;
    void SecondStepOnMainThread() override;

private:
    std::shared_ptr<TMountTask> fTask;
    std::set<TRENode> fVolumes;
};
