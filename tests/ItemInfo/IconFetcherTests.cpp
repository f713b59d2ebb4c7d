// The icon fetcher as a view uses it: started for the items about to be shown, lazy images drawn
// on the main thread that wait a bounded time for the fetch, thumbnails from the preview service
// (a stand-in generator the test answers) stored in the thumbnail cache, and the completion on
// the main thread. Icons that take their time come from folders whose icon making waits at a gate
// the test opens.
#include "ItemInfoFiles.h"
#include "ThumbnailTestSupport.h"

#include "Browser/RVRovanViewGutsController.h"
#include "ItemInfo/TIconFetcher.h"
#include "ItemInfo/TThumbnailCache.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Nodes/NodeTestSupport.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/RunLoop/QOThread.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using nodetest::NodeAt;
using rovantest::SpinMainRunLoopUntil;
using rovantest::WaitUntil;
using thumbtest::FakeThumbnailGenerator;
using thumbtest::SolidBitmap;

namespace {

// Icon makers wait here until the test opens it.
class Gate {
public:
    void Pass() {
        std::unique_lock lock(fMutex);
        ++fArrived;
        fCondition.wait(lock, [&] { return fOpen; });
    }
    void Open() {
        std::lock_guard lock(fMutex);
        fOpen = true;
        fCondition.notify_all();
    }
    int Arrived() {
        std::lock_guard lock(fMutex);
        return fArrived;
    }

private:
    std::mutex fMutex;
    QOConditionVariable fCondition;
    bool fOpen = false;
    int fArrived = 0;
};

// A folder whose icon is not made yet; making it waits at the gate (when there is one). Like a
// real node it makes none on the main thread while that is forbidden there: it then answers a
// stand-in picture (grey) at once.
class GatedFolder : public TEmptyCustomNode {
public:
    Gate* gate = nullptr;
    bool IconIsFetched() const override { return fMade.load(); }
    TQORef<QOImage> IconImage(uint32_t size, double, bool) const override {
        const QORect all{{0, 0}, {double(size), double(size)}};
        if (QOIsMainThread()) {
            const bool allowed = TRENode::AllowIconFetchingOnMainThread(true);
            TRENode::AllowIconFetchingOnMainThread(allowed);
            if (!allowed && !fMade.load()) return imagetest::SolidImage(all.size, all, 0.5, 0.5, 0.5);
        }
        if (gate) gate->Pass();
        fMade.store(true);
        return imagetest::SolidImage(all.size, all, 0, 0, 1);
    }

private:
    mutable std::atomic<bool> fMade{false};
};

// Draws the image into a square picture of the side.
std::unique_ptr<imagetest::Picture> Drawn(QOImage* image, size_t side) {
    auto picture = std::make_unique<imagetest::Picture>(side, side);
    picture->Draw([&] { image->drawInRect({{0, 0}, {double(side), double(side)}}); });
    return picture;
}

// What the completion was called with.
struct Completions {
    int calls = 0;
    TRENodeVector nodes;
    bool fetcherAlive = false;
    TIconFetcher::Completion Recorder() {
        return [this](std::shared_ptr<TIconFetcher> fetcher, const TRENodeVector& handedOut) {
            EXPECT_TRUE(QOIsMainThread());
            ++calls;
            nodes = handedOut;
            fetcherAlive = fetcher != nullptr;
        };
    }
};

// The library set up (so the thumbnail cache exists) and a folder of the test's.
class IconFetcher : public ::testing::Test {
protected:
    void SetUp() override {
        // Made before the library watches for changes: no late change event of its making marks
        // the thumbnail stored for it stale.
        iteminfotest::WriteWhitePNG(fDir.path() / "tall.png", 60, 120);
        RVRovanViewGutsController::initializeCounted();
        // An earlier teardown in this process finalized the fetchers.
        TIconFetcher::ResetFinalizedForTesting();
        fFolder = NodeAt(fDir.path());
    }
    void TearDown() override {
        fGate.Open();
        RVRovanViewGutsController::finalizeCounted();
        TIconFetcher::ResetFinalizedForTesting();
        rovantest::DrainMainRunLoop();
    }

    // `count` folders whose icons wait at the gate.
    TRENodeVector GatedFolders(size_t count) {
        TRENodeVector nodes;
        for (size_t i = 0; i < count; ++i) {
            auto [node, custom] = TCustomNode::MakeInstance<GatedFolder>();
            custom->gate = &fGate;
            nodes.push_back(node);
        }
        return nodes;
    }
    // Waits until every fetcher is gone (its work ended and its last owner let go).
    static bool AllFetchersGone() {
        return SpinMainRunLoopUntil([] { return TIconFetcher::PendingFetcherCountForTesting() == 0; });
    }

