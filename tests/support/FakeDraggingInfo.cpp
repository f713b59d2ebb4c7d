/*
 * Defines the fake drag's runtime class and declares that it adopts QODraggingInfo.
 */
#include "tests/support/FakeDraggingInfo.h"

QO_DEFINE_CLASS(TFakeDraggingInfo, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS
