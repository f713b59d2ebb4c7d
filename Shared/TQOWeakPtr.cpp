/*
 * Makes the box behind a weak pointer and works out how a class reports being torn down. A lock
 * loads the target from the box, reads the class's memoised answer, and queries the target itself
 * if that answer calls for it.
 */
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

namespace {
const QOSel& IsTornDownSelector() {
    static const QOSel sSelector("isTornDown");
    return sSelector;
}
} // namespace

uintptr_t HowClassAnswers(const QOClass* cls) {
    if (cls->typeID() == kKFTypeIDNull) return kNullPlaceholder;
    // The caster's own address is the answer, told apart by value from the constants 0 to 2, and
    // it wins over the selector.
    if (QOClass::ProtocolCaster caster = cls->protocolCaster(TMarkTornDown::Protocol()))
        return reinterpret_cast<uintptr_t>(caster);
    return cls->instancesRespondToSelector(IsTornDownSelector()) ? kTornDownBySelector : kNeverTornDown;
}

int TornDownMemoSlot() {
    static const int sSlot = QOClass::AllocateMemoSlot();
    return sSlot;
}

bool AskTornDownBySelector(QOObject* object) {
    QOAutoreleasePool pool; // the query's temporaries end here
    return object->performSelector(IsTornDownSelector()).asBool();
}

TQORef<TQOWeakBox> MakeBox(const QOObject* object) {
    if (!object) return {};
    return AdoptQORef(TQOWeakBox::newWithObject(object));
}

} // namespace rovan_weak_details
