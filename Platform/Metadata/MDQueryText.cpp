// Building query text: word-prefix and display-name clauses, and the escaping of quoted values.
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOWordBreakIterator.h"

#include <string>
#include <vector>

namespace {

// Appends to out without clearing it, so a caller can put its own opening quote there first. Given
// a*b it adds a\*b, which keeps the star literal.
void AppendEscaped(std::u16string_view text, std::u16string& out) {
    for (const char16_t unit : text) {
        if (unit == u'\\' || unit == u'"' || unit == u'*') out.push_back(u'\\');
        out.push_back(unit);
    }
}

KFStringRef MakeString(std::u16string&& units) {
    return QOString::newWithU16String(std::move(units));
}

} // namespace

KFStringRef MDQueryCreateEscapedString(KFStringRef text) {
    std::u16string out;
    if (text) AppendEscaped(text->view(), out);
    return MakeString(std::move(out));
}

KFStringRef _MDQueryCreateQueryString(KFStringRef attribute, KFStringRef text) {
    // The null test has to come first, since the other two tests dereference attribute.
    const bool anyAttribute = !attribute ||
                              attribute->view() == kMDQueryStringMatchAllMetadataOrContent->view() ||
                              attribute->length() == 0;
    std::vector<std::u16string_view> words;
    const std::u16string_view view = text ? text->view() : std::u16string_view();
    QOWordBreakIterator iterator(view);
    for (size_t index = 0; index < view.size();) {
        const QOTextRange range = iterator.rangeAt(index);
        // An empty range would leave index where it is and the loop would never end.
        if (range.length == 0) break;
        if (iterator.isWordAt(index)) words.push_back(view.substr(range.location, range.length));
        index = range.location + range.length;
    }
    // Null text, empty text and text made only of separators all end here, so the result is never
    // an empty query.
    if (words.empty()) return MakeString(u"false");
    std::u16string out;
    for (const std::u16string_view word : words) {
        if (!out.empty()) out += u" && ";
        std::u16string quoted = u"\"";
        AppendEscaped(word, quoted);
        // This star is added after the escaping, so it stays a wildcard: red becomes "red*"cdw.
        quoted += u"*\"cdw";
        if (anyAttribute) {
            // The parentheses keep one word's two alternatives together when && joins it to the
            // next word.
            out += u"(* = " + quoted + u" || ";
            out += kMDItemTextContent->view();
            out += u" = " + quoted + u")";
        } else {
            out += attribute->view();
            out += u" = " + quoted;
        }
    }
    return MakeString(std::move(out));
}

// The text is not split into words: red car gives the single pattern "*red car*"cd, which can also
// match inside a word.
KFStringRef _MDQueryCreateQueryStringToMatchDisplayName(KFStringRef text) {
    std::u16string out(kMDItemDisplayName->view());
    out += u" = \"*";
    if (text) AppendEscaped(text->view(), out);
    out += u"*\"cd";
    return MakeString(std::move(out));
}
