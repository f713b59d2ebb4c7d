// Tag circles and the composite image of an item's tags: sizes, the cache, and the pictures at
// scale 1 and 2 (which circle lies where and in front, the gap cleared around a front circle, an
// uncoloured tag as a bare ring), and the cache under several threads at once.
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOObject.h"
#include "Tags/TagImages.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

using imagetest::Picture;
using imagetest::Pixel;

namespace {

// The image drawn into a picture `scale` pixels per point.
Picture Render(QOImage* image, double scale) {
    const QOSize size = image->size();
    Picture picture(static_cast<size_t>(size.width * scale), static_cast<size_t>(size.height * scale));
    picture.Draw([&] { image->drawInRect({{0, 0}, {size.width * scale, size.height * scale}}); });
    return picture;
}

// The pixel at a point of the image (in points) of a picture at the scale.
Pixel At(const Picture& p, double scale, double x, double y) {
    return p.At(static_cast<size_t>(x * scale), static_cast<size_t>(y * scale));
}

// The fill of a coloured tag over its white underlay: the label colour with white at 20 % over it.
Pixel TagFill(QOColor* color) {
    const auto c = color->componentsForAppearance(kQOAppearanceLight);
    auto mix = [](double v) { return static_cast<uint8_t>(std::lround((0.8 * v + 0.2) * 255)); };
    return {mix(c[0]), mix(c[1]), mix(c[2]), 255};
}

::testing::AssertionResult Near(Pixel actual, Pixel expected, int tolerance = 6) {
    auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) ||
        off(actual.a, expected.a))
        return ::testing::AssertionFailure()
               << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ","
               << int(actual.a) << ") expected (" << int(expected.r) << "," << int(expected.g) << ","
               << int(expected.b) << "," << int(expected.a) << ")";
    return ::testing::AssertionSuccess();
}

TEST(TagImages, SizesOfCompositesAndTheirRoom) {
    EXPECT_EQ(TagItemCompositeImageMaxSize({10, 10}), (QOSize{24, 12}));
    EXPECT_EQ(kTagImageSize, (QOSize{24, 12}));
    struct Case {
        size_t labels;
        QOSize composite;
        QOSize image;
    } const cases[] = {
        {1, {10, 10}, {12, 12}},
        {2, {15, 10}, {17, 12}},
        {3, {20, 10}, {22, 12}},
        {4, {25, 10}, {27, 12}},
    };
    QOAutoreleasePool pool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels);
        const std::vector<int32_t> labels(c.labels, 2);
        EXPECT_EQ(TagItemCompositeImageSize(kBrowserTagImageSize, labels), c.composite);
        QOImage* image =
            TagItemCompositeImage(kBrowserTagImageSize, labels, kTagImageVariantOutlined, false, false);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), c.image);
    }
    EXPECT_EQ(TagItemCompositeImageSize(kBrowserTagImageSize, {}), (QOSize{0, 0}));
    EXPECT_EQ(TagItemCompositeImage(kBrowserTagImageSize, {}, kTagImageVariantOutlined, false, false),
              nullptr);
    // An odd circle width: the widths round down.
    EXPECT_EQ(TagItemCompositeImageSize({7, 7}, {1, 2}), (QOSize{10, 7}));
    EXPECT_EQ(TagItemCompositeImageMaxSize({7.5, 7}), (QOSize{19, 9}));
}

