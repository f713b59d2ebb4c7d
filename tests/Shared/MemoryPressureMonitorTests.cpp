/*
 * Tests the process-wide registry of memory-pressure clients: its ids, the single source that runs
 * while at least one client is registered, and the delivery of each event to the clients. Events
 * are simulated, with the kernel trigger turned off for the length of a test, so call counts are
 * exact. Delivery is awaited by spinning the main run loop. Because the registry lasts as long as
 * the process, the test of the first ids runs itself again in a new process.
 */
#include "Shared/TMemoryPressureMonitor.h"

#include "Platform/RunLoop/QOMemoryPressureSource.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <vector>

using namespace rovantest;

namespace {

class MemoryPressureMonitor : public ::testing::Test {
protected:
    // Only simulated events: real pressure on the test machine must not add calls.
    void SetUp() override { QOMemoryPressureSource::SetKernelTriggerEnabled(false); }
    void TearDown() override {
        for (int64_t id : fIds)
            TMemoryPressureMonitor::UnregisterClient(id);
        // Every test must end with no client left. Ids made through add are removed above; a test
        // that registers directly has to unregister them itself.
        EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 0);
        QOMemoryPressureSource::SetKernelTriggerEnabled(true);
    }
    int64_t add(const std::function<void()>& fn) {
        int64_t id = TMemoryPressureMonitor::RegisterClient(fn);
        fIds.push_back(id);
        return id;
    }
    std::vector<int64_t> fIds;
};

} // namespace

// The ids of a process's first clients: checked in a fresh run of this test binary, since the
// monitor lives for the whole process.
TEST_F(MemoryPressureMonitor, IdsStartAtZeroAndAreNotReused) {
    // Set only in the child, which runs this same test and takes this branch; the return at its
    // end keeps the child from forking again.
    if (std::getenv("ROVAN_MONITOR_FRESH_PROCESS")) {
        int64_t a = TMemoryPressureMonitor::RegisterClient([] {});
        int64_t b = TMemoryPressureMonitor::RegisterClient([] {});
        TMemoryPressureMonitor::UnregisterClient(a);
        TMemoryPressureMonitor::UnregisterClient(b);
        // The registry is empty again at this point, yet the id continues at 2: neither the
        // removals nor the stopped source restart the numbering.
        int64_t c = TMemoryPressureMonitor::RegisterClient([] {});
        TMemoryPressureMonitor::UnregisterClient(c);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 1);
        EXPECT_EQ(c, 2);
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ROVAN_MONITOR_FRESH_PROCESS", "1", 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        // fork alone would copy the parent's registry with its ids already used up; replacing the
        // process image gives fresh static state.
        execl("/proc/self/exe", "test_Shared",
              "--gtest_filter=MemoryPressureMonitor.IdsStartAtZeroAndAreNotReused",
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, and the nonzero status fails the parent's last check.
        _exit(127);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(MemoryPressureMonitor, SourceRunsWhileClientsAreRegistered) {
    ASSERT_EQ(QOMemoryPressureSource::ActiveCount(), 0);
    int64_t a = TMemoryPressureMonitor::RegisterClient([] {});
    EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 1);
    int64_t b = TMemoryPressureMonitor::RegisterClient([] {});
    EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 1) << "one source for all clients";
    // Ids are not negative, so this sum is larger than both registered ids and matches neither.
    TMemoryPressureMonitor::UnregisterClient(a + b + 1000); // not registered: nothing changes
    EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 1);
    TMemoryPressureMonitor::UnregisterClient(a);
    EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 1);
    TMemoryPressureMonitor::UnregisterClient(b);
    EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 0) << "the last removal cancels the source";
    add([] {});
    EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 1) << "a new first client starts a new source";
}

TEST_F(MemoryPressureMonitor, EachEventCallsEveryClientOnceTsan) {
    std::atomic<int> calls[3] = {0, 0, 0};
    for (auto& c : calls)
        add([&c] { ++c; });
    add(std::function<void()>()); // an empty client is skipped, not fatal
    QOMemoryPressureSource::Simulate(kQOMemoryPressureWarn);
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return calls[0] + calls[1] + calls[2] == 3; }));
    // A total of 3 could also be 2, 1 and 0, so each client is checked separately.
    for (auto& c : calls)
        EXPECT_EQ(c, 1);
}

TEST_F(MemoryPressureMonitor, ClientThatUnregistersItselfIsNotCalledAgainTsan) {
    std::atomic<int> selfCalls{0}, others{0};
    // Atomic because the callback may read it on another thread than the one that stores the id.
    std::atomic<int64_t> selfId{-1};
    selfId = TMemoryPressureMonitor::RegisterClient([&] {
        ++selfCalls;
        TMemoryPressureMonitor::UnregisterClient(selfId);
    });
    add([&] { ++others; });
    add([&] { ++others; });
    QOMemoryPressureSource::Simulate(kQOMemoryPressureWarn);
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return selfCalls == 1 && others == 2; }));
    QOMemoryPressureSource::Simulate(kQOMemoryPressureWarn);
    // Waiting for the other clients' second calls shows that the second event was delivered, which
    // gives the unchanged selfCalls its meaning.
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return others == 4; }));
    EXPECT_EQ(selfCalls, 1);
}
