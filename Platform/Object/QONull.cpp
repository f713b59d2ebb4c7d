#include "Platform/Object/QONull.h"

#include "Platform/Object/QOString.h"

QO_DEFINE_CLASS_META(QONull, QOObject, QOClass, kKFTypeIDNull)
QO_END_CLASS

QONull* QONull::null() {
    static QONull* const sNull = [] {
        auto* n = new QONull;
        n->makeImmortal();
        return n;
    }();
    return sNull;
}

QOString* QONull::description() const {
    return QOSTR("<null>");
}
