// The sidebar rows' action buttons, progress, icons and tints on the offscreen backend and the
// fake clock: the kinds a row shows (none on dimmed rows or in backup browsers; the cloud's
// progress only while it is online, within quota and known, unless the node is shown unstyled),
// the 5 % floor of the pie, the first cloud fraction without animation and the next with it, the
// pie's removal for a negative fraction, the tag circles and the cloud's offline symbol, the
// tints by zone; and the whole sidebar drawn left to right and right to left, checked by pixels.
#include "Cloud/RV_TNimbraProgressObserver.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QODraggingBackend.h"
#include "Platform/Toolkit/QODraggingPrivate.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/Tavin/RV_TInlineProgressView.h"
#include "Sidebar/RV_TMouseOverButton.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "Tags/TagImages.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Sidebar/SidebarViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace sidebarviewtest;

namespace {

std::string ActionsTestSymbol(QOImage* image) {
    return image ? image->symbolName() : std::string("(none)");
}

class SidebarActions : public SidebarViewTest {
protected:
    void TearDown() override {
        fProgress = nullptr;
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        SidebarViewTest::TearDown();
    }
    // The cloud drive's progress source at the fraction (-1: nothing tracked).
    void SetCloudProgress(double fraction) {
        if (!fProgress) fProgress = RV_TNimbraProgressObserver::singleton();
        fProgress->setPercentageComplete(fraction);
    }
    void SetAccount(bool overQuota) {
        RV_TNimbraAccountManager::StateForTesting state;
        state.accountIsOverQuota = overQuota;
        RV_TNimbraAccountManager::SetStateForTesting(state);
    }
    RV_TInlineProgressView* PieOf(RV_TSidebarItemCell* cell) const {
        return cell && cell->button() ? cell->button()->progressView() : nullptr;
    }

    TQORef<RV_TNimbraProgressObserver> fProgress;
};

// The kinds of the rows: the model's eject and progress, filtered.
TEST_F(SidebarActions, KindsAreFilteredByDimmingTheBrowserAndTheCloudsState) {
    nodetest::CustomNodeReleases releases;
    auto [stick, stickVolume] = TCustomNode::MakeInstance<SidebarTestVolume>("Stick", false, true);
    (void)stickVolume;
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1], {{'icld', true}}),
                  Item(fFolders[2], {{'icld', true}}, kUnstyledKind)});
    Fill('vols', {Item(stick, {}, kNodeIsVolume)});
    RV_TSidebarViewController* controller = Show();
    const TRENode plain = ItemOf(2, 0), cloud = ItemOf(2, 1), unstyled = ItemOf(2, 2), eject = ItemOf(1, 0);
    ASSERT_TRUE(eject);
    ASSERT_TRUE(unstyled);
    ASSERT_EQ(Model().ActionForNode(cloud), 4);
    ASSERT_EQ(Model().ActionForNode(eject), 1);

    struct Case {
        const char* what;
        TRENode node;
        bool dimmed = false, backup = false, offline = false, overQuota = false;
        double progress = 0.3;
        TSidebarActionKind kind;
    };
    const Case cases[] = {
        {"a plain favourite", plain, false, false, false, false, 0.3, 0},
        {"the nil node", TRENode(), false, false, false, false, 0.3, 0},
        {"eject", eject, false, false, false, false, 0.3, 1},
        {"eject, dimmed", eject, true, false, false, false, 0.3, 0},
        {"eject, backup browser", eject, false, true, false, false, 0.3, 0},
        {"progress", cloud, false, false, false, false, 0.3, 4},
        {"progress at 0", cloud, false, false, false, false, 0.0, 4},
        {"progress, offline", cloud, false, false, true, false, 0.3, 0},
        {"progress, over quota", cloud, false, false, false, true, 0.3, 0},
        {"progress, unknown", cloud, false, false, false, false, -1.0, 0},
        {"progress, backup browser", cloud, false, true, false, false, 0.3, 0},
        {"progress, dimmed", cloud, true, false, false, false, 0.3, 0},
        {"unstyled, offline", unstyled, false, false, true, false, 0.3, 4},
        {"unstyled, over quota", unstyled, false, false, false, true, 0.3, 4},
        {"unstyled, unknown", unstyled, false, false, false, false, -1.0, 4},
    };
    for (const Case& c : cases) {
        fDelegate->fBackup = c.backup;
        Model().SetNimbraOfflineForTesting(c.offline);
        SetAccount(c.overQuota);
        SetCloudProgress(c.progress);
        EXPECT_EQ(controller->actionForNode_dimmed(c.node, c.dimmed), c.kind) << c.what;
    }
    Model().SetNimbraOfflineForTesting(false);
    SetAccount(false);
    fDelegate->fBackup = false;
}

