/*
 * Tests a view's size limits, flags, move notifications and frame animations, two ways of drawing
 * a background, and a helper that animates a borrowed view. Test classes count the calls that
 * reach them, and a recorder collects the notifications posted for one view. The animation tests
 * follow one path: a delegate together with the layer flag puts animations on the view, the
 * animations report to the delegate, and taking them away ends the hold on it. Inner pools and
 * weak pointers show who keeps an object alive, while a fake clock drives the timing.
 */
#include "Shared/Tavin/RV_TView.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// -- Fixtures.

// Counts the size requests that reach the view.
class RVTestSizedView : public RV_TView {
    QO_CLASS(RVTestSizedView, RV_TView)
public:
    // Counts before the size is clamped, so it shows how often a size was sent and not whether the
    // frame changed.
    int frameSizeCalls = 0;
    void setFrameSize(QOSize size) override {
        ++frameSizeCalls;
        RV_TView::setFrameSize(size);
    }
};
QO_DEFINE_CLASS(RVTestSizedView, RV_TView)
QO_END_CLASS

// Hears the animation callbacks (it answers both selectors).
class RVTestAnimationListener : public QOObject, public QOAnimationDelegate {
    QO_CLASS(RVTestAnimationListener, QOObject)
public:
    int starts = 0;
    int stops = 0;
    bool lastFinished = false;
    void animationDidStart(QOAnimation*) override { ++starts; }
    void animationDidStop_finished(QOAnimation*, bool finished) override {
        ++stops;
        lastFinished = finished;
    }
};
QO_DEFINE_CLASS(RVTestAnimationListener, QOObject)
QO_METHOD(animationDidStart, "animationDidStart:")
QO_METHOD(animationDidStop_finished, "animationDidStop:finished:")
QO_ADOPTS(QOAnimationDelegate)
QO_END_CLASS

// Adopts the protocol but answers neither callback.
class RVTestSilentDelegate : public QOObject, public QOAnimationDelegate {
    // The start callback is overridden in C++ but not registered as a method, so a query for its
    // selector answers no. A caller that relied on the adopted protocol alone would still reach
    // the override, and calls would show it.
    QO_CLASS(RVTestSilentDelegate, QOObject)
public:
    int calls = 0;
    void animationDidStart(QOAnimation*) override { ++calls; }
};
QO_DEFINE_CLASS(RVTestSilentDelegate, QOObject)
QO_ADOPTS(QOAnimationDelegate)
QO_END_CLASS

template <class T> TAutoRef<T*> Make(QORect frame = QOMakeRect(0, 0, 50, 50)) {
    return TAutoRef<T*>(static_cast<T*>((new T)->initWithFrame(frame)));
}

template <class T> TAutoRef<T*> New() {
    return TAutoRef<T*>(static_cast<T*>((new T)->init()));
}

// The caller owns the window through the TAutoRef and must keep it for as long as recorded window
// pointers are compared with it.
TAutoRef<QOWindow*> MakeWindow() {
    return TAutoRef<QOWindow*>(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 300, 200), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, true));
}

// Records every notification posted with the view as object.
class NoteRecorder {
public:
    struct Note {
        std::string name;
        bool hasUserInfo;
        QOObject* newWindow;
        QOObject* newSuperview;
    };
    // A null name means any notification, limited to those whose object is this view. The block
    // captures this, so a recorder has to stay where it was made; copying or moving it would leave
    // the block writing to the old one.
    explicit NoteRecorder(QOView* view) {
        fToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            nullptr, view, [this](QONotification* note) {
                QODictionary* info = note->userInfo();
                // The user info may be missing altogether, so the two lookups are guarded and give
                // null then. The stored pointers hold no reference and are good only while the
                // test keeps the window and the superview.
                fNotes.push_back(
                    {note->name()->UTF8String(), info != nullptr,
                     info ? info->objectForKey(kViewWillMoveToWindowNotificationNewWindowKey) : nullptr,
                     info ? info->objectForKey(kViewWillMoveToSuperviewNotificationNewSuperviewKey)
                          : nullptr});
            });
    }
    // Without this the centre would go on calling a block whose recorder is gone.
    ~NoteRecorder() { QONotificationCenter::defaultCenter()->removeObserver(fToken); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Note& n : fNotes)
            names.push_back(n.name);
        return names;
    }
    const std::vector<Note>& Notes() const { return fNotes; }
    void Clear() { fNotes.clear(); }

private:
    QOObject* fToken = nullptr;
    std::vector<Note> fNotes;
};

