// Collection views: the items of a data source in sections, placed by a layout (a flow layout of
// rows or columns by default), realised as views only where they can be seen.
//
// - Model. The data source answers sections and items either by index (number of sections,
//   number of items in a section, an item for an index path) or, when it answers
//   "collectionView:numberOfChildrenOfRepresentedObject:", as a tree of represented objects: the
//   children of the null root are the sections, the children of a section's object are its items.
//   The view keeps the represented objects of sections and items and a lookup from object to index
//   path, so an object's index path is an O(1) lookup (QOItemTable).
// - Realised elements. Items and section headers exist for the visible rectangle plus a margin of
//   half a visible rectangle on each side along the scrolling direction. Those that leave go back
//   to the reuse queue of their identifier; those that arrive come from it (after prepareForReuse)
//   or are made from the class (items) or the interface builder (QONibBuilderRegistry) registered
//   under the identifier. The delegate hears will-display and did-end-display for each.
// - Batches. performBatchUpdates_completionHandler runs the updates at once: deletions are in the
//   old coordinates, insertions and moves in the new ones. The whole batch is applied as one
//   mapping from old to new positions (O(items + changes); k moves are one permutation). After it
//   the counts are checked against the data source: a disagreement is logged and the view reloads.
//   Inside an animation group with a duration, realised items move to their new frames on the run
//   loop's clock. The completion runs after the batch (and its animation, when the view finishes
//   batches before completions) has finished.
// - Selection. "selectionIndexPaths" (a set of index paths) is observable. User changes ask the
//   delegate which items may be selected, deselected and highlighted, then tell it what was
//   selected and deselected; programmatic changes ask nothing.
// - The view is flipped: content runs from the top-left.
#pragma once

#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOCollectionViewItem.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOView.h"

#include <functional>
#include <memory>
#include <vector>

class QOArray;
class QOClass;
class QOColor;
class QOEvent;
class QOIndexSet;
class QONotification;
class QOPasteboard;

// Where scrolling to items brings them (a bit mask; 0 brings nothing).
using QOCollectionViewScrollPosition = QOUInteger;
enum : QOCollectionViewScrollPosition {
    QOCollectionViewScrollPositionNone = 0,
    QOCollectionViewScrollPositionTop = 1 << 0,
    QOCollectionViewScrollPositionCenteredVertically = 1 << 1,
    QOCollectionViewScrollPositionBottom = 1 << 2,
    // The nearer of the top and bottom edges, moving as little as needed.
    QOCollectionViewScrollPositionNearestHorizontalEdge = 1 << 8,
    QOCollectionViewScrollPositionLeft = 1 << 3,
    QOCollectionViewScrollPositionCenteredHorizontally = 1 << 4,
    QOCollectionViewScrollPositionRight = 1 << 5,
    // The nearer of the left and right edges.
    QOCollectionViewScrollPositionNearestVerticalEdge = 1 << 9,
};

// Where a drop goes: on an item (or, with a not-found item, on the background), or before it.
using QOCollectionViewDropOperation = QOInteger;
enum : QOCollectionViewDropOperation {
    QOCollectionViewDropOn = 0,
    QOCollectionViewDropBefore = 1,
};

class QOCollectionView;

// The data source: every method optional. A data source that answers
// "collectionView:numberOfChildrenOfRepresentedObject:" is asked the represented-object questions;
// one that does not is asked by index.
class QOCollectionViewDataSource : public virtual QOProtocol {
    QO_PROTOCOL(QOCollectionViewDataSource)
public:
    // -- By index.
    virtual QOInteger numberOfSectionsInCollectionView(QOCollectionView*) { return 1; }
    virtual QOInteger collectionView_numberOfItemsInSection(QOCollectionView*, QOInteger section) {
        (void)section;
        return 0;
    }
    virtual QOCollectionViewItem* collectionView_itemForRepresentedObjectAtIndexPath(QOCollectionView*,
                                                                                     QOIndexPath*) {
        return nullptr;
    }
    // -- By represented object (null: the root, whose children are the sections).
    virtual QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView*,
                                                                         QOObject* object) {
        (void)object;
        return 0;
    }
    virtual QOObject* collectionView_child_ofRepresentedObject(QOCollectionView*, QOInteger index,
                                                               QOObject* object) {
        (void)index;
        (void)object;
        return nullptr;
    }
    virtual QOCollectionViewItem*
    collectionView_itemForRepresentedObject_atIndexPath(QOCollectionView*, QOObject* object, QOIndexPath*) {
        (void)object;
        return nullptr;
    }
    // -- Supplementary views (section headers).
    virtual QOView* collectionView_viewForSupplementaryElementOfKind_atIndexPath(QOCollectionView*,
                                                                                 const QOString* kind,
                                                                                 QOIndexPath*) {
        (void)kind;
        return nullptr;
    }
};

