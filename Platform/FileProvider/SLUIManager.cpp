#include "Platform/FileProvider/SLUIManager.h"

#include "Platform/FileProvider/SLUIActionViewController.h"
#include "Platform/Object/QOError.h"

QO_DEFINE_CLASS(SLUIAction, QOObject)
QO_END_CLASS

SLUIAction::SLUIAction() = default;
SLUIAction::~SLUIAction() = default;

SLUIAction* SLUIAction::initWithProviderIdentifier(const QOString* identifier) {
    init();
    fProviderIdentifier =
        QOStrong<QOString>::Adopt(identifier ? static_cast<QOString*>(identifier->copy()) : nullptr);
    return this;
}

namespace {
SLUIProviderInterface* gTestInterface = nullptr;
} // namespace

SLUIProviderInterface* SLUIManager() {
    // The library is not part of this platform: there is nothing to bind, and no path is loaded.
    return gTestInterface;
}

void SetSLUIProviderInterfaceForTesting(SLUIProviderInterface* interface) {
    gTestInterface = interface;
}

SLUIFakeProviderInterface::SLUIFakeProviderInterface() = default;
SLUIFakeProviderInterface::~SLUIFakeProviderInterface() = default;

void SLUIFakeProviderInterface::setActionProviderIdentifier(const QOString* identifier) {
    fActionProviderIdentifier =
        QOStrong<QOString>::Adopt(identifier ? static_cast<QOString*>(identifier->copy()) : nullptr);
}

SLUIAction* SLUIFakeProviderInterface::authenticationActionForProviderDomain(SLProviderDomain* /*domain*/) {
    // Counted before the identifier check, so requests answered with null are included.
    ++fActionsAsked;
    if (!fActionProviderIdentifier) return nullptr;
    auto* action = (new SLUIAction)->initWithProviderIdentifier(fActionProviderIdentifier.get());
    return static_cast<SLUIAction*>(action->autorelease());
}

SLUIActionViewController*
SLUIFakeProviderInterface::actionControllerForError_extensionIdentifier_providerDomainIdentifier(
    QOError* error, const QOString* extensionIdentifier, const QOString* domainIdentifier) {
    ++fControllersMade;
    // Each request overwrites the last error, also with null, so after two requests only the
    // second one's error and controller remain here.
    fLastError = QOStrong<QOError>(error);
    QOStrong<SLUIActionViewController> controller = QOStrong<SLUIActionViewController>::Adopt(
        (new SLUIActionViewController)
            ->initWithProviderIdentifier_domainIdentifier(extensionIdentifier, domainIdentifier));
    controller->setPreferredContentSize(fPreferredContentSize);
    fLastController = controller;
    // The caller gets an autoreleased reference of its own, so a controller still in use survives
    // when the next request replaces fLastController.
    return static_cast<SLUIActionViewController*>(controller.get()->retain()->autorelease());
}
