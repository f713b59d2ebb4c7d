// Moving, copying and duplicating: the entry layer's checks and questions before the file manager
// is asked to do the work (one event each, TNodeOperationsEvents.cpp).
#include "Operations/TNodeOperations.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraLibraryMoves.h"
#include "Cloud/NimbraSharing.h"
#include "Nodes/TRENodePropertyList.h"
#include "Operations/RV_TOperationSheetClient.h"
#include "Operations/TCloudMoveStage.h"
#include "Operations/StMEDesc.h"
#include "Operations/TUndoableAsyncAction.h"
#include "Operations/UAlerts.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TQOWeakPtr.h"

namespace {

// The permission whose lack makes a folder one the user may put items into but not look inside.
constexpr uint32_t kMoveSeeInsidePermission = 0x10000;
// Bits of the cloud documents library's move capability: the item's sharing cannot go along
// (F), and the item contains items the user shares that would lose their sharing (G).
constexpr uint16_t kMoveLosesSharingCapability = 0x100;
constexpr uint16_t kMoveLosesContainedSharingCapability = 0x20;

// The text of a key of the main string table, or the key itself.
TString MoveLocalizedText(const char* key) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    return text.get() ? TString(text.get()) : keyText;
}

// A key's plural form for the count, with the number and one argument.
TString MovePluralText(const TString& key, size_t count, const TString& argument = TString()) {
    const TString& none = TString::NotProvided();
    return TString::WithPluralRules(LocalizationTable(1), key, static_cast<int64_t>(count), TAsNumber(),
                                    argument.Length() ? argument : none, none, none, none);
}

TString MoveKeyWithType(const char* prefix, const TRENodeVector& nodes) {
    TString key(prefix);
    key.Append(StandardDocumentTypeString(nodes));
    return key;
}

void MakeCompletionCall(const std::shared_ptr<IOperationCompletionNotification>& completion) {
    if (completion) completion->OperationCompleted(nullptr);
}

bool HoldsOnlyTheDestination(const TRENodeVector& nodes, const TRENode& destination) {
    return nodes.size() == 1 && nodes.front() == destination;
}

void AddChangingSharing(TCloudMoveLists& lists, const TRENode& node) {
    lists.c.push_back(node);
    if (node.IsContainer()) lists.d.push_back(node);
}

uint16_t CloudMoveCapability(const TRENode& item, const TRENode& folder) {
    const TQORef<QOURL> itemURL = item.URL();
    const TQORef<QOURL> folderURL = folder.URL();
    return VTCanMoveURLToURL(itemURL.get(), folderURL.get());
}

bool AllShared(const TRENodeVector& nodes) {
    for (const TRENode& node : nodes)
        if (!NodeIsShared(node, true)) return false;
    return true;
}

bool AnyShared(const TRENodeVector& nodes) {
    for (const TRENode& node : nodes)
        if (NodeIsShared(node, true)) return true;
    return false;
}

size_t CountFolders(const TRENodeVector& nodes) {
    size_t folders = 0;
    for (const TRENode& node : nodes)
        if (node.IsContainer()) ++folders;
    return folders;
}

// The strings for list A alone, as the second question asks them.
bool GetStringsForListA(const TRENodeVector& listA, TString& message, TString& detail, TString& button,
                        long& defaultButton) {
    const TRENodeVector none;
    return GetStringsForMovingOutOfTheCloud(listA, none, none, none, none, none, 0, none, TString(), false,
                                            listA.size(), message, detail, button, defaultButton);
}

// The cloud question: on the window as a sheet while it is open, else modally; then the move or
// the cancel step.
void ConfirmCloudMove(const TCloudMoveLists& lists, size_t movedCount, const TQOWeakPtr<QOWindow>& window,
                      const TPerformStep& perform, const TCancelStep& cancel) {
    TString message, detail, button;
    long defaultButton = 0;
    const bool noSecondAlert = GetStringsForMovingOutOfTheCloud(
        lists.a, lists.b, lists.f, lists.c, lists.d, lists.g, lists.containingShared, lists.e,
        lists.shareName, lists.destinationSharedByMe, movedCount, message, detail, button, defaultButton);
    if (const TQORef<QOWindow> sheetWindow = window.LockRef()) {
        const TRENodeVector listA = lists.a;
        const TQOWeakPtr<QOWindow> weakWindow = window;
        // The first button is the sheet's default whatever the strings say.
        UAlerts::DisplayStdAlertSheet(
            TwoButtonAlertSheetClient([noSecondAlert, listA, weakWindow, perform, cancel](long pressed) {
                const TQORef<QOWindow> still = weakWindow.LockRef();
                ConfirmMovingOutOfTheCloud(pressed, noSecondAlert, listA, still.get(), perform, cancel);
            }),
            sheetWindow.get(), message, detail, button, TString(), TString(), QOAlertStyle(2), 0, false,
            TString(), {});
        return;
    }
    int16_t pressed = ShowCloudMoveAlert(message, detail, defaultButton, button);
    if (pressed == 1 && !noSecondAlert) {
        GetStringsForListA(lists.a, message, detail, button, defaultButton);
        pressed = ShowCloudMoveAlert(message, detail, defaultButton, button);
    }
    if (pressed == 1)
        perform();
    else
        cancel();
}

} // namespace

