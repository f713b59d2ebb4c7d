/*
 * Compares rstd::parallel_sort, and the parallel_sort_impl and parallel_merge_impl steps called
 * directly, with what std::sort gives. Most tests sort indices through a comparator that looks up
 * keys in a Fixture; since equal keys may legally come out in a different order, they check the
 * key sequence and the permutation rather than the exact indices. ProcessorCount fixes the
 * parallelism for a scope, and ThreadRecorder wraps a comparator to show which threads did the
 * comparing. Random seeds are fixed or derived from the case, so a failing case can be repeated.
 */
#include "Shared/parallel_sort.h"

#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOThread.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// Sets the processor count for one test.
struct ProcessorCount {
    explicit ProcessorCount(int32_t n) { QOSetActiveProcessorCountForTesting(n); }
    // Goes back to 0, not to the value set before, so two instances must not overlap; the loops
    // below build a new one in each pass.
    ~ProcessorCount() { QOSetActiveProcessorCountForTesting(0); }
};

// As the data source sorts: indices into per-item data, compared by key. Many equal keys, so
// that equivalent elements are common.
struct Fixture {
    std::vector<uint32_t> keys;
    std::vector<uint64_t> indices;
    Fixture(size_t n, uint32_t seed) : keys(n), indices(n) {
        std::mt19937 rng(seed);
        // For n = 1000 the keys fall in 0 to 250, about four elements per key. The + 1 keeps the
        // divisor above zero for n below 4, where every key is then 0.
        for (auto& k : keys)
            k = rng() % (n / 4 + 1);
        std::iota(indices.begin(), indices.end(), 0);
    }
    std::function<bool(uint64_t, uint64_t)> comparator() const {
        // The returned function holds a bare pointer into keys, so the Fixture must outlive it and
        // keys must not be resized meanwhile.
        const uint32_t* k = keys.data();
        return [k](uint64_t a, uint64_t b) { return k[a] < k[b]; };
    }
    std::vector<uint32_t> keysOf(const std::vector<uint64_t>& v) const {
        std::vector<uint32_t> out;
        out.reserve(v.size());
        for (uint64_t i : v)
            out.push_back(keys[i]);
        return out;
    }
};

// Equal to std::sort up to the order of equivalent elements: the same key sequence as the
// reference and a permutation of the input.
void ExpectSortedLike(const Fixture& f, const std::vector<uint32_t>& referenceKeys,
                      const std::vector<uint64_t>& sorted) {
    ASSERT_EQ(f.keysOf(sorted), referenceKeys);
    // Matching keys alone would miss a lost element: if 4 and 9 share a key, a result holding 4
    // twice and no 9 has the right key sequence. As many distinct indices as elements, all below
    // the size, can only be a permutation.
    std::vector<bool> seen(sorted.size());
    for (uint64_t i : sorted) {
        ASSERT_LT(i, seen.size());
        ASSERT_FALSE(seen[i]) << "element " << i << " twice";
        seen[i] = true;
    }
}

// Kept apart from the comparison so that a test with one large input can sort the reference once
// and use it for several processor counts.
std::vector<uint32_t> ReferenceKeys(const Fixture& f) {
    std::vector<uint64_t> reference = f.indices;
    std::sort(reference.begin(), reference.end(), f.comparator());
    return f.keysOf(reference);
}

void ExpectSortedLikeStdSort(const Fixture& f, const std::vector<uint64_t>& sorted) {
    ExpectSortedLike(f, ReferenceKeys(f), sorted);
}

// A comparator that notes the threads it was called on. With `holdCaller`, the calling thread's
// first comparison waits (10 s at most) until another thread has compared too: the caller takes a
// queued half back when no worker has started it, so without the hold a slow worker could leave
// every comparison to the caller.
struct ThreadRecorder {
    std::mutex lock;
    std::condition_variable otherThreadCompared;
    std::set<std::thread::id> threads;
    bool holdCaller = false;
    std::function<bool(uint64_t, uint64_t)> wrap(std::function<bool(uint64_t, uint64_t)> comp) {
        // The caller is whichever thread runs wrap, so wrap must be called on the thread that then
        // starts the sort. The result also points back at this recorder, which has to outlive it.
        const std::thread::id caller = std::this_thread::get_id();
        return [this, comp, caller](uint64_t a, uint64_t b) {
            // Guards the set and stays held during comp, so recorded comparisons run one at a
            // time. wait_for releases it while waiting, which is what lets another thread get in,
            // add its id and notify. Once two ids are present the predicate holds at once and the
            // caller no longer pauses.
            std::unique_lock<std::mutex> g(lock);
            threads.insert(std::this_thread::get_id());
            if (std::this_thread::get_id() != caller)
                otherThreadCompared.notify_all();
            else if (holdCaller)
                otherThreadCompared.wait_for(g, std::chrono::seconds(10), [&] { return threads.size() > 1; });
            return comp(a, b);
        };
    }
};

} // namespace

