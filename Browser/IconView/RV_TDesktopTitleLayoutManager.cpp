/*
 * Draws icon titles with two layered shadows and builds the filled bubble that goes behind a
 * title's lines. The layout manager lets the platform draw a glyph run and, if the run carries a
 * shadow, draws it again with the tighter one. For the bubble, line rectangles are fitted to the
 * frame, mirrored if needed into a space where y grows downwards, and turned into overlapping
 * subpaths which one fill merges into a single shape. That merging depends on the subpaths sharing
 * one winding direction. The shadows sit in process-wide weak slots, and the padding measured from
 * the larger one is cached per flippedness.
 */
#include "Browser/IconView/RV_TDesktopTitleLayoutManager.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(RV_TDesktopTitleLayoutManager, QOLayoutManager)
QO_END_CLASS

namespace {

// Record 159: the bubble's fixed radii and merge threshold (else they follow the line heights).
bool DesktopTitleBubbleUsesFixedRadii() {
    return RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(159));
}

TQORef<QOShadow> DesktopTitleSharedShadow(TQOWeakPtr<QOShadow>& slot, double dy, double alpha, double blur) {
    // Locking the weak slot yields a strong reference, so the shadow cannot disappear between this
    // test and the return.
    if (TQORef<QOShadow> live = slot.LockRef()) return live;
    TQORef<QOShadow> shadow = AdoptQORef((new QOShadow)->init());
    shadow->setShadowOffset({0, dy});
    shadow->setShadowColor(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, alpha));
    shadow->setShadowBlurRadius(blur);
    // The slot holds the shadow only weakly, so the returned reference is what keeps it alive; a
    // caller that drops it at once makes the next call build a new one.
    slot.ConfigureWeakObject(shadow.get());
    return shadow;
}

} // namespace

TQORef<QOShadow> DesktopPrimaryFontShadow() {
    // Immortal: used until the process ends.
    static auto* sSlot = new TQOWeakPtr<QOShadow>();
    return DesktopTitleSharedShadow(*sSlot, -2, 0.6, 8);
}

TQORef<QOShadow> DesktopSecondaryFontShadow() {
    static auto* sSlot = new TQOWeakPtr<QOShadow>();
    return DesktopTitleSharedShadow(*sSlot, -1, 0.4, 1);
}

QORect DesktopPrimaryFontShadowOffsetAndPadding(bool flipped) {
    static QORect sPadding[2] = {};
    QORect& cached = sPadding[flipped ? 1 : 0];
    // A zero rectangle marks an entry not yet computed. A computed one cannot be zero, because the
    // blur radius of 8 adds to the size.
    if (cached == QOZeroRect) {
        // A unit square is grown by the shadow and its own size of 1 taken off again. Flipped, it
        // becomes (-8, -6, 17, 17), which gives (8, 6, 16, 16): the blur reaches 8 each way and
        // the offset of 2 moves room from the top to the bottom. The temporary shadow reference
        // lives until the end of this statement, so the raw pointer stays valid during the call.
        const QORect r = ExpandRectWithShadow({{0, 0}, {1, 1}}, DesktopPrimaryFontShadow().get(), flipped);
        cached = {{std::fabs(r.origin.x), std::fabs(r.origin.y)}, {r.size.width - 1, r.size.height - 1}};
    }
    return cached;
}

// ---------------------------------------------------------------------------------------------
// The title layout manager.

RV_TDesktopTitleLayoutManager::RV_TDesktopTitleLayoutManager() = default;
RV_TDesktopTitleLayoutManager::~RV_TDesktopTitleLayoutManager() = default;

