// Table views, the user side: selection and its filters, mouse tracking (clicks, drag-selection,
// drags of rows), keys and type-select, editing, the drop model, sorting by the header, hit
// testing and drawing.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Text/QOCollator.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTableSupport.h"
#include "Platform/Toolkit/QOTableViewPrivate.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

using QOTableSupport::Log;
using QOTableSupport::Text;

// Turns user input on a table into selection changes, edits, row drags, drops and drawing. Clicks,
// drag-selection, arrow keys and type-select build a proposed index set and put it through the
// delegate's filters before _replaceSelection swaps in a new fSelectedRows; the programmatic
// setter skips those filters. Callers snapshot the old set first and compare it at the end to
// decide on the did-change notice. The anchorRow, cursorRow and noted span in fImpl carry
// Shift-selection from one event to the next. The drop methods share fDropRow, fDropOperation and
// fDropActive from entry to exit or drop.
QO_DEFINE_PROTOCOL(QODraggingInfo, {"draggingLocation", "draggingSourceOperationMask"})

QOPasteboard* QODraggingInfo::draggingPasteboard() {
    return QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
}

namespace {

constexpr QOEventModifierFlags kShift = 0x20000;
constexpr QOEventModifierFlags kControl = 0x40000;
constexpr QOEventModifierFlags kCommand = 0x100000;
// Distance in view coordinates the pointer must travel from the press before mouseDown treats the
// gesture as a drag; shorter movement still counts as a click.
constexpr double kDragThreshold = 3;

// Gives callers a set they may edit without touching fSelectedRows. A null set yields an empty
// one. Both branches hand back an owned object, so the single autorelease balances either, and
// callers must not release the result.
QOMutableIndexSet* MutableCopy(const QOIndexSet* set) {
    auto* copy =
        static_cast<QOMutableIndexSet*>(set ? set->mutableCopy() : QOMutableIndexSet::newMutableIndexSet());
    copy->autorelease();
    return copy;
}

// Inclusive at both ends and indifferent to order, so a drag upwards works like one downwards:
// Range(5, 2) swaps to 2 and 5 and gives location 2, length 4, rows 2 to 5. Both ends must be
// non-negative, since they are cast to unsigned.
QOIndexSet* Range(QOInteger a, QOInteger b) {
    if (a > b) std::swap(a, b);
    return QOIndexSet::indexSetWithIndexesInRange(
        {static_cast<QOUInteger>(a), static_cast<QOUInteger>(b - a + 1)});
}

bool IsNavigationKey(char16_t c) {
    return c == QOUpArrowFunctionKey || c == QODownArrowFunctionKey || c == QOPageUpFunctionKey ||
           c == QOPageDownFunctionKey || c == QOHomeFunctionKey || c == QOEndFunctionKey;
}

// One control character, delete or private-use function-key code anywhere in the string
// disqualifies the whole of it. Space (0x20) passes, so it can be part of a type-select string.
bool IsTypedText(const QOString* chars) {
    if (!chars || chars->length() == 0) return false;
    for (char16_t c : chars->view())
        if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF)) return false;
    return true;
}

// Whether `text` starts with `prefix` under the case-insensitive collation.
bool StartsWith(const QOString* text, const std::u16string& prefix) {
    // Just the first prefix.size() units of the text take part: for "Report" and the prefix "re"
    // the collator compares "Re" with "re" and finds them equal. An empty prefix matches nothing,
    // which keeps an empty typed buffer from selecting the first row.
    if (!text || prefix.empty() || text->length() < prefix.size()) return false;
    static const QOCollator* const sCollator = QOCollatorForOptions(kQOCollateCaseInsensitiveMask);
    bool equivalent = false;
    int32_t order = 0;
    if (QOCollatorCompareStrings(sCollator, text->characters(), prefix.size(), prefix.data(), prefix.size(),
                                 &equivalent, &order) != 0) {
        // Without a collator, the units themselves.
        return text->view().substr(0, prefix.size()) == prefix;
    }
    return equivalent;
}

QOPoint LocationInView(QOEvent* event, QOView* view) {
    return view->convertPoint_fromView(event->locationInWindow(), nullptr);
}

using QOControlSupport::NextTrackingEvent;

} // namespace

// ---------------------------------------------------------------------------------------------
// Selection

void QOTableView::Impl::noteSpan(QOIndexSet* base, QOIndexSet* result) {
    // Remembers the rows beside the latest anchored span together with the selection that came out
    // of it. Both are separate copies, so they stay as they were when the caller's sets change.
    spanBase = QOStrong<QOIndexSet>::Adopt((new QOIndexSet)->initWithIndexSet(base));
    spanResult = QOStrong<QOIndexSet>::Adopt((new QOIndexSet)->initWithIndexSet(result));
}

// The noted base holds just as long as the selection is still the one noted with it; a change from
// elsewhere makes this return null. Example: Command-click row 5 with row 1 selected notes base
// {1}. Shift-click 8 then gives {1, 5-8}, and Shift-click 6 starts from {1} again and gives {1, 5,
// 6} rather than growing the old span.
QOIndexSet* QOTableView::Impl::spanBaseFor(QOIndexSet* selection) const {
    return spanResult && selection && spanResult->isEqualToIndexSet(selection) ? spanBase.get() : nullptr;
}

// Opens the key-value change for selectionIndexes. It must run while fSelectedRows still holds the
// old set, and _didChangeSelection must close it once the new set is in place.
void QOTableView::_willChangeSelection() {
    willChangeValueForKey(QOSTR("selectionIndexes"));
}

void QOTableView::_didChangeSelection() {
    didChangeValueForKey(QOSTR("selectionIndexes"));
}

// The one step here that assigns fSelectedRows. The set is swapped for a new object and not edited
// in place, which is why a QOStrong taken beforehand serves as a snapshot of the old selection.
// Null means empty. No filter runs and no notification is posted; both are left to the callers.
void QOTableView::_replaceSelection(QOIndexSet* selection) {
    QOIndexSet* next = selection ? selection : QOIndexSet::indexSet();
    if (fSelectedRows->isEqualToIndexSet(next) && !next->isMutable()) return;
    // Copied because the callers pass mutable sets they built themselves; storing one directly
    // would let a later edit alter the selection without observers hearing of it.
    QOStrong<QOIndexSet> immutable = QOStrong<QOIndexSet>::Adopt((new QOIndexSet)->initWithIndexSet(next));
    if (fSelectedRows->isEqualToIndexSet(immutable)) return;
    _willChangeSelection();
    fSelectedRows = immutable;
    _didChangeSelection();
    fImpl->updateSelectionViews();
    // In a view-based table the row views show the selection and updateSelectionViews has just
    // refreshed them; a cell-based table paints it in drawRect and needs a redraw.
    if (!isViewBased()) setNeedsDisplay(true);
}

// Compares contents and not pointers, so a gesture that changes the selection and then restores it
// posts nothing. A null `before` posts unconditionally.
void QOTableView::_postSelectionDidChangeIfDifferent(QOIndexSet* before) {
    if (before && before->isEqualToIndexSet(fSelectedRows)) return;
    QONotificationCenter::defaultCenter()->postNotificationName_object(_selectionDidChangeNotificationName(),
                                                                       this);
}

// The programmatic way to select: the delegate's filters are not asked. Rows past the end are
// logged and dropped while the remaining ones are still selected. Null or empty `indexes` without
// extending clears the selection.
void QOTableView::selectRowIndexes_byExtendingSelection(QOIndexSet* indexes, bool extend) {
    QOStrong<QOIndexSet> keep(indexes);
    QOMutableIndexSet* next = extend ? MutableCopy(fSelectedRows) : QOMutableIndexSet::indexSet();
    if (indexes) {
        if (indexes->lastIndex() != QOIndexSet::kNotFound &&
            static_cast<QOInteger>(indexes->lastIndex()) >= fNumberOfRows) {
            QOLogError(Log(), "selectRowIndexes: row " + Text(static_cast<QOInteger>(indexes->lastIndex())) +
                                  " is past the end of the " + Text(fNumberOfRows) +
                                  " rows; those rows are left out");
        }
        for (const QORange& r : indexes->ranges()) {
            if (static_cast<QOInteger>(r.location) >= fNumberOfRows) break;
            // Clips a range that straddles the end: with 10 rows, the range at 8 of length 5 has
            // its end at min(13, 10) = 10, so rows 8 and 9 are added. Ranges come in ascending
            // order, which lets the loop stop at the first one that starts past the end.
            QOUInteger end = std::min<QOUInteger>(QOMaxRange(r), static_cast<QOUInteger>(fNumberOfRows));
            next->addIndexesInRange({r.location, end - r.location});
        }
    }
    // A single-selection table keeps the lowest row of the set, so {4, 7} becomes {4}.
    if (!fAllowsMultipleSelection && next->count() > 1) {
        QOUInteger keepRow = next->firstIndex();
        next->removeAllIndexes();
        next->addIndex(keepRow);
    }
    // Anchor and cursor meet on the last selected row, so a following Shift-arrow grows from
    // there. An empty result leaves both as they were; selectedRow therefore checks that the
    // anchor is really selected before using it.
    if (next->count() > 0) fImpl->anchorRow = fImpl->cursorRow = static_cast<QOInteger>(next->lastIndex());
    QOStrong<QOIndexSet> before = fSelectedRows;
    _replaceSelection(next);
    _postSelectionDidChangeIfDifferent(before);
}

