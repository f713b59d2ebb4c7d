// The path observer: the counted set and when the stream is rebuilt, exclusions of the user's
// library, the order of the callback and FilesChanged, the mark on this process's own writes,
// and the destructor that waits for a batch being delivered (a stop from inside a delivery is the
// stream's own rule, tested with the streams).
#include "Shared/TPathObserver.h"

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

TRENode NodeAt(const fs::path& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

constexpr uint32_t kCreated = 0x100, kRemoved = 0x200, kDir = 0x20000, kFile = 0x10000, kOwn = 0x80000;

// An observer on a serial queue of its own that records, in order, what reaches the callback
// ("callback") and FilesChanged ("files"), with the paths and flags of each.
class RecordingObserver : public TPathObserver {
public:
    struct Call {
        std::string what;
        std::vector<std::pair<std::string, uint32_t>> events;
    };

    RecordingObserver(bool exclude = false, bool wholeLibrary = false)
        : TPathObserver(exclude, wholeLibrary),
          fQueue(QODispatchQueue::Create("PathObserverTests", QODispatchQueueAttr::Serial())) {
        SetLatency(0.02);
    }
    ~RecordingObserver() override {
        StopAll();
        fQueue->release();
    }

    void InstallCallback() {
        SetCallback([this](const std::vector<Event>& events) {
            Call call{"callback", {}};
            for (const Event& e : events)
                call.events.emplace_back(e.first.c_str(), e.second);
            std::lock_guard lock(fLock);
            fCalls.push_back(std::move(call));
        });
    }
    std::vector<Call> calls() {
        std::lock_guard lock(fLock);
        return fCalls;
    }
    // The flags of a path, or-ed over every FilesChanged call.
    uint32_t FlagsOf(const fs::path& path) {
        uint32_t all = 0;
        for (const Call& c : calls())
            for (const auto& e : c.events)
                if (c.what == "files" && e.first == path.string()) all |= e.second;
        return all;
    }
    bool WaitFor(const fs::path& path, uint32_t flags) {
        return rovantest::SpinMainRunLoopUntil([&] { return (FlagsOf(path) & flags) == flags; }, 30);
    }

protected:
    void FilesChanged(size_t count, const KFFileEventStreamEventFlags* flags,
                      const char* const* paths) override {
        Call call{"files", {}};
        for (size_t i = 0; i < count; ++i)
            call.events.emplace_back(paths[i], flags[i]);
        std::lock_guard lock(fLock);
        fCalls.push_back(std::move(call));
    }
    QODispatchQueue* ObserverQueue() const override { return fQueue; }

private:
    QODispatchQueue* fQueue;
    std::mutex fLock;
    std::vector<Call> fCalls;
};

TEST(PathObserver, TheCountedSetRebuildsTheStreamOnlyWhenItsNodesChange) {
    rovantest::TempDir dir;
    dir.tree({"a/", "b/"});
    const TRENode a = NodeAt(dir / "a"), b = NodeAt(dir / "b");
    RecordingObserver observer;

    observer.StartObserving({});
    observer.StartObserving({TRENode(), TRENode()});
    observer.StopObserving({a});
    EXPECT_TRUE(observer.ObservedNodes().empty());
    EXPECT_EQ(observer.Stream(), nullptr);

    observer.StartObserving({a, TRENode()});
    const KFFileEventStreamRef first = observer.Stream();
    ASSERT_NE(first, nullptr);
    observer.StartObserving({a});
    EXPECT_EQ(observer.Stream(), first) << "a second use is counted only";
    EXPECT_EQ(observer.ObservedNodes().at(a), 2u);
    observer.StopObserving({a, b});
    EXPECT_EQ(observer.Stream(), first) << "one use left, and b was never watched";

    observer.StartObserving({b});
    const KFFileEventStreamRef both = observer.Stream();
    EXPECT_NE(both, nullptr);
    EXPECT_NE(both, first);
    observer.StopObserving({a});
    EXPECT_NE(observer.Stream(), both) << "a left the set";
    EXPECT_EQ(observer.ObservedNodes().size(), 1u);
    // The rebuilt stream watches b alone.
    dir.file("a/x");
    dir.file("b/y");
    EXPECT_TRUE(observer.WaitFor(dir / "b/y", kCreated | kFile));
    EXPECT_EQ(observer.FlagsOf(dir / "a/x"), 0u);

    observer.StopObserving({b});
    EXPECT_TRUE(observer.ObservedNodes().empty());
    EXPECT_EQ(observer.Stream(), nullptr);
}

TEST(PathObserver, ABatchReachesTheCallbackThenFilesChangedInTheStreamsOrderTsan) {
    rovantest::TempDir dir;
    RecordingObserver with, without;
    with.InstallCallback();
    with.StartObserving({NodeAt(dir.path())});
    without.StartObserving({NodeAt(dir.path())});
    dir.file("one");
    dir.file("two");
    dir.file("three");
    ASSERT_TRUE(with.WaitFor(dir / "three", kCreated));
    ASSERT_TRUE(without.WaitFor(dir / "three", kCreated));

    const auto calls = with.calls();
    ASSERT_EQ(calls.size() % 2, 0u);
    std::vector<std::string> paths;
    for (size_t i = 0; i < calls.size(); i += 2) {
        EXPECT_EQ(calls[i].what, "callback");
        EXPECT_EQ(calls[i + 1].what, "files");
        EXPECT_EQ(calls[i].events, calls[i + 1].events) << "the pairs are the stream's arrays";
        for (const auto& e : calls[i].events)
            if (paths.empty() || paths.back() != fs::path(e.first).filename())
                paths.push_back(fs::path(e.first).filename()); // a creation and its write
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"one", "two", "three"}));
    for (const auto& call : without.calls())
        EXPECT_EQ(call.what, "files");
}

