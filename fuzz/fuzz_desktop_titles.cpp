// Desktop titles, whose texts are names from the file system: any name, width, line limit and
// insets through the title metrics. The kept lines stay within the limit, their character and
// glyph ranges inside the text, in order without overlapping (a line with nothing to show is
// skipped); their frames are finite and positive
// and lie within the text's used frame; a truncated last line spans the available width, covers
// the rest of the text and gets its own one-line layout holding exactly that text (isolated when
// the title is), truncated in the middle; an untruncated title keeps nothing of one. The title
// and the bubble draw without fault.
//
// Input: line 0 the maximum width, line 1 the line limit (0 to 7), line 2 the centred inset,
// line 3 the aligned inset, line 4 "c" for a centred title (else natural), line 5 "t" for a
// tag-circle prefix, "e" for an isolated name, line 6 the name (the rest of the lines joined by
// line feeds, so that paragraph breaks reach the layout too).
#include "support/FuzzSupport.h"

#include "Browser/IconView/RV_TDesktopTitleLayoutManager.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Shared/Casts.h"

#include <cmath>
#include <string>

namespace {

std::u16string DesktopTitleFuzzText(const QOAttributedString* s) {
    std::u16string out;
    for (size_t i = 0; i < s->length(); ++i)
        out.push_back(s->string()->characterAtIndex(i));
    return out;
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    const double width = double(rovanfuzz::Number(lines[0]) % 2000);
    const uint64_t maxLines = uint64_t(std::labs(rovanfuzz::Number(lines[1])) % 8);
    const double centredInset = double(rovanfuzz::Number(lines[2]) % 200);
    const double alignedInset = double(rovanfuzz::Number(lines[3]) % 200);
    const bool centred = lines[4] == "c";
    std::u16string text;
    if (lines[5] == "t") text = kTagCircleAndIsolationPrefix;
    if (lines[5] == "e") text = kExtensionIsolationPrefix;
    for (size_t i = 6; i < lines.count(); ++i) {
        if (i > 6) text.push_back(u'\n');
        text += rovanfuzz::Units(lines[i]);
    }
    if (text.size() > 2000) text.resize(2000);

    TQORef<QODictionary> attributes = DesktopTitleAttributes(
        TitleFontOfSize(12), QOColor::labelColor(), nullptr, DesktopPrimaryFontShadow().get(), centred);
    TQORef<QOAttributedString> title =
        AdoptQORef((new QOAttributedString)
                       ->initWithString_attributes(QOString::stringWithCharacters(text.data(), text.size()),
                                                   attributes.get()));
    TDesktopTitleMetrics m;
    m.SetAttrString(title.get());
    m.SetMaxTextWidth(width);
    m.SetMaxLines(maxLines);
    m.SetCenteredHorizontalInset(centredInset);
    m.SetAlignedHorizontalInset(alignedInset);
    m.Calculate();

    const size_t n = m.fLineFrames.size();
    QO_FATAL_CHECK(n == m.fLineGlyphRanges.size() && n == m.fLineCharRanges.size(),
                   "the line vectors differ in length");
    QO_FATAL_CHECK(n <= maxLines, "more lines than the limit: " + std::to_string(n));
    const QORect available = m.fAvailableTextFrame;
    for (size_t i = 0; i < n; ++i) {
        const QORange c = m.fLineCharRanges[i], g = m.fLineGlyphRanges[i];
        QO_FATAL_CHECK(c.length > 0 && QOMaxRange(c) <= text.size(), "a line's range leaves the text");
        QO_FATAL_CHECK(QOMaxRange(g) <= m.LayoutManager()->numberOfGlyphs(), "a glyph range leaves the text");
        // Lines of nothing to show (an empty paragraph) are skipped: order, no overlap.
        QO_FATAL_CHECK(i == 0 || c.location >= QOMaxRange(m.fLineCharRanges[i - 1]),
                       "lines are out of order or overlap at " + std::to_string(i));
        const QORect& f = m.fLineFrames[i];
        QO_FATAL_CHECK(std::isfinite(f.origin.x) && std::isfinite(f.origin.y) && f.size.width > 0 &&
                           f.size.height > 0 && std::isfinite(f.size.width) && std::isfinite(f.size.height),
                       "a line frame is not finite and positive");
        // Within what the layout uses (a cluster wider than the width may stick out of it).
        const QORect ideal = QOOffsetRect(m.fIdealTextFrame, available.origin.x, available.origin.y);
        QO_FATAL_CHECK(i + 1 == n && m.fIsTruncatingLastLine
                           ? true
                           : f.origin.x >= ideal.origin.x - 0.5 &&
                                 QORectGetMaxX(f) <= QORectGetMaxX(ideal) + 0.5,
                       "a line frame leaves the text's used frame");
    }
    if (m.fIsTruncatingLastLine) {
        QO_FATAL_CHECK(n > 0 && n == maxLines, "a truncated title keeps fewer lines than the limit");
        const QORange last = m.fLineCharRanges.back();
        QO_FATAL_CHECK(QOMaxRange(last) == text.size(), "the truncated line does not cover the rest");
        QO_FATAL_CHECK(m.fLineFrames.back().size.width == available.size.width,
                       "the truncated line does not span the available width");
        QO_FATAL_CHECK(m.TruncatedLayoutManager() && m.fTruncatedTextStorage && m.fTruncatedTextContainer,
                       "a truncated title has no layout of its last line");
        std::u16string rest = text.substr(last.location);
        if (text.starts_with(kExtensionIsolationPrefix) || text.starts_with(kTagCircleAndIsolationPrefix))
            rest.insert(0, kExtensionIsolationPrefix);
        QO_FATAL_CHECK(DesktopTitleFuzzText(m.fTruncatedTextStorage.get()) == rest,
                       "the truncated line holds other text: " + rovanfuzz::Show(rest));
        auto* style = qo_cast<QOParagraphStyle>(m.fTruncatedTextStorage->attribute_atIndex_effectiveRange(
            QOParagraphStyleAttributeName, 0, nullptr));
        QO_FATAL_CHECK(style && style->lineBreakMode() == kQOLineBreakByTruncatingMiddle,
                       "the truncated line does not truncate in the middle");
    } else {
        QO_FATAL_CHECK(!m.TruncatedLayoutManager() && !m.fTruncatedTextStorage && !m.fTruncatedTextContainer,
                       "an untruncated title keeps a truncated line");
        QO_FATAL_CHECK(n == 0 || QOMaxRange(m.fLineCharRanges.back()) <= text.size(),
                       "a line leaves the text");
    }

    // Drawing: the title, its truncated line and its bubble, in a small bitmap.
    GXContextRef gx = GXBitmapContextCreateWithScale(nullptr, 64, 32, 0, 1);
    {
        QOCurrentContextScope scope(gx, true);
        DrawDesktopTitleInFrame(m.LayoutManager(), {{0, 0}, {64, 32}});
        if (m.fIsTruncatingLastLine)
            DrawDesktopTitleInFrame(m.TruncatedLayoutManager(), m.fLineFrames.back());
        const QORect bubble =
            BubbleFrameFromUsedTextFrame(m.fUsedTextFrame, unsigned(m.FontSize()), true, true);
        DrawTitleBubbleImage(bubble, m.fLineFrames, ExtraBubbleHeightForFontSize(unsigned(m.FontSize())),
                             true);
        DrawTitleBubbleImage(bubble, m.fLineFrames, 1, false);
    }
    GXContextRelease(gx);
}