QODictionary* Animations(QOView* view) {
    return view->animations();
}

// Null covers both a view without a dictionary and a key without an animation, so callers test the
// result before using it.
QOAnimation* AnimationFor(QOView* view, const char* key) {
    QODictionary* animations = view->animations();
    return animations ? qo_cast<QOAnimation>(animations->objectForKey(QOString::stringWithUTF8String(key)))
                      : nullptr;
}

// -- Sizes.

TEST(TavinView, FrameAndBoundsSizesAreClampedToTheLimits) {
    QOAutoreleasePool pool;
    struct Case {
        QOSize min, max, requested, expected;
    } cases[] = {
        {{20, 20}, {100, 100}, {10, 10}, {20, 20}},
        {{20, 20}, {100, 100}, {500, 50}, {100, 50}},
        {{20, 20}, {100, 100}, {60, 100}, {60, 100}},
        // A minimum above the maximum: below the minimum gives the minimum, above it the maximum.
        {{50, 50}, {30, 30}, {40, 10}, {50, 50}},
        {{50, 50}, {30, 30}, {60, 70}, {30, 30}},
    };
    // Width and height are limited separately: 500x50 with a maximum of 100 gives 100x50. The
    // minimum is checked first and settles the matter: with minimum 50 and maximum 30, a width of
    // 40 is below 50 and becomes 50, while 60 passes the minimum, exceeds 30 and becomes 30.
    // Bounds must follow the same rule as the frame.
    for (const Case& c : cases) {
        auto view = Make<RV_TView>();
        view->setMaxSize(c.max);
        view->setMinSize(c.min);
        view->setFrameSize(c.requested);
        EXPECT_EQ(view->frame().size, c.expected)
            << "frame " << c.requested.width << "x" << c.requested.height;
        view->setBoundsSize(c.requested);
        EXPECT_EQ(view->bounds().size, c.expected)
            << "bounds " << c.requested.width << "x" << c.requested.height;
    }
}

TEST(TavinView, DefaultLimitsLeaveEverySizeAlone) {
    QOAutoreleasePool pool;
    auto view = Make<RV_TView>(QOMakeRect(0, 0, 12.5, 7));
    EXPECT_EQ(view->maxSize(),
              QOMakeSize(std::numeric_limits<double>::max(), std::numeric_limits<double>::max()));
    EXPECT_EQ(view->minSize(), QOZeroSize);
    EXPECT_EQ(view->frame().size, QOMakeSize(12.5, 7)); // the initialiser's frame is not clamped to zero
    // Both values lie within the default limits and come back unchanged, so neither very large nor
    // fractional sizes are altered.
    view->setFrameSize({1e300, 0.25});
    EXPECT_EQ(view->frame().size, QOMakeSize(1e300, 0.25));
}

TEST(TavinView, SettingALimitRoundsTheMinimumAndReclampsAtOnce) {
    QOAutoreleasePool pool;
    auto view = Make<RVTestSizedView>(QOMakeRect(0, 0, 5, 50));
    // Starts the count afresh, so sizes set during initialisation do not matter to the
    // expectations below.
    view->frameSizeCalls = 0;

    // The minimum is rounded up, so 10.2 and 10.7 both become 11. The width of 5 then grows to 11
    // while the height of 50 stays, and a single setFrameSize carries both.
    view->setMinSize({10.2, 10.7});
    EXPECT_EQ(view->minSize(), QOMakeSize(11, 11));
    EXPECT_EQ(view->frame().size, QOMakeSize(11, 50));
    EXPECT_EQ(view->frameSizeCalls, 1);

    // The same minimum after rounding changes nothing and sends nothing.
    view->setMinSize({10.9, 10.01});
    EXPECT_EQ(view->frameSizeCalls, 1);

    // Only the height is over its limit: 50 becomes 40.5 and the width stays 11. Setting the same
    // maximum again must not send another size.
    view->setMaxSize({30.5, 40.5}); // no rounding for the maximum
    EXPECT_EQ(view->maxSize(), QOMakeSize(30.5, 40.5));
    EXPECT_EQ(view->frame().size, QOMakeSize(11, 40.5));
    EXPECT_EQ(view->frameSizeCalls, 2);
    view->setMaxSize({30.5, 40.5});
    EXPECT_EQ(view->frameSizeCalls, 2);
}

// -- Flags.

