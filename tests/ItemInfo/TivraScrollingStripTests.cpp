// The touch strip's scrolling row: its size, and the scroll position kept while it is out of
// sight (its window ordered out, the toolkit telling the controller).
#include "ItemInfo/RV_TTivraScrollingStackViewController.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

using namespace rvtabletest;

namespace {

// Each test gets a fresh strip 300 points wide, pinned to the top left of a 400 by 100 window,
// holding items that total 1000 points, so there is ample room to scroll to 200. Tests then move
// the clip view directly and drive the controller only by ordering the window out and in.
class TivraScrollingStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = MakeWindow(QOMakeRect(0, 0, 400, 100));
        controller = AdoptQORef(static_cast<RV_TTivraScrollingStackViewController*>(
            (new RV_TTivraScrollingStackViewController)->initWithNibName(nullptr)));
        QOStackView* stack = controller->stackView();
        // A row much wider than the strip: ten items of 100 points.
        for (int i = 0; i < 10; ++i) {
            TQORef<QOView> item = MakeView(QOMakeRect(0, 0, 100, 30));
            // Left on, the mask would produce constraints of its own from the frame, competing
            // with the explicit 100 by 30 ones.
            item->setTranslatesAutoresizingMaskIntoConstraints(false);
            QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
                item->widthAnchor()->constraintEqualToConstant(100),
                item->heightAnchor()->constraintEqualToConstant(30),
            }));
            stack->addArrangedSubview(item.get());
        }
        strip = qo_cast<QOScrollView>(controller->view());
        ASSERT_TRUE(strip);
        window->contentView()->addSubview(strip);
        // Held in a field because the minimum-width test has to switch this constraint off.
        width = TQORef<QOLayoutConstraint>(strip->widthAnchor()->constraintEqualToConstant(300));
        QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
            strip->leadingAnchor()->constraintEqualToAnchor(window->contentView()->leadingAnchor()),
            strip->topAnchor()->constraintEqualToAnchor(window->contentView()->topAnchor()),
            width.get(),
        }));
        // Frames are read straight after setup, so the constraints must be resolved here.
        window->layoutIfNeeded();
    }
    void TearDown() override { window->orderOut(nullptr); }
    double ScrollX() { return strip->contentView()->bounds().origin.x; }
    // Both origins are converted to window coordinates and subtracted, so the strip's own place in
    // the window cancels out. A row scrolled by 200 gives -200.
    double StackXInWindow() {
        return controller->stackView()->convertPoint_toView(QOZeroPoint, nullptr).x -
               strip->convertPoint_toView(QOZeroPoint, nullptr).x;
    }
    // The strip's window ordered out and in: the toolkit tells the controller.
    void Hide() { window->orderOut(nullptr); }
    void Show() {
        window->orderFront(nullptr);
        window->layoutIfNeeded();
    }

    // Declared first, so it is destroyed last, after the references below have been released.
    QOAutoreleasePool pool;
    TQORef<QOWindow> window;
    TQORef<RV_TTivraScrollingStackViewController> controller;
    // Non-owning pointer to the controller's view.
    QOScrollView* strip = nullptr;
    TQORef<QOLayoutConstraint> width;
};

TEST_F(TivraScrollingStripTest, TheStripIs30PointsHighAndAtLeast144Wide) {
    EXPECT_EQ(strip->frame().size.height, 30);
    EXPECT_EQ(strip->frame().size.width, 300);
    EXPECT_TRUE(strip->wantsLayer());
    EXPECT_EQ(strip->documentView(), controller->stackView());
    // Asked to be narrow, it stays 144 wide.
    width->setActive(false);
    TQORef<QOLayoutConstraint> narrow(strip->widthAnchor()->constraintEqualToConstant(50));
    // Below required priority, so the request for 50 can yield to the strip's minimum instead of
    // conflicting with it.
    narrow->setPriority(500);
    narrow->setActive(true);
    window->layoutIfNeeded();
    EXPECT_EQ(strip->frame().size.width, 144);
}

TEST_F(TivraScrollingStripTest, TheRowComesBackWhereItWasLeft) {
    Show(); // first appearance: no scrolling
    EXPECT_EQ(ScrollX(), 0);
    EXPECT_FALSE(controller->cachedScrollPosition());
    strip->contentView()->scrollToPoint(QOMakePoint(200, 0));
    strip->reflectScrolledClipView(strip->contentView());
    window->layoutIfNeeded();
    EXPECT_EQ(ScrollX(), 200);
    Hide();
    // Moved away while hidden, so the 200 seen after Show can only come from the restore.
    strip->contentView()->scrollToPoint(QOZeroPoint);
    Show();
    EXPECT_EQ(ScrollX(), 200);
    // Checks that the row itself is displaced, not just the clip view's bounds.
    EXPECT_EQ(StackXInWindow(), -200);
}

TEST_F(TivraScrollingStripTest, WithRememberingOffTheRowKeepsItsPlace) {
    Show();
    strip->contentView()->scrollToPoint(QOMakePoint(200, 0));
    Hide(); // remembers 200
    controller->setDisableCachedScrollPosition(true);
    Show(); // restores nothing
    // 50 differs from the remembered 200, so a restore or a new save would show up below.
    strip->contentView()->scrollToPoint(QOMakePoint(50, 0));
    Hide(); // remembers nothing new
    Show(); // restores nothing
    EXPECT_EQ(ScrollX(), 50);
    // Stops the test before the dereference if nothing is remembered. The value is still 200:
    // turning remembering off neither clears nor overwrites it.
    ASSERT_TRUE(controller->cachedScrollPosition());
    EXPECT_EQ(controller->cachedScrollPosition()->x, 200);
}

} // namespace
