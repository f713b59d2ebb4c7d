/*
 * Maps keys to values through fStore, which is given an already retained key and value on each
 * put. Keys that come from callers are copied first, while keys taken from another dictionary are
 * already frozen and are only retained. Walks over the raw store entries must skip those with a
 * null key, which hold no pair. The editing methods of the mutable class bump fMutations when they
 * change the store, and enumeration is handed the address of that counter. Values are shared and
 * never copied, so all dictionary copies are shallow.
 */
#include "Platform/Object/QODictionary.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCollectionsPrivate.h"
#include "Platform/Object/QOString.h"

#include <vector>

QO_DEFINE_CLASS_META(QODictionary, QOObject, QOClass, kKFTypeIDDictionary)
QO_METHOD(count, "count")
QO_METHOD(objectForKey, "objectForKey:")
QO_METHOD(allKeys, "allKeys")
QO_METHOD(allValues, "allValues")
QO_ADOPTS(QOFastEnumeration)
QO_END_CLASS

QO_DEFINE_CLASS(QOMutableDictionary, QODictionary)
QO_METHOD(setObject_forKey, "setObject:forKey:")
QO_METHOD(removeObjectForKey, "removeObjectForKey:")
QO_METHOD(removeAllObjects, "removeAllObjects")
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// QODictionary

QODictionary* QODictionary::dictionary() {
    return static_cast<QODictionary*>((new QODictionary)->init()->autorelease());
}

// Passes the two arguments as arrays of one. If either is null the pair is skipped and the
// dictionary is empty.
QODictionary* QODictionary::dictionaryWithObject_forKey(const QOObject* object, const QOObject* key) {
    return dictionaryWithObjects_forKeys_count(&object, &key, 1);
}

QODictionary* QODictionary::dictionaryWithObjects_forKeys_count(const QOObject* const* objects,
                                                                const QOObject* const* keys,
                                                                QOUInteger count) {
    return static_cast<QODictionary*>(newWithObjects_forKeys_count(objects, keys, count)->autorelease());
}

QODictionary* QODictionary::dictionaryWithPairs(std::initializer_list<Pair> pairs) {
    QODictionary* d = new QODictionary;
    d->fStore.reserve(pairs.size());
    for (const Pair& p : pairs)
        d->putCopyingKey(p.first, p.second);
    return static_cast<QODictionary*>(d->autorelease());
}

QODictionary* QODictionary::dictionaryWithDictionary(const QODictionary* other) {
    return static_cast<QODictionary*>((new QODictionary)->initWithDictionary(other)->autorelease());
}

QODictionary* QODictionary::newWithObjects_forKeys_count(const QOObject* const* objects,
                                                         const QOObject* const* keys, QOUInteger count) {
    return (new QODictionary)->initWithObjects_forKeys_count(objects, keys, count);
}

// Pairs with a null key or value are skipped, so the result can hold fewer than count entries. If
// either array is null, nothing is added.
QODictionary* QODictionary::initWithObjects_forKeys_count(const QOObject* const* objects,
                                                          const QOObject* const* keys, QOUInteger count) {
    if (!objects || !keys) return this;
    fStore.reserve(count);
    for (QOUInteger i = 0; i < count; ++i)
        putCopyingKey(keys[i], objects[i]);
    return this;
}

QODictionary* QODictionary::initWithDictionary(const QODictionary* other) {
    // Self is turned away here because the loop below would put into the store it is walking.
    if (!other || other == this) return this;
    fStore.reserve(fStore.count() + other->count());
    // The other dictionary's keys are already frozen copies: share them.
    for (const auto& e : other->fStore.entries())
        if (e.key) fStore.put(e.key->retain(), e.value->retain());
    return this;
}

// The entry point for keys supplied by callers. Copying matters because a mutable key that changed
// later would no longer match the hash it was stored under, and lookups would miss it.
void QODictionary::putCopyingKey(const QOObject* key, const QOObject* value) {
    if (!key || !value) return;
    fStore.put(qo_detail::CopyKey(key), value->retain());
}

QOArray* QODictionary::allKeys() const {
    QOMutableArray* a = QOMutableArray::newMutableArray(count());
    for (const auto& e : fStore.entries())
        if (e.key) a->addObject(e.key);
    // The copy is a separate owned object, so the mutable array can be released at once and only
    // the frozen one goes to the autorelease pool.
    QOObject* frozen = a->copy();
    a->release();
    return static_cast<QOArray*>(frozen->autorelease());
}

// Walks the entries in the same order as allKeys, so the two arrays match index by index as long
// as the dictionary is not changed between the calls.
QOArray* QODictionary::allValues() const {
    std::vector<const QOObject*> values;
    values.reserve(count());
    for (const auto& e : fStore.entries())
        if (e.key) values.push_back(e.value);
    return QOArray::arrayWithObjects_count(values.data(), values.size());
}

// Scans every entry, since values are not indexed. The pointer test spares an isEqual call for the
// same object, and a null object gives an empty array.
QOArray* QODictionary::allKeysForObject(const QOObject* object) const {
    std::vector<const QOObject*> keys;
    if (object)
        for (const auto& e : fStore.entries())
            if (e.key && (e.value == object || e.value->isEqual(object))) keys.push_back(e.key);
    return QOArray::arrayWithObjects_count(keys.data(), keys.size());
}

