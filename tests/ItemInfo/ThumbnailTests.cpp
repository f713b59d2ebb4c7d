// Thumbnails as a view gets them: the record of one node's thumbnails, the preview-service queue,
// the thumbnail caches, the worker and the controller. The preview service's generator is a
// stand-in here that records what it is sent and answers when the test says, on a thread of its
// own, as the real one answers later on its threads.

#include "ItemInfo/TOVThumbnailQueue.h"
#include "ItemInfo/TThumbnailCache.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "ItemInfo/TThumbnailExtractorThread.h"

#include "Browser/RVRovanViewGutsController.h"
#include "ItemInfo/RV_TThumbnailImageRep.h"
#include "ItemInfo/TPreviewUtils.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Preview/OVThumbnailGenerator.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Shared/TTime.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using rovantest::SpinMainRunLoopUntil;

namespace {

// A bitmap of one colour.
TAutoRef<GXImageRef> SolidImage(size_t width, size_t height, uint32_t argb = 0xFFFF0000) {
    std::vector<uint32_t> pixels(width * height, argb);
    return TAutoRef<GXImageRef>(
        GXImageCreateWithPixels(width, height, width * 4, kGXBitmapInfoNative, pixels.data()));
}

// A thumbnail representation of `points` at the scale.
TQORef<QOImageRep> Rep(double points, double scale = 1) {
    // The argument is in points: 64 at scale 2 makes an image of 128 by 128 pixels that still
    // reports 64 points.
    const size_t pixels = size_t(points * scale);
    TAutoRef<GXImageRef> image = SolidImage(pixels, pixels);
    TQORef<RV_TThumbnailImageRep> rep =
        AdoptQORef((new RV_TThumbnailImageRep)->initWithGXImage_scaleFactor(image.get(), scale));
    return TQORef<QOImageRep>(rep.get());
}

// -- The stand-in generator

class FakeGenerator {
public:
    // Holds a reference to the request and its completion, so an answer can be given long after
    // the sender returned, and even a second time.
    struct Sent {
        TQORef<OVThumbnailGenerationRequest> request;
        OVThumbnailGenerator::Completion completion;
    };

    // Requests arrive on worker threads while the test thread reads the counts, so each hook takes
    // the lock. The hooks point at this object, and the destructor has to remove them before the
    // members go.
    FakeGenerator() {
        auto hooks = std::make_shared<OVThumbnailGenerator::TestHooks>();
        hooks->generate = [this](OVThumbnailGenerationRequest* request,
                                 OVThumbnailGenerator::Completion done) {
            std::lock_guard<std::mutex> lock(fMutex);
            fSent.push_back({TQORef<OVThumbnailGenerationRequest>(request), std::move(done)});
        };
        hooks->performInBatch = [this](const std::function<void()>& block) {
            {
                std::lock_guard<std::mutex> lock(fMutex);
                ++fBatches;
            }
            // Run after the lock is released: the block calls the generate or cancel hook, which
            // locks the same non-recursive mutex.
            block();
        };
        hooks->cancel = [this](OVThumbnailGenerationRequest* request) {
            std::lock_guard<std::mutex> lock(fMutex);
            // The request is only noted here and stays in fSent, so a test can still answer it and
            // check that the late answer is dropped.
            fCancelled.emplace_back(request);
        };
        OVThumbnailGenerator::SetTestHooks(hooks);
    }
    ~FakeGenerator() { OVThumbnailGenerator::SetTestHooks(nullptr); }

    size_t SentCount() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fSent.size();
    }
    size_t CancelledCount() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fCancelled.size();
    }
    int Batches() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fBatches;
    }
    // Gives a copy, because the vector may grow and move its elements as soon as the lock is
    // released. An index that was not sent yet throws.
    Sent At(size_t i) {
        std::lock_guard<std::mutex> lock(fMutex);
        return fSent.at(i);
    }
    // Answers request i on another thread with a picture of the request's pixel size (none when
    // `pixels` is 0) of the type, and waits until the answer has been handled.
    void Answer(size_t i, size_t pixels, int32_t type = kOVThumbnailRepresentationKindThumbnail) {
        // Copied out first so that no lock is held while the completion runs, as it may lead to
        // further requests. The thread is joined at the end, so its references to these locals
        // stay valid.
        Sent sent = At(i);
        std::thread([&] {
            if (pixels == 0) {
                TQORef<QOError> error(QOError::errorWithDomain_code_userInfo(
                    QOSTR("rovan.preview.thumbnail"), kOVThumbnailErrorFailed, nullptr));
                sent.completion(nullptr, error.get());
                return;
            }
            TAutoRef<GXImageRef> image = SolidImage(pixels, pixels);
            TQORef<OVThumbnailRepresentation> rep = AdoptQORef(
                (new OVThumbnailRepresentation)
                    ->initWithImage_type_contentRect_flavor(
                        image.get(), type, QORect{{0, 0}, {double(pixels), double(pixels)}}, 0, nullptr));
            sent.completion(rep.get(), nullptr);
        }).join();
    }

private:
    std::mutex fMutex;
    std::vector<Sent> fSent;
    std::vector<TQORef<OVThumbnailGenerationRequest>> fCancelled;
    int fBatches = 0;
};

// ---------------------------------------------------------------------------------------------
// The record

