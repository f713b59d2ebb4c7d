// Gesture recognizers: the press recognizer's stages from posted pressure events, which clicks
// the recognizers of a view follow, and presses inside a view's own tracking loop.
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace toolkittest;

namespace {

using Log = std::vector<std::string>;

// Delegate and target of a recognizer: logs every question and stage; the answers are settable.
class GRRecorder : public QOObject,
                   public QOImmediateActionGestureRecognizerDelegate,
                   public QOImmediateActionAnimationController {
    QO_CLASS(GRRecorder, QOObject)
public:
    // Nothing to set up here: the answers default to yes, so a test changes only the one it wants
    // refused.
    GRRecorder* init() { return this; }
    // The fixture also points the inner view here, so the recognizer's calls and the view's events
    // form one sequence whose order can be compared.
    Log log;
    // Answer to the question that comes before the view's mouse-down. On false the recognizer sits
    // out the whole click.
    bool attempt = true;
    // Asked later than `attempt`, once the press is already prepared, so a false here still ends
    // in "cancel".
    bool begin = true;
    // Kept apart from `log`, so the expected logs need no line for each progress update.
    std::vector<double> progress;
    bool _gestureRecognizer_shouldAttemptToRecognizeWithEvent(QOGestureRecognizer*, QOEvent*) override {
        log.push_back("attempt");
        return attempt;
    }
    bool gestureRecognizerShouldBegin(QOGestureRecognizer*) override {
        log.push_back("shouldBegin");
        return begin;
    }
    void immediateActionRecognizerWillPrepare(QOImmediateActionGestureRecognizer*) override {
        log.push_back("prepare");
    }
    void immediateActionRecognizerWillBeginAnimation(QOImmediateActionGestureRecognizer*) override {
        log.push_back("begin");
    }
    void immediateActionRecognizerDidCancelAnimation(QOImmediateActionGestureRecognizer*) override {
        log.push_back("cancel");
    }
    void immediateActionRecognizerDidCompleteAnimation(QOImmediateActionGestureRecognizer*) override {
        log.push_back("complete");
    }
    void immediateActionRecognizerDidUpdateAnimation(QOImmediateActionGestureRecognizer* r) override {
        progress.push_back(r->animationProgress());
    }
    // The action method. The cast is unchecked, so only a gesture recognizer may send it. In the
    // logs 1 marks the start of a press, 2 a change, 3 comes before "complete" and 4 before
    // "cancel".
    void pressed(QOObject* sender) {
        log.push_back("state " + std::to_string(static_cast<QOGestureRecognizer*>(sender)->state()));
    }
};

// The name registered for `pressed` must stay equal to the one the fixture gives QOSel,
// "pressed:", or the state lines would not be logged.
QO_DEFINE_CLASS(GRRecorder, QOObject)
QO_ADOPTS(QOImmediateActionGestureRecognizerDelegate)
QO_ADOPTS(QOImmediateActionAnimationController)
QO_METHOD(_gestureRecognizer_shouldAttemptToRecognizeWithEvent,
          "_gestureRecognizer:shouldAttemptToRecognizeWithEvent:")
QO_METHOD(gestureRecognizerShouldBegin, "gestureRecognizerShouldBegin:")
QO_METHOD(immediateActionRecognizerWillPrepare, "immediateActionRecognizerWillPrepare:")
QO_METHOD(immediateActionRecognizerWillBeginAnimation, "immediateActionRecognizerWillBeginAnimation:")
QO_METHOD(immediateActionRecognizerDidCancelAnimation, "immediateActionRecognizerDidCancelAnimation:")
QO_METHOD(immediateActionRecognizerDidCompleteAnimation, "immediateActionRecognizerDidCompleteAnimation:")
QO_METHOD(immediateActionRecognizerDidUpdateAnimation, "immediateActionRecognizerDidUpdateAnimation:")
QO_METHOD(pressed, "pressed:")
QO_END_CLASS

// A view that logs the mouse events it gets; with `tracks`, its mouse-down runs a tracking loop
// for drags and the mouse-up, as tables and controls do.
class GRView : public QOView {
    QO_CLASS(GRView, QOView)
public:
    // Borrowed, not owned. Null keeps the view silent, which is how the outer and sibling views
    // stay out of the expected logs.
    Log* log = nullptr;
    bool tracks = false;
    // With `tracks` set, the loop takes the mouse-up out of the queue itself, so such a click logs
    // "loop up" where an ordinary one logs "view up".
    void mouseDown(QOEvent* event) override {
        if (log) log->push_back("view down");
        if (!tracks) return;
        for (;;) {
            // The mask leaves pressure events out, so this call never returns one. The wait has no
            // practical time limit, so a test must have a mouse-up queued or coming.
            QOEvent* next = window()->nextEventMatchingMask_untilDate_inMode_dequeue(
                QOEventMaskLeftMouseUp | QOEventMaskLeftMouseDragged, kQODistantFuture,
                kQOEventTrackingRunLoopMode, true);
            // Drags are taken and dropped. A null event ends the loop too, so "loop up" alone does
            // not prove that a mouse-up came.
            if (!next || next->type() == QOEventTypeLeftMouseUp) break;
        }
        if (log) log->push_back("loop up");
        (void)event;
    }
    void mouseUp(QOEvent*) override {
        if (log) log->push_back("view up");
    }
    // Off by default, so that tests of the recognizer's own stages need no "view pressure" lines
    // in their logs.
    bool logsPressure = false;
    void pressureChangeWithEvent(QOEvent*) override {
        if (log && logsPressure) log->push_back("view pressure");
    }
};

QO_DEFINE_CLASS(GRView, QOView)
QO_END_CLASS

QOEvent* Pressure(QOPoint at, QOWindow* w, long stage, float pressure) {
    // The event is built like a mouse event, then given its pressure. The setter takes pressure
    // before stage, the reverse of this function's parameters.
    QOEvent* e = Mouse(QOEventTypePressure, at, w);
    e->_setPressure(pressure, stage);
    return e;
}

// One event of a scripted click. `stage` and `pressure` are read only for Press, while `dx` is
// added to the position whatever the kind.
struct Step {
    enum Kind { Down, Drag, Up, Press } kind;
    double dx = 0; // drags: distance from the press point
    long stage = 0;
    float pressure = 0;
};

// The recognizer sits on the outer view, the parent of two separate subviews. In window
// coordinates the inner one spans x 10 to 110 and the sibling 150 to 250, so the default point
// (50, 50) hits the inner view and (200, 50) the sibling.
class GestureRecognizerTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        window = MakeWindow(QOMakeRect(100, 100, 300, 200));
        outer = MakeView<GRView>(QOMakeRect(0, 0, 300, 200));
        inner = MakeView<GRView>(QOMakeRect(10, 10, 100, 100));
        sibling = MakeView<GRView>(QOMakeRect(150, 10, 100, 100));
        window->setContentView(outer);
        outer->addSubview(inner);
        outer->addSubview(sibling);
        window->makeKeyAndOrderFront(nullptr);
        recorder = MakeObject<GRRecorder>();
        recognizer = Adopt(static_cast<QOImmediateActionGestureRecognizer*>(
            (new QOImmediateActionGestureRecognizer)->initWithTarget_action(recorder, QOSel("pressed:"))));
        // One recorder is target, delegate and animation controller, so questions, stages and
        // actions land in the same log.
        recognizer->setDelegate(recorder);
        recognizer->setAnimationController(recorder);
        outer->addGestureRecognizer(recognizer);
        inner->log = &recorder->log;
    }
    void TearDown() override {
        window->orderOut(nullptr);
        ToolkitFixture::TearDown();
    }
    // Posts the steps at `at` (window coordinates), then lets the application send them.
    void Run(const std::vector<Step>& steps, QOPoint at = QOMakePoint(50, 50)) {
        for (const Step& s : steps) {
            // Distances count from the press point, not from the previous step: drag(2) followed
            // by drag(4) ends 4 points away, not 6.
            QOPoint p = QOMakePoint(at.x + s.dx, at.y);
            QOEvent* e = nullptr;
            switch (s.kind) {
            case Step::Down:
                e = Mouse(QOEventTypeLeftMouseDown, p, window);
                break;
            case Step::Drag:
                e = Mouse(QOEventTypeLeftMouseDragged, p, window);
                break;
            case Step::Up:
                e = Mouse(QOEventTypeLeftMouseUp, p, window);
                break;
            case Step::Press:
                e = Pressure(p, window, s.stage, s.pressure);
                break;
            }
            // False appends to the queue, which keeps the steps in order. All of them are queued
            // before any is sent, so a tracking loop finds its mouse-up waiting.
            QOApp->postEvent_atStart(e, false);
        }
        // An empty queue shows only that the events were taken out; the drain after it lets work
        // still pending on the main run loop finish before the log is read.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }, 30));
        rovantest::DrainMainRunLoop();
    }
    // Declared first and so destroyed last: the strong references below are released while the
    // pool still exists.
    QOAutoreleasePool pool;
    QOStrong<QOWindow> window;
    QOStrong<GRView> outer, inner, sibling;
    QOStrong<GRRecorder> recorder;
    QOStrong<QOImmediateActionGestureRecognizer> recognizer;
};

} // namespace

