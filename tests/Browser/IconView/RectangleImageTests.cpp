// The rectangle image fills whatever it is drawn into with the current fill colour.
#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"
#include "Platform/Graphics/QOImage.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(RectangleImage, FillsTheDestinationWithTheCurrentFillColour) {
    QOAutoreleasePool pool;
    QOImage* image = RectangleImage(QOMakeSize(16, 16));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size().width, 16);
    imagetest::Picture p(20, 20);
    p.Draw([&] {
        GXContextSetRGBFillColor(p.Context(), 1, 0, 0, 1);
        image->drawInRect(QOMakeRect(2, 4, 10, 12));
    });
    // The rectangle starts at (2, 4) and is 10 wide and 12 high, so it covers x 2 to 11 and y 4 to
    // 15. The two red pixels are its opposite corners; the three clear ones lie just past its
    // edges.
    EXPECT_EQ(p.At(2, 4).r, 255);
    EXPECT_EQ(p.At(11, 15).r, 255);
    EXPECT_EQ(p.At(12, 4).a, 0);
    EXPECT_EQ(p.At(2, 16).a, 0);
    EXPECT_EQ(p.At(1, 10).a, 0);
}

} // namespace