// The delegate: every method optional.
class QOCollectionViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOCollectionViewDelegate)
public:
    // -- Selection by the user: the items that may change (the proposal filtered), then what did.
    virtual QOSet* collectionView_shouldSelectItemsAtIndexPaths(QOCollectionView*, QOSet* indexPaths) {
        return indexPaths;
    }
    virtual QOSet* collectionView_shouldDeselectItemsAtIndexPaths(QOCollectionView*, QOSet* indexPaths) {
        return indexPaths;
    }
    virtual QOSet*
    collectionView_shouldChangeItemsAtIndexPaths_toHighlightState(QOCollectionView*, QOSet* indexPaths,
                                                                  QOCollectionViewItemHighlightState state) {
        (void)state;
        return indexPaths;
    }
    virtual void collectionView_didSelectItemsAtIndexPaths(QOCollectionView*, QOSet*) {}
    virtual void collectionView_didDeselectItemsAtIndexPaths(QOCollectionView*, QOSet*) {}
    virtual void
    collectionView_didChangeItemsAtIndexPaths_toHighlightState(QOCollectionView*, QOSet*,
                                                               QOCollectionViewItemHighlightState) {}
    // -- Display.
    virtual void collectionView_willDisplayItem_forRepresentedObjectAtIndexPath(QOCollectionView*,
                                                                                QOCollectionViewItem*,
                                                                                QOIndexPath*) {}
    virtual void collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath(QOCollectionView*,
                                                                                     QOCollectionViewItem*,
                                                                                     QOIndexPath*) {}
    virtual void collectionView_willDisplaySupplementaryView_forElementKind_atIndexPath(QOCollectionView*,
                                                                                        QOView*,
                                                                                        const QOString*,
                                                                                        QOIndexPath*) {}
    virtual void collectionView_didEndDisplayingSupplementaryView_forElementOfKind_atIndexPath(
        QOCollectionView*, QOView*, const QOString*, QOIndexPath*) {}
    // -- Dragging from items: the items are written to the drag's pasteboard; false refuses the
    // drag.
    virtual bool collectionView_writeItemsAtIndexPaths_toPasteboard(QOCollectionView*, QOSet*,
                                                                    QOPasteboard*) {
        return false;
    }
    virtual void collectionView_draggingSession_endedAtPoint_dragOperation(QOCollectionView*,
                                                                           QODraggingSession*, QOPoint,
                                                                           QODragOperation) {}
    // -- Drops. Validation may retarget the drop (the index path and operation are in and out); a
    // drop on the background has the not-found item index (kNotFound) in its section.
    virtual QODragOperation
    collectionView_validateDrop_proposedIndexPath_dropOperation(QOCollectionView*, QODraggingInfo*,
                                                                QOIndexPath** indexPath,
                                                                QOCollectionViewDropOperation* operation) {
        (void)indexPath;
        (void)operation;
        return QODragOperationNone;
    }
    virtual bool collectionView_acceptDrop_indexPath_dropOperation(QOCollectionView*, QODraggingInfo*,
                                                                   QOIndexPath*,
                                                                   QOCollectionViewDropOperation) {
        return false;
    }
};

// The flow layout's questions to the view's delegate.
class QOCollectionViewDelegateFlowLayout : public virtual QOCollectionViewDelegate {
    QO_PROTOCOL(QOCollectionViewDelegateFlowLayout)
public:
    virtual QOSize collectionView_layout_referenceSizeForHeaderInSection(QOCollectionView*,
                                                                         QOCollectionViewLayout* layout,
                                                                         QOInteger section);
};

struct QOCollectionViewBatch;

class QOCollectionView : public QOView, public QODraggingSource {
    QO_CLASS(QOCollectionView, QOView)
public:
    QOCollectionView();
    QOCollectionView* initWithFrame(QORect frame) override;

    // -- Data source, delegate (weak) and layout (a flow layout by default).
    QOObject* dataSource() const;
    virtual void setDataSource(QOObject* dataSource);
    QOObject* delegate() const;
    virtual void setDelegate(QOObject* delegate);
    QOCollectionViewLayout* collectionViewLayout() const { return fLayout.get(); }
    virtual void setCollectionViewLayout(QOCollectionViewLayout* layout);

