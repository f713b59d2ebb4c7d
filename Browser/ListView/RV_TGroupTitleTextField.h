// RV_TGroupTitleTextField: the title of a group row, in the list-header text style, truncated in
// the middle. Its cell, RV_TGroupTitleTextCell, does not let assistive clients change its value
// or selection. The column view's group header cells use it too. Main thread only.
#pragma once

#include "Shared/Tavin/RV_TTextField.h"

class RV_TGroupTitleTextCell : public RV_TTextCell {
    QO_CLASS(RV_TGroupTitleTextCell, RV_TTextCell)
public:
    // The value and selected attributes are not settable; any other as inherited.
    bool accessibilityIsAttributeSettable(QOString* attribute) const override;
    // Setting the value or selected attribute is ignored; any other as inherited.
    void accessibilitySetValue_forAttribute(QOObject* value, QOString* attribute) override;

protected:
    ~RV_TGroupTitleTextCell() override = default;
};

class RV_TGroupTitleTextField : public RV_TTextField {
    QO_CLASS(RV_TGroupTitleTextField, RV_TTextField)
public:
    QOClass* cellClass() const override;

protected:
    ~RV_TGroupTitleTextField() override = default;
    // The inherited set-up, then the list-header font and colour, natural alignment, and on the
    // cell truncation in the middle without vertical centring.
    void awakeCommon() override;
};
