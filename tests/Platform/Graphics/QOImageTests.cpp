// Images with several representations, drawn per resolution, templates, hit tests, conversion to
// bitmaps, decoding and PNG encoding; symbol and named images.
#include "GraphicsTestSupport.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOData.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using gxtest::Bitmap;
using gxtest::RGBA;

namespace {

// A solid bitmap of one colour.
GXImageRef Solid(size_t w, size_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> px(w * h * 4);
    // Colour is premultiplied in int arithmetic, so 255 * 255 doesn't overflow before the
    // division. For instance, 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = r * a / 255, px[i + 1] = g * a / 255, px[i + 2] = b * a / 255, px[i + 3] = a;
    // The caller owns the result and either releases it or passes it to ImageOf or Rep, which do
    // so.
    return GXImageCreateWithPixels(w, h, w * 4, kGXImageAlphaPremultipliedLast, px.data());
}

// An image of the bitmap, adopting the caller's reference to it.
QOImage* ImageOf(GXImageRef bitmap) {
    // The zero size asks for the bitmap's own size, one point per pixel: an 8 by 8 bitmap gives an
    // 8 by 8 point image.
    QOImage* image = (new QOImage)->initWithGXImage_size(bitmap, QOZeroSize);
    GXImageRelease(bitmap);
    return image;
}

// Takes over the caller's reference to the bitmap and returns a representation that the caller
// must release.
QOBitmapImageRep* Rep(GXImageRef image, QOSize points) {
    auto* rep = (new QOBitmapImageRep)->initWithGXImage(image);
    // The scale follows from pixels over points, so 32 pixels shown at 16 points make a 2x
    // representation.
    rep->setSize(points);
    GXImageRelease(image);
    return rep;
}

// A 16-point image with a red 1x representation and a blue 2x one.
QOImage* TwoScales() {
    auto* image = (new QOImage)->initWithSize({16, 16});
    QOBitmapImageRep* one = Rep(Solid(16, 16, 255, 0, 0), {16, 16});
    QOBitmapImageRep* two = Rep(Solid(32, 32, 0, 0, 255), {16, 16});
    // The order matters to the tests, which take index 0 as the 1x representation and index 1 as
    // the 2x one.
    image->addRepresentations({one, two});
    // The image keeps its own references, so the ones from Rep are dropped here and releasing the
    // image is all a caller has to do.
    one->release();
    two->release();
    return image;
}

// A bitmap context whose user space is in points of `scale` pixels, current for the scope.
struct ScaledCanvas {
    GXContextRef ctx;
    // The pixels the context draws into. The buffer is sized and zeroed before the constructor
    // body creates the context on it, and it must outlive the context. Untouched pixels read as 0,
    // 0, 0, 0.
    std::vector<uint8_t> mem;
    size_t px;
    // The buffer size is computed in floating point and the side is cut to a whole number, so
    // points times scale should be whole. 16 points at scale 2 give a side of 32 and 32 * 32 * 4 =
    // 4096 bytes.
    ScaledCanvas(size_t points, double scale, bool flipped = false)
        : mem(points * scale * points * scale * 4), px(static_cast<size_t>(points * scale)) {
        ctx = GXBitmapContextCreateWithScale(mem.data(), px, px, px * 4, scale);
        if (flipped) {
            // The shift is in points, since the context already applies the scale. With the
            // mirroring that follows, y 0 lands on the top edge and y grows downwards; on an 8
            // point canvas y 1 goes to 8 - 1 = 7.
            GXContextTranslateCTM(ctx, 0, static_cast<double>(points));
            GXContextScaleCTM(ctx, 1, -1);
        }
        // The flag tells drawing code that the context is flipped; the matrix was turned over
        // separately above, and the two have to agree.
        scope = new QOCurrentContextScope(ctx, flipped);
    }
    ~ScaledCanvas() {
        // The scope ends first, so that the context is no longer current when it is released.
        delete scope;
        GXContextRelease(ctx);
    }
    // Pixel from the top left, as R, G, B, A.
    RGBA top(size_t x, size_t y) const {
        // Row 0 of the memory is the top row, so y counts downwards here although user space
        // normally counts up. Pixel (3, 3) of a 16 pixel canvas is at byte (3 * 16 + 3) * 4 = 204.
        const uint8_t* p = &mem[(y * px + x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
    // Held by pointer because it can start only once the context exists and must end before the
    // destructor's release, which a plain member could not do.
    QOCurrentContextScope* scope;
};

} // namespace

TEST(QOImage, PicksTheRepresentationForEachScale) {
    QOImage* image = TwoScales();
    EXPECT_EQ(image->bestRepresentationForScale(1)->pixelsWide(), 16u);
    // No representation is exactly 1.5x, so the next denser one is taken and scaled down instead
    // of enlarging the 1x one.
    EXPECT_EQ(image->bestRepresentationForScale(1.5)->pixelsWide(), 32u);
    EXPECT_EQ(image->bestRepresentationForScale(2)->pixelsWide(), 32u);
    EXPECT_EQ(image->bestRepresentationForScale(3)->pixelsWide(), 32u); // the densest there is
    EXPECT_DOUBLE_EQ(image->representations()[1]->scale(), 2);
    // Drawing has to make the same choice as the query above: red means the 1x bitmap was used,
    // blue the 2x one.
    for (double scale : {1.0, 2.0}) {
        ScaledCanvas canvas(16, scale);
        image->drawInRect({{0, 0}, {16, 16}});
        EXPECT_EQ(canvas.top(3, 3), scale == 1 ? (RGBA{255, 0, 0, 255}) : (RGBA{0, 0, 255, 255}));
    }
    // A handler representation serves scales no bitmap reaches.
    int calls = 0;
    // The handler counts its calls through a reference to the local counter, so the image must not
    // be drawn after this test returns.
    QOImage* drawn = QOImage::imageWithSize_flipped_drawingHandler({16, 16}, false, [&](QORect r) {
        ++calls;
        EXPECT_EQ(r, (QORect{{0, 0}, {16, 16}}));
        QOColor::colorWithSRGBRed_green_blue_alpha(0, 1, 0, 1)->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), {{0, 8}, {16, 8}}); // upper half
        return true;
    });
    QOBitmapImageRep* one = Rep(Solid(16, 16, 255, 0, 0), {16, 16});
    drawn->addRepresentation(one);
    one->release();
    EXPECT_EQ(drawn->bestRepresentationForScale(1)->pixelsWide(), 16u);
    // A width of 0 pixels marks the handler representation, which has no fixed resolution. The 1x
    // bitmap still wins at scale 1, where it is dense enough.
    EXPECT_EQ(drawn->bestRepresentationForScale(3)->pixelsWide(), 0u);
    {
        // The canvas is 48 pixels high, so the handler's upper half covers rows 0 to 23: row 5 is
        // green and row 40 stays clear.
        ScaledCanvas canvas(16, 3);
        drawn->drawInRect({{0, 0}, {16, 16}});
        // Asking for the best representation runs no drawing code, so the single call comes from
        // the draw above.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(canvas.top(20, 5), (RGBA{0, 255, 0, 255}));
        EXPECT_EQ(canvas.top(20, 40).a, 0);
    }
    image->release();
}

TEST(QOImage, DrawsPartsWithOperationsAndFlipCorrection) {
    // Top half red, bottom half blue (rows top first).
    std::vector<uint8_t> px(8 * 8 * 4);
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 8; ++x) {
            uint8_t* p = &px[(y * 8 + x) * 4];
            // Green is left at the zero the vector starts with, and alpha is 255 in both halves.
            p[0] = y < 4 ? 255 : 0, p[2] = y < 4 ? 0 : 255, p[3] = 255;
        }
    QOImage* image = ImageOf(GXImageCreateWithPixels(8, 8, 32, kGXImageAlphaPremultipliedLast, px.data()));
    EXPECT_EQ(image->size(), (QOSize{8, 8}));
    {
        // Flipped without correction: upside down. With it: upright.
        ScaledCanvas canvas(8, 1, true);
        // An empty source rectangle stands for the whole image. This older form does no flip
        // correction, so the blue bottom half shows at the top of the flipped canvas.
        image->drawInRect_fromRect_operation_fraction(QORect{{0, 0}, {8, 8}}, QOZeroRect,
                                                      kQOCompositingOperationSourceOver, 1);
        EXPECT_EQ(canvas.top(2, 1), (RGBA{0, 0, 255, 255}));
        // The copy operation replaces what the first draw left, so the pixel checked next shows
        // this draw alone.
        image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            {{0, 0}, {8, 8}}, QOZeroRect, kQOCompositingOperationCopy, 1, true, nullptr);
        EXPECT_EQ(canvas.top(2, 1), (RGBA{255, 0, 0, 255}));
    }
    {
        // Only the upper half of the image (y up: from y 4 to 8), stretched over the whole square.
        ScaledCanvas canvas(8, 1);
        image->drawInRect_fromRect_operation_fraction({{0, 0}, {8, 8}}, {{0, 4}, {8, 4}},
                                                      kQOCompositingOperationSourceOver, 0.5);
        // Half of 255 is 127.5, which rounds to 128; red equals alpha because the memory is
        // premultiplied. Row 6 lies in the lower half of the canvas, so it would be blue if the
        // whole image had been drawn.
        EXPECT_EQ(canvas.top(2, 6).r, 128);
        EXPECT_EQ(canvas.top(2, 6).b, 0);
        EXPECT_EQ(canvas.top(2, 6).a, 128);
    }
    image->release();
}

