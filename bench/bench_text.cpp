// The text system on the paths a folder of 10,000 items runs: measuring every name for a
// column fit (new names, and the same names again), middle truncation at a column's width by the
// layout manager, drawing a screenful of rows into a row-sized bitmap at scale 2 (again, and
// new), and a keystroke in a text view of three wrapped lines. Each beside a bare pango loop doing
// the same work in the same run; the ratios are printed at the end.
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOTextLayout.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOTextView.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kNames = 10000;
constexpr double kColumnWidth = 120;
constexpr int kRows = 50;
// A width at which the 200 characters of the keystroke benchmarks take three lines of the
// default font (both benchmarks count their lines).
constexpr double kEditorWidth = 700;

// File names as a large folder holds them (bench/RealisticFileNames.h: camera names, numbered
// documents, accented and CJK names), each marked with a serial before its extension so that the
// names of one serial are new to every cache.
std::string Name(long serial, int i) {
    static const std::vector<std::string> sNames = strings_bench::RealisticNames(kNames, true);
    const std::string& name = sNames[static_cast<size_t>(i) % sNames.size()];
    const size_t dot = std::min(name.rfind('.'), name.size());
    return name.substr(0, dot) + " " + std::to_string(serial) + name.substr(dot);
}

// A serial no run has used, so that "new" names are new to every cache, run after run.
long FreshSerial() {
    static long sSerial = 1000;
    return ++sSerial;
}

std::vector<std::string> Names(long serial) {
    std::vector<std::string> names;
    names.reserve(kNames);
    for (int i = 0; i < kNames; ++i)
        names.push_back(Name(serial, i));
    return names;
}

std::vector<QOStrong<QOString>> Strings(const std::vector<std::string>& names) {
    std::vector<QOStrong<QOString>> out;
    out.reserve(names.size());
    for (const std::string& n : names)
        out.push_back(QOStrong<QOString>::Adopt(QOString::newWithUTF8(n.data(), n.size())));
    return out;
}

QOFont* ListFont() {
    return QOFont::systemFontOfSize(13);
}

// The list's text attributes: one dictionary shared by every row.
QODictionary* ListAttributes() {
    static QODictionary* const sAttributes = [] {
        QOMutableParagraphStyle* p = (new QOMutableParagraphStyle)->init();
        p->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
        QOParagraphStyle* fixed = p->copyParagraphStyle();
        p->release();
        QODictionary* d = QODictionary::dictionaryWithPairs(
            {{QOFontAttributeName, ListFont()}, {QOParagraphStyleAttributeName, fixed}});
        fixed->release();
        d->retain();
        d->makeImmortal();
        return d;
    }();
    return sAttributes;
}

