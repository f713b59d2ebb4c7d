// Plural rules (a message template chosen by a count) and numbering rules (the next unique name
// after a given one), both read from the string tables as entries K_R n and K_V n of a key K.
#include "Shared/TString.h"

#include "Shared/TBaseFormatter.h"
#include "Shared/ICollator.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

namespace {

constexpr unsigned short kCaret = '^';
constexpr unsigned short kEquals = '=';

// SetFromKeyAndIndex later puts the number after this prefix, so key "N1" with "_R" leads to the
// entries "N1_R1", "N1_R2" and so on.
TString EntryPrefix(const TString& key, const char* kind) {
    TString name(key);
    name.Append(kind);
    return name;
}

// Literal text cannot pass for a placeholder in these two tests, because TokenizeTemplate splits
// at every caret and so leaves none in a literal.
bool IsNumberToken(const TString& token) {
    return token.Length() == 2 && token.GetUniChar(0) == kCaret && token.GetUniChar(1) == '0';
}
bool IsNameToken(const TString& token) {
    return token.Length() == 2 && token.GetUniChar(0) == kCaret && token.GetUniChar(1) == '1';
}

} // namespace

// A rule is an operator followed by a number. The empty rule selects every count, which makes it
// both the default and the end of a rule list; an operator with nothing after it selects none.
bool TString::RuleSelectsCount(const TString& rule, int64_t count) {
    const long length = rule.Length();
    if (length == 0) return true;
    if (length < 2) return false;

    const unsigned short op = rule.GetUniChar(0);
    long i = 1;
    bool negative = false;
    if (rule.GetUniChar(1) == '-') {
        negative = true;
        i = 2;
    }
    // Reading stops once the value passes 65534, so it reaches at most 655349 and fits the 32-bit
    // number below. Units that are not digits are skipped, while leading zeros count in `digits`,
    // which matters for the remainder rule.
    int64_t value = 0;
    int digits = 0;
    for (; i < length && value <= 65534; ++i) {
        const unsigned short u = rule.GetUniChar(i);
        if (u >= '0' && u <= '9') {
            value = value * 10 + (u - '0');
            ++digits;
        }
    }
    const int32_t number = static_cast<int32_t>(negative ? -value : value);

    switch (op) {
    case '=':
        return count == number;
    case '<':
    // Tested as "less than" too: the tables rely on no other reading of this operator.
    case '>':
        return count < number;
    // The number of digits written sets the modulus: "%1" takes the count modulo 10 and selects 1,
    // 11 and 21, "%11" works modulo 100 and selects 11 and 111, and "%01" also works modulo 100,
    // so it selects 101 but not 21.
    case '%': {
        if (count < 1 || number < 1) return false;
        // Past 18 digits the modulus exceeds every count, which is then its own remainder.
        int64_t remainder = count;
        if (digits <= 18) {
            int64_t modulus = 1;
            for (int k = 0; k < digits; ++k)
                modulus *= 10;
            remainder = count % modulus;
        }
        return remainder == number;
    }
    default:
        return false;
    }
}

// Entry n lands at index n - 1 of both vectors, which therefore end up equally long. The closing
// empty rule is kept with its template, as that template is the default.
void TString::FetchRules(LocalizationTable table, const TString& key, std::vector<TString>& rules,
                         std::vector<TString>& templates) {
    rules.clear();
    templates.clear();
    const TString ruleKey = EntryPrefix(key, "_R");
    const TString templateKey = EntryPrefix(key, "_V");
    for (unsigned n = 1;; ++n) {
        TString rule;
        TString tmpl;
        rule.SetFromKeyAndIndex(table, ruleKey, n);
        tmpl.SetFromKeyAndIndex(table, templateKey, n);
        // Read before the moves below, which take the rule's text away.
        const bool last = rule.Length() == 0;
        rules.push_back(std::move(rule));
        templates.push_back(std::move(tmpl));
        if (last) break;
    }
}

TString TString::WithPluralRules(LocalizationTable table, const TString& key, int64_t count,
                                 const TBaseFormatter& formatter, const TString& a1, const TString& a2,
                                 const TString& a3, const TString& a4) {
    return WithPluralRulesAndOptionalRanges(table, key, count, formatter, a1, a2, a3, a4, nullptr);
}

std::pair<TString, TString::ArgumentRanges>
TString::WithPluralRulesAndRanges(LocalizationTable table, const TString& key, int64_t count,
                                  const TBaseFormatter& formatter, const TString& a1, const TString& a2,
                                  const TString& a3, const TString& a4) {
    ArgumentRanges ranges;
    TString text = WithPluralRulesAndOptionalRanges(table, key, count, formatter, a1, a2, a3, a4, &ranges);
    return {std::move(text), std::move(ranges)};
}

