// The text layout engine: its per-thread cache (a text measured once draws without a second
// layout; the budget in bytes evicts), runs of several styles, drawing upright with per-run
// colours and shadows in the rendering of the context drawn in; shadows, font option dictionaries
// and the disabled colour effect.
#include "GraphicsTestSupport.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Graphics/QOTextLayout.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

using gxtest::Bitmap;
using gxtest::RGBA;

namespace {

QOStrong<QOTextStyle> Style(QOColor* color = nullptr, QOShadow* shadow = nullptr, double size = 13) {
    QOTextStyle::Spec spec;
    spec.font = QOFont::systemFontOfSize(size);
    spec.color = color;
    spec.shadow = shadow;
    return QOStrong<QOTextStyle>::Adopt(QOTextStyle::newWithSpec(spec));
}

// The columns with any ink, as [first, last], in a bitmap.
std::pair<int, int> InkColumns(const Bitmap& b) {
    int first = -1, last = -1;
    for (int x = 0; x < int(b.width()); ++x)
        for (int y = 0; y < int(b.height()); ++y)
            if (b.alpha(x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

int InkRowsTop(const Bitmap& b) {
    for (int y = int(b.height()) - 1; y >= 0; --y)
        for (int x = 0; x < int(b.width()); ++x)
            if (b.alpha(x, y)) return y;
    return -1;
}

} // namespace

TEST(QOTextLayout, ATextMeasuredOnceDrawsWithoutASecondLayout) {
    QOTextLayoutCacheFlush();
    QOTextAttributes a;
    a.font = QOFont::systemFontOfSize(13);
    const std::string name = "A name measured for a column.txt";
    const QOTextLayoutCacheStatistics before = QOTextLayoutCacheGetStatistics();
    const QOSize size = QOTextSizeWithAttributes(name, a);
    EXPECT_EQ(QOTextLayoutCacheGetStatistics().layoutsMade, before.layoutsMade + 1);
    Bitmap b(300, 40);
    {
        QOCurrentContextScope scope(b.ctx(), false);
        QOTextDrawAtPoint(name, {2, 10}, a);
        // A rectangle wider than the text: the unwrapped layout fits it and serves again.
        QOTextDrawInRect(name, QOMakeRect(2, 10, size.width + 40, 20), a);
        a.alignment = kQOTextAlignmentRight;
        QOTextDrawInRect(name, QOMakeRect(2, 10, size.width + 40, 20), a);
    }
    // The alignment only places the lines: the right-aligned text is the same layout.
    EXPECT_EQ(QOTextLayoutCacheGetStatistics().layoutsMade, before.layoutsMade + 1);
    EXPECT_GE(QOTextLayoutCacheGetStatistics().hits, before.hits + 3);
    EXPECT_GT(b.coverage(), 0u);
    // A narrower rectangle truncates: that is another layout.
    a.lineBreakMode = kQOLineBreakByTruncatingMiddle;
    {
        QOCurrentContextScope scope(b.ctx(), false);
        QOTextDrawInRect(name, QOMakeRect(2, 10, size.width / 2, 20), a);
    }
    EXPECT_EQ(QOTextLayoutCacheGetStatistics().layoutsMade, before.layoutsMade + 2);
}

TEST(QOTextLayout, TheCacheIsBoundedByBytesAndPerThread) {
    QOTextLayoutCacheFlush();
    const size_t budget = QOTextLayoutCacheBudget();
    QOStrong<QOTextStyle> style = Style();
    for (int i = 0; i < 200; ++i) {
        const std::u16string text = u"file name number " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                    std::u16string(size_t(i / 26 + 1), u'x');
        QOTextLayout::Make(text, {{text.size(), style.get()}}, {}, {});
    }
    const QOTextLayoutCacheStatistics full = QOTextLayoutCacheGetStatistics();
    EXPECT_EQ(full.entries, 200u);
    QOTextLayoutCacheSetBudget(full.bytes / 4);
    const QOTextLayoutCacheStatistics trimmed = QOTextLayoutCacheGetStatistics();
    EXPECT_LE(trimmed.bytes, full.bytes / 4);
    EXPECT_LT(trimmed.entries, 100u);
    QOTextLayoutCacheSetBudget(budget);
    // Every layout kept is still found: asking for all 200 again makes only the evicted ones.
    for (int i = 0; i < 200; ++i) {
        const std::u16string text = u"file name number " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                    std::u16string(size_t(i / 26 + 1), u'x');
        QOTextLayout::Make(text, {{text.size(), style.get()}}, {}, {});
    }
    EXPECT_EQ(QOTextLayoutCacheGetStatistics().layoutsMade - trimmed.layoutsMade, 200 - trimmed.entries);
    // Another thread has a cache of its own and lays out on its own measuring context.
    size_t otherEntries = 99;
    double otherWidth = 0;
    std::thread t([&] {
        QOStrong<QOTextStyle> s = Style();
        otherWidth = QOTextLayout::Make(u"thread", {{6, s.get()}}, {}, {})->size().width;
        otherEntries = QOTextLayoutCacheGetStatistics().entries;
    });
    t.join();
    EXPECT_EQ(otherEntries, 1u);
    EXPECT_NEAR(otherWidth, QOTextLayout::Make(u"thread", {{6, style.get()}}, {}, {})->size().width, 1e-9);
}

TEST(QOTextLayout, AWrappedLayoutServesANarrowerWidthItsLinesFitAndNoTruncatedOne) {
    QOTextLayoutCacheFlush();
    QOStrong<QOTextStyle> style = Style();
    const std::u16string text = u"Quarterly report draft with comments from everyone and a long tail.txt";
    const std::vector<QOTextRun> runs{{text.size(), style.get()}};
    auto make = [&](double width, size_t maxLines = 0, QOLineBreakMode last = kQOLineBreakByTruncatingTail) {
        QOTextLayoutOptions o;
        o.width = width;
        o.maximumLines = maxLines;
        o.truncatesLastLine = maxLines > 0;
        o.lastLineTruncation = last;
        return QOTextLayout::Make(text, runs, {}, o);
    };
    auto starts = [](const QOTextLayout& l) {
        std::vector<size_t> out;
        for (const auto& line : l.lines())
            out.push_back(line.start);
        return out;
    };
    QOStrong<QOTextLayout> wide = make(220);
    ASSERT_GE(wide->lines().size(), 2u);
    const double widest = wide->size().width;
    const uint64_t made = QOTextLayoutCacheGetStatistics().layoutsMade;
    // Down to its widest line, every width is served by it, with the same lines.
    for (double width : {219.0, std::ceil(widest)}) {
        SCOPED_TRACE(width);
        QOStrong<QOTextLayout> narrower = make(width);
        EXPECT_EQ(narrower.get(), wide.get());
        EXPECT_EQ(QOTextLayoutCacheGetStatistics().layoutsMade, made);
    }
    // Below it the text wraps anew, as a first layout at that width does.
    const double tight = std::floor(widest) - 20;
    QOStrong<QOTextLayout> wrapped = make(tight);
    EXPECT_NE(wrapped.get(), wide.get());
    EXPECT_EQ(QOTextLayoutCacheGetStatistics().layoutsMade, made + 1);
    for (const auto& line : wrapped->lines())
        EXPECT_LE(line.width, tight + 0.5);
    QOTextLayoutCacheFlush();
    EXPECT_EQ(starts(*make(tight)), starts(*wrapped));

    // The last of two lines truncated in the middle holds the rest of the text: the ellipsis
    // stands inside it, and a truncated layout serves no other width.
    QOStrong<QOTextLayout> two = make(150, 2, kQOLineBreakByTruncatingMiddle);
    ASSERT_EQ(two->lines().size(), 2u);
    const QOTextLayout::Line& last = two->lines().back();
    EXPECT_EQ(last.end, text.size());
    EXPECT_GT(last.hiddenStart, last.start);
    EXPECT_LT(last.hiddenEnd, text.size());
    EXPECT_LE(last.width, 150.5);
    EXPECT_EQ(two->lines().front().start, 0u);
    EXPECT_EQ(two->lines().front().end, make(150)->lines().front().end);
    QOStrong<QOTextLayout> tail = make(150, 2, kQOLineBreakByTruncatingTail);
    EXPECT_NE(tail.get(), two.get());
    EXPECT_EQ(tail->lines().back().hiddenEnd, text.size());
    EXPECT_NE(make(140, 2, kQOLineBreakByTruncatingMiddle).get(), two.get());
}

TEST(QOTextLayout, RunsOfSeveralStylesMeasureAndDrawInTheirOwnColours) {
    QOStrong<QOTextStyle> red = Style(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1));
    QOStrong<QOTextStyle> blue = Style(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1), nullptr, 26);
    const std::u16string text = u"MMMMWWWW";
    QOStrong<QOTextLayout> layout = QOTextLayout::Make(text, {{4, red.get()}, {4, blue.get()}}, {}, {});
    ASSERT_EQ(layout->lines().size(), 1u);
    // The line is as high as the larger font's line, its baseline one larger ascender down.
    QOFont* big = QOFont::systemFontOfSize(26);
    EXPECT_NEAR(layout->lines()[0].height(), big->lineHeight(), 1e-9);
    EXPECT_NEAR(layout->lines()[0].baseline(), big->ascender(), 1e-9);
    Bitmap b(300, 60);
    {
        QOCurrentContextScope scope(b.ctx(), false);
        layout->draw({0, 60}, {});
    }
    const double split = layout->positionOfIndex(4);
    bool sawRed = false, sawBlue = false;
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 60; ++y) {
            const RGBA p = b.at(x, y);
            if (p.a < 200) continue;
            if (x < split - 1) {
                EXPECT_GT(p.r, p.b) << x;
                sawRed = true;
            }
            if (x > split + 1) {
                EXPECT_GT(p.b, p.r) << x;
                sawBlue = true;
            }
        }
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawBlue);
}

