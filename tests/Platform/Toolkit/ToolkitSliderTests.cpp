// Sliders: the value pinned to the range, knob and track geometry, dragging through the cell's
// tracking hooks, clicks on the track, keys, and the observable value.
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOSlider.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

using toolkittest::Adopt;
using toolkittest::MakeObject;

namespace {

// Counts the tracking hooks.
class TSldCell : public QOSliderCell {
    QO_CLASS(TSldCell, QOSliderCell)
public:
    // Each override counts its call and then forwards to QOSliderCell with the same arguments, so
    // the real tracking still runs and its result decides whether the drag goes on. Dropping the
    // forward would leave the slider's value unmoved.
    bool startTrackingAt_inView(QOPoint p, QOView* v) override {
        ++starts;
        return QOSliderCell::startTrackingAt_inView(p, v);
    }
    bool continueTracking_at_inView(QOPoint a, QOPoint b, QOView* v) override {
        ++continues;
        return QOSliderCell::continueTracking_at_inView(a, b, v);
    }
    void stopTracking_at_inView_mouseIsUp(QOPoint a, QOPoint b, QOView* v, bool up) override {
        ++stops;
        QOSliderCell::stopTracking_at_inView_mouseIsUp(a, b, v, up);
    }
    int starts = 0, continues = 0, stops = 0;
};
QO_DEFINE_CLASS(TSldCell, QOSliderCell)
QO_END_CLASS

class TSldTarget : public QOObject {
    QO_CLASS(TSldTarget, QOObject)
public:
    // Records the value at the moment the action arrives, so the list shows both how often the
    // action was sent and what a receiver could read then. The cast is unchecked: only a QOSlider
    // may send this action.
    void moved(QOObject* sender) { values.push_back(static_cast<QOSlider*>(sender)->value()); }
    std::vector<double> values;
};
// Ties the "moved:" selector, which the tests set as the slider's action, to moved().
QO_DEFINE_CLASS(TSldTarget, QOObject)
QO_METHOD(moved, "moved:")
QO_END_CLASS

class TSldObserver : public QOObject {
    QO_CLASS(TSldObserver, QOObject)
public:
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        ++count;
    }
    int count = 0;
};
QO_DEFINE_CLASS(TSldObserver, QOObject)
QO_END_CLASS

QOEvent* Mouse(QOEventType type, QOPoint at) {
    return toolkittest::Mouse(type, at, nullptr);
}

class ToolkitSlider : public toolkittest::ToolkitFixture {
protected:
    void TearDown() override {
        // The drag test posts events to the application's shared queue. Whatever is left there is
        // dropped before the base teardown, so it cannot reach a later test.
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        ToolkitFixture::TearDown();
    }
};

} // namespace

TEST_F(ToolkitSlider, ValuesArePinnedAndTheKnobSitsWhereTheValueSays) {
    QOAutoreleasePool pool;
    auto slider = Adopt((new QOSlider)->initWithFrame({{0, 0}, {116, 20}}));
    slider->setMinValue(10);
    slider->setMaxValue(20);
    struct Case {
        // With the range 10 to 20, 25 reads back as 20 and -3 as 10. NaN compares false with
        // everything, so it needs its own handling to end at the minimum.
        double set, read;
    } cases[] = {{15, 15}, {25, 20}, {-3, 10}, {std::nan(""), 10}, {20, 20}};
    for (const Case& c : cases) {
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.read) << c.set;
    }
    // The knob's centre runs from 8 to 108 along the track.
    slider->setValue(15);
    // 15 is halfway through 10 to 20, so the centre lies halfway along the 100 points of travel: 8
    // + 0.5 * 100 = 58.
    const QORect knob = slider->sliderCell()->knobRectForBounds(slider->bounds());
    EXPECT_EQ(QORectGetMidX(knob), 58);
    EXPECT_FALSE(slider->isVertical());
    // A maximum below the minimum takes the minimum along.
    slider->setMaxValue(5);
    EXPECT_EQ(slider->minValue(), 5);
    // The range has collapsed to 5 to 5, and the value of 15 was pinned again without a call to
    // setValue.
    EXPECT_EQ(slider->value(), 5);
    // Vertical by its frame unless told.
    auto tall = Adopt((new QOSlider)->initWithFrame({{0, 0}, {20, 116}}));
    EXPECT_TRUE(tall->isVertical());
    // An explicit orientation wins even though the frame is still taller than wide.
    tall->setVertical(false);
    EXPECT_FALSE(tall->isVertical());
}

