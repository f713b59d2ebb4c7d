// The popover controller: its content rows and separators, the width constraint, the self
// reference of a controller released when closed (also after a failed showing), re-anchoring,
// and closing the anchor's window from the content.
#include "../ScreenTestSupport.h"

#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOBox.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TPopoverController.h"
#include "Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window that records performClose: instead of closing.
class PCRecordingWindow : public QOWindow {
    QO_CLASS(PCRecordingWindow, QOWindow)
public:
    std::vector<QOObject*> closes;
    // Keeps the sender and leaves the window open, so a test can see who asked for the close and
    // TearDown still has its window.
    void performClose(QOObject* sender) override { closes.push_back(sender); }
};
QO_DEFINE_CLASS(PCRecordingWindow, QOWindow)
QO_END_CLASS

class PCFlippedView : public QOView {
    QO_CLASS(PCFlippedView, QOView)
public:
    // Settable at run time, so one anchor can serve for both directions of the y axis.
    bool flipped = false;
    int downs = 0;
    bool isFlipped() const override { return flipped; }
    // Counts the click and goes no further. The tests use this to see whether a click that closed
    // a popover also reached the view beneath.
    void mouseDown(QOEvent*) override { ++downs; }
};
QO_DEFINE_CLASS(PCFlippedView, QOView)
QO_END_CLASS

// Counts the close notifications posted for one popover.
class PCCloseCounter : public QOObject {
    QO_CLASS(PCCloseCounter, QOObject)
public:
    std::vector<std::string> heard;
    // Keeps names in the order they arrive, so a test checks both the number of notices and that
    // "will" comes before "did".
    void note(QONotification* n) { heard.push_back(n->name()->utf8()); }
};
// Registers the method under its selector name, which is how the notification centre calls it.
QO_DEFINE_CLASS(PCCloseCounter, QOObject)
QO_METHOD(note, "note:")
QO_END_CLASS

class PopoverControllerTest : public rovantest::ScreensTest {
protected:
    void SetUp() override {
        // One fixed screen of 1200 by 900. The 400 by 300 window at (300, 300) then has at least
        // 300 points free on each side, so a popover has room at whichever edge a test asks for.
        SetScreens({Plain({{0, 0}, {1200, 900}})});
        // The initialiser's result is cast back to the recording class, and AdoptQORef takes over
        // the reference that `new` created without adding another.
        window = AdoptQORef(static_cast<PCRecordingWindow*>(
            (new PCRecordingWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    {{300, 300}, {400, 300}}, QOWindowStyleMaskBorderless, QOBackingStoreBuffered, false)));
        // The anchor fills the window's content, so its coordinates run from 0 to 400 and from 0
        // to 300.
        anchor = rvtabletest::MakeView<PCFlippedView>({{0, 0}, {400, 300}});
        window->setContentView(anchor.get());
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        // The window leaves the screen before the base class does its own teardown.
        window->orderOut(nullptr);
        ScreensTest::TearDown();
    }
    // The controller comes back with a single reference, the caller's. The lifetime tests depend
    // on that: once the caller lets go, only a reference the controller holds on itself can keep
    // it alive.
    static TQORef<RV_TPopoverController> MakeController(double width = 200) {
        return AdoptQORef((new RV_TPopoverController)->initWithWidth(width));
    }
    static TQORef<QOView> Row(double height) { return rvtabletest::MakeView({{0, 0}, {100, height}}); }
    // Whether each row has its separator, in order.
    static std::vector<bool> Separators(RV_TPopoverController* controller) {
        std::vector<bool> out;
        for (RV_TPopoverContentSubview* row : controller->contentViewController()->contentSubviews())
            out.push_back(row->separator() != nullptr);
        return out;
    }

    // Declared first and so destroyed last, after the anchor and the window. Tests that need
    // objects to go at a certain moment open a pool of their own inside this one.
    QOAutoreleasePool pool;
    TQORef<PCRecordingWindow> window;
    TQORef<PCFlippedView> anchor;
};

