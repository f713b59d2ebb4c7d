// Outline views: the tree of items the outline holds (fetched from the data source or the bound
// tree nodes), the flat list of shown rows it hands the table, expansion, item changes, and the
// outline forms of the table's delegate, data-source and drop calls.
#include "Platform/Toolkit/QOOutlineView.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOItemTable.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableSupport.h"
#include "Platform/Toolkit/QOTableViewRowUpdates.h"
#include "Platform/Toolkit/QOTreeController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/RunLoop/QOLaterFreeing.h"
#include "Platform/RunLoop/QORunLoop.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <unordered_set>

using QOTableSupport::Log;
using QOTableSupport::Text;

// Keeps an outline's items as a tree of nodes and flattens the visible part into the row list the
// table works with. Children come from bound content or the data source when their parent loads,
// and a lookup by hash and equality finds an item's node again. Expansion and item changes edit
// the nodes and the row list first, then tell the table which rows changed. Row numbers stored in
// nodes are a cache, so an edit of the row list must also mark where they stop being valid. Table
// calls by row are translated into calls by item.
QO_DEFINE_PROTOCOL(QOOutlineViewDataSource, {})
QO_DEFINE_PROTOCOL(QOOutlineViewDelegate, {})

namespace {

constexpr QOEventModifierFlags kOption = 0x80000;
// The cell inset and the triangle's frame both use this width. They must agree, or the cell's
// content would overlap the triangle or stand apart from it.
constexpr double kTriangleWidth = 16;
constexpr QOTimeInterval kAutoExpandDelay = 1.0;
// The most children room is made for ahead of fetching them (a count beyond it still loads).
constexpr QOInteger kMostReserved = QOInteger(1) << 20;
// The shared selector table and protocol casts (QOTableViewRowUpdates.h), under this file's names.
constexpr auto S = &QOTableRowUpdates::OutlineSel;
// Both casts give null for an object that does not offer the protocol class. Callers then send the
// same question by selector through performSelector.
constexpr auto DelegateOf = &QOTableRowUpdates::OutlineDelegateOf;
constexpr auto DataSourceOf = &QOTableRowUpdates::OutlineDataSourceOf;

// The outline's tree nodes come from blocks of many nodes of the main thread (the toolkit's only
// thread): a node is the next one of the current block, or one given back before (a list of free
// nodes threaded through them). A long list takes and gives back its nodes without the general
// allocator or a search; the blocks are kept to the end of the process, so the memory a long list
// used serves the next one.
template <size_t Size, size_t Align>
class NodeBlocks {
public:
    // Freed nodes are reused first, the latest one first; after that the current block is cut
    // further. The memory comes back raw, so the caller's new expression has to construct the
    // node.
    void* allocate() {
        if (fFree) {
            Free* node = fFree;
            fFree = node->next;
            return node;
        }
        // Both pointers start null, so the first allocation also finds them equal and makes the
        // first block. A new block is made just when the old one is used up, so no tail is lost.
        if (fNext == fEnd) addBlock();
        void* node = fNext;
        fNext += kStride;
        return node;
    }
    // The link to the next free node is written into the freed memory itself. The node's
    // destructor must have run by then, and null must not be passed; the node's operator delete
    // checks for that.
    void deallocate(void* p) {
        auto* node = static_cast<Free*>(p);
        node->next = fFree;
        fFree = node;
    }

private:
    struct Free {
        Free* next;
    };
    // A freed node has to be large enough to hold the link that threads it into the free list.
    static_assert(Size >= sizeof(Free));
    // The size is rounded up to a multiple of the alignment, so that the next node in a block is
    // aligned too. A size of 53 with alignment 8 gives (53 + 7) / 8 * 8 = 56.
    static constexpr size_t kStride = (Size + Align - 1) / Align * Align;
    // Blocks grow from 64 to 8,192 nodes: a small outline stays small, a long list takes few.
    void addBlock() {
        // Block number 0 holds 64 nodes, number 1 holds 128, and number 7 and those after it hold
        // 8,192. Capping the shift at 7 also keeps it from overflowing as blocks add up.
        const size_t count = std::min<size_t>(size_t(64) << std::min<size_t>(fBlocks, 7), 8192);
        fNext = static_cast<char*>(::operator new(count * kStride, std::align_val_t(Align)));
        fEnd = fNext + count * kStride;
        fBlocks++;
    }

    Free* fFree = nullptr;
    char* fNext = nullptr;
    char* fEnd = nullptr;
    size_t fBlocks = 0;
};

// Items are found again by equality and hash.
struct ItemHash {
    // Items that are equal must have equal hashes, or the sets built on this would miss them. Null
    // hashes to 0.
    size_t operator()(const QOObject* o) const { return o ? o->hash() : 0; }
};
struct ItemEqual {
    // Identity is tested first, which spares the isEqual call in the common case and makes two
    // nulls equal. A null and an object are unequal without asking the object.
    bool operator()(const QOObject* a, const QOObject* b) const {
        return a == b || (a && b && a->isEqual(b));
    }
};

} // namespace

// The disclosure triangle of a row: a small view in the row view that turns its item's expansion.
class QOOutlineDisclosureView final : public QOView {
    QO_CLASS(QOOutlineDisclosureView, QOView)
public:
    QOOutlineView* fOutline = nullptr; // back-pointer: the outline's row view holds this view
    bool fExpanded = false;
    bool isFlipped() const override { return true; }
    bool acceptsFirstMouse(QOEvent*) override { return true; }
    // The click acts on the press rather than the release. The outline works out the row from the
    // view, so the triangle need not know which row it stands in.
    void mouseDown(QOEvent*) override {
        if (fOutline) fOutline->_outlineControlClicked(this);
    }
    // Fills one small triangle around the middle of the view. The view is flipped, so a larger y
    // is lower on the screen.
    void drawRect(QORect) override {
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        if (!ctx) return;
        GXContextRef gx = ctx->GXContext();
        QORect b = bounds();
        const double cx = QORectGetMidX(b), cy = QORectGetMidY(b), s = 4;
        const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
        QOColor::secondaryLabelColor()->setFill();
        GXContextBeginPath(gx);
        // With the middle at (8, 10) and s = 4, an expanded item draws (4, 8), (12, 8), (8, 13),
        // which points down. A collapsed one draws (6, 6), (6, 14), (11, 10), pointing right, or
        // its mirror image with the tip at (5, 10) when the layout runs right to left.
        if (fExpanded) {
            GXContextMoveToPoint(gx, cx - s, cy - s / 2);
            GXContextAddLineToPoint(gx, cx + s, cy - s / 2);
            GXContextAddLineToPoint(gx, cx, cy + s / 2 + 1);
        } else if (rtl) {
            GXContextMoveToPoint(gx, cx + s / 2, cy - s);
            GXContextAddLineToPoint(gx, cx + s / 2, cy + s);
            GXContextAddLineToPoint(gx, cx - s / 2 - 1, cy);
        } else {
            GXContextMoveToPoint(gx, cx - s / 2, cy - s);
            GXContextAddLineToPoint(gx, cx - s / 2, cy + s);
            GXContextAddLineToPoint(gx, cx + s / 2 + 1, cy);
        }
        GXContextClosePath(gx);
        GXContextFillPath(gx);
    }

protected:
    ~QOOutlineDisclosureView() override = default;
};

QO_DEFINE_CLASS(QOOutlineDisclosureView, QOView)
QO_END_CLASS

struct QOOutlineView::Tree {
    struct Node {
        static void* operator new(size_t size);
        static void operator delete(void* p, size_t size);
        // A long list keeps one per item: 56 bytes, the counts in 32 bits and the flags in one byte.
        QOStrong<QOObject> item; // null for the root
        Node* parent = nullptr;
        // The parent owns its children through separate allocations, so a node keeps its address
        // when this vector grows or is reordered. The row list, the lookup table and the parent
        // links hold plain pointers and depend on that.
        std::vector<std::unique_ptr<Node>> children;
        // The root stands at -1, so that its children, one level deeper, come out at level 0.
        int32_t level = -1;
        int32_t row = -1;           // the shown row (valid while the rows are numbered)
        uint32_t indexInParent = 0; // valid while the parent's indexes are
        bool loaded : 1 = false;    // the children were fetched
        bool expanded : 1 = false;
        bool expandable : 1 = false;
        // The answer to whether the item can expand is cached in `expandable` and counts while
        // this is set. Item changes clear it, so the next question goes to the source again.
        bool expandableKnown : 1 = false;
        bool indexesValid : 1 = false; // the children's indexInParent
    };
    // The 56 bytes rest on the field order: the small counters and the flag byte share the tail. A
    // new field has to fit there, or this stops the build.
    static_assert(sizeof(Node) <= 56, "an outline node per item");
    struct ItemOfNode {
        const QOObject* operator()(const Node* node) const { return node->item.get(); }
    };

    // The nodes by item: a flat table (one array, no entry allocated per item) of the nodes and
    // their items' hashes, the item read from the node.
    using ItemMap = QOItemTable<Node*, ItemOfNode>;
    // The allocator is made at first use and is deliberately not destroyed, so nodes freed late in
    // the process still have a list to return to.
    static NodeBlocks<sizeof(Node), alignof(Node)>& Blocks() {
        static auto* blocks = new NodeBlocks<sizeof(Node), alignof(Node)>; // kept to the end of the process
        return *blocks;
    }

    // The root stands for the outline itself and has no item. It counts as expanded and expandable
    // from the start, so the walks over shown nodes need no special case for it.
    explicit Tree(QOOutlineView* o) : outline(o) {
        root.expanded = true;
        root.expandable = true;
        root.expandableKnown = true;
    }
    // The nodes may outlive the tree in the deferred queue. That works because freeing them reads
    // their children and items, not the parent links or the tree.
    ~Tree() { bury(root.children, byItem); }

    // Nodes a reload (or the outline's end) lets go: a long list goes over the next turns of the
    // main run loop (QOLaterFreeing), so that the turn that shows the next rows does not also pay
    // for freeing the last ones. Each node's children are taken out before it goes, so that no
    // slice frees a whole subtree. (The lookups go at once: one array, whose keys are not read.)
    class BuriedNodes final : public QOLaterFreeing::Entry {
    public:
        explicit BuriedNodes(std::vector<std::unique_ptr<Node>>&& nodes) : fNodes(std::move(nodes)) {}
        // Frees up to `budget` nodes from the back of the list and returns how many went. Children
        // are moved onto the same list, so a deep subtree is spread over slices and does not
        // recurse through destructors.
        size_t freeSome(size_t budget) override {
            size_t n = 0;
            for (; n < budget && !fNodes.empty(); ++n) {
                // Each node's end writes to its item (a release), one cache miss after another:
                // the nodes are fetched some ahead, and their items once the node is in.
                constexpr size_t kNodeAhead = 16, kItemAhead = 8;
                // With 100 nodes left, node 83 is fetched and the item of node 91 is fetched for
                // writing. The size test keeps the subtractions from wrapping below zero near the
                // end of the list.
                if (const size_t size = fNodes.size(); size > kNodeAhead) {
                    __builtin_prefetch(fNodes[size - 1 - kNodeAhead].get());
                    __builtin_prefetch(fNodes[size - 1 - kItemAhead]->item.get(), 1);
                }
                // The node leaves the list before it is destroyed, because releasing its item can
                // run other code while the list must already be in order.
                std::unique_ptr<Node> node = std::move(fNodes.back());
                fNodes.pop_back();
                for (auto& c : node->children)
                    fNodes.push_back(std::move(c));
                node->children.clear();
                node.reset(); // lets go of the item, whose end may run anything (a reload buries more)
            }
            return n;
        }
        bool isEmpty() const override { return fNodes.empty(); }

    private:
        std::vector<std::unique_ptr<Node>> fNodes;
    };
    static void bury(std::vector<std::unique_ptr<Node>>& nodes, ItemMap& lookups) {
        // The sizes are read before the lookups are emptied, since both count towards the
        // decision. A small amount is freed on the spot, and just the larger ones pay for a
        // deferred entry.
        const bool few = nodes.size() + lookups.size() < QOLaterFreeing::kLeastDeferred;
        // The table reads its keys through the node pointers, so its entries have to go before the
        // nodes they point to.
        lookups.clear();
        if (few) {
            nodes.clear();
            return;
        }
        std::vector<std::unique_ptr<Node>> taken(std::move(nodes));
        nodes.clear();
        QOLaterFreeing::Add(std::make_unique<BuriedNodes>(std::move(taken)));
    }

    QOOutlineView* outline; // back-pointer: the outline owns its tree
    Node root;
    std::vector<Node*> rows; // the shown rows, top to bottom
    // Numbers below this index can be trusted; those from it on are stale until number() runs.
    // Edits lower it through invalidateNumbers, and rebuildRows sets it to 0.
    size_t numberedUpTo = 0; // rows[0 ... numberedUpTo) carry their row index
    ItemMap byItem;
    QOStrong<QOObject> content; // the bound content (a tree node or an array of them)
    QOWeak<QOTableColumn> outlineColumn;
    // Set when an inserted item is missing or a duplicate, or when a count differs after a change.
    // _verifyRowCount reads it, clears it and answers false, which calls for a reload.
    bool mismatch = false; // an item change the data source did not agree with

