// rovan-panel --list beside the tools a user would list a folder with, on flat tmpfs folders of
// 1,000 to 1,000,000 empty files (made once per run under /dev/shm, or $TMPDIR when that is tmpfs):
//
// - BM_PanelList: the listing in process (RunPanelList: the data source opened, its first listing,
//   every row made and written, to /dev/null); BM_PanelListSortSize and BM_PanelListSortDate the
//   same sorted by size and by date modified.
// - BM_LongListingPeer: the work of a long listing, the same fields as a C loop: getdents64, one
//   statx per entry, the names sorted by the locale's collation (strcoll), each row's date by
//   strftime and its size and kind by snprintf, written in blocks.
// - BM_RawListingFloor: getdents64, one statx per entry and the sort of the names (strcmp): what no
//   listing gets under.
// - BM_PanelListProcess and BM_LsProcess: the whole process, `rovan-panel --list DIR > /dev/null`
//   beside `ls -l DIR > /dev/null`. "bytes_per_item": the program's peak resident size over that of
//   its listing of an empty folder, per item (rovanbench::PeakBytesPerItem, as bench_memory's
//   BM_ListMemory counts it; its folders' names are shorter and all alike).
// - BM_PanelStartProcess: `rovan-panel --help > /dev/null`, the program's start alone.
#include "BenchSupport.h"

#include "Hosts/PanelArguments.h"
#include "Hosts/PanelListRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("listing");

constexpr long kTmpfsMagic = 0x01021994;

// The folder of `count` empty files, made once per run.
const std::string& FlatFolder(long count) {
    static std::map<long, std::string> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    std::string base = "/dev/shm";
    struct statfs fs {};
    if (const char* tmp = std::getenv("TMPDIR"); tmp && statfs(tmp, &fs) == 0 && fs.f_type == kTmpfsMagic)
        base = tmp;
    std::string folder =
        base + "/rovan-bench-listing-" + std::to_string(getpid()) + "-" + std::to_string(count);
    mkdir(folder.c_str(), 0755);
    static std::vector<std::string>* removed = [] {
        auto* all = new std::vector<std::string>;
        std::atexit([] {
            for (const std::string& each : *removed) {
                std::error_code ec;
                std::filesystem::remove_all(each, ec);
            }
        });
        return all;
    }();
    removed->push_back(folder);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (long i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "item %07ld.txt", (i * 7919) % count);
        const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    close(dir);
    return made.emplace(count, folder).first->second;
}

// The empty folder of the base listing, on the same file system as the others.
const std::string& EmptyFolder() {
    return FlatFolder(0);
}

// Standard output to /dev/null for a scope (the report is written between the runs).
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        fSaved = dup(1);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(fSaved, 1);
        close(fSaved);
    }

private:
    int fSaved = -1;
};

