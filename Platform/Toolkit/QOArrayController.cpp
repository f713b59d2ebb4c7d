/*
 * Keeps a sorted arrangement of a content array and a selection within it, and announces changes
 * to both through key-value observing. Setters and edit methods describe their change in an Update
 * and hand it to update(), which changes descriptors and content first, then the arrangement, then
 * the selection, since selection indexes only have meaning against the new arrangement. Index
 * parameters count positions in fArranged, while edits act on the content, whose order may differ,
 * so removals go by way of the objects. With automatic rearranging on, a key observer registered
 * on the content objects calls rearrangeObjects() when a sort key's value changes.
 */
#include "Platform/Toolkit/QOArrayController.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOControllersPrivate.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

// Hears the sort keys of the content objects and rearranges.
class QOArrayControllerKeyObserver final : public QOObject {
    QO_CLASS(QOArrayControllerKeyObserver, QOObject)
public:
    // Weak, because the controller holds this observer strongly; a strong reference back would
    // keep both alive for good.
    QOWeak<QOArrayController> fController;
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        // The key and object that changed don't matter, as the whole content is arranged again.
        // The locked reference keeps the controller alive during the call.
        if (QOStrong<QOArrayController> controller = fController.lock()) controller->rearrangeObjects();
    }
};

QO_DEFINE_CLASS(QOArrayControllerKeyObserver, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOArrayController, QOObjectController)
QO_METHOD(rearrangeObjects, "rearrangeObjects")
QO_METHOD(addObject, "addObject:")
QO_METHOD(addObjects, "addObjects:")
QO_METHOD(removeObject, "removeObject:")
QO_METHOD(removeObjects, "removeObjects:")
QO_METHOD(insertObject_atArrangedObjectIndex, "insertObject:atArrangedObjectIndex:")
QO_METHOD(removeObjectAtArrangedObjectIndex, "removeObjectAtArrangedObjectIndex:")
QO_METHOD(removeObjectsAtArrangedObjectIndexes, "removeObjectsAtArrangedObjectIndexes:")
QO_PROPERTY("sortDescriptors", sortDescriptors, setSortDescriptors)
QO_PROPERTY("selectionIndexes", selectionIndexes, setSelectionIndexes)
QO_PROPERTY("selectionIndex", selectionIndex, setSelectionIndex)
QO_PROPERTY("selectedObjects", selectedObjects, setSelectedObjects)
QO_PROPERTY("automaticallyRearrangesObjects", automaticallyRearrangesObjects,
            setAutomaticallyRearrangesObjects)
QO_PROPERTY("avoidsEmptySelection", avoidsEmptySelection, setAvoidsEmptySelection)
QO_PROPERTY("selectsInsertedObjects", selectsInsertedObjects, setSelectsInsertedObjects)
QO_DEPENDS_ON("selectionIndex", "selectionIndexes")
QO_EDITABLE_BINDING("sortDescriptors")
QO_EDITABLE_BINDING("selectionIndexes")
QO_EDITABLE_BINDING("selectedObjects")
QO_END_CLASS

using namespace qo_controllers;

namespace {

struct EqualHash {
    // Goes with EqualTo: objects that are equal by isEqual must answer the same hash, or the
    // lookups in removeObjects() and indexesOfObjects() miss them.
    size_t operator()(QOObject* o) const { return o->hash(); }
};
struct EqualTo {
    bool operator()(QOObject* a, QOObject* b) const { return a == b || a->isEqual(b); }
};

QOArray* EmptyArray() {
    return QOArray::array();
}

} // namespace

// One change of the controller, applied by update().
struct QOArrayController::Update {
    // kKeep follows the selected objects to their new positions, kObjects selects the given
    // objects wherever they end up, and kIndexes takes positions in the new arrangement.
    enum class Select { kKeep, kObjects, kIndexes };

    // The flags setDescriptors and setContent tell "leave as it is" apart from a null value, so
    // that content can be set to null.
    bool setDescriptors = false;
    QOStrong<QOArray> descriptors;
    bool setContent = false;
    QOStrong<QOObject> content;
    // An edit of the content array, run between the announcements of "content".
    std::function<void(QOMutableArray*)> edit;
    bool rearrange = true; // false: the arrangement stays (a change of the selection only)

