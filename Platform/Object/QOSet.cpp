/*
 * Implements the two set classes over one hash store in which each member is a key and the value
 * stays null. The init methods add through addRetained; a mutable set changes through addObject,
 * removeObject and removeAllObjects, which also advance fMutations. That counter is handed to fast
 * enumeration, so a change made while a loop is running can be noticed. The bulk operations deal
 * first with a set combined with itself, because changing a store while walking it would upset the
 * walk.
 */
#include "Platform/Object/QOSet.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCollectionsPrivate.h"
#include "Platform/Object/QOString.h"

#include <vector>

QO_DEFINE_CLASS_META(QOSet, QOObject, QOClass, kKFTypeIDSet)
QO_METHOD(count, "count")
QO_METHOD(member, "member:")
QO_METHOD(containsObject, "containsObject:")
QO_METHOD(anyObject, "anyObject")
QO_METHOD(allObjects, "allObjects")
QO_ADOPTS(QOFastEnumeration)
QO_END_CLASS

QO_DEFINE_CLASS(QOMutableSet, QOSet)
QO_METHOD(addObject, "addObject:")
QO_METHOD(removeObject, "removeObject:")
QO_METHOD(removeAllObjects, "removeAllObjects")
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// QOSet

QOSet* QOSet::set() {
    return static_cast<QOSet*>((new QOSet)->init()->autorelease());
}

QOSet* QOSet::setWithObject(const QOObject* object) {
    return static_cast<QOSet*>(newWithObjects_count(&object, 1)->autorelease());
}

QOSet* QOSet::setWithObjects(std::initializer_list<const QOObject*> objects) {
    return static_cast<QOSet*>(newWithObjects_count(objects.begin(), objects.size())->autorelease());
}

QOSet* QOSet::setWithArray(const QOArray* array) {
    return static_cast<QOSet*>((new QOSet)->initWithArray(array)->autorelease());
}

QOSet* QOSet::setWithSet(const QOSet* other) {
    return static_cast<QOSet*>((new QOSet)->initWithSet(other)->autorelease());
}

QOSet* QOSet::newWithObjects_count(const QOObject* const* objects, QOUInteger count) {
    return (new QOSet)->initWithObjects_count(objects, count);
}

QOSet* QOSet::initWithObjects_count(const QOObject* const* objects, QOUInteger count) {
    if (!objects) return this;
    fStore.reserve(count);
    for (QOUInteger i = 0; i < count; ++i)
        addRetained(objects[i]);
    return this;
}

QOSet* QOSet::initWithArray(const QOArray* array) {
    if (!array) return this;
    return initWithObjects_count(const_cast<const QOObject* const*>(array->objects()), array->count());
}

QOSet* QOSet::initWithSet(const QOSet* other) {
    if (!other || other == this) return this;
    fStore.reserve(count() + other->count());
    // The raw entries can include slots whose key is null; these hold no member and are passed
    // over.
    for (const auto& e : other->fStore.entries())
        if (e.key) addRetained(e.key);
    return this;
}

QOObject* QOSet::anyObject() const {
    size_t pos = fStore.firstLiveFrom(0);
    return pos < fStore.entries().size() ? fStore.entries()[pos].key : nullptr;
}

QOArray* QOSet::allObjects() const {
    std::vector<const QOObject*> all;
    all.reserve(count());
    for (QOObject* o : *this)
        all.push_back(o);
    return QOArray::arrayWithObjects_count(all.data(), all.size());
}

bool QOSet::isSubsetOfSet(const QOSet* other) const {
    // Members are distinct, so a set of 3 cannot fit into a set of 2 and the lookups can be
    // skipped. An empty set is a subset of another set, but not of null.
    if (!other || count() > other->count()) return false;
    for (QOObject* o : *this)
        if (!other->containsObject(o)) return false;
    return true;
}

bool QOSet::intersectsSet(const QOSet* other) const {
    if (!other) return false;
    const QOSet* small = count() <= other->count() ? this : other;
    const QOSet* large = small == this ? other : this;
    for (QOObject* o : *small)
        if (large->containsObject(o)) return true;
    return false;
}

