/*
 * Checks how images are found by name, symbol, type code or icon, and how they are then drawn:
 * rotated, stacked, tinted or disabled. Drawing is judged by painting into a small Picture and
 * reading single pixels back, with HasInk and FirstBitmap telling a finished icon from its blank
 * placeholder. Icon pictures are prepared once and may be deferred on the main thread, so the
 * tests about deferral take a fresh icon and spin the run loop to let callbacks arrive. The
 * fixture supplies the screens, whose scales decide which representations are made when a scale of
 * 0 is asked for.
 */
#include "Shared/Tavin/TImageUtilities.h"

#include "../ScreenTestSupport.h"
#include "ItemInfo/StPVIconFetcherHelper.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/PXSymbol.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/Tavin/ImagePixelTestSupport.h"
#include "Shared/UBundle.h"
#include "Platform/Object/QOString.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using imagetest::Picture;
using imagetest::SolidImage;

// Holds the autorelease pool for each test and undoes the override of the icon services. Tests
// that depend on screens install their own with SetScreens.
class ImagesTest : public rovantest::ScreensTest {
protected:
    // Runs even when a test stops at a failed ASSERT, so an override set in the middle of a test
    // does not reach the next one.
    void TearDown() override {
        ForceIconServicesImagesForTesting(-1);
        rovantest::ScreensTest::TearDown();
    }
    // Drained when the fixture is destroyed, which is after TearDown, so autoreleased images stay
    // valid for the whole test body.
    QOAutoreleasePool fPool;
};

// An icon of its own (a picture cache key no other test shares) at an unusual size, so that its
// pictures start out unprepared.
TQORef<PVIcon> FreshIcon(const char* themeName) {
    // The TAutoRef gives up the reference from new when the function returns, so the returned
    // TQORef has to hold one of its own.
    TAutoRef<PVIcon*> icon((new PVIcon)->initWithThemeIconNames({themeName}));
    return TQORef<PVIcon>(icon.get());
}

// Draws the image at one point per pixel into a clear picture and tells whether anything became
// visible. A placeholder that is fully transparent gives false.
bool HasInk(GXImageRef image) {
    TAutoRef<QOImage*> wrapped((new QOImage)->initWithGXImage_size(image, {0, 0}));
    const size_t w = GXImageGetWidth(image), h = GXImageGetHeight(image);
    Picture picture(w, h);
    picture.Draw([&] { wrapped->drawInRect({{0, 0}, {double(w), double(h)}}); });
    return !picture.IsClear();
}

// Takes the first bitmap in representation order and skips other kinds. The result is not retained
// here, so the caller must keep the image alive while using it; the image itself must not be null.
GXImageRef FirstBitmap(QOImage* image) {
    for (const auto& rep : image->representations())
        if (auto* bitmap = qo_cast<QOBitmapImageRep>(rep.get())) return bitmap->GXImage();
    return nullptr;
}

// -- Named and symbol images

TEST_F(ImagesTest, NamesAndSymbolIdsFindTheirImagesAndUnknownOnesNone) {
    EXPECT_NE(ImageWithName(TString(QOImageNameFolder)), nullptr);
    QOImage* eject = ImageWithName(TString("EjectMedia-dark")); // a resource of the library's bundle
    ASSERT_NE(eject, nullptr);
    EXPECT_EQ(eject->size(), (QOSize{32, 32}));
    EXPECT_EQ(ImageWithName(TString("no such image anywhere")), nullptr);
    EXPECT_EQ(ImageWithName(TString("")), nullptr);

    QOImage* folder = ImageWithGSSymbolID(kGSSymbolFolder);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->symbolName(), GSSymbolName(kGSSymbolFolder));
    EXPECT_EQ(folder->accessibilityDescription(), nullptr);
    // Neither value stands for a symbol, so both ends of the id range must be refused and not used
    // for a lookup.
    EXPECT_EQ(ImageWithGSSymbolID(kGSSymbolNone), nullptr);
    EXPECT_EQ(ImageWithGSSymbolID(kGSSymbolCount), nullptr);

    // When both are given the symbol wins, even though an image of that name exists; the name is
    // used only when the id is kGSSymbolNone.
    EXPECT_EQ(ImageWithNameOrGSSymbolID(TString("EjectMedia-dark"), kGSSymbolFolder)->symbolName(),
              GSSymbolName(kGSSymbolFolder));
    EXPECT_FALSE(ImageWithNameOrGSSymbolID(TString("EjectMedia-dark"), kGSSymbolNone)->isSymbolImage());
}

