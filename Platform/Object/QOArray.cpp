/*
 * Keeps an ordered list of retained object pointers in fObjects, where every slot owns one
 * reference and null never gets in. The factories build through the init methods, which append to
 * whatever fObjects already holds, and then autorelease the result. Range arguments go through
 * Clamp, so a bad range shrinks instead of failing. The editing methods of the mutable class first
 * bring fObjects to its final state, then call didMutate, and only then release what they dropped,
 * because a release can destroy an object and run other code that looks at this array. Enumeration
 * hands out the address of the counter that didMutate raises.
 */
#include "Platform/Object/QOArray.h"

#include "Platform/Object/QOCollectionsPrivate.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"

#include <algorithm>

QO_DEFINE_CLASS_META(QOArray, QOObject, QOClass, kKFTypeIDArray)
QO_METHOD(count, "count")
QO_METHOD(objectAtIndex, "objectAtIndex:")
QO_METHOD(firstObject, "firstObject")
QO_METHOD(lastObject, "lastObject")
QO_METHOD(containsObject, "containsObject:")
QO_METHOD(indexOfObject, "indexOfObject:")
QO_ADOPTS(QOFastEnumeration)
QO_END_CLASS

QO_DEFINE_CLASS(QOMutableArray, QOArray)
QO_METHOD(addObject, "addObject:")
QO_METHOD(insertObject_atIndex, "insertObject:atIndex:")
QO_METHOD(removeObjectAtIndex, "removeObjectAtIndex:")
QO_METHOD(removeLastObject, "removeLastObject")
QO_METHOD(removeAllObjects, "removeAllObjects")
QO_METHOD(removeObject, "removeObject:")
QO_METHOD(replaceObjectAtIndex_withObject, "replaceObjectAtIndex:withObject:")
QO_END_CLASS

namespace {

// The pointer test comes first, so an element equals itself without a virtual isEqual call.
inline bool ElementsEqual(const QOObject* a, const QOObject* b) {
    return a == b || (a && a->isEqual(b));
}

// Cuts a range to the part that lies inside count elements. The length is compared with count -
// location rather than by adding location and length, so a huge length cannot overflow. With count
// 5, {3, 10} becomes {3, 2} and {7, 1} becomes {5, 0}.
inline QORange Clamp(QORange r, QOUInteger count) {
    if (r.location >= count) return {count, 0};
    QOUInteger len = std::min<QOUInteger>(r.length, count - r.location);
    return {r.location, len};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QOArray

QOArray* QOArray::array() {
    return static_cast<QOArray*>((new QOArray)->init()->autorelease());
}

// A null object gives an empty array, since appendRetained drops it.
QOArray* QOArray::arrayWithObject(const QOObject* object) {
    return arrayWithObjects_count(&object, 1);
}

QOArray* QOArray::arrayWithObjects(std::initializer_list<const QOObject*> objects) {
    return arrayWithObjects_count(objects.begin(), objects.size());
}

QOArray* QOArray::arrayWithObjects_count(const QOObject* const* objects, QOUInteger count) {
    return static_cast<QOArray*>(newWithObjects_count(objects, count)->autorelease());
}

QOArray* QOArray::arrayWithArray(const QOArray* other) {
    return static_cast<QOArray*>((new QOArray)->initWithArray(other)->autorelease());
}

QOArray* QOArray::newWithObjects_count(const QOObject* const* objects, QOUInteger count) {
    return (new QOArray)->initWithObjects_count(objects, count);
}

// Null entries are skipped, so the result can hold fewer than `count` elements, and later ones
// move down: A, null, B gives A at 0 and B at 1.
QOArray* QOArray::initWithObjects_count(const QOObject* const* objects, QOUInteger count) {
    fObjects.reserve(fObjects.size() + count);
    for (QOUInteger i = 0; i < count; ++i)
        appendRetained(objects[i]);
    return this;
}

QOArray* QOArray::initWithArray(const QOArray* other) {
    return initWithArray_copyItems(other, false);
}

// Appends to the present contents without clearing them, which arrayByAddingObjectsFromArray
// depends on; a null `other` adds nothing. Both branches of the push must yield an owned
// reference, because the destructor releases every slot once.
QOArray* QOArray::initWithArray_copyItems(const QOArray* other, bool copyItems) {
    if (!other) return this;
    fObjects.reserve(fObjects.size() + other->count());
    for (QOObject* o : other->fObjects)
        fObjects.push_back(copyItems ? qo_detail::CopyOrRetain(o) : o->retain());
    return this;
}

QOArray::~QOArray() {
    for (QOObject* o : fObjects)
        o->release();
}

// The single-element way in that keeps null out of fObjects. It does not touch fMutations, so a
// mutator that uses it must call didMutate itself.
void QOArray::appendRetained(const QOObject* object) {
    if (object) fObjects.push_back(object->retain());
}

void QOArray::getObjects_range(QOObject** buffer, QORange range) const {
    range = Clamp(range, count());
    std::copy_n(fObjects.begin() + static_cast<long>(range.location), range.length, buffer);
}

QOUInteger QOArray::indexOfObject(const QOObject* object) const {
    return indexOfObject_inRange(object, {0, count()});
}

// The result is an index into the whole array, not an offset from range.location.
QOUInteger QOArray::indexOfObject_inRange(const QOObject* object, QORange range) const {
    if (!object) return kNotFound;
    range = Clamp(range, count());
    for (QOUInteger i = range.location; i < range.location + range.length; ++i)
        if (ElementsEqual(fObjects[i], object)) return i;
    return kNotFound;
}

QOUInteger QOArray::indexOfObjectIdenticalTo(const QOObject* object) const {
    for (QOUInteger i = 0; i < fObjects.size(); ++i)
        if (fObjects[i] == object) return i;
    return kNotFound;
}

// The counts must match before the loop, which indexes both vectors with the same i.
bool QOArray::isEqualToArray(const QOArray* other) const {
    if (other == this) return true;
    if (!other || other->count() != count()) return false;
    for (QOUInteger i = 0; i < fObjects.size(); ++i)
        if (!ElementsEqual(fObjects[i], other->fObjects[i])) return false;
    return true;
}

// The kind test also accepts subclasses, so a mutable and an immutable array with equal elements
// are equal in either direction.
bool QOArray::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOArray::Class())) return false;
    return isEqualToArray(static_cast<const QOArray*>(other));
}

