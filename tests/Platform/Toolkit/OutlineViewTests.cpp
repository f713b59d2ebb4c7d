// Outline views: the shown rows against a reference tree (expansion, item changes under parents,
// reloads, a seeded random sequence), the notifications and vetoes, fetching items once per row,
// arrows and disclosure triangles, drops on items, a bound tree controller, and bad input.

#include "tests/Platform/Toolkit/TableTestSupport.h"

#include "Platform/Object/QOIndexPath.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOTreeController.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>

namespace {

using namespace tabletest;
using toolkittest::Adopt;
using toolkittest::Key;
using toolkittest::MakeObject;

// Passed as the modifier of an arrow key press, where it makes the outline expand or collapse the
// whole subtree instead of one level.
constexpr QOEventModifierFlags kOption = 0x80000;

// A node of the test's tree.
class TOutNode : public QOObject {
    QO_CLASS(TOutNode, QOObject)
public:
    std::string name;
    // A parent holds strong references to its children and there is no link back up, so erasing a
    // child from this vector can free it while plain pointers to it are still in a test's sets.
    std::vector<QOStrong<TOutNode>> children;
    // Read by outlineView_isItemExpandable. It is independent of the children: a node that is not
    // a leaf and has no children still counts as expandable.
    bool leaf = false;
    QOString* description() const override { return Str(name); }
};

QO_DEFINE_CLASS(TOutNode, QOObject)
QO_END_CLASS

QOStrong<TOutNode> Node(const std::string& name, bool leaf = false) {
    auto n = MakeObject<TOutNode>();
    n->name = name;
    n->leaf = leaf;
    return n;
}

class TOutSource : public QOObject, public QOOutlineViewDataSource, public QOOutlineViewDelegate {
    QO_CLASS(TOutSource, QOObject)
public:
    // Stands for the null item. It has no row itself; its children are the outline's top level.
    QOStrong<TOutNode> root = Node("root");
    // Counts each request for a child, also the ones answered with null. Tests reset it just
    // before the call they measure.
    long childCalls = 0;
    std::set<std::string> refuseExpand;
    std::vector<std::string> log;
    // -1000 means no override. A plain negative value could not serve as that mark, because one
    // test needs the source to answer a count of -4.
    QOInteger countOverride = -1000;
    bool answerNull = false;

    // Turns the outline's null item into the root node, so the methods below need no case of their
    // own for the top level.
    TOutNode* nodeOf(QOObject* item) { return item ? static_cast<TOutNode*>(item) : root.get(); }
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        if (countOverride != -1000) return countOverride;
        return static_cast<QOInteger>(nodeOf(item)->children.size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject* item) override {
        childCalls++;
        if (answerNull) return nullptr;
        auto& c = nodeOf(item)->children;
        // The cast to an unsigned type makes one comparison cover both ends: a negative index
        // becomes a huge number and is answered with null, like one past the last child.
        return static_cast<size_t>(index) < c.size() ? c[static_cast<size_t>(index)].get() : nullptr;
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject* item) override { return !nodeOf(item)->leaf; }
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                           QOObject* item) override {
        // The item is its own cell value, which lets agrees() tell from a cell's objectValue which
        // item a realised row really shows.
        return item;
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView* outline, QOTableColumn* column,
                                                QOObject*) override {
        // A null column means a full-width group row. It gets an identifier of its own, so its
        // cells are not mixed up with those of the columns when they are reused.
        QOString* identifier = column ? column->identifier() : QOSTR("group");
        // A cell that can be reused is taken first. A new one is built only when there is none,
        // and it is given the identifier under which a later call can find it.
        if (QOView* v = outline->makeViewWithIdentifier_owner(identifier, this)) return v;
        auto* cell =
            static_cast<TTblCellView*>((new TTblCellView)->initWithFrame({{0, 0}, {100, 17}})->autorelease());
        cell->setIdentifier(identifier);
        return cell;
    }
    bool outlineView_shouldExpandItem(QOOutlineView*, QOObject* item) override {
        return !refuseExpand.count(nodeOf(item)->name);
    }
    void note(const char* what, QONotification* n) {
        QOObject* item = n->userInfo()->objectForKey(QOOutlineViewItemKey);
        // The class is checked before the cast because a notification can carry an item that is
        // not a test node, such as the tree nodes of a bound controller. Such an item is logged as
        // "?".
        auto* node = item && item->isKindOfClass(TOutNode::Class()) ? static_cast<TOutNode*>(item) : nullptr;
        log.push_back(std::string(what) + " " + (node ? node->name : "?"));
    }
    void outlineViewItemWillExpand(QONotification* n) override { note("willExpand", n); }
    void outlineViewItemDidExpand(QONotification* n) override { note("didExpand", n); }
    void outlineViewItemWillCollapse(QONotification* n) override { note("willCollapse", n); }
    void outlineViewItemDidCollapse(QONotification* n) override { note("didCollapse", n); }
    // Logged without an item, so tests count the "selection" entries to see how often a change was
    // announced.
    void outlineViewSelectionDidChange(QONotification*) override { log.push_back("selection"); }
};

QO_DEFINE_CLASS(TOutSource, QOObject)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_objectValueForTableColumn_byItem, "outlineView:objectValueForTableColumn:byItem:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_METHOD(outlineView_shouldExpandItem, "outlineView:shouldExpandItem:")
QO_METHOD(outlineViewItemWillExpand, "outlineViewItemWillExpand:")
QO_METHOD(outlineViewItemDidExpand, "outlineViewItemDidExpand:")
QO_METHOD(outlineViewItemWillCollapse, "outlineViewItemWillCollapse:")
QO_METHOD(outlineViewItemDidCollapse, "outlineViewItemDidCollapse:")
QO_METHOD(outlineViewSelectionDidChange, "outlineViewSelectionDidChange:")
QO_END_CLASS

// A drop source for outlines: logs validation and acceptance, and retargets as told.
class TOutDropSource : public TOutSource {
    QO_CLASS(TOutDropSource, TOutSource)
public:
    // Null stands for the root here too, so retargeting to the top level needs retargetIndex
    // alone.
    QOStrong<QOObject> retargetItem;
    // -2 means that the outline's proposal is left as it is. -1 is not free for this, since it
    // already means a drop on the item as a whole.
    QOInteger retargetIndex = -2;
    std::string itemName(QOObject* item) { return item ? static_cast<TOutNode*>(item)->name : "root"; }
    QODragOperation outlineView_validateDrop_proposedItem_proposedChildIndex(QOOutlineView* outline,
                                                                             QODraggingInfo*, QOObject* item,
                                                                             QOInteger index) override {
        // Logged before any retargeting, so the last entry shows the place the outline proposed.
        // The place after retargeting appears in the "accept" entry.
        log.push_back("validate " + itemName(item) + " " + std::to_string(index));
        if (retargetIndex != -2) outline->setDropItem_dropChildIndex(retargetItem, retargetIndex);
        return QODragOperationMove;
    }
    bool outlineView_acceptDrop_item_childIndex(QOOutlineView*, QODraggingInfo*, QOObject* item,
                                                QOInteger index) override {
        log.push_back("accept " + itemName(item) + " " + std::to_string(index));
        return true;
    }
};

QO_DEFINE_CLASS(TOutDropSource, TOutSource)
QO_METHOD(outlineView_validateDrop_proposedItem_proposedChildIndex,
          "outlineView:validateDrop:proposedItem:proposedChildIndex:")
QO_METHOD(outlineView_acceptDrop_item_childIndex, "outlineView:acceptDrop:item:childIndex:")
QO_END_CLASS

// Builds a tree: `fanout` children per node down to `depth` levels (names "a", "a.0", "a.0.1", …).
void Fill(TOutNode* node, const std::string& prefix, int fanout, int depth) {
    // Fill(root, "", 3, 3) gives a, b and c, then a.0 to c.2, then a.0.0 to c.2.2: 3 + 9 + 27 = 39
    // nodes.
    for (int i = 0; i < fanout; i++) {
        // Without a prefix a child is named by one letter counted from 'a', which suits a fanout
        // of up to 26. A wider level needs a prefix and gets numbers, as in "n0.499".
        std::string name = prefix.empty() ? std::string(1, char('a' + i)) : prefix + "." + std::to_string(i);
        // The last level is made of leaves. With a depth of 1 that is already the first level.
        auto child = Node(name, depth <= 1);
        if (depth > 1) Fill(child, name, fanout, depth - 1);
        node->children.push_back(child);
    }
}

// The shown items of the reference tree, in pre-order, with each one's level and parent.
struct Shown {
    TOutNode* node;
    QOInteger level;
    // Null for a top-level item, the same answer that parentForItem is expected to give, so the
    // two can be compared directly.
    TOutNode* parent;
};

void Flatten(TOutNode* node, TOutNode* parent, QOInteger level, const std::set<TOutNode*>& expanded,
             std::vector<Shown>& out) {
    // A child is written before its own children, which gives the order of the rows. The child c
    // is passed on both as the node to walk and as the parent to record.
    for (auto& c : node->children) {
        out.push_back({c.get(), level, parent});
        // A closed child ends the walk there. An expanded node below it may stay in the set
        // without showing, and it shows again once everything above it is open.
        if (expanded.count(c.get())) Flatten(c, c, level + 1, expanded, out);
    }
}