TEST(TavinView, FlagsAreStoredAndAnswered) {
    QOAutoreleasePool pool;
    auto view = Make<RV_TView>();
    EXPECT_FALSE(view->isFlipped());
    EXPECT_FALSE(view->isOpaque());
    EXPECT_FALSE(view->allowsVibrancy());
    // The event may be null, because the answer comes from the stored flag.
    EXPECT_FALSE(view->shouldDelayWindowOrderingForEvent(nullptr));

    view->setIsFlipped(true);
    view->setIsOpaque(true);
    view->setShouldBeVibrant(true);
    view->setDelayWindowOrderingOnClickThrough(true);
    EXPECT_TRUE(view->isFlipped());
    EXPECT_TRUE(view->isOpaque());
    EXPECT_TRUE(view->allowsVibrancy());
    EXPECT_TRUE(view->shouldDelayWindowOrderingForEvent(nullptr));
}

// -- Notifications.

TEST(TavinView, MovesAreAnnouncedAroundThePlatformHooks) {
    QOAutoreleasePool pool;
    auto window = MakeWindow();
    auto view = Make<RV_TView>();
    NoteRecorder notes(view);

    window->contentView()->addSubview(view);
    // The order is nested: the superview pair encloses the window pair. Comparing the full list
    // also rules out extra notifications during the move.
    EXPECT_EQ(notes.Names(), (std::vector<std::string>{
                                 "ViewWillMoveToSuperviewNotification", "ViewWillMoveToWindowNotification",
                                 "ViewDidMoveToWindowNotification", "ViewDidMoveToSuperviewNotification"}));
    ASSERT_EQ(notes.Notes().size(), 4u);
    EXPECT_EQ(notes.Notes()[0].newSuperview, window->contentView());
    EXPECT_EQ(notes.Notes()[1].newWindow, window.get());
    EXPECT_FALSE(notes.Notes()[2].hasUserInfo);
    EXPECT_FALSE(notes.Notes()[3].hasUserInfo);

    notes.Clear();
    view->removeFromSuperview();
    ASSERT_EQ(notes.Notes().size(), 4u);
    // Moving to no window and no superview carries no user info at all.
    EXPECT_EQ(notes.Notes()[0].name, "ViewWillMoveToSuperviewNotification");
    EXPECT_FALSE(notes.Notes()[0].hasUserInfo);
    EXPECT_EQ(notes.Notes()[1].name, "ViewWillMoveToWindowNotification");
    EXPECT_FALSE(notes.Notes()[1].hasUserInfo);
}

TEST(TavinView, ClassOperationsPostForAnyView) {
    QOAutoreleasePool pool;
    auto window = MakeWindow();
    auto plain = Make<QOView>();
    auto superview = Make<QOView>();
    // This view is a plain QOView that is never moved, so what is recorded comes from the class
    // operations alone. They report the window or superview they are given without comparing it
    // with where the view really is.
    NoteRecorder notes(plain);
    struct Case {
        const char* what;
        std::function<void()> post;
        const char* name;
        bool hasUserInfo;
    } cases[] = {
        {"window", [&] { RV_TView::notifyView_willMoveToWindow(plain, window); },
         "ViewWillMoveToWindowNotification", true},
        {"no window", [&] { RV_TView::notifyView_willMoveToWindow(plain, nullptr); },
         "ViewWillMoveToWindowNotification", false},
        {"did window", [&] { RV_TView::notifyViewDidMoveToWindow(plain); }, "ViewDidMoveToWindowNotification",
         false},
        {"superview", [&] { RV_TView::notifyView_willMoveToSuperview(plain, superview); },
         "ViewWillMoveToSuperviewNotification", true},
        {"no superview", [&] { RV_TView::notifyView_willMoveToSuperview(plain, nullptr); },
         "ViewWillMoveToSuperviewNotification", false},
        {"did superview", [&] { RV_TView::notifyViewDidMoveToSuperview(plain); },
         "ViewDidMoveToSuperviewNotification", false},
        {"backing", [&] { RV_TView::notifyViewDidChangeBackingProperties(plain); },
         "ViewDidChangeBackingPropertiesNotification", false},
    };
    // Clearing first makes the count of 1 belong to this case alone, so an operation that posted
    // twice would fail.
    for (const Case& c : cases) {
        notes.Clear();
        c.post();
        ASSERT_EQ(notes.Notes().size(), 1u) << c.what;
        EXPECT_EQ(notes.Notes()[0].name, c.name) << c.what;
        EXPECT_EQ(notes.Notes()[0].hasUserInfo, c.hasUserInfo) << c.what;
    }
    // The cases above only ask whether there is user info; these two calls check that it holds the
    // very object passed in.
    notes.Clear();
    RV_TView::notifyView_willMoveToWindow(plain, window);
    EXPECT_EQ(notes.Notes()[0].newWindow, window.get());
    notes.Clear();
    RV_TView::notifyView_willMoveToSuperview(plain, superview);
    EXPECT_EQ(notes.Notes()[0].newSuperview, superview.get());
}

