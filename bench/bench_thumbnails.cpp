// Thumbnails through the preview layer beside gdk-pixbuf's own loops on the same files:
// - 1,000 images (PNG and JPEG of several sizes) made cold (an empty cache each iteration),
//   cache writes included, through the generator on all its threads, beside a loop of
//   gdk_pixbuf_new_from_file_at_scale at the same size (goal: faster);
// - 1,000 cache hits (valid entries checked and decoded) beside a raw PNG read of the same
//   entries (goal: within 1.5×).
#include "BenchSupport.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Preview/OVThumbnailCache.h"
#include "Platform/Preview/OVThumbnailGenerator.h"

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("thumbnails");
constexpr int kImages = 1000;

const std::vector<std::string>& Images() {
    static const std::vector<std::string> images = [] {
        setenv("XDG_CACHE_HOME", (gFolders.root() + "/cache").c_str(), 1);
        const std::string dir = gFolders.root() + "/images";
        std::filesystem::create_directories(dir);
        std::vector<std::string> out;
        for (int i = 0; i < kImages; ++i) {
            const int w = 200 + (i % 5) * 150, h = 150 + (i % 3) * 120;
            GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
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
    std::filesystem::remove_all(gFolders.root() + "/cache/thumbnails", ec);
}

// All images through the generator at 64 points, scale 2 (the normal level), waited for.
void GenerateAll() {
    std::mutex lock;
    std::condition_variable done;
    int left = kImages;
    OVThumbnailGenerator::sharedGenerator()->performInBatch([&] {
        for (const std::string& path : Images()) {
            QOAutoreleasePool pool;
            QOURL* url = QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
            auto* request = (new OVThumbnailGenerationRequest)
                                ->initWithFileAtURL_size_scale_representationTypes(url, {64, 64}, 2, 4);
            OVThumbnailGenerator::sharedGenerator()->generateBestRepresentationForRequest_completionHandler(
                request, [&](OVThumbnailRepresentation*, QOError*) {
                    std::lock_guard<std::mutex> l(lock);
                    if (--left == 0) done.notify_one();
                });
            request->release();
        }
    });
    std::unique_lock<std::mutex> l(lock);
    done.wait(l, [&] { return left == 0; });
}

void BM_ThumbnailsColdThroughLayer(benchmark::State& state) {
    Images();
    for (auto _ : state) {
        state.PauseTiming();
        ClearCache();
        state.ResumeTiming();
        GenerateAll();
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_ThumbnailsColdThroughLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerPixbufLoadAtScale(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& path : Images()) {
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), 128, 128, TRUE, nullptr);
            benchmark::DoNotOptimize(pixbuf);
            if (pixbuf) g_object_unref(pixbuf);
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_PeerPixbufLoadAtScale)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_ThumbnailsColdThroughLayer/iterations:3/real_time",
                                       "BM_PeerPixbufLoadAtScale/iterations:3/real_time"},
                                      {"BM_CacheHitsThroughLayer/real_time", "BM_PeerRawPNGRead/real_time"}});
}
