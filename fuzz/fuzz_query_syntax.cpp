// The query syntax over any bytes: the text is parsed and, when it parses, evaluated against a
// fixed item (a text file with a known name, size, dates and text). For any bytes:
// - parsing ends (no text nests deeper than the parser allows, so nothing exhausts the stack),
//   with an expression or with an error that says where;
// - an expression evaluates, the same twice, and its negation (when it still nests within the
//   limit) evaluates to the opposite;
// - a query made of the text is valid exactly when the text parses.
#include "support/FuzzSupport.h"

#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"

#include <string>

namespace {

MDItemRef gItem = nullptr;

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    const std::string path = home + "/Report Café 2026.txt";
    WriteFile(path, "The quick brown fox jumps over the lazy dog.");
    gItem = MDItemCreate(QOString::stringWithUTF8String(path.c_str()));
    QO_FATAL_CHECK(gItem, "the item is there");
}

void TestInput(const uint8_t* data, size_t size) {
    QOString* text = QOString::newWithUTF8(reinterpret_cast<const char*>(data), size);
    if (!text) return;
    std::string error;
    const auto expression = MDQueryParse(text, &error);
    QO_FATAL_CHECK(expression || !error.empty(), "a refusal says why");
    if (expression) {
        const double now = 800000000.0;
        const bool first = MDQueryExpressionMatchesItem(*expression, gItem, now);
        QO_FATAL_CHECK(first == MDQueryExpressionMatchesItem(*expression, gItem, now),
                       "the same answer twice");
        QOString* negated = QOString::newWithU16String(u"!(" + std::u16string(text->view()) + u")");
        const auto inverse = MDQueryParse(negated, nullptr);
        if (inverse)
            QO_FATAL_CHECK(MDQueryExpressionMatchesItem(*inverse, gItem, now) == !first,
                           "the negation is the opposite");
        negated->release();
    }
    if (size <= 512) {
        MDQueryRef query = MDQueryCreate(text, nullptr, nullptr, nullptr, 0, 0);
        QO_FATAL_CHECK(query && MDQueryIsValid(query) == bool(expression),
                       "valid exactly when the text parses");
        query->release();
    }
    text->release();
}

} // namespace rovanfuzz
