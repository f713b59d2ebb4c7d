#include "Shared/FourCharCodeText.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string OSTypeAsString(OSType code) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(12);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char b = static_cast<unsigned char>(code >> shift);
        if (b == '%') {
            text += "%%";
        } else if (b <= 0x20 || b >= 0x80) {
            text += '%';
            text += kHex[b >> 4];
            text += kHex[b & 0xF];
        } else {
            text += static_cast<char>(b);
        }
    }
    return text;
}

OSType StringAsOSType(const char* text) {
    OSType code = 0;
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        unsigned char b = 0;
        if (p && *p) {
            if (p[0] == '%' && p[1] == '%') {
                b = '%';
                p += 2;
            } else if (p[0] == '%' && HexValue(p[1]) >= 0 && HexValue(p[2]) >= 0) {
                // p[2] is read only after p[1] was seen to be a digit, so never past the end.
                b = static_cast<unsigned char>(HexValue(p[1]) << 4 | HexValue(p[2]));
                p += 3;
            } else {
                b = static_cast<unsigned char>(*p);
                ++p;
            }
        }
        code = code << 8 | b;
    }
    return code;
}
