// Grouping 10,000 files by date and by kind against a peer that only reads the same values in
// bulk (the dates, the content types): what the grouping adds on top of the reads.
#include "Browser/DataSource/TDatePropertyGroupManager.h"
#include "Browser/DataSource/TKindGroupManager.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Text/QOCalendar.h"
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 10000;

rovanbench::BenchFolders gFolders("groups");

// Files of several kinds, dated from today back over several years.
const TRENodeVector& Nodes() {
    // Built on the first call and handed back by each later one, so all benchmarks group the same
    // nodes. The vector is never deleted, which keeps references to it valid until the process
    // ends.
    static const TRENodeVector* const nodes = [] {
        const char* const extensions[] = {"txt",  "png",  "pdf", "mp3", "mov",
                                          "html", "json", "zip", "rtf", "c"};
        const std::string dir = gFolders.root() + "/folder";
        std::filesystem::create_directories(dir);
        auto* made = new TRENodeVector;
        const time_t now = time(nullptr);
        for (int i = 0; i < kItems; ++i) {
            char name[64];
            // The remainder picks the extension, so the kinds interleave instead of coming in
            // runs: item 13 becomes "/Item 00013.mp3".
            snprintf(name, sizeof name, "/Item %05d.%s", i, extensions[i % 10]);
            const std::string path = dir + name;
            const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            // Spread over about six years, in steps of a few hours.
            const timespec times[2] = {{now - i * 19000L, 0}, {now - i * 19000L, 0}};
            // Sets access and modification time alike, after creation has stamped the file with
            // the current time. Item 0 is dated now, item 9999 189,981,000 seconds earlier, about
            // 2,199 days.
            futimens(fd, times);
            close(fd);
            // One pool per file, so autoreleased temporaries go each round instead of piling up
            // over the whole loop.
            QOAutoreleasePool pool;
            made->emplace_back(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
        }
        return made;
    }();
    return *nodes;
}

// The bulk property calls take a plain array of refs, so the peers gather it before their timed
// loops.
std::vector<NodeRef> Refs() {
    std::vector<NodeRef> refs;
    for (const TRENode& node : Nodes())
        refs.push_back(node.GetNodeRef());
    return refs;
}

void BM_GroupByDate(benchmark::State& state) {
    TDatePropertyGroupManager manager('modd');
    for (auto _ : state) {
        // A fresh map each round keeps groups from adding up across iterations; making and
        // destroying it is part of the measured time.
        TGroupNodeMap result;
        manager.GroupNodes(Nodes(), result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_PeerReadDates(benchmark::State& state) {
    const std::vector<NodeRef> refs = Refs();
    // Sized from the refs, not from kItems, because Nodes() leaves out a file it could not open.
    std::vector<KFAbsoluteTime> times(refs.size());
    for (auto _ : state) {
        NodeGetPropertiesAsKFAbsoluteTimes(refs.data(), refs.size(), 'modd', times.data());
        benchmark::DoNotOptimize(times.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_GroupByKind(benchmark::State& state) {
    TKindGroupManager manager(false);
    for (auto _ : state) {
        TGroupNodeMap result;
        manager.GroupNodes(Nodes(), result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_PeerReadTypes(benchmark::State& state) {
    const std::vector<NodeRef> refs = Refs();
    std::vector<KFStringRef> types(refs.size());
    for (auto _ : state) {
        NodeCopyPropertiesAsKFStrings(refs.data(), refs.size(), 'utid', types.data());
        // The copied strings belong to the caller and are released each round, within the timing;
        // an entry may be null.
        for (KFStringRef type : types)
            if (type) KFRelease(type);
        benchmark::DoNotOptimize(types.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_GroupByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerReadDates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByKind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerReadTypes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QOTimeZoneSetDefaultName("UTC");
    InitializeFormatter();
    (void)Nodes();
    // Each pair names the grouping first and its peer second, spelled as BENCHMARK registers the
    // functions.
    return rovanbench::RunWithRatios(
        argc, argv, {{"BM_GroupByDate", "BM_PeerReadDates"}, {"BM_GroupByKind", "BM_PeerReadTypes"}});
}
