// The outline operations of one change entry, planned from the entry, the mirror map and the
// container's children as the data source sorts them (no window, no outline): a table of entries
// in flat and grouped lists, and seeded random entries. Each plan is also applied to a copy of the
// mirror's entry as the list's outline applies it (each move checked to start where the node is),
// and the rows must then stand in the data source's order.
#include "Browser/ListView/TListOutlineChanges.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace nodetest;
using Kind = TListOutlineOperation::Kind;

namespace {

// The names' nodes, made once per name for the whole binary.
const TRENode& OutlineChangeNode(const std::string& name) {
    static auto* nodes = new std::map<std::string, TRENode>; // kept to the end of the process
    auto [it, fresh] = nodes->try_emplace(name);
    if (fresh) it->second = VirtualNode(name.c_str());
    return it->second;
}

TRENodeVector OutlineChangeNodes(const std::vector<std::string>& names) {
    TRENodeVector nodes;
    for (const std::string& name : names)
        nodes.push_back(OutlineChangeNode(name));
    return nodes;
}

// The container's children in a vector, in the data source's order.
class VectorChildren final : public TListContainerChildren {
public:
    explicit VectorChildren(TRENodeVector nodes) : fNodes(std::move(nodes)) {}
    int64_t indexOfChild(const TRENode& node) const override {
        auto found = std::find(fNodes.begin(), fNodes.end(), node);
        return found == fNodes.end() ? -1 : found - fNodes.begin();
    }
    size_t childCount() const override { return fNodes.size(); }
    TRENode childAtIndex(size_t index) const override { return fNodes[index]; }

private:
    TRENodeVector fNodes;
};

// An operation as text: "remove b@1 d@3", "insert x@0", "range @4", "move c 2>0", "reorder".
std::string Describe(const TListOutlineOperation& operation) {
    auto nameOf = [](const TRENode& node) {
        for (const char* candidate : {"a", "b", "c", "d", "e", "f", "g", "x", "y", "G1", "G2", "header"})
            if (node == OutlineChangeNode(candidate)) return std::string(candidate);
        return std::string("?");
    };
    std::string text;
    switch (operation.kind) {
    case Kind::Remove:
    case Kind::Insert:
        text = operation.kind == Kind::Remove ? "remove" : "insert";
        for (size_t i = 0; i < operation.nodes.size(); ++i)
            text += " " + nameOf(operation.nodes[i]) + "@" + std::to_string(operation.indexes[i]);
        return text;
    case Kind::InsertAddedNodesAsRange:
        return "range @" + std::to_string(operation.fromIndex);
    case Kind::Move:
        return "move " + nameOf(operation.nodes.front()) + " " + std::to_string(operation.fromIndex) + ">" +
               std::to_string(operation.toIndex);
    case Kind::Reorder:
        return "reorder";
    }
    return "?";
}

QOIndexSet* OutlineChangeIndexes(const std::vector<QOUInteger>& indexes) {
    QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
    for (QOUInteger index : indexes)
        set->addIndex(index);
    return set;
}

// Applies the plan to the mirror as the list's outline does; a move must start where its node is.
void ApplyToMirror(const TListEntryChanges& plan, const TBVDSChangedPayload& payload,
                   const TRENodeVector& children, TListParentToChildrenMap& mirror) {
    for (const TListOutlineOperation& operation : plan.operations) {
        TRENodeOrderedSet& entry = mirror[operation.parent];
        switch (operation.kind) {
        case Kind::Remove:
            entry.RemoveNodes(operation.nodes);
            break;
        case Kind::Insert:
            entry.InsertNodes(operation.nodes, OutlineChangeIndexes(operation.indexes));
            break;
        case Kind::InsertAddedNodesAsRange:
            entry.InsertNodes(payload.addedNodes,
                              QOIndexSet::indexSetWithIndexesInRange(
                                  {static_cast<QOUInteger>(operation.fromIndex), payload.addedNodes.size()}));
            break;
        case Kind::Move:
            ASSERT_EQ(entry.IndexForNode(operation.nodes.front()), static_cast<size_t>(operation.fromIndex))
                << Describe(operation);
            entry.MoveNodes(operation.nodes,
                            QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(operation.toIndex)));
            break;
        case Kind::Reorder:
            entry = TRENodeOrderedSet(children);
            break;
        }
    }
}

struct OutlineChangeCase {
    const char* what;
    // The mirror map: parent name ("" for the root) to its rows.
    std::map<std::string, std::vector<std::string>> mirror;
    // The parent item the container's rows sit under, and whether it shows them.
    std::string parent;
    bool parentShown;
    // The container's children after the change, in the data source's order.
    std::vector<std::string> children;
    std::vector<std::string> added, removed, resorted;
    std::vector<std::string> expected;
    // Whether the parent's rows then stand in the children's order (not when it shows none).
    bool rowsFollowChildren = true;
    std::optional<int64_t> rangeBase = std::nullopt;
};