TEST(TagImages, EqualArgumentsShareOneImageAndEveryPartOfTheKeyCounts) {
    QOAutoreleasePool pool;
    const QOSize d = kBrowserTagImageSize;
    QOImage* first = TagItemCompositeImage(d, {6, 4}, kTagImageVariantOutlined, false, false);
    EXPECT_EQ(TagItemCompositeImage(d, {6, 4}, kTagImageVariantOutlined, false, false), first);
    QOImage* others[] = {
        TagItemCompositeImage(d, {6, 4}, kTagImageVariantOutlined, false, true),
        TagItemCompositeImage(d, {6, 4}, kTagImageVariantOutlined, true, false),
        TagItemCompositeImage(d, {4, 6}, kTagImageVariantOutlined, false, false),
        TagItemCompositeImage(d, {6, 4}, kTagImageVariantRinged, false, false),
        TagItemCompositeImage(d, {6, 4, 4}, kTagImageVariantOutlined, false, false),
        TagItemCompositeImage({12, 12}, {6, 4}, kTagImageVariantOutlined, false, false),
    };
    for (QOImage* other : others) {
        EXPECT_NE(other, nullptr);
        EXPECT_NE(other, first);
    }
    // Each of those is kept too.
    EXPECT_EQ(TagItemCompositeImage(d, {6, 4}, kTagImageVariantOutlined, false, true), others[0]);
    EXPECT_EQ(TagItemCompositeImage(d, {4, 6}, kTagImageVariantOutlined, false, false), others[2]);
}

TEST(TagImages, TheKeyHashesAsItsWidthFlagsAndShiftedLabels) {
    TTagImageCompositeImageCacheKey key{10, 10, {6, 4}, 2, true, false};
    // (10 << 5) + (2 << 2 | 0 << 1 | 1), then 6 << 11 and 4 << 14.
    EXPECT_EQ(key.Hash(), static_cast<size_t>(320 + 9 + (6 << 11) + (4 << 14)));
    // A label shifted past bit 31 wraps in 32 bits and is sign-extended.
    TTagImageCompositeImageCacheKey wide{0, 0, std::vector<int32_t>(8, 1), 0, false, false};
    int64_t expected = 0;
    for (int k = 0; k < 8; ++k)
        expected += static_cast<int32_t>(1u << ((11 + 3 * k) % 32));
    EXPECT_EQ(wide.Hash(), static_cast<size_t>(expected));
    // A width no 32-bit integer holds, and NaN, which never equals itself.
    TTagImageCompositeImageCacheKey huge{1e300, 10, {1}, 0, false, false};
    EXPECT_EQ(huge.Hash(), static_cast<size_t>(1 << 11));
    TTagImageCompositeImageCacheKey nan{std::nan(""), 10, {1}, 0, false, false};
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(huge == huge);
}

TEST(TagImages, RedBehindAtTheRightBlueInFrontAtTheLeftWithAGapAroundTheBlue) {
    QOAutoreleasePool pool;
    QOImage* image =
        TagItemCompositeImage(kBrowserTagImageSize, {6, 4}, kTagImageVariantOutlined, false, false);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->size(), (QOSize{17, 12}));
    const Pixel red = TagFill(QOColor::systemRedColor());
    const Pixel blue = TagFill(QOColor::systemBlueColor());
    // Red: x 6 to 16 (its right edge one point inside the image); blue: x 1 to 11; both y 1 to 11.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const Picture p = Render(image, scale);
        EXPECT_TRUE(Near(At(p, scale, 14.2, 6.2), red));
        EXPECT_TRUE(Near(At(p, scale, 5.2, 6.2), blue));
        // Where both circles lie, blue is in front.
        EXPECT_TRUE(Near(At(p, scale, 9.2, 6.2), blue));
        // Just right of the blue circle's outline (which ends at x = 11) the red one is cleared.
        if (scale == 2) {
            EXPECT_LT(At(p, scale, 11.2, 6.0).a, 20);
        }
        // The margin of one point stays empty.
        EXPECT_EQ(At(p, scale, 16.6, 6.2).a, 0);
        EXPECT_EQ(At(p, scale, 8.2, 0.4).a, 0);
        EXPECT_EQ(At(p, scale, 0.3, 6.2).a, 0);
    }
}