void PanelList(benchmark::State& state, std::vector<std::string> options) {
    const std::string& folder = FlatFolder(state.range(0));
    options.insert(options.begin(), "--list");
    options.push_back(folder);
    const PanelArgumentsResult parsed = ParsePanelArguments(options);
    for (auto _ : state) {
        QuietStdout quiet;
        if (RunPanelList(parsed.arguments) != 0) state.SkipWithError("the listing failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PanelList(benchmark::State& state) {
    PanelList(state, {});
}
void BM_PanelListSortSize(benchmark::State& state) {
    PanelList(state, {"--sort", "size"});
}
void BM_PanelListSortDate(benchmark::State& state) {
    PanelList(state, {"--sort", "dateModified"});
}

struct Entry {
    std::string name;
    struct statx sx;
};

// Every entry's name and stat data.
std::vector<Entry> ReadEntries(const std::string& folder, std::vector<char>& buffer) {
    std::vector<Entry> entries;
    rovanbench::ForEachDirectoryEntry(folder, buffer, [&](int fd, const char* name) {
        Entry e;
        e.name = name;
        if (statx(fd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &e.sx) == 0)
            entries.push_back(std::move(e));
    });
    return entries;
}

void BM_LongListingPeer(benchmark::State& state) {
    const std::string& folder = FlatFolder(state.range(0));
    std::setlocale(LC_ALL, "");
    std::vector<char> buffer(128 << 10);
    std::FILE* null = std::fopen("/dev/null", "we");
    for (auto _ : state) {
        std::vector<Entry> entries = ReadEntries(folder, buffer);
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return std::strcoll(a.name.c_str(), b.name.c_str()) < 0;
        });
        std::string block;
        for (const Entry& e : entries) {
            char date[64], row[512];
            const time_t at = e.sx.stx_mtime.tv_sec;
            tm local{};
            localtime_r(&at, &local);
            std::strftime(date, sizeof date, "%b %e %H:%M", &local);
            const char* kind = S_ISDIR(e.sx.stx_mode) ? "Folder" : "Document";
            const int n = std::snprintf(row, sizeof row, "%-60s  %s  %12llu  %s\n", e.name.c_str(), date,
                                        static_cast<unsigned long long>(e.sx.stx_size), kind);
            block.append(row, static_cast<size_t>(std::max(n, 0)));
            if (block.size() >= (64 << 10)) {
                std::fwrite(block.data(), 1, block.size(), null);
                block.clear();
            }
        }
        std::fwrite(block.data(), 1, block.size(), null);
        benchmark::DoNotOptimize(block.data());
    }
    std::fclose(null);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawListingFloor(benchmark::State& state) {
    const std::string& folder = FlatFolder(state.range(0));
    std::vector<char> buffer(128 << 10);
    for (auto _ : state) {
        std::vector<Entry> entries = ReadEntries(folder, buffer);
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The programs' peaks are read by a helper process forked before the benchmarks grow.
rovanbench::ProgramPeaks& gPeaks = rovanbench::ProgramPeaks::Get();

void BM_PanelListProcess(benchmark::State& state) {
    const std::string& folder = FlatFolder(state.range(0));
    const std::optional<long> base = gPeaks.Run({ROVAN_PANEL_PROGRAM, "--list", EmptyFolder()});
    std::optional<long> peak;
    for (auto _ : state) {
        peak = gPeaks.Run({ROVAN_PANEL_PROGRAM, "--list", folder});
        if (!peak) state.SkipWithError("the program failed");
    }
    if (!base || !peak) return;
    state.counters["bytes_per_item"] =
        rovanbench::PeakBytesPerItem(*peak, *base, static_cast<size_t>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LsProcess(benchmark::State& state) {
    const std::string& folder = FlatFolder(state.range(0));
    for (auto _ : state)
        if (!gPeaks.Run({"ls", "-l", folder})) state.SkipWithError("ls failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The program's start alone: `rovan-panel --help > /dev/null` (the library loaded, the command line
// read, nothing listed), beside BM_PanelListProcess at 1,000 files.
void BM_PanelStartProcess(benchmark::State& state) {
    for (auto _ : state)
        if (!gPeaks.Run({ROVAN_PANEL_PROGRAM, "--help"})) state.SkipWithError("the program failed");
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PanelList)->Apply(Sizes);
BENCHMARK(BM_PanelListSortSize)->Apply(Sizes);
BENCHMARK(BM_PanelListSortDate)->Apply(Sizes);
BENCHMARK(BM_LongListingPeer)->Apply(Sizes);
BENCHMARK(BM_RawListingFloor)->Apply(Sizes);
BENCHMARK(BM_PanelListProcess)->Apply(Sizes);
BENCHMARK(BM_LsProcess)->Apply(Sizes);
BENCHMARK(BM_PanelStartProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"1000", "10000", "100000", "1000000"}) {
        const std::string at = std::string("/") + n + "/real_time";
        pairs.push_back({"BM_PanelList" + at, "BM_LongListingPeer" + at});
        pairs.push_back({"BM_PanelList" + at, "BM_RawListingFloor" + at});
        pairs.push_back({"BM_PanelListSortSize" + at, "BM_PanelList" + at});
        pairs.push_back({"BM_PanelListSortDate" + at, "BM_PanelList" + at});
        pairs.push_back({"BM_PanelListProcess" + at, "BM_LsProcess" + at});
    }
    pairs.push_back({"BM_PanelListProcess/1000/real_time", "BM_PanelStartProcess/real_time"});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
