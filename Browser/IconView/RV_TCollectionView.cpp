// RV_TCollectionView: the delegate, nodes and index paths, events, drops and tear-down.
#include "Browser/IconView/RV_TCollectionView.h"

#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Browser/IconView/StSelectionCoalescer.h"
#include "Commands/RV_TContextMenu.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/NodeServices/RVNodeHash.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TFloatingInputWindow.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TEventUtils.h"

// Lets a toolkit collection view be addressed by node, and offers its events and drags to a weakly
// held delegate before the toolkit acts on them. Lookups by node go through one shared probe
// object that compares equal to the stored node object; the way back reads the represented object
// at an index path. Mouse-up and key-down run inside a selection coalescer. Drag calls pass
// through variants that name the drop target, where the delegate can refuse or, at the conclusion,
// take over. Tear-down cuts the delegate and data source links after the items have been torn
// down.
QO_DEFINE_PROTOCOL(TCollectionViewDelegateProtocol, {})
QO_DEFINE_PROTOCOL(TIconOrGalleryCollectionViewDelegateProtocol, {})
QO_DEFINE_PROTOCOL(TCollectionViewItemViewProtocol, {})

QO_DEFINE_CLASS(RV_TCollectionView, QOCollectionView)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(mouseDownAbandoned, "mouseDownAbandoned:")
QO_END_CLASS

// What the view's lookup by represented object is asked with for a node: equal to the node's
// object (as the lookup compares, the asked object's isEqual) without making one. One, reused on
// the main thread.
class TCollectionViewNodeProbe : public QOObject {
    QO_CLASS(TCollectionViewNodeProbe, QOObject)
public:
    // Set only for the length of one lookup and then put back to what it was, so it is null when
    // no lookup is running.
    NodeRef node = nullptr;
    // The comparison works in one direction: the probe has to be the object that is asked, since
    // the stored object knows nothing of probes. Anything that is not an RVNode is unequal.
    bool isEqual(const QOObject* other) const override {
        const RVNode* object = qo_cast<RVNode>(const_cast<QOObject*>(other));
        return object && object->nodeRef() == node;
    }
    // Equal objects must have equal hashes, so this has to agree with the hash of the stored node
    // objects; otherwise a hashed lookup would miss a node that is there. The prefetch methods use
    // the same function.
    size_t hash() const override { return RVNodeHashOfNodeRef(node); }
};

QO_DEFINE_CLASS(TCollectionViewNodeProbe, QOObject)
QO_END_CLASS

namespace {

// Anything that is not an RVNode becomes the nil node, so callers need to check just the node and
// not the kind of object.
TRENode CollectionViewNodeOfObject(QOObject* object) {
    RVNode* node = qo_cast<RVNode>(object);
    return node ? TRENode(node) : TRENode();
}

TCollectionViewNodeProbe* CollectionViewNodeProbe() {
    // Made on first use and kept for the life of the process, which spares each lookup an
    // allocation. Since all collection views share it, each user must restore its node.
    static TCollectionViewNodeProbe* const sProbe = [] {
        auto* probe = static_cast<TCollectionViewNodeProbe*>((new TCollectionViewNodeProbe)->init());
        probe->makeImmortal();
        return probe;
    }();
    return sProbe;
}

} // namespace

RV_TCollectionView::~RV_TCollectionView() = default;

RV_TCollectionView* RV_TCollectionView::initWithFrame(QORect frame) {
    // The toolkit's initializer may fail; the common set-up runs only on a view that was really
    // initialized.
    if (!QOCollectionView::initWithFrame(frame)) return nullptr;
    initCommon();
    return this;
}

RV_TCollectionView* RV_TCollectionView::initWithCoder(QOCoder* coder) {
    if (!QOCollectionView::initWithCoder(coder)) return nullptr;
    initCommon();
    return this;
}

// -- The delegate.

TCollectionViewDelegateProtocol* RV_TCollectionView::collectionViewDelegate() const {
    // The view does not own its delegate. This hands out a plain pointer, so code that calls out
    // through it keeps a TQORef for as long as it needs the delegate.
    return _collectionViewDelegate.Lock();
}

