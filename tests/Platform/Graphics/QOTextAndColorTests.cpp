// Fonts, text measurement and drawing, semantic colours and the current drawing context. Text
// checks never rely on a font's exact glyph metrics: only on relations (wider, inside, equal).
#include "GraphicsTestSupport.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOText.h"

#include <gtest/gtest.h>

#include <cmath>

using gxtest::Bitmap;
using gxtest::RGBA;

// Draws text and fills into small in-memory bitmaps and judges them by counting the pixels left
// behind, while fonts and colours are compared by pointer or by component. QOTextDrawAtPoint,
// QOTextDrawInRect and setFill take no context argument. They act on the one that a
// QOCurrentContextScope has made current, so the scope has to be open before the draw. Scopes nest
// and undo themselves at the end of their block, for the context and for the appearance alike, and
// the last test starts by expecting that nothing is current.
TEST(QOFont, SystemFontsHaveSensibleMetricsAndAreShared) {
    QOFont* font = QOFont::systemFontOfSize(13);
    ASSERT_NE(font, nullptr);
    // Compares pointers, not values: asking twice for one size must give the same object, which
    // the later EXPECT_EQ checks on derived fonts build on.
    EXPECT_EQ(font, QOFont::systemFontOfSize(13));
    EXPECT_EQ(font, QOFont::systemFontOfSize(0)); // the standard size
    EXPECT_DOUBLE_EQ(font->pointSize(), 13);
    EXPECT_FALSE(font->fontName().empty());
    // Loose bounds that hold for any reasonable system font: at 13 points the ascender must lie
    // between 6.5 and 19.5.
    EXPECT_GT(font->ascender(), 13 * 0.5);
    EXPECT_LT(font->ascender(), 13 * 1.5);
    // The descender is negative, so the line height subtracts it: an ascender of 12, a descender
    // of -3 and no leading give 15.
    EXPECT_LT(font->descender(), 0);
    EXPECT_GE(font->leading(), 0);
    EXPECT_DOUBLE_EQ(font->lineHeight(), font->ascender() - font->descender() + font->leading());
    EXPECT_GT(font->capHeight(), 0);
    EXPECT_LT(font->capHeight(), font->ascender());
    // Metrics scale with the size.
    QOFont* big = QOFont::systemFontOfSize(26);
    EXPECT_NEAR(big->ascender() / font->ascender(), 2, 0.15);
    // A font derived by size or weight must land on the shared instance too, not on an equal copy.
    EXPECT_EQ(font->fontWithSize(26), big);

    QOFont* bold = QOFont::boldSystemFontOfSize(13);
    EXPECT_EQ(bold->weight(), kQOFontWeightBold);
    EXPECT_TRUE(bold->symbolicTraits() & kQOFontBoldTrait);
    EXPECT_NE(bold->fontName(), font->fontName());
    EXPECT_EQ(font->fontWithWeight(kQOFontWeightBold), bold);
    // An unknown family gives null instead of a substitute font, so a caller has to check the
    // result.
    EXPECT_EQ(QOFont::fontWithName_size("rovan-no-such-family", 12), nullptr);
    EXPECT_DOUBLE_EQ(QOFont::systemFontSizeForControlSize(kQOControlSizeSmall), 11);
}

TEST(QOFont, TextStylesGiveTheirSizesWeightsAndTraits) {
    struct Case {
        const char* style;
        double size;
    } cases[] = {{QOFontTextStyleBody, 13},
                 {QOFontTextStyleCallout, 12},
                 {QOFontTextStyleSubheadline, 11},
                 {QOFontTextStyleTitle3, 15},
                 {QOFontTextStyleFootnote, 10}};
    for (const Case& c : cases) {
        QOFont* f = QOFont::preferredFontForTextStyle_options(c.style, {});
        ASSERT_NE(f, nullptr) << c.style;
        EXPECT_DOUBLE_EQ(f->pointSize(), c.size) << c.style;
        // An explicit size wins over the style's own: the body style asked for at 20 gives 20, not
        // 13.
        EXPECT_DOUBLE_EQ(QOFont::fontForTextStyle_size_options(c.style, 20, {})->pointSize(), 20);
    }
    EXPECT_GE(QOFont::preferredFontForTextStyle_options(QOFontTextStyleHeadline, {})->weight(),
              kQOFontWeightSemibold);
    // The two fields are the symbolic traits and the weight, and a zero asks for nothing. The bold
    // trait alone must still raise the weight to bold.
    QOFontDescriptorOptions bold{kQOFontBoldTrait, 0};
    EXPECT_EQ(QOFont::preferredFontForTextStyle_options(QOFontTextStyleTitle3, bold)->weight(),
              kQOFontWeightBold);
    QOFontDescriptorOptions medium{0, kQOFontWeightMedium};
    EXPECT_EQ(QOFont::preferredFontForTextStyle_options(QOFontTextStyleSubheadline, medium)->weight(),
              kQOFontWeightMedium);
    EXPECT_EQ(QOFont::preferredFontForTextStyle_options("rovan.text.no-such-style", {}), nullptr);
}

