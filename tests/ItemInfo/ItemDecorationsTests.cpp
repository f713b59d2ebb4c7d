// Storage-provider decorations of a node ('decr', set through the node-services test hook): the
// decorations of a type, their icon decorations, the folder embossing, the labels, and
// thumbnails with the node's badges over them.
#include "ItemInfo/SLItemDecorations.h"
#include "ItemInfo/StPVIconFetcherHelper.h"
#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOURL.h"
#include "support/TestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using imagetest::Picture;

// Null stays null instead of becoming an empty string, so Decoration can build a decoration that
// has no image type at all.
QOString* Text(const char* text) {
    return text ? QOString::stringWithUTF8String(text) : nullptr;
}

// Builds incomplete decorations as readily as full ones: a null type or image type is passed on as
// null, and an empty label list becomes a null array, not an empty one. The tests use these gaps
// to see what the lookups skip.
SLItemDecoration* Decoration(QOString* type, const char* imageType,
                             std::initializer_list<const char*> labels = {}) {
    QOMutableArray* texts = QOMutableArray::mutableArray();
    for (const char* label : labels)
        texts->addObject(Text(label));
    return SLItemDecoration::decorationWithType_imageType_labels(type, Text(imageType),
                                                                 labels.size() ? texts : nullptr);
}

// Keeps the order of the decorations, so comparing the result with a list checks the number and
// the sequence together.
std::vector<std::string> ImageTypes(const std::vector<TQORef<PVIconDecoration>>& decorations) {
    std::vector<std::string> out;
    for (const TQORef<PVIconDecoration>& d : decorations)
        out.push_back(d->imageType());
    return out;
}

class ItemDecorations : public ::testing::Test {
protected:
    void SetUp() override {
        fDir.tree({"folder/", "plain"});
        fFolder = Node("folder");
        fPlain = Node("plain");
    }
    // The decorations are set through the node-services hook and are not held by the fixture, so
    // they are taken off again after each test.
    void TearDown() override { Decorate(fFolder, {}); }
    // The local pool releases the temporary string and URL on return; the node is constructed as
    // the return value before the pool goes.
    TRENode Node(const char* rel) {
        QOAutoreleasePool pool;
        return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String((fDir / rel).c_str())));
    }
    // Replaces whatever the node had: an empty list hands over an empty array, which takes all
    // decorations away.
    static void Decorate(const TRENode& node, std::initializer_list<SLItemDecoration*> decorations) {
        QOMutableArray* array = QOMutableArray::mutableArray();
        for (SLItemDecoration* d : decorations)
            array->addObject(d);
        ns::SetItemDecorationsForTesting(node.GetNodeRef(), array);
    }

    // Declared before the nodes, so it is destroyed after them and the directory outlives the
    // nodes that refer to it. fPlain gets no decorations in these tests and stands for the
    // undecorated case.
    rovantest::TempDir fDir;
    TRENode fFolder, fPlain;
};

