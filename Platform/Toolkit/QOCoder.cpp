/*
 * Stores values by key in a mutable dictionary and reads them back with a type check. The typed
 * encoders box their value as a QONumber or QOValue and pass it to encodeObject_forKey; the typed
 * decoders unbox what decodeObjectForKey returns. A missing key or a value of another class
 * decodes as false, zero or an empty geometry rather than as an error. One of the init methods
 * must run first, since it creates the dictionary.
 */
#include "Platform/Toolkit/QOCoder.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

QO_DEFINE_CLASS(QOCoder, QOObject)
QO_END_CLASS

namespace {
const QONumber* AsNumber(QOObject* o) {
    return (o && o->isKindOfClass(QONumber::Class())) ? static_cast<const QONumber*>(o) : nullptr;
}
const QOValue* AsGeometry(QOObject* o) {
    // Numbers are turned away explicitly, because they could pass the QOValue test without holding
    // any geometry.
    return (o && o->isKindOfClass(QOValue::Class()) && !o->isKindOfClass(QONumber::Class()))
               ? static_cast<const QOValue*>(o)
               : nullptr;
}
} // namespace

QOCoder* QOCoder::init() {
    // Adopt takes over the reference that the new dictionary comes with. Calling init again starts
    // with an empty store.
    fValues = QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
    return this;
}

QOCoder* QOCoder::initWithDictionary(const QODictionary* values) {
    init();
    // Entries are copied into the coder's own dictionary, so later encoding does not alter the
    // caller's.
    if (values) fValues->addEntriesFromDictionary(values);
    return this;
}

QOCoder* QOCoder::coderWithDictionary(const QODictionary* values) {
    // The result is autoreleased; a caller that keeps it must retain it.
    return static_cast<QOCoder*>((new QOCoder)->initWithDictionary(values)->autorelease());
}

QOCoder::QOCoder() = default;
QOCoder::~QOCoder() = default;

bool QOCoder::containsValueForKey(const QOString* key) const {
    // A stored QONull counts as present here, though decodeObjectForKey answers null for it.
    return fValues && key && fValues->objectForKey(key) != nullptr;
}

QOObject* QOCoder::decodeObjectForKey(const QOString* key) const {
    if (!fValues || !key) return nullptr;
    QOObject* o = fValues->objectForKey(key);
    // QONull stands for an explicit null inside the dictionary and is turned back into a null
    // pointer.
    return o == QONull::null() ? nullptr : o;
}

bool QOCoder::decodeBoolForKey(const QOString* key) const {
    const QONumber* n = AsNumber(decodeObjectForKey(key));
    // A false answer may also mean a missing key or a non-number; containsValueForKey tells a
    // missing key apart.
    return n ? n->boolValue() : false;
}

long QOCoder::decodeIntegerForKey(const QOString* key) const {
    const QONumber* n = AsNumber(decodeObjectForKey(key));
    return n ? n->integerValue() : 0;
}

double QOCoder::decodeDoubleForKey(const QOString* key) const {
    const QONumber* n = AsNumber(decodeObjectForKey(key));
    return n ? n->doubleValue() : 0;
}

QORect QOCoder::decodeRectForKey(const QOString* key) const {
    const QOValue* v = AsGeometry(decodeObjectForKey(key));
    return v ? v->rectValue() : QORect{};
}

QOSize QOCoder::decodeSizeForKey(const QOString* key) const {
    const QOValue* v = AsGeometry(decodeObjectForKey(key));
    return v ? v->sizeValue() : QOSize{};
}

QOPoint QOCoder::decodePointForKey(const QOString* key) const {
    const QOValue* v = AsGeometry(decodeObjectForKey(key));
    return v ? v->pointValue() : QOPoint{};
}

void QOCoder::encodeObject_forKey(QOObject* object, const QOString* key) {
    // Without a dictionary or a key the value is dropped silently; this holds for the typed
    // encoders too, as they all end here.
    if (fValues && key) fValues->setObject_forKey(object, key);
}
void QOCoder::encodeBool_forKey(bool value, const QOString* key) {
    encodeObject_forKey(QONumber::numberWithBool(value), key);
}
void QOCoder::encodeInteger_forKey(long value, const QOString* key) {
    encodeObject_forKey(QONumber::numberWithInteger(value), key);
}
void QOCoder::encodeDouble_forKey(double value, const QOString* key) {
    encodeObject_forKey(QONumber::numberWithDouble(value), key);
}
void QOCoder::encodeRect_forKey(QORect value, const QOString* key) {
    encodeObject_forKey(QOValue::valueWithRect(value), key);
}
void QOCoder::encodeSize_forKey(QOSize value, const QOString* key) {
    encodeObject_forKey(QOValue::valueWithSize(value), key);
}
void QOCoder::encodePoint_forKey(QOPoint value, const QOString* key) {
    encodeObject_forKey(QOValue::valueWithPoint(value), key);
}