TEST(QOImage, ADrawnImageUnderAnotherOperationActsOverItsWholeRectangleLikeABitmap) {
    // A drawing handler that fills only the left half of its 8 by 8 points, and a bitmap of the
    // same picture (right half clear), each drawn with destination-in over opaque blue: both
    // keep the blue under the filled half and clear it under the empty half, and leave the
    // destination outside the image's rectangle alone.
    QOAutoreleasePool pool;
    QOImage* drawn = QOImage::imageWithSize_flipped_drawingHandler({8, 8}, false, [](QORect bounds) {
        GXContextRef gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, 1, 0, 0, 1);
        // The bounds are 8 points wide, so only x 0 to 4 is painted and the rest of the handler's
        // area is never touched.
        GXContextFillRect(gx, {bounds.origin, {bounds.size.width / 2, bounds.size.height}});
        return true;
    });
    std::vector<uint8_t> px(8 * 8 * 4, 0);
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 4; ++x)
            px[(y * 8 + x) * 4] = 255, px[(y * 8 + x) * 4 + 3] = 255;
    QOImage* bitmap = ImageOf(GXImageCreateWithPixels(8, 8, 32, kGXImageAlphaPremultipliedLast, px.data()));
    for (QOImage* image : {drawn, bitmap}) {
        SCOPED_TRACE(image == drawn ? "drawing handler" : "bitmap");
        // The canvas is larger than the image so that there is a destination outside its rectangle
        // to check.
        ScaledCanvas canvas(16, 1);
        GXContextSetRGBFillColor(canvas.ctx, 0, 0, 1, 1);
        GXContextFillRect(canvas.ctx, {{0, 0}, {16, 16}});
        // Destination-in multiplies what is already there by the source's alpha: blue stays where
        // alpha is 1 and vanishes where it is 0. The image's own red never shows.
        image->drawInRect_fromRect_operation_fraction({{0, 0}, {8, 8}}, QOZeroRect,
                                                      kQOCompositingOperationDestinationIn, 1);
        // Rows from the top: the image covers rows 8 to 15.
        EXPECT_EQ(canvas.top(2, 12), (RGBA{0, 0, 255, 255}));
        // This pixel tells the two behaviours apart: an operation applied only where the handler
        // paints would leave it blue.
        EXPECT_EQ(canvas.top(6, 12), (RGBA{0, 0, 0, 0}));
        // One sample lies to the right of the image and the next one above it, so both directions
        // are covered.
        EXPECT_EQ(canvas.top(12, 12), (RGBA{0, 0, 255, 255}));
        EXPECT_EQ(canvas.top(6, 4), (RGBA{0, 0, 255, 255}));
    }
    // Only the bitmap image was made with an init method here; the drawn one came from a factory
    // method and is left to the pool.
    bitmap->release();
}

