// From attribute dictionaries to the layout engine, and the measuring and drawing of attributed
// strings and of strings with attributes.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOTextAttachment.h"
#include "Platform/Toolkit/QOTextSystemPrivate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace qo_text {

namespace {

// Reads the dictionary into a spec for the layout engine, a null dictionary giving the default
// one. A value of another kind than its key expects counts as absent, since QOAsKind then yields
// null.
QOTextStyle::Spec SpecOf(const QODictionary* a, bool* hasAttachment) {
    QOTextStyle::Spec spec;
    *hasAttachment = false;
    if (!a) return spec;
    spec.font = QOAsKind<QOFont>(a->objectForKey(QOFontAttributeName));
    spec.color = QOAsKind<QOColor>(a->objectForKey(QOForegroundColorAttributeName));
    spec.shadow = QOAsKind<QOShadow>(a->objectForKey(QOShadowAttributeName));
    if (auto* n = QOAsKind<QONumber>(a->objectForKey(QOMonospacedDigitsAttributeName)))
        spec.monospacedDigits = n->boolValue();
    if (auto* lang = QOAsKind<QOString>(a->objectForKey(QOLanguageAttributeName)))
        spec.language = lang->utf8();
    // The attachment's size is read at the time of the call and becomes part of the spec. The flag
    // tells StyleForAttributes to keep the resulting style out of both caches.
    if (auto* att = QOAsKind<QOTextAttachment>(a->objectForKey(QOAttachmentAttributeName))) {
        spec.isAttachment = true;
        spec.attachmentSize = att->attachmentSize();
        *hasAttachment = true;
    }
    return spec;
}

// The styles of this thread's dictionaries, by identity. The entry holds its dictionary, so the
// address stays the dictionary's while it is a key.
class StyleCache {
public:
    // Reaching this count empties the whole map on the next insert. There is no eviction order to
    // maintain, and the styles still in use are simply looked up again.
    static constexpr size_t kCapacity = 4096;
    // The pointer is borrowed from the entry and lasts only until an insert clears the map, so a
    // caller that keeps the style must take its own reference.
    QOTextStyle* find(const QODictionary* d) {
        auto it = fMap.find(d);
        return it == fMap.end() ? nullptr : it->second.style.get();
    }
    void insert(const QODictionary* d, QOStrong<QOTextStyle> style) {
        if (fMap.size() >= kCapacity) fMap.clear();
        // emplace leaves an existing entry alone, so this counts on the caller having missed in
        // find first. The const_cast is there to hold a reference to the dictionary.
        fMap.emplace(d, Entry{const_cast<QODictionary*>(d), std::move(style)});
    }

private:
    struct Entry {
        QOStrong<QODictionary> dictionary;
        QOStrong<QOTextStyle> style;
    };
    std::unordered_map<const QODictionary*, Entry> fMap;
};

// The styles of this thread by what they are made of, so that equal dictionaries (a cell made
// anew builds its own) share one style, and with it the text layouts cached for that style. The
// style holds its colour and shadow, so their addresses stay theirs while it is a key.
class SpecCache {
public:
    static constexpr size_t kCapacity = 1024;
    // Returns a strong reference, so the style outlives a later clearing of the map. An empty
    // result means no style was made from an equal spec.
    QOStrong<QOTextStyle> find(const QOTextStyle::Spec& spec) const {
        auto it = fMap.find(KeyOf(spec));
        return it == fMap.end() ? QOStrong<QOTextStyle>() : it->second;
    }
    void insert(const QOTextStyle::Spec& spec, QOStrong<QOTextStyle> style) {
        if (fMap.size() >= kCapacity) fMap.clear();
        fMap.emplace(KeyOf(spec), std::move(style));
    }

private:
    // Font, colour and shadow are compared by address, the language by its text. Two equal colours
    // held in different objects therefore make two keys, which costs a second style but never
    // mixes styles up. The attachment fields are not part of the key, so a style with an
    // attachment must not be stored here: it would answer for plain text with the same font and
    // colour.
    struct Key {
        const void* font;
        const void* color;
        const void* shadow;
        bool monospacedDigits;
        double kern;
        std::string language;
        bool operator==(const Key& o) const {
            return font == o.font && color == o.color && shadow == o.shadow &&
                   monospacedDigits == o.monospacedDigits && kern == o.kern && language == o.language;
        }
    };
    // Hashes the same fields that operator== compares. A field added to Key belongs in the
    // comparison, in this hash and in KeyOf alike.
    struct KeyHash {
        size_t operator()(const Key& k) const {
            size_t h = std::hash<const void*>()(k.font);
            h = h * 31 + std::hash<const void*>()(k.color);
            h = h * 31 + std::hash<const void*>()(k.shadow);
            h = h * 31 + std::hash<double>()(k.kern) + (k.monospacedDigits ? 1 : 0);
            return h * 31 + std::hash<std::string>()(k.language);
        }
    };
    static Key KeyOf(const QOTextStyle::Spec& s) {
        return {s.font, s.color, s.shadow, s.monospacedDigits, s.kern, s.language};
    }
    std::unordered_map<Key, QOStrong<QOTextStyle>, KeyHash> fMap;
};

} // namespace

