// The list's outline: the mirror map of shown children against the outline (insertions, removals
// and moves under parents, collapse, reloads, a node under two parents), the name cell and
// disclosure triangle frames by level, direction and grouping, the weak delegate that goes nil at
// the controller's tear-down, and selection only with a live delegate.
#include "Browser/ListView/RV_TListView.h"

#include "Browser/RV_TBaseBrowserViewController.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>
#include <string>
#include <vector>

namespace {

constexpr NodeKindFlags kFolder = kNodeIsContainer;

} // namespace

// The outline's data source and list delegate: a tree of virtual nodes, the mirror map built from
// it, and a record of what the outline told it.
class RVListOutlineTestDelegate : public QOObject,
                                  public TListViewDelegate,
                                  public QOOutlineViewDataSource,
                                  public QOOutlineViewDelegate {
    QO_CLASS(RVListOutlineTestDelegate, QOObject)
public:
    // Read through operator[], so a node that was never given children gets an empty entry and
    // counts as a folder or file with none.
    std::unordered_map<TRENode, TRENodeVector> children; // the nil node: the root
    // Kept by willExpandNode and willCollapseNode, and read only when the whole map is built. A
    // test may also fill it directly to have folders mapped without disclosing them in the
    // outline.
    std::unordered_set<TRENode> expanded;                // as the outline was told
    bool grouping = false;
    // The list writes this through setNodeBeingReloaded, and outlineView_child_ofItem samples it,
    // so a test can see which node was set while the children were being fetched.
    TRENode reloading;
    // nodeBeingReloaded as each child was asked for.
    std::vector<TRENode> reloadingWhenAsked;
    // Calls in the order they arrived. Building a scene and expanding folders write here too, so
    // tests clear it just before the step they look at.
    std::vector<std::string> log;

    // The outline asks for its top level with a null item. That has to come out as the nil node,
    // the key under which the root's children are stored.
    TRENode nodeOf(QOObject* item) const { return ListViewItemNode(item); }
    // The reference stays good while other nodes are looked up: an unordered_map does not move its
    // elements when it grows, even though a lookup here may insert. The recursive walks below rely
    // on that as they loop over one list and look up others.
    const TRENodeVector& childrenOf(const TRENode& node) { return children[node]; }

    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        return static_cast<QOInteger>(childrenOf(nodeOf(item)).size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject* item) override {
        // Recorded before the index is checked, so a request past the end is noted as well.
        reloadingWhenAsked.push_back(reloading);
        const TRENodeVector& c = childrenOf(nodeOf(item));
        // The cast makes a negative index a huge one, so the single comparison turns away both -1
        // and anything past the end, and the outline gets a null item.
        return static_cast<size_t>(index) < c.size() ? ListViewItemForNode(c[static_cast<size_t>(index)])
                                                     : nullptr;
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject* item) override {
        return nodeOf(item).IsContainer();
    }
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                           QOObject* item) override {
        return item;
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView* outline, QOTableColumn* column,
                                                QOObject*) override {
        // A row asked for without a column is a group row spanning the outline. It gets an
        // identifier of its own so that its views are not mixed with those of the name column.
        QOString* identifier = column ? column->identifier() : QOSTR("group");
        if (QOView* view = outline->makeViewWithIdentifier_owner(identifier, this)) return view;
        // Made only when the outline has no view to reuse under this identifier. It is returned
        // autoreleased, so the caller needs a pool in place, and it carries the identifier so that
        // it can be found for reuse later.
        auto* cell = static_cast<QOTableCellView*>(
            (new QOTableCellView)->initWithFrame({{0, 0}, {100, 17}})->autorelease());
        cell->setIdentifier(identifier);
        return cell;
    }

    void buildBrowserParentToChildrenMap_forContainerNode(TListParentToChildrenMap& map,
                                                          const TRENode& container) override {
        log.push_back(container ? "build one" : "build all");
        // A named container has just its own entry replaced and the others are left alone, those
        // of its subfolders included. The nil node asks for everything, so the root's entry is
        // never rebuilt by itself.
        if (container) {
            map[container] = TRENodeOrderedSet(childrenOf(container));
            return;
        }
        // The whole outline: the root and every folder shown expanded under it.
        map.clear();
        // Goes down only through expanded folders, so a collapsed folder has no entry. With H and
        // A expanded the map holds the root, H and A. A folder still marked expanded inside a
        // collapsed one is not reached. The tree must have no cycles, or this would not end.
        std::function<void(const TRENode&)> build = [&](const TRENode& parent) {
            map[parent] = TRENodeOrderedSet(childrenOf(parent));
            for (const TRENode& child : childrenOf(parent))
                if (expanded.count(child)) build(child);
        };
        build(TRENode());
    }
    bool isGrouping() const override { return grouping; }
    const TRENode& nodeBeingReloaded() const override { return reloading; }
    void setNodeBeingReloaded(const TRENode& node) override { reloading = node; }
    void willExpandNode_recursively(const TRENode& node, bool recursively) override {
        // The two spellings let a test tell a request for one folder from a request that takes in
        // its subfolders.
        log.push_back(recursively ? "will expand all" : "will expand");
        expanded.insert(node);
    }
    void willCollapseNode_recursively(const TRENode& node, bool recursively) override {
        log.push_back(recursively ? "will collapse all" : "will collapse");
        // Without the recursive flag only the node itself is unmarked, and expanded subfolders
        // keep their mark. With it the walk covers all children in the model, expanded or not;
        // erasing one that was not marked does nothing.
        std::function<void(const TRENode&)> collapse = [&](const TRENode& parent) {
            expanded.erase(parent);
            if (recursively)
                for (const TRENode& child : childrenOf(parent))
                    collapse(child);
        };
        collapse(node);
    }
    void adjustNameColumnWidth() override { log.push_back("adjust"); }
};

