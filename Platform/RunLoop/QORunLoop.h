// Run loops: one per thread, run in a mode, serving performs, timers and delayed performs.
//
// The main run loop sits on the GLib default main context; a secondary thread's loop has a
// context of its own, pushed as the thread's default while the loop runs. Every loop attaches one
// GLib source to its context that serves its performs and timers, so GLib's own sources (GIO,
// D-Bus, GTK) and the loop's items share one wait. Modes are layered on top:
//
// - The default, event-tracking and modal-panel modes form the common set. A run in one of them
//   iterates the GLib context, so GLib sources are served too.
// - A run in any other mode serves only the items registered for that mode; GLib sources wait.
// - An item added "in the common modes" (kQORunLoopCommonModes) is served in every mode of the
//   common set.
//
// All dates are on the replaceable clock (QOClock.h).
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOBlock.h"
#include "Platform/RunLoop/QOClock.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

class QOTimer;

// ---------------------------------------------------------------------------------------------
// Modes.

extern const char* const kQODefaultRunLoopMode;       // "kQODefaultRunLoopMode"
extern const char* const kQOEventTrackingRunLoopMode; // "kQOEventTrackingRunLoopMode"
extern const char* const kQOModalPanelRunLoopMode;    // "kQOModalPanelRunLoopMode"
// The common set: the three modes above. Not a mode to run in; a run in it runs the default mode.
extern const char* const kQORunLoopCommonModes; // "kQORunLoopCommonModes"

// A list of modes an item is served in. Mode names are interned; kQORunLoopCommonModes stands for
// every mode of the common set.
class QORunLoopModes {
public:
    QORunLoopModes() = default;
    QORunLoopModes(const char* mode) { add(mode); }
    QORunLoopModes(std::initializer_list<const char*> modes) {
        for (const char* m : modes)
            add(m);
    }
    explicit QORunLoopModes(const std::vector<std::string>& modes) {
        for (const std::string& m : modes)
            add(m.c_str());
    }
    static QORunLoopModes Common();

    void add(const char* mode);
    bool empty() const { return fFirst.isNull(); }
    std::vector<QOSel> list() const;
    // Whether an item in these modes is served in `mode` (an interned mode name).
    bool serves(QOSel mode) const;

private:
    // Most items are in one mode (the common set): it is kept inline, so posting allocates no list.
    QOSel fFirst;
    std::vector<QOSel> fMore;
};

// Whether a mode is in the common set.
bool QOIsCommonRunLoopMode(const char* mode);

// ---------------------------------------------------------------------------------------------
// The run loop.

enum class QORunLoopResult : int32_t {
    kStopped = 2,       // stop() ended the run
    kTimedOut = 3,      // the time limit passed
    kHandledSource = 4, // a perform or a GLib source was served (when asked to return then)
};

class QORunLoop final : public QOObject {
    QO_CLASS(QORunLoop, QOObject)
public:
    // The calling thread's loop, created on first use (the main loop on the main thread). Borrowed:
    // valid while the thread lives; retain it to keep it longer.
    static QORunLoop* currentRunLoop();
    // The main thread's loop, on the GLib default main context. May be asked from any thread.
    static QORunLoop* mainRunLoop();

    bool isMainRunLoop() const { return fIsMain; }
    GMainContext* context() const { return fContext; }
    // The mode of the innermost run on this loop, the default mode while GLib iterates the main
    // context from outside a run, or null when the loop is not running. Loop thread only.
    const char* currentMode() const;

