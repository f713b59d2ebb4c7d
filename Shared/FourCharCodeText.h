// The text form of four-character codes (view styles, sort keys, node properties): the four
// bytes high byte first, a per cent sign doubled, a byte from 0x00 to 0x20 or from 0x80 to 0xFF
// as a per cent sign and two upper-case hexadecimal digits, every other byte as itself.
#pragma once

#include <cstdint>
#include <string>

using OSType = uint32_t;

// The text form of a code; never fails.
std::string OSTypeAsString(OSType code);
// Reads four codes ("%%", "%" with two hexadecimal digits in either case, or one character) from
// a NUL-terminated text, the first into the high byte. Reading stops at the terminator: a code
// that the text does not reach is a 0 byte, and a "%" that is not followed by "%" or by two
// hexadecimal digits stands for itself. A null text reads as 0.
OSType StringAsOSType(const char* text);
