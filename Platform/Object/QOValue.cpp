/*
 * Boxes geometry and numbers as objects that can be compared, hashed and printed. The static
 * makers create an object, run an initialiser that records the kind and fills one member of a
 * union, and hand the result to the autorelease pool. Readings look at the recorded kind or type
 * before they touch the union, and answer a zero value or a converted one when it does not match.
 * Equality and hashing are written as a pair: numbers that compare equal across widths also hash
 * alike. Booleans stand apart, as two shared objects that equal no ordinary number.
 */
#include "Platform/Object/QOValue.h"

#include "Platform/Object/QOString.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

QO_DEFINE_CLASS_META(QOValue, QOObject, QOClass, kKFTypeIDValue)
QO_END_CLASS

QO_DEFINE_CLASS_META(QONumber, QOValue, QOClass, kKFTypeIDNumber)
QO_END_CLASS

QO_DEFINE_CLASS_META(QOBoolean, QONumber, QOClass, kKFTypeIDBoolean)
QO_END_CLASS

namespace {

// Passes the reference that came with `new` to the pool, so a caller that wants to keep the object
// must retain it. The cast restores the static type, which autorelease does not keep.
template <class T> T* Pooled(T* o) {
    return static_cast<T*>(o->autorelease());
}

inline size_t HashBits(const void* p, size_t n) {
    return std::hash<std::string_view>()(std::string_view(static_cast<const char*>(p), n));
}

// Needed because isEqual compares with ==, for which the two zeros are the same; boxes that are
// equal must not hash differently.
inline size_t HashDouble(double d) {
    if (d == 0) d = 0; // -0 and +0 are equal
    return std::hash<double>()(d);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QOValue

QOValue* QOValue::valueWithPoint(QOPoint p) {
    return Pooled((new QOValue)->initWithPoint(p));
}
QOValue* QOValue::valueWithSize(QOSize s) {
    return Pooled((new QOValue)->initWithSize(s));
}
QOValue* QOValue::valueWithRect(QORect r) {
    return Pooled((new QOValue)->initWithRect(r));
}
QOValue* QOValue::valueWithEdgeInsets(QOEdgeInsets e) {
    return Pooled((new QOValue)->initWithEdgeInsets(e));
}
QOValue* QOValue::valueWithRange(QORange r) {
    return Pooled((new QOValue)->initWithRange(r));
}

// The geometry initialisers set the kind together with the union member it selects: f for the
// floating kinds, u for ranges. A point or size leaves f[2] and f[3] at the zeros they got on
// construction, and hash() counts on that.
QOValue* QOValue::initWithPoint(QOPoint p) {
    fKind = Kind::kPoint;
    fGeom.f[0] = p.x, fGeom.f[1] = p.y;
    return this;
}

QOValue* QOValue::initWithSize(QOSize s) {
    fKind = Kind::kSize;
    fGeom.f[0] = s.width, fGeom.f[1] = s.height;
    return this;
}

QOValue* QOValue::initWithRect(QORect r) {
    fKind = Kind::kRect;
    fGeom.f[0] = r.origin.x, fGeom.f[1] = r.origin.y, fGeom.f[2] = r.size.width, fGeom.f[3] = r.size.height;
    return this;
}

QOValue* QOValue::initWithEdgeInsets(QOEdgeInsets e) {
    fKind = Kind::kEdgeInsets;
    fGeom.f[0] = e.top, fGeom.f[1] = e.left, fGeom.f[2] = e.bottom, fGeom.f[3] = e.right;
    return this;
}

QOValue* QOValue::initWithRange(QORange r) {
    fKind = Kind::kRange;
    fGeom.u[0] = r.location, fGeom.u[1] = r.length;
    return this;
}

QOPoint QOValue::pointValue() const {
    if (fKind == Kind::kPoint || fKind == Kind::kSize || fKind == Kind::kRect)
        return {fGeom.f[0], fGeom.f[1]};
    return {};
}

QOSize QOValue::sizeValue() const {
    if (fKind == Kind::kPoint || fKind == Kind::kSize) return {fGeom.f[0], fGeom.f[1]};
    if (fKind == Kind::kRect) return {fGeom.f[2], fGeom.f[3]};
    return {};
}

// Unlike pointValue and sizeValue, this does no cross-reading: a point or a size gives the zero
// rectangle, not one with a part filled in.
QORect QOValue::rectValue() const {
    if (fKind == Kind::kRect) return {{fGeom.f[0], fGeom.f[1]}, {fGeom.f[2], fGeom.f[3]}};
    return {};
}

QOEdgeInsets QOValue::edgeInsetsValue() const {
    if (fKind == Kind::kEdgeInsets) return {fGeom.f[0], fGeom.f[1], fGeom.f[2], fGeom.f[3]};
    return {};
}

QORange QOValue::rangeValue() const {
    if (fKind == Kind::kRange) return {fGeom.u[0], fGeom.u[1]};
    return {};
}

bool QOValue::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOValue::Class())) return false;
    auto* v = static_cast<const QOValue*>(other);
    // The kinds must match, so a point {1, 2} and a size {1, 2} are unequal even though each reads
    // as the other. Numbers keep their value outside fGeom and are compared in QONumber::isEqual,
    // so this method never calls two distinct ones equal.
    if (v->fKind != fKind || fKind == Kind::kNumber) return false;
    switch (fKind) {
    case Kind::kRange:
        return fGeom.u[0] == v->fGeom.u[0] && fGeom.u[1] == v->fGeom.u[1];
    case Kind::kPoint:
    case Kind::kSize:
        return fGeom.f[0] == v->fGeom.f[0] && fGeom.f[1] == v->fGeom.f[1];
    case Kind::kNone:
        return true;
    default:
        // Rectangles and edge insets use all four slots. The comparison is exact, so a NaN in any
        // slot makes two separate boxes unequal.
        for (int k = 0; k < 4; ++k)
            if (fGeom.f[k] != v->fGeom.f[k]) return false;
        return true;
    }
}

