// The icon item view on the path a screenful of the icon view runs, offscreen at scale 2: 60 items
// (icon 64, two-line titles of realistic names, a third with tags, a third selected) configured,
// laid out and drawn by the window's display pass, from nothing (new views) and from reuse (the
// same views prepared for reuse and given other names); and a relayout of unchanged items, which
// lays out no text. Beside a bare cairo and pango loop drawing the same icon images, two-line
// titles ellipsized in the middle and rounded bubbles behind the selected third into a surface of
// the same size. Counters: text layouts made by the text system and subviews made, per screenful.
// The ratios are printed at the end; the goals: from nothing within one 16 ms frame, reused within
// 1.5× of the bare loop, no text laid out on an unchanged relayout.
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Browser/IconView/RV_TIconView.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOTextLayout.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOWindow.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kItems = 60;
constexpr int kColumns = 10;
constexpr double kItemWidth = 100;
constexpr double kItemHeight = 110;
constexpr double kScale = 2;

// The icon: 64 points at scale 2, a gradient with a rounded corner, as a decoded icon is.
cairo_surface_t* BenchIconSurface() {
    static cairo_surface_t* const sSurface = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 128);
        cairo_t* cr = cairo_create(s);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 128, 128);
        cairo_pattern_add_color_stop_rgba(p, 0, 0.2, 0.5, 0.9, 1);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.9, 0.4, 0.2, 0.9);
        cairo_set_source(cr, p);
        cairo_arc(cr, 64, 64, 60, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        return s;
    }();
    return sSurface;
}

QOImage* BenchIconImage() {
    static QOImage* const sImage = [] {
        auto* gx = static_cast<GXImage*>(
            (new GXImage)->initWithSurface(cairo_surface_reference(BenchIconSurface())));
        QOImage* image = (new QOImage)->initWithGXImage_size(gx, {64, 64});
        gx->release();
        image->makeImmortal();
        return image;
    }();
    return sImage;
}

// Names of a large folder, marked with a serial so that each screenful's names are new.
std::vector<std::string> ScreenfulNames(long serial) {
    static const std::vector<std::string> sNames = strings_bench::RealisticNames(10000, true);
    std::vector<std::string> out;
    for (int i = 0; i < kItems; ++i) {
        const std::string& name = sNames[static_cast<size_t>(serial * kItems + i) % sNames.size()];
        const size_t dot = std::min(name.rfind('.'), name.size());
        out.push_back(name.substr(0, dot) + " " + std::to_string(serial) + name.substr(dot));
    }
    return out;
}

long NextSerial() {
    static long sSerial = 0;
    return ++sSerial;
}

QOPoint ItemOrigin(int i) {
    return QOPoint{(i % kColumns) * kItemWidth, (i / kColumns) * kItemHeight};
}

// The window the items are shown in, on a screen of scale 2, drawn by the offscreen backend.
QOWindow* BenchWindow() {
    static QOWindow* const sWindow = [] {
        static QOOffscreenBackend* const sBackend = new QOOffscreenBackend;
        QOBackend::SetCurrent(sBackend);
        QOScreen* screen = (new QOScreen)
                               ->initWithFrame_visibleFrame_backingScaleFactor_displayID(
                                   {{0, 0}, {1600, 1200}}, {{0, 0}, {1600, 1200}}, kScale, 1);
        QOScreen::setScreens(QOArray::arrayWithObject(screen));
        screen->release();
        QOWindow* w = (new QOWindow)
                          ->initWithContentRect_styleMask_backing_defer(
                              {{0, 0}, {kColumns * kItemWidth, (kItems / kColumns) * kItemHeight}},
                              QOWindowStyleMaskTitled, QOBackingStoreBuffered, false);
        w->makeKeyAndOrderFront(nullptr);
        return w;
    }();
    return sWindow;
}

// Configures an item as the icon view controller does for its node.
void ConfigureItem(RV_TIconView* view, int i, const std::string& name) {
    view->setIconSize({64, 64});
    view->setIconImage(BenchIconImage());
    view->setTitleFont(TitleFontOfSize(12));
    view->setTitleStr(TString(name.c_str()));
    view->setTagColorIndexes(i % 3 == 0 ? std::vector<int32_t>{6, 4} : std::vector<int32_t>{});
    view->setSelected(i % 3 == 1);
}

struct Screenful {
    std::vector<TQORef<RV_TIconView>> views;

    void Make(const std::vector<std::string>& names) {
        QOView* content = BenchWindow()->contentView();
        for (int i = 0; i < kItems; ++i) {
            TQORef<RV_TIconView> view = AdoptQORef(static_cast<RV_TIconView*>(
                (new RV_TIconView)->initWithFrame({ItemOrigin(i), {kItemWidth, kItemHeight}})));
            ConfigureItem(view.get(), i, names[size_t(i)]);
            content->addSubview(view.get());
            views.push_back(view);
        }
    }
    void Clear() {
        for (auto& v : views)
            v->removeFromSuperview();
        views.clear();
    }
    size_t Subviews() const {
        size_t n = 0;
        for (const auto& v : views) {
            n += v->subviews()->count();
            if (RV_TDesktopTitleBubbleView* bubble = v->titleBubbleView()) n += bubble->subviews()->count();
        }
        return n;
    }
};

void Display() {
    QOWindow* window = BenchWindow();
    window->contentView()->setNeedsDisplay(true);
    window->displayIfNeeded();
}