TEST(TagImages, TheGapsNeverClearWhatLiesUnderTheImage) {
    QOAutoreleasePool pool;
    QOImage* image =
        TagItemCompositeImage(kBrowserTagImageSize, {6, 4}, kTagImageVariantOutlined, false, false);
    // Over an opaque green row, at half opacity: the row shows in the gap and the margin, and
    // the circles are half-strength over it.
    Picture p(17, 12);
    p.Draw([&] {
        GXContextSetRGBFillColor(p.Context(), 0, 1, 0, 1);
        GXContextFillRect(p.Context(), {{0, 0}, {17, 12}});
        image->drawInRect_fromRect_operation_fraction({{0, 0}, {17, 12}}, QORect{},
                                                      kQOCompositingOperationSourceOver, 0.5);
    });
    const Pixel green{0, 255, 0, 255};
    EXPECT_TRUE(Near(p.At(16, 6), green, 2));
    EXPECT_TRUE(Near(p.At(11, 6), green, 40)) << "the gap around the front circle";
    const Pixel red = TagFill(QOColor::systemRedColor());
    const Pixel halfRed{static_cast<uint8_t>((red.r + 0) / 2), static_cast<uint8_t>((red.g + 255) / 2),
                        static_cast<uint8_t>((red.b + 0) / 2), 255};
    EXPECT_TRUE(Near(p.At(14, 6), halfRed, 8));
}

TEST(TagImages, FromOneToFourTagsEachCircleShowsItsColour) {
    QOAutoreleasePool pool;
    const std::vector<int32_t> all = {2, 3, 5, 7};
    QOColor* colors[] = {QOColor::systemGreenColor(), QOColor::systemPurpleColor(),
                         QOColor::systemYellowColor(), QOColor::systemOrangeColor()};
    for (size_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::vector<int32_t> labels(all.begin(), all.begin() + static_cast<long>(n));
        QOImage* image =
            TagItemCompositeImage(kBrowserTagImageSize, labels, kTagImageVariantOutlined, false, false);
        ASSERT_NE(image, nullptr);
        const double width = image->size().width;
        for (double scale : {1.0, 2.0}) {
            const Picture p = Render(image, scale);
            // Circle k's visible middle: the last one whole, the others in the half a step
            // right of the one in front of it.
            for (size_t k = 0; k < n; ++k) {
                const double left = width - 11 - 5.0 * static_cast<double>(k);
                const double x = k + 1 == n ? left + 5 : left + 8.2;
                EXPECT_TRUE(Near(At(p, scale, x, 6.2), TagFill(colors[k])))
                    << "circle " << k << " scale " << scale;
            }
        }
    }
}

TEST(TagImages, AnUncolouredTagIsABareRingWhiteWhenHighlighted) {
    QOAutoreleasePool pool;
    for (bool highlighted : {false, true}) {
        SCOPED_TRACE(highlighted);
        QOImage* image =
            TagItemCompositeImage(kBrowserTagImageSize, {0}, kTagImageVariantOutlined, highlighted, false);
        const Picture p = Render(image, 2);
        EXPECT_EQ(At(p, 2, 6, 6).a, 0) << "no fill";
        // The ring crosses the middle row between x = 1 and 2 (the oval inset by half a point,
        // stroked a point wide).
        QOColor* stroke = highlighted ? QOColor::whiteColor() : QOColor::secondaryLabelColor();
        const auto c = stroke->componentsForAppearance(kQOAppearanceLight);
        auto premultiplied = [&](double v) { return static_cast<uint8_t>(std::lround(v * c[3] * 255)); };
        EXPECT_TRUE(Near(At(p, 2, 1.6, 6),
                         {premultiplied(c[0]), premultiplied(c[1]), premultiplied(c[2]),
                          static_cast<uint8_t>(std::lround(c[3] * 255))},
                         12));
    }
}

