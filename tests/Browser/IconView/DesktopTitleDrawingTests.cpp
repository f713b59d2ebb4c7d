// Desktop title drawing: the shared shadows and their padding, the title layout manager's second,
// tight shadow pass over shadowed runs (and none over plain ones), attachment frames, drawing a
// title in a frame, the bubble frame rule and the bubble's shape: one line, one rectangle for
// none, three lines or a small step, concave corners where two lines differ, mirrored for
// unflipped views, lines clamped to the frame; and the bubble filled in pictures.
#include "Browser/IconView/RV_TDesktopTitleLayoutManager.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOTextAttachment.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRGXBitmapContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// An offscreen picture of w × h pixels drawn flipped (y down from the top) or not (y up), read
// back by the drawing's own coordinates.
class DesktopTitlePicture {
public:
    DesktopTitlePicture(size_t w, size_t h, bool flipped)
        : fBitmap(std::make_unique<TRGXBitmapContext>(w, h, kGXImageAlphaPremultipliedLast)),
          fFlipped(flipped) {}
    void Draw(const std::function<void()>& draw) {
        GXContextRef gx = fBitmap->Context();
        GXContextSaveGState(gx);
        if (fFlipped) {
            GXContextTranslateCTM(gx, 0, double(fBitmap->Height()));
            GXContextScaleCTM(gx, 1, -1);
        }
        {
            QOCurrentContextScope scope(gx, fFlipped);
            draw();
        }
        GXContextRestoreGState(gx);
        GXContextFlush(gx);
    }
    // The alpha of the pixel that covers the point (x, y) of the drawing.
    uint8_t Alpha(double x, double y) const {
        const size_t px = size_t(x);
        const size_t row = fFlipped ? size_t(y) : fBitmap->Height() - 1 - size_t(y);
        return fBitmap->Bits()[row * fBitmap->BytesPerRow() + px * 4 + 3];
    }
    // The summed alpha of a band of rows [y0, y1) of the drawing.
    uint64_t AlphaSum(double y0, double y1) const {
        uint64_t sum = 0;
        for (double y = y0; y < y1; ++y)
            for (size_t x = 0; x < fBitmap->Width(); ++x)
                sum += Alpha(double(x), y);
        return sum;
    }
    bool SameAs(const DesktopTitlePicture& other) const {
        const size_t n = fBitmap->BytesPerRow() * fBitmap->Height();
        return n == other.fBitmap->BytesPerRow() * other.fBitmap->Height() &&
               std::equal(fBitmap->Bits(), fBitmap->Bits() + n, other.fBitmap->Bits());
    }
    // Keeps the picture where the snapshots of the tests go, when asked.
    void Keep(const std::string& name) const {
        if (const char* dir = std::getenv("ROVAN_SNAPSHOT_DIR"); dir && *dir) {
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            GXImageRef image = GXBitmapContextCreateImage(fBitmap->Context());
            GXImageWritePNGToPath(image, (std::filesystem::path(dir) / name).c_str());
            GXImageRelease(image);
        }
    }

private:
    std::unique_ptr<TRGXBitmapContext> fBitmap;
    bool fFlipped;
};

TEST(DesktopTitleShadows, AreSharedWhileHeldAndPaddedAsTheyReach) {
    QOAutoreleasePool pool;
    TQORef<QOShadow> primary = DesktopPrimaryFontShadow();
    EXPECT_EQ(DesktopPrimaryFontShadow().get(), primary.get());
    EXPECT_EQ(primary->shadowOffset(), QOMakeSize(0, -2));
    EXPECT_EQ(primary->shadowBlurRadius(), 8);
    EXPECT_NEAR(primary->shadowColor()->alphaComponent(), 0.6, 1e-6);
    TQORef<QOShadow> secondary = DesktopSecondaryFontShadow();
    EXPECT_NE(secondary.get(), primary.get());
    EXPECT_EQ(secondary->shadowOffset(), QOMakeSize(0, -1));
    EXPECT_EQ(secondary->shadowBlurRadius(), 1);
    EXPECT_NEAR(secondary->shadowColor()->alphaComponent(), 0.4, 1e-6);
    // Let go by everyone, it is made again.
    TQOWeakPtr<QOShadow> weak(primary.get());
    primary = nullptr;
    EXPECT_TRUE(weak.Expired());
    TQORef<QOShadow> again = DesktopPrimaryFontShadow();
    ASSERT_NE(again.get(), nullptr);
    EXPECT_EQ(again->shadowBlurRadius(), 8);

    struct Case {
        bool flipped;
        QORect padding;
    };
    for (const Case& c : {Case{true, {{8, 6}, {16, 16}}}, Case{false, {{8, 10}, {16, 16}}}}) {
        EXPECT_EQ(DesktopPrimaryFontShadowOffsetAndPadding(c.flipped), c.padding);
        EXPECT_EQ(DesktopPrimaryFontShadowOffsetAndPadding(c.flipped), c.padding); // cached
    }
}

