#include "Platform/Object/QOGeometryText.h"

#include "Platform/Object/QOString.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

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

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAlphanumeric(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the word "inf", "infinity" or "nan" (in any case) at p, standing alone: no letter
// or digit follows it. 0 when there is none.
size_t SpecialValueLength(const char* p, const char* end) {
    for (std::string_view word : {"infinity", "inf", "nan"}) {
        if (size_t(end - p) < word.size()) continue;
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i)
            same = (p[i] | 0x20) == word[i];
        if (same && (p + word.size() == end || !IsAlphanumeric(p[word.size()]))) return word.size();
    }
    return 0;
}

// Whether the decimal number [p, end), which is too small or too large for a double, is too
// small: the power of ten of its first significant digit is negative.
bool IsBelowTheSmallestDouble(const char* p, const char* end) {
    long long power = 0;
    bool significant = false;
    bool fraction = false;
    for (; p < end && (IsDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            fraction = true;
        } else if (!significant) {
            if (*p != '0') significant = true;
            if (fraction) --power;
        } else if (!fraction) {
            ++power;
        }
    }
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end && IsDigit(*p); ++p)
            exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1LL << 40);
        if (negative) exponent = -exponent;
    }
    return power + exponent < 0;
}

// Reads up to `count` numbers from the text, in order, skipping whatever is not a number. The
// numbers not found stay 0. What the writers write reads back: "inf", "-inf" and "nan" are
// numbers too, and a decimal too small for a double reads as 0 (too large: as infinity).
void ReadNumbers(const QOString* s, QOFloat* values, int count) {
    for (int k = 0; k < count; ++k)
        values[k] = 0;
    if (!s) return;
    // Only ASCII can form a number; anything else separates.
    std::u16string_view v = s->view();
    std::string text(v.size(), ' ');
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] < 0x80) text[i] = static_cast<char>(v[i]);
    const char* begin = text.data();
    const char* p = begin;
    const char* end = p + text.size();
    int found = 0;
    while (p < end && found < count) {
        const char* q = p;
        bool negative = false;
        if (*q == '+' || *q == '-') {
            negative = *q == '-';
            ++q;
        }
        bool digits = q < end && (IsDigit(*q) || (*q == '.' && q + 1 < end && IsDigit(q[1])));
        // A word is a number only where it stands alone ("info" is not one).
        bool special = !digits && (p == begin || !IsAlphanumeric(p[-1])) && SpecialValueLength(q, end) != 0;
        if (!digits && !special) {
            ++p;
            continue;
        }
        double d = 0;
        auto r = std::from_chars(q, end, d, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars leaves d unchanged: read the magnitude as the limit it passes.
            d = IsBelowTheSmallestDouble(q, r.ptr) ? 0.0 : HUGE_VAL;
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
