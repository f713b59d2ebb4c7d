#include "Nodes/TIconRef.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOObject.h"
#include "Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

namespace {

class TIconRefTest : public ::testing::Test {
protected:
    void TearDown() override { ForceIconServicesImagesForTesting(-1); }
    QOAutoreleasePool fPool;
};

TEST_F(TIconRefTest, CodesGiveTheStoresIconAndUnknownCodesGiveNone) {
    TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    ASSERT_TRUE(folder);
    TAutoRef<IconRef> direct(IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr'));
    EXPECT_EQ(folder.GetIconRef(), direct.get());
    EXPECT_FALSE(TIconRef(kIconRefSystemDomain, 0, 0));
    EXPECT_FALSE(TIconRef(kIconRefSystemDomain, kIconRefSystemCreator, 'zz?!'));
}

TEST_F(TIconRefTest, CopiesAcquireAndDestructionReleases) {
    TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    ASSERT_TRUE(folder);
    const long before = folder.GetIconRef()->retainCount();
    {
        TIconRef copy = folder;
        TIconRef assigned;
        assigned = folder;
        EXPECT_EQ(folder.GetIconRef()->retainCount(), before + 2);
        EXPECT_TRUE(copy == folder);
    }
    EXPECT_EQ(folder.GetIconRef()->retainCount(), before);
}

TEST_F(TIconRefTest, VariantsAnswerTheVariantOrTheIconItself) {
    TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    int16_t transform = -1;
    TIconRef sidebar = folder.GetVariant(kIconRefSidebarVariant, transform);
    ASSERT_TRUE(sidebar);
    EXPECT_FALSE(sidebar == folder);
    EXPECT_TRUE(IconRefIsTemplate(sidebar.GetIconRef()));
    EXPECT_EQ(transform, kIconRefTransformNone);
    // No selected variant: the icon itself.
    EXPECT_TRUE(folder.GetVariant(kIconRefSelectedVariant, transform) == folder);
    transform = -1;
    EXPECT_FALSE(TIconRef().GetVariant(kIconRefSidebarVariant, transform));
    EXPECT_EQ(transform, kIconRefTransformNone);
}

TEST_F(TIconRefTest, ImagesAreTemplatesExactlyForTemplateIconsOnBothPaths) {
    TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    int16_t transform = 0;
    TIconRef sidebar = folder.GetVariant(kIconRefSidebarVariant, transform);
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
    int32_t status = -1, emptyStatus = 0;
    GXAffineTransform before{}, after{};
    picture.Draw([&] {
        before = GXContextGetCTM(picture.Context());
        status = folder.Draw(picture.Context(), {{32, 0}, {32, 32}}, kIconRefAlignAbsoluteCenter,
                             kIconRefTransformNone, 0);
        emptyStatus = TIconRef().Draw(picture.Context(), {{0, 0}, {32, 32}}, 0, 0, 0);
        after = GXContextGetCTM(picture.Context());
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(emptyStatus, kIconRefErrorNoIcon);
    EXPECT_EQ(before, after);
    int leftInk = 0, rightInk = 0;
    for (size_t y = 0; y < 32; ++y)
        for (size_t x = 0; x < 64; ++x)
            (x < 32 ? leftInk : rightInk) += picture.At(x, y).a > 0;
    EXPECT_EQ(leftInk, 0);
    EXPECT_GT(rightInk, 100);
}

} // namespace
