/*
 * Gives group titles their look in the field and their read-only behaviour for assistive clients
 * in the cell; `cellClass` ties the two together.
 */
#include "Browser/ListView/RV_TGroupTitleTextField.h"

#include "Browser/ListView/RV_TListHeaderMetrics.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Toolkit/QOCell.h"

QO_DEFINE_CLASS(RV_TGroupTitleTextCell, RV_TTextCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TGroupTitleTextField, RV_TTextField)
QO_END_CLASS

namespace {

// A null attribute answers false and so takes the inherited path in both callers.
bool IsValueOrSelected(const QOString* attribute) {
    return attribute && (attribute->isEqual(QOAccessibilityValueAttribute) ||
                         attribute->isEqual(QOAccessibilitySelectedAttribute));
}

} // namespace

bool RV_TGroupTitleTextCell::accessibilityIsAttributeSettable(QOString* attribute) const {
    // Must name the same attributes as the setter below, or clients would be told they can set a
    // value that is then ignored.
    if (IsValueOrSelected(attribute)) return false;
    return RV_TTextCell::accessibilityIsAttributeSettable(attribute);
}

void RV_TGroupTitleTextCell::accessibilitySetValue_forAttribute(QOObject* value, QOString* attribute) {
    if (IsValueOrSelected(attribute)) return;
    RV_TTextCell::accessibilitySetValue_forAttribute(value, attribute);
}

QOClass* RV_TGroupTitleTextField::cellClass() const {
    return RV_TGroupTitleTextCell::Class();
}

void RV_TGroupTitleTextField::awakeCommon() {
    // The inherited set-up runs first, so that it cannot overwrite the style set below.
    RV_TTextField::awakeCommon();
    setFont(ListHeaderTextFont());
    setTextColor(ListHeaderTextColor());
    setAlignment(kQOTextAlignmentNatural);
    if (RV_TTextCell* cell = textCell()) {
        cell->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
        cell->setCenterVertically(false);
    }
}
