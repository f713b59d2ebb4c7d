/*
 * Keeps a row's dimming and that of its cell views in step, and turns a request to open the row
 * into two calls on the delegate. The dimming flags are the shared state: the setters pass a
 * change to the cells already present, and didAddSubview gives the flags to cells that arrive
 * later. A recycled row is reset through the same setters, so its remaining cells are reset with
 * it.
 */
#include "Browser/ListView/RV_TListRowView.h"

#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"

QO_DEFINE_PROTOCOL(TListRowViewDelegate, {"setSelectedNodes:byExtendingSelection:", "openSelection"})

QO_DEFINE_CLASS(RV_TListRowView, QOTableRowView)
QO_METHOD(openNode, "openNode")
QO_END_CLASS

RV_TListRowView* RV_TListRowView::initWithFrame(QORect frame) {
    if (!QOTableRowView::initWithFrame(frame)) return nullptr;
    return this;
}

RV_TListRowView::~RV_TListRowView() = default;

void RV_TListRowView::dealloc() {
    _weakDelegate = nullptr;
    QOTableRowView::dealloc();
}

void RV_TListRowView::setNode(const TRENode& node) {
    if (node == _node) return;
    _node = node;
    setNeedsDisplay(true);
}

TListRowViewDelegate* RV_TListRowView::delegate() const {
    return _weakDelegate.Lock();
}

void RV_TListRowView::setDelegate(TListRowViewDelegate* delegate) {
    _weakDelegate = delegate;
}

void RV_TListRowView::setIconDimmed(bool dimmed) {
    if (dimmed == _iconDimmed) return;
    _iconDimmed = dimmed;
    if (numberOfColumns() < 1) return;
    // A view of another class in column 0 is passed over; the stored flag still reaches a name
    // cell added later.
    if (RV_TListNameCellView* nameCell = qo_cast<RV_TListNameCellView>(viewAtColumn(0)))
        nameCell->setIconDimmed(dimmed);
}

void RV_TListRowView::setTextDimmed(bool dimmed) {
    if (dimmed == _textDimmed) return;
    _textDimmed = dimmed;
    const QOInteger columns = numberOfColumns();
    for (QOInteger column = 0; column < columns; ++column)
        if (RV_TListBaseCellView* cellView = qo_cast<RV_TListBaseCellView>(viewAtColumn(column)))
            cellView->setDimmed(dimmed);
}

void RV_TListRowView::didAddSubview(QOView* subview) {
    QOTableRowView::didAddSubview(subview);
    if (RV_TListBaseCellView* cellView = qo_cast<RV_TListBaseCellView>(subview)) cellView->setDimmed(_textDimmed);
    if (RV_TListNameCellView* nameCell = qo_cast<RV_TListNameCellView>(subview)) nameCell->setIconDimmed(_iconDimmed);
}

void RV_TListRowView::prepareForReuse() {
    QOTableRowView::prepareForReuse();
    setNode(TRENode());
    setDelegate(nullptr);
    setIconDimmed(false);
    setTextDimmed(false);
}

void RV_TListRowView::openNode() {
    // The strong reference holds the delegate through both calls, because the selection change may
    // run code that gives up other references to it.
    TQORef<TListRowViewDelegate> delegate = _weakDelegate.LockRef();
    if (!delegate) return;
    delegate->setSelectedNodes_byExtendingSelection(TRENodeVector{_node}, false);
    delegate->openSelection();
}
