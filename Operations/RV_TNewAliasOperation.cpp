/*
 * Makes aliases one at a time, grouped by the folder they go into. Creation sorts the items into a
 * table of folders and records; createNewAliases requests the first alias, and each completion
 * moves two iterators on and requests the next, configuring the operation anew when the folder
 * changes. A refused request ends the operation, and so does the end of the table, unless the
 * operation has been turned into a rename by then. The delegate numbers names already taken and
 * shows errors only when interaction is allowed.
 */
#include "Operations/RV_TNewAliasOperation.h"

#include "Nodes/TAggregateNode.h"
#include "Nodes/TProxyNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/RV_TNewFolderOperation.h"
#include "Shared/TBaseFormatter.h"

QO_DEFINE_CLASS(RV_TNewAliasOperation, RV_TRenameOperation)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TNewAliasOperationDelegate, RV_TFileSystemOperationDelegate)
QO_RESPONDS("asyncNodeOperation:uniqueNameProc:seedFileSuffix:reservedName:")
QO_END_CLASS

namespace {

// At most this many steps are taken along a chain of aliases.
constexpr int kAliasChainSteps = 9;
// An item of the cloud documents: its alias goes to the live cloud documents folder.
constexpr NodeKindFlags kAliasCloudDocumentBits = 0x1000000000000;

// A property list holding only an invalid icon position: the node layer places the alias.
TRENodePropertyList UnplacedAliasProperties() {
    TRENodePropertyList list;
    list.SetPropertyAsIconSpatialData('Iloc', IconSpatialData());
    return list;
}

// The node an alias of the item is made of: an aggregate folder's file-operation node, a proxy's
// source, else the item.
TRENode NodeToAlias(const TRENode& item) {
    if (TCustomNode* custom = TCustomNode::Find(item)) {
        // A custom node of neither kind falls through to the item itself. An empty answer from
        // either branch is refused later, in createNewAlias, with -50.
        if (auto* aggregate = dynamic_cast<TAggregateNode*>(custom)) return aggregate->FileOpNode();
        if (auto* proxy = dynamic_cast<TProxyNode*>(custom)) return proxy->GetSource();
    }
    return item;
}

// The item at the end of the item's chain of aliases, or the item itself when the chain needs more
// than the steps allowed or ends in nothing.
TRENode EndOfAliasChain(const TRENode& item) {
    if (item.IsSharePoint()) return item;
    TRENode target = item;
    // Nine aliases in a row are still followed to their end; if the ninth step gives yet another
    // alias, the item itself is answered. The limit also stops a ring: two aliases pointing at
    // each other come back as the item.
    for (int steps = 0; target && target.IsAlias(); ++steps) {
        if (steps == kAliasChainSteps) return item;
        target = target.FollowAliasOneLevel(false);
    }
    return target ? target : item;
}

} // namespace

// -- Creation.

RV_TNewAliasOperation* RV_TNewAliasOperation::
    operationWithNodes_properties_destinationNode_allowInteraction_addAliasSuffix_allowRedirection_delegate(
        const TRENodeVector& nodes, const std::vector<TRENodePropertyList>& properties,
        const TRENode& destination, bool allowInteraction, bool addAliasSuffix, bool allowRedirection,
        TFileSystemOperationDelegateProtocol* delegate) {
    // After these lines there is exactly one list per node, which the lists[i] below relies on. No
    // lists at all means unplaced aliases; otherwise three nodes with one list get two empty ones
    // added, and surplus lists are cut off.
    std::vector<TRENodePropertyList> lists = properties;
    if (lists.empty()) lists.assign(nodes.size(), UnplacedAliasProperties());
    lists.resize(nodes.size());

    // One unsuitable folder redirects every item: of two items in different folders, one of them
    // read-only, both aliases go to the desktop.
    bool redirected = false;
    if (allowRedirection) {
        for (const TRENode& item : nodes) {
            const TRENode folder = destination ? destination : item.GetParent();
            if (folder.IsOnSystemReadOnlyVolume() || !folder.CanAddItems(allowInteraction, false)) {
                redirected = true;
                break;
            }
        }
    }

    RecordsTable table;
    TRENode firstDestination;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TRENode& item = nodes[i];
        // The order of the cases matters: redirection wins over the cloud documents folder, which
        // in turn wins over the destination the caller asked for.
        TRENode into;
        if (redirected)
            into = TRENodeFactory::DesktopFolderNode();
        else if (item.NodeIsAll(kAliasCloudDocumentBits))
            into = TRENodeFactory::LiveVaultine();
        else
            into = destination ? destination : item.GetParent();
        // Items bound for the same folder share one list and keep the order in which they were
        // given.
        table[into].emplace_back(NodeToAlias(item), lists[i]);
    }
    if (!table.empty()) firstDestination = table.begin()->first;

    auto* op = static_cast<RV_TNewAliasOperation*>(
        (new RV_TNewAliasOperation)
            ->initWithNodes_delegate(firstDestination ? TRENodeVector{firstDestination} : TRENodeVector{},
                                     delegate)
            ->autorelease());
    op->_redirectedToDesktop = redirected;
    op->_creatingAliasInPBF = static_cast<bool>(destination.PBF());
    op->_recordsTable = std::move(table);
    // Taken after the move, from the operation's own table. With an empty table _recordIter is
    // never set, so isDoneCreatingAliases has to be asked before it is used.
    op->_recordsTableIter = op->_recordsTable.begin();
    if (op->_recordsTableIter != op->_recordsTable.end())
        op->_recordIter = op->_recordsTableIter->second.begin();
    op->_addAliasSuffix = addAliasSuffix;
    // This replaces the default of true set by makeDelegate. A caller's delegate of another class
    // does not get the setting.
    if (TFileSystemOperationDelegateProtocol* d = op->delegate())
        if (auto* aliasDelegate = qo_cast<RV_TNewAliasOperationDelegate>(d->qoObject()))
            aliasDelegate->setAllowInteraction(allowInteraction);
    return op;
}

