#include "Operations/RV_IAsyncNodeOperation.h"

#include "Platform/Object/QOCheck.h"
#include "Shared/CallOnMainThread.h"

#include <utility>

QO_DEFINE_PROTOCOL(IAsyncNodeOperationDelegateProtocol, {"aboutToTearDown"})

QO_DEFINE_CLASS(RV_IAsyncNodeOperation, QOObject)
QO_END_CLASS

namespace {

// The delegate's optional operations, by bit.
enum : uint32_t {
    kRespondsToStatus = 1,
    kRespondsToError = 2,
    kRespondsToSubStarted = 4,
    kRespondsToSubCompleted = 8,
    kRespondsToCompleted = 16,
};

// The monitor's status interval for these operations (its own default is 30).
constexpr uint32_t kStatusInterval = 15;
// Set in every record's options.
constexpr uint32_t kRecordOptionBit = 4;

} // namespace

// -- The record iterator.

TAsyncNodeOperationAssistant::TAsyncNodeOperationAssistant(RV_IAsyncNodeOperation* operation)
    : fOperation(operation) {}

OperationRecord* TAsyncNodeOperationAssistant::OperationIterFirstCallback(void* data) {
    if (!data) return nullptr;
    const TQORef<RV_IAsyncNodeOperation> op =
        static_cast<TAsyncNodeOperationAssistant*>(data)->fOperation.LockRef();
    return op ? op->operationIterFirst() : nullptr;
}

OperationRecord* TAsyncNodeOperationAssistant::OperationIterNextCallback(void* data) {
    if (!data) return nullptr;
    const TQORef<RV_IAsyncNodeOperation> op =
        static_cast<TAsyncNodeOperationAssistant*>(data)->fOperation.LockRef();
    return op ? op->operationIterNext() : nullptr;
}

// -- Creation.

RV_IAsyncNodeOperation* RV_IAsyncNodeOperation::operationWithNodes(const TRENodeVector& nodes) {
    return static_cast<RV_IAsyncNodeOperation*>(
        (new RV_IAsyncNodeOperation)->initWithNodes(nodes)->autorelease());
}

RV_IAsyncNodeOperation* RV_IAsyncNodeOperation::initWithNodes(const TRENodeVector& nodes) {
    _operationAssistant = std::make_shared<TAsyncNodeOperationAssistant>(this);
    _operationMonitor.fMonitor.fStatusInterval = kStatusInterval;
    _operationMonitor.fMonitor.fStatus = &_status;
    _status.fItemsTotal = static_cast<int64_t>(nodes.size());
    _status.fFSItemsTotal = static_cast<int64_t>(nodes.size());
    _operationIterator = OperationIterator{_operationAssistant.get(),
                                           &TAsyncNodeOperationAssistant::OperationIterFirstCallback,
                                           &TAsyncNodeOperationAssistant::OperationIterNextCallback};
    configureForNodes(nodes);
    return this;
}

RV_IAsyncNodeOperation::~RV_IAsyncNodeOperation() {
    setDelegate(nullptr);
    // A layer operation still running is ended (its records are ours).
    if (_operationRef) NodeDisposeOperation(_operationRef);
    _operationAssistant.reset();
}

// -- Delegate.

IAsyncNodeOperationDelegateProtocol* RV_IAsyncNodeOperation::delegate() const {
    return _weakDelegate.Lock();
}

void RV_IAsyncNodeOperation::setDelegate(IAsyncNodeOperationDelegateProtocol* delegate) {
    IAsyncNodeOperationDelegateProtocol* current = _weakDelegate.Lock();
    if (delegate && current == delegate) return;
    _weakDelegate = TQOWeakPtr<IAsyncNodeOperationDelegateProtocol>(delegate);
    _respondsToFlags = 0;
    if (!delegate) return;
    const QOObject* object = delegate->qoObject();
    const auto bit = [&](const char* selector, uint32_t value) {
        if (object->respondsToSelector(QOSel(selector))) _respondsToFlags |= value;
    };
    bit("asyncNodeOperation:statusNotification:", kRespondsToStatus);
    bit("asyncNodeOperation:errorNotification:error:reply:", kRespondsToError);
    bit("asyncNodeOperation:subOperationStarted:", kRespondsToSubStarted);
    bit("asyncNodeOperation:subOperationCompleted:targetNode:", kRespondsToSubCompleted);
    bit("asyncNodeOperation:completedNotification:", kRespondsToCompleted);
}

