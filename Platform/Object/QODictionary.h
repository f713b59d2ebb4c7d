// Key-to-object maps: QODictionary (immutable) and QOMutableDictionary. Keys are copied on
// insert (an immutable key, such as any string that is not mutable, is then the very object
// given, retained) and values retained; neither is ever null. Lookup hashes the key's content,
// so a mutable and an immutable string with the same text find the same entry. Entries keep
// the order in which their keys were first added.
//
// Fast enumeration and range-for visit the keys; `entries` visits key-value pairs:
//
//     for (QOObject* key : *dict) ...
//     for (auto [key, value] : dict->entries()) ...
#pragma once

#include "Platform/Object/QOFastEnumeration.h"
#include "Platform/Object/QOHashStore.h"
#include "Platform/Object/QOObject.h"

#include <initializer_list>
#include <utility>

class QOArray;
class QOString;

class QODictionary : public QOObject, public QOFastEnumeration {
    QO_CLASS(QODictionary, QOObject)
public:
    using Pair = std::pair<const QOObject*, const QOObject*>; // key, value

    // -- Creation. `new…` hands the caller a reference (+1); the others are autoreleased.
    static QODictionary* dictionary();
    static QODictionary* dictionaryWithObject_forKey(const QOObject* object, const QOObject* key);
    static QODictionary* dictionaryWithObjects_forKeys_count(const QOObject* const* objects,
                                                             const QOObject* const* keys, QOUInteger count);
    // { {key, value}, ... }
    static QODictionary* dictionaryWithPairs(std::initializer_list<Pair> pairs);
    static QODictionary* dictionaryWithDictionary(const QODictionary* other);
    static QODictionary* newWithObjects_forKeys_count(const QOObject* const* objects,
                                                      const QOObject* const* keys, QOUInteger count);

    QODictionary* init() { return this; }
    // A later key equal to an earlier one replaces its value. Pairs with a null key or value
    // are skipped.
    QODictionary* initWithObjects_forKeys_count(const QOObject* const* objects, const QOObject* const* keys,
                                                QOUInteger count);
    QODictionary* initWithDictionary(const QODictionary* other);

    // -- Reading.
    QOUInteger count() const { return fStore.count(); }
    // The value for a key equal to `key`, or null.
    QOObject* objectForKey(const QOObject* key) const {
        const qo_detail::QOHashStore::Entry* e = fStore.find(key);
        return e ? e->value : nullptr;
    }
    // The stored key equal to `key` (the dictionary's own key object), or null.
    QOObject* keyEqualTo(const QOObject* key) const {
        const qo_detail::QOHashStore::Entry* e = fStore.find(key);
        return e ? e->key : nullptr;
    }
    bool containsKey(const QOObject* key) const { return fStore.find(key) != nullptr; }
    // Autoreleased arrays of the keys and of the values, in entry order.
    QOArray* allKeys() const;
    QOArray* allValues() const;
    // The keys whose value equals the object (autoreleased).
    QOArray* allKeysForObject(const QOObject* object) const;
    // Fills the buffers (either may be null) with count() values and keys in entry order.
    void getObjects_andKeys(QOObject** objects, QOObject** keys) const;

    bool isEqualToDictionary(const QODictionary* other) const;
    bool isMutable() const { return fMutable; }

    // -- QOObject.
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override { return count(); }
    // The text form: "{\n    key = value;\n}", nested collections indented.
    QOString* description() const override;
    QOObject* copy() const override;
    QOObject* mutableCopy() const override;

    // -- Enumeration (keys).
    QOUInteger countByEnumeratingWithState_objects_count(QOFastEnumerationState* state, QOObject** buffer,
                                                         QOUInteger len) const override;
    unsigned long mutationMarker() const { return fMutations; }

    struct KeyAccess {
        static QOObject* at(const QODictionary* d, QOUInteger i) { return d->entryAt(i).key; }
        static QOUInteger next(const QODictionary* d, QOUInteger i) { return d->fStore.firstLiveFrom(i + 1); }
        static bool valid(const QODictionary* d, QOUInteger i) { return i < d->fStore.entries().size(); }
    };
    struct EntryAccess {
        static std::pair<QOObject*, QOObject*> at(const QODictionary* d, QOUInteger i) {
            const qo_detail::QOHashStore::Entry& e = d->entryAt(i);
            return {e.key, e.value};
        }
        static QOUInteger next(const QODictionary* d, QOUInteger i) { return d->fStore.firstLiveFrom(i + 1); }
        static bool valid(const QODictionary* d, QOUInteger i) { return i < d->fStore.entries().size(); }
    };
    using iterator = qo_detail::QOIndexedIterator<QODictionary, KeyAccess>;
    iterator begin() const { return iterator(this, fStore.firstLiveFrom(0)); }
    iterator::Sentinel end() const { return {}; }

    struct EntryRange {
        const QODictionary* dict;
        using iterator = qo_detail::QOIndexedIterator<QODictionary, EntryAccess>;
        iterator begin() const { return iterator(dict, dict->fStore.firstLiveFrom(0)); }
        iterator::Sentinel end() const { return {}; }
    };
    EntryRange entries() const { return {this}; }

protected:
    ~QODictionary() override = default;
    // The entry at a position; a removed position reads as an empty entry.
    const qo_detail::QOHashStore::Entry& entryAt(QOUInteger i) const {
        static const qo_detail::QOHashStore::Entry kNone{};
        const auto& all = fStore.entries();
        return i < all.size() ? all[i] : kNone;
    }
    void putCopyingKey(const QOObject* key, const QOObject* value);

    qo_detail::QOHashStore fStore;
    unsigned long fMutations = 0;
    bool fMutable = false;
};

class QOMutableDictionary : public QODictionary {
    QO_CLASS(QOMutableDictionary, QODictionary)
public:
    QOMutableDictionary() { fMutable = true; }
    static QOMutableDictionary* newMutableDictionary(QOUInteger capacity = 0);
    static QOMutableDictionary* dictionary();
    static QOMutableDictionary* dictionaryWithCapacity(QOUInteger capacity);

    QOMutableDictionary* init() { return this; }
    QOMutableDictionary* initWithCapacity(QOUInteger capacity);

    // Stores the value under a copy of the key. A null value removes the key; a null key is
    // ignored.
    void setObject_forKey(const QOObject* object, const QOObject* key);
    void removeObjectForKey(const QOObject* key);
    void removeObjectsForKeys(const QOArray* keys);
    void removeAllObjects();
    void addEntriesFromDictionary(const QODictionary* other);
    void setDictionary(const QODictionary* other);
};
