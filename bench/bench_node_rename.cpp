// Renaming one item in place through the node-services layer (a write of 'pnam': the name check,
// the look at the item on its folder's descriptor, renameat2 with RENAME_NOREPLACE, the node moved
// in its folder's table, the per-user store's entries moved, the item's data read again and the
// change posted) against a bare renameat2 of another file of the same folder (the limit: what the
// file system itself costs), and the look at the item alone (one statx on the folder's
// descriptor). The folder holds 1,000 other files. The ratios of the medians are printed last.
#include "bench/BenchSupport.h"

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

rovanbench::BenchFolders gFolders("rename");

const std::string& Folder() {
    static const std::string* const folder = [] {
        auto* dir = new std::string(gFolders.root() + "/folder");
        std::filesystem::create_directories(*dir);
        for (int i = 0; i < 1000; ++i) {
            char name[64];
            snprintf(name, sizeof name, "/Item %04d.txt", i);
            close(open((*dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
        for (const char* name : {"/ours-a.txt", "/bare-a.txt"})
            close(open((*dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        return dir;
    }();
    return *folder;
}

// Each rename gives the item a name it has not had before (as a user renaming items does): the
// layer keeps each new name it made for a few seconds, for the event source.
void BM_NodeRename(benchmark::State& state) {
    QOAutoreleasePool pool;
    // One node for every run: it follows the item through its renames.
    static NodeRef node = NodeCopyFromURL(
        QOURL::fileURLWithPath(QOString::stringWithUTF8String((Folder() + "/ours-a.txt").c_str())), nullptr,
        0);
    static long sNext = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char name[64];
        snprintf(name, sizeof name, "ours %ld.txt", ++sNext);
        QOString* text = QOString::newWithUTF8String(name);
        state.ResumeTiming();
        const OSStatus status = NodeSetPropertyAsKFString(node, kNodePropertyName, text, nullptr, 0);
        state.PauseTiming();
        text->release();
        state.ResumeTiming();
        if (status != kNodeNoErr) {
            state.SkipWithError("the rename failed");
            break;
        }
    }
}

void BM_BareRenameat2(benchmark::State& state) {
    const int dir = open(Folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    static long sNext = 0;
    static char from[64] = "bare-a.txt";
    char to[64];
    for (auto _ : state) {
        state.PauseTiming();
        snprintf(to, sizeof to, "bare %ld.txt", ++sNext);
        state.ResumeTiming();
        if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) != 0) {
            state.SkipWithError("the rename failed");
            break;
        }
        std::memcpy(from, to, sizeof from);
    }
    close(dir);
}

// The look at the item before its rename, alone: one statx of the name on its folder's descriptor.
void BM_BareStatxAt(benchmark::State& state) {
    const int dir = open(Folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        struct statx sx;
        statx(dir, "Item 0500.txt", AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &sx);
        benchmark::DoNotOptimize(sx.stx_ino);
    }
    close(dir);
}

BENCHMARK(BM_NodeRename)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareRenameat2)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareStatxAt)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // The per-user store, which a rename looks at, is the benchmark's own.
    setenv("XDG_DATA_HOME", (gFolders.root() + "/data").c_str(), 1);
    (void)Folder();
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_NodeRename/repeats:15", "BM_BareRenameat2/repeats:15"},
                                      {"BM_BareStatxAt/repeats:15", "BM_BareRenameat2/repeats:15"}});
}