    Select select = Select::kKeep;
    // Plain pointers: the caller has to keep these objects alive until update() returns.
    std::vector<QOObject*> objects; // kObjects: the objects to select
    QOStrong<QOIndexSet> indexes;   // kIndexes: the indexes to select
    // The first selected arranged position that a removal takes away, for avoidsEmptySelection.
    QOUInteger removedAt = QOIndexSet::kNotFound;
};

QOArrayController::QOArrayController() = default;

// Defined here, where the key observer class held by fKeyObserver is a complete type.
QOArrayController::~QOArrayController() = default;

void QOArrayController::dealloc() {
    // Content objects can outlive the controller, so the registrations are taken off them while
    // fKeyObserver and the observed lists still exist.
    stopKeyObservation();
    QOObjectController::dealloc();
}

// Sets the fields directly and announces nothing. Key observation needs no start here: with no
// sort descriptors there are no key paths to observe.
QOArrayController* QOArrayController::initWithContent(QOObject* content) {
    QOObjectController::initWithContent(content);
    fSortDescriptors = EmptyArray();
    fSelection = QOIndexSet::indexSet();
    fSelectedObjects = EmptyArray();
    fArranged = arrangeObjects(contentArray());
    return this;
}

QOArrayController* QOArrayController::initWithCoder(QOCoder* coder) {
    QOObjectController::initWithCoder(coder);
    fSortDescriptors = EmptyArray();
    fSelection = QOIndexSet::indexSet();
    fSelectedObjects = EmptyArray();
    // Without a coder the descriptors stay empty and the three flags keep their initial values.
    if (coder) {
        QOObject* descriptors = coder->decodeObjectForKey(QOSTR("sortDescriptors"));
        // An archived value of another class is ignored, which leaves the empty array set above.
        if (descriptors && descriptors->isKindOfClass(QOArray::Class()))
            fSortDescriptors = static_cast<QOArray*>(descriptors);
        fAutomaticallyRearranges = coder->decodeBoolForKey(QOSTR("automaticallyRearrangesObjects"));
        fAvoidsEmptySelection = coder->decodeBoolForKey(QOSTR("avoidsEmptySelection"));
        fSelectsInsertedObjects = coder->decodeBoolForKey(QOSTR("selectsInsertedObjects"));
    }
    // Comes after the decoding, because arrangeObjects() sorts by fSortDescriptors and
    // updateKeyObservation() reads both the descriptors and the automatic flag.
    fArranged = arrangeObjects(contentArray());
    updateKeyObservation();
    return this;
}

QOArray* QOArrayController::contentArray() const {
    return AsArray(fContent.get());
}

// ---------------------------------------------------------------------------------------------
// Applying a change

