// Windows: frames and content, key and main status with their notifications, first-responder
// rules, closing, sheets, child windows, screens and conversions, mouse and key routing, and
// tracking areas.

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOTrackingArea.h"

#include "Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkittest;

namespace {

// Counts notifications by name.
class TWNotes : public QOObject {
    QO_CLASS(TWNotes, QOObject)
public:
    // Names pile up in delivery order from every object passed to watch, so one recorder can show
    // how the notifications of two windows interleave. The sender is not recorded.
    std::vector<std::string> names;
    void note(QONotification* n) { names.push_back(n->name()->utf8()); }
    void watch(QOObject* object) {
        // The null name asks for whatever the object posts, so a test that compares the whole list
        // must expect every name. Tests interested in a subset pass the list through Only.
        QONotificationCenter::defaultCenter()->addObserver_selector_name_object(this, QOSel("note:"), nullptr,
                                                                                object);
    }
    // The centre is given this object as a receiver, so the registration has to end with it. The
    // tests' recorders are declared after the windows they watch and are therefore destroyed
    // first.
    ~TWNotes() override { QONotificationCenter::defaultCenter()->removeObserver(this); }
};
// The selector text here must match the one given to QOSel in watch, since that is how the centre
// is told which method to call.
QO_DEFINE_CLASS(TWNotes, QOObject)
QO_METHOD(note, "note:")
QO_END_CLASS

std::vector<std::string> Only(const std::vector<std::string>& names, const std::string& prefix) {
    // Order and duplicates are kept. rfind with position 0 can match only at the start:
    // "QOWindowDid" keeps QOWindowDidMoveNotification and drops
    // QOWindowWillStartLiveResizeNotification.
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (n.rfind(prefix, 0) == 0) out.push_back(n);
    return out;
}

// A view that records the events and responder questions it gets.
class TWView : public QOView {
    QO_CLASS(TWView, QOView)
public:
    // Mouse, key and tracking entries share one list so that their relative order can be compared
    // too. Tests clear it between steps to compare exact contents.
    std::vector<std::string> log;
    // These flags are the view's answers to the window's questions. They are read at each call, so
    // a test can change one between two requests. The defaults let the view take and give up
    // first-responder status freely.
    bool accepts = true;
    bool becomes = true;
    bool resigns = true;
    bool firstMouse = false;
    bool takesEquivalent = false;
    // Counts losing key status as well as gaining it, so one gain followed by one loss reads 2.
    int keyStateChanges = 0;
    int backingChanges = 0;
    bool acceptsFirstResponder() override { return accepts; }
    bool becomeFirstResponder() override { return becomes; }
    bool resignFirstResponder() override { return resigns; }
    bool acceptsFirstMouse(QOEvent*) override { return firstMouse; }
    void mouseDown(QOEvent*) override { log.push_back("down"); }
    void mouseDragged(QOEvent*) override { log.push_back("dragged"); }
    void mouseUp(QOEvent*) override { log.push_back("up"); }
    void keyDown(QOEvent* e) override { log.push_back("key:" + e->characters()->utf8()); }
    bool performKeyEquivalent(QOEvent* e) override {
        // The entry is written before the answer is given, so a view that declines still shows
        // that it was asked.
        log.push_back("equivalent:" + e->charactersIgnoringModifiers()->utf8());
        return takesEquivalent;
    }
    void mouseEntered(QOEvent* e) override { log.push_back("entered:" + Name(e)); }
    void mouseExited(QOEvent* e) override { log.push_back("exited:" + Name(e)); }
    void mouseMoved(QOEvent* e) override { log.push_back("moved:" + Name(e)); }
    void _windowChangedKeyState() override { keyStateChanges++; }
    void viewDidChangeBackingProperties() override { backingChanges++; }

private:
    // Gives the "name" entry of the tracking area's user info, or "?" when the event has no area,
    // the area has no info or the info has no such entry. The cast is unchecked, so whatever is
    // stored under "name" must be a QOString.
    static std::string Name(QOEvent* e) {
        QOTrackingArea* area = e->trackingArea();
        QODictionary* info = area ? area->userInfo() : nullptr;
        QOObject* name = info ? info->objectForKey(QOSTR("name")) : nullptr;
        return name ? static_cast<QOString*>(name)->utf8() : "?";
    }
};
QO_DEFINE_CLASS(TWView, QOView)
QO_END_CLASS

class TWDelegate : public QOObject, public QOWindowDelegate {
    QO_CLASS(TWDelegate, QOObject)
public:
    bool shouldClose = true;
    std::vector<std::string> calls;
    bool windowShouldClose(QOWindow*) override {
        // Recorded before answering, so a refused close leaves an entry as well.
        calls.push_back("shouldClose");
        return shouldClose;
    }
    void windowWillClose(QONotification*) override { calls.push_back("willClose"); }
    void windowDidBecomeKey(QONotification*) override { calls.push_back("didBecomeKey"); }
};
QO_DEFINE_CLASS(TWDelegate, QOObject)
QO_METHOD(windowShouldClose, "windowShouldClose:")
QO_METHOD(windowWillClose, "windowWillClose:")
QO_METHOD(windowDidBecomeKey, "windowDidBecomeKey:")
QO_ADOPTS(QOWindowDelegate)
QO_END_CLASS

class TWCounter : public QOObject {
    QO_CLASS(TWCounter, QOObject)
public:
    int count = 0;
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        // The key path and object are ignored. The count means something only while the counter is
        // registered for a single key path of a single object.
        count++;
    }
};
QO_DEFINE_CLASS(TWCounter, QOObject)
QO_END_CLASS