// Finds a style in up to four steps, cheapest first: the last dictionary asked for, the cache by
// dictionary address, the cache by spec, and at last a new style. All the caches are thread_local,
// so they need no lock, and each thread builds its own styles.
QOStrong<QOTextStyle> StyleForAttributes(const QODictionary* attributes) {
    if (!attributes || attributes->count() == 0) return QOTextStyle::defaultStyle();
    // A mutable dictionary can change its contents while its address stays the same, so it is
    // never looked up or stored by address. It still shares styles through the spec, which is read
    // anew on each call.
    const bool cacheable = !attributes->isMutable();
    thread_local StyleCache sCache;
    // The rows of a list ask for one dictionary after another: the last answer first (held, so
    // the address stays the dictionary's).
    thread_local QOStrong<QODictionary> sLastDictionary;
    thread_local QOStrong<QOTextStyle> sLastStyle;
    if (cacheable && attributes == sLastDictionary.get()) return sLastStyle;
    if (cacheable)
        if (QOTextStyle* s = sCache.find(attributes)) {
            // Dictionary and style are replaced together, because the shortcut above answers with
            // sLastStyle whenever the address matches sLastDictionary.
            sLastDictionary = const_cast<QODictionary*>(attributes);
            sLastStyle = s;
            return s;
        }
    bool hasAttachment = false;
    const QOTextStyle::Spec spec = SpecOf(attributes, &hasAttachment);
    thread_local SpecCache sSpecs;
    // For an attachment the lookup is skipped and a new style is made on every call, so a changed
    // attachment size shows up in the next layout.
    QOStrong<QOTextStyle> style = hasAttachment ? QOStrong<QOTextStyle>() : sSpecs.find(spec);
    if (!style) {
        style = QOStrong<QOTextStyle>::Adopt(QOTextStyle::newWithSpec(spec));
        if (!hasAttachment) sSpecs.insert(spec, style);
    }
    // An immutable dictionary can still hold an attachment whose size changes, so attachments stay
    // out of the address cache too.
    if (cacheable && !hasAttachment) {
        sCache.insert(attributes, style);
        sLastDictionary = const_cast<QODictionary*>(attributes);
        sLastStyle = style;
    }
    return style;
}

// Returns a borrowed pointer: the style belongs to the dictionary, or is the shared default when
// the dictionary is null or has no paragraph style.
QOParagraphStyle* ParagraphStyleOf(const QODictionary* attributes) {
    if (attributes)
        if (auto* p = QOAsKind<QOParagraphStyle>(attributes->objectForKey(QOParagraphStyleAttributeName)))
            return p;
    return QOParagraphStyle::defaultParagraphStyle();
}