TEST(TagImages, TheFlatLookHasNoRimAndTheDisabledLookFades) {
    QOAutoreleasePool pool;
    QOImage* flat = TagItemCompositeImage(kBrowserTagImageSize, {4}, kTagImageVariantFlat, false, false);
    QOImage* outlined =
        TagItemCompositeImage(kBrowserTagImageSize, {4}, kTagImageVariantOutlined, false, false);
    const Picture f = Render(flat, 2), o = Render(outlined, 2);
    // Both fill the middle alike; at the edge the outline is the system blue itself, the flat
    // circle its fill (colour with white over it).
    EXPECT_TRUE(Near(At(f, 2, 6, 6), At(o, 2, 6, 6), 3));
    const auto blue = QOColor::systemBlueColor()->componentsForAppearance(kQOAppearanceLight);
    const Pixel edge = At(o, 2, 1.55, 6);
    EXPECT_NEAR(edge.b, blue[2] * 255, 30);
    EXPECT_FALSE(Near(At(f, 2, 1.55, 6), edge, 10));
    QOImage* disabled =
        TagItemCompositeImage(kBrowserTagImageSize, {4}, kTagImageVariantOutlined, false, true);
    EXPECT_EQ(disabled->size(), outlined->size());
    // The disabled circle is the enabled one at half strength over the control background: paler.
    const Picture d = Render(disabled, 2);
    const Pixel dim = At(d, 2, 6, 6), full = At(o, 2, 6, 6);
    EXPECT_GT(dim.r + dim.g + dim.b, full.r + full.g + full.b + 60);
}

TEST(TagCircle, UnderlayFillOverlayAndADashedOutline) {
    QOAutoreleasePool pool;
    // A half-transparent fill over the white underlay shows lighter than over nothing.
    QOColor* halfRed = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 0.5);
    Picture under(20, 20), bare(20, 20);
    under.Draw([&] { DrawTagCircle({{0, 0}, {20, 20}}, halfRed, nullptr, nullptr, true, false); });
    bare.Draw([&] { DrawTagCircle({{0, 0}, {20, 20}}, halfRed, nullptr, nullptr, false, false); });
    EXPECT_TRUE(Near(under.At(10, 10), {255, 128, 128, 255}, 4));
    EXPECT_TRUE(Near(bare.At(10, 10), {128, 0, 0, 128}, 4));
    // The overlay goes over the fill.
    Picture overlaid(20, 20);
    overlaid.Draw([&] {
        DrawTagCircle({{0, 0}, {20, 20}}, QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1), nullptr,
                      QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 0.2), false, false);
    });
    EXPECT_TRUE(Near(overlaid.At(10, 10), {51, 51, 255, 255}, 4));
    // A solid outline is unbroken round the circle; a dashed one has gaps.
    QOColor* black = QOColor::blackColor();
    Picture solid(40, 40), dashed(40, 40);
    solid.Draw([&] { DrawTagCircle({{0, 0}, {40, 40}}, nullptr, black, nullptr, false, false); });
    dashed.Draw([&] { DrawTagCircle({{0, 0}, {40, 40}}, nullptr, black, nullptr, false, true); });
    int solidGaps = 0, dashedGaps = 0;
    for (int i = 0; i < 360; i += 3) {
        const double a = i * M_PI / 180;
        const size_t x = static_cast<size_t>(20 + 19.5 * std::cos(a)),
                     y = static_cast<size_t>(20 + 19.5 * std::sin(a));
        solidGaps += solid.At(x, y).a < 40;
        dashedGaps += dashed.At(x, y).a < 40;
    }
    EXPECT_EQ(solidGaps, 0);
    EXPECT_GT(dashedGaps, 10);
    // The drawing leaves the context's state as it found it.
    Picture after(10, 10);
    after.Draw([&] {
        DrawTagCircle({{0, 0}, {10, 10}}, nullptr, black, nullptr, false, true);
        QOGraphicsContext::currentContext()->setCompositingOperation(kQOCompositingOperationSourceOver);
        GXContextStrokeRect(after.Context(), {{2, 2}, {6, 6}});
    });
    EXPECT_EQ(after.At(5, 5).a, 0);
}

