#include "Platform/Graphics/QOText.h"

#include "Platform/Graphics/QOFontPrivate.h"
#include "Platform/Graphics/QOGraphicsContext.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <string>
#include <unordered_map>

const char* const QOMonospacedDigitsAttributeName = "rovan.monospaced-digits";

namespace {

QOFont* FontOf(const QOTextAttributes& a) {
    return a.font ? a.font : QOFont::systemFontOfSize(0);
}

// Configures a layout for the text and attributes. `width` and `height` in points, 0 for none.
void SetUpLayout(PangoLayout* layout, std::string_view text, const QOTextAttributes& a, double width,
                 double height) {
    QOFont* font = FontOf(a);
    // Layouts are reused: start from the defaults.
    pango_layout_set_justify(layout, FALSE);
    pango_layout_set_width(layout, -1);
    pango_layout_set_height(layout, -1);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_font_description(layout, font->pangoDescription());
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    PangoAttrList* list = pango_attr_list_new();
    if (a.monospacedDigits || font->hasMonospacedDigits())
        pango_attr_list_insert(list, pango_attr_font_features_new("tnum=1"));
    if (a.kern != 0)
        pango_attr_list_insert(list, pango_attr_letter_spacing_new(static_cast<int>(a.kern * PANGO_SCALE)));
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);

    switch (a.alignment) {
    case kQOTextAlignmentRight:
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
        break;
    case kQOTextAlignmentCenter:
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        break;
    case kQOTextAlignmentJustified:
        pango_layout_set_justify(layout, TRUE);
        break;
    case kQOTextAlignmentLeft:
    case kQOTextAlignmentNatural:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        break;
    }
    pango_layout_set_auto_dir(layout, a.alignment == kQOTextAlignmentNatural);
    if (width <= 0) return;
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    switch (a.lineBreakMode) {
    case kQOLineBreakByWordWrapping:
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        break;
    case kQOLineBreakByCharWrapping:
        pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
        break;
    case kQOLineBreakByClipping:
        pango_layout_set_width(layout, -1);
        break;
    case kQOLineBreakByTruncatingHead:
    case kQOLineBreakByTruncatingTail:
    case kQOLineBreakByTruncatingMiddle:
        pango_layout_set_ellipsize(
            layout, a.lineBreakMode == kQOLineBreakByTruncatingHead   ? PANGO_ELLIPSIZE_START
                    : a.lineBreakMode == kQOLineBreakByTruncatingTail ? PANGO_ELLIPSIZE_END
                                                                      : PANGO_ELLIPSIZE_MIDDLE);
        pango_layout_set_height(layout, -1); // one line
        return;
    }
    if (height > 0) pango_layout_set_height(layout, static_cast<int>(height * PANGO_SCALE));
}

// The logical bounds of the layout, each line as high as the font's line height.
QORect LayoutBounds(PangoLayout* layout, const QOTextAttributes& a) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const int lines = std::max(1, pango_layout_get_line_count(layout));
    const double lineHeight = FontOf(a)->lineHeight();
    return {{logical.x / double(PANGO_SCALE), 0},
            {logical.width / double(PANGO_SCALE), std::ceil(lines * lineHeight * 64) / 64}};
}

