// The debug print: column width, cutting, source paths, percent signs; the formatter's support.
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/DebugPrint.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <string>
#include <vector>

namespace {

// Collects each output line in order. The first format takes the text, path and line number and
// serves the first output line; the second takes only text and serves the lines that follow, so
// the location appears once per print.
std::vector<std::string> PrintLines(std::string_view text, bool noWrap) {
    std::vector<std::string> lines;
    WrappedPrintWithFileAndLineInfo([&](const char* line) { lines.emplace_back(line); }, "%s@%s:%d", "%s",
                                    "relative/file.cpp", 7, text, noWrap);
    return lines;
}

// Stores the column width preference (an integer, a fractional number, a string, or nothing).
enum class Stored { Nothing, Number, Fraction, Text };
// Kind Nothing leaves the value null, which removes the stored width. The reset comes after the
// store, because state read again before the new value was in place would keep the old width.
void StoreColumnWidth(Stored kind, double number) {
    QOAutoreleasePool pool;
    KFPropertyListRef value = nullptr;
    // The number travels as a double, which holds the integers used here exactly, 2 to the power
    // 40 included.
    if (kind == Stored::Number) value = QONumber::numberWithLongLong(static_cast<int64_t>(number));
    if (kind == Stored::Fraction) value = QONumber::numberWithDouble(number);
    if (kind == Stored::Text) value = QOSTR("wide");
    KFPreferencesSetAppValue(KFSTR("_RXDebugPrintColumnWidth"), value, KFSTR("com.meridane.rovan"));
    KFPreferencesAppSynchronize(KFSTR("com.meridane.rovan"));
    ResetDebugPrintStateForTesting();
}

// One stored preference and the output it must lead to. A null stderrHas is a check of its own:
// standard error must then stay empty.
struct WidthCase {
    const char* name;
    Stored kind;
    // Ignored for Nothing and Text, which store no number.
    double stored;
    bool cutting;          // whether text is cut at all
    // Zero where cutting is off, since there are no segments then.
    size_t segmentWidth;   // the width of each cut segment
    const char* stderrHas; // a message expected on standard error, or null
};

// Rows sit on both sides of each limit. Zero and less turn cutting off, 1 is raised to 2 because a
// cut segment needs a character and a bar, and 10240 is lowered to 10239 without a message. Larger
// values are lowered with one. A missing or unusable value gives 120.
const WidthCase kWidthCases[] = {
    {"missing", Stored::Nothing, 0, true, 120, nullptr},
    {"not a number", Stored::Text, 0, true, 120,
     "LoadPadWidth -- _RXDebugPrintColumnWidth requires an integer.\n"},
    {"zero", Stored::Number, 0, false, 0, nullptr},
    {"negative", Stored::Number, -3, false, 0, nullptr},
    {"one", Stored::Number, 1, true, 2, nullptr},
    {"two", Stored::Number, 2, true, 2, nullptr},
    {"widest", Stored::Number, 10239, true, 10239, nullptr},
    {"buffer size", Stored::Number, 10240, true, 10239, nullptr},
    {"huge", Stored::Number, double(int64_t(1) << 40), true, 10239,
     "PadWidth -- padWidth > kBufferMax.\n\tWill cause buffer overflow\n"},
    // Any number is a width, cut toward zero to an integer.
    {"fraction", Stored::Fraction, 12.5, true, 12, nullptr},
    {"negative fraction", Stored::Fraction, -2.5, false, 0, nullptr},
    {"huge fraction", Stored::Fraction, 1e300, true, 10239,
     "PadWidth -- padWidth > kBufferMax.\n\tWill cause buffer overflow\n"},
};

// RunInChild is given a plain function without arguments, so the row reaches the child through
// this pointer, which must be set before the child starts.
const WidthCase* gWidthCase = nullptr;

// Runs in a child: the width is read once per process.
void CheckWidthCase() {
    // Every path ends in _Exit, so the child never returns into the test runner or runs its exit
    // handlers. Code 0 means success, and 10 to 15 tell the parent which check failed.
    const WidthCase& c = *gWidthCase;
    StoreColumnWidth(c.kind, c.stored);
    // Capturing starts after the preference is stored, so only what the print itself reports is
    // judged.
    testing::internal::CaptureStderr();
    std::vector<std::string> lines = PrintLines("abc", false);
    std::string err = testing::internal::GetCapturedStderr();
    if (c.stderrHas && err.find(c.stderrHas) == std::string::npos) std::_Exit(10);
    if (!c.stderrHas && !err.empty()) std::_Exit(11);
    if (!c.cutting) {
        // Without cutting there is no padding, and " > " parts the text from the location.
        if (lines != std::vector<std::string>{"abc > @relative/file.cpp:7"}) std::_Exit(12);
        std::_Exit(0);
    }
    if (c.segmentWidth == 2) {
        // Width 2 leaves one character beside the bar, so "abc" takes three lines. The last
        // segment has no bar and is filled with a space.
        if (lines != std::vector<std::string>{"a|@relative/file.cpp:7", "b|", "c "}) std::_Exit(13);
        std::_Exit(0);
    }
    // An output line is cut to what one buffer holds, so the widest segments leave no room for
    // the location.
    std::string expected = "abc" + std::string(c.segmentWidth - 3, ' ') + "@relative/file.cpp:7";
    // At width 120 the line has 120 + 20 = 140 characters and the resize changes nothing.
    expected.resize(std::min(expected.size(), size_t(kDebugBufferMax - 1)));
    if (lines != std::vector<std::string>{expected}) std::_Exit(14);
    if (PadWidth() != int32_t(c.segmentWidth)) std::_Exit(15);
    std::_Exit(0);
}

TEST(DebugPrintWidth, StoredWidthsAreClampedAndZeroOrLessTurnsCuttingOff) {
    for (const WidthCase& c : kWidthCases) {
        gWidthCase = &c;
        EXPECT_EQ(rovantest::RunInChild(&CheckWidthCase), 0) << c.name;
    }
    StoreColumnWidth(Stored::Nothing, 0); // leaves no width behind for later tests
}

TEST(DebugPrintWidth, ClampKeepsEveryWidthInsideTheBuffer) {
    // The smallest int32_t is written as -2147483647 - 1 because 2147483648 does not fit an int.
    // The message starts at 10241, one above the value that is lowered silently.
    struct {
        int32_t stored, width;
        bool message;
    } cases[] = {
        {-2147483647 - 1, 2, false}, {0, 2, false},         {1, 2, false},        {2, 2, false},
        {10239, 10239, false},       {10240, 10239, false}, {10241, 10239, true}, {2147483647, 10239, true}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ClampPadWidth(c.stored), c.width) << c.stored;
        EXPECT_EQ(!testing::internal::GetCapturedStderr().empty(), c.message) << c.stored;
    }
    // With true, a width of zero or less turns cutting off. With false, a width of 0 does not,
    // which agrees with the missing and non-number rows above that still cut at 120.
    EXPECT_FALSE(CouldAllowWrappingForStoredWidth(true, 0));
    EXPECT_FALSE(CouldAllowWrappingForStoredWidth(true, -1));
    EXPECT_TRUE(CouldAllowWrappingForStoredWidth(true, 1));
    EXPECT_TRUE(CouldAllowWrappingForStoredWidth(false, 0));
}

