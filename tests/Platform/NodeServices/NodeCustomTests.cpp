// Virtual nodes, custom-node pointers and the release callback; property lists; the context
// calls; the mount table.
#include "Platform/Events/MEDesc.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

// What the release callback saw.
struct Released {
    // Guards both fields below, because the callback runs on whichever thread drops a node's last
    // reference, and one test drops them on four threads.
    std::mutex lock;
    // The node and its custom pointer, in the order the callbacks ran. The NodeRef is recorded
    // without taking a reference, so it is good only for comparing addresses once the node is
    // gone.
    std::vector<std::pair<NodeRef, void*>> calls;
    NodeRef copyOnRelease = nullptr; // when set, the callback takes a copy (a registry's resurrection)
};
// Global because the callback is a plain function with no context argument through which a test
// could pass its own record.
Released gReleased;

// Runs with the lock held, and std::mutex is not recursive: nothing called from here may lead to
// another release callback on this thread, nor may a test hold the lock while it disposes of a
// node.
void RecordRelease(NodeRef node, void* custom) {
    std::lock_guard lock(gReleased.lock);
    gReleased.calls.emplace_back(node, custom);
    // The reference taken here is not kept anywhere; it belongs to the test that set
    // copyOnRelease, which has to dispose of it.
    if (gReleased.copyOnRelease == node) CopyNodeRef(node);
}

// Installs the callback for one test's scope. The callback and its record are shared by the whole
// process, so only one of these may exist at a time.
struct CallbackInstalled {
    CallbackInstalled() {
        std::lock_guard lock(gReleased.lock);
        gReleased.calls.clear();
        gReleased.copyOnRelease = nullptr;
        // Installed after the record is cleared, so that a test counts only its own releases.
        NodeSetCustomNodesCallBacks(RecordRelease, 1);
    }
    ~CallbackInstalled() { NodeSetCustomNodesCallBacks(nullptr, 1); }
    size_t count() {
        std::lock_guard lock(gReleased.lock);
        return gReleased.calls.size();
    }
};

TEST(NodeCustom, VirtualNodesKeepTheirNameFlagsAndValues) {
    Node v;
    ASSERT_EQ(NodeCreateNewVirtualNode(nullptr, "client node", kNodeIsContainer, 0, v.out()), kNodeNoErr);
    // Three bits are asked about and two come back: a virtual node made without the visible flag
    // does not report itself visible.
    EXPECT_EQ(Kinds(v, kNodeIsVirtual | kNodeIsContainer | kNodeIsVisible),
              kNodeIsVirtual | kNodeIsContainer);
    EXPECT_EQ(StringProperty(v, kNodePropertyDisplayName), "client node");
    EXPECT_EQ(GetNodeParent(v.get()), nullptr);
    EXPECT_EQ(NodeSetPropertyAsKFString(v.get(), kNodePropertyTypeIdentifier, QOSTR("a.type"), nullptr, 0),
              kNodeNoErr);
    EXPECT_EQ(StringProperty(v, kNodePropertyTypeIdentifier), "a.type");
    EXPECT_EQ(RemoveNodePropertyValue(v.get(), kNodePropertyTypeIdentifier), kNodeNoErr);
    // A removed value has to read as not found, which an empty string alone would not show, so the
    // status is checked instead of the text.
    OSStatus status = 0;
    StringProperty(v, kNodePropertyTypeIdentifier, &status);
    EXPECT_EQ(status, kNodePropertyNotFoundErr);
    EXPECT_EQ(NodeValidate(v.get()), kNodeNoErr);
    NodeIteratorRef it = nullptr;
    ASSERT_EQ(NodeNewIterator(v.get(), nullptr, 0, &it), kNodeNoErr);
    // A container without children answers null at once and already counts as fully populated, so
    // a caller need not wait for more.
    EXPECT_EQ(NodeIteratorFirst(it), nullptr);
    EXPECT_TRUE(NodeIteratorFullyPopulated(it));
    DisposeNodeIterator(it);
}

