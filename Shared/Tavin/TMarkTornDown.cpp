#include "Shared/Tavin/TMarkTornDown.h"

QO_DEFINE_PROTOCOL(TMarkTornDown, {"isTornDown", "setTornDown:"})

bool MarkTornDown(TMarkTornDown* object) {
    if (!object) return false;
    if (object->isTornDown()) return true;
    QOAutoreleasePool pool;
    object->setTornDown(true);
    return false;
}
