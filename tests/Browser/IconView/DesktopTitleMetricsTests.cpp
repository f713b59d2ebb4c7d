// Desktop title metrics: lines kept within the limit, the last kept line truncated over the
// available width to the end of the text (keeping each run's attributes and an isolated name
// isolated), trailing white space trimmed, the insets by alignment, the setters' change answers;
// and the sizing functions: the records' clamps, the title width between spacing 0 and 100, the
// title lines, the even ideal size, the icon frame and the font cache keyed by the font alone.
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Graphics/QOTextLayout.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOTextAttachment.h"
#include "Shared/Casts.h"
#include "Tags/TagImages.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Returned as a raw pointer that the tests don't own. One test below compares fonts by pointer, so
// it relies on repeated calls for 12 points giving the same object.
QOFont* MetricsTitleFont() {
    return TitleFontOfSize(12);
}

// Builds the title with the same attribute function the desktop titles use. No paragraph style is
// given, so `centered` alone decides the alignment, and with it the horizontal inset the metrics
// take (4 when centred, 2 otherwise).
TQORef<QOAttributedString> MetricsTitle(const std::u16string& text, bool centered = true,
                                        QOFont* font = MetricsTitleFont()) {
    TQORef<QODictionary> attributes =
        DesktopTitleAttributes(font, QOColor::labelColor(), nullptr, nullptr, centered);
    return AdoptQORef((new QOAttributedString)
                          ->initWithString_attributes(
                              QOString::stringWithCharacters(text.data(), text.size()), attributes.get()));
}

// Copies the string one UTF-16 unit at a time, so an index into the result is the same index that
// the metrics' character ranges use and `substr` can be given a range's location directly.
std::u16string MetricsText(const QOAttributedString* s) {
    std::u16string out;
    for (size_t i = 0; i < s->length(); ++i)
        out.push_back(s->string()->characterAtIndex(i));
    return out;
}

// Checks what must hold after every calculation.
void ExpectMetricsConsistent(const TDesktopTitleMetrics& m, size_t length) {
    // The three vectors are parallel, one entry per kept line. A failed ASSERT here leaves this
    // helper before the loop indexes them, but the calling test carries on.
    ASSERT_EQ(m.fLineFrames.size(), m.fLineGlyphRanges.size());
    ASSERT_EQ(m.fLineFrames.size(), m.fLineCharRanges.size());
    EXPECT_LE(m.fLineFrames.size(), m.fMaxLines);
    for (size_t i = 0; i < m.fLineFrames.size(); ++i) {
        EXPECT_LE(QOMaxRange(m.fLineCharRanges[i]), length);
        // Lines join without a gap: one ending at 20 is followed by one starting at 20. A space at
        // which a line broke therefore stays in the earlier line's range, even though the frame is
        // measured without it.
        if (i > 0) {
            EXPECT_EQ(m.fLineCharRanges[i].location, QOMaxRange(m.fLineCharRanges[i - 1]));
        }
        EXPECT_GT(m.fLineFrames[i].size.width, 0);
    }
    // The flag and the second layout manager must appear and go together. Code that draws the last
    // line can then test either of them.
    EXPECT_EQ(m.fIsTruncatingLastLine, m.TruncatedLayoutManager() != nullptr);
    if (m.fIsTruncatingLastLine) {
        // The truncated line stands for the whole remainder, so its range reaches the end of the
        // text, including the characters that the ellipsis hides.
        EXPECT_EQ(QOMaxRange(m.fLineCharRanges.back()), length);
    }
}

// How many lines the text takes at the width without a limit.
size_t MetricsNaturalLines(const std::u16string& text, double width) {
    // The limit of 1000 is far above what the short test titles need, so the wrapped line count
    // comes back untruncated. Tests use that count to choose limits just at and just below it.
    TDesktopTitleMetrics m;
    m.SetAttrString(MetricsTitle(text).get());
    m.SetMaxTextWidth(width);
    m.SetMaxLines(1000);
    m.Calculate();
    return m.fLineFrames.size();
}

TEST(DesktopTitleMetrics, NothingIsKeptForAnEmptyTitleOrNoLines) {
    QOAutoreleasePool pool;
    struct Case {
        std::u16string text;
        uint64_t maxLines;
        double width;
    };
    const Case cases[] = {
        {u"", 2, 100},           // empty
        {u"Report.txt", 0, 100}, // no line allowed
        {u"Report.txt", 2, 0},   // no width
        {u"Report.txt", 2, -5},  // a negative width
        {u"Report.txt", 2, 8},   // the insets (4 on each side) leave nothing
    };
    // All five rows must end the same way: no frames, no truncation, no second layout manager and
    // a zero used frame. The width of 8 is the boundary for a centred title, since 8 - 2 * 4 = 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxLines) + " lines, width " + std::to_string(c.width));
        TDesktopTitleMetrics m;
        m.SetAttrString(MetricsTitle(c.text).get());
        m.SetMaxLines(c.maxLines);
        m.SetMaxTextWidth(c.width);
        m.Calculate();
        EXPECT_TRUE(m.fLineFrames.empty());
        EXPECT_FALSE(m.fIsTruncatingLastLine);
        EXPECT_EQ(m.TruncatedLayoutManager(), nullptr);
        EXPECT_EQ(m.fUsedTextFrame, QOZeroRect);
    }
    // Calculating with no string and no width set must also work. The font size then falls back to
    // the system's, while the line height stays 0 because there is no title to measure.
    TDesktopTitleMetrics empty;
    empty.Calculate();
    EXPECT_EQ(empty.FontSize(), QOFont::systemFontSize());
    EXPECT_EQ(empty.LineHeight(), 0);
    EXPECT_TRUE(empty.fLineFrames.empty());
}

