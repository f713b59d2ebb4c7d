// The node layer's operation engine against its peers on the same trees: copying 1,000, 10,000 and
// 100,000 files of 4 KB (in folders of 1,000) and one file of 1 GB, beside `cp -a` run as a program
// and GIO's g_file_copy with all metadata (each folder made, each file copied); and a move of
// 10,000 files within a file system beside a bare renameat2 loop. Each copy goes to a new
// folder, removed outside the timing; the trees are removed at exit. The ratios of the medians
// are printed last.
//
// The rows of 100,000 files and of 1 GB are long: `--benchmark_filter` leaves them out where time
// is short (they are named "Large").
#include "bench/BenchNodeOperation.h"
#include "bench/BenchSupport.h"

#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// Each copy row makes its tree or file once, then hands a copy function to CopyRows, which gives
// it a fresh destination in every iteration and keeps the clean-up out of the time. The two move
// rows share one pair of folders and must put the files back after each iteration, because the
// next one lists the same source folder. All paths lie below gFolders.root(). main looks rows up
// by their full registered names, so the registrations and the strings in main have to change
// together.
extern char** environ;

namespace {

// Constructed before main runs, so main can already use root() in its first statement.
rovanbench::BenchFolders gFolders("copy-engine");

// A tree of `files` files of 4 KB in folders of 1,000 (made once per size).
std::string SmallFilesTree(long files) {
    // The last component is the same for each size, so a copy always arrives as "Tree" inside its
    // destination; the size stands one level up.
    const std::string root = gFolders.root() + "/small-" + std::to_string(files) + "/Tree";
    // Later repetitions and the peers' rows find the tree here and reuse it, so they all read the
    // same files.
    if (std::filesystem::exists(root)) return root;
    std::string data(4096, 'r');
    for (long i = 0; i < files; ++i) {
        // File 12345 goes to part12. The files come in rising order, so the folder is made at the
        // first file of each thousand (12000 for part12) and is there for the 999 that follow.
        const std::string folder = root + "/part" + std::to_string(i / 1000);
        if (i % 1000 == 0) std::filesystem::create_directories(folder);
        const std::string path = folder + "/file " + std::to_string(i) + ".txt";
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        // A failed open gives -1, on which write fails too, so this one test stops the run in both
        // cases before any row measures an incomplete tree.
        if (write(fd, data.data(), data.size()) != ssize_t(data.size())) std::abort();
        close(fd);
    }
    sync(); // on disk before any copy is timed: no row pays for the tree's writeback
    return root;
}

// Makes the file on the first call and returns the same path afterwards, so the writing and the
// warm-up copy happen once in a process.
std::string LargeFile() {
    const std::string folder = gFolders.root() + "/large";
    const std::string path = folder + "/Large.bin";
    if (std::filesystem::exists(path)) return path;
    std::filesystem::create_directories(folder);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    // 8 << 20 bytes is 8 MiB, and 128 such chunks make 1 GiB. The fill below gives varied bytes:
    // 131 is odd, so any 256 neighbouring bytes hold every value once.
    std::vector<char> chunk(8 << 20);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 131 + 17);
    for (int i = 0; i < 128; ++i)
        if (write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) std::abort();
    fsync(fd);
    close(fd);
    // One copy before any row is timed, removed again: the first gigabyte a process writes makes
    // the kernel ready fresh memory for it, which would otherwise fall on whichever row runs
    // first (a third of its time here).
    {
        const std::string scratch = folder + "/warm-up.bin";
        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open(scratch.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        // n starts at 1 only to enter the loop. One call may copy less than the 1 GiB asked for;
        // with null offsets both file positions move on, so the next call continues from there. 0
        // at the end of the file, or -1 on an error, ends the loop.
        for (ssize_t n = 1; n > 0;)
            n = copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        close(in);
        close(out);
        unlink(scratch.c_str());
        sync();
    }
    return path;
}

// The counter is raised before use, so the folders are dst-1, dst-2 and so on, and no two copies
// in a process meet in one folder. The folder exists on return, which makes cp put the source
// inside it instead of giving the copy that name.
std::string NewDestination() {
    static long next = 0;
    const std::string dst = gFolders.root() + "/dst-" + std::to_string(++next);
    std::filesystem::create_directories(dst);
    return dst;
}

using rovanbench::NodeOfPath;
using rovanbench::Operation;

// Runs the copy as an operation of a single record, whatever the size of the tree. Looking up the
// two nodes and building the record happen inside the measured time here, whereas BM_EngineMove
// prepares its records with the timer paused.
bool EngineCopy(const std::string& source, const std::string& destination) {
    NodeRef src = NodeOfPath(source), dst = NodeOfPath(destination);
    Operation op;
    OperationRecord r;
    r.fSource = src;
    r.fDestination = dst;
    r.fType = kNodeOperationCopy;
    op.records.push_back(r);
    const bool ok = op.run();
    // The record still refers to both nodes while the operation runs, so they are disposed of only
    // after run() has returned.
    DisposeNode(src);
    DisposeNode(dst);
    return ok;
}

// Starting the process and waiting for it are part of the measured time. True means that cp exited
// by itself with status 0; an end by a signal counts as a failure.
bool CpArchive(const std::string& source, const std::string& destination) {
    const char* argv[] = {"cp", "-a", source.c_str(), destination.c_str(), nullptr};
    pid_t pid;
    // posix_spawnp looks cp up in PATH and reports a failure through its return value, not as -1
    // with errno.
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// g_file_copy over the tree: folders made, then every file copied with all its metadata.
bool GioCopy(const std::string& source, const std::string& destination) {
    struct stat st;
    // lstat does not follow links, so a link to a folder is handled as a file below and copied as
    // a link, not descended into.
    if (lstat(source.c_str(), &st) != 0) return false;
    GFile* from = g_file_new_for_path(source.c_str());
    GFile* to = g_file_new_for_path(destination.c_str());
    bool ok = true;
    if (S_ISDIR(st.st_mode)) {
        ok = g_file_make_directory(to, nullptr, nullptr);
        for (const auto& e : std::filesystem::directory_iterator(source))
            ok = ok && GioCopy(e.path().string(), destination + "/" + e.path().filename().string());
        // Comes after the children because creating entries in a folder changes its modification
        // date, which would overwrite the one copied from the source.
        g_file_copy_attributes(from, to,
                               GFileCopyFlags(G_FILE_COPY_ALL_METADATA | G_FILE_COPY_NOFOLLOW_SYMLINKS),
                               nullptr, nullptr);
    } else {
        ok = g_file_copy(from, to, GFileCopyFlags(G_FILE_COPY_ALL_METADATA | G_FILE_COPY_NOFOLLOW_SYMLINKS),
                         nullptr, nullptr, nullptr, nullptr);
    }
    g_object_unref(from);
    g_object_unref(to);
    return ok;
}

// Gives the last path component: "Tree" for a path ending in "/small-1000/Tree", "Large.bin" for
// the large file.
std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Times nothing but the call of `copy`. The source is an argument, so it is built before the loop
// starts. Each pass has to end with the timer running again, as the loop expects.
template <class Copy> void CopyRows(benchmark::State& state, const std::string& source, Copy copy) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dst = NewDestination();
        state.ResumeTiming();
        if (!copy(source, dst)) {
            state.SkipWithError("the copy failed");
            break;
        }
        state.PauseTiming();
        std::filesystem::remove_all(dst);
        sync(); // the next copy does not pay for this one's writeback
        state.ResumeTiming();
    }
}