bool SortItemsForCloudMove(const TRENode& target, const TRENodeVector& nodes, TCloudMoveLists& lists) {
    const TRENode targetTop = target ? TopLevelSharedFolderForNode(target) : TRENode();
    lists.shareName = targetTop ? targetTop.Name() : target ? target.Name() : TString();
    lists.destinationSharedByMe = target && NodeIsSharedByMe(target, true);

    if (!target || !IsInNimbraDrive(target)) {
        for (const TRENode& node : nodes) {
            if (!IsInNimbraDrive(node)) continue;
            if (target && NodeIsSharedByMe(node, true))
                lists.b.push_back(node);
            else
                lists.a.push_back(node);
        }
        return !lists.b.empty() ||
               (!lists.a.empty() && RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(26)));
    }

    const bool targetIsShared = NodeIsShared(target, true);
    const bool targetShared = targetTop && NodeIsShared(targetTop, true);
    const bool targetInAnothersShare = targetIsShared && !lists.destinationSharedByMe;
    for (const TRENode& node : nodes) {
        if (!IsInNimbraDrive(node)) {
            if (targetInAnothersShare) AddChangingSharing(lists, node);
            continue;
        }
        const bool nodeShared = NodeIsShared(node, true);
        const TRENode nodeTop = TopLevelSharedFolderForNode(node);
        TSharedSubitemCheck found;
        if (nodeShared && targetShared) {
            if (nodeTop != targetTop) AddChangingSharing(lists, node);
        } else if (targetShared) {
            found = NodeContainsSharedItems(node);
            if (found.containsShared) {
                lists.c.push_back(node);
                lists.d.push_back(node);
                ++lists.containingShared;
            } else if (targetInAnothersShare) {
                AddChangingSharing(lists, node);
            }
        } else if (nodeTop && !targetIsShared && node != nodeTop) {
            lists.e.push_back(node);
        }

        if (NodeIsSharedByMe(node, true)) {
            if (CloudMoveCapability(node, target) & kMoveLosesSharingCapability) {
                lists.f.push_back(node);
            } else if (!VTCanMoveNodeToNode(node, target)) {
                const TRENode container = OriginalCloudContainerForNode(node);
                if (!container || (container != target && !container.IsAncestorOf(target)))
                    lists.f.push_back(node);
            }
        } else if (found.containsShared) {
            if (NodeContainsSharedByMeItems(node, found.failedURLs.get()) &&
                (CloudMoveCapability(node, target) & kMoveLosesContainedSharingCapability))
                lists.g.push_back(node);
        }
    }
    return !lists.f.empty() || !lists.c.empty() || !lists.e.empty() || !lists.g.empty();
}

std::shared_ptr<TUndoableAction> ConfirmAndPerform(bool needConfirmation, const TConfirmStep& confirm,
                                                   const TPerformStep& perform, const TCancelStep& cancel) {
    if (!needConfirmation) return perform();
    CallOnMainThreadHelper(
        [confirm, perform, cancel] {
            // What the perform step answers later is let go: the request has already answered.
            confirm(perform, cancel);
        },
        true);
    return nullptr;
}

