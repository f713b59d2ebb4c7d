// The icon position store: single saves, nested bulk modes, saves for items of another folder
// during a batch, unpaired leaves, and positions carried in node property lists, on real
// temporary folders.
#include "Browser/RV_TIconSpatialDataController.h"
#include "Nodes/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using nodetest::NodeAt;
using nodetest::VirtualNode;

IconSpatialData At(int32_t x, int32_t y) {
    IconSpatialData r;
    r.x = x, r.y = y;
    return r;
}

class IconSpatialDataControllerTest : public ::testing::Test {
protected:
    TRENode File(const char* name, const char* sub = nullptr) {
        std::filesystem::path dir = sub ? fDir.path() / sub : fDir.path();
        std::filesystem::create_directories(dir);
        std::ofstream(dir / name) << "x";
        return NodeAt(dir / name);
    }
    IconSpatialData Read(const TRENode& item) {
        IconSpatialData r;
        fC->loadSpatialData_forNode(r, item);
        return r;
    }
    rovantest::TempDir fDir{"spatial-data"};
    TQORef<RV_TIconSpatialDataController> fC = AdoptQORef(new RV_TIconSpatialDataController);
};

// A single save outside bulk mode is stored (the node layer's single write would keep nothing).
TEST_F(IconSpatialDataControllerTest, SaveOutsideBulkModeIsStored) {
    TRENode a = File("a");
    fC->saveSpatialData_forNode(At(12, 34), a);
    IconSpatialData r;
    EXPECT_TRUE(fC->loadSpatialData_forNode(r, a));
    EXPECT_EQ(r.x, 12);
    EXPECT_EQ(r.y, 34);
    EXPECT_FALSE(fC->loadSpatialData_forNode(r, File("unmoved")));
    EXPECT_FALSE(fC->loadSpatialData_forNode(r, VirtualNode("hit", kNodeIsSearchHit)));
}

TEST_F(IconSpatialDataControllerTest, NestedBulkModesWriteAtTheLastLeave) {
    TRENode folder = NodeAt(fDir.path());
    TRENode a = File("a"), b = File("b"), c = File("c");
    EXPECT_FALSE(fC->inBulkModeForParent(folder));
    fC->setSpatialDataBulkMode_forParent(true, folder);
    fC->setSpatialDataBulkMode_forParent(true, folder);
    EXPECT_TRUE(fC->inBulkModeForParent(folder));
    EXPECT_FALSE(fC->inBulkModeForParent(NodeAt(fDir.path() / "a")));
    fC->saveSpatialData_forNode(At(1, 1), a);
    fC->saveSpatialData_forNode(At(2, 2), b);
    fC->saveSpatialData_forNode(At(3, 3), c);
    fC->setSpatialDataBulkMode_forParent(false, folder);
    EXPECT_FALSE(Read(a).IsSet());                          // still batched
    fC->setSpatialDataBulkMode_forParent(false, TRENode()); // the folder given on leaving is not used
    EXPECT_FALSE(fC->inBulkModeForParent(folder));
    std::vector<IconSpatialData> out;
    fC->loadSpatialDataBulk_forNodes_inContainer(out, {a, b, c}, folder);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].x, 1);
    EXPECT_EQ(out[1].x, 2);
    EXPECT_EQ(out[2].x, 3);
}

// A leave without saves writes nothing; a leave while idle is ignored, so a later batch still
// belongs to its folder.
TEST_F(IconSpatialDataControllerTest, EmptyAndUnpairedLeaves) {
    TRENode folder = NodeAt(fDir.path());
    TRENode a = File("a");
    fC->setSpatialDataBulkMode_forParent(true, folder);
    fC->setSpatialDataBulkMode_forParent(false, folder);
    EXPECT_FALSE(Read(a).IsSet());
    fC->setSpatialDataBulkMode_forParent(false, folder); // unpaired
    fC->setSpatialDataBulkMode_forParent(true, folder);
    EXPECT_TRUE(fC->inBulkModeForParent(folder));
    fC->saveSpatialData_forNode(At(5, 6), a);
    EXPECT_FALSE(Read(a).IsSet());
    fC->setSpatialDataBulkMode_forParent(false, folder);
    EXPECT_EQ(Read(a).x, 5);
    EXPECT_FALSE(fC->inBulkModeForParent(folder));
}

// During a batch for one folder, an item of another folder is written at once, in its own
// folder, and the batch keeps only its own items.
TEST_F(IconSpatialDataControllerTest, ItemOfAnotherFolderIsWrittenAtOnce) {
    TRENode folder = NodeAt(fDir.path());
    TRENode mine = File("mine");
    TRENode other = File("other", "sub");
    fC->setSpatialDataBulkMode_forParent(true, folder);
    fC->saveSpatialData_forNode(At(7, 8), other);
    fC->saveSpatialData_forNode(At(9, 10), mine);
    EXPECT_EQ(Read(other).x, 7);
    EXPECT_FALSE(Read(mine).IsSet());
    fC->setSpatialDataBulkMode_forParent(false, folder);
    EXPECT_EQ(Read(mine).x, 9);
    EXPECT_EQ(Read(other).x, 7);
}

TEST_F(IconSpatialDataControllerTest, PositionsInNodePropertyLists) {
    TRENodePropertyList list;
    EXPECT_FALSE(RV_TIconSpatialDataController::spatialDataFromNodePropertyList(list).IsSet());
    IconSpatialData record = At(40, 50);
    record.trailing[0] = 0x12, record.trailing[1] = 0x34;
    RV_TIconSpatialDataController::setSpatialData_inNodePropertyList(record, list);
    IconSpatialData back = RV_TIconSpatialDataController::spatialDataFromNodePropertyList(list);
    EXPECT_EQ(back.x, 40);
    EXPECT_EQ(back.y, 50);
    EXPECT_EQ(back.trailing[1], 0x34);

    TRENode a = File("a");
    fC->setSpatialDataOnNode_fromNodePropertyList(TRENode(), list); // nil node: nothing
    fC->setSpatialDataOnNode_fromNodePropertyList(a, list);
    EXPECT_EQ(Read(a).x, 40);

    TRENode b = File("b");
    TRENodePropertyList unset;
    RV_TIconSpatialDataController::setSpatialData_inNodePropertyList(IconSpatialData(), unset);
    fC->setSpatialDataOnNode_fromNodePropertyList(b, unset);
    IconSpatialData r;
    EXPECT_FALSE(fC->loadSpatialData_forNode(r, b));
}

} // namespace
