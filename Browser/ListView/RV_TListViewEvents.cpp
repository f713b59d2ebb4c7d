// RV_TListView: keys, mouse, context menu, cursor, drag start, hit testing, live resize, header
// row upkeep, drag destination and drop feedback.
#include "Browser/ListView/RV_TListView.h"
#include "Browser/RV_TBaseBrowserViewController.h"
#include "Browser/StMouseDownEventForDrag.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Commands/RV_TContextMenu.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TThread.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TFloatingInputWindow.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTableView.h"
#include "Shared/Tavin/TEventUtils.h"
#include "Shared/Tavin/TTrackingLoop.h"
#include "Shared/Tavin/TViewUtils.h"

#include <cmath>

namespace {

constexpr QOEventModifierFlags kShiftKey = 0x20000;
constexpr QOEventModifierFlags kControlKey = 0x40000;
constexpr QOEventModifierFlags kOptionKey = 0x80000;
constexpr QOEventModifierFlags kCommandKey = 0x100000;
// Caps Lock, Shift, Control and Command: what the arrows lose before the outline sees them.
constexpr QOEventModifierFlags kArrowStrippedModifiers = 0x170000;
// Shift, Control, Option and Command.
constexpr QOEventModifierFlags kCommandModifiers = 0x1E0000;
// Left mouse up and dragged, right mouse down and up.
constexpr QOEventMask kDisabledClickTrackingMask = 92;
// The dragging style of a destination view that covers rows.
constexpr QOInteger kTagGroupDraggingStyle = 3;
// Spring-loading stops this many levels below the level where it began.
constexpr QOInteger kSpringLoadingLevels = 3;

bool IsHorizontalArrow(uint16_t key) {
    return key == QOLeftArrowFunctionKey || key == QORightArrowFunctionKey;
}

// A null source view stands for window coordinates, the space an event's location is given in. The
// result is in the coordinates of the view passed, so a caller that hit-tests a view has to pass
// that view's superview.
QOPoint LocationInView(QOEvent* event, QOView* view) {
    return view->convertPoint_fromView(event->locationInWindow(), nullptr);
}

// The row inset of the list's tables, measured once for the process.
double ListViewRowInset(QOTableView* table) {
    // The first table to come here fixes the value. Later calls return it without looking at the
    // table they pass.
    static const double sInset = TableViewRowInset(table);
    return sInset;
}

} // namespace

// -- Selection.

void RV_TListView::selectAll(QOObject* sender) {
    QOOutlineView::selectAll(sender);
    if (TQORef<TListViewDelegate> d = fDelegate.LockRef()) d->selectAll(sender);
}

// -- Keys.

void RV_TListView::keyDown(QOEvent* event) {
    // The key is offered in a fixed order: the floating input window, then the delegate, then the
    // outline. The first one that reports it handled ends the chain. The event is retained because
    // these calls run code that could otherwise let go of it.
    if (!event) return;
    TQORef<QOEvent> held(event);
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    if (d) d->setUserHasInteractedWithView(true);
    if (RV_TFloatingInputWindowController* input = RV_TFloatingInputWindowController::singleton()) {
        // Stays null without a delegate or when the delegate does not adopt the protocol. The
        // input window is still asked in that case.
        auto* inputDelegate =
            d ? qo_protocol_cast<TFloatingInputWindowDelegateProtocol>(QOObjectOf(d.get())) : nullptr;
        if (input->preProcessedByInputMethod_forDelegate(event, inputDelegate)) return;
    }
    const uint16_t key = CurrentKeyDown(event);
    if (d && d->handleKeyDown_currentKey(event, key)) return;
    QOEvent* forOutline = event;
    // Only the outline gets the reduced event; the delegate has already seen the full modifiers.
    // Option is not in the mask and survives: Shift-Option-Left carries 0xA0000 and reaches the
    // outline as 0x80000. An arrow with none of the stripped modifiers is passed on as the same
    // object.
    if (IsHorizontalArrow(key) && (event->modifierFlags() & kArrowStrippedModifiers)) {
        forOutline = QOEvent::
            keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                event->type(), event->locationInWindow(), event->modifierFlags() & ~kArrowStrippedModifiers,
                event->timestamp(), event->windowNumber(), nullptr, event->characters(),
                event->charactersIgnoringModifiers(), event->isARepeat(), event->keyCode());
    }
    QOOutlineView::keyDown(forOutline);
}

