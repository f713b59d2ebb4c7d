// Byte buffers: QOData (immutable) and QOMutableData. Equality and hashing are by content.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QOMutableData;

class QOData : public QOObject {
    QO_CLASS(QOData, QOObject)
public:
    // Owned (+1) and autoreleased creation; the bytes are copied.
    static QOData* newWithBytes(const void* bytes, size_t length);
    static QOData* newWithVector(std::vector<uint8_t>&& bytes);
    static QOData* dataWithBytes(const void* bytes, size_t length);
    static QOData* data(); // empty, autoreleased

    QOData* init() { return this; }
    QOData* initWithBytes(const void* bytes, size_t length);

    size_t length() const { return fBytes.size(); }
    // The bytes (never null; an empty buffer answers a valid pointer).
    const uint8_t* bytes() const { return fBytes.empty() ? kEmpty : fBytes.data(); }
    // Copies the bytes of a range (which must lie inside the data).
    void getBytes_range(void* buffer, QORange range) const;
    bool isMutable() const { return fMutable; }

    bool isEqualToData(const QOData* other) const;
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;
    QOObject* copy() const override;
    QOObject* mutableCopy() const override;

protected:
    std::vector<uint8_t> fBytes;
    bool fMutable = false;

private:
    static constexpr uint8_t kEmpty[1] = {0};
};

class QOMutableData : public QOData {
    QO_CLASS(QOMutableData, QOData)
public:
    QOMutableData() { fMutable = true; }
    static QOMutableData* newMutableData(size_t capacity = 0);
    static QOMutableData* mutableData();

    QOMutableData* init() { return this; }
    uint8_t* mutableBytes() { return fBytes.empty() ? nullptr : fBytes.data(); }
    void appendBytes(const void* bytes, size_t length);
    void appendData(const QOData* other);
    // Grows with zero bytes or shrinks.
    void setLength(size_t length);
    void replaceBytesInRange_withBytes(QORange range, const void* bytes, size_t length);
};
