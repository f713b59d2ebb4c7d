// The tables' flat item lookup: found by equality and hash, against a reference map, through
// inserts, removals in any order, growth and lookups of absent items; runs that wrap around the
// end of the array and keys that share one hash.

#include "Platform/Toolkit/QOItemTable.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// An item equal to any other of the same number, whose hash the test chooses.
class TTableKey : public QOObject {
    QO_CLASS(TTableKey, QOObject)
public:
    int number = 0;
    size_t hashValue = 0;
    bool isEqual(const QOObject* other) const override {
        return other && other->isKindOfClass(TTableKey::Class()) &&
               static_cast<const TTableKey*>(other)->number == number;
    }
    size_t hash() const override { return hashValue; }
};
QO_DEFINE_CLASS(TTableKey, QOObject)
QO_END_CLASS

QOStrong<TTableKey> Key(int number, size_t hash) {
    auto key = toolkittest::MakeObject<TTableKey>();
    key->number = number;
    key->hashValue = hash;
    return key;
}

// A hash whose home is the given slot of a table of 16 (the table mixes hashes, so it is searched
// for): a run starting at the last slot wraps around to the first ones.
size_t HashWithHomeInSixteen(uint64_t slot) {
    for (size_t h = 1;; h++)
        if (((static_cast<uint64_t>(h) * 0x9E3779B97F4A7C15ull) >> 60) == slot) return h;
}

// Every key of the reference is found with its value (also through an equal, distinct item), and
// the absent ones are not.
void ExpectMatches(QOItemTable<int>& table, const std::map<int, int>& reference, const std::vector<size_t>& hashes,
                   const std::vector<QOStrong<TTableKey>>& keys) {
    ASSERT_EQ(table.size(), reference.size());
    for (const auto& key : keys) {
        const auto it = reference.find(key->number);
        const auto twin = Key(key->number, key->hashValue);
        int* found = table.find(twin.get());
        if (it == reference.end()) {
            EXPECT_EQ(found, nullptr) << "key " << key->number << " was taken out";
        } else {
            ASSERT_NE(found, nullptr) << "key " << key->number << " is missing";
            EXPECT_EQ(*found, it->second) << "key " << key->number;
        }
    }
    // Items never put in, among hashes the table holds and others.
    for (size_t h : hashes)
        EXPECT_EQ(table.find(Key(-1, h).get()), nullptr);
    EXPECT_EQ(table.find(nullptr), nullptr);
}

TEST(ToolkitItemTable, RandomInsertsAndRemovalsFollowAReferenceMap) {
    // Hash pools: all keys on one hash (one long run), a few hashes (runs that meet, one wrapping
    // round the end), and distinct ones (the ordinary case, addresses shifted).
    const size_t last = HashWithHomeInSixteen(15);
    const struct {
        const char* name;
        std::vector<size_t> hashes;
    } cases[] = {
        {"one hash", {last}},
        {"few hashes", {last, last + 1, 7, 1u << 20}},
        {"distinct", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(20261229);
        std::vector<QOStrong<TTableKey>> keys;
        for (int n = 0; n < 600; n++)
            keys.push_back(Key(n, c.hashes.empty() ? 0x7f0000001000u / 16 + static_cast<size_t>(n) * 3
                                                   : c.hashes[static_cast<size_t>(n) % c.hashes.size()]));
        QOItemTable<int> table;
        std::map<int, int> reference;
        for (int step = 0; step < 6000; step++) {
            const auto& key = keys[random() % keys.size()];
            const int value = static_cast<int>(random() % 1000);
            switch (random() % 5) {
            case 0:
            case 1:
            case 2: { // more inserts than removals: the table grows through several sizes
                const auto [slot, fresh] = table.tryEmplace(key.get(), value);
                const auto [it, added] = reference.try_emplace(key->number, value);
                ASSERT_EQ(fresh, added);
                ASSERT_EQ(*slot, it->second);
                break;
            }
            case 3: { // removal with the wrong value keeps the entry
                const auto it = reference.find(key->number);
                const int held = it == reference.end() ? value : it->second;
                ASSERT_FALSE(table.eraseIfValue(key.get(), held + 1));
                ASSERT_EQ(table.eraseIfValue(key.get(), held), it != reference.end());
                if (it != reference.end()) reference.erase(it);
                break;
            }
            default:
                if (int* found = table.find(key.get())) *found += 1;
                if (auto it = reference.find(key->number); it != reference.end()) it->second += 1;
                break;
            }
            if (step % 500 == 0) ExpectMatches(table, reference, c.hashes, keys);
        }
        ExpectMatches(table, reference, c.hashes, keys);
        // Every key taken out, in a shuffled order, checking the rest after each tenth.
        std::vector<QOStrong<TTableKey>> order = keys;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i = 0; i < order.size(); i++) {
            const auto it = reference.find(order[i]->number);
            ASSERT_EQ(table.eraseIfValue(order[i].get(), it == reference.end() ? 0 : it->second),
                      it != reference.end());
            if (it != reference.end()) reference.erase(it);
            if (i % 60 == 0) ExpectMatches(table, reference, c.hashes, keys);
        }
        EXPECT_TRUE(table.empty());
        ExpectMatches(table, reference, c.hashes, keys);
    }
}

