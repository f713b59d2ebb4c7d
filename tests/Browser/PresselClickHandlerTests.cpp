// The pressure-click handler and its recognizer delegate, on a plain view with two items: which
// presses start, what each stage selects and hands to the preview panel, and where the rename
// completion runs. The views' answers are the test's own.
#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Browser/TBrowserImmediateActionGestureRecognizerHandler.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace toolkittest;

namespace {

using Log = std::vector<std::string>;
using THandler = TBrowserImmediateActionGestureRecognizerHandler<const TRENode&, const TRENode>;

// Window coordinates of the view's regions: item A left, item B right, nothing above y 150; in
// each item the icon is its first 30 points, the name the next 70.
constexpr QOPoint kIconA{10, 50}, kNameA{60, 50}, kBesideA{120, 50}, kIconB{160, 50}, kNothing{50, 180};

// Sorts a press within its item. The handler's name and icon callbacks compare against kNameRegion
// and kIconRegion, so kBesideRegion is the case where both answer false, and kNoRegion is what
// makes NodeAtPoint return the nil node.
enum Region { kNoRegion, kIconRegion, kNameRegion, kBesideRegion };

// Subtracting 150 folds item B onto item A, so one pair of thresholds serves both: kIconB at x 160
// becomes 10, on the icon, while kBesideA at x 120 stays as it is and falls beside the name. The
// height is tested first, so kNothing at y 180 has no region whatever its x.
Region RegionAt(QOPoint p) {
    if (p.y >= 150) return kNoRegion;
    const double x = p.x < 150 ? p.x : p.x - 150;
    return x < 30 ? kIconRegion : x < 100 ? kNameRegion : kBesideRegion;
}

// Collects the "PresselClick" messages.
class PresselLog {
public:
    PresselLog() {
        QOLogSetSinkForTesting([this](const QOLogRecord& r) {
            if (r.category != "PresselClick") return;
            // Taken after the category test, which reads only the record passed in; the mutex
            // guards fMessages between the sink and Has.
            std::lock_guard<std::mutex> lock(fMutex);
            fMessages.push_back(r.message);
        });
    }
    // The sink's lambda holds this object's address, so it is replaced by an empty one before the
    // mutex and the messages are destroyed.
    ~PresselLog() { QOLogSetSinkForTesting({}); }
    // Compares whole messages, not parts of them, and messages are never removed. A text logged by
    // two presses could therefore be satisfied by the earlier one, which is why each case in the
    // first test's table expects a message of its own.
    bool Has(const std::string& message) {
        std::lock_guard<std::mutex> lock(fMutex);
        return std::find(fMessages.begin(), fMessages.end(), message) != fMessages.end();
    }

private:
    std::mutex fMutex;
    Log fMessages;
};

class PresselClickHandlerTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        fDir.tree({"a.txt", "b.txt"});
        a = nodetest::NodeAt(fDir / "a.txt");
        b = nodetest::NodeAt(fDir / "b.txt");
        window = TQORef<QOWindow>(MakeWindow(QOMakeRect(100, 100, 300, 200)).get());
        view = AdoptQORef((new QOView)->initWithFrame(QOMakeRect(0, 0, 300, 200)));
        window->setContentView(view.get());
        // The rename completion test relies on this: with the window key, the completion runs at
        // once instead of being posted.
        window->makeKeyAndOrderFront(nullptr);
        // Must exist before the two MakeRecognizer calls, which hand it to each recognizer as its
        // delegate.
        delegateObject = AdoptQORef((new RV_TBrowserImmediateActionGestureRecognizerDelegate)->init());
        optiv = MakeRecognizer();
        rename = MakeRecognizer();
        // The controller is shared by the whole process, so a node left by another test would
        // otherwise show up in the "override" part of the log entries.
        RV_TOVPreviewWindowController::controller()->setOverrideNode(TRENode());
    }
    void TearDown() override {
        RV_TOVPreviewWindowController::controller()->setOverrideNode(TRENode());
        window->orderOut(nullptr);
        ToolkitFixture::TearDown();
    }
    // Both recognizers sit on the same view and share one delegate; the handler tells them apart
    // only by the two pointers Install passes to it. The selector is empty because the tests work
    // through the delegate's stages, not through a target's action.
    TQORef<QOImmediateActionGestureRecognizer> MakeRecognizer() {
        auto r = AdoptQORef(static_cast<QOImmediateActionGestureRecognizer*>(
            (new QOImmediateActionGestureRecognizer)->initWithTarget_action(view.get(), QOSel())));
        r->setDelegate(delegateObject.get());
        view->addGestureRecognizer(r.get());
        return r;
    }
    // Returns a reference, so the nil node is a static and the others are members: all of them
    // outlive the call. An x below 150 gives a, otherwise b, so kIconB at x 160 is b.
    const TRENode& NodeAtPoint(QOPoint p) const {
        static const TRENode nil;
        if (RegionAt(p) == kNoRegion) return nil;
        return p.x < 150 ? a : b;
    }
    // A handler with the views' answers of this test: the flags as the list passes them unless
    // given.
    void Install(bool selectOnBegin = false, bool selectOnlyNotNameOrIcon = true) {
        // Most callbacks capture the fixture rather than copies of its values, so a test can
        // change shouldOptiv or selected after Install and the next press sees the new value. The
        // two constructor flags are fixed, though, and changing them takes another Install.
        auto handler = std::make_unique<THandler>(
            selectOnBegin, selectOnlyNotNameOrIcon, optiv.get(), rename.get(),
            [this](QOPoint p) -> const TRENode { return NodeAtPoint(p); },
            [this](QOPoint p) -> TRENode { return NodeAtPoint(p); },
            [this](const TRENode&, QOPoint) { return shouldOptiv; },
            [this](const TRENode&, QOPoint) {
                // Logging the question separates "never asked" from "asked and refused": an empty
                // log means the handler stopped before it got here.
                log.push_back("shouldRename asked");
                return true;
            },
            [](const TRENode&, QOPoint p) { return RegionAt(p) == kNameRegion; },
            [](const TRENode&, QOPoint p) { return RegionAt(p) == kIconRegion; },
            [this](const TRENode& node, QOPoint) {
                return std::find(selected.begin(), selected.end(), node) != selected.end();
            },
            [this](const TRENode& node, QOPoint) {
                log.push_back("select " + Name(node));
                // Replaces the selection instead of adding to it, so selecting a while b is
                // selected leaves a alone.
                selected = {node};
            },
            [this](const TRENode& node, bool isOptiv, bool selectedHere) {
                // The override node is read while the callback runs, so the entry records what the
                // handler had set by then. "prepared a optiv override a" means the node was in
                // place before this call, even if it is cleared by the time the test looks.
                log.push_back("prepared " + Name(node) + (isOptiv ? " optiv" : " rename") +
                              (selectedHere ? " selected" : "") + " override " + Override());
            },
            [this](const TRENode& node, bool isOptiv, bool selectedHere) {
                log.push_back("began " + Name(node) + (isOptiv ? " optiv" : " rename") +
                              (selectedHere ? " selected" : "") + " override " + Override());
            },
            [this](const TRENode& node, bool isOptiv) {
                log.push_back("completed " + Name(node) + (isOptiv ? " optiv" : " rename"));
            });
        // The raw pointer is taken before the move because the delegate becomes the owner. It
        // dangles as soon as the delegate drops this handler, so a test that installs again must
        // go through Install, which refreshes it.
        handler_ = handler.get();
        delegateObject->setHandler(std::move(handler));
    }
    std::string Name(const TRENode& node) const {
        // A node that is neither a, b nor nil prints as "?", so a wrong node fails a log
        // comparison instead of passing for nil.
        return node == a ? "a" : node == b ? "b" : node ? "?" : "nil";
    }
    std::string Override() const { return Name(RV_TOVPreviewWindowController::controller()->overrideNode()); }
    // Posts a press at `at`: the mouse-down with the flags and clicks, the full pressure of each
    // stage up to `stage` (0: a light press, prepared only), the mouse-up; then lets the
    // application send them.
    void Press(QOPoint at, long stage, QOEventModifierFlags flags = 0, long clicks = 1) {
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, at, window.get(), flags, clicks), false);
        // Stage 0 sends one event, pressure 0.2 at stage 1. Stage 2 starts at s = 1 and sends two,
        // full pressure at stage 1 and then at stage 2, so a deep press passes through the earlier
        // stage as a real one does.
        for (long s = stage == 0 ? 0 : 1; s <= stage; ++s) {
            QOEvent* e = Mouse(QOEventTypePressure, at, window.get(), flags, clicks);
            if (s == 0)
                e->_setPressure(0.2f, 1);
            else
                e->_setPressure(1.0f, s);
            QOApp->postEvent_atStart(e, false);
        }
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, at, window.get(), flags, clicks), false);
        // The press is over when the queue is empty, so callers can check the log straight away. A
        // failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }, 30));
    }
    // A light press there (the recognizers keep its location).
    void Locate(QOPoint at) { Press(at, 0); }

    // Declared first so that it is destroyed last of these members: objects autoreleased during a
    // test stay valid until the references below have been let go.
    QOAutoreleasePool pool;
    rovantest::TempDir fDir;
    TRENode a, b;
    TQORef<QOWindow> window;
    TQORef<QOView> view;
    TQORef<RV_TBrowserImmediateActionGestureRecognizerDelegate> delegateObject;
    TQORef<QOImmediateActionGestureRecognizer> optiv, rename;
    THandler* handler_ = nullptr;
    bool shouldOptiv = true;
    // The view's selection as the handler sees it: tests seed it, the selection callback
    // overwrites it.
    TRENodeVector selected;
    Log log;
};

} // namespace

