// The dragged items in the desktop's formats and back, without a display: what a drag of our
// items offers other programs, and the items made of what other programs offer.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/GTK/QOGtkDragData.h"
#include "Platform/Toolkit/QODropData.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using toolkittest::MakeObject;

QOString* DragDataTestString(const char* s) { return QOString::stringWithUTF8String(s); }

std::string DragDataTestBytes(QOData* d) {
    return d ? std::string(reinterpret_cast<const char*>(d->bytes()), d->length()) : std::string("<none>");
}

// The cast is unchecked: the array must hold pasteboard items only.
QOPasteboardItem* DragDataTestItemAt(QOArray* items, QOUInteger i) {
    return static_cast<QOPasteboardItem*>(items->objectAtIndex(i));
}

// Travels under its own name, with no MIME name in its place: the list of offered types below
// repeats it unchanged.
const char kNodeType[] = "com.meridane.rovan.node";

// Goes full circle: three items are written to a pasteboard, each offered type is read into a map,
// and that map alone is turned back into items to compare with the first ones.
TEST(GtkDragData, OurItemsOfferTheDesktopsFormatsAndComeBackAsTheSameItems) {
    auto board = MakeObject<QOPasteboard>();
    auto first = MakeObject<QOPasteboardItem>(), second = MakeObject<QOPasteboardItem>(),
         third = MakeObject<QOPasteboardItem>();
    first->setString_forType(QOURL::fileURLWithPath(DragDataTestString("/tmp/a b.txt"))->absoluteString(),
                             QOPasteboardTypeFileURL);
    first->setData_forType(QOData::dataWithBytes("n1", 2), DragDataTestString(kNodeType));
    second->setString_forType(QOURL::fileURLWithPath(DragDataTestString("/tmp/\xc3\xa9t\xc3\xa9"))->absoluteString(),
                              QOPasteboardTypeFileURL);
    second->setString_forType(DragDataTestString("some text"), QOPasteboardTypeString);
    third->setString_forType(DragDataTestString("https://example.org/x"), QOPasteboardTypeURL);
    // The second item has no data of this type. The gap in the middle shows whether data comes
    // back to the item it left, or merely fills the items from the front.
    third->setData_forType(QOData::dataWithBytes("n3", 2), DragDataTestString(kNodeType));
    // A type of neither kind is not offered.
    third->setData_forType(QOData::dataWithBytes("png", 3), QOPasteboardTypePNG);
    ASSERT_TRUE(board->writeObjects(QOArray::arrayWithObjects({first.get(), second.get(), third.get()})));

    const std::vector<std::string> types = QOGtk::DragMIMETypesOfPasteboard(board.get());
    // The comparison covers order as well as content, and a type held by two items is listed once.
    EXPECT_EQ(types, (std::vector<std::string>{"text/uri-list", "text/plain;charset=utf-8", kNodeType}));

    std::map<std::string, std::string> offer;
    for (const std::string& type : types) ASSERT_TRUE(QOGtk::DragValueOfPasteboard(board.get(), type, &offer[type]));
    // File and web addresses share one list in the order of the items, and CRLF ends every entry,
    // the last one too. The accented letter is two bytes in UTF-8, so it becomes two escapes,
    // %C3%A9.
    EXPECT_EQ(offer["text/uri-list"], "file:///tmp/a%20b.txt\r\nfile:///tmp/%C3%A9t%C3%A9\r\nhttps://example.org/x\r\n");
    EXPECT_EQ(offer["text/plain;charset=utf-8"], "some text");
    std::string none;
    // Asking for a type that wasn't offered answers false, whether or not an item could hold it.
    EXPECT_FALSE(QOGtk::DragValueOfPasteboard(board.get(), "public.png", &none));
    EXPECT_FALSE(QOGtk::DragValueOfPasteboard(board.get(), "com.meridane.rovan.sidebarItem", &none));

    QOArray* items = nullptr;
    std::string refusal;
    ASSERT_TRUE(QOGtk::DropItemsOfOffer(offer, &items, &refusal));
    // The three URIs make the three items; the text and the node data join them and add none of
    // their own.
    ASSERT_EQ(items->count(), 3u);
    EXPECT_EQ(DragDataTestItemAt(items, 0)->stringForType(QOPasteboardTypeFileURL)->utf8(), "file:///tmp/a%20b.txt");
    // Compared as a decoded path, so this also shows that the escapes lead back to the original
    // bytes.
    EXPECT_EQ(QOURL::URLWithString(DragDataTestItemAt(items, 1)->stringForType(QOPasteboardTypeFileURL))->path()->utf8(),
              "/tmp/\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(DragDataTestItemAt(items, 2)->stringForType(QOPasteboardTypeURL)->utf8(), "https://example.org/x");
    // The text goes with the first item; each item keeps its own data of the system's types.
    EXPECT_EQ(DragDataTestItemAt(items, 0)->stringForType(QOPasteboardTypeString)->utf8(), "some text");
    EXPECT_EQ(DragDataTestBytes(DragDataTestItemAt(items, 0)->dataForType(DragDataTestString(kNodeType))), "n1");
    EXPECT_EQ(DragDataTestItemAt(items, 1)->dataForType(DragDataTestString(kNodeType)), nullptr);
    EXPECT_EQ(DragDataTestBytes(DragDataTestItemAt(items, 2)->dataForType(DragDataTestString(kNodeType))), "n3");
}

TEST(GtkDragData, OffersOfOtherProgramsNameOnlyLocalFilesAndRefuseWhatIsTooLarge) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> offer;
        size_t items;
        bool accepted;
    };
    std::string tooMany;
    // The bound is inclusive, so the list has one entry more than the cap. The entries end in a
    // bare LF, unlike the CRLF of the other rows.
    for (size_t i = 0; i <= kQODropURICountCap; i++) tooMany += "file:///a\n";
    const Row rows[] = {
        {"bad entries name nothing",
         {{"text/uri-list", "file:rel\r\nfile://elsewhere/x\r\nfile:///bad%zz\r\nfile:///nul%00\r\nfile:///ok\r\n"}},
         1,
         true},
        {"text alone is an item", {{"text/plain;charset=utf-8", std::string("t\0ext\xff", 6)}}, 1, true},
        {"empty text is none", {{"text/plain;charset=utf-8", ""}}, 0, true},
        {"a broken list of the system's type adds nothing", {{kNodeType, "<plist>no"}}, 0, true},
        {"more URIs than the cap", {{"text/uri-list", tooMany}}, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QOArray* items = nullptr;
        std::string refusal;
        EXPECT_EQ(QOGtk::DropItemsOfOffer(row.offer, &items, &refusal), row.accepted);
        // The array is read only for accepted rows, since a refusal need not set it. An accepted
        // offer that names nothing still gives an array, with a count of 0.
        EXPECT_EQ(row.accepted ? items->count() : 0u, row.items);
        // A reason is given exactly when the offer is refused.
        EXPECT_EQ(refusal.empty(), row.accepted);
    }
    QOArray* items = nullptr;
    std::string refusal;
    // A name on disk that is not UTF-8 still names its file.
    ASSERT_TRUE(QOGtk::DropItemsOfOffer({{"text/uri-list", "file:///tmp/%FF%FEname\r\n"}}, &items, &refusal));
    ASSERT_EQ(items->count(), 1u);
    // FF and FE never occur in UTF-8, so the name has to stay in its escaped form: decoding it to
    // text and back would lose the bytes.
    EXPECT_EQ(DragDataTestItemAt(items, 0)->stringForType(QOPasteboardTypeFileURL)->utf8(), "file:///tmp/%FF%FEname");
    // The explicit length of 6 carries the bytes after the NUL; a plain C string would end at "t".
    ASSERT_TRUE(QOGtk::DropItemsOfOffer({{"text/plain;charset=utf-8", std::string("t\0ext\xff", 6)}}, &items, &refusal));
    // NUL dropped, the invalid byte replaced.
    EXPECT_EQ(DragDataTestItemAt(items, 0)->stringForType(QOPasteboardTypeString)->utf8(), "text\xef\xbf\xbd");
}

} // namespace
