// Queries as nodes: a query node leads to its hits container, which announces each gathering
// (started, then completed) and a cancellation; the query node hands out its query; nodes that
// are no query or no hit say so.
#include "Platform/Metadata/MDQueries.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/KFCollections.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

using namespace nstest;

namespace {

const NodeQueryBatching kBatching{{100, 500, 1000000, 800, 25, 300}};

Node NewQueryNode(const char* query, uint32_t options = 2) {
    const std::u16string name = u"blank";
    NodeRef made = nullptr;
    EXPECT_EQ(_NodeCreateNewVirtualQueryNodePlus(name.data(), name.size(),
                                                 QOString::stringWithUTF8String(query), nullptr, nullptr,
                                                 &kBatching, INT64_MAX, options, &made),
              kNodeNoErr);
    return Node(made);
}

Node HitsContainer(const Node& query) {
    NodeRef container = nullptr;
    EXPECT_EQ(NodeFollowAlias(query.get(), 1, &container), kNodeNoErr);
    return Node(container);
}

TEST(NodeQuery, AQueryNodeLeadsToOneHitsContainerThatAnnouncesEachGathering) {
    QOAutoreleasePool pool;
    Node query = NewQueryNode("false");
    ASSERT_TRUE(query.get());
    EXPECT_EQ(Kinds(query, kNodeIsQuery | kNodeIsVirtual | kNodeIsContainer),
              kNodeIsQuery | kNodeIsVirtual | kNodeIsContainer);
    Node container = HitsContainer(query);
    ASSERT_TRUE(container.get());
    EXPECT_EQ(HitsContainer(query).get(), container.get());
    EXPECT_EQ(Kinds(container, kNodeIsQuery | kNodeIsContainer), kNodeIsContainer);

    Recorder recorder;
    ASSERT_EQ(recorder.Register(container, kNodeNotifyNode | kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(_NodeSetVirtualQueryPlus(query.get(), QOSTR("kMDItemFSName = \"nothing-here*\""), nullptr,
                                       nullptr, &kBatching, INT64_MAX, 2),
              kNodeNoErr);
    ASSERT_TRUE(recorder.WaitFor(kNodeEventOpenSyncCompleted, container.get(), container.get()));
    // Started before completed, once each.
    int started = 0, completed = 0;
    for (const Recorded& r : recorder.events()) {
        if (r.kind == kNodeEventOpenSyncStarted) {
            EXPECT_EQ(completed, 0);
            ++started;
        }
        if (r.kind == kNodeEventOpenSyncCompleted) ++completed;
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(completed, 1);

    // The query node hands out the query it runs now.
    KFTypeRef object = nullptr;
    ASSERT_EQ(NodeCopyMDQueryRef(query.get(), &object), kNodeNoErr);
    ASSERT_NE(object, nullptr);
    auto* running = reinterpret_cast<MDQueryRef>(const_cast<QOObject*>(object));
    EXPECT_TRUE(KFEqual(MDQueryGetQueryString(running), QOSTR("kMDItemFSName = \"nothing-here*\"")));
    KFRelease(object);

    // Holding results back and letting them go; cancelling announces the stop.
    EXPECT_EQ(_NodeDisableQueryResults(query.get()), kNodeNoErr);
    EXPECT_EQ(_NodeEnableQueryResults(query.get()), kNodeNoErr);
    EXPECT_EQ(_NodeEnableQueryResults(query.get()), kNodeNoErr); // unmatched: nothing to undo
    ASSERT_EQ(NodeCancelQuery(query.get()), kNodeNoErr);
    EXPECT_TRUE(recorder.WaitFor(kNodeEventQueryStopped, container.get(), container.get()));
    // A cancelled query is no longer handed out.
    EXPECT_EQ(NodeCopyMDQueryRef(query.get(), &object), kNodePropertyNotFoundErr);
    EXPECT_TRUE(recorder.Unregister(container, kNodeNotifyNode | kNodeNotifyChildren) == kNodeNoErr);
    rovantest::DrainMainRunLoop();
}

TEST(NodeQuery, NodesThatAreNoQueryOrNoHitSaySo) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.file("plain.txt", "x");
    Node file = FromPath(dir / "plain.txt");
    NodeRef virtualNode = nullptr;
    ASSERT_EQ(NodeCreateNewVirtualNode(nullptr, "plain", 0, 0, &virtualNode), kNodeNoErr);
    Node plain(virtualNode);
    for (const Node* n : {&file, &plain}) {
        EXPECT_EQ(
            _NodeSetVirtualQueryPlus(n->get(), QOSTR("true"), nullptr, nullptr, &kBatching, INT64_MAX, 2),
            kNodeParamErr);
        EXPECT_EQ(NodeCancelQuery(n->get()), kNodeParamErr);
        KFTypeRef value = nullptr;
        EXPECT_EQ(NodeCopyMDQueryRef(n->get(), &value), kNodePropertyNotFoundErr);
        EXPECT_EQ(NodeCopyMDAttributeForHit(n->get(), QOSTR("kMDItemDisplayName"), &value), kNodeNotAHitErr);
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(Kinds(*n, kNodeIsSearchHit), 0u);
    }
    NodeRef nothing = nullptr;
    EXPECT_NE(NodeFollowAlias(plain.get(), 1, &nothing), kNodeNoErr);
    EXPECT_EQ(nothing, nullptr);
    NodeRef made = nullptr;
    EXPECT_EQ(_NodeCreateNewVirtualQueryNodePlus(u"x", 1, nullptr, nullptr, nullptr, &kBatching, INT64_MAX, 2,
                                                 &made),
              kNodeParamErr);
    EXPECT_EQ(made, nullptr);
}

// Hits stand for their items: listed by the hits container, each its child as the library
// reports it, with the item's kinds plus kNodeIsSearchHit, leading back to the item and answering
// the values fetched with it. A file created, then deleted by another program while the query runs
// is announced once each.
TEST(NodeQuery, HitsStandForTheirItemsAndFollowTheFolder) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    for (const char* name : {"match-1.txt", "match-2.txt", "other.txt"})
        dir.file(name, "x");
    dir.dir("match-folder");
    const std::u16string name = u"Matches";
    KFMutableArrayRef scopes = KFArrayCreateMutable(1);
    KFArrayAppendValue(scopes, QOString::stringWithUTF8String(dir.path().c_str()));
    KFMutableArrayRef values = KFArrayCreateMutable(1);
    KFArrayAppendValue(values, QOSTR("kMDItemDisplayName"));
    NodeRef made = nullptr;
    ASSERT_EQ(_NodeCreateNewVirtualQueryNodePlus(name.data(), name.size(),
                                                 QOSTR("kMDItemFileName = \"match*\""), values, scopes,
                                                 &kBatching, INT64_MAX, 2, &made),
              kNodeNoErr);
    Node query(made);
    KFRelease(scopes);
    KFRelease(values);
    Node container = HitsContainer(query);
    Recorder recorder;
    ASSERT_EQ(recorder.Register(container, kNodeNotifyNode | kNodeNotifyChildren), kNodeNoErr);
    ASSERT_TRUE(recorder.WaitFor(kNodeEventOpenSyncCompleted, container.get(), container.get()));

    auto hitNames = [&container] {
        std::set<std::string> names;
        NodeIteratorRef it = nullptr;
        EXPECT_EQ(NodeNewIterator(container.get(), nullptr, 0, &it), kNodeNoErr);
        for (NodeRef child = NodeIteratorFirst(it); child; child = NodeIteratorNext(it)) {
            Node hit(CopyNodeRef(child));
            EXPECT_EQ(GetNodeParent(hit.get()), container.get());
            EXPECT_EQ(Kinds(hit, kNodeIsSearchHit), kNodeIsSearchHit);
            NodeRef original = nullptr;
            EXPECT_EQ(NodeGetOriginal(hit.get(), 0, &original), kNodeNoErr);
            Node item(original);
            EXPECT_EQ(Kinds(item, kNodeIsSearchHit), 0u);
            EXPECT_EQ(Kinds(hit, kNodeIsFolder), Kinds(item, kNodeIsFolder));
            EXPECT_EQ(StringProperty(hit, kNodePropertyName), StringProperty(item, kNodePropertyName));
            KFTypeRef value = nullptr;
            EXPECT_EQ(NodeCopyMDAttributeForHit(hit.get(), QOSTR("kMDItemDisplayName"), &value), kNodeNoErr);
            EXPECT_TRUE(value && KFEqual(value, QOString::stringWithUTF8String(
                                                    StringProperty(item, kNodePropertyName).c_str())));
            if (value) KFRelease(value);
            EXPECT_EQ(NodeCopyMDAttributeForHit(hit.get(), QOSTR("kMDItemFSSize"), &value), kNodeNotAHitErr);
            KFTypeRef itemRef = nullptr;
            EXPECT_EQ(NodeCopyMDItemRef(hit.get(), &itemRef), kNodeNoErr);
            if (itemRef) KFRelease(itemRef);
            names.insert(StringProperty(item, kNodePropertyName));
        }
        DisposeNodeIterator(it);
        return names;
    };
    EXPECT_EQ(hitNames(), (std::set<std::string>{"match-1.txt", "match-2.txt", "match-folder"}));

    // Another program adds a matching file, then deletes it: one addition, one removal.
    recorder.clear();
    { std::ofstream(dir / "match-3.txt") << "y"; }
    auto count = [&recorder](NodeEventKind kind) {
        recorder.Drain();
        int n = 0;
        for (const Recorded& r : recorder.events())
            n += r.kind == kind;
        return n;
    };
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return count(kNodeEventChildAdded) >= 1; }, 30));
    EXPECT_EQ(hitNames().count("match-3.txt"), 1u);
    std::filesystem::remove(dir / "match-3.txt");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return count(kNodeEventChildDeleted) >= 1; }, 30));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(count(kNodeEventChildAdded), 1);
    EXPECT_EQ(count(kNodeEventChildDeleted), 1);
    EXPECT_EQ(hitNames(), (std::set<std::string>{"match-1.txt", "match-2.txt", "match-folder"}));
    recorder.Unregister(container, kNodeNotifyNode | kNodeNotifyChildren);
}