TEST_F(GestureRecognizerTest, PressureStagesDriveThePress) {
    const Step down{Step::Down}, up{Step::Up};
    auto press = [](long stage, float p) { return Step{Step::Press, 0, stage, p}; };
    auto drag = [](double dx) { return Step{Step::Drag, dx}; };
    struct Case {
        const char* name;
        bool attempt;
        bool begin;
        std::vector<Step> steps;
        Log log;
    };
    // Any pressure prepares the press, but 0.3 is too light to begin it and 0.5 is enough. A press
    // that begins within stage 1 logs "state 1" and "state 2" from the same event. So in the first
    // case 0.2 gives "prepare", 0.5 gives "shouldBegin" to the first "state 2", 0.75 the second
    // "state 2", and stage 2 gives "state 3" and "complete". Going straight to stage 2 skips
    // "state 2".
    const std::vector<Case> cases = {
        {"firm press completes",
         true,
         true,
         {down, press(1, 0.2f), press(1, 0.5f), press(1, 0.75f), press(2, 1), up},
         {"attempt", "view down", "prepare", "shouldBegin", "begin", "state 1", "state 2", "state 2",
          "state 3", "complete", "view up"}},
        {"straight to stage 2 begins, then completes",
         true,
         true,
         {down, press(2, 1), up},
         {"attempt", "view down", "prepare", "shouldBegin", "begin", "state 1", "state 3", "complete",
          "view up"}},
        {"pressure let go before stage 2 cancels",
         true,
         true,
         {down, press(1, 0.6f), press(0, 0), press(2, 1), up},
         {"attempt", "view down", "prepare", "shouldBegin", "begin", "state 1", "state 2", "state 4",
          "cancel", "view up"}},
        {"a light press is prepared, then cancelled at the mouse-up",
         true,
         true,
         {down, press(1, 0.3f), up},
         {"attempt", "view down", "prepare", "cancel", "view up"}},
        {"a click without pressure is never prepared",
         true,
         true,
         {down, up},
         {"attempt", "view down", "view up"}},
        {"a drag before any pressure ends the attempt",
         true,
         true,
         {down, drag(5), press(2, 1), up},
         {"attempt", "view down", "view up"}},
        {"a drag of more than three points cancels",
         true,
         true,
         {down, drag(2), press(1, 0.6f), drag(4), press(2, 1), up},
         {"attempt", "view down", "prepare", "shouldBegin", "begin", "state 1", "state 2", "state 4",
          "cancel", "view up"}},
        {"the delegate refuses the attempt: nothing more for the click",
         false,
         true,
         {down, press(2, 1), up},
         {"attempt", "view down", "view up"}},
        {"the delegate refuses to begin: the prepared press is cancelled",
         true,
         false,
         {down, press(2, 1), up},
         {"attempt", "view down", "prepare", "shouldBegin", "cancel", "view up"}},
    };
    // The cases share one recognizer, so each click must leave it ready for the next; the checks
    // after Run hold it to that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->log.clear();
        recorder->attempt = c.attempt;
        recorder->begin = c.begin;
        Run(c.steps);
        EXPECT_EQ(recorder->log, c.log);
        EXPECT_EQ(recognizer->state(), QOGestureRecognizerStatePossible)
            << "every click ends back at Possible";
        EXPECT_FALSE(recognizer->_isPrepared());
        // A static query, not tied to this recognizer: it must be false once the click is over.
        EXPECT_FALSE(QOGestureRecognizer::_isFollowingClick());
    }
}

