// Icon services: icons resolve in the installed theme for the kinds of items a browser shows, at
// every size and scale, and render as finished images with variants and decorations.
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/PVIconTheme.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOText.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

// The bytes of a small real PNG, made by the layer's own encoder.
std::string PNGBytes() {
    GXContextRef ctx = GXBitmapContextCreate(nullptr, 4, 4, 8, 0, nullptr, kGXImageAlphaPremultipliedLast);
    GXContextSetRGBFillColor(ctx, 1, 0, 0, 1);
    GXContextFillRect(ctx, {{0, 0}, {4, 4}});
    GXImageRef image = GXBitmapContextCreateImage(ctx);
    std::vector<uint8_t> png;
    GXImageCreatePNGData(image, &png);
    GXImageRelease(image);
    GXContextRelease(ctx);
    // Built from the range and not from a C string, because PNG data contains zero bytes that
    // would cut it short.
    return std::string(png.begin(), png.end());
}

// A copy of an image's pixels in R, G, B, A order, premultiplied, rows top first. The image is
// only read during construction and stays the caller's, so it can be released or replaced
// afterwards without touching the copy.
struct Pixels {
    std::vector<uint8_t> bytes;
    size_t width = 0, height = 0;
    explicit Pixels(GXImageRef image) : width(GXImageGetWidth(image)), height(GXImageGetHeight(image)) {
        // Rows are packed with no padding, width * 4 bytes each, which the index computed in at()
        // relies on.
        bytes.resize(width * height * 4);
        GXImageCopyPixels(image, bytes.data(), width * 4, kGXImageAlphaPremultipliedLast);
    }
    // Pixel (x, y) from the top left.
    const uint8_t* at(size_t x, size_t y) const { return &bytes[(y * width + x) * 4]; }
    // The fraction of pixels with some opacity inside a region given in fractions of the side.
    double coverage(double x0 = 0, double y0 = 0, double x1 = 1, double y1 = 1) const {
        // The fractions are cut down to whole pixels and the end is exclusive: on a side of 64,
        // the range 0.5 to 1 takes pixels 32 to 63. y runs downwards, so y0 = 0.5 means the lower
        // half.
        size_t n = 0, covered = 0;
        for (size_t y = static_cast<size_t>(y0 * height); y < static_cast<size_t>(y1 * height); ++y)
            for (size_t x = static_cast<size_t>(x0 * width); x < static_cast<size_t>(x1 * width); ++x, ++n)
                covered += at(x, y)[3] != 0;
        // A region that shrinks to no pixels has a coverage of 0, which avoids a division by zero.
        return n ? double(covered) / n : 0;
    }
};

// A square request in points; the pixel side is points times scale, so Descriptor(48, 2) asks for
// 96 pixels. Nobody releases the result, so a caller needs an autorelease pool in place.
PVImageDescriptor* Descriptor(double points, double scale) {
    return PVImageDescriptor::descriptorWithSize_scale({points, points}, scale);
}

} // namespace

