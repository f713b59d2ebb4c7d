// The icon view on folders of 1,000, 10,000 and 100,000 files (realistic names, sizes by name),
// in a window container's pane of 640 x 480 (the real container, data source and view settings):
// - opening: the pane goes to the folder shown as icons, up to the first display of the complete
//   sorted grid;
// - a page scroll: the clip view moves by a page and the window displays the items arriving;
// - a re-sort: the folder's arrangement goes from name to size (and back), kept arranged, up to
//   the display of the re-sorted grid;
// - an icon-size change through the folder's view settings, up to its display.
// Beside each, the peer (bench/BenchGridPeer.h): GTK 4's GtkGridView over a GtkSortListModel of a
// GtkDirectoryList of the same folder, its sorter changed for the re-sort and its item size for
// the icon size. Counters: items made and filled (realised), layout updates and the main
// thread's longest turn. The ratios of the medians are printed last, then the re-sort's longest
// main-thread turn beside the peer's. GTK needs a display:
// scripts/run-bench runs this binary on a private X server.
#include "bench/BenchDataSourceSupport.h"
#include "bench/BenchGridPeer.h"

#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"

#include "Browser/WindowContainerSupport.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using rovanbench::PeerCompare;
using rovanbench::PeerCompareSize;
using rovanbench::PeerGrid;
using rovanbench::StallMeter;

// The object is made on first use and never deleted, so its destructor does not run at exit. The
// pane and the peers both take their folders from it.
rovanbench::BenchFolders& IconFolders() {
    static auto* folders = new rovanbench::BenchFolders("icon-view");
    return *folders;
}

// The view and its peer ask for the same count here and so read the same folder on disk, which
// keeps their times comparable.
const std::string& IconFolder(size_t count) {
    return rovanbench::FlatFolder(IconFolders(), count);
}

// The last element is the folder itself: ShowIconFolder compares it with the controller's target
// to see whether the pane is already there.
TRENodeVector IconPathOf(const std::string& path) {
    return TRENodeVector(rovanbench::NodeOf(path).GetTargetPath());
}

// The pane, made once and kept to the end of the process (the toolkit goes before statics would).
containertest::Pane& IconPane() {
    // The lambda runs on the first call only. The benchmarks call this before their loops, so
    // making the pane is not part of any measured time.
    static containertest::Pane* pane = [] {
        QOAutoreleasePool pool;
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('icnv', UDefaults::RegistryID(184));
        // A folder beside the measured ones that nothing here puts files into. BM_IconViewOpen
        // goes back to it between iterations, so that each opening is a real change of target.
        const std::string start = IconFolders().root() + "/start";
        std::filesystem::create_directories(start);
        auto* made = new containertest::Pane(IconPathOf(start));
        made->WaitPopulated(120.0);
        return made;
    }();
    return *pane;
}

// The result has to be tested for null unless ShowsItems has just returned true, which requires
// both this controller and its collection view.
RV_TIconCollectionViewController* Icons(containertest::Pane& pane) {
    return qo_cast<RV_TIconCollectionViewController>(pane->browserViewController());
}

bool ShowsItems(containertest::Pane& pane, size_t count) {
    RV_TIconCollectionViewController* icons = Icons(pane);
    RV_TCollectionView* view = icons ? icons->collectionView() : nullptr;
    // The item count alone could be right before anything is on screen, so at least one realised
    // item is required too.
    return view && size_t(view->numberOfItems()) == count && view->_realisedItemCount() > 0;
}

// Layout comes before drawing, so that what is displayed has its final positions. Timed loops end
// their step with this call to include the drawing in the measured time.
void Display(containertest::Pane& pane) {
    pane.window()->layoutIfNeeded();
    pane.window()->displayIfNeeded();
}