TEST_F(GestureRecognizerTest, ProgressFollowsThePressureFromTheBeginPressureToStageTwo) {
    // Progress runs from 0 at pressure 0.5 to 1 at full pressure, so 0.75 gives (0.75 - 0.5) / 0.5
    // = 0.5.
    Run({{Step::Down},
         {Step::Press, 0, 1, 0.5f},
         {Step::Press, 0, 1, 0.75f},
         {Step::Press, 0, 1, 1.0f},
         {Step::Press, 0, 2, 1.0f},
         {Step::Up}});
    // Four presses give five values, because the first one reports twice, on beginning and on
    // changing, both at 0.
    EXPECT_EQ(recorder->progress, (std::vector<double>{0, 0, 0.5, 1, 1}));
    recorder->progress.clear();
    // 0.9 is enough to begin, but the mouse-up comes before stage 2, so the press is cancelled.
    Run({{Step::Down}, {Step::Press, 0, 1, 0.9f}, {Step::Up}});
    // Must stop the test when empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(recorder->progress.empty());
    EXPECT_EQ(recorder->progress.back(), 0) << "a cancelled press goes back to no progress";
}

TEST_F(GestureRecognizerTest, TheRecognizersOfTheHitViewAndItsSuperviewsFollowTheClick) {
    // Its target is the outer recorder, so innerRecorder gets delegate calls only and its log
    // holds no state lines.
    auto onInner = Adopt(static_cast<QOImmediateActionGestureRecognizer*>(
        (new QOImmediateActionGestureRecognizer)->initWithTarget_action(recorder, QOSel())));
    auto innerRecorder = MakeObject<GRRecorder>();
    onInner->setDelegate(innerRecorder);
    inner->addGestureRecognizer(onInner);
    EXPECT_EQ(onInner->view(), inner.get());
    EXPECT_EQ(inner->gestureRecognizers()->count(), 1u);

    // A click on the inner view: both follow it.
    Run({{Step::Down}, {Step::Press, 0, 2, 1}, {Step::Up}});
    EXPECT_EQ(innerRecorder->log, (Log{"attempt", "prepare", "shouldBegin", "begin", "complete"}));
    // Only membership is checked, since this log also holds the inner view's own lines.
    EXPECT_NE(std::find(recorder->log.begin(), recorder->log.end(), "complete"), recorder->log.end());

    // A click on the sibling: only the outer view's recognizer.
    recorder->log.clear();
    innerRecorder->log.clear();
    Run({{Step::Down}, {Step::Up}}, QOMakePoint(200, 50));
    EXPECT_TRUE(innerRecorder->log.empty());
    // The sibling has no log, hence no "view down" here.
    EXPECT_EQ(recorder->log, (Log{"attempt"})) << "a click without pressure prepares nothing";

    // A disabled recognizer is not asked; removed, it no longer names the view.
    innerRecorder->log.clear();
    onInner->setEnabled(false);
    Run({{Step::Down}, {Step::Press, 0, 2, 1}, {Step::Up}});
    EXPECT_TRUE(innerRecorder->log.empty());
    inner->removeGestureRecognizer(onInner);
    EXPECT_EQ(onInner->view(), nullptr);
    EXPECT_EQ(inner->gestureRecognizers()->count(), 0u);
}