TEST(TagColors, TheTablesOfTheLabelNumbers) {
    QOAutoreleasePool pool;
    QOColor* system[] = {QOColor::systemGrayColor(),   QOColor::systemGreenColor(),
                         QOColor::systemPurpleColor(), QOColor::systemBlueColor(),
                         QOColor::systemYellowColor(), QOColor::systemRedColor(),
                         QOColor::systemOrangeColor()};
    for (uint32_t label = 1; label <= 7; ++label) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(StrokeColorForLabelNumber(label)->isEqual(system[label - 1]));
        EXPECT_TRUE(StrokeColorForSidebarLabelNumber(label)->isEqual(system[label - 1]));
        EXPECT_TRUE(TagColorForLabelCompensated(label)->isEqual(system[label - 1]));
    }
    EXPECT_EQ(TagColorForLabelCompensated(0), nullptr);
    EXPECT_TRUE(StrokeColorForLabelNumber(0)->isEqual(QOColor::secondaryLabelColor()));
    EXPECT_TRUE(StrokeColorForSidebarLabelNumber(0)->isEqual(QOColor::secondaryLabelColor()));
    for (uint32_t label : {8u, 200u}) {
        EXPECT_EQ(StrokeColorForLabelNumber(label), nullptr);
        EXPECT_EQ(TagColorForLabelCompensated(label), nullptr);
    }
}

// Threads asking for the same composites at once: every thread gets an image of the key, and
// once the first ones are in, everyone gets the kept one.
TEST(TagImages, TheCacheUnderManyThreadsTsan) {
    constexpr int kThreads = 6;
    constexpr int kKeys = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                QOAutoreleasePool pool;
                for (int k = 0; k < kKeys; ++k) {
                    const std::vector<int32_t> labels = {k % 7 + 1, (k + t) % 2 + 1};
                    QOImage* image =
                        TagItemCompositeImage({9, 9}, labels, kTagImageVariantOutlined, k % 3 == 0, false);
                    if (!image || image->size() != QOSize{15, 11}) ++failures;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    QOAutoreleasePool pool;
    for (int k = 0; k < kKeys; ++k)
        for (int second = 1; second <= 2; ++second) {
            const std::vector<int32_t> labels = {k % 7 + 1, second};
            QOImage* kept =
                TagItemCompositeImage({9, 9}, labels, kTagImageVariantOutlined, k % 3 == 0, false);
            EXPECT_EQ(TagItemCompositeImage({9, 9}, labels, kTagImageVariantOutlined, k % 3 == 0, false),
                      kept);
        }
}

} // namespace

TEST(TagImages, ADisabledCompositeLeavesEverythingOutsideItsCirclesClear) {
    QOAutoreleasePool pool;
    const std::vector<int32_t> cases[] = {{4}, {2, 6}, {0, 3, 7}};
    for (const auto& labels : cases) {
        for (bool highlighted : {false, true}) {
            QOImage* enabled = TagItemCompositeImage(kBrowserTagImageSize, labels, kTagImageVariantOutlined,
                                                     highlighted, false);
            QOImage* disabled = TagItemCompositeImage(kBrowserTagImageSize, labels, kTagImageVariantOutlined,
                                                      highlighted, true);
            for (double scale : {1.0, 2.0}) {
                SCOPED_TRACE(::testing::Message() << labels.size() << " labels, highlighted " << highlighted
                                                  << ", scale " << scale);
                const Picture e = Render(enabled, scale), d = Render(disabled, scale);
                // The corners, and every pixel the circles leave clear, stay clear: no square of
                // background around the circles.
                EXPECT_EQ(d.At(0, 0).a, 0);
                EXPECT_EQ(d.At(d.Width() - 1, d.Height() - 1).a, 0);
                size_t clearInEnabled = 0, filledInDisabled = 0;
                for (size_t y = 0; y < e.Height(); ++y)
                    for (size_t x = 0; x < e.Width(); ++x)
                        if (e.At(x, y).a == 0) {
                            ++clearInEnabled;
                            if (d.At(x, y).a != 0) ++filledInDisabled;
                        }
                EXPECT_GT(clearInEnabled, 0u);
                EXPECT_EQ(filledInDisabled, 0u);
                // The circles themselves still show: the front circle, whose centre is 6 points
                // from the left edge.
                EXPECT_GT(At(d, scale, 6, 6).a, 128);
            }
        }
    }
}