TEST(ParallelSort, EqualsStdSortAcrossProcessorCountsAndSizesTsan) {
    // Besides empty and tiny ranges, the sizes step across 300 and 600 one element at a time,
    // where an off-by-one in splitting would show.
    const size_t sizes[] = {0, 1, 2, 3, 299, 300, 301, 599, 600, 601, 602, 1201, 2500, 10000};
    for (int32_t cpus : {1, 2, 8}) {
        ProcessorCount pc(cpus);
        for (size_t n : sizes) {
            SCOPED_TRACE(testing::Message() << cpus << " processors, " << n << " elements");
            Fixture f(n, static_cast<uint32_t>(n * 31 + cpus));
            std::vector<uint64_t> v = f.indices;
            std::shuffle(v.begin(), v.end(), std::mt19937(7));
            rstd::parallel_sort(v.begin(), v.end(), f.comparator(), nullptr);
            ExpectSortedLikeStdSort(f, v);
        }
    }
}

TEST(ParallelSort, EqualsStdSortAtAMillion) {
    Fixture f(1000000, 99);
    const std::vector<uint32_t> reference = ReferenceKeys(f);
    std::vector<uint64_t> shuffled = f.indices;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    for (int32_t cpus : {1, 2, 8}) {
        SCOPED_TRACE(cpus);
        ProcessorCount pc(cpus);
        std::vector<uint64_t> v = shuffled;
        rstd::parallel_sort(v.begin(), v.end(), f.comparator(), nullptr);
        ExpectSortedLike(f, reference, v);
    }
}

TEST(ParallelSort, SmallOrUncountedSortsStayOnTheCallingThread) {
    struct Case {
        int32_t cpus; // -1: the count cannot be read
        size_t n;
        bool secondThread;
    };
    const Case cases[] = {
        {8, 300, false}, {8, 200, false}, {-1, 20000, false}, {1, 20000, false}, {8, 20000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cpus << " processors, " << c.n << " elements");
        ProcessorCount pc(c.cpus);
        Fixture f(c.n, 5);
        std::vector<uint64_t> v(f.indices.rbegin(), f.indices.rend());
        ThreadRecorder rec;
        // Held only where a second thread is expected; in the other cases nobody would come to end
        // the wait.
        rec.holdCaller = c.secondThread;
        rstd::parallel_sort(v.begin(), v.end(), rec.wrap(f.comparator()), nullptr);
        ExpectSortedLikeStdSort(f, v);
        EXPECT_EQ(rec.threads.size() > 1, c.secondThread);
        if (!c.secondThread) {
            EXPECT_EQ(*rec.threads.begin(), std::this_thread::get_id());
        }
    }
}

TEST(ParallelSort, ImplLeavesTheResultWhereTheFlagSays) {
    Fixture f(1000, 11);
    auto comp = f.comparator();
    // Indices stay below 1000, so this value cannot be a sorted element, and any slot still
    // holding it was never overwritten with one.
    const uint64_t kUntouched = ~0ull;
    struct Case {
        size_t n;
        size_t share;
        bool intoBuffer;
    };
    const Case cases[] = {
        {1, 300, true},    {1, 300, false},  {2, 300, true}, // a small range bound for the buffer splits
        {300, 300, false}, {300, 300, true}, {1000, 250, true}, {1000, 250, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.n << "/" << c.share << (c.intoBuffer ? " into buffer" : " in place"));
        // Takes the last n indices in descending order, for n = 300 those from 999 down to 700.
        // They are not 0 to n - 1, so the permutation check below compares with the sorted input
        // instead of using ExpectSortedLike.
        std::vector<uint64_t> range(f.indices.rbegin(), f.indices.rbegin() + c.n);
        std::vector<uint64_t> buffer(c.n, kUntouched);
        rstd::parallel_sort_impl(range.begin(), range.end(), buffer.begin(), buffer.end(), comp, c.share,
                                 nullptr, c.intoBuffer);
        const std::vector<uint64_t>& result = c.intoBuffer ? buffer : range;
        EXPECT_TRUE(std::is_sorted(result.begin(), result.end(), comp));
        std::vector<uint64_t> perm = result;
        std::sort(perm.begin(), perm.end());
        std::vector<uint64_t> expected(f.indices.rbegin(), f.indices.rbegin() + c.n);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(perm, expected);
        if (!c.intoBuffer && c.n <= c.share) {
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), kUntouched), long(c.n))
                << "no element reaches the buffer";
        }
    }
}

