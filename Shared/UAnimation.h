// User-interface durations: the double-click interval and the slow-motion stretch of animations.
#pragma once

#include <cstdint>

// The user's double-click interval, in seconds.
double DoubleClickDuration();

namespace UAnimation {

// The duration times `factor` while slow animation is enabled (preference RXEnableSlowAnimation,
// on by default) and, of Shift, Control, Option and Command, exactly Shift is held; otherwise the
// duration unchanged.
double DurationAllowingSlowMo(double duration, uint32_t factor);
// The duration unchanged (the stretch is for debugging builds only).
double DurationAllowingSlowMoDebugOnly(double duration, uint32_t factor);

} // namespace UAnimation