TEST(PVIcon, ResolvesTheKindsOfItemsAtEverySizeAndScale) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    const std::string text = dir.file("notes.txt", "Some plain words.\n").string();
    const std::string png = dir.file("picture.png", PNGBytes()).string();
    // The icon expected for this file is the one its Icon key names, not one for the type of
    // .desktop files.
    const std::string app = dir.file("editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\n"
                                                       "Exec=/bin/true\nIcon=utilities-terminal\n")
                                .string();
    struct Case {
        const char* what;
        // Makes the icon only when the loop reaches the case, so a failure is reported under the
        // case's own trace. The file cases capture the path strings by reference, and those have
        // to outlive the table.
        std::function<PVIcon*()> make;
        std::vector<std::string> names; // any of these is right
    };
    // Two names are accepted where a theme may hold either the exact type or only its generic
    // form. The last two cases use a type and a code that are not known, and both must end at
    // application-x-generic.
    const std::vector<Case> cases = {
        {"folder by type code", [] { return (new PVIcon)->initWithTypeCode('fldr'); }, {"folder"}},
        {"folder by content type",
         [] { return (new PVIcon)->initWithContentType("inode/directory"); },
         {"folder"}},
        {"plain text file",
         [&] { return (new PVIcon)->initWithFileAtPath(text.c_str()); },
         {"text-plain", "text-x-generic"}},
        {"PNG image file",
         [&] { return (new PVIcon)->initWithFileAtPath(png.c_str()); },
         {"image-png", "image-x-generic"}},
        {"application",
         [&] { return (new PVIcon)->initWithFileAtPath(app.c_str()); },
         {"utilities-terminal"}},
        {"application type code",
         [] { return (new PVIcon)->initWithTypeCode('APPL'); },
         {"application-x-executable"}},
        {"missing content type",
         [] { return (new PVIcon)->initWithContentType("application/x-rovan-no-such-type"); },
         {"application-x-generic"}},
        {"missing type code",
         [] { return (new PVIcon)->initWithTypeCode('zzzz'); },
         {"application-x-generic"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PVIcon* icon = c.make();
        for (double points : {16.0, 32.0, 128.0, 512.0}) {
            for (double scale : {1.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << points << " pt @" << scale << "x");
                // The theme is asked in pixels, from 16 at 1x up to 512 * 2 = 1024.
                const int px = static_cast<int>(points * scale);
                const std::string name = icon->resolvedThemeIconName(px);
                EXPECT_NE(std::find(c.names.begin(), c.names.end(), name), c.names.end()) << name;
                PVImage* image = icon->preparedImageForImageDescriptor(Descriptor(points, scale));
                ASSERT_NE(image, nullptr);
                EXPECT_FALSE(image->isPlaceholder());
                // The picture is measured in pixels and the PVImage in points: at 512 points and
                // 2x the width is 1024 while size() stays 512.
                EXPECT_EQ(GXImageGetWidth(image->GXImage()), static_cast<size_t>(px));
                EXPECT_EQ(image->size(), (QOSize{points, points}));
                EXPECT_GT(Pixels(image->GXImage()).coverage(), 0.2);
            }
        }
        icon->release();
    }
}

TEST(PVIcon, AMissingTypeDrawsTheGenericDocument) {
    QOAutoreleasePool pool;
    PVIcon* missing = (new PVIcon)->initWithContentType("application/x-rovan-no-such-type");
    PVImage* a = missing->preparedImageForImageDescriptor(Descriptor(32, 1));
    PVImage* b = PVIcon::genericDocumentIcon()->preparedImageForImageDescriptor(Descriptor(32, 1));
    // Compares the finished pixels, so the unknown type must end in the same drawing and not just
    // in a similar name.
    EXPECT_EQ(Pixels(a->GXImage()).bytes, Pixels(b->GXImage()).bytes);
    missing->release();
}

TEST(PVIcon, AContentTypeAskedAgainIsTheSameIconAndNoOtherTypes) {
    // The names of a content type are kept once looked up: asked again, in another order, each
    // type still gets its own names, symbol and key.
    QOAutoreleasePool pool;
    // The unknown type and the empty one are in the list too, since an answer kept for one of them
    // must not be given for another.
    const char* types[] = {"inode/directory", "text/plain", "image/png", "application/x-rovan-no-such-type",
                           ""};
    // Holds its own strings, so the first answers remain for comparison after their icons are
    // released.
    struct Seen {
        std::vector<std::string> names;
        std::string symbol, key;
    };
    std::vector<Seen> first;
    for (const char* type : types) {
        PVIcon* icon = (new PVIcon)->initWithContentType(type);
        first.push_back({icon->themeIconNames(), icon->symbolName(), icon->key()});
        icon->release();
    }
    EXPECT_NE(first[0].key, first[1].key);
    EXPECT_NE(first[1].key, first[2].key);
    EXPECT_EQ(first[0].symbol, "folder");
    // Walks from the last type to the first. The test comes before the decrement, so the body sees
    // 4 down to 0 and the unsigned index is never used after wrapping.
    for (size_t i = std::size(types); i-- > 0;) {
        SCOPED_TRACE(types[i]);
        PVIcon* icon = (new PVIcon)->initWithContentType(types[i]);
        EXPECT_EQ(icon->themeIconNames(), first[i].names);
        EXPECT_EQ(icon->symbolName(), first[i].symbol);
        EXPECT_EQ(icon->key(), first[i].key);
        icon->release();
    }
}

TEST(PVIcon, ImagesArePlaceholdersUntilPreparedThenCached) {
    QOAutoreleasePool pool;
    // The cache is shared by the whole process. Without the flush, an image left by an earlier
    // test could take the place of the placeholder or upset the exact count of entries below.
    PVIconCacheFlush();
    PVIcon* icon = (new PVIcon)->initWithTypeCode('trsh');
    PVImageDescriptor* d = Descriptor(48, 2);
    PVImage* before = icon->imageForImageDescriptor(d);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(before->isPlaceholder());
    EXPECT_EQ(GXImageGetWidth(before->GXImage()), 96u);
    EXPECT_EQ(Pixels(before->GXImage()).coverage(), 0);

    // These two descriptors are the two entries that the statistics must show later; the
    // placeholder handed out before is not counted as one.
    icon->prepareImagesForImageDescriptors({d, Descriptor(16, 1)});
    PVImage* after = icon->imageForImageDescriptor(d);
    EXPECT_FALSE(after->isPlaceholder());
    EXPECT_GT(Pixels(after->GXImage()).coverage(), 0.2);
    // An equal icon made separately shares the cached image.
    PVIcon* same = (new PVIcon)->initWithTypeCode('trsh');
    EXPECT_TRUE(same->isEqual(icon));
    // Both the icon and the descriptor are new objects here, so the cache must match them by
    // value. The same GXImage pointer shows that nothing was drawn a second time.
    EXPECT_EQ(same->imageForImageDescriptor(Descriptor(48, 2))->GXImage(), after->GXImage());
    const PVIconCacheStatistics stats = PVIconCacheGetStatistics();
    EXPECT_EQ(stats.entries, 2u);
    // The two reads after the preparation, through icon and through same, are hits. More are
    // allowed, as preparing may look into the cache as well.
    EXPECT_GE(stats.hits, 2u);
    same->release();
    icon->release();
}

TEST(PVIcon, CacheStaysWithinItsLimit) {
    QOAutoreleasePool pool;
    PVIconCacheFlush();
    // Room for three images of 64 by 64 at 4 bytes a pixel, 49152 bytes in all.
    PVIconCacheSetLimit(3 * 64 * 64 * 4);
    PVIcon* icon = (new PVIcon)->initWithTypeCode('fldr');
    // Sides 60, 61 and 62 take 14400 + 14884 + 15376 = 44660 bytes and fit. Side 63 adds 15876,
    // which pushes out 60; side 64 adds 16384, which pushes out 61. The last three remain with
    // 47636 bytes. The sides differ so that each one is an entry of its own.
    for (double side : {60.0, 61.0, 62.0, 63.0, 64.0})
        icon->prepareImageForDescriptor(Descriptor(side, 1));
    const PVIconCacheStatistics stats = PVIconCacheGetStatistics();
    EXPECT_LE(stats.bytes, 3u * 64 * 64 * 4);
    EXPECT_EQ(stats.entries, 3u);
    // The most recent stays; the oldest went.
    EXPECT_FALSE(icon->imageForImageDescriptor(Descriptor(64, 1))->isPlaceholder());
    EXPECT_TRUE(icon->imageForImageDescriptor(Descriptor(60, 1))->isPlaceholder());
    // The limit outlives this test, so it is raised to 96 MiB for the tests that follow.
    PVIconCacheSetLimit(96u << 20);
    icon->release();
}

TEST(PVIcon, SymbolIconsHaveLightDarkAndTemplateVariants) {
    QOAutoreleasePool pool;
    PVIcon* icon = (new PVIcon)->initWithSymbolName("folder");
    EXPECT_EQ(icon->resolvedThemeIconName(16), "folder-symbolic");
    // Answers the red byte of the brightest fully opaque pixel, or -1 if there is none. At alpha
    // 255 the premultiplied value is the colour itself, so nothing has to be divided back.
    auto brightness = [&](uint32_t appearance, bool templ) {
        PVImageDescriptor* d = Descriptor(32, 1);
        d->setAppearance(appearance);
        d->setTemplate(templ);
        Pixels p(icon->preparedImageForImageDescriptor(d)->GXImage());
        // The brightest opaque pixel, un-premultiplied.
        int best = -1;
        for (size_t i = 0; i < p.bytes.size(); i += 4)
            if (p.bytes[i + 3] == 255) best = std::max<int>(best, p.bytes[i]);
        return best;
    };
    const int light = brightness(kPVImageAppearanceLight, false);
    const int dark = brightness(kPVImageAppearanceDark, false);
    // Rules out the -1 of a drawing without opaque pixels, which would otherwise pass the upper
    // bound on the next line.
    EXPECT_GE(light, 0);
    EXPECT_LT(light, 100);                                  // dark shape for a light background
    EXPECT_GT(dark, 150);                                   // light shape for a dark background
    EXPECT_EQ(brightness(kPVImageAppearanceDark, true), 0); // a template is a black mask
    icon->release();
}

TEST(PVIcon, DecorationsAreComposedOverTheIcon) {
    QOAutoreleasePool pool;
    PVIcon* folder = (new PVIcon)->initWithTypeCode('fldr');
    PVIconDecoration* badge = PVIconDecoration::decorationWithImageType("rovan.badge.shared");
    PVIcon* badged = folder->iconWithDecorations({badge});
    ASSERT_EQ(badged->decorations().size(), 1u);
    // Equal icons share cached images, so the decorations must count in the comparison; otherwise
    // the badged icon could be given the plain folder's picture.
    EXPECT_FALSE(badged->isEqual(folder));
    Pixels plain(folder->preparedImageForImageDescriptor(Descriptor(64, 1))->GXImage());
    Pixels decorated(badged->preparedImageForImageDescriptor(Descriptor(64, 1))->GXImage());
    // Counts the pixels in which at least one of the four bytes differs. Coordinates run from the
    // top left and the end is exclusive, so (32, 32) to (64, 64) is the lower right quarter of the
    // 64 pixel image.
    auto differs = [&](size_t x0, size_t y0, size_t x1, size_t y1) {
        size_t n = 0;
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = x0; x < x1; ++x)
                n += !std::equal(plain.at(x, y), plain.at(x, y) + 4, decorated.at(x, y));
        return n;
    };
    EXPECT_GT(differs(32, 32, 64, 64), 50u); // the badge sits in the lower right quarter
    EXPECT_EQ(differs(0, 0, 32, 32), 0u);
    // Over the whole upper half the two images must agree byte for byte: adding a badge may not
    // shift or redraw the folder there.
    EXPECT_EQ(differs(0, 0, 64, 32), 0u);

    // A decoration alone renders over a transparent icon; a badge of an unknown type draws nothing.
    PVImage* alone = badge->imageForImageDescriptor(Descriptor(64, 1));
    EXPECT_TRUE(alone->isPlaceholder());
    // A decoration follows the same order as an icon: its image is a placeholder until it has been
    // prepared for that descriptor.
    badge->prepareImageForDescriptor(Descriptor(64, 1));
    Pixels only(badge->imageForImageDescriptor(Descriptor(64, 1))->GXImage());
    EXPECT_GT(only.coverage(0.5, 0.5, 1, 1), 0.2);
    EXPECT_EQ(only.coverage(0, 0, 1, 0.5), 0);
    PVIconDecoration* unknown = PVIconDecoration::decorationWithImageType("rovan.badge.no-such-badge");
    unknown->prepareImageForDescriptor(Descriptor(32, 1));
    // An unknown badge still yields an image, so a caller gets something to draw, but one with no
    // visible pixel.
    EXPECT_EQ(Pixels(unknown->imageForImageDescriptor(Descriptor(32, 1))->GXImage()).coverage(), 0);
    folder->release();
}

