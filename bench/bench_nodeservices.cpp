// Showing a folder of 100,000 items: look every item up and read its kind, name, size and dates
// through the node-services layer, against `ls -f` (which only lists) and a plain getdents64 +
// statx loop over the same folder (the limit: what the file system itself costs). Each runs
// several times; the medians and their ratios are printed at the end.
#include "BenchSupport.h"

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// The folder builder, the throughput figures and the completeness checks all use this count, so
// the checks stay valid when it changes.
constexpr int kItems = 100000;

// The folder, made once per run and removed at exit (the path lives until then).
const std::string& Folder() {
    // The first call builds the folder and later calls return the same string. The string is never
    // deleted, so the exit handler can still read it.
    static const std::string* const path = [] {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable array.
        char templ[] = "/tmp/rovan-bench-folder-XXXXXX";
        auto* dir = new std::string(mkdtemp(templ));
        for (int i = 0; i < kItems; ++i) {
            char name[64];
            // The directory takes 30 characters and "/Item 099999.txt" 16, so 47 bytes with the
            // terminator fit in the 64.
            snprintf(name, sizeof name, "%s/Item %06d.txt", dir->c_str(), i);
            const int fd = open(name, O_CREAT | O_WRONLY, 0644);
            // A file that can't be opened is passed over here; the shortfall shows later, when a
            // listing benchmark counts fewer than kItems.
            if (fd >= 0) {
                // Items 0, 3, 6 up to 99999 get nine bytes, which makes 33,334 files with content
                // and 66,666 empty ones. The variable only takes the result of write.
                if (i % 3 == 0) [[maybe_unused]]
                    ssize_t n = write(fd, "some text", 9);
                close(fd);
            }
        }
        return dir;
    }();
    // atexit accepts a plain function pointer, so the lambda captures nothing and reaches the path
    // through its static storage.
    static const bool removed = [] { return std::atexit([] { std::filesystem::remove_all(*path); }) == 0; }();
    (void)removed;
    return *path;
}

NodeRef FolderNode() {
    // The pool takes what the string and URL calls autorelease; the returned node outlives it and
    // the caller disposes of it.
    QOAutoreleasePool pool;
    QOString* path = QOString::stringWithUTF8String(Folder().c_str());
    return NodeCopyFromURL(QOURL::fileURLWithPath(path), nullptr, 0);
}

void BM_NodeServicesListAndRead(benchmark::State& state) {
    NodeRef folder = FolderNode();
    for (auto _ : state) {
        NodeIteratorRef it = nullptr;
        // Each iteration makes and disposes of its own iterator, so that cost is part of the time,
        // while resolving the folder node is not.
        NodeNewIterator(folder, nullptr, kNodeIteratorStandard | kNodeIteratorFetchProperties, &it);
        size_t items = 0;
        for (NodeRef n = NodeIteratorFirst(it); n; n = NodeIteratorNext(it)) {
            // The variable carries the flags to ask about into NodeIs and is read afterwards as
            // the answer.
            NodeKindFlags kind = kNodeIsContainer | kNodeIsVisible | kNodeIsSymLink | kNodeIsFullyFormed;
            NodeIs(n, &kind);
            KFStringRef name = nullptr;
            NodeCopyPropertyAsKFString(n, kNodePropertyDisplayName, &name, nullptr, 0);
            int64_t size = 0;
            GetNodePropertyAsInt64(n, kNodePropertyLogicalSize, &size, nullptr, 0);
            UTCDateTime modified, created;
            NodeGetPropertyAsUTCDateTime(n, kNodePropertyModificationDate, &modified, nullptr, 0);
            NodeGetPropertyAsUTCDateTime(n, kNodePropertyCreationDate, &created, nullptr, 0);
            benchmark::DoNotOptimize(kind + size + modified.lowSeconds + created.lowSeconds);
            // The name is a copy owned by this loop; without the release every pass would leak up
            // to 100,000 strings.
            if (name) name->release();
            ++items;
        }
        DisposeNodeIterator(it);
        if (items != size_t(kItems)) state.SkipWithError("the folder did not list whole");
    }
    DisposeNode(folder);
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_LsF(benchmark::State& state) {
    // The time includes starting a shell and ls, and writing the names to /dev/null rather than to
    // a terminal.
    const std::string command = "ls -f '" + Folder() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ls failed");
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_GetdentsStatx(benchmark::State& state) {
    std::vector<char> buffer(256 * 1024);
    for (auto _ : state) {
        const size_t items =
            rovanbench::ForEachDirectoryEntry(Folder(), buffer, [](int fd, const char* name) {
                // Looking up by name relative to the directory descriptor avoids walking the full
                // path for each item, and a symbolic link would be read itself, not its target.
                struct statx sx;
                statx(fd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
                benchmark::DoNotOptimize(sx.stx_size + sx.stx_mtime.tv_sec);
            });
        if (items != size_t(kItems)) state.SkipWithError("the folder did not list whole");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_NodeServicesListAndRead)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LsF)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetdentsStatx)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's median, for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // The key is the bare function name, without the repetition suffix, which is why main can look
    // up "BM_LsF" directly.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.aggregate_name == "median") fMedians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fMedians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Folder(); // made before any timing
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& m = reporter.fMedians;
    auto ratio = [&](const char* a, const char* b) {
        auto ia = m.find(a), ib = m.find(b);
        // A benchmark left out by a command-line filter has no median, so its ratio is not
        // printed. Medians of 300 ms and 150 ms would print 2.00.
        if (ia == m.end() || ib == m.end() || ib->second <= 0) return;
        printf("ratio %s / %s = %.2f (medians %.1f ms / %.1f ms)\n", a, b, ia->second / ib->second,
               ia->second, ib->second);
    };
    ratio("BM_NodeServicesListAndRead", "BM_GetdentsStatx");
    ratio("BM_NodeServicesListAndRead", "BM_LsF");
    benchmark::Shutdown();
    return 0;
}
