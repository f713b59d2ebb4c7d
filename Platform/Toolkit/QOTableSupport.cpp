/*
 * Implements the helpers that the table sources share; the log is created on the first call to Log
 * and kept, and null strings or values pass through as null instead of failing.
 */
#include "Platform/Toolkit/QOTableSupport.h"

namespace QOTableSupport {

QOLogRef Log() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "Toolkit");
    return sLog;
}

QOStrong<QOString> CopyString(const QOString* string) {
    if (!string) return {};
    return QOStrong<QOString>::Adopt(static_cast<QOString*>(string->copy()));
}

QOString* TextOfValue(QOObject* value) {
    if (!value) return nullptr;
    if (value->isKindOfClass(QOString::Class())) return static_cast<QOString*>(value);
    return value->description();
}

std::string Text(QOInteger value) {
    return std::to_string(value);
}

} // namespace QOTableSupport
