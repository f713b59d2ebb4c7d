/*
 * Draws a tree of layers through cairo into a context, a new bitmap or the memory of an existing
 * image. Rendering runs in two phases: layout and display first bring the tree's contents up to
 * date, then a recursive pass paints, with DrawLayer handling placement, opacity, mask, filters
 * and shadow, and DrawPicture handling what lies inside one layer and calling DrawLayer for its
 * sublayers. An animated layer is swapped for its presentation copy during the second phase, so
 * the model keeps its own values. Layers that need compositing as a whole go through cairo groups,
 * whose pixels the blur and filter helpers then work on directly.
 */
#include "Platform/Toolkit/QOLayerRenderer.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

cairo_matrix_t ToCairo(const GXAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// Device pixels per unit of the current user space.
double DeviceScale(cairo_t* cr) {
    // The determinant is the area one user unit square covers in pixels, so its root is the mean
    // linear scale. A matrix scaling by 2 with y flipped gives |2 × -2| = 4, hence 2. A singular
    // matrix answers 1, so callers never scale by zero.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double det = std::fabs(m.xx * m.yy - m.xy * m.yx);
    return det > 0 ? std::sqrt(det) : 1.0;
}

void RoundedRectPath(cairo_t* cr, const QORect& r, double radius) {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // A radius over half the shorter side would make the corner arcs overlap: a 40 × 20 rectangle
    // with radius 15 gets 10. The rectangle must have non-negative sizes, or the clamp's limits
    // would be reversed.
    radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Starting a sub-path keeps cairo from joining the first arc to an earlier current point. The
    // four arcs run in one direction, and cairo_arc itself adds the straight edge from the end of
    // one to the start of the next.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// False means there is nothing to paint (no colour, or no alpha left) and that the context's
// source was left as it was, so a caller must skip its fill or stroke.
bool SetColor(cairo_t* cr, const QOColor* color, double alphaFactor = 1) {
    if (!color) return false;
    QOColor::Components c = color->components();
    const double a = c[3] * alphaFactor;
    if (a <= 0) return false;
    cairo_set_source_rgba(cr, c[0], c[1], c[2], a);
    return true;
}

// The visible area of a layer's picture in its own space: its bounds, and, when it does not clip,
// its sublayers' pictures.
QORect PictureBounds(QOLayer* layer) {
    // The result sizes the offscreen group in DrawLayer, so whatever it leaves out is clipped away
    // there. Sublayers are measured recursively in their own spaces and carried into this one by
    // their transforms.
    QORect r = QORectStandardize(layer->bounds());
    if (layer->isKindOfClass(QOShapeLayer::Class())) {
        auto* shape = static_cast<QOShapeLayer*>(layer);
        if (GXPath* p = shape->path()) {
            QORect pb = p->boundingBox();
            // A stroke reaches half its width to each side of the path; growing the box by the
            // whole width leaves room to spare.
            const double lw = shape->strokeColor() ? shape->lineWidth() : 0;
            r = QOUnionRect(r, QOInsetRect(pb, -lw, -lw));
        }
    }
    if (layer->masksToBounds()) return r;
    for (const auto& s : layer->sublayerList()) {
        if (s->isHidden()) continue;
        r = QOUnionRect(r, GXRectApplyAffineTransform(PictureBounds(s.get()), s->transformToSuperlayer()));
    }
    return r;
}

// Box sizes whose three passes approximate a Gaussian of standard deviation sigma.
void BoxesForGauss(double sigma, int sizes[3]) {
    const int n = 3;
    // The box widths must be odd so that each box is centred on a pixel. For sigma 2 the ideal
    // width is sqrt(17) ≈ 4.12; 4 is even, so wl is 3 and wu is 5. mIdeal is then -24 / -16 = 1.5,
    // which rounds to 2, and the sizes are 3, 3, 5.
    const double wIdeal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = static_cast<int>(std::floor(wIdeal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    for (int i = 0; i < n; ++i)
        sizes[i] = i < m ? wl : wu;
}

// Slides one running sum along the line, so the cost does not grow with the radius. `in` and `out`
// must not overlap, because samples behind the current one are read again when they leave the
// window. Samples past the ends count as zero while the divisor stays the full width, so the blur
// fades at the edges: {3, 0, 0} with radius 1 gives {1, 1, 0}.
void BoxBlurLine(const float* in, float* out, int count, int stride, int radius) {
    if (radius <= 0) {
        for (int i = 0; i < count; ++i)
            out[i * stride] = in[i * stride];
        return;
    }
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    float sum = 0;
    // Fills the window for sample 0, which holds only samples 0 to radius since those before the
    // line are zero.
    for (int i = 0; i <= radius && i < count; ++i)
        sum += in[i * stride];
    for (int i = 0; i < count; ++i) {
        out[i * stride] = sum * scale;
        const int add = i + radius + 1, drop = i - radius;
        if (add < count) sum += in[add * stride];
        if (drop >= 0) sum -= in[drop * stride];
    }
}

// A vertical box blur of a whole plane, row by row (cache friendly): one running sum per column.
void BoxBlurColumns(const float* in, float* out, int w, int h, int radius, std::vector<float>& sums) {
    // `in` and `out` must be separate planes here too, as rows already passed are subtracted
    // later. `sums` is scratch storage that the caller hands in again for each pass to save
    // allocations.
    if (radius <= 0) {
        std::copy(in, in + static_cast<size_t>(w) * h, out);
        return;
    }
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    sums.assign(static_cast<size_t>(w), 0.0f);
    for (int y = 0; y <= radius && y < h; ++y) {
        const float* row = in + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            sums[x] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        float* orow = out + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            orow[x] = sums[x] * scale;
        const int add = y + radius + 1, drop = y - radius;
        if (add < h) {
            const float* row = in + static_cast<size_t>(add) * w;
            for (int x = 0; x < w; ++x)
                sums[x] += row[x];
        }
        if (drop >= 0) {
            const float* row = in + static_cast<size_t>(drop) * w;
            for (int x = 0; x < w; ++x)
                sums[x] -= row[x];
        }
    }
}

// Gaussian-blurs an alpha plane (box blur, three passes each way).
void BlurAlpha(std::vector<float>& a, int w, int h, double sigma) {
    // Below this sigma the plane is left unblurred. Otherwise each pass goes across into `tmp` and
    // down back into `a`, so both blurs have distinct source and destination and the result ends
    // in `a`.
    if (sigma < 0.3 || w <= 0 || h <= 0) return;
    int sizes[3];
    BoxesForGauss(sigma, sizes);
    std::vector<float> tmp(a.size()), sums;
    for (int pass = 0; pass < 3; ++pass) {
        const int radius = (sizes[pass] - 1) / 2;
        for (int y = 0; y < h; ++y)
            BoxBlurLine(&a[static_cast<size_t>(y) * w], &tmp[static_cast<size_t>(y) * w], w, 1, radius);
        BoxBlurColumns(tmp.data(), a.data(), w, h, radius, sums);
    }
}

// A new surface of the picture's alpha, blurred, in the shadow colour.
cairo_surface_t* MakeShadow(cairo_surface_t* picture, const QOColor::Components& color, double opacity,
                            double sigma) {
    // Finishes cairo's pending drawing before the pixels are read directly. The picture must be an
    // image surface with 32-bit pixels and alpha in the top byte. The caller destroys the returned
    // surface; null means there is no shadow to draw.
    cairo_surface_flush(picture);
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const uint8_t* src = cairo_image_surface_get_data(picture);
    if (!src || w <= 0 || h <= 0) return nullptr;
    std::vector<float> alpha(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x)
            alpha[static_cast<size_t>(y) * w + x] = static_cast<float>(row[x] >> 24) / 255.0f;
    }
    BlurAlpha(alpha, w, h, sigma);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // cairo reports failure through an error surface, not a null pointer, so the status has to be
    // checked and the error object released as well.
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    const int ostride = cairo_image_surface_get_stride(out);
    uint8_t* dst = cairo_image_surface_get_data(out);
    const float ca = static_cast<float>(std::clamp(color[3] * opacity, 0.0, 1.0));
    // The colour channels are scaled to 0–255 here and multiplied by the pixel's alpha below,
    // which gives the premultiplied form ARGB32 requires. White at alpha 0.5 becomes 128 in all
    // four bytes, and no channel can exceed the alpha.
    const float cr = static_cast<float>(std::clamp(color[0], 0.0, 1.0)) * 255.0f;
    const float cg = static_cast<float>(std::clamp(color[1], 0.0, 1.0)) * 255.0f;
    const float cb = static_cast<float>(std::clamp(color[2], 0.0, 1.0)) * 255.0f;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * ostride);
        const float* arow = &alpha[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            const float a = std::clamp(arow[x] * ca, 0.0f, 1.0f);
            row[x] = (static_cast<uint32_t>(a * 255.0f + 0.5f) << 24) |
                     (static_cast<uint32_t>(cr * a + 0.5f) << 16) |
                     (static_cast<uint32_t>(cg * a + 0.5f) << 8) | static_cast<uint32_t>(cb * a + 0.5f);
        }
    }
    // The pixels were written behind cairo's back, so it must be told before the surface is used
    // as a source.
    cairo_surface_mark_dirty(out);
    return out;
}

// Applies colour-matrix filters to a picture in place.
void ApplyFilters(cairo_surface_t* picture, QOArray* filters) {
    if (!filters || filters->count() == 0) return;
    cairo_surface_flush(picture);
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    uint8_t* data = cairo_image_surface_get_data(picture);
    if (!data) return;
    for (QOUInteger i = 0; i < filters->count(); ++i) {
        QOObject* o = filters->objectAtIndex(i);
        // Other objects in the array are passed over. The filters run in array order, each on the
        // 8-bit result of the one before, so their order matters.
        if (!o || !o->isKindOfClass(QOLayerFilter::Class())) continue;
        const QOLayerFilter::Matrix& m = static_cast<QOLayerFilter*>(o)->colorMatrix();
        for (int y = 0; y < h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                const uint32_t px = row[x];
                const double a = ((px >> 24) & 0xFF) / 255.0;
                // The matrix works on plain components, so the premultiplied bytes are divided by
                // alpha first. A fully transparent pixel keeps zero colour, which avoids dividing
                // by zero, but it still goes through the matrix: a constant term in the alpha row
                // can make it visible.
                double c[4] = {0, 0, 0, a};
                if (a > 0) {
                    c[0] = ((px >> 16) & 0xFF) / 255.0 / a;
                    c[1] = ((px >> 8) & 0xFF) / 255.0 / a;
                    c[2] = (px & 0xFF) / 255.0 / a;
                }
                double r[4];
                // Each output has a row of five factors, the fifth being a constant. Clamping
                // before the new alpha is multiplied in keeps each colour byte from exceeding the
                // alpha byte.
                for (int k = 0; k < 4; ++k)
                    r[k] = std::clamp(m[k * 5] * c[0] + m[k * 5 + 1] * c[1] + m[k * 5 + 2] * c[2] +
                                          m[k * 5 + 3] * c[3] + m[k * 5 + 4],
                                      0.0, 1.0);
                auto byte = [](double v) { return static_cast<uint32_t>(v * 255 + 0.5); };
                row[x] = (byte(r[3]) << 24) | (byte(r[0] * r[3]) << 16) | (byte(r[1] * r[3]) << 8) |
                         byte(r[2] * r[3]);
            }
        }
    }
    cairo_surface_mark_dirty(picture);
}

