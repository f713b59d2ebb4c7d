#include "Shared/FourCharCodeText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FourCharCodeText, CodesToText) {
    const struct {
        OSType code;
        const char* text;
    } cases[] = {
        {'ab c', "ab%20c"},
        {'icnv', "icnv"},
        {'%abc', "%%abc"},
        {'a%%b', "a%%%%b"},
        {0, "%00%00%00%00"},
        {0x7F414243, "\x7F"
                     "ABC"},
        {0x80FF2021, "%80%FF%20!"},
        {0x1F7E7F80, "%1F~\x7F%80"},
        {'Nlsv', "Nlsv"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(OSTypeAsString(c.code), c.text) << std::hex << c.code;
        EXPECT_EQ(StringAsOSType(c.text), c.code) << c.text;
    }
}

TEST(FourCharCodeText, EveryCodeComesBackFromItsText) {
    // Every byte value in every position, with the others varied.
    for (unsigned b = 0; b < 256; ++b) {
        for (int pos = 0; pos < 4; ++pos) {
            OSType code = 0x25780AE9u; // '%', 'x', a control byte, a byte above 0x7F
            code = (code & ~(0xFFu << (8 * pos))) | (OSType(b) << (8 * pos));
            ASSERT_EQ(StringAsOSType(OSTypeAsString(code).c_str()), code) << std::hex << code;
        }
    }
}

TEST(FourCharCodeText, ReadingAcceptsEitherCaseAndLiteralPercentSigns) {
    EXPECT_EQ(StringAsOSType("%e9%E9ab"), 0xE9E96162u);
    // A per cent sign not followed by two hexadecimal digits stands for itself.
    EXPECT_EQ(StringAsOSType("%zab"), OSType('%zab'));
    EXPECT_EQ(StringAsOSType("%4zab"), OSType('%4za'));
}

TEST(FourCharCodeText, ShortTextsNeverReadPastTheirEnd) {
    // Each text is copied into a heap block of exactly its size, so that the address sanitizer
    // catches any read past the terminator; a code the text does not reach is a 0 byte.
    const struct {
        const char* text;
        OSType code;
    } cases[] = {
        {"", 0},
        {"a", 0x61000000u},
        {"ab", 0x61620000u},
        {"abc", 0x61626300u},
        {"%", 0x25000000u},
        {"%4", 0x25340000u},
        {"ab%", 0x61622500u},
        {"ab%4", 0x61622534u},
        {"%%", 0x25000000u},
        {"a%2", 0x61253200u},
        {"%41", 0x41000000u},
        {"%41%", 0x41250000u},
    };
    for (auto& c : cases) {
        const size_t n = std::strlen(c.text) + 1;
        char* exact = new char[n];
        std::memcpy(exact, c.text, n);
        EXPECT_EQ(StringAsOSType(exact), c.code) << '"' << c.text << '"';
        delete[] exact;
    }
    EXPECT_EQ(StringAsOSType(nullptr), 0u);
}

} // namespace
