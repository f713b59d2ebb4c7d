// The drag pasteboard's writers for nodes and the node a dragged item stands for: what a drag
// writes for a node and for a sidebar item, read back as another view would read it.
#include "Operations/RV_TDragAndDrop.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace node_pasteboard_item_test {

using nodetest::NodeAt;

std::vector<std::string> TypesOf(QOArray* types) {
    std::vector<std::string> out;
    for (QOUInteger i = 0; i < types->count(); ++i)
        out.push_back(static_cast<QOString*>(types->objectAtIndex(i))->utf8());
    return out;
}

class NodePasteboardItem : public nodetest::NodeFactoryTest {
protected:
    void TearDown() override {
        QOPasteboard::generalPasteboard()->clearContents();
        NodeFactoryTest::TearDown();
    }
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
};

TEST_F(NodePasteboardItem, ADragWritesTheNodeAndItsURLsAndASidebarDragItsMarkReadBackAsTheSameNode) {
    // A name with a space and a letter outside ASCII: the URL is percent-encoded.
    const TRENode folder = NodeAt(fDir.dir("Café Menu"));
    QOPasteboard* pasteboard = QOPasteboard::generalPasteboard();
    const std::string record = "com.meridane.rovan.RovanKit.sourceProcessInformation";
    struct Case {
        bool sidebar;
        std::vector<std::string> types;
    } cases[] = {
        {false, {"com.meridane.rovan.node", "public.file-url", "public.url", record}},
        {true, {"com.meridane.rovan.node", "public.file-url", "public.url", record, "com.meridane.rovan.sidebarItem"}},
    };
    for (const Case& c : cases) {
        TQORef<RV_TRENodePBWriterForDrag> writer =
            AdoptQORef((new RV_TRENodePBWriterForDrag)->initWithNode(folder));
        ASSERT_TRUE(writer);
        writer->setIsSidebarItem(c.sidebar);
        pasteboard->clearContents();
        EXPECT_TRUE(pasteboard->writeObjects(QOArray::arrayWithObject(writer.get()))) << c.sidebar;
        EXPECT_EQ(TypesOf(pasteboard->types()), c.types) << c.sidebar;
        QOString* text = qo_cast<QOString>(pasteboard->propertyListForType(QOPasteboardTypeFileURL));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->utf8().find(' '), std::string::npos) << text->utf8();
        // Another view reads the pasteboard as a dragged item: the same folder.
        EXPECT_EQ(NodeForDraggingItem(pasteboard), folder) << c.sidebar;
        EXPECT_EQ(NodeForDraggingItem(pasteboard->_itemAtIndex(0)), folder) << c.sidebar;
        // Read back as node items.
        QOArray* read = pasteboard->readObjectsForClasses_options({RV_TRENodePasteboardItem::Class()}, nullptr);
        ASSERT_TRUE(read && read->count() == 1) << c.sidebar;
        EXPECT_EQ(static_cast<RV_TRENodePasteboardItem*>(read->objectAtIndex(0))->node(), folder);
        // The writer itself, as this process's own dragged item, stands for its node.
        EXPECT_EQ(NodeForDraggingItem(writer.get()), folder);
    }
}

TEST_F(NodePasteboardItem, WhatADraggedItemStandsFor) {
    const TRENode file = NodeAt(fDir.file("notes.txt", "x"));
    EXPECT_EQ(NodeForDraggingItem(QOURL::fileURLWithPath(
                  QOString::stringWithUTF8String((fDir.path() / "notes.txt").c_str()))),
              file);
    EXPECT_FALSE(NodeForDraggingItem(QOURL::URLWithString(QOSTR("https://example.org/notes.txt"))))
        << "a URL that is no file";
    EXPECT_FALSE(NodeForDraggingItem(QOSTR("/etc/passwd"))) << "a bare string is no dragged item";
    EXPECT_FALSE(NodeForDraggingItem(nullptr));
    QOPasteboard* pasteboard = QOPasteboard::generalPasteboard();
    pasteboard->clearContents();
    EXPECT_FALSE(NodeForDraggingItem(pasteboard)) << "nothing on it";
    pasteboard->declareTypes_owner(QOArray::arrayWithObjects({QOPasteboardTypeURL}), nullptr);
    pasteboard->setPropertyList_forType(QOSTR("not a url"), QOPasteboardTypeURL);
    EXPECT_FALSE(NodeForDraggingItem(pasteboard)) << "a text that is no URL";
    TQORef<QOPasteboardItem> item = AdoptQORef(new QOPasteboardItem);
    item->setString_forType(QOSTR("hello"), QOPasteboardTypeString);
    EXPECT_FALSE(NodeForDraggingItem(item.get())) << "an item without a URL type";

    // No writer for the nil node.
    EXPECT_EQ((new RV_TRENodePBWriterForDrag)->initWithNode(TRENode()), nullptr);
    EXPECT_FALSE(IsQuaylineWindow(0));
}

// A drag over a view, as its destination learns of it: the drag pasteboard.
class TPbDraggingInfo : public QOObject, public QODraggingInfo {
    QO_CLASS(TPbDraggingInfo, QOObject)
public:
    QOPoint draggingLocation() override { return {}; }
    QODragOperation draggingSourceOperationMask() override { return QODragOperationEvery; }
    QOInteger draggingSequenceNumber() override { return sequence; }
    QOInteger sequence = 1 << 22;
};
QO_DEFINE_CLASS(TPbDraggingInfo, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS

TEST_F(NodePasteboardItem, ADropStateBeginsOnlyForADragThatCarriesANodeAndEndsWithIt) {
    const TRENode folder = NodeAt(fDir.dir("Dropped"));
    QOPasteboard* drag = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
    TQORef<TPbDraggingInfo> info = AdoptQORef(new TPbDraggingInfo);
    auto write = [&](bool sidebar) {
        drag->clearContents();
        TQORef<RV_TRENodePBWriterForDrag> writer =
            AdoptQORef((new RV_TRENodePBWriterForDrag)->initWithNode(folder));
        writer->setIsSidebarItem(sidebar);
        ASSERT_TRUE(drag->writeObjects(QOArray::arrayWithObject(writer.get())));
        ++info->sequence;
    };

    write(false);
    EXPECT_EQ(RV_TDragAndDrop::beginDropWithDraggingInfo(info.get()), QODragOperationMove);
    ASSERT_TRUE(RV_TDragAndDrop::isDropInProgress());
    TDropOperation* drop = RV_TDragAndDrop::currentDropOperation();
    EXPECT_EQ(drop->AllNodes(), TRENodeVector{folder});
    EXPECT_EQ(drop->DraggingInfo(), static_cast<QODraggingInfo*>(info.get()));
    EXPECT_FALSE(drop->NodeAcceptsDrop(folder)) << "a dragged folder does not take itself";
    EXPECT_TRUE(drop->NodeAcceptsDrop(NodeAt(fDir.dir("Other"))));
    // A sidebar item's drag: generic, whatever the node.
    write(true);
    EXPECT_EQ(RV_TDragAndDrop::beginDropWithDraggingInfo(info.get()), QODragOperationMove);
    EXPECT_EQ(RV_TDragAndDrop::currentDropOperation()->DropActionsForNode(folder, QODragOperationEvery),
              QODragOperationGeneric);

    // Nothing a drop takes (the sidebar-item type alone): none, and the last state goes. Each is a
    // new drag (a new number): the caches of a drag belong to its number.
    drag->declareTypes_owner(QOArray::arrayWithObjects({kRovanSidebarItemPasteboardType}), nullptr);
    ++info->sequence;
    EXPECT_EQ(RV_TDragAndDrop::beginDropWithDraggingInfo(info.get()), QODragOperationNone);
    EXPECT_FALSE(RV_TDragAndDrop::isDropInProgress());
    // A text is clipping data: it begins a drop state that names no node, even when the text
    // reads as a path.
    drag->clearContents();
    drag->setString_forType(QOSTR("/etc/passwd"), QOPasteboardTypeString);
    ++info->sequence;
    EXPECT_EQ(RV_TDragAndDrop::beginDropWithDraggingInfo(info.get()), QODragOperationMove);
    ASSERT_TRUE(RV_TDragAndDrop::isDropInProgress());
    EXPECT_TRUE(RV_TDragAndDrop::currentDropOperation()->ContainsAnyClippingFlavors());
    EXPECT_TRUE(RV_TDragAndDrop::currentDropOperation()->AllNodes().empty());
    EXPECT_EQ(RV_TDragAndDrop::beginDropWithDraggingInfo(nullptr), QODragOperationNone);

    write(false);
    RV_TDragAndDrop::beginDropWithDraggingInfo(info.get());
    RV_TDragAndDrop::endDrop();
    EXPECT_FALSE(RV_TDragAndDrop::isDropInProgress());
    EXPECT_EQ(RV_TDragAndDrop::currentDropOperation(), nullptr);
    drag->clearContents();
}

} // namespace node_pasteboard_item_test
