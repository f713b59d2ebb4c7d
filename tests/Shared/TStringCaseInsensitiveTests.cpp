// Case-insensitive equality and hashing of texts, for hash maps keyed by text.
#include "Platform/Object/QOObject.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TStringCaseInsensitive, FullFoldingDecidesEqualityAndHash) {
    QOAutoreleasePool pool;
    const TStringCaseInsensitiveHash hash;
    const TStringCaseInsensitiveCompare equal;
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } const cases[] = {
        {"PNG image", "png IMAGE", true},
        {"\xC3\x84pfel", "\xC3\xA4pfel", true}, // Ä, ä
        {"Stra\xC3\x9F"
         "e",
         "STRASSE", true},              // ß folds to ss
        {"\xCE\xA3", "\xCF\x82", true}, // Σ, final ς
        {"", "", true},
        {"PNG", "PNG image", false},
        {"a\xCC\x88", "\xC3\xA4", false}, // folding does not normalize
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(equal(c.a, c.b), c.same);
        if (c.same) {
            EXPECT_EQ(hash(c.a), hash(c.b));
        }
    }
}

} // namespace
