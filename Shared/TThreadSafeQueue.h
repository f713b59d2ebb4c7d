// TThreadSafeQueue<T>: the work queue between the threads that ask for work and the one consumer
// that does it. The order is a strategy chosen when the queue is made (first-in first-out, or
// last-in first-out to serve the newest request first), and an item equal to one already queued is
// refused, so repeated requests for the same thing collapse into one.
//
// The queue does no locking of its own: its owner holds Mutex() around every operation, so that
// the duplicate test, the change and the signal to the consumer form one step and the consumer's
// test-then-wait cannot miss a signal. Every change signals the condition, which wakes every
// waiter; a waiter re-tests the queue after each wake.
#pragma once

#include "Shared/TThread.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

enum TQueueStyle : int32_t {
    kFIFOQueueStyle = 0,
    kFILOQueueStyle = 1,
};

// In both styles the back of the item vector is the next item to leave.
template <class T> class IBaseQueueStyle {
public:
    virtual ~IBaseQueueStyle() = default;
    virtual void Enqueue(std::vector<T>& items, const T& item) const = 0;
    virtual void Enqueue(std::vector<T>& items, const std::vector<T>& batch) const = 0;
    virtual void Enqueue(std::vector<T>& items, T&& item) const = 0;
    virtual void Enqueue(std::vector<T>& items, std::vector<T>&& batch) const = 0;

    void Dequeue(std::vector<T>& items, T& item) const {
        item = std::move(items.back());
        Pop(items);
    }
    // Replaces `out` with all items in leaving order and empties `items`.
    void Dequeue(std::vector<T>& items, std::vector<T>& out) const {
        std::vector<T> previous;
        previous.swap(out);
        out.swap(items);
        std::reverse(out.begin(), out.end());
        // `previous` (what `out` held before) is destroyed here.
    }
    void Front(const std::vector<T>& items, T& item) const { item = items.back(); }
    void Back(const std::vector<T>& items, T& item) const { item = items.front(); }
    void Pop(std::vector<T>& items) const { items.pop_back(); }
};

// Stores the items newest first: new items go in at the front.
template <class T> class TFIFOQueueStyle final : public IBaseQueueStyle<T> {
public:
    using IBaseQueueStyle<T>::Enqueue;
    void Enqueue(std::vector<T>& items, const T& item) const override { items.insert(items.begin(), item); }
    void Enqueue(std::vector<T>& items, T&& item) const override {
        items.insert(items.begin(), std::move(item));
    }
    // The batch goes in reversed, so its first element leaves first among them.
    void Enqueue(std::vector<T>& items, const std::vector<T>& batch) const override {
        items.insert(items.begin(), batch.rbegin(), batch.rend());
    }
    void Enqueue(std::vector<T>& items, std::vector<T>&& batch) const override {
        if (items.empty()) {
            items.swap(batch);
            std::reverse(items.begin(), items.end());
        } else {
            items.insert(items.begin(), std::make_move_iterator(batch.rbegin()),
                         std::make_move_iterator(batch.rend()));
        }
        batch.clear();
    }
};

// Stores the items oldest first: new items go in at the back.
template <class T> class TFILOQueueStyle final : public IBaseQueueStyle<T> {
public:
    using IBaseQueueStyle<T>::Enqueue;
    void Enqueue(std::vector<T>& items, const T& item) const override { items.push_back(item); }
    void Enqueue(std::vector<T>& items, T&& item) const override { items.push_back(std::move(item)); }
    void Enqueue(std::vector<T>& items, const std::vector<T>& batch) const override {
        items.insert(items.end(), batch.begin(), batch.end());
    }
    void Enqueue(std::vector<T>& items, std::vector<T>&& batch) const override {
        if (items.empty())
            items.swap(batch);
        else
            items.insert(items.end(), std::make_move_iterator(batch.begin()),
                         std::make_move_iterator(batch.end()));
        batch.clear();
    }
};

