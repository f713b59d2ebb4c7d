/*
 * Feeds loosely typed stored objects (text, numbers, booleans, boxed geometry, dictionaries, null
 * and the null placeholder) to the value converters and checks both the success flag and the value
 * written. Most tests are tables: each row's object goes through an out-parameter converter with a
 * preset result, and often through TryConvertingTo as well, which has to agree. The fixture
 * supplies the number readers and a 900-point screen that the geometry rows depend on. The last
 * tests set converting, which parses text and takes a fallback on failure, against unboxing, which
 * only accepts an object of the right kind.
 */
#include "Shared/TValueConverter.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/SVRect.h"
#include "Shared/TString.h"
#include "ScreenTestSupport.h"
#include "TStringTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

KFTypeRef Str(const char* text) {
    return QOString::stringWithUTF8String(text);
}
KFTypeRef Int(int64_t v) {
    return QONumber::numberWithLongLong(v);
}
KFTypeRef Dbl(double v) {
    return QONumber::numberWithDouble(v);
}
KFTypeRef Dict(std::initializer_list<QODictionary::Pair> pairs) {
    return QODictionary::dictionaryWithPairs(pairs);
}
// A real object that stands for "no value". It is not nullptr, so code that tests only for null
// lets it through, which is why the tables carry both rows.
KFTypeRef Placeholder() {
    return QONull::null();
}

// A primary screen 900 points high for the conversions that flip against it.
class ValueConversionTests : public rovantest::ScreensTest {
protected:
    void SetUp() override {
        InitializeFormatter(); // the white-space set and the number readers
        // The height 900 is built into the expected y values of the point and rectangle rows;
        // changing it means recomputing them.
        SetScreens({Plain(QOMakeRect(0, 0, 1440, 900))});
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the screens go first, then the formatter state.
        ScreensTest::TearDown();
        FinalizeFormatter();
    }

    // As a member, the pool outlives the test body and TearDown, so the autoreleased objects held
    // by the case tables stay valid throughout a test.
    QOAutoreleasePool fPool;
};

// ---------------------------------------------------------------------------------------------
// Booleans

TEST_F(ValueConversionTests, BoolValue) {
    // Here ok tells whether the object can hold a boolean at all, not whether the text was
    // recognised. Non-empty text that is no known yes-word still succeeds, as false; empty text,
    // containers, boxed geometry and both kinds of null fail. A number is true when it differs
    // from zero, so -0.5 and NaN are true.
    struct Case {
        const char* name;
        KFTypeRef object;
        bool ok;
        bool value;
    } cases[] = {
        {"YES", Str("YES"), true, true},
        {"Ja", Str("Ja"), true, true},
        {"enable", Str("enable"), true, true},
        {"ENABLED", Str("ENABLED"), true, true},
        {"oui", Str("oUi"), true, true},
        {"1", Str("1"), true, true},
        {"0", Str("0"), true, false},
        {"no", Str("no"), true, false},
        {"NO", Str("NO"), true, false}, // a stored "NO" reads false, not the default
        {"off", Str("off"), true, false},
        {"2", Str("2"), true, false},       // only "1" counts among numbers in text
        {"yes ", Str("yes "), true, false}, // no trimming
        {"01", Str("01"), true, false},
        {"empty", Str(""), false, false},
        {"array", QOArray::arrayWithObject(Str("yes")), false, false},
        {"dictionary", Dict({}), false, false},
        {"null", nullptr, false, false},
        {"placeholder", Placeholder(), false, false},
        {"number 2", Int(2), true, true},
        {"number -0.5", Dbl(-0.5), true, true},
        {"number 0", Int(0), true, false},
        {"number 0.0", Dbl(0.0), true, false},
        {"NaN", Dbl(std::nan("")), true, true},
        {"true object", kKFBooleanTrue, true, true},
        {"false object", kKFBooleanFalse, true, false},
        {"boxed point", QOValue::valueWithPoint(QOMakePoint(1, 1)), false, false},
    };
    for (const Case& c : cases) {
        bool value = true; // the preset must be written
        EXPECT_EQ(RV_TValueConverter::object_boolValue(c.object, &value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Numbers

TEST_F(ValueConversionTests, IntegerValue) {
    // Text must be a number from its first character to its last, so a leading blank or a trailing
    // unit fails the whole conversion and gives 0, not the digits read so far. Number objects are
    // cut toward zero: 3.9 gives 3 and -3.9 gives -3.
    struct Case {
        const char* name;
        KFTypeRef object;
        bool ok;
        int64_t value;
    } cases[] = {
        {"42", Str("42"), true, 42},
        {"-17", Str("-17"), true, -17},
        {"42abc", Str("42abc"), false, 0}, // a unit after the number
        {"abc", Str("abc"), false, 0},
        {" 42", Str(" 42"), false, 0}, // a blank before it
        {"empty", Str(""), false, 0},
        {"number 3.9", Dbl(3.9), true, 3},
        {"number -3.9", Dbl(-3.9), true, -3},
        {"int64 max", Int(std::numeric_limits<int64_t>::max()), true, std::numeric_limits<int64_t>::max()},
        {"true object", kKFBooleanTrue, true, 1},
        {"dictionary", Dict({}), false, 0},
        {"array", QOArray::array(), false, 0},
        {"null", nullptr, false, 0},
        {"placeholder", Placeholder(), false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a converter that returned without writing its result would be
        // caught, in the failing rows too.
        int64_t value = 99;
        EXPECT_EQ(RV_TValueConverter::object_sint64Value(c.object, &value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        value = 99;
        EXPECT_EQ(RV_TValueConverter::object_integerValue(c.object, &value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }

    // The 32-bit reader keeps the low half instead of refusing: 4294967297 is 2^32 + 1, so the
    // call succeeds with 1.
    int32_t low = 99;
    EXPECT_TRUE(RV_TValueConverter::object_sint32Value(Int(4294967297), &low));
    EXPECT_EQ(low, 1);
    EXPECT_TRUE(RV_TValueConverter::object_sint32Value(Int(-2), &low));
    EXPECT_EQ(low, -2);
    // The variable still holds -2 from the call before, so the 0 that follows shows that failure
    // overwrites it.
    EXPECT_FALSE(RV_TValueConverter::object_sint32Value(Str("x"), &low));
    EXPECT_EQ(low, 0);
}

TEST_F(ValueConversionTests, DoubleValue) {
    // The same whole-text rule as for integers: "1.5 pt" fails and gives 0, not 1.5.
    struct Case {
        const char* name;
        KFTypeRef object;
        bool ok;
        double value;
    } cases[] = {
        {"0.3", Str("0.3"), true, 0.3},
        {"-2.5", Str("-2.5"), true, -2.5},
        {"12", Str("12"), true, 12},
        {"12abc", Str("12abc"), false, 0},
        {"1.5 pt", Str("1.5 pt"), false, 0},
        {"empty", Str(""), false, 0},
        {"number 7", Int(7), true, 7},
        {"number 0.25", Dbl(0.25), true, 0.25},
        {"false object", kKFBooleanFalse, true, 0},
        {"placeholder", Placeholder(), false, 0},
        {"dictionary", Dict({}), false, 0},
    };
    for (const Case& c : cases) {
        double value = 99;
        EXPECT_EQ(RV_TValueConverter::object_doubleValue(c.object, &value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        float f = 99;
        EXPECT_EQ(RV_TValueConverter::object_floatValue(c.object, &f), c.ok) << c.name;
        // The expected value has to be narrowed as well: 0.3 as a float widens back to a slightly
        // different double, and the comparison would fail.
        EXPECT_EQ(f, float(c.value)) << c.name;
        QOFloat g = 99;
        EXPECT_EQ(RV_TValueConverter::object_gxFloatValue(c.object, &g), c.ok) << c.name;
        EXPECT_EQ(g, c.value) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Four-character codes

TEST_F(ValueConversionTests, FourCharCodeValue) {
    // The 32-bit two's complement pattern of -1000000, which is 4293967296 when read unsigned.
    const uint32_t minusMillion = uint32_t(int32_t(-1000000));
    // Text of exactly four characters is taken as the characters themselves, so "1234" is the code
    // '1234' and not the number. Longer text may carry escapes ("%20" for a blank, "%%" for a
    // percent sign) or be a decimal number up to 4294967295. Number objects are held to the signed
    // 32-bit range, so 4294967295 is accepted as text but refused as a number. Empty text succeeds
    // with 0, while text of three or five plain characters fails.
    struct Case {
        const char* name;
        KFTypeRef object;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"icnv", Str("icnv"), true, 'icnv'},
        {"Tsk%20", Str("Tsk%20"), true, 'Tsk '},
        {"%%%%ab", Str("%%%%ab"), true, '%%ab'},
        {"1768124022", Str("1768124022"), true, 'icnv'},
        {"1234 as characters", Str("1234"), true, '1234'},
        {"-1000000 text", Str("-1000000"), true, minusMillion},
        {"4294967295", Str("4294967295"), true, 0xFFFFFFFFu},
        {"4294967296", Str("4294967296"), false, 0},
        {"icn", Str("icn"), false, 0},
        {"icnvx", Str("icnvx"), false, 0},
        {"empty", Str(""), true, 0},
        {"number icnv", Int(1768124022), true, 'icnv'},
        {"number -1000000", Int(-1000000), true, minusMillion},
        {"number 4294967295", Int(4294967295), false, 0}, // outside the signed 32-bit range
        {"number int32 min", Int(std::numeric_limits<int32_t>::min()), true, 0x80000000u},
        {"null", nullptr, false, 0},
        {"placeholder", Placeholder(), false, 0},
        {"array", QOArray::array(), false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 99;
        EXPECT_EQ(RV_TValueConverter::object_fourCharCodeValue(c.object, &value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        // This form has no success flag: a failed conversion and empty text both come back as 0.
        EXPECT_EQ(TryConvertingToFourCharCode(c.object), c.value) << c.name;
    }
}

TEST_F(ValueConversionTests, BoxedCodesReadBackUnchanged) {
    // Codes that plain text could not carry unambiguously: blanks, percent signs, control bytes,
    // bytes above 0x7F, zero, all bits set, and four digits that might be mistaken for a number.
    // Boxing has to escape them so that the reader above restores the same 32 bits.
    const uint32_t codes[] = {'icnv',      'Tsk ',      '    ',      '%%%%', 'a%b%',      0x00010203u,
                              0x1F202122u, 0x7F7F7F7Fu, 0x80FFA0C1u, 0u,     0xFFFFFFFFu, '1234'};
    for (uint32_t code : codes) {
        TString text = BoxFourCharCode(code);
        uint32_t back = 0;
        EXPECT_TRUE(RV_TValueConverter::object_fourCharCodeValue(text.StringRef(), &back)) << text.c_str();
        EXPECT_EQ(back, code) << text.c_str();
    }
    EXPECT_EQ(BoxFourCharCode('icnv'), TString("icnv"));
    EXPECT_EQ(BoxFourCharCode('Tsk '), TString("Tsk%20"));
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST_F(ValueConversionTests, PointValue) {
    // Program text needs a comma followed by exactly one blank. A dictionary needs both keys to be
    // present, but a value that cannot be read counts as 0: with "h" as "x", y is 900 - 0 = 900,
    // whereas a missing "h" fails.
    struct Case {
        const char* name;
        KFTypeRef object;
        bool ok;
        QOPoint value;
    } cases[] = {
        {"geometry text", QOStringFromPoint(QOMakePoint(3, 4)), true, {3, 4}},
        {"geometry text with fractions", QOStringFromPoint(QOMakePoint(-1.5, 2.25)), true, {-1.5, 2.25}},
        {"program text", Str("3, 4"), true, {3, 4}},
        {"program text, negative", Str("-3, 4"), true, {-3, 4}},
        {"no blank", Str("3,4"), false, {}},
        {"two blanks", Str("3,  4"), false, {}},
        {"one number", Str("3"), false, {}},
        {"empty", Str(""), false, {}},
        {"boxed point", QOValue::valueWithPoint(QOMakePoint(5, 6)), true, {5, 6}},
        // Older scroll positions: x is "v", y is the screen height (900) minus "h".
        {"v and h", Dict({{KFSTR("v"), Int(10)}, {KFSTR("h"), Int(20)}}), true, {10, 880}},
        {"h unreadable", Dict({{KFSTR("v"), Int(10)}, {KFSTR("h"), Str("x")}}), true, {10, 900}},
        {"no h", Dict({{KFSTR("v"), Int(10)}}), false, {}},
        {"no v", Dict({{KFSTR("h"), Int(10)}}), false, {}},
        {"number", Int(3), true, {}}, // a number is a boxed value holding no geometry
        {"array", QOArray::array(), false, {}},
        {"null", nullptr, false, {}},
        {"placeholder", Placeholder(), false, {}},
    };
    for (const Case& c : cases) {
        // The preset differs from the zero point expected on failure, so a result left unwritten
        // shows up.
        QOPoint value{99, 99};
        EXPECT_EQ(RV_TValueConverter::object_pointValue(c.object, &value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(TryConvertingTo<QOPoint>(c.object), c.value) << c.name;
    }
}

TEST_F(ValueConversionTests, RectValue) {
    // A fractional and negative origin, so that the text form and the boxed form must both keep
    // signs and fractions.
    const QORect r = QOMakeRect(1.5, -2, 300, 200.25);
    // The four numbers of program text are two corners, not origin and size: "10, 20, 110, 220"
    // gives width 110 - 10 = 100 and height 220 - 20 = 200, with no flip. The dictionary form is
    // flipped: bottom 120 gives y = 900 - 120 = 780. All four sides must be present, but an
    // unreadable one counts as 0, so a bad left makes the width 60 - 0 = 60. Sides keep only their
    // low 16 bits: 65541 becomes 5 and 65576 becomes 40.
    struct Case {
        const char* name;
        KFTypeRef object;
        bool ok;
        QORect value;
    } cases[] = {
        {"geometry text", QOStringFromRect(r), true, r},
        {"program text", Str("10, 20, 110, 220"), true, QOMakeRect(10, 20, 100, 200)},
        {"program text, three numbers", Str("10, 20, 110"), false, {}},
        {"program text, no blanks", Str("10,20,110,220"), false, {}},
        {"empty", Str(""), false, {}},
        {"boxed rect", QOValue::valueWithRect(r), true, r},
        // A top-left screen rectangle, flipped against the 900-point screen: y = 900 - bottom.
        {"sides",
         Dict({{KFSTR("top"), Int(100)},
               {KFSTR("left"), Int(10)},
               {KFSTR("bottom"), Int(120)},
               {KFSTR("right"), Int(60)}}),
         true, QOMakeRect(10, 780, 50, 20)},
        {"sides as text and a bad one",
         Dict({{KFSTR("top"), Str("100")},
               {KFSTR("left"), Str("?")},
               {KFSTR("bottom"), Int(120)},
               {KFSTR("right"), Int(60)}}),
         true, QOMakeRect(0, 780, 60, 20)},
        {"sides truncated to 16 bits",
         Dict({{KFSTR("top"), Int(65536 + 5)},
               {KFSTR("left"), Int(0)},
               {KFSTR("bottom"), Int(15)},
               {KFSTR("right"), Int(65536 + 40)}}),
         true, QOMakeRect(0, 885, 40, 10)},
        {"no right",
         Dict({{KFSTR("top"), Int(1)}, {KFSTR("left"), Int(1)}, {KFSTR("bottom"), Int(2)}}),
         false,
         {}},
        {"null", nullptr, false, {}},
        {"placeholder", Placeholder(), false, {}},
        {"array", QOArray::array(), false, {}},
    };
    for (const Case& c : cases) {
        QORect value = QOMakeRect(9, 9, 9, 9);
        EXPECT_EQ(RV_TValueConverter::object_rectValue(c.object, &value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(TryConvertingTo<QORect>(c.object), c.value) << c.name;
    }
}

TEST_F(ValueConversionTests, SizeValue) {
    // Sizes are more lenient than points and rectangles: any text that is not empty succeeds, even
    // "wide", and the value is whatever QOSizeFromString makes of it. A dictionary is refused
    // here, although the same keys would make a point.
    struct Case {
        const char* name;
        KFTypeRef object;
        bool ok;
        QOSize value;
    } cases[] = {
        {"geometry text", QOStringFromSize(QOMakeSize(30, 40)), true, {30, 40}},
        {"a point's text", QOStringFromPoint(QOMakePoint(3, 4)), true, {3, 4}},
        {"any text", Str("wide"), true, QOSizeFromString(QOString::stringWithUTF8String("wide"))},
        {"empty", Str(""), false, {}},
        {"boxed size", QOValue::valueWithSize(QOMakeSize(7, 8)), true, {7, 8}},
        {"dictionary", Dict({{KFSTR("v"), Int(1)}, {KFSTR("h"), Int(2)}}), false, {}},
        {"null", nullptr, false, {}},
        {"placeholder", Placeholder(), false, {}},
    };
    for (const Case& c : cases) {
        QOSize value{9, 9};
        EXPECT_EQ(RV_TValueConverter::object_sizeValue(c.object, &value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_F(ValueConversionTests, ScreenRectangleWithoutAScreenFlipsAgainstZero) {
    // With no screen the height to flip against is 0, so a bottom of 120 gives y = 0 - 120 = -120.
    // The SVRect sides are in the order top, left, bottom, right.
    QOScreen::setScreens(nullptr);
    EXPECT_EQ(QORectFromSVRect(SVRect{100, 10, 120, 60}), QOMakeRect(10, -120, 50, 20));
    // The span of two 16-bit sides can exceed 16 bits.
    EXPECT_EQ(QORectFromSVRect(SVRect{-30000, -30000, 30000, 30000}),
              QOMakeRect(-30000, -30000, 60000, 60000));
}

// ---------------------------------------------------------------------------------------------
// Text

TEST_F(ValueConversionTests, StringValue) {
    // The expected texts for booleans and for the array come from SetFromKFTypeRef, so the
    // converter is held to the same wording as TString itself.
    TString yes, no, joined;
    yes.SetFromKFTypeRef(kKFBooleanTrue);
    no.SetFromKFTypeRef(kKFBooleanFalse);
    KFTypeRef mixed = QOArray::arrayWithObjects({Str("a"), Int(1), Str("b")});
    joined.SetFromKFTypeRef(mixed);
    // Numbers are written in a short form: 104.55f widened to double is about 104.550003, yet the
    // text must be "104.55", and a whole float has no decimal point. Dictionaries and boxed
    // geometry have no text form and fail with an empty string.
    struct Case {
        const char* name;
        KFTypeRef object;
        bool ok;
        TString value;
    } cases[] = {
        {"string", Str("Date Last Opened"), true, TString("Date Last Opened")},
        {"integer", Int(668), true, TString("668")},
        {"negative integer", Int(-1), true, TString("-1")},
        {"float", Dbl(0.3), true, TString("0.3")},
        {"float widened", Dbl(double(104.55f)), true, TString("104.55")},
        {"whole float", Dbl(1), true, TString("1")},
        {"true object", kKFBooleanTrue, true, yes},
        {"false object", kKFBooleanFalse, true, no},
        {"array", mixed, true, joined},
        {"dictionary", Dict({{KFSTR("a"), Str("b")}}), false, TString()},
        {"boxed point", QOValue::valueWithPoint(QOMakePoint(1, 2)), false, TString()},
        {"null", nullptr, false, TString()},
        {"placeholder", Placeholder(), false, TString()},
    };
    for (const Case& c : cases) {
        TString value("preset");
        EXPECT_EQ(RV_TValueConverter::object_stringValue(c.object, &value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(TryConvertingTo<TString>(c.object), c.value) << c.name;
        // Asking for the string object goes through TString here, so whatever a failure returns
        // has to compare equal to the empty string.
        EXPECT_EQ(TString(TryConvertingTo<QOString*>(c.object)), c.value) << c.name;
    }
    EXPECT_EQ(yes, TString("Yes"));
    EXPECT_EQ(joined, TString("a, b")); // the element that is not a string is left out
}

// ---------------------------------------------------------------------------------------------
// TryConvertingTo, Box and Unbox

TEST_F(ValueConversionTests, TryConvertingToGivesThePresetOrTheFallbackOnFailure) {
    // 65537 is 65536 + 1, so keeping the low 16 bits leaves 1; the value is not clamped to 65535.
    EXPECT_EQ(TryConvertingTo<uint16_t>(Int(65537)), 1u);
    EXPECT_EQ(TryConvertingTo<uint16_t>(Str("x")), 0u);
    // The second argument is the fallback and also fixes the target type, double here. It replaces
    // the zero that a failed conversion would otherwise give.
    EXPECT_EQ(TryConvertingTo(Str("abc"), 2.5), 2.5);
    EXPECT_EQ(TryConvertingTo(Str("1.25"), 2.5), 1.25);
    EXPECT_EQ(TryConvertingTo<double>(Str("abc")), 0);
    EXPECT_EQ(TryConvertingTo<bool>(nullptr, true), true);
    EXPECT_EQ(TryConvertingTo<bool>(Str("off"), true), false); // converted, so no fallback
    EXPECT_EQ(TryConvertingTo<bool>(Str("on")), true);
    EXPECT_EQ(TryConvertingTo<int64_t>(Str("12abc"), 7), 7);
    EXPECT_EQ(TryConvertingTo<int64_t>(Placeholder(), 7), 7);
    EXPECT_EQ(TryConvertingTo<int64_t>(Str("-12")), -12);
    // A negative number wraps when read as unsigned, so -1 becomes the value with all 64 bits set.
    EXPECT_EQ(TryConvertingTo<uint64_t>(Int(-1)), std::numeric_limits<uint64_t>::max());
}

TEST_F(ValueConversionTests, BoxAndUnbox) {
    bool b = false;
    EXPECT_TRUE(RV_TValueConverter::object_boolValue(Box(true), &b));
    EXPECT_TRUE(b);
    // Compares pointers: boxing a boolean must give the shared constant object, not a new number
    // that merely equals it.
    EXPECT_EQ(Box(false), kKFBooleanFalse);
    EXPECT_EQ(Unbox<QOPoint>(Box(QOMakePoint(-1, 2.5))), QOMakePoint(-1, 2.5));
    EXPECT_EQ(Unbox<QORect>(Box(QOMakeRect(1, 2, 3, 4))), QOMakeRect(1, 2, 3, 4));

    // The fallback of Unbox covers nullptr only. An object of the wrong kind gives the zero value
    // even when a fallback was passed, unlike TryConvertingTo, which returns 7 for the
    // placeholder.
    EXPECT_EQ(Unbox<long long>(nullptr, 7), 7);
    EXPECT_EQ(Unbox<long long>(Placeholder(), 7), 0); // the placeholder is not null: no fallback
    // All 64 bits set, read as a signed number, is -1.
    EXPECT_EQ(Unbox<long long>(QONumber::numberWithUnsignedLongLong(0xFFFFFFFFFFFFFFFFull)), -1);
    EXPECT_EQ(Unbox<long>(Int(-5), 7), -5);
    EXPECT_EQ(Unbox<bool>(nullptr, true), true);
    EXPECT_EQ(Unbox<bool>(kKFBooleanTrue), true);
    EXPECT_EQ(Unbox<double>(Dbl(0.5), 1), 0.5);
    EXPECT_EQ(Unbox<float>(Dbl(0.5)), 0.5f);
    EXPECT_EQ(Unbox<unsigned long>(Int(9)), 9u);

    TString fallback("kept");
    EXPECT_EQ(Unbox<TString>(nullptr, std::move(fallback)), TString("kept"));
    EXPECT_EQ(Unbox<TString>(Str("text"), TString("unused")), TString("text"));
    EXPECT_EQ(Unbox<TString>(nullptr), TString());
    KFTypeRef s = Str("same");
    // Unboxing to the object type hands back the very same pointer, not a copy.
    EXPECT_EQ(Unbox<QOString*>(s), s);

    // A stored object of another kind reads as nothing, never as a misread object.
    EXPECT_EQ(Unbox<long>(Str("12")), 0);
    EXPECT_EQ(Unbox<double>(QOArray::array()), 0);
    // Unbox does not parse text: object_boolValue reads the same "YES" as true, but a string is
    // not a boolean object, so the answer here is false.
    EXPECT_EQ(Unbox<bool>(Str("YES")), false);
    EXPECT_EQ(Unbox<TString>(Int(3)), TString());
    EXPECT_EQ(Unbox<QOString*>(Int(3)), nullptr);
    EXPECT_EQ(Unbox<QOImage*>(Str("image")), nullptr);
    // The point converter reports success for a number with a zero point; Unbox reaches the same
    // zero point without any flag.
    EXPECT_EQ(Unbox<QOPoint>(Int(3)), QOPoint{});
}

} // namespace