    const nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    TRENode fFolder;
    Gate fGate;
};

TEST_F(IconFetcher, NoNodesMakeNoFetcherAndCallNoCompletion) {
    Completions completions;
    EXPECT_EQ(TIconFetcher::Prefetch({}, fFolder, 32, 1, TIconFetcher::kPlainThumbnails, false, true, false,
                                     completions.Recorder()),
              nullptr);
    EXPECT_EQ(TIconFetcher::PrefetchIconsOnly({}, 16, 1, false, true, completions.Recorder()), nullptr);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(completions.calls, 0);
}

// Which nodes get a lazy image: folders whose icons are not made yet, before and after filtering;
// never a plain file without thumbnails, nor a node the fetcher was not given.
TEST_F(IconFetcher, APlainFileWithIconsOnlyHasNoLazyImage) {
    const TRENode file = NodeAt(fDir.file("notes.txt", "hello"));
    const TRENode other = NodeAt(fDir.file("other.txt", "hello"));
    const TRENodeVector folders = GatedFolders(2);
    Completions completions;
    std::shared_ptr<TIconFetcher> fetcher = TIconFetcher::PrefetchIconsOnly(
        {file, folders[0], folders[1]}, 32, 1, false, false, completions.Recorder());
    ASSERT_NE(fetcher, nullptr);
    EXPECT_EQ(fetcher->BlockingImageForNode(file), nullptr);
    EXPECT_EQ(fetcher->BlockingImageForNode(other), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return fGate.Arrived() == 1; }, 30)); // filtered, the first icon begun
    EXPECT_EQ(fetcher->BlockingImageForNode(file), nullptr);
    QOImage* lazy = fetcher->BlockingImageForNode(folders[1]);
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(lazy->size(), (QOSize{32, 32}));
    fGate.Open();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return completions.calls == 1; }));
    EXPECT_EQ(completions.nodes, (TRENodeVector{folders[1]}));
    EXPECT_EQ(fetcher->IconsMadeForTesting(), 2u);
    // Drawn after the fetch, the folder's own icon.
    std::unique_ptr<imagetest::Picture> picture = Drawn(lazy, 32);
    EXPECT_EQ(picture->At(16, 16).b, 255);
    EXPECT_EQ(picture->At(16, 16).a, 255);
}

// With 10 folders left and icons only, a draw waits 10 × 8 ms + 4 ms; the wait runs out while the
// icons are stuck, and from then on no draw of that fetcher waits and icon making stops.
TEST_F(IconFetcher, TheFirstDrawWaits84MsForTenFoldersAndNoDrawWaitsAfterItRanOut) {
    const TRENodeVector folders = GatedFolders(10);
    Completions completions;
    std::shared_ptr<TIconFetcher> fetcher =
        TIconFetcher::PrefetchIconsOnly(folders, 32, 1, false, false, completions.Recorder());
    ASSERT_TRUE(WaitUntil([&] { return fGate.Arrived() == 1; }, 30));
    QOImage* fifth = fetcher->BlockingImageForNode(folders[4]);
    QOImage* sixth = fetcher->BlockingImageForNode(folders[5]);
    ASSERT_NE(fifth, nullptr);
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(fetcher->WaitCountForTesting(), 0); // asking does not wait, drawing does

    (void)Drawn(fifth, 32);
    EXPECT_EQ(fetcher->WaitBudgetForTesting(), 84000);
    EXPECT_EQ(fetcher->WaitCountForTesting(), 1);
    EXPECT_TRUE(fetcher->TimedOutForTesting());
    EXPECT_FALSE(fetcher->IsDone());

    (void)Drawn(sixth, 32);
    (void)Drawn(fifth, 32);
    EXPECT_EQ(fetcher->WaitCountForTesting(), 1);

    fGate.Open();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return completions.calls == 1; }));
    EXPECT_EQ(fetcher->IconsMadeForTesting(), 1u) << "icons stop at the next node after the time-out";
    EXPECT_EQ(fGate.Arrived(), 1);
    EXPECT_EQ(completions.nodes, (TRENodeVector{folders[4], folders[5]}));
}

