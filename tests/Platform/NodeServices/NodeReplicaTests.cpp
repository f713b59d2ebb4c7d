// Replicas: distinct nodes standing for an item, one per item and data, listed per item, leading
// back to the item, gone from the list once their last reference is.
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

std::vector<Node> Replicas(const Node& item) {
    uint32_t count = 0;
    EXPECT_EQ(NodeCopyReplicaNodes(item.get(), &count, nullptr), kNodeNoErr);
    std::vector<NodeRef> buffer;
    OSStatus status;
    do { // the count may change between the calls
        if (count == 0) return {};
        buffer.assign(count, nullptr);
        status = NodeCopyReplicaNodes(item.get(), &count, buffer.data());
    } while (status == kNodeBufferTooSmallErr);
    EXPECT_EQ(status, kNodeNoErr);
    std::vector<Node> out;
    for (uint32_t i = 0; i < count; ++i)
        out.emplace_back(buffer[i]);
    return out;
}

Node Replica(const Node& item, const void* data, OSStatus* status = nullptr) {
    Node r;
    const OSStatus st = NodeCreateNewReplicaNode(item.get(), data, r.out());
    if (status) *status = st;
    return r;
}

Node Original(const Node& n) {
    Node o;
    EXPECT_EQ(NodeResolveReplicaNode(n.get(), o.out()), kNodeNoErr);
    return o;
}

TEST(NodeReplicas, MadeOncePerDataListedPerItemAndLeadingBackToTheItem) {
    rovantest::TempDir dir;
    dir.file("f/a.txt", "hello");
    dir.file("f/b.txt", "x");
    Node a = FromPath(dir / "f/a.txt");
    Node b = FromPath(dir / "f/b.txt");
    int red = 0, blue = 0;

    Node r1 = Replica(a, &red);
    Node r2 = Replica(a, &blue);
    ASSERT_TRUE(r1 && r2);
    EXPECT_NE(r1.get(), a.get());
    EXPECT_NE(r1.get(), r2.get());
    // The same item and data answer the replica already made, also through a replica.
    EXPECT_EQ(Replica(a, &red).get(), r1.get());
    EXPECT_EQ(Replica(r2, &red).get(), r1.get());

    // The replica names the item: its values are the item's.
    EXPECT_EQ(StringProperty(r1, kNodePropertyName), "a.txt");
    int64_t size = 0;
    EXPECT_EQ(GetNodePropertyAsInt64(r1.get(), kNodePropertyLogicalSize, &size, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(GetNodeParent(r1.get()), GetNodeParent(a.get()));
    EXPECT_EQ(NodeValidate(r1.get()), kNodeNoErr);
    // ... and the item's own lookups still answer the item, not a replica.
    EXPECT_EQ(Child(FromPath(dir / "f"), "a.txt").get(), a.get());

    EXPECT_EQ(Original(r1).get(), a.get());
    EXPECT_EQ(Original(a).get(), a.get());

    auto listed = Replicas(a);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].get(), r1.get());
    EXPECT_EQ(listed[1].get(), r2.get());
    EXPECT_TRUE(Replicas(b).empty());
    EXPECT_TRUE(Replicas(r1).empty()) << "a replica has no replicas of its own";

    // A buffer with too little room: the status says so and gives the new count.
    NodeRef one[1] = {nullptr};
    uint32_t room = 1;
    EXPECT_EQ(NodeCopyReplicaNodes(a.get(), &room, one), kNodeBufferTooSmallErr);
    EXPECT_EQ(room, 2u);
    EXPECT_EQ(one[0], nullptr);
}