TEST_F(ImagesTest, SymbolObjectsPreferTheirBundlesResource) {
    QOString* ejectName = QOString::stringWithUTF8String("EjectMedia-dark");
    // The main bundle has a resource of this name, so the result is an ordinary image and not a
    // symbol image.
    QOImage* fromBundle =
        ImageFromPXSymbol(PXSymbol::symbolWithName_bundle(ejectName, UBundle::MainQOBundle()));
    ASSERT_NE(fromBundle, nullptr);
    EXPECT_FALSE(fromBundle->isSymbolImage());
    QOString* folderName = QOString::stringWithUTF8String(GSSymbolName(kGSSymbolFolder).c_str());
    // A bundle without the resource, and no bundle at all: the platform's symbol.
    EXPECT_TRUE(ImageFromPXSymbol(PXSymbol::symbolWithName_bundle(folderName, UBundle::MainQOBundle()))
                    ->isSymbolImage());
    EXPECT_TRUE(ImageFromPXSymbol(PXSymbol::symbolWithName_bundle(folderName, nullptr))->isSymbolImage());
    EXPECT_EQ(ImageFromPXSymbol(nullptr), nullptr);
}

TEST_F(ImagesTest, SidebarImagesAreTemplatesOfSymbolsOrSystemIcons) {
    QOImage* recents = SidebarImageForIdentifier(TWellKnownSidebarItem('SD21'), false);
    ASSERT_NE(recents, nullptr);
    EXPECT_EQ(recents->symbolName(), GSSymbolName(GSSymbolID(21)));
    // No symbol: the system icon of the codes, as a template.
    QOImage* folder = SidebarImageForIdentifier(TSidebarIconIdentifier{'macs', 'fldr', kGSSymbolNone}, true);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isTemplate());
    // 'SD20' has neither.
    EXPECT_EQ(SidebarImageForIdentifier(TWellKnownSidebarItem('SD20'), false), nullptr);
    EXPECT_EQ(SidebarImageFromIcon(TIconRef(), false), nullptr);
}

// -- Type-code images

TEST_F(ImagesTest, EjectIsTheNamedDarkImageOnlyOnADarkBackground) {
    QOImage* named = ImageWithName(TString("EjectMedia-dark"));
    QOImage* dark = IconImageForType('ejec', IconImageSpec{20, 1, 1, 1}, {});
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->size(), (QOSize{20, 20}));
    EXPECT_TRUE(dark->isTemplate());
    ASSERT_FALSE(dark->representations().empty());
    // The same representation object shows that the dark image reuses the named image's pixels and
    // only states a new size, 20 instead of 32.
    EXPECT_EQ(dark->representations()[0].get(), named->representations()[0].get());

    StPVIconFetcherHelper allow; // no deferral, so the light image is complete at once
    QOImage* light = IconImageForType('ejec', IconImageSpec{20, 1, 0, 0}, {});
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(light->representations().size(), 1u);
    // On a light background the picture must be a bitmap of its own, not the named dark image.
    EXPECT_NE(light->representations()[0].get(), named->representations()[0].get());
    EXPECT_NE(qo_cast<QOBitmapImageRep>(light->representations()[0].get()), nullptr);
    EXPECT_FALSE(light->isTemplate());
}