    // -- Registration of item classes and supplementary builders by identifier. A class must be
    // an item class; a nib name is a QONibBuilderRegistry name whose builder answers the item (or
    // the view) among its objects. Null removes the registration.
    void registerClass_forItemWithIdentifier(const QOClass* itemClass, const QOString* identifier);
    void registerNib_forItemWithIdentifier(const QOString* nibName, const QOString* identifier);
    void registerClass_forSupplementaryViewOfKind_withIdentifier(const QOClass* viewClass,
                                                                 const QOString* kind,
                                                                 const QOString* identifier);
    void registerNib_forSupplementaryViewOfKind_withIdentifier(const QOString* nibName, const QOString* kind,
                                                               const QOString* identifier);
    // An item from the identifier's reuse queue (after prepareForReuse) or newly made; null (and
    // logged) for an identifier nothing is registered under. Autoreleased.
    QOCollectionViewItem* makeItemWithIdentifier_forIndexPath(const QOString* identifier,
                                                              QOIndexPath* indexPath);
    QOView* makeSupplementaryViewOfKind_withIdentifier_forIndexPath(const QOString* kind,
                                                                    const QOString* identifier,
                                                                    QOIndexPath* indexPath);

    // -- Sections and items.
    virtual void reloadData();
    QOInteger numberOfSections() const;
    QOInteger numberOfItemsInSection(QOInteger section) const;
    // The represented object of a section or an item (null out of range, or by index).
    QOObject* _representedObjectForSection(QOInteger section) const;
    QOObject* _representedObjectAtIndexPath(QOIndexPath* indexPath) const;
    // The index path of the item whose represented object is the object (equal objects match);
    // null when no item shows it. O(1).
    QOIndexPath* _indexPathForRepresentedObject(const QOObject* object) const;
    // The same lookup without making an index path: the section and item of the item whose
    // represented object is the object; false (both left alone) when no item shows it. O(1).
    bool _itemForRepresentedObject(const QOObject* object, QOUInteger& section, QOUInteger& item) const;
    // Fetches where a lookup of an object of this hash (`object->hash()`) starts, for a pass that
    // looks up many objects, some ahead of the one asked.
    void _prefetchRepresentedObjectLookup(size_t hash) const;
    // Then fetches the object stored under the hash, whose equality the lookup asks.
    void _prefetchRepresentedObjectStored(size_t hash) const;
    // The section whose represented object is the object; kQONotFound when none.
    QOInteger _sectionForRepresentedObject(const QOObject* object) const;
    bool _isRepresentedObjectMode() const;
    // Told by a data source whose children changed, before it asks anything of the view and
    // describes the change in a batch: the represented objects a reload left unread are no
    // longer to be asked of it (the batch then reads the model again).
    void _dataSourceWillDescribeChanges();
    // Told inside a batch by a data source that cannot describe part of its change: an item it
    // removed is not found among the represented objects the view has read. While a reload left
    // objects unread, the batch then reads the model again (an empty batch would otherwise keep
    // the model as it was); once every object was read, nothing follows from it.
    void _noteUndescribedChangeInBatch();

    // -- Realised elements.
    // The realised item at a path (null when not realised).
    QOCollectionViewItem* itemAtIndexPath(QOIndexPath* indexPath) const;
    QOCollectionViewItem* itemAtIndex(QOInteger index) const; // section 0
    // The index path a realised item stands for, or null.
    QOIndexPath* indexPathForItem(QOCollectionViewItem* item) const;
    // The realised items (autoreleased array) and their index paths (a set), in layout order.
    QOArray* visibleItems() const;
    QOSet* indexPathsForVisibleItems() const;
    QOView* supplementaryViewForElementKind_atIndexPath(const QOString* kind, QOIndexPath* indexPath) const;
    QOArray* visibleSupplementaryViewsOfKind(const QOString* kind) const;
    // The item at a point (the view's coordinates), laid out or not, or null.
    QOIndexPath* indexPathForItemAtPoint(QOPoint point);
    QOCollectionViewLayoutAttributes* layoutAttributesForItemAtIndexPath(QOIndexPath* indexPath);
    QOCollectionViewLayoutAttributes*
    layoutAttributesForSupplementaryElementOfKind_atIndexPath(const QOString* kind, QOIndexPath* indexPath);
    QORect frameForItemAtIndex(QOInteger index); // section 0

