/*
 * Registers the label view and its cell, names that cell's class for the control and bounds the
 * cell's number of parts.
 */
#include "Platform/Toolkit/QOLabelView.h"

#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>

QO_DEFINE_CLASS(QOLabelViewCell, QOActionCell)
QO_END_CLASS

QO_DEFINE_CLASS(QOLabelView, QOControl)
QO_END_CLASS

QOLabelViewCell::QOLabelViewCell() = default;

void QOLabelViewCell::setNumberOfParts(long count) {
    // One part per bit of fSelectedLabels; a count of -3 gives 0.
    fNumberOfParts = std::clamp(count, 0L, 64L);
}

QOLabelView::QOLabelView() = default;

QOClass* QOLabelView::cellClass() const {
    return QOLabelViewCell::Class();
}

QOLabelViewCell* QOLabelView::labelViewCell() const {
    return QOAsKind<QOLabelViewCell>(cell());
}
