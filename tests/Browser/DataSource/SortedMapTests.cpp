// The sorted children map against a sequential oracle: each operation (adding by merge and by
// full sort, removing, re-sorting, new comparators with the reversal shortcut, merging maps) on
// 10^5 custom nodes, compared with std::stable_sort of the same nodes by the same comparator, with
// the map's invariants checked after each. Then the lookups outside the map, the out-vectors, and
// the group manager's lock during parallel sorts (also run under ThreadSanitizer).
#include "Browser/DataSource/TRENodeSortedMap.h"

#include "Browser/DataSource/TGroupManager.h"
#include "Browser/DataSource/TOptimizedComparator.h"
#include "Browser/DataSource/TRENodeSortHelper.h"
#include "Browser/DataSource/TSingleGroupManager.h"
#include "Platform/RunLoop/QOThread.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TSortPath = TRENodeSortedMap::TSortPath;
using TComparatorPtr = TRENodeSortedMap::TComparatorPtr;

constexpr size_t kNodes = 100000;

// A file-like custom node (a folder when asked) whose name a test may change.
class NamedNode : public TCustomNode {
public:
    TRENode GetSource() const override { return ClientNode(); }
    TRENode FindChild(const TString&) const override { return TRENode(); }
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        return mask & (kNodeIsVisible | kNodeIsFullyFormed |
                       (fFolder ? NodeKindFlags(kNodeIsContainer) : NodeKindFlags(0)));
    }
    TRENode GetParent() const override { return TRENode(); }
    TRENode GetVolume() const override { return TRENode(); }
    TString Name() const override { return fName; }
    TIconRef Icon(uint32_t, uint32_t, int16_t*, bool) const override { return TIconRef(); }
    bool IconIsFetched() const override { return true; }
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver*, FetchProperties, IterateOver,
                                                     std::atomic<bool>*) const override {
        return nullptr;
    }

    TString fName;
    bool fFolder = false;

protected:
    NamedNode(const std::string& name, bool folder) : fName(name.c_str(), name.size()), fFolder(folder) {}
};

// Names as a large folder holds them: words in either case, numbered and camera names with
// leading zeros and long digit runs, punctuation, accented and non-Latin names, and repeats.
std::string MakeName(std::mt19937& rng) {
    static const char* const kWords[] = {"Report",
                                         "report",
                                         "REPORT",
                                         "Budget",
                                         "draft",
                                         "Notes",
                                         "photo",
                                         "Scan",
                                         "Caf\xC3\xA9",
                                         "r\xC3\xA9sum\xC3\xA9",
                                         "\xE5\x86\x99\xE7\x9C\x9F",
                                         "Zebra",
                                         "alpha",
                                         "Alpha",
                                         "a.b",
                                         "x-ray",
                                         "(copy)",
                                         "_tmp"};
    char buf[96];
    const char* word = kWords[rng() % std::size(kWords)];
    switch (rng() % 6) {
    case 0:
        std::snprintf(buf, sizeof buf, "%s %u", word, unsigned(rng() % 200));
        break;
    case 1:
        std::snprintf(buf, sizeof buf, "IMG_%04u.JPG", unsigned(rng() % 10000));
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "%s %03u.txt", word, unsigned(rng() % 50));
        break;
    case 3:
        std::snprintf(buf, sizeof buf, "%s", word);
        break;
    case 4:
        std::snprintf(buf, sizeof buf, "%s %llu%llu", word, (unsigned long long)rng(),
                      (unsigned long long)rng());
        break;
    default:
        std::snprintf(buf, sizeof buf, "%s-%s %u", word, kWords[rng() % std::size(kWords)],
                      unsigned(rng() % 9));
        break;
    }
    return buf;
}

TComparatorPtr NameComparator(bool increasing, bool foldersFirst = false, TSortBy key = 'dnam') {
    return std::make_shared<TRENodeComparator>(
        TRENodeComparatorParameters(key, increasing, foldersFirst, 0, true, false));
}

