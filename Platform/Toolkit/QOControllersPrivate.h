// Helpers shared by the controllers' sources.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Toolkit/QOObjectController.h"

#include <algorithm>
#include <functional>
#include <utility>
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

// Puts objects into a collection so that each lands at its index of the arrangement (`arranged`,
// the collection's objects in the order shown), taking the indexes in increasing order: each goes
// just before the collection object arranged where it is to land, or at the end past the last
// one. Without sorting the arrangement is the collection's own order, so the objects land at their
// indexes.
inline void InsertAtArrangedIndexes(QOMutableArray* collection, std::vector<QOObject*> arranged,
                                    const std::vector<std::pair<QOUInteger, QOObject*>>& items) {
    for (const auto& [index, object] : items) {
        QOUInteger position = collection->count();
        if (index < arranged.size()) {
            QOUInteger found = collection->indexOfObjectIdenticalTo(arranged[index]);
            if (found != QOArray::kNotFound) position = found;
        }
        collection->insertObject_atIndex(object, position);
        arranged.insert(arranged.begin() +
                            static_cast<std::ptrdiff_t>(std::min<QOUInteger>(index, arranged.size())),
                        object);
    }
}

// Sets `content` to `replacement`, or, with an edit, to the edited content (in place when it is a
// mutable array, else an edited copy).
inline void ChangeContent(QOStrong<QOObject>& content, QOObject* replacement,
                          const std::function<void(QOMutableArray*)>& edit) {
    if (!edit) {
        content = replacement;
        return;
    }
    QOStrong<QOMutableArray> edited = EditableArray(content.get());
    edit(edited.get());
    content = edited.get();
}

// The content a list or tree controller prepares for itself: an empty mutable array, when it has
// no content yet.
inline void PrepareEmptyContent(QOObjectController* controller) {
    if (controller->content()) return;
    QOStrong<QOMutableArray> empty = QOStrong<QOMutableArray>::Adopt(QOMutableArray::newMutableArray());
    controller->setContent(empty.get());
}

} // namespace qo_controllers
