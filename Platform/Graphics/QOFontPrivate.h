// The pango context each thread measures text with (72 units per inch, hinting of metrics off,
// so that measuring and drawing agree). Internal to the graphics layer.
#pragma once

#include <pango/pangocairo.h>

namespace gx_detail {
PangoContext* MeasureContext();
} // namespace gx_detail
