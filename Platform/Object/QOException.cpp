/*
 * Creates named exception objects and throws them wrapped in a QORaisedException. Both raising
 * paths end in raise, whose wrapper takes its own reference to the object and builds its message
 * from the name and reason. Those two strings are never null after the initializer has run, which
 * the text building relies on.
 */
#include "Platform/Object/QOException.h"

#include "Platform/Object/QODictionary.h"

QO_DEFINE_CLASS(QOException, QOObject)
QO_END_CLASS

QOException* QOException::exceptionWithName_reason_userInfo(const QOString* name, const QOString* reason,
                                                            QODictionary* userInfo) {
    return static_cast<QOException*>(
        (new QOException)->initWithName_reason_userInfo(name, reason, userInfo)->autorelease());
}

QOException* QOException::initWithName_reason_userInfo(const QOString* name, const QOString* reason,
                                                       QODictionary* userInfo) {
    fName = QOStrong<QOString>::Adopt(name ? name->copyString() : QOString::newWithUTF8String(""));
    fReason = QOStrong<QOString>::Adopt(reason ? reason->copyString() : QOString::newWithUTF8String(""));
    fUserInfo = static_cast<QOObject*>(userInfo);
    return this;
}

QODictionary* QOException::userInfo() const {
    return static_cast<QODictionary*>(fUserInfo.get());
}

void QOException::raise() {
    throw QORaisedException(this);
}

void QOException::raise_reason(const char* name, const char* reason) {
    QOStrong<QOString> nameText = QOStrong<QOString>::Adopt(QOString::newWithUTF8String(name ? name : ""));
    QOStrong<QOString> reasonText =
        QOStrong<QOString>::Adopt(QOString::newWithUTF8String(reason ? reason : ""));
    // This local reference is released while the throw unwinds the frame. The thrown
    // QORaisedException already holds its own by then, so the object survives.
    QOStrong<QOException> exception = QOStrong<QOException>::Adopt(
        (new QOException)->initWithName_reason_userInfo(nameText, reasonText, nullptr));
    exception->raise();
}

QOString* QOException::description() const {
    std::string text = std::string(fName->UTF8String()) + ": " + fReason->UTF8String();
    return QOString::stringWithUTF8String(text.c_str());
}

QORaisedException::QORaisedException(QOException* exception) : fException(exception) {
    // The text is built up front so that the noexcept what() only hands out a pointer. A null
    // exception leaves it empty.
    if (exception)
        fWhat = std::string(exception->name()->UTF8String()) + ": " + exception->reason()->UTF8String();
}
