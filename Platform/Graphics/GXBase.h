// The 2D graphics library: geometry, affine transforms, the enumerations of drawing state and the
// reference types of contexts, paths, colour spaces, colours, images and image sources.
//
// Every GX reference type is a QOObject, so KFRetain/KFRelease and the holders work on it; the
// GX...Retain / GX...Release functions are null-safe shorthands. Functions whose names contain
// Create or Copy hand the caller a reference it must release.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

#include <cstddef>
#include <cstdint>

using GXFloat = double;
using GXPoint = QOPoint;
using GXSize = QOSize;
using GXRect = QORect;

class GXContext;
class GXPath;
class GXColorSpace;
class GXColor;
class GXImage;
class GXImageSource;

using GXContextRef = GXContext*;
using GXPathRef = const GXPath*;
using GXMutablePathRef = GXPath*;
using GXColorSpaceRef = GXColorSpace*;
using GXColorRef = GXColor*;
using GXImageRef = GXImage*;
using GXImageSourceRef = GXImageSource*;

// ---------------------------------------------------------------------------------------------
// Affine transforms: x' = a x + c y + tx, y' = b x + d y + ty.

struct GXAffineTransform {
    GXFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const GXAffineTransform&, const GXAffineTransform&) = default;
};

inline constexpr GXAffineTransform GXAffineTransformIdentity{};

inline constexpr GXAffineTransform GXAffineTransformMake(GXFloat a, GXFloat b, GXFloat c, GXFloat d,
                                                         GXFloat tx, GXFloat ty) {
    return {a, b, c, d, tx, ty};
}
inline constexpr GXAffineTransform GXAffineTransformMakeTranslation(GXFloat tx, GXFloat ty) {
    return {1, 0, 0, 1, tx, ty};
}
inline constexpr GXAffineTransform GXAffineTransformMakeScale(GXFloat sx, GXFloat sy) {
    return {sx, 0, 0, sy, 0, 0};
}
// Rotation by `angle` radians, counter-clockwise in a y-up space.
GXAffineTransform GXAffineTransformMakeRotation(GXFloat angle);
// The transform that applies t1 first, then t2.
GXAffineTransform GXAffineTransformConcat(const GXAffineTransform& t1, const GXAffineTransform& t2);
// Each of these applies the new operation first, then t.
GXAffineTransform GXAffineTransformTranslate(const GXAffineTransform& t, GXFloat tx, GXFloat ty);
GXAffineTransform GXAffineTransformScale(const GXAffineTransform& t, GXFloat sx, GXFloat sy);
GXAffineTransform GXAffineTransformRotate(const GXAffineTransform& t, GXFloat angle);
// The inverse, or t unchanged when it cannot be inverted.
GXAffineTransform GXAffineTransformInvert(const GXAffineTransform& t);
bool GXAffineTransformIsIdentity(const GXAffineTransform& t);
bool GXAffineTransformEqualToTransform(const GXAffineTransform& t1, const GXAffineTransform& t2);
GXPoint GXPointApplyAffineTransform(GXPoint p, const GXAffineTransform& t);
GXSize GXSizeApplyAffineTransform(GXSize s, const GXAffineTransform& t);
// The bounding box of the transformed rectangle.
GXRect GXRectApplyAffineTransform(const GXRect& r, const GXAffineTransform& t);

// ---------------------------------------------------------------------------------------------
// Drawing state.

enum GXLineCap : int32_t { kGXLineCapButt = 0, kGXLineCapRound = 1, kGXLineCapSquare = 2 };
enum GXLineJoin : int32_t { kGXLineJoinMiter = 0, kGXLineJoinRound = 1, kGXLineJoinBevel = 2 };

enum GXPathDrawingMode : int32_t {
    kGXPathFill = 0,
    kGXPathEOFill = 1,
    kGXPathStroke = 2,
    kGXPathFillStroke = 3,
    kGXPathEOFillStroke = 4
};

// Compositing of what is drawn (S) with what is there (D). Every mode acts only where the drawn
// shape covers the destination; outside the shape the destination is left as it was.
enum GXBlendMode : int32_t {
    kGXBlendModeNormal = 0,          // S over D
    kGXBlendModeCopy = 1,            // S
    kGXBlendModeClear = 2,           // 0
    kGXBlendModeSourceIn = 3,        // S × Da
    kGXBlendModeSourceOut = 4,       // S × (1 − Da)
    kGXBlendModeSourceAtop = 5,      // S × Da + D × (1 − Sa)
    kGXBlendModeDestinationOver = 6, // D over S
    kGXBlendModeDestinationIn = 7,   // D × Sa
    kGXBlendModeDestinationOut = 8,  // D × (1 − Sa)
    kGXBlendModeDestinationAtop = 9, // D × Sa + S × (1 − Da)
    kGXBlendModeXOR = 10,
    kGXBlendModePlusLighter = 11, // S + D, saturated
    kGXBlendModeMultiply = 12,
    kGXBlendModeScreen = 13
};

enum GXInterpolationQuality : int32_t {
    kGXInterpolationDefault = 0,
    kGXInterpolationNone = 1,
    kGXInterpolationLow = 2,
    kGXInterpolationMedium = 4,
    kGXInterpolationHigh = 3
};

// Pixel layouts of bitmap contexts and images: where alpha sits in a 32-bit pixel (with the
// colour premultiplied by it) and the byte order of the pixel. With the default byte order, the
// components lie in memory in the order of the name: "alpha last" is R, G, B, A.
enum GXImageAlphaInfo : uint32_t {
    kGXImageAlphaNone = 0,
    kGXImageAlphaPremultipliedLast = 1,
    kGXImageAlphaPremultipliedFirst = 2,
    kGXImageAlphaLast = 3,
    kGXImageAlphaFirst = 4,
    kGXImageAlphaNoneSkipLast = 5,
    kGXImageAlphaNoneSkipFirst = 6,
    kGXImageAlphaOnly = 7
};

using GXBitmapInfo = uint32_t;
enum : uint32_t {
    kGXBitmapAlphaInfoMask = 0x1F,
    kGXBitmapByteOrderMask = 0x7000,
    kGXBitmapByteOrderDefault = 0,
    kGXBitmapByteOrder32Little = 0x2000, // B, G, R, A in memory for "alpha first"
    kGXBitmapByteOrder32Big = 0x4000,
};
// The layout the drawing engine uses itself; bitmap contexts with it draw without conversion.
inline constexpr GXBitmapInfo kGXBitmapInfoNative =
    static_cast<uint32_t>(kGXImageAlphaPremultipliedFirst) | kGXBitmapByteOrder32Little;

// Status codes of the graphics layer.
enum : int32_t {
    kGXErrorNone = 0,
    kGXErrorInvalidArgument = -50,
    kGXErrorCannotDecode = -39,
    kGXErrorIO = -36,
};

// ---------------------------------------------------------------------------------------------
// Ownership shorthands (null-safe).

template <class T> inline T* GXRetain(T* ref) {
    if (ref) ref->retain();
    return ref;
}
template <class T> inline void GXRelease(T* ref) {
    if (ref) ref->release();
}
