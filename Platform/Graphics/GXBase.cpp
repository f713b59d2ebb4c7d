/*
 * Does the arithmetic of affine transforms on points, sizes and rectangles. Points are treated as
 * row vectors, so a product reads left to right in the order of application. Translate, scale and
 * rotate all build a simple transform and put it in front of the given one through the
 * concatenation.
 */
#include "Platform/Graphics/GXBase.h"

#include <algorithm>
#include <cmath>

GXAffineTransform GXAffineTransformMakeRotation(GXFloat angle) {
    const GXFloat c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

GXAffineTransform GXAffineTransformConcat(const GXAffineTransform& t1, const GXAffineTransform& t2) {
    // The last row sends t1's offset through t2 before adding t2's own. Moving by 10 in x and then
    // doubling gives tx = 10 * 2 + 0 = 20, so x = 1 becomes 22.
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

GXAffineTransform GXAffineTransformTranslate(const GXAffineTransform& t, GXFloat tx, GXFloat ty) {
    return GXAffineTransformConcat(GXAffineTransformMakeTranslation(tx, ty), t);
}

GXAffineTransform GXAffineTransformScale(const GXAffineTransform& t, GXFloat sx, GXFloat sy) {
    return GXAffineTransformConcat(GXAffineTransformMakeScale(sx, sy), t);
}

GXAffineTransform GXAffineTransformRotate(const GXAffineTransform& t, GXFloat angle) {
    return GXAffineTransformConcat(GXAffineTransformMakeRotation(angle), t);
}

GXAffineTransform GXAffineTransformInvert(const GXAffineTransform& t) {
    const GXFloat det = t.a * t.d - t.b * t.c;
    // Callers get no failure signal: a zero, infinite or NaN determinant returns the input itself.
    // For scales 2 and 4 with offset (10, 20), det is 8 and the result has scales 0.5 and 0.25
    // with offset (-5, -5).
    if (det == 0 || !std::isfinite(det)) return t;
    const GXFloat ia = t.d / det, ib = -t.b / det, ic = -t.c / det, id = t.a / det;
    return {ia, ib, ic, id, -(t.tx * ia + t.ty * ic), -(t.tx * ib + t.ty * id)};
}

bool GXAffineTransformIsIdentity(const GXAffineTransform& t) {
    // The comparison is exact, so a rotation by a computed full turn usually fails it through
    // rounding.
    return t == GXAffineTransformIdentity;
}

bool GXAffineTransformEqualToTransform(const GXAffineTransform& t1, const GXAffineTransform& t2) {
    return t1 == t2;
}

GXPoint GXPointApplyAffineTransform(GXPoint p, const GXAffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

GXSize GXSizeApplyAffineTransform(GXSize s, const GXAffineTransform& t) {
    // The offset is left out because a size has no position. Results may be negative: a half turn
    // makes (3, 4) about (-3, -4).
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

GXRect GXRectApplyAffineTransform(const GXRect& r, const GXAffineTransform& t) {
    const GXRect s = QORectStandardize(r);
    // All four corners are needed, since rotation or skew can make any of them the extreme. A 2 by
    // 1 rectangle at the origin, turned by 90 degrees, spans x from -1 to 0 and y from 0 to 2.
    const GXPoint corners[4] = {
        GXPointApplyAffineTransform({s.origin.x, s.origin.y}, t),
        GXPointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y}, t),
        GXPointApplyAffineTransform({s.origin.x, s.origin.y + s.size.height}, t),
        GXPointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y + s.size.height}, t)};
    GXFloat x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const GXPoint& p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}
