// A scope guard that sets the current animation context's implicit-animation permission and puts
// the previous value back when it ends (the name is historical: it allows as well as forbids).
//
// Main thread.
#pragma once

class StQOImplicitAnimationDisabler {
public:
    explicit StQOImplicitAnimationDisabler(bool allow);
    ~StQOImplicitAnimationDisabler();
    StQOImplicitAnimationDisabler(const StQOImplicitAnimationDisabler&) = delete;
    StQOImplicitAnimationDisabler& operator=(const StQOImplicitAnimationDisabler&) = delete;

private:
    bool fPrevious;
};
