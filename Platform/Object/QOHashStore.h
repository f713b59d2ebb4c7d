// The storage behind dictionaries and sets (internal): entries kept in insertion order, found
// through an open-addressing index on the keys' content hashes. Small stores (up to 8 entries)
// are searched linearly. Removed entries leave a hole that is compacted away later, so an
// enumeration position stays meaningful across a removal.
//
// Each index slot keeps its entry's hash, and each entry of an immutable string key keeps the
// key's length and a pointer to its units: a probe reads the key object only on a probable
// match, and compares two strings without a call.
#pragma once

#include "Platform/Object/QOFastEnumeration.h"
#include "Platform/Object/QOObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qo_detail {

class QOHashStore {
public:
    struct Entry {
        QOObject* key = nullptr;         // owned; null for a removed entry
        QOObject* value = nullptr;       // owned; null in sets
        const char16_t* units = nullptr; // an immutable string key's units; null for other keys
        uint32_t length = 0;             // the string key's length
        uint32_t hash = 0;               // the key's mixed hash
    };

    QOHashStore() = default;
    ~QOHashStore() { clear(); }
    QOHashStore(const QOHashStore&) = delete;
    QOHashStore& operator=(const QOHashStore&) = delete;

    size_t count() const { return fLive; }
    void reserve(size_t n);

    // The entry of a key equal to `key`, or null.
    const Entry* find(const QOObject* key) const;
    // Stores an owned key (+1) with an owned value (+1, or null). When an equal key is present,
    // the present key is kept (the given one is released) and the value replaced.
    void put(QOObject* ownedKey, QOObject* ownedValue);
    // Removes the entry of an equal key; answers whether there was one.
    bool remove(const QOObject* key);
    void clear();

    // Every entry slot in insertion order, removed ones included (key null).
    const std::vector<Entry>& entries() const { return fEntries; }
    // The position of the first live entry at or after `pos` (entries().size() when none).
    size_t firstLiveFrom(size_t pos) const {
        while (pos < fEntries.size() && !fEntries[pos].key)
            ++pos;
        return pos;
    }

    // One batch of fast enumeration over the live keys, in insertion order; `mutations` is the
    // owning collection's mutation marker.
    QOUInteger enumerateKeys(QOFastEnumerationState* state, QOObject** buffer, QOUInteger len,
                             const unsigned long* mutations) const {
        if (state->state == 0) state->mutationsPtr = const_cast<unsigned long*>(mutations);
        size_t pos = firstLiveFrom(state->extra[0]);
        QOUInteger n = 0;
        while (n < len && pos < fEntries.size()) {
            buffer[n++] = fEntries[pos].key;
            pos = firstLiveFrom(pos + 1);
        }
        state->itemsPtr = buffer;
        state->extra[0] = pos;
        state->state = 1;
        return n;
    }

    static uint32_t Mix(size_t h) {
        uint64_t x = h;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return static_cast<uint32_t>(x);
    }

private:
    static constexpr size_t kLinearMax = 8;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kDeleted = 0xFFFFFFFEu;

    // An index slot: the entry's position (or kEmpty, kDeleted) and its hash.
    struct Slot {
        uint32_t entry;
        uint32_t hash;
    };
    // What a lookup knows of its key: the key, its mixed hash, and its units when it is a string.
    struct Probe {
        explicit Probe(const QOObject* key);
        const QOObject* key;
        const char16_t* units = nullptr;
        uint32_t length = 0;
        uint32_t hash;
    };
    static bool Matches(const Entry& e, const Probe& p);

    long findIndex(const Probe& probe) const;
    void rebuild(size_t minCapacity);
    void insertSlot(uint32_t entryIndex, uint32_t hash);

    std::vector<Entry> fEntries;
    std::vector<Slot> fSlots; // empty while the store is searched linearly
    size_t fLive = 0;
    size_t fTombstones = 0; // index slots marked deleted
};

} // namespace qo_detail