TEST(QOText, MeasuresSingleLinesAndWrappedText) {
    QOTextAttributes a;
    a.font = QOFont::systemFontOfSize(13);
    const QOSize one = QOTextSizeWithAttributes("Folder", a);
    const QOSize two = QOTextSizeWithAttributes("Folder Folder", a);
    EXPECT_GT(one.width, 0);
    // Two words and a space come to a little over twice one word; the factor 1.8 leaves slack for
    // how a font spaces its glyphs.
    EXPECT_GT(two.width, one.width * 1.8);
    EXPECT_DOUBLE_EQ(one.height, a.font->lineHeight());
    EXPECT_EQ(QOTextSizeWithAttributes("", a).width, 0);
    a.font = QOFont::systemFontOfSize(26);
    EXPECT_NEAR(QOTextSizeWithAttributes("Folder", a).width / one.width, 2, 0.2);

    // Back to 13 points, because one.width and the line height used below belong to that size.
    a.font = QOFont::systemFontOfSize(13);
    // The height of 0 sets no limit, as the result must be at least two lines high. Six words
    // cannot fit on one line twice as wide as "Folder".
    const QORect wrapped = QOTextBoundingRectWithSize("one two three four five six", {one.width * 2, 0}, a);
    EXPECT_LE(wrapped.size.width, one.width * 2 + 0.5);
    EXPECT_GE(wrapped.size.height, 2 * a.font->lineHeight() - 0.01);

    // Fixed-width digits: every digit string of one length is equally wide.
    QOTextAttributes digits;
    digits.font = QOFont::monospacedDigitSystemFontOfSize_weight(13, kQOFontWeightRegular);
    EXPECT_TRUE(digits.font->hasMonospacedDigits());
    // In proportional digits a 1 is usually narrower than an 8, so these two strings would show
    // the difference.
    EXPECT_DOUBLE_EQ(QOTextSizeWithAttributes("1111", digits).width,
                     QOTextSizeWithAttributes("8888", digits).width);
    // The same promise through the attribute flag, with no font set.
    QOTextAttributes asked;
    asked.monospacedDigits = true;
    EXPECT_DOUBLE_EQ(QOTextSizeWithAttributes("1011", asked).width,
                     QOTextSizeWithAttributes("8080", asked).width);
}

TEST(QOText, DrawsInsideItsLineBoxInTheForegroundColour) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        Bitmap b(120, 40);
        // Maps y to 40 - y, so the point (10, 10) lands on bitmap height 30. The flag given to the
        // scope below has to describe this same matrix.
        if (flipped) {
            GXContextTranslateCTM(b.ctx(), 0, 40);
            GXContextScaleCTM(b.ctx(), 1, -1);
        }
        QOCurrentContextScope scope(b.ctx(), flipped);
        QOTextAttributes a;
        a.font = QOFont::systemFontOfSize(13);
        a.foregroundColor = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
        const QOSize size = QOTextSizeWithAttributes("Hello", a);
        QOTextDrawAtPoint("Hello", {10, 10}, a);
        // The box in the bitmap's y-up pixels.
        const double x0 = 10, x1 = 10 + size.width;
        // The point is the box's top edge when flipped and its bottom edge when not. With a height
        // of 16 the box covers 14 to 30 flipped and 10 to 26 unflipped.
        const double y0 = flipped ? 40 - 10 - size.height : 10, y1 = y0 + size.height;
        size_t inside = 0, outside = 0;
        int maxGreen = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                const RGBA p = b.at(x, y);
                if (p.a == 0) continue;
                // One pixel of margin on each side allows for antialiased edges.
                const bool in = x >= x0 - 1 && x < x1 + 1 && y >= y0 - 1 && y < y1 + 1;
                (in ? inside : outside)++;
                // Pure red stays without green at any coverage, so a single green value means that
                // another colour was drawn.
                maxGreen = std::max(maxGreen, p.g);
            }
        EXPECT_GT(inside, 20u);
        EXPECT_EQ(outside, 0u);
        EXPECT_EQ(maxGreen, 0);
        // Upright: the glyphs' ink reaches higher above the baseline than below it.
        const double baseline = y1 - a.font->ascender();
        size_t above = 0, below = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (b.alpha(x, y)) (y >= baseline ? above : below)++;
        EXPECT_GT(above, below * 3);
    }
}