// A layout made for one rendering draws in the context's own: with font smoothing off the glyphs
// are those of a layout made unsmoothed, and without antialiasing every pixel is ink or none.
TEST(QOTextLayout, TextDrawsWithTheRenderingOfTheContextItIsDrawnIn) {
    QOStrong<QOTextStyle> style = Style(QOColor::blackColor(), nullptr, 11);
    const std::u16string text = u"Smoothed and hinted titles 0123";
    QOStrong<QOTextLayout> smooth = QOTextLayout::Make(text, {{text.size(), style.get()}}, {}, {});
    QOStrong<QOTextLayout> unsmoothed =
        QOTextLayout::Make(text, {{text.size(), style.get()}}, {}, {}, QOTextRendering::kUnsmoothed);
    auto draw = [&](const QOTextLayout* layout, bool smoothFonts, bool antialias) {
        auto b = std::make_unique<Bitmap>(260, 24);
        GXContextSetShouldSmoothFonts(b->ctx(), smoothFonts);
        GXContextSetShouldAntialias(b->ctx(), antialias);
        QOCurrentContextScope scope(b->ctx(), false);
        layout->draw({0.3, 18.6}, {});
        return b;
    };
    auto same = [](const Bitmap& a, const Bitmap& b) {
        return std::equal(a.bytes(), a.bytes() + a.width() * a.height() * 4, b.bytes());
    };
    const auto smoothInSmooth = draw(smooth.get(), true, true);
    const auto smoothInUnsmoothed = draw(smooth.get(), false, true);
    const auto unsmoothedInUnsmoothed = draw(unsmoothed.get(), false, true);
    ASSERT_GT(smoothInSmooth->coverage(), 0u);
    EXPECT_TRUE(same(*smoothInUnsmoothed, *unsmoothedInUnsmoothed));
    EXPECT_FALSE(same(*smoothInUnsmoothed, *smoothInSmooth));
    // And back: the unsmoothed layout in a smoothing context draws as the smooth one.
    EXPECT_TRUE(same(*draw(unsmoothed.get(), true, true), *smoothInSmooth));

    const auto aliased = draw(smooth.get(), true, false);
    size_t partial = 0;
    for (int x = 0; x < 260; ++x)
        for (int y = 0; y < 24; ++y)
            partial += aliased->alpha(x, y) != 0 && aliased->alpha(x, y) != 255;
    EXPECT_GT(aliased->coverage(), 0u);
    EXPECT_EQ(partial, 0u);
}

