#include "Shared/TTime.h"

#include "Platform/RunLoop/QOClock.h"

#include <chrono>

namespace TTime {

uint64_t MicrosecondsSinceStartup() {
    const double seconds = QOClockNow();
    if (!(seconds > 0)) return 0;
    // Whole nanoseconds first, then integer division, as a tick count with a 1/1 timebase.
    const uint64_t nanoseconds = static_cast<uint64_t>(seconds * 1e9);
    return nanoseconds / 1000;
}

namespace {
// At load the run loops' clock may not be set up yet: read the steady clock it is based on.
uint64_t SteadyMicroseconds() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint64_t>(ns.count()) / 1000;
}
} // namespace

uint64_t kMicrosecondsBetweenStartupAndLaunch = SteadyMicroseconds();

uint64_t MicrosecondsSinceLaunch() {
    const uint64_t now = MicrosecondsSinceStartup();
    return now > kMicrosecondsBetweenStartupAndLaunch ? now - kMicrosecondsBetweenStartupAndLaunch : 0;
}

uint64_t SecondsSinceLaunch() {
    return static_cast<uint64_t>(static_cast<double>(MicrosecondsSinceLaunch()) / 1000000.0);
}

} // namespace TTime

void TStopWatchTimer::Start() {
    fStartTime = TTime::MicrosecondsSinceStartup();
    fMarkTime = fStartTime;
    fStopTime = 0;
}

void TStopWatchTimer::Stop() {
    fStopTime = TTime::MicrosecondsSinceStartup();
}

uint64_t TStopWatchTimer::ElapsedTime() const {
    const uint64_t end = fStopTime != 0 ? fStopTime : TTime::MicrosecondsSinceStartup();
    return end - fStartTime;
}