// Every refused case presses through stage 2, far enough to complete, so an empty log means that
// no stage was reached at all. The expected message then pins the reason for the refusal. The
// plain press at the end uses the same place, kBesideA, to show that the place was not what
// stopped the modifier and double-click cases.
TEST_F(PresselClickHandlerTest, AModifierADoubleClickOrNoItemStartsNoPress) {
    Install();
    PresselLog messages;
    struct Case {
        const char* name;
        QOPoint at;
        QOEventModifierFlags flags;
        long clicks;
        const char* message;
    };
    const Case cases[] = {
        {"Shift", kBesideA, QOEventModifierFlagShift, 1,
         "shiftKeyPressed: 1, commandKeyPressed: 0, controlKeyPressed: 0, optionKeyPressed: 0, "
         "isDoubleClick: 0"},
        {"Command", kBesideA, QOEventModifierFlagCommand, 1,
         "shiftKeyPressed: 0, commandKeyPressed: 1, controlKeyPressed: 0, optionKeyPressed: 0, "
         "isDoubleClick: 0"},
        {"Control", kBesideA, QOEventModifierFlagControl, 1,
         "shiftKeyPressed: 0, commandKeyPressed: 0, controlKeyPressed: 1, optionKeyPressed: 0, "
         "isDoubleClick: 0"},
        {"Option", kBesideA, QOEventModifierFlagOption, 1,
         "shiftKeyPressed: 0, commandKeyPressed: 0, controlKeyPressed: 0, optionKeyPressed: 1, "
         "isDoubleClick: 0"},
        {"double click", kBesideA, 0, 2,
         "shiftKeyPressed: 0, commandKeyPressed: 0, controlKeyPressed: 0, optionKeyPressed: 0, "
         "isDoubleClick: 1"},
        {"no item", kNothing, 0, 1, "ShouldAttemptToRecognizeWithEvent is false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        selected.clear();
        Press(c.at, 2, c.flags, c.clicks);
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty log.
        EXPECT_TRUE(log.empty()) << log.front();
        EXPECT_TRUE(messages.Has(c.message));
        EXPECT_EQ(handler_->previewController(), nullptr);
    }
    // The view refusing a preview: no press either.
    shouldOptiv = false;
    log.clear();
    Press(kBesideA, 2);
    EXPECT_TRUE(log.empty());
    // Plain, the press previews.
    shouldOptiv = true;
    Press(kBesideA, 2);
    EXPECT_EQ(log.back(), "completed a optiv");
    EXPECT_TRUE(messages.Has("shouldOptiv is true"));
}

// A light press gets no further than preparation, which leaves three outcomes. An item already
// selected is previewed through the override node. An unselected one is selected, and the override
// stays nil, if the flag is off or the press is beside name and icon. With the flag on, the icon
// previews without selecting and the name does neither.
TEST_F(PresselClickHandlerTest, WhatAPressSelectsAndPreviewsAtPreparation) {
    struct Case {
        const char* name;
        bool selectOnlyNotNameOrIcon;
        QOPoint at;
        bool wasSelected;
        Log log;
    };
    const std::vector<Case> cases = {
        {"on the icon: previewed, not selected", true, kIconA, false, {"prepared a optiv override a"}},
        {"on the name: neither", true, kNameA, false, {"prepared a optiv override nil"}},
        {"beside both, not selected: selected first",
         true,
         kBesideA,
         false,
         {"select a", "prepared a optiv selected override nil"}},
        {"beside both, selected: previewed", true, kBesideA, true, {"prepared a optiv override a"}},
        {"any place, not selected, without the flag: selected",
         false,
         kIconA,
         false,
         {"select a", "prepared a optiv selected override nil"}},
        {"any place, selected, without the flag: previewed",
         false,
         kNameA,
         true,
         {"prepared a optiv override a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is a constructor argument, so each case needs a new handler; the delegate
        // destroys the one before it.
        Install(false, c.selectOnlyNotNameOrIcon);
        log.clear();
        selected = c.wasSelected ? TRENodeVector{a} : TRENodeVector{};
        Press(c.at, 0);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(Override(), "nil") << "the plain click's end leaves no override node";
        EXPECT_EQ(handler_->previewController(), nullptr);
    }
}

// Starting with b selected makes both halves visible: a is previewed through the override node
// while the selection stays on b, and only completion moves the selection to a. The select entry
// comes before the completed one, so the completion callback already finds a selected.
TEST_F(PresselClickHandlerTest, ACompletedPreviewSelectsAndLeavesNoOverrideNode) {
    Install();
    selected = {b};
    Press(kIconA, 2);
    EXPECT_EQ(log, (Log{"prepared a optiv override a", "began a optiv override a", "select a",
                        "completed a optiv"}));
    EXPECT_EQ(selected, (TRENodeVector{a}));
    EXPECT_EQ(Override(), "nil");
    EXPECT_EQ(handler_->previewController(), nullptr);
}

TEST_F(PresselClickHandlerTest, SelectingAtTheBeginningOfTheAnimationClearsTheOverrideNode) {
    // As the icon view passes its flags.
    Install(true, false);
    selected = {a};
    // Only stage 1 is pressed, so the log ends at the beginning of the animation. Item a is
    // selected already, hence no selection at preparation; the "select a" between the two entries
    // comes from selectOnBegin, and after it the override is nil.
    Press(kIconA, 1);
    EXPECT_EQ(log, (Log{"prepared a optiv override a", "select a", "began a optiv selected override nil"}));
}

TEST_F(PresselClickHandlerTest, ACancelledPreviewLeavesNoOverrideNodeAndLetsGoOfThePanel) {
    Install();
    PresselLog messages;
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, kIconA, window.get()), false);
    QOEvent* firm = Mouse(QOEventTypePressure, kIconA, window.get());
    // 0.8 at stage 1 is enough for the animation to begin, unlike the 0.2 of a light press, but
    // completes nothing. The events are posted by hand because Press would also send the mouse-up,
    // and the state in between is what is checked here.
    firm->_setPressure(0.8f, 1);
    QOApp->postEvent_atStart(firm, false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }, 30));
    EXPECT_EQ(Override(), "a");
    EXPECT_EQ(handler_->previewController(), RV_TOVPreviewWindowController::controller());
    QOEvent* released = Mouse(QOEventTypePressure, kIconA, window.get());
    // Pressure falling to stage 0 while the button is still down is what cancels; the mouse-up
    // follows later, to show that it does not complete the press after all.
    released->_setPressure(0, 0);
    QOApp->postEvent_atStart(released, false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }, 30));
    EXPECT_EQ(Override(), "nil");
    EXPECT_EQ(handler_->previewController(), nullptr);
    EXPECT_TRUE(messages.Has("DidCancelAnimation currentEventType: 34"));
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, kIconA, window.get()), false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }, 30));
    EXPECT_EQ(log.back(), "began a optiv override a") << "nothing completes";
}

