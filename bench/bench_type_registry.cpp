// The type registry's hot paths against the shared database asked directly: the identifier of an
// extension (every listed file asks it) against a bare g_content_type_guess, and a conformance test
// (kind groups and item kinds ask many) against a bare g_content_type_is_a. Ours answer from their
// caches after the first round; the peers ask the database each time. The same MIME pairs asked of
// the shared database's subclass graph read once (BM_MIMEGraphIsA) beside GIO's question.
//
// Costs paid once per process, each iteration in a new one:
// - BM_KindGroupsSetUp: a forked child making the kind groups (their types and every type below
//   them), beside BM_ForkedChildFloor, a forked child that only ends.
// - BM_PanelListKind/1000: `rovan-panel --list --group Kind` on a folder of 1,000 files, beside
//   BM_PanelList/1000 (`--list`) and BM_PanelHelp (`--help`, a process that only starts). Real
//   time from the spawn to the end.
#include "BenchSupport.h"

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOMIMEGraph.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Browser/DataSource/TKindGroupManager.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::vector<std::string>& Extensions() {
    static const std::vector<std::string> extensions = {"txt", "png",  "jpg", "pdf",     "html", "c",   "h",
                                                        "cpp", "py",   "mp3", "mp4",     "zip",  "tar", "gz",
                                                        "md",  "json", "xml", "desktop", "odt",  "zzqq"};
    return extensions;
}

void BM_IdentifierForExtension(benchmark::State& state) {
    std::vector<QOString*> extensions;
    for (const auto& e : Extensions())
        extensions.push_back(QOString::newWithUTF8String(e.c_str()));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (QOString* e : extensions)
            benchmark::DoNotOptimize(QOTypeIdentifierForFilenameExtension(e));
    }
    for (QOString* e : extensions)
        e->release();
    state.SetItemsProcessed(state.iterations() * int64_t(extensions.size()));
}
BENCHMARK(BM_IdentifierForExtension);

void BM_GContentTypeGuess(benchmark::State& state) {
    std::vector<std::string> names;
    for (const auto& e : Extensions())
        names.push_back("file." + e);
    for (auto _ : state) {
        for (const auto& name : names) {
            gboolean uncertain = FALSE;
            gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
            benchmark::DoNotOptimize(type);
            g_free(type);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_GContentTypeGuess);

// Pairs of a type and one it may conform to, as both sides name them.
struct Pair {
    const char* ours;
    const char* oursTo;
    const char* mime;
    const char* mimeTo;
};
const std::vector<Pair>& Pairs() {
    static const std::vector<Pair> pairs = {
        {"public.png", "public.image", "image/png", "image/*"},
        {"public.plain-text", "public.text", "text/plain", "text/plain"},
        {"public.html", "public.plain-text", "text/html", "text/plain"},
        {"com.adobe.pdf", "public.data", "application/pdf", "application/octet-stream"},
        {"public.mp3", "public.audio", "audio/mpeg", "audio/*"},
        {"public.zip-archive", "public.archive", "application/zip", "application/x-archive"},
        {"public.folder", "public.directory", "inode/directory", "inode/directory"},
        {"com.meridane.application-file", "com.meridane.application", "application/x-desktop",
         "application/x-executable"},
    };
    return pairs;
}

void BM_ConformsTo(benchmark::State& state) {
    std::vector<std::pair<QOString*, QOString*>> pairs;
    for (const Pair& p : Pairs())
        pairs.emplace_back(QOString::newWithUTF8String(p.ours), QOString::newWithUTF8String(p.oursTo));
    for (auto _ : state)
        for (const auto& p : pairs)
            benchmark::DoNotOptimize(QOTypeConformsTo(p.first, p.second));
    for (auto& p : pairs) {
        p.first->release();
        p.second->release();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
}
BENCHMARK(BM_ConformsTo);

void BM_GContentTypeIsA(benchmark::State& state) {
    for (auto _ : state)
        for (const Pair& p : Pairs())
            benchmark::DoNotOptimize(g_content_type_is_a(p.mime, p.mimeTo));
    state.SetItemsProcessed(state.iterations() * int64_t(Pairs().size()));
}
BENCHMARK(BM_GContentTypeIsA);

void BM_MIMEGraphIsA(benchmark::State& state) {
    const qotypes::MIMEGraph& graph = qotypes::MIMEGraph::Shared();
    for (auto _ : state)
        for (const Pair& p : Pairs())
            benchmark::DoNotOptimize(graph.isA(p.mime, p.mimeTo));
    state.SetItemsProcessed(state.iterations() * int64_t(Pairs().size()));
}
BENCHMARK(BM_MIMEGraphIsA);

// Each iteration forks a child that runs `work` and ends; the parent waits for it.
template <class Work> void InForkedChild(benchmark::State& state, Work work) {
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            work();
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child failed");
            break;
        }
    }
}

void BM_KindGroupsSetUp(benchmark::State& state) {
    InForkedChild(state, [] { benchmark::DoNotOptimize(TKindGroupManager::Singleton()); });
}
BENCHMARK(BM_KindGroupsSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForkedChildFloor(benchmark::State& state) {
    InForkedChild(state, [] {});
}
BENCHMARK(BM_ForkedChildFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A folder of files of twenty kinds, made once.
const std::string& KindsFolder(size_t count) {
    static const std::string folder = [count] {
        char dir[] = "/tmp/rovan-bench-kinds-XXXXXX";
        std::string path = mkdtemp(dir) ? dir : "/tmp/rovan-bench-kinds";
        static const char* const extensions[] = {"txt", "png", "jpg", "pdf",  "c",    "h",   "py",
                                                 "mp3", "zip", "md",  "json", "html", "odt", "desktop",
                                                 "gz",  "svg", "mp4", "doc",  "xls",  "sh"};
        for (size_t i = 0; i < count; ++i) {
            const std::string name = path + "/file " + std::to_string(i) + "." + extensions[i % 20];
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(KindsFolder(0), ec);
        });
        return path;
    }();
    return folder;
}

// Spawns the program with the arguments, its output to /dev/null, and waits for its end.
void SpawnToEnd(benchmark::State& state, std::vector<std::string> args) {
    args.insert(args.begin(), ROVAN_PANEL_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_PanelListKind(benchmark::State& state) {
    SpawnToEnd(state, {"--list", "--group", "Kind", KindsFolder(size_t(state.range(0)))});
}
BENCHMARK(BM_PanelListKind)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelList(benchmark::State& state) {
    SpawnToEnd(state, {"--list", KindsFolder(size_t(state.range(0)))});
}
BENCHMARK(BM_PanelList)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelHelp(benchmark::State& state) {
    SpawnToEnd(state, {"--help"});
}
BENCHMARK(BM_PanelHelp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_IdentifierForExtension", "BM_GContentTypeGuess"},
                                      {"BM_ConformsTo", "BM_GContentTypeIsA"},
                                      {"BM_MIMEGraphIsA", "BM_GContentTypeIsA"},
                                      {"BM_KindGroupsSetUp/real_time", "BM_ForkedChildFloor/real_time"},
                                      {"BM_PanelListKind/1000/real_time", "BM_PanelList/1000/real_time"},
                                      {"BM_PanelList/1000/real_time", "BM_PanelHelp/real_time"}});
}