// Prefers the row the user last anchored on to the highest one: with {2, 5, 8} selected and the
// anchor at 5 the answer is 5, and once 5 is taken out it is 8. An empty selection gives -1.
QOInteger QOTableView::selectedRow() const {
    if (fSelectedRows->count() == 0) return -1;
    if (fImpl->anchorRow >= 0 && fSelectedRows->containsIndex(static_cast<QOUInteger>(fImpl->anchorRow)))
        return fImpl->anchorRow;
    return static_cast<QOInteger>(fSelectedRows->lastIndex());
}

// The sign test must come first: -1 cast to an unsigned index would become a huge row number.
bool QOTableView::isRowSelected(QOInteger row) const {
    return row >= 0 && fSelectedRows->containsIndex(static_cast<QOUInteger>(row));
}

// Works in two ways. Called directly, it removes the row without asking the delegate and posts the
// notice itself. Called by mouseDown, with commandClickDeselect set, it goes through the user
// filters and leaves the notice to the end of the gesture. A row that is not selected is ignored.
void QOTableView::deselectRow(QOInteger row) {
    if (!isRowSelected(row)) return;
    QOMutableIndexSet* next = MutableCopy(fSelectedRows);
    next->removeIndex(static_cast<QOUInteger>(row));
    if (fImpl->commandClickDeselect) {
        // The click's own step: the filters decide, and the click posts the notice at its end.
        _applyUserSelection(next, true);
        return;
    }
    QOStrong<QOIndexSet> before = fSelectedRows;
    _replaceSelection(next);
    _postSelectionDidChangeIfDifferent(before);
}

// The common path for a user's proposal: ask whether the selection may change, clip to existing
// rows, drop rows the delegate refuses, run the proposal filter, then apply the table's own
// selection rules. Returns true only when fSelectedRows really changed. The did-change notice is
// the caller's job; postIsChanging adds just the interim one.
bool QOTableView::_applyUserSelection(QOIndexSet* proposed, bool postIsChanging, bool askEachRow) {
    // The proposal may be fSelectedRows itself (mouseDown passes it for a click outside the rows),
    // so it is retained across the delegate calls and the swap that would release it.
    QOStrong<QOIndexSet> keep(proposed);
    QOStrong<QOIndexSet> current = fSelectedRows;
    if (!_selectionShouldChange()) return false;
    QOMutableIndexSet* filtered = QOMutableIndexSet::indexSet();
    if (proposed)
        for (const QORange& r : proposed->ranges()) {
            if (static_cast<QOInteger>(r.location) >= fNumberOfRows) break;
            QOUInteger end = std::min<QOUInteger>(QOMaxRange(r), static_cast<QOUInteger>(fNumberOfRows));
            filtered->addIndexesInRange({r.location, end - r.location});
        }
    // Rows joining the selection pass the per-row filter.
    if (askEachRow && _delegateAnswersShouldSelectRow()) {
        // Refused rows are gathered in a set of their own because removing them from `filtered`
        // inside the loop would change the set being iterated. Rows already selected are not asked
        // about again.
        QOStrong<QOMutableIndexSet> refused =
            QOStrong<QOMutableIndexSet>::Adopt(QOMutableIndexSet::newMutableIndexSet());
        for (QOUInteger r : *filtered)
            if (!current->containsIndex(r) && !_shouldSelectRow(static_cast<QOInteger>(r)))
                refused->addIndex(r);
        filtered->removeIndexes(refused);
        // A click on rows that are all refused changes nothing: the selection stays.
        if (refused->count() > 0 && filtered->count() == 0) return false;
    }
    // A null answer from the filter stands for the current selection, which the equality test
    // further down turns into "nothing changed".
    QOIndexSet* result = _selectionIndexesForProposedSelection(filtered);
    if (!result) result = current;
    QOMutableIndexSet* next = MutableCopy(result);
    // The filter's answer is clipped again, since it may name rows the proposal did not. With 10
    // rows and a last index of 12, the range removed starts at 10 and has length 12 - 10 + 1 = 3.
    if (next->lastIndex() != QOIndexSet::kNotFound &&
        static_cast<QOInteger>(next->lastIndex()) >= fNumberOfRows)
        next->removeIndexesInRange({static_cast<QOUInteger>(fNumberOfRows),
                                    next->lastIndex() - static_cast<QOUInteger>(fNumberOfRows) + 1});
    if (!fAllowsMultipleSelection && next->count() > 1) {
        QOUInteger first = next->firstIndex();
        next->removeAllIndexes();
        next->addIndex(first);
    }
    // Refuses to empty a selection where one is required. A selection that is empty already does
    // not trip this test; the equality test below handles it.
    if (!fAllowsEmptySelection && next->count() == 0 && current->count() > 0) return false;
    if (next->isEqualToIndexSet(current)) return false;
    _replaceSelection(next);
    // Posted after the swap, so a listener reads the new selection. During a drag this can fire
    // many times, against one did-change comparison at mouse-up.
    if (postIsChanging)
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            _selectionIsChangingNotificationName(), this);
    return true;
}

// Does nothing in a single-selection table or an empty one. The delegate can still trim or refuse
// the proposal, so the result may be fewer rows than the table has.
void QOTableView::selectAll(QOObject*) {
    if (!fAllowsMultipleSelection || fNumberOfRows <= 0) return;
    QOStrong<QOIndexSet> before = fSelectedRows;
    // Whole rows at once: no per-row question when the proposal filter covers it.
    if (_applyUserSelection(Range(0, fNumberOfRows - 1), false, !fSelectionFilterCoversShouldSelectRow))
        _postSelectionDidChangeIfDifferent(before);
}

void QOTableView::deselectAll(QOObject*) {
    // Stops before any delegate call when an empty selection is not allowed or nothing is
    // selected.
    if (!fAllowsEmptySelection || fSelectedRows->count() == 0) return;
    QOStrong<QOIndexSet> before = fSelectedRows;
    if (_applyUserSelection(QOIndexSet::indexSet(), false)) _postSelectionDidChangeIfDifferent(before);
}

// Up and Down. The delegate is asked once whether the selection may change; then the rows in the
// key's direction are tried one after another: each passes the per-row filter (a row refused
// there is passed over), and the proposal it makes (the row alone, or with Shift the rows from
// the anchor to it) goes through the proposal filter. The first row that the filtered answer
// holds is taken, and the answer is the new selection. When no row is taken the selection stays.
// A filter that strips some row from every answer (a header row) so never stalls the keys on it.
void QOTableView::_moveSelection(QOInteger direction, bool extend) {
    // An empty table returns before the delegate is asked. With a direction of 1 or -1 the loop
    // below starts one step from `from`, so the starting row itself is not a candidate.
    if (fNumberOfRows <= 0 || !_selectionShouldChange()) return;
    QOStrong<QOIndexSet> before = fSelectedRows;
    const bool hasSelection = before->count() > 0;
    const bool extending = extend && fAllowsMultipleSelection && hasSelection;
    // The starting point. An extending move goes on from the cursor, the moving end of the span; a
    // plain move leaves from the edge of the selection it heads for, so Down with {2, 5} selected
    // tries 6 first and Up tries 1. With no selection, Down starts at -1 and reaches row 0, and Up
    // starts at the row count and reaches the last row.
    QOInteger from;
    if (extending && fImpl->cursorRow >= 0)
        from = fImpl->cursorRow;
    else if (hasSelection)
        from = static_cast<QOInteger>(direction > 0 ? before->lastIndex() : before->firstIndex());
    else
        from = direction > 0 ? -1 : fNumberOfRows;
    // The anchor stays put through repeated Shift moves. With the anchor at 1 and rows 1 to 3
    // selected, Shift-Up has its cursor at 3, tries row 2 and proposes 1 to 2, so the span
    // shrinks.
    const QOInteger anchor = extending ? (fImpl->anchorRow >= 0 ? fImpl->anchorRow : from) : -1;
    // With Shift the span from the anchor replaces the last one; the rows beside it stay.
    QOStrong<QOIndexSet> beside(extending ? fImpl->spanBaseFor(before) : nullptr);
    const bool filterRows = _delegateAnswersShouldSelectRow();
    // The per-row answers, each row asked at most once during the move.
    std::unordered_map<QOInteger, bool> answers;
    // Entries start out as true and are overwritten with the delegate's answer on first use.
    // Without the cache an extending move that skips refused rows would ask about the same span
    // rows on each attempt.
    auto selectable = [&](QOInteger r) {
        if (!filterRows) return true;
        auto [it, inserted] = answers.try_emplace(r, true);
        if (inserted) it->second = _shouldSelectRow(r);
        return it->second;
    };
    for (QOInteger r = from + direction; r >= 0 && r < fNumberOfRows; r += direction) {
        if (fHiddenRows->containsIndex(static_cast<QOUInteger>(r))) continue;
        // When extending, a row already selected does not join anything, so the per-row filter is
        // not asked; this is what lets the cursor travel back through the span. A plain move asks
        // for its target row even if it is selected.
        const bool joins = !extending || !before->containsIndex(static_cast<QOUInteger>(r));
        if (joins && !selectable(r)) continue;
        QOMutableIndexSet* proposal = QOMutableIndexSet::indexSet();
        if (extending) {
            if (beside) proposal->addIndexes(beside);
            // Fills the span between anchor and candidate in either direction. Hidden rows are
            // left out, and so are unselected rows the delegate refuses; the candidate itself
            // passed its test above.
            for (QOInteger i = std::min(anchor, r), end = std::max(anchor, r); i <= end; i++) {
                const auto row = static_cast<QOUInteger>(i);
                if (fHiddenRows->containsIndex(row)) continue;
                if (before->containsIndex(row) || i == r || selectable(i)) proposal->addIndex(row);
            }
        } else {
            proposal->addIndex(static_cast<QOUInteger>(r));
        }
        QOIndexSet* answer = _selectionIndexesForProposedSelection(proposal);
        // The filter may have removed the candidate or answered null; the search then goes on to
        // the next row in the same direction.
        if (!answer || !answer->containsIndex(static_cast<QOUInteger>(r))) continue;
        QOMutableIndexSet* next = MutableCopy(answer);
        if (static_cast<QOInteger>(next->lastIndex()) >= fNumberOfRows)
            next->removeIndexesInRange({static_cast<QOUInteger>(fNumberOfRows),
                                        next->lastIndex() - static_cast<QOUInteger>(fNumberOfRows) + 1});
        // A single-selection table keeps the row the key reached, not the lowest of the answer as
        // the other paths do, so the selection follows the key even if the filter added rows.
        if (!fAllowsMultipleSelection && next->count() > 1) {
            next->removeAllIndexes();
            next->addIndex(static_cast<QOUInteger>(r));
        }
        // Anchor and cursor are set before the swap because selectedRow reads the anchor: an
        // observer told of the change would otherwise get a row based on the old one.
        fImpl->anchorRow = extending ? anchor : r;
        fImpl->cursorRow = r;
        _replaceSelection(next);
        // Records the rows outside the span so the next Shift move can replace the span and keep
        // them. A plain move has none and notes an empty base.
        fImpl->noteSpan(extending ? (beside ? beside.get() : QOIndexSet::indexSet()) : QOIndexSet::indexSet(),
                        fSelectedRows);
        _postSelectionDidChangeIfDifferent(before);
        scrollRowToVisible(r);
        return;
    }
}

