// The GTK window backend's present, per frame from presentWindow to the frame clock's
// after-paint (Xvfb, cairo renderer), beside the offscreen backend's present of the same window
// (the peer): a full 1280 x 800 window at scale 1 and 2, with an empty tree (copy and paint
// alone) and with 2,000 views, and a 1280 x 20 dirty strip at scale 2. Goal: a full frame within
// 8 ms at scale 1 and 16 ms at scale 2, the strip within 2 ms.
//
// Event-to-action latency: an XTEST press and release on a button to its action, median and 99th
// percentile, beside a plain GtkButton's "clicked" under the same input (the peer), and the
// in-process part, from the GdkEvent of the release reaching the backend to the action. Goal: in
// process under 1 ms, the whole within one 60 Hz frame at the 99th percentile.
//
// Needs a display: scripts/run-bench starts a private Xvfb for it; without one it says so and
// runs nothing.
#include "BenchSupport.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// -- Event-to-action latency.

class BTarget : public QOObject {
    QO_CLASS(BTarget, QOObject)
public:
    long fired = 0;
    double firedAt = 0;
    void press(QOObject*) {
        fired++;
        firedAt = QOClockNow();
    }
};
QO_DEFINE_CLASS(BTarget, QOObject)
QO_METHOD(press, "press:")
QO_END_CLASS

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// The root-window position of a point of a GTK native widget (surface coordinates).
bool RootPosition(GtkWidget* native, double x, double y, int* rx, int* ry) {
    GdkSurface* surface = native ? gtk_native_get_surface(GTK_NATIVE(native)) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    Window child = 0;
    return XTranslateCoordinates(dpy, gdk_x11_surface_get_xid(surface), DefaultRootWindow(dpy), int(x),
                                 int(y), rx, ry, &child);
}

// Runs the loop until the condition holds or two seconds pass; answers whether it held.
template <class F> bool SpinFor(F done) {
    const double deadline = QOClockNow() + 2;
    while (!done()) {
        if (QOClockNow() > deadline) return false;
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 0.05);
    }
    return true;
}

// One click through XTEST at a root position; `fired` answers whether the action ran.
template <class F> bool Click(int x, int y, F fired) {
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XTestFakeMotionEvent(dpy, -1, x, y, 0);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XFlush(dpy);
    return SpinFor(fired);
}

void ReportLatency(benchmark::State& state, const std::vector<double>& whole,
                   const std::vector<double>& inProcess) {
    state.counters["p50_ms"] = Percentile(whole, 0.5) * 1000;
    state.counters["p99_ms"] = Percentile(whole, 0.99) * 1000;
    if (!inProcess.empty()) {
        state.counters["in_process_p50_ms"] = Percentile(inProcess, 0.5) * 1000;
        state.counters["in_process_p99_ms"] = Percentile(inProcess, 0.99) * 1000;
    }
}

void BM_ClickToAction_ours(benchmark::State& state) {
    if (!gGtk) {
        state.SkipWithError("no display");
        return;
    }
    QOBackend::SetCurrent(gGtk);
    auto w = QOStrong<QOWindow>::Adopt(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer({{0, 0}, {200, 100}}, QOWindowStyleMaskBorderless,
                                                          QOBackingStoreBuffered, false));
    auto button = QOStrong<QOButton>::Adopt((new QOButton)->initWithFrame({{20, 20}, {160, 60}}));
    auto target = QOStrong<BTarget>::Adopt(static_cast<BTarget*>((new BTarget)->init()));
    button->setTarget(target);
    button->setAction(QOSel("press:"));
    w->contentView()->addSubview(button);
    w->makeKeyAndOrderFront(nullptr);
    Frame(w, QOMakeRect(0, 0, 200, 100), true);
    const QOPoint origin = gGtk->areaOriginInSurface(w);
    int x = 0, y = 0;
    if (!SpinFor(
            [&] { return RootPosition(gGtk->widgetOfWindow(w), origin.x + 100, origin.y + 50, &x, &y); })) {
        state.SkipWithError("the window did not map");
        return;
    }
    std::vector<double> whole, inProcess;
    for (auto _ : state) {
        const long before = target->fired;
        const double start = QOClockNow();
        if (!Click(x, y, [&] { return target->fired > before; })) {
            state.SkipWithError("the click did not reach the button");
            break;
        }
        whole.push_back(target->firedAt - start);
        inProcess.push_back(target->firedAt - gGtk->lastInputArrival());
    }
    ReportLatency(state, whole, inProcess);
    w->orderOut(nullptr);
    SpinFor([] { return true; });
}

void BM_ClickToAction_gtkbutton(benchmark::State& state) {
    if (!gGtk) {
        state.SkipWithError("no display");
        return;
    }
    GtkWidget* window = gtk_window_new();
    GtkWidget* button = gtk_button_new_with_label("Press");
    gtk_window_set_child(GTK_WINDOW(window), button);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
    struct Clicks {
        long count = 0;
        double at = 0;
    } clicks;
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         auto* c = static_cast<Clicks*>(data);
                         c->count++;
                         c->at = QOClockNow();
                     }),
                     &clicks);
    gtk_window_present(GTK_WINDOW(window));
    int x = 0, y = 0;
    const bool mapped = SpinFor([&] {
        if (!gtk_widget_get_mapped(button) || gtk_widget_get_width(button) == 0) return false;
        double tx = 0, ty = 0, bx = 0, by = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
        gtk_widget_translate_coordinates(button, window, gtk_widget_get_width(button) / 2.0,
                                         gtk_widget_get_height(button) / 2.0, &bx, &by);
        return RootPosition(window, tx + bx, ty + by, &x, &y);
    });
    if (!mapped) {
        state.SkipWithError("the window did not map");
        gtk_window_destroy(GTK_WINDOW(window));
        return;
    }
    std::vector<double> whole;
    for (auto _ : state) {
        const long before = clicks.count;
        const double start = QOClockNow();
        if (!Click(x, y, [&] { return clicks.count > before; })) {
            state.SkipWithError("the click did not reach the button");
            break;
        }
        whole.push_back(clicks.at - start);
    }
    ReportLatency(state, whole, {});
    g_signal_handlers_disconnect_by_data(button, &clicks);
    gtk_window_destroy(GTK_WINDOW(window));
    SpinFor([] { return true; });
}

} // namespace

BENCHMARK(BM_ClickToAction_ours)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ClickToAction_gtkbutton)->Unit(benchmark::kMillisecond)->Iterations(200);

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
    pairs.push_back({"BM_ClickToAction_ours/iterations:200", "BM_ClickToAction_gtkbutton/iterations:200"});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
