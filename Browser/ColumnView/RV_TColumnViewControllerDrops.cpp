// RV_TColumnViewController: drags out of a column (the column and folder they came from), drops
// onto a column or a folder row (a row that refuses turns into a drop on the column's folder,
// between rows is refused, the source folder itself decided by the modifier keys), and the drag
// images of column items made from an off-screen name cell.
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "Shared/Tavin/StSaveQOContextState.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <algorithm>
#include <cmath>

namespace {

// Subtracts the point, turning a rectangle into one relative to it: origin (30, 4) moved by (10,
// 4) becomes (20, 0). The size is kept.
QORect ColumnDragMovedBy(QORect rect, QOPoint by) {
    return QORect{{rect.origin.x - by.x, rect.origin.y - by.y}, rect.size};
}

// A rounded rectangle whose radii are half its height, filled.
void ColumnDragFillCapsule(QORect rect, QOColor* color) {
    QOGraphicsContext* context = QOGraphicsContext::currentContext();
    GXContextRef gx = context ? context->GXContext() : nullptr;
    // Written as negated comparisons so that a size that is not a number is refused along with
    // zero and negative ones. Without a current graphics context nothing is drawn.
    if (!gx || !(rect.size.width > 0) || !(rect.size.height > 0)) return;
    const double radius = rect.size.height / 2;
    TAutoRef<GXPathRef> path(GXPathCreateWithRoundedRect(rect, radius, radius, nullptr));
    // Without a colour the context's current fill colour is used. The change is not undone here,
    // so the caller has to save and restore the state.
    if (color) GXContextSetFillColorWithColor(gx, color->GXColor());
    GXContextAddPath(gx, path.get());
    GXContextFillPath(gx);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Drags out of a column

bool RV_TColumnViewController::browser_canDragRowsWithIndexes_inColumn_withEvent(QOBrowser*, QOIndexSet*, QOInteger,
                                                                                QOEvent*) {
    // Allows every drag; the refusal comes later, when the rows are written to the pasteboard.
    return true;
}

bool RV_TColumnViewController::browser_writeRowsWithIndexes_inColumn_toPasteboard(QOBrowser*, QOIndexSet* rows,
                                                                                  QOInteger column,
                                                                                  QOPasteboard* pasteboard) {
    // 1. - 2. The rows' nodes; one the host excludes drags nothing.
    TRENodeVector nodes;
    // A null row set leaves the list empty and the drag is refused below. Nil nodes are dropped
    // before the exclusion test, so the container is not asked about them.
    if (rows) getNodes_fromSet_forColumn_upTo(nodes, rows, column, UINT64_MAX);
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [](const TRENode& node) { return !node; }), nodes.end());
    if (RV_TBrowserContainerController* container = containerController())
        if (std::any_of(nodes.begin(), nodes.end(), [&](const TRENode& node) { return container->nodeIsExcluded(node); }))
            nodes.clear();
    // 3.
    setNodesBeingDragged(nodes);
    // 4.
    if (nodes.empty()) return false;
    // Noted only once the drag has something to carry, and before the session begins, because the
    // drag image and item updates below read the column. The drop validation compares against the
    // container.
    _draggingSourceContainer = containerForColumn(column);
    _columnIndexOriginatingDrag = column;
    if (pasteboard) {
        // The pasteboard gets the file URL type with an empty list only; the nodes themselves are
        // handed to the dragging session.
        pasteboard->declareTypes_owner(QOArray::arrayWithObject(QOPasteboardTypeFileURL), this);
        pasteboard->setPropertyList_forType(QOArray::array(), QOPasteboardTypeFileURL);
    }
    QOView* source = browserTableAt(column);
    // The drag counts as written only if a session was really started.
    return beginDraggingNodes_mouseDownEvent_dragSourceView(nodes, mouseDownEventForDrag(), source) != nullptr;
}

void RV_TColumnViewController::draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint point,
                                                                      QODragOperation operation) {
    // The base class finishes first, while the source column and folder are still known. Clearing
    // them afterwards keeps a later drag from elsewhere from being taken for one out of this
    // column.
    RV_TBrowserViewController::draggingSession_endedAtPoint_operation(session, point, operation);
    _columnIndexOriginatingDrag = kQONotFound;
    _draggingSourceContainer = TRENode();
}

void RV_TColumnViewController::updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) {
    // Over the table the drag started from, the items are left as they are. Over anything else,
    // including when no column is noted as the source, they switch to the list formation and the
    // base class updates them.
    if (_columnIndexOriginatingDrag != kQONotFound) {
        RV_TColumnView* columns = columnView();
        if (columns && view && view == browserTableAt(_columnIndexOriginatingDrag)) return;
    }
    if (info) info->setDraggingFormation(QODraggingFormationList);
    RV_TBrowserViewController::updateDraggingItemsForDrag_dropTargetView(info, view);
}

// ---------------------------------------------------------------------------------------------
// Drops onto a column