// Type selection gets the key as a string of one UTF-16 unit, stamped with the event's own time.
// Left and right arrows are refused here because their key codes are function-key values that
// would otherwise be taken for typed text.
bool RV_TListView::_typeSelectInterpretKeyEvent(QOEvent* event) {
    if (!event) return false;
    const uint16_t key = CurrentKeyDown(event);
    if (IsHorizontalArrow(key)) return false;
    const char16_t character = key;
    return handleUnicodeTextInput_atTime(QOString::stringWithCharacters(&character, 1), event->timestamp());
}

bool RV_TListView::handleUnicodeTextInput_atTime(QOString* text, double timestamp) {
    // Without a delegate the text counts as not handled.
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    return d ? d->handleUnicodeTextInput_atTime(text, timestamp) : false;
}

// -- Mouse.

void RV_TListView::mouseDown(QOEvent* event) {
    if (!event) return;
    // The outline's mouse handling below can run a tracking loop of its own, so the view and the
    // event are retained until the method returns.
    TQORef<RV_TListView> keep(this);
    TQORef<QOEvent> held(event);
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    if (d) d->setUserHasInteractedWithView(true);
    // Declared after d and therefore destroyed before d lets go of the delegate. It covers the
    // whole press, including the outline's tracking and the early return.
    StMouseDownEventForDrag<TListViewDelegate> dragEvent(d.get(), event);
    const QOPoint point = LocationInView(event, this);
    const QOInteger row = rowAtPoint(point);
    // Read before the outline handles the press, since that may select the row. The rename test
    // and the drag test both need to know how the row looked before this click.
    const bool wasSelected = isRowSelected(row);
    if (commonMouseDownAndEarlyReturn(event)) return;

    const QOInteger column = columnAtPoint(point);
    // Column 0 holds the name cell. The cell is fetched without creating one, so a row that has no
    // view yet is left alone.
    if (column == 0 && row >= 0) {
        if (RV_TListNameCellView* nameCell =
                qo_cast<RV_TListNameCellView>(viewAtColumn_row_makeIfNecessary(0, row, false))) {
            // The name field is armed for editing only by a plain second click on a selected
            // name, and only where the policy allows renaming from the field.
            const bool plain = (event->modifierFlags() & kCommandModifiers) == 0;
            // The flag is written on each press that finds a name cell, so a press that fails one
            // of the conditions also disarms a cell armed earlier. Shift, Control, Option or
            // Command is enough to fail the plain test.
            const bool shouldEdit = wasSelected && plain && TUIPolicyManager::AllowRenameFromNameField() &&
                                    ListViewItemNode(itemAtRow(row)).CanRename();
            nameCell->setTitleShouldEdit(shouldEdit);
        }
    }
    {
        // The pressed row and its earlier selection are in place while the outline tracks the
        // mouse, because canDragRowsWithIndexes_atPoint reads them from inside that call. The
        // block ends the switch as soon as the outline returns.
        TSelectorValueSwitcher<QOInteger> pressedRow([this] { return fMouseDownRow; },
                                                     [this](const QOInteger& r) { fMouseDownRow = r; }, row);
        TSelectorValueSwitcher<bool> pressedSelected(
            [this] { return fMouseDownRowWasSelected; },
            [this](const bool& selected) { fMouseDownRowWasSelected = selected; }, wasSelected);
        QOOutlineView::mouseDown(event);
    }
    // Locked again, as the delegate may have been replaced or cleared during tracking. Presses
    // consumed by the early return do not get here.
    if (TQORef<TListViewDelegate> after = fDelegate.LockRef()) after->commonPostMouseDown(event);
}