    // -- Batches. The updates run at once; the completion after the batch finished (true when it
    // was applied, false when it ended in a reload).
    void performBatchUpdates_completionHandler(const std::function<void()>& updates,
                                               std::function<void(bool finished)> completion);
    // By index (inside or outside a batch; outside, each is a batch of its own).
    void insertSections(QOIndexSet* sections);
    void deleteSections(QOIndexSet* sections);
    void moveSection_toSection(QOInteger section, QOInteger newSection);
    void insertItemsAtIndexPaths(QOSet* indexPaths);
    void deleteItemsAtIndexPaths(QOSet* indexPaths);
    void moveItemAtIndexPath_toIndexPath(QOIndexPath* indexPath, QOIndexPath* newIndexPath);
    // Moves of items within one section, each (old item, new item) as moveItemAtIndexPath_toIndexPath
    // from (section, old) to (section, new), without an index path per move.
    void _moveItemsInSection(QOUInteger section, const std::vector<std::pair<QOUInteger, QOUInteger>>& moves);
    void reloadItemsAtIndexPaths(QOSet* indexPaths);
    // By represented object: sections inserted at the indexes (new coordinates) with their
    // objects, items inserted at indexes of the section showing the object, and the items of a
    // section inserted in the same batch given as objects.
    void _insertSections_representedObjects(QOIndexSet* sections, QOArray* objects);
    void insertItemsAtIndexes_inSectionObject(QOIndexSet* indexes, QOObject* sectionObject);
    void _setRepresentedObjects_forInsertedSection(QOArray* objects, QOObject* sectionObject);
    // Whether a batch inside an animation group finishes its animation before the completion
    // runs (else the completion runs at the end of the batch).
    void _setFinishesBatchUpdateBeforeInvokingCompletionHandler(bool flag) { fFinishBeforeCompletion = flag; }
    bool _finishesBatchUpdateBeforeInvokingCompletionHandler() const { return fFinishBeforeCompletion; }
    bool _inBatch() const { return fBatchDepth > 0; }

    // -- Selection.
    bool isSelectable() const { return fSelectable; }
    void setSelectable(bool flag);
    bool allowsMultipleSelection() const { return fAllowsMultipleSelection; }
    void setAllowsMultipleSelection(bool flag) { fAllowsMultipleSelection = flag; }
    bool allowsEmptySelection() const { return fAllowsEmptySelection; }
    void setAllowsEmptySelection(bool flag) { fAllowsEmptySelection = flag; }
    // Never null (an immutable set, replaced on each change).
    QOSet* selectionIndexPaths() const { return fSelection.get(); }
    // Paths outside the sections and items are dropped.
    void setSelectionIndexPaths(QOSet* indexPaths);
    void selectItemsAtIndexPaths_scrollPosition(QOSet* indexPaths, QOCollectionViewScrollPosition position);
    void deselectItemsAtIndexPaths(QOSet* indexPaths);
    virtual void selectAll(QOObject* sender);
    virtual void deselectAll(QOObject* sender);

    // -- Scrolling.
    void scrollToItemsAtIndexPaths_scrollPosition(QOSet* indexPaths, QOCollectionViewScrollPosition position);

    // -- Background.
    // Never null: the colours of the background (the first fills it).
    QOArray* backgroundColors() const;
    void setBackgroundColors(QOArray* colors);
    QOView* backgroundView() const { return fBackgroundView.get(); }
    void setBackgroundView(QOView* view);
    bool backgroundViewScrollsWithContent() const { return fBackgroundScrolls; }
    void setBackgroundViewScrollsWithContent(bool flag);

    // -- Mouse and keys.
    // A down shows the proposed change as highlights, the up applies it; a drag from an item
    // past 3 points drags it, from empty space draws a rubber band.
    void mouseDown(QOEvent* event) override;
    void mouseDragged(QOEvent* event) override;
    void mouseUp(QOEvent* event) override;
    void keyDown(QOEvent* event) override;
    bool acceptsFirstResponder() override { return true; }
    void moveUp(QOObject* sender);
    void moveDown(QOObject* sender);
    void moveLeft(QOObject* sender);
    void moveRight(QOObject* sender);
    void moveUpAndModifySelection(QOObject* sender);
    void moveDownAndModifySelection(QOObject* sender);
    void moveLeftAndModifySelection(QOObject* sender);
    void moveRightAndModifySelection(QOObject* sender);
    // The rubber band drawn by the current drag from empty space (zero when none), the view's
    // coordinates.
    QORect _rubberBandRect() const { return fRubberBand; }