// The destination of the contents image in the bounds, by gravity.
QORect GravityRect(const std::string& gravity, const QORect& b, QOSize natural) {
    const double bw = b.size.width, bh = b.size.height;
    double w = natural.width, h = natural.height;
    if (gravity == kQOGravityResize || w <= 0 || h <= 0) return b;
    if (gravity == kQOGravityResizeAspect || gravity == kQOGravityResizeAspectFill) {
        const double s =
            gravity == kQOGravityResizeAspect ? std::min(bw / w, bh / h) : std::max(bw / w, bh / h);
        w *= s, h *= s;
        return {{b.origin.x + (bw - w) / 2, b.origin.y + (bh - h) / 2}, {w, h}};
    }
    // Both axes start centred and the edge names then move one or both. With y growing upwards, a
    // top gravity takes the larger y.
    double x = b.origin.x + (bw - w) / 2, y = b.origin.y + (bh - h) / 2;
    const std::string& g = gravity;
    if (g == kQOGravityLeft || g == kQOGravityTopLeft || g == kQOGravityBottomLeft) x = b.origin.x;
    if (g == kQOGravityRight || g == kQOGravityTopRight || g == kQOGravityBottomRight)
        x = b.origin.x + bw - w;
    if (g == kQOGravityTop || g == kQOGravityTopLeft || g == kQOGravityTopRight) y = b.origin.y + bh - h;
    if (g == kQOGravityBottom || g == kQOGravityBottomLeft || g == kQOGravityBottomRight) y = b.origin.y;
    return {{x, y}, {w, h}};
}

