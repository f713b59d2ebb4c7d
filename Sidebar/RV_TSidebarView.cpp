/*
 * Runs the sidebar's outline: makes row views on demand, turns mouse and accessibility input into
 * row hits, and supplies row-like pictures for items dragged in from elsewhere. Nodes and the
 * selection come from the data source, while hits and drag notices go to the delegate; both are
 * looked up and tested at each use, since either may be absent or of another type. A click is
 * handled inside one mouseDown call, and the flags it sets are read or changed by other methods
 * while the base class handles the event. The drag pictures are built later, so they hold their
 * own copies or weak references.
 */
#include "Sidebar/RV_TSidebarView.h"

#include "ItemInfo/StIconFetcherHelper.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "Sidebar/RV_TSidebarViewController.h"

#include <algorithm>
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

// A copy of an image drawn into a picture of the given size: a symbol scaled down (never up) to fit
// keeping its proportions, centred, in whole points; another image as the sidebar draws its icons.
QOImage* SidebarDragIconPicture(QOImage* icon, QOSize size) {
    // The handler below holds this copy by reference count, so the picture can still be drawn
    // after the cell that gave the icon is gone or has changed it.
    TQORef<QOImage> image(icon ? static_cast<QOImage*>(icon->copy()->autorelease()) : nullptr);
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [image, size](QORect) {
        if (!image) return true;
        const QORect bounds{{0, 0}, size};
        if (image->isSymbolImage()) {
            const QOSize natural = image->size();
            double scale = 1;
            // A 32×16 symbol in a 16×16 picture gets scale 0.5, is drawn 16×8 and sits at (0, 4);
            // a 10×10 one keeps scale 1 and sits at (3, 3). A symbol with a zero side skips the
            // division and keeps scale 1.
            if (natural.width > 0 && natural.height > 0)
                scale = std::min(1.0, std::min(size.width / natural.width, size.height / natural.height));
            const QOSize drawn{std::round(natural.width * scale), std::round(natural.height * scale)};
            const QOPoint at{std::round((size.width - drawn.width) / 2), std::round((size.height - drawn.height) / 2)};
            image->drawInRect({at, drawn});
        } else {
            RV_TSidebarItemCell::drawSidebarIcon_inRect_inContext_highlighted(image.get(), bounds, nullptr, false);
        }
        return true;
    });
}

// The two picture components of a dragged item shown as a sidebar row: its icon and its name.
QOArray* SidebarDragImageComponents(RV_TSidebarItemCell* cell, QORect bounds) {
    // Both frames come from the given bounds, not from the cell's own frame, so the cell need not
    // be laid out or stand in a window at that size.
    const QORect iconFrame = cell->imageRectForBounds(bounds);
    const QORect labelFrame = cell->titleRectForBounds(bounds);
    auto* icon = QODraggingImageComponent::draggingImageComponentWithKey(QODraggingImageComponentIconKey);
    icon->setFrame(iconFrame);
    icon->setContents(SidebarDragIconPicture(cell->image(), iconFrame.size));
    // The styled text is copied now for the same reason as the icon: the label's handler may draw
    // after the cell is gone. Without a text field the label stays an empty picture.
    TQORef<QOAttributedString> name(cell->textField() ? cell->textField()->attributedStringValue() : nullptr);
    if (name) name = TQORef<QOAttributedString>(static_cast<QOAttributedString*>(name->copy()->autorelease()));
    auto* label = QODraggingImageComponent::draggingImageComponentWithKey(QODraggingImageComponentLabelKey);
    label->setFrame(labelFrame);
    label->setContents(QOImage::imageWithSize_flipped_drawingHandler(labelFrame.size, false, [name, labelFrame](QORect) {
        // The text is drawn from the origin because the picture has its own coordinates; the
        // label's frame already places it within the row.
        if (name) name->drawInRect({{0, 0}, labelFrame.size});
        return true;
    }));
    return QOArray::arrayWithObjects({icon, label});
}

