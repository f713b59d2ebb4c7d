// TBlockingQueue: the closures a data source's worker hands to the main thread, first in, first
// out. The mutex guards only the queue: it is never held while a closure runs, so a closure may
// enqueue or dequeue again.
#pragma once

#include "Shared/unique_function.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class TBlockingQueue {
public:
    // Dequeue's "wait without limit".
    static constexpr int64_t kWaitForever = 0x7fffffff;

    TBlockingQueue() = default;
    TBlockingQueue(const TBlockingQueue&) = delete;
    TBlockingQueue& operator=(const TBlockingQueue&) = delete;

    // Appends the closure; wakes all waiters when the queue was empty.
    void Enqueue(rstd::unique_function<void()>&& closure);
    // Waits for a closure (0: not at all; kWaitForever: without limit; otherwise at most that many
    // milliseconds on a steady clock), takes the front one, runs and destroys it on this thread
    // after the mutex was released. Answers whether closures remained after the one taken (false
    // when none was taken).
    bool Dequeue(int64_t milliseconds);

private:
    std::deque<rstd::unique_function<void()>> fQueue;
    std::condition_variable fCondition;
    std::mutex fMutex;
};
