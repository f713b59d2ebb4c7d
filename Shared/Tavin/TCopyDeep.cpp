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
    QOAutoreleasePool pool;
    TQORef<QOMutableDictionary> out =
        AdoptQORef((new QOMutableDictionary)->initWithCapacity(dictionary->count()));
    const QOArray* keys = dictionary->allKeys();
    for (QOUInteger i = 0; i < keys->count(); ++i) {
        const QOObject* key = keys->objectAtIndex(i);
        out->setObject_forKey(CopyDeepHelper(dictionary->objectForKey(key), true).get(), key);
    }
    return out;
}

TQORef<QOMutableArray> MutableCopyDeep(const QOArray* array) {
    if (!array) return nullptr;
    TQORef<QOMutableArray> out = AdoptQORef((new QOMutableArray)->initWithCapacity(array->count()));
    for (QOUInteger i = 0; i < array->count(); ++i)
        out->addObject(CopyDeepHelper(array->objectAtIndex(i), true).get());
    return out;
}

TQORef<QOMutableSet> MutableCopyDeep(const QOSet* set) {
    if (!set) return nullptr;
    QOAutoreleasePool pool;
    TQORef<QOMutableSet> out = AdoptQORef((new QOMutableSet)->initWithCapacity(set->count()));
    const QOArray* members = set->allObjects();
    for (QOUInteger i = 0; i < members->count(); ++i)
        out->addObject(CopyDeepHelper(members->objectAtIndex(i), true).get());
    return out;
}

TQORef<QODictionary> CopyDeep(const QODictionary* dictionary) {
    if (!dictionary) return nullptr;
    QOAutoreleasePool pool;
    TQORef<QOMutableDictionary> out =
        AdoptQORef((new QOMutableDictionary)->initWithCapacity(dictionary->count()));
    const QOArray* keys = dictionary->allKeys();
    for (QOUInteger i = 0; i < keys->count(); ++i) {
        const QOObject* key = keys->objectAtIndex(i);
        out->setObject_forKey(CopyDeepHelper(dictionary->objectForKey(key), false).get(), key);
    }
    return Freeze<QODictionary>(out.get());
}

TQORef<QOArray> CopyDeep(const QOArray* array) {
    if (!array) return nullptr;
    TQORef<QOMutableArray> out = AdoptQORef((new QOMutableArray)->initWithCapacity(array->count()));
    for (QOUInteger i = 0; i < array->count(); ++i)
        out->addObject(CopyDeepHelper(array->objectAtIndex(i), false).get());
    return Freeze<QOArray>(out.get());
}

TQORef<QOSet> CopyDeep(const QOSet* set) {
    if (!set) return nullptr;
    QOAutoreleasePool pool;
    TQORef<QOMutableSet> out = AdoptQORef((new QOMutableSet)->initWithCapacity(set->count()));
    const QOArray* members = set->allObjects();
    for (QOUInteger i = 0; i < members->count(); ++i)
        out->addObject(CopyDeepHelper(members->objectAtIndex(i), false).get());
    return Freeze<QOSet>(out.get());
}