class SortedMapTest : public nodetest::NodeEventsTest {
protected:
    // The nodes are made once for the suite: 10^5 custom nodes cost time.
    static void MakeNodes() {
        InitializeOptimizedComparator();
        sNodes = new TRENodeVector;
        sObjects = new std::vector<NamedNode*>;
        std::mt19937 rng(20);
        for (size_t i = 0; i < kNodes; ++i) {
            auto made = TCustomNode::MakeInstance<NamedNode>(MakeName(rng), i % 7 == 0);
            sNodes->push_back(made.first);
            sObjects->push_back(made.second);
        }
    }
    static void TearDownTestSuite() {
        delete sObjects;
        delete sNodes;
        sObjects = nullptr;
        sNodes = nullptr;
        rovantest::DrainMainRunLoop();
    }
    void SetUp() override {
        NodeEventsTest::SetUp();
        if (!sNodes) MakeNodes();
        std::mt19937 rng(7);
        fShuffled = *sNodes;
        std::shuffle(fShuffled.begin(), fShuffled.end(), rng);
    }

    static const TRENodeVector& Nodes() { return *sNodes; }
    // The first `count` nodes of a fixed shuffle of all of them.
    TRENodeVector Some(size_t from, size_t count) const {
        return TRENodeVector(fShuffled.begin() + long(from), fShuffled.begin() + long(from + count));
    }

    // The oracle: the nodes sorted sequentially by the comparator over freshly fetched data.
    static TRENodeVector Oracle(TRENodeVector nodes, const TRENodeComparator& comparator) {
        std::vector<TNodeSortingData> data = TRENodeSortHelper::FetchSortingDataForNodes(nodes, comparator);
        std::unordered_map<TRENode, const TNodeSortingData*> of;
        for (size_t i = 0; i < nodes.size(); ++i)
            of[nodes[i]] = &data[i];
        std::stable_sort(nodes.begin(), nodes.end(), [&](const TRENode& a, const TRENode& b) {
            return comparator.CompareNodes(a, *of[a], b, *of[b]) == -1;
        });
        return nodes;
    }

    // The map holds exactly `expected` in that order, every index is its position, and the order
    // is sorted by the map's own less-than.
    static void ExpectMapIs(const TRENodeSortedMap& map, const TRENodeVector& expected) {
        ASSERT_EQ(map.Size(), expected.size());
        ASSERT_EQ(map.Order().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(map.Order()[i], expected[i]) << "first difference at " << i;
            ASSERT_EQ(map.IndexForNode(expected[i]), i);
            ASSERT_EQ(map.NodeAtIndex(i), expected[i]);
            if (i > 0) {
                ASSERT_TRUE(map.SortFunction(expected[i - 1], expected[i])) << "not sorted at " << i;
            }
        }
    }

    static inline TRENodeVector* sNodes = nullptr;
    static inline std::vector<NamedNode*>* sObjects = nullptr;
    TRENodeVector fShuffled;
};

TRENodeVector Concat(TRENodeVector a, const TRENodeVector& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(SortedMapTest, AddsByMergeOrFullSortLikeTheOracle) {
    struct Case {
        size_t present, added;
        TSortPath path;
    };
    // Each cost rule on both sides: merging wins unless few nodes are there already; after a full
    // sort the added nodes come from a walk of the order unless they are very few.
    const Case cases[] = {{99000, 1000, TSortPath::kMerge},    {20000, 80000, TSortPath::kMerge},
                          {5000, 95000, TSortPath::kFullSort}, {1, 3, TSortPath::kMerge},
                          {1, 4, TSortPath::kFullSort},        {1, 5, TSortPath::kFullSort}};
    const TComparatorPtr comparator = NameComparator(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.present << " + " << c.added);
        EXPECT_EQ(TRENodeSortedMap::AddByMerge(c.present, c.added), c.path == TSortPath::kMerge);
        const TRENodeVector before = Some(0, c.present), incoming = Some(c.present, c.added);
        TRENodeSortedMap map(before, comparator);
        // Some nodes again, and nodes already there: each is inserted once or not at all.
        TRENodeVector given = Concat(incoming, TRENodeVector(incoming.begin(), incoming.begin() + 2));
        given.push_back(before.front());
        TRENodeVector added{before.front()};
        ASSERT_TRUE(map.AddNodes(given, added));
        EXPECT_EQ(TRENodeSortedMap::LastSortPath(), c.path);
        EXPECT_EQ(added, Oracle(incoming, *comparator));
        ExpectMapIs(map, Oracle(Concat(before, incoming), *comparator));
    }
}

