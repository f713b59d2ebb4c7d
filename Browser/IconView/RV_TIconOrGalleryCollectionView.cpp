// RV_TIconOrGalleryCollectionView (the inline name editor and hit tests) and
// RV_TIconCollectionView.
#include "Browser/IconView/RV_TCollectionView.h"

#include "Browser/IconView/RV_TIconView.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/Tavin/TViewUtils.h"

// Runs the inline name editor over one item at a time and turns points into hits on item views.
// Starting an edit records the node and then the editor's controller; the closing callback clears
// both, and the other methods test this pair to know whether an edit is going on. The editor
// reports back through the three shrinkToFitTextView callbacks, which consult the delegate and
// switch the item view's editing state. These callbacks can run inside a start or a stop, so
// methods hold references and copies across such calls.
QO_DEFINE_CLASS(RV_TIconOrGalleryCollectionView, RV_TCollectionView)
QO_ADOPTS(TShrinkToFitDelegateProtocol)
QO_METHOD(updateSTFEditorLocation, "updateSTFEditorLocation")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TIconCollectionView, RV_TIconOrGalleryCollectionView)
QO_END_CLASS

namespace {

// The scroll position that moves least: the nearer top or bottom edge and the nearer side.
constexpr QOInteger kIconOrGalleryNearestEdges = 768;
// How far an editor beside its icon moves to the left.
constexpr double kIconOrGalleryBesideIconShift = 2;

} // namespace

RV_TIconOrGalleryCollectionView::~RV_TIconOrGalleryCollectionView() = default;

TIconOrGalleryCollectionViewDelegateProtocol* RV_TIconOrGalleryCollectionView::iconOrGalleryCollectionViewDelegate()
    const {
    // A delegate that does not also implement the icon-or-gallery protocol gives null here, so
    // callers test the result before each use.
    TCollectionViewDelegateProtocol* d = collectionViewDelegate();
    return d ? dynamic_cast<TIconOrGalleryCollectionViewDelegateProtocol*>(d) : nullptr;
}

RV_TIconView* RV_TIconOrGalleryCollectionView::editedIconView() const {
    // Null without an edit, and also when the edited node's view is missing or is not an
    // RV_TIconView.
    return _nodeBeingEdited ? qo_cast<RV_TIconView>(iconViewForNode(_nodeBeingEdited)) : nullptr;
}

// -- Starting and ending.

bool RV_TIconOrGalleryCollectionView::startEditingWithNode_renameOp_afterDelay(const TRENode& node,
                                                                               RV_TRenameOperation* renameOp,
                                                                               bool afterDelay) {
    // Keeps the view alive until the return, since committing the old editor and starting the new
    // one both run callbacks.
    TQORef<RV_TIconOrGalleryCollectionView> keep(this);
    // 1. An open editor commits first.
    if (_stfController) stopEditing(false);
    // 2, 3. The item scrolls into view by the least movement.
    QOIndexPath* path = indexPathForNode(node);
    // Looked up only after the earlier editor has closed. A node without an item gives false, but
    // the earlier edit stays committed.
    if (!path) return false;
    // Scrolling comes before the editor's frame is measured; the other way round, the editor would
    // be placed where the item was before the scroll.
    scrollToItemsAtIndexPaths_scrollPosition(QOSet::setWithObject(path), kIconOrGalleryNearestEdges);
    // 4. Its item view.
    RV_TIconView* iconView = qo_cast<RV_TIconView>(iconViewForIndexPath(path));
    // Nothing has been recorded yet, so this failure leaves no edit to undo.
    if (!iconView) return false;
    // 5. The editor.
    _nodeBeingEdited = node;
    TQORef<RV_TShrinkToFitController> controller = AdoptQORef(
        (new RV_TShrinkToFitController)->initWithParentWindow_renameOp_delegate(window(), renameOp, this));
    // The node and the controller are both stored before the start, because
    // shrinkToFitTextViewAboutToOpen refuses when no node is being edited. The local reference
    // keeps the controller alive if a callback closes the edit and empties the member during the
    // start.
    _stfController = controller;
    // 6. Its frame, baseline, alignment and font.
    QORect frame{};
    double baseline = 0;
    maxSTFEditorGlobalFrameAndBaselineForIconView(iconView, frame, baseline);
    controller->setMaxGlobalFrame_andGlobalBaseline(frame, baseline);
    controller->setAlignment(iconView->isTitleOnBottom() ? kQOTextAlignmentCenter : kQOTextAlignmentNatural);
    controller->setFont(iconView->titleFont());
    // 7. Configured for the node and started.
    controller->configureForNode(node);
    // Delayed: the editor's own timer opens it after the double-click interval.
    controller->startEditing(!afterDelay);
    // Means that the editor was set up and told to start, not that it is open: a delayed editor is
    // still waiting, and a refusal by the delegate is not reported here.
    return true;
}