QO_DEFINE_CLASS(RVListOutlineTestDelegate, QOObject)
QO_ADOPTS(TListViewDelegate)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_objectValueForTableColumn_byItem, "outlineView:objectValueForTableColumn:byItem:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_END_CLASS

// A browser view controller that is also a list delegate, so that its tear-down is the real one.
class RVListOutlineTestController : public RV_TBaseBrowserViewController, public TListViewDelegate {
    QO_CLASS(RVListOutlineTestController, RV_TBaseBrowserViewController)
};

QO_DEFINE_CLASS(RVListOutlineTestController, RV_TBaseBrowserViewController)
QO_ADOPTS(TListViewDelegate)
QO_END_CLASS

namespace {

// A list of one name column over a tree of named virtual nodes.
struct ListScene {
    // Declared before the list, so it is destroyed after it: the list has it as data source and,
    // unless a test changes that, as delegate. The scene's reference is what keeps it alive, since
    // the list's hold on its delegate is weak.
    TQORef<RVListOutlineTestDelegate> delegate;
    TQORef<RV_TListView> list;
    // One node for each name, made on first use. Every helper goes through this table, so the same
    // name in the tree, in a step and in an expectation means the same node.
    std::map<std::string, TRENode> nodes;

    explicit ListScene(const std::map<std::string, std::vector<std::string>>& tree, double width = 400) {
        delegate =
            AdoptQORef(static_cast<RVListOutlineTestDelegate*>((new RVListOutlineTestDelegate)->init()));
        // A name may turn up as a child before or after it turns up as a parent; either way node()
        // returns the one already made. The key "/" stands for the root and is stored under the
        // nil node.
        for (const auto& [parent, kids] : tree) {
            TRENodeVector shown;
            for (const std::string& kid : kids)
                shown.push_back(node(kid));
            delegate->children[parent == "/" ? TRENode() : node(parent)] = shown;
        }
        list =
            AdoptQORef(static_cast<RV_TListView*>((new RV_TListView)->initWithFrame({{0, 0}, {width, 300}})));
        TQORef<QOTableColumn> column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        column->setWidth(width);
        list->addTableColumn(column.get());
        list->setOutlineTableColumn(column.get());
        list->setDataSource(delegate.get());
        list->setDelegate(delegate.get());
        // Comes last, when the column, the data source and the delegate are all in place to be
        // asked. Nothing is expanded yet, so it leaves the map with the root's entry alone.
        list->reloadData();
    }

    // The node of a name: a folder when the name starts with an upper-case letter.
    TRENode node(const std::string& name) {
        // An unknown name makes a new node instead of failing, so a misspelt name in a test shows
        // up as a wrong result. "H" gives a folder, "a1" a file, and so does an empty name.
        auto found = nodes.find(name);
        if (found != nodes.end()) return found->second;
        const bool folder = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
        return nodes[name] = nodetest::VirtualNode(name.c_str(), folder ? kFolder : 0);
    }
    std::string name(const TRENode& node) const {
        // The nil node reads as "/", both for the root and for a lookup that found nothing. A node
        // the scene did not make reads as "?", which then shows in the failed comparison.
        if (!node) return "/";
        for (const auto& [n, known] : nodes)
            if (known == node) return n;
        return "?";
    }
    std::string names(const TRENodeVector& shown) const {
        std::string out;
        for (const TRENode& n : shown)
            out += (out.empty() ? "" : " ") + name(n);
        return out;
    }
    // The map as "parent: children" lines in parent-name order.
    std::string map() const {
        // Sorting by name makes the text independent of the mirror map's own order. '/' sorts
        // before the letters, so the root's line comes first, and upper case comes before lower
        // case.
        std::map<std::string, std::string> lines;
        for (const auto& [parent, kids] : list->parentToChildrenInTableMap())
            lines[name(parent)] = names(kids.Nodes());
        std::string out;
        for (const auto& [parent, kids] : lines)
            out += parent + ": " + kids + "\n";
        return out;
    }
    // The outline's rows, each indented by its level.
    std::string rows() const {
        std::string out;
        // Two spaces a level: H at level 0 has none, and a1 inside A inside H, at level 2, has
        // four. This text comes from the outline and map() from the mirror, so comparing both
        // shows whether the two kept in step.
        for (QOInteger row = 0; row < list->numberOfRows(); ++row)
            out += std::string(static_cast<size_t>(list->levelForRow(row)) * 2, ' ') +
                   name(ListViewItemNode(list->itemAtRow(row))) + "\n";
        return out;
    }

