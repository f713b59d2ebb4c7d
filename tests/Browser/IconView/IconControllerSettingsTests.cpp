// The icon controller's settings, arrangement, layout, background, sliders and view state, in a
// window container over a real folder (the real data source and view settings), offscreen; and
// the keep-arranged layout's spacing and justified columns over a bare collection view.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../WindowContainerSupport.h"

namespace {

namespace fs = std::filesystem;
using containertest::Pane;

// -- The view style's class.

TEST(IconControllerStyle, EachViewStyleGetsItsClass) {
    // The counted calls come in pairs. The inner block releases the container before the final
    // call, so that it does not outlive what was initialized here.
    RVRovanViewGutsController::initializeCounted();
    {
        TQORef<RV_TBrowserContainerController> container = AdoptQORef(
            static_cast<RV_TBrowserContainerController*>((new RV_TBrowserContainerController)->init()));
        // The last two rows are codes without a view of their own, and they fall back to the icon
        // controller.
        const struct {
            TViewStyle style;
            QOClass* expected;
        } cases[] = {
            {'icnv', RV_TIconCollectionViewController::Class()},
            {'Nlsv', RV_TListViewController::Class()},
            {'clmv', RV_TColumnViewController::Class()},
            {'none', RV_TIconCollectionViewController::Class()},
            {'xyzw', RV_TIconCollectionViewController::Class()},
        };
        for (const auto& c : cases) {
            // Unpacks the four-character code from its highest byte down, so 'icnv' reads "icnv"
            // in a failure message. The last 0 ends the string.
            const char code[5] = {char(c.style >> 24), char(c.style >> 16), char(c.style >> 8), char(c.style), 0};
            EXPECT_EQ(container->browserClassForViewStyle(c.style), c.expected) << code;
        }
        EXPECT_EQ(container->iconBrowserClassForTarget(), RV_TIconCollectionViewController::Class());
    }
    RVRovanViewGutsController::finalizeCounted();
}

// -- A pane showing a folder as icons.

class IconControllerPane : public ::testing::Test {
protected:
    // Twelve files of 1 to 12 bytes and one folder make the 13 items that the tests count on. The
    // registry default has to be set before a pane is opened, since it decides which view the pane
    // starts with.
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        for (int i = 0; i < 12; ++i) fDir.file("file" + std::to_string(i) + ".txt", std::string(size_t(i + 1), 'x'));
        fDir.dir("Sub");
        RV_TUserDefaults::setFourCharCode_forRegID('icnv', UDefaults::RegistryID(184));
    }
    // The pane goes first, while the shared state it was opened under still exists. The default is
    // then removed so that it does not reach other tests.
    void TearDown() override {
        fPane.reset();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        RVRovanViewGutsController::finalizeCounted();
    }
    // Kept apart from SetUp so that a test can change the default view style before the pane
    // exists, as the one starting from a list does.
    void Open() {
        const TRENode node = nodetest::NodeAt(fs::canonical(fDir.path()));
        fPane = std::make_unique<Pane>(TRENodeVector(node.GetTargetPath()));
        ASSERT_TRUE(fPane->WaitPopulated());
        ASSERT_NE(Icons(), nullptr) << "the pane shows icons";
        Realise();
    }
    // Answers null while the pane shows another kind of view. The accessors built on it need an
    // icon view on screen.
    RV_TIconCollectionViewController* Icons() const {
        return qo_cast<RV_TIconCollectionViewController>((*fPane)->browserViewController());
    }
    RV_TBrowserViewDataSource* Source() const { return (*fPane)->dataSource(); }
    RV_TNodeViewSettings* Settings() const { return Icons()->viewSettings(); }
    // Layout has to come before display, and the run loop is drained last, so that work posted by
    // either is done before a test looks at the item views.
    void Realise() const {
        fPane->window()->layoutIfNeeded();
        fPane->window()->displayIfNeeded();
        rovantest::DrainMainRunLoop();
    }
    TSortBy SourceSort() const {
        // The data source is read under its read lock, as the sort may be changing while the items
        // are being arranged.
        StQOReadLock lock(Source());
        return Source()->sortBy();
    }
    // A running count, so the tests compare differences and never its absolute value.
    uint64_t Updates() const { return Icons()->layoutControllerUpdateCount(); }
    // The made item views.
    std::vector<RV_TIconView*> ItemViews() const {
        std::vector<RV_TIconView*> views;
        // Visits only the items the collection view has made, so the result can be shorter than
        // the folder's 13 entries. Items whose view is of another class are left out.
        Icons()->collectionView()->enumerateAvailableItemsUsingBlock([&](RV_TCollectionViewItem* item, bool*) {
            if (auto* view = qo_cast<RV_TIconView>(item->view())) views.push_back(view);
        });
        return views;
    }

