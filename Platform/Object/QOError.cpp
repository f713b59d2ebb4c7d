/*
 * Builds error objects that pair a domain string with a code, and answers an error's texts from
 * its user info. The text getters look a value up through userInfoValueForKey and then check its
 * class, so a value of the wrong type reads as absent. Only localizedDescription has further
 * sources to fall back on, and description builds its last part from it.
 */
#include "Platform/Object/QOError.h"

#include <cstdio>
#include <cstring>

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"

QO_DEFINE_CLASS_META(QOError, QOObject, QOClass, kKFTypeIDError)
QO_END_CLASS

QOError* QOError::errorWithDomain_code_userInfo(const QOString* domain, long code, QODictionary* userInfo) {
    return static_cast<QOError*>(
        (new QOError)->initWithDomain_code_userInfo(domain, code, userInfo)->autorelease());
}

QOError* QOError::posixError(int errnum) {
    return errorWithDomain_code_userInfo(QOPOSIXErrorDomain, errnum, nullptr);
}

QOError* QOError::initWithDomain_code_userInfo(const QOString* domain, long code, QODictionary* userInfo) {
    // Adopt takes over the reference that comes with the copy, so no second retain is made. The
    // dictionary is shared with the caller, not copied.
    fDomain = QOStrong<QOString>::Adopt(domain ? domain->copyString() : QOString::emptyString());
    fCode = code;
    fUserInfo = static_cast<QOObject*>(userInfo);
    return this;
}

QODictionary* QOError::userInfo() const {
    return static_cast<QODictionary*>(fUserInfo.get());
}

QOObject* QOError::userInfoValueForKey(const QOString* key) const {
    if (!fUserInfo || !key) return nullptr;
    return userInfo()->objectForKey(key);
}

namespace {
QOString* StringValue(QOObject* o) {
    return o && o->isKindOfClass(QOString::Class()) ? static_cast<QOString*>(o) : nullptr;
}
} // namespace

QOString* QOError::localizedDescription() const {
    if (QOString* s = StringValue(userInfoValueForKey(QOLocalizedDescriptionKey))) return s;
    if (fDomain->isEqualToString(QOPOSIXErrorDomain) && fCode > 0 && fCode < 4096) {
        char buf[256];
        // The returned pointer is read instead of buf, because the GNU strerror_r may answer a
        // static string and leave buf untouched.
        const char* text = strerror_r(static_cast<int>(fCode), buf, sizeof buf);
        if (QOString* s = QOString::stringWithUTF8String(text)) return s;
    }
    return QOString::emptyString();
}

QOString* QOError::localizedFailureReason() const {
    return StringValue(userInfoValueForKey(QOLocalizedFailureReasonErrorKey));
}

QOString* QOError::localizedRecoverySuggestion() const {
    return StringValue(userInfoValueForKey(QOLocalizedRecoverySuggestionErrorKey));
}

QOArray* QOError::localizedRecoveryOptions() const {
    QOObject* o = userInfoValueForKey(QOLocalizedRecoveryOptionsErrorKey);
    // Only the container's class is checked; its elements may be of another class than string.
    return o && o->isKindOfClass(QOArray::Class()) ? static_cast<QOArray*>(o) : nullptr;
}

QOString* QOError::helpAnchor() const {
    return StringValue(userInfoValueForKey(QOHelpAnchorErrorKey));
}

bool QOError::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOError::Class())) return false;
    auto* e = static_cast<const QOError*>(other);
    if (e->fCode != fCode || !e->fDomain->isEqualToString(fDomain)) return false;
    // When either side has no user info, the errors are equal only if both have none, so an empty
    // dictionary differs from null.
    if (!fUserInfo || !e->fUserInfo) return !fUserInfo && !e->fUserInfo;
    return fUserInfo->isEqual(e->fUserInfo.get());
}

size_t QOError::hash() const {
    // User info stays out of the hash: equal errors still hash alike, and errors that differ only
    // there collide.
    return fDomain->hash() ^ static_cast<size_t>(fCode);
}

QOString* QOError::description() const {
    QOMutableString* s = QOMutableString::mutableString();
    char code[64];
    std::snprintf(code, sizeof code, " %ld: ", fCode);
    s->appendString(QOSTR("Error "));
    s->appendString(fDomain);
    s->appendUTF8(code, std::strlen(code));
    s->appendString(localizedDescription());
    return s;
}
