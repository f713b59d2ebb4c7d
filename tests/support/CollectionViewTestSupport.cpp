/*
 * Provides a collection view and controller that record what passes through them, and a host that
 * puts them on a real folder. The recording view notes each structural update it overrides and
 * then passes it to its base class; the controller counts events, can hold back change lists and
 * can answer drops with a preset operation. A test opens the host, waits for the listing, and
 * compares ViewSections, read from the view, with ExpectedSections, computed from the data source.
 * Both use one shape, a section's node followed by its items, so the two can be compared directly.
 */
#include "support/CollectionViewTestSupport.h"

#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TThread.h"
#include "support/RunLoopSupport.h"

#include <algorithm>
#include <chrono>

namespace collectiontest {

namespace {

// An object that is not an RVNode, such as a leading placeholder, becomes a nil node instead of
// failing.
TRENode FixtureNodeOf(QOObject* object) {
    RVNode* node = qo_cast<RVNode>(object);
    return node ? TRENode(node) : TRENode();
}

// The indexes of a set, in order.
std::vector<QOUInteger> FixtureIndexes(const QOIndexSet* set) {
    std::vector<QOUInteger> indexes;
    for (QOUInteger i = set->firstIndex(); i != QOIndexSet::kNotFound; i = set->indexGreaterThanIndex(i)) indexes.push_back(i);
    return indexes;
}

// Item 4 of section 2 becomes {2, 4}; a path of length 1 names a section alone and becomes {2,
// -1}. The same -1 stands for "no item" in the section ops below.
std::pair<int64_t, int64_t> FixturePathPair(QOIndexPath* path) {
    return {static_cast<int64_t>(path->indexAtPosition(0)),
            path->length() > 1 ? static_cast<int64_t>(path->indexAtPosition(1)) : -1};
}

// Keeps positions: an element that is not a node leaves a nil node in its place, so the result is
// as long as the array. A null array gives an empty vector.
TRENodeVector FixtureNodesOf(QOArray* objects) {
    TRENodeVector nodes;
    if (!objects) return nodes;
    for (QOUInteger i = 0; i < objects->count(); ++i) nodes.push_back(FixtureNodeOf(objects->objectAtIndex(i)));
    return nodes;
}

} // namespace

// A nil node and a node without name text both give an empty string, so callers need no check of
// their own.
std::string NameOf(const TRENode& node) {
    KFStringRef text = node ? node.Name().StringRef() : nullptr;
    return text ? text->utf8() : std::string();
}

// ---------------------------------------------------------------------------------------------
// RecordingCollectionView

QO_DEFINE_CLASS(RecordingCollectionView, RV_TIconCollectionView)
QO_END_CLASS

QOMenu* RecordingCollectionView::menuForEvent(QOEvent* event) {
    (void)event;
    // Only counts the request; the null answer means that no menu is shown, which would otherwise
    // hold up the test in menu tracking.
    ++menuRequests;
    return nullptr;
}

// Answers copies in recorded order, so the result stays valid while later updates add to `ops`.
std::vector<RecordingCollectionView::Op> RecordingCollectionView::OpsOf(Kind kind) const {
    std::vector<Op> found;
    for (const Op& op : ops)
        if (op.kind == kind) found.push_back(op);
    return found;
}

void RecordingCollectionView::performBatchUpdates_completionHandler(const std::function<void()>& updates,
                                                                    std::function<void(bool)> completion) {
    ++batches;
    // The completion can run after the view is gone, so it holds the view weakly; the caller's
    // completion runs in either case.
    TQOWeakPtr<RecordingCollectionView> weak(this);
    RV_TIconCollectionView::performBatchUpdates_completionHandler(
        updates, [weak, completion = std::move(completion)](bool finished) {
            // A batch that reports unfinished is counted as a reload.
            if (!finished)
                if (TQORef<RecordingCollectionView> self = weak.LockRef()) ++self->reloads;
            if (completion) completion(finished);
        });
}

// The op is recorded before the base class is called, here and in the other overrides, so `ops`
// keeps the order of the requests even if the base class makes further ones in turn.
void RecordingCollectionView::deleteItemsAtIndexPaths(QOSet* indexPaths) {
    Op op{Kind::DeleteItems, {}, {}, {}};
    for (QOObject* object : *indexPaths) op.paths.push_back(FixturePathPair(qo_cast<QOIndexPath>(object)));
    // A set has no order of its own; sorting by section, then item, makes the recorded paths
    // comparable with a literal list.
    std::sort(op.paths.begin(), op.paths.end());
    ops.push_back(op);
    RV_TIconCollectionView::deleteItemsAtIndexPaths(indexPaths);
}

void RecordingCollectionView::deleteSections(QOIndexSet* sections) {
    Op op{Kind::DeleteSections, {}, {}, {}};
    // Sections 1 and 3 are recorded as {1, -1} and {3, -1}, in rising order because an index set
    // is walked from its first index.
    for (const QOUInteger index : FixtureIndexes(sections)) op.paths.push_back({int64_t(index), -1});
    ops.push_back(op);
    RV_TIconCollectionView::deleteSections(sections);
}

void RecordingCollectionView::_insertSections_representedObjects(QOIndexSet* sections, QOArray* objects) {
    // Holds both sides of the insertion: `paths` the new section indexes, `nodes` the nodes of the
    // represented objects, in the order of the array.
    Op op{Kind::InsertSections, {}, FixtureNodesOf(objects), {}};
    for (const QOUInteger index : FixtureIndexes(sections)) op.paths.push_back({int64_t(index), -1});
    ops.push_back(op);
    RV_TIconCollectionView::_insertSections_representedObjects(sections, objects);
}

void RecordingCollectionView::insertItemsAtIndexes_inSectionObject(QOIndexSet* indexes, QOObject* sectionObject) {
    Op op{Kind::InsertItems, {}, {}, FixtureNodeOf(sectionObject)};
    // The section is given as an object, not an index, so the first half is -1 and the section's
    // node is kept in the op itself: items 0 and 2 become {-1, 0} and {-1, 2}.
    for (const QOUInteger index : FixtureIndexes(indexes)) op.paths.push_back({-1, int64_t(index)});
    ops.push_back(op);
    RV_TIconCollectionView::insertItemsAtIndexes_inSectionObject(indexes, sectionObject);
}

void RecordingCollectionView::_setRepresentedObjects_forInsertedSection(QOArray* objects, QOObject* sectionObject) {
    // Has no paths: the section is known by its node, and the nodes are those it is filled with.
    ops.push_back(Op{Kind::SetSectionObjects, {}, FixtureNodesOf(objects), FixtureNodeOf(sectionObject)});
    RV_TIconCollectionView::_setRepresentedObjects_forInsertedSection(objects, sectionObject);
}

void RecordingCollectionView::moveSection_toSection(QOInteger from, QOInteger to) {
    // Two paths, source then destination: moving section 3 to 0 gives {3, -1}, {0, -1}.
    ops.push_back(Op{Kind::MoveSection, {{from, -1}, {to, -1}}, {}, {}});
    RV_TIconCollectionView::moveSection_toSection(from, to);
}

void RecordingCollectionView::moveItemAtIndexPath_toIndexPath(QOIndexPath* from, QOIndexPath* to) {
    ops.push_back(Op{Kind::MoveItem, {FixturePathPair(from), FixturePathPair(to)}, {}, {}});
    RV_TIconCollectionView::moveItemAtIndexPath_toIndexPath(from, to);
}

void RecordingCollectionView::_moveItemsInSection(QOUInteger section,
                                                  const std::vector<std::pair<QOUInteger, QOUInteger>>& moves) {
    // Each pair becomes an op of its own, of the same form as a single item move: in section 1, a
    // move from 0 to 2 gives {1, 0}, {1, 2}. A test can thus read moves without knowing which of
    // the two calls made them.
    for (const auto& [from, to] : moves)
        ops.push_back(Op{Kind::MoveItem, {{int64_t(section), int64_t(from)}, {int64_t(section), int64_t(to)}}, {}, {}});
    RV_TIconCollectionView::_moveItemsInSection(section, moves);
}

// ---------------------------------------------------------------------------------------------
// FixtureHeaderView

QO_DEFINE_CLASS(FixtureHeaderView, QOView)
QO_ADOPTS(QOCollectionViewSectionHeaderView)
QO_END_CLASS

const QOString* FixtureHeaderView::identifier() {
    return QOSTR("Fixture Header");
}

void FixtureHeaderView::drawRect(QORect dirtyRect) {
    QOGraphicsContext* context = QOGraphicsContext::currentContext();
    if (!context) return;
    // A solid opaque colour, so a drawn header can be told from an empty background in a rendered
    // window.
    QOColor::colorWithSRGBRed_green_blue_alpha(0.2, 0.4, 0.8, 1)->setFill();
    GXContextFillRect(context->GXContext(), dirtyRect);
}

// ---------------------------------------------------------------------------------------------
// FixtureCollectionController

QO_DEFINE_CLASS(FixtureCollectionController, RV_TBaseCollectionViewController)
QO_ADOPTS(TIconOrGalleryCollectionViewDelegateProtocol)
QO_METHOD(collectionView_viewForSupplementaryElementOfKind_atIndexPath,
          "collectionView:viewForSupplementaryElementOfKind:atIndexPath:")
QO_END_CLASS

QOView* FixtureCollectionController::collectionView_viewForSupplementaryElementOfKind_atIndexPath(
    QOCollectionView* view, const QOString* kind, QOIndexPath* indexPath) {
    // The identifier has to be the one used in registerCollectionViewItemClassOrNib, or the view
    // would not find the header class.
    return view->makeSupplementaryViewOfKind_withIdentifier_forIndexPath(kind, FixtureHeaderView::identifier(), indexPath);
}

bool FixtureCollectionController::handleMouseDown(QOEvent* event) {
    ++mouseDowns;
    // A null event is recorded as 0 clicks, which keeps the list as long as mouseDowns. The event
    // is counted before the base class sees it, so one that the base class declines is counted
    // too.
    mouseDownClickCounts.push_back(event ? event->clickCount() : 0);
    return RV_TBaseCollectionViewController::handleMouseDown(event);
}

bool FixtureCollectionController::handleMouseDragged(QOEvent* event) {
    ++mouseDraggeds;
    return RV_TBaseCollectionViewController::handleMouseDragged(event);
}

bool FixtureCollectionController::handleMouseUp(QOEvent* event) {
    ++mouseUps;
    return RV_TBaseCollectionViewController::handleMouseUp(event);
}

bool FixtureCollectionController::handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
    ++keyDowns;
    return RV_TBaseCollectionViewController::handleKeyDown_currentKey(event, currentKey);
}

