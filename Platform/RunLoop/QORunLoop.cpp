/*
 * Runs posted blocks and timers on a thread, on top of a GLib main context. Each loop owns one
 * GLib source: Prepare and Check ask readyLocked whether anything is due in the current mode, and
 * Dispatch calls servePass, which runs the blocks first and then the due timers. runInMode
 * iterates the context for the common modes, while for other modes it calls servePass directly and
 * waits on a condition variable, so that other GLib sources stay quiet. fLock guards the blocks,
 * the timers and the stack of runs, and is let go before outside code is called. Delayed performs
 * are one-shot timers on the calling thread's loop.
 */
#include "Platform/RunLoop/QORunLoop.h"

#include "Platform/RunLoop/QOThread.h"

#include <glib.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>

// The addresses of these names matter as well as their text: RunMode compares pointers before it
// interns anything.
const char* const kQODefaultRunLoopMode = "kQODefaultRunLoopMode";
const char* const kQOEventTrackingRunLoopMode = "kQOEventTrackingRunLoopMode";
const char* const kQOModalPanelRunLoopMode = "kQOModalPanelRunLoopMode";
const char* const kQORunLoopCommonModes = "kQORunLoopCommonModes";

namespace {

// The four names interned once, so that later mode checks compare selectors and do no lookup.
struct ModeNames {
    QOSel def{kQODefaultRunLoopMode};
    QOSel tracking{kQOEventTrackingRunLoopMode};
    QOSel modal{kQOModalPanelRunLoopMode};
    QOSel common{kQORunLoopCommonModes};
};

const ModeNames& Modes() {
    static const ModeNames* sModes = new ModeNames;
    return *sModes;
}

// The common pseudo-mode itself is not in this set; it stands for these three when a timer or a
// block names it.
bool IsCommon(QOSel mode) {
    const ModeNames& m = Modes();
    return mode == m.def || mode == m.tracking || mode == m.modal;
}

// The mode a run is made in: the default mode for null or the common pseudo-mode.
QOSel RunMode(const char* mode) {
    // The named modes by pointer first: a run is made at every turn, and interning a name is a
    // lookup in the selector table.
    if (!mode || mode == kQODefaultRunLoopMode || mode == kQORunLoopCommonModes) return Modes().def;
    if (mode == kQOEventTrackingRunLoopMode) return Modes().tracking;
    if (mode == kQOModalPanelRunLoopMode) return Modes().modal;
    // A caller's own string that spells the common name has another address, so it gets past the
    // pointer tests and is caught here after interning.
    QOSel sel(mode);
    return sel == Modes().common ? Modes().def : sel;
}

// A clock time not read yet (readyLocked reads it when a timer needs it).
constexpr QOTimeInterval kQOUnreadDate = std::numeric_limits<QOTimeInterval>::quiet_NaN();

// No argument and a null object count as the same thing, so a perform scheduled with one can be
// cancelled with the other.
bool IsNil(const QOArg& a) {
    return a.kind == QOArg::kNone || (a.kind == QOArg::kObject && !a.object);
}

// Decides whether a delayed perform was scheduled with the argument given for cancelling. Kinds
// must agree before values are compared, so a signed 1 does not match an unsigned 1. Objects match
// by identity or by isEqual.
bool ArgumentsMatch(const QOArg& a, const QOArg& b) {
    if (IsNil(a) || IsNil(b)) return IsNil(a) && IsNil(b);
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case QOArg::kObject:
        return a.object == b.object || a.object->isEqual(b.object);
    case QOArg::kInt:
        return a.i == b.i;
    case QOArg::kUInt:
        return a.u == b.u;
    case QOArg::kDouble:
        return a.d == b.d;
    case QOArg::kBool:
        return a.b == b.b;
    case QOArg::kPointer:
        return a.p == b.p;
    default:
        return true;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Modes

void QORunLoopModes::add(const char* mode) {
    // The first mode has a field of its own, so a set with one mode needs no vector storage.
    // Adding default, tracking and default again leaves default in fFirst and only tracking in
    // fMore.
    QOSel sel(mode ? mode : kQODefaultRunLoopMode);
    if (fFirst.isNull()) {
        fFirst = sel;
        return;
    }
    if (fFirst == sel) return;
    for (QOSel m : fMore)
        if (m == sel) return;
    fMore.push_back(sel);
}

QORunLoopModes QORunLoopModes::Common() {
    QORunLoopModes m;
    m.fFirst = Modes().common;
    return m;
}

std::vector<QOSel> QORunLoopModes::list() const {
    std::vector<QOSel> out;
    if (!fFirst.isNull()) out.push_back(fFirst);
    out.insert(out.end(), fMore.begin(), fMore.end());
    return out;
}

// An entry for the common pseudo-mode serves default, tracking and modal. A mode outside those
// three is served only by an entry with its own name, and an empty set serves nothing.
bool QORunLoopModes::serves(QOSel mode) const {
    auto servesOne = [mode](QOSel m) { return m == mode || (m == Modes().common && IsCommon(mode)); };
    if (fFirst.isNull()) return false;
    if (servesOne(fFirst)) return true;
    for (QOSel m : fMore)
        if (servesOne(m)) return true;
    return false;
}

bool QOIsCommonRunLoopMode(const char* mode) {
    return mode && IsCommon(QOSel(mode));
}

// ---------------------------------------------------------------------------------------------
// A delayed perform: a one-shot timer that performs a selector with an argument on its target.

class QODelayedPerform final : public QOTimer {
    // Differs from a plain timer in what the action receives: the stored argument instead of the
    // timer itself.
    QO_CLASS(QODelayedPerform, QOTimer)
public:
    QOArg fArgument;

protected:
    void callout(QOObject* target) override {
        if (target) target->performSelector_withObject(fSelector, fArgument);
    }
};

QO_DEFINE_CLASS(QODelayedPerform, QOTimer)
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// The GLib source of a loop.

struct QORunLoop::Frame {
    // A frame lives on the stack of its runInMode call. fFrames points at the frames of nested
    // runs, the innermost last, and that one sets the mode being served.
    QOSel mode;
    bool common = false;
    QOTimeInterval deadline = kQODistantFuture;
    bool stopped = false;          // under the loop's lock
    bool sourceDispatched = false; // loop thread only
    // Set by Dispatch when a pass ran posted blocks, which tells such a pass from one that only
    // fired timers.
    bool ranPerforms = false;
};

struct QORunLoopSource {
    // GLib allocates the whole struct and hands back a GSource pointer, which the callbacks cast
    // to this type, so base must stay the first member.
    GSource base;
    QORunLoop* loop;
};

// The bridge between GLib's plain function callbacks and the loop. Prepare and Check only look,
// under the lock; Dispatch lets go of the lock before it serves, because blocks and timers may
// post to the same loop.
struct QORunLoopAccess {
    // Tells GLib whether to dispatch now and, if not, how long it may poll: until the earliest
    // timer for the mode or the run's deadline, whichever comes first.
    static gboolean Prepare(GSource* source, gint* timeout) {
        QORunLoop* loop = reinterpret_cast<QORunLoopSource*>(source)->loop;
        std::lock_guard<std::mutex> g(loop->fLock);
        QOSel mode = loop->dispatchMode();
        QORunLoop::Frame* frame = loop->fFrames.empty() ? nullptr : loop->fFrames.back();
        QOTimeInterval now = kQOUnreadDate;
        QOTimeInterval next = kQODistantFuture;
        if (loop->readyLocked(mode, &now, &next)) {
            *timeout = 0;
            return TRUE;
        }
        QOTimeInterval limit = next;
        if (frame) {
            // A zero timeout ends the iteration without blocking, so that runInMode gets to see
            // the stop.
            if (frame->stopped) {
                *timeout = 0;
                return FALSE;
            }
            limit = std::min(limit, frame->deadline);
        }
        if (std::isinf(limit)) {
            *timeout = -1; // woken by a post, a stop or a move of the clock
            return FALSE;
        }
        // Still unread when no timer serves the mode. The deadline needs the time all the same.
        if (std::isnan(now)) now = QOClockNow();
        if (limit <= now) {
            *timeout = 0;
        } else if (std::isinf(limit) || QOClock::Current()->isFake()) {
            *timeout = -1; // woken by a post, a stop or a move of the clock
        } else if (limit - now < 0.001) {
            // The poll counts in whole milliseconds: a wait rounded up to one would be late by
            // most of it, so a date under a millisecond away is polled for without waiting.
            *timeout = 0;
        } else {
            // Rounded up so that the poll does not end before the date: 2.3 ms gives 3, where 2
            // would wake too early and need another round. Very long waits are cut to INT_MAX and
            // worked out again after that.
            double ms = std::ceil((limit - now) * 1000.0);
            *timeout = ms >= double(INT_MAX) ? INT_MAX : static_cast<gint>(ms);
        }
        return FALSE;
    }

    // Asked after the poll. Everything is looked at afresh, since a block may have been posted or
    // a timer come due while the thread slept.
    static gboolean Check(GSource* source) {
        QORunLoop* loop = reinterpret_cast<QORunLoopSource*>(source)->loop;
        std::lock_guard<std::mutex> g(loop->fLock);
        QOTimeInterval next;
        QOTimeInterval now = kQOUnreadDate;
        return loop->readyLocked(loop->dispatchMode(), &now, &next);
    }

    static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
        QORunLoop* loop = reinterpret_cast<QORunLoopSource*>(source)->loop;
        QORunLoop::Frame* frame;
        QOSel mode;
        {
            std::lock_guard<std::mutex> g(loop->fLock);
            frame = loop->fFrames.empty() ? nullptr : loop->fFrames.back();
            mode = loop->dispatchMode();
            // With no frame, the context is being iterated by something other than runInMode, such
            // as a GLib main loop. The depth lets currentMode report the default mode during such
            // a pass.
            if (!frame) ++loop->fOutsideDispatchDepth;
        }
        bool ran = loop->servePass(mode);
        if (frame) {
            // The frame pointer is still good here: runs nested inside servePass push and pop
            // frames of their own, and this frame's run is still waiting for the iteration to
            // return.
            frame->sourceDispatched = true;
            frame->ranPerforms = frame->ranPerforms || ran;
        } else {
            std::lock_guard<std::mutex> g(loop->fLock);
            --loop->fOutsideDispatchDepth;
        }
        return G_SOURCE_CONTINUE;
    }

    static void ThreadDidExit(QORunLoop* loop) { loop->threadDidExit(); }
    static void CancelPerforms(QOObject* target, const QOSel* selector, const QOArg* argument) {
        QORunLoop::currentRunLoop()->cancelPerforms(target, selector, argument);
    }
    static void MarkDelayedPerform(QOTimer* timer) { timer->fIsDelayedPerform = true; }

    static GSourceFuncs* Funcs() {
        static GSourceFuncs sFuncs = {&Prepare, &Check, &Dispatch, nullptr, nullptr, nullptr};
        return &sFuncs;
    }
};

namespace {

// Ends a secondary thread's loop when the thread's local objects are destroyed.
struct LoopHolder {
    QORunLoop* loop = nullptr;
    ~LoopHolder();
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The run loop

QO_DEFINE_CLASS(QORunLoop, QOObject)
QO_END_CLASS

QORunLoop* QORunLoop::mainRunLoop() {
    // Made once, on whichever thread asks first, and kept for the life of the process.
    static QORunLoop* const sMain = [] {
        QORunLoop* loop = (new QORunLoop)->initWithContext(g_main_context_default(), true);
        loop->makeImmortal();
        return loop;
    }();
    return sMain;
}

QORunLoop* QORunLoop::currentRunLoop() {
    if (QOIsMainThread()) return mainRunLoop();
    // The thread's autorelease pools must outlive its loop (thread-local objects end in reverse
    // order of creation), since tearing the loop down releases targets.
    (void)QOAutoreleasePool::PendingCount();
    thread_local LoopHolder holder;
    if (!holder.loop) {
        GMainContext* context = g_main_context_new();
        holder.loop = (new QORunLoop)->initWithContext(context, false);
        // initWithContext took a reference of its own, so the one from creation is given back.
        g_main_context_unref(context);
    }
    return holder.loop;
}

LoopHolder::~LoopHolder() {
    if (loop) {
        // The loop is shut down before it is released, because other code may still hold it: such
        // a holder is left with a loop that drops new blocks and ignores new timers.
        QORunLoopAccess::ThreadDidExit(loop);
        loop->release();
    }
}

QORunLoop* QORunLoop::initWithContext(GMainContext* context, bool isMain) {
    fContext = g_main_context_ref(context);
    fIsMain = isMain;
    fOwner = pthread_self();
    fSource = g_source_new(QORunLoopAccess::Funcs(), sizeof(QORunLoopSource));
    // Set before the source is attached, since GLib may call Prepare as soon as it is.
    reinterpret_cast<QORunLoopSource*>(fSource)->loop = this;
    g_source_set_can_recurse(fSource, TRUE); // nested runs from inside a perform serve performs
    g_source_set_priority(fSource, G_PRIORITY_DEFAULT);
    g_source_set_name(fSource, "QORunLoop");
    g_source_attach(fSource, fContext);
    // Registered last, because wakeUp needs the context. When the clock moves, the loop must work
    // out its waiting time again; under a fake clock this is what ends a wait for a timer.
    fClockObserver = QOClock::AddObserver([this] { wakeUp(); });
    return this;
}

int QORunLoop::sourcePriority() const {
    return g_source_get_priority(fSource);
}

void QORunLoop::setSourcePriority(int priority) {
    g_source_set_priority(fSource, priority);
}

// Runs at thread exit and again from the destructor; the exchange on fDead makes the second call
// do nothing.
void QORunLoop::threadDidExit() {
    if (fDead.exchange(true)) return;
    QOClock::RemoveObserver(fClockObserver);
    std::vector<PerformItem> performs;
    std::vector<QOStrong<QOTimer>> timers;
    {
        std::lock_guard<std::mutex> g(fLock);
        // Blocks and timers are taken out under the lock but let go after it, since invalidate
        // locks the same mutex and the end of a captured object may call back into the loop.
        performs.swap(fPerforms);
        for (auto& [key, timer] : fTimers)
            timers.emplace_back(timer);
    }
    for (auto& t : timers)
        t->invalidate();
    timers.clear();
    performs.clear();
    if (fSource) {
        g_source_destroy(fSource);
        g_source_unref(fSource);
        fSource = nullptr;
    }
}

QORunLoop::~QORunLoop() {
    threadDidExit();
    if (fContext) g_main_context_unref(fContext);
}

// The caller holds fLock.
QOSel QORunLoop::dispatchMode() const {
    return fFrames.empty() ? Modes().def : fFrames.back()->mode;
}

const char* QORunLoop::currentMode() const {
    std::lock_guard<std::mutex> g(fLock);
    if (!fFrames.empty()) return fFrames.back()->mode.name();
    return fOutsideDispatchDepth > 0 ? kQODefaultRunLoopMode : nullptr;
}

// The caller holds fLock. Answers whether a block or a due timer serves the mode, and puts the
// date of the earliest such timer in nextDate. The clock is read only if a timer is reached and
// now is still NaN; a waiting block answers at once and leaves both values as they were set.
bool QORunLoop::readyLocked(QOSel mode, QOTimeInterval* now, QOTimeInterval* nextDate) const {
    *nextDate = kQODistantFuture;
    for (const PerformItem& p : fPerforms)
        if (p.modes.serves(mode)) return true;
    // Timers are kept in date order, so the first one that serves the mode settles the answer.
    for (const auto& [key, timer] : fTimers) {
        if (timer->fModes.serves(mode)) {
            *nextDate = key.date;
            if (std::isnan(*now)) *now = QOClockNow();
            return key.date <= *now;
        }
    }
    return false;
}

// One turn of the loop: takes the blocks that serve the mode, runs them in order, then fires the
// timers due. Answers whether blocks ran; fired timers do not count. Blocks posted during the pass
// wait for the next one, so a block that posts itself again cannot hold up the timers.
bool QORunLoop::servePass(QOSel mode) {
    QOAutoreleasePool pool;
    std::vector<PerformItem> batch;
    bool anyTimers;
    {
        std::lock_guard<std::mutex> g(fLock);
        anyTimers = !fTimers.empty();
        batch.swap(fSpareBatch); // its storage, so that a post after this pass does not allocate
        bool all = true;
        for (const PerformItem& p : fPerforms)
            all = all && p.modes.serves(mode);
        if (all) {
            // The usual case: the whole list is taken in one swap, and fPerforms gets the empty
            // spare storage.
            batch.swap(fPerforms);
        } else {
            batch.clear();
            std::vector<PerformItem> rest;
            // Both halves keep their order, and the blocks for other modes stay queued.
            for (PerformItem& p : fPerforms)
                (p.modes.serves(mode) ? batch : rest).push_back(std::move(p));
            fPerforms.swap(rest);
        }
    }
    size_t next = 0;
    try {
        for (; next < batch.size(); ++next) {
            batch[next].block();
            batch[next].block.reset(); // what the block captured goes before the next one runs
            pool.drain();
        }
    } catch (...) {
        // A block that throws ends the pass; the blocks after it stay queued, in order, ahead of
        // anything posted meanwhile.
        std::lock_guard<std::mutex> g(fLock);
        std::vector<PerformItem> unserved;
        // Starts after the block that threw, which is not run again. If the second of four throws,
        // the third and fourth go back to the front of the queue.
        for (size_t i = next + 1; i < batch.size(); ++i)
            unserved.push_back(std::move(batch[i]));
        for (PerformItem& p : fPerforms)
            unserved.push_back(std::move(p));
        fPerforms.swap(unserved);
        throw;
    }

    const bool ranPerforms = !batch.empty();
    // What is left of the items is destroyed before the lock is taken; the emptied storage may
    // then become the spare.
    batch.clear();
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fSpareBatch.capacity() < batch.capacity()) fSpareBatch.swap(batch);
        // Looked at again because a block may have added the first timer. With no timers at all
        // the pass ends without reading the clock.
        anyTimers = anyTimers || !fTimers.empty();
    }
    if (!anyTimers) return ranPerforms;

