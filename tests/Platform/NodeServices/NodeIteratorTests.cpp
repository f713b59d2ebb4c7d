// Iterators: complete listings without a request, listings in parts with one (the rest in the
// background, then the open-sync event), visible-only listings, listings kept current by the
// event source while a folder is watched, and blocking syncs that keep a folder current between
// listings.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

std::set<std::string> Names(NodeIteratorRef it) {
    std::set<std::string> names;
    for (NodeRef n = NodeIteratorFirst(it); n; n = NodeIteratorNext(it))
        names.insert(StringProperty(Node(CopyNodeRef(n)), kNodePropertyName));
    return names;
}

std::set<std::string> List(const Node& folder, NodeIteratorFlags flags = kNodeIteratorStandard,
                           NodeRequestRef request = nullptr, bool* full = nullptr) {
    NodeIteratorRef it = nullptr;
    EXPECT_EQ(NodeNewIterator(folder.get(), request, flags, &it), kNodeNoErr);
    if (!it) return {};
    if (full) *full = NodeIteratorFullyPopulated(it);
    std::set<std::string> names = Names(it);
    DisposeNodeIterator(it);
    return names;
}

// Puts the inline listing limit back when the test ends.
struct InlineLimit {
    explicit InlineLimit(size_t n) { ns::SetInlineListingLimitForTesting(n); }
    ~InlineLimit() { ns::SetInlineListingLimitForTesting(4096); }
};

TEST(NodeIterator, ListsEveryChildAndOnlyVisibleOnesWhenAsked) {
    rovantest::TempDir dir;
    dir.tree({"a", "b/", ".dot", "listed-hidden", "c"});
    std::ofstream(dir / ".hidden") << "listed-hidden\nnot-there\n";
    Node folder = FromPath(dir.path());
    bool full = false;
    EXPECT_EQ(List(folder, kNodeIteratorStandard, nullptr, &full),
              (std::set<std::string>{"a", "b", ".dot", "listed-hidden", "c", ".hidden"}));
    EXPECT_TRUE(full);
    EXPECT_EQ(List(folder, kNodeIteratorStandard | kNodeIteratorVisibleOnly),
              (std::set<std::string>{"a", "b", "c"}));

    // The children are the nodes of the items: a lookup finds the same references.
    NodeIteratorRef it = nullptr;
    ASSERT_EQ(NodeNewIterator(folder.get(), nullptr, kNodeIteratorFetchProperties, &it), kNodeNoErr);
    EXPECT_EQ(NodeIteratorSize(it), 6u);
    for (NodeRef n = NodeIteratorFirst(it); n; n = NodeIteratorNext(it)) {
        EXPECT_EQ(GetNodeParent(n), folder.get());
        const std::string name = StringProperty(Node(CopyNodeRef(n)), kNodePropertyName);
        EXPECT_EQ(FromPath(dir / name).get(), n);
    }
    // First starts the walk again.
    EXPECT_NE(NodeIteratorFirst(it), nullptr);
    DisposeNodeIterator(it);
}

TEST(NodeIterator, BadFoldersAnswerStatuses) {
    rovantest::TempDir dir;
    dir.file("file", "");
    NodeIteratorRef it = nullptr;
    EXPECT_EQ(NodeNewIterator(nullptr, nullptr, 0, &it), kNodeInvalidNodeErr);
    EXPECT_EQ(NodeNewIterator(FromPath(dir / "file").get(), nullptr, 0, &it), kNodeNotFolderErr);
    EXPECT_EQ(it, nullptr);
    Node gone = FromPath(dir.path());
    dir.dir("sub");
    Node sub = FromPath(dir / "sub");
    fs::remove(dir / "sub");
    EXPECT_EQ(NodeNewIterator(sub.get(), nullptr, 0, &it), kNodeNotFoundErr);
    EXPECT_EQ(NodeIteratorFirst(nullptr), nullptr);
    EXPECT_FALSE(NodeIteratorFullyPopulated(nullptr));
}

