// The rename operation's delegate: before a name reaches the operation it is checked and
// normalised (empty, unchanged, too long, reserved and invalid names refused; a running
// application and a name that hides its item asked about; the extension rules applied), and
// every refusal and every error the layer reports goes through HandleError, which says why and
// makes the views show the node's current name again. Main thread only.
#pragma once

#include "Operations/RV_TFileSystemOperation.h"
#include "Shared/TString.h"
#include "Shared/TriStateBool.h"

// The extension of package-backed folders, which such a folder keeps.
struct TBurnControllerConsts {
    static const TString kPBFExtension;
};

// Says why a rename was refused or failed (when `show` is set; never for -128) and sends the
// node a program-made 'pnam' change, so that every view showing it shows its current name again.
// Nothing for 0 and -8057 (the unchanged name).
void HandleError(int32_t status, const TRENode& node, const TString& name, bool show);

class RV_TRenameOperationDelegate : public RV_TFileSystemOperationDelegate {
    QO_CLASS(RV_TRenameOperationDelegate, RV_TFileSystemOperationDelegate)
public:
    static RV_TRenameOperationDelegate* makeDelegate(); // autoreleased, holds itself

    // 0 when the name is accepted: `name` becomes the name to use; else the reason, with `name`
    // emptied. May ask the user when `allowInteraction` is set.
    virtual int32_t configureNewName_forNode_isDisplayName_allowInteraction(TString& name,
                                                                            const TRENode& node,
                                                                            bool isDisplayName,
                                                                            bool allowInteraction);
    // 0 or the reason for refusing the name.
    static int32_t validateNewName_forNode_isDisplayName_allowInteraction(const TString& name,
                                                                          const TRENode& node,
                                                                          bool isDisplayName,
                                                                          bool allowInteraction);
    static bool isReservedName_syntaxHint(const TString& name, const NodeNameSyntaxHint& hint);

    const TString& newName() const { return _newName; }
    TriStateBool extensionHiddenState() const { return _extensionHiddenState; }
    void setIsBulkRename(bool bulk) { _isBulkRename = bulk; }

    int32_t asyncNodeOperation_errorNotification_error_reply(RV_IAsyncNodeOperation* op,
                                                             TOperationMonitor* monitor,
                                                             OperationErrorRecord* record,
                                                             NodeEventReply* reply) override;
    int32_t asyncNodeOperation_subOperationCompleted_targetNode(RV_IAsyncNodeOperation* op, uint32_t code,
                                                                const TRENode& node) override;

protected:
    ~RV_TRenameOperationDelegate() override = default;

    TString _newName;
    TriStateBool _extensionHiddenState = kTriStateNotSet;
    TriStateBool _changeExtensionResponse = kTriStateNotSet;
    bool _isBulkRename = false;
};
