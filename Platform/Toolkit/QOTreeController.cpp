/*
 * Arranges the objects of a content array as a tree of nodes and keeps a selection that follows
 * those nodes through edits and sorting. Levels are read lazily: a node asks its controller for
 * its children on first use, and a level read again reuses the nodes it had for the same objects.
 * Changes of content, key paths, sorting and selection are described in a Change and carried out
 * by apply(), which settles the arrangement, then the selection, and then sends the closing
 * notifications. Inserting and removing below the top level edit the parent object's array before
 * apply() reads that level again.
 */
#include "Platform/Toolkit/QOTreeController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOControllersPrivate.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

QO_DEFINE_CLASS(QOTreeNode, QOObject)
QO_METHOD(descendantNodeAtIndexPath, "descendantNodeAtIndexPath:")
QO_READONLY_PROPERTY("representedObject", representedObject)
QO_READONLY_PROPERTY("childNodes", childNodes)
QO_READONLY_PROPERTY("isLeaf", isLeaf)
QO_READONLY_PROPERTY("indexPath", indexPath)
QO_READONLY_PROPERTY("parentNode", parentNode)
QO_END_CLASS

QO_DEFINE_CLASS(QOTreeController, QOObjectController)
QO_METHOD(rearrangeObjects, "rearrangeObjects")
QO_METHOD(addObject, "addObject:")
QO_METHOD(insertObject_atArrangedObjectIndexPath, "insertObject:atArrangedObjectIndexPath:")
QO_METHOD(removeObjectAtArrangedObjectIndexPath, "removeObjectAtArrangedObjectIndexPath:")
QO_METHOD(removeObjectsAtArrangedObjectIndexPaths, "removeObjectsAtArrangedObjectIndexPaths:")
QO_PROPERTY("childrenKeyPath", childrenKeyPath, setChildrenKeyPath)
QO_PROPERTY("leafKeyPath", leafKeyPath, setLeafKeyPath)
QO_PROPERTY("sortDescriptors", sortDescriptors, setSortDescriptors)
QO_PROPERTY("selectionIndexPaths", selectionIndexPaths, setSelectionIndexPaths)
QO_PROPERTY("selectionIndexPath", selectionIndexPath, setSelectionIndexPath)
QO_READONLY_PROPERTY("selectedNodes", selectedNodes)
QO_PROPERTY("avoidsEmptySelection", avoidsEmptySelection, setAvoidsEmptySelection)
QO_PROPERTY("selectsInsertedObjects", selectsInsertedObjects, setSelectsInsertedObjects)
QO_DEPENDS_ON("selectionIndexPath", "selectionIndexPaths")
QO_EDITABLE_BINDING("sortDescriptors")
QO_EDITABLE_BINDING("selectionIndexPaths")
QO_END_CLASS

using namespace qo_controllers;