TEST(DesktopTitleMetrics, ExactlyTheLimitIsKeptWholeAndOneMoreLineTruncatesTheLastToTheEnd) {
    QOAutoreleasePool pool;
    const std::u16string text = u"Quarterly report draft with comments from everyone.txt";
    const double width = 90;
    const size_t lines = MetricsNaturalLines(text, width);
    // At least three natural lines are needed so that `lines - 1`, 2 and 1 all lie below the
    // natural count and must truncate. With exactly three, `lines - 1` and 2 are the same limit,
    // which does no harm.
    ASSERT_GE(lines, 3u);
    for (size_t limit : {lines, lines - 1, size_t(2), size_t(1)}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        TDesktopTitleMetrics m;
        m.SetAttrString(MetricsTitle(text).get());
        m.SetMaxTextWidth(width);
        m.SetMaxLines(limit);
        m.Calculate();
        ExpectMetricsConsistent(m, text.size());
        ASSERT_EQ(m.fLineFrames.size(), limit);
        // The boundary case: a text that takes exactly the allowed number of lines is not
        // truncated, and its last wrapped line already ends at the end of the text.
        if (limit == lines) {
            EXPECT_FALSE(m.fIsTruncatingLastLine);
            EXPECT_EQ(QOMaxRange(m.fLineCharRanges.back()), text.size());
            continue;
        }
        ASSERT_TRUE(m.fIsTruncatingLastLine);
        // The last line spans the available width and stands for all the rest of the text.
        const QORect& last = m.fLineFrames.back();
        EXPECT_EQ(last.origin.x, m.fAvailableTextFrame.origin.x);
        EXPECT_EQ(last.size.width, m.fAvailableTextFrame.size.width);
        // The glyph range is extended like the character range, up to the glyph count of the whole
        // title's layout and not that of the truncated line's own layout.
        EXPECT_EQ(QOMaxRange(m.fLineGlyphRanges.back()), m.LayoutManager()->numberOfGlyphs());
        EXPECT_EQ(m.fUsedTextFrame.size.width, m.fAvailableTextFrame.size.width);
        // Its own storage holds exactly that text, truncated in the middle on one line.
        QOTextStorage* truncated = m.fTruncatedTextStorage.get();
        ASSERT_NE(truncated, nullptr);
        // Index 0 of the truncated storage is the last kept line's first character, not the
        // title's. An index taken from one must be shifted by that line's location before it is
        // used in the other.
        EXPECT_EQ(MetricsText(truncated), text.substr(m.fLineCharRanges.back().location));
        auto* style = qo_cast<QOParagraphStyle>(
            truncated->attribute_atIndex_effectiveRange(QOParagraphStyleAttributeName, 0, nullptr));
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->lineBreakMode(), kQOLineBreakByTruncatingMiddle);
        EXPECT_EQ(m.fTruncatedTextContainer->size().width, m.fAvailableTextFrame.size.width);
        EXPECT_EQ(m.fTruncatedTextContainer->size().height, last.size.height);
        QOLayoutManager* lm = m.TruncatedLayoutManager();
        // The hidden range is counted from the start of the truncated line. Starting above 0 and
        // ending before the length means that text shows on both sides of the ellipsis, which is
        // what truncation in the middle promises.
        const QORange hidden = lm->truncatedGlyphRangeInLineFragmentForGlyphAtIndex(0);
        ASSERT_NE(hidden.location, static_cast<QOUInteger>(kQONotFound));
        EXPECT_GT(hidden.location, 0u);
        EXPECT_LT(QOMaxRange(hidden), truncated->length());
    }
    // Without truncation again, the truncated line's objects go.
    TDesktopTitleMetrics m;
    m.SetAttrString(MetricsTitle(text).get());
    m.SetMaxTextWidth(width);
    m.SetMaxLines(1);
    m.Calculate();
    ASSERT_NE(m.TruncatedLayoutManager(), nullptr);
    // The same object goes from one line back to the full count. The true answer marks it for
    // calculation, and the next Calculate must drop the storage and layout manager left from the
    // truncated state.
    EXPECT_TRUE(m.SetMaxLines(lines));
    m.Calculate();
    EXPECT_EQ(m.TruncatedLayoutManager(), nullptr);
    EXPECT_EQ(m.fTruncatedTextStorage.get(), nullptr);
}

