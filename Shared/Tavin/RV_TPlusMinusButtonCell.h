// RV_TPlusMinusButtonCell: the cell of the add ("+") and remove ("-") buttons. Those buttons show
// only a sign, so the cell gives them a spoken description of what they do.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOButton.h"

class QOArray;
class QOString;

class RV_TPlusMinusButtonCell : public QOButtonCell {
    QO_CLASS(RV_TPlusMinusButtonCell, QOButtonCell)
public:
    // The platform's names with the description attribute (once).
    QOArray* accessibilityAttributeNames() const override;
    // The description is the localized "add" text for a cell titled "+" and the "remove" text
    // for any other title; every other attribute is the platform's.
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;
};
