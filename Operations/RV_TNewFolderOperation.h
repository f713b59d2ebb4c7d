// New folders through a file-system operation: sub-operation 21 makes a folder inside the
// operation's one node, and afterwards the same operation can rename what it made (it is a rename
// operation). Its delegate numbers a name that is taken by the "N1" rules. Main thread only, but
// for the unique-name question, which the node layer asks on its thread.
#pragma once

#include "Operations/RV_TFileSystemOperation.h"

class RV_TNewFolderOperation : public RV_TRenameOperation {
    QO_CLASS(RV_TNewFolderOperation, RV_TRenameOperation)
public:
    // A new operation for the folder to create in, `nodes` holding that one folder (autoreleased;
    // without a delegate, makeDelegate's).
    static RV_TNewFolderOperation*
    operationWithNodes_delegate(const TRENodeVector& nodes, TFileSystemOperationDelegateProtocol* delegate);

    // Requests the folder: the name given, or the localized "N2" when it is empty, with the
    // property list applied to it. The status of the request.
    int32_t createNewFolder_properties(const TString& name, const TRENodePropertyList& properties);
    // The localized "N93".
    TString authorizationPrompt() const override;
    // The rename operation's record; unless renaming, no source and the node (the folder to
    // create in) as the destination.
    void configureOperationRecord_forNode(TOperationRecord& record, const TRENode& node) override;
    // From now on the records are the nodes', as a rename operation's are.
    void reconfigureToRenameNodes(const TRENodeVector& nodes);
    // A new RV_TNewFolderOperationDelegate.
    TFileSystemOperationDelegateProtocol* makeDelegate() override;

    bool isRenaming() const { return _isRenaming; }

protected:
    ~RV_TNewFolderOperation() override = default;

private:
    bool _isRenaming = false;
};

// Errors are shown as the file-system delegate shows them; a name taken is numbered.
class RV_TNewFolderOperationDelegate : public RV_TFileSystemOperationDelegate {
    QO_CLASS(RV_TNewFolderOperationDelegate, RV_TFileSystemOperationDelegate)
public:
    static RV_TNewFolderOperationDelegate* makeDelegate(); // autoreleased, holds itself

    // `reservedName` becomes the taken name numbered by the "N1" rules (at most 255 units); 0.
    int32_t
    asyncNodeOperation_uniqueNameProc_seedFileSuffix_reservedName(RV_IAsyncNodeOperation* op,
                                                                  const TString& name, const TString& suffix,
                                                                  QOMutableString* reservedName) override;

    // The numbering both creating delegates use.
    static void NumberTakenName(const TString& name, const TString& suffix, QOMutableString* reservedName);

protected:
    ~RV_TNewFolderOperationDelegate() override = default;
};