size_t QOValue::hash() const {
    // A range is hashed as raw bytes because its two integers have one bit pattern for each value.
    // Floats cannot be treated so, as -0 and +0 are equal but differ in bits.
    if (fKind == Kind::kRange) return HashBits(fGeom.u, sizeof fGeom.u);
    // The kind is the seed, which makes it likely that a point and a size with the same numbers
    // hash differently. All four slots go in, including the zeros a point or size does not use.
    size_t h = static_cast<size_t>(fKind);
    for (QOFloat f : fGeom.f)
        h = h * 31 + HashDouble(f);
    return h;
}

QOString* QOValue::description() const {
    switch (fKind) {
    case Kind::kPoint:
        return QOStringFromPoint(pointValue());
    case Kind::kSize:
        return QOStringFromSize(sizeValue());
    case Kind::kRect:
        return QOStringFromRect(rectValue());
    case Kind::kEdgeInsets:
    case Kind::kRange: {
        char text[160];
        int n = fKind == Kind::kRange ? std::snprintf(text, sizeof text, "{%lu, %lu}", fGeom.u[0], fGeom.u[1])
                                      : std::snprintf(text, sizeof text, "{%g, %g, %g, %g}", fGeom.f[0],
                                                      fGeom.f[1], fGeom.f[2], fGeom.f[3]);
        // snprintf answers the length the full text would have had, or a negative number on
        // failure. The clamp keeps the count inside the buffer, and a failure gives an empty text.
        QOString* s = QOString::newWithUTF8(text, n > 0 ? std::min<size_t>(n, sizeof text - 1) : 0);
        return s ? Pooled(s) : QOString::emptyString();
    }
    default:
        return QOObject::description();
    }
}

// ---------------------------------------------------------------------------------------------
// QONumber

namespace {

constexpr double kTwo63 = 9223372036854775808.0;  // 2^63
constexpr double kTwo64 = 18446744073709551616.0; // 2^64

// C-like truncation that saturates instead of being undefined.
int64_t SaturatingInt64(double d) {
    if (std::isnan(d)) return 0;
    // The largest int64_t, 2^63 - 1, has no exact double and would round up to 2^63. Testing >=
    // 2^63 therefore catches each value too big for the cast below, while -2^63 is exact, fits,
    // and is let through by the strict test.
    if (d >= kTwo63) return std::numeric_limits<int64_t>::max();
    if (d < -kTwo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

uint64_t SaturatingUInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= kTwo64) return std::numeric_limits<uint64_t>::max();
    // Values of -1 or less go through the signed conversion and keep its bits, so -1.5 truncates
    // to -1 and gives 2^64 - 1, just as a stored integer -1 does when read as unsigned. Values
    // between -1 and 0 truncate to 0.
    if (d <= -1) return static_cast<uint64_t>(SaturatingInt64(d));
    if (d < 0) return 0;
    return static_cast<uint64_t>(d);
}

// kBoolean counts as integral too: its 0 or 1 is kept in fNum.i, so the integer paths serve
// booleans without a case of their own.
bool IsIntegral(QONumber::Type t) {
    return t != QONumber::Type::kFloat32 && t != QONumber::Type::kFloat64;
}

template <class T> bool FitsSigned(__int128 v) {
    return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}

// Compares an integer with a double exactly (neither is NaN).
int CompareIntDouble(__int128 i, double d) {
    // The integers passed in come from 64-bit storage or limits, signed or unsigned, so a double
    // beyond these bounds settles the order at once. The tests also take care of the infinities,
    // which could not be cast to an integer.
    if (d >= kTwo64) return -1;
    if (d < -kTwo64) return 1;
    double t = std::trunc(d);
    __int128 ti = static_cast<__int128>(t);
    if (i != ti) return i < ti ? -1 : 1;
    // The whole parts are equal here, so the fraction decides. For 3 against 3.5 it is 0.5 and the
    // integer is smaller (-1); for -3 against -3.5 it is -0.5 and the integer is larger (1).
    double frac = d - t;
    return frac > 0 ? -1 : (frac < 0 ? 1 : 0);
}

} // namespace

