// The layout manager: line fragments, used rectangles, glyph ranges and the extra fragment for a
// few texts and widths; line heights from the fonts' own metrics; truncation whose range covers
// exactly the hidden characters; one selection rectangle per direction run; no insertion point
// inside a composed character sequence; attachments the size of their cells.

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOTextLayout.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOTextAttachment.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

QOFont* Font() {
    return QOFont::systemFontOfSize(13);
}

QODictionary* Attributes(QOLineBreakMode mode = kQOLineBreakByWordWrapping,
                         QOTextAlignment alignment = kQOTextAlignmentNatural) {
    QOStrong<QOMutableParagraphStyle> p =
        QOStrong<QOMutableParagraphStyle>::Adopt((new QOMutableParagraphStyle)->init());
    p->setLineBreakMode(mode);
    p->setAlignment(alignment);
    QOStrong<QOParagraphStyle> fixed = QOStrong<QOParagraphStyle>::Adopt(p->copyParagraphStyle());
    return QODictionary::dictionaryWithPairs(
        {{QOFontAttributeName, Font()}, {QOParagraphStyleAttributeName, fixed.get()}});
}

// A storage with one layout manager and one container, as the icon titles set them up.
struct TextSystem {
    QOStrong<QOTextStorage> storage;
    QOLayoutManager* manager = nullptr;
    QOTextContainer* container = nullptr;

    TextSystem(const std::u16string& text, QOSize size, double padding, QODictionary* attrs = Attributes()) {
        storage = QOStrong<QOTextStorage>::Adopt(
            (new QOTextStorage)
                ->initWithString_attributes(QOString::stringWithCharacters(text.data(), text.size()), attrs));
        QOStrong<QOLayoutManager> m = QOStrong<QOLayoutManager>::Adopt((new QOLayoutManager)->init());
        QOStrong<QOTextContainer> c =
            QOStrong<QOTextContainer>::Adopt((new QOTextContainer)->initWithSize(size));
        c->setLineFragmentPadding(padding);
        m->addTextContainer(c.get());
        storage->addLayoutManager(m.get());
        manager = m.get();
        container = c.get();
    }
    size_t length() const { return storage->length(); }
};

double Width(const std::u16string& text) {
    QOStrong<QOAttributedString> s = QOStrong<QOAttributedString>::Adopt(
        (new QOAttributedString)
            ->initWithString_attributes(QOString::stringWithCharacters(text.data(), text.size()),
                                        Attributes()));
    return s->size().width;
}

} // namespace

