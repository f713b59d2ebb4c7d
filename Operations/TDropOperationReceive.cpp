// Receiving a drop: custom nodes, tags, the file policy, promised files, and the drop-action code
// turned into one call of the file-operation entry layer; and a drop of this process's drag on the
// Trash.
#include "Operations/TDropOperation.h"

#include "Nodes/TAggregateNode.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodePropertyList.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/RV_TPromiseDragReceiver.h"
#include "Operations/TDragSource.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TNodeTask.h"
#include "Operations/TPasteboard.h"
#include "Operations/TUndoableAction.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/Tessen.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/Tavin/RV_TPromiseDragPasteboardReader.h"
#include "Shared/TDragOperation.h"
#include "Shared/TQOWeakPtr.h"

#include <memory>
#include <utility>

namespace {

// Kind flags the receiving steps test.
constexpr NodeKindFlags kReceiveTagKind = 0x200000000000;
constexpr NodeKindFlags kReceiveCloudLibraryKind = 0x1000000000000;

// The mask is the union of the two bits tested below, 0x8000 | 0x2000 = 0xA000, so a bit that a
// later step tests has to be added here too.
constexpr uint32_t kReceivePermissionsAsked = 0xA000;
constexpr uint32_t kReceiveMayAddItems = 0x8000;
constexpr uint32_t kReceiveNeedsAuthentication = 0x2000;

// The drop's delegate as the task delegate the move asks for.
TNodeTaskDelegateProtocol* ReceiveTaskDelegate(TDropOperationDelegateProtocol* delegate) {
    return delegate ? qo_protocol_cast<TNodeTaskDelegateProtocol>(delegate->qoObject()) : nullptr;
}

// The optional delegate methods have empty default bodies, so calling one that is not implemented
// would go unnoticed. The selector text has to match the protocol's spelling exactly, colons
// included.
bool ReceiveDelegateAnswers(TDropOperationDelegateProtocol* delegate, const char* selector) {
    return delegate && delegate->qoObject()->respondsToSelector(QOSel(selector));
}

// Does nothing when there is no delegate or when it does not adopt the task delegate protocol.
void ReceiveSelectNodes(TDropOperationDelegateProtocol* delegate, const TRENodeVector& nodes) {
    if (TNodeTaskDelegateProtocol* task = ReceiveTaskDelegate(delegate)) task->selectNodesForTask_startEditing(nodes, false);
}

// The source to act on for a dragged node: its drag node, or the folder an aggregate was made
// with.
TRENode ReceiveSourceOfDraggedNode(const TRENode& node) {
    TRENode source = node.GetDragNode(false);
    if (auto* aggregate = TCustomNode::FindWithType<TAggregateNode>(source)) source = aggregate->PrimaryFolder();
    return source;
}

// Receiving promised files into the target folder: the icons placed first when the delegate can,
// then the receiver, whose closures hold the delegate weakly and the icon position shared.
void ReceivePromisedFilesOfDrop(TDropOperation& drop, const TRENode& target, bool onItem) {
    TDropOperationDelegateProtocol* delegate = drop.Delegate();
    TQOWeakPtr<TDropOperationDelegateProtocol> weakDelegate(delegate);
    // One position object serves the whole drop: the enumeration below writes into it, and
    // nodeAdded reads it for as long as that closure lives, hence the shared ownership.
    auto spatial = std::make_shared<IconSpatialData>();

    // 2. The icons' places, when the delegate can tell them.
    if (ReceiveDelegateAnswers(delegate, "calculateSpatialData:draggingItem:forcePlace:") &&
        ReceiveDelegateAnswers(delegate, "dropTargetViewForDraggingInfo:")) {
        // A state made at the end of a drag has no dragging info; the files are then received
        // without places worked out beforehand.
        if (QODraggingInfo* info = drop.DraggingInfo()) {
            QOView* view = delegate->dropTargetViewForDraggingInfo(info);
            const std::vector<const QOClass*> classes{RV_TPromiseDragPasteboardReader::Class()};
            info->enumerateDraggingItemsWithOptions_forView_classes_searchOptions_usingBlock(
                0, view, classes, nullptr, [&](QODraggingItem* item, QOInteger, bool*) {
                    delegate->calculateSpatialData_draggingItem_forcePlace(spatial.get(), item, onItem);
                });
        }
    }

    // 3.
    const bool fromOtherProcess = !DragWithinProcess(drop.GetDragRef());
    // Both answers are taken now and copied into the closure, so that nodeAdded needs neither the
    // drop nor its drag reference later.
    const bool answersReceive = ReceiveDelegateAnswers(delegate, "receivePromiseDragNode:spatialData:");

    // 4.
    TQORef<RV_TPromiseDragReceiver> receiver =
        AdoptQORef((new RV_TPromiseDragReceiver)->initWithDropTargetNode(target));

    // 5.
    auto nodeAdded = [weakDelegate, fromOtherProcess, answersReceive, spatial](const TRENode& node) {
        // Marking comes before the delegate is looked at, so files from another process are marked
        // even when the delegate is gone or does not answer.
        if (fromOtherProcess) node.MarkOpened();
        if (!answersReceive) return;
        if (TDropOperationDelegateProtocol* live = weakDelegate.Lock()) {
            live->receivePromiseDragNode_spatialData(node, spatial.get());
            // The order matters: the delegate first gets the position as it stands, and only then
            // is it moved to where the view draws the icon.
            live->offsetSpatialData(spatial.get());
        }
    };
    // 6.
    auto completion = [weakDelegate](const TRENodeVector& nodes, const TError& error) {
        if (error.GetErrorRef() || nodes.empty()) return;
        // The delegate is locked inside the main-thread call and not before it, so a view
        // controller that goes away in between is simply left out.
        CallOnMainThreadHelper([weakDelegate, nodes] {
            if (TDropOperationDelegateProtocol* live = weakDelegate.Lock()) ReceiveSelectNodes(live, nodes);
        }, true);
    };
    // 7.
    receiver->receivePromiseDrag_nodeAddedCallback_completionCallback(drop, nodeAdded, completion);
}

} // namespace

