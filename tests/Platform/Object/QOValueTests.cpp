/*
 * Pins down how boxed numbers, booleans and geometry values convert, compare, hash and turn into
 * text. The number tests go from the stored width through lossy and exact conversions to equality
 * across widths, where equal values must also have equal hashes. The geometry tests run as round
 * trips: a writer makes the text, the matching reader parses it, and SameReading judges the result
 * where NaN or the sign of zero matters. Tables of cases carry most of the rules, with a trace
 * that names the failing row.
 */
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Type = QONumber::Type;

TEST(QONumberWidths, KindAndWidthAreKept) {
    QOAutoreleasePool pool;
    // The type follows the factory, not the size of the value: 7 is kSInt32 from numberWithInt and
    // kSInt64 from numberWithLongLong.
    EXPECT_EQ(QONumber::numberWithShort(-3)->numberType(), Type::kSInt16);
    EXPECT_EQ(QONumber::numberWithInt(7)->numberType(), Type::kSInt32);
    EXPECT_EQ(QONumber::numberWithLongLong(7)->numberType(), Type::kSInt64);
    EXPECT_EQ(QONumber::numberWithUnsignedLongLong(UINT64_MAX)->unsignedLongLongValue(), UINT64_MAX);
    EXPECT_EQ(QONumber::numberWithFloat(0.5f)->numberType(), Type::kFloat32);
    EXPECT_TRUE(QONumber::numberWithDouble(0.5)->isFloatType());
    EXPECT_FALSE(QONumber::numberWithLongLong(1)->isFloatType());
}

