// The 16-bit screen rectangle of older stored settings: top-left origin, y growing downwards.
#pragma once

#include "Platform/Object/QOGeometry.h"

#include <cstdint>

struct SVRect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

// The rectangle in screen coordinates (origin at the bottom left of the primary screen):
// x = left, width = right - left, height = bottom - top, y = the primary screen's height minus
// bottom (0 without a screen).
QORect QORectFromSVRect(const SVRect& rect);
