// RV_TIconCollectionViewController: groups, selection, context menu and drag and drop.
//
// Sections: with grouping on, each group of the shown folder is a section under an
// RV_TIconCollectionGroupHeaderView; whether a section is collapsed lives in the layout object.
// When groups first appear, those out of view start collapsed (date groupings: from the first
// section after 0 that is out of view; other groupings: all of them once one does not fit), and
// groups that appear later start collapsed.
#include "Browser/IconView/RV_TIconCollectionViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TIconCollectionGroupHeaderView.h"
#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Commands/RV_TContextMenu.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Shared/TDropOperation.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/UAnimation.h"
#include "Tags/TagImages.h"

#include <algorithm>
#include <vector>

namespace {

using TIconGroupsWeakController = TQOWeakPtr<RV_TIconCollectionViewController>;

// Every group header gets this one size, through the layout's size callback. In a vertically
// scrolling flow layout only the height, 32, takes effect, since the header is stretched to the
// width of the view.
constexpr QOSize kIconGroupsHeaderSize{100, 32};
constexpr QOSize kIconGroupsTagImageSize{12, 12};

// The answer picks the branch in collapseNewSections_firstPopulation. 'modd' takes the date
// branch, which may leave the first sections open, while 'ftat' or 0 takes the other branch, which
// leaves all open or collapses all.
bool IconGroupsIsDateGrouping(TGroupBy grouping) {
    return grouping == 'ascd' || grouping == 'ludt' || grouping == 'modd' || grouping == 'pAdd';
}

} // namespace

// =============================================================================================
// Sections

QOView* RV_TIconCollectionViewController::collectionView_viewForSupplementaryElementOfKind_atIndexPath(
    QOCollectionView* view, const QOString* kind, QOIndexPath* indexPath) {
    // Another element kind or a missing argument is answered with an empty view of zero size, so
    // the code below can rely on a section header request with a valid index path.
    if (!view || !kind || !kind->isEqualToString(QOCollectionElementKindSectionHeader) || !indexPath) {
        QOView* empty = static_cast<QOView*>((new QOView)->initWithFrame(QOZeroRect));
        // The view made with new is owned here; autorelease gives that ownership up while keeping
        // the view alive for the caller.
        empty->autorelease();
        return empty;
    }
    auto* header = qo_cast<RV_TIconCollectionGroupHeaderView>(view->makeSupplementaryViewOfKind_withIdentifier_forIndexPath(
        kind, QOSTR("Group Header View"), indexPath));
    if (!header) return nullptr;
    const QOInteger section = static_cast<QOInteger>(indexPath->section());
    const TRENode groupNode = nodeForSectionIndex(section);
    // The collection view may hand back a header that served another section, so title, count,
    // handler, collapsed state and tag are set on each request. A section without a node gets a
    // null title, which replaces the one left from before.
    header->setTitleStr(groupNode ? const_cast<QOString*>(static_cast<KFStringRef>(groupNode.Name())) : nullptr);
    // The clamp comes before the unsigned cast: an item count of -1 would otherwise turn into
    // 18446744073709551615.
    header->setNodeCount(static_cast<uint64_t>(std::max<QOInteger>(view->numberOfItemsInSection(section), 0)));
    TIconGroupsWeakController weak(this);
    // The header keeps this function and may outlive the controller, so the controller is held
    // weakly and locked for the length of the call. The section number is copied as it stands at
    // this moment and is not looked up again when the button is pressed.
    header->setCollapseButtonPressedFunc([weak, section](bool collapsed) {
        if (TQORef<RV_TIconCollectionViewController> self = weak.LockRef()) self->collapse_section(collapsed, section);
    });
    // The layout is asked rather than the header, because a reused header still carries the state
    // of its former section.
    header->setCollapsed(sectionIsCollapsed(section));
    int16_t label = 0;
    QOImage* tagImage = nullptr;
    // A return of 0 means the property was read, and only then is label used. Otherwise tagImage
    // stays null, and the setter below removes an image left from an earlier use.
    if (groupNode && groupNode.GetPropertyAsInt16('labl', label) == 0)
        tagImage = TagItemCompositeImage(kIconGroupsTagImageSize, {static_cast<int32_t>(label)}, TagImageVariant(2),
                                         false, false);
    header->setTagImage(tagImage);
    return header;
}

