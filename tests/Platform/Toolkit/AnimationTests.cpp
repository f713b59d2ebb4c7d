// Animations on the fake clock: values at their times, delegates, groups, transactions, the
// animation context and the engine's generic driver.

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOLayerRenderer.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records the delegate calls in order.
class TAnimationRecorder : public QOObject, public QOAnimationDelegate {
    QO_CLASS(TAnimationRecorder, QOObject)
public:
    void animationDidStart(QOAnimation*) override {
        events.push_back("start@" + std::to_string(QOClockNow() - origin));
        ++starts;
    }
    void animationDidStop_finished(QOAnimation*, bool finished) override {
        events.push_back(finished ? "stop" : "cancel");
        ++stops;
        lastFinished = finished;
        // Called last, so the hook sees the counters and lastFinished already updated for this
        // stop.
        if (onStop) onStop();
    }
    std::vector<std::string> events;
    int starts = 0, stops = 0;
    bool lastFinished = false;
    QOTimeInterval origin = 0;
    std::function<void()> onStop;
};
QO_DEFINE_CLASS(TAnimationRecorder, QOObject)
QO_METHOD(animationDidStart, "animationDidStart:")
QO_METHOD(animationDidStop_finished, "animationDidStop:finished:")
QO_ADOPTS(QOAnimationDelegate)
QO_END_CLASS

// A layer with a property of its own, animated through key-value coding, that redraws while
// it animates.
class TAngleLayer : public QOLayer {
    QO_CLASS(TAngleLayer, QOLayer)
public:
    double endAngle() const { return fEndAngle; }
    // The old value must be boxed before the field is overwritten, and the change is reported
    // after it. A presentation copy passes null instead of an old value. The key has to be the
    // same string as in the property table and in needsDisplayForKey.
    void setEndAngle(double a) {
        QOObject* old = isPresentationCopy() ? nullptr : QONumber::numberWithDouble(fEndAngle);
        fEndAngle = a;
        didChangeAnimatableValue_forKey(old, "endAngle");
    }
    // The base class knows nothing of fEndAngle, so it is copied here. Without that line a copy
    // would start from the initial 90 instead of the source layer's angle. The cast requires the
    // source to be a TAngleLayer.
    QOLayer* initWithLayer(QOLayer* layer) override {
        QOLayer::initWithLayer(layer);
        fEndAngle = static_cast<TAngleLayer*>(layer)->fEndAngle;
        return this;
    }
    // Records the angle instead of painting. The list is static because the model and its
    // presentation are separate objects, and a test wants the drawings of both in one sequence.
    void drawInContext(GXContext*) override { sDraws.push_back(fEndAngle); }
    static std::vector<double> sDraws; // the angle of each drawing

private:
    double fEndAngle = 90;
};

// The class object of TAngleLayer, which answers per class which keys call for a redraw. Only
// "endAngle" does; a null key answers false.
class TAngleLayerClass : public QOLayerClass {
public:
    using QOLayerClass::QOLayerClass;
    bool needsDisplayForKey(const QOString* key) const override { return key && key->utf8() == "endAngle"; }
};
std::vector<double> TAngleLayer::sDraws;

// Names TAngleLayerClass as the type of the class object, which ties the needsDisplayForKey answer
// to TAngleLayer.
QO_DEFINE_CLASS_META(TAngleLayer, QOLayer, TAngleLayerClass, qo_detail::InheritTypeID)
QO_PROPERTY("endAngle", endAngle, setEndAngle)
QO_END_CLASS

QOStrong<QOLayer> NewLayer() {
    return QOStrong<QOLayer>::Adopt((new QOLayer)->init());
}

// Calls no init, unlike NewLayer, so it suits classes such as the recorder whose member
// initializers are enough.
template <class T> QOStrong<T> Make() {
    return QOStrong<T>::Adopt(new T);
}

// Reads the value shown at the current clock time. The layer's own opacity is the model value,
// which an animation does not change.
double Opacity(QOLayer* l) {
    return l->presentationLayer()->opacity();
}

// Linear timing keeps the expected numbers simple: from + (to - from) * elapsed / duration. From
// 0.2 to 0.8 over 1 s, the value after 0.25 s is 0.35. A duration of 0 leaves the length to the
// group the animation runs in.
QOBasicAnimation* OpacityAnimation(double from, double to, double duration) {
    QOBasicAnimation* a = QOBasicAnimation::animationWithKeyPath(QOSTR("opacity"));
    a->setFromValue(QONumber::numberWithDouble(from));
    a->setToValue(QONumber::numberWithDouble(to));
    a->setDuration(duration);
    a->setTimingFunction(QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionLinear));
    return a;
}

