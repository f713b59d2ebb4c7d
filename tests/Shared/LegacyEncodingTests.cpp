#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOTextEncoding.h"
#include "Shared/StrataUniStr255.h"
#include "Shared/TString.h"
#include "TStringTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The string module's converters are made by its set-up, which the formatters' set-up runs.
class LegacyEncodingTest : public rovantest::StringModuleTest {};

using rovantest::U;
using rovantest::Units;

std::string Encoded(const TString& s, unsigned long capacity, short script) {
    std::string buffer(capacity + 4, '#');
    unsigned long written = 77;
    s.CopyToText(capacity, buffer.data(), written, script);
    EXPECT_EQ(buffer.substr(capacity), "####") << "wrote past the capacity";
    return buffer.substr(0, written);
}

TEST_F(LegacyEncodingTest, SetWithScript) {
    TString s("previous");
    s.SetWithScript("abc", 0, -1);
    EXPECT_EQ(s, TString("previous")); // a count of 0 keeps the value
    s.SetWithScript(nullptr, 3, -1);
    EXPECT_EQ(s, TString("previous"));
    s.SetWithScript("abc", 3, 99); // no encoding for the script: unchanged
    EXPECT_EQ(s, TString("previous"));

    const struct {
        const char* name;
        std::string bytes;
        short script;
        std::u16string text;
    } cases[] = {
        {"system UTF-8", "h\xC3\xA9llo", -1, u"h\u00E9llo"},
        {"system script by number", "\xE2\x82\xAC", kQOScriptUnicode, u"\u20AC"},
        {"four-byte character", "\xF0\x9F\x98\x80!", -1, u"\U0001F600!"},
        {"embedded NUL", std::string("a\0b", 3), -1, std::u16string(u"a\0b", 3)},
        {"rejected byte", "ab\xFF", -1, u""},
        {"truncated character", "ab\xC3", -1, u""},
        {"Latin", "caf\xE9 \x80", kQOScriptLatin, u"caf\u00E9 \u20AC"},
        {"Cyrillic", "\xD0\xE0", kQOScriptCyrillic, u"\u0430\u0440"},
        {"Japanese", "\x82\xA0", kQOScriptJapanese, u"\u3042"},
    };
    for (const auto& c : cases) {
        TString t("previous");
        t.SetWithScript(c.bytes.data(), c.bytes.size(), c.script);
        EXPECT_EQ(Units(t), c.text) << c.name;
    }
}

TEST_F(LegacyEncodingTest, CopyToTextNeverCutsInsideACharacter) {
    EXPECT_EQ(Encoded(TString(""), 10, -1), "");
    EXPECT_EQ(Encoded(TString("hello world"), 5, -1), "hello"); // exactly the capacity
    EXPECT_EQ(Encoded(TString("hello"), 5, -1), "hello");
    EXPECT_EQ(Encoded(U(u"a\u00E9"), 2, -1), "a"); // not half of the é
    EXPECT_EQ(Encoded(U(u"a\u00E9"), 3, -1), "a\xC3\xA9");
    EXPECT_EQ(Encoded(U(u"ab\U0001F600"), 5, -1), "ab"); // not part of the pair's bytes
    EXPECT_EQ(Encoded(U(u"\u3042\u3044"), 3, kQOScriptJapanese), "\x82\xA0");
    EXPECT_EQ(Encoded(U(u"caf\u00E9 \u20AC"), 10, kQOScriptLatin), "caf\xE9 \x80");
    // Characters the encoding lacks become "?" and still count as written.
    EXPECT_EQ(Encoded(U(u"a\u4E2Db"), 10, kQOScriptLatin), "a?b");
    EXPECT_EQ(Encoded(U(u"a\xDC00z"), 10, -1), "a?z"); // an unpaired surrogate has no bytes
    EXPECT_EQ(Encoded(TString("abc"), 10, 99), "");    // no encoding: nothing written

    unsigned long written = 5;
    TString("abc").CopyToText(0, nullptr, written, -1);
    EXPECT_EQ(written, 0u);
}

TEST_F(LegacyEncodingTest, NameRecords) {
    // A 300-unit string: the record holds the first 255.
    std::u16string long300;
    for (int i = 0; i < 300; ++i)
        long300 += static_cast<char16_t>(u'A' + i % 26);
    StrataUniStr255 record;
    U(long300).CopyToStrataUniStr255(&record);
    EXPECT_EQ(record.length, 255);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.unicode), 255), long300.substr(0, 255));
    EXPECT_EQ(Units(TString(record)), long300.substr(0, 255));

    // A pair across the 255th unit is not cut in half: the record ends before it.
    std::u16string straddling(254, u'x');
    straddling += u"\U0001F600tail";
    U(straddling).CopyToStrataUniStr255(&record);
    EXPECT_EQ(record.length, 254);
    EXPECT_EQ(Units(TString(record)), std::u16string(254, u'x'));
    // A pair that ends at the 255th unit fits.
    std::u16string fitting(253, u'x');
    fitting += u"\U0001F600tail";
    U(fitting).CopyToStrataUniStr255(&record);
    EXPECT_EQ(record.length, 255);
    EXPECT_EQ(Units(TString(record)), fitting.substr(0, 255));

    TString().CopyToStrataUniStr255(&record);
    EXPECT_EQ(record.length, 0);
    EXPECT_EQ(TString(record).Length(), 0);
    TString("x").CopyToStrataUniStr255(nullptr); // nothing happens

    // A record whose length field is outside the record reads as its 255 units, never beyond.
    StrataUniStr255 bad;
    for (auto& u : bad.unicode)
        u = u'q';
    bad.length = 300;
    EXPECT_EQ(Units(TString(bad)), std::u16string(255, u'q'));
    bad.length = 0xFFFF;
    EXPECT_EQ(TString(bad).Length(), 255);
}

TEST_F(LegacyEncodingTest, SharedSystemConvertersFromManyThreadsTsan) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 300; ++i) {
                QOAutoreleasePool pool;
                TString s;
                s.SetWithScript("h\xC3\xA9llo w\xC3\xB6rld", 13, -1);
                if (Units(s) != u"h\u00E9llo w\u00F6rld") ++wrong;
                char buffer[32];
                unsigned long written = 0;
                s.CopyToText(sizeof buffer, buffer, written, -1);
                if (std::string(buffer, written) != "h\xC3\xA9llo w\xC3\xB6rld") ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
