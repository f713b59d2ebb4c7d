/*
 * Draws paths, rectangles, images and transparency layers into 32-bit bitmap memory through cairo,
 * with the origin at the bottom left. State is split in two: cairo holds the matrix, clip, path
 * and line settings, while the State record holds colours, alpha, blend mode and shadow, so saving
 * and restoring must move both together. Painting functions describe their work as an Operation,
 * and perform chooses between drawing it directly, masking it or adding a shadow. A transparency
 * layer collects drawing in a cairo group and passes through perform as one picture when it ends.
 * Memory in another channel order is converted around drawing that reaches the bitmap.
 */
#include "Platform/Graphics/GXContext.h"

#include "Platform/Graphics/GXPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

QO_DEFINE_CLASS(GXContext, QOObject)
QO_END_CLASS

namespace {

// The bound lets width and height be cast to int without loss, and keeps a tightly packed row at
// no more than 131068 bytes.
constexpr size_t kMaxBitmapSide = 32767;

cairo_operator_t OperatorForBlendMode(GXBlendMode mode) {
    switch (mode) {
    case kGXBlendModeNormal:
        return CAIRO_OPERATOR_OVER;
    case kGXBlendModeCopy:
        return CAIRO_OPERATOR_SOURCE;
    case kGXBlendModeClear:
        return CAIRO_OPERATOR_CLEAR;
    case kGXBlendModeSourceIn:
        return CAIRO_OPERATOR_IN;
    case kGXBlendModeSourceOut:
        return CAIRO_OPERATOR_OUT;
    case kGXBlendModeSourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case kGXBlendModeDestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case kGXBlendModeDestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case kGXBlendModeDestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case kGXBlendModeDestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case kGXBlendModeXOR:
        return CAIRO_OPERATOR_XOR;
    case kGXBlendModePlusLighter:
        return CAIRO_OPERATOR_ADD;
    case kGXBlendModeMultiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case kGXBlendModeScreen:
        return CAIRO_OPERATOR_SCREEN;
    }
    // A mode that the switch does not list draws as normal.
    return CAIRO_OPERATOR_OVER;
}

// Operators that cairo applies outside the drawn shape too (within the clip).
bool IsUnbounded(cairo_operator_t op) {
    // With destination-in, for example, cairo would erase the rest of the clip around a small
    // filled shape, so these operators go through compositeUnbounded. Source and clear are absent
    // because cairo confines them to the shape.
    return op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN ||
           op == CAIRO_OPERATOR_DEST_ATOP;
}

// Enlarging interpolates bilinearly; reducing averages the covered pixels (cairo's box filters),
// more finely at high quality.
cairo_filter_t FilterForQuality(GXInterpolationQuality q, bool reducing) {
    switch (q) {
    // None and low use the same filter whether the image grows or shrinks; the reducing flag
    // matters for the other settings.
    case kGXInterpolationNone:
        return CAIRO_FILTER_NEAREST;
    case kGXInterpolationLow:
        return CAIRO_FILTER_BILINEAR;
    case kGXInterpolationHigh:
        return reducing ? CAIRO_FILTER_BEST : CAIRO_FILTER_BILINEAR;
    case kGXInterpolationMedium:
    case kGXInterpolationDefault:
        break;
    }
    return reducing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR;
}

void SetColor(cairo_t* cr, const std::array<GXFloat, 4>& c, GXFloat alpha) {
    // The context alpha multiplies the alpha of the colour: 0.5 in both gives 0.25. cairo expects
    // colour values that are not premultiplied.
    cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3] * alpha);
}

