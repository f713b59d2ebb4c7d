/*
 * Performs and reverses an action through tasks, and withdraws it when its items change from
 * outside. RedoSelf and UndoSelf create a task, observe it and start it; its completion arrives in
 * Notice, which goes on to HandlePerformEnded or HandleUndoEnded according to fPerforming and
 * fReversing. These then watch the targets after a perform, or the sources after an undo, unless
 * the action has already left the manager's stacks. FilesChanged compares the reported paths with
 * the watched items and clears fValid, after which neither CanRedo nor CanUndo holds.
 */
#include "Operations/TUndoableAsyncAction.h"

#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/UInstantOff.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t kItemCreated = 0x100;
constexpr uint32_t kItemRemoved = 0x200;
constexpr uint32_t kItemRenamed = 0x800;
constexpr uint32_t kItemModified = 0x1000;
constexpr uint32_t kItemIsFile = 0x10000;
constexpr uint32_t kItemIsDir = 0x20000;
constexpr uint32_t kItemTypeBits = 0x10000 | 0x20000 | 0x40000;
constexpr uint32_t kOwnEvent = 0x80000;

// `path` lies inside `folder`: it begins with it and has "/" right after it.
bool Inside(std::string_view path, std::string_view folder) {
    // The separator test keeps siblings apart: "/a/bc" begins with "/a/b" but is not inside it. A
    // path is not inside itself either.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// A watched node with the path of its item, computed once per delivery.
struct Watched {
    TRENode node;
    std::string path;
};

std::vector<Watched> PathsOf(const TRENodeVector& nodes) {
    std::vector<Watched> out;
    out.reserve(nodes.size());
    for (const TRENode& node : nodes) {
        const TString path = node.GetPOSIXPath(true);
        out.push_back({node, path.Length() ? std::string(path.c_str()) : std::string()});
    }
    return out;
}

// Whether an event on `eventPath` with `flags` makes a watched item's action invalid (removed or
// renamed events). `sameAlwaysInvalidates`: the item's own path invalidates whatever the flags.
bool Invalidates(const Watched& item, std::string_view eventPath, uint32_t flags,
                 bool sameAlwaysInvalidates) {
    // An item without a path, or one whose node no longer validates, invalidates the action
    // whatever path the event names.
    if (item.path.empty()) return true;
    if (NodeValidate(item.node.GetNodeRef()) != 0) return true;
    // The type bits are masked out before the comparison. Flags 0x90800 become 0x80800, a rename
    // marked as an own event, and leave a target valid; 0x10800 becomes 0x800 and invalidates it.
    // Sources pass `sameAlwaysInvalidates` and skip this exception.
    if (item.path == eventPath)
        return sameAlwaysInvalidates || (flags & ~kItemTypeBits) != (kItemRenamed | kOwnEvent);
    if (item.node.NodeIsAny(kNodeIsFolder) && Inside(eventPath, item.path)) return true;
    // Removing a folder takes its contents along, even when no event names the item itself.
    if ((flags & kItemRemoved) && (flags & kItemIsDir) && Inside(item.path, eventPath)) return true;
    return false;
}

} // namespace

IOperationCompletionNotification::~IOperationCompletionNotification() {
    // The derived part is already destroyed here, so receivers must not use the sender as more
    // than a notifier. TUndoableAsyncAction::Notice handles this code before it casts the sender.
    Notify(kGoneCode);
}

TUndoableAsyncAction::TUndoableAsyncAction(
    TMakeSharedSteps& steps, const TRENodeVector& sources,
    const std::vector<TRENodePropertyList>& propertyLists,
    const std::shared_ptr<IOperationCompletionNotification>& completion, bool, uint32_t conflictMode,
    bool taskFlag, bool baseFlag, TNodeTaskDelegateProtocol* delegate)
    : TUndoableAction(steps, baseFlag, LocalizationTable(1), TString("ME6"), TString("ME13"), false),
      TPathObserver(false, true), fSources(sources), fPropertyLists(propertyLists),
      fFirstSourceName(sources.empty() ? TRENode().Name() : sources.front().Name()), fCompletion(completion),
      fConflictMode(conflictMode), fTaskFlag(taskFlag), fDelegate(delegate) {
    // SharedReceiver uses shared_from_this, which does not work inside a constructor, so the
    // observing is handed over as a later step.
    steps.emplace_back([this] {
        if (fCompletion) fCompletion->StartObserving(*this, IOperationCompletionNotification::kGoneCode);
    });
}

TUndoableAsyncAction::~TUndoableAsyncAction() {
    try {
        // An invalid action has no targets left to stop: FilesChanged stopped them when it cleared
        // fValid. Virtual calls made here reach this class's versions, not a subclass's, so a
        // subclass must end its own watching in its own destructor.
        if (fValid) StopObserving(GetDestinationsAndTargets());
        if (fObservingSources) {
            StopObserving(fSources);
            StopObservingDestinations();
        }
        StopAll();
    } catch (...) {
        QO_FATAL("an asynchronous action could not stop watching its items");
    }
}