// The truncated line keeps every run's own attributes under the first character's style made
// truncating, and a style changed after it was seen is taken as it is now.
TEST(DesktopTitleMetrics, TheTruncatedLineKeepsItsRunsAndFollowsAChangedStyle) {
    QOAutoreleasePool pool;
    // The head is 28 units and the tail 35, so the small font covers 0 to 27 and the large one 28
    // to 62. The indexes checked below are both ends and the two sides of that border: 0, 27, 28
    // and 62.
    const std::u16string head = u"Quarterly report draft with ";
    const std::u16string tail = u"comments from everyone and more.txt";
    const std::u16string text = head + tail;
    TQORef<QOMutableParagraphStyle> style = AdoptQORef((new QOMutableParagraphStyle)->init());
    style->setLineBreakMode(kQOLineBreakByWordWrapping);
    style->setAlignment(kQOTextAlignmentCenter);
    QOFont* large = TitleFontOfSize(14);
    // Both dictionaries are made while the style is centred, so a centred request keeps this very
    // style object instead of copying it. The alignment set later in the loop then reaches both
    // runs without building the dictionaries again.
    TQORef<QODictionary> small = DesktopTitleAttributes(MetricsTitleFont(), QOColor::labelColor(),
                                                        style.get(), nullptr, true);
    TQORef<QODictionary> big =
        DesktopTitleAttributes(large, QOColor::labelColor(), style.get(), nullptr, true);
    auto makeTitle = [&] {
        TQORef<QOMutableAttributedString> title = AdoptQORef(
            (new QOMutableAttributedString)
                ->initWithString_attributes(QOString::stringWithCharacters(text.data(), text.size()),
                                            small.get()));
        // Setting the attributes replaces those of the small run over the tail, which leaves two
        // runs that differ in font and share one paragraph style.
        title->setAttributes_range(big.get(), {head.size(), tail.size()});
        return title;
    };
    for (QOTextAlignment alignment : {kQOTextAlignmentCenter, kQOTextAlignmentRight}) {
        SCOPED_TRACE("alignment " + std::to_string(int(alignment)));
        // The second round changes the style object that the first round already used. An answer
        // remembered by the style's identity would still be centred and fail the alignment check
        // below.
        style->setAlignment(alignment);
        TQORef<QOMutableAttributedString> title = makeTitle();
        TDesktopTitleMetrics m;
        m.SetAttrString(title.get());
        m.SetMaxTextWidth(90);
        m.SetMaxLines(1);
        m.Calculate();
        ASSERT_TRUE(m.fIsTruncatingLastLine);
        QOTextStorage* truncated = m.fTruncatedTextStorage.get();
        // With one line allowed, the truncated line begins at 0 and holds the whole text, so the
        // same index can be read in the title and in the truncated storage. The ASSERT guards that
        // before the indexes are used.
        ASSERT_EQ(MetricsText(truncated), text);
        for (size_t i : {size_t(0), head.size() - 1, head.size(), text.size() - 1}) {
            SCOPED_TRACE("index " + std::to_string(i));
            // Fonts are compared as objects: the run must carry the very font of the title, not an
            // equal one made again.
            EXPECT_EQ(truncated->attribute_atIndex_effectiveRange(QOFontAttributeName, i, nullptr),
                      title->attribute_atIndex_effectiveRange(QOFontAttributeName, i, nullptr));
            auto* shown = qo_cast<QOParagraphStyle>(
                truncated->attribute_atIndex_effectiveRange(QOParagraphStyleAttributeName, i, nullptr));
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->lineBreakMode(), kQOLineBreakByTruncatingMiddle);
            EXPECT_EQ(shown->alignment(), alignment);
        }
        // The title's own style is left as it was.
        EXPECT_EQ(style->lineBreakMode(), kQOLineBreakByWordWrapping);
    }
}

TEST(DesktopTitleMetrics, AnIsolatedNameKeepsItsIsolationOnTheTruncatedLine) {
    QOAutoreleasePool pool;
    // Some under the C locale with UTF-8.
    const char* saved = std::setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the string returned by an earlier one, so the name is
    // copied before the locale is changed.
    const std::string restore = saved ? saved : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::u16string name = u"Quarterly report draft with comments from everyone";
    const std::u16string ext(kExtensionIsolationPrefix);
    const std::u16string tag(kTagCircleAndIsolationPrefix);
    // `lines` is the limit given to the metrics. `isolated` says whether the truncated line is
    // expected to get the isolation prefix in front of its text.
    struct Case {
        std::u16string text;
        uint64_t lines;
        bool isolated;
    };
    const Case cases[] = {
        {ext + name + u"\u2069.txt", 2, true},
        {tag + name + u"\u2069.txt", 2, true},
        {tag + name + u"\u2069.txt", 1, true}, // the first line already begins with the prefix
        {name + u".txt", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, prefix " +
                     std::to_string(c.text.size() - name.size()));
        TDesktopTitleMetrics m;
        m.SetAttrString(MetricsTitle(c.text).get());
        m.SetMaxTextWidth(90);
        m.SetMaxLines(c.lines);
        m.Calculate();
        // The ranges count the title's own characters, so they must still end at the title's
        // length although the truncated storage may be longer by the added prefix.
        ExpectMetricsConsistent(m, c.text.size());
        ASSERT_TRUE(m.fIsTruncatingLastLine);
        const std::u16string rest = c.text.substr(m.fLineCharRanges.back().location);
        const std::u16string shown = MetricsText(m.fTruncatedTextStorage.get());
        // A plain name gets nothing added: its truncated line is exactly the remainder of the
        // title.
        if (!c.isolated) {
            EXPECT_EQ(shown, rest);
            continue;
        }
        // When the last line starts inside the name, the opening mark stayed on an earlier line
        // and the remainder holds just the closing U+2069. The extension prefix opens the
        // isolation again. It is used for tagged titles too, so the tag circle is not repeated,
        // and it also goes before a remainder that already begins with the title's prefix.
        EXPECT_EQ(shown, ext + rest);
        QOTextStorage* s = m.fTruncatedTextStorage.get();
        // The added characters must take the title's font. Index 0 lies in the prefix, and its
        // font has to be the same object as the one found at index 2.
        EXPECT_EQ(s->attribute_atIndex_effectiveRange(QOFontAttributeName, 0, nullptr),
                  s->attribute_atIndex_effectiveRange(QOFontAttributeName, 2, nullptr));
    }
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, restore.c_str());
}

// The lines of a title as a wrapped layout of the whole text gives them, with the last kept line
// laid out again on its own, truncated in the middle: what the metrics must show, however many
// layouts they make for it.
struct SeparateLineTitle {
    // Ranges in the title. Once truncated, the last one is lengthened to the end of the text,
    // while its entry in `heights` stays that of the wrapped line.
    std::vector<QORange> lines;
    std::vector<double> heights;
    bool truncated = false;
    // Counted from the start of the last line's own text, not from the title's. Stays at not found
    // when the title fits.
    QORange hidden{static_cast<QOUInteger>(kQONotFound), 0};
    QORect restUsed{};
    // The x position of each glyph of the truncated line, in glyph order; empty when nothing was
    // truncated.
    std::vector<double> restPositions;
};

TQORef<QOLayoutManager> TitleTestLayoutManager(QOTextStorage* storage, double width) {
    TQORef<QOLayoutManager> manager = AdoptQORef((new QOLayoutManager)->init());
    manager->setTypesetterBehavior(QOTypesetterBehavior_10_2_WithCompatibility);
    // Font leading and padding both enter the numbers that the tests compare exactly. With no
    // padding, a line may use the full width given, and the height of 1e7 keeps the container from
    // limiting the number of lines.
    manager->setUsesFontLeading(false);
    TQORef<QOTextContainer> container = AdoptQORef((new QOTextContainer)->initWithSize({width, 1e7}));
    container->setLineFragmentPadding(0);
    manager->addTextContainer(container.get());
    storage->addLayoutManager(manager.get());
    return manager;
}