TEST(NodeCustom, TheReleaseCallbackRunsWhenTheLastReferenceGoes) {
    CallbackInstalled installed;
    int object = 0;
    // A raw reference instead of the Node wrapper, so that the test itself decides which disposal
    // is the last.
    NodeRef client = nullptr;
    ASSERT_EQ(NodeCreateNewVirtualNode(nullptr, "client node", 0, 0, &client), kNodeNoErr);
    ASSERT_EQ(NodeSetCustomNode(client, &object), kNodeNoErr);
    EXPECT_EQ(NodeGetCustomNode(client), &object);
    EXPECT_EQ(_NodeGetCustomNode(client), &object);
    // Handles held outside keep it; the last one's disposal calls back once, on this thread.
    NodeRef copy = CopyNodeRef(client);
    DisposeNode(client);
    EXPECT_EQ(installed.count(), 0u);
    DisposeNode(copy);
    ASSERT_EQ(installed.count(), 1u);
    // Both handles are disposed of by now; the value of copy is only compared, never handed back
    // to the layer.
    EXPECT_EQ(gReleased.calls[0].first, copy);
    EXPECT_EQ(gReleased.calls[0].second, &object);

    // A node without a custom node calls nothing; neither does a custom node detached first.
    NodeRef plain = nullptr;
    ASSERT_EQ(NodeCreateNewVirtualNode(nullptr, "plain", 0, 0, &plain), kNodeNoErr);
    DisposeNode(plain);
    NodeRef detached = nullptr;
    ASSERT_EQ(NodeCreateNewVirtualNode(nullptr, "detached", 0, 0, &detached), kNodeNoErr);
    NodeSetCustomNode(detached, &object);
    NodeSetCustomNode(detached, nullptr);
    DisposeNode(detached);
    // Still the one call made for the first node: plain and detached have added none.
    EXPECT_EQ(installed.count(), 1u);
}

TEST(NodeCustom, ACopyTakenDuringTheReleaseKeepsTheNodeWithoutItsCustomNode) {
    CallbackInstalled installed;
    int object = 0;
    NodeRef client = nullptr;
    ASSERT_EQ(NodeCreateNewVirtualNode(nullptr, "client node", 0, 0, &client), kNodeNoErr);
    NodeSetCustomNode(client, &object);
    {
        // The braces end the lock before DisposeNode, whose callback takes the same mutex on this
        // thread and would otherwise deadlock.
        std::lock_guard lock(gReleased.lock);
        gReleased.copyOnRelease = client;
    }
    // Drops the only reference the test holds. The callback takes a new one during the release,
    // and that one keeps the node alive for the checks below.
    DisposeNode(client);
    EXPECT_EQ(installed.count(), 1u);
    // The node lives on (the callback's copy) and is found without a custom node.
    EXPECT_EQ(NodeGetCustomNode(client), nullptr);
    // The temporary wrapper owns an extra copy and gives it back at the end of the statement,
    // leaving the callback's reference as the only one.
    EXPECT_EQ(StringProperty(Node(CopyNodeRef(client)), kNodePropertyDisplayName), "client node");
    {
        std::lock_guard lock(gReleased.lock);
        // Cleared so that a second callback, if one came, would not keep the node alive again but
        // would just show in the count.
        gReleased.copyOnRelease = nullptr;
    }
    DisposeNode(client); // the copy: freed now, without a second callback
    EXPECT_EQ(installed.count(), 1u);
}

TEST(NodeCustom, ReleasesOnManyThreadsCallBackOnceEachTsan) {
    CallbackInstalled installed;
    constexpr int kNodes = 200;
    std::vector<NodeRef> nodes(kNodes);
    // Left without values because only the addresses matter: each node gets a different custom
    // pointer.
    int objects[kNodes];
    for (int i = 0; i < kNodes; ++i) {
        NodeCreateNewVirtualNode(nullptr, "c", 0, 0, &nodes[i]);
        NodeSetCustomNode(nodes[i], &objects[i]);
        for (int k = 0; k < 3; ++k)
            CopyNodeRef(nodes[i]); // four references in all
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Every thread disposes of every node once: 4 threads times 200 nodes makes 800
            // disposals, matching four references for each node. Any of the threads may drop a
            // node's last one.
            for (NodeRef n : nodes)
                DisposeNode(n);
        });
    // The count is final only after all disposals are done, and the threads must end before the
    // callback is removed.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(installed.count(), size_t(kNodes));
}

