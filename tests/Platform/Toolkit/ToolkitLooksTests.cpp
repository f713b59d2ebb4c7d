// Progress indicators moving on the fake clock, image views without a tracking loop, view
// shadows (through the layer or the context) and accessibility hit tests and role descriptions.
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Toolkit/QOProgressIndicator.h"
#include "Platform/Toolkit/QOViewController.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

using drawingtest::PixelAt;
using toolkittest::Adopt;
using toolkittest::MakeView;

namespace {

// Records the mouse handlers in the order they run.
class TLkImageView : public QOImageView {
    QO_CLASS(TLkImageView, QOImageView)
public:
    // None of the three handlers calls QOImageView's version, so the log shows what the window
    // dispatches, with no handling by the base class mixed in.
    void mouseDown(QOEvent*) override { log.push_back("down"); }
    void mouseDragged(QOEvent*) override { log.push_back("dragged"); }
    void mouseUp(QOEvent*) override { log.push_back("up"); }
    // Counts the call and still forwards it, because the test also reads the picture back through
    // image().
    void setImage(QOImage* image) override {
        ++sets;
        QOImageView::setImage(image);
    }
    std::vector<std::string> log;
    int sets = 0;
};
QO_DEFINE_CLASS(TLkImageView, QOImageView)
QO_END_CLASS

// Fills its bounds with opaque red.
class TLkRedView : public QOView {
    QO_CLASS(TLkRedView, QOView)
public:
    // Ignores the rectangle passed in and paints the whole bounds, so a pixel sampled inside the
    // view is red whatever part was asked for.
    void drawRect(QORect) override {
        GXContextSetRGBFillColor(QOGraphicsContext::currentContext()->GXContext(), 1, 0, 0, 1);
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), bounds());
    }
};
QO_DEFINE_CLASS(TLkRedView, QOView)
QO_END_CLASS

// Counts awakeFromNib.
class TLkAwake : public QOObject {
    QO_CLASS(TLkAwake, QOObject)
public:
    // Declared without override and listed by name with QO_METHOD below, which ties it to the
    // selector "awakeFromNib".
    void awakeFromNib() { ++awoken; }
    int awoken = 0;
};
QO_DEFINE_CLASS(TLkAwake, QOObject)
QO_METHOD(awakeFromNib, "awakeFromNib")
QO_END_CLASS

using ToolkitLooks = toolkittest::ToolkitFakeClockFixture;

} // namespace

TEST_F(ToolkitLooks, IndicatorsMoveOnlyWhileAnimatingInAWindow) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {100, 100}});
    auto spinner = MakeView<QOProgressIndicator>({{10, 10}, {32, 32}});
    spinner->setStyle(QOProgressIndicatorStyleSpinning);
    // Started outside a window: it waits, then moves once it is in one.
    spinner->startAnimation(nullptr);
    EXPECT_FALSE(spinner->_isMoving());
    window->contentView()->addSubview(spinner);
    EXPECT_TRUE(spinner->_isMoving());
    // The clock is the fixture's fake one. The limits on the phase are loose, so the check does
    // not depend on exactly how many frames fall within the quarter second.
    rovantest::SpinMainRunLoopFor(0.25);
    const double early = spinner->_phase();
    EXPECT_GT(early, 0.1);
    EXPECT_LT(early, 0.4);
    rovantest::SpinMainRunLoopFor(1.0); // the next cycle runs on
    EXPECT_TRUE(spinner->_isMoving());
    // Out of the window it stops; stopped it stays still.
    spinner->removeFromSuperview();
    EXPECT_FALSE(spinner->_isMoving());
    // No second startAnimation here: the request made at the start outlives the removal, and being
    // in a window again is enough to resume.
    window->contentView()->addSubview(spinner);
    EXPECT_TRUE(spinner->_isMoving());
    spinner->stopAnimation(nullptr);
    EXPECT_FALSE(spinner->_isMoving());
    // Read after the stop and compared for exact equality later, so a single late frame would fail
    // the test even though the view is still in its window.
    const double still = spinner->_phase();
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(spinner->_phase(), still);

    // A determinate bar never moves; becoming indeterminate while animating starts it.
    auto bar = MakeView<QOProgressIndicator>({{10, 50}, {80, 10}});
    bar->setIndeterminate(false);
    window->contentView()->addSubview(bar);
    // The request is remembered although a determinate bar does not move. That is why
    // setIndeterminate(true) alone sets it going below.
    bar->startAnimation(nullptr);
    EXPECT_FALSE(bar->_isMoving());
    bar->setIndeterminate(true);
    EXPECT_TRUE(bar->_isMoving());
    bar->setIndeterminate(false);
    EXPECT_FALSE(bar->_isMoving());
}