void FixtureCollectionController::startSelectionCoalescing(QOEvent* event) {
    ++spansStarted;
    // Raised before the base class runs, so a selection change made while the span is being opened
    // already counts as inside it.
    ++spanDepth;
    RV_TBaseCollectionViewController::startSelectionCoalescing(event);
}

void FixtureCollectionController::endSelectionCoalescing(QOEvent* event) {
    ++spansEnded;
    // Lowered before the base class runs, so a selection change delivered by the closing of the
    // outermost span is recorded at depth 0.
    --spanDepth;
    RV_TBaseCollectionViewController::endSelectionCoalescing(event);
}

void FixtureCollectionController::selectionIndexPathsChanged(QOSet* previousSelection) {
    // One entry for each change: 0 means that it came outside any span, 1 or more that a span was
    // open.
    spanDepthAtSelectionChanges.push_back(spanDepth);
    RV_TBaseCollectionViewController::selectionIndexPathsChanged(previousSelection);
}

QODragOperation FixtureCollectionController::draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view) {
    // A preset answer takes the place of the controller's own drop logic altogether; with
    // QODragOperationNone, the real logic decides. The update and validate methods follow the same
    // rule.
    if (dropAnswer != QODragOperationNone) return dropAnswer;
    return RV_TBaseCollectionViewController::draggingEntered_dropTargetView(info, view);
}

