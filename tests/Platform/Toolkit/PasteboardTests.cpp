// The pasteboard's store: items and the conversions of their values, writers asked only when a
// reader wants a value, reading objects back (URLs and a reading class of the test's), named and
// unique pasteboards, and the classic C interface seeing the same items, ids, flavours and flags.

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOPasteboardClassic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using toolkittest::Adopt;
using toolkittest::MakeObject;

// Callers don't release the result, so each test opens a QOAutoreleasePool before its first use of
// this helper.
QOString* PbTestType(const char* s) {
    return QOString::stringWithUTF8String(s);
}

// The length is passed explicitly, so NUL bytes survive: the three bytes 00 01 ff give a string of
// size 3. Null data becomes "(null)", so a failed read shows up as a plain mismatch instead of a
// crash.
std::string PbTestBytes(QOData* data) {
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "(null)";
}

// Takes a std::string for its size, not as text, so bytes after an embedded NUL are stored too;
// "a\0b" built with length 3 stays three bytes.
QOData* PbTestData(const std::string& bytes) {
    return QOData::dataWithBytes(bytes.data(), bytes.size());
}

// Keeps the array's order, so the comparisons below check order as well as content. An element
// that is no string becomes "?", and a null array gives an empty vector, which cannot be told from
// an empty array.
std::vector<std::string> PbTestStrings(QOArray* array) {
    std::vector<std::string> out;
    if (array)
        for (QOObject* o : *array) out.push_back(QOAsKind<QOString>(o) ? QOAsKind<QOString>(o)->utf8() : "?");
    return out;
}

// A writer that counts how often each value is asked.
class PbTestCountingWriter : public QOObject, public QOPasteboardWriting {
    QO_CLASS(PbTestCountingWriter, QOObject)
public:
    // The order here is the order in which the written item lists its types. A test that wants
    // other types must set them before writing the object, because the list is asked for during
    // the write.
    std::vector<std::string> types{"com.example.a", "com.example.b"};
    // At most this one type gets the promised option from writingOptionsForType_pasteboard; the
    // others get 0.
    std::string promisedType;
    // The counters are mutable because the writing methods that update them are const overrides.
    mutable int typesAsked = 0;
    // One entry per request, in order and with repeats, so a value fetched twice would appear
    // twice.
    mutable std::vector<std::string> valuesAsked;

    QOArray* writableTypesForPasteboard(QOPasteboard*) const override {
        ++typesAsked;
        QOMutableArray* a = QOMutableArray::arrayWithCapacity(types.size());
        for (const std::string& t : types) a->addObject(PbTestType(t.c_str()));
        return a;
    }
    QOPasteboardWritingOptions writingOptionsForType_pasteboard(QOString* type, QOPasteboard*) const override {
        return type->utf8() == promisedType ? QOPasteboardWritingPromised : 0;
    }
    // The request is logged before the answer is chosen, so a type that gets null still counts as
    // asked. "com.example.a" gives "value of com.example.a"; "com.example.none" gives nothing.
    QOObject* pasteboardPropertyListForType(QOString* type) const override {
        valuesAsked.push_back(type->utf8());
        if (type->utf8() == "com.example.none") return nullptr;
        return QOString::stringWithUTF8String(("value of " + type->utf8()).c_str());
    }
};

// A reading class of the test's: reads "com.example.note" as a string.
class PbTestNoteClass : public QOClass, public QOPasteboardReadingClass {
public:
    using QOClass::QOClass;
    // Names the one type this class reads. An item without "com.example.note" yields no note, and
    // a read then goes on to the next class the caller listed.
    QOArray* readableTypesForPasteboard(QOPasteboard*) const override {
        return QOArray::arrayWithObject(PbTestType("com.example.note"));
    }
    // Asks for the value as a string, which is the one kind PbTestNote's initializer accepts.
    QOPasteboardReadingOptions readingOptionsForType_pasteboard(const QOString*, QOPasteboard*) const override {
        return QOPasteboardReadingAsString;
    }
};

// The reading side is split in two: PbTestNoteClass, attached as the metaclass below, says which
// types are readable and in what form, and the instance takes the value itself.
class PbTestNote : public QOObject, public QOPasteboardReading {
    QO_CLASS(PbTestNote, QOObject)
public:
    std::string text;
    // May consume the object: on refusal it releases itself and returns null, so a caller must go
    // on with the returned pointer and not with the one it called.
    QOObject* initWithPasteboardPropertyList_ofType(QOObject* propertyList, const QOString*) override {
        auto* s = QOAsKind<QOString>(propertyList);
        if (!s || s->utf8() == "decline") {
            // A failed initializer gives up the reference its caller would otherwise have owned;
            // without this release each declined note would leak.
            release();
            return nullptr;
        }
        text = s->utf8();
        return this;
    }
};

// Provides values on request, and counts when it hears the pasteboard is done with it.
class PbTestProvider : public QOObject, public QOPasteboardItemDataProvider {
    QO_CLASS(PbTestProvider, QOObject)
public:
    int asked = 0;
    int finished = 0;
    // Answers by storing into the item, not by returning a value. It first sets a type nobody
    // asked for, so the item's list of types can grow in the middle of a read, and then sets the
    // requested one.
    void pasteboard_item_provideDataForType(QOPasteboard*, QOPasteboardItem* item, QOString* type) override {
        ++asked;
        // Adding another type while providing must not upset the item.
        item->setString_forType(QOSTR("extra"), PbTestType("com.example.extra"));
        item->setData_forType(PbTestData("made:" + type->utf8()), type);
    }
    // Counted rather than flagged, so that a provider serving several items can be shown to hear
    // this once and not once per item.
    void pasteboardFinishedWithDataProvider(QOPasteboard*) override { ++finished; }
};

} // namespace

