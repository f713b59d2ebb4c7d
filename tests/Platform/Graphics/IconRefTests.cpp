// Icon references by codes, their variants and plotting; icon families and bindings.
#include "GraphicsTestSupport.h"

#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/QOImage.h"

#include <gtest/gtest.h>

using gxtest::Bitmap;
using gxtest::RGBA;

TEST(IconRef, CodesGiveTheSameReferenceAndUnknownCodesNone) {
    IconRef a = IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    IconRef b = IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b); // identity, as callers compare icons
    IconRef trash = IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'trsh');
    EXPECT_NE(trash, a);
    EXPECT_EQ(IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'zzzz'), nullptr);
    EXPECT_EQ(IconRefCopyForCodes(0, 0, 0), nullptr);
    // Both a and b already hold this one object, so its count has no fixed value to test for; only
    // the rise by one is checked.
    const long before = a->retainCount();
    IconRefAcquire(a);
    EXPECT_EQ(a->retainCount(), before + 1);
    // Two releases go through a, one for IconRefAcquire and one for the copy made at the top. The
    // references b and trash each give back their own copy.
    IconRefRelease(a);
    IconRefRelease(a);
    IconRefRelease(b);
    IconRefRelease(trash);
}

TEST(IconRef, VariantsFallBackToTheIconItself) {
    IconRef home = IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'sbHm');
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(IconRefIsTemplate(home));
    // Starts at a value that is not expected back, so that finding kIconRefTransformNone below
    // shows the call wrote to it.
    int16_t transform = -1;
    IconRef sidebar = IconRefCopyVariant(home, kIconRefSidebarVariant, &transform);
    EXPECT_NE(sidebar, home);
    EXPECT_TRUE(IconRefIsTemplate(sidebar));
    EXPECT_EQ(transform, kIconRefTransformNone);
    // The fallback hands out home itself, but still as a reference of its own: selected and home
    // are both released at the end although they are the same pointer.
    IconRef selected = IconRefCopyVariant(home, kIconRefSelectedVariant, &transform);
    EXPECT_EQ(selected, home); // theme icons have no selected variant
    QOAutoreleasePool pool;
    QOImage* image = QOImageWithIconRef(sidebar);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isTemplate());
    EXPECT_FALSE(QOImageWithIconRef(home)->isTemplate());
    EXPECT_EQ(QOImageWithIconRef(nullptr), nullptr);
    IconRefRelease(selected);
    IconRefRelease(sidebar);
    IconRefRelease(home);
}

TEST(IconRef, PlotsUprightAlignedAndTransformed) {
    IconRef folder = IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    // In a wide rectangle the square icon is aligned left, centred or right.
    struct Case {
        int16_t alignment;
        int x0;
    } cases[] = {{kIconRefAlignLeft, 0}, {kIconRefAlignAbsoluteCenter, 32}, {kIconRefAlignRight, 64}};
    // The icon takes the height of 32 as its side, which leaves 96 - 32 = 64 columns free. Before
    // the icon lie none of them, half of them (32) or all 64, and those are the values of x0.
    for (const Case& c : cases) {
        Bitmap b(96, 32);
        EXPECT_EQ(
            IconRefPlotInContext(b.ctx(), {{0, 0}, {96, 32}}, c.alignment, kIconRefTransformNone, 0, folder),
            0);
        // A pixel with any opacity counts, inside if its column is one of the 32 that start at x0.
        // More than 200 of those 1024 pixels must be painted, and not one pixel beside them.
        size_t inside = 0, outside = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 96; ++x)
                if (b.alpha(x, y)) (x >= c.x0 && x < c.x0 + 32 ? inside : outside)++;
        EXPECT_GT(inside, 200u) << c.alignment;
        EXPECT_EQ(outside, 0u) << c.alignment;
    }
    // Disabled draws at half opacity; a missing icon is an error.
    Bitmap normal(32, 32), disabled(32, 32);
    IconRefPlotInContext(normal.ctx(), {{0, 0}, {32, 32}}, kIconRefAlignNone, kIconRefTransformNone, 0,
                         folder);
    IconRefPlotInContext(disabled.ctx(), {{0, 0}, {32, 32}}, kIconRefAlignNone, kIconRefTransformDisabled, 0,
                         folder);
    // The strongest alpha of each drawing is compared, not that of a chosen pixel, so the test
    // does not depend on the shape of the picture.
    int maxNormal = 0, maxDisabled = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            maxNormal = std::max(maxNormal, normal.alpha(x, y)),
            maxDisabled = std::max(maxDisabled, disabled.alpha(x, y));
    EXPECT_EQ(maxNormal, 255);
    // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(maxDisabled, 128, 1);
    EXPECT_EQ(IconRefPlotInContext(normal.ctx(), {{0, 0}, {32, 32}}, 0, 0, 0, nullptr), kIconRefErrorNoIcon);
    IconRefRelease(folder);
}

