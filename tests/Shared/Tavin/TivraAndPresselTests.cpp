// Pressure-sensing devices and haptics on the inert stand-ins, and the touch-strip bases that tear
// down exactly once.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOInertDevices.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Shared/Tavin/RV_TTivra.h"
#include "Shared/Tavin/TPresselSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rvtabletest;

namespace {
// Shared by the helper classes below, which append to it in call order, so comparing the whole
// vector checks what happened, how often and in which order. Tests clear it again after their
// preparation, leaving just the entries of the step under test.
std::vector<std::string> gLog;
}

// A view that records its tear-down and which view its item held at that moment.
class TTVTearableView : public QOView, public TMarkTornDown {
    QO_CLASS(TTVTearableView, QOView)
public:
    std::string name;
    // A plain pointer that keeps nothing alive: the test holds the item and sets this before the
    // view can be torn down. While it is null the log entry has no suffix.
    QOTouchStripItem* item = nullptr;
    bool isTornDown() const override { return fTornDown; }
    void setTornDown(bool flag) override { fTornDown = flag; }
    void aboutToTearDown() override {
        // Leaves early when the view was already marked, so a repeated tear-down adds no second
        // entry.
        if (MarkTornDown(this)) return;
        // Asks the item at the moment of tear-down: the suffix appears only if the item still
        // returns this view, which tells tearing down before the swap from tearing down after it.
        gLog.push_back(name + " torn down" + (item && item->view() == this ? " while held" : ""));
    }

private:
    bool fTornDown = false;
};
QO_DEFINE_CLASS(TTVTearableView, QOView)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

class TTVController : public RV_TTivraViewController {
    QO_CLASS(TTVController, RV_TTivraViewController)
public:
    void aboutToTearDown() override {
        // The same guard as in the view above, so two calls leave a single entry.
        if (MarkTornDown(this)) return;
        gLog.push_back("controller torn down");
    }
};
QO_DEFINE_CLASS(TTVController, RV_TTivraViewController)
QO_END_CLASS

// A bar whose items count their tear-downs.
class TTVItem : public RV_TCustomTivraItem {
    QO_CLASS(TTVItem, RV_TCustomTivraItem)
public:
    void aboutToTearDown() override {
        // The flag is read before the base class runs, so the entry depends on the state the item
        // arrived in, and a call on an item already torn down logs nothing.
        if (!isTornDown()) gLog.push_back(identifier()->utf8() + " torn down");
        RV_TCustomTivraItem::aboutToTearDown();
    }
};
QO_DEFINE_CLASS(TTVItem, RV_TCustomTivraItem)
QO_END_CLASS

class TTVMaker : public QOObject, public QOTouchStripDelegate {
    QO_CLASS(TTVMaker, QOObject)
public:
    QOTouchStripItem* tivra_makeItemForIdentifier(QOTouchStrip*, const QOString* identifier) override {
        // Logging the request itself makes an item created at the wrong time, such as during a
        // tear-down, show up as an extra entry.
        gLog.push_back("made " + identifier->utf8());
        // The item is returned autoreleased, so whoever wants it beyond the life of the pool has
        // to retain it.
        return static_cast<QOTouchStripItem*>((new TTVItem)->initWithIdentifier(identifier)->autorelease());
    }
};
QO_DEFINE_CLASS(TTVMaker, QOObject)
QO_METHOD(tivra_makeItemForIdentifier, "tivra:makeItemForIdentifier:")
QO_ADOPTS(QOTouchStripDelegate)
QO_END_CLASS

// Hands out one item.
class TTVGiver : public QOObject, public QOTouchStripDelegate {
    QO_CLASS(TTVGiver, QOObject)
public:
    // Not owned: the test's own reference must outlive the bar's use of it.
    QOTouchStripItem* item = nullptr;
    // The identifier is ignored, so a bar using this delegate should list just the one that the
    // item was made with.
    QOTouchStripItem* tivra_makeItemForIdentifier(QOTouchStrip*, const QOString*) override { return item; }
};
QO_DEFINE_CLASS(TTVGiver, QOObject)
QO_METHOD(tivra_makeItemForIdentifier, "tivra:makeItemForIdentifier:")
QO_ADOPTS(QOTouchStripDelegate)
QO_END_CLASS

