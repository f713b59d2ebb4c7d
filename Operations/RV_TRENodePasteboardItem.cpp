#include "Operations/RV_TRENodePasteboardItem.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOPasteboard.h"

QOString* const kRovanSidebarItemPasteboardType = QOSTR("com.meridane.rovan.sidebarItem");

QO_DEFINE_CLASS(RV_TRENodePasteboardItem, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TRENodePBWriterForDrag, RV_TRENodePasteboardItem)
QO_END_CLASS

namespace {

// The node's file URL as text (autoreleased: the URL goes at the end of the call), null when it
// has none.
QOString* FileURLStringOf(const TRENode& node) {
    const TQORef<QOURL> url = node.FilePathURL();
    if (!url || !url->isFileURL()) return nullptr;
    QOString* text = url->absoluteString();
    return text ? static_cast<QOString*>(text->copyString()->autorelease()) : nullptr;
}

} // namespace

RV_TRENodePasteboardItem* RV_TRENodePasteboardItem::initWithNode(const TRENode& node) {
    if (!node) {
        release();
        return nullptr;
    }
    fNode = node;
    return this;
}

QOArray* RV_TRENodePasteboardItem::writableTypesForPasteboard(QOPasteboard* pasteboard) const {
    (void)pasteboard;
    if (!FileURLStringOf(fNode)) return QOArray::array();
    return QOArray::arrayWithObjects({QOPasteboardTypeFileURL});
}

QOObject* RV_TRENodePasteboardItem::pasteboardPropertyListForType(QOString* type) const {
    if (type && type->isEqualToString(QOPasteboardTypeFileURL)) return FileURLStringOf(fNode);
    return nullptr;
}

bool RV_TRENodePasteboardItem::writeToPasteboard(QOPasteboard* pasteboard) {
    if (!pasteboard) return false;
    QOArray* types = writableTypesForPasteboard(pasteboard);
    pasteboard->declareTypes_owner(types, this);
    bool written = true;
    for (QOUInteger i = 0; i < types->count(); ++i) {
        QOString* type = static_cast<QOString*>(types->objectAtIndex(i));
        QOObject* value = pasteboardPropertyListForType(type);
        written = value && pasteboard->setPropertyList_forType(value, type) && written;
    }
    return written;
}

RV_TRENodePBWriterForDrag* RV_TRENodePBWriterForDrag::initWithNode(const TRENode& node) {
    return static_cast<RV_TRENodePBWriterForDrag*>(RV_TRENodePasteboardItem::initWithNode(node));
}

QOArray* RV_TRENodePBWriterForDrag::writableTypesForPasteboard(QOPasteboard* pasteboard) const {
    QOArray* types = RV_TRENodePasteboardItem::writableTypesForPasteboard(pasteboard);
    if (!fIsSidebarItem) return types;
    return types->arrayByAddingObject(kRovanSidebarItemPasteboardType);
}

QOObject* RV_TRENodePBWriterForDrag::pasteboardPropertyListForType(QOString* type) const {
    if (fIsSidebarItem && type && type->isEqualToString(kRovanSidebarItemPasteboardType)) return QOSTR("");
    return RV_TRENodePasteboardItem::pasteboardPropertyListForType(type);
}

TRENode NodeForDraggingItem(QOObject* item) {
    if (!item) return TRENode();
    if (RV_TRENodePasteboardItem* nodeItem = qo_cast<RV_TRENodePasteboardItem>(item)) return nodeItem->node();
    QOURL* url = qo_cast<QOURL>(item);
    if (!url)
        if (QOPasteboard* pasteboard = qo_cast<QOPasteboard>(item))
            if (QOString* text = qo_cast<QOString>(pasteboard->propertyListForType(QOPasteboardTypeFileURL)))
                url = QOURL::URLWithString(text);
    if (!url || !url->isFileURL()) return TRENode();
    return TRENode(url);
}
