// The column view on folders of realistic file names, fed by the browser's data source:
// - a column of 1,000, 10,000 and 100,000 items from `openTarget` to its first drawn rows of the
//   complete sorted listing, and a path 10 levels deep of 1,000 items a level to every column
//   drawn;
// - in process: `dataSourceChanged:` adding 1,000 nodes to a column of 10,000 and of 100,000
//   items (each round writes the files and applies the data source's list once it is idle; the
//   writing and the removal after are not timed), and
//   `rowForNode:` at 1,000 and 100,000 rows;
// - one Down step in a column of 100,000 items with the opening delay on.
// Beside the first two, the peer: GTK 4's GtkListView over a GtkSortListModel of a
// GtkDirectoryList per folder, sorted by display name, side by side, until loading ended and the
// first frame painted. The ratios of the medians are printed last. GTK needs a display:
// scripts/run-bench runs this binary on a private X server.
#include "bench/BenchDataSourceSupport.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "tests/Browser/ColumnView/ColumnChangesHost.h"

#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using columnchangestest::ColumnChangesHost;
using rovanbench::NodeOf;

rovanbench::BenchFolders gFolders("column-view");

const std::string& Folder(size_t count) {
    return rovanbench::FlatFolder(gFolders, count);
}

// Ten levels: each a folder of 999 files and the next level's folder.
const std::vector<std::string>& DeepPath() {
    static auto* levels = new std::vector<std::string>();
    if (!levels->empty()) return *levels;
    std::string path = gFolders.root() + "/deep";
    mkdir(path.c_str(), 0755);
    const std::vector<std::string> names = strings_bench::RealisticNames(999, true);
    for (int level = 0; level < 10; ++level) {
        levels->push_back(path);
        for (const std::string& name : names) {
            const int fd = open((path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
        path += "/level-" + std::to_string(level + 1);
        if (level < 9) mkdir(path.c_str(), 0755);
    }
    return *levels;
}

// The nodes of real paths (the data source lists folders by their canonical paths).
TRENode CanonicalNodeOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return NodeOf(error ? path : real.string());
}

TRENodeVector NodesOf(const std::vector<std::string>& paths) {
    TRENodeVector nodes;
    for (const std::string& path : paths) nodes.push_back(CanonicalNodeOf(path));
    return nodes;
}

// -- Ours.

// The columns open on the benchmark's folder and the first folder, then the user selects each
// next folder in turn; the columns of the folders count (the first, of the benchmark's folder,
// does not).
void RunOurColumns(benchmark::State& state, const std::vector<std::string>& folders) {
    const TRENodeVector path = NodesOf(folders);
    const TRENode root = CanonicalNodeOf(gFolders.root());
    double shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QOAutoreleasePool pool;
        auto host = std::make_unique<ColumnChangesHost>(TRENodeVector{root, path.front()});
        state.ResumeTiming();
        bool ok = host->OpenAndWait(120);
        for (size_t level = 1; ok && level < path.size(); ++level) {
            const int64_t column = static_cast<int64_t>(level);
            const std::string name = folders[level].substr(folders[level].rfind('/') + 1);
            const int64_t row = host->RowOf(column, name);
            if (row < 0) {
                ok = false;
                break;
            }
            host->controller()->setSelectedItems_inColumn_byExtendingSelection(
                QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)), column, false);
            ok = ColumnChangesHost::SpinUntil(
                [&] { return host->Table(column + 1) && host->Table(column + 1)->numberOfRows() >= 999; }, 120);
        }
        host->Realise();
        state.PauseTiming();
        shown = 0;
        for (int64_t column = 1; column <= static_cast<int64_t>(path.size()); ++column)
            if (RV_TBrowserTableView* table = host->Table(column)) shown += static_cast<double>(table->numberOfRows());
        host.reset();
        state.ResumeTiming();
        if (!ok || shown == 0) {
            state.SkipWithError("the columns did not show the folders");
            break;
        }
    }
    state.counters["rows_shown"] = shown;
}

void BM_ColumnOpen(benchmark::State& state) {
    RunOurColumns(state, {Folder(static_cast<size_t>(state.range(0)))});
}

void BM_ColumnPath(benchmark::State& state) {
    RunOurColumns(state, DeepPath());
}

// A column shown on a folder of `count` files, and the 1,000 files a round adds to it and takes
// away again. The data source's announcements are held back while the files are written or
// removed, merged into one list (the added nodes in the data source's order) and applied once
// the data source is idle, so the data source always agrees with the rows it is applied to.
struct ShownColumn {
    std::unique_ptr<ColumnChangesHost> host;
    std::string folder;
    TRENode node;
    std::vector<std::string> extraNames;
    size_t count = 0;
};