void QOTableView::moveUp(QOObject*) {
    _moveSelection(-1, false);
}
void QOTableView::moveDown(QOObject*) {
    _moveSelection(1, false);
}
void QOTableView::moveUpAndModifySelection(QOObject*) {
    _moveSelection(-1, true);
}
void QOTableView::moveDownAndModifySelection(QOObject*) {
    _moveSelection(1, true);
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void QOTableView::scrollRowToVisible(QOInteger row) {
    // Rows outside the table are ignored. Tiling follows the scroll so that the newly exposed rows
    // are laid out before the caller goes on.
    if (row < 0 || row >= fNumberOfRows) return;
    QORect r = rectOfRow(row);
    // A floating group row covers the top of the visible area.
    if (fImpl->floatingView && fImpl->floatingRow != row) {
        // Stretches the target upwards by the height of the cover. With the visible top at 100, a
        // cover of 20 and a row at 110, the rectangle becomes y 90, height 40; scrolling its top
        // into view leaves the row at 110, just under the cover's 90 to 110.
        QORect visible = fImpl->unobscuredRect();
        double cover = fImpl->floatingFrame.size.height;
        if (r.origin.y < visible.origin.y + cover) {
            r.origin.y -= cover;
            r.size.height += cover;
        }
    }
    scrollRectToVisible(r);
    _tileIfNeeded();
}

// Moves sideways only: the column's rectangle takes the vertical extent of the visible area, so
// nothing needs to scroll up or down. The height is kept to at least 1 so the rectangle is not
// empty. An empty column rectangle is skipped.
void QOTableView::scrollColumnToVisible(QOInteger column) {
    QORect c = rectOfColumn(column);
    if (QORectIsEmpty(c)) return;
    QORect visible = fImpl->tilingRect();
    c.origin.y = visible.origin.y;
    c.size.height = std::max(1.0, visible.size.height);
    scrollRectToVisible(c);
    _tileIfNeeded();
}

// Scrolls without touching the selection. Outside a scroll view just the pending tiling is done.
void QOTableView::scrollPageUp(QOObject* sender) {
    if (QOScrollView* sv = enclosingScrollView()) sv->pageUp(sender);
    _tileIfNeeded();
}

void QOTableView::scrollPageDown(QOObject* sender) {
    if (QOScrollView* sv = enclosingScrollView()) sv->pageDown(sender);
    _tileIfNeeded();
}

void QOTableView::scrollToBeginningOfDocument(QOObject* sender) {
    if (QOScrollView* sv = enclosingScrollView()) sv->scrollToBeginningOfDocument(sender);
    _tileIfNeeded();
}

void QOTableView::scrollToEndOfDocument(QOObject* sender) {
    if (QOScrollView* sv = enclosingScrollView()) sv->scrollToEndOfDocument(sender);
    _tileIfNeeded();
}

// ---------------------------------------------------------------------------------------------
// Mouse

bool QOTableView::acceptsFirstResponder() {
    // A table takes the keyboard (arrows, type-select) unless told to refuse it.
    return isEnabled() && !refusesFirstResponder();
}

bool QOTableView::acceptsFirstMouse(QOEvent* event) {
    return QOControl::acceptsFirstMouse(event);
}

// Tells what a press on a cell would hit. A cell-based table asks the prepared cell; a view-based
// one asks the cell view that already exists, without making one. Disabled controls and plain
// views count as content, so the table rather than the view handles the press.
QOUInteger QOTableView::_hitTestForEvent_atColumn_row(QOEvent* event, QOInteger column, QOInteger row) {
    if (!event || row < 0 || row >= fNumberOfRows) return QOCellHitNone;
    if (!isViewBased()) {
        QOCell* cell = preparedCellAtColumn_row(column, row);
        return cell ? cell->hitTestForEvent_inRect_ofView(event, frameOfCellAtColumn_row(column, row), this)
                    : QOCellHitNone;
    }
    QOView* cellView = viewAtColumn_row_makeIfNecessary(column, row, false);
    if (!cellView || !cellView->superview()) return QOCellHitNone;
    // Converted to the superview's coordinates because hitTest takes its point in those, not in
    // the view's own.
    QOPoint p = cellView->superview()->convertPoint_fromView(event->locationInWindow(), nullptr);
    QOView* hit = cellView->hitTest(p);
    if (!hit) return QOCellHitNone;
    if (auto* control = QOAsKind<QOControl>(hit); control && control->cell() && control->isEnabled()) {
        QOCell* cell = control->cell();
        QOUInteger result = cell->hitTestForEvent_inRect_ofView(event, control->bounds(), control);
        // A label is content: the table takes clicks on it.
        if (cell->isKindOfClass(QOTextFieldCell::Class()) && !cell->isEditable() && !cell->isSelectable())
            result &= ~static_cast<QOUInteger>(QOCellHitTrackableArea);
        return result;
    }
    return QOCellHitContentArea;
}

// Decides who gets a mouse-down inside a row. The view keeps it if _hitTestForEvent reports a
// trackable area; otherwise the table returns itself, so mouseDown runs and the row is selected.
// With other current events the ordinary hit stands.
QOView* QOTableView::hitTest(QOPoint point) {
    QOView* hit = QOControl::hitTest(point);
    if (!hit || hit == this) return hit;
    QOEvent* event = QOApp->currentEvent();
    if (!event || (event->type() != QOEventTypeLeftMouseDown && event->type() != QOEventTypeRightMouseDown))
        return hit;
    // Only views inside the rows are in question (the outline's triangles take their clicks).
    QOInteger row = rowForView(hit);
    if (row < 0) return hit;
    // The bare background of a row belongs to no cell, so the press goes to the table for
    // selection.
    if (hit->isKindOfClass(QOTableRowView::Class())) return this;
    QOInteger column = columnForView(hit);
    // Views of the row outside its cells (an outline's disclosure triangle) take their clicks.
    if (column < 0) return hit;
    QOUInteger result = _hitTestForEvent_atColumn_row(event, column, row);
    return (result & QOCellHitTrackableArea) ? hit : this;
}

// Computes what a drag from `anchor` to `row` proposes, starting afresh from `base` each time, so
// rows the pointer has left again drop out. With base {1} and anchor 4, row 6 gives {1, 4, 5, 6}
// and moving back to 5 gives {1, 4, 5}. With `toggle`, a base that holds the anchor loses the span
// instead.
QOIndexSet* QOTableView::_dragSelection(QOIndexSet* base, QOInteger anchor, QOInteger row, bool toggle) {
    QOMutableIndexSet* next = MutableCopy(base);
    QOIndexSet* span = Range(anchor, row);
    if (toggle && base && base->containsIndex(static_cast<QOUInteger>(anchor)))
        next->removeIndexes(span);
    else
        next->addIndexes(span);
    return next;
}

// Runs the whole gesture in one call: an optional self-tracking cell, the selection made by the
// press, a loop over drag events until mouse-up, and then the notice and the action. Inside the
// loop a drag either extends the selection or turns into a drag of rows, and once it is the
// latter, selection stops.
void QOTableView::mouseDown(QOEvent* event) {
    if (!event) return;
    // Delegates, actions and dragging sessions run inside this call and may drop the last outside
    // reference to the table.
    QOStrong<QOTableView> keep(this);
    // Kept because the loop fetches further events, while a row drag stores this first one in its
    // record.
    QOStrong<QOEvent> down(event);
    const QOPoint start = LocationInView(event, this);
    const QOInteger row = rowAtPoint(start);
    const QOInteger column = columnAtPoint(start);
    fClickedRow = row;
    fClickedColumn = column;
    const QOEventModifierFlags flags = event->modifierFlags();
    const bool command = flags & kCommand;
    const bool shift = flags & kShift;
    const long clicks = event->clickCount();

    // A cell-based cell that tracks the mouse itself (a button) takes the click.
    if (!isViewBased() && row >= 0 && column >= 0 &&
        (_hitTestForEvent_atColumn_row(event, column, row) & QOCellHitTrackableArea)) {
        QOCell* prepared = preparedCellAtColumn_row(column, row);
        // A text cell falls through to row selection even when it reports a trackable area; other
        // types of cell track the mouse and end the gesture here, with the selection untouched.
        if (prepared && prepared->type() != QOTextCellType) {
            QOStrong<QOCell> cell(prepared);
            // The old value is kept so that the test after tracking can compare pointers; holding
            // it also prevents its address from being reused by a new value.
            QOStrong<QOObject> before(cell->objectValue());
            const QOInteger stateBefore = cell->state();
            cell->trackMouse_inRect_ofView_untilMouseUp(event, frameOfCellAtColumn_row(column, row), this,
                                                        true);
            // A cell that changed state, such as a checkbox, gets that state as its object value,
            // so the data source receives a number. If the value object is the same as before, the
            // data source is not called.
            if (cell->state() != stateBefore)
                cell->setObjectValue(QONumber::numberWithInteger(cell->state()));
            if (cell->objectValue() != before.get() && fImpl->answers.setValue) {
                QOStrong<QOObject> s = fDataSource.lock();
                if (auto* p = qo_protocol_cast<QOTableViewDataSource>(s.get()))
                    p->tableView_setObjectValue_forTableColumn_row(this, cell->objectValue(),
                                                                   _columnAtIndex(column), row);
            }
            setNeedsDisplayInRect(rectOfRow(row));
            return;
        }
    }

    // Two snapshots with different uses: `before` stays fixed for the final notice, while `base`
    // is what drag-selection builds on and changes with the kind of click.
    QOStrong<QOIndexSet> before = fSelectedRows;
    QOStrong<QOIndexSet> base = fSelectedRows;
    QOInteger anchor = row;
    bool toggle = false;
    bool deferSingle = false;
    bool extending = false;
    QOIndexSet* proposal = nullptr;
    if (row < 0) {
        // A plain click outside the rows proposes an empty selection if that is allowed. Otherwise
        // the current selection is proposed, which normally ends as no change.
        proposal =
            (fAllowsEmptySelection && !command && !shift) ? QOIndexSet::indexSet() : fSelectedRows.get();
    } else if (command && isRowSelected(row) &&
               (fAllowsMultipleSelection ? (fAllowsEmptySelection || fSelectedRows->count() > 1)
                                         : fAllowsEmptySelection)) {
        // A Command-click takes a selected row out through deselectRow, which a subclass may
        // refuse; the base applies it as the user's change.
        fImpl->commandClickDeselect = true;
        // The flag is up for just this call, so deselectRow called from elsewhere keeps its
        // unfiltered behaviour.
        deselectRow(row);
        fImpl->commandClickDeselect = false;
        // Read again because the row may or may not have gone, depending on the subclass and the
        // filters.
        base = fSelectedRows;
        toggle = fAllowsMultipleSelection;
    } else if (command && fAllowsMultipleSelection) {
        // A selected row gets here only if it is the last one and an empty selection is not
        // allowed, since the branch above takes the other cases. Removing it proposes an empty
        // set, which _applyUserSelection turns down unless the proposal filter adds rows.
        QOMutableIndexSet* next = MutableCopy(fSelectedRows);
        if (next->containsIndex(static_cast<QOUInteger>(row)))
            next->removeIndex(static_cast<QOUInteger>(row));
        else
            next->addIndex(static_cast<QOUInteger>(row));
        proposal = next;
        toggle = true;
    } else if (shift && fAllowsMultipleSelection && fSelectedRows->count() > 0) {
        // Without an anchor yet, the span runs from the first selected row.
        anchor =
            fImpl->anchorRow >= 0 ? fImpl->anchorRow : static_cast<QOInteger>(fSelectedRows->firstIndex());
        // The span from the anchor replaces the last one; the rows selected beside it stay.
        if (QOIndexSet* beside = fImpl->spanBaseFor(fSelectedRows)) base = beside;
        proposal = _dragSelection(base, anchor, row, false);
        extending = true;
    } else if (isRowSelected(row) && fSelectedRows->count() > 1 && clicks < 2) {
        // The rows stay selected for a drag; a plain click makes the row the selection on mouse-up.
        deferSingle = true;
    } else {
        proposal = QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row));
        base = QOIndexSet::indexSet();
    }
    // Without Shift or a multiple-selection Command, a drag selects its own span and nothing else,
    // so the base is emptied here, also for the deferred case.
    if (!shift && !(command && fAllowsMultipleSelection)) base = QOIndexSet::indexSet();
    if (proposal) _applyUserSelection(proposal, true);
    // Shift leaves an existing anchor alone, so successive Shift-clicks pivot on the same row.
    if (row >= 0 && (!shift || fImpl->anchorRow < 0)) fImpl->anchorRow = anchor;
    if (row >= 0) fImpl->cursorRow = row;

    bool dragged = false;
    bool dragStarted = false;
    // Lets the loop tell a session begun during this gesture from one that was already current.
    QODraggingSession* const sessionBefore = QODraggingSession::_current();
    for (;;) {
        QOEvent* next = NextTrackingEvent(this, QOEventMaskLeftMouseUp | QOEventMaskLeftMouseDragged);
        if (!next || next->type() == QOEventTypeLeftMouseUp) break;
        QOPoint p = LocationInView(next, this);
        const double dx = p.x - start.x, dy = p.y - start.y;
        // Movement of (2, 2) measures about 2.83 and is ignored; (3, 0) reaches 3 and starts the
        // drag. After that the test is skipped, so moving back close to the start does not turn
        // the gesture into a click again.
        if (!dragged && std::hypot(dx, dy) < kDragThreshold) continue;
        _mouseDraggedInTrackingLoop(next);
        if (!dragged) {
            dragged = true;
            // A drag on a row may drag the rows instead of selecting.
            if (row >= 0 && _dataSourceWritesRows() &&
                (fVerticalMotionCanBeginDrag || std::fabs(dx) > std::fabs(dy))) {
                // Pressing a selected row carries the entire selection; pressing an unselected one
                // carries that row alone.
                QOIndexSet* rows = isRowSelected(row)
                                       ? fSelectedRows.get()
                                       : QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row));
                if (canDragRowsWithIndexes_atPoint(rows, start)) {
                    // An unselected row is selected before it is dragged, which runs the filters;
                    // the record below therefore asks isRowSelected again to see whether they
                    // accepted it.
                    if (!isRowSelected(row)) _applyUserSelection(rows, true);
                    // Replaces the record of the previous drag. The session callbacks match on the
                    // session stored in it, so late calls from an older session are ignored.
                    fLastDrag = std::make_unique<QOTableViewDragRecord>();
                    // A row the delegate keeps out of the selection (a group row) drags alone.
                    fLastDrag->rows = QOStrong<QOIndexSet>::Adopt(
                        (new QOIndexSet)->initWithIndexSet(isRowSelected(row) ? fSelectedRows.get() : rows));
                    fLastDrag->point = start;
                    fLastDrag->event = down;
                    dragStarted = true;
                    deferSingle = false;
                    // Even if this answers false, dragStarted stays set: the rest of the gesture
                    // neither selects rows nor sends the action.
                    fLastDrag->began = _dragWillBeginWithRecord(*fLastDrag);
                    if (fLastDrag->began && SessionRunner()) {
                        // An installed runner takes over the drag completely and gets the record
                        // instead of a session begun by the table.
                        SessionRunner()(this, *fLastDrag);
                    } else if (fLastDrag->began) {
                        // Unless the data source began a session of its own, the table runs the
                        // drag over the pasteboard the data source wrote.
                        QODraggingSession* own = QODraggingSession::_current();
                        if (!own || own == sessionBefore || own->isEnded()) _beginDraggingSessionForRecord(*fLastDrag);
                    }
                    // A dragging session the data source began takes the rest of the gesture.
                    if (QODraggingSession* session = QODraggingSession::_current();
                        fLastDrag->began && !SessionRunner() && session && !session->isEnded() &&
                        !session->_isRunByBackend()) {
                        QOStrong<QODraggingSession> keep(session);
                        session->_trackUntilEnded();
                        break;
                    }
                }
            }
        }
        // A dragging session begun from here runs on the rest of the gesture, mouse-up included.
        if (QODraggingSession* session = QODraggingSession::_current();
            session && session != sessionBefore && !session->_isRunByBackend()) {
            QOStrong<QODraggingSession> keepSession(session);
            dragged = dragStarted = true;
            // Tracking consumes the remaining events, mouse-up too, so the loop must be left here;
            // waiting for another event would miss the end of the gesture.
            session->_trackUntilEnded();
            break;
        }
        // A session the window backend runs has the pointer until the drop, mouse-up included
        // (the window never sees it): the gesture ends here.
        if (QODraggingSession* session = QODraggingSession::_current();
            dragStarted && session && session->_isRunByBackend())
            break;
        if (dragStarted) continue; // the rest of the gesture belongs to the drag
        if (row < 0 && !fAllowsMultipleSelection) continue;
        // The x is pulled inside the bounds so a pointer beside the table still counts for the row
        // at its height: with a width of 200, x = 250 is looked up as 199.
        QOInteger over = rowAtPoint({std::clamp(p.x, 0.0, std::max(0.0, bounds().size.width - 1)), p.y});
        // Above the first row means row 0, and other points outside the rows mean the last one. An
        // empty table gives -1 here and the event is skipped.
        if (over < 0) over = p.y < 0 ? 0 : fNumberOfRows - 1;
        if (over < 0) continue;
        // A drag that began outside the rows is anchored on the first row it reaches.
        if (anchor < 0) anchor = over;
        deferSingle = false;
        QOIndexSet* proposed = fAllowsMultipleSelection
                                   ? _dragSelection(base, anchor, over, toggle)
                                   : QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(over));
        _applyUserSelection(proposed, true);
        fImpl->cursorRow = over;
        // Drag-selection past the visible rows scrolls.
        QORect visible = fImpl->tilingRect();
        if (!QORectIsEmpty(visible) && (p.y < visible.origin.y || p.y >= QORectGetMaxY(visible)))
            scrollRowToVisible(over);
    }
    if (deferSingle && !dragged)
        _applyUserSelection(QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)), true);
    // Compared with the selection at the press, so the interim changes of a long drag come down to
    // one did-change notice, or none if the selection ended where it began.
    _postSelectionDidChangeIfDifferent(before);
    // A drag of rows sends neither the action nor the double action, and does not begin an edit.
    if (dragStarted) return;
    if (extending)
        fImpl->noteSpan(base, fSelectedRows);
    else if (row >= 0 && fImpl->anchorRow >= 0 && fImpl->cursorRow >= 0) {
        // Splits the outcome into the anchored span and the rows beside it, which is the base the
        // next Shift-click or Shift-arrow needs. With {1, 5} selected and anchor and cursor at 5,
        // the noted base is {1}.
        QOMutableIndexSet* beside = MutableCopy(fSelectedRows);
        beside->removeIndexes(Range(fImpl->anchorRow, fImpl->cursorRow));
        fImpl->noteSpan(beside, fSelectedRows);
    }

    if (clicks >= 2 && row >= 0) {
        // The double action wins over editing. If there is none and the cell cannot be edited, a
        // double-click sends the ordinary action.
        if (fDoubleAction) {
            sendAction_to(fDoubleAction, target());
            return;
        }
        QOTableColumn* tc = _columnAtIndex(column);
        if (tc && tc->isEditable() && _shouldEditColumn_row(tc, row)) {
            editColumn_row_withEvent_select(column, row, event, true);
            return;
        }
    }
    if (action()) sendAction_to(action(), target());
}