class ToolkitWindow : public ToolkitFixture {};

template <class T> QOStrong<T> Make() {
    // Only the constructor runs, with no init call, so this suits the small helpers above whose
    // state comes from member initialisers. The strong pointer takes over the reference that new
    // produced.
    return QOStrong<T>::Adopt(new T);
}

// -- Frames.

TEST_F(ToolkitWindow, TitledWindowsKeepATitleBarAboveTheContent) {
    // The rectangle passed in is the content rectangle. The title bar adds 28 on top, so 200
    // becomes a frame height of 228 while the origin stays at (10, 20). contentRectForFrameRect
    // undoes the same sum.
    QOStrong<QOWindow> titled = MakeWindow(QOMakeRect(10, 20, 300, 200));
    EXPECT_EQ(titled->frame(), QOMakeRect(10, 20, 300, 228));
    EXPECT_EQ(titled->contentView()->frame(), QOMakeRect(0, 0, 300, 200));
    EXPECT_EQ(titled->contentRectForFrameRect(titled->frame()), QOMakeRect(10, 20, 300, 200));
    EXPECT_EQ(titled->contentLayoutRect(), QOMakeRect(0, 0, 300, 200));

    // With full-size content the frame is not enlarged and the content view runs under the title
    // bar. What is left for layout is 200 - 28 = 172.
    QOStrong<QOWindow> full = MakeWindow(QOMakeRect(0, 0, 300, 200),
                                         QOWindowStyleMaskTitled | QOWindowStyleMaskFullSizeContentView);
    EXPECT_EQ(full->frame(), QOMakeRect(0, 0, 300, 200));
    EXPECT_EQ(full->contentView()->frame(), QOMakeRect(0, 0, 300, 200));
    EXPECT_EQ(full->contentLayoutRect(), QOMakeRect(0, 0, 300, 172));

    QOStrong<QOWindow> borderless = MakeWindow(QOMakeRect(0, 0, 50, 50), QOWindowStyleMaskBorderless);
    EXPECT_EQ(borderless->frame(), QOMakeRect(0, 0, 50, 50));
    EXPECT_FALSE(borderless->canBecomeKeyWindow());

    // Resizing the window resizes the content view, whose subviews follow their masks.
    QOStrong<QOView> sub = MakeView(QOMakeRect(10, 10, 100, 100));
    // Only the width is flexible. The content grows from 300 to 400 wide, so the subview takes the
    // extra 100 and goes from 100 to 200, while its height stays 100.
    sub->setAutoresizingMask(QOViewWidthSizable);
    titled->contentView()->addSubview(sub);
    QOStrong<TWNotes> notes = Make<TWNotes>();
    // Watching starts after the window is built, so the list holds just what the two changes below
    // cause: one resize, then one move.
    notes->watch(titled);
    titled->setContentSize(QOMakeSize(400, 200));
    EXPECT_EQ(titled->contentView()->frame().size, QOMakeSize(400, 200));
    EXPECT_EQ(sub->frame().size, QOMakeSize(200, 100));
    titled->setFrameOrigin(QOMakePoint(50, 50));
    EXPECT_EQ(Only(notes->names, "QOWindowDid"),
              (std::vector<std::string>{"QOWindowDidResizeNotification", "QOWindowDidMoveNotification"}));
}