    // Expands the folder and has its entry built, as the controller does when it shows it.
    void expand(const std::string& folder) {
        QOObject* item = ListViewItemForNode(node(folder));
        // Disclosing the folder does not build its map entry; the reload with children does. Tests
        // open an outer folder before the ones inside it, because an inner one has no row until
        // then.
        list->expandItem(item);
        list->reloadItem_reloadChildren(item, true);
    }
    TRENode parentNode(const std::string& parent) { return parent == "/" ? TRENode() : node(parent); }
    // Each operation changes the model first, as the data source does before it announces.
    void insert(const std::string& parent, const std::vector<std::string>& kids, std::vector<QOUInteger> at) {
        TRENodeVector& model = delegate->children[parentNode(parent)];
        TRENodeVector added;
        TQORef<QOMutableIndexSet> indexes = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
        for (size_t i = 0; i < kids.size(); ++i) {
            added.push_back(node(kids[i]));
            // The positions in `at` are those in the finished list and have to ascend, since each
            // insertion shifts what follows. From A B c, x at 0 gives x A B c, y at 2 gives x A y
            // B c, and z at 5 gives x A y B c z.
            model.insert(model.begin() + static_cast<long>(at[i]), added.back());
            // An index set keeps its members sorted and not in the order they were added, so the
            // n-th node belongs to the n-th lowest index. That is a second reason for ascending
            // positions.
            indexes->addIndex(at[i]);
        }
        list->insertNodes_atIndexes_inParent_withAnimation(added, indexes.get(), parentNode(parent), 0);
    }
    void remove(const std::string& parent, const std::vector<std::string>& kids) {
        TRENodeVector& model = delegate->children[parentNode(parent)];
        TRENodeVector removed;
        TQORef<QOMutableIndexSet> indexes = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
        for (const std::string& kid : kids) {
            removed.push_back(node(kid));
            // Looked up in the list's map, which has not heard of any change yet, so all indexes
            // count from the list before the removal: A and c out of A B c give 0 and 2, not 0 and
            // 1.
            const QOInteger index = list->childIndexForNode_inParent(node(kid), parentNode(parent));
            // A fatal assertion in a helper ends the helper and not the test. It stops here before
            // the model is touched or the list is told, and the calling steps go on.
            ASSERT_GE(index, 0) << kid;
            indexes->addIndex(static_cast<QOUInteger>(index));
        }
        for (const TRENode& gone : removed)
            model.erase(std::find(model.begin(), model.end(), gone));
        list->removeNodes_atIndexes_inParent_withAnimation(removed, indexes.get(), parentNode(parent), 0);
    }
    void move(const std::string& kid, const std::string& from, const std::string& to, QOInteger toIndex) {
        const QOInteger fromIndex = list->childIndexForNode_inParent(node(kid), parentNode(from));
        TRENodeVector& oldModel = delegate->children[parentNode(from)];
        // Erasing comes before inserting, so toIndex counts in the list without the moved node.
        // This matters when both parents are the same: A moved from 0 to 2 in A B c leaves B c
        // first and then gives B c A.
        oldModel.erase(oldModel.begin() + fromIndex);
        TRENodeVector& newModel = delegate->children[parentNode(to)];
        newModel.insert(newModel.begin() + toIndex, node(kid));
        list->moveNode_fromIndex_inParent_toIndex_inParent(node(kid), fromIndex, parentNode(from), toIndex,
                                                           parentNode(to));
    }
};

// -- The mirror map.

struct MapCase {
    // Shown in the trace, to tell which row of the table failed.
    const char* name;
    // Runs on a fresh scene over kTree that has been reloaded once, so a case does not depend on
    // those before it.
    std::function<void(ListScene&)> steps;
    // Expected text of ListScene::map(); the field after it is that of ListScene::rows().
    const char* map;
    const char* rows;
};

// A and B are sibling folders, so one can be changed while the other is seen to stay as it was. D
// inside B gives a disclosed subfolder to lose when B is collapsed.
const std::map<std::string, std::vector<std::string>> kTree = {
    {"/", {"H"}}, {"H", {"A", "B", "c"}}, {"A", {"a1", "a2"}}, {"B", {"D"}}, {"D", {"d1"}}};

TEST(ListOutlineMirrorMap, FollowsEveryOperationUnderTheNamedParent) {
    const MapCase cases[] = {
        {"reload builds the root only", [](ListScene&) {}, "/: H\n", "H\n"},
        {"expanding with a reload of children builds that entry", [](ListScene& s) { s.expand("H"); },
         "/: H\nH: A B c\n", "H\n  A\n  B\n  c\n"},
        {"insert at the front, the middle and the end of one parent",
         [](ListScene& s) {
             s.expand("H");
             s.insert("H", {"x", "y", "z"}, {0, 2, 5});
         },
         "/: H\nH: x A y B c z\n", "H\n  x\n  A\n  y\n  B\n  c\n  z\n"},
        {"insert under a disclosed folder",
         [](ListScene& s) {
             s.expand("H");
             s.expand("A");
             s.insert("A", {"a0"}, {0});
         },
         "/: H\nA: a0 a1 a2\nH: A B c\n", "H\n  A\n    a0\n    a1\n    a2\n  B\n  c\n"},
        {"remove the first and the last of a parent",
         [](ListScene& s) {
             s.expand("H");
             s.remove("H", {"A", "c"});
         },
         "/: H\nH: B\n", "H\n  B\n"},
        {"move forward and back within one parent",
         [](ListScene& s) {
             s.expand("H");
             s.move("A", "H", "H", 2);
             // After the first move the list is B c A, so c is found at index 1, and putting it at
             // 0 gives c B A.
             s.move("c", "H", "H", 0);
         },
         "/: H\nH: c B A\n", "H\n  c\n  B\n  A\n"},
        {"move across parents",
         [](ListScene& s) {
             s.expand("H");
             s.expand("A");
             // Index 1 counts among H's children, so a2 lands right after A in H's list. Its row
             // comes after a1, the child still showing inside A, and one level further out.
             s.move("a2", "A", "H", 1);
         },
         "/: H\nA: a1\nH: A a2 B c\n", "H\n  A\n    a1\n  a2\n  B\n  c\n"},
        {"collapsing a folder drops its entry and those of its disclosed subfolders",
         [](ListScene& s) {
             s.expand("H");
             s.expand("A");
             s.expand("B");
             s.expand("D");
             // The collapse is not recursive, yet D's entry has to go along with B's, as D no
             // longer shows. A is disclosed beside B and keeps its entry.
             s.list->collapseItem(ListViewItemForNode(s.node("B")));
         },
         "/: H\nA: a1 a2\nH: A B c\n", "H\n  A\n    a1\n    a2\n  B\n  c\n"},
        {"collapsing with children drops every entry below",
         [](ListScene& s) {
             s.expand("H");
             s.expand("A");
             s.expand("B");
             s.list->collapseItem_collapseChildren(ListViewItemForNode(s.node("H")), true);
         },
         "/: H\n", "H\n"},
        {"a full reload rebuilds the whole map",
         [](ListScene& s) {
             s.expand("H");
             s.expand("A");
             s.insert("A", {"a0"}, {0});
             // The list is not told of a3, so neither its map nor its rows can know of it until
             // the reload. H and A are still marked as expanded, so the full build visits both
             // again and picks it up.
             s.delegate->children[s.node("A")].push_back(s.node("a3")); // unannounced
             s.list->reloadData();
         },
         "/: H\nA: a0 a1 a2 a3\nH: A B c\n", "H\n  A\n    a0\n    a1\n    a2\n    a3\n  B\n  c\n"},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the scene, so it drains after the scene is gone. Autoreleased items and
        // views last for the whole case and do not pile up across cases.
        QOAutoreleasePool pool;
        ListScene scene(kTree);
        c.steps(scene);
        EXPECT_EQ(scene.map(), c.map);
        EXPECT_EQ(scene.rows(), c.rows);
        // The list's own comparison of map and outline, which returns an empty text when they
        // agree.
        EXPECT_EQ(scene.list->mirrorMapInconsistency(), "");
    }
}

// A collapsed folder's entry goes, and the outline lets go of its children with it: opened again,
// it asks for the children as they are then (it showed the old ones, and refused them when the
// data source announced them anew).
TEST(ListOutlineMirrorMap, AFolderOpenedAgainAsksForItsChildrenAsTheyAreThen) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    scene.expand("H");
    scene.expand("A");
    scene.list->collapseItem(ListViewItemForNode(scene.node("A")));
    EXPECT_EQ(scene.map(), "/: H\nH: A B c\n");
    // Changed while A is closed and without telling the list: a1 goes, a2 moves up to the front
    // and a3 is new.
    scene.delegate->children[scene.node("A")] = {scene.node("a2"), scene.node("a3")};
    // Expanded without the reload that scene.expand() adds, so the rows below show what the
    // outline itself asks for on opening. Had it kept the old children they would read a1 and a2.
    scene.list->expandItem(ListViewItemForNode(scene.node("A")));
    EXPECT_EQ(scene.rows(), "H\n  A\n    a2\n    a3\n  B\n  c\n");
}

