// Thumbnail image representations and their inline preview data; the preview helpers' requests
// for nodes and wrapped images; the service's availability.
#include "ItemInfo/RV_TThumbnailImageRep.h"
#include "ItemInfo/TPreviewUtils.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Object/QOValue.h"

#include "tests/Nodes/NodeTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using nodetest::NodeAt;

namespace {

// The whole area is filled with opaque white, so any darkening drawn over it later shows as a
// channel value below 255.
TAutoRef<GXImageRef> White(size_t w, size_t h) {
    TAutoRef<GXContextRef> ctx(GXBitmapContextCreate(nullptr, w, h, 8, 0, nullptr, kGXBitmapInfoNative));
    GXContextSetRGBFillColor(ctx.get(), 1, 1, 1, 1);
    GXContextFillRect(ctx.get(), {{0, 0}, {double(w), double(h)}});
    return TAutoRef<GXImageRef>(GXBitmapContextCreateImage(ctx.get()));
}

// Pixels are copied out without padding at 4 bytes each, and green is the second byte. In an image
// 40 wide, pixel (20, 10) is read at (10 * 40 + 20) * 4 + 1 = 1681. The caller must keep x and y
// inside the image.
uint8_t GreenAt(GXImageRef image, size_t x, size_t y) {
    std::vector<uint8_t> px(GXImageGetWidth(image) * GXImageGetHeight(image) * 4);
    GXImageCopyPixels(image, px.data(), GXImageGetWidth(image) * 4, kGXBitmapInfoNative);
    return px[(y * GXImageGetWidth(image) + x) * 4 + 1];
}

// Width and height are pixels; the size in points that the tests check is these divided by the
// scale.
TAutoRef<RV_TThumbnailImageRep*> Rep(size_t w, size_t h, double scale) {
    auto image = White(w, h);
    return TAutoRef<RV_TThumbnailImageRep*>(
        (new RV_TThumbnailImageRep)->initWithGXImage_scaleFactor(image.get(), scale));
}

} // namespace

TEST(ThumbnailImageRep, SizeInPointsFollowsTheScale) {
    auto rep = Rep(512, 512, 2);
    EXPECT_EQ(rep->size(), (QOSize{256, 256}));
    EXPECT_EQ(rep->scaleFactor(), 2.0);
    // A fractional scale is divided exactly and not rounded first: 300 / 1.5 = 200 and 150 / 1.5 =
    // 100.
    EXPECT_EQ(Rep(300, 150, 1.5)->size(), (QOSize{200, 100}));
}

TEST(ThumbnailImageRep, ContentRectAndPropertiesLiveInDataCopiesShare) {
    QOAutoreleasePool pool;
    auto rep = Rep(64, 64, 1);
    // Reading makes no data: a copy taken after the reads does not see a later change.
    EXPECT_EQ(rep->contentRect(), QORect{});
    EXPECT_EQ(rep->clientProperties(), nullptr);
    // Taken while neither side has data yet. The setter below then makes data for rep alone, and
    // this copy keeps its empty rectangle.
    TAutoRef<RV_TThumbnailImageRep*> before(static_cast<RV_TThumbnailImageRep*>(rep->copy()));
    // The fractions are dropped, not rounded: 100.9 becomes 100, and 10.7 becomes 10.
    rep->setContentRect({{10.7, 20.2}, {100.9, 50.5}});
    EXPECT_EQ(rep->contentRect(), (QORect{{10, 20}, {100, 50}}));
    EXPECT_EQ(before->contentRect(), QORect{});

    // Once made, copies share it: a change through either is seen by both.
    TAutoRef<RV_TThumbnailImageRep*> copy(static_cast<RV_TThumbnailImageRep*>(rep->copy()));
    EXPECT_EQ(copy->size(), rep->size());
    EXPECT_EQ(copy->GXImage(), rep->GXImage());
    copy->setContentRect({{1, 2}, {3, 4}});
    EXPECT_EQ(rep->contentRect(), (QORect{{1, 2}, {3, 4}}));
    QODictionary* props = QODictionary::dictionaryWithObject_forKey(QONumber::numberWithInt(7), QOSTR("k"));
    rep->setClientProperties(props);
    // The same dictionary object is expected, not just an equal one, because both representations
    // read it from the data they share.
    EXPECT_EQ(copy->clientProperties(), props);

    // Coordinates are cut toward zero and kept to their low 16 bits.
    rep->setContentRect({{-1.5, 65536.0 + 3}, {70000.9, 0.99}});
    // -1.5 is cut to -1, whose low 16 bits are 65535; 65539 leaves 3, 70000 leaves 4464, and 0.99
    // is cut to 0.
    EXPECT_EQ(rep->contentRect(), (QORect{{65535, 3}, {70000 - 65536, 0}}));
}

TEST(ThumbnailImageRep, InlinePreviewDataCopiesItsDictionary) {
    QOAutoreleasePool pool;
    TAutoRef<RV_TInlinePreviewData*> data((new RV_TInlinePreviewData)->init());
    QOMutableDictionary* props = QOMutableDictionary::dictionary();
    props->setObject_forKey(QONumber::numberWithInt(1), QOSTR("a"));
    data->setClientProperties(props);
    data->setContentRect({{5, 6}, {7, 8}});
    // Copying the data itself gives independent data, unlike copying the image representation,
    // whose copies share theirs.
    TAutoRef<RV_TInlinePreviewData*> copy(static_cast<RV_TInlinePreviewData*>(data->copy()));
    EXPECT_EQ(copy->contentRect(), (QORect{{5, 6}, {7, 8}}));
    ASSERT_NE(copy->clientProperties(), nullptr);
    EXPECT_NE(copy->clientProperties(), props);
    EXPECT_TRUE(copy->clientProperties()->isEqual(props));
    copy->setContentRect({{0, 0}, {1, 1}});
    EXPECT_EQ(data->contentRect(), (QORect{{5, 6}, {7, 8}}));
    // The original still holds the very dictionary it was given; it is the copy that got an equal
    // one of its own.
    EXPECT_EQ(data->clientProperties(), props);
}

