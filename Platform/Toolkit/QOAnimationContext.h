// The animation context of the view level: groups of changes that animate together.
//
// A group is opened with beginGrouping (or runAnimationGroup) and closed with endGrouping. Groups
// nest: a group opened inside a group belongs to it, starts with its settings and its
// animations count for it too. `currentContext()` is the innermost open group; when none is
// open, it opens an implicit group that closes at the end of the run-loop turn.
//
// Each group opens a layer transaction: layer changes inside a group animate with its duration
// and timing function. Views (core) ask `allowsImplicitAnimation` to decide whether a change of
// theirs animates; animations started through QOAnimationEngine::run count for the group.
//
// The completion handler runs once, after every animation started in the group and its nested
// groups has ended; when none was started, at once when the group ends. Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOAnimation.h"

#include <functional>
#include <memory>

class QOMediaTimingFunction;

namespace qo_anim {
struct CompletionGroup;
}

class QOAnimationContext : public QOObject {
    QO_CLASS(QOAnimationContext, QOObject)
public:
    // Opens a group, calls `changes` with its context, closes the group; `completion` (may be
    // empty) becomes the group's completion handler.
    static void runAnimationGroup(const std::function<void(QOAnimationContext*)>& changes,
                                  std::function<void()> completion);
    static void beginGrouping();
    // Closes the innermost group (nothing when none is open).
    static void endGrouping();
    // The innermost open group (opening an implicit one when none is).
    static QOAnimationContext* currentContext();
    // The number of open groups, implicit one included (tests and diagnostics).
    static size_t groupingDepth();

    // 0.25 s for a new top-level group; a nested group starts with its parent's settings.
    QOTimeInterval duration() const { return fDuration; }
    void setDuration(QOTimeInterval duration);
    // False for a new top-level group.
    bool allowsImplicitAnimation() const { return fAllowsImplicitAnimation; }
    void setAllowsImplicitAnimation(bool allow) { fAllowsImplicitAnimation = allow; }
    // Null means the default timing.
    QOMediaTimingFunction* timingFunction() const { return fTimingFunction.get(); }
    void setTimingFunction(QOMediaTimingFunction* function);
    // An empty function removes the handler.
    const std::function<void()>& completionHandler() const;
    void setCompletionHandler(std::function<void()> handler);

    // Whether this group is still open.
    bool isOpen() const { return fOpen; }

protected:
    ~QOAnimationContext() override;

private:
    friend struct QOAnimationContextAccess;
    QOTimeInterval fDuration = 0.25;
    bool fAllowsImplicitAnimation = false;
    QOStrong<QOMediaTimingFunction> fTimingFunction;
    std::shared_ptr<qo_anim::CompletionGroup> fGroup;
    bool fOpen = false;
    bool fImplicit = false;
};
