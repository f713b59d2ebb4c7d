// Drops on, before and beside the collection view's items, drags from items, scrolling to items
// and the headers' collapse buttons.
#include "tests/Platform/Toolkit/CollectionViewTestSupport.h"

#include <gtest/gtest.h>

using namespace cvtest;

namespace {

// Drives a collection view with simulated drags, clicks and scrolls, then compares the view's
// state with what the data source logged. Each test calls make() first, which builds a new source
// and hands it to the scene; the tests then steer the source through its fields, such as retarget,
// answer and writes. Incoming drags go through a dragging-info object passed straight to the
// view's dragging methods, while drags from items go through the Drag helper. Layout changes and
// scrolls need scene.settle() before their results are read.
class CollectionViewDragDropTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    CVScene scene;
    QOStrong<TCVDropSource> source;
    // Every call replaces source, so the drops, written and ended logs start afresh. The counts,
    // one per section, are set before the scene is built on the source. A test that needs its own
    // view class passes it as view.
    void make(std::vector<size_t> counts, QOCollectionView* view = nullptr) {
        source = toolkittest::MakeObject<TCVDropSource>();
        source->setCounts(counts);
        scene.make(source.get(), {400, 300}, view);
    }
};

TEST_F(CollectionViewDragDropTest, DropsOnBeforeAndOnTheBackground) {
    // Items 70 apart (six per line): item 3 spans x 210..260, item 4 280..330.
    struct Case {
        bool background;
        QOPoint at;
        std::string proposal;   // what validation saw; "" when not asked
        QOUInteger highlighted; // the item showing the drop-target highlight, or kNotFound
    };
    const QOUInteger none = QOIndexPath::kNotFound;
    const Case cases[] = {
        {false, {235, 25}, "validate 0.3 on", 3},
        {false, {270, 25}, "validate 0.4 before", none}, // the gap before item 4
        {false, {235, 55}, "", none},                    // between lines, no background drops
        {true, {235, 55}, "validate 0.- on", none},      // the background of section 0
        {true, {235, 25}, "validate 0.3 on", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "at " << c.at.x << "," << c.at.y << (c.background ? " background" : ""));
        // The fixture lives through the whole loop, so the scene is replaced for each case;
        // otherwise the view and highlight of the previous case would carry over.
        CVScene fresh;
        scene = fresh;
        QOStrong<QOCollectionView> view;
        if (c.background)
            view = toolkittest::Adopt((new TCVBackgroundDropView)->initWithFrame({{0, 0}, {400, 300}}));
        make({20}, view.get());
        auto info = toolkittest::MakeObject<TTestDraggingInfo>();
        info->location = scene.windowPoint(c.at);
        const QODragOperation op = scene.view->draggingEntered(info.get());
        // With no proposal expected, the source must not have been asked at all. There is then no
        // drop to perform, so the rest of the case is skipped.
        if (c.proposal.empty()) {
            EXPECT_TRUE(source->drops.empty());
            EXPECT_EQ(op, QODragOperationNone);
            continue;
        }
        EXPECT_EQ(source->drops, std::vector<std::string>{c.proposal});
        EXPECT_EQ(op, QODragOperationCopy);
        // Both sides are booleans, so this checks that the expected item is highlighted and also
        // that the other 19 are not. When highlighted is none, no index matches and every item
        // must be plain.
        for (QOUInteger i = 0; i < 20; ++i)
            EXPECT_EQ(scene.view->itemAtIndexPath(P(0, i))->highlightState() ==
                          QOCollectionViewItemHighlightAsDropTarget,
                      i == c.highlighted);
        EXPECT_TRUE(scene.view->performDragOperation(info.get()));
        // "validate" is 8 characters long, so "validate 0.3 on" becomes "accept 0.3 on": the drop
        // must be accepted at the very place that was validated.
        EXPECT_EQ(source->drops.back(), "accept" + c.proposal.substr(8));
        if (c.highlighted != none) {
            EXPECT_EQ(scene.view->itemAtIndexPath(P(0, c.highlighted))->highlightState(),
                      QOCollectionViewItemHighlightNone);
        }
    }
}

TEST_F(CollectionViewDragDropTest, ValidationRetargetsAndARefusalClearsTheTarget) {
    make({20});
    auto info = toolkittest::MakeObject<TTestDraggingInfo>();
    info->location = scene.windowPoint(scene.centreOf({0, 5}));
    // The pointer is over item 5, but the source redirects the drop to before item 1, and the view
    // must keep the source's answer rather than its own hit test.
    source->retarget = P(0, 1);
    source->retargetOperation = QOCollectionViewDropBefore;
    scene.view->draggingEntered(info.get());
    ASSERT_NE(scene.view->_dropIndexPath(), nullptr);
    EXPECT_TRUE(scene.view->_dropIndexPath()->isEqual(P(0, 1)));
    EXPECT_EQ(scene.view->_dropOperation(), QOCollectionViewDropBefore);
    source->retarget = nullptr;
    source->answer = QODragOperationNone;
    EXPECT_EQ(scene.view->draggingUpdated(info.get()), QODragOperationNone);
    EXPECT_EQ(scene.view->_dropIndexPath(), nullptr);
    EXPECT_FALSE(scene.view->performDragOperation(info.get()));
    // The last log entry still begins with "validate", which shows that the refused drop never
    // reached the source as an accept.
    EXPECT_EQ(source->drops.back().rfind("validate", 0), 0u);
}