// Six decorations cover the ways one can drop out: a missing image, a missing type, or standing
// behind an earlier one of the same type.
TEST_F(ItemDecorations, BadgesBecomeIconDecorationsInOrderAndTheFolderBadgeIsTheEmbossing) {
    Decorate(fFolder, {Decoration(SL_ItemDecorationTypeBadge(), "rovan.badge.shared"),
                       Decoration(SL_ItemDecorationTypeFolderBadge(), "rovan.emboss.shared"),
                       Decoration(SL_ItemDecorationTypeBadge(), nullptr), // no image: skipped
                       Decoration(nullptr, "rovan.badge.ok"),             // no type: matches none
                       Decoration(SL_ItemDecorationTypeBadge(), "rovan.badge.important"),
                       Decoration(SL_ItemDecorationTypeFolderBadge(), "rovan.emboss.music")});
    // The raw lookup goes by type alone: shared, the one without an image, and important make 3.
    // The decoration with a null type is not counted.
    EXPECT_EQ(SLItemDecorationsForNode(fFolder, SL_ItemDecorationTypeBadge()).size(), 3u);
    // Turning decorations into icon decorations drops the badge without an image, so the 3 above
    // become 2, still in the order they were set.
    EXPECT_EQ(ImageTypes(PVIconDecorationsForNode(fFolder)),
              (std::vector<std::string>{"rovan.badge.shared", "rovan.badge.important"}));
    // Two folder badges have images; the first, shared, is the answer and music is passed over.
    TQORef<PVIconDecoration> emboss = PrimaryPVIconFolderEmbossingForNode(fFolder);
    ASSERT_TRUE(emboss);
    EXPECT_EQ(emboss->imageType(), "rovan.emboss.shared");
    EXPECT_EQ(emboss->placement(), PVIconDecoration::kEmboss);
    TQORef<SLItemDecoration> primary = PrimarySLItemDecorationForNode(fFolder, SL_ItemDecorationTypeBadge());
    ASSERT_TRUE(primary);
    EXPECT_TRUE(primary->imageType()->isEqual(Text("rovan.badge.shared")));
    // A null decoration gives an empty reference, so callers need no check of their own
    // beforehand.
    EXPECT_FALSE(PVIconDecorationForSLItemDecoration(nullptr));

    // A node without decorations, and one whose decorations were taken away, has none.
    for (const TRENode& node : {fPlain, TRENode()}) {
        // The default-constructed node must give the same empty answers as a real node that has no
        // decorations.
        EXPECT_TRUE(SLItemDecorationsForNode(node, SL_ItemDecorationTypeBadge()).empty());
        EXPECT_TRUE(PVIconDecorationsForNode(node).empty());
        EXPECT_FALSE(PrimaryPVIconFolderEmbossingForNode(node));
        EXPECT_TRUE(PrimarySLItemDecorationLabelsForNode(node, SL_ItemDecorationTypeBadge()).empty());
    }
    Decorate(fFolder, {});
    EXPECT_TRUE(PVIconDecorationsForNode(fFolder).empty());
}

TEST_F(ItemDecorations, TheLabelsOfTheFirstDecorationOfATypeWithoutEmptyOnesOrRepeats) {
    Decorate(fFolder,
             {Decoration(SL_ItemDecorationTypeBadge(), "rovan.badge.shared", {"", "Shared", "Shared"}),
              Decoration(SL_ItemDecorationTypeBadge(), "rovan.badge.ok", {"Other"}),
              Decoration(SL_ItemDecorationTypeFolderBadge(), "rovan.emboss.shared")});
    // The first badge's labels are "", "Shared" and "Shared": the empty one is dropped and the set
    // merges the other two. "Other" belongs to the second badge and must not be mixed in.
    EXPECT_EQ(PrimarySLItemDecorationLabelsForNode(fFolder, SL_ItemDecorationTypeBadge()),
              (std::unordered_set<TString>{TString("Shared")}));
    // This decoration was built with a null label array, which reads as an empty set.
    EXPECT_TRUE(PrimarySLItemDecorationLabelsForNode(fFolder, SL_ItemDecorationTypeFolderBadge()).empty());

    // The layer answers labels only for the node's own decorations.
    KFArrayRef labels = nullptr;
    // The decoration passed in is a fresh object that was not set on the folder. It does carry a
    // label, "Y", but the lookup goes by the node's own decorations and so finds nothing.
    EXPECT_EQ(NodeCopyDecorationLabels(fFolder.GetNodeRef(),
                                       Decoration(SL_ItemDecorationTypeBadge(), "x", {"Y"}), &labels),
              kNodePropertyNotFoundErr);
    // The out parameter is left at null on failure, so there is nothing to release.
    EXPECT_EQ(labels, nullptr);
    EXPECT_EQ(
        NodeCopyDecorationLabels(fPlain.GetNodeRef(), Decoration(SL_ItemDecorationTypeBadge(), "x"), &labels),
        kNodePropertyNotFoundErr);
}