    // What the data source and delegate answer.
    struct Answers {
        // Each flag says whether the delegate or data source implements one optional call. They
        // are filled by _cacheRespondsToSelectors and are as fresh as its last run, so the row
        // methods can test a flag in place of asking the object.
        bool children = false, child = false, expandable = false, value = false, setValue = false,
             sortChanged = false, validateDrop = false, acceptDrop = false, writes = false, view = false,
             rowView = false, didAdd = false, didRemove = false, height = false, group = false,
             willDisplay = false, showCell = false, shouldExpand = false, shouldCollapse = false,
             autoExpand = false, selectionShouldChange = false, shouldSelect = false,
             selectionIndexes = false, typeSelectString = false, shouldTypeSelect = false, shouldEdit = false,
             shouldReorder = false, didClick = false, didDrag = false, sizeToFit = false, tint = false,
             writeItems = false, willBegin = false, movedTo = false, endedAt = false, slideBack = false;
    } answers;

    // Drops: the proposed or retargeted item and child index; expansion while a drag hovers.
    QOStrong<QOObject> dropItem;
    // The collapsed item under the drag and the time the drag came over it. draggingUpdated
    // expands the item once the drag has stayed on it for the delay.
    QOStrong<QOObject> hoverItem;
    QOTimeInterval hoverSince = 0;
    // The level of the first item this drag expanded, or -1 before any. It is handed to the hook
    // that may stop expansion from going deeper.
    QOInteger autoExpandBeganAtLevel = -1;
    std::vector<QOStrong<QOObject>> autoExpanded;

    // -- Lookups.
    Node* find(const QOObject* item) {
        // A null item stands for the root, so calls about the top level need no case of their own.
        // An item that was not fetched, or was refused as a duplicate, gives null.
        if (!item) return &root;
        Node** found = byItem.find(item);
        return found ? *found : nullptr;
    }
    // A node is shown when each ancestor up to the root is expanded; its own expansion does not
    // matter. The root has no row and counts as not shown.
    bool isShown(const Node* node) const {
        for (const Node* p = node->parent; p; p = p->parent)
            if (!p->expanded) return false;
        return node != &root;
    }
    // Just the stale tail is numbered. With 10 rows and numbers valid up to 4, rows 4 to 9 are
    // written. Several edits in a row therefore cost one pass when a number is next needed.
    void number() {
        for (size_t i = numberedUpTo; i < rows.size(); i++)
            rows[i]->row = static_cast<int32_t>(i);
        numberedUpTo = rows.size();
    }
    // Takes the minimum, because an earlier edit may already have made numbers stale further up.
    void invalidateNumbers(size_t from) { numberedUpTo = std::min(numberedUpTo, from); }
    QOInteger rowOf(Node* node) {
        if (!node || node == &root || !isShown(node)) return -1;
        // The cached number is used when it lies in the numbered part and that row really holds
        // this node. The second test matters because a node's number may date from before an edit.
        // Otherwise the tail is renumbered and the same test decides between the row and -1.
        if (static_cast<size_t>(node->row) < numberedUpTo && node->row >= 0 &&
            rows[static_cast<size_t>(node->row)] == node)
            return node->row;
        number();
        return node->row >= 0 && static_cast<size_t>(node->row) < rows.size() &&
                       rows[static_cast<size_t>(node->row)] == node
                   ? node->row
                   : -1;
    }
    size_t indexOf(Node* node) {
        Node* p = node->parent;
        // One pass numbers all the siblings, so later questions about the same parent cost nothing
        // extra. Code that inserts, removes or reorders children in the middle must clear
        // indexesValid. The root has no parent and must not be passed in.
        if (!p->indexesValid) {
            for (size_t i = 0; i < p->children.size(); i++)
                p->children[i]->indexInParent = static_cast<uint32_t>(i);
            p->indexesValid = true;
        }
        return node->indexInParent;
    }
    // The rows a node's expanded descendants take.
    static size_t shownDescendants(const Node* node) {
        // Counts what the row list holds below the node, so it must be called before the node's
        // expanded flag is cleared. A collapsed node gives 0 even if its children are loaded.
        if (!node->expanded) return 0;
        size_t n = 0;
        for (const auto& c : node->children)
            n += 1 + shownDescendants(c.get());
        return n;
    }
    // Appends a node's shown descendants to a list, in order.
    static void collectShown(Node* node, std::vector<Node*>& out) {
        // The order is parent before children, siblings in sequence, which is the order of the
        // rows. The node itself is not appended; callers that need it put it in first.
        if (!node->expanded) return;
        for (auto& c : node->children) {
            out.push_back(c.get());
            collectShown(c.get(), out);
        }
    }
    // The row after a shown parent's shown descendants: the row of the next item below it that
    // is not its descendant, else the end.
    QOInteger rowAfterShownChildren(Node* parent) {
        // Climbs until an ancestor has a following sibling. If A (row 0) holds A1 (row 1), A1
        // holds one child (row 2), and B follows A at row 3, then asking for A1 finds no sibling,
        // climbs to A and answers B's row, 3.
        for (Node* a = parent; a && a != &root; a = a->parent) {
            const size_t index = indexOf(a);
            if (index + 1 < a->parent->children.size()) return rowOf(a->parent->children[index + 1].get());
        }
        return static_cast<QOInteger>(rows.size());
    }
    // The row where the child at `index` of a shown (expanded) parent starts.
    QOInteger rowOfChildSlot(Node* parent, size_t index) {
        // Each earlier sibling takes one row plus its shown descendants. For a parent at row 4
        // whose first child shows 2 descendants, slot 0 starts at row 5 and slot 1 at 5 + 1 + 2 =
        // 8. The child now at the slot is not counted, so it may already be the newly placed one.
        QOInteger row = parent == &root ? 0 : rowOf(parent) + 1;
        for (size_t i = 0; i < index && i < parent->children.size(); i++)
            row += 1 + static_cast<QOInteger>(shownDescendants(parent->children[i].get()));
        return row;
    }
    // The end of a batch of changes to `p`'s children (inserted, removed): the count checked
    // against the data source's, the parent's expandability asked again, the batch closed and the
    // parent's row redrawn (its disclosure triangle).
    void endChildChange(Node* p) {
        // The count is compared before the batch is closed, so that the mismatch flag is already
        // set when the table settles the update.
        if (countOf(p->item) != static_cast<QOInteger>(p->children.size())) mismatch = true;
        p->expandableKnown = false;
        outline->endUpdates();
        // A row view is redrawn if it exists but is not made for this purpose. A parent that is
        // hidden, or the root, has no row and is left alone.
        if (QOInteger row = rowOf(p); row >= 0)
            if (QOTableRowView* rowView = outline->rowViewAtRow_makeIfNecessary(row, false))
                outline->_decorateRowView_forRow(rowView, row);
    }
    // Takes the node and its whole subtree out of the lookup, children first. An entry goes just
    // if it points to this very node, so an equal item held by another node keeps its place. The
    // nodes themselves are not freed here.
    void forget(Node* node) {
        for (auto& c : node->children)
            forget(c.get());
        if (node->item) byItem.eraseIfValue(node->item.get(), node);
    }
    // Gathers the expanded items before their nodes are freed. The set holds plain pointers, so
    // `holders` must live as long as the set does. Because the set compares by equality, a fresh
    // but equal object from the data source is recognised as the one that was expanded.
    void collectExpanded(Node* node, std::unordered_set<QOObject*, ItemHash, ItemEqual>& out,
                         std::vector<QOStrong<QOObject>>& holders) {
        for (auto& c : node->children) {
            if (c->expanded) {
                out.insert(c->item.get());
                holders.push_back(c->item);
            }
            collectExpanded(c.get(), out, holders);
        }
    }

    // -- Fetching.
    QOInteger countOf(QOObject* item);
    QOObject* childOf(QOInteger index, QOObject* item);
    // Asks the data source for many children, taking it and its protocol once for all of them
    // (childOf takes them per child).
    struct ChildAsker {
        explicit ChildAsker(Tree& t) : tree(t) {
            // With bound content, or a data source without the child call, the protocol stays null
            // and each question goes through childOf. That method also handles data sources
            // reached by selector.
            if (tree.content || !tree.answers.child) return;
            source = QOStrong<QOObject>(tree.outline->dataSource());
            protocol = DataSourceOf(source);
        }
        QOObject* operator()(QOInteger index, QOObject* item) {
            return protocol ? protocol->outlineView_child_ofItem(tree.outline, index, item) : tree.childOf(index, item);
        }
        Tree& tree;
        // The strong reference keeps the data source alive through the loop, since `protocol` is a
        // plain pointer into it and the calls run foreign code.
        QOStrong<QOObject> source;
        QOOutlineViewDataSource* protocol = nullptr;
    };
    bool expandableOf(Node* node);
    std::unique_ptr<Node> makeNode(QOObject* item, Node* parent) {
        auto node = std::make_unique<Node>();
        node->item = item;
        node->parent = parent;
        // The level is derived from the parent, so a node that later changes parent needs its
        // level, and those of its descendants, worked out again.
        node->level = parent->level + 1;
        return node;
    }
    // The same, the node taking over the reference `item` holds.
    std::unique_ptr<Node> makeNode(QOStrong<QOObject>&& item, Node* parent) {
        auto node = std::make_unique<Node>();
        node->item = std::move(item);
        node->parent = parent;
        node->level = parent->level + 1;
        return node;
    }
    // Fetches a node's children (once per child), expanding again those in `reexpand`.
    void load(Node* node, const std::unordered_set<QOObject*, ItemHash, ItemEqual>* reexpand) {
        // The children are dropped here without touching the lookup. Callers must have removed the
        // old entries first, by bury or forget, or the same items would be refused below as
        // duplicates.
        node->children.clear();
        node->indexesValid = false;
        node->loaded = true;
        const QOInteger count = countOf(node->item);
        // Room for the children and their lookups at once: no rehashing while a long list loads.
        const auto room = static_cast<size_t>(std::min<QOInteger>(count, kMostReserved));
        node->children.reserve(room);
        // The table is grown for the new children on top of what it holds. The count may be wrong
        // or huge, so the room made is capped, while the loop still runs to the full count.
        byItem.reserve(byItem.size() + room);
        ChildAsker ask(*this);
        for (QOInteger i = 0; i < count; i++) {
            QOObject* item = ask(i, node->item);
            if (!item) {
                QOLogError(Log(), "The outline's data source answers no item for child " + Text(i) +
                                      "; the outline leaves it out");
                continue;
            }
            // One hash per item: the lookup that refuses a second place is the entry it takes.
            std::unique_ptr<Node> made = makeNode(item, node);
            // A failed insertion means that an equal item already has a node somewhere in the
            // outline. The new node is freed when `made` goes out of scope, and the item's first
            // place stays. One item with two nodes would leave rowForItem without a single answer.
            if (!byItem.tryEmplace(item, made.get()).second) {
                QOLogError(Log(),
                           "The outline's data source answers an item it already showed elsewhere; the "
                           "second place is left out");
                continue;
            }
            node->children.push_back(std::move(made));
            Node* child = node->children.back().get();
            // The item is expanded again if it was before and the source still calls it
            // expandable. The recursion reaches deeper items through parents that were expanded
            // themselves; children of a collapsed item are left to be fetched later.
            if (reexpand && reexpand->count(item) && expandableOf(child)) {
                child->expanded = true;
                load(child, reexpand);
            }
        }
    }
    void rebuildRows() {
        rows.clear();
        // A shown node has its own entry in the lookup, so the lookup's size is enough room for
        // the rows.
        rows.reserve(byItem.size());
        collectShown(&root, rows);
        numberedUpTo = 0;
    }
};

void* QOOutlineView::Tree::Node::operator new(size_t size) {
    // The blocks hold slots of one size, so a class derived from Node with more fields could not
    // be allocated here.
    QO_DEBUG_CHECK(size == sizeof(Node), "an outline node of another size");
    return Blocks().allocate();
}
void QOOutlineView::Tree::Node::operator delete(void* p, size_t) {
    if (p) Blocks().deallocate(p);
}

// ---------------------------------------------------------------------------------------------

QO_DEFINE_CLASS(QOOutlineView, QOTableView)
QO_PROPERTY("content", outlineContent, setContentObject)
QO_PROPERTY("selectionIndexPaths", selectionIndexPaths, setSelectionIndexPaths)
QO_EXPOSED_BINDING("content")
QO_EDITABLE_BINDING("selectionIndexPaths")
QO_END_CLASS

QOOutlineView::QOOutlineView() : fTree(std::make_unique<Tree>(this)) {}
// Defined in this file because deleting the tree needs its complete type.
QOOutlineView::~QOOutlineView() = default;

QOOutlineView* QOOutlineView::initWithFrame(QORect frame) {
    QOTableView::initWithFrame(frame);
    return this;
}

QOOutlineView* QOOutlineView::initWithCoder(QOCoder* coder) {
    QOTableView::initWithCoder(coder);
    // The value is applied when the archive has one; otherwise the indentation stays as it was.
    // Going through the setter clamps a negative value to 0.
    if (coder && coder->containsValueForKey(QOSTR("indentationPerLevel")))
        setIndentationPerLevel(coder->decodeDoubleForKey(QOSTR("indentationPerLevel")));
    return this;
}

void QOOutlineView::setDataSource(QOObject* dataSource) {
    QOTableView::setDataSource(dataSource);
}

void QOOutlineView::setDelegate(QOObject* delegate) {
    QOTableView::setDelegate(delegate);
}

