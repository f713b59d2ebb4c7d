// The preview pane's picture: one item's thumbnail, or a tilted stack of up to three, from the
// thumbnail cache through a controller; the icon where a thumbnail is missing unless the row waits
// for it; the tilts that change when the first items of the selection change. Records are put in
// the process-wide cache as the controller's worker would, except on the real stack at the end.
#include "ThumbnailTestSupport.h"

#include "Browser/RVRovanViewGutsController.h"
#include "ItemInfo/RV_TPropertyThumbnailExtractor.h"
#include "ItemInfo/TPreviewUtils.h"
#include "ItemInfo/TThumbnailCache.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Graphics/QOImage.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using nodetest::NodeAt;
using rovantest::SpinMainRunLoopUntil;
using thumbtest::SolidBitmap;
using thumbtest::WriteSolidPNG;

namespace {

// The row: whether it waits, and the nodes it was told to wait for.
class WaitingRow : public QOObject, public TPropertyThumbnailExtractorDelegate {
    QO_CLASS(WaitingRow, QOObject)
public:
    bool wantsToWaitForThumbnails() override { return wants; }
    void waitForThumbnail(const TRENode& node) override { waitedFor.push_back(node); }
    bool wants = false;
    TRENodeVector waitedFor;
};

// The controller's delegate: counts deliveries.
class PaneDelegate : public QOObject, public TThumbnailExtractorDelegate {
    QO_CLASS(PaneDelegate, QOObject)
public:
    bool fetchIconifiedThumbnails() override { return false; }
    void invalidateThumbnailForKeyNodes(const TRENodeVector&) override { ++deliveries; }
    TRENode thumbnailTargetNodeForNode(const TRENode& node) override { return node.GetParent(); }
    int deliveries = 0;
};

} // namespace

QO_DEFINE_CLASS(WaitingRow, QOObject)
QO_METHOD(wantsToWaitForThumbnails, "wantsToWaitForThumbnails")
QO_METHOD(waitForThumbnail, "waitForThumbnail:")
QO_ADOPTS(TPropertyThumbnailExtractorDelegate)
QO_END_CLASS

QO_DEFINE_CLASS(PaneDelegate, QOObject)
QO_METHOD(fetchIconifiedThumbnails, "fetchIconifiedThumbnails")
QO_METHOD(invalidateThumbnailForKeyNodes, "invalidateThumbnailForKeyNodes:")
QO_METHOD(thumbnailTargetNodeForNode, "thumbnailTargetNodeForNode:")
QO_ADOPTS(TThumbnailExtractorDelegate)
QO_END_CLASS

namespace {

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

bool IsColour(const imagetest::Pixel& p, Colour c) {
    return p.a == 255 && std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40;
}

// How many pixels of the image drawn into a 64-point square are of the colour.
int PixelsOfColour(QOImage* image, Colour colour) {
    imagetest::Picture picture(64, 64);
    picture.Draw([&] { image->drawInRect({{0, 0}, {64, 64}}); });
    int count = 0;
    for (size_t y = 0; y < 64; ++y)
        for (size_t x = 0; x < 64; ++x)
            count += IsColour(picture.At(x, y), colour);
    return count;
}

class PropertyThumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        // The files exist before the library watches for changes: no late change event of their
        // making marks a record the test stores stale.
        for (const char* name : {"red", "green", "blue", "fourth", "missing", "blank", "a", "b", "c", "d"})
            WriteSolidPNG(fDir.path() / (std::string(name) + ".png"), 8, 8, 255, 255, 255);
        RVRovanViewGutsController::initializeCounted();
        fTarget = NodeAt(fDir.path());
        fPane = AdoptQORef(new PaneDelegate);
        fRow = AdoptQORef(new WaitingRow);
        fController = TThumbnailExtractorController::MakeInstance(fPane.get(), kFIFOQueueStyle, 500);
        fExtractor = AdoptQORef(
            static_cast<RV_TPropertyThumbnailExtractor*>((new RV_TPropertyThumbnailExtractor)->init()));
        fExtractor->setScaleFactor(1);
        fExtractor->setIconSize(64);
        fExtractor->setThumbnailTargetNode(fTarget);
        fExtractor->setThumbnailController(fController);
        fExtractor->setDelegate(fRow.get());
        RV_TPropertyThumbnailExtractor::ForceStackPreferencesForTesting(1, 0);
    }
    void TearDown() override {
        RV_TPropertyThumbnailExtractor::ForceStackPreferencesForTesting(-1, -1);
        fExtractor = nullptr;
        fController.reset();
        RVRovanViewGutsController::finalizeCounted();
        rovantest::DrainMainRunLoop();
    }

    // One of the image files, its thumbnail at 64 points is in the cache in the colour (none: an entry
    // without image).
    TRENode Thumbnailed(const std::string& name, const Colour* colour) {
        const TRENode node = NodeAt(fDir.path() / name);
        TQORef<RV_TThumbnailImageRep> rep;
        if (colour)
            rep = TPreviewUtils::CreateThumbnailImageRepFromGXImage(
                SolidBitmap(64, 64, colour->r, colour->g, colour->b).get(), 1, true);
        TThumbnailExtractorData record(node, rep.get(), 64, 1);
        TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails)->Add(node, fTarget, record);
        return node;
    }
    // One of the image files, with nothing cached.
    TRENode Unthumbnailed(const std::string& name) { return NodeAt(fDir.path() / name); }

    const nodetest::CustomNodeReleases fReleases;
    // Thumbnails asked for are never made: only what the test puts in the cache exists.
    thumbtest::FakeThumbnailGenerator fGenerator;
    rovantest::TempDir fDir;
    TRENode fTarget;
    TQORef<PaneDelegate> fPane;
    TQORef<WaitingRow> fRow;
    std::shared_ptr<TThumbnailExtractorController> fController;
    TQORef<RV_TPropertyThumbnailExtractor> fExtractor;
};