TFileSystemOperationDelegateProtocol* RV_TNewAliasOperation::makeDelegate() {
    return RV_TNewAliasOperationDelegate::makeDelegate();
}

void RV_TNewAliasOperation::configureOperationRecord_forNode(TOperationRecord& record, const TRENode& node) {
    RV_TRenameOperation::configureOperationRecord_forNode(record, node);
    // A rename keeps the inherited record, with the node as source. While aliases are made the
    // node is the folder, so it moves to the destination and the source is emptied.
    if (_isRenaming) return;
    record.SetSourceNode(TRENode());
    record.SetDestinationNode(node);
}

void RV_TNewAliasOperation::reconfigureToRenameNodes(const TRENodeVector& nodes) {
    // Set before configuring, so that configureOperationRecord_forNode already takes the rename
    // branch for the new nodes.
    _isRenaming = true;
    configureForNodes(nodes);
}

// -- Making the aliases.

int32_t RV_TNewAliasOperation::createNewAliases() {
    if (isDoneCreatingAliases()) {
        EndAliasOperation();
        return -50;
    }
    // The operation holds just the current folder as its node; the items themselves stay in the
    // table.
    configureForNodes(TRENodeVector{_recordsTableIter->first});
    const int32_t status =
        createNewAlias_properties_addAliasSuffix(_recordIter->first, _recordIter->second, _addAliasSuffix);
    // A refused first request leaves nothing for the operation to do.
    if (status != 0) EndAliasOperation();
    return status;
}

int32_t RV_TNewAliasOperation::createNewAlias_properties_addAliasSuffix(const TRENode& item,
                                                                        const TRENodePropertyList& properties,
                                                                        bool addAliasSuffix) {
    // No folder to make it in (no desktop to redirect to, an item without a parent): the layer
    // would have no record to work on and never report.
    if (_nodes.empty() || !_nodes.front() || !item) return -50;
    TRENode target = item;
    TString name;
    TRENodePropertyList values = properties;
    // In the ordinary case the alias leads to the end of the item's alias chain and gets a made-up
    // alias name. In the other case the item is used as it is, under its raw name, and some of its
    // properties are copied.
    if (!_creatingAliasInPBF) {
        target = EndOfAliasChain(item);
        name = target.MakeAliasName(_nodes.empty() ? TRENode() : _nodes.front(), addAliasSuffix, false);
    } else {
        name = item.RawName();
        bool flag = false;
        // The getters answer 0 on success, so a property that can't be read is written as false.
        // The flag is reset before each read so that no earlier value is carried over. 'pspd'
        // differs: when it can't be read, it is not written.
        values.SetPropertyAsBool('hext', item.GetPropertyAsBool('hext', flag) == 0 && flag);
        flag = false;
        values.SetPropertyAsBool('aslk', item.GetPropertyAsBool('aslk', flag) == 0 && flag);
        flag = false;
        values.SetPropertyAsBool('vsbl', item.GetPropertyAsBool('vsbl', flag) == 0 && flag);
        flag = false;
        if (item.GetPropertyAsBool('pspd', flag) == 0) values.SetPropertyAsBool('pspd', flag);
        if (const TString comment = item.PropertyAsString('cmmt').value_or(TString()); comment.Length())
            values.SetPropertyAsString('cmmt', comment);
        int16_t label = 0;
        // Only labels 1 to 7 are copied: 3 is written, while 0 or 8 adds no 'labl'.
        if (item.GetPropertyAsInt16('labl', label) == 0 && label >= 1 && label <= 7)
            values.SetPropertyAsInt16('labl', label);
    }
    return startSuboperation_string_propertyList_target(kMakeAlias, &name, values, target);
}

