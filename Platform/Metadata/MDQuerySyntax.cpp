// The query syntax: parsing a query string into an expression, and matching items against it.
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDQueryInternal.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QOUnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace mdq {

// ---------------------------------------------------------------------------------------------
// Folding and patterns.

void FoldText(std::u16string_view text, bool caseInsensitive, bool diacriticInsensitive,
              std::u16string& out) {
    // `text` must not point into `out`, since `out` is emptied before `text` is read.
    out.clear();
    bool ascii = true;
    for (const char16_t unit : text)
        if (unit >= 0x80) {
            ascii = false;
            break;
        }
    // ASCII text has no marks to strip and folds by adding 32 ('A' 65 becomes 'a' 97), so the
    // Unicode steps below are skipped.
    if (ascii) {
        out.assign(text);
        if (caseInsensitive)
            for (char16_t& unit : out)
                if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit + 32);
        return;
    }
    std::u16string work(text);
    // Decomposing splits a letter from its accents (é becomes e followed by U+0301), and dropping
    // the non-spacing marks then leaves the bare letter. Pattern pieces and item text both pass
    // through here with the same flags, so they end up in the same form.
    if (diacriticInsensitive) {
        std::u16string decomposed;
        QOTextDecompose(work, decomposed);
        work.clear();
        for (size_t i = 0; i < decomposed.size();) {
            const size_t start = i;
            UChar32 c;
            U16_NEXT(decomposed.data(), i, decomposed.size(), c);
            if (u_charType(c) == U_NON_SPACING_MARK) continue;
            // Copies the units from start to i rather than a single one, which keeps a surrogate
            // pair together.
            work.append(decomposed, start, i - start);
        }
    }
    if (caseInsensitive) {
        QOTextFoldCaseFull(work, out);
    } else {
        out = std::move(work);
    }
}

namespace {

// Glob matching of pieces against text: the first piece anchored at the start unless a wildcard
// leads, the last at the end unless one trails.
bool MatchPieces(const std::vector<std::u16string>& pieces, bool leading, bool trailing,
                 std::u16string_view text) {
    // Without pieces the pattern was either just wildcards, which accept any text, or the empty
    // string, which accepts empty text alone.
    if (pieces.empty()) return leading || trailing || text.empty();
    size_t position = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::u16string& piece = pieces[i];
        const bool first = i == 0, last = i + 1 == pieces.size();
        // No wildcard before the first piece: it has to sit at offset 0. If it is also the last
        // piece and nothing trails, the whole text must be used up, so "re" does not match
        // "report".
        if (first && !leading) {
            if (text.substr(0, piece.size()) != piece) return false;
            position = piece.size();
            if (last && !trailing) return position == text.size();
            continue;
        }
        if (last && !trailing) {
            // The last piece may not overlap what is already matched. For "ab*ba" on "aba",
            // position is 2 and the piece needs 2 more units, but the text has 3, so it fails
            // although "aba" both starts with "ab" and ends with "ba".
            if (text.size() < position + piece.size()) return false;
            return text.substr(text.size() - piece.size()) == piece;
        }
        // Taking the leftmost place is enough and needs no backtracking, because it leaves the
        // most text for the pieces that follow.
        const size_t found = text.find(piece, position);
        if (found == std::u16string_view::npos) return false;
        position = found + piece.size();
    }
    return true;
}

inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// The ASCII form of MatchPieces over UTF-8 bytes, folding case on the fly.
bool MatchPiecesASCII(const std::vector<std::u16string>& pieces, bool leading, bool trailing, bool fold,
                      std::string_view text) {
    // Compares without a bounds check: callers make sure that `at` plus the piece's length stays
    // within the text. Just the text is folded here, as the pieces were folded when the query was
    // parsed.
    auto equalAt = [&](size_t at, const std::u16string& piece) {
        for (size_t k = 0; k < piece.size(); ++k) {
            const char c = fold ? Lower(text[at + k]) : text[at + k];
            if (char16_t(static_cast<unsigned char>(c)) != piece[k]) return false;
        }
        return true;
    };
    auto find = [&](const std::u16string& piece, size_t from) -> size_t {
        if (piece.size() > text.size()) return std::string_view::npos;
        for (size_t at = from; at + piece.size() <= text.size(); ++at)
            if (equalAt(at, piece)) return at;
        return std::string_view::npos;
    };
    if (pieces.empty()) return leading || trailing || text.empty();
    size_t position = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::u16string& piece = pieces[i];
        const bool first = i == 0, last = i + 1 == pieces.size();
        if (first && !leading) {
            if (text.size() < piece.size() || !equalAt(0, piece)) return false;
            position = piece.size();
            if (last && !trailing) return position == text.size();
            continue;
        }
        if (last && !trailing) {
            // Must come before the subtraction below, which would wrap around for a text shorter
            // than the piece.
            if (text.size() < position + piece.size()) return false;
            return equalAt(text.size() - piece.size(), piece);
        }
        const size_t found = find(piece, position);
        if (found == std::string_view::npos) return false;
        position = found + piece.size();
    }
    return true;
}

// Looks at a single unit, so halves of surrogate pairs do not count as word characters; the ASCII
// path, its user, has none.
bool IsWordUnit(char16_t unit) {
    return u_isalnum(unit) != 0;
}

} // namespace

