// The two platform paths a sort of a large folder runs: the bulk fill of 10,000 sort records (names
// and modification dates) against a loop of single property reads of the same values, and the
// locale comparison of names (flags 0x371) against ICU's ucol_strcoll with a collator prepared
// the same way. The ratios are printed last.
#include "BenchCollator.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <unicode/ucol.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets two ways of getting the same values against each other, on data built once and shared by
// each pair. The fill benchmarks take their nodes from one temporary folder of real files and
// clear, fill and release their records in every iteration. The compare benchmarks walk one list
// of names, held both as string objects and as UTF-16 units. Each fixture is made on first use,
// ahead of the timed loop.
constexpr int kFiles = 10000;

struct Folder {
    fs::path root;
    std::vector<NodeRef> nodes;
    Folder() {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer and a pattern that
        // ends with them.
        std::string pattern = (fs::temp_directory_path() / "rovan-bench-sortrecords-XXXXXX").string();
        root = mkdtemp(pattern.data());
        const auto names = strings_bench::RealisticNames(kFiles, true);
        for (const std::string& name : names) {
            // The temporary stream closes at the end of this statement, so the file exists with
            // its contents before a node is made from its path.
            std::ofstream(root / name) << name;
            QOAutoreleasePool pool;
            nodes.push_back(NodeCopyFromURL(
                QOURL::fileURLWithPath(QOString::stringWithUTF8String((root / name).c_str())), nullptr, 0));
        }
    }
    ~Folder() {
        for (NodeRef n : nodes)
            DisposeNode(n);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Folder& TheFolder() {
    static Folder sFolder;
    return sFolder;
}

// Drops the references a fill left in the record, skipping null fields. The pointers stay as they
// were, so a record has to be cleared before it is filled or released again.
void ReleaseRecord(NodePropertySortRecord& r) {
    for (KFStringRef s : {r.rawName, r.displayName, r.stringValue})
        if (s) s->release();
}

void BM_SortRecordFill(benchmark::State& state) {
    Folder& folder = TheFolder();
    std::vector<NodePropertySortRecord> records(folder.nodes.size());
    for (auto _ : state) {
        // Clearing comes first because the last iteration left released pointers behind. Both fill
        // benchmarks clear and release inside the timing, so neither side gains from it.
        std::memset(records.data(), 0, records.size() * sizeof records[0]);
        for (size_t i = 0; i < records.size(); ++i)
            records[i].node = folder.nodes[i];
        _NodeCopyValuesForSortRecordArray(uint32_t(records.size()), records.data(), 64, 0, 'modd');
        benchmark::DoNotOptimize(records.data());
        for (auto& r : records)
            ReleaseRecord(r);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(records.size()));
}
BENCHMARK(BM_SortRecordFill)->Unit(benchmark::kMillisecond);

// Makes three calls per record, 30,000 per iteration, where the bulk fill makes one. Nothing here
// writes stringValue, which stays null from the memset.
void BM_SinglePropertyReads(benchmark::State& state) {
    Folder& folder = TheFolder();
    std::vector<NodePropertySortRecord> records(folder.nodes.size());
    for (auto _ : state) {
        std::memset(records.data(), 0, records.size() * sizeof records[0]);
        for (size_t i = 0; i < records.size(); ++i) {
            NodePropertySortRecord& r = records[i];
            r.node = folder.nodes[i];
            NodeCopyPropertyAsKFString(r.node, 'dnam', &r.displayName, nullptr, 0);
            NodeCopyPropertyAsKFString(r.node, 'pnam', &r.rawName, nullptr, 0);
            NodeGetPropertyAsKFAbsoluteTime(r.node, 'modd', &r.dateValue, nullptr, 0);
        }
        benchmark::DoNotOptimize(records.data());
        for (auto& r : records)
            ReleaseRecord(r);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(records.size()));
}
BENCHMARK(BM_SinglePropertyReads)->Unit(benchmark::kMillisecond);

// Pairs of realistic names, as neighbours of a sort compare them.
struct Names {
    std::vector<QOString*> strings;
    std::vector<std::u16string> units;
    Names() {
        for (const std::string& n : strings_bench::RealisticNames(4096)) {
            strings.push_back(QOString::newWithUTF8String(n.c_str()));
            // The units are copied from the string object itself, so index i means the same text
            // to both comparers.
            units.emplace_back(strings.back()->view());
        }
    }
};

Names& TheNames() {
    static Names sNames;
    return sNames;
}

void BM_LocaleCompare(benchmark::State& state) {
    Names& names = TheNames();
    QOAutoreleasePool pool;
    QOLocale* locale = QOLocale::localeWithLocaleIdentifier(QOSTR("en_US"));
    const size_t n = names.strings.size();
    // Handing the sum to DoNotOptimize keeps the compiler from dropping the comparisons. With n
    // names there are n - 1 neighbouring pairs, 4,095 for 4,096 names.
    int sum = 0;
    for (auto _ : state)
        for (size_t i = 0; i + 1 < n; ++i)
            sum += KFStringCompareWithOptionsAndLocale(names.strings[i], names.strings[i + 1],
                                                       KFRangeMake(0, KFIndex(names.strings[i]->length())),
                                                       0x371, locale);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(n - 1));
}
BENCHMARK(BM_LocaleCompare);

void BM_BareUcolStrcoll(benchmark::State& state) {
    Names& names = TheNames();
    UErrorCode err;
    UCollator* c = rovanbench::OpenNameCollator(err);
    const size_t n = names.units.size();
    int sum = 0;
    for (auto _ : state)
        for (size_t i = 0; i + 1 < n; ++i)
            sum += ucol_strcoll(c, names.units[i].data(), int32_t(names.units[i].size()),
                                names.units[i + 1].data(), int32_t(names.units[i + 1].size()));
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(n - 1));
    ucol_close(c);
}
BENCHMARK(BM_BareUcolStrcoll);

} // namespace

int main(int argc, char** argv) {
    // Each pair names the platform path first and its peer second, spelled as the benchmarks are
    // registered.
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_SortRecordFill", "BM_SinglePropertyReads"}, {"BM_LocaleCompare", "BM_BareUcolStrcoll"}});
}