TEST(ThumbnailRecord, KeysHoldThePixelSizeAboveTheIntegerScale) {
    // The key is the adjusted pixel size shifted by 8 bits, with the whole-number scale below it:
    // 64 at 2.0 gives (128 << 8) | 2 = 32770, and 30 at 1.5 becomes (32 << 8) | 1 = 8193. Scales
    // of zero or less count as 1, 61 goes up to 64, and 600 is held at 512.
    struct Case {
        uint32_t size;
        double scale;
        uint32_t key;
    } cases[] = {
        {64, 2.0, 32770},
        {30, 1.5, 8193},
        {64, 0.0, (64u << 8) | 1},
        {64, -3, (64u << 8) | 1},
        {600, 1.0, (512u << 8) | 1},
        {61, 1.0, (64u << 8) | 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TThumbnailExtractorData::RepresentationKey(k.size, k.scale), k.key)
            << k.size << " " << k.scale;
}

TEST(ThumbnailRecord, AnEntryWithoutImageRecordsATryAndSizesOutOfRangeAreRefused) {
    TThumbnailExtractorData record;
    // A null image still makes an entry. It counts as tried and fresh, which is how a node without
    // a thumbnail is kept from being asked for over and over.
    record.SetImageRep(nullptr, 64, 1.0);
    EXPECT_TRUE(record.IsInitialized(64, 1.0));
    EXPECT_EQ(record.Thumbnail(64, 1.0), nullptr);
    EXPECT_FALSE(record.IsStale(64, 1.0));
    EXPECT_EQ(record.CombinedImage(), nullptr);
    // 61 to 64 are one entry; 10 is refused, not clamped.
    for (uint32_t size : {61u, 62u, 63u})
        EXPECT_TRUE(record.IsInitialized(size, 1.0)) << size;
    record.SetImageRep(Rep(10).get(), 10, 1.0);
    EXPECT_FALSE(record.IsInitialized(10, 1.0));
    // A size without an entry is reported as stale, the same as an outdated one, so a caller needs
    // just one question to learn that work is due.
    EXPECT_TRUE(record.IsStale(10, 1.0));
    // Only the entry for 64 exists: 61 to 63 were found in it, and 10 added none.
    EXPECT_EQ(record.Entries().size(), 1u);
}

TEST(ThumbnailRecord, TheCombinedImageHoldsEveryEntrysRepresentationAtTheLargestFreshSize) {
    TThumbnailExtractorData record;
    TQORef<QOImageRep> small = Rep(32), large = Rep(64, 2);
    record.SetImageRep(small.get(), 32, 1.0);
    record.SetImageRep(large.get(), 64, 2.0);
    ASSERT_NE(record.Thumbnail(32, 1.0), nullptr);
    // Whichever size is asked for, the answer is the one combined image; the entries differ only
    // in the representation each adds to it.
    EXPECT_EQ(record.Thumbnail(32, 1.0), record.Thumbnail(64, 2.0));
    EXPECT_EQ(record.CombinedImage()->representations().size(), 2u);
    // The size is in points, so the entry of 64 at scale 2 gives 64 and not its 128 pixels.
    EXPECT_EQ(record.CombinedImage()->size(), (QOSize{64, 64}));
    // Replacing an entry's representation drops the old one from the image.
    record.SetImageRep(Rep(32).get(), 32, 1.0);
    // Two and not three: the 32-point entry was replaced, and its earlier representation left the
    // image.
    EXPECT_EQ(record.CombinedImage()->representations().size(), 2u);
    // A copy shares the image.
    TThumbnailExtractorData copy = record;
    EXPECT_EQ(copy.CombinedImage(), record.CombinedImage());
}

TEST(ThumbnailRecord, TheClosestSubstituteComesFromALargerEntryOrASufficientSmallerOne) {
    {
        TThumbnailExtractorData record;
        record.SetImageRep(Rep(64).get(), 64, 1.0);
        record.SetImageRep(Rep(256).get(), 256, 1.0);
        // Both a smaller and a larger entry could serve; the size checked below shows that the
        // larger one is chosen and scaled down.
        ASSERT_NE(record.NextClosestThumbnail(128, 1.0), nullptr);
        const auto& entry = record.Entries().at(TThumbnailExtractorData::RepresentationKey(128, 1.0));
        EXPECT_EQ(entry.fImageRep->size(), (QOSize{128, 128})); // 256 scaled by one half
        // The substitute is stored under the asked size but marked stale, so it can be shown at
        // once while the real one is still requested.
        EXPECT_TRUE(record.IsStale(128, 1.0));
        EXPECT_EQ(record.ContentRect(128, 1.0), QORect{});
    }
    {
        TThumbnailExtractorData record;
        record.SetImageRep(Rep(64).get(), 64, 1.0);
        ASSERT_NE(record.NextClosestThumbnail(128, 1.0), nullptr); // 64 is half of 128: enough
        const auto& entry = record.Entries().at(TThumbnailExtractorData::RepresentationKey(128, 1.0));
        EXPECT_EQ(entry.fImageRep->size(), (QOSize{128, 128}));
        EXPECT_TRUE(record.IsStale(128, 1.0));
    }
    {
        // 64 points are too few for 256.
        TThumbnailExtractorData record;
        record.SetImageRep(Rep(64).get(), 64, 1.0);
        // 64 is a quarter of 256, less than the half that was enough above. No substitute is
        // given, and no entry is left behind either.
        EXPECT_EQ(record.NextClosestThumbnail(256, 1.0), nullptr);
        EXPECT_FALSE(record.IsInitialized(256, 1.0));
    }
}

TEST(ThumbnailRecord, StalenessPurgeMergeAndScales) {
    rovantest::TempDir dir;
    // The null image with size 32 already makes an entry. Together with the three added below it
    // accounts for the four entries counted after the merge.
    TThumbnailExtractorData record(NodeAt(dir.file("p.png", "x")), nullptr, 32, 1.0);
    EXPECT_FALSE(record.IsMetaDataStale());
    record.SetImageRep(Rep(64).get(), 64, 1.0);
    record.SetImageRep(Rep(64, 2).get(), 64, 2.0);
    record.SetImageRep(Rep(512).get(), 512, 1.0);
    EXPECT_EQ(record.ScaleFactors(64), (std::set<double>{1.0, 2.0}));
    // 600 is held at 512 here too, so the scale of the 512 entry is found.
    EXPECT_EQ(record.ScaleFactors(600), (std::set<double>{1.0}));

    record.MarkAsStale();
    // Goes through every size and scale in the record, because the mark has to reach each entry as
    // well as the metadata.
    for (auto [size, scale] : record.ThumbnailSizeAndScaleFactors())
        EXPECT_TRUE(record.IsStale(size, scale)) << size;
    EXPECT_TRUE(record.IsMetaDataStale());

    // Merging makes the copied entries not stale.
    TThumbnailExtractorData merged;
    merged.Merge(record);
    EXPECT_FALSE(merged.IsStale(64, 1.0));
    EXPECT_EQ(merged.Entries().size(), 4u);

    // Purge: never stamped goes; exactly the age stays; one second more goes.
    TThumbnailExtractorData aged;
    aged.SetImageRep(Rep(32).get(), 32, 1.0);
    aged.SetImageRep(Rep(64).get(), 64, 1.0);
    // Only the entry for 32 gets an access time; the one for 64 stays unstamped and falls to the
    // first purge.
    aged.UpdateAccessTime(32, 1.0);
    const uint64_t stamp =
        aged.Entries().at(TThumbnailExtractorData::RepresentationKey(32, 1.0)).fLastAccessTime;
    // The first argument is the present time, the second the greatest age. The result tells
    // whether the record is now empty: at age 100 the stamped entry stays, so it is false.
    EXPECT_FALSE(aged.Purge(stamp + 100, 100));
    EXPECT_TRUE(aged.IsInitialized(32, 1.0));
    EXPECT_FALSE(aged.IsInitialized(64, 1.0)); // never stamped
    // At age 101 the last entry goes, and the true result lets the owner drop the whole record.
    EXPECT_TRUE(aged.Purge(stamp + 101, 100));
}

// ---------------------------------------------------------------------------------------------
// The preview-service queue

class ThumbnailQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The contents are no picture, which does not matter here: the queue passes on nodes, and
        // the answers come from the test generator.
        fFile = NodeAt(fDir.file("a.png", "not really"));
        fOther = NodeAt(fDir.file("b.png", "not really"));
    }
    rovantest::TempDir fDir;
    FakeGenerator fGenerator;
    TRENode fFile, fOther;
};

