// The tree controller: content objects with children, shown through tree nodes.
//
// - "content" is the array of top-level objects (any other object is the one top-level object).
//   An object's children are the array at its "childrenKeyPath"; with a "leafKeyPath", an
//   object whose value there is true is a leaf and its children are not read. Without a children
//   key path every object is a leaf. Both key paths are null until set in code or by an
//   interface file (QOCoder keys "childrenKeyPath" and "leafKeyPath").
// - "arrangedObjects" is a root QOTreeNode (no represented object) whose child nodes are the
//   top-level nodes; every node stands for one object (its representedObject), and its child
//   nodes for the object's children, sorted at every level by "sortDescriptors" (read on the
//   represented objects). Child nodes are made when first asked for, so a large tree costs only
//   what is looked at. Each change of the arrangement makes a new root node (the nodes below it
//   are kept), so a view bound to "arrangedObjects" always sees a new object and reloads; a
//   node stays the same object as long as its object stays among the children of the same
//   parent, so views that keep nodes (expanded items) find them again. A node whose children are
//   read again announces "childNodes".
// - A node answers the keys it does not have itself from its represented object, so a column
//   bound to "arrangedObjects.data.name" reads each row's "data.name" through its node.
// - "selectionIndexPaths" are the QOIndexPath of the selected nodes (ascending); the selected
//   nodes stay selected across rearranging; paths that lead to no node are dropped.
//   Avoiding an empty selection and selecting inserted objects are off by default.
// - The controller does not observe the children arrays: after the objects' children change
//   without going through the controller, rearrangeObjects reads them again (a node whose object
//   is still a child keeps its identity).
//
// Changes are announced as by the array controller: content, arrangedObjects,
// selectionIndexPaths (with selectionIndexPath), selectedObjects and selectedNodes, each once and
// only when it changed. Bindings: "content", "sortDescriptors" and "selectionIndexPaths" are
// editable.
//
// QOCoder keys (initWithCoder): those of QOObjectController, plus "childrenKeyPath",
// "leafKeyPath" (strings), "sortDescriptors" (an array), "avoidsEmptySelection" and
// "selectsInsertedObjects" (booleans).
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOObjectController.h"

#include <functional>
#include <vector>

class QOIndexPath;
class QOMutableArray;
class QOString;
class QOTreeController;

class QOTreeNode : public QOObject {
    QO_CLASS(QOTreeNode, QOObject)
public:
    QOTreeNode();
    // A node of its own (outside any controller): it has no child nodes.
    static QOTreeNode* treeNodeWithRepresentedObject(QOObject* object);
    QOTreeNode* initWithRepresentedObject(QOObject* object);

    // Observable (read-only) "representedObject", "childNodes" (never null), "isLeaf",
    // "indexPath" and "parentNode".
    QOObject* representedObject() const { return fRepresentedObject.get(); }
    QOArray* childNodes() const;
    bool isLeaf() const;
    // The path from the root node (the empty path for the root itself).
    QOIndexPath* indexPath() const;
    // The parent; null for the root and for a node taken out of its tree.
    QOTreeNode* parentNode() const { return fParent; }
    // The node at a path below this one, or null.
    QOTreeNode* descendantNodeAtIndexPath(QOIndexPath* indexPath) const;

    // Keys a node does not answer itself are read on (and written to) its represented object.
    QOObject* valueForUndefinedKey(const QOString* key) const override;
    void setValue_forUndefinedKey(QOObject* value, const QOString* key) override;

protected:
    ~QOTreeNode() override;

private:
    friend class QOTreeController;
    QOStrong<QOObject> fRepresentedObject;
    QOTreeNode* fParent = nullptr;         // back-pointer: the parent holds its children
    QOWeak<QOTreeController> fController;  // the controller whose tree this node belongs to
    mutable QOStrong<QOArray> fChildNodes; // null until first asked for
    mutable QOUInteger fIndex = 0;         // the position among the parent's child nodes
    bool fIsRoot = false;
};

class QOTreeController : public QOObjectController {
    QO_CLASS(QOTreeController, QOObjectController)
public:
    QOTreeController();
    QOTreeController* init() { return initWithContent(nullptr); }
    QOTreeController* initWithContent(QOObject* content) override;
    QOTreeController* initWithCoder(QOCoder* coder) override;