// Runs each test on the fake clock, so a test moves time itself by spinning the run loop and can
// expect values at exact moments.
class AnimationTest : public rovantest::FakeClockTest {
protected:
    // The order matters: five seconds of spinning let short leftover animations end, the drain
    // runs what is still queued, and only then does the base class tear down its part.
    void TearDown() override {
        // Nothing of one test may run into the next.
        rovantest::SpinMainRunLoopFor(5);
        rovantest::DrainMainRunLoop();
        FakeClockTest::TearDown();
    }
};

// ---------------------------------------------------------------------------------------------

TEST_F(AnimationTest, BasicAnimationReachesItsValuesAtItsTimesAndReportsOnce) {
    QOStrong<QOLayer> layer = NewLayer();
    auto rec = Make<TAnimationRecorder>();
    rec->origin = QOClockNow();
    layer->setOpacity(0.8f); // the model value after the animation
    QOBasicAnimation* a = OpacityAnimation(0.2, 0.8, 1.0);
    a->setDelegate(rec.get());
    layer->addAnimation_forKey(a, QOSTR("fade"));
    ASSERT_NE(layer->animationForKey(QOSTR("fade")), nullptr);
    EXPECT_NE(layer->animationForKey(QOSTR("fade")), a); // the layer runs a copy

    EXPECT_NEAR(Opacity(layer), 0.2, 1e-6);
    // Draining delivers the start without moving the clock, which is why the event recorded below
    // carries the offset 0.000000.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(rec->starts, 1);
    rovantest::SpinMainRunLoopFor(0.25);
    EXPECT_NEAR(Opacity(layer), 0.35, 1e-6);
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_NEAR(Opacity(layer), 0.65, 1e-6);
    EXPECT_EQ(rec->stops, 0);
    rovantest::SpinMainRunLoopFor(0.25); // exactly the end
    // The animation is gone from the layer by now, so this is the model's 0.8 showing through. Had
    // the model not been set beforehand, the opacity would jump back to its old value here.
    EXPECT_NEAR(Opacity(layer), 0.8, 1e-6);
    EXPECT_EQ(rec->stops, 1);
    EXPECT_TRUE(rec->lastFinished);
    EXPECT_EQ(layer->animationForKey(QOSTR("fade")), nullptr);
    // Another second passes to show that no second stop arrives and that the engine has ceased to
    // tick.
    rovantest::SpinMainRunLoopFor(1);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"start@0.000000", "stop"}));
    EXPECT_FALSE(QOAnimationEngine::shared()->isTicking());
}

TEST_F(AnimationTest, RemovedOrReplacedAnimationStopsUnfinishedOnce) {
    QOStrong<QOLayer> layer = NewLayer();
    auto rec = Make<TAnimationRecorder>();
    QOBasicAnimation* a = OpacityAnimation(0, 1, 1);
    a->setDelegate(rec.get());

    // Removed before it started: the start still comes first, then the stop.
    layer->addAnimation_forKey(a, QOSTR("k"));
    layer->removeAnimationForKey(QOSTR("k"));
    // No run loop turn has passed, so the removal itself must deliver both calls. The origin is
    // still 0 here, hence the absolute time in the expected text.
    EXPECT_EQ(rec->events, (std::vector<std::string>{"start@" + std::to_string(QOClockNow()), "cancel"}));

    // Replaced while running.
    rec->events.clear();
    rec->origin = QOClockNow();
    layer->addAnimation_forKey(a, QOSTR("k"));
    rovantest::SpinMainRunLoopFor(0.5);
    layer->addAnimation_forKey(OpacityAnimation(1, 0, 1), QOSTR("k"));
    // Checked before the run loop spins again: adding under a key in use stops the earlier
    // animation within the call.
    EXPECT_EQ(rec->events, (std::vector<std::string>{"start@0.000000", "cancel"}));
    rovantest::SpinMainRunLoopFor(2);
    // Clearing events leaves the counters alone, so 2 covers the removal above and this
    // replacement. The replacing animation has no delegate, and its own end adds nothing.
    EXPECT_EQ(rec->stops, 2);
    EXPECT_FALSE(rec->lastFinished);

    // removeAllAnimations stops every running one.
    layer->addAnimation_forKey(a, QOSTR("x"));
    layer->addAnimation_forKey(a, nullptr);
    EXPECT_EQ(layer->animationKeys()->count(), 1u); // the unnamed one has no key
    layer->removeAllAnimations();
    EXPECT_EQ(rec->stops, 4);
    EXPECT_FALSE(layer->hasAnimations());
}