TEST_F(ThumbnailQueueTest, TheSameRecordSentTwiceIsOneRequestAndItsAnswerReachesTheCompletion) {
    auto queue = TOVThumbnailQueue::MakeInstance();
    std::vector<std::pair<TRENode, bool>> answers;
    std::mutex mutex;
    // The callback runs on the thread that delivers the answer, so the list it fills is guarded.
    queue->SetThumbnailCompletionCallback(
        [&](const IOVThumbnailData& data) {
            std::lock_guard<std::mutex> lock(mutex);
            answers.emplace_back(data.Node(), data.OVThumbnailRep() != nullptr);
        },
        nullptr);
    TOVThumbnailData<TRENode> record(fFile, 61, 2.0, 0, false, true, fOther);
    // The size is adjusted when the record is made, 61 to 64, which is why IsPending below is
    // asked about 64.
    EXPECT_EQ(record.Size(), 64u);
    queue->Enqueue(record);
    // An equal record is already waiting, so this one must not reach the generator.
    queue->Enqueue(record);
    ASSERT_EQ(fGenerator.SentCount(), 1u);
    EXPECT_TRUE(queue->IsPending(fFile, 64, 2.0, 0));
    EXPECT_EQ(fGenerator.At(0).request->representationTypes(), kOVThumbnailRepresentationTypeThumbnail);
    EXPECT_TRUE(fGenerator.At(0).request->iconMode());
    // 64 points at scale 2 are 128 pixels. The call returns only after the answer was handled, so
    // the checks below need no waiting.
    fGenerator.Answer(0, 128);
    EXPECT_EQ(queue->Size(), 0u);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, fFile);
    EXPECT_TRUE(answers[0].second);
    // A second answer of the same request is dropped.
    fGenerator.Answer(0, 128);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(ThumbnailQueueTest, CancellingTwoSendsOneBatchAndTheirAnswersAreDropped) {
    auto queue = TOVThumbnailQueue::MakeInstance();
    // A plain int is enough, as Answer joins its thread before the test reads the count.
    int answers = 0;
    queue->SetThumbnailCompletionCallback([&](const IOVThumbnailData&) { ++answers; }, nullptr);
    std::vector<std::unique_ptr<IOVThumbnailData>> batch;
    batch.push_back(std::make_unique<TOVThumbnailData<TRENode>>(fFile, 64, 1.0, 0, true, false, TRENode()));
    batch.push_back(std::make_unique<TOVThumbnailData<TRENode>>(fOther, 64, 1.0, 0, false, false, TRENode()));
    batch.push_back(std::make_unique<TOVThumbnailData<TRENode>>(fFile, 128, 1.0, 0, false, false, TRENode()));
    // Three records handed over together go out inside a single batch, in the order given; the
    // indexes used below rely on that order.
    queue->Enqueue(std::move(batch));
    EXPECT_EQ(fGenerator.Batches(), 1);
    ASSERT_EQ(fGenerator.SentCount(), 3u);
    EXPECT_EQ(fGenerator.At(0).request->representationTypes(),
              kOVThumbnailRepresentationTypeLowQualityThumbnail);

    // Matches the requests at index 0 and 2, the same file in two sizes. Both cancellations share
    // one further batch, and the other file's request stays queued.
    queue->CancelMatching([&](const IOVThumbnailData& data) { return data.Node() == fFile; });
    EXPECT_EQ(fGenerator.Batches(), 2);
    EXPECT_EQ(fGenerator.CancelledCount(), 2u);
    EXPECT_EQ(queue->Size(), 1u);
    // The generator may still answer what was cancelled. Such answers must not reach the callback,
    // while the remaining request at index 1 still has to.
    fGenerator.Answer(0, 64);
    fGenerator.Answer(2, 128);
    EXPECT_EQ(answers, 0);
    fGenerator.Answer(1, 64);
    EXPECT_EQ(answers, 1);
}

