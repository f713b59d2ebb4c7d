// Item-information extraction as a view uses it: asks on the main thread, records extracted on
// the class queues, stored in the process-wide cache and announced in batches on the main thread.

#include "ItemInfo/TInfoExtractorController.h"

#include "Browser/RVRovanViewGutsController.h"
#include "ItemInfo/TInfoExtractorCache.h"
#include "Nodes/NodeTestSupport.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using rovantest::SpinMainRunLoopUntil;
using rovantest::WaitUntil;

namespace {

// The view's side: every call, with the nodes it named, checked to arrive on the main thread.
class RecordingInfoDelegate : public QOObject, public TInfoExtractorDelegate {
    QO_CLASS(RecordingInfoDelegate, QOObject)
public:
    void invalidateInfoTextForKeyNodes(const TRENodeVector& nodes) override {
        EXPECT_TRUE(QOIsMainThread());
        calls.push_back(nodes);
    }
    std::set<TRENode> Named() const {
        std::set<TRENode> all;
        for (const TRENodeVector& call : calls)
            all.insert(call.begin(), call.end());
        return all;
    }
    std::vector<TRENodeVector> calls;
};

} // namespace

QO_DEFINE_CLASS(RecordingInfoDelegate, QOObject)
QO_METHOD(invalidateInfoTextForKeyNodes, "invalidateInfoTextForKeyNodes:")
QO_ADOPTS(TInfoExtractorDelegate)
QO_END_CLASS

namespace {

void WriteSolidPNG(const fs::path& path, size_t width, size_t height) {
    std::vector<uint8_t> pixels(width * height * 4, 0xFF);
    GXImageRef image =
        GXImageCreateWithPixels(width, height, width * 4, kGXImageAlphaPremultipliedLast, pixels.data());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(GXImageWritePNGToPath(image, path.c_str()), 0);
    GXImageRelease(image);
}

std::string FirstInfoText(const TInfoExtractorData& record) {
    return record.InfoStrings().empty() ? "(none)"
                                        : static_cast<KFStringRef>(*record.InfoStrings().begin())->utf8();
}

// A placeholder that is never fully formed.
class UnformedNode : public TEmptyCustomNode {
public:
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        return TEmptyCustomNode::NodeIs(mask) & ~NodeKindFlags(kNodeIsFullyFormed);
    }
};

// A node standing for a metadata item that is the target of the link it is attached to (a hit of
// a search), attached to a replica of the link.
class LinkHitNode : public TCustomNode {
public:
    explicit LinkHitNode(const TRENode& replica) : TCustomNode(replica) {}
    TRENode GetSource() const override { return ClientNode(); }
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        return (TCustomNode::NodeIs(mask) | kNodeIsSearchHit) & mask;
    }
    TRENode FindChild(const TString&) const override { return TRENode(); }
    TRENode GetParent() const override { return TRENode(); }
    TRENode GetVolume() const override { return TRENode(); }
    TString Name() const override { return TString("hit"); }
    TIconRef Icon(uint32_t, uint32_t, int16_t*, bool) const override { return TIconRef(); }
    bool IconIsFetched() const override { return true; }
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver*, FetchProperties, IterateOver,
                                                     std::atomic<bool>*) const override {
        return nullptr;
    }
};

// A proxy shown in the view in place of the hit.
class HitProxy : public TEmptyCustomNode {
public:
    TRENode source;
    TRENode GetSource() const override { return source; }
};

// The library set up (so the cache exists), a folder of the test's, and a controller on a
// recording delegate.
class InfoExtraction : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fDelegate = AdoptQORef(new RecordingInfoDelegate);
        fController = TInfoExtractorController::MakeInstance(fDelegate.get());
        fFolder = NodeAt(fDir.path());
    }
    void TearDown() override {
        fController.reset();
        RVRovanViewGutsController::finalizeCounted();
        rovantest::DrainMainRunLoop();
    }

    TRENode Image(const std::string& name, size_t width = 40, size_t height = 30) {
        WriteSolidPNG(fDir.path() / name, width, height);
        return NodeAt(fDir.path() / name);
    }
    // Waits until the worker has nothing queued and no class queue left.
    bool WorkerIsDrained() {
        return WaitUntil(
            [&] {
                auto worker = fController->WorkerForTesting();
                return !worker ||
                       (worker->MainQueueCountForTesting() == 0 && worker->ClassQueueCountForTesting() == 0);
            },
            30);
    }

    rovantest::TempDir fDir;
    TQORef<RecordingInfoDelegate> fDelegate;
    std::shared_ptr<TInfoExtractorController> fController;
    TRENode fFolder;
};

} // namespace