// The peer: one pango layout measuring each name, as a bare loop would.
struct PangoPeer {
    PangoContext* context;
    PangoLayout* layout;
    PangoFontDescription* font;
    PangoPeer() {
        context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(context, 72);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, o);
        cairo_font_options_destroy(o);
        layout = pango_layout_new(context);
        font = pango_font_description_copy(ListFont()->pangoDescription());
        pango_layout_set_font_description(layout, font);
    }
    ~PangoPeer() {
        pango_font_description_free(font);
        g_object_unref(layout);
        g_object_unref(context);
    }
    double width(const std::string& text) {
        pango_layout_set_text(layout, text.data(), int(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        return logical.width;
    }
};

// -- Measuring every name of a folder.

// Runs `measure` over 10,000 names new to every cache at each iteration.
template <class Measure> void OverNewNames(benchmark::State& state, Measure measure) {
    double sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QOStrong<QOString>> names = Strings(Names(FreshSerial()));
        state.ResumeTiming();
        QOAutoreleasePool pool;
        for (const auto& n : names)
            sum += measure(n.get());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_MeasureNewNames(benchmark::State& state) {
    OverNewNames(state, [](QOString* name) {
        QOAttributedString* s = (new QOAttributedString)->initWithString_attributes(name, ListAttributes());
        const double width = s->size().width;
        s->release();
        return width;
    });
}
BENCHMARK(BM_MeasureNewNames)->Unit(benchmark::kMillisecond);

// The bare pango loop over 10,000 names new to it, on the peer's layout as the caller set it up.
void PeerOverNewNames(benchmark::State& state, PangoPeer& peer) {
    double sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> names = Names(FreshSerial());
        state.ResumeTiming();
        for (const std::string& n : names)
            sum += peer.width(n);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_PeerPango_MeasureNewNames(benchmark::State& state) {
    PangoPeer peer;
    PeerOverNewNames(state, peer);
}
BENCHMARK(BM_PeerPango_MeasureNewNames)->Unit(benchmark::kMillisecond);

// The same 10,000 names measured again (a column fit after a burst of changes): the cached
// answer must hold all of them.
void BM_MeasureKnownNames(benchmark::State& state) {
    std::vector<QOStrong<QOString>> names = Strings(Names(-1));
    double sum = 0;
    auto measure = [&] {
        QOAutoreleasePool pool;
        for (const auto& n : names) {
            QOAttributedString* s =
                (new QOAttributedString)->initWithString_attributes(n.get(), ListAttributes());
            sum += s->size().width;
            s->release();
        }
    };
    measure();
    const uint64_t made = QOTextLayoutCacheGetStatistics().layoutsMade;
    for (auto _ : state)
        measure();
    state.counters["layouts_made"] = double(QOTextLayoutCacheGetStatistics().layoutsMade - made);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_MeasureKnownNames)->Unit(benchmark::kMillisecond);

// The peer of measuring known names: pango lays each out again, having no cache.
void BM_PeerPango_MeasureKnownNames(benchmark::State& state) {
    PangoPeer peer;
    std::vector<std::string> names = Names(-1);
    double sum = 0;
    for (auto _ : state)
        for (const std::string& n : names)
            sum += peer.width(n);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_PeerPango_MeasureKnownNames)->Unit(benchmark::kMillisecond);

// -- Middle truncation at a column's width by the layout manager (storage, manager and
// container made for each name, typesetter behaviour 1 without leading, no padding).

void BM_TruncateNewNamesByLayoutManager(benchmark::State& state) {
    OverNewNames(state, [](QOString* name) {
        QOTextStorage* storage = (new QOTextStorage)->initWithString_attributes(name, ListAttributes());
        QOLayoutManager* manager = (new QOLayoutManager)->init();
        manager->setTypesetterBehavior(QOTypesetterBehavior_10_2_WithCompatibility);
        manager->setUsesFontLeading(false);
        QOTextContainer* container = (new QOTextContainer)->initWithSize({kColumnWidth, 100});
        container->setLineFragmentPadding(0);
        manager->addTextContainer(container);
        storage->addLayoutManager(manager);
        const double width = manager->usedRectForTextContainer(container).size.width;
        container->release();
        manager->release();
        storage->release();
        return width;
    });
}
BENCHMARK(BM_TruncateNewNamesByLayoutManager)->Unit(benchmark::kMillisecond);

void BM_PeerPango_TruncateNewNames(benchmark::State& state) {
    PangoPeer peer;
    pango_layout_set_width(peer.layout, int(kColumnWidth * PANGO_SCALE));
    pango_layout_set_ellipsize(peer.layout, PANGO_ELLIPSIZE_MIDDLE);
    PeerOverNewNames(state, peer);
}
BENCHMARK(BM_PeerPango_TruncateNewNames)->Unit(benchmark::kMillisecond);

// -- Drawing a screenful of rows: a name truncated at its column and three column texts, into a
// row-sized bitmap at scale 2.

struct RowBitmap {
    GXContextRef ctx;
    RowBitmap() { ctx = GXBitmapContextCreateWithScale(nullptr, 1200, 40, 0, 2); }
    ~RowBitmap() { GXContextRelease(ctx); }
};

struct Row {
    QOStrong<QOAttributedString> name, date, size, kind;
};

std::vector<Row> Rows(long serial) {
    QODictionary* plain = QODictionary::dictionaryWithObject_forKey(ListFont(), QOFontAttributeName);
    std::vector<Row> rows;
    for (int i = 0; i < kRows; ++i) {
        auto make = [&](const std::string& text, QODictionary* attrs) {
            QOString* s = QOString::stringWithUTF8String(text.c_str());
            return QOStrong<QOAttributedString>::Adopt(
                (new QOAttributedString)->initWithString_attributes(s, attrs));
        };
        rows.push_back({make(Name(serial, i) + " with a longer tail to truncate", ListAttributes()),
                        make("12 March 2024 at 10:" + std::to_string(10 + i % 50), plain),
                        make(std::to_string(12 + i * 7 + serial % 1000) + " KB", plain),
                        make("PDF document", plain)});
    }
    return rows;
}

void DrawRows(const std::vector<Row>& rows, RowBitmap& bitmap) {
    QOCurrentContextScope scope(bitmap.ctx, true);
    for (const Row& r : rows) {
        r.name->drawInRect(QOMakeRect(4, 2, 220, 16));
        r.date->drawInRect(QOMakeRect(230, 2, 170, 16));
        r.size->drawInRect(QOMakeRect(410, 2, 60, 16));
        r.kind->drawInRect(QOMakeRect(480, 2, 110, 16));
    }
}

void BM_DrawScreenfulAgain(benchmark::State& state) {
    RowBitmap bitmap;
    std::vector<Row> rows = Rows(-5);
    DrawRows(rows, bitmap);
    const uint64_t made = QOTextLayoutCacheGetStatistics().layoutsMade;
    for (auto _ : state)
        DrawRows(rows, bitmap);
    state.counters["layouts_made"] = double(QOTextLayoutCacheGetStatistics().layoutsMade - made);
}
BENCHMARK(BM_DrawScreenfulAgain)->Unit(benchmark::kMicrosecond);

void BM_DrawScreenfulNew(benchmark::State& state) {
    RowBitmap bitmap;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Row> rows = Rows(FreshSerial());
        state.ResumeTiming();
        DrawRows(rows, bitmap);
    }
}
BENCHMARK(BM_DrawScreenfulNew)->Unit(benchmark::kMicrosecond);

// The peer: pango lays out and draws the same four texts of each row at scale 2.
void BM_PeerPango_DrawScreenful(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1200, 40);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, ListFont()->pangoDescription());
    std::vector<std::array<std::string, 4>> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({Name(-5, i) + " with a longer tail to truncate",
                        "12 March 2024 at 10:" + std::to_string(10 + i % 50),
                        std::to_string(12 + i * 7) + " KB", "PDF document"});
    const double x[4] = {4, 230, 410, 480}, w[4] = {220, 170, 60, 110};
    for (auto _ : state)
        for (const auto& row : rows)
            for (int c = 0; c < 4; ++c) {
                pango_layout_set_width(layout, int(w[c] * PANGO_SCALE));
                pango_layout_set_ellipsize(layout, c == 0 ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
                pango_layout_set_text(layout, row[c].data(), int(row[c].size()));
                cairo_move_to(cr, x[c], 2);
                pango_cairo_show_layout(cr, layout);
            }
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PeerPango_DrawScreenful)->Unit(benchmark::kMicrosecond);

// -- A keystroke in a text view of about 200 characters on three wrapped lines: the edit, the
// layout and the view's sizing.

// The edited name: 200 characters of plain words, so that a byte of the peer's text is a unit of
// ours and both edit the same places.
std::string KeystrokeText() {
    static const char* const kWords[] = {"Quarterly", "report", "holiday", "draft", "final",  "scan",
                                         "invoice",   "notes",  "budget",  "copy",  "summary"};
    std::string text;
    for (int i = 0; text.size() < 200; ++i)
        text += std::string(kWords[i % 11]) + " ";
    text.resize(200);
    return text;
}

void BM_KeystrokeInThreeLines(benchmark::State& state) {
    QOTextView* view = (new QOTextView)->initWithFrame(QOMakeRect(0, 0, kEditorWidth, 60));
    view->setHorizontallyResizable(false);
    view->setVerticallyResizable(true);
    std::string text = KeystrokeText();
    view->setString(QOString::stringWithUTF8String(text.c_str()));
    uint64_t n = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        // A letter typed in the middle and one taken away near the end: the text stays as long
        // and, the letters coming from a long pseudo-random sequence, is new at every keystroke.
        n = n * 6364136223846793005ull + 1442695040888963407ull;
        const char16_t letter = char16_t(u'a' + (n >> 33) % 26);
        view->setSelectedRange({100, 0});
        view->insertText(QOString::stringWithCharacters(&letter, 1));
        view->setSelectedRange({180, 0});
        view->deleteBackward(nullptr);
    }
    state.counters["lines"] = double(view->layoutManager()->_fragments().size());
    view->release();
}
BENCHMARK(BM_KeystrokeInThreeLines)->Unit(benchmark::kMicrosecond);