// Holds one outline with its window, scroll view and source. A test builds a tree, calls make(),
// then changes the tree and the outline side by side and compares them with agrees().
class OutlineTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    void TearDown() override {
        // The layout direction belongs to the whole application, so a right-to-left test would
        // change the geometry of the tests after it if this were not put back.
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        ToolkitFakeClockFixture::TearDown();
    }
    void make(TOutSource* src, bool rtl = false) {
        // Set before any view is created, so that the outline and its columns are built under the
        // direction the test asks for.
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        source = src;
        outline =
            Adopt(static_cast<QOOutlineView*>((new QOOutlineView)->initWithFrame({{0, 0}, {400, 100}})));
        window = toolkittest::MakeWindow({{100, 100}, {500, 500}});
        scroll = Adopt((new QOScrollView)->initWithFrame({{0, 0}, {400, 424}}));
        window->contentView()->addSubview(scroll);
        // Two columns of 150 points named "c0" and "c1". The first one carries the indentation and
        // the triangles; the second lets a test check that other columns are not indented.
        for (int c = 0; c < 2; c++) {
            auto column = Adopt((new QOTableColumn)->initWithIdentifier(Str("c" + std::to_string(c))));
            column->setWidth(150);
            outline->addTableColumn(column);
        }
        scroll->setDocumentView(outline);
        // Setting the data source and then the delegate loads the rows twice. The test of fetch
        // counts relies on exactly these two loads, so another reload in here would break its 2000
        // * 2.
        outline->setDataSource(source);
        outline->setDelegate(source);
        window->makeKeyAndOrderFront(nullptr);
        // Lets work queued on the run loop finish before the test starts counting calls and log
        // entries.
        rovantest::DrainMainRunLoop();
    }
    // Selects exactly these items, tiles, and answers the realised rows' views by item.
    std::map<QOObject*, QOTableRowView*> selectAndRealise(const std::set<QOObject*>& items) {
        auto rows = Adopt(new QOMutableIndexSet);
        // Each item must have a row. An item without one is answered with -1, which the cast to an
        // unsigned type would turn into a huge index.
        for (QOObject* item : items)
            rows->addIndex(static_cast<QOUInteger>(outline->rowForItem(item)));
        // Not extending means that an earlier selection is replaced.
        outline->selectRowIndexes_byExtendingSelection(rows, false);
        // Brings the realised rows up to date with the outline before their views are read.
        outline->_tileIfNeeded();
        return realisedViews();
    }
    std::map<QOObject*, QOTableRowView*> realisedViews() {
        std::map<QOObject*, QOTableRowView*> viewOf;
        // Passing false asks for existing views without making new ones, so reading the map does
        // not itself change which views exist.
        for (QOInteger r : outline->_realisedRows())
            viewOf[outline->itemAtRow(r)] = outline->rowViewAtRow_makeIfNecessary(r, false);
        return viewOf;
    }
    std::set<QOObject*> selectedItems() {
        // The selection is kept as items rather than row numbers, so it can be compared before and
        // after a change that moves the rows.
        std::set<QOObject*> items;
        for (QOUInteger r : *outline->selectedRowIndexes())
            items.insert(outline->itemAtRow(static_cast<QOInteger>(r)));
        return items;
    }
    // Every realised row of an item that had a view before still shows that view.
    void expectSameViews(const std::map<QOObject*, QOTableRowView*>& viewOf) {
        for (QOInteger r : outline->_realisedRows()) {
            // Looked up by item and not by row, since the item may now stand at another row. Items
            // realised since the map was taken have no entry and are skipped.
            auto it = viewOf.find(outline->itemAtRow(r));
            if (it != viewOf.end()) {
                EXPECT_EQ(outline->rowViewAtRow_makeIfNecessary(r, false), it->second) << "row " << r;
            }
        }
    }
    // Whether the outline shows exactly the reference's items.
    ::testing::AssertionResult agrees(const std::set<TOutNode*>& expanded) {
        std::vector<Shown> ref;
        Flatten(source->root, nullptr, 0, expanded, ref);
        // The counts are compared first, which keeps the lookups by row below within both lists.
        if (outline->numberOfRows() != static_cast<QOInteger>(ref.size()))
            return ::testing::AssertionFailure()
                   << "rows " << outline->numberOfRows() << " vs " << ref.size();
        for (size_t r = 0; r < ref.size(); r++) {
            const Shown& s = ref[r];
            const auto row = static_cast<QOInteger>(r);
            if (outline->itemAtRow(row) != s.node)
                return ::testing::AssertionFailure()
                       << "row " << r << " shows " << Name(outline->itemAtRow(row)) << " for "
                       << s.node->name;
            // The lookup is checked in both directions. A change that moves the items but leaves
            // the item-to-row mapping stale would pass the check above and fail here.
            if (outline->rowForItem(s.node) != row)
                return ::testing::AssertionFailure() << s.node->name << " row";
            // The level is asked by row and by item, so both answers must follow a change.
            if (outline->levelForRow(row) != s.level || outline->levelForItem(s.node) != s.level)
                return ::testing::AssertionFailure()
                       << s.node->name << " level " << outline->levelForRow(row);
            if (outline->parentForItem(s.node) != s.parent)
                return ::testing::AssertionFailure()
                       << s.node->name << " parent " << Name(outline->parentForItem(s.node));
            // A top-level item has a null parent in the reference, but its index must still be
            // found among the root node's children.
            TOutNode* p = s.parent ? s.parent : source->root.get();
            QOInteger index = -1;
            for (size_t i = 0; i < p->children.size(); i++)
                if (p->children[i].get() == s.node) index = static_cast<QOInteger>(i);
            if (outline->childIndexForItem(s.node) != index)
                return ::testing::AssertionFailure() << s.node->name << " index";
            // Expansion is compared for shown items. What the set says about a node inside a
            // closed parent is tested when that parent opens again.
            if (outline->isItemExpanded(s.node) != (expanded.count(s.node) > 0))
                return ::testing::AssertionFailure() << s.node->name << " expansion";
        }
        // The model is right at this point; the rest checks the views. Tiling comes first, so that
        // cells pending an update are in place before they are read.
        outline->_tileIfNeeded();
        for (QOInteger r : outline->_realisedRows()) {
            // No view is made here. A realised row that has no cell in the first column counts as
            // a failure, just like one that shows another item.
            auto* cell = QOAsKind<QOTableCellView>(outline->viewAtColumn_row_makeIfNecessary(0, r, false));
            if (!cell || cell->objectValue() != ref[static_cast<size_t>(r)].node)
                return ::testing::AssertionFailure() << "realised row " << r << " shows the wrong item";
        }
        return ::testing::AssertionSuccess();
    }
    // Declared first and therefore destroyed last, after the strong references below it have been
    // given up.
    QOAutoreleasePool pool;
    QOStrong<TOutSource> source;
    QOStrong<QOOutlineView> outline;
    QOStrong<QOWindow> window;
    QOStrong<QOScrollView> scroll;
};