TEST(TextLayout, FragmentsUsedRectsAndGlyphRangesForTextsAndWidths) {
    constexpr size_t kWraps = 99;
    const double line = Font()->ascender() - Font()->descender() + Font()->leading();
    struct Case {
        std::u16string text;
        double width;
        double padding;
        size_t lines; // kWraps: more than one
        bool extra;   // an extra line fragment after the text
    } cases[] = {
        {u"Report", 200, 5, 1, false},
        {u"Report", 200, 0, 1, false},
        {u"Annual report for the year", 80, 5, kWraps, false},
        {u"one\ntwo", 200, 5, 2, false},
        {u"one\n", 200, 5, 1, true},
        {u"", 200, 5, 0, true},
        {u"one\r\ntwo\u2029", 200, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        TextSystem ts(c.text, {c.width, kQOTextContainerUnlimited}, c.padding);
        const auto& fragments = ts.manager->_fragments();
        if (c.lines == kWraps) {
            EXPECT_GT(fragments.size(), 1u);
        }
        else
            EXPECT_EQ(fragments.size(), c.lines);
        // The fragments cover the text in order, each the container's width and one line high.
        size_t next = 0;
        double y = 0;
        for (size_t i = 0; i < fragments.size(); ++i) {
            QORange range{0, 0};
            const QORect rect = ts.manager->lineFragmentRectForGlyphAtIndex_effectiveRange(next, &range);
            EXPECT_EQ(range.location, next);
            EXPECT_DOUBLE_EQ(rect.origin.y, y);
            EXPECT_DOUBLE_EQ(rect.size.width, c.width);
            EXPECT_NEAR(rect.size.height, line, 1e-9);
            const QORect used = ts.manager->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(next, nullptr);
            EXPECT_LE(QORectGetMaxX(used), c.width + 1e-6);
            EXPECT_GE(used.size.width, 2 * c.padding);
            next = QOMaxRange(range);
            y += rect.size.height;
        }
        EXPECT_EQ(next, ts.length());
        EXPECT_EQ(ts.manager->glyphRangeForTextContainer(ts.container), QOMakeRange(0, ts.length()));
        const QORect extra = ts.manager->extraLineFragmentRect();
        if (c.extra) {
            EXPECT_DOUBLE_EQ(extra.origin.y, y);
            EXPECT_NEAR(extra.size.height, line, 1e-9);
            EXPECT_EQ(ts.manager->extraLineFragmentTextContainer(), ts.container);
        } else {
            EXPECT_EQ(extra.size.height, 0);
        }
        // The used rectangle holds every line and the extra fragment.
        const QORect used = ts.manager->usedRectForTextContainer(ts.container);
        EXPECT_NEAR(QORectGetMaxY(used), y + (c.extra ? line : 0), 1e-9);
        // A glyph past the text has no fragment.
        QORange none{1, 1};
        EXPECT_TRUE(QORectIsEmpty(
            ts.manager->lineFragmentRectForGlyphAtIndex_effectiveRange(ts.length() + 3, &none)));
        EXPECT_EQ(none.length, 0u);
    }
}

TEST(TextLayout, LineHeightsFollowTheFontsAndTheLeadingSetting) {
    TextSystem plain(u"Title", {200, kQOTextContainerUnlimited}, 0);
    plain.manager->setTypesetterBehavior(QOTypesetterBehavior_10_2_WithCompatibility);
    plain.manager->setUsesFontLeading(false);
    const QORect r = plain.manager->lineFragmentRectForGlyphAtIndex_effectiveRange(0, nullptr);
    EXPECT_NEAR(r.size.height, Font()->ascender() - Font()->descender(), 1e-9);
    EXPECT_NEAR(plain.manager->locationForGlyphAtIndex(0).y, Font()->ascender(), 1e-9);
    EXPECT_NEAR(plain.manager->defaultLineHeightForFont(Font()), Font()->ascender() - Font()->descender(),
                1e-9);

    plain.manager->setUsesFontLeading(true);
    EXPECT_NEAR(plain.manager->lineFragmentRectForGlyphAtIndex_effectiveRange(0, nullptr).size.height,
                Font()->lineHeight(), 1e-9);

    // A line holding a larger font is as high as that font's line.
    QOFont* big = QOFont::systemFontOfSize(26);
    plain.storage->addAttribute_value_range(QOFontAttributeName, big, {2, 1});
    EXPECT_NEAR(plain.manager->lineFragmentRectForGlyphAtIndex_effectiveRange(0, nullptr).size.height,
                big->lineHeight(), 1e-9);
    EXPECT_NEAR(plain.manager->locationForGlyphAtIndex(0).y, big->ascender(), 1e-9);
}

TEST(TextLayout, LayoutIsMadeOnceUntilTheTextOrTheContainerChanges) {
    TextSystem ts(u"Some words to lay out", {60, kQOTextContainerUnlimited}, 5);
    ts.manager->usedRectForTextContainer(ts.container);
    const size_t passes = ts.manager->_layoutPassCount();
    ts.manager->lineFragmentRectForGlyphAtIndex_effectiveRange(3, nullptr);
    ts.manager->locationForGlyphAtIndex(5);
    EXPECT_EQ(ts.manager->_layoutPassCount(), passes);
    ts.storage->replaceCharactersInRange_withString({0, 4}, QOSTR("More"));
    ts.manager->usedRectForTextContainer(ts.container);
    EXPECT_EQ(ts.manager->_layoutPassCount(), passes + 1);
    ts.container->setSize({90, kQOTextContainerUnlimited});
    ts.manager->usedRectForTextContainer(ts.container);
    EXPECT_EQ(ts.manager->_layoutPassCount(), passes + 2);
    // An edit of one paragraph lays out only that paragraph again: the other is the engine's.
    TextSystem two(u"first paragraph\nsecond paragraph", {300, kQOTextContainerUnlimited}, 5);
    two.manager->usedRectForTextContainer(two.container);
    const uint64_t made = QOTextLayoutCacheGetStatistics().layoutsMade;
    two.storage->replaceCharactersInRange_withString({0, 5}, QOSTR("FIRST"));
    two.manager->usedRectForTextContainer(two.container);
    EXPECT_EQ(QOTextLayoutCacheGetStatistics().layoutsMade, made + 1);
}

TEST(TextLayout, TruncationHidesExactlyTheRangeItReports) {
    const std::u16string name = u"Quarterly results of the northern region, final draft.pdf";
    const double width = 160;
    struct Case {
        QOLineBreakMode mode;
        bool atStart, atEnd;
    } cases[] = {{kQOLineBreakByTruncatingHead, true, false},
                 {kQOLineBreakByTruncatingMiddle, false, false},
                 {kQOLineBreakByTruncatingTail, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TextSystem ts(name, {width, kQOTextContainerUnlimited}, 0, Attributes(c.mode));
        ASSERT_EQ(ts.manager->_fragments().size(), 1u);
        const QORange hidden = ts.manager->truncatedGlyphRangeInLineFragmentForGlyphAtIndex(0);
        ASSERT_NE(hidden.location, static_cast<QOUInteger>(kQONotFound));
        ASSERT_GT(hidden.length, 0u);
        EXPECT_EQ(hidden.location == 0, c.atStart);
        EXPECT_EQ(QOMaxRange(hidden) == name.size(), c.atEnd);
        // What shows is the text without the hidden range, and an ellipsis in its place: it is as
        // wide as that text measured on its own.
        std::u16string shown = name.substr(0, hidden.location) + u"\u2026" + name.substr(QOMaxRange(hidden));
        const QORect used = ts.manager->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(0, nullptr);
        EXPECT_NEAR(used.size.width, Width(shown), 0.5);
        EXPECT_LE(used.size.width, width + 1e-6);
        // The hidden glyphs draw nothing; the first carries the ellipsis.
        for (size_t i = hidden.location + 1; i < QOMaxRange(hidden); ++i)
            EXPECT_TRUE(ts.manager->propertyForGlyphAtIndex(i) & QOGlyphPropertyNull) << i;
        EXPECT_FALSE(ts.manager->propertyForGlyphAtIndex(hidden.location) & QOGlyphPropertyNull);
    }
    // Text that fits is not truncated.
    TextSystem fits(u"Short.pdf", {width, kQOTextContainerUnlimited}, 0,
                    Attributes(kQOLineBreakByTruncatingMiddle));
    EXPECT_EQ(fits.manager->truncatedGlyphRangeInLineFragmentForGlyphAtIndex(0).location,
              static_cast<QOUInteger>(kQONotFound));
}

TEST(TextLayout, SelectionRectanglesComeOnePerDirectionRun) {
    const std::u16string text = u"abc \u05D0\u05D1\u05D2 def";
    TextSystem ts(text, {400, kQOTextContainerUnlimited}, 0);
    QOUInteger count = 0;
    const QORect* rects =
        ts.manager->rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
            {0, text.size()}, {0, text.size()}, ts.container, &count);
    std::vector<QORect> all(rects, rects + count);
    // Left to right, right to left, left to right: three stretches side by side, not overlapping.
    ASSERT_EQ(all.size(), 3u);
    std::sort(all.begin(), all.end(),
              [](const QORect& a, const QORect& b) { return a.origin.x < b.origin.x; });
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(QORectGetMaxX(all[i - 1]), all[i].origin.x + 0.01);
    double total = 0;
    for (const QORect& r : all)
        total += r.size.width;
    EXPECT_NEAR(total, ts.manager->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(0, nullptr).size.width,
                0.5);
    // Inside the right-to-left run: one rectangle.
    rects = ts.manager->rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
        {4, 2}, {4, 2}, ts.container, &count);
    EXPECT_EQ(count, 1u);
    // A range that runs past a line's end reaches the fragment's end.
    TextSystem lines(u"one\ntwo", {200, kQOTextContainerUnlimited}, 5);
    rects = lines.manager->rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
        {1, 4}, {1, 4}, lines.container, &count);
    ASSERT_GE(count, 2u);
    EXPECT_NEAR(QORectGetMaxX(rects[0]), 200 - 5, 0.01);
}

