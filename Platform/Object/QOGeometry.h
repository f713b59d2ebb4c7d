// Geometry values in points (double): points, sizes, rectangles, edge insets and ranges.
// Rectangles are origin + size; whether y grows upwards depends on the coordinate system
// (unflipped views and screens have their origin at the bottom left).
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

using QOFloat = double;
using QOInteger = long;
using QOUInteger = unsigned long;
// The largest signed value, so it keeps its value when converted to QOUInteger and can be compared
// with unsigned indexes.
inline constexpr QOInteger kQONotFound = LONG_MAX;

struct QOPoint {
    QOFloat x = 0, y = 0;
    friend bool operator==(const QOPoint&, const QOPoint&) = default;
};

struct QOSize {
    QOFloat width = 0, height = 0;
    friend bool operator==(const QOSize&, const QOSize&) = default;
};

struct QORect {
    QOPoint origin;
    QOSize size;
    friend bool operator==(const QORect&, const QORect&) = default;
};

struct QOEdgeInsets {
    QOFloat top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const QOEdgeInsets&, const QOEdgeInsets&) = default;
};

// A half-open span: location is the first index inside, and location + length is the first one
// after it.
struct QORange {
    QOUInteger location = 0, length = 0;
    friend bool operator==(const QORange&, const QORange&) = default;
};

inline constexpr QOPoint QOZeroPoint{};
inline constexpr QOSize QOZeroSize{};
inline constexpr QORect QOZeroRect{};

inline constexpr QOPoint QOMakePoint(QOFloat x, QOFloat y) { return {x, y}; }
inline constexpr QOSize QOMakeSize(QOFloat w, QOFloat h) { return {w, h}; }
inline constexpr QORect QOMakeRect(QOFloat x, QOFloat y, QOFloat w, QOFloat h) { return {{x, y}, {w, h}}; }
inline constexpr QORange QOMakeRange(QOUInteger loc, QOUInteger len) { return {loc, len}; }
// One past the last index, not the last index: {5, 3} gives 8. The unsigned sum wraps around if it
// overflows.
inline constexpr QOUInteger QOMaxRange(QORange r) { return r.location + r.length; }
inline constexpr bool QOLocationInRange(QOUInteger loc, QORange r) {
    // Subtracting after the first test avoids computing the range's end, which could wrap. For {5,
    // 3}, location 7 is inside (2 < 3) and 8 is not (3 < 3 fails). An empty range contains
    // nothing.
    return loc >= r.location && loc - r.location < r.length;
}

// The four edge getters accept negative sizes, where the origin is the far edge: x 10 with width
// -4 gives a minimum of 6 and a maximum of 10.
inline QOFloat QORectGetMinX(const QORect& r) { return r.size.width < 0 ? r.origin.x + r.size.width : r.origin.x; }
inline QOFloat QORectGetMaxX(const QORect& r) { return r.size.width < 0 ? r.origin.x : r.origin.x + r.size.width; }
inline QOFloat QORectGetMinY(const QORect& r) { return r.size.height < 0 ? r.origin.y + r.size.height : r.origin.y; }
inline QOFloat QORectGetMaxY(const QORect& r) { return r.size.height < 0 ? r.origin.y : r.origin.y + r.size.height; }
inline QOFloat QORectGetMidX(const QORect& r) { return (QORectGetMinX(r) + QORectGetMaxX(r)) / 2; }
inline QOFloat QORectGetMidY(const QORect& r) { return (QORectGetMinY(r) + QORectGetMaxY(r)) / 2; }
inline QOFloat QORectGetWidth(const QORect& r) { return std::fabs(r.size.width); }
inline QOFloat QORectGetHeight(const QORect& r) { return std::fabs(r.size.height); }

// A rectangle with non-negative size.
inline QORect QORectStandardize(const QORect& r) {
    return {{QORectGetMinX(r), QORectGetMinY(r)}, {QORectGetWidth(r), QORectGetHeight(r)}};
}
// A negative size counts as empty here, although the edge getters would normalize it. The negated
// form also makes a NaN size empty. Standardize first if a negative size is meant to cover an
// area.
inline bool QORectIsEmpty(const QORect& r) { return !(r.size.width > 0 && r.size.height > 0); }
// Exact, field by field: {10, 0, -4, 2} and {6, 0, 4, 2} cover the same area but are not equal.
inline bool QOEqualRects(const QORect& a, const QORect& b) { return a == b; }
inline bool QOEqualSizes(const QOSize& a, const QOSize& b) { return a == b; }
inline bool QOEqualPoints(const QOPoint& a, const QOPoint& b) { return a == b; }

