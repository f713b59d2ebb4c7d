// Names: names that are not valid UTF-8 stay reachable (display and escaped forms, URLs, paths,
// lookups by either form), and new names are checked before anything is written.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

std::string Display(std::string_view bytes) {
    QOString* s = ns::NewDisplayText(bytes);
    std::string out = s->utf8();
    s->release();
    return out;
}

std::string Escaped(std::string_view bytes) {
    QOString* s = ns::NewEscapedText(bytes);
    std::string out = s->utf8();
    s->release();
    return out;
}

TEST(NodeNames, DisplayAndEscapedFormsOfBytes) {
    struct Case {
        std::string bytes, display, escaped;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt", "plain.txt"},
        {"100% sure", "100% sure", "100% sure"},       // valid names have one form, "%" included
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"}, // valid UTF-8
        {"a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b",
         "a%FFb"},                                             // one invalid byte
        {"\xe9t\xe9", "\xef\xbf\xbdt\xef\xbf\xbd", "%E9t%E9"}, // Latin-1 text
        {"x\xe2\x82", "x\xef\xbf\xbd\xef\xbf\xbd", "x%E2%82"}, // a truncated sequence: one U+FFFD per byte
        {"50%\xff", "50%\xef\xbf\xbd", "50%25%FF"},            // "%" of an invalid name is escaped
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", "%C0%AF"},    // an overlong form
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "%ED%A0%80"}, // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(Display(c.bytes), c.display);
        EXPECT_EQ(Escaped(c.bytes), c.escaped);
        // Only an escaped form of invalid bytes leads back to other bytes.
        std::optional<std::string> back = ns::UnescapeName(c.escaped);
        if (ns::IsValidUTF8(c.bytes)) {
            EXPECT_FALSE(back);
        }
        else
            EXPECT_EQ(back, c.bytes);
    }
    // Texts that are no escaped form stand for themselves.
    EXPECT_FALSE(ns::UnescapeName("%41"));  // "A" is never escaped
    EXPECT_FALSE(ns::UnescapeName("%ff"));  // lower-case hexadecimal is not the form
    EXPECT_FALSE(ns::UnescapeName("100%")); // a lone "%"
    EXPECT_FALSE(ns::UnescapeName("%00"));  // no name holds NUL
}

