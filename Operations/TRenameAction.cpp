/*
 * Performs and reverses a rename by filling the records of one operation node by node, then
 * starting a single rename suboperation for the whole batch. The delegate settles each name before
 * the start, counts the renames in flight, and reports each finished node through a weak helper.
 * Both passes clear fValid first, so neither undo nor redo is offered until a finished node sets
 * it again. After that, the nodes' current raw names are compared with the recorded ones to decide
 * which direction is open.
 */
#include "Operations/TRenameAction.h"

#include "Nodes/TNodeEvent.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"

#include <algorithm>

QO_DEFINE_CLASS(RV_TRenameUndoRedoOperationDelegate, RV_TRenameOperationDelegate)
QO_RESPONDS("asyncNodeOperation:subOperationStarted:")
QO_RESPONDS("asyncNodeOperation:subOperationCompleted:targetNode:")
QO_END_CLASS

namespace {
// The delegate's status for a name that needs no change: RenameNode records the raw name for it,
// and RedoSelf carries on instead of stopping.
constexpr int32_t kRenameActionUnchanged = -8057;
constexpr int32_t kRenameActionCancelled = -128;
// Added to the options of an operation handed to an action made with its second flag.
constexpr uint32_t kRenameActionOptionBit = 0x1000;
// The options the action watches its nodes with.
constexpr NodeNotificationOptions kRenameActionObserving = 0x1;
} // namespace

// -- The delegate.

RV_TRenameUndoRedoOperationDelegate* RV_TRenameUndoRedoOperationDelegate::makeDelegateWithRenameAction(
    const std::weak_ptr<TRenameAction>& action) {
    auto* delegate = static_cast<RV_TRenameUndoRedoOperationDelegate*>(
        (new RV_TRenameUndoRedoOperationDelegate)->initPriv()->autorelease());
    // The action owns the delegate, so the helper's link back must be weak; a strong one would
    // form a cycle and neither would be freed.
    delegate->_actionHelper = std::make_unique<TRenameUndoRedoOperationHelper>(action);
    return delegate;
}

void RV_TRenameUndoRedoOperationDelegate::setIsUndo(bool isUndo) {
    if (_renameOpCount == 0) {
        _isUndo = isUndo;
        return;
    }
    _pendingIsUndo = kTriStateNotSet;
    _pendingIsUndo = isUndo ? kTriStateOn : kTriStateOff;
}

int32_t RV_TRenameUndoRedoOperationDelegate::asyncNodeOperation_subOperationStarted(RV_IAsyncNodeOperation*,
                                                                                    uint32_t code) {
    // Only renames are counted; a suboperation of another kind neither delays a change of
    // direction nor lowers the count.
    if (code == RV_TFileSystemOperation::kRename) ++_renameOpCount;
    return 0;
}

int32_t RV_TRenameUndoRedoOperationDelegate::asyncNodeOperation_subOperationCompleted_targetNode(
    RV_IAsyncNodeOperation* op, uint32_t code, const TRENode& node) {
    // A nil node is not reported to the action but still lowers the count, so a waiting direction
    // is not held up by it.
    if (code == RV_TFileSystemOperation::kRename) {
        // The application registry watches the application folders here: nothing to register.
        if (node && _actionHelper) _actionHelper->RenameCompleted(node);
        // The guard keeps an uncounted completion from making the count negative, which setIsUndo
        // would take for renames in flight. With two started and a direction pending, the first
        // completion leaves 1 and the second reaches 0 and applies it.
        if (_renameOpCount > 0) --_renameOpCount;
        if (_renameOpCount == 0 && _pendingIsUndo != kTriStateNotSet) {
            const bool pending = _pendingIsUndo == kTriStateOn;
            // Cleared before setIsUndo, which applies the value at once because the count is
            // already 0.
            _pendingIsUndo = kTriStateNotSet;
            setIsUndo(pending);
        }
    }
    return RV_TRenameOperationDelegate::asyncNodeOperation_subOperationCompleted_targetNode(op, code, node);
}

int32_t RV_TRenameUndoRedoOperationDelegate::configureNewName_forNode_isDisplayName_allowInteraction(
    TString& name, const TRENode& node, bool isDisplayName, bool allowInteraction) {
    if (!_isUndo)
        return RV_TRenameOperationDelegate::configureNewName_forNode_isDisplayName_allowInteraction(
            name, node, isDisplayName, allowInteraction);
    _newName = name;
    // An undo decides no hidden-extension state: the action passes the former one, or none.
    _extensionHiddenState = kTriStateNotSet;
    return 0;
}