bool RV_TListView::commonMouseDownAndEarlyReturn(QOEvent* event) {
    // A Control-click is a secondary click: the context menu's handling takes it.
    if (RV_TContextMenu::handleMouseDownAsRightMouseDown(event)) return true;
    // Editing is ended before the row is looked up, so the row and node used below are those
    // present after the edit has closed.
    stopEditing(false);
    const QOInteger row = rowAtPoint(LocationInView(event, this));
    const TRENode node = row >= 0 ? ListViewItemNode(itemAtRow(row)) : TRENode();
    TableView_Common_Delegate* table = tvcDelegate();
    // Retains the delegate through the calls below, one of which runs a tracking loop when the
    // node is dimmed.
    TQORef<QOObject> heldDelegate(table ? QOObjectOf(table) : nullptr);
    // A dimmed node that accepts clicks gets its own tracking, and the true result keeps the press
    // from the outline, whose selection handling is thereby skipped. The empty node of a press
    // below the rows fails the first test.
    if (node && table && table->canClickDimmedNodes() && table->nodeIsDimmed(node)) {
        _trackDisabledClickWithEvent(event);
        return true;
    }
    const bool wasSelected = isRowSelected(row);
    // A first click records its node as the candidate for a double click. A click on empty space
    // records null, which drops an earlier candidate. Later clicks of the series leave the
    // candidate as it is.
    if (event->clickCount() < 2) {
        if (table) table->setNodeToDoubleClick(node ? node.GetRVNode() : nullptr);
        return false;
    }
    // The selection state here is still the one before the outline sees this click, because
    // mouseDown calls this method first.
    if (wasSelected && (event->modifierFlags() & kCommandKey) && table)
        table->setSelectionHasBeenHandled(true);
    return false;
}

// The loop starts with the press itself, so the row is shown as tracked before the mouse moves.
// Each event repeats the hit test against the row first pressed: moving off its name and icon
// clears the look, and moving back restores it. Right-button events in the mask just go round the
// loop again.
void RV_TListView::_trackDisabledClickWithEvent(QOEvent* event) {
    TQORef<RV_TListView> keep(this);
    const QOInteger row = rowAtPoint(LocationInView(event, this));
    TQORef<QOEvent> current(event);
    while (current->type() != QOEventTypeLeftMouseUp) {
        setDisabledTrackingRow(hitTestForEvent_row(current.get(), row) != QOCellHitNone ? row : -1);
        QOEvent* next = NextEventForTrackingLoop(this, kDisabledClickTrackingMask);
        if (!next) {
            // No mouse-up can come any more (the window left the screen): the row goes back to
            // its dimmed look and no click is reported.
            setDisabledTrackingRow(-1);
            return;
        }
        // The reference keeps the event alive after the next one is fetched, since the release is
        // hit-tested once more after the loop.
        current = next;
    }
    // The tracked look is removed before the click is reported. Releasing outside the name and
    // icon cancels the click.
    setDisabledTrackingRow(-1);
    if (hitTestForEvent_row(current.get(), row) == QOCellHitNone) return;
    const TRENode node = ListViewItemNode(itemAtRow(row));
    if (TableView_Common_Delegate* table = tvcDelegate()) {
        TQORef<QOObject> heldDelegate(QOObjectOf(table));
        table->clickedOnDisabledNode(node);
    }
}

void RV_TListView::setDisabledTrackingRow(QOInteger row) {
    // The tracking loop calls this for each event, so an unchanged row returns early and nothing
    // is redrawn. The value -1 means that no row is tracked.
    if (row == _disabledTrackingRow) return;
    const QOInteger previous = _disabledTrackingRow;
    _disabledTrackingRow = row;
    // The test looks up the row's node at the time of the call, so a row that has lost its node or
    // is no longer dimmed answers false.
    ShowTrackedDimmedRow(this, previous, row, [this](QOInteger r) {
        TableView_Common_Delegate* table = tvcDelegate();
        const TRENode node = ListViewItemNode(itemAtRow(r));
        return table && node && table->nodeIsDimmed(node);
    });
}

void RV_TListView::mouseDragged(QOEvent* event) {
    // Drags can arrive here or through _mouseDraggedInTrackingLoop, so both drop the double-click
    // candidate before the outline acts.
    if (TQORef<TListViewDelegate> d = fDelegate.LockRef()) d->setNodeToDoubleClick(nullptr);
    QOOutlineView::mouseDragged(event);
}

void RV_TListView::_mouseDraggedInTrackingLoop(QOEvent* event) {
    // A click that follows is no double click on the row the mouse was dragged from.
    if (TQORef<TListViewDelegate> d = fDelegate.LockRef()) d->setNodeToDoubleClick(nullptr);
    QOOutlineView::_mouseDraggedInTrackingLoop(event);
}

void RV_TListView::_outlineControlClicked(QOObject* sender) {
    if (TQORef<TListViewDelegate> d = fDelegate.LockRef()) d->setUserHasInteractedWithView(true);
    QOOutlineView::_outlineControlClicked(sender);
}

