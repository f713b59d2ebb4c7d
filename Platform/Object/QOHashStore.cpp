#include "Platform/Object/QOHashStore.h"

namespace qo_detail {

namespace {

bool KeysEqual(const QOObject* a, const QOObject* b) {
    return a == b || a->isEqual(b);
}

size_t SlotCapacityFor(size_t entries) {
    size_t cap = 16;
    while (cap * 3 < entries * 4 + 4)
        cap <<= 1;
    return cap;
}

} // namespace

void QOHashStore::reserve(size_t n) {
    fEntries.reserve(n);
    if (n > kLinearMax && fSlots.size() < SlotCapacityFor(n)) rebuild(n);
}

long QOHashStore::findIndex(const QOObject* key, size_t hash) const {
    if (fSlots.empty()) {
        for (size_t i = 0, n = fEntries.size(); i < n; ++i) {
            const Entry& e = fEntries[i];
            if (e.key && e.hash == hash && KeysEqual(e.key, key)) return static_cast<long>(i);
        }
        return -1;
    }
    const size_t mask = fSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        uint32_t s = fSlots[i];
        if (s == kEmpty) return -1;
        if (s == kDeleted) continue;
        const Entry& e = fEntries[s];
        if (e.hash == hash && KeysEqual(e.key, key)) return static_cast<long>(s);
    }
}

const QOHashStore::Entry* QOHashStore::find(const QOObject* key) const {
    if (!key || fLive == 0) return nullptr;
    long i = findIndex(key, Mix(key->hash()));
    return i < 0 ? nullptr : &fEntries[static_cast<size_t>(i)];
}

void QOHashStore::insertSlot(uint32_t entryIndex, size_t hash) {
    const size_t mask = fSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (fSlots[i] == kEmpty || fSlots[i] == kDeleted) {
            if (fSlots[i] == kDeleted) --fTombstones;
            fSlots[i] = entryIndex;
            return;
        }
    }
}

void QOHashStore::rebuild(size_t minCapacity) {
    // Compact the removed entries away, then index the live ones again.
    if (fLive != fEntries.size()) {
        size_t out = 0;
        for (size_t i = 0; i < fEntries.size(); ++i)
            if (fEntries[i].key) fEntries[out++] = fEntries[i];
        fEntries.resize(out);
    }
    fTombstones = 0;
    size_t want = fLive > minCapacity ? fLive : minCapacity;
    if (want <= kLinearMax) {
        fSlots.clear();
        return;
    }
    fSlots.assign(SlotCapacityFor(want), kEmpty);
    for (size_t i = 0; i < fEntries.size(); ++i)
        insertSlot(static_cast<uint32_t>(i), fEntries[i].hash);
}

void QOHashStore::put(QOObject* ownedKey, QOObject* ownedValue) {
    if (!ownedKey) {
        if (ownedValue) ownedValue->release();
        return;
    }
    const size_t hash = Mix(ownedKey->hash());
    long i = findIndex(ownedKey, hash);
    if (i >= 0) {
        Entry& e = fEntries[static_cast<size_t>(i)];
        ownedKey->release();
        QOObject* old = e.value;
        e.value = ownedValue;
        if (old) old->release();
        return;
    }
    fEntries.push_back({ownedKey, ownedValue, hash});
    ++fLive;
    if (fSlots.empty()) {
        if (fEntries.size() > kLinearMax) rebuild(fLive);
        return;
    }
    // Keep at least a quarter of the index empty so that every probe ends.
    if ((fLive + fTombstones) * 4 > fSlots.size() * 3) {
        rebuild(fLive * 2);
        return;
    }
    insertSlot(static_cast<uint32_t>(fEntries.size() - 1), hash);
}

bool QOHashStore::remove(const QOObject* key) {
    if (!key || fLive == 0) return false;
    const size_t hash = Mix(key->hash());
    long i = findIndex(key, hash);
    if (i < 0) return false;
    Entry& e = fEntries[static_cast<size_t>(i)];
    QOObject* k = e.key;
    QOObject* v = e.value;
    e.key = nullptr;
    e.value = nullptr;
    --fLive;
    if (!fSlots.empty()) {
        const size_t mask = fSlots.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            if (fSlots[s] == static_cast<uint32_t>(i)) {
                fSlots[s] = kDeleted;
                ++fTombstones;
                break;
            }
        }
    }
    // Trailing holes go at once (their index slots are already marked deleted); many holes
    // inside are compacted.
    while (!fEntries.empty() && !fEntries.back().key)
        fEntries.pop_back();
    size_t holes = fEntries.size() - fLive;
    if (holes > kLinearMax && holes > fLive) rebuild(fLive);
    k->release();
    if (v) v->release();
    return true;
}

void QOHashStore::clear() {
    std::vector<Entry> old;
    old.swap(fEntries);
    fSlots.clear();
    fLive = 0;
    fTombstones = 0;
    for (Entry& e : old) {
        if (e.key) e.key->release();
        if (e.value) e.value->release();
    }
}

} // namespace qo_detail