TEST_F(ToolkitLooks, ImageViewsSeeEachMouseEventAndSetImagesThroughTheOverride) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {100, 100}});
    auto view = MakeView<TLkImageView>({{0, 0}, {100, 100}});
    // As the content view of a 100 by 100 window, the view covers the points of all three events.
    window->setContentView(view);
    window->makeKeyAndOrderFront(nullptr);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, {10, 10}, window));
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {20, 10}, window));
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseUp, {20, 10}, window));
    EXPECT_EQ(view->log, (std::vector<std::string>{"down", "dragged", "up"}));
    // The handler draws nothing; the test compares the image by pointer and not by its pixels.
    QOImage* image =
        QOImage::imageWithSize_flipped_drawingHandler({4, 4}, false, [](QORect) { return true; });
    // The value has to arrive through the virtual setImage. A count of 0 would mean the override
    // was bypassed, and 2 that the image was set twice.
    view->setObjectValue(image);
    EXPECT_EQ(view->sets, 1);
    EXPECT_EQ(view->image(), image);
    view->setRejectsMultiFileDrops(true);
    EXPECT_TRUE(view->rejectsMultiFileDrops());
    window->orderOut(nullptr);
}

TEST_F(ToolkitLooks, ViewShadowsDrawThroughTheContextOrTheLayer) {
    QOAutoreleasePool pool;
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_NE(backend, nullptr);
    auto window = toolkittest::MakeWindow({{100, 100}, {100, 100}}, QOWindowStyleMaskBorderless);
    // A known white ground lets the samples tell shadow from no shadow.
    window->setBackgroundColor(QOColor::whiteColor());
    auto plain = MakeView<TLkRedView>({{20, 40}, {20, 20}});
    window->contentView()->addSubview(plain);
    QOShadow* shadow = (new QOShadow)->init();
    // The view covers x 20 to 40 and y 40 to 60, so this offset puts the shadow at x 28 to 48 and
    // y 32 to 52. The sample (45, 36) lies in the shadow but outside the view, and (15, 62) lies
    // outside both.
    shadow->setShadowOffset({8, -8});
    shadow->setShadowColor(QOColor::blackColor());
    plain->setShadow(shadow);
    window->orderFront(nullptr);
    QOBitmapImageRep* picture = backend->imageOfWindow(window);
    ASSERT_NE(picture, nullptr);
    // Below and to the right of the view, its shadow darkens the white; above-left stays white.
    EXPECT_LT(PixelAt(picture, 45, 36).r, 128) << PixelAt(picture, 45, 36);
    EXPECT_EQ(PixelAt(picture, 15, 62), drawingtest::kWhite);
    // This point is also within the shadow's area, so full red shows that the view is painted over
    // its own shadow.
    EXPECT_EQ(PixelAt(picture, 30, 50).r, 255); // the view itself

    // A layer-backed view gives its shadow to its layer, now or when it gets one.
    auto layered = MakeView<TLkRedView>({{60, 40}, {20, 20}});
    // Set before the view has a layer, so the values read below must have been handed over when
    // setWantsLayer created it.
    layered->setShadow(shadow);
    layered->setWantsLayer(true);
    ASSERT_NE(layered->layer(), nullptr);
    EXPECT_EQ(layered->layer()->shadowOffset(), (QOSize{8, -8}));
    EXPECT_FLOAT_EQ(layered->layer()->shadowOpacity(), 1);
    layered->setShadow(nullptr);
    EXPECT_FLOAT_EQ(layered->layer()->shadowOpacity(), 0);
    // Balances the new above; both views have finished with the shadow by this point.
    shadow->release();
    window->orderOut(nullptr);
}

