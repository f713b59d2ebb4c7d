// The text forms of geometry values: {x, y}, {w, h} and {{x, y}, {w, h}}.
//
// The writers use the shortest decimal form of each value that reads back exactly. The readers
// are lenient: they take the numbers of the text in order, wherever they stand, and any missing
// number is 0. So every text reads as something (a bare "5" reads as the point {5, 0}), a point
// text reads as a size with the same two values, and each reader reads back what its writer wrote
// (infinities and NaN included; a decimal too small for a double reads as 0).
#pragma once

#include "Platform/Object/QOGeometry.h"

class QOString;

// Autoreleased strings.
QOString* QOStringFromPoint(QOPoint p);
QOString* QOStringFromSize(QOSize s);
QOString* QOStringFromRect(QORect r);

// A null string reads as the zero value.
QOPoint QOPointFromString(const QOString* s);
QOSize QOSizeFromString(const QOString* s);
QORect QORectFromString(const QOString* s);