TEST(TextLayout, InsertionPointsNeverFallInsideComposedCharacters) {
    // e + combining acute, a surrogate pair, a flag (two pairs), Hangul jamo.
    const std::u16string text = u"e\u0301x\U0001F600y\U0001F1EB\U0001F1F7z\u1100\u1161";
    TextSystem ts(text, {400, kQOTextContainerUnlimited}, 0);
    const std::vector<size_t> boundaries = {0, 2, 3, 5, 6, 10, 11, 13};
    const QORect used = ts.manager->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(0, nullptr);
    for (double x = -2; x < used.size.width + 4; x += 0.5) {
        const size_t i =
            ts.manager->characterIndexForPoint_inTextContainer_fractionOfDistanceBetweenInsertionPoints(
                {x, 5}, ts.container, nullptr);
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), i), boundaries.end())
            << "x " << x << " gives " << i;
    }
    // Later units of a cluster have no advance of their own.
    double advance = -1;
    for (size_t i : {1, 4, 7, 9}) {
        ts.manager->_fragments();
        const auto& f = ts.manager->_fragments().front();
        f.layout->positionOfIndex(i, &advance);
        EXPECT_EQ(advance, 0) << i;
        EXPECT_TRUE(ts.manager->propertyForGlyphAtIndex(i) & QOGlyphPropertyNonBaseCharacter) << i;
    }
}

