// The storage-provider action view controller: a provider's own screen for an action on its
// items, such as signing in to an account (the authentication action). It reports to its delegate
// when the action has finished, with the error that ended it, if any.
//
// No provider exists on this platform: the provider interface library (SLUIManager.h) that makes
// these is absent, and only a test's stand-in makes one. The class holds what its delegates read
// (the provider and domain identifiers) and lets a caller (a test) report a loaded screen and a
// finished action. See Platform/FileProvider/README.md.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOViewController.h"

#include <functional>

class QOError;
class SLUIActionViewController;

// The error code of an action the user cancelled (in any domain).
inline constexpr long SLUIUserCancelledErrorCode = 3072;

class SLUIActionViewControllerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(SLUIActionViewControllerDelegate)
public:
    // The action has finished: `error` is null when it succeeded. Main thread.
    virtual void actionControllerDidFinishAction_error(SLUIActionViewController* controller, QOError* error) {
        (void)controller;
        (void)error;
    }
};

class SLUIActionViewController : public QOViewController {
    QO_CLASS(SLUIActionViewController, QOViewController)
public:
    SLUIActionViewController();
    // Either identifier may be null.
    SLUIActionViewController* initWithProviderIdentifier_domainIdentifier(const QOString* providerIdentifier,
                                                                          const QOString* domainIdentifier);

    // The identifier of the provider whose screen this is, and of its domain (the account); null
    // when not known.
    QOString* providerIdentifier() const { return fProviderIdentifier.get(); }
    QOString* domainIdentifier() const { return fDomainIdentifier.get(); }

    // Weak.
    SLUIActionViewControllerDelegate* delegate() const;
    void setDelegate(SLUIActionViewControllerDelegate* delegate);

    // Reports the end of the action to the delegate (when there is one and it answers
    // "actionControllerDidFinishAction:error:"). The provider's side would call this; here a
    // host or a test does. Main thread.
    void finishActionWithError(QOError* error);

    // The handler run once the provider's remote screen has loaded into the view (replacing one
    // set before). remoteViewControllerDidLoad is the provider's side: it runs the handler once
    // (a test's stand-in library calls it when told). Main thread.
    void setDidLoadRemoteViewControllerCompletionHandler(std::function<void()> handler);
    void remoteViewControllerDidLoad();

protected:
    ~SLUIActionViewController() override;

private:
    QOStrong<QOString> fProviderIdentifier;
    QOStrong<QOString> fDomainIdentifier;
    QOWeak<QOObject> fDelegate;
    std::function<void()> fDidLoadHandler;
};
