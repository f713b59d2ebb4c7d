/*
 * Turns the items of a pasteboard into the byte formats other programs read, and rebuilds
 * pasteboard items from the bytes such programs offer. On the way out, DragMIMETypesOfPasteboard
 * names the formats and DragValueOfPasteboard produces one of them when asked, both walking the
 * items in pasteboard order. On the way in, DropItemsOfOffer fills one growing array in three
 * passes: the URI list, then the text, then the own types by index. The later passes build on the
 * items the earlier ones made, so their order matters. No state is kept between calls.
 */
#include "Platform/Toolkit/GTK/QOGtkDragData.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/GTK/QOGtkText.h"
#include "Platform/Toolkit/QODropData.h"
#include "Platform/Toolkit/QOPasteboard.h"

#include <algorithm>

namespace {

bool DragDataIsOwnType(const std::string& type) {
    return type.rfind("com.meridane.", 0) == 0;
}

// A null pasteboard or a null item array gives an empty vector. The pointers are borrowed from the
// pasteboard's array and not retained here.
std::vector<QOPasteboardItem*> DragDataItems(QOPasteboard* pasteboard) {
    std::vector<QOPasteboardItem*> out;
    QOArray* items = pasteboard ? pasteboard->pasteboardItems() : nullptr;
    for (QOUInteger i = 0; items && i < items->count(); i++)
        out.push_back(static_cast<QOPasteboardItem*>(items->objectAtIndex(i)));
    return out;
}

bool DragDataItemHasType(QOPasteboardItem* item, const QOString* type) {
    QOArray* types = item->types();
    for (QOUInteger i = 0; types && i < types->count(); i++)
        if (static_cast<QOString*>(types->objectAtIndex(i))->isEqual(type)) return true;
    return false;
}

} // namespace

