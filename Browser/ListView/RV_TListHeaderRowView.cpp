#include "Browser/ListView/RV_TListHeaderRowView.h"

#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTrackingArea.h"

QO_DEFINE_PROTOCOL(TListHeaderRowViewDelegate,
                   {"headerRowView:viewForTableColumn:", "headerRowView:updateCellView:forTableColumn:",
                    "headerRowViewColumns", "listView", "isGrouping", "indexForNode:",
                    "setResizeCursorForColumn:", "resizeColumnFromRight:withEvent:", "menuForColumnHeaders",
                    "headerRowView", "setHeaderRowView:"})

RV_TListHeaderCellView* TListHeaderRowViewDelegate::headerRowView_viewForTableColumn(RV_TListHeaderRowView*,
                                                                                    QOTableColumn*) {
    return nullptr;
}

std::vector<TQORef<QOTableColumn>> TListHeaderRowViewDelegate::headerRowViewColumns() {
    return {};
}

int64_t TListHeaderRowViewDelegate::indexForNode(const TRENode&) const {
    return kBrowserViewNodeNotFound;
}

QO_DEFINE_CLASS(RV_TListHeaderRowView, QOTableRowView)
QO_END_CLASS

RV_TListHeaderRowView* RV_TListHeaderRowView::initWithFrame_delegate(QORect frame,
                                                                     TListHeaderRowViewDelegate* delegate) {
    if (!QOTableRowView::initWithFrame(frame)) return nullptr;
    return commonInit(delegate);
}

RV_TListHeaderRowView* RV_TListHeaderRowView::initAsGroupHeader_node_delegate(QORect frame, const TRENode& node,
                                                                              TListHeaderRowViewDelegate* delegate) {
    if (!initWithFrame_delegate(frame, delegate)) return nullptr;
    _node = node;
    return this;
}

RV_TListHeaderRowView* RV_TListHeaderRowView::commonInit(TListHeaderRowViewDelegate* delegate) {
    setDelegate(delegate);
    return this;
}

RV_TListHeaderRowView::~RV_TListHeaderRowView() = default;

void RV_TListHeaderRowView::dealloc() {
    _delegate = nullptr;
    QOTableRowView::dealloc();
}

TListHeaderRowViewDelegate* RV_TListHeaderRowView::delegate() const { return _delegate.Lock(); }
void RV_TListHeaderRowView::setDelegate(TListHeaderRowViewDelegate* delegate) { _delegate = delegate; }
void RV_TListHeaderRowView::setNode(const TRENode& node) { _node = node; }
void RV_TListHeaderRowView::setSortColumnIndex(QOInteger index) { _sortColumnIndex = index; }
void RV_TListHeaderRowView::setSortAscending(bool ascending) { _isSortAscending = ascending; }
void RV_TListHeaderRowView::updateCellViews() {}
void RV_TListHeaderRowView::layout() { QOTableRowView::layout(); }
void RV_TListHeaderRowView::performLayout() {}
void RV_TListHeaderRowView::updateLayer() { QOTableRowView::updateLayer(); }
void RV_TListHeaderRowView::performUpdateLayer() {}
void RV_TListHeaderRowView::setFloating(bool floating) { QOTableRowView::setFloating(floating); }
void RV_TListHeaderRowView::setFrameOrigin(QOPoint origin) { QOTableRowView::setFrameOrigin(origin); }
void RV_TListHeaderRowView::updateNextFloatingHeader() {}
void RV_TListHeaderRowView::setNeedsDisplayForColumn_draggedDelta(QOInteger, double) {}
QOInteger RV_TListHeaderRowView::mouseInDivider(QOEvent*) { return -1; }
QOTableColumn* RV_TListHeaderRowView::columnForDivider(QOInteger) { return nullptr; }
void RV_TListHeaderRowView::updateCursor(QOEvent*) {}
void RV_TListHeaderRowView::mouseEntered(QOEvent* event) { updateCursor(event); }
void RV_TListHeaderRowView::mouseExited(QOEvent* event) { updateCursor(event); }
void RV_TListHeaderRowView::mouseMoved(QOEvent* event) { updateCursor(event); }
void RV_TListHeaderRowView::mouseDown(QOEvent* event) { handleMouseDown(event); }
void RV_TListHeaderRowView::rightMouseDown(QOEvent*) {}
void RV_TListHeaderRowView::handleMouseDown(QOEvent*) {}
QOTableRowView* RV_TListHeaderRowView::firstRowViewIfAvailable() { return nullptr; }
void RV_TListHeaderRowView::trackColumnDrag(QOInteger, QOEvent*) {}
