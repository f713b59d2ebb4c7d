// The main thread's icon guards, and the thumbnail controller's sizes, delegate and registration
// counts.
#include "ItemInfo/StIconFetcherHelper.h"
#include "ItemInfo/StPVIconFetcherHelper.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOURL.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The main thread's permission, read without changing it.
bool MainThreadMayFetch() {
    const bool value = TRENode::AllowIconFetchingOnMainThread(true);
    TRENode::AllowIconFetchingOnMainThread(value);
    return value;
}

TEST(IconGuards, AllowingIsTheMainThreadsAndGuardsRestoreWhatTheyFound) {
    ASSERT_TRUE(MainThreadMayFetch()); // allowed at load
    EXPECT_TRUE(TRENode::AllowIconFetchingOnMainThread(false));
    EXPECT_FALSE(TRENode::AllowIconFetchingOnMainThread(true));

    // Another thread changes nothing and is always answered true.
    bool answered = false;
    std::thread([&] { answered = TRENode::AllowIconFetchingOnMainThread(false); }).join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(MainThreadMayFetch());

    {
        StIconFetcherHelper forbid;
        EXPECT_FALSE(MainThreadMayFetch());
        EXPECT_FALSE(StPVIconFetcherHelper::FetchOnMainThreadAllowed());
        {
            StPVIconFetcherHelper allow;
            EXPECT_TRUE(MainThreadMayFetch());
            EXPECT_TRUE(StPVIconFetcherHelper::FetchOnMainThreadAllowed());
            {
                StIconFetcherHelper forbidAgain;
                EXPECT_FALSE(MainThreadMayFetch());
                // The icon services may still prepare at once: the outer guard lives.
                EXPECT_TRUE(StPVIconFetcherHelper::FetchOnMainThreadAllowed());
            }
            EXPECT_TRUE(MainThreadMayFetch());
        }
        EXPECT_FALSE(MainThreadMayFetch());
        EXPECT_FALSE(StPVIconFetcherHelper::FetchOnMainThreadAllowed());
    }
    EXPECT_TRUE(MainThreadMayFetch());
}

TEST(IconGuards, GuardsOffTheMainThreadLeaveTheMainThreadAlone) {
    StIconFetcherHelper forbid;
    bool allowedWhileAlive = true;
    std::thread([&] {
        StPVIconFetcherHelper allow;
        StIconFetcherHelper forbidToo;
        allowedWhileAlive = StPVIconFetcherHelper::FetchOnMainThreadAllowed();
    }).join();
    EXPECT_FALSE(allowedWhileAlive);
    EXPECT_FALSE(MainThreadMayFetch());
}

// -- Thumbnail stand-ins

class CountingDelegate : public QOObject, public TThumbnailExtractorDelegate {
    QO_CLASS(CountingDelegate, QOObject)
public:
    bool fetchIconifiedThumbnails() override {
        ++calls;
        return true;
    }
    void invalidateThumbnailForKeyNodes(const TRENodeVector&) override { ++calls; }
    TRENode thumbnailTargetNodeForNode(const TRENode& node) override {
        ++calls;
        return node;
    }
    int calls = 0;
};
QO_DEFINE_CLASS(CountingDelegate, QOObject)
QO_METHOD(fetchIconifiedThumbnails, "fetchIconifiedThumbnails")
QO_METHOD(invalidateThumbnailForKeyNodes, "invalidateThumbnailForKeyNodes:")
QO_METHOD(thumbnailTargetNodeForNode, "thumbnailTargetNodeForNode:")
QO_ADOPTS(TThumbnailExtractorDelegate)
QO_END_CLASS

