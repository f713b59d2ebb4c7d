// The node-keyed per-volume caches, through the item-information cache: routing by key node and
// volume, containers and their purges, memory-pressure ages, invalidation and client updates.

#include "ItemInfo/TInfoExtractorCache.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/NodeEventTestSupport.h"
#include "Nodes/NodeTestSupport.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/RunLoop/QOMemoryPressureSource.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using nodetest::NodeAt;

namespace {

// A record of a node as the extraction leaves it (the cache refreshes its facts).
TInfoExtractorData RecordOf(const TRENode& node) {
    TInfoExtractorData record;
    record.SetNode(node);
    record.SetFileType(TInfoExtractorData::kFileTypeArchive);
    record.SetSInt64ForKey(TInfoExtractorData::kSize, 42);
    return record;
}

// A client that counts its update calls and the nodes they named.
struct CountingClient : INodeKeyCachePerVolumeClient {
    int calls = 0;
    std::multiset<TRENode> named;
    TNodeKeyCachePerVolume<TInfoExtractorData, TInfoExtractorInternalCache>::TUpdateFunction Function() {
        return [this](const TRENodeVector& nodes) {
            EXPECT_TRUE(QOIsMainThread());
            ++calls;
            named.insert(nodes.begin(), nodes.end());
        };
    }
};

// The cache on the node factory's events, with a fake clock set to whole seconds since launch.
class NodeKeyCache : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        QOMemoryPressureSource::SetKernelTriggerEnabled(false);
        fClock = std::make_unique<rovantest::ScopedFakeClock>();
        fCache = MakeShared<TInfoExtractorCache>();
    }
    void TearDown() override {
        fCache->AboutToTearDown();
        fCache.reset();
        Drain();
        fClock.reset();
        QOMemoryPressureSource::SetKernelTriggerEnabled(true);
        NodeFactoryTest::TearDown();
    }

    // Moves the clock to `seconds` after the library's launch (and half a second more, so that
    // the whole seconds read exactly). False when the clock is already past it.
    bool AtSecondsSinceLaunch(uint64_t seconds) {
        const double launch = double(TTime::kMicrosecondsBetweenStartupAndLaunch) / 1e6;
        const double date = launch + double(seconds) + 0.5;
        if (date < fClock->now()) return false;
        fClock->clock().advanceTo(date);
        return TTime::SecondsSinceLaunch() == seconds;
    }

    std::shared_ptr<TInfoExtractorInternalCache> CacheOf(const TRENode& node) {
        return fCache->CacheForVolumeForTesting(node.GetNodeKeyNode().GetVolume());
    }

    rovantest::TempDir fDir;
    std::unique_ptr<rovantest::ScopedFakeClock> fClock;
    std::shared_ptr<TInfoExtractorCache> fCache;
};

} // namespace

TEST_F(NodeKeyCache, RoutingByKeyNodeAndVolume) {
    const nodetest::CustomNodeReleases releases;
    const TRENode file = NodeAt(fDir.file("a.zip", "zip"));
    const TRENode folder = NodeAt(fDir.path());
    auto [placeholder, custom] = TCustomNode::MakeInstance<TEmptyCustomNode>();

    // No key node: nothing stored, nothing found; a node without a volume likewise.
    EXPECT_FALSE(fCache->Add(TRENode(), folder, RecordOf(file)));
    EXPECT_FALSE(fCache->Contains(TRENode()));
    EXPECT_FALSE(fCache->Add(placeholder, folder, RecordOf(file)));
    EXPECT_FALSE(fCache->Contains(placeholder));

    // Without a cache of the volume a retrieval leaves the caller's record alone.
    TInfoExtractorData untouched = RecordOf(file);
    EXPECT_FALSE(fCache->Retrieve(file, folder, untouched));
    EXPECT_EQ(untouched.GetSize(), 42);

    ASSERT_TRUE(fCache->Add(file, folder, RecordOf(file)));
    TInfoExtractorData found;
    EXPECT_TRUE(fCache->Retrieve(file, folder, found));
    EXPECT_EQ(found.Node(), file);
    EXPECT_EQ(found.GetSize(), 42);
    EXPECT_TRUE(found.HasNonVolumeMetaDataForTesting());

    // A retrieval that misses in an existing volume cache clears the record.
    const TRENode other = NodeAt(fDir.file("b.zip", "zip"));
    EXPECT_FALSE(fCache->Retrieve(other, folder, found));
    EXPECT_FALSE(found.Node());
    fCache->Remove({file});
    EXPECT_FALSE(fCache->Contains(file));
}

