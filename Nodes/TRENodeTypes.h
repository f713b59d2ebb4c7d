// Small value types of the node layer: the buffer of data properties and the icon position
// record.
#pragma once

#include <cstdint>

// A caller-owned buffer for a data property: a read copies at most `capacity` bytes to `data`
// and sets `length` to the property's size.
struct Blob {
    uint32_t capacity = 0;
    uint32_t length = 0;
    void* data = nullptr;
};

// The icon position of an item in its folder's icon view, in native byte order. It is unset
// when the four fields are -1 (all 16 bytes 0xFF). The two trailing bytes are not interpreted:
// they travel with the record unchanged.
struct IconSpatialData {
    int32_t x = -1;
    int32_t y = -1;
    int32_t reserved = -1;
    int16_t reservedShort = -1;
    uint8_t trailing[2] = {0xFF, 0xFF};

    bool IsSet() const { return x != -1 || y != -1 || reserved != -1 || reservedShort != -1; }
};
static_assert(sizeof(IconSpatialData) == 16, "the icon position record is 16 bytes");
