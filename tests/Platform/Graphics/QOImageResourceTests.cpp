// Image resources of bundles (bitmaps with "@2x" variants, SVG documents), the symbol image
// cache, tinted images, accessibility descriptions and icon-foundation symbols.
#include "GraphicsTestSupport.h"

#include "Platform/Graphics/PXSymbol.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using gxtest::RGBA;

namespace {

// A solid bitmap's PNG encoding.
std::string SolidPNG(size_t w, size_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(w * h * 4);
    // Alpha is 255 throughout, so premultiplied and straight colour are the same bytes and the
    // components go in unscaled.
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    GXImageRef image = GXImageCreateWithPixels(w, h, w * 4, kGXImageAlphaPremultipliedLast, px.data());
    auto* rep = (new QOBitmapImageRep)->initWithGXImage(image);
    // The representation is still used after this, so it holds a reference of its own; only the
    // one from the create call is dropped here.
    GXImageRelease(image);
    const std::vector<uint8_t> png = rep->PNGRepresentation();
    rep->release();
    return std::string(png.begin(), png.end());
}

// Draws the image into a square of `points` at `scale`; the pixel at the centre (R, G, B, A).
RGBA CentreOf(QOImage* image, size_t points, double scale) {
    // 8 points at scale 2 give a 16 pixel square. The buffer starts zeroed, so a centre the image
    // doesn't paint reads as alpha 0.
    const size_t px = static_cast<size_t>(points * scale);
    std::vector<uint8_t> mem(px * px * 4);
    GXContextRef ctx = GXBitmapContextCreateWithScale(mem.data(), px, px, px * 4, scale);
    {
        // The scope sits in its own block so that the context stops being current before it is
        // released.
        QOCurrentContextScope scope(ctx, false);
        image->drawInRect({{0, 0}, {double(points), double(points)}});
    }
    GXContextRelease(ctx);
    // For 16 pixels this is row 8, column 8, at byte (8 * 16 + 8) * 4 = 544. The memory holds B,
    // G, R, A, hence the swapped indices in the result.
    const uint8_t* p = &mem[((px / 2) * px + px / 2) * 4];
    return {p[2], p[1], p[0], p[3]};
}

const char* kSVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20">
<rect width="10" height="20" fill="#00ff00"/></svg>)";

} // namespace