// Each step changes the test's tree or its set of expanded nodes together with the outline and
// then compares them, so a failure points to a single operation.
TEST_F(OutlineTest, ExpansionAndItemChangesFollowAReferenceTree) {
    for (bool rtl : {false, true}) {
        auto src = MakeObject<TOutSource>();
        Fill(src->root, "", 3, 3);
        make(src, rtl);
        std::set<TOutNode*> expanded;
        TOutNode* a = src->root->children[0];
        TOutNode* b = src->root->children[1];
        ASSERT_TRUE(agrees(expanded));
        EXPECT_TRUE(outline->isItemExpanded(nullptr)) << "the root is always expanded";

        outline->expandItem(a);
        expanded.insert(a);
        ASSERT_TRUE(agrees(expanded));
        // Opening one level announces one item, although three rows appear.
        EXPECT_EQ(src->log, (std::vector<std::string>{"willExpand a", "didExpand a"}));
        src->log.clear();
        // With its children: every level below.
        outline->expandItem_expandChildren(b, true);
        expanded.insert(b);
        // The three children of b open as well. Their own children are leaves, so they are not
        // added to the set.
        for (auto& c : b->children)
            expanded.insert(c);
        ASSERT_TRUE(agrees(expanded));
        EXPECT_EQ(src->log.front(), "willExpand b");
        // b and its three children each announce willExpand and didExpand: 4 * 2 = 8.
        EXPECT_EQ(src->log.size(), 8u);
        src->log.clear();
        // A veto keeps the item closed and says nothing.
        src->refuseExpand = {"a.1"};
        // a.1 has a row because a is open, so the veto is the one thing that keeps it closed.
        outline->expandItem(a->children[1]);
        ASSERT_TRUE(agrees(expanded));
        EXPECT_TRUE(src->log.empty());
        // A leaf does not expand.
        outline->expandItem(b->children[0]->children[0]);
        ASSERT_TRUE(agrees(expanded));

        // Insert under an expanded parent and under the root; remove and move.
        a->children.insert(a->children.begin() + 1, Node("a.new", true));
        // The data source changes first and the outline is told afterwards, because it asks for
        // the new child during this call. Index 1 is the place the child has after the insertion.
        outline->insertItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(1), a, 0);
        ASSERT_TRUE(agrees(expanded));
        src->root->children.push_back(Node("z", true));
        // Null is the root as a parent. It had three children, so the new one is at index 3.
        outline->insertItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(3), nullptr, 0x20);
        ASSERT_TRUE(agrees(expanded));
        // Holds the node while it is in neither vector; without this, erasing it from b could free
        // it before it is put under a.
        QOStrong<TOutNode> moved = b->children[2];
        b->children.erase(b->children.begin() + 2);
        a->children.insert(a->children.begin(), moved);
        // Index 2 is the place under b before the move, and 0 is the place under a after it. The
        // moved node b.2 is still in the expanded set, so its three children must show below it at
        // the new place.
        outline->moveItemAtIndex_inParent_toIndex_inParent(2, b, 0, a);
        ASSERT_TRUE(agrees(expanded)) << "a subtree moves with its expanded children";
        // Taken out of the set while the vector still holds the node. After the erase below,
        // children[0] is a different node.
        expanded.erase(b->children[0].get());
        b->children.erase(b->children.begin());
        // A removal names the index from before the change, unlike an insertion.
        outline->removeItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(0), b, 0x10);
        ASSERT_TRUE(agrees(expanded));

        // Collapse with children closes every level; expanding again shows only the first.
        outline->collapseItem_collapseChildren(a, true);
        expanded.erase(a);
        // b.2 was moved under a and was open, so closing a with its children closes it too. b and
        // b.1 are outside a and stay in the set.
        expanded.erase(moved.get());
        ASSERT_TRUE(agrees(expanded));
        outline->expandItem(a);
        expanded.insert(a);
        // The moved node has its row again but stays closed, which a collapse of a alone would not
        // have brought about.
        ASSERT_TRUE(agrees(expanded));

        // Reload with children re-reads the children and keeps the expanded ones open.
        b->children.push_back(Node("b.late", true));
        outline->reloadItem_reloadChildren(b, true);
        // b now has b.1 and b.late. b.1 was open before the reload and must still be.
        ASSERT_TRUE(agrees(expanded));
        outline->reloadData();
        ASSERT_TRUE(agrees(expanded));
    }
}

// Applies 250 random steps to the outline and to a simple model of it and compares the two after
// each step. It reaches sequences that the fixed test does not list, and prints its seed so that a
// failing run can be repeated.
TEST_F(OutlineTest, RandomItemChangesFollowAReferenceTree) {
    unsigned seed = std::random_device{}();
    // A seed from the environment replaces the random one, which makes the whole sequence of steps
    // the same again.
    if (const char* fixed = std::getenv("ROVAN_OUTLINE_SEED"))
        seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    std::cout << "outline seed " << seed << " (set ROVAN_OUTLINE_SEED to repeat)\n";
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    auto src = MakeObject<TOutSource>();
    // 4 + 16 + 64 = 84 nodes, the last 64 of them leaves.
    Fill(src->root, "", 4, 3);
    make(src);
    std::set<TOutNode*> expanded;
    // Gives inserted nodes their own names, "x0", "x1" and so on, so that a failure message tells
    // them apart.
    int serial = 0;
    // Every node of the tree with its parent (the root's children have a null parent).
    auto all = [&] {
        // The list also holds nodes inside closed items, for which the outline may have no row.
        // The branches below therefore check shown() before they act on a node.
        std::vector<std::pair<TOutNode*, TOutNode*>> out;
        std::vector<std::pair<TOutNode*, TOutNode*>> stack;
        for (auto& c : src->root->children)
            stack.push_back({c.get(), nullptr});
        while (!stack.empty()) {
            auto [n, p] = stack.back();
            stack.pop_back();
            out.push_back({n, p});
            for (auto& c : n->children)
                stack.push_back({c.get(), n});
        }
        return out;
    };
    auto shown = [&](TOutNode* n) { return outline->rowForItem(n) >= 0; };
    for (int step = 0; step < 250; step++) {
        // Built anew for each step, since the step before may have freed nodes or given them
        // another parent.
        auto nodes = all();
        if (nodes.empty()) break;
        auto [node, parent] = nodes[random() % nodes.size()];
        TOutNode* p = parent ? parent : src->root.get();
        // One number picks the operation: below 25 expands, below 40 collapses, below 65 inserts,
        // below 85 removes, below 95 moves to the root, and the remaining 5 of 100 reload.
        const int pick = static_cast<int>(random() % 100);
        if (pick < 25) {
            if (shown(node) && !node->leaf) {
                // One expansion in four takes the whole subtree along.
                bool children = random() % 4 == 0;
                outline->expandItem_expandChildren(node, children);
                if (!src->refuseExpand.count(node->name)) {
                    // Repeats in the model what the outline does: the node alone, or with
                    // `children` each node below it that is not a leaf. A node without children is
                    // added as well, as it can be expanded and show nothing.
                    std::vector<TOutNode*> stack{node};
                    while (!stack.empty()) {
                        TOutNode* n = stack.back();
                        stack.pop_back();
                        if (n->leaf) continue;
                        expanded.insert(n);
                        if (children)
                            for (auto& c : n->children)
                                stack.push_back(c);
                    }
                }
            }
        } else if (pick < 40) {
            if (shown(node)) {
                outline->collapseItem(node);
                // Just this node is erased. Open nodes below it stay in the set, because the
                // outline remembers them and shows them open when this one expands again.
                expanded.erase(node);
            }
        } else if (pick < 65) {
            // Insert a child into a node whose children the outline holds (expanded, or the root).
            TOutNode* into = (expanded.count(node) && shown(node)) ? node : src->root.get();
            // From 0 up to and including the number of children, so a node can also be added after
            // the last one.
            size_t at = random() % (into->children.size() + 1);
            // Half of the new nodes are leaves; the others can be picked for expansion in a later
            // step.
            into->children.insert(into->children.begin() + static_cast<std::ptrdiff_t>(at),
                                  Node("x" + std::to_string(serial++), random() % 2 == 0));
            outline->insertItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(at),
                                                                 into == src->root.get() ? nullptr : into, 0);
        } else if (pick < 85) {
            if (shown(node)) {
                size_t index = 0;
                // Ends without a bounds check because the node was found among these very children
                // in this step's walk.
                while (p->children[index].get() != node)
                    index++;
                // The whole removed subtree leaves the set. The nodes may be freed afterwards, and
                // a later node allocated at the same address would otherwise be taken for an
                // expanded one.
                std::vector<TOutNode*> stack{node};
                while (!stack.empty()) {
                    TOutNode* n = stack.back();
                    stack.pop_back();
                    expanded.erase(n);
                    for (auto& c : n->children)
                        stack.push_back(c);
                }
                // Keeps the node alive until the outline has been told, since the vector may hold
                // the last strong reference outside the outline.
                QOStrong<TOutNode> keep(node);
                p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(index));
                outline->removeItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(index),
                                                                     parent, 0);
            }
        } else if (pick < 95) {
            // Move a shown item to the root.
            if (shown(node) && parent) {
                size_t index = 0;
                while (p->children[index].get() != node)
                    index++;
                QOStrong<TOutNode> keep(node);
                p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(index));
                // Taking the node out did not change the root's children, so this range covers
                // each place from the first to after the last.
                size_t to = random() % (src->root->children.size() + 1);
                src->root->children.insert(src->root->children.begin() + static_cast<std::ptrdiff_t>(to),
                                           keep);
                // The set is left as it is: the node and the open items below it must arrive at
                // the root still open.
                outline->moveItemAtIndex_inParent_toIndex_inParent(static_cast<QOInteger>(index), parent,
                                                                   static_cast<QOInteger>(to), nullptr);
            }
        } else {
            // A reload keeps the shown items open; the items inside closed ones start closed.
            std::set<TOutNode*> kept;
            // Walks down from the top through open nodes alone. If a is closed and a.0 is in the
            // set, a.0 is not reached and drops out, as the outline forgets it in the reload.
            std::vector<TOutNode*> stack;
            for (auto& c : src->root->children)
                stack.push_back(c);
            while (!stack.empty()) {
                TOutNode* n = stack.back();
                stack.pop_back();
                if (!expanded.count(n)) continue;
                kept.insert(n);
                for (auto& c : n->children)
                    stack.push_back(c);
            }
            expanded.swap(kept);
            outline->reloadData();
        }
        // Compared even when the step found nothing to do. The step and the seed are enough to get
        // back to the failing operation.
        ASSERT_TRUE(agrees(expanded)) << "step " << step << " seed " << seed;
    }
}