TEST(QOImage, TemplatesTakeTheTintOfTheirAppearanceAndDisabledLook) {
    // The mask is black and opaque, so any colour or partial alpha read back must come from the
    // tint.
    QOImage* mask = ImageOf(Solid(4, 4, 0, 0, 0, 255));
    mask->setTemplate(true);
    // A fresh canvas for each call keeps one tint from blending over another. The appearance scope
    // has to be open while the image draws, as that is when the tint is resolved.
    auto drawn = [&](QOAppearanceKind appearance, const QOImageHints* hints) {
        ScaledCanvas canvas(4, 1);
        QODrawingAppearanceScope scope(appearance);
        mask->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            {{0, 0}, {4, 4}}, QOZeroRect, kQOCompositingOperationSourceOver, 1, false, hints);
        return canvas.top(1, 1);
    };
    const RGBA light = drawn(kQOAppearanceLight, nullptr), dark = drawn(kQOAppearanceDark, nullptr);
    const QOColor::Components label = QOColor::labelColor()->componentsForAppearance(kQOAppearanceLight);
    // The mask's alpha is 1, so the result carries the label colour's own alpha. The tolerance of
    // 2 allows for rounding to bytes.
    EXPECT_NEAR(light.a, label[3] * 255, 2);
    EXPECT_EQ(light.r, 0);
    EXPECT_GT(dark.r, 200); // white label colour in the dark appearance
    QOImageHints tinted;
    tinted.templateTint = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    // A tint given in the hints takes precedence over the appearance's label colour, and its full
    // alpha comes through unchanged.
    EXPECT_EQ(drawn(kQOAppearanceLight, &tinted), (RGBA{255, 0, 0, 255}));
    QOImageHints disabled;
    disabled.disabled = true;
    // A disabled template changes to another colour rather than being faded, so the expected alpha
    // is that colour's own in the same appearance.
    EXPECT_NEAR(drawn(kQOAppearanceLight, &disabled).a,
                QOColor::disabledControlTextColor()->componentsForAppearance(kQOAppearanceLight)[3] * 255, 2);
    mask->release();
    // A non-template image drawn disabled is at half opacity.
    QOImage* plain = ImageOf(Solid(4, 4, 0, 255, 0));
    ScaledCanvas canvas(4, 1);
    plain->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
        {{0, 0}, {4, 4}}, QOZeroRect, kQOCompositingOperationSourceOver, 1, false, &disabled);
    // Half opacity is 127.5, so either neighbouring byte value is accepted.
    EXPECT_NEAR(canvas.top(1, 1).a, 128, 1);
    plain->release();
}