QOSize RV_TIconCollectionViewController::collectionView_layout_referenceSizeForHeaderInSection(
    QOCollectionView* view, QOCollectionViewLayout* layout, QOInteger section) {
    (void)view;
    (void)layout;
    (void)section;
    // A zero size makes the flow layout leave the header out, so an ungrouped view shows no header
    // although its items still live in a section.
    return isGrouping() ? kIconGroupsHeaderSize : QOZeroSize;
}

// Without view settings the answer is false, so the first population is then treated like a
// grouping that is not by date.
bool RV_TIconCollectionViewController::isGroupingByDate() {
    RV_TNodeViewSettings* settings = viewSettings();
    return settings && IconGroupsIsDateGrouping(settings->groupBy());
}

// A missing view, a layout that is not a flow layout and a negative section all count as not
// collapsed. The sign is tested before the cast, which would turn -1 into a huge index.
bool RV_TIconCollectionViewController::sectionIsCollapsed(QOInteger section) {
    RV_TCollectionView* view = collectionView();
    auto* flow = view ? qo_cast<QOCollectionViewFlowLayout>(view->collectionViewLayout()) : nullptr;
    return flow && section >= 0 && flow->sectionAtIndexIsCollapsed(static_cast<QOUInteger>(section));
}

// Brings the header and the layout to the wanted state and returns true if the layout's state
// differed before the call. configureGroupNodes_firstPopulation relies on that answer to decide
// whether a new layout pass is needed.
bool RV_TIconCollectionViewController::collapse_section(bool collapse, QOInteger section) {
    RV_TCollectionView* view = collectionView();
    if (!view || section < 0) return false;
    // The header is set before the comparison below, so its button is brought in line even when
    // the layout already has the wanted state. A section without a header view at the moment gets
    // its state later, when the header is requested.
    if (QOIndexPath* path = view->indexPathForSectionIndex(section)) {
        if (auto* header = qo_cast<RV_TIconCollectionGroupHeaderView>(
                view->supplementaryViewForElementKind_atIndexPath(QOCollectionElementKindSectionHeader, path)))
            header->setCollapsed(collapse);
    }
    if (sectionIsCollapsed(section) == collapse) return false;
    if (RV_TIconCollectionViewKeepArrangedLayout* layout = iconCollectionViewKeepArrangedLayout()) {
        if (collapse)
            layout->collapseSectionAtIndex(static_cast<QOUInteger>(section));
        else
            layout->expandSectionAtIndex(static_cast<QOUInteger>(section));
    }
    return true;
}

// Decides which sections start collapsed and returns whether at least one changed. With
// firstPopulation false both visibility checks are skipped, and each given group that has an index
// path is collapsed.
bool RV_TIconCollectionViewController::collapseNewSections_firstPopulation(const TRENodeVector& groupNodes,
                                                                             bool firstPopulation) {
    RV_TCollectionView* view = collectionView();
    const QORect visible = view ? view->visibleRect() : QOZeroRect;
    const QOInteger counted = static_cast<QOInteger>(groupNodes.size());
    // Frames are compared with the visible rectangle before anything is collapsed. Collapsing
    // moves the sections after it, so testing and collapsing in one loop would judge later
    // sections by shifted frames.
    auto inView = [&](QOInteger section) { return QOIntersectsRect(frameForSection(section), visible); };
    bool collapsed = false;
    if (firstPopulation && isGroupingByDate()) {
        // The date branch never collapses section 0, so with fewer than two groups there is
        // nothing to do.
        if (counted < 2) return false;
        QOInteger first = -1;
        // With five groups of which sections 0 and 1 are in view, the search stops at first = 2,
        // and the next loop collapses 2, 3 and 4. If all of 1 to 4 are in view, first stays -1 and
        // nothing changes.
        for (QOInteger section = 1; section < counted; ++section)
            if (!inView(section)) {
                first = section;
                break;
            }
        if (first < 0) return false;
        // The operator |= evaluates the call on every pass. A short-circuiting || with collapsed
        // on the left would stop collapsing after the first section that changed.
        for (QOInteger section = first; section < counted; ++section) collapsed |= collapse_section(true, section);
        return collapsed;
    }
    if (firstPopulation) {
        if (groupNodes.empty()) return false;
        bool allFit = true;
        // The loop ends at the first section out of view. With three groups and only the last one
        // out of view, allFit becomes false and all three are collapsed, section 0 included,
        // unlike with a date grouping.
        for (QOInteger section = 0; section < counted && allFit; ++section) allFit = inView(section);
        if (allFit) return false;
    }
    // Here sections are found through their nodes, not by counting, since the groups of a later
    // batch can sit anywhere among the existing sections. A node without an index path is skipped.
    for (const TRENode& group : groupNodes) {
        QOIndexPath* path = indexPathForNode(group);
        if (!path) continue;
        collapsed |= collapse_section(true, static_cast<QOInteger>(path->section()));
    }
    return collapsed;
}

