// Unordered collections of distinct objects: QOSet (immutable) and QOMutableSet. Members are
// retained (not copied), never null, and distinct by equality; enumeration follows the order in
// which members were first added.
//
//     for (QOObject* o : *set) ...
#pragma once

#include "Platform/Object/QOFastEnumeration.h"
#include "Platform/Object/QOHashStore.h"
#include "Platform/Object/QOObject.h"

#include <initializer_list>

class QOArray;
class QOString;

class QOSet : public QOObject, public QOFastEnumeration {
    QO_CLASS(QOSet, QOObject)
public:
    // -- Creation. `new…` hands the caller a reference (+1); the others are autoreleased.
    static QOSet* set();
    static QOSet* setWithObject(const QOObject* object);
    static QOSet* setWithObjects(std::initializer_list<const QOObject*> objects);
    static QOSet* setWithArray(const QOArray* array);
    static QOSet* setWithSet(const QOSet* other);
    static QOSet* newWithObjects_count(const QOObject* const* objects, QOUInteger count);

    QOSet* init() { return this; }
    QOSet* initWithObjects_count(const QOObject* const* objects, QOUInteger count);
    QOSet* initWithArray(const QOArray* array);
    QOSet* initWithSet(const QOSet* other);

    // -- Reading.
    QOUInteger count() const { return fStore.count(); }
    // The member equal to the object, or null.
    QOObject* member(const QOObject* object) const {
        const qo_detail::QOHashStore::Entry* e = fStore.find(object);
        return e ? e->key : nullptr;
    }
    bool containsObject(const QOObject* object) const { return fStore.find(object) != nullptr; }
    QOObject* anyObject() const;
    // The members in enumeration order (autoreleased).
    QOArray* allObjects() const;
    bool isSubsetOfSet(const QOSet* other) const;
    bool intersectsSet(const QOSet* other) const;
    bool isEqualToSet(const QOSet* other) const;
    bool isMutable() const { return fMutable; }

    // -- QOObject.
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override { return count(); }
    QOString* description() const override;
    QOObject* copy() const override;
    QOObject* mutableCopy() const override;

    // -- Enumeration.
    QOUInteger countByEnumeratingWithState_objects_count(QOFastEnumerationState* state, QOObject** buffer,
                                                         QOUInteger len) const override;
    unsigned long mutationMarker() const { return fMutations; }
    struct Access {
        static QOObject* at(const QOSet* s, QOUInteger i) {
            const auto& all = s->fStore.entries();
            return i < all.size() ? all[i].key : nullptr;
        }
        static QOUInteger next(const QOSet* s, QOUInteger i) { return s->fStore.firstLiveFrom(i + 1); }
        static bool valid(const QOSet* s, QOUInteger i) { return i < s->fStore.entries().size(); }
    };
    using iterator = qo_detail::QOIndexedIterator<QOSet, Access>;
    iterator begin() const { return iterator(this, fStore.firstLiveFrom(0)); }
    iterator::Sentinel end() const { return {}; }

protected:
    ~QOSet() override = default;
    void addRetained(const QOObject* object) {
        if (object && !fStore.find(object)) fStore.put(object->retain(), nullptr);
    }

    qo_detail::QOHashStore fStore;
    unsigned long fMutations = 0;
    bool fMutable = false;
};

class QOMutableSet : public QOSet {
    QO_CLASS(QOMutableSet, QOSet)
public:
    QOMutableSet() { fMutable = true; }
    static QOMutableSet* newMutableSet(QOUInteger capacity = 0);
    static QOMutableSet* set();
    static QOMutableSet* setWithCapacity(QOUInteger capacity);

    QOMutableSet* init() { return this; }
    QOMutableSet* initWithCapacity(QOUInteger capacity);

    // Adding a member equal to a present one keeps the present one.
    void addObject(const QOObject* object);
    void addObjectsFromArray(const QOArray* array);
    void removeObject(const QOObject* object);
    void removeAllObjects();
    void unionSet(const QOSet* other);
    void minusSet(const QOSet* other);
    void intersectSet(const QOSet* other);
    void setSet(const QOSet* other);
};
