// The browser view controller's thumbnails and icons: the containers it registers with the
// thumbnail cache, the thumbnail size it asks for, the order of a row's image sources, the zoom
// and drag images, the drag images of a drop in progress, the icon prefetches, and what is left
// once the thumbnail controller is released at tear-down.
#include "ItemInfo/TIconFetcher.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "tests/Browser/BrowserViewControllerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;
using namespace bvctest;

namespace {

// Records the drag-image refreshes of a drop.
class IconsController : public TestBrowserViewController {
    QO_CLASS(IconsController, TestBrowserViewController)
public:
    void updateDraggingItemsForDrag_dropTargetView_nodesToUpdate(
        QODraggingInfo* info, QOView* view, const std::unordered_set<TRENode>* nodes) override {
        fDragUpdates.push_back(nodes ? *nodes : std::unordered_set<TRENode>{});
        fDragViews.push_back(view);
        (void)info;
    }
    std::vector<std::unordered_set<TRENode>> fDragUpdates;
    std::vector<QOView*> fDragViews;
};

QO_DEFINE_CLASS(IconsController, TestBrowserViewController)
QO_END_CLASS

// A drop of the given nodes.
class TestDrop : public TDropOperation {
public:
    explicit TestDrop(TRENodeVector nodes) : fNodes(std::move(nodes)) {}
    TRENodeVector AllNodes() const override { return fNodes; }

private:
    TRENodeVector fNodes;
};

class BrowserIconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fRoot = fs::canonical(fDir.path());
        fFolder = nodetest::NodeAt(fRoot);
        a = nodetest::NodeAt(fDir.dir("A"));
        b = nodetest::NodeAt(fDir.dir("B"));
        c = nodetest::NodeAt(fDir.dir("C"));
        file = nodetest::NodeAt(fDir.file("note.txt", "hello"));
        fContainer = MakeContainer(fFolder);
        auto* made = new IconsController;
        fController = AdoptQORef(
            static_cast<IconsController*>(made->initWithTargetPath_containerLayoutManager_containerController(
                {fFolder}, nullptr, fContainer.get())));
        (void)fController->view();
    }
    void TearDown() override {
        RV_TDragAndDrop::SetCurrentDropOperationForTesting(nullptr);
        NodeEndInlineProgress(file.GetNodeRef());
        bvctest::TearDown(fController.get(), nullptr);
        fController = nullptr;
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
    }
    int Registrations(const TRENode& node) {
        return fController->thumbnailController()->RegistrationCount(node);
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder, a, b, c, file;
    TQORef<TestContainer> fContainer;
    TQORef<IconsController> fController;
};

TEST_F(BrowserIconsTest, PreviewsRegisterAndUnregisterEveryOpenContainer) {
    IconsController* controller = fController.get();
    TThumbnailExtractorController* thumbnails = controller->thumbnailController();
    ASSERT_NE(thumbnails, nullptr);
    // Previews off: opening registers nothing and nothing is prefetched but icons.
    controller->openContainers({a, b});
    EXPECT_EQ(thumbnails->RegisteredContainerCount(), 0u);
    EXPECT_EQ(controller->thumbnailTypeToPrefetch(), TIconFetcher::kIconsOnly);

    controller->setShowIconPreview(true);
    EXPECT_EQ(Registrations(a), 1);
    EXPECT_EQ(Registrations(b), 1);
    controller->setShowIconPreview(true); // unchanged: nothing registered twice
    EXPECT_EQ(Registrations(a), 1);
    // A container opened while previews are on is registered at its first open only.
    controller->openContainers({c, c});
    EXPECT_EQ(Registrations(c), 1);
    // Preference 35 has no stored key: thumbnails are always framed like icons.
    EXPECT_TRUE(controller->fetchIconifiedThumbnails());
    EXPECT_EQ(controller->thumbnailTypeToPrefetch(), TIconFetcher::kIconModeThumbnails);

    controller->setShowIconPreview(false);
    EXPECT_EQ(thumbnails->RegisteredContainerCount(), 0u);

    // While the first settings are applied, the switch registers nothing.
    controller->setInitialConfigInProgress(true);
    controller->setShowIconPreview(true);
    EXPECT_EQ(thumbnails->RegisteredContainerCount(), 0u);
    controller->setInitialConfigInProgress(false);
    // The last close of a container unregisters it.
    controller->setShowIconPreview(false);
    controller->setShowIconPreview(true);
    EXPECT_EQ(Registrations(c), 1);
    controller->closeContainers({c});
    EXPECT_EQ(Registrations(c), 1); // opened twice, closed once
    controller->closeContainers({c});
    EXPECT_EQ(Registrations(c), 0);
}

