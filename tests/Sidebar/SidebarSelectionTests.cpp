// The sidebar's selection, targeting and dimming on the offscreen backend and the fake clock:
// rows found from the local copy and through the model's proxy items (the cloud drive, then the
// favourites, then the devices; none in tags or media), collapsed zones without rows, a dimmed
// volume that a click neither selects nor opens while the keys select it without retargeting, the
// tags container kept for a tag target, the preview key, the delayed re-selection after a click
// on an unstyled target, the removal rule outside a drag, and the zoom origin of a row.
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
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
            out += node ? "  " + SelectionTestName(node)
                        : "[" + std::to_string(fController->zoneForItem(Outline()->itemAtRow(row))) + "]";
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
    EXPECT_EQ(controller->rowForNode(folder), controller->rowForNode(inCloud))
        << "the cloud drive is asked first";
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
    SetExpanded(2, false);
    EXPECT_FALSE(controller->isZoneExpanded(2));
    EXPECT_EQ(controller->rowForNode(ItemOf(2, 1)), -1);
    EXPECT_EQ(controller->rowForNode_inZone(favourite, 2), -1);
    EXPECT_EQ(controller->rowForNode_inZone(folder, 2), -1);
    EXPECT_EQ(NodeAtRow(controller->rowForNode(favourite)), inCloud)
        << "the folder's other row, through its proxy";
    controller->setSelectedNode(ItemOf(2, 1));
    EXPECT_EQ(Outline()->selectedRow(), -1) << "an item of a collapsed zone deselects all";
    const QOInteger cloudRowNow = controller->rowForNode(inCloud);
    EXPECT_EQ(NodeAtRow(cloudRowNow), inCloud);
    if (cloudRow > favouriteRow) {
        EXPECT_EQ(cloudRowNow, cloudRow - 2);
    }

    // Nothing expanded: no row at all.
    for (TSidebarZone zone : controller->localZones())
        SetExpanded(zone, false);
    EXPECT_EQ(controller->rowForNode(inCloud), -1);
}

// A devices item standing for a dimmed volume: a click neither selects it nor opens it; the keys
// select it (no clicked row), and the rowHit: that follows opens nothing, so the window keeps its
// target. A favourite's click, beside it, selects and opens. In a backup browser nothing is dimmed.
TEST_F(SidebarSelection, ADimmedVolumeIsNotClickedIntoButKeysSelectItWithoutRetargeting) {
    nodetest::CustomNodeReleases releases;
    auto [disk, diskVolume] = TCustomNode::MakeInstance<SidebarTestVolume>("Disk", false, false);
    auto [offline, offlineVolume] = TCustomNode::MakeInstance<SidebarTestVolume>("Offline", true, false);
    (void)diskVolume;
    Fill('favs', {Item(fFolders[0])});
    Fill('vols', {Item(disk, {}, kNodeIsVolume), Item(offline, {}, kNodeIsVolume)});
    RV_TSidebarViewController* controller = Show();
    SCOPED_TRACE(Layout());
    const TRENode plainVolume = ItemOf(1, 0), volume = ItemOf(1, 1), favourite = ItemOf(2, 0);
    ASSERT_FALSE(controller->isDimmed(plainVolume.GetRVNode()));
    ASSERT_TRUE(volume);
    ASSERT_TRUE(favourite);
    QOObject* volumeItem = volume.GetRVNode();
    EXPECT_TRUE(controller->isDimmed(volumeItem));
    EXPECT_FALSE(controller->isDimmed(favourite.GetRVNode()));
    EXPECT_FALSE(controller->isDimmed(nullptr)) << "a header";
    RV_TSidebarItemCell* cell = controller->cellForNode(volume);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->isEnabled()) << "drawn disabled";

    const QOInteger volumeRow = controller->rowForNode(volume),
                    favouriteRow = controller->rowForNode(favourite);
    ClickRow(volumeRow);
    EXPECT_EQ(Outline()->selectedRow(), -1);
    EXPECT_TRUE(fDelegate->fOpened.empty());

    ClickRow(favouriteRow);
    EXPECT_EQ(controller->selectedNode(), favourite);
    ASSERT_EQ(fDelegate->fOpened.size(), 1u);

    // From the volume above it, the keys walk onto the dimmed row: selected, nothing opened, the
    // target kept.
    ClickRow(controller->rowForNode(plainVolume));
    ASSERT_EQ(controller->selectedNode(), plainVolume);
    ASSERT_EQ(fDelegate->fOpened.size(), 2u);
    const TRENode shown = fDelegate->fOpened.back();
    ASSERT_TRUE(fWindow->makeFirstResponder(Outline()));
    QOApp->sendEvent(toolkittest::Key(
        QODownArrowFunctionKey, QOEventModifierFlagFunction | QOEventModifierFlagNumericPad, fWindow.get()));
    Settle(0.05);
    EXPECT_EQ(Outline()->selectedRow(), volumeRow);
    EXPECT_EQ(fDelegate->fOpened.size(), 2u) << "no retarget";
    EXPECT_EQ(fDelegate->fTarget, shown);
    controller->axRowHit(volumeRow);
    EXPECT_EQ(fDelegate->fOpened.size(), 2u);

    fDelegate->fBackup = true;
    EXPECT_FALSE(controller->isDimmed(volumeItem)) << "nothing is dimmed in a backup browser";
    fDelegate->fBackup = false;
    offlineVolume->fDimmed = false;
    EXPECT_FALSE(controller->isDimmed(volumeItem));
}

