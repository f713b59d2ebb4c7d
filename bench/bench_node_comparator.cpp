// Comparing two nodes by the node comparator from their sorting data, against the bare locale
// comparison of the two display names (the comparison a sort needs at least), over adjacent
// pairs of realistic file names in random order. By name the fast ASCII order decides most
// pairs; by modification date with equal dates the whole cascade runs down to the names.
//
// Sorting a folder by name as the data source populates it (the sorting data filled, with the
// names' collation keys where the fill makes them, and sorted): a mixed-script folder against the
// collation library's keys of the same names sorted by memcmp, and against a folder of plain
// ASCII names. The comparator's first set-up (the glyph weights and the name comparison's
// collators) in a fresh process, against a process that only starts.
#include "BenchCollator.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Browser/DataSource/TOptimizedComparator.h"
#include "Browser/DataSource/TRENodeComparator.h"
#include "Browser/DataSource/TRENodeSortHelper.h"
#include "Browser/DataSource/TRENodeSortedMap.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOLocale.h"

#include <sys/wait.h>
#include <unicode/ucol.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kNodes = 10000;

struct Entry {
    TRENode node;
    TNodeSortingData data;
};

std::vector<Entry>& Entries(TSortBy key) {
    static std::vector<Entry> sByName, sByDate;
    std::vector<Entry>& entries = key == 'dnam' ? sByName : sByDate;
    if (entries.empty()) {
        InitializeOptimizedComparator();
        PrepareOptimizedComparator();
        for (const std::string& name : strings_bench::RealisticNames(kNodes)) {
            NodeRef made = nullptr;
            NodeCreateNewVirtualNode(nullptr, name.c_str(), 0, 0, &made);
            Entry e{TRENode(made, false), {}};
            NodePropertySortRecord record{};
            record.dateValue = 1e8;
            e.data.fValue.SetRegularData(record, key);
            e.data.fDisplayName =
                TAutoRef<KFStringRef>(KFStringCreateWithCString(name.c_str(), kKFStringEncodingUTF8));
            e.data.fRawName = e.data.fDisplayName;
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

void CompareAdjacent(benchmark::State& state, TSortBy key) {
    std::vector<Entry>& entries = Entries(key);
    const TRENodeComparator comparator(TRENodeComparatorParameters(key, true, false, 0, false, false));
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0; i + 1 < entries.size(); ++i)
            sum += comparator.CompareNodes(entries[i].node, entries[i].data, entries[i + 1].node,
                                           entries[i + 1].data);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(entries.size() - 1));
}

void BM_CompareNodesByName(benchmark::State& state) {
    CompareAdjacent(state, 'dnam');
}
BENCHMARK(BM_CompareNodesByName)->Unit(benchmark::kMicrosecond);

void BM_CompareNodesByEqualDates(benchmark::State& state) {
    CompareAdjacent(state, 'modd');
}
BENCHMARK(BM_CompareNodesByEqualDates)->Unit(benchmark::kMicrosecond);

void BM_LocaleCompareDisplayNames(benchmark::State& state) {
    std::vector<Entry>& entries = Entries('dnam');
    QOLocale* locale = QOLocale::currentLocale();
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0; i + 1 < entries.size(); ++i) {
            KFStringRef a = entries[i].data.fDisplayName, b = entries[i + 1].data.fDisplayName;
            sum += KFStringCompareWithOptionsAndLocale(a, b, KFRangeMake(0, KFStringGetLength(a)), 0x371,
                                                       locale);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(entries.size() - 1));
}
BENCHMARK(BM_LocaleCompareDisplayNames)->Unit(benchmark::kMicrosecond);

// -- Sorting a folder by name.

