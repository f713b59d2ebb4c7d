// The classic pasteboard as the drop side reads it (TPasteboard): items, flavours as bytes, text
// and URLs, the paste location and promised files; and what node items and drag writers put on a
// pasteboard and read back.
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Operations/TPasteboard.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Tags/TSidebarTags.h"
#include "Operations/UDragging.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pasteboard_formats_test {

using nodetest::NodeAt;

constexpr OSType kText = 0x54455854; // 'TEXT'
constexpr OSType kUText = 0x75747874; // 'utxt'

// A null pointer becomes "(none)", so a failed read shows up differently from data of length 0,
// which gives "". The length is passed on, so bytes after a NUL are kept.
std::string Bytes(QOData* data) {
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "(none)";
}

// The size comes from the string and not from a terminator, which lets tests store text with a NUL
// in the middle.
QOData* DataOf(const std::string& bytes) {
    return QOData::dataWithBytes(bytes.data(), bytes.size());
}

// The tests share one pasteboard, found by name, so what a test writes would still be there for
// the next one. That is why it is cleared at both ends. fPool is the first member and is therefore
// destroyed after fDir and fBoard; fBoard is a plain pointer that the fixture does not release.
class PasteboardFormats : public nodetest::NodeFactoryTest {
protected:
    // The base class is set up first. Clearing here as well as in TearDown covers contents left by
    // a run that ended before its TearDown.
    void SetUp() override {
        NodeFactoryTest::SetUp();
        fBoard = QOPasteboard::pasteboardWithName(QOSTR("com.meridane.rovan.test.formats"));
        fBoard->clearContents();
    }
    void TearDown() override {
        fBoard->clearContents();
        NodeFactoryTest::TearDown();
    }
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    QOPasteboard* fBoard = nullptr;
};

