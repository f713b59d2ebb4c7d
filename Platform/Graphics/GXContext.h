// Drawing contexts of the 2D graphics library, drawn by cairo.
//
// A context's default user space has its origin at the bottom left with y growing upwards; a
// bitmap context's unit is one pixel, and its memory holds the rows top first (the first row in
// memory is the top of the picture). The current transformation (CTM) starts as the identity.
//
// Bitmap contexts draw into caller memory (or memory of their own when given none) in any of the
// four premultiplied 32-bit layouts; kGXBitmapInfoNative draws without conversion, the others
// convert the touched rows around each drawing operation, so the memory is always in the caller's
// layout between calls.
//
// Compositing follows the blend mode (GXBase.h) and acts only where the drawn shape covers the
// destination. With a shadow set, each operation also draws its shape's shadow: blurred with a
// Gaussian of standard deviation blur ÷ 2, offset in the default user space (y up), neither
// affected by the CTM.
#pragma once

#include "Platform/Graphics/GXColor.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/GXPath.h"

#include <cairo.h>

#include <functional>
#include <vector>

class GXContext : public QOObject {
    QO_CLASS(GXContext, QOObject)
public:
    struct Shadow {
        bool on = false;
        GXSize offset{};
        GXFloat blur = 0;
        std::array<GXFloat, 4> color{0, 0, 0, 1.0 / 3.0};
    };
    struct State {
        std::array<GXFloat, 4> fill{0, 0, 0, 1};
        std::array<GXFloat, 4> stroke{0, 0, 0, 1};
        GXFloat alpha = 1;
        GXBlendMode blend = kGXBlendModeNormal;
        Shadow shadow;
        GXInterpolationQuality interpolation = kGXInterpolationDefault;
        bool antialias = true;
        bool smoothFonts = true;
    };

    // One drawing operation, for the layer's own drawing code (text, images):
    // - content draws what the operation shows (its source times its coverage, with the state's
    //   alpha) with the operator currently set on the cairo context;
    // - sourcePaint paints the source (with alpha) over the whole clip;
    // - coverage draws the covered area with whatever source is set.
    // The extents (user space) bound what the operation touches; empty means the whole clip.
    struct Operation {
        std::function<void(cairo_t*)> content;
        std::function<void(cairo_t*)> sourcePaint;
        std::function<void(cairo_t*)> coverage;
        GXRect extents{};
    };

    // Internal set-up, through GXBitmapContextCreate and the layer's private helpers.
    GXContext* initBitmap(void* data, size_t width, size_t height, size_t bytesPerRow, GXColorSpace* space,
                          GXBitmapInfo info, GXFloat baseScale);

    cairo_t* cairo() const { return fCr; }
    State& state() { return fState; }
    const State& state() const { return fState; }
    void perform(const Operation& op);
    // The device transform of the default user space (the flip and the base scale).
    const cairo_matrix_t& baseMatrix() const { return fBase; }
    GXFloat baseScale() const { return fBaseScale; }

    void saveGState();
    void restoreGState();
    void beginTransparencyLayer(const GXRect* rect);
    void endTransparencyLayer();
    GXAffineTransform ctm() const;

    // Bitmap facts.
    void* data() const { return fData; }
    size_t width() const { return fWidth; }
    size_t height() const { return fHeight; }
    size_t bytesPerRow() const { return fBytesPerRow; }
    GXBitmapInfo bitmapInfo() const { return fInfo; }
    GXColorSpace* colorSpace() const { return fSpace; }
    bool isValid() const { return fCr != nullptr; }
    GXImageRef createImage();

protected:
    ~GXContext() override;

private:
    struct ConversionScope;
    struct LayerRecord {
        State state;
        size_t savedDepth;
        // The layer's rectangle (user space at its start), when it was given one.
        bool hasRect = false;
        GXRect rect{};
    };
    void rowsTouched(const GXRect& userExtents, bool shadow, size_t* first, size_t* last) const;
    void composite(const Operation& op);
    void compositeUnbounded(const Operation& op, cairo_operator_t cop);
    void compositeWithShadow(const Operation& op, cairo_operator_t cop);

    cairo_surface_t* fSurface = nullptr;
    cairo_t* fCr = nullptr;
    uint8_t* fData = nullptr;
    bool fOwnsData = false;
    size_t fWidth = 0, fHeight = 0, fBytesPerRow = 0;
    GXBitmapInfo fInfo = kGXBitmapInfoNative;
    bool fNative = true;
    uint8_t fOrder[4] = {2, 1, 0, 3};
    GXColorSpace* fSpace = nullptr;
    cairo_matrix_t fBase{};
    cairo_matrix_t fBaseInverse{};
    GXFloat fBaseScale = 1;
    State fState;
    std::vector<State> fSaved;
    std::vector<LayerRecord> fLayers;
};