TEST_F(PropertyThumbnails, OneNodeGivesItsThumbnailItselfNotAStack) {
    const TRENode red = Thumbnailed("red.png", &kRed);
    TQORef<QOImage> value = fExtractor->extractValueFromNodes_partialOk({red}, false);
    ASSERT_TRUE(value);
    TThumbnailExtractorData record;
    ASSERT_TRUE(
        TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails)->Retrieve(red, fTarget, record));
    EXPECT_EQ(value.get(), record.Thumbnail(64, 1));
    EXPECT_TRUE(fExtractor->nodeToImageList().empty());
    EXPECT_TRUE(fRow->waitedFor.empty());
}

TEST_F(PropertyThumbnails, WithoutTheStackPreferenceOnlyTheFirstNodeIsUsed) {
    const TRENode red = Thumbnailed("red.png", &kRed);
    const TRENode green = Thumbnailed("green.png", &kGreen);
    const TRENode blue = Thumbnailed("blue.png", &kBlue);
    RV_TPropertyThumbnailExtractor::ForceStackPreferencesForTesting(0, 0);
    TQORef<QOImage> value = fExtractor->extractValueFromNodes_partialOk({red, green, blue}, false);
    ASSERT_TRUE(value);
    EXPECT_GT(PixelsOfColour(value.get(), kRed), 3000);
    EXPECT_EQ(PixelsOfColour(value.get(), kGreen), 0);
    EXPECT_TRUE(fExtractor->nodeToImageList().empty());
    // With it, the stack of all three (a fourth node is left out).
    RV_TPropertyThumbnailExtractor::ForceStackPreferencesForTesting(1, 0);
    const TRENode fourth = Thumbnailed("fourth.png", &kRed);
    value = fExtractor->extractValueFromNodes_partialOk({red, green, blue, fourth}, false);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->size(), (QOSize{64, 64}));
    const std::vector<RV_TPropertyThumbnailExtractor::TNodeAndImage> stack = fExtractor->nodeToImageList();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0].first, red);
    EXPECT_EQ(stack[1].first, green);
    EXPECT_EQ(stack[2].first, blue);
}

