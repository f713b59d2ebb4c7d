/*
 * Builds vector outlines as a flat list of move, line, curve and close elements, and answers
 * bounding-box and hit-test queries from that list. Points are mapped by the transform in force as
 * they are appended, so the stored elements, the current point and the subpath start are all in
 * mapped space. Rectangles, ellipses and arcs are reduced to the same four basic appending
 * methods, with arcs turned into cubic curves first. The free functions accept a null path, and
 * those that add geometry set the transform for one call only. Hit testing replays the elements
 * through a winding counter.
 */
#include "Platform/Graphics/GXPath.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(GXPath, QOObject)
QO_END_CLASS

namespace gx_detail {

// Finds the circle of the given radius that touches both lines through the corner p1. With p0
// (0,0), p1 (100,0), p2 (100,100) and radius 10 it touches at (90,0) and (100,10) around the
// centre (90,10), running counter-clockwise from -pi/2 to 0. When the result is false, `out` has
// not been written.
bool ComputeTangentArc(GXPoint p0, GXPoint p1, GXPoint p2, GXFloat radius, TangentArc* out) {
    const GXFloat ux = p0.x - p1.x, uy = p0.y - p1.y; // from the corner back to the current point
    const GXFloat vx = p2.x - p1.x, vy = p2.y - p1.y; // from the corner on to p2
    const GXFloat lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (radius <= 0 || lu == 0 || lv == 0) return false;
    const GXFloat cross = ux * vy - uy * vx;
    // The cross product is the sine of the corner angle times both lengths, so this limits the
    // angle whatever the scale. It also rejects p0 and p2 lying in opposite directions, where the
    // bisector below would have no length to divide by.
    if (std::fabs(cross) < 1e-12 * lu * lv) return false; // the two lines are parallel
    // Rounding can push the quotient just past 1, where acos returns NaN.
    const GXFloat cosTheta = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
    const GXFloat theta = std::acos(cosTheta); // the angle at the corner
    // The centre lies on the bisector, so the radius is the side opposite theta / 2 in a right
    // triangle. The distance is not limited to the legs: at a right angle with radius 10 and p0
    // only 5 from the corner, the first tangent point falls 5 beyond p0.
    const GXFloat tangentDistance = radius / std::tan(theta / 2);
    const GXFloat centerDistance = radius / std::sin(theta / 2);
    const GXPoint t1{p1.x + ux / lu * tangentDistance, p1.y + uy / lu * tangentDistance};
    const GXPoint t2{p1.x + vx / lv * tangentDistance, p1.y + vy / lv * tangentDistance};
    GXFloat bx = ux / lu + vx / lv, by = uy / lu + vy / lv; // the bisector of the corner
    const GXFloat lb = std::hypot(bx, by);
    bx /= lb, by /= lb;
    const GXPoint c{p1.x + bx * centerDistance, p1.y + by * centerDistance};
    out->start = t1;
    out->center = c;
    out->startAngle = std::atan2(t1.y - c.y, t1.x - c.x);
    out->endAngle = std::atan2(t2.y - c.y, t2.x - c.x);
    // Turning left at the corner (a positive cross product of the incoming and outgoing
    // directions) means the arc runs counter-clockwise.
    const GXFloat inX = -ux, inY = -uy;
    out->clockwise = (inX * vy - inY * vx) < 0;
    return true;
}

// Appends curves alone, without a move or line, so the caller must already stand at the arc's
// start point. The points come out in the space of `center`; mapping them is left to curveTo.
void AppendArcCurves(GXPoint center, GXFloat radius, GXFloat start, GXFloat end, bool clockwise,
                     std::vector<GXPath::Element>& out) {
    constexpr GXFloat kTwoPi = 2 * M_PI;
    GXFloat sweep = end - start;
    if (clockwise) {
        // A clockwise sweep must not be positive: from 0 to pi/2 it becomes pi/2 - 2pi = -3pi/2. A
        // positive difference of exact whole turns becomes 0, while a negative one beyond a full
        // turn is cut to one turn.
        if (sweep > 0) sweep = std::fmod(sweep, kTwoPi) - (std::fmod(sweep, kTwoPi) == 0 ? 0 : kTwoPi);
        if (sweep < -kTwoPi) sweep = -kTwoPi;
    } else {
        // The mirror case: counter-clockwise from 0 to -pi/2 becomes 3pi/2.
        if (sweep < 0) sweep = std::fmod(sweep, kTwoPi) + (std::fmod(sweep, kTwoPi) == 0 ? 0 : kTwoPi);
        if (sweep > kTwoPi) sweep = kTwoPi;
    }
    // One cubic covers at most a quarter turn, which keeps it close to the circle; 3pi/2 gives 3
    // segments. The 1e-9 stops rounding from adding a sliver segment, and the minimum of 1 keeps
    // the division below defined for a zero sweep.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    const GXFloat step = sweep / segments;
    // Length of the control handles as a fraction of the radius, about 0.5523 for a quarter turn,
    // the constant used for ellipses and rounded corners below. It takes the sign of `step`, so
    // the handles point along the direction of travel either way round.
    const GXFloat k = 4.0 / 3.0 * std::tan(step / 4);
    GXFloat a = start;
    for (int i = 0; i < segments; ++i) {
        const GXFloat b = a + step;
        const GXFloat ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        GXPath::Element e{GXPath::kCurveTo, {}};
        e.points[0] = {center.x + radius * (ca - k * sa), center.y + radius * (sa + k * ca)};
        e.points[1] = {center.x + radius * (cb + k * sb), center.y + radius * (sb - k * cb)};
        e.points[2] = {center.x + radius * cb, center.y + radius * sb};
        out.push_back(e);
        a = b;
    }
}

} // namespace gx_detail

