// Layers: the tree, geometry, display, actions, presentation copies, the hooks subclasses
// override, and pictures drawn by the renderer checked by pixels.

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOLayerRenderer.h"
#include "tests/Platform/Graphics/GraphicsTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <class T> QOStrong<T> NewLayer() {
    return QOStrong<T>::Adopt(static_cast<T*>((new T)->init()));
}

std::vector<std::string> LayerNames(QOLayer* l) {
    std::vector<std::string> out;
    for (size_t i = 0; i < l->sublayerCount(); ++i)
        out.push_back(l->sublayerAtIndex(i)->name() ? l->sublayerAtIndex(i)->name()->utf8() : "?");
    return out;
}

QOStrong<QOLayer> Named(const char* name) {
    QOStrong<QOLayer> l = NewLayer<QOLayer>();
    l->setName(QOString::stringWithUTF8String(name));
    return l;
}

// A base layer that keeps its sublayers' contents scale equal to its own, as the program's
// layers do, through the overridable insertion and scale hooks.
class TScaleLayer : public QOLayer {
    QO_CLASS(TScaleLayer, QOLayer)
public:
    void updateContentsScale_forSublayer(GXFloat scale, QOLayer* layer) {
        const bool differed = layer->contentsScale() != scale;
        layer->setContentsScale(scale);
        if (differed) layer->setNeedsDisplay();
    }
    void setContentsScale(GXFloat scale) override {
        const GXFloat old = contentsScale();
        QOLayer::setContentsScale(scale);
        for (size_t i = 0; i < sublayerCount(); ++i)
            updateContentsScale_forSublayer(scale, sublayerAtIndex(i));
        if (old != scale) setNeedsDisplay();
    }
    void addSublayer(QOLayer* l) override {
        QOLayer::addSublayer(l);
        updateContentsScale_forSublayer(contentsScale(), l);
    }
    void insertSublayer_atIndex(QOLayer* l, unsigned i) override {
        QOLayer::insertSublayer_atIndex(l, i);
        updateContentsScale_forSublayer(contentsScale(), l);
    }
    void insertSublayer_below(QOLayer* l, QOLayer* s) override {
        QOLayer::insertSublayer_below(l, s);
        updateContentsScale_forSublayer(contentsScale(), l);
    }
    void insertSublayer_above(QOLayer* l, QOLayer* s) override {
        QOLayer::insertSublayer_above(l, s);
        updateContentsScale_forSublayer(contentsScale(), l);
    }
    void replaceSublayer_with(QOLayer* o, QOLayer* n) override {
        QOLayer::replaceSublayer_with(o, n);
        if (n) updateContentsScale_forSublayer(contentsScale(), n);
    }
    void setNeedsDisplayInRect(QORect r) override {
        if (contentsIsImage()) return;
        QOLayer::setNeedsDisplayInRect(r);
    }
};
QO_DEFINE_CLASS(TScaleLayer, QOLayer)
QO_END_CLASS

class TDrawDelegate : public QOObject, public QOLayerDelegate {
    QO_CLASS(TDrawDelegate, QOObject)
public:
    void drawLayer_inContext(QOLayer*, GXContext* ctx) override {
        ++draws;
        GXContextSetRGBFillColor(ctx, 1, 0, 0, 1);
        GXContextFillRect(ctx, {{0, 0}, {5, 10}}); // the left half of a 10 × 10 layer
    }
    int draws = 0;
};
QO_DEFINE_CLASS(TDrawDelegate, QOObject)
QO_METHOD(drawLayer_inContext, "drawLayer:inContext:")
QO_END_CLASS

class TDisplayDelegate : public TDrawDelegate {
    QO_CLASS(TDisplayDelegate, TDrawDelegate)
public:
    void displayLayer(QOLayer* l) override {
        ++displays;
        l->setContents(nullptr);
    }
    int displays = 0;
};
QO_DEFINE_CLASS(TDisplayDelegate, TDrawDelegate)
QO_METHOD(displayLayer, "displayLayer:")
QO_END_CLASS

// A delegate that answers actions the way a view does.
class TActionDelegate : public QOObject, public QOLayerDelegate {
    QO_CLASS(TActionDelegate, QOObject)
public:
    QOObject* actionForLayer_forKey(QOLayer*, const QOString* key) override {
        asked.push_back(key->utf8());
        return answer.get();
    }
    QOStrong<QOObject> answer;
    std::vector<std::string> asked;
};
QO_DEFINE_CLASS(TActionDelegate, QOObject)
QO_METHOD(actionForLayer_forKey, "actionForLayer:forKey:")
QO_END_CLASS

