// CalculateSizeToFit: the natural size of a control's cell, aligned to the control's device
// pixels, so that controls sized by it draw without blurred edges on any screen.
#pragma once

#include "Platform/Object/QOGeometry.h"

class QOControl;

// The cell's natural size placed at the origin and aligned to the control's backing pixels
// (minimum x and y to the nearest pixel edge, width and height rounded outward); the zero size
// for a null control or a control without a cell.
QOSize CalculateSizeToFit(QOControl* control);