    rovantest::TempDir fDir{"rovan-icon-controller"};
    std::unique_ptr<Pane> fPane;
};

// A pane showing a list switched to icons (Ctrl+1's command) shows the folder's items as icons.
TEST_F(IconControllerPane, SwitchingFromTheListShowsIcons) {
    // Overrides the default chosen in SetUp, so that the pane starts as a list. Open() is not used
    // because it insists on an icon view.
    RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
    const TRENode node = nodetest::NodeAt(fs::canonical(fDir.path()));
    fPane = std::make_unique<Pane>(TRENodeVector(node.GetTargetPath()));
    ASSERT_TRUE(fPane->WaitPopulated());
    ASSERT_NE(fPane->list(), nullptr);
    (*fPane)->switchToViewStyle('icnv');
    ASSERT_NE(Icons(), nullptr);
    // The switch brings in a new controller, so the pane has to be filled once more before the
    // items are counted.
    ASSERT_TRUE(fPane->WaitPopulated());
    Realise();
    // The twelve files and the folder "Sub".
    EXPECT_EQ(Icons()->collectionView()->numberOfItems(), 13);
    EXPECT_FALSE(ItemViews().empty()) << "the visible items are made";
}

// Arrangement values: 0 and 2 stop keeping arranged without a re-sort; 4 to 12 keep arranged
// with one (not during the initial configuration); 1 and 3 without; the value answered already
// changes nothing. A re-sort is seen as the data source taking the controller's own sort key,
// set apart from the data source's before each row.
TEST_F(IconControllerPane, ArrangementValues) {
    Open();
    RV_TIconCollectionViewController* icons = Icons();
    constexpr long kSame = -100; // the value arrangeBy answers at the row's start
    // A row gives the starting state, the value to set, and what is expected afterwards: the two
    // flags, whether a re-sort happens, and the number of layout updates.
    struct Row {
        const char* what;
        bool startKept, startSnap;
        long value;
        bool kept, snap, resort;
        uint64_t updates;
        bool initialConfiguration = false;
    };
    // Both flags are listed even where only one changes: value 0 ends with neither, while 2 turns
    // on snapping as it stops keeping arranged.
    std::vector<Row> rows = {
        {"0 while kept arranged", true, false, 0, false, false, false, 1},
        {"2 while kept arranged", true, false, 2, false, true, false, 1},
        {"1 while free", false, false, 1, true, false, false, 1},
        {"3 while free", false, false, 3, true, false, false, 1},
        {"the same value while kept arranged", true, false, kSame, true, false, false, 0},
        {"the same value while free", false, false, kSame, false, false, false, 0},
        {"the same value while snapping", false, true, kSame, false, true, false, 0},
        {"9 during the initial configuration", false, false, 9, true, false, false, 0, true},
    };
    // Adds nine rows to the eight above. All of them expect the same result, a kept arrangement
    // with one re-sort and one layout update.
    for (long value = 4; value <= 12; ++value)
        rows.push_back({"4 to 12 while free", false, false, value, true, false, true, 1});
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " (" + std::to_string(row.value) + ")");
        icons->setKeepArranged(row.startKept);
        icons->setSnapToGrid(row.startSnap);
        // Picks whichever of the two keys the data source does not have now. If a row re-sorts by
        // 'logs', the next one uses 'kipl', so a re-sort can be seen in every row.
        const TSortBy own = SourceSort() == 'logs' ? TSortBy('kipl') : TSortBy('logs');
        icons->setSortBy(own);
        const TSortBy before = SourceSort();
        // Read only after the starting flags are set, because the value answered depends on them.
        const long value = row.value == kSame ? icons->arrangeBy() : row.value;
        if (row.initialConfiguration) icons->setInitialConfigInProgress(true);
        // Taken after the starting state is set, so that the updates caused by the setup are not
        // counted.
        const uint64_t updates = Updates();
        icons->setArrangeBy(value);
        EXPECT_EQ(icons->isKeepArranged(), row.kept);
        EXPECT_EQ(icons->isSnapToGrid(), row.snap);
        EXPECT_EQ(Updates() - updates, row.updates);
        // Within the initial configuration the row expects no update; ending it must then produce
        // exactly the one that was held back.
        if (row.initialConfiguration) {
            icons->setInitialConfigInProgress(false);
            EXPECT_EQ(Updates() - updates, 1u) << "the end of the initial configuration lays out once";
        }
        // The re-sort reaches the data source later, so it is waited for and not checked at once.
        if (row.resort) {
            EXPECT_TRUE(fPane->SpinUntil([&] { return SourceSort() == own; })) << "re-sorted by the key";
        } else {
            // Waiting for the pane to settle gives an unwanted re-sort time to show before the key
            // is compared.
            ASSERT_TRUE(fPane->WaitPopulated());
            EXPECT_EQ(SourceSort(), before) << "not re-sorted";
        }
        ASSERT_TRUE(fPane->WaitPopulated());
    }
}

