/*
 * Keeps a back drawing context and a cairo screen surface at the same pixel size, and copies
 * regions from the first to the second. match builds the pair, so copyToScreen does nothing and
 * screenImage answers null until it has succeeded. The two buffers exist together or not at all
 * between calls, while fPoints and fScale outlive a drop.
 */
#include "Platform/Toolkit/QOWindowBuffers.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

QOWindowBuffers::~QOWindowBuffers() {
    drop();
}

void QOWindowBuffers::drop() {
    if (fBack) GXContextRelease(fBack);
    if (fScreen) cairo_surface_destroy(fScreen);
    fBack = nullptr;
    fScreen = nullptr;
    fPixelsWide = fPixelsHigh = 0;
}

bool QOWindowBuffers::match(QOSize points, double scale) {
    // Negated so that NaN falls back to 1 too, along with zero and negative scales.
    if (!(scale > 0)) scale = 1;
    // Equal size and scale are not enough: a null fBack with a nonempty size means that creation
    // failed or drop was called, so the buffers are built again.
    if (fPoints == points && fScale == scale && (fBack || QORectIsEmpty({{}, points}))) return false;
    drop();
    fPoints = points;
    fScale = scale;
    if (!(points.width > 0 && points.height > 0)) return true;
    // Rounded up so that a fractional edge still gets a pixel: 100.5 points at scale 1.5 make
    // 150.75, so 151 pixels.
    const auto pw = static_cast<size_t>(std::ceil(points.width * scale));
    const auto ph = static_cast<size_t>(std::ceil(points.height * scale));
    fBack = GXBitmapContextCreateWithScale(nullptr, pw, ph, 0, scale);
    fScreen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
    if (!fBack || cairo_surface_status(fScreen) != CAIRO_STATUS_SUCCESS) {
        drop();
        return true;
    }
    cairo_surface_set_device_scale(fScreen, scale, scale);
    fPixelsWide = pw;
    fPixelsHigh = ph;
    return true;
}

void QOWindowBuffers::copyToScreen(QORect rect) {
    if (!fBack || QORectIsEmpty(rect)) return;
    const double s = fScale, h = fPoints.height;
    const double x0 = std::max(0.0, std::floor(QORectGetMinX(rect) * s));
    const double x1 = std::min(double(fPixelsWide), std::ceil(QORectGetMaxX(rect) * s));
    // Window y runs up but surface rows run down, so the edges swap: in a window 100 points high
    // at scale 2, y from 10 to 20 becomes rows 160 to 180.
    const double y0 = std::max(0.0, std::floor((h - QORectGetMaxY(rect)) * s));
    const double y1 = std::min(double(fPixelsHigh), std::ceil((h - QORectGetMinY(rect)) * s));
    if (x1 <= x0 || y1 <= y0) return;
    cairo_surface_t* backSurface = cairo_get_target(fBack->cairo());
    cairo_surface_flush(backSurface);
    // In pixels: the screen's device scale (for painting it in points) is lifted for the copy.
    cairo_surface_set_device_scale(fScreen, 1, 1);
    cairo_t* cr = cairo_create(fScreen);
    // SOURCE replaces the pixels, alpha included; cairo's default OVER would let the old picture
    // show through transparent parts.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, backSurface, 0, 0);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(fScreen);
    cairo_surface_set_device_scale(fScreen, fScale, fScale);
}

QOBitmapImageRep* QOWindowBuffers::screenImage() const {
    if (!fScreen) return nullptr;
    cairo_surface_flush(fScreen);
    GXImageRef image = GXImageCreateWithPixels(fPixelsWide, fPixelsHigh,
                                               static_cast<size_t>(cairo_image_surface_get_stride(fScreen)),
                                               kGXBitmapInfoNative, cairo_image_surface_get_data(fScreen));
    if (!image) return nullptr;
    auto* rep = (new QOBitmapImageRep)->initWithGXImage(image);
    GXImageRelease(image);
    rep->setSize(fPoints);
    return static_cast<QOBitmapImageRep*>(rep->autorelease());
}