    // Read after the blocks have run, so a timer that came due meanwhile fires in this pass.
    QOTimeInterval now = QOClockNow();
    std::vector<QOStrong<QOTimer>> due;
    {
        std::lock_guard<std::mutex> g(fLock);
        for (const auto& [key, timer] : fTimers) {
            // Date order again: once one timer lies in the future, so do those after it.
            if (key.date > now) break;
            if (timer->fModes.serves(mode)) due.emplace_back(timer);
        }
    }
    // The list is a snapshot, and an earlier callout may have moved or stopped a later timer, so
    // fireFromLoop checks each one again. All of them get the same now, and a repeating timer is
    // set past it, so it fires once per pass.
    for (auto& t : due) {
        t->fireFromLoop(now);
        pool.drain();
    }
    return ranPerforms;
}

// The wait for modes that GLib does not drive. It returns when there may be something to do, and
// runInMode then looks for itself.
void QORunLoop::waitOutsideCommonModes(Frame& frame) {
    std::unique_lock<std::mutex> l(fLock);
    for (;;) {
        // The flag remembers a wake-up that came between the last pass and this wait, when nobody
        // was waiting to be notified. Without it the thread could sleep with a block in the queue.
        if (fWakePending) {
            fWakePending = false;
            return;
        }
        if (frame.stopped) return;
        QOTimeInterval now = QOClockNow();
        QOTimeInterval next;
        if (readyLocked(frame.mode, &now, &next)) return;
        QOTimeInterval limit = std::min(next, frame.deadline);
        if (limit <= now) return;
        // A fake clock does not advance while the thread sleeps, so a timed wait would measure the
        // wrong time. Moving that clock calls wakeUp, which ends this wait.
        if (std::isinf(limit) || QOClock::Current()->isFake())
            fWake.wait(l);
        else
            fWake.wait_for(l, std::chrono::duration<double>(limit - now));
    }
}

QORunLoopResult QORunLoop::runInMode(const char* modeName, QOTimeInterval seconds,
                                     bool returnAfterSourceHandled) {
    Frame frame;
    frame.mode = RunMode(modeName);
    frame.common = IsCommon(frame.mode);
    // A negative length counts as zero. The deadline is tested after a pass, so even a run of zero
    // seconds serves what is ready once.
    frame.deadline = QOClockNow() + std::max(0.0, seconds);
    {
        std::lock_guard<std::mutex> g(fLock);
        fFrames.push_back(&frame);
    }
    bool pushedContext = false;
    if (frame.common && !fIsMain) {
        // Makes this context the thread's default for the length of the run, so that asynchronous
        // GLib work started inside it reports back here. The main loop already uses the global
        // default context.
        g_main_context_push_thread_default(fContext);
        pushedContext = true;
    }
    // Pops the frame also when a block throws through the run.
    struct Pop {
        QORunLoop* loop;
        bool pushedContext;
        ~Pop() {
            if (pushedContext) g_main_context_pop_thread_default(loop->fContext);
            std::lock_guard<std::mutex> g(loop->fLock);
            loop->fFrames.pop_back();
        }
    } pop{this, pushedContext};

    for (;;) {
        bool handled;
        if (frame.common) {
            // Cleared before each iteration and set by Dispatch. If only a foreign GLib source
            // ran, sourceDispatched stays false and the iteration counts as handled; if only
            // timers fired, ranPerforms stays false and it does not.
            frame.sourceDispatched = false;
            frame.ranPerforms = false;
            QOAutoreleasePool pool;
            bool any = g_main_context_iteration(fContext, TRUE);
            // An iteration that dispatched something other than the loop's own timers served a source.
            handled = any && (!frame.sourceDispatched || frame.ranPerforms);
        } else {
            handled = servePass(frame.mode);
        }
        {
            std::lock_guard<std::mutex> g(fLock);
            // A stop is tested first, so it decides the result even when the same pass handled a
            // source or went past the deadline.
            if (frame.stopped) return QORunLoopResult::kStopped;
        }
        if (returnAfterSourceHandled && handled) return QORunLoopResult::kHandledSource;
        if (QOClockNow() >= frame.deadline) return QORunLoopResult::kTimedOut;
        // After a pass that ran blocks the loop goes straight round again, since they may have
        // posted more.
        if (!frame.common && !handled) waitOutsideCommonModes(frame);
    }
}

bool QORunLoop::runMode_beforeDate(const char* mode, QOTimeInterval limitDate) {
    // True also when the date passed with nothing handled; only a stop gives false.
    return runInMode(mode, limitDate - QOClockNow(), true) != QORunLoopResult::kStopped;
}

void QORunLoop::runUntilDate(QOTimeInterval limitDate) {
    runInMode(kQODefaultRunLoopMode, limitDate - QOClockNow(), false);
}

void QORunLoop::run() {
    runInMode(kQODefaultRunLoopMode, kQODistantFuture, false);
}

void QORunLoop::stop() {
    {
        std::lock_guard<std::mutex> g(fLock);
        // Ends the innermost run only; the runs around it go on. With no run in progress nothing
        // is marked, so a later run is not stopped in advance.
        if (!fFrames.empty()) fFrames.back()->stopped = true;
    }
    wakeUp();
}

bool QORunLoop::onLoopThread() const {
    // The main loop may have been created on another thread, so fOwner does not identify its
    // thread and the main-thread test is used instead.
    return fIsMain ? QOIsMainThread() : pthread_equal(fOwner, pthread_self());
}

void QORunLoop::wakeFromOtherThread() {
    // On the loop's own thread the loop is not waiting: its next wait starts by looking at its
    // items, so the wake-up (a system call each way) is saved.
    if (onLoopThread()) return;
    // This thread cannot tell which way the loop is waiting, so both are woken: the condition
    // variable for modes outside the common ones, the GLib poll for the rest.
    fWake.notify_all();
    g_main_context_wakeup(fContext);
}

void QORunLoop::wakeUp() {
    {
        std::lock_guard<std::mutex> g(fLock);
        fWakePending = true;
    }
    wakeFromOtherThread();
}

void QORunLoop::performInModes(QOBlock block, const QORunLoopModes& modes) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> g(fLock);
        // threadDidExit sets fDead before it empties the queue under this lock. A block is
        // therefore either queued in time to be cleared there or turned away here, and none is
        // left behind in a dead loop.
        if (fDead.load(std::memory_order_relaxed)) return; // the block goes with the call
        fPerforms.push_back(PerformItem{std::move(block), modes});
        fWakePending = true;
    }
    wakeFromOtherThread();
}