    // Runs the loop in `mode` until `seconds` have passed on the clock, stop() is called, or, with
    // `returnAfterSourceHandled`, a perform or a GLib source has been served. Timers do not end
    // the run. Runs nest. Loop thread only.
    QORunLoopResult runInMode(const char* mode, QOTimeInterval seconds, bool returnAfterSourceHandled);
    // Runs once in `mode`: returns after one source has been served or at `limitDate`. Answers
    // false when the run was stopped.
    bool runMode_beforeDate(const char* mode, QOTimeInterval limitDate);
    // Runs in the default mode until `limitDate` (or stop()).
    void runUntilDate(QOTimeInterval limitDate);
    // Runs in the default mode until stop().
    void run();
    // Ends the innermost run. Any thread.
    void stop();
    // Wakes the loop so that it looks at its items again. Any thread.
    void wakeUp();

    // Queues `block` to run on this loop in the given modes, after everything queued before it,
    // and wakes the loop. Any thread. A block never runs inside the call that queued it.
    void performInModes(QOBlock block, const QORunLoopModes& modes);
    // The same in the common modes.
    void performBlock(QOBlock block) { performInModes(std::move(block), QORunLoopModes::Common()); }

    // Adds a timer in a mode (kQORunLoopCommonModes for the common set). A timer belongs to the
    // first loop it is added to; adding it to another loop does nothing. A timer in several modes
    // fires once per due time. The loop retains the timer until it is invalidated.
    void addTimer_forMode(QOTimer* timer, const char* mode);

    // The earliest fire date of this loop's timers and delayed performs (served in `mode`, or in
    // any mode when null); kQODistantFuture when there is none.
    QOTimeInterval nextDueDate(const char* mode = nullptr) const;
    // Whether performs are queued (in any mode).
    bool hasPendingPerforms() const;
    // The GLib priority of the loop's source (G_PRIORITY_DEFAULT, 0, unless changed): a window
    // backend lowers it for a moment so that a busy loop lets the window system paint. Loop
    // thread only.
    int sourcePriority() const;
    void setSourcePriority(int priority);

protected:
    ~QORunLoop() override;

private:
    friend class QOTimer;
    friend struct QORunLoopAccess;
    struct Frame;
    struct PerformItem {
        QOBlock block;
        QORunLoopModes modes;
    };
    struct TimerKey {
        QOTimeInterval date;
        uint64_t seq;
        bool operator<(const TimerKey& o) const { return date < o.date || (date == o.date && seq < o.seq); }
    };

    QORunLoop* initWithContext(GMainContext* context, bool isMain);
    bool onLoopThread() const;
    // Wakes a loop waiting on another thread; the loop's own thread is not waiting.
    void wakeFromOtherThread();
    void threadDidExit();
    QOSel dispatchMode() const;
    // Serves the performs queued for `mode` and fires its due timers. Answers whether a perform ran.
    bool servePass(QOSel mode);
    // Whether a perform or a due timer is ready in `mode`. `*now` is the pass's clock time, read
    // here only when a timer needs it (kQOUnreadDate, NaN, until then).
    bool readyLocked(QOSel mode, QOTimeInterval* now, QOTimeInterval* nextDate) const;
    void waitOutsideCommonModes(Frame& frame);
    // Timer bookkeeping, under fLock.
    void scheduleLocked(QOTimer* timer);
    void unscheduleLocked(QOTimer* timer);
    // Delayed performs (current thread's loop only; see the free functions below).
    void cancelPerforms(QOObject* target, const QOSel* selector, const QOArg* argument);

    GMainContext* fContext = nullptr;
    GSource* fSource = nullptr;
    bool fIsMain = false;
    pthread_t fOwner{}; // the thread of a secondary loop
    std::atomic<bool> fDead{false};
    uint64_t fClockObserver = 0;

    mutable std::mutex fLock;
    std::condition_variable fWake;
    bool fWakePending = false;
    std::vector<PerformItem> fPerforms;   // in posting order
    std::vector<PerformItem> fSpareBatch; // a served batch's storage, kept for the next one
    std::map<TimerKey, QOTimer*> fTimers; // each retained
    uint64_t fTimerSeq = 0;
    std::vector<Frame*> fFrames;   // innermost last; pushed and popped on the loop thread
    int fOutsideDispatchDepth = 0; // dispatches of the loop's source while no run is active
};