TEST(ListOutlineMirrorMap, LooksUpChildrenAndIndexesInTheNamedParentOnly) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    scene.expand("H");
    scene.expand("A");
    struct Lookup {
        const char* parent;
        QOInteger index;
        const char* node; // expected at the index
    };
    const Lookup lookups[] = {
        {"H", 0, "A"},  {"H", 2, "c"}, {"A", 1, "a2"},
        {"/", 0, "H"},  {"H", 3, "/"}, // past the end: the nil node
        {"H", -1, "/"},                // negative
        {"B", 0, "/"},                 // a folder without an entry
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(std::string(l.parent) + " " + std::to_string(l.index));
        // Answers come from the mirror map and not from the data source: B does have D at index 0
        // in the model, but B is not expanded, so the lookup gives the nil node.
        EXPECT_EQ(scene.name(scene.list->nodeAtChildIndex_inParent(l.index, scene.parentNode(l.parent))),
                  l.node);
    }
    EXPECT_EQ(scene.list->childIndexForNode_inParent(scene.node("a2"), scene.node("A")), 1);
    // a2 is showing below H at this moment, but as a child of A. Only direct children of the named
    // parent count.
    EXPECT_EQ(scene.list->childIndexForNode_inParent(scene.node("a2"), scene.node("H")), -1);
    // d1 is first in D in the model, but D was never opened and has no entry, so the answer is -1
    // and not 0.
    EXPECT_EQ(scene.list->childIndexForNode_inParent(scene.node("d1"), scene.node("D")), -1);
}

