// View styles: the four-character code of how a browser shows a folder, with its string form
// (saved browser state, history, the embeddable browser's target) and its index form (the
// per-folder view-style choice). Every conversion is total.
#pragma once

#include <cstdint>

class QOString;

// 'icnv' icon view, 'Nlsv' list view, 'clmv' column view, 'medv' media browser, 'none' none chosen.
using TViewStyle = uint32_t;
// 0 icon view, 1 list view, 2 column view.
using TViewStyleIndex = int32_t;

uint32_t ViewStyleToFourCharCode(TViewStyle style);
// 0 gives 'none'; an unknown code gives the icon view.
TViewStyle FourCharCodeToViewStyle(uint32_t code);
// "Icon", "List", "Column", "MediaBrowser" (exactly, case-sensitively); anything else and no
// string give the icon view.
TViewStyle MapViewStyleStringToClassID(const QOString* string);
// 0, 1, 2; every other value gives 'none'.
TViewStyle MapViewStyleIndexToClassID(TViewStyleIndex index);
// One of the four constant strings (the icon view's for anything unknown).
QOString* MapClassIDToViewStyleString(TViewStyle style);
// The media browser and anything unknown give the icon view's index.
TViewStyleIndex MapClassIDToViewStyleIndex(TViewStyle style);