TEST_F(NodeKeyCache, ContainersDecideWhatThePurgesKeep) {
    const TRENode shown = NodeAt(fDir.dir("shown"));
    const TRENode loose = NodeAt(fDir.file("loose.zip", "z"));
    const TRENode tied = NodeAt(fDir.file("shown/tied.zip", "z"));
    CountingClient client;
    fCache->HandleClientRegistration(&client, client.Function(), true);

    // A record stored under no registered container is found, and goes at the next purge.
    ASSERT_TRUE(fCache->Add(loose, shown, RecordOf(loose)));
    TInfoExtractorData record;
    EXPECT_TRUE(fCache->Retrieve(loose, TRENode(), record));
    fCache->PurgeWhileLocked(172800, false);
    EXPECT_FALSE(fCache->Contains(loose));

    // Added before its container is registered, it is tied to the container by a retrieval, and
    // survives every purge but a forced one while the container is registered.
    ASSERT_TRUE(fCache->Add(tied, shown, RecordOf(tied)));
    fCache->HandleContainerRegistration(&client, shown, true);
    EXPECT_TRUE(fCache->Retrieve(tied, shown, record));
    fCache->PurgeWhileLocked(0, false);
    fCache->MemoryPressureCallback();
    EXPECT_TRUE(fCache->Contains(tied));
    fCache->PurgeWhileLocked(0, true);
    EXPECT_TRUE(fCache->Contains(tied)) << "a registered container is kept even by a forced purge";

    fCache->HandleContainerRegistration(&client, shown, false);
    fCache->HandleClientRegistration(&client, {}, false);
}