TString RV_IAsyncNodeOperation::firstNodeName() const {
    return _nodes.empty() ? TString() : _nodes.front().Name();
}

// -- Records.

void RV_IAsyncNodeOperation::configureForNodes(const TRENodeVector& nodes) {
    if (&nodes != &_nodes) _nodes = nodes;
    _operationRecordList.clear();
    _operationRecordList.reserve(_nodes.size());
    for (size_t i = 0; i < _nodes.size(); ++i) {
        TOperationRecord record;
        configureOperationRecord_forIndex(record, i);
        record.Record().fOptions |= kRecordOptionBit;
        _operationRecordList.push_back(std::move(record));
    }
    resetOperationRecordIter();
}

void RV_IAsyncNodeOperation::configureOperationRecord_forIndex(TOperationRecord& record, size_t index) {
    configureOperationRecord_forNode(record, _nodes[index].GetFileOpNode());
}

void RV_IAsyncNodeOperation::configureOperationRecord_forNode(TOperationRecord&, const TRENode&) {}

OperationRecord* RV_IAsyncNodeOperation::operationIterFirst() {
    resetOperationRecordIter();
    return operationIterNext();
}

OperationRecord* RV_IAsyncNodeOperation::operationIterNext() {
    if (_operationRecordIter >= _operationRecordList.size()) return nullptr;
    TOperationRecord& record = _operationRecordList[_operationRecordIter++];
    // An invalid record ends the iteration.
    return record.IsValid() ? &record.Record() : nullptr;
}

// -- Starting.

OperationCallbacks RV_IAsyncNodeOperation::MakeCallbacks() {
    const TQOWeakPtr<RV_IAsyncNodeOperation> weak(this);
    // Each report is copied and queued to the main thread without waiting (run in place on the
    // main thread); there it is dropped when the operation is gone.
    const auto onMain = [weak](auto&& work) {
        CallOnMainThread([weak, work = std::move(work)]() mutable {
            if (const TQORef<RV_IAsyncNodeOperation> op = weak.LockRef()) work(*op);
        });
    };
    const OperationMonitor* monitor = &_operationMonitor.fMonitor;
    OperationCallbacks callbacks;
    callbacks.fStatus = [onMain](OperationStatus status) {
        onMain([status](RV_IAsyncNodeOperation& op) {
            op._status = status;
            op.handleStatusNotification();
        });
    };
    callbacks.fCompleted = [onMain] {
        onMain([](RV_IAsyncNodeOperation& op) { op.handleCompletedNotification(); });
    };
    // The records are copied: the layer's live only as long as its operation, which a cancel ends.
    callbacks.fWarning = [onMain, monitor](OperationErrorRecord* record) {
        if (!record) return;
        const NodeOperationEventRef event = monitor->fPendingEvent;
        onMain([copy = *record, event](RV_IAsyncNodeOperation& op) mutable {
            op.fPendingEvent = event;
            op.handleWarningNotification(&copy);
        });
    };
    callbacks.fConflict = [](OperationErrorRecord*, const OperationIterator*) {};
    callbacks.fError = [onMain, monitor](OperationErrorRecord* record, const OperationIterator*) {
        if (!record) return;
        const NodeOperationEventRef event = monitor->fPendingEvent;
        onMain([copy = *record, event](RV_IAsyncNodeOperation& op) mutable {
            op.fPendingEvent = event;
            op.handleErrorNotification(&copy);
        });
    };
    callbacks.fSuboperationStarted = [onMain](uint32_t code) {
        onMain([code](RV_IAsyncNodeOperation& op) { op.handleSuboperationStarted(code); });
    };
    callbacks.fSuboperationCompleted = [onMain](uint32_t code, NodeRef node) {
        // The reference is the callee's: taken over by the node.
        onMain([code, target = TRENode(node, false)](RV_IAsyncNodeOperation& op) {
            op.handleSuboperationCompleted_targetNode(code, target);
        });
    };
    return callbacks;
}

