// Node ordered sets: appends without duplicates, insertions and moves at index sets, removals,
// and the position map staying in step with the sequence after each of them.
#include "Nodes/TRENodeOrderedSet.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

class NodeOrderedSets : public ::testing::Test {
protected:
    // An index set of the listed positions (autoreleased into the test's pool).
    static QOIndexSet* Indexes(std::initializer_list<QOUInteger> positions) {
        QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
        for (QOUInteger p : positions)
            set->addIndex(p);
        return set;
    }
    // The sequence is the expected one and every node's position answers its place.
    static void ExpectSequence(const TRENodeOrderedSet& set, const TRENodeVector& expected) {
        ASSERT_EQ(set.Nodes(), expected);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(set.IndexForNode(expected[i]), i) << "position " << i;
    }

    QOAutoreleasePool pool;
    const TRENode a = VirtualNode("a"), b = VirtualNode("b"), c = VirtualNode("c"), d = VirtualNode("d"),
                  e = VirtualNode("e");
};

TEST_F(NodeOrderedSets, AppendingKeepsTheFirstOccurrenceAndLookupsAnswerNotFoundOrNil) {
    TRENodeOrderedSet set;
    const TRENodeVector nodes{a, b, a, c};
    set.Insert(nodes.begin(), nodes.end());
    ExpectSequence(set, {a, b, c});
    EXPECT_FALSE(set.AddNodes({b, c}));
    EXPECT_TRUE(set.AddNodes({d}));
    EXPECT_EQ(set.IndexForNode(e), size_t(0x7fffffffffffffff));
    EXPECT_FALSE(set.ContainsNode(e));
    EXPECT_EQ(set.NodeAtIndex(set.Size()), TRENode::kNilNode);

    TRENodeOrderedSet copy(set);
    TRENodeOrderedSet moved;
    moved = std::move(set);
    EXPECT_TRUE(set.Empty());
    ExpectSequence(copy, {a, b, c, d});
    ExpectSequence(moved, {a, b, c, d});
    EXPECT_TRUE(moved.Clear());
    EXPECT_FALSE(moved.Clear());
}

