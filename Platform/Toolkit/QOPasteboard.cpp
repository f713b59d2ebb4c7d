#include "Platform/Toolkit/QOPasteboard.h"

#include "Platform/Object/QOArray.h"

QO_DEFINE_PROTOCOL(QOPasteboardReading, {"initWithPasteboardPropertyList:ofType:"})

const QOPasteboardReadingClass* QOPasteboardReadingClass::Of(const QOClass* cls) {
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* rc = dynamic_cast<const QOPasteboardReadingClass*>(c)) return rc;
    return nullptr;
}

QOObject* QOPasteboardReadingClass::newObjectOfClass(const QOClass* cls, QOObject* propertyList,
                                                     const QOString* type) {
    if (!cls || !Of(cls) || !cls->conformsToProtocol(QOPasteboardReading::Protocol())) return nullptr;
    QOObject* object = cls->createInstance();
    if (!object) return nullptr;
    auto* reader =
        static_cast<QOPasteboardReading*>(cls->castToProtocol(object, QOPasteboardReading::Protocol()));
    if (!reader) {
        object->release();
        return nullptr;
    }
    return reader->initWithPasteboardPropertyList_ofType(propertyList, type);
}

QO_DEFINE_CLASS(QOPasteboard, QOObject)
QO_METHOD(clearContents, "clearContents")
QO_END_CLASS

QOPasteboard* QOPasteboard::generalPasteboard() {
    static QOPasteboard* const sGeneral = [] {
        QOPasteboard* p = new QOPasteboard;
        p->makeImmortal();
        return p;
    }();
    return sGeneral;
}

namespace {
QOPasteboard::ChangeObserver& TheObserver() {
    static QOPasteboard::ChangeObserver sObserver;
    return sObserver;
}
} // namespace

void QOPasteboard::_setChangeObserver(ChangeObserver observer) {
    TheObserver() = std::move(observer);
}

void QOPasteboard::_replaceStringFromOutside(QOString* string) {
    fString = string ? QOStrong<QOString>::Adopt(string->copyString()) : QOStrong<QOString>();
    ++fChangeCount;
}

long QOPasteboard::clearContents() {
    fString.reset();
    ++fChangeCount;
    if (TheObserver()) TheObserver()(this);
    return fChangeCount;
}

bool QOPasteboard::setString_forType(QOString* string, QOString* type) {
    if (!string || !type || !type->isEqualToString(QOPasteboardTypeString)) return false;
    fString = QOStrong<QOString>::Adopt(string->copyString());
    ++fChangeCount;
    if (TheObserver()) TheObserver()(this);
    return true;
}

QOString* QOPasteboard::stringForType(QOString* type) const {
    if (!type || !type->isEqualToString(QOPasteboardTypeString)) return nullptr;
    return fString.get();
}

QOArray* QOPasteboard::types() const {
    return fString ? QOArray::arrayWithObject(QOPasteboardTypeString) : QOArray::array();
}
