// File-system event streams: what they report below their paths and with which flags,
// exclusions, this process's own changes, the latency on the run loops' clock, the stop that
// waits for a running callback, and the budget of kernel watches the streams share.
#include "Platform/NodeServices/KFFileEventStream.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Collects what a stream delivers; the stream's info is the collector.
class Collector {
public:
    // The path is copied into a string, so an event can be read after the callback's arrays are
    // gone.
    struct Event {
        std::string path;
        KFFileEventStreamEventFlags flags;
    };

    // Static, because a stream takes a plain function; Start passes the collector as info. It runs
    // on the stream's queue while the test reads from its own thread, hence the lock around the
    // counters and events.
    static void Callback(KFFileEventStreamRef stream, void* info, size_t count, const char* const* paths,
                         const KFFileEventStreamEventFlags* flags, const KFFileEventStreamEventId*) {
        auto* self = static_cast<Collector*>(info);
        // Called before the lock is taken, since a hook may block or stop the stream while the
        // test calls batches() or events(), which need the same lock. The batch is counted only
        // after the hook has returned.
        if (self->fDuringCallback) self->fDuringCallback(stream);
        std::lock_guard lock(self->fLock);
        ++self->fBatches;
        for (size_t i = 0; i < count; ++i)
            self->fEvents.push_back({paths[i], flags[i]});
        self->fDelivered.notify_all();
    }

    // Waits in real time, without running the main loop or moving the clock, until `condition`
    // holds after a delivery; answers whether it did.
    bool WaitOffTheRunLoop(const std::function<bool()>& condition, double seconds) {
        std::unique_lock lock(fLock);
        return fDelivered.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            // The condition calls events(), batches() or FlagsOf, which lock fLock themselves, and
            // the mutex is not recursive. It is let go for the call and taken again, because
            // wait_for expects to hold it when the predicate returns.
            lock.unlock();
            const bool holds = condition();
            lock.lock();
            return holds;
        });
    }

    // A started stream over the paths, on a queue of its own.
    KFFileEventStreamRef Start(std::vector<std::string> paths, double latency,
                               KFFileEventStreamCreateFlags flags = kKFFileEventStreamCreateFlagFileEvents,
                               std::vector<std::string> exclusions = {}) {
        QOAutoreleasePool pool;
        KFFileEventStreamContext context;
        // The stream gets a bare pointer, so the collector has to stay where it is until the
        // stream has ended.
        context.info = this;
        KFFileEventStreamRef stream = KFFileEventStreamCreate(
            &Callback, &context, Strings(paths), kKFFileEventStreamEventIdSinceNow, latency, flags);
        if (!stream) return nullptr;
        // Exclusions and queue are set before the start, so that no event is delivered without
        // them. Starting without a queue fails, as a later test shows.
        if (!exclusions.empty()) KFFileEventStreamSetExclusionPaths(stream, Strings(exclusions));
        QODispatchQueue* queue =
            QODispatchQueue::Create("FileEventStreamTests", QODispatchQueueAttr::Serial());
        KFFileEventStreamSetDispatchQueue(stream, queue);
        // Gives up this function's own reference; from here on the stream keeps the queue alive.
        queue->release();
        // A stream that did not start is released here, so the caller owns something only when the
        // result is not null, and then has to pass it to End.
        if (!KFFileEventStreamStart(stream)) {
            KFFileEventStreamRelease(stream);
            return nullptr;
        }
        return stream;
    }

    std::vector<Event> events() {
        // Returns a copy made under the lock, so callers can loop over it while further batches
        // arrive.
        std::lock_guard lock(fLock);
        return fEvents;
    }
    int batches() {
        std::lock_guard lock(fLock);
        return fBatches;
    }
    // The flags of the events of a path, or-ed together (0 when none came).
    KFFileEventStreamEventFlags FlagsOf(const fs::path& path) {
        KFFileEventStreamEventFlags all = 0;
        for (const Event& e : events())
            if (e.path == path.string()) all |= e.flags;
        return all;
    }
    bool WaitFor(const fs::path& path, KFFileEventStreamEventFlags flags, double seconds = 30) {
        // Holds once all the flags asked for have been seen on the path, even if spread over
        // several events: created in one batch and renamed in the next satisfy kCreated |
        // kRenamed. It turns the main run loop while waiting.
        return rovantest::SpinMainRunLoopUntil([&] { return (FlagsOf(path) & flags) == flags; }, seconds);
    }

    // To be set before Start, because the callback reads it without the lock.
    std::function<void(KFFileEventStreamRef)> fDuringCallback;