// The flags are refilled after the table has cached its own. The strong references keep both
// objects alive while they are questioned.
void QOOutlineView::_cacheRespondsToSelectors() {
    QOTableView::_cacheRespondsToSelectors();
    QOStrong<QOObject> d(delegate());
    QOStrong<QOObject> s(dataSource());
    const QOTableRowUpdates::OutlineSelectors& sel = S();
    Tree::Answers& a = fTree->answers;
    a.children = QOTableSupport::Answers(s, sel.children);
    a.child = QOTableSupport::Answers(s, sel.child);
    a.expandable = QOTableSupport::Answers(s, sel.expandable);
    a.value = QOTableSupport::Answers(s, sel.value);
    a.setValue = QOTableSupport::Answers(s, sel.setValue);
    a.sortChanged = QOTableSupport::Answers(s, sel.sortChanged);
    a.validateDrop = QOTableSupport::Answers(s, sel.validateDrop);
    a.acceptDrop = QOTableSupport::Answers(s, sel.acceptDrop);
    a.writeItems = QOTableSupport::Answers(s, sel.writeItems);
    // Rows count as writable if the data source offers either a writer per item or the call that
    // writes all items at once. _dragWillBeginWithRecord needs the second one separately.
    a.writes = QOTableSupport::Answers(s, sel.writer) || a.writeItems;
    a.willBegin = QOTableSupport::Answers(s, sel.willBegin);
    a.movedTo = QOTableSupport::Answers(s, sel.movedTo);
    a.endedAt = QOTableSupport::Answers(s, sel.endedAt);
    a.slideBack = QOTableSupport::Answers(s, sel.slideBack);
    a.view = QOTableSupport::Answers(d, sel.view);
    a.rowView = QOTableSupport::Answers(d, sel.rowView);
    a.didAdd = QOTableSupport::Answers(d, sel.didAdd);
    a.didRemove = QOTableSupport::Answers(d, sel.didRemove);
    a.height = QOTableSupport::Answers(d, sel.height);
    a.group = QOTableSupport::Answers(d, sel.group);
    a.willDisplay = QOTableSupport::Answers(d, sel.willDisplay);
    a.showCell = QOTableSupport::Answers(d, sel.showCell);
    a.shouldExpand = QOTableSupport::Answers(d, sel.shouldExpand);
    a.shouldCollapse = QOTableSupport::Answers(d, sel.shouldCollapse);
    a.autoExpand = QOTableSupport::Answers(d, sel.autoExpand);
    a.selectionShouldChange = QOTableSupport::Answers(d, sel.selectionShouldChange);
    a.shouldSelect = QOTableSupport::Answers(d, sel.shouldSelect);
    a.selectionIndexes = QOTableSupport::Answers(d, sel.selectionIndexes);
    a.typeSelectString = QOTableSupport::Answers(d, sel.typeSelectString);
    a.shouldTypeSelect = QOTableSupport::Answers(d, sel.shouldTypeSelect);
    a.shouldEdit = QOTableSupport::Answers(d, sel.shouldEdit);
    a.shouldReorder = QOTableSupport::Answers(d, sel.shouldReorder);
    a.didClick = QOTableSupport::Answers(d, sel.didClick);
    a.didDrag = QOTableSupport::Answers(d, sel.didDrag);
    a.sizeToFit = QOTableSupport::Answers(d, sel.sizeToFit);
    a.tint = QOTableSupport::Answers(d, sel.tint);
}

// Pairs each notification the outline posts with the delegate method that receives it. The
// selection and column entries take the place of the table's names, which is why the name methods
// below answer the same constants.
std::vector<std::pair<QOString*, const char*>> QOOutlineView::_delegateNotifications() const {
    return {{QOOutlineViewSelectionDidChangeNotification, "outlineViewSelectionDidChange:"},
            {QOOutlineViewSelectionIsChangingNotification, "outlineViewSelectionIsChanging:"},
            {QOOutlineViewColumnDidMoveNotification, "outlineViewColumnDidMove:"},
            {QOOutlineViewColumnDidResizeNotification, "outlineViewColumnDidResize:"},
            {QOOutlineViewItemWillExpandNotification, "outlineViewItemWillExpand:"},
            {QOOutlineViewItemDidExpandNotification, "outlineViewItemDidExpand:"},
            {QOOutlineViewItemWillCollapseNotification, "outlineViewItemWillCollapse:"},
            {QOOutlineViewItemDidCollapseNotification, "outlineViewItemDidCollapse:"}};
}

QOString* QOOutlineView::_selectionDidChangeNotificationName() const {
    return QOOutlineViewSelectionDidChangeNotification;
}
QOString* QOOutlineView::_selectionIsChangingNotificationName() const {
    return QOOutlineViewSelectionIsChangingNotification;
}
QOString* QOOutlineView::_columnDidMoveNotificationName() const {
    return QOOutlineViewColumnDidMoveNotification;
}
QOString* QOOutlineView::_columnDidResizeNotificationName() const {
    return QOOutlineViewColumnDidResizeNotification;
}

QOString* QOOutlineView::_accessibilityRoleValue() const {
    return QOSTR("outline");
}

// ---------------------------------------------------------------------------------------------
// Fetching items

QOInteger QOOutlineView::Tree::countOf(QOObject* item) {
    QOInteger count = 0;
    // Bound content wins over the data source. For the root the children are the content array
    // itself or the child nodes of a bound tree node; for an item they are the child nodes of that
    // tree node. Content or items of another kind count as having no children.
    if (content) {
        QOArray* children = nullptr;
        if (!item)
            children =
                QOAsKind<QOArray>(content)
                    ? static_cast<QOArray*>(content.get())
                    : (QOAsKind<QOTreeNode>(content) ? static_cast<QOTreeNode*>(content.get())->childNodes()
                                                     : nullptr);
        else if (auto* node = QOAsKind<QOTreeNode>(item))
            children = node->childNodes();
        count = children ? static_cast<QOInteger>(children->count()) : 0;
    } else if (answers.children) {
        QOStrong<QOObject> s(outline->dataSource());
        if (auto* p = DataSourceOf(s))
            count = p->outlineView_numberOfChildrenOfItem(outline, item);
        else if (s)
            count = s->performSelector_withObject_withObject(S().children, outline, item).asInt();
    }
    // Callers turn the count into sizes and loop limits, where a negative number would become a
    // huge one, so it is logged and taken as 0.
    if (count < 0) {
        QOLogError(Log(), "The outline's data source answers a negative number of children (" + Text(count) +
                              "); the item shows none");
        count = 0;
    }
    return count;
}

QOObject* QOOutlineView::Tree::childOf(QOInteger index, QOObject* item) {
    if (content) {
        QOArray* children = nullptr;
        if (!item)
            children =
                QOAsKind<QOArray>(content)
                    ? static_cast<QOArray*>(content.get())
                    : (QOAsKind<QOTreeNode>(content) ? static_cast<QOTreeNode*>(content.get())->childNodes()
                                                     : nullptr);
        else if (auto* node = QOAsKind<QOTreeNode>(item))
            children = node->childNodes();
        // The index is checked because the bound array can be shorter than when it was counted. An
        // index past the end gives null, which callers treat as a missing item.
        return children && static_cast<QOUInteger>(index) < children->count()
                   ? children->objectAtIndex(static_cast<QOUInteger>(index))
                   : nullptr;
    }
    if (!answers.child) return nullptr;
    QOStrong<QOObject> s(outline->dataSource());
    if (auto* p = DataSourceOf(s)) return p->outlineView_child_ofItem(outline, index, item);
    QOArg args[] = {QOArg(outline), QOArg(index), QOArg(item)};
    return s ? s->performSelectorWithArguments(S().child, args, 3).asObject() : nullptr;
}

// Answers from the cache when it can, else asks the bound tree node or the data source and stores
// the answer. With neither to ask, the item counts as not expandable. A caller that wants a fresh
// answer clears expandableKnown first.
bool QOOutlineView::Tree::expandableOf(Node* node) {
    if (node == &root) return true;
    if (node->expandableKnown) return node->expandable;
    bool expandable = false;
    if (content) {
        if (auto* tn = QOAsKind<QOTreeNode>(node->item)) expandable = !tn->isLeaf();
    } else if (answers.expandable) {
        QOStrong<QOObject> s(outline->dataSource());
        if (auto* p = DataSourceOf(s))
            expandable = p->outlineView_isItemExpandable(outline, node->item);
        else if (s)
            expandable =
                s->performSelector_withObject_withObject(S().expandable, outline, node->item.get()).asBool();
    }
    node->expandable = expandable;
    node->expandableKnown = true;
    return expandable;
}

void QOOutlineView::_willReloadData() {
    Tree& t = *fTree;
    std::unordered_set<QOObject*, ItemHash, ItemEqual> expanded;
    std::vector<QOStrong<QOObject>> holders;
    // The order matters: the expanded items are gathered while the old nodes exist, then nodes and
    // lookups go, then the tree is fetched with those items expanded again. The rows are rebuilt
    // last, because until then the list still points to the old nodes.
    t.collectExpanded(&t.root, expanded, holders);
    Tree::bury(t.root.children, t.byItem);
    t.load(&t.root, &expanded);
    t.rebuildRows();
}

QOInteger QOOutlineView::_numberOfRowsFromSource() {
    return static_cast<QOInteger>(fTree->rows.size());
}

// Answers false once per mismatch: the flag is cleared before returning, so the reload that
// follows does not bring on another.
bool QOOutlineView::_verifyRowCount() {
    if (!fTree->mismatch) return true;
    fTree->mismatch = false;
    QOLogError(Log(),
               "The outline's data source answers other children than its item changes left; the outline "
               "reloads");
    return false;
}

// ---------------------------------------------------------------------------------------------
// Content binding

QOObject* QOOutlineView::outlineContent() const {
    return fTree->content.get();
}

void QOOutlineView::setContent(QOArray* content) {
    setContentObject(content);
}

void QOOutlineView::setContentObject(QOObject* content) {
    // Observers are told around the assignment alone. The reload comes afterwards, when
    // outlineContent already answers the new content.
    QOChangeValueForKey(this, QOSTR("content"), [&] { fTree->content = content; });
    reloadData();
}

// A bound tree node knows its own index path. For other items the path is built from the node's
// position among its siblings, level by level.
QOArray* QOOutlineView::selectionIndexPaths() const {
    QOMutableArray* paths = QOMutableArray::mutableArray();
    for (QOUInteger r : *selectedRowIndexes()) {
        // Selected indexes ascend, so the first one beyond the row list ends the loop.
        if (r >= fTree->rows.size()) break;
        Tree::Node* node = fTree->rows[r];
        if (auto* tn = QOAsKind<QOTreeNode>(node->item)) {
            paths->addObject(tn->indexPath());
            continue;
        }
        // The walk goes from the item up, so the indexes come out deepest first and are reversed.
        // The third child of the second top-level item collects {2, 1} and becomes {1, 2}.
        std::vector<QOUInteger> indexes;
        for (Tree::Node* n = node; n->parent; n = n->parent)
            indexes.push_back(fTree->indexOf(n));
        std::reverse(indexes.begin(), indexes.end());
        paths->addObject(QOIndexPath::indexPathWithIndexes_length(indexes.data(), indexes.size()));
    }
    return paths;
}

void QOOutlineView::setSelectionIndexPaths(QOArray* paths) {
    QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
    if (paths)
        for (QOUInteger i = 0; i < paths->count(); i++) {
            auto* path = QOAsKind<QOIndexPath>(paths->objectAtIndex(i));
            if (!path) continue;
            Tree::Node* node = &fTree->root;
            for (QOUInteger p = 0; p < path->length() && node; p++) {
                QOUInteger index = path->indexAtPosition(p);
                // The walk stops at a level that was not fetched or an index past the end; it does
                // not load or expand anything to reach an item. An empty path ends at the root,
                // which has no row and so adds nothing.
                node = node->loaded && index < node->children.size() ? node->children[index].get() : nullptr;
            }
            QOInteger row = node ? fTree->rowOf(node) : -1;
            if (row >= 0) rows->addIndex(static_cast<QOUInteger>(row));
        }
    // The rows found replace the selection. Paths that lead to hidden or unknown items drop out,
    // so null or wholly unmatched paths clear it.
    selectRowIndexes_byExtendingSelection(rows, false);
}

// The table's notice opens first and closes last, so the key-value change for selectionIndexPaths
// nests inside the table's own selection change.
void QOOutlineView::_willChangeSelection() {
    QOTableView::_willChangeSelection();
    willChangeValueForKey(QOSTR("selectionIndexPaths"));
}

void QOOutlineView::_didChangeSelection() {
    didChangeValueForKey(QOSTR("selectionIndexPaths"));
    QOTableView::_didChangeSelection();
}

// ---------------------------------------------------------------------------------------------
// Items

QOObject* QOOutlineView::itemAtRow(QOInteger row) const {
    return row >= 0 && static_cast<size_t>(row) < fTree->rows.size()
               ? fTree->rows[static_cast<size_t>(row)]->item.get()
               : nullptr;
}

// A null item is refused here, although the tree's lookup would take it for the root. An unknown
// or hidden item gives -1 too.
QOInteger QOOutlineView::rowForItem(const QOObject* item) const {
    if (!item) return -1;
    return fTree->rowOf(fTree->find(item));
}

QOInteger QOOutlineView::levelForItem(const QOObject* item) const {
    if (!item) return -1;
    Tree::Node* node = fTree->find(item);
    return node ? node->level : -1;
}

