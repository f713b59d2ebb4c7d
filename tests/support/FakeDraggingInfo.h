// The dragging information of a drag from another program, as the window backend hands it to a
// view: its pasteboard, its sequence number and the operations its source offers (every one
// unless set). Used by tests, benchmarks and fuzz targets alike (FakeDraggingInfo.cpp defines
// the class; a program that uses it compiles that file).
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QODraggingInfo.h"

class QOPasteboard;

class TFakeDraggingInfo : public QOObject, public QODraggingInfo {
    QO_CLASS(TFakeDraggingInfo, QOObject)
public:
    QOPoint draggingLocation() override { return {}; }
    QODragOperation draggingSourceOperationMask() override { return mask; }
    QOInteger draggingSequenceNumber() override { return sequence; }
    QOPasteboard* draggingPasteboard() override { return pasteboard; }

    QODragOperation mask = QODragOperationEvery;
    QOInteger sequence = 0;
    QOPasteboard* pasteboard = nullptr; // not retained
};