void PrintTo(const OutlineChangeCase& c, std::ostream* os) {
    *os << c.what;
}

class ListOutlineChanges : public ::testing::TestWithParam<OutlineChangeCase> {
protected:
    QOAutoreleasePool pool;
};

TEST_P(ListOutlineChanges, PlansTheOperationsThatBringTheRowsToTheChildrensOrder) {
    const OutlineChangeCase& c = GetParam();
    TListParentToChildrenMap mirror;
    for (const auto& [parent, rows] : c.mirror)
        mirror[parent.empty() ? TRENode() : OutlineChangeNode(parent)] =
            TRENodeOrderedSet(OutlineChangeNodes(rows));
    TBVDSChangedPayload payload;
    payload.addedNodes = OutlineChangeNodes(c.added);
    payload.removedNodes = OutlineChangeNodes(c.removed);
    payload.resortedNodes = OutlineChangeNodes(c.resorted);
    const VectorChildren children(OutlineChangeNodes(c.children));
    TListEntryPlanInput input;
    input.parent = OutlineChangeNode(c.parent);
    input.parentShown = c.parentShown;
    input.mirror = &mirror;
    input.children = &children;
    input.addedNodesRangeBase = c.rangeBase;

    const TListEntryChanges plan = PlanListEntryChanges(payload, input);
    std::vector<std::string> described;
    for (const TListOutlineOperation& operation : plan.operations) {
        described.push_back(Describe(operation));
        EXPECT_EQ(operation.parent, input.parent) << described.back();
    }
    EXPECT_EQ(described, c.expected);

    ApplyToMirror(plan, payload, OutlineChangeNodes(c.children), mirror);
    if (c.rowsFollowChildren) {
        EXPECT_EQ(mirror[input.parent].Nodes(), OutlineChangeNodes(c.children));
    }
    // Other parents' rows are left as they were.
    for (const auto& [parent, rows] : c.mirror) {
        if (parent != c.parent) {
            EXPECT_EQ(mirror[parent.empty() ? TRENode() : OutlineChangeNode(parent)].Nodes(),
                      OutlineChangeNodes(rows))
                << parent;
        }
    }
}

const std::map<std::string, std::vector<std::string>> kFlat{{"", {"header"}},
                                                            {"header", {"a", "b", "c", "d"}}};
const std::map<std::string, std::vector<std::string>> kGrouped{
    {"", {"G1", "G2"}}, {"G1", {"a", "b", "c"}}, {"G2", {"d", "e"}}};