void TRenameUndoRedoOperationHelper::RenameCompleted(const TRENode& node) {
    // The lock keeps the action alive during this call; a completion that arrives after the action
    // has gone does nothing.
    const std::shared_ptr<TRenameAction> action = fAction.lock();
    if (!action) return;
    ++action->fCompletedRenames;
    action->fObserving = true;
    action->fObserver->StartObservingNode(node, kRenameActionObserving);
    // One finished node of a batch is enough here. CanUndo still compares every name, so a node
    // not yet carrying its applied name keeps undo closed.
    action->fValid = true;
}

// -- The action.

TRenameAction::TRenameAction(TMakeSharedSteps& steps, const TRENodeVector& nodes,
                             const std::vector<TString>& names, bool isDisplayName, bool flag,
                             bool allowInteraction, RV_TRenameOperation* operation)
    : TUndoableAction(steps, flag, LocalizationTable(55), TString("ME6"), TString("ME13"), false),
      fNodes(nodes), fNewNames(names), fOperation(operation), fIsDisplayName(isDisplayName),
      fAllowInteraction(allowInteraction) {
    // RedoSelf indexes the names by node: missing names become empty and surplus ones are dropped.
    fNewNames.resize(fNodes.size());
    fObserver = MakeShared<TObserverAdaptor>();
    fObserver->fNodeDeleted = [this](const TRENode&, const TRENode& child) {
        if (std::find(fNodes.begin(), fNodes.end(), child) != fNodes.end()) fValid = false;
    };
    if (flag && operation) operation->setOptions(operation->options() | kRenameActionOptionBit);
    // Taken before any rename, in node order: UndoSelf restores these names and CanRedo compares
    // with them.
    for (const TRENode& node : fNodes) {
        fFormerNames.push_back(node.RawName());
        fFormerExtensionStates.push_back(node.IsExtensionHidden());
    }
    // shared_from_this needs an owning shared pointer, which does not exist yet inside the
    // constructor, so this work waits for a later step.
    steps.push_back([this] {
        const std::weak_ptr<TRenameAction> self = std::static_pointer_cast<TRenameAction>(shared_from_this());
        fObserver->BindOwner(self);
        fDelegate = TQORef<RV_TRenameUndoRedoOperationDelegate>(
            RV_TRenameUndoRedoOperationDelegate::makeDelegateWithRenameAction(self));
        if (fOperation) {
            if (IAsyncNodeOperationDelegateProtocol* old = fOperation->RV_IAsyncNodeOperation::delegate())
                old->aboutToTearDown();
            fOperation->setDelegate(fDelegate.get());
            // The editor's operation was made before its node was known.
            if (!(fOperation->nodes() == fNodes)) fOperation->configureForNodes(fNodes);
        } else {
            fOperation = TQORef<RV_TRenameOperation>(
                RV_TRenameOperation::operationWithNodes_delegate(fNodes, fDelegate.get()));
        }
    });
}

// Weak pointers to the action have already expired here, so a completion arriving during the
// cancel cannot reach it through the helper. The delegate is torn down last, after the operation
// that calls it was cancelled.
TRenameAction::~TRenameAction() {
    if (fOperation) fOperation->cancelOperation();
    if (fObserving) fObserver->StopObservingNodes(fNodes, kRenameActionObserving);
    if (fDelegate) fDelegate->aboutToTearDown();
}

void TRenameAction::StopObserving() {
    if (!fObserving) return;
    fObserver->StopObservingNodes(fNodes, kRenameActionObserving);
    fObserving = false;
}

int32_t TRenameAction::RenameNode(size_t index, const TString& name, TriStateBool& extensionState) {
    TString configured = name;
    int32_t status = fDelegate->configureNewName_forNode_isDisplayName_allowInteraction(
        configured, fNodes[index], fIsDisplayName, fAllowInteraction);
    // Any other failure returns before the record is written, leaving the node's record as it was.
    if (status != 0 && status != kRenameActionUnchanged) return status;
    if (status == kRenameActionUnchanged) configured = fNodes[index].RawName();
    // A state given by the caller wins. The delegate's state is read only after configuring the
    // name, since that call sets it.
    if (extensionState == kTriStateNotSet) extensionState = fDelegate->extensionHiddenState();
    fOperation->setUpOperationRecordForIndex_withName_andExtensionState(index, configured, extensionState);
    return status;
}

