// The display pass: where views draw (flipped and unflipped), what is left out (hidden views),
// alpha over subviews, layer-backed views composited with corner radius and shadow, partial
// redisplay of dirty views only, layout before drawing, and caching a view's display.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOBannerView.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

using drawingtest::kBlack;
using drawingtest::kWhite;
using drawingtest::Near;
using drawingtest::PixelAt;
using drawingtest::RGBA;

namespace {

// A view that fills its bounds with a colour (none when the alpha is 0), optionally marks a
// rectangle of its own coordinates in black, and records each drawRect.
class TDrwFillView : public QOView {
    QO_CLASS(TDrwFillView, QOView)
public:
    std::array<double, 4> fill{0, 0, 0, 0};
    std::optional<QORect> mark;
    bool flipped = false;
    std::vector<QORect> dirtyRects;
    std::vector<bool> contextFlipped;

    bool isFlipped() const override { return flipped; }
    void drawRect(QORect dirty) override {
        dirtyRects.push_back(dirty);
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        contextFlipped.push_back(ctx && ctx->isFlipped());
        if (!ctx) return;
        GXContext* gx = ctx->GXContext();
        if (fill[3] > 0) {
            GXContextSetRGBFillColor(gx, fill[0], fill[1], fill[2], fill[3]);
            GXContextFillRect(gx, bounds());
        }
        if (mark) {
            GXContextSetRGBFillColor(gx, 0, 0, 0, 1);
            GXContextFillRect(gx, *mark);
        }
    }
    size_t draws() const { return dirtyRects.size(); }
};
QO_DEFINE_CLASS(TDrwFillView, QOView)
QO_END_CLASS

// A view that sets its layer up itself.
class TDrwUpdateLayerView : public QOView {
    QO_CLASS(TDrwUpdateLayerView, QOView)
public:
    int updates = 0;
    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override {
        updates++;
        layer()->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 1, 1));
    }
};
QO_DEFINE_CLASS(TDrwUpdateLayerView, QOView)
QO_END_CLASS

// A view whose layout moves its only subview to the right edge.
class TDrwLayoutView : public TDrwFillView {
    QO_CLASS(TDrwLayoutView, TDrwFillView)
public:
    int layouts = 0;
    void layout() override {
        layouts++;
        QOView::layout();
        if (!_subviews().empty()) {
            QOView* sub = _subviews()[0];
            sub->setFrameOrigin({bounds().size.width - sub->frame().size.width, 0});
        }
    }
};
QO_DEFINE_CLASS(TDrwLayoutView, TDrwFillView)
QO_END_CLASS

template <class V> V* AddView(QOView* parent, QORect frame) {
    auto* v = static_cast<V*>((new V)->initWithFrame(frame));
    parent->addSubview(v);
    v->release();
    return v;
}

TDrwFillView* AddFill(QOView* parent, QORect frame, std::array<double, 4> fill) {
    TDrwFillView* v = AddView<TDrwFillView>(parent, frame);
    v->fill = fill;
    return v;
}