TEST_F(ThumbnailQueueTest, AfterQuitNothingIsSentMatchedOrAnswered) {
    auto queue = TOVThumbnailQueue::MakeInstance();
    int answers = 0;
    queue->SetThumbnailCompletionCallback([&](const IOVThumbnailData&) { ++answers; }, nullptr);
    queue->Enqueue(TOVThumbnailData<TRENode>(fFile, 64, 1.0, 0, false, false, TRENode()));
    // Quitting cancels the one request that is out. Afterwards the queue takes no more records,
    // and the late answer below has nowhere to go.
    queue->Quit();
    EXPECT_EQ(fGenerator.CancelledCount(), 1u);
    queue->Enqueue(TOVThumbnailData<TRENode>(fOther, 64, 1.0, 0, false, false, TRENode()));
    EXPECT_EQ(fGenerator.SentCount(), 1u);
    // The predicate accepts everything, so a false answer means that the queue holds nothing at
    // all.
    EXPECT_FALSE(queue->IsPendingMatching([](const IOVThumbnailData&) { return true; }));
    fGenerator.Answer(0, 64);
    EXPECT_EQ(answers, 0);
}

TEST_F(ThumbnailQueueTest, SignpostsNameWhatCameBackAndADeletedQueueEndsItsIntervals) {
    std::vector<std::string> ends;
    std::mutex mutex;
    QOLogSetSinkForTesting([&](const QOLogRecord& record) {
        // The sink sees the log records of the whole process; only the queue's own signposts, and
        // of those only interval ends, are kept.
        if (!record.isSignpost || record.category != "TOVThumbnailQueue") return;
        if (record.signpostType != QOSignpostType::IntervalEnd) return;
        std::lock_guard<std::mutex> lock(mutex);
        ends.push_back(record.message);
    });
    {
        // The inner scope destroys the queue while three requests are still out, which has to end
        // their intervals.
        auto queue = TOVThumbnailQueue::MakeInstance();
        queue->Enqueue(TOVThumbnailData<TRENode>(fFile, 64, 1.0, 0, true, false, TRENode()));
        fGenerator.Answer(0, 64, kOVThumbnailRepresentationKindLowQualityThumbnail);
        for (const char* name : {"c.png", "d.png", "e.png"})
            queue->Enqueue(
                TOVThumbnailData<TRENode>(NodeAt(fDir.file(name, "x")), 64, 1.0, 0, false, false, TRENode()));
    }
    // Taken out before the vector and mutex it captured by reference go out of scope.
    QOLogSetSinkForTesting(nullptr);
    // One interval ended by its answer and three by the deletion of the queue. An interval left
    // open would make the count smaller.
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_NE(ends[0].find("Received: Low Quality Thumbnail, Image: Yes"), std::string::npos) << ends[0];
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(ends[i], "Queue Deleted");
    // Deleting the queue also cancels the three unanswered requests, but not the one that was
    // already answered.
    EXPECT_EQ(fGenerator.CancelledCount(), 3u);
}

// ---------------------------------------------------------------------------------------------
// The caches, the worker and the controller, with the library set up

class ThumbnailStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global caches are fetched after this set-up, and TearDown makes the matching counted
        // call.
        RVRovanViewGutsController::initializeCounted();
        fCache = TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails);
        ASSERT_TRUE(fCache);
        fFolder = NodeAt(fDir.path());
    }
    void TearDown() override {
        // The reference is let go before the library is shut down, and the run loop is drained
        // last so that queued work does not run into the next test.
        fCache.reset();
        RVRovanViewGutsController::finalizeCounted();
        rovantest::DrainMainRunLoop();
    }
    TRENode Picture(const std::string& name) {
        // Just the start of a PNG file is written, as tests using this helper put their own
        // thumbnails into the cache. The stream is a temporary and is closed at the end of the
        // statement, before the node is made.
        std::ofstream(fDir.path() / name) << "\x89PNG\r\n\x1a\n";
        return NodeAt(fDir.path() / name);
    }

    rovantest::TempDir fDir;
    std::shared_ptr<TThumbnailCache> fCache;
    TRENode fFolder;
};

TEST_F(ThumbnailStackTest, AnArrivingRecordMergesAndKeepsTheStaleMarkItArrivedWith) {
    const TRENode picture = Picture("p.png");
    fCache->Add(picture, fFolder, TThumbnailExtractorData(picture, Rep(32).get(), 32, 1.0));
    // Adding a second record for the same node must not replace the first: both sizes are found in
    // one record afterwards.
    fCache->Add(picture, fFolder, TThumbnailExtractorData(picture, Rep(64, 2).get(), 64, 2.0));
    TThumbnailExtractorData out;
    ASSERT_TRUE(fCache->Retrieve(picture, fFolder, out));
    EXPECT_NE(out.Thumbnail(32, 1.0), nullptr);
    EXPECT_NE(out.Thumbnail(64, 2.0), nullptr);
    EXPECT_EQ(out.CombinedImage()->representations().size(), 2u);

    // A low-quality answer arrives stale for a node that already has a record: it stays stale,
    // so the controller asks for full quality next.
    TThumbnailExtractorData low(picture, Rep(128).get(), 128, 1.0);
    // Merge alone clears the stale mark of what it copies, so Add has to carry this mark over to
    // the stored record itself.
    low.MarkAsStale();
    fCache->Add(picture, fFolder, low);
    ASSERT_TRUE(fCache->Retrieve(picture, fFolder, out));
    EXPECT_TRUE(out.IsStale(128, 1.0));
    // Only the entry that arrived stale is marked; the fresh one of another size keeps its state.
    EXPECT_FALSE(out.IsStale(32, 1.0));
    // The full answer replaces it, not stale.
    fCache->Add(picture, fFolder, TThumbnailExtractorData(picture, Rep(128).get(), 128, 1.0));
    ASSERT_TRUE(fCache->Retrieve(picture, fFolder, out));
    EXPECT_FALSE(out.IsStale(128, 1.0));
}

TEST_F(ThumbnailStackTest, PurgesDropUnstampedEntriesAndEmptyRecords) {
    // The folder is shown, so its records are not purged with it.
    INodeKeyCachePerVolumeClient client;
    fCache->HandleContainerRegistration(&client, fFolder, true);
    rovantest::ScopedFakeClock clock;
    clock.clock().advanceTo(QOClock::System()->now()); // seconds since launch count from now on
    const uint64_t start = TTime::SecondsSinceLaunch();
    const TRENode kept = Picture("kept.png"), gone = Picture("gone.png");
    fCache->Add(kept, fFolder, TThumbnailExtractorData(kept, Rep(32).get(), 32, 1.0));
    fCache->Add(gone, fFolder, TThumbnailExtractorData(gone, Rep(32).get(), 32, 1.0));
    std::shared_ptr<TThumbnailInternalCache> internal = fCache->CacheForVolumeForTesting(kept.GetVolume());
    ASSERT_TRUE(internal);
    // Both entries have an age of 100 at this moment, and only an age above the limit is purged.
    internal->Purge(start + 100, 100, false); // exactly the age: kept
    EXPECT_EQ(internal->RecordCountForTesting(), 2u);
    // A retrieval that names the size stamps it; one that names nothing (the controller's) does not.
    clock.advance(60);
    TThumbnailExtractorData named;
    // An entry without an image is how a caller names the size it is interested in, and so which
    // entry gets a new access time.
    named.SetImageRep(nullptr, 32, 1.0);
    ASSERT_TRUE(fCache->Retrieve(kept, fFolder, named));
    TThumbnailExtractorData empty;
    ASSERT_TRUE(fCache->Retrieve(gone, fFolder, empty));
    // The retrieval renewed the first picture's time 60 later, so its age is 41 here. The other is
    // at 101, just over the limit; its only entry goes, and the record with it.
    internal->Purge(start + 101, 100, false);
    EXPECT_TRUE(fCache->Contains(kept));
    EXPECT_FALSE(fCache->Contains(gone));
    fCache->HandleContainerRegistration(&client, fFolder, false);
}

