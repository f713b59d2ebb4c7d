// The ratio of a benchmark to its peer in the same binary, printed after the run: the console
// report as usual, then one line per pair, "ours / peer = ratio". With --benchmark_repetitions
// the medians are compared; otherwise the single runs. Real time is compared, so a pair measured
// on several threads compares wall-clock time per operation.
//
// A program lists its pairs by run name (as the console shows them, without an aggregate suffix)
// and calls PeerRatioMain from main.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace peer_ratio {

struct Pair {
    std::string ours;
    std::string peer;
};

class Reporter final : public benchmark::ConsoleReporter {
public:
    explicit Reporter(std::vector<Pair> pairs)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular), fPairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") fMedians[name] = Seconds(run);
            } else {
                fSingles[name] = Seconds(run);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (fPairs.empty()) return;
        std::printf("\nRatios to peers (%s real time):\n", fMedians.empty() ? "single-run" : "median");
        for (const Pair& pair : fPairs) {
            double ours = 0, peer = 0;
            if (!Find(pair.ours, &ours) || !Find(pair.peer, &peer) || peer <= 0) {
                std::printf("  %s / %s: not measured\n", pair.ours.c_str(), pair.peer.c_str());
                continue;
            }
            std::printf("  %s / %s = %.2fx  (%s vs %s)\n", pair.ours.c_str(), pair.peer.c_str(), ours / peer,
                        Format(ours).c_str(), Format(peer).c_str());
        }
        std::fflush(stdout);
    }

private:
    static double Seconds(const Run& run) {
        const double perIteration = run.GetAdjustedRealTime(); // in the run's time unit
        return perIteration / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    static std::string Format(double seconds) {
        char text[32];
        if (seconds < 1e-6)
            std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
        else if (seconds < 1e-3)
            std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
        else
            std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
        return text;
    }
    bool Find(const std::string& name, double* out) const {
        auto m = fMedians.find(name);
        if (m != fMedians.end()) {
            *out = m->second;
            return true;
        }
        auto s = fSingles.find(name);
        if (s == fSingles.end()) return false;
        *out = s->second;
        return true;
    }

    std::vector<Pair> fPairs;
    std::map<std::string, double> fMedians;
    std::map<std::string, double> fSingles;
};

// The main of a benchmark program with peers.
inline int PeerRatioMain(int argc, char** argv, std::vector<Pair> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace peer_ratio