// A dimmed row and every row of a backup browser show no button, whatever the model says; the
// eject button's image is the tinted eject symbol and its title the table's text.
TEST_F(SidebarActions, NoButtonOnDimmedRowsNorInABackupBrowser) {
    nodetest::CustomNodeReleases releases;
    auto [stick, stickVolume] = TCustomNode::MakeInstance<SidebarTestVolume>("Stick", false, true);
    auto [gone, goneVolume] = TCustomNode::MakeInstance<SidebarTestVolume>("Gone", true, true);
    (void)stickVolume;
    (void)goneVolume;
    Fill('vols', {Item(stick, {}, kNodeIsVolume), Item(gone, {}, kNodeIsVolume)});
    RV_TSidebarViewController* controller = Show();
    RV_TSidebarItemCell* shown = controller->cellForNode(ItemOf(1, 0));
    RV_TSidebarItemCell* dimmed = controller->cellForNode(ItemOf(1, 1));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(dimmed, nullptr);
    ASSERT_EQ(Model().ActionForNode(ItemOf(1, 1)), 1) << "the model offers to eject it";
    EXPECT_EQ(shown->actionKind(), 1);
    ASSERT_NE(shown->button(), nullptr);
    EXPECT_FALSE(shown->button()->isHidden());
    EXPECT_EQ(dimmed->actionKind(), 0);
    EXPECT_FALSE(dimmed->hasActionButton());

    QOImage* image =
        controller->buttonImage_forActionKind_mouseState_node(shown->button(), 1, 0, ItemOf(1, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(QORectIsEmpty({{0, 0}, image->size()}));
    EXPECT_EQ(controller->buttonImage_forActionKind_mouseState_node(shown->button(), 4, 0, ItemOf(1, 0)),
              nullptr)
        << "a progress button shows its pie instead";
    ASSERT_NE(shown->button()->accessibilityTitle(), nullptr);
    EXPECT_EQ(shown->button()->accessibilityTitle()->utf8(), "Eject");

    fDelegate->fBackup = true;
    controller->repopulateReadZoneOrderFromPrefs(true);
    Settle();
    for (const TRENode& node : controller->zoneList(1)) {
        RV_TSidebarItemCell* cell = controller->cellForNode(node);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->actionKind(), 0) << "backup browser";
        EXPECT_TRUE(cell->isEnabled()) << "nothing is dimmed in a backup browser";
    }
}

// The pie shows 5 % + 95 % of the fraction; a negative fraction is set as it is.
TEST_F(SidebarActions, ThePieStartsAtFivePercent) {
    Fill('favs', {Item(fFolders[0], {{'icld', true}})});
    SetCloudProgress(0.0);
    RV_TSidebarViewController* controller = Show();
    RV_TSidebarItemCell* cell = controller->cellForNode(ItemOf(2, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->actionKind(), 4);
    ASSERT_NE(PieOf(cell), nullptr) << "made with the row";
    EXPECT_NEAR(PieOf(cell)->progress(), 0.05, 1e-6);
    const std::pair<float, double> cases[] = {{0.0f, 0.05}, {0.5f, 0.525}, {1.0f, 1.0}, {-1.0f, -1.0}};
    for (auto [given, shown] : cases) {
        TQORef<RV_TInlineProgressView> pie(PieOf(cell));
        ASSERT_TRUE(pie);
        controller->finishUpdatingCellAndAddProgressIfNeeded_forAction_progress(cell, 4, given);
        EXPECT_NEAR(pie->progress(), shown, 1e-6) << given;
        rovantest::SpinMainRunLoopFor(1);
        cell->addProgressViewIfNeeded(); // a full pie goes by itself
    }
    ASSERT_NE(cell->button()->accessibilityTitle(), nullptr);
    EXPECT_EQ(cell->button()->accessibilityTitle()->utf8(), "Syncing Progress");
}

// A row's cell answers what it shows by name: selected (settable), its folder's URL and its
// name; its one action opens the row, as a click does: the folder goes to the browser. The eject
// button's children are the pie while it shows one.
TEST_F(SidebarActions, ARowsCellAnswersItsSelectionURLAndNameAndItsOpenActionGoesThere) {
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1], {{'icld', true}})});
    SetCloudProgress(0.3);
    RV_TSidebarViewController* controller = Show();
    RV_TSidebarItemCell* first = controller->cellForNode(ItemOf(2, 0));
    RV_TSidebarItemCell* second = controller->cellForNode(ItemOf(2, 1));
    ASSERT_TRUE(first && second);
    QOArray* names = first->accessibilityAttributeNames();
    for (QOString* name : {QOAccessibilitySelectedAttribute, QOAccessibilityURLAttribute,
                           QOAccessibilityFilenameAttribute, QOAccessibilityRoleAttribute})
        EXPECT_TRUE(names->containsObject(name)) << name->utf8();
    const struct {
        QOString* attribute;
        bool settable;
    } settable[] = {{QOAccessibilitySelectedAttribute, true},
                    {QOAccessibilityURLAttribute, false},
                    {QOAccessibilityFilenameAttribute, false}};
    for (const auto& c : settable)
        EXPECT_EQ(first->accessibilityIsAttributeSettable(c.attribute), c.settable) << c.attribute->utf8();
    auto* filename = qo_cast<QOString>(first->accessibilityAttributeValue(QOAccessibilityFilenameAttribute));
    ASSERT_NE(filename, nullptr);
    EXPECT_TRUE(filename->isEqualToString(first->name().StringRef()));
    // The URL is the item node's own, none when it has none (a favourite's item names its folder
    // only through its target).
    auto* url = qo_cast<QOURL>(first->accessibilityAttributeValue(QOAccessibilityURLAttribute));
    const TString itemURL = ItemOf(2, 0).GetURL();
    if (itemURL.Length() == 0) {
        EXPECT_EQ(url, nullptr);
    } else {
        ASSERT_NE(url, nullptr);
        EXPECT_TRUE(url->absoluteString()->isEqualToString(itemURL.StringRef()));
    }
    auto selected = [](RV_TSidebarItemCell* cell) {
        auto* value = qo_cast<QONumber>(cell->accessibilityAttributeValue(QOAccessibilitySelectedAttribute));
        return value && value->boolValue();
    };
    EXPECT_FALSE(selected(first));

    // The one action: open, described by its text, going where a click on the row goes.
    QOArray* actions = first->accessibilityActionNames();
    ASSERT_EQ(actions->count(), 1u);
    EXPECT_TRUE(static_cast<QOString*>(actions->objectAtIndex(0))->isEqualToString(QOAccessibilityOpenAction));
    QOString* description = first->accessibilityActionDescription(QOAccessibilityOpenAction);
    ASSERT_NE(description, nullptr);
    EXPECT_NE(description->utf8(), "");
    ASSERT_TRUE(fDelegate->fOpened.empty());
    first->accessibilityPerformAction(QOAccessibilityOpenAction);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return !fDelegate->fOpened.empty();
        },
        30));
    ASSERT_EQ(fDelegate->fOpened.size(), 1u);
    EXPECT_EQ(fDelegate->fOpened[0], fFolders[0]) << "the row's folder goes to the browser";
    // Selected follows the row's highlight.
    Outline()->selectRowIndexes_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(QOUInteger(controller->rowForNode(ItemOf(2, 1)))), false);
    Settle();
    second = controller->cellForNode(ItemOf(2, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(selected(second));

    // The progress button: its children are the pie alone.
    RV_TSidebarItemCell* pieCell = controller->cellForNode(ItemOf(2, 1));
    ASSERT_TRUE(pieCell && PieOf(pieCell));
    auto* children = qo_cast<QOArray>(pieCell->button()->accessibilityAttributeValue(QOAccessibilityChildrenAttribute));
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->count(), 1u);
    EXPECT_EQ(children->objectAtIndex(0), static_cast<QOObject*>(PieOf(pieCell)));
    EXPECT_TRUE(pieCell->button()->accessibilityAttributeNames()->containsObject(QOAccessibilityChildrenAttribute));
}