void QOArrayController::update(Update& u) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    // Observers run during the announcements and may release the controller; this reference keeps
    // it alive to the end of the method.
    QOStrong<QOArrayController> keep(this);
    // The objects selected now, for a selection that follows its objects.
    std::vector<QOStrong<QOObject>> selected;
    // Taken before anything changes, and held strongly, since the edit below may remove a selected
    // object from the content that owned it.
    if (u.select == Update::Select::kKeep)
        for (QOObject* o : *fSelectedObjects)
            selected.emplace_back(o);

    const bool descriptorsChanged =
        u.setDescriptors && !SameObjects(u.descriptors.get(), fSortDescriptors.get());
    // An edit counts as a content change even if it ends up altering nothing. Setting the same
    // array object again does not, but it is still arranged anew, so changes made directly to that
    // array show up.
    const bool contentChanged = u.edit || (u.setContent && u.content.get() != fContent.get());
    if (descriptorsChanged) {
        willChangeValueForKey(QOSTR("sortDescriptors"));
        fSortDescriptors = u.descriptors;
    }
    if (contentChanged) {
        willChangeValueForKey(QOSTR("content"));
        ChangeContent(fContent, u.content, u.edit);
    }

    // The old array object is kept when the fresh arrangement holds the same objects. Later steps
    // can therefore compare pointers to learn whether the arrangement changed.
    QOStrong<QOArray> arranged = fArranged;
    if (u.rearrange) {
        QOArray* fresh = arrangeObjects(contentArray());
        if (!fresh) fresh = EmptyArray();
        if (!SameObjects(fresh, fArranged.get())) arranged = fresh;
    }

    QOStrong<QOIndexSet> selection;
    const QOUInteger count = arranged->count();
    if (u.select == Update::Select::kIndexes) {
        QOMutableIndexSet* s = QOMutableIndexSet::indexSet();
        if (u.indexes) {
            s->addIndexes(u.indexes.get());
            // Cuts off positions past the end: with 3 arranged objects, {1, 5} becomes {1}.
            // Without this objectsAtIndexes() below would be asked for positions that don't exist.
            s->removeIndexesInRange({count, static_cast<QOUInteger>(kQONotFound) - count});
        }
        selection = s;
    } else if (u.select == Update::Select::kObjects) {
        selection = indexesOfObjects(arranged.get(), u.objects);
    } else if (selected.empty()) {
        selection = QOIndexSet::indexSet();
    } else if (arranged == fArranged) {
        // Same arrangement, so the indexes still hold. Searching again could move the selection
        // where an object occurs more than once.
        selection = fSelection;
    } else {
        // The objects moved, so their positions are looked up again: with b selected in [a, b, c]
        // and a new order [b, c, a], the selection goes from {1} to {0}. Objects no longer
        // arranged drop out.
        std::vector<QOObject*> objects(selected.begin(), selected.end());
        selection = indexesOfObjects(arranged.get(), objects);
    }
    if (fAvoidsEmptySelection && selection->count() == 0 && count > 0) {
        // After a removal the selection lands on what took the removed object's place, or on the
        // last object. With removedAt 4 and 4 objects left, min(4, 3) selects 3. In other cases
        // the first object is selected.
        QOUInteger index = u.removedAt != QOIndexSet::kNotFound ? std::min(u.removedAt, count - 1) : 0;
        selection = QOIndexSet::indexSetWithIndex(index);
    }

    const bool arrangedChanged = arranged != fArranged;
    const bool selectionChanged = !selection->isEqualToIndexSet(fSelection.get());
    QOStrong<QOArray> selectedObjects = fSelectedObjects;
    // Even with unchanged indexes a new arrangement can put other objects under them, so either
    // change calls for a fresh look. If the objects turn out the same, the old array stays and
    // "selectedObjects" is not announced.
    if (arrangedChanged || selectionChanged) {
        QOArray* objects = arranged->objectsAtIndexes(selection.get());
        if (!SameObjects(objects, fSelectedObjects.get())) selectedObjects = objects;
    }
    const bool selectedChanged = selectedObjects != fSelectedObjects;

    // The three fields change together between the will and did announcements. An observer told of
    // one key thus already reads an arrangement, indexes and selected objects that fit each other.
    if (arrangedChanged) willChangeValueForKey(QOSTR("arrangedObjects"));
    if (selectionChanged) willChangeValueForKey(QOSTR("selectionIndexes"));
    if (selectedChanged) willChangeValueForKey(QOSTR("selectedObjects"));
    fArranged = arranged;
    fSelection = selection;
    fSelectedObjects = selectedObjects;
    if (descriptorsChanged) didChangeValueForKey(QOSTR("sortDescriptors"));
    if (contentChanged) didChangeValueForKey(QOSTR("content"));
    if (arrangedChanged) didChangeValueForKey(QOSTR("arrangedObjects"));
    if (selectionChanged) didChangeValueForKey(QOSTR("selectionIndexes"));
    if (selectedChanged) didChangeValueForKey(QOSTR("selectedObjects"));

    // The objects or keys observed change with the content (also one edited behind the
    // controller's back and rearranged) and with the descriptors.
    if (descriptorsChanged || contentChanged || arrangedChanged) updateKeyObservation();
}