QONumber* QONumber::numberWithChar(int8_t v) {
    return Pooled((new QONumber)->initWithChar(v));
}
QONumber* QONumber::numberWithShort(int16_t v) {
    return Pooled((new QONumber)->initWithShort(v));
}
QONumber* QONumber::numberWithInt(int32_t v) {
    return Pooled((new QONumber)->initWithInt(v));
}
QONumber* QONumber::numberWithLongLong(int64_t v) {
    return Pooled((new QONumber)->initWithLongLong(v));
}
QONumber* QONumber::numberWithUnsignedLongLong(uint64_t v) {
    return Pooled((new QONumber)->initWithUnsignedLongLong(v));
}
QONumber* QONumber::numberWithFloat(float v) {
    return Pooled((new QONumber)->initWithFloat(v));
}
QONumber* QONumber::numberWithDouble(double v) {
    return Pooled((new QONumber)->initWithDouble(v));
}
QONumber* QONumber::numberWithBool(bool v) {
    return QOBoolean::From(v);
}

// Signed widths are all widened into fNum.i, with fType remembering the original width. Readings
// therefore have just three cases to tell apart: u for kUInt64, i for the other integral types,
// and d for both floating types.
QONumber* QONumber::initWithChar(int8_t v) {
    fKind = Kind::kNumber, fType = Type::kSInt8, fNum.i = v;
    return this;
}
QONumber* QONumber::initWithShort(int16_t v) {
    fKind = Kind::kNumber, fType = Type::kSInt16, fNum.i = v;
    return this;
}
QONumber* QONumber::initWithInt(int32_t v) {
    fKind = Kind::kNumber, fType = Type::kSInt32, fNum.i = v;
    return this;
}
QONumber* QONumber::initWithLongLong(int64_t v) {
    fKind = Kind::kNumber, fType = Type::kSInt64, fNum.i = v;
    return this;
}
QONumber* QONumber::initWithUnsignedLongLong(uint64_t v) {
    fKind = Kind::kNumber, fType = Type::kUInt64, fNum.u = v;
    return this;
}
QONumber* QONumber::initWithFloat(float v) {
    fKind = Kind::kNumber, fType = Type::kFloat32, fNum.d = v;
    return this;
}
QONumber* QONumber::initWithDouble(double v) {
    fKind = Kind::kNumber, fType = Type::kFloat64, fNum.d = v;
    return this;
}

int64_t QONumber::longLongValue() const {
    // Wraps above the signed range: a stored 2^64 - 1 reads as -1.
    if (fType == Type::kUInt64) return static_cast<int64_t>(fNum.u);
    if (IsIntegral(fType)) return fNum.i;
    return SaturatingInt64(fNum.d);
}

uint64_t QONumber::unsignedLongLongValue() const {
    if (fType == Type::kUInt64) return fNum.u;
    if (IsIntegral(fType)) return static_cast<uint64_t>(fNum.i);
    return SaturatingUInt64(fNum.d);
}

// Integers beyond 2^53 may be rounded here. That is why compare() and the exactness tests work on
// the stored integer and not on this reading.
double QONumber::doubleValue() const {
    if (fType == Type::kUInt64) return static_cast<double>(fNum.u);
    if (IsIntegral(fType)) return static_cast<double>(fNum.i);
    return fNum.d;
}

bool QONumber::boolValue() const {
    if (IsIntegral(fType)) return fNum.i != 0; // u and i share the bits
    // No truncation takes place, so 0.5 is true although it reads as the integer 0. NaN is true as
    // well, since it differs from 0.
    return fNum.d != 0;
}

