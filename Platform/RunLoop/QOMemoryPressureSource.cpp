/*
 * Turns kernel memory-stall events into handler calls on each source's own queue. Resumed sources
 * sit in one process-wide registry, and a single watcher thread polls the trigger they share. An
 * event goes from watch through deliverToAll to deliver, which records the level and queues a
 * drain; drainHandlers then runs the handlers with no lock held. The registry's lock and a
 * source's fLock are taken one after the other, not one inside the other.
 */
#include "Platform/RunLoop/QOMemoryPressureSource.h"

#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOThread.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// The resumed sources, and the one kernel trigger they share.
struct QOPressureInternals {
    std::mutex lock;
    std::vector<QOMemoryPressureSource*> sources; // each retained while resumed and not cancelled
    bool kernelEnabled = true;
    int psiFd = -1;       // the armed trigger; closed by the watcher once no source wants it
    bool wantPsi = false; // a resumed source asks for the warning level
    int wakeFd = -1;      // wakes the watcher after a change
    bool watcherStarted = false;

    // Built on first use and not freed, because the watcher thread goes on using it until the
    // process ends.
    static QOPressureInternals& Get() {
        static QOPressureInternals* sState = new QOPressureInternals;
        return *sState;
    }

    // Opens and arms the trigger (under the lock). Answers 0 or an error number.
    int32_t armLocked() {
        // One trigger serves all the sources, so a later resume finds it armed and reports success
        // as well.
        if (psiFd >= 0) return 0;
        int fd = open("/proc/pressure/memory", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno;
        // 150 ms of partial stall within a 2 s window: the threshold and a window size that
        // unprivileged processes may also use.
        static const char kTrigger[] = "some 150000 2000000";
        // The size counts the string's ending zero too. The error number is saved before close,
        // which may overwrite errno.
        if (write(fd, kTrigger, sizeof kTrigger) < 0) {
            int err = errno;
            close(fd);
            return err;
        }
        psiFd = fd;
        return 0;
    }

    // Called with the lock held. The first call makes the eventfd before it starts the thread,
    // which polls it at once. The eventfd's counter holds a write made before the thread reaches
    // poll, so an early wake-up is not lost.
    void wakeWatcherLocked() {
        if (!watcherStarted) {
            wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wakeFd < 0) return;
            watcherStarted = QOThreadCreate(false, &WatcherEntry, this, nullptr) == 0;
            if (!watcherStarted) return;
        }
        uint64_t one = 1;
        ssize_t n = write(wakeFd, &one, sizeof one);
        (void)n;
    }

    static void* WatcherEntry(void* self) {
        static_cast<QOPressureInternals*>(self)->watch();
        return nullptr;
    }

    // Each round settles under the lock which descriptor to wait on, then waits without the lock,
    // so that resume and cancel can go on while this thread sleeps.
    void watch() {
        for (;;) {
            int fd;
            {
                std::lock_guard<std::mutex> g(lock);
                // The unwanted trigger is closed here rather than in cancel, so that its
                // descriptor is not closed while this thread is polling it.
                if (!wantPsi && psiFd >= 0) {
                    close(psiFd);
                    psiFd = -1;
                }
                fd = psiFd;
            }
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, POLLPRI, 0}};
            int r = poll(fds, fd >= 0 ? 2 : 1, -1);
            if (r < 0) continue; // interrupted
            // Reading sets the eventfd's counter back to zero; left unread, it would make the next
            // poll return at once.
            if (fds[0].revents & POLLIN) {
                uint64_t v;
                ssize_t n = read(wakeFd, &v, sizeof v);
                (void)n;
            }
            if (fd < 0) continue;
            // A failed trigger is dropped, or poll would report the same error again and again.
            if (fds[1].revents & (POLLERR | POLLNVAL)) {
                std::lock_guard<std::mutex> g(lock);
                if (psiFd == fd) {
                    close(psiFd);
                    psiFd = -1;
                }
            } else if (fds[1].revents & POLLPRI) {
                deliverToAll(kQOMemoryPressureWarn);
            }
        }
    }

    // The strong references keep the sources alive after the lock is let go, when a cancel on
    // another thread may drop the registry's reference.
    void deliverToAll(unsigned long level) {
        std::vector<QOStrong<QOMemoryPressureSource>> targets;
        {
            std::lock_guard<std::mutex> g(lock);
            for (QOMemoryPressureSource* s : sources)
                targets.emplace_back(s);
        }
        for (auto& s : targets)
            s->deliver(level);
    }

    // Called with the lock held after the list or kernelEnabled has changed. The watcher is woken
    // only when the answer flips: with two warning sources resumed, cancelling one leaves it true
    // and wakes nobody.
    void updateWantLocked() {
        bool want = false;
        for (QOMemoryPressureSource* s : sources)
            want = want || (s->fMask & kQOMemoryPressureWarn);
        want = want && kernelEnabled;
        if (want != wantPsi) {
            wantPsi = want;
            wakeWatcherLocked();
        }
    }
};