// -1.0 → 0.3 is applied without animation, 0.3 → 0.4 with it; the same fraction twice changes
// nothing; a negative fraction removes the pie and resets the action to none.
TEST_F(SidebarActions, TheFirstCloudFractionIsNotAnimatedAndTheNextIs) {
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1], {{'icld', true}})});
    SetCloudProgress(0.0);
    RV_TSidebarViewController* controller = Show();
    RV_TSidebarItemCell* plain = controller->cellForNode(ItemOf(2, 0));
    RV_TSidebarItemCell* cloud = controller->cellForNode(ItemOf(2, 1));
    ASSERT_NE(cloud, nullptr);
    ASSERT_NE(PieOf(cloud), nullptr);
    ASSERT_EQ(controller->NimbraCompletionPercentage(), -1.0);
    const auto animating = [&] {
        return PieOf(cloud) && PieOf(cloud)->pieChartLayer()->animationKeys() != nullptr;
    };

    controller->setNimbraCompletionPercentage(0.3);
    EXPECT_NEAR(PieOf(cloud)->progress(), 0.05 + 0.95 * 0.3, 1e-6);
    EXPECT_FALSE(animating()) << "the first fraction after none";
    rovantest::SpinMainRunLoopFor(1);

    controller->setNimbraCompletionPercentage(0.4);
    EXPECT_NEAR(PieOf(cloud)->progress(), 0.05 + 0.95 * 0.4, 1e-6);
    EXPECT_TRUE(animating()) << "a later fraction animates";
    rovantest::SpinMainRunLoopFor(1);
    EXPECT_FALSE(animating());

    controller->setNimbraCompletionPercentage(0.4);
    EXPECT_FALSE(animating()) << "the same fraction again changes nothing";
    EXPECT_EQ(plain->actionKind(), 0);
    EXPECT_FALSE(plain->hasActionButton()) << "the predicate keeps other rows out";

    controller->setNimbraCompletionPercentage(-1.0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return PieOf(cloud) == nullptr; }, 30));
    EXPECT_EQ(cloud->actionKind(), 0) << "kind 4 without a fraction: no button once the pie is gone";
}