void TRenameAction::RedoSelf() {
    QO_DEBUG_CHECK(IsMainThread(), "renames run on the main thread");
    fValid = false;
    // Must precede the loop, because the delegate reads the direction to choose between checking a
    // name and taking it as it is.
    fDelegate->setIsUndo(false);
    fDelegate->setIsBulkRename(fNodes.size() >= 2);
    StopObserving();
    fAppliedNames.clear();
    fCompletedRenames = 0;
    bool allSucceeded = true;
    size_t renamed = 0;
    for (size_t i = 0; i < fNodes.size(); ++i) {
        TriStateBool state = kTriStateNotSet;
        const int32_t status = RenameNode(i, fNewNames[i], state);
        if (status == kRenameActionUnchanged) {
            // Unchanged nodes get an entry too, so applied names stay aligned with the nodes:
            // three nodes with the middle one unchanged give three entries and a renamed count of
            // 2.
            fAppliedNames.push_back(fNodes[i].RawName());
            continue;
        }
        if (status == 0) {
            fAppliedNames.push_back(fDelegate->newName());
            ++renamed;
            continue;
        }
        // Only a cancel sends the name event. Any failure ends the loop, and the operation is then
        // not started for the nodes already configured.
        if (status == kRenameActionCancelled)
            TNodeEventHandler::SendNodeEvent(
                TNodeEvent(fNodes[i], fNodes[i], kNodeEventChanged, kNodePropertyName));
        allSucceeded = false;
        break;
    }
    // A batch in which nothing changes, a failed name and a refused start all end in cancelling
    // the operation and removing the action.
    if (allSucceeded && renamed > 0 &&
        fOperation->startSuboperation_string_propertyList(RV_TFileSystemOperation::kRename, nullptr,
                                                          TRENodePropertyList()) == 0)
        return;
    fOperation->cancelOperation();
    TUndoableActionManager::RemoveAction(this, true);
}

void TRenameAction::UndoSelf() {
    StopObserving();
    fValid = false;
    fDelegate->setIsUndo(true);
    fCompletedRenames = 0;
    const bool showAllExtensions = RV_TUserDefaults::showAllExtensions();
    // The test comes before the decrement, so the unsigned index ends cleanly after 0: three nodes
    // are visited as 2, 1, 0.
    for (size_t i = fNodes.size(); i-- > 0;) {
        TriStateBool state =
            showAllExtensions ? kTriStateNotSet : (fFormerExtensionStates[i] ? kTriStateOn : kTriStateOff);
        // Unlike in RedoSelf, every nonzero status stops the pass, the unchanged one included.
        if (RenameNode(i, fFormerNames[i], state) != 0) {
            fOperation->cancelOperation();
            TUndoableActionManager::RemoveAction(this, false);
            return;
        }
    }
    fOperation->startSuboperation_string_propertyList(RV_TFileSystemOperation::kRename, nullptr,
                                                      TRENodePropertyList());
}

// A new action starts valid but has no applied names, so the size check refuses undo until
// RedoSelf has recorded one for each node.
bool TRenameAction::CanUndo() const {
    if (!fValid) return false;
    for (size_t i = 0; i < fNodes.size(); ++i)
        if (i >= fAppliedNames.size() || !(fNodes[i].RawName() == fAppliedNames[i])) return false;
    return TUndoableAction::CanUndo();
}

bool TRenameAction::CanRedo() const {
    if (!fValid) return false;
    for (size_t i = 0; i < fNodes.size(); ++i)
        if (!(fNodes[i].RawName() == fFormerNames[i])) return false;
    return TUndoableAction::CanRedo();
}

// The first title belongs to redo and the second to undo; each keeps the base text while its
// direction is closed.
std::pair<TString, TString> TRenameAction::UndoDescription() const {
    std::pair<TString, TString> titles = TUndoableAction::UndoDescription();
    if (CanRedo()) titles.first = LocalizedStringOrKey(TString("RN1").StringRef());
    if (CanUndo()) titles.second = LocalizedStringOrKey(TString("RN2").StringRef());
    return titles;
}