bool RV_TListView::shouldDelayWindowOrderingForEvent(QOEvent* event) {
    // The comparison is for Command alone: Command-Shift gives 0x120000, which differs from
    // 0x100000, and ordering is delayed. A null event counts as having no modifiers and also
    // delays.
    const QOEventModifierFlags flags =
        event ? event->modifierFlags() & QOEventModifierFlagDeviceIndependentMask : 0;
    return flags != kCommandKey;
}

bool RV_TListView::acceptsFirstMouse(QOEvent* event) {
    if (!event) return true;
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    const QOInteger row = rowAtPoint(LocationInView(event, this));
    // Row 0 is refused unless the list is grouping, and a missing delegate counts as not grouping.
    // canDragRowsWithIndexes_atPoint makes the same exception, so the two need to change together.
    if (row == 0 && !(d && d->isGrouping())) return false;
    QOView* container = superview();
    // hitTest expects a point in the superview's coordinates, hence the conversion through the
    // container. Without a superview no view is found and the click is accepted.
    QOView* view =
        container ? hitTest(container->convertPoint_fromView(event->locationInWindow(), nullptr)) : nullptr;
    if (!view) return true;
    static const QOSel sAcceptsFirstMouse("acceptsFirstMouse");
    // The view's own argument-less answer comes first, then a control's cell, then the ordinary
    // method of the view.
    if (view->respondsToSelector(sAcceptsFirstMouse))
        return view->performSelector(sAcceptsFirstMouse).asBool();
    if (QOControl* control = qo_cast<QOControl>(view); control && control->cell())
        return AcceptsFirstMouse(control->cell(), event, view->bounds(), view);
    // The list itself must not be asked here, because that would call this method again without
    // end.
    if (view != this) return view->acceptsFirstMouse(event);
    return true;
}

QOMenu* RV_TListView::menuForEvent(QOEvent* event) {
    if (!event) return nullptr;
    if (QOWindow* w = window(); w && w->attachedSheet()) return nullptr;
    if (!RV_TContextMenu::allowContextualMenuForEvent(event)) return nullptr;
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    const QOInteger row = rowAtPoint(LocationInView(event, this));
    // A group row offers the column headers' menu in place of an item menu. Other rows, and empty
    // space, where the row is -1, go on to the outline.
    if (row >= 0 && d && d->isGrouping()) {
        auto* outlineDelegate = qo_protocol_cast<QOOutlineViewDelegate>(QOObjectOf(d.get()));
        if (outlineDelegate && outlineDelegate->outlineView_isGroupItem(this, itemAtRow(row)))
            return d->menuForColumnHeaders();
    }
    return QOOutlineView::menuForEvent(event);
}

void RV_TListView::optivWithEvent(QOEvent* event) {
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    if (d && d->handleOptivWithEvent(event)) return;
    // The outline has no preview gesture of its own.
}

void RV_TListView::cursorUpdate(QOEvent* event) {
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    // The condition groups as (d && event), so the header is looked up only when both exist.
    // Inside the header row's bounds the outline is not called and cannot replace the cursor set
    // there.
    if (QOTableRowView* header = d && event ? d->headerRowView() : nullptr) {
        if (QOPointInRect(LocationInView(event, header), header->bounds())) return;
    }
    QOOutlineView::cursorUpdate(event);
}

bool RV_TListView::canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint point) {
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    const QOInteger row = rowAtPoint(point);
    if (row == 0 && !(d && d->isGrouping())) return false;
    QOEvent* event = QOApp->currentEvent();
    const QOEventModifierFlags flags = event ? event->modifierFlags() & kCommandModifiers : 0;
    // For the pressed row the selection saved by mouseDown counts, not the current one. If the
    // press on unselected row 5 has just selected it, isRowSelected(5) would say true and let a
    // drag start anywhere in the row; the saved false limits the start to the name and icon.
    const bool selected = row >= 0 && row == fMouseDownRow ? fMouseDownRowWasSelected : isRowSelected(row);
    if (selected && flags != kCommandKey) return QOOutlineView::canDragRowsWithIndexes_atPoint(rows, point);
    // An unselected row, or a Command-drag of a selected one, starts on the name or the icon.
    return event && hitTestForEvent_row(event, row) != QOCellHitNone;
}

// -- Hit testing.