QODragOperation FixtureCollectionController::draggingUpdated_dropTargetView(QODraggingInfo* info, QOView* view) {
    if (dropAnswer != QODragOperationNone) return dropAnswer;
    return RV_TBaseCollectionViewController::draggingUpdated_dropTargetView(info, view);
}

void FixtureCollectionController::updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) {
    if (dropAnswer != QODragOperationNone) {
        // With a preset answer the dragging items are left as they are, and only the formation at
        // this moment is noted.
        formationsAtItemUpdates.push_back(QOCollectionView::_draggingFormationOf(info));
        return;
    }
    RV_TBaseCollectionViewController::updateDraggingItemsForDrag_dropTargetView(info, view);
}

QODragOperation FixtureCollectionController::collectionView_validateDrop_proposedIndexPath_dropOperation(
    QOCollectionView* view, QODraggingInfo* info, QOIndexPath** proposedIndexPath,
    QOCollectionViewDropOperation* proposedDropOperation) {
    // The proposed path and drop operation are left as the view passed them, so the drop lands
    // where the view proposed it.
    if (dropAnswer != QODragOperationNone) return dropAnswer;
    return RV_TBaseCollectionViewController::collectionView_validateDrop_proposedIndexPath_dropOperation(
        view, info, proposedIndexPath, proposedDropOperation);
}

