/*
 * Exercises the conversion between UTF-16 and legacy or UTF-8 bytes, checking statuses, output and
 * how much input was consumed. Converter looks up the encoding of a script and holds a converter
 * for one direction; Encode() uses a fresh one for each call, while the decoding test keeps one
 * across several calls. The cases centre on input that cannot be mapped, malformed bytes and
 * output buffers too small for the next character. Some expectations rely on the UTF-8 locale set
 * by the test main.
 */
#include "Platform/Text/QOTextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A converter of one script and direction, disposed of at the end of the scope.
class Converter {
public:
    // Neither failure is reported here: if the lookup or the creation fails, a test notices only
    // through the status of its conversion.
    Converter(QOScriptCode script, QOTextDirection direction) {
        QOTextEncoding encoding = nullptr;
        if (QOTextEncodingForScript(script, kQOAnyLanguage, kQOAnyRegion, &encoding) == 0)
            QOTextConverterCreate(encoding, direction, &fConverter);
    }
    ~Converter() { QOTextConverterDispose(fConverter); }
    // The pointer stays owned by this object and must not be used after its scope ends. A
    // temporary Converter lives until the end of the full expression, long enough for a call that
    // takes its get() as an argument.
    QOTextConverter* get() const { return fConverter; }

private:
    QOTextConverter* fConverter = nullptr;
};

struct Encoded {
    int32_t status;
    std::string bytes;
    size_t unitsRead;
};

Encoded Encode(QOScriptCode script, std::u16string_view text, size_t capacity, uint32_t options) {
    Converter c(script, kQOTextFromUnicode);
    // The buffer is exactly as large as the capacity passed on, and is cut to the written count
    // afterwards, so no padding zeros reach the comparison.
    std::string out(capacity, '\0');
    size_t read = 0, written = 0;
    int32_t status = QOTextConvertFromUnicode(c.get(), text.data(), text.size(), options, out.data(),
                                              capacity, &read, &written);
    out.resize(written);
    return {status, out, read};
}

TEST(LegacyEncoding, SystemEncodingIsTheLocaleCodeSet) {
    // The test main sets LC_ALL=en_US.UTF-8.
    EXPECT_STREQ(QOSystemTextEncoding(), "UTF-8");
    EXPECT_EQ(QOSystemScript(), kQOScriptUnicode);
    QOTextEncoding e = nullptr;
    EXPECT_EQ(QOTextEncodingForScript(kQOSystemScript, kQOAnyLanguage, kQOAnyRegion, &e), 0);
    EXPECT_STREQ(e, "UTF-8");
    // The specific language and region do not change the outcome here: Cyrillic still gives
    // ISO-8859-5.
    EXPECT_EQ(QOTextEncodingForScript(kQOScriptCyrillic, 3, 7, &e), 0);
    EXPECT_STREQ(e, "ISO-8859-5");
    EXPECT_EQ(QOTextEncodingForScript(99, kQOAnyLanguage, kQOAnyRegion, &e), kQOTextUnknownScriptErr);
    QOTextConverter* none = nullptr;
    EXPECT_EQ(QOTextConverterCreate("no-such-charset", kQOTextToUnicode, &none), kQOTextNoConverterErr);
    EXPECT_EQ(none, nullptr);
}