TEST_F(PasteboardFormats, RawFlavoursPutExactlyTheirBytesAndReadBackAsTextURLAndSize) {
    TPasteboard board(fBoard);
    ASSERT_TRUE(board.GetPasteboardRef());
    EXPECT_EQ(board.GetQOPasteboard(), fBoard);
    EXPECT_EQ(board.NumberOfItems(), 0u);

    // Bytes with a NUL inside and after the given length: exactly the length goes on.
    const char bytes[] = "ab\0cd-not-this";
    // The first five bytes are a, b, NUL, c, d. Copying up to a terminator would give 2 bytes, and
    // copying the whole array would add "-not-this".
    ASSERT_EQ(board.AddFlavor(1, kText, bytes, 5, kQOPasteboardFlavorNoFlags), kQOPasteboardNoErr);
    TQORef<QOData> read;
    ASSERT_EQ(board.CopyFlavor(1, UDragging::FlavorFromOSType(kText), read), kQOPasteboardNoErr);
    // The expected string needs its explicit 5 too; built from the literal alone it would end at
    // the NUL and hold "ab".
    EXPECT_EQ(Bytes(read.get()), std::string("ab\0cd", 5));
    size_t size = 0;
    EXPECT_EQ(board.GetFlavorDataSize(1, kText, size), kQOPasteboardNoErr);
    EXPECT_EQ(size, 5u);
    // A null pointer is accepted together with length 0. This writes the same type to the same
    // item again, which matters for the flavour count further down.
    EXPECT_EQ(board.AddFlavor(1, kText, nullptr, 0, 0), kQOPasteboardNoErr) << "no bytes at all";

    // UTF-16 in host order, an odd byte left out.
    const char16_t units[] = u"Grüße";
    // Five UTF-16 units make 10 bytes, and the added 'x' makes 11. Reading back has to yield the
    // five whole units and drop the eleventh byte. The array's own terminator is not copied.
    std::string utf16(reinterpret_cast<const char*>(units), 5 * 2);
    utf16 += 'x';
    ASSERT_EQ(board.AddFlavor(1, kUText, utf16.data(), utf16.size(), kQOPasteboardFlavorSenderTranslated),
              kQOPasteboardNoErr);
    EXPECT_EQ(board.FlavorAsString(1, kUText), TString("Grüße"));
    QOPasteboardFlavorFlags flags = 0;
    EXPECT_EQ(board.GetFlavorFlags(1, kUText, flags), kQOPasteboardNoErr);
    // The mask limits the check to the one flag that was passed in, so other flags reported with
    // it do not fail the test.
    EXPECT_EQ(flags & kQOPasteboardFlavorSenderTranslated, kQOPasteboardFlavorSenderTranslated);

    // A second item by a new id; its flavours are its own.
    ASSERT_EQ(board.AddFlavor(2, QOPasteboardTypeURL, DataOf("https://example.org/a%20b"), 0), kQOPasteboardNoErr);
    EXPECT_EQ(board.NumberOfItems(), 2u);
    // Indexes count from 1, so index 2 is the second item. An index past the end gives 0 below,
    // which makes 0 unusable as the id of a real item.
    EXPECT_EQ(board.IDForIndex(2), 2u);
    // Item 1 was written three times, twice as kText and once as kUText. The count is 2 because
    // writing a type again does not add another flavour.
    EXPECT_EQ(board.NumberOfFlavors(1), 2u);
    EXPECT_EQ(board.NumberOfFlavors(2), 1u);
    const TQORef<QOURL> url = board.CopyFlavorAsURL(2, QOPasteboardTypeURL);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString()->utf8(), "https://example.org/a%20b");

    // Missing flavours and items: empty text, no URL, the platform's status.
    EXPECT_EQ(board.FlavorAsString(2, kUText), TString());
    EXPECT_FALSE(board.CopyFlavorAsURL(1, QOPasteboardTypeURL));
    EXPECT_NE(board.GetFlavorDataSize(2, kText, size), kQOPasteboardNoErr);
    EXPECT_NE(board.GetFlavorFlags(7, kText, flags), kQOPasteboardNoErr);
    EXPECT_EQ(board.NumberOfFlavors(7), 0u);
    EXPECT_EQ(board.IDForIndex(9), 0u);
    // Text that is no URL, and a URL text holding a NUL, give no URL.
    ASSERT_EQ(board.AddFlavor(3, QOPasteboardTypeURL, DataOf("not a url"), 0), kQOPasteboardNoErr);
    EXPECT_FALSE(board.CopyFlavorAsURL(3, QOPasteboardTypeURL));
    ASSERT_EQ(board.AddFlavor(4, QOPasteboardTypeURL, DataOf(std::string("file:///tmp\0/x", 14)), 0),
              kQOPasteboardNoErr);
    EXPECT_FALSE(board.CopyFlavorAsURL(4, QOPasteboardTypeURL));
}

TEST_F(PasteboardFormats, AWrapperWithoutAPasteboardRefusesWritesAndHoldsNothing) {
    TPasteboard none;
    // The cast selects the pointer constructor, so both ways to have no pasteboard are covered:
    // none given, and a null one given.
    TPasteboard alsoNone(static_cast<QOPasteboard*>(nullptr));
    for (TPasteboard* board : {&none, &alsoNone}) {
        EXPECT_EQ(board->NumberOfItems(), 0u);
        EXPECT_EQ(board->AddFlavor(1, kText, "x", 1, 0), kQOPasteboardParamErr);
        EXPECT_EQ(board->AddFlavor(1, QOPasteboardTypeString, DataOf("x"), 0), kQOPasteboardParamErr);
        EXPECT_EQ(board->SetPasteLocation(NodeAt(fDir.path())), kQOPasteboardParamErr);
        // The location starts as a real node, so finding it empty afterwards proves that the
        // failing call cleared it.
        TRENode location = NodeAt(fDir.path());
        EXPECT_NE(board->GetPasteLocation(location), kQOPasteboardNoErr);
        EXPECT_FALSE(location);
        EXPECT_FALSE(board->PromisedNode(1));
        EXPECT_EQ(board->GetQOPasteboard(), nullptr);
        EXPECT_FALSE(board->Changed());
    }
    // A node without URL sets no paste location.
    TPasteboard board(fBoard);
    // This wrapper does have a pasteboard, so the error can only come from the empty node.
    EXPECT_EQ(board.SetPasteLocation(TRENode()), kQOPasteboardParamErr);
}