TEST_F(AnimationTest, NamedTimingFunctions) {
    struct Case {
        const char* name;
        double atHalf;
    } cases[] = {
        {kQOMediaTimingFunctionLinear, 0.5},     {kQOMediaTimingFunctionEaseIn, 0.3153},
        {kQOMediaTimingFunctionEaseOut, 0.6847}, {kQOMediaTimingFunctionEaseInEaseOut, 0.5},
        {kQOMediaTimingFunctionDefault, 0.8024},
    };
    for (const Case& c : cases) {
        QOMediaTimingFunction* f = QOMediaTimingFunction::functionWithName(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->name(), c.name);
        // Both ends must be exact, or an animation would not start and finish on its given values.
        // The middle values are rounded figures and get a tolerance.
        EXPECT_EQ(f->valueAtTime(0), 0) << c.name;
        EXPECT_EQ(f->valueAtTime(1), 1) << c.name;
        EXPECT_NEAR(f->valueAtTime(0.5), c.atHalf, 2e-3) << c.name;
        // Monotonic for these curves.
        double last = 0;
        for (int i = 1; i <= 20; ++i) {
            double v = f->valueAtTime(i / 20.0);
            EXPECT_GE(v, last) << c.name;
            last = v;
        }
    }
    EXPECT_EQ(QOMediaTimingFunction::functionWithName("bounce"), nullptr);
    // Both overloads return the same object for a name. Other tests here rely on that when they
    // compare timing functions by pointer.
    EXPECT_EQ(QOMediaTimingFunction::functionWithName(QOSTR("easeIn")),
              QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionEaseIn));
}

TEST_F(AnimationTest, RepeatsReversalCumulationAndFillModes) {
    struct Case {
        const char* what;
        float repeat;
        bool autoreverse;
        bool cumulative;
        QOAnimationFillMode fill;
        QOTimeInterval beginOffset;
        std::vector<std::pair<double, double>> timesAndValues; // seconds from now → opacity
    } cases[] = {
        {"twice", 2, false, false, kQOFillModeRemoved, 0, {{0.5, 0.25}, {1.25, 0.125}, {2.5, 1.0}}},
        {"reverses", 1, true, false, kQOFillModeRemoved, 0, {{0.5, 0.25}, {1.0, 0.5}, {1.5, 0.25}}},
        {"half a run", 1.5, false, false, kQOFillModeForwards, 0, {{1.25, 0.125}, {1.5, 0.25}, {3.0, 0.25}}},
        // Opacity clamps to 1, so the cumulation is seen within the second run's first part.
        {"cumulative", 3, false, true, kQOFillModeRemoved, 0, {{0.5, 0.25}, {1.5, 0.75}}},
        {"backwards", 1, false, false, kQOFillModeBackwards, 1.0, {{0.5, 0.0}, {1.5, 0.25}, {2.5, 1.0}}},
        {"no backwards", 1, false, false, kQOFillModeRemoved, 1.0, {{0.5, 1.0}, {1.5, 0.25}}},
        {"forwards", 1, false, false, kQOFillModeForwards, 0, {{1.5, 0.5}, {4.0, 0.5}}},
    };
    // Within one run the value is half the elapsed time, as 0 goes to 0.5 in 1 s. "twice" at 1.25
    // s is 0.25 s into its second run, so 0.125. "cumulative" at 1.5 s adds the 0.5 of the
    // finished run to 0.25, giving 0.75. A value of 1 means that the model shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOStrong<QOLayer> layer = NewLayer(); // model opacity 1
        QOBasicAnimation* a = OpacityAnimation(0, 0.5, 1);
        a->setRepeatCount(c.repeat);
        a->setAutoreverses(c.autoreverse);
        a->setCumulative(c.cumulative);
        a->setFillMode(c.fill);
        // A forward fill can hold its last value only while the animation stays on the layer. The
        // backwards case stays as well, yet shows the model's 1 at 2.5 s, since it fills only the
        // time before its start.
        if (c.fill != kQOFillModeRemoved) a->setRemovedOnCompletion(false);
        const QOTimeInterval t0 = QOClockNow();
        // The begin time of an animation added directly to a layer is a time on the clock, so the
        // offset is added to t0. For a member of a group it counts from the group's start.
        if (c.beginOffset > 0) a->setBeginTime(t0 + c.beginOffset);
        layer->addAnimation_forKey(a, QOSTR("o"));
        for (auto [t, v] : c.timesAndValues) {
            // Times are measured from t0 rather than from the previous step, so the pairs in the
            // table can be read independently of each other.
            rovantest::SpinMainRunLoopUntilDate(t0 + t);
            EXPECT_NEAR(Opacity(layer), v, 1e-6) << "at " << t;
        }
        // Animations that are not removed on completion would otherwise still be on the layer when
        // the case ends.
        layer->removeAllAnimations();
    }
}