TEST_F(GestureRecognizerTest, AViewsTrackingLoopDoesNotHoldThePressureBehindItsMouseUp) {
    // The inner view takes the mouse-up in its own loop: the press still completes before it, in
    // the order the events came.
    inner->tracks = true;
    inner->logsPressure = true;
    Run({{Step::Down}, {Step::Press, 0, 1, 0.6f}, {Step::Press, 0, 2, 1}, {Step::Up}});
    // For each pressure event the recognizer acts before the view is told: 0.6 logs up to "state
    // 2" and then "view pressure", stage 2 logs "complete" and then "view pressure".
    EXPECT_EQ(recorder->log,
              (Log{"attempt", "view down", "prepare", "shouldBegin", "begin", "state 1", "state 2",
                   "view pressure", "state 3", "complete", "view pressure", "loop up"}));
    // The click counts as over even though the view's loop, and not mouseUp, took the mouse-up.
    EXPECT_FALSE(QOGestureRecognizer::_isFollowingClick());

    // Without a recognizer following, the loop leaves pressure events queued behind its mouse-up,
    // as before.
    outer->removeGestureRecognizer(recognizer);
    // Cleared after the removal, so anything the removal itself logs stays out of the comparison.
    recorder->log.clear();
    Run({{Step::Down}, {Step::Press, 0, 1, 0.6f}, {Step::Up}});
    EXPECT_EQ(recorder->log, (Log{"view down", "loop up", "view pressure"}));
}

