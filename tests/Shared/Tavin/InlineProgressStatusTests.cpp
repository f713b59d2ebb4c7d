// Inline progress: the record read from a node's published progress, the cancel request, where the
// bar and its cancel button sit in an icon, and the drawing checked by pixels.
#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "support/TestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

using namespace rvtabletest;
using imagetest::Picture;

namespace {

// Compares exactly, with no tolerance, which works because every frame checked through it lies on
// whole points.
void ExpectRect(QORect r, double x, double y, double w, double h) {
    EXPECT_EQ(r.origin.x, x);
    EXPECT_EQ(r.origin.y, y);
    EXPECT_EQ(r.size.width, w);
    EXPECT_EQ(r.size.height, h);
}

TEST(InlineProgressPlacement, TheBarByIconSizeAndBaseline) {
    // The bar is centred across the icon: 3 + 10 + 3 = 16, 24 + 80 + 24 = 128 and 12 + 40 + 12 =
    // 64.
    ExpectRect(InlineProgressFrame(16, 0), 3, 8, 10, 3);
    ExpectRect(InlineProgressFrame(128, 0), 24, 94, 80, 9);
    ExpectRect(InlineProgressFrame(64, 20), 12, 36, 40, 5);
    // Each boundary of the height table on both sides.
    struct Case {
        double size;
        double height;
    };
    // Sizes 16, 96 and 127 still take the lower height, while 512 already takes the higher one.
    // Changing a comparison between strict and inclusive therefore fails here.
    for (const Case& c : {Case{16, 3}, Case{16.5, 5}, Case{96, 5}, Case{96.5, 7}, Case{127, 7},
                          Case{127.5, 9}, Case{511.5, 9}, Case{512, 11}})
        EXPECT_EQ(InlineProgressFrame(c.size, 0).size.height, c.height) << c.size;
    // Nothing breaks on a size of 0.
    const QORect zero = InlineProgressFrame(0, 0);
    EXPECT_EQ(zero.size.width, 0);
}

TEST(InlineProgressPlacement, TheCancelButtonAndRoundingHalvesAwayFromZero) {
    ExpectRect(InlineCancelButtonFrameForIconSize(64), -3, -12, 26, 26);
    // 31.9 and 32 sit on either side of a step in the button's size, from 13 to 17.
    EXPECT_EQ(InlineCancelButtonFrameForIconSize(31.9).size.width, 13);
    EXPECT_EQ(InlineCancelButtonFrameForIconSize(32).size.width, 17);
    EXPECT_EQ(InlineCancelButtonFrameForIconSize(100).size.width, 31);
    EXPECT_EQ(InlineCancelButtonFrameForIconSize(170).size.width, 44);
    // The two values rule out other roundings: half-to-even would give 2 and -6, and floor(x +
    // 0.5) would give -6 for the second.
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-6.5), -7);
    // The edges are rounded and the size follows from them. Vertically 1.4 goes to 1 and 1.4 + 2.2
    // = 3.6 goes to 4, so the height is 3, where rounding 2.2 by itself would give 2.
    ExpectRect(RoundRectToWholePoints(QOMakeRect(0.5, 1.4, 2.2, 2.2)), 1, 1, 2, 3);
}

// Gives each test a node for a real file in its own temporary directory, so progress published by
// one test is not read by another.
class InlineProgressNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.file("item.bin", "x");
        QOString* path = Str((dir / "item.bin").string());
        node = TRENode(QOURL::fileURLWithPath(path));
        // A fatal failure here makes the test framework skip the body, so the bodies can use the
        // node's ref without checking it.
        ASSERT_TRUE(node.GetNodeRef());
    }
    // Ends progress that a body left running, as the cancel test does. The result is dropped
    // because a body may have ended its progress already.
    void TearDown() override { NodeEndInlineProgress(node.GetNodeRef()); }
    // Asks the shared controller anew on each call, so a test can publish, read, change and read
    // again.
    TNodeProgressStatus Read() {
        return RV_TInlineProgressController::instance()->progressStatusForNode(node);
    }

    // Declared first, so it is destroyed last: the node and the directory go before the
    // autoreleased objects made in SetUp.
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    TRENode node;
};

