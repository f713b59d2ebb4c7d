// A merged folder (the aggregate node behind the Applications folder) over two real folders of
// 500, 5,000 and 50,000 files each (realistic names, warm cache):
//
// - BM_AggregateFirstPopulation: from the first observer's registration to its open-sync-completed
//   event (the list built and sorted on "AggQueue", the event delivered on the main thread), the
//   main loop turning meanwhile; counter "stall_ms": the main thread's longest stall over all
//   iterations (StallMeter: the longest gap between ticks of a 1 ms timer, less the 1 ms).
// - BM_GetdentsStatxSort: the same two folders listed with getdents64 and one statx per entry, then
//   one std::sort of all entries by name (the display name of these files): the floor.
// - BM_GioEnumeratorSort: the two folders through GIO enumerators (name, display name, type, size,
//   modification date), the entries sorted the same way.
//
// The ratios of the first to each peer are printed at the end.
#include "BenchDataSourceSupport.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TAggregateNode.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeObserver.h"
#include "Platform/RunLoop/QORunLoop.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("aggregate-nodes");

// Two folders of `count` files each ("a-N" and "b-N"), made once per process.
const std::pair<std::string, std::string>& Folders(size_t count) {
    static std::map<size_t, std::pair<std::string, std::string>> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    const std::vector<std::string> names = strings_bench::RealisticNames(2 * count, true);
    auto fill = [&](const std::string& path, size_t from) {
        mkdir(path.c_str(), 0755);
        for (size_t i = from; i < from + count && i < names.size(); ++i) {
            const int fd = open((path + "/" + names[i]).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
    };
    const std::string a = gFolders.root() + "/a-" + std::to_string(count);
    const std::string b = gFolders.root() + "/b-" + std::to_string(count);
    fill(a, 0);
    fill(b, count);
    return made.emplace(count, std::make_pair(a, b)).first->second;
}

class TBenchAggregate : public TAggregateNode {
public:
    TRENode GetParent() const override { return TRENode(); }
    TString Name() const override { return TString("merged"); }

protected:
    using TAggregateNode::TAggregateNode;
};

// The first observer: notes the open-sync-completed event of the aggregate.
class TCompletionObserver : public TNodeObserver {
public:
    void NodeOpenSyncCompleted(const TRENode&) override { completed = true; }
    std::atomic<bool> completed{false};

protected:
    explicit TCompletionObserver(TMakeSharedSteps& steps) : TNodeObserver(steps) {}
};

void BM_AggregateFirstPopulation(benchmark::State& state) {
    const auto& [a, b] = Folders(static_cast<size_t>(state.range(0)));
    const TRENodeVector sources{rovanbench::NodeOf(a), rovanbench::NodeOf(b)};
    double longest = 0;
    size_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QOAutoreleasePool pool;
        auto [node, aggregate] = TCustomNode::MakeInstance<TBenchAggregate>(sources, sources.back());
        auto observer = MakeShared<TCompletionObserver>();
        state.ResumeTiming();
        {
            rovanbench::StallMeter meter;
            observer->StartObservingNode(node, 3);
            if (!rovanbench::SpinWithNodeEventsUntil([&] { return observer->completed.load(); })) {
                state.SkipWithError("the aggregate did not complete");
                break;
            }
            longest = std::max(longest, meter.longestStallMs());
        }
        state.PauseTiming();
        listed = size_t(aggregate->ChildrenCount(0));
        observer->StopObservingNode(node, 3);
        aggregate->AboutToTearDown();
        observer.reset();
        node = TRENode();
        rovanbench::SpinWithNodeEventsUntil([] { return true; });
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(listed);
    state.counters["stall_ms"] = longest;
}

struct PlainEntry {
    std::string name;
    uint16_t mode = 0;
    uint64_t size = 0;
    int64_t modified = 0;
};

void SortByName(std::vector<PlainEntry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const PlainEntry& x, const PlainEntry& y) { return x.name < y.name; });
}

void BM_GetdentsStatxSort(benchmark::State& state) {
    const auto& [a, b] = Folders(static_cast<size_t>(state.range(0)));
    std::vector<char> buffer(1 << 16);
    size_t listed = 0;
    for (auto _ : state) {
        std::vector<PlainEntry> entries;
        for (const std::string* folder : {&a, &b})
            rovanbench::ForEachDirectoryEntry(*folder, buffer, [&](int dirFd, const char* name) {
                struct statx sx {};
                if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW,
                          STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &sx) != 0)
                    return;
                entries.push_back(PlainEntry{name, sx.stx_mode, sx.stx_size, sx.stx_mtime.tv_sec});
            });
        SortByName(entries);
        listed = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["items"] = static_cast<double>(listed);
}

void BM_GioEnumeratorSort(benchmark::State& state) {
    const auto& [a, b] = Folders(static_cast<size_t>(state.range(0)));
    const char* attributes = G_FILE_ATTRIBUTE_STANDARD_NAME
        "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE
        "," G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_TIME_MODIFIED;
    size_t listed = 0;
    for (auto _ : state) {
        std::vector<PlainEntry> entries;
        for (const std::string* folder : {&a, &b}) {
            GFile* dir = g_file_new_for_path(folder->c_str());
            GFileEnumerator* e = g_file_enumerate_children(
                dir, attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
            if (e) {
                while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) {
                    entries.push_back(PlainEntry{g_file_info_get_display_name(info),
                                                 static_cast<uint16_t>(g_file_info_get_file_type(info)),
                                                 static_cast<uint64_t>(g_file_info_get_size(info)),
                                                 static_cast<int64_t>(g_file_info_get_attribute_uint64(
                                                     info, G_FILE_ATTRIBUTE_TIME_MODIFIED))});
                    g_object_unref(info);
                }
                g_object_unref(e);
            }
            g_object_unref(dir);
        }
        SortByName(entries);
        listed = entries.size();
    }
    state.counters["items"] = static_cast<double>(listed);
}

BENCHMARK(BM_AggregateFirstPopulation)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GetdentsStatxSort)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GioEnumeratorSort)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    RVRovanViewGutsController::initializeCounted();
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"500", "5000", "50000"}) {
        const std::string ours = std::string("BM_AggregateFirstPopulation/") + n + "/real_time";
        pairs.push_back({ours, std::string("BM_GetdentsStatxSort/") + n + "/real_time"});
        pairs.push_back({ours, std::string("BM_GioEnumeratorSort/") + n + "/real_time"});
    }
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
