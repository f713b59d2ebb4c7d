// The tag circles of an icon title drawn straight into a context: where the circles sit (from the
// left or against the right edge), which one is in front and the gap left around it, the colours
// mixed with white, the white look of a selected title, and the shadows of the back circles kept
// outside that gap, in flipped and unflipped contexts.
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QOObject.h"
#include "Tags/TagImages.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using imagetest::Picture;
using imagetest::Pixel;

namespace {

constexpr size_t kCompositeWide = 60, kCompositeHigh = 30;

// Draws the circles into a picture, flipped (y down from the top) or not; pixels are read in the
// drawing's own coordinates either way.
class CompositePicture {
public:
    explicit CompositePicture(bool flipped) : fFlipped(flipped), fPicture(kCompositeWide, kCompositeHigh) {}

    void Draw(QORect rect, const std::vector<int32_t>& labels, QOShadow* primary, QOShadow* secondary,
              bool selected, bool alignRight) {
        GXContextRef gx = fPicture.Context();
        GXContextSaveGState(gx);
        if (fFlipped) {
            GXContextTranslateCTM(gx, 0, double(kCompositeHigh));
            GXContextScaleCTM(gx, 1, -1);
        }
        {
            QOCurrentContextScope scope(gx, fFlipped);
            DrawDesktopCompositeTagItem(rect, kBrowserTagImageSize, labels, primary, secondary, selected,
                                        alignRight, fFlipped);
        }
        GXContextRestoreGState(gx);
        GXContextFlush(gx);
    }
    // The pixel whose corner nearest the origin of the drawing's coordinates is (x, y).
    Pixel At(double x, double y) const {
        const size_t px = size_t(x);
        const size_t py = fFlipped ? kCompositeHigh - 1 - size_t(y) : size_t(y);
        return fPicture.At(px, py);
    }
    bool IsClear() const { return fPicture.IsClear(); }

private:
    bool fFlipped;
    Picture fPicture;
};

// A label's colour over its white mix: (0.8 × a × c + 0.2) / (0.8 × a + 0.2), opaque for an opaque
// colour.
Pixel CompositeMixedFill(uint32_t label) {
    const TColor c = AsTColor(TagColorForLabelCompensated(label));
    const double alpha = 0.8 * c.alpha + 0.2;
    auto mix = [&](double v) { return uint8_t(std::lround((0.8 * c.alpha * v + 0.2) / alpha * 255)); };
    return {mix(c.red), mix(c.green), mix(c.blue), uint8_t(std::lround(alpha * 255))};
}

::testing::AssertionResult CompositeNear(Pixel actual, Pixel expected, int tolerance = 8) {
    auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) ||
        off(actual.a, expected.a))
        return ::testing::AssertionFailure()
               << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ","
               << int(actual.a) << ") expected (" << int(expected.r) << "," << int(expected.g) << ","
               << int(expected.b) << "," << int(expected.a) << ")";
    return ::testing::AssertionSuccess();
}

TQORef<QOShadow> CompositeHardShadow(double dy) {
    auto shadow = AdoptQORef((new QOShadow)->init());
    shadow->setShadowOffset({0, dy});
    shadow->setShadowBlurRadius(0);
    shadow->setShadowColor(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, 1));
    return shadow;
}

TEST(DesktopCompositeTags, RedBehindAtTheRightBlueInFrontWithAGapAtEitherEdgeOfTheRectangle) {
    QOAutoreleasePool pool;
    // Two labels of 10-point circles make a composite 15 wide. From the left edge of (10, 5, 40,
    // 10) the front (blue) circle spans x 10 to 20 and the back (red) one 15 to 25; against the
    // right edge (50) they span 35 to 45 and 40 to 50.
    struct Case {
        bool alignRight;
        bool flipped;
        double left; // the front circle's left edge
    } const cases[] = {{false, false, 10}, {false, true, 10}, {true, false, 35}, {true, true, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignRight " << c.alignRight << " flipped " << c.flipped);
        CompositePicture p(c.flipped);
        p.Draw({{10, 5}, {40, 10}}, {6, 4}, nullptr, nullptr, false, c.alignRight);
        const double y = 9.5;
        EXPECT_TRUE(CompositeNear(p.At(c.left + 5, y), CompositeMixedFill(4)));  // blue in front
        EXPECT_TRUE(CompositeNear(p.At(c.left + 12, y), CompositeMixedFill(6))); // red behind, at the right
        EXPECT_LT(p.At(c.left + 10, y).a, 64); // the gap around the blue circle
        EXPECT_EQ(p.At(c.left - 1, y).a, 0);
        EXPECT_EQ(p.At(c.left + 16, y).a, 0);
        EXPECT_EQ(p.At(c.left + 5, 3).a, 0); // nothing below the circles without shadows
    }
}

TEST(DesktopCompositeTags, ASelectedTitleRingsEveryCircleInWhiteAndAnUncolouredTagIsOnlyTheRing) {
    QOAutoreleasePool pool;
    const Pixel white{255, 255, 255, 255};
    {
        CompositePicture p(false);
        p.Draw({{10, 5}, {40, 10}}, {0}, nullptr, nullptr, true, false);
        EXPECT_TRUE(CompositeNear(p.At(10, 9.5), white, 60)); // the ring's left edge
        EXPECT_TRUE(CompositeNear(p.At(19, 9.5), white, 60)); // and its right edge
        EXPECT_EQ(p.At(15, 10).a, 0);                         // no fill
    }
    {
        CompositePicture p(false);
        p.Draw({{10, 5}, {40, 10}}, {0}, nullptr, nullptr, false, false);
        EXPECT_TRUE(p.IsClear()); // not selected: an uncoloured tag draws nothing
    }
    {
        CompositePicture p(false);
        p.Draw({{10, 5}, {40, 10}}, {2}, nullptr, nullptr, true, false);
        EXPECT_TRUE(CompositeNear(p.At(15, 9.5), CompositeMixedFill(2)));
        EXPECT_TRUE(CompositeNear(p.At(10, 9.5), white, 60));
    }
}

TEST(DesktopCompositeTags, ShadowsFallBelowOnScreenAndTheBackCircleKeepsItsShadowOutsideTheGap) {
    QOAutoreleasePool pool;
    // A hard shadow 6 points down on screen (offset −6, y up, in either context).
    TQORef<QOShadow> primary = CompositeHardShadow(-6);
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        CompositePicture p(flipped);
        // Circles from y 10 to 20 of the drawing; "below on screen" is a smaller y unflipped and a
        // larger one flipped.
        p.Draw({{10, 10}, {40, 10}}, {6, 4}, primary.get(), nullptr, false, false);
        const double below = flipped ? 22.5 : 7.5;
        EXPECT_GT(p.At(15, below).a, 200); // the front circle's shadow
        EXPECT_GT(p.At(23, below).a, 200); // the back circle's, past the front one's gap
        EXPECT_TRUE(CompositeNear(p.At(15, 14.5), CompositeMixedFill(4)));
        const double above = flipped ? 7 : 22;
        EXPECT_EQ(p.At(15, above).a, 0); // nothing above the circles
    }
    {
        // A selected title draws no shadow even when one is given.
        CompositePicture p(false);
        p.Draw({{10, 10}, {40, 10}}, {6, 4}, primary.get(), primary.get(), true, false);
        EXPECT_EQ(p.At(15, 7.5).a, 0);
    }
}

} // namespace
