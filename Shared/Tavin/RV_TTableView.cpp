/*
 * Gives a table view an answer to the click that activates its window, a control size kept in its
 * cells, and a disabled look while its window is not key. The work sits in free functions that
 * take the plain table type, and the class methods forward to them, adding the platform's own
 * behaviour before or after. One flag, set during initialization, links the parts: it is the
 * fallback answer for a click, and it decides whether drawing and key state changes need special
 * treatment.
 */
#include "Shared/Tavin/RV_TTableView.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TView.h"

QO_DEFINE_PROTOCOL(RV_TFirstMouseCell, {"acceptsFirstMouseRE:inRect:ofView:"})

bool AcceptsFirstMouse(QOCell* cell, QOEvent* event, QORect rect, QOView* view) {
    // A missing cell or one without the selector accepts the click, so only a cell that implements
    // the question can refuse.
    if (!cell || !cell->respondsToSelector(QOSel("acceptsFirstMouseRE:inRect:ofView:"))) return true;
    RV_TFirstMouseCell* asker = qo_protocol_cast<RV_TFirstMouseCell>(cell);
    return asker ? asker->acceptsFirstMouseRE_inRect_ofView(event, rect, view) : true;
}

StControlDisabler::StControlDisabler(QOControl* control) {
    if (!control) return;
    // Both closures hold a counted reference, so the control outlives the guard even if its last
    // other owner lets go meanwhile. With a null control the switcher stays empty and there is
    // nothing to restore.
    TQORef<QOControl> held(control);
    fSwitcher =
        TSelectorValueSwitcher<bool>([held] { return held->isEnabled(); },
                                     [held](const bool& enabled) { held->setEnabled(enabled); }, false);
}

// ---------------------------------------------------------------------------------------------
// What tables and outlines share

namespace RV_TTableViewCommon {

QOControlSize ControlSize(const QOTableView* table) {
    // The count is checked first because column 0 is read next. Only that column is asked, so
    // cells given differing sizes one by one do not show up here.
    if (!table || table->numberOfColumns() == 0) return kQOControlSizeRegular;
    QOCell* cell = table->_columnAtIndex(0)->dataCell();
    return cell ? cell->controlSize() : kQOControlSizeRegular;
}

void SetControlSize(QOTableView* table, QOControlSize size) {
    if (!table) return;
    QOFont* font = QOFont::systemFontOfSize(QOFont::systemFontSizeForControlSize(size));
    table->setFont(font);
    // A table outside a scroll view, or a scroll view lacking one of the scrollers, just skips
    // that part.
    if (QOScrollView* scrollView = table->enclosingScrollView()) {
        if (QOScroller* scroller = scrollView->verticalScroller()) scroller->setControlSize(size);
        if (QOScroller* scroller = scrollView->horizontalScroller()) scroller->setControlSize(size);
    }
    for (const auto& column : table->_tableColumns()) {
        QOCell* cell = column->dataCell();
        if (!cell) continue;
        cell->setControlSize(size);
        cell->setFont(font);
    }
}

bool AutoforwardsScrollWheelEvents(const QOTableView* table) {
    QOScrollView* scrollView = table ? table->enclosingScrollView() : nullptr;
    return scrollView && scrollView->autoforwardsScrollWheelEvents();
}

void SetAutoforwardsScrollWheelEvents(QOTableView* table, bool flag) {
    if (QOScrollView* scrollView = table ? table->enclosingScrollView() : nullptr)
        scrollView->setAutoforwardsScrollWheelEvents(flag);
}

void DidAddTableColumn(QOTableView* table, QOTableColumn* column) {
    QOCell* cell = column ? column->dataCell() : nullptr;
    if (!table || !cell) return;
    // The column is already in the table at this point, so for the very first one the size read
    // back is its own; later ones take the size of column 0.
    cell->setControlSize(ControlSize(table));
    cell->setFont(table->font());
}

bool CellUnderEvent(QOTableView* table, QOEvent* event, QOInteger* row, QOInteger* column) {
    if (!table || !event) return false;
    // A null source view means window coordinates, which is how the event gives its location.
    const QOPoint point = table->convertPoint_fromView(event->locationInWindow(), nullptr);
    *row = table->rowAtPoint(point);
    *column = table->columnAtPoint(point);
    // The platform reports -1 for a miss: a click below the last row but inside the third column
    // gives row -1, column 2, and the result is false.
    return *row >= 0 && *column >= 0;
}

void DrawRect(QOTableView* table, bool acceptsFirstMouse, const std::function<void()>& draw) {
    QOWindow* window = table->window();
    // A table without a window counts as not key here.
    if (acceptsFirstMouse || (window && window->isKeyWindow())) {
        draw();
        return;
    }
    {
        // The inner block makes the guard restore the enabled flag before the display request is
        // cleared. Cleared earlier, the request made by restoring would remain and each drawing
        // would lead to another.
        StControlDisabler disabled(table);
        draw();
    }
    // Disabling and enabling again asked for display; the drawing just made is that display.
    table->setNeedsDisplay(false);
}

void WindowChangedKeyState(QOTableView* table, bool acceptsFirstMouse) {
    // When the first click is accepted, drawing is the same in either key state, so no redraw is
    // needed.
    if (!acceptsFirstMouse) table->setNeedsDisplay(true);
}

} // namespace RV_TTableViewCommon

