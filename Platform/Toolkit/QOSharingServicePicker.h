// Sharing services and their picker. No sharing service exists on this platform, so a picker
// lists none and shows nothing; it keeps its delegate (weakly) so that its owners can hand it
// over and take it back. The delegate protocols of a service and of a picker are named here so
// that controllers can adopt them; they declare no operations.
#pragma once

#include "Platform/Object/QOObject.h"

class QOSharingService;
class QOSharingServicePicker;

class QOSharingServiceDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOSharingServiceDelegate)
};

class QOSharingServicePickerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOSharingServicePickerDelegate)
};

class QOSharingServicePicker : public QOObject {
    QO_CLASS(QOSharingServicePicker, QOObject)
public:
    QOSharingServicePicker* init();

    // The delegate while it lives, else null.
    QOSharingServicePickerDelegate* delegate() const;
    void setDelegate(QOSharingServicePickerDelegate* delegate);

protected:
    ~QOSharingServicePicker() override = default;

private:
    QOWeak<QOObject> fDelegate;
};