TEST(NodeIterator, ALargeFolderIsListedInPartsThenTheOpenSyncEvent) {
    rovantest::TempDir dir;
    for (int i = 0; i < 40; ++i)
        dir.file("f" + std::to_string(i), "");
    Node folder = FromPath(dir.path());
    InlineLimit limit(5);
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyNode | kNodeNotifyChildren), kNodeNoErr);

    NodeRequestRef request = NodeCreateNewRequest(0);
    bool full = true;
    const std::set<std::string> first = List(folder, kNodeIteratorStandard, request, &full);
    EXPECT_FALSE(full);
    EXPECT_LT(first.size(), 40u);
    ASSERT_TRUE(recorder.WaitFor(kNodeEventOpenSyncCompleted, folder.get(), folder.get()));
    EXPECT_TRUE(recorder.has(kNodeEventOpenSyncStarted, folder.get(), folder.get()));
    // The finished listing is kept while the folder is watched: the next one is complete at once.
    const std::set<std::string> second = List(folder, kNodeIteratorStandard, request, &full);
    EXPECT_TRUE(full);
    EXPECT_EQ(second.size(), 40u);
    NodeDisposeRequest(request);

    // Without a request a listing is always complete.
    EXPECT_EQ(List(folder, kNodeIteratorStandard, nullptr, &full).size(), 40u);
    EXPECT_TRUE(full);
}

TEST(NodeIterator, AWatchedFolderKeepsItsListingCurrent) {
    rovantest::TempDir dir;
    dir.tree({"a", "b"});
    Node folder = FromPath(dir.path());
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    EXPECT_EQ(List(folder).size(), 2u);
    dir.file("c", "");
    fs::remove(dir / "a");
    Node c;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        c = FromPath(dir / "c");
        const std::vector<Recorded> events = recorder.events();
        return c && recorder.has(kNodeEventChildAdded, folder.get(), c.get()) &&
               std::any_of(events.begin(), events.end(),
                           [](const Recorded& r) { return r.kind == kNodeEventChildDeleted; });
    }));
    EXPECT_EQ(List(folder), (std::set<std::string>{"b", "c"}));
    // A synchronisation reads the folder again and says that its list was rebuilt.
    recorder.clear();
    ASSERT_EQ(NodeSync(folder.get()), kNodeNoErr);
    recorder.Drain();
    EXPECT_TRUE(recorder.has(kNodeEventChildListUpdated, folder.get(), folder.get()));
    // Once nobody watches, the folder is read again.
    ASSERT_EQ(recorder.Unregister(folder, kNodeNotifyChildren), kNodeNoErr);
    dir.file("d", "");
    EXPECT_EQ(List(folder), (std::set<std::string>{"b", "c", "d"}));
}

// Counts the readings of folders' entries while it lives.
class EntryReadings {
public:
    EntryReadings() {
        sCount = 0;
        ns::SetListingReadHookForTesting([](NodeRef) { sCount.fetch_add(1); });
    }
    ~EntryReadings() { ns::SetListingReadHookForTesting(nullptr); }
    int take() { return sCount.exchange(0); }

private:
    static inline std::atomic<int> sCount{0};
};

// A blocking sync, then a listing that reads each child's stat data, as Go to Folder's passes do.
std::set<std::string> SyncAndList(const Node& folder) {
    EXPECT_EQ(NodeSynchronize(folder.get(), nullptr, kNodeOptionBlockingSync), kNodeNoErr);
    return List(folder, kNodeIteratorFetchProperties);
}

// Leaves the kernel's records unread while it lives: what the test changes meanwhile has not
// reached the event source.
struct HeldRecords {
    HeldRecords() { ns::SetHoldingRecordsForTesting(true); }
    ~HeldRecords() { ns::SetHoldingRecordsForTesting(false); }
};