namespace {

// Builds the same left mouse-down at full pressure each time and then stamps the device on it, so
// the device ID is the only thing that can change the answer between cases.
QOEvent* EventFromDevice(uint64_t deviceID) {
    QOEvent* e = QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeLeftMouseDown, QOZeroPoint, 0, 0, 0, nullptr, 0, 1, 1.0f);
    e->_setDeviceID(deviceID);
    return e;
}

class TivraTest : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
    void TearDown() override {
        // The device list and the performer's recorded calls live outside the fixture, so they are
        // reset here or they would carry over into the next test.
        QOSetTouchDevices({});
        QOHapticFeedbackManager::defaultPerformer()->_clearCalls();
    }
    QOAutoreleasePool pool;
};

TEST_F(TivraTest, OnlyTheMatchingTouchDeviceDecidesWhetherAnEventSensesPressure) {
    EXPECT_FALSE(DeviceSupportsForce(EventFromDevice(0))); // no touch devices at all
    // Each pair is a device ID and whether that device senses pressure: 7 is known but does not, 9
    // does, and 1 is not in the list, which must also give false.
    QOSetTouchDevices({{7, false}, {9, true}});
    EXPECT_FALSE(DeviceSupportsForce(EventFromDevice(7)));
    EXPECT_TRUE(DeviceSupportsForce(EventFromDevice(9)));
    EXPECT_FALSE(DeviceSupportsForce(EventFromDevice(1))); // a mouse
    EXPECT_FALSE(DeviceSupportsForce(nullptr));
}

TEST_F(TivraTest, TheHapticTickIsTheGenericPatternAtOnce) {
    PresselFeedback();
    const auto& calls = QOHapticFeedbackManager::defaultPerformer()->_calls();
    // Stops the test when nothing was recorded, before the first element is read.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pattern, 0);
    EXPECT_EQ(calls[0].time, 1);
}

TEST_F(TivraTest, TearingABarDownTwiceTearsItsMadeItemsDownOnceAndKeepsItsDelegate) {
    auto maker = MakeObject<TTVMaker>();
    auto bar = MakeObject<RV_TTivra>();
    bar->setDelegate(maker.get());
    bar->setCustomizationIdentifier(Str("bar"));
    bar->setDefaultItemIdentifiers(QOArray::arrayWithObject(Str("a")));
    bar->setCustomizationAllowedItemIdentifiers(QOArray::arrayWithObjects({Str("a"), Str("b")}));
    bar->itemForIdentifier(Str("a"));
    // "a" stands in both lists but counts once, giving 2 rather than 3.
    EXPECT_EQ(bar->allItemIdentifiers()->count(), 2u);
    // Drops "made a", so a delegate request during the tear-down would stand out as a "made"
    // entry.
    gLog.clear();
    bar->aboutToTearDown();
    bar->aboutToTearDown();
    // "b" was never made, and the delegate is not asked for it during the tear-down.
    EXPECT_EQ(gLog, (std::vector<std::string>{"a torn down"}));
    EXPECT_EQ(bar->delegate(), maker.get());
    EXPECT_TRUE(bar->isTornDown());

    // A bar that cannot be customised tears down its current items.
    auto plain = MakeObject<RV_TTivra>();
    plain->setDelegate(maker.get());
    plain->setItemIdentifiers(QOArray::arrayWithObject(Str("c")));
    // Has the item made beforehand, so that there is something to tear down when the bar goes.
    plain->itemForIdentifier(Str("c"));
    gLog.clear();
    plain = TQORef<RV_TTivra>(); // the last release tears it down
    EXPECT_EQ(gLog, (std::vector<std::string>{"c torn down"}));
}

TEST_F(TivraTest, ReplacingACustomItemsViewTearsTheOldViewOrControllerDownFirst) {
    auto item = AdoptQORef(
        static_cast<RV_TCustomTivraItem*>((new RV_TCustomTivraItem)->initWithIdentifier(Str("i"))));
    auto first = MakeView<TTVTearableView>(QOMakeRect(0, 0, 10, 10));
    first->name = "first";
    first->item = item.get();
    auto second = MakeView<TTVTearableView>(QOMakeRect(0, 0, 10, 10));
    second->name = "second";
    second->item = item.get();
    item->setView(first.get());
    item->setView(second.get());
    // One entry after two assignments: installing the first view tears nothing down, and the
    // second view is still untouched.
    EXPECT_EQ(gLog, (std::vector<std::string>{"first torn down while held"}));
    EXPECT_EQ(item->view(), second.get());

    // With a view controller, the controller is torn down in place of the view.
    gLog.clear();
    auto controller = AdoptQORef(static_cast<TTVController*>((new TTVController)->initWithNibName(nullptr)));
    item->setViewController(controller.get());
    EXPECT_EQ(gLog, (std::vector<std::string>{"second torn down while held"}));
    gLog.clear();
    // Called twice on purpose: the second call must add no entry for the controller.
    item->aboutToTearDown();
    item->aboutToTearDown();
    EXPECT_EQ(gLog, (std::vector<std::string>{"controller torn down"}));
}