// Either array may be null, but one that is given needs room for count() pointers. The index
// advances only for live entries, so the output has no gaps and objects[i] belongs to keys[i]. The
// pointers are not retained for the caller.
void QODictionary::getObjects_andKeys(QOObject** objects, QOObject** keys) const {
    size_t i = 0;
    for (const auto& e : fStore.entries()) {
        if (!e.key) continue;
        if (objects) objects[i] = e.value;
        if (keys) keys[i] = e.key;
        ++i;
    }
}

// With equal counts, finding each of this dictionary's keys in the other is enough and no walk the
// other way is needed. For example, a = 1 against b = 1 passes the count test and then fails when
// a is looked up.
bool QODictionary::isEqualToDictionary(const QODictionary* other) const {
    if (other == this) return true;
    if (!other || other->count() != count()) return false;
    for (const auto& e : fStore.entries()) {
        if (!e.key) continue;
        QOObject* v = other->objectForKey(e.key);
        if (!v || (v != e.value && !e.value->isEqual(v))) return false;
    }
    return true;
}

bool QODictionary::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QODictionary::Class())) return false;
    return isEqualToDictionary(static_cast<const QODictionary*>(other));
}

QOString* QODictionary::description() const {
    std::u16string text;
    qo_detail::AppendObjectDescription(text, this, 0);
    return static_cast<QOString*>(QOString::newWithU16String(std::move(text))->autorelease());
}

// An immutable dictionary answers itself retained. A mutable one is copied into a plain
// QODictionary, so later edits do not reach the copy.
QOObject* QODictionary::copy() const {
    if (!fMutable) return retain();
    return (new QODictionary)->initWithDictionary(this);
}

QOObject* QODictionary::mutableCopy() const {
    return (new QOMutableDictionary)->initWithDictionary(this);
}

QOUInteger QODictionary::countByEnumeratingWithState_objects_count(QOFastEnumerationState* state,
                                                                   QOObject** buffer, QOUInteger len) const {
    // The address is passed, not the current value, so the enumeration can refer to the live
    // counter while the dictionary changes.
    return fStore.enumerateKeys(state, buffer, len, &fMutations);
}

// ---------------------------------------------------------------------------------------------
// QOMutableDictionary

QOMutableDictionary* QOMutableDictionary::newMutableDictionary(QOUInteger capacity) {
    return (new QOMutableDictionary)->initWithCapacity(capacity);
}

QOMutableDictionary* QOMutableDictionary::dictionary() {
    return static_cast<QOMutableDictionary*>(newMutableDictionary()->autorelease());
}

QOMutableDictionary* QOMutableDictionary::dictionaryWithCapacity(QOUInteger capacity) {
    return static_cast<QOMutableDictionary*>(newMutableDictionary(capacity)->autorelease());
}

QOMutableDictionary* QOMutableDictionary::initWithCapacity(QOUInteger capacity) {
    fStore.reserve(capacity);
    return this;
}

// A null object means removal, and a null key is ignored. Replacing the value of an existing key
// also counts as a mutation, so doing that inside an enumeration is not exempt.
void QOMutableDictionary::setObject_forKey(const QOObject* object, const QOObject* key) {
    if (!key) return;
    if (!object) {
        removeObjectForKey(key);
        return;
    }
    putCopyingKey(key, object);
    ++fMutations;
}

// Counts a mutation only when something was removed, so asking for an absent key does not disturb
// a running enumeration.
void QOMutableDictionary::removeObjectForKey(const QOObject* key) {
    if (fStore.remove(key)) ++fMutations;
}

void QOMutableDictionary::removeObjectsForKeys(const QOArray* keys) {
    if (!keys) return;
    QOStrong<const QOArray> keep(keys); // the array may be a value of this dictionary
    for (QOUInteger i = 0; i < keys->count(); ++i)
        removeObjectForKey(keys->objectAtIndex(i));
}

void QOMutableDictionary::removeAllObjects() {
    if (fStore.count() == 0) return;
    fStore.clear();
    ++fMutations;
}

// Adding a dictionary to itself would change nothing, and it would write to the store during the
// walk, so it returns early. The whole batch counts as one mutation.
void QOMutableDictionary::addEntriesFromDictionary(const QODictionary* other) {
    if (!other || other == this || other->count() == 0) return;
    for (auto [key, value] : other->entries())
        fStore.put(key->retain(), value->retain());
    ++fMutations;
}

void QOMutableDictionary::setDictionary(const QODictionary* other) {
    // Must come before the clear, which would otherwise empty the source as well.
    if (other == this) return;
    // The other dictionary may be a value in this one, and the clear could then drop its last
    // reference before its entries are read.
    QOStrong<const QODictionary> keep(other);
    fStore.clear();
    // A null argument leaves this dictionary empty, which still counts as a mutation.
    if (other)
        for (auto [key, value] : other->entries())
            fStore.put(key->retain(), value->retain());
    ++fMutations;
}