// The quick dimming answers by kind.
TEST_F(SidebarSelection, TheQuickDimmingCheckAnswersFromTheKind) {
    nodetest::CustomNodeReleases releases;
    auto [volume, volumeNode] = TCustomNode::MakeInstance<SidebarTestVolume>("Disk", false, false);
    (void)volumeNode;
    struct Case {
        const char* what;
        TRENode node;
        bool answered, dimmed;
    };
    const Case cases[] = {
        {"the computer", TRENodeFactory::Computer(), true, false},
        {"a file", nodetest::NodeAt(fDir.file("notes.txt", "x")), true, true},
        {"a container", volume, false, true},
        {"a folder", fFolders[0], false, true},
    };
    for (const Case& c : cases) {
        bool dimmed = !c.dimmed;
        EXPECT_EQ(RV_TSidebarViewController::quicklyCheckIfNode_isDimmed(c.node, dimmed), c.answered)
            << c.what;
        EXPECT_EQ(dimmed, c.dimmed) << c.what;
    }
}

// The tags container stays selected while the window shows a tag, unless a tag item is being
// clicked; the first selection for a tag target with the tags column shown is the container.
TEST_F(SidebarSelection, TheTagsContainerStaysSelectedForATagTarget) {
    Fill('favs', {Item(fFolders[0])});
    // A hidden tag: the zone gets its show-all item, the tags container.
    Fill('proj', {Tag("Red", 6), Tag("Blue", 4)});
    Fill('dtag', {Tag("Red", 6), Tag("Blue", 4)});
    RV_TSidebarViewController* controller = Show();
    std::vector<ns::SidebarItemSpec> hidden = {Tag("Red", 6), Tag("Blue", 4)};
    hidden[1].values.emplace_back('tsbr', ns::Value::Bool(false));
    Fill('proj', hidden);
    Settle();
    SCOPED_TRACE(Layout());
    const TRENode more = TSidebarController::ShowMoreTagsNode();
    ASSERT_TRUE(TTagContainerNode::IsTagContainerNode(more));
    ASSERT_GE(controller->rowForNode(more), 0);
    const TRENode red = ItemOf(3, 0);
    ASSERT_TRUE(red.NodeIsAll(kTagItemKind));

    controller->setSelectedNode(more);
    controller->updateSelectionForTarget(red);
    EXPECT_EQ(controller->selectedNode(), more) << "kept for the tag the window shows";
    controller->updateSelectionForTarget(fFolders[0]);
    EXPECT_EQ(controller->selectedNode(), ItemOf(2, 0)) << "a folder target moves it";

    // The first selection, nothing selected.
    struct Case {
        bool tagsColumn;
        TRENode expected;
    };
    for (const Case& c : {Case{true, more}, Case{false, red}}) {
        Outline()->deselectAll(nullptr);
        fDelegate->fTagsColumnVisible = c.tagsColumn;
        controller->updateSelectionForTarget(red);
        EXPECT_EQ(controller->selectedNode(), c.expected) << "tags column " << c.tagsColumn;
    }

    // A click on the tag item moves the selection off the container: the target changes while
    // the click is being handled.
    fDelegate->fTagsColumnVisible = false;
    controller->setSelectedNode(more);
    ClickRow(controller->rowForNode(red));
    EXPECT_EQ(controller->selectedNode(), red);
}

// The preview key over an empty part of the sidebar does nothing and reports not handled; over a
// row it opens the row and answers what the browser answers.
TEST_F(SidebarSelection, ThePreviewKeyOverEmptySpaceAnswersNo) {
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1])});
    RV_TSidebarViewController* controller = Show();
    const QOPoint below = PointBelowTheRows();
    ASSERT_EQ(Outline()->rowAtPoint(Outline()->convertPoint_fromView(below, nullptr)), -1)
        << "the point lies below the last row";
    QOEvent* empty = toolkittest::Mouse(QOEventTypeKeyDown, below, fWindow.get());
    EXPECT_FALSE(controller->handleOptivWithEvent(empty));
    EXPECT_EQ(fDelegate->fPreviews, 0);
    EXPECT_TRUE(fDelegate->fOpened.empty());

    const QOInteger row = controller->rowForNode(ItemOf(2, 1));
    QOEvent* over = toolkittest::Mouse(QOEventTypeKeyDown, PointOfRow(row), fWindow.get());
    EXPECT_TRUE(controller->handleOptivWithEvent(over));
    EXPECT_EQ(fDelegate->fPreviews, 1);
    ASSERT_EQ(fDelegate->fOpened.size(), 1u);
    EXPECT_EQ(fDelegate->fOpened[0], fFolders[1]);

    const QOInteger header = 0;
    ASSERT_FALSE(NodeAtRow(header));
    EXPECT_FALSE(controller->handleOptivWithEvent(
        toolkittest::Mouse(QOEventTypeKeyDown, PointOfRow(header), fWindow.get())))
        << "a header holds no node";
}

