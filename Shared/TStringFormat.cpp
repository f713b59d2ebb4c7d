// Filling message templates: numbered placeholders, where each argument landed, directional
// isolation of arguments when a message mixes both writing directions, and middle shortening.
#include "Shared/TString.h"

#include "Platform/Text/QOUnicodeText.h"
#include "Shared/RV_TUserDefaults.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr char16_t kCaret = u'^';
constexpr char16_t kEquals = u'=';
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
// The formatter does not emit these two marks; they are recognized so that isolates already inside
// an argument are counted as nesting.
constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kRightToLeftIsolate = 0x2067;

// The in-memory switch for isolating arguments in mixed-direction messages.
constexpr auto kIsolateArgumentsID = static_cast<UDefaults::RegistryID>(174);

// The view borrows the units of the string the value holds, so that value must stay alive and
// unedited while the view is in use.
std::u16string_view ViewOf(const TString& s) {
    return s.StringRef()->view();
}

TString FromUnits(std::u16string_view units) {
    TString s;
    s.SetFromUniChars(reinterpret_cast<const unsigned short*>(units.data()), static_cast<long>(units.size()));
    return s;
}

// The localized ellipsis, or its key when the table has none. The tables are read once and never
// change in a process, so the text is looked up once.
const TString& Ellipsis() {
    static const TString sEllipsis = [] {
        const TString key("U18");
        // Any nonzero table value selects the main table. The returned text is owned here, so it
        // is released once the new value has taken it in.
        if (KFStringRef text = TString::CopyLocalizedString(key, LocalizationTable(44))) {
            TString found(text);
            KFRelease(text);
            return found;
        }
        return key;
    }();
    return sEllipsis;
}

} // namespace

// The null argument turns off the recording of ranges; the text is the same with or without it.
TString TString::WithFormat(const TString& format, const TString& a0, const TString& a1, const TString& a2,
                            const TString& a3, const TString& a4) {
    return WithFormatAndOptionalRanges(format, a0, a1, a2, a3, a4, nullptr);
}

std::pair<TString, TString::ArgumentRanges> TString::WithFormatAndRanges(const TString& format,
                                                                         const TString& a0, const TString& a1,
                                                                         const TString& a2, const TString& a3,
                                                                         const TString& a4) {
    ArgumentRanges ranges;
    TString text = WithFormatAndOptionalRanges(format, a0, a1, a2, a3, a4, &ranges);
    return {std::move(text), std::move(ranges)};
}

// Builds the result in one pass over the template. Arguments are copied in without being scanned,
// so an argument that holds "^1" appears literally and is not filled again.
TString TString::WithFormatAndOptionalRanges(const TString& format, const TString& a0, const TString& a1,
                                             const TString& a2, const TString& a3, const TString& a4,
                                             ArgumentRanges* ranges) {
    // The template and all five arguments are tested together, including arguments that no
    // placeholder uses.
    const bool mixed = StringsContainMixedLTRandRTL({&format, &a0, &a1, &a2, &a3, &a4});
    // This comes before the early returns, so a caller can index the five sequences by placeholder
    // digit even when the template is empty.
    if (ranges) ranges->assign(5, {});

    const std::u16string_view tmpl = ViewOf(format);
    const long length = static_cast<long>(tmpl.size());
    if (length == 0) return KEmptyString();
    // A single unit cannot hold a placeholder, so a lone caret comes back unchanged.
    if (length == 1) return format;

    const TString* const args[5] = {&a0, &a1, &a2, &a3, &a4};
    std::u16string out;
    out.reserve(100);

    long i = 0;
    // Stopping one unit short keeps the look at the unit after a caret inside the template. The
    // last unit, if no placeholder consumed it, is copied after the loop.
    while (i < length - 1) {
        const char16_t unit = tmpl[i];
        if (unit != kCaret) {
            out.push_back(unit);
            ++i;
            continue;
        }
        long digitAt;
        long advance;
        bool isolationAllowed;
        if (tmpl[i + 1] == kEquals) {
            if (i + 2 > length - 1) {
                // A caret and an equals sign that end the template are dropped.
                i += 2;
                break;
            }
            digitAt = i + 2;
            advance = 3;
            isolationAllowed = false;
        } else {
            digitAt = i + 1;
            advance = 2;
            isolationAllowed = true;
        }
        const char16_t digit = tmpl[digitAt];
        // With any other unit here nothing is written, yet the placeholder's units are still
        // skipped: "a^7b" gives "ab".
        if (digit >= u'0' && digit <= u'4') {
            const int d = digit - u'0';
            const std::u16string_view arg = ViewOf(*args[d]);
            const bool isolate =
                isolationAllowed && mixed && RV_TUserDefaults::boolForRegID(kIsolateArgumentsID);
            // An empty argument gets no marks but still records a range of length 0. For "Hi ^0"
            // and an argument of three units the range is start 3, length 3, or length 5 with the
            // marks counted in.
            const bool marks = isolate && !arg.empty();
            if (ranges) {
                (*ranges)[d].push_back(KFRangeMake(static_cast<KFIndex>(out.size()),
                                                   static_cast<KFIndex>(arg.size()) + (marks ? 2 : 0)));
            }
            if (marks) out.push_back(kFirstStrongIsolate);
            for (char16_t u : arg)
                out.push_back(u);
            if (marks) out.push_back(kPopDirectionalIsolate);
        }
        i += advance;
    }
    // After "a^0b" the index is 3 and the "b" is added here. After "a^0" it equals the length and
    // nothing is left. A caret in last place is kept as text.
    if (i < length) out.push_back(tmpl[i]);

    if (out.empty()) return KEmptyString();
    return FromUnits(out);
}

