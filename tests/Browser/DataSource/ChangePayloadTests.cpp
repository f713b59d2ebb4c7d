// The data source's change records: payload copies and moves, the change record's batch count,
// the animation time of a change list, and the two-way pairing of groups with group nodes.
#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"
#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/DataSource/TGroupToClientNodeMap.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the records that carry changes from the data source to its views, without a data source:
// payloads are filled by hand, put into batches and lists, and read back as text through the
// labels of the nodes. The group map is tested the same way, by writing both of its directions
// into one string after each operation, so that a half-updated pairing shows. The groups here have
// no manager and share one name, so the tests tell them apart by pointer.
class TTestGroup : public TGroup {
public:
    explicit TTestGroup(int32_t order) : TGroup(nullptr, order) {}
    TString Name() const override { return TString("group"); }
};

class ChangePayloads : public nodetest::NodeEventsTest {
protected:
    // Registers the name with fLabels as well, since the expectations compare lists of nodes as
    // text such as "[a]".
    TRENode Node(const char* name) {
        TRENode node = nodetest::VirtualNode(name, kNodeIsVisible);
        fLabels.Set(node, name);
        return node;
    }
};

// A payload that was moved from must read as having no changes while its three flags stay set, so
// HasNoChanges cannot depend on the flags.
TEST_F(ChangePayloads, CopyIsDeepAndMoveEmptiesTheSourceButKeepsItsFlags) {
    const TRENode a = Node("a"), b = Node("b"), c = Node("c"), d = Node("d");
    TBVDSChangedPayload payload;
    EXPECT_TRUE(payload.HasNoChanges());
    EXPECT_FALSE(payload.isFullyPopulated || payload.taggedChildrenChanged || payload.isAttributeSyncResort);
    payload.addedNodes = {a};
    payload.resortedNodes = {b};
    payload.removedNodes = {c};
    payload.changedProperties[d] = {'labl', 'dnam'};
    payload.isFullyPopulated = true;
    payload.taggedChildrenChanged = true;
    payload.isAttributeSyncResort = true;

    TBVDSChangedPayload copy(payload);
    // The copy's list and its property set are both altered: had the map been shared, d would now
    // have three codes in the original instead of two.
    copy.addedNodes.push_back(d);
    copy.changedProperties[d].insert('modd');
    EXPECT_EQ(fLabels(payload.addedNodes), "[a]") << "the copy shares no list";
    EXPECT_EQ(payload.changedProperties[d].size(), 2u);

    // Reading the source after the move is intended: its state is part of what the payload type
    // promises here.
    auto check = [&](const TBVDSChangedPayload& moved, const TBVDSChangedPayload& source) {
        EXPECT_EQ(fLabels(moved.addedNodes), "[a]");
        EXPECT_EQ(fLabels(moved.resortedNodes), "[b]");
        EXPECT_EQ(fLabels(moved.removedNodes), "[c]");
        EXPECT_EQ(moved.changedProperties.at(d).count('labl'), 1u);
        EXPECT_TRUE(moved.isFullyPopulated && moved.taggedChildrenChanged && moved.isAttributeSyncResort);
        EXPECT_TRUE(source.HasNoChanges()) << "moved-from lists and map are empty";
        EXPECT_TRUE(source.isFullyPopulated && source.taggedChildrenChanged && source.isAttributeSyncResort)
            << "flags are copied, not cleared";
    };
    {
        SCOPED_TRACE("construction");
        // Moves from a fresh copy, so that payload is still whole for the assignment block below.
        TBVDSChangedPayload source(payload);
        TBVDSChangedPayload moved(std::move(source));
        check(moved, source);
    }
    {
        SCOPED_TRACE("assignment");
        TBVDSChangedPayload source(payload);
        TBVDSChangedPayload moved;
        // The target starts with a node of its own; the later "[a]" shows that assignment replaces
        // the old list and does not append to it.
        moved.addedNodes = {d};
        moved = std::move(source);
        check(moved, source);
    }
}

