/*
 * Names an object by class and address in text built in a fixed stack buffer.
 */
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <algorithm>
#include <cstdio>

// The default description of every object: "<ClassName: 0x...>" (autoreleased).
QOString* QOObject::description() const {
    char text[160];
    int n = std::snprintf(text, sizeof text, "<%s: %p>", qoClass()->name(), static_cast<const void*>(this));
    // snprintf answers the uncut length, so 200 becomes 159 here and an error 0.
    size_t len = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof text - 1);
    QOString* s = QOString::newWithUTF8(text, len);
    return s ? static_cast<QOString*>(s->autorelease()) : QOString::emptyString();
}
