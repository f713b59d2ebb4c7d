#include "Operations/TNodeTask.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Nodes/TNodeObserver.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NodeEvents.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOError.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/FileNames.h"
#include "Shared/StrataUniStr255.h"

#include <algorithm>
#include <atomic>
#include <cstring>

QO_DEFINE_PROTOCOL(TNodeTaskDelegateProtocol, {"selectNodesForTask:startEditing:"})

static_assert(sizeof(OperationName) == sizeof(StrataUniStr255), "a status name is a 255-unit name record");

NodeEventQueueRef TNodeTask::sProgressNotificationQueue = nullptr;

namespace {

constexpr double kFSItemBytes = 32768.0;
constexpr size_t kFileConflictLookLimit = 100;
constexpr uint32_t kConflictRewrittenAfterResolution = 0x4000000;
constexpr uint32_t kBitsDroppedWithoutDecision = 0xcc00;

TString NameOf(const OperationName& name) {
    StrataUniStr255 record;
    std::memcpy(static_cast<void*>(&record), &name, sizeof record);
    return TString(record);
}

void SetName(OperationName& out, const TString& name) {
    StrataUniStr255 record;
    name.CopyToStrataUniStr255(&record);
    std::memcpy(static_cast<void*>(&out), &record, sizeof out);
}

// The monitor's stop word is shared with the layer's worker, which sets it on a cancel.
void SetStopWord(OperationMonitor& monitor) {
    std::atomic_ref<uint64_t>(monitor.fStopWord).store(1, std::memory_order_relaxed);
}

bool StopWordSet(const OperationMonitor& monitor) {
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(monitor.fStopWord))
               .load(std::memory_order_relaxed) != 0;
}

TString TextOf(QOString* text) {
    return text ? TString(text) : TString();
}

} // namespace

// -- Set-up of the process.

void TNodeTask::SetUpProgressNotificationHandling() {
    if (!sProgressNotificationQueue) sProgressNotificationQueue = NodeNewEventQueue();
}

void TNodeTask::ShutDownProgressNotificationHandling() {
    if (sProgressNotificationQueue) NodeDisposeEventQueue(sProgressNotificationQueue);
    sProgressNotificationQueue = nullptr;
}

// -- Construction and destruction.

TNodeTask::TNodeTask(TMakeSharedSteps& steps, const TRENodeVector& sources, const TRENode& target,
                     const std::vector<TRENodePropertyList>& propertyLists,
                     std::vector<TOperationRecord>* records, ActionsOnTargetNodes actionsOnTargets, bool flag,
                     TNodeTaskDelegateProtocol* delegate)
    : TTask(steps), fSources(sources), fTarget(target), fPropertyLists(propertyLists), fRecords(records),
      fActionsOnTargets(actionsOnTargets), fFlag(flag), fDelegate(delegate) {
    // The layer keeps the addresses of the records it pulls: they must not move while it runs.
    if (fRecords) fRecords->reserve(fSources.size());
    InitializeOperationStatus(fSources.size());
    if (!fSources.empty()) SetName(fStatus.fCurrentName, fSources.front().Name());
    fDestinationName = fTarget ? fTarget.Name() : (fSources.empty() ? TString() : fSources.front().Name());
    OperationMonitor& monitor = fOperationMonitor.fMonitor;
    monitor.fStatus = &fLayerStatus;
    monitor.fQueue = sProgressNotificationQueue;
    monitor.fNameConflictProc = &TNodeTask::NameConflictProc;
    fOperationMonitor.fSourceProvider =
        OperationIterator{this, &TNodeTask::MySourceFirstProc, &TNodeTask::MySourceNextProc};
    fOperationMonitor.fOperationFlags = flag ? 0x1000 : 0;
}

TNodeTask::~TNodeTask() {
    if (fOperation) NodeDisposeOperation(fOperation);
    fOperation = nullptr;
}

TQORef<TNodeTaskDelegateProtocol> TNodeTask::Delegate() const {
    return fDelegate.LockRef();
}