void GXPath::moveTo(GXPoint p) {
    p = map(p);
    fElements.push_back({kMoveTo, {p}});
    fCurrent = fStart = p;
    fHasCurrent = true;
}

void GXPath::lineTo(GXPoint p) {
    // The unmapped point is passed on because moveTo maps it itself; mapping first would apply the
    // transform twice.
    if (!fHasCurrent) return moveTo(p);
    p = map(p);
    fElements.push_back({kLineTo, {p}});
    fCurrent = p;
}

void GXPath::curveTo(GXPoint c1, GXPoint c2, GXPoint p) {
    // Without a current point the curve starts at its own first control point.
    if (!fHasCurrent) moveTo(c1);
    Element e{kCurveTo, {map(c1), map(c2), map(p)}};
    fElements.push_back(e);
    // The end point is taken from the element because it is already mapped there.
    fCurrent = e.points[2];
}

void GXPath::close() {
    if (!fHasCurrent) return;
    fElements.push_back({kClose, {}});
    // The current point stays valid after closing, so a following line continues from the
    // subpath's start without a new move element.
    fCurrent = fStart;
}

// Joins the arc to an existing subpath with a straight line, or starts a new one at the arc's
// first point. The curves are computed unmapped and mapped point by point, so a transform with
// unequal scales correctly yields an elliptical arc.
void GXPath::arc(GXPoint center, GXFloat radius, GXFloat start, GXFloat end, bool clockwise) {
    const GXPoint first{center.x + radius * std::cos(start), center.y + radius * std::sin(start)};
    if (fHasCurrent)
        lineTo(first);
    else
        moveTo(first);
    std::vector<Element> curves;
    gx_detail::AppendArcCurves(center, radius, start, end, clockwise, curves);
    for (const Element& e : curves)
        curveTo(e.points[0], e.points[1], e.points[2]);
}

void GXPath::arcToPoint(GXPoint p1, GXPoint p2, GXFloat radius) {
    if (!fHasCurrent) return moveTo(p1);
    // The current point is stored transformed; the arc is computed in the caller's space.
    const GXPoint p0 = GXPointApplyAffineTransform(fCurrent, GXAffineTransformInvert(fTransform));
    gx_detail::TangentArc t;
    // With a zero radius, coinciding points or parallel lines there is no arc to fit, and the
    // corner is drawn sharp.
    if (!gx_detail::ComputeTangentArc(p0, p1, p2, radius, &t)) return lineTo(p1);
    // The path ends at the second tangent point, not at p2; the caller adds the line onward if it
    // wants one.
    lineTo(t.start);
    std::vector<Element> curves;
    gx_detail::AppendArcCurves(t.center, radius, t.startAngle, t.endAngle, t.clockwise, curves);
    for (const Element& e : curves)
        curveTo(e.points[0], e.points[1], e.points[2]);
}

// Runs from the minimum corner along +x and then +y, the same direction as ellipseInRect and
// roundedRect. Nested shapes added with one transform therefore add up to winding 2: inside under
// the non-zero rule, a hole under even-odd.
void GXPath::rect(const GXRect& r) {
    const GXRect s = QORectStandardize(r);
    const GXFloat x0 = s.origin.x, y0 = s.origin.y, x1 = x0 + s.size.width, y1 = y0 + s.size.height;
    moveTo({x0, y0});
    lineTo({x1, y0});
    lineTo({x1, y1});
    lineTo({x0, y1});
    close();
}