TEST(NodeNames, AnItemWhoseNameIsNotValidUTF8StaysReachable) {
    rovantest::TempDir dir;
    const std::string raw = "r\xe9sum\xe9.txt";
    const std::string path = (dir.path() / raw).string();
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);

    Node folder = FromPath(dir.path());
    NodeIteratorRef it = nullptr;
    ASSERT_EQ(
        NodeNewIterator(folder.get(), nullptr, kNodeIteratorStandard | kNodeIteratorFetchProperties, &it),
        kNodeNoErr);
    Node node(CopyNodeRef(NodeIteratorFirst(it)));
    DisposeNodeIterator(it);
    ASSERT_TRUE(node);

    EXPECT_EQ(StringProperty(node, kNodePropertyDisplayName), "r\xef\xbf\xbdsum\xef\xbf\xbd.txt");
    EXPECT_EQ(StringProperty(node, kNodePropertyName), "r%E9sum%E9.txt");
    int64_t size = 0;
    EXPECT_EQ(GetNodePropertyAsInt64(node.get(), kNodePropertyLogicalSize, &size, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(size, 5);
    char bytes[64];
    size_t length = 0;
    ASSERT_EQ(NodeGetRawName(node.get(), bytes, sizeof bytes, &length), kNodeNoErr);
    EXPECT_EQ(std::string(bytes, length), raw);

    // The escaped name, the raw bytes and the URL all find the same node.
    EXPECT_EQ(Child(folder, "r%E9sum%E9.txt").get(), node.get());
    Node byRaw;
    EXPECT_EQ(NodeCopyChildFromRawName(folder.get(), raw.data(), raw.size(), byRaw.out()), kNodeNoErr);
    EXPECT_EQ(byRaw.get(), node.get());
    QOAutoreleasePool pool;
    KFURLRef url = nullptr;
    ASSERT_EQ(GetNodeAsURL(node.get(), &url), kNodeNoErr);
    EXPECT_NE(url->absoluteString()->utf8().find("r%E9sum%E9.txt"), std::string::npos);
    EXPECT_EQ(url->path(), nullptr); // the path is not text
    Node byURL(NodeCopyFromURL(url, nullptr, 0));
    EXPECT_EQ(byURL.get(), node.get());
    KFStringRef text = nullptr;
    ASSERT_EQ(NodeCopyPathName(node.get(), 1, false, &text), kNodeNoErr);
    EXPECT_EQ(FromPathName(text->utf8()).get(), node.get());
    text->release();
    // An escaped form longer than a name can be still finds its item.
    const std::string many = "n" + std::string(100, '\xff');
    close(open((dir.path() / many).c_str(), O_CREAT | O_WRONLY, 0644));
    Node byBytes;
    ASSERT_EQ(NodeCopyChildFromRawName(folder.get(), many.data(), many.size(), byBytes.out()), kNodeNoErr);
    const std::string manyEscaped = StringProperty(byBytes, kNodePropertyName);
    EXPECT_GT(manyEscaped.size(), 255u);
    EXPECT_EQ(Child(folder, manyEscaped.c_str()).get(), byBytes.get());
    // The display text leads nowhere: it is never turned back into bytes.
    OSStatus status = 0;
    EXPECT_FALSE(Child(folder, "r\xef\xbf\xbdsum\xef\xbf\xbd.txt", &status));
    EXPECT_EQ(status, kNodeNotFoundErr);

    // A rename gives the item a valid name.
    QOString* fixed = QOString::newWithUTF8String("resume.txt");
    EXPECT_EQ(NodeSetPropertyAsKFString(node.get(), kNodePropertyName, fixed, nullptr, 0), kNodeNoErr);
    fixed->release();
    EXPECT_TRUE(fs::exists(dir / "resume.txt"));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(StringProperty(node, kNodePropertyName), "resume.txt");
    EXPECT_EQ(StringProperty(node, kNodePropertyDisplayName), "resume.txt");
}

TEST(NodeNames, BadNewNamesAreRefusedAndNothingIsWritten) {
    rovantest::TempDir dir;
    dir.file("item", "x");
    Node folder = FromPath(dir.path());
    Node item = FromPath(dir / "item");
    const std::string longest(255, 'a');
    const std::string tooLong(256, 'b');
    const std::string longUTF8 = std::string(127, 'c') + "\xc3\xa9"; // 129 bytes: fine
    std::string tooLongUTF8;
    for (int i = 0; i < 128; ++i)
        tooLongUTF8 += "\xc3\xa9"; // 128 UTF-16 units, 256 bytes
    const char16_t lone[] = {u'a', 0xD800, u'b'};

    struct Case {
        QOString* name;
        OSStatus expected;
    };
    const Case cases[] = {
        {QOString::newWithUTF8String(""), kNodeBadNameErr},
        {QOString::newWithUTF8String("."), kNodeBadNameErr},
        {QOString::newWithUTF8String(".."), kNodeBadNameErr},
        {QOString::newWithUTF8String("a/b"), kNodeBadNameErr},
        {QOString::newWithUTF8(std::string("a\0b", 3).data(), 3), kNodeBadNameErr},
        {QOString::newWithUTF8String(tooLong.c_str()), kNodeBadNameErr},
        {QOString::newWithUTF8String(tooLongUTF8.c_str()), kNodeBadNameErr},
        {QOString::newWithCharacters(lone, 3), kNodeBadNameErr},
        {QOString::newWithUTF8String(longest.c_str()), kNodeNoErr},
        {QOString::newWithUTF8String(longUTF8.c_str()), kNodeNoErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name->utf8().size());
        Node made;
        EXPECT_EQ(NodeCreateNewFolder(folder.get(), c.name, nullptr, nullptr, made.out()), c.expected);
        EXPECT_EQ(bool(made), c.expected == kNodeNoErr);
        if (c.expected != kNodeNoErr) {
            EXPECT_EQ(NodeSetPropertyAsKFString(item.get(), kNodePropertyName, c.name, nullptr, 0),
                      c.expected);
            EXPECT_EQ(StringProperty(item, kNodePropertyName), "item");
        }
        c.name->release();
    }
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 3u); // "item" and the two valid folders
    EXPECT_TRUE(fs::exists(dir / "item"));
    // A folder that exists already is not made again.
    Node again;
    EXPECT_EQ(NodeCreateNewFolder(folder.get(), QOSTR("item"), nullptr, nullptr, again.out()),
              kNodeDuplicateNameErr);
    // Lookups of over-long names answer a status.
    OSStatus status = 0;
    EXPECT_FALSE(Child(folder, tooLong.c_str(), &status));
    EXPECT_EQ(status, kNodeBadNameErr);
}

TEST(NodeNames, TheNameSyntaxHint) {
    rovantest::TempDir dir;
    Node folder = FromPath(dir.path());
    NodeNameSyntaxHint hint;
    ASSERT_EQ(NodeGetNameSyntaxHint(folder.get(), &hint), kNodeNoErr);
    EXPECT_EQ(hint.maximumNameLength, 255u);
    EXPECT_EQ(hint.syntaxKind, kNodeSyntaxPOSIX);
    EXPECT_EQ(NodeGetNameSyntaxHint(nullptr, &hint), kNodeInvalidNodeErr);
    EXPECT_EQ(hint.maximumNameLength, 0u);
}

} // namespace