TEST_F(InfoExtraction, AViewAsksIsToldOnceAndThenFindsTheRecords) {
    const TRENode a = Image("a.png"), b = Image("b.png", 64, 48);
    const TRENode text = NodeAt(fDir.file("notes.txt", "words"));
    fController->RegisterContainerWithInfoCache(fFolder);
    TInfoExtractorData record;
    for (const TRENode& node : {a, b, text})
        EXPECT_FALSE(fController->GetOrCreateInfo(node, fFolder, record, false));
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fDelegate->Named().size() == 2; }));
    EXPECT_EQ(fDelegate->Named(), (std::set<TRENode>{a, b}));

    ASSERT_TRUE(fController->GetOrCreateInfo(a, fFolder, record, false));
    EXPECT_EQ(FirstInfoText(record), "40 × 30");
    ASSERT_TRUE(fController->GetOrCreateInfo(b, fFolder, record, false));
    EXPECT_EQ(FirstInfoText(record), "64 × 48");
    EXPECT_FALSE(record.IsStale());

    // A document has no info line: nothing is cached, and it is asked again every time. (A new
    // worker, so that its main loop waits at the gate rather than inside a pass.)
    ASSERT_TRUE(WorkerIsDrained());
    fController->Quit();
    {
        std::lock_guard<std::mutex> held(TInfoExtractorThread::MainPassGateForTesting());
        EXPECT_FALSE(fController->GetOrCreateInfo(text, fFolder, record, false));
        auto worker = fController->WorkerForTesting();
        ASSERT_TRUE(worker);
        EXPECT_EQ(worker->MainQueueCountForTesting(), 1u);
    }
    fController->UnregisterContainerWithInfoCache(fFolder);
}

TEST_F(InfoExtraction, TwoAsksForOneNode) {
    const TRENode a = Image("a.png");
    TInfoExtractorData record;
    // Both still in the main queue: two requests.
    {
        std::lock_guard<std::mutex> held(TInfoExtractorThread::MainPassGateForTesting());
        fController->GetOrCreateInfo(a, fFolder, record, false);
        fController->GetOrCreateInfo(a, fFolder, record, false);
        EXPECT_EQ(fController->WorkerForTesting()->MainQueueCountForTesting(), 2u);
    }
    ASSERT_TRUE(WorkerIsDrained());
    fController->Quit();
    // The first already moved to its class queue: one.
    const TRENode b = Image("b.png");
    {
        std::lock_guard<std::mutex> held(TInfoExtractorThread::ClassStepGateForTesting());
        fController->GetOrCreateInfo(b, TRENode(), record, false);
        auto worker = fController->WorkerForTesting();
        ASSERT_TRUE(worker);
        ASSERT_TRUE(WaitUntil([&] { return worker->ClassQueueCountForTesting() == 1; }, 30));
        fController->GetOrCreateInfo(b, TRENode(), record, false);
        EXPECT_EQ(worker->MainQueueCountForTesting(), 0u);
        EXPECT_EQ(worker->ClassQueueCountForTesting(), 1u);
    }
}