// Tag rows show a filled circle for coloured tags, an empty one for plain tags and the double
// circle for the show-all item, tinted by the label's colour; their drag pictures are circles of
// 10, 12 or 14 points by row size. The cloud entry shows the offline symbol while offline.
TEST_F(SidebarActions, TagCirclesCloudSymbolsAndTints) {
    std::vector<ns::SidebarItemSpec> tags = {Tag("Red", 6), Tag("Plain", 0), Tag("Blue", 4)};
    Fill('dtag', tags);
    tags[2].values.emplace_back('tsbr', ns::Value::Bool(false)); // hidden: the show-all item appears
    Fill('proj', tags);
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1], {{'icld', true}})});
    RV_TSidebarViewController* controller = Show();
    const TRENode red = ItemOf(3, 0), plain = ItemOf(3, 1), more = TSidebarController::ShowMoreTagsNode();
    ASSERT_EQ(red.GetLabelIndex(true), 6);
    ASSERT_EQ(plain.GetLabelIndex(true), 0);
    ASSERT_GE(controller->rowForNode_inZone(more, 3), 0);

    struct Icon {
        TRENode node;
        std::string symbol;
    };
    for (const Icon& c :
         {Icon{red, "circlebadge.fill"}, Icon{plain, "circlebadge"}, Icon{more, "circlebadge.2"}}) {
        QOImage* image = controller->iconGetterForNode_zone(c.node, 3)(false, true, false, false,
                                                                       QOTableViewRowSizeStyleMedium, 18);
        EXPECT_EQ(ActionsTestSymbol(image), c.symbol);
    }
    const std::pair<QOTableViewRowSizeStyle, double> sides[] = {{QOTableViewRowSizeStyleSmall, 10},
                                                                {QOTableViewRowSizeStyleMedium, 12},
                                                                {QOTableViewRowSizeStyleLarge, 14},
                                                                {QOTableViewRowSizeStyleCustom, 12}};
    for (auto [style, side] : sides) {
        QOImage* image = controller->iconGetterForNode_zone(red, 3)(false, true, false, true, style, 24);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size().width, side) << static_cast<int>(style);
        EXPECT_EQ(image->size().height, side);
        EXPECT_NE(controller->iconGetterForNode_zone(more, 3)(false, true, false, true, style, 24), nullptr);
    }

    // Tints by zone.
    QOTintConfiguration* redTint =
        controller->outlineView_tintConfigurationForItem(Outline(), red.GetRVNode());
    ASSERT_NE(redTint, nullptr);
    EXPECT_EQ(redTint->kind(), QOTintConfiguration::Fixed);
    EXPECT_TRUE(redTint->baseTintColor()->isEqual(StrokeColorForLabelNumber(6)));
    EXPECT_EQ(controller->outlineView_tintConfigurationForItem(Outline(), plain.GetRVNode())->kind(),
              QOTintConfiguration::Monochrome);
    EXPECT_EQ(controller->outlineView_tintConfigurationForItem(Outline(), ItemOf(2, 0).GetRVNode()), nullptr)
        << "favourites: the toolkit's default";
    EXPECT_EQ(
        controller->outlineView_tintConfigurationForItem(Outline(), controller->zoneItemForKind(3))->kind(),
        QOTintConfiguration::Monochrome)
        << "the tags header";

    // The cloud entry: its own icon online; the offline symbol, filled when highlighted.
    const TRENode cloud = ItemOf(2, 1);
    struct Cloud {
        bool offline, overQuota, highlighted;
        std::string symbol;
    };
    const Cloud clouds[] = {{true, false, false, "bolt.horizontal.nimbra"},
                            {true, false, true, "bolt.horizontal.nimbra.fill"},
                            {false, true, false, "exclamationmark.nimbra"},
                            {false, true, true, "exclamationmark.nimbra.fill"}};
    for (const Cloud& c : clouds) {
        Model().SetNimbraOfflineForTesting(c.offline);
        SetAccount(c.overQuota);
        QOImage* image = controller->iconGetterForNode_zone(cloud, 2)(c.highlighted, true, false, false,
                                                                      QOTableViewRowSizeStyleMedium, 18);
        EXPECT_EQ(ActionsTestSymbol(image), c.symbol);
    }
    Model().SetNimbraOfflineForTesting(false);
    SetAccount(false);
    EXPECT_NE(ActionsTestSymbol(controller->iconGetterForNode_zone(cloud, 2)(
                  false, true, false, false, QOTableViewRowSizeStyleMedium, 18)),
              "bolt.horizontal.nimbra");
}