QOTextParagraph ParagraphSettings(const QOParagraphStyle* style) {
    if (!style) style = QOParagraphStyle::defaultParagraphStyle();
    // Worked out once for the process, on the first call, so a later change of the user's language
    // does not reach it.
    static const int sUserDirection =
        QOParagraphStyle::defaultWritingDirectionForLanguage(nullptr) == QOWritingDirectionRightToLeft ? 1
                                                                                                       : 0;
    QOTextParagraph p;
    p.lineBreakMode = style->lineBreakMode();
    p.alignment = style->alignment();
    // The engine's direction is -1 for natural, 1 for right to left and 0 for left to right. With
    // -1, naturalDirection carries the user's direction along.
    p.direction = style->baseWritingDirection() == QOWritingDirectionNatural       ? -1
                  : style->baseWritingDirection() == QOWritingDirectionRightToLeft ? 1
                                                                                   : 0;
    p.naturalDirection = sUserDirection;
    return p;
}

std::vector<Paragraph> SplitParagraphs(std::u16string_view text) {
    std::vector<Paragraph> out;
    SplitParagraphs(text, out);
    return out;
}

// Fills out with start, end and next start for each paragraph, the separator lying between the
// last two. For "a\r\nb" that is {0, 1, 3} and {3, 4, 4}. There is always at least one entry:
// empty text gives {0, 0, 0}, and "a\n" gives {0, 1, 2} and {2, 2, 2}.
void SplitParagraphs(std::u16string_view text, std::vector<Paragraph>& out) {
    out.clear();
    size_t start = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (!IsParagraphSeparator(text[i])) continue;
        size_t next = i + 1;
        // A carriage return followed by a line feed is one separator; taken singly they would
        // produce an extra empty paragraph.
        if (text[i] == u'\r' && next < n && text[next] == u'\n') ++next;
        out.push_back({start, i, next});
        start = next;
        // The loop's own increment brings i to next, past the whole separator.
        i = next - 1;
    }
    // The last paragraph: the text after the last separator (empty after a trailing one).
    out.push_back({start, n, n});
}

// Cuts the string's attribute runs to the range from start to end. The output runs hold lengths,
// not positions, and bare style pointers, so keep must live as long as runs is used. Only runs is
// cleared here; the caller clears keep.
void RunsFor(const QOAttributedString* string, size_t start, size_t end, std::vector<QOTextRun>& runs,
             std::vector<QOStrong<QOTextStyle>>& keep) {
    runs.clear();
    const auto& list = string->_runs();
    if (start >= end) {
        // An empty paragraph is measured in the attributes around it.
        const size_t n = string->length();
        QODictionary* d = nullptr;
        // At the very end of the text there is no character at start, so the one before it is
        // asked: for "a\n" the empty second paragraph takes the attributes of the separator. An
        // empty string has no runs to index and gets the default style.
        if (n) d = list[string->_runIndexAt(start < n ? start : n - 1)].attributes.get();
        keep.push_back(StyleForAttributes(d));
        runs.push_back({0, keep.back().get()});
        return;
    }
    // Each stored run ends where the next begins. With runs ending at 3 and 8, the range 2 to 6
    // gives lengths 1 and 3, which add up to the 4 characters of the range.
    for (size_t i = string->_runIndexAt(start); i < list.size(); ++i) {
        const size_t s = std::max(start, i ? list[i - 1].end : 0);
        const size_t e = std::min(end, list[i].end);
        if (s >= e) break;
        keep.push_back(StyleForAttributes(list[i].attributes.get()));
        // The pointer is to the style object, not to the slot in keep, so it stays good when keep
        // grows and moves its elements.
        runs.push_back({e - s, keep.back().get()});
    }
}

QOTextRendering RenderingForCurrentContext() {
    return QOTextRenderingForContext(QOGraphicsContext::currentContext());
}