// Null asks for the earliest timer whatever its modes.
QOTimeInterval QORunLoop::nextDueDate(const char* mode) const {
    QOSel sel = mode ? QOSel(mode) : QOSel();
    std::lock_guard<std::mutex> g(fLock);
    for (const auto& [key, timer] : fTimers)
        if (!mode || timer->fModes.serves(sel)) return key.date;
    return kQODistantFuture;
}

bool QORunLoop::hasPendingPerforms() const {
    std::lock_guard<std::mutex> g(fLock);
    return !fPerforms.empty();
}

void QORunLoop::scheduleLocked(QOTimer* timer) {
    // The sequence number keeps apart the keys of timers that share a date.
    TimerKey key{timer->fFireDate, ++fTimerSeq};
    fTimers.emplace(key, timer);
    // The key is remembered because fFireDate may change before the timer is taken out:
    // setFireDate stores the new date first, and the entry must still be found under the old one.
    timer->fKey = key;
    timer->fScheduled = true;
}

// Leaves the loop's reference alone; each caller decides whether to keep it, pass it on or release
// it.
void QORunLoop::unscheduleLocked(QOTimer* timer) {
    fTimers.erase(timer->fKey);
    timer->fScheduled = false;
}

void QORunLoop::addTimer_forMode(QOTimer* timer, const char* mode) {
    if (!timer || !timer->isValid() || fDead.load()) return;
    QORunLoop* expected = nullptr;
    // The first loop to claim a timer keeps it. Adding it again to the same loop adds a mode,
    // while adding it to another loop does nothing.
    if (!timer->fLoop.compare_exchange_strong(expected, this) && expected != this) return;
    {
        std::lock_guard<std::mutex> g(fLock);
        // Checked again under the lock: invalidate clears the flag before it locks, so either it
        // finds the timer scheduled and removes it, or the flag is already down here.
        if (!timer->isValid()) return;
        timer->fModes.add(mode ? mode : kQODefaultRunLoopMode);
        if (!timer->fScheduled) {
            timer->retain(); // the loop's reference, until invalidated
            scheduleLocked(timer);
        }
    }
    wakeUp();
}

