// RV_TCollectionViewItem and RV_TIconViewController.
#include "Browser/IconView/RV_TCollectionViewItem.h"

#include "Browser/IconView/RV_TIconView.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOString.h"

// Ties a collection view item to the node it represents and to the view that draws it. Selection
// and highlight changes are stored by the base item first, then merged into one look that is
// pushed to the icon view. Tear-down runs once per use of an item, and reuse re-arms it. Paths
// that may run before a view exists use the no-load accessors, so they don't create one.
QO_DEFINE_CLASS(RV_TCollectionViewItem, QOCollectionViewItem)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TIconViewController, RV_TCollectionViewItem)
QO_END_CLASS

// -- RV_TCollectionViewItem.

RV_TCollectionViewItem::~RV_TCollectionViewItem() {
    // Covers an item released without an explicit tear-down; after an earlier one, the torn-down
    // mark makes this call return at once.
    aboutToTearDown();
}

TCollectionViewItemViewProtocol* RV_TCollectionViewItem::itemView() {
    return qo_protocol_cast<TCollectionViewItemViewProtocol>(view());
}

TCollectionViewItemViewProtocol* RV_TCollectionViewItem::itemViewNoLoad() const {
    return qo_protocol_cast<TCollectionViewItemViewProtocol>(viewIfLoaded());
}

// Gives the nil node when the represented object is not an RVNode.
TRENode RV_TCollectionViewItem::node() const {
    RVNode* object = qo_cast<RVNode>(representedObject());
    return object ? TRENode(object) : TRENode();
}

void RV_TCollectionViewItem::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    // Tearing down through the loading accessor would build a view just to dismantle it.
    if (TCollectionViewItemViewProtocol* view = itemViewNoLoad()) view->itemViewAboutToTearDown();
}

void RV_TCollectionViewItem::prepareForReuse() {
    QOCollectionViewItem::prepareForReuse();
    // Without this reset, a recycled item that had been torn down would skip its next tear-down.
    _tornDown = false;
}

// -- RV_TIconViewController.

const QOString* RV_TIconViewController::itemIdentifier() {
    return QOSTR("Icon View");
}

void RV_TIconViewController::loadView() {
    TQORef<RV_TIconView> view =
        AdoptQORef(static_cast<RV_TIconView*>(
            (new RV_TIconView)->initWithFrame(QORect{{0, 0}, {kItemViewSide, kItemViewSide}})));
    setView(view.get());
}

RV_TIconView* RV_TIconViewController::iconView() {
    return qo_cast<RV_TIconView>(view());
}

RV_TIconView* RV_TIconViewController::iconViewNoLoad() const {
    return qo_cast<RV_TIconView>(viewIfLoaded());
}

void RV_TIconViewController::setSelected(bool selected) {
    RV_TCollectionViewItem::setSelected(selected);
    updateHighlightedOrSelectedAppearance();
}

void RV_TIconViewController::setHighlightState(QOCollectionViewItemHighlightState state) {
    RV_TCollectionViewItem::setHighlightState(state);
    updateHighlightedOrSelectedAppearance();
}

void RV_TIconViewController::updateHighlightedOrSelectedAppearance() {
    RV_TIconView* view = iconViewNoLoad();
    if (!view) return;
    const QOInteger state = highlightState();
    // A nonzero highlight state overrides the real selection: a selected item in state 3 is drawn
    // unselected but as a drop target, and in state 1 an unselected item is drawn selected.
    view->setSelected(state == 0 ? isSelected() : state == 1);
    view->setDropTarget(state == 3);
}

void RV_TIconViewController::setUseActiveAppearance(bool active) {
    // Unlike the highlight update, this loads the view when there is none yet.
    if (RV_TIconView* view = iconView()) view->setUseActiveAppearance(active);
}

void RV_TIconViewController::prepareForReuse() {
    RV_TCollectionViewItem::prepareForReuse();
    if (RV_TIconView* view = iconViewNoLoad()) view->prepareForReuse();
}

QOArray* RV_TIconViewController::_titleViews() {
    RV_TIconView* view = iconView();
    return view ? view->_titleViews() : nullptr;
}

bool RV_TIconViewController::_isOpaqueInRect(QORect rect) {
    RV_TIconView* view = iconView();
    if (!view) return false;
    // The toolkit asks in the item view's coordinates, the icon view answers in its superview's.
    QOView* parent = view->superview();
    QORect inParent = parent ? parent->convertRect_fromView(rect, view) : rect;
    return view->isIconOrTextInRect(inParent);
}