TEST_F(ImagesTest, ScaleZeroGivesOneRepresentationPerScreenScale) {
    // Two screens with different scales, because scale 0 means one representation for each scale
    // in use.
    SetScreens({Plain({{0, 0}, {800, 600}}, 1), Plain({{800, 0}, {800, 600}}, 2)});
    StPVIconFetcherHelper allow;
    QOImage* image = ImageForPVIcon(FreshIcon("folder").get(), 16, 0, false, false, {}, nullptr, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (QOSize{16, 16}));
    const auto reps = image->representations();
    ASSERT_EQ(reps.size(), 2u);
    // Both representations measure 16 points; only the pixels differ, 16 at scale 1 and 32 at
    // scale 2, in ascending order.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reps[i]->size(), (QOSize{16, 16}));
        EXPECT_EQ(reps[i]->pixelsWide(), 16u * (i + 1));
    }
}

TEST_F(ImagesTest, WithoutRepresentationsAnIconGivesAnEmptyImageAndADecorationNone) {
    StPVIconFetcherHelper allow;
    // No screens and scale 0: no scale to make a representation for.
    QOImage* icon = ImageForPVIcon(FreshIcon("folder").get(), 16, 0, false, false, {}, nullptr, false);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->representations().empty());
    EXPECT_EQ(ImageForPVIconDecoration(PVIconDecoration::decorationWithImageType("rovan.badge.shared"), 16, 0,
                                       false, false, true, {}),
              nullptr);
    // With an explicit scale no screen is needed, so the same decoration now gives an image with
    // one representation.
    QOImage* badge = ImageForPVIconDecoration(PVIconDecoration::decorationWithImageType("rovan.badge.shared"),
                                              24, 2, false, false, false, {});
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->size(), (QOSize{24, 24}));
    EXPECT_EQ(badge->representations().size(), 1u);
}

TEST_F(ImagesTest, OnTheMainThreadAMissAnswersAtOnceAndCompletesThroughOneCallback) {
    ASSERT_TRUE(IsMainThread());
    // Kept for the whole test, because the second request below must ask for the same icon to find
    // the prepared picture.
    TQORef<PVIcon> icon = FreshIcon("folder");
    // Atomic because the thread the callback runs on is part of what is being tested.
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    QOImage* first = ImageForPVIcon(
        icon.get(), 21, 1, false, false,
        [&] {
            // Set before the count goes up, so once the wait below sees a call, this value is
            // already written.
            onMain = IsMainThread();
            ++calls;
        },
        nullptr, false);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->representations().size(), 1u); // the placeholder's pixels
    EXPECT_FALSE(HasInk(FirstBitmap(first)));
    // The run loop has not turned since the request, so a call counted here would mean that the
    // callback ran inside ImageForPVIcon.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return calls > 0; }));
    // Gives a second, unwanted callback time to arrive before the count is checked again.
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    int again = 0;
    // Same icon, size and scale as before, so the prepared picture is found and comes back with
    // its ink at once.
    QOImage* next = ImageForPVIcon(
        icon.get(), 21, 1, false, false, [&] { ++again; }, nullptr, false);
    EXPECT_TRUE(HasInk(FirstBitmap(next)));
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_EQ(again, 0); // nothing was deferred
}

