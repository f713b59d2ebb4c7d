// Platform exceptions: a named object with a reason and optional user information, raised as a
// C++ exception.
//
// `raise` throws a QORaisedException, which holds one reference to the exception object, so the
// object outlives every autorelease pool the unwinding drains. Catch sites catch
// `const QORaisedException&` and reach the object through `exception()`.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <exception>
#include <string>

class QODictionary;

// The name of the exception an operation raises when it is given an argument it cannot take.
inline constexpr const char* QOInvalidArgumentException = "QOInvalidArgumentException";

class QOException : public QOObject {
    QO_CLASS(QOException, QOObject)
public:
    // Autoreleased. Null texts become empty strings; the user info is retained.
    static QOException* exceptionWithName_reason_userInfo(const QOString* name, const QOString* reason,
                                                          QODictionary* userInfo);
    QOException* initWithName_reason_userInfo(const QOString* name, const QOString* reason,
                                              QODictionary* userInfo);

    QOString* name() const { return fName.get(); }
    QOString* reason() const { return fReason.get(); }
    QODictionary* userInfo() const;

    // Throws a QORaisedException that carries this object.
    [[noreturn]] void raise();
    // Makes and raises an exception in one step.
    [[noreturn]] static void raise_reason(const char* name, const char* reason);

    QOString* description() const override;

private:
    QOStrong<QOString> fName;
    QOStrong<QOString> fReason;
    QOStrong<QOObject> fUserInfo;
};

// What QOException::raise throws.
class QORaisedException : public std::exception {
public:
    explicit QORaisedException(QOException* exception);
    QOException* exception() const { return fException.get(); }
    // "name: reason".
    const char* what() const noexcept override { return fWhat.c_str(); }

private:
    QOStrong<QOException> fException;
    std::string fWhat;
};
