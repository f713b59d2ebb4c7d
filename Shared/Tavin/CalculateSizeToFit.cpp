#include "Shared/Tavin/CalculateSizeToFit.h"

#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOView.h"

namespace {

// Minimum x and y to the nearest pixel edge, width and height rounded outward.
constexpr QOAlignmentOptions kSizeToFitAlignment = 0x4000000000033000ULL;

} // namespace

QOSize CalculateSizeToFit(QOControl* control) {
    if (!control) return QOMakeSize(0, 0);
    QOCell* cell = control->cell();
    if (!cell) return QOMakeSize(0, 0);
    const QOSize natural = cell->cellSize();
    const QORect placed = QOMakeRect(0, 0, natural.width, natural.height);
    return control->backingAlignedRect_options(placed, kSizeToFitAlignment).size;
}