TEST_F(BrowserIconsTest, TheThumbnailSizeFollowsOnlyAChangedIconSize) {
    // A thumbnail size no icon size gives: still there afterwards means no call was made.
    constexpr uint32_t kUntouched = 300;
    struct Case {
        double size;
        uint32_t thumbnailSize; // kUntouched: SetThumbnailSize not called
    } cases[] = {
        {64, kUntouched},   // the size already held
        {64.5, kUntouched}, // stored as 64: nothing changed
        {65.9, 68},         // stored as 65, made a multiple of 4 by the thumbnail side
        {15.9, 16},         {600, 512}, {600, kUntouched},
    };
    fController->setIconSize(64);
    ASSERT_EQ(fController->thumbnailController()->ThumbnailSize(), 64u);
    double previous = 64;
    for (const Case& k : cases) {
        fController->thumbnailController()->SetThumbnailSize(kUntouched);
        fController->setIconSize(k.size);
        EXPECT_EQ(fController->thumbnailController()->ThumbnailSize(), k.thumbnailSize)
            << previous << " -> " << k.size;
        previous = k.size;
    }
}

TEST_F(BrowserIconsTest, ARowShowsItsProgressImageFirstElseTheNodesIcon) {
    IconsController* controller = fController.get();
    controller->setIconSize(64);
    controller->setShowIconPreview(true);
    TThumbnailExtractorController* thumbnails = controller->thumbnailController();
    const uint64_t requests = thumbnails->ThumbnailRequestCount();

    QOImage* icon = controller->iconImageForNode(file);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QOMakeSize(64, 64));
    // With previews on the thumbnail was asked for before the node's icon was used.
    EXPECT_EQ(thumbnails->ThumbnailRequestCount(), requests + 1);

    TQORef<QOImage> progress = AdoptQORef((new QOImage)->initWithSize(QOMakeSize(16, 16)));
    ASSERT_EQ(NodeBeginInlineProgress(file.GetNodeRef(),
                                      QODictionary::dictionaryWithPairs({
                                          {kNodeInlineProgressStateKey, QONumber::numberWithInt(2)},
                                          {kNodeInlineProgressImageKey, progress.get()},
                                      })),
              kNodeNoErr);
    QOImage* shown = controller->iconImageForNode(file);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QOMakeSize(64, 64));
    EXPECT_EQ(progress->size(), QOMakeSize(16, 16)); // the node's own image is left as it is
    // Nothing else was consulted.
    EXPECT_EQ(thumbnails->ThumbnailRequestCount(), requests + 1);
}

TEST_F(BrowserIconsTest, ZoomAndDragImagesWithoutThumbnails) {
    IconsController* controller = fController.get();
    controller->setIconSize(48);
    for (bool previews : {false, true}) {
        controller->setShowIconPreview(previews);
        QORect rect = QOMakeRect(10, 20, 30, 40);
        EXPECT_EQ(controller->zoomImageForNode_contentRect(file, &rect), nullptr) << previews;
        EXPECT_EQ(rect, QOMakeRect(10, 20, 0, 0)) << previews; // origin kept, size zero
    }
    EXPECT_EQ(controller->dragFlockIconImageForNode_atIconSize_inView(TRENode(), 32, nullptr), nullptr);
    QOImage* dragImage = controller->dragFlockIconImageForNode_atIconSize_inView(file, 32.5, nullptr);
    ASSERT_NE(dragImage, nullptr);
    EXPECT_EQ(dragImage->size(), QOMakeSize(32.5, 32.5));
}

