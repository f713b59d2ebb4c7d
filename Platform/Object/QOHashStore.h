// The storage behind dictionaries and sets (internal): entries kept in insertion order, found
// through an open-addressing index on the keys' content hashes. Small stores (up to 8 entries)
// are searched linearly. Removed entries leave a hole that is compacted away later, so an
// enumeration position stays meaningful across a removal.
//
// Each index slot keeps its entry's position and hash and, for an immutable string key, a pointer
// to the key's units; each entry keeps the string key's length. A probe reads only slots until
// the hashes match, then the key's units straight from the slot while it reads the entry (the
// length, the value), so a hit in a large dictionary waits for two reads of memory, not three,
// and never calls the key. Slots are 16 bytes and the index may fill to seven eighths.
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
        QOObject* key = nullptr;   // owned; null for a removed entry
        QOObject* value = nullptr; // owned; null in sets
        uint32_t hash = 0;         // the key's mixed hash
        uint32_t length = 0;       // an immutable string key's length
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

    // An index slot. `entry` is the entry's position, or kEmpty, kDeleted.
    struct Slot {
        const char16_t* units = nullptr; // an immutable string key's units; null for other keys
        uint32_t hash = 0;
        uint32_t entry = kEmpty;
    };
    // What a lookup knows of its key: the key, its mixed hash, and its units when it is a string.
    struct Probe {
        explicit Probe(const QOObject* key);
        const QOObject* key;
        const char16_t* units = nullptr;
        uint32_t length = 0;
        uint32_t hash;
    };
    // Whether a stored key equals the probe's key (the stored key decides).
    static bool Matches(const QOObject* stored, const Probe& p);

    // The position of the matching entry (-1 when none); `slotAt` receives its index slot.
    long findIndex(const Probe& probe, size_t* slotAt = nullptr) const;
    void rebuild(size_t minCapacity);
    void insertSlot(uint32_t entryIndex);

    std::vector<Entry> fEntries;
    std::vector<Slot> fSlots; // empty while the store is searched linearly
    size_t fLive = 0;
    size_t fTombstones = 0; // index slots marked deleted
};

} // namespace qo_detail