TEST_F(ThumbnailStackTest, RemovalLogsTenNamesAndInvalidationFollowsTheTwelveProperties) {
    std::vector<std::string> lines;
    std::mutex mutex;
    QOLogSetSinkForTesting([&](const QOLogRecord& record) {
        if (record.isSignpost || record.category != "General") return;
        std::lock_guard<std::mutex> lock(mutex);
        if (record.message.find("Removing") != std::string::npos) lines.push_back(record.message);
    });
    TRENodeVector nodes;
    for (int i = 0; i < 12; ++i) {
        nodes.push_back(Picture("n" + std::to_string(i) + ".png"));
        // Records without an image are enough, since just the names appear in the log line.
        fCache->Add(nodes.back(), fFolder, TThumbnailExtractorData(nodes.back(), nullptr, 32, 1.0));
    }
    fCache->Remove(nodes);
    QOLogSetSinkForTesting(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Removing 12 nodes: \"n"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" and 2 more"), std::string::npos) << lines[0];
    // Ten names need nine commas; the other two nodes are only counted, in "and 2 more".
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ','), 9) << lines[0];

    std::shared_ptr<TThumbnailInternalCache> internal = MakeShared<TThumbnailInternalCache>();
    // The loop below asks about these twelve codes and four more, so it also notices when a change
    // that does not alter the thumbnail, such as 'labl', would throw it away.
    const std::set<unsigned> invalidating = {'dnam', 'dwld', 'isfl', 'ispk', 'modd', 'ownr',
                                             'pnam', 'prSc', 'prvs', 'usac', 'usgr', 'utid'};
    for (unsigned code : {'dnam', 'dwld', 'isfl', 'ispk', 'modd', 'ownr', 'pnam', 'prSc', 'prvs', 'usac',
                          'usgr', 'utid', 'labl', 'chct', 'logs', 'frsp'})
        EXPECT_EQ(internal->ShouldInvalidateNode(nodes[0], code), invalidating.count(code) != 0) << code;
}

TEST_F(ThumbnailStackTest, AnAppearanceChangeDropsOnlyTheAppearanceDependentCache) {
    std::shared_ptr<TThumbnailCache> dependent =
        TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeAppearanceDependent);
    ASSERT_TRUE(dependent);
    // Two different appearances are set one after the other, so at least one is a real change
    // whatever was in effect before.
    QOApp->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameDark));
    QOApp->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameLight));
    // Lets work that the change put on the main run loop finish before the caches are compared.
    rovantest::DrainMainRunLoop();
    // The old cache is still held by the local pointer, so a new one can't happen to get the same
    // address.
    EXPECT_NE(TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeAppearanceDependent), dependent);
    EXPECT_EQ(TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails), fCache);
    QOApp->setAppearance(nullptr);
}

// The view's side, recording the nodes it is told about on the main thread.
class RecordingThumbnailDelegate : public QOObject, public TThumbnailExtractorDelegate {
    QO_CLASS(RecordingThumbnailDelegate, QOObject)
public:
    bool fetchIconifiedThumbnails() override { return false; }
    void invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) override {
        // Being told only on the main thread is part of what is tested, and it is also why calls
        // needs no lock.
        EXPECT_TRUE(QOIsMainThread());
        calls.push_back(nodes);
    }
    // Answers the parent folder, the same container under which these tests add and look up their
    // thumbnails.
    TRENode thumbnailTargetNodeForNode(const TRENode& node) override { return node.GetParent(); }
    std::vector<TRENodeVector> calls;
};

} // namespace

QO_DEFINE_CLASS(RecordingThumbnailDelegate, QOObject)
QO_METHOD(fetchIconifiedThumbnails, "fetchIconifiedThumbnails")
QO_METHOD(invalidateThumbnailForKeyNodes, "invalidateThumbnailForKeyNodes:")
QO_METHOD(thumbnailTargetNodeForNode, "thumbnailTargetNodeForNode:")
QO_ADOPTS(TThumbnailExtractorDelegate)
QO_END_CLASS