// -- The sidebar's picture.

using drawingtest::RGBA;

// The pixels of a view's rectangle in the window's picture.
std::vector<RGBA> ActionsTestPixels(QOBitmapImageRep* picture, QOView* view, QORect rect) {
    return drawingtest::RegionPixels(picture, view->convertRect_toView(rect, nullptr));
}

int ActionsTestLightness(const RGBA& p) {
    return (p.r + p.g + p.b) / 3;
}

// The number of pixels at least `by` darker than the background.
size_t ActionsTestInk(const std::vector<RGBA>& pixels, const RGBA& background, int by = 40) {
    size_t ink = 0;
    for (const RGBA& p : pixels)
        if (std::abs(ActionsTestLightness(p) - ActionsTestLightness(background)) >= by ||
            std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b) >=
                3 * by)
            ++ink;
    return ink;
}

int ActionsTestDarkest(const std::vector<RGBA>& pixels) {
    int darkest = 255;
    for (const RGBA& p : pixels)
        darkest = std::min(darkest, ActionsTestLightness(p));
    return darkest;
}

// The sidebar drawn offscreen, left to right and right to left: the zone headers, the selected
// row in the source-list highlight, the dimmed volume's icon in grey 0.7 beside a plain one, the
// eject button, the 5 % pie, a coloured and a plain tag circle, with the icons at the leading end
// and the buttons at the trailing end. Kept as PNG files (and in ROVAN_SNAPSHOT_DIR when set).
TEST_F(SidebarActions, TheSidebarsPictureLeftToRightAndRightToLeft) {
    nodetest::CustomNodeReleases releases;
    auto [stick, stickVolume] = TCustomNode::MakeInstance<SidebarTestVolume>("Stick", false, true);
    auto [offline, offlineVolume] = TCustomNode::MakeInstance<SidebarTestVolume>("Offline", true, false);
    (void)stickVolume;
    (void)offlineVolume;
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1], {{'icld', true}})});
    // The volumes' sidebar icon: a square, a template image.
    static const char kSquare[] = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                  "<rect x='2' y='2' width='12' height='12' fill='black'/></svg>";
    const TIconRef square(reinterpret_cast<const uint8_t*>(kSquare), sizeof kSquare - 1);
    ASSERT_TRUE(square);
    std::vector<ns::SidebarItemSpec> volumes = {Item(stick, {}, kNodeIsVolume),
                                                Item(offline, {}, kNodeIsVolume)};
    for (ns::SidebarItemSpec& spec : volumes)
        spec.values.emplace_back(
            kNodePropertySidebarIcon,
            ns::Value::Of(ns::Value::kObject, reinterpret_cast<const QOObject*>(square.GetIconRef())));
    volumes[0].name = "Stick";
    volumes[1].name = "Offline";
    Fill('vols', volumes);
    Fill('proj', {Tag("Red", 6), Tag("Plain", 0)});
    Fill('dtag', {Tag("Red", 6), Tag("Plain", 0)});
    SetCloudProgress(0.0);
    QOScreen::setScreens(QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1200, 900}}, 1, 1)));

    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        RV_TSidebarViewController* controller = Show();
        const TRENode selected = ItemOf(2, 0), cloud = ItemOf(2, 1), eject = ItemOf(1, 0),
                      dimmed = ItemOf(1, 1), red = ItemOf(3, 0), plain = ItemOf(3, 1);
        for (const TRENode& node : {selected, cloud, eject, dimmed, red, plain})
            ASSERT_GE(controller->rowForNode(node), 0);
        controller->setSelectedNode(selected);
        fWindow->display();
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        ASSERT_NE(backend, nullptr);
        QOBitmapImageRep* picture = backend->imageOfWindow(fWindow.get());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, fWindow.get(), fDir.path(),
                                             rtl ? "sidebar-rtl.png" : "sidebar-ltr.png"),
                  0);

        RV_TSidebarView* outline = Outline();
        // The background: a pixel of the outline below the last row.
        const QOPoint belowPoint = PointBelowTheRows();
        const RGBA background = drawingtest::PixelAt(picture, belowPoint.x, belowPoint.y);
        const auto cellOf = [&](const TRENode& node) { return controller->cellForNode(node); };
        const auto rowRect = [&](const TRENode& node) {
            return outline->rectOfRow(controller->rowForNode(node));
        };

        // The zone headers carry their names.
        for (TSidebarZone zone : controller->localZones()) {
            const QOInteger row = outline->rowForItem(controller->zoneItemForKind(zone));
            ASSERT_GE(row, 0);
            EXPECT_GT(
                ActionsTestInk(ActionsTestPixels(picture, outline, outline->rectOfRow(row)), background), 10u)
                << "header of zone " << zone;
        }

        // The selected row is highlighted across its width, away from its icon and name.
        const auto sample = [&](const TRENode& node) {
            const QORect r = rowRect(node);
            const double x = rtl ? r.origin.x + 12 : r.origin.x + r.size.width - 12;
            const QOPoint p = outline->convertPoint_toView({x, r.origin.y + r.size.height / 2}, nullptr);
            return drawingtest::PixelAt(picture, p.x, p.y);
        };
        const RGBA highlight = sample(selected);
        EXPECT_FALSE(drawingtest::Near(highlight, background, 20)) << "the selected row " << highlight;
        EXPECT_TRUE(drawingtest::Near(sample(plain), background, 8)) << "an unselected row";

        // Icons at the leading end, buttons at the trailing end.
        for (const TRENode& node : {eject, cloud}) {
            RV_TSidebarItemCell* cell = cellOf(node);
            ASSERT_NE(cell, nullptr);
            ASSERT_NE(cell->button(), nullptr);
            ASSERT_FALSE(cell->button()->isHidden());
            const double icon = QORectGetMidX(cell->imageView()->frame()),
                         button = QORectGetMidX(cell->button()->frame());
            EXPECT_EQ(icon < button, !rtl) << "icon at " << icon << ", button at " << button;
            EXPECT_GT(ActionsTestInk(ActionsTestPixels(picture, cell->button(), cell->button()->bounds()),
                                     background),
                      3u)
                << (node == eject ? "the eject symbol" : "the 5 % pie");
        }
        ASSERT_NE(PieOf(cellOf(cloud)), nullptr);
        EXPECT_NEAR(PieOf(cellOf(cloud))->progress(), 0.05, 1e-6);
        EXPECT_FALSE(cellOf(dimmed)->hasActionButton());
        EXPECT_EQ(QORectGetMidX(cellOf(red)->imageView()->frame()) < cellOf(red)->bounds().size.width / 2,
                  !rtl)
            << "the circle at the leading end";

        // The dimmed volume's icon is grey 0.7; the plain one beside it is darker.
        const auto iconPixels = [&](const TRENode& node) {
            RV_TSidebarItemCell* cell = cellOf(node);
            return ActionsTestPixels(picture, cell->imageView(), cell->imageView()->bounds());
        };
        const std::vector<RGBA> greyIcon = iconPixels(dimmed), plainIcon = iconPixels(eject);
        ASSERT_GT(ActionsTestInk(greyIcon, background, 20), 3u) << "the dimmed icon is drawn";
        const int greyest = ActionsTestDarkest(greyIcon);
        EXPECT_NEAR(greyest, 179, 14) << "grey 0.7 at full coverage";
        EXPECT_LT(ActionsTestDarkest(plainIcon), greyest - 40);

        // A filled circle in the label's colour; a plain circle in greys only.
        bool reddish = false;
        for (const RGBA& p : iconPixels(red))
            reddish = reddish || (p.r - p.g > 60 && p.r - p.b > 60);
        EXPECT_TRUE(reddish) << "the red tag's circle";
        // The plain circle is a ring: its centre shows the background.
        {
            RV_TSidebarItemCell* cell = cellOf(plain);
            const QORect icon = cell->imageView()->bounds();
            const QOPoint centre = cell->imageView()->convertPoint_toView(
                {icon.origin.x + icon.size.width / 2, icon.origin.y + icon.size.height / 2}, nullptr);
            EXPECT_TRUE(drawingtest::Near(drawingtest::PixelAt(picture, centre.x, centre.y), background, 30))
                << "an empty circle";
        }
        const std::vector<RGBA> plainCircle = iconPixels(plain);
        EXPECT_GT(ActionsTestInk(plainCircle, background, 20), 3u) << "the plain tag's circle";
        for (const RGBA& p : plainCircle)
            if (p.a > 0) {
                EXPECT_LE(std::max({std::abs(p.r - p.g), std::abs(p.g - p.b), std::abs(p.r - p.b)}), 12) << p;
            }

        controller->aboutToTearDown();
        fWindow->orderOut(nullptr);
        fController = nullptr;
        fWindow = nullptr;
        Settle();
    }
}