QOUInteger RV_TListView::hitTestForEvent_row(QOEvent* event, QOInteger row) {
    if (!event || row < 0) return QOCellHitNone;
    // The test looks at column 0 alone. A row without a cell view reports no hit, and none is
    // created for it.
    QOTableCellView* cellView = qo_cast<QOTableCellView>(viewAtColumn_row_makeIfNecessary(0, row, false));
    if (!cellView || !cellView->superview()) return QOCellHitNone;
    QOView* hit = cellView->hitTest(LocationInView(event, cellView->superview()));
    if (!hit) return QOCellHitNone;
    // The field's cell decides, so a point inside the field's frame can still miss. Anything in
    // the cell view other than this field and the icon counts as no hit, which is what lets
    // callers tell the name and icon from blank space.
    if (QOTextField* field = cellView->textField(); field && hit == field) {
        QOCell* cell = field->cell();
        return cell ? cell->hitTestForEvent_inRect_ofView(event, field->bounds(), field) : QOCellHitNone;
    }
    if (RV_TListNameCellView* nameCell = qo_cast<RV_TListNameCellView>(cellView);
        nameCell && hit == nameCell->iconImageView())
        return QOCellHitContentArea;
    return QOCellHitNone;
}

// An image view in whichever column is hit counts as content. All other hits, including those in
// rows without views, are left to the outline.
QOUInteger RV_TListView::_hitTestForEvent_atColumn_row(QOEvent* event, QOInteger column, QOInteger row) {
    if (event && row >= 0 && column >= 0) {
        QOView* cellView = viewAtColumn_row_makeIfNecessary(column, row, false);
        if (cellView && cellView->superview()) {
            QOView* hit = cellView->hitTest(LocationInView(event, cellView->superview()));
            if (qo_cast<RV_TBasicImageView>(hit)) return QOCellHitContentArea;
        }
    }
    return QOOutlineView::_hitTestForEvent_atColumn_row(event, column, row);
}

// -- Live resize.

namespace {

// How far the visible edge lies beyond the last column's trailing edge (and its row inset):
// positive when the visible area extends past the column.
double VisibleEdgeBeyondColumn(RV_TListView* list, QOInteger column) {
    const QORect visible = QOIntegralRect(list->visibleRect());
    const QORect columnRect = list->rectOfColumn(column);
    const double inset = ListViewRowInset(list);
    // With the visible edge at 600, the column's edge at 580 and an inset of 10, the result is 600
    // - 590 = 10. Right to left the leading edges are compared with the sign turned, so positive
    // has the same meaning in both directions.
    if (list->isLTRLocalization()) return QORectGetMaxX(visible) - (QORectGetMaxX(columnRect) + inset);
    return (columnRect.origin.x - inset) - visible.origin.x;
}

} // namespace

void RV_TListView::viewWillStartLiveResize() {
    // These three fields are the starting state that _autoresizeToFit works from, so they are set
    // before the outline begins the resize. The column index stays fixed for the whole resize,
    // which keeps the later distances comparable.
    _lastVisibleColumnIndex = lastVisibleColumnIndex();
    const double beyond = VisibleEdgeBeyondColumn(this, _lastVisibleColumnIndex);
    _visibleRectGreaterThanLastColumn = beyond > 0;
    // Edges that meet exactly let the columns follow the window from the start. With a gap or an
    // overhang they wait until the edges meet.
    _shouldAutoResizeColumns = beyond == 0;
    QOOutlineView::viewWillStartLiveResize();
    // Reached with the last column overhanging the visible edge. For a visible edge at 500, a
    // column edge at 580 and an inset of 10 the distance is -90, and the width handed over is 570.
    if (isLTRLocalization() && !_visibleRectGreaterThanLastColumn && !_shouldAutoResizeColumns) {
        const QORect columnRect = rectOfColumn(_lastVisibleColumnIndex);
        _setColumnLayoutMinRequiredVisibleWidth(QORectGetMaxX(columnRect) - ListViewRowInset(this));
    }
}

