// The layout manager's glyph hook and glyph properties of a range: every glyph drawn goes through
// the hook, one call per run with that run's attributes and baseline positions in line order; a
// subclass that draws nothing leaves the picture clear, the base hook draws as before. The range
// form answers elastic white space, control characters, later units of a cluster, character
// indexes and bidi levels, clamped to the text.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct GlyphHookRun {
    std::vector<QOGlyph> glyphs;
    std::vector<QOPoint> positions; // mapped into the context's user space
    QOStrong<QODictionary> attributes;
    QOFont* font = nullptr;
};

// Records each run; draws it as the platform does unless told not to.
class GlyphHookLayoutManager : public QOLayoutManager {
public:
    std::vector<GlyphHookRun> runs;
    bool draws = true;
    void showCGGlyphs_positions_count_font_textMatrix_attributes_inContext(
        const QOGlyph* glyphs, const QOPoint* positions, size_t count, QOFont* font,
        const GXAffineTransform& textMatrix, QODictionary* attributes, QOGraphicsContext* context) override {
        GlyphHookRun r;
        r.glyphs.assign(glyphs, glyphs + count);
        for (size_t i = 0; i < count; ++i)
            r.positions.push_back(GXPointApplyAffineTransform(positions[i], textMatrix));
        r.attributes = attributes;
        r.font = font;
        runs.push_back(std::move(r));
        if (draws)
            QOLayoutManager::showCGGlyphs_positions_count_font_textMatrix_attributes_inContext(
                glyphs, positions, count, font, textMatrix, attributes, context);
    }
};

struct GlyphRunText {
    QOStrong<QOTextStorage> storage = QOStrong<QOTextStorage>::Adopt((new QOTextStorage)->init());
    GlyphHookLayoutManager* manager = new GlyphHookLayoutManager;
    GlyphRunText(QOAttributedString* text, QOSize size) {
        manager->init();
        QOStrong<QOTextContainer> c =
            QOStrong<QOTextContainer>::Adopt((new QOTextContainer)->initWithSize(size));
        c->setLineFragmentPadding(0);
        manager->addTextContainer(c.get());
        storage->setAttributedString(text);
        storage->addLayoutManager(manager);
        manager->release(); // the storage holds it
    }
};

QODictionary* GlyphRunAttributes(QOColor* color) {
    return QODictionary::dictionaryWithPairs(
        {{QOFontAttributeName, QOFont::systemFontOfSize(13)}, {QOForegroundColorAttributeName, color}});
}

// The alpha summed over a flipped bitmap of w × h after drawing.
uint64_t GlyphRunDrawnAlpha(size_t w, size_t h, const std::function<void()>& draw) {
    GXContextRef gx = GXBitmapContextCreateWithScale(nullptr, w, h, 0, 1);
    GXContextTranslateCTM(gx, 0, double(h));
    GXContextScaleCTM(gx, 1, -1);
    {
        QOCurrentContextScope scope(gx, true);
        draw();
    }
    GXContextFlush(gx);
    const auto* bits = static_cast<const uint8_t*>(GXBitmapContextGetData(gx));
    uint64_t sum = 0;
    for (size_t i = 0; i < w * h; ++i)
        sum += bits[i * 4 + 3];
    GXContextRelease(gx);
    return sum;
}