// Writes the converted value even when the answer is false, and a null `out` asks just for the
// answer. The buffer must have room for the target type; it is filled with memcpy, so it need not
// be aligned.
bool QONumber::getValue_exact(Type type, void* out) const {
    const bool isInt = IsIntegral(fType);
    // 128 bits hold the whole signed and unsigned 64-bit ranges, so one comparison with lo and hi
    // works for each integer source.
    const __int128 iv =
        fType == Type::kUInt64 ? static_cast<__int128>(fNum.u) : static_cast<__int128>(fNum.i);
    const double dv = doubleValue();
    const bool integralDouble = !isInt && std::isfinite(dv) && std::trunc(dv) == dv;

    auto intTarget = [&](auto tag, __int128 lo, __int128 hi) {
        using T = decltype(tag);
        bool exact;
        T value;
        if (isInt) {
            // Integers out of range wrap, while doubles saturate: for kSInt8 the integer 300
            // writes 44 and the double 300.0 writes 127. Both answer false.
            exact = iv >= lo && iv <= hi;
            value = static_cast<T>(static_cast<int64_t>(iv)); // wraps like a C conversion
            if (fType == Type::kUInt64) value = static_cast<T>(fNum.u);
        } else {
            // The limits are compared as integers, because INT64_MAX turned into a double would
            // become 2^63 and let that value pass as exact. A fraction, an infinity or NaN already
            // fails through integralDouble.
            exact = integralDouble && CompareIntDouble(lo, dv) <= 0 && CompareIntDouble(hi, dv) >= 0;
            if constexpr (std::is_same_v<T, uint64_t>)
                value = SaturatingUInt64(dv);
            else {
                // uint64_t is handled apart above, since its upper limit does not fit the int64_t
                // used for clamping here.
                int64_t s = SaturatingInt64(dv);
                value = s < static_cast<int64_t>(lo)   ? static_cast<T>(lo)
                        : s > static_cast<int64_t>(hi) ? static_cast<T>(hi)
                                                       : static_cast<T>(s);
            }
        }
        if (out) std::memcpy(out, &value, sizeof value);
        return exact;
    };

    switch (type) {
    case Type::kBoolean: {
        bool b = boolValue();
        if (out) std::memcpy(out, &b, sizeof b);
        // Any nonzero number writes true, but just 0 and 1 are exact: 2 writes true and answers
        // false.
        return isInt ? (iv == 0 || iv == 1) : (dv == 0 || dv == 1);
    }
    case Type::kSInt8:
        return intTarget(int8_t{}, INT8_MIN, INT8_MAX);
    case Type::kSInt16:
        return intTarget(int16_t{}, INT16_MIN, INT16_MAX);
    case Type::kSInt32:
        return intTarget(int32_t{}, INT32_MIN, INT32_MAX);
    case Type::kSInt64:
        return intTarget(int64_t{}, INT64_MIN, INT64_MAX);
    case Type::kUInt64:
        return intTarget(uint64_t{}, 0, static_cast<__int128>(UINT64_MAX));
    case Type::kFloat64: {
        double d = dv;
        if (out) std::memcpy(out, &d, sizeof d);
        // Compares the rounded double with the original integer. 2^53 + 1 becomes 2^53 and answers
        // false, while 2^53 itself answers true.
        return isInt ? CompareIntDouble(iv, d) == 0 : true;
    }
    case Type::kFloat32: {
        float f = static_cast<float>(dv);
        if (out) std::memcpy(out, &f, sizeof f);
        if (isInt) return std::isfinite(f) && CompareIntDouble(iv, f) == 0;
        // NaN is tested first because it never equals itself, and it counts as exact. The double
        // 0.1 changes when narrowed to float and answers false; 0.5 survives and answers true.
        return std::isnan(dv) || static_cast<double>(f) == dv;
    }
    }
    return false;
}

// Puts numbers in one total order without converting an integer to double, so 2^53 + 1 still sorts
// after the double 2^53. Two NaNs compare as 0, and a null `other` sorts before this number.
int QONumber::compare(const QONumber* other) const {
    if (!other) return 1;
    const bool ai = IsIntegral(fType), bi = IsIntegral(other->fType);
    auto wide = [](const QONumber* n) {
        return n->fType == Type::kUInt64 ? static_cast<__int128>(n->fNum.u)
                                         : static_cast<__int128>(n->fNum.i);
    };
    if (ai && bi) {
        __int128 a = wide(this), b = wide(other);
        return a == b ? 0 : (a < b ? -1 : 1);
    }
    if (!ai && !bi) {
        double a = fNum.d, b = other->fNum.d;
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
        return a == b ? 0 : (a < b ? -1 : 1);
    }
    if (ai) {
        double b = other->fNum.d;
        return std::isnan(b) ? 1 : CompareIntDouble(wide(this), b);
    }
    double a = fNum.d;
    // The arguments are swapped so that the integer comes first, and the minus sign turns the
    // result back to this number's point of view.
    return std::isnan(a) ? -1 : -CompareIntDouble(wide(other), a);
}