// Writes (or removes) the extra files with the announcements held, and answers them merged.
TDataSourceChangeList HeldChangeOfExtraFiles(ShownColumn& shown, bool add) {
    auto* controller = shown.host->controller();
    controller->held.clear();
    controller->holdChanges = true;
    for (const std::string& name : shown.extraNames) {
        const std::string path = shown.folder + "/" + name;
        if (add) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        } else {
            unlink(path.c_str());
        }
    }
    auto changed = [&] {
        size_t n = 0;
        for (auto& list : controller->held)
            for (auto& batch : list)
                for (auto& [key, payload] : batch) n += add ? payload.addedNodes.size() : payload.removedNodes.size();
        return n;
    };
    ColumnChangesHost::SpinUntil(
        [&] { return changed() >= shown.extraNames.size() && !shown.host->dataSource()->isBusy(); }, 60);
    controller->holdChanges = false;
    TBVDSChangedPayload merged;
    merged.isFullyPopulated = true;
    for (auto& list : controller->held)
        for (auto& batch : list)
            for (auto& [key, payload] : batch) {
                const TRENodeVector& nodes = add ? payload.addedNodes : payload.removedNodes;
                TRENodeVector& into = add ? merged.addedNodes : merged.removedNodes;
                into.insert(into.end(), nodes.begin(), nodes.end());
            }
    controller->held.clear();
    if (add) {
        RV_TBrowserViewDataSource* source = shown.host->dataSource();
        StQOReadLock lock(source);
        std::sort(merged.addedNodes.begin(), merged.addedNodes.end(), [&](const TRENode& l, const TRENode& r) {
            return source->indexForChild_forContainerNode(l, shown.node) <
                   source->indexForChild_forContainerNode(r, shown.node);
        });
    }
    return columnchangestest::ChangeListFor(shown.node, std::move(merged));
}

ShownColumn& ShownColumnOf(size_t count) {
    static auto* shown = new std::map<size_t, std::unique_ptr<ShownColumn>>();
    auto& entry = (*shown)[count];
    if (entry) return *entry;
    entry = std::make_unique<ShownColumn>();
    entry->count = count;
    entry->folder = gFolders.root() + "/grow-" + std::to_string(count);
    mkdir(entry->folder.c_str(), 0755);
    std::vector<std::string> names = strings_bench::RealisticNames(count + 1000, true);
    for (size_t i = 0; i < count; ++i) {
        const int fd = open((entry->folder + "/" + names[i]).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    // Files a run before left behind go first.
    for (size_t i = count; i < names.size(); ++i) unlink((entry->folder + "/" + names[i]).c_str());
    entry->extraNames.assign(names.begin() + static_cast<std::ptrdiff_t>(count), names.end());
    entry->node = CanonicalNodeOf(entry->folder);
    entry->host = std::make_unique<ColumnChangesHost>(TRENodeVector{CanonicalNodeOf(gFolders.root()), entry->node});
    entry->host->OpenAndWait(120);
    return *entry;
}

void BM_ColumnChangeAdd1000(benchmark::State& state) {
    ShownColumn& shown = ShownColumnOf(static_cast<size_t>(state.range(0)));
    auto* controller = shown.host->controller();
    RV_TBrowserTableView* table = shown.host->Table(1);
    for (auto _ : state) {
        state.PauseTiming();
        const TDataSourceChangeList addition = HeldChangeOfExtraFiles(shown, true);
        state.ResumeTiming();
        controller->Apply(addition);
        state.PauseTiming();
        const bool grew = table && table->numberOfRows() == state.range(0) + 1000;
        controller->Apply(HeldChangeOfExtraFiles(shown, false));
        const bool shrank = table && table->numberOfRows() == state.range(0);
        state.ResumeTiming();
        if (!grew || !shrank) {
            state.SkipWithError("the rows were not inserted and removed");
            break;
        }
    }
}

void BM_ColumnRowForNode(benchmark::State& state) {
    ShownColumn& shown = ShownColumnOf(static_cast<size_t>(state.range(0)));
    RV_TBrowserTableView* table = shown.host->Table(1);
    if (!table || table->numberOfRows() == 0) {
        state.SkipWithError("no rows");
        return;
    }
    std::mt19937 random(7);
    std::vector<TRENode> probes;
    for (int i = 0; i < 4096; ++i)
        probes.push_back(table->nodeAtRow(static_cast<int64_t>(random() % static_cast<uint32_t>(table->numberOfRows()))));
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(table->rowForNode(probes[i++ & 4095]));
}

void BM_ColumnDownStep(benchmark::State& state) {
    ShownColumn& shown = ShownColumnOf(static_cast<size_t>(state.range(0)));
    RV_TBrowserTableView* table = shown.host->Table(1);
    QOWindow* window = shown.host->window();
    if (!table || !window) {
        state.SkipWithError("no column");
        return;
    }
    window->makeFirstResponder(table);
    shown.host->controller()->setSelectedItems_inColumn_byExtendingSelection(QOIndexSet::indexSetWithIndex(0), 1,
                                                                              false);
    const size_t openedBefore = shown.host->controller()->openedContainers().size();
    for (auto _ : state) {
        QOEvent* down = QOEvent::keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, {0, 0}, QOEventModifierFlagFunction | QOEventModifierFlagNumericPad, QOClockNow(),
            window->windowNumber(), nullptr, QOSTR("\xEF\x9C\x81"), QOSTR("\xEF\x9C\x81"), true, 125);
        QOApp->sendEvent(down);
    }
    state.counters["opened_while_keys_repeat"] =
        static_cast<double>(shown.host->controller()->openedContainers().size() - openedBefore);
}

#include "bench/bench_column_view_peer.inc"

BENCHMARK(BM_ColumnOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GtkColumnOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnPath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GtkColumnPath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnChangeAdd1000)->Arg(10000)->Arg(100000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnRowForNode)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ColumnDownStep)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    gtk_init();
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"1000", "10000", "100000"})
        pairs.push_back({std::string("BM_ColumnOpen/") + n + "/real_time", std::string("BM_GtkColumnOpen/") + n + "/real_time"});
    pairs.push_back({"BM_ColumnPath/real_time", "BM_GtkColumnPath/real_time"});
    pairs.push_back({"BM_ColumnChangeAdd1000/100000/iterations:40/real_time", "BM_ColumnChangeAdd1000/10000/iterations:40/real_time"});
    pairs.push_back({"BM_ColumnRowForNode/100000", "BM_ColumnRowForNode/1000"});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