// Returns a status, 0 for a drop that was accepted or had nothing to do, and an undo action that
// only the move codes can supply. Custom nodes and tags return early, before the drop actions and
// the accessibility notification of step 14, so they do without both.
std::pair<int32_t, std::shared_ptr<TUndoableAction>>
TDropOperation::ReceiveDropOnNode(const TRENode& target, std::shared_ptr<ISpawnOrigin> origin, bool onItem) {
    // 1. A custom node receives the drop itself.
    if (TCustomNode* custom = TCustomNode::Find(target))
        return {custom->ReceiveDrag(*this, std::move(origin), onItem), nullptr};

    // 2.
    TDragOperation::DropWasReceived();

    // 3. A tag tags the dragged items.
    if (target.NodeIsAll(kReceiveTagKind)) {
        // Tagging is all or nothing: the whole set is asked first, and a refusal returns 6 before
        // any item has been given the tag.
        const TRENodeVector nodes = AllNodes();
        if (!nodes.CanChangeTags(0x7FFFFFFF)) return {6, nullptr};
        TNodeOperations::AddTagToNodes(target.Name(), target.GetLabelIndex(true), nodes, {});
        return {0, nullptr};
    }

    // The steps run inside a lambda so that each early return still passes through step 14, which
    // announces an accepted drop or clears the drop actions of a refused one.
    std::pair<int32_t, std::shared_ptr<TUndoableAction>> result{0, nullptr};
    [&] {
        // 4.
        TRENode dropTarget = target.GetDropTargetNode();
        const bool targetIsDropTarget = dropTarget == target;
        const bool valid = dropTarget && NodeValidate(dropTarget.GetNodeRef()) == kNodeNoErr && !dropTarget.IsPlaceholderAliasTarget();
        const bool aliasFolder = target.IsContainer() && target.IsAlias();

        // 5.
        if (!aliasFolder && !valid) {
            // Only a container that is itself an alias may go on with an unresolved drop target;
            // step 9 then uses the alias folder itself.
            result.first = 1;
            return;
        }
        // 6. The file policy for targets reached through an alias or a link: no service on this
        // platform refuses one.
        (void)targetIsDropTarget;

        // 7. Promised files.
        if (ContainsAnyPromiseStrataFlavors()) {
            // Promised files need a real container. A package that is not a container is refused
            // here even for a drop that step 8 would let through.
            if (!dropTarget.IsContainer()) {
                result.first = 6;
                return;
            }
            ReceivePromisedFilesOfDrop(*this, dropTarget, onItem);
            result.first = 0;
            return;
        }

        // 8.
        if (valid && !dropTarget.IsContainer() && !(dropTarget.IsPackage() && !onItem)) {
            // A target that is no container refuses the drop, except a package when onItem is
            // false. The same package with onItem true gives 6.
            result.first = 6;
            return;
        }
        // 9.
        if (!valid) dropTarget = target;

        // 10.
        short modifiers = 0;
        GetModifiers(&modifiers, nullptr, nullptr);
        const uint32_t permissions = dropTarget.GetPermissions(kReceivePermissionsAsked);
        // The codes as HandleDropOnNode reads them: 1 and 5 move, 2 and 6 copy, 3 sets the parent,
        // 4 makes aliases and 7 makes clippings. Code 8 means that nothing is to be done and is
        // settled before that call.
        int16_t code = AcceptableDropActionsForNode(dropTarget, modifiers, 0xFFFFFFFF);
        // Codes 5 and 6 skip the permission tests of step 13, but not the read-only and locked
        // tests of step 11.
        const bool forced = code == 5 || code == 6;
        bool turnedToSetParent = false;
        if (code == 8 && !valid) {
            // For an unresolved alias folder, 8 does not mean that the items are already there. It
            // has to be turned into 3 before step 12, which would otherwise end the drop with
            // nothing done.
            code = 3;
            turnedToSetParent = true;
        }

        // 11.
        if (dropTarget.IsOnReadOnlyVolume() || dropTarget.IsLocked()) {
            // This comes before the test for code 8, so items dropped on the locked folder they
            // already lie in give 1 and not 0.
            result.first = 1;
            return;
        }
        // 12. Nothing to do: the items are already there.
        if (code == 8) {
            // The source is told that no action took place, yet the status stays 0, so step 14
            // still announces the drop as accepted.
            TessenSetDropActions(GetDragRef(), 0);
            result.first = 0;
            return;
        }

        // 13.
        const bool plain = !forced && !turnedToSetParent;
        // An alias is a new file in the target, so it depends on CanCreateFileInside and not on
        // the permission bits.
        if (code == 4 && plain) {
            if (dropTarget.CanCreateFileInside(false))
                result = HandleDropOnNode(onItem, 4, dropTarget);
            else
                result.first = 6;
        } else if (plain && !(permissions & kReceiveMayAddItems)) {
            // Without the 0x8000 bit only clippings and system-restricted targets are refused
            // here; the other codes still go on to the operation.
            if (code == 7 || dropTarget.IsSystemRestricted())
                result.first = 6;
            else
                result = HandleDropOnNode(onItem, code, dropTarget);
        } else if (plain) {
            // The second bit picks the refusal: with permissions 0xA000 a target that cannot take
            // items gives 5, with 0x8000 alone it gives 6.
            if (!dropTarget.CanAddItems(true, false))
                result.first = (permissions & kReceiveNeedsAuthentication) ? 5 : 6;
            else
                result = HandleDropOnNode(onItem, code, dropTarget);
        } else {
            result = HandleDropOnNode(onItem, code, dropTarget);
        }
    }();

    // 14.
    if (result.first == 0)
        QOAccessibilityPostNotification(QOApp, QOAccessibilityDragAcceptedNotification);
    else
        TessenSetDropActions(GetDragRef(), 0);
    return result;
}