TEST_F(NodeKeyCache, AnIdleContainerIsKeptFor172800SecondsByThePeriodicPurge) {
    if (!AtSecondsSinceLaunch(10)) GTEST_SKIP() << "the fake clock starts after this machine's launch + 10 s";
    const TRENode shown = NodeAt(fDir.dir("shown"));
    const TRENode file = NodeAt(fDir.file("shown/a.zip", "z"));
    CountingClient client;
    fCache->HandleClientRegistration(&client, client.Function(), true);
    fCache->HandleContainerRegistration(&client, shown, true);
    ASSERT_TRUE(fCache->Add(file, shown, RecordOf(file)));
    fCache->HandleContainerRegistration(&client, shown, false); // idle from second 10

    const struct {
        uint64_t at;
        bool kept;
    } cases[] = {{10 + 172800, true}, {10 + 172801, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(AtSecondsSinceLaunch(c.at));
        fCache->RunPeriodicPurge();
        EXPECT_EQ(fCache->Contains(file), c.kept) << "at " << c.at;
    }
    EXPECT_FALSE(CacheOf(file)->HasContainerForTesting(shown));
    fCache->HandleClientRegistration(&client, {}, false);
}

TEST_F(NodeKeyCache, ThePeriodicPurgeRunsEvery24HoursOnTheMainThread) {
    if (!AtSecondsSinceLaunch(10)) GTEST_SKIP() << "the fake clock starts after this machine's launch + 10 s";
    // The first purge was posted when the cache was made: a new one from second 10.
    fCache->AboutToTearDown();
    fCache = MakeShared<TInfoExtractorCache>();
    const TRENode loose = NodeAt(fDir.file("loose.zip", "z"));
    ASSERT_TRUE(fCache->Add(loose, TRENode(), RecordOf(loose)));
    rovantest::SpinMainRunLoopFor(24 * 3600 - 1);
    EXPECT_TRUE(fCache->Contains(loose));
    rovantest::SpinMainRunLoopFor(2);
    EXPECT_FALSE(fCache->Contains(loose)) << "a record without container goes at the first purge";
    // And the next one is posted in turn.
    ASSERT_TRUE(fCache->Add(loose, TRENode(), RecordOf(loose)));
    rovantest::SpinMainRunLoopFor(24 * 3600 + 1);
    EXPECT_FALSE(fCache->Contains(loose));
}

TEST_F(NodeKeyCache, MemoryPressureHalvesTheAgeWithin60SecondsAndStartsAgainAfter) {
    if (!AtSecondsSinceLaunch(100))
        GTEST_SKIP() << "the fake clock starts after this machine's launch + 100 s";
    CountingClient client;
    fCache->HandleClientRegistration(&client, client.Function(), true);
    // One record in a container idle from second 100, one in a container idle from 600, one
    // under no container.
    auto storeIdle = [&](const char* name) {
        const TRENode folder = NodeAt(fDir.dir(name));
        const TRENode file = NodeAt(fDir.file(std::string(name) + "/f.zip", "z"));
        fCache->HandleContainerRegistration(&client, folder, true);
        EXPECT_TRUE(fCache->Add(file, folder, RecordOf(file)));
        fCache->HandleContainerRegistration(&client, folder, false);
        return file;
    };
    const TRENode early = storeIdle("early");
    ASSERT_TRUE(AtSecondsSinceLaunch(600));
    const TRENode late = storeIdle("late");
    const TRENode loose = NodeAt(fDir.file("loose.zip", "z"));
    ASSERT_TRUE(fCache->Add(loose, TRENode(), RecordOf(loose)));

    // The first warning, 1000 s after launch, through the monitor: age 1000 s, which no container
    // has been idle for, so only the record without a container goes.
    ASSERT_TRUE(AtSecondsSinceLaunch(1000));
    QOMemoryPressureSource::Simulate(kQOMemoryPressureWarn);
    ASSERT_TRUE(rovantest::WaitUntil([&] { return fCache->MemoryPressureAgeForTesting() != 0; }, 30));
    EXPECT_EQ(fCache->MemoryPressureAgeForTesting(), 1000u);
    EXPECT_FALSE(fCache->Contains(loose));
    EXPECT_TRUE(fCache->Contains(early));
    EXPECT_TRUE(fCache->Contains(late));

    // 30 s later: 500 s, which takes the container idle for 930 s and keeps the one idle for 430.
    ASSERT_TRUE(AtSecondsSinceLaunch(1030));
    fCache->MemoryPressureCallback();
    EXPECT_EQ(fCache->MemoryPressureAgeForTesting(), 500u);
    EXPECT_FALSE(fCache->Contains(early));
    EXPECT_TRUE(fCache->Contains(late));

    // More than 60 s after that the age starts again at min(now, 172800); within 60 s of it, half.
    ASSERT_TRUE(AtSecondsSinceLaunch(1100));
    fCache->MemoryPressureCallback();
    EXPECT_EQ(fCache->MemoryPressureAgeForTesting(), 1100u);
    EXPECT_TRUE(fCache->Contains(late));
    ASSERT_TRUE(AtSecondsSinceLaunch(1159));
    fCache->MemoryPressureCallback();
    EXPECT_EQ(fCache->MemoryPressureAgeForTesting(), 550u);
    EXPECT_FALSE(fCache->Contains(late)) << "idle for 559 s, more than 550";
    fCache->HandleClientRegistration(&client, {}, false);
}

TEST_F(NodeKeyCache, WhichChangesInvalidate) {
    const TRENode file = NodeAt(fDir.file("a.txt", "t"));
    const TRENode archive = NodeAt(fDir.file("a.zip", "PK"));
    const TRENode folder = NodeAt(fDir.dir("folder.zip"));
    const TRENode alias = NodeAt(fDir.symlink("link.zip", fDir.path() / "a.zip"));
    const TRENode volume = file.GetVolume();
    ASSERT_TRUE(volume.IsVolume());
    ASSERT_TRUE(fCache->Add(file, TRENode(), RecordOf(file)));
    auto cache = CacheOf(file);
    ASSERT_TRUE(cache);

    const struct {
        const char* what;
        TRENode node;
        unsigned int property;
        bool invalidates;
    } cases[] = {
        {"free space of a volume", volume, 'frsp', true},
        {"free space of a file", file, 'frsp', false},
        {"modification of a file", file, 'modd', true},
        {"modification of a volume", volume, 'modd', false},
        {"item count", file, 'chct', true},
        {"type identifier", file, 'utid', true},
        {"label", file, 'labl', false},
        {"size of an archive", archive, 'logs', true},
        {"size of a document", file, 'logs', false},
        {"size of a folder named like an archive", folder, 'logs', false},
        {"size of a link to an archive", alias, 'logs', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache->ShouldInvalidateNode(c.node, c.property), c.invalidates) << c.what;
}

TEST_F(NodeKeyCache, AChangeMarksTheRecordStaleAndTellsEachClientOnceLater) {
    const TRENode shown = NodeAt(fDir.dir("shown"));
    const TRENode a = NodeAt(fDir.file("shown/a.zip", "z"));
    const TRENode b = NodeAt(fDir.file("shown/b.zip", "z"));
    const TRENode hidden = NodeAt(fDir.file("shown/.hidden.zip", "z"));
    CountingClient first, second;
    fCache->HandleClientRegistration(&first, first.Function(), true);
    fCache->HandleClientRegistration(&second, second.Function(), true);
    fCache->HandleContainerRegistration(&first, shown, true);
    fCache->HandleContainerRegistration(&second, shown, true);
    for (const TRENode& node : {a, b, hidden})
        ASSERT_TRUE(fCache->Add(node, shown, RecordOf(node)));
    auto cache = CacheOf(a);

    // A hidden file (while hidden files are not shown) invalidates nothing.
    ASSERT_FALSE(RV_TUserDefaults::showAllFiles());
    cache->NodesChanged(shown, {{a, 'modd'}, {b, 'modd'}, {a, 'chct'}, {hidden, 'modd'}, {b, 'labl'}});
    EXPECT_EQ(first.calls, 0) << "never inside the call";
    TInfoExtractorData record;
    ASSERT_TRUE(fCache->Retrieve(a, shown, record));
    EXPECT_TRUE(record.IsStale()) << "a stale record is still returned";
    ASSERT_TRUE(fCache->Retrieve(hidden, shown, record));
    EXPECT_FALSE(record.IsStale());

    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return first.calls > 0 && second.calls > 0; }));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.named, (std::multiset<TRENode>{a, b}));

    // Unregistering a client before its posted call ran cancels the call.
    cache->Invalidate({a});
    fCache->HandleClientRegistration(&first, {}, false);
    rovantest::SpinMainRunLoopUntil([&] { return second.calls == 2; });
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 2);

    fCache->HandleContainerRegistration(&first, shown, false);
    fCache->HandleContainerRegistration(&second, shown, false);
    fCache->HandleClientRegistration(&second, {}, false);
}

