// The storage behind dictionaries and sets (internal): entries kept in insertion order, found
// through an open-addressing index on the keys' content hashes. Small stores (up to 8 entries)
// are searched linearly. Removed entries leave a hole that is compacted away later, so an
// enumeration position stays meaningful across a removal.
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
        QOObject* key;   // owned; null for a removed entry
        QOObject* value; // owned; null in sets
        size_t hash;     // the key's mixed hash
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

    static size_t Mix(size_t h) {
        uint64_t x = h;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }

private:
    static constexpr size_t kLinearMax = 8;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kDeleted = 0xFFFFFFFEu;

    long findIndex(const QOObject* key, size_t hash) const;
    void rebuild(size_t minCapacity);
    void insertSlot(uint32_t entryIndex, size_t hash);

    std::vector<Entry> fEntries;
    std::vector<uint32_t> fSlots; // empty while the store is searched linearly
    size_t fLive = 0;
    size_t fTombstones = 0; // index slots marked deleted
};

} // namespace qo_detail
