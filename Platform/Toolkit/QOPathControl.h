// The path control: a row of components, one per folder of a path, each a small icon and a title
// with a chevron between them, in reading order. A click on a component makes it the clicked
// component and sends the action; a double click sends the double action (the action when there is
// none); a right click asks menuForEvent (the control's own menu).
//
// Layout (QOPathLayout): each component is its 16-point icon and its title; when the row does not
// fit, the titles before the last collapse to their icons, the first component first, and only
// then is the last title truncated at its end. Right to left, the row starts at the right edge and
// the chevrons point left. Each title is drawn in a first-strong isolate (U+2068 … U+2069) as plain
// text, control characters shown as U+FFFD, so no name can reorder the row or break its line.
// The components are the control's accessibility children (actions: open, show menu).
// Main thread only.
#pragma once

#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOControl.h"

#include <vector>

class QOArray;
class QOMenu;
class QOURL;

// -- Layout, apart from drawing so that it can be checked on any input.
inline constexpr double kQOPathIconSize = 16;
inline constexpr double kQOPathInset = 4;        // before the first and after the last component
inline constexpr double kQOPathComponentPad = 2; // inside each end of a component
inline constexpr double kQOPathIconGap = 3;      // between the icon and the title
inline constexpr double kQOPathChevronWidth = 14;

struct QOPathComponentLayout {
    double x = 0;          // from the left edge of the row
    double width = 0;      // the whole component: pads, icon and title
    double titleWidth = 0; // the width the title is drawn in (0 when collapsed)
    bool showsTitle = true;
    bool truncated = false; // the title is narrower than it needs
};

// The components of a row `available` points wide whose titles need `titleWidths`; mirrored when
// `rightToLeft`. Widths that are negative or not finite count as 0.
std::vector<QOPathComponentLayout> QOPathLayout(const std::vector<double>& titleWidths, double available,
                                                bool rightToLeft);

// The text a title is drawn as: isolated, with control characters replaced (autoreleased).
QOString* QOPathDisplayTitle(QOString* title);

class QOPathComponentCell : public QOActionCell {
    QO_CLASS(QOPathComponentCell, QOActionCell)
public:
    QOPathComponentCell();
    QOPathComponentCell* init() override;

    virtual QOURL* URL() const;
    virtual void setURL(QOURL* url);
    // The title is the cell's string value; image, font and control size are the cell's own.

    // Open and show menu.
    QOArray* accessibilityActionNames() const override;
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;
    // Open sends the control's double action (else its action) with this cell clicked; show menu
    // opens the control's menu for the cell.
    void accessibilityPerformAction(QOString* action) override;

protected:
    ~QOPathComponentCell() override;

private:
    QOStrong<QOURL> fURL;
};

class QOPathCell : public QOActionCell {
    QO_CLASS(QOPathCell, QOActionCell)
public:
    QOPathCell();
    QOPathCell* init() override;

    // The class of the component cells made for this cell (QOPathComponentCell here; a subclass
    // answers its own).
    virtual QOClass* pathComponentCellClass() const;

    // The components, in path order (autoreleased array of QOPathComponentCell); setting keeps
    // only the component cells of the array.
    QOArray* pathComponentCells() const;
    virtual void setPathComponentCells(QOArray* cells);
    const std::vector<QOStrong<QOPathComponentCell>>& componentList() const { return fCells; }

    // The component under a point of the view (its coordinates), laid out in `frame`, or null.
    QOPathComponentCell* pathComponentCellAtPoint_withFrame_inView(QOPoint point, QORect frame, QOView* view);
    // A component's rectangle when laid out in `frame` (zero for a cell not in the row).
    QORect rectOfPathComponentCell_withFrame_inView(QOPathComponentCell* cell, QORect frame, QOView* view);
    // The component last clicked (or opened through accessibility), while it is in the row.
    QOPathComponentCell* clickedPathComponentCell() const;
    void _setClickedPathComponentCell(QOPathComponentCell* cell) { fClicked = cell; }

    // The row as laid out in `frame`, one entry per component.
    std::vector<QOPathComponentLayout> layoutWithFrame_inView(QORect frame, QOView* view) const;

    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;
    QOSize cellSize() const override;

protected:
    ~QOPathCell() override;

private:
    std::vector<QOStrong<QOPathComponentCell>> fCells;
    QOWeak<QOPathComponentCell> fClicked;
};

class QOPathControl : public QOControl {
    QO_CLASS(QOPathControl, QOControl)
public:
    QOPathControl();
    QOClass* cellClass() const override;
    QOPathCell* pathCell() const;

    // Weak.
    QOObject* delegate() const;
    void setDelegate(QOObject* delegate);
    QOSel doubleAction() const { return fDoubleAction; }
    void setDoubleAction(QOSel action) { fDoubleAction = action; }

    QOArray* pathComponentCells() const;
    void setPathComponentCells(QOArray* cells);
    QOPathComponentCell* clickedPathComponentCell() const;

    // A click on a component follows the mouse to its release over the same component.
    void mouseDown(QOEvent* event) override;
    // The control's own menu (the one set on it).
    QOMenu* menuForEvent(QOEvent* event) override;
    // Sends the double action (the action without one) as the opening of `cell`.
    void _openPathComponentCell(QOPathComponentCell* cell);
    void _showMenuForPathComponentCell(QOPathComponentCell* cell);

    QOSize intrinsicContentSize() const override;

protected:
    ~QOPathControl() override;

private:
    QOWeak<QOObject> fDelegate;
    QOSel fDoubleAction;
};
