// The clock is read by threads that are still running while the process exits (the dispatch
// scheduler's thread, a worker's timer): the system clock must answer until the very end.
#include "Platform/RunLoop/QOClock.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace clockexittest {

// The helper process: a thread reads the clock without pause while the process exits.
int RunClockExitRole(const std::string& role) {
    if (role != "exit") return 100;
    static std::atomic<bool> read{false};
    std::thread([] {
        for (;;) {
            if (QOClockNow() < 0) std::abort();
            read.store(true, std::memory_order_release);
        }
    }).detach();
    while (!read.load(std::memory_order_acquire)) std::this_thread::yield();
    std::exit(0);
}

struct ClockExitRoleDispatch {
    ClockExitRoleDispatch() {
        if (const char* role = std::getenv("ROVAN_CLOCKEXIT_CHILD")) _exit(RunClockExitRole(role));
    }
} gClockExitRoleDispatch;

TEST(ClockAtExit, AThreadReadingTheClockWhileTheProcessExitsLetsItEndCleanly) {
    for (int i = 0; i < 20; ++i) {
        rovantest::ChildProcess child("ROVAN_CLOCKEXIT_CHILD", "exit", {});
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.wait(30), 0) << "run " << i;
    }
}

} // namespace clockexittest