std::shared_ptr<TNotificationReceiver> TUndoableAsyncAction::SharedReceiver() const {
    const std::shared_ptr<TUndoableAction> self =
        std::const_pointer_cast<TUndoableAction>(shared_from_this());
    return std::shared_ptr<TNotificationReceiver>(
        self, static_cast<TNotificationReceiver*>(const_cast<TUndoableAsyncAction*>(this)));
}

QODispatchQueue* TUndoableAsyncAction::ObserverQueue() const {
    return QODispatchQueue::mainQueue();
}

bool TUndoableAsyncAction::CanUndo() const {
    if (fPerforming || !fValid) return false;
    // One completed record is enough, so a partly finished operation can be undone. Unlike the
    // base version, this does not look at fState.
    return std::any_of(fRecords.begin(), fRecords.end(),
                       [](const TOperationRecord& record) { return record.Record().fCompletion != 0; });
}

// -- Targets and sources.

TRENode TUndoableAsyncAction::GetTargetForNode(const TRENode& node) const {
    // Relies on record i belonging to source i. A source listed twice yields the first one's
    // target, and a source that has no record yet yields the nil node.
    const auto it = std::find(fSources.begin(), fSources.end(), node);
    if (it == fSources.end()) return TRENode();
    const size_t index = size_t(it - fSources.begin());
    return index < fRecords.size() ? fRecords[index].TargetNode() : TRENode();
}

TRENodeVector TUndoableAsyncAction::GetActionTargets() const {
    TRENodeVector targets;
    for (const TOperationRecord& record : fRecords)
        if (TRENode target = record.TargetNode()) targets.push_back(std::move(target));
    return targets;
}

TRENodeVector TUndoableAsyncAction::GetDestinationsAndTargets() const {
    TRENodeVector nodes;
    for (const TOperationRecord& record : fRecords) {
        TRENode target = record.TargetNode();
        // A record without a target adds nothing, not even its destination. Destination D with
        // target T, followed by a record without a target, gives D, T.
        if (!target) continue;
        if (record.DestinationNode()) nodes.push_back(record.DestinationNode());
        nodes.push_back(std::move(target));
    }
    return nodes;
}

void TUndoableAsyncAction::SetUpTask(TTask& task) {
    if (auto* nodeTask = dynamic_cast<TNodeTask*>(&task)) {
        nodeTask->SetConflictMode(fConflictMode);
        nodeTask->SetFlag(fTaskFlag);
    }
}

void TUndoableAsyncAction::CreateSourceParentList() {
    fSourceParents.clear();
    fUndoPropertyLists.clear();
    // Parents and name lists are built in step with fSources, entry i for source i, and before the
    // task starts, because the task may move or rename the sources.
    for (const TRENode& node : fSources) {
        fSourceParents.push_back(node.GetFileParent());
        TRENodePropertyList list;
        list.SetPropertyAsString('pnam', node.GetSource().RawName());
        if (node.IsVaultineFault()) list.SetPropertyAsString('dnam', node.LogicalRawName());
        fUndoPropertyLists.push_back(std::move(list));
    }
}

int TUndoableAsyncAction::AlertPartialUndo() {
    const bool replaced = std::any_of(fRecords.begin(), fRecords.end(), [](const TOperationRecord& record) {
        return record.Record().fResolution == kNodeResolutionReplace;
    });
    if (!replaced) return 1;
    const TString key("N37");
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(key, LocalizationTable(1)));
    // A caution alert with OK and Cancel.
    return UAlerts::DisplayStdAlert(text.get() ? TString(text.get()) : key, TString(), nullptr);
}

// -- Performing and reversing.

void TUndoableAsyncAction::RedoSelf() {
    // The task is about to touch the sources itself, so watching them ends first.
    if (fObservingSources) {
        StopObserving(fSources);
        StopObservingDestinations();
        fObservingSources = false;
    }
    // Set before the task is created, so that IsComplete is false and FilesChanged ignores changes
    // from here on.
    fPerforming = true;
    if (const std::shared_ptr<TTask> task = CreateNewTask(fSources, fPropertyLists, fRecords)) {
        // Matched by the Enable in HandlePerformEnded, once the task has reported its end.
        UInstantOff::Disable();
        CreateSourceParentList();
        // Observed before it starts, so a task that ends inside StartTask is still noticed.
        task->StartObserving(*this, TTask::kTaskCompletedCode);
        SetUpTask(*task);
        task->StartTask();
        return;
    }
    fPerforming = false;
    // Without a task the action is finished for good: fValid is set again only when a perform
    // ends, and CanRedo now refuses one.
    fValid = false;
    TUndoableActionManager::CompletedAction(this);
}