// Records the row and column under the pointer before the menu is built, so that code filling the
// menu can read them. The selection is not changed.
QOMenu* QOTableView::menuForEvent(QOEvent* event) {
    if (event) {
        QOPoint p = LocationInView(event, this);
        fClickedRow = rowAtPoint(p);
        fClickedColumn = columnAtPoint(p);
    }
    return QOControl::menuForEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Keys and type-select

void QOTableView::keyDown(QOEvent* event) {
    // Shift picks the extending variant of the vertical arrows. Left and right go on to the later
    // handlers only if _handleHorizontalArrow declines them, and a key nobody takes reaches
    // QOControl.
    if (!event) return;
    QOString* chars = event->charactersIgnoringModifiers();
    const char16_t c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    const QOEventModifierFlags flags = event->modifierFlags();
    const bool shift = flags & kShift;
    const bool command = flags & kCommand;
    const bool control = flags & kControl;
    switch (c) {
    case QOUpArrowFunctionKey:
        return shift ? moveUpAndModifySelection(nullptr) : moveUp(nullptr);
    case QODownArrowFunctionKey:
        return shift ? moveDownAndModifySelection(nullptr) : moveDown(nullptr);
    case QOPageUpFunctionKey:
        return scrollPageUp(nullptr);
    case QOPageDownFunctionKey:
        return scrollPageDown(nullptr);
    case QOHomeFunctionKey:
        return scrollToBeginningOfDocument(nullptr);
    case QOEndFunctionKey:
        return scrollToEndOfDocument(nullptr);
    case QOLeftArrowFunctionKey:
    case QORightArrowFunctionKey:
        if (_handleHorizontalArrow(event, c == QORightArrowFunctionKey)) return;
        break;
    default:
        break;
    }
    // Tested before type-select. With Command or Control held, type-select is skipped, so other
    // shortcuts go on to the superclass.
    if (command && (c == u'a' || c == u'A')) return selectAll(nullptr);
    if (fAllowsTypeSelect && !command && !control && !IsNavigationKey(c) &&
        _typeSelectInterpretKeyEvent(event))
        return;
    QOControl::keyDown(event);
}

// Reports the typed text while it still counts. It checks the same time limit as
// _typeSelectInterpretKeyEvent but clears nothing; the stale text goes away at the next typed key.
QOString* QOTableView::_typeSelectBuffer() const {
    if (QOClockNow() - fImpl->lastTypedKey > 2 * QOEvent::keyRepeatDelay()) return QOString::emptyString();
    return QOString::stringWithCharacters(fImpl->typed.data(), fImpl->typed.size());
}

// Returns true when the key was used up by type-select, even if no row matched, so that keyDown
// does not pass it on. False means the text is not typable or the delegate declined it.
bool QOTableView::_typeSelectInterpretKeyEvent(QOEvent* event) {
    if (!event) return false;
    QOString* chars = event->characters();
    if (!IsTypedText(chars)) return false;
    const QOTimeInterval now = QOClockNow();
    // A pause longer than twice the key repeat delay starts a new search: with a delay of 0.5
    // seconds, keys more than 1 second apart do not join up.
    if (now - fImpl->lastTypedKey > 2 * QOEvent::keyRepeatDelay()) fImpl->typed.clear();
    QOString* current = fImpl->typed.empty()
                            ? nullptr
                            : QOString::stringWithCharacters(fImpl->typed.data(), fImpl->typed.size());
    // Asked before the new characters are appended: the delegate sees the text typed so far, or
    // null at the start of a search. A refused key leaves both the buffer and its time stamp
    // alone.
    if (!_shouldTypeSelectForEvent_withString(event, current)) return false;
    fImpl->typed.append(chars->view());
    fImpl->lastTypedKey = now;
    const QOInteger n = fNumberOfRows;
    if (n <= 0) return true;
    QOTableColumn* column = nullptr;
    // Matching uses the first visible column. If the columns are all hidden, null is passed on to
    // _typeSelectStringForColumn_row.
    for (const QOStrong<QOTableColumn>& c : fColumns)
        if (!c->isHidden()) {
            column = c;
            break;
        }
    // The search starts on the selected row itself, so typing "a" and then "ab" can stay on a row
    // that matches both. It wraps round: 5 rows with a start of 3 are tried as 3, 4, 0, 1, 2.
    QOInteger start = fSelectedRows->count() ? static_cast<QOInteger>(fSelectedRows->firstIndex()) : 0;
    for (QOInteger i = 0; i < n; i++) {
        QOInteger r = (start + i) % n;
        if (fHiddenRows->containsIndex(static_cast<QOUInteger>(r))) continue;
        if (!StartsWith(_typeSelectStringForColumn_row(column, r), fImpl->typed)) continue;
        QOStrong<QOIndexSet> before = fSelectedRows;
        if (_applyUserSelection(QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(r)), false)) {
            fImpl->anchorRow = fImpl->cursorRow = r;
            // The row found stands alone, so a later Shift-click has no rows beside the span to
            // keep.
            fImpl->noteSpan(QOIndexSet::indexSet(), fSelectedRows);
            _postSelectionDidChangeIfDifferent(before);
        }
        // Outside the test above: a match already selected, or one the filters refused, is still
        // scrolled into view.
        scrollRowToVisible(r);
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Editing

void QOTableView::editColumn_row_withEvent_select(QOInteger column, QOInteger row, QOEvent*, bool select) {
    if (row < 0 || row >= fNumberOfRows || !_columnAtIndex(column)) {
        QOLogError(Log(), "editColumn:row: column " + Text(column) + ", row " + Text(row) +
                              " is not a cell of the table; nothing is edited");
        return;
    }
    // Ends an edit in progress before the new cell is recorded; afterwards abortEditing would
    // clear the new position.
    if (fEditedRow >= 0) abortEditing();
    fEditedRow = row;
    fEditedColumn = column;
    scrollRowToVisible(row);
    // For a cell-based table this method records the cell and scrolls to it, and does no more.
    if (!isViewBased()) return;
    // The row was scrolled into view first, and the view is made if need be, so that there is a
    // field to focus. A cell view without a text field ends the method with the cell still
    // recorded.
    auto* cellView = QOAsKind<QOTableCellView>(viewAtColumn_row_makeIfNecessary(column, row, true));
    QOControl* field = cellView ? cellView->_textFieldControl() : nullptr;
    if (!field || !window() || !field->acceptsFirstResponder()) return;
    window()->makeFirstResponder(field);
    // Inside a click the field takes the keyboard without its editor (a click of its own starts
    // that): the table starts it, the whole text selected or the insertion point at its end.
    auto* text = QOAsKind<QOTextField>(field);
    // An editor that is already there means taking the keyboard started the edit, and its
    // selection is left alone.
    if (!text || text->currentEditor()) return;
    text->selectText(nullptr);
    if (QOTextView* editor = text->currentEditor(); editor && !select)
        editor->setSelectedRange({editor->string()->length(), 0});
}

// Returns false if no cell was recorded as edited, true otherwise, even when there was no keyboard
// focus to take back.
bool QOTableView::abortEditing() {
    if (fEditedRow < 0) return false;
    QOStrong<QOTableView> keep(this);
    // Cleared before any outside code runs: ending the field's edit can call back into the table,
    // and a nested abortEditing then returns at once.
    fEditedRow = -1;
    fEditedColumn = -1;
    QOWindow* w = window();
    auto* responder = w ? QOAsKind<QOView>(w->firstResponder()) : nullptr;
    // Focus that lies outside the table, or on the table itself, is left where it is.
    if (!responder || responder == this || !responder->isDescendantOf(this)) return true;
    // The field being edited lets its text go unread, and its delegate hears the edit cancelled,
    // before the table takes the keyboard back.
    if (auto* editor = QOAsKind<QOTextView>(responder); editor && editor->isFieldEditor())
        if (auto* field = QOAsKind<QOTextField>(editor->_delegateObject());
            field && field->isDescendantOf(this))
            field->abortEditing();
    w->makeFirstResponder(this);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drags from rows

QOTableView::DraggingSessionRunner& QOTableView::SessionRunner() {
    // One runner shared by all tables, created on first use. While it is empty, rows are dragged
    // through QODraggingSession.
    static DraggingSessionRunner sRunner;
    return sRunner;
}

void QOTableView::_setDraggingSessionRunner(DraggingSessionRunner runner) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    SessionRunner() = std::move(runner);
}

// The base lets the drag begin; an override that returns false stops it before a runner or session
// is used.
bool QOTableView::_dragWillBeginWithRecord(QOTableViewDragRecord&) {
    return true;
}

// Without an override there is no pasteboard, and _beginDraggingSessionForRecord then begins no
// session.
QOPasteboard* QOTableView::_dragPasteboardForRecord(const QOTableViewDragRecord&) {
    return nullptr;
}

// Starts the table's own session for a row drag. The data source has already written the
// pasteboard, so the one dragging item has no writer and carries just the picture.
void QOTableView::_beginDraggingSessionForRecord(QOTableViewDragRecord& record) {
    QOPasteboard* pasteboard = _dragPasteboardForRecord(record);
    if (!pasteboard || !record.rows || record.rows->count() == 0) return;
    // One item: the picture of the dragged rows where they are.
    QOPoint offset{};
    QOImage* image = dragImageForRowsWithIndexes_tableColumns_event_offset(record.rows.get(), nullptr,
                                                                           record.event.get(), &offset);
    auto item = QOStrong<QODraggingItem>::Adopt((new QODraggingItem)->initWithPasteboardWriter(nullptr));
    // The image offset is measured from the press, so adding the press point restores the rows'
    // place. For rows at (0, 40) and a press at (30, 55) the offset is (-30, -15) and the frame
    // starts at (0, 40). Without an image the frame has zero size.
    QORect frame = {{record.point.x + offset.x, record.point.y + offset.y}, QOZeroSize};
    if (image) frame.size = image->size();
    item->setDraggingFrame_contents(frame, image);
    QODraggingSession* session = QODraggingSession::_beginOnView_pasteboard(
        this, QOArray::arrayWithObjects({item.get()}), pasteboard, record.event.get(), this);
    // Stored so that the moved and ended callbacks can tell this drag's session from others; they
    // lock it on each use.
    record.session.set(session);
}

QODragOperation QOTableView::draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession*,
                                                                                   QODraggingContext context) {
    return draggingSourceOperationMaskForLocal(context == QODraggingContextWithinApplication);
}

void QOTableView::draggingSession_movedToPoint(QODraggingSession* session, QOPoint screenPoint) {
    if (fLastDrag && session && fLastDrag->session.lock().get() == session) _draggingSessionMovedTo(screenPoint);
}

// Passes the end on with whether the user cancelled, provided the session is the one in the latest
// record. An override of _draggingSessionEndedAt_operation should call the base, which marks the
// record ended.
void QOTableView::draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint screenPoint,
                                                         QODragOperation operation) {
    if (fLastDrag && session && fLastDrag->session.lock().get() == session)
        _draggingSessionEndedAt_operation(screenPoint, operation, session->_wasCancelledByUser());
}

