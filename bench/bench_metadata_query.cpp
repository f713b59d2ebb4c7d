// Metadata queries against their peers on the same trees:
// - a name query over 1,000, 10,000 and 100,000 items, to the end of the first gathering, beside
//   `find -iname` of the same test (goal: within 1.5 times, warm cache);
// - a tag query over the same 10,000 and 100,000 items, one in 1,000 tagged "Red", beside a walk
//   of the tree that reads each item's tag attribute (goal: within 1.5 times);
// - a content query over 10,000 indexed text files beside `grep -rl` (goal: faster once indexed);
// - the latency of a live update (a file created to its hit's batch on the main thread) beside a
//   bare inotify watch of the same folder.
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"

#include "BenchSupport.h"

#include <ftw.h>
#include <sys/inotify.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>

namespace {

struct Trees {
    std::filesystem::path root;
    std::map<int, std::filesystem::path> names; // by item count
    std::filesystem::path texts;
    std::filesystem::path live;
    Trees() {
        char pattern[] = "/tmp/rovan-bench-metadata-query-XXXXXX";
        root = mkdtemp(pattern);
        // The text index and the store of node properties go beside the trees, not into the
        // user's own.
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        for (const int count : {1000, 10000, 100000}) {
            const auto tree = root / ("names-" + std::to_string(count));
            // Folders of 100 items, one name in 50 holding "report".
            for (int i = 0; i < count; ++i) {
                const auto folder = tree / ("folder " + std::to_string(i / 100));
                if (i % 100 == 0) std::filesystem::create_directories(folder);
                const std::string name =
                    (i % 50 == 0 ? "Quarterly Report " : "document ") + std::to_string(i) + ".txt";
                std::ofstream(folder / name);
                if (i % 1000 == 500) setxattr((folder / name).c_str(), "user.xdg.tags", "Red", 3, 0);
            }
            names[count] = tree;
        }
        texts = root / "texts";
        std::mt19937 random(7);
        const char* words[] = {"alpha", "river", "stone", "garden", "window", "paper", "cloud", "number"};
        for (int i = 0; i < 10000; ++i) {
            const auto folder = texts / ("f" + std::to_string(i / 200));
            if (i % 200 == 0) std::filesystem::create_directories(folder);
            std::ofstream out(folder / ("note " + std::to_string(i) + ".txt"));
            for (int w = 0; w < 120; ++w)
                out << words[random() % 8] << (w % 12 == 11 ? "\n" : " ");
            if (i % 100 == 0) out << " the quokka sleeps\n";
        }
        live = root / "live";
        std::filesystem::create_directories(live);
    }
    ~Trees() { std::filesystem::remove_all(root); }
};

Trees& TheTrees() {
    static Trees* trees = new Trees;
    return *trees;
}

QOString* Text(const std::string& text) {
    return QOString::stringWithUTF8String(text.c_str());
}

// Runs a query over `scope` to the end of its first gathering; answers the number of hits.
size_t Gather(const std::string& query, const std::filesystem::path& scope) {
    QOAutoreleasePool pool;
    MDQueryRef q =
        MDQueryCreate(Text(query), nullptr, QOArray::arrayWithObject(Text(scope.string())), nullptr, 0, 0);
    bool finished = false;
    MDQueryCallbacks callbacks;
    callbacks.gatheringFinished = [&](MDQueryRef) { finished = true; };
    MDQuerySetCallbacks(q, nullptr, callbacks);
    MDQueryExecute(q, 0);
    while (!finished)
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 1);
    const size_t count = MDQueryGetResultCount(q);
    MDQueryStop(q);
    q->release();
    return count;
}

