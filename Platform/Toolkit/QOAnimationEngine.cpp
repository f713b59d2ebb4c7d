/*
 * Drives layer animations and plain progress functions from one run-loop timer and counts them for
 * the completion groups they were started in. Adding a layer or a run brings the timer forward to
 * now; tick then handles the layers, the runs and the observers, and scheduleNext picks the next
 * fire date or stops the timer. A group's completion fires when the group is closed and its
 * pending count is zero, whichever comes last. Callbacks may add or cancel work in the middle of a
 * tick, so tick works from copied lists and looks items up again by id or serial.
 */
#include "Platform/Toolkit/QOAnimationEngine.h"

#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationPrivate.h"
#include "Platform/Toolkit/QOLayer.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Completion groups.

namespace qo_anim {
namespace {

std::vector<std::shared_ptr<CompletionGroup>>& OpenGroups() {
    static auto* sOpen = new std::vector<std::shared_ptr<CompletionGroup>>;
    return *sOpen;
}

void Fire(const std::shared_ptr<CompletionGroup>& g) {
    // The flag is set and the handler moved out before the call, so a handler that comes back to
    // this group cannot fire it twice.
    g->fired = true;
    std::function<void()> c = std::move(g->completion);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    g->completion = nullptr;
    if (c) c();
}

// A group closed with 2 items pending returns here at first; the removals then count 2, 1, 0 and
// the last one fires it. `closing` separates a group that had nothing left to wait for when it
// closed, whose completion may be deferred, from one finished by its last item, which fires
// directly.
void MaybeFire(const std::shared_ptr<CompletionGroup>& g, bool closing) {
    if (g->fired || !g->closed || g->pending > 0) return;
    if (closing && g->deferWhenEmpty) {
        // Nothing to wait for: the completion runs at the end of this run-loop turn.
        g->fired = true;
        std::function<void()> c = std::move(g->completion);
        g->completion = nullptr;
        if (c) QORunLoop::mainRunLoop()->performBlock([c = std::move(c)] { c(); });
        return;
    }
    Fire(g);
}

} // namespace

std::vector<std::shared_ptr<CompletionGroup>> OpenCompletionGroups() {
    // The result is a copy, so a run still knows its groups after they have closed.
    return OpenGroups();
}

void CompletionGroupPush(const std::shared_ptr<CompletionGroup>& group) {
    OpenGroups().push_back(group);
}

void CompletionGroupClose(const std::shared_ptr<CompletionGroup>& group) {
    auto& open = OpenGroups();
    // The group leaves the open list before it can fire, so work started by its completion does
    // not count for it.
    open.erase(std::remove(open.begin(), open.end(), group), open.end());
    group->closed = true;
    MaybeFire(group, true);
}

// One item is counted in every group of the list, which is how an outer group waits for work
// started in a nested one. The same list has to go to CompletionGroupRemove once, when the item
// ends.
void CompletionGroupAdd(const std::vector<std::shared_ptr<CompletionGroup>>& groups) {
    for (auto& g : groups)
        ++g->pending;
}

void CompletionGroupRemove(const std::vector<std::shared_ptr<CompletionGroup>>& groups) {
    // Innermost first, so that an enclosed group completes before the one around it.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        const std::shared_ptr<CompletionGroup>& g = *it;
        // The count is unsigned; the test keeps it from wrapping below zero.
        if (g->pending > 0) --g->pending;
        MaybeFire(g, false);
    }
}

} // namespace qo_anim

// ---------------------------------------------------------------------------------------------
// The engine.

struct QOAnimationEngine::Run {
    RunID id = 0;
    QOTimeInterval start = 0;
    QOTimeInterval duration = 0;
    QOStrong<QOMediaTimingFunction> timing;
    std::function<void(double)> apply;
    std::function<void(bool)> done;
    // The groups open when the run started. Each holds one pending count for this run until it
    // ends or is cancelled.
    std::vector<std::shared_ptr<qo_anim::CompletionGroup>> groups;
    QOStrong<QOAnimation> animation; // whose delegate hears the start and the stop
    bool started = false;
};

struct QOAnimationEngine::State {
    std::vector<QOStrong<QOLayer>> layers;
    std::vector<Run> runs;
    QOStrong<QOTimer> timer;
    RunID nextRun = 1;
    std::vector<std::pair<ObserverID, std::function<void()>>> observers;
    ObserverID nextObserver = 1;
    // The clock as read at the beginning of the latest tick. scheduleNext counts the next frame
    // from here, so time spent in callbacks does not stretch the frame interval.
    QOTimeInterval lastTick = 0;
};