TEST(ParallelSort, MergeTakesShortcutsAndPlacesThePivot) {
    // Atomic so that the count stays right if comparisons come from more than one thread.
    std::atomic<int> compares{0};
    auto comp = [&](int a, int b) {
        ++compares;
        return a < b;
    };
    struct Case {
        std::vector<int> a, b;
        size_t share;
        int maxCompares; // -1: not checked
    };
    // In the fifth case 9 has three elements before it in its own range and three smaller ones (2,
    // 4, 5) in the other, so it belongs at output index 6. Where maxCompares is given, the count
    // must match it exactly.
    const Case cases[] = {
        {{1, 2, 3}, {4, 5, 6}, 300, 1},               // already in order: one comparison, then copies
        {{4, 5, 6}, {1, 2, 3}, 300, 2},               // in reverse order: two comparisons
        {{1, 3, 5, 7}, {}, 300, 0},                   // empty second range: a copy
        {{}, {2, 4}, 300, 0},                         // the longer range goes first
        {{1, 4, 4, 9, 12, 13}, {2, 4, 5, 10}, 2, -1}, // split around the pivot 9 (index 3)
        {{1, 3, 5, 7, 9, 11, 13}, {2, 4, 6, 8, 10}, 1, -1},
    };
    for (const Case& c : cases) {
        std::vector<int> a = c.a, b = c.b;
        // The merge reads both ranges from one storage.
        std::vector<int> in = a;
        in.insert(in.end(), b.begin(), b.end());
        // The inputs are all positive, so a slot the merge skipped keeps its -1 and fails the
        // comparison with expected.
        std::vector<int> out(in.size(), -1);
        compares = 0;
        auto end =
            rstd::parallel_merge_impl(in.begin(), in.begin() + long(a.size()), in.begin() + long(a.size()),
                                      in.end(), out.begin(), comp, c.share, nullptr);
        EXPECT_EQ(end, out.end());
        std::vector<int> expected = in;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(out, expected);
        if (c.maxCompares >= 0) {
            EXPECT_EQ(compares, c.maxCompares);
        }
    }
}

TEST(ParallelSort, PresortedInputComesOutUnchanged) {
    ProcessorCount pc(8);
    std::vector<uint64_t> v(50000);
    std::iota(v.begin(), v.end(), 0);
    rstd::parallel_sort(
        v.begin(), v.end(), [](uint64_t a, uint64_t b) { return a < b; }, nullptr);
    // The values are distinct, so only one order is correct and each position can be checked
    // directly.
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], i);
}

TEST(ParallelSort, NestedSortsFromPoolThreadsFinishTsan) {
    ProcessorCount pc(8);
    constexpr int kSorts = 16;
    std::vector<Fixture> fixtures;
    std::vector<std::vector<uint64_t>> data;
    // All fixtures and data are in place before anything is queued: the blocks refer to both
    // vectors by reference, and growing either could move its elements under a running sort.
    for (int i = 0; i < kSorts; ++i) {
        fixtures.emplace_back(20000, static_cast<uint32_t>(i));
        data.push_back(fixtures.back().indices);
        std::shuffle(data.back().begin(), data.back().end(), std::mt19937(i));
    }
    TAutoRef<QOGroup*> group(QOGroup::Create());
    for (int i = 0; i < kSorts; ++i)
        group->async(QODispatchQueue::globalQueue(kQOQoSClassUserInitiated), [&, i] {
            rstd::parallel_sort(data[i].begin(), data[i].end(), fixtures[i].comparator(), nullptr);
        });
    // Sixteen sorts start on pool threads with the count set to 8, and each may queue halves to
    // the same pool. If they all waited for workers that never came free, the group would not
    // finish and the time limit would report it. Results are read only after the wait succeeds.
    ASSERT_EQ(group->wait(120.0), kQOWaitSucceeded) << "nested sorts deadlocked";
    for (int i = 0; i < kSorts; ++i)
        ExpectSortedLikeStdSort(fixtures[i], data[i]);
}
