#include "Platform/Toolkit/QOPasteboard.h"

#include "Platform/Object/QOArray.h"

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

long QOPasteboard::clearContents() {
    fString.reset();
    return ++fChangeCount;
}

bool QOPasteboard::setString_forType(QOString* string, QOString* type) {
    if (!string || !type || !type->isEqualToString(QOPasteboardTypeString)) return false;
    fString = QOStrong<QOString>::Adopt(string->copyString());
    ++fChangeCount;
    return true;
}

QOString* QOPasteboard::stringForType(QOString* type) const {
    if (!type || !type->isEqualToString(QOPasteboardTypeString)) return nullptr;
    return fString.get();
}

QOArray* QOPasteboard::types() const {
    return fString ? QOArray::arrayWithObject(QOPasteboardTypeString) : QOArray::array();
}