TEST_F(InfoExtraction, ABurstIsHeldFor1MillisecondPerRequestOrUntilItsQueueRunsDry) {
    rovantest::ScopedFakeClock clock;
    for (int i = 0; i < 200; ++i)
        fs::create_directory(fDir.path() / ("f" + std::to_string(i)));
    const struct {
        const char* what;
        double advance; // seconds the clock moves before the first result
        std::vector<size_t> calls;
    } cases[] = {
        {"the clock still: one call when the queue runs dry", 0, {200}},
        {"250 ms on: the first result at once, the rest when the queue runs dry", 0.25, {1, 199}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fController->Quit();
        fDelegate->calls.clear();
        auto cache = TInfoExtractorCache::GlobalInfoExtractorCache();
        cache->Clear();
        TInfoExtractorData record;
        {
            std::lock_guard<std::mutex> classes(TInfoExtractorThread::ClassStepGateForTesting());
            {
                std::lock_guard<std::mutex> passes(TInfoExtractorThread::MainPassGateForTesting());
                for (int i = 0; i < 200; ++i)
                    fController->GetOrCreateInfo(NodeAt(fDir.path() / ("f" + std::to_string(i))), fFolder,
                                                 record, false);
            }
            auto worker = fController->WorkerForTesting();
            ASSERT_TRUE(WaitUntil([&] { return worker->ClassQueueCountForTesting() == 200; }, 30));
            clock.advance(c.advance);
        }
        // Not served meanwhile: the spin helpers would move the fake clock on to the next timer.
        ASSERT_TRUE(WorkerIsDrained());
        ASSERT_TRUE(SpinMainRunLoopUntil([&] {
            size_t named = 0;
            for (const TRENodeVector& call : fDelegate->calls)
                named += call.size();
            return named == 200;
        }));
        std::vector<size_t> sizes;
        for (const TRENodeVector& call : fDelegate->calls)
            sizes.push_back(call.size());
        EXPECT_EQ(sizes, c.calls);
    }
}

TEST_F(InfoExtraction, CancellingDropsWaitingRequestsAndPendingResultsButNotTheCache) {
    const TRENode a = Image("a.png"), b = Image("b.png"), c = Image("c.png");
    TInfoExtractorData record;
    fController->GetOrCreateInfo(c, fFolder, record, false);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fDelegate->Named().count(c); }));
    fController->Quit(); // the next worker's main loop waits at the gate
    {
        std::lock_guard<std::mutex> held(TInfoExtractorThread::MainPassGateForTesting());
        fController->GetOrCreateInfo(a, fFolder, record, false);
        fController->GetOrCreateInfo(b, fFolder, record, false);
        fController->Cancel({a, c});
        EXPECT_EQ(fController->WorkerForTesting()->MainQueueCountForTesting(), 1u);
    }
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fDelegate->Named().count(b); }));
    ASSERT_TRUE(WorkerIsDrained());
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fDelegate->Named(), (std::set<TRENode>{b, c}));
    EXPECT_TRUE(fController->GetOrCreateInfo(c, fFolder, record, false)) << "a stored record stays";
    EXPECT_FALSE(fController->GetOrCreateInfo(a, fFolder, record, true));
}

TEST_F(InfoExtraction, LeavingAContainerEndsTheWorkerAndTheNextAskMakesANewOne) {
    const TRENode a = Image("a.png");
    TInfoExtractorData record;
    fController->RegisterContainerWithInfoCache(fFolder);
    std::shared_ptr<TInfoExtractorThread> first;
    {
        std::lock_guard<std::mutex> held(TInfoExtractorThread::MainPassGateForTesting());
        fController->GetOrCreateInfo(a, fFolder, record, false);
        first = fController->WorkerForTesting();
        ASSERT_TRUE(first);
        fController->UnregisterContainerWithInfoCache(fFolder);
        EXPECT_EQ(fController->WorkerForTesting(), nullptr);
        EXPECT_EQ(first->MainQueueCountForTesting(), 0u);
        first->Enqueue(a, fFolder); // ignored once quit
        EXPECT_EQ(first->MainQueueCountForTesting(), 0u);
    }
    EXPECT_FALSE(SpinMainRunLoopUntil([&] { return !fDelegate->calls.empty(); }, 0.3));
    fController->GetOrCreateInfo(a, fFolder, record, false);
    const auto second = fController->WorkerForTesting();
    EXPECT_TRUE(second && second != first);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fDelegate->Named().count(a); }));
}

TEST_F(InfoExtraction, AStaleRecordIsReturnedAndAskedForAgain) {
    const TRENode a = Image("a.png");
    TInfoExtractorData record;
    fController->RegisterContainerWithInfoCache(fFolder);
    fController->GetOrCreateInfo(a, fFolder, record, false);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fDelegate->Named().count(a); }));
    ASSERT_TRUE(WorkerIsDrained());
    fController->Quit(); // the next worker's main loop waits at the gate
    TInfoExtractorCache::GlobalInfoExtractorCache()->Invalidate({a});
    {
        std::lock_guard<std::mutex> held(TInfoExtractorThread::MainPassGateForTesting());
        EXPECT_TRUE(fController->GetOrCreateInfo(a, fFolder, record, false));
        EXPECT_TRUE(record.IsStale());
        EXPECT_EQ(FirstInfoText(record), "40 × 30");
        EXPECT_EQ(fController->WorkerForTesting()->MainQueueCountForTesting(), 1u);
    }
    // The cache's own notice (the record went stale) and the fresh result both reach the view.
    ASSERT_TRUE(SpinMainRunLoopUntil(
        [&] { return fController->GetOrCreateInfo(a, fFolder, record, true) && !record.IsStale(); }));
    fController->UnregisterContainerWithInfoCache(fFolder);
}

