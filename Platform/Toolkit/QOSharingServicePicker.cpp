/*
 * Registers the picker class and the two empty delegate protocols, and implements a picker whose
 * delegate is stored weakly as a plain object and cast back to its protocol when read.
 */
#include "Platform/Toolkit/QOSharingServicePicker.h"

QO_DEFINE_PROTOCOL(QOSharingServiceDelegate, {})
QO_DEFINE_PROTOCOL(QOSharingServicePickerDelegate, {})

QO_DEFINE_CLASS(QOSharingServicePicker, QOObject)
QO_END_CLASS

QOSharingServicePicker* QOSharingServicePicker::init() {
    return this;
}

QOSharingServicePickerDelegate* QOSharingServicePicker::delegate() const {
    return qo_protocol_cast<QOSharingServicePickerDelegate>(fDelegate.lock().get());
}

void QOSharingServicePicker::setDelegate(QOSharingServicePickerDelegate* delegate) {
    fDelegate = delegate ? delegate->qoObject() : nullptr;
}
