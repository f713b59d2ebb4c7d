#include "Browser/ListView/RV_TListNameField.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"

QO_DEFINE_PROTOCOL(TListNameFieldDelegate, {"startEditingSelectedRow", "isEditing", "setEditing:"})

QO_DEFINE_CLASS(RV_TListNameFieldCell, RV_TTextCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TColumnNameTextFieldCell, RV_TTextCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TListNameField, RV_TListTextField)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TColumnNameTextField, RV_TTextField)
QO_END_CLASS

#define RV_NAME_FIELD_CELL_NEUTRAL(Cell)                                                                     \
    bool Cell::isSelected() const {                                                                          \
        return false;                                                                                        \
    }                                                                                                        \
    QOArray* Cell::accessibilityAttributeNames() const {                                                     \
        return RV_TTextCell::accessibilityAttributeNames();                                                  \
    }                                                                                                        \
    QOObject* Cell::accessibilityAttributeValue(QOString* a) const {                                         \
        return RV_TTextCell::accessibilityAttributeValue(a);                                                 \
    }                                                                                                        \
    bool Cell::accessibilityIsAttributeSettable(QOString* a) const {                                         \
        return RV_TTextCell::accessibilityIsAttributeSettable(a);                                            \
    }                                                                                                        \
    QOArray* Cell::accessibilityActionNames() const {                                                        \
        return RV_TTextCell::accessibilityActionNames();                                                     \
    }                                                                                                        \
    QOString* Cell::accessibilityActionDescription(QOString* a) const {                                      \
        return RV_TTextCell::accessibilityActionDescription(a);                                              \
    }                                                                                                        \
    void Cell::accessibilityPerformAction(QOString*) {}

RV_NAME_FIELD_CELL_NEUTRAL(RV_TListNameFieldCell)
RV_NAME_FIELD_CELL_NEUTRAL(RV_TColumnNameTextFieldCell)

QOClass* RV_TListNameField::cellClass() const {
    return RV_TListNameFieldCell::Class();
}
void RV_TListNameField::initCommon() {
    RV_TListTextField::initCommon();
}
bool RV_TListNameField::becomeFirstResponder() {
    return false;
}
void RV_TListNameField::updateTextColor() {
    RV_TListTextField::updateTextColor();
}
QORect RV_TListNameField::editorViewMaxFrame() {
    return {};
}
bool RV_TListNameField::isLTRLocalization() const {
    return true;
}
QOSize RV_TListNameField::intrinsicContentSize() const {
    return RV_TListTextField::intrinsicContentSize();
}

QOClass* RV_TColumnNameTextField::cellClass() const {
    return RV_TColumnNameTextFieldCell::Class();
}
bool RV_TColumnNameTextField::becomeFirstResponder() {
    return false;
}
