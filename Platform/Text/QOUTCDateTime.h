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

// The absolute time as a date-time: whole seconds since 1904 in the 48-bit field, the rest in
// 1/65536 s, rounded down. Times before 1904 are 1904-01-01; times past the 48-bit range are the
// largest value.
inline UTCDateTime QOAbsoluteTimeGetUTCDateTime(KFAbsoluteTime at) {
    UTCDateTime t;
    const double since1904 = at + kQOUTCDateTimeToAbsoluteTimeOffset;
    if (!(since1904 > 0)) return t;
    constexpr double kLimit = 281474976710656.0; // 2^48
    if (since1904 >= kLimit) {
        t.highSeconds = 0xFFFF;
        t.lowSeconds = 0xFFFFFFFFu;
        t.fraction = 0xFFFF;
        return t;
    }
    const uint64_t whole = static_cast<uint64_t>(since1904);
    t.highSeconds = static_cast<uint16_t>(whole >> 32);
    t.lowSeconds = static_cast<uint32_t>(whole & 0xFFFFFFFFu);
    t.fraction = static_cast<uint16_t>((since1904 - static_cast<double>(whole)) * 65536.0);
    return t;
}