// A null selector or argument matches whatever the perform has. Matches are collected under the
// lock and invalidated after it, because invalidate takes the same lock.
void QORunLoop::cancelPerforms(QOObject* target, const QOSel* selector, const QOArg* argument) {
    std::vector<QOStrong<QOTimer>> victims;
    {
        std::lock_guard<std::mutex> g(fLock);
        for (const auto& [key, timer] : fTimers) {
            if (!timer->fIsDelayedPerform || timer->fTarget.get() != target) continue;
            if (selector && timer->fSelector != *selector) continue;
            if (argument && !ArgumentsMatch(static_cast<QODelayedPerform*>(timer)->fArgument, *argument))
                continue;
            victims.emplace_back(timer);
        }
    }
    for (auto& v : victims)
        v->invalidate();
}

// ---------------------------------------------------------------------------------------------
// Timers

QO_DEFINE_CLASS(QOTimer, QOObject)
QO_METHOD(fire, "fire")
QO_METHOD(invalidate, "invalidate")
QO_METHOD(isValid, "isValid")
QO_END_CLASS

QOTimer* QOTimer::timerWithTimeInterval_target_selector_userInfo_repeats(QOTimeInterval interval,
                                                                         QOObject* target, QOSel selector,
                                                                         QOObject* userInfo, bool repeats) {
    // The first firing is one interval from now, or at once for a negative interval.
    QOTimer* t =
        (new QOTimer)
            ->initWithFireDate_interval_target_selector_userInfo_repeats(
                QOClockNow() + std::max(0.0, interval), interval, target, selector, userInfo, repeats);
    t->autorelease();
    return t;
}

