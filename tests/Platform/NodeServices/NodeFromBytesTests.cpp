// Nodes named by a file URL's text or a path's bytes, as drops hand them over: the node is the
// one the URL the text parses to names, for plain texts and for every other kind alike.
#include "Platform/NodeServices/NodeFromBytes.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using namespace nstest;

namespace {

// Checks that naming a node from raw bytes agrees with the longer way round. One test feeds each
// text both to the direct call and to the URL parser followed by the URL lookup, and wants the
// same reference or no node from both. The other does the same for plain paths, comparing against
// lookups made through the shared helper. Both work on real files in a temporary folder, since a
// node is expected only for an item that exists.
TEST(NodeFromBytes, AFileURLsTextNamesTheNodeOfTheURLItParsesTo) {
    rovantest::TempDir dir;
    dir.file("plain.txt", "p");
    dir.file("with space.txt", "s");
    dir.file("semi;colon=(1).txt", "c");
    close(open((dir.path() / "r\xe9sum\xe9.txt").c_str(), O_CREAT | O_WRONLY, 0644));
    QOAutoreleasePool pool;
    const std::string folder =
        QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.path().c_str()))->absoluteString()->utf8();
    // The cases append bare names, so the base must end in exactly one slash, whether or not the
    // URL of a folder already carries it.
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    const std::string path = base.substr(7); // after "file://"
    const struct {
        std::string text;
        bool named; // whether a node is expected
    } cases[] = {
        {base + "plain.txt", true},
        {base + "with%20space.txt", true},
        {base + "semi;colon=(1).txt", true},
        {base + "r%E9sum%E9.txt", true}, // a name that is not UTF-8
        {base + "plain.txt?query", true},
        {base + "plain.txt#part", true},
        {"file://localhost" + path + "plain.txt", true},
        {base + "with space.txt", false}, // not a URL
        {base + "missing.txt", false},
        {base + "plain.txt%00", false},
        {base + "a%zz.txt", false},
        {"file://elsewhere.example" + path + "plain.txt", false},
        {"file:plain.txt", false},
        {"http://example.org/plain.txt", false},
        {"", false},
        {base + "plain.txt" + std::string(1, '\0') + "tail", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Node fromText(NodeCopyFromFileURLText(c.text));
        EXPECT_EQ(bool(fromText.get()), c.named);
        QOString* string = QOString::stringWithUTF8String(c.text.c_str());
        // The C string above stops at a 0 byte, so the last text would shrink to the URL of
        // plain.txt and name a node. Such a text counts as no URL instead.
        QOURL* url = c.text.find('\0') == std::string::npos && string ? QOURL::URLWithString(string) : nullptr;
        const Node fromURL(url ? NodeCopyFromURL(url, nullptr, 0) : nullptr);
        // Two null results are equal as well, so this also holds for the refused texts; the check
        // against the expected outcome above tells the two apart.
        EXPECT_EQ(fromText.get(), fromURL.get());
    }
}

TEST(NodeFromBytes, APathsBytesNameItsNodeOnlyWhenAbsolute) {
    rovantest::TempDir dir;
    dir.file("plain.txt", "p");
    const std::string invalid = "r\xe9sum\xe9.txt";
    close(open((dir.path() / invalid).c_str(), O_CREAT | O_WRONLY, 0644));
    const std::string folder = dir.path().string();
    EXPECT_EQ(Node(NodeCopyFromPathBytes(folder + "/plain.txt")).get(), FromPath(dir.path() / "plain.txt").get());
    EXPECT_TRUE(Node(NodeCopyFromPathBytes(folder + "/" + invalid)).get());
    EXPECT_EQ(Node(NodeCopyFromPathBytes(folder + "/./plain.txt")).get(), FromPath(dir.path() / "plain.txt").get());
    EXPECT_FALSE(Node(NodeCopyFromPathBytes("plain.txt")).get());
    EXPECT_FALSE(Node(NodeCopyFromPathBytes("")).get());
    EXPECT_FALSE(Node(NodeCopyFromPathBytes(folder + "/missing.txt")).get());
    // Read as a C string this would be the existing plain.txt, so a null result shows that the
    // whole length is looked at.
    EXPECT_FALSE(Node(NodeCopyFromPathBytes(folder + "/plain.txt" + std::string(1, '\0') + "x")).get());
}

} // namespace