void BM_EngineCopy(benchmark::State& state) {
    CopyRows(state, SmallFilesTree(state.range(0)), EngineCopy);
}
void BM_CpArchive(benchmark::State& state) {
    CopyRows(state, SmallFilesTree(state.range(0)), CpArchive);
}
void BM_GioCopy(benchmark::State& state) {
    // GioCopy wants the final path, so the source's name is added: dst-1 becomes dst-1/Tree, the
    // same place where cp puts its copy.
    CopyRows(state, SmallFilesTree(state.range(0)),
             [](const std::string& s, const std::string& d) { return GioCopy(s, d + "/" + NameOf(s)); });
}
void BM_LargeEngineCopy(benchmark::State& state) {
    CopyRows(state, LargeFile(), EngineCopy);
}
void BM_LargeCpArchive(benchmark::State& state) {
    CopyRows(state, LargeFile(), CpArchive);
}
void BM_LargeGioCopy(benchmark::State& state) {
    CopyRows(state, LargeFile(),
             [](const std::string& s, const std::string& d) { return GioCopy(s, d + "/" + NameOf(s)); });
}

// 10,000 files moved from one folder to another, as one operation of 10,000 records; moved back
// outside the timing.
const std::string& MoveFolder() {
    // Filled on the first call only. The files are empty, since a move within a file system
    // changes directory entries and leaves file data alone.
    static const std::string folder = [] {
        const std::string f = gFolders.root() + "/move";
        std::filesystem::create_directories(f + "/a");
        std::filesystem::create_directories(f + "/b");
        for (int i = 0; i < 10000; ++i)
            close(open((f + "/a/item " + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        return f;
    }();
    return folder;
}

// Returns every file to its starting folder under its old name, ready for the next iteration or
// the other move row. rename is called without an error code, so a failure throws.
void MoveBack(const std::string& from, const std::string& to) {
    for (const auto& e : std::filesystem::directory_iterator(from))
        std::filesystem::rename(e.path(), to + "/" + e.path().filename().string());
}

void BM_EngineMove(benchmark::State& state) {
    const std::string a = MoveFolder() + "/a", b = MoveFolder() + "/b";
    for (auto _ : state) {
        state.PauseTiming();
        NodeRef from = NodeOfPath(a), to = NodeOfPath(b);
        // Made anew in each iteration, so that it holds records only for the nodes looked up in
        // this pass.
        Operation op;
        std::vector<NodeRef> nodes;
        for (const auto& e : std::filesystem::directory_iterator(a)) {
            const std::string name = e.path().filename().string();
            NodeRef child = nullptr;
            NodeCopyChildFromRawName(from, name.data(), name.size(), &child);
            // Kept apart from the records so that each child can be disposed of after the run;
            // `to` is one node shared by all the records.
            nodes.push_back(child);
            OperationRecord r;
            r.fSource = child;
            r.fDestination = to;
            r.fType = kNodeOperationMove;
            op.records.push_back(r);
        }
        state.ResumeTiming();
        if (!op.run()) state.SkipWithError("the move failed");
        state.PauseTiming();
        for (NodeRef n : nodes)
            DisposeNode(n);
        DisposeNode(from);
        DisposeNode(to);
        MoveBack(b, a);
        state.ResumeTiming();
    }
}

// The lower bound for BM_EngineMove: one system call per file. Listing the names is untimed, while
// opening the two folders is timed.
void BM_BareRenameat2Move(benchmark::State& state) {
    const std::string a = MoveFolder() + "/a", b = MoveFolder() + "/b";
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(a))
            names.push_back(e.path().filename().string());
        state.ResumeTiming();
        // O_PATH handles serve only as starting points for the names, so the kernel need not
        // resolve the full folder paths again for each of the 10,000 renames.
        const int from = open(a.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int to = open(b.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (const auto& name : names)
            if (renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) != 0) {
                state.SkipWithError("the rename failed");
                break;
            }
        close(from);
        close(to);
        state.PauseTiming();
        MoveBack(b, a);
        state.ResumeTiming();
    }
}

// The fixed iteration and repetition counts become part of the row's name: COPY_ROW(BM_EngineCopy,
// 1000, 5) registers "BM_EngineCopy/1000/iterations:5/repeats:3", and makes 5 x 3 = 15 timed
// copies. Changing either count changes the name that main has to use.
#define COPY_ROW(fn, n, iters)                                                                               \
    BENCHMARK(fn)                                                                                            \
        ->Arg(n)                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(iters)                                                                                  \
        ->Repetitions(3)                                                                                     \
        ->ReportAggregatesOnly(true)
COPY_ROW(BM_EngineCopy, 1000, 5);
COPY_ROW(BM_CpArchive, 1000, 5);
COPY_ROW(BM_GioCopy, 1000, 5);
COPY_ROW(BM_EngineCopy, 10000, 1);
COPY_ROW(BM_CpArchive, 10000, 1);
COPY_ROW(BM_GioCopy, 10000, 1);
// The large rows.
BENCHMARK(BM_EngineCopy)
    ->Name("BM_LargeEngineCopy")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
// The registered name differs from the function's: this row runs BM_CpArchive on the tree of
// 100,000 files, while the function BM_LargeCpArchive is registered further down as
// "BM_LargeFileCpArchive".
BENCHMARK(BM_CpArchive)
    ->Name("BM_LargeCpArchive")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GioCopy)
    ->Name("BM_LargeGioCopy")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
// Without an Arg the name has no number in it: "BM_LargeFileEngineCopy/iterations:1/repeats:3".
BENCHMARK(BM_LargeEngineCopy)
    ->Name("BM_LargeFileEngineCopy")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LargeCpArchive)
    ->Name("BM_LargeFileCpArchive")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LargeGioCopy)
    ->Name("BM_LargeFileGioCopy")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
