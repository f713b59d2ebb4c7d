// Small types shared by the views and the constraint layout: priorities, orientations and the
// "no intrinsic metric" marker.
#pragma once

using QOLayoutPriority = float;
inline constexpr QOLayoutPriority QOLayoutPriorityRequired = 1000;
inline constexpr QOLayoutPriority QOLayoutPriorityDefaultHigh = 750;
inline constexpr QOLayoutPriority QOLayoutPriorityDragThatCanResizeWindow = 510;
inline constexpr QOLayoutPriority QOLayoutPriorityWindowSizeStayPut = 500;
inline constexpr QOLayoutPriority QOLayoutPriorityDragThatCannotResizeWindow = 490;
inline constexpr QOLayoutPriority QOLayoutPriorityDefaultLow = 250;
inline constexpr QOLayoutPriority QOLayoutPriorityFittingSizeCompression = 50;

enum QOLayoutConstraintOrientation : long {
    QOLayoutConstraintOrientationHorizontal = 0,
    QOLayoutConstraintOrientationVertical = 1,
};

// The intrinsic size of a view that has none in a dimension.
inline constexpr double QOViewNoIntrinsicMetric = -1;