TEST(PVIcon, SelectedVariantIsDarkerAndMultipleDocumentsStack) {
    QOAutoreleasePool pool;
    PVIcon* folder = (new PVIcon)->initWithTypeCode('fldr');
    PVImageDescriptor* selected = Descriptor(32, 1);
    selected->setSelected(true);
    Pixels normal(folder->preparedImageForImageDescriptor(Descriptor(32, 1))->GXImage());
    Pixels dimmed(folder->preparedImageForImageDescriptor(selected)->GXImage());
    // Adds up the three colour bytes over the whole image. The selected drawing must come out at
    // least a fifth darker in total, whatever colours the theme's folder has.
    long sumNormal = 0, sumSelected = 0;
    for (size_t i = 0; i < normal.bytes.size(); i += 4)
        sumNormal += normal.bytes[i] + normal.bytes[i + 1] + normal.bytes[i + 2];
    for (size_t i = 0; i < dimmed.bytes.size(); i += 4)
        sumSelected += dimmed.bytes[i] + dimmed.bytes[i + 1] + dimmed.bytes[i + 2];
    EXPECT_LT(sumSelected, sumNormal * 0.8);
    // Exact equality of doubles holds here because both sides divide the same count by the same
    // number of pixels. Selection may change colours, but may not make a transparent pixel visible
    // or the reverse.
    EXPECT_EQ(normal.coverage(), dimmed.coverage()); // same shape

    PVIcon* many = (new PVIcon)->initWithTypeCode('mitm');
    Pixels stack(many->preparedImageForImageDescriptor(Descriptor(64, 1))->GXImage());
    Pixels one(PVIcon::genericDocumentIcon()->preparedImageForImageDescriptor(Descriptor(64, 1))->GXImage());
    // A stack may cover a little less than the single document, but at least 0.8 of it, so a
    // nearly empty drawing fails. The next check makes sure that it is not simply the single
    // document.
    EXPECT_GT(stack.coverage(), one.coverage() * 0.8);
    EXPECT_NE(stack.bytes, one.bytes);
    many->release();
    folder->release();
}