// Sets a view flag for a scope and puts the old value back at its end.
TSelectorValueSwitcher<bool> SidebarViewFlagSwitcher(bool& flag, bool value) {
    // The switcher writes through this pointer when it ends, so the view that holds the flag must
    // outlive it; mouseDown keeps a reference to itself for that.
    bool* where = &flag;
    return TSelectorValueSwitcher<bool>([where] { return *where; }, [where](const bool& v) { *where = v; },
                                        value);
}

// Gives the style to every cell below the view.
void SidebarViewSetRowSizeStyleBelow(QOView* view, QOTableViewRowSizeStyle style) {
    for (QOView* sub : view->_subviews()) {
        // The descent stops at a cell, which passes the style on to its own parts if it needs to;
        // other views, such as row views, are only searched through.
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
    // An edit of a name must not outlast the view it runs in. Leaving the window ends it too, in
    // viewDidMoveToWindow.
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
    // The base class is asked first, so a view it can supply wins over building a new one. Views
    // made below carry the identifier they were asked for, and an unknown identifier gives null.
    if (QOView* view = QOOutlineView::makeViewWithIdentifier_owner(identifier, owner)) return view;
    if (!identifier) return nullptr;
    if (identifier->isEqualToString(kSidebarItemRowIdentifier)) {
        RV_TSidebarItemCell* cell = RV_TSidebarItemCell::makeSidebarItemCellForView(this);
        cell->setIdentifier(kSidebarItemRowIdentifier);
        return cell;
    }
    if (identifier->isEqualToString(kSidebarHeaderRowIdentifier)) {
        // Autoreleased like the item cell: the caller gets a view it does not own and must retain
        // it to keep it.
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
            // Wrapping is switched off so that a long header stays on one line and is cut at its
            // end.
            cell->setWraps(false);
            cell->setLineBreakMode(kQOLineBreakByTruncatingTail);
        }
        return field;
    }
    return nullptr;
}

void RV_TSidebarView::setRowSizeStyle(QOTableViewRowSizeStyle style) {
    QOOutlineView::setRowSizeStyle(style);
    // Reaches only the cells now in the view tree; one made later has to get its style when it is
    // set up.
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
        // Any other event, such as a key press, leaves the base class's yes standing, so the focus
        // can still arrive by keyboard or from code.
        default:
            break;
        }
    }
    return true;
}

// -- Mouse.

void RV_TSidebarView::mouseDown(QOEvent* event) {
    if (!event) return;
    // Handling a click can run code that drops the last reference to this view. Declared before
    // the switcher, this reference is released after it, so the flag is put back in a live object.
    TQORef<RV_TSidebarView> keep(this);
    TSelectorValueSwitcher<bool> handling = SidebarViewFlagSwitcher(_handlingItemClick, true);
    const bool command = (event->modifierFlags() & QOEventModifierFlagCommand) != 0;
    TQORef<RV_TSidebarViewController> c(controller());
    // The controller is retained for the whole click, and the old selection is read before the
    // base class can change it.
    const TRENode oldSelection = c ? c->selectedNode() : TRENode();
    // Sampled before the base class handles the event: a click in a window that is not key at this
    // point may still change the selection but sends no hit.
    _keyOnMouseDown = window() && window()->isKeyWindow();

    const QOInteger clickedRow = rowAtPoint(convertPoint_fromView(event->locationInWindow(), nullptr));
    const TRENode clickedNode = nodeForRow(clickedRow);
    // Cleared before the base call because cancelPendingInvoke can set it during that call; a
    // cancel left over from an earlier click has no effect on this one.
    _shouldCancelPendingInvoke = false;
    _shouldHandleCommandClickOnMouseUp = command;
    {
        StIconFetcherHelper noSynchronousIcons;
        // While this is on, deselectRow does nothing. The inner block puts the old value back
        // before the selection is repaired below, so that setSelectedNode does not run under the
        // same ban.
        TSelectorValueSwitcher<bool> commandDown = SidebarViewFlagSwitcher(_handlingCmdMouseDown, command);
        QOOutlineView::mouseDown(event);
    }

    // A Command-click on the selected place never leaves the sidebar without it.
    if (command && c && clickedNode == oldSelection && c->selectedNode() != oldSelection)
        c->setSelectedNode(oldSelection);
    const TRENode newSelection = c ? c->selectedNode() : TRENode();
    // With row 2 selected, a click that selects row 5 hits the selected row, 5, asked for afresh
    // after the base call. A click on row 2 changes nothing and hits the clicked row, 2, so
    // clicking the current place again still counts.
    const QOInteger row = newSelection != oldSelection ? selectedRow() : clickedRow;
    if (_keyOnMouseDown && !_shouldCancelPendingInvoke) rowHit(row);
}