void RV_TIconCollectionViewController::configureGroupNodes_firstPopulation(const TRENodeVector& groupNodes,
                                                                           bool firstPopulation) {
    // The layout pass runs only when a section really changed state. It is done at once, so code
    // that follows, such as restoring the scroll position, works with the frames of the collapsed
    // sections.
    if (groupNodes.empty() || !collapseNewSections_firstPopulation(groupNodes, firstPopulation)) return;
    if (RV_TCollectionView* view = collectionView()) view->layoutSubtreeIfNeeded();
}

void RV_TIconCollectionViewController::performBatchUpdatesCompletionHandler(
    const std::unordered_set<TRENode>& insertedNodes, bool inserted, const TInsertedNodesByContainer& insertedByContainer,
    bool targetChanged, bool selectionHit, uint64_t itemCountBefore) {
    // The base class completes its part of the batch first; the group handling below then looks up
    // index paths in the updated view.
    RV_TIconOrGalleryCollectionViewController::performBatchUpdatesCompletionHandler(
        insertedNodes, inserted, insertedByContainer, targetChanged, selectionHit, itemCountBefore);
    if (isGrouping()) {
        // The sections the batch inserted, in the view's order.
        TRENodeVector groups;
        // insertedNodes holds items and groups mixed and in no order, so the groups are picked out
        // here and sorted next.
        for (const TRENode& node : insertedNodes)
            if (nodeIsGroupNode(node)) groups.push_back(node);
        // A node without an index path gets the largest unsigned value as its section and so sorts
        // last. Two such nodes compare equal, which keeps the ordering valid for std::sort.
        std::sort(groups.begin(), groups.end(), [this](const TRENode& a, const TRENode& b) {
            QOIndexPath* pa = indexPathForNode(a);
            QOIndexPath* pb = indexPathForNode(b);
            const QOUInteger sa = pa ? pa->section() : ~QOUInteger(0);
            const QOUInteger sb = pb ? pb->section() : ~QOUInteger(0);
            return sa < sb;
        });
        // It counts as the first population when the view went from no items to some. From 0 to 40
        // items the visibility rules apply; from 40 to 45 the inserted groups are simply
        // collapsed.
        configureGroupNodes_firstPopulation(groups, itemCount() != 0 && itemCountBefore == 0);
    }
    // This comes after the collapsing because that changes the height of the content, and with it
    // which scroll positions can be reached.
    applyRestoredScrollPositionIfReachable();
    updateSTFEditorLocation();
}

void RV_TIconCollectionViewController::reusingDataSource() {
    RV_TIconOrGalleryCollectionViewController::reusingDataSource();
    RV_TCollectionView* view = collectionView();
    if (!isGrouping() || !view) return;
    TIconGroupsWeakController weak(this);
    // The empty batch is there for its completion handler, which is called once the view has dealt
    // with its updates, so section frames can be asked for. The controller may be gone by then,
    // hence the weak pointer, and the data source is fetched anew instead of being captured.
    view->performBatchUpdates_completionHandler([] {}, [weak](bool) {
        TQORef<RV_TIconCollectionViewController> self = weak.LockRef();
        if (!self) return;
        RV_TBrowserViewDataSource* source = self->dataSource();
        if (!source) return;
        TRENodeVector groups;
        {
            // The lock covers just the copying of the children. It is released at the end of this
            // block, so collapsing and layout, which call back into the controller, run without
            // it.
            StQOReadLock lock(source);
            groups = source->sortedChildrenForContainerNode(self->target());
        }
        // A reused data source brings its groups with it and no insertion reports them, so they
        // are passed on as a first population.
        self->configureGroupNodes_firstPopulation(groups, true);
    });
}