TEST_F(PasteboardFormats, ThePasteLocationRoundTripsAndAChangeFromElsewhereIsNoticed) {
    TPasteboard board(fBoard);
    TRENode location;
    // Before a location is set the status is "flavour not found", which differs from the parameter
    // error that SetPasteLocation gives without a pasteboard.
    EXPECT_EQ(board.GetPasteLocation(location), kQOPasteboardFlavorNotFoundErr);
    EXPECT_FALSE(location);
    const TRENode folder = NodeAt(fDir.dir("Drop here"));
    EXPECT_EQ(board.SetPasteLocation(folder), kQOPasteboardNoErr);
    EXPECT_EQ(board.GetPasteLocation(location), kQOPasteboardNoErr);
    EXPECT_EQ(location, folder);

    // Another holder of the same pasteboard changes it: the next synchronizing call learns it,
    // and the flag stays.
    TPasteboard other(fBoard);
    // The paste location set above does not count as an item, so the number is still 0.
    EXPECT_EQ(other.NumberOfItems(), 0u);
    // The earlier value is kept just for the failure message. It is not asserted, because the
    // board's own write of the paste location came before it.
    const bool before = board.Changed();
    ASSERT_EQ(other.AddFlavor(1, kText, "t", 1, 0), kQOPasteboardNoErr);
    // This call does the synchronizing, so it has to come before Changed() is read. The repeat
    // below shows that a second synchronizing call does not reset the flag.
    EXPECT_EQ(board.NumberOfItems(), 1u);
    EXPECT_TRUE(board.Changed()) << "was " << before;
    EXPECT_EQ(board.NumberOfItems(), 1u);
    EXPECT_TRUE(board.Changed());
    // Copies share the pasteboard.
    TPasteboard copy = board;
    EXPECT_EQ(copy.GetPasteboardRef(), board.GetPasteboardRef());
    EXPECT_EQ(copy.NumberOfItems(), 1u);
}

TEST_F(PasteboardFormats, APromisedFileIsANodeOnlyWhenItsURLNamesALocalFile) {
    const auto file = fDir.file("promised.txt", "x");
    const TRENode node = NodeAt(file);
    TPasteboard board(fBoard);
    // ASSERT_EQ leaves the function it stands in, which here is the lambda: a failed write is
    // reported, but the test goes on with the next promise.
    auto promise = [&](QOPasteboardItemID item, const std::string& url) {
        ASSERT_EQ(board.AddFlavor(item, QOPasteboardTypeFilePromiseURL, DataOf(url), 0), kQOPasteboardNoErr);
    };
    QOString* path = QOString::stringWithUTF8String(file.c_str());
    // The address is built through QOURL and not by joining strings, so characters in the
    // temporary path that need escaping are escaped.
    promise(1, QOURL::fileURLWithPath(path)->absoluteString()->utf8());
    promise(2, "https://example.org/promised.txt");
    // The path after the host is that of the existing file, so the host is the one reason left for
    // refusing it. Item 6 uses the same path with "localhost" and is accepted.
    promise(3, "file://elsewhere.example.org" + file.string());
    promise(4, "promised.txt");
    // The host is empty and the path is well formed, but no file was created there. A valid file
    // URL alone is not enough for a node.
    promise(5, "file://" + (fDir.path() / "never-written").string());
    promise(6, "file://localhost" + file.string());
    EXPECT_EQ(board.PromisedNode(1), node);
    EXPECT_FALSE(board.PromisedNode(2)) << "not a file";
    EXPECT_FALSE(board.PromisedNode(3)) << "a file of another host";
    EXPECT_FALSE(board.PromisedNode(4)) << "a relative reference";
    EXPECT_FALSE(board.PromisedNode(5)) << "nothing there";
    EXPECT_EQ(board.PromisedNode(6), node);
    EXPECT_FALSE(board.PromisedNode(7)) << "no such item";
    // Item 8 exists but carries text, whereas item 7 was never added. Both have to end in an empty
    // node.
    ASSERT_EQ(board.AddFlavor(8, kText, "t", 1, 0), kQOPasteboardNoErr);
    EXPECT_FALSE(board.PromisedNode(8)) << "no promise";
}