// Four quarter curves starting at the +x end; each handle is k times the radius along its own
// axis.
void GXPath::ellipseInRect(const GXRect& r) {
    const GXRect s = QORectStandardize(r);
    const GXFloat rx = s.size.width / 2, ry = s.size.height / 2;
    const GXFloat cx = s.origin.x + rx, cy = s.origin.y + ry;
    constexpr GXFloat k = 0.5522847498307936;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    close();
}

void GXPath::roundedRect(const GXRect& r, GXFloat cw, GXFloat ch) {
    const GXRect s = QORectStandardize(r);
    // Radii are cut to half a side, so opposite corners meet but do not overlap: a 100 by 40
    // rectangle with radii 30 and 30 gets 30 and 20. The limits need a standardized rectangle,
    // since std::clamp requires an upper bound not below the lower one.
    cw = std::clamp(cw, 0.0, s.size.width / 2);
    ch = std::clamp(ch, 0.0, s.size.height / 2);
    if (cw == 0 || ch == 0) return rect(s);
    const GXFloat x0 = s.origin.x, y0 = s.origin.y, x1 = x0 + s.size.width, y1 = y0 + s.size.height;
    constexpr GXFloat k = 0.5522847498307936;
    moveTo({x0 + cw, y0});
    lineTo({x1 - cw, y0});
    curveTo({x1 - cw + k * cw, y0}, {x1, y0 + ch - k * ch}, {x1, y0 + ch});
    lineTo({x1, y1 - ch});
    curveTo({x1, y1 - ch + k * ch}, {x1 - cw + k * cw, y1}, {x1 - cw, y1});
    lineTo({x0 + cw, y1});
    curveTo({x0 + cw - k * cw, y1}, {x0, y1 - ch + k * ch}, {x0, y1 - ch});
    lineTo({x0, y0 + ch});
    curveTo({x0, y0 + ch - k * ch}, {x0 + cw - k * cw, y0}, {x0 + cw, y0});
    close();
}

// The transform is not copied, since the stored points already include it. The caller owns the new
// path.
QOObject* GXPath::copy() const {
    auto* p = new GXPath;
    p->fElements = fElements;
    p->fCurrent = fCurrent;
    p->fStart = fStart;
    p->fHasCurrent = fHasCurrent;
    return p;
}

// Covers curve control points too, so the box can exceed the drawn outline: a curve from (0,0) to
// (10,0) with controls (0,10) and (10,10) peaks at 7.5 but reports height 10.
GXRect GXPath::boundingBox() const {
    bool any = false;
    GXFloat x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Element& e : fElements) {
        // A close element carries no point; reading its zero-filled array would pull the origin
        // into the box.
        const int n = e.type == kCurveTo ? 3 : (e.type == kClose ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            const GXPoint& p = e.points[i];
            if (!any) x0 = x1 = p.x, y0 = y1 = p.y, any = true;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
    }
    return any ? GXRect{{x0, y0}, {x1 - x0, y1 - y0}} : QOZeroRect;
}

namespace {
// Runs `fn` on the path with the call's transform in force.
template <class F> void WithTransform(GXMutablePathRef path, const GXAffineTransform* m, F&& fn) {
    if (!path) return;
    path->setTransform(m);
    fn(*path);
    // Cleared again so that one call's transform does not leak into the next.
    path->setTransform(nullptr);
}
} // namespace

GXMutablePathRef GXPathCreateMutable() {
    return new GXPath;
}

GXMutablePathRef GXPathCreateMutableCopy(GXPathRef path) {
    return path ? static_cast<GXPath*>(path->copy()) : nullptr;
}

GXPathRef GXPathCreateCopy(GXPathRef path) {
    return GXPathCreateMutableCopy(path);
}

GXPathRef GXPathCreateWithRect(GXRect rect, const GXAffineTransform* m) {
    GXPath* p = new GXPath;
    GXPathAddRect(p, m, rect);
    return p;
}

GXPathRef GXPathCreateWithEllipseInRect(GXRect rect, const GXAffineTransform* m) {
    GXPath* p = new GXPath;
    GXPathAddEllipseInRect(p, m, rect);
    return p;
}