// Lays out each paragraph by itself and stacks the results downwards, with top running as the
// height used so far. The parts hold their layouts, so DrawBlock can draw them without laying out
// again. A null string gives an empty block, while an empty one still gives a part with the height
// of its line.
Block LayOutBlock(const QOAttributedString* string, const BlockOptions& options) {
    Block block;
    if (!string) return block;
    const std::u16string_view text = string->string()->view();
    const std::vector<Paragraph> paragraphs = SplitParagraphs(text);
    std::vector<QOTextRun> runs;
    std::vector<QOStrong<QOTextStyle>> keep;
    double top = 0, widest = 0;
    // Without the truncation option, or with a height of zero, maxHeight is ignored and all lines
    // are kept.
    const bool limit = options.truncatesLastLine && options.maxHeight > 0;
    for (size_t pi = 0; pi < paragraphs.size(); ++pi) {
        const Paragraph& p = paragraphs[pi];
        // An empty last paragraph starts at the end of the text, so its settings come from the
        // separator before it, the same character RunsFor falls back to.
        const size_t at = p.start < text.size() ? p.start : (p.start ? p.start - 1 : 0);
        QODictionary* attrs =
            string->length() ? string->attributesAtIndex_effectiveRange(at, nullptr) : nullptr;
        QOTextParagraph settings = ParagraphSettings(ParagraphStyleOf(attrs));
        // A truncating mode must not survive here either, since a single line is laid out at its
        // full length. Paragraph separators still start new lines in this mode.
        if (options.singleLine && settings.lineBreakMode != kQOLineBreakByClipping)
            settings.lineBreakMode = kQOLineBreakByWordWrapping; // no width: nothing wraps
        keep.clear();
        RunsFor(string, p.start, p.end, runs, keep);
        QOTextLayoutOptions lo;
        lo.width = options.singleLine ? 0 : options.width;
        lo.usesFontLeading = options.usesFontLeading;
        // The separator is left out of the text, in step with the runs, which also stop at p.end.
        const std::u16string_view part = text.substr(p.start, p.end - p.start);
        QOStrong<QOTextLayout> layout = QOTextLayout::Make(part, runs, settings, lo, options.rendering);
        size_t shown = layout->lines().size();
        bool last = false;
        if (limit) {
            // The lines that fit below `top`, at least one.
            size_t fit = 0;
            for (const QOTextLayout::Line& l : layout->lines())
                if (top + l.top + l.height() <= options.maxHeight + 1e-6) ++fit;
            // The first paragraph shows a line even when the height is too small for it, so a
            // short rectangle does not come out blank.
            if (fit == 0 && block.parts.empty()) fit = 1;
            if (fit == 0) break;
            // Only now is it known how many lines fit, so the paragraph is laid out a second time
            // with that count as its maximum, and its last line is truncated. No paragraph after
            // it is laid out.
            if (fit < shown) {
                lo.maximumLines = fit;
                lo.truncatesLastLine = true;
                layout = QOTextLayout::Make(part, runs, settings, lo, options.rendering);
                shown = std::min(fit, layout->lines().size());
                last = true;
            }
        }
        double height = 0, width = 0;
        for (size_t i = 0; i < shown; ++i) {
            height += layout->lines()[i].height();
            width = std::max(width, layout->lines()[i].width);
        }
        block.parts.push_back({layout, p.start, top, shown});
        top += height;
        widest = std::max(widest, width);
        if (last) break;
    }
    block.size = {widest, top};
    // Lines are aligned within the given width, or, without one, within the widest line, so that
    // centred and right-aligned paragraphs line up with each other.
    block.alignWidth = options.width > 0 && !options.singleLine ? options.width : widest;
    return block;
}

// Draws the attachment cells of one line. Attachment indexes count from the start of the
// paragraph, so start is added to look them up in the string.
void DrawAttachments(const QOAttributedString* string, const QOTextLayout& layout, size_t start, size_t line,
                     QOPoint layoutOrigin, double lineX, QOView* view) {
    const auto& attachments = layout.attachments();
    if (attachments.empty()) return;
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    const QOTextLayout::Line& l = layout.lines()[line];
    for (const QOTextLayout::Attachment& a : attachments) {
        if (a.index < l.start || a.index >= l.end) continue;
        // Characters in the line's hidden range are not shown, so their attachments are not drawn
        // either. An empty range hides nothing.
        if (l.hiddenEnd > l.hiddenStart && a.index >= l.hiddenStart && a.index < l.hiddenEnd) continue;
        auto* attachment = QOAsKind<QOTextAttachment>(
            string->attribute_atIndex_effectiveRange(QOAttachmentAttributeName, start + a.index, nullptr));
        if (!attachment || !attachment->attachmentCell()) continue;
        const double x = layoutOrigin.x + lineX + a.rect.origin.x;
        // The rectangle's y counts down from the layout's top, while x counts from the start of
        // the line. For a layout at y 100 and a rectangle at 10 with height 16, the frame starts
        // at 110 in a flipped context and at 74 otherwise, where y names the lower edge.
        const double y = ctx->isFlipped() ? layoutOrigin.y + a.rect.origin.y
                                          : layoutOrigin.y - a.rect.origin.y - a.rect.size.height;
        attachment->attachmentCell()->drawWithFrame_inView({{x, y}, a.rect.size}, view);
    }
}