// Draws a layout whose top left lies at `top` in a y-down local space set up by the caller.
void DrawLayout(std::string_view text, const QOTextAttributes& a, double width, double height, QORect box,
                bool clip) {
    QOGraphicsContext* qctx = QOGraphicsContext::currentContext();
    if (!qctx || !qctx->GXContext() || !qctx->GXContext()->cairo()) return;
    GXContextRef ctx = qctx->GXContext();
    cairo_t* cr = ctx->cairo();
    const bool flipped = qctx->isFlipped();

    // The local space: origin at the top left of the box, y down.
    cairo_save(cr);
    if (flipped) {
        cairo_translate(cr, box.origin.x, box.origin.y);
    } else {
        cairo_translate(cr, box.origin.x, box.origin.y + box.size.height);
        cairo_scale(cr, 1, -1);
    }
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* pc = pango_layout_get_context(layout);
    pango_cairo_context_set_resolution(pc, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    // Advances are never hinted, so that drawing matches measuring. Smoothed text draws
    // unhinted, greyscale-antialiased outlines; unsmoothed text is hinted fully (crisper).
    // Subpixel rendering is not used: drawing targets are often transparent layers.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, ctx->state().smoothFonts ? CAIRO_HINT_STYLE_NONE
                                                                        : CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_antialias(options,
                                     ctx->state().antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(pc, options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout);
    SetUpLayout(layout, text, a, width, height);
    cairo_matrix_t local;
    cairo_get_matrix(cr, &local);
    cairo_restore(cr);

    QOColor* color = a.foregroundColor ? a.foregroundColor : QOColor::labelColor();
    const QOColor::Components c = color->components();
    const double alpha = ctx->state().alpha;
    auto show = [&](cairo_t* target, bool setColor) {
        cairo_save(target);
        cairo_set_matrix(target, &local);
        if (clip) {
            cairo_rectangle(target, 0, 0, box.size.width, box.size.height);
            cairo_clip(target);
        }
        if (setColor) cairo_set_source_rgba(target, c[0], c[1], c[2], c[3] * alpha);
        pango_cairo_show_layout(target, layout);
        cairo_restore(target);
    };
    GXContext::Operation op;
    // Ink may reach beyond the line box (accents, swashes): allow a line's height around it.
    const double margin = FontOf(a)->lineHeight();
    op.extents = {{box.origin.x - margin, box.origin.y - margin},
                  {box.size.width + 2 * margin, box.size.height + 2 * margin}};
    op.content = [&](cairo_t* t) { show(t, true); };
    op.coverage = [&](cairo_t* t) { show(t, false); };
    op.sourcePaint = [&](cairo_t* t) {
        cairo_set_source_rgba(t, c[0], c[1], c[2], c[3] * alpha);
        cairo_paint(t);
    };
    // The path belongs to the caller: keep it aside while the text draws.
    cairo_path_t* path = cairo_has_current_point(cr) ? cairo_copy_path(cr) : nullptr;
    cairo_new_path(cr);
    ctx->perform(op);
    cairo_new_path(cr);
    if (path) {
        cairo_append_path(cr, path);
        cairo_path_destroy(path);
    }
    g_object_unref(layout);
}

} // namespace

namespace {

// Widths of recently measured single lines, per thread. Fonts are shared and never freed, so a
// font's address identifies it.
class WidthCache {
public:
    static constexpr size_t kCapacity = 4096;
    bool find(const std::string& key, double* width) {
        auto it = fMap.find(key);
        if (it == fMap.end()) return false;
        fOrder.splice(fOrder.begin(), fOrder, it->second.position);
        *width = it->second.width;
        return true;
    }
    void insert(const std::string& key, double width) {
        if (fMap.size() >= kCapacity) {
            fMap.erase(fOrder.back());
            fOrder.pop_back();
        }
        fOrder.push_front(key);
        fMap.emplace(key, Entry{width, fOrder.begin()});
    }

private:
    struct Entry {
        double width;
        std::list<std::string>::iterator position;
    };
    std::unordered_map<std::string, Entry> fMap;
    std::list<std::string> fOrder;
};

std::string WidthKey(std::string_view text, const QOTextAttributes& a) {
    std::string key;
    key.reserve(text.size() + 40);
    char head[64];
    std::snprintf(head, sizeof head, "%p|%d|%g|", static_cast<const void*>(FontOf(a)),
                  a.monospacedDigits ? 1 : 0, a.kern);
    key += head;
    key += text;
    return key;
}

} // namespace

QOSize QOTextSizeWithAttributes(std::string_view text, const QOTextAttributes& attributes) {
    thread_local WidthCache sWidths;
    const double lineHeight = FontOf(attributes)->lineHeight();
    const std::string key = WidthKey(text, attributes);
    double width = 0;
    if (sWidths.find(key, &width)) return {width, lineHeight};
    // One layout per thread serves every single-line measurement.
    struct Holder {
        PangoLayout* layout = pango_layout_new(gx_detail::MeasureContext());
        ~Holder() { g_object_unref(layout); }
    };
    thread_local Holder sHolder;
    PangoLayout* layout = sHolder.layout;
    SetUpLayout(layout, text, attributes, 0, 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    width = logical.width / double(PANGO_SCALE);
    sWidths.insert(key, width);
    return {width, lineHeight};
}

QORect QOTextBoundingRectWithSize(std::string_view text, QOSize size, const QOTextAttributes& attributes) {
    PangoLayout* layout = pango_layout_new(gx_detail::MeasureContext());
    SetUpLayout(layout, text, attributes, size.width, size.height);
    const QORect r = LayoutBounds(layout, attributes);
    g_object_unref(layout);
    return r;
}

double QOTextFirstBaselineOffset(const QOTextAttributes& attributes) {
    return FontOf(attributes)->ascender();
}

void QOTextDrawAtPoint(std::string_view text, QOPoint point, const QOTextAttributes& attributes) {
    const QOSize size = QOTextSizeWithAttributes(text, attributes);
    DrawLayout(text, attributes, 0, 0, {point, size}, false);
}

void QOTextDrawInRect(std::string_view text, QORect rect, const QOTextAttributes& attributes) {
    rect = QORectStandardize(rect);
    if (QORectIsEmpty(rect)) return;
    DrawLayout(text, attributes, rect.size.width, rect.size.height, rect, true);
}