TEST_F(NodeKeyCache, AFileChangedByAnotherProgramIsInvalidatedThroughNodeEvents) {
    const TRENode shown = NodeAt(fDir.dir("shown"));
    const fs::path path = fDir.file("shown/a.zip", "z");
    const TRENode file = NodeAt(path);
    CountingClient client;
    fCache->HandleClientRegistration(&client, client.Function(), true);
    fCache->HandleContainerRegistration(&client, shown, true);
    ASSERT_TRUE(fCache->Add(file, shown, RecordOf(file)));

    std::thread writer([&] { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(5)); });
    writer.join();
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        return client.calls > 0;
    }));
    EXPECT_EQ(client.named, (std::multiset<TRENode>{file}));
    fCache->HandleContainerRegistration(&client, shown, false);
    fCache->HandleClientRegistration(&client, {}, false);
}

TEST_F(NodeKeyCache, AnUnmountedVolumeTakesItsRecordsAtOnce) {
    const TRENode file = NodeAt(fDir.file("a.zip", "z"));
    const TRENode volume = file.GetVolume();
    ASSERT_TRUE(fCache->Add(file, TRENode(), RecordOf(file)));
    ASSERT_TRUE(CacheOf(file));
    fCache->NodesGoingAway({file}); // not a volume: nothing goes
    EXPECT_TRUE(fCache->Contains(file));
    fCache->NodesGoingAway({volume});
    EXPECT_FALSE(CacheOf(file));
    EXPECT_FALSE(fCache->Contains(file));
}