// The shouldRename callback would answer true and the press is on the name, so nothing in the
// test's own answers forbids a rename. The empty log shows that the callback was not even asked.
TEST_F(PresselClickHandlerTest, TheManagedPolicyKeepsTheRenamePressFromStarting) {
    Install();
    shouldOptiv = false; // only the rename press could start
    Press(kNameA, 2);
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_FALSE(TUIPolicyManager::AllowRenameFromNameField());
}

TEST_F(PresselClickHandlerTest, ARenameCompletedInAWindowThatIsNotKeyRunsOneTurnLaterInTheKeyWindow) {
    Install();
    PresselLog messages;
    // The policy keeps rename presses from starting; the delegate's stage is called as the
    // recognizer would, once a click has placed it.
    Locate(kBesideA);
    // The light press has logged its own selection and preparation and left a selected; clearing
    // leaves only what the direct call adds. Completion logs "select a" all the same, so it does
    // not skip an item that is already selected.
    log.clear();
    delegateObject->immediateActionRecognizerDidCompleteAnimation(rename.get());
    EXPECT_EQ(log, (Log{"select a", "completed a rename"})) << "a key window renames at once";

    log.clear();
    TQORef<QOWindow> other(MakeWindow(QOMakeRect(500, 100, 100, 100)).get());
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_FALSE(window->isKeyWindow());
    // With another window key and the application inactive, the completion has both to undo, and
    // the two checks after the call look at each.
    QOApp->deactivate();
    delegateObject->immediateActionRecognizerDidCompleteAnimation(rename.get());
    // The run loop has not turned since the call, so a completion that was posted cannot have run
    // yet; the spin below lets it arrive as the second entry.
    EXPECT_EQ(log, (Log{"select a"})) << "not before the window is key";
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(QOApp->isActive());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return log.size() == 2; }, 30));
    EXPECT_EQ(log.back(), "completed a rename");
    EXPECT_TRUE(messages.Has("fDidCompleteAnimationCompletionHandler in a post"));
    other->orderOut(nullptr);
}

