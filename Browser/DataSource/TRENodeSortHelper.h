// Fetching the sorting data of many nodes at once. The records are the node-services library's
// 64-byte sort records: most are filled by one bulk call into the library, the rest (custom nodes,
// volumes, network nodes, cloud and sharing columns) by the comparator's own filler
// (TRENodeComparator::GetSortRecordForNode); each record then becomes a self-contained
// TNodeSortingData. Everything here runs on the caller's thread and belongs to the one call.
#pragma once

#include "Browser/DataSource/TNodeSortingData.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/NodeServices/NodeServices.h"

#include <cstddef>
#include <vector>

class TRENodeComparator;

// One 64-byte record, read as a property record or as an attribute record depending on the sort
// key. It holds one reference to its node, taken when it is made and given back when it ends; the
// owned values of either form are released by ReleasePropertySortRecord or
// ReleaseAttributeSortRecord (the record cannot tell its form itself).
struct LegacyNodeSortingRecord {
    // A cleared record without a node.
    LegacyNodeSortingRecord() noexcept;
    // A cleared record holding a new reference to the node.
    explicit LegacyNodeSortingRecord(const TRENode& node) noexcept;
    LegacyNodeSortingRecord(const LegacyNodeSortingRecord&) = delete;
    LegacyNodeSortingRecord& operator=(const LegacyNodeSortingRecord&) = delete;
    // Takes over all 64 bytes and leaves the other cleared, without a node.
    LegacyNodeSortingRecord(LegacyNodeSortingRecord&& other) noexcept;
    LegacyNodeSortingRecord& operator=(LegacyNodeSortingRecord&& other) noexcept;
    // Gives back the node reference only.
    ~LegacyNodeSortingRecord();

    // Releases the three strings of the property form and clears them.
    void ReleasePropertySortRecord() noexcept;
    // Releases the two names and two values of the attribute form and clears them.
    void ReleaseAttributeSortRecord() noexcept;

    NodeRef Node() const noexcept { return fProperty.node; }

    union {
        NodePropertySortRecord fProperty;
        _NodeAttributeRecord fAttribute;
    };
};
static_assert(sizeof(LegacyNodeSortingRecord) == 64, "the library's record size");

namespace TRENodeSortHelper {

// The records of a node vector, one per node in the order of the nodes. Ending the list releases
// every record's owned values (of the list's form) and then its node reference.
class TSortingRecordList {
public:
    TSortingRecordList(const TRENodeVector& nodes, bool propertyRecords);
    TSortingRecordList(const TSortingRecordList&) = delete;
    TSortingRecordList& operator=(const TSortingRecordList&) = delete;
    virtual ~TSortingRecordList();

    bool IsPropertyRecords() const noexcept { return fPropertyRecords; }
    std::vector<LegacyNodeSortingRecord>& Records() noexcept { return fRecords; }
    const std::vector<LegacyNodeSortingRecord>& Records() const noexcept { return fRecords; }
    size_t size() const noexcept { return fRecords.size(); }

private:
    std::vector<LegacyNodeSortingRecord> fRecords;
    bool fPropertyRecords;
};

// The sorting data of each node for the comparator's sort key, one element per node in the order
// of the nodes; empty for no nodes (without calling the library).
std::vector<TNodeSortingData> FetchSortingDataForNodes(const TRENodeVector& nodes,
                                                       const TRENodeComparator& comparator);

} // namespace TRENodeSortHelper
