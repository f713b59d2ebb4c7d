#include "Browser/RV_RovanURLResolver.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOURL.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using rovantest::SpinMainRunLoopUntil;

QOURL* FileURL(const std::filesystem::path& path) {
    return QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
}

// The library set up for each test, and the resolver's completion notices as they arrive.
class RovanURLResolver : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fResolver = RV_RovanURLResolver::resolver();
        fToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            RVRovanURLResolverResolutionCompletedForURL, nullptr, [this](QONotification* note) {
                fNotices.push_back(TQORef<QOObject>(note->object()));
                EXPECT_FALSE(note->userInfo());
            });
    }
    void TearDown() override {
        QONotificationCenter::defaultCenter()->removeObserver(fToken);
        fResolver = nullptr;
        RVRovanViewGutsController::finalizeCounted();
        EXPECT_TRUE(SpinMainRunLoopUntil([] { return !RovanKitInitialized(); }));
    }
    // Counts the notices for the URL.
    size_t NoticesFor(QOURL* url) const {
        size_t count = 0;
        for (const TQORef<QOObject>& object : fNotices)
            count += object && object->isEqual(url);
        return count;
    }
    // Waits for the URL's n-th notice; false when it does not come within the bound.
    bool WaitForNotice(QOURL* url, size_t n, double seconds = 30.0) {
        return SpinMainRunLoopUntil([&] { return NoticesFor(url) >= n; }, seconds);
    }

    rovantest::TempDir fDir;
    TQORef<RV_RovanURLResolver> fResolver;
    QOObject* fToken = nullptr;
    std::vector<TQORef<QOObject>> fNotices;
};

TEST_F(RovanURLResolver, TwoRequestsWhileResolvingStartOneResolution) {
    QOURL* url = FileURL(fDir.dir("folder"));
    fResolver->resolveURLAsync(url);
    fResolver->resolveURLAsync(url);
    ASSERT_TRUE(WaitForNotice(url, 1));
    EXPECT_FALSE(WaitForNotice(url, 2, 0.2));
    EXPECT_EQ(fResolver->nodeForURL(url), TRENode(url));

    // Once resolved it is answered from the cache: asking again resolves nothing.
    fResolver->resolveURLAsync(url);
    EXPECT_FALSE(WaitForNotice(url, 2, 0.2));
}

TEST_F(RovanURLResolver, AURLWithoutANodeIsAnnouncedOnceAndResolvedAnewLater) {
    const struct {
        const char* name;
        QOURL* url;
    } cases[] = {
        {"missing folder", FileURL(fDir / "missing")},
        {"web address", QOURL::URLWithString(QOSTR("https://example.com/folder/"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.url);
        fResolver->resolveURLAsync(c.url);
        ASSERT_TRUE(WaitForNotice(c.url, 1));
        EXPECT_FALSE(fResolver->nodeForURL(c.url));
        EXPECT_FALSE(WaitForNotice(c.url, 2, 0.1));
        // Not kept as resolving or resolved: the next request resolves it again.
        fResolver->resolveURLAsync(c.url);
        EXPECT_TRUE(WaitForNotice(c.url, 2));
    }
    // The folder that was missing resolves once it exists.
    QOURL* later = cases[0].url;
    fDir.dir("missing");
    fResolver->resolveURLAsync(later);
    ASSERT_TRUE(WaitForNotice(later, 3));
    EXPECT_TRUE(fResolver->nodeForURL(later));
}

TEST_F(RovanURLResolver, ACachedNodeWhoseItemWasDeletedIsDropped) {
    const std::filesystem::path path = fDir.dir("gone");
    QOURL* url = FileURL(path);
    fResolver->resolveURLAsync(url);
    ASSERT_TRUE(WaitForNotice(url, 1));
    ASSERT_TRUE(fResolver->nodeForURL(url));

    std::filesystem::remove(path);
    EXPECT_FALSE(fResolver->nodeForURL(url));
    // The entry went with it: a new request resolves again.
    fResolver->resolveURLAsync(url);
    EXPECT_TRUE(WaitForNotice(url, 2));
}

TEST_F(RovanURLResolver, CancellingEmptiesTheCacheAndATornDownResolverAnnouncesNothing) {
    QOURL* url = FileURL(fDir.dir("folder"));
    fResolver->resolveURLAsync(url);
    ASSERT_TRUE(WaitForNotice(url, 1));
    fResolver->cancelResolutions();
    EXPECT_FALSE(fResolver->nodeForURL(url));

    // A completion arriving after the teardown is dropped.
    fResolver->resolveURLAsync(url);
    fResolver->tearDown();
    EXPECT_FALSE(WaitForNotice(url, 2, 0.2));
}

} // namespace