void RV_TDesktopTitleLayoutManager::showCGGlyphs_positions_count_font_textMatrix_attributes_inContext(
    const QOGlyph* glyphs, const QOPoint* positions, size_t count, QOFont* font,
    const GXAffineTransform& textMatrix, QODictionary* attributes, QOGraphicsContext* context) {
    QOLayoutManager::showCGGlyphs_positions_count_font_textMatrix_attributes_inContext(
        glyphs, positions, count, font, textMatrix, attributes, context);
    // Runs without a shadow are finished after the first pass. A value of another class under the
    // shadow key counts as no shadow.
    if (!attributes || !qo_cast<QOShadow>(attributes->objectForKey(QOShadowAttributeName))) return;
    QOGraphicsContext* ctx = context ? context : QOGraphicsContext::currentContext();
    if (!ctx) return;
    TQORef<QOShadow> secondary = DesktopSecondaryFontShadow();
    // The attributes are changed in a copy, since the caller's dictionary must keep the shadow it
    // came with.
    TQORef<QOMutableDictionary> tight =
        AdoptQORef(static_cast<QOMutableDictionary*>(attributes->mutableCopy()));
    tight->setObject_forKey(secondary.get(), QOShadowAttributeName);
    // Saving and restoring the state confines the tight shadow to this second pass, so later
    // drawing in the context does not inherit it.
    ctx->saveGraphicsState();
    secondary->set();
    // The base class is named explicitly: the copied attributes also hold a shadow, so calling
    // this override again would recurse without end.
    QOLayoutManager::showCGGlyphs_positions_count_font_textMatrix_attributes_inContext(
        glyphs, positions, count, font, textMatrix, tight.get(), ctx);
    ctx->restoreGraphicsState();
}

QORect RV_TDesktopTitleLayoutManager::attachmentFrameAtGlyphIndex_relativeToLineFragment(size_t glyphIndex,
                                                                                         bool relative) {
    QOPoint origin = locationForGlyphAtIndex(glyphIndex);
    // True adds the fragment's origin and so gives a position in the container; false leaves it
    // inside the fragment. A glyph at (12, 14) in a fragment at (0, 20) gives (12, 34) or (12,
    // 14).
    if (relative) {
        const QORect fragment = lineFragmentRectForGlyphAtIndex_effectiveRange(glyphIndex, nullptr);
        origin.x += fragment.origin.x;
        origin.y += fragment.origin.y;
    }
    return {origin, attachmentSizeForGlyphAtIndex(glyphIndex)};
}

QORect RV_TDesktopTitleLayoutManager::attachmentFrameAtCharacterIndex(size_t characterIndex) {
    return attachmentFrameAtCharacterIndex_relativeToLineFragment(characterIndex, false);
}

QORect
RV_TDesktopTitleLayoutManager::attachmentFrameAtCharacterIndex_relativeToLineFragment(size_t characterIndex,
                                                                                      bool relative) {
    const QORange glyphs = glyphRangeForCharacterRange_actualCharacterRange({characterIndex, 1}, nullptr);
    return attachmentFrameAtGlyphIndex_relativeToLineFragment(glyphs.location, relative);
}

QORect RV_TDesktopTitleLayoutManager::attachmentFrameAtCharacterIndex_relativeToLineFragment_inFrame(
    size_t characterIndex, bool relative, QORect frame) {
    return QOOffsetRect(attachmentFrameAtCharacterIndex_relativeToLineFragment(characterIndex, relative),
                        frame.origin.x, frame.origin.y);
}

void DrawDesktopTitleInFrame(QOLayoutManager* layoutManager, QORect frame) {
    if (!layoutManager || !layoutManager->textStorage() || layoutManager->textStorage()->length() == 0)
        return;
    // These settings affect layout, so they precede the glyph count and the drawing. They are not
    // restored and stay in force on the manager after the call.
    layoutManager->setBackgroundLayoutEnabled(false);
    layoutManager->setTypesetterBehavior(QOTypesetterBehavior_10_2_WithCompatibility);
    layoutManager->setUsesFontLeading(false);
    layoutManager->drawGlyphsForGlyphRange_atPoint({0, layoutManager->numberOfGlyphs()}, frame.origin);
}

// ---------------------------------------------------------------------------------------------
// The bubble.

double ExtraBubbleHeightForFontSize(unsigned fontSize) {
    if (fontSize == 10) return 3;
    if (fontSize == 11) return 2;
    if (fontSize >= 12 && fontSize <= 16) return 1;
    return 0;
}

