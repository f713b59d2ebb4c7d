// Search fields: a rounded field with a search button at its start and a cancel button at its
// end. The text lies between the buttons; the intrinsic width holds both buttons and their
// margins; beyond that it behaves as a text field.
//
// The cancel button shows while the field holds text. A click on it (pressed and released inside)
// clears the field, sends the field's action (the search follows the empty text) and then the
// cancel action, when one is set, to the field's target. Main thread only.
#pragma once

#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOTextField.h"

class QOSearchFieldCell : public QOTextFieldCell {
    QO_CLASS(QOSearchFieldCell, QOTextFieldCell)
public:
    QOSearchFieldCell* init() override;

    // Square buttons as high as the bounds less the bezel, at the leading and trailing ends.
    virtual QORect searchButtonRectForBounds(QORect bounds) const;
    virtual QORect cancelButtonRectForBounds(QORect bounds) const;
    // The title rectangle: between the buttons.
    virtual QORect searchTextRectForBounds(QORect bounds) const;
    QORect titleRectForBounds(QORect bounds) const override;
    // The width the buttons and their margins take.
    static double ButtonsWidth();

    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;

    // The cancel button's cell: its target is this cell, its action "_searchFieldCancel:".
    QOButtonCell* cancelButtonCell() const { return fCancelButtonCell.get(); }
    // Sent to the control's target after a click on the cancel button has cleared the text.
    QOSel cancelAction() const { return fCancelAction; }
    void setCancelAction(QOSel action) { fCancelAction = action; }
    // Clears the text of the cell's control, sends its action, then the cancel action.
    void _searchFieldCancel(QOObject* sender);

protected:
    ~QOSearchFieldCell() override = default;

private:
    QOStrong<QOButtonCell> fCancelButtonCell;
    QOSel fCancelAction;
};

class QOSearchField : public QOTextField {
    QO_CLASS(QOSearchField, QOTextField)
public:
    QOSearchField* initWithFrame(QORect frame) override;
    QOClass* cellClass() const override;
    // The text field's size, at least as wide as the buttons and their margins.
    QOSize intrinsicContentSize() const override;

    QOSearchFieldCell* searchFieldCell() const;
    QOSel cancelAction() const;
    void setCancelAction(QOSel action);
    // A press on the cancel button (while there is text) is tracked by its cell; anything else
    // goes to the text field.
    void mouseDown(QOEvent* event) override;

protected:
    ~QOSearchField() override = default;
};