// Needs `maxLines` of at least 1, since the last kept line is read when the limit is passed. Glyph
// and character indexes are used as the same numbers, so the texts given here must lay out as one
// glyph per character.
SeparateLineTitle LayOutTitleWithSeparateLastLine(const std::u16string& text, double available, size_t maxLines) {
    SeparateLineTitle out;
    TQORef<QOAttributedString> title = MetricsTitle(text);
    TQORef<QOTextStorage> whole = AdoptQORef((new QOTextStorage)->init());
    whole->setAttributedString(title.get());
    TQORef<QOLayoutManager> lm = TitleTestLayoutManager(whole.get(), available);
    size_t restStart = text.size();
    for (size_t g = 0; g < text.size();) {
        QORange r{0, 0};
        const QORect used = lm->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(g, &r);
        // An empty range would leave `g` where it is and the loop would never end.
        if (r.length == 0) break;
        // The test comes before the line is stored, so truncation is found by meeting one line
        // more than allowed. With a limit of 2, the third line sets the flag and the remainder
        // starts at the second line's location.
        if (out.lines.size() == maxLines) {
            out.truncated = true;
            restStart = out.lines.back().location;
            break;
        }
        out.lines.push_back(r);
        out.heights.push_back(used.size.height);
        g = QOMaxRange(r);
    }
    if (!out.truncated) return out;
    // The wrapped range ended at the line break; now it stands for everything up to the end of the
    // text, as the metrics report it.
    out.lines.back().length = text.size() - restStart;
    TQORef<QOMutableParagraphStyle> style = AdoptQORef((new QOMutableParagraphStyle)->init());
    style->setAlignment(kQOTextAlignmentCenter);
    style->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
    TQORef<QOMutableAttributedString> rest = AdoptQORef(static_cast<QOMutableAttributedString*>(
        title->attributedSubstringFromRange({restStart, text.size() - restStart})->mutableCopy()));
    // One style over the whole remainder, centred like the title it came from. Without the
    // alignment the glyph positions would not match those of the metrics.
    rest->addAttribute_value_range(QOParagraphStyleAttributeName, style.get(), {0, rest->length()});
    TQORef<QOTextStorage> own = AdoptQORef((new QOTextStorage)->init());
    own->setAttributedString(rest.get());
    TQORef<QOLayoutManager> restManager = TitleTestLayoutManager(own.get(), available);
    out.hidden = restManager->truncatedGlyphRangeInLineFragmentForGlyphAtIndex(0);
    // Asked of the separate layout, whose storage holds nothing but the remainder, so glyph 0 is
    // the first glyph of the truncated line.
    out.restUsed = restManager->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(0, nullptr);
    for (size_t i = 0; i < own->length(); ++i)
        out.restPositions.push_back(restManager->locationForGlyphAtIndex(i).x);
    return out;
}

TEST(DesktopTitleMetrics, TheLinesAndTruncationAreThoseOfASeparateLastLineWithOneLayoutForSimpleText) {
    QOAutoreleasePool pool;
    struct Case {
        std::u16string text;
        size_t maxLines;
        uint64_t layouts; // made for a truncated title
    };
    const Case cases[] = {
        {u"Quarterly report draft with comments from everyone.txt", 2, 1},
        {u"Quarterly report draft with comments from everyone.txt", 1, 1},
        {u"Quarterly report draft with comments from everyone.txt", 3, 1},
        {u"R\u00E9sum\u00E9 of the na\u00EFve approach to cr\u00E8me br\u00FBl\u00E9e 2023.pdf", 2, 1},
        {u"IMG_20230512_134501_with_a_very_long_camera_name.JPG", 2, 1},
        {u"short.txt", 2, 1},
        // Left to the separate line: text whose script or direction could carry over from the
        // line before (known before laying out), and trailing white space, which hangs when
        // wrapped (known after the layout in place, which is then made again whole).
        {u"\u65E5\u8A18 \u5199\u771F \u4F1A\u8B70\u8CC7\u6599 \u65E5\u8A18 \u5199\u771F final 2023 draft.pdf", 2, 2},
        {u"\u05D3\u05D5\u05D7 \u05E8\u05D1\u05E2\u05D5\u05E0\u05D9 with comments from everyone.txt", 2, 2},
        {u"Quarterly report draft with comments from everyone   ", 2, 3},
    };
    const double width = 90;
    for (const Case& c : cases) {
        // Each UTF-16 unit is narrowed to a char, so titles outside ASCII look garbled in a
        // failure message. The checks themselves don't use this string.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + ", " + std::to_string(c.maxLines) + " lines");
        // An empty cache makes the count start from nothing. Otherwise a layout left by an earlier
        // row with the same text could be reused and the number made would come out too low.
        QOTextLayoutCacheFlush();
        const uint64_t before = QOTextLayoutCacheGetStatistics().layoutsMade;
        TDesktopTitleMetrics m;
        m.SetAttrString(MetricsTitle(c.text).get());
        m.SetMaxTextWidth(width);
        m.SetMaxLines(c.maxLines);
        m.Calculate();
        // Layout may be put off until somebody asks for it. Forcing the truncated line's layout
        // here brings its cost into the count before the statistics are read.
        if (QOLayoutManager* t = m.TruncatedLayoutManager()) t->ensureLayoutForTextContainer(m.fTruncatedTextContainer.get());
        const uint64_t made = QOTextLayoutCacheGetStatistics().layoutsMade - before;
        ExpectMetricsConsistent(m, c.text.size());

        // Flushed again so that the expected values are laid out afresh and not taken from what
        // the metrics have just put in the cache.
        QOTextLayoutCacheFlush();
        // The reference gets the width left after the insets: 90 - 2 * 4 = 82 for these centred
        // titles. Laid out at 90, it would break lines at other places.
        const SeparateLineTitle want = LayOutTitleWithSeparateLastLine(c.text, m.fAvailableTextFrame.size.width, c.maxLines);
        ASSERT_EQ(m.fIsTruncatingLastLine, want.truncated);
        ASSERT_EQ(m.fLineCharRanges.size(), want.lines.size());
        for (size_t i = 0; i < want.lines.size(); ++i) {
            EXPECT_EQ(m.fLineCharRanges[i].location, want.lines[i].location) << "line " << i;
            EXPECT_EQ(m.fLineCharRanges[i].length, want.lines[i].length) << "line " << i;
            EXPECT_EQ(m.fLineFrames[i].size.height, want.heights[i]) << "line " << i;
        }
        if (!want.truncated) {
            EXPECT_EQ(made, 1u);
            continue;
        }
        // One layout means the last line was truncated in place. Two are the whole title plus the
        // separate line. Three are the attempt in place, the whole title made again, and the
        // separate line.
        EXPECT_EQ(made, c.layouts);
        QOLayoutManager* t = m.TruncatedLayoutManager();
        const QORange hidden = t->truncatedGlyphRangeInLineFragmentForGlyphAtIndex(0);
        EXPECT_NE(hidden.location, static_cast<QOUInteger>(kQONotFound));
        // Both ranges are relative to the truncated line, whichever way it was laid out, so they
        // can be compared without shifting.
        EXPECT_EQ(hidden.location, want.hidden.location);
        EXPECT_EQ(hidden.length, want.hidden.length);
        const QORect used = t->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(0, nullptr);
        EXPECT_DOUBLE_EQ(used.origin.x, want.restUsed.origin.x);
        EXPECT_DOUBLE_EQ(used.size.width, want.restUsed.size.width);
        EXPECT_DOUBLE_EQ(used.size.height, want.restUsed.size.height);
        // The counts must agree first, since the loop reads both sides by the same glyph index.
        ASSERT_EQ(t->numberOfGlyphs(), want.restPositions.size());
        for (size_t i = 0; i < want.restPositions.size(); ++i)
            EXPECT_DOUBLE_EQ(t->locationForGlyphAtIndex(i).x, want.restPositions[i]) << "glyph " << i;
    }
}

