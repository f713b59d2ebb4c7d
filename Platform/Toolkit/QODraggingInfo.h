// What a dragging destination is told about a drag over it: where the drag is, what the source
// allows, who the source is. No dragging session fills it in on screen; tables and outlines take
// their drop model from it, and tests hand them a stand-in.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

class QOPasteboard;
class QOWindow;

// The operations a drag can carry out (a bit mask).
using QODragOperation = QOUInteger;
enum : QODragOperation {
    QODragOperationNone = 0,
    QODragOperationCopy = 1,
    QODragOperationLink = 2,
    QODragOperationGeneric = 4,
    QODragOperationPrivate = 8,
    QODragOperationMove = 16,
    QODragOperationDelete = 32,
    QODragOperationEvery = ~QODragOperation(0),
};

class QODraggingInfo : public virtual QOProtocol {
    QO_PROTOCOL(QODraggingInfo)
public:
    // The location of the drag in the destination window's base coordinates.
    virtual QOPoint draggingLocation() = 0;
    // The operations the source allows.
    virtual QODragOperation draggingSourceOperationMask() = 0;
    // The object that started the drag (null when it is in another application).
    virtual QOObject* draggingSource() { return nullptr; }
    virtual QOWindow* draggingDestinationWindow() { return nullptr; }
    virtual QOInteger draggingSequenceNumber() { return 0; }
    // The pasteboard that holds the dragged items: the drag pasteboard by default.
    virtual QOPasteboard* draggingPasteboard();
};