TEST_F(AnimationTest, GroupRunsMembersOnItsClockAndReportsForAll) {
    QOStrong<QOLayer> layer = NewLayer();
    auto rec = Make<TAnimationRecorder>();
    QOBasicAnimation* fade = OpacityAnimation(0, 1, 0); // takes the group's duration
    QOBasicAnimation* move = QOBasicAnimation::animationWithKeyPath(QOSTR("position.x"));
    move->setFromValue(QONumber::numberWithDouble(0));
    move->setToValue(QONumber::numberWithDouble(100));
    move->setBeginTime(1); // one second into the group
    move->setDuration(1);
    move->setFillMode(kQOFillModeBackwards);
    QOAnimationGroup* g = QOAnimationGroup::animation();
    g->setAnimations(QOArray::arrayWithObjects({fade, move}));
    g->setDuration(2);
    g->setDelegate(rec.get());
    // Members' own delegates are not called.
    auto memberRec = Make<TAnimationRecorder>();
    fade->setDelegate(memberRec.get());
    layer->addAnimation_forKey(g, QOSTR("g"));

    const QOTimeInterval t0 = QOClockNow();
    rovantest::SpinMainRunLoopUntilDate(t0 + 0.5);
    // A quarter of the way after 0.5 s shows that the fade runs over the group's 2 s.
    EXPECT_NEAR(Opacity(layer), 0.25, 1e-6);
    EXPECT_NEAR(layer->presentationLayer()->position().x, 0, 1e-9); // filled backwards
    rovantest::SpinMainRunLoopUntilDate(t0 + 1.5);
    EXPECT_NEAR(Opacity(layer), 0.75, 1e-6);
    // The move begins 1 s into the group, so at 1.5 s it is halfway through its own second: 50 of
    // 100.
    EXPECT_NEAR(layer->presentationLayer()->position().x, 50, 1e-9);
    rovantest::SpinMainRunLoopUntilDate(t0 + 2.5);
    // Two members ran, but the group reports a single start and a single stop.
    EXPECT_EQ(rec->starts, 1);
    EXPECT_EQ(rec->stops, 1);
    EXPECT_TRUE(rec->lastFinished);
    EXPECT_EQ(memberRec->starts + memberRec->stops, 0);
    EXPECT_NEAR(Opacity(layer), 1.0, 1e-6);
}

TEST_F(AnimationTest, ValuesInterpolatePerKind) {
    QOStrong<QOLayer> layer = NewLayer();
    layer->setBounds({{0, 0}, {10, 10}});
    // Uses the key path as the animation key too, so the animations sit side by side without
    // replacing each other. No timing function is set, and the halfway values expected below are
    // plain midpoints.
    auto add = [&](const char* key, QOObject* from, QOObject* to) {
        QOBasicAnimation* a = QOBasicAnimation::animationWithKeyPath(QOString::stringWithUTF8String(key));
        a->setFromValue(from);
        a->setToValue(to);
        a->setDuration(1);
        layer->addAnimation_forKey(a, QOString::stringWithUTF8String(key));
    };
    add("bounds", QOValue::valueWithRect({{0, 0}, {10, 10}}), QOValue::valueWithRect({{10, 20}, {30, 50}}));
    add("backgroundColor", QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1),
        QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 0));
    // The angle is interpolated, not the matrix. A turn of −270° has the same matrix as one of
    // +90°, so blending matrices could not give the −135° expected halfway.
    add("transform.rotation.z", QONumber::numberWithDouble(0), QONumber::numberWithDouble(-1.5 * M_PI));
    add("shadowOffset", QOValue::valueWithSize({0, 0}), QOValue::valueWithSize({4, -8}));
    add("hidden", QOBoolean::True(), QOBoolean::False());

    const QOTimeInterval t0 = QOClockNow();
    rovantest::SpinMainRunLoopUntilDate(t0 + 0.25);
    QOLayer* p = layer->presentationLayer();
    EXPECT_TRUE(p->isHidden()); // switches halfway
    rovantest::SpinMainRunLoopUntilDate(t0 + 0.5);
    p = layer->presentationLayer();
    EXPECT_EQ(p->bounds(), QORect({{5, 10}, {20, 30}}));
    QOColor::Components c = p->backgroundColor()->components();
    // Red and alpha are both 0.5 because the components are interpolated separately. Blending
    // colors premultiplied by alpha would leave red at 1 here.
    EXPECT_NEAR(c[0], 0.5, 1e-9);
    EXPECT_NEAR(c[2], 0.5, 1e-9);
    EXPECT_NEAR(c[3], 0.5, 1e-9);
    EXPECT_EQ(p->shadowOffset(), QOSize({2, -4}));
    // At exactly half the new value already applies; the old one was still shown at a quarter.
    EXPECT_FALSE(p->isHidden());
    // −135° as a transform: a rotation of the layer's drawing.
    GXAffineTransform t = p->transform();
    EXPECT_NEAR(std::atan2(t.b, t.a), -0.75 * M_PI, 1e-9);
    // A length of 1 shows that the transform only rotates and does not scale.
    EXPECT_NEAR(std::hypot(t.a, t.b), 1, 1e-9);
    rovantest::SpinMainRunLoopUntilDate(t0 + 0.75);
    t = layer->presentationLayer()->transform();
    EXPECT_NEAR(std::atan2(t.b, t.a), -1.125 * M_PI + 2 * M_PI, 1e-9); // −202.5° read as 157.5°
    // The model never moved.
    EXPECT_EQ(layer->bounds(), QORect({{0, 0}, {10, 10}}));
    EXPECT_TRUE(GXAffineTransformIsIdentity(layer->transform()));
}