TEST(QONumberReadings, ConversionsTruncateAndSaturate) {
    QOAutoreleasePool pool;
    struct Case {
        double d;
        int64_t asInt;
        uint64_t asUInt;
        bool asBool;
    };
    // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. A negative value read as
    // unsigned has the bits of the signed reading: -2.9 gives 2^64 - 2, and -1e30, which saturates
    // at INT64_MIN, gives 2^63. NaN reads as 0 in both integer forms and yet as true.
    const Case cases[] = {
        {2.9, 2, 2, true},
        {-2.9, -2, static_cast<uint64_t>(-2), true},
        {0.0, 0, 0, false},
        {1e30, INT64_MAX, UINT64_MAX, true},
        {-1e30, INT64_MIN, static_cast<uint64_t>(INT64_MIN), true},
        {std::nan(""), 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        QONumber* n = QONumber::numberWithDouble(c.d);
        EXPECT_EQ(n->longLongValue(), c.asInt);
        EXPECT_EQ(n->unsignedLongLongValue(), c.asUInt);
        EXPECT_EQ(n->boolValue(), c.asBool);
    }
    EXPECT_EQ(QONumber::numberWithUnsignedLongLong(UINT64_MAX)->longLongValue(), -1); // wraps like C
    EXPECT_DOUBLE_EQ(QONumber::numberWithInt(-5)->doubleValue(), -5.0);
}

TEST(QONumberExact, ConversionAnswersWhetherNothingWasLost) {
    QOAutoreleasePool pool;
    struct Case {
        QONumber* n;
        Type target;
        bool exact;
    };
    // The rows sit on the edges of each type. 2^63 is one past INT64_MAX but fits the unsigned
    // type. 2^53 + 1 and 16777217 (2^24 + 1) are the first whole numbers that a double and a float
    // can't hold. INT64_MAX as a double would round up to 2^63, so it isn't exact either. 0.1f
    // widens to a double without loss, although the double 0.1 doesn't narrow to a float.
    const Case cases[] = {
        {QONumber::numberWithLongLong(32767), Type::kSInt16, true},
        {QONumber::numberWithLongLong(32768), Type::kSInt16, false},
        {QONumber::numberWithLongLong(-1), Type::kUInt64, false},
        {QONumber::numberWithUnsignedLongLong(1ull << 63), Type::kSInt64, false},
        {QONumber::numberWithUnsignedLongLong(1ull << 63), Type::kUInt64, true},
        {QONumber::numberWithDouble(3.0), Type::kSInt32, true},
        {QONumber::numberWithDouble(3.5), Type::kSInt32, false},
        {QONumber::numberWithDouble(std::nan("")), Type::kSInt64, false},
        {QONumber::numberWithDouble(9223372036854775808.0), Type::kSInt64, false}, // 2^63
        {QONumber::numberWithDouble(9223372036854775808.0), Type::kUInt64, true},
        {QONumber::numberWithLongLong((1ll << 53) + 1), Type::kFloat64, false},
        {QONumber::numberWithLongLong(1ll << 53), Type::kFloat64, true},
        {QONumber::numberWithLongLong(INT64_MAX), Type::kFloat64, false},
        {QONumber::numberWithDouble(0.1), Type::kFloat32, false},
        {QONumber::numberWithDouble(0.5), Type::kFloat32, true},
        {QONumber::numberWithInt(16777217), Type::kFloat32, false},
        {QONumber::numberWithFloat(0.1f), Type::kFloat64, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Eight bytes with 8-byte alignment hold the widest target, so one buffer serves every
        // row.
        alignas(8) unsigned char out[8] = {};
        EXPECT_EQ(cases[i].n->getValue_exact(cases[i].target, out), cases[i].exact);
    }
    int16_t s = 0;
    // An integer source keeps its low 16 bits: 40000 - 65536 = -25536 is what lands in s. The
    // floating source below is clamped to the range of the target instead.
    EXPECT_FALSE(QONumber::numberWithLongLong(40000)->getValue_exact(Type::kSInt16, &s));
    EXPECT_EQ(s, static_cast<int16_t>(40000)); // still written, as a C conversion would
    int32_t i32 = 0;
    EXPECT_FALSE(QONumber::numberWithDouble(1e20)->getValue_exact(Type::kSInt32, &i32));
    EXPECT_EQ(i32, INT32_MAX); // a floating value saturates
}

TEST(QONumberEquality, EqualAcrossWidthsWithEqualHashes) {
    QOAutoreleasePool pool;
    QONumber* forms[] = {QONumber::numberWithShort(3),    QONumber::numberWithInt(3),
                         QONumber::numberWithLongLong(3), QONumber::numberWithUnsignedLongLong(3),
                         QONumber::numberWithFloat(3.0f), QONumber::numberWithDouble(3.0)};
    // Each form meets all six, itself included, so equality is checked in both directions. The
    // hashes must agree as well, or equal keys of different widths would miss each other in a hash
    // table.
    for (QONumber* a : forms)
        for (QONumber* b : forms) {
            EXPECT_TRUE(a->isEqual(b));
            EXPECT_EQ(a->hash(), b->hash());
        }
    // The comparison may not cut 3.5 down to the integer type of the other side, or the two would
    // be equal.
    EXPECT_FALSE(QONumber::numberWithDouble(3.5)->isEqual(QONumber::numberWithInt(3)));
    // The two zeros differ in their sign bit, so a hash taken from the raw bits would break the
    // rule that equal values hash alike.
    EXPECT_TRUE(QONumber::numberWithDouble(0.0)->isEqual(QONumber::numberWithDouble(-0.0)));
    EXPECT_EQ(QONumber::numberWithDouble(0.0)->hash(), QONumber::numberWithDouble(-0.0)->hash());
    // Large values that a double cannot tell apart stay apart as integers.
    EXPECT_FALSE(QONumber::numberWithLongLong((1ll << 53) + 1)
                     ->isEqual(QONumber::numberWithDouble(9007199254740992.0)));
    // Both numbers have the same 64 bits, all ones. Signedness has to take part in the comparison,
    // and the ordering check that follows puts -1 below UINT64_MAX for the same reason.
    EXPECT_FALSE(QONumber::numberWithUnsignedLongLong(UINT64_MAX)->isEqual(QONumber::numberWithLongLong(-1)));
    EXPECT_EQ(QONumber::numberWithLongLong(-1)->compare(QONumber::numberWithUnsignedLongLong(UINT64_MAX)),
              -1);
    // Mixed kinds are ordered by their real values in both directions; with 2.5 cut to 2 these two
    // calls would answer 0.
    EXPECT_EQ(QONumber::numberWithDouble(2.5)->compare(QONumber::numberWithInt(2)), 1);
    EXPECT_EQ(QONumber::numberWithInt(2)->compare(QONumber::numberWithDouble(2.5)), -1);
}

TEST(QOBooleanIdentity, SharedBooleansNeverEqualNumbers) {
    QOAutoreleasePool pool;
    QOBoolean* t = QOBoolean::True();
    // A pointer comparison: boxing a bool gives the shared object rather than a new number.
    EXPECT_EQ(QONumber::numberWithBool(true), t);
    EXPECT_TRUE(t->isImmortal());
    EXPECT_TRUE(t->isKindOfClass(QONumber::Class()));    // a boolean is a kind of number...
    EXPECT_EQ(t->qoClass()->typeID(), kKFTypeIDBoolean); // ...with a type id of its own
    EXPECT_EQ(QONumber::numberWithInt(1)->qoClass()->typeID(), kKFTypeIDNumber);
    // Read as numbers the booleans are 1 and 0, even though isEqual keeps them apart from those
    // numbers.
    EXPECT_EQ(t->longLongValue(), 1);
    EXPECT_EQ(QOBoolean::False()->doubleValue(), 0.0);
    // Neither direction of equality crosses between booleans and numbers.
    EXPECT_FALSE(t->isEqual(QONumber::numberWithInt(1)));
    EXPECT_FALSE(QONumber::numberWithInt(1)->isEqual(t));
    EXPECT_FALSE(QONumber::numberWithInt(0)->isEqual(QOBoolean::False()));
    EXPECT_FALSE(t->isEqual(QOBoolean::False()));
    // Creation by class name has to fail with null. Callers can compare booleans by pointer as
    // long as there are just the two shared objects.
    EXPECT_EQ(QOClass::Lookup("QOBoolean")->createInstance(), nullptr); // no third boolean
    // "Equals false" in a conversion is numeric: a zero number reads as false.
    EXPECT_FALSE(QONumber::numberWithInt(0)->boolValue());
}

TEST(QONumberText, DescriptionsReadBack) {
    QOAutoreleasePool pool;
    EXPECT_EQ(QONumber::numberWithInt(668)->stringValue()->utf8(), "668");
    EXPECT_EQ(QONumber::numberWithDouble(0.3)->stringValue()->utf8(), "0.3");
    // Widened to a double, 0.3f would print as 0.30000001192092896, so the text has to be made at
    // float width.
    EXPECT_EQ(QONumber::numberWithFloat(0.3f)->stringValue()->utf8(), "0.3");
    // The magnitude of INT64_MIN doesn't fit a signed 64-bit integer, so a writer that negates
    // first and prints afterwards would overflow here.
    EXPECT_EQ(QONumber::numberWithLongLong(INT64_MIN)->description()->utf8(), "-9223372036854775808");
    EXPECT_EQ(QONumber::numberWithUnsignedLongLong(UINT64_MAX)->description()->utf8(),
              "18446744073709551615");
    // A whole double is written without a decimal point, so the text doesn't tell which kind of
    // number it came from.
    EXPECT_EQ(QONumber::numberWithDouble(2.0)->description()->utf8(), "2");
    EXPECT_EQ(QOBoolean::True()->description()->utf8(), "true");
}

TEST(QOValueBoxes, GeometryKindsCompareByKindAndValue) {
    QOAutoreleasePool pool;
    QOValue* p = QOValue::valueWithPoint({3, 4});
    QOValue* s = QOValue::valueWithSize({3, 4});
    EXPECT_TRUE(p->isEqual(QOValue::valueWithPoint({3, 4})));
    EXPECT_EQ(p->hash(), QOValue::valueWithPoint({3, 4})->hash());
    EXPECT_FALSE(p->isEqual(s)); // same numbers, another kind
    EXPECT_FALSE(p->isEqual(QONumber::numberWithInt(3)));
    EXPECT_FALSE(QONumber::numberWithInt(3)->isEqual(p));
    QORect r = QOMakeRect(1, 2, 3, 4);
    EXPECT_EQ(QOValue::valueWithRect(r)->rectValue(), r);
    // A rectangle box also answers sizeValue, with the size part {3, 4} and not the origin.
    EXPECT_EQ(QOValue::valueWithRect(r)->sizeValue(), QOMakeSize(3, 4));
    EXPECT_EQ(QOValue::valueWithRange({5, 6})->rangeValue(), QOMakeRange(5, 6));
    QOEdgeInsets e{1, 2, 3, 4};
    EXPECT_EQ(QOValue::valueWithEdgeInsets(e)->edgeInsetsValue(), e);
    EXPECT_EQ(QOValue::valueWithRect(r)->description()->utf8(), "{{1, 2}, {3, 4}}");
}

TEST(QOGeometryText, WritersAndLenientReaders) {
    QOAutoreleasePool pool;
    EXPECT_EQ(QOStringFromPoint({3, 4})->utf8(), "{3, 4}");
    EXPECT_EQ(QOStringFromSize({2.5, -1})->utf8(), "{2.5, -1}");
    EXPECT_EQ(QOStringFromRect(QOMakeRect(10, 20, 100, 200))->utf8(), "{{10, 20}, {100, 200}}");

    auto str = [](const char* t) { return QOString::stringWithUTF8String(t); };
    struct PointCase {
        const char* text;
        QOPoint expected;
    };
    // The reader takes the numbers in the order they appear and passes over braces, commas, spaces
    // and other letters. A point uses the first two, so "{{1, 2}, {3, 4}}" gives {1, 2}, and a
    // number that is missing counts as 0, so "5" gives {5, 0}.
    const PointCase points[] = {
        {"{3, 4}", {3, 4}},
        {"{3,4}", {3, 4}},
        {" { -1.5 , 2e2 } ", {-1.5, 200}},
        {"{.5, +7}", {0.5, 7}},
        {"5", {5, 0}},
        {"", {0, 0}},
        {"junk", {0, 0}},
        {"{{1, 2}, {3, 4}}", {1, 2}},
        {"x=3 y=4", {3, 4}},
    };
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QOPointFromString(str(c.text)), c.expected);
    }
    EXPECT_EQ(QOSizeFromString(str("{3, 4}")), QOMakeSize(3, 4)); // a point text reads as a size
    EXPECT_EQ(QOSizeFromString(str("anything")), QOMakeSize(0, 0));
    EXPECT_EQ(QORectFromString(str("{{1, 2}, {3}}")), QOMakeRect(1, 2, 3, 0)); // missing numbers are 0
    EXPECT_EQ(QOPointFromString(nullptr), QOMakePoint(0, 0));
    // Every writer's text reads back exactly.
    const QORect samples[] = {QOMakeRect(0.1, -2.75, 1e-3, 123456789.125), QOMakeRect(-0.5, 1e21, 3, 4)};
    // The comparison is exact, with no tolerance. A writer that rounds 0.1 or 123456789.125 to too
    // few digits would fail, and so would a reader that can't take the form chosen for 1e21.
    for (const QORect& r : samples) {
        EXPECT_EQ(QORectFromString(QOStringFromRect(r)), r);
        EXPECT_EQ(QOPointFromString(QOStringFromPoint(r.origin)), r.origin);
        EXPECT_EQ(QOSizeFromString(QOStringFromSize(r.size)), r.size);
    }
}