// The second of three has no thumbnail yet and the row waits for it: with partial results the
// stack shows the first and the third; without, nothing (and the last stack is kept).
TEST_F(PropertyThumbnails, AWaitingRowIsToldAndPartialResultsDecideTheStack) {
    const TRENode red = Thumbnailed("red.png", &kRed);
    const TRENode missing = Unthumbnailed("missing.png");
    const TRENode blue = Thumbnailed("blue.png", &kBlue);
    fRow->wants = true;
    struct Case {
        bool partialOk;
        bool value;
        TRENodeVector stack;
    };
    const Case cases[] = {{true, true, {red, blue}}, {false, false, {red, blue}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partialOk);
        fRow->waitedFor.clear();
        TQORef<QOImage> value =
            fExtractor->extractValueFromNodes_partialOk({red, missing, blue}, c.partialOk);
        EXPECT_EQ(bool(value), c.value);
        EXPECT_EQ(fRow->waitedFor, (TRENodeVector{missing}));
        TRENodeVector stack;
        for (const auto& [node, image] : fExtractor->nodeToImageList())
            stack.push_back(node);
        EXPECT_EQ(stack, c.stack);
        if (value) {
            EXPECT_GT(PixelsOfColour(value.get(), kRed), 1000);
            EXPECT_GT(PixelsOfColour(value.get(), kBlue), 0);
        }
    }
    // A row that does not wait gets the missing node's icon in its place.
    fRow->wants = false;
    fRow->waitedFor.clear();
    TQORef<QOImage> value = fExtractor->extractValueFromNodes_partialOk({red, missing, blue}, false);
    ASSERT_TRUE(value);
    EXPECT_TRUE(fRow->waitedFor.empty());
    ASSERT_EQ(fExtractor->nodeToImageList().size(), 3u);
    EXPECT_EQ(fExtractor->nodeToImageList()[1].first, missing);
}

TEST_F(PropertyThumbnails, AFreshEntryWithoutImageShowsTheIconAndNeverWaits) {
    const TRENode blank = Thumbnailed("blank.png", nullptr);
    fRow->wants = true;
    TQORef<QOImage> value = fExtractor->extractValueFromNodes_partialOk({blank}, false);
    // Waiting would answer nil here (no partial results): the value is the icon.
    ASSERT_TRUE(value);
    EXPECT_TRUE(fRow->waitedFor.empty());
    EXPECT_TRUE(fExtractor->nodeToImageList().empty());
}

// Without a thumbnail controller every node shows its icon, even for a row that waits.
TEST_F(PropertyThumbnails, WithoutAControllerTheIconsStandIn) {
    const TRENode red = Thumbnailed("red.png", &kRed);
    const TRENode missing = Unthumbnailed("missing.png");
    fExtractor->setThumbnailController(nullptr);
    fRow->wants = true;
    TQORef<QOImage> value = fExtractor->extractValueFromNodes_partialOk({red, missing}, false);
    ASSERT_TRUE(value);
    EXPECT_TRUE(fRow->waitedFor.empty());
    ASSERT_EQ(fExtractor->nodeToImageList().size(), 2u);
    EXPECT_EQ(PixelsOfColour(value.get(), kRed), 0) << "the cached thumbnail is not reached";
}

TEST_F(PropertyThumbnails, TheControllerFollowsTheIconSize) {
    EXPECT_EQ(fController->ThumbnailSize(), 64u);
    fController->SetThumbnailSize(128);
    fExtractor->setIconSize(64); // the current size: nothing reaches the controller
    EXPECT_EQ(fController->ThumbnailSize(), 128u);
    fExtractor->setIconSize(95.7);
    EXPECT_EQ(fExtractor->iconSize(), 95.7);
    EXPECT_EQ(fController->ThumbnailSize(), 96u); // 95, raised to a multiple of 4
}