TEST(DesktopTitleMetrics, TrailingSpacesAreTrimmedAndALineOfSpacesKeepsItsRectangle) {
    QOAutoreleasePool pool;
    // Uses titles that are not centred, so trimmed white space at the end can't move the line's
    // origin and the padded and bare frames can be compared directly.
    auto frames = [](const std::u16string& text, double width) {
        TDesktopTitleMetrics m;
        m.SetAttrString(MetricsTitle(text, false).get());
        m.SetMaxTextWidth(width);
        m.SetMaxLines(3);
        m.Calculate();
        ExpectMetricsConsistent(m, text.size());
        return m.fLineFrames;
    };
    const std::vector<QORect> bare = frames(u"Notes", 200);
    ASSERT_EQ(bare.size(), 1u);
    for (const std::u16string& padded : {std::u16string(u"Notes   "), std::u16string(u"Notes \t ")}) {
        const std::vector<QORect> f = frames(padded, 200);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_NEAR(f[0].size.width, bare[0].size.width, 0.01);
        EXPECT_NEAR(f[0].origin.x, bare[0].origin.x, 0.01);
    }
    // A wrapped first line ends in the space it broke at: measured without it.
    const std::vector<QORect> wrapped = frames(u"Notes Notes", std::ceil(bare[0].size.width) + 10);
    // The width is the bare word's rounded up plus 10, and the two insets of 2 leave at least 6 to
    // spare: room for one word but not for both.
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_NEAR(wrapped[0].size.width, bare[0].size.width, 0.01);
    // Only spaces: the whole used rectangle.
    TDesktopTitleMetrics spaces;
    spaces.SetAttrString(MetricsTitle(u"     ", false).get());
    spaces.SetMaxTextWidth(200);
    // No line limit was set, so the default of one line applies. Trimming would leave nothing of
    // this title, and a frame without width would break the rule that each kept line has a
    // positive one.
    spaces.Calculate();
    ASSERT_EQ(spaces.fLineFrames.size(), 1u);
    const QORect used =
        spaces.LayoutManager()->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(0, nullptr);
    EXPECT_GT(spaces.fLineFrames[0].size.width, 0);
    EXPECT_DOUBLE_EQ(spaces.fLineFrames[0].size.width, used.size.width);
}

