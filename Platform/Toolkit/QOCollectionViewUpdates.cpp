// Collection views, batched updates: the changes of a batch are gathered, then applied as one
// mapping from old to new positions. Sections first (deleted, moved and inserted sections take
// fixed new places; the others fill the rest in their old order), then each new section's items
// the same way. A section nothing touched keeps its items as they are. The realised items, the
// selection, the anchor and the drop target follow the mapping; the layout is recomputed once.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Toolkit/QOCollectionViewPrivate.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

using QOCollectionViewSupport::ElementKey;
using QOCollectionViewSupport::ItemOfKey;
using QOCollectionViewSupport::SectionOfKey;
using QOTableSupport::Log;

namespace {

// Public calls never touch the model directly. They record their arguments in the batch through
// _gatherChange, and closing the outermost performBatchUpdates hands that batch to applyBatch.
// There applyChanges builds a new model and one fate per old section, mapKey turns old keys into
// new ones by those fates, and the result is checked against the data source's counts. Changes
// that cannot be applied, or that disagree with the source, end in a reload. Moves are animated
// last, from frames noted before the model changed.
constexpr uint64_t kQOCVGone = QOCollectionViewSupport::kGone;

// Expands the ranges into single indexes, in the order the set gives its ranges. A null set gives
// an empty list, so callers need no check of their own.
std::vector<QOUInteger> QOCVIndexesOf(const QOIndexSet* set) {
    std::vector<QOUInteger> out;
    if (!set) return out;
    for (QORange r : set->ranges())
        for (QOUInteger i = r.location; i < QOMaxRange(r); ++i)
            out.push_back(i);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Gathering

void QOCollectionView::performBatchUpdates_completionHandler(const std::function<void()>& updates,
                                                             std::function<void(bool finished)> completion) {
    // Read before the depth changes. Only the outermost call creates the batch and applies it; a
    // nested call adds its changes and its completion to the same one, so nested completions also
    // wait for the outermost end.
    const bool outermost = fBatchDepth == 0;
    if (outermost) {
        fImpl->batch = std::make_unique<QOCollectionViewBatch>();
        // The data source already stands after the changes (or will once the updates ran): what
        // a reload left unread can no longer be asked of it.
        if (fImpl->unreadCount) fImpl->unreadStale = true;
    }
    if (completion) fImpl->batch->completions.push_back(std::move(completion));
    // The depth is raised while the updates run so that changes made inside them are gathered
    // rather than applied one by one. It is back to its old value before applyBatch, so a batch
    // started from a callback during applying counts as outermost and gets its own storage.
    ++fBatchDepth;
    if (updates) updates();
    --fBatchDepth;
    if (outermost) fImpl->applyBatch();
}

// Runs one change: inside a batch it is gathered, outside it is a batch of its own.
void QOCollectionView::_gatherChange(const std::function<void(QOCollectionViewBatch&)>& gather) {
    // Both ways lead to the same storage: the second opens a batch just for this change, and
    // performBatchUpdates creates it before calling the lambda, so `batch` is not null when
    // `gather` runs.
    if (_inBatch()) {
        gather(*fImpl->batch);
        return;
    }
    performBatchUpdates_completionHandler([&] { gather(*fImpl->batch); }, nullptr);
}

// The indexes are places in the finished arrangement, not in the one before. With old sections A
// and B, inserting {0, 2} gives new, A, new, B. The sections carry no object here;
// _insertSections_representedObjects supplies them.
void QOCollectionView::insertSections(QOIndexSet* sections) {
    _gatherChange([&](QOCollectionViewBatch& b) {
        for (QOUInteger s : QOCVIndexesOf(sections))
            b.insertedSections.emplace_back(s, nullptr);
    });
}

// The indexes name sections as they stood before the batch, whatever else it holds: deleting 1 and
// then 2 in one batch removes old sections 1 and 2. Naming a section twice does no harm, unlike
// naming an item twice in two calls.
void QOCollectionView::deleteSections(QOIndexSet* sections) {
    _gatherChange([&](QOCollectionViewBatch& b) {
        for (QOUInteger s : QOCVIndexesOf(sections))
            b.deletedSections.push_back(s);
    });
}

// `section` is an old index and `newSection` a final one. Negative values are refused before the
// casts, which would turn them into huge unsigned indexes.
void QOCollectionView::moveSection_toSection(QOInteger section, QOInteger newSection) {
    if (section < 0 || newSection < 0) {
        QOLogError(Log(), "moveSection:toSection: a negative section; nothing moves");
        return;
    }
    _gatherChange([&](QOCollectionViewBatch& b) {
        b.movedSections.emplace_back(static_cast<QOUInteger>(section), static_cast<QOUInteger>(newSection));
    });
}

// The paths are final positions, section and item alike. Whether they fit is not known until the
// whole batch is gathered, so nothing is checked here; applyChanges rejects a place outside the
// new section.
void QOCollectionView::insertItemsAtIndexPaths(QOSet* indexPaths) {
    _gatherChange([&](QOCollectionViewBatch& b) {
        for (auto p : QOCollectionViewSupport::SortedItemPaths(indexPaths))
            b.insertedItems.push_back(p);
    });
}

// The paths are positions before the batch. An item in a section that the same batch deletes may
// be listed too: applyChanges passes over it.
void QOCollectionView::deleteItemsAtIndexPaths(QOSet* indexPaths) {
    _gatherChange([&](QOCollectionViewBatch& b) {
        for (auto p : QOCollectionViewSupport::SortedItemPaths(indexPaths))
            b.deletedItems.push_back(p);
    });
}

// The first path is read against the old model and the second against the finished one. Paths of
// another length are refused here because section() and item() are both needed below.
void QOCollectionView::moveItemAtIndexPath_toIndexPath(QOIndexPath* indexPath, QOIndexPath* newIndexPath) {
    if (!indexPath || !newIndexPath || indexPath->length() != 2 || newIndexPath->length() != 2) {
        QOLogError(Log(), "moveItemAtIndexPath:toIndexPath: a path that names no item; nothing moves");
        return;
    }
    _gatherChange([&](QOCollectionViewBatch& b) {
        b.movedItems.push_back(
            {{indexPath->section(), indexPath->item()}, {newIndexPath->section(), newIndexPath->item()}});
    });
}

// Gathers many moves as one change, so outside a batch they share a single layout pass and a
// single completion round. The one section number serves as old index for `from` and as new index
// for `to`, so the section must keep its place in the batch. An empty list opens no batch.
void QOCollectionView::_moveItemsInSection(QOUInteger section,
                                           const std::vector<std::pair<QOUInteger, QOUInteger>>& moves) {
    if (moves.empty()) return;
    _gatherChange([&](QOCollectionViewBatch& b) {
        b.movedItems.reserve(b.movedItems.size() + moves.size());
        for (const auto& [from, to] : moves) b.movedItems.push_back({{section, from}, {section, to}});
    });
}

// The paths are old positions, mapped to new ones after the changes. A reload leaves the model
// alone: the realised item is recycled and made again by the next tiling, while an item that is
// not realised needs nothing.
void QOCollectionView::reloadItemsAtIndexPaths(QOSet* indexPaths) {
    _gatherChange([&](QOCollectionViewBatch& b) {
        for (auto p : QOCollectionViewSupport::SortedItemPaths(indexPaths))
            b.reloadedItems.push_back(p);
    });
}

void QOCollectionView::_insertSections_representedObjects(QOIndexSet* sections, QOArray* objects) {
    std::vector<QOUInteger> indexes = QOCVIndexesOf(sections);
    // Checked before gathering, since sections and objects are paired by position in their lists.
    // A mismatch drops the whole insertion rather than pairing part of it.
    if (!objects || objects->count() != indexes.size()) {
        QOLogError(
            Log(),
            "_insertSections:representedObjects: the objects do not match the sections; nothing is inserted");
        return;
    }
    _gatherChange([&](QOCollectionViewBatch& b) {
        for (size_t i = 0; i < indexes.size(); ++i)
            b.insertedSections.emplace_back(indexes[i], QOStrong<QOObject>(objects->objectAtIndex(i)));
    });
}

// The section is named by its object and looked up when the batch is applied, so it may be one
// that the same batch inserts or moves. The indexes are final item positions within it.
void QOCollectionView::insertItemsAtIndexes_inSectionObject(QOIndexSet* indexes, QOObject* sectionObject) {
    _gatherChange([&](QOCollectionViewBatch& b) {
        b.insertedByObject.emplace_back(QOStrong<QOObject>(sectionObject), QOCVIndexesOf(indexes));
    });
}

// Gives an inserted section its items, so the data source is not asked for them. A null array is
// recorded as an empty list, which still counts as given: the section then starts with no items
// from the source.
void QOCollectionView::_setRepresentedObjects_forInsertedSection(QOArray* objects, QOObject* sectionObject) {
    _gatherChange([&](QOCollectionViewBatch& b) {
        std::vector<QOStrong<QOObject>> list;
        for (QOUInteger i = 0; objects && i < objects->count(); ++i)
            list.emplace_back(objects->objectAtIndex(i));
        b.objectsForSection.emplace_back(QOStrong<QOObject>(sectionObject), std::move(list));
    });
}

// ---------------------------------------------------------------------------------------------
// Applying

namespace {

// Fills `slots` (size n): fixed entries at their places, the kept ones in order in the rest.
// Answers false when the fixed places collide or fall outside.
template <class T>
bool QOCVFill(size_t n, const std::vector<std::pair<QOUInteger, T>>& fixed, std::vector<T>& kept,
              std::vector<T>& slots, std::vector<bool>* isFixed) {
    // Starting from empty values, the fixed entries claim their places first. A place at or past
    // n, or one claimed twice, means the changes contradict each other.
    slots.assign(n, T{});
    std::vector<bool> taken(n, false);
    for (auto& [pos, v] : fixed) {
        if (pos >= n || taken[pos]) return false;
        taken[pos] = true;
        slots[pos] = v;
    }
    // Guarantees that the loop below finds exactly one kept entry for each free place, so
    // kept[k++] cannot run past the end.
    if (kept.size() + fixed.size() != n) return false;
    // With n = 4, a fixed X at 0 and kept a, c, d, the result is X, a, c, d. The kept entries are
    // moved from, so `kept` is spent afterwards.
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
        if (!taken[i]) slots[i] = std::move(kept[k++]);
    if (isFixed) *isFixed = std::move(taken);
    return true;
}

} // namespace

// An item of a new section while a batch is applied: where it came from and what it shows.
struct QOCVItemSource {
    // The old position travels with the item through the filling of slots; that is how the final
    // index gets written back into the fate of the section it came from.
    uint64_t oldKey = kQOCVGone; // kQOCVGone: inserted
    // Needs no reference of its own: the old model and the batch both outlive applyChanges, and
    // the new model takes a strong reference when the slot is written.
    QOObject* object = nullptr;  // borrowed from the old model or the batch
    // Tells a new item with no object yet, which the data source is asked for, from a kept item
    // whose object is null, which is left as it is.
    bool inserted = false;
};

// Builds `newSections` and `fates` from the old model and the batch, and answers false as soon as
// two changes collide or a place does not exist. Sections are settled first because item
// insertions and move targets use new section indexes. The items of untouched sections are moved
// out of the old model along the way, so after a false answer neither model is usable and the
// caller must reload.
bool QOCollectionView::Impl::applyChanges(QOCollectionViewBatch& b,
                                          std::vector<QOCollectionViewSectionFate>& fates,
                                          std::vector<QOCollectionViewSectionModel>& newSections) {
    QOStrong<QOObject> s = view->fDataSource.lock();
    auto* ds = qo_protocol_cast<QOCollectionViewDataSource>(s.get());
    const size_t oldCount = sections.size();
    fates.assign(oldCount, QOCollectionViewSectionFate{});

    // -- Sections.
    std::vector<bool> oldGone(oldCount, false);
    for (QOUInteger d : b.deletedSections) {
        if (d >= oldCount) return false;
        oldGone[d] = true;
    }
    // A section can leave its place once: moving a deleted section, or moving one twice, fails the
    // batch.
    std::vector<bool> movedOut(oldCount, false);
    // New section → its source: an old section, or -1 for an inserted one (with its object).
    std::vector<std::pair<QOUInteger, QOInteger>> fixedSections;
    std::vector<QOStrong<QOObject>> insertedObjects;
    // From new section index to position in insertedObjects. Two insertions at one index overwrite
    // each other here, but QOCVFill rejects that collision before the map is read.
    std::unordered_map<QOUInteger, size_t> insertedAt;
    for (auto [from, to] : b.movedSections) {
        if (from >= oldCount || oldGone[from] || movedOut[from]) return false;
        movedOut[from] = true;
        fixedSections.emplace_back(to, static_cast<QOInteger>(from));
    }
    for (auto& [at, object] : b.insertedSections) {
        insertedAt[at] = insertedObjects.size();
        fixedSections.emplace_back(at, -1);
        insertedObjects.push_back(object);
    }
    std::vector<QOInteger> keptSections;
    for (size_t o = 0; o < oldCount; ++o)
        if (!oldGone[o] && !movedOut[o]) keptSections.push_back(static_cast<QOInteger>(o));
    // The new count is the sum of both lists, so the filling can fail only on a collision or a
    // place past the end. Example: of four sections, 1 is deleted and 3 moves to 0. Kept are 0 and
    // 2, the count is 3, and sourceOf becomes 3, 0, 2.
    const size_t newCount = keptSections.size() + fixedSections.size();
    std::vector<QOInteger> sourceOf;
    if (!QOCVFill(newCount, fixedSections, keptSections, sourceOf, nullptr)) return false;
    // Deleted sections are not met here and keep newSection at -1.
    for (size_t n = 0; n < newCount; ++n)
        if (sourceOf[n] >= 0) fates[static_cast<size_t>(sourceOf[n])].newSection = static_cast<QOInteger>(n);

    newSections.assign(newCount, QOCollectionViewSectionModel{});
    for (size_t n = 0; n < newCount; ++n) {
        if (sourceOf[n] >= 0)
            newSections[n].object = sections[static_cast<size_t>(sourceOf[n])].object;
        else
            newSections[n].object = insertedObjects[insertedAt.at(n)];
    }

    // -- Items: per new section, the fixed places (insertions and moves in) and the kept items.
    std::vector<std::vector<std::pair<QOUInteger, QOCVItemSource>>> fixedItems(newCount);
    std::vector<std::vector<bool>> oldItemGone(oldCount);
    // Records that an old item leaves its place. It answers false for an item that does not exist
    // or has already left, so one item cannot go to two places. The section also loses `identity`,
    // since its remaining items may shift.
    auto markGone = [&](QOUInteger sec, QOUInteger item) -> bool {
        if (sec >= oldCount || item >= sections[sec].count) return false;
        if (oldItemGone[sec].empty()) oldItemGone[sec].assign(sections[sec].count, false);
        if (oldItemGone[sec][item]) return false;
        oldItemGone[sec][item] = true;
        fates[sec].identity = false;
        return true;
    };
    // Deletions are handled before moves, whatever the order of the calls, so that the move loop
    // can see them. An item of a deleted section is passed over because it goes with its section.
    for (auto [sec, item] : b.deletedItems)
        if (sec < oldCount && !oldGone[sec] && !markGone(sec, item)) return false;
    // Answers null when the model keeps no objects, as in index path mode, where `items` is empty.
    auto oldObject = [&](QOUInteger sec, QOUInteger item) -> QOObject* {
        const auto& items = sections[sec].items;
        return item < items.size() ? items[item].get() : nullptr;
    };
    // Counts the arrivals per section first, so that a batch of many moves grows each list once.
    // Targets past the last section are skipped here and rejected by the loop below.
    if (!b.movedItems.empty()) {
        std::vector<size_t> movesInto(newCount, 0);
        for (const auto& move : b.movedItems)
            if (move.second.first < newCount) ++movesInto[move.second.first];
        for (size_t n = 0; n < newCount; ++n) fixedItems[n].reserve(movesInto[n]);
    }
    for (auto& [from, to] : b.movedItems) {
        if (to.first >= newCount) return false;
        // An item deleted in the same batch stays deleted.
        if (from.first < oldCount && !oldItemGone[from.first].empty() &&
            from.second < sections[from.first].count && oldItemGone[from.first][from.second])
            continue;
        // The source may lie in a section this batch deletes: the item then survives in its new
        // section, and the fate map of the deleted section gets an entry for it.
        if (!markGone(from.first, from.second)) return false;
        fixedItems[to.first].emplace_back(
            to.second,
            QOCVItemSource{ElementKey(from.first, from.second), oldObject(from.first, from.second), false});
    }
    // Finds a new section by its object, by pointer or by isEqual, taking the first match. It
    // searches the new arrangement, so inserted sections are found and deleted ones are not.
    auto sectionWithObject = [&](QOObject* object) -> QOInteger {
        for (size_t n = 0; n < newCount; ++n)
            if (QOObject* o = newSections[n].object.get(); o == object || (o && object && o->isEqual(object)))
                return static_cast<QOInteger>(n);
        return -1;
    };
    for (auto [sec, item] : b.insertedItems) {
        if (sec >= newCount) return false;
        fixedItems[sec].emplace_back(item, QOCVItemSource{kQOCVGone, nullptr, true});
    }
    for (auto& [object, indexes] : b.insertedByObject) {
        const QOInteger sec = sectionWithObject(object.get());
        if (sec < 0) return false;
        for (QOUInteger i : indexes)
            fixedItems[static_cast<size_t>(sec)].emplace_back(i, QOCVItemSource{kQOCVGone, nullptr, true});
    }
    // Marks sections whose items came with the batch, even when the list is empty. Objects given
    // for a section that already existed contradict the batch, since its items are already known.
    std::vector<const std::vector<QOStrong<QOObject>>*> givenObjects(newCount, nullptr);
    for (auto& [object, list] : b.objectsForSection) {
        const QOInteger sec = sectionWithObject(object.get());
        if (sec < 0 || sourceOf[static_cast<size_t>(sec)] >= 0) return false;
        givenObjects[static_cast<size_t>(sec)] = &list;
        // The list takes places 0 to size - 1. With three objects, a separate insertion at 3 fits
        // behind them, while one at 2 collides and fails the batch.
        for (size_t i = 0; i < list.size(); ++i)
            fixedItems[static_cast<size_t>(sec)].emplace_back(i,
                                                              QOCVItemSource{kQOCVGone, list[i].get(), true});
    }

    for (size_t n = 0; n < newCount; ++n) {
        QOCollectionViewSectionModel& out = newSections[n];
        const QOInteger src = sourceOf[n];
        auto& fixed = fixedItems[n];
        // With no arrivals and no departures the whole vector is handed over, without a slot per
        // item. The fate keeps `identity`, and mapKey then changes just the section half of a key.
        if (src >= 0 && fixed.empty() && oldItemGone[static_cast<size_t>(src)].empty()) {
            // Untouched: the items move over as they are.
            QOCollectionViewSectionModel& old = sections[static_cast<size_t>(src)];
            out.count = old.count;
            out.items = std::move(old.items);
            continue;
        }
        // The source already stands after the changes, so it is asked by the new index n. If the
        // batch put at least one item into the section, this is skipped and the batch is taken at
        // its word: one insertion where the source has three items is caught later by
        // countsAgreeWithSource.
        if (src < 0 && fixed.empty() && !givenObjects[n]) {
            // An inserted section without items given: its items are all new.
            const QOInteger count =
                !ds        ? 0
                : byObject ? ds->collectionView_numberOfChildrenOfRepresentedObject(view, out.object.get())
                           : (answers.items
                                  ? ds->collectionView_numberOfItemsInSection(view, static_cast<QOInteger>(n))
                                  : 0);
            for (QOInteger i = 0; i < count; ++i)
                fixed.emplace_back(static_cast<QOUInteger>(i), QOCVItemSource{kQOCVGone, nullptr, true});
        }
        std::vector<QOCVItemSource> kept;
        if (src >= 0) {
            const auto& gone = oldItemGone[static_cast<size_t>(src)];
            const QOCollectionViewSectionModel& old = sections[static_cast<size_t>(src)];
            // The items that stay, in their old order. Objects are looked up by bounds because
            // `items` is empty when the model does not keep them.
            kept.reserve(old.count);
            for (QOUInteger i = 0; i < old.count; ++i)
                if (gone.empty() || !gone[i])
                    kept.push_back(QOCVItemSource{ElementKey(static_cast<QOUInteger>(src), i),
                                                  i < old.items.size() ? old.items[i].get() : nullptr,
                                                  false});
        }
        std::vector<QOCVItemSource> slots;
        // The final count is the kept items plus the arrivals, and places are judged against that
        // sum: three kept items and one insertion allow places 0 to 3, so an insertion at 5 fails.
        if (!QOCVFill(kept.size() + fixed.size(), fixed, kept, slots, nullptr)) return false;
        out.count = slots.size();
        if (byObject) out.items.resize(slots.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            QOCVItemSource& it = slots[i];
            if (byObject) {
                QOObject* object = it.object;
                // Kept and moved items bring their objects along, and given ones come from the
                // batch. What remains is asked of the source by final index i, which is the
                // source's own numbering after the changes.
                if (it.inserted && !object && ds && answers.child)
                    object = ds->collectionView_child_ofRepresentedObject(view, static_cast<QOInteger>(i),
                                                                          out.object.get());
                out.items[i] = object;
            }
            if (it.oldKey != kQOCVGone) {
                // The fate belongs to the section the item came from, which for a moved item may
                // differ from src. The map starts out as all gone, so items that find no slot stay
                // deleted. Example: if item 2 of three moves to the front of section 0, the map
                // holds the new items 1, 2, 0.
                QOCollectionViewSectionFate& fate = fates[SectionOfKey(it.oldKey)];
                if (fate.map.empty()) fate.map.assign(sections[SectionOfKey(it.oldKey)].count, kQOCVGone);
                fate.map[ItemOfKey(it.oldKey)] = ElementKey(n, i);
                if (ItemOfKey(it.oldKey) != i) fate.identity = false;
            }
        }
        // A rebuilt section is read through its map even if no index changed. When nothing of it
        // was kept the map stays empty, which mapKey reads as deleted.
        if (src >= 0) fates[static_cast<size_t>(src)].identity = false;
    }
    // A deleted section that no item moved out of still has its initial `identity`; clearing it
    // sends lookups to the empty map.
    for (size_t o = 0; o < oldCount; ++o)
        if (fates[o].identity && fates[o].newSection < 0) fates[o].identity = false;
    return true;
}

// Old position to new, or kQOCVGone. A section that went from 1 to 0 with `identity` turns (1, 4)
// into (0, 4); otherwise the map decides. Keys outside the old model or past the map, including an
// empty one, count as gone, so callers may pass stale paths.
uint64_t QOCollectionView::Impl::mapKey(const std::vector<QOCollectionViewSectionFate>& fates,
                                        uint64_t oldKey) {
    const QOUInteger s = SectionOfKey(oldKey), i = ItemOfKey(oldKey);
    if (s >= fates.size()) return kQOCVGone;
    const QOCollectionViewSectionFate& f = fates[s];
    if (f.identity)
        return f.newSection < 0 ? kQOCVGone : ElementKey(static_cast<QOUInteger>(f.newSection), i);
    if (i >= f.map.size()) return kQOCVGone;
    return f.map[i];
}

// Compares the model just built with what the data source reports, section by section. It must run
// after the new sections are in place. Without a data source an empty model is the one that
// agrees; in represented-object mode the null object stands for the root, whose children are the
// sections.
bool QOCollectionView::Impl::countsAgreeWithSource() {
    QOStrong<QOObject> s = view->fDataSource.lock();
    auto* ds = qo_protocol_cast<QOCollectionViewDataSource>(s.get());
    if (!ds) return sections.empty();
    if (byObject) {
        if (ds->collectionView_numberOfChildrenOfRepresentedObject(view, nullptr) !=
            static_cast<QOInteger>(sections.size()))
            return false;
        for (auto& sec : sections)
            if (ds->collectionView_numberOfChildrenOfRepresentedObject(view, sec.object.get()) !=
                static_cast<QOInteger>(sec.count))
                return false;
        return true;
    }
    // A source that does not answer for sections has one; one that does not answer for items has
    // none in it.
    const QOInteger n = answers.sections ? ds->numberOfSectionsInCollectionView(view) : 1;
    if (n != static_cast<QOInteger>(sections.size())) return false;
    for (size_t i = 0; i < sections.size(); ++i)
        if ((answers.items ? ds->collectionView_numberOfItemsInSection(view, static_cast<QOInteger>(i))
                           : 0) != static_cast<QOInteger>(sections[i].count))
            return false;
    return true;
}

void QOCollectionView::Impl::applyBatch() {
    // Taken out of the member first, so that callbacks made while applying may start a batch of
    // their own without disturbing this one.
    std::unique_ptr<QOCollectionViewBatch> b = std::move(batch);
    // Callbacks below can release the view, which owns this object; the reference keeps both until
    // the end.
    QOStrong<QOCollectionView> keep(view);
    bool finished = true;
    // Objects left unread now (a reload inside the updates) are no more to be had than those
    // left before.
    if (unreadCount) unreadStale = true;
    if (b->empty() && unreadStale && !b->undescribedChange) {
        // Nothing changed: what is left unread is still the data source's to answer.
        unreadStale = false;
        lookupValid = false;
        scheduleReading();
    } else if (unreadStale) {
        // Items a reload left unread have no known objects, so the changes cannot be mapped onto
        // the model: it is read again from the data source as it now stands. The selection and
        // the anchor follow the objects they showed, where those were read.
        finished = false;
        // Objects are collected before reloadData, which replaces the model they are read from.
        // Items never read have no object to find again and drop out of the selection.
        std::vector<QOStrong<QOObject>> selectedObjects;
        for (auto [sec, item] : QOCollectionViewSupport::SortedItemPaths(view->fSelection.get()))
            if (QOObject* o = objectAt(sec, item)) selectedObjects.emplace_back(o);
        QOStrong<QOObject> anchorObject;
        if (QOIndexPath* a = view->fAnchor.get(); a && a->length() == 2)
            anchorObject = objectAt(a->section(), a->item());
        view->fAnchor = nullptr;
        const bool hadSelection = view->fSelection->count() > 0;
        view->reloadData();
        if (hadSelection) {
            std::vector<std::pair<QOUInteger, QOUInteger>> selected;
            for (const auto& o : selectedObjects)
                if (QOIndexPath* p = view->_indexPathForRepresentedObject(o.get()))
                    selected.emplace_back(p->section(), p->item());
            // The objects may stand in another order after the reload, so the new paths are sorted
            // again.
            std::sort(selected.begin(), selected.end());
            QOSet* newSelection = QOCollectionViewSupport::SetOfPaths(selected);
            if (!newSelection->isEqual(view->fSelection.get())) view->_replaceSelection(newSelection);
            if (anchorObject) view->fAnchor = view->_indexPathForRepresentedObject(anchorObject.get());
        }
    } else if (!b->empty()) {
        std::vector<QOCollectionViewSectionFate> fates;
        std::vector<QOCollectionViewSectionModel> newSections;
        // The old frames of the realised items, for the move animation.
        std::unordered_map<QOCollectionViewItem*, QORect> oldFrames;
        // Moves are animated only inside an animation grouping with a duration above zero.
        // Otherwise no frames are noted and the items take their new places at once.
        QOAnimationContext* group =
            QOAnimationContext::groupingDepth() > 0 ? QOAnimationContext::currentContext() : nullptr;
        const bool animate = group && group->duration() > 0;
        if (animate)
            for (auto& [k, r] : realised)
                if (QOView* v = r.item->viewIfLoaded()) oldFrames[r.item.get()] = v->frame();
        std::vector<QOCollectionViewSectionModel> oldSections;
        bool ok = applyChanges(*b, fates, newSections);
        if (ok) {
            // The old sections are kept rather than dropped: they hold the objects of deleted
            // items while those items are recycled and the selection is replaced.
            oldSections = std::move(sections);
            sections = std::move(newSections);
            lookupValid = false;
            if (!countsAgreeWithSource()) {
                QOLogError(Log(), "performBatchUpdates:completionHandler: the counts after the updates do "
                                  "not agree with the "
                                  "data source; the collection view reloads");
                ok = false;
            }
        } else {
            QOLogError(
                Log(),
                "performBatchUpdates:completionHandler: the updates contradict each other or the items; the "
                "collection view reloads");
        }
        if (!ok) {
            finished = false;
            view->reloadData();
        } else {
            // Realised items follow their items; the deleted ones leave.
            std::unordered_map<uint64_t, QOCollectionViewRealisedItem> moved;
            // The new keys need a map of their own, as they can equal keys still in use. If item 1
            // is deleted, item 2 takes key 1 while the leaving item still sits under it.
            moved.reserve(realised.size());
            std::vector<uint64_t> gone;
            for (auto& [k, r] : realised) {
                const uint64_t nk = mapKey(fates, k);
                if (nk == kQOCVGone)
                    gone.push_back(k);
                else
                    moved.emplace(nk, std::move(r));
            }
            // Ending display needs the old paths: leave the old entries for the gone items only.
            std::unordered_map<uint64_t, QOCollectionViewRealisedItem> old = std::move(realised);
            realised.clear();
            for (uint64_t k : gone)
                realised.emplace(k, std::move(old.at(k)));
            // Makes the items leave in order of section and item rather than in the hash map's
            // order.
            std::sort(gone.begin(), gone.end());
            for (uint64_t k : gone)
                recycleItem(k);
            realised = std::move(moved);
            // The reverse table must match the new keys before the code below, or anything it
            // calls, looks an item up.
            realisedKeys.clear();
            for (auto& [k, r] : realised)
                realisedKeys[r.item.get()] = k;
            // Reloaded items are made again.
            for (auto [s, i] : b->reloadedItems) {
                // Reloaded paths are old ones, so they go through the mapping. The lookup in
                // `realised` skips items off screen and a path listed twice.
                const uint64_t nk = mapKey(fates, ElementKey(s, i));
                if (nk != kQOCVGone && realised.count(nk)) recycleItem(nk);
            }
            // Headers are asked again for their sections.
            std::vector<QOUInteger> headerSections;
            for (auto& [sec, v] : headers)
                headerSections.push_back(sec);
            for (QOUInteger sec : headerSections)
                recycleHeader(sec);
            // Selection, anchor and drop target.
            std::vector<std::pair<QOUInteger, QOUInteger>> selected;
            selected.reserve(view->fSelection->count());
            for (auto [s, i] : QOCollectionViewSupport::SortedItemPaths(view->fSelection.get())) {
                const uint64_t nk = mapKey(fates, ElementKey(s, i));
                if (nk != kQOCVGone) selected.emplace_back(SectionOfKey(nk), ItemOfKey(nk));
            }
            std::sort(selected.begin(), selected.end());
            QOSet* newSelection = QOCollectionViewSupport::SetOfPaths(selected);
            // Moves a path along with its item, or clears it when the item is gone. Paths that
            // name no item are left as they are, since there is nothing to map.
            auto remapPath = [&](QOStrong<QOIndexPath>& p) {
                if (!p || p->length() != 2 || p->item() == QOIndexPath::kNotFound) return;
                const uint64_t nk = mapKey(fates, ElementKey(p->section(), p->item()));
                p = nk == kQOCVGone ? nullptr
                                    : QOStrong<QOIndexPath>(QOIndexPath::indexPathForItem_inSection(
                                          static_cast<QOInteger>(ItemOfKey(nk)),
                                          static_cast<QOInteger>(SectionOfKey(nk))));
            };
            remapPath(view->fAnchor);
            if (!newSelection->isEqual(view->fSelection.get())) view->_replaceSelection(newSelection);
            oldSections.clear();
            // The order matters here: the layout must forget its old offsets before tile() places
            // the items, and animateMoves reads the frames tile() has set as its targets.
            if (view->fLayout) view->fLayout->invalidateLayout();
            needsTile = true;
            tile();
            if (animate) animateMoves(oldFrames, group);
            view->setNeedsDisplay(true);
        }
    }
    // Completions run after the batch (and its animation when the view finishes batches first).
    auto runCompletions = [completions = std::move(b->completions), finished]() {
        for (auto& c : completions)
            if (c) c(finished);
    };
    // Waiting looks at all runs under way, including those of earlier batches. With nothing moving
    // the completions run at once, as no run would end later to release them.
    if (view->fFinishBeforeCompletion && !runs.empty()) {
        pendingCompletions.push_back(std::move(runCompletions));
        return;
    }
    runCompletions();
}

// Slides realised items from their noted frames to those that tiling gave them. Items without a
// view, items that were not realised before and items that did not move are skipped.
void QOCollectionView::Impl::animateMoves(const std::unordered_map<QOCollectionViewItem*, QORect>& oldFrames,
                                          QOAnimationContext* group) {
    QOWeak<QOCollectionView> weak(view);
    for (auto& [k, r] : realised) {
        QOView* v = r.item->viewIfLoaded();
        auto from = oldFrames.find(r.item.get());
        if (!v || from == oldFrames.end() || from->second == v->frame()) continue;
        const QORect a = from->second, to = v->frame();
        QOCollectionViewItem* item = r.item.get();
        if (auto run = runs.find(item); run != runs.end()) {
            QOAnimationEngine::shared()->cancel(run->second);
            runs.erase(run);
        }
        // Puts the view back to its old frame at once, so that it does not show at its target
        // before the first step.
        v->setFrame(a);
        // The step function holds the view, so it stays valid if the item is recycled during the
        // run. The item pointer in the end function serves purely as a key and is not
        // dereferenced.
        QOStrong<QOView> held(v);
        QOAnimationEngine::RunID id = QOAnimationEngine::shared()->run(
            group->duration(), group->timingFunction(),
            [held, a, to](double t) {
                auto lerp = [t](double x, double y) { return x + (y - x) * t; };
                // From t = 1 on the target itself is set, so no rounding is left in the final
                // frame. Before that each value is interpolated: from x 100 to 160, t = 0.25 gives
                // 115.
                held->setFrame(t >= 1
                                   ? to
                                   : QOMakeRect(lerp(a.origin.x, to.origin.x), lerp(a.origin.y, to.origin.y),
                                                lerp(a.size.width, to.size.width),
                                                lerp(a.size.height, to.size.height)));
            },
            [weak, item](bool) {
                // A run can end after the view is gone, so the view is reached through a weak
                // reference. The last run to end releases the waiting completions.
                QOStrong<QOCollectionView> cv = weak.lock();
                if (!cv) return;
                cv->fImpl->runs.erase(item);
                if (cv->fImpl->runs.empty()) cv->fImpl->runPendingCompletions();
            });
        // A run that has already ended when run() returns has called its end function by then.
        // Recording it would leave an entry that nothing removes, and completions would wait on
        // it.
        if (QOAnimationEngine::shared()->isRunning(id)) runs[item] = id;
    }
}

void QOCollectionView::Impl::runPendingCompletions() {
    // The list is taken out before anything runs: a completion may start another batch that adds
    // to pendingCompletions, and that must neither disturb this loop nor be run by it.
    std::vector<std::function<void()>> pending = std::move(pendingCompletions);
    pendingCompletions.clear();
    for (auto& p : pending)
        p();
}

bool QOCollectionView::_isAnimatingItem(QOCollectionViewItem* item) const {
    return fImpl->runs.count(item) > 0;
}