TEST(PVIconTheme, LooksUpThroughTheThemeChainAndPrefersSharpSizes) {
    const PVIconTheme& theme = PVIconTheme::Shared();
    ASSERT_FALSE(theme.themeChain().empty());
    // The icon theme specification makes hicolor the fallback of each theme, so it closes the
    // chain whichever theme is installed.
    EXPECT_EQ(theme.themeChain().back(), "hicolor");
    // An exact raster size wins; between sizes the next larger one is scaled down.
    auto exact = theme.lookup({"folder"}, 32);
    ASSERT_TRUE(exact);
    // Sharpness is judged in pixels, size times scale: a file of size 16 made for scale 2 counts
    // as 32.
    EXPECT_EQ(exact->size * exact->scale, 32);
    auto between = theme.lookup({"folder"}, 100);
    ASSERT_TRUE(between);
    EXPECT_GE(between->size * between->scale, 100);
    // Names are tried in order; unknown names are skipped.
    auto second = theme.lookup({"rovan-no-such-icon", "user-trash"}, 16);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "user-trash");
    EXPECT_FALSE(theme.lookup({"rovan-no-such-icon"}, 16));
    // Symbolic icons are SVG and render at any size.
    auto symbolic = theme.lookup({"folder-symbolic"}, 300);
    ASSERT_TRUE(symbolic);
    EXPECT_TRUE(symbolic->isSVG);
    EXPECT_TRUE(symbolic->isSymbolic);
    GXImageRef image = PVIconTheme::CreateImageFromFile(*symbolic, 300, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GXImageGetWidth(image), 300u);
    EXPECT_GT(Pixels(image).coverage(), 0.1);
    GXImageRelease(image);
}

