// The guts' side of the host delegate: the in-callback mark and the sends.
#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Public/RVRovanView.h"

RVRovanView* RVRovanViewGutsController::delegateSendView() {
    return rovanView();
}

bool RVRovanViewGutsController::delegateRespondsTo(const char* selector) {
    return RovanViewDelegateRespondsTo(delegateSendView(), selector);
}