QOInteger QOOutlineView::levelForRow(QOInteger row) const {
    return row >= 0 && static_cast<size_t>(row) < fTree->rows.size()
               ? fTree->rows[static_cast<size_t>(row)]->level
               : -1;
}

// Gives null for a top-level item, whose parent is the root without an item, as well as for one
// that is not in the outline. childIndexForItem tells the two apart.
QOObject* QOOutlineView::parentForItem(const QOObject* item) const {
    Tree::Node* node = item ? fTree->find(item) : nullptr;
    return node && node->parent ? node->parent->item.get() : nullptr;
}

QOInteger QOOutlineView::childIndexForItem(const QOObject* item) const {
    Tree::Node* node = item ? fTree->find(item) : nullptr;
    return node && node->parent ? static_cast<QOInteger>(fTree->indexOf(node)) : -1;
}

// Counts the children already fetched and does not ask the data source, so an item that has not
// been expanded yet gives 0. A null item asks about the top level.
QOInteger QOOutlineView::numberOfChildrenOfItem(const QOObject* item) const {
    Tree::Node* node = fTree->find(item);
    return node && node->loaded ? static_cast<QOInteger>(node->children.size()) : 0;
}

QOObject* QOOutlineView::child_ofItem(QOInteger index, const QOObject* item) const {
    Tree::Node* node = fTree->find(item);
    if (!node || !node->loaded || index < 0 || static_cast<size_t>(index) >= node->children.size())
        return nullptr;
    return node->children[static_cast<size_t>(index)]->item.get();
}

// This may call the data source, because the tree asks when it has no cached answer. Null, the
// root, is expandable.
bool QOOutlineView::isExpandable(const QOObject* item) const {
    Tree::Node* node = fTree->find(item);
    return node && fTree->expandableOf(node);
}

bool QOOutlineView::isItemExpanded(const QOObject* item) const {
    if (!item) return true;
    Tree::Node* node = fTree->find(item);
    return node && node->expanded;
}

// ---------------------------------------------------------------------------------------------
// Expansion

static void PostItemNotification(QOOutlineView* outline, QOString* name, QOObject* item) {
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    // The item is left out of the dictionary when null, so a receiver finds no entry rather than a
    // null value.
    if (item) info->setObject_forKey(item, QOOutlineViewItemKey);
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, outline, info);
}

void QOOutlineView::expandItem_expandChildren(QOObject* item, bool expandChildren) {
    QOStrong<QOOutlineView> keep(this);
    QOStrong<QOObject> keepItem(item);
    // While the table is making rows, the change is put off and runs later from the closure. The
    // strong references keep the outline and the item alive until then.
    if (_deferWhileMakingRows(
            [keep, keepItem, expandChildren] { keep->expandItem_expandChildren(keepItem, expandChildren); }))
        return;
    Tree& t = *fTree;
    Tree::Node* node = t.find(item);
    if (!node) {
        if (item) QOLogError(Log(), "expandItem: the item is not in the outline; nothing expands");
        return;
    }
    // An item that is already expanded skips the questions and notifications but still goes on to
    // its children below. The root does so as well, so a null item with expandChildren opens the
    // whole outline.
    if (node != &t.root && !node->expanded) {
        if (!t.expandableOf(node)) return;
        // An expandable item can still be refused by the delegate. This is asked before the
        // will-expand notification, so observers hear of expansions that go ahead.
        if (t.answers.shouldExpand) {
            QOStrong<QOObject> d(delegate());
            bool allowed = true;
            if (auto* p = DelegateOf(d))
                allowed = p->outlineView_shouldExpandItem(this, item);
            else if (d)
                allowed = d->performSelector_withObject_withObject(S().shouldExpand, this, item).asBool();
            if (!allowed) return;
        }
        PostItemNotification(this, QOOutlineViewItemWillExpandNotification, item);
        // Children fetched earlier are used again, since collapsing keeps them. Newly fetched ones
        // start collapsed, as no set of expanded items is passed.
        if (!node->loaded) t.load(node, nullptr);
        node->expanded = true;
        if (t.isShown(node)) {
            QOInteger row = t.rowOf(node);
            std::vector<Tree::Node*> shown;
            Tree::collectShown(node, shown);
            // The children go right below their parent, together with descendants that were left
            // expanded. If the item is at row 4 and 3 nodes become shown, they take rows 5 to 7
            // and the table is told of the range {5, 3}. The parent's own number stays valid.
            t.rows.insert(t.rows.begin() + row + 1, shown.begin(), shown.end());
            t.invalidateNumbers(static_cast<size_t>(row) + 1);
            beginUpdates();
            _insertRows({{static_cast<QOUInteger>(row + 1), shown.size()}}, QOTableViewAnimationSlideDown);
            endUpdates();
            // The triangle has to turn, but the row itself is not reloaded. A row view that does
            // not exist yet gets its triangle when it is made.
            if (QOTableRowView* rowView = rowViewAtRow_makeIfNecessary(row, false))
                _decorateRowView_forRow(rowView, row);
        }
        PostItemNotification(this, QOOutlineViewItemDidExpandNotification, item);
    }
    if (expandChildren && node->loaded) {
        // The items are copied with references first, because expanding one runs delegate code
        // that may change this node's children during the loop.
        std::vector<QOStrong<QOObject>> children;
        for (auto& c : node->children)
            children.push_back(c->item);
        for (auto& c : children)
            expandItem_expandChildren(c, true);
    }
}

void QOOutlineView::collapseItem_collapseChildren(QOObject* item, bool collapseChildren) {
    QOStrong<QOOutlineView> keep(this);
    QOStrong<QOObject> keepItem(item);
    if (_deferWhileMakingRows([keep, keepItem, collapseChildren] {
            keep->collapseItem_collapseChildren(keepItem, collapseChildren);
        }))
        return;
    Tree& t = *fTree;
    Tree::Node* node = t.find(item);
    if (!node) {
        if (item) QOLogError(Log(), "collapseItem: the item is not in the outline; nothing collapses");
        return;
    }
    if (collapseChildren) {
        std::vector<QOStrong<QOObject>> children;
        // Children that are collapsed and have nothing loaded are left out, since there is nothing
        // below them to collapse. A collapsed child with loaded children is visited, because items
        // deeper down may still be marked expanded.
        for (auto& c : node->children)
            if (c->expanded || !c->children.empty()) children.push_back(c->item);
        for (auto& c : children)
            collapseItem_collapseChildren(c, true);
    }
    // The root cannot collapse, so a null item with collapseChildren closes the items below it and
    // ends here.
    if (node == &t.root || !node->expanded) return;
    if (t.answers.shouldCollapse) {
        QOStrong<QOObject> d(delegate());
        bool allowed = true;
        if (auto* p = DelegateOf(d))
            allowed = p->outlineView_shouldCollapseItem(this, item);
        else if (d)
            allowed = d->performSelector_withObject_withObject(S().shouldCollapse, this, item).asBool();
        if (!allowed) return;
    }
    PostItemNotification(this, QOOutlineViewItemWillCollapseNotification, item);
    // The row and the number of rows to remove are read before the flag is cleared, because a
    // collapsed node counts no shown descendants. The nodes stay loaded in the tree; just their
    // rows go.
    const bool shown = t.isShown(node);
    const QOInteger row = shown ? t.rowOf(node) : -1;
    const size_t count = shown ? Tree::shownDescendants(node) : 0;
    node->expanded = false;
    if (shown && count > 0) {
        // An item at row 4 with 3 shown descendants erases rows 5 to 7 and reports the range {5,
        // 3}. Numbers up to and including the item's own row stay valid.
        t.rows.erase(t.rows.begin() + row + 1, t.rows.begin() + row + 1 + static_cast<QOInteger>(count));
        t.invalidateNumbers(static_cast<size_t>(row) + 1);
        beginUpdates();
        _removeRows({{static_cast<QOUInteger>(row + 1), count}}, QOTableViewAnimationSlideUp);
        endUpdates();
    }
    if (shown)
        if (QOTableRowView* rowView = rowViewAtRow_makeIfNecessary(row, false))
            _decorateRowView_forRow(rowView, row);
    PostItemNotification(this, QOOutlineViewItemDidCollapseNotification, item);
}

void QOOutlineView::reloadData() {
    QOTableView::reloadData();
}

void QOOutlineView::reloadItem_reloadChildren(QOObject* item, bool reloadChildren) {
    // A null item means the whole outline, which goes through the table's full reload.
    if (!item) {
        reloadData();
        return;
    }
    QOStrong<QOOutlineView> keep(this);
    QOStrong<QOObject> keepItem(item);
    if (_deferWhileMakingRows(
            [keep, keepItem, reloadChildren] { keep->reloadItem_reloadChildren(keepItem, reloadChildren); }))
        return;
    Tree& t = *fTree;
    Tree::Node* node = t.find(item);
    if (!node) {
        QOLogError(Log(), "reloadItem: the item is not in the outline; nothing reloads");
        return;
    }
    // Expandability is asked again even when the children are not reloaded, so the triangle can
    // appear or vanish with the item's new state.
    node->expandableKnown = false;
    const bool shown = t.isShown(node);
    const QOInteger row = shown ? t.rowOf(node) : -1;
    if (reloadChildren && node->loaded) {
        beginUpdates();
        std::unordered_set<QOObject*, ItemHash, ItemEqual> expanded;
        std::vector<QOStrong<QOObject>> holders;
        // The expanded descendants are noted while their nodes exist, and `holders` keeps the
        // items alive until load has compared them with the new ones.
        t.collectExpanded(node, expanded, holders);
        const bool wasExpanded = node->expanded;
        const size_t before = shown && wasExpanded ? Tree::shownDescendants(node) : 0;
        // The rows go before the nodes below are freed, since the list holds plain pointers to
        // them.
        if (before > 0) {
            t.rows.erase(t.rows.begin() + row + 1, t.rows.begin() + row + 1 + static_cast<QOInteger>(before));
            t.invalidateNumbers(static_cast<size_t>(row) + 1);
            _removeRows({{static_cast<QOUInteger>(row + 1), before}}, 0);
        }
        // The lookup entries are removed node by node, as the rest of the outline keeps its own.
        // bury clears the table it is given, so it gets an empty one here rather than the tree's.
        for (auto& c : node->children)
            t.forget(c.get());
        Tree::ItemMap noLookups;
        Tree::bury(node->children, noLookups);
        node->loaded = false;
        // An item that was expanded and still can be is fetched again at once. Otherwise it ends
        // up collapsed with nothing loaded, and its children are fetched when it next expands.
        if (wasExpanded && t.expandableOf(node)) {
            t.load(node, &expanded);
            if (shown) {
                std::vector<Tree::Node*> rowsNow;
                Tree::collectShown(node, rowsNow);
                t.rows.insert(t.rows.begin() + row + 1, rowsNow.begin(), rowsNow.end());
                t.invalidateNumbers(static_cast<size_t>(row) + 1);
                _insertRows({{static_cast<QOUInteger>(row + 1), rowsNow.size()}}, 0);
            }
        } else {
            node->expanded = false;
        }
        endUpdates();
    }
    // The item's own row is refreshed in all columns, whether or not its children were reloaded. A
    // hidden item has no row, so nothing is redrawn.
    if (row >= 0) {
        QOMutableIndexSet* columns = QOMutableIndexSet::indexSet();
        if (numberOfColumns() > 0)
            columns->addIndexesInRange({0, static_cast<QOUInteger>(numberOfColumns())});
        reloadDataForRowIndexes_columnIndexes(QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)),
                                              columns);
        if (QOTableRowView* rowView = rowViewAtRow_makeIfNecessary(row, false))
            _decorateRowView_forRow(rowView, row);
    }
}

void QOOutlineView::reorderChildrenOfItem(QOObject* item) {
    QOStrong<QOOutlineView> keep(this);
    QOStrong<QOObject> keepItem(item);
    if (_deferWhileMakingRows([keep, keepItem] { keep->reorderChildrenOfItem(keepItem); })) return;
    _reorderChildrenOfItem(item, nullptr);
}

void QOOutlineView::reorderChildrenOfItem_withChildOrders(QOObject* item, const ChildOrders& orders) {
    QOStrong<QOOutlineView> keep(this);
    QOStrong<QOObject> keepItem(item);
    // The orders describe the children as they stand now: a reorder put off runs later against
    // children that may have changed, so it asks the data source.
    if (_deferWhileMakingRows([keep, keepItem] { keep->_reorderChildrenOfItem(keepItem, nullptr); })) return;
    // An empty function becomes null, which makes the reorder ask the data source for the new
    // order.
    _reorderChildrenOfItem(item, orders ? &orders : nullptr);
}