TEST_F(ToolkitWindow, WindowNumbersAreUniqueAndListedFrontToBack) {
    QOStrong<QOWindow> a = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<QOWindow> b = MakeWindow(QOMakeRect(50, 0, 100, 100));
    long released = 0;
    {
        // This window exists only to use up a number. It is gone at the end of the block, and the
        // lookup by its number must then give null.
        QOStrong<QOWindow> c = MakeWindow(QOMakeRect(0, 0, 10, 10));
        released = c->windowNumber();
    }
    // Created after the previous window is gone, so a recycled number would show up here.
    QOStrong<QOWindow> d = MakeWindow(QOMakeRect(0, 0, 10, 10));
    // Numbers start above 0, which leaves 0 free to mean "no window" as a result and "no upper
    // limit" as the argument of the point lookup below.
    EXPECT_GT(a->windowNumber(), 0);
    EXPECT_GT(b->windowNumber(), a->windowNumber());
    EXPECT_GT(d->windowNumber(), released); // never reused
    EXPECT_EQ(QOWindow::windowWithWindowNumber(released), nullptr);
    EXPECT_EQ(QOWindow::windowWithWindowNumber(b->windowNumber()), b.get());

    // Showing b after a puts b in front. The 10 by 10 window d is never ordered in, so the list
    // holds two numbers and not three.
    a->orderFront(nullptr);
    b->orderFront(nullptr);
    QOArray* numbers = QOWindow::windowNumbersWithOptions(QOWindowNumberListOptions(0));
    // An assertion and not an expectation, because the next line indexes into the array.
    ASSERT_EQ(numbers->count(), 2u);
    EXPECT_EQ(static_cast<QONumber*>(numbers->objectAtIndex(0))->integerValue(), b->windowNumber());
    // The overlap belongs to the front window; below it, to the back one.
    QOPoint overlap = QOMakePoint(75, 50);
    // Window a spans x 0 to 100 and b spans 50 to 150, so x 75 lies in both. Passing b's number
    // starts the search below b and finds a.
    EXPECT_EQ(QOWindow::windowNumberAtPoint_belowWindowWithWindowNumber(overlap, 0), b->windowNumber());
    EXPECT_EQ(QOWindow::windowNumberAtPoint_belowWindowWithWindowNumber(overlap, b->windowNumber()),
              a->windowNumber());
    EXPECT_EQ(QOWindow::windowNumberAtPoint_belowWindowWithWindowNumber(QOMakePoint(500, 500), 0), 0);
    // A floating window stays in front of normal ones.
    QOStrong<QOWindow> floating = MakeWindow(QOMakeRect(0, 0, 10, 10));
    // The level outranks the order of the calls. Although a is ordered front last, it moves only
    // to the front of the normal windows, past b, and stays behind the floating one.
    floating->setLevel(QOFloatingWindowLevel);
    floating->orderFront(nullptr);
    a->orderFront(nullptr);
    EXPECT_EQ(toolkittest::Pointers(QOApp->_orderedWindows()),
              (std::vector<QOWindow*>{floating.get(), a.get(), b.get()}));
}

// -- Key and main.

TEST_F(ToolkitWindow, KeyAndMainStatusMoveWithNotificationsAndKeyStateHooks) {
    QOStrong<QOWindow> a = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<QOWindow> b = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<QOWindow> panel =
        MakeWindow(QOMakeRect(0, 0, 100, 100), QOWindowStyleMaskTitled | QOWindowStyleMaskUtilityWindow);
    QOStrong<TWView> view = MakeView<TWView>(QOMakeRect(0, 0, 10, 10));
    a->contentView()->addSubview(view);
    QOStrong<TWNotes> notes = Make<TWNotes>();
    // Both windows report to the same recorder, which makes the hand-over from a to b one
    // sequence. The panel is not watched.
    notes->watch(a);
    notes->watch(b);

    a->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(a->isKeyWindow());
    EXPECT_TRUE(a->isMainWindow());
    // The hook reaches a view nested inside the content view, not just the content view itself.
    EXPECT_EQ(view->keyStateChanges, 1);
    b->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(QOApp->keyWindow(), b.get());
    EXPECT_EQ(QOApp->mainWindow(), b.get());
    EXPECT_EQ(view->keyStateChanges, 2);
    // The first two names come from a being shown. In the hand-over that follows, the key pair is
    // finished before the main pair begins, and in each pair the old window resigns before the new
    // one takes over.
    EXPECT_EQ(notes->names, (std::vector<std::string>{
                                "QOWindowDidBecomeKeyNotification", "QOWindowDidBecomeMainNotification",
                                "QOWindowDidResignKeyNotification", "QOWindowDidBecomeKeyNotification",
                                "QOWindowDidResignMainNotification", "QOWindowDidBecomeMainNotification"}));

    // A utility panel takes the keyboard but leaves the main window alone.
    panel->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(QOApp->keyWindow(), panel.get());
    EXPECT_EQ(QOApp->mainWindow(), b.get());
    // Ordering out the key window hands the keyboard to the frontmost window that can take it.
    panel->orderOut(nullptr);
    EXPECT_EQ(QOApp->keyWindow(), b.get());
    // With b gone, a is the one candidate left, so it takes both roles. Main status moves here
    // because b held it; when the panel left, it had none to pass on.
    b->orderOut(nullptr);
    EXPECT_EQ(QOApp->keyWindow(), a.get());
    EXPECT_EQ(QOApp->mainWindow(), a.get());
}