// Works in two phases: the loop collects the sources and their properties, then a single operation
// is started for all of them. A refusal inside the loop therefore leaves the nodes collected so
// far untouched; only clippings are made during the loop.
std::pair<int32_t, std::shared_ptr<TUndoableAction>>
TDropOperation::HandleDropOnNode(bool onItem, int16_t code, const TRENode& target) {
    TPasteboard pasteboard(GetDragRef());
    const uint32_t count = uint32_t(pasteboard.NumberOfItems());
    TRENodeVector nodes;
    // Stays empty when the delegate computes nothing. Otherwise, for codes 1 to 6, entry k belongs
    // to nodes[k], because an item without a valid node adds to neither; keep the two push_back
    // calls paired.
    std::vector<TRENodePropertyList> propertyLists;
    TRENodeVector clippings;
    int32_t status = 0;
    bool madeClipping = false;
    TDropOperationDelegateProtocol* delegate = Delegate();
    const bool computes = ReceiveDelegateAnswers(
        delegate, "calculatePropertiesWithDrop:forNode:withPasteboardItem:pbItemIndex:inPropertyList:forcePlace:applyNow:");

    // Pasteboard positions are one-based, and the loop ends at the first status that is not 0.
    for (uint32_t i = 1; i <= count && status == 0; ++i) {
        // With onItem false, item 19 still gets false and item 20 is the first to get true.
        const bool forcePlace = i >= 20 || onItem;
        const auto item = pasteboard.IDForIndex(i);
        const TRENode source = ReceiveSourceOfDraggedNode(GetNodeAtOneBasedIndex(i));
        if (source && source == TRENodeFactory::TolvaneRoot()) {
            status = 6;
            break;
        }
        if (source && NodeValidate(source.GetNodeRef()) == kNodeNoErr) {
            if (code == 4) {
                if (!source.CanCreateAliasOf()) {
                    status = 3;
                    break;
                }
                if (!target.CanCreateFileInside(false)) {
                    status = 6;
                    break;
                }
            } else if (source == target) {
                // Status 4 is used only within this method, for a target dropped onto itself, and
                // leaves it as 6. Code 4 does not come here, so a folder may receive an alias of
                // itself.
                status = 4;
                break;
            }
            nodes.push_back(source);
            if (computes) {
                TRENodePropertyList properties;
                delegate->calculatePropertiesWithDrop_forNode_withPasteboardItem_pbItemIndex_inPropertyList_forcePlace_applyNow(
                    this, source, item, i, properties, forcePlace, false);
                propertyLists.push_back(std::move(properties));
            }
        } else if (code == 7) {
            TRENode clip;
            // An item with no valid node behind it can still carry data, which code 7 turns into a
            // file in the target.
            status = HandleClippingDropOnNode(item, target, clip);
            if (clip) {
                // Set with or without a computing delegate, as the target has to be synchronized
                // for any new file. The list for selection is filled only when the delegate
                // computes properties.
                madeClipping = true;
                if (computes) {
                    clippings.push_back(clip);
                    TRENodePropertyList properties;
                    // The last argument is true here and false for nodes: the clipping already
                    // exists, and no later operation takes its property list, since code 7 returns
                    // before the switch.
                    delegate->calculatePropertiesWithDrop_forNode_withPasteboardItem_pbItemIndex_inPropertyList_forcePlace_applyNow(
                        this, clip, item, i, properties, forcePlace, true);
                    propertyLists.push_back(std::move(properties));
                }
            }
        }
    }

    // This runs before the status is looked at, so clippings made ahead of a failing item are
    // still selected and the target is still synchronized.
    if (!clippings.empty()) ReceiveSelectNodes(delegate, clippings);
    if (madeClipping) target.Sync();
    if (status == 4) return {6, nullptr};
    if (status != 0) return {status, nullptr};
    // Code 7 ends here with its work done. A drop in which no item had a valid node also reports
    // 0, without setting any drop actions.
    if (nodes.empty() || code < 1 || code > 6) return {0, nullptr};

    const std::shared_ptr<IOperationCompletionNotification> noCompletion;
    switch (code) {
    case 1:
    case 5: {
        // Only a move the file manager was told of (or that a sheet still asks about) is reported
        // to the source.
        bool sent = false;
        auto action = TNodeOperations::Move(target, nodes, propertyLists, noCompletion, true, 'ask ', onItem, false,
                                            false, ReceiveTaskDelegate(delegate), false, false,
                                            DragAppManagedFilesInfo(), DraggingSourceWindow(), MEDesc{}, &sent);
        TessenSetDropActions(GetDragRef(), sent ? QODragOperationMove : QODragOperationNone);
        return {sent ? 0 : 6, action};
    }
    case 2:
    case 6: {
        if (delegate && delegate->useSpecialInFlightAnimation()) {
            // Every node needs a list to carry the flag. With 3 nodes and no computed properties
            // the size goes from 0 to 3; taking the maximum keeps lists that are already there.
            propertyLists.resize(std::max(propertyLists.size(), nodes.size()));
            for (TRENodePropertyList& properties : propertyLists)
                properties.SetPropertyAsBool('an2d', true);
        }
        const bool sent = TNodeOperations::Copy(target, nodes, propertyLists, noCompletion, true, 'ask ', onItem,
                                                code, false, false, false, !DragWithinProcess(GetDragRef()));
        // The source must not hear of a copy that was not started, so a refused one is reported as
        // no operation, together with status 6.
        TessenSetDropActions(GetDragRef(), sent ? QODragOperationCopy : QODragOperationNone);
        return {sent ? 0 : 6, nullptr};
    }
    case 3:
        // No result is looked at here, so this code reports 0 once the call has been made.
        TNodeOperations::SetParent(target, nodes, propertyLists, noCompletion, true, 'ask ', onItem, false, false);
        TessenSetDropActions(GetDragRef(), QODragOperationMove | QODragOperationCopy);
        return {0, nullptr};
    case 4:
        TUndoableActionManager::ClearUndoStack();
        // The nodes come before the target here, the other way round from Move and Copy.
        TNodeOperations::MakeAliasesAsync(nodes, target, propertyLists, true, true, false, nullptr);
        TessenSetDropActions(GetDragRef(), QODragOperationLink);
        return {0, nullptr};
    default:
        return {0, nullptr};
    }
}