// Takes origin as the block's top left corner in either orientation; the callers convert their
// points and rectangles to that first.
void DrawBlock(const QOAttributedString* string, const Block& block, QOPoint origin) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    const bool flipped = ctx->isFlipped();
    QOTextLayout::DrawOptions options;
    for (const Block::Part& part : block.parts) {
        const QOPoint at{origin.x, flipped ? origin.y + part.top : origin.y - part.top};
        // The same alignWidth goes to the text and to offsetForLine below, which keeps attachments
        // in place within aligned lines.
        part.layout->drawLines(at, 0, part.lines, options, block.alignWidth);
        for (size_t i = 0; i < part.lines; ++i)
            DrawAttachments(string, *part.layout, part.start, i, at,
                            part.layout->offsetForLine(i, block.alignWidth), nullptr);
    }
}

} // namespace qo_text

// ---------------------------------------------------------------------------------------------
// Attributed strings.

using namespace qo_text;

QOSize QOAttributedString::size() const {
    // The common case, a name in one style: one paragraph, one run, laid out (or found) directly.
    if (fRuns.size() == 1) {
        const std::u16string_view text = fString->view();
        if (std::none_of(text.begin(), text.end(), IsParagraphSeparator)) {
            QODictionary* attrs = fRuns.front().attributes.get();
            QOStrong<QOTextStyle> style = StyleForAttributes(attrs);
            QOTextParagraph settings = ParagraphSettings(ParagraphStyleOf(attrs));
            settings.lineBreakMode = kQOLineBreakByWordWrapping; // no width: nothing wraps
            // Reused between calls to save an allocation. The style pointer left in it afterwards
            // may dangle, which is harmless because it is overwritten before the next use; the
            // local style holds the object during Make.
            thread_local std::vector<QOTextRun> sRuns(1);
            sRuns[0] = {text.size(), style.get()};
            return QOTextLayout::Make(text, sRuns, settings, {})->size();
        }
    }
    BlockOptions o;
    o.singleLine = true;
    return LayOutBlock(this, o).size;
}

QORect QOAttributedString::boundingRectWithSize_options(QOSize size, QOStringDrawingOptions options) const {
    BlockOptions o;
    o.usesFontLeading = (options & QOStringDrawingUsesFontLeading) != 0;
    if (!(options & QOStringDrawingUsesLineFragmentOrigin)) {
        // One line from its baseline: the box reaches a descender below it.
        o.singleLine = true;
        Block b = LayOutBlock(this, o);
        double descent = 0;
        if (!b.parts.empty() && !b.parts.front().layout->lines().empty())
            descent = b.parts.front().layout->lines().front().descent;
        // The origin is on the first baseline with y pointing up: a descent of 4 and a height of
        // 18 give a box from -4 to 14.
        return {{0, -descent}, b.size};
    }
    // A width or height that is zero or negative means no limit in that direction.
    o.width = size.width > 0 ? size.width : 0;
    o.truncatesLastLine = (options & QOStringDrawingTruncatesLastVisibleLine) != 0;
    o.maxHeight = size.height > 0 ? size.height : 0;
    Block b = LayOutBlock(this, o);
    double x = b.parts.empty() ? 0 : INFINITY;
    for (const Block::Part& part : b.parts)
        for (size_t i = 0; i < part.lines; ++i)
            x = std::min(x, part.layout->offsetForLine(i, b.alignWidth));
    if (!std::isfinite(x)) x = 0;
    return {{x, 0}, b.size};
}