TEST(DesktopTitleMetrics, TheInsetFollowsTheAlignmentAndTheSettersAnswerChanges) {
    QOAutoreleasePool pool;
    TQORef<QOMutableParagraphStyle> right = AdoptQORef((new QOMutableParagraphStyle)->init());
    right->setAlignment(kQOTextAlignmentRight);
    struct Case {
        const char* name;
        QOParagraphStyle* style;
        bool centered;
        double inset;
    };
    const Case cases[] = {
        {"centred", nullptr, true, 4},
        {"natural", nullptr, false, 2},
        {"right", right.get(), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQORef<QODictionary> a =
            DesktopTitleAttributes(MetricsTitleFont(), QOColor::labelColor(), c.style, nullptr, c.centered);
        TQORef<QOAttributedString> s =
            AdoptQORef((new QOAttributedString)->initWithString_attributes(QOSTR("Budget"), a.get()));
        TDesktopTitleMetrics m;
        EXPECT_TRUE(m.SetAttrString(s.get()));
        EXPECT_TRUE(m.SetMaxTextWidth(100));
        m.Calculate();
        EXPECT_EQ(m.fAvailableTextFrame.origin.x, c.inset);
        // The inset is taken from both sides: 100 - 2 * 4 = 92 for the centred title and 100 - 2 *
        // 2 = 96 for the others.
        EXPECT_EQ(m.fAvailableTextFrame.size.width, 100 - 2 * c.inset);
        ASSERT_EQ(m.fLineFrames.size(), 1u);
        EXPECT_GE(m.fLineFrames[0].origin.x, c.inset);
        // The small allowance covers floating-point rounding in a right-aligned line that ends
        // exactly at the inset.
        EXPECT_LE(QORectGetMaxX(m.fLineFrames[0]), 100 - c.inset + 1e-9);
    }
    // Equal inputs answer false and leave the title as it was calculated.
    TDesktopTitleMetrics m;
    TQORef<QOAttributedString> s = MetricsTitle(u"Budget");
    EXPECT_TRUE(m.SetAttrString(s.get()));
    // A different string object with equal text and attributes: the comparison is by value, so
    // setting the same title again costs no new calculation.
    EXPECT_FALSE(m.SetAttrString(MetricsTitle(u"Budget").get()));
    // None of these three was set before, so the false answers also fix the defaults: one line, 4
    // for centred titles and 2 for aligned ones.
    EXPECT_FALSE(m.SetMaxLines(1));
    EXPECT_FALSE(m.SetCenteredHorizontalInset(4));
    EXPECT_FALSE(m.SetAlignedHorizontalInset(2));
    EXPECT_TRUE(m.SetMaxTextWidth(100));
    m.Calculate();
    EXPECT_FALSE(m.fNeedsCalculation);
    EXPECT_FALSE(m.SetMaxTextWidth(100));
    EXPECT_FALSE(m.fNeedsCalculation);
    // An inset counts as an input like the text or the width: changing it makes the calculated
    // frames stale until the next Calculate, which then moves the available frame to 10.
    EXPECT_TRUE(m.SetCenteredHorizontalInset(10));
    EXPECT_TRUE(m.fNeedsCalculation);
    m.Calculate();
    EXPECT_EQ(m.fAvailableTextFrame.origin.x, 10);
    EXPECT_EQ(m.FontSize(), 12);
    EXPECT_GT(m.LineHeight(), 0);
}

TEST(DesktopTitleAttributes, StylesAreKeptWhenTheyFitAndCopiedOtherwise) {
    QOAutoreleasePool pool;
    TQORef<QOMutableParagraphStyle> wrapCentred = AdoptQORef((new QOMutableParagraphStyle)->init());
    wrapCentred->setAlignment(kQOTextAlignmentCenter);
    TQORef<QODictionary> kept =
        DesktopTitleAttributes(MetricsTitleFont(), QOColor::labelColor(), wrapCentred.get(), nullptr, true);
    // Compares pointers: a style that already has the wanted alignment is put into the dictionary
    // as it is, which lets later changes to it show through.
    EXPECT_EQ(kept->objectForKey(QOParagraphStyleAttributeName), wrapCentred.get());
    EXPECT_EQ(kept->objectForKey(QOSTR("QOOriginalFont")), MetricsTitleFont());
    // Without a shadow the key is left out altogether.
    EXPECT_EQ(kept->objectForKey(QOShadowAttributeName), nullptr);
    TQORef<QOShadow> shadow = DesktopPrimaryFontShadow();
    // The same centred style, now asked for a title that is not centred. It no longer fits, so the
    // dictionary gets a copy with natural alignment.
    TQORef<QODictionary> natural = DesktopTitleAttributes(MetricsTitleFont(), QOColor::labelColor(),
                                                          wrapCentred.get(), shadow.get(), false);
    auto* style = qo_cast<QOParagraphStyle>(natural->objectForKey(QOParagraphStyleAttributeName));
    ASSERT_NE(style, nullptr);
    EXPECT_NE(style, wrapCentred.get());
    EXPECT_EQ(style->alignment(), kQOTextAlignmentNatural);
    EXPECT_EQ(wrapCentred->alignment(), kQOTextAlignmentCenter); // the given style is untouched
    EXPECT_EQ(natural->objectForKey(QOShadowAttributeName), shadow.get());
    // A subtitle keeps the centre alignment of the given style but has its line break mode
    // replaced by truncation in the middle.
    TQORef<QODictionary> subtitle =
        DesktopSubtitleAttributes(MetricsTitleFont(), QOColor::labelColor(), wrapCentred.get(), nullptr);
    style = qo_cast<QOParagraphStyle>(subtitle->objectForKey(QOParagraphStyleAttributeName));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->lineBreakMode(), kQOLineBreakByTruncatingMiddle);
    EXPECT_EQ(style->alignment(), kQOTextAlignmentCenter);
}