TEST(ToolkitItemTable, ARunWrappingRoundTheEndKeepsItsKeysThroughRemovals) {
    // Twelve keys on the last slot's hash fill a table of 16 round its end; each removal position
    // of the run (first, middle, wrapped part, last) leaves the others found, and a key of
    // another hash placed inside the run is found throughout.
    const size_t last = HashWithHomeInSixteen(15);
    for (int removed = 0; removed < 12; removed++) {
        SCOPED_TRACE(removed);
        QOItemTable<int> table;
        table.reserve(12);
        std::vector<QOStrong<TTableKey>> keys;
        for (int n = 0; n < 11; n++)
            keys.push_back(Key(n, last));
        keys.push_back(Key(11, HashWithHomeInSixteen(2))); // its home taken by the run: placed after it
        for (int n = 0; n < 12; n++)
            ASSERT_TRUE(table.tryEmplace(keys[static_cast<size_t>(n)].get(), n * 10).second);
        ASSERT_TRUE(table.eraseIfValue(keys[static_cast<size_t>(removed)].get(), removed * 10));
        for (int n = 0; n < 12; n++) {
            int* found = table.find(keys[static_cast<size_t>(n)].get());
            if (n == removed) {
                EXPECT_EQ(found, nullptr);
            } else {
                ASSERT_NE(found, nullptr) << n;
                EXPECT_EQ(*found, n * 10);
            }
        }
        // Put back, it is found again and the count is whole.
        EXPECT_TRUE(table.tryEmplace(keys[static_cast<size_t>(removed)].get(), 99).second);
        EXPECT_EQ(*table.find(keys[static_cast<size_t>(removed)].get()), 99);
        EXPECT_EQ(table.size(), 12u);
    }
}

TEST(ToolkitItemTable, NullKeysAreRefusedAndClearEmpties) {
    QOItemTable<int> table;
    EXPECT_EQ(table.find(nullptr), nullptr);
    EXPECT_FALSE(table.tryEmplace(nullptr, 1).second);
    EXPECT_FALSE(table.eraseIfValue(nullptr, 1));
    auto key = Key(1, 42);
    EXPECT_EQ(table.find(key.get()), nullptr); // an empty table
    EXPECT_FALSE(table.eraseIfValue(key.get(), 0));
    EXPECT_TRUE(table.tryEmplace(key.get(), 5).second);
    EXPECT_FALSE(table.tryEmplace(Key(1, 42).get(), 6).second); // an equal item is the same key
    EXPECT_EQ(*table.find(key.get()), 5);
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(key.get()), nullptr);
    EXPECT_TRUE(table.tryEmplace(key.get(), 7).second);
}

// Values that carry their key (the outline's nodes): the slot keeps no key, an empty slot is a
// null value and a match reads the key through the value. The same random run against a
// reference, over one hash (a long run round the end), a few and distinct hashes, through growth
// and removals in any order; an equal, distinct item finds the value, a value under the right key
// but another record is not taken out.
struct TKeyedRecord {
    QOStrong<TTableKey> key;
    int number = 0;
};
struct TKeyOfRecord {
    const QOObject* operator()(const TKeyedRecord* record) const { return record->key.get(); }
};

TEST(ToolkitItemTable, ValuesCarryingTheirKeysFollowAReferenceSet) {
    const size_t last = HashWithHomeInSixteen(15);
    const std::vector<size_t> pools[] = {{last}, {last, last + 1, 7, 1u << 20}, {}};
    for (const auto& hashes : pools) {
        SCOPED_TRACE(hashes.size());
        std::mt19937 random(20261231);
        std::vector<TKeyedRecord> records(400), strangers(400);
        for (int n = 0; n < 400; n++) {
            const size_t hash = hashes.empty() ? 0x7f0000001000u / 16 + static_cast<size_t>(n) * 3
                                               : hashes[static_cast<size_t>(n) % hashes.size()];
            records[static_cast<size_t>(n)] = {Key(n, hash), n};
            strangers[static_cast<size_t>(n)] = {Key(n, hash), n}; // an equal key, another record
        }
        QOItemTable<TKeyedRecord*, TKeyOfRecord> table;
        std::vector<bool> in(records.size());
        auto expectMatches = [&] {
            size_t count = 0;
            for (size_t n = 0; n < records.size(); n++) {
                TKeyedRecord** found = table.find(Key(static_cast<int>(n), records[n].key->hashValue).get());
                if (!in[n]) {
                    ASSERT_EQ(found, nullptr) << n;
                    continue;
                }
                ++count;
                ASSERT_NE(found, nullptr) << n;
                ASSERT_EQ(*found, &records[n]) << n;
            }
            ASSERT_EQ(table.size(), count);
        };
        for (int step = 0; step < 4000; step++) {
            const size_t n = random() % records.size();
            TKeyedRecord* record = &records[n];
            if (random() % 3) {
                const auto [slot, fresh] = table.tryEmplace(record->key.get(), record);
                ASSERT_EQ(fresh, !in[n]);
                ASSERT_EQ(*slot, record);
                in[n] = true;
            } else {
                ASSERT_FALSE(table.eraseIfValue(record->key.get(), &strangers[n]));
                ASSERT_EQ(table.eraseIfValue(record->key.get(), record), in[n]);
                in[n] = false;
            }
            if (step % 400 == 0) expectMatches();
        }
        expectMatches();
        std::vector<size_t> order(records.size());
        for (size_t n = 0; n < order.size(); n++)
            order[n] = n;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i = 0; i < order.size(); i++) {
            ASSERT_EQ(table.eraseIfValue(records[order[i]].key.get(), &records[order[i]]), in[order[i]]);
            in[order[i]] = false;
            if (i % 40 == 0) expectMatches();
        }
        EXPECT_TRUE(table.empty());
    }
}

} // namespace
