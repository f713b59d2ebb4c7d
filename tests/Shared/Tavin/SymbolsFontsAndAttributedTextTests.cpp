// Symbol names and fonts; attributed-string helpers; drawing a text shortened inside a range; the
// saved drawing state of the current context.
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/StSaveQOContextState.h"
#include "Shared/Tavin/TAttributedStringUtils.h"

#include "Platform/Graphics/GraphicsTestSupport.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The defaults give left alignment and left-to-right text, so a test that cares only about line
// breaking names just the mode.
TQORef<QOMutableParagraphStyle> Style(QOLineBreakMode mode, QOTextAlignment alignment = kQOTextAlignmentLeft,
                                      QOWritingDirection direction = QOWritingDirectionLeftToRight) {
    auto style = AdoptQORef(new QOMutableParagraphStyle);
    style->init();
    style->setLineBreakMode(mode);
    style->setAlignment(alignment);
    style->setBaseWritingDirection(direction);
    return style;
}

// Every string made here has the 13 point system font. Without a style the paragraph attribute is
// left out altogether, not set to a default one.
TQORef<QOMutableAttributedString> Text(const char* text, QOParagraphStyle* style = nullptr) {
    auto* attributes = QOMutableDictionary::dictionary();
    attributes->setObject_forKey(QOFont::systemFontOfSize(13), QOFontAttributeName);
    if (style) attributes->setObject_forKey(style, QOParagraphStyleAttributeName);
    auto s = AdoptQORef(new QOMutableAttributedString);
    s->initWithString_attributes(QOString::stringWithUTF8String(text), attributes);
    return s;
}

// Colours kept for the process (the makers answer autoreleased ones).
QOColor* Blue() {
    // The static holder keeps one object for the life of the process, so callers may use the raw
    // pointer without holding it.
    static TQORef<QOColor> c(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1));
    return c.get();
}
QOColor* Green() {
    static TQORef<QOColor> c(QOColor::colorWithSRGBRed_green_blue_alpha(0, 1, 0, 1));
    return c.get();
}

} // namespace

TEST(TavinSymbols, NamesComeFromTheTableInIdOrder) {
    // A sample from the table: an entry added or moved out of step with the ids would shift names
    // and show up here. The current device's name is asked for at run time, since it is not a
    // fixed string.
    struct Case {
        GSSymbolID id;
        const char* name;
    } cases[] = {{kGSSymbolWavelo, "wavelo"}, {kGSSymbolXmarkCircleFill, "xmark.circle.fill"},
                 {kGSSymbolNimbra, "nimbra"}, {kGSSymbolClock, "clock"},
                 {kGSSymbolDoc, "doc"},       {kGSSymbolPC, "pc"},
                 {kGSSymbolTag, "tag"},       {kGSSymbolCurrentDevice, PVCurrentDeviceSymbolName()}};
    for (const Case& c : cases)
        EXPECT_EQ(GSSymbolName(c.id), c.name) << c.id;
    // Adding or removing a symbol changes this count, so the number has to be updated together
    // with the table.
    EXPECT_EQ(static_cast<uint32_t>(kGSSymbolCount), 94u);
}

TEST(TavinFonts, BaselineDistancesRoundUpToWholePoints) {
    // The sign is dropped before rounding, so 11.2 and -11.2 both give 12.
    EXPECT_EQ(BaselineToTopForMetrics(11.2), 12);
    EXPECT_EQ(BaselineToTopForMetrics(-11.2), 12);
    EXPECT_EQ(BaselineToBottomForMetrics(-2.6, 0), 3);
    // The leading is added to the descender before the rounding up: 2.6 + 0.5 = 3.1 gives 4,
    // against 3 without leading.
    EXPECT_EQ(BaselineToBottomForMetrics(-2.6, 0.5), 4);
    QOFont* font = SystemFontOfSize(13);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(BaselineToTop(font), std::ceil(std::fabs(font->ascender())));
    EXPECT_EQ(BaselineToBottom(font), std::ceil(std::fabs(font->descender()) + std::fabs(font->leading())));
    // Equal pointers: asking twice for the same size answers the same font object, which the font
    // comparisons in the tests below rely on too.
    EXPECT_EQ(SystemFontOfSize(13), QOFont::systemFontOfSize(13));
    EXPECT_EQ(MonospacedDigitSystemFontOfSize(11)->pointSize(), 11);
}