TEST(QOImageResources, BundleImagesByNameWithScalesSVGAndMisses) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.file("Resources/images/dot.png", SolidPNG(8, 8, 255, 0, 0));
    // The two variants differ in colour as well as in pixel count, so a single pixel read later
    // shows which file was drawn.
    dir.file("Resources/images/dot@2x.png", SolidPNG(16, 16, 0, 0, 255));
    // There is no 1x file for this name. The suffix alone sets the scale, so 12 pixels must come
    // out as 6 points.
    dir.file("Resources/images/only@2x.png", SolidPNG(12, 12, 0, 0, 255));
    dir.file("Resources/images/leaf.svg", kSVG);
    // The file exists under a valid name but is cut off, so the lookup has to fail in decoding and
    // not in finding the file.
    dir.file("Resources/images/broken.svg", "<svg");
    // This file lies one level above the images folder. It is a good PNG, so the names with ".."
    // below would find something if they were simply joined to the path.
    dir.file("Resources/secret.png", SolidPNG(4, 4, 1, 2, 3));
    QOBundle* bundle = QOBundle::bundleWithPath(QOString::stringWithUTF8String(dir.path().c_str()));
    ASSERT_NE(bundle, nullptr);

    QOImage* dot = QOImage::imageForResource_inBundle("dot", bundle);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->size(), (QOSize{8, 8}));
    EXPECT_EQ(dot->representations().size(), 2u);
    // The same 8 point square covers 8 pixels at scale 1 and 16 at scale 2, which selects the red
    // file and then the blue one.
    EXPECT_EQ(CentreOf(dot, 8, 1), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(CentreOf(dot, 8, 2), (RGBA{0, 0, 255, 255}));
    QOImage* only = QOImage::imageForResource_inBundle("only", bundle);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->size(), (QOSize{6, 6}));

    // Each call answers its own copy of one decoding: sizing one leaves the others.
    QOImage* again = QOImage::imageForResource_inBundle("dot", bundle);
    ASSERT_NE(again, dot);
    // Comparing the pointers shows that the copies share the representation itself, not just equal
    // pixels.
    EXPECT_EQ(again->representations()[0].get(), dot->representations()[0].get());
    again->setSize({64, 64});
    EXPECT_EQ(QOImage::imageForResource_inBundle("dot", bundle)->size(), (QOSize{8, 8}));

    QOImage* leaf = QOImage::imageForResource_inBundle("leaf", bundle);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->size(), (QOSize{10, 20}));
    // The 10 by 20 drawing is stretched over a 32 by 32 pixel square. Its rectangle fills the
    // whole document, so the centre is plain green.
    EXPECT_EQ(CentreOf(leaf, 16, 2), (RGBA{0, 255, 0, 255}));

    // Misses (remembered, and still misses after the file appears), bad names, bad documents.
    for (const char* name : {"absent", "broken", "", "../secret", "../../Resources/secret", "sub/dot"})
        EXPECT_EQ(QOImage::imageForResource_inBundle(name, bundle), nullptr) << name;
    // The new file is a valid PNG, so a null answer on the next line can only come from the
    // remembered miss.
    dir.file("Resources/images/absent.png", SolidPNG(4, 4, 0, 0, 0));
    EXPECT_EQ(QOImage::imageForResource_inBundle("absent", bundle), nullptr);
    EXPECT_EQ(QOImage::imageForResource_inBundle("dot", nullptr), nullptr);
    EXPECT_EQ(QOImage::imageForResource_inBundle(nullptr, bundle), nullptr);
}

TEST(QOImageResources, SVGBytesNeedASizeWithinBounds) {
    QOAutoreleasePool pool;
    // The size is compared only for cases that decode. A viewBox alone is enough to give 24 by 12,
    // while a width of 5000, a zero width and a document with no size at all are refused.
    struct Case {
        const char* svg;
        bool decodes;
        QOSize size;
    } cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 12"/>)", true, {24, 12}},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="5000" height="5"/>)", false, {}},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="5"/>)", false, {}},
        {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", false, {}},
        {"not an svg document", false, {}},
    };
    for (const Case& c : cases) {
        QOImage* image = QOImage::imageWithSVGBytes(reinterpret_cast<const uint8_t*>(c.svg), strlen(c.svg));
        EXPECT_EQ(image != nullptr, c.decodes) << c.svg;
        // EXPECT_EQ lets the test run on after a failure, so the pointer is checked before its
        // size is read.
        if (image) {
            EXPECT_EQ(image->size(), c.size) << c.svg;
        }
    }
    EXPECT_EQ(QOImage::imageWithSVGBytes(nullptr, 0), nullptr);
}

TEST(QOImageResources, TheLibraryBundleHasTheLightEjectGlyph) {
    QOAutoreleasePool pool;
    QOImage* eject = QOImage::imageForResource_inBundle("EjectMedia-dark", QOBundle::libraryBundle());
    ASSERT_NE(eject, nullptr);
    EXPECT_EQ(eject->size(), (QOSize{32, 32}));
    const RGBA centre = CentreOf(eject, 32, 2);
    // Drawn at scale 2, the centre falls inside the glyph and must be fully opaque. Brightness is
    // only held to a lower bound.
    EXPECT_EQ(centre.a, 255);
    EXPECT_GT(centre.r, 230); // light, for dark backgrounds
}

