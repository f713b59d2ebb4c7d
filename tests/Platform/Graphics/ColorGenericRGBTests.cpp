// Converting a colour into the generic RGB space: fixed colours keep their components, greys give
// equal components, semantic colours resolve in the current drawing appearance.
#include "Platform/Graphics/GXColor.h"
#include "Platform/Graphics/QOColor.h"

#include <gtest/gtest.h>

namespace {

// The null checks assert because the lines after them dereference. A failed assertion leaves this
// helper but not the test that called it.
void ExpectGenericRGB(QOColor* c, QOColor::Components expected) {
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->colorSpace(), nullptr);
    EXPECT_EQ(c->colorSpace()->kind(), GXColorSpace::kGenericRGB);
    EXPECT_FALSE(c->isSemantic());
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c->components()[i], expected[i], 1e-6) << i;
}

TEST(ColorGenericRGB, ConvertsEveryKindOfColour) {
    QOAutoreleasePool pool;
    ExpectGenericRGB(
        QOColor::colorWithSRGBRed_green_blue_alpha(0.2, 0.4, 0.6, 0.8)->colorUsingGenericRGBColorSpace(),
        {0.2, 0.4, 0.6, 0.8});
    // One white value of 0.25 becomes red, green and blue alike, and alpha stays apart.
    ExpectGenericRGB(QOColor::colorWithWhite_alpha(0.25, 1)->colorUsingGenericRGBColorSpace(),
                     {0.25, 0.25, 0.25, 1});
    QOColor* semantic = QOColor::textBackgroundColor();
    const QOColor::Components light = semantic->componentsForAppearance(kQOAppearanceLight);
    const QOColor::Components dark = semantic->componentsForAppearance(kQOAppearanceDark);
    // If both appearances had the same components, the checks below could not tell which one was
    // used.
    ASSERT_NE(light, dark);
    // No scope is active yet, and the light components are expected.
    ExpectGenericRGB(semantic->colorUsingGenericRGBColorSpace(), light);
    {
        // Dark applies while this object lives, that is, to the end of the block.
        QODrawingAppearanceScope scope(kQOAppearanceDark);
        QOColor* resolved = semantic->colorUsingGenericRGBColorSpace();
        ExpectGenericRGB(resolved, dark);
        // The inner scope puts light back on top of dark, yet the colour converted earlier must
        // stay dark.
        QODrawingAppearanceScope back(kQOAppearanceLight);
        ExpectGenericRGB(resolved, dark); // fixed once converted
    }
}

} // namespace