// The class definitions stand at global scope, so the anonymous namespace closes before them and
// opens again after. Both halves are the same namespace within this source file, so the names stay
// visible.
QO_DEFINE_CLASS(PbTestCountingWriter, QOObject)
QO_ADOPTS(QOPasteboardWriting)
QO_END_CLASS

QO_DEFINE_CLASS_META(PbTestNote, QOObject, PbTestNoteClass, ::qo_detail::InheritTypeID)
QO_METHOD(initWithPasteboardPropertyList_ofType, "initWithPasteboardPropertyList:ofType:")
QO_ADOPTS(QOPasteboardReading)
QO_END_CLASS

QO_DEFINE_CLASS(PbTestProvider, QOObject)
QO_ADOPTS(QOPasteboardItemDataProvider)
QO_END_CLASS

namespace {

// Stores one value of each kind (data, string, property list) in a single item and reads them back
// through the different readers, then follows the same item onto a pasteboard.
TEST(Pasteboard, ItemValuesRoundTripAndConvertOnReading) {
    QOAutoreleasePool pool;
    auto item = MakeObject<QOPasteboardItem>();
    // The explicit length matters: built from the bare literal, the string would end at its first
    // byte, a NUL, and be empty. The 0xff byte can never occur in UTF-8, which is why the string
    // read below answers null.
    const std::string bytes("\x00\x01\xff", 3);
    EXPECT_TRUE(item->setData_forType(PbTestData(bytes), PbTestType("com.example.raw")));
    EXPECT_TRUE(item->setString_forType(QOSTR("h\u00e9llo"), QOPasteboardTypeString));
    auto* dict = QODictionary::dictionaryWithPairs(
        {{QOSTR("k"), QOSTR("v")}, {QOSTR("list"), QOArray::arrayWithObject(QOSTR("w"))}});
    EXPECT_TRUE(item->setPropertyList_forType(dict, PbTestType("com.example.plist")));
    // A null value or a null type is refused. The checks after this show that the refused data
    // left the earlier "com.example.raw" bytes in place and that no type was added.
    EXPECT_FALSE(item->setData_forType(nullptr, PbTestType("com.example.raw")));
    EXPECT_FALSE(item->setString_forType(QOSTR("x"), nullptr));

    // Types come back in the order they were first set.
    EXPECT_EQ(PbTestStrings(item->types()),
              (std::vector<std::string>{"com.example.raw", "public.utf8-plain-text", "com.example.plist"}));
    // Data stays data, exactly (its NUL byte too); it is no UTF-8 string and no property list.
    EXPECT_EQ(PbTestBytes(item->dataForType(PbTestType("com.example.raw"))), bytes);
    EXPECT_EQ(item->stringForType(PbTestType("com.example.raw")), nullptr);
    // Asked for a property list, the item hands raw bytes back as a data object, not as null.
    EXPECT_TRUE(QOAsKind<QOData>(item->propertyListForType(PbTestType("com.example.raw"))));
    // A string reads as its UTF-8 bytes.
    EXPECT_EQ(PbTestBytes(item->dataForType(QOPasteboardTypeString)), "h\xc3\xa9llo");
    // A property list reads as its XML form, which parses back as the same list.
    QOData* xml = item->dataForType(PbTestType("com.example.plist"));
    ASSERT_NE(xml, nullptr);
    EXPECT_NE(PbTestBytes(xml).find("<plist"), std::string::npos);
    // The XML goes into a fresh item that knows nothing but the bytes, so an equal dictionary can
    // come only from parsing them. The first item still holds the dictionary it was given and
    // would prove less.
    auto other = MakeObject<QOPasteboardItem>();
    other->setData_forType(xml, PbTestType("com.example.plist"));
    QOObject* back = other->propertyListForType(PbTestType("com.example.plist"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqual(dict));

    // Replacing a value keeps the type's place; a missing type answers null everywhere.
    item->setString_forType(QOSTR("second"), PbTestType("com.example.raw"));
    // Still three, not four: setting "com.example.raw" again replaced the bytes with a string, and
    // the string reader that answered null before now gives "second".
    EXPECT_EQ(item->types()->count(), 3u);
    EXPECT_EQ(item->stringForType(PbTestType("com.example.raw"))->utf8(), "second");
    EXPECT_EQ(item->dataForType(PbTestType("com.example.missing")), nullptr);
    EXPECT_EQ(item->propertyListForType(PbTestType("com.example.missing")), nullptr);
    // The asker's order decides, not the item's. "com.example.missing" is skipped and
    // "com.example.plist" wins, although the item itself lists the plain text type earlier.
    QOString* found = item->availableTypeFromArray(
        QOArray::arrayWithObjects({PbTestType("com.example.missing"), PbTestType("com.example.plist"),
                                   QOPasteboardTypeString}));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->utf8(), "com.example.plist");
    EXPECT_EQ(item->availableTypeFromArray(QOArray::arrayWithObject(PbTestType("none"))), nullptr);

    // Written to a pasteboard, the item is its first; the pasteboard's own reads go to it.
    auto board = MakeObject<QOPasteboard>();
    EXPECT_TRUE(board->writeObjects(QOArray::arrayWithObject(item.get())));
    ASSERT_EQ(board->pasteboardItems()->count(), 1u);
    // Compares pointers: the pasteboard holds the very item that was written, not a copy of it.
    EXPECT_EQ(board->pasteboardItems()->objectAtIndex(0), item.get());
    EXPECT_EQ(PbTestBytes(board->dataForType(QOPasteboardTypeString)), "h\xc3\xa9llo");
    EXPECT_EQ(board->stringForType(QOPasteboardTypeString)->utf8(), "h\u00e9llo");
    // An item already on a pasteboard cannot go on another; nothing is added then.
    auto second = MakeObject<QOPasteboard>();
    // The fresh item comes before the one already in use, so a write that added items until it met
    // a bad one would leave a count of 1. The 0 below shows that a refused write leaves nothing
    // behind.
    EXPECT_FALSE(second->writeObjects(QOArray::arrayWithObjects({MakeObject<QOPasteboardItem>().get(), item.get()})));
    EXPECT_EQ(second->pasteboardItems()->count(), 0u);
    // An object that is no pasteboard writer and a null array are both refused by the return
    // value.
    EXPECT_FALSE(second->writeObjects(QOArray::arrayWithObject(QOSTR("no writer"))));
    EXPECT_FALSE(second->writeObjects(nullptr));
}

TEST(Pasteboard, WritersAreAskedForAValueOnlyWhenItIsReadAndOnce) {
    QOAutoreleasePool pool;
    auto board = MakeObject<QOPasteboard>();
    auto writer = MakeObject<PbTestCountingWriter>();
    // Types and the promised type must be set before writeObjects, which asks for the list of
    // types once and does not come back for it.
    writer->types = {"com.example.a", "com.example.b", "com.example.none"};
    writer->promisedType = "com.example.b";
    const long before = board->changeCount();
    ASSERT_TRUE(board->writeObjects(QOArray::arrayWithObject(writer.get())));
    // Just the growth is checked; how far one write moves the count is left open.
    EXPECT_GT(board->changeCount(), before);
    EXPECT_EQ(writer->typesAsked, 1);
    EXPECT_TRUE(writer->valuesAsked.empty()) << "no value is made before a reader asks";

    QOPasteboardItem* item = static_cast<QOPasteboardItem*>(board->pasteboardItems()->objectAtIndex(0));
    EXPECT_EQ(PbTestStrings(item->types()),
              (std::vector<std::string>{"com.example.a", "com.example.b", "com.example.none"}));
    EXPECT_TRUE(writer->valuesAsked.empty()) << "listing types makes no value";
    // Tells whether a value is already held without fetching it; asking through a normal reader
    // here would itself make the writer produce the value.
    EXPECT_FALSE(item->_hasValueForType(PbTestType("com.example.a")));

    // Three string reads and one data read of the same type reach the writer once. The data read
    // is served from the string already fetched, as its UTF-8 bytes.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(item->stringForType(PbTestType("com.example.a"))->utf8(), "value of com.example.a");
    EXPECT_EQ(PbTestBytes(item->dataForType(PbTestType("com.example.a"))), "value of com.example.a");
    EXPECT_EQ(writer->valuesAsked, (std::vector<std::string>{"com.example.a"}));
    // A writer that gives nothing is asked once too.
    EXPECT_EQ(item->dataForType(PbTestType("com.example.none")), nullptr);
    // The null answer is remembered like a value; otherwise each read of a type the writer cannot
    // supply would ask it again.
    EXPECT_EQ(item->dataForType(PbTestType("com.example.none")), nullptr);
    EXPECT_EQ(writer->valuesAsked, (std::vector<std::string>{"com.example.a", "com.example.none"}));

    // The classic view flags the promised type only; reading it through the classic interface
    // asks the writer then.
    QOPasteboardFlavorFlags flags = 99;
    ASSERT_EQ(QOPasteboardGetItemFlavorFlags(board.get(), 1, PbTestType("com.example.b"), &flags), kQOPasteboardNoErr);
    EXPECT_EQ(flags, kQOPasteboardFlavorPromised);
    ASSERT_EQ(QOPasteboardGetItemFlavorFlags(board.get(), 1, PbTestType("com.example.a"), &flags), kQOPasteboardNoErr);
    // The variable held the promised flag from the call before, so this also shows that the answer
    // is written out even when there are no flags.
    EXPECT_EQ(flags, kQOPasteboardFlavorNoFlags);
    // Reading flags makes no value: the log still holds just "com.example.a" and
    // "com.example.none".
    EXPECT_EQ(writer->valuesAsked.size(), 2u);
    QOData* data = nullptr;
    ASSERT_EQ(QOPasteboardCopyItemFlavorData(board.get(), 1, PbTestType("com.example.b"), &data), kQOPasteboardNoErr);
    EXPECT_EQ(PbTestBytes(data), "value of com.example.b");
    // The classic copy calls hand over a reference that the caller must release, unlike the object
    // side's dataForType, whose result is left to the pool.
    data->release();
    EXPECT_EQ(writer->valuesAsked.back(), "com.example.b");
    EXPECT_EQ(QOPasteboardCopyItemFlavorData(board.get(), 1, PbTestType("com.example.none"), &data),
              kQOPasteboardFlavorNotFoundErr);
    // The variable still pointed at the data released above, so null here shows that a failed copy
    // clears its out parameter.
    EXPECT_EQ(data, nullptr);
    // Three requests in all, for a, none and b: the failed classic read of "com.example.none" used
    // the remembered null and did not ask again.
    EXPECT_EQ(writer->valuesAsked.size(), 3u);
}

TEST(Pasteboard, ADataProviderMakesValuesLazilyAndHearsWhenLetGo) {
    QOAutoreleasePool pool;
    auto board = MakeObject<QOPasteboard>();
    auto provider = MakeObject<PbTestProvider>();
    auto first = MakeObject<QOPasteboardItem>();
    auto second = MakeObject<QOPasteboardItem>();
    // An empty list of types and a null provider are both refused, and the item can still be given
    // a provider afterwards.
    EXPECT_FALSE(first->setDataProvider_forTypes(provider.get(), QOArray::array()));
    EXPECT_FALSE(first->setDataProvider_forTypes(nullptr, QOArray::arrayWithObject(PbTestType("t"))));
    ASSERT_TRUE(first->setDataProvider_forTypes(
        provider.get(), QOArray::arrayWithObjects({PbTestType("com.example.p"), PbTestType("com.example.q")})));
    // The same provider serves a second item, which is what gives the single finishing call at the
    // end its meaning.
    ASSERT_TRUE(second->setDataProvider_forTypes(provider.get(), QOArray::arrayWithObject(PbTestType("com.example.p"))));
    ASSERT_TRUE(board->writeObjects(QOArray::arrayWithObjects({first.get(), second.get()})));
    EXPECT_EQ(provider->asked, 0);

    EXPECT_EQ(PbTestBytes(first->dataForType(PbTestType("com.example.q"))), "made:com.example.q");
    // The second read finds the value the provider stored during the first, so the count of
    // requests stays at 1.
    EXPECT_EQ(PbTestBytes(first->dataForType(PbTestType("com.example.q"))), "made:com.example.q");
    EXPECT_EQ(provider->asked, 1);
    // The type added while providing lands at the end, and "com.example.p" keeps its place
    // although its value has not been made yet.
    EXPECT_EQ(PbTestStrings(first->types()),
              (std::vector<std::string>{"com.example.p", "com.example.q", "com.example.extra"}));
    EXPECT_EQ(PbTestBytes(first->dataForType(PbTestType("com.example.p"))), "made:com.example.p");
    // Each type is asked for on its own. Making "com.example.p" sets "com.example.extra" again,
    // which is a plain replacement and not another request.
    EXPECT_EQ(provider->asked, 2);

    // Having supplied both values of the first item does not finish the provider; clearing the
    // pasteboard does.
    EXPECT_EQ(provider->finished, 0);
    board->clearContents();
    EXPECT_EQ(provider->finished, 1) << "told once for all its items";
    EXPECT_EQ(board->pasteboardItems()->count(), 0u);
}

TEST(Pasteboard, URLsAreWrittenAndReadBackBesideAReadingClassOfOurOwn) {
    QOAutoreleasePool pool;
    auto board = MakeObject<QOPasteboard>();
    QOURL* file = QOURL::fileURLWithPath(QOSTR("/tmp/a b.txt"));
    QOURL* web = QOURL::URLWithString(QOSTR("https://example.com/x?y=1"));
    auto note = MakeObject<QOPasteboardItem>();
    note->setString_forType(QOSTR("remember"), PbTestType("com.example.note"));
    // Carries two types on purpose: a note whose text the test's class turns down, and a URL that
    // the next class can still read.
    auto declined = MakeObject<QOPasteboardItem>();
    declined->setString_forType(QOSTR("decline"), PbTestType("com.example.note"));
    declined->setString_forType(QOSTR("https://example.org/"), QOPasteboardTypeURL);
    auto legacy = MakeObject<QOPasteboardItem>();
    legacy->setPropertyList_forType(QOArray::arrayWithObjects({QOSTR("/srv/one"), QOSTR("/srv/two")}),
                                    QOFilenamesPboardType);
    // Neither of its values is acceptable as a URL, so it is the item that no read below returns
    // anything for.
    auto bad = MakeObject<QOPasteboardItem>();
    bad->setString_forType(QOSTR("no scheme here"), QOPasteboardTypeURL);
    bad->setString_forType(QOSTR("https://example.net/"), QOPasteboardTypeFileURL); // not a file URL
    // The order written here fixes the positions the checks below rely on: file, web, note,
    // declined, legacy, bad.
    ASSERT_TRUE(board->writeObjects(
        QOArray::arrayWithObjects({file, web, note.get(), declined.get(), legacy.get(), bad.get()})));

    // A file URL writes both URL types as its absolute string; another URL only the URL type.
    auto* items = board->pasteboardItems();
    ASSERT_EQ(items->count(), 6u);
    auto* fileItem = static_cast<QOPasteboardItem*>(items->objectAtIndex(0));
    // URLs are not items themselves; the write wraps each in an item, which is why the elements
    // can be cast this way.
    auto* webItem = static_cast<QOPasteboardItem*>(items->objectAtIndex(1));
    EXPECT_EQ(PbTestStrings(fileItem->types()), (std::vector<std::string>{"public.file-url", "public.url"}));
    EXPECT_EQ(fileItem->stringForType(QOPasteboardTypeFileURL)->utf8(), file->absoluteString()->utf8());
    EXPECT_EQ(PbTestBytes(fileItem->dataForType(QOPasteboardTypeURL)), file->absoluteString()->utf8());
    EXPECT_EQ(PbTestStrings(webItem->types()), (std::vector<std::string>{"public.url"}));

    // URLs alone: the file, the web address, the declined note's URL, the first legacy path.
    QOArray* urls = board->readObjectsForClasses_options({QOURL::Class()}, nullptr);
    std::vector<std::string> got;
    for (QOObject* o : *urls) {
        ASSERT_TRUE(QOAsKind<QOURL>(o));
        got.push_back(QOAsKind<QOURL>(o)->absoluteString()->utf8());
    }
    // Four results from six items. The note has no URL type and the bad item no usable URL; both
    // are left out without a gap, so positions in the result are not positions on the pasteboard.
    EXPECT_EQ(got, (std::vector<std::string>{file->absoluteString()->utf8(), "https://example.com/x?y=1",
                                             "https://example.org/", "file:///srv/one"}));

    // The test's class first, then URLs: one object per item, of the first class that accepts.
    QOArray* mixed = board->readObjectsForClasses_options({PbTestNote::Class(), QOURL::Class()}, nullptr);
    // Five of six: with the note class listed as well, the bad item alone yields nothing.
    ASSERT_EQ(mixed->count(), 5u);
    EXPECT_TRUE(QOAsKind<QOURL>(mixed->objectAtIndex(0)));
    EXPECT_TRUE(QOAsKind<QOURL>(mixed->objectAtIndex(1)));
    ASSERT_TRUE(QOAsKind<PbTestNote>(mixed->objectAtIndex(2)));
    EXPECT_EQ(QOAsKind<PbTestNote>(mixed->objectAtIndex(2))->text, "remember");
    EXPECT_TRUE(QOAsKind<QOURL>(mixed->objectAtIndex(3))) << "the declining note falls to the next class";

    EXPECT_TRUE(board->canReadObjectForClasses_options({PbTestNote::Class()}, nullptr));
    EXPECT_FALSE(board->canReadObjectForClasses_options({QOObject::Class()}, nullptr)) << "no reading class";
    // With no classes to try the answer is null, not an empty array.
    EXPECT_EQ(board->readObjectsForClasses_options({}, nullptr), nullptr);
    auto empty = MakeObject<QOPasteboard>();
    EXPECT_FALSE(empty->canReadObjectForClasses_options({QOURL::Class()}, nullptr));
}

TEST(PasteboardNames, NamedAndUniquePasteboardsAndTheClassicReferences) {
    QOAutoreleasePool pool;
    QOPasteboardRef general = nullptr;
    ASSERT_EQ(QOPasteboardCreate(QOPasteboardNameGeneral, &general), kQOPasteboardNoErr);
    // The classic reference is the same object that the object interface returns, not a wrapper.
    // Create still gives the caller a reference, so it is released even for the general
    // pasteboard.
    EXPECT_EQ(general, QOPasteboard::generalPasteboard());
    QOPasteboardRelease(general);
    QOPasteboardRef named = nullptr;
    ASSERT_EQ(QOPasteboardCreate(QOSTR("com.example.pb-names"), &named), kQOPasteboardNoErr);
    EXPECT_EQ(named, QOPasteboard::pasteboardWithName(QOSTR("com.example.pb-names")));
    QOString* name = QOPasteboardCopyName(named);
    EXPECT_EQ(name->utf8(), "com.example.pb-names");
    name->release();
    QOPasteboardRelease(named);
    // An empty name is an error and does not stand for a unique pasteboard, which a null name
    // does. The out parameter, which still held the reference released above, is reset to null.
    EXPECT_EQ(QOPasteboardCreate(QOString::emptyString(), &named), kQOPasteboardParamErr);
    EXPECT_EQ(named, nullptr);
    // The null name is valid by itself, as the unique pasteboards below show; here the missing out
    // parameter is what is refused.
    EXPECT_EQ(QOPasteboardCreate(nullptr, nullptr), kQOPasteboardParamErr);

    // Unique pasteboards: names of their own, found by name while held, and let go after.
    QOPasteboardRef uniqueA = nullptr, uniqueB = nullptr;
    ASSERT_EQ(QOPasteboardCreate(nullptr, &uniqueA), kQOPasteboardNoErr);
    ASSERT_EQ(QOPasteboardCreate(nullptr, &uniqueB), kQOPasteboardNoErr);
    ASSERT_NE(uniqueA, uniqueB);
    EXPECT_FALSE(uniqueA->name()->isEqualToString(uniqueB->name()));
    EXPECT_FALSE(uniqueA->name()->isEqualToString(QOPasteboardNameGeneral));
    EXPECT_EQ(QOPasteboard::pasteboardWithName(uniqueA->name()), uniqueA);
    // The name is copied into a reference of the test's own because the pasteboard it comes from
    // is about to go, and the name is needed afterwards for the lookup.
    QOStrong<QOString> uniqueName = QOStrong<QOString>::Adopt(uniqueB->name()->copyString());
    QOWeak<QOPasteboard> watch(uniqueB);
    {
        // Whatever the call leaves autoreleased goes with this inner pool. Left in the outer pool,
        // a reference to the pasteboard would keep it alive past the release below, and the weak
        // watch would still lock.
        QOAutoreleasePool inner;
        QOPasteboardItemID unused = 0;
        EXPECT_EQ(QOPasteboardGetItemIdentifier(uniqueB, 1, &unused), kQOPasteboardItemNotFoundErr);
    }
    QOPasteboardRelease(uniqueB);
    EXPECT_FALSE(watch.lock()) << "a unique pasteboard lives only while held";
    // Looking up the name of a pasteboard that has gone does not fail; it gives an empty one under
    // that name.
    QOPasteboard* again = QOPasteboard::pasteboardWithName(uniqueName.get());
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(again->pasteboardItems()->count(), 0u);
    QOPasteboardRelease(uniqueA);
}

TEST(PasteboardClassic, TheClassicAndObjectViewsOfOneStoreAgree) {
    QOAutoreleasePool pool;
    QOPasteboardRef board = nullptr;
    ASSERT_EQ(QOPasteboardCreate(nullptr, &board), kQOPasteboardNoErr);
    auto writer = MakeObject<PbTestCountingWriter>();
    auto item = MakeObject<QOPasteboardItem>();
    item->setString_forType(QOSTR("text"), QOPasteboardTypeString);
    // The writer becomes item 1, with its two default types, and the text item becomes item 2; the
    // ids used below depend on this order.
    ASSERT_TRUE(board->writeObjects(QOArray::arrayWithObjects({writer.get(), item.get()})));

    QOUInteger count = 0;
    ASSERT_EQ(QOPasteboardGetItemCount(board, &count), kQOPasteboardNoErr);
    EXPECT_EQ(count, 2u);
    for (QOUInteger i = 1; i <= count; ++i) {
        QOPasteboardItemID id = 0;
        ASSERT_EQ(QOPasteboardGetItemIdentifier(board, i, &id), kQOPasteboardNoErr);
        EXPECT_EQ(id, i) << "ids are one-based indexes";
        QOArray* flavors = nullptr;
        ASSERT_EQ(QOPasteboardCopyItemFlavors(board, id, &flavors), kQOPasteboardNoErr);
        // Classic ids start at 1 and the object array at 0, so id 1 is compared with element 0.
        auto* objectItem = static_cast<QOPasteboardItem*>(board->pasteboardItems()->objectAtIndex(i - 1));
        // The classic view adds the text flavour the system translates UTF-8 text to.
        auto expected = PbTestStrings(objectItem->types());
        // For item 2 the classic list is the UTF-8 type and then "public.plain-text"; for item 1,
        // which has no text type, both lists are the same. The object view doesn't list the extra
        // type.
        if (objectItem->types()->containsObject(QOPasteboardTypeString)) expected.push_back("public.plain-text");
        EXPECT_EQ(PbTestStrings(flavors), expected);
        flavors->release();
    }
    QOData* data = nullptr;
    ASSERT_EQ(QOPasteboardCopyItemFlavorData(board, 2, QOPasteboardTypeString, &data), kQOPasteboardNoErr);
    EXPECT_EQ(PbTestBytes(data), "text");
    data->release();
    // The classic text flavour reads the UTF-8 text, marked as the system's translation.
    ASSERT_EQ(QOPasteboardCopyItemFlavorData(board, 2, QOSTR("public.plain-text"), &data), kQOPasteboardNoErr);
    EXPECT_EQ(PbTestBytes(data), "text");
    data->release();
    QOPasteboardFlavorFlags translated = 0;
    ASSERT_EQ(QOPasteboardGetItemFlavorFlags(board, 2, QOSTR("public.plain-text"), &translated), kQOPasteboardNoErr);
    // Tests the one bit, so other flags may be set beside it; the flags of a classic put are
    // compared exactly further down.
    EXPECT_TRUE(translated & kQOPasteboardFlavorSystemTranslated);

    // A classic put shows in the object view, with its flags; its bytes are kept exactly.
    const std::string raw("a\0b", 3);
    // Id 1 names the item the writer made, so a classic put can add a type to an item that came
    // from the object side.
    ASSERT_EQ(QOPasteboardPutItemFlavor(board, 1, PbTestType("com.example.c"), PbTestData(raw),
                                        kQOPasteboardFlavorSenderTranslated | kQOPasteboardFlavorNotSaved),
              kQOPasteboardNoErr);
    auto* firstItem = static_cast<QOPasteboardItem*>(board->pasteboardItems()->objectAtIndex(0));
    EXPECT_EQ(PbTestBytes(firstItem->dataForType(PbTestType("com.example.c"))), raw);
    QOPasteboardFlavorFlags flags = 0;
    ASSERT_EQ(QOPasteboardGetItemFlavorFlags(board, 1, PbTestType("com.example.c"), &flags), kQOPasteboardNoErr);
    EXPECT_EQ(flags, kQOPasteboardFlavorSenderTranslated | kQOPasteboardFlavorNotSaved);

    // A new id adds an item, and the same id then names it again.
    ASSERT_EQ(QOPasteboardPutItemFlavor(board, 3, PbTestType("com.example.d"), PbTestData("d"),
                                        kQOPasteboardFlavorSystemTranslated),
              kQOPasteboardNoErr);
    // An unused id need not be the next number. With three items present, 77 creates the fourth,
    // and the put after it finds that same item again, so the count is 4 and not 5.
    ASSERT_EQ(QOPasteboardPutItemFlavor(board, 77, PbTestType("com.example.e"), PbTestData("e"), 0),
              kQOPasteboardNoErr);
    ASSERT_EQ(QOPasteboardPutItemFlavor(board, 77, PbTestType("com.example.f"), PbTestData("f"), 0),
              kQOPasteboardNoErr);
    ASSERT_EQ(board->pasteboardItems()->count(), 4u);
    auto* fourth = static_cast<QOPasteboardItem*>(board->pasteboardItems()->objectAtIndex(3));
    EXPECT_EQ(PbTestStrings(fourth->types()), (std::vector<std::string>{"com.example.e", "com.example.f"}));
    QOArray* flavors = nullptr;
    // The item put under id 77 also answers to its index, 4.
    ASSERT_EQ(QOPasteboardCopyItemFlavors(board, 4, &flavors), kQOPasteboardNoErr);
    EXPECT_EQ(PbTestStrings(flavors), PbTestStrings(fourth->types()));
    flavors->release();
    // A promise put without data offers the type with nothing to read.
    ASSERT_EQ(QOPasteboardPutItemFlavor(board, 3, PbTestType("com.example.later"), nullptr, kQOPasteboardFlavorPromised),
              kQOPasteboardNoErr);
    EXPECT_EQ(QOPasteboardGetItemFlavorFlags(board, 3, PbTestType("com.example.later"), &flags), kQOPasteboardNoErr);
    EXPECT_EQ(flags, kQOPasteboardFlavorPromised);
    // The type is listed and has flags, yet its data answers not found, so a reader must expect
    // that error even for a flavour it has just seen.
    EXPECT_EQ(QOPasteboardCopyItemFlavorData(board, 3, PbTestType("com.example.later"), &data),
              kQOPasteboardFlavorNotFoundErr);

    ASSERT_EQ(QOPasteboardClear(board), kQOPasteboardNoErr);
    ASSERT_EQ(QOPasteboardGetItemCount(board, &count), kQOPasteboardNoErr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(QOPasteboardCopyItemFlavors(board, 4, &flavors), kQOPasteboardItemNotFoundErr)
        << "the ids added for a put go with the items";
    QOPasteboardRelease(board);
}

TEST(PasteboardClassic, SynchronizeAnswersModifiedOnceAndWhoOwnsTheContents) {
    QOAutoreleasePool pool;
    QOPasteboardRef board = nullptr;
    ASSERT_EQ(QOPasteboardCreate(nullptr, &board), kQOPasteboardNoErr);
    EXPECT_EQ(QOPasteboardSynchronize(board), kQOPasteboardClientIsOwner) << "a new pasteboard is unchanged";
    ASSERT_EQ(QOPasteboardPutItemFlavor(board, 1, PbTestType("com.example.a"), PbTestData("a"), 0), kQOPasteboardNoErr);
    // Asking also resets the modified flag: this first call after the put reports it, and the next
    // reports ownership alone.
    EXPECT_EQ(QOPasteboardSynchronize(board), kQOPasteboardModified | kQOPasteboardClientIsOwner);
    EXPECT_EQ(QOPasteboardSynchronize(board), kQOPasteboardClientIsOwner) << "modified only since the last";

    // Reads, and a paste location, change no contents.
    QOData* data = nullptr;
    ASSERT_EQ(QOPasteboardCopyItemFlavorData(board, 1, PbTestType("com.example.a"), &data), kQOPasteboardNoErr);
    data->release();
    QOURL* folder = QOURL::fileURLWithPath_isDirectory(QOSTR("/tmp/drop here"), true);
    ASSERT_EQ(QOPasteboardSetPasteLocation(board, folder), kQOPasteboardNoErr);
    // Neither the copy nor the paste location set the modified flag, so this answer matches the
    // one before them.
    EXPECT_EQ(QOPasteboardSynchronize(board), kQOPasteboardClientIsOwner);
    QOURL* location = nullptr;
    ASSERT_EQ(QOPasteboardCopyPasteLocation(board, &location), kQOPasteboardNoErr);
    EXPECT_TRUE(location->isEqual(folder));
    location->release();

    // Object-side writes count; contents from another program are not ours until we write.
    board->writeObjects(QOArray::arrayWithObject(QOURL::URLWithString(QOSTR("https://example.com/"))));
    EXPECT_EQ(QOPasteboardSynchronize(board), kQOPasteboardModified | kQOPasteboardClientIsOwner);
    auto outside = MakeObject<QOPasteboardItem>();
    outside->setString_forType(QOSTR("file:///x"), QOPasteboardTypeFileURL);
    // Stands in for a change made by another program: it replaces the contents and takes the
    // ownership away, so the next two answers are modified alone and then 0.
    board->_replaceItemsFromOutside(QOArray::arrayWithObject(outside.get()));
    EXPECT_EQ(QOPasteboardSynchronize(board), kQOPasteboardModified);
    EXPECT_EQ(QOPasteboardSynchronize(board), 0u);
    ASSERT_EQ(QOPasteboardClear(board), kQOPasteboardNoErr);
    // Clearing is a change like a write, and it makes this client the owner again even though the
    // contents are now empty.
    EXPECT_EQ(QOPasteboardSynchronize(board), kQOPasteboardModified | kQOPasteboardClientIsOwner);
    QOPasteboardRelease(board);
}

TEST(PasteboardClassic, BadReferencesIdsAndFlavoursAnswerTheirErrors) {
    QOAutoreleasePool pool;
    QOPasteboardRef board = nullptr;
    ASSERT_EQ(QOPasteboardCreate(nullptr, &board), kQOPasteboardNoErr);
    ASSERT_EQ(QOPasteboardPutItemFlavor(board, 1, PbTestType("com.example.a"), PbTestData("a"), 0), kQOPasteboardNoErr);
    QOString* a = PbTestType("com.example.a");
    QOString* missing = PbTestType("com.example.missing");
    QOData* data = nullptr;
    QOArray* flavors = nullptr;
    QOUInteger count = 0;
    QOPasteboardItemID id = 0;
    QOPasteboardFlavorFlags flags = 0;
    QOURL* url = nullptr;
    // One row per refused call: a label for the failure message, the status the call returned and
    // the status expected.
    struct Case {
        const char* what;
        OSStatus got;
        OSStatus want;
    };
    // The calls run while the array is being built, in the order written, and share the out
    // variables above. All of them are over before the loop compares the first status.
    const Case cases[] = {
        {"count of no pasteboard", QOPasteboardGetItemCount(nullptr, &count), kQOPasteboardParamErr},
        {"count without out", QOPasteboardGetItemCount(board, nullptr), kQOPasteboardParamErr},
        {"index 0", QOPasteboardGetItemIdentifier(board, 0, &id), kQOPasteboardItemNotFoundErr},
        {"index past the items", QOPasteboardGetItemIdentifier(board, 2, &id), kQOPasteboardItemNotFoundErr},
        {"flavors of id 0", QOPasteboardCopyItemFlavors(board, 0, &flavors), kQOPasteboardItemNotFoundErr},
        {"flavors of a bad id", QOPasteboardCopyItemFlavors(board, 9, &flavors), kQOPasteboardItemNotFoundErr},
        {"flavors of no pasteboard", QOPasteboardCopyItemFlavors(nullptr, 1, &flavors), kQOPasteboardParamErr},
        {"flags of a bad id", QOPasteboardGetItemFlavorFlags(board, 2, a, &flags), kQOPasteboardItemNotFoundErr},
        {"flags of a missing flavour", QOPasteboardGetItemFlavorFlags(board, 1, missing, &flags),
         kQOPasteboardFlavorNotFoundErr},
        {"flags of no type", QOPasteboardGetItemFlavorFlags(board, 1, nullptr, &flags), kQOPasteboardParamErr},
        {"data of a missing flavour", QOPasteboardCopyItemFlavorData(board, 1, missing, &data),
         kQOPasteboardFlavorNotFoundErr},
        {"data of a bad id", QOPasteboardCopyItemFlavorData(board, 5, a, &data), kQOPasteboardItemNotFoundErr},
        {"data without out", QOPasteboardCopyItemFlavorData(board, 1, a, nullptr), kQOPasteboardParamErr},
        {"data of no pasteboard", QOPasteboardCopyItemFlavorData(nullptr, 1, a, &data), kQOPasteboardParamErr},
        {"put to no pasteboard", QOPasteboardPutItemFlavor(nullptr, 1, a, PbTestData("x"), 0), kQOPasteboardParamErr},
        {"put to id 0", QOPasteboardPutItemFlavor(board, 0, a, PbTestData("x"), 0), kQOPasteboardParamErr},
        {"put of no type", QOPasteboardPutItemFlavor(board, 1, nullptr, PbTestData("x"), 0), kQOPasteboardParamErr},
        {"put of no data", QOPasteboardPutItemFlavor(board, 1, a, nullptr, 0), kQOPasteboardParamErr},
        {"no paste location", QOPasteboardCopyPasteLocation(board, &url), kQOPasteboardFlavorNotFoundErr},
        {"paste location of no pasteboard", QOPasteboardSetPasteLocation(nullptr, nullptr), kQOPasteboardParamErr},
        {"no paste location url", QOPasteboardSetPasteLocation(board, nullptr), kQOPasteboardParamErr},
        {"clear no pasteboard", QOPasteboardClear(nullptr), kQOPasteboardParamErr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // After all the refused calls, no out variable holds an object, so there is nothing to release
    // here.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(flavors, nullptr);
    EXPECT_EQ(url, nullptr);
    // This call returns flags, not a status, so a null pasteboard can only answer with no flags
    // set; the name call likewise answers null.
    EXPECT_EQ(QOPasteboardSynchronize(nullptr), 0u);
    EXPECT_EQ(QOPasteboardCopyName(nullptr), nullptr);
    // None of the refused puts changed the item.
    ASSERT_EQ(QOPasteboardGetItemCount(board, &count), kQOPasteboardNoErr);
    EXPECT_EQ(count, 1u);
    // The puts with id 0, no type or no data all aimed at this pasteboard; its one item still
    // reads "a".
    ASSERT_EQ(QOPasteboardCopyItemFlavorData(board, 1, a, &data), kQOPasteboardNoErr);
    EXPECT_EQ(PbTestBytes(data), "a");
    data->release();
    // Releasing a null reference is accepted and does nothing, so cleanup code needs no check of
    // its own.
    QOPasteboardRelease(nullptr);
    QOPasteboardRelease(board);
}

TEST(Pasteboard, TheGeneralPasteboardIsMirroredAsTextOnly) {
    QOAutoreleasePool pool;
    QOPasteboard* general = QOPasteboard::generalPasteboard();
    std::vector<std::string> told;
    // The observer is set on the class and captures a local vector by reference, so it must be
    // removed before this test returns. It records the text as it stands at the moment of each
    // change.
    QOPasteboard::_setChangeObserver([&](QOPasteboard* p) {
        QOString* s = p->stringForType(QOPasteboardTypeString);
        told.push_back(s ? s->utf8() : "(none)");
    });
    general->clearContents();
    general->writeObjects(QOArray::arrayWithObject(QOURL::URLWithString(QOSTR("https://example.com/"))));
    // This type does not take a string, so the call is refused and the observer hears nothing.
    EXPECT_FALSE(general->setString_forType(QOSTR("png?"), QOPasteboardTypePNG));
    general->setString_forType(QOSTR("copied"), QOPasteboardTypeString);
    QOPasteboard::pasteboardWithUniqueName()->setString_forType(QOSTR("elsewhere"), QOPasteboardTypeString);
    QOPasteboard::_setChangeObserver(nullptr);
    // Three of the five calls are told: the clear and the URL write, which both leave no text, and
    // the string "copied". The refused image type and the write to a unique pasteboard add no
    // entry.
    EXPECT_EQ(told, (std::vector<std::string>{"(none)", "(none)", "copied"}));
    // The general pasteboard is shared by the whole process, so it is emptied for the tests that
    // run later; with the observer already gone, this adds no entry.
    general->clearContents();
}

} // namespace
