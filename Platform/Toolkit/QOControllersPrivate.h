// Helpers shared by the controllers' sources.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOLog.h"

#include <algorithm>
#include <vector>

namespace qo_controllers {

inline QOLogRef Log() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "Toolkit");
    return sLog;
}

// Whether two arrays hold the same objects (by identity) in the same order.
inline bool SameObjects(const QOArray* a, const QOArray* b) {
    if (a == b) return true;
    if (!a || !b || a->count() != b->count()) return false;
    return std::equal(a->objects(), a->objects() + a->count(), b->objects());
}

inline std::vector<QOObject*> ObjectsOf(const QOArray* array) {
    if (!array) return {};
    return std::vector<QOObject*>(array->objects(), array->objects() + array->count());
}

// A content or children value as an array: an array as it is, any other object as a one-object
// array, nothing as an empty array.
inline QOArray* AsArray(QOObject* value) {
    if (!value) return QOArray::array();
    if (value->isKindOfClass(QOArray::Class())) return static_cast<QOArray*>(value);
    return QOArray::arrayWithObject(value);
}

// The array to edit in place of `value`: `value` itself when it is a mutable array, else a new
// mutable copy of it as an array (owned by the holder).
inline QOStrong<QOMutableArray> EditableArray(QOObject* value) {
    if (value && value->isKindOfClass(QOMutableArray::Class())) return static_cast<QOMutableArray*>(value);
    return QOStrong<QOMutableArray>::Adopt(static_cast<QOMutableArray*>(AsArray(value)->mutableCopy()));
}

} // namespace qo_controllers