QOTimer* QOTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
    QOTimeInterval interval, QOObject* target, QOSel selector, QOObject* userInfo, bool repeats) {
    QOTimer* t =
        timerWithTimeInterval_target_selector_userInfo_repeats(interval, target, selector, userInfo, repeats);
    QORunLoop::currentRunLoop()->addTimer_forMode(t, kQODefaultRunLoopMode);
    return t;
}

QOTimer* QOTimer::initWithFireDate_interval_target_selector_userInfo_repeats(QOTimeInterval date,
                                                                             QOTimeInterval interval,
                                                                             QOObject* target, QOSel selector,
                                                                             QOObject* userInfo,
                                                                             bool repeats) {
    fFireDate = date;
    // A repeating timer with no interval would fire on every turn; a tenth of a millisecond is
    // the smallest period.
    fInterval = repeats ? std::max(interval, 0.0001) : std::max(interval, 0.0);
    fRepeats = repeats;
    fTarget = target;
    fSelector = selector;
    fUserInfo = userInfo;
    return this;
}

QOTimer::~QOTimer() = default;

// The lock that guards the timer's fields: its own until a loop has claimed it, that loop's
// afterwards, so the loop can read dates and modes under the one lock it already holds.
std::mutex& QOTimer::homeLock() const {
    QORunLoop* loop = fLoop.load(std::memory_order_acquire);
    return loop ? loop->fLock : fOwnLock;
}

