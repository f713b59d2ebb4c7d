#include "support/TestDraggingInfo.h"

QO_DEFINE_CLASS(TTestDraggingInfo, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS
