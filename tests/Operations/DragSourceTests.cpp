// The drag source: the clipping data a dragged clipping file carries, and (with a drag begun on a
// view of an offscreen window) the operations a drag allows, the nodes it records and its end.
#include "Nodes/TRENodeFactory.h"
#include "Operations/TDragSource.h"
#include "Operations/UDragging.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace drag_source_test {

using nodetest::NodeAt;

QOData* CodeKey(OSType code) {
    const uint8_t bytes[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
    return QOData::dataWithBytes(bytes, 4);
}

class DragSource : public nodetest::NodeFactoryTest {
protected:
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir{"rovan-drag-source"};
};

TEST_F(DragSource, AClippingFileGivesItsTypedDataAndOtherItemsNone) {
    const TRENode folder = NodeAt(fDir.path());
    QOMutableDictionary* data = QOMutableDictionary::newMutableDictionary(2);
    data->autorelease();
    data->setObject_forKey(QOData::dataWithBytes("hello", 5), CodeKey(0x54455854));       // 'TEXT'
    data->setObject_forKey(QOData::dataWithBytes("\x00\x11\xff", 3), CodeKey(0x50494354)); // 'PICT'
    NodeRef made = nullptr;
    ASSERT_EQ(NodeCreateNewClipping(folder.GetNodeRef(), QOSTR("Dropped text"), nullptr, nullptr, 0x636C7070, data,
                                    &made, 0),
              kNodeNoErr);
    const TRENode clipping(made, false);

    std::vector<TTypedData> typed = {{1, {9}}};
    ASSERT_TRUE(LoadClippingDataForNode(clipping, typed));
    ASSERT_EQ(typed.size(), 2u);
    std::vector<TTypedData> expected = {{0x54455854, {'h', 'e', 'l', 'l', 'o'}}, {0x50494354, {0x00, 0x11, 0xff}}};
    for (const TTypedData& e : expected)
        EXPECT_EQ(std::count(typed.begin(), typed.end(), e), 1) << std::hex << e.type;

    // A plain file, a folder, a file named as a clipping that holds no clipping, the nil node:
    // no data, and the list emptied.
    const TRENode plain = NodeAt(fDir.file("plain.txt", "text"));
    const TRENode fake = NodeAt(fDir.file(std::string("fake.") + kClippingExtension, "not a property list"));
    for (const TRENode& node : {plain, folder, fake, TRENode()}) {
        typed = {{1, {9}}};
        EXPECT_FALSE(LoadClippingDataForNode(node, typed));
        EXPECT_TRUE(typed.empty());
    }
}

} // namespace drag_source_test
