// New aliases through a file-system operation: the items are grouped by the folder each alias
// goes to, and the folders are worked through one after the other, one sub-operation 22 per
// alias (the operation's records name the current folder). When a folder an alias would go to
// cannot take it, every alias of the request goes to the desktop instead. The delegate numbers a
// name that is taken and shows errors only when interaction is allowed. Main thread only, but
// for the unique-name question, which the node layer asks on its thread.
#pragma once

#include "Operations/RV_TFileSystemOperation.h"

#include <unordered_map>
#include <utility>
#include <vector>

class RV_TNewAliasOperation : public RV_TRenameOperation {
    QO_CLASS(RV_TNewAliasOperation, RV_TRenameOperation)
public:
    // One alias to make: the item linked to and the values given to the alias.
    using AliasRecord = std::pair<TRENode, TRENodePropertyList>;
    using RecordsTable = std::unordered_map<TRENode, std::vector<AliasRecord>>;

    // A new operation (autoreleased) for aliases of `nodes`: into `destination`, or beside each
    // item when it is nil; `properties` holds one list per item, or none (then every alias gets
    // an invalid icon position, so that the node layer places it). With `allowRedirection`,
    // one target folder on the read-only system volume or not taking new items sends every
    // alias to the desktop. Without a delegate, makeDelegate's; the delegate's interaction flag
    // is set from `allowInteraction`.
    static RV_TNewAliasOperation*
    operationWithNodes_properties_destinationNode_allowInteraction_addAliasSuffix_allowRedirection_delegate(
        const TRENodeVector& nodes, const std::vector<TRENodePropertyList>& properties,
        const TRENode& destination, bool allowInteraction, bool addAliasSuffix, bool allowRedirection,
        TFileSystemOperationDelegateProtocol* delegate);

    // Starts with the first folder's first alias; the status of that request (-50 when there is
    // nothing to make or nowhere to make it). A refused request ends the operation.
    int32_t createNewAliases();
    // Whether every folder has been worked through.
    bool isDoneCreatingAliases() const { return _recordsTableIter == _recordsTable.end(); }
    bool isRedirectedToDesktop() const { return _redirectedToDesktop; }
    // Requests one alias of the item into the operation's node: of the item at the end of its
    // chain of aliases (at most nine steps, never through a network share point), named as a new
    // alias is named; inside a package-backed folder, of the item itself under its raw name,
    // carrying its hidden-extension, locked, visible and 'pspd' states, comment and label.
    int32_t createNewAlias_properties_addAliasSuffix(const TRENode& item,
                                                     const TRENodePropertyList& properties,
                                                     bool addAliasSuffix);
    // An alias made: on to the next one, the next folder, or, after the last, the end of the
    // operation (unless it was reconfigured to rename); then the report goes on as the base's.
    int32_t handleSuboperationCompleted_targetNode(uint32_t code, const TRENode& node) override;
    // "N92" in the plural form for the number of aliases, with the first item's display name.
    TString authorizationPrompt() const override;
    void configureOperationRecord_forNode(TOperationRecord& record, const TRENode& node) override;
    void reconfigureToRenameNodes(const TRENodeVector& nodes);
    // A new RV_TNewAliasOperationDelegate that allows interaction.
    TFileSystemOperationDelegateProtocol* makeDelegate() override;

    // Tests: the work by folder, and whether the folder lies in a package-backed folder.
    const RecordsTable& recordsTable() const { return _recordsTable; }
    bool creatingAliasInPBF() const { return _creatingAliasInPBF; }

protected:
    ~RV_TNewAliasOperation() override = default;

private:
    // The end of the layer's operation, once nothing more will be asked of it.
    void EndAliasOperation();

    RecordsTable _recordsTable;
    RecordsTable::iterator _recordsTableIter = _recordsTable.end();
    std::vector<AliasRecord>::iterator _recordIter;
    bool _addAliasSuffix = false;
    bool _creatingAliasInPBF = false;
    bool _isRenaming = false;
    bool _redirectedToDesktop = false;
};

// The alias operation's delegate: a name taken is numbered by the "N1" rules; the layer's errors
// are shown (as the file-system delegate shows them) only when interaction is allowed.
class RV_TNewAliasOperationDelegate : public RV_TFileSystemOperationDelegate {
    QO_CLASS(RV_TNewAliasOperationDelegate, RV_TFileSystemOperationDelegate)
public:
    static RV_TNewAliasOperationDelegate* makeDelegate(); // autoreleased, holds itself; interaction on

    bool allowInteraction() const { return _allowInteraction; }
    void setAllowInteraction(bool allow) { _allowInteraction = allow; }

    int32_t asyncNodeOperation_errorNotification_error_reply(RV_IAsyncNodeOperation* op,
                                                             TOperationMonitor* monitor,
                                                             OperationErrorRecord* record,
                                                             NodeEventReply* reply) override;
    int32_t
    asyncNodeOperation_uniqueNameProc_seedFileSuffix_reservedName(RV_IAsyncNodeOperation* op,
                                                                  const TString& name, const TString& suffix,
                                                                  QOMutableString* reservedName) override;

protected:
    ~RV_TNewAliasOperationDelegate() override = default;

private:
    bool _allowInteraction = false;
};