TEST_F(ToolkitLooks, AccessibilityHitTestsAndRoleDescriptions) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {100, 100}}, QOWindowStyleMaskBorderless);
    QOView* content = window->contentView();
    auto group = MakeView({{10, 10}, {60, 60}});
    // The frame is in the group's coordinates, so the leaf spans 15 to 35 in the window and 115 to
    // 135 on screen. The group spans 110 to 170, which puts (120, 120) in both and (150, 150) in
    // the group alone.
    auto leaf = MakeView({{5, 5}, {20, 20}});
    content->addSubview(group);
    group->addSubview(leaf);
    window->orderFront(nullptr);
    // Screen points: the window's content starts at (100, 100).
    EXPECT_EQ(content->accessibilityHitTest({120, 120}),
              static_cast<QOObject*>(content)); // nothing is an element yet
    group->setAccessibilityElement(true);
    // The leaf is under the point but is not an element yet, so the answer is its nearest ancestor
    // that is one.
    EXPECT_EQ(content->accessibilityHitTest({120, 120}), static_cast<QOObject*>(group.get()));
    leaf->setAccessibilityElement(true);
    EXPECT_EQ(content->accessibilityHitTest({120, 120}), static_cast<QOObject*>(leaf.get()));
    EXPECT_EQ(content->accessibilityHitTest({150, 150}), static_cast<QOObject*>(group.get()));
    EXPECT_EQ(content->accessibilityHitTest({500, 500}), nullptr);

    // The last row covers an unknown role, which must give an empty string and not null, since the
    // loop dereferences the result.
    struct Case {
        const char* role;
        const char* description;
    } cases[] = {{"button", "button"},
                 {"checkBox", "check box"},
                 {"radioButton", "radio button"},
                 {"image", "image"},
                 {"nonsense", ""}};
    for (const Case& c : cases) {
        leaf->setAccessibilityRole(QOString::stringWithUTF8String(c.role));
        EXPECT_EQ(leaf->accessibilityRoleDescription()->utf8(), c.description) << c.role;
    }
    window->orderOut(nullptr);
}

TEST_F(ToolkitLooks, InterfaceFilesLoadForAnyOwner) {
    QOAutoreleasePool pool;
    QOObject* seenOwner = nullptr;
    QONibBuilderRegistry::Register("TLkAnyOwner", [&](QOObject* owner, QOBundle*) {
        seenOwner = owner;
        auto* a = new TLkAwake;
        auto* b = new TLkAwake;
        // The array keeps both objects alive, so the two releases that follow give up the
        // builder's own references and leave the array holding them.
        QOArray* made = QOArray::arrayWithObjects({a, b});
        a->release();
        b->release();
        return made;
    });
    // The owner has the same class as the objects made, so a loader that also woke the owner would
    // show up in its count.
    auto owner = toolkittest::MakeObject<TLkAwake>();
    QOArray* top = nullptr;
    ASSERT_TRUE(QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(
        QOSTR("TLkAnyOwner"), QOBundle::libraryBundle(), owner, &top));
    EXPECT_EQ(seenOwner, owner.get());
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->count(), 2u);
    for (QOObject* o : *top)
        EXPECT_EQ(static_cast<TLkAwake*>(o)->awoken, 1);
    EXPECT_EQ(owner->awoken, 0); // the owner is not one of the objects made
    // Starts from a non-null array, so the null checked afterwards must have been written by the
    // failed load.
    top = QOArray::array();
    EXPECT_FALSE(QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(QOSTR("TLkNoSuchNib"),
                                                                                 nullptr, owner, &top));
    EXPECT_EQ(top, nullptr);
    // The builder captures the local seenOwner by reference, so it must not stay registered once
    // the test has returned.
    QONibBuilderRegistry::Unregister("TLkAnyOwner");
}