// An owner may derive from the queue: the destructor, the two one-item Enqueue forms and Clear are
// virtual, so a derived queue's versions are reached through the base as well. (A derived class
// that overrides Enqueue brings the batch form back into its scope with a using-declaration.)
template <class T> class TThreadSafeQueue {
public:
    // A style other than the two known ones builds no strategy: such a queue refuses every item.
    explicit TThreadSafeQueue(TQueueStyle style) {
        if (style == kFIFOQueueStyle)
            fStyle = std::make_unique<TFIFOQueueStyle<T>>();
        else if (style == kFILOQueueStyle)
            fStyle = std::make_unique<TFILOQueueStyle<T>>();
    }

    // Releases any pending wait. No thread may still be waiting when the storage goes.
    virtual ~TThreadSafeQueue() {
        try {
            std::lock_guard<std::mutex> lock(fMutex);
            fCondition.Signal();
        } catch (...) {
        }
    }

    TThreadSafeQueue(const TThreadSafeQueue&) = delete;
    TThreadSafeQueue& operator=(const TThreadSafeQueue&) = delete;

    // The owner holds this around every operation below.
    std::mutex& Mutex() { return fMutex; }

    virtual bool Enqueue(const T& item) {
        if (!fStyle || Contains(item)) return false;
        fStyle->Enqueue(fItems, item);
        fCondition.Signal();
        return true;
    }

    virtual bool Enqueue(T&& item) noexcept {
        try {
            if (!fStyle || Contains(item)) return false;
            fStyle->Enqueue(fItems, std::move(item));
            fCondition.Signal();
            return true;
        } catch (...) {
            return false;
        }
    }

    // Queues, in batch order, every element that has no equal item queued (duplicates within the
    // batch are kept). Answers false, without a signal, when nothing was left to queue.
    bool Enqueue(const std::vector<T>& batch) {
        if (!fStyle) return false;
        std::vector<T> kept;
        for (const T& element : batch)
            if (!Contains(element)) kept.push_back(element);
        if (kept.empty()) return false;
        fStyle->Enqueue(fItems, std::move(kept));
        fCondition.Signal();
        return true;
    }

    // Takes the next item. An empty queue answers false and leaves `item` alone.
    bool Dequeue(T& item) {
        if (fItems.empty()) return false;
        fStyle->Dequeue(fItems, item);
        fCondition.Signal();
        return true;
    }

    // Replaces `items` with everything queued, in leaving order. An empty queue answers false and
    // leaves `items` alone.
    bool Dequeue(std::vector<T>& items) {
        if (fItems.empty()) return false;
        fStyle->Dequeue(fItems, items);
        fCondition.Signal();
        return true;
    }

    virtual void Clear() {
        fItems.clear();
        fCondition.Signal();
    }

    // Removes every item the predicate holds for, keeping the order of the rest; signals when any
    // was removed. Answers how many were.
    template <class Predicate> size_t EraseIf(Predicate predicate) {
        const size_t removed = std::erase_if(fItems, predicate);
        if (removed) fCondition.Signal();
        return removed;
    }
    // Whether the predicate holds for a queued item.
    template <class Predicate> bool AnyOf(Predicate predicate) const {
        return std::any_of(fItems.begin(), fItems.end(), predicate);
    }
    // Wakes the waiters without a change (they test the queue again).
    void Signal() { fCondition.Signal(); }

    bool Empty() const { return fItems.empty(); }
    size_t Size() const { return fItems.size(); }

    // Waits for the next change with the mutex held by the caller. A positive time-out in
    // microseconds answers true when it passed; 0 or less waits without limit and answers false.
    bool WaitForChange(int64_t timeoutMicroseconds) {
        if (timeoutMicroseconds > 0) return fCondition.WaitWithTimeout(fMutex, timeoutMicroseconds);
        fCondition.Wait(fMutex);
        return false;
    }

private:
    bool Contains(const T& item) const {
        return std::find(fItems.begin(), fItems.end(), item) != fItems.end();
    }

    std::mutex fMutex;
    TConditionVariable fCondition;
    std::unique_ptr<IBaseQueueStyle<T>> fStyle;
    std::vector<T> fItems;
};
