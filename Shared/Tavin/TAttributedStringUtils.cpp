/*
 * Reads attributes out of attributed strings and draws a string in one line's width by truncating
 * just a chosen range of it. The layout step cuts the string into prefix, middle and suffix,
 * measures them and gives the middle what width the other two leave; PositionsForTruncatedInRange
 * then places the three side by side. The result is a plan that holds either a whole string or the
 * three parts with their rectangles, and the drawing functions carry it out.
 */
#include "Shared/Tavin/TAttributedStringUtils.h"

#include "Platform/Object/QONull.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/StSaveQOContextState.h"

#include <cmath>

namespace {

QOObject* AttributeWithLongestRange(const QOAttributedString* string, const QOString* name, size_t index,
                                    QORange* outRange) {
    // A null or empty string accepts whatever index is given and reports an empty range; otherwise
    // the index must lie inside the string.
    if (outRange) *outRange = QORange{0, 0};
    if (!string || string->length() == 0) return nullptr;
    QOObject* value = string->attribute_atIndex_longestEffectiveRange_inRange(name, index, outRange,
                                                                              QORange{0, string->length()});
    // A stored null object counts as no attribute, so the typed readers below answer null for it.
    if (value == QONull::null()) return nullptr;
    return value;
}

QOWritingDirection ResolvedDirection(const QOParagraphStyle* style) {
    QOWritingDirection d = style->baseWritingDirection();
    // Natural is replaced by the platform's default direction, so that callers have a definite
    // side to compute with.
    if (d == QOWritingDirectionNatural) d = QOParagraphStyle::defaultWritingDirectionForLanguage(nullptr);
    return d;
}

QOTextAlignment ResolvedAlignment(const QOParagraphStyle* style) {
    QOTextAlignment a = style->alignment();
    // Natural follows the direction: right for right-to-left text, left otherwise.
    if (a == kQOTextAlignmentNatural)
        a = ResolvedDirection(style) == QOWritingDirectionRightToLeft ? kQOTextAlignmentRight
                                                                      : kQOTextAlignmentLeft;
    return a;
}

// A mutable copy of part of the string whose paragraph styles are left aligned (keeping their
// other settings, and with `mode` when given).
TQORef<QOMutableAttributedString> LeftAlignedPart(const QOAttributedString* string, QORange range,
                                                  const QOLineBreakMode* mode) {
    TQORef<QOAttributedString> sub(string->attributedSubstringFromRange(range));
    // mutableCopy hands over a reference of its own, which is adopted without a further retain.
    auto part = AdoptQORef(static_cast<QOMutableAttributedString*>(sub->mutableCopy()));
    const size_t n = part->length();
    size_t at = 0;
    part->beginEditing();
    while (at < n) {
        QORange run{0, 0};
        QOParagraphStyle* style = ParagraphStyleFromAttributedString(part.get(), at, &run);
        // An empty run would leave `at` where it is and the loop would never end, so the rest of
        // the part is taken.
        if (run.length == 0) run = QORange{at, n - at};
        auto copy = AdoptQORef(style->mutableCopyParagraphStyle());
        // Each part is drawn at a computed position; a centred or right-aligned style would shift
        // the text a second time inside its rectangle.
        copy->setAlignment(kQOTextAlignmentLeft);
        if (mode) copy->setLineBreakMode(*mode);
        part->addAttribute_value_range(QOParagraphStyleAttributeName, copy.get(), run);
        at = run.location + run.length;
    }
    part->endEditing();
    return part;
}

} // namespace

QOParagraphStyle* ParagraphStyleFromAttributedString(const QOAttributedString* string, size_t index,
                                                     QORange* outRange) {
    // A value of another class is treated like a missing one.
    QOParagraphStyle* style = qo_cast<QOParagraphStyle>(
        AttributeWithLongestRange(string, QOParagraphStyleAttributeName, index, outRange));
    if (style) return style;
    if (outRange) *outRange = QORange{0, string ? string->length() : 0};
    // The default style stands in also for a null or empty string, which lets the functions here
    // use the answer without a null test.
    return QOParagraphStyle::defaultParagraphStyle();
}

QOShadow* ShadowFromAttributedString(const QOAttributedString* string, size_t index, QORange* outRange) {
    return qo_cast<QOShadow>(AttributeWithLongestRange(string, QOShadowAttributeName, index, outRange));
}

QOFont* FontFromAttributedString(const QOAttributedString* string, size_t index, QORange* outRange) {
    return qo_cast<QOFont>(AttributeWithLongestRange(string, QOFontAttributeName, index, outRange));
}

