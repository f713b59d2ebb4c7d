// The browser data source on real folders of 1,000, 10,000 and 100,000 files (warm cache):
//
// - BM_FirstPopulation: from opening the container to its first complete sorted population (the
//   first-population token gone and the busy count back at 0; the data source is made, closed and
//   destroyed with the timer paused), against three peers that list the
//   same folder: `ls -l` run as a child process (output to /dev/null), the plain lister (getdents64
//   and one statx per entry for type, size and modification date, then the names sorted by their
//   bytes: the limit) and a GIO enumerator reading the same attributes (name, display name, type,
//   size, modification date, hidden flag, content type from the name), its names sorted the same way.
// - BM_MainThreadStall: the main thread's longest stall (counter "stall_ms", the longest gap
//   between ticks of a 1 ms timer on the main loop, less the 1 ms) while a 100,000-file folder
//   loads, and while 10,000 files are added to it by another thread.
// - BM_IndexForChild: `indexForChild:forContainerNode:` of a random child of an open folder of
//   1,000 and of 100,000 items (with the read lock held, as a view holds it while it draws): flat
//   in the folder's size (the constant part: its ratio to a plain hash map of the same nodes,
//   BM_PlainHashIndex, which pays the same cache misses once the index outgrows the caches).
#include "BenchDataSourceSupport.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Nodes/TRENode.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/TString.h"

#include <gio/gio.h>
#include <glib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <unordered_map>

extern char** environ;

