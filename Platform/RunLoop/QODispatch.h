// Work queues, groups and semaphores, on one elastic pool of worker threads.
//
// - A queue is serial (one item at a time, in order) or concurrent (items in order of submission,
//   as many at once as the pool allows). It has a label, a quality-of-service class and a
//   relative priority; the pool serves higher classes first.
// - The main queue serves its items on the main run loop in the common modes, in order with the
//   loop's performs. The global queues are concurrent, one per class, and are never freed.
// - Queues, groups and semaphores are reference-counted objects that can be weakly referenced. A
//   queue stays alive while an item of its own is queued or runs, so an item may release the
//   last outside reference to its queue.
// - The pool runs about one worker per active processor. A worker that blocks (on a semaphore, a
//   group, a synchronous dispatch, a QOConditionVariable or inside a QOBlockingWaitScope) does not
//   count: while every worker is blocked and work is queued, a worker is added, up to a bound.
//   Extra workers leave after a few idle seconds.
// - `after` dates are on the replaceable clock; waits on semaphores and groups use real time.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOBlock.h"
#include "Platform/RunLoop/QOClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class QOGroup;

// Quality-of-service classes, with the platform's values.
enum : uint32_t {
    kQOQoSClassUserInteractive = 0x21,
    kQOQoSClassUserInitiated = 0x19,
    kQOQoSClassDefault = 0x15,
    kQOQoSClassUtility = 0x11,
    kQOQoSClassBackground = 0x09,
    kQOQoSClassUnspecified = 0x00,
};

// The older priority names a global queue can be asked by.
enum : long {
    kQODispatchQueuePriorityHigh = 2,
    kQODispatchQueuePriorityDefault = 0,
    kQODispatchQueuePriorityLow = -2,
    kQODispatchQueuePriorityBackground = -32768,
};

// The class a value stands for: one of the five classes; unknown values (and unspecified) map to
// the default class.
uint32_t QOQoSClassNormalize(long value);

// A wait without a time limit, for QOSemaphore::wait and QOGroup::wait.
inline constexpr double kQOWaitForever = INFINITY;
// Results of the timed waits.
enum : int32_t { kQOWaitSucceeded = 0, kQOWaitTimedOut = 1 };

struct QODispatchQueueAttr {
    bool concurrent = false;
    uint32_t qosClass = kQOQoSClassDefault;
    int relativePriority = 0; // -15 ... 0

    static QODispatchQueueAttr Serial(uint32_t qos = kQOQoSClassDefault, int relativePriority = 0) {
        return {false, qos, relativePriority};
    }
    static QODispatchQueueAttr Concurrent(uint32_t qos = kQOQoSClassDefault, int relativePriority = 0) {
        return {true, qos, relativePriority};
    }
};

class QODispatchQueue final : public QOObject {
    QO_CLASS(QODispatchQueue, QOObject)
public:
    enum class Kind : uint8_t { kSerial, kConcurrent, kMain, kGlobal };

    // A new queue, owned by the caller. The class is normalised; the relative priority is clamped
    // to -15 ... 0.
    static QODispatchQueue* Create(const char* label, const QODispatchQueueAttr& attr);
    // The main queue (never freed).
    static QODispatchQueue* mainQueue();
    // The global concurrent queue of a class, or of a priority (never freed). Unknown values give
    // the default class's queue.
    static QODispatchQueue* globalQueue(long qosClassOrPriority);

    const char* label() const { return fLabel.c_str(); }
    Kind kind() const { return fKind; }
    bool isSerial() const { return fKind == Kind::kSerial || fKind == Kind::kMain; }
    uint32_t qosClass() const { return fQoS; }
    int relativePriority() const { return fRelativePriority; }

    // Runs `block` later on this queue; never inside the call. Any thread.
    void async(QOBlock block);
    // The same for an item its caller will wait for (the half of a split): on a concurrent or
    // global queue the pool wakes or adds a worker for it at once, while processors are free,
    // instead of passing one wake-up along from worker to worker.
    void asyncForJoin(QOBlock block);
    // Runs `block` on this queue and returns when it has run. The caller counts as blocked while it
    // waits. Waiting on a serial queue from one of its own items deadlocks, as it must; the main
    // queue called from the main thread runs the block at once.
    void sync(QOBlock block);
    // Runs `block` on this queue once `delay` seconds have passed on the clock.
    void after(QOTimeInterval delay, QOBlock block);

    // The queue whose item runs on the calling thread (borrowed), or null.
    static QODispatchQueue* currentQueue();

protected:
    ~QODispatchQueue() override;

private:
    friend struct QODispatchInternals;
    QODispatchQueue* initWith(const char* label, Kind kind, uint32_t qos, int relativePriority);
    void drain(); // serial queues: runs items in order on a worker

    std::string fLabel;
    Kind fKind = Kind::kSerial;
    uint32_t fQoS = kQOQoSClassDefault;
    int fRelativePriority = 0;
    int fPoolPriority = 0;
    // Serial queues: the items waiting, and whether the queue is handed to the pool.
    std::mutex fLock;
    std::deque<QOBlock> fItems;
    bool fScheduled = false;
};

// A count of outstanding work with waits and completion blocks.
class QOGroup final : public QOObject {
    QO_CLASS(QOGroup, QOObject)
public:
    // A new group, owned by the caller.
    static QOGroup* Create();

    void enter();
    // Ends one entered piece of work; at zero the completion blocks are submitted. Leaving more
    // often than entering ends the process, as an unbalanced count is a broken program.
    void leave();
    // Waits until the count is zero: kQOWaitSucceeded, or kQOWaitTimedOut after `timeoutSeconds`
    // (real time).
    int32_t wait(double timeoutSeconds = kQOWaitForever);
    // Submits `block` to `queue` once the count is zero (at once when it already is).
    void notify(QODispatchQueue* queue, QOBlock block);
    // Enters, runs `block` on `queue`, then leaves.
    void async(QODispatchQueue* queue, QOBlock block);

private:
    std::mutex fLock;
    std::condition_variable fZero;
    long fCount = 0;
    std::deque<std::pair<QOStrong<QODispatchQueue>, QOBlock>> fNotify;
};

// A counting semaphore with timed waits.
class QOSemaphore final : public QOObject {
    QO_CLASS(QOSemaphore, QOObject)
public:
    // A new semaphore with the starting count (not negative), owned by the caller.
    static QOSemaphore* Create(long value);

    // Adds one; wakes a waiter. Answers whether a waiter was woken.
    bool signal();
    // Takes one, waiting while the count is zero: kQOWaitSucceeded, or kQOWaitTimedOut after
    // `timeoutSeconds` (real time).
    int32_t wait(double timeoutSeconds = kQOWaitForever);

private:
    std::mutex fLock;
    std::condition_variable fPositive;
    long fCount = 0;
    long fWaiters = 0;
};

// The earliest date of the pending `after` items; kQODistantFuture when there is none. (The test
// helpers advance a fake clock to it.)
QOTimeInterval QODispatchNextAfterDate();

// Pool figures, for tests and diagnostics.
struct QODispatchPoolStats {
    int workers; // live worker threads
    int idle;    // waiting for work
    int blocked; // inside a blocking wait
    int maxWorkers;
};
QODispatchPoolStats QODispatchPoolStatistics();

// For a program about to exit: waits, at most `seconds` of real time, until no work item runs or
// waits for a worker (a worker inside a blocking wait counts as quiet), so that no item is still
// reading what the exit destroys. Nothing is served meanwhile: the main queue's items and the
// later freeing stay as they were. Answers whether the pool became quiet within the bound.
bool QODispatchWaitUntilQuiet(double seconds);