TString TString::WithPluralRulesAndOptionalRanges(LocalizationTable table, const TString& key, int64_t count,
                                                  const TBaseFormatter& formatter, const TString& a1,
                                                  const TString& a2, const TString& a3, const TString& a4,
                                                  ArgumentRanges* ranges) {
    const TString ruleKey = EntryPrefix(key, "_R");
    unsigned n = 1;
    // The first rule that fits wins, so a narrow rule has to stand before a wider one: the count
    // 11 fits both "%11" and "%1". The loop ends because a missing entry reads as the empty rule,
    // which fits any count.
    for (;; ++n) {
        TString rule;
        rule.SetFromKeyAndIndex(table, ruleKey, n);
        if (RuleSelectsCount(rule, count)) break;
    }
    const TString templateKey = EntryPrefix(key, "_V");
    TString tmpl;
    // A missing template shows up as its own prefix, such as "N1_V", instead of as an empty text.
    if (!tmpl.SetFromKeyAndIndex(table, templateKey, n)) tmpl = templateKey;
    if (tmpl.Length() == 0) {
        if (ranges) ranges->assign(5, {});
        return KEmptyString();
    }
    return WithFormatAndOptionalRanges(tmpl, formatter.FormatAsString(static_cast<long long>(count)), a1, a2,
                                       a3, a4, ranges);
}

TString TString::WildCardString(unsigned int n) {
    static const char kDigits[] = "01234";
    TString token;
    token.Append(kCaret);
    // Only 0 to 4 name placeholders; any other number gives the caret alone.
    if (n < 5) token.Append(static_cast<unsigned short>(kDigits[n]));
    return token;
}

// Only the number placeholder counts: a template such as "^1 copy" answers false.
bool TString::ContainsWildCard() const {
    return IndexOf(TString("^0"), 0) >= 0 || IndexOf(TString("^=0"), 0) >= 0;
}

// Splits a template into literal pieces and placeholders, in order: "^1 ^=0" becomes "^1", " " and
// "^0". `p` marks the start of the literal text not yet stored, `s` the place to search from.
void TString::TokenizeTemplate(std::vector<TString>& tokens) const {
    tokens.clear();
    const long length = Length();
    long p = 0;
    long s = 0;
    const TString caret("^");
    for (;;) {
        const long i = IndexOf(caret, s);
        if (i < 0) {
            if (p < length) tokens.push_back(SubString(p, length - p));
            return;
        }
        if (i > 0) tokens.push_back(SubString(p, i - p));
        TString token;
        token.Append(kCaret);
        if (GetUniChar(i + 1) == kEquals) {
            // The equals sign only turns isolation off; the token is the plain placeholder.
            token.Append(static_cast<unsigned short>(i + 2 < length ? GetUniChar(i + 2) : '0'));
            p = s = i + 3;
        } else {
            if (i + 1 < length) token.Append(GetUniChar(i + 1));
            p = s = i + 2;
        }
        tokens.push_back(std::move(token));
        if (s >= length) return;
    }
}

// Puts the more specific template first, so that "Foo copy 3" is tried against "^1 copy ^0" before
// "^1 ^0", which would leave "Foo copy" as the base. Only templates are compared, so of two pairs
// with equal templates the set keeps the one inserted first.
bool TString::TRulesSetSortComparator::operator()(const std::pair<TString, TString>& a,
                                                  const std::pair<TString, TString>& b) const {
    const bool aNumbered = a.second.ContainsWildCard();
    const bool bNumbered = b.second.ContainsWildCard();
    if (aNumbered != bNumbered) return aNumbered;
    if (a.second.Length() != b.second.Length()) return a.second.Length() > b.second.Length();
    return b.second < a.second;
}