TEST_F(AnimationTest, OwnPropertyAnimatesAndRedrawsItsPresentation) {
    auto layer = QOStrong<TAngleLayer>::Adopt(static_cast<TAngleLayer*>((new TAngleLayer)->init()));
    layer->setBounds({{0, 0}, {4, 4}});
    layer->display();
    // A change of a key the class redraws for marks the layer.
    EXPECT_FALSE(layer->needsDisplay());
    layer->setEndAngle(0);
    EXPECT_TRUE(layer->needsDisplay());

    bool completed = false;
    double shownAtCompletion = 0;
    QOTransaction::begin();
    // With actions disabled and no duration, setting the angle below adds no implicit animation.
    // The explicit animation keeps its own 0.5 s, and the completion block waits for it all the
    // same.
    QOTransaction::setDisableActions(true);
    QOTransaction::setAnimationDuration(0);
    // The block holds the layer weakly, so waiting for completion does not keep the layer alive.
    QOWeak<TAngleLayer> weak(layer.get());
    QOTransaction::setCompletionBlock([&completed, &shownAtCompletion, weak] {
        completed = true;
        if (auto l = weak.lock())
            shownAtCompletion = static_cast<TAngleLayer*>(l->presentationLayer())->endAngle();
    });
    QOBasicAnimation* a = QOBasicAnimation::animationWithKeyPath(QOSTR("endAngle"));
    a->setFromValue(QONumber::numberWithDouble(90));
    a->setToValue(QONumber::numberWithDouble(-270));
    a->setDuration(0.5);
    layer->addAnimation_forKey(a, QOSTR("endAngle"));
    layer->setEndAngle(-270);
    QOTransaction::commit();

    rovantest::DrainMainRunLoop();
    EXPECT_FALSE(completed); // not at commit
    const QOTimeInterval t0 = QOClockNow();
    rovantest::SpinMainRunLoopUntilDate(t0 + 0.25);
    auto* p = static_cast<TAngleLayer*>(layer->presentationLayer());
    EXPECT_TRUE(p->isMemberOfClass(TAngleLayer::Class()));
    // Halfway from 90 to −270 is 90 − 180 = −90, while the model already holds −270.
    EXPECT_NEAR(p->endAngle(), -90, 1e-9);
    EXPECT_FALSE(completed);
    // Drawn mid-animation, the layer draws its presentation's angle.
    TAngleLayer::sDraws.clear();
    GXContext* ctx = QOLayerRenderer::createBitmapContextOfLayer(layer, 1);
    ASSERT_NE(ctx, nullptr);
    // The created context belongs to the caller, who must release it.
    ctx->release();
    ASSERT_EQ(TAngleLayer::sDraws.size(), 2u); // the model (marked) and then its presentation
    EXPECT_EQ(TAngleLayer::sDraws[0], -270);
    EXPECT_NEAR(TAngleLayer::sDraws[1], -90, 1e-9);
    rovantest::SpinMainRunLoopUntilDate(t0 + 0.5);
    EXPECT_TRUE(completed);
    // Compared without tolerance: when the block runs, the presentation must already show the
    // final angle and not the value of the last frame before it.
    EXPECT_EQ(shownAtCompletion, -270); // exactly, when the last animation stopped
}

// ---------------------------------------------------------------------------------------------
// Transactions.