inline bool QOPointInRect(const QOPoint& p, const QORect& r) {
    // Minimum edges are inside and maximum edges outside, so a point on the border shared by two
    // adjacent rectangles belongs to just one of them.
    return p.x >= QORectGetMinX(r) && p.x < QORectGetMaxX(r) && p.y >= QORectGetMinY(r) && p.y < QORectGetMaxY(r);
}
// Point-in-rect for a flipped coordinate system (a view that answers isFlipped).
inline bool QOMouseInRect(const QOPoint& p, const QORect& r, bool flipped) {
    // Unlike QOPointInRect, this rejects rectangles of negative size.
    if (QORectIsEmpty(r)) return false;
    if (flipped)
        return p.x >= QORectGetMinX(r) && p.x < QORectGetMaxX(r) && p.y >= QORectGetMinY(r) && p.y < QORectGetMaxY(r);
    // With y growing upwards, the included horizontal edge is the top one. For {0, 0, 10, 10}, the
    // point (5, 10) is inside and (5, 0) is outside; the flipped case answers the reverse.
    return p.x >= QORectGetMinX(r) && p.x < QORectGetMaxX(r) && p.y > QORectGetMinY(r) && p.y <= QORectGetMaxY(r);
}
inline bool QORectContainsRect(const QORect& outer, const QORect& inner) {
    // Edges may coincide, so a non-empty rectangle contains itself. An empty inner rectangle is
    // never contained, wherever it lies.
    return !QORectIsEmpty(inner) && QORectGetMinX(outer) <= QORectGetMinX(inner) &&
           QORectGetMaxX(inner) <= QORectGetMaxX(outer) && QORectGetMinY(outer) <= QORectGetMinY(inner) &&
           QORectGetMaxY(inner) <= QORectGetMaxY(outer);
}
inline bool QOIntersectsRect(const QORect& a, const QORect& b) {
    // Strict comparisons mean that touching is not intersecting: {0, 0, 10, 10} and {10, 0, 5, 5}
    // fail at 10 < 10.
    return !QORectIsEmpty(a) && !QORectIsEmpty(b) && QORectGetMinX(a) < QORectGetMaxX(b) &&
           QORectGetMinX(b) < QORectGetMaxX(a) && QORectGetMinY(a) < QORectGetMaxY(b) &&
           QORectGetMinY(b) < QORectGetMaxY(a);
}
inline QORect QOIntersectionRect(const QORect& a, const QORect& b) {
    // Past this test the overlap has a positive width and height, so the subtractions below cannot
    // give a negative size.
    if (!QOIntersectsRect(a, b)) return QOZeroRect;
    QOFloat x0 = std::max(QORectGetMinX(a), QORectGetMinX(b)), x1 = std::min(QORectGetMaxX(a), QORectGetMaxX(b));
    QOFloat y0 = std::max(QORectGetMinY(a), QORectGetMinY(b)), y1 = std::min(QORectGetMaxY(a), QORectGetMaxY(b));
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}
inline QORect QOUnionRect(const QORect& a, const QORect& b) {
    // Empty rectangles are ignored instead of stretching the result to their origin. Otherwise the
    // result also spans the gap: {0, 0, 2, 2} and {5, 5, 1, 1} give {0, 0, 6, 6}.
    if (QORectIsEmpty(a)) return QORectIsEmpty(b) ? QOZeroRect : b;
    if (QORectIsEmpty(b)) return a;
    QOFloat x0 = std::min(QORectGetMinX(a), QORectGetMinX(b)), x1 = std::max(QORectGetMaxX(a), QORectGetMaxX(b));
    QOFloat y0 = std::min(QORectGetMinY(a), QORectGetMinY(b)), y1 = std::max(QORectGetMaxY(a), QORectGetMaxY(b));
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}
inline QORect QOInsetRect(const QORect& r, QOFloat dx, QOFloat dy) {
    // Negative insets grow the rectangle. The size is not clamped: width 10 with dx 6 becomes -2,
    // which QORectIsEmpty reports as empty.
    return {{r.origin.x + dx, r.origin.y + dy}, {r.size.width - 2 * dx, r.size.height - 2 * dy}};
}
inline QORect QOOffsetRect(const QORect& r, QOFloat dx, QOFloat dy) {
    return {{r.origin.x + dx, r.origin.y + dy}, r.size};
}
// The smallest rectangle with integral edges that contains the rectangle.
inline QORect QOIntegralRect(const QORect& r) {
    if (QORectIsEmpty(r)) return QOZeroRect;
    // Edges are rounded, not origin and size: {0.5, 0.5, 1, 1} ends at 1.5 and becomes {0, 0, 2,
    // 2}. Rounding the width alone would keep 1 and cut off the far part.
    QOFloat x0 = std::floor(QORectGetMinX(r)), y0 = std::floor(QORectGetMinY(r));
    QOFloat x1 = std::ceil(QORectGetMaxX(r)), y1 = std::ceil(QORectGetMaxY(r));
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}