// The layout's configuration by grouping and title position; and, with the default registry,
// justified rows only kept arranged, ungrouped, titles below.
TEST_F(IconControllerPane, LayoutByGroupingAndTitlePosition) {
    Open();
    RV_TIconCollectionViewController* icons = Icons();
    // Grouping alone changes the top inset from 20 to 10 and pins the headers. Only the ungrouped
    // layout with titles beside the icons scrolls horizontally. The first row is the single one
    // that meets all three conditions for justified rows.
    const struct {
        bool grouped, titleBelow, kept;
        double top;
        bool pinned;
        QOCollectionViewScrollDirection direction;
        bool justified;
        double interItem, line;
    } cases[] = {
        {false, true, true, 20, false, QOCollectionViewScrollDirectionVertical, true, 2, 4},
        {false, true, false, 20, false, QOCollectionViewScrollDirectionVertical, false, 2, 4},
        {false, false, true, 20, false, QOCollectionViewScrollDirectionHorizontal, false, 4, 4},
        {true, true, true, 10, true, QOCollectionViewScrollDirectionVertical, false, 2, 4},
        {true, false, true, 10, true, QOCollectionViewScrollDirectionVertical, false, 4, 4},
    };
    // Fixed for all rows, since the expected spacings depend on it: at 64 the line spacing is 4 in
    // every row.
    icons->setIconSize(64);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.grouped ? "grouped" : "ungrouped") + (c.titleBelow ? ", below" : ", beside") +
                     (c.kept ? ", kept arranged" : ", free"));
        {
            // Holds back the layout until all three settings are in place, so that no mixture of
            // the old row and the new one is laid out.
            StUpdateLayoutControllerSuspender suspender(icons);
            icons->setGrouping(c.grouped);
            icons->setTitleOnBottom(c.titleBelow);
            icons->setKeepArranged(c.kept);
        }
        // Asks for an update explicitly, so the layout is configured for the row even if none of
        // the three settings differed from the previous one.
        icons->updateLayoutController();
        RV_TIconCollectionViewKeepArrangedLayout* layout = icons->iconCollectionViewKeepArrangedLayout();
        ASSERT_NE(layout, nullptr);
        const QOEdgeInsets insets = layout->sectionInset();
        EXPECT_EQ(insets.top, c.top);
        EXPECT_EQ(insets.left, 4);
        EXPECT_EQ(insets.bottom, 2);
        EXPECT_EQ(insets.right, 4);
        EXPECT_EQ(layout->sectionHeadersPinToVisibleBounds(), c.pinned);
        EXPECT_EQ(layout->scrollDirection(), c.direction);
        EXPECT_EQ(layout->isJustifiedLayout(), c.justified);
        EXPECT_EQ(layout->minimumInteritemSpacing(), c.interItem);
        EXPECT_EQ(layout->minimumLineSpacing(), c.line);
        const QOSize item = layout->itemSize();
        // The item has to be larger than the 64-point icon in both directions, as it also holds
        // the title.
        EXPECT_GT(item.width, 64);
        EXPECT_GT(item.height, 64);
    }
    icons->setGrouping(false);
}

// Kept arranged, the layout is reconfigured in place; free, every update installs a new one.
TEST_F(IconControllerPane, AFreeArrangementInstallsAFreshLayoutAtEachUpdate) {
    Open();
    RV_TIconCollectionViewController* icons = Icons();
    icons->setKeepArranged(true);
    QOCollectionViewLayout* kept = icons->collectionView()->collectionViewLayout();
    // Counts the layouts made so far. Together with the pointer it shows that the two plain
    // updates below neither replace the layout nor make one in vain.
    const uint64_t made = icons->layoutObjectsMadeCount();
    icons->updateLayoutController();
    icons->updateLayoutController();
    EXPECT_EQ(icons->collectionView()->collectionViewLayout(), kept);
    EXPECT_EQ(icons->layoutObjectsMadeCount(), made);
    // Passing true asks for a new layout even in the kept arrangement, where an update otherwise
    // reuses the old one.
    icons->updateLayoutController(true);
    EXPECT_EQ(icons->layoutObjectsMadeCount(), made + 1) << "forced";

    icons->setKeepArranged(false);
    for (int i = 0; i < 2; ++i) {
        // Holds a reference to the old layout during the update. If it were released, a new one
        // could be given the same address and the comparison of pointers would mean nothing.
        TQORef<QOCollectionViewLayout> before(icons->collectionView()->collectionViewLayout());
        const uint64_t count = icons->layoutObjectsMadeCount();
        icons->updateLayoutController();
        EXPECT_EQ(icons->layoutObjectsMadeCount(), count + 1);
        EXPECT_NE(icons->collectionView()->collectionViewLayout(), before.get());
        EXPECT_NE(icons->iconCollectionViewKeepArrangedLayout(), nullptr);
    }
}