TEST(QOText, FontSmoothingChangesHowGlyphsAreRendered) {
    auto render = [](bool smooth) {
        Bitmap b(80, 24);
        QOCurrentContextScope scope(b.ctx(), false);
        GXContextSetShouldSmoothFonts(b.ctx(), smooth);
        QOTextDrawAtPoint("Smooth", {4, 4}, {});
        // Copies the pixels out, four bytes each, since the bitmap dies with the lambda.
        return std::vector<uint8_t>(b.bytes(), b.bytes() + 80 * 24 * 4);
    };
    const std::vector<uint8_t> on = render(true), off = render(false);
    EXPECT_NE(on, off);
    // A repeat must match byte for byte; otherwise the difference above could come from noise and
    // not from smoothing.
    EXPECT_EQ(on, render(true));
}

TEST(QOText, TruncatedAndClippedTextStaysInItsRectangle) {
    for (QOLineBreakMode mode : {kQOLineBreakByTruncatingTail, kQOLineBreakByTruncatingMiddle,
                                 kQOLineBreakByClipping, kQOLineBreakByWordWrapping}) {
        Bitmap b(200, 60);
        QOCurrentContextScope scope(b.ctx(), false);
        QOTextAttributes a;
        a.lineBreakMode = mode;
        // Leaves empty pixels on all four sides, so text that spills over in any direction is
        // counted as outside.
        const QORect r{{20, 20}, {60, 20}};
        QOTextDrawInRect("A rather long file name that does not fit.txt", r, a);
        size_t inside = 0, outside = 0;
        // Tests pixel centres with no margin: column 79 has its centre at 79.5 and is inside,
        // column 80 at 80.5 is outside.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                if (b.alpha(x, y)) (QOPointInRect({x + 0.5, y + 0.5}, r) ? inside : outside)++;
        EXPECT_GT(inside, 20u) << mode;
        EXPECT_EQ(outside, 0u) << mode;
    }
}

TEST(QOColor, SemanticColoursFollowTheAppearance) {
    QOColor* label = QOColor::labelColor();
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->colorName(), "labelColor");
    EXPECT_EQ(QOColor::colorNamed("labelColor"), label);
    EXPECT_EQ(QOColor::colorNamed("rovan-no-such-colour"), nullptr);
    const auto light = label->componentsForAppearance(kQOAppearanceLight);
    const auto dark = label->componentsForAppearance(kQOAppearanceDark);
    EXPECT_LT(light[0], 0.2);
    EXPECT_GT(dark[0], 0.8);
    // With no appearance scope open, the plain components are the light ones.
    EXPECT_EQ(label->components(), light);
    {
        QODrawingAppearanceScope scope(kQOAppearanceDark);
        EXPECT_EQ(label->components(), dark);
        // The GXColor must be asked for inside the scope, as it takes its values from the
        // appearance in force.
        EXPECT_DOUBLE_EQ(GXColorGetComponents(label->GXColor())[0], dark[0]);
    }
    // Each level of label is fainter than the one before, in both appearances.
    for (QOAppearanceKind k : {kQOAppearanceLight, kQOAppearanceDark}) {
        // Index 3 is the alpha; the fainter levels are told apart by opacity.
        EXPECT_GT(QOColor::labelColor()->componentsForAppearance(k)[3],
                  QOColor::secondaryLabelColor()->componentsForAppearance(k)[3]);
        EXPECT_GT(QOColor::secondaryLabelColor()->componentsForAppearance(k)[3],
                  QOColor::tertiaryLabelColor()->componentsForAppearance(k)[3]);
        EXPECT_GT(QOColor::tertiaryLabelColor()->componentsForAppearance(k)[3],
                  QOColor::quaternaryLabelColor()->componentsForAppearance(k)[3]);
    }
    EXPECT_NE(QOColor::controlBackgroundColor()->componentsForAppearance(kQOAppearanceLight),
              QOColor::controlBackgroundColor()->componentsForAppearance(kQOAppearanceDark));

    // Stays open to the end of the test, so the derived colours below are used only within its
    // life.
    QOAutoreleasePool pool;
    QOColor* faint = label->colorWithAlphaComponent(0.3);
    EXPECT_TRUE(faint->isSemantic());
    // The alpha replaces the old one and does not multiply it: a colour at 0.5 would otherwise end
    // at 0.15.
    EXPECT_DOUBLE_EQ(faint->componentsForAppearance(kQOAppearanceDark)[3], 0.3);
    EXPECT_DOUBLE_EQ(faint->componentsForAppearance(kQOAppearanceDark)[0], dark[0]);
    EXPECT_FALSE(faint->isEqual(label));
    EXPECT_TRUE(faint->isEqual(label->colorWithAlphaComponent(0.3)));
    // Resolving freezes the dark values: the result is no longer semantic and answers with them
    // even when asked for light.
    QOColor* fixed = label->colorResolvedForAppearance(kQOAppearanceDark);
    EXPECT_FALSE(fixed->isSemantic());
    EXPECT_EQ(fixed->componentsForAppearance(kQOAppearanceLight), dark);
    EXPECT_TRUE(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1)
                    ->isEqual(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1)));
    // Equal numbers in different colour spaces are different colours.
    EXPECT_FALSE(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1)
                     ->isEqual(QOColor::colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1)));
}