bool Pattern::matches(std::u16string_view text) const {
    // Without the word flag the text is folded whole and matched once.
    if (!word) {
        std::u16string folded;
        FoldText(text, caseInsensitive, diacriticInsensitive, folded);
        return MatchPieces(pieces, leadingWildcard, trailingWildcard, folded);
    }
    // A word match: the pattern matched from the start of any word of the text (to the word's
    // end when no wildcard trails). A word starts at a letter or digit that follows none.
    std::u16string folded;
    // Word starts are found in the unfolded text, and each candidate is folded on its own, so
    // folding cannot shift the boundaries. A punctuation mark or underscore separates words:
    // "foo_bar" offers "foo" and "bar", while "img2" is a single word.
    bool previousWord = false;
    for (size_t index = 0; index < text.size();) {
        const size_t start = index;
        UChar32 c;
        U16_NEXT(text.data(), index, text.size(), c);
        const bool isWord = u_isalnum(c) != 0;
        if (isWord && !previousWord) {
            // With a trailing wildcard the candidate runs to the end of the text, so "annual re*"
            // can match across the space in "annual report". Without one, the candidate is cut at
            // the end of this word.
            size_t end = text.size();
            if (!trailingWildcard) {
                end = index;
                while (end < text.size()) {
                    size_t next = end;
                    UChar32 d;
                    U16_NEXT(text.data(), next, text.size(), d);
                    if (!u_isalnum(d)) break;
                    end = next;
                }
            }
            FoldText(text.substr(start, end - start), caseInsensitive, diacriticInsensitive, folded);
            if (MatchPieces(pieces, leadingWildcard, trailingWildcard, folded)) return true;
        }
        previousWord = isWord;
    }
    return false;
}