// The pane on the folder of `count` files, its arrangement by name.
bool ShowIconFolder(containertest::Pane& pane, size_t count) {
    const TRENodeVector folder = IconPathOf(IconFolder(count));
    // Already on the folder with its items shown, the pane is left alone and its settings are not
    // touched. Benchmarks that change the arrangement or the icon size must therefore put them
    // back when they finish.
    if (pane->browserViewController() && pane->browserViewController()->target() == folder.back() &&
        ShowsItems(pane, count))
        return true;
    pane->setTargetPath(folder);
    // A wait that runs out after 120 seconds gives false. The steps below still run, and the
    // callers turn the false into a skipped benchmark.
    const bool shown = pane.SpinUntil([&] { return ShowsItems(pane, count); }, 120.0);
    pane.WaitPopulated(120.0);
    if (RV_TIconCollectionViewController* icons = Icons(pane))
        if (RV_TNodeViewSettings* settings = icons->viewSettings()) settings->setIconViewArrangeBy(4);
    pane.WaitPopulated(120.0);
    Display(pane);
    return shown;
}

// Takes the totals read before the loop so that setup work is left out. Items made are a sum over
// the whole run, layout updates an average per iteration (50 updates in 25 iterations give 2), and
// realised items the number at the moment of the call. It must be called after the loop, when the
// iteration count is final.
void Count(benchmark::State& state, containertest::Pane& pane, size_t madeBefore, uint64_t updatesBefore,
           double longest) {
    RV_TIconCollectionViewController* icons = Icons(pane);
    RV_TCollectionView* view = icons ? icons->collectionView() : nullptr;
    state.counters["items_made"] = view ? double(view->_itemsMade() - madeBefore) : 0;
    state.counters["realised"] = view ? double(view->_realisedItemCount()) : 0;
    state.counters["layout_updates"] =
        icons ? double(icons->layoutControllerUpdateCount() - updatesBefore) / double(state.iterations()) : 0;
    state.counters["longest_turn_ms"] = longest;
}

// Each iteration goes from the start folder to the measured one, and only the second move is
// timed. The item and update counters are the values read in the last iteration, not differences
// as in Count, while the longest turn is the maximum over all iterations.
void BM_IconViewOpen(benchmark::State& state) {
    containertest::Pane& pane = IconPane();
    const size_t count = size_t(state.range(0));
    const TRENodeVector start = IconPathOf(IconFolders().root() + "/start");
    const TRENodeVector folder = IconPathOf(IconFolder(count));
    double longest = 0;
    size_t made = 0, realised = 0;
    uint64_t updates = 0;
    for (auto _ : state) {
        // Going back to the start folder and letting it settle happens off the clock; otherwise
        // each opening would also pay for leaving the previous folder.
        state.PauseTiming();
        pane->setTargetPath(start);
        pane.WaitPopulated(120.0);
        Display(pane);
        state.ResumeTiming();
        // A new meter per iteration, made after the return to the start folder, so that stalls
        // from that untimed part do not count as stalls of the opening.
        StallMeter meter;
        pane->setTargetPath(folder);
        const bool shown = pane.SpinUntil([&] { return ShowsItems(pane, count); }, 120.0);
        Display(pane);
        state.PauseTiming();
        // Read before the wait below, so that work finishing after the first complete display does
        // not enter the figure.
        longest = std::max(longest, meter.longestStallMs());
        if (RV_TIconCollectionViewController* icons = Icons(pane)) {
            made = icons->collectionView()->_itemsMade();
            realised = icons->collectionView()->_realisedItemCount();
            updates = icons->layoutControllerUpdateCount();
        }
        // Lets the folder finish populating off the clock, so that its remaining work does not run
        // into the next iteration.
        pane.WaitPopulated(120.0);
        // The timer is started again before the check because the benchmark loop expects it to be
        // running when an iteration ends.
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the folder was not shown as icons");
            break;
        }
    }
    state.counters["items_made"] = double(made);
    state.counters["realised"] = double(realised);
    state.counters["layout_updates"] = double(updates);
    state.counters["longest_turn_ms"] = longest;
}