// Finds the positions of the given objects in two passes, by identity and then by equality. Each
// given object claims at most one position, so one listed twice can select two. Nulls and objects
// not found are skipped.
QOIndexSet* QOArrayController::indexesOfObjects(QOArray* arranged,
                                                const std::vector<QOObject*>& objects) const {
    QOMutableIndexSet* out = QOMutableIndexSet::indexSet();
    if (objects.empty() || !arranged) return out;
    // Identical objects first, so that of two equal objects the selected one stays selected.
    std::unordered_map<QOObject*, size_t> identical;
    // Counts how often each object is wanted: asking for x once in [x, x] gives {0}, asking twice
    // gives {0, 1}.
    for (QOObject* o : objects)
        if (o) ++identical[o];
    size_t left = 0;
    for (QOUInteger i = 0; i < arranged->count(); ++i) {
        auto it = identical.find(arranged->objectAtIndex(i));
        if (it != identical.end() && it->second > 0) {
            --it->second;
            out->addIndex(i);
        }
    }
    // Only what the first pass did not place is matched by equality, for instance an object
    // replaced by an equal new instance. Equal objects share one entry, so their counts are added
    // up.
    std::unordered_map<QOObject*, size_t, EqualHash, EqualTo> equal;
    for (auto& [o, n] : identical)
        if (n > 0) {
            equal[o] += n;
            left += n;
        }
    // Stops as soon as nothing is left to place. Positions claimed by identity are passed over, so
    // no index is counted for two objects.
    for (QOUInteger i = 0; left > 0 && i < arranged->count(); ++i) {
        if (out->containsIndex(i)) continue;
        auto it = equal.find(arranged->objectAtIndex(i));
        if (it != equal.end() && it->second > 0) {
            --it->second;
            --left;
            out->addIndex(i);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Content and arrangement

void QOArrayController::setContent(QOObject* content) {
    Update u;
    u.setContent = true;
    u.content = content;
    update(u);
}

void QOArrayController::setSortDescriptors(QOArray* sortDescriptors) {
    Update u;
    u.setDescriptors = true;
    // Null is turned into an empty array, so the field never becomes null here and
    // arrangeObjects() falls back to content order.
    u.descriptors = sortDescriptors ? sortDescriptors : EmptyArray();
    update(u);
}

void QOArrayController::rearrangeObjects() {
    // An empty Update still rearranges and keeps the selection on its objects.
    Update u;
    update(u);
}

// Without descriptors the arrangement is the content order. A mutable array is copied, because
// sharing it would let later content edits alter fArranged unannounced and hide the difference
// update() looks for. An immutable one can be shared.
QOArray* QOArrayController::arrangeObjects(QOArray* objects) {
    if (!objects) return EmptyArray();
    if (fSortDescriptors && fSortDescriptors->count() > 0)
        return objects->sortedArrayUsingDescriptors(fSortDescriptors.get());
    return objects->isMutable() ? static_cast<QOArray*>(objects->copy()->autorelease()) : objects;
}

void QOArrayController::setAutomaticallyRearrangesObjects(bool flag) {
    if (flag == fAutomaticallyRearranges) return;
    QOChangeValueForKey(this, QOSTR("automaticallyRearrangesObjects"),
                        [&] { fAutomaticallyRearranges = flag; });
    // Registers on the content objects when the flag went on and removes the registrations when it
    // went off. The present order is left alone until the next change.
    updateKeyObservation();
}

void QOArrayController::prepareContent() {
    PrepareEmptyContent(this);
}

// ---------------------------------------------------------------------------------------------
// Adding and removing

void QOArrayController::addObject(QOObject* object) {
    if (!object) return;
    addObjects(QOArray::arrayWithObject(object));
}

void QOArrayController::addObjects(QOArray* objects) {
    if (!objects || objects->count() == 0) return;
    Update u;
    u.edit = [&](QOMutableArray* content) { content->addObjectsFromArray(objects); };
    // With the flag on, the new objects replace the selection; otherwise the selection stays on
    // the objects it had.
    if (fSelectsInsertedObjects) {
        u.select = Update::Select::kObjects;
        u.objects = ObjectsOf(objects);
    }
    update(u);
}

void QOArrayController::insertObject_atArrangedObjectIndex(QOObject* object, QOUInteger index) {
    if (!object) return;
    insertObjects_atArrangedObjectIndexes(QOArray::arrayWithObject(object),
                                          QOIndexSet::indexSetWithIndex(index));
}

void QOArrayController::insertObjects_atArrangedObjectIndexes(QOArray* objects, QOIndexSet* indexes) {
    if (!objects || !indexes || objects->count() == 0) return;
    // Objects and indexes are paired one to one below, so unequal counts are refused before
    // anything is touched.
    if (objects->count() != indexes->count()) {
        QOLogError(Log(), "Array controller: " + std::to_string(objects->count()) + " objects to insert at " +
                              std::to_string(indexes->count()) + " indexes; nothing was inserted");
        return;
    }
    Update u;
    std::vector<std::pair<QOUInteger, QOObject*>> items;
    // items.size() is the number of pairs made so far, so indexes {1, 4} with objects [a, b] give
    // (1, a) and (4, b).
    for (QOUInteger index : *indexes)
        items.emplace_back(index, objects->objectAtIndex(items.size()));
    // While the edit runs fArranged is still the arrangement from before the change, which is what
    // the indexes refer to. With sort descriptors set, the objects may then be sorted to other
    // positions.
    u.edit = [&](QOMutableArray* content) { InsertAtArrangedIndexes(content, ObjectsOf(fArranged), items); };
    if (fSelectsInsertedObjects) {
        u.select = Update::Select::kObjects;
        u.objects = ObjectsOf(objects);
    }
    update(u);
}

void QOArrayController::removeObject(QOObject* object) {
    if (!object) return;
    removeObjects(QOArray::arrayWithObject(object));
}

// Removes every content object equal to one of those given, duplicates included. Use
// removeObjectsAtArrangedObjectIndexes() to take out single occurrences.
void QOArrayController::removeObjects(QOArray* objects) {
    if (!objects || objects->count() == 0) return;
    std::unordered_set<QOObject*, EqualHash, EqualTo> gone(objects->objects(),
                                                           objects->objects() + objects->count());
    Update u;
    // Remembers the first selected position that goes away; update() uses it only if the selection
    // would otherwise end up empty.
    for (QOUInteger i : *fSelection)
        if (gone.count(fArranged->objectAtIndex(i))) {
            u.removedAt = i;
            break;
        }
    // The positions are collected first and removed in one call, as removing inside the loop would
    // shift the indexes still to come.
    u.edit = [&](QOMutableArray* content) {
        QOMutableIndexSet* at = QOMutableIndexSet::indexSet();
        for (QOUInteger i = 0; i < content->count(); ++i)
            if (gone.count(content->objectAtIndex(i))) at->addIndex(i);
        content->removeObjectsAtIndexes(at);
    };
    update(u);
}

void QOArrayController::removeObjectAtArrangedObjectIndex(QOUInteger index) {
    removeObjectsAtArrangedObjectIndexes(QOIndexSet::indexSetWithIndex(index));
}

void QOArrayController::removeObjectsAtArrangedObjectIndexes(QOIndexSet* indexes) {
    if (!indexes) return;
    // The arranged objects themselves leave the content (not every object equal to them).
    std::unordered_map<QOObject*, size_t> gone;
    // Counts occurrences, so choosing one of two positions of the same object removes just one of
    // them.
    for (QOUInteger i : *indexes)
        if (QOObject* o = fArranged->objectAtIndex(i)) ++gone[o];
    if (gone.empty()) return;
    Update u;
    for (QOUInteger i : *fSelection)
        if (indexes->containsIndex(i)) {
            u.removedAt = i;
            break;
        }
    u.edit = [&](QOMutableArray* content) {
        QOMutableIndexSet* at = QOMutableIndexSet::indexSet();
        // The first occurrences in content order are taken until the count is used up: for content
        // [x, y, x] and a count of 1 for x, position 0 goes and position 2 stays.
        for (QOUInteger i = 0; i < content->count(); ++i) {
            auto it = gone.find(content->objectAtIndex(i));
            if (it != gone.end() && it->second > 0) {
                --it->second;
                at->addIndex(i);
            }
        }
        content->removeObjectsAtIndexes(at);
    };
    update(u);
}

// An empty or null newObjects means removal. Otherwise the old objects are located in the content
// and overwritten in place, the first found by the first new object and so on.
void QOArrayController::replaceObjects_withObjects(QOArray* oldObjects, QOArray* newObjects) {
    if (!newObjects || newObjects->count() == 0) {
        removeObjects(oldObjects);
        return;
    }
    QOArray* content = contentArray();
    // Only the counts are compared: when as many old objects are given as the content holds,
    // newObjects itself becomes the content, whatever its own length.
    if ((oldObjects ? oldObjects->count() : 0) == content->count()) {
        setContent(newObjects);
        return;
    }
    // Each old object's first position not taken yet, by equality.
    std::vector<QOUInteger> positions;
    // Marks claimed positions, so repeated old objects find separate places: old [a, a] in content
    // [a, b, a] gives 0 and 2.
    std::vector<bool> taken(content->count(), false);
    for (QOObject* old : oldObjects ? *oldObjects : *EmptyArray())
        for (QOUInteger i = 0; i < content->count(); ++i)
            if (!taken[i] && EqualTo()(content->objectAtIndex(i), old)) {
                taken[i] = true;
                positions.push_back(i);
                break;
            }
    // Compares the positions found, not the old objects given, with the new objects, since these
    // are paired by index below.
    if (positions.size() != newObjects->count()) {
        QOLogError(Log(), "Array controller: " + std::to_string(positions.size()) +
                              " objects found to replace by " + std::to_string(newObjects->count()) +
                              " new objects; the content is left as it was");
        return;
    }
    // Works on a copy, because update() sees a content change by the array being a different
    // object. Adopt takes over the reference that mutableCopy() returns.
    QOStrong<QOMutableArray> copy =
        QOStrong<QOMutableArray>::Adopt(static_cast<QOMutableArray*>(content->mutableCopy()));
    for (size_t n = 0; n < positions.size(); ++n)
        copy->replaceObjectAtIndex_withObject(positions[n], newObjects->objectAtIndex(n));
    setContent(copy.get());
}

void QOArrayController::replaceObject_withObject(QOObject* oldObject, QOObject* newObject) {
    // A null newObject removes oldObject. A null oldObject finds no position, so newObject is
    // refused with a log, unless the content is empty, in which case it becomes the content.
    replaceObjects_withObjects(oldObject ? QOArray::arrayWithObject(oldObject) : EmptyArray(),
                               newObject ? QOArray::arrayWithObject(newObject) : EmptyArray());
}

// ---------------------------------------------------------------------------------------------
// Selection

bool QOArrayController::setSelectionIndexes(QOIndexSet* indexes) {
    // Held strongly, since update() replaces fSelection.
    QOStrong<QOIndexSet> before = fSelection;
    Update u;
    u.rearrange = false;
    u.select = Update::Select::kIndexes;
    // Null selects nothing. With fAvoidsEmptySelection on, update() turns an empty request into
    // {0} if there are objects, so clearing {2} gives {0} and answers true.
    u.indexes = indexes;
    update(u);
    return !fSelection->isEqualToIndexSet(before.get());
}

QOUInteger QOArrayController::selectionIndex() const {
    return fSelection->firstIndex();
}

bool QOArrayController::setSelectionIndex(QOUInteger index) {
    // kNotFound stands for no selection rather than a position.
    return setSelectionIndexes(index == QOIndexSet::kNotFound ? QOIndexSet::indexSet()
                                                              : QOIndexSet::indexSetWithIndex(index));
}

bool QOArrayController::addSelectionIndexes(QOIndexSet* indexes) {
    // Changes a copy: fSelection has to keep its old value until update() compares and announces.
    // For 3 arranged objects, adding {2, 7} to {0} gives {0, 2}, as update() drops the 7.
    QOMutableIndexSet* s = static_cast<QOMutableIndexSet*>(fSelection->mutableCopy()->autorelease());
    if (indexes) s->addIndexes(indexes);
    return setSelectionIndexes(s);
}

bool QOArrayController::removeSelectionIndexes(QOIndexSet* indexes) {
    QOMutableIndexSet* s = static_cast<QOMutableIndexSet*>(fSelection->mutableCopy()->autorelease());
    if (indexes) s->removeIndexes(indexes);
    return setSelectionIndexes(s);
}

QOArray* QOArrayController::selectedObjects() const {
    return fSelectedObjects.get();
}

bool QOArrayController::setSelectedObjects(QOArray* objects) {
    QOStrong<QOIndexSet> before = fSelection;
    Update u;
    u.rearrange = false;
    u.select = Update::Select::kObjects;
    // Objects outside the present arrangement are ignored, because rearrange is off and the lookup
    // runs on fArranged as it stands.
    u.objects = ObjectsOf(objects);
    update(u);
    return !fSelection->isEqualToIndexSet(before.get());
}

bool QOArrayController::addSelectedObjects(QOArray* objects) {
    if (!objects) return false;
    return addSelectionIndexes(indexesOfObjects(fArranged.get(), ObjectsOf(objects)));
}

bool QOArrayController::removeSelectedObjects(QOArray* objects) {
    if (!objects) return false;
    return removeSelectionIndexes(indexesOfObjects(fArranged.get(), ObjectsOf(objects)));
}

void QOArrayController::setAvoidsEmptySelection(bool flag) {
    if (flag == fAvoidsEmptySelection) return;
    QOChangeValueForKey(this, QOSTR("avoidsEmptySelection"), [&] { fAvoidsEmptySelection = flag; });
    // Turning the flag on applies the rule at once instead of at the next change; turning it off
    // leaves the selection as it is.
    if (flag && fSelection->count() == 0 && fArranged->count() > 0) setSelectionIndex(0);
}

// ---------------------------------------------------------------------------------------------
// Observing the sort keys

void QOArrayController::stopKeyObservation() {
    for (QOObject* o : fObservedObjects)
        for (QOString* path : fObservedKeyPaths)
            o->removeObserver_forKeyPath(fKeyObserver.get(), path);
    fObservedObjects.clear();
    fObservedKeyPaths.clear();
}

// Brings the registrations in line with the flag, the descriptors and the content. Safe to call
// when nothing changed: existing registrations are then kept.
void QOArrayController::updateKeyObservation() {
    std::vector<QOStrong<QOString>> paths;
    if (fAutomaticallyRearranges && fSortDescriptors)
        for (QOObject* d : *fSortDescriptors) {
            if (!d->isKindOfClass(QOSortDescriptor::Class())) continue;
            QOString* key = static_cast<QOSortDescriptor*>(d)->key();
            if (!key || key->length() == 0) continue;
            // Two descriptors may sort by the same key; it is listed once so that an object is not
            // registered twice for it.
            if (std::none_of(paths.begin(), paths.end(),
                             [&](const QOStrong<QOString>& p) { return p->isEqualToString(key); }))
                paths.emplace_back(key);
        }
    const bool samePaths = paths.size() == fObservedKeyPaths.size() &&
                           std::equal(paths.begin(), paths.end(), fObservedKeyPaths.begin(),
                                      [](const QOStrong<QOString>& a, const QOStrong<QOString>& b) {
                                          return a->isEqualToString(b.get());
                                      });
    // Other paths invalidate all registrations, so they are removed while fObservedKeyPaths still
    // holds the old ones. The order counts as well: the same keys in another order are registered
    // anew.
    if (!samePaths) stopKeyObservation();
    if (paths.empty()) return;
    if (!fKeyObserver) {
        fKeyObserver = QOStrong<QOArrayControllerKeyObserver>::Adopt(new QOArrayControllerKeyObserver);
        fKeyObserver->fController.set(this);
    }
    fObservedKeyPaths = paths;

    // Observe each content object once: keep the registrations of objects still there.
    std::unordered_set<QOObject*> wanted;
    for (QOObject* o : *contentArray())
        wanted.insert(o);
    std::vector<QOStrong<QOObject>> kept;
    std::unordered_set<QOObject*> have;
    // For observed a and b and new content [b, c, c], a is unregistered here, b is kept, and the
    // loop below registers c. The old list still holds a, so it is alive for the removal.
    for (QOStrong<QOObject>& o : fObservedObjects) {
        if (wanted.count(o.get())) {
            have.insert(o.get());
            kept.push_back(std::move(o));
        } else {
            for (QOString* path : fObservedKeyPaths)
                o->removeObserver_forKeyPath(fKeyObserver.get(), path);
        }
    }
    // insert() succeeds only the first time an object is met, which skips both kept objects and
    // repeats in the content.
    for (QOObject* o : *contentArray())
        if (have.insert(o).second) {
            for (QOString* path : fObservedKeyPaths)
                o->addObserver_forKeyPath_options_context(fKeyObserver.get(), path, 0, nullptr);
            kept.emplace_back(o);
        }
    fObservedObjects = std::move(kept);
}