void RV_TIconOrGalleryCollectionView::stopEditing(bool cancel) {
    // Makes a repeated stop harmless: once the closing callback has cleared the node, there is
    // nothing left to do.
    if (!_nodeBeingEdited) return;
    TQORef<RV_TIconOrGalleryCollectionView> keep(this);
    // The closing callback empties _stfController while the controller's own stopEditing is still
    // running, so this copy keeps it alive. It also serves the comparison at the end: if a
    // callback has already started another edit, the member holds a different controller and that
    // new editor is left open.
    TQORef<RV_TShrinkToFitController> controller = _stfController;
    if (controller) {
        StCoreAnimationGrouper noAnimations(0, {}, false);
        controller->stopEditing(cancel);
    }
    // An editor that closed without telling this view (never opened, or its close went
    // elsewhere) is closed here, so that no title stays hidden and no node stays edited.
    if (_nodeBeingEdited && _stfController.get() == controller.get()) shrinkToFitTextViewAboutToClose();
}

void RV_TIconOrGalleryCollectionView::updateSTFEditorLocation() {
    if (!_nodeBeingEdited || !_stfController) return;
    TQORef<RV_TIconOrGalleryCollectionView> keep(this);
    QOIndexPath* path = indexPathForNode(_nodeBeingEdited);
    // An item that is gone cancels the edit, whereas one that is merely out of sight, further
    // down, commits it.
    if (!path) {
        stopEditing(true);
        return;
    }
    // An editor waiting for its delay has nothing on screen yet: it opens over the item then.
    if (_stfController->isWaitingToStart()) return;
    RV_TIconView* iconView = qo_cast<RV_TIconView>(iconViewForIndexPath(path));
    if (iconView) {
        QORect frame{};
        double baseline = 0;
        maxSTFEditorGlobalFrameAndBaselineForIconView(iconView, frame, baseline);
        _stfController->setMaxGlobalFrame_andGlobalBaseline(frame, baseline);
        // Tested after the new frame is set, so it judges the editor's new place. An editor
        // scrolled out of sight, or an item without an icon view, falls through to the commit.
        if (_stfController->isVisibleInView(this)) return;
    }
    stopEditing(false);
}

void RV_TIconOrGalleryCollectionView::maxSTFEditorGlobalFrameAndBaselineForIconView(QOView* itemView, QORect& frame,
                                                                                    double& baseline) const {
    // Cleared first, so a null view or one of another type yields an empty frame and a baseline of
    // 0 instead of the caller's old values.
    frame = QORect{};
    baseline = 0;
    RV_TIconView* iconView = qo_cast<RV_TIconView>(itemView);
    if (!iconView) return;
    auto* self = const_cast<RV_TIconOrGalleryCollectionView*>(this);
    QORect local = self->convertRect_fromView(iconView->titleEditingFrame(), iconView);
    // Applied in this view's coordinates, before the conversion to the window: a title at x 40
    // gets its editor at x 38.
    if (!iconView->isTitleOnBottom()) local.origin.x -= kIconOrGalleryBesideIconShift;
    QOWindow* shownIn = window();
    const QORect inWindow = self->convertRect_toView(local, nullptr);
    frame = shownIn ? shownIn->convertRectToScreen(inWindow) : inWindow;
    // The sum is the baseline's y in the item view's own coordinates; an offset of 12 with a top
    // inset of 3 gives 15. Only the y of the converted point is kept. Without a window, both
    // results stay in window coordinates.
    const double offset = FirstBaselineOffsetFromTop(iconView) + iconView->alignmentRectInsets().top;
    const QOPoint point = iconView->convertPoint_toView(QOPoint{1, offset}, nullptr);
    baseline = shownIn ? shownIn->convertPointToScreen(point).y : point.y;
}

// -- Hits.

QOView* RV_TIconOrGalleryCollectionView::viewAtLocalPoint(const QOPoint* point) const {
    if (!point) return nullptr;
    return iconViewForIndexPath(const_cast<RV_TIconOrGalleryCollectionView*>(this)->indexPathForItemAtPoint(*point));
}

