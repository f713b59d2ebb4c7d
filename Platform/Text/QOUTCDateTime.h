// The legacy 64-bit UTC date-time of the node services: 48 bits of seconds since
// 1904-01-01 00:00:00 UTC and 16 bits of fractions of a second (1/65536 each).
#pragma once

#include "Platform/Object/KFTypes.h"

#include <cstdint>

struct UTCDateTime {
    uint16_t highSeconds = 0;
    uint32_t lowSeconds = 0;
    uint16_t fraction = 0;
};

// Seconds from 1904-01-01 to 2001-01-01, the reference date of absolute times.
inline constexpr double kQOUTCDateTimeToAbsoluteTimeOffset = 3061152000.0;

// The date-time as an absolute time (seconds since 2001-01-01 00:00:00 UTC).
inline KFAbsoluteTime QOUTCDateTimeGetAbsoluteTime(const UTCDateTime& t) {
    const uint64_t seconds = (static_cast<uint64_t>(t.highSeconds) << 32) | t.lowSeconds;
    return static_cast<double>(seconds) - kQOUTCDateTimeToAbsoluteTimeOffset + t.fraction / 65536.0;
}
