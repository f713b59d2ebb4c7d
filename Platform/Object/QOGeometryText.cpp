#include "Platform/Object/QOGeometryText.h"

#include "Platform/Object/QOString.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

void AppendNumber(std::string& out, QOFloat v) {
    char buf[32];
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

QOString* Make(const std::string& text) {
    QOString* s = QOString::newWithUTF8(text.data(), text.size());
    return s ? static_cast<QOString*>(s->autorelease()) : QOString::emptyString();
}

// Reads up to `count` numbers from the text, in order, skipping whatever is not a number. The
// numbers not found stay 0.
void ReadNumbers(const QOString* s, QOFloat* values, int count) {
    for (int k = 0; k < count; ++k)
        values[k] = 0;
    if (!s) return;
    // Only ASCII can form a number; anything else separates.
    std::u16string_view v = s->view();
    std::string text(v.size(), ' ');
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] < 0x80) text[i] = static_cast<char>(v[i]);
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text.data();
    const char* end = p + text.size();
    int found = 0;
    while (p < end && found < count) {
        const char* q = p;
        bool negative = false;
        if (*q == '+' || *q == '-') {
            negative = *q == '-';
            ++q;
        }
        bool starts = q < end && (isDigit(*q) || (*q == '.' && q + 1 < end && isDigit(q[1])));
        if (!starts) {
            ++p;
            continue;
        }
        double d = 0;
        auto r = std::from_chars(q, end, d, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars leaves d unchanged: read the magnitude as the limit it exceeds.
            d = HUGE_VAL;
        } else if (r.ec != std::errc()) {
            ++p;
            continue;
        }
        values[found++] = negative ? -d : d;
        p = r.ptr;
    }
}

} // namespace

QOString* QOStringFromPoint(QOPoint p) {
    std::string t = "{";
    AppendNumber(t, p.x);
    t += ", ";
    AppendNumber(t, p.y);
    t += "}";
    return Make(t);
}

QOString* QOStringFromSize(QOSize s) {
    std::string t = "{";
    AppendNumber(t, s.width);
    t += ", ";
    AppendNumber(t, s.height);
    t += "}";
    return Make(t);
}

QOString* QOStringFromRect(QORect r) {
    std::string t = "{{";
    AppendNumber(t, r.origin.x);
    t += ", ";
    AppendNumber(t, r.origin.y);
    t += "}, {";
    AppendNumber(t, r.size.width);
    t += ", ";
    AppendNumber(t, r.size.height);
    t += "}}";
    return Make(t);
}

QOPoint QOPointFromString(const QOString* s) {
    QOFloat v[2];
    ReadNumbers(s, v, 2);
    return {v[0], v[1]};
}

QOSize QOSizeFromString(const QOString* s) {
    QOFloat v[2];
    ReadNumbers(s, v, 2);
    return {v[0], v[1]};
}

QORect QORectFromString(const QOString* s) {
    QOFloat v[4];
    ReadNumbers(s, v, 4);
    return {{v[0], v[1]}, {v[2], v[3]}};
}
