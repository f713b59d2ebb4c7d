// A stand-in for a drag's information, for tests that ask views about a drag at a point: the
// point (in the window's coordinates), the window it is over and every operation offered.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QODraggingInfo.h"

class QOWindow;

class TTestDraggingInfo : public QOObject, public QODraggingInfo {
    QO_CLASS(TTestDraggingInfo, QOObject)
public:
    QOPoint location{};
    QOWindow* window = nullptr;
    QOPoint draggingLocation() override { return location; }
    QODragOperation draggingSourceOperationMask() override { return QODragOperationEvery; }
    QOWindow* draggingDestinationWindow() override { return window; }

protected:
    ~TTestDraggingInfo() override = default;
};
