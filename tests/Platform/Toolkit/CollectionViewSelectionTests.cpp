// The collection view's selection through the window's event dispatch: clicks with and without
// Shift and Command, the rubber band, arrows in layout order, and the observable
// "selectionIndexPaths".
#include "tests/Platform/Toolkit/CollectionViewTestSupport.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <gtest/gtest.h>

using namespace cvtest;

namespace {

constexpr QOEventModifierFlags kCVShift = 0x20000;
constexpr QOEventModifierFlags kCVCommand = 0x100000;

class CollectionViewSelectionTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    CVScene scene;
    QOStrong<TCVSource> source;
    void make(std::vector<size_t> counts, QOSize clip = {400, 300}) {
        source = toolkittest::MakeObject<TCVSource>();
        source->setCounts(counts);
        scene.make(source.get(), clip);
    }
    void click(Path p, QOEventModifierFlags flags = 0) { Click(scene, scene.centreOf(p), flags); }
    std::vector<Path> selection() const { return Paths(scene.view->selectionIndexPaths()); }
};

// Records the changes of "selectionIndexPaths" with their old values.
class TCVSelectionObserver : public QOObject {
    QO_CLASS(TCVSelectionObserver, QOObject)
public:
    std::vector<std::vector<Path>> olds;
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary* change,
                                                        void*) override {
        olds.push_back(Paths(QOAsKind<QOSet>(change->objectForKey(QOKeyValueChangeOldKey))));
    }
};
QO_DEFINE_CLASS(TCVSelectionObserver, QOObject)
QO_END_CLASS

TEST_F(CollectionViewSelectionTest, PlainClickInSingleSelectionReplacesTheSelection) {
    make({20});
    scene.view->setAllowsMultipleSelection(false);
    // The filter answers only while nothing is selected: the click deselects before it proposes.
    source->singleFilter = true;
    click({0, 2});
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 2}}));
    source->log.clear();
    click({0, 7});
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 7}}));
    EXPECT_EQ(source->log, (std::vector<std::string>{"shouldDeselect 1", "didDeselect 1", "shouldSelect 1",
                                                     "didSelect 1"}));
    EXPECT_EQ(source->selectionSizeAtShouldSelect.back(), 0u);
    // The items show it.
    EXPECT_TRUE(scene.view->itemAtIndexPath(P(0, 7))->isSelected());
    EXPECT_FALSE(scene.view->itemAtIndexPath(P(0, 2))->isSelected());
    // A click on empty space deselects (the view allows an empty selection).
    Click(scene, {395, 295});
    EXPECT_TRUE(selection().empty());
}

TEST_F(CollectionViewSelectionTest, ShiftRangesGrowAndShrinkFromTheAnchor) {
    make({20});
    struct Step {
        Path at;
        QOEventModifierFlags flags;
        std::vector<QOUInteger> selected;
    };
    const Step steps[] = {
        {{0, 4}, 0, {4}},
        {{0, 9}, kCVShift, {4, 5, 6, 7, 8, 9}},  // grows to the clicked item
        {{0, 6}, kCVShift, {4, 5, 6}},           // shrinks back towards the anchor
        {{0, 1}, kCVShift, {1, 2, 3, 4}},        // and turns over it
        {{0, 12}, kCVCommand, {1, 2, 3, 4, 12}}, // Command adds and moves the anchor
        {{0, 14}, kCVShift, {1, 2, 3, 4, 12, 13, 14}},
        {{0, 3}, kCVCommand, {1, 2, 4, 12, 13, 14}}, // Command takes a selected item out
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "click on " << s.at.second << " flags " << s.flags);
        click(s.at, s.flags);
        std::vector<Path> want;
        for (QOUInteger i : s.selected)
            want.emplace_back(0, i);
        EXPECT_EQ(selection(), want);
    }
}

TEST_F(CollectionViewSelectionTest, ShiftRangesRunAcrossSections) {
    make({3, 4});
    click({0, 1});
    click({1, 1}, kCVShift);
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 1}, {0, 2}, {1, 0}, {1, 1}}));
}

TEST_F(CollectionViewSelectionTest, RubberBandSelectsOnlyItemsOpaqueInIt) {
    make({20});
    // Each item shows something only in its top-left 10 × 10 points (the item view's own,
    // unflipped coordinates: y 40..50 is the top).
    for (QOUInteger i = 0; i < 20; ++i)
        static_cast<TCVItem*>(scene.view->itemAtIndexPath(P(0, i)))->opaque = {{0, 40}, {10, 10}};
    // Six items per line, 70 apart (the 50 points a line leaves are shared out). From empty
    // space right of item 0 over the lower-left part of item 1, which shows nothing.
    Drag(scene, {55, 30}, {100, 55});
    EXPECT_TRUE(selection().empty());
    // On to the top-left corner of item 7 (the next line).
    Drag(scene, {55, 30}, {75, 65});
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 7}}));
    // With Shift the band adds to the selection; the band's rectangle is gone after the up.
    Drag(scene, {55, 5}, {75, 20}, kCVShift);
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 1}, {0, 7}}));
    EXPECT_TRUE(QORectIsEmpty(scene.view->_rubberBandRect()));
    // A plain band starts afresh.
    Drag(scene, {55, 5}, {75, 20});
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 1}}));
}

