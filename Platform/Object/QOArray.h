// Ordered collections of objects: QOArray (immutable) and QOMutableArray. Elements are retained
// and never null (adding null is ignored). Equality is by contents, element by element, across
// the mutable and immutable forms. Arrays enumerate fast (QOFastEnumeration) and in range-for:
//
//     for (QOObject* o : *array) ...
#pragma once

#include "Platform/Object/QOFastEnumeration.h"
#include "Platform/Object/QOObject.h"

#include <initializer_list>
#include <vector>

class QOIndexSet;
class QOString;

class QOArray : public QOObject, public QOFastEnumeration {
    QO_CLASS(QOArray, QOObject)
public:
    // -- Creation. `new…` hands the caller a reference (+1); the others are autoreleased.
    static QOArray* array();
    static QOArray* arrayWithObject(const QOObject* object);
    static QOArray* arrayWithObjects(std::initializer_list<const QOObject*> objects);
    static QOArray* arrayWithObjects_count(const QOObject* const* objects, QOUInteger count);
    static QOArray* arrayWithArray(const QOArray* other);
    static QOArray* newWithObjects_count(const QOObject* const* objects, QOUInteger count);

    QOArray* init() { return this; }
    QOArray* initWithObjects_count(const QOObject* const* objects, QOUInteger count);
    QOArray* initWithArray(const QOArray* other);
    // With `copyItems`, each element is replaced by its copy (an element that does not copy is
    // kept as it is).
    QOArray* initWithArray_copyItems(const QOArray* other, bool copyItems);

    // -- Reading.
    QOUInteger count() const { return fObjects.size(); }
    // The element at an index; null for an index at or past the end.
    QOObject* objectAtIndex(QOUInteger index) const {
        return index < fObjects.size() ? fObjects[index] : nullptr;
    }
    QOObject* firstObject() const { return fObjects.empty() ? nullptr : fObjects.front(); }
    QOObject* lastObject() const { return fObjects.empty() ? nullptr : fObjects.back(); }
    // The elements themselves (borrowed), for code that walks many of them.
    QOObject* const* objects() const { return fObjects.data(); }
    // Copies the elements of a range (clamped to the array) into a buffer.
    void getObjects_range(QOObject** buffer, QORange range) const;

    bool containsObject(const QOObject* object) const { return indexOfObject(object) != kNotFound; }
    // The first index of an element equal to (or identical to) the object, or kNotFound.
    QOUInteger indexOfObject(const QOObject* object) const;
    QOUInteger indexOfObject_inRange(const QOObject* object, QORange range) const;
    QOUInteger indexOfObjectIdenticalTo(const QOObject* object) const;
    static constexpr QOUInteger kNotFound = static_cast<QOUInteger>(kQONotFound);

    bool isEqualToArray(const QOArray* other) const;

    // -- Derived arrays (autoreleased).
    QOArray* arrayByAddingObject(const QOObject* object) const;
    QOArray* arrayByAddingObjectsFromArray(const QOArray* other) const;
    QOArray* subarrayWithRange(QORange range) const;            // the range is clamped to the array
    QOArray* objectsAtIndexes(const QOIndexSet* indexes) const; // indexes past the end are skipped
    // The elements in the stable order of a list of sort descriptors (QOSortDescriptor.h).
    QOArray* sortedArrayUsingDescriptors(const QOArray* sortDescriptors) const;

    bool isMutable() const { return fMutable; }

    // -- QOObject.
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;
    // An immutable array answers itself retained; a mutable one an immutable copy.
    QOObject* copy() const override;
    QOObject* mutableCopy() const override;

    // -- Enumeration.
    QOUInteger countByEnumeratingWithState_objects_count(QOFastEnumerationState* state, QOObject** buffer,
                                                         QOUInteger len) const override;
    unsigned long mutationMarker() const { return fMutations; }
    struct Access {
        static QOObject* at(const QOArray* a, QOUInteger i) { return a->objectAtIndex(i); }
        static QOUInteger next(const QOArray*, QOUInteger i) { return i + 1; }
        static bool valid(const QOArray* a, QOUInteger i) { return i < a->count(); }
    };
    using iterator = qo_detail::QOIndexedIterator<QOArray, Access>;
    iterator begin() const { return iterator(this, 0); }
    iterator::Sentinel end() const { return {}; }

protected:
    ~QOArray() override;
    void appendRetained(const QOObject* object);

    std::vector<QOObject*> fObjects;
    unsigned long fMutations = 0;
    bool fMutable = false;
};

class QOMutableArray : public QOArray {
    QO_CLASS(QOMutableArray, QOArray)
public:
    QOMutableArray() { fMutable = true; }
    // Owned (+1) or autoreleased empty arrays.
    static QOMutableArray* newMutableArray(QOUInteger capacity = 0);
    static QOMutableArray* mutableArray();
    static QOMutableArray* arrayWithCapacity(QOUInteger capacity);

    QOMutableArray* init() { return this; }
    QOMutableArray* initWithCapacity(QOUInteger capacity);

    void addObject(const QOObject* object);
    void addObjectsFromArray(const QOArray* other);
    // Inserting at an index past the end appends.
    void insertObject_atIndex(const QOObject* object, QOUInteger index);
    // Inserts the objects so that each lands at its index, in increasing order of the indexes;
    // does nothing when the counts differ or an index would leave a gap.
    void insertObjects_atIndexes(const QOArray* objects, const QOIndexSet* indexes);
    // Out-of-range indexes are ignored.
    void removeObjectAtIndex(QOUInteger index);
    void removeObjectsAtIndexes(const QOIndexSet* indexes);
    void removeObjectsInRange(QORange range);
    void removeLastObject();
    void removeAllObjects();
    // Removes every element equal to (or identical to) the object.
    void removeObject(const QOObject* object);
    void removeObjectIdenticalTo(const QOObject* object);
    void replaceObjectAtIndex_withObject(QOUInteger index, const QOObject* object);
    void exchangeObjectAtIndex_withObjectAtIndex(QOUInteger a, QOUInteger b);
    void setArray(const QOArray* other);
    // Sorts in place, stably, by a list of sort descriptors (QOSortDescriptor.h).
    void sortUsingDescriptors(const QOArray* sortDescriptors);

private:
    void didMutate() { ++fMutations; }
};