TEST_F(InlineProgressNodeTest, ARunningStateReadsEveryEntryAndMissingOnesAsZero) {
    EXPECT_EQ(Read(), TNodeProgressStatus{});
    // Without an operation this field is -1, not 0. That tells "nothing running" from a running
    // operation that published no download entry, which reads as 0 further down.
    EXPECT_EQ(Read().fDownloadPercentageDone, -1);
    auto image = AdoptQORef((new QOImage)->initWithSize(QOMakeSize(16, 16)));
    ASSERT_EQ(
        NodeBeginInlineProgress(node.GetNodeRef(),
                                QODictionary::dictionaryWithPairs({
                                    {kNodeInlineProgressStateKey, QONumber::numberWithInt(2)},
                                    {kNodeInlineProgressPercentDoneKey, QONumber::numberWithDouble(37.5)},
                                    {kNodeInlineProgressOperationTypeKey, QOSTR("copy")},
                                    {kNodeInlineProgressCancellableKey, QONumber::numberWithBool(true)},
                                    {kNodeInlineProgressImageKey, image.get()},
                                })),
        kNodeNoErr);
    const TNodeProgressStatus s = Read();
    EXPECT_EQ(s.fOperationState, 2u);
    // 37.5 has an exact float value, so narrowing from the published double loses nothing and
    // plain equality holds.
    EXPECT_EQ(s.fPercentageDone, 37.5f);
    EXPECT_EQ(s.fOperationType, TString("copy"));
    EXPECT_TRUE(s.fCancellable);
    EXPECT_FALSE(s.fPausable);
    EXPECT_EQ(s.fImage.get(), image.get());
    EXPECT_EQ(s.fDownloadPercentageDone, 0);
    EXPECT_EQ(s.fDownloadTotalSize, 0);
    EXPECT_EQ(s.fUploadCompletedSize, 0);
    // Compares pointers: the very image that was published must come back, not a duplicate of it.
    EXPECT_EQ(RV_TInlineProgressController::instance()->copyProgressImageForNode(node).get(), image.get());
    // Ended progress reads state 0 again.
    ASSERT_EQ(NodeEndInlineProgress(node.GetNodeRef()), kNodeNoErr);
    EXPECT_EQ(Read(), TNodeProgressStatus{});
}

TEST_F(InlineProgressNodeTest, StateZeroAndNullPlaceholdersReadAsNothing) {
    ASSERT_EQ(NodeBeginInlineProgress(node.GetNodeRef(),
                                      QODictionary::dictionaryWithPairs({
                                          {kNodeInlineProgressStateKey, QONumber::numberWithInt(0)},
                                          {kNodeInlineProgressPercentDoneKey, QONumber::numberWithDouble(50)},
                                      })),
              kNodeNoErr);
    // The published 50 % is dropped too: with state 0 the whole record equals a default one.
    EXPECT_EQ(Read(), TNodeProgressStatus{});
    // A dictionary entry can hold this object where there is no value, so the reader must not
    // treat it as a number, string or image.
    QONull* null = QONull::null();
    ASSERT_EQ(NodeUpdateInlineProgress(node.GetNodeRef(),
                                       QODictionary::dictionaryWithPairs({
                                           {kNodeInlineProgressStateKey, QONumber::numberWithInt(3)},
                                           {kNodeInlineProgressPercentDoneKey, null},
                                           {kNodeInlineProgressOperationTypeKey, null},
                                           {kNodeInlineProgressImageKey, null},
                                           {kNodeInlineProgressDownloadTotalSizeKey, null},
                                       })),
              kNodeNoErr);
    const TNodeProgressStatus s = Read();
    EXPECT_EQ(s.fOperationState, 3u);
    EXPECT_EQ(s.fPercentageDone, 0);
    EXPECT_EQ(s.fOperationType, TString());
    EXPECT_FALSE(s.fImage);
    EXPECT_EQ(s.fDownloadTotalSize, 0);
    // A state of null is no state.
    ASSERT_EQ(NodeUpdateInlineProgress(node.GetNodeRef(), QODictionary::dictionaryWithObject_forKey(
                                                              null, kNodeInlineProgressStateKey)),
              kNodeNoErr);
    EXPECT_EQ(Read(), TNodeProgressStatus{});
}