// A layer whose presentation copy finds its part among the copied sublayers by name.
class THostLayer : public QOLayer {
    QO_CLASS(THostLayer, QOLayer)
public:
    THostLayer* init() {
        QOLayer::init();
        QOStrong<QOLayer> bar = Named("_bar");
        addSublayer(bar);
        fBar = bar.get();
        return this;
    }
    QOLayer* initWithLayer(QOLayer* layer) override {
        QOLayer::initWithLayer(layer);
        auto* o = static_cast<THostLayer*>(layer);
        fCount = o->fCount;
        for (size_t i = 0; i < sublayerCount(); ++i)
            if (QOString* n = sublayerAtIndex(i)->name(); n && n->utf8() == "_bar") fBar = sublayerAtIndex(i);
        return this;
    }
    QOLayer* fBar = nullptr;
    int fCount = 0;
};
QO_DEFINE_CLASS(THostLayer, QOLayer)
QO_END_CLASS

QOColor* RGB(double r, double g, double b, double a = 1) {
    return QOColor::colorWithSRGBRed_green_blue_alpha(r, g, b, a);
}

class LayerTest : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        // Changes here are immediate unless a test asks for animation.
        QOTransaction::begin();
        QOTransaction::setDisableActions(true);
    }
    void TearDown() override {
        while (QOTransaction::isExplicitTransactionOpen())
            QOTransaction::commit();
        rovantest::SpinMainRunLoopFor(5);
        FakeClockTest::TearDown();
    }
};

// ---------------------------------------------------------------------------------------------
// The tree.

TEST_F(LayerTest, SublayersAreInsertedMovedReplacedAndRemoved) {
    QOStrong<QOLayer> root = Named("root");
    QOStrong<QOLayer> a = Named("a"), b = Named("b"), c = Named("c"), d = Named("d"), e = Named("e");
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayer_atIndex(c, 1);
    EXPECT_EQ(LayerNames(root), (std::vector<std::string>{"a", "c", "b"}));
    root->insertSublayer_below(d, a);
    root->insertSublayer_above(e, c);
    EXPECT_EQ(LayerNames(root), (std::vector<std::string>{"d", "a", "c", "e", "b"}));
    EXPECT_EQ(a->superlayer(), root.get());

    // Moving within the same superlayer, and index past the end.
    root->insertSublayer_above(d, b);
    root->insertSublayer_atIndex(a, 99);
    root->addSublayer(c); // to the front
    EXPECT_EQ(LayerNames(root), (std::vector<std::string>{"e", "b", "d", "a", "c"}));

    // Adding to another layer takes it out of the first.
    QOStrong<QOLayer> other = Named("other");
    other->addSublayer(b);
    EXPECT_EQ(b->superlayer(), other.get());
    EXPECT_EQ(LayerNames(root), (std::vector<std::string>{"e", "d", "a", "c"}));

    QOStrong<QOLayer> r = Named("r");
    root->replaceSublayer_with(d, r);
    EXPECT_EQ(LayerNames(root), (std::vector<std::string>{"e", "r", "a", "c"}));
    EXPECT_EQ(d->superlayer(), nullptr);
    root->replaceSublayer_with(d, e); // d is no sublayer: nothing
    EXPECT_EQ(LayerNames(root), (std::vector<std::string>{"e", "r", "a", "c"}));
    root->replaceSublayer_with(r, nullptr);
    a->removeFromSuperlayer();
    EXPECT_EQ(LayerNames(root), (std::vector<std::string>{"e", "c"}));
    EXPECT_EQ(a->superlayer(), nullptr);

    // A layer never contains itself or an ancestor.
    c->addSublayer(root);
    root->addSublayer(root);
    EXPECT_EQ(root->superlayer(), nullptr);
    EXPECT_EQ(c->sublayerCount(), 0u);

    // The superlayer is not retained: a dropped root leaves its sublayers without one.
    QOLayer* raw = Named("temp").detach();
    raw->addSublayer(e);
    raw->release();
    EXPECT_EQ(e->superlayer(), nullptr);
}

