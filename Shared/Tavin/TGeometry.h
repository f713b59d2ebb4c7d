// Small geometry helpers that the views share: rectangle tests and unions, vertical mirroring of
// points and rectangles inside a bounds rectangle, and conversion between the platform's
// rectangles and the legacy 16-bit rectangle record. All of them are pure functions.
#pragma once

#include "Platform/Object/QOGeometry.h"

#include <cstdint>

// The legacy rectangle record: measured from the top-left corner of the primary screen, y growing
// downwards.
struct Rect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// True when both rectangles have a non-negative width and height and inner lies inside outer
// (edges may touch).
bool QOIncludesRect(const QORect& outer, const QORect& inner);

// b when a is exactly the zero rectangle, a when b is, else the union of both.
QORect BoundingRect(const QORect& a, const QORect& b);

// Mirrors against the height of the bounds; the bounds' origin does not enter.
QOFloat FlipYCoordInBounds(QOFloat y, const QORect& bounds);
QOPoint FlipPointInBounds(const QOPoint& point, const QORect& bounds);
QORect FlipRectInBounds(const QORect& rect, const QORect& bounds);

// The record of a rectangle in screen coordinates: each edge truncated towards zero. A value
// outside the 16-bit range is held at the nearest end of the range.
Rect QDRectFromQORect(const QORect& rect);
// The rectangle in screen coordinates of a record.
QORect QORectFromQDRect(const Rect& rect);