void QOTableView::_draggingSessionMovedTo(QOPoint) {}

void QOTableView::_draggingSessionEndedAt_operation(QOPoint, QODragOperation, bool) {
    if (fLastDrag && fLastDrag->began) fLastDrag->ended = true;
}

// The base looks at the rows and the data source and ignores the point; mouseDown asks this before
// it selects or records anything for the drag.
bool QOTableView::canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint) {
    return rows && rows->count() > 0 && _dataSourceWritesRows();
}

void QOTableView::setDraggingSourceOperationMask_forLocal(QODragOperation mask, bool isLocal) {
    (isLocal ? fLocalDragMask : fNonLocalDragMask) = mask;
}

QODragOperation QOTableView::draggingSourceOperationMaskForLocal(bool isLocal) const {
    return isLocal ? fLocalDragMask : fNonLocalDragMask;
}

// Draws the union of the row rectangles into a bitmap, so rows lying between two dragged ones
// appear in the picture too. Returns null, leaving `offset` untouched, for no rows, an empty area
// or a failed bitmap.
QOImage* QOTableView::dragImageForRowsWithIndexes_tableColumns_event_offset(QOIndexSet* rows, QOArray*,
                                                                            QOEvent* event, QOPoint* offset) {
    if (!rows || rows->count() == 0) return nullptr;
    QORect area = QOZeroRect;
    for (QOUInteger r : *rows)
        if (static_cast<QOInteger>(r) < fNumberOfRows)
            area = QOUnionRect(area, rectOfRow(static_cast<QOInteger>(r)));
    if (QORectIsEmpty(area)) return nullptr;
    // Pending layout is settled first, so the capture shows the rows at their current positions.
    _tileIfNeeded();
    QOBitmapImageRep* rep = bitmapImageRepForCachingDisplayInRect(area);
    if (!rep) return nullptr;
    cacheDisplayInRect_toBitmapImageRep(area, rep);
    auto* image = static_cast<QOImage*>((new QOImage)->initWithSize(area.size)->autorelease());
    image->addRepresentation(rep);
    // The distance from the pointer to the picture's origin; without an event the origin itself is
    // the reference and the offset is zero.
    if (offset) {
        QOPoint p = event ? LocationInView(event, this) : area.origin;
        *offset = {area.origin.x - p.x, area.origin.y - p.y};
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Drops

void QOTableView::_proposeDropAtPoint(QOPoint point, QOInteger* row, QOTableViewDropOperation* operation) {
    // Turns a point into a drop target by its height within the row. For a row at y 40, height 20:
    // y 43 gives 0.15 and drops above the row, y 50 gives 0.5 and drops on it, y 56 gives 0.8 and
    // drops above the next row. Points above the rows target row 0, and points below them the end.
    const QOInteger n = fNumberOfRows;
    QOInteger r =
        point.y < 0 ? 0
                    : rowAtPoint({std::clamp(point.x, 0.0, std::max(0.0, bounds().size.width - 1)), point.y});
    if (n == 0 || r < 0) {
        *row = point.y < 0 ? 0 : n;
        *operation = QOTableViewDropAbove;
        return;
    }
    QORect rect = rectOfRow(r);
    // The divisor is at least 1, so a row of zero height does not divide by zero.
    const double within = (point.y - rect.origin.y) / std::max(1.0, rect.size.height);
    bool onContent = true;
    // In this mode a row takes a drop on itself only over its content. Elsewhere the middle band
    // disappears and the row splits at half its height: 0.4 goes above the row and 0.6 above the
    // next.
    if (_onlyAcceptRowDropOnContent()) {
        onContent = false;
        QOInteger c = columnAtPoint(point);
        if (QOView* cell = viewAtColumn_row_makeIfNecessary(c, r, false); cell && cell->superview()) {
            QOPoint inRow = cell->superview()->convertPoint_fromView(point, this);
            QOView* hit = cell->hitTest(inRow);
            // Hitting the cell view's own background does not count; the point must be over one of
            // its subviews.
            onContent = hit && hit != cell;
        } else if (!isViewBased() && c >= 0) {
            onContent = QOPointInRect(point, frameOfCellAtColumn_row(c, r));
        }
    }
    if (within < 0.25 || (!onContent && within < 0.5)) {
        *row = r;
        *operation = QOTableViewDropAbove;
    } else if (within > 0.75 || !onContent) {
        *row = r + 1;
        *operation = QOTableViewDropAbove;
    } else {
        *row = r;
        *operation = QOTableViewDropOn;
    }
}

// Lets the drop target be changed, for instance while the drop is being validated. With 5 rows,
// "above" accepts up to 5, the place after the last row, while "on" stops at 4; -1 is accepted for
// either. A bad row is logged and the previous target stands.
void QOTableView::setDropRow_dropOperation(QOInteger row, QOTableViewDropOperation operation) {
    if (row < -1 || row > fNumberOfRows || (operation == QOTableViewDropOn && row == fNumberOfRows)) {
        QOLogError(Log(), "setDropRow:dropOperation: row " + Text(row) + " is not a drop target of the " +
                              Text(fNumberOfRows) + " rows; the drop target stays");
        return;
    }
    fDropRow = row;
    fDropOperation = operation;
}

// Takes away each form of feedback, whichever style showed it: the gap, the destination view and
// the marks on row views. The drop row is left alone, so callers can clear the old feedback and
// then show the new.
void QOTableView::_clearDropFeedback() {
    const QOInteger oldGap = fGapRow;
    fGapRow = -1;
    if (fDestinationView) {
        fDestinationView->removeFromSuperview();
        fDestinationView.reset();
    }
    for (auto& [row, entry] : fImpl->rows)
        if (entry.view->isTargetForDropOperation()) entry.view->setTargetForDropOperation(false);
    // The layout is redone just when a gap was open; otherwise the rows have not moved and a
    // redraw is enough.
    if (oldGap >= 0) {
        fImpl->needsTile = true;
        fImpl->tile();
    }
    setNeedsDisplay(true);
}

QODragOperation QOTableView::draggingEntered(QODraggingInfo* info) {
    fDropActive = true;
    return draggingUpdated(info);
}

// Runs for each movement of the drag: propose a target, have it validated, then rebuild the
// feedback from scratch.
QODragOperation QOTableView::draggingUpdated(QODraggingInfo* info) {
    if (!info) return QODragOperationNone;
    QOStrong<QOTableView> keep(this);
    fDropActive = true;
    QOPoint p = convertPoint_fromView(info->draggingLocation(), nullptr);
    QOInteger row = -1;
    QOTableViewDropOperation operation = QOTableViewDropOn;
    _proposeDropAtPoint(p, &row, &operation);
    // The proposal is stored before validation so that setDropRow_dropOperation, called from
    // inside it, can override it. The feedback and the final drop read these fields, not the local
    // values.
    fDropRow = row;
    fDropOperation = operation;
    QODragOperation result = _validateDrop_row_operation(info, row, operation);
    _clearDropFeedback();
    if (result == QODragOperationNone) {
        fDropRow = -1;
        return result;
    }
    addDropFeedbackViews();
    return result;
}

void QOTableView::draggingExited(QODraggingInfo*) {
    fDropActive = false;
    _clearDropFeedback();
    fDropRow = -1;
}

bool QOTableView::performDragOperation(QODraggingInfo* info) {
    QOStrong<QOTableView> keep(this);
    // The drop is taken before the state is reset, since it needs fDropRow and fDropOperation. A
    // drag that is no longer active is refused without asking the data source.
    const bool accepted = fDropActive && _acceptDrop_row_operation(info, fDropRow, fDropOperation);
    fDropActive = false;
    _clearDropFeedback();
    fDropRow = -1;
    return accepted;
}

void QOTableView::draggingEnded(QODraggingInfo*) {
    // After a drop or an exit the flag is down already and nothing is left to do; this covers a
    // drag that ends without either.
    if (!fDropActive) return;
    fDropActive = false;
    _clearDropFeedback();
    fDropRow = -1;
}

void QOTableView::updateDraggingItemsForDrag(QODraggingInfo*) {}

// Shows the current target in the chosen style and expects _clearDropFeedback to have run. A drop
// on a row marks its row view whatever the style, short of none; between rows the table opens a
// gap or adds a line.
void QOTableView::addDropFeedbackViews() {
    const bool gap = fFeedbackStyle == QOTableViewDraggingDestinationFeedbackStyleGap;
    if (fFeedbackStyle == QOTableViewDraggingDestinationFeedbackStyleNone) return;
    if (fDropOperation == QOTableViewDropOn) {
        if (fDropRow >= 0) {
            // A row without a view is not given one for this; there is nothing visible to mark.
            if (QOTableRowView* view = rowViewAtRow_makeIfNecessary(fDropRow, false))
                view->setTargetForDropOperation(true);
        }
        setNeedsDisplay(true);
        return;
    }
    if (gap) {
        // The layout is redone at once, not scheduled, and _clearDropFeedback resets the row and
        // lays out again.
        fGapRow = fDropRow;
        fImpl->needsTile = true;
        fImpl->tile();
        return;
    }
    QOIndexSet* rows = fDropRow >= 0 ? QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(fDropRow))
                                     : QOIndexSet::indexSet();
    _addDraggingDestinationViewForRowIndexes_draggingStyle(rows, 1);
}

namespace {
// The view that shows where a drop goes: a line between rows (style 1) or a highlight over rows.
class QOTableDropDestinationView final : public QOView {
    QO_CLASS(QOTableDropDestinationView, QOView)
public:
    // Set by the table before the view is displayed. A style of 1 fills the bounds as a bar with
    // round ends; other values stroke an outline inset by 1.
    QOInteger fStyle = 0;
    bool isFlipped() const override { return true; }
    void drawRect(QORect) override {
        QORect b = bounds();
        if (fStyle == 1)
            QOControlSupport::FillRoundedRect(b, b.size.height / 2, QOColor::controlAccentColor());
        else
            QOControlSupport::StrokeRoundedRect(QOInsetRect(b, 1, 1), 3, 2, QOColor::controlAccentColor());
    }

protected:
    ~QOTableDropDestinationView() override = default;
};
} // namespace

QO_DEFINE_CLASS(QOTableDropDestinationView, QOView)
QO_END_CLASS

QOView* QOTableView::_addDraggingDestinationViewForRowIndexes_draggingStyle(QOIndexSet* rows,
                                                                            QOInteger style) {
    // One view is reused while the drop target stays in place; _clearDropFeedback lets it go, and
    // the next call creates it anew.
    if (!fDestinationView) {
        auto* view = new QOTableDropDestinationView;
        view->initWithFrame(QOZeroRect);
        fDestinationView = QOStrong<QOView>::Adopt(view);
    }
    // The cast relies on fDestinationView being created nowhere but in the lines above; another
    // class stored there would make this write invalid.
    static_cast<QOTableDropDestinationView*>(fDestinationView.get())->fStyle = style;
    if (fDestinationView->superview() != this) addSubview(fDestinationView);
    prepareDraggingDestinationView_forRowIndexes_draggingStyle(fDestinationView, rows, style);
    fDestinationView->setNeedsDisplay(true);
    return fDestinationView.get();
}

// Positions the destination view. The line style goes by fDropRow and disregards `rows`; the
// highlight style covers the union of `rows`, then falls back to the visible area and at last to
// the bounds when that is empty.
void QOTableView::prepareDraggingDestinationView_forRowIndexes_draggingStyle(QOView* view, QOIndexSet* rows,
                                                                             QOInteger style) {
    if (!view) return;
    const double width = bounds().size.width;
    if (style == 1) {
        // A line at the top of the drop row (at the bottom of the last row past the end).
        double y =
            fDropRow >= 0 && fDropRow < fNumberOfRows ? rectOfRow(fDropRow).origin.y : fImpl->totalHeight();
        // The 2-point line straddles the row edge: a row top of 40 gives y 39 to 41. For row 0 the
        // y is held at 0, so the line is not cut off at the top.
        view->setFrame({{0, std::max(0.0, y - 1)}, {width, 2}});
        return;
    }
    QORect area = QOZeroRect;
    if (rows)
        for (QOUInteger r : *rows)
            area = QOUnionRect(area, rectOfRow(static_cast<QOInteger>(r)));
    if (QORectIsEmpty(area)) area = fImpl->tilingRect();
    if (QORectIsEmpty(area)) area = bounds();
    view->setFrame(area);
}

void QOTableView::_drawDropHighlightOutlineForRow(QOInteger row) {
    // A negative row stands for the table as a whole, shown as an outline round its visible area.
    QORect r = row >= 0 ? rectOfRow(row) : fImpl->tilingRect();
    if (QORectIsEmpty(r)) r = bounds();
    QOControlSupport::StrokeRoundedRect(QOInsetRect(r, 1, 1), 3, 2, QOColor::controlAccentColor());
}

// ---------------------------------------------------------------------------------------------
// Sorting by the header

void QOTableView::_clickedHeaderOfColumn(QOInteger column) {
    // A click makes the column the primary sort key. With [name, size] sorted, clicking size gives
    // [size, name]; clicking size again reverses it and keeps name second. A column without a
    // prototype leaves the sorting alone, but the click is still reported.
    QOTableColumn* tc = _columnAtIndex(column);
    if (!tc) return;
    // Changing the descriptors may run code that removes columns, and the column is still needed
    // for the report at the end.
    QOStrong<QOTableColumn> keep(tc);
    if (QOSortDescriptor* prototype = tc->sortDescriptorPrototype()) {
        QOArray* current = sortDescriptors();
        QOMutableArray* next = QOMutableArray::mutableArray();
        auto sameKey = [](QOSortDescriptor* a, QOSortDescriptor* b) {
            // Descriptors without a key count as the same only if both lack one.
            if (!a->key() || !b->key()) return a->key() == b->key();
            return a->key()->isEqualToString(b->key());
        };
        auto* first = current->count() ? QOAsKind<QOSortDescriptor>(current->objectAtIndex(0)) : nullptr;
        if (first && sameKey(first, prototype))
            next->addObject(first->reversedSortDescriptor());
        else
            next->addObject(prototype);
        for (QOUInteger i = 0; i < current->count(); i++) {
            auto* d = QOAsKind<QOSortDescriptor>(current->objectAtIndex(i));
            // Older entries for the clicked key are dropped, so a key appears once, at the front.
            if (d && !sameKey(d, prototype)) next->addObject(d);
        }
        setSortDescriptors(next);
    }
    _didClickTableColumn(tc);
}

void QOTableView::_sizeColumnToFit(QOInteger column) {
    QOTableColumn* tc = _columnAtIndex(column);
    if (!tc) return;
    QOStrong<QOTableColumn> keep(tc);
    // Stays false if nobody supplied a width; the column then sizes itself.
    bool answered = false;
    const double width = _sizeToFitWidthOfColumn(column, &answered);
    if (answered)
        tc->setWidth(width);
    else
        tc->sizeToFit();
}

// ---------------------------------------------------------------------------------------------
// Hooks

void QOTableView::_setNeedsDisplayForColumn_draggedDelta(QOInteger column, double) {
    // Redraws the column's own area and the header; the drag distance is not used.
    setNeedsDisplayInRect(rectOfColumn(column));
    if (fHeaderView) fHeaderView->setNeedsDisplay(true);
}

// The selection colour depends on whether the window is key, so the row views and the cell-based
// drawing both have to be refreshed.
void QOTableView::_windowChangedKeyState() {
    QOControl::_windowChangedKeyState();
    fImpl->updateSelectionViews();
    setNeedsDisplay(true);
}

void QOTableView::viewWillStartLiveResize() {
    QOControl::viewWillStartLiveResize();
}

void QOTableView::viewDidEndLiveResize() {
    QOControl::viewDidEndLiveResize();
    // The layout is scheduled, not run inside the end of the resize.
    fImpl->needsTile = true;
    fImpl->scheduleTile();
}

QOString* QOTableView::_accessibilityRoleValue() const {
    return QOSTR("table");
}

// Selected rows is the one attribute handled; others are ignored without a report, while a value
// that is not an array is reported. Elements that are not row views of this table are skipped, so
// an array without usable rows clears the selection.
void QOTableView::accessibilitySetValue_forAttribute(QOObject* value, QOString* attribute) {
    if (!attribute || !attribute->isEqualToString(QOAccessibilitySelectedRowsAttribute)) return;
    auto* elements = QOAsKind<QOArray>(value);
    if (!elements) {
        QOAccessibilityReportBadArgument(this, attribute, value);
        return;
    }
    QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
    for (QOUInteger i = 0; i < elements->count(); i++) {
        auto* rowView = QOAsKind<QOTableRowView>(elements->objectAtIndex(i));
        const QOInteger row = rowView ? rowForView(rowView) : -1;
        if (row >= 0) rows->addIndex(static_cast<QOUInteger>(row));
    }
    // Counts as a programmatic change: the delegate's filters are not asked, but the did-change
    // notice is still posted.
    selectRowIndexes_byExtendingSelection(rows, false);
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool QOTableView::isOpaque() const {
    // An opaque view promises to cover its whole area, which holds only for a background colour
    // with full alpha. No colour means not opaque.
    return backgroundColor() && backgroundColor()->alphaComponent() >= 1;
}

// For the source-list style, wipes the selected rows back to transparent within the dirty area. It
// has to follow the background fill, which would otherwise cover the cleared parts again.
void QOTableView::_drawClearForSelectionArea(QORect dirtyRect) {
    if (fHighlightStyle != QOTableViewSelectionHighlightStyleSourceList || fSelectedRows->count() == 0)
        return;
    QOGraphicsContext* context = QOGraphicsContext::currentContext();
    if (!context || !context->GXContext()) return;
    const QORange rows = rowsInRect(dirtyRect);
    for (QOUInteger r = rows.location; r < QOMaxRange(rows); r++) {
        if (!fSelectedRows->containsIndex(r)) continue;
        QORect area = QOIntersectionRect(rectOfRow(static_cast<QOInteger>(r)), dirtyRect);
        if (QORectIsEmpty(area)) continue;
        GXContextClearRect(context->GXContext(), area);
    }
}

// Paints from back to front: background, clearing for source lists, then row stripes, selection
// and cells, grid lines, and the drop outline last. A view-based table leaves the stripes,
// selection and cells out, as its subviews show the rows.
void QOTableView::drawRect(QORect dirtyRect) {
    _tileIfNeeded();
    QOControlSupport::FillRoundedRect(dirtyRect, 0, backgroundColor());
    _drawClearForSelectionArea(dirtyRect);
    const bool viewBased = isViewBased();
    const QORange rows = rowsInRect(dirtyRect);
    const bool keyWindow = window() && window()->isKeyWindow();
    if (!viewBased) {
        // Null when stripes are off. With them on, even rows take the first colour and odd rows
        // the second, by row number, so the pattern does not shift as the table scrolls.
        QOArray* colours = fAlternatingRows ? QOColor::alternatingContentBackgroundColors() : nullptr;
        for (QOUInteger r = rows.location; r < QOMaxRange(rows); r++) {
            const auto row = static_cast<QOInteger>(r);
            QORect rect = rectOfRow(row);
            if (colours)
                QOControlSupport::FillRoundedRect(rect, 0,
                                                  static_cast<QOColor*>(colours->objectAtIndex(r % 2)));
            // Painted over the stripe and under the cells, so cell content stays readable on the
            // selection colour.
            if (isRowSelected(row) && fHighlightStyle != QOTableViewSelectionHighlightStyleNone)
                QOControlSupport::FillRoundedRect(
                    rect, 0,
                    keyWindow ? QOColor::selectedContentBackgroundColor()
                              : QOColor::unemphasizedSelectedContentBackgroundColor());
            for (QOInteger c = 0; c < numberOfColumns(); c++) {
                if (fColumns[static_cast<size_t>(c)]->isHidden()) continue;
                QORect cellFrame = frameOfCellAtColumn_row(c, row);
                if (!QOIntersectsRect(cellFrame, dirtyRect)) continue;
                if (QOCell* cell = preparedCellAtColumn_row(c, row))
                    cell->drawWithFrame_inView(cellFrame, this);
            }
        }
    }
    if (fGridStyleMask & QOTableViewSolidVerticalGridLineMask)
        for (QOInteger c = 0; c < numberOfColumns(); c++) {
            QORect col = rectOfColumn(c);
            if (col.size.width <= 0) continue;
            const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
            // The line sits on the trailing edge: the last point inside the column, or its left
            // edge when the layout runs right to left.
            double x = rtl ? col.origin.x : QORectGetMaxX(col) - 1;
            QOControlSupport::FillRoundedRect({{x, dirtyRect.origin.y}, {1, dirtyRect.size.height}}, 0,
                                              gridColor());
        }
    if (fGridStyleMask & (QOTableViewSolidHorizontalGridLineMask | QOTableViewDashedHorizontalGridLineMask))
        for (QOUInteger r = rows.location; r < QOMaxRange(rows); r++) {
            QORect rect = rectOfRow(static_cast<QOInteger>(r));
            QOControlSupport::FillRoundedRect(
                {{dirtyRect.origin.x, QORectGetMaxY(rect) - 1}, {dirtyRect.size.width, 1}}, 0, gridColor());
        }
    // In a view-based table the targeted row view carries its own mark, set in
    // addDropFeedbackViews, so the outline for a particular row is drawn here just for cell-based
    // tables.
    if (fDropActive && fDropOperation == QOTableViewDropOn && (fDropRow < 0 || !viewBased))
        _drawDropHighlightOutlineForRow(fDropRow);
}
