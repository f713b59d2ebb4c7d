#include "Platform/RunLoop/QODispatch.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOLog.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Read on every blocking wait and queue item: initial-exec, so no call into the dynamic loader.
[[gnu::tls_model("initial-exec")]] thread_local bool tIsPoolWorker = false;
[[gnu::tls_model("initial-exec")]] thread_local int tBlockingDepth = 0;
[[gnu::tls_model("initial-exec")]] thread_local QODispatchQueue* tCurrentQueue = nullptr;

struct CurrentQueueScope {
    QODispatchQueue* previous;
    explicit CurrentQueueScope(QODispatchQueue* q) : previous(tCurrentQueue) { tCurrentQueue = q; }
    ~CurrentQueueScope() { tCurrentQueue = previous; }
};

int ClassRank(uint32_t qos) {
    switch (qos) {
    case kQOQoSClassUserInteractive:
        return 5;
    case kQOQoSClassUserInitiated:
        return 4;
    case kQOQoSClassDefault:
        return 3;
    case kQOQoSClassUtility:
        return 2;
    case kQOQoSClassBackground:
        return 1;
    default:
        return 3;
    }
}

// ---------------------------------------------------------------------------------------------
// The pool: ready work by priority, and the workers that run it.

struct Unit {
    QODispatchQueue* queue; // retained by the unit
    QOBlock block;          // empty: drain the (serial) queue
};

class Pool {
public:
    // Above this many workers the pool no longer grows, even while all of them are blocked.
    static constexpr int kMaxWorkers = 256;

    void submit(Unit unit, int priority, bool eager) {
        bool spawn = false;
        bool atCap = false;
        {
            std::lock_guard<std::mutex> g(fLock);
            fReady[priority].push_back(std::move(unit));
            ++fReadyCount;
            offerWorkLocked(&spawn, &atCap, eager);
        }
        finishClaim(spawn, atCap);
    }

    void willBlock() {
        bool spawn = false;
        bool atCap = false;
        {
            std::lock_guard<std::mutex> g(fLock);
            ++fBlocked;
            offerWorkLocked(&spawn, &atCap, false);
        }
        finishClaim(spawn, atCap);
    }

    void didUnblock() {
        std::lock_guard<std::mutex> g(fLock);
        --fBlocked;
    }

    QODispatchPoolStats stats() {
        std::lock_guard<std::mutex> g(fLock);
        return {fWorkers, static_cast<int>(fIdle.size()), fBlocked, kMaxWorkers};
    }

    // No item is queued, none is on its way to a worker, and every worker is idle or inside a
    // blocking wait (where it touches nothing until it wakes).
    bool quiet() {
        std::lock_guard<std::mutex> g(fLock);
        return fReadyCount == 0 && fWaking == 0 &&
               static_cast<int>(fIdle.size()) + fBlocked == fWorkers;
    }

private:
    struct Slot {
        std::condition_variable cv;
        bool woken = false;
    };

    // Work is queued (or a worker stopped running): wakes an idle worker or adds one. Normally one
    // worker on its way is enough: once it has taken an item it passes the wake-up on if work is
    // left, so a burst of small items does not wake every idle worker at once. An eager item (the
    // half of a split, which its caller joins) gets a worker of its own at once, while the queued
    // items outnumber the workers on their way and a processor is free, so the halves start
    // together. A worker to add is started by the caller after releasing the lock (`*spawn`).
    void offerWorkLocked(bool* spawn, bool* atCap, bool eager) {
        if (eager) {
            if (fReadyCount <= static_cast<size_t>(fWaking)) return;
            const int running = fWorkers - static_cast<int>(fIdle.size()) - fBlocked;
            if (running >= QOActiveProcessorCount()) return;
        } else if (fReadyCount == 0 || fWaking != 0) {
            return;
        }
        if (!fIdle.empty())
            wakeOneLocked();
        else
            *spawn = claimSpawnLocked(atCap);
    }

    void wakeOneLocked() {
        Slot* s = fIdle.back();
        fIdle.pop_back();
        s->woken = true;
        ++fWaking;
        s->cv.notify_one();
    }

