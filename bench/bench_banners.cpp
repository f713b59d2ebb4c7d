// The banner decision made on every retarget: the banner type of a folder twelve levels deep (no
// banner: sharing off, nothing published, no provider domain) beside its peer, the walk from the
// folder to the root alone, reading the kind flags the decision reads. Goal: within 2x. The ratio
// is printed last.
#include "BenchSupport.h"
#include "Browser/RV_TBannerFactory.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Sharing/QOSharingAdministration.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kDepth = 12;

struct Tree {
    fs::path root;
    TRENode deepest;

    Tree() {
        std::string pattern = (fs::temp_directory_path() / "rovan-bench-banners-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::path folder = root;
        for (int i = 0; i < kDepth; ++i)
            folder /= "level-" + std::to_string(i);
        fs::create_directories(folder);
        QOAutoreleasePool pool;
        deepest = TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())));
    }
    ~Tree() {
        deepest = TRENode();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Tree& TheTree() {
    static Tree sTree;
    return sTree;
}

void BM_BannerDecision(benchmark::State& state) {
    const TRENode& node = TheTree().deepest;
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TBannerFactory::bannerTypeForContainerNode_isBackupBrowser(node, false));
}
BENCHMARK(BM_BannerDecision);

// The peer: the same walk to the root, each node's banner kinds and published mark read.
void BM_ParentWalk(benchmark::State& state) {
    const TRENode& node = TheTree().deepest;
    for (auto _ : state) {
        NodeKindFlags seen = node.NodeIs(0x11800000);
        for (TRENode n = node; n; n = n.GetParent())
            seen |= n.NodeIs(kNodeIsPublishedFolder | kNodeIsContainer);
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_ParentWalk);

} // namespace

int main(int argc, char** argv) {
    TheTree();
    // The file server's state as a machine without one answers it, without a bus round trip per
    // decision (the service manager's own cost is not the decision's).
    QOSharingAdministration::setSMBEnabledForTesting(0);
    return rovanbench::RunWithRatios(argc, argv, {{"BM_BannerDecision", "BM_ParentWalk"}});
}
