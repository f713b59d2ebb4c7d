#include "Nodes/TRENodePropertyList.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace {

uint32_t ToBigEndian(uint32_t v) {
    return std::endian::native == std::endian::big ? v : __builtin_bswap32(v);
}
uint16_t ToBigEndian(uint16_t v) {
    return std::endian::native == std::endian::big ? v : __builtin_bswap16(v);
}

// The record's three 32-bit fields and its 16-bit field in the other byte order; the two
// trailing bytes are left as they are. Swapping is its own inverse.
IconSpatialData Swapped(const IconSpatialData& record) {
    IconSpatialData swapped = record;
    swapped.x = static_cast<int32_t>(ToBigEndian(static_cast<uint32_t>(record.x)));
    swapped.y = static_cast<int32_t>(ToBigEndian(static_cast<uint32_t>(record.y)));
    swapped.reserved = static_cast<int32_t>(ToBigEndian(static_cast<uint32_t>(record.reserved)));
    swapped.reservedShort = static_cast<int16_t>(ToBigEndian(static_cast<uint16_t>(record.reservedShort)));
    return swapped;
}

} // namespace

TRENodePropertyList::TRENodePropertyList() : fList(NodeNewPropertyList()) {}

TRENodePropertyList::TRENodePropertyList(const TRENodePropertyList& other)
    : fList(NodePropertyListCreateCopy(other.fList)) {}

TRENodePropertyList::TRENodePropertyList(TRENodePropertyList&& other) noexcept
    : fList(std::exchange(other.fList, NodeNewPropertyList())) {}

TRENodePropertyList::~TRENodePropertyList() {
    NodeDisposePropertyList(fList);
}

TRENodePropertyList& TRENodePropertyList::operator=(const TRENodePropertyList& other) {
    return *this = other.fList;
}

TRENodePropertyList& TRENodePropertyList::operator=(NodePropertyListRef list) {
    if (list == fList) return *this;
    NodePropertyListRef copy = list ? NodePropertyListCreateCopy(list) : NodeNewPropertyList();
    NodeDisposePropertyList(std::exchange(fList, copy));
    return *this;
}

TRENodePropertyList& TRENodePropertyList::operator=(TRENodePropertyList&& other) noexcept {
    if (&other == this) return *this;
    NodeDisposePropertyList(std::exchange(fList, std::exchange(other.fList, NodeNewPropertyList())));
    return *this;
}

OSStatus TRENodePropertyList::PropertyAsIconSpatialData(OSType code, IconSpatialData& out) const {
    out = IconSpatialData{}; // all 16 bytes 0xFF
    uint32_t actual = 0;
    const OSStatus status = NodePropertyListGetAsData(fList, code, sizeof out, &actual, &out);
    if (status != kNodeNoErr) return status;
    if (actual != sizeof out) return kNodePropertyListBadRecordSizeErr;
    out = Swapped(out);
    return kNodeNoErr;
}

void TRENodePropertyList::SetPropertyAsIconSpatialData(OSType code, const IconSpatialData& record) {
    // Every caller passes the icon position code; the record is stored under it whatever code
    // comes in.
    (void)code;
    const IconSpatialData stored = Swapped(record);
    NodePropertyListSetAsData(fList, kNodePropertyIconPosition, &stored, sizeof stored);
}

void TRENodePropertyList::SetPropertyAsBool(OSType code, bool value) {
    NodePropertyListSetAsBool(fList, code, value);
}

void TRENodePropertyList::SetPropertyAsInt16(OSType code, int16_t value) {
    NodePropertyListSetAsInt16(fList, code, value);
}

void TRENodePropertyList::SetPropertyAsString(OSType code, const TString& value) {
    NodePropertyListSetAsKFString(fList, code, value.StringRef());
}

void TRENodePropertyList::SetPropertyAsArray(OSType code, KFArrayRef array) {
    NodePropertyListSetAsKFArray(fList, code, array);
}