TEST(QOTextLayout, DrawingIsUprightInFlippedAndUnflippedContexts) {
    QOTextAttributes a;
    a.font = QOFont::systemFontOfSize(20);
    a.foregroundColor = QOColor::blackColor();
    // "T" has ink at its top bar: in both contexts the widest ink row lies near the top of the text.
    auto topHeavy = [](const Bitmap& b) {
        int widestRow = -1, widest = 0;
        for (int y = 0; y < int(b.height()); ++y) {
            int n = 0;
            for (int x = 0; x < int(b.width()); ++x)
                n += b.alpha(x, y) > 128;
            if (n > widest) {
                widest = n;
                widestRow = y;
            }
        }
        return widestRow;
    };
    Bitmap up(60, 60), down(60, 60);
    {
        QOCurrentContextScope scope(up.ctx(), false);
        QOTextDrawInRect("T", QOMakeRect(10, 10, 40, 40), a);
    }
    {
        GXContextTranslateCTM(down.ctx(), 0, 60);
        GXContextScaleCTM(down.ctx(), 1, -1);
        QOCurrentContextScope scope(down.ctx(), true);
        QOTextDrawInRect("T", QOMakeRect(10, 10, 40, 40), a);
    }
    // Both draw from the top of the rectangle: y up 50 and y down 10 are the same row.
    EXPECT_EQ(InkRowsTop(up), InkRowsTop(down));
    EXPECT_GE(topHeavy(up), InkRowsTop(up) - 3);
    EXPECT_GE(topHeavy(down), InkRowsTop(down) - 3);
}