TEST(TavinFonts, TraitsGoUnderTheDescriptorTraitsKey) {
    QODictionary* traits = QODictionary::dictionary();
    TQORef<QODictionary> options = FontOptionsForTraits(traits);
    // The dictionary goes in as the object itself, which is why the pointers can be compared.
    EXPECT_EQ(options->objectForKey(QOFontTraitsAttribute), traits);
    EXPECT_NE(FontForTextStyle(QOFontTextStyleBody, 15, options.get()), nullptr);
}

TEST(TavinAttributedText, AttributesWithTheirLongestRanges) {
    auto empty = Text("");
    // The range starts with a value that fits no empty string, so the checks for 0 and 0 show that
    // it is written even when there is no attribute to find.
    QORange range{5, 5};
    EXPECT_EQ(FontFromAttributedString(empty.get(), 0, &range), nullptr);
    EXPECT_EQ(range.location, 0u);
    EXPECT_EQ(range.length, 0u);
    // An empty string gives no font but does give a paragraph style, the default one, so callers
    // can read settings from the style without a null check.
    EXPECT_EQ(ParagraphStyleFromAttributedString(empty.get(), 0, &range),
              QOParagraphStyle::defaultParagraphStyle());

    auto s = Text("abcdef");
    auto center = Style(kQOLineBreakByWordWrapping, kQOTextAlignmentCenter);
    s->addAttribute_value_range(QOParagraphStyleAttributeName, center.get(), QORange{2, 2});
    // The query is at index 3 while the style covers 2 and 3, so the range must reach back to the
    // start of the run and not begin at the index asked for.
    EXPECT_EQ(ParagraphStyleFromAttributedString(s.get(), 3, &range), center.get());
    EXPECT_EQ(range.location, 2u);
    EXPECT_EQ(range.length, 2u);
    EXPECT_EQ(FontFromAttributedString(s.get(), 3, &range), QOFont::systemFontOfSize(13));
    // The style splits the string into three runs with one font throughout. A length of 6 shows
    // that the range is joined across runs that differ in other attributes.
    EXPECT_EQ(range.length, 6u);
    EXPECT_EQ(ShadowFromAttributedString(s.get(), 0, &range), nullptr);

    // Natural alignment is resolved by the writing direction, so callers never get it back in
    // these cases; centring is kept whatever the direction.
    struct Case {
        QOTextAlignment alignment;
        QOWritingDirection direction;
        QOTextAlignment resolved;
    } cases[] = {{kQOTextAlignmentNatural, QOWritingDirectionRightToLeft, kQOTextAlignmentRight},
                 {kQOTextAlignmentNatural, QOWritingDirectionLeftToRight, kQOTextAlignmentLeft},
                 {kQOTextAlignmentCenter, QOWritingDirectionRightToLeft, kQOTextAlignmentCenter}};
    for (const Case& c : cases) {
        auto t = Text("name", Style(kQOLineBreakByClipping, c.alignment, c.direction).get());
        EXPECT_EQ(TextAlignmentFromAttributedString(t.get(), 0), c.resolved);
    }
}

TEST(TavinAttributedText, RecolouringKeepsAStringThatHasTheColourInOneRun) {
    auto s = Text("red and blue");
    s->addAttribute_value_range(QOForegroundColorAttributeName, QOColor::redColor(), QORange{0, 3});
    s->addAttribute_value_range(QOForegroundColorAttributeName, Blue(), QORange{8, 4});
    // Blue covers just the last four characters and red the first three, yet the same object comes
    // back: one run in the wanted colour is enough to leave the string alone. A null colour leaves
    // it alone too.
    EXPECT_EQ(AttrributedStringWithFontColor(s.get(), Blue()).get(), s.get());
    EXPECT_EQ(AttrributedStringWithFontColor(s.get(), nullptr).get(), s.get());
    // No run is green, so a new string is made and all 12 characters take the colour, including
    // those that were red or blue.
    TQORef<QOAttributedString> green = AttrributedStringWithFontColor(s.get(), Green());
    ASSERT_NE(green.get(), s.get());
    QORange range{0, 0};
    EXPECT_TRUE(green
                    ->attribute_atIndex_longestEffectiveRange_inRange(QOForegroundColorAttributeName, 0,
                                                                      &range, QORange{0, green->length()})
                    ->isEqual(Green()));
    EXPECT_EQ(range.length, green->length());
}

