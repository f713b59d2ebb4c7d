// Data that names no file, as a drop reads it: an item's main kind, the names given to clipping
// and location files made from it, the typed data a clipping keeps (translated and unsaved
// flavours left out), and the files the entry layer makes of them in a real folder.
#include "Operations/TDropOperation.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TPasteboard.h"
#include "Operations/UDragging.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboardClassic.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The dragging info of another program's drag over the test's pasteboard, as the window backend
// hands one to a view.
class TClipDropDraggingInfo : public QOObject, public QODraggingInfo {
    QO_CLASS(TClipDropDraggingInfo, QOObject)
public:
    QOPoint draggingLocation() override { return {}; }
    // The source allows every operation, so nothing a test sees comes from a narrowed mask.
    QODragOperation draggingSourceOperationMask() override { return QODragOperationEvery; }
    QOInteger draggingSequenceNumber() override { return sequence; }
    QOPasteboard* draggingPasteboard() override { return pasteboard; }
    QOInteger sequence = 0;
    QOPasteboard* pasteboard = nullptr;
};

QO_DEFINE_CLASS(TClipDropDraggingInfo, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS

namespace clipping_drop_test {

namespace fs = std::filesystem;

// One flavour to put on an item. A nonzero `code` wins and `type` is then never read, so `type`
// must be set whenever `code` is 0. `bytes` is a std::string so that data with NUL bytes keeps its
// full length.
struct Flavor {
    OSType code = 0;            // a four-character flavour, or 0 for `type`
    const char* type = nullptr; // a content type
    std::string bytes;
    QOPasteboardFlavorFlags flags = 0;
};

// The text's code units as raw bytes in the machine's own byte order, two bytes a unit: "t" gives
// 2 bytes, and 4 with `mark`, which puts U+FEFF in front.
std::string UTF16(const std::u16string& text, bool mark = false) {
    std::u16string units = mark ? u"\xFEFF" + text : text;
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

class ClippingDropData : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        // The pasteboard is found by name and so outlives a single test. It is emptied here and
        // again in TearDown, so that no item of one test is counted by the next.
        fBoard = QOPasteboard::pasteboardWithName(QOSTR("com.meridane.rovan.test.clipping-drops"));
        fBoard->clearContents();
    }
    void TearDown() override {
        fBoard->clearContents();
        NodeFactoryTest::TearDown();
    }
    // One item of the flavours; answers its id.
    QOPasteboardItemID Put(const std::vector<Flavor>& flavors) {
        // Item ids count from 1: the first Put after a clear gives 1, a second gives 2. With an
        // empty list nothing is put, so the id answered names no item; the "no flavours" case
        // relies on that.
        const QOPasteboardItemID id = QOPasteboardItemID(fBoard->pasteboardItems()->count() + 1);
        for (const Flavor& f : flavors) {
            QOString* type = f.code ? UDragging::FlavorFromOSType(f.code) : QOString::stringWithUTF8String(f.type);
            EXPECT_NE(type, nullptr);
            // A flavour the pasteboard refuses fails the test here, rather than later as a wrong
            // name or kind.
            EXPECT_EQ(QOPasteboardPutItemFlavor(fBoard, id, type, QOData::dataWithBytes(f.bytes.data(), f.bytes.size()),
                                                f.flags),
                      kQOPasteboardNoErr);
        }
        return id;
    }
    // A drop state of a new drag over the pasteboard, as a view makes one.
    std::shared_ptr<TDropOperation> Drop() {
        // The counter is static, so each call in the process gets a number of its own, the first
        // being 67108865 (2^26 + 1). A drop state therefore never shares a sequence number with an
        // earlier one made here.
        static QOInteger sSequence = 1 << 26;
        // The drop state is given only a raw pointer, and the fixture holds the reference. A
        // second call replaces the info of the first, so a test must be done with one drop state
        // before it asks for another.
        fInfo = AdoptQORef(static_cast<TClipDropDraggingInfo*>((new TClipDropDraggingInfo)->init()));
        fInfo->sequence = ++sSequence;
        fInfo->pasteboard = fBoard;
        return std::make_shared<TDropOperation>(fInfo->sequence, fInfo.get());
    }
    // Declared first and so destroyed last: the info and the folder below go while the pool still
    // exists.
    QOAutoreleasePool fPool;
    TQORef<TClipDropDraggingInfo> fInfo;
    rovantest::TempDir fDir{"rovan-clipdrop"};
    QOPasteboard* fBoard = nullptr;
};

TEST_F(ClippingDropData, TheMainKindIsTheFirstPictureSoundOrAddressElseText) {
    struct Case {
        const char* what;
        std::vector<Flavor> flavors;
        OSType kind;
    };
    // Text never decides while something better follows: 'TEXT' then 'PICT' gives 'clpp'. Between
    // an address and a picture the earlier one wins. A file or a promise beats the text beside it,
    // and an item with nothing known, or with no flavours, falls to 'clpu'.
    const Case cases[] = {
        {"text then a picture", {{'TEXT', nullptr, "t"}, {'PICT', nullptr, "p"}}, 'clpp'},
        {"text alone", {{'TEXT', nullptr, "t"}}, 'clpt'},
        {"unicode text then a sound", {{'utxt', nullptr, UTF16(u"t")}, {'snd ', nullptr, "s"}}, 'clps'},
        {"an address before a picture", {{'url ', nullptr, "https://x/"}, {'PICT', nullptr, "p"}}, 'ilge'},
        {"nothing known", {{0, "com.example.other", "x"}}, 'clpu'},
        {"no flavours", {}, 'clpu'},
        {"a file", {{'TEXT', nullptr, "t"}, {'furl', nullptr, "file:///tmp/x"}}, UDragging::kFileObjectFlavor},
        {"a promise", {{0, "com.meridane.pasteboard.promised-file-url", "file:///tmp/y"}}, UDragging::kPromisedFileFlavor},
    };
    for (const Case& c : cases) {
        fBoard->clearContents();
        // The wrapper is made while the pasteboard is still empty, so the flavours put on the next
        // line must be visible through it.
        TPasteboard board(fBoard);
        const QOPasteboardItemID id = Put(c.flavors);
        EXPECT_EQ(UDragging::GetMainFlavor(board, id), c.kind) << c.what;
    }
}

TEST_F(ClippingDropData, ClippingAndLocationNamesFollowTheirFlavoursAndLimits) {
    const std::u16string forty = u"Forty characters of text, more than 28..";
    std::u16string long200(200, u'x');
    // The first byte is a length, 60, and counts the 59 letters and the one byte 0x8E after it.
    // That last byte is not valid UTF-8 by itself, so the name cannot simply be taken as UTF-8.
    std::string legacy60(1, char(60));
    legacy60 += std::string(59, 'L') + "\x8e"; // a legacy é: no UTF-8
    struct Case {
        const char* what;
        std::vector<Flavor> flavors;
        // Chooses the function under test: the location file's name when true, the clipping file's
        // when false.
        bool location;
        std::string name;
    };
    // A name flavour that is present is final even when stripping leaves nothing: "..." beside the
    // text "t" gives "clipping", not "t". The limits differ by flavour: 40 characters of text are
    // cut to 28, a display name of 200 to 128, and a legacy location name of 60 to 50, which also
    // drops its last, non-ASCII character.
    const Case cases[] = {
        {"unicode text keeps 28 characters", {{'utxt', nullptr, UTF16(forty, true)}}, false,
         "Forty characters of text, mo"},
        {"a display name keeps 128", {{'ucln', nullptr, UTF16(long200, true)}, {'TEXT', nullptr, "t"}}, false,
         std::string(128, 'x')},
        {"a file name loses its leading slashes, spaces and full stops",
         {{'uclf', nullptr, UTF16(u"/ .\tname.txt")}, {'TEXT', nullptr, "t"}}, false, "name.txt"},
        {"plain text loses its leading white space", {{'TEXT', nullptr, "\n  hello there"}}, false, "hello there"},
        {"no name flavour", {{0, "com.example.other", "x"}}, false, "clipping"},
        {"a picture alone", {{'PICT', nullptr, "p"}}, false, "picture clipping"},
        {"a name of full stops only", {{'uclf', nullptr, UTF16(u"...")}, {'TEXT', nullptr, "t"}}, false, "clipping"},
        {"a legacy location name is cut to 50", {{'urln', nullptr, legacy60}, {'url ', nullptr, ""}}, true,
         std::string(50, 'L')},
        {"a location named by its file name", {{'uclf', nullptr, UTF16(u"Home page")}, {'url ', nullptr, "https://x/"}},
         true, "Home page"},
    };
    // The process's locale, then C.UTF-8: no name depends on it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // `before` is a copy because a later setlocale call may overwrite the string an earlier one
    // returned. The first pass sets the locale already in force, the second the UTF-8 one.
    for (const char* locale : {before.c_str(), "C.UTF-8"}) {
        // A locale the system lacks gives null and ends the test here. A failed setlocale changes
        // nothing, so the process still has its former locale.
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.what);
            fBoard->clearContents();
            TPasteboard board(fBoard);
            const QOPasteboardItemID id = Put(c.flavors);
            // The clipping name also needs the item's main kind, since an item without a name or
            // text is named by kind, as "picture clipping" is.
            const TString name = c.location
                                     ? UDragging::GetURLFileNameForItem(board, id)
                                     : UDragging::GetClippingFileNameForItem(board, id, UDragging::GetMainFlavor(board, id));
            EXPECT_EQ(std::string(name.c_str()), c.name);
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, before.c_str());
}

