// Desktop titles on the path an icon view of 10,000 items runs: every title laid out at two lines
// in the width of an icon item, the last line of a longer one laid out again on its own, truncated
// in the middle; once for names new to every cache, once more for the same names (the items made
// again after a scroll or a re-sort). Beside a bare pango loop doing the same work in the same
// run: a layout per name, word wrapping at the width, at most two lines (height −2), the last
// ellipsized in the middle. The ratios are printed at the end.
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOTextLayout.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kTitles = 10000;
// An icon item's title width at the default 20 characters is about 140 points; a narrower one
// makes more of the names need a third line, so that truncation is on the measured path.
constexpr double kTitleWidth = 96;

// Names of a large folder, each marked with a serial before its extension so that the names of
// one serial are new to every cache.
std::string TitleName(long serial, int i) {
    static const std::vector<std::string> sNames = strings_bench::RealisticNames(kTitles, true);
    const std::string& name = sNames[static_cast<size_t>(i) % sNames.size()];
    const size_t dot = std::min(name.rfind('.'), name.size());
    return name.substr(0, dot) + " copy " + std::to_string(serial) + name.substr(dot);
}

long FreshTitleSerial() {
    static long sSerial = 5000;
    return ++sSerial;
}

std::vector<std::string> TitleNames(long serial) {
    std::vector<std::string> names;
    names.reserve(kTitles);
    for (int i = 0; i < kTitles; ++i)
        names.push_back(TitleName(serial, i));
    return names;
}

QOFont* BenchTitleFont() {
    return TitleFontOfSize(12);
}

std::vector<TQORef<QOAttributedString>> Titles(const std::vector<std::string>& names) {
    static QODictionary* const sAttributes = [] {
        TQORef<QODictionary> a =
            DesktopTitleAttributes(BenchTitleFont(), QOColor::labelColor(), nullptr, nullptr, true);
        QODictionary* d = a.get();
        d->retain();
        d->makeImmortal();
        return d;
    }();
    std::vector<TQORef<QOAttributedString>> out;
    out.reserve(names.size());
    for (const std::string& n : names) {
        QOString* s = QOString::newWithUTF8(n.data(), n.size());
        out.push_back(AdoptQORef((new QOAttributedString)->initWithString_attributes(s, sAttributes)));
        s->release();
    }
    return out;
}

// Lays a title out as its item does, the truncated last line included; answers the lines kept.
size_t LayOutTitle(QOAttributedString* title, size_t* truncated) {
    TDesktopTitleMetrics m;
    m.SetAttrString(title);
    m.SetMaxTextWidth(kTitleWidth);
    m.SetMaxLines(2);
    m.Calculate();
    if (QOLayoutManager* lm = m.TruncatedLayoutManager()) {
        lm->ensureLayoutForTextContainer(m.fTruncatedTextContainer.get());
        benchmark::DoNotOptimize(lm->truncatedGlyphRangeInLineFragmentForGlyphAtIndex(0));
        ++*truncated;
    }
    return m.fLineFrames.size();
}

void BM_LayOutNewTitles(benchmark::State& state) {
    size_t lines = 0, truncated = 0;
    const uint64_t made = QOTextLayoutCacheGetStatistics().layoutsMade;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TQORef<QOAttributedString>> titles = Titles(TitleNames(FreshTitleSerial()));
        state.ResumeTiming();
        QOAutoreleasePool pool;
        for (const auto& t : titles)
            lines += LayOutTitle(t.get(), &truncated);
    }
    state.counters["truncated_share"] = double(truncated) / double(state.iterations() * kTitles);
    state.counters["lines_per_title"] = double(lines) / double(state.iterations() * kTitles);
    state.counters["layouts_per_title"] =
        double(QOTextLayoutCacheGetStatistics().layoutsMade - made) / double(state.iterations() * kTitles);
    state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_LayOutNewTitles)->Unit(benchmark::kMillisecond);

void BM_LayOutTitlesAgain(benchmark::State& state) {
    std::vector<TQORef<QOAttributedString>> titles = Titles(TitleNames(-1));
    size_t lines = 0, truncated = 0;
    {
        QOAutoreleasePool pool;
        for (const auto& t : titles)
            LayOutTitle(t.get(), &truncated);
    }
    const uint64_t made = QOTextLayoutCacheGetStatistics().layoutsMade;
    truncated = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (const auto& t : titles)
            lines += LayOutTitle(t.get(), &truncated);
    }
    state.counters["layouts_made"] = double(QOTextLayoutCacheGetStatistics().layoutsMade - made);
    state.counters["truncated_share"] = double(truncated) / double(state.iterations() * kTitles);
    state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_LayOutTitlesAgain)->Unit(benchmark::kMillisecond);

// The peer: one pango layout per title, as a bare loop would lay a two-line title out.
void BM_PeerPango_LayOutTitles(benchmark::State& state) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, o);
    cairo_font_options_destroy(o);
    PangoFontDescription* font = pango_font_description_copy(BenchTitleFont()->pangoDescription());
    size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> names = TitleNames(FreshTitleSerial());
        state.ResumeTiming();
        for (const std::string& n : names) {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, font);
            pango_layout_set_width(layout, int(kTitleWidth * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
            pango_layout_set_height(layout, -2);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            pango_layout_set_text(layout, n.data(), int(n.size()));
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            lines += size_t(pango_layout_get_line_count(layout));
            benchmark::DoNotOptimize(logical);
            g_object_unref(layout);
        }
    }
    pango_font_description_free(font);
    g_object_unref(context);
    state.counters["lines_per_title"] = double(lines) / double(state.iterations() * kTitles);
    state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_PeerPango_LayOutTitles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_LayOutNewTitles", "BM_PeerPango_LayOutTitles"},
                                      {"BM_LayOutTitlesAgain", "BM_PeerPango_LayOutTitles"}});
}