TEST(TavinTruncatedInRange, PositionsFollowAlignmentAndDirection) {
    // The rectangle reaches from 10 to 210. The widths 50, 40 and 11 are prefix, middle and
    // suffix, 101 together; centred, (200 - 101) / 2 = 49.5 is taken down to the whole point 49.
    const QORect rect{{10, 0}, {200, 20}};
    // Centred 101 points start 49 in.
    EXPECT_EQ(
        PositionsForTruncatedInRange(rect, 50, 40, 11, kQOTextAlignmentCenter, QOWritingDirectionLeftToRight)
            .xP,
        10 + 49);
    // Right-to-left: prefix at the right edge, the suffix left of the middle.
    const TTruncatedInRangePositions rtl =
        PositionsForTruncatedInRange(rect, 50, 40, 11, kQOTextAlignmentRight, QOWritingDirectionRightToLeft);
    // The parts run leftwards from the right edge, each placed by subtracting its own width: 210 -
    // 50 = 160, then 120, then 109.
    EXPECT_EQ(rtl.xP, 210 - 50);
    EXPECT_EQ(rtl.xM, rtl.xP - 40);
    EXPECT_EQ(rtl.xS, rtl.xM - 11);
    const TTruncatedInRangePositions right =
        PositionsForTruncatedInRange(rect, 50, 40, 11, kQOTextAlignmentRight, QOWritingDirectionLeftToRight);
    // Left to right, the prefix is the leftmost part, so the right-aligned block of 101 starts
    // with it at 109.
    EXPECT_EQ(right.xP, 10 + 200 - 101);
}

TEST(TavinTruncatedInRange, OnlyTheRangeIsShortenedAndTheExtensionStaysWhole) {
    const char* name = "A rather long holiday photograph name.jpeg";
    auto s = Text(name, Style(kQOLineBreakByTruncatingMiddle).get());
    // The stem is everything but the five characters of ".jpeg": 42 - 5 = 37.
    const QORange stem{0, std::string(name).size() - 5};
    // Two modes are in play. The string's own style, middle, makes it a candidate for shortening;
    // the tail mode passed here is for the case where the whole string has to be shortened, which
    // does not arise in this test.
    TTruncatedInRangeLayout plan = LayoutAttrStringTruncatedInRange(s.get(), QORect{{0, 0}, {120, 20}}, stem,
                                                                    kQOLineBreakByTruncatingTail);
    ASSERT_FALSE(plan.whole);
    ASSERT_TRUE(plan.middleLayout);
    EXPECT_EQ(plan.suffix->string()->utf8(), ".jpeg");
    // The range starts at index 0, so nothing precedes it.
    EXPECT_EQ(plan.prefix->length(), 0u);
    const QORange hidden = plan.middleLayout->truncatedGlyphRangeInLineFragmentForGlyphAtIndex(0);
    EXPECT_GT(hidden.length, 0u);
    EXPECT_GT(hidden.location, 0u);
    // The hidden glyphs start after the first and stop before the end of the stem, so the stem was
    // shortened in its middle and not at its tail.
    EXPECT_LT(hidden.location + hidden.length, stem.length);
    // The half point allows for rounding in the measured widths.
    EXPECT_LE(plan.wP + plan.wM + plan.wS, 120.5);
    EXPECT_EQ(plan.suffixRect.origin.x, plan.middleRect.origin.x + plan.wM);

    // Drawn, some ink falls inside the rectangle and none beyond it.
    gxtest::Bitmap bitmap(160, 24);
    {
        // The scope makes the bitmap the current context for the drawing call, which takes no
        // context of its own.
        QOCurrentContextScope scope(bitmap.ctx(), false);
        DrawAttrStringTruncatedInRange(s.get(), QORect{{0, 0}, {120, 20}}, stem);
    }
    bool inkInside = false, inkOutside = false;
    // The bitmap is 160 wide and the rectangle 120, so there are columns to the right in which
    // stray ink would show. Column 120 still counts as inside, to allow for a soft edge; the
    // height is not judged.
    for (size_t x = 0; x < bitmap.width(); ++x)
        for (size_t y = 0; y < bitmap.height(); ++y)
            if (bitmap.alpha(int(x), int(y))) (x < 121 ? inkInside : inkOutside) = true;
    EXPECT_TRUE(inkInside);
    EXPECT_FALSE(inkOutside);
}

