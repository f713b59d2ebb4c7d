// rstd::parallel_sort: a merge sort of a large range on all active processors.
//
// The sort alternates between the range and one scratch buffer. While a range is larger than the
// per-thread share it splits in two: one half is handed to a concurrent work queue, the other is
// sorted on the calling thread, which then takes the queued half back if no worker has started it
// yet, or else waits for it, and merges the two with a merge that splits the same way. Ranges of
// at most 300 elements (or at most the share) are sorted with std::sort and use no second thread.
// The result is not stable.
//
// The comparator must be a strict weak ordering that only reads shared data: it is copied into
// every level and every queued closure and called from several threads at once.
#pragma once

#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOThread.h"
#include "Shared/TRef.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>

namespace rstd {

namespace parallel_sort_details {

// The smallest share: below it, queue and hand-over costs outweigh a second thread.
inline constexpr size_t kMinPerThread = 300;

// The queue of one top-level sort: concurrent, user-initiated, relative priority -1.
inline QODispatchQueue* CreateSortQueue(size_t n, size_t perThread) {
    char label[128];
    std::snprintf(label, sizeof label, "parallel_sort_impl -- Sort: %lu, perThread: %lu",
                  static_cast<unsigned long>(n), static_cast<unsigned long>(perThread));
    return QODispatchQueue::Create(label, QODispatchQueueAttr::Concurrent(kQOQoSClassUserInitiated, -1));
}

inline QODispatchQueue* CreateMergeQueue(size_t n1, size_t n2, size_t perThread) {
    char label[128];
    std::snprintf(label, sizeof label, "parallel_merge_impl -- Merge: %lu & %lu, perThread: %lu",
                  static_cast<unsigned long>(n1), static_cast<unsigned long>(n2),
                  static_cast<unsigned long>(perThread));
    return QODispatchQueue::Create(label, QODispatchQueueAttr::Concurrent(kQOQoSClassUserInitiated, -1));
}

// The half of a split that goes to the queue. Whichever side claims it first runs it: the queued
// item when a worker gets to it, or the calling thread once its own half is done (a worker that
// comes later finds it taken and does nothing). The caller then waits only for a half a worker is
// running. Held by the caller and the queued item; the last one frees it.
template <class Work> class SplitTask {
public:
    explicit SplitTask(Work work) : fWork(std::move(work)) {}

    // Runs the work unless the other side has claimed it; answers whether it ran here.
    bool runUnlessClaimed() {
        if (fClaimed.exchange(true, std::memory_order_acq_rel)) return false;
        fWork();
        fDone.store(1, std::memory_order_release);
        fDone.notify_all();
        return true;
    }
    // Returns once the work has run (on whichever thread claimed it).
    void waitUntilDone() {
        if (fDone.load(std::memory_order_acquire)) return;
        QOBlockingWaitScope blocking; // a waiting worker does not count as running for the pool
        while (!fDone.load(std::memory_order_acquire))
            fDone.wait(0, std::memory_order_acquire);
    }
    void unref() {
        if (fRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    Work fWork;
    std::atomic<int> fRefs{2};
    std::atomic<bool> fClaimed{false};
    std::atomic<uint32_t> fDone{0};
};

// Runs `queued` on the queue and `here` on the calling thread, and returns when both have run.
template <class Queued, class Here> void ForkJoin(QODispatchQueue* queue, Queued queued, Here&& here) {
    auto* task = new SplitTask<Queued>(std::move(queued));
    queue->asyncForJoin([task] {
        task->runUnlessClaimed();
        task->unref();
    });
    here();
    if (!task->runUnlessClaimed()) task->waitUntilDone();
    task->unref();
}

} // namespace parallel_sort_details

// Merges the sorted ranges [first1, last1) and [first2, last2), read by moving, into `out`;
// answers the end of the output. Both ranges lie in one storage and never overlap the output.
template <class InIt, class OutIt, class Compare>
OutIt parallel_merge_impl(InIt first1, InIt last1, InIt first2, InIt last2, OutIt out, Compare comp,
                          size_t perThread, QODispatchQueue* queue) {
    const size_t n1 = static_cast<size_t>(last1 - first1);
    const size_t n2 = static_cast<size_t>(last2 - first2);
    // The first range is never the shorter one.
    if (n1 < n2) return parallel_merge_impl(first2, last2, first1, last1, out, comp, perThread, queue);
    if (n2 == 0) return std::move(first1, last1, out);
    // Ranges already in order cost only copies.
    if (comp(*(last1 - 1), *first2)) return std::move(first2, last2, std::move(first1, last1, out));
    if (comp(*(last2 - 1), *first1)) return std::move(first1, last1, std::move(first2, last2, out));

    if (n1 + n2 > perThread) {
        const size_t i = n1 / 2;
        InIt pivot = first1 + i;
        InIt split2 = std::lower_bound(first2, last2, *pivot, comp);
        const size_t j = static_cast<size_t>(split2 - first2);
        // Everything before the pivot in the first range and below it in the second goes in front.
        *(out + (i + j)) = std::move(*pivot);

        TAutoRef<QODispatchQueue*> created(
            queue ? nullptr : parallel_sort_details::CreateMergeQueue(n1, n2, perThread));
        if (!queue) queue = created.get();
        // The queue outlives every queued half: this call returns only after both have run.
        parallel_sort_details::ForkJoin(
            queue,
            [first1, pivot, first2, split2, out, comp, perThread, queue] {
                parallel_merge_impl(first1, pivot, first2, split2, out, comp, perThread, queue);
            },
            [&] {
                parallel_merge_impl(pivot + 1, last1, split2, last2, out + (i + j + 1), comp, perThread,
                                    queue);
            });
        return out + (n1 + n2);
    }

    return std::merge(std::make_move_iterator(first1), std::make_move_iterator(last1),
                      std::make_move_iterator(first2), std::make_move_iterator(last2), out, comp);
}

// Sorts [first, last) so that the sorted sequence ends in the range (intoBuffer false) or in the
// buffer range [bufferFirst, bufferLast) of the same length (intoBuffer true). The other storage
// is left as scratch.
template <class RangeIt, class BufferIt, class Compare>
void parallel_sort_impl(RangeIt first, RangeIt last, BufferIt bufferFirst, BufferIt bufferLast, Compare comp,
                        size_t perThread, QODispatchQueue* queue, bool intoBuffer) {
    const size_t n = static_cast<size_t>(last - first);
    if (n == 0) return;
    if (n == 1) {
        if (intoBuffer) *bufferFirst = std::move(*first);
        return;
    }
    if (n <= perThread && !intoBuffer) {
        std::sort(first, last, comp);
        return;
    }
    // An in-place sort cannot leave its result in the buffer: a small range bound for the buffer
    // splits once more, and its halves are sorted in place and merged into the buffer.

    TAutoRef<QODispatchQueue*> created(queue ? nullptr
                                             : parallel_sort_details::CreateSortQueue(n, perThread));
    if (!queue) queue = created.get();

    const size_t half = n / 2;
    RangeIt mid = first + half;
    BufferIt bufferMid = bufferFirst + half;

    parallel_sort_details::ForkJoin(
        queue,
        [first, mid, bufferFirst, bufferMid, comp, perThread, intoBuffer, queue] {
            parallel_sort_impl(first, mid, bufferFirst, bufferMid, comp, perThread, queue, !intoBuffer);
        },
        [&] { parallel_sort_impl(mid, last, bufferMid, bufferLast, comp, perThread, queue, !intoBuffer); });

    // Each half now lies in the storage the flag does not name; merge into the one it names.
    if (intoBuffer)
        parallel_merge_impl(first, mid, mid, last, bufferFirst, comp, perThread, queue);
    else
        parallel_merge_impl(bufferFirst, bufferMid, bufferMid, bufferLast, first, comp, perThread, queue);
}

// Sorts with the given per-thread share on `queue` (a concurrent queue, or null to create one at
// the first split).
template <class RandomIt, class Compare>
void parallel_sort(RandomIt first, RandomIt last, Compare comp, size_t perThread, QODispatchQueue* queue) {
    using Value = typename std::iterator_traits<RandomIt>::value_type;
    // Scratch that every element is moved into before it is read: not value-initialised.
    const size_t n = static_cast<size_t>(last - first);
    std::unique_ptr<Value[]> buffer = std::make_unique_for_overwrite<Value[]>(n);
    parallel_sort_impl(first, last, buffer.get(), buffer.get() + n, std::move(comp), perThread, queue, false);
}

// The per-thread share of `n` elements on all active processors: the length divided by the
// processor count, and at least 300. On one processor (or when the count cannot be read) the
// share is the whole length, so the work stays sequential.
inline size_t parallel_per_thread(size_t n) {
    int32_t processors = 0;
    if (!QOReadActiveProcessorCount(&processors) || processors < 2) processors = 1;
    return std::max(n / static_cast<size_t>(processors), parallel_sort_details::kMinPerThread);
}

// Sorts on all active processors, with the share of parallel_per_thread.
template <class RandomIt, class Compare>
void parallel_sort(RandomIt first, RandomIt last, Compare comp, QODispatchQueue* queue) {
    parallel_sort(first, last, std::move(comp), parallel_per_thread(static_cast<size_t>(last - first)),
                  queue);
}

// Merges two sorted ranges, moving the elements, into `out`, with the given per-thread share on
// `queue` (a concurrent queue, or null to create one at the first split); answers the end of the
// output. The ranges never overlap the output.
template <class InIt, class OutIt, class Compare>
OutIt parallel_merge(InIt first1, InIt last1, InIt first2, InIt last2, OutIt out, Compare comp,
                     size_t perThread, QODispatchQueue* queue) {
    return parallel_merge_impl(first1, last1, first2, last2, out, std::move(comp), perThread, queue);
}

} // namespace rstd