void BM_IconItemsFromNothing(benchmark::State& state) {
    Screenful screen;
    uint64_t layouts = 0, subviews = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> names = ScreenfulNames(NextSerial());
        const uint64_t before = QOTextLayoutCacheGetStatistics().layoutsMade;
        state.ResumeTiming();
        {
            QOAutoreleasePool pool;
            screen.Make(names);
            Display();
        }
        state.PauseTiming();
        layouts += QOTextLayoutCacheGetStatistics().layoutsMade - before;
        subviews += screen.Subviews();
        screen.Clear();
        state.ResumeTiming();
    }
    state.counters["text_layouts"] = double(layouts) / double(state.iterations());
    state.counters["subviews_made"] = double(subviews) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_IconItemsFromNothing)->Unit(benchmark::kMillisecond);

void BM_IconItemsReused(benchmark::State& state) {
    Screenful screen;
    screen.Make(ScreenfulNames(NextSerial()));
    Display();
    uint64_t layouts = 0, subviews = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> names = ScreenfulNames(NextSerial());
        const uint64_t before = QOTextLayoutCacheGetStatistics().layoutsMade;
        std::unordered_set<const QOObject*> had;
        for (const auto& v : screen.views)
            for (QOObject* s : *v->subviews())
                had.insert(s);
        state.ResumeTiming();
        {
            QOAutoreleasePool pool;
            for (int i = 0; i < kItems; ++i) {
                RV_TIconView* view = screen.views[size_t(i)].get();
                view->prepareForReuse();
                ConfigureItem(view, (i + 1) % kItems, names[size_t(i)]);
            }
            Display();
        }
        state.PauseTiming();
        layouts += QOTextLayoutCacheGetStatistics().layoutsMade - before;
        for (const auto& v : screen.views)
            for (QOObject* s : *v->subviews())
                if (!had.count(s)) ++subviews;
        state.ResumeTiming();
    }
    screen.Clear();
    state.counters["text_layouts"] = double(layouts) / double(state.iterations());
    state.counters["subviews_made"] = double(subviews) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_IconItemsReused)->Unit(benchmark::kMillisecond);

// The same items configured again with what they show and laid out again: no text is laid out.
void BM_IconItemsRelayoutUnchanged(benchmark::State& state) {
    Screenful screen;
    const std::vector<std::string> names = ScreenfulNames(NextSerial());
    screen.Make(names);
    Display();
    uint64_t layouts = 0;
    for (auto _ : state) {
        const uint64_t before = QOTextLayoutCacheGetStatistics().layoutsMade;
        QOAutoreleasePool pool;
        for (int i = 0; i < kItems; ++i) {
            RV_TIconView* view = screen.views[size_t(i)].get();
            ConfigureItem(view, i, names[size_t(i)]);
            view->setNeedsLayout(true);
            view->layoutSubtreeIfNeeded();
        }
        layouts += QOTextLayoutCacheGetStatistics().layoutsMade - before;
    }
    screen.Clear();
    state.counters["text_layouts"] = double(layouts) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_IconItemsRelayoutUnchanged)->Unit(benchmark::kMillisecond);

// The peer: the same screenful drawn by hand with cairo and pango into a surface of the window's
// size at scale 2: per item the icon image, a rounded bubble behind the selected third, two tag
// circles before the tagged third's title, and a pango layout of the title, two lines at most,
// word-wrapped and ellipsized in the middle, centred in the item's width.
void BM_PeerCairoPango_DrawScreenful(benchmark::State& state) {
    const int width = int(kColumns * kItemWidth * kScale),
              height = int((kItems / kColumns) * kItemHeight * kScale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    PangoFontDescription* font = pango_font_description_copy(TitleFontOfSize(12)->pangoDescription());
    const double titleWidth = 88;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> names = ScreenfulNames(NextSerial());
        state.ResumeTiming();
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        cairo_paint(cr);
        PangoContext* context = pango_cairo_create_context(cr);
        for (int i = 0; i < kItems; ++i) {
            const QOPoint o = ItemOrigin(i);
            cairo_save(cr);
            cairo_translate(cr, o.x + 18, o.y + 4);
            cairo_scale(cr, 0.5, 0.5);
            cairo_set_source_surface(cr, BenchIconSurface(), 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);

            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, font);
            pango_layout_set_width(layout, int(titleWidth * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
            pango_layout_set_height(layout, -2);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            const std::string& n = names[size_t(i)];
            pango_layout_set_text(layout, n.data(), int(n.size()));
            PangoRectangle ink, logical;
            pango_layout_get_pixel_extents(layout, &ink, &logical);
            const double tx = o.x + (kItemWidth - titleWidth) / 2, ty = o.y + 74;
            if (i % 3 == 1) {
                const double x = tx + logical.x - 3, y = ty, w = logical.width + 6, h = logical.height + 1,
                             r = 4;
                cairo_new_sub_path(cr);
                cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
                cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
                cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
                cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
                cairo_close_path(cr);
                cairo_set_source_rgb(cr, 0.04, 0.39, 0.85);
                cairo_fill(cr);
            }
            if (i % 3 == 0) {
                for (int c = 0; c < 2; ++c) {
                    cairo_arc(cr, tx + logical.x - 10 + 5 * c, ty + 8, 5, 0, 2 * M_PI);
                    cairo_set_source_rgb(cr, c ? 0.2 : 0.9, 0.4, c ? 0.9 : 0.3);
                    cairo_fill(cr);
                }
            }
            cairo_set_source_rgb(cr, i % 3 == 1 ? 1 : 0.1, i % 3 == 1 ? 1 : 0.1, i % 3 == 1 ? 1 : 0.1);
            cairo_move_to(cr, tx, ty);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    pango_font_description_free(font);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PeerCairoPango_DrawScreenful)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_IconItemsFromNothing", "BM_PeerCairoPango_DrawScreenful"},
                                      {"BM_IconItemsReused", "BM_PeerCairoPango_DrawScreenful"},
                                      {"BM_IconItemsRelayoutUnchanged", "BM_PeerCairoPango_DrawScreenful"}});
}
