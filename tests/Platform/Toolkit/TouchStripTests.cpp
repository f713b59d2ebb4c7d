// The touch-strip model and the small view pieces around it: bars made through their delegate,
// presented and dismissed by the stand-in, a responder's bar, the end of a window move, and
// sublayers that take their window's contents scale.
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOTouchStrip.h"
#include "Platform/Toolkit/QOViewController.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkittest;

namespace {
// One list for the whole file, so the order of calls across several controllers can be seen. It
// outlives each test and is cleared in SetUp.
std::vector<std::string> gCalls;
}

class TSController : public QOViewController {
    QO_CLASS(TSController, QOViewController)
public:
    // Filled in after init and read in each appearance call, so it must be set before the strip is
    // presented.
    std::string name;
    void loadView() override { setView(MakeView(QOMakeRect(0, 0, 10, 10)).get()); }
    void viewWillAppear() override { gCalls.push_back(name + " willAppear"); }
    void viewDidAppear() override { gCalls.push_back(name + " didAppear"); }
    void viewWillDisappear() override { gCalls.push_back(name + " willDisappear"); }
    void viewDidDisappear() override { gCalls.push_back(name + " didDisappear"); }
};
QO_DEFINE_CLASS(TSController, QOViewController)
QO_END_CLASS

class TSMaker : public QOObject, public QOTouchStripDelegate {
    QO_CLASS(TSMaker, QOObject)
public:
    // Counts requests, which lets a test tell a kept item from one made again.
    int made = 0;
    QOTouchStripItem* tivra_makeItemForIdentifier(QOTouchStrip*, const QOString* identifier) override {
        ++made;
        auto* item = static_cast<QOCustomTouchStripItem*>(
            (new QOCustomTouchStripItem)->initWithIdentifier(identifier));
        // The new controller starts with a reference owned by this function. Once the item has
        // been given the controller, release drops that reference and leaves the item to keep it.
        auto* vc = new TSController;
        vc->init();
        vc->name = identifier->utf8();
        item->setViewController(vc);
        vc->release();
        // Autoreleased, so the caller owns nothing. Whoever wants the item beyond the life of the
        // current pool has to retain it, which is why the tests open a pool first.
        return static_cast<QOTouchStripItem*>(item->autorelease());
    }
};
QO_DEFINE_CLASS(TSMaker, QOObject)
QO_METHOD(tivra_makeItemForIdentifier, "tivra:makeItemForIdentifier:")
QO_ADOPTS(QOTouchStripDelegate)
QO_END_CLASS

class TSResponder : public QOResponder {
    QO_CLASS(TSResponder, QOResponder)
public:
    int asked = 0;
    QOTouchStrip* makeTivra() override {
        // Each call counts and builds a new bar, so a repeated pointer with a count of 1 proves
        // that the first bar was kept.
        ++asked;
        return static_cast<QOTouchStrip*>((new QOTouchStrip)->init()->autorelease());
    }
};
QO_DEFINE_CLASS(TSResponder, QOResponder)
QO_END_CLASS

// A window controller that keeps its bar weakly, as the system's controllers do.
class TSWindowController : public QOWindowController {
    QO_CLASS(TSWindowController, QOWindowController)
public:
    int asked = 0;
    QOTouchStrip* makeTivra() override {
        ++asked;
        return static_cast<QOTouchStrip*>((new QOTouchStrip)->init()->autorelease());
    }
};
QO_DEFINE_CLASS(TSWindowController, QOWindowController)
QO_END_CLASS

class TSWindowDelegate : public QOObject, public QOWindowDelegate {
    QO_CLASS(TSWindowDelegate, QOObject)
public:
    int ended = 0;
    void windowDidEndMove(QONotification*) override { ++ended; }
};
QO_DEFINE_CLASS(TSWindowDelegate, QOObject)
QO_METHOD(windowDidEndMove, "windowDidEndMove:")
QO_ADOPTS(QOWindowDelegate)
QO_END_CLASS

class TSDeclining : public QOView {
    QO_CLASS(TSDeclining, QOView)
public:
    // Declines for every layer and every window, whatever the scale.
    bool layer_shouldInheritContentsScale_fromWindow(QOLayer*, double, QOWindow*) override { return false; }
};
QO_DEFINE_CLASS(TSDeclining, QOView)
QO_END_CLASS