private:
    // The array and its strings are autoreleased, so the caller needs a pool, which Start
    // provides.
    static QOArray* Strings(const std::vector<std::string>& paths) {
        QOMutableArray* array = QOMutableArray::mutableArray();
        for (const std::string& p : paths)
            array->addObject(QOString::stringWithUTF8String(p.c_str()));
        return array;
    }

    std::mutex fLock;
    std::condition_variable fDelivered;
    std::vector<Event> fEvents;
    int fBatches = 0;
};

// Ends a stream as its users do: stop, invalidate, release.
void End(KFFileEventStreamRef stream) {
    // The stop comes first because it waits for a running callback; after it the collector is no
    // longer used and may be destroyed.
    KFFileEventStreamStop(stream);
    KFFileEventStreamInvalidate(stream);
    KFFileEventStreamRelease(stream);
}

constexpr KFFileEventStreamEventFlags kCreated = kKFFileEventStreamEventFlagItemCreated;
constexpr KFFileEventStreamEventFlags kRemoved = kKFFileEventStreamEventFlagItemRemoved;
constexpr KFFileEventStreamEventFlags kRenamed = kKFFileEventStreamEventFlagItemRenamed;
constexpr KFFileEventStreamEventFlags kModified = kKFFileEventStreamEventFlagItemModified;
constexpr KFFileEventStreamEventFlags kFile = kKFFileEventStreamEventFlagItemIsFile;
constexpr KFFileEventStreamEventFlags kDir = kKFFileEventStreamEventFlagItemIsDir;
constexpr KFFileEventStreamEventFlags kLink = kKFFileEventStreamEventFlagItemIsSymlink;
constexpr KFFileEventStreamEventFlags kOwn = kKFFileEventStreamEventFlagOwnEvent;

TEST(FileEventStreams, ReportChangesAtEveryDepthWithWhatHappenedTsan) {
    rovantest::TempDir dir;
    // Made before the stream starts, which reports from now on only, so old.txt is expected with
    // its removal and not with a creation.
    dir.tree({"sub/", "sub/deeper/", "sub/deeper/old.txt"});
    Collector collector;
    KFFileEventStreamRef stream = collector.Start({dir.path().string()}, 0.02);
    ASSERT_NE(stream, nullptr);

    dir.file("a.txt", "a");
    dir.file("sub/deeper/b.txt", "b");
    // A rename is reported on both names, so a.txt gets kRenamed for leaving and c.txt for
    // arriving.
    fs::rename(dir / "a.txt", dir / "c.txt");
    fs::remove(dir / "sub/deeper/old.txt");
    dir.symlink("link", dir / "c.txt");
    dir.dir("fresh");
    // Waits until the folder's creation has been delivered, so that the file after it is made in a
    // folder the stream already knows about.
    ASSERT_TRUE(collector.WaitFor(dir / "fresh", kCreated | kDir));
    // A folder made inside the watched tree is watched in its turn.
    dir.file("fresh/inner.txt", "i");
    std::ofstream(dir / "c.txt", std::ios::app) << "more";

    struct Expected {
        const char* path;
        KFFileEventStreamEventFlags flags;
    };
    const Expected expected[] = {
        {"a.txt", kCreated | kRenamed | kFile},
        {"c.txt", kRenamed | kModified | kFile},
        {"sub/deeper/b.txt", kCreated | kFile},
        {"sub/deeper/old.txt", kRemoved | kFile},
        {"link", kCreated | kLink},
        {"fresh/inner.txt", kCreated | kFile},
    };
    for (const Expected& e : expected)
        EXPECT_TRUE(collector.WaitFor(dir / e.path, e.flags))
            << e.path << " has flags " << std::hex << collector.FlagsOf(dir / e.path);
    // The changes are this process's own, but the stream was not asked to mark them.
    EXPECT_EQ(collector.FlagsOf(dir / "link") & kOwn, 0u);
    End(stream);
}