TEST_F(CollectionViewSelectionTest, HighlightsShowTheProposalUntilTheUp) {
    make({20});
    click({0, 2});
    auto* two = static_cast<TCVItem*>(scene.view->itemAtIndexPath(P(0, 2)));
    auto* five = static_cast<TCVItem*>(scene.view->itemAtIndexPath(P(0, 5)));
    two->highlights.clear();
    five->highlights.clear();
    click({0, 5});
    EXPECT_EQ(two->highlights, (std::vector<QOCollectionViewItemHighlightState>{2, 0}));
    EXPECT_EQ(five->highlights, (std::vector<QOCollectionViewItemHighlightState>{1, 0}));
}

TEST_F(CollectionViewSelectionTest, ArrowsMoveInLayoutOrderInAGridOfSevenWithAShortLastRow) {
    // (430 + 10) / 60 = 7 per row; 17 items: rows 0-6, 7-13 and the short 14-16.
    make({17}, {430, 300});
    ASSERT_EQ(scene.flow()->_itemsPerLine(), 7u);
    struct Case {
        QOUInteger from;
        char16_t key;
        QOUInteger to;
    };
    const Case cases[] = {
        {3, QODownArrowFunctionKey, 10}, {10, QODownArrowFunctionKey, 16}, // nearest of the short row
        {5, QODownArrowFunctionKey, 12}, {16, QODownArrowFunctionKey, 16}, // the last row stays
        {16, QOUpArrowFunctionKey, 9},   {2, QOUpArrowFunctionKey, 2},     {6, QORightArrowFunctionKey, 7},
        {7, QOLeftArrowFunctionKey, 6},  {0, QOLeftArrowFunctionKey, 0},   {16, QORightArrowFunctionKey, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " key " << int(c.key));
        click({0, c.from});
        Key(scene, c.key);
        EXPECT_EQ(selection(), (std::vector<Path>{{0, c.to}}));
    }
    // Shift extends from the anchor; nothing selected starts at the first item.
    click({0, 3});
    Key(scene, QODownArrowFunctionKey, kCVShift);
    Key(scene, QORightArrowFunctionKey, kCVShift);
    EXPECT_EQ(selection().size(), 9u); // 3 … 11
    scene.view->deselectAll(nullptr);
    Key(scene, QORightArrowFunctionKey);
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 0}}));
}

TEST_F(CollectionViewSelectionTest, ArrowsScrollTheNewItemIntoView) {
    make({200});
    click({0, 0});
    for (int i = 0; i < 6; ++i)
        Key(scene, QODownArrowFunctionKey);
    // Row 6 is at 360..410: the view scrolled by the least so it shows.
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 36}}));
    EXPECT_DOUBLE_EQ(scene.clip()->bounds().origin.y, 410 - 300);
}

TEST_F(CollectionViewSelectionTest, SelectionIndexPathsIsObservable) {
    make({10});
    auto observer = toolkittest::MakeObject<TCVSelectionObserver>();
    scene.view->addObserver_forKeyPath_options_context(observer.get(), QOSTR("selectionIndexPaths"), 0x2,
                                                       nullptr);
    click({0, 1});
    click({0, 4}, kCVShift);
    scene.view->setSelectionIndexPaths(SetOf({{0, 9}}));
    scene.view->setSelectionIndexPaths(SetOf({{0, 9}})); // the same: no change
    scene.view->selectAll(nullptr);
    scene.view->removeObserver_forKeyPath(observer.get(), QOSTR("selectionIndexPaths"));
    ASSERT_EQ(observer->olds.size(), 4u);
    EXPECT_EQ(observer->olds[0], std::vector<Path>{});
    EXPECT_EQ(observer->olds[1], (std::vector<Path>{{0, 1}}));
    EXPECT_EQ(observer->olds[2].size(), 4u);
    EXPECT_EQ(observer->olds[3], (std::vector<Path>{{0, 9}}));
    EXPECT_EQ(selection().size(), 10u);
}

TEST_F(CollectionViewSelectionTest, DelegateRefusalsAndUnselectableViews) {
    make({10});
    source->refused = {{0, 3}};
    click({0, 3});
    EXPECT_TRUE(selection().empty());
    scene.view->selectAll(nullptr);
    EXPECT_EQ(selection().size(), 9u);
    // Paths outside the items are left out of a programmatic selection.
    scene.view->setSelectionIndexPaths(SetOf({{0, 2}, {0, 10}, {3, 0}}));
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 2}}));
    scene.view->setSelectable(false);
    click({0, 5});
    Key(scene, QODownArrowFunctionKey);
    EXPECT_EQ(selection(), (std::vector<Path>{{0, 2}}));
}

} // namespace