TEST(TavinTruncatedInRange, WholeStringWhenStyleDoesNotTruncateOrTheRestFillsTheRectangle) {
    auto wrapping = Text("plain.txt", Style(kQOLineBreakByWordWrapping).get());
    TTruncatedInRangeLayout plan = LayoutAttrStringTruncatedInRange(wrapping.get(), QORect{{0, 0}, {10, 20}},
                                                                    QORange{0, 5}, kQOLineBreakByClipping);
    // Word wrapping is not a truncating mode, so the string comes back as the same object even
    // though the rectangle is only 10 wide.
    EXPECT_EQ(plan.whole.get(), wrapping.get());

    // The range is the single "x" and the rest is already wider than 30, so shortening the range
    // alone cannot make the string fit.
    auto full = Text("x.extension-much-wider-than-the-box", Style(kQOLineBreakByTruncatingMiddle).get());
    plan = LayoutAttrStringTruncatedInRange(full.get(), QORect{{0, 0}, {30, 20}}, QORange{0, 1},
                                            kQOLineBreakByTruncatingHead);
    ASSERT_TRUE(plan.whole);
    // The mode passed in goes into a new string, and the caller's own keeps its style.
    EXPECT_NE(plan.whole.get(), full.get());
    EXPECT_EQ(ParagraphStyleFromAttributedString(plan.whole.get(), 0)->lineBreakMode(),
              kQOLineBreakByTruncatingHead);
}

TEST(TavinDrawingState, NullContextGuardRestoresTheCurrentContextsState) {
    gxtest::Bitmap bitmap(40, 40);
    QOCurrentContextScope scope(bitmap.ctx(), false);
    const GXRect clipBefore = GXContextGetClipBoundingBox(bitmap.ctx());
    const GXAffineTransform ctmBefore = GXContextGetCTM(bitmap.ctx());
    {
        // With a null context the guard has to find the bitmap's context through the current one,
        // which the scope above has set.
        StSaveQOContextState saved(nullptr);
        // Clip, transform and fill colour are all changed without a save here, so it is the
        // guard's destructor that must bring them back at the closing brace.
        GXContextClipToRect(bitmap.ctx(), GXRect{{5, 5}, {10, 10}});
        GXContextTranslateCTM(bitmap.ctx(), 7, 9);
        GXContextSetRGBFillColor(bitmap.ctx(), 1, 0, 0, 1);
    }
    const GXRect clipAfter = GXContextGetClipBoundingBox(bitmap.ctx());
    const GXAffineTransform ctmAfter = GXContextGetCTM(bitmap.ctx());
    EXPECT_EQ(clipAfter.size.width, clipBefore.size.width);
    EXPECT_EQ(clipAfter.size.height, clipBefore.size.height);
    EXPECT_EQ(ctmAfter.tx, ctmBefore.tx);
    EXPECT_EQ(ctmAfter.ty, ctmBefore.ty);
    // The pixel read at (20, 20) lies outside the clip from 5 to 15 set in the block, so the fill
    // gets there only with the old clip back in force. If the red fill had stayed, the pixel would
    // come out red.
    GXContextFillRect(bitmap.ctx(), GXRect{{0, 0}, {40, 40}});
    EXPECT_EQ(bitmap.at(20, 20).r, 0) << "the fill colour came back";
}