// ---------------------------------------------------------------------------------------------
// RV_TTableView

QO_DEFINE_CLASS(RV_TTableView, QOTableView)
QO_END_CLASS

RV_TTableView* RV_TTableView::initWithFrame(QORect frame) {
    QOTableView::initWithFrame(frame);
    initCommon();
    // A table built in code gets no awakeFromNib call, so the hook runs here; a decoded table gets
    // it later.
    awakeCommon();
    return this;
}

RV_TTableView* RV_TTableView::initWithCoder(QOCoder* coder) {
    QOTableView::initWithCoder(coder);
    initCommon();
    return this;
}

void RV_TTableView::awakeFromNib() {
    QOTableView::awakeFromNib();
    awakeCommon();
}

void RV_TTableView::initCommon() {
    _acceptsFirstMouse = true;
}

bool RV_TTableView::acceptsFirstMouse(QOEvent* event) {
    QOInteger row = -1, column = -1;
    if (!RV_TTableViewCommon::CellUnderEvent(this, event, &row, &column)) return _acceptsFirstMouse;
    if (isViewBased()) {
        QOView* cellView = viewAtColumn_row_makeIfNecessary(column, row, true);
        if (!cellView) return _acceptsFirstMouse;
        QOView* superview = cellView->superview();
        const QOPoint point = convertPoint_fromView(event->locationInWindow(), nullptr);
        // hitTest expects a point in the coordinates of the receiver's superview, so the table
        // point is converted once more.
        const QOPoint inSuperview = superview ? superview->convertPoint_fromView(point, this) : point;
        QOView* hit = cellView->hitTest(inSuperview);
        return hit ? hit->acceptsFirstMouse(event) : _acceptsFirstMouse;
    }
    QOCell* cell = preparedCellAtColumn_row(column, row);
    if (!cell) return _acceptsFirstMouse;
    return AcceptsFirstMouse(cell, event, frameOfCellAtColumn_row(column, row), this);
}

bool RV_TTableView::autoforwardsScrollWheelEvents() const {
    return RV_TTableViewCommon::AutoforwardsScrollWheelEvents(this);
}

void RV_TTableView::setAutoforwardsScrollWheelEvents(bool flag) {
    RV_TTableViewCommon::SetAutoforwardsScrollWheelEvents(this, flag);
}

QOControlSize RV_TTableView::controlSize() const {
    return RV_TTableViewCommon::ControlSize(this);
}

void RV_TTableView::setControlSize(QOControlSize size) {
    RV_TTableViewCommon::SetControlSize(this, size);
}

void RV_TTableView::addTableColumn(QOTableColumn* column) {
    QOTableView::addTableColumn(column);
    RV_TTableViewCommon::DidAddTableColumn(this, column);
}

void RV_TTableView::_windowChangedKeyState() {
    QOTableView::_windowChangedKeyState();
    RV_TTableViewCommon::WindowChangedKeyState(this, _acceptsFirstMouse);
}

void RV_TTableView::drawRect(QORect dirtyRect) {
    // The closure runs before DrawRect returns, so capturing the rectangle by reference is enough.
    RV_TTableViewCommon::DrawRect(this, _acceptsFirstMouse, [&] { QOTableView::drawRect(dirtyRect); });
}

void RV_TTableView::viewWillMoveToWindow(QOWindow* window) {
    // The announcement precedes the platform's handling for a coming move and follows it for a
    // finished one; the superview pair below keeps the same order.
    RV_TView::notifyView_willMoveToWindow(this, window);
    QOTableView::viewWillMoveToWindow(window);
}

void RV_TTableView::viewDidMoveToWindow() {
    QOTableView::viewDidMoveToWindow();
    RV_TView::notifyViewDidMoveToWindow(this);
}

void RV_TTableView::viewWillMoveToSuperview(QOView* superview) {
    RV_TView::notifyView_willMoveToSuperview(this, superview);
    QOTableView::viewWillMoveToSuperview(superview);
}

void RV_TTableView::viewDidMoveToSuperview() {
    QOTableView::viewDidMoveToSuperview();
    RV_TView::notifyViewDidMoveToSuperview(this);
}