// Setting a query again while the first one still gathers: the hits container is emptied once
// and then holds only the second query's hits; none of the first one's arrives after it, and the
// second's are the matches a walk of the folder lists.
TEST(NodeQuery, AQuerySetAgainWhileGatheringKeepsNoHitOfTheOldOne) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    std::set<std::string> wanted;
    for (int f = 0; f < 20; ++f)
        for (int i = 0; i < 100; ++i) {
            const std::string name = (i % 10 == 0 ? "old-" : i % 10 == 5 ? "new-" : "x-") + std::to_string(f) +
                                     "-" + std::to_string(i);
            dir.file("f" + std::to_string(f) + "/" + name, "");
            if (name.rfind("new-", 0) == 0) wanted.insert(name);
        }
    KFMutableArrayRef scopes = KFArrayCreateMutable(1);
    KFArrayAppendValue(scopes, QOString::stringWithUTF8String(dir.path().c_str()));
    const std::u16string name = u"Search";
    NodeRef made = nullptr;
    ASSERT_EQ(_NodeCreateNewVirtualQueryNodePlus(name.data(), name.size(), QOSTR("kMDItemFileName = \"old-*\""),
                                                 nullptr, scopes, &kBatching, INT64_MAX, 2, &made),
              kNodeNoErr);
    Node query(made);
    Node container = HitsContainer(query);
    Recorder recorder;
    ASSERT_EQ(recorder.Register(container, kNodeNotifyNode | kNodeNotifyChildren), kNodeNoErr);
    // The old query's walk has just begun on its queue; some of its hits may have been delivered.
    recorder.Drain();
    ASSERT_EQ(_NodeSetVirtualQueryPlus(query.get(), QOSTR("kMDItemFileName = \"new-*\""), nullptr, scopes,
                                       &kBatching, INT64_MAX, 2),
              kNodeNoErr);
    KFRelease(scopes);
    recorder.Drain();
    const size_t setAt = recorder.events().size();
    ASSERT_TRUE(recorder.WaitFor(kNodeEventOpenSyncCompleted, container.get(), container.get()));
    rovantest::DrainMainRunLoop();
    recorder.Drain();
    const std::vector<Recorded> events = recorder.events();
    std::multiset<std::string> addedAfter;
    for (size_t i = setAt; i < events.size(); ++i) {
        if (events[i].kind != kNodeEventChildAdded) continue;
        NodeRef original = nullptr;
        ASSERT_EQ(NodeGetOriginal(events[i].child, 0, &original), kNodeNoErr);
        Node item(original);
        addedAfter.insert(StringProperty(item, kNodePropertyName));
    }
    EXPECT_EQ(std::set<std::string>(addedAfter.begin(), addedAfter.end()), wanted);
    EXPECT_EQ(addedAfter.size(), wanted.size());
    std::set<std::string> listed;
    for (const Node& hit : IteratedChildren(container)) {
        NodeRef original = nullptr;
        ASSERT_EQ(NodeGetOriginal(hit.get(), 0, &original), kNodeNoErr);
        listed.insert(StringProperty(Node(original), kNodePropertyName));
    }
    EXPECT_EQ(listed, wanted);
    recorder.Unregister(container, kNodeNotifyNode | kNodeNotifyChildren);
}

} // namespace
