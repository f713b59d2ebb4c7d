// The toolkit's collection view in a window of the GTK backend, driven through XTEST (xdotool):
// a click, Shift- and Ctrl-clicks, a rubber band, arrows and a page scroll reach it through the
// window's own event dispatch.
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using toolkittest::Adopt;

// Sends real pointer and key events to a collection view and compares the selection they leave.
// The fixture's make() builds window, scroll view and collection view, with TGtkCVSource giving
// the item count and TGtkCVItem a plain view for each item. The test turns item numbers or view
// points into xdotool commands through atItem() and at(), then spins the run loop until
// selection() matches, because the events arrive later through the X server. The steps build on
// each other: each starts from the selection and scroll position the one before left.
class TGtkCVItem : public QOCollectionViewItem {
    QO_CLASS(TGtkCVItem, QOCollectionViewItem)
public:
    void loadView() override { setView(Adopt((new QOView)->initWithFrame({{0, 0}, {50, 50}})).get()); }
};
QO_DEFINE_CLASS(TGtkCVItem, QOCollectionViewItem)
QO_END_CLASS

class TGtkCVSource : public QOObject, public QOCollectionViewDataSource {
    QO_CLASS(TGtkCVSource, QOObject)
public:
    // Set before the source is given to the view, so the view never asks while it is still 0.
    QOInteger count = 0;
    QOInteger numberOfSectionsInCollectionView(QOCollectionView*) override { return 1; }
    QOInteger collectionView_numberOfItemsInSection(QOCollectionView*, QOInteger) override { return count; }
    // The identifier has to be the one make() registers TGtkCVItem under.
    QOCollectionViewItem* collectionView_itemForRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                             QOIndexPath* path) override {
        return view->makeItemWithIdentifier_forIndexPath(QOSTR("item"), path);
    }
};
QO_DEFINE_CLASS(TGtkCVSource, QOObject)
QO_ADOPTS(QOCollectionViewDataSource)
QO_METHOD(numberOfSectionsInCollectionView, "numberOfSectionsInCollectionView:")
QO_METHOD(collectionView_numberOfItemsInSection, "collectionView:numberOfItemsInSection:")
QO_METHOD(collectionView_itemForRepresentedObjectAtIndexPath,
          "collectionView:itemForRepresentedObjectAtIndexPath:")
QO_END_CLASS

class CollectionViewGtkDisplay : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        if (!gtktest::OnPrivateDisplay()) GTEST_SKIP() << "needs the private X server of scripts/run-tests";
        ASSERT_NE(gtktest::Backend(), nullptr);
        ToolkitFixture::SetUp();
    }
    // Also runs after a skipped SetUp, when window is null. Only the window is let go before the
    // drain; scroll, view and source are held until the fixture is destroyed.
    void TearDown() override {
        if (window) window->orderOut(nullptr);
        window = nullptr;
        rovantest::DrainMainRunLoop();
        ToolkitFixture::TearDown();
        QOBackend::SetCurrent(gtktest::Backend());
    }
    // 7 items of 50 points per line ((430 + 10) / 60), lines 60 apart, 300 points shown.
    void make(QOInteger count) {
        window = toolkittest::MakeWindow({{50, 50}, {430, 300}});
        scroll = Adopt((new QOScrollView)->initWithFrame({{0, 0}, {430, 300}}));
        scroll->setHasVerticalScroller(false);
        window->contentView()->addSubview(scroll);
        view = Adopt((new QOCollectionView)->initWithFrame({{0, 0}, {430, 300}}));
        view->registerClass_forItemWithIdentifier(TGtkCVItem::Class(), QOSTR("item"));
        // No layout is set here, so the cast relies on the view's default being a flow layout.
        auto* flow = static_cast<QOCollectionViewFlowLayout*>(view->collectionViewLayout());
        flow->setItemSize({50, 50});
        flow->setMinimumInteritemSpacing(10);
        flow->setMinimumLineSpacing(10);
        view->setSelectable(true);
        view->setAllowsMultipleSelection(true);
        scroll->setDocumentView(view);
        source = toolkittest::MakeObject<TGtkCVSource>();
        source->count = count;
        view->setDataSource(source.get());
        ASSERT_TRUE(gtktest::ShowAndWaitForPaint(window.get()));
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(view.get());
        // Focus comes from the X server some time after the request, and the typed keys need the
        // window to be key.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return window->isKeyWindow(); }, 30));
    }
    // The X position of an item's centre, or of a point of the view.
    std::string at(QOPoint viewPoint) {
        // Gives a command without an end, so a caller can append " click 1" or further moves. The
        // position holds for the current scroll offset only; build the string after any scrolling.
        int x = 0, y = 0;
        gtktest::XPositionOf(window.get(), view->convertPoint_toView(viewPoint, nullptr), &x, &y);
        return "mousemove --window " + std::to_string(gtktest::XWindowOf(window.get())) + " " +
               std::to_string(x) + " " + std::to_string(y);
    }
    std::string atItem(QOUInteger item) {
        // The frame comes from the layout, not from an item's view. Item 9 is on the second line,
        // which starts at y 60, so its centre is at y 85.
        QORect f = view->layoutAttributesForItemAtIndexPath(QOIndexPath::indexPathForItem_inSection(item, 0))
                       ->frame();
        return at({QORectGetMidX(f), QORectGetMidY(f)});
    }
    std::vector<QOUInteger> selection() const {
        std::vector<QOUInteger> out;
        for (QOObject* o : *view->selectionIndexPaths())
            out.push_back(static_cast<QOIndexPath*>(o)->item());
        // The selection is a set without a useful order; sorting lets it be compared with a list.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The numbers in want must be ascending, and the match is exact: one extra selected item keeps
    // it waiting until it fails.
    bool waitForSelection(const std::vector<QOUInteger>& want) {
        return rovantest::SpinMainRunLoopUntil([&] { return selection() == want; }, 30);
    }
    QOStrong<QOWindow> window;
    QOStrong<QOScrollView> scroll;
    QOStrong<QOCollectionView> view;
    QOStrong<TGtkCVSource> source;
};

} // namespace