TEST(PathObserver, ExclusionsLeaveOutTheUsersPreferencesOrWholeLibraryTsan) {
    // The test process's home is a temporary folder; the library's folders are made for the test.
    const fs::path library = rovantest::TestHome() / "Library";
    const fs::path preferences = library / "Preferences" / "path-observer",
                   caches = library / "Caches" / "path-observer";
    fs::create_directories(preferences);
    fs::create_directories(caches);
    {
        RecordingObserver preferencesOnly(true, false), wholeLibrary(true, true), nothing(false, false);
        for (RecordingObserver* o : {&preferencesOnly, &wholeLibrary, &nothing})
            o->StartObserving({NodeAt(library)});

        std::ofstream(preferences / "p.plist").put('x');
        std::ofstream(caches / "c").put('x');
        for (RecordingObserver* o : {&preferencesOnly, &nothing})
            ASSERT_TRUE(o->WaitFor(caches / "c", kCreated));
        EXPECT_TRUE(nothing.WaitFor(preferences / "p.plist", kCreated));
        rovantest::SpinMainRunLoopFor(0.1);
        EXPECT_EQ(preferencesOnly.FlagsOf(preferences / "p.plist"), 0u);
        EXPECT_EQ(wholeLibrary.FlagsOf(preferences / "p.plist"), 0u);
        EXPECT_EQ(wholeLibrary.FlagsOf(caches / "c"), 0u);
    }
    fs::remove_all(preferences);
    fs::remove_all(caches);
}

TEST(PathObserver, ThisProcesssOwnWritesAreMarkedTsan) {
    rovantest::TempDir dir;
    RecordingObserver observer;
    const TRENode folder = NodeAt(dir.path());
    observer.StartObserving({folder});
    {
        QOAutoreleasePool pool;
        NodeRef made = nullptr;
        ASSERT_EQ(NodeCreateNewFolder(folder.GetNodeRef(), QOSTR("mine"), nullptr, nullptr, &made),
                  kNodeNoErr);
        DisposeNode(made);
    }
    dir.dir("theirs");
    ASSERT_TRUE(observer.WaitFor(dir / "mine", kCreated | kDir | kOwn));
    ASSERT_TRUE(observer.WaitFor(dir / "theirs", kCreated | kDir));
    EXPECT_EQ(observer.FlagsOf(dir / "theirs") & kOwn, 0u);
}

// A watched folder is watched by the bytes of its name, also when they are not valid UTF-8 (the
// escaped text of such a name names nothing on disk), and its own removal is reported as a
// folder's.
TEST(PathObserver, AWatchedFolderIsWatchedByItsBytesAndItsRemovalIsAFolders) {
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"a name of valid UTF-8", "plain"},
        {"a name that is not valid UTF-8", "d\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        const fs::path folder = dir.path() / c.name;
        fs::create_directory(folder);
        NodeRef child = nullptr;
        ASSERT_EQ(
            NodeCopyChildFromRawName(NodeAt(dir.path()).GetNodeRef(), c.name.data(), c.name.size(), &child),
            kNodeNoErr);
        const TRENode node(child, false);
        RecordingObserver observer;
        observer.StartObserving({node});
        ASSERT_NE(observer.Stream(), nullptr);

        std::ofstream(folder / "inside").put('x');
        EXPECT_TRUE(observer.WaitFor(folder / "inside", kCreated | kFile));
        fs::remove(folder / "inside");
        fs::remove(folder);
        EXPECT_TRUE(observer.WaitFor(folder, kRemoved | kDir));
        EXPECT_EQ(observer.FlagsOf(folder) & kFile, 0u);
    }
}

// Ending observation waits for a batch being delivered on another thread, and no batch starts
// afterwards.
TEST(PathObserver, TheDestructorWaitsForARunningDeliveryTsan) {
    rovantest::TempDir dir;
    std::atomic<int> entered{0}, left{0};
    // The base class, on its default queue.
    auto observer = std::make_unique<TPathObserver>(false, false);
    observer->SetLatency(0.02);
    observer->SetCallback([&](const std::vector<TPathObserver::Event>&) {
        ++entered;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++left;
    });
    observer->StartObserving({NodeAt(dir.path())});
    dir.file("first");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return entered.load() > 0; }, 30));
    dir.file("second");
    observer.reset();
    const int after = left.load();
    EXPECT_EQ(after, entered.load()) << "the destructor returned while a delivery ran";
    dir.file("third");
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_EQ(entered.load(), after) << "a delivery started after the end";
}

} // namespace