TEST(QOImage, HitTestsAgainstOpaquePixelsOnly) {
    // Opaque left half, transparent right half.
    std::vector<uint8_t> px(10 * 10 * 4);
    // Only the alpha bytes are set, because the hit test depends on opacity and not on colour.
    for (size_t y = 0; y < 10; ++y)
        for (size_t x = 0; x < 5; ++x)
            px[(y * 10 + x) * 4 + 3] = 255;
    QOImage* image = ImageOf(GXImageCreateWithPixels(10, 10, 40, kGXImageAlphaPremultipliedLast, px.data()));
    // Each image pixel covers 4 by 4 points, so the opaque half spans x 100 to 120. The probe at
    // 105 to 109 lies inside it, the one at 130 to 134 in the clear half, and the one at 115 to
    // 125 across the edge.
    const QORect dest{{100, 100}, {40, 40}};
    // The halves lie side by side, so turning the image upside down changes none of the answers.
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        EXPECT_TRUE(image->hitTestRect_withImageDestinationRect_context_hints_flipped(
            {{105, 110}, {4, 4}}, dest, nullptr, nullptr, flipped));
        EXPECT_FALSE(image->hitTestRect_withImageDestinationRect_context_hints_flipped(
            {{130, 110}, {4, 4}}, dest, nullptr, nullptr, flipped));
        // A rectangle wholly outside the destination misses without regard to the image's pixels.
        EXPECT_FALSE(image->hitTestRect_withImageDestinationRect_context_hints_flipped(
            {{10, 10}, {4, 4}}, dest, nullptr, nullptr, flipped));
        // A rectangle straddling the edge of the opaque half hits.
        EXPECT_TRUE(image->hitTestRect_withImageDestinationRect_context_hints_flipped(
            {{115, 100}, {10, 40}}, dest, nullptr, nullptr, flipped));
    }
    image->release();
}