namespace QOGtk {

// The flags collapse repeats, so ten files still offer one list type. Own types keep the order in
// which they are first met and come last: a string item followed by a file item still gives the
// list, then the text.
std::vector<std::string> DragMIMETypesOfPasteboard(QOPasteboard* pasteboard) {
    bool list = false, text = false;
    std::vector<std::string> own;
    for (QOPasteboardItem* item : DragDataItems(pasteboard)) {
        QOArray* types = item->types();
        for (QOUInteger i = 0; types && i < types->count(); i++) {
            const std::string type = static_cast<QOString*>(types->objectAtIndex(i))->utf8();
            if (type == QOPasteboardTypeFileURL->utf8() || type == QOPasteboardTypeURL->utf8())
                list = true;
            else if (type == QOPasteboardTypeString->utf8())
                text = true;
            else if (DragDataIsOwnType(type) && std::find(own.begin(), own.end(), type) == own.end())
                own.push_back(type);
        }
    }
    std::vector<std::string> mime;
    if (list) mime.emplace_back(kQODropURIListMIMEType);
    if (text) mime.emplace_back(kQODropTextMIMEType);
    mime.insert(mime.end(), own.begin(), own.end());
    return mime;
}

// Leaves `bytes` untouched whenever it returns false.
bool DragValueOfPasteboard(QOPasteboard* pasteboard, const std::string& mimeType, std::string* bytes) {
    const std::vector<QOPasteboardItem*> items = DragDataItems(pasteboard);
    if (mimeType == kQODropURIListMIMEType) {
        std::string out;
        for (QOPasteboardItem* item : items) {
            QOString* text = nullptr;
            if (DragDataItemHasType(item, QOPasteboardTypeFileURL)) text = item->stringForType(QOPasteboardTypeFileURL);
            if (!text && DragDataItemHasType(item, QOPasteboardTypeURL)) text = item->stringForType(QOPasteboardTypeURL);
            if (!text) continue;
            QOURL* url = QOURL::URLWithString(text);
            // A file URL is rewritten from its path, so its escaping is that of QOWriteURIList;
            // any other URL goes out as it stands if it passes the address check. An item that
            // fits neither is left out of the list.
            if (url && url->isFileURL() && url->path())
                out += QOWriteURIList({url->path()->utf8()});
            else if (QOIsDropAddress(text->utf8()))
                out += text->utf8() + "\r\n";
        }
        if (out.empty()) return false;
        *bytes = std::move(out);
        return true;
    }
    if (mimeType == kQODropTextMIMEType) {
        // The first item that yields a string wins; the strings of several items are not joined.
        for (QOPasteboardItem* item : items)
            if (DragDataItemHasType(item, QOPasteboardTypeString))
                if (QOString* s = item->stringForType(QOPasteboardTypeString)) {
                    *bytes = s->utf8();
                    return true;
                }
        return false;
    }
    if (!DragDataIsOwnType(mimeType)) return false;
    QOMutableArray* values = QOMutableArray::mutableArray();
    QOString* type = QOString::stringWithUTF8String(mimeType.c_str());
    bool any = false;
    for (QOPasteboardItem* item : items) {
        QOData* data = DragDataItemHasType(item, type) ? item->dataForType(type) : nullptr;
        any = any || data;
        // An item without this type still takes a slot, as empty data, because the reader matches
        // values to items by index. With three items of which the last has the type, the array is
        // empty, empty, data.
        values->addObject(data ? data : QOData::dataWithBytes("", 0));
    }
    if (!any) return false;
    std::string message;
    std::string xml;
    if (QOPropertyList::WriteXML(values, xml, &message) != 0) return false;
    *bytes = std::move(xml);
    return true;
}

bool DropItemsOfOffer(const std::map<std::string, std::string>& data, QOArray** outItems, std::string* refusal) {
    QOMutableArray* items = QOMutableArray::mutableArray();
    *outItems = items;
    // Grows the array with blank items until the index exists: asking for 2 in an empty array
    // makes three. Passing the current count therefore appends one item. The release leaves the
    // array as the item's owner.
    const auto itemAt = [&](QOUInteger index) {
        while (items->count() <= index) {
            QOPasteboardItem* item = new QOPasteboardItem;
            items->addObject(item);
            item->release();
        }
        return static_cast<QOPasteboardItem*>(items->objectAtIndex(index));
    };
    if (auto it = data.find(kQODropURIListMIMEType); it != data.end()) {
        const QOURIList list = QOReadURIList(it->second, QODropLocalHostName());
        // Nothing has been added yet at this point, so a refusal leaves the caller with an empty
        // array.
        if (list.status != QOURIListStatus::OK) {
            *refusal = QODropRefusalMessage(list.status);
            return false;
        }
        // The URL text is written here, percent-encoded: a name on disk may be any bytes, not
        // only UTF-8.
        for (const std::string& path : list.filePaths) {
            std::string uri = QOWriteURIList({path});
            // Drops the two-character line end that QOWriteURIList puts after the entry, leaving
            // the bare URL.
            uri.resize(uri.size() - 2);
            itemAt(items->count())->setString_forType(QOString::stringWithUTF8String(uri.c_str()), QOPasteboardTypeFileURL);
        }
        for (const std::string& address : list.addresses) {
            QOPasteboardItem* item = itemAt(items->count());
            item->setString_forType(QOString::stringWithUTF8String(address.c_str()), QOPasteboardTypeURL);
            // The address doubles as the item's string, which also keeps the text pass below from
            // putting the offered text on it.
            item->setString_forType(QOString::stringWithUTF8String(address.c_str()), QOPasteboardTypeString);
        }
    }
    if (auto it = data.find(kQODropTextMIMEType); it != data.end() && !it->second.empty()) {
        const std::u16string text = QOGtk::TextFromClient(it->second.data(), it->second.size());
        QOPasteboardItem* first = itemAt(0);
        if (!DragDataItemHasType(first, QOPasteboardTypeString))
            first->setString_forType(QOString::stringWithCharacters(text.data(), text.size()), QOPasteboardTypeString);
    }
    for (const auto& [type, bytes] : data) {
        if (!DragDataIsOwnType(type)) continue;
        int32_t status = 0;
        // The property list arrives owned and is released after the loop. Bytes that do not parse,
        // or whose root is not an array, add nothing and do not fail the drop.
        QOObject* plist = QOPropertyList::newFromBytes(bytes.data(), bytes.size(), 0, &status, nullptr);
        QOArray* values = plist && plist->isKindOfClass(QOArray::Class()) ? static_cast<QOArray*>(plist) : nullptr;
        QOString* name = QOString::stringWithUTF8String(type.c_str());
        for (QOUInteger i = 0; values && i < values->count(); i++) {
            QOObject* value = values->objectAtIndex(i);
            if (!value->isKindOfClass(QOData::Class())) continue;
            QOData* d = static_cast<QOData*>(value);
            // Empty data is the placeholder for an item that lacked the type, so it is skipped;
            // for this one type an empty value counts as present and is kept.
            if (d->length() == 0 && type != "com.meridane.rovan.sidebarItem") continue;
            // If the list made two items and this array holds three values, the third value
            // creates a third item.
            itemAt(i)->setData_forType(d, name);
        }
        if (plist) plist->release();
    }
    return true;
}

} // namespace QOGtk