// -- Starting and cancelling.

OperationCallbacks TNodeTask::MakeCallbacks() {
    const std::weak_ptr<TNodeTask> weak = shared_from_this();
    // Each report is copied and queued to the main thread without waiting; there it is dropped
    // when the task is gone.
    const auto onMain = [weak](auto&& work) {
        CallOnMainThread([weak, work = std::move(work)]() mutable {
            if (const std::shared_ptr<TNodeTask> task = weak.lock()) work(*task);
        });
    };
    OperationCallbacks callbacks;
    callbacks.fStatus = [onMain](OperationStatus status) {
        onMain([status](TNodeTask& task) {
            task.fStatus = status;
            task.HandleStatusNotification();
        });
    };
    callbacks.fCompleted = [onMain] {
        onMain([](TNodeTask& task) {
            task.TaskCompletedCleanup();
            task.HandleCompletedNotification();
        });
    };
    const OperationMonitor* monitor = &fOperationMonitor.fMonitor;
    callbacks.fWarning = [onMain, monitor](OperationErrorRecord* record) {
        // A warning awaits its reply like a conflict: the event is read here, on the layer's thread.
        const NodeOperationEventRef event = monitor->fPendingEvent;
        onMain([record, event](TNodeTask& task) {
            task.fPendingEvent = event;
            task.HandleWarningNotification(record);
        });
    };
    callbacks.fConflict = [onMain, monitor](OperationErrorRecord* record, const OperationIterator* iterator) {
        // The layer names the event that awaits the reply just before it calls: read here, on its
        // thread, so that the main thread never reads the monitor's field while the layer clears it.
        const NodeOperationEventRef event = monitor->fPendingEvent;
        const OperationIterator it = iterator ? *iterator : OperationIterator();
        onMain([record, it, event](TNodeTask& task) {
            task.fPendingEvent = event;
            task.ResetOperationRecordIndex();
            task.fOperationIterator = it;
            task.ComputeNumberOfFileConflicts();
            task.HandleConflictNotification(record);
        });
    };
    callbacks.fError = [onMain](OperationErrorRecord* record, const OperationIterator*) {
        onMain([record](TNodeTask& task) { task.HandleErrorNotification(record); });
    };
    callbacks.fSuboperationStarted = [](uint32_t) {};
    callbacks.fSuboperationCompleted = [](uint32_t, NodeRef node) {
        // The reference is the callee's: taken over and let go.
        const TRENode taken(node, false);
    };
    return callbacks;
}

void TNodeTask::StartTask() {
    const TString prompt = AuthorizationPrompt();
    const OperationCallbacks callbacks = MakeCallbacks();
    fLayerStatus = fStatus;
    const OperationSource source{fOperationMonitor.fSourceProvider, &fOperationMonitor.fMonitor};
    const OSStatus status = NodeTLCreateOperation(&source, &fOperation, &callbacks, prompt.StringRef(), 0,
                                                  fOperationMonitor.fOperationFlags);
    if (status != 0) {
        SetStopped(true);
        HandleCompletedNotification();
        return;
    }
    QOCursor::arrowCursor()->set();
}

int TNodeTask::CancelOperation() {
    SetStopped(true);
    return fOperation ? NodeCancelOperation(fOperation) : 0;
}

void TNodeTask::MarkStopped() {
    SetStopped(true);
    SetStopWord(fOperationMonitor.fMonitor);
}

OSStatus TNodeTask::PostReply(uint32_t resolution, OSStatus status) {
    const NodeEventReply reply{fPendingEvent, resolution, status};
    return NodeEventPostReply(&reply);
}

// -- Handing out records (the layer's thread).

OperationRecord* TNodeTask::MySourceFirstProc(void* data) {
    return data ? static_cast<TNodeTask*>(data)->SourceFirstProc() : nullptr;
}

