// The inline name editor on its hot paths: a keystroke in a box of 200 units on three lines
// (the edit, the layout and the resize chain of text view, scroll view and panel), and a move of
// the maximum frame without a change of size (the panel only moves: the counter "layouts" is the
// layout passes per move, 0 when nothing is laid out again). Each beside a bare pango loop making
// the same edits, one layout each, in the same run; the ratios are printed at the end.
#include "BenchSupport.h"

#include "Operations/RV_TFileSystemOperation.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>

namespace {

// A maximum width at which the 200 units of the name take three lines of the default font.
constexpr double kEditorWidth = 700;

class BenchHost : public QOObject, public TShrinkToFitDelegateProtocol {
    QO_CLASS(BenchHost, QOObject)
public:
    bool shrinkToFitTextViewAboutToOpen() override { return true; }
    void shrinkToFitTextViewEditingComplete(QOString*) override {}
    void shrinkToFitTextViewAboutToClose() override {}
};
QO_DEFINE_CLASS(BenchHost, QOObject)
QO_ADOPTS(TShrinkToFitDelegateProtocol)
QO_END_CLASS

std::string EditedName() {
    static const char* const kWords[] = {"Quarterly", "report", "holiday", "draft", "final",  "scan",
                                         "invoice",   "notes",  "budget",  "copy",  "summary"};
    std::string text;
    for (int i = 0; text.size() < 200; ++i)
        text += std::string(kWords[i % 11]) + " ";
    text.resize(200);
    return text;
}

// An open editor over a title in a window.
struct OpenEditor {
    QOWindow* parent;
    BenchHost* host;
    RV_TRenameOperation* op;
    RV_TShrinkToFitController* controller;
    QORect frame{{100, 200}, {kEditorWidth, 400}};
    OpenEditor() {
        parent = (new QOWindow)
                     ->initWithContentRect_styleMask_backing_defer(QOMakeRect(50, 50, 900, 700),
                                                                   QOWindowStyleMaskTitled,
                                                                   QOBackingStoreBuffered, false);
        parent->makeKeyAndOrderFront(nullptr);
        host = new BenchHost;
        op = (new RV_TRenameOperation)->init();
        controller =
            (new RV_TShrinkToFitController)->initWithParentWindow_renameOp_delegate(parent, op, host);
        controller->setMaxGlobalFrame_andGlobalBaseline(frame, 580);
        const std::string name = EditedName();
        controller->setText_selectionRange(TString(name.c_str()), QORange{200, 0});
        controller->startEditing(true);
    }
    ~OpenEditor() {
        controller->stopEditing(true);
        controller->release();
        op->release();
        host->release();
        parent->orderOut(nullptr);
        parent->release();
    }
    RV_TShrinkToFitTextView* box() const { return controller->stfTextView(); }
};

void BM_InlineEditorKeystroke(benchmark::State& state) {
    OpenEditor editor;
    RV_TShrinkToFitTextView* box = editor.box();
    const size_t before = box->layoutManager()->_layoutPassCount();
    uint64_t n = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        // A letter typed in the middle and one taken away near the end: as long as before, and new.
        n = n * 6364136223846793005ull + 1442695040888963407ull;
        const char16_t letter = char16_t(u'a' + (n >> 33) % 26);
        box->setSelectedRange({100, 0});
        box->insertText(QOString::stringWithCharacters(&letter, 1));
        box->setSelectedRange({180, 0});
        box->deleteBackward(nullptr);
    }
    state.counters["lines"] = box->frame().size.height / box->minSize().height;
    state.counters["layouts"] =
        double(box->layoutManager()->_layoutPassCount() - before) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_InlineEditorKeystroke)->Unit(benchmark::kMicrosecond);

void BM_InlineEditorMoveOnly(benchmark::State& state) {
    OpenEditor editor;
    RV_TShrinkToFitTextView* box = editor.box();
    const size_t before = box->layoutManager()->_layoutPassCount();
    double shift = 1;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        QORect moved = editor.frame;
        moved.origin.x += shift;
        moved.origin.y += shift;
        editor.controller->setMaxGlobalFrame_andGlobalBaseline(moved, 580 + shift);
        shift = -shift;
    }
    state.counters["layouts"] = double(box->layoutManager()->_layoutPassCount() - before) /
                                double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_InlineEditorMoveOnly)->Unit(benchmark::kMicrosecond);

void BM_PeerPango_InlineEditorKeystroke(benchmark::State& state) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // As the text system measures: 72 dots per inch, no hinted metrics.
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_copy(QOFont::systemFontOfSize(0)->pangoDescription());
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, int(kEditorWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    std::string text = EditedName();
    auto layOut = [&] {
        pango_layout_set_text(layout, text.data(), int(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        benchmark::DoNotOptimize(logical.height);
    };
    uint64_t n = 0;
    for (auto _ : state) {
        n = n * 6364136223846793005ull + 1442695040888963407ull;
        text.insert(100, 1, char('a' + (n >> 33) % 26));
        layOut();
        text.erase(180, 1);
        layOut();
    }
    state.counters["lines"] = pango_layout_get_line_count(layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
}
BENCHMARK(BM_PeerPango_InlineEditorKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_InlineEditorKeystroke", "BM_PeerPango_InlineEditorKeystroke"},
                                      {"BM_InlineEditorMoveOnly", "BM_PeerPango_InlineEditorKeystroke"}});
}
