// Where-from attributes as other programs write them (`user.xdg.origin.url`, any bytes). For any
// bytes:
// - the text read is none, or exactly the bytes (less one trailing NUL) as UTF-8, with no control
//   character: an address is shown as text, never opened or rewritten;
// - a real file carrying the bytes answers that text as its first where-from, and none once the
//   attributes are removed, the removal reporting every attribute gone.
#include "support/FuzzSupport.h"

#include "Platform/Metadata/MDExtractors.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <sys/xattr.h>

#include <string>

namespace {

std::string gFile;

const QOObject* WhereFroms() {
    MDItemRef item = MDItemCreate(QOString::stringWithUTF8String(gFile.c_str()));
    QO_FATAL_CHECK(item, "the file is there");
    const QOObject* value = MDItemCopyAttribute(item, kMDItemWhereFroms);
    item->release();
    return value ? value->autorelease() : nullptr;
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    gFile = home + "/download.bin";
    WriteFile(gFile, "PK");
}

void TestInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const QOString* text = md::WhereFromFromBytes(bytes, size);
    if (text) {
        std::string_view expected(bytes, size);
        if (!expected.empty() && expected.back() == '\0') expected.remove_suffix(1);
        QO_FATAL_CHECK(text->utf8() == expected, "the text is the bytes themselves");
        for (char16_t unit : text->view())
            QO_FATAL_CHECK(unit >= 0x20 && unit != 0x7F, "no control character");
    }
    if (size == 0 || size > 4096) return;
    QO_FATAL_CHECK(setxattr(gFile.c_str(), "user.xdg.origin.url", bytes, size, 0) == 0,
                   "the attribute is written");
    const QOObject* value = WhereFroms();
    if (text) {
        QO_FATAL_CHECK(value && value->isKindOfClass(QOArray::Class()), "a list of addresses");
        auto* first = static_cast<const QOArray*>(value)->objectAtIndex(0);
        QO_FATAL_CHECK(KFEqual(first, text), "the file answers the text read");
    } else {
        QO_FATAL_CHECK(!value, "bytes that are no text give no address");
    }
    bool removed = false;
    QO_FATAL_CHECK(
        _MDItemRemoveAttributesWithURL(QOURL::fileURLWithPath(QOString::stringWithUTF8String(gFile.c_str())),
                                       QOArray::arrayWithObject(kMDItemWhereFroms), &removed),
        "the file is there");
    QO_FATAL_CHECK(removed && !WhereFroms(), "the attributes are gone");
}

} // namespace rovanfuzz