    // Whether a worker should be added: fewer workers are running than there are processors. The
    // caller starts it after releasing the lock. A worker that is wanted but refused at the cap sets
    // `*atCap` the first time since queued work last drained; the caller then logs it.
    bool claimSpawnLocked(bool* atCap) {
        int running = fWorkers - static_cast<int>(fIdle.size()) - fBlocked;
        if (running >= QOActiveProcessorCount()) return false;
        if (fWorkers >= kMaxWorkers) {
            if (!fCapReported) *atCap = fCapReported = true;
            return false;
        }
        ++fWorkers;
        ++fWaking; // a new worker counts as on its way until it takes work
        return true;
    }

    void finishClaim(bool spawn, bool atCap) {
        if (spawn) startWorker();
        if (atCap) ReportCap();
    }

    // Work is queued and every worker but the running few is blocked: nothing more starts until a
    // worker is free. If the blocked items wait for queued ones, that is a hang; say so once.
    static void ReportCap() {
        static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "Dispatch");
        QOLogError(sLog, "The work-queue pool is at its cap of " + std::to_string(kMaxWorkers) +
                             " workers, nearly all of them blocked; queued work waits until one is free "
                             "(work blocked on queued work does not go on)");
    }

    void startWorker() {
        if (QOThreadCreate(false, &WorkerEntry, this, nullptr) != 0) {
            std::lock_guard<std::mutex> g(fLock);
            --fWorkers;
            --fWaking;
        }
    }

    static void* WorkerEntry(void* pool) {
        static_cast<Pool*>(pool)->workerMain();
        return nullptr;
    }

    void workerMain();

    std::mutex fLock;
    std::map<int, std::deque<Unit>, std::greater<int>> fReady;
    size_t fReadyCount = 0;
    std::vector<Slot*> fIdle;
    int fWorkers = 0;
    int fBlocked = 0;
    int fWaking = 0; // workers woken or started that have not yet taken an item
    bool fCapReported = false; // since queued work last drained
};

Pool& ThePool() {
    static Pool* sPool = new Pool;
    return *sPool;
}

void RunUnit(Unit& unit);