TEST(FileEventStreams, ExcludedPathsAndOtherFilesAreNotReportedTsan) {
    rovantest::TempDir dir;
    // The name skipper begins with skip: an exclusion compared as a bare string prefix would
    // wrongly silence skipper/c too.
    dir.tree({"skip/", "skip/deeper/", "skipper/", "other/"});
    Collector whole, oneFile;
    // The exclusion is given with a trailing slash and still has to cover skip/a and the deeper
    // skip/deeper/b.
    KFFileEventStreamRef stream = whole.Start(
        {dir.path().string()}, 0.02, kKFFileEventStreamCreateFlagFileEvents, {(dir / "skip").string() + "/"});
    // Watches a single file that does not exist yet. Its creation is to be reported, that of its
    // neighbour unwatched.txt is not.
    KFFileEventStreamRef fileStream = oneFile.Start({(dir / "other/watched.txt").string()}, 0.02);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(fileStream, nullptr);

    dir.file("skip/a", "");
    dir.file("skip/deeper/b", "");
    dir.file("other/unwatched.txt", "");
    dir.file("other/watched.txt", "");
    dir.file("skipper/c", "");
    ASSERT_TRUE(whole.WaitFor(dir / "skipper/c", kCreated));
    ASSERT_TRUE(oneFile.WaitFor(dir / "other/watched.txt", kCreated));
    // Events that should not come get a little more time to arrive before their absence is
    // checked.
    rovantest::SpinMainRunLoopFor(0.1);
    EXPECT_EQ(whole.FlagsOf(dir / "skip/a"), 0u);
    EXPECT_EQ(whole.FlagsOf(dir / "skip/deeper/b"), 0u);
    EXPECT_NE(whole.FlagsOf(dir / "other/unwatched.txt"), 0u);
    for (const auto& e : oneFile.events())
        EXPECT_EQ(e.path, (dir / "other/watched.txt").string());
    End(stream);
    End(fileStream);
}

TEST(FileEventStreams, ChangesThroughTheLayerAreMarkedWhenAskedTsan) {
    rovantest::TempDir dir;
    dir.file("plain", "");
    Collector marking, notMarking;
    KFFileEventStreamRef marked =
        marking.Start({dir.path().string()}, 0.02,
                      kKFFileEventStreamCreateFlagFileEvents | kKFFileEventStreamCreateFlagMarkSelf);
    // Watches the same folder without the mark, so each change can be compared between the two
    // streams.
    KFFileEventStreamRef unmarked = notMarking.Start({dir.path().string()}, 0.02);
    nstest::Node folder = nstest::FromPath(dir.path());
    nstest::Node made;
    ASSERT_EQ(NodeCreateNewFolder(folder.get(), QOSTR("made"), nullptr, nullptr, made.out()), kNodeNoErr);
    nstest::Node plain = nstest::FromPath(dir / "plain");
    ASSERT_EQ(NodeSetPropertyAsKFString(plain.get(), kNodePropertyName, QOSTR("renamed"), nullptr, 0),
              kNodeNoErr);
    dir.file("outside", ""); // not through the layer

    ASSERT_TRUE(marking.WaitFor(dir / "made", kCreated | kDir | kOwn));
    // A rename through the layer carries the mark on the old name as well as on the new one.
    ASSERT_TRUE(marking.WaitFor(dir / "plain", kRenamed | kOwn));
    ASSERT_TRUE(marking.WaitFor(dir / "renamed", kRenamed | kOwn));
    ASSERT_TRUE(marking.WaitFor(dir / "outside", kCreated));
    // The same process wrote this file too, but directly: the mark follows changes made through
    // the layer, not the process id.
    EXPECT_EQ(marking.FlagsOf(dir / "outside") & kOwn, 0u);
    ASSERT_TRUE(notMarking.WaitFor(dir / "made", kCreated));
    EXPECT_EQ(notMarking.FlagsOf(dir / "made") & kOwn, 0u);
    End(marked);
    End(unmarked);
}

// Time for the latency passes when a test calls clock().advance(), so tests here wait with
// WaitOffTheRunLoop instead of WaitFor, which runs the main loop.
class FileEventStreamClock : public rovantest::FakeClockTest {};