TEST_F(AnimationTest, ImplicitAnimationsFollowTheTransaction) {
    QOStrong<QOLayer> root = NewLayer();
    QOStrong<QOLayer> layer = NewLayer();
    root->addSublayer(layer);

    // A standalone layer changes at once.
    root->setOpacity(0.5f);
    EXPECT_FALSE(root->hasAnimations());

    // In a tree: 0.25 s from the old value to the new one.
    layer->setOpacity(0.0f);
    QOAnimation* a = layer->animationForKey(QOSTR("opacity"));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isKindOfClass(QOBasicAnimation::Class()));
    EXPECT_EQ(a->duration(), 0.25);
    EXPECT_EQ(a->timingFunction(), QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionDefault));
    EXPECT_NEAR(Opacity(layer), 1.0, 1e-6);
    rovantest::SpinMainRunLoopFor(0.25);
    EXPECT_NEAR(Opacity(layer), 0.0, 1e-6);
    EXPECT_FALSE(layer->hasAnimations());

    // Duration and timing of the transaction; disabled actions.
    QOTransaction::begin();
    QOTransaction::setAnimationDuration(2);
    QOTransaction::setAnimationTimingFunction(
        QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionLinear));
    layer->setCornerRadius(8);
    // The inner transaction starts with the outer one's duration of 2. Disabling actions lasts
    // only until its commit, so the border width changes at once while the position, set
    // afterwards, animates again.
    QOTransaction::begin(); // inherits, then disables
    QOTransaction::setDisableActions(true);
    layer->setBorderWidth(3);
    EXPECT_EQ(QOTransaction::animationDuration(), 2);
    QOTransaction::commit();
    layer->setPosition({5, 5});
    QOTransaction::commit();
    ASSERT_NE(layer->animationForKey(QOSTR("cornerRadius")), nullptr);
    EXPECT_EQ(layer->animationForKey(QOSTR("cornerRadius"))->duration(), 2);
    EXPECT_EQ(layer->animationForKey(QOSTR("borderWidth")), nullptr);
    EXPECT_NE(layer->animationForKey(QOSTR("position")), nullptr);
    EXPECT_EQ(layer->borderWidth(), 3);
    rovantest::SpinMainRunLoopFor(1);
    // The radius runs linearly from 0 to 8 over 2 s, so it is 4 after 1 s.
    EXPECT_NEAR(layer->presentationLayer()->cornerRadius(), 4, 1e-9);

    // A transaction of no duration changes at once.
    QOTransaction::begin();
    QOTransaction::setAnimationDuration(0);
    layer->setShadowOpacity(1);
    QOTransaction::commit();
    EXPECT_EQ(layer->animationForKey(QOSTR("shadowOpacity")), nullptr);
}

TEST_F(AnimationTest, TransactionCompletionWaitsForItsAnimations) {
    QOStrong<QOLayer> root = NewLayer();
    QOStrong<QOLayer> layer = NewLayer();
    root->addSublayer(layer);
    std::vector<std::string> order;

    QOTransaction::begin();
    QOTransaction::setCompletionBlock([&] { order.push_back("outer"); });
    layer->setOpacity(0.5f); // 0.25 s
    QOTransaction::begin();
    QOTransaction::setAnimationDuration(1);
    QOTransaction::setCompletionBlock([&] { order.push_back("inner"); });
    // An animation added in a nested transaction also holds back the outer completion. The outer
    // one's own animation ends at 0.25 s, yet its block has to wait for the full second.
    layer->setCornerRadius(3); // 1 s, counts for both
    QOTransaction::commit();
    QOTransaction::commit();
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(order.empty());
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_TRUE(order.empty()); // the inner animation still runs
    rovantest::SpinMainRunLoopFor(0.5);
    // Both transactions end with the same animation, and the inner block must run before the outer
    // one.
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));

    // With nothing added: once, at the end of the run-loop turn of the commit.
    int runs = 0;
    QOTransaction::begin();
    QOTransaction::setCompletionBlock([&] { ++runs; });
    QOTransaction::commit();
    EXPECT_EQ(runs, 0);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(runs, 1);
    rovantest::SpinMainRunLoopFor(1);
    EXPECT_EQ(runs, 1);

    // A removed animation counts as ended.
    runs = 0;
    QOTransaction::begin();
    QOTransaction::setCompletionBlock([&] { ++runs; });
    layer->setBorderWidth(4);
    QOTransaction::commit();
    rovantest::DrainMainRunLoop();
    // The drain ends the turn but does not move the clock, so the border animation is still under
    // way and holds the block back.
    EXPECT_EQ(runs, 0);
    layer->removeAnimationForKey(QOSTR("borderWidth"));
    // No drain comes between the removal and this check: removing the last awaited animation runs
    // the block within the call.
    EXPECT_EQ(runs, 1);
}