namespace {

// Builds the controller on top of the cache fixture. Its generator is a member and so outlives
// TearDown, which means that requests cancelled while the controller goes away still find the
// hooks.
class ThumbnailControllerTest : public ThumbnailStackTest {
protected:
    void SetUp() override {
        ThumbnailStackTest::SetUp();
        fDelegate = AdoptQORef(new RecordingThumbnailDelegate);
        // The last argument is the delivery delay for each request, kept at 1 so that results
        // arrive quickly; the last test makes controllers with other delays.
        fController = TThumbnailExtractorController::MakeInstance(fDelegate.get(), kFIFOQueueStyle, 1);
        fController->SetThumbnailSize(64);
        fController->RegisterContainerWithThumbnailCache(fFolder);
    }
    void TearDown() override {
        // The controller goes first, since the base class then releases the cache and shuts down
        // the library it works with.
        fController.reset();
        ThumbnailStackTest::TearDown();
    }
    TRENode RealPNG(const std::string& name) {
        iteminfotestWritePNG(fDir.path() / name);
        return NodeAt(fDir.path() / name);
    }
    // Kept apart from RealPNG because ASSERT_EQ returns without a value and so can be used only in
    // a function returning void.
    static void iteminfotestWritePNG(const fs::path& path) {
        TAutoRef<GXImageRef> image = SolidImage(8, 8);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(GXImageCreatePNGData(image.get(), &bytes), 0);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The result tells whether a record was found, not whether it has an image. Unless lookupOnly
    // is set, the call also queues whatever is missing or stale, so asking twice can change what
    // is sent.
    bool Ask(const TRENode& node, TThumbnailExtractorData& out, double scale = 1.0, bool lookupOnly = false) {
        return fController->GetOrCreateThumbnail(node, fFolder, scale, kQOImageInterpolationDefault, out,
                                                 lookupOnly);
    }
    // Waits until the generator has been sent `count` requests in all.
    bool WaitForSent(size_t count) {
        // The worker sends from its own thread, so the count is polled. It covers everything sent
        // since the fixture was set up, not only what came after the last call.
        return rovantest::WaitUntil([&] { return fGenerator.SentCount() >= count; }, 30);
    }

    FakeGenerator fGenerator;
    TQORef<RecordingThumbnailDelegate> fDelegate;
    std::shared_ptr<TThumbnailExtractorController> fController;
};

TEST_F(ThumbnailControllerTest, ScaleZeroAsksForEveryScreensScaleLowestFirst) {
    QOArray* before = QOScreen::screens();
    // Keeps the original array alive while another is installed, so that it can be put back below.
    TQORef<QOArray> keep(before);
    auto screen = [](double scale, uint32_t id) {
        QORect frame{{0, 0}, {800, 600}};
        return static_cast<QOScreen*>(
            (new QOScreen)
                ->initWithFrame_visibleFrame_backingScaleFactor_displayID(frame, frame, scale, id)
                ->autorelease());
    };
    // The scale of 2 comes first in the list on purpose: requests that went out as 1 and then 2
    // must have been sorted.
    QOScreen::setScreens(QOArray::arrayWithObjects({screen(2, 2), screen(1, 1)}));
    const TRENode picture = RealPNG("p.png");
    TThumbnailExtractorData out;
    EXPECT_FALSE(Ask(picture, out, 0));
    // Put back right after the call and before the requests are waited for, so the scales have to
    // be taken during the call itself.
    QOScreen::setScreens(keep.get());
    ASSERT_TRUE(WaitForSent(2));
    EXPECT_EQ(fGenerator.At(0).request->scale(), 1.0);
    EXPECT_EQ(fGenerator.At(1).request->scale(), 2.0);
    // Nothing cached yet: both are low-quality requests.
    EXPECT_EQ(fGenerator.At(0).request->representationTypes(),
              kOVThumbnailRepresentationTypeLowQualityThumbnail);
}

TEST_F(ThumbnailControllerTest, ALowQualityAnswerIsStoredStaleThenReplacedByAFullOne) {
    const TRENode picture = RealPNG("p.png");
    TThumbnailExtractorData out;
    // No record exists yet, so the answer is false and a quick low-quality thumbnail is asked for
    // first.
    EXPECT_FALSE(Ask(picture, out));
    ASSERT_TRUE(WaitForSent(1));
    fGenerator.Answer(0, 64, kOVThumbnailRepresentationKindLowQualityThumbnail);
    // The delegate is told on the main thread, so the run loop must turn here; merely waiting
    // would never let the call through.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !fDelegate->calls.empty(); }));
    EXPECT_EQ(fDelegate->calls[0], (TRENodeVector{picture.GetNodeKeyNode()}));

    // This call does two things: it returns the low-quality image to show, and, because the entry
    // is stale, it queues the full-quality request awaited below.
    ASSERT_TRUE(Ask(picture, out));
    EXPECT_NE(out.Thumbnail(64, 1.0), nullptr);
    EXPECT_TRUE(out.IsStale(64, 1.0));
    ASSERT_TRUE(WaitForSent(2));
    EXPECT_EQ(fGenerator.At(1).request->representationTypes(), kOVThumbnailRepresentationTypeThumbnail);
    fGenerator.Answer(1, 64);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fDelegate->calls.size() >= 2; }));
    ASSERT_TRUE(Ask(picture, out));
    EXPECT_FALSE(out.IsStale(64, 1.0));
    // Fresh and complete: nothing more is asked.
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_EQ(fGenerator.SentCount(), 2u);
}

TEST_F(ThumbnailControllerTest, ALowQualityAnswerIsReplacedAlsoWhenARecordOfOtherSizesExisted) {
    const TRENode picture = RealPNG("p.png");
    // The record exists before the first question, so the low-quality answer later meets a stored
    // record instead of making a new one.
    fCache->Add(picture, fFolder, TThumbnailExtractorData(picture, Rep(32).get(), 32, 1.0));
    TThumbnailExtractorData out;
    ASSERT_TRUE(Ask(picture, out));
    ASSERT_TRUE(WaitForSent(1));
    // 32 is half of 64: a substitute is shown and full quality asked.
    EXPECT_EQ(fGenerator.At(0).request->representationTypes(), kOVThumbnailRepresentationTypeThumbnail);
    // Clears the request that is still out; otherwise the same thumbnail would count as pending
    // and the next Ask would send nothing.
    fController->CancelThumbnail(picture);
    // A low-quality answer for the node arrives through the worker's cache path.
    TThumbnailExtractorData low(picture, Rep(64).get(), 64, 1.0);
    low.MarkAsStale();
    ASSERT_TRUE(TThumbnailExtractorThread::AddThumbnailToCache(low, fFolder, 64, 1.0));
    ASSERT_TRUE(Ask(picture, out));
    EXPECT_TRUE(out.IsStale(64, 1.0));
    ASSERT_TRUE(WaitForSent(2));
    // Something can already be shown, if only a stale image, so the request goes straight to full
    // quality.
    EXPECT_EQ(fGenerator.At(1).request->representationTypes(), kOVThumbnailRepresentationTypeThumbnail);
}

