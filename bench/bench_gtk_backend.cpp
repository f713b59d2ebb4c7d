// The GTK window backend's present, per frame from presentWindow to the frame clock's
// after-paint (Xvfb, cairo renderer), beside the offscreen backend's present of the same window
// (the peer): a full 1280 x 800 window at scale 1 and 2, with an empty tree (copy and paint
// alone) and with 2,000 views, and a 1280 x 20 dirty strip at scale 2. Goal: a full frame within
// 8 ms at scale 1 and 16 ms at scale 2, the strip within 2 ms.
//
// Needs a display: scripts/run-bench starts a private Xvfb for it; without one it says so and
// runs nothing.
#include "BenchSupport.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOWindow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

rovanbench::BenchFolders gFolders("gtk-backend");

class BFill : public QOView {
    QO_CLASS(BFill, QOView)
public:
    void drawRect(QORect) override {
        GXContext* gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, 0.2, 0.4, 0.8, 1);
        GXContextFillRect(gx, bounds());
    }
};
QO_DEFINE_CLASS(BFill, QOView)
QO_END_CLASS

QOGtkBackend* gGtk = nullptr;
QOOffscreenBackend gOffscreen;

QOStrong<QOWindow> MakeWindow(int views, double scale) {
    auto w = QOStrong<QOWindow>::Adopt(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer({{0, 0}, {1280, 800}}, QOWindowStyleMaskBorderless,
                                                          QOBackingStoreBuffered, false));
    for (int i = 0; i < views; i++) {
        auto v = QOStrong<BFill>::Adopt(static_cast<BFill*>(
            (new BFill)->initWithFrame({{double(i % 50) * 25.0, double(i / 50) * 20.0}, {20, 16}})));
        w->contentView()->addSubview(v);
    }
    w->_setSurfaceBackingScale(scale);
    return w;
}

void SpinUntil(bool& flag) {
    while (!flag)
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 1);
}

// One frame: mark, present, and wait for the after-paint (GTK) or the present itself (offscreen).
void Frame(QOWindow* w, QORect dirty, bool gtk) {
    w->_setNeedsDisplayInRect(dirty);
    w->displayIfNeeded();
    if (!gtk) return;
    bool done = false;
    gGtk->barrier([&] { done = true; });
    SpinUntil(done);
}

void BM_Present(benchmark::State& state, bool gtk, int views, double scale, bool strip) {
    if (gtk && !gGtk) {
        state.SkipWithError("no display");
        return;
    }
    QOBackend::SetCurrent(gtk ? static_cast<QOBackend*>(gGtk) : &gOffscreen);
    QOStrong<QOWindow> w = MakeWindow(views, scale);
    w->orderFront(nullptr);
    const QORect dirty = strip ? QOMakeRect(0, 390, 1280, 20) : QOMakeRect(0, 0, 1280, 800);
    Frame(w, QOMakeRect(0, 0, 1280, 800), gtk); // the first frame makes the surfaces
    for (auto _ : state)
        Frame(w, dirty, gtk);
    w->orderOut(nullptr);
    QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow());
}

} // namespace

#define PRESENT(name, views, scale, strip)                                                                   \
    BENCHMARK_CAPTURE(BM_Present, gtk_##name, true, views, scale, strip)->Unit(benchmark::kMillisecond);     \
    BENCHMARK_CAPTURE(BM_Present, offscreen_##name, false, views, scale, strip)                              \
        ->Unit(benchmark::kMillisecond);

PRESENT(full_empty_scale1, 0, 1, false)
PRESENT(full_empty_scale2, 0, 2, false)
PRESENT(full_2000views_scale1, 2000, 1, false)
PRESENT(full_2000views_scale2, 2000, 2, false)
PRESENT(strip_2000views_scale2, 2000, 2, true)

int main(int argc, char** argv) {
    std::string message;
    if (QOGtkBackend::InstallForHost("gtk", &message))
        gGtk = QOGtkBackend::Current();
    else
        std::printf("bench_gtk_backend: %s; the GTK runs are skipped\n", message.c_str());
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"full_empty_scale1", "full_empty_scale2", "full_2000views_scale1",
                          "full_2000views_scale2", "strip_2000views_scale2"})
        pairs.push_back({std::string("BM_Present/gtk_") + n, std::string("BM_Present/offscreen_") + n});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
