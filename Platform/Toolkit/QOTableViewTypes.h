// The value types shared by table views, outline views and their row, cell and header views.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOString.h"

enum QOTableViewColumnAutoresizingStyle : QOUInteger {
    QOTableViewNoColumnAutoresizing = 0,
    QOTableViewUniformColumnAutoresizingStyle = 1,
    QOTableViewSequentialColumnAutoresizingStyle = 2,
    QOTableViewReverseSequentialColumnAutoresizingStyle = 3,
    QOTableViewLastColumnOnlyAutoresizingStyle = 4,
    QOTableViewFirstColumnOnlyAutoresizingStyle = 5,
};

using QOTableViewGridLineStyle = QOUInteger;
enum : QOTableViewGridLineStyle {
    QOTableViewGridNone = 0,
    QOTableViewSolidVerticalGridLineMask = 1,
    QOTableViewSolidHorizontalGridLineMask = 2,
    QOTableViewDashedHorizontalGridLineMask = 8,
};

enum QOTableViewRowSizeStyle : QOInteger {
    QOTableViewRowSizeStyleDefault = -1,
    QOTableViewRowSizeStyleCustom = 0,
    QOTableViewRowSizeStyleSmall = 1,
    QOTableViewRowSizeStyleMedium = 2,
    QOTableViewRowSizeStyleLarge = 3,
};

enum QOTableViewSelectionHighlightStyle : QOInteger {
    QOTableViewSelectionHighlightStyleNone = -1,
    QOTableViewSelectionHighlightStyleRegular = 0,
    QOTableViewSelectionHighlightStyleSourceList = 1,
};

// How a drop target is shown: a regular highlight of the target row (or a line between rows), or
// a gap opened between the rows where the drop goes. 0 reads as regular.
enum QOTableViewDraggingDestinationFeedbackStyle : QOInteger {
    QOTableViewDraggingDestinationFeedbackStyleNone = -1,
    QOTableViewDraggingDestinationFeedbackStyleRegular = 1,
    QOTableViewDraggingDestinationFeedbackStyleGap = 2,
};

// Where a drop goes: on a row, or above it (between rows).
enum QOTableViewDropOperation : QOUInteger {
    QOTableViewDropOn = 0,
    QOTableViewDropAbove = 1,
};

// Row animations: 0 none, 0x10 slide up, 0x20 slide down; any other value is kept and animates
// as a fade.
using QOTableViewAnimationOptions = QOUInteger;
enum : QOTableViewAnimationOptions {
    QOTableViewAnimationEffectNone = 0,
    QOTableViewAnimationEffectFade = 0x1,
    QOTableViewAnimationEffectGap = 0x2,
    QOTableViewAnimationSlideUp = 0x10,
    QOTableViewAnimationSlideDown = 0x20,
    QOTableViewAnimationSlideLeft = 0x30,
    QOTableViewAnimationSlideRight = 0x40,
};

// Notifications of table views (the delegate is registered for them).
inline QOString* const QOTableViewSelectionDidChangeNotification =
    QOSTR("QOTableViewSelectionDidChangeNotification");
inline QOString* const QOTableViewSelectionIsChangingNotification =
    QOSTR("QOTableViewSelectionIsChangingNotification");
inline QOString* const QOTableViewColumnDidMoveNotification = QOSTR("QOTableViewColumnDidMoveNotification");
inline QOString* const QOTableViewColumnDidResizeNotification =
    QOSTR("QOTableViewColumnDidResizeNotification");
// User-info keys: the old and new index of a moved column; the resized column and its old width.
inline QOString* const QOTableViewOldColumnKey = QOSTR("QOOldColumn");
inline QOString* const QOTableViewNewColumnKey = QOSTR("QONewColumn");
inline QOString* const QOTableViewColumnKey = QOSTR("QOTableColumn");
inline QOString* const QOTableViewOldWidthKey = QOSTR("QOOldWidth");

// The row-view identifier a table uses for the row views it makes itself.
inline QOString* const QOTableViewRowViewKey = QOSTR("QOTableViewRowViewKey");