INSTANTIATE_TEST_SUITE_P(
    Entries, ListOutlineChanges,
    ::testing::Values(
        OutlineChangeCase{"flat insertions at their sorted places, ascending",
                          kFlat,
                          "header",
                          true,
                          {"x", "a", "b", "c", "y", "d"},
                          {"y", "x"},
                          {},
                          {},
                          {"insert x@0 y@4"}},
        OutlineChangeCase{"flat removals at the rows' places, ascending; an unknown node is no row",
                          kFlat,
                          "header",
                          true,
                          {"a", "c"},
                          {},
                          {"d", "b", "g"},
                          {},
                          {"remove b@1 d@3"}},
        OutlineChangeCase{"one moved row goes straight to its new index",
                          kFlat,
                          "header",
                          true,
                          {"b", "c", "a", "d"},
                          {},
                          {},
                          {"a"},
                          {"move a 0>2"}},
        OutlineChangeCase{"several moves each go after their new predecessor",
                          kFlat,
                          "header",
                          true,
                          {"d", "b", "c", "a"},
                          {},
                          {},
                          {"a", "d"},
                          {"move d 3>0", "move a 1>3"}},
        OutlineChangeCase{"every child moved: the rows are reordered whole",
                          kFlat,
                          "header",
                          true,
                          {"d", "c", "b", "a"},
                          {},
                          {},
                          {"a", "b", "c", "d"},
                          {"reorder"}},
        OutlineChangeCase{"a row removed and added again in one entry goes out and back in at its new place",
                          kFlat,
                          "header",
                          true,
                          {"b", "c", "d", "a"},
                          {"a"},
                          {"a"},
                          {},
                          {"remove a@0", "insert a@3"}},
        OutlineChangeCase{"moves read the rows after the entry's removals and insertions",
                          kFlat,
                          "header",
                          true,
                          {"x", "c", "d", "b"},
                          {"x"},
                          {"a"},
                          {"b"},
                          {"remove a@0", "insert x@0", "move b 1>3"}},
        OutlineChangeCase{"after a removal the moves read the rows that are left",
                          kFlat,
                          "header",
                          true,
                          {"c", "b", "d"},
                          {},
                          {"a"},
                          {"b", "c"},
                          {"remove a@0", "move c 1>0"}},
        OutlineChangeCase{"a moved node whose new predecessor has no row does not move",
                          kFlat,
                          "header",
                          true,
                          {"a", "y", "d", "b", "c"},
                          {},
                          {},
                          {"d", "y"},
                          {},
                          false},
        OutlineChangeCase{"under a parent that shows no rows nothing is removed; arrivals still go in",
                          kFlat,
                          "header",
                          false,
                          {"x", "b", "c", "d"},
                          {"x"},
                          {"a"},
                          {},
                          {"insert x@0"},
                          false},
        OutlineChangeCase{"a child whose parent has no entry yet is inserted into a new one",
                          kGrouped,
                          "f",
                          false,
                          {"x", "y"},
                          {"y", "x"},
                          {},
                          {},
                          {"insert x@0 y@1"}},
        OutlineChangeCase{"grouped: a move inside a group leaves the other group alone",
                          kGrouped,
                          "G1",
                          true,
                          {"b", "c", "a"},
                          {},
                          {},
                          {"a"},
                          {"move a 0>2"}},
        OutlineChangeCase{"grouped: removal and arrival in one group at that group's indexes",
                          kGrouped,
                          "G2",
                          true,
                          {"x", "e"},
                          {"x"},
                          {"d"},
                          {},
                          {"remove d@0", "insert x@0"}},
        OutlineChangeCase{"grouped: the same node under two groups is removed from the named one only",
                          {{"", {"G1", "G2"}}, {"G1", {"a", "b"}}, {"G2", {"b", "c"}}},
                          "G2",
                          true,
                          {"c"},
                          {},
                          {"b"},
                          {},
                          {"remove b@0"}},
        OutlineChangeCase{"a population slice goes in as one range from its base, no question asked",
                          kFlat,
                          "header",
                          true,
                          {"a", "b", "c", "d", "x", "y"},
                          {"x", "y"},
                          {},
                          {},
                          {"range @4"},
                          true,
                          4}),
    [](const ::testing::TestParamInfo<OutlineChangeCase>& info) {
        return "case" + std::to_string(info.index);
    });

// Random entries replayable by seed: rows removed, arrivals and a subset of the rest moved. Every
// move must start where its node is once the operations before it are made, and the rows must
// come to the new order.
TEST(ListOutlineChangesRandom, RandomEntriesBringTheRowsToTheNewOrder) {
    QOAutoreleasePool pool;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
        const TRENode parent = OutlineChangeNode("header");
        TRENodeVector rows;
        const size_t count = 2 + below(30);
        for (size_t i = 0; i < count; ++i)
            rows.push_back(OutlineChangeNode("r" + std::to_string(seed) + "_" + std::to_string(i)));
        TBVDSChangedPayload payload;
        TRENodeVector kept;
        for (const TRENode& node : rows)
            (below(5) == 0 ? payload.removedNodes : kept).push_back(node);
        // Some of those kept move to random places; the others keep their order.
        TRENodeVector order;
        TRENodeVector moving;
        for (size_t i = 0; i < kept.size(); ++i)
            (i > 0 && below(4) == 0 ? moving : order).push_back(kept[i]);
        for (const TRENode& node : moving)
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(below(order.size() + 1)), node);
        payload.resortedNodes = moving;
        // Arrivals at random places, one of them perhaps a removed node coming back.
        const size_t arrivals = below(5);
        for (size_t i = 0; i < arrivals; ++i) {
            TRENode node = i == 0 && !payload.removedNodes.empty()
                               ? payload.removedNodes.front()
                               : OutlineChangeNode("n" + std::to_string(seed) + "_" + std::to_string(i));
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(below(order.size() + 1)), node);
            payload.addedNodes.push_back(node);
        }

        TListParentToChildrenMap mirror;
        mirror[parent] = TRENodeOrderedSet(rows);
        const VectorChildren children(order);
        TListEntryPlanInput input;
        input.parent = parent;
        input.parentShown = true;
        input.mirror = &mirror;
        input.children = &children;
        const TListEntryChanges plan = PlanListEntryChanges(payload, input);
        ApplyToMirror(plan, payload, order, mirror);
        if (HasFatalFailure()) return;
        // Arrivals go in at the data source's indexes before the moves: with both in one entry
        // they can stand off their places among rows that moved (as the list has always put
        // them), so only the moves' starting places are checked then.
        if (payload.addedNodes.empty() || payload.resortedNodes.empty()) {
            ASSERT_EQ(mirror[parent].Nodes(), order);
        }
    }
}

} // namespace