TEST_F(AnimationTest, ImplicitTransactionEndsWithTheRunLoopTurn) {
    QOStrong<QOLayer> root = NewLayer();
    QOStrong<QOLayer> layer = NewLayer();
    root->addSublayer(layer);
    QOTransaction::setDisableActions(true); // opens the implicit transaction
    // The implicit transaction does not count as an explicit one, even though it is open and holds
    // settings.
    EXPECT_FALSE(QOTransaction::isExplicitTransactionOpen());
    layer->setOpacity(0.3f);
    EXPECT_FALSE(layer->hasAnimations());
    // Ends the turn and with it the implicit transaction, so the disabled actions no longer apply
    // to the next change.
    rovantest::DrainMainRunLoop();
    layer->setOpacity(0.6f);
    EXPECT_TRUE(layer->hasAnimations());

    QOTransaction::setDisableActions(true);
    QOTransaction::flush();
    layer->setOpacity(0.9f);
    EXPECT_NE(layer->animationForKey(QOSTR("opacity")), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The animation context.

TEST_F(AnimationTest, ContextGroupsNestAndCompleteAfterTheirAnimations) {
    EXPECT_EQ(QOAnimationContext::groupingDepth(), 0u);
    std::vector<std::string> order;
    QOAnimationEngine* engine = QOAnimationEngine::shared();

    QOAnimationContext::beginGrouping();
    QOAnimationContext* outer = QOAnimationContext::currentContext();
    EXPECT_EQ(outer->duration(), 0.25);
    EXPECT_FALSE(outer->allowsImplicitAnimation());
    EXPECT_EQ(outer->timingFunction(), nullptr);
    outer->setDuration(2);
    outer->setAllowsImplicitAnimation(true);
    outer->setCompletionHandler([&] { order.push_back("outer"); });
    // The run has neither timing function nor apply block and serves only as something to wait
    // for. It takes its 0.5 s from the argument, not from the group's duration of 2.
    engine->run(0.5, nullptr, nullptr,
                [&](bool finished) { order.push_back(finished ? "run" : "run-cancelled"); });
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* inner) {
            EXPECT_NE(inner, outer);
            EXPECT_EQ(inner->duration(), 2); // settings of the parent
            EXPECT_TRUE(inner->allowsImplicitAnimation());
            inner->setDuration(1);
            // Started inside the inner group, this run delays the handlers of both groups. The
            // outer handler therefore comes at 1 s, although the outer group's own run ends at 0.5
            // s.
            engine->run(inner->duration(), nullptr, nullptr, [&](bool) { order.push_back("inner run"); });
        },
        [&] { order.push_back("inner"); });
    EXPECT_EQ(QOAnimationContext::currentContext(), outer);
    QOAnimationContext::endGrouping();
    EXPECT_EQ(QOAnimationContext::groupingDepth(), 0u);
    EXPECT_TRUE(order.empty()); // not at the end of the group

    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(order, (std::vector<std::string>{"run"}));
    rovantest::SpinMainRunLoopFor(0.5);
    // At 1 s the order goes from the inside out: first the run's own block, then the inner
    // handler, then the outer one.
    EXPECT_EQ(order, (std::vector<std::string>{"run", "inner run", "inner", "outer"}));

    // Without animations the handler runs at once when the group ends.
    int runs = 0;
    QOAnimationContext::runAnimationGroup([](QOAnimationContext*) {}, [&] { ++runs; });
    // Checked without a drain. The completion block of a transaction with no animations, by
    // contrast, waits for the end of the turn.
    EXPECT_EQ(runs, 1);
    // An empty handler removes it.
    QOAnimationContext::beginGrouping();
    QOAnimationContext::currentContext()->setCompletionHandler([&] { ++runs; });
    QOAnimationContext::currentContext()->setCompletionHandler(nullptr);
    QOAnimationContext::endGrouping();
    EXPECT_EQ(runs, 1);
}

TEST_F(AnimationTest, ContextDurationDrivesLayerChangesAndCancelledRunsCount) {
    QOStrong<QOLayer> root = NewLayer();
    QOStrong<QOLayer> layer = NewLayer();
    root->addSublayer(layer);
    int completions = 0;
    QOAnimationEngine::RunID id = 0;
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* c) {
            c->setDuration(0.75);
            c->setTimingFunction(QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionEaseIn));
            // The layer's implicit animation takes its duration and timing from the context, with
            // no explicit transaction in the test.
            layer->setPosition({10, 0});
            // Outlasts the position animation by far, so the group's completion depends on this
            // run alone once 0.75 s have passed.
            id = QOAnimationEngine::shared()->run(5, nullptr, nullptr, nullptr);
        },
        [&] { ++completions; });
    QOAnimation* a = layer->animationForKey(QOSTR("position"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->duration(), 0.75);
    EXPECT_EQ(a->timingFunction(), QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionEaseIn));
    rovantest::SpinMainRunLoopFor(1);
    EXPECT_EQ(completions, 0); // the 5 s run is still going
    EXPECT_TRUE(QOAnimationEngine::shared()->isRunning(id));
    QOAnimationEngine::shared()->cancel(id);
    // A cancelled run counts as ended, and the handler runs within the cancel call.
    EXPECT_EQ(completions, 1);
    QOAnimationEngine::shared()->cancel(id); // nothing more
    EXPECT_EQ(completions, 1);

    // A group of duration 0 changes layers at once.
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* c) {
            c->setDuration(0);
            layer->setPosition({20, 0});
        },
        nullptr);
    // The earlier position animation ended during the 1 s spin, so null here means that the second
    // group added none.
    EXPECT_EQ(layer->animationForKey(QOSTR("position")), nullptr);
}

