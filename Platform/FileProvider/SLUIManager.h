// The provider interface library: the provider's own screens for actions on its domains (signing
// in to an account). Its two classes, the manager and the action view controller, are reached
// through a loader that binds the library on first use. No such library exists on this platform
// and none is ever loaded from a path: SLUIManager() answers null, and a caller finds no action.
// Tests install a stand-in (SLUIFakeProviderInterface) whose controllers load and finish when
// told. Main thread.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

class QOError;
class SLProviderDomain;
class SLUIActionViewController;

// An action a provider offers for a domain (here the authentication action): the identifier of
// the provider extension whose screen carries it out.
class SLUIAction : public QOObject {
    QO_CLASS(SLUIAction, QOObject)
public:
    SLUIAction();
    SLUIAction* initWithProviderIdentifier(const QOString* identifier);
    QOString* uiActionProviderIdentifier() const { return fProviderIdentifier.get(); }

protected:
    ~SLUIAction() override;

private:
    QOStrong<QOString> fProviderIdentifier;
};

// What the loaded library offers: the manager class's and the action view controller class's
// operations.
class SLUIProviderInterface {
public:
    virtual ~SLUIProviderInterface() = default;
    // The domain's sign-in action (autoreleased), or null when the provider has none.
    virtual SLUIAction* authenticationActionForProviderDomain(SLProviderDomain* domain) = 0;
    // A new controller of the extension's screen for the error, on the domain (autoreleased), or
    // null.
    virtual SLUIActionViewController* actionControllerForError_extensionIdentifier_providerDomainIdentifier(
        QOError* error, const QOString* extensionIdentifier, const QOString* domainIdentifier) = 0;
};

// The library's interface, bound on first use; null when the library cannot be loaded (always
// here, unless a test installed a stand-in).
SLUIProviderInterface* SLUIManager();

// Tests: installs a stand-in library (borrowed; it must outlive its use); null goes back to the
// absent one.
void SetSLUIProviderInterfaceForTesting(SLUIProviderInterface* interface);

// A stand-in library for tests. It answers an action of the provider identifier it was given
// (none without one) and makes controllers with the preferred content size it was given; each
// controller loads its remote screen (SLUIActionViewController::remoteViewControllerDidLoad) and
// finishes (finishActionWithError) when the test says so.
class SLUIFakeProviderInterface final : public SLUIProviderInterface {
public:
    SLUIFakeProviderInterface();
    ~SLUIFakeProviderInterface() override;

    // The provider identifier of the action answered for every domain; null: no action.
    void setActionProviderIdentifier(const QOString* identifier);
    void setPreferredContentSize(QOSize size) { fPreferredContentSize = size; }

    SLUIAction* authenticationActionForProviderDomain(SLProviderDomain* domain) override;
    SLUIActionViewController* actionControllerForError_extensionIdentifier_providerDomainIdentifier(
        QOError* error, const QOString* extensionIdentifier, const QOString* domainIdentifier) override;

    // What was asked: the domains asked for an action, the controllers made (the last one kept,
    // borrowed), and the error of the last request.
    long actionsAsked() const { return fActionsAsked; }
    long controllersMade() const { return fControllersMade; }
    SLUIActionViewController* lastController() const { return fLastController.get(); }
    QOError* lastError() const { return fLastError.get(); }

private:
    QOStrong<QOString> fActionProviderIdentifier;
    QOSize fPreferredContentSize{};
    long fActionsAsked = 0;
    long fControllersMade = 0;
    QOStrong<SLUIActionViewController> fLastController;
    QOStrong<QOError> fLastError;
};