// -- Node items and drag writers

std::vector<std::string> SortedTypes(QOArray* types) {
    std::vector<std::string> out;
    for (QOUInteger i = 0; types && i < types->count(); ++i)
        out.push_back(static_cast<QOString*>(types->objectAtIndex(i))->utf8());
    std::sort(out.begin(), out.end());
    return out;
}

// The object from new already carries a reference, and AdoptQORef takes that one over. Retaining
// it again would leak the writer.
TQORef<RV_TRENodePBWriterForDrag> WriterFor(const TRENode& node) {
    return AdoptQORef((new RV_TRENodePBWriterForDrag)->initWithNode(node));
}

// Runs the reading side: an item is initialised from a property list as if it came off a
// pasteboard. When the initialiser refuses, the item is null and the result is an empty node, so
// callers need just one check.
TRENode NodeReadBack(QOObject* propertyList, QOString* type) {
    TQORef<RV_TRENodePasteboardItem> item = AdoptQORef(static_cast<RV_TRENodePasteboardItem*>(
        (new RV_TRENodePasteboardItem)->initWithPasteboardPropertyList_ofType(propertyList, type)));
    return item ? item->node() : TRENode();
}

class NodePasteboardFormats : public PasteboardFormats {
protected:
    // The environment has to be changed and the directory created before the tag list is reloaded,
    // otherwise the reload would still see the previous setting.
    void SetUp() override {
        PasteboardFormats::SetUp();
        fEnv = std::make_unique<rovantest::ScopedEnv>(std::initializer_list<std::pair<const char*, std::string>>{
            {"XDG_DATA_HOME", (fDir.path() / "data").string()}});
        std::filesystem::create_directories(fDir.path() / "data");
        ns::ReloadTagListForTesting();
    }
    // The reset comes before the reload, so that the list is not read again under this test's
    // setting. The base class follows last.
    void TearDown() override {
        fEnv.reset();
        ns::ReloadTagListForTesting();
        PasteboardFormats::TearDown();
    }
    // Held by pointer so that TearDown can end it at a chosen moment, ahead of the reload, and not
    // just when the fixture is destroyed.
    std::unique_ptr<rovantest::ScopedEnv> fEnv;
};

