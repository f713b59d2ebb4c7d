/*
 * Keeps a layer record and its three nodes in step while the whole is filled, copied and cleared.
 * The record's source and destination references are borrowed from the node members, while the
 * owned nodes and the property list belong to the record and go in ReleaseOwned. Every copy runs
 * through SetOpRecord, which sorts the borrowed from the owned.
 */
#include "Operations/TOperationRecord.h"

#include "Platform/NodeServices/NodePropertyList.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// The layer's records are handed back by address: the whole record starts with the layer's.
static_assert(std::is_standard_layout_v<TOperationRecord>);

TOperationRecord* TOperationRecord::From(OperationRecord* record) {
    static_assert(offsetof(TOperationRecord, fRecord) == 0);
    return reinterpret_cast<TOperationRecord*>(record);
}

const TOperationRecord* TOperationRecord::From(const OperationRecord* record) {
    return reinterpret_cast<const TOperationRecord*>(record);
}

TOperationRecord::TOperationRecord(const TRENode& source, const TRENode& destination,
                                   NodePropertyListRef propertyList, uint32_t operationType) {
    SetSourceNode(source);
    SetDestinationNode(destination);
    fRecord.fPropertyList = propertyList ? NodePropertyListCreateCopy(propertyList) : nullptr;
    fRecord.fType = operationType;
}

TOperationRecord::TOperationRecord(const TOperationRecord& other) {
    SetOpRecord(other.fRecord);
}

TOperationRecord& TOperationRecord::operator=(const TOperationRecord& other) {
    if (this != &other) {
        // The other's references are taken before this record's go.
        const TOperationRecord copy(other);
        Clear();
        SetOpRecord(copy.fRecord);
    }
    return *this;
}

TOperationRecord::~TOperationRecord() {
    ReleaseOwned();
}

void TOperationRecord::ReleaseOwned() {
    for (NodeRef& owned : fRecord.fOwned) {
        if (owned) DisposeNode(owned);
        owned = nullptr;
    }
    if (fRecord.fPropertyList) NodeDisposePropertyList(fRecord.fPropertyList);
    fRecord.fPropertyList = nullptr;
}

void TOperationRecord::SetOpRecord(const OperationRecord& record) {
    // Without this test ReleaseOwned would dispose the very references about to be copied.
    if (&record == &fRecord) return;
    ReleaseOwned();
    // The raw copy brings over handles this record does not own yet, so the lines below must
    // count, duplicate or replace them before anything can release them.
    std::memcpy(static_cast<void*>(&fRecord), &record, sizeof fRecord);
    for (NodeRef& owned : fRecord.fOwned)
        if (owned) CopyNodeRef(owned);
    if (fRecord.fPropertyList) fRecord.fPropertyList = NodePropertyListCreateCopy(fRecord.fPropertyList);
    SetSourceNode(TRENode(record.fSource, true));
    SetDestinationNode(TRENode(record.fDestination, true));
}

void TOperationRecord::Clear() {
    fSourceNode = TRENode();
    fDestinationNode = TRENode();
    fParentNode = TRENode();
    // Released before the record is overwritten, or the handles would be lost.
    ReleaseOwned();
    fRecord = OperationRecord();
}

void TOperationRecord::SetSourceNode(const TRENode& node) {
    fSourceNode = node;
    fParentNode = node ? node.GetParent() : TRENode();
    // Read from the member, not the argument, so the reference lasts as long as this record holds
    // the node.
    fRecord.fSource = fSourceNode.GetNodeRef();
}

void TOperationRecord::SetDestinationNode(const TRENode& node) {
    fDestinationNode = node;
    fRecord.fDestination = fDestinationNode.GetNodeRef();
}

void TOperationRecord::SetPropertyList(NodePropertyListRef propertyList) {
    // Copied before the old list is disposed, so the record's own list may be passed in.
    NodePropertyListRef copy = propertyList ? NodePropertyListCreateCopy(propertyList) : nullptr;
    if (fRecord.fPropertyList) NodeDisposePropertyList(fRecord.fPropertyList);
    fRecord.fPropertyList = copy;
}

// Only the type and the two references count: with a null source and a set destination,
// kNodeOperationFileSystem passes and the default case fails.
bool TOperationRecord::IsValid() const {
    const bool source = fRecord.fSource != nullptr;
    const bool destination = fRecord.fDestination != nullptr;
    switch (fRecord.fType) {
    case kNodeOperationDuplicate:
    case kNodeOperationDeleteNow:
    case kNodeOperationStampTags:
        return source;
    case kNodeOperationFileSystem:
        return source || destination;
    default:
        return source && destination;
    }
}