TEST(QOImage, RendersToBitmapsAtTheHintedScale) {
    QOAutoreleasePool pool;
    QOImage* image = TwoScales();
    // Without a rectangle or hints the whole image is wanted at scale 1, which the 1x bitmap
    // matches exactly.
    GXImageRef at1 = image->GXImageForProposedRect_context_hints(nullptr, nullptr, nullptr);
    // The class is checked before the cast, so a representation of another kind fails the
    // comparison instead of being misread.
    EXPECT_EQ(at1, image->representations()[0].get()->isKindOfClass(QOBitmapImageRep::Class())
                       ? static_cast<QOBitmapImageRep*>(image->representations()[0].get())->GXImage()
                       : nullptr); // an exact bitmap is handed out as it is
    GXAffineTransform two = GXAffineTransformMakeScale(2, 2);
    QOImageHints hints;
    // The hints store only a pointer to the matrix, so the matrix has to outlive every call that
    // uses them.
    hints.ctm = &two;
    QORect proposed{{0, 0}, {10, 10}};
    // 10 points under a 2x matrix need 20 pixels. The rectangle goes in by pointer, and the check
    // below makes sure that it comes back unchanged.
    GXImageRef scaled = image->GXImageForProposedRect_context_hints(&proposed, nullptr, &hints);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(GXImageGetWidth(scaled), 20u);
    EXPECT_EQ(proposed, (QORect{{0, 0}, {10, 10}}));
    EXPECT_DOUBLE_EQ(image->recommendedLayerContentsScale(2), 2);
    EXPECT_DOUBLE_EQ(image->recommendedLayerContentsScale(1), 1);
    // Layer contents at scale 2 are the full 16 points at 2x, hence 32 pixels.
    EXPECT_EQ(GXImageGetWidth(image->layerContentsForContentsScale(2)), 32u);
    // An image without representations renders nothing.
    QOImage* empty = (new QOImage)->initWithSize({5, 5});
    // The image has a size of 5 by 5 points, yet size alone is not enough to produce a bitmap.
    EXPECT_EQ(empty->GXImageForProposedRect_context_hints(nullptr, nullptr, nullptr), nullptr);
    empty->release();
    image->release();
}