// Dragged types belong to the delegate: the old registration is dropped and the new delegate is
// asked for its own. With a null delegate the view is left with no registered types.
void RV_TCollectionView::setCollectionViewDelegate(TCollectionViewDelegateProtocol* delegate) {
    TQORef<TCollectionViewDelegateProtocol> current = _collectionViewDelegate.LockRef();
    if (current.get() == delegate) return;
    unregisterDraggedTypes();
    // Stored before the types are asked for, so a delegate that looks back at the view during that
    // call already finds itself in place.
    _collectionViewDelegate = delegate;
    if (delegate) registerForDraggedTypes(delegate->draggedTypesForDropTargetView(this));
}

// -- Nodes and index paths.

QOInteger RV_TCollectionView::numberOfItems() const {
    QOInteger count = 0;
    const QOInteger sections = numberOfSections();
    for (QOInteger section = 0; section < sections; ++section) count += numberOfItemsInSection(section);
    return count;
}

// Group nodes are looked up as sections and all others as items. A group node's path has item 0,
// so the group of section 2 gets the same path as the first item of section 2; the path alone does
// not tell them apart.
QOIndexPath* RV_TCollectionView::indexPathForNode(const TRENode& node) const {
    if (!node) return nullptr;
    // Asked for every node of a large change: looked up without an object made for the node.
    // The probe's node is put back afterwards: a lookup may make the view read its data source,
    // which may ask again.
    TCollectionViewNodeProbe* probe = CollectionViewNodeProbe();
    const NodeRef outer = probe->node;
    probe->node = node.GetNodeRef();
    QOIndexPath* path = nullptr;
    if (bvds_internal::IsGroupNode(node)) {
        const QOInteger section = _sectionForRepresentedObject(probe);
        // A section that was not found must not become an index path, so the path stays null.
        if (section != kQONotFound && section >= 0) path = indexPathForSectionIndex(section);
    } else {
        path = _indexPathForRepresentedObject(probe);
    }
    // Both branches come through here. A return placed between setting the probe and this line
    // would leave the wrong node behind for an outer lookup.
    probe->node = outer;
    return path;
}

// Like indexPathForNode but without the group test, so the caller must already know that the node
// is an item. A group node is not looked up as a section here.
QOIndexPath* RV_TCollectionView::indexPathForItemNode(const TRENode& node) const {
    if (!node) return nullptr;
    TCollectionViewNodeProbe* probe = CollectionViewNodeProbe();
    const NodeRef outer = probe->node;
    probe->node = node.GetNodeRef();
    QOIndexPath* path = _indexPathForRepresentedObject(probe);
    probe->node = outer;
    return path;
}

// Answers with two numbers, which spares making an index path. The caller may use section and item
// only when the result is true.
bool RV_TCollectionView::itemOfItemNode(const TRENode& node, QOUInteger& section, QOUInteger& item) const {
    if (!node) return false;
    TCollectionViewNodeProbe* probe = CollectionViewNodeProbe();
    const NodeRef outer = probe->node;
    probe->node = node.GetNodeRef();
    const bool found = _itemForRepresentedObject(probe, section, item);
    probe->node = outer;
    return found;
}

void RV_TCollectionView::prefetchItemOfItemNode(const TRENode& node) const {
    // Only the hash is handed over, so the shared probe is not touched and there is nothing to put
    // back.
    if (node) _prefetchRepresentedObjectLookup(RVNodeHashOfNodeRef(node.GetNodeRef()));
}

void RV_TCollectionView::prefetchItemObjectOfItemNode(const TRENode& node) const {
    if (node) _prefetchRepresentedObjectStored(RVNodeHashOfNodeRef(node.GetNodeRef()));
}

QOIndexPath* RV_TCollectionView::indexPathForSectionIndex(QOInteger section) const {
    if (section == kCollectionViewNotFound) return nullptr;
    // A section is written as the path of its item 0, a two-part path like that of an item.
    // nodeForIndexPath therefore reads it as the first item and not as the section.
    return QOIndexPath::indexPathForItem_inSection(0, section);
}

// Accepts both forms of path: one that names just a section gives the section's node, one that
// names an item gives the item's node. The path {3} leads to section 3, and {3, 5} to item 5 in
// it.
TRENode RV_TCollectionView::nodeForIndexPath(QOIndexPath* indexPath) const {
    if (!indexPath || indexPath->length() == 0) return TRENode();
    const QOInteger section = static_cast<QOInteger>(indexPath->indexAtPosition(0));
    // The length is tested first, so the second position is read only from a path that has one.
    if (indexPath->length() == 1 || static_cast<QOInteger>(indexPath->indexAtPosition(1)) == kCollectionViewNotFound)
        return nodeForSectionIndex(section);
    return CollectionViewNodeOfObject(_representedObjectAtIndexPath(indexPath));
}

