// The Trash, ejecting volumes and the cloud items' actions of the entry layer.
#include "Operations/TNodeOperations.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraSharing.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/TEjectOperation.h"
#include "Operations/TUndoableAction.h"
#include "Operations/TUndoableAsyncAction.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TUIPolicyManager.h"

#include <algorithm>
#include <functional>

namespace {

TString TrashLocalized(const char* key) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    return text.get() ? TString(text.get()) : keyText;
}

TString TrashPlural(const char* key, int64_t count, const TString& name) {
    return TString::WithPluralRules(LocalizationTable(1), TString(key), count, TAsNumber(), name, TString(),
                                    TString(), TString());
}

void TrashCompletionCall(const std::shared_ptr<IOperationCompletionNotification>& completion) {
    if (completion) completion->OperationCompleted(nullptr);
}

// Whether the node is the cloud documents folder's own "Desktop" or "Documents" while the account
// keeps that folder out of the cloud.
bool TrashNodeIsOutOfTheCloudFolder(const TRENode& node) {
    const TString raw = node.RawName();
    bool outOfTheCloud = false;
    if (raw == TString("Desktop"))
        outOfTheCloud = !RV_TNimbraAccountManager::desktopIsInTheCloud();
    else if (raw == TString("Documents"))
        outOfTheCloud = !RV_TNimbraAccountManager::documentsIsInTheCloud();
    else
        return false;
    if (!outOfTheCloud) return false;
    const TRENode vault = TRENodeFactory::LiveVaultine();
    return vault && node.GetParent() == vault;
}

std::function<void(const TNodeOperations::InterceptedRequest&)>& TrashRequestHook() {
    static auto* const sHook = new std::function<void(const TNodeOperations::InterceptedRequest&)>;
    return *sHook;
}

// Hands the request to the tests' hook; whether there was one.
bool TrashRequestIntercepted(TNodeOperations::InterceptedRequest::Kind kind, const TRENodeVector& nodes, bool flag) {
    if (!TrashRequestHook()) return false;
    TrashRequestHook()(TNodeOperations::InterceptedRequest{kind, nodes, flag});
    return true;
}

} // namespace

void TNodeOperations::SetRequestHookForTesting(std::function<void(const InterceptedRequest&)> hook) {
    TrashRequestHook() = std::move(hook);
}

void TNodeOperations::MoveToTrash(const TRENodeVector& nodes,
                                  const std::shared_ptr<IOperationCompletionNotification>& completion,
                                  bool ask, uint32_t, int16_t, bool skipSnapshotQuestion, const TRENodeVector&,
                                  TNodeTaskDelegateProtocol*, bool skipConfirmations, bool immediately,
                                  const TAppManagedFilesInfo*, QOWindow*, const TRENode&) {
    QO_DEBUG_CHECK(IsMainThread(), "trash requests start on the main thread");
    // 1. The items to keep.
    TRENodeVector kept;
    if (!RV_TNimbraAccountManager::userIsSynchingDocuments()) {
        kept = nodes;
    } else {
        for (const TRENode& node : nodes) {
            if (!TrashNodeIsOutOfTheCloudFolder(node)) {
                kept.push_back(node);
                continue;
            }
            if (!ask) continue;
            const int16_t answer = UAlerts::DisplayStdAlert(
                TString::WithFormat(TrashLocalized("MT33"), node.Name(), TString::NotProvided(),
                                    TString::NotProvided(), TString::NotProvided(), TString::NotProvided()),
                TrashLocalized("MT34"), TrashLocalized("AL7"), TrashLocalized("AL1"), TString(), 2, nullptr, 1,
                nullptr, false);
            if (answer == 1) kept.push_back(node);
        }
    }
    // 2. Nothing left.
    if (kept.empty()) {
        TrashCompletionCall(completion);
        return;
    }
    // 3. What is moved or deleted.
    const TRENodeVector targets = TRENodeVector::NodesToMoveOrDelete(kept);
    // 4. A backup snapshot among them.
    const bool needsSnapshotQuestion = !skipSnapshotQuestion && !skipConfirmations && targets.HasSnapshot();

    const TCancelStep cancel = [completion] { TrashCompletionCall(completion); };
    // 6. The sender.
    const TPerformStep send = [kept, targets, completion, ask, skipConfirmations,
                               immediately]() -> std::shared_ptr<TUndoableAction> {
        if (immediately && !skipConfirmations) {
            const int64_t count = static_cast<int64_t>(targets.size());
            const TString name = count == 1 ? targets.front().Name() : TString();
            int16_t answer = 2;
            if (ask)
                answer = UAlerts::DisplayStdAlert(TrashPlural("MT16", count, name), TrashPlural("MT18", count, name),
                                                  TrashLocalized("AL7"), TrashLocalized("AL1"), TString(), 2,
                                                  nullptr, 1, nullptr, false);
            if (answer != 1) {
                TrashCompletionCall(completion);
                return nullptr;
            }
        }
        // A missing file manager beeps; a failed send shows the standard message.
        SendDeleteMeridaneEventToRovan(kept, immediately);
        return nullptr;
    };
    // 5. The snapshot question: button 1 sends, any other cancels.
    const TConfirmStep snapshotQuestion = [](const TPerformStep& perform, const TCancelStep& cancelStep) {
        if (UAlerts::DisplayContinueAlert(TrashLocalized("MT19"), TString(), nullptr) == 1)
            perform();
        else
            cancelStep();
    };
    ConfirmAndPerform(needsSnapshotQuestion, snapshotQuestion, send, cancel);
}

// -- Ejecting.