TEST_F(InlineProgressNodeTest, CancelRunsTheHandlerOnceThenFindsNoOperation) {
    int runs = 0;
    ASSERT_EQ(NodeBeginInlineProgress(node.GetNodeRef(),
                                      QODictionary::dictionaryWithPairs({
                                          {kNodeInlineProgressStateKey, QONumber::numberWithInt(2)},
                                          {kNodeInlineProgressCancellableKey, QONumber::numberWithBool(true)},
                                      }),
                                      [&] { ++runs; }),
              kNodeNoErr);
    EXPECT_EQ(CancelInlineProgressForNode(node), 0);
    // The first request used up the handler, although the published state stays 2. A second
    // request is told apart from a successful one by its result.
    EXPECT_EQ(CancelInlineProgressForNode(node), kNodeNoSuchOperationErr);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Read().fOperationState, 2u); // the operation itself ends its progress
    // An empty node gives its own error, distinct from a valid node with nothing to cancel.
    EXPECT_EQ(CancelInlineProgressForNode(TRENode()), kNodeInvalidNodeErr);
}

TEST(InlineProgressRecord, EqualityIsFieldByFieldAndTheImageByIdentity) {
    QOAutoreleasePool pool;
    TNodeProgressStatus a, b;
    EXPECT_EQ(a, b);
    b.fCancelled = true;
    EXPECT_NE(a, b);
    // Copying back before each change leaves one field different, so every inequality tests that
    // field alone.
    b = a;
    b.fOperationType = TString("copy");
    EXPECT_NE(a, b);
    b = a;
    // Setting 0 makes the records differ, so the default of this field is not 0.
    b.fUploadTotalSize = 0;
    EXPECT_NE(a, b);
    auto one = AdoptQORef((new QOImage)->initWithSize(QOMakeSize(8, 8)));
    // Same size as the first image, so only identity can tell them apart.
    auto other = AdoptQORef((new QOImage)->initWithSize(QOMakeSize(8, 8)));
    a.fImage = one.get();
    b = a;
    EXPECT_EQ(a, b);
    b.fImage = other.get();
    EXPECT_NE(a, b);
    // The shared reader is one while held.
    TQORef<RV_TInlineProgressController> held(RV_TInlineProgressController::instance());
    // The reference taken above keeps the instance alive between the two calls, and the second
    // call must return that same object.
    EXPECT_EQ(RV_TInlineProgressController::instance(), held.get());
}

// -- Drawing

struct Px {
    // Red tells the white fill (255) from the black track (0), and alpha tells the opacities
    // apart.
    int r, a;
};
Px At(const Picture& p, size_t x, size_t y) {
    imagetest::Pixel px = p.At(x, y);
    return {px.r, px.a};
}

// Draws at scale 1 into 60 by 10 pixels, so one percent is 0.6 of a pixel across. The context is
// flushed before the caller reads pixels.
Picture Bar(double percent, NodeProgressState state, bool leftToRight) {
    Picture p(60, 10);
    DrawListViewInlineProgressInBounds(p.Context(), 1, QOMakeRect(0, 0, 60, 10), percent, state, leftToRight);
    GXContextFlush(p.Context());
    return p;
}

TEST(InlineProgressDrawing, TheFillGrowsFromTheLeadingEdgeWithTheTransferMinimum) {
    // 0 %: a 3-point fill in state 3 only.
    EXPECT_EQ(At(Bar(0, 3, true), 2, 5).r, 255);
    EXPECT_EQ(At(Bar(0, 2, true), 2, 5).r, 0);
    // Right to left the 3-point minimum covers x from 57 to 60, so pixel 57 is its innermost one.
    EXPECT_EQ(At(Bar(0, 3, false), 57, 5).r, 255);
    EXPECT_EQ(At(Bar(0, 3, false), 2, 5).r, 0);
    // 25 %: the leftmost quarter left to right, the rightmost right to left.
    Picture ltr = Bar(25, 2, true);
    // 25 % of 60 is 15: pixel 10 is inside the fill and 20 outside. Right to left the fill starts
    // at 45, so 50 is inside and 40 outside.
    EXPECT_EQ(At(ltr, 10, 5).r, 255);
    EXPECT_EQ(At(ltr, 20, 5).r, 0);
    EXPECT_EQ(At(ltr, 50, 5).r, 0);
    Picture rtl = Bar(25, 2, false);
    EXPECT_EQ(At(rtl, 50, 5).r, 255);
    EXPECT_EQ(At(rtl, 40, 5).r, 0);
    EXPECT_EQ(At(rtl, 10, 5).r, 0);
    // The track shows black at 0.2; state 1 doubles it.
    EXPECT_NEAR(At(ltr, 40, 5).a, 51, 2);
    // 0.2 of 255 is 51 and 0.4 is 102. Pixel 40 lies beyond the fill, so only the track counts.
    EXPECT_NEAR(At(Bar(25, 1, true), 40, 5).a, 102, 2);
}