TEST_F(PopoverControllerTest, TheInterfaceFileConnectsTheController) {
    TQORef<RV_TPopoverController> controller = MakeController();
    RV_TPopover* popover = controller->popover();
    ASSERT_NE(popover, nullptr);
    // The popover's delegate is its controller, which is how a close gets back to it.
    EXPECT_EQ(popover->delegate(), controller.get());
    EXPECT_EQ(popover->contentViewController(), controller->contentViewController());
    EXPECT_EQ(controller->contentViewController()->popoverController(), controller.get());
    ASSERT_NE(controller->contentViewController()->stackView(), nullptr);
    EXPECT_EQ(controller->contentViewController()->stackView()->orientation(),
              QOUserInterfaceLayoutOrientationVertical);

    // Behaviour and appearance are the popover's; without its own appearance it answers the one
    // it shows in.
    controller->setBehavior(QOPopoverBehaviorSemitransient);
    EXPECT_EQ(popover->behavior(), QOPopoverBehaviorSemitransient);
    // Nothing has been set yet, so the controller answers with the popover's effective appearance.
    EXPECT_EQ(controller->appearance(), popover->effectiveAppearance());
    QOAppearance* dark = QOAppearance::appearanceNamed(QOAppearanceNameDark);
    // The lookup may find nothing, in which case this part is skipped.
    if (dark) {
        controller->setAppearance(dark);
        EXPECT_EQ(controller->appearance(), dark);
    }
}

TEST_F(PopoverControllerTest, WidthIsOneConstraintClampedAtZero) {
    // A negative width is raised to 0 and not passed on to the layout: -5 gives a constant of 0.
    TQORef<RV_TPopoverController> controller = MakeController(-5);
    QOLayoutConstraint* width = controller->contentViewController()->widthConstraint();
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->constant(), 0);
    EXPECT_TRUE(width->isActive());
    controller->setWidth(260);
    // A new width changes the constant of the existing constraint. Adding a second one would leave
    // two active widths contradicting each other.
    EXPECT_EQ(controller->contentViewController()->widthConstraint(), width);
    EXPECT_EQ(width->constant(), 260);
}

// A row owns the separator below it and the last row has none, so n rows show n - 1 separators.
// Adding or removing a row must restore that pattern whichever row is affected.
TEST_F(PopoverControllerTest, RowsGetSeparatorsBetweenThem) {
    TQORef<RV_TPopoverController> controller = MakeController();
    TQORef<QOView> a = Row(20), b = Row(30), c = Row(40);
    controller->addSubview(a.get());
    controller->addSubview(b.get());
    controller->addSubview(c.get());
    controller->addSubview(b.get()); // already there
    controller->addSubview(nullptr);
    // Five calls but three rows: adding a view a second time, or adding null, changes nothing.
    EXPECT_EQ(Separators(controller.get()), (std::vector<bool>{true, true, false}));
    const std::vector<RV_TPopoverContentSubview*> rows =
        controller->contentViewController()->contentSubviews();
    // Stops the test here if the count is wrong, since the lines below index into the list.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]->view(), b.get());
    // The controller wraps each view in a row of its own; the row, not the stack, is the view's
    // direct parent.
    EXPECT_EQ(b->superview(), rows[1]);
    // The separator is a separator box pinned by three "_separator" constraints.
    QOBox* separator = rows[0]->separator();
    EXPECT_EQ(separator->boxType(), QOBoxSeparator);
    int pinned = 0;
    QOArray* constraints = rows[0]->constraints();
    for (QOUInteger i = 0; i < constraints->count(); ++i) {
        auto* constraint = static_cast<QOLayoutConstraint*>(constraints->objectAtIndex(i));
        // Other constraints on the row may have no identifier, so it is tested for null before it
        // is read.
        if (constraint->identifier() && constraint->identifier()->utf8() == "_separator") ++pinned;
    }
    EXPECT_EQ(pinned, 3);
    rows[0]->addSeparator(); // once per row
    EXPECT_EQ(rows[0]->separator(), separator);

    // Removing the last row takes the separator of the one before it; removing a middle row keeps
    // the first row's separator.
    controller->removeSubview(c.get());
    // With c gone, b is the last row and gives up its separator: true, true, false becomes true,
    // false.
    EXPECT_EQ(Separators(controller.get()), (std::vector<bool>{true, false}));
    TQORef<QOView> stranger = Row(10);
    // A view that was never added, and null, are both ignored; rows and separators stay as they
    // were.
    controller->removeSubview(stranger.get());
    controller->removeSubview(nullptr);
    EXPECT_EQ(Separators(controller.get()), (std::vector<bool>{true, false}));
    controller->addSubview(c.get());
    controller->removeSubview(b.get());
    // The rows were a, b, c. Without b they are a and c, so a keeps its separator and c, still
    // last, has none.
    EXPECT_EQ(Separators(controller.get()), (std::vector<bool>{true, false}));
    EXPECT_EQ(controller->contentViewController()->contentSubviews()[1]->view(), c.get());
}