TEST(QOImage, DecodesFilesAndDataAndEncodesPNG) {
    QOAutoreleasePool pool;
    GXImageRef bitmap = Solid(6, 4, 10, 200, 30);
    // Rep takes over a reference, so an extra one is passed in; the bitmap itself is needed again
    // for the pixel comparison.
    QOBitmapImageRep* rep = Rep(GXImageRetain(bitmap), {6, 4});
    const std::vector<uint8_t> png = rep->PNGRepresentation();
    ASSERT_GT(png.size(), 8u);
    // The second byte of the PNG signature is the letter P. The size check before it keeps this
    // index in range.
    EXPECT_EQ(png[1], 'P');
    QOData* data = rep->PNGData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->length(), png.size());

    QOImage* decoded = (new QOImage)->initWithData(data);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->size(), (QOSize{6, 4}));
    // Both bitmaps are copied out in one common format, 6 * 4 = 24 bytes to a row, so the
    // comparison is of pixels and not of how each bitmap happens to store them.
    std::vector<uint8_t> back(6 * 4 * 4), want(6 * 4 * 4);
    auto* decodedRep = static_cast<QOBitmapImageRep*>(decoded->representations()[0].get());
    GXImageCopyPixels(decodedRep->GXImage(), back.data(), 24, kGXImageAlphaPremultipliedLast);
    GXImageCopyPixels(bitmap, want.data(), 24, kGXImageAlphaPremultipliedLast);
    EXPECT_EQ(back, want);
    decoded->release();

    rovantest::TempDir dir;
    // The bytes are the same as before and only the file name differs, so the suffix alone turns 6
    // by 4 pixels into 3 by 2 points.
    const std::string two = dir.file("badge@2x.png", std::string(png.begin(), png.end())).string();
    QOImage* retina = (new QOImage)->initWithContentsOfFile(two.c_str());
    ASSERT_NE(retina, nullptr);
    EXPECT_EQ(retina->size(), (QOSize{3, 2}));
    EXPECT_DOUBLE_EQ(retina->representations()[0]->scale(), 2);
    retina->release();

    const std::string written = (dir / "out.png").string();
    // The writer returns 0 on success.
    EXPECT_EQ(GXImageWritePNGToPath(bitmap, written.c_str()), 0);
    QOImage* reread = (new QOImage)->initWithContentsOfFile(written.c_str());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->size(), (QOSize{6, 4}));
    reread->release();

    const uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // A failed init answers null, which leaves the caller with nothing to release.
    EXPECT_EQ((new QOImage)->initWithBytes(junk, sizeof junk), nullptr);
    EXPECT_EQ((new QOImage)->initWithContentsOfFile((dir / "missing.png").c_str()), nullptr);
    rep->release();
    GXImageRelease(bitmap);
}

// An uncompressed 32-bit image header of the given size followed by `pixels` bytes of pixels.
static std::vector<uint8_t> TargaImage(uint16_t width, uint16_t height, size_t pixels) {
    // Width and height are stored low byte first, so 60,000 goes in as 96 and then 234 (234 * 256
    // + 96).
    std::vector<uint8_t> bytes = {0,
                                  0,
                                  2,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  uint8_t(width & 0xff),
                                  uint8_t(width >> 8),
                                  uint8_t(height & 0xff),
                                  uint8_t(height >> 8),
                                  32,
                                  8};
    // The header is kept and the pixel bytes are appended behind it. For 2 by 2 pixels of four
    // bytes, 16 bytes make a complete image.
    bytes.resize(bytes.size() + pixels, 0x80);
    return bytes;
}

TEST(QOImage, AHeaderDeclaringTooManyPixelsIsNotDecoded) {
    // A few bytes that declare 60,000 × 60,000 pixels would make the decoder allocate gigabytes.
    const std::vector<uint8_t> huge = TargaImage(60000, 60000, 64);
    // The refusal has to rest on the declared size, before memory for the pixels is asked for.
    EXPECT_EQ((new QOImage)->initWithBytes(huge.data(), huge.size()), nullptr);
    // An ordinary image of the same kind still decodes.
    const std::vector<uint8_t> small = TargaImage(2, 2, 16);
    QOImage* image = (new QOImage)->initWithBytes(small.data(), small.size());
    ASSERT_NE(image, nullptr);
    // Guards against a limit that turns away this format altogether, which would make the check
    // above pass for the wrong reason.
    EXPECT_EQ(image->size(), (QOSize{2, 2}));
    image->release();
}