TEST(TavinView, KeyStateChangeIsAnnouncedOnlyInsideAWindow) {
    QOAutoreleasePool pool;
    auto view = Make<RV_TView>();
    NoteRecorder notes(view);
    // Both ways of announcing the change, the view's own hook and the class operation, must stay
    // silent while the view has no window.
    view->_windowChangedKeyState();
    RV_TView::notifyWindowChangedKeyState(view);
    EXPECT_TRUE(notes.Names().empty());

    auto window = MakeWindow();
    window->contentView()->addSubview(view);
    // Drops the notifications of the move into the window, so that only the key state change is
    // compared.
    notes.Clear();
    view->_windowChangedKeyState();
    EXPECT_EQ(notes.Names(), (std::vector<std::string>{"WindowDidChangeKeyStateNotification"}));
    view->viewDidChangeBackingProperties();
    EXPECT_EQ(notes.Names().back(), "ViewDidChangeBackingPropertiesNotification");
    // The window was declared last and is destroyed first. Taking the view out here makes it leave
    // while window, view and recorder all still exist.
    view->removeFromSuperview();
}

// -- Frame animations for a delegate.

TEST(TavinView, FrameAnimationsFollowTheDelegateAndTheLayerFlag) {
    QOAutoreleasePool pool;
    auto view = Make<RV_TView>();
    auto delegate = New<RVTestAnimationListener>();

    // Not layer-backed: setting a delegate installs nothing.
    view->setAnimationDelegate(delegate);
    // The listener has two bases, so its address as a delegate can differ from its address as an
    // object. The cast makes both sides the same kind of pointer.
    EXPECT_EQ(view->animationDelegate(), static_cast<QOAnimationDelegate*>(delegate.get()));
    ASSERT_NE(Animations(view), nullptr);
    EXPECT_EQ(Animations(view)->count(), 0u);

    // Another animation the view already has is kept by the deep copy.
    QOMutableDictionary* existing = QOMutableDictionary::dictionary();
    // Puts an unrelated entry in the dictionary before the layer flag is set, so that adding the
    // frame animations can be told from replacing the dictionary. The expected total is 3: this
    // one and the two frame keys.
    existing->setObject_forKey(QOBasicAnimation::animation(), QOSTR("alphaValue"));
    view->setAnimations(existing);

    view->setWantsLayer(true);
    EXPECT_TRUE(view->wantsLayer());
    QOAnimation* size = AnimationFor(view, "frameSize");
    QOAnimation* origin = AnimationFor(view, "frameOrigin");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size, origin); // one animation for both keys
    EXPECT_TRUE(size->isKindOfClass(QOBasicAnimation::Class()));
    // The animation holds the delegate as an object, so this comparison needs no cast to the
    // protocol.
    EXPECT_EQ(size->delegateObject(), delegate.get());
    EXPECT_NE(AnimationFor(view, "alphaValue"), nullptr);
    EXPECT_EQ(Animations(view)->count(), 3u);

    // Turning the flag off empties the whole dictionary, including the "alphaValue" entry that the
    // test put there itself.
    view->setWantsLayer(false);
    EXPECT_FALSE(view->wantsLayer());
    EXPECT_EQ(Animations(view)->count(), 0u);
}

TEST(TavinView, AGoneDelegateLeavesNoAnimations) {
    QOAutoreleasePool pool;
    auto view = Make<RV_TView>();
    // Here the layer flag comes before the delegate, the reverse of the previous test, and the two
    // frame animations must still appear.
    view->setWantsLayer(true);
    {
        auto delegate = New<RVTestAnimationListener>();
        view->setAnimationDelegate(delegate);
        EXPECT_EQ(Animations(view)->count(), 2u);
        view->setAnimations(nullptr); // the animations no longer keep the delegate alive
    }
    // The view must not keep its delegate alive. With the animations and the local reference gone,
    // it answers null.
    EXPECT_EQ(view->animationDelegate(), nullptr);
    // Setting the flag again gives the view an occasion to install its animations. Without a
    // delegate the count has to stay 0.
    view->setWantsLayer(true);
    EXPECT_EQ(Animations(view)->count(), 0u);
}