TEST_F(CollectionViewDragDropTest, ADragPastThreePointsFromAnItemAsksToWriteIt) {
    make({20});
    const QOPoint c = scene.centreOf({0, 2});
    // Within 3 points it is a click.
    Drag(scene, c, {c.x + 2, c.y});
    EXPECT_TRUE(source->written.empty());
    EXPECT_EQ(Paths(scene.view->selectionIndexPaths()), (std::vector<Path>{{0, 2}}));
    // Past them, the selection containing the item is dragged.
    scene.view->setSelectionIndexPaths(SetOf({{0, 2}, {0, 4}}));
    Drag(scene, c, {c.x + 30, c.y + 40});
    // Asserted rather than expected, because the next line indexes the first entry.
    ASSERT_EQ(source->written.size(), 1u);
    EXPECT_EQ(source->written[0], (std::vector<Path>{{0, 2}, {0, 4}}));
    EXPECT_EQ(scene.view->_dragsBegun(), 1u);
    EXPECT_EQ(source->ended.size(), 1u);
    // An item outside the selection becomes the selection and is dragged alone; a refusal to
    // write starts no drag.
    source->writes = false;
    Drag(scene, scene.centreOf({0, 9}), {10, 200});
    // The refused request is logged too, so written grows while the count of begun drags stays at
    // 1 from the earlier drag.
    EXPECT_EQ(source->written.back(), (std::vector<Path>{{0, 9}}));
    EXPECT_EQ(Paths(scene.view->selectionIndexPaths()), (std::vector<Path>{{0, 9}}));
    EXPECT_EQ(scene.view->_dragsBegun(), 1u);
}

TEST_F(CollectionViewDragDropTest, ScrollingToItems) {
    make({300});
    // Lines 60 apart; the clip is 300 high.
    struct Case {
        double startY;
        Path item;
        QOCollectionViewScrollPosition position;
        double endY;
    };
    const Case cases[] = {
        {0, {0, 60}, 256, 600 + 50 - 300}, // below: its bottom at the bottom edge
        {1000, {0, 6}, 256, 60},           // above: its top at the top edge
        {100, {0, 24}, 256, 100},          // shown: no scroll
        {0, {0, 60}, 768, 350},
        {0, {0, 60}, QOCollectionViewScrollPositionTop, 600},
        {0, {0, 299}, QOCollectionViewScrollPositionTop, 2990 - 300}, // clamped to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item.second << " position " << c.position);
        scene.scrollTo({0, c.startY});
        scene.view->scrollToItemsAtIndexPaths_scrollPosition(SetOf({c.item}), c.position);
        scene.settle();
        EXPECT_DOUBLE_EQ(scene.clip()->bounds().origin.y, c.endY);
        // The item scrolled to must also have been realised, not merely have come within the
        // clip's bounds.
        EXPECT_NE(scene.view->itemAtIndexPath(P(c.item.first, c.item.second)), nullptr);
    }
}

TEST_F(CollectionViewDragDropTest, AHeadersCollapseButtonCollapsesItsSection) {
    make({20, 20});
    source->headerHeight = 20;
    // The header height changed after the scene was built, so the layout has to be recomputed
    // before a header can be looked up.
    scene.flow()->invalidateLayout();
    scene.settle();
    auto* header = static_cast<TCVHeader*>(scene.view->supplementaryViewForElementKind_atIndexPath(
        QOCollectionElementKindSectionHeader, P(0, 0)));
    ASSERT_NE(header, nullptr);
    toolkittest::Click(header->button->convertPoint_toView({10, 10}, nullptr), scene.window);
    scene.settle();
    EXPECT_TRUE(scene.flow()->sectionAtIndexIsCollapsed(0));
    // The point is converted again from the button's current position, and the second click on the
    // same header must undo the first.
    toolkittest::Click(header->button->convertPoint_toView({10, 10}, nullptr), scene.window);
    scene.settle();
    EXPECT_FALSE(scene.flow()->sectionAtIndexIsCollapsed(0));
    // A button with an action of its own keeps it.
    auto* second = static_cast<TCVHeader*>(scene.view->supplementaryViewForElementKind_atIndexPath(
        QOCollectionElementKindSectionHeader, P(1, 0)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->button->target(), scene.view.get());
    second->button->setAction(QOSel("performClose:"));
    // Wiring runs again after the button has been given its own action, and must leave that action
    // in place.
    scene.view->_wireCollapseButtonOf_section(second, 1);
    EXPECT_EQ(second->button->action(), QOSel("performClose:"));
}

} // namespace