void RV_TListView::_autoresizeToFit() {
    if (inLiveResize() && !_shouldAutoResizeColumns) {
        // The columns hold their widths until the window's edge reaches the last column's.
        const double beyond = VisibleEdgeBeyondColumn(this, _lastVisibleColumnIndex);
        // A window that starts wider than the columns waits for the distance to fall to zero or
        // below, and one that starts narrower waits for it to rise to zero or above. For distances
        // 40, 12, -3 the third call sets the flag but still returns; the next call resizes. Once
        // set, the flag holds until another live resize starts.
        _shouldAutoResizeColumns = _visibleRectGreaterThanLastColumn ? beyond <= 0 : beyond >= 0;
        return;
    }
    // The earlier value is put back rather than false, so a nested call does not clear the flag
    // while the outer one is still sizing.
    const bool wasAutoSizing = _isAutoSizingColumns;
    _isAutoSizingColumns = true;
    QOOutlineView::_autoresizeToFit();
    _isAutoSizingColumns = wasAutoSizing;
}

void RV_TListView::viewDidEndLiveResize() {
    if (TQORef<TListViewDelegate> d = fDelegate.LockRef()) {
        // Copied: the controller may change the columns.
        std::vector<TQORef<QOTableColumn>> columns;
        for (const auto& column : _tableColumns())
            columns.emplace_back(column.get());
        // Each column is reported, whether or not its width changed, because nothing here records
        // which ones the resize touched.
        for (const auto& column : columns)
            d->didChangeColumnWidthForColumn(column.get());
    }
    QOOutlineView::viewDidEndLiveResize();
}

// -- Header row upkeep.

void RV_TListView::moveColumn_toColumn(QOInteger from, QOInteger to) {
    QOOutlineView::moveColumn_toColumn(from, to);
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    // The header is redrawn after the outline has moved the column, so it draws the new order.
    if (QOTableRowView* header = d ? d->headerRowView() : nullptr) header->setNeedsDisplay(true);
}

void RV_TListView::_setNeedsDisplayForColumn_draggedDelta(QOInteger column, double delta) {
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    // The header gets the same column and offset as the outline, so the dragged column's title and
    // cells are invalidated together.
    if (auto* header = qo_cast<RV_TListHeaderRowView>(d ? d->headerRowView() : nullptr))
        header->setNeedsDisplayForColumn_draggedDelta(column, delta);
    QOOutlineView::_setNeedsDisplayForColumn_draggedDelta(column, delta);
}

void RV_TListView::_sizeToFitForUserColumnResizeWithOriginalWidths(QOArray* widths) {
    QOOutlineView::_sizeToFitForUserColumnResizeWithOriginalWidths(widths);
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    // New widths move the header's cells, so it needs a layout and not just a redraw. This follows
    // the outline's call, when the widths are final.
    if (QOTableRowView* header = d ? d->headerRowView() : nullptr) header->setNeedsLayout(true);
}

// -- Spring-loading.

bool RV_TListView::_shouldContinueExpandAtLevel_beganAtLevel(QOInteger level, QOInteger beganLevel) {
    // If it began at level 2, levels 2, 3 and 4 continue and level 5 stops, since 5 - 2 is not
    // below 3.
    return level - beganLevel < kSpringLoadingLevels;
}

// -- Drag destination.

namespace {

// The delegate when it answers the selector, else null.
TQORef<TListViewDelegate> ListViewDropDelegate(const TQOWeakPtr<TListViewDelegate>& weak, const char* selector) {
    TQORef<TListViewDelegate> d = weak.LockRef();
    // The name must be the full selector with its colons. An empty result makes the callers below
    // skip the delegate and go on with their own handling, so a delegate without the method does
    // not block a drop.
    if (!d || !d->qoObject()->respondsToSelector(QOSel(selector))) return {};
    return d;
}

} // namespace

QODragOperation RV_TListView::draggingEntered(QODraggingInfo* info) {
    // The delegate can refuse the drag, but any other answer it gives is dropped: the operation
    // returned is then the outline's.
    if (TQORef<TListViewDelegate> d = ListViewDropDelegate(fDelegate, "draggingEntered:dropTargetView:"))
        if (d->draggingEntered_dropTargetView(info, this) == QODragOperationNone) return QODragOperationNone;
    return QOOutlineView::draggingEntered(info);
}

bool RV_TListView::performDragOperation(QODraggingInfo* info) {
    // A refusal ends the drop before the outline sees it. With no delegate answering, the outline
    // decides alone.
    if (TQORef<TListViewDelegate> d = ListViewDropDelegate(fDelegate, "performDragOperation:dropTargetView:"))
        if (!d->performDragOperation_dropTargetView(info, this)) return false;
    return QOOutlineView::performDragOperation(info);
}

