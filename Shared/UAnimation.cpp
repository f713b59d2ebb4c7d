/*
 * Reads the double-click interval from the toolkit and multiplies animation durations on demand.
 */
#include "Shared/UAnimation.h"

#include "Platform/Toolkit/QOEventState.h"
#include "Shared/RV_TUserDefaults.h"

namespace {
constexpr UDefaults::RegistryID kEnableSlowAnimationID = static_cast<UDefaults::RegistryID>(27);
constexpr uint64_t kFourModifiersMask = 0x1E0000;
} // namespace

double DoubleClickDuration() { return QOEventDoubleClickInterval(); }

namespace UAnimation {

double DurationAllowingSlowMo(double duration, uint32_t factor) {
    // Masking first leaves other flag bits out of the comparison, while Shift together with
    // another of the four no longer equals Shift alone.
    if (RV_TUserDefaults::boolForRegID(kEnableSlowAnimationID) &&
        (QOEventCurrentModifierFlags() & kFourModifiersMask) == QOEventModifierFlagShift)
        return duration * factor;
    return duration;
}

double DurationAllowingSlowMoDebugOnly(double duration, uint32_t) { return duration; }

} // namespace UAnimation