// Runs in a child like CheckWidthCase, with exit codes 20 to 23 for its four checks. Width 10
// means nine characters and a bar in each segment but the last, so sixteen letters split into nine
// and seven, the seven padded with three spaces.
void CheckCuttingAtTen() {
    StoreColumnWidth(Stored::Number, 10);
    std::vector<std::string> sixteen = PrintLines("abcdefghijklmnop", false);
    if (sixteen != std::vector<std::string>{"abcdefghi|@relative/file.cpp:7", "jklmnop   "}) std::_Exit(20);
    // Text exactly as long as the width is still cut: nine letters with a bar, then the tenth
    // letter and nine spaces.
    std::vector<std::string> ten = PrintLines("abcdefghij", false);
    if (ten != std::vector<std::string>{"abcdefghi|@relative/file.cpp:7", "j         "}) std::_Exit(21);
    // Each line is cut on its own; a final line feed ends with a segment of spaces.
    std::vector<std::string> two = PrintLines("ab\ncd\n", false);
    if (two != std::vector<std::string>{"ab        @relative/file.cpp:7", "cd        ", "          "})
        std::_Exit(22);
    // A long line ends, whatever its length.
    std::vector<std::string> longLine = PrintLines(std::string(20000, 'x'), false);
    // The text is first limited to 10239 characters. That makes 1137 full segments of nine, 10233
    // characters, and one more line for the remaining six.
    if (longLine.size() != 10239 / 9 + 1) std::_Exit(23);
    std::_Exit(0);
}

TEST(DebugPrintWidth, CuttingAtTenSplitsLinesWithABar) {
    EXPECT_EQ(rovantest::RunInChild(&CheckCuttingAtTen), 0);
    StoreColumnWidth(Stored::Nothing, 0);
}

TEST(DebugPrintPath, SourceRootIsStrippedAndOtherPathsPrintWhole) {
    // The root must end in a slash, or the stripped paths below would begin with one.
    const std::string root = DebugSourceRoot();
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(root.back(), '/');

    testing::internal::CaptureStderr();
    EXPECT_EQ(TruncatePath(__FILE__), "tests/Shared/DebugPrintTests.cpp");
    EXPECT_EQ(TruncatePath((root + "Shared/DebugPrint.cpp").c_str()), "Shared/DebugPrint.cpp");
    EXPECT_EQ(TruncatePath("relative/file.cpp"), "relative/file.cpp");
    // Covers all three calls above: a relative path is returned whole without the message that an
    // absolute path outside the root causes.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // An absolute path outside the source root, shorter or longer than it.
    for (std::string outside : {std::string("/x.cpp"), "/elsewhere" + std::string(300, 'd') + "/x.cpp"}) {
        // The short path ends before the root does, so the prefix comparison has to cope with
        // that; the long one shows that length alone does not count as a match.
        testing::internal::CaptureStderr();
        EXPECT_EQ(TruncatePath(outside.c_str()), outside);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "wrong prefix length in TruncatePath\n");
    }
}