TEST_F(ImagesTest, OffTheMainThreadOrWithTheServicesOffNothingIsDeferred) {
    // A plain int is enough: the worker is joined before the count is read, and in neither half
    // may the callback run.
    int calls = 0;
    QOImage* offMain = nullptr;
    std::thread worker([&] {
        // The worker thread needs a pool of its own, since the fixture's pool belongs to the main
        // thread.
        QOAutoreleasePool pool;
        QOImage* image = ImageForPVIcon(
            FreshIcon("folder").get(), 22, 1, false, false, [&] { ++calls; }, nullptr, false);
        // The extra reference carries the image past the end of the worker's pool; the main thread
        // takes it over in held after the join.
        offMain = image ? static_cast<QOImage*>(image->retain()) : nullptr;
    });
    worker.join();
    ASSERT_NE(offMain, nullptr);
    TAutoRef<QOImage*> held(offMain);
    EXPECT_TRUE(HasInk(FirstBitmap(offMain)));

    // Back on the main thread, where a miss would normally be deferred. With the services forced
    // off, the picture must be complete in the returned image.
    ForceIconServicesImagesForTesting(0);
    QOImage* servicesOff = ImageForPVIcon(
        FreshIcon("folder").get(), 23, 1, false, false, [&] { ++calls; }, nullptr, false);
    EXPECT_TRUE(HasInk(FirstBitmap(servicesOff)));
    // A deferred callback could only arrive through the run loop, so it gets a chance to run
    // before the count is checked.
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_EQ(calls, 0);
}

TEST_F(ImagesTest, TwoThreadsAskingForOneNewTypeCodeKeepOneIcon) {
    // No other test here asks for this code, so both threads start from a miss; a code that is
    // already known would not exercise the race.
    constexpr OSType kCode = 'tq17';
    std::atomic<int> ready{0};
    PVIcon* seen[2] = {nullptr, nullptr};
    // Each thread announces itself and spins until the other has arrived, so the two requests
    // start as close together as possible. Each writes only its own slot, and the slots are read
    // after both joins, so they need no lock.
    auto ask = [&](int i) {
        ++ready;
        while (ready < 2) {
        }
        seen[i] = CreatePVIconForTypeCode(kCode);
    };
    std::thread a(ask, 0), b(ask, 1);
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    // A later request must give the icon both threads got, and a different code must not share it.
    EXPECT_EQ(CreatePVIconForTypeCode(kCode), seen[0]);
    EXPECT_NE(CreatePVIconForTypeCode('tq18'), seen[0]);
}

TEST_F(ImagesTest, DescriptorsCarryTheRequest) {
    TAutoRef<PVImageDescriptor*> d(CreateImageDescriptor(18, 2, true, true));
    EXPECT_EQ(d->size(), (QOSize{18, 18}));
    EXPECT_EQ(d->scale(), 2);
    EXPECT_EQ(d->appearance(), uint32_t(kPVImageAppearanceDark));
    EXPECT_TRUE(d->isTemplate());
    // The request has no argument for a selected state, so the descriptor has to leave it off.
    EXPECT_FALSE(d->isSelected());
    TAutoRef<PVImageDescriptor*> light(CreateImageDescriptor(18, 1, false, false));
    EXPECT_EQ(light->appearance(), uint32_t(kPVImageAppearanceLight));
}

// -- Baselines and rotation