OperationRecord* TNodeTask::MySourceNextProc(void* data) {
    return data ? static_cast<TNodeTask*>(data)->SourceNextProc() : nullptr;
}

OperationRecord* TNodeTask::SourceFirstProc() {
    ResetOperationRecordIndex();
    return SourceNextProc();
}

OperationRecord* TNodeTask::SourceNextProc() {
    if (!fRecords) return nullptr;
    while (fOperationMonitor.fRecordIndex < fSources.size()) {
        const size_t i = fOperationMonitor.fRecordIndex;
        if (i >= fRecords->size()) {
            const TRENode source = fSources[i].GetSource();
            const NodePropertyListRef list =
                fPropertyLists.empty()
                    ? nullptr
                    : (i < fPropertyLists.size() ? fPropertyLists[i].GetPropertyListRef() : nullptr);
            TOperationRecord record(source, GetDestinationForSource(fSources[i]), list, GetOperationType());
            InitializeOperationRecord(record, i);
            fRecords->push_back(std::move(record));
        }
        fOperationMonitor.fRecordIndex = i + 1;
        TOperationRecord& record = (*fRecords)[i];
        if (record.IsValid()) return &record.Record();
    }
    return nullptr;
}

void TNodeTask::InitializeOperationRecord(TOperationRecord& record, size_t) {
    record.Record().fOptions = GetOperationOptions(record);
}

TRENode TNodeTask::GetDestinationForSource(const TRENode&) const {
    return fTarget.GetSource();
}

OSStatus TNodeTask::NameConflictProc(const OperationName* name, const OperationName* otherName,
                                     const NodeNameSyntaxHint* syntaxHint, OperationName* outName) {
    if (!name || !outName) return kNodeParamErr;
    const TString first = NameOf(*name);
    const TString other = otherName ? NameOf(*otherName) : first;
    const bool holdsFirst = NameOf(*outName) == first;
    const long maximum =
        syntaxHint && syntaxHint->maximumNameLength ? long(syntaxHint->maximumNameLength) : 255;
    const TString unique =
        TString::CreateUniqueNameForNameConflict(LocalizationTable(1), TString("N4"), holdsFirst, first,
                                                 GetFileSuffix(other), maximum, TString(), TString());
    SetName(*outName, FileNameInStoredForm(unique));
    return 0;
}

// -- Status and progress.

int TNodeTask::InitializeOperationStatus(size_t count) {
    fStatus.fStage = kNodeStagePreflight;
    fStatus.fItemsTotal = int64_t(count);
    fStatus.fFSItemsTotal = int64_t(count);
    fStatus.fItemsCompleted = 0;
    fStatus.fBytesCompleted = 0;
    fStatus.fCurrentName = OperationName();
    return 0;
}

TString TNodeTask::GetCurrentItemName() const {
    return NameOf(fStatus.fCurrentName);
}

double TNodeTask::GetPercentageDone() const {
    const double done = double(GetBytesCopied()) + kFSItemBytes * double(GetFSItemsCompleted());
    if (done == 0) return 0;
    const double total = double(GetTotalBytes()) + kFSItemBytes * double(GetFSTotalItems());
    return done >= total ? 1.0 : done / total;
}

std::pair<double, double> TNodeTask::ApplicationProgress() const {
    const uint32_t stage = GetCurrentOperationStage();
    if (ProgressWindowKind() != 2 || stage == 0 || stage == 1 || stage == 8) return {0, 0};
    const double done = double(GetBytesCopied()) + kFSItemBytes * double(GetFSItemsCompleted());
    if (done == 0) return {0, 0};
    return {done, double(GetTotalBytes()) + kFSItemBytes * double(GetFSTotalItems())};
}

bool TNodeTask::RequiresVolume(const TRENode& node) const {
    const TRENode volume = node.GetVolume();
    if (fTarget && fTarget.GetVolume() == volume) return true;
    return std::any_of(fSources.begin(), fSources.end(),
                       [&volume](const TRENode& source) { return source.GetVolume() == volume; });
}