TRENode RV_TCollectionView::nodeForSectionIndex(QOInteger section) const {
    // Both the not-found marker and negative numbers are stopped here, before the toolkit is asked
    // for the section's object.
    if (section == kCollectionViewNotFound || section < 0) return TRENode();
    return CollectionViewNodeOfObject(_representedObjectForSection(section));
}

// Searches the visible items one by one for the view, so the cost grows with their number, and a
// view whose item is not among them gives null.
QOIndexPath* RV_TCollectionView::indexPathForIconView(QOView* itemView) const {
    if (!itemView) return nullptr;
    QOArray* items = visibleItems();
    for (QOUInteger i = 0; i < items->count(); ++i) {
        QOCollectionViewItem* item = qo_cast<QOCollectionViewItem>(items->objectAtIndex(i));
        // viewIfLoaded is used so that the search does not create views for items that have none
        // yet.
        if (!item || item->viewIfLoaded() != itemView) continue;
        // The view has been found, so the search ends here either way; an item of another class
        // gets no path.
        return qo_cast<RV_TCollectionViewItem>(item) ? indexPathForItem(item) : nullptr;
    }
    return nullptr;
}

TRENode RV_TCollectionView::nodeForIconView(QOView* itemView) const {
    return nodeForIndexPath(indexPathForIconView(itemView));
}

TRENode RV_TCollectionView::nodeAtPoint(QOPoint point) const {
    // The toolkit's hit test is not a const method, hence the cast.
    return nodeForIndexPath(const_cast<RV_TCollectionView*>(this)->indexPathForItemAtPoint(point));
}

QOView* RV_TCollectionView::iconViewForIndexPath(QOIndexPath* indexPath) const {
    if (!indexPath) return nullptr;
    QOCollectionViewItem* item = itemAtIndexPath(indexPath);
    // Null both for a path without an item and for an item whose view is not loaded.
    // iconViewForNode passes this on, so a node in the view's data may still have no icon view.
    return item ? item->viewIfLoaded() : nullptr;
}

QOView* RV_TCollectionView::iconViewForNode(const TRENode& node) const {
    return iconViewForIndexPath(indexPathForNode(node));
}

QOView* RV_TCollectionView::popoverAnchorViewForNode(const TRENode& node) const {
    return iconViewForNode(node);
}

void RV_TCollectionView::enumerateAvailableItemsUsingBlock(
    const std::function<void(RV_TCollectionViewItem*, bool*)>& block) const {
    // The array is held for the whole walk, since the block may do things that change which items
    // are visible.
    TQORef<QOArray> items(visibleItems());
    for (QOUInteger i = 0; i < items->count(); ++i) {
        RV_TCollectionViewItem* ours = qo_cast<RV_TCollectionViewItem>(items->objectAtIndex(i));
        if (!ours) continue;
        // Fresh for each item, so a block that wants to end the walk must set it in the same call.
        // Items of other classes are skipped before the block sees them.
        bool stop = false;
        block(ours, &stop);
        if (stop) return;
    }
}

// -- Tear-down.

void RV_TCollectionView::aboutToTearDown() {
    // A second tear-down returns here, so the items and links are dealt with once.
    if (MarkTornDown(this)) return;
    // The items are told while the delegate and data source are still set, so what they do in
    // their own tear-down still finds a connected view.
    TQORef<QOArray> items(visibleItems());
    for (QOUInteger i = 0; i < items->count(); ++i)
        if (auto* item = qo_cast<QOViewController>(items->objectAtIndex(i))) AboutToTearDownViewController(item);
    setDelegate(nullptr);
    setDataSource(nullptr);
    // Goes through the setter and not the field, so the dragged types are unregistered too.
    setCollectionViewDelegate(nullptr);
}

QOTextInputContext* RV_TCollectionView::inputContext() const {
    // keyDown sets this around the toolkit's key handling, which then finds no input context on
    // this view. At other times the context is that of the floating input window.
    if (_suppressInputContext) return nullptr;
    RV_TFloatingInputWindowController* input = RV_TFloatingInputWindowController::singleton();
    return input ? input->inputContext() : nullptr;
}

QOSize RV_TCollectionView::intrinsicContentSize() const {
    QOCollectionViewLayout* layout = collectionViewLayout();
    // The view asks for the full size of its laid-out content; without a layout that is zero.
    return layout ? layout->collectionViewContentSize() : QOSize{};
}