TEST(GXImageSource, ThumbnailsShrinkToTheLargerSideAndNeverEnlarge) {
    rovantest::TempDir dir;
    // A 400 × 300 picture written as PNG.
    GXImageRef bitmap = Solid(400, 300, 200, 100, 50);
    const std::string pngPath = (dir / "big.png").string();
    // Writing must succeed before anything else can be tested, so a failure ends the test here.
    ASSERT_EQ(GXImageWritePNGToPath(bitmap, pngPath.c_str()), 0);
    GXImageRelease(bitmap);
    GXImageSourceRef source = GXImageSourceCreateWithPath(pngPath.c_str());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(GXImageSourceGetCount(source), 1u);
    size_t w = 0, h = 0;
    ASSERT_TRUE(GXImageSourceGetPixelSize(source, 0, &w, &h));
    EXPECT_EQ(w, 400u);
    EXPECT_EQ(h, 300u);
    // The limit applies to the longer side and the ratio is kept: 400 shrinks to 100, a quarter,
    // so 300 becomes 75.
    GXImageRef thumb = GXImageSourceCreateThumbnailAtIndex(source, 0, 100);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(GXImageGetWidth(thumb), 100u);
    EXPECT_EQ(GXImageGetHeight(thumb), 75u);
    GXImageRelease(thumb);
    // A limit of 1000 is above the longer side, so the picture keeps its 400 pixels.
    GXImageRef same = GXImageSourceCreateThumbnailAtIndex(source, 0, 1000);
    EXPECT_EQ(GXImageGetWidth(same), 400u);
    GXImageRelease(same);
    // The source holds one image, so index 1 is just past the end and answers null.
    EXPECT_EQ(GXImageSourceCreateImageAtIndex(source, 1), nullptr);
    GXImageSourceRelease(source);

    // From memory too; unreadable data reports itself.
    std::ifstream in(pngPath, std::ios::binary);
    // The empty braces give the end-of-stream iterator, so the whole file is read, byte for byte
    // thanks to the binary mode.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    GXImageSourceRef memory = GXImageSourceCreateWithData(bytes.data(), bytes.size());
    ASSERT_TRUE(GXImageSourceGetPixelSize(memory, 0, &w, &h));
    EXPECT_EQ(w, 400u);
    GXImageRef full = GXImageSourceCreateImageAtIndex(memory, 0);
    EXPECT_EQ(GXImageGetHeight(full), 300u);
    GXImageRelease(full);
    GXImageSourceRelease(memory);
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    GXImageSourceRef bad = GXImageSourceCreateWithData(junk, sizeof junk);
    // Creating a source from junk still yields an object. The failure shows in its count, its
    // status and the null image, and the source must be released like any other.
    EXPECT_EQ(GXImageSourceGetCount(bad), 0u);
    EXPECT_NE(GXImageSourceGetStatus(bad), 0);
    EXPECT_EQ(GXImageSourceCreateImageAtIndex(bad, 0), nullptr);
    GXImageSourceRelease(bad);
}