// Must stay consistent with isEqual. For two elements hashing to 2 and 3 the result is 2 * 31 + 2
// * 7 + 3 = 79. Editing a mutable array can change its hash.
size_t QOArray::hash() const {
    // Equal arrays have equal counts and equal end elements; that is enough to spread them. A
    // nested array counts by its count only, so an array inside itself cannot recurse here.
    auto part = [](const QOObject* o) {
        return o->isKindOfClass(QOArray::Class()) ? static_cast<const QOArray*>(o)->count() : o->hash();
    };
    size_t h = fObjects.size();
    if (!fObjects.empty()) h = h * 31 + part(fObjects.front()) * 7 + part(fObjects.back());
    return h;
}

QOString* QOArray::description() const {
    std::u16string text;
    qo_detail::AppendObjectDescription(text, this, 0);
    return static_cast<QOString*>(QOString::newWithU16String(std::move(text))->autorelease());
}

// Both paths give the caller a reference to release. The fMutable flag decides, and the new object
// is a plain QOArray, so later edits to the source don't reach it.
QOObject* QOArray::copy() const {
    if (!fMutable) return retain();
    return (new QOArray)->initWithArray(this);
}

QOObject* QOArray::mutableCopy() const {
    return (new QOMutableArray)->initWithArray(this);
}

QOArray* QOArray::arrayByAddingObject(const QOObject* object) const {
    QOArray* a = (new QOArray)->initWithArray(this);
    a->appendRetained(object);
    return static_cast<QOArray*>(a->autorelease());
}

// The second initWithArray call appends `other` after the elements of this array; a null `other`
// leaves a plain copy.
QOArray* QOArray::arrayByAddingObjectsFromArray(const QOArray* other) const {
    QOArray* a = (new QOArray)->initWithArray(this);
    a->initWithArray(other);
    return static_cast<QOArray*>(a->autorelease());
}

// After clamping, location is at most count, so `start` is at worst the end pointer, paired with a
// length of 0.
QOArray* QOArray::subarrayWithRange(QORange range) const {
    range = Clamp(range, count());
    const QOObject* const* start = fObjects.data() + range.location;
    return arrayWithObjects_count(start, range.length);
}