// -- Drawing flavours.

TEST(TavinView, DrawRectViewFillsTheDirtyRectangleWithItsBackground) {
    QOAutoreleasePool pool;
    auto view = Make<RV_TDrawRectView>(QOMakeRect(0, 0, 4, 4));
    // The row length is passed as 0 and left to the context, so the code below asks for it instead
    // of assuming 16 bytes for four pixels.
    TAutoRef<GXContextRef> bitmap(GXBitmapContextCreate(nullptr, 4, 4, 8, 0, nullptr, kGXBitmapInfoNative));
    // Gives the address of the first of a pixel's four bytes. The pointer leads into the bitmap's
    // own memory and is valid only while the bitmap exists.
    auto pixel = [&](int x, int y) {
        const uint8_t* data = static_cast<const uint8_t*>(GXBitmapContextGetData(bitmap));
        return data + y * GXBitmapContextGetBytesPerRow(bitmap) + x * 4;
    };
    QOGraphicsContext* context = QOGraphicsContext::graphicsContextWithGXContext_flipped(bitmap, false);

    // The current context is shared state, so each drawing is enclosed by a save and a restore;
    // otherwise later drawing could land in this bitmap.
    QOGraphicsContext::saveGraphicsState(QOClassMsg{});
    QOGraphicsContext::setCurrentContext(context);
    view->drawRect(QOMakeRect(0, 0, 4, 4)); // no colour: nothing drawn
    QOGraphicsContext::restoreGraphicsState(QOClassMsg{});
    EXPECT_EQ(pixel(0, 0)[3], 0);

    view->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1));
    QOGraphicsContext::saveGraphicsState(QOClassMsg{});
    QOGraphicsContext::setCurrentContext(context);
    view->drawRect(QOMakeRect(0, 0, 2, 4)); // the left half only
    QOGraphicsContext::restoreGraphicsState(QOClassMsg{});
    // Native layout: blue, green, red, alpha.
    EXPECT_EQ(pixel(0, 0)[2], 255);
    EXPECT_EQ(pixel(0, 0)[3], 255);
    // Column 3 lies outside the dirty rectangle, which covers columns 0 and 1, so its alpha stays
    // 0. A fill of the whole bounds would fail here.
    EXPECT_EQ(pixel(3, 0)[3], 0);
}

TEST(TavinView, UpdateLayerViewDrawsThroughItsLayer) {
    QOAutoreleasePool pool;
    auto view = Make<RV_TUpdateLayerView>();
    // These settings must hold right after initialisation, since the test has set none of them.
    EXPECT_TRUE(view->wantsLayer());
    EXPECT_TRUE(view->wantsUpdateLayer());
    EXPECT_EQ(view->layerContentsRedrawPolicy(), QOViewLayerContentsRedrawOnSetNeedsDisplay);
    ASSERT_NE(view->layer(), nullptr);

    QOColor* red = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    view->setBackgroundColor(red);
    EXPECT_TRUE(view->needsDisplay());
    // Called directly, so the test does not depend on a display pass. The colour reaches the layer
    // here and not in setBackgroundColor, which only asks for display.
    view->updateLayer();
    EXPECT_EQ(view->layer()->backgroundColor(), red);

    // An equal colour (another object) does not ask for display.
    view->_clearDirtyRegion();
    view->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1));
    EXPECT_FALSE(view->needsDisplay());
    view->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1));
    EXPECT_TRUE(view->needsDisplay());

    // Nil asks for display but leaves the layer's colour as it was.
    view->_clearDirtyRegion();
    view->setBackgroundColor(nullptr);
    EXPECT_TRUE(view->needsDisplay());
    view->updateLayer();
    // Still red and not blue: the blue colour was set without an updateLayer after it, so it never
    // reached the layer, and nil does not clear what is there.
    EXPECT_EQ(view->layer()->backgroundColor(), red);
}

// -- The animation helper, on the fake clock.

class TavinViewAnimationHelper : public rovantest::FakeClockTest {};