TEST_F(ImagesTest, BaselineIsTheTransparentBandUnderTheImage) {
    // The image is 16 by 16 and filled only in the given part, measured from the bottom left. A
    // fill that starts at y 3 leaves rows 0 to 2 clear, so the baseline is 3; an image with no
    // visible pixel has no band to measure and gives 0.
    struct Case {
        const char* what;
        QORect filled;
        QORect rect;
        double baseline;
    } const cases[] = {
        {"three rows up", {{2, 3}, {10, 9}}, {{0, 0}, {16, 16}}, 3},
        {"on the bottom row", {{0, 0}, {16, 4}}, {{0, 0}, {16, 16}}, 0},
        {"fully transparent", {{0, 0}, {0, 0}}, {{0, 0}, {16, 16}}, 0},
        {"empty rectangle", {{0, 0}, {16, 16}}, {{0, 0}, {0, 0}}, 0},
        {"negative rectangle", {{0, 0}, {16, 16}}, {{0, 0}, {-16, -16}}, 0},
        {"NaN rectangle", {{0, 0}, {16, 16}}, {{0, 0}, {NAN, 16}}, 0},
        {"huge rectangle", {{0, 0}, {16, 16}}, {{0, 0}, {1e12, 1e12}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQORef<QOImage> image = SolidImage({16, 16}, c.filled, 0, 0, 0);
        EXPECT_EQ(BaselineForImage(image.get(), c.rect), c.baseline);
    }
    // Faint pixels (alpha below 177) do not count.
    TQORef<QOImage> faint = SolidImage({16, 16}, {{0, 0}, {16, 2}}, 0, 0, 0, 0.5);
    EXPECT_EQ(BaselineForImage(faint.get(), {{0, 0}, {16, 16}}), 0);
    EXPECT_EQ(BaselineForImage(nullptr, {{0, 0}, {16, 16}}), 0);
}

// Draws into a picture of 40 by 40, so the rectangle used below, 32 by 32 at (4, 4), has a margin
// of 4 pixels on each side where spilled pixels would show.
Picture Rotated(QOImage* image, QORect rect, double degrees) {
    Picture picture(40, 40);
    picture.Draw([&] { DrawRotatedImage(image, rect, degrees); });
    return picture;
}

TEST_F(ImagesTest, RotationByWholeTurnsIsNoneAndOtherAnglesStayInside) {
    // A wide image: fitted to 32 × 16 and centred in the rectangle.
    TQORef<QOImage> wide = SolidImage({20, 10}, {{0, 0}, {20, 10}}, 1, 0, 0);
    const QORect rect{{4, 4}, {32, 32}};
    const Picture straight = Rotated(wide.get(), rect, 0);
    // 20 by 10 grows by 1.6 to 32 by 16 and is centred at y 4 + (32 - 16) / 2 = 12. It covers
    // columns 4 to 35 and rows 12 to 27, so these two pixels are opposite corners, while rows 10
    // and 29 are inside the rectangle but off the image.
    EXPECT_EQ(straight.At(4, 12).a, 255);
    EXPECT_EQ(straight.At(35, 27).a, 255);
    EXPECT_EQ(straight.At(20, 10).a, 0);
    EXPECT_EQ(straight.At(20, 29).a, 0);
    EXPECT_TRUE(Rotated(wide.get(), rect, 360).SameAs(straight));
    EXPECT_TRUE(Rotated(wide.get(), rect, 720).SameAs(straight));
    EXPECT_TRUE(Rotated(wide.get(), rect, -360).SameAs(straight));

    // Turned by 45 degrees, 32 by 16 would span about (32 + 16) × 0.707 = 33.9 points, more than
    // the rectangle's 32. Drawn at its straight size and without clipping, it would reach into the
    // margin checked below.
    const Picture tilted = Rotated(wide.get(), rect, 45);
    EXPECT_FALSE(tilted.SameAs(straight));
    EXPECT_GT(tilted.At(20, 20).a, 0);
    for (size_t y = 0; y < 40; ++y) {
        for (size_t x = 0; x < 40; ++x) {
            if (x < 4 || x >= 36 || y < 4 || y >= 36) {
                ASSERT_EQ(tilted.At(x, y).a, 0) << x << "," << y;
            }
        }
    }

    // Nothing to draw into or with.
    EXPECT_TRUE(Rotated(wide.get(), {{4, 4}, {0, 32}}, 45).IsClear());
    TAutoRef<QOImage*> empty((new QOImage)->initWithSize({0, 0}));
    EXPECT_TRUE(Rotated(empty.get(), rect, 45).IsClear());
    EXPECT_TRUE(Rotated(nullptr, rect, 45).IsClear());
}

// -- Stacks

TEST_F(ImagesTest, RandomAnglesAlternateInSignWithinTheRange) {
    EXPECT_TRUE(RandomAnglesForStackOfImages(0, 2, 8).empty());
    // The first angle is 0 whatever the range, so a single image stays upright.
    EXPECT_EQ(RandomAnglesForStackOfImages(1, 2, 8), std::vector<double>{0});
    // The angles are random, so several rounds are checked. The range includes its minimum but not
    // its maximum, and the sign is positive at odd places and negative at even ones.
    for (int round = 0; round < 20; ++round) {
        const std::vector<double> angles = RandomAnglesForStackOfImages(4, 2, 8);
        ASSERT_EQ(angles.size(), 4u);
        EXPECT_EQ(angles[0], 0);
        EXPECT_TRUE(angles[1] >= 2 && angles[1] < 8) << angles[1];
        EXPECT_TRUE(angles[2] <= -2 && angles[2] > -8) << angles[2];
        EXPECT_TRUE(angles[3] >= 2 && angles[3] < 8) << angles[3];
    }
    // An empty range: each further angle is the minimum, with the alternating sign.
    EXPECT_EQ(RandomAnglesForStackOfImages(4, 5, 5), (std::vector<double>{0, 5, -5, 5}));
}

TEST_F(ImagesTest, AStackDrawsItsFirstThreeImagesLastFirst) {
    // Declared before the images, because their drawing handlers write into it by reference and
    // must not outlive it.
    std::vector<int> order;
    // Owns the images, while the vector beside it only holds the bare pointers that StackOfImages
    // takes.
    std::vector<TQORef<QOImage>> held;
    std::vector<QOImage*> images;
    for (int i = 0; i < 5; ++i) {
        held.emplace_back(QOImage::imageWithSize_flipped_drawingHandler({10, 10}, false, [&order, i](QORect) {
            order.push_back(i);
            return true;
        }));
        images.push_back(held.back().get());
    }
    // Only two angles for five images: the third image drawn has none of its own, and the stack
    // must cope with that.
    QOImage* stack = StackOfImages(images, {40, 40}, {0, 10}, kQOImageInterpolationHigh); // short angles
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->size(), (QOSize{40, 40}));
    Picture picture(40, 40);
    picture.Draw([&] { stack->drawInRect({{0, 0}, {40, 40}}); });
    // Images 3 and 4 are never drawn, and image 0 comes last so that it lies on top.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));

    EXPECT_EQ(StackOfImages({}, {40, 40}, {}, kQOImageInterpolationDefault), nullptr);
    QOImage* single = StackOfImages({images[0]}, {30, 30}, {}, kQOImageInterpolationDefault);
    ASSERT_NE(single, nullptr);
    // Even one image is wrapped in a new object, so the requested size does not change the
    // caller's image.
    EXPECT_NE(single, images[0]);
    EXPECT_EQ(single->size(), (QOSize{30, 30}));
}

TEST_F(ImagesTest, TheTopImageOfAStackIsTheSmallest) {
    TQORef<QOImage> red = SolidImage({40, 40}, {{0, 0}, {40, 40}}, 1, 0, 0);
    TQORef<QOImage> blue = SolidImage({40, 40}, {{0, 0}, {40, 40}}, 0, 0, 1);
    // At 0.85 the first image is 34 points wide and covers 3 to 37; at 0.94 the second is 37.6
    // wide and covers 1.2 to 38.8. Column 2 therefore shows only the second image, and column 0
    // shows neither.
    QOImage* stack = StackOfImages({red.get(), blue.get()}, {40, 40}, {0, 0}, kQOImageInterpolationDefault);
    Picture picture(40, 40);
    picture.Draw([&] { stack->drawInRect({{0, 0}, {40, 40}}); });
    EXPECT_EQ(picture.At(20, 20).r, 255); // the first image, on top, at 0.85
    EXPECT_EQ(picture.At(2, 20).b, 255);  // the second shows around it, at 0.94
    EXPECT_EQ(picture.At(0, 20).a, 0);
}

// -- Looks

TEST_F(ImagesTest, TintingFillsTheImagesShapeAndLeavesWhatIsUnderIt) {
    // Only the left half is filled, so pixel (5, 10) lies in the shape and (15, 10) lies in its
    // transparent part.
    TQORef<QOImage> shape = SolidImage({20, 20}, {{0, 0}, {10, 20}}, 1, 0, 0);
    QOImage* tinted =
        TintedImage(shape.get(), QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1), {0, 0});
    ASSERT_NE(tinted, nullptr);
    EXPECT_EQ(tinted->size(), (QOSize{20, 20})); // a zero size keeps the image's own
    Picture picture(20, 20);
    // The ground is opaque green on purpose: a source-in fill done straight on it would find alpha
    // everywhere and turn the whole square blue.
    picture.Draw([&] {
        GXContextSetRGBFillColor(picture.Context(), 0, 1, 0, 1);
        GXContextFillRect(picture.Context(), {{0, 0}, {20, 20}});
        tinted->drawInRect({{0, 0}, {20, 20}});
    });
    const imagetest::Pixel inside = picture.At(5, 10), outside = picture.At(15, 10);
    EXPECT_EQ(inside.b, 255);
    EXPECT_EQ(inside.r, 0);
    EXPECT_EQ(outside.g, 255); // the background survives the source-in fill
    EXPECT_EQ(outside.b, 0);
    EXPECT_EQ(TintedImage(shape.get(), QOColor::redColor(), {8, 6})->size(), (QOSize{8, 6}));

    QOImage* symbol = ImageWithGSSymbolID(kGSSymbolFolder);
    QOImage* tintedSymbol = TintedImage(symbol, QOColor::redColor(), {0, 0});
    // A symbol image carries its tint as a property, which can be asked for, and keeps the
    // symbol's size.
    ASSERT_NE(tintedSymbol->tintColor(), nullptr);
    EXPECT_EQ(tintedSymbol->size(), symbol->size());
    EXPECT_EQ(TintedImage(nullptr, QOColor::redColor(), {0, 0}), nullptr);
}