TEST(LegacyEncoding, EncodingStatuses) {
    const uint32_t fallbacks = kQOTextUseFallbacksMask | kQOTextLooseMappingsMask;
    const struct {
        const char* name;
        QOScriptCode script;
        std::u16string text;
        size_t capacity;
        uint32_t options;
        int32_t status;
        std::string bytes;
    } cases[] = {
        {"plain", kQOScriptLatin, u"caf\u00E9", 10, fallbacks, 0, "caf\xE9"},
        {"substitute", kQOScriptLatin, u"a\u4E2Db", 10, fallbacks, kQOTextUsedFallbacksStatus, "a?b"},
        {"no fallbacks", kQOScriptLatin, u"a\u4E2Db", 10, 0, kQOTextUnmappableErr, ""},
        {"lone surrogate", kQOScriptUnicode, u"a\xD800z", 10, fallbacks, kQOTextUsedFallbacksStatus, "a?z"},
        {"full", kQOScriptLatin, u"abcdef", 4, fallbacks, kQOTextOutputBufferFullStatus, "abcd"},
        // Never half a character: the cut comes before a multi-byte character that does not fit.
        {"multi-byte cut", kQOScriptUnicode, u"a\u00E9", 2, fallbacks, kQOTextOutputBufferFullStatus, "a"},
        {"pair cut", kQOScriptUnicode, u"ab\U0001F600", 5, fallbacks, kQOTextOutputBufferFullStatus, "ab"},
        {"pair fits", kQOScriptUnicode, u"ab\U0001F600", 6, fallbacks, 0, "ab\xF0\x9F\x98\x80"},
        {"double-byte cut", kQOScriptJapanese, u"a\u3042", 2, fallbacks, kQOTextOutputBufferFullStatus, "a"},
        {"nothing fits", kQOScriptUnicode, u"\u00E9", 1, fallbacks, kQOTextOutputBufferFullStatus, ""},
    };
    for (const auto& c : cases) {
        Encoded e = Encode(c.script, c.text, c.capacity, c.options);
        EXPECT_EQ(e.status, c.status) << c.name;
        EXPECT_EQ(e.bytes, c.bytes) << c.name;
    }
    // With options 0 a full buffer is still reported as such. The count of 2 UTF-16 units matches
    // the 2 bytes written, so a caller could resume exactly at the pair.
    Encoded cut = Encode(kQOScriptUnicode, u"ab\U0001F600c", 5, 0);
    EXPECT_EQ(cut.unitsRead, 2u); // the pair was not read
}

TEST(LegacyEncoding, DecodingStatusesAndCuts) {
    Converter utf8(kQOScriptUnicode, kQOTextToUnicode);
    char16_t out[8];
    size_t read = 0, written = 0;
    EXPECT_EQ(QOTextConvertToUnicode(utf8.get(), "h\xC3\xA9", 3, 0, out, 8, &read, &written), 0);
    EXPECT_EQ(std::u16string(out, written), u"h\u00E9");
    EXPECT_EQ(read, 3u);
    // Without fallbacks a malformed byte fails the whole call: nothing counts as written, although
    // "a" was valid.
    EXPECT_EQ(QOTextConvertToUnicode(utf8.get(), "a\xFF", 2, 0, out, 8, &read, &written),
              kQOTextMalformedInputErr);
    EXPECT_EQ(written, 0u);
    // \xC3 opens a two-byte sequence that the input ends too early to complete. This counts as
    // malformed, not as a request for more input.
    EXPECT_EQ(QOTextConvertToUnicode(utf8.get(), "a\xC3", 2, 0, out, 8, &read, &written),
              kQOTextMalformedInputErr);
    EXPECT_EQ(
        QOTextConvertToUnicode(utf8.get(), "a\xFF", 2, kQOTextUseFallbacksMask, out, 8, &read, &written),
        kQOTextUsedFallbacksStatus);
    EXPECT_EQ(std::u16string(out, written), u"a\uFFFD");
    // A surrogate pair that does not fit is left out whole.
    EXPECT_EQ(QOTextConvertToUnicode(utf8.get(), "ab\xF0\x9F\x98\x80", 6, 0, out, 3, &read, &written),
              kQOTextOutputBufferFullStatus);
    // "ab" takes 2 of the 3 units and the pair needs 2 more. The read count stops at 2 bytes,
    // before the four-byte sequence.
    EXPECT_EQ(std::u16string(out, written), u"ab");
    EXPECT_EQ(read, 2u);

    Converter cyrillic(kQOScriptCyrillic, kQOTextToUnicode);
    // The same two bytes are a single U+0430 in UTF-8, so getting two characters shows that they
    // were decoded one by one as ISO-8859-5.
    EXPECT_EQ(QOTextConvertToUnicode(cyrillic.get(), "\xD0\xB0", 2, 0, out, 8, &read, &written), 0);
    EXPECT_EQ(std::u16string(out, written), u"\u0430\u0410");
    // A converter of the other direction is refused.
    EXPECT_EQ(QOTextConvertToUnicode(Converter(kQOScriptLatin, kQOTextFromUnicode).get(), "a", 1, 0, out, 8,
                                     &read, &written),
              kQOTextParamErr);
}

} // namespace