TEST(DesktopTitleSizing, RecordsAreClampedAsTheyAreRead) {
    struct Case {
        // `raw` is the stored number and the others are what each clamp makes of it. A raw 3 gives
        // 5, 4 and 3. A raw 500 is cut to 100 for the width alone, while the minimum and the pad
        // pass it through. Zero and negative numbers end at 5, 4 and 1.
        int64_t raw, width, minimum, pad;
    };
    const Case cases[] = {
        {3, 5, 4, 3}, {500, 100, 500, 100}, {0, 5, 4, 1}, {-7, 5, 4, 1}, {20, 20, 20, 20}, {1, 5, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(ClampDesktopTitleWidthInCharacters(c.raw), c.width);
        EXPECT_EQ(ClampDesktopTitleMinimumWidthInCharacters(c.raw), c.minimum);
        EXPECT_EQ(ClampDesktopTitlePad(c.raw), c.pad);
    }
}

TEST(DesktopTitleSizing, TheTitleWidthGrowsFromTheMinimumAtSpacing0ToTheFullWidthAt100) {
    QOAutoreleasePool pool;
    QOFont* font = TitleFontOfSize(12);
    QOFont* subtitle = SubtitleFontOfTitleSize(12);
    EXPECT_EQ(subtitle->pointSize(), 10);
    EXPECT_EQ(SubtitleFontOfTitleSize(10)->pointSize(), 9);
    // The pair is height first, then character width. This height is not rounded: rounding comes
    // after it has been multiplied by the number of lines.
    const auto [lh, cw] = CalculateDesktopLineHeightAndCharWidth(font, false, true);
    ASSERT_GT(cw, 0);
    ASSERT_GT(lh, 0);
    const double subtitleHeight =
        std::ceil(CalculateDesktopLineHeightAndCharWidth(subtitle, true, true).first);
    const QOSize icon{32, 32}, minimum{16, 16};
    struct Case {
        double spacing;
        double width; // without the pad, before rounding up
    };
    // Defaults: 20 characters, 4 at spacing 0.
    const Case cases[] = {{0, 4 * cw}, {50, 4 * cw + 16 * cw / 2}, {100, 20 * cw}, {150, 20 * cw}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        double maxTitleWidth = 0;
        const QOSize size = CalculateDesktopMaxTextSize(font, subtitle, icon, minimum, c.spacing, true, true,
                                                        true, &maxTitleWidth);
        // The title is never narrower than the icon with its margin, here 32 + 32 / 8 = 36. A
        // narrow font at spacing 0 can thus give 36 instead of its 4 characters.
        const double w = std::max(c.width, icon.width + 32 / 8.0);
        // The 1 is the default pad, added after rounding up. A width of 36 therefore gives 37, and
        // a maximum title width of 43.
        EXPECT_DOUBLE_EQ(size.width, 1 + std::ceil(w));
        EXPECT_DOUBLE_EQ(maxTitleWidth, size.width + 6);
        // Title and subtitle heights are rounded up separately and then added. Rounding the sum
        // once could come out one less.
        EXPECT_DOUBLE_EQ(size.height,
                         std::ceil(lh * MaxTitleLines(icon, minimum, c.spacing, true)) + subtitleHeight);
    }
    // A wide icon under its title widens the title to the icon and its margin.
    const QOSize wide =
        CalculateDesktopMaxTextSize(font, subtitle, {512, 128}, minimum, 0, true, true, false, nullptr);
    // The margin is an eighth of the icon's longer side, 512 / 8 = 64, so the width is 577. At
    // spacing 0 there is one title line, and no subtitle adds to the height.
    EXPECT_DOUBLE_EQ(wide.width, 1 + 512 + 64);
    EXPECT_DOUBLE_EQ(wide.height, std::ceil(lh * 1));
    const QOSize none =
        CalculateDesktopMaxTextSize(font, subtitle, icon, minimum, 100, false, false, false, nullptr);
    EXPECT_EQ(none.height, 0);
}

TEST(DesktopTitleSizing, MaxTitleLinesRunFromOneToTwoWithTheSpacing) {
    struct Case {
        double spacing;
        bool onBottom;
        QOSize icon;
        double lines;
    };
    const QOSize minimum{16, 16};
    // From spacing 1 to 26 the lines grow by 1/25 for each step: 13.5 gives 1 + 12.5 / 25 = 1.5,
    // and above 26 it stays at 2. Beside the title, an icon no taller than the minimum gets one
    // line whatever its width, as the 16 × 16 and 64 × 12 rows show at spacing 50.
    const Case cases[] = {
        {0, true, {64, 64}, 1},       {1, true, {64, 64}, 1},   {0.5, true, {64, 64}, 1.02},
        {13.5, true, {64, 64}, 1.5},  {26, true, {64, 64}, 2},  {100, true, {64, 64}, 2},
        {13.5, false, {64, 64}, 1.5}, {50, false, {16, 16}, 1}, {50, false, {64, 12}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spacing) + (c.onBottom ? " bottom" : " beside"));
        EXPECT_NEAR(MaxTitleLines(c.icon, minimum, c.spacing, c.onBottom), c.lines, 1e-12);
    }
}

// The margin used throughout is an eighth of the icon's longer side. For 52 × 66 that is 8.25,
// added to both sides of the size: 60.25 × 74.25.
TEST(DesktopTitleSizing, TheIdealSizeIsEvenAndFollowsTheTextSize) {
    QOAutoreleasePool pool;
    QOFont* font = TitleFontOfSize(12);
    QOFont* subtitle = SubtitleFontOfTitleSize(12);
    const QOSize minimum{16, 16};
    // The icon and its margin alone: 60.25 × 74.25 rounds up to 61 × 75, made even.
    EXPECT_EQ(CalculateDesktopIconViewIdealSize(font, subtitle, {52, 66}, minimum, 50, true, false, false),
              QOMakeSize(62, 76));
    // Under the icon: the title's width, the icon with its margin, 2, the text, the gap (2) and 4.
    double mtw = 0;
    // `mtw` is written by every sizing call that gets its address, so each expectation using it
    // has to come before the next such call.
    const QOSize text =
        CalculateDesktopMaxTextSize(font, subtitle, {64, 64}, minimum, 50, true, true, true, &mtw);
    // Rounds up first, then adds 1 to an odd result: 60.25 becomes 61 and then 62, while 76 stays
    // 76.
    auto even = [](double v) {
        const double c = std::ceil(v);
        return std::fmod(c, 2) == 0 ? c : c + 1;
    };
    const QOSize bottom =
        CalculateDesktopIconViewIdealSize(font, subtitle, {64, 64}, minimum, 50, true, true, true);
    // 72 is the icon's 64 plus its margin of 8. The width comes from the maximum title width,
    // which already allows for the icon and its margin.
    EXPECT_EQ(bottom, QOMakeSize(even(mtw), even(72 + 2 + text.height + 2 + 4)));
    // Beside a taller icon: its margin and 2 more wide; the gap three times below.
    const QOSize besideText =
        CalculateDesktopMaxTextSize(font, subtitle, {64, 64}, minimum, 50, false, true, false, &mtw);
    // The two sit side by side, so the widths add up while the heights take the larger. With a
    // text lower than 72 the height is 72 + 6 = 78.
    EXPECT_EQ(CalculateDesktopIconViewIdealSize(font, subtitle, {64, 64}, minimum, 50, false, true, false),
              QOMakeSize(even(mtw + 72 + 2), even(std::max(besideText.height, 72.0) + 6)));
    // Beside a minimum icon: twice the gap, or half of it when the icon is the taller.
    const QOSize smallText =
        CalculateDesktopMaxTextSize(font, subtitle, {16, 16}, minimum, 50, false, true, true, &mtw);
    // The minimum icon with its margin: 16 + 16 / 8 = 18.
    const double h0 = 18;
    // The icon counts as the taller only when it exceeds the text by more than the gap of 2. A
    // text 15 high gives 18 + 1 = 19, made even as 20; a text 30 high gives 30 + 4 = 34.
    const double extra = h0 > smallText.height + 2 ? 1 : 4;
    EXPECT_EQ(CalculateDesktopIconViewIdealSize(font, subtitle, {16, 16}, minimum, 50, false, true, true),
              QOMakeSize(even(mtw + 18 + 2), even(std::max(smallText.height, h0) + extra)));
}