QODragOperation RV_TColumnViewController::browser_validateDrop_proposedRow_column_dropOperation(
    QOBrowser* browser, QODraggingInfo* info, QOInteger* row, QOInteger* column, QOBrowserDropOperation* dropOperation) {
    // Row and column are read and the row may be written back, so a call without any of the three
    // pointers is refused.
    if (!row || !column || !dropOperation) return QODragOperationNone;
    // Held until the method returns, so that the child count and the node taken from the row agree
    // with each other. Without a data source no lock is taken.
    std::optional<StQOReadLock> lock;
    if (RV_TBrowserViewDataSource* source = dataSource()) lock.emplace(source);
    // 1.
    if (*column == -1) return QODragOperationNone;
    // 2. Below the last row is the column itself; between rows is refused.
    const TRENode container = containerForColumn(*column);
    // In a folder of 5 items, row 5 or higher becomes -1, meaning the column itself. Row 3 with
    // the drop above it is refused, while row 3 with the drop on it is kept. The first test wins,
    // so a drop above row 5 is accepted as one on the column.
    const int64_t count = static_cast<int64_t>(childrenCountOfNode(container));
    if (*row >= count)
        *row = -1;
    else if (*row != -1 && *dropOperation == QOBrowserDropAbove)
        return QODragOperationNone;
    // 3.
    TRENode dropTarget = nodeOrContainerAtIndex_inColumn(*row, *column);
    const TRENode alternative = container;
    bool targetAccepts = false;
    // The target is passed by pointer and may be replaced by the call, which is why it is tested
    // again afterwards.
    QODragOperation operation = RV_TDragAndDrop::updateDropOnTarget_altTarget_withDraggingInfo_outDropTargetAcceptsDrop(
        &dropTarget, &alternative, info, &targetAccepts);
    // 4. A row that refuses: the drop falls back onto the column's folder.
    if (!targetAccepts && dropTarget) {
        *row = -1;
        // The row was reset as well, so the browser shows the whole column as the target. The
        // operation stays the one returned above.
        dropTarget = alternative;
    }
    // 5. Back into the folder the items come from: the modifier keys decide.
    if (operation == QODragOperationMove) {
        QOEvent* event = QOApplication::sharedApplication()->currentEvent();
        QOWindow* window = browser ? browser->window() : nullptr;
        // All of this must hold: the current event belongs to this browser's window, the column
        // shows the folder the drag came from, and the drop goes to that folder and not to a
        // subfolder row. Otherwise the move stands.
        if (event && window && event->window() == window && alternative == _draggingSourceContainer &&
            dropTarget == alternative)
            operation = dragOperationWhenMovingInsideTargetAndCheckingModifiers();
    }
    return operation;
}

bool RV_TColumnViewController::browser_acceptDrop_atRow_column_dropOperation(QOBrowser*, QODraggingInfo*, QOInteger,
                                                                             QOInteger, QOBrowserDropOperation) {
    // The row, column and operation arguments are not used; performDrop takes none of them.
    return performDrop();
}

// ---------------------------------------------------------------------------------------------
// Drag images

RV_TColumnCellView* RV_TColumnViewController::makeCellViewForDragImage_inBrowserTableView(const TRENode& node,
                                                                                         RV_TBrowserTableView* table) {
    // The cell is made for drawing only and is not put into the table here. The table must not be
    // null, as its row height is read below; the caller has checked that.
    RV_TColumnCellView* cell = makeColumnCellViewForBrowserTableView(table);
    if (!cell) return nullptr;
    // Has to stay in scope until the icon has been asked for, since it takes effect only while it
    // exists.
    StIconFetcherHelper noSynchronousIcons;
    // With icons switched off the size is 0, so the icon takes no room in the layout.
    cell->setIconSize(_showIcons ? iconSize() : 0);
    cell->setIconImage(iconImageForNode(node));
    cell->setBackgroundStyle(QOBackgroundStyleEmphasized);
    updateTitleForNode_node(cell, node);
    // The fixed width of 1000 is independent of the column, so a narrow column does not shorten
    // the title in the drag image.
    cell->setFrameSize(QOSize{1000, table->rowHeight()});
    cell->setNeedsLayout(true);
    // Layout is forced now because the caller reads the icon and title frames as soon as it has
    // the cell.
    cell->layoutSubtreeIfNeeded();
    return cell;
}