    // -- Content and arrangement.
    void setContent(QOObject* content) override;
    // The root node (never null).
    QOTreeNode* arrangedObjects() const override { return fRoot.get(); }
    // Observable "childrenKeyPath" and "leafKeyPath" (null: none). Changing one reads every
    // object's children again when next asked for (the top-level nodes stay; the selection keeps
    // only top-level nodes).
    QOString* childrenKeyPath() const { return fChildrenKeyPath.get(); }
    void setChildrenKeyPath(QOString* keyPath);
    QOString* leafKeyPath() const { return fLeafKeyPath.get(); }
    void setLeafKeyPath(QOString* keyPath);
    // Observable "sortDescriptors" (never null): sort every level.
    QOArray* sortDescriptors() const { return fSortDescriptors.get(); }
    void setSortDescriptors(QOArray* sortDescriptors);
    // Reads the children of every node made so far again and sorts every level.
    virtual void rearrangeObjects();
    // Prepares an empty mutable content array when there is no content.
    void prepareContent() override;

    // -- Adding and removing. An object is put into its parent's children array (the content for
    // the top level): edited in place when it is mutable, otherwise replaced by an edited copy
    // set at the children key path. A parent whose children cannot be set is left alone and an
    // error is logged.
    // Appends a top-level object.
    virtual void addObject(QOObject* object);
    // Puts the object among the children of the node at the path without its last index, just
    // before the object arranged at the last index (at the end past the last child).
    virtual void insertObject_atArrangedObjectIndexPath(QOObject* object, QOIndexPath* indexPath);
    virtual void insertObjects_atArrangedObjectIndexPaths(QOArray* objects, QOArray* indexPaths);
    // Removes the objects of the nodes at the paths (paths that lead to no node are skipped).
    virtual void removeObjectAtArrangedObjectIndexPath(QOIndexPath* indexPath);
    virtual void removeObjectsAtArrangedObjectIndexPaths(QOArray* indexPaths);

    // -- Selection.
    // Observable "selectionIndexPaths": an array of QOIndexPath, ascending (never null). Setting
    // answers whether the selection changed.
    QOArray* selectionIndexPaths() const;
    virtual bool setSelectionIndexPaths(QOArray* indexPaths);
    // Observable "selectionIndexPath": the first selected path, or null.
    QOIndexPath* selectionIndexPath() const;
    bool setSelectionIndexPath(QOIndexPath* indexPath);
    bool addSelectionIndexPaths(QOArray* indexPaths);
    bool removeSelectionIndexPaths(QOArray* indexPaths);
    // Observable "selectedObjects" (the represented objects) and "selectedNodes", in the order
    // of the selection.
    QOArray* selectedObjects() const override;
    QOArray* selectedNodes() const;

    // With avoidsEmptySelection, a selection that would become empty while there are top-level
    // nodes selects one instead: after a removal the node now at the first removed selected path,
    // else its previous sibling, else its parent; otherwise the first top-level node.
    bool avoidsEmptySelection() const { return fAvoidsEmptySelection; }
    void setAvoidsEmptySelection(bool flag);
    bool selectsInsertedObjects() const { return fSelectsInsertedObjects; }
    void setSelectsInsertedObjects(bool flag) { fSelectsInsertedObjects = flag; }

protected:
    ~QOTreeController() override;

private:
    friend class QOTreeNode;
    struct Change;
    // The objects whose nodes are the node's children (the content for the root); none for a
    // leaf or without a children key path.
    QOArray* childObjectsOf(const QOTreeNode* node) const;
    bool isLeafObject(QOObject* object) const;
    // The child nodes of `node` for its objects now, reusing its current child nodes where the
    // object is the same, sorted; `changed` is set when they differ from the current ones.
    // Nodes that are no longer children are taken out of the tree.
    QOArray* makeChildNodes(QOTreeNode* node, bool& changed) const;
    // The children array of a parent (the content for the root), made editable: edited in place,
    // or replaced by an edited copy. False when it cannot be set.
    bool editChildren(QOTreeNode* parent, const std::function<void(QOMutableArray*)>& edit);
    bool isInTree(const QOTreeNode* node) const;
    QOStrong<QOTreeNode> makeRoot();
    void apply(Change& change);

    QOStrong<QOTreeNode> fRoot;
    QOStrong<QOString> fChildrenKeyPath;
    QOStrong<QOString> fLeafKeyPath;
    QOStrong<QOArray> fSortDescriptors;
    std::vector<QOStrong<QOTreeNode>> fSelection; // the selected nodes, ascending by index path
    QOStrong<QOArray> fSelectionIndexPaths;       // their paths
    bool fAvoidsEmptySelection = false;
    bool fSelectsInsertedObjects = false;
};