TEST_F(ToolkitWindow, MakeFirstResponderFollowsTheResignAndBecomeRules) {
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<TWView> a = MakeView<TWView>(QOMakeRect(0, 0, 10, 10));
    QOStrong<TWView> b = MakeView<TWView>(QOMakeRect(0, 0, 10, 10));
    QOStrong<TWView> elsewhere = MakeView<TWView>(QOMakeRect(0, 0, 10, 10));
    w->contentView()->addSubview(a);
    w->contentView()->addSubview(b);
    QOStrong<TWCounter> observer = Make<TWCounter>();
    // The counter is there to show that a change of first responder can be observed as a key path.
    // One successful change gives one call.
    w->addObserver_forKeyPath_options_context(observer, QOSTR("firstResponder"), 0, nullptr);

    // Before any request the window is its own first responder. The later steps fall back to this
    // same state.
    EXPECT_EQ(w->firstResponder(), w.get());
    EXPECT_TRUE(w->makeFirstResponder(a));
    EXPECT_EQ(w->firstResponder(), a.get());
    EXPECT_EQ(observer->count, 1);
    EXPECT_FALSE(w->makeFirstResponder(elsewhere)); // not in this window
    // The candidate is asked whether it accepts before the holder loses anything: after the
    // refusal, a still has the status.
    b->accepts = false;
    EXPECT_FALSE(w->makeFirstResponder(b));
    EXPECT_EQ(w->firstResponder(), a.get());
    b->accepts = true;
    // Now the candidate is willing but the holder will not let go, which is enough to stop the
    // change.
    a->resigns = false;
    EXPECT_FALSE(w->makeFirstResponder(b));
    EXPECT_EQ(w->firstResponder(), a.get());
    a->resigns = true;
    b->becomes = false;
    // The old one resigned, the new one refused: the window holds the status.
    EXPECT_FALSE(w->makeFirstResponder(b));
    // The call returned false and yet the holder changed, from a to the window. A caller must not
    // read false as "nothing happened".
    EXPECT_EQ(w->firstResponder(), w.get());
    // Gives the status back to a so that the removal below takes away the current first responder.
    EXPECT_TRUE(w->makeFirstResponder(a));
    // A first responder that leaves the window gives the status back to the window.
    a->removeFromSuperview();
    EXPECT_EQ(w->firstResponder(), w.get());
    EXPECT_TRUE(w->makeFirstResponder(nullptr));
    // The observer is declared after the window and so is destroyed before it. The registration
    // has to be removed while both still exist.
    w->removeObserver_forKeyPath(observer, QOSTR("firstResponder"));
}

TEST_F(ToolkitWindow, PerformCloseAsksTheDelegate) {
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<TWDelegate> delegate = Make<TWDelegate>();
    // Set before the window is shown, which is why didBecomeKey heads the list of calls at the
    // end.
    w->setDelegate(delegate.get());
    w->makeKeyAndOrderFront(nullptr);
    delegate->shouldClose = false;
    w->performClose(nullptr);
    EXPECT_TRUE(w->isVisible());
    // The refusal is answered with one beep. The exact count relies on the counter standing at
    // zero when the test starts.
    EXPECT_EQ(QOApp->_beepCount(), 1);
    delegate->shouldClose = true;
    w->performClose(nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isKeyWindow());
    // Two close requests give two questions but a single willClose, because the refused request
    // stops at the question.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"didBecomeKey", "shouldClose", "shouldClose", "willClose"}));
    // The delegate is not retained.
    w->setDelegate(nullptr);
    EXPECT_EQ(w->delegate(), nullptr);
}

