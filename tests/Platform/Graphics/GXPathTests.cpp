// Paths as areas: whether a point lies in what a fill of the path covers, by either fill rule.
#include "GraphicsTestSupport.h"

#include "Platform/Graphics/GXPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 40 × 40 square with a 20 × 20 square inside it (wound the same way, or the other way), an
// oval, and an open triangle.
GXPathRef MakeShapes(bool innerReversed) {
    GXMutablePathRef path = GXPathCreateMutable();
    GXPathAddRect(path, nullptr, {{4, 4}, {40, 40}});
    if (innerReversed) {
        GXPathMoveToPoint(path, nullptr, 14, 14);
        GXPathAddLineToPoint(path, nullptr, 14, 34);
        GXPathAddLineToPoint(path, nullptr, 34, 34);
        GXPathAddLineToPoint(path, nullptr, 34, 14);
        GXPathCloseSubpath(path);
    } else {
        GXPathAddRect(path, nullptr, {{14, 14}, {20, 20}});
    }
    GXPathAddEllipseInRect(path, nullptr, {{50, 6}, {24, 36}});
    GXPathMoveToPoint(path, nullptr, 4, 50);
    GXPathAddLineToPoint(path, nullptr, 40, 50);
    GXPathAddLineToPoint(path, nullptr, 22, 76); // left open: a fill closes it
    return path;
}

// Every pixel that a fill covers wholly is inside, every pixel it leaves untouched outside:
// the test agrees with the drawing, for both rules and both windings of the inner square.
TEST(GXPath, ContainsPointAgreesWithWhatAFillCovers) {
    for (bool reversed : {false, true}) {
        for (bool eo : {false, true}) {
            SCOPED_TRACE(std::string(reversed ? "reversed inner square, " : "same-way inner square, ") +
                         (eo ? "even-odd" : "non-zero"));
            GXPathRef path = MakeShapes(reversed);
            gxtest::Bitmap bitmap(80, 80);
            GXContextSetRGBFillColor(bitmap.ctx(), 0, 0, 0, 1);
            GXContextAddPath(bitmap.ctx(), path);
            if (eo)
                GXContextEOFillPath(bitmap.ctx());
            else
                GXContextFillPath(bitmap.ctx());
            int checked = 0;
            for (int y = 0; y < 80; ++y) {
                for (int x = 0; x < 80; ++x) {
                    const int alpha = bitmap.alpha(x, y);
                    if (alpha != 0 && alpha != 255) continue; // the outline passes through it
                    EXPECT_EQ(GXPathContainsPoint(path, nullptr, {x + 0.5, y + 0.5}, eo), alpha == 255)
                        << "at " << x << "," << y;
                    ++checked;
                }
            }
            EXPECT_GT(checked, 6000);
            // The hole: empty by even-odd, and by non-zero only when wound the other way.
            EXPECT_EQ(GXPathContainsPoint(path, nullptr, {24, 24}, eo), !eo && !reversed);
            GXPathRelease(path);
        }
    }
}

TEST(GXPath, ContainsPointOnTheOutlineThroughATransformAndForNothing) {
    GXPathRef square = GXPathCreateWithRect({{0, 0}, {10, 10}}, nullptr);
    const GXAffineTransform moved = GXAffineTransformMakeTranslation(100, 0);
    struct Case {
        GXPoint point;
        const GXAffineTransform* m;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, nullptr, true},   {{0, 5}, nullptr, true},       // on the left edge
        {{10, 10}, nullptr, true}, {{10.001, 5}, nullptr, false}, // a corner; just outside
        {{105, 5}, &moved, true},  {{5, 5}, &moved, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXPathContainsPoint(square, c.m, c.point, false), c.inside)
            << c.point.x << "," << c.point.y << (c.m ? " moved" : "");
    GXPathRelease(square);
    GXMutablePathRef empty = GXPathCreateMutable();
    EXPECT_FALSE(GXPathContainsPoint(empty, nullptr, {0, 0}, false));
    EXPECT_FALSE(GXPathContainsPoint(nullptr, nullptr, {0, 0}, false));
    GXPathRelease(empty);
}

} // namespace