TEST_F(NodePasteboardFormats, AWriterOffersExactlyTheNodeTypesAndTheSourceProcessTypeAndEachCarriesTheURL) {
    const TRENode file = NodeAt(fDir.file("Café notes.txt", "x"));
    TQORef<RV_TRENodePasteboardItem> item = AdoptQORef((new RV_TRENodePasteboardItem)->initWithNode(file));
    TQORef<RV_TRENodePBWriterForDrag> writer = WriterFor(file);
    ASSERT_TRUE(item && writer);
    std::vector<std::string> itemTypes = SortedTypes(item->writableTypesForPasteboard(fBoard));
    // The item's types are the baseline for the writer's. If both lists were empty of node types,
    // the comparisons below would say little.
    ASSERT_FALSE(itemTypes.empty());
    EXPECT_TRUE(std::count(itemTypes.begin(), itemTypes.end(), "com.meridane.rovan.node"));
    EXPECT_TRUE(std::count(itemTypes.begin(), itemTypes.end(), "public.url"));
    // Expected types are derived from the item, not spelled out, so a type added to node items
    // needs no change here. A type added to the writer alone does fail the test.
    std::vector<std::string> expected = itemTypes;
    expected.push_back("com.meridane.rovan.RovanKit.sourceProcessInformation");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedTypes(writer->writableTypesForPasteboard(fBoard)), expected);
    // The sidebar type is absent from the comparison above and present in the one below, so it
    // depends on this flag.
    writer->setIsSidebarItem(true);
    expected.push_back("com.meridane.rovan.sidebarItem");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedTypes(writer->writableTypesForPasteboard(fBoard)), expected);
    auto* mark = qo_cast<QOData>(writer->pasteboardPropertyListForType(kRovanSidebarItemPasteboardType));
    ASSERT_TRUE(mark);
    // The mark is data of length 0: its presence is the whole message. Code that reads it must
    // test for null, not for length.
    EXPECT_EQ(mark->length(), 0u);

    // The node type carries exactly what the URL type carries, and reads back as the node.
    QOObject* asNode = item->pasteboardPropertyListForType(kRovanNodePasteboardType);
    QOObject* asURL = item->pasteboardPropertyListForType(QOPasteboardTypeURL);
    ASSERT_TRUE(asNode && asURL);
    EXPECT_TRUE(asNode->isEqual(asURL));
    EXPECT_EQ(NodeReadBack(asNode, kRovanNodePasteboardType), file);
    EXPECT_EQ(NodeReadBack(asURL, QOPasteboardTypeURL), file);
    // The node type is mapped to the URL type because both carry the same value. A type that needs
    // no conversion comes back unchanged.
    EXPECT_EQ(ConvertDragTypeIfNeeded(kRovanNodePasteboardType), QOPasteboardTypeURL);
    EXPECT_EQ(ConvertDragTypeIfNeeded(QOPasteboardTypeFileURL), QOPasteboardTypeFileURL);

    // What reads no node gives no item.
    EXPECT_FALSE(NodeReadBack(QOSTR("https://example.org/x"), QOPasteboardTypeURL));
    EXPECT_FALSE(NodeReadBack(QOSTR("file:///no/such/item/here"), QOPasteboardTypeURL));
    EXPECT_FALSE(NodeReadBack(nullptr, kRovanNodePasteboardType));
}

TEST_F(NodePasteboardFormats, TheSourceProcessRecordCarriesThePidAndTheWindowNumberAlsoForWindowZero) {
    const TRENode file = NodeAt(fDir.file("a.txt", "x"));
    // Zero must be written like any other number and not taken as "no window". -1 checks the sign,
    // and INT64_MAX fails if the number passes through 32 bits or a double.
    for (const int64_t window : {int64_t(0), int64_t(42), int64_t(-1), INT64_MAX}) {
        TQORef<RV_TRENodePBWriterForDrag> writer = WriterFor(file);
        writer->setWindowNumber(window);
        auto* record = qo_cast<QODictionary>(
            writer->pasteboardPropertyListForType(kRovanSourceProcessInformationPasteboardType));
        ASSERT_TRUE(record) << window;
        // The exact count keeps further keys from slipping into the record unnoticed.
        EXPECT_EQ(record->count(), 2u);
        auto* pid = qo_cast<QOData>(record->objectForKey(QOSTR("pid")));
        ASSERT_TRUE(pid && pid->length() == 4) << window;
        int32_t value = 0;
        // The pid is stored as four raw bytes in host order. memcpy reads them without assuming
        // that the data is aligned for an int32_t.
        std::memcpy(&value, pid->bytes(), 4);
        EXPECT_EQ(value, static_cast<int32_t>(getpid()));
        auto* number = qo_cast<QONumber>(record->objectForKey(QOSTR("windowNumber")));
        ASSERT_TRUE(number) << window;
        EXPECT_EQ(number->longLongValue(), window);
    }
}

