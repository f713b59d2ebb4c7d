// The worker that waits for promised files: what it hands its completion after a batch, a quit or
// the time-out (shortened by the test hook), and the queue's refusals once it is done; and the
// unique folder a receiver without a target writes into.
#include "Nodes/TRENodeFactory.h"
#include "Operations/RV_TPromiseDragReceiver.h"
#include "Platform/Object/QOError.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace {

using nodetest::NodeAt;

// What the worker reported, from its own thread.
struct WorkerReport {
    // Guards the fields below: the completion fills them on the worker's thread while the test
    // waits on its own.
    std::mutex lock;
    std::condition_variable changed;
    bool reported = false;
    std::vector<std::string> names;
    long errorCode = 0;
    std::string errorDomain;

    // The returned function captures this report by address, so the report must outlive the
    // worker's call; each test declares it before the thread. Notifying while the lock is held
    // keeps the waiter from returning, and the report from being destroyed, before notify_all is
    // done.
    TPromiseDragReceiverThread::Completion Completion() {
        return [this](const TRENodeVector& nodes, const TError& error) {
            std::lock_guard guard(lock);
            for (const TRENode& node : nodes)
                names.push_back(node.RawName().c_str());
            if (KFErrorRef e = error.GetErrorRef()) {
                errorCode = e->code();
                // An error without a domain is kept as an empty string, since a std::string can't
                // be built from null.
                errorDomain = e->domain() ? e->domain()->utf8() : "";
            }
            reported = true;
            changed.notify_all();
        };
    }
    // The predicate covers a report that came before the wait began as well as spurious wake-ups.
    // False means the seconds ran out; after true the tests read the fields without the lock.
    bool WaitReported(int seconds = 30) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(seconds), [&] { return reported; });
    }
};

class PromiseReceiverThread : public nodetest::NodeFactoryTest {
protected:
    void TearDown() override {
        // The time-out is set through a static call, so a value shortened by one test would
        // otherwise carry over into the next.
        TPromiseDragReceiverThread::SetTimeoutForTesting(0);
        nodetest::NodeFactoryTest::TearDown();
    }
    rovantest::TempDir fDir;
};

TEST_F(PromiseReceiverThread, ABatchThenDoneReportsEveryNodeWithoutError) {
    fDir.file("one.txt", "1");
    fDir.file("two.txt", "2");
    WorkerReport report;
    auto thread = TPromiseDragReceiverThread::MakeInstance(report.Completion());
    thread->Run();
    EXPECT_TRUE(thread->Enqueue({NodeAt(fDir / "one.txt")}));
    EXPECT_TRUE(thread->Enqueue({NodeAt(fDir / "two.txt")}));
    // Comes after both batches, because a finished worker refuses further ones.
    thread->RunUntilDone();
    ASSERT_TRUE(report.WaitReported());
    // Compared unsorted, so the batches must also be reported in the order they were queued.
    EXPECT_EQ(report.names, (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(report.errorCode, 0);
    // Once done, nothing more is queued.
    EXPECT_FALSE(thread->Enqueue({NodeAt(fDir / "one.txt")}));
}

TEST_F(PromiseReceiverThread, NothingMoreAfterTheLastFileEndsWithTheTimeOutAndWhatCame) {
    // Set before the worker starts. Nothing here calls RunUntilDone or Quit, so only the time-out
    // can end the wait.
    TPromiseDragReceiverThread::SetTimeoutForTesting(300'000);
    fDir.file("came.txt", "c");
    WorkerReport report;
    auto thread = TPromiseDragReceiverThread::MakeInstance(report.Completion());
    thread->Run();
    EXPECT_TRUE(thread->Enqueue({NodeAt(fDir / "came.txt")}));
    ASSERT_TRUE(report.WaitReported());
    // The time-out error comes along with the node already received and doesn't replace it.
    EXPECT_EQ(report.names, std::vector<std::string>{"came.txt"});
    EXPECT_EQ(report.errorCode, QOURLErrorTimedOut);
    EXPECT_EQ(report.errorDomain, "QOURLErrorDomain");
    EXPECT_FALSE(thread->Enqueue({NodeAt(fDir / "came.txt")}));
}

TEST_F(PromiseReceiverThread, QuittingEndsTheWaitWithoutTheTimeOutError) {
    WorkerReport report;
    auto thread = TPromiseDragReceiverThread::MakeInstance(report.Completion());
    thread->Run();
    thread->Quit();
    ASSERT_TRUE(report.WaitReported());
    EXPECT_TRUE(report.names.empty());
    EXPECT_EQ(report.errorCode, 0);
    EXPECT_FALSE(thread->Enqueue({NodeAt(fDir.path())}));
}

TEST_F(PromiseReceiverThread, TheProcessTeardownEndsAWaitingWorker) {
    // Declared outside the inner scope because the worker still writes to it after the test's
    // handle is gone.
    WorkerReport report;
    {
        auto thread = TPromiseDragReceiverThread::MakeInstance(report.Completion());
        thread->Run();
        // The caller lets go at once: the worker keeps itself while it runs.
    }
    EXPECT_TRUE(TThread::CancelPendingThreads());
    ASSERT_TRUE(report.WaitReported());
    EXPECT_EQ(report.errorCode, 0);
}

TEST_F(PromiseReceiverThread, AUniqueFolderIsNamedByANewUUIDInsideTheParent) {
    const TRENode parent = NodeAt(fDir.path());
    const TRENode first = CreateUniqueFolder(parent);
    const TRENode second = CreateUniqueFolder(parent);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.RawName(), second.RawName());
    const std::string name = first.RawName().c_str();
    // The text form of a UUID has 32 hexadecimal digits and 4 hyphens: 8 + 4 + 4 + 4 + 12 + 4 =
    // 36.
    EXPECT_EQ(name.size(), 36u) << name;
    EXPECT_TRUE(std::filesystem::is_directory(fDir / name));
    // One folder for each of the two calls, and nothing else left in the parent.
    EXPECT_EQ(rovantest::FolderListing(fDir.path()).size(), 2u);
    // No folder can be made in a nil parent.
    EXPECT_FALSE(CreateUniqueFolder(TRENode()));
}

} // namespace