TEST(PreviewUtils, WrappedImagesAreFramedOutsideIconMode) {
    QOAutoreleasePool pool;
    auto image = White(40, 20);
    auto framed = TPreviewUtils::CreateThumbnailImageRepFromGXImage(image.get(), 2, false);
    auto icon = TPreviewUtils::CreateThumbnailImageRepFromGXImage(image.get(), 2, true);
    ASSERT_TRUE(framed);
    ASSERT_TRUE(icon);
    // 40 by 20 pixels at scale 2 are 20 by 10 points; the frame does not enlarge the image.
    EXPECT_EQ(framed->size(), (QOSize{20, 10}));
    EXPECT_EQ(framed->scaleFactor(), 2.0);
    // The edge is darkened by 15 % black (its inner half), the middle is not; icon mode is not framed.
    EXPECT_LT(GreenAt(framed->GXImage(), 0, 10), 250);
    // Full 15 % black would leave about 217 of 255 and half of it about 236, so the two bounds
    // accept the half-covered edge and refuse both an untouched and a fully darkened one.
    EXPECT_GT(GreenAt(framed->GXImage(), 0, 10), 220);
    EXPECT_EQ(GreenAt(framed->GXImage(), 20, 10), 255);
    // In icon mode the image is wrapped as it is, without being drawn into a new one.
    EXPECT_EQ(icon->GXImage(), image.get());
    EXPECT_FALSE(TPreviewUtils::CreateThumbnailImageRepFromGXImage(nullptr, 1, false));
}

TEST(PreviewUtils, RequestsForNodesAskOneTypeWithTheNodesFacts) {
    rovantest::TempDir dir;
    const auto file = dir.file("a picture.png", "x");
    const TRENode node = NodeAt(file);
    ASSERT_TRUE(node);
    // Quality and icon mode are flipped together, so two passes cover low quality without icon
    // mode and full quality with it.
    for (bool low : {true, false}) {
        SCOPED_TRACE(low);
        auto request = TPreviewUtils::OVThumbnailRequestForNode(node, 64, 2, 3, low, !low);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->representationTypes(), low ? 2u : 4u);
        EXPECT_EQ(request->iconMode(), !low);
        EXPECT_EQ(request->size(), (QOSize{64, 64}));
        EXPECT_EQ(request->scale(), 2.0);
        EXPECT_EQ(request->interpolationQuality(), 3u);
        ASSERT_NE(request->fileURL(), nullptr);
        // The name has a space in it, so a path left in its escaped URL form would not match.
        EXPECT_STREQ(request->fileURL()->path()->UTF8String(), file.c_str());
        ASSERT_NE(request->contentType(), nullptr);
        // The file holds just an "x", so the type has to come from the name's extension.
        EXPECT_STREQ(request->contentType()->UTF8String(), "public.png");
    }
    EXPECT_FALSE(TPreviewUtils::OVThumbnailRequestForNode(TRENode(), 64, 1, 3, false, false));
}

// Without the service nothing is previewed, and the answer stays for the process. The child
// decides before anything else in it asks.
TEST(PreviewService, MissingServiceMeansNoPreviews) {
    if (std::getenv("ROVAN_PREVIEW_CHILD_ROLE")) GTEST_SKIP();
    rovantest::TempDir dir;
    const auto file = dir.file("a.png", "x");
    // A child process is needed because the first answer lasts for the process: declaring the
    // service missing here would take it away from the other tests too.
    rovantest::ChildProcess child(
        "ROVAN_PREVIEW_CHILD_ROLE", "missing",
        {{"GTEST_FILTER", "PreviewServiceRole.*"}, {"ROVAN_PREVIEW_CHILD_FILE", file.string()}});
    ASSERT_TRUE(child.started());
    // The child's exit status is its whole report; 0 stands for all of its checks having held.
    EXPECT_EQ(child.wait(60), 0);
    EXPECT_TRUE(OptivAvailable());
    EXPECT_TRUE(NodeAt(file).MightBeSupportedByOptiv());
}

TEST(PreviewServiceRole, Missing) {
    const char* role = std::getenv("ROVAN_PREVIEW_CHILD_ROLE");
    if (!role || std::string(role) != "missing") GTEST_SKIP() << "a child process's role";
    // Has to come before the first question about the service, since that first answer is the one
    // kept.
    OVPreviewServiceSetMissingForTesting(true);
    const TRENode node = NodeAt(std::getenv("ROVAN_PREVIEW_CHILD_FILE"));
    const bool ok =
        node && !OptivAvailable() && !node.MightBeSupportedByOptiv() && !initOVThumbnailGenerator();
    OVPreviewServiceSetMissingForTesting(false);
    // The first answer holds; the classes are found once the service is there.
    const bool stays = !OptivAvailable() && initOVThumbnailGenerator() != nullptr;
    // Leaves at once with the result as exit status, without exit handlers or the test framework's
    // own ending.
    _exit(ok && stays ? 0 : 1);
}