// Batch changes of many items at once, at the top, in the middle, scattered, at the end, in a
// shown child's children: the rows follow the reference, the data source is asked only for the
// inserted items, the selected items stay selected (a removal taking selected rows says so once),
// and the rows that stay realised keep their row views.
TEST_F(OutlineTest, BatchItemChangesKeepSelectionAndRowViews) {
    struct Case {
        const char* name;
        bool nested;                  // under the expanded item "b" (else under the root)
        bool insert;                  // else remove
        // The two meanings differ: {30, 4} for an insertion names the last four of 34 children,
        // while {28, 2} for a removal names the last two of 30.
        std::vector<QORange> indexes; // the changed children, after an insertion / before a removal
        bool takesSelection;          // a removal takes a selected row
    };
    // The ranges cover the ends, single children and longer runs. "insert scattered" adds 1 + 1 +
    // 3 + 1 + 2 + 1 = 9 items in six runs with one call.
    const std::vector<Case> cases = {
        {"insert at the top", false, true, {{0, 5}}, false},
        {"insert scattered", false, true, {{0, 1}, {2, 1}, {4, 3}, {11, 1}, {15, 2}, {25, 1}}, false},
        {"insert every other", false, true, {{1, 1}, {3, 1}, {5, 1}, {7, 1}, {9, 1}, {11, 1}}, false},
        {"insert at the end", false, true, {{30, 4}}, false},
        {"insert under a child", true, true, {{0, 1}, {3, 2}, {8, 1}}, false},
        {"insert at the end under a child", true, true, {{6, 3}}, false},
        {"remove scattered", false, false, {{3, 2}, {9, 1}, {20, 3}, {25, 1}}, false},
        {"remove an expanded item and selected rows", false, false, {{1, 1}, {4, 1}, {28, 2}}, true},
        {"remove under a child", true, false, {{1, 2}, {4, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = MakeObject<TOutSource>();
        // n1 alone can be expanded; it is the item called b below.
        for (int i = 0; i < 30; i++)
            src->root->children.push_back(Node("n" + std::to_string(i), i != 1));
        TOutNode* b = src->root->children[1];
        for (int i = 0; i < 6; i++)
            b->children.push_back(Node("b." + std::to_string(i), true));
        make(src);
        outline->setAllowsMultipleSelection(true);
        outline->expandItem(b);
        std::set<TOutNode*> expanded{b};
        ASSERT_TRUE(agrees(expanded));
        // Rows 0, 2 (b.0), 5 (b.3), 8 (n3), 12 (n7), and the last two.
        auto selected = Adopt(new QOMutableIndexSet);
        // b's six children take rows 2 to 7, so from n2 on the root's child number k is at row k +
        // 6: row 8 is n2, row 12 is n6, and rows 34 and 35 are n28 and n29.
        for (QOUInteger r : {0u, 2u, 5u, 8u, 12u, 34u, 35u})
            selected->addIndex(r);
        outline->selectRowIndexes_byExtendingSelection(selected, false);
        std::set<QOObject*> selectedItems;
        for (QOUInteger r : *outline->selectedRowIndexes())
            selectedItems.insert(outline->itemAtRow(static_cast<QOInteger>(r)));
        // Makes sure that seven different items are selected before the change, so the comparison
        // at the end has something to lose.
        ASSERT_EQ(selectedItems.size(), 7u);
        outline->_tileIfNeeded();
        // Taken after tiling and before the change, so that it holds the views that have to
        // survive.
        const std::map<QOObject*, QOTableRowView*> viewOf = realisedViews();

        TOutNode* parent = c.nested ? b : src->root.get();
        auto indexes = Adopt(new QOMutableIndexSet);
        for (const QORange& r : c.indexes)
            indexes->addIndexesInRange(r);
        // Keeps the removed nodes alive while their pointers are looked up in the sets and while
        // the outline still refers to them.
        std::vector<QOStrong<TOutNode>> removed;
        if (c.insert) {
            int serial = 0;
            // Indexes come in ascending order, so each node lands at its final place: later
            // insertions are further down and do not move it.
            for (QOUInteger i : *indexes)
                parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(i),
                                        Node("new" + std::to_string(serial++), true));
        } else {
            // Removes from the highest range to the lowest, so the indexes still to come stay
            // valid. Inside a range the loop starts one past the end and steps down before use:
            // {3, 2} starts at 5 and removes 4, then 3.
            for (auto it = indexes->ranges().rbegin(); it != indexes->ranges().rend(); ++it)
                for (QOUInteger i = QOMaxRange(*it); i-- > it->location;) {
                    removed.push_back(parent->children[i]);
                    parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(i));
                }
            for (auto& n : removed) {
                expanded.erase(n.get());
                selectedItems.erase(n.get());
                // One level is deep enough, since the only nodes here with children are the root
                // and b. Removing b also takes the selected b.0 and b.3 out of the expected
                // selection.
                for (auto& child : n->children)
                    selectedItems.erase(child.get());
            }
        }
        // Reset here, so that the loads done by make() and the expansion of b do not count.
        src->childCalls = 0;
        src->log.clear();
        if (c.insert)
            outline->insertItemsAtIndexes_inParent_withAnimation(indexes, c.nested ? b : nullptr, 0x20);
        else
            outline->removeItemsAtIndexes_inParent_withAnimation(indexes, c.nested ? b : nullptr, 0x10);
        ASSERT_TRUE(agrees(expanded));
        // One fetch for each inserted item. A removal needs none, because the outline already
        // holds the items that remain.
        EXPECT_EQ(src->childCalls, c.insert ? static_cast<long>(indexes->count()) : 0);
        std::set<QOObject*> selectedNow;
        for (QOUInteger r : *outline->selectedRowIndexes())
            selectedNow.insert(outline->itemAtRow(static_cast<QOInteger>(r)));
        EXPECT_EQ(selectedNow, selectedItems);
        // An insertion moves selected rows to other numbers but announces nothing, as the same
        // items are selected. Removing b, n4, n28 and n29 drops four selected items and is still
        // announced once.
        EXPECT_EQ(std::count(src->log.begin(), src->log.end(), "selection"), c.takesSelection ? 1 : 0);
        expectSameViews(viewOf);
    }
}

// Row heights by item: "tall" items are 40 points high.
class TOutHeightSource : public TOutSource {
    QO_CLASS(TOutHeightSource, TOutSource)
public:
    // Lets a test check that a row which merely moved is not asked for its height again.
    long heightCalls = 0;
    double outlineView_heightOfRowByItem(QOOutlineView*, QOObject* item) override {
        heightCalls++;
        return nodeOf(item)->name.find("tall") != std::string::npos ? 40 : 17;
    }
};

QO_DEFINE_CLASS(TOutHeightSource, TOutSource)
QO_METHOD(outlineView_heightOfRowByItem, "outlineView:heightOfRowByItem:")
QO_END_CLASS

// A re-sort: the same children in another order, at the root and inside an expanded item. The
// rows follow, keeping their nodes, heights, views, selection and expansion; a collapsed item
// fetched before shows its own new order when it expands again; other items than before reload.
TEST_F(OutlineTest, ReorderingChildrenKeepsSelectionHeightsExpansionAndViews) {
    auto src = MakeObject<TOutHeightSource>();
    for (int i = 0; i < 12; i++)
        src->root->children.push_back(Node((i % 3 == 0 ? "tall" : "n") + std::to_string(i), i > 2));
    TOutNode* a = src->root->children[0];
    TOutNode* b = src->root->children[1];
    TOutNode* c = src->root->children[2];
    for (int i = 0; i < 4; i++) {
        b->children.push_back(Node("b" + std::string(i == 1 ? "tall" : "") + std::to_string(i), true));
        c->children.push_back(Node("c" + std::to_string(i), true));
    }
    a->children.push_back(Node("a0", true));
    make(src);
    outline->setAllowsMultipleSelection(true);
    outline->expandItem(b);
    outline->expandItem(c);
    // The outline now holds c's children although none of them has a row, so their order has to be
    // brought up to date without any row to move.
    outline->collapseItem(c); // fetched, then closed
    outline->expandItem(a);
    std::set<TOutNode*> expanded{a, b};
    ASSERT_TRUE(agrees(expanded));
    // a, b.1 (tall), n5, and the last row.
    std::set<QOObject*> selected{a, b->children[1].get(), src->root->children[5].get(),
                                 src->root->children[11].get()};
    const std::map<QOObject*, QOTableRowView*> viewOf = selectAndRealise(selected);

    std::reverse(src->root->children.begin(), src->root->children.end());
    // b's children go from b0, btall1, b2, b3 to btall1, b2, b3, b0. Both levels change before the
    // outline is told of either.
    std::rotate(b->children.begin(), b->children.begin() + 1, b->children.end());
    std::reverse(c->children.begin(), c->children.end());
    src->heightCalls = 0;
    src->log.clear();
    // One call for the root has to bring the order inside the expanded b up to date as well.
    outline->reorderChildrenOfItem(nullptr);
    ASSERT_TRUE(agrees(expanded));
    EXPECT_EQ(src->heightCalls, 0) << "heights move with their rows";
    for (QOInteger r = 0; r < outline->numberOfRows(); r++)
        EXPECT_EQ(outline->rectOfRow(r).size.height - outline->intercellSpacing().height,
                  Name(outline->itemAtRow(r)).find("tall") != std::string::npos ? 40 : 17)
            << Name(outline->itemAtRow(r));
    EXPECT_EQ(selectedItems(), selected);
    EXPECT_EQ(std::count(src->log.begin(), src->log.end(), "selection"), 0) << "the same items stay selected";
    expectSameViews(viewOf);
    // The first look at c since its children were reversed while it was closed.
    outline->expandItem(c);
    expanded.insert(c);
    EXPECT_TRUE(agrees(expanded)) << "a collapsed item shows its new order when it expands";

    // Only one parent's children: the item's subtree and nothing else moves.
    std::swap(b->children[0], b->children[3]);
    // The root's order has not changed since the last call, so telling the outline about b is
    // enough.
    outline->reorderChildrenOfItem(b);
    EXPECT_TRUE(agrees(expanded));

    // Not the same items: a reload, as before.
    b->children[2] = Node("replacement", true);
    // Together with the replaced child of b, two levels now differ from what the outline holds,
    // and the single call on the root must notice both.
    src->root->children.erase(src->root->children.begin() + 4);
    outline->reorderChildrenOfItem(nullptr);
    EXPECT_TRUE(agrees(expanded));
    // Here the number of children differs, where the replacement above left the number the same.
    b->children.pop_back();
    outline->reorderChildrenOfItem(b);
    EXPECT_TRUE(agrees(expanded));
}

// A long list filled batch by batch after its last child, at the root and under an expanded item
// with rows below it: the rows, indexes and heights follow the reference (tall rows 40 points),
// and only the added rows' heights are asked.
TEST_F(OutlineTest, ItemsAppendedInBatchesKeepTheirRowsAndHeights) {
    auto src = MakeObject<TOutHeightSource>();
    for (int i = 0; i < 4; i++)
        src->root->children.push_back(Node("n" + std::to_string(i), i != 1));
    TOutNode* b = src->root->children[1];
    b->children.push_back(Node("b0", true));
    make(src);
    outline->expandItem(b);
    const std::set<TOutNode*> expanded{b};
    int serial = 0;
    for (int batch = 0; batch < 6; batch++) {
        SCOPED_TRACE(batch);
        // Even batches go to the root, after the last row. Odd ones go to b, in front of the
        // root's remaining children, whose rows must all move down.
        TOutNode* parent = batch % 2 ? b : src->root.get();
        // The batches grow: 1, 4, 7, 10, 13 and 16 items.
        const size_t count = 1 + static_cast<size_t>(batch) * 3;
        // Read before the nodes are added, so it is the index of the first new child; {first,
        // count} then covers exactly the batch.
        const QOUInteger first = parent->children.size();
        // The serial number runs on across the batches, so every fourth item is tall wherever a
        // batch starts.
        for (size_t i = 0; i < count; i++, serial++)
            parent->children.push_back(Node((serial % 4 == 0 ? "tall" : "a") + std::to_string(serial), true));
        src->heightCalls = 0;
        outline->insertItemsAtIndexes_inParent_withAnimation(
            QOIndexSet::indexSetWithIndexesInRange({first, count}), parent == b ? b : nullptr, 0);
        ASSERT_TRUE(agrees(expanded));
        EXPECT_EQ(src->heightCalls, static_cast<long>(count));
        // Carries the bottom of one row over as the expected top of the next. A wrong offset
        // anywhere above shows at the first row it reaches.
        double top = 0;
        for (QOInteger r = 0; r < outline->numberOfRows(); r++) {
            const QORect rect = outline->rectOfRow(r);
            EXPECT_EQ(rect.origin.y, top) << Name(outline->itemAtRow(r));
            EXPECT_EQ(rect.size.height - outline->intercellSpacing().height,
                      Name(outline->itemAtRow(r)).find("tall") != std::string::npos ? 40 : 17)
                << Name(outline->itemAtRow(r));
            top = QORectGetMaxY(rect);
        }
    }
}

// Group items ("g…") counted.
class TOutGroupSource : public TOutHeightSource {
    QO_CLASS(TOutGroupSource, TOutHeightSource)
public:
    long groupCalls = 0;
    bool outlineView_isGroupItem(QOOutlineView*, QOObject* item) override {
        groupCalls++;
        // Only the first letter counts, so "gtallC" is both a group row and a tall one.
        return nodeOf(item)->name[0] == 'g';
    }
};

QO_DEFINE_CLASS(TOutGroupSource, TOutHeightSource)
QO_METHOD(outlineView_isGroupItem, "outlineView:isGroupItem:")
QO_END_CLASS

// Items inserted in several runs among others (each run's rows asked together): every inserted
// row is asked its height and whether it is a group row once, the others not again, and the rows
// show the answers.
TEST_F(OutlineTest, ItemsInsertedInRunsAreAskedTheirHeightsAndGroupRowsOnce) {
    auto src = MakeObject<TOutGroupSource>();
    for (int i = 0; i < 6; i++)
        src->root->children.push_back(Node((i == 2 ? "g" : "n") + std::to_string(i), true));
    make(src);
    // The indexes are places in the finished list of twelve, in four runs: 0, then 3 and 4, then
    // 8, then 10 and 11. The names mix group, tall and plain rows within and between the runs.
    const struct {
        QOUInteger index;
        const char* name;
    } inserted[] = {{0, "gA"}, {3, "tallB"}, {4, "gtallC"}, {8, "nD"}, {10, "tallE"}, {11, "gF"}};
    auto indexes = Adopt(new QOMutableIndexSet);
    // The list must be in ascending order: each insertion then leaves the nodes placed before it
    // where they are.
    for (const auto& i : inserted) {
        src->root->children.insert(src->root->children.begin() + static_cast<std::ptrdiff_t>(i.index),
                                   Node(i.name, true));
        indexes->addIndex(i.index);
    }
    // Clears what the first load asked, so the six calls expected below belong to the insertion
    // and the tiling after it.
    src->heightCalls = src->groupCalls = 0;
    outline->insertItemsAtIndexes_inParent_withAnimation(indexes, nullptr, 0);
    outline->_tileIfNeeded();
    ASSERT_TRUE(agrees({}));
    EXPECT_EQ(src->heightCalls, 6);
    EXPECT_EQ(src->groupCalls, 6);
    // Each row needs its view in the loop below. Three rows of 40 and nine of 17 points take 273
    // points plus spacing, which fits in the scroll view's 424.
    ASSERT_EQ(outline->_realisedRows().size(), static_cast<size_t>(outline->numberOfRows()));
    double top = 0;
    for (QOInteger r = 0; r < outline->numberOfRows(); r++) {
        const std::string name = Name(outline->itemAtRow(r));
        const QORect rect = outline->rectOfRow(r);
        EXPECT_EQ(rect.origin.y, top) << name;
        EXPECT_EQ(rect.size.height - outline->intercellSpacing().height, name.find("tall") != std::string::npos ? 40 : 17)
            << name;
        EXPECT_EQ(outline->rowViewAtRow_makeIfNecessary(r, false)->isGroupRowStyle(), name[0] == 'g') << name;
        top = QORectGetMaxY(rect);
    }
}

// A group row's full-width view covers its disclosure triangle's place: after the rows went off
// screen and came back (reused row and cell views), a click on the triangle still opens the item.
TEST_F(OutlineTest, AGroupRowsTriangleTakesItsClickAfterTheRowWasReused) {
    auto src = MakeObject<TOutGroupSource>();
    for (int i = 0; i < 40; i++) {
        // Node() makes items that can be expanded by default, so each group has a triangle and one
        // child to show.
        auto group = Node("g" + std::to_string(i));
        group->children.push_back(Node("n" + std::to_string(i), true));
        src->root->children.push_back(group);
    }
    make(src);
    outline->_tileIfNeeded();
    // Going to the last row and back sends the first rows off screen, which is what makes their
    // views available for reuse.
    outline->scrollRowToVisible(outline->numberOfRows() - 1);
    outline->scrollRowToVisible(0);
    outline->_tileIfNeeded();
    for (QOInteger row : {QOInteger(1), QOInteger(3)}) {
        TOutNode* group = src->root->children[static_cast<size_t>(row)].get();
        // The row is looked up again because opening the group at row 1 puts its child below it
        // and moves the next group under test from row 3 to row 4.
        const QORect triangle = outline->frameOfOutlineCellAtRow(outline->rowForItem(group));
        ASSERT_FALSE(QORectIsEmpty(triangle));
        // A null view converts to the window's coordinates, in which mouse events are sent.
        const QOPoint at =
            outline->convertPoint_toView({QORectGetMidX(triangle), QORectGetMidY(triangle)}, nullptr);
        // The release is queued before the press is sent. Code that follows the mouse after the
        // press then finds it waiting and does not wait for an event that would not come.
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, at, window), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, at, window));
        EXPECT_TRUE(outline->isItemExpanded(group)) << group->name;
    }
}

