#include "Sidebar/RV_TSidebarView.h"

#include "ItemInfo/StIconFetcherHelper.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "Sidebar/RV_TSidebarViewController.h"

#include <cmath>

QO_DEFINE_PROTOCOL(TSidebarViewDelegate, {"rowHit:", "axRowHit:", "sidebarView:draggingEntered:",
                                          "sidebarView:draggingExited:", "sidebarView:draggingEnded:"})

QO_DEFINE_CLASS(RV_TSidebarView, QOOutlineView)
QO_METHOD(mouseDraggedWorkaround, "mouseDraggedWorkaround")
QO_METHOD(cancelPendingInvoke, "cancelPendingInvoke")
QO_METHOD(rowHit, "rowHit:")
QO_METHOD(optivWithEvent, "optivWithEvent:")
QO_END_CLASS

namespace {

// Sets a view flag for a scope and puts the old value back at its end.
TSelectorValueSwitcher<bool> SidebarViewFlagSwitcher(bool& flag, bool value) {
    bool* where = &flag;
    return TSelectorValueSwitcher<bool>([where] { return *where; }, [where](const bool& v) { *where = v; },
                                        value);
}

// Gives the style to every cell below the view.
void SidebarViewSetRowSizeStyleBelow(QOView* view, QOTableViewRowSizeStyle style) {
    for (QOView* sub : view->_subviews()) {
        if (auto* cell = qo_cast<QOTableCellView>(sub))
            cell->setRowSizeStyle(style);
        else
            SidebarViewSetRowSizeStyleBelow(sub, style);
    }
}

} // namespace

RV_TSidebarView* RV_TSidebarView::initWithFrame(QORect frame) {
    QOOutlineView::initWithFrame(frame);
    setWantsLayer(true);
    return this;
}

RV_TSidebarView* RV_TSidebarView::initWithCoder(QOCoder* coder) {
    QOOutlineView::initWithCoder(coder);
    setWantsLayer(true);
    return this;
}

RV_TSidebarView::~RV_TSidebarView() {
    if (_stfController) _stfController->stopEditing(true);
}

RV_TSidebarViewController* RV_TSidebarView::controller() const {
    return qo_cast<RV_TSidebarViewController>(dataSource());
}

TSidebarViewDelegate* RV_TSidebarView::sidebarDelegate() const {
    QOObject* d = delegate();
    return d ? qo_protocol_cast<TSidebarViewDelegate>(d) : nullptr;
}

TRENode RV_TSidebarView::nodeForRow(QOInteger row) const {
    RV_TSidebarViewController* c = controller();
    return c ? c->nodeForItem(itemAtRow(row)) : TRENode();
}

void RV_TSidebarView::setStfEditorController(RV_TTableViewShrinkToFitController* controller) {
    _stfController = controller;
}

QOView* RV_TSidebarView::makeViewWithIdentifier_owner(const QOString* identifier, QOObject* owner) {
    if (QOView* view = QOOutlineView::makeViewWithIdentifier_owner(identifier, owner)) return view;
    if (!identifier) return nullptr;
    if (identifier->isEqualToString(kSidebarItemRowIdentifier)) {
        RV_TSidebarItemCell* cell = RV_TSidebarItemCell::makeSidebarItemCellForView(this);
        cell->setIdentifier(kSidebarItemRowIdentifier);
        return cell;
    }
    if (identifier->isEqualToString(kSidebarHeaderRowIdentifier)) {
        auto* field = static_cast<RV_TTextField*>(
            (new RV_TTextField)->initWithFrame({{0, 0}, {frame().size.width, rowHeight()}})->autorelease());
        field->setWantsLayer(true);
        field->setIdentifier(kSidebarHeaderRowIdentifier);
        field->setEditable(false);
        field->setSelectable(false);
        field->setBordered(false);
        field->setBezeled(false);
        field->setDrawsBackground(false);
        field->setAlignment(kQOTextAlignmentNatural);
        if (QOCell* cell = field->cell()) {
            cell->setWraps(false);
            cell->setLineBreakMode(kQOLineBreakByTruncatingTail);
        }
        return field;
    }
    return nullptr;
}

void RV_TSidebarView::setRowSizeStyle(QOTableViewRowSizeStyle style) {
    QOOutlineView::setRowSizeStyle(style);
    SidebarViewSetRowSizeStyleBelow(this, style);
}

bool RV_TSidebarView::acceptsFirstResponder() {
    if (!QOOutlineView::acceptsFirstResponder()) return false;
    // A click in the sidebar never takes the keyboard focus from the browser.
    if (QOEvent* event = QOApp->currentEvent()) {
        switch (event->type()) {
        case QOEventTypeLeftMouseDown:
        case QOEventTypeRightMouseDown:
        case QOEventTypeOtherMouseDown:
            return false;
        default:
            break;
        }
    }
    return true;
}

// -- Mouse.