TEST_F(BrowserIconsTest, OnlyDraggedNodesOfADropInProgressGetTheirDragImagesRefreshed) {
    IconsController* controller = fController.get();
    struct Case {
        const char* what;
        bool previews;
        bool drop;
        TRENodeVector invalidated;
        std::unordered_set<TRENode> refreshed; // empty: no refresh
    } cases[] = {
        {"no drop in progress", true, false, {a, b}, {}},
        {"previews off", false, true, {a, b}, {}},
        {"nothing invalidated", true, true, {}, {}},
        {"no dragged node among them", true, true, {c}, {}},
        {"the dragged ones among them", true, true, {a, b, c}, {a, b}},
    };
    for (const Case& k : cases) {
        controller->fDragUpdates.clear();
        controller->setShowIconPreview(k.previews);
        RV_TDragAndDrop::SetCurrentDropOperationForTesting(
            k.drop ? std::make_shared<TestDrop>(TRENodeVector{b, a}) : nullptr);
        controller->invalidateThumbnailForKeyNodes(k.invalidated);
        if (k.refreshed.empty()) {
            EXPECT_TRUE(controller->fDragUpdates.empty()) << k.what;
        } else {
            ASSERT_EQ(controller->fDragUpdates.size(), 1u) << k.what;
            EXPECT_EQ(controller->fDragUpdates[0], k.refreshed) << k.what;
            EXPECT_EQ(controller->fDragViews[0], controller->browserView()) << k.what;
        }
    }
    // A result that is no search hit is not refreshed through the search path.
    controller->fDragUpdates.clear();
    controller->updateQueryHitPreviewForNode(a);
    EXPECT_TRUE(controller->fDragUpdates.empty());
}

TEST_F(BrowserIconsTest, PendingIconFetchersAreKeptInStartOrderAndToldWhenDropped) {
    IconsController* controller = fController.get();
    // Fetchers not started, of a plain file (never prefetched as an icon).
    std::shared_ptr<TIconFetcher> first = TIconFetcher::MakeInstance(
        {file}, TRENode(), 32, 1, TIconFetcher::kIconsOnly, false, false, false, nullptr);
    std::shared_ptr<TIconFetcher> second = TIconFetcher::MakeInstance(
        {file}, TRENode(), 32, 1, TIconFetcher::kIconsOnly, false, false, false, nullptr);
    controller->addPendingIconFetcher(nullptr);
    controller->addPendingIconFetcher(first);
    controller->addPendingIconFetcher(second);
    controller->addPendingIconFetcher(first);
    EXPECT_EQ(controller->pendingIconFetchers().size(), 3u);
    controller->removePendingIconFetcher(first); // its first occurrence
    ASSERT_EQ(controller->pendingIconFetchers().size(), 2u);
    EXPECT_EQ(controller->pendingIconFetchers()[0], second);
    EXPECT_EQ(controller->pendingIconFetchers()[1], first);
    EXPECT_TRUE(first->IsDone());
    EXPECT_FALSE(second->IsDone());
    // A fetcher that does not cover the node leaves the row to the node's icon.
    EXPECT_NE(controller->iconImageForNode(file), nullptr);
    // Tear-down tells the rest.
    controller->closeTarget();
    controller->aboutToTearDown();
    EXPECT_TRUE(second->IsDone());
    EXPECT_TRUE(controller->pendingIconFetchers().empty());
}

TEST_F(BrowserIconsTest, AfterTearDownARedrawGetsTheNodesIconAndNothingReachesTheReleasedController) {
    IconsController* controller = fController.get();
    controller->setIconSize(32);
    controller->setShowIconPreview(true);
    controller->openContainers({a});
    controller->closeTarget();
    controller->aboutToTearDown();
    ASSERT_EQ(controller->thumbnailController(), nullptr);

    // A redraw between tear-down and the view's removal.
    TThumbnailExtractorData data;
    EXPECT_FALSE(controller->getThumbnailExtractorData_forNode(data, file));
    EXPECT_FALSE(controller->waitingForThumbnailForNode(file));
    QOImage* icon = controller->iconImageForNode(file);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QOMakeSize(32, 32));
    QORect rect = QOMakeRect(1, 2, 3, 4);
    EXPECT_EQ(controller->zoomImageForNode_contentRect(file, &rect), nullptr);
    EXPECT_EQ(rect, QOMakeRect(1, 2, 0, 0));
    // The setters and registrations store what they own and call nothing.
    controller->setIconSize(128);
    EXPECT_EQ(controller->iconSize(), 128);
    controller->setShowIconPreview(false);
    controller->setShowIconPreview(true);
    controller->registerContainerWithThumbnailCache(a);
    controller->unregisterContainerWithThumbnailCache(a);
    EXPECT_TRUE(controller->showIconPreview());
}

} // namespace