// The shared theme read ahead by a job from the folders and the name it was given (and nothing
// of the environment), waited for by the first Shared(); a job dropped unrun leaves Shared() to
// read the environment's theme. Each case in a fresh process: the shared theme is made once.
TEST(PVIconThemeDeathTest, APreparedThemeIsReadFromItsFoldersAndWaitedForByTheFirstUse) {
    // In this style the child starts the test program anew and runs this test's setup again, so it
    // has made its own folder and has not yet touched the shared theme.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rovantest::TempDir dir("rovan-icon-theme");
    // The sizes are written as +16 and with spaces round 48 on purpose: the child checks that the
    // app icon's size reads as 16, sign or not.
    dir.file("icons/Rovan Test/index.theme",
             "[Icon Theme]\nName=Rovan Test\nDirectories=16x16/apps,scalable/apps\n\n"
             "[16x16/apps]\nSize=+16\nType=Fixed\n\n[scalable/apps]\nSize= 48 \nMinSize=8\nMaxSize=512\n"
             "Type=Scalable\n");
    // Empty files are enough, since a lookup goes by folder and file name and does not decode the
    // picture.
    dir.file("icons/Rovan Test/16x16/apps/rovan-test-app.png", "");
    dir.file("icons/Rovan Test/scalable/apps/rovan-test-shape.svg", "");
    const std::string bases = (dir / "icons").string();
    // The job runs on a second thread while Shared() is called on this one, so whichever comes
    // first, the theme must be that of the job. A failed expectation inside the child would not
    // reach the parent, so the findings are gathered in one flag and passed on as the exit code.
    EXPECT_EXIT(
        {
            std::function<void()> job = PVIconTheme::PrepareShared({bases}, "Rovan Test");
            const bool promised = bool(job);
            // Promised once: a second preparation is nothing.
            const bool again = bool(PVIconTheme::PrepareShared({bases}, "Rovan Test"));
            std::thread reader(std::move(job));
            const PVIconTheme& theme = PVIconTheme::Shared();
            const auto app = theme.lookup({"rovan-test-app"}, 16);
            const auto shape = theme.lookup({"rovan-test-shape"}, 100);
            const bool ok = promised && !again && !theme.themeChain().empty() &&
                            theme.themeChain().front() == "Rovan Test" && app && app->size == 16 && shape &&
                            shape->scalable;
            reader.join();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The job is dropped as soon as it is returned, so its promise can no longer be kept. Shared()
    // must then neither wait for ever nor answer with Rovan Test, and once the theme exists a
    // further preparation is refused.
    EXPECT_EXIT(
        {
            (void)PVIconTheme::PrepareShared({bases}, "Rovan Test");
            const PVIconTheme& theme = PVIconTheme::Shared();
            const bool ok = !theme.themeChain().empty() && theme.themeChain().front() != "Rovan Test" &&
                            !theme.hasIcon("rovan-test-app") && !PVIconTheme::PrepareShared({bases}, "x");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PVIcon, TablesCoverTheSystemsTypeCodesAndSymbols) {
    for (OSType code : {'fldr', 'gfld', 'trsh', 'ftrh', 'ejec', 'root', 'sfld', 'ques', 'sbIC', 'sbHm'})
        EXPECT_FALSE(PVThemeIconNamesForTypeCode(code).empty()) << code;
    EXPECT_TRUE(PVThemeIconNamesForTypeCode('zzzz').empty());
    // Every symbol name the program uses draws something in the installed theme.
    const char* symbols[] = {"wavelo",       "folder",     "trash", "xmark.circle.fill",        "nimbra",
                             "chevron.down", "eject.fill", "tag",   PVCurrentDeviceSymbolName()};
    // A symbol maps to several candidate names, and one that the installed theme holds is enough.
    for (const char* s : symbols) {
        const auto names = PVThemeIconNamesForSymbol(s);
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) {
            return PVIconTheme::Shared().hasIcon(n);
        })) << s;
    }
    EXPECT_TRUE(PVThemeIconNamesForSymbol("no.such.symbol").empty());
    EXPECT_EQ(PVIcon::iconForCurrentDevice()->symbolName(), PVCurrentDeviceSymbolName());
}

TEST(PVIconTsan, IconsPrepareAndReadFromManyThreadsAtOnce) {
    // Worker threads prepare what the main thread reads, as deferred icon preparation does;
    // fonts and text are measured on the workers too.
    PVIconCacheFlush();
    // The workers write to this by reference, so it must outlive them; the joins below see to
    // that.
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads start.
        workers.emplace_back([t, &finished] {
            // A pool serves the thread it is made on, so each worker needs its own beside the one
            // of the main thread.
            QOAutoreleasePool pool;
            for (int i = 0; i < 6; ++i) {
                PVIcon* icon = (new PVIcon)->initWithTypeCode(i % 2 ? 'fldr' : 'trsh');
                // The sizes are 16, 24 and 32 points, and the scale is 1 for even and 2 for odd
                // threads, so the workers often ask for the same image at once. Thread 1 at i = 3
                // draws the folder at 16 + 8 * (4 % 3) = 24 points and 2x, the very image the main
                // thread reads.
                PVImage* image =
                    icon->preparedImageForImageDescriptor(Descriptor(16 + 8 * ((t + i) % 3), 1 + t % 2));
                EXPECT_FALSE(image->isPlaceholder());
                icon->release();
                QOTextAttributes a;
                a.font = QOFont::systemFontOfSize(11 + (t + i) % 3);
                EXPECT_GT(QOTextSizeWithAttributes("Folder " + std::to_string(i), a).width, 0);
            }
            ++finished;
        });
    }
    QOAutoreleasePool pool;
    PVIcon* folder = (new PVIcon)->initWithTypeCode('fldr');
    // Reads the cache for as long as workers fill it. The answer may be the placeholder or the
    // finished image, depending on timing, but it must carry a picture each time.
    while (finished.load() < 4) {
        PVImage* image = folder->imageForImageDescriptor(Descriptor(24, 2));
        EXPECT_NE(image->GXImage(), nullptr);
        std::this_thread::yield();
    }
    // The count reaches 4 before the threads have quite returned, and destroying a std::thread
    // that was not joined ends the program.
    for (auto& w : workers)
        w.join();
    // Holds without a preparation on this thread, because threads 1 and 3 have each drawn the
    // folder at 24 points and 2x. Changing the sizes, scales or codes in the worker loop can break
    // this.
    EXPECT_FALSE(folder->imageForImageDescriptor(Descriptor(24, 2))->isPlaceholder());
    folder->release();
}