// A borderless 200 × 150 window on a white background with the views of the scene:
//   unflipped red (10, 10, 40, 30) with a black mark at its (0, 0, 10, 10)
//   flipped green (60, 10, 40, 30) with the same mark
//   hidden black (110, 10, 40, 30)
//   blue at alpha 0.5 (10, 60, 40, 30) with an opaque red subview on its right half
//   layer-backed flipped yellow drawRect view (60, 60, 40, 30) with the mark
//   layer-backed (120, 60, 60, 60) set up in updateLayer: magenta, corner radius 12, shadow
//   below, a black subview at its (20, 20, 10, 10)
class ToolkitDrawing : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        backend = QOOffscreenBackend::Current();
        ASSERT_NE(backend, nullptr) << "the offscreen backend is the default in tests";
    }

    void buildScene() {
        // Set up without implicit layer animations, so the first picture shows the final state.
        QOTransaction::begin();
        QOTransaction::setDisableActions(true);
        window = toolkittest::MakeWindow({{100, 100}, {200, 150}}, QOWindowStyleMaskBorderless);
        window->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1));
        content = toolkittest::MakeView<TDrwFillView>({{0, 0}, {200, 150}});
        window->setContentView(content);
        unflipped = AddFill(content, {{10, 10}, {40, 30}}, {1, 0, 0, 1});
        unflipped->mark = QORect{{0, 0}, {10, 10}};
        flipped = AddFill(content, {{60, 10}, {40, 30}}, {0, 1, 0, 1});
        flipped->flipped = true;
        flipped->mark = QORect{{0, 0}, {10, 10}};
        hidden = AddFill(content, {{110, 10}, {40, 30}}, {0, 0, 0, 1});
        hidden->setHidden(true);
        translucent = AddFill(content, {{10, 60}, {40, 30}}, {0, 0, 1, 1});
        translucent->setAlphaValue(0.5);
        translucentChild = AddFill(translucent, {{20, 0}, {20, 30}}, {1, 0, 0, 1});
        layerDrawn = AddFill(content, {{60, 60}, {40, 30}}, {1, 1, 0, 1});
        layerDrawn->flipped = true;
        layerDrawn->mark = QORect{{0, 0}, {10, 10}};
        layerDrawn->setWantsLayer(true);
        rounded = AddView<TDrwUpdateLayerView>(content, {{120, 60}, {60, 60}});
        rounded->setWantsLayer(true);
        AddFill(rounded, {{20, 20}, {10, 10}}, {0, 0, 0, 1});
        QOLayer* layer = rounded->layer();
        ASSERT_NE(layer, nullptr); // (leaves the transaction open: the test fails anyway)
        layer->setCornerRadius(12);
        layer->setShadowOpacity(1);
        layer->setShadowOffset({0, -6});
        layer->setShadowRadius(3);
        layer->setShadowColor(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, 1));
        QOTransaction::commit();
        window->orderFront(nullptr);
    }

    void TearDown() override {
        if (window) window->orderOut(nullptr);
        window = nullptr;
        content = nullptr;
        ToolkitFixture::TearDown();
    }

    std::vector<TDrwFillView*> fillViews() const {
        return {content.get(), unflipped, flipped, hidden, translucent, translucentChild, layerDrawn};
    }
    void forgetDraws() {
        for (TDrwFillView* v : fillViews())
            v->dirtyRects.clear();
        rounded->updates = 0;
        backend->clearRecords();
    }

    QOOffscreenBackend* backend = nullptr;
    QOStrong<QOWindow> window;
    QOStrong<TDrwFillView> content;
    TDrwFillView *unflipped = nullptr, *flipped = nullptr, *hidden = nullptr, *translucent = nullptr,
                 *translucentChild = nullptr, *layerDrawn = nullptr;
    TDrwUpdateLayerView* rounded = nullptr;
};

// The whole scene, at backing scales 1 and 2: each view's pixels where its geometry puts them.
TEST_F(ToolkitDrawing, SceneDrawsEachViewInPlace) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QOScreen::setScreens(
            QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1440, 900}}, scale, 1)));
        buildScene();
        ASSERT_EQ(window->backingScaleFactor(), scale);
        QOBitmapImageRep* picture = backend->imageOfWindow(window);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pixelsWide(), size_t(200 * scale));
        EXPECT_EQ(picture->pixelsHigh(), size_t(150 * scale));
        EXPECT_EQ(picture->size(), (QOSize{200, 150}));

        struct Probe {
            const char* what;
            QOPoint at; // window coordinates
            RGBA expected;
        };
        const Probe probes[] = {
            {"unflipped body", {45, 35}, {255, 0, 0, 255}},
            {"unflipped mark at its bottom left", {15, 15}, kBlack},
            {"unflipped top left is body", {15, 35}, {255, 0, 0, 255}},
            {"flipped body", {95, 15}, {0, 255, 0, 255}},
            {"flipped mark at its top left", {65, 35}, kBlack},
            {"flipped bottom left is body", {65, 15}, {0, 255, 0, 255}},
            {"hidden view left the background", {130, 25}, kWhite},
            {"alpha 0.5 over white", {15, 75}, {127, 127, 255, 255}},
            {"alpha applies to the subview", {45, 75}, {255, 127, 127, 255}},
            {"layer drawRect body", {95, 65}, {255, 255, 0, 255}},
            {"layer drawRect mark at its top left", {65, 85}, kBlack},
            {"rounded layer centre", {150, 90}, {255, 0, 255, 255}},
            {"subview over the update-layer view", {145, 85}, kBlack},
            {"above the shadowed layer", {150, 124}, kWhite},
            {"background between views", {55, 50}, kWhite},
        };
        for (const Probe& p : probes)
            EXPECT_TRUE(Near(PixelAt(picture, p.at.x, p.at.y), p.expected, 3)) << p.what;

        // Outside the corner radius the background shows (a little shadow may fall there).
        const RGBA corner = PixelAt(picture, 120.5, 119.5);
        EXPECT_GT(corner.g, 200) << corner;
        EXPECT_GT(corner.r, 200) << corner;
        // Below the layer, its shadow darkens the background.
        const RGBA below = PixelAt(picture, 150, 57);
        EXPECT_LT(below.r, 200) << below;
        EXPECT_EQ(below.a, 255);
        EXPECT_EQ(below.r, below.g);

        EXPECT_EQ(hidden->draws(), 0u);
        EXPECT_EQ(rounded->updates, 1);
        for (bool f : flipped->contextFlipped)
            EXPECT_TRUE(f);
        for (bool f : unflipped->contextFlipped)
            EXPECT_FALSE(f);
        // The views drawn are clean; the hidden one keeps its region until it shows.
        for (TDrwFillView* v : fillViews())
            EXPECT_EQ(v->needsDisplay(), v == hidden);

        rovantest::TempDir dir("toolkit-drawing");
        const std::string name = scale == 1 ? "toolkit-drawing-scene@1x.png" : "toolkit-drawing-scene@2x.png";
        ASSERT_EQ(drawingtest::WriteSnapshot(backend, window, dir.path(), name), 0);
        QOBitmapImageRep* back = QOBitmapImageRep::imageRepWithContentsOfFile((dir / name).c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->pixelsWide(), picture->pixelsWide());
        back->setSize({200, 150});
        EXPECT_TRUE(Near(PixelAt(back, 65, 35), kBlack, 0));
        EXPECT_TRUE(Near(PixelAt(back, 150, 90), {255, 0, 255, 255}, 0));

        window->orderOut(nullptr);
        window = nullptr;
        content = nullptr;
    }
}