TEST(QOTextLayout, AShadowOfAStyleDrawsBesideItsGlyphs) {
    QOStrong<QOShadow> shadow = QOStrong<QOShadow>::Adopt((new QOShadow)->init());
    shadow->setShadowOffset({6, -6});
    shadow->setShadowColor(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, 1));
    QOStrong<QOTextStyle> plain = Style(QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1));
    QOStrong<QOTextStyle> shadowed =
        Style(QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1), shadow.get());
    Bitmap a(80, 40), b(80, 40);
    for (auto* pair : {&a, &b}) {
        QOCurrentContextScope scope(pair->ctx(), false);
        QOTextStyle* s = pair == &a ? plain.get() : shadowed.get();
        QOTextLayout::Make(u"I", {{1, s}}, {}, {})->draw({10, 35}, {});
    }
    EXPECT_GT(b.coverage(), a.coverage());
    const auto inkA = InkColumns(a), inkB = InkColumns(b);
    EXPECT_GE(inkB.second, inkA.second + 4); // the shadow lies 6 points to the right
    // Drawing without the styles' shadows (a second pass of its own) leaves them out.
    Bitmap c(80, 40);
    {
        QOCurrentContextScope scope(c.ctx(), false);
        QOTextLayout::DrawOptions o;
        o.useStyleShadows = false;
        QOTextLayout::Make(u"I", {{1, shadowed.get()}}, {}, {})->draw({10, 35}, o);
    }
    EXPECT_EQ(c.coverage(), a.coverage());
}

