// What the benchmarks share (each bench/*.cpp is its own binary, so this is header-only):
//
// - BenchFolders: preference files in a folder of the benchmark's own, removed at exit.
// - RunWithRatios: a main that runs the benchmarks and then prints, for each pair of runs named,
//   how ours compares with the peer measured in the same binary: "ours / peer" of the CPU time and
//   of the real time per iteration. With --benchmark_repetitions the medians are compared.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rovanbench {

// The bare peer of the folder-listing benchmarks: every entry of a folder read with the getdents64
// call into `buffer`, "." and ".." left out, handed to `each(folderFd, name)`. Answers the number
// of entries handed on (0 when the folder does not open).
template <class Each>
size_t ForEachDirectoryEntry(const std::string& folder, std::vector<char>& buffer, Each each) {
    struct Dirent64 {
        uint64_t d_ino;
        int64_t d_off;
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[];
    };
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t items = 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            auto* e = reinterpret_cast<Dirent64*>(buffer.data() + pos);
            pos += e->d_reclen;
            if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
            each(fd, static_cast<const char*>(e->d_name));
            ++items;
        }
    }
    close(fd);
    return items;
}

// Points the preference folders (user and managed) at a new temporary folder for the life of the
// process. Make one as a global of the benchmark, so that it is set before anything reads
// preferences. The folder (with the item folders made in it, hundreds of megabytes at 100,000
// files) is removed at exit even when the object is kept to the end of the process and never
// destroyed, as benchmarks whose views outlive the statics keep it.
class BenchFolders {
public:
    explicit BenchFolders(const char* name) {
        std::string templ = std::string("/tmp/rovan-bench-") + name + "-XXXXXX";
        if (mkdtemp(templ.data())) {
            fRoot = templ;
            RemoveAtExit(fRoot);
        }
        setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);
        setenv("ROVAN_MANAGED_DIR", (fRoot + "/managed").c_str(), 1);
    }
    ~BenchFolders() {
        std::error_code ec;
        if (!fRoot.empty()) std::filesystem::remove_all(fRoot, ec);
    }
    BenchFolders(const BenchFolders&) = delete;
    BenchFolders& operator=(const BenchFolders&) = delete;

    const std::string& root() const { return fRoot; }

private:
    static void RemoveAtExit(const std::string& root) {
        static auto* roots = new std::vector<std::string>;  // read by the exit handler: never destroyed
        if (roots->empty()) {
            std::atexit([] {
                std::error_code ec;
                for (const std::string& each : *roots) std::filesystem::remove_all(each, ec);
            });
        }
        roots->push_back(root);
    }

    std::string fRoot;
};

// Two runs to compare, by their run names as the report shows them ("BM_Read/threads:8").
struct RatioPair {
    std::string ours;
    std::string peer;
};

// The console report, keeping each run's times per iteration (the median when there are
// repetitions) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double cpu = 0;
        double real = 0;
        bool median = false;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            Times& t = fTimes[run.run_name.str()];
            if (t.median && !median) continue;
            t = Times{run.GetAdjustedCPUTime(), run.GetAdjustedRealTime(), median};
        }
    }

    // One line per pair whose two runs both ran.
    void PrintRatios(const std::vector<RatioPair>& pairs) const {
        bool header = false;
        for (const RatioPair& pair : pairs) {
            auto ours = fTimes.find(pair.ours);
            auto peer = fTimes.find(pair.peer);
            if (ours == fTimes.end() || peer == fTimes.end() || peer->second.cpu <= 0 ||
                peer->second.real <= 0)
                continue;
            if (!header) {
                std::printf("\nours / peer%s:\n", ours->second.median ? " (medians)" : "");
                header = true;
            }
            std::printf("  %-44s / %-36s cpu %5.2fx   real %5.2fx\n", pair.ours.c_str(), pair.peer.c_str(),
                        ours->second.cpu / peer->second.cpu, ours->second.real / peer->second.real);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, Times> fTimes;
};

// The main of a benchmark binary that compares pairs of runs.
inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
    return 0;
}

// The pairs of one benchmark against its peer, at each thread count.
inline std::vector<RatioPair> PairsAtThreads(const std::vector<std::pair<std::string, std::string>>& names,
                                             std::initializer_list<int> threads) {
    std::vector<RatioPair> pairs;
    for (const auto& [ours, peer] : names)
        for (int t : threads) {
            std::string suffix = "/threads:" + std::to_string(t);
            pairs.push_back({ours + suffix, peer + suffix});
        }
    return pairs;
}

} // namespace rovanbench