TEST_F(ToolkitDrawing, PartialRedisplayDrawsOnlyViewsUnderTheDirtyRegion) {
    buildScene();
    ASSERT_NE(backend->imageOfWindow(window), nullptr);
    forgetDraws();

    // A whole view: it and the part of its superview under it draw; nothing else does.
    unflipped->fill = {0, 0, 1, 1};
    unflipped->setNeedsDisplay(true);
    rovantest::DrainMainRunLoop();
    ASSERT_EQ(unflipped->draws(), 1u);
    EXPECT_EQ(unflipped->dirtyRects[0], (QORect{{0, 0}, {40, 30}}));
    ASSERT_EQ(content->draws(), 1u);
    EXPECT_EQ(content->dirtyRects[0], (QORect{{10, 10}, {40, 30}}));
    for (TDrwFillView* v : {flipped, hidden, translucent, translucentChild, layerDrawn})
        EXPECT_EQ(v->draws(), 0u);
    EXPECT_EQ(rounded->updates, 0);
    EXPECT_EQ(backend->presentedRects(window), (std::vector<QORect>{{{10, 10}, {40, 30}}}));
    QOBitmapImageRep* picture = backend->imageOfWindow(window);
    EXPECT_TRUE(Near(PixelAt(picture, 45, 35), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(PixelAt(picture, 95, 15), {0, 255, 0, 255}));
    EXPECT_FALSE(unflipped->needsDisplay());

    // Part of a flipped view: the rectangle reaches drawRect in the view's own coordinates and
    // the superview gets it in its own (y up), at the view's top left.
    forgetDraws();
    flipped->setNeedsDisplayInRect({{0, 0}, {5, 5}});
    rovantest::DrainMainRunLoop();
    ASSERT_EQ(flipped->draws(), 1u);
    EXPECT_EQ(flipped->dirtyRects[0], (QORect{{0, 0}, {5, 5}}));
    ASSERT_EQ(content->draws(), 1u);
    EXPECT_EQ(content->dirtyRects[0], (QORect{{60, 35}, {5, 5}}));
    EXPECT_EQ(unflipped->draws(), 0u);

    // A layer-backed drawRect view redraws its contents; the update-layer view is left alone.
    forgetDraws();
    layerDrawn->fill = {0, 1, 1, 1};
    layerDrawn->setNeedsDisplay(true);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(layerDrawn->draws(), 1u);
    EXPECT_EQ(rounded->updates, 0);
    EXPECT_EQ(translucent->draws(), 0u);
    EXPECT_TRUE(Near(PixelAt(backend->imageOfWindow(window), 95, 65), {0, 255, 255, 255}));
}

TEST_F(ToolkitDrawing, ShowingAHiddenViewDrawsIt) {
    buildScene();
    ASSERT_NE(backend->imageOfWindow(window), nullptr);
    forgetDraws();
    hidden->setHidden(false);
    QOBitmapImageRep* picture = backend->imageOfWindow(window);
    EXPECT_EQ(hidden->draws(), 1u);
    EXPECT_TRUE(Near(PixelAt(picture, 130, 25), kBlack));
    hidden->setHidden(true);
    picture = backend->imageOfWindow(window);
    EXPECT_TRUE(Near(PixelAt(picture, 130, 25), kWhite));
    EXPECT_EQ(hidden->draws(), 1u);
}

TEST_F(ToolkitDrawing, ViewDisplayDrawsAtOnceAndTransparentViewsDrawNothing) {
    buildScene();
    ASSERT_NE(backend->imageOfWindow(window), nullptr);
    forgetDraws();
    // display draws now, without a run-loop turn, even when nothing was marked.
    flipped->display();
    EXPECT_EQ(flipped->draws(), 1u);
    EXPECT_EQ(unflipped->draws(), 0u);
    EXPECT_EQ(backend->presentedRects(window), (std::vector<QORect>{{{60, 10}, {40, 30}}}));
    // displayIfNeeded does nothing for a view that is not dirty, and draws one that is.
    flipped->displayIfNeeded();
    EXPECT_EQ(flipped->draws(), 1u);
    flipped->setNeedsDisplay(true);
    flipped->displayIfNeeded();
    EXPECT_EQ(flipped->draws(), 2u);
    // Alpha 0: neither the view nor its subviews draw, and their dirty regions are cleared.
    forgetDraws();
    translucent->setAlphaValue(0);
    translucentChild->setNeedsDisplay(true);
    window->displayIfNeeded();
    EXPECT_EQ(translucent->draws(), 0u);
    EXPECT_EQ(translucentChild->draws(), 0u);
    EXPECT_FALSE(translucentChild->needsDisplay());
    EXPECT_TRUE(Near(PixelAt(backend->imageOfWindow(window), 45, 75), kWhite));
}

TEST_F(ToolkitDrawing, LayoutRunsBeforeDrawing) {
    window = toolkittest::MakeWindow({{0, 0}, {100, 50}}, QOWindowStyleMaskBorderless);
    window->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1));
    auto container = toolkittest::MakeView<TDrwLayoutView>({{0, 0}, {100, 50}});
    window->setContentView(container);
    TDrwFillView* box = AddFill(container, {{0, 0}, {20, 20}}, {0, 0, 0, 1});
    window->orderFront(nullptr);
    container->setNeedsLayout(true);
    QOBitmapImageRep* picture = backend->imageOfWindow(window);
    EXPECT_GE(container->layouts, 1);
    EXPECT_EQ(box->frame().origin.x, 80);
    EXPECT_TRUE(Near(PixelAt(picture, 90, 10), kBlack));
    EXPECT_TRUE(Near(PixelAt(picture, 10, 10), kWhite));
}