TEST(QOShadow, ValuesCompareAndSetTheContextsShadow) {
    QOStrong<QOShadow> s = QOStrong<QOShadow>::Adopt((new QOShadow)->init());
    EXPECT_EQ(s->shadowColor()->alphaComponent(), 1.0 / 3.0);
    s->setShadowBlurRadius(-3);
    EXPECT_EQ(s->shadowBlurRadius(), 0);
    s->setShadowOffset({2, -2});
    s->setShadowBlurRadius(3);
    QOStrong<QOShadow> copy = QOStrong<QOShadow>::Adopt(static_cast<QOShadow*>(s->copy()));
    EXPECT_TRUE(copy->isEqual(s.get()));
    copy->setShadowBlurRadius(4);
    EXPECT_FALSE(copy->isEqual(s.get()));
    Bitmap b(10, 10);
    QOShadowSetInContext(s.get(), b.ctx());
    EXPECT_TRUE(b.ctx()->state().shadow.on);
    EXPECT_EQ(b.ctx()->state().shadow.offset.width, 2);
    EXPECT_EQ(b.ctx()->state().shadow.blur, 3);
    QOShadowSetInContext(nullptr, b.ctx());
    EXPECT_FALSE(b.ctx()->state().shadow.on);
}

TEST(QOFont, OptionDictionariesGiveTheTextStylesFont) {
    auto options = [](QOObject* traits, QOObject* weight) {
        QOMutableDictionary* t = QOMutableDictionary::dictionary();
        if (traits) t->setObject_forKey(traits, QOFontSymbolicTrait);
        if (weight) t->setObject_forKey(weight, QOFontWeightTrait);
        return QODictionary::dictionaryWithObject_forKey(t, QOFontTraitsAttribute);
    };
    QOFont* bold = QOFont::fontForTextStyle_size_optionsDictionary(
        QOFontTextStyleBody, 0, options(QONumber::numberWithInteger(kQOFontBoldTrait), nullptr));
    EXPECT_EQ(bold, QOFont::fontForTextStyle_size_options(QOFontTextStyleBody, 0, {kQOFontBoldTrait, 0}));
    QOFont* medium = QOFont::fontForTextStyle_size_optionsDictionary(
        QOFontTextStyleCaption1, 14, options(nullptr, QONumber::numberWithInteger(500)));
    EXPECT_EQ(medium->weight(), 500);
    EXPECT_EQ(medium->pointSize(), 14);
    // Values that are not numbers, and a missing traits dictionary, count as none.
    const QOFontDescriptorOptions none =
        QOFontDescriptorOptionsFromDictionary(options(QOSTR("bold"), QOSTR("heavy")));
    EXPECT_EQ(none.symbolicTraits, 0u);
    EXPECT_EQ(none.weight, 0);
    EXPECT_EQ(QOFontDescriptorOptionsFromDictionary(nullptr).weight, 0);
    EXPECT_EQ(QOFont::fontForTextStyle_size_optionsDictionary(QOFontTextStyleBody, 0, nullptr),
              QOFont::preferredFontForTextStyle_options(QOFontTextStyleBody, {}));
}

TEST(QOColor, TheDisabledEffectHalvesTheOpacityInEveryAppearance) {
    QOColor* label = QOColor::labelColor();
    QOColor* disabled = label->colorWithSystemEffect(kQOColorSystemEffectDisabled);
    EXPECT_TRUE(disabled->isSemantic());
    EXPECT_FALSE(disabled->isEqual(label));
    EXPECT_TRUE(disabled->isEqual(label->colorWithSystemEffect(kQOColorSystemEffectDisabled)));
    for (QOAppearanceKind kind : {kQOAppearanceLight, kQOAppearanceDark}) {
        const auto a = label->componentsForAppearance(kind), b = disabled->componentsForAppearance(kind);
        EXPECT_NEAR(b[3], a[3] / 2, 1e-9);
        EXPECT_EQ(a[0], b[0]);
    }
    EXPECT_EQ(label->colorWithSystemEffect(kQOColorSystemEffectNone), label);
}
