// The engine that runs animations on the main run loop's clock.
//
// While anything runs, a repeating timer in the common modes ticks at 60 Hz of the run loop's
// clock (QOClock), and additionally at the exact begin and end time of each animation, so that
// on a fake clock an animation starts and ends at its own times. Each tick reports starts and
// stops to the animations' delegates (once each), removes finished animations and tells the tick
// observers (the window backends redraw; the renderer draws animating layers' presentation
// copies, redrawn when their class asks for display of an animated key).
//
// The generic driver runs a function of progress for a duration (views animate their frames
// with it); each run counts for the animation context group and transactions open when it
// started. Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOClock.h"

#include <functional>
#include <memory>
#include <vector>

class QOAnimation;
class QOLayer;
class QOMediaTimingFunction;
class QOTimer;

namespace qo_anim {
struct CompletionGroup;
// The completion groups open now (transactions and animation context groups), outermost first.
std::vector<std::shared_ptr<CompletionGroup>> OpenCompletionGroups();
// Counting of the things a group waits for.
void CompletionGroupAdd(const std::vector<std::shared_ptr<CompletionGroup>>& groups);
void CompletionGroupRemove(const std::vector<std::shared_ptr<CompletionGroup>>& groups);
} // namespace qo_anim

class QOAnimationEngine : public QOObject {
    QO_CLASS(QOAnimationEngine, QOObject)
public:
    // The main thread's engine.
    static QOAnimationEngine* shared();

    static constexpr QOTimeInterval kFrameInterval = 1.0 / 60.0;

    using RunID = uint64_t;
    // Runs `apply` with the eased progress (0 to 1) on every tick for `duration` seconds (the
    // first call, with 0, comes at once; the last, with exactly 1, at the end), then `done`
    // with true. A duration of 0 or less applies 1 and finishes at the next tick. Answers an id
    // for cancel. A null timing function is linear.
    RunID run(QOTimeInterval duration, QOMediaTimingFunction* timing, std::function<void(double)> apply,
              std::function<void(bool)> done);
    // The same, timed by an animation (its duration, or `defaultDuration` when it has none, and
    // its timing function) whose delegate hears animationDidStart: at the first tick and
    // animationDidStop:finished: once at the end (false when cancelled): the frame animations
    // views find in their `animations` ("frameSize", "frameOrigin") run this way.
    RunID runAnimation(QOAnimation* animation, QOTimeInterval defaultDuration,
                       std::function<void(double)> apply, std::function<void(bool)> done);
    // Stops a run: `done` with false, nothing more applied. Nothing for an unknown or ended id.
    void cancel(RunID id);
    bool isRunning(RunID id) const;

    // Layer side: a layer that got an animation registers with the engine (which keeps it alive
    // until its animations have ended).
    void layerDidAddAnimation(QOLayer* layer);
    // Ticks now (also called by the timer).
    void tick();
    void tick_(QOTimer* timer);
    // Whether the timer is running (something is animating).
    bool isTicking() const;
    size_t animatingLayerCount() const;
    size_t runCount() const;

    // Tick observers run after each tick that had something running.
    using ObserverID = uint64_t;
    ObserverID addTickObserver(std::function<void()> observer);
    void removeTickObserver(ObserverID id);

protected:
    ~QOAnimationEngine() override;

private:
    struct Run;
    struct State;
    void ensureTimer();
    void scheduleNext();
    void tickLayer(QOLayer* layer, QOTimeInterval now);
    std::unique_ptr<State> fState;
};