QOArray* QOArray::objectsAtIndexes(const QOIndexSet* indexes) const {
    QOArray* a = new QOArray;
    if (indexes) {
        for (QOUInteger i : *indexes) {
            // The indexes come in increasing order, so the first one past the end means the rest
            // are too.
            if (i >= count()) break;
            a->appendRetained(fObjects[i]);
        }
    }
    return static_cast<QOArray*>(a->autorelease());
}

// Copies the next batch into the caller's buffer and keeps the position in extra[0], which must be
// 0 on the first call. With 20 elements and a buffer of 16, successive calls return 16, 4 and 0.
// The items are borrowed, not retained.
QOUInteger QOArray::countByEnumeratingWithState_objects_count(QOFastEnumerationState* state,
                                                              QOObject** buffer, QOUInteger len) const {
    // Only the address of the counter is stored, so the enumerating code can see a change made
    // between batches.
    if (state->state == 0) state->mutationsPtr = const_cast<unsigned long*>(&fMutations);
    QOUInteger start = state->extra[0];
    if (start >= fObjects.size() || len == 0) return 0;
    QOUInteger n = std::min<QOUInteger>(len, fObjects.size() - start);
    std::copy_n(fObjects.begin() + static_cast<long>(start), n, buffer);
    state->itemsPtr = buffer;
    state->extra[0] = start + n;
    state->state = 1;
    return n;
}

// ---------------------------------------------------------------------------------------------
// QOMutableArray

QOMutableArray* QOMutableArray::newMutableArray(QOUInteger capacity) {
    return (new QOMutableArray)->initWithCapacity(capacity);
}

QOMutableArray* QOMutableArray::mutableArray() {
    return static_cast<QOMutableArray*>(newMutableArray()->autorelease());
}

QOMutableArray* QOMutableArray::arrayWithCapacity(QOUInteger capacity) {
    return static_cast<QOMutableArray*>(newMutableArray(capacity)->autorelease());
}

// Reserves room only; the count stays 0.
QOMutableArray* QOMutableArray::initWithCapacity(QOUInteger capacity) {
    fObjects.reserve(capacity);
    return this;
}

void QOMutableArray::addObject(const QOObject* object) {
    if (!object) return;
    appendRetained(object);
    didMutate();
}

void QOMutableArray::addObjectsFromArray(const QOArray* other) {
    if (!other || other->count() == 0) return;
    // Retain first: `other` may be this array.
    std::vector<QOObject*> add(other->objects(), other->objects() + other->count());
    // Works from the copied pointers because push_back may reallocate fObjects, which would
    // invalidate other->objects() when both are the same array.
    for (QOObject* o : add)
        fObjects.push_back(o->retain());
    didMutate();
}

void QOMutableArray::insertObject_atIndex(const QOObject* object, QOUInteger index) {
    if (!object) return;
    if (index > fObjects.size()) index = fObjects.size();
    fObjects.insert(fObjects.begin() + static_cast<long>(index), object->retain());
    didMutate();
}

// Inserting X and Y at 1 and 3 into A, B gives A, X, B and then A, X, B, Y. The indexes are
// distinct and increasing, so checking the last one bounds all the earlier ones as well.
void QOMutableArray::insertObjects_atIndexes(const QOArray* objects, const QOIndexSet* indexes) {
    if (!objects || !indexes || objects->count() != indexes->count() || objects->count() == 0) return;
    // Each index is taken in increasing order and counts the elements already inserted, so the
    // last index may be at most the final count minus one.
    if (indexes->lastIndex() >= fObjects.size() + objects->count()) return;
    std::vector<QOObject*> add(objects->objects(), objects->objects() + objects->count());
    for (QOObject* o : add)
        o->retain();
    QOUInteger k = 0;
    for (QOUInteger i : *indexes) {
        fObjects.insert(fObjects.begin() + static_cast<long>(i), add[k++]);
    }
    didMutate();
}

// The array's reference is dropped last, so `o` may be destroyed here; a caller that still needs
// the element must retain it beforehand.
void QOMutableArray::removeObjectAtIndex(QOUInteger index) {
    if (index >= fObjects.size()) return;
    QOObject* o = fObjects[index];
    fObjects.erase(fObjects.begin() + static_cast<long>(index));
    didMutate();
    o->release();
}