void BM_NameQuery(benchmark::State& state) {
    const auto& tree = TheTrees().names[int(state.range(0))];
    size_t hits = 0;
    for (auto _ : state)
        hits = Gather("kMDItemDisplayName = \"*report*\"cd", tree);
    state.counters["hits"] = double(hits);
    if (hits != size_t(state.range(0) / 50)) state.SkipWithError("hits are missing");
}
BENCHMARK(BM_NameQuery)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindIname(benchmark::State& state) {
    const std::string command =
        "find " + TheTrees().names[int(state.range(0))].string() + " -iname '*report*' >/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_FindIname)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TagQuery(benchmark::State& state) {
    const auto& tree = TheTrees().names[int(state.range(0))];
    size_t hits = 0;
    for (auto _ : state)
        hits = Gather("kMDItemUserTags == \"Red\"", tree);
    state.counters["hits"] = double(hits);
    if (hits != size_t(state.range(0) / 1000)) state.SkipWithError("hits are missing");
}
BENCHMARK(BM_TagQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tree walked (without following links), each item's tag attribute read.
size_t gTagged = 0;
int ReadTagAttribute(const char* path, const struct stat*, int, struct FTW*) {
    char value[256];
    const ssize_t n = lgetxattr(path, "user.xdg.tags", value, sizeof value);
    if (n == 3 && std::string_view(value, 3) == "Red") ++gTagged;
    return 0;
}

void BM_LgetxattrWalk(benchmark::State& state) {
    const auto& tree = TheTrees().names[int(state.range(0))];
    for (auto _ : state) {
        gTagged = 0;
        nftw(tree.c_str(), ReadTagAttribute, 64, FTW_PHYS);
    }
    if (gTagged != size_t(state.range(0) / 1000)) state.SkipWithError("tags are missing");
}
BENCHMARK(BM_LgetxattrWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A content query once its files are indexed (the first, untimed gathering fills the index).
void BM_ContentQueryIndexed(benchmark::State& state) {
    const std::string query = "kMDItemTextContent = \"quokka*\"cdw";
    Gather(query, TheTrees().texts);
    size_t hits = 0;
    for (auto _ : state)
        hits = Gather(query, TheTrees().texts);
    state.counters["hits"] = double(hits);
    if (hits != 100) state.SkipWithError("hits are missing");
}
BENCHMARK(BM_ContentQueryIndexed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepRl(benchmark::State& state) {
    const std::string command = "grep -rli quokka " + TheTrees().texts.string() + " >/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_GrepRl)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file created in a watched folder, to its hit's batch on the main thread.
void BM_LiveUpdateLatency(benchmark::State& state) {
    QOAutoreleasePool pool;
    MDQueryBatchingParams batching;
    batching.updateMaxMilliseconds = 1;
    MDQueryRef q = MDQueryCreate(Text("kMDItemDisplayName = \"report*\"cd"), nullptr,
                                 QOArray::arrayWithObject(Text(TheTrees().live.string())), &batching, 0, 0);
    size_t added = 0;
    bool finished = false;
    MDQueryCallbacks callbacks;
    callbacks.batch = [&](MDQueryRef, const MDQueryBatch& batch) {
        added += size_t(KFArrayGetCount(batch.added));
    };
    callbacks.gatheringFinished = [&](MDQueryRef) { finished = true; };
    MDQuerySetCallbacks(q, nullptr, callbacks);
    MDQueryExecute(q, kMDQueryWantsUpdates);
    while (!finished)
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 1);
    static int n = 0; // names never used before, across runs of the benchmark
    for (auto _ : state) {
        const size_t before = added;
        std::ofstream(TheTrees().live / ("report " + std::to_string(n++)));
        while (added == before)
            QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 1);
    }
    MDQueryStop(q);
    q->release();
}
BENCHMARK(BM_LiveUpdateLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareInotify(benchmark::State& state) {
    const auto folder = TheTrees().root / "bare";
    std::filesystem::create_directories(folder);
    const int fd = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    alignas(inotify_event) char buffer[4096];
    static int n = 0;
    for (auto _ : state) {
        std::ofstream(folder / ("report " + std::to_string(n++)));
        benchmark::DoNotOptimize(read(fd, buffer, sizeof buffer));
    }
    close(fd);
}
BENCHMARK(BM_BareInotify)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    TheTrees();
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_NameQuery/1000/real_time", "BM_FindIname/1000/real_time"},
                                      {"BM_NameQuery/10000/real_time", "BM_FindIname/10000/real_time"},
                                      {"BM_NameQuery/100000/real_time", "BM_FindIname/100000/real_time"},
                                      {"BM_TagQuery/10000/real_time", "BM_LgetxattrWalk/10000/real_time"},
                                      {"BM_TagQuery/100000/real_time", "BM_LgetxattrWalk/100000/real_time"},
                                      {"BM_ContentQueryIndexed/real_time", "BM_GrepRl/real_time"},
                                      {"BM_LiveUpdateLatency/real_time", "BM_BareInotify/real_time"}});
}