bool GetStringsForMovingOutOfTheCloud(const TRENodeVector& listA, const TRENodeVector& listB,
                                      const TRENodeVector& listF, const TRENodeVector& listC,
                                      const TRENodeVector& listD, const TRENodeVector& listG,
                                      size_t containingShared, const TRENodeVector& listE,
                                      const TString& shareName, bool destinationSharedByMe, size_t movedCount,
                                      TString& message, TString& detail, TString& firstButtonTitle,
                                      long& defaultButton) {
    // Case 1: only items leaving the cloud drive.
    if (listB.empty() && listF.empty() && listC.empty() && listE.empty() && listG.empty()) {
        message =
            MovePluralText(TString("MV10"), listA.size(), listA.empty() ? TString() : listA.front().Name());
        const TString& none = TString::NotProvided();
        detail = TString::WithFormat(MoveLocalizedText(listA.size() == 1 ? "MV11.1" : "MV11.2"),
                                     TAsNumber().FormatAsString(static_cast<long long>(listA.size())), none,
                                     none, none, none);
        firstButtonTitle = MoveLocalizedText("MV12");
        defaultButton = 0;
        return true;
    }

    const TRENodeVector& x = listB.empty() ? listF : listB;
    firstButtonTitle = MoveLocalizedText("MV16");
    if (x.empty() && !listC.empty()) {
        // Case 2: the move changes who items are shared with.
        const size_t c = listC.size(), d = listD.size();
        if (listD.empty())
            message = MovePluralText(MoveKeyWithType(AllShared(listC) ? "MV25.2_" : "MV34_", listC), c);
        else if (containingShared != 0)
            message = MovePluralText(TString(containingShared == c ? "MV25.3" : "MV25.4"), containingShared);
        else if (AnyShared(listC))
            message = MovePluralText(TString(d == c ? "MV25" : "MV25.1"), d);
        else
            message = MovePluralText(TString(d == c ? "MV32" : "MV33"), c);

        TString detailKey;
        if (destinationSharedByMe && containingShared != 0)
            detailKey = TString(containingShared == c ? "MV25.5" : "MV25.7");
        else if (destinationSharedByMe)
            detailKey = TString("MV26");
        else if (containingShared != 0)
            detailKey = TString(containingShared == c ? "MV25.6" : "MV25.8");
        else
            detailKey = MoveKeyWithType("MV26.1_", listC);
        detail = MovePluralText(detailKey, c, shareName);
        defaultButton = 0;
    } else if (!listE.empty()) {
        // Case 3: items inside a shared folder leave its share.
        const size_t folders = CountFolders(listE);
        if (folders == 0)
            message = MovePluralText(MoveKeyWithType("MV40.2_", listE), listE.size());
        else
            message = MovePluralText(TString(folders == listE.size() ? "MV40" : "MV40.1"), folders);
        detail = MovePluralText(TString("MV40.3"), listE.size());
        defaultButton = 1;
    } else if (!listG.empty()) {
        // Case 4: items holding items the user shares.
        message = MovePluralText(TString("MV22"), movedCount);
        detail = MovePluralText(TString("MV23"), movedCount);
        defaultButton = 1;
    } else {
        // Case 5: items the user shares leave the cloud drive or cannot keep their sharing.
        message = MovePluralText(MoveKeyWithType("MV17_", x), x.size());
        detail = MovePluralText(TString("MV21"), x.size());
        defaultButton = 1;
    }
    return listA.empty();
}

int16_t ShowCloudMoveAlert(const TString& message, const TString& detail, long defaultButton,
                           const TString& firstButtonTitle) {
    TAlert alert(message, detail, firstButtonTitle, TString(), TString());
    alert.Button2TitleCancel();
    alert.fDefaultButton = defaultButton;
    return alert.DisplayStdAlert();
}

void ConfirmMovingOutOfTheCloud(long button, bool noSecondAlertNeeded, const TRENodeVector& listA,
                                QOWindow* window, const TPerformStep& perform, const TCancelStep& cancel) {
    if (button != 1) {
        cancel();
        return;
    }
    if (noSecondAlertNeeded) {
        perform();
        return;
    }
    TString message, detail, title;
    long defaultButton = 0;
    GetStringsForListA(listA, message, detail, title, defaultButton);
    if (!window) {
        // The window went away while the first question was up: ask the second one modally.
        if (ShowCloudMoveAlert(message, detail, defaultButton, title) == 1)
            perform();
        else
            cancel();
        return;
    }
    TAlert alert(message, detail, title, TString(), TString());
    alert.Button2TitleCancel();
    alert.fDefaultButton = defaultButton;
    alert.DisplayStdAlertSheet(RV_TOperationSheetClient::clientWithNextStep_cancel(perform, cancel), window);
}