// A controller released when closed holds a reference to itself from showing until closing. Both
// ways out are covered: an ordinary close, and a showing that fails and must give the reference
// back just the same, or the controller would never go.
TEST_F(PopoverControllerTest, ReleasedWhenClosedGoesAfterItsPopoverCloses) {
    struct Case {
        const char* what;
        bool showable;
    };
    for (Case c : {Case{"closed after showing", true}, Case{"failed showing", false}}) {
        // The weak pointer tells whether the controller still exists without keeping it alive. The
        // popover and the counter are held strongly, so they can be inspected after it has gone.
        TQOWeakPtr<RV_TPopoverController> weak;
        TQORef<RV_TPopover> popover;
        TQORef<PCCloseCounter> counter = rvtabletest::MakeObject<PCCloseCounter>();
        {
            // At the end of this scope the test's own references and the autoreleased ones are
            // dropped, which leaves the controller's reference to itself as the only thing that
            // can keep it.
            QOAutoreleasePool inner;
            TQORef<RV_TPopoverController> controller = MakeController();
            TQORef<QOView> row = Row(30);
            controller->addSubview(row.get());
            controller->setReleasedWhenClosed(true);
            EXPECT_TRUE(controller->releasedWhenClosed());
            weak = controller.get();
            popover = controller->popover();
            for (QOString* name : {QOPopoverWillCloseNotification, QOPopoverDidCloseNotification})
                QONotificationCenter::defaultCenter()->addObserver_selector_name_object(
                    counter.get(), QOSel("note:"), name, popover.get());
            // A hidden anchor makes the showing fail even though the view and the rectangle are
            // acceptable.
            anchor->setHidden(!c.showable);
            controller->showPopoverRelativeToRect_relativeView_preferredEdge({{10, 10}, {40, 20}},
                                                                             anchor.get(), QORectEdgeMaxY);
            EXPECT_EQ(controller->isShown(), c.showable) << c.what;
        }
        if (c.showable) {
            ASSERT_NE(weak.Lock(), nullptr) << c.what; // kept alive by itself while shown
            weak.Lock()->closePopover();
        }
        { QOAutoreleasePool drain; }
        // In the failed case nobody called closePopover; the controller let go of itself.
        EXPECT_EQ(weak.Lock(), nullptr) << c.what;
        // The popover outlives its controller here, so the delegate must have been cleared, or it
        // would point to a destroyed object.
        EXPECT_EQ(popover->delegate(), nullptr) << c.what;
        // A failed showing reports the same pair of notices as a real close, so whoever waits for
        // the close hears of it either way.
        EXPECT_EQ(counter->heard, (std::vector<std::string>{"QOPopoverWillCloseNotification",
                                                            "QOPopoverDidCloseNotification"}))
            << c.what;
        QONotificationCenter::defaultCenter()->removeObserver(counter.get());
        // Makes the anchor visible again, since the fixture's view is used for each round.
        anchor->setHidden(false);
    }
}

TEST_F(PopoverControllerTest, ShowingNeedsAViewAndARealRectangle) {
    TQORef<RV_TPopoverController> controller = MakeController();
    TQORef<PCCloseCounter> counter = rvtabletest::MakeObject<PCCloseCounter>();
    QONotificationCenter::defaultCenter()->addObserver_selector_name_object(
        counter.get(), QOSel("note:"), QOPopoverWillCloseNotification, controller->popover());
    // One rectangle has no width and the other a negative height; both count as empty.
    const QORect refused[] = {{{10, 10}, {0, 20}}, {{10, 10}, {20, -1}}};
    for (QORect rect : refused)
        controller->showPopoverRelativeToRect_relativeView_preferredEdge(rect, anchor.get(), QORectEdgeMaxY);
    controller->showPopoverRelativeToRect_relativeView_preferredEdge({{10, 10}, {20, 20}}, nullptr,
                                                                     QORectEdgeMaxY);
    EXPECT_FALSE(controller->isShown());
    // A request refused for its arguments differs from the failed showing in the test above: there
    // the pair of close notices was posted, here nothing is.
    EXPECT_TRUE(counter->heard.empty()); // refused outright: no close is reported
    // The refusals leave the controller intact and not torn down.
    EXPECT_FALSE(controller->isTornDown());
    QONotificationCenter::defaultCenter()->removeObserver(counter.get());
}

// Counts its deallocations.
class PCCountedController : public RV_TPopoverController {
    QO_CLASS(PCCountedController, RV_TPopoverController)
public:
    // Shared by all instances and never reset, so a test notes the value first and compares the
    // difference.
    static inline int deallocs = 0;
    void dealloc() override {
        ++deallocs;
        // The base class must still run, as it does the actual cleanup.
        RV_TPopoverController::dealloc();
    }
};
QO_DEFINE_CLASS(PCCountedController, RV_TPopoverController)
QO_END_CLASS