void BM_IconViewPageScroll(benchmark::State& state) {
    containertest::Pane& pane = IconPane();
    // Opening the folder happens before the loop and so is not timed. Success also guarantees that
    // the controller and its collection view exist, which the lines below rely on.
    if (!ShowIconFolder(pane, size_t(state.range(0)))) {
        state.SkipWithError("the folder was not shown as icons");
        return;
    }
    RV_TIconCollectionViewController* icons = Icons(pane);
    QOScrollView* scroll = icons->collectionView()->enclosingScrollView();
    QOClipView* clip = scroll->contentView();
    const double page = clip->bounds().size.height;
    // The furthest position that still shows a full page: a grid 1000 high behind a clip view 400
    // high ends at 600.
    const double end = icons->collectionView()->frame().size.height - page;
    const size_t made = icons->collectionView()->_itemsMade();
    const uint64_t updates = icons->layoutControllerUpdateCount();
    StallMeter meter;
    double y = 0;
    for (auto _ : state) {
        // Starts again at the top when a further page would pass the end. With a page of 400 and
        // an end of 600, y goes 400, 0, 400, since 800 is too far. A grid shorter than one page
        // stays at 0.
        y = y + page > end ? 0 : y + page;
        clip->scrollToPoint({0, y});
        // The scroll view is told of the clip view's new position before the display, so that both
        // are drawn in step.
        scroll->reflectScrolledClipView(clip);
        Display(pane);
    }
    Count(state, pane, made, updates, meter.longestStallMs());
}

void BM_IconViewResort(benchmark::State& state) {
    containertest::Pane& pane = IconPane();
    if (!ShowIconFolder(pane, size_t(state.range(0)))) {
        state.SkipWithError("the folder was not shown as icons");
        return;
    }
    RV_TIconCollectionViewController* icons = Icons(pane);
    RV_TNodeViewSettings* settings = icons->viewSettings();
    RV_TBrowserViewDataSource* source = pane->dataSource();
    const size_t made = icons->collectionView()->_itemsMade();
    const uint64_t updates = icons->layoutControllerUpdateCount();
    StallMeter meter;
    bool bySize = false;
    for (auto _ : state) {
        // Flipped before use: the folder is arranged by name on entry, so the first iteration
        // sorts by size and every later one changes the key again. No iteration asks for the order
        // already in place.
        bySize = !bySize;
        // The key the data source must report has to match the arrangement set on the next line: 9
        // goes with 'logs' and 4 with 'dnam'.
        const TSortBy key = bySize ? TSortBy('logs') : TSortBy('dnam');
        settings->setIconViewArrangeBy(bySize ? 9 : 4);
        const bool sorted = pane.SpinUntil(
            [&] {
                // The lock is held for one check at a time and released between checks, so the
                // data source can be written to while the loop spins. Both conditions are needed,
                // as the new key may be set while the source is still busy.
                StQOReadLock lock(source);
                return source->sortBy() == key && !source->isBusy();
            },
            120.0);
        // Main-thread work already queued when the source falls idle is run first, so that the
        // display below shows its results and the time includes it.
        rovantest::DrainMainRunLoop();
        Display(pane);
        // A folder that is no longer kept arranged would not be measuring the same work, so it
        // ends the run just as a timeout does.
        if (!sorted || !icons->isKeepArranged()) {
            state.SkipWithError("the re-sort did not finish kept arranged");
            break;
        }
    }
    Count(state, pane, made, updates, meter.longestStallMs());
    // Back to arrangement by name, also after an error, because ShowIconFolder may return early
    // for the next benchmark without setting it. It follows Count so that this last sort is not in
    // the counters.
    settings->setIconViewArrangeBy(4);
    pane.WaitPopulated(120.0);
}