// -- Sheets and child windows.

TEST_F(ToolkitWindow, SheetsRunTheirCompletionWithTheCode) {
    QOStrong<QOWindow> parent = MakeWindow(QOMakeRect(100, 100, 400, 300));
    // The origin given here is replaced when the sheet is attached. The parent's content is 400
    // wide from x 100 and ends at y 400. The sheet's frame is 200 by 128 with its title bar, so x
    // is 100 + (400 - 200) / 2 = 200 and y is 400 - 128 = 272.
    QOStrong<QOWindow> sheet = MakeWindow(QOMakeRect(0, 0, 200, 100));
    parent->makeKeyAndOrderFront(nullptr);
    // The completion handler captures this list by reference, so the list must live as long as the
    // sheet can still end.
    std::vector<QOModalResponse> codes;
    parent->beginSheet_completionHandler(sheet, [&](QOModalResponse code) { codes.push_back(code); });
    EXPECT_EQ(parent->attachedSheet(), sheet.get());
    EXPECT_EQ(sheet->sheetParent(), parent.get());
    EXPECT_TRUE(sheet->isSheet());
    EXPECT_TRUE(sheet->isVisible());
    // The sheet takes the keyboard, but the parent remains the main window.
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_TRUE(parent->isMainWindow());
    // Centred under the title bar.
    EXPECT_EQ(sheet->frame().origin, QOMakePoint(200, 272));

    // One sheet at a time: a second is refused at once.
    QOStrong<QOWindow> other = MakeWindow(QOMakeRect(0, 0, 50, 50));
    std::vector<QOModalResponse> otherCodes;
    // The refused sheet's handler has already run with the abort code when this call returns, and
    // the sheet attached first is not disturbed.
    parent->beginSheet_completionHandler(other, [&](QOModalResponse code) { otherCodes.push_back(code); });
    EXPECT_EQ(otherCodes, (std::vector<QOModalResponse>{QOModalResponseAbort}));
    EXPECT_EQ(parent->attachedSheet(), sheet.get());

    // Everything is done by the time the call returns: the handler has run, the sheet is detached
    // and hidden, and the parent is key again. No event has to be processed in between.
    parent->endSheet_returnCode(sheet, QOModalResponseOK);
    EXPECT_EQ(codes, (std::vector<QOModalResponse>{QOModalResponseOK}));
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_FALSE(sheet->isSheet());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(parent->isKeyWindow());
    parent->endSheet(sheet); // not attached any more: nothing
    EXPECT_EQ(codes.size(), 1u);

    // A sheet that has ended can be attached again. Ending it without a code reports
    // QOModalResponseStop. The list still holds the OK from the first round, hence back() below.
    parent->beginSheet_completionHandler(sheet, [&](QOModalResponse code) { codes.push_back(code); });
    parent->endSheet(sheet);
    EXPECT_EQ(codes.back(), QOModalResponseStop);
}

TEST_F(ToolkitWindow, ChildWindowsMoveAndHideWithTheirParent) {
    QOStrong<QOWindow> parent = MakeWindow(QOMakeRect(0, 0, 200, 200));
    QOStrong<QOWindow> child = MakeWindow(QOMakeRect(10, 10, 50, 50));
    parent->orderFront(nullptr);
    // The child is shown by being attached to a visible parent, with no ordering call of its own,
    // and it goes in front of the parent.
    parent->addChildWindow_ordered(child, QOWindowAbove);
    EXPECT_EQ(child->parentWindow(), parent.get());
    EXPECT_TRUE(child->isVisible());
    ASSERT_EQ(parent->childWindows()->count(), 1u);
    EXPECT_EQ(QOApp->_orderedWindows().front().get(), child.get());

    // The parent moves by (100, 50) and the child by the same amount, from (10, 10) to (110, 60),
    // so their offset is kept.
    parent->setFrameOrigin(QOMakePoint(100, 50));
    EXPECT_EQ(child->frame().origin, QOMakePoint(110, 60));
    parent->orderOut(nullptr);
    EXPECT_FALSE(child->isVisible());
    // The parent alone is ordered back in. The child hidden along with it returns too, so hiding
    // has not detached it.
    parent->orderFront(nullptr);
    EXPECT_TRUE(child->isVisible());

    parent->removeChildWindow(child);
    EXPECT_EQ(child->parentWindow(), nullptr);
    EXPECT_EQ(parent->childWindows()->count(), 0u);
    // The parent moves back by (-100, -50), and the detached child stays at (110, 60).
    parent->setFrameOrigin(QOMakePoint(0, 0));
    EXPECT_EQ(child->frame().origin, QOMakePoint(110, 60));
    // A window cannot become a child of its own child.
    parent->addChildWindow_ordered(child, QOWindowAbove);
    // The reversed link is ignored without an error and the parent keeps no parent. A loop would
    // leave anything that walks from parent to child without an end.
    child->addChildWindow_ordered(parent, QOWindowAbove);
    EXPECT_EQ(parent->parentWindow(), nullptr);
}