QOTimeInterval QOTimer::fireDate() const {
    std::lock_guard<std::mutex> g(homeLock());
    return fFireDate;
}

QOObject* QOTimer::userInfo() const {
    std::lock_guard<std::mutex> g(homeLock());
    return fUserInfo.get();
}

void QOTimer::setFireDate(QOTimeInterval date) {
    QORunLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> g(homeLock());
        if (!isValid()) return;
        fFireDate = date;
        // Lets fireFromLoop notice that the timer was given a new date during its own callout.
        ++fGeneration;
        loop = fLoop.load(std::memory_order_acquire);
        if (loop) {
            if (fScheduled)
                loop->unscheduleLocked(this); // keeps the loop's reference
            else
                retain(); // a one-shot timer moved from inside its own action: back in the loop
            loop->scheduleLocked(this);
        }
    }
    // The loop may be asleep until the old date, so it has to work out its wait again.
    if (loop) loop->wakeUp();
}

void QOTimer::callout(QOObject* target) {
    if (target) target->performSelector_withObject(fSelector, this);
}

// Firing by hand leaves a repeating timer's schedule as it is and ends a one-shot timer. The
// strong references keep the timer and its target alive even if the action invalidates the timer.
void QOTimer::fire() {
    if (!isValid()) return;
    QOStrong<QOTimer> hold(this);
    QOStrong<QOObject> target;
    {
        std::lock_guard<std::mutex> g(homeLock());
        target = fTarget;
    }
    callout(target.get());
    if (!fRepeats) invalidate();
}

