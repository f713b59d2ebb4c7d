/*
 * Carries a provider's action screen through two events, the loaded screen and the finished
 * action. Loading runs a stored handler a single time; finishing is passed to a weakly held
 * delegate, if it still exists and answers the selector.
 */
#include "Platform/FileProvider/SLUIActionViewController.h"

#include "Platform/Object/QOError.h"

namespace {
const QOSel kDidFinish("actionControllerDidFinishAction:error:");
}

QO_DEFINE_PROTOCOL(SLUIActionViewControllerDelegate, {})

QO_DEFINE_CLASS(SLUIActionViewController, QOViewController)
QO_END_CLASS

SLUIActionViewController::SLUIActionViewController() = default;
SLUIActionViewController::~SLUIActionViewController() = default;

SLUIActionViewController*
SLUIActionViewController::initWithProviderIdentifier_domainIdentifier(const QOString* providerIdentifier,
                                                                      const QOString* domainIdentifier) {
    init();
    fProviderIdentifier = QOStrong<QOString>::Adopt(
        providerIdentifier ? static_cast<QOString*>(providerIdentifier->copy()) : nullptr);
    fDomainIdentifier = QOStrong<QOString>::Adopt(
        domainIdentifier ? static_cast<QOString*>(domainIdentifier->copy()) : nullptr);
    return this;
}

SLUIActionViewControllerDelegate* SLUIActionViewController::delegate() const {
    QOStrong<QOObject> d = fDelegate.lock();
    return qo_protocol_cast<SLUIActionViewControllerDelegate>(d.get());
}

void SLUIActionViewController::setDelegate(SLUIActionViewControllerDelegate* delegate) {
    // The weak holder tracks a QOObject, so the protocol pointer is turned into its object here
    // and cast back whenever the delegate is needed.
    fDelegate.set(QOObjectOf(delegate));
}

void SLUIActionViewController::finishActionWithError(QOError* error) {
    // The strong reference keeps the delegate alive for the whole callback, even if the callback
    // drops its last other owner.
    QOStrong<QOObject> d = fDelegate.lock();
    if (!d || !d->respondsToSelector(kDidFinish)) return;
    if (auto* delegate = qo_protocol_cast<SLUIActionViewControllerDelegate>(d.get()))
        delegate->actionControllerDidFinishAction_error(this, error);
}

void SLUIActionViewController::setDidLoadRemoteViewControllerCompletionHandler(
    std::function<void()> handler) {
    fDidLoadHandler = std::move(handler);
}

void SLUIActionViewController::remoteViewControllerDidLoad() {
    // The field is emptied before the call, so a second load report does nothing and a handler
    // installed from inside this one is kept. The explicit null matters because a moved-from
    // std::function has an unspecified value.
    std::function<void()> handler = std::move(fDidLoadHandler);
    fDidLoadHandler = nullptr;
    if (handler) handler();
}