TEST_F(NodeOrderedSets, InsertingAtIndexSets) {
    struct Case {
        const char* what;
        TRENodeVector start, nodes;
        std::initializer_list<QOUInteger> indexes;
        bool changed;
        TRENodeVector expected;
    };
    const Case cases[] = {
        {"one in the middle", {a, b}, {c}, {1}, true, {a, c, b}},
        {"a present node is dropped with its index", {a, b}, {a, c}, {0, 1}, true, {a, c, b}},
        {"first index at the end appends", {a, b}, {c, d}, {2, 3}, true, {a, b, c, d}},
        {"two runs", {a, b, c}, {d, e}, {0, 3}, true, {d, a, b, e, c}},
        {"at both ends", {a, b, c}, {d, e}, {0, 4}, true, {d, a, b, c, e}},
        {"a run at the start", {a, b, c}, {d, e}, {0, 1}, true, {d, e, a, b, c}},
        {"between every two", {a, b, c}, {d, e}, {1, 3}, true, {a, d, b, e, c}},
        {"a repeat in the list is dropped", {a, b}, {c, c}, {0, 1}, true, {c, a, b}},
        {"only present nodes", {a, b}, {b}, {0}, false, {a, b}},
        {"no nodes", {a, b}, {}, {}, false, {a, b}},
        {"an index past the grown end", {a, b}, {c}, {5}, false, {a, b}},
        {"appended with repeats and present nodes", {a, b}, {c, c, a, d}, {2, 3, 4, 5}, true, {a, b, c, d}},
        {"appended to an empty set", {}, {a, b}, {0, 1}, true, {a, b}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TRENodeOrderedSet set(k.start);
        EXPECT_EQ(set.InsertNodes(k.nodes, Indexes(k.indexes)), k.changed);
        ExpectSequence(set, k.expected);
        // The form that takes the nodes' references answers the same; it takes only the nodes
        // it appends (those now in the set that were not before), and leaves the rest as given.
        TRENodeOrderedSet taking(k.start);
        TRENodeVector given = k.nodes;
        EXPECT_EQ(taking.InsertNodes(std::move(given), Indexes(k.indexes)), k.changed);
        ExpectSequence(taking, k.expected);
        const bool appends = k.indexes.size() != 0 && *k.indexes.begin() == k.start.size();
        ASSERT_EQ(given.size(), k.nodes.size());
        size_t taken = 0;
        for (size_t i = 0; i < given.size(); ++i) {
            if (!given[i]) {
                ++taken;
                continue;
            }
            EXPECT_EQ(given[i], k.nodes[i]) << "left at " << i;
        }
        EXPECT_EQ(taken, appends ? k.expected.size() - k.start.size() : 0u);
    }
}

TEST_F(NodeOrderedSets, MovingToIndexSets) {
    struct Case {
        const char* what;
        TRENodeVector nodes;
        std::initializer_list<QOUInteger> indexes;
        bool changed;
        TRENodeVector expected;
    };
    // Each case starts from [a, b, c, d].
    const Case cases[] = {
        {"by one swaps", {a}, {1}, true, {b, a, c, d}},
        {"down by two shifts the rest up", {a}, {2}, true, {b, c, a, d}},
        {"up by three shifts the rest down", {d}, {0}, true, {d, a, b, c}},
        {"two nodes exchange ends", {d, a}, {0, 3}, true, {d, b, c, a}},
        {"two nodes into a window", {c, a}, {0, 2}, true, {c, b, a, d}},
        {"a node not in the set", {e}, {0}, false, {a, b, c, d}},
        {"a node already in place", {b}, {1}, false, {a, b, c, d}},
        {"an index outside the set", {a}, {9}, false, {a, b, c, d}},
        {"a second node for a taken target is ignored", {a, b}, {3, 3}, true, {b, c, d, a}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TRENodeOrderedSet set{a, b, c, d};
        EXPECT_EQ(set.MoveNodes(k.nodes, Indexes(k.indexes)), k.changed);
        ExpectSequence(set, k.expected);
    }
    TRENodeOrderedSet single{a};
    EXPECT_FALSE(single.MoveNodes({a}, Indexes({0})));
}

TEST_F(NodeOrderedSets, RemovingRenumbersWhatFollows) {
    TRENodeOrderedSet set{a, b, c, d};
    EXPECT_FALSE(set.RemoveNodes(TRENodeVector{}));
    EXPECT_FALSE(set.RemoveNodes({e}));
    EXPECT_TRUE(set.RemoveNodes({b}));
    ExpectSequence(set, {a, c, d});
    EXPECT_TRUE(set.Remove_If([this](const TRENode& n) { return n == a || n == d; }));
    ExpectSequence(set, {c});
    set = {d, c, b};
    ExpectSequence(set, {d, c, b});
}

} // namespace

TEST_F(NodeOrderedSets, ReorderingTakesANewOrderOfTheSameMembersOnly) {
    struct Case {
        const char* what;
        TRENodeVector order;
        bool taken;
        // Per new position, the member's position before (when taken).
        std::vector<size_t> oldIndexes;
    };
    const std::vector<Case> cases = {
        {"the same members in another order", {c, a, d, b}, true, {2, 0, 3, 1}},
        {"the same order", {a, b, c, d}, true, {0, 1, 2, 3}},
        {"one member fewer", {c, a, d}, false, {}},
        {"one more", {c, a, d, b, e}, false, {}},
        {"a stranger in a member's place", {c, a, e, b}, false, {}},
        {"a member twice in another's place", {c, a, a, b}, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TRENodeOrderedSet set{a, b, c, d};
        EXPECT_EQ(set.Reorder(k.order), k.taken);
        ExpectSequence(set, k.taken ? k.order : TRENodeVector{a, b, c, d});
        // The same with the permutation asked for: the answer and the set are the same.
        TRENodeOrderedSet again{a, b, c, d};
        std::vector<size_t> oldIndexes{99};
        EXPECT_EQ(again.Reorder(k.order, &oldIndexes), k.taken);
        ExpectSequence(again, k.taken ? k.order : TRENodeVector{a, b, c, d});
        if (k.taken) { EXPECT_EQ(oldIndexes, k.oldIndexes); }
    }
    TRENodeOrderedSet empty;
    EXPECT_TRUE(empty.Reorder({}));
    EXPECT_TRUE(empty.Empty());
}

// A set made from distinct nodes makes its position map on first use: after each kind of
// operation it is in the state a set built node by node reaches, also when the operation is the
// first the set sees, and a copy or move taken before the map exists answers the same.
TEST_F(NodeOrderedSets, ASetOfDistinctNodesAnswersAsOneBuiltNodeByNode) {
    const TRENodeVector start{a, b, c, d};
    struct Case {
        const char* name;
        std::function<void(TRENodeOrderedSet&)> operation;
    };
    const std::vector<Case> cases = {
        {"nothing", [](TRENodeOrderedSet&) {}},
        {"lookup", [&](TRENodeOrderedSet& s) { EXPECT_TRUE(s.ContainsNode(c)); }},
        {"append", [&](TRENodeOrderedSet& s) { s.AddNodes({b, e}); }},
        {"insert", [&](TRENodeOrderedSet& s) { s.InsertNodes({e, a}, Indexes({1, 2})); }},
        {"move", [&](TRENodeOrderedSet& s) { s.MoveNodes({d}, Indexes({0})); }},
        {"remove", [&](TRENodeOrderedSet& s) { s.RemoveNodes({b}); }},
        {"reorder", [&](TRENodeOrderedSet& s) { EXPECT_TRUE(s.Reorder({d, c, b, a})); }},
        {"refused reorder", [&](TRENodeOrderedSet& s) { EXPECT_FALSE(s.Reorder({d, c, b, e})); }},
        {"reserve then append", [&](TRENodeOrderedSet& s) {
             s.Reserve(10);
             s.AddNodes({a, e});
         }},
        {"clear then append", [&](TRENodeOrderedSet& s) {
             s.Clear();
             s.AddNodes({c, a});
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TRENodeOrderedSet built(start);
        each.operation(built);
        TRENodeOrderedSet deferred = TRENodeOrderedSet::FromDistinctNodes(start);
        each.operation(deferred);
        ExpectSequence(deferred, built.Nodes());
        EXPECT_EQ(deferred.IndexForNode(e), built.IndexForNode(e));

        TRENodeOrderedSet copied(TRENodeOrderedSet::FromDistinctNodes(start));
        TRENodeOrderedSet moved(std::move(copied));
        each.operation(moved);
        ExpectSequence(moved, built.Nodes());
    }
    TRENodeOrderedSet taken = TRENodeOrderedSet::FromDistinctNodes(start);
    EXPECT_EQ(taken.TakeNodes(), start);
    EXPECT_TRUE(taken.Empty());
    EXPECT_FALSE(taken.ContainsNode(a));
}

// After a re-sort the positions are the new ones: the changes that follow renumber from them and
// lookups answer them.
TEST_F(NodeOrderedSets, ChangesAfterAReorderStartFromTheNewPositions) {
    const TRENode f = VirtualNode("f");
    struct Case {
        const char* name;
        std::function<void(TRENodeOrderedSet&)> operation;
        TRENodeVector expected;
    };
    const std::vector<Case> cases = {
        {"insert", [&](TRENodeOrderedSet& s) { s.InsertNodes({f}, Indexes({1})); }, {d, f, b, a, c, e}},
        {"remove", [&](TRENodeOrderedSet& s) { s.RemoveNodes({b}); }, {d, a, c, e}},
        {"move", [&](TRENodeOrderedSet& s) { s.MoveNodes({d}, Indexes({3})); }, {b, a, c, d, e}},
        {"append", [&](TRENodeOrderedSet& s) { s.AddNodes({f, d}); }, {d, b, a, c, e, f}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TRENodeOrderedSet set{a, b, c, d, e};
        ASSERT_TRUE(set.Reorder({d, b, a, c, e}));
        each.operation(set);
        ExpectSequence(set, each.expected);
        if (!set.ContainsNode(b)) { EXPECT_EQ(set.IndexForNode(b), TRENodeOrderedSet::kNotFound); }
    }
}

// Many nodes, so that lookups share runs of the position table: after removals from the middle
// of runs, re-sorts, insertions and moves, every member still answers its position and every
// node removed answers not found.
// Nodes taken out one at a time from a long set, in a scattered order: the entries the position
// table had to place past their first choice are still found once the entries before them go.
TEST_F(NodeOrderedSets, MembersAreFoundAfterEachOfManySingleRemovals) {
    TRENodeVector all;
    for (int i = 0; i < 3000; ++i)
        all.push_back(VirtualNode(("r" + std::to_string(i)).c_str()));
    TRENodeOrderedSet set;
    set.Insert(all.begin(), all.end());
    size_t removed = 0;
    for (size_t step = 0; step < all.size(); step += 2) {
        const TRENode& node = all[(step * 7919) % all.size()];
        if (!set.ContainsNode(node)) continue;
        ASSERT_TRUE(set.RemoveNodes({node}));
        ++removed;
        if (removed % 100 != 0) continue;
        for (size_t i = 0; i < set.Size(); ++i)
            ASSERT_EQ(set.IndexForNode(set.NodeAtIndex(i)), i) << "after " << removed << " removals";
    }
    size_t members = 0;
    for (const TRENode& node : all)
        members += set.ContainsNode(node) ? 1 : 0;
    EXPECT_EQ(members, set.Size());
    EXPECT_EQ(set.Size(), all.size() - removed);
}

TEST_F(NodeOrderedSets, PositionsStayInStepOverManyChanges) {
    TRENodeVector all;
    for (int i = 0; i < 400; ++i)
        all.push_back(VirtualNode(("n" + std::to_string(i)).c_str()));
    auto expectInStep = [&](const TRENodeOrderedSet& set) {
        for (size_t i = 0; i < set.Size(); ++i)
            ASSERT_EQ(set.IndexForNode(set.NodeAtIndex(i)), i) << "position " << i;
        size_t members = 0;
        for (const TRENode& node : all)
            members += set.ContainsNode(node) ? 1 : 0;
        EXPECT_EQ(members, set.Size());
    };
    TRENodeOrderedSet set = TRENodeOrderedSet::FromDistinctNodes(TRENodeVector(all.begin(), all.begin() + 300));
    // Every third node out and the last 60 (whose removal renumbers nothing), then a re-sort of
    // the rest (reversed).
    TRENodeVector gone;
    for (size_t i = 0; i < 240; i += 3)
        gone.push_back(all[i]);
    for (size_t i = 240; i < 300; ++i)
        gone.push_back(all[i]);
    ASSERT_TRUE(set.RemoveNodes(TRENodeVector(all.begin() + 240, all.begin() + 300)));
    expectInStep(set);
    ASSERT_TRUE(set.RemoveNodes(gone));
    expectInStep(set);
    for (const TRENode& node : gone)
        EXPECT_EQ(set.IndexForNode(node), TRENodeOrderedSet::kNotFound);
    TRENodeVector reversed(set.Nodes().rbegin(), set.Nodes().rend());
    std::vector<size_t> oldIndexes;
    ASSERT_TRUE(set.Reorder(reversed, &oldIndexes));
    EXPECT_EQ(oldIndexes.front(), set.Size() - 1);
    expectInStep(set);
    // New nodes in at the front, the removed ones back at the end, one moved across.
    EXPECT_TRUE(set.InsertNodes(TRENodeVector(all.begin() + 300, all.begin() + 310), Indexes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})));
    set.Insert(gone.begin(), gone.end());
    EXPECT_TRUE(set.MoveNodes({all[305]}, Indexes({200})));
    EXPECT_EQ(set.Size(), 310u);
    expectInStep(set);
    EXPECT_EQ(set.IndexForNode(all[305]), 200u);
    // A copy answers as its original; the original emptied answers nothing.
    const TRENodeOrderedSet copy(set);
    expectInStep(copy);
    set.Clear();
    EXPECT_FALSE(set.ContainsNode(all[1]));
    EXPECT_EQ(copy.IndexForNode(all[305]), 200u);
}
