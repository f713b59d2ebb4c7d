// Thumbnails through the preview layer beside gdk-pixbuf's own loops on the same files:
// - 1,000 images (PNG and JPEG of several sizes) made cold (an empty cache each iteration),
//   cache writes included, through the generator on all its threads, beside a loop of
//   gdk_pixbuf_new_from_file_at_scale at the same size (goal: faster);
// - 1,000 cache hits (valid entries checked and decoded) beside a raw PNG read of the same
//   entries (goal: within 1.5×);
// - the same 1,000 images asked for by a view through its thumbnail controller (cold cache on
//   disk and in memory), until every record is cached, beside the same gdk-pixbuf loop;
// - a drawn row's thumbnail record through the controller, 40 rows of a scrolling window, with
//   10,000 and 100,000 records in the cache (goal: flat in the count).
#include "BenchSupport.h"

#include "Browser/RVRovanViewGutsController.h"
#include "ItemInfo/RV_TThumbnailImageRep.h"
#include "ItemInfo/TThumbnailCache.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Preview/OVThumbnailCache.h"
#include "Platform/Preview/OVThumbnailGenerator.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <thread>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Times thumbnail work at three depths: the generator, the cache entries on disk, and a view's
// controller with its records in memory. Images() writes the source files once and points the
// cache home into the bench folder, which ClearCache() empties for each cold run. Entries() fills
// that cache once for the two benchmarks that read it, and ControllerSetUp holds the objects that
// the controller benchmarks need. main() pairs each result with its peer by name.
rovanbench::BenchFolders gFolders("thumbnails");
constexpr int kImages = 1000;

const std::vector<std::string>& Images() {
    static const std::vector<std::string> images = [] {
        // Has to name the parent of the folder that ClearCache() removes, or the cold runs would
        // find entries left from the pass before. The last argument, 1, replaces a value already
        // set in the environment.
        setenv("XDG_CACHE_HOME", (gFolders.root() + "/cache").c_str(), 1);
        const std::string dir = gFolders.root() + "/images";
        std::filesystem::create_directories(dir);
        std::vector<std::string> out;
        for (int i = 0; i < kImages; ++i) {
            // Five widths and three heights give 15 sizes in turn: i = 7 gives 200 + 2 * 150 = 500
            // by 150 + 1 * 120 = 270.
            const int w = 200 + (i % 5) * 150, h = 150 + (i % 3) * 120;
            GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
            // The fill colour is read as RGBA from the top byte down, so i goes into red: i = 1
            // gives 0x21406000. The low byte is alpha, which is ignored because the pixbuf has
            // none.
            gdk_pixbuf_fill(pixbuf, 0x20406000u | uint32_t(i % 256) << 24);
            const bool jpeg = i % 2;
            const std::string path = dir + "/image" + std::to_string(i) + (jpeg ? ".jpg" : ".png");
            gdk_pixbuf_save(pixbuf, path.c_str(), jpeg ? "jpeg" : "png", nullptr, nullptr);
            g_object_unref(pixbuf);
            out.push_back(path);
        }
        return out;
    }();
    return images;
}

void ClearCache() {
    std::error_code ec;
    // The overload with an error code doesn't throw, and a folder that isn't there yet is no
    // error, so this can run before the first thumbnail is written.
    std::filesystem::remove_all(gFolders.root() + "/cache/thumbnails", ec);
}

