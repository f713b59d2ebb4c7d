#include "Shared/Tavin/TDrawingUtils.h"

#include "Platform/Graphics/GXContext.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(TavinDrawingColours, ConvertBetweenTheRecordAndComponents) {
    const TColor c = FromRGBColor(RGBColor{65535, 0, 32768}, 0.5);
    EXPECT_DOUBLE_EQ(c.red, 1.0);
    EXPECT_DOUBLE_EQ(c.green, 0.0);
    EXPECT_DOUBLE_EQ(c.blue, 32768.0 / 65535.0);
    EXPECT_NEAR(c.blue, 0.500007, 1e-6);
    EXPECT_DOUBLE_EQ(c.alpha, 0.5);

    struct Case {
        TColor color;
        RGBColor record;
    } cases[] = {
        {{1, 0.5, 0, 1}, {65535, 32767, 0}}, // truncated, not rounded; alpha dropped
        {{0, 0, 0, 0}, {0, 0, 0}},
        {{0.99999, 1e-6, 0.25, 0}, {65534, 0, 16383}},
        // Outside 0 to 1 the component is held at the nearer end.
        {{1.5, -0.2, std::numeric_limits<double>::quiet_NaN(), 1}, {65535, 0, 0}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(AsRGBColor(k.color), k.record)
            << k.color.red << " " << k.color.green << " " << k.color.blue;

    // A record survives the round trip.
    const RGBColor r{12345, 54321, 1};
    EXPECT_EQ(AsRGBColor(FromRGBColor(r, 1)), r);
}

TEST(TavinDrawingContexts, FlipContextMirrorsWithinTheRectangle) {
    TAutoRef<GXContextRef> ctx(GXBitmapContextCreate(nullptr, 100, 100, 8, 0, nullptr, kGXBitmapInfoNative));
    ASSERT_NE(ctx.get(), nullptr);
    const QORect r = QOMakeRect(5, 20, 50, 30); // minY 20, maxY 50
    FlipContext(ctx, r);
    const GXAffineTransform t = GXContextGetCTM(ctx);
    // y' = 70 − y: the rectangle's bottom and top edges trade places, x is untouched.
    auto apply = [&](QOPoint p) {
        return QOMakePoint(t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty);
    };
    EXPECT_EQ(apply(QOMakePoint(5, 20)), QOMakePoint(5, 50));
    EXPECT_EQ(apply(QOMakePoint(55, 50)), QOMakePoint(55, 20));
    EXPECT_EQ(apply(QOMakePoint(0, 35)), QOMakePoint(0, 35));
}

TEST(TavinDrawingContexts, IdealFrameIntervalIsSixtyPerSecond) {
    EXPECT_EQ(GetIdealFrameRateMicroseconds(), 16666u);
}

} // namespace