// Names of a folder of many scripts: the realistic names, every other one led by a word of
// another script (accented Latin, Greek, Cyrillic, Arabic, Hebrew, Japanese, Korean, Han, Thai).
std::vector<std::string> MixedScriptNames(size_t count) {
    static const char* const kWords[] = {
        "\xC3\x89t\xC3\xA9",
        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
        "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82",
        "\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1",
        "\xD7\x93\xD7\x95\xD7\x97",
        "\xE3\x83\xAC\xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88",
        "\xEB\xB3\xB4\xEA\xB3\xA0\xEC\x84\x9C",
        "\xE6\x8A\xA5\xE5\x91\x8A",
        "\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\xA2\xE0\xB8\x87\xE0\xB8\xB2\xE0\xB8\x99"};
    std::vector<std::string> names = strings_bench::RealisticNames(count, true);
    for (size_t i = 0; i < names.size(); i += 2)
        names[i] = std::string(kWords[(i / 2) % std::size(kWords)]) + " " + names[i];
    return names;
}

// Names of ASCII only: the realistic names that are.
std::vector<std::string> PlainNames(size_t count) {
    std::vector<std::string> names;
    for (const std::string& name : strings_bench::RealisticNames(count * 2, true)) {
        if (names.size() == count) break;
        if (std::all_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            names.push_back(name);
    }
    return names;
}

TRENodeVector& Folder(bool mixed, size_t count) {
    static std::map<std::pair<bool, size_t>, TRENodeVector> sFolders;
    TRENodeVector& nodes = sFolders[{mixed, count}];
    if (nodes.empty()) {
        InitializeOptimizedComparator();
        for (const std::string& name : mixed ? MixedScriptNames(count) : PlainNames(count)) {
            NodeRef made = nullptr;
            NodeCreateNewVirtualNode(nullptr, name.c_str(), 0, 0, &made);
            nodes.push_back(TRENode(made, false));
        }
    }
    return nodes;
}

// The folder's first population by name: the sorting data filled and sorted into a sorted map.
void SortFolder(benchmark::State& state, bool mixed) {
    const TRENodeVector& nodes = Folder(mixed, static_cast<size_t>(state.range(0)));
    PrepareOptimizedComparator();
    const auto comparator = std::make_shared<TRENodeComparator>(
        TRENodeComparatorParameters('dnam', true, false, kComparatorOrdinaryContainer, false, false));
    for (auto _ : state) {
        const TRENodeSortedMap map(nodes, comparator);
        benchmark::DoNotOptimize(map.Order().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
    if (mixed) {
        // What the keys cost: the bytes of each key's block and its pointer in the sorting data.
        const std::vector<TNodeSortingData> data =
            TRENodeSortHelper::FetchSortingDataForNodes(nodes, *comparator);
        double bytes = 0, keys = 0;
        for (const TNodeSortingData& d : data)
            if (d.fNameKey) bytes += double(d.fNameKey.BlockSize()), ++keys;
        state.counters["key_bytes"] = keys > 0 ? bytes / keys : 0;
        state.counters["keys"] = keys;
    }
}

void BM_SortMixedScriptFolder(benchmark::State& state) {
    SortFolder(state, true);
}
BENCHMARK(BM_SortMixedScriptFolder)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SortPlainFolder(benchmark::State& state) {
    SortFolder(state, false);
}
BENCHMARK(BM_SortPlainFolder)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: the collation library's key of every name of the mixed folder, sorted by memcmp.
void BM_SortMixedScriptICUKeys(benchmark::State& state) {
    const TRENodeVector& nodes = Folder(true, static_cast<size_t>(state.range(0)));
    std::vector<std::u16string> names;
    for (const TRENode& node : nodes)
        names.emplace_back(node.Name().StringRef()->view());
    UErrorCode err;
    UCollator* collator = rovanbench::OpenNameCollator(err);
    if (!collator) {
        state.SkipWithError("no collator");
        return;
    }
    for (auto _ : state) {
        std::vector<std::string> keys(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            keys[i].resize(names[i].size() * 4 + 16);
            const int32_t n = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(names[i].data()),
                                              static_cast<int32_t>(names[i].size()),
                                              reinterpret_cast<uint8_t*>(keys[i].data()),
                                              static_cast<int32_t>(keys[i].size()));
            keys[i].resize(static_cast<size_t>(n));
        }
        std::vector<uint32_t> order(names.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) {
            const std::string &x = keys[a], &y = keys[b];
            const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
            return c != 0 ? c < 0 : x.size() < y.size();
        });
        benchmark::DoNotOptimize(order.data());
    }
    ucol_close(collator);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_SortMixedScriptICUKeys)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The sort alone, of sorting data filled once: each run makes the names' keys as the fill does
// (the peer makes its keys in each run too) and sorts the positions by the comparator.
void SortByComparator(benchmark::State& state, bool mixed) {
    const TRENodeVector& nodes = Folder(mixed, static_cast<size_t>(state.range(0)));
    PrepareOptimizedComparator();
    const TRENodeComparator comparator(
        TRENodeComparatorParameters('dnam', true, false, kComparatorOrdinaryContainer, false, false));
    std::vector<TNodeSortingData> data = TRENodeSortHelper::FetchSortingDataForNodes(nodes, comparator);
    for (auto _ : state) {
        for (TNodeSortingData& d : data)
            d.fNameKey = TNameCollationKey();
        comparator.MakeNameKeys(data);
        std::vector<uint32_t> order(data.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return comparator.CompareNodes(nodes[a], data[a], nodes[b], data[b]) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
}

void BM_SortMixedScriptNames(benchmark::State& state) {
    SortByComparator(state, true);
}
BENCHMARK(BM_SortMixedScriptNames)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SortPlainNames(benchmark::State& state) {
    SortByComparator(state, false);
}
BENCHMARK(BM_SortPlainNames)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// -- The comparator's first set-up, in a fresh process of this binary.

constexpr const char* kRoleVariable = "ROVAN_BENCH_COMPARATOR_ROLE";

void RunChild(benchmark::State& state, const char* role) {
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv(kRoleVariable, role, 1);
            execl("/proc/self/exe", "/proc/self/exe", nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the child failed");
    }
}

void BM_ComparatorFirstSetUp(benchmark::State& state) {
    RunChild(state, "setup");
}
BENCHMARK(BM_ComparatorFirstSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessStartOnly(benchmark::State& state) {
    RunChild(state, "start");
}
BENCHMARK(BM_ProcessStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (const char* role = std::getenv(kRoleVariable)) {
        // What the chooser sets up before its first sort: the glyph weights and the name
        // comparison's collators.
        if (std::strcmp(role, "setup") == 0) {
            InitializeOptimizedComparator();
            TRENodeComparator::PrepareNameComparison();
        }
        return 0;
    }
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_CompareNodesByName", "BM_LocaleCompareDisplayNames"},
         {"BM_CompareNodesByEqualDates", "BM_LocaleCompareDisplayNames"},
         {"BM_SortMixedScriptFolder/1000/real_time", "BM_SortMixedScriptICUKeys/1000/real_time"},
         {"BM_SortMixedScriptFolder/10000/real_time", "BM_SortMixedScriptICUKeys/10000/real_time"},
         {"BM_SortMixedScriptFolder/100000/real_time", "BM_SortMixedScriptICUKeys/100000/real_time"},
         {"BM_SortMixedScriptFolder/1000/real_time", "BM_SortPlainFolder/1000/real_time"},
         {"BM_SortMixedScriptFolder/10000/real_time", "BM_SortPlainFolder/10000/real_time"},
         {"BM_SortMixedScriptFolder/100000/real_time", "BM_SortPlainFolder/100000/real_time"},
         {"BM_SortMixedScriptNames/1000/real_time", "BM_SortMixedScriptICUKeys/1000/real_time"},
         {"BM_SortMixedScriptNames/1000/real_time", "BM_SortPlainNames/1000/real_time"},
         {"BM_SortMixedScriptNames/10000/real_time", "BM_SortMixedScriptICUKeys/10000/real_time"},
         {"BM_SortMixedScriptNames/10000/real_time", "BM_SortPlainNames/10000/real_time"},
         {"BM_SortMixedScriptNames/100000/real_time", "BM_SortMixedScriptICUKeys/100000/real_time"},
         {"BM_SortMixedScriptNames/100000/real_time", "BM_SortPlainNames/100000/real_time"},
         {"BM_ComparatorFirstSetUp/real_time", "BM_ProcessStartOnly/real_time"}});
}
