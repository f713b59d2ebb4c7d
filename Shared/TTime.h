// Monotonic clocks in microseconds since system start and since the library was loaded, and a
// stopwatch on the same clock. They read the run loops' clock, which is the monotonic system
// clock unless a test installed a fake one.
#pragma once

#include <cstdint>

namespace TTime {

// MicrosecondsSinceStartup() at the moment the library was loaded.
extern uint64_t kMicrosecondsBetweenStartupAndLaunch;

uint64_t MicrosecondsSinceStartup();
uint64_t MicrosecondsSinceLaunch();
// Whole seconds since the library was loaded (0 during the first second).
uint64_t SecondsSinceLaunch();

} // namespace TTime

// Not for use by two threads at once.
class TStopWatchTimer {
public:
    TStopWatchTimer() { Start(); }
    void Start();
    void Reset() { Start(); }
    // Freezes the elapsed time at now.
    void Stop();
    // Microseconds from the start to the stop time when stopped, else to now.
    uint64_t ElapsedTime() const;
    // ElapsedTime in seconds.
    double Elapsed() const { return static_cast<double>(ElapsedTime()) / 1000000.0; }

private:
    uint64_t fStartTime = 0;
    uint64_t fStopTime = 0;
    uint64_t fMarkTime = 0;
};