void QOOutlineView::_reorderChildrenOfItem(QOObject* item, const ChildOrders* known) {
    Tree& t = *fTree;
    Tree::Node* top = t.find(item);
    if (!top) {
        QOLogError(Log(), "reorderChildrenOfItem: the item is not in the outline; nothing is reordered");
        return;
    }
    if (!top->loaded) return; // fetched in the new order when it expands
    // First every new order, given by the caller or asked of the data source, read before
    // anything changes: the item's children and those of its expanded descendants. Any answer
    // that is not the same items sends the whole item to a reload.
    struct Order {
        Tree::Node* node;
        std::vector<size_t> oldIndexes; // per new position, the child's old index
    };
    std::vector<Order> orders;
    std::vector<Tree::Node*> pending{top};
    bool same = true;
    while (same && !pending.empty()) {
        Tree::Node* node = pending.back();
        pending.pop_back();
        const size_t count = node->children.size();
        // The count is compared first: if children came or went, this is not a reorder and the
        // item is reloaded instead.
        if (t.countOf(node->item) != static_cast<QOInteger>(count)) {
            same = false;
            break;
        }
        Order order{node, {}};
        order.oldIndexes.reserve(count);
        std::vector<bool> taken(count, false);
        bool moved = false;
        // The caller may give an order for some parents and null for others; a parent without one
        // is asked of the data source. For children A, B, C the order {2, 0, 1} means that the new
        // sequence is C, A, B.
        if (const ChildOrder* given = known ? (*known)(node->item) : nullptr) {
            same = given->size() == count;
            for (size_t i = 0; i < count && same; i++) {
                const QOUInteger from = (*given)[i];
                // An index out of range or used twice would leave one child lost and another moved
                // from twice. `taken` catches the repeat.
                if (from >= count || taken[from]) {
                    same = false;
                    break;
                }
                taken[from] = true;
                order.oldIndexes.push_back(from);
                moved = moved || from != i;
            }
            if (!same)
                QOLogError(Log(), "reorderChildrenOfItem: the order given is not a permutation of the " +
                                      Text(static_cast<QOInteger>(count)) + " children; they are reloaded");
        } else {
            // Numbering the children once makes each child's indexInParent its old position, which
            // the loop below reads directly.
            if (count > 0) t.indexOf(node->children.front().get()); // numbers the children
            for (size_t i = 0; i < count && same; i++) {
                Tree::Node* child = t.find(t.childOf(static_cast<QOInteger>(i), node->item));
                // The item answered must be a child of this same parent and not have been answered
                // before. An unknown item, one from another parent, or a repeat means that the
                // children changed, so the item is reloaded.
                if (!child || child == &t.root || child->parent != node || taken[child->indexInParent]) {
                    same = false;
                    break;
                }
                taken[child->indexInParent] = true;
                order.oldIndexes.push_back(child->indexInParent);
                moved = moved || child->indexInParent != i;
            }
        }
        if (!same) break;
        // Collapsed children are not checked here; what they have loaded is dropped further down.
        // An order that moves nothing is not kept, so an unchanged outline stops before the row
        // list is touched.
        for (auto& c : node->children)
            if (c->expanded && c->loaded) pending.push_back(c.get());
        if (moved) orders.push_back(std::move(order));
    }
    if (!same) {
        reloadItem_reloadChildren(item, true);
        return;
    }
    // The rows change just when the children of `top` are on display. For the root, topRow is -1,
    // so that its first child's row comes out as 0.
    const bool shown = top == &t.root || (top->expanded && t.isShown(top));
    const QOInteger topRow = top == &t.root ? -1 : t.rowOf(top);
    const size_t span = shown ? Tree::shownDescendants(top) : 0;
    if (shown) t.number(); // each shown node's row is its old row until the rows are rebuilt
    for (Order& order : orders) {
        Tree::Node* node = order.node;
        // The old vector is emptied into the new one by index. Each old index occurs once, as
        // checked above, so each child is moved exactly once and keeps its address.
        std::vector<std::unique_ptr<Tree::Node>> old;
        old.swap(node->children);
        node->children.reserve(old.size());
        for (size_t from : order.oldIndexes)
            node->children.push_back(std::move(old[from]));
        node->indexesValid = false;
    }
    // Collapsed children keep no children of the old order: they are fetched again on expanding.
    std::vector<Tree::Node*> walk{top};
    while (!walk.empty()) {
        Tree::Node* node = walk.back();
        walk.pop_back();
        for (auto& c : node->children) {
            if (c->expanded) {
                if (c->loaded) walk.push_back(c.get());
            } else if (c->loaded) {
                for (auto& g : c->children)
                    t.forget(g.get());
                Tree::ItemMap noLookups;
                Tree::bury(c->children, noLookups);
                c->loaded = false;
                c->indexesValid = false;
            }
        }
    }
    if (!shown || span == 0 || orders.empty()) return;
    // A reorder keeps the same nodes on display, so `now` has `span` entries and is copied over
    // the same stretch of rows. Rows above and below stay as they are.
    const size_t first = static_cast<size_t>(topRow + 1);
    std::vector<Tree::Node*> now;
    now.reserve(span);
    Tree::collectShown(top, now);
    std::vector<QOUInteger> oldRows;
    oldRows.reserve(now.size());
    // Each node still carries its old row. If A (row 0, with one child at row 1) and B (row 2)
    // swap places, the new sequence B, A, child gives {2, 0, 1}. This has to be read before the
    // numbers are marked stale.
    for (Tree::Node* n : now)
        oldRows.push_back(static_cast<QOUInteger>(n->row));
    std::copy(now.begin(), now.end(), t.rows.begin() + static_cast<std::ptrdiff_t>(first));
    t.invalidateNumbers(first);
    _permuteRows(first, oldRows);
}

// ---------------------------------------------------------------------------------------------
// Item changes

void QOOutlineView::_reserveRoomForItems(size_t count) {
    // Lets a caller that knows how many items are coming grow the lookup table once. It affects
    // speed, not the outline's contents.
    fTree->byItem.reserve(fTree->byItem.size() + count);
}

void QOOutlineView::insertItemsAtIndexes_inParent_withAnimation(QOIndexSet* indexes, QOObject* parent,
                                                                QOTableViewAnimationOptions options) {
    QOStrong<QOOutlineView> keep(this);
    QOStrong<QOObject> keepParent(parent);
    // The closure repeats the call with the index set it is handed, in case the change has to
    // wait. A null result means that nothing is to be done in this call.
    QOStrong<QOIndexSet> keepIndexes =
        _openRowUpdate(indexes, [keep, keepParent, options](QOIndexSet* again) {
            keep->insertItemsAtIndexes_inParent_withAnimation(again, keepParent, options);
        });
    if (!keepIndexes) return;
    Tree& t = *fTree;
    Tree::Node* p = t.find(parent);
    if (!p) {
        QOTableRowUpdates::LogParentNotInOutline("insertItemsAtIndexes:inParent", "inserted");
        return;
    }
    if (!p->loaded) {
        // Children not fetched yet: they are fetched when the parent expands.
        p->expandableKnown = false;
        if (QOInteger row = t.rowOf(p); row >= 0)
            if (QOTableRowView* rowView = rowViewAtRow_makeIfNecessary(row, false))
                _decorateRowView_forRow(rowView, row);
        return;
    }
    QOInteger k = 0;
    // Each index may be as large as the child count after the earlier insertions: with 3 children,
    // {3, 4} passes and {4} does not. The check comes before beginUpdates, so returning here
    // leaves no batch open.
    for (QOUInteger i : *keepIndexes) {
        if (i > p->children.size() + static_cast<QOUInteger>(k)) {
            QOLogError(Log(), "insertItemsAtIndexes:inParent: index " + Text(static_cast<QOInteger>(i)) +
                                  " is past the end of the parent's " +
                                  Text(static_cast<QOInteger>(p->children.size())) +
                                  " children; nothing is inserted");
            return;
        }
        k++;
    }
    // For a hidden parent the tree changes but the rows do not.
    const bool shown = p == &t.root || (p->expanded && t.isShown(p));
    beginUpdates();
    // The inserted items, asked once each, in order, then given their nodes and lookup entries
    // (the lookup's slot of an item some items on fetched ahead: a long list's table is larger
    // than the cache).
    struct Fetched {
        QOUInteger index;
        QOStrong<QOObject> item;
        size_t hash = 0;
        std::unique_ptr<Tree::Node> node; // made with its lookup entry
    };
    std::vector<Fetched> fetched;
    fetched.reserve(keepIndexes->count());
    Tree::ChildAsker ask(t);
    for (QOUInteger i : *keepIndexes) {
        // The data source is asked with the final indexes, so it must already hold the new items
        // when this method is called.
        QOObject* item = ask(static_cast<QOInteger>(i), p->item);
        if (!item) {
            QOLogError(Log(), "insertItemsAtIndexes:inParent: the data source answers no item at an inserted index");
            t.mismatch = true;
            continue;
        }
        // The reference keeps the item alive until its node takes it over, as later questions to
        // the data source may release it. The hash is kept so the insertion below need not work it
        // out again.
        fetched.push_back({i, QOStrong<QOObject>(item), item->hash(), nullptr});
    }
    // The table grows geometrically: a parent filled in many batches rehashes it a few times in
    // all, not once per batch.
    t.byItem.reserve(t.byItem.size() + fetched.size());
    constexpr size_t kAhead = 16;
    size_t kept = 0;
    for (size_t k = 0; k < fetched.size(); k++) {
        if (k + kAhead < fetched.size()) t.byItem.prefetch(fetched[k + kAhead].hash);
        Fetched& f = fetched[k];
        // A second answer of the same item is refused. The node takes the answer's reference.
        QOObject* item = f.item.get();
        auto node = t.makeNode(std::move(f.item), p);
        // The lookup entry points to the node before `f.node` owns it. On failure the node is
        // freed by its local owner, no entry was made, and the mismatch flag lets the table reload
        // later.
        if (!t.byItem.tryEmplace(item, f.hash, node.get()).second) {
            QOLogError(Log(), "insertItemsAtIndexes:inParent: the data source answers an item already shown");
            t.mismatch = true;
            continue;
        }
        f.node = std::move(node);
        // Accepted entries are moved down over refused ones, so the array stays dense and in index
        // order. An entry that is already in place is not moved onto itself.
        if (kept != k) fetched[kept] = std::move(f);
        kept++;
    }
    fetched.resize(kept);
    // Items added after the parent's last child (a long list filled batch by batch): the old
    // children and the rows above stay where they are, and the new ones are appended (the
    // vectors grow geometrically, so a parent filled in many batches copies its rows a few times
    // in all, not once per batch).
    if (!fetched.empty() && fetched.front().index >= p->children.size()) {
        // The end row is read before the children are appended, while the parent's last old child
        // still marks the end of its rows.
        const QOInteger endRow = shown ? t.rowAfterShownChildren(p) : -1;
        const size_t first = p->children.size();
        // At least doubles the room: with 1,000 children and 50 more to add, it reserves 2,000
        // rather than 1,050, so the next batches fit without a copy.
        if (p->children.capacity() < first + fetched.size())
            p->children.reserve(std::max(first + fetched.size(), 2 * first));
        std::vector<Tree::Node*> added;
        added.reserve(fetched.size());
        for (Fetched& f : fetched) {
            Tree::Node* node = f.node.get();
            p->children.push_back(std::move(f.node));
            // Appending leaves the older children's indexes valid, so just the new node's index is
            // written and indexesValid can stay as it is.
            node->indexInParent = static_cast<uint32_t>(p->children.size() - 1);
            added.push_back(node);
        }
        if (shown) {
            t.rows.insert(t.rows.begin() + endRow, added.begin(), added.end());
            t.invalidateNumbers(static_cast<size_t>(endRow));
            _insertRows({{static_cast<QOUInteger>(endRow), added.size()}}, options);
        }
        t.endChildChange(p);
        return;
    }
    // One splice of the children; each new node goes before the old row of the old child that
    // follows it (or the end of the parent's rows), read while the rows are still the old ones.
    std::vector<std::unique_ptr<Tree::Node>> old;
    old.swap(p->children);
    p->children.reserve(old.size() + fetched.size());
    p->indexesValid = false;
    std::vector<size_t> before; // per new node: the old row it goes before
    std::vector<Tree::Node*> added;
    added.reserve(fetched.size());
    size_t next = 0;
    QOInteger endRow = -1;
    // Inserting at {1, 3} among A, B, C on rows 0, 1, 2: A is moved over, X goes before B (old row
    // 1); B is moved over, Y goes before C (old row 2). The children become A, X, B, Y, C and
    // `before` is {1, 2}.
    for (Fetched& f : fetched) {
        const QOUInteger i = f.index;
        while (p->children.size() < i && next < old.size())
            p->children.push_back(std::move(old[next++]));
        if (shown) {
            if (next < old.size()) {
                before.push_back(static_cast<size_t>(t.rowOf(old[next].get())));
            } else {
                // Nodes after the last old child go to the end of the parent's rows. That row is
                // worked out once and shared, since it refers to the old rows and does not shift
                // during the loop.
                if (endRow < 0) endRow = t.rowAfterShownChildren(p);
                before.push_back(static_cast<size_t>(endRow));
            }
        }
        Tree::Node* node = f.node.get();
        p->children.push_back(std::move(f.node));
        added.push_back(node);
    }
    while (next < old.size())
        p->children.push_back(std::move(old[next++]));
    if (shown && !added.empty()) {
        // One splice of the rows; the new rows' numbers after the change make the table's ranges.
        std::vector<Tree::Node*> rows;
        rows.reserve(t.rows.size() + added.size());
        std::vector<QORange> ranges;
        size_t from = 0;
        // The old rows up to each insertion point are copied, then the new node. New nodes start
        // collapsed and take one row, so the final row is the old one plus the number inserted so
        // far: `before` {1, 2} gives rows 1 and 3. With {1, 1} the rows are 1 and 2 and join into
        // one range.
        for (size_t m = 0; m < added.size(); m++) {
            rows.insert(rows.end(), t.rows.begin() + static_cast<std::ptrdiff_t>(from),
                        t.rows.begin() + static_cast<std::ptrdiff_t>(before[m]));
            from = before[m];
            rows.push_back(added[m]);
            const QOUInteger row = before[m] + m;
            if (!ranges.empty() && QOMaxRange(ranges.back()) == row)
                ranges.back().length++;
            else
                ranges.push_back({row, 1});
        }
        rows.insert(rows.end(), t.rows.begin() + static_cast<std::ptrdiff_t>(from), t.rows.end());
        t.rows.swap(rows);
        t.invalidateNumbers(before.front());
        _insertRows(ranges, options);
    }
    t.endChildChange(p);
}