TEST_F(GestureRecognizerTest, TakingTheRecognizerOffItsViewDuringAPressCancelsIt) {
    // No mouse-up is posted, so the button is still down and the press under way when the
    // recognizer is removed.
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(50, 50), window), false);
    QOApp->postEvent_atStart(Pressure(QOMakePoint(50, 50), window, 1, 0.7f), false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }, 30));
    ASSERT_TRUE(recognizer->_isPrepared());
    outer->removeGestureRecognizer(recognizer);
    EXPECT_EQ(recorder->log.back(), "cancel");
    // Read in the middle of the click, so the state is still Cancelled and not yet back at
    // Possible.
    EXPECT_EQ(recognizer->state(), QOGestureRecognizerStateCancelled);
    // Finishes the click left open above.
    Run({{Step::Press, 0, 2, 1}, {Step::Up}});
    EXPECT_EQ(recorder->log.back(), "view up") << "the rest of the click reaches no recognizer";
}

TEST_F(GestureRecognizerTest, ARecognizerOutlivingItsViewNamesNone) {
    auto loose = Adopt(static_cast<QOImmediateActionGestureRecognizer*>(
        (new QOImmediateActionGestureRecognizer)->initWithTarget_action(nullptr, QOSel())));
    {
        // The block ends the test's hold on the view while `loose` keeps the recognizer alive, so
        // view() must turn null and not keep pointing at a view that is gone.
        QOStrong<QOView> v = MakeView(QOMakeRect(0, 0, 10, 10));
        v->addGestureRecognizer(loose);
        EXPECT_EQ(loose->view(), v.get());
    }
    EXPECT_EQ(loose->view(), nullptr);
}

TEST(GestureRecognizerValues, TheStandardPreviewItemIsOneSharedValue) {
    QOMenuItem* item = QOMenuItem::standardOptivMenuItem();
    ASSERT_NE(item, nullptr);
    // Compares pointers: a second call must return the same object, not an equal one.
    EXPECT_EQ(item, QOMenuItem::standardOptivMenuItem());
    auto r = Adopt(static_cast<QOImmediateActionGestureRecognizer*>(
        (new QOImmediateActionGestureRecognizer)->initWithTarget_action(nullptr, QOSel())));
    EXPECT_EQ(r->recognizerStyle(), 0);
    r->setRecognizerStyle(1);
    EXPECT_EQ(r->recognizerStyle(), 1);
    r->setAnimationController(item);
    EXPECT_EQ(r->animationController(), item);
    // Neither was set here, so these are the values a new recognizer starts with.
    EXPECT_TRUE(r->isEnabled());
    EXPECT_EQ(r->state(), QOGestureRecognizerStatePossible);
}
