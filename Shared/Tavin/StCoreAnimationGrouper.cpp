/*
 * Wraps a group of the animation context in a scope. The constructor opens the group and then sets
 * it up, and the destructor closes it. The static setters reach whichever group is current, so
 * while an inner guard lives they change the inner group.
 */
#include "Shared/Tavin/StCoreAnimationGrouper.h"

#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationContext.h"

StCoreAnimationGrouper::StCoreAnimationGrouper(double duration, const std::function<void()>& completion,
                                               bool allowsImplicitAnimation) {
    // Comes before the settings, which would otherwise land on the enclosing group.
    QOAnimationContext::beginGrouping();
    QOAnimationContext* context = QOAnimationContext::currentContext();
    if (duration >= 0) {
        // A duration of 0.25 with the permission set allows implicit animation; 0 forbids it even
        // then.
        context->setAllowsImplicitAnimation(duration != 0 && allowsImplicitAnimation);
        context->setDuration(duration);
    }
    if (completion) context->setCompletionHandler(completion);
}

StCoreAnimationGrouper::~StCoreAnimationGrouper() {
    QOAnimationContext::endGrouping();
}

void StCoreAnimationGrouper::SetCompletionHandler(const std::function<void()>& completion) {
    QOAnimationContext::currentContext()->setCompletionHandler(completion ? completion
                                                                          : std::function<void()>());
}

void StCoreAnimationGrouper::SetAllowsImplicitAnimation(bool allow) {
    QOAnimationContext::currentContext()->setAllowsImplicitAnimation(allow);
}

void StCoreAnimationGrouper::SetTimingFunction(QOMediaTimingFunction* function) {
    QOAnimationContext::currentContext()->setTimingFunction(function);
}

void StCoreAnimationGrouper::SetTimingFunction(const TString& name) {
    QOAutoreleasePool pool;
    // The null function chosen for an empty name is passed on and clears the setting.
    QOMediaTimingFunction* function =
        name.Length() > 0 ? QOMediaTimingFunction::functionWithName(name.StringRef()) : nullptr;
    SetTimingFunction(function);
}