QO_DEFINE_CLASS(QOMemoryPressureSource, QOObject)
QO_END_CLASS

QOMemoryPressureSource* QOMemoryPressureSource::Create(unsigned long mask, QODispatchQueue* queue) {
    auto* s = new QOMemoryPressureSource;
    s->fMask = mask;
    s->fQueue = queue ? queue : QODispatchQueue::globalQueue(kQODispatchQueuePriorityDefault);
    s->fQueue->retain();
    return s;
}

QOMemoryPressureSource::~QOMemoryPressureSource() {
    if (fQueue) fQueue->release();
}

void QOMemoryPressureSource::setEventHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> g(fLock);
    fEventHandler = std::move(handler);
}

void QOMemoryPressureSource::setCancelHandler(QOBlock handler) {
    std::lock_guard<std::mutex> g(fLock);
    fCancelHandler = std::move(handler);
}

void QOMemoryPressureSource::resume() {
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fResumed || fCancelled) return;
        fResumed = true;
    }
    QOPressureInternals& state = QOPressureInternals::Get();
    std::lock_guard<std::mutex> g(state.lock);
    retain(); // the registry's reference, until cancelled
    state.sources.push_back(this);
    if ((fMask & kQOMemoryPressureWarn) && state.kernelEnabled) {
        int32_t status = state.armLocked();
        fKernelStatus.store(status, std::memory_order_release);
    }
    state.updateWantLocked();
}

void QOMemoryPressureSource::cancel() {
    bool registered;
    {
        std::lock_guard<std::mutex> g(fLock);
        // The exchange lets one caller through, so the cancel handler is scheduled once and the
        // registry's reference is dropped once.
        if (fCancelled.exchange(true)) return;
        registered = fResumed;
        scheduleDrain(); // the cancel handler
    }
    fKernelStatus.store(-1, std::memory_order_release);
    if (!registered) return;
    QOPressureInternals& state = QOPressureInternals::Get();
    {
        std::lock_guard<std::mutex> g(state.lock);
        auto it = std::find(state.sources.begin(), state.sources.end(), this);
        if (it == state.sources.end()) return;
        state.sources.erase(it);
        state.updateWantLocked();
    }
    release(); // the registry's reference
}

void QOMemoryPressureSource::deliver(unsigned long level) {
    std::lock_guard<std::mutex> g(fLock);
    if (!fResumed || fCancelled || !(fMask & level)) return;
    // Levels are joined as bits: with a mask of 0x6, a 0x2 and a 0x4 that arrive before the drain
    // give one handler call with data() at 0x6.
    fPending |= level & fMask;
    scheduleDrain();
}

void QOMemoryPressureSource::scheduleDrain() {
    // Under fLock. One drain at a time per source keeps its handlers from overlapping.
    if (fDrainScheduled) return;
    fDrainScheduled = true;
    retain(); // released when the drain ends
    fQueue->async([this] { drainHandlers(); });
}

// Goes round until nothing is left, so an event or a cancel that comes while a handler runs is
// picked up by the next round. Cancellation is looked at first and discards the levels still
// pending.
void QOMemoryPressureSource::drainHandlers() {
    for (;;) {
        std::function<void()> handler;
        QOBlock cancelHandler;
        unsigned long levels = 0;
        {
            std::lock_guard<std::mutex> g(fLock);
            if (fCancelled && !fCancelDelivered) {
                fCancelDelivered = true;
                fPending = 0;
                fEventHandler = nullptr;
                cancelHandler = std::move(fCancelHandler);
            } else if (fPending && !fCancelled) {
                levels = fPending;
                fPending = 0;
                // Copied, not moved, since later events need it again. It runs outside fLock, so
                // it may cancel its own source.
                handler = fEventHandler;
            } else {
                fDrainScheduled = false;
                break;
            }
        }
        // A cancel with no cancel handler falls through with levels at 0 and an empty handler, and
        // the next round ends the drain.
        if (cancelHandler) {
            cancelHandler();
            continue;
        }
        fData.store(levels, std::memory_order_release);
        if (handler) handler();
        fData.store(0, std::memory_order_release);
    }
    // Drops the reference taken by scheduleDrain. This may end the source, so nothing of it may be
    // touched afterwards.
    release();
}

void QOMemoryPressureSource::Simulate(unsigned long level) {
    QOPressureInternals::Get().deliverToAll(level);
}

void QOMemoryPressureSource::SetKernelTriggerEnabled(bool enabled) {
    QOPressureInternals& state = QOPressureInternals::Get();
    std::lock_guard<std::mutex> g(state.lock);
    state.kernelEnabled = enabled;
    state.updateWantLocked();
}

int QOMemoryPressureSource::ActiveCount() {
    QOPressureInternals& state = QOPressureInternals::Get();
    std::lock_guard<std::mutex> g(state.lock);
    return static_cast<int>(state.sources.size());
}