namespace {

// Shared by the three hit tests, which differ only in the test passed as hit. The point arrives in
// the superview's coordinates, is converted to this view's to find the item, and then to those of
// the item view's parent for the test itself.
template <class Hit>
QOObject* IconOrGalleryHitAt(const RV_TIconOrGalleryCollectionView* view, const QOPoint* point, Hit&& hit) {
    if (!point) return nullptr;
    auto* self = const_cast<RV_TIconOrGalleryCollectionView*>(view);
    const QOPoint local = self->superview() ? self->convertPoint_fromView(*point, self->superview()) : *point;
    RV_TIconView* iconView = qo_cast<RV_TIconView>(view->viewAtLocalPoint(&local));
    if (!iconView) return nullptr;
    // The item view's hit tests take points of its superview.
    QOView* parent = iconView->superview();
    return hit(iconView, parent ? parent->convertPoint_fromView(local, self) : local);
}

} // namespace

QOObject* RV_TIconOrGalleryCollectionView::hitTestInIconViewIcon(const QOPoint* point) const {
    return IconOrGalleryHitAt(this, point, [](RV_TIconView* v, QOPoint p) { return v->hitTestInIcon(p); });
}

QOObject* RV_TIconOrGalleryCollectionView::hitTestInIconViewText(const QOPoint* point) const {
    return IconOrGalleryHitAt(this, point, [](RV_TIconView* v, QOPoint p) { return v->hitTestInText(p); });
}

QOObject* RV_TIconOrGalleryCollectionView::hitTestInIconViewIconOrText(const QOPoint* point) const {
    return IconOrGalleryHitAt(this, point, [](RV_TIconView* v, QOPoint p) { return v->hitTestInIconOrText(p); });
}

// -- The editor's callbacks.

bool RV_TIconOrGalleryCollectionView::shrinkToFitTextViewAboutToOpen() {
    TIconOrGalleryCollectionViewDelegateProtocol* d = iconOrGalleryCollectionViewDelegate();
    // The delegate is asked only while a node is being edited, and the item view enters its
    // editing state only after the delegate agrees, so a refusal leaves the title as it was.
    const bool open = d && _nodeBeingEdited && d->shrinkToFitTextViewAboutToOpenForNode(_nodeBeingEdited);
    if (open)
        if (RV_TIconView* iconView = editedIconView()) iconView->setEditing(true);
    return open;
}

void RV_TIconOrGalleryCollectionView::shrinkToFitTextViewEditingComplete(QOString* name) {
    if (!name || !_nodeBeingEdited) return;
    // A copy, because the delegate's rename may close the editor and clear the member; the title
    // below must still go to the same item.
    TRENode node = _nodeBeingEdited;
    if (TIconOrGalleryCollectionViewDelegateProtocol* d = iconOrGalleryCollectionViewDelegate())
        d->shrinkToFitTextViewEditingComplete_forNode_renameOp(name, node,
                                                              _stfController ? _stfController->renameOp() : nullptr);
    // The item view is looked up again after the delegate's work and given the typed name
    // directly.
    if (RV_TIconView* iconView = qo_cast<RV_TIconView>(iconViewForNode(node))) iconView->setTitleStr(TString(name));
}

void RV_TIconOrGalleryCollectionView::shrinkToFitTextViewAboutToClose() {
    TQORef<RV_TIconOrGalleryCollectionView> keep(this);
    // Copied because the member is cleared below while the delegate and the item view still need
    // the node.
    const TRENode node = _nodeBeingEdited;
    if (TIconOrGalleryCollectionViewDelegateProtocol* d = iconOrGalleryCollectionViewDelegate())
        d->shrinkToFitTextViewAboutToCloseForNode(node);
    if (RV_TIconView* iconView = qo_cast<RV_TIconView>(iconViewForNode(node))) iconView->setEditing(false);
    // Moving the controller out empties the member before the reference is dropped, and detaching
    // the delegate stops later callbacks from reaching this view.
    if (TQORef<RV_TShrinkToFitController> controller = std::move(_stfController)) controller->setDelegate(nullptr);
    _nodeBeingEdited = TRENode();
}

// -- RV_TIconCollectionView.

RV_TIconView* RV_TIconCollectionView::iconViewForIndexPath(QOIndexPath* indexPath) const {
    return qo_cast<RV_TIconView>(RV_TIconOrGalleryCollectionView::iconViewForIndexPath(indexPath));
}

RV_TIconView* RV_TIconCollectionView::iconViewForNode(const TRENode& node) const {
    // Goes through this class's own lookup by path, so a view of another type comes back as null
    // here too.
    return iconViewForIndexPath(indexPathForNode(node));
}

QOView* RV_TIconCollectionView::popoverAnchorViewForNode(const TRENode& node) const {
    RV_TIconView* iconView = iconViewForNode(node);
    return iconView ? iconView->popoverAnchorView() : nullptr;
}