void QOOutlineView::removeItemsAtIndexes_inParent_withAnimation(QOIndexSet* indexes, QOObject* parent,
                                                                QOTableViewAnimationOptions options) {
    QOStrong<QOOutlineView> keep(this);
    QOStrong<QOObject> keepParent(parent);
    QOStrong<QOIndexSet> keepIndexes =
        _openRowUpdate(indexes, [keep, keepParent, options](QOIndexSet* again) {
            keep->removeItemsAtIndexes_inParent_withAnimation(again, keepParent, options);
        });
    if (!keepIndexes) return;
    Tree& t = *fTree;
    Tree::Node* p = t.find(parent);
    if (!p) {
        QOTableRowUpdates::LogParentNotInOutline("removeItemsAtIndexes:inParent", "removed");
        return;
    }
    if (!p->loaded) return;
    // Checking the largest index covers them all, and it happens before the batch is opened. An
    // index past the end refuses the whole call rather than part of it.
    if (keepIndexes->lastIndex() >= p->children.size()) {
        QOLogError(Log(), "removeItemsAtIndexes:inParent: index " +
                              Text(static_cast<QOInteger>(keepIndexes->lastIndex())) +
                              " is past the end of the parent's " +
                              Text(static_cast<QOInteger>(p->children.size())) +
                              " children; nothing is removed");
        return;
    }
    const bool shown = p == &t.root || (p->expanded && t.isShown(p));
    beginUpdates();
    // The rows the removed items and their shown descendants take, read before anything changes.
    std::vector<QORange> ranges;
    if (shown)
        for (QOUInteger i : *keepIndexes) {
            Tree::Node* node = p->children[i].get();
            const auto row = static_cast<QOUInteger>(t.rowOf(node));
            const QOUInteger count = 1 + Tree::shownDescendants(node);
            if (!ranges.empty() && QOMaxRange(ranges.back()) == row)
                ranges.back().length += count;
            else
                ranges.push_back({row, count});
        }
    // One pass over the children and one over the rows.
    std::vector<std::unique_ptr<Tree::Node>> old;
    // The removed nodes stay in `old` until the method returns. The row list drops its pointers to
    // them before that, so it does not point to freed nodes.
    old.swap(p->children);
    p->children.reserve(old.size() - keepIndexes->count());
    for (size_t i = 0; i < old.size(); i++) {
        if (keepIndexes->containsIndex(i))
            t.forget(old[i].get());
        else
            p->children.push_back(std::move(old[i]));
    }
    p->indexesValid = false;
    if (!ranges.empty()) {
        std::vector<Tree::Node*> rows;
        rows.reserve(t.rows.size());
        size_t from = 0;
        // Copies the stretches between the removed ranges, which are in ascending order, and so
        // moves each remaining row once however many ranges there are.
        for (const QORange& r : ranges) {
            rows.insert(rows.end(), t.rows.begin() + static_cast<std::ptrdiff_t>(from),
                        t.rows.begin() + static_cast<std::ptrdiff_t>(r.location));
            from = QOMaxRange(r);
        }
        rows.insert(rows.end(), t.rows.begin() + static_cast<std::ptrdiff_t>(from), t.rows.end());
        t.rows.swap(rows);
        t.invalidateNumbers(ranges.front().location);
        _removeRows(ranges, options);
    }
    t.endChildChange(p);
}

void QOOutlineView::moveItemAtIndex_inParent_toIndex_inParent(QOInteger fromIndex, QOObject* oldParent,
                                                              QOInteger toIndex, QOObject* newParent) {
    QOStrong<QOOutlineView> keep(this);
    QOStrong<QOObject> keepOld(oldParent), keepNew(newParent);
    if (_deferWhileMakingRows([keep, fromIndex, keepOld, toIndex, keepNew] {
            keep->moveItemAtIndex_inParent_toIndex_inParent(fromIndex, keepOld, toIndex, keepNew);
        }))
        return;
    Tree& t = *fTree;
    Tree::Node* from = t.find(oldParent);
    Tree::Node* to = t.find(newParent);
    if (!from || !to || !from->loaded || fromIndex < 0 ||
        static_cast<size_t>(fromIndex) >= from->children.size()) {
        QOLogError(Log(), "moveItemAtIndex:inParent:toIndex:inParent: index " + Text(fromIndex) +
                              " is not a child of the old parent; nothing moves");
        return;
    }
    // A node cannot move into its own subtree.
    Tree::Node* moving = from->children[static_cast<size_t>(fromIndex)].get();
    // The walk starts at the new parent itself and climbs to the root. Moving an item under one of
    // its descendants would cut the subtree off from the root and make it own itself.
    for (Tree::Node* a = to; a; a = a->parent)
        if (a == moving) {
            QOLogError(
                Log(),
                "moveItemAtIndex:inParent:toIndex:inParent: an item cannot move under itself; nothing moves");
            return;
        }
    // toIndex counts positions after the item has been taken out. Within one parent of 4 children
    // the largest index is therefore 3. A parent that has not loaded its children accepts just 0.
    const size_t limit = to->loaded ? to->children.size() - (from == to ? 1 : 0) : 0;
    if (toIndex < 0 || static_cast<size_t>(toIndex) > limit) {
        QOLogError(Log(), "moveItemAtIndex:inParent:toIndex:inParent: index " + Text(toIndex) +
                              " is past the end of the new parent's children; nothing moves");
        return;
    }
    beginUpdates();
    // The old row and the subtree's row count are read before the node is taken out, as both
    // depend on the old tree.
    const bool wasShown = t.isShown(moving);
    const QOInteger oldRow = wasShown ? t.rowOf(moving) : -1;
    const size_t count = 1 + Tree::shownDescendants(moving);
    std::unique_ptr<Tree::Node> owned = std::move(from->children[static_cast<size_t>(fromIndex)]);
    from->children.erase(from->children.begin() + fromIndex);
    from->indexesValid = false;
    if (wasShown) {
        t.rows.erase(t.rows.begin() + oldRow, t.rows.begin() + oldRow + static_cast<QOInteger>(count));
        t.invalidateNumbers(static_cast<size_t>(oldRow));
    }
    if (!to->loaded) {
        // The new parent's children are fetched when it expands.
        t.forget(owned.get());
        if (wasShown) _removeRows({{static_cast<QOUInteger>(oldRow), count}}, 0);
        to->expandableKnown = false;
        endUpdates();
        return;
    }
    owned->parent = to;
    // The whole subtree shifts by the same change of depth. Parents are handled before their
    // children, so each level is worked out from one that is already right.
    std::vector<Tree::Node*> stack{owned.get()};
    while (!stack.empty()) {
        Tree::Node* n = stack.back();
        stack.pop_back();
        n->level = n->parent->level + 1;
        for (auto& c : n->children)
            stack.push_back(c.get());
    }
    Tree::Node* node = owned.get();
    to->children.insert(to->children.begin() + toIndex, std::move(owned));
    to->indexesValid = false;
    const bool nowShown = to == &t.root || (to->expanded && t.isShown(to));
    std::vector<Tree::Node*> subtree{node};
    Tree::collectShown(node, subtree);
    // This is computed after the old rows were erased, so the new row counts without the moved
    // subtree. The node already sits in the new parent's children, but just the siblings before it
    // are counted.
    QOInteger newRow = nowShown ? t.rowOfChildSlot(to, static_cast<size_t>(toIndex)) : -1;
    if (nowShown) {
        t.rows.insert(t.rows.begin() + newRow, subtree.begin(), subtree.end());
        t.invalidateNumbers(static_cast<size_t>(newRow));
    }
    // A single row that stays visible is reported as one move. A subtree of several rows, or one
    // that appears or disappears, is reported as a removal, an insertion, or both in that order.
    if (wasShown && nowShown && count == 1) {
        moveRowAtIndex_toIndex(oldRow, newRow);
    } else {
        if (wasShown) _removeRows({{static_cast<QOUInteger>(oldRow), count}}, 0);
        if (nowShown) _insertRows({{static_cast<QOUInteger>(newRow), subtree.size()}}, 0);
    }
    from->expandableKnown = false;
    to->expandableKnown = false;
    endUpdates();
}

// ---------------------------------------------------------------------------------------------
// The outline column

QOTableColumn* QOOutlineView::outlineTableColumn() const {
    // The chosen column is held weakly and may have left the table, so it counts just while the
    // table still has it. Otherwise the first column takes its place, or null if there are no
    // columns.
    if (QOStrong<QOTableColumn> chosen = fTree->outlineColumn.lock()) {
        for (const QOStrong<QOTableColumn>& c : _tableColumns())
            if (c.get() == chosen.get()) return c.get();
    }
    return _tableColumns().empty() ? nullptr : _tableColumns().front().get();
}

void QOOutlineView::setOutlineTableColumn(QOTableColumn* column) {
    fTree->outlineColumn = column;
    _remakeRowViews();
    setNeedsDisplay(true);
}

void QOOutlineView::setIndentationPerLevel(double indentation) {
    // Negative values become 0, which lines all levels up. Row views are remade because cell
    // frames and triangles both depend on the indentation.
    fIndentationPerLevel = std::max(0.0, indentation);
    _remakeRowViews();
    setNeedsDisplay(true);
}

static QOInteger IndexOfColumn(const QOTableView* table, const QOTableColumn* column) {
    const auto& columns = table->_tableColumns();
    for (size_t i = 0; i < columns.size(); i++)
        if (columns[i].get() == column) return static_cast<QOInteger>(i);
    return -1;
}

double QOOutlineView::_leadingInsetForColumn_row(QOInteger column, QOInteger row) {
    // Just the outline column is indented. At level 2 with an indentation of 10, the inset is 2 *
    // 10 + 16 = 36, which leaves room for the triangle even in rows that have none.
    if (column != IndexOfColumn(this, outlineTableColumn())) return 0;
    return static_cast<double>(std::max<QOInteger>(0, levelForRow(row))) * fIndentationPerLevel +
           kTriangleWidth;
}

// An item that cannot expand has no triangle, and the delegate is not asked about it. With no
// delegate answer the triangle is shown.
bool QOOutlineView::_showsOutlineCellForRow(QOInteger row) {
    QOObject* item = itemAtRow(row);
    Tree::Node* node = item ? fTree->find(item) : nullptr;
    if (!node || !fTree->expandableOf(node)) return false;
    if (!fTree->answers.showCell) return true;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d)) return p->outlineView_shouldShowOutlineCellForItem(this, item);
    return !d || d->performSelector_withObject_withObject(S().showCell, this, item).asBool();
}

QORect QOOutlineView::frameOfOutlineCellAtRow(QOInteger row) {
    const QOInteger column = IndexOfColumn(this, outlineTableColumn());
    // A zero rectangle means "no triangle here", and _decorateRowView_forRow removes the view on
    // it.
    if (column < 0 || row < 0 || row >= numberOfRows() || !_showsOutlineCellForRow(row)) return QOZeroRect;
    QORect c = rectOfColumn(column);
    QORect r = rectOfRow(row);
    if (QORectIsEmpty(c) || QORectIsEmpty(r)) return QOZeroRect;
    const double indent =
        static_cast<double>(std::max<QOInteger>(0, levelForRow(row))) * fIndentationPerLevel;
    const double inset = intercellSpacing().width / 2;
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    // For a column from x = 100 to 300, an inset of 2 and an indent of 20, the triangle starts at
    // 122. Right to left it is measured from the other edge: 300 - 2 - 20 - 16 = 262.
    double x = rtl ? QORectGetMaxX(c) - inset - indent - kTriangleWidth : c.origin.x + inset + indent;
    return {{x, r.origin.y}, {kTriangleWidth, r.size.height}};
}

QORect QOOutlineView::frameOfCellAtColumn_row(QOInteger column, QOInteger row) {
    return QOTableView::frameOfCellAtColumn_row(column, row);
}

void QOOutlineView::_decorateRowView_forRow(QOTableRowView* rowView, QOInteger row) {
    if (!rowView) return;
    QOOutlineDisclosureView* triangle = nullptr;
    // The triangle is found among the row's subviews, so calling this again adjusts the existing
    // one and does not add a second.
    for (QOView* sub : rowView->_subviewsSnapshot())
        if (auto* t = QOAsKind<QOOutlineDisclosureView>(sub)) triangle = t;
    QORect frame = frameOfOutlineCellAtRow(row);
    if (QORectIsEmpty(frame)) {
        if (triangle) triangle->removeFromSuperview();
        return;
    }
    if (!triangle) {
        // After addSubview the row view keeps the triangle alive, so the plain pointer stays
        // usable once `made` lets go of its reference.
        auto made = QOStrong<QOOutlineDisclosureView>::Adopt(new QOOutlineDisclosureView);
        made->initWithFrame(QOZeroRect);
        made->fOutline = this;
        rowView->addSubview(made);
        triangle = made.get();
    } else if (rowView->_subviews().back() != triangle) {
        // A cell view put in the row after it (a reused row) would take the triangle's clicks.
        rowView->addSubview_positioned_relativeTo(triangle, QOWindowAbove, nullptr);
    }
    QORect rowRect = rectOfRow(row);
    // The outline cell's frame is in the outline's coordinates, while the triangle lives in the
    // row view, so the row's origin is subtracted.
    triangle->setFrame({{frame.origin.x - rowRect.origin.x, frame.origin.y - rowRect.origin.y}, frame.size});
    const bool expanded = isItemExpanded(itemAtRow(row));
    if (triangle->fExpanded != expanded) {
        triangle->fExpanded = expanded;
        triangle->setNeedsDisplay(true);
    }
}