// -- Events.

void RV_TCollectionView::mouseDown(QOEvent* event) {
    // A click that the context menu takes over ends here: neither the delegate nor the toolkit
    // sees it as an ordinary mouse-down.
    if (RV_TContextMenu::handleMouseDownAsRightMouseDown(event)) return;
    if (TQORef<TCollectionViewDelegateProtocol> d = _collectionViewDelegate.LockRef()) d->handleMouseDown(event);
    QOCollectionView::mouseDown(event);
}

void RV_TCollectionView::rightMouseDown(QOEvent* event) {
    // When the policy forbids context menus, the click is dropped before the toolkit can open one.
    if (!TUIPolicyManager::AllowContextMenus()) return;
    QOCollectionView::rightMouseDown(event);
}

void RV_TCollectionView::mouseDragged(QOEvent* event) {
    if (TQORef<TCollectionViewDelegateProtocol> d = _collectionViewDelegate.LockRef()) d->handleMouseDragged(event);
    QOCollectionView::mouseDragged(event);
}

void RV_TCollectionView::mouseUp(QOEvent* event) {
    TQORef<TCollectionViewDelegateProtocol> d = _collectionViewDelegate.LockRef();
    // Created before the delegate and the toolkit act, and destroyed after both, so the changes
    // that either makes to the selection fall into one coalesced span. The reference above is
    // declared first and so outlives the coalescer, which is given a plain pointer.
    StSelectionCoalescer coalescer(d.get(), event);
    if (d) d->handleMouseUp(event);
    QOCollectionView::mouseUp(event);
}

void RV_TCollectionView::mouseDownAbandoned(QOEvent* event) {
    if (TQORef<TCollectionViewDelegateProtocol> d = _collectionViewDelegate.LockRef()) d->handleMouseDownAbandoned(event);
}

void RV_TCollectionView::keyDown(QOEvent* event) {
    if (!event) return;
    // The event is held because the input window, the delegate and the toolkit all use it in turn,
    // and handling a key can run code that lets go of it.
    TQORef<QOEvent> held(event);
    TQORef<TCollectionViewDelegateProtocol> d = _collectionViewDelegate.LockRef();
    // Covers the early returns below as well: whichever step takes the key, the coalescer ends
    // when the method does.
    StSelectionCoalescer coalescer(d.get(), event);
    if (RV_TFloatingInputWindowController* input = RV_TFloatingInputWindowController::singleton()) {
        auto* inputDelegate =
            d ? qo_protocol_cast<TFloatingInputWindowDelegateProtocol>(QOObjectOf(d.get())) : nullptr;
        // The input method has first claim on a key, so that composing text is not broken by the
        // delegate's own keys such as arrows or type-select.
        if (input->preProcessedByInputMethod_forDelegate(event, inputDelegate)) return;
    }
    if (d && d->handleKeyDown_currentKey(event, CurrentKeyDown(event))) return;
    // Reached only when neither the input method nor the delegate took the key. The input context
    // is hidden during the toolkit's handling, as the input method has already had its chance.
    TSelectorValueSwitcher<bool> suppress([this] { return _suppressInputContext; },
                                          [this](bool value) { _suppressInputContext = value; }, true);
    QOCollectionView::keyDown(event);
}

void RV_TCollectionView::optivWithEvent(QOEvent* event) {
    TQORef<TCollectionViewDelegateProtocol> d = _collectionViewDelegate.LockRef();
    if (d && d->handleOptivWithEvent(event)) return;
    // The toolkit view has no look-up gesture of its own.
}

void RV_TCollectionView::layout() {
    TQORef<TCollectionViewDelegateProtocol> d = _collectionViewDelegate.LockRef();
    // Asked once and kept, so the will and did notices stay paired even if the answer changes
    // during layout. The held reference also makes sure that both go to the same delegate.
    const bool notices = d && d->respondsToCollectionViewLayoutNotices();
    if (notices) d->collectionViewWillLayout(this);
    QOCollectionView::layout();
    if (notices) d->collectionViewDidLayout(this);
}

// -- Moves between windows and superviews.

void RV_TCollectionView::viewWillMoveToWindow(QOWindow* window) {
    // Notices of a coming move go out before the toolkit's own handling and those of a finished
    // move after it, so that listeners see the state that the notice names. The superview methods
    // keep the same order.
    RV_TView::notifyView_willMoveToWindow(this, window);
    QOCollectionView::viewWillMoveToWindow(window);
}