void TNodeTask::GetTargetNodes(TRENodeVector& nodes, bool onlyExisting) const {
    nodes.clear();
    if (!fRecords) return;
    for (const TOperationRecord& record : *fRecords) {
        TRENode target = record.TargetNode();
        if (onlyExisting && !target) continue;
        nodes.push_back(std::move(target));
    }
}

int TNodeTask::CompletionSound() const {
    if (!IsStopped() && !StopWordSet(fOperationMonitor.fMonitor) && fStatus.fStage >= 3 &&
        GetTotalItems() != 0)
        return 1;
    return TTask::CompletionSound();
}

void TNodeTask::TaskCompletedCleanup() {
    fStatus.fStage = kNodeStageFinished;
    if (fTarget) fTarget.Sync();
}

// -- Texts.

TString TNodeTask::GetNameConflictMessage(const TOperationRecord& record, bool compare, int viewKind,
                                          int comparison) const {
    if (!(record.Record().fConflict & kNodeConflictNameExists)) return TString();
    OperationMergeRecord merge;
    if (NodeCopyMergeRecord(fOperation, &record.Record(), &merge) != 0)
        return TTask::GetNameConflictMessage(record, compare, viewKind, comparison);
    const TRENode existing = NameConflictNode(record);
    const TString name = existing ? existing.Name() : TString();
    const int kind = MergeConflictKind(&merge);
    const char* key;
    switch (kind) {
    case 2:
    case 4:
    case 9:
        key = viewKind == 9 ? "PE101" : "PE100";
        break;
    case 3:
    case 8:
        key = viewKind == 9 ? "PE105" : "PE104";
        break;
    case 11:
        key = "PE102.1";
        break;
    default:
        key = viewKind == 9 ? "PE103" : "PE102";
        break;
    }
    const TString keyText(key);
    TAutoRef<KFStringRef> localized(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    const TString& none = TString::NotProvided();
    TString text = TString::WithFormat(localized.get() ? TString(localized.get()) : keyText, name, none, none,
                                       none, none);
    if (viewKind == 9) {
        const TString where = merge.fURL ? TRENode(merge.fURL).Name() : TString();
        text.Append(TString("\n\n"));
        text.Append(TString::WithPluralRules(LocalizationTable(1), TString("PE106"),
                                             int64_t(merge.fSharedFiles) + merge.fSourceOnly - 1,
                                             TAsSimpleNumber(), where, none, none, none));
    }
    NodeDisposeMergeRecord(&merge);
    return text;
}

// -- Warnings.

std::optional<bool> TNodeTask::WarningNotification(const OperationErrorRecord& errorRecord) {
    auto* error = static_cast<QOError*>(const_cast<void*>(errorRecord.fError));
    if (!error) return std::nullopt;
    const TString mainText = TextOf(error->localizedDescription());
    const TString subText = TextOf(error->localizedRecoverySuggestion());
    QOArray* options = error->localizedRecoveryOptions();
    const QOUInteger count = options ? options->count() : 0;
    if ((count != 1 && count != 2) || subText.Length() == 0) return std::nullopt;
    const auto title = [options](QOUInteger i) {
        QOObject* o = options->objectAtIndex(i);
        return o && o->isKindOfClass(QOString::Class()) ? TString(static_cast<QOString*>(o)) : TString();
    };
    TAlert alert(mainText, subText, title(count - 1), count == 2 ? title(0) : TString(), TString());
    alert.fHelpAnchor = TextOf(error->helpAnchor());
    const int16_t pressed = alert.DisplayStdAlert();
    return count == 1 || pressed == 2;
}

int TNodeTask::HandleWarningNotification(OperationErrorRecord* errorRecord) {
    const std::optional<bool> stop = errorRecord ? WarningNotification(*errorRecord) : std::nullopt;
    if (!stop) return HandleErrorNotification(errorRecord);
    errorRecord->fResolution = *stop ? kNodeResolutionStop : kNodeResolutionNone;
    if (*stop) {
        PostReply(kNodeResolutionStop, kNodeUserCanceledErr);
        return kNodeUserCanceledErr;
    }
    PostReply(kNodeResolutionNone, 0);
    return 0;
}

// -- Conflicts.

void TNodeTask::ComputeNumberOfFileConflicts() {
    if (fNumberOfFileConflicts != -1 || !fRecords) return;
    int count = 0;
    const size_t looked = std::min(fRecords->size(), kFileConflictLookLimit);
    for (size_t i = 0; i < looked; ++i) {
        const TOperationRecord& record = (*fRecords)[i];
        if ((record.Record().fConflict & kNodeConflictNameExists) && !record.SourceNode().IsContainer())
            ++count;
    }
    fNumberOfFileConflicts = count;
}

OperationRecord* TNodeTask::GetNextConflictingOperationRecord() {
    if (!fOperationIterator.fNext) return nullptr;
    while (OperationRecord* record = fOperationIterator.fNext(fOperationIterator.fData)) {
        const uint32_t conflict = GetMostImportantConflict(*record);
        if (conflict && record->fResolution == kNodeResolutionNone) SetInitialResolution(*record, conflict);
        if (record->fConflict == 0) continue;
        if (record->fResolution != kNodeResolutionNone && record->fResolution <= 2) continue;
        if (record->fResolution == kNodeResolutionNone && !(conflict & kConflictRewrittenAfterResolution) &&
            record->fType == 5) {
            // Nothing to decide for this record: it loses the bits and is passed over.
            record->fConflict &= ~kBitsDroppedWithoutDecision;
            continue;
        }
        return record;
    }
    return nullptr;
}

int TNodeTask::HandleConflictNotification(OperationErrorRecord* errorRecord) {
    OperationStatus status;
    const OSStatus queried = NodeGetStatus(fOperation, &status);
    if (queried == kNodeUserCanceledErr) {
        MarkStopped();
        PostReply(kNodeResolutionNone, 0);
        return queried;
    }
    if (queried != 0) return queried;
    while (OperationRecord* record = GetNextConflictingOperationRecord()) {
        fCurrentConflict = record;
        const uint32_t conflict = GetMostImportantConflict(*record);
        const auto remembered =
            std::find_if(fApplyToAll.begin(), fApplyToAll.end(),
                         [conflict](const auto& entry) { return entry.first == conflict; });
        if (remembered != fApplyToAll.end()) {
            record->fResolution = remembered->second;
            NotifyObserversOfNodeChange(conflict, record->fResolution);
            record->fConflict &= ~conflict;
            continue;
        }
        const int result = HandleSpecificConflict(record, conflict, errorRecord);
        if (result != 0) {
            if (errorRecord) errorRecord->fStatus = result;
            PostReply(kNodeResolutionNone, result);
            return queried;
        }
        if (record->fResolution == kNodeResolutionSkipAll || record->fResolution == kNodeResolutionSkip)
            continue;
        // Still waiting for a decision, or decided by a nested round that has replied.
        return queried;
    }
    PostReply(kNodeResolutionNone, 0);
    return queried;
}

int TNodeTask::HandleSpecificConflict(OperationRecord* record, uint32_t conflict,
                                      OperationErrorRecord* errorRecord) {
    if (record->fResolution != kNodeResolutionNone) return 0;
    SetInitialResolution(*record, conflict);
    if (record->fResolution != kNodeResolutionNone) return 0;
    if (fConflictMode == kConflictModeAsk)
        return PromptUserForConflictResolution(record, conflict, errorRecord);
    return ResolveConflictsForOrvix(record, conflict, errorRecord);
}

int TNodeTask::PromptUserForConflictResolution(OperationRecord*, uint32_t, OperationErrorRecord*) {
    // The record waits for SetResolutionForCurrentConflict and FinalizeConflictNotification.
    ShowStatus();
    return 0;
}

int TNodeTask::ResolveConflictsForOrvix(OperationRecord* record, uint32_t conflict,
                                        OperationErrorRecord* errorRecord) {
    if (fConflictMode == kConflictModeNo) {
        record->fResolution = kNodeResolutionStop;
        return kScriptingStopErr;
    }
    if (fConflictMode != kConflictModeYes && fConflictMode != kConflictModeAllYes) return 0;
    if (conflict <= 1) {
        record->fResolution =
            fConflictMode == kConflictModeYes ? kNodeResolutionReplace : kNodeResolutionSkip;
        NotifyObserversOfNodeChange(conflict, record->fResolution);
        return HandleConflictNotification(errorRecord);
    }
    record->fResolution = kNodeResolutionStop;
    // The engine walks its conflicts with an iterator of its own, so the current record names
    // the source to select.
    fNodeToSelect = TOperationRecord::From(record)->SourceNode().GetFileOpNode();
    return kScriptingConflictErr;
}

void TNodeTask::NotifyObserversOfNodeChange(uint32_t conflict, uint32_t resolution) {
    if (resolution != kNodeResolutionReplace || !fCurrentConflict) return;
    if (conflict != 0x1 && conflict != 0x800000 && conflict != 0x2000000) return;
    const TOperationRecord* record = TOperationRecord::From(fCurrentConflict);
    const TRENode existing = record->DestinationNode().FindChild(record->SourceNode().RawName());
    if (existing) TNodeObserver::NotifyNodeGoingAway(existing);
}

int TNodeTask::FinalizeConflictNotification(uint32_t resolution, const void* errorRecordData) {
    auto* errorRecord = static_cast<OperationErrorRecord*>(const_cast<void*>(errorRecordData));
    if (resolution == kNodeResolutionStop || IsStopped() ||
        (errorRecord && errorRecord->fStatus == 2 && resolution == 2)) {
        MarkStopped();
        PostReply(kNodeResolutionNone, 0);
        return kNodeUserCanceledErr;
    }
    if (errorRecord) errorRecord->fResolution = resolution;
    return ProcessNextConflict(errorRecord);
}

int TNodeTask::ProcessNextConflict(OperationErrorRecord* errorRecord) {
    OperationRecord* record = fCurrentConflict;
    if (!record) return HandleConflictNotification(errorRecord);
    const uint32_t resolution = errorRecord ? errorRecord->fResolution : kNodeResolutionNone;
    const uint32_t conflict = GetMostImportantConflict(*record);
    record->fResolution = resolution;
    NotifyObserversOfNodeChange(conflict, resolution);
    record->fConflict &= ~conflict;
    if (record->fConflict & kConflictRewrittenAfterResolution) {
        if (record->fResolution == 2) record->fResolution = 13;
        if (resolution == 2 || resolution == 8) record->fConflict &= ~kConflictRewrittenAfterResolution;
    }
    if (record->fConflict != 0 && record->fResolution != 1 && record->fResolution != 2) {
        record->fResolution = kNodeResolutionNone;
        if (const int result = HandleSpecificConflict(record, GetMostImportantConflict(*record), errorRecord))
            return result;
        return 0;
    }
    HandleConflictNotification(errorRecord);
    return errorRecord ? errorRecord->fStatus : 0;
}

void TNodeTask::SetResolutionForCurrentConflict(uint32_t resolution, bool applyToAll) {
    if (!fCurrentConflict) return;
    const uint32_t conflict = GetMostImportantConflict(*fCurrentConflict);
    if (conflict && applyToAll && IsApplyToAllApplicable(conflict))
        SetResolutionForAllRemainingConflicts(resolution, conflict);
}

void TNodeTask::SetResolutionForAllRemainingConflicts(uint32_t resolution, uint32_t conflict) {
    const bool known = std::any_of(fApplyToAll.begin(), fApplyToAll.end(),
                                   [conflict](const auto& entry) { return entry.first == conflict; });
    if (!known) fApplyToAll.emplace_back(conflict, resolution);
}
