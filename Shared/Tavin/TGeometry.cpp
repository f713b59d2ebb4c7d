#include "Shared/Tavin/TGeometry.h"

#include "Shared/DisplayUtils.h"

#include <cmath>
#include <limits>

namespace {

bool IsZeroRect(const QORect& r) {
    return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}

// Truncation towards zero into 16 bits. A plain cast of a value outside the range is undefined, so
// such values are held at the ends of the range (NaN gives 0).
int16_t Truncate16(double value) {
    if (std::isnan(value)) return 0;
    value = std::trunc(value);
    if (value <= std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    if (value >= std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(value);
}

} // namespace

bool QOIncludesRect(const QORect& outer, const QORect& inner) {
    return outer.size.width >= 0 && outer.size.height >= 0 && inner.size.width >= 0 &&
           inner.size.height >= 0 && inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           outer.origin.x + outer.size.width >= inner.origin.x + inner.size.width &&
           outer.origin.y + outer.size.height >= inner.origin.y + inner.size.height;
}

QORect BoundingRect(const QORect& a, const QORect& b) {
    if (IsZeroRect(a)) return b;
    if (IsZeroRect(b)) return a;
    return QOUnionRect(a, b);
}

QOFloat FlipYCoordInBounds(QOFloat y, const QORect& bounds) {
    return bounds.size.height - y;
}

QOPoint FlipPointInBounds(const QOPoint& point, const QORect& bounds) {
    return {point.x, bounds.size.height - point.y};
}

QORect FlipRectInBounds(const QORect& rect, const QORect& bounds) {
    return {{rect.origin.x, bounds.size.height - (rect.origin.y + rect.size.height)}, rect.size};
}

Rect QDRectFromQORect(const QORect& rect) {
    Rect result;
    const double top = std::trunc(DisplayUtils::FlipVertical(rect.origin.y + rect.size.height));
    result.top = Truncate16(top);
    result.left = Truncate16(rect.origin.x);
    result.right = Truncate16(rect.origin.x + rect.size.width);
    // The bottom edge is the (truncated) top plus the truncated height.
    result.bottom = Truncate16(top + std::trunc(rect.size.height));
    return result;
}

QORect QORectFromQDRect(const Rect& rect) {
    return {{static_cast<double>(rect.left), DisplayUtils::FlipVertical(static_cast<double>(rect.bottom))},
            {static_cast<double>(rect.right - rect.left), static_cast<double>(rect.bottom - rect.top)}};
}
