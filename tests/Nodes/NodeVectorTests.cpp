// Node vectors: the sequence operations beyond the standard ones, and the library's node objects.
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/UAlerts.h"
#include "Platform/Events/MEDesc.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOURL.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace nodetest;

namespace {

// A fixture with four distinct virtual nodes that need nothing on disk. GoogleTest builds a new
// fixture for each test, so no test sees nodes changed by another, and the tables below can tell
// nodes apart by identity alone.
class NodeVectors : public ::testing::Test {
protected:
    const TRENode a = VirtualNode("a"), b = VirtualNode("b"), c = VirtualNode("c"), d = VirtualNode("d");
};

// Both operations change the vector in place and must leave the surviving nodes in their old
// order, so whole vectors are compared, not just sizes.
TEST_F(NodeVectors, PopFrontAndEraseKeepTheOrderOfTheRest) {
    struct PopCase {
        TRENodeVector nodes;
        size_t count;
        TRENodeVector expected;
    };
    // A count above the size empties the vector and does not run past the end: popping 5 from {a,
    // b} leaves {}. Popping from an empty vector is allowed too.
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
    // Each occurrence of a listed node goes, not just the first: {a, b, c, a, d} without {a, c} is
    // {b, d}, and {a, a} without {a} is empty. Nodes in the second list that are absent from the
    // first change nothing.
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
        // The returned iterator is compared with the end taken after the call, so it has to belong
        // to the vector at its new, shorter length.
        EXPECT_EQ(newEnd, v.end());
        EXPECT_EQ(v, e.expected);
    }
}

// The first argument is the larger set and the second the one looked for. Order plays no part, as
// {c, a} is found in {a, b, c}, and an empty second list is included in anything, even in another
// empty list.
TEST_F(NodeVectors, IncludesAllTestsSizeAndMembership) {
    EXPECT_TRUE(TRENodeVector::IncludesAll({a, b}, {}));
    EXPECT_TRUE(TRENodeVector::IncludesAll({a, b, c}, {c, a}));
    EXPECT_FALSE(TRENodeVector::IncludesAll({a}, {a, a})); // the second is longer
    EXPECT_FALSE(TRENodeVector::IncludesAll({a, b}, {a, d}));
    EXPECT_TRUE(TRENodeVector::IncludesAll({}, {}));
}

// Objects in the array that are not nodes are skipped without leaving a gap: the string between b
// and a vanishes and the result is {b, a}.
TEST_F(NodeVectors, TheLibrarysNodeObjectsGiveTheirNodesInOrder) {
    QOAutoreleasePool pool;
    QOArray* objects =
        QOArray::arrayWithObjects({RVNode::nodeFromNodeRef(b.GetNodeRef()), QOSTR("not a node"),
                                   RVNode::nodeFromNodeRef(a.GetNodeRef())});
    EXPECT_EQ(TRENodeVector(objects), TRENodeVector({b, a}));
    // The cast gives the null pointer its array type, so it is the constructor from an array that
    // is tested; a null array counts as an empty one.
    EXPECT_TRUE(TRENodeVector(static_cast<QOArray*>(nullptr)).empty());
}

// -- Selections of real files -----------------------------------------------------------------

namespace fs = std::filesystem;

// Adds a small tree of real files to the virtual nodes of the base fixture, for questions that
// depend on parents, URLs or stored properties. Intermediate names such as a/b/c are folders,
// because the tree has entries below them.
class NodeSelections : public NodeVectors {
protected:
    void SetUp() override {
        fDir.tree({"a/b/x", "a/c/y", "a/b/c/d/z", "a/w", "F/in", "F/sub/deep", "G/g", "elsewhere/e"});
    }
    // Makes a new handle at each call. The comparisons still hold because separate lookups of one
    // path give equal nodes.
    TRENode At(const char* rel) const { return NodeAt(fDir / rel); }
    rovantest::TempDir fDir;
};