TEST(DesktopTitleBubbleFrame, WidensGrowsByTheFontSizeAndMovesByThePadding) {
    struct Height {
        unsigned size;
        double extra;
    };
    for (const Height& h : {Height{9, 0}, Height{10, 3}, Height{11, 2}, Height{12, 1}, Height{13, 1},
                            Height{16, 1}, Height{17, 0}, Height{0, 0}})
        EXPECT_EQ(ExtraBubbleHeightForFontSize(h.size), h.extra) << h.size;
    struct Case {
        QORect text;
        unsigned size;
        bool flipped, padding;
        QORect bubble;
    };
    const Case cases[] = {
        {{{10, 20}, {50, 16}}, 13, true, false, {{7, 20}, {56, 17}}},
        {{{10, 20}, {50, 16}}, 13, true, true, {{7, 26}, {56, 17}}},
        {{{10, 20}, {50, 16}}, 10, false, true, {{7, 30}, {56, 19}}},
        {{{10, 20}, {50, 16}}, 17, false, false, {{7, 20}, {56, 16}}},
        {{{0, 0}, {-10, -20}}, 9, true, false, {{-3, 0}, {0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BubbleFrameFromUsedTextFrame(c.text, c.size, c.flipped, c.padding), c.bubble);
}

// The bubble's shape, asked point by point.
struct BubbleShape {
    GXPathRef path;
    BubbleShape(QORect frame, std::vector<QORect> lines, double extra, bool flipped)
        : path(CreateTitleBubblePath(frame, std::move(lines), extra, flipped)) {}
    ~BubbleShape() { GXPathRelease(path); }
    bool Has(double x, double y) const { return GXPathContainsPoint(path, nullptr, {x, y}, false); }
};

const QORect kBubbleTestFrame{{0, 0}, {100, 60}};

TEST(DesktopTitleBubbleShape, OneLineNoneAndThreeLinesAreOneRoundedRectangle) {
    QOAutoreleasePool pool;
    // One line: widened by 3 on each side, corners of radius 3.
    const BubbleShape one(kBubbleTestFrame, {{{10, 0}, {40, 16}}}, 0, true);
    EXPECT_TRUE(one.Has(7.5, 8));
    EXPECT_TRUE(one.Has(52.5, 8));
    EXPECT_FALSE(one.Has(6.5, 8));
    EXPECT_FALSE(one.Has(7.3, 0.3)); // a rounded corner
    EXPECT_TRUE(one.Has(10, 0.3));
    // The frame's y moves the lines; the extra height makes them higher.
    const BubbleShape moved({{0, 10}, {100, 60}}, {{{10, 0}, {40, 16}}}, 2, true);
    EXPECT_TRUE(moved.Has(20, 27.5));
    EXPECT_FALSE(moved.Has(20, 9.5));
    EXPECT_FALSE(moved.Has(20, 28.5));
    // No line: nothing.
    const BubbleShape none(kBubbleTestFrame, {}, 0, true);
    EXPECT_TRUE(GXPathIsEmpty(none.path));
    // Three lines: one rounded rectangle around them all, short lines or not.
    const BubbleShape three(kBubbleTestFrame,
                            {{{10, 0}, {60, 16}}, {{30, 16}, {20, 16}}, {{10, 32}, {30, 16}}}, 0, true);
    EXPECT_TRUE(three.Has(70, 24)); // beside the short middle line
    EXPECT_TRUE(three.Has(60, 45)); // beside the short last line
    EXPECT_FALSE(three.Has(7.3, 47.7));
    EXPECT_FALSE(three.Has(74, 24));
}

TEST(DesktopTitleBubbleShape, TwoLinesMergeBelowTheThresholdAndGetConcaveCornersAboveIt) {
    QOAutoreleasePool pool;
    // Left-aligned 40 and 35 (46 and 41 wide after widening): a step of 5, one rectangle.
    const BubbleShape merged(kBubbleTestFrame, {{{10, 0}, {40, 16}}, {{10, 16}, {35, 16}}}, 0, true);
    EXPECT_TRUE(merged.Has(51, 30)); // below the first line's end, past the second's
    EXPECT_FALSE(merged.Has(52.7, 31.7));
    // 40 and 30: a concave corner of radius 3 at the second line's right edge (43), centred at
    // (46, 19); the left edge runs straight through.
    const BubbleShape concave(kBubbleTestFrame, {{{10, 0}, {40, 16}}, {{10, 16}, {30, 16}}}, 0, true);
    EXPECT_TRUE(concave.Has(43.4, 16.4));  // inside the fillet, outside both lines
    EXPECT_FALSE(concave.Has(45.5, 18.5)); // the fillet's circle stays clear
    EXPECT_FALSE(concave.Has(44, 25));
    EXPECT_TRUE(concave.Has(7.2, 15.8));   // the first line's lower left corner is square
    EXPECT_TRUE(concave.Has(7.2, 16.2));   // and so is the second's upper left
    EXPECT_FALSE(concave.Has(52.7, 15.7)); // the wider line's free corner stays round
    EXPECT_FALSE(concave.Has(7.2, 31.8));  // as do the outer corners
    EXPECT_FALSE(concave.Has(7.2, 0.2));
    EXPECT_TRUE(concave.Has(42.8, 16.2)); // the narrower line's corner at the junction is square
}

TEST(DesktopTitleBubbleShape, EveryMirrorCaseGetsItsConcaveCorners) {
    QOAutoreleasePool pool;
    struct Probe {
        double x, y;
        bool inside;
    };
    struct Case {
        const char* name;
        std::vector<QORect> lines;
        bool flipped;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Right-aligned, first wider: the corner at the second line's left edge (17).
        {"right aligned",
         {{{10, 0}, {40, 16}}, {{20, 16}, {30, 16}}},
         true,
         {{16.6, 16.4, true},
          {14.5, 18.5, false},
          {52.8, 15.8, true},
          {52.8, 16.2, true},
          {7.3, 15.7, false}}},
        // Centred, first wider: a corner on both sides of the second line (17 and 63).
        {"centred, first wider",
         {{{10, 0}, {60, 16}}, {{20, 16}, {40, 16}}},
         true,
         {{16.6, 16.4, true},
          {63.4, 16.4, true},
          {14.5, 18.5, false},
          {65.5, 18.5, false},
          {17.2, 16.2, true},
          {62.8, 16.2, true},
          {7.3, 15.7, false},
          {72.7, 15.7, false}}},
        // Centred, second wider: the corners sit above the second line, at the first's sides.
        {"centred, second wider",
         {{{20, 0}, {40, 16}}, {{10, 16}, {60, 16}}},
         true,
         {{16.6, 15.6, true},
          {63.4, 15.6, true},
          {14.5, 13.5, false},
          {65.5, 13.5, false},
          {17.2, 15.8, true},
          {7.3, 16.3, false}}},
        // Left-aligned, second wider.
        {"left aligned, second wider",
         {{{10, 0}, {30, 16}}, {{10, 16}, {40, 16}}},
         true,
         {{43.4, 15.6, true}, {45.5, 13.5, false}, {7.2, 15.8, true}, {52.7, 16.3, false}}},
        // Unflipped (y up): the first line is the upper one, the junction at its bottom (16).
        {"unflipped, left aligned",
         {{{10, 16}, {40, 16}}, {{10, 0}, {30, 16}}},
         false,
         {{43.4, 15.6, true},
          {45.5, 13.5, false},
          {7.2, 16.2, true},
          {7.2, 15.8, true},
          {52.7, 16.3, false}}},
        {"unflipped, centred",
         {{{10, 16}, {60, 16}}, {{20, 0}, {40, 16}}},
         false,
         {{16.6, 15.6, true}, {63.4, 15.6, true}, {14.5, 13.5, false}, {65.5, 13.5, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BubbleShape shape(kBubbleTestFrame, c.lines, 0, c.flipped);
        for (const Probe& p : c.probes)
            EXPECT_EQ(shape.Has(p.x, p.y), p.inside) << "at " << p.x << ", " << p.y;
    }
}

TEST(DesktopTitleBubbleShape, ALineWiderThanTheFrameIsClampedToIt) {
    QOAutoreleasePool pool;
    const QORect frame{{0, 0}, {50, 40}};
    for (const QORect& line :
         {QORect{{-5, 0}, {80, 16}}, QORect{{2, 0}, {47, 16}}, QORect{{-10, 0}, {20, 16}}}) {
        const BubbleShape s(frame, {line}, 0, true);
        EXPECT_TRUE(s.Has(0.5, 8));
        EXPECT_TRUE(s.Has(49.5, 8));
        EXPECT_FALSE(s.Has(-0.5, 8));
        EXPECT_FALSE(s.Has(50.5, 8));
    }
}

TEST(DesktopTitleBubbleShape, IsFilledWithTheCurrentFillColour) {
    QOAutoreleasePool pool;
    for (bool flipped : {true, false}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        DesktopTitlePicture p(100, 60, flipped);
        // The first line is the upper one on screen in both.
        const std::vector<QORect> lines =
            flipped ? std::vector<QORect>{{{10, 4}, {40, 16}}, {{10, 20}, {30, 16}}}
                    : std::vector<QORect>{{{10, 36}, {40, 16}}, {{10, 20}, {30, 16}}};
        p.Draw([&] {
            GXContextSetRGBFillColor(QOGraphicsContext::currentContext()->GXContext(), 0.2, 0.4, 0.9, 1);
            DrawTitleBubbleImage(kBubbleTestFrame, lines, 0, flipped);
        });
        p.Keep(std::string("desktop-title-bubble-") + (flipped ? "flipped" : "unflipped") + ".png");
        const double j = flipped ? 20 : 36; // the junction
        const double below = flipped ? 1 : -1;
        EXPECT_EQ(p.Alpha(20, j + below * 8), 255);                    // inside the second line
        EXPECT_EQ(p.Alpha(48, j - below * 8), 255);                    // inside the first line
        EXPECT_GT(p.Alpha(43, j + (flipped ? 0 : -1)), 0);             // the concave corner's inside
        EXPECT_EQ(p.Alpha(46, j + below * 3 + (flipped ? 0 : -1)), 0); // its outside
        EXPECT_EQ(p.Alpha(46, j + below * 10), 0);                     // beside the second line
        EXPECT_EQ(p.Alpha(5, j), 0);                                   // left of both
    }
}

// A storage of the title with the given attributes, laid out by the manager in a wide container.
struct DesktopTitleText {
    TQORef<QOTextStorage> storage = AdoptQORef((new QOTextStorage)->init());
    TQORef<QOTextContainer> container = AdoptQORef((new QOTextContainer)->initWithSize({200, 100}));
    QOLayoutManager* manager;
    explicit DesktopTitleText(QOLayoutManager* m, QOAttributedString* text) : manager(m) {
        storage->setAttributedString(text);
        container->setLineFragmentPadding(0);
        manager->addTextContainer(container.get());
        storage->addLayoutManager(manager);
        manager->release(); // the storage holds it
    }
};

TQORef<QOAttributedString> DesktopShadowedTitle(const char* text, QOShadow* shadow) {
    TQORef<QODictionary> a = DesktopTitleAttributes(
        TitleFontOfSize(13), QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1), nullptr, shadow, false);
    return AdoptQORef(
        (new QOAttributedString)->initWithString_attributes(QOString::stringWithUTF8String(text), a.get()));
}

TEST(DesktopTitleLayoutManager, ShadowedRunsAreDrawnTwiceAndPlainRunsOnce) {
    QOAutoreleasePool pool;
    TQORef<QOShadow> shadow = DesktopPrimaryFontShadow();
    for (bool shadowed : {false, true}) {
        SCOPED_TRACE(shadowed ? "shadowed" : "plain");
        TQORef<QOAttributedString> title =
            DesktopShadowedTitle("Holiday photos", shadowed ? shadow.get() : nullptr);
        DesktopTitleText platform(new QOLayoutManager, title.get());
        platform.manager->init();
        DesktopTitleText desktop(new RV_TDesktopTitleLayoutManager, title.get());
        desktop.manager->init();
        DesktopTitlePicture a(200, 50, true), b(200, 50, true);
        a.Draw([&] { platform.manager->drawGlyphsForGlyphRange_atPoint({0, title->length()}, {10, 10}); });
        b.Draw([&] { DrawDesktopTitleInFrame(desktop.manager, {{10, 10}, {200, 30}}); });
        // The settings drawing takes.
        EXPECT_FALSE(desktop.manager->usesFontLeading());
        EXPECT_FALSE(desktop.manager->backgroundLayoutEnabled());
        EXPECT_EQ(desktop.manager->typesetterBehavior(), QOTypesetterBehavior_10_2_WithCompatibility);
        if (!shadowed) {
            platform.manager->setUsesFontLeading(false);
            DesktopTitlePicture c(200, 50, true);
            c.Draw([&] {
                platform.manager->drawGlyphsForGlyphRange_atPoint({0, title->length()}, {10, 10});
            });
            EXPECT_TRUE(c.SameAs(b)) << "a plain run is drawn once, as the platform draws it";
            continue;
        }
        b.Keep("desktop-title-shadowed.png");
        // The tight shadow darkens the rows just below the glyphs; both shadows fall below the
        // text, not above it.
        const double bottom =
            10 + platform.manager->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(0, nullptr).size.height;
        EXPECT_GT(b.AlphaSum(bottom - 6, bottom + 2), a.AlphaSum(bottom - 6, bottom + 2));
        EXPECT_GT(b.AlphaSum(bottom, bottom + 8), b.AlphaSum(2, 10));
    }
}

TEST(DesktopTitleLayoutManager, AnEmptyTitleDrawsNothing) {
    QOAutoreleasePool pool;
    TQORef<QOAttributedString> empty = DesktopShadowedTitle("", nullptr);
    DesktopTitleText t(new RV_TDesktopTitleLayoutManager, empty.get());
    t.manager->init();
    DesktopTitlePicture p(40, 40, true);
    p.Draw([&] {
        DrawDesktopTitleInFrame(t.manager, {{0, 0}, {40, 40}});
        DrawDesktopTitleInFrame(nullptr, {{0, 0}, {40, 40}});
    });
    EXPECT_EQ(p.AlphaSum(0, 40), 0u);
    EXPECT_TRUE(t.manager->usesFontLeading()); // untouched: nothing was drawn
}

TEST(DesktopTitleLayoutManager, AttachmentFramesSitOnTheBaselineOfTheirLine) {
    QOAutoreleasePool pool;
    TQORef<QOImage> art = PlaceholderTagArtForColorIndexes({1, 2}, true);
    ASSERT_NE(art.get(), nullptr);
    TQORef<QOTextAttachment> attachment = AdoptQORef((new QOTextAttachment)->init());
    attachment->setImage(art.get());
    TQORef<QOMutableAttributedString> title =
        AdoptQORef((new QOMutableAttributedString)
                       ->initWithAttributedString(DesktopShadowedTitle("First line words ", nullptr).get()));
    TQORef<QOMutableAttributedString> tagged = AdoptQORef(static_cast<QOMutableAttributedString*>(
        QOTextAttachment::attributedStringWithAttachment(attachment.get())->mutableCopy()));
    title->appendAttributedString(tagged.get());
    title->appendAttributedString(DesktopShadowedTitle("\xE2\x81\xA0second", nullptr).get());
    const size_t at = QOString::stringWithUTF8String("First line words ")->length();
    auto* manager = new RV_TDesktopTitleLayoutManager;
    manager->init();
    DesktopTitleText t(manager, title.get());
    t.container->setSize({60, 200}); // the attachment goes to a later line
    const QORect fragment = manager->lineFragmentRectForGlyphAtIndex_effectiveRange(at, nullptr);
    ASSERT_GT(fragment.origin.y, 0);
    const QOPoint location = manager->locationForGlyphAtIndex(at);
    const QORect plain = manager->attachmentFrameAtCharacterIndex(at);
    EXPECT_EQ(plain, QORect({location, art->size()}));
    const QORect relative = manager->attachmentFrameAtCharacterIndex_relativeToLineFragment(at, true);
    EXPECT_EQ(relative, QOOffsetRect(plain, fragment.origin.x, fragment.origin.y));
    EXPECT_EQ(manager->attachmentFrameAtGlyphIndex_relativeToLineFragment(at, true), relative);
    EXPECT_EQ(
        manager->attachmentFrameAtCharacterIndex_relativeToLineFragment_inFrame(at, true, {{5, 7}, {1, 1}}),
        QOOffsetRect(relative, 5, 7));
    // A character that is no attachment has none.
    EXPECT_EQ(manager->attachmentFrameAtCharacterIndex(0).size, QOMakeSize(-1, -1));
}

} // namespace
