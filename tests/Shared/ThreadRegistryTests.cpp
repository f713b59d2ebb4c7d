// The thread registry, the library's thread base and its condition variable.
#include "Platform/Object/QOException.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A thread that ends when asked to quit and deletes itself, as the library's threads do.
class TQuittingThread : public TThread {
public:
    explicit TQuittingThread(std::atomic<int>* quits) : TThread(false), fQuits(quits) {}
    void Quit() override {
        std::lock_guard<std::mutex> hold(fMutex);
        fQuit = true;
        ++*fQuits;
        fCondition.Signal();
    }
    void Main() override {
        {
            std::unique_lock<std::mutex> hold(fMutex);
            while (!fQuit)
                fCondition.Wait(fMutex);
        }
        delete this;
    }

private:
    std::atomic<int>* fQuits;
    std::mutex fMutex;
    TConditionVariable fCondition;
    bool fQuit = false;
};

// A thread that ignores Quit and runs until the test lets it go.
class TStubbornThread : public TThread {
public:
    explicit TStubbornThread(std::atomic<bool>* release) : TThread(false), fRelease(release) {}
    void Quit() override { ++fQuitCalls; }
    void Main() override {
        while (!*fRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fDone = true;
    }
    std::atomic<int> fQuitCalls{0};
    std::atomic<bool> fDone{false};

private:
    std::atomic<bool>* fRelease;
};

// A thread object that is never started, recording the order of Quit calls.
class TIdleThread : public TThread {
public:
    TIdleThread(std::vector<std::string>* order, std::string name)
        : TThread(false), fOrder(order), fName(std::move(name)) {}
    void Quit() override {
        fOrder->push_back(fName);
        ++sQuits;
    }
    static inline std::atomic<int> sQuits{0};
    void Main() override {}

private:
    std::vector<std::string>* fOrder;
    std::string fName;
};

TEST(ThreadRegistry, EmptyRegistryAnswersTrueAtOnce) {
    TThreadRegistry registry;
    EXPECT_TRUE(registry.CancelPendingThreads(TThread::kCancelTimeoutMicroseconds));
    EXPECT_TRUE(registry.CancelPendingThreads(0));
    ASSERT_EQ(SThreadsRegistry().Count(), 0u);
    EXPECT_TRUE(TThread::CancelPendingThreads());
}

TEST(ThreadRegistry, CancelQuitsEveryThreadAndWaitsForThemTsan) {
    std::atomic<int> quits{0};
    for (int i = 0; i < 3; ++i)
        (new TQuittingThread(&quits))->Run();
    EXPECT_TRUE(TThread::CancelPendingThreads());
    EXPECT_EQ(quits.load(), 3);
    EXPECT_EQ(SThreadsRegistry().Count(), 0u);
}

TEST(ThreadRegistry, ThreadIgnoringQuitMakesCancelAnswerFalseAfterTheTimeOutTsan) {
    std::atomic<bool> release{false};
    auto* stubborn = new TStubbornThread(&release);
    stubborn->Run();
    EXPECT_NE(stubborn->ThreadID(), QOThreadID{});
    // The real call waits 20 s per wait; the registry's own call takes the bound.
    EXPECT_FALSE(SThreadsRegistry().CancelPendingThreads(20'000));
    EXPECT_EQ(stubborn->fQuitCalls.load(), 1);
    release = true;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return stubborn->fDone.load(); }, 30.0));
    delete stubborn;
    EXPECT_TRUE(TThread::CancelPendingThreads());
}