// With thumbnails the budget is 12 ms an item plus 4 ms, capped at 300 ms: 100 images give 300 ms.
// When that wait runs out the requests in flight are cancelled and the fetch ends.
TEST_F(IconFetcher, HundredThumbnailsWait300MsThenTheRequestsAreCancelled) {
    FakeThumbnailGenerator generator;
    TRENodeVector images;
    for (int i = 0; i < 100; ++i) {
        const auto path = fDir.path() / ("p" + std::to_string(i) + ".png");
        iteminfotest::WriteWhitePNG(path, 8, 8);
        images.push_back(NodeAt(path));
    }
    ASSERT_TRUE(images[0].MightBeSupportedByOptiv());
    Completions completions;
    std::shared_ptr<TIconFetcher> fetcher = TIconFetcher::Prefetch(
        images, fFolder, 64, 1, TIconFetcher::kPlainThumbnails, false, true, false, completions.Recorder());
    ASSERT_TRUE(WaitUntil([&] { return generator.Pending() == 100; }, 30));
    QOImage* lazy = fetcher->BlockingImageForNode(images[7]);
    ASSERT_NE(lazy, nullptr);
    (void)Drawn(lazy, 64);
    EXPECT_EQ(fetcher->WaitBudgetForTesting(), 300000);
    EXPECT_TRUE(fetcher->TimedOutForTesting());
    EXPECT_EQ(generator.Cancels(), 100);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return completions.calls == 1; }));
    EXPECT_EQ(fetcher->ThumbnailsMadeForTesting(), 0u);
    // Answers after the quit are dropped: nothing is counted or stored.
    generator.AnswerAll(SolidBitmap(8, 8, 255, 0, 0).get());
    EXPECT_EQ(fetcher->ThumbnailsMadeForTesting(), 0u);
    TThumbnailExtractorData record;
    EXPECT_FALSE(TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails)
                     ->Retrieve(images[7], fFolder, record));
}

// A portrait thumbnail of 60 by 120 points in a 64-point square, plain thumbnails: drawn 32 by 64,
// centred, at x 16. The answer is stored in the thumbnail cache under the fetcher's container.
TEST_F(IconFetcher, APortraitThumbnailIsFittedInsideTheSquare) {
    FakeThumbnailGenerator generator;
    const TRENode image = NodeAt(fDir.path() / "tall.png");
    // The view's controller keeps the folder's thumbnails while it shows the folder.
    std::shared_ptr<TThumbnailExtractorController> controller =
        TThumbnailExtractorController::MakeInstance(nullptr, kFIFOQueueStyle, 1);
    controller->RegisterContainerWithThumbnailCache(fFolder);
    Completions completions;
    std::shared_ptr<TIconFetcher> fetcher = TIconFetcher::Prefetch(
        {image}, fFolder, 64, 1, TIconFetcher::kPlainThumbnails, false, false, false, completions.Recorder());
    QOImage* lazy = fetcher->BlockingImageForNode(image);
    ASSERT_NE(lazy, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return generator.Pending() == 1; }, 30));
    generator.AnswerAll(SolidBitmap(60, 120, 255, 0, 0).get());
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return completions.calls == 1; }));
    EXPECT_EQ(fetcher->ThumbnailsMadeForTesting(), 1u);
    EXPECT_EQ(completions.nodes, (TRENodeVector{image}));

    TThumbnailExtractorData record;
    ASSERT_TRUE(TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails)
                    ->Retrieve(image, fFolder, record));
    ASSERT_NE(record.Thumbnail(64, 1), nullptr);
    EXPECT_EQ(record.Thumbnail(64, 1)->size(), (QOSize{60, 120}));
    EXPECT_FALSE(record.IsStale(64, 1));

    std::unique_ptr<imagetest::Picture> picture = Drawn(lazy, 64);
    for (size_t y : {4, 32, 60}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(picture->At(15, y).a, 0);
        EXPECT_EQ(picture->At(48, y).a, 0);
        EXPECT_EQ(picture->At(17, y).a, 255);
        EXPECT_EQ(picture->At(46, y).a, 255);
        EXPECT_EQ(picture->At(32, y).r, 255);
        EXPECT_EQ(picture->At(32, y).g, 0);
    }
    // The remembered picture is drawn again the same way.
    EXPECT_TRUE(Drawn(lazy, 64)->SameAs(*picture));
    controller->UnregisterContainerWithThumbnailCache(fFolder);
}

TEST_F(IconFetcher, AFetcherTornDownBeforeItEndsNeverCallsItsCompletion) {
    const TRENodeVector folders = GatedFolders(3);
    Completions completions;
    std::shared_ptr<TIconFetcher> fetcher =
        TIconFetcher::PrefetchIconsOnly(folders, 32, 1, false, false, completions.Recorder());
    ASSERT_NE(fetcher->BlockingImageForNode(folders[0]), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return fGate.Arrived() == 1; }, 30));
    fetcher->AboutToTearDown();
    EXPECT_TRUE(fetcher->IsDone());
    fetcher.reset();
    fGate.Open();
    ASSERT_TRUE(AllFetchersGone());
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(completions.calls, 0);
    EXPECT_EQ(fGate.Arrived(), 1) << "no icon is made once torn down";
}

