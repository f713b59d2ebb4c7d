// Graphics on the paths a browser of large folders runs for every row: icon lookup and render
// (cold and cached) at list and icon-view sizes, text measurement, drawing into the callers'
// bitmap layout, and decoding a camera-sized JPEG into a thumbnail.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/PVIconTheme.h"
#include "Platform/Graphics/QOText.h"

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Resolving an icon name list in the theme (the first step of every icon).
void BM_IconThemeLookup(benchmark::State& state) {
    const std::vector<std::string> names = {"text-plain", "text-x-generic", "application-x-generic"};
    const int px = static_cast<int>(state.range(0));
    PVIconTheme::Shared().lookup(names, px); // the theme index is built once per process
    for (auto _ : state)
        benchmark::DoNotOptimize(PVIconTheme::Shared().lookup(names, px));
}
BENCHMARK(BM_IconThemeLookup)->Arg(32)->Arg(128);

// An icon for a content type, looked up and rendered with nothing cached.
void BM_IconLookupAndRenderCold(benchmark::State& state) {
    const double points = static_cast<double>(state.range(0));
    PVIconTheme::Shared();
    for (auto _ : state) {
        state.PauseTiming();
        PVIconCacheFlush();
        state.ResumeTiming();
        QOAutoreleasePool pool;
        PVIcon* icon = (new PVIcon)->initWithContentType("text/plain");
        PVImage* image = icon->preparedImageForImageDescriptor(
            PVImageDescriptor::descriptorWithSize_scale({points, points}, 2));
        benchmark::DoNotOptimize(image->GXImage());
        icon->release();
    }
}
BENCHMARK(BM_IconLookupAndRenderCold)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

// The same icon once rendered: what every row after the first pays.
void BM_IconLookupAndRenderCached(benchmark::State& state) {
    const double points = static_cast<double>(state.range(0));
    PVIcon* icon = (new PVIcon)->initWithContentType("text/plain");
    {
        QOAutoreleasePool pool;
        icon->preparedImageForImageDescriptor(
            PVImageDescriptor::descriptorWithSize_scale({points, points}, 2));
    }
    for (auto _ : state) {
        QOAutoreleasePool pool;
        PVImage* image =
            icon->imageForImageDescriptor(PVImageDescriptor::descriptorWithSize_scale({points, points}, 2));
        benchmark::DoNotOptimize(image->GXImage());
    }
    icon->release();
}
BENCHMARK(BM_IconLookupAndRenderCached)->Arg(32)->Arg(128);

// File names measured for list rows: each name new (laid out), and names measured again.
void BM_TextMeasureNewFileNames(benchmark::State& state) {
    QOTextAttributes a;
    a.font = QOFont::systemFontOfSize(13);
    size_t i = 0;
    for (auto _ : state) {
        const std::string name = "Quarterly report " + std::to_string(i++) + ".pdf";
        benchmark::DoNotOptimize(QOTextSizeWithAttributes(name, a));
    }
}
BENCHMARK(BM_TextMeasureNewFileNames);

void BM_TextMeasureRepeatedFileName(benchmark::State& state) {
    QOTextAttributes a;
    a.font = QOFont::systemFontOfSize(13);
    for (auto _ : state)
        benchmark::DoNotOptimize(QOTextSizeWithAttributes("Quarterly report (final) 2.pdf", a));
}
BENCHMARK(BM_TextMeasureRepeatedFileName);

// A rounded, shadowed fill into a bitmap in the callers' R, G, B, A layout.
void BM_FillWithShadowRGBA(benchmark::State& state) {
    const size_t side = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> memory(side * side * 4);
    GXContextRef ctx = GXBitmapContextCreate(memory.data(), side, side, 8, side * 4, nullptr,
                                             kGXImageAlphaPremultipliedLast);
    GXContextSetShadow(ctx, {0, -2}, 10);
    GXPathRef path =
        GXPathCreateWithRoundedRect({{side * 0.2, side * 0.2}, {side * 0.6, side * 0.6}}, 8, 8, nullptr);
    for (auto _ : state) {
        GXContextAddPath(ctx, path);
        GXContextFillPath(ctx);
    }
    GXPathRelease(path);
    GXContextRelease(ctx);
}
BENCHMARK(BM_FillWithShadowRGBA)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

// A 4000 × 3000 JPEG written once by gdk-pixbuf into a temporary file.
const std::string& CameraJPEG() {
    static const std::string path = [] {
        char dir[] = "/tmp/rovan-bench-XXXXXX";
        std::string p = mkdtemp(dir) ? std::string(dir) + "/camera.jpg" : "/tmp/rovan-bench-camera.jpg";
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
        uint8_t* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < 3000; ++y)
            for (int x = 0; x < 4000; ++x) {
                uint8_t* q = pixels + static_cast<size_t>(y) * stride + x * 3;
                q[0] = static_cast<uint8_t>(x * 255 / 4000), q[1] = static_cast<uint8_t>(y * 255 / 3000);
                q[2] = static_cast<uint8_t>(((x / 40) ^ (y / 40)) & 1 ? 200 : 40);
            }
        gdk_pixbuf_save(pixbuf, p.c_str(), "jpeg", nullptr, "quality", "85", nullptr);
        g_object_unref(pixbuf);
        std::atexit([] {
            std::remove(CameraJPEG().c_str());
            rmdir(CameraJPEG().substr(0, CameraJPEG().rfind('/')).c_str());
        });
        return p;
    }();
    return path;
}

// Decoding the JPEG into a 256-point thumbnail at the given screen scale.
void BM_JPEGThumbnail256(benchmark::State& state) {
    const std::string& path = CameraJPEG();
    const size_t pixels = 256 * static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        GXImageSourceRef source = GXImageSourceCreateWithPath(path.c_str());
        GXImageRef thumb = GXImageSourceCreateThumbnailAtIndex(source, 0, pixels);
        if (!thumb) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumb);
        GXImageRelease(thumb);
        GXImageSourceRelease(source);
    }
}
BENCHMARK(BM_JPEGThumbnail256)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