TEST_F(LayerTest, FrameConversionAndHitTesting) {
    QOStrong<QOLayer> root = NewLayer<QOLayer>();
    root->setFrame({{0, 0}, {100, 100}});
    QOStrong<QOLayer> child = NewLayer<QOLayer>();
    child->setBounds({{0, 0}, {20, 10}});
    child->setPosition({30, 40});
    EXPECT_EQ(child->frame(), QORect({{20, 35}, {20, 10}}));
    child->setAnchorPoint({0, 0});
    EXPECT_EQ(child->frame(), QORect({{30, 40}, {20, 10}}));
    child->setFrame({{10, 10}, {40, 20}});
    EXPECT_EQ(child->position(), QOPoint({10, 10}));
    EXPECT_EQ(child->bounds().size, QOSize({40, 20}));
    root->addSublayer(child);

    QOStrong<QOLayer> grand = NewLayer<QOLayer>();
    grand->setFrame({{5, 5}, {10, 10}});
    child->addSublayer(grand);
    EXPECT_EQ(grand->convertPoint_toLayer({0, 0}, root), QOPoint({15, 15}));
    EXPECT_EQ(root->convertPoint_toLayer({15, 15}, grand), QOPoint({0, 0}));
    EXPECT_EQ(grand->convertRect_toLayer({{1, 1}, {2, 2}}, nullptr), QORect({{16, 16}, {2, 2}}));
    EXPECT_EQ(child->convertPoint_fromLayer({0, 0}, grand), QOPoint({5, 5}));

    // A flipped layer places its sublayers from its top.
    root->setGeometryFlipped(true);
    EXPECT_EQ(child->convertPoint_toLayer({0, 0}, root), QOPoint({10, 70}));  // bottom-left of the child
    EXPECT_EQ(child->convertPoint_toLayer({0, 20}, root), QOPoint({10, 90})); // its top, 10 from the top
    root->setGeometryFlipped(false);

    // A bounds origin shifts the sublayers; a transform turns the layer about its anchor.
    child->setBounds({{100, 0}, {40, 20}});
    EXPECT_EQ(grand->convertPoint_toLayer({0, 0}, root), QOPoint({-85, 15}));
    child->setBounds({{0, 0}, {40, 20}});
    // A quarter turn about the centre: the frame is the turned bounds' box.
    QOStrong<QOLayer> turned = NewLayer<QOLayer>();
    turned->setBounds({{0, 0}, {20, 10}});
    turned->setPosition({50, 50});
    turned->setTransform(GXAffineTransformMakeRotation(M_PI / 2));
    QORect tf = turned->frame();
    EXPECT_NEAR(tf.origin.x, 45, 1e-9);
    EXPECT_NEAR(tf.origin.y, 40, 1e-9);
    EXPECT_NEAR(tf.size.width, 10, 1e-9);
    EXPECT_NEAR(tf.size.height, 20, 1e-9);

    // Hit testing: the deepest visible layer; hidden and clipped parts do not count.
    EXPECT_EQ(root->hitTest({16, 16}), grand.get());
    EXPECT_EQ(root->hitTest({45, 25}), child.get());
    EXPECT_EQ(root->hitTest({90, 90}), root.get());
    EXPECT_EQ(root->hitTest({150, 50}), nullptr);
    grand->setHidden(true);
    EXPECT_EQ(root->hitTest({16, 16}), child.get());
    grand->setHidden(false);
    grand->setFrame({{35, 15}, {20, 20}}); // sticks out of the child at the top right
    EXPECT_EQ(root->hitTest({60, 33}), grand.get());
    child->setMasksToBounds(true);
    EXPECT_EQ(root->hitTest({60, 33}), root.get());
}

// A shape layer answers for its path's area, by its fill rule: a square ring is hit on the ring
// either way and in its hole only by the non-zero rule.
TEST_F(LayerTest, ShapeLayersHitTestTheirPathByTheirFillRule) {
    QOStrong<QOShapeLayer> shape = NewLayer<QOShapeLayer>();
    shape->setFrame({{100, 100}, {50, 50}});
    GXMutablePathRef ring = GXPathCreateMutable();
    GXPathAddRect(ring, nullptr, {{0, 0}, {50, 50}});
    GXPathAddRect(ring, nullptr, {{15, 15}, {20, 20}});
    shape->setPath(ring);
    GXPathRelease(ring);
    struct Case {
        const char* rule;
        QOPoint local;
        bool inside;
    };
    const Case cases[] = {
        {kQOFillRuleNonZero, {5, 5}, true},    {kQOFillRuleNonZero, {25, 25}, true},
        {kQOFillRuleEvenOdd, {5, 5}, true},    {kQOFillRuleEvenOdd, {25, 25}, false},
        {kQOFillRuleEvenOdd, {60, 25}, false},
    };
    for (const Case& c : cases) {
        shape->setFillRule(c.rule);
        EXPECT_EQ(shape->containsPoint(c.local), c.inside) << c.rule << " " << c.local.x << "," << c.local.y;
        // hitTest takes the superlayer's coordinates.
        EXPECT_EQ(shape->hitTest({100 + c.local.x, 100 + c.local.y}), c.inside ? shape.get() : nullptr);
    }
    shape->setPath(nullptr);
    EXPECT_FALSE(shape->containsPoint({5, 5}));
}