// The icons of all tags: two circles, the right one behind with a gap cut where the left one lies.
TEST(TagImages, TheIconsOfAllTagsAreTwoCirclesWithAGapCutOutOfTheBackOne) {
    QOAutoreleasePool pool;
    QOImage* titlebar = TagItemShowAllTitlebarIcon({16, 16}, true);
    QOImage* sidebar = TagItemShowAllSidebarIcon({16, 16}, true);
    QOImage* plain = TagItemShowAllTitlebarIcon({16, 16}, false);
    for (QOImage* image : {titlebar, sidebar, plain}) {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), (QOSize{20, 16}));
    }
    EXPECT_FALSE(titlebar->isTemplate());
    EXPECT_TRUE(sidebar->isTemplate());
    EXPECT_TRUE(plain->isTemplate()) << "without the title-bar style it is the sidebar's icon";
    EXPECT_NE(plain, sidebar) << "made anew on each call";

    // The title-bar form: white rings at three-quarter opacity (premultiplied) and clear inside. The right circle
    // lies in x 4 to 20, its ring at x 18.5 on the right; the left one in x 0 to 16, its ring at
    // x 1.5. Where the right ring passes inside the left circle (x 5.5) it is cut away.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const Picture p = Render(titlebar, scale);
        EXPECT_TRUE(Near(At(p, scale, 18.5, 8.2), {191, 191, 191, 191}, 12));
        EXPECT_TRUE(Near(At(p, scale, 1.5, 8.2), {191, 191, 191, 191}, 12));
        EXPECT_EQ(At(p, scale, 5.5, 8.2).a, 0) << "the gap around the front circle";
        EXPECT_EQ(At(p, scale, 10.2, 8.2).a, 0) << "no fill";
    }
}

// The sidebar's circle of a label at 12 by 12: the circle lies in 1.5 to 10.5 each way, its ring
// along that edge (drawn from 1 to 2). Looked at at scale 2, where a ring pixel lies wholly on the
// ring.
TEST(TagImages, TheSidebarCircleOfEachKindOfLabel) {
    QOAutoreleasePool pool;
    const Pixel white{255, 255, 255, 255};
    struct Case {
        uint32_t label;
        bool emphasized;
        bool isTemplate;
        Pixel centre;
        Pixel ring;
    };
    QOColor* red = QOColor::systemRedColor();
    QOColor* blue = QOColor::systemBlueColor();
    auto opaque = [](QOColor* color) {
        const auto c = color->componentsForAppearance(kQOAppearanceLight);
        auto v = [](double x) { return static_cast<uint8_t>(std::lround(x * 255)); };
        return Pixel{v(c[0]), v(c[1]), v(c[2]), 255};
    };
    const Case cases[] = {
        // A colour over its white underlay at 80 %, outlined in the label's colour.
        {6, false, false, TagFill(red), opaque(red)},
        {4, false, false, TagFill(blue), opaque(blue)},
        // On a selected row the outline is white.
        {4, true, false, TagFill(blue), white},
        // No colour: black at 10 % with a ring of black at 50 % (premultiplied; the fill hardly
        // reaches under the ring pixel).
        {0, false, true, {0, 0, 0, 26}, {0, 0, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "label " << c.label << (c.emphasized ? " emphasized" : ""));
        QOImage* icon = TagItemSidebarIcon({12, 12}, c.emphasized, c.label);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->size(), (QOSize{12, 12}));
        EXPECT_EQ(icon->isTemplate(), c.isTemplate);
        const Picture p = Render(icon, 2.0);
        EXPECT_TRUE(Near(At(p, 2.0, 6.0, 6.0), c.centre));
        EXPECT_TRUE(Near(At(p, 2.0, 1.6, 6.0), c.ring, 12));
        EXPECT_EQ(At(p, 2.0, 0.3, 0.3).a, 0) << "clear outside the circle";
        EXPECT_NE(TagItemSidebarIcon({12, 12}, c.emphasized, c.label), icon) << "made anew on each call";
    }
}
