/*
 * Reads and writes a label view's bit set through its cell, treating a missing view or cell as
 * having no parts and no labels.
 */
#include "Shared/Tavin/RV_QOLabelViewAdditions.h"

#include <bit>

long numPartsRE_RV(QOLabelView* view) {
    QOLabelViewCell* cell = view ? view->labelViewCell() : nullptr;
    return cell ? cell->numberOfParts() : 0;
}

uint64_t diskLabelValuesRE_RV(QOLabelView* view) {
    QOLabelViewCell* cell = view ? view->labelViewCell() : nullptr;
    return cell ? cell->selectedLabels() : 0;
}

void setDiskLabelValuesRE_RV(QOLabelView* view, uint64_t bits) {
    if (QOLabelViewCell* cell = view ? view->labelViewCell() : nullptr) cell->setSelectedLabels(bits);
}

long labelValueRE_RV(QOLabelView* view) {
    const long parts = numPartsRE_RV(view);
    if (parts <= 0) return kQONotFound;
    uint64_t bits = diskLabelValuesRE_RV(view);
    // Drops bits beyond the cell's parts: with 8 parts the mask is 0xFF. At 64 parts the shift
    // would be undefined, and no mask is needed.
    if (parts < 64) bits &= (uint64_t(1) << parts) - 1;
    // Bits 0b100 give index 2; 0b110 has two labels and gives kQONotFound.
    if (std::popcount(bits) != 1) return kQONotFound;
    return std::countr_zero(bits);
}

void setLabelValueRE_RV(QOLabelView* view, long index) {
    if (index == kQONotFound) {
        setDiskLabelValuesRE_RV(view, 0);
        return;
    }
    // Shifting by a negative count or by 64 or more is undefined. The index is not compared with
    // the number of parts.
    if (index < 0 || index >= 64) return;
    setDiskLabelValuesRE_RV(view, uint64_t(1) << index);
}