void RV_TCollectionView::viewDidMoveToWindow() {
    QOCollectionView::viewDidMoveToWindow();
    RV_TView::notifyViewDidMoveToWindow(this);
}

void RV_TCollectionView::viewWillMoveToSuperview(QOView* superview) {
    RV_TView::notifyView_willMoveToSuperview(this, superview);
    QOCollectionView::viewWillMoveToSuperview(superview);
}

void RV_TCollectionView::viewDidMoveToSuperview() {
    QOCollectionView::viewDidMoveToSuperview();
    RV_TView::notifyViewDidMoveToSuperview(this);
}

void RV_TCollectionView::viewDidChangeBackingProperties() {
    QOCollectionView::viewDidChangeBackingProperties();
    RV_TView::notifyViewDidChangeBackingProperties(this);
}

// -- Drops.

TCollectionViewDelegateProtocol* RV_TCollectionView::dropDelegateForTarget(QOView* view) const {
    // The delegate takes part only when this view itself is the drop target. For another target,
    // or a delegate without drop operations, the variants below go straight to the toolkit.
    if (view != this) return nullptr;
    TCollectionViewDelegateProtocol* d = collectionViewDelegate();
    return d && d->respondsToDropTargetOperations() ? d : nullptr;
}

QODragOperation RV_TCollectionView::draggingEntered(QODraggingInfo* info) {
    // The toolkit's entry points name this view as the target and share one implementation with
    // callers that pass a different target view.
    return draggingEntered_dropTargetView(info, this);
}

QODragOperation RV_TCollectionView::draggingUpdated(QODraggingInfo* info) {
    return draggingUpdated_dropTargetView(info, this);
}

void RV_TCollectionView::draggingExited(QODraggingInfo* info) {
    draggingExited_dropTargetView(info, this);
}

void RV_TCollectionView::draggingEnded(QODraggingInfo* info) {
    draggingEnded_dropTargetView(info, this);
}

void RV_TCollectionView::updateDraggingItemsForDrag(QODraggingInfo* info) {
    updateDraggingItemsForDrag_dropTargetView(info, this);
}

bool RV_TCollectionView::prepareForDragOperation(QODraggingInfo* info) {
    return prepareForDragOperation_dropTargetView(info, this);
}

bool RV_TCollectionView::performDragOperation(QODraggingInfo* info) {
    return performDragOperation_dropTargetView(info, this);
}

void RV_TCollectionView::concludeDragOperation(QODraggingInfo* info) {
    concludeDragOperation_dropTargetView(info, this);
}

QODragOperation RV_TCollectionView::draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view) {
    if (TQORef<TCollectionViewDelegateProtocol> d = dropDelegateForTarget(view))
        if (d->draggingEntered_dropTargetView(info, view) == QODragOperationNone) return QODragOperationNone;
    // The toolkit's handling may change how the dragged images are arranged. The formation is read
    // after the delegate has spoken, so a choice made by the delegate is the one that is put back.
    const QODraggingFormation formation = _draggingFormationOf(info);
    const QODragOperation operation = QOCollectionView::draggingEntered(info);
    _setDraggingFormationOf(info, formation);
    return operation;
}

QODragOperation RV_TCollectionView::draggingUpdated_dropTargetView(QODraggingInfo* info, QOView* view) {
    if (TQORef<TCollectionViewDelegateProtocol> d = dropDelegateForTarget(view))
        if (d->draggingUpdated_dropTargetView(info, view) == QODragOperationNone) return QODragOperationNone;
    const QODraggingFormation formation = _draggingFormationOf(info);
    const QODragOperation operation = QOCollectionView::draggingUpdated(info);
    // Unlike on entering, the old formation returns only if the toolkit switched to a stack. Any
    // other formation it chose during the update stays.
    if (_draggingFormationOf(info) == QODraggingFormationStack) _setDraggingFormationOf(info, formation);
    return operation;
}

void RV_TCollectionView::updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) {
    // Reset first, so that a formation left from earlier does not carry over. The delegate may
    // then pick one, and that choice is restored after the toolkit has updated the items; without
    // a choice it stays at none.
    _setDraggingFormationOf(info, QODraggingFormationNone);
    if (TQORef<TCollectionViewDelegateProtocol> d = dropDelegateForTarget(view))
        d->updateDraggingItemsForDrag_dropTargetView(info, view);
    const QODraggingFormation formation = _draggingFormationOf(info);
    QOCollectionView::updateDraggingItemsForDrag(info);
    _setDraggingFormationOf(info, formation);
}

