// The sidebar containers of the node layer: the six special folders, the requests that edit them
// (find, create at an index, remove, move, property writes) with their events, the items as
// aliases of their targets, the iterators' populated state, outside changes posted by a store,
// and a store that refuses a request.
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOString.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace sidebarcontainertest {

using namespace nstest;
using rovantest::TempDir;

namespace {

// Callers that pass no status go by the node alone; the ones that test the lookup itself pass a
// pointer and check the two apart.
Node Special(OSType code, OSStatus* status = nullptr) {
    Node n;
    const OSStatus s = NodeCopySpecialFolder(code, n.out(), nullptr, 0);
    if (status) *status = s;
    return n;
}

// The container of `code`, scripted for the test and given back to its store after.
struct Scripted {
    explicit Scripted(OSType c) : code(c) {
        // The switch comes before the lookup, so the node held is the one the code answers while
        // it is scripted.
        ns::UseScriptedSidebarContainerForTesting(code, true);
        container = Special(code);
    }
    // Runs on an early return from a failed ASSERT too, so the next test does not inherit a
    // scripted container. The member node is released only after this body.
    ~Scripted() { ns::UseScriptedSidebarContainerForTesting(code, false); }
    OSType code;
    Node container;
};

// The refs returned are borrowed: nothing here takes a reference, so a test that needs a child
// later wraps it with CopyNodeRef. If no iterator can be made the list is empty and both outputs
// stay as they were, which is why callers start them at the value they do not expect.
std::vector<NodeRef> Children(const Node& folder, bool* populated = nullptr, size_t* size = nullptr) {
    std::vector<NodeRef> out;
    NodeIteratorRef it = nullptr;
    if (NodeNewIterator(folder.get(), nullptr, 0, &it) != kNodeNoErr) return out;
    for (NodeRef child = NodeIteratorFirst(it); child; child = NodeIteratorNext(it))
        out.push_back(child);
    // Both are questions to the live iterator, so they come before it is disposed.
    if (populated) *populated = NodeIteratorFullyPopulated(it);
    if (size) *size = NodeIteratorSize(it);
    DisposeNodeIterator(it);
    return out;
}

// An index of 0 is the front and -1 the end. The request lives for this one call; the property
// list stays the caller's to dispose.
Node Add(const Node& container, const Node& target, int32_t index, OSStatus* status = nullptr,
         NodePropertyListRef properties = nullptr) {
    Node child;
    NodeRequestRef request = NodeCreateNewRequest(0);
    const OSStatus s = NodeCreateNewVirtualChildAtIndexWithProperties(container.get(), target.get(), index,
                                                                      properties, child.out(), request, 0);
    NodeDisposeRequest(request);
    if (status) *status = s;
    return child;
}

// Forgets what was posted so far (the queued events too).
void Forget(Recorder& r) {
    // Draining brings the queued events into the recorder and clearing then drops them; the other
    // way round they would be counted against the next step.
    r.Drain();
    r.clear();
}

// A false result alone does not tell a false value from a property the node lacks; the status
// does.
bool BoolProperty(const Node& n, OSType code, OSStatus* status = nullptr) {
    bool v = false;
    const OSStatus s = NodeGetPropertyAsBool(n.get(), code, &v, nullptr, 0);
    if (status) *status = s;
    return v;
}

// The spec takes no reference, so the target's Node must outlive its use. An empty Node makes an
// item without a target, known by its key.
ns::SidebarItemSpec Spec(const Node& target, std::string key = {}, std::string name = {}) {
    ns::SidebarItemSpec s;
    s.target = target.get();
    s.key = std::move(key);
    s.name = std::move(name);
    return s;
}

} // namespace

TEST(NodeSidebarContainers, TheSixSpecialFoldersAreContainersForTheProcess) {
    for (OSType code :
         {kNodeSpecialFolderFavorites, kNodeSpecialFolderVolumes, kNodeSpecialFolderTags,
          kNodeSpecialFolderAllTags, kNodeSpecialFolderCloudDrive, kNodeSpecialFolderFileProviders}) {
        OSStatus status = -1;
        Node c = Special(code, &status);
        ASSERT_EQ(status, kNodeNoErr);
        ASSERT_TRUE(c);
        const NodeKindFlags want = kNodeIsVirtual | kNodeIsContainer;
        // Comparing with the whole mask asks for both bits; a test for non-zero would pass with
        // one.
        EXPECT_EQ(Kinds(c, want), want);
        // c still holds its reference, so an equal pointer is the same node and not a new one at a
        // reused address.
        EXPECT_EQ(Special(code).get(), c.get()) << "one container for the process";
        EXPECT_TRUE(ns::IsSidebarContainer(c.get()));
    }
    // Nothing fills the cloud containers here: empty, and complete at once.
    for (OSType code : {kNodeSpecialFolderCloudDrive, kNodeSpecialFolderFileProviders}) {
        // Starts false, so the true expected below has to come from the iterator.
        bool populated = false;
        EXPECT_TRUE(Children(Special(code), &populated).empty());
        EXPECT_TRUE(populated);
    }
}

TEST(NodeSidebarContainers, RequestsAddFindMoveAndRemoveItemsWithTheirEvents) {
    TempDir dir;
    const Node a = FromPath(dir.dir("a")), b = FromPath(dir.dir("b")), c = FromPath(dir.dir("c"));
    Scripted favs(kNodeSpecialFolderFavorites);
    Recorder rec;
    ASSERT_EQ(rec.Register(favs.container, kNodeNotifyChildren), kNodeNoErr);

    OSStatus status = -1;
    const Node ia = Add(favs.container, a, -1, &status);
    ASSERT_EQ(status, kNodeNoErr);
    const Node ib = Add(favs.container, b, 0);
    const Node ic = Add(favs.container, c, 7); // past the end: the end
    ASSERT_TRUE(ia && ib && ic);
    // Step by step: -1 on the empty list gives [a], 0 puts b before it for [b, a], and 7 lies
    // beyond those two items, so c goes last: [b, a, c].
    EXPECT_EQ(Children(favs.container), (std::vector<NodeRef>{ib.get(), ia.get(), ic.get()}));
    EXPECT_EQ(rec.count(kNodeEventChildAdded), 3);
    EXPECT_EQ(rec.count(kNodeEventChildAdded, ib.get()), 1);
    // Three requests give three list updates: separate adds are not merged into one.
    EXPECT_EQ(rec.count(kNodeEventChildListUpdated), 3);

    // Items are aliases of their targets, named by them.
    EXPECT_EQ(AliasTargetOf(ib).get(), b.get());
    EXPECT_EQ(StringProperty(ib, kNodePropertyDisplayName), "b");
    EXPECT_EQ(Kinds(ib, kNodeIsAlias | kNodeIsVirtual), kNodeIsAlias | kNodeIsVirtual);

    // Finding: by target, by the item itself; none gives -8056; a second item refused.
    Node found;
    EXPECT_EQ(NodeFindVirtualChild(favs.container.get(), a.get(), found.out()), kNodeNoErr);
    EXPECT_EQ(found.get(), ia.get());
    EXPECT_EQ(NodeFindVirtualChild(favs.container.get(), ia.get(), found.out()), kNodeNoErr);
    EXPECT_EQ(found.get(), ia.get());
    const Node d = FromPath(dir.dir("d"));
    EXPECT_EQ(NodeFindVirtualChild(favs.container.get(), d.get(), found.out()), kNodeNoVirtualChildErr);
    // found held ia from the lookup before, so this also shows that a miss does not leave the
    // former answer in place.
    EXPECT_FALSE(found);
    Add(favs.container, a, -1, &status);
    EXPECT_EQ(status, kNodeDuplicateNameErr);
    EXPECT_EQ(Children(favs.container).size(), 3u);

    // Moving: one list update; a move to where it is posts nothing.
    Forget(rec);
    // From [b, a, c], index 0 gives [c, b, a] and -1 gives [b, a, c] again. The second -1 finds c
    // already last, so three calls make two list updates.
    ASSERT_EQ(NodeSetVirtualNodeIndex(ic.get(), 0), kNodeNoErr);
    EXPECT_EQ(Children(favs.container), (std::vector<NodeRef>{ic.get(), ib.get(), ia.get()}));
    ASSERT_EQ(NodeSetVirtualNodeIndex(ic.get(), -1), kNodeNoErr);
    EXPECT_EQ(Children(favs.container), (std::vector<NodeRef>{ib.get(), ia.get(), ic.get()}));
    ASSERT_EQ(NodeSetVirtualNodeIndex(ic.get(), -1), kNodeNoErr);
    EXPECT_EQ(rec.count(kNodeEventChildListUpdated), 2);
    // A move is not a removal followed by an addition, so observers can keep what they hold for
    // the item.
    EXPECT_EQ(rec.count(kNodeEventChildAdded) + rec.count(kNodeEventChildDeleted), 0);

    // Removing: kind 4 and 20 once; the removed node no longer reaches its target.
    Forget(rec);
    ASSERT_EQ(NodeRemoveVirtualNode(ia.get()), kNodeNoErr);
    EXPECT_EQ(Children(favs.container), (std::vector<NodeRef>{ib.get(), ic.get()}));
    EXPECT_EQ(rec.count(kNodeEventChildDeleted, ia.get()), 1);
    EXPECT_EQ(rec.count(kNodeEventChildListUpdated), 1);
    // The test's own reference keeps the node alive after it left the list, so later requests on
    // it are answered with a status.
    EXPECT_EQ(NodeRemoveVirtualNode(ia.get()), kNodeNoVirtualChildErr);
    EXPECT_EQ(NodeSetVirtualNodeIndex(ia.get(), 0), kNodeNoVirtualChildErr);
    AliasTargetOf(ia, &status);
    // A removed item lacks the target property altogether; an item still listed that has no file
    // answers kNodeNotFoundErr instead.
    EXPECT_EQ(status, kNodePropertyNotFoundErr);

    // Bad requests.
    EXPECT_EQ(NodeSetVirtualNodeIndex(ib.get(), -2), kNodeParamErr);
    Add(favs.container, Node(), -1, &status);
    EXPECT_EQ(status, kNodeParamErr) << "neither a target nor a 'kind'";
    Add(FromPath(dir.path()), a, -1, &status);
    EXPECT_EQ(status, kNodeParamErr) << "not a sidebar container";
}

TEST(NodeSidebarContainers, PropertyWritesAndItemsThatAreNoFiles) {
    TempDir dir;
    const Node a = FromPath(dir.dir("a"));
    Scripted favs(kNodeSpecialFolderFavorites);
    Recorder rec;
    ASSERT_EQ(rec.Register(favs.container, kNodeNotifyChildren), kNodeNoErr);

    // An item with properties, and one for a well-known place by its URL alone.
    NodePropertyListRef list = NodeNewPropertyList();
    NodePropertyListSetAsBool(list, 'icap', true);
    // The list is disposed right after the item is made, and 'icap' is still read from the item
    // below: the item does not depend on the caller's list.
    const Node ia = Add(favs.container, a, -1, nullptr, list);
    NodeDisposePropertyList(list);
    list = NodeNewPropertyList();
    QOString* url = QOString::newWithUTF8String("x-rovan-place:recents");
    QOString* name = QOString::newWithUTF8String("Recents");
    NodePropertyListSetAsKFString(list, kNodePropertyKind, url);
    NodePropertyListSetAsKFString(list, kNodePropertyName, name);
    // The strings are released before the list is used, so the list has to keep what it was given
    // until the item is made.
    url->release();
    name->release();
    OSStatus status = -1;
    // With no target, the kind in the list is what makes this request acceptable; the same call
    // without properties is a kNodeParamErr.
    const Node place = Add(favs.container, Node(), 0, &status, list);
    NodeDisposePropertyList(list);
    ASSERT_EQ(status, kNodeNoErr);
    EXPECT_EQ(StringProperty(place, kNodePropertyDisplayName), "Recents");
    EXPECT_EQ(StringProperty(place, kNodePropertyKind), "x-rovan-place:recents");
    AliasTargetOf(place, &status);
    EXPECT_EQ(status, kNodeNotFoundErr) << "no file to reach";
    EXPECT_TRUE(BoolProperty(ia, 'icap'));
    // Never set on this item: the absence is reported, not passed off as false.
    BoolProperty(ia, 'icld', &status);
    EXPECT_EQ(status, kNodePropertyNotFoundErr);

    // A write posts kind 2 for the item and kind 6 for the container with the code, once; the
    // same value again posts nothing.
    Recorder own;
    // Registered after the item was made, so this recorder starts with nothing to forget; rec has
    // heard both additions and is cleared next.
    ASSERT_EQ(own.Register(ia, kNodeNotifyNode), kNodeNoErr);
    Forget(rec);
    ASSERT_EQ(NodeSetPropertyAsBool(ia.get(), kNodePropertyIconViewVisible, true, nullptr, 0), kNodeNoErr);
    EXPECT_TRUE(BoolProperty(ia, kNodePropertyIconViewVisible));
    EXPECT_EQ(rec.count(kNodeEventChildChanged, ia.get(), kNodePropertyIconViewVisible), 1);
    EXPECT_EQ(own.count(kNodeEventChanged, ia.get(), kNodePropertyIconViewVisible), 1);
    ASSERT_EQ(NodeSetPropertyAsBool(ia.get(), kNodePropertyIconViewVisible, true, nullptr, 0), kNodeNoErr);
    // Counted over all children and properties, so a second event under another code would show
    // here too.
    EXPECT_EQ(rec.count(kNodeEventChildChanged), 1);
    EXPECT_EQ(rec.count(kNodeEventChildListUpdated), 0) << "a property is no change of the list";
}

TEST(NodeSidebarContainers, OutsideChangesKeepTheItemsAndPostOnlyWhatChanged) {
    TempDir dir;
    const Node a = FromPath(dir.dir("a")), b = FromPath(dir.dir("b"));
    Scripted vols(kNodeSpecialFolderVolumes);
    Recorder rec;
    ASSERT_EQ(rec.Register(vols.container, kNodeNotifyChildren), kNodeNoErr);

    ns::SidebarItemSpec stick = Spec(Node(), "file:///media/stick/", "");
    ns::ReplaceSidebarItems(vols.container.get(), {Spec(a), stick});
    std::vector<NodeRef> first = Children(vols.container);
    ASSERT_EQ(first.size(), 2u);
    // Own references, because these two nodes are compared with the children after later
    // replacements, when the refs in first might no longer be held by anyone.
    const Node ia(CopyNodeRef(first[0])), is(CopyNodeRef(first[1]));
    EXPECT_EQ(StringProperty(is, kNodePropertyDisplayName), "stick") << "named by its last component";
    EXPECT_EQ(rec.count(kNodeEventChildAdded), 2);
    // Unlike single add requests, one replacement posts one list update however many items it
    // brings.
    EXPECT_EQ(rec.count(kNodeEventChildListUpdated), 1);

    // The same list again: nothing.
    Forget(rec);
    ns::ReplaceSidebarItems(vols.container.get(), {Spec(a), stick});
    // The comma drains the queue before the list is looked at; the inner parentheses keep the
    // macro from taking the two expressions as two arguments.
    EXPECT_TRUE((rec.Drain(), rec.events().empty()));

    // Reordered, one renamed, one added, the stick's mount there now: the same nodes, each change
    // once.
    ns::SidebarItemSpec mounted = stick;
    // Only the target differs from the earlier spec. The key is the same, and the item keeps its
    // node though its target went from none to b.
    mounted.target = b.get();
    // Here the key is empty in both specs and the target is what stays the same, so the new name
    // lands on the existing node.
    ns::SidebarItemSpec renamed = Spec(a, "", "Work");
    ns::ReplaceSidebarItems(vols.container.get(), {mounted, renamed});
    EXPECT_EQ(Children(vols.container), (std::vector<NodeRef>{is.get(), ia.get()}));
    EXPECT_EQ(AliasTargetOf(is).get(), b.get());
    EXPECT_EQ(StringProperty(ia, kNodePropertyDisplayName), "Work");
    EXPECT_EQ(rec.count(kNodeEventChildChanged, ia.get(), kNodePropertyName), 1);
    EXPECT_EQ(rec.count(kNodeEventChildListUpdated), 1);
    EXPECT_EQ(rec.count(kNodeEventChildAdded) + rec.count(kNodeEventChildDeleted), 0);

    // One goes: kind 4 for it alone.
    Forget(rec);
    // The list given is the whole content: the stick goes because it is left out, and the
    // unchanged item posts nothing.
    ns::ReplaceSidebarItems(vols.container.get(), {renamed});
    EXPECT_EQ(rec.count(kNodeEventChildDeleted, is.get()), 1);
    EXPECT_EQ(rec.count(kNodeEventChildDeleted), 1);
    EXPECT_EQ(rec.count(kNodeEventChildListUpdated), 1);
}

TEST(NodeSidebarContainers, AnIteratorIsFullyPopulatedOnceTheStoreSaysSo) {
    // A store that fills its container from another thread, later.
    struct LateStore : ns::SidebarBackingStore {
        NodeRef target = nullptr;
        std::thread filler;
        // Does not mark the container populated, so it stays incomplete until the filler thread
        // does so.
        void Attach(NodeRef) override {}
        void Fill(NodeRef container) {
            // The thread uses this store and its borrowed target, so both must stay in place until
            // filler is joined.
            filler = std::thread([this, container] {
                ns::SidebarItemSpec s;
                s.target = target;
                // Items first, then the mark: whoever hears the completion finds the list already
                // filled.
                ns::ReplaceSidebarItems(container, {s});
                ns::SetSidebarPopulated(container);
            });
        }
    } store;
    TempDir dir;
    const Node a = FromPath(dir.dir("a"));
    store.target = a.get();
    // The store is set before the container is handed to it, and the node is looked up after both.
    ns::SetSidebarBackingStore(kNodeSpecialFolderFileProviders, &store);
    ns::UseScriptedSidebarContainerForTesting(kNodeSpecialFolderFileProviders, false);
    const Node fppr = Special(kNodeSpecialFolderFileProviders);
    Recorder rec;
    // Registered before the store fills, so the completion cannot be posted unheard.
    ASSERT_EQ(rec.Register(fppr, kNodeNotifyChildren), kNodeNoErr);

    bool populated = true;
    size_t size = 9;
    EXPECT_TRUE(Children(fppr, &populated, &size).empty());
    EXPECT_FALSE(populated);
    EXPECT_EQ(size, 0u);
    store.Fill(fppr.get());
    // Must not return early on failure: destroying a std::thread that was not joined ends the
    // process.
    EXPECT_TRUE(rec.WaitFor(kNodeEventOpenSyncCompleted, fppr.get(), nullptr));
    store.filler.join();
    EXPECT_EQ(Children(fppr, &populated, &size).size(), 1u);
    EXPECT_TRUE(populated);
    EXPECT_EQ(size, 1u);
    ns::SetSidebarPopulated(fppr.get());
    EXPECT_EQ(rec.count(kNodeEventOpenSyncCompleted), 1) << "once";

    // The store is a local of this test, so the layer has to let go of it before it is destroyed.
    ns::SetSidebarBackingStore(kNodeSpecialFolderFileProviders, nullptr);
    ns::UseScriptedSidebarContainerForTesting(kNodeSpecialFolderFileProviders, false);
}

TEST(NodeSidebarContainers, AStoreIsAskedBeforeAndToldAfterEachRequest) {
    struct Store : ns::SidebarBackingStore {
        std::vector<std::string> told;
        // Zero lets requests through; another value becomes the result of the request.
        OSStatus refuse = 0;
        void Attach(NodeRef container) override { ns::SetSidebarPopulated(container); }
        // The request can be changed here before it is applied: an addition without a name gets
        // one, and a name already given is kept.
        OSStatus WillApply(ns::SidebarRequest& r) override {
            if (r.kind == ns::SidebarRequest::kAdd && r.addition.name.empty())
                r.addition.name = "Named by the store";
            return refuse;
        }
        // For an addition the item exists by now, hence "0 item" in the log and not "0 none".
        void DidApply(const ns::SidebarRequest& r, OSStatus) override {
            told.push_back(std::to_string(int(r.kind)) + (r.item ? " item" : " none") +
                           (r.kind == ns::SidebarRequest::kSetProperty ? " " + std::to_string(r.code) : ""));
        }
    } store;
    ns::SetSidebarBackingStore(kNodeSpecialFolderCloudDrive, &store);
    ns::UseScriptedSidebarContainerForTesting(kNodeSpecialFolderCloudDrive, false);
    TempDir dir;
    const Node a = FromPath(dir.dir("a"));
    const Node cldd = Special(kNodeSpecialFolderCloudDrive);
    Recorder rec;
    ASSERT_EQ(rec.Register(cldd, kNodeNotifyChildren), kNodeNoErr);

    const Node item = Add(cldd, a, -1);
    ASSERT_TRUE(item);
    // Without the store's name the item would be shown as "a", after its target.
    EXPECT_EQ(StringProperty(item, kNodePropertyDisplayName), "Named by the store");
    ASSERT_EQ(NodeSetPropertyAsBool(item.get(), 'ivsb', true, nullptr, 0), kNodeNoErr);

    // A refused request changes nothing and posts nothing.
    store.refuse = kNodeWritePermissionErr;
    Forget(rec);
    EXPECT_EQ(NodeRemoveVirtualNode(item.get()), kNodeWritePermissionErr);
    EXPECT_EQ(NodeSetPropertyAsBool(item.get(), 'ivsb', false, nullptr, 0), kNodeWritePermissionErr);
    // Still the true written before the refusal.
    EXPECT_TRUE(BoolProperty(item, 'ivsb'));
    EXPECT_EQ(Children(cldd).size(), 1u);
    EXPECT_TRUE((rec.Drain(), rec.events().empty()));
    // Four requests, two entries: the refused removal and write are not told. The first character
    // of 'ivsb' is below 0x80, so the code prints the same digits as a signed int.
    EXPECT_EQ(store.told, (std::vector<std::string>{"0 item", "3 item " + std::to_string(int('ivsb'))}));

    ns::SetSidebarBackingStore(kNodeSpecialFolderCloudDrive, nullptr);
    ns::UseScriptedSidebarContainerForTesting(kNodeSpecialFolderCloudDrive, false);
}

} // namespace sidebarcontainertest
