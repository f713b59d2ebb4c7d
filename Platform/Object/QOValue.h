// Boxed values: QOValue holds a point, size, rectangle, edge insets or range; QONumber (a kind of
// value) holds a number that keeps its kind and width; QOBoolean (a kind of number) is one of the
// two shared booleans.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

#include <cstdint>

class QOString;

class QOValue : public QOObject {
    QO_CLASS(QOValue, QOObject)
public:
    enum class Kind : uint8_t { kNone, kPoint, kSize, kRect, kEdgeInsets, kRange, kNumber };

    // Autoreleased boxes.
    static QOValue* valueWithPoint(QOPoint p);
    static QOValue* valueWithSize(QOSize s);
    static QOValue* valueWithRect(QORect r);
    static QOValue* valueWithEdgeInsets(QOEdgeInsets e);
    static QOValue* valueWithRange(QORange r);

    QOValue* init() { return this; }
    QOValue* initWithPoint(QOPoint p);
    QOValue* initWithSize(QOSize s);
    QOValue* initWithRect(QORect r);
    QOValue* initWithEdgeInsets(QOEdgeInsets e);
    QOValue* initWithRange(QORange r);

    Kind valueKind() const { return fKind; }
    // Readings. A value of another geometry kind answers the zero value (a rectangle reads as
    // its origin or its size; a point and a size read as each other).
    QOPoint pointValue() const;
    QOSize sizeValue() const;
    QORect rectValue() const;
    QOEdgeInsets edgeInsetsValue() const;
    QORange rangeValue() const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;
    QOObject* copy() const override { return retain(); }

protected:
    Kind fKind = Kind::kNone;

private:
    union {
        QOFloat f[4];
        QOUInteger u[2];
    } fGeom{};
};

class QONumber : public QOValue {
    QO_CLASS(QONumber, QOValue)
public:
    // The stored kind and width.
    enum class Type : uint8_t { kSInt8, kSInt16, kSInt32, kSInt64, kUInt64, kFloat32, kFloat64, kBoolean };

    QONumber() { fKind = Kind::kNumber; } // an uninitialised number is the 32-bit integer 0

    // Autoreleased numbers. numberWithBool answers a shared boolean.
    static QONumber* numberWithChar(int8_t v);
    static QONumber* numberWithShort(int16_t v);
    static QONumber* numberWithInt(int32_t v);
    static QONumber* numberWithLongLong(int64_t v);
    static QONumber* numberWithInteger(long v) { return numberWithLongLong(v); }
    static QONumber* numberWithUnsignedLongLong(uint64_t v);
    static QONumber* numberWithFloat(float v);
    static QONumber* numberWithDouble(double v);
    static QONumber* numberWithBool(bool v);

    QONumber* initWithChar(int8_t v);
    QONumber* initWithShort(int16_t v);
    QONumber* initWithInt(int32_t v);
    QONumber* initWithLongLong(int64_t v);
    QONumber* initWithUnsignedLongLong(uint64_t v);
    QONumber* initWithFloat(float v);
    QONumber* initWithDouble(double v);

    Type numberType() const { return fType; }
    bool isFloatType() const { return fType == Type::kFloat32 || fType == Type::kFloat64; }
    bool isBoolean() const { return fType == Type::kBoolean; }

    // Readings (C conversions: floating values truncate toward zero and saturate at the limits
    // of the integer type; NaN reads as 0).
    int8_t charValue() const { return static_cast<int8_t>(longLongValue()); }
    int16_t shortValue() const { return static_cast<int16_t>(longLongValue()); }
    int32_t intValue() const { return static_cast<int32_t>(longLongValue()); }
    long integerValue() const { return static_cast<long>(longLongValue()); }
    int64_t longLongValue() const;
    uint64_t unsignedLongLongValue() const;
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    bool boolValue() const;

    // Converts to a type: writes the (possibly lossy) value and answers whether the conversion
    // was exact (the value is represented without loss or saturation).
    bool getValue_exact(Type type, void* out) const;

    // Numeric order across kinds and widths (-1, 0, 1); NaN orders before every other value.
    int compare(const QONumber* other) const;
    bool isEqualToNumber(const QONumber* other) const;
    // Decimal text: integers in full, floating values in the shortest form that reads back.
    QOString* stringValue() const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;

protected:
    Type fType = Type::kSInt32;
    union {
        int64_t i;
        uint64_t u;
        double d;
    } fNum{};
};

class QOBoolean final : public QONumber {
    QO_CLASS(QOBoolean, QONumber)
public:
    // The two shared, immortal booleans.
    static QOBoolean* True();
    static QOBoolean* False();
    static QOBoolean* From(bool v) { return v ? True() : False(); }

    bool value() const { return fNum.i != 0; }
    // A boolean equals only a boolean of the same value, never a number object.
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override { return value() ? 0x7472u : 0x6661u; }
    QOString* description() const override;
    QOObject* copy() const override { return const_cast<QOBoolean*>(this); }

private:
    QOBoolean() = default; // only the two shared instances exist
};

#include "Platform/Object/QOGeometryText.h"