std::shared_ptr<TUndoableAction>
TNodeOperations::Move(const TRENode& destination, const TRENodeVector& nodes,
                      const std::vector<TRENodePropertyList>&,
                      const std::shared_ptr<IOperationCompletionNotification>& completion, bool, OSType, bool,
                      bool, bool, TNodeTaskDelegateProtocol*, bool skipConfirmations, bool,
                      const TAppManagedFilesInfo&, QOWindow* window, const MEDesc&, bool* outSent) {
    if (outSent) *outSent = false;
    if (nodes.empty() || HoldsOnlyTheDestination(nodes, destination)) {
        MakeCompletionCall(completion);
        return nullptr;
    }
    const bool writeOnly = !skipConfirmations &&
                           destination.GetPermissions(kMoveSeeInsidePermission) != kMoveSeeInsidePermission;
    const TQOWeakPtr<QOWindow> weakWindow(window);
    // How the request has ended so far: still asking (a sheet waits for the user), sent, or not
    // sent (turned down, or the event could not go out).
    enum class TMoveOutcome { asking, sent, notSent };
    auto outcome = std::make_shared<TMoveOutcome>(TMoveOutcome::asking);
    const TCancelStep cancel = [completion, outcome] {
        *outcome = TMoveOutcome::notSent;
        MakeCompletionCall(completion);
    };
    // The placement is not forwarded: the file manager places what it moves.
    const TPerformStep sendMove = [destination, nodes, outcome]() -> std::shared_ptr<TUndoableAction> {
        *outcome = SendMoveMeridaneEventToRovan(destination, nodes, StMEDesc::KNullDesc()) ? TMoveOutcome::sent
                                                                                          : TMoveOutcome::notSent;
        return nullptr;
    };
    const TPerformStep cloudStage = [destination, nodes, skipConfirmations, weakWindow, sendMove,
                                     cancel]() -> std::shared_ptr<TUndoableAction> {
        if (skipConfirmations) return sendMove();
        auto lists = std::make_shared<TCloudMoveLists>();
        const bool need = SortItemsForCloudMove(destination, nodes, *lists);
        const size_t movedCount = nodes.size();
        return ConfirmAndPerform(
            need,
            [lists, movedCount, weakWindow](const TPerformStep& perform, const TCancelStep& cancelStep) {
                ConfirmCloudMove(*lists, movedCount, weakWindow, perform, cancelStep);
            },
            sendMove, cancel);
    };
    ConfirmAndPerform(
        writeOnly,
        [destination](const TPerformStep& perform, const TCancelStep& cancelStep) {
            const TString& none = TString::NotProvided();
            const TString message =
                TString::WithFormat(MoveLocalizedText("NE55"), destination.Name(), none, none, none, none);
            if (UAlerts::DisplayStdAlert(message, MoveLocalizedText("NE56"), nullptr) == 1)
                perform();
            else
                cancelStep();
        },
        cloudStage, cancel);
    if (outSent) *outSent = *outcome != TMoveOutcome::notSent;
    return nullptr;
}

void TNodeOperations::SetParent(const TRENode& destination, const TRENodeVector& nodes,
                                const std::vector<TRENodePropertyList>&,
                                const std::shared_ptr<IOperationCompletionNotification>& completion, bool,
                                OSType, bool, bool, bool) {
    if (!nodes.empty() && !HoldsOnlyTheDestination(nodes, destination))
        SendMoveMeridaneEventToRovan(destination, nodes, StMEDesc::KNullDesc());
    MakeCompletionCall(completion);
}

bool TNodeOperations::Copy(const TRENode& destination, const TRENodeVector& nodes,
                           const std::vector<TRENodePropertyList>& propertyLists,
                           const std::shared_ptr<IOperationCompletionNotification>& completion, bool flag,
                           OSType conflictResolution, bool flag2, int32_t number, bool flag3, bool flag4,
                           bool flag5, bool flag6) {
    return Copy(destination, nodes, propertyLists, completion, flag, conflictResolution, flag2, number, flag3,
                flag4, flag5, flag6, TRestoreOptions());
}

bool TNodeOperations::Copy(const TRENode& destination, const TRENodeVector& nodes,
                           const std::vector<TRENodePropertyList>&,
                           const std::shared_ptr<IOperationCompletionNotification>& completion, bool, OSType,
                           bool, int32_t, bool, bool, bool, bool, const TRestoreOptions&) {
    if (nodes.empty() || HoldsOnlyTheDestination(nodes, destination)) {
        MakeCompletionCall(completion);
        return false;
    }
    // Only a copy the file manager was told of counts: a drop reports a copy to its source only
    // then.
    return SendCopyMeridaneEventToRovan(nodes, destination);
}

void TNodeOperations::Duplicate(const TRENodeVector& nodes, const std::vector<TRENodePropertyList>&,
                                const std::shared_ptr<IOperationCompletionNotification>&, bool, OSType, bool,
                                bool, bool, TNodeTaskDelegateProtocol*) {
    if (nodes.empty()) return;
    SendDuplicateMeridaneEventToRovan(nodes);
}