void QOOutlineView::_outlineControlClicked(QOObject* sender) {
    auto* triangle = QOAsKind<QOView>(sender);
    QOInteger row = triangle ? rowForView(triangle) : -1;
    QOObject* item = itemAtRow(row);
    // A view that is no longer in a row gives row -1 and so no item. The item is then kept alive,
    // because expansion calls the delegate and may change the rows.
    if (!item) return;
    QOStrong<QOObject> keep(item);
    QOEvent* event = QOApp->currentEvent();
    const bool children = event && (event->modifierFlags() & kOption);
    if (isItemExpanded(item))
        collapseItem_collapseChildren(item, children);
    else
        expandItem_expandChildren(item, children);
}

// The outline acts on Left and Right itself, with or without a selection, so they never reach
// type-select as typed text.
bool QOOutlineView::_handleHorizontalArrow(QOEvent* event, bool right) {
    if (selectedRowIndexes()->count() == 0) return true;
    const bool children = event && (event->modifierFlags() & kOption);
    // The items are gathered first, since expanding or collapsing one shifts the rows and the
    // selection that the loop would be reading.
    std::vector<QOStrong<QOObject>> items;
    for (QOUInteger r : *selectedRowIndexes())
        if (QOObject* item = itemAtRow(static_cast<QOInteger>(r))) items.emplace_back(item);
    // Right to left, the arrows swap meaning.
    const bool expand =
        right != (userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft);
    // `expand` is true for Right in a left-to-right layout and for Left in a right-to-left one.
    // Items already in the wanted state are passed over by the methods called here.
    for (auto& item : items) {
        if (expand)
            expandItem_expandChildren(item, children);
        else
            collapseItem_collapseChildren(item, children);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The outline forms of the table's calls

QOObject* QOOutlineView::_objectValueForColumn_row(QOTableColumn* column, QOInteger row) {
    QOObject* item = itemAtRow(row);
    if (!item) return nullptr;
    // With bound content the value is the item itself, the tree node; what a column shows of it is
    // left to the column's binding.
    if (fTree->content) return item;
    if (!fTree->answers.value) return nullptr;
    QOStrong<QOObject> s(dataSource());
    if (auto* p = DataSourceOf(s)) return p->outlineView_objectValueForTableColumn_byItem(this, column, item);
    QOArg args[] = {QOArg(this), QOArg(column), QOArg(item)};
    return s ? s->performSelectorWithArguments(S().value, args, 3).asObject() : nullptr;
}

QOObject* QOOutlineView::_cellValueForColumn_row(QOTableColumn* column, QOInteger row) {
    // A column with its own value binding wins over the data source.
    if (column && column->_hasValueBinding()) return column->_boundValueForObject(itemAtRow(row));
    return _objectValueForColumn_row(column, row);
}

QOView* QOOutlineView::_viewForColumn_row(QOTableColumn* column, QOInteger row) {
    QOObject* item = itemAtRow(row);
    QOView* view = nullptr;
    // When the delegate answers this call, its result stands even if it is null. The column's
    // identifier is used just when the delegate does not implement the call.
    if (fTree->answers.view) {
        QOStrong<QOObject> d(delegate());
        if (auto* p = DelegateOf(d)) {
            view = p->outlineView_viewForTableColumn_item(this, column, item);
        } else if (d) {
            QOArg args[] = {QOArg(this), QOArg(column), QOArg(item)};
            view = QOAsKind<QOView>(d->performSelectorWithArguments(S().view, args, 3).asObject());
        }
    } else if (column && column->identifier()) {
        view = makeViewWithIdentifier_owner(column->identifier(), delegate());
    }
    // The delegate's tint for the item reaches the cell's template images.
    if (fTree->answers.tint)
        if (auto* cell = QOAsKind<QOTableCellView>(view)) {
            QOStrong<QOObject> d(delegate());
            QOTintConfiguration* tint = nullptr;
            if (auto* p = DelegateOf(d))
                tint = p->outlineView_tintConfigurationForItem(this, item);
            else if (d)
                tint = QOAsKind<QOTintConfiguration>(
                    d->performSelector_withObject_withObject(S().tint, this, item).asObject());
            // A null tint is passed on as well, so that a reused cell does not go on with the tint
            // of the item it showed before.
            cell->setTintConfiguration(tint);
        }
    return view;
}

QOTableRowView* QOOutlineView::_rowViewForRow(QOInteger row) {
    // A null result leaves the choice of row view to the table.
    if (!fTree->answers.rowView) return nullptr;
    QOStrong<QOObject> d(delegate());
    QOObject* item = itemAtRow(row);
    if (auto* p = DelegateOf(d)) return p->outlineView_rowViewForItem(this, item);
    return d ? QOAsKind<QOTableRowView>(
                   d->performSelector_withObject_withObject(S().rowView, this, item).asObject())
             : nullptr;
}

void QOOutlineView::_didAddRowView_forRow(QOTableRowView* rowView, QOInteger row) {
    if (!fTree->answers.didAdd) return;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d)) return p->outlineView_didAddRowView_forRow(this, rowView, row);
    QOArg args[] = {QOArg(this), QOArg(rowView), QOArg(row)};
    if (d) d->performSelectorWithArguments(S().didAdd, args, 3);
}

void QOOutlineView::_didRemoveRowView_forRow(QOTableRowView* rowView, QOInteger row) {
    if (!fTree->answers.didRemove) return;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d)) return p->outlineView_didRemoveRowView_forRow(this, rowView, row);
    QOArg args[] = {QOArg(this), QOArg(rowView), QOArg(row)};
    if (d) d->performSelectorWithArguments(S().didRemove, args, 3);
}

bool QOOutlineView::_delegateAnswersHeights() const {
    return fTree->answers.height;
}

double QOOutlineView::_heightOfRowFromDelegate(QOInteger row) {
    QOStrong<QOObject> d(delegate());
    QOObject* item = itemAtRow(row);
    if (auto* p = DelegateOf(d)) return p->outlineView_heightOfRowByItem(this, item);
    // If the delegate has gone since the flags were cached, the table's standard row height stands
    // in.
    return d ? d->performSelector_withObject_withObject(S().height, this, item).asDouble() : rowHeight();
}

bool QOOutlineView::_delegateAnswersGroupRows() const {
    return fTree->answers.group;
}

bool QOOutlineView::_isGroupRowFromDelegate(QOInteger row) {
    QOStrong<QOObject> d(delegate());
    QOObject* item = itemAtRow(row);
    if (auto* p = DelegateOf(d)) return p->outlineView_isGroupItem(this, item);
    return d && d->performSelector_withObject_withObject(S().group, this, item).asBool();
}

void QOOutlineView::_heightsOfRowsFromDelegate(QORange rows, double* heights) {
    QOStrong<QOObject> d(delegate());
    auto* p = DelegateOf(d);
    // Fetches the delegate and its protocol once for the whole range. The caller supplies room for
    // rows.length values: for rows {10, 3} the heights go to places 0, 1 and 2.
    for (QOUInteger r = rows.location; r < QOMaxRange(rows); r++) {
        QOObject* item = itemAtRow(static_cast<QOInteger>(r));
        heights[r - rows.location] =
            p   ? p->outlineView_heightOfRowByItem(this, item)
            : d ? d->performSelector_withObject_withObject(S().height, this, item).asDouble()
                : rowHeight();
    }
}

void QOOutlineView::_groupRowsFromDelegate(QORange rows, std::vector<QOInteger>& groupRows) {
    QOStrong<QOObject> d(delegate());
    if (!d) return;
    auto* p = DelegateOf(d);
    for (QOUInteger r = rows.location; r < QOMaxRange(rows); r++) {
        QOObject* item = itemAtRow(static_cast<QOInteger>(r));
        // Matching rows are appended to what the list already holds, in ascending order.
        if (p ? p->outlineView_isGroupItem(this, item)
              : d->performSelector_withObject_withObject(S().group, this, item).asBool())
            groupRows.push_back(static_cast<QOInteger>(r));
    }
}

bool QOOutlineView::_delegateAnswersViews() const {
    return fTree->answers.view;
}

void QOOutlineView::_willDisplayCell_forColumn_row(QOCell* cell, QOTableColumn* column, QOInteger row) {
    if (!fTree->answers.willDisplay) return;
    QOStrong<QOObject> d(delegate());
    QOObject* item = itemAtRow(row);
    if (auto* p = DelegateOf(d))
        return p->outlineView_willDisplayCell_forTableColumn_item(this, cell, column, item);
    QOArg args[] = {QOArg(this), QOArg(cell), QOArg(column), QOArg(item)};
    if (d) d->performSelectorWithArguments(S().willDisplay, args, 4);
}

bool QOOutlineView::_selectionShouldChange() {
    if (!fTree->answers.selectionShouldChange) return true;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d)) return p->selectionShouldChangeInOutlineView(this);
    // A delegate that is gone does not block the change: like the other "should" questions below,
    // this one answers true with nobody to ask.
    return !d || d->performSelector_withObject(S().selectionShouldChange, this).asBool();
}

bool QOOutlineView::_delegateAnswersShouldSelectRow() const {
    return fTree->answers.shouldSelect;
}

bool QOOutlineView::_shouldSelectRow(QOInteger row) {
    if (!fTree->answers.shouldSelect) return true;
    QOStrong<QOObject> d(delegate());
    QOObject* item = itemAtRow(row);
    if (auto* p = DelegateOf(d)) return p->outlineView_shouldSelectItem(this, item);
    return !d || d->performSelector_withObject_withObject(S().shouldSelect, this, item).asBool();
}

QOIndexSet* QOOutlineView::_selectionIndexesForProposedSelection(QOIndexSet* proposed) {
    // Without a delegate answer the proposed selection is used unchanged.
    if (!fTree->answers.selectionIndexes) return proposed;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d)) return p->outlineView_selectionIndexesForProposedSelection(this, proposed);
    return d ? QOAsKind<QOIndexSet>(
                   d->performSelector_withObject_withObject(S().selectionIndexes, this, proposed).asObject())
             : proposed;
}

QOString* QOOutlineView::_typeSelectStringForColumn_row(QOTableColumn* column, QOInteger row) {
    if (!fTree->answers.typeSelectString) {
        // Typing searches the outline column whichever column the table asks about. The passed
        // column is used just when there is no outline column.
        QOTableColumn* outlineColumn = outlineTableColumn();
        return QOTableView::_typeSelectStringForColumn_row(outlineColumn ? outlineColumn : column, row);
    }
    QOStrong<QOObject> d(delegate());
    QOObject* item = itemAtRow(row);
    QOTableColumn* outlineColumn = outlineTableColumn();
    if (auto* p = DelegateOf(d))
        return p->outlineView_typeSelectStringForTableColumn_item(
            this, outlineColumn ? outlineColumn : column, item);
    QOArg args[] = {QOArg(this), QOArg(outlineColumn ? outlineColumn : column), QOArg(item)};
    return d ? QOAsKind<QOString>(d->performSelectorWithArguments(S().typeSelectString, args, 3).asObject())
             : nullptr;
}

bool QOOutlineView::_shouldTypeSelectForEvent_withString(QOEvent* event, QOString* string) {
    if (!fTree->answers.shouldTypeSelect) return true;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d))
        return p->outlineView_shouldTypeSelectForEvent_withCurrentSearchString(this, event, string);
    QOArg args[] = {QOArg(this), QOArg(event), QOArg(string)};
    return !d || d->performSelectorWithArguments(S().shouldTypeSelect, args, 3).asBool();
}

bool QOOutlineView::_shouldEditColumn_row(QOTableColumn* column, QOInteger row) {
    if (!fTree->answers.shouldEdit) return true;
    QOStrong<QOObject> d(delegate());
    QOObject* item = itemAtRow(row);
    if (auto* p = DelegateOf(d)) return p->outlineView_shouldEditTableColumn_item(this, column, item);
    QOArg args[] = {QOArg(this), QOArg(column), QOArg(item)};
    return !d || d->performSelectorWithArguments(S().shouldEdit, args, 3).asBool();
}

bool QOOutlineView::_shouldReorderColumn_toColumn(QOInteger from, QOInteger to) {
    if (!fTree->answers.shouldReorder) return true;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d)) return p->outlineView_shouldReorderColumn_toColumn(this, from, to);
    QOArg args[] = {QOArg(this), QOArg(from), QOArg(to)};
    return !d || d->performSelectorWithArguments(S().shouldReorder, args, 3).asBool();
}

