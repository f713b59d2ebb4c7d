// Memory per item on flat tmpfs folders (/dev/shm) of 1,000, 10,000, 100,000 and 1,000,000 empty
// files with realistic names (made once per process, removed at exit):
//
// - BM_PaneMemory: the heap a pane holds once it shows the folder: a window container in an
//   offscreen window opened on the folder as a list, measured from before it is made to the end of
//   its first complete sorted population with every row in the list and the type-select keys made
//   ahead (the data source's records, the nodes, the list's rows and keys). Counter
//   "bytes_per_item": the heap in use (the allocator's own account, all arenas) grown by, per item;
//   "peak_per_item": the most it grew by on the way (sampled every millisecond), per item.
// - BM_GioMemory: the peer: a GIO enumerator over the same folder with the attributes a chooser asks
//   for (name, display name, type, size, modification date, hidden flag, content type from the
//   name), every GFileInfo kept; the same counter.
// - BM_ListMemory: `rovan-panel --list FOLDER` run as a child (output to /dev/null): its peak
//   resident size less that of the same program listing an empty folder, per item
//   (rovanbench::ListingBytesPerItem, as bench_listing's BM_PanelListProcess counts it).
//
// The pane's figures are printed beside the peer's as "ours / peer" at each size.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/TTypeSelect.h"
#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/RunLoop/QOLaterFreeing.h"
#include "Platform/Toolkit/QOWindow.h"
#include "bench/BenchDataSourceSupport.h"
#include "bench/BenchSupport.h"
#include "bench/RealisticFileNames.h"
#include "tests/Browser/WindowContainerSupport.h"

#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

rovanbench::BenchFolders& Folders() {
    static auto* folders = new rovanbench::BenchFolders("memory");
    return *folders;
}

// The item folders' root on tmpfs, removed at exit.
const std::string& ShmRoot() {
    static const std::string root = [] {
        std::string templ = "/dev/shm/rovan-bench-memory-XXXXXX";
        if (!mkdtemp(templ.data())) return std::string();
        static std::string kept = templ;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(kept, ec);
        });
        return templ;
    }();
    return root;
}