// The latency runs on the run loops' clock: a stream without latency shows that the change was
// seen; the one with a second of latency delivers only once the clock has moved that far.
TEST_F(FileEventStreamClock, ABatchWaitsForTheLatencyTsan) {
    rovantest::TempDir dir;
    Collector slow, fast;
    KFFileEventStreamRef slowStream = slow.Start({dir.path().string()}, 1.0);
    KFFileEventStreamRef fastStream = fast.Start({dir.path().string()}, 0);
    dir.file("one", "");
    dir.file("two", "");
    // Both changes have to be seen before the clock moves; otherwise the advance could pass before
    // the slow stream had anything to hold back.
    ASSERT_TRUE(
        fast.WaitOffTheRunLoop([&] { return fast.FlagsOf(dir / "one") && fast.FlagsOf(dir / "two"); }, 30));
    // At 0.9 the second of latency is not over, and a tenth of a real second passes without a
    // batch. The next advance brings the clock to 1.1, past the limit, and the batch is due.
    clock().advance(0.9);
    EXPECT_FALSE(slow.WaitOffTheRunLoop([&] { return slow.batches() > 0; }, 0.1));
    clock().advance(0.2);
    ASSERT_TRUE(slow.WaitOffTheRunLoop([&] { return slow.batches() > 0; }, 30));
    // Both changes in one batch.
    EXPECT_EQ(slow.batches(), 1);
    EXPECT_NE(slow.FlagsOf(dir / "one") & kCreated, 0u);
    EXPECT_NE(slow.FlagsOf(dir / "two") & kCreated, 0u);
    End(slowStream);
    End(fastStream);
}

TEST(FileEventStreams, AStopWaitsForARunningCallbackButNotForItselfTsan) {
    rovantest::TempDir dir;
    Collector collector;
    std::mutex lock;
    std::condition_variable changed;
    bool inCallback = false, release = false;
    // Keeps the callback running until the test sets release. The wait lets go of the lock, so the
    // test can get in to read inCallback and set release.
    collector.fDuringCallback = [&](KFFileEventStreamRef) {
        std::unique_lock l(lock);
        inCallback = true;
        changed.notify_all();
        changed.wait(l, [&] { return release; });
    };
    KFFileEventStreamRef stream = collector.Start({dir.path().string()}, 0);
    dir.file("a", "");
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(5), [&] { return inCallback; }));
    }
    std::atomic<bool> stopped{false};
    // The stop blocks, so it runs on a thread of its own; this thread has to stay free to let the
    // callback go.
    std::thread stopper([&] {
        KFFileEventStreamStop(stream);
        stopped = true;
    });
    // Leaves the stop enough time to return too early, if it did not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stopped.load()); // still inside the callback
    {
        std::lock_guard l(lock);
        release = true;
    }
    changed.notify_all();
    stopper.join();
    EXPECT_TRUE(stopped.load());
    // Nothing starts after the stop returned.
    const int batches = collector.batches();
    dir.file("b", "");
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_EQ(collector.batches(), batches);
    End(stream);

    // A stop from inside the stream's own callback returns at once.
    Collector own;
    std::atomic<int> stopsInside{0};
    // This runs on the stream's own queue, where a stop that waited for the running callback would
    // wait for itself.
    own.fDuringCallback = [&](KFFileEventStreamRef s) {
        KFFileEventStreamStop(s);
        stopsInside.fetch_add(1);
    };
    KFFileEventStreamRef second = own.Start({dir.path().string()}, 0);
    dir.file("c", "");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return stopsInside.load() == 1; }));
    // A callback after the stop would raise stopsInside to 2.
    dir.file("d", "");
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_EQ(stopsInside.load(), 1);
    End(second);
}

