/*
 * Each call checks its arguments, forwards to the pasteboard or one of its items, and turns the
 * outcome into a status code, flags or an object, keeping no state of its own. Items are looked up
 * again by id on each call, so callers hold ids rather than item pointers. Objects handed out by
 * the Create and Copy calls carry a reference the caller must release. Flag and data lookups both
 * go through ClassicTypeForFlavor, which lets an item's UTF-8 text also answer as classic plain
 * text.
 */
#include "Platform/Toolkit/QOPasteboardClassic.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOThread.h"

OSStatus QOPasteboardCreate(const QOString* name, QOPasteboardRef* out) {
    if (!out) return kQOPasteboardParamErr;
    *out = nullptr;
    // _newWithUniqueName already answers an owned object, so this path must not retain. The named
    // path below gets one it does not own and retains it, so either way the caller owes one
    // QOPasteboardRelease.
    if (!name) {
        *out = QOPasteboard::_newWithUniqueName();
        return kQOPasteboardNoErr;
    }
    QOPasteboard* pasteboard = QOPasteboard::pasteboardWithName(name);
    // An empty name finds no pasteboard and ends here, with the out parameter already null.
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
    // _synchronize records the change count as it compares, so the modified flag is reported once
    // per change: after a write by this process the first call answers 0x1 | 0x2 = 3, and a second
    // with no write between answers 2.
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
    // With three items, 1 to 3 come back unchanged as ids, while 0 and 4 leave the 0 stored above,
    // an id that names no item.
    if (oneBasedIndex == 0 || oneBasedIndex > static_cast<QOUInteger>(pasteboard->_itemCount()))
        return kQOPasteboardItemNotFoundErr;
    *out = oneBasedIndex;
    return kQOPasteboardNoErr;
}

namespace {

QOString* const kClassicPlainTextFlavor = QOSTR("public.plain-text");

// The type whose data answers a classic flavour of the item: the flavour itself, or for the
// classic text flavour ("public.plain-text", 'TEXT') the item's UTF-8 text when it has no plain
// text of its own (as other programs' text arrives), translated by the system; null when none.
const QOString* ClassicTypeForFlavor(QOPasteboardItem* item, const QOString* flavor, std::uint32_t* flags) {
    // The item's own flavour wins, so its plain text is never replaced by the translated one.
    // `flags` may be null when only the type is wanted.
    if (item->_flagsForType(flavor, flags)) return flavor;
    if (!flavor->isEqual(kClassicPlainTextFlavor) || !item->_flagsForType(QOPasteboardTypeString, flags))
        return nullptr;
    // The bit is added to the flags of the UTF-8 entry: 0x4 there is reported as 0x104 here.
    if (flags) *flags |= kQOPasteboardFlavorSystemTranslated;
    return QOPasteboardTypeString;
}

} // namespace

OSStatus QOPasteboardCopyItemFlavors(QOPasteboardRef pasteboard, QOPasteboardItemID item, QOArray** outTypes) {
    if (!pasteboard || !outTypes) return kQOPasteboardParamErr;
    *outTypes = nullptr;
    QOPasteboardItem* it = pasteboard->_itemForID(item);
    if (!it) return kQOPasteboardItemNotFoundErr;
    QOArray* types = it->types();
    // Lists the classic text flavour whenever ClassicTypeForFlavor would answer it, so the list
    // agrees with the flag and data calls. It goes last, after the item's own types, and into a
    // new array so that the one from types() is left as it was.
    if (types->containsObject(QOPasteboardTypeString) && !types->containsObject(kClassicPlainTextFlavor)) {
        QOMutableArray* all = QOMutableArray::mutableArray();
        all->addObjectsFromArray(types);
        all->addObject(kClassicPlainTextFlavor);
        types = all;
    }
    *outTypes = static_cast<QOArray*>(types->retain());
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardGetItemFlavorFlags(QOPasteboardRef pasteboard, QOPasteboardItemID item, const QOString* type,
                                        QOPasteboardFlavorFlags* out) {
    if (!pasteboard || !type) return kQOPasteboardParamErr;
    QOPasteboardItem* it = pasteboard->_itemForID(item);
    if (!it) return kQOPasteboardItemNotFoundErr;
    std::uint32_t flags = 0;
    if (!ClassicTypeForFlavor(it, type, &flags)) return kQOPasteboardFlavorNotFoundErr;
    if (out) *out = flags;
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardCopyItemFlavorData(QOPasteboardRef pasteboard, QOPasteboardItemID item, const QOString* type,
                                        QOData** out) {
    if (!pasteboard || !type || !out) return kQOPasteboardParamErr;
    *out = nullptr;
    // Held strongly because dataForType may run a provider's code, and that code could clear the
    // pasteboard and drop its reference to the item.
    QOStrong<QOPasteboardItem> it(pasteboard->_itemForID(item));
    if (!it) return kQOPasteboardItemNotFoundErr;
    const QOString* source = ClassicTypeForFlavor(it.get(), type, nullptr);
    if (!source) return kQOPasteboardFlavorNotFoundErr;
    QOData* data = it->dataForType(const_cast<QOString*>(source));
    if (!data) return kQOPasteboardFlavorNotFoundErr;
    *out = static_cast<QOData*>(data->retain());
    return kQOPasteboardNoErr;
}

OSStatus QOPasteboardPutItemFlavor(QOPasteboardRef pasteboard, QOPasteboardItemID item, const QOString* type,
                                   QOData* data, QOPasteboardFlavorFlags flags) {
    if (!pasteboard || !type || type->length() == 0 || item == 0) return kQOPasteboardParamErr;
    if (!data && !(flags & kQOPasteboardFlavorPromised)) return kQOPasteboardParamErr;
    // This may append an item, so the arguments are checked first: a call refused above leaves the
    // pasteboard as it was.
    QOPasteboardItem* it = pasteboard->_itemForIDAdding(item);
    if (!it || !it->_setData_forType_flags(data, const_cast<QOString*>(type), flags)) return kQOPasteboardParamErr;
    // The value was set on the item directly, so the pasteboard has to be told, or its change
    // count would not move for this write.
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
    // A null URL is refused, so this call can replace a paste location but not remove it.
    if (!pasteboard || !url) return kQOPasteboardParamErr;
    pasteboard->_setPasteLocation(url);
    return kQOPasteboardNoErr;
}
