// Go to Folder's completion of a partial last component in flat folders of 1,000 to 100,000
// files (names of RealisticFileNames.h), warm:
//
// - BM_FirstCompletion: a new controller completes "<folder>/Rep": the path resolved, the folder
//   listed, the candidate list built, filtered and sorted, the calls served on the main thread.
//   Its peer BM_PrefixListingPeer: an opendir/readdir loop keeping the names that begin with the
//   word by ICU's case-insensitive comparison.
// - BM_FurtherKeystroke: a copy of a controller that completed "<folder>/Re" completes
//   "<folder>/Rep" (the reused list filtered again; the name match still lists the folder). Its
//   peer BM_PrefixInMemoryPeer: the same prefix test over the names already in memory.
// - Counters of both: "main_us", the main thread's CPU time per completion, and "longest_turn_us",
//   the main thread's longest turn (CPU time) while completing.
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Commands/RV_TGoToAutoCompletionController.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/TRef.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("goto-completion");

using Controller = RV_TGoToAutoCompletionController;

const std::u16string kWord = u"Rep";

double ThreadCPUMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The folder of `count` files, made once per run inside the benchmark's own folder.
const std::string& Folder(long count) {
    static std::map<long, std::string> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    const std::string folder = gFolders.root() + "/flat-" + std::to_string(count);
    mkdir(folder.c_str(), 0755);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : strings_bench::RealisticNames(static_cast<size_t>(count), true)) {
        const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    close(dir);
    return made.emplace(count, folder).first->second;
}

struct MainThreadUse {
    double total = 0;
    double longest = 0;
};

// Starts the completion and serves the main run loop until its completion function has run,
// timing the main thread's CPU in each turn. Each turn ends as soon as the run loop has handled a
// source (the update call, the dispatch), so the wait ends with the completion's result; then, out
// of the timing, until the pass has let go of the controller.
void CompleteAndWait(Controller* controller, const TString& path, MainThreadUse& use) {
    bool completed = false;
    double before = ThreadCPUMicroseconds();
    controller
        ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
            path, TRENode(), true, [] {}, [](const TString&) { return TString(); },
            [&completed](const TRENode&, const TString&) { completed = true; });
    double after = ThreadCPUMicroseconds();
    use.total += after - before;
    use.longest = std::max(use.longest, after - before);
    while (!completed) {
        before = ThreadCPUMicroseconds();
        QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 10, true);
        after = ThreadCPUMicroseconds();
        use.total += after - before;
        use.longest = std::max(use.longest, after - before);
    }
}

// Waits, out of the timing, until the controller is idle (the pass releases it just after it
// posts the dispatch).
void WaitUntilIdle(Controller* controller) {
    while (controller->isAutoCompleting())
        QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.001, true);
}

void SetUpNodes() {
    static bool done = [] {
        InitializeStrings();
        TRENodeFactory::Initialize();
        return true;
    }();
    (void)done;
}

void BM_FirstCompletion(benchmark::State& state) {
    SetUpNodes();
    const TString path((Folder(state.range(0)) + "/Rep").c_str());
    MainThreadUse use;
    {
        TQORef<Controller> warm = AdoptQORef((new Controller)->init());
        CompleteAndWait(warm.get(), path, use);
        WaitUntilIdle(warm.get());
    }
    use = {};
    size_t offered = 0;
    for (auto _ : state) {
        TQORef<Controller> controller = AdoptQORef((new Controller)->init());
        CompleteAndWait(controller.get(), path, use);
        offered = controller->filteredSortedCompletionNodesAndNames().size();
    }
    state.counters["offered"] = static_cast<double>(offered);
    state.counters["main_us"] = use.total / static_cast<double>(state.iterations());
    state.counters["longest_turn_us"] = use.longest;
}
BENCHMARK(BM_FirstCompletion)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

bool BeginsWithWord(const std::u16string& name) {
    if (name.size() < kWord.size()) return false;
    UErrorCode status = U_ZERO_ERROR;
    return u_strCaseCompare(reinterpret_cast<const UChar*>(name.data()), static_cast<int32_t>(kWord.size()),
                            reinterpret_cast<const UChar*>(kWord.data()), static_cast<int32_t>(kWord.size()),
                            U_FOLD_CASE_DEFAULT, &status) == 0 &&
           U_SUCCESS(status);
}

std::u16string UTF16(const char* name) {
    std::u16string units(std::strlen(name) + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()), &length, name,
                  -1, &status);
    units.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return units;
}

void BM_PrefixListingPeer(benchmark::State& state) {
    const std::string& folder = Folder(state.range(0));
    size_t kept = 0;
    for (auto _ : state) {
        std::vector<std::u16string> names;
        DIR* dir = opendir(folder.c_str());
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::u16string name = UTF16(entry->d_name);
            if (BeginsWithWord(name)) names.push_back(std::move(name));
        }
        closedir(dir);
        kept = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["offered"] = static_cast<double>(kept);
}
BENCHMARK(BM_PrefixListingPeer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FurtherKeystroke(benchmark::State& state) {
    SetUpNodes();
    const std::string& folder = Folder(state.range(0));
    const TString first((folder + "/Re").c_str());
    const TString next((folder + "/Rep").c_str());
    MainThreadUse use;
    TQORef<Controller> previous = AdoptQORef((new Controller)->init());
    CompleteAndWait(previous.get(), first, use);
    WaitUntilIdle(previous.get());
    use = {};
    size_t offered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TQORef<Controller> copy = AdoptQORef(previous->copyWithZone(nullptr));
        state.ResumeTiming();
        CompleteAndWait(copy.get(), next, use);
        offered = copy->filteredSortedCompletionNodesAndNames().size();
    }
    state.counters["offered"] = static_cast<double>(offered);
    state.counters["main_us"] = use.total / static_cast<double>(state.iterations());
    state.counters["longest_turn_us"] = use.longest;
}
BENCHMARK(BM_FurtherKeystroke)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PrefixInMemoryPeer(benchmark::State& state) {
    std::vector<std::u16string> names;
    for (const std::string& name : strings_bench::RealisticNames(static_cast<size_t>(state.range(0)), true))
        names.push_back(UTF16(name.c_str()));
    size_t kept = 0;
    for (auto _ : state) {
        std::vector<const std::u16string*> matches;
        for (const std::u16string& name : names)
            if (BeginsWithWord(name)) matches.push_back(&name);
        kept = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["offered"] = static_cast<double>(kept);
}
BENCHMARK(BM_PrefixInMemoryPeer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"1000", "10000", "100000"}) {
        pairs.push_back({std::string("BM_FirstCompletion/") + n + "/real_time",
                         std::string("BM_PrefixListingPeer/") + n + "/real_time"});
        pairs.push_back({std::string("BM_FurtherKeystroke/") + n + "/real_time",
                         std::string("BM_PrefixInMemoryPeer/") + n + "/real_time"});
    }
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