bool QOSet::isEqualToSet(const QOSet* other) const {
    if (other == this) return true;
    // Equal counts plus one-way containment are enough: with distinct members on both sides,
    // nothing in the other set can be left over.
    return other && other->count() == count() && isSubsetOfSet(other);
}

bool QOSet::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOSet::Class())) return false;
    return isEqualToSet(static_cast<const QOSet*>(other));
}

QOString* QOSet::description() const {
    std::u16string text;
    qo_detail::AppendObjectDescription(text, this, 0);
    return static_cast<QOString*>(QOString::newWithU16String(std::move(text))->autorelease());
}

QOObject* QOSet::copy() const {
    // An immutable set shares itself at the cost of one retain. A mutable one becomes a new QOSet
    // holding the same member objects; the members themselves are not copied.
    if (!fMutable) return retain();
    return (new QOSet)->initWithSet(this);
}

QOObject* QOSet::mutableCopy() const {
    return (new QOMutableSet)->initWithSet(this);
}

QOUInteger QOSet::countByEnumeratingWithState_objects_count(QOFastEnumerationState* state, QOObject** buffer,
                                                            QOUInteger len) const {
    return fStore.enumerateKeys(state, buffer, len, &fMutations);
}

// ---------------------------------------------------------------------------------------------
// QOMutableSet

QOMutableSet* QOMutableSet::newMutableSet(QOUInteger capacity) {
    return (new QOMutableSet)->initWithCapacity(capacity);
}

QOMutableSet* QOMutableSet::set() {
    return static_cast<QOMutableSet*>(newMutableSet()->autorelease());
}

QOMutableSet* QOMutableSet::setWithCapacity(QOUInteger capacity) {
    return static_cast<QOMutableSet*>(newMutableSet(capacity)->autorelease());
}

QOMutableSet* QOMutableSet::initWithCapacity(QOUInteger capacity) {
    fStore.reserve(capacity);
    return this;
}

void QOMutableSet::addObject(const QOObject* object) {
    // An object already present by equality leaves both the set and fMutations unchanged, so a
    // running enumeration is not disturbed. The retain below is the set's own reference to the
    // member.
    if (!object || fStore.find(object)) return;
    fStore.put(object->retain(), nullptr);
    ++fMutations;
}

void QOMutableSet::addObjectsFromArray(const QOArray* array) {
    if (!array) return;
    for (QOUInteger i = 0; i < array->count(); ++i)
        addObject(array->objectAtIndex(i));
}

void QOMutableSet::removeObject(const QOObject* object) {
    if (fStore.remove(object)) ++fMutations;
}

void QOMutableSet::removeAllObjects() {
    if (fStore.count() == 0) return;
    fStore.clear();
    ++fMutations;
}

void QOMutableSet::unionSet(const QOSet* other) {
    if (!other || other == this) return;
    for (QOObject* o : *other)
        addObject(o);
}

void QOMutableSet::minusSet(const QOSet* other) {
    if (!other) return;
    // Removing members one by one while walking the same set would change the store under the
    // loop, so subtraction from itself becomes a plain clear.
    if (other == this) {
        removeAllObjects();
        return;
    }
    for (QOObject* o : *other)
        removeObject(o);
}

void QOMutableSet::intersectSet(const QOSet* other) {
    if (other == this) return;
    // Members to drop are collected first because the loop walks the store that removeObject
    // changes. A null other keeps nothing, so the set ends up empty.
    std::vector<QOObject*> gone;
    for (QOObject* o : *this)
        if (!other || !other->containsObject(o)) gone.push_back(o);
    // Holds the collected members until the loop below is over, since the set's reference may be
    // the last one and removeObject still looks at the object.
    QOStrong<QOArray> keep = QOStrong<QOArray>::Adopt(
        QOArray::newWithObjects_count(const_cast<const QOObject* const*>(gone.data()), gone.size()));
    for (QOObject* o : gone)
        removeObject(o);
}

void QOMutableSet::setSet(const QOSet* other) {
    if (other == this) return;
    // Clearing may release the last reference to other, for instance when other is itself a member
    // of this set; holding it keeps the loop below valid.
    QOStrong<const QOSet> keep(other);
    removeAllObjects();
    if (other)
        for (QOObject* o : *other)
            addObject(o);
}