// Every property of a layer (and of a shape layer) reads and writes through an animation key
// path and through key-value coding alike, and the keys that animate when they change are the
// ones the class answers a default action for.
TEST_F(LayerTest, EveryPropertyReadsAndWritesByKeyPathAndItsKeyTellsWhetherItAnimates) {
    QOAutoreleasePool pool;
    QOColor* red = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    QOColor* blue = QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1);
    QOStrong<QOLayer> maskA = NewLayer<QOLayer>(), maskB = NewLayer<QOLayer>();
    GXContext* ctx = GXBitmapContextCreateWithScale(nullptr, 2, 2, 0, 1);
    QOStrong<GXImage> imageA = QOStrong<GXImage>::Adopt(GXBitmapContextCreateImage(ctx));
    QOStrong<GXImage> imageB = QOStrong<GXImage>::Adopt(GXBitmapContextCreateImage(ctx));
    ctx->release();
    QOStrong<GXPath> pathA =
        QOStrong<GXPath>::Adopt(const_cast<GXPath*>(GXPathCreateWithRect({{0, 0}, {10, 10}}, nullptr)));
    QOStrong<GXPath> pathB = QOStrong<GXPath>::Adopt(
        const_cast<GXPath*>(GXPathCreateWithEllipseInRect({{0, 0}, {20, 30}}, nullptr)));
    auto rect = [](double x, double y, double w, double h) {
        return QOValue::valueWithRect({{x, y}, {w, h}});
    };
    auto number = [](double v) { return QONumber::numberWithDouble(v); };
    struct Case {
        const char* key;
        bool shape; // a shape layer's own
        bool animatable;
        QOObject* a;
        QOObject* b;
    };
    const Case cases[] = {
        {"bounds", false, true, rect(0, 0, 30, 20), rect(5, 5, 40, 10)},
        {"position", false, true, QOValue::valueWithPoint({3, 4}), QOValue::valueWithPoint({-1, 9})},
        {"anchorPoint", false, true, QOValue::valueWithPoint({0, 1}), QOValue::valueWithPoint({1, 0})},
        {"zPosition", false, true, number(3), number(-2)},
        {"transform", false, true,
         QOAffineTransformValue::valueWithTransform(GXAffineTransformMakeScale(2, 3)),
         QOAffineTransformValue::valueWithTransform(GXAffineTransformMakeTranslation(7, 8))},
        {"frame", false, false, rect(10, 10, 20, 20), rect(0, 5, 8, 9)},
        {"opacity", false, true, number(0.5), number(0.25)},
        {"hidden", false, true, QOBoolean::True(), QOBoolean::False()},
        {"masksToBounds", false, true, QOBoolean::True(), QOBoolean::False()},
        {"cornerRadius", false, true, number(4), number(6)},
        {"borderWidth", false, true, number(2), number(1)},
        {"borderColor", false, true, red, blue},
        {"backgroundColor", false, true, red, blue},
        {"shadowOffset", false, true, QOValue::valueWithSize({2, -2}), QOValue::valueWithSize({0, 5})},
        {"shadowRadius", false, true, number(5), number(1)},
        {"shadowColor", false, true, red, blue},
        {"shadowOpacity", false, true, number(0.25), number(0.75)},
        {"contents", false, true, imageA.get(), imageB.get()},
        {"contentsRect", false, true, rect(0, 0, 0.5, 0.5), rect(0.5, 0.5, 0.5, 0.5)},
        {"contentsScale", false, false, number(2), number(3)},
        {"geometryFlipped", false, false, QOBoolean::True(), QOBoolean::False()},
        {"name", false, false, QOSTR("first"), QOSTR("second")},
        {"mask", false, false, maskA.get(), maskB.get()},
        {"path", true, true, pathA.get(), pathB.get()},
        {"fillColor", true, true, red, blue},
        {"strokeColor", true, true, red, blue},
        {"lineWidth", true, true, number(3), number(0.5)},
        {"strokeStart", true, true, number(0.25), number(0.5)},
        {"strokeEnd", true, true, number(0.75), number(0.5)},
    };
    // Paths are copied when set: the same outline is the same value.
    auto same = [](QOObject* got, QOObject* want) {
        if (got && want && got->isKindOfClass(GXPath::Class()) && want->isKindOfClass(GXPath::Class()))
            return GXPathGetBoundingBox(static_cast<GXPath*>(got)) ==
                   GXPathGetBoundingBox(static_cast<GXPath*>(want));
        return got == want || (got && got->isEqual(want));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QOStrong<QOLayer> layer =
            c.shape ? QOStrong<QOLayer>(NewLayer<QOShapeLayer>().get()) : NewLayer<QOLayer>();
        QOString* key = QOString::stringWithUTF8String(c.key);
        layer->setValue_forAnimationKeyPath(c.a, c.key);
        EXPECT_TRUE(same(layer->valueForAnimationKeyPath(c.key), c.a));
        EXPECT_TRUE(same(layer->valueForKey(key), c.a));
        layer->setValue_forKey(c.b, key);
        EXPECT_TRUE(same(layer->valueForAnimationKeyPath(c.key), c.b));
        // A value of the wrong kind is not taken (contents takes any object, a name is a string).
        if (std::string(c.key) != "name" && std::string(c.key) != "contents") {
            layer->setValue_forAnimationKeyPath(QOSTR("not a value"), c.key);
            EXPECT_TRUE(same(layer->valueForAnimationKeyPath(c.key), c.b));
        }
        EXPECT_EQ(QOLayer::isBuiltInAnimatableKey(c.key), c.animatable);
        EXPECT_EQ(QOLayer::defaultActionForKey(layer->qoClass(), key) != nullptr, c.animatable);
    }
    // Objects may be cleared by null or the null placeholder.
    QOStrong<QOLayer> layer = NewLayer<QOLayer>();
    layer->setContents(imageA);
    layer->setValue_forAnimationKeyPath(QONull::null(), "contents");
    EXPECT_EQ(layer->contents(), nullptr);
    layer->setBackgroundColor(red);
    layer->setValue_forKey(nullptr, QOSTR("backgroundColor"));
    EXPECT_EQ(layer->backgroundColor(), nullptr);
}

