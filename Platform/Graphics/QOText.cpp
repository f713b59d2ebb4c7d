/*
 * Measures and draws UTF-8 text that has one set of attributes. Each call turns the text into
 * UTF-16 and the attributes into a style, then gets a layout from QOTextLayout::Make. That cache
 * tells styles apart by address, so StyleOf has to return the same object for the same attributes.
 * Measuring lays out for smooth rendering and drawing for the current context's, so the two can
 * share a layout when that context is smooth. The colour stays out of the style and is passed when
 * drawing.
 */
#include "Platform/Graphics/QOText.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOTextLayout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace {

QOFont* FontOf(const QOTextAttributes& a) {
    return a.font ? a.font : QOFont::systemFontOfSize(0);
}

// The style of a set of attributes, without its colour (drawing passes the colour). One per font,
// digits flag and kern on each thread; fonts are shared for the process, so their addresses
// identify them.
QOTextStyle* StyleOf(const QOTextAttributes& a) {
    thread_local std::map<std::tuple<const QOFont*, bool, double>, QOStrong<QOTextStyle>> sStyles;
    QOFont* font = FontOf(a);
    // A NaN would break the ordering the map needs of its keys, so a kern that is not finite
    // becomes 0.
    const double kern = std::isfinite(a.kern) ? a.kern : 0;
    auto key = std::make_tuple(static_cast<const QOFont*>(font), a.monospacedDigits, kern);
    auto it = sStyles.find(key);
    if (it != sStyles.end()) return it->second.get();
    QOTextStyle::Spec spec;
    spec.font = font;
    spec.monospacedDigits = a.monospacedDigits;
    spec.kern = kern;
    QOStrong<QOTextStyle> style = QOStrong<QOTextStyle>::Adopt(QOTextStyle::newWithSpec(spec));
    // Taken before the move empties the holder. The map keeps the style alive, so callers borrow
    // the pointer.
    QOTextStyle* raw = style.get();
    sStyles.emplace(key, std::move(style));
    return raw;
}

std::u16string Units(std::string_view text) {
    std::u16string units;
    if (!qo_utf8::Decode(text.data(), text.size(), units)) {
        // Invalid UTF-8 is the caller's fault: show what can be read, one replacement per bad byte.
        units.clear();
        for (unsigned char c : text)
            units.push_back(c < 0x80 ? char16_t(c) : char16_t(0xFFFD));
    }
    return units;
}

QOStrong<QOTextLayout> LayoutOf(std::string_view text, const QOTextAttributes& a, double width,
                                QOTextRendering rendering = QOTextRendering::kSmooth) {
    const std::u16string units = Units(text);
    QOTextParagraph p;
    // Without a width there is no edge to break or align at, so both settings take fixed values.
    p.lineBreakMode = width > 0 ? a.lineBreakMode : kQOLineBreakByWordWrapping;
    p.alignment = width > 0 ? a.alignment : kQOTextAlignmentLeft;
    return QOTextLayout::Make(units, {{units.size(), StyleOf(a)}}, p, {width}, rendering);
}

} // namespace

QOSize QOTextSizeWithAttributes(std::string_view text, const QOTextAttributes& attributes) {
    QOStrong<QOTextLayout> layout = LayoutOf(text, attributes, 0);
    return {layout->size().width, FontOf(attributes)->lineHeight()};
}

QORect QOTextBoundingRectWithSize(std::string_view text, QOSize size, const QOTextAttributes& attributes) {
    const double width = size.width > 0 ? size.width : 0;
    QOStrong<QOTextLayout> layout = LayoutOf(text, attributes, width);
    const size_t lines = std::max<size_t>(1, layout->lines().size());
    double x = layout->lines().empty() ? 0 : INFINITY;
    for (size_t i = 0; i < layout->lines().size(); ++i)
        x = std::min(x, layout->offsetForLine(i, width));
    const double lineHeight = FontOf(attributes)->lineHeight();
    // Rounded up to 1/64: three lines of 14.3 make 42.9, and 42.9 * 64 = 2745.6 becomes 2746,
    // which is 42.90625.
    return {{x, 0}, {layout->size().width, std::ceil(lines * lineHeight * 64) / 64}};
}

double QOTextFirstBaselineOffset(const QOTextAttributes& attributes) {
    return FontOf(attributes)->ascender();
}

void QOTextDrawAtPoint(std::string_view text, QOPoint point, const QOTextAttributes& attributes) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    QOStrong<QOTextLayout> layout = LayoutOf(text, attributes, 0, QOTextRenderingForContext(ctx));
    const double height = FontOf(attributes)->lineHeight();
    // The layout draws downwards from its top, so with y up the top lies one line height above the
    // point.
    const QOPoint top = ctx->isFlipped() ? point : QOPoint{point.x, point.y + height};
    QOTextLayout::DrawOptions options;
    options.colorOverride = attributes.foregroundColor ? attributes.foregroundColor : QOColor::labelColor();
    layout->draw(top, options);
}

void QOTextDrawInRect(std::string_view text, QORect rect, const QOTextAttributes& attributes) {
    rect = QORectStandardize(rect);
    if (QORectIsEmpty(rect)) return;
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !ctx->GXContext()) return;
    QOStrong<QOTextLayout> layout = LayoutOf(text, attributes, rect.size.width, QOTextRenderingForContext(ctx));
    GXContextRef gx = ctx->GXContext();
    // The clip lives between this save and the restore, so it does not cut what the caller draws
    // next.
    GXContextSaveGState(gx);
    GXContextClipToRect(gx, rect);
    const QOPoint top =
        ctx->isFlipped() ? rect.origin : QOPoint{rect.origin.x, rect.origin.y + rect.size.height};
    QOTextLayout::DrawOptions options;
    options.colorOverride = attributes.foregroundColor ? attributes.foregroundColor : QOColor::labelColor();
    layout->draw(top, options, rect.size.width);
    GXContextRestoreGState(gx);
}