int32_t RV_TNewAliasOperation::handleSuboperationCompleted_targetNode(uint32_t code, const TRENode& node) {
    // Other codes, and completions that arrive after the table is used up, such as those of a
    // following rename, need no stepping and go straight to the base class.
    if (code != kMakeAlias || isDoneCreatingAliases())
        return RV_TRenameOperation::handleSuboperationCompleted_targetNode(code, node);
    // Held for the length of this call: ending the layer's operation may let the last reference go.
    const TQORef<RV_TNewAliasOperation> hold(this);
    // With two items for one folder and one for a second, the first completion stays in the
    // folder, the second configures the next folder, and the third finds the table used up.
    ++_recordIter;
    if (_recordIter == _recordsTableIter->second.end()) {
        ++_recordsTableIter;
        if (isDoneCreatingAliases()) {
            // The base class hears of the last alias before _isRenaming is read, so a handler that
            // calls reconfigureToRenameNodes during this call keeps the operation open for its
            // rename.
            const int32_t result = RV_TRenameOperation::handleSuboperationCompleted_targetNode(code, node);
            if (!_isRenaming) EndAliasOperation();
            return result;
        }
        configureForNodes(TRENodeVector{_recordsTableIter->first});
        _recordIter = _recordsTableIter->second.begin();
    }
    const int32_t status =
        createNewAlias_properties_addAliasSuffix(_recordIter->first, _recordIter->second, _addAliasSuffix);
    // The answer is about the alias just completed, not the next request. If that one was refused,
    // the operation ends only after this completion has been passed on.
    const int32_t result = RV_TRenameOperation::handleSuboperationCompleted_targetNode(code, node);
    if (status != 0) EndAliasOperation();
    return result;
}

void RV_TNewAliasOperation::EndAliasOperation() {
    // Never started: nothing will report its end, so it ends here (the delegate hears of it).
    if (!_operationRef) {
        handleCompletedNotification();
        return;
    }
    (void)startSuboperation_string_propertyList(kEndOperation, nullptr, TRENodePropertyList());
}

TString RV_TNewAliasOperation::authorizationPrompt() const {
    // Counted from the table because _nodes holds only the current folder: folders with 2 and 3
    // records give 5. The name is that of the first record found.
    size_t count = 0;
    TString name;
    bool named = false;
    for (const auto& [folder, records] : _recordsTable) {
        count += records.size();
        if (!named && !records.empty()) {
            name = records.front().first.Name();
            named = true;
        }
    }
    return TString::WithPluralRules(LocalizationTable(1), TString("N92"), static_cast<int64_t>(count),
                                    TAsNumber(), name, TString(), TString(), TString());
}

// -- The delegate.

RV_TNewAliasOperationDelegate* RV_TNewAliasOperationDelegate::makeDelegate() {
    auto* delegate = static_cast<RV_TNewAliasOperationDelegate*>(
        (new RV_TNewAliasOperationDelegate)->initPriv()->autorelease());
    delegate->setAllowInteraction(true);
    return delegate;
}

int32_t RV_TNewAliasOperationDelegate::asyncNodeOperation_errorNotification_error_reply(
    RV_IAsyncNodeOperation* op, TOperationMonitor* monitor, OperationErrorRecord* record,
    NodeEventReply* reply) {
    // With interaction off the error goes unshown, but the answer is 0 either way, so the layer
    // sees no difference.
    if (_allowInteraction)
        (void)RV_TFileSystemOperationDelegate::asyncNodeOperation_errorNotification_error_reply(
            op, monitor, record, reply);
    return 0;
}

int32_t RV_TNewAliasOperationDelegate::asyncNodeOperation_uniqueNameProc_seedFileSuffix_reservedName(
    RV_IAsyncNodeOperation*, const TString& name, const TString& suffix, QOMutableString* reservedName) {
    // The layer reaches this through FileSysOpUniqueNameProc, because the class lists the
    // selector. It shares its numbering with new folders and always reports success.
    RV_TNewFolderOperationDelegate::NumberTakenName(name, suffix, reservedName);
    return 0;
}