// -- Screens.

TEST_F(ToolkitWindow, ScreenIsTheGreatestOverlapAndScaleChangesReachEveryView) {
    QOScreen* left = MakeScreen(QOMakeRect(0, 0, 1000, 800), 1, 1);
    QOScreen* right = MakeScreen(QOMakeRect(1000, 0, 1000, 800), 2, 2);
    // The left screen stands first, and its scale of 1 is what the window reports later when it is
    // on no screen.
    QOScreen::setScreens(QOArray::arrayWithObjects({left, right}));

    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(800, 100, 300, 100)); // 200 on the left, 100 on the right
    EXPECT_EQ(w->screen(), left);
    EXPECT_DOUBLE_EQ(w->backingScaleFactor(), 1);
    QOStrong<TWView> view = MakeView<TWView>(QOMakeRect(0, 0, 10, 10));
    w->contentView()->addSubview(view);
    QOStrong<TWNotes> notes = Make<TWNotes>();
    notes->watch(w);

    // The origin at x 950 is still on the left screen. The choice goes by the larger overlap and
    // not by where the origin lies.
    w->setFrameOrigin(QOMakePoint(950, 100)); // 50 left, 250 right
    EXPECT_EQ(w->screen(), right);
    EXPECT_DOUBLE_EQ(w->backingScaleFactor(), 2);
    // One change of scale gives one call, and it reaches a view below the content view.
    EXPECT_EQ(view->backingChanges, 1);
    EXPECT_EQ(Only(notes->names, "QOWindowDidChange"),
              (std::vector<std::string>{"QOWindowDidChangeScreenNotification",
                                        "QOWindowDidChangeBackingPropertiesNotification"}));
    // At scale 2 both the origin and the size double.
    EXPECT_EQ(view->convertRectToBacking(QOMakeRect(1, 2, 3, 4)), QOMakeRect(2, 4, 6, 8));

    // Conversions to and from the screen use the frame origin.
    EXPECT_EQ(w->convertRectToScreen(QOMakeRect(10, 20, 5, 5)), QOMakeRect(960, 120, 5, 5));
    // The frame origin is (950, 100), so window point (10, 20) is screen point (960, 120). The
    // screen's scale of 2 plays no part, because both sides are in points.
    EXPECT_EQ(w->convertPointFromScreen(QOMakePoint(960, 120)), QOMakePoint(10, 20));

    // Off every screen: no screen, and the primary screen's scale.
    w->setFrameOrigin(QOMakePoint(5000, 5000));
    EXPECT_EQ(w->screen(), nullptr);
    EXPECT_DOUBLE_EQ(w->backingScaleFactor(), 1);
    QOScreen::setScreens(nullptr);
    // The window is told of the new configuration by hand. With no screens there is no primary one
    // to take a scale from, and the result is 1.
    w->_screenConfigurationDidChange();
    EXPECT_DOUBLE_EQ(w->backingScaleFactor(), 1);
}

TEST_F(ToolkitWindow, ConstrainingKeepsTheTitleBarOnTheVisibleFrame) {
    // The visible frame runs from y 40 to y 775, less than the full 800. 775 is the limit for a
    // window's top edge in the cases below.
    QOScreen* screen = (new QOScreen)
                           ->initWithFrame_visibleFrame_backingScaleFactor_displayID(
                               QOMakeRect(0, 0, 1000, 800), QOMakeRect(0, 40, 1000, 735), 1, 1);
    QOStrong<QOScreen> keep = QOStrong<QOScreen>::Adopt(screen);
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 100, 100));
    // The top edge would be at 700 + 128 = 828, which is 53 above 775, so the frame moves down to
    // 647 with its size unchanged.
    EXPECT_EQ(w->constrainFrameRect_toScreen(QOMakeRect(10, 700, 100, 128), screen),
              QOMakeRect(10, 647, 100, 128));
    // The top edge at 228 is well inside the limit, so the rectangle comes back as it was.
    EXPECT_EQ(w->constrainFrameRect_toScreen(QOMakeRect(10, 100, 100, 128), screen),
              QOMakeRect(10, 100, 100, 128));
    // Taller than the visible frame: a resizable window is shortened to fit.
    EXPECT_EQ(w->constrainFrameRect_toScreen(QOMakeRect(10, 0, 100, 900), screen),
              QOMakeRect(10, 40, 100, 735));
    // With no screen there is nothing to constrain against, and the same rectangle that was moved
    // above is returned unchanged.
    EXPECT_EQ(w->constrainFrameRect_toScreen(QOMakeRect(10, 700, 100, 128), nullptr),
              QOMakeRect(10, 700, 100, 128));
}