// Fires a timer taken from servePass's list. The timer is unscheduled or rescheduled before its
// callout, so a nested run inside the callout does not find it still due.
void QOTimer::fireFromLoop(QOTimeInterval now) {
    QORunLoop* loop = fLoop.load(std::memory_order_acquire);
    if (!loop) return;
    QOStrong<QOObject> target;
    uint64_t generation;
    bool loopReference = false;
    {
        std::lock_guard<std::mutex> g(loop->fLock);
        if (!isValid() || !fScheduled || fKey.date > now) return; // moved or stopped by an earlier firing
        generation = fGeneration;
        target = fTarget;
        loop->unscheduleLocked(this);
        if (fRepeats) {
            // The next due time after now, skipping the intervals that were missed.
            QOTimeInterval next = fFireDate + fInterval;
            // Keeps the timer on its original rhythm. With a fire date of 10, an interval of 2 and
            // now at 15.5, floor(5.5 / 2) + 1 is 3, so the next date is 16 and the times 12 and 14
            // are skipped.
            if (next <= now) next = fFireDate + fInterval * (std::floor((now - fFireDate) / fInterval) + 1.0);
            // Rounding could still leave a date that is not after now, which would make the timer
            // due again at once.
            if (next <= now) next = now + fInterval;
            fFireDate = next;
            loop->scheduleLocked(this);
        } else {
            loopReference = true; // the loop's reference passes to this call
        }
    }
    // A one-shot timer ends after its callout however the callout leaves, by a return or by an
    // exception passing through the loop: the loop's reference is dropped either way.
    auto finish = [&] {
        if (!fRepeats) {
            bool moved;
            {
                std::lock_guard<std::mutex> g(loop->fLock);
                // If the action moved its own one-shot timer, setFireDate put it back in the loop
                // with a new reference. It must then stay valid, and only the old reference is
                // dropped below.
                moved = fGeneration != generation;
            }
            if (!moved) invalidate();
        }
        target.reset();
        if (loopReference) release(); // may end this timer; nothing of it is touched afterwards
    };
    try {
        callout(target.get());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void QOTimer::invalidate() {
    // Only the first call goes on, so the target, the user info and the loop's reference are each
    // let go once.
    if (!fValid.exchange(false)) return;
    QOStrong<QOObject> target;
    QOStrong<QOObject> info;
    bool loopReference = false;
    {
        std::lock_guard<std::mutex> g(homeLock());
        target = std::move(fTarget);
        info = std::move(fUserInfo);
        // Not scheduled means the loop holds no reference to give back: the timer was not added,
        // or it is a one-shot in its callout, whose reference fireFromLoop releases.
        if (fScheduled) {
            fLoop.load()->unscheduleLocked(this);
            loopReference = true;
        }
    }
    if (loopReference) release(); // may end this timer; only locals are touched afterwards
}

// ---------------------------------------------------------------------------------------------
// Delayed performs

void QOPerformSelector_withObject_afterDelay(QOObject* target, QOSel selector, QOArg argument,
                                             QOTimeInterval delay) {
    QOPerformSelector_withObject_afterDelay_inModes(target, selector, argument, delay, kQODefaultRunLoopMode);
}

void QOPerformSelector_withObject_afterDelay_inModes(QOObject* target, QOSel selector, QOArg argument,
                                                     QOTimeInterval delay, const QORunLoopModes& modes) {
    // With no modes the perform would not be added to the loop and could not run.
    if (!target || modes.empty()) return;
    QORunLoop* loop = QORunLoop::currentRunLoop();
    auto* perform = new QODelayedPerform;
    perform->initWithFireDate_interval_target_selector_userInfo_repeats(
        QOClockNow() + std::max(0.0, delay), 0, target, selector, argument.asObject(), false);
    perform->fArgument = argument;
    // Marked before it is added, since cancelPerforms passes over timers without the mark, and its
    // cast to QODelayedPerform relies on it.
    QORunLoopAccess::MarkDelayedPerform(perform);
    for (QOSel mode : modes.list())
        loop->addTimer_forMode(perform, mode.name());
    // The loop took one reference however many modes were added, so from here on it alone keeps
    // the perform alive.
    perform->release();
}

void QOCancelPreviousPerformRequestsWithTarget_selector_object(QOObject* target, QOSel selector,
                                                               QOArg argument) {
    if (!target) return;
    // Looks only at the calling thread's loop, so a perform has to be cancelled on the thread that
    // scheduled it.
    QORunLoopAccess::CancelPerforms(target, &selector, &argument);
}

void QOCancelPreviousPerformRequestsWithTarget(QOObject* target) {
    if (!target) return;
    // The null selector and argument match every delayed perform of the target on this thread's
    // loop.
    QORunLoopAccess::CancelPerforms(target, nullptr, nullptr);
}
