/*
 * Runs the text box in which a name is edited in place. The controller keeps text, selection,
 * limits and placement itself, so they can be set before a box exists, and setters such as
 * setMaxNumLines also pass them to an open one. startEditing builds the box from these values, at
 * once or after a delay; stopEditing takes it down. Calls about opening, completion and closing
 * are forwarded to a weakly held delegate. The table form adds a row and column, and the free
 * functions at the end create a controller for a cell, find a table's current one and keep it in
 * place while scrolling.
 */
#include "Shared/Tavin/RV_TShrinkToFitController.h"

#include "Operations/RV_TFileSystemOperation.h"
#include "Operations/TLaunch.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/FileNames.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/TTimer.h"
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"
#include "Shared/Tavin/TDisableScreenUpdates.h"
#include "Shared/Tavin/TGeometry.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Shared/UAnimation.h"

#include <algorithm>

namespace {

// Nodes of this kind flag open with the whole name selected and the full limit.
constexpr NodeKindFlags kNodeSelectsWholeName = static_cast<NodeKindFlags>(0x200000000000);

// The selection within a text of this length: nothing out of range is selected.
QORange ClampedSelection(QORange range, size_t length) {
    // The location is clamped first, then the length to what remains: {2, 10} in a text of 5
    // becomes {2, 3}, and {8, 2} becomes {5, 0}. Subtracting instead of adding location and length
    // avoids an overflow with huge ranges.
    const size_t location = std::min<size_t>(range.location, length);
    return QORange{location, std::min<size_t>(range.length, length - location)};
}

} // namespace

QO_DEFINE_PROTOCOL(TShrinkToFitDelegateProtocol,
                   {"shrinkToFitTextViewAboutToOpen",
                    "shrinkToFitTextViewEditingComplete:", "shrinkToFitTextViewAboutToClose"})

QO_DEFINE_CLASS(RV_TShrinkToFitController, QOObject)
QO_ADOPTS(QOWindowDelegate)
QO_METHOD(windowDidResignKey, "windowDidResignKey:")
QO_METHOD(startEditingViaDelayTimer, "startEditingViaDelayTimer")
QO_END_CLASS

RV_TShrinkToFitController::~RV_TShrinkToFitController() = default;

// These are the values a box opens with unless a setter or configureForNode changes them: at most
// 3 lines and 255 characters.
RV_TShrinkToFitController* RV_TShrinkToFitController::init() {
    _initialText = TString("");
    _selectionRange = QORange{0, 0};
    _maxNumLines = 3;
    _maxUniChars = 255;
    _alignment = 0;
    _baseWritingDirection = -1;
    return this;
}

RV_TShrinkToFitController* RV_TShrinkToFitController::initWithParentWindow_renameOp_delegate(
    QOWindow* window, RV_TRenameOperation* renameOp, TShrinkToFitDelegateProtocol* delegate) {
    // Runs before the arguments are stored, so the defaults cannot overwrite them.
    init();
    _parentWindow = window;
    _renameOp = renameOp;
    setDelegate(delegate);
    return this;
}

void RV_TShrinkToFitController::dealloc() {
    // The box reaches this controller through a weak link, which no longer answers now: an open
    // box closes its panel without telling anyone and without cancelling the rename.
    stopEditing(false);
    QOObject::dealloc();
}

TShrinkToFitDelegateProtocol* RV_TShrinkToFitController::delegate() const {
    // Null once the delegate is gone, as the link is weak: the controller does not keep its
    // delegate alive.
    return _weakDelegate.Lock();
}

void RV_TShrinkToFitController::setDelegate(TShrinkToFitDelegateProtocol* delegate) {
    _weakDelegate = TQOWeakPtr<TShrinkToFitDelegateProtocol>(delegate);
}

void RV_TShrinkToFitController::setText_selectionRange(const TString& text, QORange selection) {
    _initialText = text;
    // Stored as given, without clamping; the clamping is done against the text of a box whenever
    // the selection is applied to one.
    _selectionRange = selection;
    if (!_stfTextView) return;
    _stfTextView->setString(const_cast<QOString*>(static_cast<KFStringRef>(_initialText)));
    // Measured on the box's own string and not on the text passed in, because the box may have
    // refused that text and hold another.
    _stfTextView->setSelectedRange(ClampedSelection(_selectionRange, _stfTextView->string()->length()));
}

