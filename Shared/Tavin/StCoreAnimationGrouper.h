// The scope guard with which views animate changes together: it opens a group of the view
// toolkit's animation context and closes it when it ends; everything changed in between animates
// as one. Groups nest. The setters change the group that is current. Main thread only.
#pragma once

#include "Shared/TString.h"

#include <functional>

class QOMediaTimingFunction;

class StCoreAnimationGrouper {
public:
    // Opens a group. A duration of 0 or more becomes the group's duration, and implicit animation
    // is allowed exactly when it is not 0 and `allowsImplicitAnimation` is set; a negative one
    // leaves both as a new group has them. A non-empty completion runs once the group's
    // animations have ended.
    StCoreAnimationGrouper(double duration, const std::function<void()>& completion,
                           bool allowsImplicitAnimation);
    // Closes the group.
    ~StCoreAnimationGrouper();
    StCoreAnimationGrouper(const StCoreAnimationGrouper&) = delete;
    StCoreAnimationGrouper& operator=(const StCoreAnimationGrouper&) = delete;

    // The current group's completion becomes a copy of `completion`; empty removes it.
    static void SetCompletionHandler(const std::function<void()>& completion);
    static void SetAllowsImplicitAnimation(bool allow);
    static void SetTimingFunction(QOMediaTimingFunction* function);
    // One of the standard timing function names ("linear", "easeIn", "easeOut", "easeInEaseOut",
    // "default"); an empty name removes the timing function.
    static void SetTimingFunction(const TString& name);
};