namespace {

using rovanbench::NewDataSource;
using rovanbench::NodeOf;
using rovanbench::NowMs;
using rovanbench::Populated;
using rovanbench::SpinUntil;
using rovanbench::StallMeter;

rovanbench::BenchFolders gFolders("data-source");

const std::string& Folder(size_t count) {
    return rovanbench::FlatFolder(gFolders, count);
}

size_t ChildCount(RV_TBrowserViewDataSource* ds, const TRENode& folder) {
    StQOReadLock lock(ds);
    return ds->numberOfSortedChildrenForContainerNode(folder);
}

constexpr NodeNotificationOptions kObserve = kNodeNotifyNode | kNodeNotifyChildren;

void Open(RV_TBrowserViewDataSource* ds, const TRENode& folder) {
    ds->openContainerNodes({TOpenContainerOptions{folder, kObserve, false, false}});
}

void Close(RV_TBrowserViewDataSource* ds, const TRENode& folder) {
    ds->closeContainerNodes({TCloseContainerOptions{folder, kObserve}});
    ds->aboutToTearDown();
    SpinUntil(ds, [ds] { return !ds->isBusy(); });
}

void BM_FirstPopulation(benchmark::State& state) {
    const std::string& path = Folder(static_cast<size_t>(state.range(0)));
    const TRENode folder = NodeOf(path);
    size_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bool populated = false;
        {
            QOAutoreleasePool pool;
            TQORef<RV_TBrowserViewDataSource> ds = NewDataSource();
            state.ResumeTiming();
            Open(ds.get(), folder);
            populated = SpinUntil(ds.get(), [&] { return Populated(ds.get(), folder); });
            state.PauseTiming();
            if (populated) {
                listed = ChildCount(ds.get(), folder);
                Close(ds.get(), folder);
            }
            // The data source goes (and with the last one the set-up of the services) untimed.
        }
        if (!populated) {
            state.SkipWithError("the folder did not populate");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(listed);
}

void BM_LsL(benchmark::State& state) {
    const std::string& path = Folder(static_cast<size_t>(state.range(0)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        const char* argv[] = {"ls", "-l", path.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ls", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            state.SkipWithError("ls does not start");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

struct PlainEntry {
    std::string name;
    uint16_t mode = 0;
    uint64_t size = 0;
    int64_t modified = 0;
};

void BM_GetdentsStatx(benchmark::State& state) {
    const std::string& path = Folder(static_cast<size_t>(state.range(0)));
    std::vector<char> buffer(1 << 16);
    size_t listed = 0;
    for (auto _ : state) {
        std::vector<PlainEntry> entries;
        rovanbench::ForEachDirectoryEntry(path, buffer, [&](int dirFd, const char* name) {
            struct statx sx {};
            if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME,
                      &sx) != 0)
                return;
            entries.push_back(PlainEntry{name, sx.stx_mode, sx.stx_size, sx.stx_mtime.tv_sec});
        });
        std::sort(entries.begin(), entries.end(),
                  [](const PlainEntry& a, const PlainEntry& b) { return a.name < b.name; });
        listed = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["items"] = static_cast<double>(listed);
}

void BM_GioEnumerator(benchmark::State& state) {
    const std::string& path = Folder(static_cast<size_t>(state.range(0)));
    GFile* dir = g_file_new_for_path(path.c_str());
    const char* attributes = G_FILE_ATTRIBUTE_STANDARD_NAME
        "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE
        "," G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_TIME_MODIFIED
        "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN "," G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE;
    size_t listed = 0;
    for (auto _ : state) {
        GFileEnumerator* e =
            g_file_enumerate_children(dir, attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
        if (!e) {
            state.SkipWithError("the enumerator does not open");
            break;
        }
        std::vector<PlainEntry> entries;
        while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) {
            PlainEntry entry;
            entry.name = g_file_info_get_display_name(info);
            entry.mode = static_cast<uint16_t>(g_file_info_get_file_type(info));
            entry.size = static_cast<uint64_t>(g_file_info_get_size(info));
            entry.modified =
                static_cast<int64_t>(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
            benchmark::DoNotOptimize(g_file_info_get_is_hidden(info));
            benchmark::DoNotOptimize(
                g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE));
            entries.push_back(std::move(entry));
            g_object_unref(info);
        }
        g_object_unref(e);
        std::sort(entries.begin(), entries.end(),
                  [](const PlainEntry& a, const PlainEntry& b) { return a.name < b.name; });
        listed = entries.size();
    }
    g_object_unref(dir);
    state.counters["items"] = static_cast<double>(listed);
}

// range(0): 0 loading the folder, 1 adding 10,000 files to the loaded folder.
void BM_MainThreadStall(benchmark::State& state) {
    const bool adding = state.range(0) == 1;
    const std::string& path = Folder(100000);
    const TRENode folder = NodeOf(path);
    double longest = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        TQORef<RV_TBrowserViewDataSource> ds = NewDataSource();
        RV_TBrowserViewDataSource* d = ds.get();
        if (!adding) {
            StallMeter meter;
            Open(d, folder);
            SpinUntil(d, [&] { return Populated(d, folder); });
            longest = std::max(longest, meter.longestStallMs());
        } else {
            Open(d, folder);
            SpinUntil(d, [&] { return Populated(d, folder); });
            const size_t before = ChildCount(d, folder);
            std::vector<std::string> added;
            for (int i = 0; i < 10000; ++i)
                added.push_back(path + "/added file " + std::to_string(i) + ".txt");
            StallMeter meter;
            std::thread writer([&added] {
                for (const std::string& p : added) {
                    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd >= 0) close(fd);
                }
            });
            const bool seen = SpinUntil(d, [&] { return ChildCount(d, folder) >= before + added.size(); });
            writer.join();
            if (!seen) {
                for (const std::string& p : added)
                    unlink(p.c_str());
                state.SkipWithError("the added files were not listed");
                break;
            }
            longest = std::max(longest, meter.longestStallMs());
            state.PauseTiming();
            for (const std::string& p : added)
                unlink(p.c_str());
            SpinUntil(d, [&] { return ChildCount(d, folder) <= before; });
            state.ResumeTiming();
        }
        Close(d, folder);
    }
    state.counters["stall_ms"] = longest;
}

// A data source with the folder of `count` files open and populated, its sorted children, and
// 4,096 of them picked at random (the same for every run).
struct PopulatedFolder {
    explicit PopulatedFolder(size_t count) : folder(NodeOf(Folder(count))), ds(NewDataSource()) {
        Open(ds.get(), folder);
        SpinUntil(ds.get(), [&] { return Populated(ds.get(), folder); });
        StQOReadLock lock(ds.get());
        children = ds->sortedChildrenForContainerNode(folder);
        std::mt19937 random(7);
        for (int i = 0; i < 4096 && !children.empty(); ++i)
            probes.push_back(children[random() % children.size()]);
    }
    ~PopulatedFolder() { Close(ds.get(), folder); }

    QOAutoreleasePool pool;
    TRENode folder;
    TQORef<RV_TBrowserViewDataSource> ds;
    TRENodeVector children;
    std::vector<TRENode> probes;
};

void BM_IndexForChild(benchmark::State& state) {
    PopulatedFolder f(static_cast<size_t>(state.range(0)));
    if (f.probes.empty()) {
        state.SkipWithError("the folder did not populate");
        return;
    }
    size_t i = 0;
    StQOReadLock lock(f.ds.get());
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.ds->indexForChild_forContainerNode(f.probes[i], f.folder));
        i = (i + 1) & 4095;
    }
}

// The peer of BM_IndexForChild: a plain hash map from the same nodes' references to their
// positions, probed with the same random children. Both grow alike with the folder's size when
// the index no longer fits in the caches; the ratio of the two stays flat.
void BM_PlainHashIndex(benchmark::State& state) {
    PopulatedFolder f(static_cast<size_t>(state.range(0)));
    if (f.probes.empty()) {
        state.SkipWithError("the folder did not populate");
        return;
    }
    std::unordered_map<const void*, int64_t> index;
    index.max_load_factor(1.0);
    for (size_t k = 0; k < f.children.size(); ++k)
        index.emplace(f.children[k].GetNodeRef(), int64_t(k));
    size_t i = 0;
    for (auto _ : state) {
        auto it = index.find(f.probes[i].GetNodeRef());
        benchmark::DoNotOptimize(it == index.end() ? -1 : it->second);
        i = (i + 1) & 4095;
    }
}

BENCHMARK(BM_FirstPopulation)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LsL)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetdentsStatx)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GioEnumerator)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainThreadStall)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexForChild)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_PlainHashIndex)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"1000", "10000", "100000"}) {
        const std::string ours = std::string("BM_FirstPopulation/") + n + "/real_time";
        pairs.push_back({ours, std::string("BM_GetdentsStatx/") + n + "/real_time"});
        pairs.push_back({ours, std::string("BM_GioEnumerator/") + n + "/real_time"});
        pairs.push_back({ours, std::string("BM_LsL/") + n + "/real_time"});
    }
    pairs.push_back({"BM_IndexForChild/100000", "BM_IndexForChild/1000"});
    for (const char* n : {"1000", "10000", "100000"})
        pairs.push_back({std::string("BM_IndexForChild/") + n, std::string("BM_PlainHashIndex/") + n});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