// Five repetitions of one iteration, so these names end in "/iterations:1/repeats:5" and do not
// fit the suffixes i5 and i1 in main.
BENCHMARK(BM_EngineMove)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareRenameat2Move)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // Set before any row runs, as GLib keeps the data folder it first reads; the final 1 replaces
    // a value already in the environment. Programs started with environ get it too.
    setenv("XDG_DATA_HOME", (gFolders.root() + "/data").c_str(), 1);
    const char* i5 = "/iterations:5/repeats:3";
    const char* i1 = "/iterations:1/repeats:3";
    auto row = [](std::string name, const char* suffix) { return name + suffix; };
    // Each pair names the engine's row first and its peer second, spelled exactly as the benchmark
    // library builds the names from the registrations.
    return rovanbench::RunWithRatios(
        argc, argv,
        {{row("BM_EngineCopy/1000", i5), row("BM_CpArchive/1000", i5)},
         {row("BM_EngineCopy/1000", i5), row("BM_GioCopy/1000", i5)},
         {row("BM_EngineCopy/10000", i1), row("BM_CpArchive/10000", i1)},
         {row("BM_EngineCopy/10000", i1), row("BM_GioCopy/10000", i1)},
         {row("BM_LargeEngineCopy/100000", i1), row("BM_LargeCpArchive/100000", i1)},
         {row("BM_LargeEngineCopy/100000", i1), row("BM_LargeGioCopy/100000", i1)},
         {row("BM_LargeFileEngineCopy", i1), row("BM_LargeFileCpArchive", i1)},
         {row("BM_LargeFileEngineCopy", i1), row("BM_LargeFileGioCopy", i1)},
         {"BM_EngineMove/iterations:1/repeats:5", "BM_BareRenameat2Move/iterations:1/repeats:5"}});
}