void RV_TShrinkToFitController::setMaxGlobalFrame_andGlobalBaseline(QORect frame, double baseline) {
    _maxGlobalFrame = frame;
    _srcGlobalBaseline = baseline;
    if (_stfTextView) _stfTextView->setMaxGlobalFrame_andGlobalBaseline(frame, baseline);
}

long RV_TShrinkToFitController::maxNumLines() const {
    // An open box is the authority for its line count; the stored value answers only while there
    // is none.
    return _stfTextView ? _stfTextView->maxNumLines() : _maxNumLines;
}

void RV_TShrinkToFitController::setMaxNumLines(long lines) {
    // Kept here as well as in the box, so that the next box opens with the same value.
    _maxNumLines = lines;
    if (_stfTextView) _stfTextView->setMaxNumLines(lines);
}

void RV_TShrinkToFitController::setMaxUniChars(uint64_t limit) {
    _maxUniChars = limit;
    if (_stfTextView) _stfTextView->setMaxUniChars(limit);
}

void RV_TShrinkToFitController::setAlignment(long alignment) {
    _alignment = alignment;
    if (_stfTextView) _stfTextView->setAlignment(static_cast<QOTextAlignment>(alignment));
}

void RV_TShrinkToFitController::setBaseWritingDirection(long direction) {
    _baseWritingDirection = direction;
    if (_stfTextView) _stfTextView->setBaseWritingDirection(static_cast<QOWritingDirection>(direction));
}

bool RV_TShrinkToFitController::textGrowsUpwards() const {
    // As with the line count, the open box's own state goes before the stored flag.
    return _stfTextView ? _stfTextView->textGrowsUpwards() : _textGrowsUpwards;
}

void RV_TShrinkToFitController::setTextGrowsUpwards(bool flag) {
    _textGrowsUpwards = flag;
    if (_stfTextView) _stfTextView->setTextGrowsUpwards(flag);
}

// With now false the start waits for the double-click time, and a stopEditing within that time
// cancels it. With now true the box opens before the call returns.
void RV_TShrinkToFitController::startEditing(bool now) {
    if (!now) {
        // A second delayed start keeps the first timer: it still fires and starts the editor.
        TQOWeakPtr<RV_TShrinkToFitController> weakSelf(this);
        _delayTimer = TTimer::ScheduledTimer(
            DoubleClickDuration(),
            [weakSelf] {
                if (TQORef<RV_TShrinkToFitController> self = weakSelf.LockRef())
                    self->startEditingViaDelayTimer();
            },
            false, nullptr);
        return;
    }
    // An open box is left alone, with whatever has been typed in it. This also makes a timer that
    // fires after an immediate start harmless.
    if (_stfTextView) return;
    // Lives until the function returns, so the box is configured and opened within one suspension
    // of screen updates.
    StDisableScreenUpdates disabler;
    _stfTextView = AdoptQORef((new RV_TShrinkToFitTextView)->init());
    RV_TShrinkToFitTextView* text = _stfTextView.get();
    text->setStfController(this);
    text->setParentWindow(_parentWindow.get());
    text->configureSTFWindow();
    text->setMaxGlobalFrame_andGlobalBaseline(_maxGlobalFrame, _srcGlobalBaseline);
    // Without a font of its own the controller leaves the box's font as it is.
    if (_font) text->setFont(_font.get());
    text->setTextGrowsUpwards(_textGrowsUpwards);
    // The limit has to be in the box before the text arrives below, since the text is checked
    // against it.
    text->setMaxUniChars(_maxUniChars);
    text->setMaxNumLines(_maxNumLines);
    text->setAlignment(static_cast<QOTextAlignment>(_alignment));
    text->setBaseWritingDirection(static_cast<QOWritingDirection>(_baseWritingDirection));
    // An initial text longer than the limit is refused by the box, which opens empty: the
    // selection is clamped to what the box holds.
    text->setString(const_cast<QOString*>(static_cast<KFStringRef>(_initialText)));
    text->setSelectedRange(ClampedSelection(_selectionRange, text->string()->length()));
    text->startEditing();
}

void RV_TShrinkToFitController::startEditingViaDelayTimer() {
    // No timer means that the start was cancelled or has already been carried out by an earlier
    // firing.
    if (!_delayTimer) return;
    // Cleared first, so that a later firing finds nothing to do.
    _delayTimer = nullptr;
    startEditing(true);
}