// A controller that goes when closed, closed by the events of its behaviour: it lives through the
// close sequence and goes with the pool; each close is heard once with the standard reason, and
// the click that closes goes no further.
TEST_F(PopoverControllerTest, ScriptedEventsCloseByTheBehaviour) {
    enum Event { kClickOutside, kEscape, kDeactivate };
    struct Case {
        const char* what;
        QOInteger behavior;
        Event event;
        bool closes;
    };
    const Case cases[] = {
        {"transient, click outside", QOPopoverBehaviorTransient, kClickOutside, true},
        {"transient, Escape", QOPopoverBehaviorTransient, kEscape, true},
        {"transient, deactivation", QOPopoverBehaviorTransient, kDeactivate, true},
        {"semi-transient, click in the anchor's window", QOPopoverBehaviorSemitransient, kClickOutside, true},
        {"semi-transient, deactivation", QOPopoverBehaviorSemitransient, kDeactivate, false},
        {"application-defined, click outside", QOPopoverBehaviorApplicationDefined, kClickOutside, false},
        {"application-defined, Escape", QOPopoverBehaviorApplicationDefined, kEscape, false},
    };
    for (const Case& c : cases) {
        TQOWeakPtr<RV_TPopoverController> weak;
        TQORef<PCCloseCounter> counter = rvtabletest::MakeObject<PCCloseCounter>();
        TQORef<RV_TPopover> popover;
        // A row with deactivation leaves the application inactive, so it is activated again before
        // each showing.
        QOApp->activateIgnoringOtherApps(true);
        anchor->downs = 0;
        {
            QOAutoreleasePool inner;
            TQORef<RV_TPopoverController> controller =
                AdoptQORef((new PCCountedController)->initWithWidth(200));
            // A field in it: the popover takes the keyboard as it shows, so Escape reaches it.
            TQORef<QOTextField> row(QOTextField::textFieldWithString(QOSTR("")));
            row->setFrame({{0, 0}, {100, 30}});
            controller->addSubview(row.get());
            controller->setBehavior(c.behavior);
            controller->setReleasedWhenClosed(true);
            weak = controller.get();
            popover = controller->popover();
            for (QOString* name : {QOPopoverWillCloseNotification, QOPopoverDidCloseNotification})
                QONotificationCenter::defaultCenter()->addObserver_selector_name_object(
                    counter.get(), QOSel("note:"), name, popover.get());
            controller->showPopoverRelativeToRect_relativeView_preferredEdge({{10, 10}, {40, 20}},
                                                                             anchor.get(), QORectEdgeMaxY);
            // Stops if the popover did not show, since the event below would then prove nothing
            // about closing.
            ASSERT_TRUE(controller->isShown()) << c.what;
        }
        // Taken after the setup scope has ended, so a controller lost too early would already be
        // counted here and the later comparisons would not match.
        const int deallocs = PCCountedController::deallocs;
        {
            // The controller's last release is left to this pool. Inside the scope the count must
            // be unchanged even though the popover has closed; after the scope it is one higher.
            QOAutoreleasePool events;
            switch (c.event) {
            case kClickOutside:
                // (380, 280) is near the anchor's far corner, well away from the rectangle the
                // popover is attached to, which spans 10 to 50 across and 10 to 30 up.
                QOApp->sendEvent(rvtabletest::MouseDownIn(anchor.get(), {380, 280}));
                break;
            case kEscape:
                // The key press is sent to the popover's window, so the test first makes sure that
                // window has the keyboard.
                EXPECT_TRUE(popover->_window()->isKeyWindow()) << c.what;
                QOApp->sendEvent(rvtabletest::KeyDown(0x1B, 0, popover->_window()));
                break;
            case kDeactivate:
                QOApp->deactivate();
                break;
            }
            EXPECT_EQ(popover->isShown(), !c.closes) << c.what;
            EXPECT_EQ(PCCountedController::deallocs, deallocs) << c.what << ": gone inside the close";
            if (c.event == kClickOutside) {
                // A click that closes the popover is used up and the anchor counts 0. Where the
                // behaviour ignores the click, it goes on to the anchor and counts 1.
                EXPECT_EQ(anchor->downs, c.closes ? 0 : 1) << c.what << ": the click went on";
            }
        }
        // Exactly one deallocation in the rows that close, none in the others: there the popover
        // is still shown and the controller still holds itself.
        EXPECT_EQ(PCCountedController::deallocs, deallocs + (c.closes ? 1 : 0)) << c.what;
        EXPECT_EQ(weak.Lock() == nullptr, c.closes) << c.what;
        const std::vector<std::string> heard =
            c.closes
                ? std::vector<std::string>{"QOPopoverWillCloseNotification", "QOPopoverDidCloseNotification"}
                : std::vector<std::string>{};
        EXPECT_EQ(counter->heard, heard) << c.what;
        // In the rows whose event does not close the popover it is closed by hand; otherwise the
        // controller's reference to itself would keep it alive into the next row.
        if (!c.closes) {
            QOAutoreleasePool drain;
            weak.Lock()->closePopover();
        }
        { QOAutoreleasePool drain; }
        EXPECT_EQ(weak.Lock(), nullptr) << c.what;
        QONotificationCenter::defaultCenter()->removeObserver(counter.get());
        // The events may have taken the keyboard from the window or hidden it behind others, so it
        // is brought back for the next row.
        window->makeKeyAndOrderFront(nullptr);
    }
}