TEST_F(ImagesTest, DisabledLooksAreHalfFadedOverTheirBackground) {
    // A bitmap image, whose transparent pixels take part in the destination-in step.
    TQORef<QOImage> drawn = SolidImage({20, 20}, {{0, 0}, {10, 20}}, 0, 0, 0);
    // Turns the drawn image into real pixels at scale 1 and wraps them again.
    TAutoRef<GXImageRef> bitmap(CreateGXImage(drawn.get(), 1));
    ASSERT_TRUE(bitmap);
    TQORef<QOImage> shape(CreateQOImage(bitmap.get()));
    Picture enabled(20, 20), disabled(20, 20);
    enabled.Draw([&] { DrawDisabledIcon(shape.get(), {{0, 0}, {20, 20}}, {}, true, false); });
    disabled.Draw([&] { DrawDisabledIcon(shape.get(), {{0, 0}, {20, 20}}, {}, true, true); });
    EXPECT_EQ(enabled.At(5, 5).a, 255);
    EXPECT_EQ(enabled.At(5, 5).r, 0);
    // White in the shape, black over it at half opacity: an opaque middle grey; outside, nothing.
    EXPECT_EQ(disabled.At(5, 5).a, 255);
    // Half of 255 is 127.5; the tolerance leaves room for rounding in the blending steps.
    EXPECT_NEAR(disabled.At(5, 5).r, 128, 2);
    EXPECT_EQ(disabled.At(15, 5).a, 0);

    QOImage* faded = DisabledImage(shape.get());
    ASSERT_NE(faded, nullptr);
    EXPECT_EQ(faded->size(), (QOSize{20, 20}));
    Picture look(20, 20);
    look.Draw([&] { faded->drawInRect({{0, 0}, {20, 20}}); });
    EXPECT_EQ(look.At(5, 5).a, 255);
    EXPECT_GT(look.At(5, 5).r, 40); // the control background shows through the half-faded black
    EXPECT_EQ(look.At(15, 5).a, 0);
}

} // namespace