TEST(TextLayout, AttachmentsTakeTheirCellsSize) {
    QOStrong<QOImage> image = QOStrong<QOImage>::Adopt((new QOImage)->initWithSize({20, 30}));
    QOStrong<QOTextAttachment> attachment = QOStrong<QOTextAttachment>::Adopt((new QOTextAttachment)->init());
    attachment->setImage(image.get());
    TextSystem ts(u"ab", {300, kQOTextContainerUnlimited}, 0);
    QOStrong<QOMutableAttributedString> item = QOStrong<QOMutableAttributedString>::Adopt(
        (new QOMutableAttributedString)
            ->initWithAttributedString(QOTextAttachment::attributedStringWithAttachment(attachment.get())));
    item->addAttribute_value_range(QOFontAttributeName, Font(), {0, 1});
    ts.storage->insertAttributedString_atIndex(item.get(), 1);
    EXPECT_EQ(ts.manager->attachmentSizeForGlyphAtIndex(1), (QOSize{20, 30}));
    EXPECT_EQ(ts.manager->attachmentSizeForGlyphAtIndex(0), (QOSize{-1, -1}));
    // The box sits on the baseline: the line is at least as high above it as the box.
    EXPECT_GE(ts.manager->locationForGlyphAtIndex(0).y, 30 - 1e-9);
    const double a = ts.manager->locationForGlyphAtIndex(1).x, b = ts.manager->locationForGlyphAtIndex(2).x;
    EXPECT_NEAR(b - a, 20, 0.01);
}

TEST(TextLayout, WhiteSpaceIsElasticAndSeparatorsAreControlCharacters) {
    TextSystem ts(u"a b\u00A0c\td\n", {300, kQOTextContainerUnlimited}, 0);
    EXPECT_TRUE(ts.manager->propertyForGlyphAtIndex(1) & QOGlyphPropertyElastic);
    EXPECT_FALSE(ts.manager->propertyForGlyphAtIndex(3) & QOGlyphPropertyElastic); // no-break space
    EXPECT_TRUE(ts.manager->propertyForGlyphAtIndex(5) & QOGlyphPropertyControlCharacter);
    EXPECT_TRUE(ts.manager->propertyForGlyphAtIndex(7) & QOGlyphPropertyControlCharacter);
    EXPECT_EQ(ts.manager->propertyForGlyphAtIndex(0), 0);
}

TEST(TextLayout, EqualAttributeDictionariesMadeApartMeasureOnce) {
    // Cells made anew build their own dictionaries: the second of two equal ones finds the text
    // the first measured.
    const std::u16string text = u"Shared style, measured once 7f3a";
    auto measure = [&](QODictionary* attrs) {
        QOStrong<QOAttributedString> s = QOStrong<QOAttributedString>::Adopt(
            (new QOAttributedString)
                ->initWithString_attributes(QOString::stringWithCharacters(text.data(), text.size()), attrs));
        return s->size();
    };
    QOColor* red = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    QOColor* otherRed = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    const QOSize first = measure(
        QODictionary::dictionaryWithPairs({{QOFontAttributeName, Font()}, {QOForegroundColorAttributeName, red}}));
    const uint64_t made = QOTextLayoutCacheGetStatistics().layoutsMade;
    const QOSize again = measure(
        QODictionary::dictionaryWithPairs({{QOFontAttributeName, Font()}, {QOForegroundColorAttributeName, red}}));
    EXPECT_EQ(QOTextLayoutCacheGetStatistics().layoutsMade, made);
    EXPECT_EQ(again.width, first.width);
    EXPECT_EQ(again.height, first.height);
    // Another colour object is another style (what is drawn may differ); its size is the same.
    const QOSize other = measure(QODictionary::dictionaryWithPairs(
        {{QOFontAttributeName, Font()}, {QOForegroundColorAttributeName, otherRed}}));
    EXPECT_EQ(other.width, first.width);
    // Another font measures anew.
    const QOSize bigger = measure(QODictionary::dictionaryWithPairs(
        {{QOFontAttributeName, QOFont::systemFontOfSize(Font()->pointSize() * 2)}, {QOForegroundColorAttributeName, red}}));
    EXPECT_GT(bigger.width, first.width);
}
