// The text forms of points, sizes and rectangles, read from outside text (stored window frames,
// view settings). Whatever a reader makes of a text, writing it and reading that again must give
// the same values, and every value written reads back exactly, infinities and NaN included.
//
// Input: the whole input is the text; when it is 32 bytes or longer, its first 32 bytes are also
// taken as four doubles (native byte order) to write and read back.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QOString.h"

#include <cmath>
#include <cstring>
#include <string>

using rovanfuzz::Show;

namespace {

bool Same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

std::string Values(const QORect& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "{{%.17g, %.17g}, {%.17g, %.17g}}", r.origin.x, r.origin.y, r.size.width,
                  r.size.height);
    return buf;
}

void CheckRect(const QORect& r, const std::string& source) {
    QOString* point = QOStringFromPoint(r.origin);
    QOString* size = QOStringFromSize(r.size);
    QOString* rect = QOStringFromRect(r);
    const QOPoint p = QOPointFromString(point);
    const QOSize s = QOSizeFromString(size);
    const QORect back = QORectFromString(rect);
    QO_FATAL_CHECK(Same(p.x, r.origin.x) && Same(p.y, r.origin.y),
                   source + ": the point " + Show(point) + " reads back otherwise");
    QO_FATAL_CHECK(Same(s.width, r.size.width) && Same(s.height, r.size.height),
                   source + ": the size " + Show(size) + " reads back otherwise");
    QO_FATAL_CHECK(Same(back.origin.x, r.origin.x) && Same(back.origin.y, r.origin.y) &&
                       Same(back.size.width, r.size.width) && Same(back.size.height, r.size.height),
                   source + ": " + Values(r) + " is written " + Show(rect) + ", which reads back as " +
                       Values(back));
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    QOString* text = rovanfuzz::String(std::string_view(reinterpret_cast<const char*>(data), size));
    const QOPoint p = QOPointFromString(text);
    const QOSize s = QOSizeFromString(text);
    const QORect r = QORectFromString(text);
    // A point text reads as a size with the same two values, and as the origin of a rectangle.
    QO_FATAL_CHECK(Same(p.x, s.width) && Same(p.y, s.height),
                   "a point and a size read the same text otherwise");
    QO_FATAL_CHECK(Same(p.x, r.origin.x) && Same(p.y, r.origin.y),
                   "a point and a rectangle read the text otherwise");
    CheckRect(r, "the text " + Show(text));
    if (size >= 32) {
        double v[4];
        std::memcpy(v, data, sizeof v);
        CheckRect({{v[0], v[1]}, {v[2], v[3]}}, "the values");
    }
}
