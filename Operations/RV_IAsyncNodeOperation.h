// Asynchronous node operations: one long-lived operation of the node layer
// (Platform/NodeServices/NodeOperations.h) asked for a series of sub-operations. The layer works
// on its own threads and reports through closures; each report is copied and queued to the main
// thread, where the operation hands it to its delegate. The operation holds itself from creation
// until the layer reports its end.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TNodeTask.h"
#include "Operations/TOperationRecord.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>
#include <memory>
#include <vector>

class RV_IAsyncNodeOperation;
class TAsyncNodeOperationAssistant;

// What an operation tells its delegate, on the main thread. Each optional operation answers a
// status; the operation asks respondsToSelector before it sends one.
class IAsyncNodeOperationDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(IAsyncNodeOperationDelegateProtocol)
public:
    // Required ("aboutToTearDown").
    virtual void aboutToTearDown() = 0;
    // "asyncNodeOperation:statusNotification:"
    virtual int32_t asyncNodeOperation_statusNotification(RV_IAsyncNodeOperation*, TOperationMonitor*) {
        return 0;
    }
    // "asyncNodeOperation:errorNotification:error:reply:": the reply may be changed.
    virtual int32_t asyncNodeOperation_errorNotification_error_reply(RV_IAsyncNodeOperation*,
                                                                     TOperationMonitor*,
                                                                     OperationErrorRecord*, NodeEventReply*) {
        return 0;
    }
    // "asyncNodeOperation:subOperationStarted:"
    virtual int32_t asyncNodeOperation_subOperationStarted(RV_IAsyncNodeOperation*, uint32_t) { return 0; }
    // "asyncNodeOperation:subOperationCompleted:targetNode:"
    virtual int32_t asyncNodeOperation_subOperationCompleted_targetNode(RV_IAsyncNodeOperation*, uint32_t,
                                                                        const TRENode&) {
        return 0;
    }
    // "asyncNodeOperation:completedNotification:"
    virtual int32_t asyncNodeOperation_completedNotification(RV_IAsyncNodeOperation*, TOperationMonitor*) {
        return 0;
    }
};

class RV_IAsyncNodeOperation : public QOObject {
    QO_CLASS(RV_IAsyncNodeOperation, QOObject)
public:
    // A new operation for the nodes (autoreleased; it holds itself until it completes).
    static RV_IAsyncNodeOperation* operationWithNodes(const TRENodeVector& nodes);
    RV_IAsyncNodeOperation* initWithNodes(const TRENodeVector& nodes);

    IAsyncNodeOperationDelegateProtocol* delegate() const;
    // A different delegate recomputes which optional operations it answers (none for nothing).
    void setDelegate(IAsyncNodeOperationDelegateProtocol* delegate);

    const TRENodeVector& nodes() const { return _nodes; }
    // The display name of the first node; empty without nodes.
    TString firstNodeName() const;
    // The text the layer shows when it must ask for administrator rights; empty here.
    virtual TString authorizationPrompt() const { return TString(); }

    // Creates the layer's operation; its status.
    int32_t startOperation();
    int32_t cancelCurrentSuboperation();
    // Not supported here: -50.
    virtual int32_t cancelOperation() { return -50; }

    // Rebuilds one record per node (configureOperationRecord_forIndex), each with option bit 4.
    void configureForNodes(const TRENodeVector& nodes);
    virtual void configureOperationRecord_forIndex(TOperationRecord& record, size_t index);
    virtual void configureOperationRecord_forNode(TOperationRecord& record, const TRENode& node);
    OperationRecord* operationIterFirst();
    OperationRecord* operationIterNext();
    void resetOperationRecordIter() { _operationRecordIter = 0; }

    // The main-thread handlers of the layer's reports.
    int32_t handleStatusNotification();
    int32_t handleErrorNotification(OperationErrorRecord* record);
    int32_t handleWarningNotification(OperationErrorRecord* record);
    int32_t handleSuboperationStarted(uint32_t code);
    virtual int32_t handleSuboperationCompleted_targetNode(uint32_t code, const TRENode& node);
    int32_t handleCompletedNotification();

    uint32_t options() const { return _options; }
    void setOptions(uint32_t options) { _options = options; }
    QOObject* selfReference() const { return _selfReference.get(); }
    void setSelfReference(QOObject* object) { _selfReference = TQORef<QOObject>(object); }

    // Tests: the records, the responds-to bits, the last status and whether a layer operation exists.
    std::vector<TOperationRecord>& operationRecordList() { return _operationRecordList; }
    uint32_t _respondsToFlagsForTesting() const { return _respondsToFlags; }
    const OperationStatus& _statusForTesting() const { return _status; }
    bool _hasLayerOperationForTesting() const { return _operationRef != nullptr; }

protected:
    ~RV_IAsyncNodeOperation() override;

    NodeOperationRef _operationRef = nullptr;
    TOperationMonitor _operationMonitor;
    std::vector<TOperationRecord> _operationRecordList;
    TRENodeVector _nodes;
    std::shared_ptr<TAsyncNodeOperationAssistant> _operationAssistant;
    OperationIterator _operationIterator;
    size_t _operationRecordIter = 0;
    OperationStatus _status;
    TQOWeakPtr<IAsyncNodeOperationDelegateProtocol> _weakDelegate;
    uint32_t _respondsToFlags = 0;
    uint32_t _options = 0;
    TQORef<QOObject> _selfReference;

private:
    OperationCallbacks MakeCallbacks();
    // Posts the reply to the event the layer named when it reported.
    int32_t PostReply(NodeOperationEventRef event, uint32_t resolution, int32_t status);
    // The event awaiting a reply, read on the layer's thread as it reported.
    NodeOperationEventRef fPendingEvent = nullptr;
};

// The object behind the record iterator the layer pulls records from: a weak reference to the
// operation, so that a late pull of a vanished operation finds nothing.
class TAsyncNodeOperationAssistant : public std::enable_shared_from_this<TAsyncNodeOperationAssistant> {
public:
    explicit TAsyncNodeOperationAssistant(RV_IAsyncNodeOperation* operation);

    static OperationRecord* OperationIterFirstCallback(void* data);
    static OperationRecord* OperationIterNextCallback(void* data);

private:
    TQOWeakPtr<RV_IAsyncNodeOperation> fOperation;
};