// Builds the image from the frames of an off-screen cell. Icon only returns the icon itself; with
// text, icon, capsule and title are drawn together. The result is null if no column table can be
// found for the view.
QOImage* RV_TColumnViewController::makeDragImageForNode_inView_includeIcon_includeText_outTextFrame(
    const TRENode& node, QOView* view, bool includeIcon, bool includeText, QORect* outTextFrame) {
    // 1.
    if (outTextFrame) *outTextFrame = QOZeroRect;
    if (!view || !node) return nullptr;
    // 2. A column's table, or the table the drag came from.
    RV_TBrowserTableView* table = qo_cast<RV_TBrowserTableView>(view);
    RV_TColumnView* columns = columnView();
    // The drag may hand over the column view instead of a single table; the table is then the one
    // the drag started in.
    if (!table && columns && view == columns && _columnIndexOriginatingDrag != kQONotFound)
        table = browserTableAt(_columnIndexOriginatingDrag);
    if (!table) return nullptr;
    // 3.
    TQORef<RV_TColumnCellView> cell(makeCellViewForDragImage_inBrowserTableView(node, table));
    if (!cell) return nullptr;
    QOView* iconView = cell->iconImageView();
    const QORect I = iconView ? iconView->frame() : QOZeroRect;
    const QORect T = cell->titleFrame();
    // 4.
    const bool drawIcon = _showIcons && includeIcon;
    TQORef<QOImage> icon;
    if (drawIcon && cell->iconImageView() && cell->iconImageView()->image()) {
        // A copy, because the size is set on it and the cell's own image object may be in use
        // elsewhere.
        icon = AdoptQORef(static_cast<QOImage*>(cell->iconImageView()->image()->copy()));
        icon->setSize(I.size);
    }
    // 5.
    if (!includeText) return icon ? Autorelease(Retain(icon.get())) : nullptr;
    // 6. The icon, the capsule, the title, moved to the image's origin.
    TQORef<QOImage> title = AdoptQORef(cell->createTitleImage());
    // Half the gap between icon and title, rounded up, is added on both sides of the title. With
    // the icon at (4, 2) sized 16 by 16 and the title at (28, 0) sized 100 by 20, the gap is 8,
    // the widening 4, and the capsule lies at (24, 0), 108 wide.
    const double widen = std::ceil((T.origin.x - (I.origin.x + I.size.width)) / 2);
    const QORect X{{T.origin.x - widen, T.origin.y}, {T.size.width + 2 * widen, T.size.height}};
    // In that example the union is (4, 0), 128 by 20, which puts the icon at (0, 2), the capsule
    // at (20, 0) and the title at (24, 0). Without an icon the capsule alone sets the bounds and
    // lands at the origin.
    const QORect bounds = drawIcon ? QOUnionRect(I, X) : X;
    const QORect iconRect = ColumnDragMovedBy(I, bounds.origin);
    const QORect capsuleRect = ColumnDragMovedBy(X, bounds.origin);
    const QORect titleRect = ColumnDragMovedBy(T, bounds.origin);
    // The handler may be called after this method has returned, so images and rectangles are
    // captured by value and the references keep the images alive.
    QOImage* image = QOImage::imageWithSize_flipped_drawingHandler(
        bounds.size, cell->isFlipped(), [icon, title, iconRect, capsuleRect, titleRect](QORect) {
            if (icon)
                icon->drawInRect_fromRect_operation_fraction(iconRect, QOZeroRect, kQOCompositingOperationSourceOver, 1);
            {
                // Confines the capsule's fill colour to this block, so the title is drawn with the
                // earlier state.
                StSaveQOContextState saved;
                ColumnDragFillCapsule(capsuleRect, QOColor::selectedContentBackgroundColor());
            }
            if (title)
                title->drawInRect_fromRect_operation_fraction(titleRect, QOZeroRect, kQOCompositingOperationSourceOver,
                                                              1);
            return true;
        });
    // 7.
    if (outTextFrame) *outTextFrame = ColumnDragMovedBy(X, I.origin);
    return image;
}

QOImage* RV_TColumnViewController::dragFlockLabelImageForNode_outFrame_inView(const TRENode& node, QORect* outFrame,
                                                                             QOView* view) {
    if (!node) return nullptr;
    // The label is text only, so the capsule starts at the image's origin.
    return makeDragImageForNode_inView_includeIcon_includeText_outTextFrame(node, view, false, true, outFrame);
}

// The requested icon size is ignored; the icon comes in the size the column's cell lays it out in.
// With icons switched off the result is null.
QOImage* RV_TColumnViewController::dragFlockIconImageForNode_atIconSize_inView(const TRENode& node, double,
                                                                              QOView* view) {
    if (!node) return nullptr;
    return makeDragImageForNode_inView_includeIcon_includeText_outTextFrame(node, view, true, false, nullptr);
}

GXImage* RV_TColumnViewController::newRestoreImageForNode_outRect(const TRENode& node, QORect* outRect) {
    if (outRect) *outRect = QOZeroRect;
    if (!node) return nullptr;
    // Uses the last container column whatever column the node is in. If that column has no table,
    // the image is null and the method returns null with a zero rectangle.
    RV_TBrowserTableView* table = browserTableAt(lastContainerColumn());
    QOImage* image = makeDragImageForNode_inView_includeIcon_includeText_outTextFrame(node, table, true, true, nullptr);
    if (!image) return nullptr;
    // The origin is that of the node's icon on screen, while the size is that of the whole image
    // including the title.
    if (outRect) *outRect = QORect{iconFrameForNode(node).origin, image->size()};
    return CreateGXImage(image, 0);
}
