// The localized text of a byte count as file sizes are shown ("940 bytes", "12 KB", "1.2 MB",
// "Zero bytes"), steered by a 64-bit option word.
//
// Units are decimal (1 KB is 1000 bytes). Bytes and KB are whole numbers, MB and larger units have
// one fraction digit, rounded half up; a size that rounds to 1000 of a unit moves to the next
// allowed unit, and a size above 0 never reads as 0 of a unit. The number is written in the
// current locale's digits and separators; the unit texts come from the library's string table
// "FileSizes".
#pragma once

#include <cstdint>

class QOString;

enum : uint64_t {
    // Bits 0-15: the units the text may use. No known bit set means every unit.
    kQOFileSizeUnitsMask = 0xFFFF,
    kQOFileSizeUnitBytes = 0x1,
    kQOFileSizeUnitKB = 0x2,
    kQOFileSizeUnitMB = 0x4,
    kQOFileSizeUnitGB = 0x8,
    kQOFileSizeUnitTB = 0x10,
    kQOFileSizeUnitPB = 0x20,
    kQOFileSizeUnitEB = 0x40,
    // Bit 21 is accepted and changes nothing: units are always decimal.
    kQOFileSizeDecimalUnits = 0x200000,
    // MB and larger always show their fraction digit ("2.0 MB"), so that a column of sizes keeps
    // its width; without it a fraction of 0 is left out ("2 MB").
    kQOFileSizeStableWidth = 0x1000000,
    // Bits 27-28: how 0 is written. 1 (0x8000000) writes a word ("Zero bytes", "Zero KB"); any
    // other value the number ("0 bytes").
    kQOFileSizeZeroMask = 0x18000000,
    kQOFileSizeZeroAsWord = 0x8000000,
    kQOFileSizeZeroAsNumber = 0x10000000,
};

// A new string (+1) with the text of the byte count. A negative count is written with its sign.
// Any thread.
QOString* QOCreateFileSizeText(long long byteCount, uint64_t options);