// The drop state's clipping name and data for items as other programs drag them: the name flavours
// in their order, the text, the kinds' names, and the limits; control characters never reach the
// file name. The iterator it hands out walks the item's data on its own.
TEST_F(ClippingDropData, TheDropStateNamesAClippingAndHandsOverItsData) {
    // The length byte 5 counts H, 0xE9, l, l and e. The expected name has neither the length byte
    // nor the raw 0xE9, which becomes the two UTF-8 bytes C3 A9.
    std::string legacy(1, char(5));
    legacy += "H\xe9lle"; // a length-prefixed legacy name: no UTF-8
    struct Case {
        const char* what;
        std::vector<Flavor> flavors;
        std::string name;
    };
    // The order of preference is fixed and does not follow the order on the item: with 'TEXT',
    // 'clfn' and 'clnm' put in that order, 'clnm' names the file. Unicode text comes before
    // 'clnm', plain text after it. Each control character, NUL included, becomes one space before
    // leading space is dropped, so "\x01\x02 left\0right" ends as "left right". The length 13 is
    // given there because a plain C string would stop at the NUL.
    const Case cases[] = {
        {"a legacy display name before the text", {{'TEXT', nullptr, "the body"}, {'clnm', nullptr, "Meeting notes"}},
         "Meeting notes"},
        {"a display name before a file name", {{'TEXT', nullptr, "b"}, {'clfn', nullptr, "file"}, {'clnm', nullptr, "shown"}},
         "shown"},
        {"a legacy file name", {{'TEXT', nullptr, "the body"}, {'clfn', nullptr, "Saved text"}}, "Saved text"},
        {"a length-prefixed legacy file name", {{'TEXT', nullptr, "b"}, {'clfn', nullptr, legacy}}, "H\xc3\xa9lle"},
        {"unicode text before a legacy name", {{'utxt', nullptr, UTF16(u"from the text")}, {'clnm', nullptr, "named"}},
         "from the text"},
        {"the text, not cut to 28", {{'TEXT', nullptr, " A sentence well over twenty-eight characters"}},
         "A sentence well over twenty-eight characters"},
        {"text of full stops only", {{'TEXT', nullptr, "...."}}, "clipping"},
        {"a file name of full stops only", {{'PICT', nullptr, "p"}, {'clfn', nullptr, ".."}}, "clipping"},
        {"a sound without a name", {{'snd ', nullptr, "s"}}, "sound clipping"},
        {"a file name too long", {{'TEXT', nullptr, "b"}, {'clfn', nullptr, std::string(300, 'n')}}, std::string(128, 'n')},
        {"line breaks, a tab and an escape", {{'utxt', nullptr, UTF16(u"one\ntwo\tthree\x1b[1m")}},
         "one two three [1m"},
        {"leading control characters and a NUL", {{'TEXT', nullptr, std::string("\x01\x02 left\0right", 13)}},
         "left right"},
        // Spaces alone stay a name, as a name of spaces dragged in does.
        {"control characters alone", {{'TEXT', nullptr, "\x01\x02\x7f"}}, "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fBoard->clearContents();
        const QOPasteboardItemID id = Put(c.flavors);
        std::shared_ptr<TDropOperation> drop = Drop();
        TString name;
        // Declared before the iterator, which keeps a pointer to it (checked below), so the info
        // must stay in place for as long as the iterator is used.
        UDragging::ClippingDragInfo info;
        UDragging::TypedDataIterator iterator;
        drop->GetClippingFileNameAndData(id, name, info, iterator);
        EXPECT_EQ(std::string(name.c_str()), c.name);
        EXPECT_EQ(info.item, id);
        EXPECT_EQ(info.index, 0u);
        EXPECT_EQ(info.count, c.flavors.size());
        EXPECT_EQ(iterator.info, &info);
        TPasteboard board(fBoard);
        EXPECT_EQ(iterator.mainKind, UDragging::GetMainFlavor(board, id));
        // Every datum, in order, from the iterator alone.
        size_t records = 0;
        TTypedData record;
        // `first` and `next` are callables stored in the iterator and take the iterator itself as
        // argument. Each fills `record` and answers false when no datum is left, so `record` is
        // read only after a true.
        for (bool more = iterator.first(iterator, record); more; more = iterator.next(iterator, record)) {
            // Stops before the index runs past the expected flavours if the iterator yields too
            // many.
            ASSERT_LT(records, c.flavors.size());
            EXPECT_EQ(record.type, c.flavors[records].code);
            EXPECT_EQ(std::string(record.data.begin(), record.data.end()), c.flavors[records].bytes);
            ++records;
        }
        EXPECT_EQ(records, c.flavors.size());
    }

    // Dropped as a user drops it: the entry layer makes the file of that name in the folder.
    fBoard->clearContents();
    const QOPasteboardItemID id = Put({{'utxt', nullptr, UTF16(u"first line\nsecond")}});
    std::shared_ptr<TDropOperation> drop = Drop();
    TRENode made;
    ASSERT_EQ(TNodeOperations::CreateClippingOrURL(nodetest::NodeAt(fDir.path()), *drop, id, made), 0);
    EXPECT_TRUE(made.IsClipping());
    // The line break has become a space, and the listing holds exactly this one file. The full
    // stop is written out here because the extension constant does not contain it.
    EXPECT_EQ(rovantest::FolderListing(fDir.path()),
              std::set<std::string>{std::string("first line second.") + kClippingExtension});
}

TEST_F(ClippingDropData, AnAddressDraggedAsTextGainsAURLFlavourUnlessToldNot) {
    struct Case {
        const char* what;
        std::vector<Flavor> flavors;
        // `noAdd` is the argument passed in, `found` the expected answer, and `added` whether the
        // item ends with one flavour more.
        bool noAdd;
        bool found;
        bool added;
    };
    // Finding and adding are separate: told not to add, the call still answers true and gives the
    // address, but the item keeps its one flavour. An item that already has 'url ' gains no second
    // one, and an address in a picture's bytes is not looked for.
    const Case cases[] = {
        {"an address as text", {{'TEXT', nullptr, "https://example.com/page"}}, false, true, true},
        {"told not to add", {{'TEXT', nullptr, "https://example.com/page"}}, true, true, false},
        {"text that is no address", {{'TEXT', nullptr, "just some words"}}, false, false, false},
        {"an address item", {{'url ', nullptr, "https://example.com/page"}}, false, true, false},
        {"a picture", {{'PICT', nullptr, "https://example.com/page"}}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fBoard->clearContents();
        TPasteboard board(fBoard);
        const QOPasteboardItemID id = Put(c.flavors);
        const QOUInteger flavorsBefore = board.NumberOfFlavors(id);
        uint32_t scheme = 0;
        TString url;
        EXPECT_EQ(UDragging::AddURLFlavorForItem(board, id, scheme, url, c.noAdd), c.found);
        if (c.found) EXPECT_EQ(std::string(url.c_str()), "https://example.com/page");
        EXPECT_EQ(board.NumberOfFlavors(id), flavorsBefore + (c.added ? 1 : 0));
        if (c.added) {
            EXPECT_EQ(std::string(board.FlavorAsString(id, 'url ').c_str()).empty(), false);
            // The kind moves from text to address although 'url ' was added after 'TEXT', because
            // text counts only when no picture, sound or address is there.
            EXPECT_EQ(UDragging::GetMainFlavor(board, id), OSType('ilge')) << "the item now carries an address";
        }
    }
}

TEST_F(ClippingDropData, AClippingKeepsOnlyTheFlavoursToBeSavedAndReadsBack) {
    TPasteboard board(fBoard);
    // The length is given because the first byte is NUL; without it the string would be empty.
    const std::string pict("\x00\x11\x02\xff", 4);
    // Five flavours go in and two should come out: the sender-translated text, the unsaved sound
    // and the system-translated address each carry a flag that keeps them from the file. 'PICT'
    // stands before the sound and the address, so it decides the main kind.
    const QOPasteboardItemID id = Put({
        {'TEXT', nullptr, "plain"},
        {'utxt', nullptr, UTF16(u"translated"), kQOPasteboardFlavorSenderTranslated},
        {'PICT', nullptr, pict},
        {'snd ', nullptr, "not saved", kQOPasteboardFlavorNotSaved},
        {'url ', nullptr, "system translated", kQOPasteboardFlavorSystemTranslated},
    });
    UDragging::ClippingDragInfo info{board, id, 0, 0};
    UDragging::TypedDataIterator iterator = UDragging::MakeClippingIterator(info, UDragging::GetMainFlavor(board, id));
    EXPECT_EQ(iterator.mainKind, OSType('clpp'));
    std::vector<TTypedData> records;
    TTypedData record;
    for (bool more = UDragging::GetFirstClippingData(iterator, record); more;
         more = UDragging::GetNextClippingData(iterator, record))
        records.push_back(record);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, OSType('TEXT'));
    EXPECT_EQ(std::string(records[0].data.begin(), records[0].data.end()), "plain");
    EXPECT_EQ(records[1].type, OSType('PICT'));
    EXPECT_EQ(std::string(records[1].data.begin(), records[1].data.end()), pict);
    EXPECT_FALSE(UDragging::GetNextClippingData(iterator, record)) << "nothing after the last";

    // Made into a clipping file in a folder and read back: the same two data and the kind.
    const TRENode folder = nodetest::NodeAt(fDir.path());
    TRENode made;
    // The iterator has already run to its end above. The two data found in the file show that
    // making the clipping starts it again from the first.
    ASSERT_EQ(TNodeOperations::CreateClipping(folder, TString("a picture"), iterator, TRENodePropertyList(), made), 0);
    ASSERT_TRUE(made.GetNodeRef());
    EXPECT_TRUE(made.IsClipping());
    OSType kind = 0;
    KFDictionaryRef data = nullptr;
    ASSERT_EQ(GetNodeDataAsClipping(made.GetNodeRef(), &kind, &data), kNodeNoErr);
    EXPECT_EQ(kind, OSType('clpp'));
    EXPECT_EQ(data->count(), 2u);
    // The dictionary comes with a reference that the caller must give up.
    data->release();
    EXPECT_TRUE(fs::exists(fDir / (std::string("a picture.") + kClippingExtension)));
}

TEST_F(ClippingDropData, ALocationFileHoldsTheAddressAndAControlCharacterMakesNone) {
    const TRENode folder = nodetest::NodeAt(fDir.path());
    TRENode made;
    // The wanted name has a slash, which no file name can contain. The checks below ask only for
    // one file whose name has none, not for a certain replacement.
    ASSERT_EQ(TNodeOperations::CreateURL(folder, TString("https://example.com/a?b=1"), TString("a/b"),
                                         TRENodePropertyList(), made),
              0);
    ASSERT_TRUE(made.GetNodeRef());
    EXPECT_TRUE(made.IsLocation());
    const auto listing = rovantest::FolderListing(fDir.path());
    ASSERT_EQ(listing.size(), 1u);
    const std::string file = *listing.begin();
    EXPECT_EQ(file.find('/'), std::string::npos);
    // The line break is part of the text looked for, so the address must end the line with nothing
    // added to it.
    EXPECT_NE(rovantest::FileContents(fDir / file).find("URL=https://example.com/a?b=1\n"), std::string::npos);

    // A line break inside the address would end the URL line early and let the rest stand as an
    // entry of its own. The other two are a control character without a line break and an empty
    // address.
    for (const char* bad : {"https://example.com/\nExec=true", "not a url\x01", ""}) {
        TRENode none;
        EXPECT_NE(TNodeOperations::CreateURL(folder, TString(bad), TString("bad"), TRENodePropertyList(), none), 0)
            << bad;
        EXPECT_FALSE(none.GetNodeRef());
    }
    EXPECT_EQ(rovantest::FolderListing(fDir.path()).size(), 1u) << "no file for a bad address";
    TRENode none;
    // The address is good here, so the failure can come only from the nil folder, and its code is
    // checked exactly, while a bad address need only give something other than 0.
    EXPECT_EQ(TNodeOperations::CreateURL(TRENode(), TString("https://example.com/"), TString("x"),
                                         TRENodePropertyList(), none),
              -50);
}

} // namespace clipping_drop_test
