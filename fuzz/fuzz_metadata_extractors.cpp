// The content extractors of the metadata items, on files of any bytes. The first byte of the
// input chooses the file's name (and so the type the layer takes it for); the rest is the file.
// For any bytes:
// - reading ends (the movie reader within its time-out) and answers a dictionary;
// - the file-system size is the number of bytes written;
// - every number is finite, pixel and page sizes are positive, every text is non-empty, every
//   list holds texts only, everything else is a date;
// - a file whose bytes do not carry its type's signature gives no content value at all.
#include "support/FuzzSupport.h"

#include "Platform/Metadata/MDExtractors.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

std::string gFolder;

const char* const kNames[] = {"a.jpg", "a.png",  "a.gif", "a.tiff", "a.bmp", "a.webp", "a.heic",
                              "a.mp3", "a.m4a",  "a.oga", "a.flac", "a.wav", "a.mpg",  "a.ts",
                              "a.mp4", "a.webm", "a.mkv", "a.pdf",  "a.3gp", "a.txt"};

QOArray* AllNames() {
    static QOArray* names = [] {
        QOMutableArray* all = QOMutableArray::newMutableArray();
        for (const char* type : {"public.image", "public.audio", "public.movie", "com.adobe.pdf"}) {
            const QODictionary* attributes =
                MDSchemaCopyAttributesForContentType(QOString::stringWithUTF8String(type));
            QO_FATAL_CHECK(attributes, "the schema knows the kinds the extractors read");
            all->addObjectsFromArray(
                static_cast<QOArray*>(attributes->objectForKey(kMDAttributeDisplayValues)));
            attributes->release();
        }
        all->addObject(kMDItemFSSize);
        return all;
    }();
    return names;
}

void CheckValue(const QOString* name, const QOObject* value) {
    if (value->isKindOfClass(QONumber::Class())) {
        const double d = static_cast<const QONumber*>(value)->doubleValue();
        QO_FATAL_CHECK(std::isfinite(d), "a finite number");
        if (KFEqual(name, kMDItemPixelWidth) || KFEqual(name, kMDItemPixelHeight) ||
            KFEqual(name, kMDItemPageWidth) || KFEqual(name, kMDItemPageHeight))
            QO_FATAL_CHECK(d > 0, "a positive size");
    } else if (value->isKindOfClass(QOString::Class())) {
        QO_FATAL_CHECK(static_cast<const QOString*>(value)->length() > 0, "a non-empty text");
    } else if (value->isKindOfClass(QOArray::Class())) {
        auto* array = static_cast<const QOArray*>(value);
        for (QOUInteger i = 0; i < array->count(); ++i)
            QO_FATAL_CHECK(array->objectAtIndex(i)->isKindOfClass(QOString::Class()), "a list of texts");
    } else {
        QO_FATAL_CHECK(value->isKindOfClass(QODate::Class()), "a value of a kind the schema names");
    }
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    gFolder = home + "/extractors";
    std::filesystem::create_directories(gFolder);
}

void TestInput(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const char* name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    const std::string path = gFolder + "/" + name;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    WriteFile(path, bytes);
    MDItemResetForTesting();
    MDItemRef item = MDItemCreate(QOString::stringWithUTF8String(path.c_str()));
    QO_FATAL_CHECK(item, "an item for a file that exists");
    const QODictionary* values = MDItemCopyAttributes(item, AllNames());
    QO_FATAL_CHECK(values, "a dictionary for any file");
    auto* fsSize = static_cast<const QONumber*>(values->objectForKey(kMDItemFSSize));
    QO_FATAL_CHECK(fsSize && fsSize->longLongValue() == static_cast<long long>(bytes.size()),
                   "the size written");
    const QOString* type = static_cast<const QOString*>(MDItemCopyAttribute(item, kMDItemContentType));
    const bool signature = md::SignatureMatches(type, data + 1, std::min(size - 1, md::kSignatureBytes));
    QOArray* keys = values->allKeys();
    for (QOUInteger i = 0; i < keys->count(); ++i) {
        auto* attribute = static_cast<const QOString*>(keys->objectAtIndex(i));
        CheckValue(attribute, values->objectForKey(attribute));
        if (md::IsContentAttribute(attribute))
            QO_FATAL_CHECK(signature, "content values only for a file that carries its type's signature");
    }
    if (type) type->release();
    values->release();
    item->release();
    std::filesystem::remove(path);
}

} // namespace rovanfuzz
