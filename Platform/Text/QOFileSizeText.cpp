#include "Platform/Text/QOFileSizeText.h"

#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QONumberFormatter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr int kUnitCount = 7; // bytes, KB, MB, GB, TB, PB, EB
constexpr uint64_t kAllUnits = (1u << kUnitCount) - 1;

constexpr std::array<uint64_t, kUnitCount> kDivisors = {
    1ULL, 1000ULL, 1000000ULL, 1000000000ULL, 1000000000000ULL, 1000000000000000ULL, 1000000000000000000ULL};

// Keys and English texts of the string table; ^0 is the number.
struct UnitTexts {
    const char* key;
    const char* english;
    const char* zeroKey;
    const char* zeroEnglish;
};
constexpr std::array<UnitTexts, kUnitCount> kUnitTexts = {{
    {"Bytes", "^0 bytes", "ZeroBytes", "Zero bytes"},
    {"KB", "^0 KB", "ZeroKB", "Zero KB"},
    {"MB", "^0 MB", "ZeroMB", "Zero MB"},
    {"GB", "^0 GB", "ZeroGB", "Zero GB"},
    {"TB", "^0 TB", "ZeroTB", "Zero TB"},
    {"PB", "^0 PB", "ZeroPB", "Zero PB"},
    {"EB", "^0 EB", "ZeroEB", "Zero EB"},
}};

struct Templates {
    std::array<std::u16string, kUnitCount> number;
    std::array<std::u16string, kUnitCount> zero;
    std::u16string oneByte;
};

// The unit texts, read once from the library's table (the English text for a missing entry).
const Templates& TheTemplates() {
    static const Templates* const sTemplates = [] {
        QOAutoreleasePool pool;
        auto* t = new Templates;
        QOBundle* bundle = QOBundle::libraryBundle();
        QOString* table = QOSTR("FileSizes");
        auto lookup = [&](const char* key, const char* english) {
            QOString* k = QOString::stringWithUTF8String(key);
            QOString* v = QOString::stringWithUTF8String(english);
            QOString* text = bundle ? bundle->localizedStringForKey_value_table(k, v, table) : v;
            return std::u16string(text ? text->view() : v->view());
        };
        for (int u = 0; u < kUnitCount; ++u) {
            t->number[u] = lookup(kUnitTexts[u].key, kUnitTexts[u].english);
            t->zero[u] = lookup(kUnitTexts[u].zeroKey, kUnitTexts[u].zeroEnglish);
        }
        t->oneByte = lookup("Byte", "^0 byte");
        return t;
    }();
    return *sTemplates;
}

// The calling thread's formatter of the current locale for a unit's fraction digits.
QONumberFormatter* NumberFormatter(int digits, bool stableWidth) {
    QONumberFormatterConfiguration configuration;
    configuration.style = QONumberFormatterDecimalStyle;
    configuration.maximumFractionDigits = digits;
    configuration.minimumFractionDigits = stableWidth ? digits : 0;
    return QOThreadNumberFormatter(configuration);
}

// A new string (+1): the pattern with its "^0" replaced by the number.
QOString* NewFilled(const std::u16string& pattern, std::u16string_view number) {
    const size_t at = pattern.find(u"^0");
    if (at == std::u16string::npos) return QOString::newWithU16String(std::u16string(pattern));
    std::u16string text;
    text.reserve(pattern.size() - 2 + number.size());
    text.append(pattern, 0, at).append(number).append(pattern, at + 2);
    return QOString::newWithU16String(std::move(text));
}

int LowestUnit(uint64_t allowed) {
    for (int u = 0; u < kUnitCount; ++u)
        if (allowed & (1ULL << u)) return u;
    return 0;
}

int NextUnitAbove(uint64_t allowed, int unit) {
    for (int u = unit + 1; u < kUnitCount; ++u)
        if (allowed & (1ULL << u)) return u;
    return -1;
}

} // namespace

QOString* QOCreateFileSizeText(long long byteCount, uint64_t options) {
    const Templates& templates = TheTemplates();
    uint64_t allowed = options & kQOFileSizeUnitsMask & kAllUnits;
    if (allowed == 0) allowed = kAllUnits;

    if (byteCount == 0 && (options & kQOFileSizeZeroMask) == kQOFileSizeZeroAsWord)
        return QOString::newWithU16String(std::u16string(templates.zero[LowestUnit(allowed)]));

    const bool negative = byteCount < 0;
    const uint64_t magnitude =
        negative ? static_cast<uint64_t>(-(byteCount + 1)) + 1 : static_cast<uint64_t>(byteCount);

    // The largest allowed unit that the size reaches, else the smallest allowed one.
    int unit = LowestUnit(allowed);
    for (int u = kUnitCount - 1; u >= 0; --u) {
        if ((allowed & (1ULL << u)) && magnitude >= kDivisors[u]) {
            unit = u;
            break;
        }
    }

    // Whole steps of the unit's last digit, rounded half up (integers: exact for every size).
    auto digitsOf = [](int u) { return u >= 2 ? 1 : 0; };
    auto stepOf = [&](int u) { return digitsOf(u) ? kDivisors[u] / 10 : kDivisors[u]; };
    auto roundedSteps = [&](int u) {
        const uint64_t step = stepOf(u);
        return (magnitude + step / 2) / step;
    };
    uint64_t steps = roundedSteps(unit);
    // A size that rounds up to the next allowed unit is written in that unit (999,999 bytes is
    // 1.0 MB, not 1,000 KB).
    for (int next = NextUnitAbove(allowed, unit); next >= 0 && steps * stepOf(unit) >= kDivisors[next];
         next = NextUnitAbove(allowed, unit)) {
        unit = next;
        steps = roundedSteps(unit);
    }
    // A size above 0 shows at least one step of its unit.
    if (magnitude > 0 && steps == 0) steps = 1;

    const int digits = digitsOf(unit);
    const double value = digits ? static_cast<double>(steps) / 10.0 : static_cast<double>(steps);

    // A number text of a size is short: a buffer on the stack holds it.
    char16_t buffer[64];
    size_t length = 0;
    if (QONumberFormatter* formatter = NumberFormatter(digits, (options & kQOFileSizeStableWidth) != 0))
        length = formatter->formatDouble(negative ? -value : value, buffer, std::size(buffer));
    if (length == 0 || length > std::size(buffer)) {
        // No formatter for the locale: plain ASCII digits.
        char ascii[32];
        const unsigned long long whole = digits ? steps / 10 : steps;
        const int n = digits ? std::snprintf(ascii, sizeof ascii, "%s%llu.%llu", negative ? "-" : "", whole,
                                             static_cast<unsigned long long>(steps % 10))
                             : std::snprintf(ascii, sizeof ascii, "%s%llu", negative ? "-" : "", whole);
        length = static_cast<size_t>(n > 0 ? n : 0);
        std::copy(ascii, ascii + length, buffer);
    }
    const std::u16string& pattern =
        (unit == 0 && byteCount == 1) ? templates.oneByte : templates.number[static_cast<size_t>(unit)];
    return NewFilled(pattern, std::u16string_view(buffer, length));
}