QORect BubbleFrameFromUsedTextFrame(QORect usedTextFrame, unsigned fontSize, bool flipped,
                                    bool includeShadowPadding) {
    // Example: a used frame (10, 0, 50, 14) at font size 12, flipped and with shadow padding,
    // gives (7, 6, 56, 15).
    QORect r{{usedTextFrame.origin.x - 3, usedTextFrame.origin.y},
             {usedTextFrame.size.width + 6, usedTextFrame.size.height}};
    r.size.height += ExtraBubbleHeightForFontSize(fontSize);
    if (includeShadowPadding) r.origin.y += DesktopPrimaryFontShadowOffsetAndPadding(flipped).origin.y;
    // Clamping comes after the widening, so a width of -4 ends as 2 and only one of -6 or less
    // ends as 0.
    r.size.width = std::max(0.0, r.size.width);
    r.size.height = std::max(0.0, r.size.height);
    return r;
}

namespace {

// A rounded rectangle, clockwise in a y-down space (the winding every subpath of the bubble shares,
// so that they add up under the non-zero rule).
void AddTitleBubbleRoundedRect(GXMutablePathRef path, QORect r, double radius) {
    // Written as negated comparisons so that a NaN size is turned away too. It also guarantees
    // that the upper bound of the clamp below is not under its lower bound.
    if (!(r.size.width > 0) || !(r.size.height > 0)) return;
    // Half the shorter side is the most a corner can take: a 40 by 15 rectangle asked for radius
    // 10 gets 7.5, which makes its ends half circles.
    radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
    const double x0 = r.origin.x, y0 = r.origin.y, x1 = QORectGetMaxX(r), y1 = QORectGetMaxY(r);
    // Starts just past the top left corner. Each arc call also draws the straight edge leading up
    // to its corner, so no separate line calls are needed.
    GXPathMoveToPoint(path, nullptr, x0 + radius, y0);
    GXPathAddArcToPoint(path, nullptr, x1, y0, x1, y1, radius);
    GXPathAddArcToPoint(path, nullptr, x1, y1, x0, y1, radius);
    GXPathAddArcToPoint(path, nullptr, x0, y1, x0, y0, radius);
    GXPathAddArcToPoint(path, nullptr, x0, y0, x1, y0, radius);
    GXPathCloseSubpath(path);
}

void AddTitleBubbleRect(GXMutablePathRef path, double x0, double y0, double x1, double y1) {
    // An empty or inverted rectangle is skipped; drawn with its corners swapped on one axis, it
    // would wind the other way and cancel the fill where it overlaps other subpaths.
    if (!(x1 > x0) || !(y1 > y0)) return;
    GXPathMoveToPoint(path, nullptr, x0, y0);
    GXPathAddLineToPoint(path, nullptr, x1, y0);
    GXPathAddLineToPoint(path, nullptr, x1, y1);
    GXPathAddLineToPoint(path, nullptr, x0, y1);
    GXPathCloseSubpath(path);
}

// The concave corner where the side edge x = `edge` of the inner line meets the facing edge
// y = `junction` of the outer one: the quarter disc's complement between them, of `radius`,
// lying on side `h` (+1 right, −1 left) of the edge and side `v` (+1 below, −1 above) of the
// junction. Clockwise like every other subpath.
void AddTitleBubbleFillet(GXMutablePathRef path, double edge, double junction, double h, double v,
                          double radius) {
    if (!(radius > 0)) return;
    const QOPoint corner{edge, junction};
    const QOPoint along{edge + h * radius, junction}; // on the outer line's edge
    const QOPoint down{edge, junction + v * radius};  // on the inner line's edge
    GXPathMoveToPoint(path, nullptr, corner.x, corner.y);
    // The side the fillet lies on decides which leg comes first. Right and below (1, 1) goes along
    // the junction and then returns down the edge; right and above (1, -1) has to start with the
    // edge to stay clockwise.
    if (h * v > 0) {
        GXPathAddLineToPoint(path, nullptr, along.x, along.y);
        // The corner is the point where the two tangents meet, so the arc runs exactly from one
        // leg's end to the other's and bulges towards the corner, leaving a concave outline.
        GXPathAddArcToPoint(path, nullptr, corner.x, corner.y, down.x, down.y, radius);
    } else {
        GXPathAddLineToPoint(path, nullptr, down.x, down.y);
        GXPathAddArcToPoint(path, nullptr, corner.x, corner.y, along.x, along.y, radius);
    }
    GXPathCloseSubpath(path);
}

// An empty list gives the zero rectangle, for which the rounded rectangle adds nothing.
QORect UnionOfTitleLines(const std::vector<QORect>& lines) {
    QORect u = QOZeroRect;
    for (size_t i = 0; i < lines.size(); ++i)
        u = i == 0 ? lines[i] : QOUnionRect(u, lines[i]);
    return u;
}

// The two-line shape in a y-down space where A lies above B.
void AddTwoTitleLines(GXMutablePathRef path, QORect a, QORect b, bool fixedRadii) {
    const double rA = fixedRadii ? 3 : a.size.height / 2;
    const double rB = fixedRadii ? 3 : b.size.height / 2;
    const bool aNarrower = a.size.width < b.size.width;
    const double rN = aNarrower ? rA : rB;
    const double r2 =
        fixedRadii ? 3 : std::max(0.0, std::min(std::fabs(QORectGetMaxY(a) - QORectGetMaxY(b)) - rN, rN / 2));
    AddTitleBubbleRoundedRect(path, a, rA);
    AddTitleBubbleRoundedRect(path, b, rB);

    // Across the junction, over the width both lines share: the corners at the junction are
    // squared wherever a line's edge is aligned with the other's or lies inside it.
    const double bandX0 = std::max(a.origin.x, b.origin.x),
                 bandX1 = std::min(QORectGetMaxX(a), QORectGetMaxX(b));
    // Taking the smaller and larger of the two facing edges makes the band span the junction
    // whether the lines touch, overlap or leave a gap. For A at (0, 0, 100, 16) and B at (20, 16,
    // 60, 16) with radii of 8, the band covers x 20 to 80 and y 8 to 24.
    const double bandY0 = std::max(a.origin.y, std::min(QORectGetMaxY(a), b.origin.y) - rA);
    const double bandY1 = std::min(QORectGetMaxY(b), std::max(QORectGetMaxY(a), b.origin.y) + rB);
    AddTitleBubbleRect(path, bandX0, bandY0, bandX1, bandY1);

    // On each side where one line ends inside the other, a concave corner joins them.
    for (int side = 0; side < 2; ++side) {
        const bool right = side == 1;
        const double eA = right ? QORectGetMaxX(a) : a.origin.x;
        const double eB = right ? QORectGetMaxX(b) : b.origin.x;
        const double diff = std::fabs(eA - eB);
        if (diff < 0.5) continue; // aligned: squared by the band
        // The inner line's edge lies towards the middle.
        const bool aInner = right ? eA < eB : eA > eB;
        const double rOuter = aInner ? rB : rA;
        // The outer line's rounded corner uses up part of the overhang, and the fillet may only
        // take the flat rest. With an outer radius of 8, an overhang of 10 leaves radius 2, and
        // one of 6 leaves 0, so no fillet is drawn.
        const double radius = std::min(r2, std::max(0.0, diff - rOuter));
        const double h = right ? 1 : -1;
        // The outer line's facing edge: B's top when A is inner, A's bottom when B is.
        const double junction = aInner ? b.origin.y : QORectGetMaxY(a);
        const double v = aInner ? -1 : 1;
        AddTitleBubbleFillet(path, aInner ? eA : eB, junction, h, v, radius);
    }
}

} // namespace

