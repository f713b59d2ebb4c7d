/*
 * Builds icon references from codes, from a pair of images and from raw bytes, and checks what
 * they answer. An icon that cannot be built gives a reference that tests false, and such an empty
 * reference still has to answer calls for variants, images and drawing. Drawing is checked by
 * rendering into a small picture and reading its pixels afterwards. One test forces the image path
 * by a setting that outlives the test, which is why the fixture resets it. The last test covers
 * the scoped setter of the current graphics context.
 */
#include "Nodes/TIconRef.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOObject.h"
#include "Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

namespace {

class TIconRefTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so a path forced to 1 or 0 does not carry over
    // into the next test.
    void TearDown() override { ForceIconServicesImagesForTesting(-1); }
    // As a member it exists before the test body starts and goes after TearDown, so autoreleased
    // objects last for the whole test.
    QOAutoreleasePool fPool;
};

TEST_F(TIconRefTest, CodesGiveTheStoresIconAndUnknownCodesGiveNone) {
    TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    ASSERT_TRUE(folder);
    // A second copy taken straight from the store. Equal pointers show that the wrapper refers to
    // the store's icon and not to one of its own.
    TAutoRef<IconRef> direct(IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr'));
    EXPECT_EQ(folder.GetIconRef(), direct.get());
    EXPECT_FALSE(TIconRef(kIconRefSystemDomain, 0, 0));
    EXPECT_FALSE(TIconRef(kIconRefSystemDomain, kIconRefSystemCreator, 'zz?!'));
}

TEST_F(TIconRefTest, CopiesAcquireAndDestructionReleases) {
    TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    ASSERT_TRUE(folder);
    // Others may hold the icon too, so the checks use the difference from this count and not a
    // fixed number.
    const long before = folder.GetIconRef()->retainCount();
    {
        TIconRef copy = folder;
        TIconRef assigned;
        assigned = folder;
        // One reference for the copy and one for the assigned object, which was empty before and
        // so had nothing to release.
        EXPECT_EQ(folder.GetIconRef()->retainCount(), before + 2);
        EXPECT_TRUE(copy == folder);
    }
    EXPECT_EQ(folder.GetIconRef()->retainCount(), before);
}

TEST_F(TIconRefTest, VariantsAnswerTheVariantOrTheIconItself) {
    TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    // Starts at a value the call is not expected to give, so the check below proves that the
    // output was written.
    int16_t transform = -1;
    TIconRef sidebar = folder.GetVariant(kIconRefSidebarVariant, transform);
    ASSERT_TRUE(sidebar);
    EXPECT_FALSE(sidebar == folder);
    EXPECT_TRUE(IconRefIsTemplate(sidebar.GetIconRef()));
    EXPECT_EQ(transform, kIconRefTransformNone);
    // No selected variant: the icon itself.
    EXPECT_TRUE(folder.GetVariant(kIconRefSelectedVariant, transform) == folder);
    // Reset because the calls above have already written it. An empty reference has no variant to
    // give but must still set the transform.
    transform = -1;
    EXPECT_FALSE(TIconRef().GetVariant(kIconRefSidebarVariant, transform));
    EXPECT_EQ(transform, kIconRefTransformNone);
}

TEST_F(TIconRefTest, ImagesAreTemplatesExactlyForTemplateIconsOnBothPaths) {
    TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    int16_t transform = 0;
    TIconRef sidebar = folder.GetVariant(kIconRefSidebarVariant, transform);
    // Runs the same checks with the image path forced on and then off; the template flag has to
    // agree on both.
    for (int servicesOn : {1, 0}) {
        SCOPED_TRACE(servicesOn);
        ForceIconServicesImagesForTesting(servicesOn);
        QOImage* plain = folder.CreateQOImage();
        QOImage* templ = sidebar.CreateQOImage();
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(templ, nullptr);
        EXPECT_FALSE(plain->isTemplate());
        EXPECT_TRUE(templ->isTemplate());
        EXPECT_EQ(TIconRef().CreateQOImage(), nullptr);
    }
}

TEST_F(TIconRefTest, DrawPlotsIntoTheRectangleAndLeavesTheStateAsItWas) {
    TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    imagetest::Picture picture(64, 32);
    // Each status starts as the opposite of what is expected: -1 where 0 should come back, and 0
    // where an error should.
    int32_t status = -1, emptyStatus = 0;
    GXAffineTransform before{}, after{};
    picture.Draw([&] {
        before = GXContextGetCTM(picture.Context());
        status = folder.Draw(picture.Context(), {{32, 0}, {32, 32}}, kIconRefAlignAbsoluteCenter,
                             kIconRefTransformNone, 0);
        emptyStatus = TIconRef().Draw(picture.Context(), {{0, 0}, {32, 32}}, 0, 0, 0);
        // Taken after both draws, so the failing one is also held to leaving the matrix alone.
        after = GXContextGetCTM(picture.Context());
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(emptyStatus, kIconRefErrorNoIcon);
    EXPECT_EQ(before, after);
    int leftInk = 0, rightInk = 0;
    // Counts the pixels with any alpha in each half, 32 by 32 or 1024 pixels a side. The icon was
    // drawn at x 32 to 64 and the empty reference at 0 to 32, so a left count of 0 also shows that
    // the empty one drew nothing.
    for (size_t y = 0; y < 32; ++y)
        for (size_t x = 0; x < 64; ++x)
            (x < 32 ? leftInk : rightInk) += picture.At(x, y).a > 0;
    EXPECT_EQ(leftInk, 0);
    EXPECT_GT(rightInk, 100);
}

// Returns a solid square that the caller has to release; the bitmap context is released here.
GXImageRef FilledImage(size_t side, double r, double g, double b) {
    GXContextRef ctx = GXBitmapContextCreate(nullptr, side, side, 8, 0, nullptr, kGXBitmapInfoNative);
    GXContextSetRGBFillColor(ctx, r, g, b, 1);
    GXContextFillRect(ctx, {{0, 0}, {double(side), double(side)}});
    GXImageRef image = GXBitmapContextCreateImage(ctx);
    GXContextRelease(ctx);
    return image;
}

TEST_F(TIconRefTest, AnImagePairGivesAnIconWithItsSelectedVariantAndOneImageOnlyNone) {
    TAutoRef<GXImageRef> red(FilledImage(32, 1, 0, 0)), blue(FilledImage(32, 0, 0, 1));
    TIconRef pair(red.get(), blue.get());
    ASSERT_TRUE(pair);
    ASSERT_NE(pair.GetIconRef()->selectedVariant(), nullptr);
    int16_t transform = -1;
    TIconRef selected = pair.GetVariant(kIconRefSelectedVariant, transform);
    EXPECT_NE(selected.GetIconRef(), pair.GetIconRef());

    TIconRef single(red.get(), nullptr);
    ASSERT_TRUE(single);
    EXPECT_EQ(single.GetIconRef()->selectedVariant(), nullptr);
    EXPECT_NE(single.CreateQOImage(), nullptr);
    // The plain image is required: a selected image alone gives no icon.
    EXPECT_FALSE(TIconRef(nullptr, blue.get()));

    // Drawn, the pictures show: red plain, blue selected.
    imagetest::Picture picture(64, 32);
    picture.Draw([&] {
        pair.Draw(picture.Context(), {{0, 0}, {32, 32}}, kIconRefAlignAbsoluteCenter, kIconRefTransformNone,
                  0);
        selected.Draw(picture.Context(), {{32, 0}, {32, 32}}, kIconRefAlignAbsoluteCenter,
                      kIconRefTransformNone, 0);
    });
    // The points are the centres of the two squares, x 16 for the plain icon and 32 + 16 = 48 for
    // the selected one. The limits of 200 and 50 leave room for small colour shifts.
    EXPECT_GT(picture.At(16, 16).r, 200);
    EXPECT_LT(picture.At(16, 16).b, 50);
    EXPECT_GT(picture.At(48, 16).b, 200);
    EXPECT_LT(picture.At(48, 16).r, 50);
}

TEST_F(TIconRefTest, IconFamilyDataGivesTheIconOrNone) {
    TAutoRef<GXImageRef> green(FilledImage(48, 0, 1, 0));
    std::vector<uint8_t> png;
    ASSERT_EQ(GXImageCreatePNGData(green.get(), &png), 0);
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                            "<rect width='16' height='16' fill='#00ff00'/></svg>";
    const std::string bigSVG = "<svg xmlns='http://www.w3.org/2000/svg' width='5000' height='16'/>";
    // One pixel more than the 1024 named in the case below.
    TAutoRef<GXImageRef> huge(FilledImage(1025, 0, 1, 0));
    std::vector<uint8_t> hugePNG;
    ASSERT_EQ(GXImageCreatePNGData(huge.get(), &hugePNG), 0);
    // The provider has a picture for scale 1 and returns null for any other scale.
    PVIconFamily* family = (new PVIconFamily)->initWithType_imageProvider('icns', [&](double scale) {
        return scale == 1 ? green.get() : nullptr;
    });
    const std::vector<uint8_t> familyData = family->data();
    family->release();
    // The cut PNG keeps 40 bytes. The signature takes 8 and the header chunk 25, so the header is
    // complete at 33 and no picture data follows.
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool icon;
    } cases[] = {
        {"an icon family", familyData, true},
        {"a PNG icon", png, true},
        {"an SVG icon", std::vector<uint8_t>(svg.begin(), svg.end()), true},
        {"an SVG too wide", std::vector<uint8_t>(bigSVG.begin(), bigSVG.end()), false},
        {"a PNG over 1024 pixels", hugePNG, false},
        {"a PNG cut after its header", std::vector<uint8_t>(png.begin(), png.begin() + 40), false},
        {"text", {'h', 'e', 'l', 'l', 'o'}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For the last case the size is 0 and data() may be null, and the constructor has to cope
        // with both.
        TIconRef icon(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(bool(icon), c.icon);
        if (!icon) continue;
        imagetest::Picture picture(32, 32);
        picture.Draw([&] {
            icon.Draw(picture.Context(), {{0, 0}, {32, 32}}, kIconRefAlignAbsoluteCenter, 0, 0);
        });
        // The sources that give an icon are all green, so one check at the centre serves them all.
        EXPECT_GT(picture.At(16, 16).g, 200);
    }
}

TEST_F(TIconRefTest, TheContextSetterMakesTheContextCurrentForItsScope) {
    imagetest::Picture outer(8, 8), inner(8, 8);
    QOGraphicsContext* before = nullptr;
    outer.Draw([&] {
        before = QOGraphicsContext::currentContext();
        {
            StCurrentContextSetter setter(inner.Context(), true);
            ASSERT_NE(QOGraphicsContext::currentContext(), nullptr);
            EXPECT_EQ(QOGraphicsContext::currentContext()->GXContext(), inner.Context());
            EXPECT_TRUE(QOGraphicsContext::currentContext()->isFlipped());
        }
        // The pointer itself is compared: the very context object from before the scope has to be
        // back, not an equal one.
        EXPECT_EQ(QOGraphicsContext::currentContext(), before);
    });
}

} // namespace
