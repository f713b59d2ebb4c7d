// The sidebar's model and what it stands on. The favourites read from the desktop's bookmarks file
// of 1,000, 10,000 and 100,000 lines (each line a folder's file URI, one in ten with a label; the
// largest file, 3.3 MB, within the 4 MiB the layer reads):
// ours reads the file and decodes every line by the node layer's URL rules; the peer reads it as
// the desktop toolkit's bookmarks manager does (g_file_load_contents, the text split into lines,
// g_file_new_for_uri for each line and its label checked as UTF-8). The ratios of the medians are
// printed last.
#include "bench/BenchSupport.h"

#include "Platform/NodeServices/NSFavorites.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

rovanbench::BenchFolders gFolders("sidebar-model");

// The bookmarks file of `lines` lines (made once).
std::string BookmarksFile(int lines) {
    const std::string path = gFolders.root() + "/bookmarks-" + std::to_string(lines);
    if (!std::ifstream(path)) {
        std::ofstream out(path);
        for (int i = 0; i < lines; ++i) {
            out << "file:///home/user/Folder%20" << i;
            if (i % 10 == 0) out << " Project " << i;
            out << "\n";
        }
    }
    return path;
}

void BM_OursReadBookmarks(benchmark::State& state) {
    const std::string path = BookmarksFile(int(state.range(0)));
    size_t understood = 0;
    for (auto _ : state) {
        bool whole = false;
        const ns::BookmarksText text = ns::ReadBookmarksFile(path, &whole);
        understood = 0;
        for (const ns::BookmarkLine& line : text.lines)
            understood += line.understood;
        benchmark::DoNotOptimize(understood);
    }
    if (understood != size_t(state.range(0))) state.SkipWithError("not every line was read as a bookmark");
}

void BM_GLibReadBookmarks(benchmark::State& state) {
    const std::string path = BookmarksFile(int(state.range(0)));
    GFile* file = g_file_new_for_path(path.c_str());
    size_t read = 0;
    for (auto _ : state) {
        char* contents = nullptr;
        gsize length = 0;
        if (!g_file_load_contents(file, nullptr, &contents, &length, nullptr, nullptr)) {
            state.SkipWithError("the file did not load");
            break;
        }
        char** lines = g_strsplit(contents, "\n", -1);
        read = 0;
        for (char** line = lines; *line; ++line) {
            if (!**line) continue;
            char* space = strchr(*line, ' ');
            if (space) {
                *space = 0;
                if (!g_utf8_validate(space + 1, -1, nullptr)) continue;
            }
            GFile* location = g_file_new_for_uri(*line);
            read += location != nullptr;
            g_object_unref(location);
        }
        g_strfreev(lines);
        g_free(contents);
        benchmark::DoNotOptimize(read);
    }
    g_object_unref(file);
}

BENCHMARK(BM_OursReadBookmarks)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GLibReadBookmarks)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_OursReadBookmarks/1000/repeats:9", "BM_GLibReadBookmarks/1000/repeats:9"},
         {"BM_OursReadBookmarks/10000/repeats:9", "BM_GLibReadBookmarks/10000/repeats:9"},
         {"BM_OursReadBookmarks/100000/repeats:9", "BM_GLibReadBookmarks/100000/repeats:9"}});
}