// Puts the node's children in the order given as old indexes, and answers that order.
QOOutlineView::ChildOrder Permute(TOutNode* node, QOOutlineView::ChildOrder order) {
    // A copy, since the vector is overwritten place by place. It also keeps alive a node that is
    // for a moment in no place of the new order.
    std::vector<QOStrong<TOutNode>> before = node->children;
    for (size_t i = 0; i < order.size(); i++)
        node->children[i] = before[order[i]];
    return order;
}

// The permutation form: the caller hands the new orders, the outline asks for no child (only
// the counts) and ends as the data-source form does; an order the caller does not know is asked;
// an order that is not a permutation of the children reloads them.
TEST_F(OutlineTest, ReorderingChildrenInAGivenOrderAsksForNoChild) {
    auto src = MakeObject<TOutGroupSource>();
    for (int i = 0; i < 40; i++) {
        // Multiples of ten are groups, other multiples of three are tall, the rest are plain. The
        // groups and the children 1 and 2 can be expanded.
        const char* kind = i % 10 == 0 ? "g" : i % 3 == 0 ? "tall" : "n";
        src->root->children.push_back(Node(kind + std::to_string(i), i > 2 && i % 10 != 0));
    }
    TOutNode* b = src->root->children[1];
    TOutNode* c = src->root->children[2];
    for (int i = 0; i < 5; i++) {
        b->children.push_back(Node("b" + std::string(i == 1 ? "tall" : "") + std::to_string(i), true));
        c->children.push_back(Node("c" + std::to_string(i), true));
    }
    make(src);
    outline->setAllowsMultipleSelection(true);
    outline->expandItem(b);
    outline->expandItem(c);
    outline->collapseItem(c); // fetched, then closed
    std::set<TOutNode*> expanded{b};
    ASSERT_TRUE(agrees(expanded));
    std::set<QOObject*> selected{b->children[1].get(), src->root->children[5].get(),
                                 src->root->children[20].get()};
    const std::map<QOObject*, QOTableRowView*> viewOf = selectAndRealise(selected);

    std::map<const QOObject*, QOOutlineView::ChildOrder> orders;
    QOOutlineView::ChildOrder reversed(src->root->children.size());
    // For 40 children this gives 39, 38 and so on down to 0.
    for (size_t i = 0; i < reversed.size(); i++)
        reversed[i] = reversed.size() - 1 - i;
    orders[nullptr] = Permute(src->root, reversed);
    orders[b] = Permute(b, {3, 0, 4, 1, 2});
    // This order is left out of the map on purpose. c is closed, so the call below must not fetch
    // its children; its new order is due when it expands.
    std::reverse(c->children.begin(), c->children.end());
    auto given = [&](const QOObject* item) -> const QOOutlineView::ChildOrder* {
        auto found = orders.find(item);
        // Null means that no order is known for the item. The pointer leads into the map, so the
        // map must not change while the outline uses it.
        return found == orders.end() ? nullptr : &found->second;
    };
    // All three counters start from zero, since the call is expected to ask nothing of the
    // delegate or for any child.
    src->childCalls = src->heightCalls = src->groupCalls = 0;
    src->log.clear();
    outline->reorderChildrenOfItem_withChildOrders(nullptr, given);
    outline->_tileIfNeeded();
    ASSERT_TRUE(agrees(expanded));
    EXPECT_EQ(src->childCalls, 0);
    EXPECT_EQ(src->heightCalls, 0) << "heights move with their rows";
    EXPECT_EQ(src->groupCalls, 0) << "group rows move with their rows";
    // The running top checks that the rows still join without gaps or overlaps after tall and
    // short ones have changed places.
    double top = outline->rectOfRow(0).origin.y;
    for (QOInteger r = 0; r < outline->numberOfRows(); r++) {
        EXPECT_DOUBLE_EQ(outline->rectOfRow(r).origin.y, top) << "each row starts where the one above ends";
        top = QORectGetMaxY(outline->rectOfRow(r));
    }
    for (QOInteger r : outline->_realisedRows())
        EXPECT_EQ(outline->rowViewAtRow_makeIfNecessary(r, false)->isGroupRowStyle(),
                  Name(outline->itemAtRow(r))[0] == 'g')
            << Name(outline->itemAtRow(r));
    for (QOInteger r = 0; r < outline->numberOfRows(); r++)
        EXPECT_EQ(outline->rectOfRow(r).size.height - outline->intercellSpacing().height,
                  Name(outline->itemAtRow(r)).find("tall") != std::string::npos ? 40 : 17)
            << Name(outline->itemAtRow(r));
    EXPECT_EQ(selectedItems(), selected);
    EXPECT_EQ(std::count(src->log.begin(), src->log.end(), "selection"), 0);
    expectSameViews(viewOf);
    outline->expandItem(c);
    expanded.insert(c);
    EXPECT_TRUE(agrees(expanded)) << "a collapsed item shows its new order when it expands";

    // Only the root's order known: the expanded items' children are asked for, and only theirs.
    orders.clear();
    // Reversing the root a second time restores its first order, so this call again moves almost
    // every row.
    orders[nullptr] = Permute(src->root, reversed);
    std::rotate(b->children.begin(), b->children.begin() + 2, b->children.end());
    src->childCalls = 0;
    outline->reorderChildrenOfItem_withChildOrders(nullptr, given);
    EXPECT_TRUE(agrees(expanded));
    // b and c are both open now and have no order in the map, so all their children are fetched, 5
    // + 5 = 10. c is asked although its order is the same; the root's 40 children are not.
    EXPECT_EQ(src->childCalls, static_cast<long>(b->children.size() + c->children.size()));

    // Orders that are not a permutation of the children: the item's children are reloaded (each
    // fetched again) and show the data source's order.
    const size_t count = b->children.size();
    struct Bad {
        const char* what;
        QOOutlineView::ChildOrder order;
    } bad[] = {
        {"too short", {1, 0, 2, 3}},
        {"too long", {1, 0, 2, 3, 4, 5}},
        {"an index twice", {1, 1, 2, 3, 4}},
        {"an index past the end", {1, 0, 2, 3, 5}},
        {"empty", {}},
    };
    for (const Bad& k : bad) {
        SCOPED_TRACE(k.what);
        // The source's order changes for each case, so an outline that merely ignored the bad
        // order would show the old one and fail.
        std::reverse(b->children.begin(), b->children.end());
        orders.clear();
        orders[b] = k.order;
        src->childCalls = 0;
        outline->reorderChildrenOfItem_withChildOrders(b, given);
        EXPECT_TRUE(agrees(expanded));
        // Five fetches: b's children and no others.
        EXPECT_EQ(src->childCalls, static_cast<long>(count));
    }
    // A count the data source no longer answers: a reload too.
    b->children.pop_back();
    // A correct permutation of the five children the outline still holds, but the source now has
    // four. The order alone does not show the mismatch.
    orders[b] = {0, 1, 2, 3, 4};
    outline->reorderChildrenOfItem_withChildOrders(b, given);
    EXPECT_TRUE(agrees(expanded));
}