// A file of another program dragged over the sidebar, as the window backend reports it: between
// two favourites the outline draws the drop line across the gap (the rows beside it stay
// unhighlighted), the file pictured as a sidebar row, and over a favourite's folder that row is
// highlighted as the drop target. Kept
// as PNG files (and in ROVAN_SNAPSHOT_DIR when set).
TEST_F(SidebarActions, AFileFromAnotherProgramDraggedOverTheSidebarShowsTheDropLineAndTheTargetRow) {
    fDir.tree({"outside/", "outside/report.txt"});
    Fill('favs', {Item(fFolders[0]), Item(fFolders[1]), Item(fFolders[2])});
    QOScreen::setScreens(QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1200, 900}}, 1, 1)));
    RV_TSidebarViewController* controller = Show();
    RV_TSidebarView* outline = Outline();
    fWindow->display();
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_NE(backend, nullptr);
    const QOPoint belowPoint = PointBelowTheRows();
    const RGBA background =
        drawingtest::PixelAt(backend->imageOfWindow(fWindow.get()), belowPoint.x, belowPoint.y);

    QOPasteboard* offered = QOPasteboard::pasteboardWithName(QOSTR("SidebarActions.offered"));
    offered->clearContents();
    const std::string file = (fDir.path() / "outside" / "report.txt").string();
    offered->writeObjects(
        QOArray::arrayWithObject(QOURL::fileURLWithPath(QOString::stringWithUTF8String(file.c_str()))));

    const QOInteger first = controller->rowForNode(ItemOf(2, 0)),
                    second = controller->rowForNode(ItemOf(2, 1));
    ASSERT_GE(first, 0);
    ASSERT_EQ(second, first + 1);
    const QORect firstRect = outline->rectOfRow(first), secondRect = outline->rectOfRow(second);
    // The gap between the first two favourites, in the window; and the middle of the second.
    const double gapY = outline->isFlipped() ? QORectGetMaxY(firstRect) : firstRect.origin.y;
    const QOPoint gap = outline->convertPoint_toView({firstRect.size.width / 2, gapY}, nullptr);
    const QOPoint onRow = outline->convertPoint_toView(
        {secondRect.size.width / 2, secondRect.origin.y + secondRect.size.height / 2}, nullptr);

    QODragOperation operation = 0;
    const QOInteger drag = QODraggingBackend::dragEntered(
        fWindow.get(), gap, QOEventModifierFlagShift, offered,
        QODragOperationCopy | QODragOperationMove | QODragOperationGeneric, nullptr, &operation);
    ASSERT_NE(drag, 0);
    Settle(0.05);
    // Over the sidebar the dragged file is pictured as a sidebar row, in a list: its icon and its
    // name where a row of 300 points would show them.
    {
        QODragState* state = QODragState::Find(drag);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->draggingFormation(), QODraggingFormationList);
        const std::vector<QODraggingItem*> items = state->_keptDraggingItems();
        ASSERT_EQ(items.size(), 1u);
        const QORect bounds{{0, 0}, {300, outline->rowHeight()}};
        EXPECT_TRUE(QOEqualRects(items[0]->draggingFrame(), bounds));
        QOArray* components = items[0]->imageComponents();
        ASSERT_EQ(components->count(), 2u);
        RV_TSidebarItemCell* cell = controller->makeCellViewForDrag(nodetest::NodeAt(file));
        ASSERT_NE(cell, nullptr);
        const struct {
            QOString* key;
            QORect frame;
        } expected[] = {{QODraggingImageComponentIconKey, cell->imageRectForBounds(bounds)},
                        {QODraggingImageComponentLabelKey, cell->titleRectForBounds(bounds)}};
        for (QOUInteger i = 0; i < 2; ++i) {
            auto* component = static_cast<QODraggingImageComponent*>(components->objectAtIndex(i));
            SCOPED_TRACE(expected[i].key->utf8());
            EXPECT_TRUE(component->key()->isEqualToString(expected[i].key));
            EXPECT_TRUE(QOEqualRects(component->frame(), expected[i].frame));
            auto* contents = qo_cast<QOImage>(component->contents());
            ASSERT_NE(contents, nullptr);
            EXPECT_EQ(contents->size().width, expected[i].frame.size.width);
            EXPECT_EQ(contents->size().height, expected[i].frame.size.height);
        }
        EXPECT_GT(cell->titleRectForBounds(bounds).size.width, 0);
    }
    fWindow->display();
    QOBitmapImageRep* between = backend->imageOfWindow(fWindow.get());
    ASSERT_NE(between, nullptr);
    EXPECT_EQ(drawingtest::WriteSnapshot(backend, fWindow.get(), fDir.path(), "sidebar-drop-between.png"), 0);
    EXPECT_EQ(outline->_dropChildIndex(), 1) << "between the first two favourites";
    EXPECT_NE(operation, QODragOperationNone);
    // The line: ink across most of the row width within two points of the gap.
    {
        const QORect band = outline->convertRect_toView(
            QOMakeRect(firstRect.origin.x + 20, gapY - 2, firstRect.size.width - 40, 4), nullptr);
        const std::vector<RGBA> pixels = drawingtest::RegionPixels(between, band);
        EXPECT_GT(ActionsTestInk(pixels, background, 30), size_t(band.size.width))
            << "no drop line at the gap";
    }
    EXPECT_TRUE(drawingtest::Near(drawingtest::PixelAt(between, onRow.x + secondRect.size.width / 3, onRow.y),
                                  background, 8))
        << "a row beside the line is not highlighted";

    operation = QODraggingBackend::dragMoved(drag, onRow, 0);
    Settle(0.05);
    fWindow->display();
    QOBitmapImageRep* onTarget = backend->imageOfWindow(fWindow.get());
    ASSERT_NE(onTarget, nullptr);
    EXPECT_EQ(drawingtest::WriteSnapshot(backend, fWindow.get(), fDir.path(), "sidebar-drop-on-row.png"), 0);
    EXPECT_EQ(outline->_dropChildIndex(), -1) << "on the row";
    EXPECT_NE(operation, QODragOperationNone);
    // The target row is ringed: ink along its trailing edge and its top and bottom edges (away
    // from the name); the row above it shows none there.
    const auto ringInk = [&](QORect row) {
        const QORect edge = QOMakeRect(QORectGetMaxX(row) - 4, row.origin.y, 4, row.size.height);
        const QORect top =
            QOMakeRect(row.origin.x + row.size.width / 2, row.origin.y, row.size.width / 2 - 4, 2);
        const QORect bottom =
            QOMakeRect(row.origin.x + row.size.width / 2, QORectGetMaxY(row) - 2, row.size.width / 2 - 4, 2);
        size_t ink = 0;
        for (QORect r : {edge, top, bottom})
            ink += ActionsTestInk(ActionsTestPixels(onTarget, outline, r), background, 30);
        return ink;
    };
    EXPECT_GT(ringInk(secondRect), size_t(secondRect.size.height + secondRect.size.width / 2))
        << "the target row is not ringed";
    EXPECT_EQ(ringInk(firstRect), 0u) << "the row above it is";

    QODraggingBackend::dragLeft(drag);
    Settle(0.05);
    EXPECT_FALSE(RV_TDragAndDrop::isDropInProgress());
}

} // namespace

// The favourites' rows show their folders' icons: an item of the favourites is no file, and shows
// its target's sidebar icon.
TEST_F(SidebarActions, TheFavouritesRowsShowTheirFoldersIcons) {
    std::filesystem::create_directories(fDir.path() / "Fresh");
    Fill('favs', {Item(nodetest::NodeAt(fDir / "Fresh")), Item(fFolders[0])});
    Show();
    const auto iconsShown = [&] {
        size_t shown = 0;
        for (size_t i = 0; i < 2; ++i) {
            const QOInteger row = fController->rowForNode(ItemOf(2, i));
            auto* cell = qo_cast<RV_TSidebarItemCell>(Outline()->viewAtColumn_row_makeIfNecessary(0, row, false));
            if (cell && cell->imageView() && cell->imageView()->image()) ++shown;
        }
        return shown;
    };
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle(0.05);
            return iconsShown() == 2;
        },
        30))
        << iconsShown() << " of the 2 favourites show an icon";
}
