// The fixed-size name record of the node services' name-conflict callbacks: a count of UTF-16
// units and room for 255 of them (units past the count are ignored).
#pragma once

#include <cstdint>

struct StrataUniStr255 {
    uint16_t length = 0;
    uint16_t unicode[255] = {};
};