    // -- Drags from items.
    void setDraggingSourceOperationMask_forLocal(QODragOperation mask, bool isLocal);
    QODragOperation draggingSourceOperationMaskForLocal(bool isLocal) const;
    // The dragging source of a drag the view began; its end is forwarded to the delegate.
    QODragOperation draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession* session,
                                                                          QODraggingContext context) override;
    void draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint screenPoint,
                                                QODragOperation operation) override;
    // The drags the view began and whether the delegate wrote them (for tests).
    size_t _dragsBegun() const { return fDragsBegun; }

    // -- Drops. The location proposes an item and an operation (on an item's middle, before it
    // near its leading edge; on the background when the view allows it), the delegate validates
    // (and may retarget) it, and the target item shows the drop-target highlight.
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    QODragOperation draggingUpdated(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    bool performDragOperation(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    bool wantsPeriodicDraggingUpdates() const override { return true; }
    // Whether drops on the background are proposed (false here).
    virtual bool _allowsDropsOnBackground() const { return false; }
    // The current drop target (null and on when none).
    QOIndexPath* _dropIndexPath() const { return fDropIndexPath.get(); }
    QOCollectionViewDropOperation _dropOperation() const { return fDropOperation; }
    // The formation of the drag over the view (of the dragging session this process runs; none
    // otherwise), and setting it.
    static QODraggingFormation _draggingFormationOf(QODraggingInfo* info);
    static void _setDraggingFormationOf(QODraggingInfo* info, QODraggingFormation formation);

    // -- View plumbing.
    bool isFlipped() const override { return true; }
    void drawRect(QORect dirtyRect) override;
    void setFrameSize(QOSize size) override;
    void layout() override;
    void viewDidMoveToSuperview() override;
    // Realises and places the elements for the visible rectangle now.
    void _tileIfNeeded();
    void _setNeedsTile();
    // The notification hook of the clip view's bounds changes.
    void _clipViewBoundsDidChange(QONotification* note);
    // The size the layout fills across its lines: the clip view's when the view is a scroll
    // view's document, else the view's own.
    QOSize _layoutContainerSize() const;
    // The rectangle elements are realised for: the visible rectangle widened by the margin.
    QORect _preparedRect() const;
    // Counters for tests and benchmarks: items and supplementary views made since the view was
    // made, and the number realised now.
    size_t _itemsMade() const { return fItemsMade; }
    size_t _supplementaryViewsMade() const { return fSupplementaryMade; }
    size_t _realisedItemCount() const;
    size_t _queuedItemCount() const;
    // Whether a realised item is moving to its place in a batch's animation.
    bool _isAnimatingItem(QOCollectionViewItem* item) const;
    // A header's collapse button without an action collapses and expands its section.
    void _wireCollapseButtonOf_section(QOView* header, QOUInteger section);
    // The action of such a button (its tag is the section).
    void _toggleSectionCollapse(QOObject* sender);

protected:
    ~QOCollectionView() override;
    void dealloc() override;

private:
    struct Impl;
    friend struct Impl;
    friend struct QOCollectionViewBatch;

    // Events (QOCollectionViewEvents.cpp).
    void _trackRubberBandTo(QOPoint point);
    void _proposeDropAtPoint(QOPoint point, QOStrong<QOIndexPath>* path,
                             QOCollectionViewDropOperation* operation);
    void _beginDragFromEvent(QOEvent* event, QOIndexPath* hit);
    void _moveSelectionInDirection(QOCollectionViewNavigation direction, bool extend);
    void _applyUserSelection(QOSet* toSelect, QOSet* toDeselect);
    void _setHighlightState_forIndexPaths(QOCollectionViewItemHighlightState state, QOSet* indexPaths);
    void _clearDropTarget();
    QODragOperation _updateDrop(QODraggingInfo* info);
    void _replaceSelection(QOSet* selection);
    void _gatherChange(const std::function<void(QOCollectionViewBatch&)>& gather);

    std::unique_ptr<Impl> fImpl;
    QOStrong<QOCollectionViewLayout> fLayout;
    QOStrong<QOSet> fSelection;
    QOStrong<QOArray> fBackgroundColors;
    QOStrong<QOView> fBackgroundView;
    QOStrong<QOIndexPath> fDropIndexPath;
    QOStrong<QOIndexPath> fAnchor;
    QOWeak<QOObject> fDelegate;
    QOWeak<QOObject> fDataSource;
    QORect fRubberBand{};
    size_t fItemsMade = 0;
    size_t fSupplementaryMade = 0;
    size_t fDragsBegun = 0;
    QOInteger fBatchDepth = 0;
    QODragOperation fLocalDragMask = QODragOperationEvery;
    QODragOperation fNonLocalDragMask = QODragOperationCopy;
    QOCollectionViewDropOperation fDropOperation = QOCollectionViewDropOn;
    bool fSelectable = false;
    bool fAllowsMultipleSelection = false;
    bool fAllowsEmptySelection = true;
    bool fBackgroundScrolls = false;
    bool fFinishBeforeCompletion = false;
};