void RV_TCollectionView::draggingExited_dropTargetView(QODraggingInfo* info, QOView* view) {
    // Leaving cannot be refused: the delegate is told and the toolkit follows in every case, with
    // the formation kept across its call.
    if (TQORef<TCollectionViewDelegateProtocol> d = dropDelegateForTarget(view)) d->draggingExited_dropTargetView(info, view);
    const QODraggingFormation formation = _draggingFormationOf(info);
    QOCollectionView::draggingExited(info);
    _setDraggingFormationOf(info, formation);
}

void RV_TCollectionView::draggingEnded_dropTargetView(QODraggingInfo* info, QOView* view) {
    if (TQORef<TCollectionViewDelegateProtocol> d = dropDelegateForTarget(view)) d->draggingEnded_dropTargetView(info, view);
    QOCollectionView::draggingEnded(info);
}

// A refusal by the delegate ends the drop before the toolkit is asked. Its consent is not enough
// on its own, as the toolkit's answer is then the result.
bool RV_TCollectionView::prepareForDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) {
    if (TQORef<TCollectionViewDelegateProtocol> d = dropDelegateForTarget(view))
        if (!d->prepareForDragOperation_dropTargetView(info, view)) return false;
    return QOCollectionView::prepareForDragOperation(info);
}

bool RV_TCollectionView::performDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) {
    if (TQORef<TCollectionViewDelegateProtocol> d = dropDelegateForTarget(view))
        if (!d->performDragOperation_dropTargetView(info, view)) return false;
    // Runs after the delegate has done its part and returned true, so both take part in an
    // accepted drop and the toolkit has the last word on success.
    return QOCollectionView::performDragOperation(info);
}

void RV_TCollectionView::concludeDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) {
    if (TQORef<TCollectionViewDelegateProtocol> d = dropDelegateForTarget(view)) {
        // Here the delegate replaces the toolkit instead of preceding it: with a drop delegate the
        // toolkit's conclusion is not run, so the delegate has to do whatever finishing the drop
        // needs.
        d->concludeDragOperation_dropTargetView(info, view);
        return;
    }
    QOCollectionView::concludeDragOperation(info);
}

// -- Batches.

void RV_TCollectionView::performBatchUpdates_completionHandler(const std::function<void()>& updates,
                                                               std::function<void(bool finished)> completion) {
    // This and the overrides below add no step of their own: arguments go to the toolkit unchanged
    // and in the same order. The completion is moved, so it must not be used here after the call.
    QOCollectionView::performBatchUpdates_completionHandler(updates, std::move(completion));
}

void RV_TCollectionView::deleteItemsAtIndexPaths(QOSet* indexPaths) {
    QOCollectionView::deleteItemsAtIndexPaths(indexPaths);
}

void RV_TCollectionView::deleteSections(QOIndexSet* sections) {
    QOCollectionView::deleteSections(sections);
}

void RV_TCollectionView::_insertSections_representedObjects(QOIndexSet* sections, QOArray* objects) {
    QOCollectionView::_insertSections_representedObjects(sections, objects);
}

void RV_TCollectionView::insertItemsAtIndexes_inSectionObject(QOIndexSet* indexes, QOObject* sectionObject) {
    QOCollectionView::insertItemsAtIndexes_inSectionObject(indexes, sectionObject);
}

void RV_TCollectionView::_setRepresentedObjects_forInsertedSection(QOArray* objects, QOObject* sectionObject) {
    QOCollectionView::_setRepresentedObjects_forInsertedSection(objects, sectionObject);
}

void RV_TCollectionView::moveSection_toSection(QOInteger section, QOInteger newSection) {
    QOCollectionView::moveSection_toSection(section, newSection);
}

void RV_TCollectionView::moveItemAtIndexPath_toIndexPath(QOIndexPath* indexPath, QOIndexPath* newIndexPath) {
    QOCollectionView::moveItemAtIndexPath_toIndexPath(indexPath, newIndexPath);
}

void RV_TCollectionView::_moveItemsInSection(QOUInteger section,
                                             const std::vector<std::pair<QOUInteger, QOUInteger>>& moves) {
    QOCollectionView::_moveItemsInSection(section, moves);
}