// Guards the cost of a long list: the number of fetches may depend on the children loaded, but not
// on scrolling or on items that are closed.
TEST_F(OutlineTest, ItemsAreFetchedOncePerShownRowAndNeverForAScroll) {
    auto src = MakeObject<TOutSource>();
    for (int i = 0; i < 2000; i++)
        src->root->children.push_back(Node("n" + std::to_string(i), i != 0));
    // Gives n0 its 500 children, n0.0 to n0.499. They are leaves and stay unfetched until n0
    // opens.
    Fill(src->root->children[0], "n0", 500, 1);
    make(src);
    EXPECT_EQ(src->childCalls, 2000 * 2)
        << "the data source and the delegate were each set once, each reloading";
    src->childCalls = 0;
    outline->reloadData();
    // The 500 children of the closed n0 are not part of this count.
    EXPECT_EQ(src->childCalls, 2000);
    src->childCalls = 0;
    outline->expandItem(src->root->children[0]);
    EXPECT_EQ(src->childCalls, 500);
    src->childCalls = 0;
    // Far enough to bring other rows into view, which need cells but no new items.
    scroll->contentView()->scrollToPoint({0, 5000});
    rovantest::DrainMainRunLoop();
    outline->_tileIfNeeded();
    EXPECT_EQ(src->childCalls, 0);
    // 1999 rows of the root's other children and n0 itself come before the last one, and the 500
    // children of n0: 1999 + 500 = 2499.
    EXPECT_EQ(outline->rowForItem(src->root->children[1999]), 2499);
    EXPECT_EQ(outline->itemAtRow(1), src->root->children[0]->children[0].get());
}