TEST(FileEventStreams, AStreamNeedsAPathAQueueAndNoInvalidation) {
    rovantest::TempDir dir;
    QOAutoreleasePool pool;
    // The info stays at its default, since none of these streams starts and the callback is not
    // reached.
    KFFileEventStreamContext context;
    EXPECT_EQ(KFFileEventStreamCreate(&Collector::Callback, &context, QOArray::array(), 0, 1, 0), nullptr);
    EXPECT_EQ(KFFileEventStreamCreate(
                  nullptr, &context,
                  QOArray::arrayWithObject(QOString::stringWithUTF8String(dir.path().c_str())), 0, 1, 0),
              nullptr);
    KFFileEventStreamRef stream = KFFileEventStreamCreate(
        &Collector::Callback, &context,
        QOArray::arrayWithObject(QOString::stringWithUTF8String(dir.path().c_str())), 0, 1, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(KFFileEventStreamStart(stream)); // no queue
    // With a queue set, the refusal that follows can no longer come from a missing one, only from
    // the invalidation.
    KFFileEventStreamSetDispatchQueue(stream, QODispatchQueue::globalQueue(kQOQoSClassDefault));
    KFFileEventStreamInvalidate(stream);
    EXPECT_FALSE(KFFileEventStreamStart(stream));
    // An invalidated stream still has to be released by its owner.
    KFFileEventStreamRelease(stream);
}

// The streams of a process share a budget of kernel watches, taken breadth first: the folders
// nearest the top are reported, the deeper ones over the budget are not, and a stopped stream
// gives its watches back.
TEST(FileEventStreams, TheWatchBudgetCoversTheFoldersNearestTheTopTsan) {
    // A destructor restores the budget, so that it also happens when an ASSERT leaves the test
    // early and later tests do not inherit the limit of 3.
    struct BudgetReset {
        ~BudgetReset() { ns::SetStreamWatchBudgetForTesting(-1); }
    } reset;
    ns::SetStreamWatchBudgetForTesting(3);
    rovantest::TempDir dir;
    dir.tree({"top/", "top/a/", "top/b/", "top/a/deep/", "top/a/deep/deeper/", "other/"});
    Collector first, second;
    KFFileEventStreamRef stream = first.Start({(dir / "top").string()}, 0.02);
    ASSERT_NE(stream, nullptr);
    // Breadth first, top, top/a and top/b use up the three watches; top/a/deep and the folder
    // below it get none.
    EXPECT_EQ(ns::StreamWatchCountForTesting(), 3u);
    // With the budget spent, a stream still starts, but it has no watch and reports nothing.
    KFFileEventStreamRef over = second.Start({(dir / "other").string()}, 0.02);
    ASSERT_NE(over, nullptr);

    dir.file("top/a/deep/unseen", "");
    dir.file("top/a/deep/deeper/unseen", "");
    dir.file("other/unseen", "");
    dir.file("top/b/seen", "");
    dir.file("top/seen", "");
    ASSERT_TRUE(first.WaitFor(dir / "top/b/seen", kCreated | kFile));
    ASSERT_TRUE(first.WaitFor(dir / "top/seen", kCreated | kFile));
    // A new folder over the budget is not watched either.
    dir.dir("top/b/new");
    // The new folder itself is reported because its parent top/b is watched. Files inside it would
    // need a fourth watch.
    ASSERT_TRUE(first.WaitFor(dir / "top/b/new", kCreated | kDir));
    dir.file("top/b/new/unseen", "");
    dir.file("top/a/seen", "");
    // Made after the unseen file, so its arrival shows that the stream went on reporting in the
    // meantime.
    ASSERT_TRUE(first.WaitFor(dir / "top/a/seen", kCreated | kFile));
    rovantest::SpinMainRunLoopFor(0.1);
    for (const char* path : {"top/a/deep/unseen", "top/a/deep/deeper/unseen", "top/b/new/unseen"})
        EXPECT_EQ(first.FlagsOf(dir / path), 0u) << path;
    EXPECT_TRUE(second.events().empty());
    End(over);

    End(stream);
    // The watches are back as soon as End returns, without waiting for the run loop.
    EXPECT_EQ(ns::StreamWatchCountForTesting(), 0u);
    Collector third;
    // The folder that got no watch before is now within the budget, and its changes are reported.
    KFFileEventStreamRef after = third.Start({(dir / "other").string()}, 0.02);
    ASSERT_NE(after, nullptr);
    dir.file("other/seen", "");
    EXPECT_TRUE(third.WaitFor(dir / "other/seen", kCreated | kFile));
    End(after);
}

} // namespace
