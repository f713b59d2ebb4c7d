// A classic pasteboard held as a value: one drag's pasteboard, or a named one. The drop side and
// the promised-file receiver read a drag's items, flavours and paste location through it.
//
// Every operation that changes or copies data first synchronizes the pasteboard and remembers
// whether its contents had changed since the last synchronization; the flavour queries read
// without synchronizing. A wrapper without a pasteboard answers 0 items and -50 to the writes.
//
// Main thread only; a value is made where it is used and not shared between threads.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOPasteboardClassic.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstddef>
#include <cstdint>

class QOArray;
class QOData;
class QOPasteboard;
class QOString;
class QOURL;

using OSType = uint32_t;
// The private drag framework's reference of a drag: its dragging info's sequence number.
using TessenDragRef = QOInteger;

class TPasteboard {
public:
    // No pasteboard.
    TPasteboard() = default;
    // The pasteboard of a drag, synchronized once; no pasteboard when the drag has none.
    explicit TPasteboard(TessenDragRef drag);
    // The classic pasteboard of the platform pasteboard's name; no pasteboard for null.
    explicit TPasteboard(QOPasteboard* pasteboard);
    TPasteboard(const TPasteboard& other);
    TPasteboard& operator=(const TPasteboard& other);
    ~TPasteboard();

    QOPasteboardRef GetPasteboardRef() const { return fPasteboard; }
    // Whether a synchronization learnt that the contents had changed (never cleared).
    bool Changed() const { return fChanged; }
    // The platform pasteboard of the same name; null without a pasteboard.
    QOPasteboard* GetQOPasteboard() const;

    // The number of items after synchronizing; 0 without a pasteboard.
    QOUInteger NumberOfItems();
    // The item id of a one-based index; 0 when there is none.
    QOPasteboardItemID IDForIndex(QOUInteger index) const;
    OSStatus GetIDForIndex(QOUInteger index, QOPasteboardItemID& item) const;

    // The number of flavour types of an item; 0 when it has none.
    QOUInteger NumberOfFlavors(QOPasteboardItemID item) const;
    // The item's flavour types (strings); null when it has none.
    TQORef<QOArray> CopyItemFlavors(QOPasteboardItemID item) const;
    // The flavour's data after synchronizing. A promised flavour is made by its writer now.
    OSStatus CopyFlavor(QOPasteboardItemID item, const QOString* type, TQORef<QOData>& data);
    OSStatus GetFlavorDataSize(QOPasteboardItemID item, const QOString* type, size_t& size) const;
    OSStatus GetFlavorDataSize(QOPasteboardItemID item, OSType type, size_t& size) const;
    OSStatus GetFlavorFlags(QOPasteboardItemID item, const QOString* type, QOPasteboardFlavorFlags& flags) const;
    OSStatus GetFlavorFlags(QOPasteboardItemID item, OSType type, QOPasteboardFlavorFlags& flags) const;
    // The flavour's bytes as UTF-16 units in host order (an odd last byte is left out); empty
    // when the flavour is missing.
    TString FlavorAsString(QOPasteboardItemID item, const QOString* type) const;
    TString FlavorAsString(QOPasteboardItemID item, OSType type) const;
    // A URL made from the flavour's bytes as UTF-8; nil when the flavour is missing or holds no URL.
    TQORef<QOURL> CopyFlavorAsURL(QOPasteboardItemID item, const QOString* type) const;
    TQORef<QOURL> CopyFlavorAsURL(QOPasteboardItemID item, OSType type) const;

    // Adds a flavour to an item (a new id adds an item), after synchronizing.
    OSStatus AddFlavor(QOPasteboardItemID item, const QOString* type, QOData* data, QOPasteboardFlavorFlags flags);
    // The same with exactly `length` bytes under the type of a four-character code.
    OSStatus AddFlavor(QOPasteboardItemID item, OSType type, const void* bytes, size_t length,
                       QOPasteboardFlavorFlags flags);

    // -50 without a pasteboard or for a node without URL; else the platform's status.
    OSStatus SetPasteLocation(const TRENode& node);
    // The platform's status; the node of the paste location, or the nil node.
    OSStatus GetPasteLocation(TRENode& node);

    // The node of the item's promised-file URL (a mount's stand-in resolved, waiting); the nil
    // node when the item promises no file or its URL names no local file.
    TRENode PromisedNode(QOPasteboardItemID item) const;

private:
    void Synchronize();

    QOPasteboardRef fPasteboard = nullptr;
    bool fChanged = false;
};