TEST_F(ChangePayloads, AnimationDurationIsForExactlyOneMovedNode) {
    const TRENode container = Node("C"), group = Node("G"), a = Node("a"), b = Node("b");
    auto payload = [](TRENodeVector added, TRENodeVector removed, TRENodeVector resorted) {
        TBVDSChangedPayload p;
        p.addedNodes = std::move(added);
        p.removedNodes = std::move(removed);
        p.resortedNodes = std::move(resorted);
        return p;
    };
    auto batchOf = [](std::vector<std::pair<TRENode, TBVDSChangedPayload>> entries) {
        TDataSourceChangeBatch batch = MakeChangeBatch(entries.size());
        for (auto& entry : entries)
            batch.emplace(entry.first, std::move(entry.second));
        return batch;
    };
    // Neither flags nor changed properties count as a moved node: alone they give 0, and beside
    // one added node they leave the 0.25 as it is.
    TBVDSChangedPayload flagsOnly;
    flagsOnly.isFullyPopulated = true;
    flagsOnly.taggedChildrenChanged = true;
    TBVDSChangedPayload propertiesOnly;
    propertiesOnly.changedProperties[a] = {'modd'};

    struct Case {
        const char* what;
        TDataSourceChangeList list;
        double seconds;
    };
    std::vector<Case> cases;
    cases.push_back({"empty list", {}, 0});
    cases.push_back({"one batch without payloads", {MakeChangeBatch()}, 0});
    cases.push_back({"one added", {batchOf({{container, payload({a}, {}, {})}})}, 0.25});
    cases.push_back({"one removed", {batchOf({{container, payload({}, {a}, {})}})}, 0.25});
    cases.push_back({"one resorted", {batchOf({{container, payload({}, {}, {a})}})}, 0.25});
    cases.push_back({"added and removed in one payload", {batchOf({{container, payload({a}, {b}, {})}})}, 0});
    cases.push_back({"added and removed in two payloads of a batch",
                     {batchOf({{container, payload({a}, {}, {})}, {group, payload({}, {b}, {})}})},
                     0});
    cases.push_back({"added and removed in two batches",
                     {batchOf({{container, payload({a}, {}, {})}}), batchOf({{group, payload({}, {a}, {})}})},
                     0});
    cases.push_back({"two added", {batchOf({{container, payload({a, b}, {}, {})}})}, 0});
    cases.push_back({"flags only", {batchOf({{container, flagsOnly}})}, 0});
    cases.push_back({"properties only", {batchOf({{container, propertiesOnly}})}, 0});
    cases.push_back({"one added beside flag and property payloads",
                     {batchOf({{container, flagsOnly}}), batchOf({{group, propertiesOnly}}),
                      batchOf({{container, payload({a}, {}, {})}})},
                     0.25});
    // Comparing doubles for equality works here because 0 and 0.25 both have exact binary forms.
    for (const Case& test : cases)
        EXPECT_EQ(AnimationDurationForChanges(test.list), test.seconds) << test.what;
}

TEST_F(ChangePayloads, RecordCountsBatchesEvenWhenEmpty) {
    TQORef<RV_TBVDSChangedNotificationData> record =
        rvtabletest::MakeObject<RV_TBVDSChangedNotificationData>();
    EXPECT_TRUE(record->isEmpty());
    EXPECT_EQ(record->size(), 0u);
    record->mutableDataSourceChangedList().push_back(MakeChangeBatch());
    EXPECT_FALSE(record->isEmpty()) << "a batch with no payload still counts";
    EXPECT_EQ(record->size(), 1u);
    // The payload is empty, yet the appended batch holds it: the record goes to two batches, and
    // the second has one entry where the first has none.
    AppendSinglePayloadBatch(record->mutableDataSourceChangedList(), Node("C"), TBVDSChangedPayload());
    EXPECT_EQ(record->size(), 2u);
    EXPECT_EQ(record->dataSourceChangedList()[1].size(), 1u);
    record->clear();
    EXPECT_TRUE(record->isEmpty());
}

class GroupToClientNodes : public ChangePayloads {
protected:
    // "node>group" pairs of both directions, sorted, for comparing whole states.
    std::string State(const TGroupToClientNodeMap& map,
                      const std::vector<std::pair<std::shared_ptr<TGroup>, std::string>>& groups) {
        // Only the node side needs sorting, as the order of ClientNodes is not relied on; the
        // group side follows the order of the groups argument.
        std::vector<std::string> nodeToGroup, groupToNode;
        for (const TRENode& node : map.ClientNodes()) {
            const std::shared_ptr<TGroup> group = map.GroupForClientNode(node);
            // A node paired with a group outside the argument, or with none, shows as "?" and
            // fails the comparison.
            std::string name = "?";
            for (const auto& g : groups)
                if (g.first == group) name = g.second;
            nodeToGroup.push_back(fLabels(node) + ">" + name);
        }
        for (const auto& g : groups)
            if (TRENode node = map.ClientNodeForGroup(g.first))
                groupToNode.push_back(g.second + ">" + fLabels(node));
        std::sort(nodeToGroup.begin(), nodeToGroup.end());
        std::string out;
        for (const auto& s : nodeToGroup)
            out += s + " ";
        out += "|";
        for (const auto& s : groupToNode)
            out += " " + s;
        return out;
    }
};