TEST(QOColor, SetFillDrawsTheResolvedColourIntoTheCurrentContext) {
    for (QOAppearanceKind k : {kQOAppearanceLight, kQOAppearanceDark}) {
        Bitmap b(4, 4);
        QOCurrentContextScope scope(b.ctx(), false);
        QODrawingAppearanceScope appearance(k);
        // Both scopes must be open by now: one decides where the fill colour goes, the other which
        // appearance it is resolved for.
        QOColor::textColor()->setFill();
        GXContextFillRect(b.ctx(), {{0, 0}, {4, 4}});
        // The RGBA values stand in parentheses because the macro would otherwise split its
        // arguments at the commas inside the braces.
        EXPECT_EQ(b.at(1, 1), k == kQOAppearanceDark ? (RGBA{255, 255, 255, 255}) : (RGBA{0, 0, 0, 255}));
    }
}

TEST(QOGraphicsContext, SaveAndRestoreBringBackTheCurrentContextAndItsState) {
    Bitmap outer(4, 4), inner(4, 4);
    EXPECT_EQ(QOGraphicsContext::currentContext(), nullptr);
    {
        QOCurrentContextScope a(outer.ctx(), false);
        QOGraphicsContext* first = QOGraphicsContext::currentContext();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GXContext(), outer.ctx());
        // Set to something other than the default before saving, so that a restore can be told
        // from a mere reset.
        first->setCompositingOperation(kQOCompositingOperationDestinationOut);
        {
            QOCurrentContextScope b(inner.ctx(), true);
            EXPECT_EQ(QOGraphicsContext::currentContext()->GXContext(), inner.ctx());
            EXPECT_TRUE(QOGraphicsContext::currentContext()->isFlipped());
        }
        // Closing the inner scope must bring back the very same object, not a new wrapper around
        // the outer context.
        EXPECT_EQ(QOGraphicsContext::currentContext(), first);
        QOGraphicsContext::saveGraphicsState(QOClassMsg{});
        // Changes state of both kinds, the operation kept by the object and the matrix kept by the
        // drawing context, as one restore has to undo both.
        first->setCompositingOperation(kQOCompositingOperationCopy);
        GXContextTranslateCTM(outer.ctx(), 3, 3);
        QOGraphicsContext::restoreGraphicsState(QOClassMsg{});
        EXPECT_EQ(first->compositingOperation(), kQOCompositingOperationDestinationOut);
        EXPECT_TRUE(GXAffineTransformIsIdentity(GXContextGetCTM(outer.ctx())));
        // The drawing context's own blend mode must agree with what the object reports, or later
        // drawing would use the wrong one.
        EXPECT_EQ(outer.ctx()->state().blend, kGXBlendModeDestinationOut);
    }
    EXPECT_EQ(QOGraphicsContext::currentContext(), nullptr);
    // Unbalanced restores do nothing.
    QOGraphicsContext::restoreGraphicsState(QOClassMsg{});
    EXPECT_EQ(QOGraphicsContext::currentContext(), nullptr);
}
