// What the benchmarks share (each bench/*.cpp is its own binary, so this is header-only):
//
// - BenchFolders: preference files in a folder of the benchmark's own, removed at exit.
// - RunWithRatios: a main that runs the benchmarks and then prints, for each pair of runs named,
//   how ours compares with the peer measured in the same binary: "ours / peer" of the CPU time and
//   of the real time per iteration. With --benchmark_repetitions the medians are compared.
// - ProgramPeaks and ListingBytesPerItem: a program's peak resident size, and a listing program's
//   memory per item (its peak over that of its listing of an empty folder).
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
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
            bool median = false;
            if (!IsKeptRun(run, median)) continue;
            Times& t = fTimes[run.run_name.str()];
            if (t.median && !median) continue;
            t = Times{run.GetAdjustedCPUTime(), run.GetAdjustedRealTime(), median};
        }
    }

    // Whether a run's figures count: a single run, or the median of repetitions (`median` tells
    // which); errors and the other aggregates do not.
    static bool IsKeptRun(const Run& run, bool& median) {
        if (run.error_occurred) return false;
        median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        return run.run_type != Run::RT_Aggregate || median;
    }
    // Keeps a figure of the run under its name, a median replacing the single runs before it.
    static void KeepFigure(std::map<std::string, std::pair<double, bool>>& figures, const Run& run, double value) {
        bool median = false;
        if (!IsKeptRun(run, median)) return;
        auto [slot, fresh] = figures.try_emplace(run.run_name.str(), value, median);
        if (!fresh && (median || !slot->second.second)) slot->second = {value, median};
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

// Runs programs to their end with their standard output on /dev/null and answers each one's peak
// resident size. A process made from a large one is charged that one's peak (the kernel keeps the
// largest of every memory image the process had), so the programs are started by a small helper
// process forked when this is made: make it before the benchmarks grow (ProgramPeaks::Get() from
// main, or a global).
class ProgramPeaks {
public:
    static ProgramPeaks& Get() {
        static auto* peaks = new ProgramPeaks; // its helper serves to the end of the process
        return *peaks;
    }

    // The peak resident size in bytes of `argv` run to a successful end, or nothing.
    std::optional<long> Run(const std::vector<std::string>& argv) {
        std::string request;
        for (const std::string& a : argv)
            request.append(a).push_back('\0');
        const uint32_t length = static_cast<uint32_t>(request.size());
        long peak = -1;
        if (fRequests < 0 || write(fRequests, &length, sizeof length) != sizeof length ||
            write(fRequests, request.data(), length) != ssize_t(length) ||
            read(fAnswers, &peak, sizeof peak) != sizeof peak || peak < 0)
            return std::nullopt;
        return peak;
    }

private:
    ProgramPeaks() {
        int requests[2], answers[2];
        if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) return;
        const pid_t pid = fork();
        if (pid == 0) {
            close(requests[1]);
            close(answers[0]);
            Serve(requests[0], answers[1]);
            _exit(0);
        }
        close(requests[0]);
        close(answers[1]);
        if (pid < 0) return;
        fRequests = requests[1];
        fAnswers = answers[0];
    }

    static void Serve(int requests, int answers) {
        for (;;) {
            uint32_t length = 0;
            if (read(requests, &length, sizeof length) != sizeof length) return;
            std::string request(length, '\0');
            size_t got = 0;
            while (got < length) {
                const ssize_t n = read(requests, request.data() + got, length - got);
                if (n <= 0) return;
                got += size_t(n);
            }
            std::vector<char*> args;
            for (size_t at = 0; at < request.size(); at = request.find('\0', at) + 1)
                args.push_back(request.data() + at);
            args.push_back(nullptr);
            long peak = -1;
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                execvp(args[0], args.data());
                _exit(127);
            }
            int status = 0;
            rusage usage{};
            if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0)
                peak = usage.ru_maxrss * 1024;
            if (write(answers, &peak, sizeof peak) != sizeof peak) return;
        }
    }

    int fRequests = -1, fAnswers = -1;
};

// The memory per item of a program listing a folder: its peak resident size less that of the same
// program listing an empty folder (on the same file system), divided by the folder's items.
inline double PeakBytesPerItem(long peak, long emptyFolderPeak, size_t items) {
    return items ? double(peak > emptyFolderPeak ? peak - emptyFolderPeak : 0) / double(items) : 0;
}

// The same for `command` followed by the folder (e.g. {"rovan-panel", "--list"}), both runs made
// now; nothing when either failed.
inline std::optional<double> ListingBytesPerItem(std::vector<std::string> command, const std::string& folder,
                                                 const std::string& emptyFolder, size_t items) {
    command.push_back(emptyFolder);
    const std::optional<long> base = ProgramPeaks::Get().Run(command);
    command.back() = folder;
    const std::optional<long> peak = ProgramPeaks::Get().Run(command);
    if (!base || !peak) return std::nullopt;
    return PeakBytesPerItem(*peak, *base, items);
}

} // namespace rovanbench