TEST(DebugPrintKey, MessageIsNeverAFormatAndPercentSignsAreDoubled) {
    std::vector<QOLogRecord> records;
    // The sink refers to the local vector, so it has to be removed before the test ends; a later
    // log call would otherwise write to a dead object.
    QOLogSetSinkForTesting([&](const QOLogRecord& r) { records.push_back(r); });
    // Taken once so that the calls and the expected text share one line number.
    const int line = __LINE__;
    // If this text were used as a format, %s and %n would take arguments that nobody passed.
    AlwaysPrintKey_(__FILE__, line, kDebugPrintSwitchID, "%s %n 50%");
    // Ids outside the registry print nothing, so only the first call leaves a record.
    AlwaysPrintKey_(__FILE__, line, static_cast<UDefaults::RegistryID>(355), "never");
    AlwaysPrintKey_(__FILE__, line, static_cast<UDefaults::RegistryID>(-1), "never");
    QOLogSetSinkForTesting(nullptr);

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message,
              "%%s %%n 50%% [EnableWaveloLogging] > RovanKit tests/Shared/DebugPrintTests.cpp:" +
                  std::to_string(line) + "\n");
    EXPECT_EQ(records[0].subsystem, "");

    // The path's percent signs are doubled too; an uncut print is one line whatever its length.
    std::vector<std::string> lines;
    WrappedPrintWithFileAndLineInfo([&](const char* l) { lines.emplace_back(l); }, "%s|%s|%d", "%s",
                                    "a%b.cpp", 3, std::string(20000, 'y'), true);
    ASSERT_EQ(lines.size(), 1u);
    // The text of 20000 characters is cut to what the buffer holds beside its terminating null.
    EXPECT_EQ(lines[0].size(), size_t(kDebugBufferMax - 1));
}

TEST(DebugPrintKey, SwitchIsOffByDefaultAndOutOfRangeIdsAreFalse) {
    EXPECT_FALSE(UserDefaultsKey_(kDebugPrintSwitchID));
    EXPECT_FALSE(UserDefaultsKey_(static_cast<UDefaults::RegistryID>(355)));
    EXPECT_FALSE(UserDefaultsKey_(static_cast<UDefaults::RegistryID>(-1)));
}

TEST(DebugPrintFormat, ConversionSpecifications) {
    // Each piece is a specification with or without literal text after it, and only the
    // specification comes back. Flags, width, precision and length modifiers belong to it, so
    // "%08lx done" gives "%08lx". An unknown or missing conversion letter gives an empty string.
    struct {
        const char* piece;
        const char* spec;
        // The first is true for x, X and p, the conversions ConvertHexFormatStringToLongLong
        // rewrites; the second only for "%-@".
        bool hex, minusAt;
    } cases[] = {
        {"%% left", "%%", false, false},
        {"%s, ", "%s", false, false},
        {"%@", "%@", false, false},
        {"%x", "%x", true, false},
        {"%p!", "%p", true, false},
        {"%d items", "%d", false, false},
        {"%f", "%f", false, false},
        {"%-@", "%-@", false, true},
        {"%08lx done", "%08lx", true, false},
        {"%#hX", "%#hX", true, false},
        {"%5.2f kB", "%5.2f", false, false},
        {"%*.*s", "%*.*s", false, false},
        {"%lld", "%lld", false, false},
        {"%k", "", false, false},
        {"%", "", false, false},
    };
    for (const auto& c : cases) {
        auto [spec, hex, minusAt] = PrintfFormatString(c.piece, std::strlen(c.piece));
        EXPECT_EQ(spec, c.spec) << c.piece;
        EXPECT_EQ(hex, c.hex) << c.piece;
        EXPECT_EQ(minusAt, c.minusAt) << c.piece;
    }
    // A long literal tail is matched without trouble.
    std::string longPiece = "%5.2f" + std::string(100000, '\n');
    // A matcher that recursed once per character would go 100000 levels deep on this input.
    EXPECT_EQ(std::get<0>(PrintfFormatString(longPiece.c_str(), longPiece.size())), "%5.2f");
}

TEST(DebugPrintFormat, HexRewriteAndDescriptions) {
    // An existing length modifier is replaced, not extended: "%#hX" loses its h and "%08lx" ends
    // with two l's, not three. Flags and width stay, and conversions that are not hexadecimal pass
    // unchanged.
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"%x", "%llx"},      {"%p", "%llp"}, {"%#hX", "%#llX"},
                 {"%08lx", "%08llx"}, {"%d", "%d"},   {"%s", "%s"}};
    for (const auto& c : cases)
        EXPECT_EQ(ConvertHexFormatStringToLongLong(c.in), c.out) << c.in;

    EXPECT_EQ(description_for_printf(nullptr), "0x0");
    EXPECT_EQ(Demangle(typeid(std::vector<int>).name()), "std::vector<int, std::allocator<int> >");
    // A name that cannot be demangled comes back as it was given, so callers can print the result
    // either way.
    EXPECT_EQ(Demangle("not a mangled name"), "not a mangled name");
}

} // namespace