// A superview scrolled by its bounds origin (as a clip view is) moves its subviews and clips
// them to its bounds; a flipped superview puts a subview's frame origin at its top.
TEST_F(ToolkitDrawing, SubviewsFollowScrolledBoundsAndAreClippedToThem) {
    window = toolkittest::MakeWindow({{0, 0}, {100, 100}}, QOWindowStyleMaskBorderless);
    window->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1));
    auto root = toolkittest::MakeView<TDrwFillView>({{0, 0}, {100, 100}});
    window->setContentView(root);
    TDrwFillView* clip = AddFill(root, {{10, 10}, {50, 50}}, {0, 1, 0, 1});
    clip->flipped = true;
    clip->setBoundsOrigin({0, 30});
    // The flipped clip shows its y 30..80; the document spans y 20..70, so its top 10 points
    // are scrolled out above the clip (window y 60..70) and the rest fills the clip's top 40.
    TDrwFillView* doc = AddFill(clip, {{0, 20}, {50, 50}}, {1, 0, 0, 1});
    window->orderFront(nullptr);
    QOBitmapImageRep* picture = backend->imageOfWindow(window);
    EXPECT_TRUE(Near(PixelAt(picture, 30, 55), {255, 0, 0, 255})) << "the document at the clip's top";
    EXPECT_TRUE(Near(PixelAt(picture, 30, 25), {255, 0, 0, 255})) << "down to its end";
    EXPECT_TRUE(Near(PixelAt(picture, 30, 15), {0, 255, 0, 255})) << "the clip below the document";
    EXPECT_TRUE(Near(PixelAt(picture, 30, 65), kWhite)) << "the scrolled-out part is clipped";
    ASSERT_EQ(doc->draws(), 1u);
    EXPECT_EQ(doc->dirtyRects[0], (QORect{{0, 0}, {50, 40}})) << "only the visible part is asked for";
}