namespace {

// The cast is unchecked because child arrays are filled with nodes by makeChildNodes(). The
// callers compare i with the count first.
QOTreeNode* NodeAt(const QOArray* nodes, QOUInteger i) {
    return static_cast<QOTreeNode*>(nodes->objectAtIndex(i));
}

// Two nulls are the same key path; a null and a string are not.
bool SameKeyPath(const QOString* a, const QOString* b) {
    return a == b || (a && b && a->isEqualToString(b));
}

// The copy is autoreleased, so it is meant for a strong holder that takes a reference of its own,
// not for Adopt.
QOString* CopyOf(QOString* s) {
    return s ? static_cast<QOString*>(s->copy()->autorelease()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QOTreeNode

QOTreeNode::QOTreeNode() = default;
QOTreeNode::~QOTreeNode() = default;

QOTreeNode* QOTreeNode::treeNodeWithRepresentedObject(QOObject* object) {
    return static_cast<QOTreeNode*>((new QOTreeNode)->initWithRepresentedObject(object)->autorelease());
}

QOTreeNode* QOTreeNode::initWithRepresentedObject(QOObject* object) {
    fRepresentedObject = object;
    return this;
}

QOArray* QOTreeNode::childNodes() const {
    // Null means the level has not been read yet, while an empty array means it was read and has
    // no children. apply() relies on the difference to leave unread levels alone.
    if (!fChildNodes) {
        if (QOStrong<QOTreeController> controller = fController.lock()) {
            // The flag is dropped: a first read replaces nothing that an observer could have seen.
            bool changed = false;
            fChildNodes = controller->makeChildNodes(const_cast<QOTreeNode*>(this), changed);
        } else {
            // Without a living controller there is nothing to read children from, and the empty
            // array is kept as the answer.
            fChildNodes = QOArray::array();
        }
    }
    return fChildNodes.get();
}

bool QOTreeNode::isLeaf() const {
    if (fIsRoot) return false;
    QOStrong<QOTreeController> controller = fController.lock();
    // With a leaf key path the object itself answers and its children are not read. Without one,
    // the count below reads the child level if needed.
    if (controller && controller->fLeafKeyPath) return controller->isLeafObject(fRepresentedObject.get());
    return childNodes()->count() == 0;
}

QOIndexPath* QOTreeNode::indexPath() const {
    std::vector<QOUInteger> path;
    // The path is collected from the node upwards and then reversed. For the third child of the
    // second top-level node the loop pushes 2, then 1, and the result is 1.2. The root has no
    // parent and gives an empty path, and so does a node taken out of the tree.
    for (const QOTreeNode* n = this; n->fParent; n = n->fParent)
        path.push_back(n->fIndex);
    std::reverse(path.begin(), path.end());
    return QOIndexPath::indexPathWithIndexes_length(path.data(), path.size());
}

QOTreeNode* QOTreeNode::descendantNodeAtIndexPath(QOIndexPath* indexPath) const {
    if (!indexPath) return nullptr;
    // An empty path returns this node itself, so callers that must not get the root check for it.
    // Each step may read a level that was not read before.
    const QOTreeNode* node = this;
    for (QOUInteger i : indexPath->indexes()) {
        QOArray* children = node->childNodes();
        if (i >= children->count()) return nullptr;
        node = NodeAt(children, i);
    }
    return const_cast<QOTreeNode*>(node);
}

QOObject* QOTreeNode::valueForUndefinedKey(const QOString* key) const {
    // A key the node does not define is looked up on the represented object, so a key path through
    // a node reaches the object's own properties.
    return fRepresentedObject ? fRepresentedObject->valueForKey(key) : nullptr;
}

void QOTreeNode::setValue_forUndefinedKey(QOObject* value, const QOString* key) {
    // The setting counterpart: without a represented object the value is dropped.
    if (fRepresentedObject) fRepresentedObject->setValue_forKey(value, key);
}

// ---------------------------------------------------------------------------------------------
// The tree

// One change of the controller, applied by apply().
struct QOTreeController::Change {
    // kKeep retains the selected nodes that are still in the tree, kNodes takes the ones listed in
    // nodes, and kInserted takes the new nodes of the inserted objects.
    enum class Select { kKeep, kNodes, kInserted };
    struct Inserted {
        QOStrong<QOTreeNode> parent; // null: the top level
        // The parent's child nodes before the edit, which tell a new node from an older one that
        // represents the same object.
        std::unordered_set<QOTreeNode*> before;
        std::vector<QOObject*> objects;
    };

    // Separate flags mark which values take part, because null is itself a possible value for the
    // content and the key paths.
    bool setDescriptors = false;
    QOStrong<QOArray> descriptors;
    bool setContent = false;
    QOStrong<QOObject> content;
    // An edit of the content array, run between the announcements of "content".
    std::function<void(QOMutableArray*)> editContent;
    bool setChildrenKeyPath = false;
    QOStrong<QOString> childrenKeyPath;
    bool setLeafKeyPath = false;
    QOStrong<QOString> leafKeyPath;

    bool arrange = true;                       // false: a change of the selection only
    bool rearrangeAll = false;                 // read every level made so far again
    bool refreshRoot = false;                  // read the top level again
    std::vector<QOStrong<QOTreeNode>> refresh; // parents whose children were edited

    Select select = Select::kKeep;
    std::vector<QOStrong<QOTreeNode>> nodes; // kNodes
    std::vector<Inserted> inserted;          // kInserted
    QOStrong<QOIndexPath> removedAt;         // for avoidsEmptySelection
};

QOTreeController::QOTreeController() = default;
QOTreeController::~QOTreeController() = default;

QOStrong<QOTreeNode> QOTreeController::makeRoot() {
    // The root stands for the content as a whole: it has no represented object and is known by
    // fIsRoot, which childObjectsOf() uses to read the content instead of a children key path.
    auto root = QOStrong<QOTreeNode>::Adopt(new QOTreeNode);
    root->fIsRoot = true;
    root->fController.set(this);
    return root;
}

QOTreeController* QOTreeController::initWithContent(QOObject* content) {
    QOObjectController::initWithContent(content);
    fSortDescriptors = QOArray::array();
    fSelectionIndexPaths = QOArray::array();
    fRoot = makeRoot();
    return this;
}

QOTreeController* QOTreeController::initWithCoder(QOCoder* coder) {
    QOObjectController::initWithCoder(coder);
    fSortDescriptors = QOArray::array();
    fSelectionIndexPaths = QOArray::array();
    if (coder) {
        // A missing value or one of another class decodes as null, which leaves the key path
        // unset.
        auto decodeString = [&](const char* key) -> QOString* {
            QOObject* v = coder->decodeObjectForKey(QOString::stringWithUTF8String(key));
            return v && v->isKindOfClass(QOString::Class()) ? CopyOf(static_cast<QOString*>(v)) : nullptr;
        };
        // Stored directly in the fields: the setters go through apply(), which needs fRoot, and
        // that is made at the end.
        fChildrenKeyPath = decodeString("childrenKeyPath");
        fLeafKeyPath = decodeString("leafKeyPath");
        QOObject* descriptors = coder->decodeObjectForKey(QOSTR("sortDescriptors"));
        if (descriptors && descriptors->isKindOfClass(QOArray::Class()))
            fSortDescriptors = static_cast<QOArray*>(descriptors);
        fAvoidsEmptySelection = coder->decodeBoolForKey(QOSTR("avoidsEmptySelection"));
        fSelectsInsertedObjects = coder->decodeBoolForKey(QOSTR("selectsInsertedObjects"));
    }
    fRoot = makeRoot();
    return this;
}

QOArray* QOTreeController::childObjectsOf(const QOTreeNode* node) const {
    if (node->fIsRoot) return AsArray(fContent.get());
    QOObject* object = node->fRepresentedObject.get();
    // A leaf object's children are not asked for, even if it has some at the key path.
    if (!fChildrenKeyPath || !object || isLeafObject(object)) return QOArray::array();
    QOObject* children = object->valueForKeyPath(fChildrenKeyPath.get());
    // A value that is null or not an array counts as no children, so callers get an array they can
    // loop over.
    if (children && children->isKindOfClass(QOArray::Class())) return static_cast<QOArray*>(children);
    return QOArray::array();
}

bool QOTreeController::isLeafObject(QOObject* object) const {
    if (!fLeafKeyPath || !object) return false;
    // A leaf is an object whose value is a number that is true. Null or a value of another class
    // means it is not a leaf.
    QOObject* v = object->valueForKeyPath(fLeafKeyPath.get());
    return v && v->isKindOfClass(QONumber::Class()) && static_cast<QONumber*>(v)->boolValue();
}

// Reads a node's children from the model and returns them as sorted nodes. Indexes and parents are
// written into the nodes here, but the array is not stored: the caller must put it in fChildNodes,
// and announces the change where one is needed. The flag tells whether the result differs from a
// level that was already there.
QOArray* QOTreeController::makeChildNodes(QOTreeNode* node, bool& changed) const {
    QOArray* objects = childObjectsOf(node);
    QOArray* old = node->fChildNodes.get();
    // The current child nodes by object, in order, so that each is reused once.
    std::unordered_map<QOObject*, std::vector<QOTreeNode*>> reusable;
    if (old)
        for (QOObject* o : *old) {
            auto* n = static_cast<QOTreeNode*>(o);
            reusable[n->fRepresentedObject.get()].push_back(n);
        }
    // Counts how many old nodes of an object are taken. With old nodes for A, B and objects B, A,
    // A, the first two get their old nodes and the second A gets a new one. Reuse is what lets
    // selected nodes and their own child levels survive a new read.
    std::unordered_map<QOObject*, size_t> used;
    std::vector<QOStrong<QOTreeNode>> nodes;
    nodes.reserve(objects->count());
    for (QOObject* o : *objects) {
        QOTreeNode* reused = nullptr;
        auto it = reusable.find(o);
        if (it != reusable.end()) {
            size_t& n = used[o];
            if (n < it->second.size()) reused = it->second[n++];
        }
        if (reused) {
            nodes.emplace_back(reused);
        } else {
            nodes.push_back(QOStrong<QOTreeNode>::Adopt((new QOTreeNode)->initWithRepresentedObject(o)));
            nodes.back()->fController.set(this);
        }
    }
    std::vector<QOObject*> represented;
    represented.reserve(nodes.size());
    for (const QOStrong<QOTreeNode>& n : nodes)
        represented.push_back(n->fRepresentedObject.get());
    // The result lists positions in nodes by sorted place: C, A, B sorted by name gives 1, 2, 0,
    // so the node of A gets index 0.
    std::vector<QOUInteger> order =
        QOSortedOrder(represented.data(), represented.size(), fSortDescriptors.get());
    std::vector<const QOObject*> sorted;
    sorted.reserve(nodes.size());
    std::unordered_set<QOTreeNode*> kept;
    for (QOUInteger i = 0; i < order.size(); ++i) {
        QOTreeNode* n = nodes[order[i]].get();
        n->fIndex = i;
        n->fParent = node;
        sorted.push_back(n);
        kept.insert(n);
    }
    if (old)
        for (QOObject* o : *old) {
            auto* n = static_cast<QOTreeNode*>(o);
            // Dropped nodes lose their parent, which makes isInTree() false for them and
            // everything below them. A node that has another parent by now is left as it is.
            if (!kept.count(n) && n->fParent == node) n->fParent = nullptr; // out of the tree
        }
    QOArray* result = QOArray::arrayWithObjects_count(sorted.data(), sorted.size());
    // A first read has no old level and is not reported as a change; apply() treats an unread top
    // level separately.
    changed = old && !SameObjects(old, result);
    return result;
}

// Runs an edit on the array at the parent object's children key path and returns whether the edit
// took hold. The nodes are not touched: the caller lists the parent in Change::refresh so that
// apply() reads the level again.
bool QOTreeController::editChildren(QOTreeNode* parent, const std::function<void(QOMutableArray*)>& edit) {
    QOObject* object = parent->fRepresentedObject.get();
    if (!fChildrenKeyPath || !object) {
        QOLogError(Log(),
                   "Tree controller: an object has no children key path; its children were left alone");
        return false;
    }
    QOObject* current = object->valueForKeyPath(fChildrenKeyPath.get());
    // Null is accepted here, so an object without a children array yet can still receive its first
    // child; a value of another class is refused.
    if (current && !current->isKindOfClass(QOArray::Class())) {
        QOLogError(Log(), "Tree controller: the children at \"" + fChildrenKeyPath->utf8() +
                              "\" are not an array; they were left alone");
        return false;
    }
    QOStrong<QOMutableArray> editable = EditableArray(current);
    edit(editable.get());
    // If the edit went into the object's own array there is nothing to store. Otherwise the edited
    // array is set at the key path.
    if (editable.get() != current) {
        object->setValue_forKeyPath(editable.get(), fChildrenKeyPath.get());
        // Read back to find out whether the object accepted the new array. A setter that ignores
        // it leaves other objects there, and the caller must then not count the edit as done.
        QOObject* stored = object->valueForKeyPath(fChildrenKeyPath.get());
        if (!stored || !stored->isKindOfClass(QOArray::Class()) ||
            !SameObjects(static_cast<QOArray*>(stored), editable.get())) {
            QOLogError(Log(), "Tree controller: the children at \"" + fChildrenKeyPath->utf8() +
                                  "\" cannot be set; they were left alone");
            return false;
        }
    }
    return true;
}

bool QOTreeController::isInTree(const QOTreeNode* node) const {
    if (!node) return false;
    // Climbs to the topmost ancestor, which must be the present root. A removed node fails because
    // the chain above it is cut, and the root itself does not count as in the tree.
    const QOTreeNode* n = node;
    while (n->fParent)
        n = n->fParent;
    return n == fRoot.get() && node != fRoot.get();
}

// Carries out one change in fixed steps: store the new values, read the affected levels again,
// replace the root if the arrangement changed, work out the selection, and send the closing
// notifications. The selection step depends on the parent links and indexes that the arrangement
// step leaves behind.
void QOTreeController::apply(Change& c) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    // Observers run during the notifications and may release the controller, so it holds itself
    // until the end.
    QOStrong<QOTreeController> keep(this);
    // The old root is needed after fRoot is replaced: its child array is carried over when the top
    // level was not read again.
    QOStrong<QOTreeNode> oldRoot = fRoot;

    // Each part is compared with the present value, so setting an equal value sends no
    // notification for that key.
    const bool descriptorsChanged =
        c.setDescriptors && !SameObjects(c.descriptors.get(), fSortDescriptors.get());
    const bool childrenPathChanged =
        c.setChildrenKeyPath && !SameKeyPath(c.childrenKeyPath.get(), fChildrenKeyPath.get());
    const bool leafPathChanged = c.setLeafKeyPath && !SameKeyPath(c.leafKeyPath.get(), fLeafKeyPath.get());
    const bool contentChanged = c.editContent || (c.setContent && c.content.get() != fContent.get());
    // The opening notifications go out while the fields still hold the old values, and the
    // matching closing ones wait until the end of the method.
    if (descriptorsChanged) {
        willChangeValueForKey(QOSTR("sortDescriptors"));
        fSortDescriptors = c.descriptors;
    }
    if (childrenPathChanged) {
        willChangeValueForKey(QOSTR("childrenKeyPath"));
        fChildrenKeyPath = c.childrenKeyPath;
    }
    if (leafPathChanged) {
        willChangeValueForKey(QOSTR("leafKeyPath"));
        fLeafKeyPath = c.leafKeyPath;
    }
    if (contentChanged) {
        willChangeValueForKey(QOSTR("content"));
        ChangeContent(fContent, c.content, c.editContent);
    }

    // The new arrangement: the levels that change are read again below the current root.
    bool changed = false;
    QOStrong<QOArray> topLevel;
    if (c.arrange) {
        const bool keyPaths = childrenPathChanged || leafPathChanged;
        const bool sortAll = c.rearrangeAll || descriptorsChanged;
        if (contentChanged || keyPaths || sortAll || c.refreshRoot) {
            // makeChildNodes() reports no change for a level read for the first time, so an unread
            // top level counts as a change here.
            const bool built = oldRoot->fChildNodes != nullptr;
            bool levelChanged = false;
            topLevel = makeChildNodes(oldRoot.get(), levelChanged);
            changed = levelChanged || !built;
        }
        // The top level just read, or the one in place if this change does not affect it. It is
        // null if nobody has asked for it yet.
        QOArray* tops = topLevel ? topLevel.get() : oldRoot->fChildNodes.get();
        auto readAgain = [&](QOTreeNode* node) {
            bool levelChanged = false;
            QOStrong<QOArray> children = makeChildNodes(node, levelChanged);
            // An unchanged level keeps its old array, so observers of childNodes hear nothing.
            if (!levelChanged) return;
            node->willChangeValueForKey(QOSTR("childNodes"));
            node->fChildNodes = children;
            node->didChangeValueForKey(QOSTR("childNodes"));
            changed = true;
        };
        if (keyPaths) {
            // The children are read with the new key paths when next asked for.
            if (tops)
                for (QOObject* o : *tops) {
                    // Clearing the children of the top-level nodes is enough: deeper levels hang
                    // from the nodes let go here. Cutting the parent links takes those nodes out
                    // of the tree, so a selection below the top level is lost.
                    auto* n = static_cast<QOTreeNode*>(o);
                    if (!n->fChildNodes) continue;
                    for (QOObject* child : *n->fChildNodes)
                        static_cast<QOTreeNode*>(child)->fParent = nullptr;
                    n->fChildNodes = nullptr;
                    changed = true;
                }
        } else if (sortAll) {
            std::vector<QOTreeNode*> pending;
            if (tops)
                for (QOObject* o : *tops)
                    pending.push_back(static_cast<QOTreeNode*>(o));
            while (!pending.empty()) {
                QOTreeNode* n = pending.back();
                pending.pop_back();
                // An unread level is skipped, as it will be read with the new order when first
                // asked for, and there is nothing below it to visit.
                if (!n->fChildNodes) continue;
                readAgain(n);
                // Goes on with the nodes of the new array, so children that were just dropped are
                // not visited.
                for (QOObject* child : *n->fChildNodes)
                    pending.push_back(static_cast<QOTreeNode*>(child));
            }
        } else {
            // An edited parent is read again if its children were read before and it is still in
            // the tree. fRoot is still the old root here, which is what the parent links lead to
            // at this point.
            for (const QOStrong<QOTreeNode>& parent : c.refresh)
                if (parent->fChildNodes && isInTree(parent.get())) readAgain(parent.get());
        }
    }

    if (changed) {
        willChangeValueForKey(QOSTR("arrangedObjects"));
        // A changed arrangement gets a new root object, while the nodes below it stay the same.
        QOStrong<QOTreeNode> root = makeRoot();
        root->fChildNodes = topLevel ? topLevel : oldRoot->fChildNodes;
        // The top-level nodes must point to the new root before fRoot is replaced, or isInTree()
        // would fail for the whole tree and the selection would be dropped.
        if (root->fChildNodes)
            for (QOObject* o : *root->fChildNodes)
                static_cast<QOTreeNode*>(o)->fParent = root.get();
        fRoot = root;
    }

    // The selection: the nodes asked for, or the selected nodes still in the tree.
    std::vector<QOStrong<QOTreeNode>> selection;
    switch (c.select) {
    case Change::Select::kNodes:
        for (QOStrong<QOTreeNode>& n : c.nodes)
            if (isInTree(n.get())) selection.push_back(n);
        break;
    case Change::Select::kInserted:
        for (Change::Inserted& entry : c.inserted) {
            QOTreeNode* parent = entry.parent ? entry.parent.get() : fRoot.get();
            // The root needs its own test because isInTree() is false for it.
            if (parent != fRoot.get() && !isInTree(parent)) continue;
            // Counts how often each object was inserted, so that no more nodes are selected than
            // were added.
            std::unordered_map<QOObject*, size_t> wanted;
            for (QOObject* o : entry.objects)
                ++wanted[o];
            for (QOObject* o : *parent->childNodes()) {
                auto* n = static_cast<QOTreeNode*>(o);
                auto it = wanted.find(n->fRepresentedObject.get());
                // Skips nodes of other objects, objects whose count is used up, and nodes that
                // were there before. Inserting X next to an older X therefore selects the new
                // node, not the one already shown.
                if (it == wanted.end() || it->second == 0 || entry.before.count(n)) continue;
                --it->second;
                selection.emplace_back(n);
            }
        }
        break;
    case Change::Select::kKeep:
        for (QOStrong<QOTreeNode>& n : fSelection)
            if (isInTree(n.get())) selection.push_back(n);
        break;
    }
    // If the content has no top-level objects the selection stays empty even with the option on.
    if (fAvoidsEmptySelection && selection.empty() && fRoot->childNodes()->count() > 0) {
        QOTreeNode* pick = nullptr;
        if (c.removedAt && c.removedAt->length() > 0) {
            // The node that moved up into the removed place is the first choice: after removing
            // 1.1 from three siblings, the former 1.2 is found at 1.1.
            pick = fRoot->descendantNodeAtIndexPath(c.removedAt.get());
            if (!pick) {
                QOTreeNode* parent =
                    fRoot->descendantNodeAtIndexPath(c.removedAt->indexPathByRemovingLastIndex());
                // No node took the place, so the nearest earlier sibling is chosen, or the parent
                // if no siblings are left. With 1.2 and 1.3 removed from four siblings and 1.3 the
                // selected one, min(3 - 1, 2 - 1) gives 1.1. The second bound matters when earlier
                // siblings went too.
                QOUInteger last = c.removedAt->lastIndex();
                if (parent && last > 0 && parent->childNodes()->count() > 0)
                    pick = NodeAt(parent->childNodes(),
                                  std::min<QOUInteger>(last - 1, parent->childNodes()->count() - 1));
                else if (parent && parent != fRoot.get())
                    pick = parent;
            }
        }
        // Without a removed place to go by, or a node near it, the first top-level node is
        // selected.
        if (!pick) pick = NodeAt(fRoot->childNodes(), 0);
        selection.emplace_back(pick);
    }

    // Ascending by index path, each node once.
    std::vector<std::pair<QOStrong<QOIndexPath>, QOStrong<QOTreeNode>>> byPath;
    // The same node can be asked for twice, for example by two equal index paths.
    std::unordered_set<QOTreeNode*> seen;
    for (QOStrong<QOTreeNode>& n : selection)
        if (seen.insert(n.get()).second) byPath.emplace_back(n->indexPath(), n);
    // The paths are taken after the arrangement is final, so they show where the nodes are now.
    // selectionIndexPath() relies on this order to return the lowest one.
    std::stable_sort(byPath.begin(), byPath.end(), [](const auto& a, const auto& b) {
        return a.first->compare(b.first.get()) == QOOrderedAscending;
    });
    selection.clear();
    QOMutableArray* paths = QOMutableArray::arrayWithCapacity(byPath.size());
    for (auto& [path, node] : byPath) {
        paths->addObject(path.get());
        selection.push_back(node);
    }
    // Paths and nodes are compared separately because one can change without the other. Sorting
    // can move a selected node to another path, and after a removal a different node can be
    // selected at the same path.
    const bool pathsChanged = !paths->isEqualToArray(fSelectionIndexPaths.get());
    const bool nodesChanged = selection.size() != fSelection.size() ||
                              !std::equal(selection.begin(), selection.end(), fSelection.begin(),
                                          [](const auto& a, const auto& b) { return a.get() == b.get(); });
    if (pathsChanged) willChangeValueForKey(QOSTR("selectionIndexPaths"));
    if (nodesChanged) {
        willChangeValueForKey(QOSTR("selectedObjects"));
        willChangeValueForKey(QOSTR("selectedNodes"));
    }
    fSelection = std::move(selection);
    fSelectionIndexPaths = static_cast<QOArray*>(paths->copy()->autorelease());

    // The closing notifications start after the arrangement and the selection are both stored, so
    // an observer that reads one key from within another's notification finds them in agreement.
    if (descriptorsChanged) didChangeValueForKey(QOSTR("sortDescriptors"));
    if (childrenPathChanged) didChangeValueForKey(QOSTR("childrenKeyPath"));
    if (leafPathChanged) didChangeValueForKey(QOSTR("leafKeyPath"));
    if (contentChanged) didChangeValueForKey(QOSTR("content"));
    if (changed) didChangeValueForKey(QOSTR("arrangedObjects"));
    if (pathsChanged) didChangeValueForKey(QOSTR("selectionIndexPaths"));
    if (nodesChanged) {
        didChangeValueForKey(QOSTR("selectedObjects"));
        didChangeValueForKey(QOSTR("selectedNodes"));
    }
}

// ---------------------------------------------------------------------------------------------
// Content and arrangement

void QOTreeController::setContent(QOObject* content) {
    Change c;
    c.setContent = true;
    c.content = content;
    c.refreshRoot = true; // the same array again may hold other objects now
    apply(c);
}

void QOTreeController::setChildrenKeyPath(QOString* keyPath) {
    Change c;
    c.setChildrenKeyPath = true;
    c.childrenKeyPath = CopyOf(keyPath);
    apply(c);
}

void QOTreeController::setLeafKeyPath(QOString* keyPath) {
    Change c;
    c.setLeafKeyPath = true;
    c.leafKeyPath = CopyOf(keyPath);
    apply(c);
}

void QOTreeController::setSortDescriptors(QOArray* sortDescriptors) {
    Change c;
    c.setDescriptors = true;
    // Null becomes an empty array, the same value the init methods start with, so fSortDescriptors
    // stays non-null.
    c.descriptors = sortDescriptors ? sortDescriptors : QOArray::array();
    apply(c);
}

void QOTreeController::rearrangeObjects() {
    Change c;
    // Reads the content and the levels made so far again, which picks up arrays and sort values
    // that changed without the controller being told.
    c.rearrangeAll = true;
    apply(c);
}

void QOTreeController::prepareContent() {
    PrepareEmptyContent(this);
}

// ---------------------------------------------------------------------------------------------
// Adding and removing

void QOTreeController::addObject(QOObject* object) {
    if (!object) return;
    // The index one past the last top-level node appends the object; asking for the count reads
    // the top level if needed.
    QOUInteger end = fRoot->childNodes()->count();
    insertObject_atArrangedObjectIndexPath(object, QOIndexPath::indexPathWithIndex(end));
}

void QOTreeController::insertObject_atArrangedObjectIndexPath(QOObject* object, QOIndexPath* indexPath) {
    if (!object || !indexPath) return;
    insertObjects_atArrangedObjectIndexPaths(QOArray::arrayWithObject(object),
                                             QOArray::arrayWithObject(indexPath));
}

void QOTreeController::insertObjects_atArrangedObjectIndexPaths(QOArray* objects, QOArray* indexPaths) {
    if (!objects || !indexPaths || objects->count() == 0) return;
    // Objects and paths are matched by position, so different counts leave no way to pair them.
    if (objects->count() != indexPaths->count()) {
        QOLogError(Log(), "Tree controller: " + std::to_string(objects->count()) + " objects to insert at " +
                              std::to_string(indexPaths->count()) + " index paths; nothing was inserted");
        return;
    }
    // The insertions under each parent, by the parent's path, in increasing order of the index.
    std::map<std::vector<QOUInteger>, std::vector<std::pair<QOUInteger, QOObject*>>> byParent;
    for (QOUInteger i = 0; i < objects->count(); ++i) {
        QOObject* p = indexPaths->objectAtIndex(i);
        if (!p->isKindOfClass(QOIndexPath::Class()) || static_cast<QOIndexPath*>(p)->length() == 0) {
            QOLogError(Log(), "Tree controller: an insertion without an index path was skipped");
            continue;
        }
        // The last index is the place among the siblings and the rest is the parent's path. Paths
        // 0.2, 1 and 0.0 give the top level one entry at 1, and the node at 0 two entries, sorted
        // to 0 and 2.
        std::vector<QOUInteger> path = static_cast<QOIndexPath*>(p)->indexes();
        QOUInteger index = path.back();
        path.pop_back();
        byParent[path].emplace_back(index, objects->objectAtIndex(i));
    }
    Change c;
    std::vector<std::pair<QOStrong<QOTreeNode>, std::vector<std::pair<QOUInteger, QOObject*>>>> groups;
    for (auto& [path, items] : byParent) {
        // A stable sort keeps objects given for the same index in the order they were passed.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QOTreeNode* parent = path.empty()
                                 ? fRoot.get()
                                 : fRoot->descendantNodeAtIndexPath(
                                       QOIndexPath::indexPathWithIndexes_length(path.data(), path.size()));
        if (!parent) {
            QOLogError(Log(), "Tree controller: an insertion under a node that does not exist was skipped");
            continue;
        }
        // The parents are found and held before the first edit, so the paths are resolved against
        // one arrangement.
        groups.emplace_back(parent, std::move(items));
    }
    for (auto& group : groups) {
        auto& parent = group.first;
        auto& items = group.second;
        QOArray* children = parent->childNodes();
        std::vector<QOObject*> arranged;
        for (QOObject* n : *children)
            arranged.push_back(static_cast<QOTreeNode*>(n)->representedObject());
        // For the top level this runs later, inside apply(), when the locals of this loop are
        // gone. So arranged is captured by copy, while items refers into groups, which lives until
        // the method returns.
        auto edit = [arranged, &items](QOMutableArray* collection) {
            InsertAtArrangedIndexes(collection, arranged, items);
        };
        Change::Inserted entry;
        for (QOObject* n : *children)
            entry.before.insert(static_cast<QOTreeNode*>(n));
        for (auto& item : items)
            entry.objects.push_back(item.second);
        if (parent->fIsRoot) {
            // The content array is edited inside apply(), between the notifications for "content".
            // entry.parent stays null, because apply() may replace the root and then looks up the
            // new one.
            c.editContent = edit;
        } else {
            // A refused edit drops this group from the refresh and from the selection; the other
            // groups go on.
            if (!editChildren(parent.get(), edit)) continue;
            c.refresh.push_back(parent);
            entry.parent = parent;
        }
        c.inserted.push_back(std::move(entry));
    }
    if (fSelectsInsertedObjects) c.select = Change::Select::kInserted;
    apply(c);
}

void QOTreeController::removeObjectAtArrangedObjectIndexPath(QOIndexPath* indexPath) {
    if (!indexPath) return;
    removeObjectsAtArrangedObjectIndexPaths(QOArray::arrayWithObject(indexPath));
}

void QOTreeController::removeObjectsAtArrangedObjectIndexPaths(QOArray* indexPaths) {
    if (!indexPaths) return;
    std::unordered_set<QOTreeNode*> gone;
    std::vector<QOStrong<QOTreeNode>> nodes;
    for (QOObject* p : *indexPaths) {
        // An empty path would name the root, which cannot be removed.
        if (!p->isKindOfClass(QOIndexPath::Class()) || static_cast<QOIndexPath*>(p)->length() == 0) continue;
        QOTreeNode* n = fRoot->descendantNodeAtIndexPath(static_cast<QOIndexPath*>(p));
        // The set makes a repeated path count once.
        if (n && gone.insert(n).second) nodes.emplace_back(n);
    }
    // A node inside another removed node goes with it.
    auto insideGone = [&](const QOTreeNode* n) {
        for (const QOTreeNode* a = n->fParent; a; a = a->fParent)
            if (gone.count(const_cast<QOTreeNode*>(a))) return true;
        return false;
    };
    std::map<QOTreeNode*, std::unordered_map<QOObject*, size_t>> byParent;
    std::vector<QOStrong<QOIndexPath>> removedPaths;
    for (const QOStrong<QOTreeNode>& n : nodes) {
        // With 0 and 0.1 both given, removing 0 is enough, and the array of the object at 0 is
        // left unedited.
        if (insideGone(n.get())) continue;
        // Counts removals by object under each parent: two nodes for the same object give a count
        // of 2.
        ++byParent[n->fParent][n->fRepresentedObject.get()];
        removedPaths.emplace_back(n->indexPath());
    }
    if (byParent.empty()) return;

    Change c;
    // The first removed path that holds a selected node, for avoidsEmptySelection.
    std::sort(removedPaths.begin(), removedPaths.end(),
              [](const auto& a, const auto& b) { return a->compare(b.get()) == QOOrderedAscending; });
    for (const QOStrong<QOIndexPath>& path : removedPaths) {
        // Done before the edits, while the paths still lead to the nodes being removed and the
        // selected nodes still have their parents.
        QOTreeNode* removed = fRoot->descendantNodeAtIndexPath(path.get());
        bool holdsSelection =
            std::any_of(fSelection.begin(), fSelection.end(), [&](const QOStrong<QOTreeNode>& s) {
                // Starts at the selected node itself, so it matches both a selected node that is
                // removed and one somewhere below it.
                for (const QOTreeNode* a = s.get(); a; a = a->fParent)
                    if (a == removed) return true;
                return false;
            });
        if (holdsSelection) {
            c.removedAt = path;
            break;
        }
    }
    for (auto& [parent, objects] : byParent) {
        // Works by object and count because the collection's order can differ from the sorted
        // order the index paths refer to. The counts are a copy, since they are used up while the
        // edit runs.
        auto edit = [counts = objects](QOMutableArray* collection) mutable {
            // The indexes are collected first and removed together; removing inside the loop would
            // shift the items still to be looked at.
            QOMutableIndexSet* at = QOMutableIndexSet::indexSet();
            for (QOUInteger i = 0; i < collection->count(); ++i) {
                auto it = counts.find(collection->objectAtIndex(i));
                if (it != counts.end() && it->second > 0) {
                    --it->second;
                    at->addIndex(i);
                }
            }
            collection->removeObjectsAtIndexes(at);
        };
        if (parent->fIsRoot) {
            // The top level goes through the content edit in apply(), while other parents are
            // edited right away and listed for a new read if that worked.
            c.editContent = edit;
        } else if (editChildren(parent, edit)) {
            c.refresh.emplace_back(parent);
        }
    }
    apply(c);
}

// ---------------------------------------------------------------------------------------------
// Selection

QOArray* QOTreeController::selectionIndexPaths() const {
    return fSelectionIndexPaths.get();
}

bool QOTreeController::setSelectionIndexPaths(QOArray* indexPaths) {
    // Held because apply() replaces the field, and the result is true when the stored paths differ
    // from these.
    QOStrong<QOArray> before = fSelectionIndexPaths;
    Change c;
    // The arrangement is left as it is, so the nodes found below stay valid for apply().
    c.arrange = false;
    c.select = Change::Select::kNodes;
    // Paths that lead to no node, and the empty path, are dropped. If nothing is left and
    // avoidsEmptySelection is on, apply() selects a node itself.
    if (indexPaths)
        for (QOObject* p : *indexPaths)
            if (p->isKindOfClass(QOIndexPath::Class()))
                if (QOTreeNode* n = fRoot->descendantNodeAtIndexPath(static_cast<QOIndexPath*>(p)))
                    if (n != fRoot.get()) c.nodes.emplace_back(n);
    apply(c);
    return !fSelectionIndexPaths->isEqualToArray(before.get());
}

QOIndexPath* QOTreeController::selectionIndexPath() const {
    // The paths are in ascending order, so this is the topmost selected node, not the one selected
    // last.
    return static_cast<QOIndexPath*>(fSelectionIndexPaths->firstObject());
}

bool QOTreeController::setSelectionIndexPath(QOIndexPath* indexPath) {
    return setSelectionIndexPaths(indexPath ? QOArray::arrayWithObject(indexPath) : QOArray::array());
}

bool QOTreeController::addSelectionIndexPaths(QOArray* indexPaths) {
    // Paths that are already selected may appear twice in the combined array; apply() keeps each
    // node once.
    return setSelectionIndexPaths(fSelectionIndexPaths->arrayByAddingObjectsFromArray(indexPaths));
}

bool QOTreeController::removeSelectionIndexPaths(QOArray* indexPaths) {
    // Works on a copy, so the stored array is still the old value when setSelectionIndexPaths()
    // compares with it.
    QOMutableArray* kept = static_cast<QOMutableArray*>(fSelectionIndexPaths->mutableCopy()->autorelease());
    if (indexPaths)
        for (QOObject* p : *indexPaths)
            kept->removeObject(p);
    return setSelectionIndexPaths(kept);
}

QOArray* QOTreeController::selectedObjects() const {
    QOMutableArray* out = QOMutableArray::arrayWithCapacity(fSelection.size());
    // Nodes without a represented object are left out, so this array can be shorter than
    // selectedNodes().
    for (const QOStrong<QOTreeNode>& n : fSelection)
        if (n->representedObject()) out->addObject(n->representedObject());
    return out;
}

QOArray* QOTreeController::selectedNodes() const {
    QOMutableArray* out = QOMutableArray::arrayWithCapacity(fSelection.size());
    for (const QOStrong<QOTreeNode>& n : fSelection)
        out->addObject(n.get());
    return out;
}

void QOTreeController::setAvoidsEmptySelection(bool flag) {
    if (flag == fAvoidsEmptySelection) return;
    QOChangeValueForKey(this, QOSTR("avoidsEmptySelection"), [&] { fAvoidsEmptySelection = flag; });
    // Turning the option on with nothing selected runs apply() with the selection kept, and its
    // last resort selects the first top-level node. Turning it off leaves the selection alone.
    if (flag && fSelection.empty()) {
        Change c;
        c.arrange = false;
        apply(c);
    }
}
