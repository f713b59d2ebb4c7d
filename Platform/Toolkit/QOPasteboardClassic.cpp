#include "Platform/Toolkit/QOPasteboardClassic.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOThread.h"

OSStatus QOPasteboardCreate(const QOString* name, QOPasteboardRef* out) {
    if (!out) return kQOPasteboardParamErr;
    *out = nullptr;
    if (!name) {
        *out = QOPasteboard::_newWithUniqueName();
        return kQOPasteboardNoErr;
    }
    QOPasteboard* pasteboard = QOPasteboard::pasteboardWithName(name);
    if (!pasteboard) return kQOPasteboardParamErr;
    pasteboard->retain();
    *out = pasteboard;
    return kQOPasteboardNoErr;
}

void QOPasteboardRetain(QOPasteboardRef pasteboard) {
    if (pasteboard) pasteboard->retain();
}

void QOPasteboardRelease(QOPasteboardRef pasteboard) {
    if (pasteboard) pasteboard->release();
}

QOString* QOPasteboardCopyName(QOPasteboardRef pasteboard) {
    return pasteboard ? pasteboard->name()->copyString() : nullptr;
}

QOPasteboardSyncFlags QOPasteboardSynchronize(QOPasteboardRef pasteboard) {
    if (!pasteboard) return 0;
    QOPasteboardSyncFlags flags = pasteboard->_synchronize() ? QOPasteboardSyncFlags{kQOPasteboardModified} : 0;
    if (pasteboard->_clientIsOwner()) flags |= kQOPasteboardClientIsOwner;
    return flags;
}

OSStatus QOPasteboardClear(QOPasteboardRef pasteboard) {
    if (!pasteboard) return kQOPasteboardParamErr;
    pasteboard->clearContents();
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardGetItemCount(QOPasteboardRef pasteboard, QOUInteger* outCount) {
    if (!pasteboard || !outCount) return kQOPasteboardParamErr;
    *outCount = static_cast<QOUInteger>(pasteboard->_itemCount());
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardGetItemIdentifier(QOPasteboardRef pasteboard, QOUInteger oneBasedIndex,
                                       QOPasteboardItemID* out) {
    if (!pasteboard || !out) return kQOPasteboardParamErr;
    *out = 0;
    if (oneBasedIndex == 0 || oneBasedIndex > static_cast<QOUInteger>(pasteboard->_itemCount()))
        return kQOPasteboardItemNotFoundErr;
    *out = oneBasedIndex;
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardCopyItemFlavors(QOPasteboardRef pasteboard, QOPasteboardItemID item, QOArray** outTypes) {
    if (!pasteboard || !outTypes) return kQOPasteboardParamErr;
    *outTypes = nullptr;
    QOPasteboardItem* it = pasteboard->_itemForID(item);
    if (!it) return kQOPasteboardItemNotFoundErr;
    *outTypes = static_cast<QOArray*>(it->types()->retain());
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardGetItemFlavorFlags(QOPasteboardRef pasteboard, QOPasteboardItemID item, const QOString* type,
                                        QOPasteboardFlavorFlags* out) {
    if (!pasteboard || !type) return kQOPasteboardParamErr;
    QOPasteboardItem* it = pasteboard->_itemForID(item);
    if (!it) return kQOPasteboardItemNotFoundErr;
    std::uint32_t flags = 0;
    if (!it->_flagsForType(type, &flags)) return kQOPasteboardFlavorNotFoundErr;
    if (out) *out = flags;
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardCopyItemFlavorData(QOPasteboardRef pasteboard, QOPasteboardItemID item, const QOString* type,
                                        QOData** out) {
    if (!pasteboard || !type || !out) return kQOPasteboardParamErr;
    *out = nullptr;
    QOStrong<QOPasteboardItem> it(pasteboard->_itemForID(item));
    if (!it) return kQOPasteboardItemNotFoundErr;
    if (!it->_flagsForType(type, nullptr)) return kQOPasteboardFlavorNotFoundErr;
    QOData* data = it->dataForType(const_cast<QOString*>(type));
    if (!data) return kQOPasteboardFlavorNotFoundErr;
    *out = static_cast<QOData*>(data->retain());
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardPutItemFlavor(QOPasteboardRef pasteboard, QOPasteboardItemID item, const QOString* type,
                                   QOData* data, QOPasteboardFlavorFlags flags) {
    if (!pasteboard || !type || type->length() == 0 || item == 0) return kQOPasteboardParamErr;
    if (!data && !(flags & kQOPasteboardFlavorPromised)) return kQOPasteboardParamErr;
    QOPasteboardItem* it = pasteboard->_itemForIDAdding(item);
    if (!it || !it->_setData_forType_flags(data, const_cast<QOString*>(type), flags)) return kQOPasteboardParamErr;
    pasteboard->_noteChanged();
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardCopyPasteLocation(QOPasteboardRef pasteboard, QOURL** out) {
    if (!pasteboard || !out) return kQOPasteboardParamErr;
    *out = nullptr;
    QOURL* url = pasteboard->_pasteLocation();
    if (!url) return kQOPasteboardFlavorNotFoundErr;
    *out = static_cast<QOURL*>(url->retain());
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardSetPasteLocation(QOPasteboardRef pasteboard, QOURL* url) {
    if (!pasteboard || !url) return kQOPasteboardParamErr;
    pasteboard->_setPasteLocation(url);
    return kQOPasteboardNoErr;
}