namespace {
// Counts its destruction through a pointer, because the delegate owns the handler and the test
// cannot look at it once it is gone. The counter must outlive the handler. Accepting every event
// makes a true answer proof that the delegate asked it.
struct CountedHandler final : TBrowserImmediateActionGestureRecognizerHandlerBase {
    explicit CountedHandler(int* destroyed) : fDestroyed(destroyed) {}
    ~CountedHandler() override { ++*fDestroyed; }
    bool ShouldAttemptToRecognizeWithEvent(QOGestureRecognizer*, QOEvent*) override { return true; }
    void WillPrepare(QOImmediateActionGestureRecognizer*) override {}
    void WillBeginAnimation(QOImmediateActionGestureRecognizer*) override {}
    void DidCancelAnimation(QOImmediateActionGestureRecognizer*) override {}
    void DidCompleteAnimation(QOImmediateActionGestureRecognizer*) override {}
    int* fDestroyed;
};
} // namespace

TEST_F(PresselClickHandlerTest, TheDelegateOwnsOneHandlerAndAnswersNoWithoutOne) {
    QOEvent* down = Mouse(QOEventTypeLeftMouseDown, kBesideA, window.get());
    EXPECT_EQ(delegateObject->handler(), nullptr);
    EXPECT_FALSE(delegateObject->_gestureRecognizer_shouldAttemptToRecognizeWithEvent(optiv.get(), down));
    delegateObject->immediateActionRecognizerDidCompleteAnimation(optiv.get()); // nothing to do
    int destroyed = 0;
    delegateObject->setHandler(std::make_unique<CountedHandler>(&destroyed));
    EXPECT_TRUE(delegateObject->_gestureRecognizer_shouldAttemptToRecognizeWithEvent(optiv.get(), down));
    delegateObject->setHandler(std::make_unique<CountedHandler>(&destroyed));
    EXPECT_EQ(destroyed, 1) << "the previous handler goes";
    // Drops the fixture's own reference, the one keeping the delegate alive. TearDown does not
    // touch delegateObject, so it may stay null.
    delegateObject = nullptr; // the recognizers hold it weakly
    EXPECT_EQ(destroyed, 2) << "the delegate's handler goes with it";
}