// A thumbnail of a node without badges is handed back as it is; with badges the answer is a square
// of the size asked for, the thumbnail under the badges.
TEST_F(ItemDecorations, DecoratedThumbnailsAreSquaresOfTheSizeWithTheBadgesOnTop) {
    // A 40 by 20 image, red all over. It is not square, so the size check further down can tell
    // the new image from the input.
    TQORef<QOImage> thumbnail = imagetest::SolidImage({40, 20}, {{0, 0}, {40, 20}}, 1, 0, 0);
    // Compares pointers: without badges the very same object comes back, not a copy and not one
    // scaled to 64.
    EXPECT_EQ(DecoratedThumbnailForNode(fPlain, thumbnail.get(), 64, 1, false), thumbnail.get());
    // A folder badge alone does not count here, since it is embossing and not a badge laid over
    // the thumbnail.
    Decorate(fFolder, {Decoration(SL_ItemDecorationTypeFolderBadge(), "rovan.emboss.shared")});
    EXPECT_EQ(DecoratedThumbnailForNode(fFolder, thumbnail.get(), 64, 1, false), thumbnail.get());

    // This replaces the folder badge, so the change in the answer comes from the badge alone.
    Decorate(fFolder, {Decoration(SL_ItemDecorationTypeBadge(), "emblem-shared-symbolic")});
    StPVIconFetcherHelper allow; // the badges are rendered at once
    QOImage* decorated = DecoratedThumbnailForNode(fFolder, thumbnail.get(), 64, 1, false);
    ASSERT_NE(decorated, nullptr);
    EXPECT_NE(decorated, thumbnail.get());
    EXPECT_EQ(decorated->size(), (QOSize{64, 64}));

    Picture picture(64, 64);
    picture.Draw([&] {
        decorated->drawInRect_fromRect_operation_fraction({{0, 0}, {64, 64}}, {},
                                                          kQOCompositingOperationSourceOver, 1);
    });
    // The thumbnail fills the square; the badge covers part of the lower right quarter.
    const imagetest::Pixel upperLeft = picture.At(8, 56);
    EXPECT_EQ(upperLeft.r, 255);
    EXPECT_EQ(upperLeft.a, 255);
    bool badgeSeen = false;
    // Searches x 32 to 63 and y 0 to 31, and stops at the first hit. The thumbnail there is pure
    // red, so a pixel with less red, or with some green, must come from the badge.
    for (size_t y = 0; y < 32 && !badgeSeen; ++y)
        for (size_t x = 32; x < 64 && !badgeSeen; ++x)
            badgeSeen = picture.At(x, y).r != 255 || picture.At(x, y).g != 0;
    EXPECT_TRUE(badgeSeen);
}

// Both images are 10 by 10 and the result is 30 by 30, so each is scaled by three. The overlay's
// blue half, x 0 to 5, then covers x 0 to 15: the sample at 5 lies inside it and the one at 25
// outside.
TEST_F(ItemDecorations, AnOverlayIsDrawnOverTheBaseAcrossTheWholeSize) {
    TQORef<QOImage> base = imagetest::SolidImage({10, 10}, {{0, 0}, {10, 10}}, 1, 0, 0);
    TQORef<QOImage> overlay = imagetest::SolidImage({10, 10}, {{0, 0}, {5, 10}}, 0, 0, 1); // left half
    QOImage* combined = ImageWithOverlay(base.get(), overlay.get(), {30, 30});
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->size(), (QOSize{30, 30}));
    Picture picture(30, 30);
    picture.Draw([&] {
        combined->drawInRect_fromRect_operation_fraction({{0, 0}, {30, 30}}, {},
                                                         kQOCompositingOperationSourceOver, 1);
    });
    EXPECT_EQ(picture.At(5, 15).b, 255); // the overlay's half, stretched
    EXPECT_EQ(picture.At(5, 15).r, 0);
    EXPECT_EQ(picture.At(25, 15).r, 255); // the base where the overlay is clear
}

} // namespace
