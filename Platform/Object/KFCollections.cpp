/*
 * Lets callers use the object layer's arrays, dictionaries and sets through free functions with
 * signed indexes and counts. A read of a null collection answers as if it were empty: zero, null,
 * false or an untouched buffer. An edit first passes its collection through one of three checked
 * casts, and does nothing when the collection is null or immutable, without reporting it. Array
 * ranges go through one clamping helper before they reach the objects. No state is kept here
 * between calls; the contents live in the collection objects.
 */
#include "Platform/Object/KFCollections.h"

#include <algorithm>

namespace {

// The static_cast is valid only because isMutable() is asked first: an immutable array gives null
// here, and the callers take null as "do nothing".
QOMutableArray* MutableArray(KFMutableArrayRef a) {
    return a && a->isMutable() ? static_cast<QOMutableArray*>(a) : nullptr;
}
QOMutableDictionary* MutableDictionary(KFMutableDictionaryRef d) {
    return d && d->isMutable() ? static_cast<QOMutableDictionary*>(d) : nullptr;
}
QOMutableSet* MutableSet(KFMutableSetRef s) {
    return s && s->isMutable() ? static_cast<QOMutableSet*>(s) : nullptr;
}

// A core range as an object range clamped to [0, count).
QORange Clamp(KFRange r, QOUInteger count) {
    KFIndex loc = std::max<KFIndex>(r.location, 0);
    KFIndex len = std::max<KFIndex>(r.length + std::min<KFIndex>(r.location, 0), 0);
    // Leaving here also keeps the unsigned subtraction below from wrapping round when the start
    // lies past the end.
    if (static_cast<QOUInteger>(loc) >= count) return {count, 0};
    QOUInteger l = std::min<QOUInteger>(static_cast<QOUInteger>(len), count - static_cast<QOUInteger>(loc));
    return {static_cast<QOUInteger>(loc), l};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Arrays

KFArrayRef KFArrayCreate(const KFTypeRef* values, KFIndex count) {
    // With no values the count is ignored, so a null pointer makes an empty array whatever count
    // says.
    return QOArray::newWithObjects_count(values,
                                         values ? static_cast<QOUInteger>(std::max<KFIndex>(count, 0)) : 0);
}

KFArrayRef KFArrayCreateCopy(KFArrayRef array) {
    // Null yields a new empty array, not null, so the caller has an array to work with either way.
    if (!array) return QOArray::newWithObjects_count(nullptr, 0);
    return static_cast<KFArrayRef>(array->copy());
}

KFMutableArrayRef KFArrayCreateMutable(KFIndex capacity) {
    // The capacity is signed here and unsigned in the object layer; without the floor at 0, -1
    // would turn into an enormous request.
    return QOMutableArray::newMutableArray(static_cast<QOUInteger>(std::max<KFIndex>(capacity, 0)));
}

KFMutableArrayRef KFArrayCreateMutableCopy(KFIndex capacity, KFArrayRef array) {
    QOMutableArray* a =
        QOMutableArray::newMutableArray(static_cast<QOUInteger>(std::max<KFIndex>(capacity, 0)));
    a->addObjectsFromArray(array);
    return a;
}

KFIndex KFArrayGetCount(KFArrayRef array) {
    return array ? static_cast<KFIndex>(array->count()) : 0;
}

KFTypeRef KFArrayGetValueAtIndex(KFArrayRef array, KFIndex index) {
    // Negative indexes stop here, before the cast would make them huge; an index past the end is
    // left to objectAtIndex.
    if (!array || index < 0) return nullptr;
    return array->objectAtIndex(static_cast<QOUInteger>(index));
}

// Writes from values[0] whatever the range's start, and only as many items as the clamped range
// holds: {3, 4} over 5 items fills two slots and leaves the others as they were.
void KFArrayGetValues(KFArrayRef array, KFRange range, KFTypeRef* values) {
    if (!array || !values) return;
    QORange r = Clamp(range, array->count());
    for (QOUInteger i = 0; i < r.length; ++i)
        values[i] = array->objectAtIndex(r.location + i);
}

bool KFArrayContainsValue(KFArrayRef array, KFRange range, KFTypeRef value) {
    return KFArrayGetFirstIndexOfValue(array, range, value) != kKFNotFound;
}

KFIndex KFArrayGetFirstIndexOfValue(KFArrayRef array, KFRange range, KFTypeRef value) {
    if (!array || !value) return kKFNotFound;
    QOUInteger i = array->indexOfObject_inRange(value, Clamp(range, array->count()));
    // The two layers have their own "not found" values, so the object layer's is translated, not
    // cast.
    return i == QOArray::kNotFound ? kKFNotFound : static_cast<KFIndex>(i);
}

void KFArrayAppendValue(KFMutableArrayRef array, KFTypeRef value) {
    if (QOMutableArray* a = MutableArray(array)) a->addObject(value);
}

void KFArrayInsertValueAtIndex(KFMutableArrayRef array, KFIndex index, KFTypeRef value) {
    QOMutableArray* a = MutableArray(array);
    // An index equal to the count is accepted and inserts at the end; a larger one is ignored.
    if (!a || index < 0 || static_cast<QOUInteger>(index) > a->count()) return;
    a->insertObject_atIndex(value, static_cast<QOUInteger>(index));
}

// Replaces an item, or grows the array by one when the index equals the count: with 3 items, index
// 2 replaces the last and index 3 appends.
void KFArraySetValueAtIndex(KFMutableArrayRef array, KFIndex index, KFTypeRef value) {
    QOMutableArray* a = MutableArray(array);
    if (!a || index < 0) return;
    if (static_cast<QOUInteger>(index) == a->count())
        a->addObject(value);
    else
        a->replaceObjectAtIndex_withObject(static_cast<QOUInteger>(index), value);
}

void KFArrayRemoveValueAtIndex(KFMutableArrayRef array, KFIndex index) {
    QOMutableArray* a = MutableArray(array);
    if (a && index >= 0) a->removeObjectAtIndex(static_cast<QOUInteger>(index));
}

void KFArrayRemoveAllValues(KFMutableArrayRef array) {
    if (QOMutableArray* a = MutableArray(array)) a->removeAllObjects();
}

void KFArrayAppendArray(KFMutableArrayRef array, KFArrayRef other, KFRange otherRange) {
    QOMutableArray* a = MutableArray(array);
    if (!a || !other) return;
    // Holds the source until the append is done; declared before the slice, it is released after
    // it.
    QOStrong<const QOArray> keep(other);
    // The range is clamped to the count before anything is added, so appending a 3-item array to
    // itself with {0, 10} asks for 3 items, not for the ones being added.
    QORange r = Clamp(otherRange, other->count());
    QOStrong<QOArray> part = other->subarrayWithRange(r);
    a->addObjectsFromArray(part.get());
}

// ---------------------------------------------------------------------------------------------
// Dictionaries

KFDictionaryRef KFDictionaryCreate(const KFTypeRef* keys, const KFTypeRef* values, KFIndex count) {
    // The object layer takes values before keys, the reverse of this function's parameters;
    // setObject_forKey below has the same order.
    return QODictionary::newWithObjects_forKeys_count(values, keys,
                                                      static_cast<QOUInteger>(std::max<KFIndex>(count, 0)));
}

KFDictionaryRef KFDictionaryCreateCopy(KFDictionaryRef dict) {
    if (!dict) return QODictionary::newWithObjects_forKeys_count(nullptr, nullptr, 0);
    return static_cast<KFDictionaryRef>(dict->copy());
}

KFMutableDictionaryRef KFDictionaryCreateMutable(KFIndex capacity) {
    return QOMutableDictionary::newMutableDictionary(static_cast<QOUInteger>(std::max<KFIndex>(capacity, 0)));
}

KFMutableDictionaryRef KFDictionaryCreateMutableCopy(KFIndex capacity, KFDictionaryRef dict) {
    QOMutableDictionary* d =
        QOMutableDictionary::newMutableDictionary(static_cast<QOUInteger>(std::max<KFIndex>(capacity, 0)));
    d->addEntriesFromDictionary(dict);
    return d;
}

KFIndex KFDictionaryGetCount(KFDictionaryRef dict) {
    return dict ? static_cast<KFIndex>(dict->count()) : 0;
}

KFTypeRef KFDictionaryGetValue(KFDictionaryRef dict, KFTypeRef key) {
    return dict ? dict->objectForKey(key) : nullptr;
}

bool KFDictionaryGetValueIfPresent(KFDictionaryRef dict, KFTypeRef key, KFTypeRef* value) {
    KFTypeRef v = dict ? dict->objectForKey(key) : nullptr;
    // The output is written on a miss too, as null, so an earlier value does not survive in it.
    if (value) *value = v;
    return v != nullptr;
}

bool KFDictionaryContainsKey(KFDictionaryRef dict, KFTypeRef key) {
    return dict && dict->containsKey(key);
}

// Walks the entries one by one, since values are not indexed; the cost grows with the dictionary.
// Identity is tried first, which spares an isEqual call for the same object.
bool KFDictionaryContainsValue(KFDictionaryRef dict, KFTypeRef value) {
    if (!dict || !value) return false;
    for (auto [k, v] : dict->entries())
        if (v == value || v->isEqual(value)) return true;
    return false;
}

// Either buffer may be null to skip that half. Slot i of both belongs to the same entry, and a
// given buffer needs room for the full count, as no limit is passed.
void KFDictionaryGetKeysAndValues(KFDictionaryRef dict, KFTypeRef* keys, KFTypeRef* values) {
    if (!dict) return;
    KFIndex i = 0;
    for (auto [k, v] : dict->entries()) {
        if (keys) keys[i] = k;
        if (values) values[i] = v;
        ++i;
    }
}

void KFDictionarySetValue(KFMutableDictionaryRef dict, KFTypeRef key, KFTypeRef value) {
    if (QOMutableDictionary* d = MutableDictionary(dict)) d->setObject_forKey(value, key);
}

// Adds only when the key is absent: with a key already mapped to A, adding B leaves A in place,
// while KFDictionaryReplaceValue would store B.
void KFDictionaryAddValue(KFMutableDictionaryRef dict, KFTypeRef key, KFTypeRef value) {
    QOMutableDictionary* d = MutableDictionary(dict);
    if (d && value && !d->containsKey(key)) d->setObject_forKey(value, key);
}

// The counterpart of adding: a key that is absent stays absent.
void KFDictionaryReplaceValue(KFMutableDictionaryRef dict, KFTypeRef key, KFTypeRef value) {
    QOMutableDictionary* d = MutableDictionary(dict);
    if (d && d->containsKey(key)) d->setObject_forKey(value, key);
}

void KFDictionaryRemoveValue(KFMutableDictionaryRef dict, KFTypeRef key) {
    if (QOMutableDictionary* d = MutableDictionary(dict)) d->removeObjectForKey(key);
}

void KFDictionaryRemoveAllValues(KFMutableDictionaryRef dict) {
    if (QOMutableDictionary* d = MutableDictionary(dict)) d->removeAllObjects();
}

// ---------------------------------------------------------------------------------------------
// Sets

KFSetRef KFSetCreate(const KFTypeRef* values, KFIndex count) {
    return QOSet::newWithObjects_count(values,
                                       values ? static_cast<QOUInteger>(std::max<KFIndex>(count, 0)) : 0);
}

KFSetRef KFSetCreateCopy(KFSetRef set) {
    if (!set) return QOSet::newWithObjects_count(nullptr, 0);
    return static_cast<KFSetRef>(set->copy());
}

KFMutableSetRef KFSetCreateMutable(KFIndex capacity) {
    return QOMutableSet::newMutableSet(static_cast<QOUInteger>(std::max<KFIndex>(capacity, 0)));
}

KFMutableSetRef KFSetCreateMutableCopy(KFIndex capacity, KFSetRef set) {
    QOMutableSet* s = QOMutableSet::newMutableSet(static_cast<QOUInteger>(std::max<KFIndex>(capacity, 0)));
    s->unionSet(set);
    return s;
}

KFIndex KFSetGetCount(KFSetRef set) {
    return set ? static_cast<KFIndex>(set->count()) : 0;
}

bool KFSetContainsValue(KFSetRef set, KFTypeRef value) {
    return set && set->containsObject(value);
}

// Answers what the set itself holds for the value, which may be another object than the one passed
// in.
KFTypeRef KFSetGetValue(KFSetRef set, KFTypeRef value) {
    return set ? set->member(value) : nullptr;
}

// Takes no range or size, so the buffer must have room for KFSetGetCount items; they come in the
// set's iteration order.
void KFSetGetValues(KFSetRef set, KFTypeRef* values) {
    if (!set || !values) return;
    KFIndex i = 0;
    for (QOObject* o : *set)
        values[i++] = o;
}

void KFSetAddValue(KFMutableSetRef set, KFTypeRef value) {
    if (QOMutableSet* s = MutableSet(set)) s->addObject(value);
}

void KFSetRemoveValue(KFMutableSetRef set, KFTypeRef value) {
    if (QOMutableSet* s = MutableSet(set)) s->removeObject(value);
}

void KFSetRemoveAllValues(KFMutableSetRef set) {
    if (QOMutableSet* s = MutableSet(set)) s->removeAllObjects();
}
