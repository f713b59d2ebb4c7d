// The label view: a row of coloured label choices, each a part of its cell, with a bit set of the
// chosen ones (bit i: label i). This holds the model the system reads and writes; drawing, hover
// and the parts' images arrive with the tag views.
#pragma once

#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOControl.h"

#include <cstdint>

class QOLabelViewCell : public QOActionCell {
    QO_CLASS(QOLabelViewCell, QOActionCell)
public:
    QOLabelViewCell();
    // The number of label choices (parts) the cell shows; at most 64.
    long numberOfParts() const { return fNumberOfParts; }
    void setNumberOfParts(long count);
    // The chosen labels: bit i set, label i chosen.
    uint64_t selectedLabels() const { return fSelectedLabels; }
    void setSelectedLabels(uint64_t bits) { fSelectedLabels = bits; }

private:
    long fNumberOfParts = 8;
    uint64_t fSelectedLabels = 0;
};

class QOLabelView : public QOControl {
    QO_CLASS(QOLabelView, QOControl)
public:
    QOLabelView();
    QOClass* cellClass() const override;
    QOLabelViewCell* labelViewCell() const;
};