// The two flags carry over from string to string, so one purely left-to-right text and one purely
// right-to-left text count as mixed. Digits and punctuation set neither flag, and null entries are
// skipped.
bool TString::StringsContainMixedLTRandRTL(const std::vector<const TString*>& strings) {
    bool ltr = false;
    bool rtl = false;
    for (const TString* s : strings) {
        if (!s) continue;
        const std::u16string_view v = ViewOf(*s);
        // The loop header has no increment because reading a character moves the index, past both
        // halves of a surrogate pair at once.
        for (size_t k = 0; k < v.size() && !(ltr && rtl);) {
            // Half a surrogate pair reads as U+FFFD, a neutral.
            switch (QOTextCharDirection(QOTextNextCharacter(v, k))) {
            case QOCharDirection::kLeftToRight:
                ltr = true;
                break;
            case QOCharDirection::kRightToLeft:
            case QOCharDirection::kRightToLeftArabic:
                rtl = true;
                break;
            default:
                break;
            }
        }
        if (ltr && rtl) return true;
    }
    return ltr && rtl;
}

// Takes off one pair at most, and only when the opening mark is the first-strong kind.
void TString::RemoveOuterDirectionalIsolation() {
    const std::u16string_view v = ViewOf(*this);
    const size_t length = v.size();
    if (length < 2 || v.front() != kFirstStrongIsolate || v.back() != kPopDirectionalIsolate) return;
    // Counts the isolates open inside the outer one. In FSI a PDI b FSI c PDI the first PDI is met
    // at depth 0, so the text stays as it is; in FSI LRI a PDI PDI the depth goes to 1 and back to
    // 0, and the outer pair is removed.
    long depth = 0;
    for (size_t k = 1; k + 1 < length; ++k) {
        const char16_t u = v[k];
        if (u == kLeftToRightIsolate || u == kRightToLeftIsolate || u == kFirstStrongIsolate) {
            ++depth;
        } else if (u == kPopDirectionalIsolate) {
            // The first isolate closes before the end: it does not enclose the whole text.
            if (depth == 0) return;
            --depth;
        }
    }
    *this = FromUnits(v.substr(1, length - 2));
}

TString TString::TruncateMiddle(long limit) const {
    const std::u16string_view v = ViewOf(*this);
    const long length = static_cast<long>(v.size());
    // Past this line twice the half is less than the length, so head and tail do not overlap and
    // reading the unit at index half stays inside the text.
    if (length <= limit) return *this;
    // A negative limit is the caller's error; it shortens as far as a limit of 0 does.
    const size_t half = limit > 0 ? static_cast<size_t>(limit / 2) : 0;
    QOTextRange head;
    QOTextRange tail;
    if (std::all_of(v.begin(), v.end(), [](char16_t u) { return u < 0x300; })) {
        // Below the combining marks every unit is a character of its own, except CR LF.
        const size_t tailStart = v.size() - half;
        head = {0, half};
        // Keeps a CR LF pair whole: "ab\r\ncdefg" with limit 6 has a half of 3, which would end on
        // the CR, so the head grows to 4 units.
        if (half > 0 && v[half - 1] == u'\r' && v[half] == u'\n') head.length += 1;
        tail = {tailStart, half};
        if (half > 0 && tailStart > 0 && v[tailStart - 1] == u'\r' && v[tailStart] == u'\n') {
            tail = {tailStart - 1, half + 1};
        }
    } else {
        // Both ranges widen to whole composed characters, so either side can be longer than half.
        head = QOTextComposedCharacterRangeFor(v, {0, half});
        tail = QOTextComposedCharacterRangeFor(v, {v.size() - half, half});
    }

    // The ellipsis is not taken out of the limit: 12 plain letters with limit 10 keep 5 at each
    // end, plus the ellipsis.
    std::u16string units;
    units.reserve(head.length + tail.length + 8);
    units.append(v.substr(head.location, head.length));
    units.append(ViewOf(Ellipsis()));
    units.append(v.substr(tail.location, tail.length));
    return FromUnits(units);
}