QOTextAlignment TextAlignmentFromAttributedString(const QOAttributedString* string, size_t index,
                                                  QORange* outRange) {
    return ResolvedAlignment(ParagraphStyleFromAttributedString(string, index, outRange));
}

TQORef<QOAttributedString> AttrributedStringWithFontColor(QOAttributedString* string, QOColor* color) {
    // Without a colour there is nothing to apply, and the argument itself is returned, not a copy.
    if (!color || !string) return TQORef<QOAttributedString>(string);
    const size_t n = string->length();
    size_t at = 0;
    while (at < n) {
        QORange run{0, 0};
        QOObject* value = string->attribute_atIndex_longestEffectiveRange_inRange(
            QOForegroundColorAttributeName, at, &run, QORange{0, n});
        if (value && value->isEqual(color)) return TQORef<QOAttributedString>(string);
        const size_t next = run.location + run.length;
        // Moves on by at least one character, so the walk ends even if a run does not reach past
        // `at`.
        at = next > at ? next : at + 1;
    }
    // The colour goes onto a copy; the string passed in stays unchanged.
    auto copy = AdoptQORef(static_cast<QOMutableAttributedString*>(string->mutableCopy()));
    copy->addAttribute_value_range(QOForegroundColorAttributeName, color, QORange{0, n});
    return TQORef<QOAttributedString>(copy.get());
}

bool IsTruncatingLineBreakMode(QOLineBreakMode mode) {
    return mode == kQOLineBreakByTruncatingHead || mode == kQOLineBreakByTruncatingTail ||
           mode == kQOLineBreakByTruncatingMiddle;
}

// `o` is the gap on the side where the text starts: the left for left-to-right, the right for
// right-to-left. Take a rectangle at x 0 of width 100 and parts of 30, 45 and 20, 95 in all. Left
// aligned and left-to-right, `o` is 0 and the parts start at 0, 30 and 75; centred, `o` is
// floor(2.5) = 2 and they start at 2, 32 and 77. Left aligned and right-to-left, `o` is 5 and they
// start at 65, 20 and 0, the suffix being leftmost.
TTruncatedInRangePositions PositionsForTruncatedInRange(QORect rect, double wP, double wM, double wS,
                                                        QOTextAlignment alignment,
                                                        QOWritingDirection direction) {
    const double w = wP + wM + wS;
    const bool rtl = direction == QOWritingDirectionRightToLeft;
    double o = 0;
    switch (alignment) {
    case kQOTextAlignmentLeft:
        o = rtl ? rect.size.width - w : 0;
        break;
    case kQOTextAlignmentRight:
        o = !rtl ? rect.size.width - w : 0;
        break;
    case kQOTextAlignmentCenter:
        o = std::floor((rect.size.width - w) / 2);
        break;
    // Other alignments, such as justified, begin at the side where the text starts.
    default:
        o = 0;
        break;
    }
    TTruncatedInRangePositions p;
    if (!rtl) {
        p.xP = rect.origin.x + o;
        p.xM = p.xP + wP;
        p.xS = p.xM + wM;
    } else {
        p.xP = rect.origin.x + rect.size.width - wP - o;
        p.xM = p.xP - wM;
        p.xS = p.xM - wS;
    }
    return p;
}