// =============================================================================================
// Selection and highlighting

QOSet* RV_TIconCollectionViewController::collectionView_shouldSelectItemsAtIndexPaths(QOCollectionView* view,
                                                                                      QOSet* indexPaths) {
    // The answer is built from nothing: a path is selected only if it passes the tests below, and
    // an empty set refuses the whole request.
    QOMutableSet* answer = QOMutableSet::set();
    if (!indexPaths) return answer;
    const TRENode excluded = _hasNewDocumentButton == kTriStateOn ? TRENodeFactory::NewDocumentButtonNode() : TRENode();
    const bool multiple = allowsMultipleSelection();
    const uint64_t selected = view ? static_cast<uint64_t>(view->selectionIndexPaths() ? view->selectionIndexPaths()->count() : 0) : 0;
    // With single selection an existing selection blocks any addition; the old item has to be
    // deselected first.
    if (!multiple && selected != 0) return answer;
    // The total counts what is selected already. One path with nothing selected gives n = 1, and
    // canSelectNode is not consulted; one path on top of two selected items gives n = 3, and it
    // is.
    const uint64_t n = static_cast<uint64_t>(indexPaths->count()) + selected;
    for (QOObject* object : *indexPaths) {
        auto* path = qo_cast<QOIndexPath>(object);
        const TRENode node = nodeForIndexPath(path);
        if (!node || node == excluded || nodeIsDimmed(node)) continue;
        if (n != 1 && !canSelectNode(node)) continue;
        answer->addObject(path);
        // In single selection the first path that passes ends the loop. A set has no order, so
        // which one of several wins is not defined.
        if (!multiple) break;
    }
    return answer;
}

QOSet* RV_TIconCollectionViewController::collectionView_shouldChangeItemsAtIndexPaths_toHighlightState(
    QOCollectionView* view, QOSet* indexPaths, QOCollectionViewItemHighlightState state) {
    (void)view;
    // Other highlight states pass through unfiltered, so a highlight can also be taken away from
    // an item that was dimmed in the meantime.
    if (!indexPaths || (state != QOCollectionViewItemHighlightForSelection &&
                        state != QOCollectionViewItemHighlightAsDropTarget))
        return indexPaths;
    const TRENode excluded = _hasNewDocumentButton == kTriStateOn ? TRENodeFactory::NewDocumentButtonNode() : TRENode();
    QOMutableSet* answer = QOMutableSet::set();
    for (QOObject* object : *indexPaths) {
        auto* path = qo_cast<QOIndexPath>(object);
        const TRENode node = nodeForIndexPath(path);
        // Without a new document button excluded is a null node, so the test of node must come
        // first or every path without a node would compare equal to it. Such paths are kept here,
        // whereas the selection method above drops them.
        if (node && (node == excluded || nodeIsDimmed(node))) continue;
        answer->addObject(path);
    }
    return answer;
}

void RV_TIconCollectionViewController::collectionView_didSelectItemsAtIndexPaths(QOCollectionView*, QOSet*) {
    selectionChangedByUserAction(true);
}

void RV_TIconCollectionViewController::collectionView_didDeselectItemsAtIndexPaths(QOCollectionView*, QOSet*) {
    selectionChangedByUserAction(true);
}

// Handles two cases ahead of the base class: a click on the new document button, which ends here,
// and a click on a dimmed node, which is reported and then still goes on to the base class.
bool RV_TIconCollectionViewController::handleMouseUp(QOEvent* event) {
    const TRENode node = event ? nodeAtEventPoint(event) : TRENode();
    const TRENode pressed = nodeClickedOnMouseDown();
    if (_hasNewDocumentButton == kTriStateOn) {
        const TRENode newDocument = TRENodeFactory::NewDocumentButtonNode();
        // Press and release must both be on the button, so dragging off it before letting go
        // cancels the click.
        if (node && node == newDocument && pressed == newDocument) {
            static const QOSel sNewDocument("newDocument:");
            // With a null target the application searches the responder chain for an object that
            // handles the action. If there is none, nothing is sent, but the click still counts as
            // handled.
            if (QOObject* receiver = QOApp ? QOApp->targetForAction_to_from(sNewDocument, nullptr, this) : nullptr)
                receiver->performSelector_withObject(sNewDocument, QOArg());
            clearPendingClick();
            setNodeToDoubleClick(nullptr);
            return true;
        }
    }
    if (!doubleClickOnMouseUp() && canClickDimmedNodes() && node && node == pressed && nodeIsDimmed(node))
        clickedOnDisabledNode(node);
    return RV_TIconOrGalleryCollectionViewController::handleMouseUp(event);
}