void QOAttributedString::drawAtPoint(QOPoint point) const {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    BlockOptions o;
    o.singleLine = true;
    o.rendering = RenderingForCurrentContext();
    Block b = LayOutBlock(this, o);
    // The point is the text's top left corner in a flipped context and its bottom left corner
    // otherwise, where the height has to be added to reach the top. That is why the layout comes
    // first.
    DrawBlock(this, b, ctx->isFlipped() ? point : QOPoint{point.x, point.y + b.size.height});
}

void QOAttributedString::drawInRect(QORect rect) const {
    rect = QORectStandardize(rect);
    // Returning here, and below without a context, comes before the graphics state is saved, so
    // each save keeps its restore.
    if (QORectIsEmpty(rect)) return;
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !ctx->GXContext()) return;
    BlockOptions o;
    o.width = rect.size.width;
    o.rendering = RenderingForCurrentContext();
    Block b = LayOutBlock(this, o);
    GXContextRef gx = ctx->GXContext();
    GXContextSaveGState(gx);
    // No height limit was given to the layout, so the lines that run past the bottom are cut off
    // by this clip.
    GXContextClipToRect(gx, rect);
    DrawBlock(this, b,
              ctx->isFlipped() ? rect.origin : QOPoint{rect.origin.x, rect.origin.y + rect.size.height});
    GXContextRestoreGState(gx);
}

void QOAttributedString::drawWithRect_options(QORect rect, QOStringDrawingOptions options) const {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    BlockOptions o;
    o.usesFontLeading = (options & QOStringDrawingUsesFontLeading) != 0;
    o.rendering = RenderingForCurrentContext();
    const bool flipped = ctx->isFlipped();
    if (!(options & QOStringDrawingUsesLineFragmentOrigin)) {
        o.singleLine = true;
        Block b = LayOutBlock(this, o);
        double ascent = 0;
        if (!b.parts.empty() && !b.parts.front().layout->lines().empty())
            ascent = b.parts.front().layout->lines().front().ascent;
        // Here the rectangle's origin is the first line's baseline and its size is not used. The
        // top lies one ascent above the baseline, which is a smaller y in a flipped context and a
        // larger one otherwise.
        DrawBlock(this, b, {rect.origin.x, flipped ? rect.origin.y - ascent : rect.origin.y + ascent});
        return;
    }
    rect = QORectStandardize(rect);
    o.width = rect.size.width;
    o.truncatesLastLine = (options & QOStringDrawingTruncatesLastVisibleLine) != 0;
    // This height only limits the text together with the truncation option. No clip is set, so
    // without that option lines can be drawn below the rectangle.
    o.maxHeight = rect.size.height;
    Block b = LayOutBlock(this, o);
    DrawBlock(this, b, flipped ? rect.origin : QOPoint{rect.origin.x, rect.origin.y + rect.size.height});
}

// ---------------------------------------------------------------------------------------------
// Strings with one attribute dictionary.

namespace {
// Adopt takes over the reference from new. The functions below use the result as a temporary,
// which lives until their full expression ends, so the string lasts through the measuring or
// drawing.
QOStrong<QOAttributedString> Attributed(const QOString* string, const QODictionary* attributes) {
    return QOStrong<QOAttributedString>::Adopt(
        (new QOAttributedString)->initWithString_attributes(string, attributes));
}
} // namespace

QOSize QOStringSizeWithAttributes(const QOString* string, const QODictionary* attributes) {
    return Attributed(string, attributes)->size();
}

QORect QOStringBoundingRectWithSize_options_attributes(const QOString* string, QOSize size,
                                                       QOStringDrawingOptions options,
                                                       const QODictionary* attributes) {
    return Attributed(string, attributes)->boundingRectWithSize_options(size, options);
}

void QOStringDrawAtPoint_withAttributes(const QOString* string, QOPoint point,
                                        const QODictionary* attributes) {
    Attributed(string, attributes)->drawAtPoint(point);
}

void QOStringDrawInRect_withAttributes(const QOString* string, QORect rect, const QODictionary* attributes) {
    Attributed(string, attributes)->drawInRect(rect);
}

void QOStringDrawWithRect_options_attributes(const QOString* string, QORect rect,
                                             QOStringDrawingOptions options, const QODictionary* attributes) {
    Attributed(string, attributes)->drawWithRect_options(rect, options);
}