// Drives the same expansion through the keyboard and the mouse, which need a selected row and a
// window respectively.
TEST_F(OutlineTest, ArrowsAndDisclosureTrianglesExpandAndCollapse) {
    auto src = MakeObject<TOutSource>();
    Fill(src->root, "", 3, 3);
    make(src);
    TOutNode* a = src->root->children[0];
    // The arrow keys act on the selected row, here a.
    outline->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(0), false);
    outline->keyDown(Key(QORightArrowFunctionKey));
    EXPECT_TRUE(outline->isItemExpanded(a));
    // Without the modifier the key opens one level.
    EXPECT_FALSE(outline->isItemExpanded(a->children[0]));
    outline->keyDown(Key(QOLeftArrowFunctionKey));
    EXPECT_FALSE(outline->isItemExpanded(a));
    outline->keyDown(Key(QORightArrowFunctionKey, kOption));
    // a.2 is one level below the selected row, so the whole subtree was opened.
    EXPECT_TRUE(outline->isItemExpanded(a->children[2]));
    outline->keyDown(Key(QOLeftArrowFunctionKey, kOption));
    EXPECT_FALSE(outline->isItemExpanded(a));
    // Opening a alone shows whether its children were closed too; had they been remembered as
    // open, a.2 would be open again here.
    outline->expandItem(a);
    EXPECT_FALSE(outline->isItemExpanded(a->children[2])) << "collapsing with Option closed the children too";

    // The triangle of a second-level row is indented one level; a click on it expands the item.
    outline->setIndentationPerLevel(20);
    // a.1 is at level 1, so its triangle is moved in by one step of the 20 points just set.
    const QOInteger row = outline->rowForItem(a->children[1]);
    QORect triangle = outline->frameOfOutlineCellAtRow(row);
    EXPECT_EQ(triangle.origin.x, 1.5 + 20);
    // The cell starts 16 points after its triangle, so the two do not overlap.
    EXPECT_EQ(outline->frameOfCellAtColumn_row(0, row).origin.x, 1.5 + 20 + 16);
    EXPECT_EQ(outline->frameOfCellAtColumn_row(1, row).origin.x, 153 + 1.5)
        << "other columns are not indented";
    EXPECT_EQ(outline->frameOfOutlineCellAtRow(outline->rowForItem(a->children[1]->children[0])), QOZeroRect)
        << "leaves have no triangle";
    outline->_tileIfNeeded();
    QOPoint at = outline->convertPoint_toView({QORectGetMidX(triangle), QORectGetMidY(triangle)}, nullptr);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, at, window), false);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, at, window));
    EXPECT_TRUE(outline->isItemExpanded(a->children[1]));
}

TEST_F(OutlineTest, RightToLeftMirrorsTheIndentation) {
    auto src = MakeObject<TOutSource>();
    Fill(src->root, "", 2, 2);
    make(src, true);
    outline->expandItem(src->root->children[0]);
    QORect column = outline->rectOfColumn(0);
    QORect top = outline->frameOfOutlineCellAtRow(0);
    QORect second = outline->frameOfCellAtColumn_row(0, 1);
    // Row 0 is at level 0, so its triangle touches the right edge of the column except for the 1.5
    // points of margin.
    EXPECT_EQ(QORectGetMaxX(top), QORectGetMaxX(column) - 1.5);
    // Measured from the right edge: the margin, 16 for one level of indentation and 16 for the
    // triangle's place.
    EXPECT_EQ(QORectGetMaxX(second), QORectGetMaxX(column) - 1.5 - 16 - 16);
}

TEST_F(OutlineTest, DropsProposeItemsAndChildIndexesAndMayBeRetargeted) {
    auto src = MakeObject<TOutDropSource>();
    Fill(src->root, "", 3, 2);
    make(src);
    TOutNode* a = src->root->children[0];
    // The rows are then a, a.0, a.1, a.2, b and c, from 0 to 5. The row numbers below follow from
    // this.
    outline->expandItem(a);
    auto info = MakeObject<TTestDraggingInfo>();
    // Moves the drag to a height within a row, given as a fraction from its top, and reports it to
    // the outline. 0.5 is the middle and means on the item; 0.1 is near the top and means between
    // rows.
    auto over = [&](QOInteger row, double within) {
        QORect r = outline->rectOfRow(row);
        info->location = outline->convertPoint_toView({50, r.origin.y + r.size.height * within}, nullptr);
        return outline->draggingUpdated(info);
    };
    outline->draggingEntered(info);
    over(2, 0.5);
    // A child index of -1 is a drop on the item as a whole.
    EXPECT_EQ(src->log.back(), "validate a.1 -1");
    over(2, 0.1);
    // The same row near its top: between a.0 and a.1, so the proposal is child 1 of their parent.
    EXPECT_EQ(src->log.back(), "validate a 1");
    EXPECT_EQ(outline->_dropRow(), 2);
    over(4, 0.1);
    EXPECT_EQ(src->log.back(), "validate root 1") << "above b: between the root's children";
    // Retargeting: on the whole of "b" (child -1), then between c's children.
    src->retargetItem = src->root->children[1];
    src->retargetIndex = -1;
    over(0, 0.5);
    // The pointer is over a, but the drop is shown at b's row, 4, as the delegate told it.
    EXPECT_EQ(outline->_dropRow(), outline->rowForItem(src->root->children[1]));
    EXPECT_EQ(outline->_dropOperation(), QOTableViewDropOn);
    EXPECT_TRUE(
        outline->rowViewAtRow_makeIfNecessary(outline->_dropRow(), false)->isTargetForDropOperation());
    src->retargetItem = a;
    src->retargetIndex = 3;
    over(0, 0.5);
    // a has three children in rows 1 to 3, so child index 3 is the gap above row 4. That is the
    // same gap as "root 1" seen from the other parent.
    EXPECT_EQ(outline->_dropRow(), 4) << "after a's last child";
    EXPECT_EQ(outline->_dropOperation(), QOTableViewDropAbove);
    EXPECT_TRUE(outline->performDragOperation(info));
    // The drop uses the retargeted place and not the one under the pointer, which is still the
    // middle of a.
    EXPECT_EQ(src->log.back(), "accept a 3");
    EXPECT_EQ(std::count_if(src->log.begin(), src->log.end(),
                            [](const std::string& e) { return e.rfind("accept", 0) == 0; }),
              1);
}

// Runs on the fixture's fake clock, so the hover time passes by advance() alone and the test does
// not wait.
TEST_F(OutlineTest, AHoveringDragExpandsAnItemAfterASecondAndCollapsesItAfter) {
    auto src = MakeObject<TOutDropSource>();
    Fill(src->root, "", 3, 2);
    make(src);
    TOutNode* b = src->root->children[1];
    auto info = MakeObject<TTestDraggingInfo>();
    QORect r = outline->rectOfRow(1);
    info->location = outline->convertPoint_toView({50, QORectGetMidY(r)}, nullptr);
    outline->draggingEntered(info);
    clock().advance(0.5);
    // The outline is given a chance to act after 0.5 seconds, which is too short.
    outline->draggingUpdated(info);
    EXPECT_FALSE(outline->isItemExpanded(b));
    // 0.5 + 0.6 = 1.1 seconds in total, now past the one second, with the drag still over the same
    // row.
    clock().advance(0.6);
    outline->draggingUpdated(info);
    EXPECT_TRUE(outline->isItemExpanded(b));
    outline->draggingExited(info);
    EXPECT_FALSE(outline->isItemExpanded(b)) << "items expanded by the hover close again";
}

// The rows come from a tree controller through bindings here, and the selection is followed in
// both directions as index paths.
TEST_F(OutlineTest, ABoundTreeControllersNodesAndSelectionPathsFollow) {
    auto controller = Adopt((new QOTreeController)->initWithContent(nullptr));
    controller->setChildrenKeyPath(QOSTR("children"));
    // Builds one content entry. Without children it gets an empty array, so the controller's
    // children key path finds an array in each entry.
    auto item = [](const char* name, QOArray* children) {
        QOMutableDictionary* d = QOMutableDictionary::dictionary();
        d->setObject_forKey(Str(name), QOSTR("name"));
        d->setObject_forKey(children ? children : QOArray::array(), QOSTR("children"));
        return d;
    };
    QOMutableArray* content = QOMutableArray::mutableArray();
    content->addObject(
        item("music", QOArray::arrayWithObjects({item("jazz", nullptr), item("folk", nullptr)})));
    content->addObject(item("films", nullptr));
    controller->setContent(content);
    auto src = MakeObject<TOutSource>();
    make(src);
    // Removed before binding, so that the rows come from the controller.
    outline->setDataSource(nullptr);
    outline->bind_toObject_withKeyPath_options(QOSTR("content"), controller, QOSTR("arrangedObjects"),
                                               nullptr);
    outline->bind_toObject_withKeyPath_options(QOSTR("selectionIndexPaths"), controller,
                                               QOSTR("selectionIndexPaths"), nullptr);
    ASSERT_EQ(outline->numberOfRows(), 2);
    // The items are the controller's tree nodes and not the dictionaries put into it.
    auto* music = static_cast<QOTreeNode*>(outline->itemAtRow(0));
    ASSERT_TRUE(music->isKindOfClass(QOTreeNode::Class()));
    EXPECT_EQ(Name(music->valueForKeyPath(QOSTR("name"))), "music");
    EXPECT_TRUE(outline->isExpandable(music));
    outline->expandItem(music);
    // music, jazz, folk and films.
    ASSERT_EQ(outline->numberOfRows(), 4);
    outline->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(2), false);
    QOArray* paths = controller->selectionIndexPaths();
    ASSERT_EQ(paths->count(), 1u);
    // Row 2 is folk, the second child of the first entry: path {0, 1}.
    EXPECT_TRUE(static_cast<QOIndexPath*>(paths->objectAtIndex(0))
                    ->isEqual(QOIndexPath::indexPathWithIndexes({0, 1})));
    controller->setSelectionIndexPaths(QOArray::arrayWithObject(QOIndexPath::indexPathWithIndexes({1})));
    // The other direction: path {1} is films, which is at row 3 because music is open above it.
    EXPECT_EQ(Rows(outline->selectedRowIndexes()), (std::vector<QOUInteger>{3}));
    // A rearrangement gives a new root; the expanded node is found again and stays open.
    controller->rearrangeObjects();
    EXPECT_EQ(outline->numberOfRows(), 4);
    EXPECT_TRUE(outline->isItemExpanded(outline->itemAtRow(0)));
}