// Compacts in one pass and keeps the order of the survivors. `out` never passes i, so no unread
// slot is overwritten. Removing 1 and 2 from A, B, C, D writes A to 0 and D to 1, then cuts the
// size to 2.
void QOMutableArray::removeObjectsAtIndexes(const QOIndexSet* indexes) {
    if (!indexes || indexes->count() == 0) return;
    std::vector<QOObject*> gone;
    size_t out = 0;
    for (size_t i = 0; i < fObjects.size(); ++i) {
        if (indexes->containsIndex(i))
            gone.push_back(fObjects[i]);
        else
            fObjects[out++] = fObjects[i];
    }
    if (gone.empty()) return;
    fObjects.resize(out);
    didMutate();
    for (QOObject* o : gone)
        o->release();
}

void QOMutableArray::removeObjectsInRange(QORange range) {
    range = Clamp(range, count());
    if (range.length == 0) return;
    auto first = fObjects.begin() + static_cast<long>(range.location);
    // The pointers must be saved before erase, which overwrites or drops their slots.
    std::vector<QOObject*> gone(first, first + static_cast<long>(range.length));
    fObjects.erase(first, first + static_cast<long>(range.length));
    didMutate();
    for (QOObject* o : gone)
        o->release();
}

void QOMutableArray::removeLastObject() {
    if (!fObjects.empty()) removeObjectAtIndex(fObjects.size() - 1);
}

// The swap leaves the array empty before the first release runs.
void QOMutableArray::removeAllObjects() {
    if (fObjects.empty()) return;
    std::vector<QOObject*> gone;
    gone.swap(fObjects);
    didMutate();
    for (QOObject* o : gone)
        o->release();
}

void QOMutableArray::removeObject(const QOObject* object) {
    if (!object) return;
    // Without this reference, releasing the matches could destroy the object the caller passed in.
    QOStrong<QOObject> keep(const_cast<QOObject*>(object)); // the argument may be an element
    std::vector<QOObject*> gone;
    size_t out = 0;
    for (size_t i = 0; i < fObjects.size(); ++i) {
        if (ElementsEqual(fObjects[i], object))
            gone.push_back(fObjects[i]);
        else
            fObjects[out++] = fObjects[i];
    }
    if (gone.empty()) return;
    fObjects.resize(out);
    didMutate();
    for (QOObject* o : gone)
        o->release();
}

// std::remove leaves unspecified values in the tail, so the removed pointers are not read back
// from there. Each one was `object` itself, so releasing it n times gives back exactly the
// references those slots held.
void QOMutableArray::removeObjectIdenticalTo(const QOObject* object) {
    if (!object) return;
    auto it = std::remove(fObjects.begin(), fObjects.end(), object);
    size_t n = static_cast<size_t>(fObjects.end() - it);
    if (n == 0) return;
    fObjects.erase(it, fObjects.end());
    didMutate();
    for (size_t i = 0; i < n; ++i)
        object->release();
}

void QOMutableArray::replaceObjectAtIndex_withObject(QOUInteger index, const QOObject* object) {
    if (!object || index >= fObjects.size()) return;
    QOObject* old = fObjects[index];
    // The new object is retained before the old one is released, so replacing an element with
    // itself cannot destroy it.
    fObjects[index] = object->retain();
    didMutate();
    old->release();
}

// Ownership only moves between slots, so no retain or release is needed. Equal indexes still count
// as a mutation.
void QOMutableArray::exchangeObjectAtIndex_withObjectAtIndex(QOUInteger a, QOUInteger b) {
    if (a >= fObjects.size() || b >= fObjects.size()) return;
    std::swap(fObjects[a], fObjects[b]);
    didMutate();
}

// Old elements are released only after the new ones are retained, since an object may be in both
// arrays. A null `other` empties the array.
void QOMutableArray::setArray(const QOArray* other) {
    if (other == this) return;
    std::vector<QOObject*> gone;
    gone.swap(fObjects);
    if (other)
        for (QOUInteger i = 0; i < other->count(); ++i)
            fObjects.push_back(other->objectAtIndex(i)->retain());
    didMutate();
    for (QOObject* o : gone)
        o->release();
}