TEST(ListOutlineMirrorMap, ANodeUnderTwoParentsHasItsOwnIndexUnderEach) {
    QOAutoreleasePool pool;
    // Grouped by tags: one file in two groups, at a different place in each. (The toolkit's
    // outline shows an item once, so only the map is looked at here.)
    ListScene scene({{"/", {"G1", "G2"}}, {"G1", {"a", "b", "x"}}, {"G2", {"x", "y"}}});
    scene.delegate->grouping = true;
    // Marked directly, not by expanding items, since the outline cannot show x in both groups. The
    // scene's first reload ran with nothing marked; the one below builds the entries of both
    // groups.
    scene.delegate->expanded = {scene.node("G1"), scene.node("G2")};
    scene.list->reloadData();
    ASSERT_EQ(scene.map(), "/: G1 G2\nG1: a b x\nG2: x y\n");
    EXPECT_EQ(scene.list->childIndexForNode_inParent(scene.node("x"), scene.node("G1")), 2);
    EXPECT_EQ(scene.list->childIndexForNode_inParent(scene.node("x"), scene.node("G2")), 0);
    EXPECT_EQ(scene.list->childIndexForNode_inParent(scene.node("y"), scene.node("G1")), -1);

    // Removed from the second group at the second group's index, it stays in the first.
    TQORef<QOIndexSet> first = AdoptQORef(QOIndexSet::newWithIndexesInRange({0, 1}));
    // Called on the list directly, leaving the model as it was. G2 still has x there, so the entry
    // "G2: y" can only come from the removal itself and not from a rebuild. The range is one index
    // long, starting at 0, which is x's place in G2; in G1 that index belongs to a.
    scene.list->removeNodes_atIndexes_inParent_withAnimation({scene.node("x")}, first.get(), scene.node("G2"),
                                                             0);
    EXPECT_EQ(scene.map(), "/: G1 G2\nG1: a b x\nG2: y\n");
    EXPECT_EQ(scene.list->childIndexForNode_inParent(scene.node("x"), scene.node("G1")), 2);
    EXPECT_EQ(scene.list->childIndexForNode_inParent(scene.node("x"), scene.node("G2")), -1);
}

TEST(ListOutlineMirrorMap, TheConsistencyCheckNamesWhatDiffers) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    scene.expand("H");
    // The data source changed without the map hearing of it; the outline reloads that folder.
    scene.delegate->children[scene.node("H")].push_back(scene.node("late"));
    // The qualified call goes past the list's override, which would have rebuilt the entry. The
    // outline now has A B c late under H while the map still has A B c.
    scene.list->QOOutlineView::reloadItem_reloadChildren(ListViewItemForNode(scene.node("H")), true);
    EXPECT_NE(scene.list->mirrorMapInconsistency(), "");
    // Rebuilding that entry mends it.
    scene.list->reloadItem_reloadChildren(ListViewItemForNode(scene.node("H")), true);
    EXPECT_EQ(scene.list->mirrorMapInconsistency(), "");
}

