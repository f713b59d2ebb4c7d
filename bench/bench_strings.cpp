// The string hot paths of large folders: making names from UTF-8 (against ICU's converter into
// std::u16string), the memory of a name (against std::u16string), copying, hashing, comparing and
// decomposing them, over a folder's worth of file names.
//
// The compared pairs run five repetitions each and their medians are compared; on a busy machine
// add --benchmark_enable_random_interleaving=true, so that both sides of a pair see the same load.
#include "Platform/Object/QOString.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    for (size_t i = 0; i < n; ++i)
        names.push_back((i % 3 ? "Document " : "R\xC3\xA9sum\xC3\xA9 ") + std::to_string(i) +
                        (i % 2 ? ".txt" : ".pdf"));
    return names;
}

std::vector<QOString*> Strings(const std::vector<std::string>& names) {
    std::vector<QOString*> out;
    for (const auto& n : names)
        out.push_back(QOString::newWithUTF8(n.data(), n.size()));
    return out;
}

void ReleaseAll(std::vector<QOString*>& v) {
    for (QOString* s : v)
        s->release();
}

const std::vector<std::string>& Folder() {
    static const std::vector<std::string> sNames = strings_bench::RealisticNames(100000);
    return sNames;
}

// 100,000 names from UTF-8 into strings (made and released).
void BM_StringsFromUTF8(benchmark::State& state) {
    const auto& names = Folder();
    for (auto _ : state) {
        for (const auto& n : names) {
            QOString* s = QOString::newWithUTF8(n.data(), n.size());
            benchmark::DoNotOptimize(s);
            s->release();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_StringsFromUTF8)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The peer: ICU's converter into a std::u16string of the right length.
void BM_U16StringsFromUTF8_ICU(benchmark::State& state) {
    const auto& names = Folder();
    for (auto _ : state) {
        for (const auto& n : names) {
            std::u16string s(n.size(), u'\0');
            int32_t length = 0;
            UErrorCode err = U_ZERO_ERROR;
            u_strFromUTF8(reinterpret_cast<UChar*>(s.data()), static_cast<int32_t>(s.size()), &length,
                          n.data(), static_cast<int32_t>(n.size()), &err);
            s.resize(U_SUCCESS(err) ? static_cast<size_t>(length) : 0);
            benchmark::DoNotOptimize(s.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_U16StringsFromUTF8_ICU)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The memory of one 20-unit name: the heap block of the string (its units included), as the
// allocator hands it out (usable size plus the allocator's 8-byte header); "bytes_held" adds the
// reference a holder keeps (a TString is that one pointer).
constexpr char kTwentyUnits[] = "Quarterly Report.pdf";
static_assert(sizeof(kTwentyUnits) - 1 == 20);

void BM_NameMemory(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        QOString* s = QOString::newWithUTF8(kTwentyUnits, 20);
        bytes = malloc_usable_size(s) + sizeof(size_t);
        benchmark::DoNotOptimize(s);
        s->release();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bytes_held"] = static_cast<double>(bytes + sizeof(QOString*));
}
BENCHMARK(BM_NameMemory);

// The peer: a std::u16string of the same 20 units (the value itself and its heap block).
void BM_NameMemory_u16string(benchmark::State& state) {
    const std::u16string source = u"Quarterly Report.pdf";
    size_t bytes = 0;
    for (auto _ : state) {
        std::u16string s(source.data(), source.size());
        bytes = sizeof(std::u16string) + malloc_usable_size(s.data()) + sizeof(size_t);
        benchmark::DoNotOptimize(s.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bytes_held"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NameMemory_u16string);

void BM_ImmutableCopy(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state) {
        for (QOString* s : strings) {
            QOString* c = s->copyString();
            benchmark::DoNotOptimize(c);
            c->release();
        }
    }
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_ImmutableCopy);

void BM_Hash(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state)
        for (QOString* s : strings)
            benchmark::DoNotOptimize(s->hash());
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_Hash);

void BM_CompareLiteral(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state)
        for (size_t i = 1; i < strings.size(); ++i)
            benchmark::DoNotOptimize(strings[i]->compare(strings[i - 1]));
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_CompareLiteral);

void BM_CompareCaseInsensitive(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state)
        for (size_t i = 1; i < strings.size(); ++i)
            benchmark::DoNotOptimize(strings[i]->compare_options(strings[i - 1], QOCaseInsensitiveSearch));
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_CompareCaseInsensitive);

void BM_IsEqual(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    auto same = Strings(Names(10000));
    for (auto _ : state)
        for (size_t i = 0; i < strings.size(); ++i)
            benchmark::DoNotOptimize(strings[i]->isEqual(same[i]));
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
    ReleaseAll(same);
}
BENCHMARK(BM_IsEqual);

void BM_Decompose(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (QOString* s : strings)
            benchmark::DoNotOptimize(s->decomposedStringWithCanonicalMapping());
    }
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_Decompose);

void BM_UTF8String(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (QOString* s : strings)
            benchmark::DoNotOptimize(s->UTF8String());
    }
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_UTF8String);

// The shared report, plus the ratio of the two names' memory (their "bytes" counters).
class MemoryRatioReporter : public rovanbench::RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        rovanbench::RatioReporter::ReportRuns(runs);
        for (const Run& run : runs)
            for (const char* counter : {"bytes", "bytes_held"})
                if (auto it = run.counters.find(counter); it != run.counters.end())
                    fBytes[run.run_name.str() + " " + counter] = it->second.value;
    }
    void PrintMemoryRatios() const {
        std::printf("\nmemory of a 20-unit name, ours / std::u16string:\n");
        for (const char* counter : {"bytes", "bytes_held"}) {
            auto ours = fBytes.find(std::string("BM_NameMemory ") + counter);
            auto peer = fBytes.find(std::string("BM_NameMemory_u16string ") + counter);
            if (ours == fBytes.end() || peer == fBytes.end() || peer->second <= 0) continue;
            std::printf("  %-10s %4.0f B / %4.0f B   %5.2fx\n", counter, ours->second, peer->second,
                        ours->second / peer->second);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> fBytes;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MemoryRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"BM_StringsFromUTF8/repeats:5", "BM_U16StringsFromUTF8_ICU/repeats:5"}});
    reporter.PrintMemoryRatios();
    benchmark::Shutdown();
    return 0;
}