TRENodeVector TNodeOperations::AdjustNodesToEject(const TRENodeVector& nodes) {
    TRENodeVector listed;
    auto add = [&listed](const TRENode& node) {
        if (node && std::find(listed.begin(), listed.end(), node) == listed.end()) listed.push_back(node);
    };
    for (const TRENode& node : nodes) {
        if (TCustomNode* custom = TCustomNode::Find(node)) {
            for (const TRENode& own : custom->GetNodesToEject())
                add(own);
        } else {
            add(node.GetFileOpNode());
        }
    }
    return listed;
}

void TNodeOperations::Eject(const TRENodeVector& nodes, bool interactive, bool unmountOnly, bool ejectDevice) {
    if (TrashRequestIntercepted(InterceptedRequest::kEject, nodes, interactive)) return;
    const TRENodeVector listed = AdjustNodesToEject(nodes);
    TRENodeVector handled;
    for (const TRENode& node : listed) {
        if (!node || NodeValidate(node.GetNodeRef()) != 0) continue;
        EjectInternal(node, interactive, nullptr, handled, listed, unmountOnly, ejectDevice);
    }
}

void TNodeOperations::Eject(const TRENode& node, bool interactive,
                            const std::shared_ptr<TEjectCompletionCallback>& callback) {
    if (TrashRequestIntercepted(InterceptedRequest::kEject, TRENodeVector{node}, interactive)) return;
    const TRENodeVector listed = AdjustNodesToEject(TRENodeVector{node});
    if (listed.empty()) return;
    TRENodeVector handled;
    EjectInternal(listed.front(), interactive, callback, handled, listed, false, false);
}

OSStatus TNodeOperations::EjectInternal(const TRENode& node, bool interactive,
                                        const std::shared_ptr<TEjectCompletionCallback>& callback,
                                        TRENodeVector& handledVolumes, const TRENodeVector& requested,
                                        bool unmountOnly, bool ejectDevice) {
    QO_DEBUG_CHECK(IsMainThread(), "ejects start on the main thread");
    bool device = false;
    if (TCustomNode::Find(node)) {
        // The custom node ejects itself in the operation's first step.
        device = false;
    } else if (!TUIPolicyManager::IsCommandAllowed(QOSel("cmdEject:"))) {
        return -128;
    } else if (node.IsDiskImage()) {
        device = true;
    } else {
        const std::vector<TRENode> others = node.GetOtherVolumesOnSameDevice();
        if (others.empty()) {
            device = true;
        } else {
            TRENodeVector otherVolumes(others.begin(), others.end());
            const TRENode volume = node.GetVolume();
            auto handleAll = [&] {
                if (volume) handledVolumes.push_back(volume);
                for (const TRENode& other : otherVolumes)
                    handledVolumes.push_back(other);
            };
            const uint64_t modifiers = QOEventCurrentModifierFlags();
            if (ejectDevice || (modifiers & QOEventModifierFlagOption)) {
                device = true;
            } else if (!interactive || !node.CanEject() || (modifiers & QOEventModifierFlagControl) ||
                       unmountOnly) {
                device = false;
            } else if (volume &&
                       std::find(handledVolumes.begin(), handledVolumes.end(), volume) != handledVolumes.end()) {
                device = true;
            } else if (TRENodeVector::IncludesAll(requested, otherVolumes)) {
                handleAll();
                device = true;
            } else {
                const int64_t count = static_cast<int64_t>(otherVolumes.size()) + 1;
                const TString name = node.Name();
                const int16_t answer = UAlerts::DisplayStdAlert(
                    TrashPlural("N202", count, name), TrashPlural("N203", count, name), TrashLocalized("N199"),
                    TrashLocalized("N199.1"), TrashLocalized("AL1"), 2, nullptr, 0, nullptr, true);
                if (answer == 3) return -128;
                if (answer == 2) {
                    handleAll();
                    device = true;
                } else if (answer == 1) {
                    device = false;
                } else {
                    return -128;
                }
            }
        }
    }
    MakeShared<TEjectOperation>(node, node, interactive, device, callback)->PerformAsync();
    return 0;
}

// -- The cloud items' actions.

void TNodeOperations::DownloadFaults(const TRENodeVector& nodes, bool flag, QOObject*) {
    if (TrashRequestIntercepted(InterceptedRequest::kDownloadFaults, nodes, flag)) return;
    SendDownloadMeridaneEventToRovan(nodes);
}

bool TNodeOperations::SLActionValidForNodes(const TString& action, const TRENodeVector& nodes) {
    if (action.Length() == 0 || !SLItemClass() || !SLItemManagerClass()) return false;
    // Every node needs its provider item; the provider library binds no item manager here to ask
    // about the items' eligible actions, so none is eligible.
    for (const TRENode& node : nodes)
        if (!node.GetSLItem(false)) return false;
    return false;
}

bool TNodeOperations::RunSLActionForNodes(const TString& action, const TRENodeVector& nodes) {
    // Only an eligible action is scheduled (and then the undo stack cleared).
    return action.Length() != 0 && SLActionValidForNodes(action, nodes);
}

void TNodeOperations::QuillfaneEvictNow(const TRENodeVector& nodes) {
    bool done = RunSLActionForNodes(TString("SL_ActionEvict"), nodes);
    for (const TRENode& node : nodes) {
        if (!CanBeEvictedFromNimbra(node)) continue;
        TQORef<QOURL> url = node.URL();
        if (!url) continue;
        VTEvictItemAtURL(url.get());
        done = true;
    }
    if (done) TUndoableActionManager::ClearUndoStack();
}