void RV_TShrinkToFitController::stopEditing(bool cancel) {
    // A start still waiting is cancelled even when there is no box yet.
    if (_delayTimer) {
        _delayTimer->invalidate();
        _delayTimer = nullptr;
    }
    if (!_stfTextView) return;
    // The member is emptied before the box is told to stop, while this local reference keeps the
    // box alive. Anything called back during the stop therefore finds isEditing false, and a
    // nested stopEditing returns early.
    TQORef<RV_TShrinkToFitTextView> text = _stfTextView;
    _stfTextView = nullptr;
    text->stopEditing(cancel);
}

bool RV_TShrinkToFitController::isEditing() const {
    return _stfTextView && _stfTextView->isEditing();
}

// Answers 0 when not editing, 1 for a bare insertion point, 2 for a partial selection and 3 for
// the whole text. With "abc" in the box, {3, 0} gives 1, {0, 2} gives 2 and {0, 3} gives 3; an
// empty text gives 1.
unsigned RV_TShrinkToFitController::editingSelectionType() const {
    if (!isEditing()) return 0;
    const QORange selection = _stfTextView->selectedRange();
    const size_t length = _stfTextView->string()->length();
    if (selection.length == 0) return 1;
    if (selection.location == 0 && selection.length == length && length) return 3;
    return 2;
}

QORect RV_TShrinkToFitController::globalFrame() const {
    // Callers get the zero rectangle while no box is being edited or when the box has no scroll
    // view.
    if (!isEditing()) return QORect{};
    QOScrollView* scroll = _stfTextView->enclosingScrollView();
    return scroll ? ConvertRectToScreen(scroll, scroll->bounds()) : QORect{};
}

bool RV_TShrinkToFitController::isVisibleInView(QOView* view) const {
    if (!view) return false;
    QORect visible{};
    if (QOScrollView* scroll = view->enclosingScrollView()) {
        const QOEdgeInsets insets = scroll->contentInsets();
        // The insets are cut off because content under them is covered: with a visible height of
        // 500 and insets of 50 above and 20 below, the area starts 50 further on and is 430 high.
        QORect rect = scroll->visibleRect();
        rect.origin.y += insets.top;
        rect.size.height -= insets.top + insets.bottom;
        visible = ConvertRectToScreen(scroll, rect);
    } else {
        visible = ConvertRectToScreen(view, view->visibleRect());
    }
    // Both rectangles are in screen coordinates here, since the box and the view can live in
    // different windows.
    return QOIncludesRect(visible, globalFrame());
}

bool RV_TShrinkToFitController::shrinkToFitTextViewAboutToOpen() {
    // The strong reference keeps the delegate alive during the call, even if the call drops its
    // last other owner. Without a delegate the answer is false.
    TQORef<TShrinkToFitDelegateProtocol> d = _weakDelegate.LockRef();
    return d ? d->shrinkToFitTextViewAboutToOpen() : false;
}

void RV_TShrinkToFitController::shrinkToFitTextViewEditingComplete(QOString* name) {
    if (TQORef<TShrinkToFitDelegateProtocol> d = _weakDelegate.LockRef())
        d->shrinkToFitTextViewEditingComplete(name);
}

void RV_TShrinkToFitController::shrinkToFitTextViewAboutToClose() {
    if (TQORef<TShrinkToFitDelegateProtocol> d = _weakDelegate.LockRef())
        d->shrinkToFitTextViewAboutToClose();
}

void RV_TShrinkToFitController::windowDidResignKey(QONotification*) {
    // Losing key status ends the editing without cancelling, so what was typed is kept as it would
    // be on a normal finish.
    stopEditing(false);
}

// -- The edited node.

void RV_TShrinkToFitController::configureForNode(const TRENode& node) {
    // Remembers the node, then derives the text, the preselected part and the length limit from
    // its name. For nodes of the flagged kind the suffix and extension are not looked at: the
    // whole name is selected and the limit stays 255.
    _configuredNode = node;
    const TString name = node.NameWithoutDirectionalFormatting();
    const uint64_t length = static_cast<uint64_t>(name.Length());
    QORange selection{0, length};
    uint64_t limit = 255;
    if (!node.NodeIsAll(kNodeSelectsWholeName)) {
        // Up to the suffix, when the suffix is an extension the system knows.
        const TString suffix = GetFileSuffix(name);
        if (suffix.Length() && TLaunch::IsKnownExtension(suffix))
            selection.length = length - static_cast<uint64_t>(suffix.Length());
        // A hidden extension still counts against the file system's limit.
        const TString extension = node.GetExtension();
        // The user does not see this extension in the box, so its length is taken off the limit: 4
        // characters leave 251. The inner minimum keeps the unsigned subtraction from wrapping, so
        // an extension of 255 or more leaves 0.
        if (extension.Length() && !name.EndsWithExtension(extension))
            limit = 255 - std::min<uint64_t>(255, static_cast<uint64_t>(extension.Length()));
    }
    setText_selectionRange(name, selection);
    setMaxUniChars(limit);
}

