/*
 * Checks the XML property-list writer and reader, first through the QOPropertyList functions and
 * then through the KF functions. Most checks follow one path: a tree of objects or a piece of text
 * is prepared, Write turns objects into text, and Read turns text into a ReadResult holding the
 * value, the status and the message. Wrap and Nested build documents for the reader. Each test
 * opens an autorelease pool first, for the temporary objects it makes, while values that were read
 * are owned by their ReadResult.
 */
#include "Platform/Object/KFPropertyList.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

QOString* Str(const char* s) {
    return QOString::stringWithUTF8String(s);
}
// Takes UTF-16 units with an explicit count, so control characters and surrogate pairs go in
// exactly as written.
QOString* U16(std::u16string s) {
    return QOString::stringWithCharacters(s.data(), s.size());
}

// A failed write is recorded as a test failure together with the writer's message, but the
// function still returns, so the caller goes on with whatever out holds.
std::string Write(const QOObject* plist) {
    std::string out, message;
    EXPECT_EQ(QOPropertyList::WriteXML(plist, out, &message), QOPropertyList::kStatusOK) << message;
    return out;
}

struct ReadResult {
    QOStrong<QOObject> value;
    int32_t status = -1;
    std::string message;
};

// The reader hands over an owned reference, which Adopt takes without a further retain; on failure
// value is null. The size is passed explicitly, so a NUL byte inside the text reaches the reader
// instead of ending the input.
ReadResult Read(const std::string& text, unsigned long options = QOPropertyListImmutable) {
    ReadResult r;
    r.value = QOStrong<QOObject>::Adopt(
        QOPropertyList::newFromBytes(text.data(), text.size(), options, &r.status, &r.message));
    return r;
}

