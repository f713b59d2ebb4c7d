// Two paths that run over whole selections and folders: the ancestry filter of a selection of
// 10,000 items (against a naive quadratic filter and a filter over an ordered set of the
// selected folders), and the size and date reads of 10,000 files of a folder (against a bare
// statx loop over the same names). The ratios are printed last.
#include "BenchSupport.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOURL.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kFiles = 10000;

TRENode NodeOf(const fs::path& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

// A temporary tree: `kFolders` folders of `kFilesPerFolder` files each (the selection: every file,
// and every other folder), and one flat folder of `kFiles` files. Removed at exit.
struct Tree {
    fs::path root;
    TRENodeVector selection;
    fs::path flat;
    std::vector<std::string> flatNames;
    TRENodeVector flatNodes;

    Tree() {
        std::string pattern = (fs::temp_directory_path() / "rovan-bench-sizes-XXXXXX").string();
        root = mkdtemp(pattern.data());
        for (int f = 0; f < kFolders; ++f) {
            const fs::path folder = root / ("folder-" + std::to_string(f));
            fs::create_directory(folder);
            if (f % 2 == 0) selection.push_back(NodeOf(folder));
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const fs::path file = folder / ("file-" + std::to_string(i));
                std::ofstream(file) << "x";
                selection.push_back(NodeOf(file));
            }
        }
        flat = root / "flat";
        fs::create_directory(flat);
        for (int i = 0; i < kFiles; ++i) {
            flatNames.push_back("item-" + std::to_string(i) + ".txt");
            std::ofstream(flat / flatNames.back()) << std::string(size_t(i % 4096), 'y');
            flatNodes.push_back(NodeOf(flat / flatNames.back()));
        }
    }
    ~Tree() {
        selection.clear();
        flatNodes.clear();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Tree& TheTree() {
    static Tree sTree;
    return sTree;
}

// -- The ancestry filter -------------------------------------------------------------------------

void BM_FilterAncestry(benchmark::State& state) {
    const TRENodeVector& selection = TheTree().selection;
    for (auto _ : state) {
        TRENodeVector out;
        selection.FilterAncestry(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(selection.size()));
}
BENCHMARK(BM_FilterAncestry)->Unit(benchmark::kMillisecond);

// Peer: each node against each selected folder.
void BM_FilterAncestryQuadratic(benchmark::State& state) {
    const TRENodeVector& selection = TheTree().selection;
    for (auto _ : state) {
        TRENodeVector out;
        for (const TRENode& node : selection) {
            bool inside = false;
            for (const TRENode& other : selection)
                if (other.IsContainer() && other.IsAncestorOf(node)) {
                    inside = true;
                    break;
                }
            if (!inside) out.push_back(node);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(selection.size()));
}
BENCHMARK(BM_FilterAncestryQuadratic)->Unit(benchmark::kMillisecond);

// Peer: the selected folders in an ordered set, each node's parents looked up in it.
void BM_FilterAncestryOrderedSet(benchmark::State& state) {
    const TRENodeVector& selection = TheTree().selection;
    for (auto _ : state) {
        std::set<TRENode> folders;
        for (const TRENode& node : selection)
            if (node.IsContainer()) folders.insert(node);
        TRENodeVector out;
        for (const TRENode& node : selection) {
            bool inside = false;
            for (TRENode parent = node.GetParent(); parent && !inside; parent = parent.GetParent())
                inside = folders.count(parent) != 0;
            if (!inside) out.push_back(node);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(selection.size()));
}
BENCHMARK(BM_FilterAncestryOrderedSet)->Unit(benchmark::kMillisecond);

// -- Sizes and dates of the files of a folder ----------------------------------------------------

void BM_NodeSizesAndDates(benchmark::State& state) {
    const TRENodeVector& nodes = TheTree().flatNodes;
    for (auto _ : state) {
        int64_t total = 0;
        for (const TRENode& node : nodes) {
            total += node.GetLogicalSizeAsync() + node.GetPhysicalSizeAsync();
            total += node.GetModificationDate().lowSeconds;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_NodeSizesAndDates)->Unit(benchmark::kMillisecond);

// Peer: statx of each name in the folder, asking for the same three values.
void BM_BareStatx(benchmark::State& state) {
    const Tree& tree = TheTree();
    const int fd = open(tree.flat.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        int64_t total = 0;
        for (const std::string& name : tree.flatNames) {
            struct statx sx {};
            if (statx(fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_SIZE | STATX_BLOCKS | STATX_MTIME, &sx) !=
                0)
                continue;
            total += int64_t(sx.stx_size) + int64_t(sx.stx_blocks) * 512 + sx.stx_mtime.tv_sec;
        }
        benchmark::DoNotOptimize(total);
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_BareStatx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TheTree();
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_FilterAncestry", "BM_FilterAncestryQuadratic"},
                                      {"BM_FilterAncestry", "BM_FilterAncestryOrderedSet"},
                                      {"BM_NodeSizesAndDates", "BM_BareStatx"}});
}
