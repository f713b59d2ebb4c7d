/*
 * Carries requests to the node layer and brings its questions and reports back to a delegate. The
 * first sub-operation starts the layer's operation, and each request hands over the operation
 * object as context, through which the layer's name question finds its way to the delegate.
 * Cancelling ends and disposes of the layer's operation, then reports completion. A delegate made
 * here keeps itself alive until completion or until its operation is destroyed, whichever comes
 * first. The rename operation reuses all of this with its own records, prompt and delegate.
 */
#include "Operations/RV_TFileSystemOperation.h"

#include "Operations/RV_TRenameOperationDelegate.h"
#include "Operations/UAlerts.h"
#include "Platform/Object/QOString.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/FileNames.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TRunSoon.h"

QO_DEFINE_PROTOCOL(TFileSystemOperationDelegateProtocol, {},
                   {IAsyncNodeOperationDelegateProtocol::Protocol()})

QO_DEFINE_CLASS(RV_TFileSystemOperation, RV_IAsyncNodeOperation)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TRenameOperation, RV_TFileSystemOperation)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TFileSystemOperationDelegate, QOObject)
QO_ADOPTS(TFileSystemOperationDelegateProtocol)
QO_ADOPTS(TMarkTornDown)
QO_RESPONDS("asyncNodeOperation:errorNotification:error:reply:")
QO_RESPONDS("asyncNodeOperation:completedNotification:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_END_CLASS

namespace {

// The client context's functions: the layer holds the operation while it uses the context. The
// last release always happens on the main thread.
void RetainOperation(void* info) {
    if (info) static_cast<RV_TFileSystemOperation*>(info)->retain();
}

void ReleaseOperation(void* info) {
    if (!info) return;
    auto* op = static_cast<RV_TFileSystemOperation*>(info);
    // A last release runs the operation's destructor, which may tear down its delegate, and both
    // belong to the main thread.
    if (IsMainThread()) {
        op->release(); // balances RetainOperation
        return;
    }
    // Adopted by the holder: the release that balances RetainOperation happens on the main thread.
    TRunSoon::Post([held = AdoptQORef(op)] {});
}

} // namespace

// -- The operation.

RV_TFileSystemOperation*
RV_TFileSystemOperation::operationWithNodes_delegate(const TRENodeVector& nodes,
                                                     TFileSystemOperationDelegateProtocol* delegate) {
    return static_cast<RV_TFileSystemOperation*>(
        (new RV_TFileSystemOperation)->initWithNodes_delegate(nodes, delegate)->autorelease());
}

RV_TFileSystemOperation*
RV_TFileSystemOperation::initWithNodes_delegate(const TRENodeVector& nodes,
                                                TFileSystemOperationDelegateProtocol* delegate) {
    RV_IAsyncNodeOperation::initWithNodes(nodes);
    // The destructor reads this to tear down only a delegate made here; one passed in by the
    // caller is left alone.
    fMadeItsDelegate = !delegate;
    // makeDelegate is virtual, so rename and alias operations get a delegate of their own kind
    // from this shared initialiser.
    RV_IAsyncNodeOperation::setDelegate(delegate ? delegate : makeDelegate());
    return this;
}

RV_TFileSystemOperation::~RV_TFileSystemOperation() {
    // A delegate made here holds itself until the operation completes; an operation let go
    // without ever completing (never started) lets its delegate go with it.
    if (fMadeItsDelegate)
        if (TFileSystemOperationDelegateProtocol* d = delegate()) d->aboutToTearDown();
}

TFileSystemOperationDelegateProtocol* RV_TFileSystemOperation::makeDelegate() {
    return RV_TFileSystemOperationDelegate::makeDelegate();
}

TFileSystemOperationDelegateProtocol* RV_TFileSystemOperation::delegate() const {
    IAsyncNodeOperationDelegateProtocol* d = RV_IAsyncNodeOperation::delegate();
    // The base class keeps the delegate under its wider protocol, so it is cast through its
    // object. Callers have to be ready for null.
    return d ? qo_protocol_cast<TFileSystemOperationDelegateProtocol>(d->qoObject()) : nullptr;
}

// Only the type is set here. Source and destination are left to the overrides, which call up the
// chain before setting their own nodes.
void RV_TFileSystemOperation::configureOperationRecord_forNode(TOperationRecord& record, const TRENode&) {
    record.Record().fType = kNodeOperationFileSystem;
}

int32_t
RV_TFileSystemOperation::startSuboperation_string_propertyList(uint32_t code, const TString* string,
                                                               const TRENodePropertyList& properties) {
    return startSuboperation_string_propertyList_target(code, string, properties, TRENode());
}

int32_t RV_TFileSystemOperation::startSuboperation_string_propertyList_target(
    uint32_t code, const TString* string, const TRENodePropertyList& properties, const TRENode& target) {
    // Callers need not start the operation themselves: it is started on demand, and later requests
    // use the same _operationRef until it is cleared.
    if (!_operationRef) (void)startOperation();
    TFileSystemOperationDelegateProtocol* d = delegate();
    // The protocol has a default body that just answers -50, so a call could not tell whether the
    // delegate really makes names. The selector tells: the default delegate does not list it, and
    // the layer then gets no name function at all.
    const bool asksNames = d && d->qoObject()->respondsToSelector(
                                    QOSel("asyncNodeOperation:uniqueNameProc:seedFileSuffix:reservedName:"));
    // Kept in a local because the request below uses its StringRef. A null string is passed on as
    // null, not as an empty name.
    const TString stored = string ? FileNameInStoredForm(*string) : TString();
    const NodeClientContext context{this, &RetainOperation, &ReleaseOperation};
    return NodeRequestSuboperationWithStringAndNode(_operationRef, code,
                                                    string ? stored.StringRef() : nullptr,
                                                    asksNames ? &FileSysOpUniqueNameProc : nullptr, &context,
                                                    target.GetNodeRef(), properties.GetPropertyListRef());
}

int32_t RV_TFileSystemOperation::uniqueNameProc_seedFileSuffix_reservedName(const TString& name,
                                                                            const TString& suffix,
                                                                            QOMutableString* reservedName) {
    // Without a delegate the answer is -50 and reservedName is left as it came.
    TFileSystemOperationDelegateProtocol* d = delegate();
    if (!d) return -50;
    return d->asyncNodeOperation_uniqueNameProc_seedFileSuffix_reservedName(this, name, suffix, reservedName);
}

int32_t RV_TFileSystemOperation::cancelOperation() {
    // Counted before the test below, so a cancel with nothing to end is counted too.
    ++fCancelCount;
    if (!_operationRef) return 0;
    const OSStatus status =
        NodeRequestSuboperationWithStringAndNode(_operationRef, kEndOperation, nullptr, nullptr, nullptr,
                                                 nullptr, TRENodePropertyList().GetPropertyListRef());
    NodeDisposeOperation(_operationRef);
    // Cleared before completion is reported: a cancelOperation sent from a completion handler then
    // finds no operation and answers 0, where a stale reference would be disposed of a second
    // time.
    _operationRef = nullptr;
    // A disposed operation reports nothing more: its end is the completion.
    handleCompletedNotification();
    return status;
}

OSStatus FileSysOpUniqueNameProc(KFStringRef name, KFStringRef suffix, const NodeClientContext* context,
                                 QOMutableString** outName) {
    if (!outName) return -50;
    // The layer calls this on its own thread, so whatever the delegate autoreleases while making
    // the name is let go when the function returns.
    QOAutoreleasePool pool;
    QOMutableString* fresh = QOMutableString::newMutableString();
    *outName = fresh; // the layer takes it over
    // By now outName is already filled, so the caller also gets a string, perhaps an empty one,
    // along with a failing status.
    auto* op = context ? static_cast<RV_TFileSystemOperation*>(context->fInfo) : nullptr;
    if (!op) return -50;
    return op->uniqueNameProc_seedFileSuffix_reservedName(TString(name), TString(suffix), fresh);
}

// -- The rename operation.

RV_TRenameOperation*
RV_TRenameOperation::operationWithNodes_delegate(const TRENodeVector& nodes,
                                                 TFileSystemOperationDelegateProtocol* delegate) {
    return static_cast<RV_TRenameOperation*>(
        (new RV_TRenameOperation)->initWithNodes_delegate(nodes, delegate)->autorelease());
}

TFileSystemOperationDelegateProtocol* RV_TRenameOperation::makeDelegate() {
    return RV_TRenameOperationDelegate::makeDelegate();
}

void RV_TRenameOperation::configureOperationRecord_forNode(TOperationRecord& record, const TRENode& node) {
    RV_TFileSystemOperation::configureOperationRecord_forNode(record, node);
    record.SetSourceNode(node);
    record.SetDestinationNode(TRENode());
}

void RV_TRenameOperation::setUpOperationRecordForIndex_withName_andExtensionState(size_t index,
                                                                                  const TString& name,
                                                                                  int32_t extensionState) {
    // An index without a record is ignored, so the records must have been made before names are
    // given to them.
    if (index >= _operationRecordList.size()) return;
    TRENodePropertyList list;
    list.SetPropertyAsString(kNodePropertyName, name);
    // kTriStateOn writes 'hext' as true and any other state that is set writes it as false. With
    // kTriStateNotSet the property is left out, which is different from false: the rename then
    // leaves it alone.
    if (extensionState != kTriStateNotSet) list.SetPropertyAsBool('hext', extensionState == kTriStateOn);
    _operationRecordList[index].SetPropertyList(list.GetPropertyListRef());
}

TString RV_TRenameOperation::authorizationPrompt() const {
    return TString::WithPluralRules(LocalizationTable(1), TString("RN40"),
                                    static_cast<int64_t>(_nodes.size()), TAsNumber(), firstNodeName(),
                                    TString(), TString(), TString());
}

// -- The default delegate.

RV_TFileSystemOperationDelegate* RV_TFileSystemOperationDelegate::makeDelegate() {
    return static_cast<RV_TFileSystemOperationDelegate*>(
        (new RV_TFileSystemOperationDelegate)->initPriv()->autorelease());
}

RV_TFileSystemOperationDelegate* RV_TFileSystemOperationDelegate::initPriv() {
    // The object is handed out autoreleased, so this reference is what keeps it alive once the
    // pool drains. It is a deliberate cycle that aboutToTearDown has to break.
    setSelfReference(this);
    return this;
}

int32_t RV_TFileSystemOperationDelegate::asyncNodeOperation_errorNotification_error_reply(
    RV_IAsyncNodeOperation*, TOperationMonitor*, OperationErrorRecord* record, NodeEventReply*) {
    // The record must not be null. The node is built from its POSIX path just for the alert, and
    // the reply is not written.
    const TRENode node(TString(record->fPath), kKFURLPOSIXPathStyle, 0);
    UAlerts::DisplayStdError(record->fStatus, node, false);
    return 0;
}

int32_t RV_TFileSystemOperationDelegate::asyncNodeOperation_completedNotification(RV_IAsyncNodeOperation*,
                                                                                  TOperationMonitor*) {
    aboutToTearDown();
    return 0;
}

void RV_TFileSystemOperationDelegate::aboutToTearDown() {
    // Both the completion and the operation's destructor can call this. MarkTornDown answers true
    // when the mark was already there, so the second call does nothing.
    if (MarkTornDown(this)) return;
    // This may drop the last reference and destroy the object, so no member may be used after it.
    _selfReference = TQORef<QOObject>();
}