// -- The table form.

QO_DEFINE_PROTOCOL(TShrinkToFitEditorControllerAccessible, {"stfEditorController"})
QO_DEFINE_PROTOCOL(TShrinkToFitCellTitles, {})

QO_DEFINE_CLASS(RV_TTableViewShrinkToFitController, RV_TShrinkToFitController)
QO_END_CLASS

RV_TTableViewShrinkToFitController::~RV_TTableViewShrinkToFitController() = default;

RV_TTableViewShrinkToFitController* RV_TTableViewShrinkToFitController::init() {
    RV_TShrinkToFitController::init();
    // Stays this way until a cell is assigned; ScrollSTFEditorIntoView leaves a controller without
    // a row where it is.
    _row = kNotFound;
    _column = kNotFound;
    return this;
}

RV_TTableViewShrinkToFitController* RV_TTableViewShrinkToFitController::initWithParentWindow_renameOp_delegate_row_column(
    QOWindow* window, RV_TRenameOperation* renameOp, TShrinkToFitDelegateProtocol* delegate, uint64_t row,
    uint64_t column) {
    initWithParentWindow_renameOp_delegate(window, renameOp, delegate);
    // Stored after the base initialiser, so nothing set by init can overwrite them.
    _row = row;
    _column = column;
    return this;
}

void RV_TTableViewShrinkToFitController::catchUpWithDataSourceChanges(QOTableView* table) {
    // Only the column view's table follows the node here (the column view has no rows of its own);
    // every other host sets the row itself.
    (void)table;
}

namespace {

uint64_t IndexOrNotFound(QOInteger index) {
    // A negative index, such as the -1 used for no row, must not be cast directly, as it would
    // become a huge unsigned number.
    return index < 0 ? RV_TTableViewShrinkToFitController::kNotFound : static_cast<uint64_t>(index);
}

} // namespace

RV_TTableViewShrinkToFitController* CreateTableViewSTFController(QOTableView* table, QOInteger column,
                                                                 QOInteger row,
                                                                 TShrinkToFitDelegateProtocol* delegate,
                                                                 RV_TRenameOperation* renameOp) {
    // Stays null when the table supplies no titles and the cell has no text field; startEditing
    // then skips the font.
    QOFont* font = nullptr;
    long alignment = 0;
    // A table that draws its own titles is asked first, and only other tables are searched for a
    // text field in the cell. Column comes before row in these calls, but row before column in the
    // initialiser below.
    if (TShrinkToFitCellTitles* titles = qo_protocol_cast<TShrinkToFitCellTitles>(table)) {
        titles->stfTitleFontAndAlignment(column, row, font, alignment);
    } else if (QOTextField* field = TextFieldForColumnAndRow(table, column, row)) {
        font = field->font();
        alignment = static_cast<long>(field->alignment());
    }
    // The object comes straight from new, so the caller receives ownership. It is configured but
    // not started: the caller still has to call startEditing.
    RV_TTableViewShrinkToFitController* controller =
        (new RV_TTableViewShrinkToFitController)
            ->initWithParentWindow_renameOp_delegate_row_column(table ? table->window() : nullptr, renameOp, delegate,
                                                                IndexOrNotFound(row), IndexOrNotFound(column));
    const TSTFEditorFrameAndBaseline place = MaxSTFEditorGlobalFrameAndBaselineForColumnAndRow(table, column, row);
    controller->setMaxGlobalFrame_andGlobalBaseline(place.frame, place.baseline);
    controller->setFont(font);
    controller->setAlignment(alignment);
    return controller;
}

QOTextField* TextFieldForColumnAndRow(QOTableView* table, QOInteger column, QOInteger row) {
    if (!table) return nullptr;
    // The final true has the table create the cell view if it does not exist yet, so a row
    // scrolled out of sight can be found too. A view of another class gives null.
    QOTableCellView* cell = qo_cast<QOTableCellView>(table->viewAtColumn_row_makeIfNecessary(column, row, true));
    return cell ? cell->textField() : nullptr;
}