void RV_TListView::draggingExited(QODraggingInfo* info) {
    if (TQORef<TListViewDelegate> d = ListViewDropDelegate(fDelegate, "draggingExited:dropTargetView:"))
        d->draggingExited_dropTargetView(info, this);
    // The drop node is cleared whether or not a delegate answered, and after the delegate's call,
    // so tag group feedback does not outlast the drag's stay over the list.
    setCurrentDropNode(TRENode());
    QOOutlineView::draggingExited(info);
}

void RV_TListView::draggingEnded(QODraggingInfo* info) {
    if (TQORef<TListViewDelegate> d = ListViewDropDelegate(fDelegate, "draggingEnded:dropTargetView:"))
        d->draggingEnded_dropTargetView(info, this);
}

void RV_TListView::updateDraggingItemsForDrag(QODraggingInfo* info) {
    // The list formation is set first, which leaves the delegate free to change it.
    SetDraggingFormationOfDrag(info, QODraggingFormationList);
    if (TQORef<TListViewDelegate> d = ListViewDropDelegate(fDelegate, "updateDraggingItemsForDrag:dropTargetView:"))
        d->updateDraggingItemsForDrag_dropTargetView(info, this);
}

bool RV_TListView::shouldCollapseAutoExpandedItemsForDeposited(bool deposited) {
    // After a deposit the answer is true without asking the outline. Otherwise the outline
    // decides.
    return deposited || QOOutlineView::shouldCollapseAutoExpandedItemsForDeposited(false);
}

// -- Drop feedback on tag groups.

bool RV_TListView::isDroppingOnTagNode() {
    // Both feedback methods below ask this, so they agree on which kind of feedback is shown. A
    // missing drop node or delegate means ordinary row feedback.
    if (!_currentDropNode) return false;
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    return d && d->groupingByTag() && d->nodeIsGroupNode(_currentDropNode);
}

void RV_TListView::addDropFeedbackViews() {
    if (isDroppingOnTagNode()) {
        // The index set is empty because the feedback is one view over the whole group. Its frame
        // is set in prepareDraggingDestinationView_forRowIndexes_draggingStyle.
        _addDraggingDestinationViewForRowIndexes_draggingStyle(QOIndexSet::indexSet(),
                                                               kTagGroupDraggingStyle);
        return;
    }
    QOOutlineView::addDropFeedbackViews();
}

void RV_TListView::prepareDraggingDestinationView_forRowIndexes_draggingStyle(QOView* view, QOIndexSet* rows,
                                                                              QOInteger style) {
    if (!isDroppingOnTagNode()) {
        QOOutlineView::prepareDraggingDestinationView_forRowIndexes_draggingStyle(view, rows, style);
        return;
    }
    // The view covers the group's header row and all its rows.
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    const QOInteger groupRow = rowForItem(ListViewItemForNode(_currentDropNode));
    size_t children = 0;
    if (RV_TBrowserViewDataSource* dataSource = d ? d->dataSource() : nullptr) {
        // The read lock covers just the count and is released before any row geometry is asked
        // for. Without a data source the count stays 0 and the view covers the header row alone.
        StQOReadLock lock(dataSource);
        children = dataSource->numberOfSortedChildrenForContainerNode(_currentDropNode);
    }
    const QORect groupRect = rectOfRow(groupRow);
    // The children take the rows right after the header: group row 4 with 3 children ends at row
    // 7. If row 8 exists, its top is the bottom edge, which leaves no gap between the groups;
    // otherwise the bottom of row 7 is used.
    const QOInteger lastChildRow = groupRow + static_cast<QOInteger>(children);
    const double bottom = lastChildRow + 1 < numberOfRows() ? rectOfRow(lastChildRow + 1).origin.y
                                                            : QORectGetMaxY(rectOfRow(lastChildRow));
    // The outline prepares the view first and the group's frame is set afterwards, so a frame
    // chosen by the outline does not replace it.
    QOOutlineView::prepareDraggingDestinationView_forRowIndexes_draggingStyle(view, QOIndexSet::indexSet(),
                                                                              style);
    if (view)
        view->setFrame(QOMakeRect(groupRect.origin.x, groupRect.origin.y, groupRect.size.width,
                                  bottom - groupRect.origin.y));
}
