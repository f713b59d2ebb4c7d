// The library's table view, and what it shares with the outline view: the first-click question
// asked of a cell, and the scope guard that disables a control for a while.
//
// A table can refuse the click that activates its window (acceptsFirstMouse false). It then
// draws disabled while its window is not key, and redraws when the key state changes. Its
// control size lives in its columns' data cells; setting it also sets the table's font and the
// size of the enclosing scroll view's scrollers. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Shared/unique_any.h"

#include <functional>

class QOCoder;
class QOControl;
class QOEvent;
class QOView;
class QOWindow;

// A cell that has its own answer to the first-click question ("acceptsFirstMouseRE:inRect:ofView:",
// answered by the library's button cell).
class RV_TFirstMouseCell : public virtual QOProtocol {
    QO_PROTOCOL(RV_TFirstMouseCell)
public:
    virtual bool acceptsFirstMouseRE_inRect_ofView(QOEvent* event, QORect rect, QOView* view) = 0;
};

// The cell's answer when it answers the question, else true.
bool AcceptsFirstMouse(QOCell* cell, QOEvent* event, QORect rect, QOView* view);

// Disables the control for the guard's scope and then gives it back its enabled flag.
class StControlDisabler {
public:
    explicit StControlDisabler(QOControl* control);
    StControlDisabler(const StControlDisabler&) = delete;
    StControlDisabler& operator=(const StControlDisabler&) = delete;

private:
    rstd::unique_any fSwitcher; // the value switcher over the enabled flag
};

// What the library's table and outline views do alike (each forwards to these).
namespace RV_TTableViewCommon {
// The first column's data cell's control size; regular without columns.
QOControlSize ControlSize(const QOTableView* table);
// The system font of the size's standard font size becomes the table's font; the enclosing scroll
// view's scrollers and every column's data cell take the size (the cells the font too).
void SetControlSize(QOTableView* table, QOControlSize size);
// The enclosing scroll view's flag (false without one); the setter forwards to it.
bool AutoforwardsScrollWheelEvents(const QOTableView* table);
void SetAutoforwardsScrollWheelEvents(QOTableView* table, bool flag);
// After the column was added: its data cell takes the table's control size and font.
void DidAddTableColumn(QOTableView* table, QOTableColumn* column);
// The row and column under a mouse event; false when either is outside the table's.
bool CellUnderEvent(QOTableView* table, QOEvent* event, QOInteger* row, QOInteger* column);
// Draws through `draw` (the platform's drawing): as it is when the table accepts the first click
// or its window is key; otherwise with the table disabled for the length of the drawing, leaving
// no display pending behind it.
void DrawRect(QOTableView* table, bool acceptsFirstMouse, const std::function<void()>& draw);
// A table that refuses the first click redraws when its window's key state changes.
void WindowChangedKeyState(QOTableView* table, bool acceptsFirstMouse);
} // namespace RV_TTableViewCommon

class RV_TTableView : public QOTableView {
    QO_CLASS(RV_TTableView, QOTableView)
public:
    // initCommon, then awakeCommon.
    RV_TTableView* initWithFrame(QORect frame) override;
    // initCommon; awakeCommon follows at awakeFromNib.
    RV_TTableView* initWithCoder(QOCoder* coder) override;
    void awakeFromNib() override;
    // Shared set-up: the table accepts the first click.
    virtual void initCommon();
    // A hook for subclasses, run once the table is complete; empty here.
    virtual void awakeCommon() {}

    bool acceptsFirstMouse() const { return _acceptsFirstMouse; }
    void setAcceptsFirstMouse(bool flag) { _acceptsFirstMouse = flag; }
    // Outside the rows or columns, acceptsFirstMouse. View-based: the answer of the view hit in
    // the cell view at the click (made when necessary); without a cell view or a hit,
    // acceptsFirstMouse. Cell-based: AcceptsFirstMouse of the prepared cell and its frame;
    // acceptsFirstMouse without one.
    bool acceptsFirstMouse(QOEvent* event) override;

    bool autoforwardsScrollWheelEvents() const;
    void setAutoforwardsScrollWheelEvents(bool flag);
    QOControlSize controlSize() const;
    void setControlSize(QOControlSize size) override;
    void addTableColumn(QOTableColumn* column) override;

    // A table that refuses the first click redraws when its window's key state changes.
    void _windowChangedKeyState() override;
    // Refusing the first click in a window that is not key, the table draws disabled and leaves
    // no display pending behind it.
    void drawRect(QORect dirtyRect) override;

    // Moves are announced as the library's views announce them.
    void viewWillMoveToWindow(QOWindow* window) override;
    void viewDidMoveToWindow() override;
    void viewWillMoveToSuperview(QOView* superview) override;
    void viewDidMoveToSuperview() override;

private:
    bool _acceptsFirstMouse = true;
};