// A folder of `count` empty files with realistic names (an empty file takes no page of tmpfs). The
// realistic names repeat past a few hundred thousand: a repeated name takes a number before its
// extension ("Report 12 2.pdf"), as a copy's name does.
const std::string& Folder(size_t count) {
    static std::map<size_t, std::string> folders;
    auto it = folders.find(count);
    if (it != folders.end()) return it->second;
    const std::string path = ShmRoot() + "/flat-" + std::to_string(count);
    mkdir(path.c_str(), 0755);
    std::unordered_map<std::string, size_t> seen;
    for (std::string& name : strings_bench::RealisticNames(count)) {
        for (size_t& copies = seen[name]; copies++;) {
            const size_t dot = name.rfind('.');
            const size_t at = dot == std::string::npos ? name.size() : dot;
            std::string numbered = name.substr(0, at) + " " + std::to_string(copies) + name.substr(at);
            if (seen.emplace(numbered, 1).second) {
                name = std::move(numbered);
                break;
            }
        }
        const int fd = open((path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    return folders.emplace(count, path).first->second;
}

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

QOWindow* TheWindow() {
    static QOWindow* window = [] {
        QOAutoreleasePool pool;
        RVRovanViewGutsController::initializeCounted();
        auto* made = (new QOWindow)
                         ->initWithContentRect_styleMask_backing_defer(QOMakeRect(100, 100, 700, 450),
                                                                       QOWindowStyleMaskTitled |
                                                                           QOWindowStyleMaskResizable,
                                                                       QOBackingStoreBuffered, false);
        made->setBackgroundColor(QOColor::whiteColor());
        return made;
    }();
    return window;
}

bool ListIsComplete(RV_TBrowserContainerController* container, size_t items) {
    if (!container || container->isPopulationInProgress()) return false;
    RV_TBrowserViewDataSource* source = container->dataSource();
    RV_TBrowserViewController* browser = container->browserViewController();
    if (!source || !browser || source->isBusy() || !source->containerNodeIsPopulated(browser->target()))
        return false;
    auto* list = qo_cast<RV_TListViewController>(browser);
    RV_TListView* outline = list ? list->listView() : nullptr;
    return outline && !list->populationSlicesPending() &&
           static_cast<size_t>(outline->numberOfRows()) >= items;
}

bool KeysMade(RV_TBrowserContainerController* container) {
    auto* list = qo_cast<RV_TListViewController>(container->browserViewController());
    TTypeSelectKeyCache* keys = list ? list->typeSelectKeyCache() : nullptr;
    return keys && keys->IsValid() && !keys->IsBuildingAhead();
}

// The most heap in use seen by a 1 ms timer on the main loop while it lives (work queues' passes
// last longer than that, so their peaks are seen too).
class PeakMeter {
public:
    PeakMeter() : fPeak(HeapInUse()), fSource(g_timeout_add(1, &PeakMeter::Tick, this)) {}
    ~PeakMeter() { g_source_remove(fSource); }
    size_t peak() {
        Tick(this);
        return fPeak;
    }

private:
    static gboolean Tick(gpointer self) {
        auto* m = static_cast<PeakMeter*>(self);
        m->fPeak = std::max(m->fPeak, HeapInUse());
        return G_SOURCE_CONTINUE;
    }
    size_t fPeak;
    guint fSource;
};

struct Grown {
    size_t settled = 0; // the heap in use once the pane shows the folder, less that before
    size_t peak = 0;    // the most in use on the way there, less that before
};

// One pane over `folder`, shown to its complete list with its keys made; the heap it grew by.
std::optional<Grown> PaneHeap(const std::string& folder, size_t items) {
    QOWindow* window = TheWindow();
    const TRENodeVector path(rovanbench::NodeOf(folder).GetTargetPath());
    std::optional<containertest::Pane> pane;
    rovanbench::SpinWithNodeEventsUntil([] { return !QOLaterFreeing::IsPending(); });
    malloc_trim(0);
    const size_t before = HeapInUse();
    bool shown = false;
    std::optional<PeakMeter> meter;
    meter.emplace();
    {
        QOAutoreleasePool pool;
        QODictionary* list = QODictionary::dictionaryWithPairs({{QOSTR("ViewStyle"), QOSTR("List")}});
        pane.emplace(window, QOMakeSize(700, 450), path, list);
        shown = rovanbench::SpinWithNodeEventsUntil([&] { return ListIsComplete(pane->get(), items); }) &&
                rovanbench::SpinWithNodeEventsUntil([&] { return KeysMade(pane->get()); });
        window->displayIfNeeded();
    }
    rovanbench::SpinWithNodeEventsUntil([] { return !QOLaterFreeing::IsPending(); });
    const size_t after = HeapInUse();
    const size_t peak = std::max(after, meter->peak());
    meter.reset();
    {
        QOAutoreleasePool pool;
        pane.reset();
        window->setContentView(nullptr);
        rovanbench::SpinWithNodeEventsUntil([] { return !QOLaterFreeing::IsPending(); });
    }
    if (!shown) return std::nullopt;
    return Grown{after > before ? after - before : 0, peak - std::min(peak, before)};
}

void BM_PaneMemory(benchmark::State& state) {
    const size_t items = static_cast<size_t>(state.range(0));
    const std::string& folder = Folder(items);
    // The services' own set-up (types, icons, preferences, the window's backing) is paid once, by
    // a first pane.
    static const bool warm = PaneHeap(Folder(1000), 1000).has_value();
    (void)warm;
    std::optional<Grown> grown;
    for (auto _ : state)
        grown = PaneHeap(folder, items);
    if (!grown) {
        state.SkipWithError("the pane did not show the complete folder with its keys");
        return;
    }
    state.counters["bytes_per_item"] = double(grown->settled) / double(items);
    state.counters["peak_per_item"] = double(grown->peak) / double(items);
}

void BM_GioMemory(benchmark::State& state) {
    const size_t items = static_cast<size_t>(state.range(0));
    const std::string& folder = Folder(items);
    const char* attributes = G_FILE_ATTRIBUTE_STANDARD_NAME
        "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE
        "," G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_TIME_MODIFIED
        "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN "," G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE;
    size_t grown = 0;
    size_t listed = 0;
    for (auto _ : state) {
        GFile* dir = g_file_new_for_path(folder.c_str());
        malloc_trim(0);
        const size_t before = HeapInUse();
        std::vector<GFileInfo*> infos;
        if (GFileEnumerator* e = g_file_enumerate_children(
                dir, attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr)) {
            while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr))
                infos.push_back(info);
            g_object_unref(e);
        }
        const size_t after = HeapInUse();
        grown = after > before ? after - before : 0;
        listed = infos.size();
        for (GFileInfo* info : infos)
            g_object_unref(info);
        g_object_unref(dir);
    }
    if (listed != items) {
        state.SkipWithError("the enumerator did not list the folder");
        return;
    }
    state.counters["bytes_per_item"] = double(grown) / double(items);
}

void BM_ListMemory(benchmark::State& state) {
    const size_t items = static_cast<size_t>(state.range(0));
    const std::string& folder = Folder(items);
    static const std::string empty = [] {
        const std::string path = ShmRoot() + "/empty";
        mkdir(path.c_str(), 0755);
        return path;
    }();
    std::optional<double> perItem;
    for (auto _ : state)
        perItem = rovanbench::ListingBytesPerItem({ROVAN_PANEL_PROGRAM, "--list"}, folder, empty, items);
    if (!perItem) {
        state.SkipWithError("rovan-panel --list failed");
        return;
    }
    state.counters["bytes_per_item"] = *perItem;
}

// Each at 1,000 to 1,000,000 items, once (a measure of memory, not of time).
void AtEachSize(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PaneMemory)->Apply(AtEachSize);
BENCHMARK(BM_GioMemory)->Apply(AtEachSize);
BENCHMARK(BM_ListMemory)->Apply(AtEachSize);

// The console report, and the pane's bytes per item over the peer's at each size.
class MemoryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            auto it = run.counters.find("bytes_per_item");
            if (it != run.counters.end()) fBytes[run.run_name.str()] = it->second.value;
            auto peak = run.counters.find("peak_per_item");
            if (peak != run.counters.end()) fPeaks[run.run_name.str()] = peak->second.value;
        }
    }
    void PrintRatios() const {
        bool header = false;
        for (const char* n : {"1000", "10000", "100000", "1000000"}) {
            auto ours = fBytes.find(std::string("BM_PaneMemory/") + n + "/iterations:1");
            auto peer = fBytes.find(std::string("BM_GioMemory/") + n + "/iterations:1");
            if (ours == fBytes.end() || peer == fBytes.end() || peer->second <= 0) continue;
            if (!header) {
                std::printf("\nbytes per item, ours / peer:\n");
                header = true;
            }
            const auto peak = fPeaks.find(ours->first);
            const double top = peak != fPeaks.end() ? peak->second : 0;
            std::printf("  %-8s pane %7.0f (peak %7.0f)   GIO %7.0f   %5.2fx (peak %5.2fx)\n", n,
                        ours->second, top, peer->second, ours->second / peer->second, top / peer->second);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> fBytes;
    std::map<std::string, double> fPeaks;
};

} // namespace

int main(int argc, char** argv) {
    Folders();
    rovanbench::ProgramPeaks::Get(); // its helper forked before the benchmarks grow
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MemoryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