TEST(ThumbnailSizes, AreClampedTo16Through512AndRaisedToAMultipleOf4) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 16},    {15, 16},   {16, 16},   {17, 20},
                                                   {63, 64},   {64, 64},   {65, 68},   {511, 512},
                                                   {512, 512}, {513, 512}, {600, 512}, {~0u, 512}};
    for (auto [size, expected] : cases)
        EXPECT_EQ(TThumbnailExtractor::NormalizeThumbnailSize(size), expected) << size;

    auto controller = TThumbnailExtractorController::MakeInstance(nullptr, kFIFOQueueStyle, 1);
    EXPECT_EQ(controller->ThumbnailSize(), 16u);
    for (auto [size, expected] : cases) {
        controller->SetThumbnailSize(size);
        EXPECT_EQ(controller->ThumbnailSize(), expected) << size;
    }
}

class ThumbnailStandIns : public ::testing::Test {
protected:
    void SetUp() override {
        QOAutoreleasePool pool; // the delegate is held only by the fixture
        fDelegate =
            TQORef<CountingDelegate>(static_cast<CountingDelegate*>((new CountingDelegate)->autorelease()));
        fController = TThumbnailExtractorController::MakeInstance(
            fDelegate.get(), kFIFOQueueStyle,
            TThumbnailExtractorController::kDefaultPerThumbCoalesceCompletionDelay);
        fDir.tree({"a/", "b/", "a/picture.png"});
        fA = Node("a");
        fB = Node("b");
        fPicture = Node("a/picture.png");
    }
    TRENode Node(const char* rel) {
        QOAutoreleasePool pool;
        return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String((fDir / rel).c_str())));
    }

    rovantest::TempDir fDir;
    TQORef<CountingDelegate> fDelegate;
    std::shared_ptr<TThumbnailExtractorController> fController;
    TRENode fA, fB, fPicture;
};

TEST_F(ThumbnailStandIns, TheControllerKeepsItsDelegateWeaklyWithItsOrderAndDelay) {
    EXPECT_EQ(TThumbnailExtractorController::kDefaultPerThumbCoalesceCompletionDelay, 1);
    {
        QOAutoreleasePool pool;
        EXPECT_EQ(fController->Delegate(), fDelegate.get());
    }
    EXPECT_EQ(fController->QueueStyle(), kFIFOQueueStyle);
    EXPECT_EQ(fController->PerThumbCoalesceCompletionDelay(), 1);
    auto lifo = TThumbnailExtractorController::MakeInstance(fDelegate.get(), kFILOQueueStyle, 500);
    EXPECT_EQ(lifo->QueueStyle(), kFILOQueueStyle);
    EXPECT_EQ(lifo->PerThumbCoalesceCompletionDelay(), 500);
    fDelegate = TQORef<CountingDelegate>();
    QOAutoreleasePool pool;
    EXPECT_EQ(fController->Delegate(), nullptr);
}

TEST_F(ThumbnailStandIns, ContainerRegistrationsAreCounted) {
    fController->RegisterContainerWithThumbnailCache(fA);
    fController->RegisterContainerWithThumbnailCache(fA);
    fController->RegisterContainerWithThumbnailCache(fB);
    fController->RegisterContainerWithThumbnailCache(TRENode()); // no container
    EXPECT_EQ(fController->RegistrationCount(fA), 2);
    EXPECT_EQ(fController->RegistrationCount(fB), 1);
    EXPECT_EQ(fController->RegisteredContainerCount(), 2u);

    fController->UnregisterContainerWithThumbnailCache(fA);
    EXPECT_EQ(fController->RegistrationCount(fA), 1);
    fController->UnregisterContainerWithThumbnailCache(fB);
    fController->UnregisterContainerWithThumbnailCache(fB); // not registered any more: nothing
    fController->UnregisterContainerWithThumbnailCache(fPicture);
    EXPECT_EQ(fController->RegistrationCount(fB), 0);
    EXPECT_EQ(fController->RegisteredContainerCount(), 1u);
    fController->RegisterContainerWithThumbnailCache(fB);
    EXPECT_EQ(fController->RegistrationCount(fB), 1);
    EXPECT_EQ(fDelegate->calls, 1); // only asked, once, whether thumbnails are framed as icons
}

} // namespace
