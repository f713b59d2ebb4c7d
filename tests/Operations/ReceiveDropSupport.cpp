/*
 * Registers the header's two test classes with the object runtime and looks up a drag's info by
 * number.
 */
#include "tests/Operations/ReceiveDropSupport.h"

#include "Platform/Toolkit/QODraggingPrivate.h"

namespace receivedrop {

QO_DEFINE_CLASS(TReceiveDropView, QOView)
QO_END_CLASS

QO_DEFINE_CLASS(TReceivePromisingInfo, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS

QODraggingInfo* TestDrag::ModelInfo() {
    return QODragState::Find(fNumber);
}

} // namespace receivedrop
