// Node events from the file system to a coalescing observer: a storm of creates, then of deletes,
// of 2,000 files in an observed folder, from the kernel's records through the node-services
// layer's event source and event queue to the coalesced batches an observer receives on the main
// thread. The peer is a bare inotify read loop over the same storm (the records alone, with no
// nodes, queue or batches). Both count the files' creation and removal; items per second are
// events (one per created and one per deleted file). The ratio is printed at the end.
#include "Nodes/TCoalescingNodeObserver.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/MakeShared.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 2000;

rovanbench::BenchFolders gFolders("node-events");

// A folder of its own under the benchmark's root, and the paths of the storm's files in it.
struct StormFolder {
    explicit StormFolder(const char* name) : path(gFolders.root() + "/" + name) {
        std::filesystem::create_directories(path);
        for (int i = 0; i < kFiles; ++i)
            files.push_back(path + "/item " + std::to_string(i));
    }
    void CreateAll() const {
        for (const std::string& f : files)
            close(open(f.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    void RemoveAll() const {
        for (const std::string& f : files)
            unlink(f.c_str());
    }

    std::string path;
    std::vector<std::string> files;
};

// Counts the children it is told were added and deleted.
class CountingObserver : public TCoalescingNodeObserver {
public:
    void NodesAdded(const TRENode&, const TRENodeVector& children) override { fAdded += children.size(); }
    void NodesDeleted(const TRENode&, const TRENodeVector& children) override { fDeleted += children.size(); }

    size_t fAdded = 0;
    size_t fDeleted = 0;

protected:
    explicit CountingObserver(TMakeSharedSteps& steps) : TCoalescingNodeObserver(steps) {}
};

// Turns the main run loop until `done` holds.
template <class F> void RunMainLoopUntil(F done) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    while (!done())
        loop->runInMode(kQODefaultRunLoopMode, 0.05, true);
}

void BM_StormToCoalescedBatches(benchmark::State& state) {
    const StormFolder folder("observed");
    TMainEventHandler::SetUpNodeEventHandling();
    TRENode node;
    {
        QOAutoreleasePool pool;
        node = TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.path.c_str())));
    }
    auto observer = MakeShared<CountingObserver>();
    observer->DeliverEventImmediately();
    if (observer->StartObservingNode(node, 0x3) != kNodeNoErr) {
        state.SkipWithError("cannot observe the folder");
        return;
    }
    {
        // Listed once, as a view's data source does.
        NodeIteratorRef it = nullptr;
        if (NodeNewIterator(node.GetNodeRef(), nullptr, 0, &it) == kNodeNoErr) DisposeNodeIterator(it);
    }
    for (auto _ : state) {
        const size_t added = observer->fAdded, deleted = observer->fDeleted;
        folder.CreateAll();
        RunMainLoopUntil([&] { return observer->fAdded >= added + kFiles; });
        folder.RemoveAll();
        RunMainLoopUntil([&] { return observer->fDeleted >= deleted + kFiles; });
    }
    state.SetItemsProcessed(state.iterations() * 2 * kFiles);
    observer->StopObservingNode(node, 0x3);
    observer.reset();
    TMainEventHandler::ShutDownNodeEventHandling();
    TNodeObserver::Finalize();
}
BENCHMARK(BM_StormToCoalescedBatches)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads records until `count` of them carry `mask`.
void ReadUntil(int fd, uint32_t mask, int count) {
    alignas(inotify_event) char buffer[64 * 1024];
    int seen = 0;
    while (seen < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) return;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->mask & mask) ++seen;
            at += sizeof(inotify_event) + e->len;
        }
    }
}

void BM_StormBareInotifyReads(benchmark::State& state) {
    const StormFolder folder("bare");
    const int fd = inotify_init1(IN_CLOEXEC);
    // The mask the layer's event source watches folders with.
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                          IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
    if (fd < 0 || inotify_add_watch(fd, folder.path.c_str(), mask) < 0) {
        state.SkipWithError("inotify");
        return;
    }
    for (auto _ : state) {
        folder.CreateAll();
        ReadUntil(fd, IN_CREATE, kFiles);
        folder.RemoveAll();
        ReadUntil(fd, IN_DELETE, kFiles);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kFiles);
    close(fd);
}
BENCHMARK(BM_StormBareInotifyReads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv, {{"BM_StormToCoalescedBatches/real_time", "BM_StormBareInotifyReads/real_time"}});
}