TEST(QOImageResources, SymbolImagesAreCachedCopiesAndTintsAreFixed) {
    QOAutoreleasePool pool;
    QOImage* a = QOImage::imageWithSymbolName("folder");
    QOImage* b = QOImage::imageWithSymbolName("folder");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a, b);
    EXPECT_EQ(a->representations()[0].get(), b->representations()[0].get());
    // Resizing one copy after both were fetched shows that size belongs to the copy, although the
    // representation is shared.
    a->setSize({40, 40});
    EXPECT_EQ(b->size(), (QOSize{16, 16}));
    EXPECT_EQ(QOImage::imageWithSymbolName("no.such.symbol"), nullptr);
    // The repeated call checks that a name which failed once gives null again.
    EXPECT_EQ(QOImage::imageWithSymbolName("no.such.symbol"), nullptr);
    EXPECT_EQ(a->accessibilityDescription(), nullptr);

    // A tinted copy draws in its colour whatever tint is in force, and is no template.
    QOImage* red = b->imageWithTintColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1));
    EXPECT_FALSE(red->isTemplate());
    EXPECT_TRUE(b->isTemplate());
    ASSERT_NE(red->tintColor(), nullptr);
    {
        // An ordinary template such as b would take this blue, so any solid blue pixel below means
        // the fixed tint was overridden.
        QOTemplateTintScope blue(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1));
        bool sawRed = false, sawBlue = false;
        const size_t px = 32;
        std::vector<uint8_t> mem(px * px * 4);
        GXContextRef ctx = GXBitmapContextCreateWithScale(mem.data(), px, px, px * 4, 2);
        {
            QOCurrentContextScope scope(ctx, false);
            red->drawInRect({{0, 0}, {16, 16}});
        }
        GXContextRelease(ctx);
        // Only fully opaque pixels are judged, because partly covered edge pixels hold
        // premultiplied values below 255 even in the right colour.
        for (size_t p = 0; p < mem.size(); p += 4) // B, G, R, A
            if (mem[p + 3] == 255) {
                sawRed |= mem[p + 2] == 255 && mem[p] == 0;
                sawBlue |= mem[p] == 255;
            }
        EXPECT_TRUE(sawRed);
        EXPECT_FALSE(sawBlue);
    }

    // A null tint still answers an image, and that image stays a template, so it keeps following
    // the tint in force.
    QOImage* plain = b->imageWithTintColor(nullptr);
    EXPECT_TRUE(plain->isTemplate());
    plain->setAccessibilityDescription(QOSTR("Folder"));
    // copy() hands over a reference that the test must release, whereas the images from the
    // factory methods are left to the pool.
    auto* copy = static_cast<QOImage*>(plain->copy());
    ASSERT_NE(copy->accessibilityDescription(), nullptr);
    EXPECT_TRUE(copy->accessibilityDescription()->isEqual(QOSTR("Folder")));
    copy->release();
}

TEST(PXSymbol, NameAndOptionalBundleAsAValue) {
    QOAutoreleasePool pool;
    EXPECT_EQ(PXSymbol::symbolWithName_bundle(nullptr, nullptr), nullptr);
    // An empty name is refused just like a null one, so a symbol that exists has a name.
    EXPECT_EQ(PXSymbol::symbolWithName_bundle(QOSTR(""), nullptr), nullptr);
    PXSymbol* plain = PXSymbol::symbolWithName_bundle(QOSTR("folder"), nullptr);
    PXSymbol* inLibrary = PXSymbol::symbolWithName_bundle(QOSTR("folder"), QOBundle::libraryBundle());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->bundle(), nullptr);
    EXPECT_TRUE(plain->name()->isEqual(QOSTR("folder")));
    EXPECT_TRUE(plain->isEqual(PXSymbol::symbolWithName_bundle(QOSTR("folder"), nullptr)));
    // The bundle is part of the value: the same name with no bundle and with the library bundle
    // are two different symbols. Separate calls with equal name and bundle compare equal.
    EXPECT_FALSE(plain->isEqual(inLibrary));
    EXPECT_TRUE(
        inLibrary->isEqual(PXSymbol::symbolWithName_bundle(QOSTR("folder"), QOBundle::libraryBundle())));
}