namespace {

// The split of ExtractNameAndEmbeddedNumber. A pair whose number exceeds `largest` does not match,
// so that the number stays part of the base.
void ExtractNameAndNumberUpTo(const TString& name, const std::vector<TString>& rules,
                              const std::vector<TString>& templates, int64_t largest, TString& base,
                              int64_t& number) {
    std::set<std::pair<TString, TString>, TString::TRulesSetSortComparator> pairs;
    const size_t count = std::min(rules.size(), templates.size());
    for (size_t k = 0; k < count; ++k)
        pairs.insert({rules[k], templates[k].AsDecomposedUnicode()});

    base = name;
    number = 0;
    const TString candidate = name.AsDecomposedUnicode();
    const TAsNumber localizedReader;

    for (const auto& [rule, tmpl] : pairs) {
        std::vector<TString> tokens;
        tmpl.TokenizeTemplate(tokens);
        number = 0;

        // The fewest units a match can have: one for a number, none for the name, all of a
        // literal. "^1 copy ^0" needs 7.
        long minimum = 0;
        for (const TString& token : tokens) {
            if (IsNumberToken(token)) {
                minimum += 1;
            } else if (!IsNameToken(token)) {
                minimum += token.Length();
            }
        }
        if (name.Length() < minimum) continue;

        TString work = candidate;
        bool failed = false;
        // Tokens are matched from the front until the name placeholder comes first, then from the
        // back until it is the only one left; what then remains of `work` is the name. With "^1
        // copy ^0", "Foo copy 3" loses "3", then " copy ", and leaves "Foo" with number 3.
        while (!tokens.empty() && !failed) {
            const TString& first = tokens.front();
            if (IsNumberToken(first)) {
                long long value = 0;
                const long end = localizedReader.FormatAsNumber(work, 0, value);
                if (end <= 0) {
                    failed = true;
                    break;
                }
                number = value;
                work = work.SubStringFrom(end);
                tokens.erase(tokens.begin());
            } else if (!IsNameToken(first)) {
                if (!work.BeginsWith(first)) {
                    failed = true;
                    break;
                }
                // `first` refers into `tokens`, so its length has to be read before the erase.
                work = work.SubStringFrom(first.Length());
                tokens.erase(tokens.begin());
            } else {
                const TString& last = tokens.back();
                if (IsNumberToken(last)) {
                    long long value = 0;
                    const long at = work.GetTrailingNumbers(value);
                    if (at < 0) {
                        failed = true;
                        break;
                    }
                    number = value;
                    work = work.SubString(0, at);
                    tokens.pop_back();
                } else if (IsNameToken(last)) {
                    break;
                } else {
                    if (!work.EndsWith(last, GRawCompare())) {
                        failed = true;
                        break;
                    }
                    work.SetLength(std::max(0L, work.Length() - last.Length()));
                    tokens.pop_back();
                }
            }
        }
        // A template without a name placeholder ends with no tokens, and one with two of them
        // stops with more than one left, so neither can give a base.
        if (failed || tokens.size() != 1 || !IsNameToken(tokens.front())) continue;

        // A template without "^0" carries its number in the rule: with the rule "=2" and the
        // template "^1 copy", "Foo copy" gives number 2. Any other kind of rule leaves the number
        // 0.
        if (!tmpl.ContainsWildCard()) {
            const TAsSimpleNumber simpleReader;
            long long value = 0;
            if (rule.Length() > 1 && rule.GetUniChar(0) == kEquals &&
                simpleReader.FormatAsNumber(rule, 1, value) == rule.Length()) {
                number = value;
            }
        }
        if (number > largest) continue;
        work.RemoveOuterDirectionalIsolation();
        base = work;
        return;
    }
    // A pair that failed halfway may have left its number behind, so both results are set again.
    base = name;
    number = 0;
}

} // namespace

void TString::ExtractNameAndEmbeddedNumber(const std::vector<TString>& rules,
                                           const std::vector<TString>& templates, TString& base,
                                           int64_t& number) const {
    ExtractNameAndNumberUpTo(*this, rules, templates, INT64_MAX, base, number);
}

TString TString::CreateUniqueName(LocalizationTable table, const TString& key, bool keepWhole,
                                  const TString& name, const TString& suffix, long maximum, const TString& x2,
                                  const TString& x3) {
    TString base;
    int64_t number = 0;
    // Here a number at the end of the name belongs to it: the whole name is the base and numbering
    // goes on with 2.
    if (keepWhole && key == "N1") {
        base = name;
        number = 1;
    } else {
        std::vector<TString> rules;
        std::vector<TString> templates;
        FetchRules(table, key, rules, templates);
        // A number that cannot be raised is part of the name: numbering starts again after it.
        ExtractNameAndNumberUpTo(name, rules, templates, INT64_MAX - 1, base, number);
    }
    // Cannot overflow, since the split lets no number above INT64_MAX - 1 through. A name split
    // into "Foo" and 3 goes on with 4, a name that matches no template with 1.
    const int64_t next = number + 1;
    const TAsSimpleNumber formatter;
    auto build = [&] {
        return WithPluralRules(table, key, next, formatter, base, x2, x3, NotProvided())
            .AsDecomposedUnicode();
    };
    TString result = build();
    // The maximum counts UTF-16 units; 0 means the file system's limit could not be read, so
    // nothing is cut. A cut never splits a surrogate pair: it falls before the pair instead.
    const long excess = result.Length() + suffix.Length() - maximum;
    // Only the base is cut, so the number and the suffix survive: a result of 258 units with a
    // suffix of 4 and a maximum of 255 takes 7 units off the base. A base shorter than the excess
    // becomes empty.
    if (maximum > 0 && excess > 0) {
        base.SetLength(std::max(0L, base.Length() - excess));
        result = build();
    }
    result.Append(suffix);
    return result;
}