TSTFEditorFrameAndBaseline MaxSTFEditorGlobalFrameAndBaselineForColumnAndRow(QOTableView* table,
                                                                             QOInteger column, QOInteger row) {
    if (!table) return {};
    QORect rect{};
    double baseline = 0;
    TShrinkToFitCellTitles* titles = qo_protocol_cast<TShrinkToFitCellTitles>(table);
    // A table that implements the protocol may still decline for this cell by answering false; the
    // text field is then measured instead.
    const bool fromTitle = titles && titles->stfTitleEditorFrameAndBaseline(column, row, rect, baseline);
    if (!fromTitle) {
        QOView* view = table->viewAtColumn_row_makeIfNecessary(column, row, true);
        if (QOTableCellView* cell = qo_cast<QOTableCellView>(view); cell && cell->textField()) {
            QOTextField* field = cell->textField();
            rect = table->convertRect_fromView(field->frame(), field->superview());
            // The baseline is a distance from the field's top and is converted into the table's
            // coordinates: with both counting downwards, a field at y 40 with an offset of 13
            // gives 53. The x of 1 plays no part, as only y is kept.
            baseline = table->convertPoint_fromView(QOPoint{1, FirstBaselineOffsetFromTop(field)}, field).y;
        }
    }
    // Applied to both sources: a rectangle starting at x 20 starts at 21, with its width
    // unchanged.
    rect.origin.x += 1;
    TSTFEditorFrameAndBaseline result;
    // Until here everything is in table coordinates; the controller expects screen coordinates, so
    // the results must be computed again whenever the table scrolls.
    result.frame = ConvertRectToScreen(table, rect);
    result.baseline = ConvertPointToScreen(table, QOPoint{1, baseline}).y;
    return result;
}

RV_TShrinkToFitController* STFEditorController(QOObject* host) {
    // The host is asked whether it answers the selector before the accessor is used, so any object
    // may be passed, null included.
    if (!host || !host->respondsToSelector(QOSel("stfEditorController"))) return nullptr;
    TShrinkToFitEditorControllerAccessible* accessor = qo_protocol_cast<TShrinkToFitEditorControllerAccessible>(host);
    return accessor ? qo_cast<RV_TShrinkToFitController>(accessor->stfEditorController()) : nullptr;
}

RV_TTableViewShrinkToFitController* STFEditorController(QOTableView* table) {
    // The cast to QOObject* selects the general overload; without it this function would call
    // itself endlessly. A controller that is not the table form gives null.
    return qo_cast<RV_TTableViewShrinkToFitController>(STFEditorController(static_cast<QOObject*>(table)));
}

void ScrollSTFEditorIntoView(QOTableView* table) {
    // A strong reference, because ending the edit below calls the delegate, which may let go of
    // the controller.
    TQORef<RV_TTableViewShrinkToFitController> controller = STFEditorController(table);
    if (!controller) return;
    // Comes before the row is read, since an override may change or clear the row.
    controller->catchUpWithDataSourceChanges(table);
    if (controller->row() == RV_TTableViewShrinkToFitController::kNotFound) return;
    const TSTFEditorFrameAndBaseline place = MaxSTFEditorGlobalFrameAndBaselineForColumnAndRow(
        table, static_cast<QOInteger>(controller->column()), static_cast<QOInteger>(controller->row()));
    // The new place must be set before the visibility test that follows, which looks at where the
    // box is now.
    controller->setMaxGlobalFrame_andGlobalBaseline(place.frame, place.baseline);
    // An editor scrolled out of view commits what was typed.
    if (!controller->isVisibleInView(table)) controller->stopEditing(false);
}

// Prepares a cell for editing and answers whether it may be edited; opening the editor is left to
// the caller. Row comes before column here, the reverse of TextFieldForColumnAndRow.
bool SetUpToEditRowAndColumn(QOTableView* table, QOInteger row, QOInteger column) {
    QOWindow* window = table ? table->window() : nullptr;
    // Making the table first responder asks the current one to resign; if that is refused, nothing
    // further is touched.
    if (!window || !window->makeFirstResponder(table)) return false;
    window->endEditingFor(table);
    QOTextField* field = TextFieldForColumnAndRow(table, column, row);
    QOCell* cell = field ? field->cell() : nullptr;
    if (!cell || !cell->isEnabled() || !cell->isSelectable()) return false;
    // Reached only for an enabled and selectable cell. The casts to unsigned need a row and column
    // that are not negative.
    table->reloadDataForRowIndexes_columnIndexes(QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)),
                                                 QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(column)));
    return true;
}
