// Errors: a domain (a string), an integer code and a user-info dictionary with the texts.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

class QOArray;
class QODictionary;

// Domains: status codes (0 for success, negative for failures) and POSIX error numbers.
inline QOString* const QOOSStatusErrorDomain = QOConstantString::Make("QOOSStatusErrorDomain", 21);
inline QOString* const QOPOSIXErrorDomain = QOConstantString::Make("QOPOSIXErrorDomain", 18);
// The URL loading domain, and its code of a request that timed out.
inline QOString* const QOURLErrorDomain = QOConstantString::Make("QOURLErrorDomain", 16);
inline constexpr long QOURLErrorTimedOut = -1001;
// User-info keys of the texts.
inline QOString* const QOLocalizedDescriptionKey = QOConstantString::Make("QOLocalizedDescription", 22);
inline QOString* const QOLocalizedFailureReasonErrorKey =
    QOConstantString::Make("QOLocalizedFailureReason", 24);
inline QOString* const QOLocalizedRecoverySuggestionErrorKey =
    QOConstantString::Make("QOLocalizedRecoverySuggestion", 29);
// An array of strings: the titles of the ways out the error offers, in order.
inline QOString* const QOLocalizedRecoveryOptionsErrorKey =
    QOConstantString::Make("QOLocalizedRecoveryOptions", 26);
// The help anchor of the storage provider that raised the error.
inline QOString* const QOHelpAnchorErrorKey = QOConstantString::Make("QOHelpAnchor", 12);

class QOError : public QOObject {
    QO_CLASS(QOError, QOObject)
public:
    // Autoreleased. The user info is a QODictionary (or null); it is retained.
    static QOError* errorWithDomain_code_userInfo(const QOString* domain, long code, QODictionary* userInfo);
    // An error of the POSIX domain for an error number.
    static QOError* posixError(int errnum);

    QOError* initWithDomain_code_userInfo(const QOString* domain, long code, QODictionary* userInfo);

    QOString* domain() const { return fDomain.get(); }
    long code() const { return fCode; }
    QODictionary* userInfo() const;
    QOObject* userInfoObject() const { return fUserInfo.get(); }

    // The user info's string under QOLocalizedDescriptionKey; otherwise, for the POSIX domain,
    // the system's text of the error number; otherwise the empty string. Never null.
    QOString* localizedDescription() const;
    // The user info's string under QOLocalizedFailureReasonErrorKey, or null.
    QOString* localizedFailureReason() const;
    // The user info's string under QOLocalizedRecoverySuggestionErrorKey, or null.
    QOString* localizedRecoverySuggestion() const;
    // The user info's array under QOLocalizedRecoveryOptionsErrorKey, or null.
    QOArray* localizedRecoveryOptions() const;
    // The user info's string under QOHelpAnchorErrorKey, or null.
    QOString* helpAnchor() const;
    // A user-info value by key (null when absent or when there is no user info).
    QOObject* userInfoValueForKey(const QOString* key) const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;
    QOObject* copy() const override { return retain(); }

private:
    QOStrong<QOString> fDomain;
    long fCode = 0;
    QOStrong<QOObject> fUserInfo;
};
