// What the string benchmarks share: realistic file names, and the comparison with the peers.
// Each benchmark of ours runs next to the same work done by the library it is measured against,
// every pair is repeated (5 times, interleaved, unless --benchmark_repetitions says otherwise),
// and after the runs the ratio of the medians (ours / peer) is printed with the target it must
// meet.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace strings_bench {

// `count` file names (UTF-8) as a large folder holds them: words in either case, camera names
// ("IMG_1234.JPG"), numbered documents ("Report 2.pdf", "Report 10.pdf"), accented names, a few
// CJK names; some repeat another, as names in a large tree do. `unique` drops the repeats.
inline std::vector<std::string> RealisticNames(size_t count, bool unique = false) {
    static const char* const kWords[] = {"Report",
                                         "report",
                                         "Budget",
                                         "Invoice",
                                         "Meeting notes",
                                         "Project Plan",
                                         "Quarterly Summary",
                                         "draft",
                                         "Notes",
                                         "photo",
                                         "Screenshot",
                                         "Untitled",
                                         "Presentation",
                                         "Backup",
                                         "Scan",
                                         "Letter",
                                         "Contract",
                                         "Holiday",
                                         "family",
                                         "Recipe",
                                         "Thesis",
                                         "R\xC3\xA9sum\xC3\xA9",
                                         "Caf\xC3\xA9 menu",
                                         "na\xC3\xAFve approach",
                                         "\xC3\x85ngstr\xC3\xB6m",
                                         "\xC3\x89t\xC3\xA9 2023",
                                         "Stra\xC3\x9F"
                                         "e",
                                         "Se\xC3\xB1or",
                                         "\xC3\xBC" "bersicht",
                                         "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                         "e"};
    static const char* const kCJK[] = {"\xE6\x97\xA5\xE8\xA8\x98", "\xE5\x86\x99\xE7\x9C\x9F",
                                       "\xE4\xBC\x9A\xE8\xAD\xB0\xE8\xB3\x87\xE6\x96\x99",
                                       "\xEB\xB3\xB4\xEA\xB3\xA0\xEC\x84\x9C"};
    static const char* const kExtensions[] = {".pdf", ".txt", ".docx", ".xlsx", ".png", ".JPG", ".mov", ""};
    uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&state](uint64_t bound) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state % bound;
    };
    std::vector<std::string> names;
    names.reserve(count);
    std::unordered_set<std::string> seen;
    for (size_t attempts = 0; names.size() < count && attempts < count * 20; ++attempts) {
        std::string name;
        const uint64_t kind = next(100);
        if (kind < 30) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(next(10000)));
            name = std::string(next(3) ? "IMG_" : "DSC") + digits + (next(4) ? ".JPG" : ".jpg");
        } else if (kind < 60) {
            name = std::string(kWords[next(std::size(kWords))]) + " " + std::to_string(1 + next(300)) +
                   kExtensions[next(std::size(kExtensions))];
        } else if (kind < 85) {
            name = std::string(kWords[next(std::size(kWords))]) + " " + kWords[next(std::size(kWords))] +
                   kExtensions[next(std::size(kExtensions))];
        } else if (kind < 95) {
            name = std::string(kWords[next(std::size(kWords))]) + " copy " + std::to_string(2 + next(40)) +
                   kExtensions[next(std::size(kExtensions))];
        } else {
            name = std::string(kCJK[next(std::size(kCJK))]) + " " + std::to_string(next(500)) +
                   kExtensions[next(std::size(kExtensions))];
        }
        if (unique && !seen.insert(name).second) continue;
        names.push_back(std::move(name));
    }
    return names;
}

struct Comparison {
    std::string ours; // the benchmark's name as reported (without the aggregate suffix)
    std::string peer;
    std::string counter; // empty: compare the real time; otherwise this counter (bytes, ...)
    double target;       // the largest acceptable ratio
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Comparison> comparisons) : fComparisons(std::move(comparisons)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The median of the repetitions, or the single run when there is no repetition.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            Values& v = fValues[run.run_name.str()];
            v.time = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters)
                v.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nours / peer (medians)\n");
        for (const Comparison& c : fComparisons) {
            auto ours = fValues.find(c.ours), peer = fValues.find(c.peer);
            if (ours == fValues.end() || peer == fValues.end()) continue; // filtered out
            const double a = c.counter.empty() ? ours->second.time : ours->second.counters[c.counter];
            const double b = c.counter.empty() ? peer->second.time : peer->second.counters[c.counter];
            if (b <= 0) continue;
            const double ratio = a / b;
            const std::string what = c.counter.empty() ? "time" : c.counter;
            std::printf("  %-44s vs %-44s %-10s %6.2fx  (target <= %.2fx: %s)\n", c.ours.c_str(),
                        c.peer.c_str(), what.c_str(), ratio, c.target, ratio <= c.target ? "met" : "missed");
        }
        std::fflush(stdout);
    }

private:
    struct Values {
        double time = 0;
        std::map<std::string, double> counters;
    };
    std::vector<Comparison> fComparisons;
    std::map<std::string, Values> fValues;
};

// The main of a benchmark binary that prints its ratios.
inline int RunWithRatios(int argc, char** argv, std::vector<Comparison> comparisons) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitions = true;
    // Repetitions of a pair run interleaved in random order, so that a change of the machine's
    // load during the run weighs on both sides alike.
    static char kRepetitions[] = "--benchmark_repetitions=5";
    static char kAggregates[] = "--benchmark_report_aggregates_only=true";
    static char kInterleaving[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitions) {
        args.push_back(kRepetitions);
        args.push_back(kAggregates);
        args.push_back(kInterleaving);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace strings_bench