TEST(DesktopTitleSizing, TheIconFrameSitsByTheTitle) {
    struct Case {
        QOSize bounds, icon;
        bool onBottom, leftToRight;
        QORect frame;
    };
    // Under the icon, x is half the free width rounded down: (101 - 64) / 2 = 18.5 gives 18. The
    // top is a sixteenth of the longer side, also rounded down: 64 gives 4 and 15 gives 0. Beside
    // the title, the icon is centred vertically and stands 2 from the leading edge, which for
    // right to left is 200 - 32 - 2 = 166.
    const Case cases[] = {
        {{100, 120}, {64, 64}, true, true, {{18, 4}, {64, 64}}},
        {{101, 120}, {64, 48}, true, false, {{18, 4}, {64, 48}}},
        {{200, 40}, {32, 32}, false, true, {{2, 4}, {32, 32}}},
        {{200, 41}, {32, 32}, false, false, {{166, 4}, {32, 32}}},
        {{50, 50}, {15, 15}, true, true, {{17, 0}, {15, 15}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateIconFrameInBounds(c.bounds, c.icon, c.onBottom, c.leftToRight), c.frame);
}

TEST(DesktopTitleSizing, TheFontCacheKeepsTheValuesOfTheFirstRequestForAFont) {
    QOAutoreleasePool pool;
    // A size no other test measures, so that this test makes the first request.
    QOFont* font = QOFont::systemFontOfSize(17.25);
    TQORef<QODictionary> title = DesktopTitleAttributes(font, QOColor::labelColor(), nullptr, nullptr, true);
    // Attributes that measure "0" as a wide box (a run of an attachment's size).
    TQORef<QOTextAttachment> attachment = AdoptQORef((new QOTextAttachment)->init());
    attachment->setImage(
        QOImage::imageWithSize_flipped_drawingHandler({60, 40}, false, [](QORect) { return true; }));
    // The attachment goes into a mutable copy, so `title` keeps its plain attributes for the
    // comparison.
    TQORef<QOMutableDictionary> odd = AdoptQORef(static_cast<QOMutableDictionary*>(title->mutableCopy()));
    odd->setObject_forKey(attachment.get(), QOAttachmentAttributeName);

    double plainH = 0, plainW = 0, oddH = 0, oddW = 0;
    // The static function measures without going through the shared cache. If these calls filled
    // it, the plain values would be the first answer and the checks on the shared cache below
    // would fail.
    TFontMetricsCache::CalcLineHeightAndCharWidthForFont(font, title.get(), plainH, plainW);
    TFontMetricsCache::CalcLineHeightAndCharWidthForFont(font, odd.get(), oddH, oddW);
    ASSERT_GT(plainW, 0);
    // The test proves something about the cache key only if the two sets of attributes measure
    // differently, so it stops here when they don't.
    ASSERT_NE(oddW, plainW) << "the attributes measure alike";

    double h = 0, w = 0;
    // The first shared request for this font, made on purpose with the odd attributes, so that
    // their values are the ones stored.
    TFontMetricsCache::Shared().LineHeightAndCharWidthForFont(font, odd.get(), h, w);
    EXPECT_EQ(w, oddW);
    EXPECT_EQ(h, oddH);
    // Later requests, in title or subtitle attributes, read the first answer.
    const auto later = CalculateDesktopLineHeightAndCharWidth(font, true, false);
    EXPECT_EQ(later.second, oddW);
    EXPECT_EQ(later.first, oddH);
    // The plain attributes would measure `plainW`, yet the stored width comes back: the font alone
    // is the key. Whoever asks first for a font therefore decides its values for everyone after.
    TFontMetricsCache::Shared().LineHeightAndCharWidthForFont(font, title.get(), h, w);
    EXPECT_EQ(w, oddW);
}

TEST(DesktopTitleSizing, PlaceholderTagArtKeepsTheRoomOfTheCircles) {
    QOAutoreleasePool pool;
    // No labels give no image at all, so a caller has to expect null here.
    EXPECT_EQ(PlaceholderTagArtForColorIndexes({}, true).get(), nullptr);
    for (const std::vector<int32_t>& labels : {std::vector<int32_t>{2}, std::vector<int32_t>{1, 4, 6}}) {
        TQORef<QOImage> art = PlaceholderTagArtForColorIndexes(labels, true);
        ASSERT_NE(art.get(), nullptr);
        QOSize expected = TagItemCompositeImageSize(kBrowserTagImageSize, labels);
        // The art is 6 wider than the composite of the circles and just as high, for one label as
        // well as for three.
        expected.width += 6;
        EXPECT_EQ(art->size(), expected);
    }
}

} // namespace