TEST_F(CollectionViewGtkDisplay, ClicksShiftAndCtrlClicksARubberBandArrowsAndAPageScroll) {
    // 300 items at 7 per line make 43 lines, 43 * 60 - 10 = 2570 points high, which leaves plenty
    // to scroll in a view of 300.
    make(300);
    // A click selects the item.
    ASSERT_EQ(gtktest::Xdotool(atItem(2) + " click 1"), 0);
    EXPECT_TRUE(waitForSelection({2})) << "the click selected nothing";
    // Shift extends from it; Ctrl (the Command modifier here) toggles.
    ASSERT_EQ(gtktest::Xdotool(atItem(5) + " keydown shift click 1 keyup shift"), 0);
    EXPECT_TRUE(waitForSelection({2, 3, 4, 5}));
    ASSERT_EQ(gtktest::Xdotool(atItem(9) + " keydown ctrl click 1 keyup ctrl"), 0);
    EXPECT_TRUE(waitForSelection({2, 3, 4, 5, 9}));
    ASSERT_EQ(gtktest::Xdotool(atItem(3) + " keydown ctrl click 1 keyup ctrl"), 0);
    EXPECT_TRUE(waitForSelection({2, 4, 5, 9}));
    // A rubber band from the gap right of item 0 (x 50..60) down over items 1 and 8.
    ASSERT_EQ(gtktest::Xdotool(at({55, 5}) + " mousedown 1 " + at({70, 40}) + " " + at({80, 80}) + " " +
                               at({85, 90}) + " mouseup 1"),
              0);
    // The band spans x 55 to 85 and y 5 to 90. It starts beyond item 0, which ends at x 50, and
    // stops above the third line at y 120. The earlier selection is replaced.
    EXPECT_TRUE(waitForSelection({1, 8}));
    // Down goes to the nearest item of the next line (from the anchor's line).
    ASSERT_EQ(gtktest::Xdotool(atItem(10) + " click 1"), 0);
    // An ASSERT, because the arrow keys below start from this item.
    ASSERT_TRUE(waitForSelection({10}));
    ASSERT_EQ(gtktest::Xdotool("key Down"), 0);
    // One line down is 7 items on: 10 + 7 = 17.
    EXPECT_TRUE(waitForSelection({17}));
    ASSERT_EQ(gtktest::Xdotool("key Right"), 0);
    EXPECT_TRUE(waitForSelection({18}));
    // Page Down scrolls the clip view by a page; the items shown there are realised.
    ASSERT_EQ(gtktest::Xdotool("key Next"), 0);
    EXPECT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return scroll->contentView()->bounds().origin.y > 200; }, 30))
        << "Page Down did not scroll";
    const double top = scroll->contentView()->bounds().origin.y;
    const QOUInteger firstShown = static_cast<QOUInteger>(top / 60) * 7;
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            return view->itemAtIndexPath(QOIndexPath::indexPathForItem_inSection(firstShown + 7, 0)) !=
                   nullptr;
        },
        30));
    // At most 6 lines touch 300 points, so 11 lines leave room for some kept outside the view,
    // while realising all 300 items would fail.
    EXPECT_LE(view->_realisedItemCount(), 11u * 7u);
}
