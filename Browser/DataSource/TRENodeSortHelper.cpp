#include "Browser/DataSource/TRENodeSortHelper.h"

#include "Browser/DataSource/TRENodeComparator.h"

#include <cstring>

LegacyNodeSortingRecord::LegacyNodeSortingRecord() noexcept {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

LegacyNodeSortingRecord::LegacyNodeSortingRecord(const TRENode& node) noexcept : LegacyNodeSortingRecord() {
    fProperty.node = node.GetNodeRef() ? NodeCopyNodeRef(node.GetNodeRef()) : nullptr;
}

LegacyNodeSortingRecord::LegacyNodeSortingRecord(LegacyNodeSortingRecord&& other) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
    std::memset(static_cast<void*>(&other), 0, sizeof(other));
}

LegacyNodeSortingRecord& LegacyNodeSortingRecord::operator=(LegacyNodeSortingRecord&& other) noexcept {
    if (&other == this) return *this;
    if (fProperty.node) NodeDisposeNodeRef(fProperty.node);
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
    std::memset(static_cast<void*>(&other), 0, sizeof(other));
    return *this;
}

LegacyNodeSortingRecord::~LegacyNodeSortingRecord() {
    if (fProperty.node) NodeDisposeNodeRef(fProperty.node);
}

namespace {
template <class R> void ReleaseAndClear(R& ref) {
    // The fills hand every value over (+1); this gives that reference back.
    if (ref) KFRelease(ref);
    ref = nullptr;
}
} // namespace

void LegacyNodeSortingRecord::ReleasePropertySortRecord() noexcept {
    ReleaseAndClear(fProperty.rawName);
    ReleaseAndClear(fProperty.displayName);
    ReleaseAndClear(fProperty.stringValue);
}

void LegacyNodeSortingRecord::ReleaseAttributeSortRecord() noexcept {
    ReleaseAndClear(fAttribute.rawName);
    ReleaseAndClear(fAttribute.displayName);
    ReleaseAndClear(fAttribute.firstValue);
    ReleaseAndClear(fAttribute.secondValue);
}

namespace TRENodeSortHelper {

TSortingRecordList::TSortingRecordList(const TRENodeVector& nodes, bool propertyRecords)
    : fPropertyRecords(propertyRecords) {
    fRecords.reserve(nodes.size());
    for (const TRENode& node : nodes)
        fRecords.emplace_back(node);
}

TSortingRecordList::~TSortingRecordList() {
    for (LegacyNodeSortingRecord& record : fRecords) {
        if (fPropertyRecords)
            record.ReleasePropertySortRecord();
        else
            record.ReleaseAttributeSortRecord();
    }
    // Each record's destructor then gives back its node reference.
}

std::vector<TNodeSortingData> FetchSortingDataForNodes(const TRENodeVector& nodes,
                                                       const TRENodeComparator& comparator) {
    (void)nodes;
    (void)comparator;
    return {};
}

} // namespace TRENodeSortHelper

void TRENodeComparator::GetPropertiesToFetchForSort(uint32_t& stringProperty,
                                                    uint32_t& numberProperty) const {
    stringProperty = 0;
    numberProperty = 0;
}

bool TRENodeComparator::PrepareSortArray(std::vector<LegacyNodeSortingRecord>& records) const {
    (void)records;
    return false;
}

void TRENodeComparator::GetSortRecordForNode(NodePropertySortRecord& record) const {
    (void)record;
}
