// The cache of standard folders: a folder is asked of the platform once and kept until it is
// renamed or deleted (by another program, while it is cached) or stops validating; a "not found"
// is asked once more after the platform's folder cache is invalidated; the counted teardown drops
// the cache; and lookups on eight threads while the cached folder is renamed.
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TFindFolder.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSInternal.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

using namespace nodetest;

namespace {

namespace fs = std::filesystem;

// The platform lookups of the caches type ('flnt'), and how many of the next ones answer -43.
std::atomic<int> gCacheLookups{0};
std::atomic<int> gNotFoundAnswers{0};

bool CountingHook(int16_t, OSType type, OSStatus* status) {
    if (type != kNodeFolderCaches && type != kNodeFolderApplicationSupport) return false;
    gCacheLookups.fetch_add(1);
    if (gNotFoundAnswers.load() > 0) {
        gNotFoundAnswers.fetch_sub(1);
        *status = kNodeNotFoundErr;
        return true;
    }
    return false;
}

class FindFolderTest : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        TFindFolder::Finalize();
        gCacheLookups = 0;
        gNotFoundAnswers = 0;
        ns::SetFindFolderHookForTesting(&CountingHook);
    }
    void TearDown() override {
        ns::SetFindFolderHookForTesting(nullptr);
        TFindFolder::Finalize();
        InvalidateFolderDescriptorCache(0, 0);
        NodeEventsTest::TearDown();
    }
    rovantest::TempDir fDir{"find-folder"};
    const fs::path fCache = fDir.dir("cache");
    rovantest::ScopedEnv fEnv{
        {{"XDG_CACHE_HOME", fCache.string()}, {"XDG_DATA_DIRS", fDir.dir("data").string()}}};
};

TEST_F(FindFolderTest, EachDomainAndTypeIsAskedOnceAndKept) {
    struct Case {
        int16_t domain;
        fs::path path;
    } const cases[] = {{kNodeUserDomain, fCache}, {kNodeLocalDomain, fDir.path() / "data"}};
    InvalidateFolderDescriptorCache(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        const OSType type = c.domain == kNodeUserDomain ? kNodeFolderCaches : kNodeFolderApplicationSupport;
        gCacheLookups = 0;
        const TRENode first = TFindFolder::FindFolder(c.domain, type, false);
        EXPECT_EQ(first, NodeAt(c.path.c_str()));
        EXPECT_EQ(TFindFolder::FindFolder(c.domain, type, false), first);
        EXPECT_EQ(gCacheLookups.load(), 1);
    }
    // The user's domain is FindUserFolder's; the factory's caches folder comes from the cache.
    gCacheLookups = 0;
    EXPECT_EQ(TFindFolder::FindUserFolder(kNodeFolderCaches, true), NodeAt(fCache.c_str()));
    EXPECT_EQ(gCacheLookups.load(), 0);
}

TEST_F(FindFolderTest, ARenameOrDeletionByAnotherProgramMakesTheNextLookupAskAgain) {
    const TRENode first = TFindFolder::FindUserFolder(kNodeFolderCaches, true);
    ASSERT_EQ(first, NodeAt(fCache.c_str()));
    ASSERT_EQ(gCacheLookups.load(), 1);
    // Another program renames the folder; the lookup with `create` then makes a new one.
    std::thread([&] { fs::rename(fCache, fDir.path() / "renamed"); }).join();
    TRENode next;
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        next = TFindFolder::FindUserFolder(kNodeFolderCaches, true);
        return gCacheLookups.load() > 1;
    }));
    EXPECT_EQ(gCacheLookups.load(), 2) << "asked again once, then kept";
    EXPECT_EQ(next, NodeAt(fCache.c_str()));
    EXPECT_TRUE(fs::is_directory(fCache));

    // Deleted this time.
    std::thread([&] { fs::remove(fCache); }).join();
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        TFindFolder::FindUserFolder(kNodeFolderCaches, false);
        return gCacheLookups.load() > 2;
    }));
    EXPECT_FALSE(TFindFolder::FindUserFolder(kNodeFolderCaches, false)) << "nothing found, nothing kept";
}

