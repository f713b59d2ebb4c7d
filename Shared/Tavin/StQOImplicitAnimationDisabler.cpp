/*
 * Overrides the implicit-animation permission for a scope; the restore goes to the context current
 * at that time, so groups opened inside must be closed first.
 */
#include "Shared/Tavin/StQOImplicitAnimationDisabler.h"

#include "Platform/Toolkit/QOAnimationContext.h"

StQOImplicitAnimationDisabler::StQOImplicitAnimationDisabler(bool allow) {
    QOAnimationContext* context = QOAnimationContext::currentContext();
    fPrevious = context->allowsImplicitAnimation();
    context->setAllowsImplicitAnimation(allow);
}

StQOImplicitAnimationDisabler::~StQOImplicitAnimationDisabler() {
    QOAnimationContext::currentContext()->setAllowsImplicitAnimation(fPrevious);
}