// ---------------------------------------------------------------------------------------------
// Bitmap contexts.

// A context drawing into `data` (width × height pixels, bytesPerRow bytes per row; 0 computes
// width × 4), or into zeroed memory of its own when `data` is null. Only 8 bits per component
// and the premultiplied 32-bit layouts are supported; anything else gives null.
GXContextRef GXBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, GXColorSpaceRef space, GXBitmapInfo bitmapInfo);
void* GXBitmapContextGetData(GXContextRef ctx);
size_t GXBitmapContextGetWidth(GXContextRef ctx);
size_t GXBitmapContextGetHeight(GXContextRef ctx);
size_t GXBitmapContextGetBytesPerRow(GXContextRef ctx);
size_t GXBitmapContextGetBitsPerComponent(GXContextRef ctx);
size_t GXBitmapContextGetBitsPerPixel(GXContextRef ctx);
GXBitmapInfo GXBitmapContextGetBitmapInfo(GXContextRef ctx);
GXImageAlphaInfo GXBitmapContextGetAlphaInfo(GXContextRef ctx);
GXColorSpaceRef GXBitmapContextGetColorSpace(GXContextRef ctx);
// A native-layout bitmap context whose default user space is in points of `scale` pixels each
// (offscreen windows and images rendered for a screen scale). Memory of its own when data is null.
GXContextRef GXBitmapContextCreateWithScale(void* data, size_t pixelsWide, size_t pixelsHigh,
                                            size_t bytesPerRow, GXFloat scale);
// A snapshot of the pixels as an image.
GXImageRef GXBitmapContextCreateImage(GXContextRef ctx);
inline GXContextRef GXContextRetain(GXContextRef c) {
    return GXRetain(c);
}
inline void GXContextRelease(GXContextRef c) {
    GXRelease(c);
}
void GXContextFlush(GXContextRef ctx);

// ---------------------------------------------------------------------------------------------
// Graphics state.

void GXContextSaveGState(GXContextRef ctx);
void GXContextRestoreGState(GXContextRef ctx);
void GXContextScaleCTM(GXContextRef ctx, GXFloat sx, GXFloat sy);
void GXContextTranslateCTM(GXContextRef ctx, GXFloat tx, GXFloat ty);
// Rotation by `angle` radians, counter-clockwise in a y-up space.
void GXContextRotateCTM(GXContextRef ctx, GXFloat angle);
void GXContextConcatCTM(GXContextRef ctx, GXAffineTransform transform);
GXAffineTransform GXContextGetCTM(GXContextRef ctx);
// Converts between the current user space and device pixels (rows top first).
GXPoint GXContextConvertPointToDeviceSpace(GXContextRef ctx, GXPoint point);
GXRect GXContextConvertRectToDeviceSpace(GXContextRef ctx, GXRect rect);

void GXContextSetLineWidth(GXContextRef ctx, GXFloat width);
void GXContextSetLineCap(GXContextRef ctx, GXLineCap cap);
void GXContextSetLineJoin(GXContextRef ctx, GXLineJoin join);
void GXContextSetMiterLimit(GXContextRef ctx, GXFloat limit);
// A count of 0 turns dashing off.
void GXContextSetLineDash(GXContextRef ctx, GXFloat phase, const GXFloat* lengths, size_t count);
void GXContextSetFillColorWithColor(GXContextRef ctx, GXColorRef color);
void GXContextSetStrokeColorWithColor(GXContextRef ctx, GXColorRef color);
void GXContextSetRGBFillColor(GXContextRef ctx, GXFloat red, GXFloat green, GXFloat blue, GXFloat alpha);
void GXContextSetRGBStrokeColor(GXContextRef ctx, GXFloat red, GXFloat green, GXFloat blue, GXFloat alpha);
void GXContextSetGrayFillColor(GXContextRef ctx, GXFloat gray, GXFloat alpha);
void GXContextSetGrayStrokeColor(GXContextRef ctx, GXFloat gray, GXFloat alpha);
// The opacity applied to everything drawn (0 to 1).
void GXContextSetAlpha(GXContextRef ctx, GXFloat alpha);
void GXContextSetBlendMode(GXContextRef ctx, GXBlendMode mode);
// A shadow of black at one third opacity.
void GXContextSetShadow(GXContextRef ctx, GXSize offset, GXFloat blur);
// A null colour turns the shadow off.
void GXContextSetShadowWithColor(GXContextRef ctx, GXSize offset, GXFloat blur, GXColorRef color);
void GXContextSetShouldAntialias(GXContextRef ctx, bool antialias);
// Subpixel (smoothed) or greyscale rendering of text.
void GXContextSetShouldSmoothFonts(GXContextRef ctx, bool smooth);
void GXContextSetInterpolationQuality(GXContextRef ctx, GXInterpolationQuality quality);
GXInterpolationQuality GXContextGetInterpolationQuality(GXContextRef ctx);