QO_DEFINE_CLASS(QOAnimationEngine, QOObject)
QO_METHOD(tick_, "tick:")
QO_END_CLASS

QOAnimationEngine* QOAnimationEngine::shared() {
    static QOAnimationEngine* sEngine = [] {
        auto* e = new QOAnimationEngine;
        e->fState = std::make_unique<State>();
        e->makeImmortal();
        return e;
    }();
    return sEngine;
}

QOAnimationEngine::~QOAnimationEngine() = default;

namespace {

// A stopped animation can stay on its layer for its fill. It does not count here, so the engine
// lets go of a layer that has only such animations left.
bool HasPendingAnimation(const QOLayer* layer) {
    for (const auto& ra : layer->runningAnimations())
        if (!ra.stopped) return true;
    return false;
}

} // namespace

// A valid timer is only moved earlier here, never later. A new one gets now as its fire date
// before it is added, so the first tick does not wait for a whole interval.
void QOAnimationEngine::ensureTimer() {
    const QOTimeInterval now = QOClockNow();
    if (fState->timer && fState->timer->isValid()) {
        if (fState->timer->fireDate() > now) fState->timer->setFireDate(now);
        return;
    }
    QOTimer* t = QOTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
        kFrameInterval, this, QOSel("tick:"), nullptr, true);
    t->setFireDate(now);
    QORunLoop::mainRunLoop()->addTimer_forMode(t, kQORunLoopCommonModes);
    fState->timer = t;
}

void QOAnimationEngine::layerDidAddAnimation(QOLayer* layer) {
    if (!layer) return;
    auto& ls = fState->layers;
    // A layer is listed once however many animations it gets; otherwise a tick would visit it
    // several times.
    if (std::find_if(ls.begin(), ls.end(),
                     [layer](const QOStrong<QOLayer>& l) { return l.get() == layer; }) == ls.end())
        ls.push_back(layer);
    ensureTimer();
}

QOAnimationEngine::RunID QOAnimationEngine::run(QOTimeInterval duration, QOMediaTimingFunction* timing,
                                                std::function<void(double)> apply,
                                                std::function<void(bool)> done) {
    Run r;
    r.id = fState->nextRun++;
    r.start = QOClockNow();
    // Negative durations become 0. The end time then equals the start time, so the next tick ends
    // the run.
    r.duration = duration > 0 ? duration : 0;
    r.timing = timing;
    r.apply = std::move(apply);
    r.done = std::move(done);
    r.groups = qo_anim::OpenCompletionGroups();
    qo_anim::CompletionGroupAdd(r.groups);
    const RunID id = r.id;
    // The function is copied out before the run moves into the list. The call below may start
    // another run and reallocate the vector, so no reference to an element would do.
    std::function<void(double)> first = r.duration > 0 ? r.apply : nullptr;
    fState->runs.push_back(std::move(r));
    // This is the plain 0, not passed through the timing function.
    if (first) first(0.0);
    ensureTimer();
    return id;
}

namespace {

void ReportRunStart(QOAnimation* a) {
    if (!a) return;
    if (QOAnimationDelegate* d = a->delegate())
        if (a->delegateObject()->respondsToSelector(QOSel("animationDidStart:"))) d->animationDidStart(a);
}

void ReportRunStop(QOAnimation* a, bool started, bool finished) {
    if (!a) return;
    // A run cancelled before its first tick has not reported its start; it does so now, so that
    // the delegate hears a start before the stop.
    if (!started) ReportRunStart(a);
    if (QOAnimationDelegate* d = a->delegate())
        if (a->delegateObject()->respondsToSelector(QOSel("animationDidStop:finished:")))
            d->animationDidStop_finished(a, finished);
}

} // namespace

QOAnimationEngine::RunID QOAnimationEngine::runAnimation(QOAnimation* animation,
                                                         QOTimeInterval defaultDuration,
                                                         std::function<void(double)> apply,
                                                         std::function<void(bool)> done) {
    if (!animation) return run(defaultDuration, nullptr, std::move(apply), std::move(done));
    const QOTimeInterval d = animation->duration() > 0 ? animation->duration() : defaultDuration;
    const RunID id = run(d, animation->timingFunction(), std::move(apply), std::move(done));
    // The run is found again by its id because the first apply call may have changed the list. The
    // start is reported from tick, not from run, so attaching the animation after run returns is
    // early enough.
    for (Run& r : fState->runs)
        if (r.id == id) r.animation = animation;
    return id;
}