TEST_F(NodePasteboardFormats, ClippingFlavoursAreOfferedAndTheFirstDatumOfATypeAnswers) {
    const TRENode file = NodeAt(fDir.file("clip.txt", "x"));
    TQORef<RV_TRENodePBWriterForDrag> writer = WriterFor(file);
    // Three data of two types: kText comes first with "one" and last with "two". All three are
    // kept, but the offered types list kText once, and asking for it gives "one".
    writer->setClippingData({{kText, {'o', 'n', 'e'}}, {kUText, {'u', 0}}, {kText, {'t', 'w', 'o'}}});
    EXPECT_EQ(writer->clippingData().size(), 3u);
    QOString* text = UDragging::FlavorFromOSType(kText);
    QOString* utext = UDragging::FlavorFromOSType(kUText);
    EXPECT_EQ(SortedTypes(writer->typesForClippings()), SortedTypes(QOArray::arrayWithObjects({text, utext})));
    QOArray* types = writer->writableTypesForPasteboard(fBoard);
    EXPECT_TRUE(types->containsObject(text));
    EXPECT_TRUE(types->containsObject(utext));
    EXPECT_EQ(Bytes(qo_cast<QOData>(writer->pasteboardPropertyListForType(text))), "one");
    EXPECT_EQ(Bytes(qo_cast<QOData>(writer->pasteboardPropertyListForType(utext))), std::string("u\0", 2));
    // The clipping answers before the node's own types would.
    writer->setClippingData({{0x75726C20 /* 'url ' */, {'h', 't'}}});
    EXPECT_EQ(Bytes(qo_cast<QOData>(writer->pasteboardPropertyListForType(QOPasteboardTypeURL))), "ht");
}

TEST_F(NodePasteboardFormats, ATagWhoseNameHoldsASpaceTravelsPercentEncodedAndReadsBackAsTheTag) {
    // The tag must exist before the read-back below, since reading a tag URL finds a known tag and
    // does not create one.
    const TRENode tag = FindOrCreateSidebarNodeForTagName(TString("Red Team"), 2, TString());
    ASSERT_TRUE(tag);
    TQORef<RV_TRENodePBWriterForDrag> writer = WriterFor(tag);
    ASSERT_TRUE(writer);
    // A null type is allowed here and yields the node's URL. The space in "Red Team" comes out as
    // %20.
    const TQORef<QOURL> url = writer->copyURLForType(nullptr);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString()->utf8(), "x-meridane-rovantag:Red%20Team");
    QOObject* written = writer->pasteboardPropertyListForType(QOPasteboardTypeURL);
    ASSERT_TRUE(written);
    EXPECT_EQ(NodeReadBack(written, QOPasteboardTypeURL), tag);
    EXPECT_EQ(NodeReadBack(writer->pasteboardPropertyListForType(kRovanNodePasteboardType), kRovanNodePasteboardType), tag);
    // A name with a lone surrogate has no UTF-8 form, so no tag URL.
    const char16_t lone[] = {u'R', 0xD800, u'd'};
    EXPECT_FALSE(TagURLForTagName(TString(QOString::stringWithCharacters(lone, 3))));
    EXPECT_FALSE(TagURLForTagName(TString()));
    // A tag URL of a tag the sidebar does not know gives no item.
    EXPECT_FALSE(NodeReadBack(TagURLForTagName(TString("Nobody Has This"))->absoluteString(), QOPasteboardTypeURL));
}

TEST_F(NodePasteboardFormats, ACloudLibraryContainerAnswersOnlyItsResolvedContainerForEveryType) {
    // Declared before the node and the writer, so it is destroyed after both of them.
    nodetest::CustomNodeReleases releases;
    const TRENode library = nodetest::VirtualNode("library", kNodeIsCloudLibrary | kNodeIsContainer);
    TQORef<RV_TRENodePBWriterForDrag> writer = WriterFor(library);
    ASSERT_TRUE(writer);
    // With the flag set, a file's writer returns empty data for the sidebar type. The null
    // expected below thus comes from the unresolved container and not from a missing flag.
    writer->setIsSidebarItem(true);
    // Its container is not resolved here: nothing for any type, the record and the mark included.
    for (QOString* type : {kRovanSourceProcessInformationPasteboardType, kRovanSidebarItemPasteboardType,
                           QOPasteboardTypeURL, QOPasteboardTypeFileURL, kRovanNodePasteboardType})
        EXPECT_EQ(writer->pasteboardPropertyListForType(type), nullptr) << type->utf8();
    EXPECT_FALSE(writer->copyURLForType(nullptr));
    // A clipping datum still answers first.
    writer->setClippingData({{kText, {'c'}}});
    EXPECT_EQ(Bytes(qo_cast<QOData>(writer->pasteboardPropertyListForType(UDragging::FlavorFromOSType(kText)))), "c");
}

} // namespace pasteboard_formats_test
