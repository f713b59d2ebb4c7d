// What a drag of nodes puts on the drag pasteboard, and what a drop reads back from it: one
// pasteboard writer per node (its file URL, and for a drag out of the sidebar the sidebar-item
// type), and the node a dragged item stands for.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/QOObject.h"

class QOArray;
class QOPasteboard;
class QOString;
class QOWindow;

// The type that marks a drag of a sidebar item ("com.meridane.rovan.sidebarItem").
extern QOString* const kRovanSidebarItemPasteboardType;

// A pasteboard writer for one node.
class RV_TRENodePasteboardItem : public QOObject {
    QO_CLASS(RV_TRENodePasteboardItem, QOObject)
public:
    // Null (the receiver released) for the nil node.
    RV_TRENodePasteboardItem* initWithNode(const TRENode& node);
    const TRENode& node() const { return fNode; }

    // The types written, most preferred first (autoreleased): the file URL type for a node with a
    // file URL.
    virtual QOArray* writableTypesForPasteboard(QOPasteboard* pasteboard) const;
    // The value of a type (autoreleased): the node's file URL as text; null for other types.
    virtual QOObject* pasteboardPropertyListForType(QOString* type) const;
    // Declares the writable types on the pasteboard, with this item as owner, and writes each
    // value. Answers whether every value was written.
    bool writeToPasteboard(QOPasteboard* pasteboard);

protected:
    ~RV_TRENodePasteboardItem() override = default;

private:
    TRENode fNode;
};

// The writer of a drag: the node's file types, and the sidebar-item type when the node is dragged
// out of the sidebar, so that it can be dropped elsewhere as the file or folder it names.
class RV_TRENodePBWriterForDrag : public RV_TRENodePasteboardItem {
    QO_CLASS(RV_TRENodePBWriterForDrag, RV_TRENodePasteboardItem)
public:
    RV_TRENodePBWriterForDrag* initWithNode(const TRENode& node);
    bool isSidebarItem() const { return fIsSidebarItem; }
    void setIsSidebarItem(bool isSidebarItem) { fIsSidebarItem = isSidebarItem; }

    QOArray* writableTypesForPasteboard(QOPasteboard* pasteboard) const override;
    // The sidebar-item type carries no data of its own (an empty string); the file URL as above.
    QOObject* pasteboardPropertyListForType(QOString* type) const override;

protected:
    ~RV_TRENodePBWriterForDrag() override = default;

private:
    bool fIsSidebarItem = false;
};

// The node a dragged item stands for: a node pasteboard item's node; else the node of its file
// URL (a URL, or a pasteboard holding the file URL type); else the nil node.
TRENode NodeForDraggingItem(QOObject* item);

// Whether the window is the launcher bar's: there is none here.
inline bool IsQuaylineWindow(QOWindow* window) {
    (void)window;
    return false;
}
