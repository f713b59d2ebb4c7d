#include "Platform/Object/QOHashStore.h"

#include "Platform/Object/QOString.h"

#include <cstring>

namespace qo_detail {

namespace {

size_t SlotCapacityFor(size_t entries) {
    size_t cap = 16;
    while (cap * 3 < entries * 4 + 4)
        cap <<= 1;
    return cap;
}

// The string behind a key, or null. Every class of the string family has the string type id.
const QOString* AsString(const QOObject* key) {
    return key->qoClass()->typeID() == kKFTypeIDString ? static_cast<const QOString*>(key) : nullptr;
}

} // namespace

QOHashStore::Probe::Probe(const QOObject* k) : key(k), hash(Mix(k->hash())) {
    if (const QOString* s = AsString(k)) {
        units = s->characters();
        length = static_cast<uint32_t>(s->length());
    }
}

bool QOHashStore::Matches(const Entry& e, const Probe& p) {
    if (e.key == p.key) return true;
    if (p.units) {
        // Two strings: their units, without touching the stored key. A key of another kind (or a
        // mutable string, whose units may move) is asked, as it may equal a string.
        if (e.units)
            return e.length == p.length && std::memcmp(e.units, p.units, p.length * sizeof(char16_t)) == 0;
        return e.key->isEqual(p.key);
    }
    // A string never equals an object of another kind.
    return !e.units && e.key->isEqual(p.key);
}

void QOHashStore::reserve(size_t n) {
    fEntries.reserve(n);
    if (n > kLinearMax && fSlots.size() < SlotCapacityFor(n)) rebuild(n);
}

long QOHashStore::findIndex(const Probe& probe) const {
    if (fSlots.empty()) {
        for (size_t i = 0, n = fEntries.size(); i < n; ++i) {
            const Entry& e = fEntries[i];
            if (e.key && e.hash == probe.hash && Matches(e, probe)) return static_cast<long>(i);
        }
        return -1;
    }
    const size_t mask = fSlots.size() - 1;
    for (size_t i = probe.hash & mask;; i = (i + 1) & mask) {
        const Slot s = fSlots[i];
        if (s.entry == kEmpty) return -1;
        if (s.entry == kDeleted || s.hash != probe.hash) continue;
        if (Matches(fEntries[s.entry], probe)) return static_cast<long>(s.entry);
    }
}

const QOHashStore::Entry* QOHashStore::find(const QOObject* key) const {
    if (!key || fLive == 0) return nullptr;
    long i = findIndex(Probe(key));
    return i < 0 ? nullptr : &fEntries[static_cast<size_t>(i)];
}

void QOHashStore::insertSlot(uint32_t entryIndex, uint32_t hash) {
    const size_t mask = fSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (fSlots[i].entry == kEmpty || fSlots[i].entry == kDeleted) {
            if (fSlots[i].entry == kDeleted) --fTombstones;
            fSlots[i] = {entryIndex, hash};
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
    fSlots.assign(SlotCapacityFor(want), Slot{kEmpty, 0});
    for (size_t i = 0; i < fEntries.size(); ++i)
        insertSlot(static_cast<uint32_t>(i), fEntries[i].hash);
}

void QOHashStore::put(QOObject* ownedKey, QOObject* ownedValue) {
    if (!ownedKey) {
        if (ownedValue) ownedValue->release();
        return;
    }
    const Probe probe(ownedKey);
    long i = findIndex(probe);
    if (i >= 0) {
        Entry& e = fEntries[static_cast<size_t>(i)];
        ownedKey->release();
        QOObject* old = e.value;
        e.value = ownedValue;
        if (old) old->release();
        return;
    }
    Entry entry;
    entry.key = ownedKey;
    entry.value = ownedValue;
    entry.hash = probe.hash;
    // The units of an immutable string never move while the store owns it.
    if (probe.units && !static_cast<const QOString*>(ownedKey)->isMutable()) {
        entry.units = probe.units;
        entry.length = probe.length;
    }
    fEntries.push_back(entry);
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
    insertSlot(static_cast<uint32_t>(fEntries.size() - 1), probe.hash);
}

bool QOHashStore::remove(const QOObject* key) {
    if (!key || fLive == 0) return false;
    const Probe probe(key);
    long i = findIndex(probe);
    if (i < 0) return false;
    Entry& e = fEntries[static_cast<size_t>(i)];
    QOObject* k = e.key;
    QOObject* v = e.value;
    e = Entry();
    --fLive;
    if (!fSlots.empty()) {
        const size_t mask = fSlots.size() - 1;
        for (size_t s = probe.hash & mask;; s = (s + 1) & mask) {
            if (fSlots[s].entry == static_cast<uint32_t>(i)) {
                fSlots[s].entry = kDeleted;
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