TEST_F(ThumbnailControllerTest, AnUnsupportedTypeIsCachedWithoutImageAndNotAskedAgain) {
    const TRENode text = NodeAt(fDir.file("notes.txt", "hello"));
    TThumbnailExtractorData out;
    EXPECT_FALSE(Ask(text, out));
    // The worker finds out on its own thread that the type has no preview and stores the attempt
    // without an image.
    ASSERT_TRUE(rovantest::WaitUntil([&] { return fCache->Contains(text); }, 30));
    // True although there is no picture: the stored attempt counts as an answer, and this is what
    // stops further questions.
    ASSERT_TRUE(Ask(text, out));
    EXPECT_TRUE(out.IsInitialized(64, 1.0));
    EXPECT_EQ(out.Thumbnail(64, 1.0), nullptr);
    // The type is turned down before the preview service, so not even one request was sent.
    EXPECT_EQ(fGenerator.SentCount(), 0u);
    EXPECT_FALSE(fController->IsPending(text));
}

TEST_F(ThumbnailControllerTest, LookupOnlyQueuesNothingAndUnregisteringStartsAFreshWorker) {
    const TRENode picture = RealPNG("p.png");
    TThumbnailExtractorData out;
    EXPECT_FALSE(Ask(picture, out, 1.0, true));
    // A worker is made only when there is something to queue, and a mere lookup gives it nothing.
    EXPECT_EQ(fController->WorkerForTesting(), nullptr);
    EXPECT_FALSE(Ask(picture, out));
    // Holding the first worker keeps its address in use, so the comparison below really tells two
    // workers apart.
    auto first = fController->WorkerForTesting();
    ASSERT_TRUE(first);
    fController->UnregisterContainerWithThumbnailCache(fFolder);
    EXPECT_EQ(fController->WorkerForTesting(), nullptr);
    // Set while there is no worker at all; the next one must start with 128 and not with the size
    // of its predecessor.
    fController->SetThumbnailSize(128);
    EXPECT_FALSE(Ask(picture, out));
    auto second = fController->WorkerForTesting();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->ThumbnailSizeForTesting(), 128u);
}

TEST_F(ThumbnailControllerTest, ASizeChangePrunesQueuedInFlightAndPendingWork) {
    const TRENode a = RealPNG("a.png"), b = RealPNG("b.png");
    TThumbnailExtractorData out;
    Ask(a, out);
    Ask(b, out);
    // Both requests have to be out before the size changes, or there would be nothing in flight to
    // cancel.
    ASSERT_TRUE(WaitForSent(2));
    auto worker = fController->WorkerForTesting();
    ASSERT_TRUE(worker);
    // Work for 64 points is useless now. The checks below expect an empty queue, both requests
    // cancelled, and no held result from the answer that still comes in.
    fController->SetThumbnailSize(128);
    EXPECT_EQ(worker->ThumbnailQueueForTesting()->Size(), 0u);
    EXPECT_EQ(fGenerator.CancelledCount(), 2u);
    fGenerator.Answer(0, 64);
    EXPECT_EQ(worker->PendingResultCountForTesting(), 0u);
}

TEST_F(ThumbnailControllerTest, AResultWhileOthersAreOutstandingWaitsOneDelayPerRequestCappedAtOneSecond) {
    // The delay grows with the eleven requests made: 1 * 11 = 11, while 500 * 11 = 5500 is held at
    // 1000.
    struct Case {
        int64_t delay;
        int64_t expected;
    } cases[] = {{1, 11}, {500, 1000}};
    for (const Case& k : cases) {
        auto controller =
            TThumbnailExtractorController::MakeInstance(fDelegate.get(), kFIFOQueueStyle, k.delay);
        controller->SetThumbnailSize(64);
        // Both cases use the same generator, so the second one starts counting from what the first
        // had sent.
        const size_t before = fGenerator.SentCount();
        std::vector<TRENode> nodes;
        for (int i = 0; i < 11; ++i) {
            // The delay is part of the file name, so the second round works with new files that
            // have no cached thumbnail or request from the first.
            nodes.push_back(RealPNG("d" + std::to_string(k.delay) + "_" + std::to_string(i) + ".png"));
            TThumbnailExtractorData out;
            controller->GetOrCreateThumbnail(nodes.back(), fFolder, 1.0, kQOImageInterpolationDefault, out,
                                             false);
        }
        ASSERT_TRUE(WaitForSent(before + 11));
        auto worker = controller->WorkerForTesting();
        // Answers the first request of this round while ten are still out, which is the case in
        // which a result is held back to be delivered together with others.
        fGenerator.Answer(before, 64);
        EXPECT_EQ(worker->LastDeliveryDelayForTesting(), k.expected) << k.delay;
        EXPECT_EQ(worker->PendingResultCountForTesting(), 1u);
        // Cancelling has to drop the held result as well as the unanswered requests; nodes[1]
        // stands for one of the latter.
        controller->CancelThumbnails(TRENodeVector(nodes.begin(), nodes.end()));
        EXPECT_EQ(worker->PendingResultCountForTesting(), 0u);
        EXPECT_FALSE(controller->IsPending(nodes[1]));
    }
}

} // namespace