TEST(ThreadRegistry, QuitInRegistrationOrderAndLastUnregisterSignalsTsan) {
    std::vector<std::string> order;
    auto* first = new TIdleThread(&order, "first");
    auto* second = new TIdleThread(&order, "second");
    // Never started: destroying them from another thread unregisters them; only the last removal
    // signals, and each wake-up re-tests the registry.
    TIdleThread::sQuits = 0;
    std::atomic<bool> cancelReturned{false};
    std::thread destroyer([&] {
        // An object must not be destroyed while the registry may still call its Quit.
        EXPECT_TRUE(rovantest::WaitUntil([] { return TIdleThread::sQuits >= 2; }, 30.0));
        delete first;
        // One thread is still registered: the cancel goes on waiting.
        EXPECT_FALSE(rovantest::WaitUntil([&] { return cancelReturned.load(); }, 0.05));
        delete second;
    });
    EXPECT_TRUE(SThreadsRegistry().CancelPendingThreads(5'000'000));
    cancelReturned = true;
    destroyer.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

// A thread whose Main throws.
class TThrowingThread : public TThread {
public:
    explicit TThrowingThread(bool platform) : TThread(false), fPlatform(platform) {}
    void Quit() override {}
    void Main() override {
        struct Ender {
            TThrowingThread* self;
            ~Ender() { self->fEnded = true; }
        } ender{this};
        if (fPlatform) QOException::raise_reason("RovanKitTest", "thread body failed");
        throw std::runtime_error("discarded");
    }
    std::atomic<bool> fEnded{false};

private:
    bool fPlatform;
};

TEST(ThreadRegistry, PlatformExceptionOfMainIsRaisedAgainOnMainTsan) {
    for (bool platform : {true, false}) {
        auto* thread = new TThrowingThread(platform);
        thread->Run();
        TQORef<QOException> caught;
        try {
            rovantest::SpinMainRunLoopUntil([&] { return thread->fEnded.load(); }, 30.0);
            // Anything it posted runs on a later turn.
            rovantest::SpinMainRunLoopUntil([] { return false; }, 0.2);
        } catch (const QORaisedException& raised) {
            caught = raised.exception();
        }
        EXPECT_TRUE(thread->fEnded);
        if (platform) {
            ASSERT_TRUE(caught);
            EXPECT_STREQ(caught->reason()->UTF8String(), "thread body failed");
        } else {
            EXPECT_FALSE(caught);
        }
        delete thread;
    }
}

TEST(ThreadRegistry, GlueRunsTheFunctionWithoutAThread) {
    bool ran = false;
    TThread::GlueImpl(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_NO_THROW(TThread::GlueImpl(nullptr, [] { throw 1; }));
}

TEST(ThreadRegistryCondition, SignalIsNotRememberedAndTimeOutsWithdrawTheirWaitTsan) {
    std::mutex mutex;
    TConditionVariable condition;
    std::unique_lock<std::mutex> hold(mutex);

    // A signal with no waiter changes nothing for a later wait.
    condition.Signal();
    EXPECT_TRUE(condition.WaitWithTimeout(mutex, 10'000));

    // A signal that comes first releases the wait.
    std::thread signaller([&] {
        std::lock_guard<std::mutex> h(mutex);
        condition.Signal();
    });
    EXPECT_FALSE(condition.WaitWithTimeout(mutex, 10'000'000));
    hold.unlock();
    signaller.join();

    // Two waiters: one times out and withdraws, the other still waits until one Signal.
    std::atomic<bool> longReleased{false};
    bool longWaiting = false;
    std::thread longWaiter([&] {
        std::unique_lock<std::mutex> h(mutex);
        longWaiting = true;
        EXPECT_FALSE(condition.WaitWithTimeout(mutex, 10'000'000));
        longReleased = true;
    });
    for (;;) {
        std::unique_lock<std::mutex> h(mutex);
        if (!longWaiting) continue; // the other wait has not begun yet
        EXPECT_TRUE(condition.WaitWithTimeout(mutex, 20'000));
        break;
    }
    // The withdrawn wait releases nobody: the other waiter is still waiting.
    EXPECT_FALSE(rovantest::WaitUntil([&] { return longReleased.load(); }, 0.05));
    {
        std::lock_guard<std::mutex> h(mutex);
        condition.Signal();
    }
    longWaiter.join();
    EXPECT_TRUE(longReleased);
}

TEST(ThreadRegistryCondition, WaitReturnsOnlyAfterASignalTsan) {
    std::mutex mutex;
    TConditionVariable condition;
    bool ready = false;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> h(mutex);
        while (!ready)
            condition.Wait(mutex);
    });
    {
        std::lock_guard<std::mutex> h(mutex);
        ready = true;
        condition.Signal();
    }
    waiter.join();
    EXPECT_TRUE(ready);
}

} // namespace