TEST_F(SortedMapTest, AddingToAnEmptyMapSortsEverythingAndAddsTheWholeOrder) {
    const TComparatorPtr comparator = NameComparator(true, true);
    TRENodeSortedMap map(comparator);
    TRENodeVector added;
    ASSERT_TRUE(map.AddNodes(fShuffled, added));
    EXPECT_EQ(TRENodeSortedMap::LastSortPath(), TSortPath::kFullSort);
    const TRENodeVector expected = Oracle(fShuffled, *comparator);
    EXPECT_EQ(added, expected);
    ExpectMapIs(map, expected);
    // Folders first holds in the result.
    EXPECT_TRUE(TCustomNode::FindWithType<NamedNode>(map.NodeAtIndex(0))->fFolder);

    // All present already: nothing inserted, `added` left empty.
    EXPECT_FALSE(map.AddNodes(Some(10, 100), added));
    EXPECT_TRUE(added.empty());
}

// With folders first, a node's name digest counts it as a folder exactly when its stored sorting
// data does: a node that became a folder after its data was fetched (no event re-sorted it yet)
// still sorts as the file its data describes, everywhere in the order.
TEST_F(SortedMapTest, DigestsFollowTheStoredFolderFlag) {
    PrepareOptimizedComparator();
    const TComparatorPtr comparator = NameComparator(true, true);
    if (!comparator->SupportsDigesting()) GTEST_SKIP() << "the fast name comparison is off in this locale";
    auto [late, lateNode] = TCustomNode::MakeInstance<NamedNode>("Zebra 5", false);
    TRENodeSortedMap map(comparator);
    TRENodeVector added;
    // One node alone is inserted without a comparison, so its digest is not computed yet.
    ASSERT_TRUE(map.AddNodes(TRENodeVector{late}, added));
    lateNode->fFolder = true;
    // Many nodes into a map of one: a full sort, which computes every digest.
    ASSERT_TRUE(map.AddNodes(Some(0, 1000), added));
    ASSERT_EQ(TRENodeSortedMap::LastSortPath(), TSortPath::kFullSort);
    ExpectMapIs(map, map.Order());
    EXPECT_FALSE(map.SortFunction(late, map.NodeAtIndex(0))) << "the file sorted among the folders";
}

// A full sort leaves the name digests it computes in the stored data; later full sorts of the
// same map, after the direction flips (which only reverses) and after a comparator that puts
// folders first, order every node as the oracle does.
TEST_F(SortedMapTest, FullSortsAfterEarlierSortsOfTheSameMapMatchTheOracle) {
    const TComparatorPtr increasing = NameComparator(true), decreasing = NameComparator(false),
                         foldersFirst = NameComparator(false, true);
    TRENodeSortedMap map(increasing);
    TRENodeVector added, expected = Some(0, 200);
    ASSERT_TRUE(map.AddNodes(expected, added));
    ASSERT_EQ(TRENodeSortedMap::LastSortPath(), TSortPath::kFullSort);
    ExpectMapIs(map, Oracle(expected, *increasing));

    struct Step {
        const char* what;
        TComparatorPtr comparator;
        size_t from, count;
    };
    const Step steps[] = {{"reversed, then 4,800 added", decreasing, 200, 4800},
                          {"folders first, then 95,000 added", foldersFirst, 5000, 95000}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        map.ApplySortComparator(step.comparator, false);
        ExpectMapIs(map, Oracle(expected, *step.comparator));
        const TRENodeVector more = Some(step.from, step.count);
        ASSERT_TRUE(map.AddNodes(more, added));
        ASSERT_EQ(TRENodeSortedMap::LastSortPath(), TSortPath::kFullSort);
        expected = Concat(expected, more);
        ExpectMapIs(map, Oracle(expected, *step.comparator));
    }
}

TEST_F(SortedMapTest, RemovesThePresentNodesInTheirFormerOrder) {
    const TComparatorPtr comparator = NameComparator(true);
    const TRENodeVector kept = Some(0, 90000), gone = Some(90000, 1000), absent = Some(95000, 10);
    TRENodeSortedMap map(Concat(kept, gone), comparator);
    TRENodeVector removed{absent.front()};
    ASSERT_TRUE(map.RemoveNodes(Concat(absent, gone), removed));
    EXPECT_EQ(removed, Oracle(gone, *comparator));
    ExpectMapIs(map, Oracle(kept, *comparator));
    EXPECT_EQ(map.IndexForNode(gone.front()), TRENodeSortedMap::kNotFound);

    // Only absent nodes: nothing removed.
    EXPECT_FALSE(map.RemoveNodes(absent, removed));
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(map.RemoveNodes(TRENodeVector(), removed));
}

