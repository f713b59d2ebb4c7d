// The collection view's internal state, shared by its source files (QOCollectionView.cpp: model,
// realised elements and tiling; QOCollectionViewUpdates.cpp: batches; QOCollectionViewEvents.cpp:
// selection, mouse, keys, scrolling, drags and drops).
#pragma once

#include "Platform/Object/QOLog.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOItemTable.h"
#include "Platform/Toolkit/QOTableSupport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QOAnimationContext;
class QOClipView;

namespace QOCollectionViewSupport {

// A realised element's key: section in the high half, item in the low half.
inline uint64_t ElementKey(QOUInteger section, QOUInteger item) {
    return (static_cast<uint64_t>(section) << 32) | static_cast<uint32_t>(item);
}
inline QOUInteger SectionOfKey(uint64_t key) {
    return static_cast<QOUInteger>(key >> 32);
}
inline QOUInteger ItemOfKey(uint64_t key) {
    return static_cast<QOUInteger>(key & 0xffffffffu);
}
// No key: an element that a batch deleted.
inline constexpr uint64_t kGone = ~uint64_t(0);
std::u16string Key(const QOString* string);
// The paths of a set that name an item (length 2), sorted.
std::vector<std::pair<QOUInteger, QOUInteger>> SortedItemPaths(const QOSet* set);
QOSet* SetOfPaths(const std::vector<std::pair<QOUInteger, QOUInteger>>& paths);

} // namespace QOCollectionViewSupport

// The changes gathered by one batch (nested batches add to the outermost one).
struct QOCollectionViewBatch {
    using Path = std::pair<QOUInteger, QOUInteger>;
    std::vector<QOUInteger> deletedSections;                                 // old
    std::vector<std::pair<QOUInteger, QOStrong<QOObject>>> insertedSections; // new, object
    std::vector<std::pair<QOUInteger, QOUInteger>> movedSections;            // old → new
    std::vector<Path> deletedItems;                                          // old
    std::vector<Path> insertedItems;                                         // new
    // Insertions by section object: the section resolved when the batch is applied.
    std::vector<std::pair<QOStrong<QOObject>, std::vector<QOUInteger>>> insertedByObject;
    // The items of an inserted section given as objects.
    std::vector<std::pair<QOStrong<QOObject>, std::vector<QOStrong<QOObject>>>> objectsForSection;
    std::vector<std::pair<Path, Path>> movedItems; // old → new
    std::vector<Path> reloadedItems;               // old
    std::vector<std::function<void(bool)>> completions;
    // The data source changed in a way the batch does not describe (_noteUndescribedChangeInBatch).
    bool undescribedChange = false;
    bool empty() const {
        return deletedSections.empty() && insertedSections.empty() && movedSections.empty() &&
               deletedItems.empty() && insertedItems.empty() && insertedByObject.empty() &&
               objectsForSection.empty() && movedItems.empty() && reloadedItems.empty();
    }
};

// One section of the model.
struct QOCollectionViewSectionModel {
    QOStrong<QOObject> object; // represented-object mode
    QOUInteger count = 0;      // items
    // Represented-object mode: one per item. After a reload each is asked of the data source
    // when first needed or on a later turn of the run loop; `unread` marks those not asked yet
    // (empty: none).
    mutable std::vector<QOStrong<QOObject>> items;
    mutable std::vector<bool> unread;
};

// What became of an old section in a batch.
struct QOCollectionViewSectionFate {
    QOInteger newSection = -1; // -1: deleted
    bool identity = true;      // every item kept its index
    std::vector<uint64_t> map; // old item → new key (kGone: deleted), when not identity
};

struct QOCollectionViewRealisedItem {
    QOStrong<QOCollectionViewItem> item;
};

struct QOCollectionView::Impl {
    explicit Impl(QOCollectionView* v) : view(v) {}
    QOCollectionView* view;

    // -- Model.
    bool byObject = false;
    std::vector<QOCollectionViewSectionModel> sections;
    // Object → (section << 32 | item), and section object → section; rebuilt after changes.
    mutable QOItemTable<uint64_t> itemLookup;
    mutable QOItemTable<QOUInteger> sectionLookup;
    mutable bool lookupValid = false;
    void rebuildLookup() const;
    // Reads the model from the data source: the sections, their objects and counts; the items'
    // objects are read later (see `unreadCount`).
    void readModel();
    // The items whose represented objects a reload left to be read, and where the reading on
    // later turns goes on. The data source answers for the model the view shows until it changes;
    // once it has (`unreadStale`: a batch began, or the data source said so before it), the
    // objects left are no longer to be had, and the batch reads the model again instead.
    mutable size_t unreadCount = 0;
    mutable size_t unreadCursorSection = 0, unreadCursorItem = 0;
    mutable bool unreadStale = false;
    bool readingScheduled = false;
    // An item's represented object, read from the data source when not read yet (none while
    // stale).
    QOObject* objectAt(size_t section, size_t item) const;
    // Reads every object not read yet (nothing while stale).
    void readAllItems() const;
    // Reads up to `budget` objects not read yet; answers whether some are left.
    bool readSomeItems(size_t budget) const;
    void scheduleReading();
    QOUInteger totalItems() const;

