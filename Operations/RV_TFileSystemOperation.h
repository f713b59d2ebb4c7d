// File-system operations: an asynchronous node operation (RV_IAsyncNodeOperation.h) of the node
// layer's type 11, asked for sub-operations by code (20 rename, 21 new folder, 22 alias, the end),
// each with a string, a property list and a target node; the delegate may invent unique names.
// The default delegate shows each error through the alert service. Main thread only, but for
// FileSysOpUniqueNameProc and the client-context functions, which the layer calls on its thread.
#pragma once

#include "Nodes/TRENodePropertyList.h"
#include "Operations/RV_IAsyncNodeOperation.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <cstdint>

class QOMutableString;

// The file-system delegate adds the unique-name question.
class TFileSystemOperationDelegateProtocol : public virtual IAsyncNodeOperationDelegateProtocol {
    QO_PROTOCOL(TFileSystemOperationDelegateProtocol)
public:
    // "asyncNodeOperation:uniqueNameProc:seedFileSuffix:reservedName:": fills `reservedName` with
    // a name to try in place of `name`; a status. Called on the layer's thread.
    virtual int32_t asyncNodeOperation_uniqueNameProc_seedFileSuffix_reservedName(
        RV_IAsyncNodeOperation*, const TString& name, const TString& suffix, QOMutableString* reservedName) {
        (void)name;
        (void)suffix;
        (void)reservedName;
        return -50;
    }
};

class RV_TFileSystemOperation : public RV_IAsyncNodeOperation {
    QO_CLASS(RV_TFileSystemOperation, RV_IAsyncNodeOperation)
public:
    // The sub-operation codes.
    static constexpr uint32_t kRename = 20;
    static constexpr uint32_t kNewFolder = 21;
    static constexpr uint32_t kMakeAlias = 22;
    static constexpr uint32_t kEndOperation = 0xFFFFFFFF;

    // A new operation for the nodes (autoreleased); without a delegate, makeDelegate's.
    static RV_TFileSystemOperation*
    operationWithNodes_delegate(const TRENodeVector& nodes, TFileSystemOperationDelegateProtocol* delegate);
    RV_TFileSystemOperation* initWithNodes_delegate(const TRENodeVector& nodes,
                                                    TFileSystemOperationDelegateProtocol* delegate);
    RV_TFileSystemOperation* initWithNodes(const TRENodeVector& nodes) {
        return initWithNodes_delegate(nodes, nullptr);
    }
    // No nodes and no delegate: the operation an inline name editor holds before a rename starts.
    RV_TFileSystemOperation* init() {
        RV_IAsyncNodeOperation::initWithNodes(TRENodeVector{});
        return this;
    }

    // A new delegate of this operation's kind (autoreleased; it holds itself until torn down).
    virtual TFileSystemOperationDelegateProtocol* makeDelegate();

    TFileSystemOperationDelegateProtocol* delegate() const;

    void configureOperationRecord_forNode(TOperationRecord& record, const TRENode& node) override;
    int32_t startSuboperation_string_propertyList(uint32_t code, const TString* string,
                                                  const TRENodePropertyList& properties);
    int32_t startSuboperation_string_propertyList_target(uint32_t code, const TString* string,
                                                         const TRENodePropertyList& properties,
                                                         const TRENode& target);
    int32_t uniqueNameProc_seedFileSuffix_reservedName(const TString& name, const TString& suffix,
                                                       QOMutableString* reservedName);

    // Ends the layer's operation (the end sub-operation, then its disposal) and answers the
    // request's status; 0 when there is none. The end is then reported as the completion.
    int32_t cancelOperation() override;

    // Tests: how many times cancelOperation was sent.
    int _cancelCount() const { return fCancelCount; }

protected:
    ~RV_TFileSystemOperation() override;

private:
    int fCancelCount = 0;
    bool fMadeItsDelegate = false; // the delegate is makeDelegate's, not the caller's
};

// The unique-name function handed to the layer: asks the context's operation for a name.
OSStatus FileSysOpUniqueNameProc(KFStringRef name, KFStringRef suffix, const NodeClientContext* context,
                                 QOMutableString** outName);

// The default delegate: each error is shown as the standard message about its item; it holds
// itself until the operation completes.
class RV_TFileSystemOperationDelegate : public QOObject,
                                        public virtual TFileSystemOperationDelegateProtocol,
                                        public TMarkTornDown {
    QO_CLASS(RV_TFileSystemOperationDelegate, QOObject)
public:
    static RV_TFileSystemOperationDelegate* makeDelegate(); // autoreleased
    RV_TFileSystemOperationDelegate* initPriv();

    int32_t asyncNodeOperation_errorNotification_error_reply(RV_IAsyncNodeOperation* op,
                                                             TOperationMonitor* monitor,
                                                             OperationErrorRecord* record,
                                                             NodeEventReply* reply) override;
    int32_t asyncNodeOperation_completedNotification(RV_IAsyncNodeOperation* op,
                                                     TOperationMonitor* monitor) override;
    // Once: the self reference is let go.
    void aboutToTearDown() override;

    QOObject* selfReference() const { return _selfReference.get(); }
    void setSelfReference(QOObject* object) { _selfReference = TQORef<QOObject>(object); }
    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }

protected:
    ~RV_TFileSystemOperationDelegate() override = default;

private:
    bool _tornDown = false;
    TQORef<QOObject> _selfReference;
};

// The rename: sub-operation 20 renames every node of the operation to the 'pnam' of its record
// (then sets its 'hext' when the record has one). Its delegate (RV_TRenameOperationDelegate.h)
// checks each name first; the rename action (TRenameAction.h) drives it.
class RV_TRenameOperation : public RV_TFileSystemOperation {
    QO_CLASS(RV_TRenameOperation, RV_TFileSystemOperation)
public:
    static RV_TRenameOperation* operationWithNodes_delegate(const TRENodeVector& nodes,
                                                            TFileSystemOperationDelegateProtocol* delegate);
    RV_TRenameOperation* init() {
        RV_TFileSystemOperation::init();
        return this;
    }

    // A new RV_TRenameOperationDelegate.
    TFileSystemOperationDelegateProtocol* makeDelegate() override;
    // Type 11, the node (with its parent) as source, no destination.
    void configureOperationRecord_forNode(TOperationRecord& record, const TRENode& node) override;
    // The index-th record gets 'pnam' = the name and, unless the state is not set, 'hext'.
    void setUpOperationRecordForIndex_withName_andExtensionState(size_t index, const TString& name,
                                                                 int32_t extensionState);
    // "RN40" in the plural form for the number of nodes, with the first node's display name.
    TString authorizationPrompt() const override;

protected:
    ~RV_TRenameOperation() override = default;
};