TEST_F(InfoExtraction, ANodeThatIsNotFullyFormedGivesNothing) {
    const nodetest::CustomNodeReleases releases;
    auto [unformed, custom] = TCustomNode::MakeInstance<UnformedNode>();
    TInfoExtractorData record;
    EXPECT_FALSE(fController->GetOrCreateInfo(unformed, fFolder, record, false));
    ASSERT_TRUE(WorkerIsDrained());
    EXPECT_FALSE(SpinMainRunLoopUntil([&] { return !fDelegate->calls.empty(); }, 0.3));
    EXPECT_FALSE(TInfoExtractorCache::GlobalInfoExtractorCache()->Contains(unformed));
    // A node without key node is not even asked for.
    EXPECT_FALSE(fController->GetOrCreateInfo(TRENode(), fFolder, record, false));
}

// A proxy whose information comes from another node than its key: the record is stored under the
// proxy's key, where the view looks it up, so that the view's next redraw finds it instead of
// asking again (and being told again) for ever.
TEST_F(InfoExtraction, AProxyOfAHitFindsItsRecordUnderItsOwnKey) {
    const nodetest::CustomNodeReleases releases;
    const TRENode target = Image("target.png", 80, 60);
    const TRENode link = NodeAt(fDir.symlink("link.png", fDir.path() / "target.png"));
    NodeRef made = nullptr;
    ASSERT_EQ(NodeCreateNewReplicaNode(link.GetNodeRef(), this, &made), 0);
    const TRENode replica(made, false);
    auto [hit, hitNode] = TCustomNode::MakeInstance<LinkHitNode>(replica);
    auto [proxy, proxyNode] = TCustomNode::MakeInstance<HitProxy>();
    proxyNode->source = replica;
    ASSERT_EQ(proxy.GetNodeKeyNode(), link);
    ASSERT_EQ(proxy.GetInfoNode(), target);

    fController->RegisterContainerWithInfoCache(fFolder);
    TInfoExtractorData record;
    EXPECT_FALSE(fController->GetOrCreateInfo(proxy, fFolder, record, false));
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !fDelegate->calls.empty(); }));
    EXPECT_EQ(fDelegate->Named(), (std::set<TRENode>{link}));
    EXPECT_TRUE(fController->GetOrCreateInfo(proxy, fFolder, record, false)) << "found under the proxy's key";
    EXPECT_EQ(FirstInfoText(record), "80 × 60");
    ASSERT_TRUE(WorkerIsDrained());
    EXPECT_FALSE(SpinMainRunLoopUntil([&] { return fDelegate->calls.size() > 1; }, 0.3)) << "told once";
    fController->UnregisterContainerWithInfoCache(fFolder);
    hit = TRENode();
}

// Asks, cancels, container changes and quits from the main thread while the class queues extract
// on theirs, and another program adds files meanwhile.
TEST_F(InfoExtraction, AsksCancelsAndQuitsWhileQueuesRunTsan) {
    std::vector<TRENode> nodes;
    for (int i = 0; i < 30; ++i)
        nodes.push_back(Image("i" + std::to_string(i) + ".png", 8 + i, 8));
    for (int i = 0; i < 30; ++i) {
        fs::create_directory(fDir.path() / ("d" + std::to_string(i)));
        nodes.push_back(NodeAt(fDir.path() / ("d" + std::to_string(i))));
    }
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load() && i < 200; ++i)
            std::ofstream(fDir.path() / ("d" + std::to_string(i % 30)) / ("x" + std::to_string(i))) << "x";
    });
    std::mt19937 random(7);
    TInfoExtractorData record;
    fController->RegisterContainerWithInfoCache(fFolder);
    for (int round = 0; round < 300; ++round) {
        const TRENode& node = nodes[random() % nodes.size()];
        switch (random() % 8) {
        case 0:
            fController->Cancel({node});
            break;
        case 1:
            fController->UnregisterContainerWithInfoCache(fFolder);
            fController->RegisterContainerWithInfoCache(fFolder);
            break;
        default:
            fController->GetOrCreateInfo(node, fFolder, record, false);
        }
        if (round % 20 == 0) rovantest::DrainMainRunLoop();
    }
    stop = true;
    writer.join();
    for (const TRENode& node : nodes)
        fController->GetOrCreateInfo(node, fFolder, record, false);
    EXPECT_TRUE(SpinMainRunLoopUntil([&] {
        for (const TRENode& node : nodes)
            if (!fController->GetOrCreateInfo(node, fFolder, record, true)) return false;
        return true;
    }));
    fController->UnregisterContainerWithInfoCache(fFolder);
}
