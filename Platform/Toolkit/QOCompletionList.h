// The completion list: a list of names shown under a piece of text (the partial word a text view
// completes, or a combo box's field) from which the user picks one. It stands in a borderless
// child window of the window it opens from (the window a sheet is drawn in, when it opens from a
// sheet), which the backend lets the window system flip and slide onto the monitor, and holds a
// list view that draws only the rows in sight, so a list of 100,000 names opens at once.
//
// Run tracks it like a menu, in the event-tracking mode, and returns when it closes:
// - Up and Down move the highlight (Page Up and Page Down by a page, Home and End to the ends),
//   the wheel scrolls, the pointer highlights the row under it;
// - Return, keypad Enter or Tab choose the highlighted name, as does a click on a row;
// - Escape or a press outside the list close it without a choice;
// - any other key closes it without a choice and goes back to the head of the queue, so that it
//   is typed where it was meant to go.
// Cancel closes it from code. When the backend shows no windows (and no test asked for the
// on-screen path, QOMenuTracking::_SetOpensOnScreen), the list does not show: it chooses the
// index a test set with _setIndexToChooseOnNextRun, or nothing. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

class QOArray;
class QOScrollView;

// The rows of the list, top to bottom (flipped); only the rows inside the rectangle drawn are
// drawn.
class QOCompletionListView : public QOView {
    QO_CLASS(QOCompletionListView, QOView)
public:
    QOCompletionListView* initWithNames(QOArray* names);
    bool isFlipped() const override { return true; }
    void drawRect(QORect dirtyRect) override;

    QOArray* names() const { return fNames.get(); }
    long numberOfRows() const;
    double rowHeight() const { return fRowHeight; }
    QORect rectOfRow(long row) const;
    // The row under a point of the view, or -1.
    long rowAtPoint(QOPoint point) const;
    long highlightedRow() const { return fHighlighted; }
    void setHighlightedRow(long row);
    // The number of rows drawn by the last display pass (for tests: the rows in sight only).
    long _rowsDrawnLastPass() const { return fRowsDrawn; }

private:
    QOStrong<QOArray> fNames;
    double fRowHeight = 18;
    long fHighlighted = -1;
    long fRowsDrawn = 0;
};

// The window the list stands in.
class QOCompletionListWindow : public QOWindow {
    QO_CLASS(QOCompletionListWindow, QOWindow)
public:
    // A list at most `visibleRows` rows high and at least `minimumWidth` wide.
    QOCompletionListWindow* initWithNames_minimumWidth(QOArray* names, double minimumWidth);
    QOCompletionListView* listView() const { return fListView.get(); }
    QOScrollView* scrollView() const { return fScrollView.get(); }
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
    // Highlights a row and scrolls it into sight.
    void highlightRow(long row);
    // The number of rows in sight at once.
    long rowsPerPage() const;

    static constexpr long kVisibleRows = 10;

private:
    QOStrong<QOScrollView> fScrollView;
    QOStrong<QOCompletionListView> fListView;
};

namespace QOCompletionList {

enum class Choice : int { None = 0, Return = 1, Tab = 2, Click = 3 };

struct Result {
    long index = -1; // the name chosen, or -1
    Choice how = Choice::None;
};

// Shows the names with `initial` highlighted, below `anchor` (a rectangle in screen coordinates:
// the list's top-left corner is the rectangle's bottom-left), at least `minimumWidth` wide, in a
// child of `window`; runs the loop and closes the list. One list runs at a time: a second Run
// while one is open answers no choice at once.
Result Run(QOArray* names, long initial, QORect anchor, QOWindow* window, double minimumWidth = 0);
// Whether a list is open now.
bool IsOpen();
// Closes the open list from code, without a choice.
void Cancel();
// The window of the open list, or null (for tests).
QOCompletionListWindow* _OpenWindow();
// The index the next list that does not show on screen chooses (-1, the default: none); used once.
void _setIndexToChooseOnNextRun(long index);

} // namespace QOCompletionList
