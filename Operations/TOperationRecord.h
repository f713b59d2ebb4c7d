// TOperationRecord: one item of a node task's operation. It is the node layer's operation record
// (Platform/NodeServices/NodeOperations.h) followed by three nodes: the source, the destination
// and the source's parent. The record's source and destination references are those the two
// nodes hold; the property list and the three nodes the layer fills (the target last) are the
// record's own. The layer hands the records it was given back by their address, so the layer's
// record comes first and TOperationRecord::From finds the whole record again.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/NodeServices/NodeOperations.h"

#include <cstdint>

class TOperationRecord {
public:
    // Everything cleared.
    TOperationRecord() = default;
    // The source, its parent, the destination and the type; a copy of the property list (none
    // for null).
    TOperationRecord(const TRENode& source, const TRENode& destination, NodePropertyListRef propertyList,
                     uint32_t operationType);
    TOperationRecord(const TOperationRecord& other);
    TOperationRecord& operator=(const TOperationRecord& other);
    ~TOperationRecord();

    // Copies the layer's record, takes its own references to the owned nodes and the property
    // list, and takes the source, destination and parent from the record's references.
    void SetOpRecord(const OperationRecord& record);
    // The nil nodes, the owned nodes and the property list let go, the record zeroed.
    void Clear();
    void SetSourceNode(const TRENode& node);
    void SetDestinationNode(const TRENode& node);
    // The record's own copy of the list (none for null) in place of the one it had.
    void SetPropertyList(NodePropertyListRef propertyList);

    // Types 6, 10 and 15 need a source; 11 a source or a destination; every other both.
    bool IsValid() const;

    TRENode TargetNode() const { return TRENode(fRecord.fOwned[2], true); }
    const TRENode& SourceNode() const { return fSourceNode; }
    const TRENode& DestinationNode() const { return fDestinationNode; }
    const TRENode& ParentNode() const { return fParentNode; }

    OperationRecord& Record() { return fRecord; }
    const OperationRecord& Record() const { return fRecord; }
    // The whole record of a layer's record that is the first member of one.
    static TOperationRecord* From(OperationRecord* record);
    static const TOperationRecord* From(const OperationRecord* record);

private:
    void ReleaseOwned();

    OperationRecord fRecord;
    TRENode fSourceNode;
    TRENode fDestinationNode;
    TRENode fParentNode;
};