void QOAnimationEngine::cancel(RunID id) {
    auto& runs = fState->runs;
    auto it = std::find_if(runs.begin(), runs.end(), [id](const Run& r) { return r.id == id; });
    if (it == runs.end()) return;
    // The run leaves the list before any callback, so a callback that cancels the same id finds
    // nothing. The groups are counted down last, which puts a group's completion after `done` and
    // the delegate's stop.
    Run r = std::move(*it);
    runs.erase(it);
    if (r.done) r.done(false);
    ReportRunStop(r.animation.get(), r.started, false);
    qo_anim::CompletionGroupRemove(r.groups);
}

bool QOAnimationEngine::isRunning(RunID id) const {
    for (const Run& r : fState->runs)
        if (r.id == id) return true;
    return false;
}

bool QOAnimationEngine::isTicking() const {
    return fState->timer && fState->timer->isValid();
}

// Counts by the state of the animations, not by the size of the list, because idle layers are
// taken off the list only during a tick.
size_t QOAnimationEngine::animatingLayerCount() const {
    size_t n = 0;
    for (const auto& l : fState->layers)
        if (HasPendingAnimation(l.get())) ++n;
    return n;
}

size_t QOAnimationEngine::runCount() const {
    return fState->runs.size();
}

QOAnimationEngine::ObserverID QOAnimationEngine::addTickObserver(std::function<void()> observer) {
    const ObserverID id = fState->nextObserver++;
    fState->observers.emplace_back(id, std::move(observer));
    return id;
}

void QOAnimationEngine::removeTickObserver(ObserverID id) {
    auto& obs = fState->observers;
    obs.erase(std::remove_if(obs.begin(), obs.end(), [id](const auto& p) { return p.first == id; }),
              obs.end());
}

void QOAnimationEngine::tick_(QOTimer*) {
    tick();
}

void QOAnimationEngine::tickLayer(QOLayer* layer, QOTimeInterval now) {
    // Serials are collected first because a delegate may add or remove animations and so
    // invalidate indexes and references. One animation can be in both lists: with a begin of 1.0,
    // an active duration of 0.25 and a late tick at 1.5, it reports its start and then its end in
    // the same tick.
    std::vector<uint64_t> toStart, toEnd;
    for (const auto& ra : layer->runningAnimations()) {
        if (ra.stopped) continue;
        if (!ra.started && now >= ra.begin) toStart.push_back(ra.serial);
        if (now >= ra.begin + ra.animation->activeDuration(0.25)) toEnd.push_back(ra.serial);
    }
    auto find = [layer](uint64_t serial) -> size_t {
        auto& list = layer->runningAnimationsForEngine();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].serial == serial) return i;
        return static_cast<size_t>(-1);
    };
    for (uint64_t serial : toStart) {
        size_t i = find(serial);
        if (i == static_cast<size_t>(-1)) continue;
        auto& ra = layer->runningAnimationsForEngine()[i];
        if (ra.started || ra.stopped) continue;
        ra.started = true;
        // The delegate may remove the animation from the layer; this reference keeps it alive
        // during the call, while `ra` must not be used after it.
        QOStrong<QOAnimation> a = ra.animation;
        if (QOAnimationDelegate* d = a->delegate())
            if (a->delegateObject()->respondsToSelector(QOSel("animationDidStart:")))
                d->animationDidStart(a.get());
    }
    for (uint64_t serial : toEnd) {
        size_t i = find(serial);
        if (i == static_cast<size_t>(-1)) continue;
        auto& ra = layer->runningAnimationsForEngine()[i];
        if (ra.stopped) continue;
        if (ra.animation->isRemovedOnCompletion()) {
            layer->stopAnimationAt(i, true);
            continue;
        }
        // Kept for its fill: reported as finished, no longer ticked.
        ra.stopped = true;
        QOStrong<QOAnimation> a = ra.animation;
        // Moving the groups out leaves the kept entry with none, so this animation is counted down
        // only once.
        std::vector<std::shared_ptr<qo_anim::CompletionGroup>> groups = std::move(ra.groups);
        if (QOAnimationDelegate* d = a->delegate())
            if (a->delegateObject()->respondsToSelector(QOSel("animationDidStop:finished:")))
                d->animationDidStop_finished(a.get(), true);
        qo_anim::CompletionGroupRemove(groups);
    }
}