// Records the edges it is asked to show on.
class PCRecordingPopover : public RV_TPopover {
    QO_CLASS(PCRecordingPopover, RV_TPopover)
public:
    std::vector<QOInteger> edges;
    // Notes the edge and then really shows. The first showing and the one made by
    // updatePreferredEdge both come through here, which is how the test sees the second.
    void showRelativeToRect_ofView_preferredEdge(QORect rect, QOView* view, QORectEdge edge) override {
        edges.push_back(edge);
        RV_TPopover::showRelativeToRect_ofView_preferredEdge(rect, view, edge);
    }
};
QO_DEFINE_CLASS(PCRecordingPopover, RV_TPopover)
QO_END_CLASS

TEST_F(PopoverControllerTest, ReanchoringGivesTheEdgeBackInTheViewsTerms) {
    struct Case {
        bool flipped;
        QORectEdge shownOn;
        QOInteger reshownOn;
    };
    const Case cases[] = {
        {false, QORectEdgeMaxY, QORectEdgeMaxY}, // above: recorded as 1, swapped back to 3
        {false, QORectEdgeMinY, QORectEdgeMinY},
        {true, QORectEdgeMinY, QORectEdgeMinY},
        {false, QORectEdgeMaxX, QORectEdgeMaxX},
    };
    for (const Case& c : cases) {
        TQORef<PCRecordingPopover> popover = rvtabletest::MakeObject<PCRecordingPopover>();
        TQORef<QOViewController> content = rvtabletest::MakeObject<QOViewController>();
        TQORef<QOView> view = rvtabletest::MakeView({{0, 0}, {80, 40}});
        content->setView(view.get());
        popover->setContentViewController(content.get());
        // Before the first showing there is no edge to give back, so the call must not show
        // anything.
        popover->updatePreferredEdge(); // not shown: nothing
        EXPECT_TRUE(popover->edges.empty());
        anchor->flipped = c.flipped;
        popover->showRelativeToRect_ofView_preferredEdge({{150, 120}, {40, 20}}, anchor.get(), c.shownOn);
        ASSERT_TRUE(popover->isShown());
        EXPECT_EQ(popover->positioningWindow(), window.get());
        popover->updatePreferredEdge();
        // Entry 0 is the test's own showing and entry 1 the one re-anchoring made. A size of 1
        // would mean updatePreferredEdge did nothing.
        ASSERT_EQ(popover->edges.size(), 2u);
        EXPECT_EQ(popover->edges[1], c.reshownOn) << c.flipped << " " << c.shownOn;
        // Closed in each round, so the next popover starts on an anchor with nothing attached.
        popover->close();
    }
}

// Closing from inside the content goes two ways: the popover closes, and the request is handed to
// the anchor's window with the original sender. The recording window stays open, so the sender can
// be checked.
TEST_F(PopoverControllerTest, PerformCloseClosesThePopoverAndTheAnchorWindow) {
    TQORef<RV_TPopoverController> controller = MakeController();
    controller->showPopoverRelativeToRect_relativeView_preferredEdge({{10, 10}, {40, 20}}, anchor.get(),
                                                                     QORectEdgeMaxY);
    ASSERT_TRUE(controller->isShown());
    TQORef<QOObject> sender = rvtabletest::MakeObject<QOObject>();
    controller->contentViewController()->performClose(sender.get());
    EXPECT_FALSE(controller->isShown());
    // One entry: the window is asked once, by the sender passed in and not by the content
    // controller itself.
    EXPECT_EQ(window->closes, std::vector<QOObject*>{sender.get()});
    EXPECT_TRUE(controller->isTornDown()); // the close reached the controller
}

} // namespace