TEST_F(TivraTest, InnerBarsLoseTheirDelegatesAndOnlyOursAreTornDown) {
    auto maker = MakeObject<TTVMaker>();
    auto popover = MakeObject<RV_TPopoverTivraItem>();
    auto ours = MakeObject<RV_TTivra>();
    auto plainBar = MakeObject<QOTouchStrip>();
    popover->setPopoverTivra(ours.get());
    popover->setPressAndHoldTivra(plainBar.get());
    popover->setSubDelegates(maker.get());
    // Shows that the delegate really arrived, so the null found after the tear-down means it was
    // cleared and not that it was never set.
    EXPECT_EQ(plainBar->delegate(), maker.get());
    popover->aboutToTearDown();
    EXPECT_EQ(ours->delegate(), nullptr);
    EXPECT_EQ(plainBar->delegate(), nullptr);
    EXPECT_TRUE(ours->isTornDown());
    // A plain strip does not answer the tear-down selector, so clearing its delegate is all that
    // can be checked on it.
    EXPECT_FALSE(plainBar->respondsToSelector(QOSel("aboutToTearDown")));

    auto group = MakeObject<RV_TGroupTivraItem>();
    auto inner = MakeObject<RV_TTivra>();
    group->setGroupTivra(inner.get());
    group->setSubDelegates(maker.get());
    group->aboutToTearDown();
    EXPECT_EQ(inner->delegate(), nullptr);
    EXPECT_TRUE(inner->isTornDown());
}

TEST_F(TivraTest, TheBarViewControllerIsAHorizontalStackAndHearsTheStandInStrip) {
    auto controller = AdoptQORef(
        static_cast<RV_TTivraViewController*>((new RV_TTivraViewController)->initWithNibName(nullptr)));
    QOStackView* stack = controller->stackView();
    EXPECT_EQ(controller->view(), stack);
    EXPECT_EQ(stack->orientation(), QOUserInterfaceLayoutOrientationHorizontal);
    EXPECT_TRUE(stack->wantsLayer());
    EXPECT_FALSE(stack->translatesAutoresizingMaskIntoConstraints());
    controller->setViewWillAppearCallback([] { gLog.push_back("will appear"); });
    controller->setViewWillDisappearCallback([] { gLog.push_back("will disappear"); });
    controller->setViewDidDisappearCallback([] { gLog.push_back("did disappear"); });

    auto item = AdoptQORef(
        static_cast<RV_TCustomTivraItem*>((new RV_TCustomTivraItem)->initWithIdentifier(Str("i"))));
    item->setViewController(controller.get());
    auto giver = MakeObject<TTVGiver>();
    giver->item = item.get();
    auto bar = MakeObject<RV_TTivra>();
    bar->setDelegate(giver.get());
    bar->setItemIdentifiers(QOArray::arrayWithObject(Str("i")));
    // Discards whatever the preparation logged, so the list below holds only what presenting and
    // dismissing caused.
    gLog.clear();
    bar->_present();
    bar->_dismiss();
    EXPECT_EQ(gLog, (std::vector<std::string>{"will appear", "will disappear", "did disappear"}));

    auto a = MakeView(QOMakeRect(0, 0, 5, 5));
    auto b = MakeView(QOMakeRect(0, 0, 5, 5));
    stack->addArrangedSubview(a.get());
    stack->addArrangedSubview(b.get());
    RemoveAllArrangedSubviewsFromStackView(stack);
    EXPECT_EQ(stack->arrangedSubviews()->count(), 0u);
    // The superviews are checked besides the arranged list, since a view could leave the
    // arrangement and still remain a subview of the stack.
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(b->superview(), nullptr);
}

} // namespace