TEST_F(GroupToClientNodes, AddRefusesNilAndNullAndRepeatsButRepairsMovedNodes) {
    auto g1 = std::make_shared<TTestGroup>(1), g2 = std::make_shared<TTestGroup>(2);
    const std::vector<std::pair<std::shared_ptr<TGroup>, std::string>> groups = {{g1, "g1"}, {g2, "g2"}};
    const TRENode n1 = Node("n1"), n2 = Node("n2");
    TGroupToClientNodeMap map;

    // Add answers whether the map changed, so a null node, a null group and an exact repeat all
    // give false and leave both directions as they were.
    EXPECT_FALSE(map.Add(TRENode(), g1));
    EXPECT_FALSE(map.Add(n1, nullptr));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.ClientNodeForGroup(g1), TRENode());

    EXPECT_TRUE(map.Add(n1, g1));
    EXPECT_FALSE(map.Add(n1, g1)) << "the same pairing twice";
    EXPECT_EQ(State(map, groups), "n1>g1 | g1>n1");

    // The node moves to another group: the old group loses it.
    EXPECT_TRUE(map.Add(n1, g2));
    EXPECT_EQ(State(map, groups), "n1>g2 | g2>n1");
    EXPECT_EQ(map.GroupForClientNode(n1), g2);

    // A second node for a group that has one: only the node's side is recorded.
    EXPECT_TRUE(map.Add(n2, g2));
    EXPECT_EQ(State(map, groups), "n1>g2 n2>g2 | g2>n1");
    // Removing that second node keeps the group's own node.
    EXPECT_TRUE(map.Remove(n2));
    EXPECT_EQ(State(map, groups), "n1>g2 | g2>n1");
}

TEST_F(GroupToClientNodes, RemoveUnpairsBothWaysAndCopiesAreIndependent) {
    auto g1 = std::make_shared<TTestGroup>(1), g2 = std::make_shared<TTestGroup>(2);
    const std::vector<std::pair<std::shared_ptr<TGroup>, std::string>> groups = {{g1, "g1"}, {g2, "g2"}};
    const TRENode n1 = Node("n1"), n2 = Node("n2"), stranger = Node("stranger");
    TGroupToClientNodeMap map;
    ASSERT_TRUE(map.Add(n1, g1));
    ASSERT_TRUE(map.Add(n2, g2));

    TGroupToClientNodeMap copy;
    copy = map;
    // Assigning through a reference to the same object must not empty either direction before it
    // is copied.
    TGroupToClientNodeMap& self = copy;
    copy = self;
    EXPECT_EQ(State(copy, groups), "n1>g1 n2>g2 | g1>n1 g2>n2");

    // A null node and a node that was never paired are both refused with false, as is the second
    // removal of n1 below.
    EXPECT_FALSE(map.Remove(TRENode()));
    EXPECT_FALSE(map.Remove(stranger));
    EXPECT_TRUE(map.Remove(n1));
    EXPECT_FALSE(map.Remove(n1)) << "already gone";
    EXPECT_EQ(map.ClientNodeForGroup(g1), TRENode()) << "the former group has no group node";
    EXPECT_EQ(map.GroupForClientNode(n1), nullptr);
    EXPECT_EQ(State(map, groups), "n2>g2 | g2>n2");
    EXPECT_EQ(State(copy, groups), "n1>g1 n2>g2 | g1>n1 g2>n2") << "the copy is untouched";

    // A group whose node went can take a new one.
    EXPECT_TRUE(map.Add(stranger, g1));
    EXPECT_EQ(map.ClientNodeForGroup(g1), stranger);
    map.Clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.ClientNodeForGroup(g2), TRENode());
}

} // namespace