std::array<GXFloat, 4> Clamped(GXFloat r, GXFloat g, GXFloat b, GXFloat a) {
    // The finite test comes first because std::clamp would pass NaN through. Infinity becomes 0 as
    // well, not 1.
    auto c = [](GXFloat v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return {c(r), c(g), c(b), c(a)};
}

GXAffineTransform FromCairo(const cairo_matrix_t& m) {
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}
cairo_matrix_t ToCairo(const GXAffineTransform& t) {
    cairo_matrix_t m;
    // cairo_matrix_init takes its values in the order xx, yx, xy, yy, x0, y0, so a and b describe
    // the x axis and c and d the y axis. FromCairo reads them back in the same order.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

void AppendElements(cairo_t* cr, const std::vector<GXPath::Element>& elements) {
    // cairo transforms the points with the matrix in force at this moment, so a later change of
    // the matrix does not move what has been appended.
    for (const GXPath::Element& e : elements) {
        switch (e.type) {
        case GXPath::kMoveTo:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            break;
        case GXPath::kLineTo:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            break;
        case GXPath::kCurveTo:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            break;
        case GXPath::kClose:
            cairo_close_path(cr);
            break;
        }
    }
}

// Keeps the current path aside while an operation that is not about the path draws.
class PathGuard {
public:
    // cairo_save does not cover the current path, hence this separate guard. The copy is in user
    // space and is replayed by the destructor, so the matrix must be the same at both ends of the
    // guard's life. It has to be constructed before the temporary shape is added, because it
    // clears the path.
    explicit PathGuard(cairo_t* cr) : fCr(cr) {
        if (cairo_has_current_point(cr)) fPath = cairo_copy_path(cr);
        cairo_new_path(cr);
    }
    ~PathGuard() {
        // Whatever path the guarded drawing left behind is dropped first, otherwise it would join
        // the caller's path.
        cairo_new_path(fCr);
        if (fPath) {
            cairo_append_path(fCr, fPath);
            cairo_path_destroy(fPath);
        }
    }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

private:
    cairo_t* fCr;
    cairo_path_t* fPath = nullptr;
};

// Box sizes whose three passes approximate a Gaussian of standard deviation sigma.
void BoxesForGauss(double sigma, int sizes[3]) {
    // For sigma 2 the ideal width is the square root of 17, about 4.12. That floors to 4 and drops
    // to the odd 3, with 5 as the wider size; mIdeal is 1.5, which rounds to 2, so the boxes are
    // 3, 3 and 5.
    const double wIdeal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = static_cast<int>(std::floor(wIdeal));
    // An odd width gives the box a centre pixel and makes (size - 1) / 2 an exact radius. The
    // ideal width is at least 1, so the result never falls to 0.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < m ? wl : wu;
}

// One pass of a box blur of radius r along rows (stride 1) or columns; outside is transparent.
void BoxBlurLine(const uint8_t* src, uint8_t* dst, int n, int step, int r) {
    // The samples must still be copied at radius 0, because the caller reads the result from the
    // other buffer.
    if (r <= 0) {
        for (int i = 0; i < n; ++i)
            dst[i * step] = src[i * step];
        return;
    }
    const int window = 2 * r + 1;
    uint32_t sum = 0;
    for (int i = 0; i < std::min(r, n); ++i)
        sum += src[i * step];
    for (int i = 0; i < n; ++i) {
        // Samples beyond the ends are skipped while the divisor stays the full window, so they
        // count as zero and the blur fades at the borders.
        const int add = i + r, drop = i - r - 1;
        if (add < n) sum += src[add * step];
        if (drop >= 0) sum -= src[drop * step];
        // Adding half the window before dividing rounds to the nearest value instead of down.
        dst[i * step] = static_cast<uint8_t>((sum + window / 2) / window);
    }
}

void GaussianBlurA8(std::vector<uint8_t>& a, int w, int h, double sigma) {
    // Below this sigma the three boxes would be one pixel wide and the passes would merely copy.
    // The size tests keep the indexing below away from an empty buffer.
    if (sigma < 0.35 || w <= 0 || h <= 0) return;
    int boxes[3];
    BoxesForGauss(sigma, boxes);
    // The rows go from a to tmp and the columns from tmp back to a, so a pass ends with its result
    // in a. The buffer must be packed, with w bytes to a row.
    std::vector<uint8_t> tmp(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        const int r = (boxes[pass] - 1) / 2;
        for (int y = 0; y < h; ++y)
            BoxBlurLine(&a[y * w], &tmp[y * w], w, 1, r);
        for (int x = 0; x < w; ++x)
            BoxBlurLine(&tmp[x], &a[x], h, w, r);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Conversion of caller memory in a non-native layout around one drawing operation.

struct GXContext::ConversionScope {
    // Turns rows first up to, but not including, last into cairo's native order in place, and the
    // destructor turns them back. Between drawing operations the memory therefore stays in the
    // caller's layout.
    ConversionScope(GXContext* c, size_t first, size_t last) : ctx(c), first(first), last(last) {
        // While a layer is open, drawing goes to the group's own surface and the caller's memory
        // needs no conversion. An empty row range leaves the scope inactive too.
        active = !c->fNative && c->fLayers.empty() && first < last;
        if (!active) return;
        const gx_detail::PixelOrder from{c->fOrder[0], c->fOrder[1], c->fOrder[2], c->fOrder[3]};
        for (size_t y = first; y < last; ++y) {
            uint8_t* row = c->fData + y * c->fBytesPerRow;
            gx_detail::ConvertRow(row, from, row, gx_detail::kNativeOrder, c->fWidth);
        }
        // The pixels were changed behind cairo's back, so it has to be told to read those rows
        // afresh.
        cairo_surface_mark_dirty_rectangle(c->fSurface, 0, static_cast<int>(first),
                                           static_cast<int>(c->fWidth), static_cast<int>(last - first));
    }
    ~ConversionScope() {
        if (!active) return;
        // Pending drawing must reach memory before the channels are reordered, or it could arrive
        // later in the wrong order.
        cairo_surface_flush(ctx->fSurface);
        const gx_detail::PixelOrder to{ctx->fOrder[0], ctx->fOrder[1], ctx->fOrder[2], ctx->fOrder[3]};
        for (size_t y = first; y < last; ++y) {
            uint8_t* row = ctx->fData + y * ctx->fBytesPerRow;
            gx_detail::ConvertRow(row, gx_detail::kNativeOrder, row, to, ctx->fWidth);
        }
    }
    GXContext* ctx;
    size_t first, last;
    bool active = false;
};

GXContext* GXContext::initBitmap(void* data, size_t width, size_t height, size_t bytesPerRow,
                                 GXColorSpace* space, GXBitmapInfo info, GXFloat baseScale) {
    gx_detail::PixelOrder order;
    // Failure is not returned directly: the object comes back without a cairo context, and the
    // creating functions test isValid and release it. Writing the scale test as a negated
    // comparison also turns away NaN.
    if (width == 0 || height == 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        !gx_detail::PixelOrderForBitmapInfo(info, &order) || !(baseScale > 0))
        return this;
    if (bytesPerRow == 0) bytesPerRow = width * 4;
    // A cairo surface in this format needs a stride that is a multiple of 4. With width 10, a
    // stride of 0 became 40 above, 44 is accepted, and 36 or 42 is refused.
    if (bytesPerRow < width * 4 || bytesPerRow % 4 != 0) return this;
    if (!data) {
        // Memory allocated here starts out as transparent black and is freed by the destructor.
        // Memory passed in by the caller is neither cleared nor freed.
        data = std::calloc(height, bytesPerRow);
        if (!data) return this;
        fOwnsData = true;
    }
    fData = static_cast<uint8_t*>(data);
    fWidth = width, fHeight = height, fBytesPerRow = bytesPerRow;
    fInfo = info;
    fNative = order == gx_detail::kNativeOrder;
    fOrder[0] = order.r, fOrder[1] = order.g, fOrder[2] = order.b, fOrder[3] = order.a;
    fSpace = space ? GXColorSpace::Shared(space->kind()) : GXColorSpace::Shared(GXColorSpace::kDeviceRGB);
    // The surface draws straight into fData without copying it, so the memory must stay valid for
    // as long as the surface exists.
    fSurface = cairo_image_surface_create_for_data(fData, CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                   static_cast<int>(height), static_cast<int>(bytesPerRow));
    // cairo reports failure through the status of the returned surface, not through a null
    // pointer. Clearing fSurface leaves the destructor nothing to destroy twice.
    if (cairo_surface_status(fSurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(fSurface);
        fSurface = nullptr;
        return this;
    }
    fCr = cairo_create(fSurface);
    fBaseScale = baseScale;
    // Flips the y axis, since cairo's origin is at the top left, and scales units to pixels. With
    // height 100 and scale 2, the point (10, 0) lands on pixel position (20, 100) at the bottom,
    // and (0, 50) on (0, 0) at the top.
    cairo_matrix_init(&fBase, baseScale, 0, 0, -baseScale, 0, static_cast<double>(height));
    // The inverse is kept so that ctm can take the flip and scale out again.
    fBaseInverse = fBase;
    cairo_matrix_invert(&fBaseInverse);
    cairo_set_matrix(fCr, &fBase);
    // cairo's own default line width is 2.
    cairo_set_line_width(fCr, 1);
    cairo_set_miter_limit(fCr, 10);
    return this;
}

GXContext::~GXContext() {
    // The order matters: the context uses the surface, and the surface uses the memory.
    if (fCr) cairo_destroy(fCr);
    if (fSurface) cairo_surface_destroy(fSurface);
    if (fOwnsData) std::free(fData);
}

GXAffineTransform GXContext::ctm() const {
    if (!fCr) return GXAffineTransformIdentity;
    cairo_matrix_t m, u;
    cairo_get_matrix(fCr, &m);
    // Multiplying by the inverse after the full matrix removes the base part. A new context thus
    // reports the identity, and after a translation by 5 it reports 5 whatever the base scale is.
    cairo_matrix_multiply(&u, &m, &fBaseInverse);
    return FromCairo(u);
}

void GXContext::saveGState() {
    // The two stacks grow and shrink in step; pushing one without the other would pair colours
    // with the wrong matrix and clip.
    fSaved.push_back(fState);
    cairo_save(fCr);
}

void GXContext::restoreGState() {
    // Inside a layer, saves made before the layer began cannot be popped, because cairo requires
    // saves and groups to nest. With two saves before the layer, a restore at depth 2 is ignored.
    // Surplus restores outside a layer are ignored as well, since they would put cairo into a
    // lasting error state.
    const size_t floor = fLayers.empty() ? 0 : fLayers.back().savedDepth;
    if (fSaved.size() <= floor) return;
    fState = fSaved.back();
    fSaved.pop_back();
    cairo_restore(fCr);
}

void GXContext::beginTransparencyLayer(const GXRect* rect) {
    // The record takes the outer state before it is reset below, and copies the rectangle, so the
    // caller's pointer is not kept.
    fLayers.push_back({fState, fSaved.size(), rect != nullptr, rect ? *rect : GXRect{}});
    // This save is not counted in fSaved. It exists so that endTransparencyLayer can undo the clip
    // to the rectangle.
    cairo_save(fCr);
    if (rect) {
        PathGuard guard(fCr);
        cairo_rectangle(fCr, rect->origin.x, rect->origin.y, rect->size.width, rect->size.height);
        cairo_clip(fCr);
    }
    cairo_push_group(fCr);
    // Alpha, shadow and blend mode belong to the layer as a whole and are applied when it ends. If
    // they stayed set, two overlapping shapes in a half-transparent layer would show through each
    // other and then be faded a second time.
    fState.alpha = 1;
    fState.shadow = Shadow{};
    fState.blend = kGXBlendModeNormal;
}

void GXContext::endTransparencyLayer() {
    if (fLayers.empty()) return;
    // Drop saves left open inside the layer.
    while (fSaved.size() > fLayers.back().savedDepth)
        restoreGState();
    // The group is popped before the restore, the reverse of the order in beginTransparencyLayer.
    cairo_pattern_t* layer = cairo_pop_group(fCr);
    cairo_restore(fCr);
    // A copy, because the entry is removed from fLayers while the callbacks below still use its
    // rectangle.
    const LayerRecord record = fLayers.back();
    fState = record.state;
    // The layer must be gone before perform runs: perform and the conversion scope look at fLayers
    // to decide whether drawing now reaches the bitmap.
    fLayers.pop_back();
    const GXFloat alpha = fState.alpha;
    Operation op;
    op.content = [&](cairo_t* cr) {
        cairo_set_source(cr, layer);
        cairo_paint_with_alpha(cr, alpha);
    };
    op.sourcePaint = op.content;
    // A layer with a rectangle composites as one picture of that rectangle, as an image does: a
    // blend mode acts over the whole rectangle, its transparent pixels included (destination-in
    // clears what lies outside the drawn shapes). Without one, over what the layer drew.
    if (record.hasRect) {
        op.extents = record.rect;
        op.coverage = [&](cairo_t* cr) {
            cairo_rectangle(cr, record.rect.origin.x, record.rect.origin.y, record.rect.size.width,
                            record.rect.size.height);
            cairo_fill(cr);
        };
    } else {
        // Without a rectangle, the alpha of the layer itself serves as the mask.
        op.coverage = [&](cairo_t* cr) { cairo_mask(cr, layer); };
    }
    PathGuard guard(fCr);
    perform(op);
    // The callbacks hold the pattern by reference, so it is released after perform has returned.
    cairo_pattern_destroy(layer);
}

void GXContext::rowsTouched(const GXRect& userExtents, bool shadow, size_t* first, size_t* last) const {
    double x0, y0, x1, y1;
    cairo_clip_extents(fCr, &x0, &y0, &x1, &y1);
    GXRect box{{x0, y0}, {x1 - x0, y1 - y0}};
    // A shadow can fall outside the shape, so the whole clip counts then. Empty extents do not
    // narrow the box either.
    if (!shadow && !QORectIsEmpty(userExtents)) box = QOIntersectionRect(box, userExtents);
    *first = *last = 0;
    if (QORectIsEmpty(box)) return;
    cairo_matrix_t m;
    cairo_get_matrix(fCr, &m);
    const GXRect dev = GXRectApplyAffineTransform(box, FromCairo(m));
    // One extra row on either side allows for antialiased edges. A box from 10.4 to 15.4 in device
    // space gives first 9 and last 17, so rows 9 to 16 are converted.
    const double top = std::max(0.0, std::floor(dev.origin.y) - 1);
    const double bottom =
        std::min(static_cast<double>(fHeight), std::ceil(dev.origin.y + dev.size.height) + 1);
    if (bottom <= top) return;
    *first = static_cast<size_t>(top);
    *last = static_cast<size_t>(bottom);
}

void GXContext::perform(const Operation& op) {
    if (!fCr) return;
    const bool shadow = fState.shadow.on && fState.shadow.color[3] > 0;
    // The row range matters for conversion alone, so native bitmaps and drawing inside layers skip
    // its calculation.
    size_t first = 0, last = fHeight;
    if (fLayers.empty() && !fNative) rowsTouched(op.extents, shadow, &first, &last);
    // Lives until perform returns, so the rows are turned back after the compositing below has
    // finished.
    ConversionScope scope(this, first, last);
    const cairo_operator_t cop = OperatorForBlendMode(fState.blend);
    // Tested before the unbounded case because compositeWithShadow deals with unbounded operators
    // itself, once shape and shadow have been joined.
    if (shadow) {
        compositeWithShadow(op, cop);
    } else if (IsUnbounded(cop)) {
        compositeUnbounded(op, cop);
    } else {
        cairo_set_operator(fCr, cop);
        op.content(fCr);
    }
    // compositeWithShadow builds its shadow group with whatever operator is set, so it has to be
    // OVER again between operations.
    cairo_set_operator(fCr, CAIRO_OPERATOR_OVER);
}

// Result = D × (1 − M) + (S op D) × M, with M the operation's coverage: the operator acts only
// where the shape is.
void GXContext::compositeUnbounded(const Operation& op, cairo_operator_t cop) {
    cairo_t* cr = fCr;
    // Must be fetched before the push, after which the group target would be the new, empty group.
    cairo_surface_t* target = cairo_get_group_target(cr);
    cairo_push_group(cr);
    cairo_save(cr);
    // The target is copied pixel for pixel, so the user matrix must not apply. SOURCE copies its
    // alpha along with its colour.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, target, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_operator(cr, cop);
    // The source floods the whole group here, so combined holds S op D everywhere; the mask
    // confines it to the shape later.
    op.sourcePaint(cr);
    cairo_pattern_t* combined = cairo_pop_group(cr);

    // The group inherits the operator in force, so it is set to OVER, and opaque black makes the
    // resulting alpha equal to the coverage. The coverage callbacks rely on this source and set
    // none themselves.
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    op.coverage(cr);
    cairo_pattern_t* mask = cairo_pop_group(cr);

    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // First D is scaled by 1 - M, then the combined picture times M is added. At an edge with M
    // 0.25, a target value of 200 and a combined value of 100 give 150 + 25 = 175. OVER in place
    // of ADD would weaken the target a second time.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_mask(cr, mask);
    cairo_set_source(cr, combined);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_pattern_destroy(combined);
}

void GXContext::compositeWithShadow(const Operation& op, cairo_operator_t cop) {
    cairo_t* cr = fCr;
    // The shape is first drawn alone with OVER, so that its alpha can be read and the blend mode
    // applied once to shape and shadow together.
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    op.content(cr);
    cairo_pattern_t* shape = cairo_pop_group(cr);

    cairo_surface_t* surface = nullptr;
    if (cairo_pattern_get_surface(shape, &surface) != CAIRO_STATUS_SUCCESS || !surface ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        // With no pixels to read, the shape is composited without a shadow.
        cairo_set_operator(cr, cop);
        cairo_set_source(cr, shape);
        cairo_paint(cr);
        cairo_pattern_destroy(shape);
        return;
    }
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    double ox = 0, oy = 0;
    // The group may cover just part of the target, and this offset relates its pixels to device
    // space. An offset of -30 puts the shadow mask at 30 + dx below.
    cairo_surface_get_device_offset(surface, &ox, &oy);
    const uint8_t* pixels = cairo_image_surface_get_data(surface);

    // The shadow: the shape's alpha, blurred, in the shadow colour, offset in the default space.
    cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(w, 1), std::max(h, 1));
    const int astride = cairo_image_surface_get_stride(alpha);
    std::vector<uint8_t> a(static_cast<size_t>(w) * h);
    // Collects the fourth byte of each pixel, which is alpha in the native layout, into packed
    // rows as GaussianBlurA8 expects.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[static_cast<size_t>(y) * w + x] = pixels[static_cast<size_t>(y) * stride + x * 4 + 3];
    // Half the blur value is the standard deviation, scaled to pixels by the base scale and not by
    // the current matrix. A blur of 6 at scale 2 gives a sigma of 6.
    GaussianBlurA8(a, w, h, fState.shadow.blur / 2 * fBaseScale);
    cairo_surface_flush(alpha);
    uint8_t* adata = cairo_image_surface_get_data(alpha);
    // Copied row by row because cairo pads its rows: a mask 10 pixels wide has a stride of 12.
    for (int y = 0; y < h; ++y)
        std::memcpy(adata + static_cast<size_t>(y) * astride, &a[static_cast<size_t>(y) * w], w);
    cairo_surface_mark_dirty(alpha);
    const GXSize off = fState.shadow.offset;
    // Just the scale and flip of the base matrix apply, so rotating or scaling the context does
    // not turn or stretch the shadow's offset. An offset of (0, -3) at scale 1 gives dy 3, which
    // is downwards on the bitmap.
    const double dx = fBase.xx * off.width + fBase.xy * off.height;
    const double dy = fBase.yx * off.width + fBase.yy * off.height;

    cairo_push_group(cr);
    cairo_save(cr);
    // The mask is positioned in device pixels. The restore afterwards brings back the user matrix,
    // under which the shape pattern lines up.
    cairo_identity_matrix(cr);
    const auto& sc = fState.shadow.color;
    cairo_set_source_rgba(cr, sc[0], sc[1], sc[2], sc[3]);
    cairo_mask_surface(cr, alpha, -ox + dx, -oy + dy);
    cairo_restore(cr);
    cairo_set_source(cr, shape);
    cairo_paint(cr);
    cairo_pattern_t* combined = cairo_pop_group(cr);
    cairo_surface_destroy(alpha);
    cairo_pattern_destroy(shape);

    // Shape and shadow now act as one source. For an unbounded operator their joint alpha is the
    // coverage, so the blend also acts where the shadow falls.
    if (IsUnbounded(cop)) {
        Operation whole;
        whole.content = whole.sourcePaint = [&](cairo_t* c) {
            cairo_set_source(c, combined);
            cairo_paint(c);
        };
        whole.coverage = [&](cairo_t* c) { cairo_mask(c, combined); };
        compositeUnbounded(whole, cop);
    } else {
        cairo_set_operator(cr, cop);
        cairo_set_source(cr, combined);
        cairo_paint(cr);
    }
    cairo_pattern_destroy(combined);
}

GXImageRef GXContext::createImage() {
    if (!fCr) return nullptr;
    // Pixels are taken from the bitmap, so what an open layer has drawn so far is not included.
    cairo_surface_flush(fSurface);
    return GXImageCreateWithPixels(fWidth, fHeight, fBytesPerRow, fInfo, fData);
}

// ---------------------------------------------------------------------------------------------
// Bitmap contexts.

GXContextRef GXBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, GXColorSpaceRef space, GXBitmapInfo bitmapInfo) {
    if (bitsPerComponent != 8) return nullptr;
    // Grey spaces are refused, while a null space is accepted and becomes device RGB in
    // initBitmap.
    if (space && space->numberOfComponents() != 3) return nullptr;
    auto* ctx = (new GXContext)->initBitmap(data, width, height, bytesPerRow, space, bitmapInfo, 1);
    if (!ctx->isValid()) {
        // Also frees the pixel memory if initBitmap had allocated it before failing.
        ctx->release();
        return nullptr;
    }
    return ctx;
}

GXContextRef GXBitmapContextCreateWithScale(void* data, size_t pixelsWide, size_t pixelsHigh,
                                            size_t bytesPerRow, GXFloat scale) {
    // The sizes are in pixels, so a bitmap 200 pixels wide at scale 2 is 100 units wide to the
    // drawing calls.
    auto* ctx =
        (new GXContext)
            ->initBitmap(data, pixelsWide, pixelsHigh, bytesPerRow, nullptr, kGXBitmapInfoNative, scale);
    if (!ctx->isValid()) {
        ctx->release();
        return nullptr;
    }
    return ctx;
}

void* GXBitmapContextGetData(GXContextRef ctx) {
    if (!ctx) return nullptr;
    // Flushing first makes sure finished drawing is in the memory that the caller is about to
    // read.
    GXContextFlush(ctx);
    return ctx->data();
}
size_t GXBitmapContextGetWidth(GXContextRef ctx) {
    return ctx ? ctx->width() : 0;
}
size_t GXBitmapContextGetHeight(GXContextRef ctx) {
    return ctx ? ctx->height() : 0;
}
size_t GXBitmapContextGetBytesPerRow(GXContextRef ctx) {
    return ctx ? ctx->bytesPerRow() : 0;
}
size_t GXBitmapContextGetBitsPerComponent(GXContextRef ctx) {
    return ctx ? 8 : 0;
}
size_t GXBitmapContextGetBitsPerPixel(GXContextRef ctx) {
    return ctx ? 32 : 0;
}
GXBitmapInfo GXBitmapContextGetBitmapInfo(GXContextRef ctx) {
    return ctx ? ctx->bitmapInfo() : 0;
}
GXImageAlphaInfo GXBitmapContextGetAlphaInfo(GXContextRef ctx) {
    return ctx ? static_cast<GXImageAlphaInfo>(ctx->bitmapInfo() & kGXBitmapAlphaInfoMask)
               : kGXImageAlphaNone;
}
GXColorSpaceRef GXBitmapContextGetColorSpace(GXContextRef ctx) {
    return ctx ? ctx->colorSpace() : nullptr;
}
GXImageRef GXBitmapContextCreateImage(GXContextRef ctx) {
    return ctx ? ctx->createImage() : nullptr;
}

void GXContextFlush(GXContextRef ctx) {
    if (ctx && ctx->cairo()) cairo_surface_flush(cairo_get_target(ctx->cairo()));
}

// ---------------------------------------------------------------------------------------------
// Graphics state.

#define GX_CTX_OR_RETURN(...)                                                                                \
    if (!ctx || !ctx->cairo()) return __VA_ARGS__;                                                           \
    cairo_t* cr = ctx->cairo();                                                                              \
    (void)cr

// As in the functions that follow, GX_CTX_OR_RETURN leaves early for a null context or one without
// cairo, and otherwise declares cr for the rest of the body.
void GXContextSaveGState(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    ctx->saveGState();
}

void GXContextRestoreGState(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    ctx->restoreGState();
}

void GXContextScaleCTM(GXContextRef ctx, GXFloat sx, GXFloat sy) {
    GX_CTX_OR_RETURN();
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) return; // keep the matrix invertible
    cairo_scale(cr, sx, sy);
}

void GXContextTranslateCTM(GXContextRef ctx, GXFloat tx, GXFloat ty) {
    GX_CTX_OR_RETURN();
    cairo_translate(cr, tx, ty);
}

void GXContextRotateCTM(GXContextRef ctx, GXFloat angle) {
    GX_CTX_OR_RETURN();
    cairo_rotate(cr, angle);
}

void GXContextConcatCTM(GXContextRef ctx, GXAffineTransform transform) {
    GX_CTX_OR_RETURN();
    // A matrix that cannot be inverted would put the cairo context into a lasting error state, so
    // it is ignored. The values 1, 2, 2, 4 have determinant 0 and change nothing.
    const double det = transform.a * transform.d - transform.b * transform.c;
    if (det == 0 || !std::isfinite(det)) return;
    const cairo_matrix_t m = ToCairo(transform);
    cairo_transform(cr, &m);
}

GXAffineTransform GXContextGetCTM(GXContextRef ctx) {
    return ctx ? ctx->ctm() : GXAffineTransformIdentity;
}

GXPoint GXContextConvertPointToDeviceSpace(GXContextRef ctx, GXPoint point) {
    GX_CTX_OR_RETURN(point);
    // The result includes the base matrix, so it is in pixels counted from the top left, unlike
    // coordinates under GXContextGetCTM.
    cairo_user_to_device(cr, &point.x, &point.y);
    return point;
}

GXRect GXContextConvertRectToDeviceSpace(GXContextRef ctx, GXRect rect) {
    GX_CTX_OR_RETURN(rect);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return GXRectApplyAffineTransform(rect, FromCairo(m));
}

void GXContextSetLineWidth(GXContextRef ctx, GXFloat width) {
    GX_CTX_OR_RETURN();
    // A rejected width leaves the previous one in place. Zero is accepted and makes later strokes
    // draw nothing.
    if (width >= 0 && std::isfinite(width)) cairo_set_line_width(cr, width);
}

void GXContextSetLineCap(GXContextRef ctx, GXLineCap cap) {
    GX_CTX_OR_RETURN();
    cairo_set_line_cap(cr, cap == kGXLineCapRound    ? CAIRO_LINE_CAP_ROUND
                           : cap == kGXLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}

void GXContextSetLineJoin(GXContextRef ctx, GXLineJoin join) {
    GX_CTX_OR_RETURN();
    cairo_set_line_join(cr, join == kGXLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                            : join == kGXLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}

void GXContextSetMiterLimit(GXContextRef ctx, GXFloat limit) {
    GX_CTX_OR_RETURN();
    cairo_set_miter_limit(cr, limit);
}

void GXContextSetLineDash(GXContextRef ctx, GXFloat phase, const GXFloat* lengths, size_t count) {
    GX_CTX_OR_RETURN();
    // No lengths means a solid line.
    if (!lengths || count == 0) {
        cairo_set_dash(cr, nullptr, 0, 0);
        return;
    }
    bool allZero = true;
    for (size_t i = 0; i < count; ++i) {
        // cairo treats a negative length or an all-zero pattern as an error that would disable the
        // context, so such input leaves the old dash unchanged.
        if (lengths[i] < 0 || !std::isfinite(lengths[i])) return;
        if (lengths[i] > 0) allZero = false;
    }
    if (allZero) return;
    cairo_set_dash(cr, lengths, static_cast<int>(count), phase);
}

void GXContextSetFillColorWithColor(GXContextRef ctx, GXColorRef color) {
    GX_CTX_OR_RETURN();
    // The converted values are stored, not the colour object, so nothing has to be retained.
    if (color) ctx->state().fill = color->rgba();
}

void GXContextSetStrokeColorWithColor(GXContextRef ctx, GXColorRef color) {
    GX_CTX_OR_RETURN();
    if (color) ctx->state().stroke = color->rgba();
}

void GXContextSetRGBFillColor(GXContextRef ctx, GXFloat red, GXFloat green, GXFloat blue, GXFloat alpha) {
    GX_CTX_OR_RETURN();
    ctx->state().fill = Clamped(red, green, blue, alpha);
}

void GXContextSetRGBStrokeColor(GXContextRef ctx, GXFloat red, GXFloat green, GXFloat blue, GXFloat alpha) {
    GX_CTX_OR_RETURN();
    ctx->state().stroke = Clamped(red, green, blue, alpha);
}

void GXContextSetGrayFillColor(GXContextRef ctx, GXFloat gray, GXFloat alpha) {
    GXContextSetRGBFillColor(ctx, gray, gray, gray, alpha);
}

void GXContextSetGrayStrokeColor(GXContextRef ctx, GXFloat gray, GXFloat alpha) {
    GXContextSetRGBStrokeColor(ctx, gray, gray, gray, alpha);
}

void GXContextSetAlpha(GXContextRef ctx, GXFloat alpha) {
    GX_CTX_OR_RETURN();
    // A value that is not finite counts as fully opaque.
    ctx->state().alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
}

void GXContextSetBlendMode(GXContextRef ctx, GXBlendMode mode) {
    GX_CTX_OR_RETURN();
    ctx->state().blend = mode;
}

void GXContextSetShadow(GXContextRef ctx, GXSize offset, GXFloat blur) {
    GX_CTX_OR_RETURN();
    GXContext::Shadow& s = ctx->state().shadow;
    s.on = true;
    s.offset = offset;
    // With 0.0 as the first argument, std::max turns NaN as well as negative blur into 0.
    s.blur = std::max(0.0, blur);
    s.color = {0, 0, 0, 1.0 / 3.0};
}

void GXContextSetShadowWithColor(GXContextRef ctx, GXSize offset, GXFloat blur, GXColorRef color) {
    GX_CTX_OR_RETURN();
    GXContext::Shadow& s = ctx->state().shadow;
    // A null colour switches the shadow off; offset and blur are then ignored.
    if (!color) {
        s = GXContext::Shadow{};
        return;
    }
    s.on = true;
    s.offset = offset;
    s.blur = std::max(0.0, blur);
    s.color = color->rgba();
}

void GXContextSetShouldAntialias(GXContextRef ctx, bool antialias) {
    GX_CTX_OR_RETURN();
    // Kept in both places: cairo needs it for drawing, and the State copy follows save and restore
    // along with it.
    ctx->state().antialias = antialias;
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GXContextSetShouldSmoothFonts(GXContextRef ctx, bool smooth) {
    GX_CTX_OR_RETURN();
    ctx->state().smoothFonts = smooth;
}

void GXContextSetInterpolationQuality(GXContextRef ctx, GXInterpolationQuality quality) {
    GX_CTX_OR_RETURN();
    ctx->state().interpolation = quality;
}

GXInterpolationQuality GXContextGetInterpolationQuality(GXContextRef ctx) {
    return ctx ? ctx->state().interpolation : kGXInterpolationDefault;
}

void GXContextBeginTransparencyLayer(GXContextRef ctx, const void*) {
    GX_CTX_OR_RETURN();
    ctx->beginTransparencyLayer(nullptr);
}

void GXContextBeginTransparencyLayerWithRect(GXContextRef ctx, GXRect rect, const void*) {
    GX_CTX_OR_RETURN();
    // The address of the parameter is enough, as the layer record copies the rectangle.
    ctx->beginTransparencyLayer(&rect);
}

void GXContextEndTransparencyLayer(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    ctx->endTransparencyLayer();
}

// ---------------------------------------------------------------------------------------------
// Paths.

void GXContextBeginPath(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    cairo_new_path(cr);
}

void GXContextMoveToPoint(GXContextRef ctx, GXFloat x, GXFloat y) {
    GX_CTX_OR_RETURN();
    cairo_move_to(cr, x, y);
}

void GXContextAddLineToPoint(GXContextRef ctx, GXFloat x, GXFloat y) {
    GX_CTX_OR_RETURN();
    cairo_line_to(cr, x, y);
}

void GXContextAddCurveToPoint(GXContextRef ctx, GXFloat cp1x, GXFloat cp1y, GXFloat cp2x, GXFloat cp2y,
                              GXFloat x, GXFloat y) {
    GX_CTX_OR_RETURN();
    // Without a current point, the curve starts at its first control point.
    if (!cairo_has_current_point(cr)) cairo_move_to(cr, cp1x, cp1y);
    cairo_curve_to(cr, cp1x, cp1y, cp2x, cp2y, x, y);
}

void GXContextAddArc(GXContextRef ctx, GXFloat x, GXFloat y, GXFloat radius, GXFloat startAngle,
                     GXFloat endAngle, bool clockwise) {
    GX_CTX_OR_RETURN();
    // The arc's start point is joined to an existing path by a straight line, or begins a new one.
    // The curves appended afterwards continue from there.
    const double sx = x + radius * std::cos(startAngle), sy = y + radius * std::sin(startAngle);
    if (cairo_has_current_point(cr))
        cairo_line_to(cr, sx, sy);
    else
        cairo_move_to(cr, sx, sy);
    std::vector<GXPath::Element> curves;
    gx_detail::AppendArcCurves({x, y}, radius, startAngle, endAngle, clockwise, curves);
    AppendElements(cr, curves);
}

void GXContextAddArcToPoint(GXContextRef ctx, GXFloat x1, GXFloat y1, GXFloat x2, GXFloat y2,
                            GXFloat radius) {
    GX_CTX_OR_RETURN();
    if (!cairo_has_current_point(cr)) {
        cairo_move_to(cr, x1, y1);
        return;
    }
    GXPoint p0;
    cairo_get_current_point(cr, &p0.x, &p0.y);
    gx_detail::TangentArc t;
    // When no tangent arc can be computed, the path runs straight to the corner. Otherwise a line
    // leads to the start of the arc, and the path continues from the arc's end.
    if (!gx_detail::ComputeTangentArc(p0, {x1, y1}, {x2, y2}, radius, &t)) {
        cairo_line_to(cr, x1, y1);
        return;
    }
    cairo_line_to(cr, t.start.x, t.start.y);
    std::vector<GXPath::Element> curves;
    gx_detail::AppendArcCurves(t.center, radius, t.startAngle, t.endAngle, t.clockwise, curves);
    AppendElements(cr, curves);
}

void GXContextAddRect(GXContextRef ctx, GXRect rect) {
    GX_CTX_OR_RETURN();
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void GXContextAddEllipseInRect(GXContextRef ctx, GXRect rect) {
    GX_CTX_OR_RETURN();
    GXPath path;
    path.ellipseInRect(rect);
    AppendElements(cr, path.elements());
}

void GXContextAddPath(GXContextRef ctx, GXPathRef path) {
    GX_CTX_OR_RETURN();
    if (path) AppendElements(cr, path->elements());
}

void GXContextClosePath(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    if (cairo_has_current_point(cr)) cairo_close_path(cr);
}

bool GXContextIsPathEmpty(GXContextRef ctx) {
    GX_CTX_OR_RETURN(true);
    // The test is for a current point, so a path with a single move already counts as not empty.
    return !cairo_has_current_point(cr);
}

GXPoint GXContextGetPathCurrentPoint(GXContextRef ctx) {
    GX_CTX_OR_RETURN(QOZeroPoint);
    GXPoint p;
    if (!cairo_has_current_point(cr)) return QOZeroPoint;
    cairo_get_current_point(cr, &p.x, &p.y);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Painting.

namespace {

void PerformFill(GXContextRef ctx, bool evenOdd) {
    cairo_t* cr = ctx->cairo();
    const auto color = ctx->state().fill;
    const GXFloat alpha = ctx->state().alpha;
    // Set before measuring, because the extents depend on the rule, and the callbacks later fill
    // with the same setting.
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    double x0, y0, x1, y1;
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    GXContext::Operation op;
    op.extents = {{x0, y0}, {x1 - x0, y1 - y0}};
    op.content = [&](cairo_t* c) {
        SetColor(c, color, alpha);
        // The path is preserved because compositing may need it again and GXContextDrawPath
        // strokes it after filling. Clearing it is left to the caller.
        cairo_fill_preserve(c);
    };
    op.sourcePaint = [&](cairo_t* c) {
        SetColor(c, color, alpha);
        cairo_paint(c);
    };
    op.coverage = [](cairo_t* c) { cairo_fill_preserve(c); };
    // Empty extents skip the operation altogether, so an empty path changes nothing under any
    // blend mode.
    if (x1 > x0 && y1 > y0) ctx->perform(op);
}

void PerformStroke(GXContextRef ctx) {
    cairo_t* cr = ctx->cairo();
    const auto color = ctx->state().stroke;
    const GXFloat alpha = ctx->state().alpha;
    double x0, y0, x1, y1;
    // These extents include line width, caps and joins. A vertical line at x 5 with width 1 spans
    // 4.5 to 5.5 and is therefore drawn, although its path has no width.
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    GXContext::Operation op;
    op.extents = {{x0, y0}, {x1 - x0, y1 - y0}};
    op.content = [&](cairo_t* c) {
        SetColor(c, color, alpha);
        cairo_stroke_preserve(c);
    };
    op.sourcePaint = [&](cairo_t* c) {
        SetColor(c, color, alpha);
        cairo_paint(c);
    };
    op.coverage = [](cairo_t* c) { cairo_stroke_preserve(c); };
    if (x1 > x0 && y1 > y0) ctx->perform(op);
}

} // namespace

void GXContextFillPath(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    PerformFill(ctx, false);
    cairo_new_path(cr);
}

void GXContextEOFillPath(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    PerformFill(ctx, true);
    cairo_new_path(cr);
}

void GXContextStrokePath(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    PerformStroke(ctx);
    cairo_new_path(cr);
}

void GXContextDrawPath(GXContextRef ctx, GXPathDrawingMode mode) {
    GX_CTX_OR_RETURN();
    switch (mode) {
    case kGXPathFill:
        PerformFill(ctx, false);
        break;
    case kGXPathEOFill:
        PerformFill(ctx, true);
        break;
    case kGXPathStroke:
        PerformStroke(ctx);
        break;
    // Fill and stroke are two separate operations, with the stroke on top. With a shadow set, the
    // stroke casts its own over the fill, and a translucent stroke shows the fill beneath its
    // inner half.
    case kGXPathFillStroke:
        PerformFill(ctx, false);
        PerformStroke(ctx);
        break;
    case kGXPathEOFillStroke:
        PerformFill(ctx, true);
        PerformStroke(ctx);
        break;
    }
    cairo_new_path(cr);
}

void GXContextFillRect(GXContextRef ctx, GXRect rect) {
    GX_CTX_OR_RETURN();
    PathGuard guard(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    PerformFill(ctx, false);
}

void GXContextStrokeRect(GXContextRef ctx, GXRect rect) {
    GX_CTX_OR_RETURN();
    PathGuard guard(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    PerformStroke(ctx);
}

void GXContextStrokeRectWithWidth(GXContextRef ctx, GXRect rect, GXFloat width) {
    GX_CTX_OR_RETURN();
    const double old = cairo_get_line_width(cr);
    // A negative or non-finite width is ignored by the setter, so the rectangle is then stroked
    // with the current width.
    GXContextSetLineWidth(ctx, width);
    GXContextStrokeRect(ctx, rect);
    cairo_set_line_width(cr, old);
}

void GXContextFillEllipseInRect(GXContextRef ctx, GXRect rect) {
    GX_CTX_OR_RETURN();
    PathGuard guard(cr);
    GXContextAddEllipseInRect(ctx, rect);
    PerformFill(ctx, false);
}

void GXContextStrokeEllipseInRect(GXContextRef ctx, GXRect rect) {
    GX_CTX_OR_RETURN();
    PathGuard guard(cr);
    GXContextAddEllipseInRect(ctx, rect);
    PerformStroke(ctx);
}

void GXContextStrokeLineSegments(GXContextRef ctx, const GXPoint* points, size_t count) {
    GX_CTX_OR_RETURN();
    cairo_new_path(cr);
    // Points are taken in pairs and an odd last one is ignored: 5 points give two segments. The
    // segments form one path and are stroked together, so translucent crossings are not painted
    // twice. The caller's current path is lost.
    for (size_t i = 0; points && i + 1 < count; i += 2) {
        cairo_move_to(cr, points[i].x, points[i].y);
        cairo_line_to(cr, points[i + 1].x, points[i + 1].y);
    }
    PerformStroke(ctx);
    cairo_new_path(cr);
}

void GXContextClearRect(GXContextRef ctx, GXRect rect) {
    GX_CTX_OR_RETURN();
    PathGuard guard(cr);
    GXContext::State& st = ctx->state();
    // The reference st changes the live state that perform reads, so the copy is needed to put
    // back the caller's shadow and blend mode.
    const GXContext::State saved = st;
    st.shadow = GXContext::Shadow{};
    st.blend = kGXBlendModeClear;
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    GXContext::Operation op;
    op.extents = rect;
    // No source is set, because the clear operator ignores its colour.
    op.content = [](cairo_t* c) { cairo_fill_preserve(c); };
    op.sourcePaint = [](cairo_t* c) { cairo_paint(c); };
    op.coverage = op.content;
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    ctx->perform(op);
    st = saved;
}

void GXContextClip(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // The new clip is intersected with the old one and the path is used up. The clip can be
    // widened again by restoring a state saved earlier.
    cairo_clip(cr);
}

void GXContextEOClip(GXContextRef ctx) {
    GX_CTX_OR_RETURN();
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void GXContextClipToRect(GXContextRef ctx, GXRect rect) {
    GXContextClipToRects(ctx, &rect, 1);
}

void GXContextClipToRects(GXContextRef ctx, const GXRect* rects, size_t count) {
    GX_CTX_OR_RETURN();
    PathGuard guard(cr);
    // The rectangles go into one path, so the clip is their union; clipping to them one at a time
    // would leave their intersection. With no rectangles the path is empty and everything is
    // clipped away.
    for (size_t i = 0; rects && i < count; ++i)
        cairo_rectangle(cr, rects[i].origin.x, rects[i].origin.y, rects[i].size.width, rects[i].size.height);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
}

GXRect GXContextGetClipBoundingBox(GXContextRef ctx) {
    GX_CTX_OR_RETURN(QOZeroRect);
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

void GXContextDrawImage(GXContextRef ctx, GXRect rect, GXImageRef image) {
    GX_CTX_OR_RETURN();
    rect = QORectStandardize(rect);
    // Returning on an empty rectangle also keeps the divisions by its width and height below from
    // dividing by zero.
    if (!image || QORectIsEmpty(rect)) return;
    PathGuard guard(cr);
    const double iw = static_cast<double>(image->width()), ih = static_cast<double>(image->height());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->surface());
    cairo_matrix_t m;
    // User space to image pixels: the image's top row lies at the rectangle's top (max y).
    cairo_matrix_init(&m, iw / rect.size.width, 0, 0, -ih / rect.size.height,
                      -rect.origin.x * iw / rect.size.width,
                      (rect.origin.y + rect.size.height) * ih / rect.size.height);
    // A cairo pattern matrix runs from user space to the pattern, the reverse of a drawing matrix.
    // For an image 100 pixels high in a rectangle from y 10 to 60, y 60 maps to row 0 and y 10 to
    // row 100.
    cairo_pattern_set_matrix(pattern, &m);
    // Repeating the edge pixels stops the filter from mixing in transparency along the border.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // The length of a matrix column is the size of one user unit in pixels, and it stays right
    // under rotation.
    const double deviceWidth = rect.size.width * std::hypot(ctm.xx, ctm.yx);
    const double deviceHeight = rect.size.height * std::hypot(ctm.xy, ctm.yy);
    // Half a pixel of tolerance absorbs rounding: a 100-pixel image drawn 99.7 pixels wide is not
    // treated as reduced, but one drawn at 99.4 is.
    const bool reducing = deviceWidth < iw - 0.5 || deviceHeight < ih - 0.5;
    cairo_pattern_set_filter(pattern, FilterForQuality(ctx->state().interpolation, reducing));
    const GXFloat alpha = ctx->state().alpha;
    GXContext::Operation op;
    op.extents = rect;
    op.content = [&](cairo_t* c) {
        cairo_save(c);
        // The padded pattern extends without limit, so painting has to be clipped to the
        // rectangle. The flooding sourcePaint below needs no clip, since the coverage confines it.
        cairo_rectangle(c, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_clip(c);
        cairo_set_source(c, pattern);
        cairo_paint_with_alpha(c, alpha);
        cairo_restore(c);
    };
    op.sourcePaint = [&](cairo_t* c) {
        cairo_set_source(c, pattern);
        cairo_paint_with_alpha(c, alpha);
    };
    op.coverage = [&](cairo_t* c) {
        cairo_rectangle(c, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_fill(c);
    };
    ctx->perform(op);
    cairo_pattern_destroy(pattern);
}

void GXAppendPathToCairo(cairo_t* cr, const GXPath* path) {
    // Adds to whatever path cr already has, using the matrix of cr.
    if (cr && path) AppendElements(cr, path->elements());
}
