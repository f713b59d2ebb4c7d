// Node vectors: the sequence operations beyond the standard ones, and the library's node objects.
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOArray.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

using namespace nodetest;

namespace {

class NodeVectors : public ::testing::Test {
protected:
    const TRENode a = VirtualNode("a"), b = VirtualNode("b"), c = VirtualNode("c"), d = VirtualNode("d");
};

TEST_F(NodeVectors, PopFrontAndEraseKeepTheOrderOfTheRest) {
    struct PopCase {
        TRENodeVector nodes;
        size_t count;
        TRENodeVector expected;
    };
    const PopCase pops[] = {
        {{a, b, c}, 2, {c}},
        {{a, b, c}, 0, {a, b, c}},
        {{a, b}, 5, {}},
        {{}, 1, {}},
    };
    for (const PopCase& p : pops) {
        TRENodeVector v = p.nodes;
        v.pop_front(p.count);
        EXPECT_EQ(v, p.expected) << "pop_front(" << p.count << ") of " << p.nodes.size();
    }

    struct EraseCase {
        TRENodeVector nodes, other, expected;
    };
    const EraseCase erases[] = {
        {{a, b, c, a, d}, {a, c}, {b, d}},
        {{a, b}, {}, {a, b}},
        {{}, {a}, {}},
        {{a, b}, {c}, {a, b}},
        {{a, a}, {a}, {}},
    };
    for (const EraseCase& e : erases) {
        TRENodeVector v = e.nodes;
        const auto newEnd = v.erase(e.other);
        EXPECT_EQ(newEnd, v.end());
        EXPECT_EQ(v, e.expected);
    }
}

TEST_F(NodeVectors, IncludesAllTestsSizeAndMembership) {
    EXPECT_TRUE(TRENodeVector::IncludesAll({a, b}, {}));
    EXPECT_TRUE(TRENodeVector::IncludesAll({a, b, c}, {c, a}));
    EXPECT_FALSE(TRENodeVector::IncludesAll({a}, {a, a})); // the second is longer
    EXPECT_FALSE(TRENodeVector::IncludesAll({a, b}, {a, d}));
    EXPECT_TRUE(TRENodeVector::IncludesAll({}, {}));
}

TEST_F(NodeVectors, TheLibrarysNodeObjectsGiveTheirNodesInOrder) {
    QOAutoreleasePool pool;
    QOArray* objects =
        QOArray::arrayWithObjects({RVNode::nodeFromNodeRef(b.GetNodeRef()), QOSTR("not a node"),
                                   RVNode::nodeFromNodeRef(a.GetNodeRef())});
    EXPECT_EQ(TRENodeVector(objects), TRENodeVector({b, a}));
    EXPECT_TRUE(TRENodeVector(static_cast<QOArray*>(nullptr)).empty());
}

} // namespace