TRENode RV_TIconCollectionViewController::nextNodeInViewAfter(const TRENodeVector& nodes) {
    // A null node is returned when items are not kept arranged, because freely placed items have
    // no sequence in which one follows another.
    return isKeepArranged() ? RV_TIconOrGalleryCollectionViewController::nextNodeInViewAfter(nodes) : TRENode();
}

// =============================================================================================
// The context menu

void RV_TIconCollectionViewController::menuNeedsUpdate(QOMenu* menu) {
    QOEvent* event = QOApp ? QOApp->currentEvent() : nullptr;
    // The null view goes on to convertPoint_fromView, which then reads the point as window
    // coordinates, matching locationInWindow.
    menu_prepareForLocation_inView(menu, event ? event->locationInWindow() : QOZeroPoint, nullptr);
}

void RV_TIconCollectionViewController::menu_prepareForLocation_inView(QOMenu* menu, QOPoint point, QOView* view) {
    auto* contextMenu = qo_cast<RV_TContextMenu>(menu);
    if (!contextMenu) return;
    // The items are removed before the early returns below, so each of them leaves an empty menu
    // instead of the one from the previous click.
    contextMenu->removeAllItems();
    delayNodeEventHandling(DoubleClickDuration());
    RV_TCollectionView* collection = collectionView();
    TRENode node;
    if (collection) node = collection->nodeAtPoint(collection->convertPoint_fromView(point, view));
    // A click on an unselected node selects it first, so that the menu applies to what was
    // clicked. A click inside the selection keeps the whole selection. If selecting is refused,
    // the menu stays empty.
    if (node && !nodeIsSelected(node) && !setSelectedNodeIfAllowed(node)) return;
    TRENodeVector nodes;
    getSelectedNodes(nodes);
    bool container = false;
    // A click on the background, or one that leaves nothing selected, makes the menu apply to the
    // shown folder, and container tells the menu so.
    if (!node || nodes.empty()) {
        nodes = {target()};
        container = true;
    }
    if (_hasNewDocumentButton == kTriStateOn && !nodes.empty() && nodes.front() == TRENodeFactory::NewDocumentButtonNode())
        return;
    contextMenu->configureFromMenuNeedsUpdate_clickedView_container_event_selectedNodes(
        this, collection, container, QOApp ? QOApp->currentEvent() : nullptr, nodes);
}

void RV_TIconCollectionViewController::menuWillOpen(QOMenu* menu) {
    RV_TIconOrGalleryCollectionViewController::menuWillOpen(menu);
    if (qo_cast<RV_TContextMenu>(menu)) stopEditing(true);
}

namespace {

// Sort and group are set as a pair, so a command cannot leave behind the grouping of the one
// chosen before.
void IconGroupsSetSorting(RV_TIconCollectionViewController* controller, TSortBy sortBy, TGroupBy groupBy) {
    RV_TNodeViewSettings* settings = controller->viewSettings();
    if (!settings) return;
    settings->setSortBy(sortBy);
    settings->setGroupBy(groupBy);
}

void IconGroupsSetCheck(QOObject* item, bool checked) {
    if (auto* menuItem = qo_cast<QOMenuItem>(item)) menuItem->setState(checked ? 1 : 0);
}

} // namespace

// The returned true keeps the item enabled; the check mark alone shows the state. The test for
// groupBy() == 0 matters because the tags command also sorts by 'modd', and without it both items
// would be checked.
bool RV_TIconCollectionViewController::validateContextMenuSortByDate(QOObject* item) {
    RV_TNodeViewSettings* settings = viewSettings();
    IconGroupsSetCheck(item, settings && settings->groupBy() == 0 && settings->sortBy() == 'modd');
    return true;
}

bool RV_TIconCollectionViewController::validateContextMenuSortByName(QOObject* item) {
    RV_TNodeViewSettings* settings = viewSettings();
    IconGroupsSetCheck(item, settings && settings->groupBy() == 0 && settings->sortBy() == 'dnam');
    return true;
}

