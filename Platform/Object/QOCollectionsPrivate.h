// Helpers shared by the collection classes (internal).
#pragma once

#include "Platform/Object/QOObject.h"

#include <string>

namespace qo_detail {

// Appends the description text of an object as it appears inside a collection's description:
// strings quoted when they are not plain words, collections nested with four spaces per level.
void AppendObjectDescription(std::u16string& out, const QOObject* object, unsigned indent);

// An owned copy of an element (its copy, or the object itself retained when it does not copy).
QOObject* CopyOrRetain(const QOObject* object);

// A retained key for a dictionary: keys are copied on insert, so an immutable key keeps its
// identity and a mutable one is frozen. A key that does not copy is retained as it is.
inline QOObject* CopyKey(const QOObject* key) {
    return CopyOrRetain(key);
}

} // namespace qo_detail
