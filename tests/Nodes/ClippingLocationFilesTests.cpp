// Clipping and location files in the node layer: a location file is a desktop entry of type Link
// whose escaped URL and name read back; a clipping's typed data reads back exactly; both are made
// with no replacing (a numbered name on a clash, or a refusal without a name procedure), of one
// name component, and carry their kinds. Bad addresses, names and clipping files make or read
// nothing.
#include "NodeTestSupport.h"
#include "Operations/TNodeOperations.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOURL.h"
#include "support/TestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The folder's node, held for the test.
struct ClipTestFolder {
    // Members are destroyed after the destructor's body has run, so the node is disposed before
    // its folder is removed.
    rovantest::TempDir dir{"rovan-clip"};
    NodeRef node = nullptr;
    // The pool releases the temporary string and URL at once; the node is kept until the
    // destructor disposes it.
    ClipTestFolder() {
        QOAutoreleasePool pool;
        node = NodeCopyFromURL(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.path().c_str())), nullptr, 0);
    }
    ~ClipTestFolder() { DisposeNode(node); }
};

// The caller owns the result and has to dispose it.
NodeRef ClipTestNodeAt(const fs::path& path) {
    QOAutoreleasePool pool;
    return NodeCopyFromURL(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())), nullptr, 0);
}

// Takes the name from the path of the file actually made, so a numbered name shows up here.
std::string ClipTestName(NodeRef node) {
    return fs::path(ns::AbsolutePath(node)).filename().string();
}

// The mask works both ways: it goes in with the kinds to ask about and comes back with those that
// apply. A result equal to one flag therefore also proves that the other two do not hold.
NodeKindFlags ClipTestKinds(NodeRef node) {
    NodeKindFlags mask = kNodeIsClipping | kNodeIsLocation | kNodeIsFolder;
    NodeIs(node, &mask);
    return mask;
}

