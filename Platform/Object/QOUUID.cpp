/*
 * Keeps a UUID as 16 bytes, filled at random by init or read from text, and writes them back as
 * text. Equality and hash use just these bytes, so the letter case of the source text does not
 * matter.
 */
#include "Platform/Object/QOUUID.h"

#include "Platform/Object/QOString.h"

#include <sys/random.h>

#include <cstring>
#include <random>
#include <string_view>

QO_DEFINE_CLASS_META(QOUUID, QOObject, QOClass, kKFTypeIDUUID)
QO_END_CLASS

QOUUID* QOUUID::UUID() {
    return static_cast<QOUUID*>((new QOUUID)->init()->autorelease());
}

QOUUID* QOUUID::init() {
    size_t got = 0;
    while (got < fBytes.size()) {
        ssize_t n = getrandom(fBytes.data() + got, fBytes.size() - got, 0);
        // A short read continues the loop; an error leaves it, and the fallback then refills all
        // the bytes.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < fBytes.size()) {
        std::random_device rd;
        for (auto& b : fBytes)
            b = static_cast<uint8_t>(rd());
    }
    // Only the high bits are replaced: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF below.
    fBytes[6] = static_cast<uint8_t>((fBytes[6] & 0x0F) | 0x40); // version 4
    fBytes[8] = static_cast<uint8_t>((fBytes[8] & 0x3F) | 0x80); // variant 1
    return this;
}

QOUUID* QOUUID::initWithBytes(const Bytes& bytes) {
    fBytes = bytes;
    return this;
}

QOUUID* QOUUID::UUIDWithString(const QOString* s) {
    if (!s || s->length() != 36) return nullptr;
    std::u16string_view v = s->view();
    Bytes b{};
    size_t k = 0;
    for (size_t i = 0; i < 36;) {
        // The groups between dashes have even lengths, so a digit pair never spans a dash and v[i
        // + 1] stays within the 36 units.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (v[i] != u'-') return nullptr;
            ++i;
            continue;
        }
        auto hex = [](char16_t c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = hex(v[i]), lo = hex(v[i + 1]);
        if (hi < 0 || lo < 0) return nullptr;
        b[k++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return static_cast<QOUUID*>((new QOUUID)->initWithBytes(b)->autorelease());
}

QOString* QOUUID::UUIDString() const {
    static const char kHex[] = "0123456789ABCDEF";
    char text[36];
    size_t w = 0;
    for (size_t i = 0; i < 16; ++i) {
        // Dashes precede bytes 4, 6, 8 and 10: 32 digits and 4 dashes fill text exactly, with no
        // terminator.
        if (i == 4 || i == 6 || i == 8 || i == 10) text[w++] = '-';
        text[w++] = kHex[fBytes[i] >> 4];
        text[w++] = kHex[fBytes[i] & 15];
    }
    return static_cast<QOString*>(QOString::newWithUTF8(text, sizeof text)->autorelease());
}

bool QOUUID::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOUUID::Class())) return false;
    return static_cast<const QOUUID*>(other)->fBytes == fBytes;
}

size_t QOUUID::hash() const {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(fBytes.data()), fBytes.size()));
}