TEST(ListOutlineReload, TheReloadedNodeIsSetForTheLengthOfTheReloadOnly) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    scene.expand("H");
    // A value other than nil or H shows that the reload puts back what was there before and does
    // not merely clear it.
    scene.delegate->reloading = scene.node("c"); // a value of the controller's own
    // Filled already by the scene's first reload and by expanding H; those requests would fail the
    // check below.
    scene.delegate->reloadingWhenAsked.clear();
    scene.delegate->log.clear();
    scene.list->reloadItem_reloadChildren(ListViewItemForNode(scene.node("H")), true);
    // Without this the loop below would pass on an empty record, proving nothing.
    ASSERT_FALSE(scene.delegate->reloadingWhenAsked.empty());
    for (const TRENode& seen : scene.delegate->reloadingWhenAsked)
        EXPECT_EQ(scene.name(seen), "H");
    EXPECT_EQ(scene.name(scene.delegate->reloading), "c");
    // One entry is built, once; a reload of H must not set off a build of the whole map.
    EXPECT_EQ(scene.delegate->log, (std::vector<std::string>{"build one"}));

    // A plain file reloads without rebuilding any entry, and so does a reload without children.
    scene.delegate->log.clear();
    scene.list->reloadItem_reloadChildren(ListViewItemForNode(scene.node("c")), true);
    // A is a folder, so here it is the flag alone that keeps its entry from being built.
    scene.list->reloadItem_reloadChildren(ListViewItemForNode(scene.node("A")), false);
    EXPECT_TRUE(scene.delegate->log.empty());
}

TEST(ListOutlineExpansion, TheDelegateHearsBeforeAndAdjustsAfter) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    scene.expand("H");
    scene.delegate->log.clear();
    scene.list->expandItem(ListViewItemForNode(scene.node("B")));
    scene.list->collapseItem(ListViewItemForNode(scene.node("B")));
    // No build is logged on expanding: the entry is left to whoever reloads the folder afterwards,
    // as ListScene::expand does.
    EXPECT_EQ(scene.delegate->log,
              (std::vector<std::string>{"will expand", "adjust", "will collapse", "adjust"}));

    // Expanding with children: the delegate hears it first, and the width is adjusted last.
    scene.delegate->log.clear();
    scene.list->expandItem_expandChildren(ListViewItemForNode(scene.node("B")), true);
    ASSERT_FALSE(scene.delegate->log.empty());
    // Only the first and last entries are fixed, which leaves room for what the subfolder D may
    // log in between.
    EXPECT_EQ(scene.delegate->log.front(), "will expand all");
    EXPECT_EQ(scene.delegate->log.back(), "adjust");
    EXPECT_TRUE(scene.list->isItemExpanded(ListViewItemForNode(scene.node("D"))));
}

// -- Frames.

struct FrameCase {
    bool leftToRight;
    // Grouped lists are expected to have no indentation by level, so all rows start where level 1
    // does.
    bool grouped;
    // The fractional value is there to show the rounding down to whole points, which 16 cannot.
    double indentation;
};

