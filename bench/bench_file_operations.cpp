// The user's file operations against their peers on the same folders: 1,000 and 10,000 files
// moved to the Trash through the node layer's operation engine (one operation, a record of type 5
// for each) beside GIO's g_file_trash in a loop. Each row trashes a fresh folder of empty files
// made outside the timing, into the Trash of a temporary XDG_DATA_HOME on the same file system,
// emptied outside the timing. Then a bulk rename of 1,000 and 10,000 files through the undoable
// rename (TNodeOperations::RenameNodes posting a TRenameAction: each name checked by the
// rename's delegate, one operation renaming all on the layer's thread, the reports served on the
// main run loop) beside a bare renameat2 loop over the same names. The ratios of the medians are
// printed last.
#include "bench/BenchNodeOperation.h"
#include "bench/BenchSupport.h"

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TRenameAction.h"
#include "Operations/TUndoableAction.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QORunLoop.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("file-operations");

std::string TrashRoot() {
    return gFolders.root() + "/data/Trash";
}

// A new folder of `files` empty files; answers their paths.
std::vector<std::string> FreshFiles(long files) {
    static long next = 0;
    const std::string folder = gFolders.root() + "/items-" + std::to_string(++next);
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    paths.reserve(size_t(files));
    for (long i = 0; i < files; ++i) {
        paths.push_back(folder + "/file " + std::to_string(i) + ".txt");
        const int fd = open(paths.back().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) std::abort();
        close(fd);
    }
    return paths;
}

void EmptyTrash() {
    for (const char* part : {"/files", "/info"}) {
        std::filesystem::remove_all(TrashRoot() + part);
        std::filesystem::create_directories(TrashRoot() + part);
    }
    std::filesystem::remove(TrashRoot() + "/directorysizes");
}

using rovanbench::NodeOfPath;
using rovanbench::Operation;

void BM_EngineTrash(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> paths = FreshFiles(state.range(0));
        std::vector<NodeRef> nodes;
        Operation op;
        for (const std::string& path : paths) {
            nodes.push_back(NodeOfPath(path));
            OperationRecord r;
            r.fSource = nodes.back();
            r.fType = kNodeOperationMoveToTrash;
            op.records.push_back(r);
        }
        state.ResumeTiming();
        if (!op.run()) state.SkipWithError("the trash failed");
        state.PauseTiming();
        for (NodeRef n : nodes)
            DisposeNode(n);
        EmptyTrash();
        state.ResumeTiming();
    }
}

void BM_GioTrash(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> paths = FreshFiles(state.range(0));
        state.ResumeTiming();
        for (const std::string& path : paths) {
            GFile* file = g_file_new_for_path(path.c_str());
            GError* error = nullptr;
            const bool ok = g_file_trash(file, nullptr, &error);
            g_object_unref(file);
            if (!ok) {
                state.SkipWithError(error ? error->message : "g_file_trash failed");
                g_clear_error(&error);
                break;
            }
        }
        state.PauseTiming();
        EmptyTrash();
        state.ResumeTiming();
    }
}

#define TRASH_ROW(fn, n, iters)                                                                              \
    BENCHMARK(fn)                                                                                            \
        ->Arg(n)                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(iters)                                                                                  \
        ->Repetitions(5)                                                                                     \
        ->ReportAggregatesOnly(true)
TRASH_ROW(BM_EngineTrash, 1000, 3);
TRASH_ROW(BM_GioTrash, 1000, 3);
TRASH_ROW(BM_EngineTrash, 10000, 1);
TRASH_ROW(BM_GioTrash, 10000, 1);

// -- Renames.

// The new name of each file: "file N.txt" becomes "renamed N.txt" (no question is asked: the
// extension stays).
std::string RenamedPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + "renamed " + path.substr(slash + 1 + 5);
}

void BM_ActionRename(benchmark::State& state) {
    const std::shared_ptr<TUndoableActionManager> manager = TUndoableActionManager::MakeInstance();
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> paths = FreshFiles(state.range(0));
        TRENodeVector nodes;
        std::vector<TString> names;
        for (const std::string& path : paths) {
            nodes.push_back(TRENode(NodeOfPath(path), false));
            const std::string renamed = RenamedPath(path);
            names.push_back(TString(renamed.substr(renamed.rfind('/') + 1).c_str()));
        }
        state.ResumeTiming();
        TNodeOperations::RenameNodes(nodes, names, false, false, false, nullptr);
        std::shared_ptr<TRenameAction> action =
            manager->UndoStack().empty() ? nullptr
                                         : std::dynamic_pointer_cast<TRenameAction>(manager->UndoStack().back());
        if (!action) {
            state.SkipWithError("the rename was not posted");
            break;
        }
        while (action->CompletedRenamesForTesting() < nodes.size())
            QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.001, true);
        state.PauseTiming();
        action.reset();
        TUndoableActionManager::ClearUndoStack();
        if (!std::filesystem::exists(RenamedPath(paths.back()))) state.SkipWithError("the rename failed");
        nodes.clear();
        state.ResumeTiming();
    }
}

void BM_BareRename(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> paths = FreshFiles(state.range(0));
        const std::string folder = paths.front().substr(0, paths.front().rfind('/'));
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const std::string& path : paths) {
            const std::string renamed = RenamedPath(path);
            pairs.emplace_back(path.substr(path.rfind('/') + 1), renamed.substr(renamed.rfind('/') + 1));
        }
        state.ResumeTiming();
        for (const auto& [from, to] : pairs)
            if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) != 0) {
                state.SkipWithError("renameat2 failed");
                break;
            }
        state.PauseTiming();
        close(dir);
        state.ResumeTiming();
    }
}

TRASH_ROW(BM_ActionRename, 1000, 3);
TRASH_ROW(BM_BareRename, 1000, 3);
TRASH_ROW(BM_ActionRename, 10000, 1);
TRASH_ROW(BM_BareRename, 10000, 1);

} // namespace

int main(int argc, char** argv) {
    // Before GIO reads it: both trash into the same temporary home.
    setenv("XDG_DATA_HOME", (gFolders.root() + "/data").c_str(), 1);
    EmptyTrash();
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_EngineTrash/1000/iterations:3/repeats:5", "BM_GioTrash/1000/iterations:3/repeats:5"},
         {"BM_EngineTrash/10000/iterations:1/repeats:5", "BM_GioTrash/10000/iterations:1/repeats:5"},
         {"BM_ActionRename/1000/iterations:3/repeats:5", "BM_BareRename/1000/iterations:3/repeats:5"},
         {"BM_ActionRename/10000/iterations:1/repeats:5", "BM_BareRename/10000/iterations:1/repeats:5"}});
}
