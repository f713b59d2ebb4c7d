// Internal helpers of the table, outline, column and header sources: the log, owned copies of
// strings, and the text a value shows.
#pragma once

#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <string>

namespace QOTableSupport {

// The toolkit's log ("Toolkit" category).
QOLogRef Log();
// An owned copy of a string held by a holder (null stays null).
QOStrong<QOString> CopyString(const QOString* string);
// The text of a value: a string as is, anything else its description; null for none.
QOString* TextOfValue(QOObject* value);
// Whether the object answers the selector (false for none).
inline bool Answers(QOObject* object, QOSel selector) {
    return object && object->respondsToSelector(selector);
}
// A number as decimal text, for log messages.
std::string Text(QOInteger value);

} // namespace QOTableSupport