TEST_F(AnimationTest, ImplicitContextClosesWithTheRunLoopTurn) {
    int runs = 0;
    // Asking for the current context with no group open creates an implicit one, which raises the
    // depth to 1.
    QOAnimationContext* c = QOAnimationContext::currentContext();
    EXPECT_EQ(QOAnimationContext::groupingDepth(), 1u);
    c->setCompletionHandler([&] { ++runs; });
    QOAnimationContext::endGrouping(); // does not end the implicit group
    EXPECT_EQ(QOAnimationContext::groupingDepth(), 1u);
    // The end of the turn closes the implicit group. It holds no animations, so its handler runs
    // then too.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(QOAnimationContext::groupingDepth(), 0u);
    EXPECT_EQ(runs, 1);
}

// ---------------------------------------------------------------------------------------------
// The generic driver.

TEST_F(AnimationTest, DriverAppliesFromZeroToExactlyOneAndFinishesOnce) {
    std::vector<double> applied;
    std::vector<bool> done;
    const QOTimeInterval t0 = QOClockNow();
    QOTimeInterval doneAt = 0;
    QOAnimationEngine::shared()->run(
        0.1, QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionEaseOut),
        [&](double p) { applied.push_back(p); },
        [&](bool finished) {
            done.push_back(finished);
            doneAt = QOClockNow();
        });
    // The value 0 is applied inside the run call, before any tick.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], 0);
    rovantest::SpinMainRunLoopFor(1);
    EXPECT_EQ(done, (std::vector<bool>{true}));
    EXPECT_NEAR(doneAt, t0 + 0.1, 1e-9);
    // The last value must be exactly 1, whatever the timing function and wherever the frames fall,
    // so that the target is reached in full.
    EXPECT_EQ(applied.back(), 1);
    EXPECT_GE(applied.size(), 7u); // about six frames at 60 Hz plus the first and the last
    EXPECT_TRUE(std::is_sorted(applied.begin(), applied.end()));
    EXPECT_FALSE(QOAnimationEngine::shared()->isTicking());

    // A run of no duration applies the end at the next tick.
    applied.clear();
    done.clear();
    QOAnimationEngine::shared()->run(
        0, nullptr, [&](double p) { applied.push_back(p); }, [&](bool f) { done.push_back(f); });
    // Unlike a timed run, one of no duration does not apply 0 first; 1 is the only value it ever
    // applies.
    EXPECT_TRUE(applied.empty());
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(applied, (std::vector<double>{1}));
    EXPECT_EQ(done, (std::vector<bool>{true}));
}

TEST_F(AnimationTest, DriverTimedByAnAnimationReportsToItsDelegate) {
    // A view's frame animation: no duration of its own, so the context's is used.
    auto rec = Make<TAnimationRecorder>();
    rec->origin = QOClockNow();
    QOBasicAnimation* frameSize = QOBasicAnimation::animation();
    frameSize->setDelegate(rec.get());
    double last = -1;
    // The animation has no duration of its own, so the 0.5 passed here sets the length of the run.
    QOAnimationEngine::shared()->runAnimation(
        frameSize, 0.5, [&](double p) { last = p; }, nullptr);
    // The delegate hears of the start with the first tick, not from the call that begins the run.
    EXPECT_EQ(rec->starts, 0);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(rec->starts, 1);
    rovantest::SpinMainRunLoopFor(0.5);
    // The initial −1 is no valid progress, so reading 1 shows that the block was called and ended
    // on the last value.
    EXPECT_EQ(last, 1);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"start@0.000000", "stop"}));

    // Cancelled before its first tick: the start, then an unfinished stop.
    rec->events.clear();
    frameSize->setDuration(2);
    QOAnimationEngine::RunID id = QOAnimationEngine::shared()->runAnimation(frameSize, 0.5, nullptr, nullptr);
    QOAnimationEngine::shared()->cancel(id);
    // The counters run on from the first part of the test, since only events was cleared.
    // Cancelling delivers the missing start as well as the stop, so both stand at 2 without
    // another turn of the run loop.
    EXPECT_EQ(rec->stops, 2);
    EXPECT_FALSE(rec->lastFinished);
    EXPECT_EQ(rec->starts, 2);
}

} // namespace