// Tilts: the first is 0 and never changes; a new magnitude is 5 to 9 degrees of the sign opposite
// to the angle it replaces.
TEST_F(PropertyThumbnails, TheTiltsOfTheImagesThatChangeAreRolledAgain) {
    const TRENode a = Unthumbnailed("a.png"), b = Unthumbnailed("b.png"), c = Unthumbnailed("c.png"),
                  d = Unthumbnailed("d.png");
    const auto isNewOpposite = [](double angle, double old) {
        const double magnitude = std::abs(angle);
        return magnitude >= 5 && magnitude <= 9 && magnitude == std::floor(magnitude) &&
               (old < 0 ? angle > 0 : angle < 0);
    };
    const std::vector<double> start = fExtractor->randomAnglesForStack();
    ASSERT_EQ(start.size(), 3u);
    EXPECT_EQ(start[0], 0);
    EXPECT_GE(std::abs(start[1]), 5);
    EXPECT_LE(std::abs(start[1]), 10);
    EXPECT_LT(start[1] * start[2], 0) << "the two tilts lean opposite ways";

    // [a, b, c] to [a, d, c]: the second takes the third's tilt, the third a new one.
    fExtractor->updateImageAngles({a, b, c}, {a, d, c});
    std::vector<double> now = fExtractor->randomAnglesForStack();
    EXPECT_EQ(now[0], 0);
    EXPECT_EQ(now[1], start[2]);
    EXPECT_TRUE(isNewOpposite(now[2], start[2])) << now[2];

    // [a, b] to [a, b, c]: the third takes the second's tilt, the second a new one.
    std::vector<double> before = now;
    fExtractor->updateImageAngles({a, b}, {a, b, c});
    now = fExtractor->randomAnglesForStack();
    EXPECT_EQ(now[2], before[1]);
    EXPECT_TRUE(isNewOpposite(now[1], before[1])) << now[1];

    // Only the third changed: only its tilt is new.
    before = now;
    fExtractor->updateImageAngles({a, b, c}, {a, b, d});
    now = fExtractor->randomAnglesForStack();
    EXPECT_EQ(now[1], before[1]);
    EXPECT_TRUE(isNewOpposite(now[2], before[2])) << now[2];

    // Nothing that shows changed, or nothing to compare: the tilts stay.
    before = now;
    for (const auto& [previous, next] :
         std::vector<std::pair<TRENodeVector, TRENodeVector>>{{{a, b, c}, {a, b, c}},
                                                              {{a, b, c}, {d, b, c}},
                                                              {{a, b}, {a}},
                                                              {{}, {a, b, c}},
                                                              {{a, b, c}, {}}}) {
        fExtractor->updateImageAngles(previous, next);
        EXPECT_EQ(fExtractor->randomAnglesForStack(), before);
    }
}

// The real stack: three image files of three colours, the controller's worker and the preview
// service making their thumbnails; the row waits, is told, and extracts again as the pane hears of
// new thumbnails, until the stack of the three shows each colour.
class PropertyThumbnailsRealStack : public ::testing::Test {
protected:
    void SetUp() override { RVRovanViewGutsController::initializeCounted(); }
    void TearDown() override {
        RVRovanViewGutsController::finalizeCounted();
        rovantest::DrainMainRunLoop();
    }
    rovantest::TempDir fDir;
};

TEST_F(PropertyThumbnailsRealStack, AStackOfThreeThumbnailsShowsTheThreeColours) {
    const TRENode target = NodeAt(fDir.path());
    TRENodeVector nodes;
    const Colour colours[] = {kRed, kGreen, kBlue};
    const char* const names[] = {"red.png", "green.png", "blue.png"};
    for (int i = 0; i < 3; ++i) {
        WriteSolidPNG(fDir.path() / names[i], 200, 200, colours[i].r, colours[i].g, colours[i].b);
        nodes.push_back(NodeAt(fDir.path() / names[i]));
    }
    TQORef<PaneDelegate> pane = AdoptQORef(new PaneDelegate);
    TQORef<WaitingRow> row = AdoptQORef(new WaitingRow);
    row->wants = true;
    auto controller = TThumbnailExtractorController::MakeInstance(pane.get(), kFIFOQueueStyle, 500);
    controller->RegisterContainerWithThumbnailCache(target);
    TQORef<RV_TPropertyThumbnailExtractor> extractor = AdoptQORef(
        static_cast<RV_TPropertyThumbnailExtractor*>((new RV_TPropertyThumbnailExtractor)->init()));
    extractor->setScaleFactor(1);
    extractor->setIconSize(64);
    extractor->setThumbnailTargetNode(target);
    extractor->setThumbnailController(controller);
    extractor->setDelegate(row.get());
    RV_TPropertyThumbnailExtractor::ForceStackPreferencesForTesting(1, -1);

    EXPECT_FALSE(extractor->extractValueFromNodes_partialOk(nodes, false));
    EXPECT_EQ(row->waitedFor, nodes);
    TQORef<QOImage> value;
    ASSERT_TRUE(SpinMainRunLoopUntil([&] {
        if (pane->deliveries == 0) return false;
        pane->deliveries = 0;
        value = extractor->extractValueFromNodes_partialOk(nodes, false);
        return value && extractor->nodeToImageList().size() == 3;
    }));
    for (const Colour& colour : colours)
        EXPECT_GT(PixelsOfColour(value.get(), colour), 20) << int(colour.r) << int(colour.g) << int(colour.b);
    RV_TPropertyThumbnailExtractor::ForceStackPreferencesForTesting(-1, -1);
    controller->UnregisterContainerWithThumbnailCache(target);
}

} // namespace