// The completion names each node whose lazy image was handed out, once, in the order first asked.
TEST_F(IconFetcher, TheCompletionHasTheHandedOutNodesInTheOrderFirstAsked) {
    const TRENodeVector folders = GatedFolders(5);
    const TRENode file = NodeAt(fDir.file("notes.txt", "hello"));
    TRENodeVector given = folders;
    given.push_back(file);
    Completions completions;
    std::shared_ptr<TIconFetcher> fetcher =
        TIconFetcher::PrefetchIconsOnly(given, 32, 1, false, false, completions.Recorder());
    for (size_t i : {3, 1, 3, 0})
        ASSERT_NE(fetcher->BlockingImageForNode(folders[i]), nullptr);
    EXPECT_EQ(fetcher->BlockingImageForNode(file), nullptr);
    fGate.Open();
    ASSERT_TRUE(WaitUntil([&] { return fetcher->IsDone(); }, 30));
    // Every icon is made now: a node asked for after the end has nothing left to wait for.
    EXPECT_EQ(fetcher->BlockingImageForNode(folders[4]), nullptr);
    // Released by its view before the completion runs: the completion gets no fetcher.
    fetcher.reset();
    ASSERT_TRUE(WaitUntil([] { return TIconFetcher::PendingFetcherCountForTesting() == 0; }, 30));
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return completions.calls == 1; }));
    EXPECT_EQ(completions.nodes, (TRENodeVector{folders[3], folders[1], folders[0]}));
    EXPECT_FALSE(completions.fetcherAlive);
}

// The framework's teardown stops every fetcher and waits for them, at most 5 s on the clock.
TEST_F(IconFetcher, FinalizeWaitsFiveSecondsForAStuckFetcher) {
    rovantest::ScopedFakeClock clock;
    const TRENodeVector folders = GatedFolders(2);
    std::shared_ptr<TIconFetcher> fetcher =
        TIconFetcher::PrefetchIconsOnly(folders, 32, 1, false, false, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return fGate.Arrived() == 1; }, 30));
    std::atomic<bool> returned{false};
    std::atomic<int> teardownThread{0};
    std::thread teardown([&] {
        teardownThread = rovantest::CurrentThreadKernelID();
        TIconFetcher::Finalize();
        returned = true;
    });
    // Inside Finalize, asleep between its polls.
    ASSERT_TRUE(
        WaitUntil([&] { return teardownThread != 0 && rovantest::ThreadIsAsleep(teardownThread); }, 30));
    clock.advance(4.9);
    EXPECT_FALSE(WaitUntil([&] { return returned.load(); }, 0.2));
    clock.advance(0.2);
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }, 30));
    teardown.join();
    // Finalized: the stuck fetcher makes no more icons, and a new lazy image does not wait.
    fGate.Open();
    ASSERT_TRUE(WaitUntil([&] { return fetcher->IsDone(); }, 30));
    EXPECT_EQ(fGate.Arrived(), 1);
}

// The teardown's stop reaches fetchers working on their own queues: they read the flag between
// nodes while the teardown sets it on another thread.
TEST_F(IconFetcher, FinalizeStopsFetchersWorkingOnTheirQueuesTsan) {
    std::vector<std::shared_ptr<TIconFetcher>> fetchers;
    for (int i = 0; i < 3; ++i)
        fetchers.push_back(TIconFetcher::PrefetchIconsOnly(GatedFolders(4), 32, 1, false, false, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return fGate.Arrived() == 3; }, 30)); // each at its first icon
    fetchers.clear();
    std::atomic<int> teardownThread{0};
    std::atomic<bool> returned{false};
    std::thread teardown([&] {
        teardownThread = rovantest::CurrentThreadKernelID();
        TIconFetcher::Finalize();
        returned = true;
    });
    ASSERT_TRUE(
        WaitUntil([&] { return teardownThread != 0 && rovantest::ThreadIsAsleep(teardownThread); }, 30));
    fGate.Open();
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }, 30));
    teardown.join();
    EXPECT_EQ(TIconFetcher::PendingFetcherCountForTesting(), 0);
    EXPECT_EQ(fGate.Arrived(), 3) << "no fetcher made another icon";
}

} // namespace