GXPathRef CreateTitleBubblePath(QORect bubbleFrame, std::vector<QORect> lines, double extraHeight,
                                bool flipped) {
    for (QORect& r : lines) {
        // Rounding comes first, so the widening by 3 starts from whole points.
        r = QOIntegralRect(r);
        r.origin.x -= 3;
        r.size.width += 6;
        // Only y is moved by the frame: the lines' x values already share the frame's coordinates,
        // while their y values count from its origin.
        r.origin.y += bubbleFrame.origin.y;
        r.size.height += extraHeight;
        // Sticking out on either side replaces both x and width. A line from 10.4 to 61.4 rounds
        // to 10 to 62 and widens to 7 to 65; in a frame from 7.4 to 64.4 it becomes exactly the
        // frame's span. This keeps rounding from pushing the bubble past its frame.
        if (r.origin.x < bubbleFrame.origin.x || QORectGetMaxX(r) > QORectGetMaxX(bubbleFrame)) {
            r.origin.x = bubbleFrame.origin.x;
            r.size.width = bubbleFrame.size.width;
        }
    }
    const bool fixedRadii = DesktopTitleBubbleUsesFixedRadii();
    GXMutablePathRef path = GXPathCreateMutable();
    // Built in a y-down space with the first line on top: an unflipped view's lines are mirrored
    // into it and the path mirrored back, so every subpath keeps one winding.
    const GXAffineTransform mirror = GXAffineTransformMakeScale(1, flipped ? 1 : -1);
    // Unflipped, a first line at y 16 to 32 becomes -32 to -16 and so lies above a second one at 0
    // to 16, now -16 to 0. The transformed rectangles keep positive heights.
    for (QORect& r : lines)
        r = GXRectApplyAffineTransform(r, mirror);

    auto addUnion = [&]() {
        const QORect u = UnionOfTitleLines(lines);
        // The radius is half the average line height, not half the union's: three lines of 16 give
        // 48 / 2 / 3 = 8.
        const double radius = fixedRadii ? 3 : (lines.empty() ? 0 : u.size.height / 2 / double(lines.size()));
        AddTitleBubbleRoundedRect(path, u, radius);
    };
    if (lines.size() == 1) {
        AddTitleBubbleRoundedRect(path, lines[0], fixedRadii ? 3 : lines[0].size.height / 2);
    } else if (lines.size() != 2) {
        addUnion();
    } else {
        const QORect& a = lines[0];
        const QORect& b = lines[1];
        const double qA = fixedRadii ? 1.5 : a.size.height / 4;
        const double qB = fixedRadii ? 1.5 : b.size.height / 4;
        const double threshold = std::ceil(1.8 * (qA + qB));
        const bool leftAligned = a.origin.x == b.origin.x;
        const bool rightAligned = QORectGetMaxX(a) == QORectGetMaxX(b);
        // With one edge aligned, the whole width difference shows on the other side. Otherwise the
        // left offset is the step: centred lines of 100 and 60 give 20. Lines aligned on both
        // sides give 0 and merge.
        const double step = leftAligned || rightAligned ? std::fabs(a.size.width - b.size.width)
                                                        : std::fabs(a.origin.x - b.origin.x);
        if (step < threshold)
            addUnion();
        else
            AddTwoTitleLines(path, a, b, fixedRadii);
    }
    if (flipped) return path;
    // The mirror is its own inverse, so the same transform leads back to the view's coordinates.
    // The working path is released here, which leaves the caller one path to release.
    GXMutablePathRef mirrored = GXPathCreateMutable();
    GXPathAddPath(mirrored, &mirror, path);
    GXPathRelease(path);
    return mirrored;
}

void DrawTitleBubbleImage(QORect bubbleFrame, std::vector<QORect> lineRects, double extraHeight,
                          bool flipped) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !ctx->GXContext()) return;
    // Created only after the context checks, so the early return has no path to release.
    GXPathRef path = CreateTitleBubblePath(bubbleFrame, std::move(lineRects), extraHeight, flipped);
    if (!GXPathIsEmpty(path)) {
        GXContextAddPath(ctx->GXContext(), path);
        // This fill uses the non-zero rule. An even-odd fill would leave holes where the band
        // overlaps the two lines.
        GXContextFillPath(ctx->GXContext());
    }
    GXPathRelease(path);
}
