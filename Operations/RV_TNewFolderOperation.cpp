#include "Operations/RV_TNewFolderOperation.h"

#include "Platform/Object/QOString.h"
#include "Shared/FileNames.h"
#include "Shared/TBaseFormatter.h"

QO_DEFINE_CLASS(RV_TNewFolderOperation, RV_TRenameOperation)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TNewFolderOperationDelegate, RV_TFileSystemOperationDelegate)
QO_RESPONDS("asyncNodeOperation:uniqueNameProc:seedFileSuffix:reservedName:")
QO_END_CLASS

namespace {

// Names made unique by the numbering rules keep at most this many UTF-16 units.
constexpr long kNewItemNameMaximum = 255;

} // namespace

// -- The operation.

RV_TNewFolderOperation*
RV_TNewFolderOperation::operationWithNodes_delegate(const TRENodeVector& nodes,
                                                    TFileSystemOperationDelegateProtocol* delegate) {
    return static_cast<RV_TNewFolderOperation*>(
        (new RV_TNewFolderOperation)->initWithNodes_delegate(nodes, delegate)->autorelease());
}

int32_t RV_TNewFolderOperation::createNewFolder_properties(const TString& name,
                                                           const TRENodePropertyList& properties) {
    const TString folderName = name.Length() ? name : LocalizedStringOrKey(KFSTR("N2"));
    return startSuboperation_string_propertyList(kNewFolder, &folderName, properties);
}

TString RV_TNewFolderOperation::authorizationPrompt() const {
    return LocalizedStringOrKey(KFSTR("N93"));
}

void RV_TNewFolderOperation::configureOperationRecord_forNode(TOperationRecord& record, const TRENode& node) {
    RV_TRenameOperation::configureOperationRecord_forNode(record, node);
    if (_isRenaming) return;
    record.SetSourceNode(TRENode());
    record.SetDestinationNode(node);
}

void RV_TNewFolderOperation::reconfigureToRenameNodes(const TRENodeVector& nodes) {
    _isRenaming = true;
    configureForNodes(nodes);
}

TFileSystemOperationDelegateProtocol* RV_TNewFolderOperation::makeDelegate() {
    return RV_TNewFolderOperationDelegate::makeDelegate();
}

// -- The delegate.

RV_TNewFolderOperationDelegate* RV_TNewFolderOperationDelegate::makeDelegate() {
    return static_cast<RV_TNewFolderOperationDelegate*>(
        (new RV_TNewFolderOperationDelegate)->initPriv()->autorelease());
}

int32_t RV_TNewFolderOperationDelegate::asyncNodeOperation_uniqueNameProc_seedFileSuffix_reservedName(
    RV_IAsyncNodeOperation*, const TString& name, const TString& suffix, QOMutableString* reservedName) {
    NumberTakenName(name, suffix, reservedName);
    return 0;
}

void RV_TNewFolderOperationDelegate::NumberTakenName(const TString& name, const TString& suffix,
                                                     QOMutableString* reservedName) {
    if (!reservedName) return;
    const TString unique = TString::CreateUniqueNameForNameConflict(
        LocalizationTable(1), TString("N1"), false, name, suffix, kNewItemNameMaximum, TString::NotProvided(),
        TString::NotProvided());
    reservedName->setString(FileNameInStoredForm(unique).StringRef());
}