TEST_F(LayerTest, AutoresizingFollowsTheSuperlayersSize) {
    QOStrong<QOLayer> root = NewLayer<QOLayer>();
    root->setFrame({{0, 0}, {100, 100}});
    struct Case {
        uint32_t mask;
        QORect after;
    } cases[] = {
        {kQOLayerWidthSizable, {{10, 10}, {70, 20}}},
        {kQOLayerWidthSizable | kQOLayerHeightSizable, {{10, 10}, {70, 60}}},
        {kQOLayerMinXMargin, {{60, 10}, {20, 20}}},
        {kQOLayerMinXMargin | kQOLayerMaxXMargin, {{35, 10}, {20, 20}}},
        {kQOLayerNotSizable, {{10, 10}, {20, 20}}},
    };
    for (const Case& c : cases) {
        root->setBounds({{0, 0}, {100, 100}});
        QOStrong<QOLayer> l = NewLayer<QOLayer>();
        l->setFrame({{10, 10}, {20, 20}});
        l->setAutoresizingMask(c.mask);
        root->addSublayer(l);
        root->setBounds({{0, 0}, {150, 140}});
        EXPECT_EQ(l->frame(), c.after) << "mask " << c.mask;
        l->removeFromSuperlayer();
    }
}

// ---------------------------------------------------------------------------------------------
// Contents scale hooks, display.

TEST_F(LayerTest, ContentsScaleReachesSublayersThroughTheOverriddenHooks) {
    QOStrong<TScaleLayer> root = NewLayer<TScaleLayer>();
    root->setContentsScale(2);
    root->display();
    EXPECT_FALSE(root->needsDisplay());

    // Every insertion path, called through the base class, runs the subclass's hook.
    QOLayer* base = root.get();
    QOStrong<QOLayer> a = NewLayer<QOLayer>(), b = NewLayer<QOLayer>(), c = NewLayer<QOLayer>(),
                      d = NewLayer<QOLayer>(), e = NewLayer<QOLayer>();
    base->addSublayer(a);
    base->insertSublayer_atIndex(b, 0);
    base->insertSublayer_below(c, a);
    base->insertSublayer_above(d, a);
    base->replaceSublayer_with(b, e);
    for (QOLayer* l : {a.get(), c.get(), d.get(), e.get()}) {
        EXPECT_EQ(l->contentsScale(), 2);
        EXPECT_TRUE(l->needsDisplay()); // its scale differed
    }
    // A layer already at the scale is not redrawn.
    QOStrong<QOLayer> sharp = NewLayer<QOLayer>();
    sharp->setContentsScale(2);
    base->addSublayer(sharp);
    EXPECT_FALSE(sharp->needsDisplay());

    // The same scale again marks nothing; a new one reaches every sublayer.
    a->display();
    root->setContentsScale(2);
    EXPECT_FALSE(root->needsDisplay());
    EXPECT_FALSE(a->needsDisplay());
    root->setContentsScale(1);
    EXPECT_TRUE(root->needsDisplay());
    EXPECT_EQ(sharp->contentsScale(), 1);
    EXPECT_TRUE(sharp->needsDisplay());

    // While its contents is an image, rectangle redraw requests are ignored.
    root->display();
    QOStrong<QOImage> image = QOStrong<QOImage>::Adopt((new QOImage)->initWithSize({4, 4}));
    root->setContents(image);
    root->setNeedsDisplayInRect({{0, 0}, {1, 1}});
    root->setNeedsDisplay();
    EXPECT_FALSE(root->needsDisplay());
    root->setContents(nullptr);
    root->setNeedsDisplayInRect({{0, 0}, {1, 1}});
    EXPECT_TRUE(root->needsDisplay());
}

