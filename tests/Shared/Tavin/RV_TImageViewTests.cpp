#include "Shared/Tavin/RV_TImageView.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOWindow.h"
#include "RVTableTestSupport.h"
#include "Shared/Tavin/ImagePixelTestSupport.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rvtabletest::MakeView;

QOEvent* Mouse(QOEventType type, QOView* view, QOPoint point, long clicks) {
    const QOPoint inWindow = view->convertPoint_toView(point, nullptr);
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, inWindow, 0, 0, 0, nullptr, 0, clicks, 1);
}

class ImageViewTest : public ::testing::Test {
protected:
    QOAutoreleasePool fPool;
};

TEST_F(ImageViewTest, SizesAreClampedAndTheMinimumWins) {
    TQORef<RV_TImageView> view = MakeView<RV_TImageView>({{0, 0}, {100, 100}});
    view->setMinSize({50, 50});
    view->setMaxSize({40, 40});
    view->setFrameSize({10, 100});
    EXPECT_EQ(view->frame().size, (QOSize{50, 50}));

    TQORef<RV_TImageView> other = MakeView<RV_TImageView>({{0, 0}, {100, 80}});
    other->setMaxSize({60, 1000}); // only the width is out of bounds
    EXPECT_EQ(other->frame().size, (QOSize{60, 80}));
    other->setBoundsSize({500, 10});
    EXPECT_EQ(other->bounds().size, (QOSize{60, 10}));
}

