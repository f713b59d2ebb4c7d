// Pasteboard values as another program hands them over: any bytes under any type of an item,
// read through the item, the reading classes and the classic interface.
// - Data reads back as the same bytes, from the item and through the classic interface; a string
//   read from it is the bytes' UTF-8 exactly (none when they are not UTF-8); a property list read
//   from it is the data itself or a list that writes and reads back equal.
// - A URL read from the URL type has a scheme, one from the file-URL type is a file URL, one from
//   the legacy file names is the file URL of an absolute path; at most one object per item.
// - The classic view has the object view's items, ids and flavours, with the flags put.
//
// Input: line 1 is the type (empty: the URL type; "file" the file-URL type; "names" the legacy
// file names, the rest of the lines then being the paths); line 2 the classic flags (a number);
// the rest of the input the data.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOPasteboardClassic.h"

#include <string>
#include <string_view>

namespace {

bool PbFuzzSame(QOData* data, std::string_view bytes) {
    return data && data->length() == bytes.size() &&
           std::string_view(reinterpret_cast<const char*>(data->bytes()), data->length()) == bytes;
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* input, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(input), size);
    const size_t first = all.find('\n');
    const std::string_view typeLine = all.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? std::string_view() : all.substr(first + 1);
    const size_t second = rest.find('\n');
    const long flagsNumber = rovanfuzz::Number(rest.substr(0, second));
    const std::string_view bytes = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

    QOString* type = typeLine.empty()      ? QOPasteboardTypeURL
                     : typeLine == "file"  ? QOPasteboardTypeFileURL
                     : typeLine == "names" ? QOFilenamesPboardType
                                           : rovanfuzz::String(typeLine);
    if (!type || type->length() == 0) return;

    QOPasteboardRef board = nullptr;
    QO_FATAL_CHECK(QOPasteboardCreate(nullptr, &board) == kQOPasteboardNoErr, "no unique pasteboard");
    auto item = QOStrong<QOPasteboardItem>::Adopt(new QOPasteboardItem);
    if (type == QOFilenamesPboardType) {
        QOMutableArray* paths = QOMutableArray::arrayWithCapacity(4);
        rovanfuzz::Lines lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        for (size_t i = 0; i < lines.count(); ++i) paths->addObject(rovanfuzz::String(lines[i]));
        item->setPropertyList_forType(paths, type);
    } else {
        item->setData_forType(QOData::dataWithBytes(bytes.data(), bytes.size()), type);
        QO_FATAL_CHECK(PbFuzzSame(item->dataForType(type), bytes), "data does not read back as its bytes");
        QOString* string = item->stringForType(type);
        QOString* decoded = QOString::newWithUTF8(bytes.data(), bytes.size());
        QO_FATAL_CHECK((string == nullptr) == (decoded == nullptr), "a string read from data that is not UTF-8");
        QO_FATAL_CHECK(!string || string->isEqualToString(decoded), "a string other than the data's UTF-8");
        if (decoded) decoded->release();
        QOObject* plist = item->propertyListForType(type);
        QO_FATAL_CHECK(plist != nullptr, "no value read as a property list");
        if (!QOAsKind<QOData>(plist) || !PbFuzzSame(static_cast<QOData*>(plist), bytes)) {
            std::string xml;
            QO_FATAL_CHECK(QOPropertyList::WriteXML(plist, xml, nullptr) == QOPropertyList::kStatusOK,
                           "a property list read from data does not write");
            int32_t status = 0;
            QOObject* back = QOPropertyList::newFromBytes(xml.data(), xml.size(), 0, &status, nullptr);
            QO_FATAL_CHECK(back && back->isEqual(plist), "a property list read from data does not read back");
            back->release();
        }
    }
    QO_FATAL_CHECK(board->writeObjects(QOArray::arrayWithObject(item.get())), "an item is not written");

    // Reading URLs: at most one, of the type's kind.
    QOArray* urls = board->readObjectsForClasses_options({QOURL::Class()}, nullptr);
    QO_FATAL_CHECK(urls && urls->count() <= 1, "more objects than items");
    if (urls->count() == 1) {
        auto* url = QOAsKind<QOURL>(urls->objectAtIndex(0));
        QO_FATAL_CHECK(url != nullptr, "a URL reader made something else");
        QO_FATAL_CHECK(url->scheme() && url->scheme()->length() > 0, "a URL read without a scheme");
        if (type == QOPasteboardTypeFileURL || type == QOFilenamesPboardType)
            QO_FATAL_CHECK(url->isFileURL(), "a file URL type read as another URL");
    }
    QO_FATAL_CHECK(board->canReadObjectForClasses_options({QOURL::Class()}, nullptr) == (urls->count() == 1),
                   "canRead disagrees with read");

    // The classic view: one item, id 1, its flavours; a put with the input's flags keeps them.
    QOUInteger count = 0;
    QO_FATAL_CHECK(QOPasteboardGetItemCount(board, &count) == kQOPasteboardNoErr && count == 1, "not one item");
    QOArray* flavors = nullptr;
    QO_FATAL_CHECK(QOPasteboardCopyItemFlavors(board, 1, &flavors) == kQOPasteboardNoErr &&
                       flavors->isEqual(item->types()),
                   "the classic flavours differ");
    flavors->release();
    QOData* data = nullptr;
    if (QOPasteboardCopyItemFlavorData(board, 1, type, &data) == kQOPasteboardNoErr) {
        QO_FATAL_CHECK(type == QOFilenamesPboardType || PbFuzzSame(data, bytes), "the classic data differ");
        data->release();
    }
    const auto flags = QOPasteboardFlavorFlags(flagsNumber) & ~QOPasteboardFlavorFlags{kQOPasteboardFlavorPromised};
    QOString* put = QOSTR("com.example.fuzz");
    QO_FATAL_CHECK(QOPasteboardPutItemFlavor(board, 2, put, QOData::dataWithBytes(bytes.data(), bytes.size()), flags) ==
                       kQOPasteboardNoErr,
                   "a put refused");
    QOPasteboardFlavorFlags got = 0;
    QO_FATAL_CHECK(QOPasteboardGetItemFlavorFlags(board, 2, put, &got) == kQOPasteboardNoErr && got == flags,
                   "the flags put are not read back");
    QO_FATAL_CHECK(QOPasteboardCopyItemFlavorData(board, 2, put, &data) == kQOPasteboardNoErr && PbFuzzSame(data, bytes),
                   "the data put are not read back");
    data->release();
    QO_FATAL_CHECK(board->pasteboardItems()->count() == 2, "a put with a new id added no item");
    QOPasteboardRelease(board);
}