// Returns 0 both when a clipping was made and when the item has none of the listed flavors, so the
// caller has to test `node`, which is cleared first. Only a failed creation gives 6.
int32_t TDropOperation::HandleClippingDropOnNode(ItemID item, const TRENode& target, TRENode& node) {
    node = TRENode();
    static constexpr uint32_t kClippingFlavors[] = {'PICT', 'TEXT', 'snd ', 'url '};
    bool hasClippingData = false;
    for (uint32_t flavor : kClippingFlavors)
        hasClippingData = hasClippingData || ContainsFlavor(item, flavor);
    if (!hasClippingData) return 0;
    if (TNodeOperations::CreateClippingOrURL(target, *this, item, node) != 0) return 6;
    if (node && !DragWithinProcess(GetDragRef())) node.MarkOpened();
    return 0;
}

// Sorts the dragged items into those to eject and those to trash. The trash part is checked and
// started first, and its refusal ends the drop: a volume dragged along with one file that cannot
// be trashed gives 6, and the volume is not ejected.
int32_t TDropOperation::DropOnTrash() {
    TDragOperation::DropWasReceived();
    TessenSetStandardDropLocation(GetDragRef(), 'trsh');

    TPasteboard pasteboard(GetDragRef());
    const uint32_t count = uint32_t(pasteboard.NumberOfItems());
    TRENodeVector toEject;
    TRENodeVector toTrash;
    for (uint32_t i = 1; i <= count; ++i) {
        const TRENode source = ReceiveSourceOfDraggedNode(GetNodeAtOneBasedIndex(i));
        // Items without a node, such as plain dragged data, are passed over and do not make the
        // drop fail.
        if (!source) continue;
        if (source.IsVolume() || (source.IsMountedSharePoint() && source.IsSharePoint()))
            toEject.push_back(source);
        else
            toTrash.push_back(source);
    }
    if (!toTrash.empty()) {
        if (!NodesCanBeTrashed(toTrash)) return 6;
        const TAppManagedFilesInfo managed = DragAppManagedFilesInfo();
        short keys = 0;
        GetModifiers(&keys, nullptr, nullptr);
        TNodeOperations::MoveToTrash(toTrash, nullptr, true, 'ask ', int16_t(keys),
                                     false, TRENodeVector(), nullptr, false, false, &managed,
                                     DraggingSourceWindow(), InitialTargetContainer());
    }
    TNodeOperations::Eject(toEject, true, false, false);
    return 0;
}

// One node of the cloud library kind is enough to refuse the whole set, whatever the other nodes
// allow.
bool TDropOperation::NodesCanBeTrashed(const TRENodeVector& nodes) {
    for (const TRENode& node : nodes)
        if (node.NodeIsAll(kReceiveCloudLibraryKind)) return false;
    return nodes.CanMoveToTrash(10);
}

// The names are cleared first, so the caller gets an empty list when the pasteboard has no paste
// location, the state has no dragging info or the source gives no answer. The paste location has
// to be set before this call.
void TDropOperation::GetRawNamesOfPromisedNodes(std::vector<TString>& names) {
    names.clear();
    TPasteboard pasteboard(GetDragRef());
    TRENode location;
    pasteboard.GetPasteLocation(location);
    if (!location) return;
    QODraggingInfo* info = DraggingInfo();
    if (!info) return;
    TQORef<QOURL> url = location.URL();
    QOArray* answered = info->namesOfPromisedFilesDroppedAtDestination(url.get());
    if (!answered) return;
    for (QOUInteger i = 0; i < answered->count(); ++i)
        if (auto* name = qo_cast<QOString>(answered->objectAtIndex(i))) names.emplace_back(name);
}