void RV_TSidebarView::mouseDragged(QOEvent* event) {
    mouseDraggedWorkaround();
    QOOutlineView::mouseDragged(event);
}

void RV_TSidebarView::_mouseDraggedInTrackingLoop(QOEvent* event) {
    // Drags seen by the base class's own tracking loop come here instead of mouseDragged, so both
    // paths have to clear the flag.
    mouseDraggedWorkaround();
    QOOutlineView::_mouseDraggedInTrackingLoop(event);
}

void RV_TSidebarView::mouseDraggedWorkaround() {
    // mouseDown sets this flag for a Command-click; the first drag step shows that the press is no
    // plain click and takes it back.
    _shouldHandleCommandClickOnMouseUp = false;
}

void RV_TSidebarView::deselectRow(QOInteger row) {
    // A Command-click on a selected row normally toggles it off. Dropping the request during the
    // base mouseDown keeps the row selected; at other times deselecting works as usual.
    if (_handlingCmdMouseDown) return;
    QOOutlineView::deselectRow(row);
}

void RV_TSidebarView::rowHit(QOInteger row) {
    if (TSidebarViewDelegate* d = sidebarDelegate()) d->rowHit(row);
}

void RV_TSidebarView::cancelPendingInvoke() {
    // Counts only between the reset in mouseDown and the test at its end; it suppresses the hit,
    // not the change of selection.
    _shouldCancelPendingInvoke = true;
}

void RV_TSidebarView::optivWithEvent(QOEvent* event) {
    RV_TSidebarViewController* c = controller();
    if (c && c->handleOptivWithEvent(event)) return;
    // The outline has no preview gesture of its own.
}

// -- Dragging destination.

QODragOperation RV_TSidebarView::draggingEntered(QODraggingInfo* info) {
    // The delegate can only veto here: on its refusal the base class never hears of the drag, and
    // otherwise the base class's answer is returned, not the delegate's.
    if (TSidebarViewDelegate* d = sidebarDelegate())
        if (d->sidebarView_draggingEntered(this, info) == QODragOperationNone) return QODragOperationNone;
    return QOOutlineView::draggingEntered(info);
}

void RV_TSidebarView::draggingExited(QODraggingInfo* info) {
    // The base class finishes first, so the delegate is told once the outline has left its own
    // drag state. The notice is sent even if the delegate refused the drag on entry.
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
    info->setDraggingFormation(QODraggingFormationList);
    const double rowHeight = this->rowHeight();
    // The provider set below may run after this call has returned and the view is gone, so it
    // holds the view weakly and copies the node and the row height.
    TQOWeakPtr<RV_TSidebarView> weakThis(this);
    info->enumerateDraggingItemsWithOptions_forView_classes_searchOptions_usingBlock(
        0, this, {RV_TRENodePasteboardItem::Class(), QOURL::Class(), QOPasteboardItem::Class()}, nullptr,
        [&](QODraggingItem* item, QOInteger, bool*) {
            const TRENode node = NodeForDraggingItem(item->item());
            if (!node) return; // keeps its picture
            // The provider lays out its components in this same rectangle; a change to one must be
            // made to the other, or the icon and name will not fit the dragging frame.
            item->setDraggingFrame({{0, 0}, {300, rowHeight}});
            item->setImageComponentsProvider([weakThis, node, rowHeight]() -> QOArray* {
                RV_TSidebarView* view = weakThis.Lock();
                RV_TSidebarViewController* controller = view ? view->controller() : nullptr;
                // The cell is made only when a picture is asked for. If the view, its controller
                // or the cell is missing, the item gets an empty list of components, not null.
                RV_TSidebarItemCell* cell = controller ? controller->makeCellViewForDrag(node) : nullptr;
                if (!cell) return QOArray::array();
                return SidebarDragImageComponents(cell, {{0, 0}, {300, rowHeight}});
            });
        });
}