// The result says whether all nodes lie directly in one folder, while the out parameter receives
// the deepest folder that holds them all, even when the result is false.
TEST_F(NodeSelections, FindCommonParentFindsTheDeepestSharedFolder) {
    struct Case {
        const char* what;
        TRENodeVector nodes;
        bool sameParent;
        TRENode common;
    };
    // With a/b/x, a/b/c/d/z and a/w the first two share a/b, but a/w lies directly in a, so the
    // answer has to move up to a. The reverse order is tested as well, since the depth of the
    // first node must not decide the result.
    const Case cases[] = {
        {"two files of one folder", {At("a/b/x"), At("a/b/c")}, true, At("a/b")},
        {"one node", {At("a/c/y")}, true, At("a/c")},
        {"/a/b/x and /a/c/y", {At("a/b/x"), At("a/c/y")}, false, At("a")},
        {"a deeper one, then a shallower one", {At("a/b/x"), At("a/b/c/d/z"), At("a/w")}, false, At("a")},
        {"a shallower one first", {At("a/w"), At("a/b/c/d/z")}, false, At("a")},
        {"nothing", {}, true, TRENode()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as an unrelated node, so the empty selection passes only if the output is really
        // overwritten with the nil node.
        TRENode out = VirtualNode("untouched");
        EXPECT_EQ(c.nodes.FindCommonParent(out, 0), c.sameParent);
        EXPECT_EQ(out, c.common);
    }
    // A node outside the file tree shares nothing with a file: the computer holds both.
    TRENode out;
    EXPECT_FALSE(TRENodeVector({At("a/w"), VirtualNode("elsewhere")}).FindCommonParent(out, 0));
    EXPECT_EQ(out, TRENodeFactory::Computer());
}

// An item is dropped when a folder anywhere above it is selected too, whichever of them comes
// first. F/sub/deep goes because of F, although its direct parent F/sub is not selected, while
// siblings such as F/in and F/sub both stay.
TEST_F(NodeSelections, FilterAncestryDropsItemsWhoseAncestorIsSelected) {
    struct Case {
        const char* what;
        TRENodeVector nodes, expected;
    };
    const Case cases[] = {
        {"a folder, a file in it, a file elsewhere",
         {At("F"), At("F/in"), At("elsewhere/e")},
         {At("F"), At("elsewhere/e")}},
        {"deep inside, before the folder", {At("F/sub/deep"), At("G/g"), At("F")}, {At("G/g"), At("F")}},
        {"two files of one folder", {At("F/in"), At("F/sub")}, {At("F/in"), At("F/sub")}},
        {"no containers", {At("F/in"), At("G/g")}, {At("F/in"), At("G/g")}},
        {"one node", {At("F/in")}, {At("F/in")}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output begins with a leftover node, so a filter that appended to it instead of
        // replacing its contents would fail.
        TRENodeVector out{VirtualNode("stale")};
        c.nodes.FilterAncestry(out);
        EXPECT_EQ(out, c.expected);
        TRENodeVector inPlace = c.nodes;
        // Input and output are the same vector here. The filter must therefore not clear its
        // output before it has finished reading its input.
        inPlace.FilterAncestry(inPlace);
        EXPECT_EQ(inPlace, c.expected);
    }
}

TEST_F(NodeSelections, QuestionsAboutKindsAndLabels) {
    const TRENode snapshot = VirtualNode("snap", 0x20000000000),
                  pbf = VirtualNode("pbf", kNodeIsPackageBackedFolder);
    const TRENode volume = NodeAt("/"), file = At("a/w");
    struct Case {
        TRENodeVector nodes;
        bool snapshot, pbf, volumes;
    };
    const Case cases[] = {
        {{}, false, false, false},
        {{file}, false, false, false},
        {{file, snapshot}, true, false, false},
        {{pbf, file}, false, true, false},
        {{file, volume}, false, false, true},
        {{snapshot, pbf, volume}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes.size());
        EXPECT_EQ(c.nodes.HasSnapshot(), c.snapshot);
        EXPECT_EQ(c.nodes.ContainsPBF(), c.pbf);
        EXPECT_EQ(c.nodes.ContainsVolumes(), c.volumes);
    }

    // Labels are written to the files themselves, and the later lookups through At read them back.
    // The result has one bit for each label index in use: labels 2 and 7 and one unlabelled file
    // give 0x04 + 0x80 + 0x01 = 0x85, whereas an empty vector sets no bit at all.
    ASSERT_EQ(At("a/b/x").SetPropertyAsInt16(kNodePropertyLabel, 2), kNodeNoErr);
    ASSERT_EQ(At("a/c/y").SetPropertyAsInt16(kNodePropertyLabel, 7), kNodeNoErr);
    EXPECT_EQ(TRENodeVector().ComputeColorIndexesUsed(), 0u);
    EXPECT_EQ(TRENodeVector({At("a/w")}).ComputeColorIndexesUsed(), 1u); // no label is index 0
    EXPECT_EQ(TRENodeVector({At("a/b/x"), At("a/c/y"), At("a/w")}).ComputeColorIndexesUsed(), 0x85u);
}

// The caller passes the number of nodes it expects. If it differs from the vector's size, the
// answer is the fixed pair 255 and 0; if it matches, these untagged files give 0 and 0.
TEST_F(NodeSelections, FavouriteTagsNeedTheCountToMatch) {
    struct Case {
        TRENodeVector nodes;
        unsigned count, any, all;
    };
    const Case cases[] = {
        {{At("a/w")}, 2, 255, 0}, // the count differs from the size
        {{}, 1, 255, 0},
        {{}, 0, 0, 0},
        {{At("a/w"), At("G/g")}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // 1234 is not an expected value in any case, so both outputs must be written each time,
        // including on a count mismatch.
        unsigned any = 1234, all = 1234;
        c.nodes.ComputeFavoriteTagsUsed(c.count, any, all);
        EXPECT_EQ(any, c.any);
        EXPECT_EQ(all, c.all);
    }
}

TEST_F(NodeSelections, DerivedListsAndArraysLeaveOutWhatHasNoResult) {
    const fs::path gone = fDir.file("gone");
    // The node is looked up while the file still exists and the file is removed afterwards. That
    // leaves a handle that is not nil but no longer validates, which is a different case from an
    // empty TRENode.
    const TRENode stale = NodeAt(gone);
    fs::remove(gone);
    ASSERT_NE(NodeValidate(stale.GetNodeRef()), kNodeNoErr);
    const TRENodeVector nodes{At("a/w"), TRENode(), At("G/g")};
    // All four lists drop the nil node and keep the order of the rest. For these plain files each
    // node stands for itself, so one expected vector serves for all.
    for (const auto& list :
         {TRENodeVector::InfoNodes(nodes), TRENodeVector::FileOpNodes(nodes),
          TRENodeVector::NodesToMoveOrDelete(nodes), TRENodeVector::PresentationNodes(nodes)})
        EXPECT_EQ(list, TRENodeVector({At("a/w"), At("G/g")}));

    QOAutoreleasePool pool;
    const TQORef<QOMutableArray> urls = TRENodeVector{TRENode(), At("G/g"), At("a/w")}.ArrayOfURLs();
    ASSERT_EQ(urls->count(), 2u);
    // URLs are compared by value with isEqual, since the array holds different objects from the
    // one made here. The nil node in front takes no slot, so G/g is at index 0.
    EXPECT_TRUE(static_cast<QOURL*>(urls->objectAtIndex(0))->isEqual(At("G/g").URL().get()));
    // Both the nil node and the stale one are left out. Turning the array back into a vector
    // checks the remaining nodes and their order.
    const TQORef<QOMutableArray> objects =
        TRENodeVector::ArrayOfRVNodes({At("a/w"), TRENode(), stale, At("G/g")});
    EXPECT_EQ(TRENodeVector(objects.get()), TRENodeVector({At("a/w"), At("G/g")}));
}

TEST_F(NodeSelections, RepeatedNodesAndIteratorsMakeVectors) {
    // The first occurrence of each node is the one that stays, so {a, b, a, c, b} becomes {a, b,
    // c}.
    TRENodeVector replicas{a, b, a, c, b};
    replicas.RemoveRedundantReplicaNodes();
    EXPECT_EQ(replicas, TRENodeVector({a, b, c}));
    TRENodeVector one{a};
    one.RemoveRedundantReplicaNodes();
    EXPECT_EQ(one, TRENodeVector({a}));

    TRENodeIterator children(At("F"), 0, 0);
    TRENodeVector listed(children);
    // The test does not rely on the order in which the iterator lists a folder, so it sorts by
    // name before comparing. Only direct children are expected: F/sub/deep is not among them.
    std::sort(listed.begin(), listed.end(),
              [](const TRENode& x, const TRENode& y) { return x.RawName() < y.RawName(); });
    EXPECT_EQ(listed, TRENodeVector({At("F/in"), At("F/sub")}));
}

// -- The preview filter ------------------------------------------------------------------------

class NodeFilter : public NodeSelections {
protected:
    void SetUp() override {
        NodeSelections::SetUp();
        const char* data = std::getenv("XDG_DATA_HOME");
        ASSERT_TRUE(data);
        // The process id in the name keeps test processes that share one data folder from using
        // the same file. The stream that writes the file sits in its own block, so it is closed
        // and its contents are written before any test looks at it.
        fTrashed = fs::path(data) / "Trash/files" / ("filtered-" + std::to_string(getpid()));
        fs::create_directories(fTrashed.parent_path());
        fs::create_directories(fs::path(data) / "Trash/info");
        { std::ofstream(fTrashed) << "x"; }
    }
    // The trashed file lies outside the temporary folder of the fixture and so has to be removed
    // separately.
    void TearDown() override { fs::remove(fTrashed); }
    // Static, so that its address fits the plain function pointer in the cases; it refuses just
    // the node named g.
    static bool NotG(const TRENode& node) { return node.RawName() != "g"; }

    fs::path fTrashed;
    rovantest::AlertRecorder fAlerts; // the messages the user is told
};

TEST_F(NodeFilter, KeepsWhatMayBeShownInOrder) {
    const TRENode trashed = NodeAt(fTrashed), app = VirtualNode("App", kNodeIsApplication);
    // A precondition: if the file were not recognised as being in the trash, the cases about the
    // trash would prove nothing.
    ASSERT_TRUE(trashed.IsInsideTrash());
    struct Case {
        const char* what;
        bool checkTrash, allowContainers, allowApplications;
        bool (*predicate)(const TRENode&);
        TRENodeVector nodes, expected;
    };
    // Each case turns off or adds one condition and leaves the others permissive, so a dropped
    // node can be put down to that condition. With applications refused, the folder F still
    // passes, and a null predicate refuses nothing.
    const Case cases[] = {
        {"items in the trash dropped",
         true,
         true,
         true,
         nullptr,
         {At("a/w"), trashed, At("G/g")},
         {At("a/w"), At("G/g")}},
        {"the trash not checked", false, true, true, nullptr, {trashed, At("a/w")}, {trashed, At("a/w")}},
        {"containers not allowed", false, false, true, nullptr, {At("F"), At("a/w")}, {At("a/w")}},
        {"applications not allowed", false, true, false, nullptr, {app, At("F")}, {At("F")}},
        {"the predicate refuses one", false, true, true, &NotG, {At("G/g"), At("a/w")}, {At("a/w")}},
        {"nil nodes dropped", false, true, true, nullptr, {TRENode(), At("a/w")}, {At("a/w")}},
        {"nothing", true, true, true, nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outputs start with an unrelated node. The filter must replace what they held, which
        // the empty case shows most plainly.
        TRENodeVector resolved{a}, originals{b};
        c.nodes.Filter(true, false, c.checkTrash, c.allowContainers, c.allowApplications, c.predicate,
                       resolved, originals);
        EXPECT_EQ(originals, c.expected);
        EXPECT_EQ(resolved, c.expected); // no aliases: each stands for itself
    }
    EXPECT_EQ(fAlerts.Count(), 0u); // not interactive: nothing is said
}

TEST_F(NodeFilter, InteractivelyASingleItemInTheTrashIsExplained) {
    TRENodeVector resolved, originals;
    TRENodeVector({NodeAt(fTrashed)}).Filter(false, true, true, true, true, nullptr, resolved, originals);
    // The run loop is served before the recorder is read, so that an alert queued there has been
    // shown by the time it is counted.
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(resolved.empty());
    EXPECT_TRUE(originals.empty());
    TString mainText, subText;
    // The expected text comes from the same function that words the alert, so a change of wording
    // does not break the test.
    UAlerts::CannotOpenApplicationOrDocumentInTrash(NodeAt(fTrashed), mainText, subText);
    // Fatal on purpose: without a recorded alert, the access to the first text below would be out
    // of range.
    ASSERT_EQ(fAlerts.Count(), 1u);
    EXPECT_EQ(fAlerts.MainTexts()[0], mainText.c_str());
}

} // namespace

namespace {

TEST_F(NodeSelections, ADescriptorListGivesItsNodesInOrder) {
    // Builds a list that the caller has to dispose of. Each item is disposed of right after it is
    // appended, so the list must hold its own copy. The checks are EXPECT because GoogleTest's
    // ASSERT macros work only in functions that return void.
    auto listOf = [](const TRENodeVector& nodes) {
        MEDesc list;
        EXPECT_EQ(MECreateList(&list), kMENoErr);
        for (const TRENode& node : nodes) {
            MEDesc item;
            EXPECT_EQ(node.GetAsMEDesc(item, kMETypeFileURL), kNodeNoErr);
            MEAppendDesc(&list, &item);
            MEDisposeDesc(&item);
        }
        return list;
    };
    // G/g appears twice on purpose: reading a list keeps repeated nodes as well as their order.
    MEDesc list = listOf({At("G/g"), At("a/w"), At("G/g")});
    TRENodeVector v{a};
    v.assign(list);
    EXPECT_EQ(v, TRENodeVector({At("G/g"), At("a/w"), At("G/g")}));
    MEDisposeDesc(&list);

    // An empty list, and a descriptor that is no list, leave the vector empty.
    MEDesc empty = listOf({});
    v.assign(empty);
    EXPECT_TRUE(v.empty());
    MEDisposeDesc(&empty);
    MEDesc notAList;
    ASSERT_EQ(At("a/w").GetAsMEDesc(notAList, kMETypeFileURL), kNodeNoErr);
    // Filled again before the call, so an empty result shows that the old contents were cleared
    // and not merely that nothing was added.
    v = {a};
    v.assign(notAList);
    EXPECT_TRUE(v.empty());
    MEDisposeDesc(&notAList);
}

} // namespace

namespace {

// The limit says how many nodes from the front are examined. It bounds the work on large
// selections, at the price that a node beyond it cannot change the answer.
TEST_F(NodeSelections, CapabilityTestsLookAtTheFirstNodesOnly) {
    TRENodeVector files;
    for (int i = 0; i < 10; ++i)
        files.push_back(NodeAt(fDir.file("many/f" + std::to_string(i))));
    // Makes sure the files can be trashed or deleted where the test runs; otherwise the cases that
    // expect true would fail for a reason unrelated to the limit.
    ASSERT_TRUE(files[0].CanBeMovedToTrash() || files[0].CanBeDeletedImmediately());
    TRENodeVector eleven = files;
    eleven.push_back(TRENode()); // nothing can be done to the nil node
    struct Case {
        const char* what;
        const TRENodeVector& nodes;
        int limit;
        bool expected;
    };
    const TRENodeVector empty;
    // The nil node is the eleventh, so a limit of 10 never reaches it and gives true, while
    // 0x7fffffff does and gives false. An empty selection is refused whatever the limit, even with
    // 0, where a selection with nodes is accepted unseen.
    const Case cases[] = {
        {"nothing", empty, 10, false},
        {"nothing, no limit", empty, 0, false},
        {"the eleventh is not looked at", eleven, 10, true},
        {"all are looked at", eleven, 0x7fffffff, false},
        {"a limit of 0 looks at none", eleven, 0, true},
        {"ten files", files, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.nodes.CanMoveToTrash(c.limit), c.expected);
        EXPECT_EQ(c.nodes.CanChangeTags(c.limit), c.expected);
    }
    // CanShare takes no limit, so the nil node at the end is enough to refuse the eleven.
    EXPECT_TRUE(files.CanShare());
    EXPECT_FALSE(eleven.CanShare());
    EXPECT_FALSE(empty.CanShare());
}

} // namespace