void DrawContents(cairo_t* cr, QOLayer* layer) {
    QOObject* contents = layer->contents();
    if (!contents) return;
    GXImage* image = nullptr;
    QOSize natural{};
    // The scale turns a GX image's pixels into units: 200 pixels at scale 2 are 100 units wide. A
    // QOImage brings its own size, so there the scale only helps choose a version fine enough for
    // the device.
    const double scale = layer->contentsScale() > 0 ? layer->contentsScale() : 1;
    if (contents->isKindOfClass(GXImage::Class())) {
        image = static_cast<GXImage*>(contents);
        natural = {image->width() / scale, image->height() / scale};
    } else if (contents->isKindOfClass(QOImage::Class())) {
        auto* qi = static_cast<QOImage*>(contents);
        image = qi->layerContentsForContentsScale(std::max(scale, DeviceScale(cr)));
        natural = qi->size();
    }
    if (!image || !image->surface() || image->width() == 0 || image->height() == 0) return;
    const QORect cr01 = layer->contentsRect();
    const double pw = static_cast<double>(image->width()), ph = static_cast<double>(image->height());
    // `contentsRect` is measured from the bottom while image rows count from the top, hence the
    // turned y. For an image 100 pixels high, origin y 0 and height 0.25 give sTop 75, the lowest
    // quarter.
    const double sx = cr01.origin.x * pw, sw = cr01.size.width * pw;
    const double sh = cr01.size.height * ph, sTop = (1 - cr01.origin.y - cr01.size.height) * ph;
    if (sw <= 0 || sh <= 0) return;
    // Gravity places only the part shown, so the natural size shrinks with it before the
    // destination is worked out.
    natural = {natural.width * cr01.size.width, natural.height * cr01.size.height};
    const QORect dest = GravityRect(layer->contentsGravity(), QORectStandardize(layer->bounds()), natural);
    if (QORectIsEmpty(dest)) return;
    cairo_save(cr);
    // The clip is set before the space changes to image pixels. It hides the image parts outside
    // `contentsRect` and the endless edge colour that the pad mode below produces.
    cairo_rectangle(cr, dest.origin.x, dest.origin.y, dest.size.width, dest.size.height);
    cairo_clip(cr);
    // Moves the origin to the destination's top left corner and turns y downwards, so one unit is
    // one image pixel and rows run top to bottom. The source offset then puts the shown part's
    // first pixel at that corner.
    cairo_translate(cr, dest.origin.x, dest.origin.y + dest.size.height);
    cairo_scale(cr, dest.size.width / sw, -dest.size.height / sh);
    cairo_set_source_surface(cr, image->surface(), -sx, -sTop);
    // Without padding, filtering at the image's border would blend in transparent pixels and leave
    // soft edges on a scaled image.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void DrawShape(cairo_t* cr, QOShapeLayer* shape) {
    GXPath* path = shape->path();
    if (!path || path->isEmpty()) return;
    if (SetColor(cr, shape->fillColor())) {
        cairo_new_path(cr);
        GXAppendPathToCairo(cr, path);
        cairo_set_fill_rule(cr, shape->fillRule() == kQOFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                        : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    if (shape->lineWidth() > 0 && shape->strokeEnd() > shape->strokeStart() &&
        SetColor(cr, shape->strokeColor())) {
        // cairo_fill consumed the path, so it is built again for the stroke. The stroke comes
        // second and lies over the fill.
        cairo_new_path(cr);
        GXAppendPathToCairo(cr, path);
        cairo_set_line_width(cr, shape->lineWidth());
        cairo_stroke(cr);
    }
}

// Tells whether an animation on the model touches a property whose change redraws the layer's
// contents. The class is asked about the first part of a key path only, so "bounds.size.width" is
// looked up as "bounds".
bool NeedsDisplayWhileAnimating(QOLayer* model) {
    std::vector<std::string> keys;
    for (const auto& ra : model->runningAnimations())
        ra.animation->collectKeyPaths(&keys);
    for (const std::string& k : keys) {
        const std::string first = k.substr(0, k.find('.'));
        if (QOLayer::needsDisplayForKey(model->qoClass(), QOString::stringWithUTF8String(first.c_str())))
            return true;
    }
    return false;
}

// Refreshes contents over the whole tree, masks included, before any painting starts. It works on
// the model layers; contents that depend on animated values are redone in DrawLayer.
void PrepareTree(QOLayer* layer) {
    layer->displayIfNeeded();
    if (QOLayer* m = layer->mask()) PrepareTree(m);
    // A retained copy of the list, because displaying a layer can run delegate or subclass code
    // that changes the tree during the walk.
    std::vector<QOStrong<QOLayer>> subs = layer->sublayerList();
    for (auto& s : subs)
        PrepareTree(s.get());
}

// Declared ahead because DrawPicture and DrawLayer call each other.
void DrawLayer(cairo_t* cr, QOLayer* layer);

// The layer's own picture in its bounds space: background, contents, shape, sublayers, border.
void DrawPicture(cairo_t* cr, QOLayer* layer) {
    const QORect b = QORectStandardize(layer->bounds());
    const double radius = std::clamp(layer->cornerRadius(), 0.0, std::min(b.size.width, b.size.height) / 2);
    if (SetColor(cr, layer->backgroundColor())) {
        cairo_new_path(cr);
        RoundedRectPath(cr, b, radius);
        cairo_fill(cr);
    }
    const bool clip = layer->masksToBounds();
    // The clip covers contents, shape and sublayers. The background needs none since it fills the
    // same outline, and the border is drawn after the clip is lifted, on top of the sublayers.
    if (clip) {
        cairo_save(cr);
        cairo_new_path(cr);
        RoundedRectPath(cr, b, radius);
        cairo_clip(cr);
    }
    DrawContents(cr, layer);
    if (layer->isKindOfClass(QOShapeLayer::Class())) DrawShape(cr, static_cast<QOShapeLayer*>(layer));
    std::vector<QOLayer*> subs;
    for (const auto& s : layer->sublayerList())
        subs.push_back(s.get());
    // The sort must be stable so that layers of equal zPosition keep their order in the tree: z
    // values 0, 1, 0 draw as first, third, second.
    std::stable_sort(subs.begin(), subs.end(),
                     [](QOLayer* a, QOLayer* b) { return a->zPosition() < b->zPosition(); });
    for (QOLayer* s : subs)
        DrawLayer(cr, s);
    if (clip) cairo_restore(cr);
    const double bw = layer->borderWidth();
    if (bw > 0 && SetColor(cr, layer->borderColor())) {
        cairo_new_path(cr);
        // A stroke is centred on its path, so insetting by half the width keeps the border inside
        // the bounds. With width 4 and radius 10 the path is inset by 2 with radius 8, and the
        // outer edge again has radius 10.
        RoundedRectPath(cr, QOInsetRect(b, bw / 2, bw / 2), std::max(0.0, radius - bw / 2));
        cairo_set_line_width(cr, bw);
        cairo_stroke(cr);
    }
}

void DrawLayer(cairo_t* cr, QOLayer* layer) {
    // The copy already holds presentation copies of its sublayers, so they are not swapped again
    // further down. It is autoreleased and lives until the pool in render() is drained. Hidden
    // state and opacity are read after the swap so that their animated values count.
    if (!layer->isPresentationCopy() && layer->hasAnimations()) layer = layer->presentationLayer();
    if (layer->isHidden()) return;
    // The contents prepared earlier came from the model's values, so the copy draws its own with
    // the animated ones.
    if (layer->isPresentationCopy() && NeedsDisplayWhileAnimating(layer->modelLayer())) layer->display();
    const double opacity = layer->opacity();
    if (opacity <= 0) return;

    cairo_save(cr);
    // From here to the matching restore, user space is the layer's bounds space.
    cairo_matrix_t m = ToCairo(layer->transformToSuperlayer());
    cairo_transform(cr, &m);

    QOColor* shadowColor = layer->shadowColor() ? layer->shadowColor() : QOColor::blackColor();
    QOColor::Components sc = shadowColor->components();
    const bool shadow = layer->shadowOpacity() > 0 && sc[3] > 0;
    const bool filters = layer->filters() && layer->filters()->count() > 0;
    // Without group effects the layer can paint straight into the target. Opacity below 1 needs
    // the group: fading each part alone would let overlapping sublayers show through one another.
    if (opacity >= 1 && !layer->mask() && !shadow && !filters) {
        DrawPicture(cr, layer);
        cairo_restore(cr);
        return;
    }

    // Bound the offscreen picture (and its shadow) to what can show.
    const double sigma = shadow ? std::max(0.0, layer->shadowRadius()) / 2 : 0;
    QORect area = PictureBounds(layer);
    if (shadow) {
        const QOSize off = layer->shadowOffset();
        QORect shadowArea =
            QOInsetRect(QOOffsetRect(area, off.width, off.height), -3 * sigma - 1, -3 * sigma - 1);
        area = QOUnionRect(area, shadowArea);
    }
    // cairo sizes a group's surface by the current clip, so this limits both the memory and the
    // pixels that the filters and blur go through.
    cairo_new_path(cr);
    cairo_rectangle(cr, area.origin.x, area.origin.y, area.size.width, area.size.height);
    cairo_clip(cr);

    cairo_push_group(cr);
    DrawPicture(cr, layer);
    cairo_pattern_t* picture = cairo_pop_group(cr);
    // The mask is drawn by DrawLayer in this layer's bounds space, so its own position, opacity
    // and animations apply. A further group combines the two, and as this precedes the filters and
    // shadow, the shadow follows the masked outline.
    if (QOLayer* mask = layer->mask()) {
        cairo_push_group(cr);
        DrawLayer(cr, mask);
        cairo_pattern_t* maskPattern = cairo_pop_group(cr);
        cairo_push_group(cr);
        cairo_set_source(cr, picture);
        cairo_mask(cr, maskPattern);
        cairo_pattern_destroy(maskPattern);
        // The group's source still holds a reference to the old picture, so dropping ours before
        // the pop is fine.
        cairo_pattern_destroy(picture);
        picture = cairo_pop_group(cr);
    }
    cairo_surface_t* surface = nullptr;
    // The surface is borrowed from the pattern and must not be destroyed here. If it is not an
    // image surface its pixels cannot be reached; filters and shadow are then skipped, and the
    // picture is still painted.
    if (cairo_pattern_get_surface(picture, &surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        surface = nullptr;
    if (surface && filters) ApplyFilters(surface, layer->filters());
    if (surface && shadow) {
        // The blur counts in pixels, so sigma is converted: 3 units at scale 2 become 6 pixels.
        const double deviceSigma = sigma * DeviceScale(cr);
        if (cairo_surface_t* s = MakeShadow(surface, sc, layer->shadowOpacity(), deviceSigma)) {
            double ox = 0, oy = 0;
            // The group covers only the clipped area, and its device offset tells where: its first
            // pixel lies at (-ox, -oy) on the device. The shadow's offset is converted to device
            // distance too, so the shadow can be painted pixel for pixel under an identity matrix.
            cairo_surface_get_device_offset(surface, &ox, &oy);
            double dx = layer->shadowOffset().width, dy = layer->shadowOffset().height;
            cairo_user_to_device_distance(cr, &dx, &dy);
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, s, -ox + dx, -oy + dy);
            // The shadow goes down before the picture so that it lies underneath. Its own opacity
            // is already in its pixels; the layer's is applied here.
            cairo_paint_with_alpha(cr, opacity);
            cairo_restore(cr);
            cairo_surface_destroy(s);
        }
    }
    cairo_set_source(cr, picture);
    cairo_paint_with_alpha(cr, opacity);
    cairo_pattern_destroy(picture);
    cairo_restore(cr);
}

} // namespace

// `toUser` maps the superlayer's space, not the layer's bounds, to the context's user space, since
// DrawLayer applies the layer's own placement.
void QOLayerRenderer::render(QOLayer* layer, GXContext* context, const GXAffineTransform& toUser) {
    if (!layer || !context || !context->cairo()) return;
    // The pool frees the presentation copies made while drawing. The strong reference keeps the
    // layer alive even if layout or display code lets go of it.
    QOAutoreleasePool pool;
    QOStrong<QOLayer> hold(layer);
    // Layout comes first because it can change sublayers and sizes, which in turn can call for new
    // contents.
    layer->layoutIfNeeded();
    PrepareTree(layer);
    if (context->bitmapInfo() != kGXBitmapInfoNative) {
        // Other pixel layouts: draw into a native bitmap of the same size, then copy it over.
        QOStrong<GXContext> tmp = QOStrong<GXContext>::Adopt(GXBitmapContextCreateWithScale(
            nullptr, context->width(), context->height(), 0, context->baseScale()));
        if (!tmp) return;
        // The temporary bitmap takes over the current matrix so that the nested call hits the same
        // pixels. The clip is not copied; it takes effect when the image is drawn into the
        // original context.
        cairo_matrix_t m;
        cairo_get_matrix(context->cairo(), &m);
        cairo_set_matrix(tmp->cairo(), &m);
        render(layer, tmp, toUser);
        QOStrong<GXImage> image = QOStrong<GXImage>::Adopt(GXBitmapContextCreateImage(tmp));
        tmp.reset();
        if (!image) return;
        GXContextSaveGState(context);
        // Cancels the current transform so the image covers the whole bitmap, whose size in units
        // is pixels over base scale: 400 pixels at scale 2 are 200 units.
        GXContextConcatCTM(context, GXAffineTransformInvert(GXContextGetCTM(context)));
        GXContextDrawImage(
            context,
            {{0, 0}, {context->width() / context->baseScale(), context->height() / context->baseScale()}},
            image);
        GXContextRestoreGState(context);
        return;
    }
    cairo_t* cr = context->cairo();
    cairo_save(cr);
    cairo_matrix_t m = ToCairo(toUser);
    cairo_transform(cr, &m);
    DrawLayer(cr, layer);
    cairo_restore(cr);
    cairo_surface_mark_dirty(cairo_get_target(cr));
}

void QOLayerRenderer::renderInContext(QOLayer* layer, QOGraphicsContext* context) {
    if (!context) return;
    render(layer, context->GXContext(), GXAffineTransformIdentity);
}

GXContext* QOLayerRenderer::createBitmapContextOfLayer(QOLayer* layer, GXFloat scale) {
    // Written as a negation so that a NaN scale is refused along with zero and negative ones.
    if (!layer || !(scale > 0)) return nullptr;
    const QORect area =
        GXRectApplyAffineTransform(QORectStandardize(layer->bounds()), layer->transformToSuperlayer());
    // The small amount taken off absorbs rounding noise: 110 × 1.1 comes out slightly above 121
    // and would otherwise round up to 122 pixels.
    const size_t w = static_cast<size_t>(std::ceil(area.size.width * scale - 1e-9));
    const size_t h = static_cast<size_t>(std::ceil(area.size.height * scale - 1e-9));
    if (w == 0 || h == 0) return nullptr;
    GXContext* ctx = GXBitmapContextCreateWithScale(nullptr, w, h, 0, scale);
    if (!ctx) return nullptr;
    // Shifts the layer's rectangle to the bitmap's origin. The bitmap is only as large as that
    // rectangle, so shadows and sublayers reaching beyond it are cut off. The caller owns the
    // returned context.
    render(layer, ctx, GXAffineTransformMakeTranslation(-area.origin.x, -area.origin.y));
    return ctx;
}

bool QOLayerRenderer::drawIntoImage(GXImage* image, GXFloat scale,
                                    const std::function<void(GXContext*)>& draw) {
    cairo_surface_t* surface = image ? image->surface() : nullptr;
    if (!surface) return false;
    cairo_surface_flush(surface);
    const auto pw = static_cast<size_t>(cairo_image_surface_get_width(surface));
    const auto ph = static_cast<size_t>(cairo_image_surface_get_height(surface));
    if (pw == 0 || ph == 0) return false;
    // The context draws straight into the surface's memory, so it needs the surface's own stride
    // and must not outlive this call; `draw` may not keep the pointer. When false is returned,
    // `draw` has not run.
    QOStrong<GXContext> ctx = QOStrong<GXContext>::Adopt(
        GXBitmapContextCreateWithScale(cairo_image_surface_get_data(surface), pw, ph,
                                       static_cast<size_t>(cairo_image_surface_get_stride(surface)), scale));
    if (!ctx) return false;
    draw(ctx);
    ctx.reset(); // done drawing into the surface's memory
    cairo_surface_mark_dirty(surface);
    return true;
}

GXImage* QOLayerRenderer::createImageOfLayer(QOLayer* layer, GXFloat scale) {
    // Adopting takes over the reference the create call returned, so the bitmap context is
    // released on return. The caller owns the image, or gets null when no bitmap could be made.
    QOStrong<GXContext> ctx = QOStrong<GXContext>::Adopt(createBitmapContextOfLayer(layer, scale));
    return ctx ? GXBitmapContextCreateImage(ctx) : nullptr;
}