namespace {

class TouchStripTest : public ToolkitFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first, then entries left by an earlier test are dropped.
        ToolkitFixture::SetUp();
        gCalls.clear();
    }
};

TEST_F(TouchStripTest, ItemsAreMadeOnceAndOnlyWhileThereIsADelegate) {
    QOAutoreleasePool pool;
    auto strip = MakeObject<QOTouchStrip>();
    strip->setDefaultItemIdentifiers(QOArray::arrayWithObjects({QOSTR("a"), QOSTR("b")}));
    EXPECT_EQ(strip->itemForIdentifier(QOSTR("a")), nullptr); // no delegate: nothing is made
    // The failed lookup above must not be remembered: the same identifier gives an item once there
    // is a delegate.
    auto maker = MakeObject<TSMaker>();
    strip->setDelegate(maker.get());
    QOTouchStripItem* a = strip->itemForIdentifier(QOSTR("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(strip->itemForIdentifier(QOSTR("a")), a);
    EXPECT_EQ(maker->made, 1);
    // From here on the strip can only hand out what it already has. Item "a" was made earlier and
    // is found; "b" was never requested, so it is null.
    strip->setDelegate(nullptr);
    EXPECT_EQ(strip->itemForIdentifier(QOSTR("a")), a); // made items stay
    EXPECT_EQ(strip->itemForIdentifier(QOSTR("b")), nullptr);
    // The shown identifiers are the default ones until set.
    EXPECT_EQ(strip->itemIdentifiers()->count(), 2u);
    // The set list replaces the default one instead of adding to it, so the count falls from 2 to
    // 1.
    strip->setItemIdentifiers(QOArray::arrayWithObject(QOSTR("b")));
    EXPECT_EQ(strip->itemIdentifiers()->count(), 1u);
}

TEST_F(TouchStripTest, PresentingAndDismissingTellTheViewControllersOfItsItemsInOrder) {
    QOAutoreleasePool pool;
    auto maker = MakeObject<TSMaker>();
    auto strip = MakeObject<QOTouchStrip>();
    strip->setDelegate(maker.get());
    strip->setDefaultItemIdentifiers(QOArray::arrayWithObjects({QOSTR("a"), QOSTR("b")}));
    EXPECT_FALSE(strip->isVisible());
    // No item has been looked up yet, so presenting must itself have the delegate make them. The
    // order of the default identifiers decides the order of the calls.
    strip->_present();
    strip->_present(); // already shown: nothing more
    EXPECT_TRUE(strip->isVisible());
    strip->_dismiss();
    strip->_dismiss();
    EXPECT_FALSE(strip->isVisible());
    // Each phase is finished for both items before the next begins: "b willAppear" comes before "a
    // didAppear". The repeated present and dismiss add no entries.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a willAppear", "b willAppear", "a didAppear", "b didAppear",
                                                "a willDisappear", "b willDisappear", "a didDisappear",
                                                "b didDisappear"}));
}

TEST_F(TouchStripTest, AResponderKeepsTheBarItMadeUntilAnotherIsSet) {
    QOAutoreleasePool pool;
    auto responder = MakeObject<TSResponder>();
    // The first request makes the bar through makeTivra and the second returns the stored one, so
    // the count stays at 1.
    QOTouchStrip* made = responder->tivra();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(responder->tivra(), made);
    EXPECT_EQ(responder->asked, 1);
    auto other = MakeObject<QOTouchStrip>();
    responder->setTivra(other.get());
    EXPECT_EQ(responder->tivra(), other.get());
    // A plain responder makes no bar of its own.
    EXPECT_EQ(MakeObject<QOResponder>()->tivra(), nullptr);
}

