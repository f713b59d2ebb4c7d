// What a drag or a copy of nodes puts on a pasteboard, and what a drop reads back from it: one
// pasteboard item per node (the system's node type, carrying the node's URL as the URL type
// carries it, and the URL types themselves), and for a drag the drag writer, which adds the
// source-process record, the node's clipping flavours and the sidebar-item mark.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Operations/UDragging.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <vector>

class QOArray;
class QOString;
class QOURL;

// "com.meridane.rovan.node": the node's URL, as the URL type writes it.
extern QOString* const kRovanNodePasteboardType;
// "com.meridane.rovan.sidebarItem": the mark of a drag of a sidebar item (empty data).
extern QOString* const kRovanSidebarItemPasteboardType;
// "com.meridane.rovan.RovanKit.sourceProcessInformation": the record naming the dragging process
// ("pid": 4 bytes, the process id in host order; "windowNumber": the window's number). Written for
// other programs; nothing here trusts it.
extern QOString* const kRovanSourceProcessInformationPasteboardType;
// "com.meridane.rovan.RovanKit.itemURL": taken by the views as a drop type; nothing writes it.
extern QOString* const kRovanItemURLPasteboardType;

// The node type read or written as the URL type; every other type as it is.
QOString* ConvertDragTypeIfNeeded(QOString* type);

class RV_TRENodePasteboardItemClass : public QOClass, public QOPasteboardReadingClass {
public:
    using QOClass::QOClass;
    // The node type, then the URL class's readable types.
    QOArray* readableTypesForPasteboard(QOPasteboard* pasteboard) const override;
    QOPasteboardReadingOptions readingOptionsForType_pasteboard(const QOString* type,
                                                                QOPasteboard* pasteboard) const override;
};

// The pasteboard item of one node, for reading and writing.
class RV_TRENodePasteboardItem : public QOObject, public QOPasteboardReading, public QOPasteboardWriting {
    QO_CLASS(RV_TRENodePasteboardItem, QOObject)
public:
    // A recent-items proxy is kept as the item it stands for. Null (the receiver released) for the
    // nil node.
    RV_TRENodePasteboardItem* initWithNode(const TRENode& node);
    // The node of the URL read from the property list: a tag URL's tag, a node of a drag started
    // here, else the node of the URL. Null (released) when no node results.
    QOObject* initWithPasteboardPropertyList_ofType(QOObject* propertyList, const QOString* type) override;

    const TRENode& node() const { return fNode; }
    // The URL the item travels under (worked out at each call; the type is not consulted).
    TQORef<QOURL> copyURLForType(const QOString* type) const;

    QOArray* writableTypesForPasteboard(QOPasteboard* pasteboard) const override;
    QOPasteboardWritingOptions writingOptionsForType_pasteboard(QOString* type, QOPasteboard* pasteboard) const override;
    QOObject* pasteboardPropertyListForType(QOString* type) const override;

protected:
    ~RV_TRENodePasteboardItem() override = default;

private:
    TRENode fNode;
};

// The writer of one dragged node.
class RV_TRENodePBWriterForDrag : public RV_TRENodePasteboardItem {
    QO_CLASS(RV_TRENodePBWriterForDrag, RV_TRENodePasteboardItem)
public:
    RV_TRENodePBWriterForDrag* initWithNode(const TRENode& node);

    bool isSidebarItem() const { return fIsSidebarItem; }
    void setIsSidebarItem(bool isSidebarItem) { fIsSidebarItem = isSidebarItem; }
    int64_t windowNumber() const { return fWindowNumber; }
    void setWindowNumber(int64_t windowNumber) { fWindowNumber = windowNumber; }
    std::vector<TTypedData> clippingData() const { return fClippingData; }
    void setClippingData(const std::vector<TTypedData>& data) { fClippingData = data; }

    // The flavour types of the clipping data, in order (autoreleased; empty without data).
    QOArray* typesForClippings() const;
    QOArray* writableTypesForPasteboard(QOPasteboard* pasteboard) const override;
    QOObject* pasteboardPropertyListForType(QOString* type) const override;

protected:
    ~RV_TRENodePBWriterForDrag() override = default;

private:
    bool fIsSidebarItem = false;
    int64_t fWindowNumber = 0;
    std::vector<TTypedData> fClippingData;
};

// The node a dragged item stands for: a node item's node; else the node of a URL (an object that
// is one, or a pasteboard item offering the URL type), or, when a file URL names nothing, of a
// cloud placeholder's physical URL; else the nil node.
TRENode NodeForDraggingItem(QOObject* item);

// Whether the window is the launcher bar's: there is none here.
inline bool IsQuaylineWindow(int64_t windowNumber) {
    (void)windowNumber;
    return false;
}