// The caller must have checked that `text` is all ASCII and that the pattern's `ascii` is set. For
// "rep*" with c and w on "My-Report.txt", offset 0 gives "My-Report.txt", which fails, and offset
// 3, after the hyphen, gives "Report.txt", which matches. The diacritic flag is not needed, as
// ASCII has no accents.
bool Pattern::matchesASCII(std::string_view text) const {
    if (!word) return MatchPiecesASCII(pieces, leadingWildcard, trailingWildcard, caseInsensitive, text);
    for (size_t at = 0; at < text.size(); ++at) {
        const bool start = IsWordUnit(char16_t(static_cast<unsigned char>(text[at]))) &&
                           (at == 0 || !IsWordUnit(char16_t(static_cast<unsigned char>(text[at - 1]))));
        if (!start) continue;
        std::string_view rest = text.substr(at);
        if (!trailingWildcard) {
            size_t end = 0;
            while (end < rest.size() && IsWordUnit(char16_t(static_cast<unsigned char>(rest[end]))))
                ++end;
            rest = rest.substr(0, end);
        }
        if (MatchPiecesASCII(pieces, leadingWildcard, trailingWildcard, caseInsensitive, rest)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Parsing.

namespace {

// Deeper nesting than this is refused: the parser, the evaluator and the expression's release
// each recurse once per level.
constexpr int kMaximumDepth = 200;

// A recursive-descent parser with one cursor, fAt, that moves forward through the text. parseOr
// calls parseAnd, which calls parseUnary, which calls parsePrimary, so `||` binds loosest, then
// `&&`, then `!`: `a = 1 || b = 2 && c = 3` becomes Or(a, And(b, c)). A method that returns false
// leaves its output half filled, and the failure is passed straight up, so the output of a failed
// parse must be thrown away.
class Parser {
public:
    explicit Parser(std::u16string_view text) : fText(text) {}

    bool parse(MDQueryExpression& out, std::string& error) {
        if (!parseOr(out, 0)) {
            error = fError.empty() ? "syntax error" : fError;
            error += " at offset " + std::to_string(fAt);
            return false;
        }
        // A valid expression followed by more text is an error, so `a = 1 b = 2` is refused rather
        // than read as its first clause.
        skipSpace();
        if (fAt != fText.size()) {
            error = "unexpected text at offset " + std::to_string(fAt);
            return false;
        }
        return true;
    }

private:
    bool fail(const char* message) {
        // The first message wins: it comes from the deepest point, closest to the cause.
        if (fError.empty()) fError = message;
        return false;
    }
    void skipSpace() {
        while (fAt < fText.size() &&
               (fText[fAt] == u' ' || fText[fAt] == u'\t' || fText[fAt] == u'\n' || fText[fAt] == u'\r'))
            ++fAt;
    }
    bool lookingAt(std::u16string_view token) {
        // Skips spaces even when the token then turns out not to be there. That is harmless
        // between tokens, and it is why a quoted value and the inside of a `$time` form are read
        // unit by unit instead.
        skipSpace();
        return fText.substr(fAt, token.size()) == token;
    }
    bool take(std::u16string_view token) {
        if (!lookingAt(token)) return false;
        fAt += token.size();
        return true;
    }

    bool parseOr(MDQueryExpression& out, int depth) {
        // Checked on entry because parentheses recurse through here; parseAnd runs at the same
        // depth and needs no check of its own.
        if (depth > kMaximumDepth) return fail("nested too deeply");
        MDQueryExpression first;
        if (!parseAnd(first, depth)) return false;
        // A lone operand is handed up without a wrapper, so Or and And nodes from this parser have
        // at least two children. A chain `a || b || c` becomes one node with three children, and
        // since it is read in a loop its length does not count towards the depth.
        if (!lookingAt(u"||")) {
            out = std::move(first);
            return true;
        }
        out = MDQueryExpression();
        out.kind = MDQueryExpression::Kind::kOr;
        out.children.push_back(std::move(first));
        while (take(u"||")) {
            MDQueryExpression next;
            if (!parseAnd(next, depth)) return false;
            out.children.push_back(std::move(next));
        }
        return true;
    }

    bool parseAnd(MDQueryExpression& out, int depth) {
        MDQueryExpression first;
        if (!parseUnary(first, depth)) return false;
        if (!lookingAt(u"&&")) {
            out = std::move(first);
            return true;
        }
        out = MDQueryExpression();
        out.kind = MDQueryExpression::Kind::kAnd;
        out.children.push_back(std::move(first));
        while (take(u"&&")) {
            MDQueryExpression next;
            if (!parseUnary(next, depth)) return false;
            out.children.push_back(std::move(next));
        }
        return true;
    }

    bool parseUnary(MDQueryExpression& out, int depth) {
        // Needed besides the check in parseOr: a run of `!` recurses here without passing through
        // parseOr.
        if (depth > kMaximumDepth) return fail("nested too deeply");
        skipSpace();
        // `!=` is left alone, so a misplaced one fails in parsePrimary with "attribute expected".
        // A real `!` covers just the next operand: `!a = 1 && b = 2` is And(Not(a = 1), b = 2).
        if (fAt < fText.size() && fText[fAt] == u'!' && !lookingAt(u"!=")) {
            ++fAt;
            MDQueryExpression inner;
            if (!parseUnary(inner, depth + 1)) return false;
            out = MDQueryExpression();
            out.kind = MDQueryExpression::Kind::kNot;
            out.children.push_back(std::move(inner));
            return true;
        }
        return parsePrimary(out, depth);
    }

    static bool IsNameStart(char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    }
    static bool IsNameUnit(char16_t c) {
        // Dots, colons and hyphens belong to a name, so `a-b` is one name, not a subtraction.
        return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u':' || c == u'-';
    }
    std::u16string_view name() {
        // Answers an empty view, with nothing but spaces consumed, when no name starts here;
        // callers turn that into their own error.
        skipSpace();
        const size_t start = fAt;
        if (fAt < fText.size() && IsNameStart(fText[fAt])) {
            ++fAt;
            while (fAt < fText.size() && IsNameUnit(fText[fAt]))
                ++fAt;
        }
        return fText.substr(start, fAt - start);
    }
    // Whether the text after the current position (spaces skipped) starts an operator.
    bool operatorFollows() {
        skipSpace();
        if (fAt >= fText.size()) return false;
        const char16_t c = fText[fAt];
        return c == u'=' || c == u'<' || c == u'>' ||
               (c == u'!' && fAt + 1 < fText.size() && fText[fAt + 1] == u'=');
    }

    bool parsePrimary(MDQueryExpression& out, int depth) {
        skipSpace();
        if (fAt >= fText.size()) return fail("expression expected");
        if (fText[fAt] == u'(') {
            ++fAt;
            // The only place where parentheses add a level of depth.
            if (!parseOr(out, depth + 1)) return false;
            if (!take(u")")) return fail("')' expected");
            return true;
        }
        out = MDQueryExpression();
        if (fText[fAt] == u'*') {
            ++fAt;
            // An empty attribute stands for any attribute all through the evaluation.
            return parseClause(out, std::u16string_view());
        }
        const size_t start = fAt;
        const std::u16string_view word = name();
        if (word.empty()) return fail("attribute expected");
        // `true` and `false` are constants unless an operator follows; `true = 1` compares an
        // attribute named "true".
        if ((word == u"true" || word == u"false") && !operatorFollows()) {
            out.kind = word == u"true" ? MDQueryExpression::Kind::kTrue : MDQueryExpression::Kind::kFalse;
            return true;
        }
        // Likewise `InRange` is special just before a parenthesis; `InRange = 1` is an ordinary
        // clause.
        if (word == u"InRange" && lookingAt(u"(")) {
            take(u"(");
            out.kind = MDQueryExpression::Kind::kInRange;
            skipSpace();
            std::u16string_view attribute;
            if (fAt < fText.size() && fText[fAt] == u'*') {
                ++fAt;
            } else {
                attribute = name();
                if (attribute.empty()) return fail("attribute expected");
            }
            out.attribute.assign(attribute);
            if (!take(u",")) return fail("',' expected");
            if (!parseBound(out.value)) return false;
            if (!take(u",")) return fail("',' expected");
            if (!parseBound(out.high)) return false;
            if (!take(u")")) return fail("')' expected");
            return true;
        }
        (void)start;
        return parseClause(out, word);
    }

    bool parseBound(mdq::Value& value) {
        skipSpace();
        if (!parseValue(value)) return false;
        // Both ends must turn into a double through Evaluator::resolve, which gives 0 for other
        // kinds, so words, quoted text and `*` are refused here.
        if (value.kind != Value::Kind::kNumber && value.kind != Value::Kind::kTime)
            return fail("a number or a $time form expected");
        return true;
    }

    bool parseClause(MDQueryExpression& out, std::u16string_view attribute) {
        out.kind = MDQueryExpression::Kind::kCompare;
        out.attribute.assign(attribute);
        skipSpace();
        // The two-character operators are tried before their one-character prefixes. If `<` came
        // before `<=`, the `=` of `a <= 5` would be left over and fail as a value.
        if (take(u"==")) {
            out.op = Op::kEqual;
        } else if (take(u"!=")) {
            out.op = Op::kNotEqual;
        } else if (take(u"<=")) {
            out.op = Op::kLessEqual;
        } else if (take(u">=")) {
            out.op = Op::kGreaterEqual;
        } else if (take(u"=")) {
            out.op = Op::kEqual;
        } else if (take(u"<")) {
            out.op = Op::kLess;
        } else if (take(u">")) {
            out.op = Op::kGreater;
        } else {
            return fail("operator expected");
        }
        skipSpace();
        return parseValue(out.value);
    }

    bool parseValue(mdq::Value& value) {
        skipSpace();
        if (fAt >= fText.size()) return fail("value expected");
        const char16_t c = fText[fAt];
        if (c == u'"') return parseQuoted(value);
        if (c == u'$') return parseTime(value);
        if (c == u'*') {
            ++fAt;
            // An unquoted `*` is a whole value; a wildcard inside text needs quotes, so `a = *foo`
            // is refused while `a = "*foo"` parses.
            if (fAt < fText.size() && IsNameUnit(fText[fAt])) return fail("unexpected text after '*'");
            value.kind = Value::Kind::kAny;
            return true;
        }
        const size_t start = fAt;
        // `+` is allowed here although it is no name unit, so that `+5` and `1e+5` stay one token.
        while (fAt < fText.size() && (IsNameUnit(fText[fAt]) || fText[fAt] == u'+'))
            ++fAt;
        if (fAt == start) return fail("value expected");
        const std::u16string_view word = fText.substr(start, fAt - start);
        std::string ascii;
        bool numeric = true;
        for (const char16_t unit : word) {
            if (unit >= 0x80) numeric = false;
            ascii.push_back(char(unit));
        }
        // Whatever starts like a number must be one in full: `2024-01-01` stops strtod at the
        // first hyphen and is reported as malformed instead of becoming a word.
        if (numeric && (std::isdigit(static_cast<unsigned char>(ascii[0])) || ascii[0] == '-' ||
                        ascii[0] == '+' || ascii[0] == '.')) {
            char* end = nullptr;
            const double number = std::strtod(ascii.c_str(), &end);
            // The finite check refuses values such as `1e999`, which overflows to infinity, and
            // `-inf`, which strtod would accept.
            if (end && *end == '\0' && std::isfinite(number)) {
                value.kind = Value::Kind::kNumber;
                value.number = number;
                return true;
            }
            return fail("malformed number");
        }
        if (!IsNameStart(word[0]) && !(word[0] >= u'0' && word[0] <= u'9')) return fail("value expected");
        value.kind = Value::Kind::kWord;
        value.word.assign(word);
        return true;
    }

    // Splits the quoted text at its unescaped wildcards. `"re*rt"` gives the pieces "re" and "rt"
    // with neither end open; `"*port*"` gives the single piece "port" with both ends open. The
    // pattern is added to, not reset, so `value` must be a fresh one.
    bool parseQuoted(mdq::Value& value) {
        ++fAt; // the opening quote
        Pattern& p = value.pattern;
        std::u16string piece;
        bool atStart = true;
        for (;;) {
            if (fAt >= fText.size()) return fail("unterminated quoted value");
            const char16_t c = fText[fAt++];
            if (c == u'"') break;
            if (c == u'\\') {
                if (fAt >= fText.size()) return fail("unterminated quoted value");
                const char16_t e = fText[fAt++];
                // A backslash may stand before a quote, a star or another backslash. An escaped
                // star goes into the piece as plain text and does not split it.
                if (e != u'"' && e != u'*' && e != u'\\') return fail("unknown escape");
                piece.push_back(e);
                p.raw.push_back(e);
                atStart = false;
                continue;
            }
            if (c == u'*') {
                p.raw.push_back(u'*');
                if (atStart && piece.empty() && p.pieces.empty()) p.leadingWildcard = true;
                // Empty pieces are not stored, so `"a**b"` matches just as `"a*b"` does.
                if (!piece.empty()) p.pieces.push_back(std::move(piece));
                // A moved-from string has no guaranteed content, so it is emptied explicitly
                // before it is reused.
                piece.clear();
                // Set at each star and taken back when text follows, which leaves it true just for
                // a star at the end.
                p.trailingWildcard = true;
                atStart = false;
                continue;
            }
            p.trailingWildcard = false;
            piece.push_back(c);
            p.raw.push_back(c);
            atStart = false;
        }
        if (!piece.empty()) {
            p.pieces.push_back(std::move(piece));
            // Needed for text that ends in an escaped character, whose branch above does not clear
            // the flag: `"a*\*"` ends in a literal star, not a wildcard.
            p.trailingWildcard = false;
        }
        // Modifiers, written right after the closing quote.
        while (fAt < fText.size() && IsNameUnit(fText[fAt])) {
            // Modifiers must touch the quote and each other; a space ends them. Any other name
            // character here fails, so `"x"cq` is an error.
            const char16_t m = fText[fAt++];
            if (m == u'c') {
                p.caseInsensitive = true;
            } else if (m == u'd') {
                p.diacriticInsensitive = true;
            } else if (m == u'w') {
                p.word = true;
            } else {
                return fail("unknown modifier");
            }
        }
        // Folding has to wait until the modifiers are known. Doing it here once means that
        // matching folds just the item's text.
        for (std::u16string& each : p.pieces) {
            std::u16string folded;
            FoldText(each, p.caseInsensitive, p.diacriticInsensitive, folded);
            each = std::move(folded);
            // Judged after folding: `"É"d` has become a plain "E" and may take the ASCII path.
            for (const char16_t unit : each)
                if (unit >= 0x80) p.ascii = false;
        }
        value.kind = Value::Kind::kText;
        return true;
    }

    bool parseTime(mdq::Value& value) {
        static const struct {
            std::u16string_view name;
            TimeBase base;
        } kBases[] = {
            {u"$time.today", TimeBase::kToday},        {u"$time.yesterday", TimeBase::kYesterday},
            {u"$time.this_week", TimeBase::kThisWeek}, {u"$time.this_month", TimeBase::kThisMonth},
            {u"$time.this_year", TimeBase::kThisYear},
        };
        const std::u16string_view rest = fText.substr(fAt);
        for (const auto& b : kBases) {
            if (rest.substr(0, b.name.size()) != b.name) continue;
            const size_t after = fAt + b.name.size();
            // The form must end here, so `$time.today2` is not taken for `$time.today`; it falls
            // through to the error below.
            if (after < fText.size() && IsNameUnit(fText[after])) continue;
            fAt = after;
            value.kind = Value::Kind::kTime;
            value.base = b.base;
            // The offset must follow without a space, and its sign is required: `$time.today(-7)`
            // is valid, `$time.today(7)` is not.
            if (fAt < fText.size() && fText[fAt] == u'(') {
                ++fAt;
                if (fAt >= fText.size() || (fText[fAt] != u'+' && fText[fAt] != u'-'))
                    return fail("'+' or '-' expected");
                const bool negative = fText[fAt++] == u'-';
                int64_t n = 0;
                size_t digits = 0;
                while (fAt < fText.size() && fText[fAt] >= u'0' && fText[fAt] <= u'9') {
                    // Tested before the next digit is added, so the largest offset accepted is
                    // 10000009. Even as weeks, times 7, that stays within the 32 bits ResolveTime
                    // uses.
                    if (n > 1000000) return fail("offset too large");
                    n = n * 10 + (fText[fAt++] - u'0');
                    ++digits;
                }
                if (digits == 0) return fail("offset expected");
                if (fAt < fText.size() &&
                    (fText[fAt] == u'd' || fText[fAt] == u'w' || fText[fAt] == u'M' || fText[fAt] == u'Y'))
                    value.unit = fText[fAt++];
                if (fAt >= fText.size() || fText[fAt] != u')') return fail("')' expected");
                ++fAt;
                value.offset = negative ? -n : n;
            }
            return true;
        }
        return fail("unknown $time form");
    }

    // A view of the caller's string, which must stay alive while the parser runs; names and values
    // are copied into the expression. fAt never passes the end of the text, which the substr calls
    // rely on, as they throw beyond it.
    std::u16string_view fText;
    size_t fAt = 0;
    std::string fError;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Time.

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end of the year and January and
    // February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days, and 719468 shifts day 0 to 1970-01-01. For that date
    // the year becomes 1969, the era 4 and the day of the era 135080: 584388 + 135080 - 719468 =
    // 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

// Finds local midnight at the start of the base period, then moves it by the offset in calendar
// units. Both `$time.this_month` and `$time.this_month(-1)` are therefore first days of a month,
// whatever the day of `now`.
double ResolveTime(TimeBase base, int64_t offset, char16_t unit, double now) {
    const QOGregorianDate local = QOAbsoluteTimeGetGregorianDate(now);
    QOGregorianDate start = local;
    start.hour = 0;
    start.minute = 0;
    start.second = 0;
    char16_t ownUnit = u'd';
    switch (base) {
    case TimeBase::kToday:
        break;
    case TimeBase::kYesterday:
        // On the first of a month this gives day 0, so the code relies on
        // QOGregorianDateGetAbsoluteTime carrying it into the month before. The week case below
        // can go under 1 in the same way.
        start.day = int8_t(start.day - 1);
        break;
    case TimeBase::kThisWeek: {
        // Weekday 1 is Sunday; 1970-01-01 was a Thursday (5).
        const int64_t days = DaysFromCivil(local.year, unsigned(local.month), unsigned(local.day));
        // Adding 7 before the last remainder keeps dates before 1970 from giving a negative
        // weekday. Day 0 gives (0 + 7 + 4) % 7 + 1 = 5, a Thursday.
        const int weekday = int(((days % 7) + 7 + 4) % 7) + 1;
        // The days since the week began: on a Thursday (5) with weeks starting on Monday (2), (5 -
        // 2 + 7) % 7 = 3. On the first weekday itself it is 0.
        const int back = (weekday - QOCalendarFirstWeekday() + 7) % 7;
        start.day = int8_t(start.day - back);
        ownUnit = u'w';
        break;
    }
    case TimeBase::kThisMonth:
        start.day = 1;
        ownUnit = u'M';
        break;
    case TimeBase::kThisYear:
        start.day = 1;
        start.month = 1;
        ownUnit = u'Y';
        break;
    }
    const KFAbsoluteTime at = QOGregorianDateGetAbsoluteTime(start);
    if (offset == 0) return at;
    QOGregorianUnits units;
    const int32_t n = static_cast<int32_t>(offset);
    // Without a unit the offset counts in the base's own: `$time.this_week(-1)` goes back 7 days,
    // `$time.this_week(-1d)` just one. Months and years go through calendar units because they
    // have no fixed length in seconds.
    switch (unit ? unit : ownUnit) {
    case u'w':
        units.days = n * 7;
        break;
    case u'M':
        units.months = n;
        break;
    case u'Y':
        units.years = n;
        break;
    default:
        units.days = n;
        break;
    }
    return QOAbsoluteTimeAddGregorianUnits(at, units);
}

// ---------------------------------------------------------------------------------------------
// Evaluation.

namespace {

const QOString* TextValueOf(const QOObject* o) {
    return o && o->isKindOfClass(QOString::Class()) ? static_cast<const QOString*>(o) : nullptr;
}

// A value as a number: numbers, booleans (0 or 1) and dates (seconds since 2001).
bool NumericValueOf(const QOObject* o, double& out) {
    if (!o) return false;
    if (o->isKindOfClass(QONumber::Class())) {
        out = static_cast<const QONumber*>(o)->doubleValue();
        return true;
    }
    if (o->isKindOfClass(QODate::Class())) {
        out = static_cast<const QODate*>(o)->timeIntervalSinceReferenceDate();
        return true;
    }
    return false;
}

bool Compare(double a, Op op, double b) {
    switch (op) {
    case Op::kEqual:
        return a == b;
    case Op::kNotEqual:
        return a != b;
    case Op::kLess:
        return a < b;
    case Op::kGreater:
        return a > b;
    case Op::kLessEqual:
        return a <= b;
    case Op::kGreaterEqual:
        return a >= b;
    }
    return false;
}

bool CompareText(std::u16string_view a, Op op, std::u16string_view b) {
    // Compares by UTF-16 units, not by a language's sorting rules: "B" (0x42) comes before "a"
    // (0x61) unless the caller has folded both.
    const int c = a.compare(b);
    switch (op) {
    case Op::kEqual:
        return c == 0;
    case Op::kNotEqual:
        return c != 0;
    case Op::kLess:
        return c < 0;
    case Op::kGreater:
        return c > 0;
    case Op::kLessEqual:
        return c <= 0;
    case Op::kGreaterEqual:
        return c >= 0;
    }
    return false;
}

// Whether one single (not multi-valued) value satisfies `op value` ("equals" for `!=`, which
// the caller negates over all the values).
bool SingleMatches(const QOObject* v, Op op, const Value& value, double resolved) {
    switch (value.kind) {
    case Value::Kind::kAny:
        // Reached when a value is present, since callers turn a missing attribute away first;
        // `attr = *` thus asks whether the item has the attribute.
        return true;
    case Value::Kind::kNumber:
    case Value::Kind::kTime: {
        double n;
        if (NumericValueOf(v, n)) return Compare(n, op, resolved);
        return false;
    }
    case Value::Kind::kWord: {
        // An unquoted word has neither flags nor wildcards, so it is compared exactly, case
        // included.
        if (const QOString* s = TextValueOf(v)) return CompareText(s->view(), op, value.word);
        return false;
    }
    case Value::Kind::kText: {
        const Pattern& p = value.pattern;
        if (const QOString* s = TextValueOf(v)) {
            if (op == Op::kEqual || op == Op::kNotEqual) return p.matches(s->view());
            std::u16string folded;
            FoldText(s->view(), p.caseInsensitive, p.diacriticInsensitive, folded);
            std::u16string other;
            // For the orderings the whole raw text is compared, with a star counting as a plain
            // character. Unlike the pieces, raw was not folded at parse time, so it is folded
            // here.
            FoldText(p.raw, p.caseInsensitive, p.diacriticInsensitive, other);
            return CompareText(folded, op, other);
        }
        double n;
        if (NumericValueOf(v, n)) {
            // A quoted number compared with a number.
            std::string ascii;
            // A non-ASCII unit becomes '?', which strtod cannot read, so such text fails the
            // full-length test below instead of passing for a number.
            for (const char16_t unit : p.raw)
                ascii.push_back(unit < 0x80 ? char(unit) : '?');
            char* end = nullptr;
            const double wanted = std::strtod(ascii.c_str(), &end);
            // The quoted text must be a number to its last character: `"10"` compares with a
            // number value, `"10*"` does not match it.
            if (!ascii.empty() && end && *end == '\0')
                return Compare(n, op == Op::kNotEqual ? Op::kEqual : op, wanted);
        }
        return false;
    }
    }
    return false;
}

} // namespace

// The expression is held by reference and must outlive the evaluator. The clock is read once here,
// so a long walk compares all its items with the same moment, even across midnight.
Evaluator::Evaluator(const MDQueryExpression& expression, double now)
    : fExpression(expression), fNow(std::isnan(now) ? QOCalendarNow() : now) {}

double Evaluator::resolve(const Value& value) {
    if (value.kind == Value::Kind::kNumber) return value.number;
    if (value.kind != Value::Kind::kTime) return 0;
    // Keyed by the address of the value inside the expression, so the expression must not be moved
    // or changed while this evaluator is in use.
    const auto it = fTimes.find(&value);
    if (it != fTimes.end()) return it->second;
    const double at = ResolveTime(value.base, value.offset, value.unit, fNow);
    fTimes.emplace(&value, at);
    return at;
}

bool Evaluator::matches(ItemValues& item) {
    return eval(fExpression, item);
}

bool Evaluator::eval(const MDQueryExpression& e, ItemValues& item) {
    using Kind = MDQueryExpression::Kind;
    switch (e.kind) {
    case Kind::kTrue:
        return true;
    case Kind::kFalse:
        return false;
    case Kind::kNot:
        return !eval(e.children[0], item);
    case Kind::kAnd:
        // Clauses run in the order written and stop at the first that decides, so an early cheap
        // clause can spare the item the reads of a later one.
        for (const MDQueryExpression& c : e.children)
            if (!eval(c, item)) return false;
        return true;
    case Kind::kOr:
        for (const MDQueryExpression& c : e.children)
            if (eval(c, item)) return true;
        return false;
    case Kind::kInRange: {
        const double low = resolve(e.value), high = resolve(e.high);
        auto inRange = [&](const QOObject* v) {
            double n;
            // The low bound is included and the high one is not, so `InRange(a, $time.today,
            // $time.today(+1))` covers one whole day without the next midnight.
            return NumericValueOf(v, n) && n >= low && n < high;
        };
        auto check = [&](const QOObject* v) {
            if (v && v->isKindOfClass(QOArray::Class())) {
                const auto* array = static_cast<const QOArray*>(v);
                // One element within the range is enough: [3, 9] satisfies `InRange(a, 5, 10)`
                // through the 9.
                for (QOUInteger i = 0; i < array->count(); ++i)
                    if (inRange(array->objectAtIndex(i))) return true;
                return false;
            }
            return inRange(v);
        };
        if (e.attribute.empty()) {
            for (const std::u16string& name : ItemValues::AnyAttributeNames())
                if (check(item.value(name))) return true;
            return false;
        }
        // An item without the attribute is in no range, so `!InRange(...)` holds for it.
        return check(item.value(e.attribute));
    }
    case Kind::kCompare:
        break;
    }

    const Value& value = e.value;
    const double resolved = resolve(value);
    // `!=` is worked out as "no value equals" and turned round at the end. Testing each value with
    // `!=` would let ["red", "blue"] pass `!= "red"` because of the blue. It also means that an
    // item without the attribute satisfies `!=`.
    const bool negate = e.op == Op::kNotEqual;
    const Op op = negate ? Op::kEqual : e.op;

    // Whether one attribute's value (single or several) has a value satisfying the clause.
    auto satisfies = [&](const QOObject* v) -> bool {
        if (!v) return false;
        if (v->isKindOfClass(QOArray::Class())) {
            const auto* array = static_cast<const QOArray*>(v);
            for (QOUInteger i = 0; i < array->count(); ++i)
                if (SingleMatches(array->objectAtIndex(i), op, value, resolved)) return true;
            return false;
        }
        // `"*"` accepts a single value of any class. Without this a number or date would go to the
        // quoted-number comparison, where "*" is not a number and fails.
        if (value.kind == Value::Kind::kText && value.pattern.matchesAnything()) return true;
        return SingleMatches(v, op, value, resolved);
    };

    if (e.attribute.empty()) {
        // Any attribute: `* = *` holds for every item.
        if (value.kind == Value::Kind::kAny) return !negate;
        bool any = false;
        // Fetches the names in one pass, ahead of the loop that asks for them one at a time.
        item.prefetch(ItemValues::AnyAttributeNames());
        for (const std::u16string& name : ItemValues::AnyAttributeNames())
            if (satisfies(item.value(name))) {
                any = true;
                break;
            }
        return negate ? !any : any;
    }

    // The contents are not asked of the item like other attributes but go to fContent, which is
    // shared by all items of this evaluator. The operator counts here just as negated or not.
    if (e.attribute == kMDItemTextContent->view()) {
        if (value.kind != Value::Kind::kText) {
            if (value.kind == Value::Kind::kAny) {
                Pattern anything;
                anything.leadingWildcard = anything.trailingWildcard = true;
                const bool has = fContent.matches(anything, item);
                return negate ? !has : has;
            }
            // A word or number never matches contents, so the clause is false, and with `!=` true.
            return negate;
        }
        const bool has = fContent.matches(value.pattern, item);
        return negate ? !has : has;
    }

    // The name attributes of plain ASCII names are matched on their bytes.
    if (value.kind == Value::Kind::kText && value.pattern.ascii && op == Op::kEqual &&
        (e.attribute == kMDItemDisplayName->view() || e.attribute == kMDItemFileName->view() ||
         e.attribute == u"_kMDItemFileName")) {
        // Avoids fetching a value and folding a UTF-16 copy of it. Both sides must be ASCII: a
        // name holding "é" can match "e" once its accents are folded away, so it has to take the
        // general path below.
        const std::string_view name = item.nameBytes();
        bool ascii = true;
        for (const char c : name)
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        // An item that is not there also goes on to the general path, instead of being matched by
        // its name alone.
        if (ascii && item.exists()) {
            const bool has = value.pattern.matchesASCII(name);
            return negate ? !has : has;
        }
    }

    const QOObject* v = item.value(e.attribute);
    const bool has = satisfies(v);
    return negate ? !has : has;
}

bool ExpressionReads(const MDQueryExpression& e, std::u16string_view attribute) {
    if (e.kind == MDQueryExpression::Kind::kCompare || e.kind == MDQueryExpression::Kind::kInRange)
        return e.attribute.empty() || e.attribute == attribute;
    // Constants have no children and read nothing; the other kinds read what their children read.
    for (const MDQueryExpression& c : e.children)
        if (ExpressionReads(c, attribute)) return true;
    return false;
}

bool ExpressionIsNarrowing(const MDQueryExpression& wider, const MDQueryExpression& narrower) {
    // The trees must have the same shape, with clauses in the same places. False means merely that
    // narrowing is not shown by the shape: `a = 1 && b = 2` and the same clauses swapped give
    // false.
    if (wider.kind != narrower.kind || wider.attribute != narrower.attribute || wider.op != narrower.op ||
        wider.children.size() != narrower.children.size())
        return false;
    for (size_t i = 0; i < wider.children.size(); ++i)
        if (!ExpressionIsNarrowing(wider.children[i], narrower.children[i])) return false;
    if (wider.kind == MDQueryExpression::Kind::kNot) {
        // Under a negation a narrower text widens the result.
        return false;
    }
    if (wider.kind != MDQueryExpression::Kind::kCompare)
        return wider.kind != MDQueryExpression::Kind::kInRange;
    const Value& a = wider.value;
    const Value& b = narrower.value;
    if (a.kind != b.kind) return false;
    if (a.kind != Value::Kind::kText) {
        // `$time` values are in neither list, so two equal ones still answer false.
        return a.kind == Value::Kind::kAny || (a.kind == Value::Kind::kWord && a.word == b.word) ||
               (a.kind == Value::Kind::kNumber && a.number == b.number);
    }
    const Pattern& p = a.pattern;
    const Pattern& q = b.pattern;
    if (wider.op != Op::kEqual) return p.raw == q.raw;
    if (p.caseInsensitive != q.caseInsensitive || p.diacriticInsensitive != q.diacriticInsensitive ||
        p.word != q.word || p.leadingWildcard != q.leadingWildcard ||
        p.trailingWildcard != q.trailingWildcard || p.pieces.size() != 1 || q.pieces.size() != 1)
        return p.raw == q.raw && p.caseInsensitive == q.caseInsensitive &&
               p.diacriticInsensitive == q.diacriticInsensitive && p.word == q.word;
    // One piece each: the narrower piece holds the wider one where the wildcards allow it to grow.
    const std::u16string& x = p.pieces[0];
    const std::u16string& y = q.pieces[0];
    // Going from `"re*"` to `"rep*"` narrows, since any text starting with "rep" starts with "re".
    // With both ends open the longer piece may hold the shorter anywhere, with just the front open
    // it must end in it, and with neither open the two must be equal.
    if (p.leadingWildcard && p.trailingWildcard) return y.find(x) != std::u16string::npos;
    if (p.trailingWildcard) return y.compare(0, x.size(), x) == 0;
    if (p.leadingWildcard) return y.size() >= x.size() && y.compare(y.size() - x.size(), x.size(), x) == 0;
    return x == y;
}

} // namespace mdq

std::shared_ptr<const MDQueryExpression> MDQueryParse(KFStringRef queryString, std::string* outError) {
    if (!queryString) {
        if (outError) *outError = "no query";
        return nullptr;
    }
    auto expression = std::make_shared<MDQueryExpression>();
    std::string error;
    // The parser borrows the string's text for this call; the expression keeps copies, so it can
    // outlive the query string.
    mdq::Parser parser(queryString->view());
    if (!parser.parse(*expression, error)) {
        // The half-built expression is dropped with its pointer, so a caller gets a complete
        // expression or null.
        if (outError) *outError = error;
        return nullptr;
    }
    if (outError) outError->clear();
    return expression;
}

bool MDQueryExpressionMatchesItem(const MDQueryExpression& expression, MDItemRef item, double now) {
    if (!item) return false;
    mdq::ItemValues values(item->pathBytes(), nullptr);
    // Checked before evaluating because `true`, `!` and `!=` would otherwise hold for an item that
    // is not there.
    if (!values.exists()) return false;
    mdq::Evaluator evaluator(expression, now);
    return evaluator.matches(values);
}