TEST_F(ImageViewTest, ScriptedClicksRunTheirHandlers) {
    struct Step {
        QOEventType type;
        long clicks;
    };
    const Step down1{QOEventTypeLeftMouseDown, 1}, up1{QOEventTypeLeftMouseUp, 1},
        down2{QOEventTypeLeftMouseDown, 2}, up2{QOEventTypeLeftMouseUp, 2},
        drag{QOEventTypeLeftMouseDragged, 2};
    struct Case {
        const char* what;
        bool doubleHandler;
        std::vector<Step> steps;
        std::string ran;
    } const cases[] = {
        {"single click", true, {down1, up1}, "c"},
        {"double click with a handler", true, {down1, up1, down2, up2}, "cd"},
        {"double click without one", false, {down1, up1, down2, up2}, "cc"},
        {"drag after the second mouse-down", true, {down1, up1, down2, drag, up2}, "cc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQORef<RV_TImageView> view = MakeView<RV_TImageView>({{0, 0}, {40, 40}});
        std::string ran;
        view->setClickHandler([&] { ran += "c"; });
        if (c.doubleHandler) view->setDoubleClickHandler([&] { ran += "d"; });
        for (const Step& s : c.steps) {
            QOEvent* e = Mouse(s.type, view.get(), {20, 20}, s.clicks);
            if (s.type == QOEventTypeLeftMouseDown)
                view->mouseDown(e);
            else if (s.type == QOEventTypeLeftMouseUp)
                view->mouseUp(e);
            else
                view->mouseDragged(e);
        }
        EXPECT_EQ(ran, c.ran);
    }
    // A release outside the view runs nothing.
    TQORef<RV_TImageView> view = MakeView<RV_TImageView>({{0, 0}, {40, 40}});
    int clicks = 0;
    view->setClickHandler([&] { ++clicks; });
    view->mouseDown(Mouse(QOEventTypeLeftMouseDown, view.get(), {20, 20}, 1));
    view->mouseUp(Mouse(QOEventTypeLeftMouseUp, view.get(), {60, 20}, 1));
    EXPECT_EQ(clicks, 0);
}

TEST_F(ImageViewTest, TransparentPixelsMissOnlyWithOpaqueHitTestingAndAlwaysMissABasicView) {
    // Left half opaque, right half transparent.
    TQORef<QOImage> half = imagetest::SolidImage({40, 40}, {{0, 0}, {20, 40}}, 0, 0, 0);
    TQORef<QOView> parent = MakeView({{0, 0}, {100, 100}});
    TQORef<RV_TImageView> view = MakeView<RV_TImageView>({{0, 0}, {40, 40}});
    TQORef<RV_TBasicImageView> basic = MakeView<RV_TBasicImageView>({{50, 0}, {40, 40}});
    parent->addSubview(view.get());
    parent->addSubview(basic.get());
    view->setImage(half.get());
    basic->setImage(half.get());

    EXPECT_EQ(view->hitTest({30, 20}), view.get());
    view->setOpaqueHitTestingEnabled(true);
    EXPECT_EQ(view->hitTest({30, 20}), nullptr);
    EXPECT_EQ(view->hitTest({10, 20}), view.get());

    EXPECT_EQ(basic->hitTest({80, 20}), nullptr);
    EXPECT_EQ(basic->hitTest({60, 20}), basic.get());
    EXPECT_TRUE(basic->intersectsOpaquePixels({{0, 0}, {200, 200}})); // encloses the frame
    EXPECT_FALSE(basic->intersectsOpaquePixels({{0, 60}, {10, 10}})); // misses it
    basic->setImage(nullptr);
    EXPECT_EQ(basic->hitTest({60, 20}), nullptr);
}

class ActionCounter : public QOObject {
    QO_CLASS(ActionCounter, QOObject)
public:
    void ping(QOObject* sender) {
        (void)sender;
        ++count;
    }
    int count = 0;
};

TEST_F(ImageViewTest, SettingTheImageSendsTheActionEveryTime) {
    TQORef<RV_TImageView> view = MakeView<RV_TImageView>({{0, 0}, {40, 40}});
    TAutoRef<ActionCounter*> target(new ActionCounter);
    view->setTarget(target.get());
    view->setAction(QOSel("ping:"));
    TQORef<QOImage> image = imagetest::SolidImage({4, 4}, {{0, 0}, {4, 4}}, 0, 0, 0);
    view->setImage(image.get());
    view->setImage(image.get());
    view->setObjectValue(nullptr); // reaches the override too
    EXPECT_EQ(target->count, 3);
    EXPECT_EQ(view->image(), nullptr);
}

TEST_F(ImageViewTest, AnEqualImageDoesNotRedrawAndANewOneIsDrawnAtTheOldSize) {
    TQORef<RV_TBasicImageView> view = MakeView<RV_TBasicImageView>({{0, 0}, {30, 30}});
    TQORef<QOImage> image = imagetest::SolidImage({8, 8}, {{0, 0}, {8, 8}}, 0, 0, 0);
    view->setImage(image.get());
    ASSERT_NE(view->_drawingImage(), nullptr);
    EXPECT_EQ(view->_drawingImage()->size(), (QOSize{30, 30}));
    EXPECT_EQ(image->size(), (QOSize{8, 8})); // the caller's image is not resized
    view->_clearDirtyRegion();
    view->setImage(image.get());
    EXPECT_FALSE(view->needsDisplay());
    TQORef<QOImage> other = imagetest::SolidImage({8, 8}, {{0, 0}, {4, 4}}, 0, 0, 0);
    view->setImage(other.get());
    EXPECT_TRUE(view->needsDisplay());
    EXPECT_EQ(view->_drawingImage()->size(), (QOSize{30, 30}));
}

TEST_F(ImageViewTest, DimmingFollowsTheAppearanceOnTheNextRedraw) {
    TQORef<RV_TBasicImageView> view = MakeView<RV_TBasicImageView>({{0, 0}, {30, 30}});
    auto offset = [&] {
        QOArray* filters = view->dimmedFilters();
        auto* filter = qo_cast<QOLayerFilter>(filters->objectAtIndex(0));
        return filter->colorMatrix()[4];
    };
    view->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameLight));
    view->setDimmed(true);
    EXPECT_FLOAT_EQ(offset(), 0.5f);
    view->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameDark));
    view->viewDidChangeEffectiveAppearance();
    EXPECT_FLOAT_EQ(offset(), 0.1f);
    view->updateLayer();
    ASSERT_NE(view->layer(), nullptr);
    EXPECT_EQ(view->layer()->filters()->count(), 1u);
    view->setDimmed(false);
    view->updateLayer();
    EXPECT_EQ(view->layer()->filters(), nullptr);
}

