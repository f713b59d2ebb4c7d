#include "Shared/TQOWeakPtr.h"

#include "Shared/Tavin/TMarkTornDown.h"

QO_DEFINE_CLASS(TQOWeakBox, QOObject)
QO_END_CLASS

TQOWeakBox* TQOWeakBox::newWithObject(const QOObject* object) {
    auto* box = new TQOWeakBox;
    box->fControl = object->weakControl();
    box->fControl->retainControl();
    return box;
}

TQOWeakBox::~TQOWeakBox() {
    if (fControl) fControl->releaseControl();
}

namespace rovan_weak_details {

bool IsTornDown(QOObject* object) {
    if (TMarkTornDown* adopter = qo_protocol_cast<TMarkTornDown>(object)) return adopter->isTornDown();
    // A class may answer the query without adopting the protocol.
    static const QOSel kIsTornDown("isTornDown");
    if (!object->respondsToSelector(kIsTornDown)) return false;
    return object->performSelector(kIsTornDown).asBool();
}

TQORef<TQOWeakBox> MakeBox(const QOObject* object) {
    if (!object) return {};
    return TAutoRef<TQOWeakBox*, ObjectRetainReleasePolicy<TQOWeakBox*>>(TQOWeakBox::newWithObject(object));
}

} // namespace rovan_weak_details
