// A minimal decoder: a dictionary of values by key, handed to the decoding initialisers
// (initWithCoder) of objects that code builders make in place of interface files.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

class QODictionary;
class QOMutableDictionary;
class QOString;

class QOCoder : public QOObject {
    QO_CLASS(QOCoder, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOCoder();
    // An empty coder (values are added with the encode members).
    QOCoder* init();
    // A coder holding a copy of the dictionary's entries.
    QOCoder* initWithDictionary(const QODictionary* values);
    static QOCoder* coderWithDictionary(const QODictionary* values);

    bool allowsKeyedCoding() const { return true; }
    bool containsValueForKey(const QOString* key) const;
    // The stored object, or null. Numbers and booleans read as scalars; boxed geometry as rects,
    // sizes and points; a missing or mismatched value reads as zero.
    QOObject* decodeObjectForKey(const QOString* key) const;
    bool decodeBoolForKey(const QOString* key) const;
    long decodeIntegerForKey(const QOString* key) const;
    double decodeDoubleForKey(const QOString* key) const;
    QORect decodeRectForKey(const QOString* key) const;
    QOSize decodeSizeForKey(const QOString* key) const;
    QOPoint decodePointForKey(const QOString* key) const;

    void encodeObject_forKey(QOObject* object, const QOString* key);
    void encodeBool_forKey(bool value, const QOString* key);
    void encodeInteger_forKey(long value, const QOString* key);
    void encodeDouble_forKey(double value, const QOString* key);
    void encodeRect_forKey(QORect value, const QOString* key);
    void encodeSize_forKey(QOSize value, const QOString* key);
    void encodePoint_forKey(QOPoint value, const QOString* key);

protected:
    ~QOCoder() override;

private:
    QOStrong<QOMutableDictionary> fValues;
};