TEST(NodeReplicas, AReplicaLeavesTheListWithItsLastReferenceAndHoldsItsItem) {
    rovantest::TempDir dir;
    dir.file("f/a.txt", "hello");
    int data = 0;
    Node r;
    {
        Node a = FromPath(dir / "f/a.txt");
        r = Replica(a, &data);
        ASSERT_TRUE(r);
        ASSERT_EQ(Replicas(a).size(), 1u);
    }
    // The item lives while its replica does: looking it up again finds the same node.
    Node a = FromPath(dir / "f/a.txt");
    EXPECT_EQ(Original(r).get(), a.get());
    {
        Node listed = Replicas(a).at(0);
        EXPECT_EQ(listed.get(), r.get());
    }
    r = Node();
    EXPECT_TRUE(Replicas(a).empty());
    // A new replica for the same data is a new node.
    Node again = Replica(a, &data);
    ASSERT_TRUE(again);
    EXPECT_EQ(Replicas(a).size(), 1u);
}

bool SetName(const Node& n, const char* name) {
    QOString* s = QOString::newWithUTF8String(name);
    const OSStatus st = NodeSetPropertyAsKFString(n.get(), kNodePropertyName, s, nullptr, 0);
    s->release();
    return st == kNodeNoErr;
}

TEST(NodeReplicas, RenamingThroughAReplicaRenamesTheItemAndAskingAgainFollowsIt) {
    rovantest::TempDir dir;
    dir.file("f/a.txt", "hello");
    Node folder = FromPath(dir / "f");
    Node a = FromPath(dir / "f/a.txt");
    int data = 0;
    Node r = Replica(a, &data);
    ASSERT_TRUE(SetName(r, "c.txt"));
    EXPECT_TRUE(fs::exists(dir / "f/c.txt"));
    EXPECT_EQ(StringProperty(a, kNodePropertyName), "c.txt");
    EXPECT_EQ(Child(folder, "c.txt").get(), a.get()) << "the item stays the folder's child";
    // The replica answered again names the item under its new name.
    EXPECT_EQ(Replica(a, &data).get(), r.get());
    EXPECT_EQ(StringProperty(r, kNodePropertyName), "c.txt");
    EXPECT_EQ(NodeValidate(r.get()), kNodeNoErr);
}

TEST(NodeReplicas, NodesThatAreNotItemsHaveNone) {
    rovantest::TempDir dir;
    dir.file("a.txt", "x");
    Node virt;
    ASSERT_EQ(NodeCreateNewVirtualNode(FromPath(dir.path()).get(), "v", 0, 0, virt.out()), kNodeNoErr);
    Node root(CopyNodeRef(GetRootNode()));
    Node boot = FromPathName("/");
    for (const Node* n : {&virt, &root, &boot}) {
        OSStatus st = 0;
        EXPECT_FALSE(Replica(*n, nullptr, &st));
        EXPECT_EQ(st, kNodeParamErr);
    }
    OSStatus st = 0;
    EXPECT_FALSE(Replica(Node(), nullptr, &st));
    EXPECT_EQ(st, kNodeInvalidNodeErr);
    NodeRef out = nullptr;
    EXPECT_EQ(NodeResolveReplicaNode(nullptr, &out), kNodeInvalidNodeErr);
    EXPECT_EQ(NodeCreateNewReplicaNode(FromPath(dir / "a.txt").get(), nullptr, nullptr), kNodeParamErr);
    EXPECT_EQ(NodeCopyReplicaNodes(FromPath(dir / "a.txt").get(), nullptr, nullptr), kNodeParamErr);
}

TEST(NodeReplicas, MadeDroppedAndListedFromSeveralThreads) {
    rovantest::TempDir dir;
    dir.file("a.txt", "x");
    Node a = FromPath(dir / "a.txt");
    static int slots[4];
    std::atomic<bool> stop{false};
    std::thread lister([&] {
        while (!stop.load()) {
            for (Node& r : Replicas(a))
                EXPECT_EQ(Original(r).get(), a.get());
        }
    });
    std::vector<std::thread> makers;
    for (int t = 0; t < 3; ++t)
        makers.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                Node r = Replica(a, &slots[(t + i) % 4]);
                EXPECT_TRUE(r);
            }
        });
    for (auto& m : makers)
        m.join();
    stop = true;
    lister.join();
    EXPECT_TRUE(Replicas(a).empty());
}

} // namespace