void RV_TSidebarView::mouseDown(QOEvent* event) {
    if (!event) return;
    TQORef<RV_TSidebarView> keep(this);
    TSelectorValueSwitcher<bool> handling = SidebarViewFlagSwitcher(_handlingItemClick, true);
    const bool command = (event->modifierFlags() & QOEventModifierFlagCommand) != 0;
    TQORef<RV_TSidebarViewController> c(controller());
    const TRENode oldSelection = c ? c->selectedNode() : TRENode();
    _keyOnMouseDown = window() && window()->isKeyWindow();

    const QOInteger clickedRow = rowAtPoint(convertPoint_fromView(event->locationInWindow(), nullptr));
    const TRENode clickedNode = nodeForRow(clickedRow);
    _shouldCancelPendingInvoke = false;
    _shouldHandleCommandClickOnMouseUp = command;
    {
        StIconFetcherHelper noSynchronousIcons;
        TSelectorValueSwitcher<bool> commandDown = SidebarViewFlagSwitcher(_handlingCmdMouseDown, command);
        QOOutlineView::mouseDown(event);
    }

    // A Command-click on the selected place never leaves the sidebar without it.
    if (command && c && clickedNode == oldSelection && c->selectedNode() != oldSelection)
        c->setSelectedNode(oldSelection);
    const TRENode newSelection = c ? c->selectedNode() : TRENode();
    const QOInteger row = newSelection != oldSelection ? selectedRow() : clickedRow;
    if (_keyOnMouseDown && !_shouldCancelPendingInvoke) rowHit(row);
}

void RV_TSidebarView::mouseDragged(QOEvent* event) {
    mouseDraggedWorkaround();
    QOOutlineView::mouseDragged(event);
}

void RV_TSidebarView::_mouseDraggedInTrackingLoop(QOEvent* event) {
    mouseDraggedWorkaround();
    QOOutlineView::_mouseDraggedInTrackingLoop(event);
}

void RV_TSidebarView::mouseDraggedWorkaround() {
    _shouldHandleCommandClickOnMouseUp = false;
}

void RV_TSidebarView::deselectRow(QOInteger row) {
    if (_handlingCmdMouseDown) return;
    QOOutlineView::deselectRow(row);
}

void RV_TSidebarView::rowHit(QOInteger row) {
    if (TSidebarViewDelegate* d = sidebarDelegate()) d->rowHit(row);
}

void RV_TSidebarView::cancelPendingInvoke() {
    _shouldCancelPendingInvoke = true;
}

void RV_TSidebarView::optivWithEvent(QOEvent* event) {
    RV_TSidebarViewController* c = controller();
    if (c && c->handleOptivWithEvent(event)) return;
    // The outline has no preview gesture of its own.
}

// -- Dragging destination.

QODragOperation RV_TSidebarView::draggingEntered(QODraggingInfo* info) {
    if (TSidebarViewDelegate* d = sidebarDelegate())
        if (d->sidebarView_draggingEntered(this, info) == QODragOperationNone) return QODragOperationNone;
    return QOOutlineView::draggingEntered(info);
}

void RV_TSidebarView::draggingExited(QODraggingInfo* info) {
    QOOutlineView::draggingExited(info);
    if (TSidebarViewDelegate* d = sidebarDelegate()) d->sidebarView_draggingExited(this, info);
}

void RV_TSidebarView::draggingEnded(QODraggingInfo* info) {
    QOOutlineView::draggingEnded(info);
    if (TSidebarViewDelegate* d = sidebarDelegate()) d->sidebarView_draggingEnded(this, info);
}

void RV_TSidebarView::updateDraggingItemsForDrag(QODraggingInfo* info) {
    // A drag started here keeps its own picture.
    if (!info || info->draggingSource() == this) return;
    QOOutlineView::updateDraggingItemsForDrag(info);
}

bool RV_TSidebarView::_wantsUserCancelledOperationForDraggingSession(QODraggingSession*) const {
    return true;
}

// -- Accessibility.

void RV_TSidebarView::accessibilitySetValue_forAttribute(QOObject* value, QOString* attribute) {
    if (!attribute || !attribute->isEqualToString(QOAccessibilitySelectedRowsAttribute)) return;
    auto* elements = qo_cast<QOArray>(value);
    if (!elements) {
        QOAccessibilityReportBadArgument(this, attribute, value);
        return;
    }
    if (elements->count() != 1) return;
    auto* rowView = qo_cast<QOTableRowView>(elements->objectAtIndex(0));
    const QOInteger row = rowView ? rowForView(rowView) : -1;
    if (row < 0) return;
    if (TSidebarViewDelegate* d = sidebarDelegate()) d->axRowHit(row);
}

// -- Window and drawing.

void RV_TSidebarView::viewDidMoveToWindow() {
    if (!window() && _stfController) _stfController->stopEditing(true);
    QOOutlineView::viewDidMoveToWindow();
}

void RV_TSidebarView::_drawClearForSelectionArea(QORect dirtyRect) {
    // Kept while the split view takes a picture of the sidebar.
    if (_suppressSelectionClearForScreenCapture) return;
    QOOutlineView::_drawClearForSelectionArea(dirtyRect);
}

double RV_TSidebarView::_leadingInsetForGroupRow(QOInteger row) {
    const QORect triangle = frameOfOutlineCellAtRow(row);
    if (QORectIsEmpty(triangle)) return 0;
    // In whole points, as the name's field takes its frame.
    const QORect rowRect = rectOfRow(row);
    if (userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft)
        return std::ceil(QORectGetMaxX(rowRect) - triangle.origin.x);
    return std::ceil(QORectGetMaxX(triangle) - rowRect.origin.x);
}

QORect RV_TSidebarView::selectionRect() {
    const QOInteger row = selectedRow();
    if (row < 0) return QOZeroRect;
    QORect rect = frameOfCellAtColumn_row(0, row);
    rect.origin.x = bounds().origin.x;
    rect.size.width = bounds().size.width;
    return rect;
}