int32_t RV_IAsyncNodeOperation::startOperation() {
    QO_DEBUG_CHECK(IsMainThread(), "node operations start on the main thread");
    const TString prompt = authorizationPrompt();
    const OperationCallbacks callbacks = MakeCallbacks();
    const OperationSource source{_operationIterator, &_operationMonitor.fMonitor};
    const OSStatus status =
        NodeTLCreateOperation(&source, &_operationRef, &callbacks, prompt.StringRef(), 0, _options);
    // The operation keeps itself while the layer works for it, until its end is reported.
    if (status == 0) setSelfReference(this);
    return status;
}

int32_t RV_IAsyncNodeOperation::cancelCurrentSuboperation() {
    return NodeCancelOperation(_operationRef);
}

// -- Main-thread handlers.

int32_t RV_IAsyncNodeOperation::PostReply(NodeOperationEventRef event, uint32_t resolution, int32_t status) {
    const NodeEventReply reply{event, resolution, status};
    return NodeEventPostReply(&reply);
}

int32_t RV_IAsyncNodeOperation::handleStatusNotification() {
    IAsyncNodeOperationDelegateProtocol* d = delegate();
    if (!d || !(_respondsToFlags & kRespondsToStatus)) return 0;
    return d->asyncNodeOperation_statusNotification(this, &_operationMonitor);
}

int32_t RV_IAsyncNodeOperation::handleErrorNotification(OperationErrorRecord* record) {
    NodeEventReply reply{fPendingEvent, record ? record->fResolution : 0, 0};
    IAsyncNodeOperationDelegateProtocol* d = delegate();
    if (d && record && (_respondsToFlags & kRespondsToError))
        (void)d->asyncNodeOperation_errorNotification_error_reply(this, &_operationMonitor, record, &reply);
    return NodeEventPostReply(&reply);
}

int32_t RV_IAsyncNodeOperation::handleWarningNotification(OperationErrorRecord* record) {
    const std::optional<bool> stop = record ? TNodeTask::WarningNotification(*record) : std::nullopt;
    if (!stop) return handleErrorNotification(record);
    if (*stop) {
        record->fResolution = kNodeResolutionStop;
        PostReply(fPendingEvent, kNodeResolutionStop, kNodeUserCanceledErr);
        return kNodeUserCanceledErr;
    }
    record->fResolution = kNodeResolutionNone;
    PostReply(fPendingEvent, kNodeResolutionNone, 0);
    return 0;
}

int32_t RV_IAsyncNodeOperation::handleSuboperationStarted(uint32_t code) {
    IAsyncNodeOperationDelegateProtocol* d = delegate();
    if (!d || !(_respondsToFlags & kRespondsToSubStarted)) return 0;
    return d->asyncNodeOperation_subOperationStarted(this, code);
}

int32_t RV_IAsyncNodeOperation::handleSuboperationCompleted_targetNode(uint32_t code, const TRENode& node) {
    IAsyncNodeOperationDelegateProtocol* d = delegate();
    if (!d || !(_respondsToFlags & kRespondsToSubCompleted)) return 0;
    return d->asyncNodeOperation_subOperationCompleted_targetNode(this, code, node);
}

int32_t RV_IAsyncNodeOperation::handleCompletedNotification() {
    // Held for the length of this call: the self reference may be the last one.
    const TQORef<RV_IAsyncNodeOperation> hold(this);
    if (_operationRef) {
        NodeDisposeOperation(_operationRef);
        _operationRef = nullptr;
    }
    IAsyncNodeOperationDelegateProtocol* d = delegate();
    if (d && (_respondsToFlags & kRespondsToCompleted))
        (void)d->asyncNodeOperation_completedNotification(this, &_operationMonitor);
    setDelegate(nullptr);
    _selfReference = TQORef<QOObject>();
    return 0;
}