TTruncatedInRangeLayout LayoutAttrStringTruncatedInRange(const QOAttributedString* string, QORect rect,
                                                         QORange range, QOLineBreakMode fallbackMode) {
    TTruncatedInRangeLayout plan;
    if (!string) return plan;
    // The style at the first character speaks for the whole string: its mode, alignment and
    // direction steer the layout.
    QOParagraphStyle* style = ParagraphStyleFromAttributedString(string, 0);
    const QOLineBreakMode own = style->lineBreakMode();
    // A wrapping or clipping string is not cut up; the plan carries it whole and the range plays
    // no part.
    if (!IsTruncatingLineBreakMode(own)) {
        plan.whole = const_cast<QOAttributedString*>(string);
        plan.prefixRect = rect;
        return plan;
    }

    const size_t n = string->length();
    if (range.location > n) range.location = n;
    // Comparing with n - location avoids a sum that could overflow. With n = 10, {8, 5} becomes
    // {8, 2} and {12, 3} becomes {10, 0}.
    if (range.length > n - range.location) range.length = n - range.location;
    // Widened to full composed characters, so that no cut separates a letter from its combining
    // mark; the middle can thus be longer than asked for.
    if (range.length) range = string->string()->rangeOfComposedCharacterSequencesForRange(range);
    plan.middleRange = range;
    const size_t end = range.location + range.length;
    plan.prefix =
        TQORef<QOAttributedString>(LeftAlignedPart(string, QORange{0, range.location}, nullptr).get());
    plan.suffix = TQORef<QOAttributedString>(LeftAlignedPart(string, QORange{end, n - end}, nullptr).get());
    plan.wP = plan.prefix->length() ? plan.prefix->size().width : 0;
    plan.wS = plan.suffix->length() ? plan.suffix->size().width : 0;

    // The width left for the middle: 100 with a prefix of 30 and a suffix of 20 leaves 50. With 70
    // and 40 it is -10, and the string is then truncated as one piece in the fallback mode.
    const double a = rect.size.width - (plan.wP + plan.wS);
    if (a <= 0) {
        auto whole = AdoptQORef(static_cast<QOMutableAttributedString*>(string->mutableCopy()));
        auto fallback = AdoptQORef(new QOMutableParagraphStyle);
        fallback->init();
        fallback->setParagraphStyle(QOParagraphStyle::defaultParagraphStyle());
        fallback->setLineBreakMode(fallbackMode);
        whole->addAttribute_value_range(QOParagraphStyleAttributeName, fallback.get(), QORange{0, n});
        plan.whole = TQORef<QOAttributedString>(whole.get());
        // Cleared so that a plan holds either the whole string or the parts, never both.
        plan.prefix = nullptr;
        plan.suffix = nullptr;
        plan.prefixRect = rect;
        return plan;
    }

    // The truncating mode is set on the middle's runs explicitly, since this is the part that has
    // to give way.
    auto middle = LeftAlignedPart(string, range, &own);
    plan.middleStorage = AdoptQORef(new QOTextStorage);
    plan.middleStorage->initWithAttributedString(middle.get());
    // Storage, container and layout manager are kept in the plan, because the drawing uses them
    // after this function has returned.
    plan.middleContainer = AdoptQORef(new QOTextContainer);
    plan.middleContainer->initWithSize(QOSize{a, rect.size.height});
    // Padding would move the text away from its computed x and take width from it.
    plan.middleContainer->setLineFragmentPadding(0);
    plan.middleLayout = AdoptQORef(new QOLayoutManager);
    plan.middleLayout->init();
    plan.middleLayout->setTypesetterBehavior(QOTypesetterBehavior_10_2_WithCompatibility);
    plan.middleLayout->setUsesFontLeading(false);
    plan.middleLayout->addTextContainer(plan.middleContainer.get());
    plan.middleStorage->addLayoutManager(plan.middleLayout.get());
    plan.wM = plan.middleLayout->usedRectForTextContainer(plan.middleContainer.get()).size.width;

    // The suffix is placed by wM, not by the available width `a`, so a short middle leaves no hole
    // before it.
    const TTruncatedInRangePositions p = PositionsForTruncatedInRange(
        rect, plan.wP, plan.wM, plan.wS, ResolvedAlignment(style), ResolvedDirection(style));
    plan.prefixRect = QORect{{p.xP, rect.origin.y}, {plan.wP, rect.size.height}};
    plan.middleRect = QORect{{p.xM, rect.origin.y}, {plan.wM, rect.size.height}};
    plan.suffixRect = QORect{{p.xS, rect.origin.y}, {plan.wS, rect.size.height}};
    return plan;
}

void DrawAttrStringTruncatedInRange(const QOAttributedString* string, QORect rect, QORange range) {
    // The string's own line break mode serves as the fallback.
    DrawAttrStringTruncatedInRange(string, rect, range,
                                   ParagraphStyleFromAttributedString(string, 0)->lineBreakMode());
}

void DrawAttrStringTruncatedInRange(const QOAttributedString* string, QORect rect, QORange range,
                                    QOLineBreakMode fallbackMode) {
    TTruncatedInRangeLayout plan = LayoutAttrStringTruncatedInRange(string, rect, range, fallbackMode);
    if (plan.whole) {
        plan.whole->drawInRect(rect);
        return;
    }
    // A null string yields a plan with neither a whole nor parts; leaving here keeps the null
    // prefix and suffix from being used.
    if (!plan.middleLayout) return;
    if (plan.prefix->length()) plan.prefix->drawInRect(plan.prefixRect);
    {
        // Limits the clip to the middle: the state is restored at the end of this block, before
        // the suffix is drawn outside that rectangle.
        StSaveQOContextState saved;
        if (QOGraphicsContext* context = QOGraphicsContext::currentContext())
            GXContextClipToRect(context->GXContext(), plan.middleRect);
        const QORange glyphs = plan.middleLayout->glyphRangeForTextContainer(plan.middleContainer.get());
        plan.middleLayout->drawGlyphsForGlyphRange_atPoint(glyphs, plan.middleRect.origin);
    }
    if (plan.suffix->length()) plan.suffix->drawInRect(plan.suffixRect);
}