// A setting changed through the folder's view settings costs one layout update and reaches the
// made items; its value again costs nothing. Binding all eleven settings anew costs one.
TEST_F(IconControllerPane, EachSettingCostsOneLayoutUpdate) {
    Open();
    RV_TIconCollectionViewController* icons = Icons();
    // The checks below look at the first item view, so there has to be one.
    ASSERT_FALSE(ItemViews().empty()) << "items are made";
    // Each row changes the folder's settings, not the controller, so the bound path between them
    // is what is tested. The size and the label position are also read from an item view.
    const struct {
        const char* what;
        std::function<void(RV_TNodeViewSettings*)> change;
        std::function<bool()> shown;
    } cases[] = {
        {"icon size", [](RV_TNodeViewSettings* s) { s->setIconViewIconSize(96); },
         [&] { return icons->iconSize() == 96 && ItemViews().front()->iconSize().width == 96; }},
        {"text size", [](RV_TNodeViewSettings* s) { s->setIconViewTextSize(14); },
         [&] { return icons->textSize() == 14; }},
        {"label position", [](RV_TNodeViewSettings* s) { s->setIconViewLabelOnBottom(false); },
         [&] { return !icons->isTitleOnBottom() && !ItemViews().front()->isTitleOnBottom(); }},
        {"grid spacing", [](RV_TNodeViewSettings* s) { s->setIconViewGridSpacing(70); },
         [&] { return icons->gridSpacing() == 70; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t updates = Updates();
        c.change(Settings());
        // The count is read straight after the change with no run loop in between, so the update
        // has to happen within the setter's call.
        EXPECT_EQ(Updates(), updates + 1);
        EXPECT_TRUE(c.shown());
        updates = Updates();
        c.change(Settings());
        EXPECT_EQ(Updates(), updates) << "the same value again";
        Realise();
    }

    // With the bindings off, the five changes below stay in the settings and do not reach the
    // controller. They differ from what the loop left, such as 48 against 96 for the icon size, so
    // binding again has something to bring over.
    icons->unbindViewSettings();
    Settings()->setIconViewIconSize(48);
    Settings()->setIconViewTextSize(11);
    Settings()->setIconViewLabelOnBottom(true);
    Settings()->setIconViewGridSpacing(40);
    Settings()->setIconViewShowItemInfo(true);
    // Taken after the settings have changed, so that the single update expected belongs to the
    // binding alone.
    const uint64_t updates = Updates();
    icons->bindViewSettings();
    EXPECT_EQ(Updates(), updates + 1) << "the eleven bindings lay out once";
    EXPECT_EQ(icons->iconSize(), 48);
    EXPECT_EQ(icons->textSize(), 11);
    EXPECT_TRUE(icons->isTitleOnBottom());
    EXPECT_EQ(icons->gridSpacing(), 40);
    EXPECT_TRUE(icons->showItemInfo());
}

// The layout suspender: nested scopes defer every request to the end of the outermost one, a
// scope that asked for nothing updates nothing, and the initial configuration only marks.
TEST_F(IconControllerPane, TheSuspenderDefersToTheOutermostScope) {
    // Two requests are made in the inner scope. Its end only leaves the dirty mark standing, and
    // the end of the outer scope turns both requests into one update.
    Open();
    RV_TIconCollectionViewController* icons = Icons();
    uint64_t updates = Updates();
    {
        StUpdateLayoutControllerSuspender outer(icons);
        {
            StUpdateLayoutControllerSuspender inner(icons);
            icons->updateLayoutController();
            icons->updateLayoutController();
            EXPECT_TRUE(icons->isUpdateLayoutControllerDirty());
        }
        // The inner scope's end must not lift the outer one's suspension, which would happen if it
        // were a plain flag set and cleared by each scope.
        EXPECT_TRUE(icons->isUpdateLayoutControllerSuspended());
        EXPECT_EQ(Updates(), updates);
    }
    EXPECT_FALSE(icons->isUpdateLayoutControllerSuspended());
    EXPECT_FALSE(icons->isUpdateLayoutControllerDirty());
    EXPECT_EQ(Updates(), updates + 1);
    updates = Updates();
    { StUpdateLayoutControllerSuspender idle(icons); }
    EXPECT_EQ(Updates(), updates) << "nothing asked for";
}

// Backgrounds: a colour type without a colour shows the control colour with the inherited
// appearance and no border; a colour or any picture borders the selection; a picture sits in a
// background view that clicks pass through, and the items are told no colour.
TEST_F(IconControllerPane, Backgrounds) {
    Open();
    RV_TIconCollectionViewController* icons = Icons();
    RV_TCollectionView* view = icons->collectionView();
    // The drawing handler paints nothing and just reports success; only the image's identity
    // matters here.
    QOImage* picture = QOImage::imageWithSize_flipped_drawingHandler(QOSize{32, 32}, false, [](QORect) { return true; });
    QOAppearance* light = QOAppearance::appearanceNamed(QOAppearanceNameLight);
    // The type decides and a stored value alone does nothing: the last row keeps a red colour
    // under type 0 and still expects the control colour. Types 1 and 2 without their colour or
    // picture look like the default.
    const struct {
        const char* what;
        int32_t type;
        QOColor* colour;
        QOImage* image;
        bool bordered;
        QOColor* effective; // null: none
        QOAppearance* appearance;
        bool pictureView;
    } cases[] = {
        {"colour type without a colour", 1, nullptr, nullptr, false, QOColor::controlBackgroundColor(), nullptr, false},
        {"a colour", 1, QOColor::redColor(), nullptr, true, QOColor::redColor(), light, false},
        {"a picture", 2, nullptr, picture, true, nullptr, light, true},
        {"picture type without a picture", 2, nullptr, nullptr, false, QOColor::controlBackgroundColor(), nullptr,
         false},
        {"the default with a colour stored", 0, QOColor::redColor(), nullptr, false, QOColor::controlBackgroundColor(),
         nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Goes back to the default type before the colour and the picture are replaced, so neither
        // is shown until the row's own type is set last.
        icons->setBackgroundType(0);
        icons->setBackgroundColor(c.colour);
        icons->setBackgroundImage(c.image);
        icons->setBackgroundType(c.type);
        EXPECT_EQ(icons->shouldDrawSelectionBordered(), c.bordered);
        QOColor* effective = icons->effectiveBackgroundColor();
        if (c.effective)
            EXPECT_TRUE(effective && effective->isEqual(c.effective));
        else
            EXPECT_EQ(effective, nullptr);
        // A null expectation means that the view has no appearance of its own and inherits one.
        EXPECT_EQ(view->appearance(), c.appearance);
        // The cast gives null when there is no background view or it is of another class, so one
        // check covers the rows with a picture and those without.
        auto* pictureView = qo_cast<RV_TBackgroundImageView>(view->backgroundView());
        EXPECT_EQ(pictureView != nullptr, c.pictureView);
        if (pictureView) {
            EXPECT_EQ(pictureView->image(), picture);
            // The point lies within the picture's view, but the hit test answers nothing, so the
            // click is left for the views around it.
            EXPECT_EQ(pictureView->hitTest(QOPoint{5, 5}), nullptr) << "clicks go through";
        }
        for (RV_TIconView* item : ItemViews()) {
            EXPECT_EQ(item->isSelectionBordered(), c.bordered);
            // Items are told a colour exactly when the controller has an effective one, which
            // leaves out only the row with a picture.
            EXPECT_EQ(item->superViewsBackgroundColor() != nullptr, c.effective != nullptr);
        }
    }
    icons->setBackgroundType(0);
    icons->setBackgroundColor(nullptr);
    icons->setBackgroundImage(nullptr);
}

TEST_F(IconControllerPane, TitleBarSeparator) {
    Open();
    RV_TIconCollectionViewController* icons = Icons();
    // The expected style follows the scroller preference of the machine: 0 with overlay scrollers,
    // otherwise 2. In the second case all the rows expect 2.
    const QOInteger plain = QOScroller::preferredScrollerStyle() == QOScrollerStyleOverlay ? 0 : 2;
    const struct {
        bool grouped;
        int32_t type;
        QOInteger expected;
    } cases[] = {{false, 0, plain}, {true, 0, 2}, {false, 1, 2}, {false, 2, 2}, {false, 7, plain}};
    for (const auto& c : cases) {
        icons->setGrouping(c.grouped);
        icons->setBackgroundType(c.type);
        EXPECT_EQ(icons->titleBarSeparatorStyle(), c.expected) << c.grouped << " " << c.type;
    }
    icons->setGrouping(false);
    icons->setBackgroundType(0);
}

// The sliders of the shown folder hold the inline preview still until released; another
// folder's are ignored.
TEST_F(IconControllerPane, SlidersOfTheShownFolderOnly) {
    // Both sliders go through the same four steps, with the other folder's notification sent
    // before the shown folder's each time.
    Open();
    RV_TIconCollectionViewController* icons = Icons();
    QONotificationCenter* centre = QONotificationCenter::defaultCenter();
    RVNode* shown = icons->target().GetRVNode();
    RVNode* other = nodetest::NodeAt(fs::canonical(fDir.path()) / "Sub").GetRVNode();
    for (const char* slider : {"IconSize", "GridSpacing"}) {
        SCOPED_TRACE(slider);
        // Builds names such as "IconViewIconSizeSliderWillChangeForNode", so the two sliders
        // differ only in the middle part.
        const std::string will = std::string("IconView") + slider + "SliderWillChangeForNode";
        const std::string did = std::string("IconView") + slider + "SliderDidChangeForNode";
        centre->postNotificationName_object(QOString::stringWithUTF8String(will.c_str()), other);
        EXPECT_FALSE(icons->isUpdateInlinePreviewSuspended()) << "another folder";
        centre->postNotificationName_object(QOString::stringWithUTF8String(will.c_str()), shown);
        EXPECT_TRUE(icons->isUpdateInlinePreviewSuspended());
        // The other folder's end must not lift a hold that the shown folder's slider started, or
        // the preview would move in the middle of a drag.
        centre->postNotificationName_object(QOString::stringWithUTF8String(did.c_str()), other);
        EXPECT_TRUE(icons->isUpdateInlinePreviewSuspended()) << "another folder";
        centre->postNotificationName_object(QOString::stringWithUTF8String(did.c_str()), shown);
        EXPECT_FALSE(icons->isUpdateInlinePreviewSuspended());
    }
}

// The scroll origin's state: "{x, y}" written; only a well-formed origin of finite numbers is
// restored (held to ±1e9); anything else, or no key, leaves the position alone.
TEST_F(IconControllerPane, ScrollOriginState) {
    Open();
    RV_TIconCollectionViewController* icons = Icons();
    QODictionary* written = icons->browserViewState();
    ASSERT_EQ(written->count(), 1u);
    auto* text = qo_cast<QOString>(written->objectForKey(QOSTR("IconViewScrollOrigin")));
    ASSERT_NE(text, nullptr);
    // Whole coordinates are written without a decimal part.
    EXPECT_EQ(text->utf8(), "{0, 0}");

    // Differs from every expected origin in the table, so an unchanged position cannot be mistaken
    // for a restored one.
    const QOPoint kept{7, 9};
    // Spaces around the parts and negative or fractional values are accepted. A huge finite number
    // is cut to the limit, 1e300 becoming 1e9, while one bad coordinate or trailing text rejects
    // the whole origin. A value that is no string is ignored.
    const struct {
        QOObject* value; // null: no key
        bool restored;
        QOPoint expected;
    } cases[] = {
        {QOSTR("{10, 20}"), true, {10, 20}},
        {QOSTR(" { -5.5 , 3 } "), true, {-5.5, 3}},
        {QOSTR("{1e300, 2}"), true, {1e9, 2}},
        {QOSTR("{nan, 1}"), false, {}},
        {QOSTR("{1, 2} extra"), false, {}},
        {QOSTR("garbage"), false, {}},
        {QOSTR(""), false, {}},
        {QONumber::numberWithInt(3), false, {}},
        {nullptr, false, {}},
    };
    for (const auto& c : cases) {
        // Set anew for each row, since a row that restores an origin would otherwise change the
        // starting point of the next.
        icons->setScrollPosition(kept);
        QOMutableDictionary* state = QOMutableDictionary::dictionary();
        // An unrelated key keeps the dictionary from being empty, so the last row tests a missing
        // origin and not a missing state.
        state->setObject_forKey(QOSTR("x"), QOSTR("OtherKey"));
        if (c.value) state->setObject_forKey(c.value, QOSTR("IconViewScrollOrigin"));
        icons->restoreBrowserViewState(state);
        const QOPoint now = icons->scrollPosition();
        const QOPoint expected = c.restored ? c.expected : kept;
        EXPECT_EQ(now.x, expected.x);
        EXPECT_EQ(now.y, expected.y);
    }
}

// -- The keep-arranged layout over a bare collection view.

class IconKeepArrangedSource : public QOObject, public QOCollectionViewDataSource {
    QO_CLASS(IconKeepArrangedSource, QOObject)
public:
    // One entry for each section, its value being the number of items there. It has to be filled
    // before the view reloads.
    std::vector<QOInteger> counts;
    QOInteger numberOfSectionsInCollectionView(QOCollectionView*) override { return QOInteger(counts.size()); }
    QOInteger collectionView_numberOfItemsInSection(QOCollectionView*, QOInteger section) override {
        // The checked access throws on a section outside the counts, so a wrong index from the
        // layout shows up at once.
        return counts.at(size_t(section));
    }
};

QO_DEFINE_CLASS(IconKeepArrangedSource, QOObject)
QO_ADOPTS(QOCollectionViewDataSource)
QO_METHOD(numberOfSectionsInCollectionView, "numberOfSectionsInCollectionView:")
QO_METHOD(collectionView_numberOfItemsInSection, "collectionView:numberOfItemsInSection:")
QO_END_CLASS

// A collection view of the width in a scroll view without scrollers, with a justified
// keep-arranged layout of 100-point items 10 apart and insets of 4.
struct IconKeepArrangedHost {
    // The host holds its own reference to each of the four, so the layout can be questioned for as
    // long as the host lives, without any window.
    TQORef<QOScrollView> scroll;
    TQORef<QOCollectionView> view;
    TQORef<IconKeepArrangedSource> source;
    TQORef<RV_TIconCollectionViewKeepArrangedLayout> layout;

    // A header height of 0 leaves the sections without headers. The order matters: the layout is
    // fully configured before the view gets it, and the counts are in place before the reload.
    IconKeepArrangedHost(double width, std::vector<QOInteger> counts, double headerHeight = 0) {
        const QORect frame{{0, 0}, {width, 600}};
        scroll = AdoptQORef(static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(frame)));
        view = AdoptQORef(static_cast<QOCollectionView*>((new QOCollectionView)->initWithFrame(frame)));
        scroll->setDocumentView(view.get());
        source = AdoptQORef(static_cast<IconKeepArrangedSource*>((new IconKeepArrangedSource)->init()));
        source->counts = std::move(counts);
        layout = AdoptQORef((new RV_TIconCollectionViewKeepArrangedLayout)->init());
        layout->setItemSize(QOSize{100, 100});
        layout->setMinimumInteritemSpacing(10);
        layout->setMinimumLineSpacing(10);
        layout->setSectionInset(QOEdgeInsets{20, 4, 2, 4});
        layout->setHeaderReferenceSize(QOSize{0, headerHeight});
        layout->setJustifiedLayout(true);
        view->setCollectionViewLayout(layout.get());
        view->setDataSource(source.get());
        view->reloadData();
        // Nothing is displayed, so the preparation that computes the column offsets is asked for
        // directly.
        layout->_prepareIfNeeded();
    }
    // Answers an empty rectangle when the layout has no attributes for the item.
    QORect frame(QOInteger item, QOInteger section = 0) const {
        QOCollectionViewLayoutAttributes* attributes =
            layout->layoutAttributesForItemAtIndexPath(QOIndexPath::indexPathForItem_inSection(item, section));
        return attributes ? attributes->frame() : QORect{};
    }
};

TEST(IconKeepArrangedLayout, SpacingFromTheIconSizeAndTitlePosition) {
    // With titles below, the line spacing matches a sixteenth of the side rounded up: 64 gives 4,
    // 16 gives 1, and 100 gives 6.25 and so 7, while the items stay 2 apart. With titles beside,
    // both spacings are equal: 8 for 128, and 2 for 16.
    const struct {
        double side;
        bool below;
        double interItem, line;
    } cases[] = {{64, true, 2, 4}, {16, false, 2, 2}, {128, false, 8, 8}, {16, true, 2, 1}, {100, true, 2, 7}};
    TQORef<RV_TIconCollectionViewKeepArrangedLayout> layout =
        AdoptQORef((new RV_TIconCollectionViewKeepArrangedLayout)->init());
    for (const auto& c : cases) {
        const QOSize size{c.side, c.side};
        layout->setInterItemSpacingForIconSize_titleOnBottom(&size, c.below);
        EXPECT_EQ(layout->minimumInteritemSpacing(), c.interItem) << c.side << (c.below ? " below" : " beside");
        EXPECT_EQ(layout->minimumLineSpacing(), c.line) << c.side << (c.below ? " below" : " beside");
    }
}

// Width 1000, insets 4 and 4, items 100 wide 10 apart: 9 columns, gaps of 9.2, the first
// column centred at 63.2; every row's columns stand where the first row's do.
TEST(IconKeepArrangedLayout, NineColumnsSpreadEvenly) {
    // The 30 items fill three rows of nine and leave three in a fourth, so there is a second row
    // to compare with the first.
    IconKeepArrangedHost host(1000, {30});
    const std::vector<double>& offsets = host.layout->columnOffsets();
    // Between the insets 992 points remain. Nine columns with eight spaces of 10 take 980, and a
    // tenth would need 1090.
    ASSERT_EQ(offsets.size(), 9u);
    // The 92 points left over by nine items are shared by ten gaps: the eight between the columns
    // and one at each end.
    const double gap = (992.0 - 900.0) / 10.0;
    for (QOInteger k = 0; k < 9; ++k) {
        const QORect f = host.frame(k);
        const double centre = f.origin.x + f.size.width / 2;
        // The first centre is 4 + 50 + 9.2 = 63.2, and each further column adds 109.2, so the
        // ninth stands at 936.8.
        const double target = 4 + 50 + gap + double(k) * (100 + gap);
        // The position may fall short of the exact one by less than a point but never pass it,
        // which leaves room for rounding down to whole points. The 1e-9 only absorbs
        // floating-point error.
        EXPECT_LE(centre, target + 1e-9) << k;
        EXPECT_GT(centre, target - 1) << k;
        EXPECT_EQ(host.frame(k + 9).origin.x, f.origin.x) << "the second row's column " << k;
    }
    // The gaps between columns and the margins differ by less than a point.
    const double left = host.frame(0).origin.x;
    // Measured from the right edge of the ninth item. Both margins should be near 4 + 9.2 = 13.2.
    const double right = 1000 - (host.frame(8).origin.x + 100);
    EXPECT_NEAR(left, right, 1.0);
    for (QOInteger k = 1; k < 9; ++k)
        EXPECT_NEAR(host.frame(k).origin.x - (host.frame(k - 1).origin.x + 100), gap, 1.0) << k;
    // The rectangle query shifts the same way and keeps only what meets the rectangle.
    QOArray* found = host.layout->layoutAttributesForElementsInRect(QORect{{0, 0}, {1000, 125}});
    ASSERT_NE(found, nullptr);
    // The first row spans 20 to 120 and the second begins at 130, after the line spacing of 10. A
    // rectangle 125 high therefore meets only the first nine items.
    EXPECT_EQ(found->count(), 9u);
    for (QOUInteger i = 0; i < found->count(); ++i) {
        auto* attributes = static_cast<QOCollectionViewLayoutAttributes*>(found->objectAtIndex(i));
        // The query by rectangle and the query by index path have to agree, or items would be
        // drawn in one place and looked up in another.
        EXPECT_EQ(attributes->frame().origin.x, host.frame(QOInteger(attributes->indexPath()->item())).origin.x);
    }
    // An invalidation of the attributes drops the offsets until the next preparation.
    host.layout->invalidateLayout();
    EXPECT_TRUE(host.layout->columnOffsets().empty());
}

TEST(IconKeepArrangedLayout, NoOffsetsForOneRowTwoSectionsOrWithoutJustification) {
    // Nine items fill exactly the one row that the width allows. The second row has plenty of
    // items but two sections, and the third differs from the spread-out case only in its flag.
    const struct {
        const char* what;
        std::vector<QOInteger> counts;
        bool justified;
    } cases[] = {
        {"9 items", {9}, true},
        {"two sections", {30, 30}, true},
        {"not justified", {30}, false},
    };
    for (const auto& c : cases) {
        IconKeepArrangedHost host(1000, c.counts);
        // The host's constructor has already prepared the layout with justification on. The flag
        // therefore has to be followed by an invalidation and a new preparation, or the old
        // offsets would be the ones examined.
        host.layout->setJustifiedLayout(c.justified);
        host.layout->invalidateLayout();
        host.layout->_prepareIfNeeded();
        EXPECT_TRUE(host.layout->columnOffsets().empty()) << c.what;
        // The flow layout's own places.
        QOCollectionViewLayoutAttributes* own =
            host.layout->QOCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
                QOIndexPath::indexPathForItem_inSection(1, 0));
        // The frame comes through the subclass while the other value is asked of the flow layout
        // directly, so equality shows that nothing was shifted. The second item is used because
        // its place also depends on the spacing.
        EXPECT_EQ(host.frame(1).origin.x, own->frame().origin.x) << c.what;
    }
}

// A header in the rectangle is answered though the items beside it are shifted out of it.
TEST(IconKeepArrangedLayout, AHeaderStaysInAShiftedRectangle) {
    // With a header of 30 and a top inset of 20 the first row begins at 50.
    IconKeepArrangedHost host(1000, {30}, 30);
    // Without offsets no item would be shifted, and the test would say nothing about the case it
    // is for.
    ASSERT_FALSE(host.layout->columnOffsets().empty());
    const QORect first = host.frame(0);
    // A sliver left of the first shifted item, through the header and the first row.
    const QORect sliver{{0, 0}, {first.origin.x - 1, first.origin.y + 50}};
    QOArray* found = host.layout->layoutAttributesForElementsInRect(sliver);
    ASSERT_NE(found, nullptr);
    bool header = false;
    // The items have to be judged by their shifted frames, so any item found is a failure, while
    // the header, which is not shifted, must still be there.
    for (QOUInteger i = 0; i < found->count(); ++i) {
        auto* attributes = static_cast<QOCollectionViewLayoutAttributes*>(found->objectAtIndex(i));
        if (attributes->representedElementCategory() == QOCollectionElementCategorySupplementaryView)
            header = true;
        else
            ADD_FAILURE() << "an item outside the rectangle: " << attributes->indexPath()->item();
    }
    EXPECT_TRUE(header);
}

} // namespace