TEST(TextGlyphRuns, EveryRunIsDrawnThroughTheHookWithItsAttributes) {
    QOAutoreleasePool pool;
    QOColor* red = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    QOColor* blue = QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1);
    QOStrong<QOMutableAttributedString> text = QOStrong<QOMutableAttributedString>::Adopt(
        (new QOMutableAttributedString)
            ->initWithString_attributes(QOSTR("Red words "), GlyphRunAttributes(red)));
    QOStrong<QOAttributedString> second = QOStrong<QOAttributedString>::Adopt(
        (new QOAttributedString)->initWithString_attributes(QOSTR("blue words"), GlyphRunAttributes(blue)));
    text->appendAttributedString(second.get());
    GlyphRunText t(text.get(), {400, 100});
    const uint64_t drawn = GlyphRunDrawnAlpha(300, 60, [&] {
        t.manager->drawGlyphsForGlyphRange_atPoint({0, text->length()}, {10, 10});
    });
    EXPECT_GT(drawn, 0u);
    ASSERT_EQ(t.manager->runs.size(), 2u);
    EXPECT_EQ(t.manager->runs[0].attributes->objectForKey(QOForegroundColorAttributeName), red);
    EXPECT_EQ(t.manager->runs[1].attributes->objectForKey(QOForegroundColorAttributeName), blue);
    for (const GlyphHookRun& r : t.manager->runs) {
        EXPECT_EQ(r.font, QOFont::systemFontOfSize(13));
        ASSERT_FALSE(r.positions.empty());
        for (size_t i = 1; i < r.positions.size(); ++i)
            EXPECT_GE(r.positions[i].x, r.positions[i - 1].x);
        // On the first line's baseline, below the origin.
        EXPECT_NEAR(r.positions[0].y, 10 + t.manager->locationForGlyphAtIndex(0).y, 0.01);
    }
    EXPECT_NEAR(t.manager->runs[0].positions[0].x, 10, 0.01);
    EXPECT_GT(t.manager->runs[1].positions[0].x, t.manager->runs[0].positions.back().x);

    // Wrapped onto two lines: a run per line, the second a line lower; and a hook that draws
    // nothing leaves nothing drawn.
    GlyphRunText narrow(second.get(), {50, 100});
    narrow.manager->draws = false;
    const uint64_t none = GlyphRunDrawnAlpha(300, 60, [&] {
        narrow.manager->drawGlyphsForGlyphRange_atPoint({0, second->length()}, {0, 0});
    });
    EXPECT_EQ(none, 0u);
    ASSERT_EQ(narrow.manager->runs.size(), 2u);
    EXPECT_GT(narrow.manager->runs[1].positions[0].y, narrow.manager->runs[0].positions[0].y);
}

TEST(TextGlyphRuns, GlyphPropertiesOfARange) {
    QOAutoreleasePool pool;
    const std::u16string s = u"ab c\u0301\t\u05D0\u05D1";
    QOStrong<QOAttributedString> text = QOStrong<QOAttributedString>::Adopt(
        (new QOAttributedString)
            ->initWithString_attributes(QOString::stringWithCharacters(s.data(), s.size()),
                                        GlyphRunAttributes(QOColor::labelColor())));
    GlyphRunText t(text.get(), {400, 100});
    std::vector<QOGlyph> glyphs(s.size() + 4);
    std::vector<QOGlyphProperty> props(s.size() + 4);
    std::vector<size_t> chars(s.size() + 4);
    std::vector<unsigned char> levels(s.size() + 4);
    const size_t n = t.manager->getGlyphsInRange_glyphs_properties_characterIndexes_bidiLevels(
        {0, s.size() + 4}, glyphs.data(), props.data(), chars.data(), levels.data());
    ASSERT_EQ(n, s.size());
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(chars[i], i);
        EXPECT_EQ(props[i], t.manager->propertyForGlyphAtIndex(i)) << i;
    }
    EXPECT_TRUE(props[2] & QOGlyphPropertyElastic); // the space
    EXPECT_TRUE(props[5] & QOGlyphPropertyElastic); // the tab, also a control character
    EXPECT_TRUE(props[5] & QOGlyphPropertyControlCharacter);
    EXPECT_FALSE(props[0] & QOGlyphPropertyElastic);
    EXPECT_TRUE(props[4] & QOGlyphPropertyNonBaseCharacter); // the combining accent
    EXPECT_EQ(glyphs[4], kQOTextNullGlyph);
    EXPECT_NE(glyphs[0], kQOTextNullGlyph);
    EXPECT_NE(glyphs[0], glyphs[1]);
    EXPECT_EQ(levels[0] % 2, 0);
    EXPECT_EQ(levels[6] % 2, 1); // Hebrew
    EXPECT_EQ(levels[7] % 2, 1);
    // A range inside the text, and outputs left out.
    std::vector<QOGlyphProperty> part(2);
    EXPECT_EQ(t.manager->getGlyphsInRange_glyphs_properties_characterIndexes_bidiLevels(
                  {2, 2}, nullptr, part.data(), nullptr, nullptr),
              2u);
    EXPECT_EQ(part[0], props[2]);
    EXPECT_EQ(part[1], props[3]);
    EXPECT_EQ(t.manager->getGlyphsInRange_glyphs_properties_characterIndexes_bidiLevels(
                  {s.size() + 1, 3}, nullptr, nullptr, nullptr, nullptr),
              0u);
}

} // namespace
