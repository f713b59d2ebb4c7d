// The classic pasteboard interface: C-style calls over the same store as QOPasteboard. A
// reference is the pasteboard itself (retained by QOPasteboardCreate); item id i is item i of
// pasteboardItems() (one-based), and putting a flavour under an id that names no item adds one.
// Flavour types are content types (callers convert four-character codes). Data of a promised
// type is made when first asked, so reads may run code of the source. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOPasteboard.h"

#include <cstdint>

class QOArray;
class QOData;
class QOString;
class QOURL;

// The status of a call (the same type as the node layer's).
using OSStatus = std::int32_t;

using QOPasteboardRef = QOPasteboard*;
using QOPasteboardItemID = std::uintptr_t;
using QOPasteboardFlavorFlags = std::uint32_t;
enum : QOPasteboardFlavorFlags {
    kQOPasteboardFlavorNoFlags = 0,
    kQOPasteboardFlavorSenderOnly = 0x1,
    kQOPasteboardFlavorSenderTranslated = 0x2,
    kQOPasteboardFlavorNotSaved = 0x4,
    kQOPasteboardFlavorRequestOnly = 0x8,
    kQOPasteboardFlavorSystemTranslated = 0x100,
    kQOPasteboardFlavorPromised = 0x200,
};
static_assert(QOPasteboardFlavorFlags{kQOPasteboardFlavorPromised} == QOPasteboardWritingOptions{QOPasteboardWritingPromised});

using QOPasteboardSyncFlags = std::uint32_t;
enum : QOPasteboardSyncFlags { kQOPasteboardModified = 0x1, kQOPasteboardClientIsOwner = 0x2 };

enum : OSStatus {
    kQOPasteboardNoErr = 0,
    kQOPasteboardParamErr = -50,
    kQOPasteboardFlavorNotFoundErr = -25133,
    kQOPasteboardItemNotFoundErr = -25134,
    kQOPasteboardNotOwnerErr = -25135,
};

// The pasteboard of that name (a new one with a unique name for a null name), retained.
OSStatus QOPasteboardCreate(const QOString* name, QOPasteboardRef* out);
void QOPasteboardRetain(QOPasteboardRef pasteboard);
void QOPasteboardRelease(QOPasteboardRef pasteboard);
// The name (+1); null for a null reference.
QOString* QOPasteboardCopyName(QOPasteboardRef pasteboard);
// kQOPasteboardModified when the contents changed since the last synchronize of the pasteboard;
// kQOPasteboardClientIsOwner when this process wrote them.
QOPasteboardSyncFlags QOPasteboardSynchronize(QOPasteboardRef pasteboard);
// Empties the pasteboard (this process becomes its owner).
OSStatus QOPasteboardClear(QOPasteboardRef pasteboard);
OSStatus QOPasteboardGetItemCount(QOPasteboardRef pasteboard, QOUInteger* outCount);
// The id of item `oneBasedIndex`; kQOPasteboardItemNotFoundErr past the items.
OSStatus QOPasteboardGetItemIdentifier(QOPasteboardRef pasteboard, QOUInteger oneBasedIndex,
                                       QOPasteboardItemID* out);
// The item's flavour types (+1, an array of strings).
OSStatus QOPasteboardCopyItemFlavors(QOPasteboardRef pasteboard, QOPasteboardItemID item, QOArray** outTypes);
OSStatus QOPasteboardGetItemFlavorFlags(QOPasteboardRef pasteboard, QOPasteboardItemID item, const QOString* type,
                                        QOPasteboardFlavorFlags* out);
// The flavour's data (+1), made first when promised; kQOPasteboardFlavorNotFoundErr when the item
// lacks the flavour or its maker gave nothing.
OSStatus QOPasteboardCopyItemFlavorData(QOPasteboardRef pasteboard, QOPasteboardItemID item, const QOString* type,
                                        QOData** out);
// Puts (or replaces) the flavour's data with its flags; a null datum only with the promised flag.
OSStatus QOPasteboardPutItemFlavor(QOPasteboardRef pasteboard, QOPasteboardItemID item, const QOString* type,
                                   QOData* data, QOPasteboardFlavorFlags flags);
// The paste location (+1); kQOPasteboardFlavorNotFoundErr when none was set.
OSStatus QOPasteboardCopyPasteLocation(QOPasteboardRef pasteboard, QOURL** out);
OSStatus QOPasteboardSetPasteLocation(QOPasteboardRef pasteboard, QOURL* url);