GXPathRef GXPathCreateWithRoundedRect(GXRect rect, GXFloat cw, GXFloat ch, const GXAffineTransform* m) {
    GXPath* p = new GXPath;
    GXPathAddRoundedRect(p, m, rect, cw, ch);
    return p;
}

void GXPathMoveToPoint(GXMutablePathRef path, const GXAffineTransform* m, GXFloat x, GXFloat y) {
    WithTransform(path, m, [&](GXPath& p) { p.moveTo({x, y}); });
}

void GXPathAddLineToPoint(GXMutablePathRef path, const GXAffineTransform* m, GXFloat x, GXFloat y) {
    WithTransform(path, m, [&](GXPath& p) { p.lineTo({x, y}); });
}

void GXPathAddCurveToPoint(GXMutablePathRef path, const GXAffineTransform* m, GXFloat cp1x, GXFloat cp1y,
                           GXFloat cp2x, GXFloat cp2y, GXFloat x, GXFloat y) {
    WithTransform(path, m, [&](GXPath& p) { p.curveTo({cp1x, cp1y}, {cp2x, cp2y}, {x, y}); });
}

void GXPathAddArc(GXMutablePathRef path, const GXAffineTransform* m, GXFloat x, GXFloat y, GXFloat radius,
                  GXFloat startAngle, GXFloat endAngle, bool clockwise) {
    WithTransform(path, m, [&](GXPath& p) { p.arc({x, y}, radius, startAngle, endAngle, clockwise); });
}

void GXPathAddArcToPoint(GXMutablePathRef path, const GXAffineTransform* m, GXFloat x1, GXFloat y1,
                         GXFloat x2, GXFloat y2, GXFloat radius) {
    WithTransform(path, m, [&](GXPath& p) { p.arcToPoint({x1, y1}, {x2, y2}, radius); });
}

void GXPathAddRect(GXMutablePathRef path, const GXAffineTransform* m, GXRect rect) {
    WithTransform(path, m, [&](GXPath& p) { p.rect(rect); });
}

void GXPathAddEllipseInRect(GXMutablePathRef path, const GXAffineTransform* m, GXRect rect) {
    WithTransform(path, m, [&](GXPath& p) { p.ellipseInRect(rect); });
}

void GXPathAddRoundedRect(GXMutablePathRef path, const GXAffineTransform* m, GXRect rect, GXFloat cw,
                          GXFloat ch) {
    WithTransform(path, m, [&](GXPath& p) { p.roundedRect(rect, cw, ch); });
}

void GXPathAddPath(GXMutablePathRef path, const GXAffineTransform* m, GXPathRef other) {
    // Adding a path to itself goes through a copy, because appending can reallocate the very
    // vector being iterated.
    if (!other || other == path) {
        if (!other) return;
        GXPath* copy = GXPathCreateMutableCopy(other);
        GXPathAddPath(path, m, copy);
        copy->release();
        return;
    }
    // The other path's points already include its own transforms; `m` is applied on top of them.
    WithTransform(path, m, [&](GXPath& p) {
        for (const GXPath::Element& e : other->elements()) {
            switch (e.type) {
            case GXPath::kMoveTo:
                p.moveTo(e.points[0]);
                break;
            case GXPath::kLineTo:
                p.lineTo(e.points[0]);
                break;
            case GXPath::kCurveTo:
                p.curveTo(e.points[0], e.points[1], e.points[2]);
                break;
            case GXPath::kClose:
                p.close();
                break;
            }
        }
    });
}

void GXPathCloseSubpath(GXMutablePathRef path) {
    if (path) path->close();
}

bool GXPathIsEmpty(GXPathRef path) {
    return !path || path->isEmpty();
}
GXPoint GXPathGetCurrentPoint(GXPathRef path) {
    return path ? path->currentPoint() : QOZeroPoint;
}
namespace {

// The winding number of the outline around a point, found by a ray towards +x; curves are
// flattened to lines within a small fraction of a point.
class WindingCounter {
public:
    explicit WindingCounter(GXPoint p) : fPoint(p) {}
    bool onOutline() const { return fOnOutline; }
    int winding() const { return fWinding; }