TEST_F(TouchStripTest, AWindowsBarIsItsOwnElseItsControllersMadeOnce) {
    QOAutoreleasePool pool;
    EXPECT_EQ(QOWindowController::tivraForWindow(nullptr), nullptr);
    auto window = MakeWindow(QOMakeRect(0, 0, 100, 100));
    EXPECT_EQ(QOWindowController::tivraForWindow(window.get()), nullptr); // no controller
    auto controller = MakeObject<TSWindowController>();
    // Setting the window on the controller is enough for the lookup, which starts from the window,
    // to find the controller.
    controller->setWindow(window.get());
    QOTouchStrip* made = QOWindowController::tivraForWindow(window.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(QOWindowController::tivraForWindow(window.get()), made);
    EXPECT_EQ(controller->asked, 1);
    // The bar made through the window lookup is stored on the controller, so asking the controller
    // gives the same one.
    EXPECT_EQ(controller->tivra(), made);
    // The window's own bar comes first.
    auto own = MakeObject<QOTouchStrip>();
    window->setTivra(own.get());
    EXPECT_EQ(QOWindowController::tivraForWindow(window.get()), own.get());
    // Takes the window's own bar away, so the next lookups reach the controller again.
    window->setTivra(nullptr);
    // A controller that lets go of its bar makes a new one at the next request.
    controller->setTivra(nullptr);
    QOTouchStrip* again = QOWindowController::tivraForWindow(window.get());
    ASSERT_NE(again, nullptr);
    // The count is checked, not a difference between the pointers, because a new bar may be placed
    // at the address of a freed one.
    EXPECT_EQ(controller->asked, 2);
    // A window whose controller is gone asks nobody.
    controller->setWindow(nullptr);
    EXPECT_EQ(QOWindowController::tivraForWindow(window.get()), nullptr);
    EXPECT_EQ(controller->asked, 2);
}

TEST_F(TouchStripTest, AWindowMoveEndsWithANotificationAndTheDelegateCall) {
    QOAutoreleasePool pool;
    auto window = MakeWindow(QOMakeRect(100, 100, 200, 150));
    auto delegate = MakeObject<TSWindowDelegate>();
    window->setDelegate(delegate.get());
    int posted = 0;
    // The block changes a local counter by reference, so the observer is removed through its token
    // before that counter goes out of scope. Passing the window limits it to this sender.
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOWindowDidEndMoveNotification, window.get(), [&](QONotification*) { ++posted; });
    // The call gets only the press, and by the time it returns the move has ended. Both ways of
    // hearing about the end, the notification and the delegate, are used once.
    window->performWindowDragWithEvent(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(50, 140), window.get()));
    QONotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(delegate->ended, 1);
    // The delegate is declared after the window and is destroyed first, so the window must let go
    // of it here.
    window->setDelegate(nullptr);
}

TEST_F(TouchStripTest, SublayersOfViewsTakeTheWindowScaleUnlessTheirViewDeclines) {
    QOAutoreleasePool pool;
    auto window = MakeWindow(QOMakeRect(0, 0, 200, 200));
    auto host = MakeView(QOMakeRect(0, 0, 100, 100));
    // Must come before the sublayers are added, since they are attached to the view's own layer.
    host->setWantsLayer(true);
    // This view never joins the window. It serves as a layer's delegate, so its answer alone
    // decides that layer's scale.
    auto declining = MakeView<TSDeclining>(QOMakeRect(0, 0, 10, 10));
    auto following = Adopt((new QOLayer)->init());
    following->setDelegate(host.get());
    auto declined = Adopt((new QOLayer)->init());
    declined->setDelegate(declining.get());
    auto plain = Adopt((new QOLayer)->init()); // no view delegate: left alone
    host->layer()->addSublayer(following.get());
    host->layer()->addSublayer(declined.get());
    host->layer()->addSublayer(plain.get());
    // The sublayers are in place before the view joins the window, so joining has to bring the
    // scale to layers that already exist.
    window->contentView()->addSubview(host.get());
    EXPECT_EQ(following->contentsScale(), window->backingScaleFactor());

    window->_setSurfaceBackingScale(2);
    EXPECT_EQ(following->contentsScale(), 2);
    // Both of these layers sit in the same tree as the following one, so being inside the window
    // is not enough to take its scale.
    EXPECT_EQ(declined->contentsScale(), 1);
    EXPECT_EQ(plain->contentsScale(), 1);
    // A layer added to a tree already in the window takes the scale at once, sublayers included.
    auto late = Adopt((new QOLayer)->init());
    late->setDelegate(host.get());
    auto lateChild = Adopt((new QOLayer)->init());
    lateChild->setDelegate(host.get());
    // The pair is joined while still detached. Adding the upper layer to the tree then has to
    // carry the scale of 2 down to the lower one.
    late->addSublayer(lateChild.get());
    following->addSublayer(late.get());
    EXPECT_EQ(late->contentsScale(), 2);
    EXPECT_EQ(lateChild->contentsScale(), 2);
    // The change passes through the host's layer, following and late before it reaches lateChild,
    // so it is not limited to direct sublayers.
    window->_setSurfaceBackingScale(1);
    EXPECT_EQ(lateChild->contentsScale(), 1);
}

} // namespace