bool QONumber::isEqualToNumber(const QONumber* other) const {
    if (!other) return false;
    // Without this test the shared true would equal the integer 1, as compare() looks at the value
    // alone.
    if (isBoolean() != other->isBoolean()) return false;
    return compare(other) == 0;
}

bool QONumber::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QONumber::Class())) return false;
    return isEqualToNumber(static_cast<const QONumber*>(other));
}

size_t QONumber::hash() const {
    // Equal values hash alike across kinds: integral values hash as integers.
    if (fType == Type::kUInt64) {
        if (fNum.u <= static_cast<uint64_t>(INT64_MAX))
            return std::hash<int64_t>()(static_cast<int64_t>(fNum.u));
        // Unsigned values above INT64_MAX have no int64_t counterpart. The constant must be the
        // same as in the double branch below, or 2^63 stored as kUInt64 and as a double would be
        // equal with different hashes.
        return std::hash<uint64_t>()(fNum.u) ^ 0x5bd1e995u;
    }
    if (IsIntegral(fType)) return std::hash<int64_t>()(fNum.i);
    double d = fNum.d;
    if (std::isnan(d)) return 0x7ff8u;
    if (std::trunc(d) == d) {
        // Whole doubles hash through the integer they stand for, so 3.0 matches 3, and -0.0
        // matches 0. Infinities also pass the trunc test but fail both range tests and reach
        // HashDouble.
        if (d >= -kTwo63 && d < kTwo63) return std::hash<int64_t>()(static_cast<int64_t>(d));
        if (d >= 0 && d < kTwo64) return std::hash<uint64_t>()(static_cast<uint64_t>(d)) ^ 0x5bd1e995u;
    }
    return HashDouble(d);
}

// Floats are stored as doubles, so a kFloat32 is narrowed before printing: 0.1f gives "0.1" and
// not "0.10000000149011612". The buffer exceeds the longest text to_chars can make here, so its
// error code is not examined.
QOString* QONumber::stringValue() const {
    char text[64];
    std::to_chars_result r;
    if (fType == Type::kUInt64)
        r = std::to_chars(text, text + sizeof text, fNum.u);
    else if (IsIntegral(fType))
        r = std::to_chars(text, text + sizeof text, fNum.i);
    else if (std::isnan(fNum.d))
        r = {std::strcpy(text, "nan") + 3, std::errc()};
    else if (std::isinf(fNum.d))
        r = {std::strcpy(text, fNum.d < 0 ? "-inf" : "inf") + (fNum.d < 0 ? 4 : 3), std::errc()};
    else if (fType == Type::kFloat32)
        r = std::to_chars(text, text + sizeof text, static_cast<float>(fNum.d));
    else
        r = std::to_chars(text, text + sizeof text, fNum.d);
    QOString* s = QOString::newWithUTF8(text, static_cast<size_t>(r.ptr - text));
    return s ? Pooled(s) : QOString::emptyString();
}

QOString* QONumber::description() const {
    return stringValue();
}

// ---------------------------------------------------------------------------------------------
// QOBoolean

QOBoolean* QOBoolean::True() {
    // A local static is initialised once even when threads race, so each caller gets the same
    // pointer. Setting kBoolean is what isBoolean() tests, and the stored 1 makes the inherited
    // numeric readings work.
    static QOBoolean* const sTrue = [] {
        auto* b = new QOBoolean;
        b->fKind = Kind::kNumber, b->fType = Type::kBoolean, b->fNum.i = 1;
        b->makeImmortal();
        return b;
    }();
    return sTrue;
}

QOBoolean* QOBoolean::False() {
    static QOBoolean* const sFalse = [] {
        auto* b = new QOBoolean;
        b->fKind = Kind::kNumber, b->fType = Type::kBoolean, b->fNum.i = 0;
        b->makeImmortal();
        return b;
    }();
    return sFalse;
}

bool QOBoolean::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOBoolean::Class())) return false;
    return static_cast<const QOBoolean*>(other)->value() == value();
}

QOString* QOBoolean::description() const {
    return value() ? QOSTR("true") : QOSTR("false");
}
