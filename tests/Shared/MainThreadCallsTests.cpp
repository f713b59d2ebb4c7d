/*
 * Drives callables handed to the main thread, a secondary thread and a dispatch queue, and checks
 * where each one runs, where its captures die and whether the caller's object is left empty. The
 * test body itself runs on the main thread. Worker threads make the calls while the body spins the
 * main run loop until an atomic flag is set, and that spin is what serves them. A synchronous call
 * therefore needs the spin before the worker is joined, while an asynchronous one may be joined
 * first. DestroyProbe, captured in a closure, reports the destroying thread through a shared
 * atomic that outlives the closure.
 */
#include "Shared/CallOnMainThread.h"

#include "Platform/Object/QOException.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/TQOWeakPtr.h"
#include "SharedTestObjects.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using rovantest::SpinMainRunLoopUntil;

// Records the thread on which it is destroyed.
struct DestroyProbe {
    explicit DestroyProbe(std::shared_ptr<std::atomic<std::thread::id>> where) : fWhere(std::move(where)) {}
    // Moving empties the source's fWhere, so the shells left behind as a closure travels report
    // nothing and only the last holder does. Declaring this constructor also removes copying,
    // which makes a closure holding a probe move-only; std::function could not store it.
    DestroyProbe(DestroyProbe&& other) noexcept = default;
    ~DestroyProbe() {
        if (fWhere) fWhere->store(std::this_thread::get_id());
    }
    std::shared_ptr<std::atomic<std::thread::id>> fWhere;
};

TEST(MainThreadCalls, OnTheMainThreadBothFormsRunInPlace) {
    // In-place execution is promised only on the main thread, so the rest means nothing if the
    // test runner uses another one.
    ASSERT_TRUE(IsMainThread());
    for (bool async : {true, false}) {
        int runs = 0;
        rstd::unique_function<void()> function([&runs] { ++runs; });
        // std::move is only a cast. On this path the helper calls through the reference without
        // taking the callable out, so the later direct call still works and raises runs from 1 to
        // 2.
        CallOnMainThreadHelper(std::move(function), async);
        EXPECT_EQ(runs, 1) << "async " << async;
        // Called in the caller's object, which still holds the callable.
        ASSERT_TRUE(static_cast<bool>(function));
        function();
        EXPECT_EQ(runs, 2);
    }
}

TEST(MainThreadCalls, TemplateFrontEndNeverRunsTheCallersObjectInPlace) {
    int runs = 0;
    rstd::unique_function<void()> unique([&runs] { ++runs; });
    // A named object is passed without std::move, yet a move-only wrapper still ends up empty: the
    // front end moves from it. A copyable std::function passed the same way keeps its target.
    CallOnMainThread(unique);
    EXPECT_EQ(runs, 1);                      // on the main thread the wrapper runs at once
    EXPECT_FALSE(static_cast<bool>(unique)); // the unique_function was moved
    std::function<void()> copyable = [&runs] { ++runs; };
    CallOnMainThread(copyable);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(static_cast<bool>(copyable)); // the copyable wrapper was copied
}

TEST(MainThreadCallsTsan, SynchronousFormWaitsForTheMainThread) {
    // Deliberately not atomic: only the synchronous hand-over orders the write before the worker's
    // read, so a race detector would report a helper that returned too early.
    int written = 0; // written on the main thread, read by the caller afterwards
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> emptyAfter{false};
    auto where = std::make_shared<std::atomic<std::thread::id>>();
    std::thread worker([&] {
        DestroyProbe probe(where);
        // The move leaves the worker's local probe empty. Otherwise its destruction at the end of
        // the thread would overwrite the recorded id with the worker's.
        rstd::unique_function<void()> function([&, probe = std::move(probe)] {
            ranOnMain = IsMainThread();
            written = 42;
        });
        CallOnMainThreadHelper(std::move(function), false);
        // Off the main thread the helper takes the callable out of the caller's object, unlike the
        // in-place path.
        emptyAfter = !function;
        EXPECT_EQ(written, 42);
        returned = true;
    });
    // Spinning has to come before join: the worker cannot finish until this thread has served its
    // call, so joining first would block both.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(emptyAfter);
    // No further wait precedes this check, so the closure must already be destroyed by the time
    // the worker has finished.
    EXPECT_EQ(where->load(), std::this_thread::get_id()); // destroyed where it ran
}

TEST(MainThreadCallsTsan, AsynchronousFormReturnsAtOnce) {
    std::atomic<bool> ran{false};
    // Both flags start at the value that fails the test, so an assignment that was skipped cannot
    // pass. They can be plain bools because they are read only after join.
    bool ranBeforeReturn = true;
    bool emptyAfter = false;
    auto where = std::make_shared<std::atomic<std::thread::id>>();
    // The main thread is blocked in join meanwhile, so nothing can run the call before it returns.
    std::thread worker([&] {
        rstd::unique_function<void()> function([&, probe = DestroyProbe(where)] { ran = IsMainThread(); });
        CallOnMainThreadHelper(std::move(function), true);
        ranBeforeReturn = ran.load();
        emptyAfter = !function;
    });
    worker.join();
    EXPECT_FALSE(ranBeforeReturn);
    EXPECT_TRUE(emptyAfter);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return ran.load(); }));
    // Running and destroying the closure are separate events, so the destruction gets its own
    // wait. The two waits also keep the locals captured by reference alive until the closure is
    // gone.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return where->load() == std::this_thread::get_id(); }));
}

