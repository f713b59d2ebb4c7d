// The drag utilities: the pasteboard types of four-character flavours both ways, the drag
// framework's modifiers in the classic layout, and the drag threshold.
#include "Operations/UDragging.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace drag_utilities_test {

// Packs four characters with the first in the highest byte, so "TEXT" becomes 0x54455854. Each
// goes through unsigned char first, because a signed char above 0x7F would sign-extend and set the
// bytes above its own. The reference to an array of five admits only literals of four characters
// plus the NUL.
constexpr OSType Code(const char (&text)[5]) {
    return (static_cast<OSType>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<OSType>(static_cast<unsigned char>(text[3]));
}

// A null flavour prints as "(null)", so a lookup that fails shows up as a plain mismatch instead
// of a null dereference.
std::string Text(const QOString* s) {
    return s ? s->utf8() : "(null)";
}

TEST(DragUtilities, FlavoursOfTheGivenCodesAndBackAndOthersAsDataTypesOfTheirOwn) {
    QOAutoreleasePool pool;
    const struct {
        OSType code;
        const char* type;
    } cases[] = {
        {Code("TEXT"), "public.plain-text"},
        {Code("utxt"), "public.utf16-plain-text"},
        {Code("PICT"), "com.meridane.pict"},
        {Code("snd "), "com.meridane.sound"},
        {Code("url "), "public.url"},
        {Code("furl"), "public.file-url"},
        {Code("node"), "com.meridane.rovan.node"},
        {Code("ucln"), "com.meridane.clipping.utf16-display-name"},
        {Code("clnm"), "com.meridane.clipping.display-name"},
        {Code("uclf"), "com.meridane.clipping.utf16-file-name"},
        {Code("clfn"), "com.meridane.clipping.file-name"},
        {Code("urln"), "com.meridane.url-name"},
    };
    for (const auto& c : cases) {
        QOString* flavor = UDragging::FlavorFromOSType(c.code);
        EXPECT_EQ(Text(flavor), c.type);
        EXPECT_TRUE(QOTypeConformsTo(flavor, kQOTypeData)) << c.type;
        // The way back must give the exact code, since a drag written with one form may be read
        // with the other.
        EXPECT_EQ(UDragging::OSTypeFromFlavor(flavor), c.code) << c.type;
        // The cache answers the very same string the second time.
        EXPECT_EQ(UDragging::FlavorFromOSType(c.code), flavor) << c.type;
    }

    // A code nobody declares: a data type of its own that gives the code back.
    QOString* unknown = UDragging::FlavorFromOSType(Code("zq9x"));
    // Fatal on null, because the checks below it use the type.
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(QOTypeIsDynamic(unknown)) << Text(unknown);
    EXPECT_TRUE(QOTypeConformsTo(unknown, kQOTypeData));
    EXPECT_EQ(UDragging::OSTypeFromFlavor(unknown), Code("zq9x"));

    // Codes that are no four printable characters make no type; types without a code give 0.
    EXPECT_EQ(UDragging::FlavorFromOSType(0), nullptr);
    // The bytes are "ABC" followed by NUL: three good characters do not make up for the fourth.
    EXPECT_EQ(UDragging::FlavorFromOSType(0x41424300), nullptr) << "a NUL byte";
    EXPECT_EQ(UDragging::FlavorFromOSType(0xC0414243), nullptr) << "a byte beyond ASCII";
    EXPECT_EQ(UDragging::OSTypeFromFlavor(QOSTR("public.folder")), 0u);
    EXPECT_EQ(UDragging::OSTypeFromFlavor(QOSTR("com.meridane.rovan.sidebarItem")), 0u);
    EXPECT_EQ(UDragging::OSTypeFromFlavor(nullptr), 0u);
}

TEST(DragUtilities, ModifierBitsInTheClassicLayout) {
    // Each modifier moves to its own classic bit, and combinations are the OR of the single rows:
    // 0x100 | 0x200 gives 0x300. The last row sets every input bit, so its 0x1F80 is the sum of
    // the six single results, 0x80 through 0x1000.
    const struct {
        uint32_t tessen;
        uint16_t classic;
    } cases[] = {
        {0, 0},
        {1u << 20, 0x100},
        {1u << 19, 0x800},
        {1u << 18, 0x1000},
        {1u << 17, 0x200},
        {1u << 16, 0x400},
        {1u << 31, 0x80},
        {(1u << 20) | (1u << 17), 0x300},
        // Bits of no modifier are dropped.
        {0xFFFFu | (1u << 21) | (1u << 30), 0},
        {0xFFFFFFFFu, 0x1F80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UDragging::TessenModifiersToSolenModifiers(c.tessen), c.classic) << std::hex << c.tessen;
}

TEST(DragUtilities, ADragBeginsOnlyBeyondFourPointsAlongEitherAxis) {
    // Each axis is measured by itself and four points exactly is still a click: (104, 204) is
    // about 5.7 points away in a straight line and does not cross, while (104.5, 200) does.
    const QOPoint down{100, 200};
    const struct {
        QOPoint to;
        bool crossed;
    } cases[] = {
        {{100, 200}, false}, {{104, 200}, false}, {{96, 200}, false},  {{100, 204}, false},
        {{100, 196}, false}, {{104, 204}, false}, {{104.5, 200}, true}, {{95.5, 200}, true},
        {{100, 204.5}, true}, {{100, 195.5}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UDragging::CrossedDragThreshold(down, c.to), c.crossed) << c.to.x << "," << c.to.y;
}

} // namespace drag_utilities_test
