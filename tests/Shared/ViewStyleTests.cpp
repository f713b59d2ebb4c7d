/*
 * Checks the conversions between view style codes, their names and their indexes, by running
 * tables of inputs through free functions that share no state. Codes and names that are not
 * recognised fall back to 'icnv', whereas an index out of range gives 'none'. The round trips show
 * which conversions lose information.
 */
#include "Shared/TViewStyle.h"

#include "Platform/Object/QOString.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewStyle, CodesStringsAndIndexes) {
    // Zero becomes 'none', but unknown codes become 'icnv'; 'NLSV' is unknown because case counts.
    const struct {
        uint32_t input;
        TViewStyle style;
        const char* string;
        TViewStyleIndex index;
    } cases[] = {
        {'icnv', 'icnv', "Icon", 0},         {'Nlsv', 'Nlsv', "List", 1}, {'clmv', 'clmv', "Column", 2},
        {'medv', 'medv', "MediaBrowser", 0}, {'none', 'none', "Icon", 0}, {0, 'none', "Icon", 0},
        {'NLSV', 'icnv', "Icon", 0},         {'xyzw', 'icnv', "Icon", 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(FourCharCodeToViewStyle(c.input), c.style) << std::hex << c.input;
        // Takes the raw input, not the converted style, so even 'xyzw' must come back unchanged.
        EXPECT_EQ(ViewStyleToFourCharCode(c.input), c.input);
        EXPECT_STREQ(MapClassIDToViewStyleString(c.input)->UTF8String(), c.string) << std::hex << c.input;
        EXPECT_EQ(MapClassIDToViewStyleIndex(c.input), c.index) << std::hex << c.input;
    }
    // The strings are the constants themselves.
    EXPECT_EQ(MapClassIDToViewStyleString('Nlsv'), MapClassIDToViewStyleString('Nlsv'));
}

TEST(ViewStyle, StringsAreMatchedExactly) {
    const struct {
        QOString* string;
        TViewStyle style;
    } cases[] = {
        {QOSTR("Icon"), 'icnv'},   {QOSTR("List"), 'Nlsv'},
        {QOSTR("Column"), 'clmv'}, {QOSTR("MediaBrowser"), 'medv'},
        {QOSTR("list"), 'icnv'},   {QOSTR("List "), 'icnv'},
        {QOSTR(""), 'icnv'},       {nullptr, 'icnv'},
    };
    for (auto& c : cases)
        EXPECT_EQ(MapViewStyleStringToClassID(c.string), c.style)
            << (c.string ? c.string->UTF8String() : "none");
    // The media browser goes to its string and back, but not through an index.
    EXPECT_EQ(MapViewStyleStringToClassID(MapClassIDToViewStyleString('medv')), TViewStyle('medv'));
    // 'medv' shares index 0 with 'icnv', so the way back cannot tell them apart.
    EXPECT_EQ(MapViewStyleIndexToClassID(MapClassIDToViewStyleIndex('medv')), TViewStyle('icnv'));
}

TEST(ViewStyle, IndexesOutOfRangeChooseNoStyle) {
    const struct {
        TViewStyleIndex index;
        // 3 is the first index past the end; INT32_MIN covers the negative extreme.
        TViewStyle style;
    } cases[] = {{0, 'icnv'}, {1, 'Nlsv'}, {2, 'clmv'}, {3, 'none'}, {-1, 'none'}, {INT32_MIN, 'none'}};
    for (auto& c : cases)
        EXPECT_EQ(MapViewStyleIndexToClassID(c.index), c.style) << c.index;
}

} // namespace