    // Counts one directed edge. Once the point is found on the outline the answer is settled and
    // later edges are skipped.
    void line(GXPoint a, GXPoint b) {
        if (fOnOutline) return;
        const GXFloat dx = b.x - a.x, dy = b.y - a.y;
        const GXFloat cross = dx * (fPoint.y - a.y) - dy * (fPoint.x - a.x);
        const GXFloat length = std::hypot(dx, dy);
        // For edges of length 1 or more, the cross product over the length is the distance to the
        // infinite line; the coordinate ranges then confine the match to the segment itself.
        if (std::fabs(cross) <= kOutline * std::max<GXFloat>(length, 1) &&
            fPoint.x >= std::min(a.x, b.x) - kOutline && fPoint.x <= std::max(a.x, b.x) + kOutline &&
            fPoint.y >= std::min(a.y, b.y) - kOutline && fPoint.y <= std::max(a.y, b.y) + kOutline) {
            fOnOutline = true;
            return;
        }
        // The half-open y ranges count a vertex shared by two rising edges once and ignore
        // horizontal edges. For the point (5,5), the edge (10,0) to (10,10) gives cross = 50 and
        // counts +1; the edge (0,10) to (0,0) also gives 50 but lies behind the ray and is not
        // counted.
        if (a.y <= fPoint.y && b.y > fPoint.y && cross > 0) ++fWinding;
        if (b.y <= fPoint.y && a.y > fPoint.y && cross < 0) --fWinding;
    }

    void curve(GXPoint p0, GXPoint c1, GXPoint c2, GXPoint p3, int depth = 0) {
        // Flat enough when the control points lie close to the chord.
        const GXFloat dx = p3.x - p0.x, dy = p3.y - p0.y;
        const GXFloat chord = std::max<GXFloat>(std::hypot(dx, dy), 1e-12);
        const GXFloat d1 = std::fabs(dx * (c1.y - p0.y) - dy * (c1.x - p0.x)) / chord;
        const GXFloat d2 = std::fabs(dx * (c2.y - p0.y) - dy * (c2.x - p0.x)) / chord;
        // The depth limit bounds the work at 65,536 lines per curve, even for coordinates that
        // never satisfy the flatness test.
        if (depth >= 16 || std::max(d1, d2) <= kFlatness) {
            line(p0, p3);
            return;
        }
        // Splits the curve at its middle by repeated midpoints; both halves share `m`, so the
        // flattened outline has no gap.
        auto mid = [](GXPoint a, GXPoint b) { return GXPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        const GXPoint a = mid(p0, c1), b = mid(c1, c2), c = mid(c2, p3);
        const GXPoint ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
        curve(p0, a, ab, m, depth + 1);
        curve(m, bc, c, p3, depth + 1);
    }

private:
    static constexpr GXFloat kOutline = 1e-9;
    static constexpr GXFloat kFlatness = 1e-3;
    GXPoint fPoint;
    int fWinding = 0;
    bool fOnOutline = false;
};

} // namespace

// The transform applies to the path and not to the point, so `point` must be given in mapped
// space. Points on the outline count as inside under both fill rules.
bool GXPathContainsPoint(GXPathRef path, const GXAffineTransform* m, GXPoint point, bool eoFill) {
    if (!path || path->isEmpty()) return false;
    const GXAffineTransform t = m ? *m : GXAffineTransformIdentity;
    auto map = [&](GXPoint p) { return GXPointApplyAffineTransform(p, t); };
    WindingCounter counter(point);
    GXPoint current{}, start{};
    bool open = false;
    auto closeSubpath = [&] {
        // Open subpaths are filled as if closed, so the missing edge is supplied here. A move with
        // nothing drawn after it adds no edge.
        if (open) counter.line(current, start);
        current = start;
        open = false;
    };
    for (const GXPath::Element& e : path->elements()) {
        switch (e.type) {
        case GXPath::kMoveTo:
            // Must come before `start` is replaced, as the closing edge belongs to the previous
            // subpath.
            closeSubpath();
            start = current = map(e.points[0]);
            break;
        case GXPath::kLineTo: {
            const GXPoint p = map(e.points[0]);
            counter.line(current, p);
            current = p;
            open = true;
            break;
        }
        case GXPath::kCurveTo: {
            const GXPoint p = map(e.points[2]);
            counter.curve(current, map(e.points[0]), map(e.points[1]), p);
            current = p;
            open = true;
            break;
        }
        case GXPath::kClose:
            closeSubpath();
            break;
        }
    }
    // The last subpath may end without a close element or a further move.
    closeSubpath();
    if (counter.onOutline()) return true;
    // The remainder of a negative odd winding is -1, so it is compared with 0 and not with 1.
    return eoFill ? (counter.winding() % 2) != 0 : counter.winding() != 0;
}

GXRect GXPathGetBoundingBox(GXPathRef path) {
    return path ? path->boundingBox() : QOZeroRect;
}