TEST_F(LayerTest, DisplayDrawsAtTheContentsScale) {
    QOStrong<QOLayer> layer = NewLayer<QOLayer>();
    auto del = QOStrong<TDrawDelegate>::Adopt(new TDrawDelegate);
    layer->setDelegate(del.get());
    layer->setBounds({{0, 0}, {10, 10}});
    layer->setContentsScale(2);
    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    layer->displayIfNeeded(); // once
    EXPECT_EQ(del->draws, 1);
    ASSERT_NE(layer->contents(), nullptr);
    ASSERT_TRUE(layer->contents()->isKindOfClass(GXImage::Class()));
    auto* img = static_cast<GXImage*>(layer->contents());
    EXPECT_EQ(img->width(), 20u);
    EXPECT_EQ(img->height(), 20u);
    EXPECT_FALSE(layer->contentsIsImage());
    // Pixels in the native layout (B, G, R, A), rows top first: the left half is red.
    const uint8_t* px = img->bytes();
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(px[15 * 4 + 3], 0);

    // A bounds change redraws only when asked to.
    layer->setBounds({{0, 0}, {12, 12}});
    EXPECT_FALSE(layer->needsDisplay());
    layer->setNeedsDisplayOnBoundsChange(true);
    layer->setBounds({{0, 0}, {14, 12}});
    EXPECT_TRUE(layer->needsDisplay());

    // A delegate that displays the layer itself is asked instead of drawing.
    auto shower = QOStrong<TDisplayDelegate>::Adopt(new TDisplayDelegate);
    layer->setDelegate(shower.get());
    layer->display();
    EXPECT_EQ(shower->displays, 1);
    EXPECT_EQ(shower->draws, 0);
    EXPECT_EQ(layer->contents(), nullptr);
    layer->setDelegate(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Actions.

TEST_F(LayerTest, ActionsComeFromDelegateThenDictionaryThenClass) {
    QOTransaction::setDisableActions(false);
    QOStrong<QOLayer> layer = NewLayer<QOLayer>();
    auto del = QOStrong<TActionDelegate>::Adopt(new TActionDelegate);
    layer->setDelegate(del.get()); // a delegate alone puts the layer in play

    // The delegate's null placeholder: no action, nothing else is asked.
    del->answer = QONull::null();
    QOBasicAnimation* mine = QOBasicAnimation::animation();
    mine->setDuration(3);
    QOMutableDictionary* actions = QOMutableDictionary::dictionary();
    actions->setObject_forKey(mine, QOSTR("opacity"));
    layer->setActions(actions);
    layer->setOpacity(0.5f);
    EXPECT_FALSE(layer->hasAnimations());
    EXPECT_EQ(del->asked, (std::vector<std::string>{"opacity"}));

    // No answer: the layer's dictionary, whose animation starts from the old value.
    del->answer = nullptr;
    layer->setOpacity(0.25f);
    QOAnimation* a = layer->animationForKey(QOSTR("opacity"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->duration(), 3);
    EXPECT_NEAR(layer->presentationLayer()->opacity(), 0.5, 1e-6);
    layer->removeAllAnimations();

    // Then the class default, for animatable keys only.
    layer->setCornerRadius(4);
    EXPECT_NE(layer->animationForKey(QOSTR("cornerRadius")), nullptr);
    layer->setAutoresizingMask(kQOLayerWidthSizable);
    layer->setGeometryFlipped(true);
    EXPECT_EQ(layer->animationKeys()->count(), 1u);
    layer->removeAllAnimations();

    // The delegate's own action object wins.
    QOBasicAnimation* fromDelegate = QOBasicAnimation::animation();
    fromDelegate->setDuration(7);
    del->answer = fromDelegate;
    layer->setBorderWidth(2);
    ASSERT_NE(layer->animationForKey(QOSTR("borderWidth")), nullptr);
    EXPECT_EQ(layer->animationForKey(QOSTR("borderWidth"))->duration(), 7);
    layer->removeAllAnimations();
    layer->setDelegate(nullptr);
}

TEST_F(LayerTest, ReplacingContentsTheLayerAloneHeldStartsItsActionSafely) {
    // The old contents is the action's from-value even though the assignment releases it.
    QOTransaction::setDisableActions(false);
    QOStrong<QOLayer> parent = NewLayer<QOLayer>();
    QOStrong<QOLayer> layer = NewLayer<QOLayer>();
    parent->addSublayer(layer);
    layer->setContents(QOStrong<QOImage>::Adopt((new QOImage)->initWithSize({2, 2})).get());
    QOStrong<QOImage> next = QOStrong<QOImage>::Adopt((new QOImage)->initWithSize({4, 4}));
    layer->setContents(next.get());
    EXPECT_EQ(layer->contents(), static_cast<QOObject*>(next.get()));
    layer->removeAllAnimations();
}

TEST_F(LayerTest, PresentationCopiesTheTreeAndSubclassFields) {
    QOStrong<THostLayer> host = NewLayer<THostLayer>();
    host->fCount = 3;
    host->setBounds({{0, 0}, {50, 20}});
    host->fBar->setOpacity(0.5f);
    QOLayer* p = host->presentationLayer();
    ASSERT_TRUE(p->isMemberOfClass(THostLayer::Class()));
    auto* hp = static_cast<THostLayer*>(p);
    EXPECT_EQ(hp->fCount, 3);
    ASSERT_NE(hp->fBar, nullptr);
    EXPECT_NE(hp->fBar, host->fBar);
    EXPECT_EQ(hp->fBar->superlayer(), p);
    EXPECT_EQ(hp->fBar->modelLayer(), host->fBar);
    EXPECT_EQ(hp->fBar->opacity(), 0.5f);
    EXPECT_EQ(p->modelLayer(), host.get());
    EXPECT_EQ(p->presentationLayer(), p);
    EXPECT_EQ(host->modelLayer(), host.get());
    EXPECT_EQ(p->bounds(), host->bounds());
}

// ---------------------------------------------------------------------------------------------
// The renderer.

TEST_F(LayerTest, RendersRoundedCornersAndABlurredShadow) {
    QOStrong<QOLayer> layer = NewLayer<QOLayer>();
    layer->setFrame({{20, 20}, {40, 40}});
    layer->setBackgroundColor(RGB(1, 0, 0));
    layer->setCornerRadius(10);
    layer->setMasksToBounds(true);
    layer->setShadowOpacity(1);
    layer->setShadowRadius(4);
    layer->setShadowOffset({0, -6});
    layer->setShadowColor(RGB(0, 0, 0));

    gxtest::Bitmap bm(80, 80); // R, G, B, A: not the engine's own layout
    QOLayerRenderer::render(layer, bm.ctx(), GXAffineTransformIdentity);

    EXPECT_EQ(bm.at(40, 40), (gxtest::RGBA{255, 0, 0, 255}));
    // The corner outside the rounding is neither red nor shadowed (the shadow lies below).
    EXPECT_LT(bm.at(20, 59).r, 10);
    EXPECT_LT(bm.at(20, 59).a, 10);
    // A straight edge is sharp.
    EXPECT_EQ(bm.at(40, 59), (gxtest::RGBA{255, 0, 0, 255}));
    // Below the layer: the shadow, black, fading with distance (a blur, not a hard edge).
    gxtest::RGBA below = bm.at(40, 17);
    EXPECT_EQ(below.r, 0);
    EXPECT_GT(below.a, 180);
    const int a16 = bm.alpha(40, 16), a14 = bm.alpha(40, 14), a12 = bm.alpha(40, 12), a10 = bm.alpha(40, 10);
    EXPECT_GT(a16, a14);
    EXPECT_GT(a14, a12);
    EXPECT_GT(a12, a10);
    EXPECT_GT(a14, 60);
    EXPECT_LT(a14, 200);
    EXPECT_GT(a10, 0);
    EXPECT_EQ(bm.alpha(40, 2), 0);
    // To the side, the blur reaches a little beyond the edge.
    EXPECT_GT(bm.alpha(18, 35), 0);
    EXPECT_LT(bm.alpha(18, 35), 128);
    EXPECT_EQ(bm.alpha(5, 35), 0);

    // At scale 2 the picture has twice the pixels, and the rounding scales with it.
    GXContext* ctx = QOLayerRenderer::createBitmapContextOfLayer(layer, 2);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->width(), 80u);
    const uint8_t* px = static_cast<const uint8_t*>(GXBitmapContextGetData(ctx));
    EXPECT_EQ(px[3], 0);                        // top-left corner
    EXPECT_EQ(px[(40 * 80 + 40) * 4 + 2], 255); // the middle: red (B, G, R, A)
    ctx->release();
}

TEST_F(LayerTest, RendersGroupOpacityMasksFiltersFlippedPlacementAndHiddenLayers) {
    QOStrong<QOLayer> root = NewLayer<QOLayer>();
    root->setFrame({{0, 0}, {40, 40}});
    root->setGeometryFlipped(true);

    // A group of two overlapping squares at half opacity: the overlap is not darker.
    QOStrong<QOLayer> group = NewLayer<QOLayer>();
    group->setFrame({{0, 0}, {20, 20}}); // top-left, as the root is flipped
    group->setOpacity(0.5f);
    for (double x : {0.0, 5.0}) {
        QOStrong<QOLayer> sq = NewLayer<QOLayer>();
        sq->setFrame({{x, 0}, {15, 20}});
        sq->setBackgroundColor(RGB(0, 0, 1));
        group->addSublayer(sq);
    }
    root->addSublayer(group);

    // A green layer masked by a circle.
    QOStrong<QOLayer> masked = NewLayer<QOLayer>();
    masked->setFrame({{20, 20}, {20, 20}});
    masked->setBackgroundColor(RGB(0, 1, 0));
    QOStrong<QOShapeLayer> circle = NewLayer<QOShapeLayer>();
    circle->setFrame({{0, 0}, {20, 20}});
    GXMutablePathRef path = GXPathCreateMutable();
    GXPathAddEllipseInRect(path, nullptr, {{0, 0}, {20, 20}});
    circle->setPath(path);
    GXPathRelease(path);
    masked->setMask(circle);
    root->addSublayer(masked);

    QOStrong<QOLayer> hidden = NewLayer<QOLayer>();
    hidden->setFrame({{0, 20}, {20, 20}});
    hidden->setBackgroundColor(RGB(1, 1, 1));
    hidden->setHidden(true);
    root->addSublayer(hidden);

    // A white layer through a filter that halves red and drops blue.
    QOStrong<QOLayer> filtered = NewLayer<QOLayer>();
    filtered->setFrame({{20, 0}, {20, 20}}); // top right
    filtered->setBackgroundColor(RGB(1, 1, 1));
    QOLayerFilter::Matrix m = QOLayerFilter::identityMatrix();
    m[0] = 0.5f;
    m[12] = 0;
    filtered->setFilters(QOArray::arrayWithObject(QOLayerFilter::colorMatrixFilter(m)));
    root->addSublayer(filtered);

    gxtest::Bitmap bm(40, 40);
    QOLayerRenderer::render(root, bm.ctx(), GXAffineTransformIdentity);

    EXPECT_EQ(bm.at(30, 30), (gxtest::RGBA{128, 255, 0, 255}));
    // y-up pixels: the group is at the top left.
    EXPECT_NEAR(bm.at(2, 35).a, 128, 2);
    EXPECT_NEAR(bm.at(10, 35).a, 128, 2); // overlap
    EXPECT_NEAR(bm.at(10, 35).b, 128, 2);
    EXPECT_EQ(bm.at(2, 5).a, 0); // nothing at the bottom left (the hidden layer)
    // The mask: the centre is green, the corners of the square are cut away.
    EXPECT_EQ(bm.at(30, 10), (gxtest::RGBA{0, 255, 0, 255}));
    EXPECT_EQ(bm.at(21, 1).a, 0);
    EXPECT_EQ(bm.at(38, 18).a, 0);
}

TEST_F(LayerTest, RendersContentsByGravityAndDisplaysFirst) {
    QOStrong<QOLayer> layer = NewLayer<QOLayer>();
    auto del = QOStrong<TDrawDelegate>::Adopt(new TDrawDelegate);
    layer->setDelegate(del.get());
    layer->setFrame({{0, 0}, {10, 10}});
    layer->setNeedsDisplay();
    gxtest::Bitmap bm(20, 10);
    QOLayerRenderer::render(layer, bm.ctx(), GXAffineTransformIdentity);
    EXPECT_EQ(del->draws, 1);
    EXPECT_EQ(bm.at(2, 5), (gxtest::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(bm.at(7, 5).a, 0);

    // The drawn contents (left half red) shown in a wider layer, fitted: centred, aspect kept.
    layer->setDelegate(nullptr);
    layer->setFrame({{0, 0}, {20, 10}});
    layer->setContentsGravity(kQOGravityResizeAspect);
    gxtest::Bitmap fit(20, 10);
    QOLayerRenderer::render(layer, fit.ctx(), GXAffineTransformIdentity);
    EXPECT_EQ(fit.at(2, 5).a, 0);   // left of the fitted image
    EXPECT_EQ(fit.at(7, 5).r, 255); // its red half
    EXPECT_EQ(fit.at(12, 5).a, 0);  // its clear half
    layer->setContentsGravity(kQOGravityResize);
    gxtest::Bitmap stretched(20, 10);
    QOLayerRenderer::render(layer, stretched.ctx(), GXAffineTransformIdentity);
    EXPECT_EQ(stretched.at(8, 5).r, 255);
    EXPECT_EQ(stretched.at(12, 5).a, 0);
}

} // namespace