void BM_IconViewIconSize(benchmark::State& state) {
    containertest::Pane& pane = IconPane();
    if (!ShowIconFolder(pane, size_t(state.range(0)))) {
        state.SkipWithError("the folder was not shown as icons");
        return;
    }
    RV_TIconCollectionViewController* icons = Icons(pane);
    RV_TNodeViewSettings* settings = icons->viewSettings();
    const size_t made = icons->collectionView()->_itemsMade();
    const uint64_t updates = icons->layoutControllerUpdateCount();
    StallMeter meter;
    bool larger = false;
    for (auto _ : state) {
        larger = !larger;
        // Alternates between 80 and 64, so that successive iterations always change the size.
        // Nothing is waited for: the change is measured up to the display that directly follows
        // it.
        settings->setIconViewIconSize(larger ? 80 : 64);
        Display(pane);
    }
    Count(state, pane, made, updates, meter.longestStallMs());
    // ShowIconFolder never sets the icon size, so a benchmark that changes it has to leave 64
    // behind for those that follow on the same pane.
    settings->setIconViewIconSize(64);
}

// -- The peer.

PeerGrid& IconPeer(size_t count) {
    // One peer per folder size, shared by the scroll and re-sort benchmarks and kept until the
    // process ends. References handed out stay valid as sizes are added, because a map does not
    // move its elements.
    static auto* peers = new std::map<size_t, std::unique_ptr<PeerGrid>>();
    // The lookup inserts an empty pointer for a new size, which the test below recognises as a
    // peer still to be made.
    auto& p = (*peers)[count];
    if (!p) {
        p = std::make_unique<PeerGrid>(IconFolder(count));
        p->present();
    }
    return *p;
}

// Builds a new peer for each iteration instead of using IconPeer, since a grid that has already
// shown the folder could not be opened again. Only present() is timed; making and destroying the
// peer are not.
void BM_GtkIconOpen(benchmark::State& state) {
    const std::string& path = IconFolder(size_t(state.range(0)));
    size_t made = 0;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The meter starts before the peer is made, so the longest turn also covers its
        // construction, which the timer leaves out.
        StallMeter meter;
        auto peer = std::make_unique<PeerGrid>(path);
        state.ResumeTiming();
        const bool ok = peer->present();
        state.PauseTiming();
        made = peer->made;
        longest = std::max(longest, meter.longestStallMs());
        peer.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the peer did not show the folder");
            break;
        }
    }
    state.counters["items_made"] = double(made);
    state.counters["longest_turn_ms"] = longest;
}

void BM_GtkIconPageScroll(benchmark::State& state) {
    PeerGrid& peer = IconPeer(size_t(state.range(0)));
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(peer.scrolled));
    const size_t madeBefore = peer.made;
    StallMeter meter;
    for (auto _ : state) {
        // The page and the upper limit are read again each time, since the adjustment may change
        // as the grid lays out its rows. The wrap to 0 follows the same rule as in
        // BM_IconViewPageScroll.
        const double page = gtk_adjustment_get_page_size(adj);
        const double end = gtk_adjustment_get_upper(adj) - page;
        const double value = gtk_adjustment_get_value(adj);
        gtk_adjustment_set_value(adj, value + page > end ? 0 : value + page);
        if (!peer.nextFrame()) {
            state.SkipWithError("the peer did not draw");
            break;
        }
    }
    state.counters["items_made"] = double(peer.made - madeBefore);
    state.counters["longest_turn_ms"] = meter.longestStallMs();
}

// Setting a sort function makes the sorter report a change, and that is what causes the re-sort.
// Each iteration runs until the next frame, with the first one sorting by size as on the view's
// side.
void BM_GtkIconResort(benchmark::State& state) {
    PeerGrid& peer = IconPeer(size_t(state.range(0)));
    bool bySize = false;
    StallMeter meter;
    for (auto _ : state) {
        bySize = !bySize;
        if (bySize)
            gtk_custom_sorter_set_sort_func(peer.sorter, PeerCompareSize, nullptr, nullptr);
        else
            gtk_custom_sorter_set_sort_func(peer.sorter, PeerCompare, GINT_TO_POINTER(0), nullptr);
        if (!peer.nextFrame()) {
            state.SkipWithError("the peer did not draw");
            break;
        }
    }
    // The peer is shared through IconPeer, so it is left sorted by name for whichever benchmark
    // uses it next.
    gtk_custom_sorter_set_sort_func(peer.sorter, PeerCompare, GINT_TO_POINTER(0), nullptr);
    state.counters["longest_turn_ms"] = meter.longestStallMs();
}

