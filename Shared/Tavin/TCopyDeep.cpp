#include "Shared/Tavin/TCopyDeep.h"

#include "Shared/Casts.h"

namespace {

TQORef<QOObject> ContainerCopy(const QOObject* value, bool mutableCopy) {
    if (const auto* d = qo_cast<QODictionary>(value))
        return mutableCopy ? TQORef<QOObject>(MutableCopyDeep(d).get()) : TQORef<QOObject>(CopyDeep(d).get());
    if (const auto* a = qo_cast<QOArray>(value))
        return mutableCopy ? TQORef<QOObject>(MutableCopyDeep(a).get()) : TQORef<QOObject>(CopyDeep(a).get());
    if (const auto* s = qo_cast<QOSet>(value))
        return mutableCopy ? TQORef<QOObject>(MutableCopyDeep(s).get()) : TQORef<QOObject>(CopyDeep(s).get());
    return nullptr;
}

template <class Immutable> TQORef<Immutable> Freeze(QOObject* mutableContainer) {
    return AdoptQORef(static_cast<Immutable*>(mutableContainer->copy()));
}

// A new mutable container holding deep copies (mutable ones when asked) of the values; the caller
// freezes it for the immutable form.
TQORef<QOMutableDictionary> FilledCopy(const QODictionary* dictionary, bool mutableValues) {
    QOAutoreleasePool pool;
    TQORef<QOMutableDictionary> out =
        AdoptQORef((new QOMutableDictionary)->initWithCapacity(dictionary->count()));
    const QOArray* keys = dictionary->allKeys();
    for (QOUInteger i = 0; i < keys->count(); ++i) {
        const QOObject* key = keys->objectAtIndex(i);
        out->setObject_forKey(CopyDeepHelper(dictionary->objectForKey(key), mutableValues).get(), key);
    }
    return out;
}

TQORef<QOMutableArray> FilledCopy(const QOArray* array, bool mutableValues) {
    TQORef<QOMutableArray> out = AdoptQORef((new QOMutableArray)->initWithCapacity(array->count()));
    for (QOUInteger i = 0; i < array->count(); ++i)
        out->addObject(CopyDeepHelper(array->objectAtIndex(i), mutableValues).get());
    return out;
}

TQORef<QOMutableSet> FilledCopy(const QOSet* set, bool mutableValues) {
    QOAutoreleasePool pool;
    TQORef<QOMutableSet> out = AdoptQORef((new QOMutableSet)->initWithCapacity(set->count()));
    const QOArray* members = set->allObjects();
    for (QOUInteger i = 0; i < members->count(); ++i)
        out->addObject(CopyDeepHelper(members->objectAtIndex(i), mutableValues).get());
    return out;
}

} // namespace

bool ContainsKey(const QODictionary* dictionary, const QOObject* key) {
    return dictionary && key && dictionary->objectForKey(key) != nullptr;
}

TQORef<QOObject> CopyDeepHelper(const QOObject* value, bool mutableCopy) {
    if (!value) return nullptr;
    if (TQORef<QOObject> container = ContainerCopy(value, mutableCopy)) return container;
    if (mutableCopy)
        if (QOObject* copy = value->mutableCopy()) return AdoptQORef(copy);
    if (QOObject* copy = value->copy()) return AdoptQORef(copy);
    return TQORef<QOObject>(const_cast<QOObject*>(value));
}

TQORef<QOMutableDictionary> MutableCopyDeep(const QODictionary* dictionary) {
    if (!dictionary) return nullptr;
    return FilledCopy(dictionary, true);
}

TQORef<QOMutableArray> MutableCopyDeep(const QOArray* array) {
    if (!array) return nullptr;
    return FilledCopy(array, true);
}

TQORef<QOMutableSet> MutableCopyDeep(const QOSet* set) {
    if (!set) return nullptr;
    return FilledCopy(set, true);
}

TQORef<QODictionary> CopyDeep(const QODictionary* dictionary) {
    if (!dictionary) return nullptr;
    return Freeze<QODictionary>(FilledCopy(dictionary, false).get());
}

TQORef<QOArray> CopyDeep(const QOArray* array) {
    if (!array) return nullptr;
    return Freeze<QOArray>(FilledCopy(array, false).get());
}

TQORef<QOSet> CopyDeep(const QOSet* set) {
    if (!set) return nullptr;
    return Freeze<QOSet>(FilledCopy(set, false).get());
}