void BM_PeerPango_KeystrokeInThreeLines(benchmark::State& state) {
    PangoPeer peer;
    pango_layout_set_width(peer.layout, int(kEditorWidth * PANGO_SCALE));
    pango_layout_set_wrap(peer.layout, PANGO_WRAP_WORD_CHAR);
    std::string text = KeystrokeText();
    uint64_t n = 0;
    for (auto _ : state) {
        // The same two edits, each laid out once.
        n = n * 6364136223846793005ull + 1442695040888963407ull;
        text.insert(100, 1, char('a' + (n >> 33) % 26));
        benchmark::DoNotOptimize(peer.width(text));
        text.erase(180, 1);
        benchmark::DoNotOptimize(peer.width(text));
    }
    state.counters["lines"] = pango_layout_get_line_count(peer.layout);
}
BENCHMARK(BM_PeerPango_KeystrokeInThreeLines)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_MeasureNewNames", "BM_PeerPango_MeasureNewNames"},
                                      {"BM_MeasureKnownNames", "BM_PeerPango_MeasureKnownNames"},
                                      {"BM_TruncateNewNamesByLayoutManager", "BM_PeerPango_TruncateNewNames"},
                                      {"BM_DrawScreenfulAgain", "BM_PeerPango_DrawScreenful"},
                                      {"BM_DrawScreenfulNew", "BM_PeerPango_DrawScreenful"},
                                      {"BM_KeystrokeInThreeLines", "BM_PeerPango_KeystrokeInThreeLines"}});
}