TEST_F(SortedMapTest, ResortsRenamedNodesByMergeOrFullSort) {
    struct Case {
        size_t renamed;
        TSortPath path;
    };
    const Case cases[] = {{1000, TSortPath::kMerge}, {95000, TSortPath::kFullSort}};
    const TComparatorPtr comparator = NameComparator(true);
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renamed);
        EXPECT_EQ(TRENodeSortedMap::ResortByMerge(kNodes, c.renamed), c.path == TSortPath::kMerge);
        TRENodeSortedMap map(fShuffled, comparator);
        // Unchanged data: nothing moves.
        const TRENodeVector before = map.Order();
        EXPECT_FALSE(map.ResortNodes(Some(0, 5000)));
        EXPECT_EQ(map.Order(), before);

        const TRENodeVector renamed = Some(0, c.renamed);
        for (const TRENode& node : renamed)
            TCustomNode::FindWithType<NamedNode>(node)->fName = TString(MakeName(rng).c_str());
        // The changed nodes among unchanged ones and nodes of no map.
        TRENodeVector given = Concat(renamed, Some(c.renamed, 100));
        EXPECT_TRUE(map.ResortNodes(given));
        EXPECT_EQ(TRENodeSortedMap::LastSortPath(), c.path);
        ExpectMapIs(map, Oracle(fShuffled, *comparator));
        // The stored data is the fresh data.
        const std::vector<TNodeSortingData> fresh =
            TRENodeSortHelper::FetchSortingDataForNodes(TRENodeVector{renamed.front()}, *comparator);
        EXPECT_TRUE(map.SortingRecordsAreEqual(map.DataForNode(renamed.front())->sortingData, fresh.front()));
    }
}

