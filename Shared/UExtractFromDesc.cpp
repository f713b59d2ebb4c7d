#include "Shared/UExtractFromDesc.h"

#include "Operations/StMEDesc.h"

namespace {

// Copies the 8 data bytes of a 'comp' descriptor.
int64_t CopyInt64(const MEDesc& descriptor) {
    // Fewer bytes would leave part of the result unwritten, more would be cut: neither is a
    // 64-bit integer.
    if (MEGetDescDataSize(&descriptor) != sizeof(int64_t)) throw static_cast<int32_t>(kMECoercionFailErr);
    int64_t result = 0;
    if (int32_t status = MEGetDescData(&descriptor, &result, sizeof result)) throw status;
    return result;
}

} // namespace

void UExtractFromDesc::TheInt64(const MEDesc& descriptor, int64_t& value) {
    if (descriptor.descriptorType == kMETypeSInt64) {
        value = CopyInt64(descriptor);
        return;
    }
    if (descriptor.descriptorType == kMETypeRecord) throw static_cast<int32_t>(kMECoercionFailErr);
    StMEDesc coerced;
    if (int32_t status = MECoerceDesc(&descriptor, kMETypeSInt64, &coerced)) throw status;
    value = CopyInt64(coerced);
}