TEST(NodeCustom, PropertyListsHoldValuesByCode) {
    NodePropertyListRef list = NodeNewPropertyList();
    uint8_t record[16];
    // Sixteen different values, 0 to 105, so a record that is shifted or cut short does not
    // compare equal.
    for (int i = 0; i < 16; ++i)
        record[i] = uint8_t(i * 7);
    EXPECT_EQ(NodePropertyListSetAsData(list, kNodePropertyIconPosition, record, 16), kNodeNoErr);
    EXPECT_EQ(NodePropertyListSetAsBool(list, kNodePropertyExtensionHidden, true), kNodeNoErr);
    EXPECT_EQ(NodePropertyListSetAsInt16(list, kNodePropertyLabel, 4), kNodeNoErr);
    EXPECT_EQ(NodePropertyListSetAsKFString(list, kNodePropertyComment, QOSTR("made with a list")),
              kNodeNoErr);
    EXPECT_EQ(NodePropertyListGetCount(list), 4u);

    uint8_t back[16] = {};
    uint32_t actual = 0;
    EXPECT_EQ(NodePropertyListGetAsData(list, kNodePropertyIconPosition, 16, &actual, back), kNodeNoErr);
    EXPECT_EQ(actual, 16u);
    EXPECT_EQ(std::memcmp(back, record, 16), 0);
    // Values are found by their exact code: this one was never set, although another position code
    // holds a record of the same size.
    EXPECT_EQ(NodePropertyListGetAsData(list, kNodePropertyCloudIconPosition, 16, &actual, back),
              kNodePropertyNotFoundErr);
    // A smaller buffer gets what fits, and the size of the whole.
    uint8_t small[4] = {};
    // A short buffer is not an error. With room for 4 bytes the call copies 4 and reports 16, so a
    // caller has to compare the reported size with its own to notice the cut.
    EXPECT_EQ(NodePropertyListGetAsData(list, kNodePropertyIconPosition, 4, &actual, small), kNodeNoErr);
    EXPECT_EQ(actual, 16u);
    EXPECT_EQ(small[3], record[3]);

    // A copy is independent.
    NodePropertyListRef copy = NodePropertyListCreateCopy(list);
    // Changed in the original only after the copy was made: the copy must go on answering 4, not
    // 6.
    NodePropertyListSetAsInt16(list, kNodePropertyLabel, 6);
    int16_t label = 0;
    EXPECT_EQ(NodePropertyListGetAsInt16(copy, kNodePropertyLabel, &label), kNodeNoErr);
    EXPECT_EQ(label, 4);

    // Applied to a new folder.
    rovantest::TempDir dir;
    Node folder = FromPath(dir.path());
    Node made;
    // Made from the copy, so the new folder's label is 4 although the original list now says 6.
    ASSERT_EQ(NodeCreateNewFolder(folder.get(), QOSTR("with values"), nullptr, copy, made.out()), kNodeNoErr);
    EXPECT_EQ(StringProperty(made, kNodePropertyComment), "made with a list");
    EXPECT_EQ(GetNodePropertyAsInt16(made.get(), kNodePropertyLabel, &label, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(label, 4);
    NodeRef items[1] = {made.get()};
    uint8_t position[16];
    // Icon positions are asked of the containing folder, with the items as an array; one item
    // fills one 16-byte record.
    ASSERT_EQ(_NodeGetSpatialDataBulk(folder.get(), kNodePropertyIconPosition, 1, items, position),
              kNodeNoErr);
    EXPECT_EQ(std::memcmp(position, record, 16), 0);
    NodeDisposePropertyList(copy);
    NodeDisposePropertyList(list);
    // Disposing of a null list has to be harmless.
    NodeDisposePropertyList(nullptr);
}

TEST(NodeCustom, TheContextAndTheOlderRecords) {
    EXPECT_EQ(NodeDSFeatures(), 1u);
    EXPECT_EQ(NodeContextOpen(), kNodeNoErr);
    rovantest::TempDir dir;
    // The space makes the name one that has to survive the way into a file URL and back.
    dir.file("x y", "");
    Node node = FromPath(dir / "x y");
    // A descriptor and an 80-byte record lead back to the same node.
    MEDesc desc;
    MEInitializeDesc(&desc);
    ASSERT_EQ(GetNodeAsAEDesc(node.get(), &desc), kNodeNoErr);
    EXPECT_EQ(desc.descriptorType, kMETypeFileURL);
    Node fromDesc;
    EXPECT_EQ(GetAEDescAsNode(&desc, fromDesc.out()), kNodeNoErr);
    // Nodes are compared by address: the way back must give the very node that is already in use,
    // not a second one for the same path.
    EXPECT_EQ(fromDesc.get(), node.get());
    MEDisposeDesc(&desc);
    FSRef ref;
    ASSERT_EQ(GetNodeAsFSRef(node.get(), &ref), kNodeNoErr);
    Node fromRef;
    EXPECT_EQ(GetFSRefAsNode(&ref, fromRef.out()), kNodeNoErr);
    EXPECT_EQ(fromRef.get(), node.get());
    FSRef junk;
    // A record filled with one repeated byte was not made by GetNodeAsFSRef and has to be refused
    // as a bad parameter, not turned into some node.
    std::memset(junk.hidden, 0x5A, sizeof junk.hidden);
    EXPECT_EQ(GetFSRefAsNode(&junk, fromRef.out()), kNodeParamErr);
    // The object form.
    QOAutoreleasePool pool;
    RVNode* object = RVNode::nodeFromNodeRef(node.get());
    EXPECT_EQ(object->nodeRef(), node.get());
    // Two calls for one node need only give equal objects; the test does not ask for the same
    // object.
    EXPECT_TRUE(object->isEqual(RVNode::nodeFromNodeRef(node.get())));
    EXPECT_EQ(RVNode::nodeFromNodeRef(nullptr), nullptr);
    // Standard folders come from the XDG folders of the (test) home.
    Node trash, docs;
    EXPECT_EQ(NodeFindFolder(0, kNodeFolderTrash, true, trash.out()), kNodeNoErr);
    EXPECT_EQ(FromPath(rovantest::TestHome() / ".local/share/Trash/files").get(), trash.get());
    EXPECT_EQ(NodeFindFolder(0, kNodeFolderDocuments, true, docs.out()), kNodeNoErr);
    EXPECT_EQ(FromPath(rovantest::TestHome() / "Documents").get(), docs.get());
    Node none;
    EXPECT_EQ(NodeFindFolder(0, 'none', false, none.out()), kNodeNotFoundErr);
    EXPECT_EQ(NodeCopySpecialFolder(kNodeSpecialFolderCloudLibraries, none.out(), nullptr, 0),
              kNodeUnimplementedErr);
    EXPECT_FALSE(none);
    // Items inside the trash say so.
    fs::path inTrash = rovantest::TestHome() / ".local/share/Trash/files/old";
    fs::create_directories(inTrash);
    EXPECT_EQ(Kinds(FromPath(inTrash), kNodeIsInsideTrash), kNodeIsInsideTrash);
    // The trash folder itself is not inside the trash; only what lies below it is.
    EXPECT_EQ(Kinds(trash, kNodeIsInsideTrash), 0u);
    // Removed because the test home's trash is not part of the temporary folder and would keep the
    // item after the test.
    fs::remove(inTrash);
}

TEST(NodeCustom, MountTableLines) {
    // Mount table text as Linux gives it. Some lines have a "shared:" field before the lone dash
    // and some do not, so the file system type cannot be found by counting fields from the start.
    // The octal \040 stands for a space in a mount point.
    const char* table =
        "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "30 22 0:5 / /proc rw,nosuid - proc proc rw\n"
        "40 22 8:17 / /media/ann/USB\\040STICK rw,nosuid shared:9 - vfat /dev/sdb1 rw,uid=1000\n"
        "41 22 0:60 / /mnt/share rw - cifs //server/share rw\n"
        "42 22 7:0 / /run/media/ann/Image ro - iso9660 /dev/loop0 ro\n"
        "43 22 0:61 / /home/ann/remote rw - fuse.sshfs ann@host: rw\n"
        "44 22 0:62 / /tmp rw - tmpfs tmpfs rw\n"
        "broken line\n";
    const std::vector<ns::Volume> v = ns::ParseMountInfo(table);
    // Eight lines give seven volumes: the broken one is skipped without losing those before it.
    ASSERT_EQ(v.size(), 7u);
    struct Expect {
        const char* mountPoint;
        bool listed;
        VolumeAttributes attributes;
    };
    // In the order of the table, since the loop pairs them by index. The proc and tmpfs mounts are
    // local but not listed; the cifs and sshfs mounts are listed but neither local nor
    // synchronous; the iso9660 image on a loop device, mounted "ro", is also read-only and a disk
    // image.
    const Expect expected[] = {
        {"/", true, kVolumeIsLocal | kVolumeIsSynchronous | kVolumeIsUIVisible},
        {"/proc", false, kVolumeIsLocal | kVolumeIsSynchronous},
        {"/media/ann/USB STICK", true, kVolumeIsLocal | kVolumeIsSynchronous | kVolumeIsUIVisible},
        {"/mnt/share", true, kVolumeIsUIVisible},
        {"/run/media/ann/Image", true,
         kVolumeIsLocal | kVolumeIsSynchronous | kVolumeIsUIVisible | kVolumeIsReadOnly | kVolumeIsDiskImage},
        {"/home/ann/remote", true, kVolumeIsUIVisible},
        {"/tmp", false, kVolumeIsLocal | kVolumeIsSynchronous},
    };
    for (size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(v[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(v[i].listed, expected[i].listed);
        EXPECT_EQ(v[i].attributes, expected[i].attributes);
        // Every listed volume can be unmounted except the first row, the root file system.
        EXPECT_EQ(v[i].unmountable, expected[i].listed && i != 0);
    }
    // Device numbers come from the "8:17" field of the USB line.
    EXPECT_EQ(v[2].devMajor, 8u);
    EXPECT_EQ(v[2].devMinor, 17u);
    // A mount point mounted over again: the last mount there is the one reachable.
    const std::vector<ns::Volume> stacked =
        ns::ParseMountInfo("1 0 8:1 / /mnt/x rw - ext4 /dev/a rw\n2 0 8:2 / /mnt/x ro - ext4 /dev/b ro\n");
    // Both lines name /mnt/x, so one volume is left, and its source must be that of the second
    // line.
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_EQ(stacked[0].source, "/dev/b");
}

} // namespace
