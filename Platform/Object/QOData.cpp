/*
 * Stores bytes in one vector that the immutable and the mutable class share, with fMutable telling
 * them apart at run time. The new functions return an owned object, and the autoreleased creators
 * wrap the same construction. Equality and hash look only at the content, so a mutable and an
 * immutable buffer with the same bytes are equal and hash alike. It follows that the hash of a
 * mutable buffer changes with each edit that changes its bytes.
 */
#include "Platform/Object/QOData.h"

#include "Platform/Object/QOString.h"

#include <algorithm>
#include <cstring>
#include <string_view>

QO_DEFINE_CLASS_META(QOData, QOObject, QOClass, kKFTypeIDData)
QO_END_CLASS

QO_DEFINE_CLASS(QOMutableData, QOData)
QO_END_CLASS

QOData* QOData::newWithBytes(const void* bytes, size_t length) {
    return (new QOData)->initWithBytes(bytes, length);
}

// Moves the vector's storage in without copying the bytes. The caller must not rely on the
// vector's contents afterwards.
QOData* QOData::newWithVector(std::vector<uint8_t>&& bytes) {
    auto* d = new QOData;
    d->fBytes = std::move(bytes);
    return d;
}

QOData* QOData::dataWithBytes(const void* bytes, size_t length) {
    return static_cast<QOData*>(newWithBytes(bytes, length)->autorelease());
}

QOData* QOData::data() {
    return static_cast<QOData*>((new QOData)->autorelease());
}

// A null pointer or zero length leaves the buffer as it was, which for a new object means empty.
QOData* QOData::initWithBytes(const void* bytes, size_t length) {
    if (bytes && length) {
        auto* p = static_cast<const uint8_t*>(bytes);
        fBytes.assign(p, p + length);
    }
    return this;
}

void QOData::getBytes_range(void* buffer, QORange range) const {
    if (!buffer || range.location >= fBytes.size()) return;
    // Clamps to what remains: location 4 and length 10 over 6 bytes copies 2. The subtraction
    // cannot wrap, because the line above has returned for any location at or past the end,
    // leaving the buffer untouched.
    size_t n = std::min<size_t>(range.length, fBytes.size() - range.location);
    std::memcpy(buffer, fBytes.data() + range.location, n);
}

bool QOData::isEqualToData(const QOData* other) const {
    if (other == this) return true;
    return other && other->fBytes == fBytes;
}

bool QOData::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOData::Class())) return false;
    return isEqualToData(static_cast<const QOData*>(other));
}

size_t QOData::hash() const {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(fBytes.data()), fBytes.size()));
}

QOString* QOData::description() const {
    // "<0a1b2c3d 4e5f>": hexadecimal, in groups of four bytes.
    static const char kHex[] = "0123456789abcdef";
    std::string t = "<";
    for (size_t i = 0; i < fBytes.size(); ++i) {
        // Puts the space before bytes 4, 8 and so on, so there is none at the start or the end.
        if (i && i % 4 == 0) t += ' ';
        t += kHex[fBytes[i] >> 4];
        t += kHex[fBytes[i] & 15];
    }
    t += '>';
    return static_cast<QOString*>(QOString::newWithUTF8(t.data(), t.size())->autorelease());
}

// An immutable buffer can share itself, but a mutable one must be duplicated into a plain QOData
// so that later edits do not show in the copy. The result is owned in both cases.
QOObject* QOData::copy() const {
    if (!fMutable) return retain();
    return newWithBytes(fBytes.data(), fBytes.size());
}

QOObject* QOData::mutableCopy() const {
    auto* d = QOMutableData::newMutableData(fBytes.size());
    d->appendBytes(fBytes.data(), fBytes.size());
    return d;
}

QOMutableData* QOMutableData::newMutableData(size_t capacity) {
    auto* d = new QOMutableData;
    if (capacity) d->fBytes.reserve(capacity);
    return d;
}

QOMutableData* QOMutableData::mutableData() {
    return static_cast<QOMutableData*>(newMutableData()->autorelease());
}

// The source must not point into this object's own buffer, since inserting may move the storage
// while it is being read.
void QOMutableData::appendBytes(const void* bytes, size_t length) {
    if (!bytes || !length) return;
    auto* p = static_cast<const uint8_t*>(bytes);
    fBytes.insert(fBytes.end(), p, p + length);
}

void QOMutableData::appendData(const QOData* other) {
    if (!other) return;
    // A vector must not insert a range of itself, so appending to self goes through a temporary
    // copy.
    if (other == this) {
        std::vector<uint8_t> copy = fBytes;
        fBytes.insert(fBytes.end(), copy.begin(), copy.end());
        return;
    }
    appendBytes(other->bytes(), other->length());
}

void QOMutableData::setLength(size_t length) {
    fBytes.resize(length, 0);
}

// The range is clamped to the buffer, so a location past the end appends. Replacing location 2,
// length 3 of 6 bytes with 1 byte leaves 4. The new bytes are copied before the erase, so they may
// come from this same buffer.
void QOMutableData::replaceBytesInRange_withBytes(QORange range, const void* bytes, size_t length) {
    size_t loc = std::min<size_t>(range.location, fBytes.size());
    size_t len = std::min<size_t>(range.length, fBytes.size() - loc);
    std::vector<uint8_t> repl;
    if (bytes && length)
        repl.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    fBytes.erase(fBytes.begin() + loc, fBytes.begin() + loc + len);
    fBytes.insert(fBytes.begin() + loc, repl.begin(), repl.end());
}
