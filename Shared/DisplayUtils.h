// Conversions between coordinates that grow downwards from the top of the primary screen and
// coordinates that grow upwards from its bottom. Each conversion is its own inverse. The height
// mirrored against is that of the primary screen's frame, read at every call; without a screen it
// is 0.
#pragma once

#include "Platform/Object/QOGeometry.h"

class DisplayUtils {
public:
    DisplayUtils() = delete;

    // x, H − (y + height), width, height.
    static QORect FlipVertical(QORect rect);
    // x, H − y.
    static QOPoint FlipVertical(QOPoint point);
    // H − y.
    static double FlipVertical(double y);
};