// Puts the time a synced folder is kept current back when the test ends.
struct SyncedFolderSeconds {
    explicit SyncedFolderSeconds(double seconds) { ns::SetSyncedFolderSecondsForTesting(seconds); }
    ~SyncedFolderSeconds() { ns::SetSyncedFolderSecondsForTesting(30); }
};

// A folder listed after a blocking sync is not read again by the next sync and listing while it
// is unchanged; whatever another thread changes between two of them is in the next listing,
// also when the event source has not read the kernel's records of it yet.
TEST(NodeIterator, ABlockingSyncReadsAFolderAgainOnlyWhenItChanged) {
    rovantest::TempDir dir;
    dir.tree({"a", "b", "sub/"});
    Node folder = FromPath(dir.path());
    EntryReadings readings;
    EXPECT_EQ(SyncAndList(folder), (std::set<std::string>{"a", "b", "sub"}));
    EXPECT_GT(readings.take(), 0);
    // Answered from the kept listing once the event source is idle (a sync made while it is busy
    // reads the folder again).
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            readings.take();
            return SyncAndList(folder) == std::set<std::string>{"a", "b", "sub"} && readings.take() == 0;
        },
        30))
        << "an unchanged folder is answered from its kept listing";

    struct Case {
        const char* what;
        std::function<void()> change;
        std::set<std::string> after;
        bool held; // the records stay unread while the sync answers
    } cases[] = {
        {"a file made", [&] { dir.file("c", ""); }, {"a", "b", "c", "sub"}, false},
        {"a file removed", [&] { fs::remove(dir / "a"); }, {"b", "c", "sub"}, false},
        {"a file renamed", [&] { fs::rename(dir / "b", dir / "b2"); }, {"b2", "c", "sub"}, false},
        {"a file made, unread", [&] { dir.file("late", ""); }, {"b2", "c", "late", "sub"}, true},
        {"a folder removed, unread", [&] { fs::remove(dir / "sub"); }, {"b2", "c", "late"}, true},
        {"a file renamed, unread", [&] { fs::rename(dir / "c", dir / "c2"); }, {"b2", "c2", "late"}, true},
    };
    for (const Case& c : cases) {
        std::optional<HeldRecords> held;
        if (c.held) held.emplace();
        std::thread(c.change).join();
        EXPECT_EQ(SyncAndList(folder), c.after) << c.what;
        held.reset();
        // Once the event source has the records, the folder is current again.
        EXPECT_TRUE(rovantest::WaitUntil(
            [&] {
                readings.take();
                return SyncAndList(folder) == c.after && readings.take() == 0;
            },
            30))
            << c.what;
    }
}

// A synced folder stays watched for a while after its last sync, and only the newest few do.
TEST(NodeIterator, ASyncedFolderIsLetGoAfterAWhileAndWhenOthersAreNewer) {
    rovantest::TempDir dir;
    std::vector<Node> folders;
    for (int i = 0; i < 9; i++) {
        dir.dir("f" + std::to_string(i));
        folders.push_back(FromPath(dir / ("f" + std::to_string(i))));
    }
    for (const Node& f : folders)
        SyncAndList(f);
    EXPECT_LT(ns::WatchOfFolderForTesting(folders[0].get()), 0) << "the oldest of nine is let go";
    for (size_t i = 1; i < folders.size(); i++)
        EXPECT_GE(ns::WatchOfFolderForTesting(folders[i].get()), 0) << i;

    SyncedFolderSeconds brief(0.05);
    SyncAndList(folders[1]);
    EXPECT_TRUE(rovantest::WaitUntil([&] { return ns::WatchOfFolderForTesting(folders[1].get()) < 0; }, 30));
    EXPECT_TRUE(rovantest::WaitUntil([&] { return ns::WatchOfFolderForTesting(folders[8].get()) < 0; }, 30));
}

} // namespace
