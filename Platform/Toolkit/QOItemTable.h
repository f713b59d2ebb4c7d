// A flat lookup of items by equality and hash (internal to the toolkit's tables): open addressing
// with linear probing over one array of slots. Each slot keeps its item's hash beside the item and
// its value, so a lookup reads one run of slots and asks an item's equality only when the hashes
// agree and the pointers differ. A removal shifts the run after the hole back (no tombstones, so
// a long list filled and emptied leaves no slow probes behind). Keys are not owned: the caller
// keeps each item alive while it is in the table. Null keys are never stored.
//
// With a `KeyOf` (a callable type answering the key of a value), the values are pointers that
// carry their own key: a slot keeps the value and the hash only (a third smaller), an empty slot
// holds a null value, and the key is read through the value when the hashes agree. Each value's
// key must be the key it was stored under for as long as it is in the table.
//
// A slot's value stays put until the table next grows or loses an entry.
#pragma once

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOObject.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template <class V, class KeyOf = void>
class QOItemTable {
    static constexpr bool kKeyInValue = !std::is_void_v<KeyOf>;
    static_assert(!kKeyInValue || std::is_pointer_v<V>, "a value that carries its key is a pointer");

public:
    // The value of the item equal to `key`, or null.
    V* find(const QOObject* key) {
        if (!key || fCount == 0) return nullptr;
        const size_t hash = key->hash();
        for (size_t i = home(hash);; i = (i + 1) & fMask) {
            Slot& s = fSlots[i];
            if (isEmpty(s)) return nullptr;
            if (s.hash == hash && matches(keyOf(s), key)) return &s.value;
        }
    }
    // The value of the item equal to `key`, made with `value` when there was none (second: whether
    // it was made). Null keys are refused: {null, false}.
    std::pair<V*, bool> tryEmplace(QOObject* key, V value) {
        return key ? tryEmplace(key, key->hash(), std::move(value)) : std::pair<V*, bool>{nullptr, false};
    }
    // The same with the key's hash (`key->hash()`) already at hand. With a KeyOf, `value` is not
    // null and its key is `key`.
    std::pair<V*, bool> tryEmplace(QOObject* key, size_t hash, V value) {
        if (!key) return {nullptr, false};
        if constexpr (kKeyInValue)
            QO_DEBUG_CHECK(value && KeyOf{}(value) == key, "a value under another key");
        if (fCount + 1 > limit()) grow(fCount + 1);
        size_t i = home(hash);
        for (;; i = (i + 1) & fMask) {
            Slot& s = fSlots[i];
            if (isEmpty(s)) break;
            if (s.hash == hash && matches(keyOf(s), key)) return {&s.value, false};
        }
        if constexpr (kKeyInValue)
            fSlots[i] = Slot{std::move(value), hash};
        else
            fSlots[i] = Slot{key, std::move(value), hash};
        ++fCount;
        return {&fSlots[i].value, true};
    }
    // Takes out the item equal to `key` when its value is `value`; answers whether it did.
    bool eraseIfValue(const QOObject* key, const V& value) {
        if (!key || fCount == 0) return false;
        const size_t hash = key->hash();
        for (size_t i = home(hash);; i = (i + 1) & fMask) {
            Slot& s = fSlots[i];
            if (isEmpty(s)) return false;
            if (s.hash == hash && matches(keyOf(s), key)) {
                if (!(s.value == value)) return false;
                eraseAt(i);
                return true;
            }
        }
    }
    // Room for `count` items without growing.
    void reserve(size_t count) {
        if (count > limit()) grow(count);
    }
    // Fetches the slot a lookup of a key with this hash starts at (a pass over many keys, some
    // ahead).
    void prefetch(size_t hash) const {
        // Unconditional (an empty table's home is 0 of no array: a prefetch never faults); the
        // compiler drops this prefetch behind a test of the count.
        __builtin_prefetch(fSlots.data() + home(hash), 1);
    }
    // Fetches the item stored under this hash (the first of its run with the hash), whose equality
    // a lookup asks: the second step of a pass that fetched the slot (`prefetch`) some keys before.
    void prefetchStoredKey(size_t hash) const {
        if (fCount == 0) return;
        for (size_t i = home(hash);; i = (i + 1) & fMask) {
            const Slot& s = fSlots[i];
            if (isEmpty(s)) return;
            if (s.hash == hash) {
                __builtin_prefetch(keyOf(s));
                return;
            }
        }
    }
    size_t size() const { return fCount; }
    bool empty() const { return fCount == 0; }
    // Empties the table and gives back its memory.
    void clear() {
        fSlots = {};
        fMask = 0;
        fShift = 63;
        fCount = 0;
    }

private:
    struct KeyedSlot {
        QOObject* key = nullptr; // null: empty
        V value{};
        size_t hash = 0; // the key's own hash
    };
    struct ValueSlot {
        V value{};       // null: empty; the key is KeyOf{}(value)
        size_t hash = 0; // the key's own hash
    };
    using Slot = std::conditional_t<kKeyInValue, ValueSlot, KeyedSlot>;

    static bool isEmpty(const Slot& s) {
        if constexpr (kKeyInValue)
            return !s.value;
        else
            return !s.key;
    }
    static const QOObject* keyOf(const Slot& s) {
        if constexpr (kKeyInValue)
            return KeyOf{}(s.value);
        else
            return s.key;
    }

    static bool matches(const QOObject* stored, const QOObject* key) { return stored == key || key->isEqual(stored); }
    // Items' hashes are often addresses shifted: mixed, then the high bits pick the home slot.
    size_t home(size_t hash) const {
        return static_cast<size_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> fShift) & fMask;
    }
    size_t capacity() const { return fSlots.size(); }
    // At most three quarters full.
    size_t limit() const { return capacity() - capacity() / 4; }
    void grow(size_t count) {
        size_t cap = 16;
        unsigned bits = 4;
        while (cap - cap / 4 < count) {
            cap *= 2;
            ++bits;
        }
        // A table growing one item at a time doubles at least.
        while (cap < 2 * capacity()) {
            cap *= 2;
            ++bits;
        }
        std::vector<Slot> old = std::exchange(fSlots, std::vector<Slot>(cap));
        fMask = cap - 1;
        fShift = 64 - bits;
        for (Slot& s : old) {
            if (isEmpty(s)) continue;
            size_t i = home(s.hash);
            while (!isEmpty(fSlots[i]))
                i = (i + 1) & fMask;
            fSlots[i] = std::move(s);
        }
    }
    // Empties slot `i` and moves back each later slot of the run that may stand in the hole.
    void eraseAt(size_t i) {
        --fCount;
        size_t hole = i;
        for (size_t j = (i + 1) & fMask;; j = (j + 1) & fMask) {
            Slot& s = fSlots[j];
            if (isEmpty(s)) break;
            const size_t h = home(s.hash);
            // The slot may move to the hole when its home is not within (hole, j].
            if (((j - h) & fMask) >= ((j - hole) & fMask)) {
                fSlots[hole] = std::move(s);
                hole = j;
            }
        }
        fSlots[hole] = Slot{};
    }

    std::vector<Slot> fSlots; // a power of two in size, or empty
    size_t fMask = 0;
    size_t fCount = 0;
    unsigned fShift = 63; // with fMask 0 while empty
};