void TUndoableAsyncAction::UndoSelf() {
    if (fRecords.empty() || AlertPartialUndo() != 1) return;
    // The targets are looked up through fRecords, so this must come before the records are
    // cleared.
    StopObserving(GetDestinationsAndTargets());
    fReversing = true;
    const std::shared_ptr<TTask> task = CreateNewUndoTask(fSourceParents, fUndoPropertyLists, fRecords);
    if (task) {
        UInstantOff::Disable();
        task->StartObserving(*this, TTask::kTaskCompletedCode);
        task->StartTask();
        // Still set means the task is running and Notice will finish the work. HandleUndoEnded
        // clears it when the task ends inside StartTask.
        if (fReversing) return;
    } else {
        fReversing = false;
    }
    DiscardRecordsAndReport();
}

void TUndoableAsyncAction::DiscardRecordsAndReport() {
    // With no records left, CanUndo is false.
    fRecords.clear();
    if (!TUndoableActionManager::CompletedAction(this)) {
        StartObservingDestinations();
        WatchSources();
    }
}

void TUndoableAsyncAction::WatchSources() {
    TRENodeVector watched;
    for (const TRENode& node : fSources)
        if (node) watched.push_back(node);
    if (watched.empty()) return;
    StartObserving(watched);
    // Set only when something is really watched; RedoSelf, FilesChanged and the destructor rely on
    // it to know whether there is watching to stop.
    fObservingSources = true;
}

// -- Notices.

void TUndoableAsyncAction::Notice(TNotifier* sender, unsigned int code) {
    if (code == IOperationCompletionNotification::kGoneCode) {
        fCompletion.reset();
        return;
    }
    if (code != TTask::kTaskCompletedCode) return;
    // Only tasks are asked for this code.
    auto* nodeTask = dynamic_cast<TNodeTask*>(static_cast<TTask*>(sender));
    // The completion object is told at most once, since fCompletion is emptied here and never
    // filled again. A later undo therefore reports nothing to it.
    if (nodeTask && fCompletion) {
        // The object may go with the last reference: it is let go after it has been told.
        const std::shared_ptr<IOperationCompletionNotification> completion = std::move(fCompletion);
        completion->OperationCompleted(nodeTask);
    }
    // Decided after the completion object has been told, so during OperationCompleted the action
    // still counts as performing and its records are intact.
    if (fPerforming)
        HandlePerformEnded();
    else if (fReversing)
        HandleUndoEnded();
}

void TUndoableAsyncAction::HandlePerformEnded() {
    fPerforming = false;
    UInstantOff::Enable();
    // An action that left the undo stack meanwhile has nothing more to do.
    if (TUndoableActionManager::CompletedAction(this)) return;
    const TRENodeVector watched = GetDestinationsAndTargets();
    // A perform that produced no target leaves nothing to reverse, and the action can then be
    // neither undone nor redone.
    fValid = !watched.empty();
    StartObserving(watched);
    PostActionCompletedNotification();
}

void TUndoableAsyncAction::HandleUndoEnded() {
    // The records describe items the undo has taken back; a later perform fills them afresh and
    // rebuilds the parent and name lists.
    fRecords.clear();
    fSourceParents.clear();
    fUndoPropertyLists.clear();
    fReversing = false;
    UInstantOff::Enable();
    if (!TUndoableActionManager::CompletedAction(this)) {
        WatchSources();
        if (fObservingSources) StartObservingDestinations();
    }
    PostActionCompletedNotification();
}

// -- Changes of the watched items.

void TUndoableAsyncAction::FilesChanged(size_t count, const KFFileEventStreamEventFlags* flags,
                                        const char* const* paths) {
    // Changes that arrive while a task runs are taken as the task's own.
    if (fPerforming || fReversing || !fValid || count == 0) return;
    const std::vector<Watched> targets = PathsOf(GetActionTargets());
    const std::vector<Watched> sources = fObservingSources ? PathsOf(fSources) : std::vector<Watched>();
    for (size_t i = 0; i < count && fValid; ++i) {
        const std::string_view path = paths[i] ? std::string_view(paths[i]) : std::string_view();
        // Skips hidden items and everything below a hidden folder: both "/a/.b" and "/a/.b/c"
        // contain "/.".
        if (path.empty() || path.find("/.") != std::string_view::npos) continue;
        const uint32_t f = flags[i];
        if (f & (kItemRemoved | kItemRenamed)) {
            for (const Watched& target : targets)
                if (fValid && Invalidates(target, path, f, false)) fValid = false;
            if (fObservingSources)
                for (const Watched& source : sources)
                    if (fValid && Invalidates(source, path, f, true)) fValid = false;
        }
        // A content change counts for targets, not for sources. Flags 0x11000 (modified file) on a
        // target's path invalidate the action; 0x11100 does not, because the event also reports
        // the creation.
        if (fValid && (f & kItemModified) && (f & kItemIsFile) && !(f & kItemCreated))
            for (const Watched& target : targets)
                if (!target.path.empty() && (target.path == path || Inside(path, target.path)))
                    fValid = false;
    }
    if (fValid) return;
    // The destructor skips the targets once fValid is false, so their watching has to end here.
    StopObserving(GetDestinationsAndTargets());
    if (fObservingSources) {
        StopObserving(fSources);
        fObservingSources = false;
    }
}
