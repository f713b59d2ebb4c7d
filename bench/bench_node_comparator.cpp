// Comparing two nodes by the node comparator from their sorting data, against the bare locale
// comparison of the two display names (the comparison a sort needs at least), over adjacent
// pairs of realistic file names in random order. By name the fast ASCII order decides most
// pairs; by modification date with equal dates the whole cascade runs down to the names.
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Browser/DataSource/TOptimizedComparator.h"
#include "Browser/DataSource/TRENodeComparator.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOLocale.h"

#include <cstdint>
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

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_CompareNodesByName", "BM_LocaleCompareDisplayNames"},
                                      {"BM_CompareNodesByEqualDates", "BM_LocaleCompareDisplayNames"}});
}