// A function that throws on the main thread never leaves the synchronous caller blocked: the
// exception is carried back to it.
TEST(MainThreadCallsTsan, SynchronousCallerIsReleasedWhenTheFunctionThrows) {
    struct Case {
        const char* name;
        std::function<void()> body; // empty: calling the empty function throws
        std::function<bool(std::exception_ptr)> expected;
    };
    // Turns a check on a std::exception into a check on an exception_ptr. The pointer cannot be
    // inspected directly, so it is rethrown and caught by type; anything not derived from
    // std::exception counts as a mismatch.
    auto is = [](auto probe) {
        return [probe](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                return probe(e);
            } catch (...) {
                return false;
            }
        };
    };
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("boom"); },
         is([](const std::exception& e) { return std::string(e.what()) == "boom"; })},
        {"platform", [] { QOException::raise_reason("RVTestException", "platform boom"); },
         is([](const std::exception& e) {
             // The pointer form of dynamic_cast gives null on another type instead of throwing, so
             // the test of raised must come before its use.
             auto* raised = dynamic_cast<const QORaisedException*>(&e);
             return raised && std::string(raised->exception()->reason()->UTF8String()) == "platform boom";
         })},
        {"empty function", nullptr, is([](const std::exception& e) {
             return dynamic_cast<const std::bad_function_call*>(&e) != nullptr;
         })},
    };
    for (const Case& c : cases) {
        std::atomic<bool> returned{false};
        std::exception_ptr caught;
        std::thread worker([&] {
            rstd::unique_function<void()> function;
            // For the null body, function stays default-constructed, so the helper receives a
            // truly empty callable and the case does not depend on how an empty std::function gets
            // wrapped.
            if (c.body) function = rstd::unique_function<void()>(c.body);
            try {
                CallOnMainThreadHelper(std::move(function), false);
            } catch (...) {
                // An exception that left the thread's function would end the process, so it is
                // stored and judged on the main thread after join.
                caught = std::current_exception();
            }
            // Placed after the try block so that the spin ends whether the call returned or threw.
            returned = true;
        });
        ASSERT_TRUE(SpinMainRunLoopUntil([&] { return returned.load(); })) << c.name;
        worker.join();
        // Must precede the check below, since rethrowing a null exception_ptr is undefined.
        ASSERT_TRUE(caught) << c.name;
        EXPECT_TRUE(c.expected(caught)) << c.name;
    }
}

// The calls are served in every common mode, so nested tracking and modal loops serve them too.
TEST(MainThreadCallsTsan, ServedInTheCommonModes) {
    for (const char* mode : {kQOEventTrackingRunLoopMode, kQOModalPanelRunLoopMode}) {
        std::atomic<int> runs{0};
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            CallOnMainThreadHelper(rstd::unique_function<void()>([&] { ++runs; }), true);
            CallOnMainThreadHelper(rstd::unique_function<void()>([&] { ++runs; }), false);
            returned = true;
        });
        // The loop spins only in the given mode. Both conditions are needed: returned shows that
        // the synchronous call was served, and a count of 2 that the asynchronous one was too.
        ASSERT_TRUE(SpinMainRunLoopUntil([&] { return returned.load() && runs.load() == 2; }, 30.0, mode))
            << mode;
        worker.join();
    }
}

TEST(MainThreadCallsTsan, SecondaryThreadCallDrainsItsAutoreleasedObjects) {
    std::atomic<bool> ranOffMain{false};
    auto where = std::make_shared<std::atomic<std::thread::id>>();
    auto ranOn = std::make_shared<std::atomic<std::thread::id>>();
    auto weak = std::make_shared<TQOWeakPtr<RVTestCounted>>();
    std::atomic<bool> made{false};
    // The two shared pointers are captured by value, so the closure shares ownership of the
    // results it writes.
    rstd::unique_function<void()> function([&, weak, ranOn, probe = DestroyProbe(where)] {
        RVTestCounted* object = new RVTestCounted;
        // Gives the creation reference to the current autorelease pool. The test never releases
        // the object itself, so it can expire only if the pool around the closure is drained on
        // that thread.
        object->autorelease();
        *weak = TQOWeakPtr<RVTestCounted>(object);
        ranOffMain = !IsMainThread();
        ranOn->store(std::this_thread::get_id());
        made = true;
    });
    CallOnSecondaryThreadHelper(kQOQoSClassDefault, std::move(function));
    EXPECT_FALSE(static_cast<bool>(function));
    // A default thread id means that the probe has not reported yet. Waiting for both conditions
    // ensures that the two ids compared below have been written.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return made.load() && where->load() != std::thread::id(); }));
    EXPECT_TRUE(ranOffMain);
    EXPECT_EQ(where->load(), ranOn->load()); // destroyed on the thread where it ran
    // Once the closure's autorelease scope has ended, the object is gone.
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return weak->Expired(); }, 30.0));
}

TEST(MainThreadCallsTsan, DispatchAsyncRunsOnTheGivenQueue) {
    QODispatchQueue* queue =
        QODispatchQueue::Create("MainThreadCallsTests.serial", QODispatchQueueAttr::Serial());
    std::atomic<bool> onQueue{false};
    std::atomic<bool> done{false};
    rstd::unique_function<void()> function([&, queue] {
        // Stored before done, so a reader that sees done as true also sees this result.
        onQueue = QODispatchQueue::currentQueue() == queue;
        done = true;
    });
    DispatchAsyncHelper(queue, std::move(function));
    EXPECT_FALSE(static_cast<bool>(function));
    queue->release(); // the pending item keeps the queue
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return done.load(); }));
    EXPECT_TRUE(onQueue);
}

} // namespace