TEST(InlineProgressDrawing, LinesAreHalfAPointUnlessTheScaleIsOne) {
    // Drawn at two device pixels per point: the outline takes two device rows at scale 1, one at 2.
    auto rowAlpha = [](double scale) {
        Picture p(120, 20);
        GXContextScaleCTM(p.Context(), 2, 2);
        // 0 % in state 2 draws no fill, which leaves outline and track alone in the sampled
        // column.
        DrawListViewInlineProgressInBounds(p.Context(), scale, QOMakeRect(0, 0, 60, 10), 0, 2, true);
        GXContextFlush(p.Context());
        // Row 1 is the second device row from the edge: a one-point outline covers rows 0 and 1, a
        // half-point one only row 0.
        return At(p, 60, 1).a;
    };
    EXPECT_NEAR(rowAlpha(1), 89, 3); // the outline, black at 0.35
    EXPECT_NEAR(rowAlpha(2), 51, 3); // the track, black at 0.2
}

TEST(InlineProgressDrawing, BadInputDrawsWithoutFault) {
    // Percentages below, at and above the range meet normal, empty and very narrow bounds. The
    // last is 2 points wide, less than the 3-point minimum fill that state 3 asks for. Reaching
    // the end is the whole check.
    for (double percent : {-20.0, 0.0, 140.0})
        for (QORect bounds : {QOMakeRect(0, 0, 60, 10), QOMakeRect(5, 5, 0, 0), QOMakeRect(0, 0, 2, 10)}) {
            Picture p(60, 10);
            DrawIconViewInlineProgressInBounds(p.Context(), bounds, percent, 3, true);
            DrawInlineCancelButton(p.Context(), bounds, 1, true);
        }
    // Over 100 % the fill stays inside the track.
    Picture over = Bar(140, 2, true);
    // At the corner pixel a full bar must look like an empty one, so the fill adds nothing there.
    EXPECT_EQ(At(over, 0, 0).a, At(Bar(0, 2, true), 0, 0).a);
}

TEST(InlineProgressDrawing, TheCancelButtonIsAGreyDiscWithACrossAndAShadowBelow) {
    auto draw = [](bool pressed) {
        Picture p(26, 26);
        DrawInlineCancelButton(p.Context(), QOMakeRect(0, 0, 26, 26), 2, pressed);
        GXContextFlush(p.Context());
        return p;
    };
    Picture up = draw(false), down = draw(true);
    // The disc away from the cross: light grey at 0.9, pressed darker and opaque.
    EXPECT_NEAR(At(up, 13, 7).a, 230, 3);
    // The sample is in the middle column but below the cross, so it reads the plain disc.
    EXPECT_NEAR(At(up, 13, 7).r, 216, 3);
    EXPECT_EQ(At(down, 13, 7).a, 255);
    EXPECT_NEAR(At(down, 13, 7).r, 178, 3);
    // The cross at the middle: black.
    EXPECT_LT(At(up, 13, 13).r, 40);
    // Alpha is needed as well, since an undrawn pixel also has a red of 0.
    EXPECT_GT(At(up, 13, 13).a, 200);
    // The shadow falls below the disc, outside it.
    EXPECT_GT(At(up, 13, 2).a, 0);
    // Low red shows that this is shadow: the disc itself would read about 216 here.
    EXPECT_LT(At(up, 13, 2).r, 10);
}

} // namespace