TEST_F(ToolkitDrawing, CachingDisplayDrawsTheViewUprightAndLeavesItDirty) {
    buildScene();
    flipped->setNeedsDisplay(true);
    struct Case {
        QORect rect;
        QOPoint blackAt, greenAt; // in the cached picture, y up
    };
    const Case cases[] = {
        {{{0, 0}, {40, 30}}, {5, 25}, {35, 5}},
        {{{0, 0}, {20, 15}}, {5, 10}, {15, 2}},
        {{{5, 5}, {30, 20}}, {2, 17}, {25, 5}},
    };
    for (const Case& c : cases) {
        QOBitmapImageRep* rep = flipped->bitmapImageRepForCachingDisplayInRect(c.rect);
        ASSERT_NE(rep, nullptr);
        EXPECT_EQ(rep->size(), c.rect.size);
        flipped->cacheDisplayInRect_toBitmapImageRep(c.rect, rep);
        EXPECT_TRUE(Near(PixelAt(rep, c.blackAt.x, c.blackAt.y), kBlack)) << c.rect.origin.x;
        EXPECT_TRUE(Near(PixelAt(rep, c.greenAt.x, c.greenAt.y), {0, 255, 0, 255})) << c.rect.origin.x;
    }
    EXPECT_TRUE(flipped->needsDisplay());
    // Subviews are part of the cached picture; a view outside a window caches too.
    auto loose = toolkittest::MakeView<TDrwFillView>({{0, 0}, {20, 10}});
    loose->fill = {0, 0, 1, 1};
    AddFill(loose, {{10, 0}, {10, 10}}, {1, 0, 0, 1});
    QOBitmapImageRep* rep = loose->bitmapImageRepForCachingDisplayInRect(loose->bounds());
    loose->cacheDisplayInRect_toBitmapImageRep(loose->bounds(), rep);
    EXPECT_TRUE(Near(PixelAt(rep, 5, 5), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(PixelAt(rep, 15, 5), {255, 0, 0, 255}));
    EXPECT_EQ(flipped->bitmapImageRepForCachingDisplayInRect(QOZeroRect), nullptr);
}

// A banner is the header material with its divider: one point of separator along the edge its
// position names, none for position 0, at scales 1 and 2.
TEST_F(ToolkitDrawing, BannerDrawsItsDividerAlongTheNamedEdge) {
    rovantest::TempDir shots;
    for (double scale : {1.0, 2.0}) {
        QOScreen::setScreens(
            QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1440, 900}}, scale, 1)));
        for (long position : {0L, 1L, 2L}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", divider " << position);
            window = toolkittest::MakeWindow({{100, 100}, {100, 40}}, QOWindowStyleMaskBorderless);
            window->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1));
            auto banner = QOStrong<QOBannerView>::Adopt(
                static_cast<QOBannerView*>((new QOBannerView)->initWithFrame({{0, 0}, {100, 40}})));
            EXPECT_EQ(banner->material(), QOVisualEffectMaterialHeaderView);
            banner->setBannerStyle(1);
            banner->setDividerPosition(position);
            EXPECT_EQ(banner->bannerStyle(), 1);
            window->setContentView(banner.get());
            window->orderFront(nullptr);
            window->displayIfNeeded();
            QOBitmapImageRep* picture = backend->imageOfWindow(window);
            ASSERT_NE(picture, nullptr);
            const RGBA material = PixelAt(picture, 50, 20);
            EXPECT_FALSE(Near(material, kWhite, 1)) << "the material covers the window";
            const RGBA bottom = PixelAt(picture, 50, 0.25), top = PixelAt(picture, 50, 39.75);
            const RGBA belowBottom = PixelAt(picture, 50, 1.25), belowTop = PixelAt(picture, 50, 38.75);
            EXPECT_EQ(!Near(bottom, material, 1), position == 2) << bottom << " against " << material;
            EXPECT_EQ(!Near(top, material, 1), position == 1) << top << " against " << material;
            EXPECT_TRUE(Near(belowBottom, material, 1)) << "one point wide";
            EXPECT_TRUE(Near(belowTop, material, 1)) << "one point wide";
            if (position == 2)
                EXPECT_EQ(drawingtest::WriteSnapshot(backend, window, shots.path(),
                                           scale == 1 ? "toolkit-banner@1x.png" : "toolkit-banner@2x.png"),
                          0);
            window->orderOut(nullptr);
            window = nullptr;
        }
    }
}

} // namespace