void Pool::workerMain() {
    tIsPoolWorker = true;
    Slot slot;
    std::unique_lock<std::mutex> l(fLock);
    bool onItsWay = true; // started by a spawn
    bool spawnPending = false;
    bool atCap = false;
    for (;;) {
        if (onItsWay) {
            --fWaking;
            onItsWay = false;
        }
        if (fReadyCount > 0) {
            auto it = fReady.begin();
            Unit unit = std::move(it->second.front());
            it->second.pop_front();
            if (it->second.empty()) fReady.erase(it);
            if (--fReadyCount == 0) fCapReported = false; // nothing waits: a later cap is news again
            // Pass the wake-up on while work is left and processors are free.
            offerWorkLocked(&spawnPending, &atCap, false);
            l.unlock();
            finishClaim(spawnPending, atCap);
            spawnPending = false;
            atCap = false;
            RunUnit(unit);
            l.lock();
            continue;
        }
        slot.woken = false;
        fIdle.push_back(&slot);
        bool woken = slot.cv.wait_for(l, std::chrono::seconds(5), [&] { return slot.woken; });
        onItsWay = woken;
        if (!woken) {
            fIdle.erase(std::find(fIdle.begin(), fIdle.end(), &slot));
            // Workers beyond the processor count leave once idle.
            if (fWorkers > QOActiveProcessorCount()) {
                --fWorkers;
                return;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// `after`: items waiting for a date on the clock, handed to their queues when due.

class AfterScheduler {
public:
    void add(QOTimeInterval date, QODispatchQueue* queue, QOBlock block) {
        std::call_once(fStart, [this] {
            QOClock::AddObserver([this] {
                std::lock_guard<std::mutex> g(fLock);
                fChanged.notify_all();
            });
            QOThreadCreate(false, &Entry, this, nullptr);
        });
        queue->retain();
        std::lock_guard<std::mutex> g(fLock);
        fItems.emplace(date, std::make_pair(queue, std::move(block)));
        fChanged.notify_all();
    }

    QOTimeInterval nextDate() {
        std::lock_guard<std::mutex> g(fLock);
        return fItems.empty() ? kQODistantFuture : fItems.begin()->first;
    }

private:
    static void* Entry(void* self) {
        static_cast<AfterScheduler*>(self)->threadMain();
        return nullptr;
    }

    void threadMain() {
        std::unique_lock<std::mutex> l(fLock);
        for (;;) {
            QOTimeInterval now = QOClockNow();
            while (!fItems.empty() && fItems.begin()->first <= now) {
                auto node = fItems.extract(fItems.begin());
                l.unlock();
                QODispatchQueue* queue = node.mapped().first;
                queue->async(std::move(node.mapped().second));
                queue->release();
                l.lock();
            }
            if (fItems.empty() || QOClock::Current()->isFake())
                fChanged.wait(l);
            else
                fChanged.wait_for(l, std::chrono::duration<double>(fItems.begin()->first - now));
        }
    }

    std::once_flag fStart;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::multimap<QOTimeInterval, std::pair<QODispatchQueue*, QOBlock>> fItems;
};

AfterScheduler& TheScheduler() {
    static AfterScheduler* sScheduler = new AfterScheduler;
    return *sScheduler;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Blocking waits

QOBlockingWaitScope::QOBlockingWaitScope() : fCounted(tIsPoolWorker && tBlockingDepth == 0) {
    ++tBlockingDepth;
    if (fCounted) ThePool().willBlock();
}

QOBlockingWaitScope::~QOBlockingWaitScope() {
    --tBlockingDepth;
    if (fCounted) ThePool().didUnblock();
}

// ---------------------------------------------------------------------------------------------
// Queues

uint32_t QOQoSClassNormalize(long value) {
    switch (value) {
    case kQOQoSClassUserInteractive:
    case kQOQoSClassUserInitiated:
    case kQOQoSClassDefault:
    case kQOQoSClassUtility:
    case kQOQoSClassBackground:
        return static_cast<uint32_t>(value);
    case kQODispatchQueuePriorityHigh:
        return kQOQoSClassUserInitiated;
    case kQODispatchQueuePriorityLow:
        return kQOQoSClassUtility;
    case kQODispatchQueuePriorityBackground:
        return kQOQoSClassBackground;
    default:
        return kQOQoSClassDefault;
    }
}

QO_DEFINE_CLASS(QODispatchQueue, QOObject)
QO_END_CLASS

struct QODispatchInternals {
    static void Run(Unit& unit) {
        QODispatchQueue* q = unit.queue;
        if (!unit.block) {
            q->drain();
            return;
        }
        {
            CurrentQueueScope current(q);
            QOAutoreleasePool pool;
            unit.block();
            unit.block.reset(); // the block's captures go on this thread, inside the item's pool
        }
        q->release();
    }
    static void Submit(QODispatchQueue* q, QOBlock block, bool eager = false) {
        ThePool().submit(Unit{q, std::move(block)}, q->fPoolPriority, eager);
    }
};

namespace {
void RunUnit(Unit& unit) {
    QODispatchInternals::Run(unit);
}
} // namespace

QODispatchQueue* QODispatchQueue::initWith(const char* label, Kind kind, uint32_t qos, int relativePriority) {
    fLabel = label ? label : "";
    fKind = kind;
    fQoS = QOQoSClassNormalize(qos);
    fRelativePriority = std::clamp(relativePriority, -15, 0);
    fPoolPriority = ClassRank(fQoS) * 32 + (fRelativePriority + 15);
    return this;
}

QODispatchQueue::~QODispatchQueue() = default;

QODispatchQueue* QODispatchQueue::Create(const char* label, const QODispatchQueueAttr& attr) {
    return (new QODispatchQueue)
        ->initWith(label, attr.concurrent ? Kind::kConcurrent : Kind::kSerial, attr.qosClass,
                   attr.relativePriority);
}

QODispatchQueue* QODispatchQueue::mainQueue() {
    static QODispatchQueue* const sMain = [] {
        QODispatchQueue* q =
            (new QODispatchQueue)->initWith("rovan.main-thread", Kind::kMain, kQOQoSClassUserInteractive, 0);
        q->makeImmortal();
        return q;
    }();
    return sMain;
}

QODispatchQueue* QODispatchQueue::globalQueue(long qosClassOrPriority) {
    static QODispatchQueue* const sGlobal[5] = {
        (new QODispatchQueue)->initWith("rovan.global.background", Kind::kGlobal, kQOQoSClassBackground, 0),
        (new QODispatchQueue)->initWith("rovan.global.utility", Kind::kGlobal, kQOQoSClassUtility, 0),
        (new QODispatchQueue)->initWith("rovan.global.default", Kind::kGlobal, kQOQoSClassDefault, 0),
        (new QODispatchQueue)
            ->initWith("rovan.global.user-initiated", Kind::kGlobal, kQOQoSClassUserInitiated, 0),
        (new QODispatchQueue)
            ->initWith("rovan.global.user-interactive", Kind::kGlobal, kQOQoSClassUserInteractive, 0),
    };
    static const bool sImmortal = [] {
        for (QODispatchQueue* q : sGlobal)
            q->makeImmortal();
        return true;
    }();
    (void)sImmortal;
    return sGlobal[ClassRank(QOQoSClassNormalize(qosClassOrPriority)) - 1];
}

QODispatchQueue* QODispatchQueue::currentQueue() {
    return tCurrentQueue;
}

void QODispatchQueue::async(QOBlock block) {
    if (!block) return;
    switch (fKind) {
    case Kind::kMain:
        QORunLoop::mainRunLoop()->performBlock([b = std::move(block)]() mutable {
            CurrentQueueScope current(QODispatchQueue::mainQueue());
            b();
        });
        return;
    case Kind::kConcurrent:
    case Kind::kGlobal:
        retain(); // the item's reference, released after it ran
        QODispatchInternals::Submit(this, std::move(block));
        return;
    case Kind::kSerial: {
        {
            std::lock_guard<std::mutex> g(fLock);
            fItems.push_back(std::move(block));
            if (fScheduled) return;
            fScheduled = true;
        }
        retain(); // the pool's reference while the queue is handed to it
        QODispatchInternals::Submit(this, QOBlock());
        return;
    }
    }
}

void QODispatchQueue::asyncForJoin(QOBlock block) {
    if (!block) return;
    if (fKind != Kind::kConcurrent && fKind != Kind::kGlobal) {
        async(std::move(block));
        return;
    }
    retain(); // the item's reference, released after it ran
    QODispatchInternals::Submit(this, std::move(block), true);
}

void QODispatchQueue::drain() {
    constexpr int kBatch = 16; // items served before the queue yields its worker to other work
    CurrentQueueScope current(this);
    for (int served = 0;; ++served) {
        QOBlock block;
        {
            std::lock_guard<std::mutex> g(fLock);
            if (fItems.empty()) {
                fScheduled = false;
                break;
            }
            if (served == kBatch) {
                QODispatchInternals::Submit(this, QOBlock()); // keeps the pool's reference
                return;
            }
            block = std::move(fItems.front());
            fItems.pop_front();
        }
        QOAutoreleasePool pool;
        block();
        block.reset();
    }
    release(); // may free the queue (an item released it); nothing of it is touched afterwards
}

void QODispatchQueue::sync(QOBlock block) {
    if (!block) return;
    if ((fKind == Kind::kMain && QOIsMainThread()) || fKind == Kind::kConcurrent || fKind == Kind::kGlobal) {
        QOStrong<QODispatchQueue> hold(this);
        CurrentQueueScope current(this);
        block();
        return;
    }
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    } state;
    async([&state, &block] {
        block();
        std::lock_guard<std::mutex> g(state.m);
        state.done = true;
        state.cv.notify_one(); // under the lock: the waiter's stack stays until this returns
    });
    QOBlockingWaitScope blocking;
    std::unique_lock<std::mutex> l(state.m);
    state.cv.wait(l, [&] { return state.done; });
}

void QODispatchQueue::after(QOTimeInterval delay, QOBlock block) {
    if (!block) return;
    TheScheduler().add(QOClockNow() + std::max(0.0, delay), this, std::move(block));
}

QOTimeInterval QODispatchNextAfterDate() {
    return TheScheduler().nextDate();
}

QODispatchPoolStats QODispatchPoolStatistics() {
    return ThePool().stats();
}

bool QODispatchWaitUntilQuiet(double seconds) {
    // A worker hands an item on (a serial queue's next item, a completion) between two looks at
    // the pool, so one quiet look is not enough: quiet three times in a row, a millisecond apart.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int quietLooks = 0;
    for (;;) {
        quietLooks = ThePool().quiet() ? quietLooks + 1 : 0;
        if (quietLooks == 3) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---------------------------------------------------------------------------------------------
// Groups

QO_DEFINE_CLASS(QOGroup, QOObject)
QO_METHOD(enter, "enter")
QO_METHOD(leave, "leave")
QO_END_CLASS

QOGroup* QOGroup::Create() {
    return new QOGroup;
}

void QOGroup::enter() {
    std::lock_guard<std::mutex> g(fLock);
    ++fCount;
}

void QOGroup::leave() {
    std::deque<std::pair<QOStrong<QODispatchQueue>, QOBlock>> ready;
    {
        std::lock_guard<std::mutex> g(fLock);
        QO_FATAL_CHECK(fCount > 0, "QOGroup left more often than entered");
        if (--fCount > 0) return;
        ready.swap(fNotify);
        fZero.notify_all();
    }
    for (auto& [queue, block] : ready)
        queue->async(std::move(block));
}

int32_t QOGroup::wait(double timeoutSeconds) {
    std::unique_lock<std::mutex> l(fLock);
    if (fCount == 0) return kQOWaitSucceeded;
    if (timeoutSeconds <= 0) return kQOWaitTimedOut;
    l.unlock();
    QOBlockingWaitScope blocking;
    l.lock();
    auto zero = [this] { return fCount == 0; };
    if (std::isinf(timeoutSeconds)) {
        fZero.wait(l, zero);
        return kQOWaitSucceeded;
    }
    return fZero.wait_for(l, std::chrono::duration<double>(timeoutSeconds), zero) ? kQOWaitSucceeded
                                                                                  : kQOWaitTimedOut;
}

void QOGroup::notify(QODispatchQueue* queue, QOBlock block) {
    if (!queue || !block) return;
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fCount > 0) {
            fNotify.emplace_back(QOStrong<QODispatchQueue>(queue), std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

void QOGroup::async(QODispatchQueue* queue, QOBlock block) {
    if (!queue || !block) return;
    enter();
    queue->async([group = QOStrong<QOGroup>(this), b = std::move(block)]() mutable {
        b();
        b.reset();
        group->leave();
    });
}

// ---------------------------------------------------------------------------------------------
// Semaphores

QO_DEFINE_CLASS(QOSemaphore, QOObject)
QO_END_CLASS

QOSemaphore* QOSemaphore::Create(long value) {
    if (value < 0) return nullptr;
    auto* s = new QOSemaphore;
    s->fCount = value;
    return s;
}

bool QOSemaphore::signal() {
    bool waiter;
    {
        std::lock_guard<std::mutex> g(fLock);
        ++fCount;
        waiter = fWaiters > 0;
        if (waiter) fPositive.notify_one();
    }
    return waiter;
}

int32_t QOSemaphore::wait(double timeoutSeconds) {
    std::unique_lock<std::mutex> l(fLock);
    if (fCount > 0) {
        --fCount;
        return kQOWaitSucceeded;
    }
    if (timeoutSeconds <= 0) return kQOWaitTimedOut;
    l.unlock();
    QOBlockingWaitScope blocking;
    l.lock();
    ++fWaiters;
    auto positive = [this] { return fCount > 0; };
    bool got;
    if (std::isinf(timeoutSeconds)) {
        fPositive.wait(l, positive);
        got = true;
    } else {
        got = fPositive.wait_for(l, std::chrono::duration<double>(timeoutSeconds), positive);
    }
    --fWaiters;
    if (!got) return kQOWaitTimedOut;
    --fCount;
    return kQOWaitSucceeded;
}