TEST(QOImage, SymbolAndNamedImagesComeFromTheIconTheme) {
    QOAutoreleasePool pool;
    QOImage* folder = QOImage::imageWithSymbolName("folder");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isTemplate());
    EXPECT_TRUE(folder->isSymbolImage());
    EXPECT_EQ(QOImage::imageWithSymbolName("no.such.symbol"), nullptr);
    // Drawn through the template tint.
    {
        ScaledCanvas canvas(16, 2);
        QOTemplateTintScope tint(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1));
        folder->drawInRect({{0, 0}, {16, 16}});
        // Only fully opaque pixels are counted, so the soft edges of the symbol fall into neither
        // group. Of the 1024 pixels, more than 50 must be pure tint and no solid one may differ.
        int blue = 0, other = 0;
        for (size_t y = 0; y < 32; ++y)
            for (size_t x = 0; x < 32; ++x) {
                const RGBA p = canvas.top(x, y);
                if (p.a == 255) (p.b == 255 && p.r == 0 ? blue : other)++;
            }
        EXPECT_GT(blue, 50);
        EXPECT_EQ(other, 0);
    }
    QOImageSymbolConfiguration* small = QOImageSymbolConfiguration::configurationWithTextStyle_scale(
        QOFontTextStyleBody, kQOImageSymbolScaleSmall);
    // The configuration is applied to a new image, so the original still measures 16 points
    // afterwards.
    EXPECT_EQ(folder->imageWithSymbolConfiguration(small)->size(), (QOSize{13, 13}));
    EXPECT_EQ(folder->size(), (QOSize{16, 16}));

    QOImage* trash = QOImage::imageNamed(QOImageNameTrashFull);
    ASSERT_NE(trash, nullptr);
    // Named images are shared: each of these calls answers the same object, so a change made
    // through one pointer would show through the other.
    EXPECT_EQ(trash, QOImage::imageNamed(QOImageNameTrashFull));
    EXPECT_EQ(trash->size(), (QOSize{32, 32}));
    EXPECT_EQ(QOImage::imageNamed("rovan.image.no-such-image"), nullptr);
    GXAffineTransform two = GXAffineTransformMakeScale(2, 2);
    QOImageHints hints;
    hints.ctm = &two;
    GXImageRef pixels = trash->GXImageForProposedRect_context_hints(nullptr, nullptr, &hints);
    ASSERT_NE(pixels, nullptr);
    // The image is 32 points wide and the matrix doubles it, which gives 64 pixels.
    EXPECT_EQ(GXImageGetWidth(pixels), 64u);

    QOImage* mine = (new QOImage)->initWithSize({3, 3});
    // The lookup must answer this very object and not a copy.
    QOImage::setImage_forName(mine, "rovan.test.mine");
    EXPECT_EQ(QOImage::imageNamed("rovan.test.mine"), mine);
    // Passing null removes the name again, which also keeps the registration from leaking into
    // other tests. The image stays valid through the test's own reference.
    QOImage::setImage_forName(nullptr, "rovan.test.mine");
    EXPECT_EQ(QOImage::imageNamed("rovan.test.mine"), nullptr);
    mine->release();
}

TEST(QOImage, CopiesShareRepresentationsAndKeepTheirOwnSize) {
    QOImage* image = TwoScales();
    // The flag is set before the copy is made, so finding it on the copy shows that it was carried
    // over.
    image->setTemplate(true);
    auto* copy = static_cast<QOImage*>(image->copy());
    copy->setSize({64, 64});
    EXPECT_EQ(image->size(), (QOSize{16, 16}));
    EXPECT_TRUE(copy->isTemplate());
    ASSERT_EQ(copy->representations().size(), 2u);
    // The resized copy still points at the same representation, so setting an image's size leaves
    // its representations alone.
    EXPECT_EQ(copy->representations()[0].get(), image->representations()[0].get());
    // Bitmap representations copy as their own class, sharing the bitmap.
    auto* rep = static_cast<QOBitmapImageRep*>(image->representations()[1].get());
    auto* repCopy = static_cast<QOBitmapImageRep*>(rep->copy());
    // The exact class is required, since a copy made as the base class would have no bitmap to
    // hand out.
    EXPECT_TRUE(repCopy->isMemberOfClass(QOBitmapImageRep::Class()));
    EXPECT_EQ(repCopy->GXImage(), rep->GXImage());
    EXPECT_EQ(repCopy->size(), rep->size());
    // Each copy carries its own reference and is released separately from the image it came from.
    repCopy->release();
    copy->release();
    image->release();
}