// All images through the generator at 64 points, scale 2 (the normal level), waited for.
void GenerateAll() {
    // The handlers capture these three locals by reference, so this function must not return
    // before the last handler has counted down.
    std::mutex lock;
    std::condition_variable done;
    int left = kImages;
    OVThumbnailGenerator::sharedGenerator()->performInBatch([&] {
        for (const std::string& path : Images()) {
            // One pool for each image, so that the temporary strings and URLs go at each pass
            // instead of piling up over the whole batch.
            QOAutoreleasePool pool;
            QOURL* url = QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
            auto* request = (new OVThumbnailGenerationRequest)
                                ->initWithFileAtURL_size_scale_representationTypes(url, {64, 64}, 2, 4);
            OVThumbnailGenerator::sharedGenerator()->generateBestRepresentationForRequest_completionHandler(
                request, [&](OVThumbnailRepresentation*, QOError*) {
                    // The count drops whether a thumbnail was made or failed, since a failure left
                    // out would keep the wait below from ending. Notifying under the lock keeps
                    // the waiter from seeing zero and destroying the condition variable while
                    // notify_one still runs.
                    std::lock_guard<std::mutex> l(lock);
                    if (--left == 0) done.notify_one();
                });
            request->release();
        }
    });
    std::unique_lock<std::mutex> l(lock);
    // The predicate is tested before sleeping, so a batch that finishes before this line is
    // reached isn't missed.
    done.wait(l, [&] { return left == 0; });
}