void QOAnimationEngine::tick() {
    QOStrong<QOAnimationEngine> hold(this);
    const QOTimeInterval now = QOClockNow();
    fState->lastTick = now;
    // Read before the lists are pruned, so the tick that ends the last animation still reaches the
    // observers.
    const bool hadWork = !fState->layers.empty() || !fState->runs.empty();

    // The copy keeps the layers alive through their callbacks. A layer registered meanwhile has
    // its first turn in the next tick.
    std::vector<QOStrong<QOLayer>> layers = fState->layers;
    for (auto& l : layers)
        tickLayer(l.get(), now);

    // Runs started by a callback are not in this snapshot and wait for the next tick; cancelled
    // ones are not found below.
    std::vector<RunID> ids;
    for (const Run& r : fState->runs)
        ids.push_back(r.id);
    for (RunID id : ids) {
        auto& runs = fState->runs;
        auto it = std::find_if(runs.begin(), runs.end(), [id](const Run& r) { return r.id == id; });
        if (it == runs.end()) continue;
        if (!it->started) {
            it->started = true;
            QOStrong<QOAnimation> a = it->animation;
            ReportRunStart(a.get());
            it = std::find_if(runs.begin(), runs.end(), [id](const Run& r) { return r.id == id; });
            if (it == runs.end()) continue; // cancelled by the delegate
        }
        const bool ended = now >= it->start + it->duration;
        // With a start of 10.0 and a duration of 0.5, a tick at 10.2 gives 0.4, and one at 10.6
        // gives 1.2, clamped to 1. A duration of 0 avoids the division.
        double p = it->duration > 0 ? std::clamp((now - it->start) / it->duration, 0.0, 1.0) : 1.0;
        // Rounding can leave the quotient just under 1 at the end time, so the final progress is
        // set exactly.
        if (ended) p = 1.0;
        const double eased = it->timing ? it->timing->valueAtTime(p) : p;
        // A copy, because the function may cancel its own run or start others, which would destroy
        // or move the stored one while it executes.
        std::function<void(double)> apply = it->apply;
        if (apply) apply(eased);
        if (!ended) continue;
        auto again =
            std::find_if(fState->runs.begin(), fState->runs.end(), [id](const Run& r) { return r.id == id; });
        if (again == fState->runs.end()) continue; // cancelled while applying
        Run r = std::move(*again);
        fState->runs.erase(again);
        if (r.done) r.done(true);
        ReportRunStop(r.animation.get(), true, true);
        qo_anim::CompletionGroupRemove(r.groups);
    }

    auto& ls = fState->layers;
    ls.erase(std::remove_if(ls.begin(), ls.end(),
                            [](const QOStrong<QOLayer>& l) { return !HasPendingAnimation(l.get()); }),
             ls.end());

    if (hadWork) {
        // Observers may add or remove observers; the copy keeps this loop valid, and one removed
        // during the loop can still be called in this tick.
        auto observers = fState->observers;
        for (auto& o : observers)
            if (o.second) o.second();
    }
    scheduleNext();
}

// Sets the timer to the next moment at which something happens. After a tick at 2.000 the next
// frame is due at about 2.017, but a run ending at 2.010 brings the fire date to 2.010. When there
// are only animations that have yet to begin, no frame is needed and the timer sleeps until the
// earliest begin time.
void QOAnimationEngine::scheduleNext() {
    if (fState->layers.empty() && fState->runs.empty()) {
        if (fState->timer) fState->timer->invalidate();
        fState->timer = nullptr;
        return;
    }
    if (!fState->timer || !fState->timer->isValid()) {
        ensureTimer();
        return;
    }
    const QOTimeInterval last = fState->lastTick;
    bool active = !fState->runs.empty();
    QOTimeInterval next = kQODistantFuture;
    for (const Run& r : fState->runs)
        next = std::min(next, r.start + r.duration);
    for (const auto& l : fState->layers) {
        for (const auto& ra : l->runningAnimations()) {
            if (ra.stopped) continue;
            if (!ra.started) {
                next = std::min(next, ra.begin);
            } else {
                active = true;
                next = std::min(next, ra.begin + ra.animation->activeDuration(0.25));
            }
        }
    }
    if (active) next = std::min(next, last + kFrameInterval);
    // A moment already behind the latest tick is raised to the time of that tick.
    fState->timer->setFireDate(std::max(next, last));
}
