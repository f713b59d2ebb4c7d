#include "Platform/Object/QOHashStore.h"

#include "Platform/Object/QOString.h"

#include <cstring>

namespace qo_detail {

namespace {

size_t SlotCapacityFor(size_t entries) {
    size_t cap = 16;
    while (cap * 7 < entries * 8 + 8)
        cap <<= 1;
    return cap;
}

// The string behind a key, or null. Every class of the string family has the string type id.
const QOString* AsString(const QOObject* key) {
    return key->qoClass()->typeID() == kKFTypeIDString ? static_cast<const QOString*>(key) : nullptr;
}

// The string behind a stored key whose units stay where they are while the store owns it.
const QOString* AsImmutableString(const QOObject* key) {
    const QOString* s = AsString(key);
    return s && !s->isMutable() ? s : nullptr;
}

bool SameUnits(const char16_t* a, const char16_t* b, uint32_t length) {
    return std::memcmp(a, b, length * sizeof(char16_t)) == 0;
}

} // namespace

QOHashStore::Probe::Probe(const QOObject* k) : key(k), hash(Mix(k->hash())) {
    if (const QOString* s = AsString(k)) {
        units = s->characters();
        length = static_cast<uint32_t>(s->length());
    }
}

bool QOHashStore::Matches(const QOObject* stored, const Probe& p) {
    if (stored == p.key) return true;
    if (p.units) {
        // Two strings compare their units without a call. A stored key of another kind (or a
        // mutable string) is asked, as it may equal a string.
        if (const QOString* s = AsImmutableString(stored))
            return s->length() == p.length && SameUnits(s->characters(), p.units, p.length);
        return stored->isEqual(p.key);
    }
    // A stored string equals no object of another kind.
    return !AsImmutableString(stored) && stored->isEqual(p.key);
}

void QOHashStore::reserve(size_t n) {
    fEntries.reserve(n);
    if (n > kLinearMax && fSlots.size() < SlotCapacityFor(n)) rebuild(n);
}

long QOHashStore::findIndex(const Probe& probe, size_t* slotAt) const {
    if (fSlots.empty()) {
        for (size_t i = 0, n = fEntries.size(); i < n; ++i) {
            const Entry& e = fEntries[i];
            if (e.key && e.hash == probe.hash && Matches(e.key, probe)) return static_cast<long>(i);
        }
        return -1;
    }
    const size_t mask = fSlots.size() - 1;
    for (size_t i = probe.hash & mask;; i = (i + 1) & mask) {
        const Slot& s = fSlots[i];
        if (s.entry == kEmpty) return -1;
        if (s.entry == kDeleted || s.hash != probe.hash) continue;
        // The units come from the slot, so that reading them does not wait for the entry.
        const Entry& e = fEntries[s.entry];
        const bool match = probe.units && s.units
                               ? e.length == probe.length && SameUnits(s.units, probe.units, probe.length)
                               : Matches(e.key, probe);
        if (match) {
            if (slotAt) *slotAt = i;
            return static_cast<long>(s.entry);
        }
    }
}

const QOHashStore::Entry* QOHashStore::find(const QOObject* key) const {
    if (!key || fLive == 0) return nullptr;
    long i = findIndex(Probe(key));
    return i < 0 ? nullptr : &fEntries[static_cast<size_t>(i)];
}

void QOHashStore::insertSlot(uint32_t entryIndex) {
    const Entry& e = fEntries[entryIndex];
    Slot slot;
    slot.hash = e.hash;
    slot.entry = entryIndex;
    if (const QOString* s = AsImmutableString(e.key)) slot.units = s->characters();
    const size_t mask = fSlots.size() - 1;
    for (size_t i = e.hash & mask;; i = (i + 1) & mask) {
        if (fSlots[i].entry == kEmpty || fSlots[i].entry == kDeleted) {
            if (fSlots[i].entry == kDeleted) --fTombstones;
            fSlots[i] = slot;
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
    fSlots.assign(SlotCapacityFor(want), Slot());
    for (size_t i = 0; i < fEntries.size(); ++i)
        insertSlot(static_cast<uint32_t>(i));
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
    fEntries.push_back({ownedKey, ownedValue, probe.hash, 0});
    if (AsImmutableString(ownedKey)) fEntries.back().length = probe.length;
    ++fLive;
    if (fSlots.empty()) {
        if (fEntries.size() > kLinearMax) rebuild(fLive);
        return;
    }
    // Keep at least an eighth of the index empty so that every probe ends; the slots carry their
    // hashes, so a fuller index costs little.
    if ((fLive + fTombstones) * 8 > fSlots.size() * 7) {
        rebuild(fLive * 2);
        return;
    }
    insertSlot(static_cast<uint32_t>(fEntries.size() - 1));
}

bool QOHashStore::remove(const QOObject* key) {
    if (!key || fLive == 0) return false;
    size_t slot = 0;
    long i = findIndex(Probe(key), &slot);
    if (i < 0) return false;
    Entry& e = fEntries[static_cast<size_t>(i)];
    QOObject* k = e.key;
    QOObject* v = e.value;
    e = Entry();
    --fLive;
    if (!fSlots.empty()) {
        fSlots[slot] = Slot();
        fSlots[slot].entry = kDeleted;
        ++fTombstones;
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