TEST_F(NodeKeyCache, RegisteringAgainInvalidatesChangedRecordsAndRemovesGoneOnes) {
    const TRENode shown = NodeAt(fDir.dir("shown"));
    const fs::path changedPath = fDir.file("shown/changed.zip", "z");
    const fs::path gonePath = fDir.file("shown/gone.zip", "z");
    const TRENode changed = NodeAt(changedPath);
    const TRENode gone = NodeAt(gonePath);
    const TRENode same = NodeAt(fDir.file("shown/same.zip", "z"));
    CountingClient client;
    fCache->HandleClientRegistration(&client, client.Function(), true);
    fCache->HandleContainerRegistration(&client, shown, true);
    for (const TRENode& node : {changed, gone, same})
        ASSERT_TRUE(fCache->Add(node, shown, RecordOf(node)));
    fCache->HandleContainerRegistration(&client, shown, false);

    fs::last_write_time(changedPath, fs::last_write_time(changedPath) - std::chrono::hours(5));
    fs::remove(gonePath);
    (void)changed.GetModificationDate(); // the layer reads the new facts on its next stat
    ASSERT_NE(NodeValidate(gone.GetNodeRef()), 0) << "the removed file no longer validates";

    fCache->HandleContainerRegistration(&client, shown, true);
    EXPECT_FALSE(fCache->Contains(gone));
    TInfoExtractorData record;
    ASSERT_TRUE(fCache->Retrieve(changed, shown, record));
    EXPECT_TRUE(record.IsStale());
    ASSERT_TRUE(fCache->Retrieve(same, shown, record));
    EXPECT_FALSE(record.IsStale());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return client.calls > 0; }));
    EXPECT_EQ(client.named, (std::multiset<TRENode>{changed})) << "the removed one goes without notice";

    fCache->HandleContainerRegistration(&client, shown, false);
    fCache->HandleClientRegistration(&client, {}, false);
}

// The process-wide cache exists from its first use after the set-up until the teardown, and the
// teardown itself finalizes it.
TEST(InfoExtractorCacheLifetime, MadeOnFirstUseWhileSetUpAndGoneWithTheTeardown) {
    rovantest::ScopedFakeClock clock;
    ASSERT_FALSE(RovanKitInitialized());
    EXPECT_EQ(TInfoExtractorCache::GlobalInfoExtractorCache(), nullptr);

    RVRovanViewGutsController::initializeCounted();
    const std::shared_ptr<TInfoExtractorCache> first = TInfoExtractorCache::GlobalInfoExtractorCache();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TInfoExtractorCache::GlobalInfoExtractorCache(), first);
    EXPECT_TRUE(first->IsRegisteredForMemoryPressureForTesting());

    // Finalized while still set up: the next use makes a new, empty one.
    rovantest::TempDir dir;
    const TRENode file = NodeAt(dir.file("a.zip", "z"));
    ASSERT_TRUE(first->Add(file, TRENode(), RecordOf(file)));
    TInfoExtractorCache::Finalize();
    EXPECT_FALSE(first->IsRegisteredForMemoryPressureForTesting());
    EXPECT_FALSE(first->Contains(file));
    const std::shared_ptr<TInfoExtractorCache> second = TInfoExtractorCache::GlobalInfoExtractorCache();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->Contains(file));

    RVRovanViewGutsController::finalizeCounted();
    ASSERT_FALSE(RovanKitInitialized());
    EXPECT_FALSE(second->IsRegisteredForMemoryPressureForTesting()) << "the teardown tore it down";
    EXPECT_EQ(TInfoExtractorCache::GlobalInfoExtractorCache(), nullptr);
    rovantest::DrainMainRunLoop();
}