TEST(ListOutlineFrames, NameCellAndTriangleByLevelDirectionAndGrouping) {
    constexpr double kWidth = 400;
    const FrameCase cases[] = {
        {true, false, 16},    {false, false, 16}, {true, false, 14.5},
        {false, false, 14.5}, {true, true, 16},   {false, true, 16},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(std::string(c.leftToRight ? "LTR" : "RTL") + (c.grouped ? " grouped" : "") + " indent " +
                     std::to_string(c.indentation));
        QOAutoreleasePool pool;
        // Each folder holds just the next one, so row and level are the same number: rows 1 to 3
        // are levels 1 to 3, the last being a file.
        ListScene scene({{"/", {"H"}}, {"H", {"A"}}, {"A", {"B"}}, {"B", {"c"}}}, kWidth);
        scene.delegate->grouping = c.grouped;
        scene.list->setIndentationPerLevel(c.indentation);
        scene.list->setUserInterfaceLayoutDirection(c.leftToRight
                                                        ? QOUserInterfaceLayoutDirectionLeftToRight
                                                        : QOUserInterfaceLayoutDirectionRightToLeft);
        scene.expand("H");
        scene.expand("A");
        scene.expand("B");
        scene.list->_tileIfNeeded();
        ASSERT_EQ(scene.rows(), "H\n  A\n    B\n      c\n");
        for (QOInteger row = 1; row <= 3; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const QOInteger level = scene.list->levelForRow(row);
            // The qualified call gives the toolkit's own frame for the same row, as the measure
            // for what the list changes and what it must leave alone.
            const QORect toolkit = scene.list->QOOutlineView::frameOfCellAtColumn_row(0, row);
            const QORect frame = scene.list->frameOfCellAtColumn_row(0, row);
            // One indentation step per level below the first, whole points; none when grouped.
            const double indent = c.grouped ? 0 : std::trunc(static_cast<double>(level - 1) * c.indentation);
            if (c.leftToRight) {
                EXPECT_EQ(frame.origin.x, 26 + indent);
                EXPECT_EQ(QORectGetMaxX(frame), QORectGetMaxX(toolkit));
            } else {
                // Right to left is the mirror image: the left edge stays as the toolkit has it and
                // the right edge is drawn in, so in both directions it is the leading edge that
                // moves.
                EXPECT_EQ(frame.origin.x, toolkit.origin.x);
                EXPECT_EQ(QORectGetMaxX(frame), scene.list->bounds().size.width - 26 - indent);
            }
            EXPECT_EQ(frame.origin.y, toolkit.origin.y);
            EXPECT_EQ(frame.size.height, toolkit.size.height);

            const QORect triangle = scene.list->frameOfOutlineCellAtRow(row);
            const QORect toolkitTriangle = scene.list->QOOutlineView::frameOfOutlineCellAtRow(row);
            // A row without a triangle (the file in row 3) keeps the empty rectangle.
            const double step = c.grouped || QORectIsEmpty(toolkitTriangle) ? 0 : std::trunc(c.indentation);
            EXPECT_EQ(QORectIsEmpty(toolkitTriangle), row == 3);
            EXPECT_EQ(triangle.origin.x, toolkitTriangle.origin.x + (c.leftToRight ? -step : step));
            EXPECT_EQ(triangle.size.width, toolkitTriangle.size.width);
        }
        // The first level starts exactly 26 points from the leading edge.
        const QORect top = scene.list->frameOfCellAtColumn_row(0, 1);
        if (c.leftToRight) {
            EXPECT_EQ(top.origin.x, 26);
        }
        else
            EXPECT_EQ(QORectGetMaxX(top), scene.list->bounds().size.width - 26);
    }
}

TEST(ListOutlineFrames, OtherColumnsKeepTheToolkitsFrame) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    TQORef<QOTableColumn> size = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("size")));
    size->setWidth(80);
    scene.list->addTableColumn(size.get());
    scene.expand("H");
    scene.list->_tileIfNeeded();
    // Column 1 is the added size column and row 1 is A, a row whose name cell the list does place
    // itself.
    const QORect toolkit = scene.list->QOOutlineView::frameOfCellAtColumn_row(1, 1);
    const QORect frame = scene.list->frameOfCellAtColumn_row(1, 1);
    EXPECT_EQ(frame.origin.x, toolkit.origin.x);
    EXPECT_EQ(frame.size.width, toolkit.size.width);
}

// -- Delegate and selection.

TEST(ListOutlineDelegate, GoesNilWhenTheControllerIsTornDownAndSaysSo) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    TQORef<RVListOutlineTestController> controller = AdoptQORef(static_cast<RVListOutlineTestController*>(
        (new RVListOutlineTestController)->initWithNibName(nullptr)));
    // Replaces the scene's delegate but not its data source, which goes on supplying the rows.
    scene.list->setDelegate(controller.get());
    ASSERT_EQ(QOObjectOf(scene.list->delegate()), controller.get());
    EXPECT_EQ(QOObjectOf(scene.list->tvcDelegate()), controller.get());

    int announced = 0;
    bool nilWhenAnnounced = false;
    TKeyValueObserver observer;
    RV_TListView* list = scene.list.get();
    // With no options set, the observer is called only after a change, with no first call on
    // starting, so the count starts from the delegate already in place.
    observer.StartObservingPriv(
        TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([&] {
                                              ++announced;
                                              // Read inside the callback: whoever hears of the
                                              // change must already find nil and not the
                                              // controller being torn down.
                                              nilWhenAnnounced = list->delegate() == nullptr;
                                          }),
                                          TKeyValueObserver::ObservedObjects{list}, TString("delegate")),
        list, TString("delegate"), QOKeyValueObservingOptions(0));

    controller->aboutToTearDown();
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(nilWhenAnnounced);
    EXPECT_EQ(scene.list->delegate(), nullptr);
    EXPECT_EQ(scene.list->tvcDelegate(), nullptr);

    // Selection requests are ignored from now on.
    scene.expand("H");
    // The data source is still set, so opening H gives a row 1 to select, and the zero below is
    // not for want of a row.
    scene.list->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(1), false);
    EXPECT_EQ(scene.list->numberOfSelectedRows(), 0);
    // Ends the observation while the observed list is still alive.
    observer.StopObserving();
}