TEST_F(OutlineTest, BadInputIsLoggedAndLosesNothing) {
    auto src = MakeObject<TOutSource>();
    Fill(src->root, "", 3, 2);
    make(src);
    TOutNode* a = src->root->children[0];
    // Created after make(), so it collects the errors of the calls below.
    ErrorCapture errors;
    auto stranger = Node("stranger");
    // Five calls that must each be refused with one error: a node outside the tree, an insertion
    // under it, a removal at 9 of three children, an insertion at 8, and a move to 7. The tree is
    // not touched, so three rows must remain.
    outline->expandItem(stranger);
    outline->insertItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(0), stranger, 0);
    outline->removeItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(9), nullptr, 0);
    outline->insertItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(8), nullptr, 0);
    outline->moveItemAtIndex_inParent_toIndex_inParent(0, nullptr, 7, nullptr);
    EXPECT_EQ(errors.errors.size(), 5u);
    EXPECT_EQ(outline->numberOfRows(), 3);
    // Changes the data source does not agree with are logged and reloaded.
    errors.errors.clear();
    src->root->children.push_back(Node("d", true));
    src->root->children.push_back(Node("e", true));
    // Two nodes were added but one is announced. The outline would have four children and the
    // source says five, so it logs once and reloads to five rows.
    outline->insertItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(3), nullptr, 0);
    EXPECT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(outline->numberOfRows(), 5);
    // A null item and a negative count.
    errors.errors.clear();
    outline->expandItem(a);
    src->answerNull = true;
    outline->reloadItem_reloadChildren(a, true);
    EXPECT_EQ(outline->numberOfChildrenOfItem(a), 0);
    // One error for each of a's three children answered with null. The outline leaves them out and
    // ends with no child for a.
    EXPECT_EQ(errors.errors.size(), 3u);
    src->answerNull = false;
    // A negative count is logged once and treated as no children.
    src->countOverride = -4;
    errors.errors.clear();
    outline->reloadData();
    EXPECT_EQ(outline->numberOfRows(), 0);
    EXPECT_EQ(errors.errors.size(), 1u);
    // Questions to the empty outline have plain answers: no item at row 0, and -1 for the row and
    // the level of the root, which is never shown.
    EXPECT_EQ(outline->itemAtRow(0), nullptr);
    EXPECT_EQ(outline->rowForItem(nullptr), -1);
    EXPECT_EQ(outline->levelForItem(nullptr), -1);
}

// An item answered a second time is left out at its second place, when a parent loads its
// children and when it is inserted (the outline then reloads, the data source disagreeing).
TEST_F(OutlineTest, AnItemAnsweredTwiceShowsOnce) {
    auto src = MakeObject<TOutSource>();
    Fill(src->root, "", 2, 2);
    make(src);
    TOutNode* a = src->root->children[0];
    TOutNode* b = src->root->children[1];
    ErrorCapture errors;
    // b.0 is also a's third child.
    a->children.push_back(b->children[0]);
    // b opens first, so b.0 already belongs to b when a loads its children. The order decides
    // which parent keeps the item.
    outline->expandItem(b);
    outline->expandItem(a);
    EXPECT_EQ(errors.errors.size(), 1u);
    // a keeps its own two children, and the third is left out with one error.
    EXPECT_EQ(outline->numberOfChildrenOfItem(a), 2);
    EXPECT_EQ(outline->parentForItem(b->children[0]), b);
    // The reference has no rule for repeated items, so the second place is taken away before
    // comparing.
    a->children.pop_back();
    ASSERT_TRUE(agrees({a, b}));
    // An insertion that answers a shown item.
    errors.errors.clear();
    src->root->children.push_back(b->children[1]);
    outline->insertItemsAtIndexes_inParent_withAnimation(QOIndexSet::indexSetWithIndex(2), nullptr, 0);
    // At least one, since both the repeated item and the reload that follows may be logged.
    EXPECT_GE(errors.errors.size(), 1u);
    src->root->children.pop_back();
    ASSERT_TRUE(agrees({a, b}));
}

// A node of the test's tree that counts the live ones and may run something as it goes.
class TCountedNode : public TOutNode {
    QO_CLASS(TCountedNode, TOutNode)
public:
    // Shared by all counted nodes of all trees, so a test with two outlines waits for the items of
    // both. Each case sets it back to zero.
    static long live;
    std::function<void()> onEnd;
    TCountedNode() { ++live; }

protected:
    ~TCountedNode() override {
        // Lowered before onEnd runs, so code called from there no longer counts this node.
        --live;
        if (onEnd) onEnd();
    }
};
long TCountedNode::live = 0;

QO_DEFINE_CLASS(TCountedNode, TOutNode)
QO_END_CLASS

// A source whose cells hold no item, so that the outline's tree alone holds them.
class TOutHolderlessSource : public TOutSource {
    QO_CLASS(TOutHolderlessSource, TOutSource)
public:
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*, QOObject*) override {
        // With a null value the cells get no reference to an item from the source, which would
        // keep the items of visible rows alive longer.
        return nullptr;
    }
};

QO_DEFINE_CLASS(TOutHolderlessSource, TOutSource)
QO_END_CLASS

void FillCounted(TOutNode* node, size_t count) {
    for (size_t i = 0; i < count; i++) {
        auto child = MakeObject<TCountedNode>();
        child->name = "n" + std::to_string(i);
        child->leaf = true;
        // The vector takes its own strong reference, typed as the base class. The one in `child`
        // ends with each pass, so the tree is then the holder.
        node->children.push_back(QOStrong<TOutNode>(child.get()));
    }
}

// A long list the outline lets go (a reload, the outline's own end) is freed over the next turns
// of the run loop while the outline already shows the new rows; a short one goes at once. Every
// old item goes in the end, also when the end of one reloads another long outline.
TEST_F(OutlineTest, ALongListLetGoIsFreedOverTheNextTurns) {
    struct Case {
        const char* name;
        size_t count;
        bool endOutline;   // the outline itself goes instead of reloading
        bool endReloads;   // the first old item's end reloads another outline of `count` items
        bool freedAtOnce;
    };
    const std::vector<Case> cases = {
        {"short list, reload", 100, false, false, true},
        {"long list, reload", 20000, false, false, false},
        {"long list, the outline goes", 20000, true, false, false},
        {"long list, an item's end reloads another", 20000, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCountedNode::live = 0;
        auto src = MakeObject<TOutHolderlessSource>();
        FillCounted(src->root, c.count);
        make(src);
        ASSERT_EQ(outline->numberOfRows(), static_cast<QOInteger>(c.count));
        // Made for each case but given a source only in the last one. It is in no window.
        auto other = Adopt(static_cast<QOOutlineView*>((new QOOutlineView)->initWithFrame({{0, 0}, {400, 100}})));
        auto otherSource = MakeObject<TOutSource>();
        if (c.endReloads) {
            FillCounted(otherSource->root, c.count);
            other->setDataSource(otherSource);
            // The cast is valid because FillCounted made this node. The lambda refers to the two
            // locals, so it must have run before the case ends; the wait for the live count below
            // sees to that.
            static_cast<TCountedNode*>(src->root->children[0].get())->onEnd = [&] {
                // Lets go of another long list while the first is still being freed, which checks
                // that freeing can be entered again and loses no item of either.
                otherSource->root->children.clear();
                other->reloadData();
            };
        }
        // From here the outlines hold the old items alone.
        src->root->children.clear();
        // These are plain nodes and not counted ones, so the live count can reach zero while they
        // are shown.
        for (const char* name : {"x", "y"})
            src->root->children.push_back(Node(name, true));
        if (c.endOutline) {
            // The outline ends only when its holders let go: the scroll view, the fixture's
            // reference, and whatever the autorelease pool still has.
            scroll->setDocumentView(nullptr);
            outline = nullptr;
            pool.drain();
        } else {
            outline->reloadData();
            // The new rows must be there right after the reload, however many old items are still
            // waiting to be freed.
            EXPECT_EQ(outline->numberOfRows(), 2);
            EXPECT_EQ(Name(outline->itemAtRow(1)), "y");
        }
        // Checked before the run loop gets another turn: 100 items are gone by now, while of 20000
        // some must still be alive.
        EXPECT_EQ(TCountedNode::live == 0, c.freedAtOnce) << TCountedNode::live << " live";
        // Runs the loop until no counted item is left, for at most 30 seconds. In the last case
        // this covers 40000 items in two outlines.
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([] { return TCountedNode::live == 0; }, 30.0))
            << TCountedNode::live << " live";
        if (c.endReloads) {
            EXPECT_EQ(other->numberOfRows(), 0);
        }
    }
}

} // namespace