TEST(PVIconFamily, DataRoundTripsThroughABindingWithItsSelectedVariant) {
    // Makes an opaque picture of one colour, with rows of 16 * 4 = 64 bytes. At alpha 255
    // premultiplied bytes equal the plain colour, so the plotted pixels can be compared exactly.
    auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> px(16 * 16 * 4);
        for (size_t i = 0; i < px.size(); i += 4)
            px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
        return GXImageCreateWithPixels(16, 16, 64, kGXImageAlphaPremultipliedLast, px.data());
    };
    // The providers below capture these as bare pointers and take no reference, so both images are
    // released only after the families that use them.
    GXImageRef red = solid(255, 0, 0), blue = solid(0, 0, 255);
    // Each provider answers only for scale 1.
    auto* family = (new PVIconFamily)->initWithType_imageProvider('icns', [red](double s) {
        return s == 1 ? red : nullptr;
    });
    auto* selected =
        (new PVIconFamily)->initWithType_imageProvider(kIconRefSelectedVariant, [blue](double s) {
            return s == 1 ? blue : nullptr;
        });
    family->setSelectedVariant(selected);
    // The null of the provider is passed on: the family does not stand in its scale 1 picture for
    // scale 2.
    EXPECT_EQ(family->imageForScale(2), nullptr);
    // The binding is built from these bytes alone, so the colours plotted further down must have
    // survived the flattening, the one of the selected variant included.
    const std::vector<uint8_t> data = family->data();
    ASSERT_FALSE(data.empty());

    auto* binding = (new PVIconBinding)->initWithData(data.data(), data.size());
    ASSERT_NE(binding, nullptr);
    // Borrowed from the binding: it is not released here and is used only while the binding lives.
    // The variant copied from it below is owned and is released.
    IconRef icon = binding->iconRef();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(binding->icon(), nullptr);
    IconRef sel = IconRefCopyVariant(icon, kIconRefSelectedVariant, nullptr);
    EXPECT_NE(sel, icon);
    // Plots at the picture's own 16 by 16 size into a new, transparent bitmap and reads a pixel
    // near the middle, away from the edges.
    auto plotted = [](IconRef i) {
        Bitmap b(16, 16);
        IconRefPlotInContext(b.ctx(), {{0, 0}, {16, 16}}, 0, 0, 0, i);
        return b.at(8, 8);
    };
    EXPECT_EQ(plotted(icon), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(plotted(sel), (RGBA{0, 0, 255, 255}));
    IconRefRelease(sel);
    binding->release();

    // A family without a selected variant binds to an icon without one.
    auto* plain = (new PVIconFamily)->initWithType_imageProvider('icns', [red](double s) {
        return s == 1 ? red : nullptr;
    });
    const std::vector<uint8_t> plainData = plain->data();
    auto* plainBinding = (new PVIconBinding)->initWithData(plainData.data(), plainData.size());
    ASSERT_NE(plainBinding, nullptr);
    IconRef same = IconRefCopyVariant(plainBinding->iconRef(), kIconRefSelectedVariant, nullptr);
    EXPECT_EQ(same, plainBinding->iconRef());
    // Even when the copy is the binding's own icon, it counts as a reference that has to be given
    // back.
    IconRefRelease(same);
    plainBinding->release();
    plain->release();

    // Damaged data binds to nothing: wrong magic, a cut-off picture, an absurd count.
    std::vector<uint8_t> cut(data.begin(), data.begin() + data.size() / 2);
    std::vector<uint8_t> wrong = data;
    wrong[0] = 'X';
    // Only one byte of the count differs from the good data, so the count alone has to cause the
    // refusal.
    std::vector<uint8_t> huge = data;
    huge[4] = 0x7F;
    for (const auto* bad : {&cut, &wrong, &huge})
        EXPECT_EQ((new PVIconBinding)->initWithData(bad->data(), bad->size()), nullptr);
    EXPECT_EQ((new PVIconBinding)->initWithData(nullptr, 0), nullptr);
    // A provider without a picture at any scale gives no bytes at all, not a header with nothing
    // behind it.
    auto* empty = (new PVIconFamily)->initWithType_imageProvider('icns', [](double) { return nullptr; });
    EXPECT_TRUE(empty->data().empty());
    empty->release();
    selected->release();
    family->release();
    GXImageRelease(red);
    GXImageRelease(blue);
}
