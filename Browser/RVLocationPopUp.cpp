#include "Browser/RVLocationPopUp.h"
#include "Browser/RVLocationPopUpDelegate.h"

// Every operation is optional.
QO_DEFINE_PROTOCOL(RVLocationPopUpDelegate, {})

QO_DEFINE_CLASS(RVLocationPopUp, RV_TPopUpButton)
QO_END_CLASS

RVLocationPopUp* RVLocationPopUp::initWithFrame(QORect frame) {
    if (!RV_TPopUpButton::initWithFrame(frame)) return nullptr;
    return this;
}

void RVLocationPopUp::setAlternateNimbraContainer_name(QOObject* node, QOString* name) {
    _alternateContainer = node;
    _alternateContainerName = name;
}

bool RVLocationPopUp::performKeyEquivalent(QOEvent*) {
    return false;
}
