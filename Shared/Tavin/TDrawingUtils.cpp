#include "Shared/Tavin/TDrawingUtils.h"

#include "Platform/Graphics/GXContext.h"

#include <cmath>

namespace {

// A plain cast of a value outside the range of the record is undefined, so it is held at the
// ends of the range.
uint16_t ToComponent(double value) {
    const double scaled = value * 65535.0;
    if (!(scaled > 0)) return 0; // also NaN
    if (scaled >= 65535.0) return 65535;
    return static_cast<uint16_t>(scaled);
}

} // namespace

TColor FromRGBColor(const RGBColor& color, double alpha) {
    return {color.red / 65535.0, color.green / 65535.0, color.blue / 65535.0, alpha};
}

RGBColor AsRGBColor(const TColor& color) {
    return {ToComponent(color.red), ToComponent(color.green), ToComponent(color.blue)};
}

void FlipContext(GXContextRef context, const QORect& rect) {
    GXContextTranslateCTM(context, 0, QORectGetMinY(rect) + QORectGetMaxY(rect));
    GXContextScaleCTM(context, 1, -1);
}