// The desktop entry's string value of a key, read back by the desktop's own key-file reader.
std::string ClipTestEntryValue(const std::string& bytes, const char* key) {
    // The two placeholder texts keep a file that cannot be parsed apart from one that only lacks
    // the key. g_key_file_get_string undoes the escaping, so the result compares directly with the
    // original value.
    GKeyFile* file = g_key_file_new();
    std::string out = "(unreadable)";
    if (g_key_file_load_from_data(file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar* value = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
        out = value ? value : "(none)";
        g_free(value);
    }
    g_key_file_free(file);
    return out;
}

// Puts the highest byte first whatever the machine's byte order, so 'TEXT' becomes 54 45 58 54.
// Clipping dictionaries are keyed by these four bytes.
QOData* ClipTestCode(OSType code) {
    const uint8_t b[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
    return QOData::dataWithBytes(b, 4);
}

TEST(LocationFiles, AnAddressBecomesADesktopLinkEntryWhoseEscapedValuesReadBack) {
    QOAutoreleasePool pool;
    // The process's locale, then C.UTF-8: neither the escaping nor the name depends on it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {before.c_str(), "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        SCOPED_TRACE(locale);
        // A new folder for each locale, so the first file of the second round does not clash with
        // those of the first.
        ClipTestFolder folder;
        ASSERT_NE(folder.node, nullptr);
        QOURL* url = QOURL::URLWithString(QOSTR("https://example.com/a%20b/c?x=1&y=%C3%BC#top"));
        ASSERT_NE(url, nullptr);
        // A name with a backslash, a leading space and characters beyond ASCII: escaped in the
        // entry, read back as it was.
        QOString* name = QOSTR(" Caf\u00e9 \\ [menu] \u2615");
        NodeRef made = nullptr;
        ASSERT_EQ(NodeCreateNewLocation(folder.node, name, &TNodeOperations::NumericUniqueNameProc, nullptr, url,
                                        &made, 0),
                  kNodeNoErr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(ClipTestName(made), name->utf8() + ".desktop");
        EXPECT_EQ(ClipTestKinds(made), NodeKindFlags(kNodeIsLocation));
        const std::string bytes = rovantest::FileContents(folder.dir / (name->utf8() + ".desktop"));
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // test for the first line.
        EXPECT_EQ(bytes.rfind("[Desktop Entry]\n", 0), 0u) << bytes;
        EXPECT_EQ(ClipTestEntryValue(bytes, "Type"), "Link");
        EXPECT_EQ(ClipTestEntryValue(bytes, "URL"), url->absoluteString()->utf8());
        EXPECT_EQ(ClipTestEntryValue(bytes, "Name"), name->utf8());
        // The file is searched as raw text here because the reader above undoes the escape. An
        // unescaped leading space would be skipped as padding after the equals sign.
        EXPECT_NE(bytes.find("Name=\\s"), std::string::npos) << "the leading space escaped: " << bytes;

        // The same name again: a numbered one, the first file untouched; without a procedure,
        // refused with nothing made.
        NodeRef second = nullptr;
        ASSERT_EQ(NodeCreateNewLocation(folder.node, name, &TNodeOperations::NumericUniqueNameProc, nullptr, url,
                                        &second, 0),
                  kNodeNoErr);
        const std::string secondName = ClipTestName(second);
        EXPECT_NE(secondName, ClipTestName(made));
        // 8 is the length of ".desktop". The size is checked first, since the subtraction would
        // wrap round for a shorter name.
        EXPECT_TRUE(secondName.size() > 8 && secondName.compare(secondName.size() - 8, 8, ".desktop") == 0)
            << secondName;
        EXPECT_EQ(rovantest::FileContents(folder.dir / (name->utf8() + ".desktop")), bytes);
        NodeRef third = nullptr;
        EXPECT_EQ(NodeCreateNewLocation(folder.node, name, nullptr, nullptr, url, &third, 0), kNodeDuplicateNameErr);
        EXPECT_EQ(third, nullptr);
        // The original and the numbered file; the refused third call has left nothing behind.
        EXPECT_EQ(rovantest::FolderListing(folder.dir.path()).size(), 2u);
        DisposeNode(made);
        DisposeNode(second);

        // A .desktop file that is an application, not a link, is no location.
        NodeRef app = ClipTestNodeAt(folder.dir.file("app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n"));
        EXPECT_EQ(ClipTestKinds(app), 0u);
        DisposeNode(app);
    }
    std::setlocale(LC_ALL, before.c_str());
}

TEST(LocationFiles, BadAddressesAndNamesMakeNoFile) {
    QOAutoreleasePool pool;
    ClipTestFolder folder;
    QOURL* good = QOURL::URLWithString(QOSTR("https://example.com/"));
    struct NameCase {
        const char16_t* name;
        size_t length;
    };
    // Each length is given because the last name holds a zero character in its middle: counted as
    // 3 it is "a", zero, "b", while a search for the terminator would stop after "a".
    const NameCase names[] = {{u"", 0}, {u".", 1}, {u"..", 2}, {u"a/b", 3}, {u"a\0b", 3}};
    for (const NameCase& c : names) {
        QOString* name = QOString::stringWithCharacters(c.name, c.length);
        NodeRef made = nullptr;
        EXPECT_EQ(NodeCreateNewLocation(folder.node, name, &TNodeOperations::NumericUniqueNameProc, nullptr, good,
                                        &made, 0),
                  kNodeBadNameErr)
            << name->utf8();
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(NodeCreateNewClipping(folder.node, name, nullptr, nullptr, 'clpt', QODictionary::dictionary(),
                                        &made, 0),
                  kNodeBadNameErr)
            << name->utf8();
    }
    // Control characters (a line break could add keys to the entry) are refused, whether a URL
    // object holds them or not.
    for (const char* text : {"https://example.com/\nExec=rm -rf ~", "https://example.com/\t", "x:\x7f", "", "a\rb"})
        EXPECT_FALSE(ns::IsValidLocationURLText(text)) << text;
    EXPECT_TRUE(ns::IsValidLocationURLText("https://example.com/%0A"));
    // The URL class may refuse this text or change the line break, so the refusal is required only
    // when the break is still in the URL's string.
    if (QOURL* bad = QOURL::URLWithString(QOSTR("https://example.com/\nExec=x"))) {
        const bool holdsControl = bad->absoluteString()->utf8().find('\n') != std::string::npos;
        NodeRef made = nullptr;
        const OSStatus status = NodeCreateNewLocation(folder.node, QOSTR("bad"), nullptr, nullptr, bad, &made, 0);
        if (holdsControl) EXPECT_EQ(status, kNodeParamErr);
        DisposeNode(made);
    }
    NodeRef made = nullptr;
    EXPECT_EQ(NodeCreateNewLocation(folder.node, QOSTR("none"), nullptr, nullptr, nullptr, &made, 0), kNodeParamErr);
    EXPECT_EQ(NodeCreateNewLocation(nullptr, QOSTR("none"), nullptr, nullptr, good, &made, 0), kNodeInvalidNodeErr);
    EXPECT_TRUE(rovantest::FolderListing(folder.dir.path()).empty() ||
                rovantest::FolderListing(folder.dir.path()) == std::set<std::string>{});
    // Nothing is written through a link in the name's place.
    rovantest::TempDir elsewhere("rovan-clip-target");
    // The link points to a file that does not exist. Creating through it would make that target,
    // so the link itself has to count as a name already taken.
    folder.dir.symlink("link.desktop", elsewhere / "target.desktop");
    EXPECT_EQ(NodeCreateNewLocation(folder.node, QOSTR("link"), nullptr, nullptr, good, &made, 0),
              kNodeDuplicateNameErr);
    EXPECT_FALSE(fs::exists(elsewhere / "target.desktop"));
}

TEST(ClippingFiles, TypedDataRoundTripsExactly) {
    QOAutoreleasePool pool;
    ClipTestFolder folder;
    const std::string text = "Some text\n\twith a tab";
    // The explicit length keeps the zero bytes; built from the bare literal, the string would end
    // at the first one.
    const std::string utxt("\xff\xfeS\0o\0", 6);
    const std::string pict("\x00\x11\x02\xff\x00\x00", 6);
    QOMutableDictionary* data = QOMutableDictionary::newMutableDictionary(4);
    data->autorelease();
    data->setObject_forKey(QOData::dataWithBytes(text.data(), text.size()), ClipTestCode('TEXT'));
    data->setObject_forKey(QOData::dataWithBytes(utxt.data(), utxt.size()), ClipTestCode('utxt'));
    data->setObject_forKey(QOData::dataWithBytes(pict.data(), pict.size()), ClipTestCode('PICT'));
    // Pairs empty data with a code that cannot be written as four characters, so both have to
    // survive the file format.
    data->setObject_forKey(QOData::data(), ClipTestCode(0x00000001)); // a code of no printable bytes
    NodeRef made = nullptr;
    ASSERT_EQ(NodeCreateNewClipping(folder.node, QOSTR("My text"), &TNodeOperations::NumericUniqueNameProc, nullptr,
                                    'clpp', data, &made, 0),
              kNodeNoErr);
    EXPECT_EQ(ClipTestName(made), std::string("My text.") + kClippingExtension);
    EXPECT_EQ(ClipTestKinds(made), NodeKindFlags(kNodeIsClipping));

    OSType kind = 0;
    KFDictionaryRef back = nullptr;
    // On success the dictionary belongs to the caller, which releases it after the comparison.
    ASSERT_EQ(GetNodeDataAsClipping(made, &kind, &back), kNodeNoErr);
    EXPECT_EQ(kind, OSType('clpp'));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqual(data)) << "every code and every byte read back";
    back->release();

    // A clash numbers the name, keeping the extension; the first file stays as it was.
    const std::string first = rovantest::FileContents(folder.dir / ClipTestName(made));
    NodeRef second = nullptr;
    // Uses another kind than the first clipping, so reading the kind back below shows that the new
    // file was read and not the old one.
    ASSERT_EQ(NodeCreateNewClipping(folder.node, QOSTR("My text"), &TNodeOperations::NumericUniqueNameProc, nullptr,
                                    'clpt', data, &second, 0),
              kNodeNoErr);
    const std::string secondName = ClipTestName(second);
    EXPECT_NE(secondName, ClipTestName(made));
    EXPECT_EQ(fs::path(secondName).extension().string(), std::string(".") + kClippingExtension);
    EXPECT_EQ(rovantest::FileContents(folder.dir / ClipTestName(made)), first);
    // The data can be left out by passing null when only the kind is wanted.
    ASSERT_EQ(GetNodeDataAsClipping(second, &kind, nullptr), kNodeNoErr);
    EXPECT_EQ(kind, OSType('clpt'));
    // Every further clash gets a number of its own.
    const std::string ext = std::string(".") + kClippingExtension;
    // Numbering starts at 2 and the number goes before the extension; the loop continues with 3
    // and 4.
    EXPECT_EQ(secondName, "My text 2" + ext);
    for (const char* expected : {"My text 3", "My text 4"}) {
        NodeRef next = nullptr;
        ASSERT_EQ(NodeCreateNewClipping(folder.node, QOSTR("My text"), &TNodeOperations::NumericUniqueNameProc,
                                        nullptr, 'clpt', data, &next, 0),
                  kNodeNoErr);
        EXPECT_EQ(ClipTestName(next), expected + ext);
        DisposeNode(next);
    }
    DisposeNode(made);
    DisposeNode(second);

    // Data that is not code to data is refused before anything is made.
    QODictionary* notData = QODictionary::dictionaryWithPairs({{ClipTestCode('TEXT'), QOSTR("a string")}});
    QODictionary* badKey = QODictionary::dictionaryWithPairs({{QOSTR("TEXT"), QOData::data()}});
    for (QODictionary* bad : {notData, badKey})
        EXPECT_EQ(NodeCreateNewClipping(folder.node, QOSTR("bad"), nullptr, nullptr, 'clpt', bad, &made, 0),
                  kNodeParamErr);
    // "My text" and its copies 2, 3 and 4; neither refused dictionary has added a file.
    EXPECT_EQ(rovantest::FolderListing(folder.dir.path()).size(), 4u);
}

TEST(ClippingFiles, MalformedOrOversizedFilesReadAsAStatus) {
    QOAutoreleasePool pool;
    ClipTestFolder folder;
    const std::string ext = std::string(".") + kClippingExtension;
    // Leaves the plist element open; each case adds its content and the closing tag.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    struct Case {
        const char* name;
        std::string bytes;
        OSStatus want;
    };
    // A kind or key has to be exactly four characters, so "clptx" and "TEX" fail. 0x54455854
    // spells 'TEXT', whose bytes are all printable, so the hexadecimal form is refused for it: a
    // code has one accepted spelling. The last case is valid and shows that the others fail for
    // their own defect and not for the shared opening.
    const Case cases[] = {
        {"empty", "", kNodeBadClippingErr},
        {"not xml", "hello", kNodeBadClippingErr},
        {"an array", head + "<array/></plist>", kNodeBadClippingErr},
        {"no kind", head + "<dict><key>data</key><dict/></dict></plist>", kNodeBadClippingErr},
        {"a kind too long", head + "<dict><key>kind</key><string>clptx</string><key>data</key><dict/></dict></plist>",
         kNodeBadClippingErr},
        {"a value not data",
         head + "<dict><key>kind</key><string>clpt</string><key>data</key><dict><key>TEXT</key><string>x</string>"
                "</dict></dict></plist>",
         kNodeBadClippingErr},
        {"a key of no code",
         head + "<dict><key>kind</key><string>clpt</string><key>data</key><dict><key>TEX</key><data></data>"
                "</dict></dict></plist>",
         kNodeBadClippingErr},
        {"a long form of a printable code",
         head + "<dict><key>kind</key><string>0x54455854</string><key>data</key><dict/></dict></plist>",
         kNodeBadClippingErr},
        {"well formed",
         head + "<dict><key>kind</key><string>clpt</string><key>data</key><dict><key>TEXT</key><data>aGk=</data>"
                "</dict></dict></plist>",
         kNodeNoErr},
    };
    for (const Case& c : cases) {
        NodeRef node = ClipTestNodeAt(folder.dir.file(std::string(c.name) + ext, c.bytes));
        KFDictionaryRef data = nullptr;
        OSType kind = 0;
        EXPECT_EQ(GetNodeDataAsClipping(node, &kind, &data), c.want) << c.name;
        // A dictionary comes back only on success, so a caller has nothing to release after an
        // error.
        EXPECT_EQ(data != nullptr, c.want == kNodeNoErr) << c.name;
        if (data) data->release();
        DisposeNode(node);
    }
    // Beyond the size limit (a sparse file) nothing is read.
    const fs::path big = folder.dir.file("big" + ext, "");
    // One byte over the limit, made by extending the empty file without writing its contents.
    ASSERT_EQ(truncate(big.c_str(), off_t(kMaxClippingFileSize) + 1), 0);
    NodeRef node = ClipTestNodeAt(big);
    EXPECT_EQ(GetNodeDataAsClipping(node, nullptr, nullptr), kNodeClippingTooLargeErr);
    DisposeNode(node);
    // A link is not followed, a folder is no clipping.
    node = ClipTestNodeAt(folder.dir.symlink("link" + ext, folder.dir / ("well formed" + ext)));
    EXPECT_NE(GetNodeDataAsClipping(node, nullptr, nullptr), kNodeNoErr);
    DisposeNode(node);
    // Carries the clipping extension, which shows that the name alone does not make a clipping.
    node = ClipTestNodeAt(folder.dir.dir("folder" + ext));
    EXPECT_EQ(GetNodeDataAsClipping(node, nullptr, nullptr), kNodeParamErr);
    EXPECT_EQ(ClipTestKinds(node), NodeKindFlags(kNodeIsFolder));
    DisposeNode(node);
    EXPECT_EQ(GetNodeDataAsClipping(nullptr, nullptr, nullptr), kNodeInvalidNodeErr);
}

} // namespace
