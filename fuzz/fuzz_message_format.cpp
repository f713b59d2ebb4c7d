// Message templates, plural rules and middle shortening on outside text: a template or an
// argument may be a file name, a volume name or a string-table entry. Every argument must land
// where its range says, the rules must read any text and any count, and a shortened text is the
// original's beginning, the ellipsis and the original's end.
//
// Input, by lines: 0 the template, 1 to 5 the arguments ^0 to ^4, 6 a plural or numbering rule,
// 7 a count, 8 a length limit (all numbers in decimal).
#include "support/FuzzSupport.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/TString.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

using rovanfuzz::Show;

namespace {

constexpr LocalizationTable kMainTable = LocalizationTable(44);
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

std::u16string_view UnitsOf(const TString& s) {
    return s.StringRef()->view();
}

void CheckFormat(const TString& format, const TString (&args)[5]) {
    auto [text, ranges] = TString::WithFormatAndRanges(format, args[0], args[1], args[2], args[3], args[4]);
    const std::u16string_view all = UnitsOf(text);
    QO_FATAL_CHECK(ranges.size() == 5, "the ranges are not one list per argument");
    for (int d = 0; d < 5; ++d) {
        const std::u16string_view arg = UnitsOf(args[d]);
        KFIndex previousEnd = 0;
        for (const KFRange& r : ranges[size_t(d)]) {
            const std::string where = "^" + std::to_string(d) + " of " + Show(format) + " at " +
                                      std::to_string(r.location) + "+" + std::to_string(r.length) + " in " +
                                      Show(text);
            QO_FATAL_CHECK(r.location >= previousEnd && r.length >= 0 &&
                               r.location + r.length <= static_cast<KFIndex>(all.size()),
                           where + ": the range is outside the text or out of order");
            previousEnd = r.location + r.length;
            std::u16string_view landed = all.substr(size_t(r.location), size_t(r.length));
            if (landed.size() == arg.size() + 2 && !arg.empty()) {
                QO_FATAL_CHECK(landed.front() == kFirstStrongIsolate &&
                                   landed.back() == kPopDirectionalIsolate,
                               where + ": the range is longer than the argument but not isolated");
                landed = landed.substr(1, landed.size() - 2);
            }
            QO_FATAL_CHECK(landed == arg, where + ": the range does not hold the argument " + Show(args[d]));
        }
    }
    const TString plain = TString::WithFormat(format, args[0], args[1], args[2], args[3], args[4]);
    QO_FATAL_CHECK(plain == text, "filling with and without ranges differs");
    if (UnitsOf(format).find(u'^') == std::u16string_view::npos)
        QO_FATAL_CHECK(text == format, "a template without placeholders is changed: " + Show(text));

    TString unwrapped = text;
    unwrapped.RemoveOuterDirectionalIsolation();
    if (unwrapped != text) {
        QO_FATAL_CHECK(UnitsOf(unwrapped) == all.substr(1, all.size() - 2),
                       "removing the outer isolation changes more than the two marks");
    }

    std::vector<TString> tokens;
    format.TokenizeTemplate(tokens);
}

// The ellipsis as the shortening writes it.
std::u16string Ellipsis() {
    const TString shortened = TString("abcdef").TruncateMiddle(2);
    const std::u16string_view v = UnitsOf(shortened);
    return std::u16string(v.substr(1, v.size() - 2));
}

void CheckTruncate(const TString& text, long limit) {
    static const std::u16string ellipsis = Ellipsis();
    const TString result = text.TruncateMiddle(limit);
    const std::u16string_view all = UnitsOf(text);
    const std::u16string_view got = UnitsOf(result);
    const std::string where = Show(text) + " shortened to " + std::to_string(limit) + ": " + Show(result);
    if (static_cast<long>(all.size()) <= limit) {
        QO_FATAL_CHECK(result == text, where + ": a text within the limit is changed");
        return;
    }
    QO_FATAL_CHECK(got.size() >= ellipsis.size(), where + ": no room for the ellipsis");
    // Some split of the result is a beginning of the text, the ellipsis and an end of the text.
    bool found = false;
    for (size_t head = 0; head + ellipsis.size() <= got.size() && head <= all.size() && !found; ++head) {
        if (got.substr(0, head) != all.substr(0, head)) break;
        const size_t tail = got.size() - head - ellipsis.size();
        found = got.substr(head, ellipsis.size()) == ellipsis && tail <= all.size() &&
                got.substr(head + ellipsis.size()) == all.substr(all.size() - tail);
    }
    QO_FATAL_CHECK(found, where + ": not a beginning, the ellipsis and an end of the text");
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    const TString format = rovanfuzz::Text(lines[0]);
    const TString args[5] = {rovanfuzz::Text(lines[1]), rovanfuzz::Text(lines[2]), rovanfuzz::Text(lines[3]),
                             rovanfuzz::Text(lines[4]), rovanfuzz::Text(lines[5])};
    CheckFormat(format, args);

    const TString rule = rovanfuzz::Text(lines[6]);
    const long count = rovanfuzz::Number(lines[7]);
    for (int64_t c : {int64_t(count), int64_t(0), int64_t(1), INT64_MIN, INT64_MAX})
        (void)TString::RuleSelectsCount(rule, c);
    const TAsSimpleNumber formatter;
    for (const char* key : {"N1", "N3", "N4", "U18"})
        (void)TString::WithPluralRules(kMainTable, key, count, formatter, args[1], args[2], args[3], args[4]);

    const long limit = rovanfuzz::Number(lines[8]);
    CheckTruncate(args[0], limit);
    CheckTruncate(format, std::clamp(limit, -2L, static_cast<long>(format.Length()) + 2));
}