TEST_F(SortedMapTest, AppliesComparatorsAndReversesNameOrders) {
    const TComparatorPtr ascending = NameComparator(true);
    TRENodeSortedMap map(fShuffled, ascending);

    // An equal comparator changes nothing unless forced; forced, the order is the same.
    EXPECT_FALSE(map.ApplySortComparator(NameComparator(true), false));
    EXPECT_EQ(map.Comparator(), ascending);
    EXPECT_FALSE(map.ApplySortComparator(NameComparator(true), true));
    EXPECT_EQ(TRENodeSortedMap::LastSortPath(), TSortPath::kFullSort);

    struct Case {
        const char* what;
        TComparatorPtr comparator;
        TSortPath path;
    };
    const Case cases[] = {
        {"descending names: reversed", NameComparator(false), TSortPath::kReverse},
        {"ascending again: reversed", NameComparator(true), TSortPath::kReverse},
        {"folders first: sorted", NameComparator(true, true), TSortPath::kFullSort},
        {"descending with folders first: sorted", NameComparator(false, true), TSortPath::kFullSort},
        {"by no key (no digests): sorted", NameComparator(true, false, 'none'), TSortPath::kFullSort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(map.ApplySortComparator(c.comparator, false));
        EXPECT_EQ(TRENodeSortedMap::LastSortPath(), c.path);
        EXPECT_EQ(map.Comparator(), c.comparator);
        ExpectMapIs(map, Oracle(fShuffled, *c.comparator));
    }

    // A reversal of one node moves nothing.
    TRENodeSortedMap one(Some(0, 1), ascending);
    EXPECT_FALSE(one.ApplySortComparator(NameComparator(false), false));
    EXPECT_EQ(TRENodeSortedMap::LastSortPath(), TSortPath::kReverse);
}

TEST_F(SortedMapTest, MergesMaps) {
    const TComparatorPtr comparator = NameComparator(true);
    const TRENodeVector mine = Some(0, 60000), theirs = Some(50000, 50000);
    const TRENodeVector union_ = Some(0, kNodes);
    TRENodeSortedMap other(theirs, comparator);

    // Into an empty map: a copy, comparator included.
    {
        TRENodeSortedMap map(NameComparator(false));
        TRENodeVector added;
        ASSERT_TRUE(map.Merge(other, added));
        EXPECT_EQ(map.Comparator(), comparator);
        EXPECT_EQ(added, other.Order());
        ExpectMapIs(map, other.Order());
    }
    // Equal comparators: the other map's new nodes, in display order, merged in.
    {
        TRENodeSortedMap map(mine, NameComparator(true));
        TRENodeVector added;
        ASSERT_TRUE(map.Merge(other, added));
        EXPECT_EQ(TRENodeSortedMap::LastSortPath(), TSortPath::kMerge);
        EXPECT_EQ(added, Oracle(Some(60000, 40000), *comparator));
        ExpectMapIs(map, Oracle(union_, *comparator));
        EXPECT_FALSE(map.Merge(other, added)); // nothing new the second time
        EXPECT_TRUE(added.empty());
    }
    // Different comparators: the other map's nodes are added with this map's order.
    {
        const TComparatorPtr descending = NameComparator(false, true);
        TRENodeSortedMap map(mine, descending);
        TRENodeVector added;
        ASSERT_TRUE(map.Merge(other, added));
        EXPECT_EQ(added, Oracle(Some(60000, 40000), *descending));
        ExpectMapIs(map, Oracle(union_, *descending));
    }
    // The other map without a comparator: nothing is merged.
    {
        TRENodeSortedMap map(mine, comparator);
        TRENodeSortedMap unordered(Some(0, 10), nullptr);
        TRENodeVector added{mine.front()};
        EXPECT_FALSE(map.Merge(unordered, added));
        EXPECT_TRUE(added.empty());
        EXPECT_FALSE(map.Merge(TRENodeSortedMap(comparator), added));
    }
    // This map without a comparator keeps its own nodes and takes the other's order.
    {
        TRENodeSortedMap map(Some(0, 1000), nullptr);
        ExpectMapIs(map, [&] {
            TRENodeVector v = Some(0, 1000);
            std::sort(v.begin(), v.end());
            return v;
        }());
        TRENodeVector added;
        ASSERT_TRUE(map.Merge(TRENodeSortedMap(Some(500, 1000), comparator), added));
        EXPECT_EQ(map.Comparator(), comparator);
        EXPECT_EQ(added, Oracle(Some(1000, 500), *comparator));
        ExpectMapIs(map, Oracle(Some(0, 1500), *comparator));
    }
}

TEST_F(SortedMapTest, CopiesShareTheComparatorAndSwapExchangesAll) {
    const TComparatorPtr a = NameComparator(true), b = NameComparator(false);
    TRENodeSortedMap first(Some(0, 100), a), second(Some(100, 50), b);
    TRENodeSortedMap copy = first;
    EXPECT_EQ(copy.Comparator(), a);
    EXPECT_EQ(copy.Order(), first.Order());
    const TRENodeVector firstOrder = first.Order(), secondOrder = second.Order();
    first.Swap(second);
    EXPECT_EQ(first.Comparator(), b);
    ExpectMapIs(first, secondOrder);
    ExpectMapIs(second, firstOrder);
}

TEST_F(SortedMapTest, LookupsOutsideTheMap) {
    TRENodeSortedMap empty(NameComparator(true));
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.IndexForNode(Nodes()[0]), size_t(0x7FFFFFFFFFFFFFFF));
    EXPECT_EQ(empty.NodeAtIndex(0), TRENode::kNilNode);

    TRENodeSortedMap map(Some(0, 10), NameComparator(true));
    EXPECT_EQ(map.Size(), 10u);
    EXPECT_EQ(map.IndexForNode(Some(10, 1).front()), size_t(0x7FFFFFFFFFFFFFFF));
    EXPECT_EQ(map.IndexForNode(TRENode::kNilNode), size_t(0x7FFFFFFFFFFFFFFF));
    EXPECT_EQ(map.NodeAtIndex(map.Size()), TRENode::kNilNode);
    EXPECT_EQ(map.NodeAtIndex(size_t(-1)), TRENode::kNilNode);
    EXPECT_TRUE(map.ContainsNode(Some(0, 1).front()));
    EXPECT_FALSE(map.ContainsNode(Some(10, 1).front()));

    // UpdateIndexes from the end or beyond does nothing.
    EXPECT_FALSE(map.UpdateIndexes(10));
    EXPECT_FALSE(map.UpdateIndexes(11));

    // Every out-vector is cleared first, even when nothing happens.
    TRENodeVector out{Nodes()[0]};
    EXPECT_FALSE(map.AddNodes(TRENodeVector(), out));
    EXPECT_TRUE(out.empty());
    out = {Nodes()[0]};
    EXPECT_FALSE(map.Merge(TRENodeSortedMap(nullptr), out));
    EXPECT_TRUE(out.empty());
}