TEST(ListOutlineDelegate, AControllerThatGoesWithoutTearDownLeavesTheListSound) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    TQOWeakPtr<RVListOutlineTestController> gone;
    {
        // Takes in whatever autoreleased references the set-up leaves on the controller. It is
        // declared first, so at the end of the block the strong reference goes and then the pool
        // drains, and nothing holds the controller any more.
        QOAutoreleasePool inner;
        TQORef<RVListOutlineTestController> controller = AdoptQORef(static_cast<RVListOutlineTestController*>(
            (new RVListOutlineTestController)->initWithNibName(nullptr)));
        gone = controller.get();
        scene.list->setDelegate(controller.get());
    }
    // The checks after this mean nothing unless the controller has really been destroyed, hence a
    // fatal assertion.
    ASSERT_TRUE(gone.Expired());
    EXPECT_EQ(scene.list->delegate(), nullptr);
    // Neither a new delegate nor the list's end reaches for the controller that is gone.
    scene.list->setDelegate(scene.delegate.get());
    EXPECT_EQ(QOObjectOf(scene.list->delegate()), scene.delegate.get());
    // Lets the list go here, within the test body, with the scene's own delegate still alive.
    scene.list = nullptr;
}

TEST(ListOutlineDelegate, ANewDelegateIsAnnouncedAndTheSameOneAgainIsNot) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    int announced = 0;
    TKeyValueObserver observer;
    RV_TListView* list = scene.list.get();
    observer.StartObservingPriv(
        TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([&] { ++announced; }),
                                          TKeyValueObserver::ObservedObjects{list}, TString("delegate")),
        list, TString("delegate"), QOKeyValueObservingOptions(0));
    // The scene's constructor has already set this delegate, so nothing changes and nothing is
    // announced. Setting nil after it is a change and counts as one.
    scene.list->setDelegate(scene.delegate.get());
    EXPECT_EQ(announced, 0);
    scene.list->setDelegate(nullptr);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(scene.list->delegate(), nullptr);
    observer.StopObserving();
}

TEST(ListOutlineSelection, ALiveDelegateHearsItsSelectedCountChange) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    scene.expand("H");
    int announced = 0;
    TKeyValueObserver observer;
    // The count is announced on the delegate object, so that is what is observed here, and not the
    // list.
    RVListOutlineTestDelegate* delegate = scene.delegate.get();
    observer.StartObservingPriv(
        TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([&] { ++announced; }),
                                          TKeyValueObserver::ObservedObjects{delegate},
                                          TString("selectedNodesCount")),
        delegate, TString("selectedNodesCount"), QOKeyValueObservingOptions(0));
    // The rows are H, A, B and c, so row 2 is B. Nothing was selected before, and one selection
    // must give one announcement, not one for each step inside the list.
    scene.list->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(2), false);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(scene.list->selectedRowIndexes()->containsIndex(2));
    observer.StopObserving();
}

// -- Windows.

TEST(ListOutlineWindow, TheHeaderViewKeepsZeroHeightAndMovesAreAnnounced) {
    QOAutoreleasePool pool;
    ListScene scene(kTree);
    // Starts with a height of 23 and an origin away from zero, so the checks at the end can tell a
    // header with its height taken away from one whose whole frame was reset.
    TQORef<QOTableHeaderView> header = AdoptQORef(
        static_cast<QOTableHeaderView*>((new QOTableHeaderView)->initWithFrame({{3, 4}, {400, 23}})));
    scene.list->setHeaderView(header.get());

    // Declared before the observers, whose callbacks hold a reference to it, so it outlives them.
    std::vector<std::string> heard;
    TNotificationCenterObserver willMove;
    TNotificationCenterObserver didMove;
    willMove.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue(
                                    rstd::unique_function<void()>([&] { heard.push_back("will"); })),
                                TString(kViewWillMoveToWindowNotification), scene.list.get());
    didMove.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue(
                                   rstd::unique_function<void()>([&] { heard.push_back("did"); })),
                               TString(kViewDidMoveToWindowNotification), scene.list.get());

    TAutoRef<QOWindow*> window(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 500, 400), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, true));
    // Joins the window through its content view, not as a direct call on the list, and is expected
    // to post each notification once, "will" before "did".
    window->contentView()->addSubview(scene.list.get());
    EXPECT_EQ(heard, (std::vector<std::string>{"will", "did"}));
    const QORect frame = header->frame();
    EXPECT_EQ(frame.size.height, 0);
    EXPECT_EQ(frame.origin.x, 3);
    EXPECT_EQ(frame.size.width, 400);
    // Taken out while the observers and the text list they write to are still there. The window,
    // declared last, is the first of the locals to go, and by then the list is no longer in it.
    scene.list->removeFromSuperview();
}

} // namespace
