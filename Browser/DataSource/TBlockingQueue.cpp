/*
 * Closures are queued under the mutex and run one per Dequeue call, in arrival order, on the
 * calling thread with the mutex released, so a closure may itself enqueue.
 */
#include "Browser/DataSource/TBlockingQueue.h"

#include <chrono>
#include <utility>

void TBlockingQueue::Enqueue(rstd::unique_function<void()>&& closure) {
    std::lock_guard<std::mutex> lock(fMutex);
    const bool wasEmpty = fQueue.empty();
    fQueue.push_back(std::move(closure));
    // Waiters sleep only on an empty queue, so later additions need no signal; waking all lets
    // several waiters share a burst.
    if (wasEmpty) fCondition.notify_all();
}

bool TBlockingQueue::Dequeue(int64_t milliseconds) {
    rstd::unique_function<void()> closure;
    bool remaining = false;
    {
        std::unique_lock<std::mutex> lock(fMutex);
        if (milliseconds == kWaitForever) {
            fCondition.wait(lock, [this] { return !fQueue.empty(); });
        } else if (milliseconds > 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            fCondition.wait_until(lock, deadline, [this] { return !fQueue.empty(); });
        }
        if (!fQueue.empty()) {
            closure = std::move(fQueue.front());
            fQueue.pop_front();
            // A snapshot taken before the closure runs; false also covers a timeout.
            remaining = !fQueue.empty();
        }
    }
    // Run and destroyed here, outside the mutex.
    if (closure) closure();
    return remaining;
}
