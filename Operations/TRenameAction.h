// TRenameAction: renaming one or more nodes as an undoable action. Performing and reversing both
// go through one rename operation (RV_TFileSystemOperation.h), driven by a delegate of its own that
// knows whether it serves a redo or an undo and tells the action when a rename has finished.
// After a rename the action watches the nodes it changed: undo stays possible while they keep
// the names it gave them, redo while they keep their former names, and neither once one of them
// is deleted. Main thread only.
#pragma once

#include "Nodes/TEnableObserverAdaptor.h"
#include "Nodes/TNodeObserver.h"
#include "Operations/RV_TRenameOperationDelegate.h"
#include "Operations/TUndoableAction.h"

#include <memory>
#include <vector>

class TRenameAction;

// The delegate's link back to its action (weak).
class TRenameUndoRedoOperationHelper {
public:
    explicit TRenameUndoRedoOperationHelper(const std::weak_ptr<TRenameAction>& action) : fAction(action) {}
    // The rename of the node finished: the action watches it and can be undone or redone again.
    void RenameCompleted(const TRENode& node);

private:
    std::weak_ptr<TRenameAction> fAction;
};

class RV_TRenameUndoRedoOperationDelegate : public RV_TRenameOperationDelegate {
    QO_CLASS(RV_TRenameUndoRedoOperationDelegate, RV_TRenameOperationDelegate)
public:
    // A new delegate (autoreleased, holding itself) serving the action.
    static RV_TRenameUndoRedoOperationDelegate*
    makeDelegateWithRenameAction(const std::weak_ptr<TRenameAction>& action);

    // At once while no rename is in flight; otherwise once the last one in flight completed.
    void setIsUndo(bool isUndo);
    bool isUndo() const { return _isUndo; }

    int32_t asyncNodeOperation_subOperationStarted(RV_IAsyncNodeOperation* op, uint32_t code) override;
    int32_t asyncNodeOperation_subOperationCompleted_targetNode(RV_IAsyncNodeOperation* op, uint32_t code,
                                                                const TRENode& node) override;
    // In an undo the name is taken as it is, without checks or questions; otherwise checked.
    int32_t configureNewName_forNode_isDisplayName_allowInteraction(TString& name, const TRENode& node,
                                                                    bool isDisplayName,
                                                                    bool allowInteraction) override;

protected:
    ~RV_TRenameUndoRedoOperationDelegate() override = default;

private:
    std::unique_ptr<TRenameUndoRedoOperationHelper> _actionHelper;
    int32_t _renameOpCount = 0;
    bool _isUndo = false;
    TriStateBool _pendingIsUndo = kTriStateNotSet;
};

class TRenameAction : public TUndoableAction {
public:
    using TObserverAdaptor = TEnableObserverAdaptor<TNodeObserver, TRenameAction>;

    // Configures the name of the node at the index (a copy of `name`) and stores it with the
    // extension state in the operation's record; the status (-8057 stores the raw name).
    int32_t RenameNode(size_t index, const TString& name, TriStateBool& extensionState);

    bool CanRedo() const override;
    bool CanUndo() const override;
    std::pair<TString, TString> UndoDescription() const override;
    ~TRenameAction() override;

    const TRENodeVector& Nodes() const { return fNodes; }
    const std::vector<TString>& AppliedNames() const { return fAppliedNames; }
    RV_TRenameOperation* Operation() const { return fOperation.get(); }
    RV_TRenameUndoRedoOperationDelegate* Delegate() const { return fDelegate.get(); }
    bool IsValid() const { return fValid; }
    // Tests: the renames the layer reported done since the last perform or reverse began.
    size_t CompletedRenamesForTesting() const { return fCompletedRenames; }

protected:
    // `flag` adds option bit 0x1000 to an operation passed in.
    TRenameAction(TMakeSharedSteps& steps, const TRENodeVector& nodes, const std::vector<TString>& names,
                  bool isDisplayName, bool flag, bool allowInteraction, RV_TRenameOperation* operation);

    void RedoSelf() override;
    void UndoSelf() override;

private:
    friend class TRenameUndoRedoOperationHelper;

    void StopObserving();

    TRENodeVector fNodes;
    std::vector<TString> fNewNames;
    std::vector<TString> fAppliedNames;
    std::vector<TString> fFormerNames;
    std::vector<bool> fFormerExtensionStates;
    TQORef<RV_TRenameOperation> fOperation;
    bool fValid = true;
    bool fObserving = false;
    bool fIsDisplayName = false;
    bool fAllowInteraction = false;
    size_t fCompletedRenames = 0;
    std::shared_ptr<TObserverAdaptor> fObserver;
    // The delegate made for the operation, torn down with the action.
    TQORef<RV_TRenameUndoRedoOperationDelegate> fDelegate;
};