TEST_F(ImageViewTest, AnimatedSizeChangesEndUnsetWithTheFinalSize) {
    TQORef<RV_TBasicImageView> view = MakeView<RV_TBasicImageView>({{0, 0}, {30, 30}});
    view->setImage(imagetest::SolidImage({8, 8}, {{0, 0}, {8, 8}}, 0, 0, 0).get());
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* context) {
            context->setDuration(0.05);
            context->setAllowsImplicitAnimation(true);
            view->setFrameSize({60, 60});
            EXPECT_EQ(view->_drawingImage()->size(), (QOSize{60, 60})); // drawn large at once
            view->setFrameSize({20, 20});
        },
        {});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return view->_animatingCount() == 0; }));
    EXPECT_EQ(view->_animatingLarger(), RV_TBasicImageView::kAnimatingUnset);
    EXPECT_EQ(view->_drawingImage()->size(), (QOSize{20, 20}));
    // Outside an animation the change is immediate.
    view->setFrameSize({25, 25});
    EXPECT_EQ(view->_drawingImage()->size(), (QOSize{25, 25}));
    EXPECT_EQ(view->_animatingCount(), 0u);
}

class Owner : public QOObject, public TTrackingAreaOwnerProtocol {
    QO_CLASS(Owner, QOObject)
};

TEST_F(ImageViewTest, TrackingTwiceLeavesOneAreaPerOwner) {
    TQORef<RV_TTrackingImageView> view = MakeView<RV_TTrackingImageView>({{0, 0}, {30, 30}});
    TAutoRef<Owner*> a(new Owner), b(new Owner);
    QODictionary* info = QODictionary::dictionaryWithObject_forKey(QOSTR("v"), QOSTR("k"));
    view->startTracking_options_userInfo(a.get(), QOTrackingMouseEnteredAndExited | QOTrackingActiveAlways,
                                         info);
    view->startTracking_options_userInfo(a.get(), QOTrackingMouseEnteredAndExited | QOTrackingActiveAlways,
                                         info);
    view->startTracking_options_userInfo(b.get(), QOTrackingMouseMoved | QOTrackingActiveAlways, nullptr);
    ASSERT_EQ(view->_trackingAreas()->size(), 2u);
    QOTrackingArea* first = (*view->_trackingAreas())[0].get();
    EXPECT_EQ(first->owner(), a.get());
    EXPECT_NE(first->userInfo()->objectForKey(QOSTR("k")), nullptr);
    EXPECT_NE(first->userInfo()->objectForKey(kImageTrackingKey), nullptr);
    EXPECT_EQ(info->count(), 1u); // the caller's dictionary is copied, not changed
    EXPECT_TRUE(view->isTracking(a.get()));

    view->setFrameSize({50, 50});
    view->updateTrackingAreas();
    EXPECT_EQ(view->_trackingAreas()->size(), 2u);
    EXPECT_EQ((*view->_trackingAreas())[0]->rect(), (QORect{{0, 0}, {50, 50}}));

    view->stopTracking(a.get());
    EXPECT_FALSE(view->isTracking(a.get()));
    EXPECT_TRUE(view->isTracking(b.get()));
    view->clearTracking();
    EXPECT_TRUE(view->_trackingAreas()->empty());
}

QO_DEFINE_CLASS(Owner, QOObject)
QO_ADOPTS(TTrackingAreaOwnerProtocol)
QO_END_CLASS

QO_DEFINE_CLASS(ActionCounter, QOObject)
QO_METHOD(ping, "ping:")
QO_END_CLASS

} // namespace