// Transparency layers: drawing until the matching end goes into a layer that is then composited
// as one picture with the alpha, shadow and blend mode in force at the beginning (which are reset
// to opacity 1, no shadow and normal blending inside the layer).
void GXContextBeginTransparencyLayer(GXContextRef ctx, const void* auxiliaryInfo);
void GXContextBeginTransparencyLayerWithRect(GXContextRef ctx, GXRect rect, const void* auxiliaryInfo);
void GXContextEndTransparencyLayer(GXContextRef ctx);

// ---------------------------------------------------------------------------------------------
// The current path (in the user space in force when each segment is added) and painting.

void GXContextBeginPath(GXContextRef ctx);
void GXContextMoveToPoint(GXContextRef ctx, GXFloat x, GXFloat y);
void GXContextAddLineToPoint(GXContextRef ctx, GXFloat x, GXFloat y);
void GXContextAddCurveToPoint(GXContextRef ctx, GXFloat cp1x, GXFloat cp1y, GXFloat cp2x, GXFloat cp2y,
                              GXFloat x, GXFloat y);
// An arc around (x, y); angles in radians, `clockwise` in a y-up space. A line joins the current
// point (if any) to the arc's start.
void GXContextAddArc(GXContextRef ctx, GXFloat x, GXFloat y, GXFloat radius, GXFloat startAngle,
                     GXFloat endAngle, bool clockwise);
// The tangent arc from the current point through the corner (x1, y1) towards (x2, y2).
void GXContextAddArcToPoint(GXContextRef ctx, GXFloat x1, GXFloat y1, GXFloat x2, GXFloat y2, GXFloat radius);
void GXContextAddRect(GXContextRef ctx, GXRect rect);
void GXContextAddEllipseInRect(GXContextRef ctx, GXRect rect);
void GXContextAddPath(GXContextRef ctx, GXPathRef path);
void GXContextClosePath(GXContextRef ctx);
bool GXContextIsPathEmpty(GXContextRef ctx);
GXPoint GXContextGetPathCurrentPoint(GXContextRef ctx);

// Painting consumes the current path.
void GXContextFillPath(GXContextRef ctx);
void GXContextEOFillPath(GXContextRef ctx);
void GXContextStrokePath(GXContextRef ctx);
void GXContextDrawPath(GXContextRef ctx, GXPathDrawingMode mode);
void GXContextFillRect(GXContextRef ctx, GXRect rect);
void GXContextStrokeRect(GXContextRef ctx, GXRect rect);
void GXContextStrokeRectWithWidth(GXContextRef ctx, GXRect rect, GXFloat width);
void GXContextFillEllipseInRect(GXContextRef ctx, GXRect rect);
void GXContextStrokeEllipseInRect(GXContextRef ctx, GXRect rect);
// Strokes the segments between pairs of points (points[0]–points[1], points[2]–points[3], …).
void GXContextStrokeLineSegments(GXContextRef ctx, const GXPoint* points, size_t count);
// Makes the rectangle transparent, whatever the blend mode and shadow.
void GXContextClearRect(GXContextRef ctx, GXRect rect);

// Clipping intersects the clip with the current path (non-zero or even-odd rule) and consumes it.
void GXContextClip(GXContextRef ctx);
void GXContextEOClip(GXContextRef ctx);
void GXContextClipToRect(GXContextRef ctx, GXRect rect);
void GXContextClipToRects(GXContextRef ctx, const GXRect* rects, size_t count);
GXRect GXContextGetClipBoundingBox(GXContextRef ctx);

// Draws the image scaled into the rectangle, upright in the y-up user space.
void GXContextDrawImage(GXContextRef ctx, GXRect rect, GXImageRef image);

// Adds the elements of a path to a cairo context's current path (for code that draws with cairo
// directly, such as the toolkit's layer renderer).
void GXAppendPathToCairo(cairo_t* cr, const GXPath* path);