// The same value, or both not a number; zeros keep their sign.
bool SameReading(double read, double written) {
    // NaN is unequal even to itself, so it has to be dealt with before the comparison below.
    if (std::isnan(written)) return std::isnan(read);
    // 0.0 == -0.0 is true, so the sign bits are compared separately.
    return read == written && std::signbit(read) == std::signbit(written);
}

TEST(QOGeometryText, EveryValueTheWritersWriteReadsBack) {
    QOAutoreleasePool pool;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // 1e-310 and denorm_min() lie below min(), the smallest normal double, but can still be
    // represented. They must come back unchanged and not as 0.
    const double values[] = {
        kInf,
        -kInf,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        1e-310,
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        1e300,
        -0.0,
        0.1,
    };
    // Each value in every place of a rectangle, beside ordinary neighbours, so that a value the
    // reader skips or splits shows as a shifted neighbour.
    for (double v : values) {
        // With v in place 1, a reader that skipped it would give y = 3, width = 4 and height = 0
        // instead of v, 3 and 4.
        for (int place = 0; place < 4; ++place) {
            double parts[4] = {1, 2, 3, 4};
            parts[place] = v;
            QORect r = QOMakeRect(parts[0], parts[1], parts[2], parts[3]);
            QOString* text = QOStringFromRect(r);
            SCOPED_TRACE(text->utf8());
            QORect read = QORectFromString(text);
            // The fields go back into the order of parts, so that index k means the same place on
            // both sides.
            const double got[4] = {read.origin.x, read.origin.y, read.size.width, read.size.height};
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(SameReading(got[k], parts[k])) << "place " << k << " read " << got[k];
            // Points and sizes have writers and readers of their own; v comes first in the point
            // and last in the size, which covers both sides of the comma.
            QOPoint p = QOPointFromString(QOStringFromPoint({v, 2}));
            EXPECT_TRUE(SameReading(p.x, v) && p.y == 2);
            QOSize s = QOSizeFromString(QOStringFromSize({1, v}));
            EXPECT_TRUE(s.width == 1 && SameReading(s.height, v));
        }
    }
}