// ---------------------------------------------------------------------------------------------
// Timers. A timer fires at its fire date and, when repeating, every interval after (skipping
// intervals it missed). It sends its action to its target with itself as the argument; the target
// and the user information are retained until the timer is invalidated. A non-repeating timer
// invalidates itself after it fires, unless its action set a new fire date.

class QOTimer : public QOObject {
    QO_CLASS(QOTimer, QOObject)
public:
    // A timer firing `interval` seconds from now (autoreleased, not yet in a loop).
    static QOTimer* timerWithTimeInterval_target_selector_userInfo_repeats(QOTimeInterval interval,
                                                                           QOObject* target, QOSel selector,
                                                                           QOObject* userInfo, bool repeats);
    // The same, added to the current thread's loop in the default mode.
    static QOTimer* scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
        QOTimeInterval interval, QOObject* target, QOSel selector, QOObject* userInfo, bool repeats);
    QOTimer* initWithFireDate_interval_target_selector_userInfo_repeats(QOTimeInterval date,
                                                                        QOTimeInterval interval,
                                                                        QOObject* target, QOSel selector,
                                                                        QOObject* userInfo, bool repeats);

    // Sends the action now. A repeating timer keeps its schedule; a non-repeating one is
    // invalidated.
    void fire();
    // Stops the timer for good and releases its target and user information. Any thread.
    void invalidate();
    bool isValid() const { return fValid.load(std::memory_order_acquire); }
    QOTimeInterval fireDate() const;
    // Moves the next firing (any date; a past date fires at the next loop turn).
    void setFireDate(QOTimeInterval date);
    QOTimeInterval timeInterval() const { return fInterval; }
    bool repeats() const { return fRepeats; }
    QOObject* userInfo() const;

protected:
    ~QOTimer() override;
    // Sends the action; subclasses deliver differently.
    virtual void callout(QOObject* target);

private:
    friend class QORunLoop;
    friend class QODelayedPerform;
    friend struct QORunLoopAccess;
    std::mutex& homeLock() const;
    // Fires from the loop when due; `now` is the pass's clock time.
    void fireFromLoop(QOTimeInterval now);

    std::atomic<bool> fValid{true};
    QOTimeInterval fFireDate = 0;
    QOTimeInterval fInterval = 0;
    bool fRepeats = false;
    QOSel fSelector;
    QOStrong<QOObject> fTarget;
    QOStrong<QOObject> fUserInfo;
    // Scheduling state, guarded by homeLock(): the loop's lock once added to a loop.
    std::atomic<QORunLoop*> fLoop{nullptr};
    mutable std::mutex fOwnLock;
    QORunLoopModes fModes;
    bool fScheduled = false;
    QORunLoop::TimerKey fKey{};
    uint64_t fGeneration = 0;
    bool fIsDelayedPerform = false;
};

// ---------------------------------------------------------------------------------------------
// Delayed performs on the calling thread's loop. The target (and an object argument) is retained
// until the perform has run or been cancelled. A delay of 0 runs at a later loop turn, never
// inside the call. Cancelling works on the calling thread's loop only: a perform pending on
// another thread's loop is not touched.

void QOPerformSelector_withObject_afterDelay(QOObject* target, QOSel selector, QOArg argument,
                                             QOTimeInterval delay);
void QOPerformSelector_withObject_afterDelay_inModes(QOObject* target, QOSel selector, QOArg argument,
                                                     QOTimeInterval delay, const QORunLoopModes& modes);
// Cancels the pending performs of this loop with the same target (identity), selector and argument
// (an object argument matches an equal object; no argument matches no argument or null).
void QOCancelPreviousPerformRequestsWithTarget_selector_object(QOObject* target, QOSel selector,
                                                               QOArg argument);
// Cancels every pending perform of this loop with the target.
void QOCancelPreviousPerformRequestsWithTarget(QOObject* target);
