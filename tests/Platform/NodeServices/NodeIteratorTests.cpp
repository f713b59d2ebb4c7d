// Iterators: complete listings without a request, listings in parts with one (the rest in the
// background, then the open-sync event), visible-only listings, and listings kept current by
// the event source while a folder is watched.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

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

} // namespace