// Real time also counts waiting for other threads, which CPU time of the main thread would miss.
// It adds "/real_time" to the run names, and both main and PrintTurns look runs up by that ending.
BENCHMARK(BM_IconViewOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GtkIconOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IconViewPageScroll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GtkIconPageScroll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_IconViewResort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GtkIconResort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
// No peer is registered for this step; main compares its largest folder with its smallest instead.
BENCHMARK(BM_IconViewIconSize)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

namespace {

// The ratios of the times, and beside them the longest main-thread turns of the re-sort, ours and
// the peer's, against the goal of one frame (16 ms).
class IconTurnReporter : public rovanbench::RatioReporter {
public:
    // The base class still sees every run, as it collects the times for PrintRatios. Runs without
    // the turn counter are passed over.
    void ReportRuns(const std::vector<Run>& runs) override {
        rovanbench::RatioReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (auto turn = run.counters.find("longest_turn_ms"); turn != run.counters.end())
                KeepFigure(fTurns, run, double(turn->second));
    }
    void PrintTurns(const char* ours, const char* peer) const {
        bool header = false;
        for (const char* n : {"1000", "10000", "100000"}) {
            auto a = fTurns.find(std::string(ours) + "/" + n + "/real_time");
            auto b = fTurns.find(std::string(peer) + "/" + n + "/real_time");
            // A size is left out when either side has no figure, for example when a command-line
            // filter excluded one of the two benchmarks.
            if (a == fTurns.end() || b == fTurns.end()) continue;
            // The heading waits for the first complete pair, so nothing is printed when there is
            // none.
            if (!header) {
                std::printf("\nlongest main-thread turn, ours / peer (goal: ours within 16 ms):\n");
                header = true;
            }
            // Only our figure is judged, and exactly 16.0 ms still counts as within.
            std::printf("  %-44s %8.2f ms   %-36s %8.2f ms   %s\n", a->first.c_str(), a->second.first,
                        b->first.c_str(), b->second.first, a->second.first <= 16.0 ? "within" : "above");
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, std::pair<double, bool>> fTurns; // run → (turn, from a median)
};

} // namespace

// GTK is initialised before anything else because the peers create widgets. The reporter collects
// figures while the benchmarks run, so the ratios and turns can only be printed afterwards.
int main(int argc, char** argv) {
    gtk_init();
    std::vector<rovanbench::RatioPair> pairs;
    const std::pair<const char*, const char*> steps[] = {
        {"Open", "Open"}, {"PageScroll", "PageScroll"}, {"Resort", "Resort"}};
    // Three steps at three sizes give nine pairs, such as BM_IconViewOpen/1000/real_time against
    // BM_GtkIconOpen/1000/real_time. These strings must match the registered names and arguments
    // exactly.
    for (const auto& [ours, peer] : steps)
        for (const char* n : {"1000", "10000", "100000"})
            pairs.push_back({std::string("BM_IconView") + ours + "/" + n + "/real_time",
                             std::string("BM_GtkIcon") + peer + "/" + n + "/real_time"});
    // Flat from 1,000 to 100,000 files.
    pairs.push_back({"BM_IconViewPageScroll/100000/real_time", "BM_IconViewPageScroll/1000/real_time"});
    // Here the view is its own yardstick: a ratio near 1 means that the cost does not grow with
    // the number of files.
    pairs.push_back({"BM_IconViewIconSize/100000/real_time", "BM_IconViewIconSize/1000/real_time"});
    // Initialize removes the options it knows from argv, so whatever is left is a mistake and ends
    // the program with 1 before any benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    IconTurnReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(pairs);
    reporter.PrintTurns("BM_IconViewResort", "BM_GtkIconResort");
    benchmark::Shutdown();
    return 0;
}