void QOOutlineView::_didClickTableColumn(QOTableColumn* column) {
    if (!fTree->answers.didClick) return;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d)) return p->outlineView_didClickTableColumn(this, column);
    if (d) d->performSelector_withObject_withObject(S().didClick, this, column);
}

void QOOutlineView::_didDragTableColumn(QOTableColumn* column) {
    if (!fTree->answers.didDrag) return;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d)) return p->outlineView_didDragTableColumn(this, column);
    if (d) d->performSelector_withObject_withObject(S().didDrag, this, column);
}

double QOOutlineView::_sizeToFitWidthOfColumn(QOInteger column, bool* answered) {
    *answered = fTree->answers.sizeToFit;
    if (!*answered) return 0;
    QOStrong<QOObject> d(delegate());
    if (auto* p = DelegateOf(d)) return p->outlineView_sizeToFitWidthOfColumn(this, column);
    return d ? d->performSelector_withObject_withObject(S().sizeToFit, this, column).asDouble() : 0;
}

void QOOutlineView::_sortDescriptorsDidChange(QOArray* oldDescriptors) {
    // The old descriptors are passed on; reordering the items and reloading is left to the data
    // source.
    if (!fTree->answers.sortChanged) return;
    QOStrong<QOObject> s(dataSource());
    if (auto* p = DataSourceOf(s)) return p->outlineView_sortDescriptorsDidChange(this, oldDescriptors);
    if (s) s->performSelector_withObject_withObject(S().sortChanged, this, oldDescriptors);
}

bool QOOutlineView::_dataSourceWritesRows() const {
    return fTree->answers.writes;
}

// ---------------------------------------------------------------------------------------------
// The source side of drags

bool QOOutlineView::_dragWillBeginWithRecord(QOTableViewDragRecord& record) {
    // Without the call that writes all items, the drag goes on under the table's own handling. If
    // the flag is set but the data source does not offer the protocol, the drag is refused.
    if (!fTree->answers.writeItems) return true;
    QOStrong<QOObject> s(dataSource());
    auto* p = DataSourceOf(s);
    if (!p) return false;
    QOMutableArray* items = QOMutableArray::mutableArray();
    if (record.rows)
        for (QOUInteger r : *record.rows)
            if (QOObject* item = itemAtRow(static_cast<QOInteger>(r))) items->addObject(item);
    QOPasteboard* pasteboard = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
    // The pasteboard is cleared before the data source writes, so nothing of an earlier drag
    // remains. A false answer from the data source stops the drag before it hears that one will
    // begin.
    pasteboard->clearContents();
    if (!p->outlineView_writeItems_toPasteboard(this, items, pasteboard)) return false;
    if (fTree->answers.willBegin) {
        // The data source gets the point in screen coordinates. An outline outside a window has
        // nothing to convert through and passes its own point.
        QOPoint screen = record.point;
        if (QOWindow* w = window())
            screen = w->convertPointToScreen(convertPoint_toView(record.point, nullptr));
        p->outlineView_draggingSession_willBeginAtPoint_forItems(this, nullptr, screen, items);
    }
    return true;
}

QOPasteboard* QOOutlineView::_dragPasteboardForRecord(const QOTableViewDragRecord&) {
    return fTree->answers.writeItems ? QOPasteboard::pasteboardWithName(QOPasteboardNameDrag) : nullptr;
}

void QOOutlineView::_draggingSessionMovedTo(QOPoint screenPoint) {
    const QOTableViewDragRecord* record = _lastDragRecord();
    // Moves are reported between the beginning and the end of the recorded drag; those before or
    // after are dropped.
    if (!record || !record->began || record->ended || !fTree->answers.movedTo) return;
    QOStrong<QOObject> s(dataSource());
    if (auto* p = DataSourceOf(s)) p->outlineView_draggedImage_movedTo(this, nullptr, screenPoint);
}

void QOOutlineView::_draggingSessionEndedAt_operation(QOPoint screenPoint, QODragOperation operation,
                                                      bool userCancelled) {
    QOTableViewDragRecord* record = _mutableLastDragRecord();
    // Leaves early when the drag did not begin or has already ended, so the data source hears of
    // one end per drag.
    if (!record || !record->began || record->ended) return;
    QOStrong<QOOutlineView> keep(this);
    QOTableView::_draggingSessionEndedAt_operation(screenPoint, operation, userCancelled);
    QOStrong<QOObject> s(dataSource());
    auto* p = DataSourceOf(s);
    // A cancelled drag first counts as one with no operation, so the slide-back question is asked
    // for it too. The special cancelled value is put in afterwards, and just for those who want
    // it.
    if (userCancelled) operation = QODragOperationNone;
    // A failed drag asks first whether its picture slides back to where it began.
    if (operation == QODragOperationNone) {
        bool slides = true;
        if (fTree->answers.slideBack && p) slides = p->outlineViewShouldSlideBackAfterDragFailed(this);
        record->slidBack = slides;
    }
    if (userCancelled && _wantsUserCancelledOperationForDraggingSession(nullptr))
        operation = kUserCancelledDragOperation;
    if (fTree->answers.endedAt && p) p->outlineView_draggingEndedAt_operation(this, screenPoint, operation);
}

// ---------------------------------------------------------------------------------------------
// Drops

QOObject* QOOutlineView::_dropItem() const {
    return fTree->dropItem.get();
}

void QOOutlineView::setDropItem_dropChildIndex(QOObject* item, QOInteger childIndex) {
    Tree& t = *fTree;
    Tree::Node* node = t.find(item);
    // A child index of -1 means a drop on the item itself, and an index equal to the child count
    // means after the last child. The bound is checked against loaded children; before loading,
    // the count is not known.
    if (!node || childIndex < -1 ||
        (childIndex >= 0 && node->loaded && static_cast<size_t>(childIndex) > node->children.size())) {
        QOLogError(
            Log(),
            "setDropItem:dropChildIndex: the item or child index is not in the outline; the drop target "
            "stays");
        return;
    }
    t.dropItem = item;
    fDropChildIndex = childIndex;
    if (childIndex < 0) {
        // A drop on the item marks its row. A null item has no row, so -1 stands for the outline
        // as a whole.
        QOTableView::setDropRow_dropOperation(item ? t.rowOf(node) : -1, QOTableViewDropOn);
        return;
    }
    QOInteger row;
    // The drop row is the one the new child would push down. If an expanded item at row 4 has
    // children at rows 5 and 8, index 1 gives row 8, and an index past the last child gives the
    // row after the last shown descendant. A collapsed item's children have no rows, so the line
    // goes right below the item.
    if (node != &t.root && !(node->expanded && t.isShown(node))) {
        QOInteger r = t.rowOf(node);
        row = r >= 0 ? r + 1 : -1;
    } else if (static_cast<size_t>(childIndex) < node->children.size()) {
        row = t.rowOf(node->children[static_cast<size_t>(childIndex)].get());
    } else {
        row = node == &t.root ? numberOfRows()
                              : t.rowOf(node) + 1 + static_cast<QOInteger>(Tree::shownDescendants(node));
    }
    QOTableView::setDropRow_dropOperation(row, QOTableViewDropAbove);
}

QODragOperation QOOutlineView::_validateDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                                           QOTableViewDropOperation operation) {
    Tree& t = *fTree;
    QOObject* item = nullptr;
    QOInteger child = -1;
    if (operation == QOTableViewDropOn) {
        item = itemAtRow(row);
    } else if (row >= 0 && row < numberOfRows()) {
        // A drop above a row becomes a place among that row's siblings: its parent and its own
        // child index. For a top-level item the parent is null, which means the root.
        QOObject* at = itemAtRow(row);
        item = parentForItem(at);
        child = childIndexForItem(at);
    } else {
        // Below the last row the drop goes to the end of the top level, whatever the depth of the
        // last item shown.
        child = static_cast<QOInteger>(t.root.children.size());
    }
    // The proposal is stored before the data source is asked, because that call may retarget it
    // through setDropItem_dropChildIndex, and the later choice has to win.
    t.dropItem = item;
    fDropChildIndex = child;
    if (!t.answers.validateDrop) return QODragOperationNone;
    QOStrong<QOObject> s(dataSource());
    if (auto* p = DataSourceOf(s))
        return p->outlineView_validateDrop_proposedItem_proposedChildIndex(this, info, item, child);
    QOArg args[] = {QOArg(this), QOArg(QOObjectOf(info)), QOArg(item), QOArg(child)};
    return s ? static_cast<QODragOperation>(
                   s->performSelectorWithArguments(S().validateDrop, args, 4).asInt())
             : QODragOperationNone;
}

bool QOOutlineView::_acceptDrop_row_operation(QODraggingInfo* info, QOInteger, QOTableViewDropOperation) {
    if (!fTree->answers.acceptDrop) return false;
    // Uses the stored item and child index rather than the row passed in, since these carry the
    // retargeting done during validation. The reference keeps the item alive while the data source
    // changes its data.
    QOStrong<QOObject> item = fTree->dropItem;
    QOStrong<QOObject> s(dataSource());
    if (auto* p = DataSourceOf(s))
        return p->outlineView_acceptDrop_item_childIndex(this, info, item, fDropChildIndex);
    QOArg args[] = {QOArg(this), QOArg(QOObjectOf(info)), QOArg(item.get()), QOArg(fDropChildIndex)};
    return s && s->performSelectorWithArguments(S().acceptDrop, args, 4).asBool();
}

bool QOOutlineView::_shouldContinueExpandAtLevel_beganAtLevel(QOInteger, QOInteger) {
    return true;
}

bool QOOutlineView::shouldCollapseAutoExpandedItemsForDeposited(bool) {
    return true;
}

QODragOperation QOOutlineView::draggingUpdated(QODraggingInfo* info) {
    QOStrong<QOOutlineView> keep(this);
    QODragOperation result = QOTableView::draggingUpdated(info);
    if (!info) return result;
    Tree& t = *fTree;
    QOPoint p = convertPoint_fromView(info->draggingLocation(), nullptr);
    QOObject* item = itemAtRow(rowAtPoint(p));
    Tree::Node* node = item ? t.find(item) : nullptr;
    // Rows that are already open or cannot open end the hover, as does empty space. The waiting
    // time starts anew when the drag comes back.
    if (!node || node->expanded || !t.expandableOf(node)) {
        t.hoverItem.reset();
        return result;
    }
    const QOTimeInterval now = QOClockNow();
    // Hovering is judged by equality, so a reload that replaces the item with an equal object does
    // not restart the wait.
    if (!t.hoverItem || !ItemEqual()(t.hoverItem.get(), item)) {
        t.hoverItem = item;
        t.hoverSince = now;
        return result;
    }
    if (now - t.hoverSince < kAutoExpandDelay) return result;
    // The hover is cleared before the delegate is asked, so a refusal starts a new wait rather
    // than asking again on the next movement.
    t.hoverItem.reset();
    // The first expansion of a drag uses the item's own level. If that was level 1, an item at
    // level 3 later in the same drag is passed on with 1 as the level where it began.
    const QOInteger began = t.autoExpandBeganAtLevel >= 0 ? t.autoExpandBeganAtLevel : node->level;
    bool allowed = true;
    if (t.answers.autoExpand) {
        QOStrong<QOObject> d(delegate());
        if (auto* dp = DelegateOf(d))
            allowed = dp->outlineView_shouldAutoExpandItem(this, item);
        else if (d)
            allowed = d->performSelector_withObject_withObject(S().autoExpand, this, item).asBool();
    }
    if (!allowed || !_shouldContinueExpandAtLevel_beganAtLevel(node->level, began)) return result;
    QOStrong<QOObject> keepItem(item);
    expandItem_expandChildren(item, false);
    // The delegate may still have refused the expansion, so the item is listed for collapsing just
    // when it really opened.
    if (isItemExpanded(item)) {
        if (t.autoExpandBeganAtLevel < 0) t.autoExpandBeganAtLevel = node->level;
        t.autoExpanded.push_back(keepItem);
    }
    return result;
}

void QOOutlineView::_endAutoExpansion(bool deposited) {
    Tree& t = *fTree;
    t.hoverItem.reset();
    t.autoExpandBeganAtLevel = -1;
    std::vector<QOStrong<QOObject>> expanded;
    // The list is taken out and the hover state reset before anything collapses, so delegate code
    // that leads back here finds nothing left to do.
    expanded.swap(t.autoExpanded);
    if (expanded.empty() || !shouldCollapseAutoExpandedItemsForDeposited(deposited)) return;
    // Items collapse in the reverse order of their expansion, so an inner item closes before the
    // outer one that holds it.
    for (auto it = expanded.rbegin(); it != expanded.rend(); ++it)
        collapseItem_collapseChildren(*it, false);
}

void QOOutlineView::draggingExited(QODraggingInfo* info) {
    QOTableView::draggingExited(info);
    _endAutoExpansion(false);
}

bool QOOutlineView::performDragOperation(QODraggingInfo* info) {
    QOStrong<QOOutlineView> keep(this);
    const bool accepted = QOTableView::performDragOperation(info);
    // The drop target is cleared after the table has performed the drop, because
    // _acceptDrop_row_operation reads it.
    fTree->dropItem.reset();
    fDropChildIndex = -1;
    _endAutoExpansion(accepted);
    return accepted;
}

void QOOutlineView::draggingEnded(QODraggingInfo* info) {
    QOTableView::draggingEnded(info);
    // After a performed drop the list is already empty and this does nothing. It matters for a
    // drag that ends without one.
    _endAutoExpansion(false);
}