bool RV_TIconCollectionViewController::validateContextMenuSortByTags(QOObject* item) {
    RV_TNodeViewSettings* settings = viewSettings();
    IconGroupsSetCheck(item, settings && settings->groupBy() == 'ftat');
    return true;
}

void RV_TIconCollectionViewController::cmdContextMenuSortByDate(QOObject*) {
    IconGroupsSetSorting(this, 'modd', 0);
}

void RV_TIconCollectionViewController::cmdContextMenuSortByName(QOObject*) {
    IconGroupsSetSorting(this, 'dnam', 0);
}

void RV_TIconCollectionViewController::cmdContextMenuSortByTags(QOObject*) {
    IconGroupsSetSorting(this, 'modd', 'ftat');
}

// =============================================================================================
// Dragging out

bool RV_TIconCollectionViewController::collectionView_writeItemsAtIndexPaths_toPasteboard(QOCollectionView* view,
                                                                                         QOSet* indexPaths,
                                                                                         QOPasteboard* pasteboard) {
    (void)view;
    if (pasteboard) {
        // The pasteboard receives just an empty list under the file URL type. The nodes themselves
        // travel through setNodesBeingDragged and beginDraggingNodes_mouseDownEvent.
        pasteboard->declareTypes_owner(QOArray::arrayWithObject(QOPasteboardTypeFileURL), this);
        pasteboard->setPropertyList_forType(QOArray::array(), QOPasteboardTypeFileURL);
    }
    TRENodeVector nodes = indexPaths ? nodesForIndexPaths_upTo(indexPaths, UINT64_MAX) : TRENodeVector();
    // Paths that lead to no node are dropped here, so the test for an empty vector below also
    // catches a drag made up of nothing but such paths.
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [](const TRENode& node) { return !node; }), nodes.end());
    setNodesBeingDragged(nodes);
    if (nodes.empty()) return false;
    const bool began = beginDraggingNodes_mouseDownEvent(nodes, mouseDownEventForDrag()) != nullptr;
    // The drag takes the press over: its release never comes to the view.
    if (began) forgetPress();
    return began;
}

// Returns the item's own view if it is made and its icon is not hidden. Otherwise one spare view
// is filled for the node and returned. The spare is shared between calls, so a result must be used
// before the next node is asked for, and the controller keeps ownership.
QOView* RV_TIconCollectionViewController::makeDragImageIconViewForNode(const TRENode& node) {
    if (!node) return nullptr;
    RV_TIconCollectionView* view = iconCollectionView();
    if (RV_TIconView* made = view ? view->iconViewForNode(node) : nullptr; made && !made->isIconHidden()) return made;
    RV_TIconCollectionViewKeepArrangedLayout* layout = iconCollectionViewKeepArrangedLayout();
    const QOSize size = layout ? layout->itemSize() : QOZeroSize;
    if (!_iconViewForDragImage) {
        _iconViewForDragImage = AdoptQORef(static_cast<RV_TIconView*>((new RV_TIconView)->initWithFrame(QORect{{0, 0}, size})));
        _iconViewForDragImage->setHidden(true);
        _iconViewForDragImage->setDragItem(true);
        if (view) view->addSubview(_iconViewForDragImage.get());
    }
    // The size is set on each call, not just on creation, because the layout's item size may have
    // changed since the spare view was made.
    _iconViewForDragImage->setFrameSize(size);
    configureIconView_forNode(_iconViewForDragImage.get(), node);
    return _iconViewForDragImage.get();
}

void RV_TIconCollectionViewController::concludeDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) {
    RV_TIconOrGalleryCollectionViewController::concludeDragOperation_dropTargetView(info, view);
    releaseIconViewForDragImage();
}

void RV_TIconCollectionViewController::releaseIconViewForDragImage() {
    if (!_iconViewForDragImage) return;
    // Ownership moves to a local first, so the member no longer refers to a view being torn down,
    // while the local keeps it alive until it has left its superview.
    TQORef<RV_TIconView> dragView = std::move(_iconViewForDragImage);
    dragView->aboutToTearDown();
    dragView->removeFromSuperview();
}

void RV_TIconCollectionViewController::updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) {
    // The formation is set only for the collection view itself as drop target, and before the base
    // class updates the dragging items.
    if (info && view && view == collectionView()) info->setDraggingFormation(draggingFormationForDrop());
    RV_TIconOrGalleryCollectionViewController::updateDraggingItemsForDrag_dropTargetView(info, view);
}

