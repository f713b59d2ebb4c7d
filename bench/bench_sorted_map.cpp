// The sorted children map on a large folder's names, sorted by name:
// - building the map of 10^5 and 10^6 nodes (fetching their sorting data, the parallel sort with
//   name digests, the index), against `sort -V` over the same names as a child process (started,
//   run and waited for inside the timing, wall clock; its own processor time is shown as the
//   counter child_cpu_ms), and against std::sort of the names with the collation library's
//   collator, set up as the locale comparison is;
// - adding 1,000 nodes to a sorted map of 10^5 (sort of the new nodes and one merge), against
//   building the map of all 101,000 (the full sort the merge saves).
// The nodes are virtual nodes of the node-services layer named with RealisticNames (a real folder
// of a million files would mostly measure the disc). Wall-clock times are the ones to compare: the
// map and `sort -V` use several threads.
#include "BenchCollator.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Browser/DataSource/TOptimizedComparator.h"
#include "Browser/DataSource/TRENodeComparator.h"
#include "Browser/DataSource/TRENodeSortedMap.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOObject.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

rovanbench::BenchFolders gFolders("sortedmap");

struct Folder {
    std::vector<std::string> names;
    TRENodeVector nodes;
    std::string namesFile;
    explicit Folder(size_t count) {
        names = strings_bench::RealisticNames(count);
        nodes.reserve(names.size());
        for (const std::string& name : names) {
            NodeRef made = nullptr;
            NodeCreateNewVirtualNode(nullptr, name.c_str(), kNodeIsVisible | kNodeIsFullyFormed, 0, &made);
            nodes.emplace_back(made, false);
        }
        namesFile = gFolders.root() + "/names-" + std::to_string(count) + ".txt";
        std::ofstream out(namesFile);
        for (const std::string& name : names)
            out << name << '\n';
    }
};

// Folders of each size, made once.
const Folder& FolderOf(size_t count) {
    static std::map<size_t, std::unique_ptr<Folder>> sFolders;
    auto& folder = sFolders[count];
    if (!folder) folder = std::make_unique<Folder>(count);
    return *folder;
}

TRENodeSortedMap::TComparatorPtr NameComparator() {
    static const auto sComparator = [] {
        InitializeOptimizedComparator();
        return std::make_shared<TRENodeComparator>(
            TRENodeComparatorParameters('dnam', true, false, 0, false, false));
    }();
    return sComparator;
}

void BM_MapSortByName(benchmark::State& state) {
    const Folder& folder = FolderOf(size_t(state.range(0)));
    const auto comparator = NameComparator();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        TRENodeSortedMap map(folder.nodes, comparator);
        benchmark::DoNotOptimize(map.Size());
    }
    state.counters["fast_names"] = OptimizedComparatorEnabled() ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapSortByName)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// `sort -V` of the names file to /dev/null, in the C locale, with its default threads.
void BM_SortV(benchmark::State& state) {
    const Folder& folder = FolderOf(size_t(state.range(0)));
    double childCpuMs = 0;
    for (auto _ : state) {
        const char* argv[] = {"sort", "-V", "-o", "/dev/null", folder.namesFile.c_str(), nullptr};
        std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
        char* envp[] = {env[0].data(), env[1].data(), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sort", nullptr, nullptr, const_cast<char* const*>(argv), envp) != 0) {
            state.SkipWithError("sort does not start");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sort failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        childCpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    state.counters["child_cpu_ms"] = childCpuMs / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortV)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();

// std::sort of the names (as UTF-16, converted once) with the collator called on each pair.
void BM_ICUCollatorStdSort(benchmark::State& state) {
    const Folder& folder = FolderOf(size_t(state.range(0)));
    std::vector<std::u16string> texts;
    texts.reserve(folder.names.size());
    for (const std::string& name : folder.names) {
        std::u16string text(name.size() + 1, u'\0');
        int32_t length = 0;
        UErrorCode err = U_ZERO_ERROR;
        u_strFromUTF8(reinterpret_cast<UChar*>(text.data()), int32_t(text.size()), &length, name.data(),
                      int32_t(name.size()), &err);
        text.resize(size_t(length));
        texts.push_back(std::move(text));
    }
    UErrorCode err;
    UCollator* collator = rovanbench::OpenNameCollator(err);
    if (U_FAILURE(err)) {
        state.SkipWithError("no collator");
        return;
    }
    for (auto _ : state) {
        std::vector<const std::u16string*> order(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            order[i] = &texts[i];
        std::sort(order.begin(), order.end(), [collator](const std::u16string* a, const std::u16string* b) {
            return ucol_strcoll(collator, reinterpret_cast<const UChar*>(a->data()), int32_t(a->size()),
                                reinterpret_cast<const UChar*>(b->data()), int32_t(b->size())) == UCOL_LESS;
        });
        benchmark::DoNotOptimize(order.data());
    }
    ucol_close(collator);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ICUCollatorStdSort)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr size_t kBase = 100000, kAdded = 1000;

// 1,000 more nodes for a map of 10^5, named as the others are.
const Folder& ExtraNodes() {
    return FolderOf(kAdded);
}

void BM_AddThousandToMapOf100000(benchmark::State& state) {
    const auto comparator = NameComparator();
    const TRENodeSortedMap base(FolderOf(kBase).nodes, comparator);
    const TRENodeVector& extra = ExtraNodes().nodes;
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<TRENodeSortedMap>(base);
        TRENodeVector added;
        state.ResumeTiming();
        {
            QOAutoreleasePool pool;
            map->AddNodes(extra, added);
        }
        state.PauseTiming();
        if (added.size() != kAdded || TRENodeSortedMap::LastSortPath() != TRENodeSortedMap::TSortPath::kMerge)
            state.SkipWithError("the nodes were not added by merge");
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kAdded));
}
BENCHMARK(BM_AddThousandToMapOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildMapOf101000(benchmark::State& state) {
    const auto comparator = NameComparator();
    TRENodeVector all = FolderOf(kBase).nodes;
    all.insert(all.end(), ExtraNodes().nodes.begin(), ExtraNodes().nodes.end());
    for (auto _ : state) {
        QOAutoreleasePool pool;
        TRENodeSortedMap map(all, comparator);
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(all.size()));
}
BENCHMARK(BM_BuildMapOf101000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_MapSortByName/100000/real_time", "BM_SortV/100000/manual_time"},
         {"BM_MapSortByName/1000000/real_time", "BM_SortV/1000000/manual_time"},
         {"BM_MapSortByName/100000/real_time", "BM_ICUCollatorStdSort/100000/real_time"},
         {"BM_MapSortByName/1000000/real_time", "BM_ICUCollatorStdSort/1000000/real_time"},
         {"BM_AddThousandToMapOf100000/real_time", "BM_BuildMapOf101000/real_time"}});
}