TEST_F(TavinViewAnimationHelper, AnimatesOneFrameChangeAndGivesTheViewBack) {
    QOAutoreleasePool pool;
    auto view = Make<QOView>(QOMakeRect(0, 0, 10, 10));
    auto listener = New<RVTestAnimationListener>();
    TQOWeakPtr<RV_TViewAnimationHelper> weakHelper;
    {
        QOAutoreleasePool inner;
        // The helper is left to the inner pool and the test keeps only a weak pointer, so once
        // this block ends something else has to hold it.
        RV_TViewAnimationHelper* helper = RV_TViewAnimationHelper::animationHelperWithView(view);
        helper->setDelegate(listener);
        weakHelper = TQOWeakPtr<RV_TViewAnimationHelper>(helper);
        EXPECT_EQ(helper->view(), view.get());
    }
    // Locking autoreleases: each look at the helper gets a pool of its own.
    auto helperAlive = [&] {
        QOAutoreleasePool scope;
        return weakHelper.Lock() != nullptr;
    };
    // The animations keep the helper alive; the view is layer-backed for the animation.
    ASSERT_TRUE(helperAlive());
    // The view was not layer-backed before, so the helper must have turned this on, and it has to
    // turn it off again at the end.
    EXPECT_TRUE(view->wantsLayer());
    ASSERT_NE(AnimationFor(view, "frameSize"), nullptr);
    EXPECT_EQ(Animations(view)->count(), 2u);
    {
        QOAutoreleasePool scope;
        // The helper itself is the animations' delegate, and it passes the callbacks on to the
        // listener. The lock needs this pool, or its reference would keep the helper alive past
        // the final check.
        EXPECT_EQ(AnimationFor(view, "frameSize")->delegateObject(), weakHelper.Lock());
    }

    {
        // The change has to be made through the animator and inside the group's scope, so that it
        // runs as an animation with the group's duration of 0.3.
        StCoreAnimationGrouper group(0.3, {}, true);
        view->animator()->setFrameSize({100, 40});
    }
    // At 0.1 the animation has started but not ended. The next spin brings the total to 0.6, past
    // 0.3, so the stop must have arrived. The fake clock keeps these margins independent of the
    // machine's speed.
    rovantest::SpinMainRunLoopFor(0.1);
    EXPECT_EQ(listener->starts, 1);
    EXPECT_EQ(listener->stops, 0);
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(listener->stops, 1);
    EXPECT_TRUE(listener->lastFinished);
    EXPECT_EQ(view->frame().size, QOMakeSize(100, 40));

    // After the stop: the view has its old layer flag, no animations, and the helper is gone.
    EXPECT_FALSE(view->wantsLayer());
    // Removing the animations also removes the last hold on the helper, which is why the next
    // check finds it gone.
    EXPECT_EQ(Animations(view)->count(), 0u);
    EXPECT_FALSE(helperAlive());
}

TEST(TavinViewAnimationHelperViews, SwitchingViewsRestoresEachViewsLayerFlag) {
    QOAutoreleasePool pool;
    auto first = Make<QOView>();
    auto second = Make<QOView>();
    // The two views start with different flags, so restoring a flag can be told from simply
    // switching it off.
    second->setWantsLayer(true);
    auto helper = New<RV_TViewAnimationHelper>();

    helper->setView(first);
    EXPECT_TRUE(first->wantsLayer());
    // Setting the same view again keeps the flag it had before the helper took it over.
    helper->setView(first);
    // The first view must return to false. Had the repeated setView saved the flag anew, it would
    // have saved the true that the helper set, and the view would stay layer-backed.
    helper->setView(second);
    EXPECT_FALSE(first->wantsLayer());
    EXPECT_EQ(Animations(first)->count(), 0u);
    EXPECT_EQ(Animations(second)->count(), 2u);

    // Letting go of the view restores its own flag, true in this case, but removes the animations
    // all the same.
    helper->setView(nullptr);
    EXPECT_TRUE(second->wantsLayer());
    EXPECT_EQ(Animations(second)->count(), 0u);
    EXPECT_EQ(helper->view(), nullptr);
}

TEST(TavinViewAnimationHelperViews, CallbacksReachOnlyADelegateThatAnswersThem) {
    QOAutoreleasePool pool;
    auto view = Make<QOView>();
    auto silent = New<RVTestSilentDelegate>();
    auto helper = New<RV_TViewAnimationHelper>();
    helper->setView(view);
    helper->setDelegate(silent);
    // Calls the helper directly with no animation, so no run loop is needed. It must ask whether
    // the delegate answers the selector before calling it, or calls would become 1.
    helper->animationDidStart(nullptr);
    EXPECT_EQ(silent->calls, 0);
    // The stop releases the view even though the delegate does not answer this callback, so the
    // clean-up cannot depend on the forwarding.
    helper->animationDidStop_finished(nullptr, true);
    EXPECT_EQ(helper->view(), nullptr);
}

} // namespace