// -- Routing.

TEST_F(ToolkitWindow, MouseEventsGoToTheViewThatTookTheDown) {
    // The window sits at the screen's origin, so window and screen points have the same numbers
    // throughout this test.
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 200, 200));
    QOStrong<TWView> a = MakeView<TWView>(QOMakeRect(0, 0, 100, 100));
    QOStrong<TWView> b = MakeView<TWView>(QOMakeRect(100, 0, 100, 100));
    w->contentView()->addSubview(a);
    w->contentView()->addSubview(b);
    w->makeKeyAndOrderFront(nullptr);

    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(50, 50), w));
    // The pointer is now over b, yet the drag and the release still go to a, which took the press.
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(150, 50), w));
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(150, 50), w));
    EXPECT_EQ(a->log, (std::vector<std::string>{"down", "dragged", "up"}));
    EXPECT_TRUE(b->log.empty());
    // Nothing asked for this directly: the press itself made the accepting view first responder.
    EXPECT_EQ(w->firstResponder(), a.get());
    // The application keeps the mouse location in screen coordinates.
    EXPECT_EQ(QOEvent::mouseLocation(), QOMakePoint(150, 50));
}

TEST_F(ToolkitWindow, AClickInAnInactiveWindowFirstMakesItKey) {
    QOStrong<QOWindow> back = MakeWindow(QOMakeRect(0, 0, 200, 200));
    QOStrong<QOWindow> front = MakeWindow(QOMakeRect(300, 0, 200, 200));
    QOStrong<TWView> v = MakeView<TWView>(QOMakeRect(0, 0, 100, 100));
    back->contentView()->addSubview(v);
    back->makeKeyAndOrderFront(nullptr);
    // Shown last, so the other window is now inactive while its view can still be clicked.
    front->makeKeyAndOrderFront(nullptr);

    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(50, 50), back));
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(50, 50), back));
    EXPECT_TRUE(back->isKeyWindow());
    EXPECT_EQ(QOApp->_orderedWindows().front().get(), back.get());
    EXPECT_EQ(v->log, (std::vector<std::string>{"up"})); // the down only activated the window

    // Makes the back window inactive again. This time the view accepts the first click, so the
    // press that activates the window is delivered to the view as well.
    front->makeKeyAndOrderFront(nullptr);
    v->firstMouse = true;
    v->log.clear();
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(50, 50), back));
    EXPECT_EQ(v->log, (std::vector<std::string>{"down"}));
}

TEST_F(ToolkitWindow, CommandKeysTryKeyEquivalentsBeforeTheFirstResponder) {
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 200, 200));
    QOStrong<TWView> focus = MakeView<TWView>(QOMakeRect(0, 0, 50, 50));
    QOStrong<TWView> button = MakeView<TWView>(QOMakeRect(50, 0, 50, 50));
    w->contentView()->addSubview(focus);
    w->contentView()->addSubview(button);
    w->makeKeyAndOrderFront(nullptr);
    // Plain key presses go to this view. The other one can hear of a key only through the search
    // for key equivalents.
    w->makeFirstResponder(focus);

    QOApp->sendEvent(Key(u'x'));
    EXPECT_EQ(focus->log, (std::vector<std::string>{"key:x"}));
    EXPECT_TRUE(button->log.empty()); // no key equivalents without Command

    focus->log.clear();
    QOApp->sendEvent(Key(u's', QOEventModifierFlagCommand));
    EXPECT_EQ(button->log, (std::vector<std::string>{"equivalent:s"}));
    // Both views are offered the equivalent and decline. Only then does the press reach the first
    // responder as an ordinary key.
    EXPECT_EQ(focus->log, (std::vector<std::string>{"equivalent:s", "key:s"}));

    focus->log.clear();
    button->log.clear();
    button->takesEquivalent = true;
    QOApp->sendEvent(Key(u's', QOEventModifierFlagCommand));
    // The button took the equivalent, so the "key:s" entry is missing this time, though the first
    // responder was offered the key as before.
    EXPECT_EQ(focus->log, (std::vector<std::string>{"equivalent:s"}));
    // Key events with no key window go nowhere.
    w->orderOut(nullptr);
    focus->log.clear();
    QOApp->sendEvent(Key(u'x'));
    EXPECT_TRUE(focus->log.empty());
}