// Freely placed items keep their relative positions. Otherwise titles at the bottom or icons above
// 64 give a pile: with titles at the side, size 64 still gives a list and 65 a pile.
QODraggingFormation RV_TIconCollectionViewController::draggingFormationForDrop() const {
    if (!isKeepArranged() && !isGrouping()) return QODraggingFormationNone;
    if (isTitleOnBottom() || iconSize() > 64) return QODraggingFormationPile;
    return QODraggingFormationList;
}

// =============================================================================================
// Dropping in

QODragOperation RV_TIconCollectionViewController::
    validateDrop_proposedIndexPath_dropOperation_dropTargetNode_outDropTargetNodeAcceptsDrop(
        QODraggingInfo* info, QOIndexPath** proposedIndexPath, QOCollectionViewDropOperation* proposedDropOperation,
        TRENode& dropTargetNode, bool* outDropTargetNodeAcceptsDrop) {
    // A local receives the base class's verdict because the caller's pointer may be null, while
    // the value is needed below in any case.
    bool accepts = false;
    const QODragOperation answer = RV_TIconOrGalleryCollectionViewController::
        validateDrop_proposedIndexPath_dropOperation_dropTargetNode_outDropTargetNodeAcceptsDrop(
            info, proposedIndexPath, proposedDropOperation, dropTargetNode, &accepts);
    if (outDropTargetNodeAcceptsDrop) *outDropTargetNodeAcceptsDrop = accepts;
    if (isKeepArranged() && answer != QODragOperationNone && info && info->draggingSource() == this &&
        (answer == QODragOperationMove || answer == QODragOperationGeneric)) {
        // The base class may have changed dropTargetNode, so it is compared after that call.
        // Another node that accepts the drop keeps the base answer; a drop onto the shown folder
        // goes on to the choice by modifier keys.
        if (dropTargetNode != target() && accepts) return answer;
        return dragOperationWhenMovingInsideTargetAndCheckingModifiers();
    }
    return answer;
}

bool RV_TIconCollectionViewController::receiveDrop_draggingInfo(TDropOperation* drop, QODraggingInfo* info) {
    if (drop) {
        const TRENode item = drop->GetCurrentDropTargetItem();
        short modifiers = 0;
        drop->GetModifiers(&modifiers, nullptr, nullptr);
        int16_t action = drop->AcceptableDropActionsForNode(item, modifiers, 0xFFFFFFFFu);
        // Only action 8 on an alias is mapped: to 3 for a container, otherwise it stays 8. Since 3
        // is not among the values tested next, such a drop goes to the base class.
        if (action == 8 && item && item.IsAlias()) action = item.IsContainer() ? 3 : 8;
        if (info && info->draggingSource() == this && item && item == target() &&
            (action == 1 || action == 5 || action == 8)) {
            // Items dragged from this view onto its own folder cannot be repositioned while the
            // arrangement or grouping sets their places, so the drop is refused.
            if (isKeepArranged() || isGrouping()) return false;
            return receivePrivateDrag(info);
        }
    }
    return RV_TIconOrGalleryCollectionViewController::receiveDrop_draggingInfo(drop, info);
}

bool RV_TIconCollectionViewController::receivePrivateDrag(QODraggingInfo* info) {
    (void)info;
    return true;
}

void RV_TIconCollectionViewController::setAllowsDraggingFilesIn(bool allows) {
    // The old value must be read before the base class stores the new one; otherwise the
    // comparison below would always find them equal.
    const bool before = allowsDraggingFilesIn();
    RV_TIconOrGalleryCollectionViewController::setAllowsDraggingFilesIn(allows);
    if (allows == before) return;
    RV_TCollectionView* view = collectionView();
    if (!view) return;
    view->enumerateAvailableItemsUsingBlock([this, allows](RV_TCollectionViewItem* item, bool*) {
        QOView* itemView = item ? item->view() : nullptr;
        if (!itemView) return;
        // The old types are removed in both directions, so turning the setting off clears them and
        // turning it on starts from an empty registration.
        itemView->unregisterDraggedTypes();
        if (allows) itemView->registerForDraggedTypes(draggedTypesForDropTargetView(itemView));
    });
}
