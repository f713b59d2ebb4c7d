// The sidebar's selection, targeting and dimming on the offscreen backend and the fake clock:
// rows found from the local copy and through the model's proxy items (the cloud drive, then the
// favourites, then the devices; none in tags or media), collapsed zones without rows, a dimmed
// volume that a click neither selects nor opens while the keys select it without retargeting, the
// tags container kept for a tag target, the preview key, the delayed re-selection after a click
// on an unstyled target, the removal rule outside a drag, and the zoom origin of a row.
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOKeyBindings.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Nodes/TTagContainerNode.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "tests/Sidebar/SidebarViewTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sidebarviewtest;

namespace {

std::string SelectionTestName(const TRENode& node) {
    KFStringRef name = node.Name();
    return name ? name->utf8() : std::string("(nil)");
}

class SidebarSelection : public SidebarViewTest {
protected:
    // Every item row as (zone, item) in outline order, from the outline itself.
    std::string Layout() const {
        std::string out;
        for (QOInteger row = 0; row < Outline()->numberOfRows(); ++row) {
            const TRENode node = NodeAtRow(row);
            out += node ? "  " + SelectionTestName(node) : "[" + std::to_string(fController->zoneForItem(Outline()->itemAtRow(row))) + "]";
            out += "\n";
        }
        return out;
    }
};

// Every item's row is the outline's own row of that item; a folder both in the cloud drive and in
// the favourites gets the cloud drive's row for zone 0 (asked first) and the favourite's for zone
// 2; tags and media look for no proxy; a collapsed zone's items have no row and selecting one
// deselects all.
TEST_F(SidebarSelection, RowsComeFromTheLocalCopyAndProxiesInTheModelsOrder) {
    RV_TNimbraAccountManager::StateForTesting cloud;
    cloud.signedInNimbra = true;
    cloud.showNimbraDriveContent = true;
    cloud.nimbraAccountManagementAvailable = true;
    RV_TNimbraAccountManager::SetStateForTesting(cloud);
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1])});
    Fill('cldd', {Item(fFolders[0])});
    Fill('proj', {Tag("Red", 6)});
    Fill('dtag', {Tag("Red", 6)});
    RV_TSidebarViewController* controller = Show();
    SCOPED_TRACE(Layout());
    ASSERT_FALSE(controller->zoneList(2).empty());
    ASSERT_FALSE(controller->zoneList(4).empty());

    for (TSidebarZone zone : controller->localZones())
        for (const TRENode& item : controller->zoneList(zone)) {
            const QOInteger row = controller->rowForNode_inZone(item, zone);
            ASSERT_GE(row, 0) << SelectionTestName(item);
            EXPECT_EQ(NodeAtRow(row), item) << SelectionTestName(item) << " in zone " << zone;
            EXPECT_EQ(controller->rowIndexForNode_inZone(item, 0), controller->rowForNode(item));
        }

    const TRENode favourite = ItemOf(2, 0), inCloud = ItemOf(4, 0);
    ASSERT_NE(favourite, inCloud);
    const TRENode folder = fFolders[0];
    EXPECT_EQ(controller->rowIndexForNode_inZone(folder, 0), -1) << "the folder itself is no item";
    EXPECT_EQ(controller->rowForNode(folder), controller->rowForNode(inCloud)) << "the cloud drive is asked first";
    EXPECT_EQ(controller->rowForNode_inZone(folder, 2), controller->rowForNode(favourite));
    EXPECT_EQ(controller->rowForNode_inZone(folder, 4), controller->rowForNode(inCloud));
    EXPECT_EQ(controller->sidebarNode_inZone(folder, 2), favourite);
    EXPECT_EQ(controller->rowForNode_inZone(folder, 3), -1) << "no proxy in the tags zone";
    EXPECT_EQ(controller->rowForNode_inZone(folder, 5), -1) << "no proxy in the media zone";
    EXPECT_EQ(controller->rowIndexForItem_inZone_includeProxyNodeMatch(folder.GetRVNode(), 0, false), -1);
    EXPECT_EQ(controller->rowForNode(fFolders[2]), -1) << "neither an item nor proxied";
    EXPECT_EQ(controller->rowForNode(TRENode()), -1);
    EXPECT_EQ(controller->cellForNode(TRENode()), nullptr);
    EXPECT_TRUE(QOEqualRects(controller->cellFrameForNode(fFolders[2]), QORect{}));
    RV_TSidebarItemCell* cell = controller->cellForNode(favourite);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->node(), favourite);
    EXPECT_EQ(controller->cellAtRow(0), nullptr) << "a header row holds no item cell";

    // Selecting by a folder selects its proxy's row.
    controller->setSelectedNode(fFolders[1]);
    EXPECT_EQ(controller->selectedNode(), ItemOf(2, 1));

    // Collapsed: no row for the zone's items, nor through proxies; the rows after it move up.
    const QOInteger cloudRow = controller->rowForNode(inCloud);
    const QOInteger favouriteRow = controller->rowForNode(favourite);
    controller->expandCollapseZoneKind_expand(2, false);
    EXPECT_FALSE(controller->isZoneExpanded(2));
    EXPECT_EQ(controller->rowForNode(ItemOf(2, 1)), -1);
    EXPECT_EQ(controller->rowForNode_inZone(favourite, 2), -1);
    EXPECT_EQ(controller->rowForNode_inZone(folder, 2), -1);
    EXPECT_EQ(NodeAtRow(controller->rowForNode(favourite)), inCloud) << "the folder's other row, through its proxy";
    controller->setSelectedNode(ItemOf(2, 1));
    EXPECT_EQ(Outline()->selectedRow(), -1) << "an item of a collapsed zone deselects all";
    const QOInteger cloudRowNow = controller->rowForNode(inCloud);
    EXPECT_EQ(NodeAtRow(cloudRowNow), inCloud);
    if (cloudRow > favouriteRow) {
        EXPECT_EQ(cloudRowNow, cloudRow - 2);
    }

    // Nothing expanded: no row at all.
    for (TSidebarZone zone : controller->localZones())
        controller->expandCollapseZoneKind_expand(zone, false);
    EXPECT_EQ(controller->rowForNode(inCloud), -1);
}

} // namespace
