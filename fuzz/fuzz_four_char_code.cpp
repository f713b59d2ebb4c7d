// The text form of four-character codes, read from outside text (stored view styles, sort keys,
// property names). Reading any text gives a code whose text form reads back as the same code, and
// every code's text form is ASCII without blanks or control characters below 0x21 and reads back
// as the code.
//
// Input: the whole input is the text (up to its first NUL byte, as the reader sees it); its first
// four bytes, when there are four, are also taken as a code, high byte first.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Shared/FourCharCodeText.h"

#include <cstdio>
#include <string>

namespace {

std::string Hex(OSType code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", code);
    return buf;
}

void CheckCode(OSType code) {
    const std::string text = OSTypeAsString(code);
    QO_FATAL_CHECK(text.size() >= 4 && text.size() <= 12, "the text of " + Hex(code) + " has a bad length");
    for (char c : text)
        QO_FATAL_CHECK(c > 0x20 && static_cast<unsigned char>(c) < 0x80,
                       "the text of " + Hex(code) + " holds a byte that must be escaped: " + text);
    QO_FATAL_CHECK(StringAsOSType(text.c_str()) == code, "the text " + text + " of " + Hex(code) +
                                                             " reads back as " +
                                                             Hex(StringAsOSType(text.c_str())));
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckCode(StringAsOSType(text.c_str()));
    if (size >= 4)
        CheckCode(OSType(data[0]) << 24 | OSType(data[1]) << 16 | OSType(data[2]) << 8 | OSType(data[3]));
    QO_FATAL_CHECK(StringAsOSType(nullptr) == 0, "a null text does not read as 0");
}
