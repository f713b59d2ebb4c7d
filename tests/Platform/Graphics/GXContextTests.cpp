// Drawing operations rendered into offscreen bitmaps, checked by the pixels that prove them.
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using gxtest::Bitmap;
using gxtest::RGBA;

namespace {

::testing::AssertionResult Near(const RGBA& got, const RGBA& want, int tolerance = 2) {
    // Each channel may differ by up to the tolerance, inclusive. Blended values need this: 0.75 ×
    // 255 is 191.25, and rounding may happen at more than one step.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

// The fill colour stays set on the context afterwards, so a later plain GXContextFillRect paints
// with it.
void FillRect(GXContextRef ctx, GXRect r, GXFloat red, GXFloat green, GXFloat blue, GXFloat alpha) {
    GXContextSetRGBFillColor(ctx, red, green, blue, alpha);
    GXContextFillRect(ctx, r);
}

} // namespace

TEST(GXBitmapContext, MemoryLayoutIsTheCallersWithRowsTopFirst) {
    {
        Bitmap small(10, 3);
        ASSERT_NE(small.ctx(), nullptr);
        // Ten pixels of four bytes each make 40, without padding at the end of a row.
        EXPECT_EQ(GXBitmapContextGetBytesPerRow(small.ctx()), 40u);
        EXPECT_EQ(GXBitmapContextGetWidth(small.ctx()), 10u);
        EXPECT_EQ(GXBitmapContextGetHeight(small.ctx()), 3u);
        EXPECT_EQ(small.coverage(), 0u);
        EXPECT_TRUE(GXAffineTransformIsIdentity(GXContextGetCTM(small.ctx())));
    }
    // A half-transparent red row at the bottom of the y-up space is the last row in memory,
    // premultiplied, in the byte order the bitmap info names.
    struct Case {
        GXBitmapInfo info;
        // The expected pixel in memory order. Half of 255 is 127.5, so both the premultiplied red
        // and the alpha come out near 128, and the check allows 1 either way.
        std::array<int, 4> bytes;
    } cases[] = {
        {kGXImageAlphaPremultipliedLast, {128, 0, 0, 128}},
        {kGXBitmapInfoNative, {0, 0, 128, 128}},
        {static_cast<uint32_t>(kGXImageAlphaPremultipliedFirst), {128, 128, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        Bitmap b(8, 4, c.info);
        ASSERT_NE(b.ctx(), nullptr);
        FillRect(b.ctx(), {{0, 0}, {8, 1}}, 1, 0, 0, 0.5);
        // Three full rows of 8 pixels come first, so the last row starts at byte 3 × 8 × 4 = 96 of
        // 128.
        const uint8_t* last = b.bytes() + 3 * 8 * 4;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(last[i], c.bytes[i], 1) << "byte " << i;
        // The 96 bytes above the painted row must be untouched. The assertion stops at the first
        // wrong byte instead of reporting each one.
        for (int i = 0; i < 3 * 8 * 4; ++i)
            ASSERT_EQ(b.bytes()[i], 0) << "byte " << i;
    }
}

TEST(GXBitmapContext, RejectsWhatItCannotDraw) {
    // Far more than the 120 bytes a 10 × 3 bitmap needs, so the refusals below come from the other
    // arguments: 16 bits per component, rows of 20 bytes where 40 are needed, no alpha, and a
    // width of zero.
    std::vector<uint8_t> mem(64 * 64 * 4);
    EXPECT_EQ(GXBitmapContextCreate(mem.data(), 10, 3, 16, 40, nullptr, kGXImageAlphaPremultipliedLast),
              nullptr);
    EXPECT_EQ(GXBitmapContextCreate(mem.data(), 10, 3, 8, 20, nullptr, kGXImageAlphaPremultipliedLast),
              nullptr);
    EXPECT_EQ(GXBitmapContextCreate(mem.data(), 10, 3, 8, 40, nullptr, kGXImageAlphaNone), nullptr);
    EXPECT_EQ(GXBitmapContextCreate(mem.data(), 0, 3, 8, 40, nullptr, kGXImageAlphaPremultipliedLast),
              nullptr);
    // Without memory the context has zeroed memory of its own.
    GXContextRef own = GXBitmapContextCreate(nullptr, 4, 4, 8, 0, nullptr, kGXImageAlphaPremultipliedLast);
    ASSERT_NE(own, nullptr);
    // A row size of 0 lets the context choose: 4 pixels × 4 bytes = 16.
    EXPECT_EQ(GXBitmapContextGetBytesPerRow(own), 16u);
    EXPECT_EQ(static_cast<uint8_t*>(GXBitmapContextGetData(own))[5], 0);
    GXContextRelease(own);
}

TEST(GXContext, TransformsComposeAndSaveRestoreUndoesThem) {
    Bitmap b(64, 64);
    GXContextRef ctx = b.ctx();
    // Blue is set before the state is saved, so it belongs to what the restore brings back.
    GXContextSetRGBFillColor(ctx, 0, 0, 1, 1);
    GXContextSaveGState(ctx);
    GXContextTranslateCTM(ctx, 10, 20);
    GXContextScaleCTM(ctx, 2, 3);
    // The later call acts on points first: x' = 2x + 10 and y' = 3y + 20. The translation is not
    // scaled; in the opposite order it would be (20, 60).
    EXPECT_EQ(GXContextGetCTM(ctx), GXAffineTransformMake(2, 0, 0, 3, 10, 20));
    FillRect(ctx, {{0, 0}, {5, 5}}, 0, 0, 1, 1); // lands on x 10..20, y 20..35
    // The corner (5, 5) maps to (20, 35), so pixel (19, 34) is the last one covered, and column 20
    // and row 35 are already free.
    EXPECT_EQ(b.alpha(10, 20), 255);
    EXPECT_EQ(b.alpha(19, 34), 255);
    EXPECT_EQ(b.alpha(20, 20), 0);
    EXPECT_EQ(b.alpha(10, 35), 0);
    // Changed inside the saved state only to be undone by the restore.
    GXContextSetRGBFillColor(ctx, 0, 1, 0, 1);
    GXContextRestoreGState(ctx);
    EXPECT_TRUE(GXAffineTransformIsIdentity(GXContextGetCTM(ctx)));

    // The fill colour came back with the state: blue, not green.
    GXContextFillRect(ctx, {{0, 0}, {2, 2}});
    EXPECT_EQ(b.at(0, 0), (RGBA{0, 0, 255, 255}));

    // A quarter turn counter-clockwise about (32, 32): x' = −y, y' = x.
    GXContextSaveGState(ctx);
    GXContextTranslateCTM(ctx, 32, 32);
    GXContextRotateCTM(ctx, M_PI / 2);
    // The rectangle x 0..10, y 0..2 turns into x −2..0, y 0..10, and the translation moves it to x
    // 30..32, y 32..42. Without the turn it would cover x 32..42, y 32..34.
    GXContextFillRect(ctx, {{0, 0}, {10, 2}});
    GXContextRestoreGState(ctx);
    EXPECT_EQ(b.alpha(30, 40), 255);
    EXPECT_EQ(b.alpha(40, 30), 0);

    GXContextSaveGState(ctx);
    // The unit square moves to x 50..51, y 5..6, which is exactly one pixel.
    GXContextConcatCTM(ctx, GXAffineTransformMakeTranslation(50, 5));
    GXContextFillRect(ctx, {{0, 0}, {1, 1}});
    GXContextRestoreGState(ctx);
    EXPECT_EQ(b.alpha(50, 5), 255);
    EXPECT_EQ(b.alpha(51, 5), 0);
}

TEST(GXContext, ClipsWithNonZeroAndEvenOddRules) {
    for (bool evenOdd : {false, true}) {
        SCOPED_TRACE(evenOdd ? "even-odd" : "non-zero");
        Bitmap b(64, 64);
        GXContextRef ctx = b.ctx();
        GXContextSaveGState(ctx);
        // Two nested rectangles drawn in the same direction.
        GXContextAddRect(ctx, {{8, 8}, {48, 48}});
        // Inside the inner rectangle the winding number is 2. That is not zero, so the first rule
        // keeps the area; it is even, so the second rule makes it a hole.
        GXContextAddRect(ctx, {{24, 24}, {16, 16}});
        evenOdd ? GXContextEOClip(ctx) : GXContextClip(ctx);
        EXPECT_TRUE(GXContextIsPathEmpty(ctx)); // clipping consumes the path
        // The fill covers the whole bitmap, so any pixel left empty was held back by the clip.
        FillRect(ctx, {{0, 0}, {64, 64}}, 0, 0, 0, 1);
        EXPECT_EQ(b.alpha(12, 12), 255);
        EXPECT_EQ(b.alpha(32, 32), evenOdd ? 0 : 255);
        EXPECT_EQ(b.alpha(2, 2), 0);
        EXPECT_EQ(b.alpha(60, 60), 0);
        // The clip was set after the save above, which is why this restore can lift it.
        GXContextRestoreGState(ctx);
        FillRect(ctx, {{0, 0}, {4, 4}}, 0, 0, 0, 1);
        EXPECT_EQ(b.alpha(2, 2), 255); // the clip ended with the state

        GXContextClipToRect(ctx, {{40, 0}, {8, 8}});
        EXPECT_EQ(GXContextGetClipBoundingBox(ctx), (GXRect{{40, 0}, {8, 8}}));
        FillRect(ctx, {{0, 0}, {64, 64}}, 0, 0, 0, 1);
        // Row 4 lies below the earlier shape, which begins at y 8, and both columns are right of
        // the small square, so these two pixels show this fill alone.
        EXPECT_EQ(b.alpha(44, 4), 255);
        EXPECT_EQ(b.alpha(50, 4), 0);
    }
}

TEST(GXContext, BlendModesActOnlyWhereTheShapeIs) {
    // Destination: opaque blue on the left half. Source: red at 0.75 over x 16..48, y 16..48.
    struct Case {
        GXBlendMode mode;
        // Values are premultiplied. The source is 0.75 × 255 ≈ 191 in red and alpha. In normal
        // mode a quarter of the blue remains, 64, which brings alpha back to 255. Source-in
        // multiplies the source by the destination's alpha, so it vanishes where the destination
        // is empty.
        RGBA overlap, sourceOnly;
    } cases[] = {
        {kGXBlendModeNormal, {191, 0, 64, 255}, {191, 0, 0, 191}},
        {kGXBlendModeCopy, {191, 0, 0, 191}, {191, 0, 0, 191}},
        {kGXBlendModeClear, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {kGXBlendModeSourceIn, {191, 0, 0, 191}, {0, 0, 0, 0}},
        {kGXBlendModeSourceAtop, {191, 0, 64, 255}, {0, 0, 0, 0}},
        {kGXBlendModeDestinationIn, {0, 0, 191, 191}, {0, 0, 0, 0}},
        {kGXBlendModeDestinationOut, {0, 0, 64, 64}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Bitmap b(64, 64);
        GXContextRef ctx = b.ctx();
        // The destination is painted before the mode is set, while the context still blends
        // normally.
        FillRect(ctx, {{0, 0}, {32, 64}}, 0, 0, 1, 1);
        GXContextSetBlendMode(ctx, c.mode);
        FillRect(ctx, {{16, 16}, {32, 32}}, 1, 0, 0, 0.75);
        // The shape meets the blue half in x 16..32 and has empty ground under it in x 32..48; one
        // pixel is taken from each.
        EXPECT_TRUE(Near(b.at(24, 32), c.overlap));
        EXPECT_TRUE(Near(b.at(40, 32), c.sourceOnly));
        // Outside the shape the destination stays as it was, whatever the mode.
        EXPECT_EQ(b.at(8, 32), (RGBA{0, 0, 255, 255}));
        // This pixel is blue but below the shape, and the next one lies outside both. They are
        // compared exactly, as no rounding may touch them.
        EXPECT_EQ(b.at(24, 8), (RGBA{0, 0, 255, 255}));
        EXPECT_EQ(b.at(56, 32), (RGBA{0, 0, 0, 0}));
    }
}

TEST(GXContext, ShadowIsOffsetUpwardsAndSpreadsWithTheBlur) {
    // A hard shadow (no blur) lies exactly at the offset, y up.
    {
        Bitmap b(100, 100);
        GXColorRef black = GXColorCreateSRGB(0, 0, 0, 1);
        // Ten to the right and ten down puts the shadow of the square at x 50..70, y 30..50.
        GXContextSetShadowWithColor(b.ctx(), {10, -10}, 0, black);
        FillRect(b.ctx(), {{40, 40}, {20, 20}}, 1, 1, 1, 1);
        EXPECT_EQ(b.at(50, 50), (RGBA{255, 255, 255, 255}));
        EXPECT_EQ(b.at(65, 35), (RGBA{0, 0, 0, 255}));
        EXPECT_EQ(b.at(35, 65), (RGBA{0, 0, 0, 0}));
        // With the vertical direction reversed the shadow would cover x 50..70, y 50..70 and
        // include this pixel.
        EXPECT_EQ(b.at(65, 61), (RGBA{0, 0, 0, 0}));
        GXColorRelease(black);
    }
    // A blurred shadow without offset fades with the distance from the edge, evenly all around.
    {
        Bitmap b(100, 100);
        GXColorRef black = GXColorCreateSRGB(0, 0, 0, 1);
        GXContextSetShadowWithColor(b.ctx(), {0, 0}, 8, black);
        FillRect(b.ctx(), {{40, 40}, {20, 20}}, 1, 1, 1, 1);
        // Taken at increasing distance from the left edge at x 40: pixel centres 1.5, 5.5 and 29.5
        // units outside.
        const int near = b.alpha(38, 50), mid = b.alpha(34, 50), far = b.alpha(10, 50);
        EXPECT_GT(near, mid);
        EXPECT_GT(mid, 0);
        EXPECT_EQ(far, 0);
        // Pixel 61 has its centre at 61.5, which is 1.5 beyond the edge at 60, just as 38.5 is 1.5
        // before the edge at 40. The same holds vertically.
        EXPECT_NEAR(b.alpha(61, 50), near, 3);
        EXPECT_NEAR(b.alpha(50, 38), near, 3);
        EXPECT_NEAR(b.alpha(50, 61), near, 3);
        // Inside, the shape covers its own shadow.
        EXPECT_EQ(b.at(50, 50), (RGBA{255, 255, 255, 255}));
        GXColorRelease(black);
    }
    // Turning the shadow off (null colour) draws the shape alone.
    {
        Bitmap b(100, 100);
        // A shadow is switched on first, so that the null colour has something to turn off.
        GXContextSetShadow(b.ctx(), {0, -5}, 3);
        GXContextSetShadowWithColor(b.ctx(), {0, -5}, 3, nullptr);
        FillRect(b.ctx(), {{40, 40}, {20, 20}}, 1, 1, 1, 1);
        // 20 × 20 pixels and not one more, so no shadow was added around the square.
        EXPECT_EQ(b.coverage(), 400u);
    }
}

TEST(GXContext, TangentArcsRoundTheCorner) {
    // From (8, 8) towards the corner (56, 8), then up to (56, 56), rounded with radius 24: the arc
    // runs around (32, 32) from (32, 8) to (56, 32). Once on the context's path, once on a path.
    for (bool onPath : {false, true}) {
        SCOPED_TRACE(onPath ? "path" : "context");
        Bitmap b(64, 64);
        GXContextRef ctx = b.ctx();
        if (onPath) {
            GXMutablePathRef path = GXPathCreateMutable();
            GXPathMoveToPoint(path, nullptr, 8, 8);
            // Besides the arc this adds the straight piece from the current point (8, 8) to the
            // arc's start at (32, 8). The current point is then the arc's end, where the next line
            // begins.
            GXPathAddArcToPoint(path, nullptr, 56, 8, 56, 56, 24);
            GXPathAddLineToPoint(path, nullptr, 56, 56);
            GXContextAddPath(ctx, path);
            // The path can be released before the stroke: what was added to the context stays
            // there.
            GXPathRelease(path);
        } else {
            GXContextMoveToPoint(ctx, 8, 8);
            GXContextAddArcToPoint(ctx, 56, 8, 56, 56, 24);
            GXContextAddLineToPoint(ctx, 56, 56);
        }
        // The stroke reaches 1.5 to either side: y 6.5..9.5 on the first line and x 54.5..57.5 on
        // the second, so row 7 and column 55 are fully covered.
        GXContextSetLineWidth(ctx, 3);
        GXContextStrokePath(ctx);
        EXPECT_EQ(b.alpha(20, 7), 255);  // on the first straight part
        EXPECT_EQ(b.alpha(55, 44), 255); // on the second straight part
        // The pixel's centre (48.5, 14.5) is about 24.05 from (32, 32), close to the middle of the
        // stroke. A curved edge may still cost some coverage, hence the lower limit of 200.
        EXPECT_GT(b.alpha(48, 14), 200); // on the arc, 45° below the centre's right
        EXPECT_EQ(b.alpha(55, 8), 0);    // the corner itself is cut off
        EXPECT_EQ(b.alpha(32, 32), 0);
    }
    // Parallel lines give a straight line to the corner point.
    Bitmap b(64, 64);
    GXContextMoveToPoint(b.ctx(), 8, 8);
    // Start, corner and end share y 8, so there is no corner to round; neither the radius 10 nor
    // the end point (56, 8) shows in the resulting current point.
    GXContextAddArcToPoint(b.ctx(), 32, 8, 56, 8, 10);
    EXPECT_EQ(GXContextGetPathCurrentPoint(b.ctx()), (GXPoint{32, 8}));
}

TEST(GXContext, ArcsRunInBothDirections) {
    // From 12 o'clock to 3 o'clock: clockwise is the upper-right quarter, counter-clockwise the rest.
    for (bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        Bitmap b(64, 64);
        GXContextRef ctx = b.ctx();
        // Starting at the centre makes the arc begin with a line outwards, and closing the path
        // leads back, so the fill is a pie slice and not just the area cut off by a chord.
        GXContextMoveToPoint(ctx, 32, 32);
        GXContextAddArc(ctx, 32, 32, 24, M_PI / 2, 0, clockwise);
        GXContextClosePath(ctx);
        GXContextFillPath(ctx);
        // One pixel from each quarter around (32, 32), all well within the radius of 24. Exactly
        // one of them is filled clockwise and the other three counter-clockwise.
        EXPECT_EQ(b.alpha(40, 40), clockwise ? 255 : 0);
        EXPECT_EQ(b.alpha(22, 40), clockwise ? 0 : 255);
        EXPECT_EQ(b.alpha(22, 22), clockwise ? 0 : 255);
        EXPECT_EQ(b.alpha(40, 22), clockwise ? 0 : 255);
    }
}

TEST(GXContext, RoundedRectsAndOvalsCoverTheirShapes) {
    Bitmap b(64, 64);
    GXContextRef ctx = b.ctx();
    // The lower-left corner curves around (20, 20) with radius 12. The centre of pixel (8, 8) is
    // about 16.3 away and stays empty; that of (12, 12) is about 10.6 away and is filled.
    GXPathRef rounded = GXPathCreateWithRoundedRect({{8, 8}, {48, 48}}, 12, 12, nullptr);
    GXContextAddPath(ctx, rounded);
    GXPathRelease(rounded);
    GXContextFillPath(ctx);
    EXPECT_EQ(b.alpha(8, 8), 0);
    EXPECT_EQ(b.alpha(54, 54), 0);
    EXPECT_EQ(b.alpha(32, 8), 255);
    EXPECT_EQ(b.alpha(8, 32), 255);
    EXPECT_EQ(b.alpha(12, 12), 255); // inside the corner's curve

    Bitmap o(64, 64);
    // The oval is centred on (32, 32) with half axes 24 and 16, so it spans y 16..48. Pixel (9,
    // 17) is inside the bounding rectangle but outside the curve.
    GXContextFillEllipseInRect(o.ctx(), {{8, 16}, {48, 32}});
    EXPECT_EQ(o.alpha(32, 32), 255);
    EXPECT_EQ(o.alpha(9, 17), 0);
    EXPECT_EQ(o.alpha(9, 31), 255);
    EXPECT_EQ(o.alpha(32, 46), 255);
    EXPECT_EQ(o.alpha(32, 49), 0);
}

TEST(GXContext, StrokesHonourWidthCapsAndDashes) {
    struct Case {
        GXLineCap cap;
        // Expected alpha at x 14, two units before the line starts. A square cap extends the line
        // by half its width, 4 / 2 = 2, and just covers that pixel; a butt cap ends at 16.
        int beforeStart;
    } caps[] = {{kGXLineCapButt, 0}, {kGXLineCapSquare, 255}};
    for (const Case& c : caps) {
        Bitmap b(64, 64);
        GXContextSetLineWidth(b.ctx(), 4);
        GXContextSetLineCap(b.ctx(), c.cap);
        GXContextMoveToPoint(b.ctx(), 16, 32);
        GXContextAddLineToPoint(b.ctx(), 48, 32);
        GXContextStrokePath(b.ctx());
        EXPECT_EQ(b.alpha(14, 32), c.beforeStart) << c.cap;
        // A width of 4 around y 32 covers y 30..34, so row 33 is full and row 35 empty.
        EXPECT_EQ(b.alpha(30, 33), 255);
        EXPECT_EQ(b.alpha(30, 35), 0);
    }
    // The default width is one unit: a line through pixel centres covers exactly one row.
    Bitmap thin(64, 64);
    // At y 32.5 the one-unit stroke spans y 32..33. At y 32 it would cover half of row 31 and half
    // of row 32 instead.
    GXContextMoveToPoint(thin.ctx(), 0, 32.5);
    GXContextAddLineToPoint(thin.ctx(), 64, 32.5);
    GXContextStrokePath(thin.ctx());
    EXPECT_EQ(thin.alpha(10, 32), 255);
    EXPECT_EQ(thin.alpha(10, 31), 0);
    EXPECT_EQ(thin.alpha(10, 33), 0);

    Bitmap dashed(64, 64);
    // Four units on and four off from phase 0: drawn in 0..4, left out in 4..8, drawn in 8..12.
    // The pixels at 2, 6 and 10 sit inside these stretches.
    const GXFloat lengths[] = {4, 4};
    GXContextSetLineDash(dashed.ctx(), 0, lengths, 2);
    GXContextSetLineWidth(dashed.ctx(), 2);
    GXContextMoveToPoint(dashed.ctx(), 0, 32);
    GXContextAddLineToPoint(dashed.ctx(), 64, 32);
    GXContextStrokePath(dashed.ctx());
    EXPECT_EQ(dashed.alpha(2, 32), 255);
    EXPECT_EQ(dashed.alpha(6, 32), 0);
    EXPECT_EQ(dashed.alpha(10, 32), 255);
}

TEST(GXContext, TransparencyLayersCompositeAsOnePicture) {
    // Draws the same two squares with or without a layer. The alpha is set before the layer
    // begins, so it applies once to the finished layer and not to each fill inside it.
    auto draw = [](GXContextRef ctx, bool layer) {
        GXContextSetAlpha(ctx, 0.5);
        if (layer) GXContextBeginTransparencyLayer(ctx, nullptr);
        FillRect(ctx, {{8, 8}, {24, 24}}, 1, 0, 0, 1);
        FillRect(ctx, {{20, 20}, {24, 24}}, 1, 0, 0, 1);
        if (layer) GXContextEndTransparencyLayer(ctx);
    };
    Bitmap plain(64, 64), layered(64, 64);
    draw(plain.ctx(), false);
    draw(layered.ctx(), true);
    EXPECT_NEAR(plain.alpha(10, 10), 128, 1);
    // The squares overlap in x and y 20..32. Painted one after the other they give 0.5 + 0.5 × 0.5
    // = 0.75, or 191; in the layer the overlap is as opaque as the rest, 128.
    EXPECT_NEAR(plain.alpha(25, 25), 191, 1);
    EXPECT_NEAR(layered.alpha(10, 10), 128, 1);
    EXPECT_NEAR(layered.alpha(25, 25), 128, 1);
    // A layer bounded by a rectangle composites only inside it.
    Bitmap bounded(64, 64);
    GXContextBeginTransparencyLayerWithRect(bounded.ctx(), {{0, 0}, {16, 64}}, nullptr);
    FillRect(bounded.ctx(), {{0, 0}, {64, 64}}, 0, 0, 0, 1);
    // The layer is composited into the bitmap when it ends, so pixels are read only after this.
    GXContextEndTransparencyLayer(bounded.ctx());
    EXPECT_EQ(bounded.alpha(8, 8), 255);
    EXPECT_EQ(bounded.alpha(20, 8), 0);
}

TEST(GXContext, ALayerWithARectangleBlendsOverTheWholeRectangle) {
    // Destination: opaque blue everywhere. A layer drawing red in 8..24 only, under
    // destination-in: with a rectangle 0..32 the layer acts as one picture of that rectangle
    // (what it left clear clears the destination there); without one, only where it drew.
    for (bool withRect : {true, false}) {
        SCOPED_TRACE(withRect ? "with a rectangle" : "without");
        Bitmap b(64, 64);
        GXContextRef ctx = b.ctx();
        FillRect(ctx, {{0, 0}, {64, 64}}, 0, 0, 1, 1);
        // The mode set here governs how the layer is composited. If the red fill inside used it
        // too, it would leave the empty layer empty, and with a rectangle the pixel at x 16 would
        // lose its blue.
        GXContextSetBlendMode(ctx, kGXBlendModeDestinationIn);
        if (withRect)
            GXContextBeginTransparencyLayerWithRect(ctx, {{0, 0}, {32, 64}}, nullptr);
        else
            GXContextBeginTransparencyLayer(ctx, nullptr);
        // Destination-in uses only the layer's alpha, so the red never shows up in the result.
        FillRect(ctx, {{8, 0}, {16, 64}}, 1, 0, 0, 1);
        GXContextEndTransparencyLayer(ctx);
        EXPECT_EQ(b.at(16, 32), (RGBA{0, 0, 255, 255})); // drawn: D × Sa
        // Columns 4 and 28 are inside the rectangle but beside the red strip. The layer's alpha is
        // 0 there, so blue × 0 clears them if the rectangle counts.
        EXPECT_EQ(b.at(4, 32), withRect ? (RGBA{0, 0, 0, 0}) : (RGBA{0, 0, 255, 255}));
        EXPECT_EQ(b.at(28, 32), withRect ? (RGBA{0, 0, 0, 0}) : (RGBA{0, 0, 255, 255}));
        // Outside the rectangle nothing changes.
        EXPECT_EQ(b.at(48, 32), (RGBA{0, 0, 255, 255}));
    }
}

TEST(GXContext, SmoothingAndInterpolationCanBeSwitched) {
    for (bool antialias : {true, false}) {
        Bitmap b(32, 32);
        GXContextSetShouldAntialias(b.ctx(), antialias);
        // The left edge at 10.5 cuts column 10 in half, while row 15 is well inside the height.
        // Smoothed, that gives about 0.5 × 255; unsmoothed, the pixel may fall to either side but
        // not between.
        FillRect(b.ctx(), {{10.5, 10.5}, {10, 10}}, 0, 0, 0, 1);
        const int edge = b.alpha(10, 15);
        if (antialias) {
            EXPECT_NEAR(edge, 128, 2);
        }
        else
            EXPECT_TRUE(edge == 0 || edge == 255) << edge;
    }
    // Two pixels, black and white, stretched over 64: without interpolation the step is hard.
    const uint8_t px[] = {0, 0, 0, 255, 255, 255, 255, 255};
    GXImageRef image = GXImageCreateWithPixels(2, 1, 8, kGXImageAlphaPremultipliedLast, px);
    ASSERT_NE(image, nullptr);
    for (GXInterpolationQuality q : {kGXInterpolationNone, kGXInterpolationHigh}) {
        Bitmap b(64, 1);
        GXContextSetInterpolationQuality(b.ctx(), q);
        EXPECT_EQ(GXContextGetInterpolationQuality(b.ctx()), q);
        GXContextDrawImage(b.ctx(), {{0, 0}, {64, 1}}, image);
        int intermediate = 0;
        // Each comparison adds 0 or 1, so this counts the pixels that are neither nearly black nor
        // nearly white.
        for (int x = 0; x < 64; ++x)
            intermediate += b.at(x, 0).r > 10 && b.at(x, 0).r < 245;
        if (q == kGXInterpolationNone) {
            EXPECT_EQ(intermediate, 0);
        }
        else
            EXPECT_GT(intermediate, 4);
        // Near the two ends the source colours must be pure at either quality; interpolation may
        // only soften the middle.
        EXPECT_EQ(b.at(2, 0).r, 0);
        EXPECT_EQ(b.at(61, 0).r, 255);
    }
    GXImageRelease(image);
}

TEST(GXContext, ImagesDrawUprightAndSnapshotsRoundTrip) {
    // Rows top first: red, green / blue, white.
    const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GXImageRef image = GXImageCreateWithPixels(2, 2, 8, kGXImageAlphaPremultipliedLast, px);
    Bitmap b(64, 64);
    // Without interpolation each source pixel becomes a plain 32 × 32 block, which allows exact
    // comparison.
    GXContextSetInterpolationQuality(b.ctx(), kGXInterpolationNone);
    GXContextDrawImage(b.ctx(), {{0, 0}, {64, 64}}, image);
    // The first row in memory appears at the top, at high y: red and green in y 32..64, blue and
    // white below.
    EXPECT_EQ(b.at(8, 56), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(b.at(56, 56), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(b.at(8, 8), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(b.at(56, 8), (RGBA{255, 255, 255, 255}));

    GXImageRef snapshot = GXBitmapContextCreateImage(b.ctx());
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(GXImageGetWidth(snapshot), 64u);
    std::vector<uint8_t> back(64 * 64 * 4);
    ASSERT_TRUE(GXImageCopyPixels(snapshot, back.data(), 64 * 4, kGXImageAlphaPremultipliedLast));
    // Compared byte for byte, so the trip through an image may change neither the order of rows or
    // channels nor any value.
    EXPECT_EQ(back, std::vector<uint8_t>(b.bytes(), b.bytes() + back.size()));

    // The rectangle counts rows from the top of the image: (1, 0) is the green pixel. Counted from
    // the bottom it would be the white one.
    GXImageRef corner = GXImageCreateWithImageInRect(image, {{1, 0}, {1, 1}});
    ASSERT_NE(corner, nullptr);
    uint8_t one[4];
    GXImageCopyPixels(corner, one, 4, kGXImageAlphaPremultipliedLast);
    EXPECT_EQ((RGBA{one[0], one[1], one[2], one[3]}), (RGBA{0, 255, 0, 255}));
    // The rectangle lies wholly outside the 2 × 2 image, which gives null and not an empty image.
    EXPECT_EQ(GXImageCreateWithImageInRect(image, {{5, 5}, {1, 1}}), nullptr);
    // Each image came from a Create call, so the test owns all three and releases each once.
    GXImageRelease(corner);
    GXImageRelease(snapshot);
    GXImageRelease(image);
}

TEST(GXContext, ClearRectIgnoresBlendModeAndShadow) {
    Bitmap b(32, 32);
    FillRect(b.ctx(), {{0, 0}, {32, 32}}, 0, 1, 0, 1);
    // Destination-over paints beneath what is there, so on opaque green a drawing that obeyed it
    // would change nothing. The cleared pixel shows that the mode was not applied.
    GXContextSetBlendMode(b.ctx(), kGXBlendModeDestinationOver);
    GXContextSetShadow(b.ctx(), {4, 4}, 2);
    GXContextClearRect(b.ctx(), {{8, 8}, {8, 8}});
    EXPECT_EQ(b.at(10, 10), (RGBA{0, 0, 0, 0}));
    // This pixel and the next lie on opposite sides of the cleared square, x and y 8..16, and both
    // keep the full green.
    EXPECT_EQ(b.at(20, 20), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(b.at(4, 4), (RGBA{0, 255, 0, 255}));
}