bool RV_TSidebarView::_wantsUserCancelledOperationForDraggingSession(QODraggingSession*) const {
    return true;
}

// -- Accessibility.

void RV_TSidebarView::accessibilitySetValue_forAttribute(QOObject* value, QOString* attribute) {
    // Only the selected rows can be set this way; other attributes are ignored and not passed on
    // to the base class.
    if (!attribute || !attribute->isEqualToString(QOAccessibilitySelectedRowsAttribute)) return;
    auto* elements = qo_cast<QOArray>(value);
    if (!elements) {
        QOAccessibilityReportBadArgument(this, attribute, value);
        return;
    }
    // The sidebar goes to one place at a time, so an empty list or several rows are ignored
    // without an error; only a value that is no array is reported.
    if (elements->count() != 1) return;
    auto* rowView = qo_cast<QOTableRowView>(elements->objectAtIndex(0));
    // An element that is no row view, or a row view not in this outline, ends up below zero and is
    // dropped.
    const QOInteger row = rowView ? rowForView(rowView) : -1;
    if (row < 0) return;
    // The selection is not changed here. The delegate gets its own message for this, apart from
    // the mouse's rowHit, and acts on it.
    if (TSidebarViewDelegate* d = sidebarDelegate()) d->axRowHit(row);
}

// -- Window and drawing.

void RV_TSidebarView::viewDidMoveToWindow() {
    // The window is already the new one here, so null means the view has just been taken out; the
    // edit ends before the base class reacts.
    if (!window() && _stfController) _stfController->stopEditing(true);
    QOOutlineView::viewDidMoveToWindow();
}

void RV_TSidebarView::_drawClearForSelectionArea(QORect dirtyRect) {
    // Kept while the split view takes a picture of the sidebar.
    if (_suppressSelectionClearForScreenCapture) return;
    QOOutlineView::_drawClearForSelectionArea(dirtyRect);
}

double RV_TSidebarView::_leadingInsetForGroupRow(QOInteger row) {
    // The inset runs from the row's leading edge to the far side of the triangle; a row without a
    // triangle needs none.
    const QORect triangle = frameOfOutlineCellAtRow(row);
    if (QORectIsEmpty(triangle)) return 0;
    // In whole points, as the name's field takes its frame.
    const QORect rowRect = rectOfRow(row);
    // Right to left, the leading edge is the right one: a row ending at 200 with its triangle at x
    // = 182.6 gives 17.4, rounded up to 18. Left to right, a row at 0 with a triangle from 4 to 17
    // gives 17.
    if (userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft)
        return std::ceil(QORectGetMaxX(rowRect) - triangle.origin.x);
    return std::ceil(QORectGetMaxX(triangle) - rowRect.origin.x);
}

QORect RV_TSidebarView::selectionRect() {
    const QOInteger row = selectedRow();
    if (row < 0) return QOZeroRect;
    // Height and vertical place come from the first column's cell, the width from the whole view:
    // a cell at (12, 40) sized 160×20 in a view 200 wide from x = 0 gives (0, 40) sized 200×20.
    // Without a selection the result is the zero rectangle.
    QORect rect = frameOfCellAtColumn_row(0, row);
    rect.origin.x = bounds().origin.x;
    rect.size.width = bounds().size.width;
    return rect;
}