TEST_F(ToolkitWindow, TrackingAreasReportEnteringLeavingAndMoving) {
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 200, 200));
    // The view fills just the lower half of the content, which leaves (150, 150) inside the window
    // but outside both tracking areas.
    QOStrong<TWView> v = MakeView<TWView>(QOMakeRect(0, 0, 200, 100));
    w->contentView()->addSubview(v);
    w->makeKeyAndOrderFront(nullptr);
    // Builds an area owned by the view, attaches it, and stores the name that TWView::Name reads
    // back from the events. The strong reference it returns keeps an area usable after it has been
    // removed from the view.
    auto area = [&](QORect r, QOTrackingAreaOptions o, const char* name) {
        QODictionary* info =
            QODictionary::dictionaryWithObject_forKey(QOString::stringWithUTF8String(name), QOSTR("name"));
        QOStrong<QOTrackingArea> a = QOStrong<QOTrackingArea>::Adopt(
            (new QOTrackingArea)->initWithRect_options_owner_userInfo(r, o, v.get(), info));
        v->addTrackingArea(a);
        return a;
    };
    QOStrong<QOTrackingArea> left =
        area(QOMakeRect(0, 0, 100, 100), QOTrackingMouseEnteredAndExited | QOTrackingActiveAlways, "left");
    // Unlike the left area this one also asks for moves, and it works only while the window is
    // key, which it is here.
    QOStrong<QOTrackingArea> right =
        area(QOMakeRect(100, 0, 100, 100),
             QOTrackingMouseEnteredAndExited | QOTrackingMouseMoved | QOTrackingActiveInKeyWindow, "right");

    // The first move enters the left area. The second stays inside it and reports nothing, as that
    // area did not ask for moves. The third leaves left before entering right and also counts as a
    // move; the move event carries no named area, hence "moved:?". The fourth leaves right.
    QOApp->sendEvent(Mouse(QOEventTypeMouseMoved, QOMakePoint(50, 50), w));
    QOApp->sendEvent(Mouse(QOEventTypeMouseMoved, QOMakePoint(60, 50), w));
    QOApp->sendEvent(Mouse(QOEventTypeMouseMoved, QOMakePoint(150, 50), w));
    QOApp->sendEvent(Mouse(QOEventTypeMouseMoved, QOMakePoint(150, 150), w));
    EXPECT_EQ(v->log, (std::vector<std::string>{"entered:left", "exited:left", "entered:right", "moved:?",
                                                "exited:right"}));
    // Dragging does not track unless the area asks for it.
    v->log.clear();
    // The pointer goes from outside both areas to a point inside the left one, and still no
    // "entered:left" is recorded.
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(50, 50), w));
    EXPECT_EQ(v->log, (std::vector<std::string>{"dragged"}));
    EXPECT_EQ(v->trackingAreas()->count(), 2u);
    // Removal also clears the area's link to its view, which can be checked because the test still
    // holds the area.
    v->removeTrackingArea(left);
    EXPECT_EQ(left->_view(), nullptr);
    EXPECT_EQ(v->trackingAreas()->count(), 1u);
}

TEST_F(ToolkitWindow, LiveResizeTellsTheViewsAndTheObservers) {
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<TWNotes> notes = Make<TWNotes>();
    notes->watch(w);
    EXPECT_FALSE(w->contentView()->inLiveResize());
    w->_startLiveResize();
    // The state belongs to the window, and the content view answers from it. The start and the end
    // must be called as a pair for the flag to fall again.
    EXPECT_TRUE(w->contentView()->inLiveResize());
    w->_endLiveResize();
    EXPECT_FALSE(w->inLiveResize());
    // The list is not filtered, so a live resize that changes no size must post these two names
    // and nothing else.
    EXPECT_EQ(notes->names, (std::vector<std::string>{"QOWindowWillStartLiveResizeNotification",
                                                      "QOWindowDidEndLiveResizeNotification"}));
}

} // namespace
