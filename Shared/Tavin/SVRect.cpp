#include "Shared/Tavin/SVRect.h"

#include "Shared/DisplayUtils.h"

QORect QORectFromSVRect(const SVRect& rect) {
    // The sizes are taken in full precision: a span of two 16-bit values can exceed 16 bits.
    const QOFloat width = QOFloat(int32_t(rect.right) - int32_t(rect.left));
    const QOFloat height = QOFloat(int32_t(rect.bottom) - int32_t(rect.top));
    return QOMakeRect(rect.left, DisplayUtils::FlipVertical(QOFloat(rect.bottom)), width, height);
}