TEST(QOGeometryText, NumbersBeyondADoubleAndSpecialWords) {
    QOAutoreleasePool pool;
    auto str = [](const char* t) { return QOString::stringWithUTF8String(t); };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double x, y;
    };
    // The exponent alone doesn't decide the result. 0.000001e-320 is 1e-326, below the smallest
    // double of about 4.9e-324, so it becomes 0, while 1000000e-310 is 1e-304 and is kept. A word
    // that is turned down takes no place: in "{info, 5}" the 5 becomes x and the missing y is 0.
    const Case cases[] = {
        {"{1e-400, 2}", 0, 2},                   // too small: zero, not infinity
        {"{-1e-400, 2}", -0.0, 2},               //
        {"{0.000001e-320, 2}", 0, 2},            // too small once the digits are counted
        {"{1000000e-310, 2}", 1e-304, 2},        // representable after all
        {"{1e400, -1e400}", kInf, -kInf},        // too large: infinity
        {"{123456e99999999999999, 2}", kInf, 2}, // an exponent beyond any integer
        {"{1e-99999999999999, 2}", 0, 2},        //
        {"{INF, Infinity}", kInf, kInf},         // any case, either spelling
        {"{info, 5}", 5, 0},                     // words that only begin like one are not numbers
        {"{xinf, nano, 6}", 6, 0},               //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QOPoint p = QOPointFromString(str(c.text));
        // SameReading is used because -1e-400 has to come back as -0.0, which a plain comparison
        // would accept as 0 too.
        EXPECT_TRUE(SameReading(p.x, c.x)) << p.x;
        EXPECT_TRUE(SameReading(p.y, c.y)) << p.y;
    }
    // In a rectangle "inf" has to fill the place of x; were it skipped, 2, 3 and 4 would each move
    // one place forward.
    QORect r = QORectFromString(str("{{inf, 2}, {3, 4}}"));
    EXPECT_EQ(r.origin.x, kInf);
    EXPECT_EQ(r.origin.y, 2);
    EXPECT_EQ(r.size.width, 3);
    EXPECT_EQ(r.size.height, 4);
}

} // namespace