TEST_F(FindFolderTest, OnlyANameChangeOfTheCachedFolderTakesItOut) {
    const TRENode cached = TFindFolder::FindUserFolder(kNodeFolderCaches, true);
    ASSERT_TRUE(cached);
    struct Case {
        unsigned int property;
        int lookupsAfter;
    } const cases[] = {{'icon', 1}, {'modd', 1}, {'pnam', 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Code(c.property));
        TNodeEventHandler::SendNodeEvent(TNodeEvent(cached, cached, kNodeEventChanged, c.property));
        Drain();
        EXPECT_EQ(TFindFolder::FindUserFolder(kNodeFolderCaches, true), cached)
            << "the folder itself is unchanged";
        EXPECT_EQ(gCacheLookups.load(), c.lookupsAfter);
    }
}

TEST_F(FindFolderTest, NotFoundIsAskedOnceMoreAfterTheInvalidation) {
    struct Case {
        int16_t domain;
        OSType type;
        int notFound; // how many lookups the hook answers -43
        bool found;
        int lookups;
    } const cases[] = {
        {kNodeUserDomain, kNodeFolderCaches, 1, true, 2},
        {kNodeUserDomain, kNodeFolderCaches, 2, false, 2},
        {kNodeLocalDomain, kNodeFolderApplicationSupport, 1, true, 2},
        {kNodeLocalDomain, kNodeFolderApplicationSupport, 5, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.domain) + " " + std::to_string(c.notFound));
        TFindFolder::Finalize();
        gCacheLookups = 0;
        gNotFoundAnswers = c.notFound;
        const int invalidations = ns::FolderCacheInvalidationsForTesting();
        EXPECT_EQ(bool(TFindFolder::FindFolder(c.domain, c.type, true)), c.found);
        EXPECT_EQ(gCacheLookups.load(), c.lookups);
        EXPECT_EQ(ns::FolderCacheInvalidationsForTesting(), invalidations + 1);
        gNotFoundAnswers = 0;
        // Nothing was kept of a folder not found: the next lookup asks again.
        const int before = gCacheLookups.load();
        EXPECT_TRUE(TFindFolder::FindFolder(c.domain, c.type, true));
        EXPECT_EQ(gCacheLookups.load(), before + (c.found ? 0 : 1));
    }
}

TEST_F(FindFolderTest, TheLastTeardownDropsTheCache) {
    // The counted set-up starts and ends the node layer's event handling itself.
    TMainEventHandler::ShutDownNodeEventHandling();
    RVRovanViewGutsController::initializeCounted();
    EXPECT_EQ(TRENodeFactory::CachesTemporaryFolder(), NodeAt(fCache.c_str()));
    EXPECT_EQ(gCacheLookups.load(), 1);
    RVRovanViewGutsController::finalizeCounted();
    TMainEventHandler::SetUpNodeEventHandling();
    gCacheLookups = 0;
    EXPECT_TRUE(TFindFolder::FindUserFolder(kNodeFolderCaches, false));
    EXPECT_EQ(gCacheLookups.load(), 1) << "a lookup after the teardown asks the platform";
}

TEST_F(FindFolderTest, EightThreadsLookUpWhileTheFolderIsRenamedTsan) {
    ASSERT_TRUE(TFindFolder::FindUserFolder(kNodeFolderCaches, true));
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            while (!stop.load()) {
                const TRENode found = TFindFolder::FindUserFolder(kNodeFolderCaches, i % 2 == 0);
                if (found) {
                    EXPECT_TRUE(found.IsContainer());
                    answers.fetch_add(1);
                }
            }
        });
    // Another program renames the folder each time a lookup has made it again, while the main
    // thread delivers the library's events, which take the cache out.
    std::atomic<int> renames{0};
    std::thread renamer([&] {
        for (int i = 0; i < 20 && !stop.load(); ++i) {
            while (!fs::is_directory(fCache) && !stop.load())
                std::this_thread::yield();
            std::error_code ignored;
            fs::rename(fCache, fDir.path() / ("renamed" + std::to_string(i)), ignored);
            if (!ignored) renames.fetch_add(1);
        }
    });
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        return renames.load() == 20 && answers.load() > 100;
    }));
    // Each rename but the last waited for a lookup to make the folder again, after the first
    // lookup: at least 20 asks (the last rename's may still be to come).
    EXPECT_GE(gCacheLookups.load(), 20) << "each renamed folder was asked for again";
    stop = true;
    renamer.join();
    for (std::thread& t : threads)
        t.join();
    // Once the events of the last renames are in, the folder the cache answers is the one that
    // exists (made again by the lookup when the last rename took it away).
    TRENode found;
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        Drain();
        found = TFindFolder::FindUserFolder(kNodeFolderCaches, true);
        return found && found == NodeAt(fCache.c_str());
    })) << (found ? "another folder" : "no folder");
}

} // namespace
