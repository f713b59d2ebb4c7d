// The library's process-wide set-up count. Every object that needs the process-wide services
// calls Initialize when it is built and Finalize when it is destroyed; one count under one mutex
// decides that only the first builds the services and only the last tears them down.
//
// The services belong to the layers above (the formatters, the node layer, the comparator, the
// event queues, the node factory, the timers and the group managers): the browser registers their
// set-up and teardown as the two steps below, once, when the library is loaded, and they run in
// its order. Without registered steps the count is kept and nothing is built.
//
// Any thread; the teardown runs on the main thread.
#pragma once

#include <cstdint>

class TCountedSetUp {
public:
    TCountedSetUp() = delete;

    // The browser's set-up and teardown of the services (the last registration counts).
    static void RegisterSteps(void (*setUp)(), void (*tearDown)());

    // Raises the count; the first raise runs the set-up step, on the calling thread, with the
    // mutex held. Inside the file manager itself it raises a generic platform exception instead
    // (and the library does not count as set up).
    static void Initialize();
    // Lowers the count; the last lowering runs the teardown step on the main thread, holding the
    // mutex throughout. From another thread the count is put back to 1 and the teardown is queued
    // on the main queue. A call without a matching Initialize does nothing.
    static void Finalize();

    // The current count (0 when the services are down).
    static int64_t Count();

    // Tests: replaces the check for running inside the file manager (null restores it).
    static void SetInsideRovanProcessCheckForTesting(bool (*check)());
};