    // -- Answers of the data source and delegate, re-read when they are set.
    struct Answers {
        bool children = false, child = false, itemForObject = false;
        bool sections = false, items = false, itemForPath = false, supplementary = false;
        bool shouldSelect = false, shouldDeselect = false, shouldHighlight = false;
        bool didSelect = false, didDeselect = false, didHighlight = false;
        bool willDisplay = false, didEndDisplay = false, willDisplaySupp = false, didEndDisplaySupp = false;
        bool write = false, dragEnded = false, validateDrop = false, acceptDrop = false;
    } answers;
    void cacheAnswers();

    // -- Registrations and reuse.
    std::unordered_map<std::u16string, const QOClass*> itemClasses;
    std::unordered_map<std::u16string, QOStrong<QOString>> itemNibs;
    std::unordered_map<std::u16string, const QOClass*> supplementaryClasses; // kind "\n" identifier
    std::unordered_map<std::u16string, QOStrong<QOString>> supplementaryNibs;
    std::unordered_map<std::u16string, std::vector<QOStrong<QOCollectionViewItem>>> itemQueues;
    std::unordered_map<std::u16string, std::vector<QOStrong<QOView>>> supplementaryQueues;
    std::unordered_map<const QOView*, std::u16string> supplementaryIdentifiers;

    // -- Realised elements.
    std::unordered_map<uint64_t, QOCollectionViewRealisedItem> realised;
    std::unordered_map<const QOCollectionViewItem*, uint64_t> realisedKeys;
    std::unordered_map<QOUInteger, QOStrong<QOView>> headers;
    std::unordered_map<QOUInteger, bool> headerFloating;
    bool needsTile = true;
    bool tileScheduled = false;
    bool tiling = false;
    bool reloadAfterTile = false;
    QOClipView* watchedClip = nullptr;
    void scheduleTile();
    void tile();
    // Ends the display of a realised item and puts it in its queue.
    void recycleItem(uint64_t key);
    void recycleHeader(QOUInteger section);
    void recycleAll();
    QOCollectionViewItem* realiseItem(QOUInteger section, QOUInteger item);
    QOView* realiseHeader(QOUInteger section);
    void updateFrameSize();
    QOCollectionViewItem* itemFromSource(QOUInteger section, QOUInteger item);

    // -- Selection helpers (QOCollectionViewEvents.cpp).
    bool validPath(const QOIndexPath* path) const;
    QOSet* validPaths(QOSet* paths) const;
    void refreshSelectionMarks();
    QOUInteger flatIndex(std::pair<QOUInteger, QOUInteger> path) const;
    // The items from one path to another in layout order, both included.
    QOSet* span(QOIndexPath* a, QOIndexPath* b) const;
    void clearHighlights();
    std::vector<QOStrong<QOIndexPath>> highlighted;
    // What stays selected beside the span a Shift gesture extends from the anchor.
    QOStrong<QOSet> shiftBase;
    // Where arrows move from.
    QOStrong<QOIndexPath> cursor;
    // The mouse gesture under way.
    struct Gesture {
        bool active = false, moved = false, dragging = false, dragAsked = false, toggle = false;
        QOPoint start{};
        QOStrong<QOEvent> down;
        QOStrong<QOIndexPath> hit;
        QOStrong<QOSet> toSelect, toDeselect, rubberBase, shiftBase;
    } gesture;

    // -- Batches (QOCollectionViewUpdates.cpp).
    std::unique_ptr<QOCollectionViewBatch> batch;
    std::unordered_map<QOCollectionViewItem*, QOAnimationEngine::RunID> runs;
    std::vector<std::function<void()>> pendingCompletions;
    void applyBatch();
    bool applyChanges(QOCollectionViewBatch& b, std::vector<QOCollectionViewSectionFate>& fates,
                      std::vector<QOCollectionViewSectionModel>& newSections);
    static uint64_t mapKey(const std::vector<QOCollectionViewSectionFate>& fates, uint64_t oldKey);
    bool countsAgreeWithSource();
    void animateMoves(const std::unordered_map<QOCollectionViewItem*, QORect>& oldFrames,
                      QOAnimationContext* group);
    void runPendingCompletions();
};
