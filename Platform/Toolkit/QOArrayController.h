// The array controller: a list of content objects, arranged by sort descriptors, with a
// selection that follows the objects.
//
// - "content" is an array (any other object counts as a one-object array, none as an empty one).
//   The controller edits a mutable content array in place (add, insert, remove), so a model that
//   hands it its own mutable array sees the edits; an immutable one is replaced by an edited copy.
// - "arrangedObjects" is the content sorted stably by "sortDescriptors" (QOSortDescriptor),
//   recomputed whenever either changes and by rearrangeObjects. With
//   automaticallyRearrangesObjects the controller also observes every content object's sort keys
//   and rearranges when one announces a change.
// - "selectionIndexes" are positions in arrangedObjects. The selected objects stay selected when
//   the objects are rearranged or the content changes (an object no longer there leaves the
//   selection); indexes past the end are dropped. Avoiding an empty selection and selecting
//   inserted objects are off by default, so a list nobody touched has nothing selected.
//
// Each change is announced once per key, all will-changes before the change and the
// did-changes after it in the order sortDescriptors, content, arrangedObjects, selectionIndexes (with
// selectionIndex), selectedObjects, so that a view bound to both hears the new rows before the
// new selection. Keys whose value did not change are not announced. Bindings: "content",
// "sortDescriptors", "selectionIndexes" and "selectedObjects" are editable.
//
// QOCoder keys (initWithCoder): those of QOObjectController, plus "sortDescriptors" (an array),
// "automaticallyRearrangesObjects", "avoidsEmptySelection" and "selectsInsertedObjects" (booleans).
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOObjectController.h"

#include <vector>

class QOIndexSet;
class QOArrayControllerKeyObserver;

class QOArrayController : public QOObjectController {
    QO_CLASS(QOArrayController, QOObjectController)
public:
    QOArrayController();
    QOArrayController* init() { return initWithContent(nullptr); }
    QOArrayController* initWithContent(QOObject* content) override;
    QOArrayController* initWithCoder(QOCoder* coder) override;

    // -- Content and arrangement.
    void setContent(QOObject* content) override;
    // The arranged objects (never null; an immutable array replaced on each change).
    QOArray* arrangedObjects() const override { return fArranged.get(); }
    // Observable "sortDescriptors": an array of QOSortDescriptor (never null).
    QOArray* sortDescriptors() const { return fSortDescriptors.get(); }
    void setSortDescriptors(QOArray* sortDescriptors);
    // Arranges the content again (after the objects changed without announcing it).
    virtual void rearrangeObjects();
    // The hook that arranges: answers the objects sorted by sortDescriptors (autoreleased).
    virtual QOArray* arrangeObjects(QOArray* objects);
    bool automaticallyRearrangesObjects() const { return fAutomaticallyRearranges; }
    void setAutomaticallyRearrangesObjects(bool flag);
    // Prepares an empty mutable content array when there is no content.
    void prepareContent() override;

    // -- Adding and removing. Each arranges the objects again and keeps the selection (or, with
    // selectsInsertedObjects, selects what was added).
    virtual void addObject(QOObject* object);
    virtual void addObjects(QOArray* objects);
    // Puts the object into the content just before the content object now arranged at the index
    // (at the end for the count), so that without sort descriptors it is arranged at that index.
    // An index past the count appends.
    virtual void insertObject_atArrangedObjectIndex(QOObject* object, QOUInteger index);
    // The same for several objects, each at its index in increasing order of the indexes; the
    // counts must agree (otherwise nothing happens and an error is logged).
    virtual void insertObjects_atArrangedObjectIndexes(QOArray* objects, QOIndexSet* indexes);
    // Removes every content object equal to the object (or to one of the objects).
    virtual void removeObject(QOObject* object);
    virtual void removeObjects(QOArray* objects);
    // Removes the arranged objects at the indexes (indexes past the end are skipped).
    virtual void removeObjectAtArrangedObjectIndex(QOUInteger index);
    virtual void removeObjectsAtArrangedObjectIndexes(QOIndexSet* indexes);
    // Replaces objects of the content by new ones:
    // - no new objects: the old objects are removed;
    // - as many old objects as the content holds: the content becomes the new objects;
    // - otherwise each old object's position in the content (by equality; each position once,
    //   objects not found are skipped) takes the next new object. When the positions found and
    //   the new objects differ in number, the content is left as it was and an error is logged.
    virtual void replaceObjects_withObjects(QOArray* oldObjects, QOArray* newObjects);
    void replaceObject_withObject(QOObject* oldObject, QOObject* newObject);

    // -- Selection.
    // Observable "selectionIndexes" (never null). Setting answers whether the selection changed;
    // indexes at or past the count of arranged objects are dropped.
    QOIndexSet* selectionIndexes() const { return fSelection.get(); }
    virtual bool setSelectionIndexes(QOIndexSet* indexes);
    // Observable "selectionIndex": the first selected index, or QOIndexSet::kNotFound.
    QOUInteger selectionIndex() const;
    bool setSelectionIndex(QOUInteger index);
    bool addSelectionIndexes(QOIndexSet* indexes);
    bool removeSelectionIndexes(QOIndexSet* indexes);
    // Observable "selectedObjects": the selected arranged objects, in arranged order. Setting
    // selects the arranged objects equal to the given ones.
    QOArray* selectedObjects() const override;
    bool setSelectedObjects(QOArray* objects);
    bool addSelectedObjects(QOArray* objects);
    bool removeSelectedObjects(QOArray* objects);

    // With avoidsEmptySelection, a selection that would become empty while there are arranged
    // objects selects one instead: after a removal the object now at the first removed selected
    // position (or the last one), otherwise the first.
    bool avoidsEmptySelection() const { return fAvoidsEmptySelection; }
    void setAvoidsEmptySelection(bool flag);
    // With selectsInsertedObjects, added and inserted objects become the selection.
    bool selectsInsertedObjects() const { return fSelectsInsertedObjects; }
    void setSelectsInsertedObjects(bool flag) { fSelectsInsertedObjects = flag; }

protected:
    ~QOArrayController() override;
    void dealloc() override;

private:
    struct Update;
    // The content as an array (never null).
    QOArray* contentArray() const;
    // Applies a change: new sort descriptors or content (or an edit of the content), a new
    // arrangement, a selection; announces what changed.
    void update(Update& change);
    // The positions in `arranged` of `objects` (identical objects first, then equal ones; each
    // position once).
    QOIndexSet* indexesOfObjects(QOArray* arranged, const std::vector<QOObject*>& objects) const;
    // Observes the content objects' sort keys while automaticallyRearrangesObjects is on.
    void updateKeyObservation();
    void stopKeyObservation();

    QOStrong<QOArray> fArranged;
    QOStrong<QOArray> fSortDescriptors;
    QOStrong<QOIndexSet> fSelection;
    QOStrong<QOArray> fSelectedObjects; // fSelection's objects in fArranged
    bool fAutomaticallyRearranges = false;
    bool fAvoidsEmptySelection = false;
    bool fSelectsInsertedObjects = false;
    QOStrong<QOArrayControllerKeyObserver> fKeyObserver;
    std::vector<QOStrong<QOObject>> fObservedObjects;  // each content object once
    std::vector<QOStrong<QOString>> fObservedKeyPaths; // the sort keys observed on each
};