void BM_ThumbnailsColdThroughLayer(benchmark::State& state) {
    // Writes the source files before the clock starts, so that encoding them isn't counted.
    Images();
    for (auto _ : state) {
        state.PauseTiming();
        ClearCache();
        state.ResumeTiming();
        GenerateAll();
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
// Real time is needed because this thread mostly sleeps while the work is done on others, which
// its own CPU time would not show. Both settings become part of the benchmark's name, which main()
// has to repeat.
BENCHMARK(BM_ThumbnailsColdThroughLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerPixbufLoadAtScale(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& path : Images()) {
            // 128 pixels is the 64 points at scale 2 that GenerateAll() asks for. TRUE keeps the
            // proportions, so an 800 by 270 image comes out 128 by 43.
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), 128, 128, TRUE, nullptr);
            benchmark::DoNotOptimize(pixbuf);
            if (pixbuf) g_object_unref(pixbuf);
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_PeerPixbufLoadAtScale)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Clears and generates on the first call only, and later calls return the same facts. The files
// must stay on disk until both readers have run, so the benchmarks that clear the cache are
// registered before or after the two of them, not between.
std::vector<OVThumbnailSourceFacts>& Entries() {
    static std::vector<OVThumbnailSourceFacts> facts = [] {
        ClearCache();
        GenerateAll();
        std::vector<OVThumbnailSourceFacts> out;
        for (const std::string& path : Images())
            out.push_back(*OVThumbnailSourceFactsForPath(path));
        return out;
    }();
    return facts;
}

void BM_CacheHitsThroughLayer(benchmark::State& state) {
    auto& entries = Entries();
    for (auto _ : state) {
        for (const auto& facts : entries) {
            // The 0 is the same one the peer passes for its entry paths, so both loops read the
            // same files. The caller owns the image returned and releases it.
            GXImageRef image = OVThumbnailCacheCopyValidEntry(facts, 0);
            benchmark::DoNotOptimize(image);
            if (image) GXImageRelease(image);
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_CacheHitsThroughLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerRawPNGRead(benchmark::State& state) {
    auto& entries = Entries();
    // The paths are worked out before the loop, so the peer is timed for reading and decoding
    // alone.
    std::vector<std::string> paths;
    for (const auto& facts : entries)
        paths.push_back(OVThumbnailCacheEntryPath(facts.uri, 0));
    for (auto _ : state) {
        for (const std::string& path : paths) {
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
            benchmark::DoNotOptimize(pixbuf);
            if (pixbuf) g_object_unref(pixbuf);
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_PeerRawPNGRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// -- Through a view's thumbnail controller

class NoThumbnailDelegate : public QOObject, public TThumbnailExtractorDelegate {
    QO_CLASS(NoThumbnailDelegate, QOObject)
public:
    bool fetchIconifiedThumbnails() override { return false; }
    // Nothing needs to be redrawn here: the cold benchmark learns of finished thumbnails by asking
    // the cache.
    void invalidateThumbnailForKeyNodes(const TRENodeVector&) override {}
    // The nodes of each benchmark share one folder, so the parent is the same folder that the
    // benchmark registers and passes as the container.
    TRENode thumbnailTargetNodeForNode(const TRENode& node) override { return node.GetParent(); }
};

} // namespace

QO_DEFINE_CLASS(NoThumbnailDelegate, QOObject)
QO_METHOD(fetchIconifiedThumbnails, "fetchIconifiedThumbnails")
QO_METHOD(invalidateThumbnailForKeyNodes, "invalidateThumbnailForKeyNodes:")
QO_METHOD(thumbnailTargetNodeForNode, "thumbnailTargetNodeForNode:")
QO_ADOPTS(TThumbnailExtractorDelegate)
QO_END_CLASS

namespace {

TRENode NodeOf(const std::string& path) {
    QOAutoreleasePool pool;
    // The node is built before the pool drains, so the string and URL still exist while it is
    // made.
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

// The main loop turns as in a program, so deliveries reach the view.
void TurnMainLoop(double seconds) {
    QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + seconds);
}

// Lives for one run of a benchmark function. The counted initialisation comes before the cache and
// controller are obtained, and its counterpart comes after both have been let go.
struct ControllerSetUp {
    ControllerSetUp() {
        RVRovanViewGutsController::initializeCounted();
        cache = TThumbnailCache::GlobalThumbnailCache(kThumbnailCacheTypeThumbnails);
        delegate = AdoptQORef(new NoThumbnailDelegate);
        controller = TThumbnailExtractorController::MakeInstance(
            delegate.get(), kFIFOQueueStyle,
            TThumbnailExtractorController::kDefaultPerThumbCoalesceCompletionDelay);
        controller->SetThumbnailSize(64);
    }
    ~ControllerSetUp() {
        // Deliveries still timed (at most a second away) run before the teardown.
        TurnMainLoop(1.1);
        // The controller was given a bare pointer to the delegate, so it goes first; the delegate
        // is released only when the members are destroyed, after this body.
        controller.reset();
        // The cache is shared and may be held elsewhere, so it is emptied as well as let go, or
        // its records could show up in the next run.
        cache->Clear();
        cache.reset();
        RVRovanViewGutsController::finalizeCounted();
    }
    std::shared_ptr<TThumbnailCache> cache;
    TQORef<NoThumbnailDelegate> delegate;
    std::shared_ptr<TThumbnailExtractorController> controller;
};

void BM_ThumbnailsColdThroughController(benchmark::State& state) {
    ControllerSetUp setUp;
    TRENodeVector nodes;
    for (const std::string& path : Images())
        nodes.push_back(NodeOf(path));
    const TRENode folder = nodes.front().GetParent();
    setUp.controller->RegisterContainerWithThumbnailCache(folder);
    for (auto _ : state) {
        state.PauseTiming();
        // Both caches are emptied with the clock stopped. Were the records in memory kept,
        // Contains() would be true at once and the wait below would end without any thumbnail
        // being made.
        ClearCache();
        setUp.cache->Clear();
        setUp.controller->RegisterContainerWithThumbnailCache(folder);
        state.ResumeTiming();
        for (const TRENode& node : nodes) {
            QOAutoreleasePool pool;
            TThumbnailExtractorData out;
            setUp.controller->GetOrCreateThumbnail(node, folder, 2.0, kQOImageInterpolationDefault, out,
                                                   false);
        }
        // Moves on only when the node at hand has its record, so a finished node isn't asked about
        // again. If nodes 0 to 4 are cached and 5 is not, the main loop turns briefly and 5 is
        // tried again; later nodes that finished meanwhile then pass without a wait. Each node has
        // to get a record for this to end.
        for (size_t done = 0; done < nodes.size();) {
            if (setUp.cache->Contains(nodes[done]))
                ++done;
            else
                TurnMainLoop(0.0002);
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
    setUp.controller->UnregisterContainerWithThumbnailCache(folder);
}
BENCHMARK(BM_ThumbnailsColdThroughController)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One flat folder of 100,000 empty image files; a view shows its first N.
const TRENodeVector& ManyNodes() {
    // Made once and shared by both sizes of the benchmark, as creating 100,000 files is slow.
    static const TRENodeVector nodes = [] {
        const std::string dir = gFolders.root() + "/many";
        std::filesystem::create_directories(dir);
        TRENodeVector out;
        for (int i = 0; i < 100000; ++i) {
            const std::string path = dir + "/item-" + std::to_string(i) + ".png";
            // The temporary stream creates the file and closes it within the statement, so no
            // handles pile up.
            std::ofstream{path};
            out.push_back(NodeOf(path));
        }
        return out;
    }();
    return nodes;
}

// The rows of a view drawn as it scrolls: each finds its fresh record and queues nothing.
void BM_ThumbnailRecordPerDrawnRow(benchmark::State& state) {
    ControllerSetUp setUp;
    // Copies the first N nodes, so the argument must not exceed the 100,000 that exist.
    const TRENodeVector nodes(ManyNodes().begin(), ManyNodes().begin() + state.range(0));
    const TRENode folder = nodes.front().GetParent();
    setUp.controller->RegisterContainerWithThumbnailCache(folder);
    // One blank image serves all the records, since the lookup is timed and not the pixels.
    TAutoRef<GXImageRef> image(GXBitmapContextCreateImage(
        TAutoRef<GXContextRef>(GXBitmapContextCreate(nullptr, 64, 64, 8, 0, nullptr, kGXBitmapInfoNative))
            .get()));
    TQORef<RV_TThumbnailImageRep> rep =
        AdoptQORef((new RV_TThumbnailImageRep)->initWithGXImage_scaleFactor(image.get(), 1.0));
    // Size 64 and scale 1.0 match the controller's size and the scale asked for below, so the rows
    // find these records ready.
    for (const TRENode& node : nodes)
        setUp.cache->Add(node, folder, TThumbnailExtractorData(node, rep.get(), 64, 1.0));
    // The window starts in the middle and moves one row at each pass: with 10,000 nodes it covers
    // 5,000 to 5,039, then 5,001 to 5,040. The remainder wraps it, so from 9,990 it takes the last
    // ten rows and then 0 to 29.
    size_t top = nodes.size() / 2, found = 0;
    for (auto _ : state) {
        for (size_t drawn = 0; drawn < 40; ++drawn) {
            TThumbnailExtractorData record;
            found += setUp.controller->GetOrCreateThumbnail(nodes[(top + drawn) % nodes.size()], folder, 1.0,
                                                            kQOImageInterpolationDefault, record, false);
            benchmark::DoNotOptimize(record.Thumbnail(64, 1.0));
        }
        top = (top + 1) % nodes.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 40);
    // Each hit adds one, so 1,000 passes must give 40,000. A miss would mean that something other
    // than a lookup was timed.
    if (found != size_t(state.iterations()) * 40) state.SkipWithError("a record was not found");
    if (setUp.controller->WorkerForTesting()) state.SkipWithError("a fresh record was asked for again");
    setUp.controller->UnregisterContainerWithThumbnailCache(folder);
}
BENCHMARK(BM_ThumbnailRecordPerDrawnRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The names must match the registered ones with their suffixes. The last pair sets one
    // benchmark against itself at ten times the records, so a ratio near 1 means that the cost
    // doesn't grow with the count.
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_ThumbnailsColdThroughLayer/iterations:3/real_time",
          "BM_PeerPixbufLoadAtScale/iterations:3/real_time"},
         {"BM_CacheHitsThroughLayer/real_time", "BM_PeerRawPNGRead/real_time"},
         {"BM_ThumbnailsColdThroughController/iterations:3/real_time",
          "BM_PeerPixbufLoadAtScale/iterations:3/real_time"},
         {"BM_ThumbnailRecordPerDrawnRow/100000", "BM_ThumbnailRecordPerDrawnRow/10000"}});
}