TEST_F(ToolkitSlider, ADragRunsTheHooksOnceEachAndMovesTheValue) {
    QOAutoreleasePool pool;
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        auto target = MakeObject<TSldTarget>();
        auto slider = Adopt((new QOSlider)->initWithFrame({{0, 0}, {116, 20}}));
        auto cell = Adopt(static_cast<TSldCell*>((new TSldCell)->init()));
        slider->setCell(cell);
        slider->setContinuous(continuous);
        slider->setTarget(target);
        slider->setAction(QOSel("moved:"));
        auto observer = MakeObject<TSldObserver>();
        slider->addObserver_forKeyPath_options_context(observer, QOSTR("value"), 0, nullptr);
        // Grab the knob at 8 (value 0), drag to 58 and 108, let go there.
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, {58, 10}), false);
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, {108, 10}), false);
        // The whole drag is queued, in order, before mouseDown is called, because tracking runs
        // inside that call and takes its events from the queue. The mouse-up must come last, as it
        // ends the tracking.
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, {108, 10}), false);
        slider->mouseDown(Mouse(QOEventTypeLeftMouseDown, {8, 10}));
        EXPECT_EQ(cell->starts, 1);
        EXPECT_EQ(cell->continues, 2);
        EXPECT_EQ(cell->stops, 1);
        EXPECT_DOUBLE_EQ(slider->value(), 1);
        // Over the default range, x = 58 gives (58 - 8) / 100 = 0.5 and x = 108 gives 1. A
        // continuous slider sends its action for both drags and again on release; otherwise only
        // the release sends it.
        EXPECT_EQ(target->values, continuous ? (std::vector<double>{0.5, 1, 1}) : (std::vector<double>{1}));
        EXPECT_GE(observer->count, 1);
        // The observer is declared after the slider and so is released first, which is why it is
        // unregistered here.
        slider->removeObserver_forKeyPath(observer, QOSTR("value"));

        // A click on the track moves the knob there.
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, {33, 10}), false);
        // The drag left the knob at 108, so this press lands on the bare track: (33 - 8) / 100 =
        // 0.25.
        slider->mouseDown(Mouse(QOEventTypeLeftMouseDown, {33, 10}));
        EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    }
}

TEST_F(ToolkitSlider, KeysStepTheValue) {
    QOAutoreleasePool pool;
    auto target = MakeObject<TSldTarget>();
    auto slider = Adopt((new QOSlider)->initWithFrame({{0, 0}, {116, 20}}));
    slider->setMaxValue(100);
    slider->setValue(50);
    slider->setTarget(target);
    slider->setAction(QOSel("moved:"));
    slider->setAltIncrementValue(1);
    struct Case {
        char16_t key;
        QOEventModifierFlags flags;
        // The value expected after the key. The cases build on each other, starting from 50: a
        // plain arrow moves by 5, a page key by 20, and an arrow with Option by the alternate
        // increment of 1. The last page up would reach 111 and stops at 100.
        double value;
    } cases[] = {
        {QORightArrowFunctionKey, 0, 55},
        {QOLeftArrowFunctionKey, 0, 50},
        {QOPageUpFunctionKey, 0, 70},
        {QOPageDownFunctionKey, 0, 50},
        {QOUpArrowFunctionKey, QOEventModifierFlagOption, 51},
        {QOPageUpFunctionKey, 0, 71},
        {QOPageUpFunctionKey, 0, 91},
        {QOPageUpFunctionKey, 0, 100},
    };
    for (const Case& c : cases) {
        slider->keyDown(toolkittest::Key(c.key, c.flags));
        EXPECT_DOUBLE_EQ(slider->value(), c.value) << int(c.key);
    }
    // One action per key press, including the last one, whose step was cut short by the maximum.
    EXPECT_EQ(target->values.size(), 8u);
}