// After a click on an item whose target the browser shows unstyled, the selection stays on it for
// 2.0 s, then follows the window's target again; a torn-down controller does nothing then.
TEST_F(SidebarSelection, AnUnstyledTargetsSelectionFollowsTheTargetAgainAfterTwoSeconds) {
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1], {}, kUnstyledKind)});
    RV_TSidebarViewController* controller = Show();
    const TRENode plain = ItemOf(2, 0), unstyled = ItemOf(2, 1);
    ASSERT_TRUE(unstyled.NodeIsAll(kUnstyledKind));
    ClickRow(controller->rowForNode(unstyled));
    ASSERT_EQ(controller->selectedNode(), unstyled);
    // The window went elsewhere meanwhile.
    fDelegate->fTarget = fFolders[0];
    rovantest::SpinMainRunLoopFor(1.9);
    EXPECT_EQ(controller->selectedNode(), unstyled);
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_EQ(controller->selectedNode(), plain);

    // A plain item's click posts nothing.
    ClickRow(controller->rowForNode(plain));
    fDelegate->fTarget = fFolders[1];
    rovantest::SpinMainRunLoopFor(2.5);
    EXPECT_EQ(controller->selectedNode(), plain);

    // Torn down before the delay ends: nothing runs on it.
    ClickRow(controller->rowForNode(unstyled));
    ASSERT_EQ(controller->selectedNode(), unstyled);
    controller->aboutToTearDown();
    const QOInteger selectedAtTearDown = Outline()->selectedRow();
    Outline()->setDelegate(nullptr);
    rovantest::SpinMainRunLoopFor(2.5);
    EXPECT_EQ(Outline()->selectedRow(), selectedAtTearDown);
}

// Outside a drag the removal does nothing.
TEST_F(SidebarSelection, RemovingOutsideADragDoesNothing) {
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1])});
    RV_TSidebarViewController* controller = Show();
    controller->removeNode(ItemOf(2, 0));
    controller->removeNode(TRENode());
    Settle();
    EXPECT_EQ(controller->zoneList(2).size(), 2u);
    EXPECT_EQ(Model().FavoriteNodes(false).size(), 2u);
}

// A window opened from an item zooms from the item's icon on the screen; the preview panel closes
// into the same rectangle. Without a row: the zero rectangle.
TEST_F(SidebarSelection, TheZoomOriginIsTheItemsIconOnTheScreen) {
    Fill('favs', {Item(fFolders[0])});
    RV_TSidebarViewController* controller = Show();
    const TRENode favourite = ItemOf(2, 0);
    const QORect zoom = controller->globalZoomRectForNode(favourite);
    ASSERT_FALSE(QORectIsEmpty(zoom));
    const QORect window = fWindow->frame();
    EXPECT_TRUE(QORectContainsRect(window, zoom)) << "inside the window on the screen";
    EXPECT_TRUE(QOEqualRects(controller->globalZoomRectForNode(fFolders[0]), zoom)) << "the folder's proxy";
    EXPECT_TRUE(QOEqualRects(controller->globalZoomRectForNode(fFolders[2]), QORect{}));
    EXPECT_TRUE(QOEqualRects(
        controller->seamlessCloserSourceFrameOnScreenForPreviewItem(favourite.GetRVNode()), zoom));
    EXPECT_TRUE(QOEqualRects(controller->seamlessCloserSourceFrameOnScreenForPreviewItem(nullptr), QORect{}));
    EXPECT_EQ(
        controller->seamlessCloserTransitionImageForPreviewItem_contentRect(favourite.GetRVNode(), nullptr),
        nullptr);
    EXPECT_EQ(controller->window(), fWindow.get());
    EXPECT_TRUE(controller->respondsToSelector(QOSel("globalZoomRectForNode:")));
    EXPECT_TRUE(
        controller->respondsToSelector(QOSel("seamlessCloserTransitionImageForPreviewItem:contentRect:")));
    // No seamless opener here: dropping the delegate does nothing.
    controller->invalidateSeamlessCloserDelegate();
}

} // namespace