TEST(SortedMapCostRules, ThresholdsOfTheEstimates) {
    // Merging maps always wins: (n+m)·log2(n+m) ≥ n+m−1 for any size.
    for (size_t n : {0, 1, 2, 1000, 100000})
        EXPECT_TRUE(TRENodeSortedMap::MergeMapsByMerge(n, 1));
    struct Case {
        size_t a, b;
        bool addByMerge, resortByMerge, walk;
    };
    // Pairs on both sides of each threshold: adding flips between 14296 and 14297 nodes to 1000,
    // re-sorting between 89459 and 89460 changed nodes of 100000.
    const Case cases[] = {
        {1000, 1, true, true, false},       {1000, 14296, true, false, true},
        {1000, 14297, false, false, true},  {100000, 89459, true, true, true},
        {100000, 89460, true, false, true}, {1, 4, false, false, false},
        {1, 5, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(TRENodeSortedMap::AddByMerge(c.a, c.b), c.addByMerge);
        EXPECT_EQ(TRENodeSortedMap::ResortByMerge(c.a, c.b), c.resortByMerge);
        EXPECT_EQ(TRENodeSortedMap::FillAddedByWalking(c.a + c.b, c.b), c.walk);
    }
}

// A manager of numbered groups whose comparison checks, on every thread but the sorting one, that
// the sort holds the manager's mutex.
class LockProbeManager : public TGroupManager {
public:
    LockProbeManager() : TGroupManager('pnam') {}
    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override {
        return TCustomNode::MakeInstance<TSingleGroupCustomNode>(group, container);
    }
    std::shared_ptr<TGroup> GroupForNode(const TRENode&) override { return nullptr; }
    bool CompareGroups(const TGroup* a, const TGroup* b, bool foldersFirst) const override {
        if (std::this_thread::get_id() != fSortingThread) {
            ++fWorkerCalls;
            if (fMutex.try_lock()) {
                ++fUnlockedCalls;
                fMutex.unlock();
            }
        }
        return TGroupManager::CompareGroups(a, b, foldersFirst);
    }

    std::thread::id fSortingThread;
    mutable std::atomic<int> fWorkerCalls{0}, fUnlockedCalls{0};
};

using SortedMapGroups = nodetest::NodeEventsTest;

TEST_F(SortedMapGroups, SortsHoldTheManagerLockAndFinishTsan) {
    QOSetActiveProcessorCountForTesting(8);
    // Managers live for the whole process (group nodes point at them).
    static LockProbeManager* const sManager = new LockProbeManager;
    LockProbeManager& manager = *sManager;
    manager.fWorkerCalls = 0;
    manager.fUnlockedCalls = 0;
    TRENodeVector groupNodes;
    std::vector<std::shared_ptr<TGroup>> groups;
    constexpr int kGroups = 3000;
    std::vector<int> orders(kGroups);
    std::iota(orders.begin(), orders.end(), 0);
    std::shuffle(orders.begin(), orders.end(), std::mt19937(5));
    for (int i = 0; i < kGroups; ++i) {
        groups.push_back(std::make_shared<TSingleGroup>(&manager, orders[i], TString("Group")));
        groupNodes.push_back(manager.CreateCustomNodeForGroupAndContainer(groups.back(), TRENode()).first);
    }
    const auto byOrder = [&](TRENodeVector v) {
        std::sort(v.begin(), v.end(), [](const TRENode& a, const TRENode& b) {
            return TCustomNode::FindWithType<TGroupCustomNode>(a)->Group()->Order() <
                   TCustomNode::FindWithType<TGroupCustomNode>(b)->Group()->Order();
        });
        return v;
    };
    const auto comparator =
        std::make_shared<TRENodeComparator>(TRENodeComparatorParameters(&manager, true, false));

    // On a thread of its own, bounded, so that a deadlock fails the test instead of hanging it.
    auto done = std::async(std::launch::async, [&] {
        manager.fSortingThread = std::this_thread::get_id();
        TRENodeSortedMap map(TRENodeVector(groupNodes.begin(), groupNodes.begin() + 2000), comparator);
        TRENodeVector added;
        map.AddNodes(TRENodeVector(groupNodes.begin() + 2000, groupNodes.end()), added); // by merge
        TRENodeSortedMap copy(map);
        copy.ApplySortComparator(comparator, true); // a full sort again
        return map.Order() == copy.Order() ? map.Order() : TRENodeVector();
    });
    ASSERT_EQ(done.wait_for(120s), std::future_status::ready) << "the sort did not finish";
    EXPECT_EQ(done.get(), byOrder(groupNodes));
    EXPECT_GT(manager.fWorkerCalls.load(), 0) << "no comparison ran on a worker thread";
    EXPECT_EQ(manager.fUnlockedCalls.load(), 0);
    QOSetActiveProcessorCountForTesting(0);
}

} // namespace
