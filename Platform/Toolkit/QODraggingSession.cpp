#include "Platform/Toolkit/QODraggingSession.h"

QO_DEFINE_PROTOCOL(QODraggingSource, {})