QOArray* FixtureCollectionController::draggedTypesForDropTargetView(QOView* view) {
    (void)view;
    // The same single type for every view, whatever the folder, so a test drag has to carry file
    // URLs to be accepted by type.
    return QOArray::arrayWithObject(QOSTR("public.file-url"));
}

bool FixtureCollectionController::shrinkToFitTextViewAboutToOpenForNode(const TRENode& node) {
    // Recorded before the answer is given, so an attempt refused through mayOpenEditor appears
    // here as well.
    editorOpened.push_back(node);
    return mayOpenEditor;
}

void FixtureCollectionController::shrinkToFitTextViewEditingComplete_forNode_renameOp(QOString* name,
                                                                                      const TRENode& node,
                                                                                      RV_TRenameOperation*) {
    (void)node;
    // Takes the place of the base class's handling, which is not called: the committed name is
    // only noted, and the rename operation is left unused. A null name is noted as an empty
    // string.
    namesCommitted.push_back(name ? name->utf8() : std::string());
}

void FixtureCollectionController::shrinkToFitTextViewAboutToCloseForNode(const TRENode& node) {
    editorClosed.push_back(node);
}

const QOString* FixtureCollectionController::fixtureItemIdentifier() {
    return QOSTR("Fixture Item");
}

// Builds the view tree in code: a scroll view of 640 by 400 around a recording view with a flow
// layout of 100 by 100 items. The scroll view becomes the controller's view, the recording view
// its browser view.
void FixtureCollectionController::loadView() {
    const QORect frame{{0, 0}, {640, 400}};
    TQORef<QOScrollView> scroll = AdoptQORef(static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(frame)));
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(false);
    TQORef<RecordingCollectionView> view =
        AdoptQORef(static_cast<RecordingCollectionView*>((new RecordingCollectionView)->initWithFrame(frame)));
    TQORef<QOCollectionViewFlowLayout> layout =
        AdoptQORef(static_cast<QOCollectionViewFlowLayout*>((new QOCollectionViewFlowLayout)->init()));
    layout->setItemSize(QOSize{100, 100});
    view->setCollectionViewLayout(layout.get());
    view->setSelectable(true);
    view->setAllowsMultipleSelection(true);
    // The controller is data source and delegate at once, so the view's questions reach the
    // overrides of this class. This is done before setBrowserView and setView, which therefore
    // find a fully configured view.
    view->setDataSource(this);
    view->setDelegate(this);
    view->setCollectionViewDelegate(this);
    scroll->setDocumentView(view.get());
    // The browser view first: configuring the view (in setView) observes it.
    setBrowserView(view.get());
    setView(scroll.get());
}

QOInteger FixtureCollectionController::collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView* view,
                                                                                         QOObject* object) {
    QOInteger count = RV_TBaseCollectionViewController::collectionView_numberOfChildrenOfRepresentedObject(view, object);
    // Only the target gets the extra children; a null object or another node keeps the count of
    // the base class. Must agree with the child method below, which serves exactly these extra
    // indexes.
    if (object && FixtureNodeOf(object) == target()) count += leadingItems;
    return count;
}

QOObject* FixtureCollectionController::collectionView_child_ofRepresentedObject(QOCollectionView* view,
                                                                                QOInteger index, QOObject* object) {
    if (object && leadingItems > 0 && FixtureNodeOf(object) == target()) {
        // Placeholders are made on first need and then kept, so the same index always answers the
        // same object and the view can recognise it again.
        while (QOInteger(leadingObjects.size()) < leadingItems)
            leadingObjects.push_back(AdoptQORef((new QOObject)->init()));
        if (index < leadingItems) return leadingObjects[size_t(index)].get();
        // Shifts past the placeholders: with 2 leading items, indexes 0 and 1 are placeholders and
        // index 2 is child 0 of the base class.
        index -= leadingItems;
    }
    return RV_TBaseCollectionViewController::collectionView_child_ofRepresentedObject(view, index, object);
}

// Null when there is no collection view, or when it is not a recording one.
RecordingCollectionView* FixtureCollectionController::recordingView() const {
    return qo_cast<RecordingCollectionView>(collectionView());
}

void FixtureCollectionController::registerCollectionViewItemClassOrNib() {
    // Items and section headers are registered separately, under the identifiers that are later
    // used to make them. Without a collection view neither is registered.
    if (RV_TCollectionView* view = collectionView())
        view->registerClass_forItemWithIdentifier(RV_TIconViewController::Class(), fixtureItemIdentifier());
    if (RV_TCollectionView* view = collectionView())
        view->registerClass_forSupplementaryViewOfKind_withIdentifier(
            FixtureHeaderView::Class(), QOCollectionElementKindSectionHeader, FixtureHeaderView::identifier());
}

void FixtureCollectionController::dataSourceChanged(const TDataSourceChangeList& changes) {
    // A held list is stored but not applied, counted or timed, so the view stays at its earlier
    // state while the data source moves on. Nothing here applies the held lists later.
    if (holdChanges) {
        held.push_back(changes);
        return;
    }
    ++appliedChangeLists;
    // A steady clock, so a change of the system time cannot distort the measure. Only the base
    // class's work lies between the two readings; afterChange runs later and is not included.
    const auto start = std::chrono::steady_clock::now();
    RV_TBaseCollectionViewController::dataSourceChanged(changes);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    applySeconds += took;
    // Lists that took 0.2, 0.5 and 0.1 seconds leave a longest time of 0.5 and a sum of 0.8.
    longestApplySeconds = std::max(longestApplySeconds, took);
    if (afterChange) afterChange();
}

void FixtureCollectionController::performBatchUpdatesCompletionHandler(
    const std::unordered_set<TRENode>& insertedNodes, bool inserted, const TInsertedNodesByContainer& insertedByContainer,
    bool targetChanged, bool selectionHit, uint64_t itemCountBefore) {
    Completion record;
    // Copied from an unordered set, so the order of the nodes in the record means nothing; compare
    // them as a set or sort them first.
    record.insertedNodes.assign(insertedNodes.begin(), insertedNodes.end());
    record.inserted = inserted;
    record.targetChanged = targetChanged;
    record.selectionHit = selectionHit;
    record.itemCountBefore = itemCountBefore;
    // Stored before the base class acts on the completion, so the record exists even when that
    // work leads to further calls, such as a reveal.
    completions.push_back(record);
    RV_TBaseCollectionViewController::performBatchUpdatesCompletionHandler(
        insertedNodes, inserted, insertedByContainer, targetChanged, selectionHit, itemCountBefore);
}

void FixtureCollectionController::revealNodes_select(const TRENodeVector& nodes, bool select) {
    // Notes the nodes but not `select`; each call adds one entry, even when its list is empty.
    revealed.push_back(nodes);
    RV_TBaseCollectionViewController::revealNodes_select(nodes, select);
}

// ---------------------------------------------------------------------------------------------
// CollectionHost

CollectionHost::CollectionHost(const TRENode& folder, const Options& options)
    : CollectionHostBase(folder,
                         {.sortBy = options.sortBy,
                          .ascending = options.ascending,
                          .groupBy = options.groupBy,
                          .content = options.content},
                         rovantest::MakeListFixtureContainer().get()) {
    // The settings are not bound, so Open does not refresh them, and WaitPopulated waits for the
    // listing only. A test that needs the view to match has to wait for that itself.
    InstallNew<FixtureCollectionController>(
        {.viewBeforeDataSource = true, .bindViewSettings = false, .populatedWhenShown = false},
        [&options](FixtureCollectionController* controller) {
            // Set before the controller is installed, because installing loads the view and sets
            // the data source, after which the number of children may be asked for. The reference
            // to `options` is good here, as the lambda runs before InstallNew returns.
            controller->keepArranged = options.keepArranged;
            controller->leadingItems = options.leadingItems;
        });
}

RecordingCollectionView* CollectionHost::view() const {
    return controller() ? controller()->recordingView() : nullptr;
}

bool CollectionHost::WaitIdle(double seconds) {
    // Asks only that the data source is idle, not that the folder is listed, so before Open it can
    // succeed at once. The drain then serves what is ready, even after a timeout, and the answer
    // still tells whether idle was reached.
    const bool idle = SpinUntil([this] { return !dataSource()->isBusy(); }, seconds);
    rovantest::DrainMainRunLoop();
    return idle;
}

// Reads what the view itself holds. Each entry starts with the section's node, so a section
// without items gives a vector of one, and a missing view gives no sections at all.
std::vector<TRENodeVector> CollectionHost::ViewSections() const {
    std::vector<TRENodeVector> sections;
    RV_TCollectionView* shown = view();
    if (!shown) return sections;
    for (QOInteger section = 0; section < shown->numberOfSections(); ++section) {
        TRENodeVector nodes{shown->nodeForSectionIndex(section)};
        for (QOInteger item = 0; item < shown->numberOfItemsInSection(section); ++item)
            nodes.push_back(shown->nodeForIndexPath(QOIndexPath::indexPathForItem_inSection(item, section)));
        sections.push_back(std::move(nodes));
    }
    return sections;
}

std::vector<TRENodeVector> CollectionHost::ExpectedSections() const {
    std::vector<TRENodeVector> sections;
    // Held until the end, so the groups and all their children come from one state of the data
    // source.
    StQOReadLock lock(dataSource());
    auto section = [&](const TRENode& node) {
        TRENodeVector nodes{node};
        // Leading placeholders are not nodes, so they are expected as nil nodes: with one leading
        // item, an ungrouped folder F with children A and B gives {F, nil, A, B}.
        for (QOInteger i = 0; i < controller()->leadingItems; ++i) nodes.push_back(TRENode());
        for (const TRENode& child : dataSource()->sortedChildrenForContainerNode(node)) nodes.push_back(child);
        sections.push_back(std::move(nodes));
    };
    // With grouping, the folder's children are the groups, and each gives a section of its own in
    // sorted order; otherwise the folder itself heads the only section.
    if (controller()->isGrouping()) {
        for (const TRENode& group : dataSource()->sortedChildrenForContainerNode(folder())) section(group);
    } else {
        section(folder());
    }
    return sections;
}

std::vector<TRENodeVector> CollectionHost::Unordered(std::vector<TRENodeVector> sections) {
    // The first entry is the section's node and must stay in front, so only the items after it are
    // sorted. Applied to both the view's and the expected sections, it compares membership while
    // ignoring the order of items; the order of the sections still counts.
    for (TRENodeVector& nodes : sections)
        if (nodes.size() > 1) std::sort(nodes.begin() + 1, nodes.end());
    return sections;
}

TRENode CollectionHost::NodeOf(const std::string& name) const {
    for (const TRENodeVector& nodes : ViewSections())
        for (size_t i = 1; i < nodes.size(); ++i)
            if (NameOf(nodes[i]) == name) return nodes[i];
    return TRENode();
}

} // namespace collectiontest
