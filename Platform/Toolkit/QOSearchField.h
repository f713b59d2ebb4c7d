// Search fields: a rounded field with a search button at its start and a cancel button at its
// end. The text lies between the buttons; the intrinsic width holds both buttons and their
// margins; beyond that it behaves as a text field. Main thread only.
#pragma once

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

protected:
    ~QOSearchFieldCell() override = default;
};

class QOSearchField : public QOTextField {
    QO_CLASS(QOSearchField, QOTextField)
public:
    QOSearchField* initWithFrame(QORect frame) override;
    QOClass* cellClass() const override;
    // The text field's size, at least as wide as the buttons and their margins.
    QOSize intrinsicContentSize() const override;

protected:
    ~QOSearchField() override = default;
};
