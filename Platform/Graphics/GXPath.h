// Paths of the 2D graphics library: sequences of subpaths made of lines and cubic curves, built
// independently of any context and added to a context's current path with GXContextAddPath.
// Arcs, ellipses and rounded rectangles are stored as cubic curves.
#pragma once

#include "Platform/Graphics/GXBase.h"

#include <vector>

class GXPath : public QOObject {
    QO_CLASS(GXPath, QOObject)
public:
    enum ElementType : uint8_t { kMoveTo, kLineTo, kCurveTo, kClose };
    struct Element {
        ElementType type;
        GXPoint points[3]; // kMoveTo/kLineTo use points[0]; kCurveTo uses all three
    };

    const std::vector<Element>& elements() const { return fElements; }
    bool isEmpty() const { return fElements.empty(); }
    bool hasCurrentPoint() const { return fHasCurrent; }
    GXPoint currentPoint() const { return fCurrent; }

    void moveTo(GXPoint p);
    void lineTo(GXPoint p);
    void curveTo(GXPoint c1, GXPoint c2, GXPoint p);
    void close();
    // A circular arc around `center` from `start` to `end` (radians); `clockwise` in a y-up space.
    void arc(GXPoint center, GXFloat radius, GXFloat start, GXFloat end, bool clockwise);
    // An arc of `radius` tangent to the line from the current point to p1 and to the line from p1
    // to p2; a straight line to p1 when the lines are parallel or the radius is zero.
    void arcToPoint(GXPoint p1, GXPoint p2, GXFloat radius);
    void rect(const GXRect& r);
    void ellipseInRect(const GXRect& r);
    void roundedRect(const GXRect& r, GXFloat cornerWidth, GXFloat cornerHeight);

    QOObject* copy() const override;
    QOObject* mutableCopy() const override { return copy(); }

    // Applies the transform to the points added by the following calls (null for none).
    void setTransform(const GXAffineTransform* m) { fTransform = m ? *m : GXAffineTransformIdentity; }
    GXRect boundingBox() const;

private:
    GXPoint map(GXPoint p) const { return GXPointApplyAffineTransform(p, fTransform); }
    std::vector<Element> fElements;
    GXPoint fCurrent{}, fStart{};
    bool fHasCurrent = false;
    GXAffineTransform fTransform{};
};

namespace gx_detail {
// The tangent arc from the current point p0 through the corner p1 towards p2: the point where the
// arc starts (reached by a line), its centre, its start and end angles and direction. False when
// no arc can be made (a line to p1 is drawn instead).
struct TangentArc {
    GXPoint start, center;
    GXFloat startAngle, endAngle;
    bool clockwise;
};
bool ComputeTangentArc(GXPoint p0, GXPoint p1, GXPoint p2, GXFloat radius, TangentArc* out);
// Appends cubic curves approximating the arc (at most a quarter turn each), starting at the arc's
// first point; the caller adds the line or move to that point.
void AppendArcCurves(GXPoint center, GXFloat radius, GXFloat start, GXFloat end, bool clockwise,
                     std::vector<GXPath::Element>& out);
} // namespace gx_detail

GXMutablePathRef GXPathCreateMutable();
GXMutablePathRef GXPathCreateMutableCopy(GXPathRef path);
GXPathRef GXPathCreateCopy(GXPathRef path);
GXPathRef GXPathCreateWithRect(GXRect rect, const GXAffineTransform* m);
GXPathRef GXPathCreateWithEllipseInRect(GXRect rect, const GXAffineTransform* m);
GXPathRef GXPathCreateWithRoundedRect(GXRect rect, GXFloat cornerWidth, GXFloat cornerHeight,
                                      const GXAffineTransform* m);
void GXPathMoveToPoint(GXMutablePathRef path, const GXAffineTransform* m, GXFloat x, GXFloat y);
void GXPathAddLineToPoint(GXMutablePathRef path, const GXAffineTransform* m, GXFloat x, GXFloat y);
void GXPathAddCurveToPoint(GXMutablePathRef path, const GXAffineTransform* m, GXFloat cp1x, GXFloat cp1y,
                           GXFloat cp2x, GXFloat cp2y, GXFloat x, GXFloat y);
void GXPathAddArc(GXMutablePathRef path, const GXAffineTransform* m, GXFloat x, GXFloat y, GXFloat radius,
                  GXFloat startAngle, GXFloat endAngle, bool clockwise);
void GXPathAddArcToPoint(GXMutablePathRef path, const GXAffineTransform* m, GXFloat x1, GXFloat y1,
                         GXFloat x2, GXFloat y2, GXFloat radius);
void GXPathAddRect(GXMutablePathRef path, const GXAffineTransform* m, GXRect rect);
void GXPathAddEllipseInRect(GXMutablePathRef path, const GXAffineTransform* m, GXRect rect);
void GXPathAddRoundedRect(GXMutablePathRef path, const GXAffineTransform* m, GXRect rect, GXFloat cornerWidth,
                          GXFloat cornerHeight);
void GXPathAddPath(GXMutablePathRef path, const GXAffineTransform* m, GXPathRef other);
void GXPathCloseSubpath(GXMutablePathRef path);
bool GXPathIsEmpty(GXPathRef path);
GXPoint GXPathGetCurrentPoint(GXPathRef path);
GXRect GXPathGetBoundingBox(GXPathRef path);
// Whether the point lies in the area a fill of the path (through `m`, null for none) covers:
// open subpaths count as closed, `eoFill` picks the even-odd rule over the non-zero one, and a
// point on the outline is inside. False for a null or empty path.
bool GXPathContainsPoint(GXPathRef path, const GXAffineTransform* m, GXPoint point, bool eoFill);
inline GXPathRef GXPathRetain(GXPathRef p) {
    return GXRetain(p);
}
inline void GXPathRelease(GXPathRef p) {
    GXRelease(p);
}