std::string Wrap(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// Repeats open, puts inner at the deepest level and then repeats close: depth 2 with array tags
// and "x" gives two opening tags, x and two closing tags. An empty close leaves the document cut
// off.
std::string Nested(const char* open, const char* close, int depth, const char* inner = "") {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    s += inner;
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

// Fills the buffer with a repeatable pattern: 11, 48, 85 and so on, wrapping at 256, so that index
// 7 gives 270 - 256 = 14. As 37 is odd, no value repeats within the first 256 bytes, and a lost or
// swapped byte shows up.
QOData* Bytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 37 + 11);
    return QOData::dataWithBytes(v.data(), v.size());
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(QOPropertyList, EveryKindRoundTripsThroughXML) {
    QOAutoreleasePool pool;
    QOArray* strings = QOArray::arrayWithObjects({
        Str(""),
        Str("   "), // white space only survives
        Str("plain"),
        Str("a & b < c > d ]]> e \"quoted\" 'single'"),    // markup characters
        Str("line\r\nbreaks\rand\ttabs\n"),                // CR survives the reader's line-end rule
        U16(u"\u0001\u001f control"),                      // characters XML text cannot hold raw
        U16(u"caf\u00e9 \u65e5\u672c \U0001F600 e\u0301"), // accents, CJK, a surrogate pair, a combining mark
    });
    // The order matters: the checks at the end of this test fetch entries by index, such as 4 for
    // the largest unsigned value and 12 for true. Add new numbers at the end.
    QOArray* numbers = QOArray::arrayWithObjects({
        QONumber::numberWithShort(-7),
        QONumber::numberWithInt(std::numeric_limits<int32_t>::max()),
        QONumber::numberWithLongLong(std::numeric_limits<int64_t>::min()),
        QONumber::numberWithLongLong(std::numeric_limits<int64_t>::max()),
        QONumber::numberWithUnsignedLongLong(std::numeric_limits<uint64_t>::max()),
        QONumber::numberWithDouble(0.1),
        QONumber::numberWithDouble(-0.0),
        QONumber::numberWithDouble(1e300),
        QONumber::numberWithDouble(-2.5e-300),
        QONumber::numberWithFloat(104.55f),
        QONumber::numberWithDouble(std::numeric_limits<double>::infinity()),
        QONumber::numberWithDouble(-std::numeric_limits<double>::infinity()),
        QOBoolean::True(),
        QOBoolean::False(),
    });
    // Lengths 1, 2 and 3 cover the possible base64 endings, with two, one and no padding
    // characters. Length 0 gives an empty element, and 200 gives a longer text that ends in one
    // padding character.
    QOArray* data = QOArray::arrayWithObjects({Bytes(0), Bytes(1), Bytes(2), Bytes(3), Bytes(200)});
    // Seconds count from the start of 2001, UTC. The last entry lies before that: the leap year
    // 2000 had 366 * 86400 = 31622400 seconds, and one second more lands on the final second of
    // 1999.
    QOArray* dates = QOArray::arrayWithObjects({
        QODate::dateWithTimeIntervalSinceReferenceDate(0), QODate::dateWithTimeIntervalSince1970(0),
        QODate::dateWithTimeIntervalSinceReferenceDate(730862096), // 2024-02-29 01:14:56
        QODate::dateWithTimeIntervalSinceReferenceDate(-31622401), // 1999-12-31 23:59:59
    });
    // Covers empty containers, containers several levels deep, and a key with characters outside
    // ASCII.
    QODictionary* nested = QODictionary::dictionaryWithPairs({
        {Str("empty array"), QOArray::array()},
        {Str("empty dict"), QODictionary::dictionary()},
        {U16(u"cl\u00e9 \U0001F511"), QOArray::arrayWithObject(QOArray::arrayWithObject(
                                          QODictionary::dictionaryWithPairs({{Str("deep"), Str("value")}})))},
    });
    QODictionary* root = QODictionary::dictionaryWithPairs({
        {Str("strings"), strings},
        {Str("numbers"), numbers},
        {Str("data"), data},
        {Str("dates"), dates},
        {Str("nested"), nested},
    });

    std::string text = Write(root);
    ReadResult back = Read(text);
    // Stops the test here on a failed read, since the lines below follow the pointer.
    ASSERT_TRUE(back.value) << back.message << "\n" << text;
    EXPECT_TRUE(back.value->isEqual(root)) << text;
    // Written again, the text is the same: entry order and formatting are stable.
    EXPECT_EQ(Write(back.value.get()), text);

    // Widths and kinds are kept, not only values.
    auto* readNumbers =
        static_cast<QOArray*>(static_cast<QODictionary*>(back.value.get())->objectForKey(Str("numbers")));
    // Looks up the stored number type by index, since equal values alone would not show that a
    // number came back as another kind.
    auto type = [&](QOUInteger i) {
        return static_cast<QONumber*>(readNumbers->objectAtIndex(i))->numberType();
    };
    EXPECT_EQ(type(2), QONumber::Type::kSInt64);
    // This value is above the signed 64-bit maximum, so it can only come back whole as an unsigned
    // number.
    EXPECT_EQ(type(4), QONumber::Type::kUInt64);
    EXPECT_EQ(type(5), QONumber::Type::kFloat64);
    // Compares pointers, not values: the reader has to return the shared boolean objects, not
    // equal numbers.
    EXPECT_EQ(readNumbers->objectAtIndex(12), QOBoolean::True()); // the shared booleans
    EXPECT_EQ(readNumbers->objectAtIndex(13), QOBoolean::False());
    // -0.0 and 0.0 compare equal as values, so only the sign bit shows whether the minus survived
    // the text form.
    EXPECT_TRUE(std::signbit(static_cast<QONumber*>(readNumbers->objectAtIndex(6))->doubleValue()));
}

TEST(QOPropertyList, TopLevelLeavesAndNaNRoundTrip) {
    QOAutoreleasePool pool;
    const QOObject* leaves[] = {Str("only a string"), QONumber::numberWithInt(42), QOBoolean::False(),
                                Bytes(5), QODate::dateWithTimeIntervalSinceReferenceDate(86400)};
    // Each leaf is the root of its own document, showing that the root need not be a container.
    for (const QOObject* leaf : leaves) {
        ReadResult back = Read(Write(leaf));
        ASSERT_TRUE(back.value) << back.message;
        EXPECT_TRUE(back.value->isEqual(leaf)) << Write(leaf);
    }
    // NaN is not equal to itself, so it cannot go through the isEqual loop above and is tested by
    // its property.
    ReadResult nan = Read(Write(QONumber::numberWithDouble(std::nan(""))));
    ASSERT_TRUE(nan.value);
    EXPECT_TRUE(std::isnan(static_cast<QONumber*>(nan.value.get())->doubleValue()));
}

TEST(QOPropertyList, WritesTheStandardLayout) {
    QOAutoreleasePool pool;
    QODictionary* params = QODictionary::dictionaryWithPairs(
        {{Str("action"), Str("openStorage")},
         {Str("list"), QOArray::arrayWithObjects({QONumber::numberWithInt(1), QOBoolean::True()})}});
    // The whole text is compared, so any change of header, tabs or line ends fails here. The root
    // element is not indented inside plist; each container below it adds one tab.
    EXPECT_EQ(Write(params), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Meridane//DTD PLIST 1.0//EN\" "
                             "\"http://www.meridane.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n"
                             "<dict>\n"
                             "\t<key>action</key>\n"
                             "\t<string>openStorage</string>\n"
                             "\t<key>list</key>\n"
                             "\t<array>\n"
                             "\t\t<integer>1</integer>\n"
                             "\t\t<true/>\n"
                             "\t</array>\n"
                             "</dict>\n"
                             "</plist>\n");
}

TEST(QOPropertyList, ReadsWhatOtherWritersProduce) {
    QOAutoreleasePool pool;
    // The text opens with a UTF-8 byte-order mark, and has a different document type and a comment
    // before the root. None of these may disturb the reader.
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist SYSTEM \"file://localhost/PropertyList.dtd\">\n"
                       "<!-- a comment -->\n"
                       "<plist version=\"1.0\"><dict>\n"
                       "  <key>escaped</key><string>&lt;&amp;&gt;&quot;&apos;&#233;&#x1F600;</string>\n"
                       "  <key>cdata</key><string><![CDATA[<raw & text>]]></string>\n"
                       "  <key>spaced</key><integer> -12 </integer>\n"
                       "  <key>sign</key><integer>+5</integer>\n"
                       "  <key>real</key><real>1.5E3</real>\n"
                       "  <key>wrapped</key><data>\n    AAEC\n    AwQ=\n  </data>\n"
                       "  <key>unpadded</key><data>AAE</data>\n"
                       "  <key>fraction</key><date>2001-01-01T00:00:01.5Z</date>\n"
                       "  <key>dup</key><string>first</string><key>dup</key><string>last</string>\n"
                       "</dict></plist>\n";
    ReadResult r = Read(text);
    ASSERT_TRUE(r.value) << r.message;
    auto* d = static_cast<QODictionary*>(r.value.get());
    // Covers the five named entities plus a decimal and a hexadecimal character reference, the
    // last one beyond the 16-bit range.
    EXPECT_EQ(static_cast<QOString*>(d->objectForKey(Str("escaped")))->utf8(), "<&>\"'\u00e9\U0001F600");
    EXPECT_EQ(static_cast<QOString*>(d->objectForKey(Str("cdata")))->utf8(), "<raw & text>");
    EXPECT_TRUE(d->objectForKey(Str("spaced"))->isEqual(QONumber::numberWithInt(-12)));
    EXPECT_TRUE(d->objectForKey(Str("sign"))->isEqual(QONumber::numberWithInt(5)));
    EXPECT_TRUE(d->objectForKey(Str("real"))->isEqual(QONumber::numberWithDouble(1500)));
    // "AAEC" decodes to 0, 1, 2 and "AwQ=" to 3, 4, with the line breaks and indentation between
    // them skipped. "AAE" has no padding: its 18 bits give two whole bytes, and the two bits left
    // over are dropped.
    const uint8_t wrapped[] = {0, 1, 2, 3, 4}, unpadded[] = {0, 1};
    EXPECT_TRUE(d->objectForKey(Str("wrapped"))->isEqual(QOData::dataWithBytes(wrapped, 5)));
    EXPECT_TRUE(d->objectForKey(Str("unpadded"))->isEqual(QOData::dataWithBytes(unpadded, 2)));
    // The date is one and a half seconds after the reference date, so the fraction of a second has
    // to be kept.
    EXPECT_EQ(static_cast<QODate*>(d->objectForKey(Str("fraction")))->timeIntervalSinceReferenceDate(), 1.5);
    // For a repeated key the last value wins. The text has ten keys, but the repeated one counts
    // once, which gives the nine entries checked next.
    EXPECT_TRUE(d->objectForKey(Str("dup"))->isEqual(Str("last")));
    EXPECT_EQ(d->count(), 9u);

    // UTF-16 text with a byte-order mark.
    std::u16string wide = u"\uFEFF<plist version=\"1.0\"><string>caf\u00e9</string></plist>";
    // Each unit takes two bytes, hence the doubled size. The bytes are in the machine's own order,
    // and the mark at the front tells the reader which order that is. No XML declaration names the
    // encoding.
    ReadResult w = Read(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
    ASSERT_TRUE(w.value) << w.message;
    EXPECT_EQ(static_cast<QOString*>(w.value.get())->utf8(), "caf\u00e9");
}

TEST(QOPropertyList, IntegersKeepTheirWidth) {
    QOAutoreleasePool pool;
    // The rows stand on both sides of each limit. Up to 9223372036854775807 a value is signed, one
    // more makes it unsigned, and past 18446744073709551615 it is refused, not rounded. Below the
    // signed minimum it is refused as well. In the rows that fail, type and value are only
    // fillers.
    struct Case {
        const char* text;
        bool ok;
        QONumber::Type type;
        const char* value;
    } cases[] = {
        {"0", true, QONumber::Type::kSInt64, "0"},
        {"-9223372036854775808", true, QONumber::Type::kSInt64, "-9223372036854775808"},
        {"9223372036854775807", true, QONumber::Type::kSInt64, "9223372036854775807"},
        {"9223372036854775808", true, QONumber::Type::kUInt64, "9223372036854775808"},
        {"18446744073709551615", true, QONumber::Type::kUInt64, "18446744073709551615"},
        {"18446744073709551616", false, {}, ""},
        {"-9223372036854775809", false, {}, ""},
        {"", false, {}, ""},
        {"-", false, {}, ""},
        {"1.5", false, {}, ""},
        {"0x10", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReadResult r = Read(Wrap(std::string("<integer>") + c.text + "</integer>"));
        ASSERT_EQ(r.value != nullptr, c.ok) << r.message;
        // A refused integer has no value to look at, so only its status is checked before the next
        // row.
        if (!c.ok) {
            EXPECT_EQ(r.status, QOPropertyList::kReadCorruptError);
            continue;
        }
        auto* n = static_cast<QONumber*>(r.value.get());
        EXPECT_EQ(n->numberType(), c.type);
        // Compares the decimal text, which shows every digit of the 64-bit limits without going
        // through a floating type.
        EXPECT_EQ(n->stringValue()->utf8(), c.value);
    }
}

TEST(QOPropertyList, MutabilityOptions) {
    QOAutoreleasePool pool;
    std::string text = Wrap("<dict><key>list</key><array><string>s</string><data>AA==</data></array>"
                            "<key>inner</key><dict/></dict>");
    // The three options form steps: nothing mutable, then the containers only, then the strings
    // and data inside them too.
    struct Case {
        unsigned long options;
        bool containers, leaves;
    } cases[] = {
        {QOPropertyListImmutable, false, false},
        {QOPropertyListMutableContainers, true, false},
        {QOPropertyListMutableContainersAndLeaves, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ReadResult r = Read(text, c.options);
        ASSERT_TRUE(r.value) << r.message;
        auto* d = static_cast<QODictionary*>(r.value.get());
        auto* list = static_cast<QOArray*>(d->objectForKey(Str("list")));
        // The option must reach every level, so the root, the array and the empty inner dictionary
        // are each checked.
        EXPECT_EQ(d->isMutable(), c.containers);
        EXPECT_EQ(list->isMutable(), c.containers);
        EXPECT_EQ(static_cast<QODictionary*>(d->objectForKey(Str("inner")))->isMutable(), c.containers);
        EXPECT_EQ(static_cast<QOString*>(list->objectAtIndex(0))->isMutable(), c.leaves);
        EXPECT_EQ(static_cast<QOData*>(list->objectAtIndex(1))->isMutable(), c.leaves);
        EXPECT_FALSE(static_cast<QOString*>(d->keyEqualTo(Str("list")))->isMutable()); // keys never are
    }
}

// ---------------------------------------------------------------------------------------------
// Bad input: always an error with a message, never a crash

TEST(QOPropertyList, MalformedInputIsAnError) {
    QOAutoreleasePool pool;
    using P = QOPropertyList;
    using namespace std::string_literals;
    // The expected status tells the kinds of failure apart. Text that does not begin like XML is
    // an unsupported format, faulty XML or wrong content is corrupt, and nesting over the limit is
    // too deep. Two rows are easy to misjudge: empty input is corrupt while white space alone is
    // unsupported, and 200000 arrays that are never closed count as corrupt, not as too deep.
    struct Case {
        const char* what;
        // Held as a std::string so that the length travels with the text; the row with a NUL byte
        // uses the s suffix to keep what follows that byte.
        std::string text;
        int32_t status;
    } cases[] = {
        {"empty", "", P::kReadCorruptError},
        {"white space only", "  \n ", P::kReadUnsupportedFormatError},
        {"binary", "bplist00\xd1\x01\x02"s, P::kReadUnsupportedFormatError},
        {"text form", "{ action = openStorage; }", P::kReadUnsupportedFormatError},
        {"JSON", "{\"a\": 1}", P::kReadUnsupportedFormatError},
        {"truncated inside a value", "<plist version=\"1.0\"><dict><key>a</key><string>b",
         P::kReadCorruptError},
        {"truncated inside a tag", "<plist version=\"1.0\"><dict><ke", P::kReadCorruptError},
        {"truncated after the root", "<plist version=\"1.0\"><array><true/></array>", P::kReadCorruptError},
        {"mismatched tags", Wrap("<array></dict>"), P::kReadCorruptError},
        {"not an integer", Wrap("<integer>12abc</integer>"), P::kReadCorruptError},
        {"not a real", Wrap("<real>abc</real>"), P::kReadCorruptError},
        {"real out of range", Wrap("<real>1e999</real>"), P::kReadCorruptError},
        {"month 13", Wrap("<date>2020-13-01T00:00:00Z</date>"), P::kReadCorruptError},
        {"no leap day", Wrap("<date>2023-02-29T00:00:00Z</date>"), P::kReadCorruptError},
        {"date without zone", Wrap("<date>2020-01-01T00:00:00</date>"), P::kReadCorruptError},
        {"date as words", Wrap("<date>yesterday</date>"), P::kReadCorruptError},
        {"bad base64", Wrap("<data>!!!!</data>"), P::kReadCorruptError},
        {"base64 after padding", Wrap("<data>AA==AA</data>"), P::kReadCorruptError},
        {"text in a boolean", Wrap("<true>yes</true>"), P::kReadCorruptError},
        {"a key that is not a string", Wrap("<dict><integer>1</integer><string>a</string></dict>"),
         P::kReadCorruptError},
        {"a key that is a <string>", Wrap("<dict><string>k</string><string>a</string></dict>"),
         P::kReadCorruptError},
        {"a key without a value", Wrap("<dict><key>a</key></dict>"), P::kReadCorruptError},
        {"a key outside a dictionary", Wrap("<array><key>a</key></array>"), P::kReadCorruptError},
        {"an unknown element", Wrap("<dict><key>a</key><foo/></dict>"), P::kReadCorruptError},
        {"an element inside a string", Wrap("<string>a<b/>c</string>"), P::kReadCorruptError},
        {"an element inside a key", Wrap("<dict><key>a<b/></key><true/></dict>"), P::kReadCorruptError},
        {"stray text in a dictionary", Wrap("<dict>oops<key>a</key><true/></dict>"), P::kReadCorruptError},
        {"stray text in an array", Wrap("<array><true/>oops</array>"), P::kReadCorruptError},
        {"two values in a plist", Wrap("<string>a</string><string>b</string>"), P::kReadCorruptError},
        {"an empty plist", "<plist version=\"1.0\"/>", P::kReadCorruptError},
        {"two top-level elements", "<string>a</string><string>b</string>", P::kReadCorruptError},
        {"text after the root", "<plist><true/></plist>trailing", P::kReadCorruptError},
        {"a NUL byte", "<plist><string>a\0b</string></plist>"s, P::kReadCorruptError},
        {"invalid UTF-8", Wrap("<string>\xC3\x28</string>"), P::kReadCorruptError},
        {"deep arrays", Wrap(Nested("<array>", "</array>", 513)), P::kReadTooDeepError},
        {"deep dictionaries", Wrap(Nested("<dict><key>k</key>", "</dict>", 513, "<true/>")),
         P::kReadTooDeepError},
        {"very deep arrays", Wrap(Nested("<array>", "</array>", 200000)), P::kReadTooDeepError},
        {"very deep and truncated", Nested("<array>", "", 200000), P::kReadCorruptError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult r = Read(c.text);
        // Each failure has to show in three ways: no value, the exact status and a message that is
        // not empty.
        EXPECT_EQ(r.value, nullptr);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.message.empty());
    }
    // Nesting up to the limit is fine.
    ReadResult atLimit = Read(Wrap(Nested("<array>", "</array>", 512)));
    // The limit counts nested containers and not the surrounding plist element: 512 arrays are
    // read, while the 513 in the table are refused.
    EXPECT_TRUE(atLimit.value) << atLimit.message;
    // The message tells where the fault is.
    ReadResult located = Read("<plist>\n<dict>\n<key>a</key>\n<integer>x</integer>\n</dict>\n</plist>");
    EXPECT_NE(located.message.find("line 4"), std::string::npos) << located.message;
}

TEST(QOPropertyList, UnwritableValuesAreAnError) {
    QOAutoreleasePool pool;
    QOMutableArray* cycle = QOMutableArray::mutableArray();
    // The array now contains itself, so a writer that simply followed the elements would never
    // finish.
    cycle->addObject(cycle);
    // Several bad values sit inside a container, so the writer has to check the whole tree and not
    // just its root. In the last row 1e12 seconds add more than 31000 years, which goes past a
    // four-digit year.
    struct Case {
        const char* what;
        const QOObject* plist;
    } cases[] = {
        {"null", nullptr},
        {"the null placeholder", QOArray::arrayWithObject(QONull::null())},
        {"a set", QODictionary::dictionaryWithPairs({{Str("s"), QOSet::setWithObject(Str("a"))}})},
        {"a boxed point", QOValue::valueWithPoint({1, 2})},
        {"a number as key", QODictionary::dictionaryWithPairs({{QONumber::numberWithInt(1), Str("a")}})},
        {"an array inside itself", cycle},
        {"a date beyond the year 9999", QODate::distantFuture()->dateByAddingTimeInterval(1e12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker text shows that a failed write leaves the caller's string alone and does not
        // put part of a document into it.
        std::string out = "untouched", message;
        EXPECT_EQ(QOPropertyList::WriteXML(c.plist, out, &message), QOPropertyList::kWriteInvalidError);
        EXPECT_EQ(out, "untouched");
        EXPECT_FALSE(message.empty());
        // The validity check has to agree with the writer: what cannot be written is not reported
        // as valid.
        EXPECT_FALSE(QOPropertyList::propertyList_isValidForFormat(c.plist, QOPropertyListXMLFormat_v1_0));
    }
    // Emptying the array drops its reference to itself, which would otherwise keep it alive after
    // the pool ends.
    cycle->removeAllObjects();
}

// ---------------------------------------------------------------------------------------------
// Core-object functions

TEST(QOPropertyList, CoreFunctionsHandOverResultsAndErrors) {
    QOAutoreleasePool pool;
    KFTypeRef keys[] = {KFSTR("action"), KFSTR("protocol")};
    KFTypeRef values[] = {KFSTR("revealExtensionPoint"), KFSTR("com.meridane.RovanSync")};
    // Keys and values are parallel arrays, paired by index, and the last argument is the number of
    // pairs. The result belongs to this test and is released at the end.
    KFDictionaryRef params = KFDictionaryCreate(keys, values, 2);
    EXPECT_TRUE(KFPropertyListIsValid(params, kKFPropertyListXMLFormat_v1_0));

    KFErrorRef error = nullptr;
    KFDataRef data = KFPropertyListCreateData(params, kKFPropertyListXMLFormat_v1_0, 0, &error);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(error, nullptr);
    // A count of 1 means the caller holds the only reference, so the KFRelease at the end is what
    // frees the data.
    EXPECT_EQ(KFGetRetainCount(data), 1);

    // Starts as a different format from the one expected, so the check below proves that the call
    // wrote to it.
    KFPropertyListFormat format = kKFPropertyListOpenStepFormat;
    KFPropertyListRef back =
        KFPropertyListCreateWithData(data, kKFPropertyListMutableContainers, &format, &error);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(format, kKFPropertyListXMLFormat_v1_0);
    EXPECT_EQ(KFGetRetainCount(back), 1);
    EXPECT_TRUE(KFEqual(back, params));
    // The KF reference points to the same object that the class interface uses, so a cast is
    // enough to ask it whether it is mutable.
    EXPECT_TRUE(static_cast<const QODictionary*>(back)->isMutable());

    // The source is mutable here, so the copy has to follow the option it is given and not the
    // state of its source.
    KFPropertyListRef copy = KFPropertyListCreateDeepCopy(back, kKFPropertyListImmutable);
    EXPECT_TRUE(KFEqual(copy, params));
    EXPECT_FALSE(static_cast<const QODictionary*>(copy)->isMutable());

    // Failures: null results and an owned error of the property-list domain.
    EXPECT_EQ(KFPropertyListCreateData(params, kKFPropertyListBinaryFormat_v1_0, 0, &error), nullptr);
    // The unsupported format is reported by a null result and by an error that the caller owns and
    // must release.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(KFErrorGetCode(error), QOPropertyList::kWriteUnsupportedFormatError);
    KFRelease(error);
    // Cleared after the release, so that the next check sees a newly written error and not the old
    // pointer.
    error = nullptr;
    const uint8_t junk[] = "<plist><dict><key>a</key>";
    // sizeof includes the NUL that ends the literal. Leaving it out makes the cut-off XML the only
    // fault in the data.
    KFDataRef bad = KFDataCreate(junk, sizeof junk - 1);
    // The format pointer may be null when the caller does not need the answer.
    EXPECT_EQ(KFPropertyListCreateWithData(bad, 0, nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(KFGetRetainCount(error), 1);
    // The domain is only looked up, so it is not released below, unlike the description, which is
    // a copy owned by the caller.
    EXPECT_TRUE(KFEqual(KFErrorGetDomain(error), QOPropertyListErrorDomain));
    EXPECT_EQ(KFErrorGetCode(error), QOPropertyList::kReadCorruptError);
    KFStringRef description = KFErrorCopyDescription(error);
    EXPECT_NE(description->utf8().find("malformed XML"), std::string::npos) << description->utf8();
    EXPECT_EQ(KFPropertyListCreateWithData(bad, 0, nullptr, nullptr), nullptr); // no error wanted

    KFRelease(description);
    KFRelease(error);
    KFRelease(bad);
    KFRelease(copy);
    KFRelease(back);
    KFRelease(data);
    KFRelease(params);
}

} // namespace
